#include "synth/synth_driver.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "system/table_test_world.hpp"

namespace {

[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kGlobals = 0x80200000;
constexpr uint32_t kConfig = 0x80200100;
constexpr uint32_t kHeap = 0x80200200;
constexpr uint32_t kRegion = 0x80210000;
constexpr uint32_t kPlayer = 0x80200300;
constexpr uint32_t kPlayer2 = 0x80200340;
constexpr uint32_t kCommands = 0x80240000;
constexpr uint32_t kCount = 0x80200400;
constexpr uint32_t kOutput = 0x00250000;  // physical, as the sound driver passes it
constexpr uint32_t kDmaNew = 0x80300000;
constexpr uint32_t kHandler = 0x80300100;
constexpr int32_t kRate = 22050;

struct SynthWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    kiln::testing::FakeFunction& dma_new = fakes.add(kDmaNew, "dma_new").returns(0x80300200);

    explicit SynthWorld(uint32_t pvoices = 0, uint32_t updates = 3) {
        // The main bus's handler is reached through the address map.
        kiln::add_loaded_function(static_cast<int32_t>(game::kLibSynthAuxBusPull), game::lib_synth_aux_bus_pull);
        // Invented image constants: one million microseconds per second, half a sample for rounding.
        kiln::writef64(rdram, game::kTimeDivisorExact, 1e6);
        kiln::writef64(rdram, game::kTimeOffsetExact, 0.5);
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x4000});
        kiln::write32(rdram, kConfig + config::kMaxPvoices, pvoices);
        kiln::write32(rdram, kConfig + config::kMaxUpdates, updates);
        kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kConfig + config::kHeap, kHeap);
        kiln::write32(rdram, kConfig + config::kOutputRate, kRate);
        kiln::call(rdram, ctx, game::lib_synth_init, {kGlobals, kConfig});
    }
    uint32_t drv(uint32_t off) const { return kiln::read32(rdram, kGlobals + off); }
    uint32_t frame(int32_t samples) {
        return kiln::call_u32(rdram, ctx, game::lib_synth_audio_frame,
                              {kCommands, kCount, kOutput, static_cast<uint32_t>(samples)});
    }
    std::vector<uint32_t> words(uint32_t end) const {
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
};

TEST(SynthDriver, SetUpBuildsBusesVoicesAndUpdatePoolFromTheHeapInOrder) {
    SynthWorld w(2, 3);
    EXPECT_EQ(kiln::read32(w.rdram, kGlobalsPtr), kGlobals);
    EXPECT_EQ(kiln::read32(w.rdram, kDriverPtr), kGlobals);
    EXPECT_EQ(w.drv(driver::kMaxOutSamples), 184u);
    EXPECT_EQ(w.drv(driver::kOutputRate), static_cast<uint32_t>(kRate));
    EXPECT_EQ(w.drv(driver::kOutFirst), 1u);
    EXPECT_EQ(w.drv(driver::kHeap), kHeap);
    // Blocks: aux bus 68 -> 80, sources 8 -> 16, main bus 20 -> 32, voices 280 -> 288, then each voice's
    // four state blocks (176 bytes), then the updates.
    const uint32_t aux = w.drv(driver::kAuxBus);
    EXPECT_EQ(aux, kRegion);
    EXPECT_EQ(kiln::read32(w.rdram, aux + bus::kSources), kRegion + 80);
    EXPECT_EQ(w.drv(driver::kMainBus), kRegion + 96);
    EXPECT_EQ(kiln::read32(w.rdram, w.drv(driver::kMainBus) + bus::kMainHandler), game::kLibSynthAuxBusPull);
    const uint32_t voices = kRegion + 128;
    EXPECT_EQ(kiln::read32(w.rdram, aux + bus::kSourceCount), 2u);
    EXPECT_EQ(kiln::read32(w.rdram, kRegion + 80), voices);
    EXPECT_EQ(kiln::read32(w.rdram, kRegion + 84), voices + 140);
    // Each voice goes to the front of the free list: the last built is first.
    EXPECT_EQ(w.drv(driver::kFreeList), voices + 140);
    EXPECT_EQ(w.dma_new.call_count(), 2u);
    const uint32_t updates = voices + 288 + 2 * 176;
    // The last record is pushed last, so it is handed out first.
    EXPECT_EQ(w.drv(driver::kUpdateFree), updates + 2 * 28);
    EXPECT_EQ(kiln::read32(w.rdram, updates + 2 * 28), updates + 28);
    EXPECT_EQ(kiln::read32(w.rdram, updates), 0u);

    // A second start-up changes nothing; closing clears both pointers.
    kiln::call(w.rdram, w.ctx, game::lib_synth_init, {0x80280000, kConfig});
    EXPECT_EQ(kiln::read32(w.rdram, kGlobalsPtr), kGlobals);
    kiln::call(w.rdram, w.ctx, game::lib_synth_close);
    EXPECT_EQ(kiln::read32(w.rdram, kGlobalsPtr), 0u);
    EXPECT_EQ(kiln::read32(w.rdram, kDriverPtr), 0u);
}

