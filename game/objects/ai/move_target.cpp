// The move target of a computer-driven vehicle: a point, a vehicle or a class-28 object with an
// arrival radius; its setters, the per-turn tracking of arrival, sight and progress, the stuck
// handling that sends the vehicle on a detour, and the choice of an enemy vehicle to hunt.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads32;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

// Addresses of game words that hold a starting best distance. restart copies whichever its caller
// names, so the clear, the reset and the setters can start from different values.
constexpr uint32_t kBestClear = 0x8007169C;
constexpr uint32_t kBestReset = 0x80071670;
constexpr uint32_t kBestNoEnemy = 0x800716A0;
constexpr uint32_t kBestVehicle = 0x800716A4;
constexpr uint32_t kBestObject = 0x800716A8;
constexpr uint32_t kBestPoint = 0x800716AC;
constexpr uint32_t kBestNoTarget = 0x80071674;
constexpr uint32_t kBestLineClear = 0x80071688;
constexpr EstimateSite kTargetDistance = estimate_site(0x80071678, 0x8007167C, 0x80071680, 0x80071684);
constexpr EstimateSite kPreviousDistance = estimate_site(0x8007168C, 0x80071690, 0x80071694, 0x80071698);
constexpr uint32_t kTrackKinds = 0x2C7007;
constexpr uint32_t kTrackKindsObject = 0x287007;
// Frames the vehicle may go without a new best distance before a detour is asked for. A target set
// at frame 1000 gets its deadline at 1300.
constexpr int32_t kGiveUpFrames = 300;
constexpr uint32_t kDetourState = 24;

int32_t frame_counter(uint8_t* rdram) { return reads32(rdram, kFrameCounter); }

void clear_status(uint8_t* rdram, uint32_t v, uint8_t bits) {
    write8(rdram, v + veh::kAiStatus, static_cast<uint8_t>(read8(rdram, v + veh::kAiStatus) & ~bits));
}

// The stores every setter and reset share, on the sub-record at V + 0xB4.
void restart(uint8_t* rdram, uint32_t v, float radius, uint32_t serial, uint8_t stop, uint32_t best) {
    // Setters write their serial and kind after calling this, since the stores below put both back
    // to a bare state. A caller that stops here leaves the vehicle without a target.
    writef32(rdram, v + av::kArrivalRadius, radius);
    write32(rdram, v + av::kTargetSerial, serial);
    write8(rdram, v + av::kStopFlag, stop);
    write8(rdram, v + av::kTargetKind, kTargetNone);
    write32(rdram, v + av::kBestDistance, read32(rdram, best));
    write32(rdram, v + av::kGiveUpFrame, static_cast<uint32_t>(frame_counter(rdram) + kGiveUpFrames));
}

// A vehicle without a tank reads as team 0, so two such vehicles compare as being on the same
// side.
uint32_t team_of_tank(uint8_t* rdram, uint32_t tank) { return tank == 0 ? 0 : read32(rdram, tank + kTankTeam); }

bool usable_target(uint8_t* rdram, RegisterContext* ctx, uint32_t t) {
    return call_at_u32(rdram, ctx, kObjectFlagTest, {t}) != 0 &&
           (read32(rdram, t + veh::kFlags) & kExcludedFromEnemies) == 0;
}

bool live_class28(uint8_t* rdram, uint32_t o) {
    return o != 0 && read32(rdram, o + 4) == 28 && kiln::reads16(rdram, o + 0x1C) > 0;
}

// A segment query from `from` to `to` with the move target's own parameters; true on a hit.
bool track_query(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t from, uint32_t to, uint32_t mask,
                 uint32_t hit_record) {
    // The height test setting is a global, not an argument, so it is put to 0 before the query.
    // The query takes seven arguments, so the calling method opens a StackFrame with kOutgoingArgs
    // first.
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    return call_at_u32(
               rdram, ctx, kCellSegmentQuery,
               {from, to, mask, read8(rdram, v + veh::kArea), 0, read32(rdram, v + veh::kObject), hit_record}) != 0;
}

}  // namespace

void move_target_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    restart(rdram, v, 0.0f, 0, 0, kBestClear);
    clear_status(rdram, v, status::kArrived);
}

