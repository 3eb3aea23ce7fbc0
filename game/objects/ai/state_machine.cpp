// The AI state machine of a computer-driven vehicle: entering a state runs its set-up, each AI turn runs
// the current state's update. States 0..30; larger numbers are stored but inert. The states with a
// movement of their own (circle, raid, rail, detour, drive-out) live in states.cpp.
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

// Keeps one state number per AI vehicle and runs routines by it: func_80086208 stores the number
// and runs that state's set-up, ai_state_update picks the matching update from a table. The
// routines reach each other by address through call_at, with the vehicle as first argument. The
// states share the words from 0x170 on and give them different meanings, so what an update reads
// must have been written for that very state. An update leaves its state through enter(), which
// runs the next set-up within the same turn.
constexpr uint32_t kStates = 31;
// Set by actor_state_step for the spin states and cleared by each ai_enter routine here, so a
// vehicle that goes from a spin to the hunt does not carry the bit along.
constexpr uint32_t kStateSteering = 0x100;
constexpr uint32_t kActionRunning = 0x08;    // vehicle flag while action 8 runs
constexpr uint32_t kAction13Running = 0x80;  // and while action 13 does
constexpr uint32_t kMode = 0x170;
// As a 32-bit word this is a frame number, a state number or an object address. The patrol splits
// it into index and count, so a 32-bit write here also overwrites kPatrolCount.
constexpr uint32_t kTimer = 0x174;        // timer, next state, or patrol index (u16)
constexpr uint32_t kPatrolCount = 0x176;  // u16
// Four x, y pairs of 8 bytes, ending at 0x197. State 17 keeps the first word of its object at the
// same offset, so neither use survives a change to the other state.
constexpr uint32_t kPatrolPoints = 0x178;
// Non-zero sends the hunt, the seek of state 17 and the escort to state 19. The escort also reads
// this word in the vehicle it accompanies.
constexpr uint32_t kRaidRequest = 0x0A0;
// Two rectangles of 16 bytes, each x0, y0, x1, y1: state 2 walks the one at 0x80071280, state 3
// the one at 0x80071290.
constexpr uint32_t kPatrolRects = 0x80071280;
constexpr uint32_t kTypeFlags = 0x90;
constexpr uint32_t kTypeHalfSize = 0xB8;  // u16 of the type record
constexpr uint32_t kSpinBlockKinds = 0x24700F;
constexpr EstimateSite kNearest28 = estimate_site(0x800712A0, 0x800712A4, 0x800712A0, 0x800712A4);
// Routines of the states with a movement of their own, reached through the state tables.

int32_t now(uint8_t* rdram) { return reads32(rdram, kFrameCounter); }
uint32_t tank_of(uint8_t* rdram, uint32_t v) { return tank_record(read8(rdram, v + veh::kTankIndex)); }

void clear_steering(uint8_t* rdram, uint32_t v) {
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) & ~kStateSteering);
}
// The new set-up has already rewritten the state number, and often the mode and timer, when this
// returns. A caller that goes on afterwards works on the new state's words, hence the returns that
// follow most calls.
void enter(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t state) {
    call_at(rdram, ctx, kFunc80086208, {v, state});
}
void call1(uint8_t* rdram, RegisterContext* ctx, uint32_t fn, uint32_t v) { call_at(rdram, ctx, fn, {v}); }
// The radius travels as the bit pattern of a float in an integer argument, and the point as the
// address of its x, y pair.
void set_point(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t point, float radius, uint32_t stop) {
    call_at(rdram, ctx, kMoveTargetSetPoint, {v, point, kiln::f32_bits(radius), stop});
}
bool arrived(uint8_t* rdram, uint32_t v) { return (read8(rdram, v + veh::kAiStatus) & status::kArrived) != 0; }

}  // namespace

