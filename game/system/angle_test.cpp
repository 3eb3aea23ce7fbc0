/*
 * Checks the angle routines on edge values: wraps across zero, differences around half a turn, and
 * arguments with bits above the low 16. The plain routines are called directly through MathWorld.
 * Turning has its own fixture, which installs a fake cheat engine so that a test can switch
 * instant turning on and see which slots were asked.
 */
#include "system/angle.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "system/host_cheats.hpp"
#include "system/math_test_world.hpp"
#include "system/table_test_world.hpp"

namespace game {
namespace {

// The value itself is not read; the initializer is run for its effect. angle_turn_toward calls the
// difference routine by address, which needs the function table in place.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using testing::MathWorld;

constexpr uint32_t kAngleAddr = 0x80300000;

TEST(AngleAddDir, SubtractsOnlyForModeOne) {
    MathWorld w;
    EXPECT_EQ(w.call_u32(angle_add_dir, {0x0010, 0x0020, 1}), 0xFFF0u);
    EXPECT_EQ(w.call_u32(angle_add_dir, {0x0010, 0x0020, 2}), 0x0030u);
    EXPECT_EQ(w.call_u32(angle_add_dir, {0xFFF0, 0x0020, 0}), 0x0010u);
    // The whole register is compared: 1 in the low word with other upper bits adds.
    w.ctx->r4 = 0x10;
    w.ctx->r5 = 0x20;
    // The low word is 1, but the register as a whole is not, so mode 1 does not apply and the
    // result is 0x10 + 0x20.
    w.ctx->r6 = 0x0000000100000001ull;
    angle_add_dir(w.rdram, w.ctx);
    EXPECT_EQ(w.ctx->r2, 0x30u);
}

TEST(AngleInArc, HalfOpenForwardArc) {
    MathWorld w;
    struct Case {
        uint32_t start, end, angle, expected;
    };
    // The first four arcs cross zero, and swapping the bounds selects the rest of the circle. The
    // last case has a start above 16 bits, which counts as 0x1000.
    for (const Case& c :
         {Case{0xF000, 0x1000, 0x0000, 1}, Case{0xF000, 0x1000, 0xF000, 1}, Case{0xF000, 0x1000, 0x1000, 0},
          Case{0xF000, 0x1000, 0x8000, 0}, Case{0x1000, 0xF000, 0x0000, 0}, Case{0x1000, 0xF000, 0x8000, 1},
          Case{0x11000, 0x2000, 0x1800, 1}}) {
        EXPECT_EQ(w.call_u32(angle_in_arc, {c.start, c.end, c.angle}), c.expected)
            << std::hex << c.start << " " << c.end << " " << c.angle;
    }
    // With equal bounds the arc has length 0, so even the start angle itself is outside.
    for (uint32_t x : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu}) EXPECT_EQ(w.call_u32(angle_in_arc, {0x1234, 0x1234, x}), 0u);
}

TEST(AngleAbsDiff, FoldsToHalfATurn) {
    MathWorld w;
    struct Case {
        uint32_t a, b, folded, unfolded;
    };
    // Covers both sides of the fold: 0x8000 stays, while 0x8001 becomes 0xFFFF - 0x8001 = 0x7FFE.
    // Swapping the arguments gives the same result.
    for (const Case& c :
         {Case{0, 0xFFFF, 0, 0xFFFF}, Case{0, 0x8000, 0x8000, 0x8000}, Case{0x1000, 0x9001, 0x7FFE, 0x8001},
          Case{0x9001, 0x1000, 0x7FFE, 0x8001}, Case{0x1000, 0x2000, 0x1000, 0x1000},
          Case{0x51000, 0x32000, 0x1000, 0x1000}, Case{0x1234, 0x1234, 0, 0}}) {
        EXPECT_EQ(w.call_u32(angle_abs_diff, {c.a, c.b}), c.folded) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(w.ctx->r3, c.unfolded);
    }
}

TEST(AngleDiffDir, StoresTheDifferenceAndReturnsTheTurn) {
    MathWorld w;
    struct Case {
        uint32_t a, b;
        uint16_t stored;
        int32_t direction;
    };
    for (const Case& c : {Case{0x1000, 0x2000, 0x1000, 1}, Case{0x2000, 0x1000, 0x1000, -1},
                          Case{0, 0xC000, 0x3FFF, -1}, Case{0xC000, 0, 0x3FFF, 1}, Case{0x1234, 0x1234, 0, 1}}) {
        // The pattern shows whether the neighbouring halfword survives the 16-bit store.
        kiln::write32(w.rdram, kAngleAddr, 0xAAAAAAAA);
        EXPECT_EQ(static_cast<int64_t>(w.call_u32(angle_diff_dir, {c.a, c.b, kAngleAddr + 2})),
                  c.direction == 1 ? 1 : 0xFFFFFFFF);
        // A direction of -1 must fill the whole 64-bit register, which the 32-bit result above
        // cannot show.
        EXPECT_EQ(static_cast<int64_t>(w.ctx->r2), c.direction);
        EXPECT_EQ(kiln::read16(w.rdram, kAngleAddr + 2), c.stored);
        EXPECT_EQ(kiln::read16(w.rdram, kAngleAddr), 0xAAAA);  // only the halfword is written
    }
}

// Kept at file scope because the fake receives nothing but a slot number. The values outlast a
// test, so the fixture resets them before each one.
std::vector<uint32_t> asked_slots;
uint32_t instant_turn_answer = 0;
uint32_t fake_cheat_engine(uint32_t slot) {
    asked_slots.push_back(slot);
    // Other slots read as off, so asking the wrong one could not switch instant turning on.
    return slot == 9 ? instant_turn_answer : 0;
}

class AngleTurnTest : public ::testing::Test {
protected:
    AngleTurnTest() {
        asked_slots.clear();
        instant_turn_answer = 0;
        set_cheat_value_query(fake_cheat_engine);
    }
    // Removes the fake so that later tests do not reach it.
    ~AngleTurnTest() override { set_cheat_value_query(nullptr); }

