// Helpers of the control-kind changes: dropping a vehicle from every relation mask, collecting the
// vehicles of a slot mask by team, the first slot of a mask, and the resets of the steering and the
// stuck detector.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::write16;
using kiln::write32;
using kiln::writef32;

// Reacts to a vehicle changing its control kind and supplies the helpers for that, working on
// records in emulated memory. func_80089F40 receives the old and the new kind: leaving kind 4 sets
// up the first AI state, entering kind 4 drops the relations and the path, and after that the
// probe and the player-driven mask follow the new kind. Helpers are reached by routine address
// through call_at, with arguments and results in the register context. Relations are slot masks
// stored in the vehicles, so dropping one means editing the masks of the others too. A first state
// that cannot be entered at once waits behind state 25.
constexpr uint32_t kListSize = 4 + 4 * kVehicleSlots;
constexpr uint32_t kAiParamRecords = 0x80125C30;  // 24 bytes per AI level of a tank
constexpr uint32_t kTankAiLevel = 0x1F0;
constexpr uint32_t kGoalCandidate = 0x0B0;
constexpr int32_t kKindSetUp = 4;
constexpr uint32_t kTypeCircling = 11;
constexpr uint8_t kCirclingStatus = 0x20;
constexpr uint32_t kFirstState = 27;
constexpr uint32_t kExitState = 25;
constexpr uint32_t kExitSteering = 0x100;
// An address, unlike the constants above: the limit is read from there when the drive-out starts.
constexpr uint32_t kExitLimit = 0x80071380;

bool computer_driven(int32_t kind) { return kind == 1 || kind == 2; }
// Kind 3 counts as player-driven only while the kPad flag is set. Without it, kind 3 belongs to
// neither group, like kind 4, so a change between those two moves neither the probe nor the mask.
bool player_driven(int32_t kind, uint32_t flags) { return kind == 0 || (kind == 3 && (flags & vflag::kPad) != 0); }

// The first AI state of a vehicle being set up: by its creation request, or state 27 (a circling
// type keeps its state and gets the status the circle state reads).
void set_up(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t request) {
    write32(rdram, v + kGoalCandidate, 0);
    call_at(rdram, ctx, kMoveTargetReset, {v + av::kArrivalRadius});
    call_at(rdram, ctx, kGoalRecordReset, {v + goal::kX});
    call_at(rdram, ctx, kAiTimerReset, {v + timer::kState});
    // Cleared before the branches, because the circling type puts its own status into the same
    // byte below.
    kiln::write8(rdram, v + veh::kAiStatus, 0);
    if (request == 0) {
        if (read32(rdram, v + veh::kType) == kTypeCircling) {
            kiln::write8(rdram, v + veh::kAiStatus, kCirclingStatus);
        } else {
            call_at(rdram, ctx, kFunc80086208, {v, kFirstState});
        }
        return;
    }
    // Takes the address of the state word, not of the vehicle. The old state is gone before the
    // requested one is entered.
    call_at(rdram, ctx, kAiStateClear, {v + veh::kAiState});
    // A vehicle without tank record has no AI level of its own: the first parameter record.
    const uint32_t tank = read32(rdram, v + veh::kTank);
    const uint32_t level = tank == 0 ? 0 : read32(rdram, tank + kTankAiLevel);
    // Records are 24 bytes apart, so level 3 reads from 72 bytes past the first.
    call_at(rdram, ctx, kAiParamsApply, {v, kAiParamRecords + 24 * level});
    call_at(rdram, ctx, kNavStateReset, {v});
    call_at(rdram, ctx, kNavSteerReset, {v});
    // The look point starts at the vehicle's own position. The coordinates are copied as words,
    // which keeps their bits unchanged.
    write32(rdram, v + veh::kLookX, read32(rdram, v + veh::kX));
    write32(rdram, v + veh::kLookY, read32(rdram, v + veh::kY));
    const uint32_t state = read32(rdram, request + 0x18);
    // These five states are entered directly. Any other one first drives out in state 25 and is
    // kept for later: a request for 9 leaves the AI state at 25 and 9 in kAfter.
    if (state == 7 || state == 8 || state == 14 || state == 15 || state == 16) {
        call_at(rdram, ctx, kFunc80086208, {v, state});
    } else {
        call_at(rdram, ctx, kAiEnterExit, {v, state});
    }
}

}  // namespace