// Entering a state again runs its set-up again, as there is no test for the number already being
// current. State 23 does not last: it enters 2 or 3 from within its own case.
void func_80086208(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t state = kiln::arg_u32(ctx, 1);
    // The number is stored before the range test, so 35 stays readable as the state although
    // nothing runs for it. It must also precede the switch: state 23 enters 2 or 3 inside, and a
    // store afterwards would put 23 back.
    write32(rdram, v + veh::kAiState, state);
    if (state >= kStates) return;
    const uint32_t t = tank_of(rdram, v);
    switch (state) {
        case 0:
            call1(rdram, ctx, kMoveTargetClear, v);
            break;
        case 1:
            call1(rdram, ctx, kAiEnterHold, v);
            break;
        case 2:
        case 3:
            // State 2 passes 0 and state 3 passes 1, which selects the first or second rectangle.
            call_at(rdram, ctx, kAiEnterPatrol, {v, state - 2});
            break;
        case 4:
            call1(rdram, ctx, kAiEnterSearch, v);
            break;
        case 5:
            call1(rdram, ctx, kAiEnterFollow, v);
            break;
        case 6:
            call1(rdram, ctx, kAiEnterHunt, v);
            break;
        case 7:
            // Mask 1 waits for enemies alone; the 6 is the state to enter once the wait is over.
            call_at(rdram, ctx, kAiEnterWait, {v, 1, 6});
            break;
        case 8:
            call_at(rdram, ctx, kAiEnterWait, {v, 3, 6});
            break;
        case 9:
            call1(rdram, ctx, kAiEnterChase28, v);
            break;
        case 10:
            call1(rdram, ctx, kAiEnterCircle, v);
            break;
        case 11:
        case 12:
        case 13:
            // State 11 starts in mode 2, state 12 in mode 1 and state 13 in mode 4. ai_act_update
            // has no case for mode 1, so state 12 keeps what its set-up chose and starts no
            // action.
            call_at(rdram, ctx, kAiEnterAct, {v, state == 11 ? 2u : (state == 12 ? 1u : 4u)});
            break;
        case 14:
        case 15:
        case 16:
            // The state that follows lies three below: 14 leads to 11, 15 to 12 and 16 to 13. Mask
            // 3 ends the wait on enemies or on damage.
            call_at(rdram, ctx, kAiEnterWait, {v, 3, state - 3});
            break;
        case 17:
            call1(rdram, ctx, kAiEnterSeek7, v);
            break;
        case 18:
            call1(rdram, ctx, kAiEnterEscort, v);
            break;
        case 19:
            call1(rdram, ctx, kAiEnterRaid, v);
            break;
        case 21:
            call1(rdram, ctx, kAiEnterRepair, v);
            break;
        case 22:
            call1(rdram, ctx, kAiEnterRail, v);
            break;
        case 23:
            // The parity of the two bytes' sum picks the rectangle: 3 and 4 add up to 7, which is
            // odd and gives state 2, while 3 and 5 give state 3.
            enter(rdram, ctx, v, ((read8(rdram, t + 0x1C9) + read8(rdram, t + 0x1CA)) & 1) != 0 ? 2 : 3);
            break;
        case 26:
            // State 26 waits 120 frames and tests the spot for room to spin.
            call_at(rdram, ctx, kActorStateStep, {v, 120, 0});
            break;
        case 27:
            // State 27 skips both the delay and the spin: it starts in mode 3 with a timer that is
            // already due, so its first update enters the hunt.
            call_at(rdram, ctx, kActorStateStep, {v, 0, 1});
            break;
        case 28:
        case 29:
        case 30:
            // States 28 to 30 take points 0 to 2 of the tank record, 8 bytes apart, so state 30
            // reads at kPoints + 16. They have no update; the point set here is all they do about
            // movement.
            set_point(rdram, ctx, v, t + tank_cmd::kPoints + 8 * (state - 28), 400.0f, 1);
            call1(rdram, ctx, kGoalClear, v);
            break;
        default:  // 20, 24, 25: the number alone
            break;
    }
}

