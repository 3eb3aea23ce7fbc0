/*
 * Creates the home bases of game types 1, 3 and 11 and looks after the class 7 objects that belong
 * to them. A base is a pool record with an owner, an area, a position and the head of a list that
 * is linked through the objects themselves. The owner leads to a tank and from there to a team,
 * which decides who may deliver and who is credited. Two routines walk the pool's pending list
 * instead, one to credit teams for objects already at a base and one to set the match limit. All
 * list walks are bounded, so a damaged chain cannot hang the game.
 */
#include "objects/bases.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/carried.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace base;

constexpr uint32_t kBankDescriptorSize = 56;
constexpr uint32_t kBankRecords = 0x10;
// A list of pool records cannot hold more different entries than the pool has, so a walk that gets
// this far is going in a circle.
constexpr uint32_t kListGuard = kObjRecords;

bool base_game_type(const uint8_t* rdram) {
    const int32_t type = game_type(rdram);
    return type == 1 || type == 3 || type == 11;
}

// The index must be a real one: the list's end mark -1 would give an address before the pool, so
// callers test for it first.
uint32_t record_at(int16_t index) { return kObjPool + kObjRecordSize * static_cast<uint32_t>(index); }

// Calls `visit` for every record of class 7 on the pending list.
template <typename Visit>
void each_pending_class7(const uint8_t* rdram, Visit visit) {
    uint32_t guard = 0;
    // The next index is read from the record after the visit, so a visitor must not unlink or free
    // the record it is given.
    for (int16_t at = kiln::reads16(rdram, kObjRunHead); at != -1 && guard < kListGuard;
         at = kiln::reads16(rdram, record_at(at) + obj::kNext), ++guard) {
        if (kiln::read32(rdram, record_at(at) + obj::kClass) == carried::kClass) visit(record_at(at));
    }
}

}  // namespace

// Builds a base from its placement: the pool record first, then its structure, then in types 1 and
// 11 the class 7 object that starts there. Each early return leaves in place what was made before
// it.
[[gnu::noinline, gnu::noipa]] void class20_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x30);
    if (!base_game_type(rdram)) return;
    // The placement names a slot and the slot table maps it to a tank index. An index at or above
    // the tank count has no tank in this match, so no base is made.
    const uint8_t owner = kiln::read8(rdram, kSlotTable + kiln::read8(rdram, placement + 1));
    if (owner >= kiln::read8(rdram, kTankCount)) return;
    const uint32_t home = alloc(rdram, ctx, kClass, kSize);
    if (home == 0) return;
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, home + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write8(rdram, home + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, home + kOwner, owner);
    // The descriptors lie one after another: bank 2 starts 112 bytes into the table.
    const uint32_t descriptor = kiln::read32(rdram, scratch + 4) + kBankDescriptorSize * bank;
    const uint32_t body_record = kiln::read32(rdram, descriptor + kBankRecords) + kiln::read32(rdram, placement + 4);
    const uint32_t structure =
        call_at_u32(rdram, ctx, kClass12Spawn, {body_record, scratch, position, heading, area, bank});
    kiln::write32(rdram, home + kStructure, structure);
    if (structure != 0) {
        // Links the structure back to its base by pool index, the inverse of record_at: a base two
        // records past the pool's start is stored as 2.
        kiln::write16(rdram, structure + kStructureBaseIndex,
                      static_cast<uint16_t>((home - kObjPool) / kObjRecordSize));
    }
    uint32_t model = 0;
    if (game_type(rdram) == 11) {
        model = call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, kiln::read16(rdram, placement + 2)});
    } else if (game_type(rdram) == 1) {
        model = model_entry(rdram, carried::kDefaultModel);
    } else {
        // Game type 3 ends here, with a base and perhaps a structure but no object.
        return;
    }
    call_at(rdram, ctx, kClass7SpawnAtBase, {home, model, carried::kBaseObject});
}

// Applies the same two tests as class20_spawn, the game type and the owner below the tank count,
// so both agree on which slots are in play.
[[gnu::noinline, gnu::noipa]] void placement_slot_active(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = kiln::arg_u32(ctx, 0);
    const bool active = base_game_type(rdram) && kiln::read8(rdram, kSlotTable + slot) < kiln::read8(rdram, kTankCount);
    kiln::ret_u32(ctx, active ? 1 : 0);
}