// Takes the address of the sub-record, not of the vehicle, and subtracts its offset to get back to
// V. The status byte stays untouched, unlike in move_target_clear.
void move_target_reset(uint8_t* rdram, RegisterContext* ctx) {
    restart(rdram, kiln::arg_u32(ctx, 0) - av::kArrivalRadius, 0.0f, 0, 0, kBestReset);
}

void move_target_set_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t point = kiln::arg_u32(ctx, 1);
    const float radius = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const auto stop = static_cast<uint8_t>(kiln::arg_u32(ctx, 3));
    // x and y are taken before the first store, so the target is the point as it was on entry.
    const float x = readf32(rdram, point);
    const float y = readf32(rdram, point + 4);
    restart(rdram, v, radius, 0, stop, kBestPoint);
    clear_status(rdram, v, status::kArrived);
    kiln::StackFrame frame(ctx, kOutgoingArgs + kHitRecordSize);
    const uint32_t hit_record = frame.base() + kOutgoingArgs;
    // The query runs from the point back to the vehicle. A hit on a kSideNotWalkable side that
    // belongs to an object gives the target that object's serial; otherwise the serial stays 0
    // from restart.
    if (track_query(rdram, ctx, v, point, v + veh::kX, kObstacleKinds, hit_record) &&
        kiln::read16(rdram, hit_record + hit::kSide) == kSideNotWalkable &&
        read32(rdram, hit_record + hit::kObject) != 0) {
        write32(rdram, v + av::kTargetSerial, read32(rdram, read32(rdram, hit_record + hit::kObject)));
    }
    // The field holds x for a point but an address for a vehicle or an object, so readers must
    // check the kind before they use it.
    writef32(rdram, v + av::kTargetObject, x);
    writef32(rdram, v + av::kTargetY, y);
    write8(rdram, v + av::kTargetKind, kTargetPoint);
}

void move_target_set_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t t = kiln::arg_u32(ctx, 1);
    restart(rdram, v, std::bit_cast<float>(kiln::arg_u32(ctx, 2)), 0, static_cast<uint8_t>(kiln::arg_u32(ctx, 3)),
            kBestVehicle);
    clear_status(rdram, v, status::kArrived);
    write32(rdram, v + av::kTargetObject, t);
    write32(rdram, v + av::kTargetSerial, read32(rdram, read32(rdram, t + veh::kObject)));
    write8(rdram, v + av::kTargetKind, kTargetVehicle);
}

void move_target_set_object(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    restart(rdram, v, std::bit_cast<float>(kiln::arg_u32(ctx, 2)), 0, static_cast<uint8_t>(kiln::arg_u32(ctx, 3)),
            kBestObject);
    clear_status(rdram, v, status::kArrived);
    write32(rdram, v + av::kTargetObject, kiln::arg_u32(ctx, 1));
    write8(rdram, v + av::kTargetKind, kTargetObject);
}

// Returns an address, not a copy. For a point it lies in the vehicle's own record and changes with
// the next point set; for the other kinds it lies in the target's record. A dead target gives 0
// but is not cleared here.
void move_target_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint8_t kind = read8(rdram, v + av::kTargetKind);
    const uint32_t target = read32(rdram, v + av::kTargetObject);
    uint32_t point = 0;
    if (kind == kTargetPoint) {
        point = v + av::kTargetObject;
    } else if (kind == kTargetVehicle) {
        if (usable_target(rdram, ctx, target)) point = target + veh::kLookX;
    } else if (kind == kTargetObject) {
        if (live_class28(rdram, target)) point = target + 0xC;
    }
    kiln::ret_u32(ctx, point);
}

