// The planner's worst turn (100 expansion steps in a maze of walls that it cannot solve in one turn)
// beside the same segment queries made alone, and one call of the pair relations (69 pairs of 24
// vehicles in reach on two teams: a sight query for each enemy pair) beside 69 such queries alone.
// Each should cost at most twice its queries: planning and relations add little to the cell queries.
#include "objects/ai/ai.hpp"

#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/math_test_world.hpp"
#include "world/bump_heap.hpp"
#include "world/cells.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace {

using namespace game;

// Fixed scratch places in the emulated memory: the level block that kNodeTable points to, the hit
// record handed to replayed queries, and the two end points at 12 bytes each.
constexpr uint32_t kBlock = 0x80300000;
constexpr uint32_t kHit = 0x80310000;
constexpr uint32_t kPoints = 0x80320000;  // the recorded queries' end points

// The queries a routine makes, recorded by a stand-in over the segment query that runs the real one.
struct Recorded {
    // Register arguments 2 and 3, then the stack words at sp+0x10 and sp+0x14. The hit record's
    // address is not kept, because a replay supplies its own.
    uint32_t mask, cell, growth, ignore;
    float from[3], to[3];
};
// File-wide state, since the routines put into the function table have a fixed signature and can
// reach no world object.
std::vector<Recorded> g_recorded;
int g_steps = 0;
// Takes the place of the search step in the function table while a turn is recorded. It counts the
// call and then runs the real step, so the search goes on as usual.
void counting_step(uint8_t* rdram, RegisterContext* ctx) {
    ++g_steps;
    ai::nav_search_step(rdram, ctx);
}
void recording_query(uint8_t* rdram, RegisterContext* ctx) {
    // All arguments are read before the real query runs, as that call may change the registers and
    // the stack words. The end points are copied by value because the caller can reuse their
    // memory for its next query.
    Recorded r{kiln::arg_u32(ctx, 2),
               kiln::arg_u32(ctx, 3),
               kiln::stack_arg_u32(rdram, ctx, 4),
               kiln::stack_arg_u32(rdram, ctx, 5),
               {},
               {}};
    for (uint32_t k = 0; k < 3; ++k) {
        r.from[k] = kiln::readf32(rdram, kiln::arg_u32(ctx, 0) + 4 * k);
        r.to[k] = kiln::readf32(rdram, kiln::arg_u32(ctx, 1) + 4 * k);
    }
    g_recorded.push_back(r);
    // Runs on the same context, so the caller finds the real result in its registers and takes the
    // same path as without recording.
    cell_segment_query(rdram, ctx);
}