// The table is indexed by the state number, so its order must follow the cases of func_80086208. A
// zero entry means nothing to run in that turn. States 24 and 25 have updates although entering
// them writes nothing but the number, so the words those updates read must come from elsewhere.
void ai_state_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // The hold and stand-by states' updates are empty routines of the game; they are not called.
    static constexpr uint32_t kUpdates[kStates] = {
        0,
        0,
        kAiPatrolUpdate,
        kAiPatrolUpdate,
        0,
        kAiFollowUpdate,
        kAiHuntUpdate,
        kAiWaitUpdate,
        kAiWaitUpdate,
        kAiChase28Update,
        kAiCircleUpdate,
        kAiActUpdate,
        kAiActUpdate,
        kAiActUpdate,
        kAiWaitUpdate,
        kAiWaitUpdate,
        kAiWaitUpdate,
        kAiSeek7Update,
        kAiEscortUpdate,
        kAiRaidUpdate,
        0,
        kAiRepairUpdate,
        kAiRailUpdate,
        0,
        kAiDetourUpdate,
        kAiExitUpdate,
        kAiSpinUpdate,
        kAiSpinUpdate,
        0,
        0,
        0,
    };
    const uint32_t state = read32(rdram, v + veh::kAiState);
    // The range test has to come first, as it guards the table index. The number is unsigned, so a
    // stored -1 counts as large and is skipped too.
    if (state >= kStates || kUpdates[state] == 0) return;
    call1(rdram, ctx, kUpdates[state], v);
}

void ai_enter_hold(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    clear_steering(rdram, v);
    write32(rdram, v + kTimer, static_cast<uint32_t>(now(rdram) + 120));
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClear, v);
}

void ai_enter_patrol(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // Any non-zero second argument selects the second rectangle, 16 bytes further on.
    const uint32_t rect = kPatrolRects + (kiln::arg_u32(ctx, 1) != 0 ? 16 : 0);
    write32(rdram, v + kMode, 2);
    write16(rdram, v + kTimer, 0);
    write16(rdram, v + kPatrolCount, 0);
    clear_steering(rdram, v);
    // The coordinates are floats copied as raw words, so no rounding takes place. A rectangle of
    // 100, 200, 300, 400 gives the corners (100, 200), (300, 200), (300, 400) and (100, 400), each
    // sharing one coordinate with the next.
    const uint32_t x0 = read32(rdram, rect), y0 = read32(rdram, rect + 4);
    const uint32_t x1 = read32(rdram, rect + 8), y1 = read32(rdram, rect + 12);
    const uint32_t corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (uint32_t i = 0; i < 4; ++i) {
        write32(rdram, v + kPatrolPoints + 8 * i, corners[i][0]);
        write32(rdram, v + kPatrolPoints + 8 * i + 4, corners[i][1]);
    }
    write16(rdram, v + kPatrolCount, 4);
    // The index was set to 0 and the first target is corner 0, so the first arrival leads on to
    // corner 1.
    set_point(rdram, ctx, v, v + kPatrolPoints, 100.0f, 1);
    call1(rdram, ctx, kGoalClear, v);
}

// Moves on by one corner per arrival. This relies on the setting of a new point to take the
// arrived bit off; if it stayed on, the index would advance on each turn.
void ai_patrol_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (!arrived(rdram, v)) return;
    const uint16_t count = read16(rdram, v + kPatrolCount);
    if (count == 0) return;  // never so: a patrol always has its four corners
    // The remainder closes the round: from corner 3 the sum is 4, and 4 % 4 is 0. The count was
    // tested above because a remainder by zero is undefined.
    const auto index = static_cast<uint16_t>((read16(rdram, v + kTimer) + 1u) % count);
    write16(rdram, v + kTimer, index);
    set_point(rdram, ctx, v, v + kPatrolPoints + 8u * index, 100.0f, 1);
}

