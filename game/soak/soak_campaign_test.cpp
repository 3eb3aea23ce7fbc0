// The soak's campaign: missions won, lost and tried again, started from the menu, from a progress
// code and from the step search's level page.
#include "soak/testing/soak_world.hpp"

namespace game::soak {
namespace {

// The campaign through the front end's campaign line, one player at the first pad: the opening
// pages' banner pressed on, then full throttle ahead from play's first frame (543) to the mission's
// goal zone, held only while the match runs, so that the result pages (2073), whose lines the stick
// would step through, never have it: at one step a frame the tank takes some 1,500 frames to the zone.
// Once the pages have counted, the choice goes past the save (down to the second line, A), and the
// second mission's opening pages are pressed on in turn.
std::vector<Press> campaign_first_mission() {
    std::vector<Press> presses = through_mode_menu(MenuMode::Campaign);
    presses.push_back({0, 0, 3000, 0, 0, 1, Count::OnlyInPlay});
    for (uint32_t f = 500; f < 600; f += 40) presses.push_back({0, f, f + 3, kA});
    presses.push_back({0, 140, 143, kDown, 0, 0, Count::ResultFrames});
    presses.push_back({0, 180, 183, kA, 0, 0, Count::ResultFrames});
    for (uint32_t f = 2300; f < 2700; f += 40) presses.push_back({0, f, f + 3, kA});
    return presses;
}
// The same from the title with a progress code: down to the password line, A, the code typed on the
// keypad and ENTER; once the page has closed by itself, up to the mode line, left to the campaign
// and A, and the opening pages' banner pressed on.
std::vector<Press> campaign_from_code(std::string_view code) {
    uint32_t key = 3;
    std::vector<Press> presses =
        join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {code}) + " - - U U L A"));
    const uint32_t from = after(presses);
    for (uint32_t f = from + 60; f < from + 460; f += 40) presses.push_back({0, f, f + 3, kA});
    return presses;
}

// The first mission is won at its goal zone: the player's tank wins, the computers' lose (they field
// no vehicle in it), on the way the player breaks the object that starts the missions' timed
// messages, and the result pages show the progress code of the next mission; past
// the save the campaign goes on to the second mission, whose step record is the match's. A second
// run that types that code on the password page starts the campaign at the second mission.
TEST(SoakCampaign, AMissionWonLeavesTheCodeOfTheNextOneWhichThePasswordPageStartsAt) {
    const Scenario first{.name = "CampaignFirstMission",
                         .players = 1,
                         .runs = 1,
                         .presses = campaign_first_mission(),
                         .vehicles = 1,
                         .pickups = 5,
                         .driven = 0};
    Scenario won = first;
    won.end_step = 1;
    std::map<std::string, std::string> a = campaign_run(won);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    EXPECT_EQ(a["outcome"], "tanks 1 2 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_NE(a["results"], "0");
    EXPECT_EQ(a["mission_pages"], "1");
    // The figures' page counted the player's counters and the time, then its bar dropped to the
    // total before the mission and grew to the one after, drawing its icon, and the bonus line went.
    EXPECT_EQ(a["figures"], "1d5 icons 1");
    // On the way the player breaks the object that starts the missions' timed messages.
    EXPECT_EQ(a["class_0"], "0..1");
    ASSERT_EQ(a["progress_code"].size(), 10u) << a["progress_code"];
    EXPECT_EQ(a["step"], "1");
    EXPECT_EQ(a["step_record_current"], "1");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());

    Scenario from_code{.name = "CampaignFromCode",
                       .players = 1,
                       .runs = 1,
                       .presses = campaign_from_code(a["progress_code"]),
                       .vehicles = 1,
                       .pickups = 5,
                       .driven = 0};
    from_code.end_step = 1;
    std::map<std::string, std::string> b = campaign_run(from_code);
    EXPECT_EQ(b["fault"], "");
    EXPECT_EQ(b["first_step"], "1");
    EXPECT_EQ(b["step_record_current"], "1");
    EXPECT_LT(std::stoul(b["frames"]), soak_frames());
}

