// The synthetic cartridge's campaign records, as the game's own routines take them in: the sides a
// mission sets up from its step record and the ease its retries bring, and the pages a mission's end
// opens.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "match/progress_code.hpp"
#include "match/tank_queries.hpp"
#include "match/tank_views.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/screens.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "testing/cartridge.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"

namespace game {
namespace {

// A world with the cartridge's code data, at the campaign's first step with its record current.
void at_the_first_step(testing::WorldBase& w, const std::vector<uint8_t>& image) {
    testing::load_code_data(w.rdram, image);
    kiln::write32(w.rdram, kMissionStepState, 0);
    kiln::write32(w.rdram, kCurrentStepRecord, w.call(current_step_entry));
}

// Every side of the first mission gets vehicle parameters it can play with (finite and above zero:
// a vehicle's top speed and hit points are its type's times them), whatever the computers' help and
// however often the mission was tried; with the help, the players' grow and the computers' shrink
// from the third try on. Left as the cartridge's menus leave it, the choice is the one the match
// settings hand the missions.
TEST(CartridgeCampaign, EverySideOfAMissionGetsVehicleParametersItCanPlayWith) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    struct Case {
        const char* name;
        int32_t help;  // the options' three-way choice; 0: the menus' own, as the match settings take it
        uint8_t retries;
        bool eased;
    };
    constexpr Case kCases[] = {
        {"with the help, a first try", 1, 0, false},         {"with the help, a second try", 1, 1, false},
        {"with the help, a third try", 1, 2, true},          {"with the help, after many retries", 1, 100, true},
        {"without the help, after retries", 2, 5, false},    {"the third choice, after retries", 3, 5, false},
        {"the menus' own choice, a first try", 0, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::WorldBase w;
        at_the_first_step(w, image);
        kiln::write8(w.rdram, kPlayerCount, 1);
        kiln::write8(w.rdram, game_sound::kViewCount, 0);
        kiln::write8(w.rdram, kTankCount, 4);
        const uint8_t order[] = {0, 2, 3, 4, 1};
        for (uint32_t i = 0; i < 5; ++i) kiln::write8(w.rdram, kSlotOrder + i, order[i]);
        if (c.help == 0) {
            kiln::write32(w.rdram, kGameModeSetting, 1);
            w.call(match_settings_prepare);
        } else {
            kiln::write32(w.rdram, kAssistOption, static_cast<uint32_t>(c.help));
        }
        kiln::write8(w.rdram, kRetryCount, c.retries);
        // Each side's parameters, as its set-up record hands them to the tank's set-up.
        std::vector<std::vector<float>> params;
        w.fake(kTankSetup, "tank_setup").does([&](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t s = kiln::arg_u32(ctx, 1);
            std::vector<float> side;
            for (uint32_t k = 0; k < 6; ++k) side.push_back(kiln::readf32(rdram, s + 0x14 + 4 * k));
            params.push_back(side);
        });
        w.fake(kPlayerTankLink, "player_tank_link");
        w.fake(kTankCountClass13, "tank_count_class13");
        w.call(single_setup_players);
        ASSERT_EQ(params.size(), 4u);
        for (uint32_t i = 0; i < params.size(); ++i) {
            for (float p : params[i]) {
                EXPECT_TRUE(std::isfinite(p) && p > 0.0f) << "side " << i << ": " << p;
                // The image's parameter blocks are all 1: what a side gets is the ease itself.
                if (c.eased) {
                    EXPECT_EQ(p > 1.0f, i == 0) << "side " << i << ": " << p;
                } else {
                    EXPECT_EQ(p, 1.0f) << "side " << i;
                }
            }
        }
    }
}

// In a mission a vehicle costs all the credits the campaign starts with: with them the choice offers
// every type the mission allows, with none left it offers none, and a side without a vehicle and
// without credits is out of the mission.
TEST(CartridgeCampaign, AMissionsVehicleTakesTheCampaignsStartingCreditsAndASideWithoutIsOut) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    struct Case {
        const char* name;
        int32_t credits;
        bool offered, out;
    };
    constexpr Case kCases[] = {{"the campaign's start", 30, true, false}, {"after the first vehicle", 0, false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::WorldBase w;
        at_the_first_step(w, image);
        kiln::write32(w.rdram, kGameType, kCampaignGameType);
        const uint32_t t = tank_at(0);
        kiln::write32(w.rdram, t + tank::kTeam, team_at(0));
        kiln::write8(w.rdram, t + tank::kFlags, 0x02);  // a player's
        kiln::write32(w.rdram, team_at(0) + team::kCredits, static_cast<uint32_t>(c.credits));
        constexpr uint32_t kTypes = 0x80300000, kOpen = 0x80300100;
        const uint32_t n = w.call(tank_choice_list_build, {t, kTypes, kOpen});
        EXPECT_EQ(n, kModeVehicleTypes);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(kiln::read8(w.rdram, kOpen + i) != 0, c.offered) << i;
        w.call(tank_flag_check, {t});
        EXPECT_EQ(w.u32(t + tank::kOutcome) == 2, c.out);
    }
}

// A text of the image, up to its zero.
std::string text_at(const uint8_t* rdram, uint32_t at) {
    std::string text;
    for (uint32_t k = 0; k < 64 && kiln::read8(rdram, at + k) != 0; ++k)
        text += static_cast<char>(kiln::read8(rdram, at + k));
    return text;
}

// What the first player's mission pages show once the game's own won or lost routine has filled
// them in and opened them: both pages are open, the outcome is named, and the two lines to choose
// between say what their routines do (the focused one saves the position or tries the mission
// again, the other goes on without saving or gives up). A won page shows a progress code that the
// password check takes, leaving the next mission's step pending.
TEST(CartridgeCampaign, AMissionsPagesShowItsOutcomeItsLinesAndOnAWinTheCodeOfTheNextMission) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    struct Case {
        const char* name;
        TranslatedFunction* pages;
        std::array<uint32_t, 13> figures;  // the routine's arguments; those it does not take are 0
        uint32_t choice_page, figures_page;
        std::string outcome, first_line, second_line;
    };
    // One player's figures: the score from 0 to 1200, 3 kills, 2 items, the level's time 0 and 1,000
    // frames played, and on a win the bar's reference, span and top. Two players': each one's score's
    // start and end, kills and items, then the times.
    constexpr std::array<uint32_t, 13> one = {0, 1200, 3, 2, 0, 1000, 0, 0, 0};
    constexpr std::array<uint32_t, 13> two = {0, 1200, 0, 800, 3, 1, 2, 0, 0, 1000, 0, 0, 0};
    const Case kCases[] = {
        {"one player won", result_mission_won_1p, one, kMissionChoicePage, kMissionFiguresPage, "WON", "SAVE", "GO ON"},
        {"one player lost", result_mission_lost_1p, one, kMissionChoicePage, kMissionFiguresPage, "LOST", "TRY AGAIN",
         "QUIT"},
        {"two players won", result_mission_won_2p, two, kMissionChoicePage2, kMissionFiguresPage2, "WON", "SAVE",
         "GO ON"},
        {"two players lost", result_mission_lost_2p, two, kMissionChoicePage2, kMissionFiguresPage2, "LOST",
         "TRY AGAIN", "QUIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::WorldBase w;
        testing::load_code_data(w.rdram, image);
        w.fake(kSfxPlay, "sfx_play");
        kiln::write32(w.rdram, kMissionStepState, 0);
        kiln::write32(w.rdram, kLevelIndex, kLevel);
        const auto& f = c.figures;
        w.call(c.pages, {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12]});
        bool choice = false, figures = false;
        for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
            const UiScreenSlot slot = ui_slot(w.rdram, n);
            if (slot.flags() == 0) continue;
            choice |= slot.screen() == c.choice_page;
            figures |= slot.screen() == c.figures_page;
        }
        EXPECT_TRUE(choice);
        EXPECT_TRUE(figures);
        const UiScreen page{{w.rdram, c.choice_page}};
        ASSERT_NE(page.elements(), 0u);
        EXPECT_NE(page.masks(), 0u);
        std::vector<std::string> shown;
        std::vector<std::pair<std::string, uint32_t>> lines;  // text, the routine A runs
        for (UiElement e{{w.rdram, page.elements()}}; e.listed(); e = e.at(1)) {
            if (e.kind() == 4 || e.kind() == 6) shown.push_back(text_at(w.rdram, e.data()));
            if ((e.flags() & 0x10) == 0) continue;
            ASSERT_NE(e.behaviour(), 0u);
            const uint32_t on_a = UiBehaviour{{w.rdram, e.behaviour()}}.handler(0);
            if ((e.flags() & ui::kFocus) != 0) {
                lines.insert(lines.begin(), {text_at(w.rdram, e.data()), on_a});
            } else {
                lines.push_back({text_at(w.rdram, e.data()), on_a});
            }
        }
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.outcome), shown.end());
        const std::vector<std::pair<std::string, uint32_t>> expected = {{c.first_line, kMissionSavePrompt},
                                                                        {c.second_line, kMissionResultLeave}};
        EXPECT_EQ(lines, expected);
        if (c.outcome == "WON") {
            const std::string code = text_at(w.rdram, kProgressCodeText);
            EXPECT_NE(std::find(shown.begin(), shown.end(), code), shown.end()) << code;
            EXPECT_EQ(w.call(progress_code_decode, {kProgressCodeText}), 1u) << code;
            EXPECT_EQ(w.u32(kPendingMissionState), 1u) << "the second mission";
        }
    }
}

// The missions' opening pages name the level, tell what it is about, and give the missions' goal as
// the subtitle that the missions' rule sets read.
TEST(CartridgeCampaign, TheMissionsOpeningPagesHaveTheLevelsTitleItsTextAndTheMissionsSubtitle) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    const std::pair<const char*, TranslatedFunction*> kTables[] = {
        {"title", text_table_a}, {"subtitle", text_table_b}, {"long text", text_table_d}};
    for (auto [name, table] : kTables) {
        const uint32_t at = w.call(table, {testing::cartridge::kLevel});
        ASSERT_NE(at, 0u) << name;
        EXPECT_FALSE(text_at(w.rdram, at).empty()) << name;
    }
}

}  // namespace
}  // namespace game
