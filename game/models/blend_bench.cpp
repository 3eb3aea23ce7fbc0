// Blending a key-frame part: 32 G_VTX commands of 32 vertices each copied and interpolated into the
// vertex pool. Each vertex should cost under 30 ns.
#include "models/blend.hpp"

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace game;

constexpr uint32_t kListA = 0x80300000, kListB = 0x80310000, kPool = 0x80400000;
constexpr uint32_t kLoads = 32, kPerLoad = 32;

// Hands out the same address on each call, so every iteration overwrites the same copy and the
// pool cannot run out.
void pool(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kPool); }

void BM_BlendCopy(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    kiln::add_loaded_function(static_cast<int32_t>(kVtxpoolAlloc), pool);
    for (uint32_t list : {kListA, kListB}) {
        // The vertices start right after the 32 loads and the end command, 8 x 33 = 0x108 bytes
        // into the list.
        const uint32_t vertices = list + 8 * (kLoads + 1);
        for (uint32_t i = 0; i < kLoads; ++i) {
            // Gives 0x01020040: 32 vertices, which dl_blend_copy reads as 512 bytes per load.
            kiln::write32(rdram, list + 8 * i, 0x01000000 | (kPerLoad << 12) | (2 * kPerLoad));
            kiln::write32(rdram, list + 8 * i + 4, vertices + 16 * kPerLoad * i);
        }
        kiln::write32(rdram, list + 8 * kLoads, 0xDF000000);
        // The factor is 0x8030 for A and 0x8031 for B, so the two key frames hold different
        // vertices.
        for (uint32_t v = 0; v < kLoads * kPerLoad * 16; v += 4) kiln::write32(rdram, vertices + v, v * (list >> 16));
    }
    for (auto _ : state) benchmark::DoNotOptimize(kiln::call_u32(rdram, ctx, dl_blend_copy, {kListA, kListB, 100}));
    // An item is one vertex, 1024 per iteration, so the reported rate can be held against the
    // per-vertex target.
    state.SetItemsProcessed(state.iterations() * kLoads * kPerLoad);
}
BENCHMARK(BM_BlendCopy);

}  // namespace
