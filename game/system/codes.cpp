// Passwords typed by players must unmix to exactly what the game mixed, so each step follows the
// game's halves-and-shifts arithmetic to the bit, quirks of the 50-bit rotation included.
#include "system/codes.hpp"

#include <array>

#include "kiln/gamecode.hpp"

namespace game {

namespace {

constexpr int kRows = 5;
constexpr int kTapsPerRow = 6;
constexpr uint32_t kUpper50Mask = 0x3FFFFu;

struct Halves {
    uint32_t upper;
    uint32_t lower;
};

struct Row {
    std::array<uint8_t, kTapsPerRow> taps;
    uint32_t steps;
};

Row read_row(const uint8_t* rdram, int r) {
    Row row{};
    const uint32_t base = kMixTapTable + static_cast<uint32_t>(kTapsPerRow * r);
    for (int i = 0; i < kTapsPerRow; ++i) row.taps[i] = kiln::read8(rdram, base + static_cast<uint32_t>(i));
    row.steps = 128u + row.taps[kTapsPerRow - 1];
    return row;
}

uint32_t bit64(Halves v, uint8_t tap) {
    const uint32_t b = tap & 63u;
    const uint32_t half = (b & 32u) ? v.upper : v.lower;
    return (half >> (b & 31u)) & 1u;
}

uint32_t bit50(Halves v, uint8_t tap) {
    const uint32_t m = tap % 50u;
    return m >= 32 ? (v.upper >> (m - 32)) & 1u : (v.lower >> m) & 1u;
}

template <uint32_t (*Bit)(Halves, uint8_t)>
uint32_t parity(const Row& row, Halves v) {
    uint32_t p = 1;
    for (uint8_t tap : row.taps) p ^= Bit(v, tap);
    return p;
}

Halves forward64(const Row& row, Halves v) {
    Halves r{(v.upper << 1) | (v.lower >> 31), (v.lower << 1) | (v.upper >> 31)};
    r.lower ^= parity<bit64>(row, r);
    return r;
}

// The upper half's bits above bit 17 are not masked before the first step: up to eight of them
// reach the lower half, as in the game.
Halves forward50(const Row& row, Halves v) {
    Halves r{((v.upper << 1) | (v.lower >> 31)) & kUpper50Mask, (v.lower << 1) | ((v.upper >> 17) & 0xFFu)};
    r.lower ^= parity<bit50>(row, r);
    return r;
}

Halves backward50(const Row& row, Halves v) {
    const uint32_t q = parity<bit50>(row, v);
    return {((v.upper >> 1) & 0x7FFFFFFFu) | (((q ^ v.lower) & 1u) << 17), (v.upper << 31) | (v.lower >> 1)};
}

Halves args(const RegisterContext* ctx) { return {kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1)}; }

void ret(RegisterContext* ctx, Halves v) { kiln::ret_u64(ctx, (uint64_t{v.upper} << 32) | v.lower); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void bits_mix64(uint8_t* rdram, RegisterContext* ctx) {
    Halves v = args(ctx);
    for (int r = 0; r < kRows; ++r) {
        const Row row = read_row(rdram, r);
        for (uint32_t i = 0; i < row.steps; ++i) v = forward64(row, v);
    }
    ret(ctx, v);
}

[[gnu::noinline, gnu::noipa]] void password_mix50(uint8_t* rdram, RegisterContext* ctx) {
    Halves v = args(ctx);
    for (int r = 0; r < kRows; ++r) {
        const Row row = read_row(rdram, r);
        for (uint32_t i = 0; i < row.steps; ++i) v = forward50(row, v);
    }
    ret(ctx, v);
}

[[gnu::noinline, gnu::noipa]] void password_unmix50(uint8_t* rdram, RegisterContext* ctx) {
    Halves v = args(ctx);
    for (int r = kRows - 1; r >= 0; --r) {
        const Row row = read_row(rdram, r);
        for (uint32_t i = 0; i < row.steps; ++i) v = backward50(row, v);
    }
    ret(ctx, v);
}

}  // namespace game