void ai_enter_search(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 1);
    clear_steering(rdram, v);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

void ai_enter_follow(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    clear_steering(rdram, v);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClear, v);
}

// Keeps a target that still holds and otherwise falls back to the first vehicle in the tank's
// list. Kinds of 2 and above are left alone; kind 0, a null object, or a vehicle that lost one of
// its two flags leads to the fallback.
void ai_follow_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint8_t kind = read8(rdram, v + av::kTargetKind);
    if (kind >= 2) return;
    const uint32_t target = read32(rdram, v + av::kTargetObject);
    if (kind == 1 && target != 0) {
        const uint32_t f = read32(rdram, target + veh::kFlags);
        // Both bits must be set. A vehicle that is in use but no longer has the kPad bit is given
        // up as a target.
        if ((f & (vflag::kInUse | vflag::kPad)) == (vflag::kInUse | vflag::kPad)) return;
    }
    const uint32_t leader = read32(rdram, tank_of(rdram, v) + vtank::kLists);
    // With an empty list the old target stays as it is and the search is repeated on the next
    // turn.
    if (leader != 0) call_at(rdram, ctx, kMoveTargetSetVehicle, {v, leader, kiln::f32_bits(400.0f), 0});
}

void ai_enter_hunt(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 0);
    clear_steering(rdram, v);
    call1(rdram, ctx, kEnemyTargetChoose, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// The order of the tests is a priority: a raid request wins over the retreat, and the retreat over
// the choice of an enemy. Each change of state returns at once so that the hunt does not touch the
// new state's target.
void ai_hunt_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (read32(rdram, v + kRaidRequest) != 0) {
        enter(rdram, ctx, v, 19);
        return;
    }
    const bool turret = (read32(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + kTypeFlags) & 1) != 0;
    // The comparison is signed and includes equality: with a threshold of 40 the vehicle retreats
    // at 40 hit points but not at 41. Types without bit 0 in their flags never retreat from here.
    if (reads32(rdram, v + veh::kHp) <= reads32(rdram, v + av::kRetreatHp) && turret) {
        enter(rdram, ctx, v, 21);
        return;
    }
    call1(rdram, ctx, kEnemyTargetChoose, v);
}

// Here the mode word is a mask of conditions and the timer word holds the state to enter next, not
// a frame number.
void ai_enter_wait(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    clear_steering(rdram, v);
    write32(rdram, v + kMode, kiln::arg_u32(ctx, 1));
    write32(rdram, v + kTimer, kiln::arg_u32(ctx, 2));
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClear, v);
}

// Bit 0 of the mask waits for a non-zero enemy word, bit 1 for hit points below the maximum;
// either one ends the wait. A mask of 0 would wait without end.
void ai_wait_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t mask = read32(rdram, v + kMode);
    const bool enemies = (mask & 1) != 0 && read32(rdram, v + av::kEnemies) != 0;
    const bool damaged = (mask & 2) != 0 && reads32(rdram, v + veh::kHp) < reads32(rdram, v + veh::kMaxHp);
    if (!enemies && !damaged) return;
    // The mask is wiped before the change, so a next state whose set-up does not write the mode
    // word starts from 0. The next state's number is read before the call, since states 11 to 13
    // then put a frame number in the same word.
    write32(rdram, v + kMode, 0);
    enter(rdram, ctx, v, read32(rdram, v + kTimer));
}

// Walks the class-28 objects from the head of the list, passing 0 first and then the last object
// found. Returns 0 when none qualifies, which the caller must test.
void nearest_object28(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    uint32_t best = 0;
    float best_d = 0.0f;
    for (uint32_t o = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, 28}); o != 0;
         o = call_at_u32(rdram, ctx, kObjpoolListFirst, {o, 28})) {
        // The halfword is signed, so zero and negative values both rule the object out.
        if (kiln::reads16(rdram, o + 0x1C) <= 0) continue;
        const float d = estimate(rdram, kNearest28, v + veh::kX, o + 0xC);
        // Testing best against 0 lets the first candidate in although best_d starts at 0. The
        // strict comparison keeps the earlier object when two are equally near.
        if (best == 0 || d < best_d) {
            best = o;
            best_d = d;
        }
    }
    kiln::ret_u32(ctx, best);
}

