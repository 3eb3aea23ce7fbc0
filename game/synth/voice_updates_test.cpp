/*
 * Checks the sound driver's time conversion and its requests on a voice against a small
 * synthesizer record built in emulated memory. UpdateWorld links one driver, one voice and one
 * physical voice by address and fills the update pool. A request then takes a record from the pool
 * and leaves it in the physical voice's queue, where the test reads it back field by field. The
 * same world can be built unbound or with an empty pool, and then both queue and pool have to stay
 * as they were.
 */
#include "synth/voice_updates.hpp"

#include <bit>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voices.hpp"
#include "system/table_test_world.hpp"

namespace {

[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kDriver = 0x80200000;
constexpr uint32_t kPvoice = 0x80201000;
constexpr uint32_t kVoice = 0x80202000;
constexpr uint32_t kUpdates = 0x80203000;
constexpr int32_t kParamSamples = 0x1000;
constexpr int32_t kOutputRate = 22050;
// Invented image constants: one million microseconds per second, and half a sample for rounding.
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kHalfSample = 0.5;

struct UpdateWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    // `pool` is the number of free records and `bound` says whether the voice has a physical
    // voice. The driver pointer is written first because lib_synth_update_free finds the pool
    // through it.
    explicit UpdateWorld(int pool = 4, bool bound = true) {
        kiln::write32(rdram, kDriverPtr, kDriver);
        kiln::write32(rdram, kDriver + driver::kParamSamples, kParamSamples);
        kiln::write32(rdram, kDriver + driver::kOutputRate, kOutputRate);
        for (uint32_t c : {game::kTimeDivisor, game::kTimeDivisorExact})
            kiln::writef64(rdram, c, kMicrosecondsPerSecond);
        for (uint32_t c : {game::kTimeOffset, game::kTimeOffsetExact}) kiln::writef64(rdram, c, kHalfSample);
        // Each free pushes to the front, so counting down leaves record 0 at the head. Records lie
        // 28 bytes apart; with a pool of 0 the head is never written.
        for (int i = pool - 1; i >= 0; --i) kiln::call(rdram, ctx, game::lib_synth_update_free, {kUpdates + 28u * i});
        if (bound) kiln::write32(rdram, kVoice + voice::kPvoice, kPvoice);
        kiln::write16(rdram, kVoice + voice::kUnityPitch, 1);
    }
    uint32_t queued() const { return kiln::read32(rdram, kPvoice + pvoice::kCtrlList); }
};

TEST(SynthTime, MicrosecondsBecomeSamplesThroughTheImageConstants) {
    struct Case {
        const char* name;
        TranslatedFunction* fn;
        int32_t microseconds;
        int32_t samples;
    };
    // 16667 x 22050 = 367507350, 367507360 in single precision; / 1e6 + 0.5 = 368.007...
    const Case cases[] = {
        {"exact: one 60 Hz frame", game::lib_synth_time_to_samples_exact, 16667, 368},
        {"rounded to 16: one 60 Hz frame", game::lib_synth_time_to_samples, 16667, 368},
        // 1000 x 22050 / 1e6 + 0.5 = 22.55: 22 exact, 16 rounded down to a multiple of 16.
        {"exact: one millisecond", game::lib_synth_time_to_samples_exact, 1000, 22},
        {"rounded to 16: one millisecond", game::lib_synth_time_to_samples, 1000, 16},
        // Negative times truncate toward zero: -1000 x 22050 / 1e6 + 0.5 = -21.55 -> -21; -21 AND NOT 15 = -32.
        {"rounded to 16: negative", game::lib_synth_time_to_samples, -1000, -32},
    };
    for (const Case& c : cases) {
        UpdateWorld w;
        // -1000 travels as 0xFFFFFC18 in the register, and the result is cast back to signed
        // before it is compared with -32.
        EXPECT_EQ(static_cast<int32_t>(kiln::call_u32(w.rdram, w.ctx, c.fn, {static_cast<uint32_t>(c.microseconds)})),
                  c.samples)
            << c.name;
    }
}

TEST(SynthVoiceUpdates, EachRequestQueuesOneStampedRecord) {
    struct Case {
        const char* name;
        std::function<void(UpdateWorld&)> request;
        int16_t type;
        uint32_t value;
        uint32_t value2;  // checked for set-volume only
        int16_t unity;    // checked for start only
    };
    // The bits are 0x3F000000; a request that converted the ratio to an integer would queue 0
    // instead.
    constexpr uint32_t half = std::bit_cast<uint32_t>(0.5f);
    const Case cases[] = {
        {"effect amount 200 becomes 127",
         [](UpdateWorld& w) {
             // 200 is 0xC8, which counts as an unsigned byte above 127 and is limited, not taken
             // as negative.
             kiln::call(w.rdram, w.ctx, game::lib_synth_set_fx_mix, {kVoice, 200});
         },
         kParamSetFxAmount, 127, 0, 0},
        {"effect amount 127 stays",
         [](UpdateWorld& w) {
             // Bit 8 of 0x17F is ignored; the low byte is 0x7F = 127, the largest amount that
             // passes unchanged.
             kiln::call(w.rdram, w.ctx, game::lib_synth_set_fx_mix, {kVoice, 0x17F});
         },
         kParamSetFxAmount, 127, 0, 0},
        {"pan keeps the low byte",
         [](UpdateWorld& w) {
             kiln::call(w.rdram, w.ctx, game::lib_synth_set_pan, {kVoice, 0x140});
         },
         kParamSetPan, 0x40, 0, 0},
        {"pitch carries the ratio's bits",
         [](UpdateWorld& w) {
             kiln::call(w.rdram, w.ctx, game::lib_synth_set_pitch, {kVoice, half});
         },
         kParamSetPitch, half, 0, 0},
        // 16667 microseconds: 368 samples (see the time conversion).
        {"volume is sign-extended with its ramp in samples",
         [](UpdateWorld& w) {
             // The low 16 bits of 0x18000 are 0x8000, -32768 as an s16, hence 0xFFFF8000 in the
             // record.
             kiln::call(w.rdram, w.ctx, game::lib_synth_set_volume, {kVoice, 0x18000, 16667});
         },
         kParamSetVolume, 0xFFFF8000u, 368, 0},
        {"start takes the voice's unity flag",
         [](UpdateWorld& w) {
             kiln::call(w.rdram, w.ctx, game::lib_synth_start_voice, {kVoice, 0x80250000});
         },
         kParamStartVoice, 0x80250000, 0, 1},
        {"stop", [](UpdateWorld& w) { kiln::call(w.rdram, w.ctx, game::lib_synth_stop_voice, {kVoice}); },
         kParamStopVoice, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UpdateWorld w;
        // A non-zero offset makes the expected stamp 0x1000 + 552 = 4648, so a request that used
        // the driver's time alone would fail.
        kiln::write32(w.rdram, kPvoice + pvoice::kOffset, kStealHandover);
        c.request(w);
        const uint32_t u = w.queued();
        ASSERT_NE(u, 0u) << c.name;
        EXPECT_EQ(static_cast<int16_t>(kiln::read16(w.rdram, u + update::kType)), c.type) << c.name;
        EXPECT_EQ(kiln::reads32(w.rdram, u + update::kTime), kParamSamples + kStealHandover) << c.name;
        EXPECT_EQ(kiln::read32(w.rdram, u + update::kNext), 0u) << c.name;
        // Stop has no operand, so its value word is not compared.
        if (c.type != kParamStopVoice) {
            EXPECT_EQ(kiln::read32(w.rdram, u + update::kValue), c.value) << c.name;
        }
        if (c.type == kParamSetVolume) {
            EXPECT_EQ(kiln::read32(w.rdram, u + update::kValue2), c.value2) << c.name;
        }
        if (c.type == kParamStartVoice) {
            EXPECT_EQ(static_cast<int16_t>(kiln::read16(w.rdram, u + update::kUnity)), c.unity) << c.name;
        }
    }
}

TEST(SynthVoiceUpdates, NothingIsQueuedWithoutAPhysicalVoiceOrARecord) {
    struct Case {
        const char* name;
        int pool;
        bool bound;
    };
    for (const Case& c : {Case{"unbound voice", 4, false}, Case{"empty pool", 0, true}}) {
        UpdateWorld w(c.pool, c.bound);
        kiln::call(w.rdram, w.ctx, game::lib_synth_set_pan, {kVoice, 64});
        kiln::call(w.rdram, w.ctx, game::lib_synth_stop_voice, {kVoice});
        EXPECT_EQ(w.queued(), 0u) << c.name;
        // In the unbound case the head must still be record 0: a record taken before the voice is
        // checked would be lost from the pool.
        EXPECT_EQ(kiln::read32(w.rdram, kDriver + driver::kUpdateFree), c.pool ? kUpdates : 0u)
            << c.name << ": no record taken";
    }
}

}  // namespace