    struct Turn {
        uint32_t result;
        uint16_t angle;
    };
    // The target and step stay 32 bits wide so that tests can pass upper bits through to the
    // routine. The result is the distance before the turn, the angle is the one stored after it.
    Turn turn(uint16_t current, uint32_t target, uint32_t step) {
        kiln::write16(w.rdram, kAngleAddr, current);
        const uint32_t result = w.call_u32(angle_turn_toward, {kAngleAddr, target, step});
        return {result, kiln::read16(w.rdram, kAngleAddr)};
    }
    MathWorld w;
};

TEST_F(AngleTurnTest, LandsOnTheTargetWithinReachElseTurnsByTheStep) {
    struct Case {
        uint16_t current;
        uint32_t target, step;
        uint32_t result;
        uint16_t angle;
    };
    // Across zero the fold gives 0xFF, not 0x100 (0xFFFF - 0xFF00).
    for (const Case& c : {Case{0x1000, 0x1100, 0x200, 0x100, 0x1100}, Case{0x1000, 0x1100, 0x80, 0x100, 0x1080},
                          Case{0x1100, 0x1000, 0x80, 0x100, 0x1080}, Case{0xFF80, 0x0080, 0x40, 0xFF, 0xFFC0},
                          Case{0x0080, 0xFF80, 0x40, 0xFF, 0x0040}, Case{0x1000, 0x1100, 0x100, 0x100, 0x1100},
                          Case{0x1000, 0x51100, 0x80, 0x100, 0x1080}}) {
        const Turn t = turn(c.current, c.target, c.step);
        EXPECT_EQ(t.result, c.result) << std::hex << c.current << " -> " << c.target;
        EXPECT_EQ(t.angle, c.angle) << std::hex << c.current << " -> " << c.target;
    }
}

TEST_F(AngleTurnTest, ForwardTurnAddsTheWholeStepArgument) {
    // Forward, the step register is added as it is; backward, only its low 16 bits are subtracted.
    EXPECT_EQ(turn(0x1000, 0x3000, 0x10100).angle, 0x1100);
    // The reach check uses the low 16 bits too: 0x100 is below the distance of 0x2000, so the
    // angle moves by one step. With the full 0x10100 it would land on the target.
    EXPECT_EQ(turn(0x3000, 0x1000, 0x10100).angle, 0x2F00);
}

TEST_F(AngleTurnTest, AsksCheatSlotNineOnEveryCall) {
    turn(0x1000, 0x1100, 0x200);
    // The first call lands and this one only steps; the slot is asked once in either case.
    turn(0x1000, 0x1100, 0x10);
    EXPECT_EQ(asked_slots, (std::vector<uint32_t>{9, 9}));
}

TEST_F(AngleTurnTest, InstantTurnCheatStepsByTheUnfoldedDifference) {
    // The step of 0x10 is far too short for these distances, so landing must come from the cheat.
    // From 0x1100 to 0x1000 the limit is 0x100, subtracted whole. From 0x1000 to 0x9001 the folded
    // 0x7FFE is below the unfolded 0x8001, so the target is taken directly.
    instant_turn_answer = 1;
    // Backward: the unfolded difference reaches the target at once.
    EXPECT_EQ(turn(0x1100, 0x1000, 0x10).angle, 0x1000);
    // More than half a turn apart: the folded difference is below the unfolded one.
    EXPECT_EQ(turn(0x1000, 0x9001, 0x10).angle, 0x9001);
    // Forward within half a turn the step argument still applies.
    const Turn forward = turn(0x1000, 0x1100, 0x10);
    EXPECT_EQ(forward.result, 0x100u);
    EXPECT_EQ(forward.angle, 0x1010);
}

TEST(CheatQuery, ReadsOffWithoutAHostEngine) {
    set_cheat_value_query(nullptr);
    EXPECT_EQ(get_cheat_value(9), 0u);
    // Adding 100 proves that the slot number is handed to the query and its answer returned
    // unchanged.
    set_cheat_value_query([](uint32_t slot) { return slot + 100; });
    EXPECT_EQ(get_cheat_value(9), 109u);
    // Leaves no query installed for the tests that follow.
    set_cheat_value_query(nullptr);
}

}  // namespace
}  // namespace game