struct AiBenchWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t v = vehicle_at(0);

    // Builds a world with one area and no vehicles or walls. The order matters: the game's
    // functions are registered before the first kiln::call, and the heap words are written before
    // bump_alloc8 draws on them.
    AiBenchWorld() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        testing::plant_sine_table(rdram);
        testing::plant_angle_constants(rdram);
        const uint16_t offsets[4] = {0, 512, 0, 512};
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write16(rdram, kCellCornerOffsetX + 2 * l, offsets[l]);
            kiln::write16(rdram, kCellCornerOffsetY + 2 * l, offsets[(l + 2) % 4]);
        }
        for (uint32_t a : {0x80073074u, 0x80073078u, 0x8007307Cu, 0x80073080u, 0x80073084u, 0x80073088u})
            kiln::writef32(rdram, a, 1.0f);
        kiln::writef32(rdram, 0x8007308C, -1.0f);
        for (uint32_t a : {0x800730A0u, 0x800730A8u, 0x800730B0u, 0x800730B8u}) kiln::writef32(rdram, a, 512.0f);
        kiln::writef32(rdram, 0x800730C0, 2.0f);
        kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
        kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
        kiln::write32(rdram, kNodeTable, kBlock);
        kiln::write8(rdram, kBlock + level_block::kAreaCount, 1);
        const uint32_t a = kBlock + level_block::kAreas;
        // Area bounds are signed 16-bit values, so -16000 is stored as 0xC180. The area spans
        // 32000 units each way, which leaves room around the maze and the row of vehicles.
        kiln::write16(rdram, a + area::kX0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kY0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kX1, 16000);
        kiln::write16(rdram, a + area::kY1, 16000);
        kiln::call(rdram, ctx, cell_grid_init);
        // The planner's words: half weights, a growth of 10, back-offs of 20, sides turning face by face.
        for (const ai::EstimateSite& s :
             {ai::site::kReplanStart, ai::site::kReplanGoal, ai::site::kSearchStart, ai::site::kBranchSecond,
              ai::site::kBranchFirst, ai::site::kPathCost, ai::site::kForkScore}) {
            for (uint32_t w : {s.pos_x_num, s.pos_y_num, s.neg_x_num, s.neg_y_num}) kiln::writef32(rdram, w, 1.0f);
            for (uint32_t w : {s.pos_x_div, s.pos_y_div, s.neg_x_div, s.neg_y_div}) kiln::writef32(rdram, w, 2.0f);
        }
        for (uint32_t pair : {0x800725DCu, 0x800725E4u, 0x800725ECu, 0x800725F4u}) {
            kiln::writef32(rdram, pair, 1.0f);
            kiln::writef32(rdram, pair + 4, 2.0f);
        }
        kiln::writef32(rdram, 0x800710B0, 10.0f);
        kiln::writef32(rdram, 0x80071100, 2.0f);
        kiln::writef32(rdram, 0x80071104, 20.0f);
        kiln::writef32(rdram, 0x80071120, 20.0f);
        // 2^31, the word that ai.hpp names kUnsignedLimit. As a power of two it is exact in an
        // f32.
        kiln::writef32(rdram, 0x800718EC, 2147483648.0f);
        const uint8_t second[8] = {0, 3, 4, 2, 1, 0, 0, 0};
        const uint8_t first[8] = {0, 4, 3, 1, 2, 0, 0, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            kiln::write8(rdram, 0x80114670 + i, second[i]);
            kiln::write8(rdram, 0x80114678 + i, first[i]);
        }
        // A fixed start value, so that each run of the benchmark begins from the same state.
        kiln::write32(rdram, kSeedWordAddress, 0x12345678);
        // The controller block comes from the game's own heap. Its address goes into the scene
        // word, and the path node pool is then set up inside it.
        const uint32_t b = kiln::call_u32(rdram, ctx, bump_alloc8, {ai::block::kSize});
        kiln::write32(rdram, game::kSceneWord, b);
        kiln::call(rdram, ctx, ai::path_pool_init, {b});
        // Type 0 is the type of every vehicle made here. While status bit 0x08 is clear,
        // vehicle_clearance picks the outer radius, so planning starts with a clearance of 50.
        kiln::write16(rdram, vehicle_type_at(0) + ai::atype::kOuterRadius, 50);
        kiln::write16(rdram, vehicle_type_at(0) + ai::atype::kInnerRadius, 30);
    }

    // Takes a centre and half extents, so hx 40 and hy 300 give a wall 80 by 600. Negative values
    // pass through the unsigned argument words as two's complement.
    uint32_t wall(int32_t x, int32_t y, int32_t hx, int32_t hy, uint32_t kind = 1, uint32_t owner = 0) {
        return kiln::call_u32(
            rdram, ctx, cell_entity_place,
            {owner, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, static_cast<uint32_t>(-hx),
             static_cast<uint32_t>(hx), static_cast<uint32_t>(-hy), static_cast<uint32_t>(hy), 0, 50, 0, kind, 0});
    }
    // Fills in one vehicle record. The look-ahead point starts on the vehicle itself, and the
    // tank's lowest bit picks one of two team records 0x1C apart. Vehicles given the same tank
    // number share one tank record, and a reach of 100000 exceeds any distance used here.
    void vehicle(uint32_t slot, float x, float y, uint32_t tank) {
        const uint32_t r = vehicle_at(slot);
        kiln::writef32(rdram, r + veh::kX, x);
        kiln::writef32(rdram, r + veh::kY, y);
        kiln::writef32(rdram, r + veh::kLookX, x);
        kiln::writef32(rdram, r + veh::kLookY, y);
        kiln::write32(rdram, r + veh::kType, 0);
        kiln::write32(rdram, r + veh::kTank, vehicle_tank_at(tank));
        kiln::write32(rdram, vehicle_tank_at(tank) + ai::kTankTeam, 0x80236A90 + 0x1C * (tank & 1));
        kiln::write32(rdram, r + veh::kFlags, vflag::kInUse);
        kiln::write32(rdram, r + veh::kSlotBit, 1u << slot);
        kiln::write32(rdram, r + veh::kObject, 0x80225000 + 0x44 * slot);
        kiln::writef32(rdram, r + ai::av::kReach, 100000.0f);
    }
    // One planning turn from scratch. The path and both status words are cleared first. Otherwise
    // a later iteration could carry on the unfinished search of the one before and measure
    // different work.
    void plan() {
        kiln::call(rdram, ctx, ai::nav_path_clear, {v});
        kiln::write8(rdram, v + veh::kAiStatus, 0);
        kiln::write32(rdram, v + ai::av::kSearchStatus, 0);
        kiln::call(rdram, ctx, ai::nav_plan_update, {v});
    }
    // The recorded queries again, as their callers made them.
    void replay() {
        // The height test flag is not part of a recording, so it is cleared once for the whole
        // replay.
        kiln::write16(rdram, kCellHeightTestFlag, 0);
        for (const Recorded& r : g_recorded) {
            for (uint32_t k = 0; k < 3; ++k) {
                kiln::writef32(rdram, kPoints + 4 * k, r.from[k]);
                kiln::writef32(rdram, kPoints + 12 + 4 * k, r.to[k]);
            }
            // kiln::call is given only the four register arguments, so the other three go on the
            // stack by hand. They are written for each query, since growth and ignore can differ
            // and a callee may overwrite its argument words.
            kiln::write32(rdram, ctx->r29 + 0x10, r.growth);
            kiln::write32(rdram, ctx->r29 + 0x14, r.ignore);
            kiln::write32(rdram, ctx->r29 + 0x18, kHit);
            kiln::call(rdram, ctx, cell_segment_query, {kPoints, kPoints + 12, r.mask, r.cell});
        }
    }
    // Runs one member routine with the recording query in the function table, then puts the real
    // one back, so that timed loops do not pay for recording. Earlier recordings are dropped
    // first.
    void record(void (AiBenchWorld::*run)()) {
        g_recorded.clear();
        kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), recording_query);
        (this->*run)();
        kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), cell_segment_query);
    }
    static constexpr uint32_t kSeedWordAddress = 0x80114C80;
};

