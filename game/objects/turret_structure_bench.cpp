// One frame's update and draw of 64 turrets and 64 structures through the object passes, beside the
// floor of the same passes over 128 records whose class routines do nothing; the classes' own work
// should stay within 20 times that floor. The per-view drawing and lights answer at once, so what is
// measured is the classes' code and the calls they make.
#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "objects/object_pool.hpp"
#include "objects/structure.hpp"
#include "objects/turret.hpp"
#include "state/match_state.hpp"
#include "system/math_test_world.hpp"

namespace {

using namespace game;

// Backing store for the structures' pieces: 64 of 0x50 bytes take 0x1400 bytes from here.
constexpr uint32_t kPieces = 0x80400000;
constexpr uint32_t kPieceSize = 0x50;
constexpr uint32_t kFixedType = 5;
constexpr uint32_t kEach = 64;

void nothing(uint8_t*, RegisterContext*) {}
// The mask must not be 0, because a draw that returns when no view sees it, as class41_draw does,
// would leave its work out of the measurement.
void seen_by_view_0(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 1); }
void no_lights(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }

// Setup shared by both benchmarks, so that they differ only in the records and class routines they
// run. The five stubs are in place before the class registration is called.
void start(kiln::testing::TestRdram& rdram, kiln::testing::TestContext& ctx) {
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    for (uint32_t reset : {0x8008AD80u, 0x800D88F0u, 0x800F5270u, 0x800F756Cu, 0x800EC778u}) {
        kiln::add_loaded_function(static_cast<int32_t>(reset), nothing);
    }
    kiln::call(rdram, ctx, objclass_register_all);
}

// Everything above the loop is untimed setup: stubs for the view and light calls, the constants
// and type fields the classes read, then 64 records of each class.
void BM_TurretsAndStructures(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    start(rdram, ctx);
    testing::plant_sine_table(rdram);
    testing::plant_angle_constants(rdram);
    kiln::add_loaded_function(static_cast<int32_t>(0x800AD14C), seen_by_view_0);  // views_visible_mask
    kiln::add_loaded_function(static_cast<int32_t>(0x800AA058), no_lights);       // object_light_dl
    kiln::add_loaded_function(static_cast<int32_t>(0x800AD9A8), nothing);         // model_build_view_lists
    kiln::add_loaded_function(static_cast<int32_t>(0x800AE4D0), nothing);         // object_draw_in_views
    kiln::writef32(rdram, 0x80219488, 1.0f);
    kiln::write32(rdram, 0x8023A060, 3000);
    kiln::writef32(rdram, 0x80075C78, 1.0f);
    kiln::writef32(rdram, 0x80075C7C, 1e9f);
    // A strength of 1 leaves whatever is multiplied or divided by it unchanged.
    kiln::writef32(rdram, tank_at(0) + tank::kStrengthFactor, 1.0f);
    kiln::write8(rdram, 0x8021957C, 1);
    const uint32_t type = turret::type_at(kFixedType);
    kiln::write16(rdram, type + turret::kTurnRate, 0x300);
    kiln::write32(rdram, type + turret::kFootprint, 24);
    kiln::write32(rdram, type + turret::kFireInterval, 10);
    kiln::write8(rdram, kObjPhaseEnable + turret::kClass, 1);
    kiln::write8(rdram, kObjPhaseEnable + structure::kClass, 1);
    for (uint32_t i = 0; i < kEach; ++i) {
        const uint32_t t = kiln::call_u32(rdram, ctx, objpool_alloc, {turret::kClass});
        kiln::write8(rdram, t + turret::kType, kFixedType);
        kiln::write8(rdram, t + turret::kRaise, 255);
        kiln::write16(rdram, t + turret::kEntity, 0xFFFF);
        kiln::write32(rdram, t + turret::kHitPoints, 100);
        // Spreads the turrets along one axis, 100 units apart, so the last one stands at 6300.
        kiln::writef32(rdram, t + turret::kX, 100.0f * static_cast<float>(i));
        // Puts the last shot far in the past: at the first measured frame, 1001, it is 2001 frames
        // old, well over the fire interval of 10.
        kiln::write32(rdram, t + turret::kLastShot, static_cast<uint32_t>(-1000));
        const uint32_t s = kiln::call_u32(rdram, ctx, objpool_alloc, {structure::kClass});
        // Each structure gets a piece of its own, so no two records share state through it.
        const uint32_t piece = kPieces + kPieceSize * i;
        kiln::write8(rdram, piece + 0x4D, 0xF0);
        kiln::write32(rdram, s + structure::kPiece, piece);
        kiln::write8(rdram, s + structure::kHitPoints, 15);
        kiln::write16(rdram, s + structure::kEntity, 0xFFFF);
        kiln::write16(rdram, s + structure::kBase, 0xFFFF);
    }
    uint32_t frame = 1000;
    for (auto _ : state) {
        // The counter moves on before the update pass, so the turrets' timers, which are compared
        // with it, advance as they would from frame to frame.
        kiln::write32(rdram, game::kFrameCounter, ++frame);
        kiln::call(rdram, ctx, objpool_run_all, {0});
        kiln::call(rdram, ctx, objpool_draw_all);
    }
    // Counts 128 records per iteration, the same as the floor below, so the two item rates can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_TurretsAndStructures)->Unit(benchmark::kMicrosecond);

// Measures what the passes cost by themselves: walking the records and calling routines that
// return at once.
void BM_EmptyClassRoutinesOver128Records(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    start(rdram, ctx);
    kiln::add_loaded_function(static_cast<int32_t>(0x800EED90), nothing);  // class 1's update and draw
    kiln::add_loaded_function(static_cast<int32_t>(0x800EF578), nothing);
    kiln::write8(rdram, kObjPhaseEnable + 1, 1);
    // As many records as the other benchmark has in both classes together; with another number the
    // floor would not match.
    for (uint32_t i = 0; i < 2 * kEach; ++i) kiln::call(rdram, ctx, objpool_alloc, {1, 16});
    // The frame counter is left alone here, since the empty routines never read it.
    for (auto _ : state) {
        kiln::call(rdram, ctx, objpool_run_all, {0});
        kiln::call(rdram, ctx, objpool_draw_all);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_EmptyClassRoutinesOver128Records)->Unit(benchmark::kMicrosecond);

}  // namespace
