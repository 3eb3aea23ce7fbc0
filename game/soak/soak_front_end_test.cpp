// The soak's front end: the menu's lines and the password page's codes that play the game's
// sequences.
#include "soak/testing/soak_world.hpp"

namespace game::soak {
namespace {

// The menu's intro line: down from the mode line past the options, password, demo and pak lines to
// it, A. The game plays its first sequence, the intro's block, and goes back to the title.
TEST(SoakFrontEnd, TheMenusIntroLinePlaysTheFirstSequenceAndGoesBackToTheTitle) {
    Scenario intro{.name = "IntroLine",
                   .players = 1,
                   .runs = 1,
                   .presses = join({{0, 90, 94, kStart}}, pad_script("D D D D D A")),
                   .vehicles = 0,
                   .pickups = 0,
                   .driven = 0};
    intro.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(intro);
    EXPECT_EQ(a["fault"], "");
    EXPECT_NE(a["sequence"], "0");
    EXPECT_EQ(a["sequence_blocks"], "b0514720 ");
    EXPECT_NE(a["title_after_sequence"], "0");
    EXPECT_EQ(a["playing"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The password page's code KD07, typed from the title as the step search's code is, plays its
// sequence: the vehicle of the type with the parts drawn near the views takes their look from the
// colour code its script gives it, and the game goes back to the title.
TEST(SoakFrontEnd, APasswordsSequenceDrawsItsVehiclesPartsByTheirColourCode) {
    uint32_t key = 3;
    Scenario parts{.name = "PartsSequence",
                   .players = 1,
                   .runs = 1,
                   .presses = join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {"KD07"}))),
                   .vehicles = 0,
                   .pickups = 0,
                   .driven = 0};
    parts.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(parts);
    EXPECT_EQ(a["fault"], "");
    EXPECT_NE(a["sequence"], "0");
    EXPECT_EQ(a["sequence_blocks"], "b0529428 ");
    EXPECT_NE(a["color_code_of_flags"], "0");
    EXPECT_NE(a["model_submit_near_views"], "0");
    EXPECT_NE(a["near_part_draws"], "0");
    EXPECT_NE(a["title_after_sequence"], "0");
    EXPECT_EQ(a["playing"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

}  // namespace
}  // namespace game::soak
