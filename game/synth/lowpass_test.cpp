/*
 * Checks the set-up of the low-pass record for a table of cutoffs, comparing the gain and all
 * sixteen coefficients exactly. Each case goes through a helper that builds new emulated memory,
 * plants a record, calls the routine and reads the results back. The helper itself checks what
 * must hold for any cutoff: the flag is set, while the cutoff and the state pointer are left
 * alone.
 */
#include "synth/lowpass.hpp"

#include <array>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

constexpr uint32_t kSection = 0x80200000;
constexpr uint32_t kStateBlock = 0x80201000;

struct Result {
    int16_t gain;
    std::array<int16_t, 16> coefficients;
};

Result run(int16_t cutoff) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The filler makes a skipped store visible: the first eight coefficients must be written as 0,
    // not merely left alone. It has to come before the cutoff and the state block, which it would
    // overwrite.
    for (uint32_t off = 0; off < 48; off += 4) kiln::write32(rdram, kSection + off, 0xA5A5A5A5);
    kiln::write16(rdram, kSection, static_cast<uint16_t>(cutoff));
    kiln::write32(rdram, kSection + 0x28, kStateBlock);
    kiln::call(rdram, ctx, game::lib_audio_lowpass_init, {kSection});
    EXPECT_EQ(kiln::read32(rdram, kSection + 0x28), kStateBlock) << "the state block is the caller's";
    EXPECT_EQ(kiln::read32(rdram, kSection + 0x2C), 1u) << "first-block flag";
    EXPECT_EQ(kiln::reads16(rdram, kSection), cutoff);
    Result r{kiln::reads16(rdram, kSection + 2), {}};
    for (uint32_t i = 0; i < 16; ++i) r.coefficients[i] = kiln::reads16(rdram, kSection + 8 + 2 * i);
    return r;
}

TEST(AudioLowPass, GainAndCoefficientsFollowHalfTheCutoff) {
    struct Case {
        const char* name;
        int16_t cutoff;
        int16_t gain;
        std::array<int16_t, 16> coefficients;
    };
    // With c = cutoff >> 1, the expected gain is 0x4000 - c: cutoff -0x4000 gives c = -0x2000 and
    // gain 0x6000.
    const Case cases[] = {
        {"cutoff 1 halves to 0", 1, 0x4000, {}},
        {"cutoff -1 halves toward minus infinity", -1, 0x4001, {0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}},
        // c = 0x2000: x = 0.5, so the powers are 16384 / 2^n: 0x1000, 0x800, ...; trunc keeps 0x80 at 2^-7.
        {"cutoff 0x4000",
         0x4000,
         0x2000,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100, 0x80, 0x40}},
        // c = -0x2000: x = -0.5, powers alternate in sign.
        {"negative cutoff",
         -0x4000,
         0x6000,
         {0, 0, 0, 0, 0, 0, 0, 0, -0x2000, 0x1000, -0x800, 0x400, -0x200, 0x100, -0x80, 0x40}},
        // c = 0x3FFF: x = 16383/16384; x^2 x 16384 = 16382.0000610..., truncated to 16382.
        {"largest cutoff truncates toward zero",
         0x7FFF,
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x3FFF, 16382, 16381, 16380, 16379, 16378, 16377, 16376}},
    };
    for (const Case& c : cases) {
        const Result r = run(c.cutoff);
        EXPECT_EQ(r.gain, c.gain) << c.name;
        EXPECT_EQ(r.coefficients, c.coefficients) << c.name;
    }
}

}  // namespace
