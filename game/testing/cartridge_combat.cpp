// The cartridge's combat segment (cartridge_writer.hpp): what the flying shots, their impacts and the
// effects those start read from the code data: the shots' lifetime, sweep, bounce and draw constants,
// their models, trails and impact effects per kind, and the constants of the effects an impact starts.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "effects/particles.hpp"
#include "effects/shots.hpp"
#include "effects/flashes.hpp"
#include "kiln/rdram.hpp"
#include "vehicles/vehicle_records.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

constexpr float kTwoTo31 = 2147483648.0f;

void put_floats(CartridgeWriter& w, uint32_t at, std::initializer_list<float> values) {
    for (float v : values) {
        kiln::writef32(w.data(), at, v);
        at += 4;
    }
}

// The 4x4 identity the shots' draws start their matrices from, and the word after it.
void put_identity(CartridgeWriter& w, uint32_t at) {
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(w.data(), at + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    kiln::write32(w.data(), at + 64, 0);
}

// The impact of every shot kind: a sequence that throws a burst of sparks and lights the area for a
// few frames, then ends.
uint32_t impact_effect(CartridgeWriter& w) {
    const uint32_t sparks = w.constant({12, 3, 6, 0xFFE0A0FF, 0xC08040FF, 0xFFFFFFFF, 0});
    const uint32_t light = w.constant({3, 0xFFC08060, 6});
    // Steps of 28 bytes: time, offset x, y, z, angle (upper half), effect, its V.
    const uint32_t steps = w.constant({
        0, 0, 0, 0, 0, sparks, 0,                                      // at once: the sparks
        0, 0, 0, 0, 0, light, 0,                                       // and the light
        kiln::f32_bits(1.0f), 0, 0, 0, 0, 0, 0,                        // a frame on, the end
    });
    return w.constant({1, steps});
}

}  // namespace

void plant_combat(CartridgeWriter& w) {
    uint8_t* d = w.data();
    // A shot lives kShotLifetime frame steps: the main gun's 20 a step reach 6,000, across the level
    // from corner to corner, as far as the computer drivers open fire. It flies straight, with no
    // shift or jitter at its creation.
    kiln::writef32(d, shot::kAgeLimit, kShotLifetime);
    put_floats(w, shot::kShift, {0.0f, 0.0f, 0.0f});
    // The reply a target's class leaves alone: the shot stops.
    const uint32_t reply[7] = {1, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 7; ++i) kiln::write32(d, shot::kReplyTemplate + 4 * i, reply[i]);
    // Shots above the vehicles' tops sweep at the tops' height; a bounce keeps the speed.
    put_floats(w, shot::kHighSweep, {100.0f, 30.0f});
    put_floats(w, shot::kBounce, {1.0f, 1.0f, 1.0f, 1.0f});
    put_identity(w, shot::kDrawTemplate);
    put_floats(w, shot::kDetail, {0.5f, 1.0f, 2.0f});
    kiln::writef32(d, shot::kCopySpacing, 0.5f);
    // The vehicles' sizes scale their boxes in the cells, which the shots' sweeps meet, and their
    // muzzles: at 0 every box is a point and every shot leaves from the vehicle's pivot on the ground.
    kiln::writef32(d, kNormalSize, 1.0f);
    kiln::writef32(d, kSmallSize, 0.5f);
    // The gun's muzzle: at the front of the box, half its height up.
    for (uint32_t t = 0; t < kVehicleTypes; ++t)
        put_floats(w, vehicle_type_at(t) + vtype::kMuzzle, {0.0f, 60.0f, 20.0f});
    // Every kind draws the common model, leaves no trail and ends in the one impact effect.
    const uint32_t impact = impact_effect(w);
    for (uint32_t kind = 0; kind < kShotKinds; ++kind) {
        kiln::write32(d, shot::kModels + 4 * kind, shot::kCoreModel);
        kiln::write32(d, shot::kTrailKinds + 4 * kind, 0);
        kiln::write32(d, shot::kTrailIntervals + 4 * kind, 1);
        kiln::write32(d, shot::kImpactKinds + 4 * kind, impact);
    }
    // The sparks: thrown at 4 a step in every direction about up, falling 0.3 a step, living 6 to
    // 20 frames.
    put_floats(w, particle::kConstants, {0.5f, 0.25f, 0.5f, 0.5f, 0.3f, 4.0f, -0.5f, 1.0f, 1.0f, 1.0f, 6.0f});
    // The light: full for half its time, then fading out; the conversions' bounds.
    kiln::writef64(d, flash_fx::kLightEnd, 1.0);
    kiln::writef32(d, flash_fx::kLightFade, 0.5f);
    kiln::writef32(d, flash_fx::kLightOne, 1.0f);
    for (uint32_t at : flash_fx::kLightBound) kiln::writef32(d, at, kTwoTo31);
}

}  // namespace game::testing
