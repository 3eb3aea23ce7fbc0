// A frame's display-list work: open the lists, 1000 appends of calls, matrices and copied commands,
// close and submit. Each command should cost at most about 20 ns; a plain copy of the same bytes is
// measured beside it as the floor.
#include "video/frame_lists.hpp"

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/host_hooks.hpp"
#include "video/video_state.hpp"

namespace {

using namespace game;

constexpr int kCommands = 1000;

void nothing(uint8_t*, RegisterContext*) {}
void one(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 1); }

void BM_FrameBuild(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    // Neighbours that would reach the emulated OS or later modules: the scheduler's queue, the
    // cartridge, the fog query.
    for (uint32_t vram : {0x8010F6D0u, 0x8010CE60u, 0x8010D880u})
        kiln::add_loaded_function(static_cast<int32_t>(vram), nothing);
    kiln::add_loaded_function(static_cast<int32_t>(0x800B0444u), one);
    set_host_hook(HostHook::YieldBusyLoop, nothing);
    kiln::call(rdram, ctx, video_init);
    kiln::write32(rdram, 0x80300000, 0xE7000000);

    for (auto _ : state) {
        kiln::call(rdram, ctx, gfx_frame_begin);
        for (int i = 0; i < kCommands; i += 4) {
            kiln::call(rdram, ctx, dl_append_call_main, {0x80300000});
            kiln::call(rdram, ctx, dl_append_matrix, {0x80301000, 2});
            kiln::call(rdram, ctx, dl_append_commands, {1, 0x80300000});
            kiln::call(rdram, ctx, dl_append_call_second, {0x80300100});
        }
        benchmark::DoNotOptimize(kiln::call_u32(rdram, ctx, gfx_frame_end));
        // The scheduler's part: take the task and free the drawing slot.
        kiln::write32(rdram, kVideoState + vs::kPreparedTask, 0);
        kiln::write16(rdram, kVideoState + vs::kSlot0 - 2 * kSlotDrawing, 0xFFFF);
    }
    set_host_hook(HostHook::YieldBusyLoop, nullptr);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_FrameBuild);

void BM_MemcpyOfTheCommandBytes(benchmark::State& state) {
    std::vector<uint8_t> src(8 * kCommands, 0xE7), dst(8 * kCommands);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_MemcpyOfTheCommandBytes);

}  // namespace
