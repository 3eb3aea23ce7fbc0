/*
 * Checks how the four corner heights of a vehicle footprint follow open ground, a pit, a ramp and
 * a sloped rim, and what pitch, roll and mean height come out. A test starts from a fresh world,
 * places surfaces, plants corner heights and speeds, and reads the motion record and the output
 * words back after the call. The later tests call the pose, rim and footprint side routines
 * directly. Expected values rest on a 40 x 40 footprint, so its corners lie at 980 and 1020.
 */
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "motion/motion.hpp"
#include "motion/motion_test_world.hpp"
#include "system/trig.hpp"

namespace game {
namespace {

using testing::kMotion;
using testing::MotionWorld;

constexpr uint32_t kHeight = 0x80324000;
constexpr uint32_t kPoint = 0x80324010;
constexpr uint32_t kPitch = 0x80324020;
constexpr uint32_t kRoll = 0x80324024;

// A vehicle footprint at (1000, 1000) with gravity 1 and ground level 0; corners start at rest.
struct GroundWorld : MotionWorld {
    // The high four ground bits start set and the low four clear, so a test can see both that
    // corner bits get set and that the other bits survive.
    GroundWorld() {
        m(motion::kGravity, 1.0f);
        m(motion::kGroundLevel, 0.0f);
        m(motion::kLandingFactor, 0.5f);
        kiln::write16(rdram, kMotion + motion::kGroundBits, 0xF0);
    }
    void corners(std::array<float, 4> h, std::array<float, 4> v = {}) {
        for (uint32_t k = 0; k < 4; ++k) {
            m(motion::kCornerHeight + 4 * k, h[k]);
            m(motion::kCornerVSpeed + 4 * k, v[k]);
        }
    }
    // Corner order, as the expected values show it: 0 is (980, 980), 1 is (980, 1020), 2 is (1020,
    // 1020) and 3 is (1020, 980).
    float h(uint32_t k) { return mf(motion::kCornerHeight + 4 * k); }
    float v(uint32_t k) { return mf(motion::kCornerVSpeed + 4 * k); }
    void update() { call(ground_contact_update, {kMotion, own, kHeight}); }
    // Takes half extents and turns them into low and high offsets around the centre. The casts are
    // needed because -hx is an int, which a braced list does not narrow to int16_t.
    uint32_t surface(int16_t x, int16_t y, int16_t hx, int16_t hy, int16_t z, int16_t zmin, int16_t zmax, uint32_t kind,
                     uint16_t heading = 0) {
        return place({x, y, z, static_cast<int16_t>(-hx), hx, static_cast<int16_t>(-hy), hy, zmin, zmax, heading},
                     kind);
    }
    // Half the slope angle of a over b, as the corner routines take it.
    uint16_t half(float a, float b) {
        // The ratio is the sine of the slope angle and goes into f12, where asin_angle takes its
        // argument. a and b must not both be 0.
        ctx->f12.fl = std::fabs(a) / std::sqrt(b * b + a * a);
        auto t = static_cast<uint16_t>((call(asin_angle) >> 1) & 0x7FFF);
        // A negative slope is the one's complement of the half angle, not its negation: a = -40
        // and b = 40 give an angle of about 0x2000, a half of 0x1000 and a result of 0xEFFF.
        return a < 0 ? static_cast<uint16_t>(t ^ 0xFFFF) : t;
    }
};

TEST(GroundContact, OpenGroundKeepsTheVehicleLevelAtTheGroundLevel) {
    GroundWorld w;
    w.update();
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(w.h(k), 0.0f) << k;
        EXPECT_FLOAT_EQ(w.v(k), 0.0f) << k;
    }
    EXPECT_EQ(w.mu16(motion::kGroundBits), 0xFFu) << "all four corners rest; other bits stay";
    EXPECT_EQ(w.mu16(motion::kGroundPitch), 0u);
    EXPECT_EQ(w.mu16(motion::kGroundRoll), 0u);
    EXPECT_FLOAT_EQ(w.fx(kHeight), 0.0f);
}

// Gravity changes the speed before the speed changes the height: 2 - 1 = 1, then 10 + 1 = 11. The
// other order would give 12.
TEST(GroundContact, ACornerInTheAirFallsAndClearsItsBit) {
    GroundWorld w;
    w.corners({10.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f});
    w.update();
    EXPECT_FLOAT_EQ(w.v(0), 1.0f);
    EXPECT_FLOAT_EQ(w.h(0), 11.0f);
    // Bit k belongs to corner k: 0xF0 plus bits 1 to 3 for the resting corners, with bit 0 clear.
    EXPECT_EQ(w.mu16(motion::kGroundBits), 0xFEu);
    EXPECT_FLOAT_EQ(w.fx(kHeight), 11.0f / 4.0f);
}

// The box spans -50 to 0 and the corners rest on its lower bound, so a surface replaces the ground
// level 0 even where it lies below it.
TEST(GroundContact, AFlatTopBelowZeroIsAPit) {
    GroundWorld w;
    w.surface(1000, 1000, 100, 100, 0, -50, 0, 0x20);
    w.corners({-50.0f, -50.0f, -50.0f, -50.0f});
    w.update();
    for (uint32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(w.h(k), -50.0f) << k;
    EXPECT_FLOAT_EQ(w.fx(kHeight), -50.0f);
    EXPECT_EQ(w.mu16(motion::kGroundPitch), 0u);
}

TEST(GroundContact, ARampTiltsTheVehicleAndLiftsItsCorners) {
    GroundWorld w;
    // Rising from 0 at its low-y face to 200 at its high-y face: 80 under corners 0 and 3, 120 under 1 and 2.
    w.surface(1000, 1000, 100, 100, 0, 0, 200, 0x80);
    w.update();
    EXPECT_FLOAT_EQ(w.h(0), 80.0f);
    EXPECT_FLOAT_EQ(w.h(1), 120.0f);
    EXPECT_FLOAT_EQ(w.h(2), 120.0f);
    EXPECT_FLOAT_EQ(w.h(3), 80.0f);
    // Pushed up from -1 (one frame of gravity): dv x landing factor / frame step.
    EXPECT_FLOAT_EQ(w.v(0), 80.0f * 0.5f);
    EXPECT_FLOAT_EQ(w.v(1), 120.0f * 0.5f);
    EXPECT_EQ(w.mu16(motion::kGroundBits), 0xFFu);
    // Both flanks of the footprint climb from 80 to 120 over a length of 40, so the expected pitch
    // is two equal halves added. Adding the halves keeps their rounding, which one full angle
    // would not show.
    const auto half = w.half(-40.0f, 40.0f);
    EXPECT_EQ(w.mu16(motion::kGroundPitch), static_cast<uint16_t>(half + half));
    EXPECT_EQ(w.mu16(motion::kGroundRoll), 0u);
    EXPECT_FLOAT_EQ(w.fx(kHeight), 100.0f);
}

// Gravity takes the speed from -10 to -11, and 5 - 11 = -6 would be below the ground. The height
// stops at 0, while the speed is only reduced, not cleared.
TEST(GroundContact, ACornerFallingOntoALowerSurfaceKeepsAShareOfItsSpeed) {
    GroundWorld w;
    w.corners({5.0f, 0.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 0.0f, 0.0f});
    w.update();
    EXPECT_FLOAT_EQ(w.h(0), 0.0f);
    EXPECT_FLOAT_EQ(w.v(0), -11.0f * testing::kFallingKeeps);
}

// With a rail set, the update leaves gravity out: corners at 7 neither fall nor gain speed.
TEST(GroundContact, OnARailEveryGroundBitIsSetAndTheCornersStay) {
    GroundWorld w;
    kiln::write32(w.rdram, kMotion + motion::kRail, 0x80322800);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0xF0);
    w.corners({7.0f, 7.0f, 7.0f, 7.0f});
    w.update();
    EXPECT_EQ(w.mu16(motion::kGroundBits), 0xFFu);
    EXPECT_FLOAT_EQ(w.h(0), 7.0f);
    EXPECT_FLOAT_EQ(w.v(0), 0.0f);
}

// Two boxes overlap, with tops at 30 and 60. The corner result depends on which one the query
// lists first, so the test asks for that order instead of assuming it. The point query must give
// 60 either way.
TEST(GroundContact, TheCornerRoutinesTakeTheFirstSurfaceAndThePointQueryTheHighest) {
    GroundWorld w;
    const uint32_t low = w.surface(1000, 1000, 100, 100, 0, 0, 30, 0x20);
    w.surface(1000, 1000, 100, 100, 0, 0, 60, 0x20);
    // Which of the two the surface query lists first.
    constexpr uint32_t kHits = 0x80326000;
    kiln::write16(w.rdram, kCellHeightTestFlag, 0);
    ASSERT_EQ(w.call(cell_collide_query, {w.own, kSurfaceKindMask, kHits, 0, 0}), 2u);
    const float first = kiln::read16(w.rdram, kHits + contact::kEntity) == low ? 30.0f : 60.0f;
    w.call(ground_contact_snap, {kMotion, w.own});
    for (uint32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(w.h(k), first) << k;
    EXPECT_FLOAT_EQ(w.v(0), 0.0f);
    EXPECT_EQ(w.mu16(motion::kGroundBits), 0xF0u) << "the snap clears the bits and sets none";
    w.set_pos(kPoint, 1000.0f, 1000.0f);
    EXPECT_FLOAT_EQ(kiln::call_f32(w.rdram, w.ctx, surface_height_at, {kPoint, 0}), 60.0f);
    w.set_pos(kPoint, 5000.0f, 5000.0f);
    EXPECT_FLOAT_EQ(kiln::call_f32(w.rdram, w.ctx, surface_height_at, {kPoint, 0}), 0.0f) << "no surface";
}

TEST(GroundContact, APoseOnARampGivesTheMeanHeightAndTheTilt) {
    GroundWorld w;
    w.surface(1000, 1000, 100, 100, 0, 0, 200, 0x80);
    const float mean = kiln::call_f32(w.rdram, w.ctx, ground_pose_at_entity, {w.own, kPitch, kRoll});
    EXPECT_FLOAT_EQ(mean, 100.0f);
    const auto half = w.half(-40.0f, 40.0f);
    EXPECT_EQ(kiln::read16(w.rdram, kPitch), static_cast<uint16_t>(half + half));
    EXPECT_EQ(kiln::read16(w.rdram, kRoll), 0u);
}

struct RimCase {
    const char* name;
    float lx, ly;
    float want;
};

// Within the rim the height is 50 x d / 20, with d the distance to the nearest face. At (-96, -88)
// the faces are 4 and 12 away, so 4 counts and the height is 10.
TEST(SlopedBox, TheTopFallsToZeroOverTheRimAndTheNearerEdgeDecidesAtCorners) {
    // Top 50 over a 200 x 200 box: rim width 100 x 0.2 = 20.
    const RimCase cases[] = {
        {"inner box", 0.0f, 0.0f, 50.0f},
        {"low-x rim", -90.0f, 0.0f, 25.0f},
        {"high-x rim", 95.0f, 0.0f, 12.5f},
        {"low-y rim", 0.0f, -84.0f, 40.0f},
        {"high-y rim", 0.0f, 95.0f, 12.5f},
        {"corner nearer low-x", -96.0f, -88.0f, 10.0f},
        {"corner nearer low-y", -88.0f, -96.0f, 10.0f},
        {"corner nearer high-y", 88.0f, 97.0f, 7.5f},
        {"corner nearer high-x", 97.0f, -88.0f, 7.5f},
        {"equal distances take the y edge", -92.0f, 92.0f, 20.0f},
    };
    for (const RimCase& c : cases) {
        GroundWorld w;
        const uint32_t e = w.surface(3000, 3000, 100, 100, 0, 0, 50, 0x40);
        w.set_pos(kPoint, 3000.0f + c.lx, 3000.0f + c.ly);
        EXPECT_FLOAT_EQ(kiln::call_f32(w.rdram, w.ctx, sloped_box_height, {e, kPoint}), c.want) << c.name;
    }
}

// The high-x corners at 1020 lie 50 inside that face, past the rim of 20, and so get the full top.
TEST(GroundContact, ACornerOverASlopedRimSitsOnTheRim) {
    GroundWorld w;
    // The footprint's low-x corners (x 980) lie 10 into the rim of a box whose low-x face is at 970.
    w.surface(1070, 1000, 100, 100, 0, 0, 50, 0x40);
    w.update();
    EXPECT_FLOAT_EQ(w.h(0), 25.0f);
    EXPECT_FLOAT_EQ(w.h(1), 25.0f);
    EXPECT_FLOAT_EQ(w.h(2), 50.0f);
    EXPECT_FLOAT_EQ(w.h(3), 50.0f);
}

// A side moves out by the margin and also grows by it at both ends: 20 + 5 = 25, so side 1 runs
// from (975, 1025) to (1025, 1025).
TEST(FootprintSide, SidesAreTheBoxFacesPushedOutByTheMargin) {
    GroundWorld w;
    constexpr uint32_t kA = 0x80324030, kB = 0x80324038;
    // Side 1 (high-y face) of the own 40 x 40 footprint at (1000, 1000), margin 5.
    EXPECT_EQ(w.call(footprint_side_segment, {w.own, 1, 5, kA, kB}), 0u);
    EXPECT_FLOAT_EQ(w.fx(kA), 975.0f);
    EXPECT_FLOAT_EQ(w.fx(kA + 4), 1025.0f);
    EXPECT_FLOAT_EQ(w.fx(kB), 1025.0f);
    EXPECT_FLOAT_EQ(w.fx(kB + 4), 1025.0f);
    // Side 4 (low-x face) turned a quarter: local (-25, -25) .. (-25, 25) at (c x + s y, -s x + c y).
    const uint32_t e = w.surface(2000, 2000, 20, 20, 0, 0, 10, 1);
    w.entity(e).set_u16(entity::kHeading, 0x4000);  // placing snaps near-quarter headings of this kind
    EXPECT_EQ(w.call(footprint_side_segment, {e, 4, 5, kA, kB}), 0u);
    EXPECT_NEAR(w.fx(kA), 1975.0f, 1e-3);
    EXPECT_NEAR(w.fx(kA + 4), 2025.0f, 1e-3);
    EXPECT_NEAR(w.fx(kB), 2025.0f, 1e-3);
    EXPECT_NEAR(w.fx(kB + 4), 2025.0f, 1e-3);
    // The marker 123 shows whether a refused call writes. Sides 0 and 5 lie just outside 1 to 4,
    // and entity number 1400 is refused even with a valid side.
    kiln::writef32(w.rdram, kA, 123.0f);
    for (const auto& bad : {std::array<uint32_t, 2>{w.own, 0}, {w.own, 5}, {1400, 1}}) {
        EXPECT_EQ(w.call(footprint_side_segment, {bad[0], bad[1], 5, kA, kB}), 1u);
        EXPECT_FLOAT_EQ(w.fx(kA), 123.0f) << "nothing written";
    }
}

}  // namespace
}  // namespace game