void ai_enter_chase28(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 1);
    clear_steering(rdram, v);
    call1(rdram, ctx, kEnemyTargetChoose, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// Mode 1 hunts enemies and looks for a class-28 object while the tank's command is 7 and its
// toggle is on; mode 2 means such an object has been set as target. Losing the toggle alone
// returns to mode 1, losing the command enters the hunt.
void ai_chase28_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t t = tank_of(rdram, v);
    const bool command7 = read32(rdram, t + tank_cmd::kState) == 7;
    const bool toggle = kiln::read8(rdram, t + tank_cmd::kToggle) != 0;
    if (read32(rdram, v + kMode) == 1) {
        if (command7 && toggle) {
            const uint32_t o = call_at_u32(rdram, ctx, kNearestObject28, {v});
            // With no object found, control falls through to the choice of an enemy, so the
            // vehicle does not stand idle while it looks.
            if (o != 0) {
                call_at(rdram, ctx, kMoveTargetSetObject, {v, o, kiln::f32_bits(400.0f), 0});
                call_at(rdram, ctx, kGoalSetVehicle, {v, o});
                write32(rdram, v + kMode, 2);
                return;
            }
        }
        call1(rdram, ctx, kEnemyTargetChoose, v);
        return;
    }
    if (read32(rdram, v + kMode) != 2) return;
    // There is no return here. If the toggle is off as well, the block below still runs in state 6
    // and leaves mode 1 where the hunt's set-up wrote 0; ai_hunt_update does not read the mode.
    if (!command7) enter(rdram, ctx, v, 6);
    if (!toggle) {
        call1(rdram, ctx, kEnemyTargetChoose, v);
        call1(rdram, ctx, kGoalClearKind1, v);
        write32(rdram, v + kMode, 1);
    }
}

