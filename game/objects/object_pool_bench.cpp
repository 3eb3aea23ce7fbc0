// The object passes over a full pool: 1024 records updated and drawn through the class table, which
// should stay under 0.1 ms; 1024 plain indirect calls are measured beside it as the floor.
#include "objects/object_pool.hpp"

#include <array>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace game;

uint32_t touched = 0;
void nothing(uint8_t*, RegisterContext*) {}
[[gnu::noinline]] void visit(uint8_t*, RegisterContext*) { ++touched; }

void BM_UpdateAndDrawPasses(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    for (uint32_t reset : {0x8008AD80u, 0x800D88F0u, 0x800F5270u, 0x800F756Cu, 0x800EC778u}) {
        kiln::add_loaded_function(static_cast<int32_t>(reset), nothing);
    }
    kiln::call(rdram, ctx, objclass_register_all);
    // Class 1 updates and draws every record; its routines are a count.
    kiln::add_loaded_function(static_cast<int32_t>(0x800EED90), visit);
    kiln::add_loaded_function(static_cast<int32_t>(0x800EF578), visit);
    kiln::write8(rdram, kObjPhaseEnable + 1, 1);
    for (uint32_t i = 0; i < kObjRecords; ++i) kiln::call(rdram, ctx, objpool_alloc, {1, 16});
    for (auto _ : state) {
        kiln::call(rdram, ctx, objpool_run_all, {0});
        kiln::call(rdram, ctx, objpool_draw_all);
    }
    benchmark::DoNotOptimize(touched);
    state.SetItemsProcessed(state.iterations() * kObjRecords);
}
BENCHMARK(BM_UpdateAndDrawPasses)->Unit(benchmark::kMicrosecond);

void BM_PlainIndirectCalls(benchmark::State& state) {
    std::array<TranslatedFunction*, 1024> calls{};
    calls.fill(visit);
    RegisterContext ctx{};
    for (auto _ : state) {
        for (TranslatedFunction* f : calls) f(nullptr, &ctx);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(touched);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_PlainIndirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
