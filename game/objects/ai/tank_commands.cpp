// Tank command states: each turn a tank chooses what its vehicles should do from the class-7 objects
// and the vehicles carrying them, and hands the queued commands (an AI state and a number of vehicles)
// to its vehicles, in slot order or by score.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads32;
using kiln::write16;
using kiln::write32;
using kiln::write8;

constexpr uint32_t kTeamSize = 28;
// The union of the five single-team bits, 0x08000000 up to 0x80000000; team_bit returns it when
// the pointer matches no team record.
constexpr uint32_t kAllTeams = 0xF8000000;
constexpr uint32_t kTankPoints = 0x800714F0;  // six f32
// Frames between two flips of the toggle in state 7.
constexpr int32_t kToggleFrames = 150;
// States 0 to 7 are set up by func_8008723C; for a higher number it stores the state and empties
// the queue, nothing more.
constexpr uint32_t kCommandStates = 8;
constexpr EstimateSite kScoreDistance = {0x800715A0, 0x800715AC, 0x800715A4, 0x800715AC,
                                         0x800715A8, 0x800715AC, 0x800715A8, 0x800715AC};

// Compares the pointer with the addresses of the five team records. The third record, kTeamTable +
// 56, gives index 2 and bit 0x20000000. An unknown pointer gives index 4, the same as the fifth
// team, so only the returned mask tells the two apart.
uint32_t team_bit(uint32_t team, uint32_t* index) {
    for (uint32_t k = 0; k < 5; ++k) {
        if (team == kTeamTable + kTeamSize * k) {
            *index = k;
            return 0x08000000u << k;
        }
    }
    *index = 4;
    return kAllTeams;
}

// Appends one entry of AI state, scoring routine and vehicle count. Order matters: dispatch serves
// the entries from first to last, and a vehicle handled by an earlier one is out of reach for the
// later ones. A routine of 0 means slot order instead of scoring.
void queue(uint8_t* rdram, uint32_t t, uint32_t state, uint32_t routine, uint16_t count) {
    const uint16_t n = read16(rdram, t + tank_cmd::kCount);
    const uint32_t e = t + tank_cmd::kEntries + tank_cmd::kEntrySize * n;
    write32(rdram, e + 0, state);
    write32(rdram, e + 4, routine);
    write16(rdram, e + 8, count);
    write16(rdram, t + tank_cmd::kCount, static_cast<uint16_t>(n + 1));
}

// The AI states a command may interrupt; a vehicle in any other state keeps what it is doing.
bool state_takes_commands(uint32_t s) { return s == 6 || s == 9 || (s >= 17 && s <= 21); }

bool eligible(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    return call_at_u32(rdram, ctx, kObjectFlagTest, {v}) != 0 && read8(rdram, v + veh::kArea) == 0 &&
           state_takes_commands(read32(rdram, v + veh::kAiState));
}

// Skips the state entry when the vehicle is already in that state, so repeating a command every
// turn does not restart it. Dispatch still counts such a vehicle against the entry's number.
void take(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t state) {
    if (read32(rdram, v + veh::kAiState) != state) call_at(rdram, ctx, kFunc80086208, {v, state});
}

// Passing 0 for the previous vehicle starts at the first one; a result of 0 ends the walk.
uint32_t walk(uint8_t* rdram, RegisterContext* ctx, uint32_t t, uint32_t after) {
    return call_at_u32(rdram, ctx, kTankVehiclesWalk, {t, after});
}

// The target goes in by reference: target_word is the address of a word holding it, read only when
// valid is nonzero and the state is 3 to 6.
uint32_t enter(uint8_t* rdram, RegisterContext* ctx, uint32_t t, uint32_t state, uint32_t target_word, uint32_t valid) {
    return call_at_u32(rdram, ctx, kFunc8008723C, {t, state, target_word, valid});
}

}  // namespace

void team_bit_of(uint8_t*, RegisterContext* ctx) {
    uint32_t index = 0;
    const uint32_t bit = team_bit(kiln::arg_u32(ctx, 0), &index);
    // r5 is written only when no team matched; otherwise it keeps the caller's value.
    if (bit == kAllTeams) ctx->r5 = 5;
    ctx->r3 = kiln::sext32(index);
    kiln::ret_u32(ctx, bit);
}

