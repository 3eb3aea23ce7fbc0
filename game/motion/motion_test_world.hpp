// A planted world for the motion routines' tests: cells with a vehicle's footprint, a motion record,
// the vehicle's pool, vehicle and tank records, the image's motion constants, and recording fakes over
// the vehicle class's and the sound and rumble routines that the movement step calls. Values are
// invented here and named.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/testing/testing.hpp"
#include "motion/motion.hpp"
#include "sound/game_sound.hpp"
#include "testing/world_builders.hpp"
#include "world/cells.hpp"
#include "world/collision.hpp"

namespace game::testing {

// The records sit apart in RDRAM: the motion record is 0x6C bytes long and ends before kPosition,
// and each position is two floats, so kStartPosition follows 8 bytes later.
constexpr uint32_t kMotion = 0x80320000;
constexpr uint32_t kPosition = 0x80320100;
constexpr uint32_t kStartPosition = 0x80320108;
constexpr uint32_t kFlagWord = 0x80320110;
constexpr uint32_t kPool = 0x80320200;  // the vehicle's class-4 pool record
constexpr uint32_t kScratchArea = 0x80321000;
constexpr uint32_t kSerial = 1234;

constexpr float kFrameStepValue = 1.0f;
// A motion whose speed factor equals this value exactly keeps its top speed unscaled.
constexpr float kIgnoredSpeedFactor = -1.0f;
constexpr float kSweepMarginValue = 1.0f;
// With these two a contact at 0.75 of top speed gives (0.75 - 0.25) * 10 = 5, so the rumble
// request carries 5 on and 5 off. At a quarter of top speed or less there is none.
constexpr float kRumbleLeast = 0.25f;
constexpr double kRumbleScaleValue = 10.0;
constexpr float kImpactKeeps = 0.5f;
// Two push directions whose sum is below this on both axes count as opposite, which makes the
// resolver refuse the move.
constexpr float kOpposingLimit = 0.01f;
constexpr double kNearStartValue = 0.5;
constexpr float kClearance = 1.0f;
constexpr float kFallingKeeps = 0.25f;
constexpr float kRimShareValue = 0.2f;
constexpr float kNoSurfaceValue = -30000.0f;
constexpr uint8_t kPlayer = 2;
// The smaller side of 40 and the margin of 1 give sweep steps of 19 units.
constexpr int16_t kHalfSide = 20;  // the footprint is 40 x 40

// The addresses must match the constants that the motion sources read. The width matters too:
// entries written with writef64 are read as 8 bytes, and a float there would give a wrong number.
inline void plant_motion_constants(uint8_t* rdram) {
    kiln::writef32(rdram, 0x80219488, kFrameStepValue);
    kiln::writef32(rdram, 0x8007312C, kIgnoredSpeedFactor);
    kiln::writef32(rdram, 0x80073130, kSweepMarginValue);
    kiln::writef32(rdram, 0x80073134, kRumbleLeast);
    kiln::writef64(rdram, 0x80073138, kRumbleScaleValue);
    kiln::writef64(rdram, 0x80073140, 2147483648.0);
    kiln::writef32(rdram, 0x80073148, kImpactKeeps);
    kiln::writef32(rdram, 0x80073118, kOpposingLimit);
    kiln::writef64(rdram, 0x80073120, kNearStartValue);
    kiln::writef32(rdram, 0x80073128, kClearance);
    kiln::writef32(rdram, 0x8007317C, kFallingKeeps);
    kiln::writef32(rdram, 0x80073180, 4.0f);
    kiln::writef32(rdram, 0x8007318C, 4.0f);
    kiln::writef32(rdram, 0x80073150, kRimShareValue);
    for (uint32_t a = 0x80073154; a <= 0x80073154; a += 4) kiln::writef32(rdram, a, 2147483648.0f);
    kiln::writef32(rdram, 0x80073184, kNoSurfaceValue);
    kiln::writef32(rdram, 0x80073188, kNoSurfaceValue);
    kiln::writef32(rdram, 0x800730D0, 1.0f);
    kiln::writef32(rdram, 0x800730D4, 0.5f);
    kiln::writef32(rdram, 0x800730D8, 2.0f);
    kiln::writef32(rdram, 0x800730DC, 0.1f);
    kiln::writef32(rdram, 0x800730E4, 0.05f);
    kiln::writef32(rdram, 0x800730F0, 100.0f);
    kiln::writef32(rdram, 0x800730F8, 200.0f);
    kiln::writef32(rdram, 0x80073100, 16.0f);
    kiln::writef32(rdram, 0x80073108, 16.0f);
    kiln::writef32(rdram, 0x80073110, 100.0f);
    for (uint32_t a : {0x800730E0u, 0x800730E8u, 0x800730F4u, 0x800730FCu, 0x80073104u, 0x8007310Cu, 0x80073114u})
        kiln::writef32(rdram, a, 2147483648.0f);
}

// Builds its records in the order they refer to each other: the cell entity first, then the
// vehicle that stores its index, then the pool record that points to the vehicle. Position and
// start of frame are equal, so the first sweep begins where the vehicle stands.
struct MotionWorld : CellWorld {
    explicit MotionWorld(float x = 1000.0f, float y = 1000.0f) : CellWorld({{0, 0, 16000, 16000}}) {
        plant_motion_constants(rdram);
        own = place(
            {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, -kHalfSide, kHalfSide, -kHalfSide, kHalfSide, 0, 20},
            1, 0, kPool);
        plant_tank(rdram, 0, 0);
        vehicle = plant_vehicle(rdram, 0, x, y, 0, 0, static_cast<uint16_t>(own));
        kiln::write8(rdram, tank_at(0) + tank::kIndex, kPlayer);
        // The movement step reads the serial on entry and again after a contact. A test that
        // changes it in between plays a vehicle destroyed by its contact, which makes no sound.
        kiln::write32(rdram, kPool + 0x0, kSerial);
        kiln::write32(rdram, kPool + 0x4, 4);
        kiln::write32(rdram, kPool + 0xC, vehicle);
        set_pos(kPosition, x, y);
        set_pos(kStartPosition, x, y);
        // From rest at full throttle the speed goes 2, 3, 4 and so on up to 10, as each later
        // frame takes 1 off before it adds 2.
        m(motion::kTopSpeed, 10.0f);
        m(motion::kAccel, 2.0f);
        m(motion::kDecel, 1.0f);
        m(motion::kSpeedFactor, 1.0f);
        kiln::write16(rdram, kMotion + motion::kMass, 10);
        // All four corners have ground. With these bits at 0 the step neither thrusts nor slows
        // the vehicle, unless the image's switch allows throttle without ground.
        kiln::write16(rdram, kMotion + motion::kGroundBits, 0xF);
        // The reply code is copied during the call because the block lies in the movement step's
        // emulated stack frame, which is released before the test can look. The lambda keeps the
        // world's address, so the world must stay where it was built.
        collision_response =
            &fake(kVehicleCollisionResponse, "vehicle_collision_response").does([this](uint8_t* r, RegisterContext* c) {
                replies.push_back(kiln::read32(r, kiln::arg_u32(c, 1)));
            });
        hit_notify = &fake(kObjectHitNotify, "object_hit_notify");
        counter_check = &fake(kClass1LeadingCar, "class1_leading_car");
        rumble = &fake(kRumbleRequest, "rumble_request");
        // The routine takes five arguments and the fifth travels on the stack, so it has to be
        // recorded separately.
        sfx_at = &fake(kSfxPlayAt, "sfx_play_at").records_stack_args(1);
        sfx_variant = &fake(kSfxPlayRandomVariant, "sfx_play_random_variant");
    }

