// 64-bit values as the game passes them: two 32-bit words, high word first, in the aligned register
// pairs a0:a1 and a2:a3 or in two stack words. Each low word counts as unsigned 32 bits, whatever the
// upper half of its register holds.
#pragma once

#include <cstdint>

#include "kiln/arguments.hpp"

namespace quasar {

constexpr uint64_t pair_u64(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }
inline uint64_t arg_a0_a1(const RegisterContext* ctx) { return pair_u64(kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1)); }
inline uint64_t arg_a2_a3(const RegisterContext* ctx) { return pair_u64(kiln::arg_u32(ctx, 2), kiln::arg_u32(ctx, 3)); }

}  // namespace quasar
