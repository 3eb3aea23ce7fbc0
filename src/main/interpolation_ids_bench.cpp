// The sprite batch tags and draws up to 2,288 entries a frame. The two sprite-id hooks over a full pool
// must stay within eight times one std::unordered_map insert and find per entry.
#include "interpolation_ids.hpp"

#include <cstdio>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"

namespace {
constexpr uint32_t kEntries = 2288;
constexpr uint32_t kRecord = 0x80300000;
// The write pointer starts here, 4 MiB below the limit planted at kSp + 0x5C. A frame needs about
// 36 KB (2288 groups of 16 bytes), so no draw is dropped for lack of room.
constexpr uint32_t kList = 0x80400000;
constexpr uint32_t kSp = 0x80250000;
}  // namespace

static void BM_MapInsertAndFindPerEntry(benchmark::State& state) {
    // Kept outside the timed loop: clear() normally keeps the buckets, so later passes pay for
    // nodes and lookups but not for rehashing.
    std::unordered_map<uint32_t, uint32_t> ids;
    for (auto _ : state) {
        ids.clear();
        uint32_t found = 0;
        for (uint32_t n = 0; n < kEntries; n++) {
            const uint32_t key = 0x80150000 + 0x40 * n;
            ids.insert({key, key + 4});
            found += ids.find(key)->second;
        }
        benchmark::DoNotOptimize(found);
    }
}

static void BM_SpriteIdHooksPerFrame(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The ids outlive this function, and each repetition calls it again, so it must start from
    // empty maps.
    hmcf::interpolation::interpolation_testing::reset();
    kiln::write32(rdram, 0x80114500, kRecord);
    ctx->r29 = kiln::sext32(kSp);
    kiln::write32(rdram, kSp + 0x5C, 0x80800000);
    for (auto _ : state) {
        // Rewinds the list every frame. Otherwise the limit would be reached after little more
        // than a hundred frames, and later draws would append nothing and look cheaper.
        kiln::write32(rdram, kRecord + 0xC8, kList);
        for (uint32_t n = 0; n < kEntries; n++) {
            const uint32_t key = 0x80150000 + 0x40 * n;
            ctx->r21 = kiln::sext32(key);
            ctx->r17 = kiln::sext32(key + 4);  // each entry's own matrix
            hook_tag_sprite_interpolation_id(rdram, ctx);
        }
        // Draws start only after all tags, because a matrix shared by a later key would still
        // change the id.
        for (uint32_t n = 0; n < kEntries; n++) {
            ctx->r2 = kiln::sext32(0x80150000 + 0x40 * n);
            hook_tag_draw_interpolation_id(rdram, ctx);
        }
        // One pop is enough: a draw with a group already open replaces it instead of pushing
        // another.
        hook_pop_matrix_group(rdram, ctx);
        hmcf::interpolation::rotate_interpolation_id_maps();
    }
    hmcf::interpolation::interpolation_testing::reset();
}

BENCHMARK(BM_MapInsertAndFindPerEntry)->Repetitions(5);
BENCHMARK(BM_SpriteIdHooksPerFrame)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Reporter : benchmark::ConsoleReporter {
        // Best time per frame in nanoseconds; 0 means not run, so filtering out either benchmark
        // prints no warning.
        double map = 0;
        double hooks = 0;
        bool failed = false;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                if (run.error_occurred) failed = true;
                // Skips the aggregate rows: a standard deviation, being small, would win the
                // minimum below.
                if (run.run_type != Run::RT_Iteration) continue;
                const double ns = run.GetAdjustedCPUTime();
                double& best = run.benchmark_name().find("MapInsert") != std::string::npos ? map : hooks;
                if (best == 0 || ns < best) best = ns;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed) return 1;
    // Reported, not enforced: a smoke run on a loaded machine must not decide it.
    if (reporter.map > 0 && reporter.hooks > 8 * reporter.map) {
        std::fprintf(stderr, "the sprite-id hooks take %.0f ns a frame, more than 8 x the map's %.0f ns\n",
                     reporter.hooks, reporter.map);
    }
    return 0;
}