void ai_enter_act(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t mode = kiln::arg_u32(ctx, 1);
    clear_steering(rdram, v);
    // The first delay depends on the mode: entered at frame 1000, mode 2 acts from frame 1600 and
    // mode 4 from frame 1300.
    const int32_t delay = mode == 2 ? 600 : (mode == 4 ? 300 : 0);
    write32(rdram, v + kMode, mode);
    write32(rdram, v + kTimer, static_cast<uint32_t>(now(rdram) + delay));
    call1(rdram, ctx, kEnemyTargetChoose, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// Two separate loops share this switch: modes 2 and 3 alternate around action 8, modes 4 and 5
// around action 13. The even mode waits for the timer, the odd one for the action's flag to go
// off.
void ai_act_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t t = now(rdram);
    const uint32_t flags = read32(rdram, v + veh::kFlags);
    switch (read32(rdram, v + kMode)) {
        case 2:
            if (t >= reads32(rdram, v + kTimer)) {
                // Target and goal are dropped before action 8 starts, and mode 3 chooses an enemy
                // again once it ends. The loop of action 13 leaves both as they are.
                call1(rdram, ctx, kMoveTargetClear, v);
                call1(rdram, ctx, kGoalClear, v);
                write32(rdram, v + kMode, 3);
                call_at(rdram, ctx, kFunc8008C5D8, {v, 8, 0});
            }
            break;
        case 3:
            // The flags were read before the switch, and one turn runs one case, so the flag is
            // first tested on the turn after the start. An action that set no flag counts as
            // finished then, and the next try comes 300 frames later.
            if ((flags & kActionRunning) == 0) {
                write32(rdram, v + kMode, 2);
                write32(rdram, v + kTimer, static_cast<uint32_t>(t + 300));
                call1(rdram, ctx, kEnemyTargetChoose, v);
                call1(rdram, ctx, kGoalClearKind1, v);
            }
            break;
        case 4:
            if (t >= reads32(rdram, v + kTimer)) {
                write32(rdram, v + kMode, 5);
                call_at(rdram, ctx, kFunc8008C5D8, {v, 13, 0});
            }
            break;
        case 5:
            if ((flags & kAction13Running) == 0) {
                write32(rdram, v + kMode, 4);
                write32(rdram, v + kTimer, static_cast<uint32_t>(t + 150));
            }
            break;
        default:
            break;
    }
}

void ai_enter_seek7(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 1);
    write32(rdram, v + kTimer, 0);
    write32(rdram, v + 0x178, 0);
    clear_steering(rdram, v);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// Follows the object at the head of the class-7 list. The timer word holds its address and the
// word at 0x178 a copy of its first word; together they tell whether it is still the same object.
void ai_seek7_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (read32(rdram, v + kRaidRequest) != 0) {
        enter(rdram, ctx, v, 19);
        return;
    }
    const uint32_t o = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, 7});
    const uint32_t mode = read32(rdram, v + kMode);
    if (mode == 1) {
        if (o == 0) {
            write32(rdram, v + kTimer, 0);
            write32(rdram, v + 0x178, 0);
        } else {
            write32(rdram, v + kTimer, o);
            write32(rdram, v + 0x178, read32(rdram, o));
            set_point(rdram, ctx, v, o + 0x24, 0.0f, 1);
            write32(rdram, v + kMode, 2);
        }
    } else if (mode == 2) {
        // The null test must precede the read through o. An equal address with a different first
        // word counts as another object, and so does a new head of the list even if the old object
        // still exists. The replacement is taken up on the next turn.
        const bool valid = o != 0 && o == read32(rdram, v + kTimer) && read32(rdram, o) == read32(rdram, v + 0x178);
        if (!valid) {
            call1(rdram, ctx, kMoveTargetClear, v);
            write32(rdram, v + kMode, 1);
        }
    }
}

void ai_enter_escort(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 1);
    clear_steering(rdram, v);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// The escort lasts while the accompanied vehicle has a raid request. Once that word is 0, the
// vehicle goes to state 17 if the first class-7 object holds 1 at 0x10, and to the hunt otherwise.
void ai_escort_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (read32(rdram, v + kRaidRequest) != 0) {
        enter(rdram, ctx, v, 19);
        return;
    }
    uint32_t e = 0;
    if (read8(rdram, v + av::kTargetKind) == kTargetVehicle && read32(rdram, v + av::kTargetObject) != 0) {
        e = read32(rdram, v + av::kTargetObject);
    } else {
        const uint32_t t = tank_of(rdram, v);
        // Without a vehicle as target, the one named by the tank's command is used, but only under
        // command 3. A null result ends the escort.
        e = read32(rdram, t + tank_cmd::kState) == 3 ? read32(rdram, t + tank_cmd::kTarget) : 0;
        if (e == 0) {
            enter(rdram, ctx, v, 6);
            return;
        }
        call_at(rdram, ctx, kMoveTargetSetVehicle, {v, e, read32(rdram, v + av::kFollowRadius), 1});
    }
    if (read32(rdram, e + kRaidRequest) != 0) return;
    const uint32_t o = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, 7});
    enter(rdram, ctx, v, o != 0 && read32(rdram, o + 0x10) == 1 ? 17 : 6);
}

void ai_enter_repair(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kMode, 1);
    clear_steering(rdram, v);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClearKind1, v);
}

