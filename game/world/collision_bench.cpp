// The box query among 1,400 records spread over a large cell, in nanoseconds per query, beside a
// brute-force host loop that tests the same boxes pair by pair (bounding circles, then corner bounds of
// each box in the other's frame). The grid should make the query at least five times faster.
#include "world/collision.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/math_test_world.hpp"
#include "world/cells.hpp"
#include "world/world_records.hpp"

namespace {

using namespace game;

constexpr uint32_t kEntities = 1400;
constexpr uint32_t kBlock = 0x80300000;
constexpr uint32_t kContacts = 0x80310000;

// The extents are offsets from x, y along the box's own axes. Sine and cosine of the heading are
// computed once, when the world is built, so the timed host loop does no trigonometry.
struct HostBox {
    float x, y, xmin, xmax, ymin, ymax, s, c;
    int32_t radius;
};

// Both benchmarks build this world from the same seed, so they query the same boxes.
struct BenchWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    std::vector<HostBox> boxes;

    BenchWorld() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        testing::plant_sine_table(rdram);
        testing::plant_angle_constants(rdram);
        constexpr std::array<uint16_t, 4> kOffsets = {0, 512, 0, 512};
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write16(rdram, kCellCornerOffsetX + 2 * l, kOffsets[l]);
            kiln::write16(rdram, kCellCornerOffsetY + 2 * l, kOffsets[(l + 2) % 4]);
        }
        // The heap has to be set before cell_grid_init, which takes the grid from it: (32000 >>
        // 10) + 3 = 34 columns and rows, so (4 x 34 x 34) | 1 = 4625 heads of two bytes.
        kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
        kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
        kiln::write32(rdram, kNodeTable, kBlock);
        kiln::write8(rdram, kBlock + level_block::kAreaCount, 1);
        const uint32_t a = kBlock + level_block::kAreas;
        kiln::write16(rdram, a + area::kX0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kY0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kX1, 16000);
        kiln::write16(rdram, a + area::kY1, 16000);
        kiln::call(rdram, ctx, cell_grid_init);
        std::mt19937 rng(7);
        auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (uint32_t i = 0; i < kEntities; ++i) {
            // Half extents of at most 300 give a radius of at most 300 + 112 = 412, well under the
            // 637 that the cell tests still find in the square lists, so the queries depend on the
            // grid.
            const int x = uni(-15000, 15000), y = uni(-15000, 15000), hx = uni(20, 300), hy = uni(20, 300);
            const auto h = static_cast<uint16_t>(uni(0, 0xFFFF));
            kiln::call(
                rdram, ctx, cell_entity_place,
                {0, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, static_cast<uint32_t>(-hx),
                 static_cast<uint32_t>(hx), static_cast<uint32_t>(-hy), static_cast<uint32_t>(hy), 0, 10, h, 0x10, 0});
            // In a fresh table placement i gets record i, so boxes[i] and record i are the same
            // box. The heading is read back as stored, in 65536ths of a turn.
            const EntityView r = entity_view(rdram, i);
            const double angle = r.heading() * (2.0 * std::numbers::pi / 65536.0);
            boxes.push_back({static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(-hx),
                             static_cast<float>(hx), static_cast<float>(-hy), static_cast<float>(hy),
                             static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)), r.radius()});
        }
    }
};

// B's corners in A's frame miss A's extents.
bool apart(const HostBox& a, const HostBox& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Turns the offset into A's frame: with s = 1 and c = 0, an offset of (100, 0) becomes (0,
    // 100).
    const float bx = a.c * dx - a.s * dy, by = a.s * dx + a.c * dy;
    const float s = b.s * a.c - b.c * a.s, c = b.c * a.c + b.s * a.s;  // B's heading minus A's
    float umin = 1e30f, umax = -1e30f, wmin = 1e30f, wmax = -1e30f;
    for (auto [u, w] : {std::pair{b.xmin, b.ymin}, {b.xmin, b.ymax}, {b.xmax, b.ymax}, {b.xmax, b.ymin}}) {
        const float px = bx + c * u + s * w, py = by - s * u + c * w;
        umin = std::min(umin, px), umax = std::max(umax, px), wmin = std::min(wmin, py), wmax = std::max(wmax, py);
    }
    // Only A's two axes are tried here, so false alone does not mean contact; the host loop asks
    // both ways round. Boxes whose edges just meet are not apart.
    return umin > a.xmax || umax < a.xmin || wmin > a.ymax || wmax < a.ymin;
}

void BM_CellCollideQuery(benchmark::State& state) {
    BenchWorld w;
    uint32_t e = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        // Heights are left out, as in the host loop.
        kiln::write16(w.rdram, kCellHeightTestFlag, 0);
        found += kiln::call_u32(w.rdram, w.ctx, cell_collide_query, {e, 0xFFFFFFFF, kContacts, 0, 0});
        // 97 shares no factor with 1400, so every record is queried once before one repeats, and
        // the other benchmark goes through them in the same order.
        e = (e + 97) % kEntities;
    }
    benchmark::DoNotOptimize(found);
    state.counters["contacts"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CellCollideQuery)->Unit(benchmark::kNanosecond);

void BM_BruteForceHostLoop(benchmark::State& state) {
    BenchWorld w;
    uint32_t e = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        const HostBox& q = w.boxes[e];
        for (uint32_t i = 0; i < kEntities; ++i) {
            if (i == e) continue;
            const HostBox& r = w.boxes[i];
            const int32_t dx = static_cast<int32_t>(q.x - r.x), dy = static_cast<int32_t>(q.y - r.y);
            const int32_t reach = q.radius + r.radius;
            // Positions lie within 15000 of the origin on each axis, so the squared distance is at
            // most 2 x 30000^2 = 1.8 billion, which fits in 32 signed bits.
            if (reach * reach < dx * dx + dy * dy) continue;
            if (!apart(q, r) && !apart(r, q)) ++found;
        }
        e = (e + 97) % kEntities;
    }
    benchmark::DoNotOptimize(found);
    state.counters["contacts"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BruteForceHostLoop)->Unit(benchmark::kNanosecond);

}  // namespace