// The seed whose maze takes a turn of all 100 steps without a complete path (89 queries).
constexpr uint32_t kMazeSeed = 40;

// Walls strewn between the vehicle and its goal (a fixed seed), far enough apart that the side steps
// find room, so that the search walks from wall to wall and forks at each.
void build_maze(AiBenchWorld& w, uint32_t seed) {
    // A linear congruential generator that wraps at 2^32. The upper 16 bits are used because the
    // low ones repeat quickly. Seed 40 gives 2762761 first, whose upper half is 42, so the first
    // wall stands at x 2042.
    uint32_t r = seed;
    auto next = [&](uint32_t n) {
        r = r * 69069u + 1u;
        return (r >> 16) % n;
    };
    for (int32_t k = 0; k < 40; ++k) {
        const auto x = static_cast<int32_t>(2000 + next(6000));
        const auto y = static_cast<int32_t>(-2000 + next(6000));
        const bool tall = next(2) == 0;
        // Just one of the two conditional draws runs for each wall. The maze therefore does not
        // depend on the order in which the compiler evaluates the arguments.
        w.wall(x, y, tall ? 40 : 300 + static_cast<int32_t>(next(500)),
               tall ? 300 + static_cast<int32_t>(next(500)) : 40);
    }
    w.vehicle(0, 1000.0f, 1000.0f, 0);
    kiln::write8(w.rdram, w.v + ai::av::kTargetKind, ai::kTargetPoint);
    // For a point target this word holds the x coordinate, not an object. The goal lies 8000 units
    // straight along x from the vehicle, with the wall centres between x 2000 and 7999.
    kiln::writef32(w.rdram, w.v + ai::av::kTargetObject, 9000.0f);
    kiln::writef32(w.rdram, w.v + ai::av::kTargetY, 1000.0f);
    kiln::call(w.rdram, w.ctx, ai::nav_state_reset, {w.v});
}