// Finds the first slot around the base where no listed object stands. If all are taken, the output
// position is left unwritten and nothing reports it, though the area is written either way.
[[gnu::noinline, gnu::noipa]] void base_free_slot(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t home = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t area_out = kiln::arg_u32(ctx, 2);
    kiln::write8(rdram, area_out, kiln::read8(rdram, home + kArea));
    const float hz = kiln::readf32(rdram, home + kZ);
    for (uint32_t i = 0; i < kSlots; ++i) {
        // The offsets are pairs of floats, 8 bytes for each slot: slot 2 has its x at 16 and its y
        // at 20.
        const float cx = kiln::readf32(rdram, home + kX) + kiln::readf32(rdram, carried::kSlotOffsets + 8 * i);
        const float cy = kiln::readf32(rdram, home + kY) + kiln::readf32(rdram, carried::kSlotOffsets + 8 * i + 4);
        bool taken = false;
        uint32_t guard = 0;
        for (uint32_t o = kiln::read32(rdram, home + kList); o != 0 && guard < kListGuard;
             o = kiln::read32(rdram, o + carried::kNext), ++guard) {
            // Exact comparison works for an object that still has the very coordinates computed
            // here; one moved by the smallest amount no longer occupies its slot.
            if (kiln::readf32(rdram, o + carried::kX) == cx && kiln::readf32(rdram, o + carried::kZ) == hz &&
                kiln::readf32(rdram, o + carried::kY) == cy) {
                taken = true;
                break;
            }
        }
        if (taken) continue;
        kiln::writef32(rdram, out, cx);
        kiln::writef32(rdram, out + 4, cy);
        kiln::writef32(rdram, out + 8, hz);
        return;
    }
}

[[gnu::noinline, gnu::noipa]] void base_list_unlink(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t home = kiln::arg_u32(ctx, 0);
    const uint32_t object = kiln::arg_u32(ctx, 1);
    // Read first, because it becomes the new head or the predecessor's link, and the object's own
    // link is cleared at the end.
    const uint32_t after = kiln::read32(rdram, object + carried::kNext);
    if (kiln::read32(rdram, home + kList) == object) {
        kiln::write32(rdram, home + kList, after);
    } else {
        // The game walks to a predecessor it assumes is there; an object that is not on the list
        // would run it off the end.
        uint32_t at = kiln::read32(rdram, home + kList);
        uint32_t guard = 0;
        while (at != 0 && kiln::read32(rdram, at + carried::kNext) != object && guard < kListGuard) {
            at = kiln::read32(rdram, at + carried::kNext);
            ++guard;
        }
        // The object was not found: the list and the object's own link both stay as they were.
        if (at == 0 || guard >= kListGuard) return;
        kiln::write32(rdram, at + carried::kNext, after);
    }
    kiln::write32(rdram, object + carried::kNext, 0);
}

[[gnu::noinline, gnu::noipa]] void base_list_count(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t home = kiln::arg_u32(ctx, 0);
    uint32_t n = 0;
    for (uint32_t o = kiln::read32(rdram, home + kList); o != 0 && n < kListGuard;
         o = kiln::read32(rdram, o + carried::kNext))
        ++n;
    // The count also serves as the walk's bound, so a circular list returns the guard value, cut
    // to 16 bits.
    kiln::ret_u32(ctx, n & 0xFFFF);
}

[[gnu::noinline, gnu::noipa]] void base_deliver_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t home = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint8_t owner = kiln::read8(rdram, home + kOwner);
    // A base without an owner has no team to deliver to.
    if (owner == kNoTank) return;
    const uint32_t t = kiln::read32(rdram, v + veh::kTank);
    // Teams are compared, not tanks, so a vehicle can also deliver at a teammate's base.
    if (team_of(rdram, t) != team_of(rdram, tank_at(owner))) return;
    call_at(rdram, ctx, kClass7DeliverAll, {v, home, owner, t});
}

// Gives a base's team one point for each pending object that is already at that base.
[[gnu::noinline, gnu::noipa]] void bases_credit_placed(uint8_t* rdram, RegisterContext* ctx) {
    each_pending_class7(rdram, [&](uint32_t object) {
        // Returning here skips only this object; the walk goes on with the next.
        if (kiln::read32(rdram, object + carried::kState) != carried::kAtBase) return;
        const uint32_t home = kiln::read32(rdram, object + carried::kHome);
        if (home == 0) return;
        const uint32_t team = team_of(rdram, tank_of(kiln::read8(rdram, home + kOwner)));
        if (team != 0) add_s16(rdram, team + team::kScoreB, 1);
    });
    kiln::ret_u32(ctx, 0xFFFFFFFFu);
}

[[gnu::noinline, gnu::noipa]] void placed_class7_count(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t n = 0;
    each_pending_class7(rdram, [&](uint32_t) { ++n; });
    // Objects count whatever their state, so with 5 of them pending the match limit becomes 5.
    kiln::write32(rdram, kMatchLimit, n);
    kiln::ret_u32(ctx, 0xFFFFFFFFu);
}

}  // namespace game
