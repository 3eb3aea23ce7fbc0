/*
 * Checks the voice set-up against a real audio heap and a fake DMA set-up routine, then the two
 * byte helpers on small buffers. The voice record starts full of filler, so every expected zero or
 * one must have been stored by the routine. The heap has to be initialised first, because the
 * set-up takes its blocks from it and their addresses are compared with the region's start.
 */
#include "synth/pvoice_init.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_records.hpp"
#include "system/table_test_world.hpp"

namespace {

// The initialiser is run for its side effect before the tests start. The set-up reaches the heap
// allocator by address, so the function table has to be filled.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kHeap = 0x80200000;
constexpr uint32_t kRegion = 0x80210000;
constexpr uint32_t kPvoice = 0x80220000;
constexpr uint32_t kDmaNew = 0x80230000;      // the sound driver's DMA set-up routine (a fake here)
constexpr uint32_t kDmaRoutine = 0x80230100;  // what it returns

TEST(SynthPvoiceInit, TakesFourStateBlocksAndTheDmaRoutineAndRestsEveryStage) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    // Registered at an address because the set-up receives the routine as an N64 address and looks
    // it up.
    auto& dma_new = fakes.add(kDmaNew, "audio_dma_new").returns(kDmaRoutine);
    for (uint32_t off = 0; off < pvoice::kSize; off += 4) kiln::write32(rdram, kPvoice + off, 0xA5A5A5A5);
    kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x1000});
    kiln::call(rdram, ctx, game::lib_synth_pvoice_init, {kPvoice, kDmaNew, kHeap});

    // A fatal check, since the next line indexes the first recorded call.
    ASSERT_EQ(dma_new.call_count(), 1u);
    EXPECT_EQ(dma_new.calls()[0].args[0], kPvoice + pvoice::kDmaState);
    const kiln::RecordView pv{rdram, kPvoice};
    // Blocks in the order taken: decoder, loop, resampler (32 each), envelope mixer (80).
    EXPECT_EQ(pv.u32(pvoice::kDecState), kRegion);
    EXPECT_EQ(pv.u32(pvoice::kLoopState), kRegion + 0x20);
    EXPECT_EQ(pv.u32(pvoice::kRsState), kRegion + 0x40);
    EXPECT_EQ(pv.u32(pvoice::kEmState), kRegion + 0x60);
    // The heap's next free address: 3 x 32 + 80 = 176 = 0xB0 bytes past the region's start, so
    // nothing was taken beyond the four blocks.
    EXPECT_EQ(kiln::read32(rdram, kHeap + 4), kRegion + 0xB0);
    EXPECT_EQ(pv.u32(pvoice::kDma), kDmaRoutine);
    EXPECT_EQ(pv.f32(pvoice::kPitchRatio), 1.0f);
    EXPECT_EQ(pv.f32(pvoice::kRsDelta), 0.0f);
    struct Field {
        uint32_t offset;
        uint32_t width;
        uint32_t value;
    };
    for (const Field& f :
         {Field{pvoice::kLastSam, 4, 0},   Field{pvoice::kDecFirst, 4, 1},  Field{pvoice::kMemIn, 4, 0},
          Field{pvoice::kRsFirst, 4, 1},   Field{pvoice::kUnityFlag, 4, 0}, Field{pvoice::kEnvFirst, 4, 1},
          Field{pvoice::kMotion, 4, 0},    Field{pvoice::kVolume, 2, 1},    Field{pvoice::kTargetL, 2, 1},
          Field{pvoice::kTargetR, 2, 1},   Field{pvoice::kCurVolL, 2, 1},   Field{pvoice::kCurVolR, 2, 1},
          Field{pvoice::kRateL, 2, 1},     Field{pvoice::kRateR, 2, 1},     Field{pvoice::kRateLFrac, 2, 0},
          Field{pvoice::kRateRFrac, 2, 0}, Field{pvoice::kDryAmt, 2, 0},    Field{pvoice::kWetAmt, 2, 0},
          Field{pvoice::kPan, 2, 0},       Field{pvoice::kEnvDelta, 4, 0},  Field{pvoice::kSegEnd, 4, 0},
          Field{pvoice::kCtrlList, 4, 0},  Field{pvoice::kCtrlTail, 4, 0}}) {
        // Each field is read at its own width; a 32-bit read of a 16-bit field would mix in the
        // two bytes after it.
        EXPECT_EQ(f.width == 4 ? pv.u32(f.offset) : pv.u16(f.offset), f.value) << std::hex << f.offset;
    }
    EXPECT_EQ(pv.u32(pvoice::kVoice), 0xA5A5A5A5u) << "binding is the set-up's business";
}

TEST(SynthByteHelpers, MoveCopiesOverlapsEitherWayAndFillWritesCountBytes) {
    struct Case {
        const char* name;
        uint32_t dst, src, count;
        std::vector<uint8_t> expected;  // bytes 0..9 afterwards, from 1..10
    };
    // In the first case a plain ascending copy would reread bytes it had just written and give 1,
    // 2, 1, 2, 1, 2, 1 at the front. The second case needs the ascending order for the same
    // reason.
    const Case cases[] = {
        {"up over itself", 2, 0, 5, {1, 2, 1, 2, 3, 4, 5, 8, 9, 10}},
        {"down over itself", 0, 2, 5, {3, 4, 5, 6, 7, 6, 7, 8, 9, 10}},
        {"nothing", 3, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    constexpr uint32_t kAt = 0x80240001;  // odd on purpose
    for (const Case& c : cases) {
        kiln::testing::TestRdram rdram;
        kiln::testing::TestContext ctx;
        kiln::testing::plant_bytes(rdram, kAt, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        kiln::call(rdram, ctx, game::lib_synth_move_bytes, {kAt + c.dst, kAt + c.src, c.count});
        EXPECT_EQ(kiln::testing::read_bytes(rdram, kAt, 10), c.expected) << c.name;
    }
    // New memory reads as zero here, so the bytes on either side of the fill show whether it
    // strayed.
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The value is wider than a byte to show that only 0xFE is stored. The five bytes read back
    // include one before and one after the three filled.
    kiln::call(rdram, ctx, game::lib_synth_fill_bytes, {kAt + 1, 0x1FE, 3});
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kAt, 5), (std::vector<uint8_t>{0, 0xFE, 0xFE, 0xFE, 0}));
    // A count of 0 must leave even the first byte alone.
    kiln::call(rdram, ctx, game::lib_synth_fill_bytes, {kAt, 0x77, 0});
    EXPECT_EQ(kiln::read8(rdram, kAt), 0);
}

}  // namespace