// The first turn is recorded and its steps counted, and the real routines are back before timing
// starts. The steps and queries counters describe that one turn, while path and complete are read
// after the last timed turn.
void BM_WorstPlanningTurn(benchmark::State& state) {
    AiBenchWorld w;
    build_maze(w, kMazeSeed);
    g_steps = 0;
    kiln::add_loaded_function(static_cast<int32_t>(kNavSearchStep), counting_step);
    w.record(&AiBenchWorld::plan);
    kiln::add_loaded_function(static_cast<int32_t>(kNavSearchStep), ai::nav_search_step);
    state.counters["steps"] = g_steps;
    for (auto _ : state) w.plan();
    state.counters["queries"] = static_cast<double>(g_recorded.size());
    state.counters["path"] = kiln::read16(w.rdram, w.v + ai::av::kHeldAtTurnEnd);
    state.counters["complete"] = kiln::read32(w.rdram, w.v + ai::av::kSolution) != 0 ? 1 : 0;
}
BENCHMARK(BM_WorstPlanningTurn);

// The same seed gives the same maze and the same recorded turn, but only the replay is timed. The
// gap to BM_WorstPlanningTurn is the planner's own share.
void BM_PlanningTurnsQueriesAlone(benchmark::State& state) {
    AiBenchWorld w;
    build_maze(w, kMazeSeed);
    w.record(&AiBenchWorld::plan);
    for (auto _ : state) w.replay();
    state.counters["queries"] = static_cast<double>(g_recorded.size());
}
BENCHMARK(BM_PlanningTurnsQueriesAlone);

// 24 vehicles on two teams, alternating, within reach of each other in one open cell with a few walls.
void build_relations(AiBenchWorld& w) {
    // The walls reach at most y 1100, while the vehicles stand between y 1500 and 1660, so the
    // straight lines between vehicles cross no wall.
    for (int32_t k = 0; k < 8; ++k) w.wall(1000 * k, 500 * (k % 3), 100, 100);
    for (uint32_t s = 0; s < 24; ++s)
        w.vehicle(s, 300.0f * static_cast<float>(s), 1500.0f + 40.0f * static_cast<float>(s % 5), s % 2);
    kiln::writef32(w.rdram, 0x800718A0, 1.0f);
    kiln::writef32(w.rdram, 0x800718A4, 2.0f);
    kiln::writef32(w.rdram, 0x800718A8, 1000.0f);
    kiln::writef32(w.rdram, 0x800718AC, 10.0f);
    kiln::call(w.rdram, w.ctx, ai::pair_table_init);
}

void relations_call(AiBenchWorld& w) {
    // The cursor stands on the last pair, 275, so the next call starts again at pair 0. Left
    // alone, successive calls would walk through the four groups of 69 in turn, and iterations
    // would differ.
    kiln::write16(w.rdram, ai::kPairCursor, ai::kPairs - 1);  // the same 69 pairs every time
    kiln::call(w.rdram, w.ctx, ai::pair_relations_update);
}

void BM_PairRelationsUpdate(benchmark::State& state) {
    AiBenchWorld w;
    build_relations(w);
    // Recording is done by hand here because relations_call is a free function and record() takes
    // a member of the world.
    g_recorded.clear();
    kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), recording_query);
    relations_call(w);
    kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), cell_segment_query);
    for (auto _ : state) relations_call(w);
    state.counters["queries"] = static_cast<double>(g_recorded.size());
}
BENCHMARK(BM_PairRelationsUpdate);

void BM_RelationsQueriesAlone(benchmark::State& state) {
    AiBenchWorld w;
    build_relations(w);
    g_recorded.clear();
    kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), recording_query);
    relations_call(w);
    kiln::add_loaded_function(static_cast<int32_t>(kCellSegmentQuery), cell_segment_query);
    // As many queries as pairs: the recorded ones cycled up to 69.
    const std::vector<Recorded> made = g_recorded;
    // The recording was copied before this clear, since replay() reads its queries from the shared
    // list, which is now refilled.
    g_recorded.clear();
    // Needs at least one recorded query, as the remainder by zero is undefined; the alternating
    // teams provide enemy pairs. With 36 queries made, for example, k = 36 would take the first
    // one again.
    for (uint32_t k = 0; k < ai::kPairsPerFrame; ++k) g_recorded.push_back(made[k % made.size()]);
    for (auto _ : state) w.replay();
    state.counters["queries"] = static_cast<double>(g_recorded.size());
}
BENCHMARK(BM_RelationsQueriesAlone);

}  // namespace
