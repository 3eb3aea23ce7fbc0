// The game never calls a polynomial sine for its angles: everything goes through one 257-entry
// table, so these must read the same table entries and round the same way as the console did.
#include "system/trig.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kSineTable = 0x80114870;        // 257 floats: sin(i / 256 turn), entry 256 closes the circle
constexpr uint32_t kCosineHalfTurn = 0x80114970;   // entries 64..193: cosines of 0..0x8080, descending
constexpr uint32_t kSineStepScale = 0x80072590;    // f32: one low-byte step of the sine
constexpr uint32_t kCosineStepScale = 0x80072594;  // f32: one low-byte step of the cosine
constexpr uint32_t kAcosShortcut = 0x80072598;     // f32: the value that goes straight to the last step
constexpr uint32_t kAcosStepUnits = 0x800725A0;    // f64: angle units per table step
constexpr uint32_t kAcosSignedLimit = 0x800725A8;  // f64: first value that does not fit a signed conversion

float table_interpolate(const uint8_t* rdram, uint32_t hi, uint32_t lo, uint32_t scale_addr) {
    const float y0 = kiln::readf32(rdram, kSineTable + 4 * hi);
    const float y1 = kiln::readf32(rdram, kSineTable + 4 * (hi + 1));
    const float k = kiln::readf32(rdram, scale_addr);
    return k * ((y1 - y0) * static_cast<float>(lo)) + y0;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void sin_lookup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t angle = kiln::arg_u32(ctx, 0);
    kiln::ret_f32(ctx, table_interpolate(rdram, (angle >> 8) & 0xFF, angle & 0xFF, kSineStepScale));
}

[[gnu::noinline, gnu::noipa]] void cos_lookup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t angle = kiln::arg_u32(ctx, 0);
    kiln::ret_f32(ctx, table_interpolate(rdram, ((angle >> 8) + 64) & 0xFF, angle & 0xFF, kCosineStepScale));
}

[[gnu::noinline, gnu::noipa]] void acos_angle(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    auto cosine_at = [rdram](uint32_t step) { return kiln::readf32(rdram, kCosineHalfTurn + 4 * step); };

    // Find the table step i with T(i) >= x > T(i + 1). The comparisons are written so that a NaN
    // falls into step 0, as the console's branches do.
    uint32_t i = 0;
    if (x == kiln::readf32(rdram, kAcosShortcut)) {
        i = 128;
    } else if (x < cosine_at(1)) {
        for (uint32_t step = 64; step >= 1; step >>= 1) {
            if (x <= cosine_at(i + step)) i += step;
            if (step >= 2 && !(x < cosine_at(i + 1))) break;
        }
    }

    const float upper = cosine_at(i);
    const float above = upper - x;
    const float span = upper - cosine_at(i + 1);
    const double fraction =
        (kiln::readf64(rdram, kAcosStepUnits) * static_cast<double>(above)) / static_cast<double>(span);

    // The console converts through a signed integer; values past its range take the unsigned path.
    const double limit = kiln::readf64(rdram, kAcosSignedLimit);
    uint32_t units;
    if (fraction >= limit) {
        units = static_cast<uint32_t>(kiln::trunc_w(fraction - limit)) | 0x80000000u;
    } else {
        units = static_cast<uint32_t>(kiln::trunc_w(fraction));
    }
    kiln::ret_u32(ctx, (i * 256u + units) & 0xFFFFu);
}

[[gnu::noinline, gnu::noipa]] void asin_angle(uint8_t* rdram, RegisterContext* ctx) {
    // sin(a + quarter turn) = cos(a): the arc cosine plus a quarter turn answers for negative x.
    const float x = kiln::arg_f12(ctx);
    kiln::StackFrame frame(ctx, 0x18);
    ctx->f12.fl = x;
    const uint32_t a = call_at_u32(rdram, ctx, kAcosAngle);
    uint32_t chosen = a + 0x4000u;
    if ((chosen & 0xFFFFu) < 0x8001u) chosen = 0x4000u - a;
    ctx->r4 = kiln::sext32(chosen);
    ctx->r5 = 0x8000;
    kiln::ret_u32(ctx, chosen & 0xFFFFu);
}

[[gnu::noinline, gnu::noipa]] void angle_sub(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1) & 0xFFFFu;
    ctx->r5 = b;
    ctx->r3 = 0x10000;
    kiln::ret_u32(ctx, (a - b) & 0xFFFFu);
}

}  // namespace game
