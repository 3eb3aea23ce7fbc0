// A frame's views over a level area of 300 pieces, 100 of them occluders: the view records of four
// views, then the level pieces of each view through the occlusion columns into the draw queue. Measured
// per piece and view, beside one model enqueue alone: the views should cost at most four enqueues.
#include "views/views.hpp"

#include <random>

#include <benchmark/benchmark.h>

#include "drawqueue/draw_queues.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "video/video_state.hpp"
#include "views/level_pieces.hpp"
#include "views/lights.hpp"
#include "world/world_records.hpp"

namespace {

using namespace game;

// The view count, which also fixes the number of cameras planted below. It must stay at most 4,
// because dirs has four rows, one for each view.
constexpr uint32_t kViews = 4;
constexpr uint32_t kPieceCount = 300;
constexpr uint32_t kOccluders = 100;
constexpr uint32_t kBlock = 0x80300000;
// The pieces have the 0x10000 bytes up to kModel. For 300 pieces that allows at most 218 bytes
// each, so a larger kPieceCount or piece::kSize could run into the model.
constexpr uint32_t kPieces = 0x80310000;
constexpr uint32_t kModel = 0x80320000;
constexpr uint32_t kLevels = 0x80320100;
constexpr uint32_t kParts = 0x80320200;

void nothing(uint8_t*, RegisterContext*) {}

struct ViewsWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    ViewsWorld() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        // Two addresses get the empty function, so a call that lands there costs next to nothing
        // in the timings.
        for (uint32_t vram : {0x8010CE60u, 0x8010D880u}) kiln::add_loaded_function(static_cast<int32_t>(vram), nothing);
        set_host_hook(HostHook::YieldBusyLoop, nothing);
        kiln::call(rdram, ctx, video_init);
        kiln::write8(rdram, game::game_sound::kViewCount, kViews);
        kiln::write32(rdram, game::kDrawDistance, 6000);
        // Occlusion constants: columns 0 .. 99 across the wedge, far value 1e9.
        kiln::writef32(rdram, 0x80072DC0, 1.0e9f);
        kiln::writef32(rdram, 0x80072E7C, 1.0e9f);
        kiln::writef32(rdram, 0x80072E80, 2.0f);
        // Nine triples: the starts run from 0x80072E08 to 0x80072E68 in steps of 12, so the last
        // triple reaches 0x80072E70.
        for (uint32_t a = 0x80072E08; a <= 0x80072E6C; a += 12) {
            kiln::writef32(rdram, a, 49.5f);
            kiln::writef32(rdram, a + 4, 1.0f);
            kiln::writef32(rdram, a + 8, 49.5f);
        }
        // This has to follow the loop, which has already put 1.0 at 0x80072E60 and 49.5 at
        // 0x80072E70. Run earlier, these values would be overwritten.
        for (uint32_t a : {0x80072E60u, 0x80072E70u, 0x80072E74u, 0x80072E78u}) kiln::writef32(rdram, a, 99.0f);
        kiln::writef32(rdram, 0x80072E5C, 49.5f);
        for (uint32_t a = 0x80072F64; a <= 0x80072F8C; a += 4) kiln::writef32(rdram, a, 65536.0f);
        // The height limit that view_records_build compares the eye with. The eyes are at height
        // 50, so kEyeHigh becomes 0 in the four records.
        kiln::writef32(rdram, 0x80072E88, 1000.0f);
        // Four cameras in the middle of the area, looking out in four directions.
        const float dirs[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        // View 1, for example, has its eye at (100, 0, 50) and its target at (200, 0, 40). The
        // drop of 10 over a ground distance of 100 is far from steep, so view_records_build fills
        // the whole record and does not mark the view as seeing everything.
        for (uint32_t i = 0; i < kViews; ++i) {
            const uint32_t t = tank_at(i);
            kiln::writef32(rdram, t + view_tank::kEye, 100.0f * static_cast<float>(i));
            kiln::writef32(rdram, t + view_tank::kEye + 4, 0.0f);
            kiln::writef32(rdram, t + view_tank::kEye + 8, 50.0f);
            kiln::writef32(rdram, t + view_tank::kTarget, 100.0f * static_cast<float>(i) + 100.0f * dirs[i][0]);
            kiln::writef32(rdram, t + view_tank::kTarget + 4, 100.0f * dirs[i][1]);
            kiln::writef32(rdram, t + view_tank::kTarget + 8, 40.0f);
            kiln::writef32(rdram, t + view_tank::kLateralScale, 1.0f);
        }
        // One model of one detail level with one part.
        kiln::write32(rdram, kModel, kLevels);
        kiln::write8(rdram, kModel + 0xC, 1);
        kiln::write32(rdram, kLevels, kParts);
        kiln::write8(rdram, kLevels + 4, 1);
        // The same three addresses go to model_queue_add in BM_ModelEnqueueAlone, so both
        // measurements queue the same model data.
        kiln::write32(rdram, kParts, 0x80330000);
        kiln::write32(rdram, kParts + 4, 0x80330100);
        kiln::write32(rdram, kParts + 8, 0x80330200);
        kiln::write32(rdram, kNodeTable, kBlock);
        kiln::write8(rdram, kBlock + level_block::kAreaCount, 1);
        const uint32_t a = kBlock + level_block::kAreas;
        kiln::write32(rdram, a + area::kPieceCount, kPieceCount);
        kiln::write32(rdram, a + area::kFirstPiece, kPieces);
        // The fixed seed gives the same layout on every run with one standard library. Another
        // library may map the numbers to the ranges differently.
        std::mt19937 rng(5);
        std::uniform_int_distribution<int32_t> pos(-5000, 5000), half(20, 300);
        for (uint32_t i = 0; i < kPieceCount; ++i) {
            const uint32_t p = kPieces + piece::kSize * i;
            // The four draws happen in this order for each piece. Reordering them, or adding one,
            // changes the whole layout and with it the measured work.
            const int32_t x = pos(rng), y = pos(rng), hx = half(rng), hy = half(rng);
            // Positions are 16.16 fixed point. The cast comes before the shift so that negative
            // values wrap as unsigned: -5000 becomes 0xEC780000.
            kiln::write32(rdram, p + 0x18, static_cast<uint32_t>(x) << 16);
            kiln::write32(rdram, p + 0x1C, static_cast<uint32_t>(y) << 16);
            // Least x, least y, greatest x, greatest y. The values stay within -5300 to 5300, so
            // they fit in signed 16 bits.
            const int32_t r[4] = {x - hx, y - hy, x + hx, y + hy};
            for (uint32_t k = 0; k < 4; ++k)
                kiln::write16(rdram, p + piece::kRect + 2 * k, static_cast<uint16_t>(r[k]));
            kiln::write32(rdram, p + piece::kModel, kModel);
            kiln::write8(rdram, p + piece::kKind, static_cast<uint8_t>(i % 2));
            kiln::write8(rdram, p + piece::kViewMask, 0xF0);
            // The first 100 pieces carry bit 0x80 with 1, 2 or 3 below it; the other 200 hold a
            // plain 1.
            kiln::write8(rdram, p + piece::kSizeClass, i < kOccluders ? static_cast<uint8_t>(0x81 + i % 3) : 1);
        }
    }
    // The hook is set outside this object, so it is taken back here and does not outlive the
    // world.
    ~ViewsWorld() { set_host_hook(HostHook::YieldBusyLoop, nullptr); }
    // Starts a frame afresh. Both benchmarks run it inside the timed loop, so its cost is part of
    // both results.
    void reset_queues() {
        kiln::call(rdram, ctx, draw_queues_reset);
        const uint32_t matrices = kiln::read32(rdram, kVideoState + vs::kBufferSets + bufset::kMatrices);
        kiln::write32(rdram, kVideoState + vs::kMatrixPointer, matrices + 64);
    }
};