// Advances by at most one mode per turn: 1 sets the destination, 2 waits, 3 applies the benefit, 4
// returns to the hunt.
void ai_repair_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    switch (read32(rdram, v + kMode)) {
        case 1:
            // The word at 0x1E8 is the address of the point, not the point itself.
            set_point(rdram, ctx, v, read32(rdram, tank_of(rdram, v) + 0x1E8), 100.0f, 1);
            write32(rdram, v + kMode, 2);
            break;
        case 2:
            // The enemy and ally words are bit masks. If neither shares a bit with the mask of
            // player-driven vehicles, the trip is cut short and mode 3 follows at once; otherwise
            // the vehicle must arrive, and mode 4 follows without the changes of mode 3.
            if (((read32(rdram, v + av::kEnemies) | read32(rdram, v + av::kAllies)) &
                 read32(rdram, kPlayerDrivenMask)) == 0) {
                write32(rdram, v + kMode, 3);
            } else if (arrived(rdram, v)) {
                write32(rdram, v + kMode, 4);
            }
            break;
        case 3: {
            const uint32_t game_type = read32(rdram, kGameType);
            if (game_type < 7) {
                // Halving lets the vehicle hunt again: with 40 hit points and a threshold of 50 it
                // would retreat anew, with 25 it does not. Signed division rounds toward zero, so
                // 5 becomes 2 and -5 becomes -2, where a shift would give -3.
                write32(rdram, v + av::kRetreatHp, static_cast<uint32_t>(reads32(rdram, v + av::kRetreatHp) / 2));
            } else if (game_type <= 14) {
                write32(rdram, v + veh::kHp, read32(rdram, v + veh::kMaxHp));
            }
            write32(rdram, v + kMode, 4);
            break;
        }
        case 4:
            enter(rdram, ctx, v, 6);
            break;
        default:
            break;
    }
}

// Prepares the spin. Mode 1 leads through the delay into the spin, mode 3 goes straight to the
// final wait; a non-zero third argument forces mode 3 without testing the spot.
void actor_state_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t delay = kiln::arg_s32(ctx, 1);
    const bool skip_spin = kiln::arg_u32(ctx, 2) != 0;
    write16(rdram, v + spin::kAmount, 0x1800);
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) | kStateSteering);
    write32(rdram, v + kTimer, static_cast<uint32_t>(now(rdram) + delay));
    bool blocked = skip_spin;
    if (!blocked) {
        const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
        blocked = call_at_u32(
                      rdram, ctx, kCellSpotBlocked,
                      {read16(rdram, v + veh::kEntity), kSpinBlockKinds, 0, read16(rdram, type + kTypeHalfSize)}) != 0;
    }
    // The same timer serves both ways: entered at frame 1000 with a delay of 120, a free vehicle
    // starts to spin down at 1120 and a blocked one enters the hunt then.
    write32(rdram, v + kMode, blocked ? 3 : 1);
    call1(rdram, ctx, kMoveTargetClear, v);
    call1(rdram, ctx, kGoalClear, v);
}

void ai_spin_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t t = now(rdram);
    switch (read32(rdram, v + kMode)) {
        case 1:
            if (t >= reads32(rdram, v + kTimer)) write32(rdram, v + kMode, 2);
            break;
        case 2: {
            const uint16_t amount = read16(rdram, v + spin::kAmount);
            // The last step is caught here because the amount is unsigned and must not go below 0.
            // From 0x1800, eleven turns leave 0x200 and the twelfth sets 0 and starts the 90-frame
            // wait.
            if (amount <= 0x200) {
                write16(rdram, v + spin::kAmount, 0);
                write32(rdram, v + kMode, 3);
                write32(rdram, v + kTimer, static_cast<uint32_t>(t + 90));
            } else {
                write16(rdram, v + spin::kAmount, static_cast<uint16_t>(amount - 0x200));
            }
            break;
        }
        case 3:
            // The hunt's set-up also takes the steering flag off again.
            if (t >= reads32(rdram, v + kTimer)) enter(rdram, ctx, v, 6);
            break;
        default:
            break;
    }
}

}  // namespace game::ai