// The first mission is lost with the computers' help on: its one vehicle, which takes all the credits
// the campaign starts with, is given up with the four C buttons (play from 833), and with no credits
// for another the player's side is out. On the pages (973) A takes the focused TRY AGAIN, which
// starts the mission once more, counted as a retry; there A chooses the vehicle and the C buttons give
// it up again. The third try, eased by the help, gives the player's side a quarter more; lost once
// more, down and A take QUIT, which gives up to the title's page (1683).
TEST(SoakCampaign, AMissionLostIsTriedAgainAndQuitToTheTitle) {
    // Down to the options line and A; down to the three-way choice, left to the computers' help, B
    // back; up to the mode line, left to the campaign and A.
    std::vector<Press> presses = join({{0, 90, 94, kStart}}, pad_script("D A - D D L B - U L A"));
    const uint32_t at = after(presses) - 36 - 4;  // the campaign's A
    for (uint32_t f = 290; f < 390; f += 40) presses.push_back({0, at + f, at + f + 3, kA});
    presses.push_back({0, at + 410, at + 440, kAllC});
    // Each try again: A on TRY AGAIN, A for the vehicle, the C buttons.
    for (uint32_t again : {580u, 870u}) {
        presses.push_back({0, at + again, at + again + 3, kA});
        presses.push_back({0, at + again + 80, at + again + 83, kA});
        presses.push_back({0, at + again + 120, at + again + 150, kAllC});
    }
    presses.push_back({0, at + 1140, at + 1143, kDown});
    presses.push_back({0, at + 1180, at + 1183, kA});
    Scenario lost{
        .name = "CampaignLost", .players = 1, .runs = 1, .presses = presses, .vehicles = 1, .pickups = 5, .driven = 0};
    lost.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(lost);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    // Both times the player's tank is out and the computers' sides win; tank 3, on the player's
    // team, loses with it.
    const std::string out = "tanks 2 1 1 2, teams 0/0/0 0/0/0 0/0/0 0/0/0";
    EXPECT_EQ(a["ends"], out + "; " + out + "; " + out);
    EXPECT_EQ(a["step"], "0");
    EXPECT_EQ(a["most_retries"], "2");
    // The lost pages count the counters and the time, and have no bar to start.
    EXPECT_EQ(a["figures"], "015 icons 0");
    // With the computers' help the third try makes the player's side stronger.
    EXPECT_EQ(a["player_factor"], "1.25");
    EXPECT_NE(a["title_again"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// Two players at the first two pads play the campaign on one side: the first drives to the first
// mission's goal as alone, and the side wins it; the two players' pages show the code of the next
// mission, and past the save the campaign goes on to it.
TEST(SoakCampaign, TwoPlayersWinAMissionOnOneSide) {
    Scenario two{.name = "CampaignTwoPlayers",
                 .players = 2,
                 .runs = 1,
                 .presses = campaign_first_mission(),
                 .vehicles = 1,
                 .pickups = 5,
                 .driven = 0};
    two.end_step = 1;
    std::map<std::string, std::string> a = campaign_run(two);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    EXPECT_EQ(a["ends"], "tanks 1 1 2 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_EQ(a["mission_pages"], "2");
    // Both players' counters arrived, each waiting for both of the counters before it, and the bar
    // counted to its end.
    EXPECT_EQ(a["figures"], "1ff icons 1");
    EXPECT_EQ(a["progress_code"].size(), 10u) << a["progress_code"];
    EXPECT_EQ(a["step"], "1");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The progress code of a step of the cartridge's campaign, as a won mission's pages would show it, with
// no scores and the counter (the credits the mission starts with) at `credits`.
std::string campaign_code(uint32_t step, uint32_t credits) {
    testing::WorldBase w;
    testing::load_code_data(w.rdram, testing::make_cartridge());
    constexpr uint32_t kCode = 0x80300000;
    w.call(progress_code_encode, {step, 0, 0, credits, kCode});
    return testing::read_text(w.rdram, kCode, kProgressCodeLength);
}

// The third mission, started from its code: the player's tank holds the take-over blast. Full
// throttle from play's first frame toward the middle, past the computer sides' turrets on its way,
// among the other sides' vehicles; the blast fired with the secondary weapon's button once the
// computer sides have fielded their vehicles, and the vehicle given up with the four C buttons once
// the blast has done its work; the code's credits buy that one vehicle, and with none for another the
// player's side is out and the mission's pages open.
TEST(SoakCampaign, TheTakeOverBlastTurnsTheOtherSidesVehiclesAndTurretsItReaches) {
    constexpr Count kPlay = Count::PlayFrames;
    const std::vector<Press> presses =
        join(campaign_from_code(campaign_code(testing::cartridge::kTakeOverMission, 30)),
             {{0, 0, 700, 0, 0, 1, kPlay}, {0, 300, 304, kLeft, 0, 0, kPlay}, {0, 700, 730, kAllC, 0, 0, kPlay}});
    Scenario take{.name = "CampaignTakeOver",
                  .players = 1,
                  .runs = 1,
                  .presses = presses,
                  .vehicles = 16,
                  .pickups = 8,
                  .driven = 0};
    take.level = testing::cartridge::kDrivers;
    std::map<std::string, std::string> a = campaign_run(take);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], std::to_string(testing::cartridge::kTakeOverMission));
    EXPECT_EQ(a["step_record_current"], "1");
    for (const char* routine :
         {"vehicle_blast_convert", "vehicle_change_side", "random_scatter", "class16_area_event", "class16_capture",
          "class47_spawn_group", "class47_spawn", "class61_update", "class47_update", "billboard_jitter_copy",
          "class47_draw", "class60_spawn", "class60_update", "class60_draw"})
        EXPECT_NE(a[routine], "0") << routine;
    EXPECT_NE(a["side_changes"], "0");
    EXPECT_NE(a["turrets_taken"], "0");
    // Some of the vehicles' rolls resist, which only stuns them until a later step of the ring.
    EXPECT_GT(std::stoul(a["random_scatter"]), std::stoul(a["side_changes"]) + std::stoul(a["turrets_taken"]));
    // The billboards, their emitters and the flashes reach their pools and all end.
    for (uint32_t c : {47u, 60u, 61u}) {
        EXPECT_NE(a["effect_most_" + std::to_string(c)], "0") << "class " << c;
        EXPECT_EQ(a["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
    }
    // The player's side, out of vehicles, loses the mission.
    EXPECT_EQ(a["ends"].substr(0, 8), "tanks 2 ") << a["ends"];
    EXPECT_NE(a["results"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// From the title to the step search's level page: the password page's code that turns the search on,
// then the mode line, the campaign and its player line, and then `on_the_page`'s presses there.
std::vector<Press> to_the_step_searchs_level_page(const std::string& on_the_page) {
    uint32_t key = 3;
    return join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {"KD01"}) + " - - U U L U A" + on_the_page));
}

// The password page's code that turns the campaign's step search on, typed from the title as a
// progress code is; once the page has closed by itself, up to the mode line, left to the campaign,
// up to the player line and A: with the search on, the campaign's way out of the menu opens the level
// page, whose first entry, the delivery level, the first A there takes. The campaign starts at the
// delivery mission, which it otherwise skips, and that mission's zone of the humans gives the HUD its
// shared number. Full throttle ahead from play's first frame (1293), held only while the match runs,
// reaches the zone some 1,970 frames later, which wins the mission; once its pages (3262) have
// counted, down and A go on, and as the mission was the campaign's last step, the campaign ends on its
// closing page, whose Start (3500) takes it back to the title. (At one step a frame that page takes no
// A once A has left the pages, though it takes one after Start has: not yet understood.)
TEST(SoakCampaign, TheStepSearchsLevelPageStartsTheDeliveryMissionWhoseWinEndsTheCampaign) {
    using testing::cartridge::kDeliveryStep;
    std::vector<Press> presses = to_the_step_searchs_level_page("");
    const uint32_t from = after(presses);
    for (uint32_t f = from + 60; f < from + 460; f += 40) presses.push_back({0, f, f + 3, kA});
    presses.push_back({0, 0, 3000, 0, 0, 1, Count::OnlyInPlay});
    presses.push_back({0, 140, 143, kDown, 0, 0, Count::ResultFrames});
    presses.push_back({0, 180, 183, kA, 0, 0, Count::ResultFrames});
    for (uint32_t f = 3500; f < 4300; f += 60) presses.push_back({0, f, f + 3, kStart});
    Scenario search{.name = "CampaignStepSearch",
                    .players = 1,
                    .runs = 1,
                    .presses = presses,
                    .vehicles = 1,
                    .pickups = 5,
                    .driven = 0};
    search.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(search);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], std::to_string(kDeliveryStep));
    EXPECT_NE(a["level_page_enter"], "0");
    EXPECT_NE(a["hud_set_shared_value"], "0");
    EXPECT_NE(a["nop_callback"], "0");
    EXPECT_EQ(a["ends"], "tanks 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_EQ(a["mission_pages"], "1");
    EXPECT_EQ(a["frontend_submode8_start"], "1");
    EXPECT_NE(a["title_again"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The step search's level page as above, right to its second entry, the race, and A, and the opening
// pages pressed on before play (1323), but not on the lost pages: the computers' side makes its
// vehicle behind its own zone, and its first yards into the zone lose the mission for the player,
// whose tank loses and the computers' wins. On the lost mission's pages (1388), once they have counted
// (140 frames), down and A take QUIT, which gives up to the title. Or A takes TRY AGAIN first, which
// starts the race over at once without its opening pages: the computers' side makes its vehicle behind
// its zone again, which drives through the zone and loses the mission once more; on those pages (the
// result pages' 145th frame on) down and A take QUIT.
TEST(SoakCampaign, TheStepSearchsRaceIsLostWhenTheComputersVehicleReachesItsZoneEachTimeItIsTried) {
    using testing::cartridge::kRaceStep;
    struct Tries {
        const char* name;
        uint32_t quit;  // the result pages' frame of down on the last lost pages; A follows 40 frames later
        bool again;     // A on TRY AGAIN at the pages' 140th frame first
    };
    for (const Tries& t : {Tries{"CampaignRace", 140, false}, Tries{"CampaignRaceAgain", 300, true}}) {
        SCOPED_TRACE(t.name);
        std::vector<Press> presses = to_the_step_searchs_level_page(" - R");
        const uint32_t from = after(presses);
        for (uint32_t f = from + 30; f < 1330; f += 40) presses.push_back({0, f, f + 3, kA});
        if (t.again) presses.push_back({0, 140, 143, kA, 0, 0, Count::ResultFrames});
        presses.push_back({0, t.quit, t.quit + 3, kDown, 0, 0, Count::ResultFrames});
        presses.push_back({0, t.quit + 40, t.quit + 43, kA, 0, 0, Count::ResultFrames});
        Scenario race{
            .name = t.name, .players = 1, .runs = 1, .presses = presses, .vehicles = 2, .pickups = 5, .driven = 0};
        race.end_on_title = true;
        std::map<std::string, std::string> a = campaign_run(race);
        EXPECT_EQ(a["fault"], "");
        EXPECT_EQ(a["first_step"], std::to_string(kRaceStep));
        EXPECT_NE(a["player_side_lose"], "0");
        const std::string lost = "tanks 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0";
        EXPECT_EQ(a["ends"], t.again ? lost + "; " + lost : lost);
        EXPECT_EQ(a["mission_pages"], "1");
        EXPECT_EQ(a["most_retries"], t.again ? "1" : "0");
        EXPECT_NE(a["title_again"], "0");
        EXPECT_LT(std::stoul(a["frames"]), soak_frames());
    }
}

// The race tried again, as above, with the clock a PC's host gives: TRY AGAIN starts the race in the
// pass that measures its first frame, so the match start's reset of the frame clock and the frame's
// timing are apart only by the host's work in that pass (a few hundred microseconds, or none on a
// coarse clock), and the next pass's landing of each vehicle's corners divides by that step. The
// vehicles stay on the ground, and the race is lost again as it was: the program's floor under the
// host's frame step, which every soak run has, holds the step at one video interrupt. Without it the
// first vehicle is thrown hundreds of units up the frame after the retry (at no work at all, to a
// height that is no number).
TEST(SoakCampaign, TheRaceTriedAgainAtAHostsWorkTimeKeepsItsVehiclesOnTheGround) {
    for (uint32_t work_us : {100u, 500u, 0u}) {
        SCOPED_TRACE(work_us);
        std::vector<Press> presses = to_the_step_searchs_level_page(" - R");
        const uint32_t from = after(presses);
        for (uint32_t f = from + 30; f < 1330; f += 40) presses.push_back({0, f, f + 3, kA});
        presses.push_back({0, 140, 143, kA, 0, 0, Count::ResultFrames});
        presses.push_back({0, 300, 303, kDown, 0, 0, Count::ResultFrames});
        presses.push_back({0, 340, 343, kA, 0, 0, Count::ResultFrames});
        Scenario race{.name = "CampaignRaceAgainAtHostWork" + std::to_string(work_us),
                      .players = 1,
                      .runs = 1,
                      .presses = presses,
                      .vehicles = 2,
                      .pickups = 5,
                      .driven = 0,
                      .end_on_title = true,
                      .work_us = work_us};
        std::map<std::string, std::string> a = campaign_run(race);
        EXPECT_EQ(a["fault"], "");
        const std::string lost = "tanks 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0";
        EXPECT_EQ(a["ends"], lost + "; " + lost);
        EXPECT_EQ(a["most_retries"], "1");
        EXPECT_LT(std::stof(a["highest"]), soak::kHighestAboveGround);
    }
}

}  // namespace
}  // namespace game::soak