void BM_ViewsAndLevelPiecesPerPieceAndView(benchmark::State& state) {
    ViewsWorld w;
    uint64_t queued = 0;
    for (auto _ : state) {
        w.reset_queues();
        // The records come first, because the drawing that follows works from the views they
        // describe.
        kiln::call(w.rdram, w.ctx, view_records_build);
        kiln::call(w.rdram, w.ctx, level_draw_views);
        queued += kiln::read32(w.rdram, kDrawEntriesUsed);
    }
    // One iteration counts as 300 x 4 = 1200 items, whether or not a piece ends up in the queue.
    // This makes the time per item comparable with the one of BM_ModelEnqueueAlone.
    state.SetItemsProcessed(state.iterations() * kPieceCount * kViews);
    state.counters["queued_per_frame"] =
        benchmark::Counter(static_cast<double>(queued) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ViewsAndLevelPiecesPerPieceAndView)->Unit(benchmark::kMicrosecond);

void BM_ModelEnqueueAlone(benchmark::State& state) {
    ViewsWorld w;
    // One reset is spread over 1000 enqueues, which keeps its share of the time per item small.
    constexpr uint32_t kBatch = 1000;
    for (auto _ : state) {
        w.reset_queues();
        // The varying arguments repeat after 300 calls, since 300 is a multiple of both 4 and 6.
        for (uint32_t i = 0; i < kBatch; ++i) {
            kiln::call(w.rdram, w.ctx, model_queue_add,
                       {0x80330000, 0x80330200, 0x80330100, 0, 0, 0, kPieces + piece::kSize * (i % kPieceCount), i % 4,
                        i % 6, 0});
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ModelEnqueueAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
