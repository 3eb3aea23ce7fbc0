// The game's test world: the game's own routines run unless a test names a stand-in, and a stand-in
// named too late to see the run fails the test.
#include "testing/game_world.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "game/routines.hpp"

namespace game {
namespace {

using testing::GameWorld;

TEST(GameWorld, TheGamesRoutinesRunUntilATestNamesAStandIn) {
    GameWorld w;
    TranslatedFunction* const game_routine = get_function(static_cast<int32_t>(kProgressCodeDecode));
    ASSERT_TRUE(testing::game_table_has(kProgressCodeDecode));
    for (const testing::StandIn& s : testing::kStandIns) {
        EXPECT_TRUE(testing::game_table_has(s.vram)) << s.name;
    }
    auto& decode = w.stand_in("progress_code_decode");
    EXPECT_NE(get_function(static_cast<int32_t>(kProgressCodeDecode)), game_routine);
    EXPECT_EQ(get_function(static_cast<int32_t>(kProgressCodeDecode)), decode.function());
    EXPECT_EQ(&w.stand_in("progress_code_decode"), &decode) << "named twice, put in once";
}

void trivial(uint8_t*, RegisterContext*) {}

TEST(GameWorld, AStandInNamedAfterTheWorldsLastCallFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            GameWorld w;
            w.call(trivial);
            w.stand_in("progress_code_decode");
        },
        "stand-in progress_code_decode was put in after the world ran");
    // Named before a call that follows, it sees that call.
    GameWorld w;
    w.call(trivial);
    auto& decode = w.stand_in("progress_code_decode");
    w.call(get_function(static_cast<int32_t>(kProgressCodeDecode)));
    EXPECT_EQ(decode.call_count(), 1u);
}

}  // namespace
}  // namespace game