void move_target_track(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + kHitRecordSize);
    const uint32_t hit_record = frame.base() + kOutgoingArgs;
    uint32_t p = 0;
    uint32_t mask = kTrackKinds;
    // Both false means sight is still undecided, and then the segment query settles it. A branch
    // that sets one of them saves the query.
    bool hidden = false;
    bool seen = false;
    const uint8_t kind = read8(rdram, v + av::kTargetKind);
    const uint32_t target = read32(rdram, v + av::kTargetObject);
    if (kind == kTargetVehicle) {
        if (!usable_target(rdram, ctx, target)) {
            call_at(rdram, ctx, kMoveTargetClear, {v});
            hidden = true;
        } else {
            p = target + veh::kLookX;
            // An enemy's visibility comes from the enemies mask: its slot bit set means seen,
            // another team without the bit means hidden. A vehicle of the own team outside the
            // mask stays undecided and is queried.
            if ((read32(rdram, target + veh::kSlotBit) & read32(rdram, v + av::kEnemies)) != 0) {
                seen = true;
            } else if (team_of_tank(rdram, read32(rdram, target + veh::kTank)) !=
                       team_of_tank(rdram, read32(rdram, v + veh::kTank))) {
                hidden = true;
            }
        }
    } else if (kind == kTargetPoint) {
        p = v + av::kTargetObject;
        // A point is not queried: with goal kind 5 the goal's valid byte stands for sight, with
        // another kind the point counts as hidden.
        if (read8(rdram, v + goal::kKind) == 5) {
            seen = read8(rdram, v + goal::kValid) != 0;
            hidden = !seen;
        } else {
            hidden = true;
        }
    } else if (kind == kTargetObject) {
        if (live_class28(rdram, target)) {
            p = target + 0xC;
            mask = kTrackKindsObject;
        } else {
            call_at(rdram, ctx, kMoveTargetClear, {v});
        }
    }
    if (p == 0) {
        write32(rdram, v + av::kBestDistance, read32(rdram, kBestNoTarget));
        clear_status(rdram, v, status::kArrived | status::kLineClear);
        return;
    }
    const float d = estimate(rdram, kTargetDistance, p, v + veh::kX);
    const bool stop = read8(rdram, v + av::kStopFlag) != 0;
    if (!hidden && !seen) {
        if (track_query(rdram, ctx, v, v + veh::kX, p, mask, hit_record)) {
            hidden = true;
        } else {
            seen = true;
        }
    }
    // The stop flag asks for sight before arrival counts. With radius 500 and distance 200, a
    // hidden target gives no arrived bit when the flag is set and gives it when the flag is 0.
    if (hidden && stop) {
        clear_status(rdram, v, status::kArrived | status::kLineClear);
    } else {
        uint8_t s = read8(rdram, v + veh::kAiStatus) & ~(status::kArrived | status::kLineClear);
        if (readf32(rdram, v + av::kArrivalRadius) > d) s |= status::kArrived;
        if (seen) s |= status::kLineClear;
        write8(rdram, v + veh::kAiStatus, s);
    }

    const int32_t now = frame_counter(rdram);
    // In sight there is nothing to be stuck on: the best distance and the full wait start over, so
    // progress is measured afresh once sight is lost.
    if ((read8(rdram, v + veh::kAiStatus) & status::kLineClear) != 0) {
        write32(rdram, v + av::kBestDistance, read32(rdram, kBestLineClear));
        write32(rdram, v + av::kGiveUpFrame, static_cast<uint32_t>(now + kGiveUpFrames));
        return;
    }
    // Both distances run to the target's present position, so a target that drives off does not by
    // itself count as the vehicle moving away.
    const float previous = estimate(rdram, kPreviousDistance, p, v + veh::kPrevX);
    // Standing still gives d equal to previous and lands here too, so the wait goes on running
    // until a new best distance or the deadline.
    if (d <= previous) {
        if (d < readf32(rdram, v + av::kBestDistance)) {
            writef32(rdram, v + av::kBestDistance, d);
            write32(rdram, v + av::kGiveUpFrame, static_cast<uint32_t>(now + kGiveUpFrames));
        } else if (now >= reads32(rdram, v + av::kGiveUpFrame)) {
            // Set again before the call, so the next report is a full wait away even if the detour
            // changes nothing.
            write32(rdram, v + av::kGiveUpFrame, static_cast<uint32_t>(now + kGiveUpFrames));
            call_at(rdram, ctx, kDetourStart, {v, p});
        }
        return;
    }
    // Moving away: the deadline moves with the elapsed game time. The host's frame-step hook gives the
    // whole frames accumulated for this vehicle's sub-record in v1; without it the game's own
    // truncated step stands.
    const gpr saved_s4 = ctx->r20;
    ctx->r3 = kiln::sext32(static_cast<uint32_t>(kiln::trunc_w(readf32(rdram, kFrameStep))));
    // The hook gets the sub-record address in s4 as its key. The calling convention makes that
    // register the caller's, so it is restored afterwards.
    ctx->r20 = kiln::sext32(v + av::kArrivalRadius);
    hook_accumulate_frame_steps(rdram, ctx);
    const auto added = static_cast<uint32_t>(ctx->r3);
    ctx->r20 = saved_s4;
    write32(rdram, v + av::kGiveUpFrame, read32(rdram, v + av::kGiveUpFrame) + added);
}