// Gives the tank its team mask and its own copy of the six points, then enters state 0, which
// leaves the queue empty until the update picks a real state.
void tank_command_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    uint32_t index = 0;
    write32(rdram, t + tank_cmd::kTeamBit, team_bit(read32(rdram, t + kTankTeam), &index));
    for (uint32_t k = 0; k < 6; ++k) write32(rdram, t + tank_cmd::kPoints + 4 * k, read32(rdram, kTankPoints + 4 * k));
    enter(rdram, ctx, t, 0, 0, 0);
}

// Enters a command state and rebuilds the queue from nothing, even when the state is the same as
// before. Returns 1 if the state number changed and 0 otherwise; a new target under the same state
// therefore still returns 0.
void func_8008723C(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    const uint32_t state = kiln::arg_u32(ctx, 1);
    const uint32_t target = kiln::arg_u32(ctx, 2);
    const bool valid = kiln::arg_u32(ctx, 3) != 0;
    const uint32_t old = read32(rdram, t + tank_cmd::kState);
    write32(rdram, t + tank_cmd::kState, state);
    write16(rdram, t + tank_cmd::kCount, 0);
    kiln::ret_u32(ctx, old != state ? 1 : 0);
    if (state >= kCommandStates) return;
    // Must stay limited to these states, since state 7 keeps a frame number in the same field.
    if (valid && state >= 3 && state <= 6) write32(rdram, t + tank_cmd::kTarget, read32(rdram, target));
    switch (state) {
        case 2:
            queue(rdram, t, 6, 0, 24);
            break;
        case 3:
            queue(rdram, t, 18, 0, 24);
            break;
        case 4:
            // One vehicle, the best by score, gets state 19; the entry after it sends the
            // remaining eligible ones to state 6.
            queue(rdram, t, 19, kVehicleCommandScore, 1);
            queue(rdram, t, 6, 0, 24);
            break;
        case 5:
            queue(rdram, t, 17, 0, 24);
            break;
        case 7: {
            const uint32_t b = read32(rdram, kSceneWord);
            // In this state the target field holds the frame of the next toggle, not an object.
            write32(rdram, t + tank_cmd::kTarget, static_cast<uint32_t>(reads32(rdram, kFrameCounter) + kToggleFrames));
            write16(rdram, t + tank_cmd::kCountCopy, read16(rdram, b + block::kClass28Count));
            write8(rdram, t + tank_cmd::kToggle, 0);
            // In game type 10 the queue stays empty and the update does not dispatch; only the
            // timer runs.
            if (reads32(rdram, kGameType) != 10) {
                queue(rdram, t, 9, 0, 1);
                queue(rdram, t, 6, 0, 24);
            }
            break;
        }
        default:
            break;
    }
    kiln::ret_u32(ctx, old != state ? 1 : 0);
}

void tank_command_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    const uint32_t b = read32(rdram, kSceneWord);
    const int32_t game_type = reads32(rdram, kGameType);
    switch (read32(rdram, t + tank_cmd::kState)) {
        case 0: {
            // Nothing is chosen until the scene's bookkeeping byte is set; the tank stays in state
            // 0 and asks again next turn.
            if (read8(rdram, b + block::kBookkeepingDone) == 0) break;
            uint32_t choice = 1;
            if (game_type == 1 || game_type == 2 || game_type == 3 || game_type == 11) {
                choice = 2;
            } else if (game_type == 4 || game_type == 10) {
                // Only tanks of the team named in the scene block get state 7. The others get
                // state 1, which has no case here and so stays idle.
                choice = read32(rdram, b + block::kClass28Team) == read32(rdram, t + kTankTeam) ? 7 : 1;
            } else if (game_type == 9) {
                // Leaves the outer switch, so in game type 9 the tank remains in state 0.
                break;
            }
            enter(rdram, ctx, t, choice, 0, 0);
            break;
        }
        case 2:
        case 3:
        case 4:
        case 5:
            // The choice is made anew each turn. If it changed the state, the new queue waits for
            // the next turn; if not, the queue just rebuilt is handed out at once.
            if (call_at_u32(rdram, ctx, kTankCommandChoose, {t}) == 0) call_at(rdram, ctx, kTankCommandDispatch, {t});
            break;
        case 6:
            // State 6 queues no commands, so there is nothing to dispatch, only the choice to
            // repeat.
            call_at(rdram, ctx, kTankCommandChoose, {t});
            break;
        case 7: {
            const int32_t now = reads32(rdram, kFrameCounter);
            if (now >= reads32(rdram, t + tank_cmd::kTarget)) {
                const uint8_t toggle = read8(rdram, t + tank_cmd::kToggle) == 0 ? 1 : 0;
                write8(rdram, t + tank_cmd::kToggle, toggle);
                write32(rdram, t + tank_cmd::kTarget, static_cast<uint32_t>(now + kToggleFrames));
                // The count is copied on every second flip. Entered at frame 1000, the state flips
                // to 1 at 1150 and copies, flips to 0 at 1300 without copying, and copies again at
                // 1450.
                if (toggle == 1) write16(rdram, t + tank_cmd::kCountCopy, read16(rdram, b + block::kClass28Count));
            }
            if (game_type != 10) call_at(rdram, ctx, kTankCommandDispatch, {t});
            break;
        }
        default:
            break;
    }
}

