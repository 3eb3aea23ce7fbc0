// One frame of the vehicle code: class4_update and class4_draw for a full table of 24 vehicles (half of
// them pad-driven, every part kind drawn once) with every neighbouring routine empty, against 3,600
// empty calls through the function table, the cost of as many calls as the frame makes. The frame
// should stay within three times the calls.
#include "vehicles/vehicles.hpp"

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "objects/object_pool.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace {

using namespace game;

// Every routine outside the vehicle code that a frame of it calls.
constexpr uint32_t kNeighbours[] = {
    0x80085DA8, 0x80087C8C, 0x80087F2C, 0x80089F40, 0x80095C50, 0x80096250, 0x800966D4, 0x800979F4, 0x80097BA4,
    0x80097FB4, 0x80098334, 0x80098B58, 0x800998A8, 0x8009D144, 0x8009D4B0, 0x8009D510, 0x8009D6DC, 0x8009D8A0,
    0x8009D914, 0x8009E948, 0x8009E9C8, 0x8009EEE0, 0x8009EF30, 0x8009EF4C, 0x8009EFD4, 0x8009F090, 0x8009F288,
    0x8009F4B4, 0x8009F538, 0x8009F824, 0x8009F8A0, 0x8009FA04, 0x8009FB68, 0x8009FCCC, 0x8009FF1C, 0x800A2B9C,
    0x800A5BD8, 0x800A6ABC, 0x800A6ADC, 0x800A6B08, 0x800A89B0, 0x800A8B14, 0x800A929C, 0x800A9A44, 0x800A9A98,
    0x800A9B64, 0x800AA058, 0x800AD9A8, 0x800AE184, 0x800AE4D0, 0x800B02D4, 0x800B0364, 0x800B129C, 0x800B1668,
    0x800B1898, 0x800B205C, 0x800B22F8, 0x800B2BE4, 0x800B3748, 0x800B5A10, 0x800B5B28, 0x800B5D1C, 0x800B5DA8,
    0x800B5F30, 0x800B61B8, 0x800B62A4, 0x800B6934, 0x800B69F4, 0x800B74B4, 0x800B88DC, 0x800B9094, 0x800B93A4,
    0x800C8238, 0x800C8B74, 0x800C8EDC, 0x800C8F00, 0x800C924C, 0x800C95A0, 0x800C962C, 0x800CA1A8, 0x800CA620,
    0x800D0858, 0x800D0960, 0x800D5C80, 0x800D7DE0, 0x800D8C60, 0x800DA7D0, 0x800DAAE0, 0x800DC3A8, 0x800DC968,
    0x800E2AEC, 0x800E4F00, 0x800E4F3C, 0x800E75F4, 0x800E7768, 0x800EB720, 0x800EC1F8, 0x800EC790, 0x800EFC70,
    0x800EFDC8, 0x800F0ED0, 0x800F1B30, 0x800F28AC, 0x800F4698, 0x800F6650, 0x800F6ED0, 0x800F8264, 0x800F8660,
    0x80102F10,
};
// Every pad query of the frame is answered with this one address, so all pad-driven vehicles read
// the same pad record.
constexpr uint32_t kPadState = 0x80216DB0;
constexpr uint32_t kEmpty = 0x800FFFF0;  // an address with no routine of its own, for the floor
// Scratch addresses for the hand-made game data: the part list here, the spawn request at
// 0x80310000 and the update's result word at 0x80320000.
constexpr uint32_t kParts = 0x80300000;

// Writes 0 to r2, the MIPS result register, so a caller that reads a result sees 0 and not
// whatever the previous call left there.
void nothing(uint8_t*, RegisterContext* ctx) { ctx->r2 = 0; }
// Answers with the low four bits set. The plain empty routine's 0 would read as a mask with no bit
// in it.
void every_view(uint8_t*, RegisterContext* ctx) { ctx->r2 = 0xF; }
// MIPS keeps 32-bit addresses sign-extended in its 64-bit registers, so 0x80216DB0 is returned as
// 0xFFFFFFFF80216DB0.
void pad_state(uint8_t*, RegisterContext* ctx) { ctx->r2 = kiln::sext32(kPadState); }

// The memory, context and spawned vehicles of one benchmark. Each benchmark builds its own before
// the timed loop, so setup costs nothing in the result, and vehicle state carries over from one
// iteration to the next.
struct Frame {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // Pool object of each vehicle, kept because class4_update and class4_draw take the object and
    // not the vehicle record.
    uint32_t objects[kVehicleRecords] = {};

