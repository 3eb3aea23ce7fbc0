// The goal update of a computer-driven vehicle, once per AI turn: the current goal kept while it is
// valid, else an enemy vehicle of the enemy mask (players first, lowest slot first), else the class-16
// object held as candidate, else back to searching (kind 1).
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::read8;
using kiln::write16;
using kiln::write32;
using kiln::write8;

// Rechecks the goal held in a vehicle's record and refreshes its point from the object, so that a
// moving target stays tracked. The update first drops the valid flag, then each successful path
// sets it again and returns at once. Kinds 5 and 6 are tested on their own; when they fail they
// fall into the same search as kinds 1 to 4. A search that finds nothing ends in the kind-1 clear.
constexpr uint32_t kResetParam = 0x800716B0;
constexpr uint32_t kGoalCandidate = 0x0B0;  // class-16 object held as goal candidate

bool flag_test(uint8_t* rdram, RegisterContext* ctx, uint32_t o) {
    return call_at_u32(rdram, ctx, kObjectFlagTest, {o}) != 0;
}

// Copies the two coordinates as raw words, so the float bits arrive unchanged; y must lie directly
// after x at the source.
void take_point(uint8_t* rdram, uint32_t v, uint32_t from) {
    write32(rdram, v + goal::kX, read32(rdram, from));
    write32(rdram, v + goal::kY, read32(rdram, from + 4));
    write8(rdram, v + goal::kValid, 1);
}

}  // namespace

void goal_record_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t g = kiln::arg_u32(ctx, 0);
    // The argument points at the x field inside the vehicle's record, so it is rebased for the
    // record offsets to apply.
    const uint32_t v = g - goal::kX;
    write8(rdram, v + goal::kValid, 0);
    write32(rdram, v + goal::kBurstEnd, 0);
    write32(rdram, v + goal::kNextBurst, 0);
    write16(rdram, v + goal::kE4, 0);
    write8(rdram, v + goal::kLastWeapon, 0);
    write8(rdram, v + goal::kShots, 0);
    write8(rdram, v + goal::kKind, 0);
    kiln::writef32(rdram, v + goal::kX, 0.0f);
    kiln::writef32(rdram, v + goal::kY, 0.0f);
    write32(rdram, v + goal::kParam, read32(rdram, kResetParam));
}

void object_has_data(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t o = kiln::arg_u32(ctx, 0);
    kiln::ret_u32(ctx, o != 0 && read32(rdram, o + 0xC) != 0 ? 1 : 0);
}

// Has no zero check and reads through the pointer at +0x20, so object_has_data has to pass first.
void object_state7_test(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t o = kiln::arg_u32(ctx, 0);
    kiln::ret_u32(ctx, read8(rdram, read32(rdram, o + 0x20) + 0x3D) == 7 ? 1 : 0);
}

void func_80088CA8(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint8_t kind = read8(rdram, v + goal::kKind);
    const uint32_t o = read32(rdram, v + goal::kObject);
    write8(rdram, v + goal::kValid, 0);
    // Kinds 0 and above 6 leave with the goal invalid and the kind unchanged: a kind-0 vehicle
    // never starts a search here.
    if (kind == 0 || kind > 6) return;
    if (kind == 6) {
        if (o != 0 && read32(rdram, o + 4) == 28 && kiln::reads16(rdram, o + 0x1C) > 0) {
            take_point(rdram, v, o + 0xC);
            return;
        }
    } else if (kind == 5) {
        // The order of the && matters for a zero object. Only the flag is restored; x and y stay
        // as goal_set_record stored them.
        if (call_at_u32(rdram, ctx, kObjectHasData, {o}) != 0 && call_at_u32(rdram, ctx, kObjectState7Test, {o}) == 0) {
            write8(rdram, v + goal::kValid, 1);
            return;
        }
    }
    const uint32_t enemies = read32(rdram, v + av::kEnemies);
    if (flag_test(rdram, ctx, v) && (enemies != 0 || read32(rdram, v + kGoalCandidate) != 0)) {
        // A kind-2 goal still in the mask is kept even when a player's vehicle is there too;
        // players come first only in a new search.
        if ((kind == 2 || kind == 3) && o != 0 && (read32(rdram, o + veh::kSlotBit) & enemies) != 0 &&
            flag_test(rdram, ctx, o)) {
            take_point(rdram, v, o + veh::kLookX);
            return;
        }
        if (kind == 4 && call_at_u32(rdram, ctx, kTargetIsValid, {v, o}) != 0) {
            take_point(rdram, v, o + 0xC);
            return;
        }
        if (enemies != 0) {
            const uint32_t players = read32(rdram, kPlayerDrivenMask);
            // With enemies 0x3C and players 0x10 the first mask is 0x10, slot 4, kind 3. With
            // enemies 0x0C it is empty, and the second mask 0x0C gives slot 2, kind 2.
            uint32_t t = call_at_u32(rdram, ctx, kMaskFirstVehicle, {enemies & players});
            uint8_t new_kind = flag_test(rdram, ctx, t) ? 3 : 0;
            if (new_kind == 0) {
                t = call_at_u32(rdram, ctx, kMaskFirstVehicle, {enemies & ~players});
                if (flag_test(rdram, ctx, t)) new_kind = 2;
            }
            if (new_kind != 0) {
                // Changing target this way leaves the burst times, shot count and parameter as
                // they were.
                write8(rdram, v + goal::kKind, new_kind);
                write32(rdram, v + goal::kObject, t);
                take_point(rdram, v, t + veh::kLookX);
                return;
            }
        }
        const uint32_t candidate = read32(rdram, v + kGoalCandidate);
        if (call_at_u32(rdram, ctx, kTargetIsValid, {v, candidate}) != 0) {
            write8(rdram, v + goal::kKind, 4);
            write32(rdram, v + goal::kObject, candidate);
            take_point(rdram, v, candidate + 0xC);
            return;
        }
        write32(rdram, v + kGoalCandidate, 0);
    }
    // A vehicle already of kind 1 is not cleared again, so its firing fields are not wiped on
    // every turn.
    if (read8(rdram, v + goal::kValid) == 0 && read8(rdram, v + goal::kKind) != 1) {
        call_at(rdram, ctx, kGoalClearKind1, {v});
    }
}

}  // namespace game::ai