// Scans all class-7 objects first and decides afterwards, so list order does not affect which kind
// wins: a carrier of this tank, then an enemy carrier, a type 1 object, the base record with the
// highest count, and finally state 2 without a target. Returns what the state entry returned, 1
// for a changed state.
void tank_command_choose(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    // A word in the stack frame, above the outgoing arguments, through which the target is passed
    // by address.
    const uint32_t word = frame.base() + kOutgoingArgs;
    uint32_t best_record = 0;
    uint32_t best_value = 0;
    uint32_t type1 = 0;
    uint32_t own_carrier = 0;
    uint32_t enemy_carrier = 0;
    for (uint32_t o = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, 7}); o != 0;
         o = call_at_u32(rdram, ctx, kObjpoolListFirst, {o, 7})) {
        const uint32_t type = read32(rdram, o + 0x10);
        if (type == 0) {
            const uint32_t r = read32(rdram, o + 0x18);
            const uint32_t value = call_at_u32(rdram, ctx, kBaseListCount, {r}) & 0xFFFFu;
            // The strict comparison drops records with a count of 0 and keeps the first of equal
            // ones.
            if (value > best_value && read8(rdram, r + 0x1D) != read8(rdram, t + 0x0B)) {
                best_value = value;
                best_record = r;
            }
        } else if (type == 1) {
            type1 = o;
        } else if (type == 2) {
            const uint32_t p = read32(rdram, o + 0x1C);
            // Only an object whose carrier record has 4 in its second word leads to a vehicle; one
            // without a carrier is passed over.
            if (p == 0 || read32(rdram, p + 4) != 4) continue;
            const uint32_t v = read32(rdram, p + 0xC);
            if (call_at_u32(rdram, ctx, kObjectFlagTest, {v}) == 0) continue;
            const uint32_t vt = read32(rdram, v + veh::kTank);
            const uint32_t team = vt == 0 ? 0 : read32(rdram, vt + kTankTeam);
            if (team == read32(rdram, t + kTankTeam)) {
                // A carrier from another tank of the same team counts neither as own nor as enemy.
                if (vt == t) own_carrier = v;
            } else {
                enemy_carrier = v;
            }
        }
    }
    uint32_t result = 0;
    auto enter_with = [&](uint32_t state, uint32_t target) {
        write32(rdram, word, target);
        result = enter(rdram, ctx, t, state, word, 1);
    };
    if (own_carrier != 0) {
        enter_with(6, own_carrier);
    } else if (enemy_carrier != 0) {
        enter_with(3, enemy_carrier);
    } else if (type1 != 0) {
        enter_with(5, type1);
    } else if (best_record != 0) {
        enter_with(4, best_record);
    } else {
        result = enter(rdram, ctx, t, 2, 0, 0);
    }
    kiln::ret_u32(ctx, result);
}

