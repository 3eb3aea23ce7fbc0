#include "views/views.hpp"
// Its part of that header: view_project_point.

#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kViewportUnit = 0x80072E8C;  // f32: viewports are in quarter pixels

}  // namespace

// Reads only its arguments, the tank and view records and the image's constant, and writes only its
// output and its own stack: the host re-runs it on a copied context for interpolated frames.
[[gnu::noinline, gnu::noipa]] void view_project_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t point = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t index = kiln::arg_u32(ctx, 3);
    if (index == kNoTank) return kiln::ret_u32(ctx, 0);
    const uint32_t t = tank_at(index);
    const uint32_t viewport = kiln::read32(rdram, t + view_tank::kViewport);
    if (viewport == 0) return kiln::ret_u32(ctx, 0);
    const uint32_t v = view_at(index);
    if (kiln::read8(rdram, v + view::kArea) != area) return kiln::ret_u32(ctx, 0);
    if (kiln::read8(rdram, v + view::kAlwaysVisible) == 0) {
        const float px = kiln::readf32(rdram, point) + kiln::readf32(rdram, v + view::kNegEyeX);
        const float py = kiln::readf32(rdram, point + 4) + kiln::readf32(rdram, v + view::kNegEyeY);
        const float a = kiln::readf32(rdram, v + view::kDirX) * px + kiln::readf32(rdram, v + view::kDirY) * py;
        if (!(a > 0.0f)) return kiln::ret_u32(ctx, 0);
        const float b = kiln::readf32(rdram, v + view::kSideX) * px - kiln::readf32(rdram, v + view::kSideY) * py;
        if (!(std::fabs(b) < a)) return kiln::ret_u32(ctx, 0);
    }
    kiln::StackFrame frame(ctx, 0x18 + 64);
    const uint32_t m = frame.base() + 0x18;
    call_at(rdram, ctx, kMtx4Multiply, {t + view_tank::kViewMatrix, t + view_tank::kProjectionMatrix, m});
    call_at(rdram, ctx, kMtx4TransformPointDiv, {m, point, out});
    const float unit = kiln::readf32(rdram, kViewportUnit);
    const auto scale_x = static_cast<float>(kiln::reads16(rdram, viewport + 0x0));
    const auto scale_y = static_cast<float>(kiln::reads16(rdram, viewport + 0x2));
    const auto trans_x = static_cast<float>(kiln::reads16(rdram, viewport + 0x8));
    const auto trans_y = static_cast<float>(kiln::reads16(rdram, viewport + 0xA));
    kiln::writef32(rdram, out + 0x0, (kiln::readf32(rdram, out + 0x0) * scale_x + trans_x) / unit);
    kiln::writef32(rdram, out + 0x8, (kiln::readf32(rdram, out + 0x8) * -scale_y + trans_y) / unit);
    kiln::ret_u32(ctx, 1);
}

}  // namespace game
