// The AI controller (object class 5): its block, the planning turn it gives one tank or vehicle per
// frame, and the refresh ring that keeps each tank's current vehicle. Ring entries hold an object with
// its serial, so an object that was freed and reused is never taken for the old one.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"
#include "world/bump_heap.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::write16;
using kiln::write32;
using kiln::write8;

constexpr uint32_t kControllerClass = 5;
constexpr uint32_t kVehicleClass = 4;
constexpr uint32_t kClass28 = 28;
constexpr uint32_t kClass28Owner = 0x1B;  // u8 tank index of a class-28 object
constexpr int32_t kBookkeepingFrame = 100;

uint32_t entry_at(uint32_t ring, uint32_t index) { return ring + ring::kEntries + ring::kEntrySize * index; }

// The entry still names the object it was filled with, and that object is a tank record or a
// vehicle object that still has its vehicle.
bool entry_valid(uint8_t* rdram, uint32_t entry) {
    const uint32_t object = read32(rdram, entry);
    if (object == 0 || read32(rdram, object) != read32(rdram, entry + 4)) return false;
    const uint32_t tag = read32(rdram, object + 4);
    return tag == kTankTag || (tag == kVehicleClass && read32(rdram, object + 0xC) != 0);
}

void set_entry(uint8_t* rdram, uint32_t entry, uint32_t object) {
    write32(rdram, entry, object);
    write32(rdram, entry + 4, object == 0 ? 0 : read32(rdram, object));
}

void count_class28(uint8_t* rdram, RegisterContext* ctx, uint32_t b) {
    const uint32_t first = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, kClass28});
    if (first == 0) return;
    // An owner-less object has no tank record to take a team from.
    const uint32_t tank = tank_record(read8(rdram, first + kClass28Owner));
    write32(rdram, b + block::kClass28Team, tank == 0 ? 0 : read32(rdram, tank + kTankTeam));
    uint16_t count = 0;
    for (uint32_t o = first; o != 0; o = call_at_u32(rdram, ctx, kObjpoolListFirst, {o, kClass28})) ++count;
    write16(rdram, b + block::kClass28Count, count);
}

}  // namespace

void objlist_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = call_at_u32(rdram, ctx, kBumpAlloc8, {block::kSize});
    write32(rdram, kSceneWord, b);
    if (b == 0) return;
    const uint32_t object = call_at_u32(rdram, ctx, kObjpoolAlloc, {kControllerClass, 12});
    if (object == 0) return;
    call_at(rdram, ctx, kPathPoolInit, {b});
    for (uint32_t r : {block::kPlanRing, block::kRefreshRing}) {
        write8(rdram, b + r + ring::kEnabled, 1);
        write8(rdram, b + r + ring::kStarted, 0);
        write16(rdram, b + r + ring::kIndex, 0);
        for (uint32_t i = 0; i < ring::kEntryCount; ++i) {
            write32(rdram, entry_at(b + r, i), 0);
            write32(rdram, entry_at(b + r, i) + 4, 0);
        }
    }
    write32(rdram, b + block::kOwnEntry, object);
    write32(rdram, b + block::kOwnEntry + 4, 0);
    write8(rdram, b + block::kBookkeepingDone, 0);
    write16(rdram, b + block::kClass28Count, 0);
    write32(rdram, b + block::kClass28Team, 0);
}

void ai_controller_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t b = read32(rdram, kSceneWord);
    if (b == 0) {
        write32(rdram, result, 1);
        return;
    }
    call_at(rdram, ctx, kPairRelationsUpdate);

    const uint32_t turn = call_at_u32(rdram, ctx, kTurnRingNext, {b + block::kPlanRing});
    const uint32_t object = read32(rdram, turn);
    const uint32_t tag = object == 0 ? 0 : read32(rdram, object + 4);
    if (tag == kControllerClass) {
        if (read8(rdram, b + block::kBookkeepingDone) == 0 &&
            kiln::reads32(rdram, kFrameCounter) >= kBookkeepingFrame) {
            const int32_t game_type = kiln::reads32(rdram, kGameType);
            if (game_type == 4 || game_type == 10) count_class28(rdram, ctx, b);
            write8(rdram, b + block::kBookkeepingDone, 1);
        }
    } else if (tag == kVehicleClass) {
        call_at(rdram, ctx, kAiVehicleTurn, {object});
    } else if (tag == kTankTag) {
        call_at(rdram, ctx, kTankCommandUpdate, {object});
    }

    // The walk ends on the controller's own entry, which follows the last tank: at most one call per
    // tank, the ring's first entry once more, and the own entry. A match without tanks never reaches
    // the own entry, so the walk stops there after as many calls as a ring has entries.
    for (uint32_t n = 0; n <= ring::kEntryCount + 1; ++n) {
        const uint32_t entry = call_at_u32(rdram, ctx, kTurnRingNext, {b + block::kRefreshRing});
        if (entry == b + block::kOwnEntry) break;
        const uint32_t o = read32(rdram, entry);
        const uint32_t t = o == 0 ? 0 : read32(rdram, o + 4);
        if (t == kControllerClass) break;
        if (t == kVehicleClass) call_at(rdram, ctx, kAiTurnSpare, {o});
    }
}

void turn_ring_next(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint16_t index = read16(rdram, r + ring::kIndex);
    if (read8(rdram, r + ring::kStarted) == 0) {
        write8(rdram, r + ring::kStarted, 1);
        const uint32_t entry = entry_at(r, index);
        if (!entry_valid(rdram, entry)) set_entry(rdram, entry, tank_record(index));
        kiln::ret_u32(ctx, entry);
        return;
    }
    const auto next = static_cast<uint16_t>(index + 1);
    const uint8_t tanks = read8(rdram, kTankCount);
    write16(rdram, r + ring::kIndex, next);
    if (next == tanks) {
        kiln::ret_u32(ctx, read32(rdram, kSceneWord) + block::kOwnEntry);
        return;
    }
    const uint16_t i = next < tanks ? next : 0;
    if (next > tanks) write16(rdram, r + ring::kIndex, 0);
    kiln::ret_u32(ctx, call_at_u32(rdram, ctx, kTurnRingRefresh, {r, i}));
}

void turn_ring_refresh(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const auto i = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t entry = entry_at(r, i);
    const uint32_t tank = tank_record(i);
    if (entry_valid(rdram, entry)) {
        kiln::StackFrame frame(ctx, kOutgoingArgs);
        const uint32_t object = read32(rdram, entry);
        uint32_t v = 0;
        if (read32(rdram, object + 4) == kTankTag) {
            v = call_at_u32(rdram, ctx, kTankVehiclesWalkFiltered, {tank, 0, vflag::kInUse, 0, 0});
        } else {
            v = call_at_u32(rdram, ctx, kTankVehiclesWalkFiltered,
                            {tank, read32(rdram, object + 0xC), vflag::kInUse, vflag::kPad, 0});
        }
        if (v != 0) {
            set_entry(rdram, entry, read32(rdram, v + veh::kObject));
            kiln::ret_u32(ctx, entry);
            return;
        }
    }
    set_entry(rdram, entry, tank);
    kiln::ret_u32(ctx, entry);
}

}  // namespace game::ai
