// The arc record of the match start: an angular arc and a linear mapping of the sine over it.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

constexpr uint32_t kLongArcHigh = 0x800715FC;   // hi of an arc longer than a half turn
constexpr uint32_t kCrossingHigh = 0x80071600;  // hi of an arc that leaves the right half
constexpr uint32_t kScaleNumerator = 0x80071604;

// Within a quarter turn of angle 0.
bool is_right(uint16_t a) { return ((a + 0xC000u) & 0xFFFFu) > 0x7FFFu; }

float sine(uint8_t* rdram, RegisterContext* ctx, uint16_t a) {
    call_at(rdram, ctx, kSinLookup, {a});
    return ctx->f0.fl;
}

uint32_t abs_diff(uint8_t* rdram, RegisterContext* ctx, uint16_t a, uint16_t b) {
    return call_at_u32(rdram, ctx, kAngleAbsDiff, {a, b});
}

}  // namespace

void arc_range_init(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kArcSineRange, {kArcRecord, 0, 0x4000});
}

void arc_sine_range(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = kiln::arg_u32(ctx, 0);
    const auto s = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    const auto e = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    const uint32_t span = call_at_u32(rdram, ctx, kAngleSub, {e, s}) & 0xFFFFu;
    float hi = 0.0f;
    float lo = 0.0f;
    if (is_right(s) == is_right(e)) {
        if (span > 0x7FFF) {
            hi = kiln::readf32(rdram, kLongArcHigh);
            lo = 0.0f;
        } else if (is_right(s)) {
            lo = sine(rdram, ctx, s);
            hi = sine(rdram, ctx, e);
        } else {
            hi = sine(rdram, ctx, s);
            lo = sine(rdram, ctx, e);
        }
    } else if (is_right(s)) {
        hi = kiln::readf32(rdram, kCrossingHigh);
        const bool start_nearer = abs_diff(rdram, ctx, s, 0xC000) < abs_diff(rdram, ctx, e, 0xC000);
        lo = sine(rdram, ctx, start_nearer ? s : e);
    } else {
        lo = 0.0f;
        const bool start_nearer = abs_diff(rdram, ctx, s, 0x4000) < abs_diff(rdram, ctx, e, 0x4000);
        hi = sine(rdram, ctx, start_nearer ? s : e);
    }
    kiln::write16(rdram, rec + arc::kStart, s);
    kiln::writef32(rdram, rec + arc::kSpan, static_cast<float>(span));
    kiln::writef32(rdram, rec + arc::kScale, kiln::readf32(rdram, kScaleNumerator) / (hi - lo));
    kiln::writef32(rdram, rec + arc::kOffset, -lo);
}

}  // namespace game::ai
