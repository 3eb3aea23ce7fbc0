// apply_cheats runs on every pass of the game's controller thread. With every cheat off it must cost
// little more than reading the 64 values (at most three times 64 atomic loads); with a code cheat on
// (gs_edge_power: two repeat codes, 38 halfwords) it must not allocate once its saved bytes are known.
#include "cheat_engine.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "cheat_catalogue.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace {

size_t index_of(const char* id) {
    const auto& catalogue = hmcf::cheats::get_cheat_definitions();
    for (size_t i = 0; i < catalogue.size(); i++) {
        if (catalogue[i].id == id) return i;
    }
    std::abort();
}
}  // namespace

static void BM_SixtyFourAtomicLoads(benchmark::State& state) {
    static std::atomic<uint32_t> values[64];
    for (auto _ : state) {
        uint32_t any = 0;
        for (auto& v : values) any |= v.load();
        benchmark::DoNotOptimize(any);
    }
}

static void BM_ApplyCheatsAllOff(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    hmcf::cheats::cheat_engine_testing::reset();
    hmcf::cheats::apply_cheats(rdram);  // builds the tables
    for (auto _ : state) {
        hmcf::cheats::apply_cheats(rdram);
        benchmark::ClobberMemory();
    }
}

static void BM_ApplyCheatsEdgePower(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    hmcf::cheats::cheat_engine_testing::reset();
    hmcf::cheats::set_cheat_state(index_of("gs_edge_power"), 1);
    hmcf::cheats::apply_cheats(rdram);  // saves the original bytes
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) {
        hmcf::cheats::apply_cheats(rdram);
        benchmark::ClobberMemory();
    }
    if (platform::testing::allocation_count.load() != before) state.SkipWithError("apply_cheats allocated while warm");
    hmcf::cheats::cheat_engine_testing::reset();
}

// The verdict compares the fastest of five runs of each, so a busy machine does not decide it.
BENCHMARK(BM_SixtyFourAtomicLoads)->Repetitions(5);
BENCHMARK(BM_ApplyCheatsAllOff)->Repetitions(5);
BENCHMARK(BM_ApplyCheatsEdgePower)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Reporter : benchmark::ConsoleReporter {
        double loads = 0;
        double all_off = 0;
        bool failed = false;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                if (run.error_occurred) failed = true;
                if (run.run_type != Run::RT_Iteration) continue;
                const double ns = run.GetAdjustedCPUTime();
                double* best = nullptr;
                if (run.benchmark_name().find("AtomicLoads") != std::string::npos) best = &loads;
                if (run.benchmark_name().find("AllOff") != std::string::npos) best = &all_off;
                if (best != nullptr && (*best == 0 || ns < *best)) *best = ns;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed) return 1;
    // The time is reported, not enforced: a smoke run on a loaded machine must not decide it.
    if (reporter.loads > 0 && reporter.all_off > 3 * reporter.loads) {
        std::fprintf(stderr, "apply_cheats with every cheat off takes %.1f ns, more than 3 x 64 loads' %.1f ns\n",
                     reporter.all_off, reporter.loads);
    }
    return 0;
}