void tank_command_dispatch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    // Slot bits of vehicles already served or rejected. The mask lasts across all entries, so one
    // dispatch gives a vehicle at most one command.
    uint32_t handled = 0;
    for (uint32_t i = 0; i < read16(rdram, t + tank_cmd::kCount); ++i) {
        const uint32_t e = t + tank_cmd::kEntries + tank_cmd::kEntrySize * i;
        const uint32_t state = read32(rdram, e + 0);
        const uint32_t routine = read32(rdram, e + 4);
        uint32_t n = read16(rdram, e + 8);
        uint32_t best = 0;
        float best_score = 0.0f;
        uint32_t v = walk(rdram, ctx, t, 0);
        while (v != 0 && n != 0) {
            const uint32_t bit = read32(rdram, v + veh::kSlotBit);
            if ((handled & bit) != 0) {
                v = walk(rdram, ctx, t, v);
                continue;
            }
            if (routine == 0) {
                if (eligible(rdram, ctx, v)) {
                    take(rdram, ctx, v, state);
                    --n;
                }
                // Marked even when not eligible, so later entries do not test it again.
                handled |= bit;
                v = walk(rdram, ctx, t, v);
                continue;
            }
            // The scoring routine is named by address in the queue and found through the runtime.
            kiln::call(rdram, ctx, function_at(routine), {v, state});
            const float s = ctx->f0.fl;
            // A score of 0 or less rules the vehicle out for the later entries too, not just this
            // one.
            if (s <= 0.0f) {
                handled |= bit;
                v = walk(rdram, ctx, t, v);
                continue;
            }
            uint32_t c = 0;
            // With scores 5, 3 and 7, the first vehicle becomes best and the third then replaces
            // it. The walk resumes after c, so a new best causes some vehicles to be scored again;
            // with steady scores it still ends, because only a strictly higher score changes best.
            if (s > best_score) {
                c = best;
                best = v;
                best_score = s;
            } else {
                c = v;
            }
            if (c != 0 && n >= 2) {
                take(rdram, ctx, c, state);
                --n;
                handled |= read32(rdram, c + veh::kSlotBit);
            }
            v = walk(rdram, ctx, t, c);
        }
        // For an entry with a count of 1 this is the only place a scored command is given: the
        // whole list has been seen, and the best vehicle takes it.
        if (v == 0 && n != 0 && best != 0) {
            take(rdram, ctx, best, state);
            handled |= read32(rdram, best + veh::kSlotBit);
        }
    }
}

// The scoring routine queued by state 4. It returns 0 for a vehicle that cannot take commands,
// which dispatch treats as a rejection.
void vehicle_command_score(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t s = kiln::arg_u32(ctx, 1);
    if (!eligible(rdram, ctx, v)) {
        kiln::ret_f32(ctx, 0.0f);
        return;
    }
    const uint32_t state = read32(rdram, v + veh::kAiState);
    // A vehicle already doing the job gets a fixed score, whatever its distance.
    if (state == s) {
        kiln::ret_f32(ctx, readf32(rdram, 0x80071598));
        return;
    }
    const uint32_t t = read32(rdram, v + veh::kTank);
    const uint32_t a = read32(rdram, t + tank_cmd::kTarget);
    uint32_t point = 0;
    // The offset of the position depends on what the target is: a base record in state 4, a
    // vehicle in 3 and 6, a class-7 object in 5.
    switch (read32(rdram, t + tank_cmd::kState)) {
        case 4:
            point = a + 0x10;
            break;
        case 3:
        case 6:
            point = a + 8;
            break;
        case 5:
            point = a + 0x24;
            break;
        default:
            break;
    }
    float closeness = readf32(rdram, 0x8007159C);
    if (point != 0) {
        const float r = readf32(rdram, 0x800715B0);
        // Falls from 1 at the target to 0 at distance r: with r at 1000, a distance of 250 would
        // give 0.75. Beyond r it turns negative.
        closeness = (r - estimate(rdram, kScoreDistance, v + veh::kX, point)) / r;
    }
    // State 21 accepts commands but gets the other weight, together with 6 and 9.
    const bool following = state >= 17 && state <= 20;
    kiln::ret_f32(ctx, closeness * readf32(rdram, following ? 0x800715B8 : 0x800715B4));
}

}  // namespace game::ai