// Writes the count at +0 of the list and the vehicle addresses from +4 on, in slot order. The
// caller provides room for kVehicleSlots addresses plus the count, as nothing here checks the
// size. The fifth argument comes from the stack.
void vehicles_collect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t team = kiln::arg_u32(ctx, 2);
    const bool same = kiln::arg_u32(ctx, 3) != 0;
    const bool other = kiln::stack_arg_u32(rdram, ctx, 4) != 0;
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < kVehicleSlots; ++slot) {
        const uint32_t v = vehicle_at(slot);
        // A set mask bit is not enough: masks may name slots that are no longer in use.
        if ((mask & (1u << slot)) == 0 || (read32(rdram, v + veh::kFlags) & vflag::kInUse) == 0) continue;
        const uint32_t t = vehicle_team(rdram, v);
        if (t == 0) continue;  // no team: neither of the own nor of another
        // The two switches are independent: both set takes vehicles of either side, both clear
        // leaves an empty list with count 0.
        if ((t == team && same) || (t != team && other)) write32(rdram, list + 4 + 4 * count++, v);
    }
    write32(rdram, list, count);
    kiln::ret_u32(ctx, count & 0xFFFFu);
}

// Removes the vehicle's bit from the ally masks of its allies and the enemy masks of its enemies.
// The team filter applies on top of the masks, so a vehicle of another team that stands in kAllies
// is left alone. A vehicle without a team collects no allies, but still the enemies that have one.
void vehicle_relations_drop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // The list lies in this frame above the area for outgoing arguments, because the collecting
    // call gets its fifth argument through that area. kListSize covers the largest list, one
    // address per slot.
    kiln::StackFrame frame(ctx, kOutgoingArgs + kListSize);
    const uint32_t list = frame.base() + kOutgoingArgs;
    const uint32_t team = vehicle_team(rdram, v);
    const uint32_t bit = read32(rdram, v + veh::kSlotBit);
    struct Drop {
        uint32_t mask;
        uint32_t same, other;
    };
    // The pair of switches selects the side: 1, 0 takes the own team for the ally masks and 0, 1
    // the other teams for the enemy masks.
    for (const Drop& d : {Drop{av::kAllies, 1, 0}, Drop{av::kEnemies, 0, 1}}) {
        const uint32_t n =
            call_at_u32(rdram, ctx, kVehiclesCollect, {list, read32(rdram, v + d.mask), team, d.same, d.other}) &
            0xFFFFu;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t o = read32(rdram, list + 4 + 4 * k);
            write32(rdram, o + d.mask, read32(rdram, o + d.mask) & ~bit);
        }
    }
    // The own masks are cleared last, since the loop above reads them to find the vehicles to
    // edit.
    write32(rdram, v + av::kAllies, 0);
    write32(rdram, v + av::kEnemies, 0);
}

void mask_lowest_slot(uint8_t*, RegisterContext* ctx) {
    uint32_t mask = kiln::arg_u32(ctx, 0);
    uint32_t index = 0;
    // Callers test the mask first; an empty one would never end on the console and ends at 32 here.
    while ((mask & 1u) == 0 && index < 32) {
        mask >>= 1;
        ++index;
    }
    kiln::ret_u32(ctx, index);
}

// Zero has to be caught here: the slot search would end at 32 for it, and that is no vehicle slot.
// For 0xC00 the search gives 10, so the vehicle of slot 10 is returned.
void mask_first_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t mask = kiln::arg_u32(ctx, 0);
    if (mask == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::ret_u32(ctx, vehicle_at(call_at_u32(rdram, ctx, kMaskLowestSlot, {mask})));
}

void word_clear(uint8_t* rdram, RegisterContext* ctx) { write32(rdram, kiln::arg_u32(ctx, 0), 0); }

void nav_steer_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write16(rdram, v + nav::kSteer130, 0);
    write16(rdram, v + av::kPathChanged, 0);
    writef32(rdram, v + nav::kSteer12C, 0.0f);
    writef32(rdram, v + nav::kSteer128, 0.0f);
    // The stuck record is part of the vehicle, and its routine takes the address of the record.
    call_at(rdram, ctx, kNavStuckReset, {v + nav::kStuck});
    write32(rdram, v + nav::kBackOffEnd, 0);
}

