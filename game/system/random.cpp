// About a hundred call sites (effects, spawning, sound variants, weapon spread, computer-driven
// actors) depend on the exact sequence, so the arithmetic is fixed to the bit.
#include "system/random.hpp"

#include "kiln/gamecode.hpp"

namespace game {

namespace {

uint32_t step_state(uint8_t* rdram) {
    const uint32_t state = kiln::read32(rdram, kRandomSeed) * 69069u + 1u;
    kiln::write32(rdram, kRandomSeed, state);
    return state;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void random_u32(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = step_state(rdram);
    kiln::ret_u32(ctx, (state << 16) | (state >> 16));
}

[[gnu::noinline, gnu::noipa]] void random_float(uint8_t* rdram, RegisterContext* ctx) {
    const float scale = kiln::arg_f12(ctx);
    const uint32_t state = step_state(rdram);
    double d = static_cast<double>(static_cast<int32_t>(state));
    if (static_cast<int32_t>(state) < 0) d = d + kiln::readf64(rdram, kRandomUnsignedCorrection);
    const float f = static_cast<float>(d);
    kiln::ret_f32(ctx, (f / kiln::readf32(rdram, kRandomFullRange)) * scale);
}

[[gnu::noinline, gnu::noipa]] void random_set_seed(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kRandomSeed, kiln::arg_u32(ctx, 0));
}

}  // namespace game
