// A hooked function pays for run_hook on every call, and mods allocate from their heap as often as
// from malloc: run_hook with two hooks must stay within twice the two context copies it cannot avoid,
// and an allocation with its release within 1.5 times malloc and free.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "kiln/mods/mod_heap.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

void empty_hook(uint8_t*, RegisterContext* ctx) { benchmark::DoNotOptimize(ctx); }

void BM_RunHookTwoCallbacks(benchmark::State& state) {
    kiln::mods::clear_hook_slots();
    kiln::mods::resize_hook_slots(1);
    kiln::mods::add_hook_callback(0, 0, empty_hook);
    kiln::mods::add_hook_callback(0, 1, empty_hook);
    RegisterContext ctx{};
    for (auto _ : state) {
        kiln::mods::run_hook(nullptr, &ctx, 0);
        benchmark::ClobberMemory();
    }
    kiln::mods::clear_hook_slots();
}
BENCHMARK(BM_RunHookTwoCallbacks);

void BM_TwoContextCopies(benchmark::State& state) {
    RegisterContext ctx{};
    RegisterContext saved{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&saved);
        std::memcpy(&saved, &ctx, sizeof(ctx));
        benchmark::ClobberMemory();
        std::memcpy(&ctx, &saved, sizeof(ctx));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoContextCopies);

// A few live blocks around the measured one, as a mod keeps some.
void BM_KilnAllocFree(benchmark::State& state) {
    static kiln::testing::TestRdram rdram;
    std::fflush(stdout);
    kiln::init_heap(rdram, 0x81000000);
    RegisterContext ctx{};
    std::vector<uint64_t> kept;
    for (uint32_t size : {24u, 100u, 700u}) {
        ctx.r4 = size;
        kiln::kiln_alloc(rdram, &ctx);
        kept.push_back(ctx.r2);
    }
    for (auto _ : state) {
        ctx.r4 = static_cast<uint64_t>(state.range(0));
        kiln::kiln_alloc(rdram, &ctx);
        ctx.r4 = ctx.r2;
        kiln::kiln_free(rdram, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KilnAllocFree)->Arg(40)->Arg(1000);

void BM_MallocFree(benchmark::State& state) {
    std::vector<void*> kept = {std::malloc(24), std::malloc(100), std::malloc(700)};
    for (auto _ : state) {
        void* block = std::malloc(static_cast<size_t>(state.range(0)));
        // A write the compiler must keep, so the pair is not elided.
        static_cast<volatile char*>(block)[0] = 1;
        std::free(block);
        benchmark::ClobberMemory();
    }
    for (void* block : kept) std::free(block);
}
BENCHMARK(BM_MallocFree)->Arg(40)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