    void m(uint32_t off, float v) { kiln::writef32(rdram, kMotion + off, v); }
    float mf(uint32_t off) { return kiln::readf32(rdram, kMotion + off); }
    uint16_t mu16(uint32_t off) { return kiln::read16(rdram, kMotion + off); }
    void set_pos(uint32_t a, float x, float y) {
        kiln::writef32(rdram, a, x);
        kiln::writef32(rdram, a + 4, y);
    }
    float fx(uint32_t a) { return kiln::readf32(rdram, a); }
    // The direction is stored as given. Pass a unit vector, since the travel per frame is speed
    // times this vector.
    void dir(float x, float y, float speed) {
        m(motion::kDirX, x);
        m(motion::kDirY, y);
        m(motion::kSpeed, speed);
    }
    // Returns v0 of the step, 0 for moved and 1 for refused. Pass 0 for flags to run without a
    // flag word.
    uint32_t move(float throttle, uint16_t heading, uint32_t flags = kFlagWord) {
        return call(tank_move_update,
                    {kMotion, kiln::f32_bits(throttle), heading, kPosition, kStartPosition, own, kPool, flags});
    }
    // A fixed obstacle with its own frame, owned by `owner`.
    uint32_t wall(int16_t x, int16_t y, int16_t hx, int16_t hy, uint32_t kind = 1, uint32_t owner = 0,
                  uint16_t heading = 0) {
        // hx and hy are half sides, so hx 20 at x 100 spans 80 to 120. The default kind 1 is one
        // that the sweep collides with, and an owner of 0 makes the step report no object.
        return place({x, y, 0, static_cast<int16_t>(-hx), hx, static_cast<int16_t>(-hy), hy, 0, 50, heading}, kind, 0,
                     owner);
    }

    uint32_t own = 0;
    uint32_t vehicle = 0;
    // One reply code for each collision response, in call order.
    std::vector<uint32_t> replies;
    kiln::testing::FakeFunction* collision_response = nullptr;
    kiln::testing::FakeFunction* hit_notify = nullptr;
    kiln::testing::FakeFunction* counter_check = nullptr;
    kiln::testing::FakeFunction* rumble = nullptr;
    kiln::testing::FakeFunction* sfx_at = nullptr;
    kiln::testing::FakeFunction* sfx_variant = nullptr;
};

}  // namespace game::testing
