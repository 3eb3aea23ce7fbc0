#include "system/shared_calls.hpp"

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/testing.hpp"

namespace game {
namespace {

// The point and radius travel as the routines take them: x and y in f12 and f14, the radius as the
// bit pattern of a float in a2; a sound's point as its two float words, at full volume.
TEST(SharedCalls, TheViewMaskAndThePlacedSoundPassTheirArgumentsAsTheRoutinesTakeThem) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    fakes.add(kViewsVisibleMask, "views_visible_mask").returns(0b0101);
    fakes.add(kSfxPlayAt, "sfx_play_at").records_stack_args(1);
    EXPECT_EQ(visible_mask(rdram, ctx, 10.0f, -20.0f, 2.5f, 3), 0b0101u);
    constexpr uint32_t kPoint = 0x80300000;
    kiln::writef32(rdram, kPoint, 7.0f);
    kiln::writef32(rdram, kPoint + 4, 8.0f);
    sfx_at(rdram, ctx, 42, kPoint, 5);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].f12, 10.0f);
    EXPECT_EQ(calls[0].f14, -20.0f);
    EXPECT_EQ(calls[0].args, (std::array<uint32_t, 4>{0, 0, 0x40200000, 3}));                     // 2.5
    EXPECT_EQ(calls[1].args, (std::array<uint32_t, 4>{42, 0x40E00000, 0x41000000, 0x3F800000}));  // 7, 8, 1
    EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{5}));
}

}  // namespace
}  // namespace game
