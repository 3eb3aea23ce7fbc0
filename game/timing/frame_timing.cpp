/*
 * Measures the time since the previous frame and derives three things from it: the frame count of
 * each second, the step that movement is scaled by, and a clock in thirtieths of a second. The
 * previous time is read at the start and replaced only after the interval has been used, in the
 * frozen submodes too, so a pause is never charged to the frame after it. The 64-bit arithmetic
 * runs through the game's own routines on the shared register context, so results are taken from
 * the registers straight after each call.
 */
#include "timing/frame_timing.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/compiler_rt.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

constexpr uint32_t kSceneMode = 10;
// Compared with a count that leaves out the frame crossing the second: 20 frames a second count as
// 19 and lower the distance, 21 count as 20 and raise it.
constexpr int32_t kSlowFrames = 20;
constexpr int32_t kNearest = 1800;
constexpr int32_t kFarthest = 5000;
constexpr int32_t kDistanceStep = 50;
constexpr uint64_t kMicro = 1000000;

uint32_t hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
uint32_t lo(uint64_t v) { return static_cast<uint32_t>(v); }

// The game's own unsigned 64-bit division, so the results match its rounding and wrap-around.
uint64_t divide(uint8_t* rdram, RegisterContext* ctx, uint64_t n, uint64_t d) {
    call_at(rdram, ctx, kLibU64DivmodA, {hi(n), lo(n), hi(d), lo(d)});
    return kiln::result_u64(ctx);
}

// Multiplying before dividing keeps the part below a second; the quotient is truncated, so a
// thirtieth of a second gives 33333.
uint64_t microseconds(uint8_t* rdram, RegisterContext* ctx, uint64_t counts) {
    return divide(rdram, ctx, counts * kMicro, kiln::read64(rdram, kClockRate));
}

uint64_t seconds(uint8_t* rdram, RegisterContext* ctx, uint64_t counts) {
    return divide(rdram, ctx, microseconds(rdram, ctx, counts), kMicro);
}

// The compiler's unsigned-to-float sequence: halve (keeping the low bit) when the top bit is set.
float unsigned_to_float(uint8_t* rdram, RegisterContext* ctx, uint64_t v) {
    call_at(rdram, ctx, kLibCmp64, {hi(v), lo(v), 0, 0});
    if (static_cast<uint32_t>(ctx->r2) == 0) {
        // The low bit is kept so that the conversion still rounds correctly once the half is
        // doubled.
        const uint64_t half = (v >> 1) | (v & 1);
        call_at(rdram, ctx, kLibI64ToFloat, {hi(half), lo(half)});
        return ctx->f0.fl + ctx->f0.fl;
    }
    call_at(rdram, ctx, kLibI64ToFloat, {hi(v), lo(v)});
    return ctx->f0.fl;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void frame_timing(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    call_at(rdram, ctx, kOsGetTime);
    const uint64_t now = kiln::result_u64(ctx);
    const uint64_t prev = kiln::read64(rdram, kFramePrevTime);

    // Compares whole seconds on the clock, not elapsed time, so going from 0.99 s to 1.01 s counts
    // as a crossing.
    if (seconds(rdram, ctx, prev) < seconds(rdram, ctx, now)) {
        const int32_t last = kiln::reads32(rdram, kFramesThisSecond);
        kiln::write32(rdram, kFramesLastSecond, static_cast<uint32_t>(last));
        const bool scene_holds =
            kiln::read32(rdram, kGameModeSetting) == kSceneMode && kiln::read8(rdram, kSceneHoldsDistance) != 0;
        if (!scene_holds) {
            const int32_t distance = kiln::reads32(rdram, kDrawDistance);
            int32_t changed = distance;
            // The bound is tested before the step, so the distance can pass it by less than one
            // step: 1816 still drops to 1766 and then stays.
            if (last < kSlowFrames && distance > kNearest) changed = distance - kDistanceStep;
            if (last >= kSlowFrames && distance < kFarthest) changed = distance + kDistanceStep;
            if (changed != distance) {
                kiln::write32(rdram, kDrawDistance, static_cast<uint32_t>(changed));
                call_at(rdram, ctx, kViewsProjectionUpdate);
            }
        }
        kiln::write32(rdram, kFramesThisSecond, 0);
    } else {
        kiln::write32(rdram, kFramesThisSecond, kiln::read32(rdram, kFramesThisSecond) + 1);
    }

    const uint32_t submode = kiln::read32(rdram, kCurrentSubmode);
    if (submode != 5 && submode != 6 && submode != 7) {
        const uint64_t d = now - prev;
        kiln::write64(rdram, kPlayTimeTotal, kiln::read64(rdram, kPlayTimeTotal) + d);
        const float us = unsigned_to_float(rdram, ctx, microseconds(rdram, ctx, d));
        const float step = (us * kiln::readf32(rdram, kStepScale)) / kiln::readf32(rdram, kStepDivisor);
        ctx->f0.fl = step;
        hook_log_frame_pacing(rdram, ctx);
        // The report sees the step as measured; what the game then moves by may be raised by the host.
        ctx->f0.fl = step;
        // The hook answers in f0, and that answer is what gets stored.
        hook_floor_frame_step(rdram, ctx);
        kiln::writef32(rdram, kFrameStep, ctx->f0.fl);
    }
    kiln::write64(rdram, kFramePrevTime, now);
    // Computed afresh from the total each frame, so truncation does not build up: 66666 us give 1,
    // yet 100000 us give 3.
    const uint64_t played = kiln::read64(rdram, kPlayTimeTotal) - kiln::read64(rdram, kPlayTimeBase);
    kiln::write32(rdram, kFrameCounter, lo(divide(rdram, ctx, microseconds(rdram, ctx, played) * 30, kMicro)));
}

}  // namespace game