TEST(SynthDriver, FrameWithoutPlayerIsEmpty) {
    SynthWorld w;
    kiln::write32(w.rdram, kCount, 99);
    EXPECT_EQ(w.frame(736), kCommands);
    EXPECT_EQ(kiln::read32(w.rdram, kCount), 0u);
    EXPECT_EQ(w.drv(driver::kCurSamples), 0u);
}

TEST(SynthDriver, EachBlockIsSixCommandsWithoutEffectOrVoices) {
    SynthWorld w;
    w.fakes.add(kHandler, "player").returns(1000000);  // one second: called once
    kiln::write32(w.rdram, kPlayer + player::kHandler, kHandler);
    kiln::call(w.rdram, w.ctx, game::lib_synth_add_player, {kPlayer});
    // The interleave's second word is not written: mark it to see that.
    for (uint32_t a = kCommands; a < kCommands + 0x100; a += 4) kiln::write32(w.rdram, a, 0xEEEEEEEE);
    const uint32_t end = w.frame(368);
    EXPECT_EQ(kiln::read32(w.rdram, kCount), 12u);
    const std::vector<uint32_t> block0 = {0x020004E0, 736,        0x020007C0, 736,        0x0C007FFF, 0x07C004E0,
                                          0x0C007FFF, 0x09300650, 0x0D000000, 0xEEEEEEEE, 0x062E0000, kOutput};
    std::vector<uint32_t> expected = block0;
    expected.insert(expected.end(), block0.begin(), block0.end());
    expected.back() = kOutput + 736;
    EXPECT_EQ(w.words(end), expected);
    EXPECT_EQ(w.drv(driver::kCurSamples), 368u);
}

TEST(SynthDriver, PlayerHandlerRunsAsOftenAsItsIntervalAsksStampingEachCall) {
    SynthWorld w;
    // 2000 microseconds: 2000 x 22050 / 1e6 + 0.5 = 44.6 -> 44 samples per call. A 200-sample frame
    // calls it at 0, 44, 88, 132 and 176; the stamps are those times with the low four bits cleared.
    std::vector<uint32_t> stamps;
    w.fakes.add(kHandler, "player")
        .does([&](uint8_t* rdram, RegisterContext*) {
            stamps.push_back(kiln::read32(rdram, kGlobals + driver::kParamSamples));
        })
        .returns(2000);
    kiln::write32(w.rdram, kPlayer + player::kHandler, kHandler);
    kiln::write32(w.rdram, kPlayer2 + player::kHandler, 0x80300180);  // never called: not the head
    kiln::call(w.rdram, w.ctx, game::lib_synth_add_player, {kPlayer2});
    kiln::call(w.rdram, w.ctx, game::lib_synth_add_player, {kPlayer});
    const uint32_t end = w.frame(200);
    EXPECT_EQ(stamps, (std::vector<uint32_t>{0, 32, 80, 128, 176}));
    EXPECT_EQ(kiln::read32(w.rdram, kPlayer + player::kSamplesLeft), 220u);
    // 200 samples: two blocks, the second one still a whole block at its address; the clock moves 200.
    EXPECT_EQ(kiln::read32(w.rdram, kCount), 12u);
    EXPECT_EQ(kiln::read32(w.rdram, end - 4), kOutput + 736);
    EXPECT_EQ(w.drv(driver::kCurSamples), 200u);
    // The next frame of 200: the player wants to be called at 220, within it.
    w.frame(200);
    EXPECT_EQ(stamps.size(), 10u);
}

}  // namespace
