// A heavy frame's queues: 2288 model entries over 2 views and 200 sprites queued, then every queue
// flushed into the main list. The whole should stay under 1 ms; a copy of as many 24-byte entries
// is measured beside it as the floor.
#include "drawqueue/draw_queues.hpp"

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/host_hooks.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace {

using namespace game;

// The model count equals kDrawEntryCapacity, so an iteration fills the entry table exactly and one
// more add would return -1. The 200 sprites stay below their limit of 512.
constexpr uint32_t kEntries = 2288, kSprites = 200;
constexpr uint32_t kBigList = 0x80C40000;  // the large main list of the host's setting
constexpr uint32_t kRecords = 0x80500000, kViewLists = 0x80500200, kPersp = 0x80500300, kPosition = 0x80500400;

void nothing(uint8_t*, RegisterContext*) {}
void big_list(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0x30000); }

void BM_QueueAndFlushAFrame(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    for (uint32_t vram : {0x8010CE60u, 0x8010D880u, 0x800A9F10u})
        kiln::add_loaded_function(static_cast<int32_t>(vram), nothing);
    set_host_hook(HostHook::YieldBusyLoop, nothing);
    set_host_hook(HostHook::DisplayListSize, big_list);
    kiln::call(rdram, ctx, video_init);
    kiln::write8(rdram, 0x802194A5, 2);
    kiln::write32(rdram, kRecords + 0x40, 0x80501000);
    kiln::write32(rdram, kRecords + 68 + 0x40, 0x80501040);
    // Sixteen texture lists, 0x100 bytes apart. The word at +12 is the second half of the tile
    // command into which a flush merges an entry's palette.
    for (uint32_t t = 0; t < 16; ++t) kiln::write32(rdram, 0x80510000 + 0x100 * t + 12, 0x01000000);
    const uint32_t matrices = kiln::read32(rdram, kVideoState + vs::kBufferSets + bufset::kMatrices);
    for (auto _ : state) {
        // The reset empties the tables and the next two writes rewind the main list and matrix
        // buffer. Without them the second iteration would find the entry table full, and the
        // timing would cover refused adds.
        kiln::call(rdram, ctx, draw_queues_reset);
        kiln::write32(rdram, kVideoState + vs::kMainPointer, kBigList);
        kiln::write32(rdram, kVideoState + vs::kMatrixPointer, matrices + 64);
        for (uint32_t i = 0; i < kEntries; ++i) {
            // Key and queue repeat together every 192 entries (the least common multiple of 64 and
            // 6), which makes 192 groups, under the limit of 300, with about 12 entries each. View
            // and queue share the parity of i, so even queues hold only view 0 and odd queues only
            // view 1.
            kiln::call(rdram, ctx, model_queue_add,
                       {0x80520000 + 0x40 * (i % 64), 0x80530000 + 8 * i, 0x80510000 + 0x100 * (i % 16), 0, i % 4, 0,
                        0x80540000 + 64 * (i % 8), i % 2, i % 6, 0});
        }
        for (uint32_t i = 0; i < kSprites; ++i) {
            kiln::call(rdram, ctx, sprite_queue_add,
                       {0x80560000 + 0x40 * (i % 8), 0x80570000 + 8 * i, 0x80510000, 0, kPosition, kiln::f32_bits(1.0f),
                        kiln::f32_bits(1.0f), 0, i * 100, i % 2, 0, 0});
        }
        for (uint32_t q : {4u, 5u, 0u, 2u, 1u, 3u})
            kiln::call(rdram, ctx, draw_queue_flush, {q, kRecords, kViewLists, kPersp});
        benchmark::DoNotOptimize(kiln::call_u32(rdram, ctx, model_queue_flush, {0, kRecords, kViewLists, kPersp}));
    }
    set_host_hook(HostHook::YieldBusyLoop, nullptr);
    set_host_hook(HostHook::DisplayListSize, nullptr);
    state.SetItemsProcessed(state.iterations() * (kEntries + kSprites));
}
BENCHMARK(BM_QueueAndFlushAFrame)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheEntries(benchmark::State& state) {
    // 24 x 2488 = 59712 bytes; sprites are counted at the model entry's size too.
    std::vector<uint8_t> src(24 * (kEntries + kSprites), 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kEntries + kSprites));
}
BENCHMARK(BM_CopyOfTheEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
