// A ribbon of 8 rings of a four-point, four-edge cross-section (the player vehicles' trail) should cost
// at most 40 ns per vertex; a copy of the list's bytes is measured beside it. The vertex pool, the view
// test and the draw queue are stand-ins that answer at once, so the figure is the build's own.
#include "level_objects/ribbons.hpp"

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace game;

constexpr uint32_t kSection = 0x80400000;
constexpr uint32_t kPointsAt = 0x80400100;
constexpr uint32_t kEdgesAt = 0x80400200;
constexpr uint32_t kRing = 0x80410000;
constexpr uint32_t kColours = 0x80420000;
constexpr uint32_t kList = 0x80500000;
constexpr uint32_t kRings = 8;
constexpr uint32_t kPoints = 4;
constexpr uint32_t kEdges = 4;
// Has to match the builder's own command count: 9 x 7 + 8 + 1 = 72.
constexpr uint32_t kCommands = (2 * kEdges + 1) * (kRings - 1) + kRings + 1;
// A command takes 8 bytes and a vertex 16, so the list is 8 x (72 + 64) = 1088 bytes.
constexpr uint32_t kListBytes = 8 * (kCommands + 2 * kPoints * kRings);

// Hands out the same address at each call, so the builds overwrite one list and the pool never
// fills up.
[[gnu::noinline]] void room(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kList); }
[[gnu::noinline]] void seen(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 1); }
[[gnu::noinline]] void queued(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }

void BM_RibbonOfEightRings(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    kiln::add_loaded_function(static_cast<int32_t>(0x8007B190), room);
    kiln::add_loaded_function(static_cast<int32_t>(0x800ACFE0), seen);
    kiln::add_loaded_function(static_cast<int32_t>(0x8007B1F0), queued);
    kiln::write32(rdram, kSection + ribbon::kPointCount, kPoints);
    kiln::write32(rdram, kSection + ribbon::kEdgeCount, kEdges);
    kiln::write32(rdram, kSection + ribbon::kPoints, kPointsAt);
    kiln::write32(rdram, kSection + ribbon::kEdges, kEdgesAt);
    // A diamond whose edges join each point to the next; the remainder below closes the loop from
    // point 3 back to 0.
    const float square[kPoints][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    for (uint32_t i = 0; i < kPoints; ++i) {
        kiln::writef32(rdram, kPointsAt + 12 * i, square[i][0]);
        kiln::writef32(rdram, kPointsAt + 12 * i + 8, square[i][1]);
        kiln::write8(rdram, kEdgesAt + 2 * i, static_cast<uint8_t>(i));
        kiln::write8(rdram, kEdgesAt + 2 * i + 1, static_cast<uint8_t>((i + 1) % kPoints));
    }
    for (uint32_t k = 0; k < kRings; ++k) {
        const uint32_t m = kRing + ribbon::kRingMatrixSize * k;
        // The diagonal elements of a 4 x 4 float matrix lie 20 bytes apart. The float at 0x38
        // moves each ring 10 units past the one before.
        for (uint32_t i = 0; i < 4; ++i) kiln::writef32(rdram, m + 20 * i, 1.0f);
        kiln::writef32(rdram, m + 0x38, 10.0f * static_cast<float>(k));
    }
    kiln::write32(rdram, kColours, 0xFF804000);
    kiln::write32(rdram, kColours + 4, 0x204080FF);
    // One view, matching the single bit that seen() answers with, so each build reaches the queue
    // once.
    kiln::write8(rdram, 0x802194A5, 1);
    for (auto _ : state) {
        // Minimums of 32767 and maximums of -32768, so the first vertex sets all four bounds.
        kiln::write32(rdram, ribbon::kEmptyRect, 0x7FFF7FFF);
        kiln::write32(rdram, ribbon::kEmptyRect + 4, 0x80008000);
        kiln::call(rdram, ctx, ribbon_dl_build, {kSection, kRings, kRing, kColours, kColours + 4, 0, kRings, 0});
        // Makes the compiler assume that the written memory is read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
    // One iteration makes 8 x 4 = 32 vertices, so the time per item is the time per vertex.
    state.SetItemsProcessed(state.iterations() * kRings * kPoints);
    state.SetBytesProcessed(state.iterations() * kListBytes);
}
BENCHMARK(BM_RibbonOfEightRings);

// Reports the same item and byte counts as the build, so that the two rates can be compared
// directly.
void BM_CopyOfTheRibbonsBytes(benchmark::State& state) {
    std::vector<uint8_t> from(kListBytes, 0x5A), to(kListBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kListBytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRings * kPoints);
    state.SetBytesProcessed(state.iterations() * kListBytes);
}
BENCHMARK(BM_CopyOfTheRibbonsBytes);

}  // namespace