    // The order matters: code sections are loaded first, the empty routines are registered after
    // that, and only then do the class registration and the spawns run, so those calls already
    // meet the empty routines.
    Frame() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        for (uint32_t reset : {0x800D88F0u, 0x800F5270u, 0x800F756Cu, 0x800EC778u}) {
            kiln::add_loaded_function(static_cast<int32_t>(reset), nothing);
        }
        for (uint32_t a : kNeighbours) kiln::add_loaded_function(static_cast<int32_t>(a), nothing);
        kiln::add_loaded_function(static_cast<int32_t>(0x800ACF20), every_view);
        kiln::add_loaded_function(static_cast<int32_t>(0x800AD14C), every_view);
        kiln::add_loaded_function(static_cast<int32_t>(kInputReadPlayerMerged), pad_state);
        kiln::add_loaded_function(static_cast<int32_t>(kEmpty), nothing);
        kiln::call(rdram, ctx, objclass_register_all);
        // A type that draws one part of every kind; tanks 0 and 1.
        const uint32_t type = vehicle_type_at(1);
        kiln::write32(rdram, type + 0x00, 18);
        kiln::write32(rdram, type + 0x04, kParts);
        // List entries are 8 bytes apart and only their first word, the part kind, is written:
        // kinds 1 to 18, the last at kParts + 136.
        for (uint32_t k = 0; k < 18; ++k) kiln::write32(rdram, kParts + 8 * k, k + 1);
        kiln::write32(rdram, type + vtype::kFlags, vtype::kFlagTurret | vtype::kFlagRotor);
        // Both tanks and the type must be filled in before the spawns below, whose requests name
        // them.
        for (uint32_t t = 0; t < 2; ++t) {
            kiln::writef32(rdram, vehicle_tank_at(t) + vtank::kHpFactor, 1.0f);
            kiln::write8(rdram, vehicle_tank_at(t) + vtank::kIndex, static_cast<uint8_t>(t));
            kiln::write8(rdram, vehicle_tank_at(t) + vtank::kInputEnabled, 1);
        }
        kiln::write16(rdram, type + vtype::kBaseHp, 100);
        const uint32_t request = 0x80310000;
        // The one request is rewritten for each vehicle. Even i gives tank 0, kind 0 and the pad
        // flag; odd i gives tank 1, kind 1 and no flag, so 24 records split into 12 and 12.
        for (uint32_t i = 0; i < kVehicleRecords; ++i) {
            kiln::write8(rdram, request + spawn::kTank, static_cast<uint8_t>(i % 2));
            kiln::write32(rdram, request + spawn::kType, 1);
            kiln::write32(rdram, request + spawn::kKind, i % 2 == 0 ? 0 : 1);
            kiln::write32(rdram, request + spawn::kFlags, i % 2 == 0 ? vflag::kPad : 0);
            const uint32_t v = kiln::call_u32(rdram, ctx, class4_spawn, {request});
            // The first word of a vehicle record is the address of its pool object.
            objects[i] = kiln::read32(rdram, v);
            kiln::write16(rdram, v + veh::kEntity, static_cast<uint16_t>(i));
        }
    }
    void one_frame() {
        const uint32_t result = 0x80320000;
        // Each vehicle is updated and then drawn before the next one's turn. The result word is
        // shared by all of them and is not read here.
        for (uint32_t object : objects) {
            kiln::call(rdram, ctx, class4_update, {object, result});
            kiln::call(rdram, ctx, class4_draw, {object});
        }
    }
};

void BM_VehicleFrame(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) frame.one_frame();
    // Counts vehicles, not frames, so the reported rate is vehicles per second.
    state.SetItemsProcessed(state.iterations() * kVehicleRecords);
}
BENCHMARK(BM_VehicleFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyTableCalls3600(benchmark::State& state) {
    // The same setup as the frame benchmark, so the function table searched here holds the same
    // entries.
    Frame frame;
    for (auto _ : state) {
        for (int i = 0; i < 3600; ++i) call_at(frame.rdram, frame.ctx, kEmpty);
        // A compiler barrier: memory counts as read and written here, so writes made by the loop
        // cannot be dropped as dead.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3600);
}
BENCHMARK(BM_EmptyTableCalls3600)->Unit(benchmark::kMicrosecond);

}  // namespace
