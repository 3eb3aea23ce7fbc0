// A frame of vehicle movement: 16 vehicles driving at full throttle among 1,400 cell entities of a
// 32,000-unit level (the rest are fixed blocks), each with its ground contact. One frame should stay
// under 50 microseconds.
#include "motion/motion.hpp"

#include <array>
#include <random>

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

// The regions must not overlap when the counts grow. 16 motion records of 0x80 bytes take 0x800 of
// the 0x2000 before kPositions, and 16 pool records of 0x44 take 0x440 of the 0x1000 before
// kHeights.
constexpr uint32_t kBlock = 0x80300000;
constexpr uint32_t kVehicles = 16;
constexpr uint32_t kEntities = 1400;
constexpr uint32_t kMotions = 0x80320000;  // 0x80 bytes each
constexpr uint32_t kPositions = 0x80322000;
constexpr uint32_t kPools = 0x80323000;
constexpr uint32_t kHeights = 0x80324000;

// Takes the place of game routines that the movement step calls. It leaves the registers
// untouched, so a caller that reads a result gets whatever v0 held. The step needs such a result
// only for contacts of kDeadlyKind, which this world does not place.
void nothing(uint8_t*, RegisterContext*) {}

struct MoveWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    std::array<uint32_t, kVehicles> own{};

    MoveWorld() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        for (uint32_t vram :
             {kVehicleCollisionResponse, kObjectHitNotify, kClass1LeadingCar, kRumbleRequest, 0x80097FB4u, 0x8009660Cu})
            kiln::add_loaded_function(static_cast<int32_t>(vram), nothing);
        testing::plant_sine_table(rdram);
        testing::plant_angle_constants(rdram);
        constexpr std::array<uint16_t, 4> kOffsets = {0, 512, 0, 512};
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write16(rdram, kCellCornerOffsetX + 2 * l, kOffsets[l]);
            kiln::write16(rdram, kCellCornerOffsetY + 2 * l, kOffsets[(l + 2) % 4]);
        }
        for (uint32_t a : {0x80073074u, 0x80073078u, 0x8007307Cu, 0x80073080u, 0x80073084u, 0x80073088u})
            kiln::writef32(rdram, a, 1.0f);
        // A frame step of 1 makes speed the distance covered per frame. The speed factor that
        // means "ignore" is -1, so the vehicles' factor of 1 is multiplied in.
        kiln::writef32(rdram, 0x80219488, 1.0f);
        kiln::writef32(rdram, 0x8007312C, -1.0f);
        // With this sweep margin a 40 x 40 footprint is tested every 20 - 1 = 19 units. A vehicle
        // at its top speed of 30 therefore needs two tests when nothing is in its way.
        kiln::writef32(rdram, 0x80073130, 1.0f);
        kiln::writef32(rdram, 0x80073148, 0.5f);
        kiln::writef32(rdram, 0x80073118, 0.01f);
        kiln::writef32(rdram, 0x80073128, 1.0f);
        kiln::writef32(rdram, 0x80073180, 4.0f);
        kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
        kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
        kiln::write32(rdram, kNodeTable, kBlock);
        kiln::write8(rdram, kBlock + level_block::kAreaCount, 1);
        const uint32_t a = kBlock + level_block::kAreas;
        // The corners are stored as 16-bit two's complement, hence the casts of the negative ones.
        kiln::write16(rdram, a + area::kX0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kY0, static_cast<uint16_t>(-16000));
        kiln::write16(rdram, a + area::kX1, 16000);
        kiln::write16(rdram, a + area::kY1, 16000);
        kiln::call(rdram, ctx, cell_grid_init);
        // The fixed seed gives one build the same layout on every run, so timings can be compared.
        std::mt19937 rng(11);
        std::uniform_int_distribution<int32_t> pos(-15000, 15000), half(10, 100);
        auto place = [&](int32_t x, int32_t y, int32_t hx, int32_t hy, uint32_t kind, uint32_t owner) {
            return kiln::call_u32(
                rdram, ctx, cell_entity_place,
                {owner, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, static_cast<uint32_t>(-hx),
                 static_cast<uint32_t>(hx), static_cast<uint32_t>(-hy), static_cast<uint32_t>(hy), 0, 50, 0, kind, 0});
        };
        // The vehicles start in a row from x -12000 to 12000, all within the area.
        for (uint32_t v = 0; v < kVehicles; ++v) {
            const int32_t x = -12000 + 1600 * static_cast<int32_t>(v), y = 0;
            own[v] = place(x, y, 20, 20, 1, kPools + 0x44 * v);
            const uint32_t m = kMotions + 0x80 * v;
            // From rest a driven vehicle gains 3 in the first frame, then loses 1 and gains 3 in
            // each later one, until the clamp in the drive step holds it at 30.
            kiln::writef32(rdram, m + motion::kTopSpeed, 30.0f);
            kiln::writef32(rdram, m + motion::kAccel, 3.0f);
            kiln::writef32(rdram, m + motion::kDecel, 1.0f);
            kiln::writef32(rdram, m + motion::kSpeedFactor, 1.0f);
            kiln::writef32(rdram, m + motion::kGravity, 1.0f);
            kiln::write16(rdram, m + motion::kMass, 10);
            kiln::writef32(rdram, kPositions + 16 * v, static_cast<float>(x));
            kiln::writef32(rdram, kPositions + 16 * v + 4, static_cast<float>(y));
            kiln::write32(rdram, kPools + 0x44 * v + 4, 4);
        }
        for (uint32_t e = kVehicles; e < kEntities; ++e) {
            // Every third entity is a surface for the ground contact. Kind 0x20 is not in
            // kMoveKindMask, so the sweep passes over it, while kind 1 blocks.
            const uint32_t kind = e % 3 == 0 ? 0x20 : 1;
            place(pos(rng), pos(rng) % 14000 + (pos(rng) > 0 ? 500 : -500), half(rng), half(rng), kind, 0);
        }
    }

    void frame(uint32_t n) {
        for (uint32_t v = 0; v < kVehicles; ++v) {
            const uint32_t m = kMotions + 0x80 * v;
            const uint32_t p = kPositions + 16 * v;
            kiln::write64(rdram, p + 8, kiln::read64(rdram, p));  // the start of the frame
            // The vehicles fan out over the full circle, 0x1000 apart, and turn by 0x40 a frame.
            // The cast wraps the angle, so a full turn takes 1,024 frames.
            const auto heading = static_cast<uint16_t>(0x1000 * v + 0x40 * n);
            kiln::call(rdram, ctx, tank_move_update,
                       {m, kiln::f32_bits(1.0f), heading, p, p + 8, own[v], kPools + 0x44 * v, 0});
            kiln::call(rdram, ctx, ground_contact_update, {m, own[v], kHeights + 4 * v});
        }
    }
};

// The world is built before the timed loop and keeps its state between iterations, so vehicles
// travel on and meet new blocks. Items are vehicles, 16 for each frame.
void BM_SixteenVehiclesMoveAmong1400Entities(benchmark::State& state) {
    MoveWorld w;
    uint32_t n = 0;
    for (auto _ : state) w.frame(n++);
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_SixteenVehiclesMoveAmong1400Entities)->Unit(benchmark::kMicrosecond);

}  // namespace