void nav_stuck_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    write32(rdram, s + 0x0C, 0);
    // A halfword write: the two bytes after it keep their value, and so do those after +0x08.
    write16(rdram, s + 0x00, 0xFFFF);
    write16(rdram, s + 0x08, 0);
    // Starts at the current frame, not at 0, so a time measured from it begins now.
    write32(rdram, s + 0x04, read32(rdram, kFrameCounter));
    writef32(rdram, s + 0x14, 0.0f);
    writef32(rdram, s + 0x10, 0.0f);
}

}  // namespace game::ai

namespace game::ai {

void func_80089F40(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t old_kind = kiln::arg_s32(ctx, 1);
    const int32_t new_kind = kiln::arg_s32(ctx, 2);
    const uint32_t request = kiln::arg_u32(ctx, 3);
    // Comes before everything else, so 4 to 4 does not set the vehicle up again, even with a
    // request.
    if (old_kind == new_kind) return;
    // Runs for any new kind, a player's included, and before the probe is attached below.
    if (old_kind == kKindSetUp) set_up(rdram, ctx, v, request);
    if (new_kind == kKindSetUp) {
        call_at(rdram, ctx, kVehicleRelationsDrop, {v});
        // Without a controller there is no pool to give path nodes back to.
        if (read32(rdram, kSceneWord) != 0) call_at(rdram, ctx, kNavPathClear, {v});
    }
    const bool was_computer = computer_driven(old_kind);
    const bool is_computer = computer_driven(new_kind);
    // Only a change of group counts: 1 to 2 stays computer-driven and keeps its probe, 0 to 1
    // attaches it and 2 to 0 detaches it.
    if (was_computer && !is_computer) call_at(rdram, ctx, kProbeDetach, {v});
    if (!was_computer && is_computer) call_at(rdram, ctx, kProbeAttach, {v});
    // Read after the set-up, which may have changed the flags. Both kinds are judged by this one
    // value, so 0 to 3 with kPad set leaves the mask as it is.
    const uint32_t flags = read32(rdram, v + veh::kFlags);
    const bool was_player = player_driven(old_kind, flags);
    const bool is_player = player_driven(new_kind, flags);
    if (was_player != is_player) {
        const uint32_t bit = read32(rdram, v + veh::kSlotBit);
        const uint32_t mask = read32(rdram, kPlayerDrivenMask);
        write32(rdram, kPlayerDrivenMask, is_player ? mask | bit : mask & ~bit);
    }
}

// The argument points at the state word inside the vehicle. Subtracting kAiState leads back to the
// start of the record and from there to the status byte, so no other address may be passed.
void ai_state_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = kiln::arg_u32(ctx, 0);
    write32(rdram, state, 0);
    kiln::write8(rdram, state - veh::kAiState + veh::kAiStatus, 0);
}

void ai_enter_exit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t after = kiln::arg_u32(ctx, 1);
    // Written directly, not through the entry routine that the other states use.
    write32(rdram, v + veh::kAiState, kExitState);
    call_at(rdram, ctx, kAiExitSetup, {v, after});
}

void ai_exit_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t after = kiln::arg_u32(ctx, 1);
    write32(rdram, v + exit_state::kMode, 1);
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) | kExitSteering);
    // The drive-out ends 60 frames from now: started at frame 1000, it holds 1060.
    write32(rdram, v + exit_state::kEnd, read32(rdram, kFrameCounter) + 60);
    write32(rdram, v + exit_state::kLimit, read32(rdram, kExitLimit));
    write32(rdram, v + exit_state::kX, read32(rdram, v + veh::kX));
    write32(rdram, v + exit_state::kY, read32(rdram, v + veh::kY));
    call_at(rdram, ctx, kVec2FromAngle,
            {v + exit_state::kStep, kiln::f32_bits(5.0f), kiln::read16(rdram, v + veh::kHeading)});
    // The requested state is kept here while the vehicle is in state 25.
    write32(rdram, v + exit_state::kAfter, after);
    call_at(rdram, ctx, kMoveTargetClear, {v});
    call_at(rdram, ctx, kGoalClearKind1, {v});
}

}  // namespace game::ai
