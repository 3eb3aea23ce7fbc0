// A planted world for the views' tests: tank records with cameras, view records set directly, and the
// image's constants of the visibility and projection routines. Values are invented here and named.
#pragma once

#include <cstdint>

#include "kiln/testing/testing.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"
#include "views/views.hpp"

namespace game::testing {

constexpr float kMinorDxPositive = 2.0f;
constexpr float kMinorDxNegative = 1.0f;
constexpr float kMinorDyPositive = 3.0f;
constexpr float kMinorDyNegative = 1.0f;
constexpr float kPositiveDivisor = 8.0f;
constexpr float kNegativeDivisor = 4.0f;
constexpr double kRadiusMarginK = 1.0;
constexpr float kTargetNudge = 1.0f;
constexpr float kEyeHighAbove = 100.0f;
constexpr float kViewportUnit = 4.0f;
constexpr int32_t kDrawDistanceValue = 1000;

struct ViewWorld : GameWorld {
    ViewWorld() {
        kiln::writef32(rdram, 0x80072DA0, kMinorDxPositive);
        kiln::writef32(rdram, 0x80072DA4, kMinorDxNegative);
        kiln::writef32(rdram, 0x80072DA8, kMinorDyPositive);
        kiln::writef32(rdram, 0x80072DAC, kPositiveDivisor);
        kiln::writef32(rdram, 0x80072DB0, kMinorDyNegative);
        kiln::writef32(rdram, 0x80072DB4, kNegativeDivisor);
        kiln::writef64(rdram, 0x80072DB8, kRadiusMarginK);
        kiln::writef32(rdram, 0x80072E84, kTargetNudge);
        kiln::writef32(rdram, 0x80072E88, kEyeHighAbove);
        kiln::writef32(rdram, 0x80072E8C, kViewportUnit);
        kiln::write32(rdram, kDrawDistance, static_cast<uint32_t>(kDrawDistanceValue));
        kiln::writef32(rdram, 0x8007264C, 1.0f);  // the numerator of the matrix divide
    }
    // A tank's camera: eye and target (x, y, height), area and lateral scale.
    void camera(uint32_t i, float ex, float ey, float ez, float tx, float ty, float tz, uint8_t area, float scale) {
        const uint32_t t = tank_at(i);
        kiln::testing::plant_floats(rdram, t + view_tank::kTarget, {tx, ty, tz, ex, ey, ez});
        kiln::write8(rdram, t + view_tank::kArea, area);
        kiln::writef32(rdram, t + view_tank::kLateralScale, scale);
    }
    // A view record as view_records_build leaves it.
    void plant_view(uint32_t i, float ex, float ey, float dx, float dy, float s, uint8_t area, bool always = false) {
        const uint32_t v = view_at(i);
        kiln::testing::plant_floats(rdram, v, {ex, ey, dy, dx, dy * s, dx * s, -ex, -ey});
        kiln::write32(rdram, v + view::kIndex, i);
        kiln::write8(rdram, v + view::kAlwaysVisible, always ? 1 : 0);
        kiln::write8(rdram, v + view::kArea, area);
    }
    void views(uint8_t n) { kiln::write8(rdram, game_sound::kViewCount, n); }
    float f(uint32_t a) { return kiln::readf32(rdram, a); }
};

}  // namespace game::testing