void detour_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const uint32_t state = read32(rdram, v + veh::kAiState);
    // Passed on as raw float bits; detour_setup stores it as the detour's radius.
    const uint32_t best = read32(rdram, v + av::kBestDistance);
    // States 6, 17, 18, 19 and 21 save 6 as the state to return to, while 9, 11, 12 and 13 save
    // their own. A report during a detour hands over the saved return state; in other states it
    // does nothing here.
    switch (state) {
        case 6:
        case 17:
        case 18:
        case 19:
        case 21:
            write32(rdram, v + veh::kAiState, kDetourState);
            call_at(rdram, ctx, kDetourSetup, {v, 6, best, p});
            break;
        case 9:
        case 11:
        case 12:
        case 13:
            write32(rdram, v + veh::kAiState, kDetourState);
            call_at(rdram, ctx, kDetourSetup, {v, state, best, p});
            break;
        case kDetourState:
            call_at(rdram, ctx, kFunc80086208, {v, read32(rdram, v + detour::kReturnState)});
            break;
        default:
            break;
    }
}

void detour_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 3);
    write32(rdram, v + detour::kActive, 1);
    write32(rdram, v + detour::kReturnState, kiln::arg_u32(ctx, 1));
    write32(rdram, v + detour::kRadius, kiln::arg_u32(ctx, 2));
    // The coordinates are copied, so the detour keeps the spot where the target stood even if p
    // moves on.
    write32(rdram, v + detour::kX, read32(rdram, p));
    write32(rdram, v + detour::kY, read32(rdram, p + 4));
    call_at(rdram, ctx, kGoalClearKind1, {v});
}

void enemy_target_choose(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const uint32_t own_team = team_of_tank(rdram, read32(rdram, v + veh::kTank));
    bool keep = false;
    if (read8(rdram, v + av::kTargetKind) == kTargetVehicle) {
        const uint32_t t = read32(rdram, v + av::kTargetObject);
        const uint32_t f = read32(rdram, t + veh::kFlags);
        if ((f & vflag::kInUse) != 0 && (f & kExcludedFromEnemies) == 0 &&
            read8(rdram, t + veh::kArea) == read8(rdram, v + veh::kArea) &&
            team_of_tank(rdram, read32(rdram, t + veh::kTank)) != own_team) {
            // A player's vehicle already targeted ends the choice with its deadline untouched. A
            // computer's one is merely held in reserve for when the walk below finds nothing.
            if ((f & vflag::kPad) != 0) return;
            keep = true;
        }
    }
    // Players first, tank by tank; five tank records whatever the match's count.
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t tank = tank_record(i);
        if (read32(rdram, tank + kTankTeam) == own_team) continue;
        // Within a tank a vehicle with the pad flag wins over a computer's, but tank order comes
        // before that: a computer's vehicle of tank 1 is taken before a player's of tank 3.
        uint32_t found = call_at_u32(rdram, ctx, kTankVehiclesWalkFiltered,
                                     {tank, 0, vflag::kInUse | vflag::kPad, kExcludedFromEnemies, v});
        if (found == 0) {
            found =
                call_at_u32(rdram, ctx, kTankVehiclesWalkFiltered, {tank, 0, vflag::kInUse, kExcludedFromEnemies, v});
        }
        if (found != 0) {
            // The stop flag is 1, so the hunter has to see its enemy to have arrived. The setter
            // restarts the best distance and the deadline even when the vehicle found is the one
            // already held.
            call_at(rdram, ctx, kMoveTargetSetVehicle, {v, found, read32(rdram, v + av::kFollowRadius), 1});
            return;
        }
    }
    if (keep) return;
    restart(rdram, v, 0.0f, 0, 0, kBestNoEnemy);
    clear_status(rdram, v, status::kArrived);
}

}  // namespace game::ai
