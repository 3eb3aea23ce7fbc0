/*
 * Both entry points share one helper that scales microseconds by the driver's output rate, then
 * divides and adds the offset in double; they differ in the pair of constants and in whether the
 * result is cut to a multiple of 16.
 */
#include "synth/synth_time.hpp"

#include "kiln/gamecode.hpp"
#include "synth/synth_records.hpp"

namespace game {

namespace {

// Single-precision product, widened for the division and the offset, narrowed again and truncated.
int32_t samples(const uint8_t* rdram, int32_t microseconds, uint32_t divisor, uint32_t offset) {
    const auto rate = kiln::reads32(rdram, kiln::read32(rdram, synth::kDriverPtr) + synth::driver::kOutputRate);
    const float product = static_cast<float>(microseconds) * static_cast<float>(rate);
    const auto result =
        static_cast<float>(static_cast<double>(product) / kiln::readf64(rdram, divisor) + kiln::readf64(rdram, offset));
    return kiln::trunc_w(result);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_time_to_samples(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = samples(rdram, kiln::arg_s32(ctx, 0), kTimeDivisor, kTimeOffset);
    // Clearing bits rounds towards minus infinity: 47 gives 32 and -1 gives -16.
    kiln::ret_s32(ctx, static_cast<int32_t>(static_cast<uint32_t>(n) & ~15u));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_time_to_samples_exact(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, samples(rdram, kiln::arg_s32(ctx, 0), kTimeDivisorExact, kTimeOffsetExact));
}

}  // namespace game
