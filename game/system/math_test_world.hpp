// A small synthetic world for the math routines' tests: the test RDRAM and context, and builders
// that plant the constants which the game image would supply. The values are invented here, close to
// what such tables hold, and named so that the expectations can refer to them.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"

namespace game::testing {

constexpr uint32_t kSineTableAddr = 0x80114870;
constexpr uint32_t kCosineHalfTurnAddr = 0x80114970;  // SineTable[64]

// Entry i of the planted table: the sine of i/256 of a turn, rounded once to single precision.
inline float sine_entry(int i) { return static_cast<float>(std::sin(i * (2.0 * std::numbers::pi) / 256.0)); }

inline void plant_sine_table(uint8_t* rdram) {
    for (int i = 0; i <= 256; ++i) kiln::writef32(rdram, kSineTableAddr + 4u * i, sine_entry(i));
}

// Interpolation scales, arc-cosine shortcut and its conversion constants.
inline void plant_angle_constants(uint8_t* rdram) {
    kiln::writef32(rdram, 0x80072590, 1.0f / 256.0f);
    kiln::writef32(rdram, 0x80072594, 1.0f / 256.0f);
    kiln::writef32(rdram, 0x80072598, -1.0f);
    kiln::writef64(rdram, 0x800725A0, 256.0);
    kiln::writef64(rdram, 0x800725A8, 2147483648.0);
}

// The library sine and cosine: Taylor coefficients, 1/pi and a two-part pi.
constexpr double kPiHigh = 3.1415926218032837;
constexpr double kPiLow = 3.178650954705639e-08;
constexpr float kLibSinHuge = 7.0f;
constexpr float kLibCosHuge = 9.0f;
constexpr uint32_t kLibTrigNaNBits = 0x7FC01234u;

inline void plant_library_trig(uint8_t* rdram) {
    for (uint32_t coefficients : {0x80077A88u, 0x800778E8u}) {
        kiln::writef64(rdram, coefficients, -1.0 / 6.0);
        kiln::writef64(rdram, coefficients + 8, 1.0 / 120.0);
        kiln::writef64(rdram, coefficients + 16, -1.0 / 5040.0);
        kiln::writef64(rdram, coefficients + 24, 1.0 / 362880.0);
    }
    for (uint32_t reduction : {0x80077AA8u, 0x80077908u}) {
        kiln::writef64(rdram, reduction, 1.0 / std::numbers::pi);
        kiln::writef64(rdram, reduction + 8, kPiHigh);
        kiln::writef64(rdram, reduction + 16, kPiLow);
    }
    kiln::writef32(rdram, 0x80077AC0, kLibSinHuge);
    kiln::writef32(rdram, 0x80077920, kLibCosHuge);
    kiln::write32(rdram, 0x80077930, kLibTrigNaNBits);
    kiln::writef32(rdram, 0x800779D0, static_cast<float>(std::numbers::pi / 180.0));
    kiln::writef64(rdram, 0x800778D0, std::numbers::pi / 180.0);
}

struct MathWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    uint32_t call_u32(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    float call_f32(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        return kiln::call_f32(rdram, ctx, fn, args);
    }
    float call_f12(TranslatedFunction* fn, float x) {
        ctx->f12.fl = x;
        return kiln::call_f32(rdram, ctx, fn);
    }
    uint32_t call_f12_u32(TranslatedFunction* fn, float x) {
        ctx->f12.fl = x;
        return kiln::call_u32(rdram, ctx, fn);
    }
    float f(uint32_t addr) const { return kiln::readf32(rdram, addr); }
    void set_f(uint32_t addr, float v) { kiln::writef32(rdram, addr, v); }
    void set_floats(uint32_t addr, std::initializer_list<float> values) {
        kiln::testing::plant_floats(rdram, addr, values);
    }
};

inline uint32_t bits(float v) { return kiln::f32_bits(v); }

// Stands in for the library's float identity builder, which another module of the game writes.
inline kiln::testing::FakeFunction& add_identity_f_fake(kiln::testing::FakeFunctions& fakes) {
    return fakes.add(kLibMtxIdentityF, "lib_mtx_identity_f").does([](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t m = static_cast<uint32_t>(ctx->r4);
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 4; ++c) kiln::writef32(rdram, m + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
        }
    });
}

}  // namespace game::testing
