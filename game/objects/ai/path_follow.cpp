// Path following of a computer-driven vehicle: the point it steers for, waypoints passed or skipped,
// detours around a vehicle in the way, and the flanking position beside a reached enemy. A pool with no
// node left gives shorter paths than described; nothing is then written through node 0.
#include "objects/ai/ai.hpp"
// Its part of that header: nav_steer_update, nav_path_follow, nav_next_point and 6 more.

#include <array>
#include <cmath>

#include "game/routines.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

constexpr uint32_t kFollowKinds = 0x2C700F;
// An offset into the tank record, not a mask: follow_query reads the word there and adds it to the
// kinds.
constexpr uint32_t kTankTeamBit = 0x14;
constexpr uint32_t kCheatEnemiesCantMove = 8;
constexpr uint32_t kTypeNeverFlanks = 0x100;
constexpr EstimateSite kShortcutLength = estimate_site(0x8007120C, 0x80071210, 0x80071214, 0x80071218);
constexpr EstimateSite kFlankLength = estimate_site(0x80071200, 0x80071204, 0x80071200, 0x80071204);
constexpr EstimateSite kFlankProbe = {0x800711C4, 0x800711D0, 0x800711C8, 0x800711D0,
                                      0x800711CC, 0x800711D0, 0x800711CC, 0x800711D0};
// The two results are compared with each other though they read different words, so the sites must
// hold matching weights for the nearer flank to win.
constexpr EstimateSite kFlankFirst = estimate_site(0x800711D8, 0x800711DC, 0x800711E0, 0x800711E4);
constexpr EstimateSite kFlankSecond = {0x800711F0, 0x800711F4, 0x800711F0, 0x800711F4,
                                       0x800711E8, 0x800711EC, 0x800711F8, 0x800711FC};

uint32_t team_of_tank(uint8_t* rdram, uint32_t tank) { return tank == 0 ? 0 : read32(rdram, tank + kTankTeam); }

// A segment query of the path follower: the follower's kinds with the vehicle's own team bit.
uint32_t follow_query(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t from, uint32_t to, uint32_t radius,
                      uint32_t hit_record) {
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const uint32_t tank = read32(rdram, v + veh::kTank);
    const uint32_t mask = kFollowKinds | (tank == 0 ? 0 : read32(rdram, tank + kTankTeamBit));
    write16(rdram, kCellHeightTestFlag, 0);
    return call_at_u32(
        rdram, ctx, kCellSegmentQuery,
        {from, to, mask, read8(rdram, v + veh::kArea), radius, read32(rdram, v + veh::kObject), hit_record});
}

// The object's first word, its serial, is compared with the one searched for. A hit on something
// without an object is not the target.
bool hit_is_target(uint8_t* rdram, uint32_t v, uint32_t hit_record) {
    const uint32_t object = read32(rdram, hit_record + hit::kObject);
    return object != 0 && read32(rdram, object) == read32(rdram, v + av::kSearchTarget);
}

uint32_t clearance(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    return call_at_u32(rdram, ctx, kVehicleClearance, {v, 1});
}

// The path {waypoint at the point, step code 3} and its terminal of the given length, in place of the
// old one. With no node left the path stays cleared; with one, it is the waypoint alone.
void direct_path(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t point, float length) {
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t out = frame.base() + kOutgoingArgs;
    // The old path is freed before the point is read, so the point must not lie in one of its
    // nodes.
    call_at(rdram, ctx, kNavPathClear, {v});
    const auto wi = static_cast<uint16_t>(call_at_u32(rdram, ctx, kPathNodeAlloc, {out, node::kWaypoint}));
    if (wi == 0) return;
    const uint32_t w = read32(rdram, out);
    writef32(rdram, w + node::kX, readf32(rdram, point));
    writef32(rdram, w + node::kY, readf32(rdram, point + 4));
    write8(rdram, w + node::kStep, kStepGoal);
    write16(rdram, w + node::kParent, 0);
    // Root and count describe a complete one-node path before the terminal is asked for, so a
    // failed second allocation leaves a usable path.
    write16(rdram, v + av::kRoot, wi);
    write16(rdram, v + av::kHeld, 1);
    const auto xi = static_cast<uint16_t>(call_at_u32(rdram, ctx, kPathNodeAlloc, {out, node::kTerminal}));
    if (xi != 0) {
        const uint32_t x = read32(rdram, out);
        write16(rdram, x + node::kParent, wi);
        write32(rdram, x + node::kNextTerminal, 0);
        writef32(rdram, x + node::kLength, length);
        write16(rdram, w + node::kNext, xi);
        write16(rdram, v + av::kHeld, 2);
        write32(rdram, v + av::kSolution, x);
    }
    call_at(rdram, ctx, kNavTargetUpdate, {v});
}

}  // namespace

void nav_steer_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (read32(rdram, v + av::kSearchStatus) == 2) {
        // 0 matches no held path's root, so nav_next_point gives no point until nav_target_update
        // sets the steering up again.
        write16(rdram, v + nav::kSteer130, 0);
        return;
    }
    const uint8_t s = read8(rdram, v + veh::kAiStatus);
    if ((s & status::kArrived) == 0) {
        call_at(rdram, ctx, kNavPathFollow, {v});
        return;
    }
    // On arrival the path no longer matters, so the no-path bit goes down. If no flank position
    // can be used, steering stops.
    write8(rdram, v + veh::kAiStatus, static_cast<uint8_t>(s & ~status::kNoPath));
    if (call_at_u32(rdram, ctx, kNavFlankTarget, {v}) == 0) write16(rdram, v + nav::kSteer130, 0);
}

void nav_path_follow(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // The shortcut goes first because it may drop or replace nodes, and the segment check then
    // judges the leg that is left. A result of 0 from both means the way is blocked or there is no
    // point, so the path is dropped.
    if (call_at_u32(rdram, ctx, kNavPathShortcut, {v}) != 0) return;
    if (call_at_u32(rdram, ctx, kNavSegmentCheck, {v}) != 0) return;
    call_at(rdram, ctx, kNavPathClear, {v});
    call_at(rdram, ctx, kNavTargetUpdate, {v});
}

void nav_next_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    uint32_t point = 0;
    // The steering belongs to the root it was set up for. Once the root changes the two indexes
    // differ and the result is 0, which tells nav_target_update to set the steering up again.
    if (read16(rdram, v + nav::kSteer130) == read16(rdram, v + av::kRoot)) {
        const uint32_t head = call_at_u32(rdram, ctx, kNavPathHead, {v});
        if (head != 0) point = head + node::kX;
    }
    // "Enemies can't move": computer vehicles get no point to steer for.
    if (get_cheat_value(kCheatEnemiesCantMove) != 0) point = 0;
    kiln::ret_u32(ctx, point);
}

void nav_target_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t candidate = frame.base() + kOutgoingArgs;
    // Steering set up for the path root: the reference point spans, with the path point, a line across
    // the way to it; the vehicle starts on the side where the side test gives 1.
    auto retarget = [&]() -> uint32_t {
        write16(rdram, v + av::kPathChanged, 0);
        // This has to come before nav_next_point, which gives 0 while the two indexes differ.
        write16(rdram, v + nav::kSteer130, read16(rdram, v + av::kRoot));
        const uint32_t p = call_at_u32(rdram, ctx, kNavNextPoint, {v});
        if (p == 0) return 0;
        const float px = readf32(rdram, p);
        const float py = readf32(rdram, p + 4);
        const float dx = readf32(rdram, v + veh::kX) - px;
        const float dy = readf32(rdram, v + veh::kY) - py;
        // The offset from point to vehicle, turned by a quarter. With the point at (100, 0) and
        // the vehicle at (0, 0), dx is -100 and the candidate is (100, 100); the other choice is
        // (100, -100). Both lie on the line x = 100.
        writef32(rdram, candidate, px + dy);
        writef32(rdram, candidate + 4, py - dx);
        // Which end is stored matters, because nav_point_passed reads a side test other than 1 as
        // having crossed the line.
        if (call_at_u32(rdram, ctx, kPointSideTest, {v + veh::kX, candidate, p}) == 1) {
            writef32(rdram, v + nav::kSteer128, px + dy);
            writef32(rdram, v + nav::kSteer12C, py - dx);
        } else {
            writef32(rdram, v + nav::kSteer128, px - dy);
            writef32(rdram, v + nav::kSteer12C, py + dx);
        }
        return p;
    };
    uint32_t p = call_at_u32(rdram, ctx, kNavNextPoint, {v});
    if (p == 0) p = retarget();
    // Without a point to steer for (no path, or "enemies can't move") nothing is passed or dropped.
    if (p == 0) return;
    // At most one point is dropped per call. The advance changes the root, so the steering is set
    // up again for the next one.
    if (call_at_u32(rdram, ctx, kNavPointPassed, {v, p}) == 1) {
        call_at(rdram, ctx, kNavPathAdvance, {v});
        if (call_at_u32(rdram, ctx, kNavNextPoint, {v}) == 0) retarget();
    }
}

void nav_point_passed(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    if (p == 0) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    // Crossing the line through the point is enough, however far to the side the vehicle went by.
    if (call_at_u32(rdram, ctx, kPointSideTest, {v + veh::kX, v + nav::kSteer128, p}) != 1) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    const float dx = readf32(rdram, v + veh::kX) - readf32(rdram, p);
    const float dy = readf32(rdram, v + veh::kY) - readf32(rdram, p + 4);
    // The axis with the smaller offset selects the weights: the second set is used when that axis
    // is y and its offset is 0 or below. An offset of (30, -10) takes the second set, (-10, 30)
    // and (30, 10) take the first.
    const bool minor_along_y = std::fabs(dy) <= std::fabs(dx);
    const float minor = minor_along_y ? dy : dx;
    uint32_t threshold = 0x80071270;
    EstimateSite words = estimate_site(0x80071268, 0x8007126C, 0x80071264, 0x8007126C);
    if (minor_along_y && minor <= 0.0f) {
        words = estimate_site(0x80071268, 0x8007126C, 0x80071274, 0x80071278);
        threshold = 0x8007127C;
    }
    const float d = estimate(rdram, words, v + veh::kX, p);
    kiln::ret_u32(ctx, d <= readf32(rdram, threshold) ? 1 : 0);
}

void nav_path_shortcut(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + kHitRecordSize);
    const uint32_t index_out = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = index_out + 8;
    if ((read8(rdram, v + veh::kAiStatus) & status::kInnerRadius) != 0) {
        const uint32_t outer = read16(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + atype::kOuterRadius);
        // Start and end are the same spot, so this asks whether the outer radius around the
        // vehicle is free. Until it is, the bit stays and no shortcut is tried; the return is 0
        // either way, and the segment check follows.
        if (follow_query(rdram, ctx, v, v + veh::kX, v + veh::kX, outer, hit_record) == 0) {
            call_at(rdram, ctx, kNavPathClear, {v});
            write8(rdram, v + veh::kAiStatus,
                   static_cast<uint8_t>(read8(rdram, v + veh::kAiStatus) & ~status::kInnerRadius));
        }
        write16(rdram, v + av::kPathChanged, 0);
        kiln::ret_u32(ctx, 0);
        return;
    }
    write16(rdram, v + av::kPathChanged, 0);
    const uint32_t head = call_at_u32(rdram, ctx, kNavPathHead, {v});
    write16(rdram, index_out, 0);
    const uint32_t w = head == 0 ? 0 : call_at_u32(rdram, ctx, kPathFirstWaypoint, {head, index_out});
    const uint16_t i = w == 0 ? 0 : read16(rdram, index_out);
    uint32_t result = 0;
    if (w != 0) {
        const uint16_t succ = read16(rdram, w + node::kNext);
        const uint8_t target_kind = read8(rdram, v + av::kTargetKind);
        uint32_t aim = 0;
        // When the terminal comes right after the waypoint, a vehicle or object target may have
        // moved since the path was made, so its present position is aimed at. A target that is
        // gone gives 0, and the node's own goal is used.
        if (succ != 0 && read8(rdram, call_at_u32(rdram, ctx, kPathNodeAt, {succ}) + node::kKind) == node::kTerminal &&
            (target_kind == kTargetVehicle || target_kind == kTargetObject)) {
            aim = call_at_u32(rdram, ctx, kMoveTargetPoint, {v});
        }
        if (aim == 0) aim = call_at_u32(rdram, ctx, kNavGoalOfNode, {v, w});
        if (follow_query(rdram, ctx, v, v + veh::kX, aim, clearance(rdram, ctx, v), hit_record) == 0) {
            // The test for 0 ends the loop if the path runs out before i turns up.
            while (read16(rdram, v + av::kRoot) != 0 && read16(rdram, v + av::kRoot) != i) {
                call_at(rdram, ctx, kNavPathAdvance, {v});
            }
            call_at(rdram, ctx, kNavTargetUpdate, {v});
            result = 1;
        } else if (hit_is_target(rdram, v, hit_record)) {
            // Blocked by the target itself: a straight path to it replaces the old one. The result
            // stays 0, so nav_path_follow still checks the new leg.
            const float length = estimate(rdram, kShortcutLength, v + veh::kX, aim);
            // The aim point may lie in the path that is freed: keep a copy.
            kiln::StackFrame point(ctx, 8);
            writef32(rdram, point.base(), readf32(rdram, aim));
            writef32(rdram, point.base() + 4, readf32(rdram, aim + 4));
            direct_path(rdram, ctx, v, point.base(), length);
        }
    }
    // Written last because nav_target_update may put the field back to 0 on the way. Without a
    // waypoint it ends as 0.
    write16(rdram, v + av::kPathChanged, i);
    kiln::ret_u32(ctx, result);
}

void nav_segment_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = call_at_u32(rdram, ctx, kNavNextPoint, {v});
    if (p == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + kHitRecordSize);
    const uint32_t ref = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = ref + 8;
    // A hit on the searched target is no obstacle, since reaching it is the aim.
    if (follow_query(rdram, ctx, v, v + veh::kX, p, clearance(rdram, ctx, v), hit_record) == 0 ||
        hit_is_target(rdram, v, hit_record)) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    const uint32_t object = read32(rdram, hit_record + hit::kObject);
    // A box side of an object of class 4 can be driven around; other hits give 0, and the path is
    // dropped.
    if (call_at_u32(rdram, ctx, kSideKindIsBox, {read16(rdram, hit_record + hit::kSide)}) != 0 && object != 0 &&
        read32(rdram, object + 4) == 4) {
        call_at(rdram, ctx, kSideRefFromHit, {ref, hit_record});
        kiln::ret_u32(ctx, call_at_u32(rdram, ctx, kNavDetourVehicle, {v, ref}));
        return;
    }
    kiln::ret_u32(ctx, 0);
}

void nav_detour_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t s = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + 8 + 8 + 8 + kHitRecordSize);
    const uint32_t turned = frame.base() + kOutgoingArgs;
    const uint32_t a = turned + 8;
    const uint32_t b = a + 8;
    const uint32_t out = b + 8;
    const uint32_t hit_record = out + 8;
    call_at(rdram, ctx, kSideRefCopyTurned, {s, 2, turned});
    // A receives the side's second end point, B its first.
    call_at(rdram, ctx, kSideRefPoint, {turned, read32(rdram, v + av::kClearance), a, b});
    bool chosen = false;
    // A is queried only when the side test is not 1. B is queried when A was skipped or blocked,
    // and if B is blocked too the path is left alone.
    if (call_at_u32(rdram, ctx, kPointSideTest, {v + veh::kX, b, a}) != 1) {
        chosen = follow_query(rdram, ctx, v, v + veh::kX, a, clearance(rdram, ctx, v), hit_record) == 0;
    }
    if (!chosen) chosen = follow_query(rdram, ctx, v, v + veh::kX, b, clearance(rdram, ctx, v), hit_record) == 0;
    if (!chosen) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    // Whichever end point was found clear, the waypoint stands at B, as in the game.
    const auto wi = static_cast<uint16_t>(call_at_u32(rdram, ctx, kPathNodeAlloc, {out, node::kWaypoint}));
    if (wi == 0) {
        kiln::ret_u32(ctx, 0);  // no node: the path stays as it was
        return;
    }
    const uint32_t w = read32(rdram, out);
    call_at(rdram, ctx, kSideRefCopy, {s, w + node::kSideRef});
    writef32(rdram, w + node::kX, readf32(rdram, b));
    writef32(rdram, w + node::kY, readf32(rdram, b + 4));
    write8(rdram, w + node::kStep, kStepSide2);
    // The trim comes before the splice, so it works on the old path without the new waypoint.
    call_at(rdram, ctx, kNavPathTrim, {v});
    const uint32_t added = call_at_u32(rdram, ctx, kPathChainSplice, {0, v + av::kRoot, wi});
    // The count is kept in step with the chain: plus what the splice reports as added, minus what
    // the truncation reports as freed.
    write16(rdram, v + av::kHeld, static_cast<uint16_t>(read16(rdram, v + av::kHeld) + added));
    const uint16_t quota = read16(rdram, read32(rdram, kSceneWord) + block::kPathQuota);
    if (read16(rdram, v + av::kHeld) >= quota) {
        const uint32_t freed = call_at_u32(rdram, ctx, kPathChainTruncate, {v + av::kRoot, quota});
        write16(rdram, v + av::kHeld, static_cast<uint16_t>(read16(rdram, v + av::kHeld) - freed));
    }
    call_at(rdram, ctx, kNavTargetUpdate, {v});
    kiln::ret_u32(ctx, 1);
}

void nav_flank_target(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t e = read32(rdram, v + av::kTargetObject);
    const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
    // The order matters: the target field is an address only for some kinds, and e is tested for 0
    // before its fields are read.
    const bool eligible =
        (read8(rdram, v + veh::kAiStatus) & status::kLineClear) != 0 &&
        read8(rdram, v + av::kTargetKind) == kTargetVehicle &&
        (read32(rdram, type + vtype::kFlags) & kTypeNeverFlanks) == 0 && e != 0 &&
        (read32(rdram, e + veh::kFlags) & vflag::kInUse) != 0 &&
        read8(rdram, e + veh::kArea) == read8(rdram, v + veh::kArea) &&
        team_of_tank(rdram, read32(rdram, e + veh::kTank)) != team_of_tank(rdram, read32(rdram, v + veh::kTank));
    if (!eligible) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 * 3 + kHitRecordSize);
    const uint32_t p1 = frame.base() + kOutgoingArgs;
    const uint32_t p2 = p1 + 8;
    const uint32_t q = p2 + 8;
    const uint32_t hit_record = q + 8;
    // Direction of the enemy's turret in the world, wrapped to 16 bits. 0xB4A0 and 0x4B60 add up
    // to 0x10000, so they are the same turn to either side, about 106 degrees when 0x10000 is a
    // full circle. Both points thus lie slightly behind the turret's sides.
    const auto g = static_cast<uint16_t>(read16(rdram, e + veh::kHeading) + read16(rdram, e + veh::kTurret));
    const uint32_t reach = read32(rdram, 0x800711C0);
    call_at(rdram, ctx, kVec2FromAngle, {p1, reach, static_cast<uint16_t>(g + 0xB4A0)});
    call_at(rdram, ctx, kVec2Add, {p1, e + veh::kX});
    call_at(rdram, ctx, kVec2FromAngle, {p2, reach, static_cast<uint16_t>(g + 0x4B60)});
    call_at(rdram, ctx, kVec2Add, {p2, e + veh::kX});
    // q lies straight ahead of the vehicle, at the distance to the enemy divided by a stored word.
    // Measuring from q instead of from the vehicle favours the flank it is already heading for.
    const float l = estimate(rdram, kFlankProbe, v + veh::kX, e + veh::kX) / readf32(rdram, 0x800711D4);
    call_at(rdram, ctx, kVec2FromAngle, {q, kiln::f32_bits(l), read16(rdram, v + veh::kHeading)});
    call_at(rdram, ctx, kVec2Add, {q, v + veh::kX});
    const bool first_nearer = estimate(rdram, kFlankFirst, q, p1) < estimate(rdram, kFlankSecond, q, p2);
    const uint32_t inner = read16(rdram, type + atype::kInnerRadius);
    for (uint32_t f : first_nearer ? std::array{p1, p2} : std::array{p2, p1}) {
        // A blocked flank passes the turn to the other one; with both blocked the result is 0 and
        // nav_steer_update stops the steering.
        if (follow_query(rdram, ctx, v, v + veh::kX, f, inner, hit_record) != 0) continue;
        // A complete path that already ends near the flank point is kept.
        bool keep = false;
        const uint32_t x = read32(rdram, v + av::kSolution);
        if (x != 0) {
            const uint32_t last = call_at_u32(rdram, ctx, kPathNodeAt, {read16(rdram, x + node::kParent)});
            // The terminal's parent is the last waypoint. Keeping a path that ends within the
            // stored distance spares a rebuild when the enemy has barely moved or turned.
            keep = last != 0 && estimate(rdram, kFlankLength, last + node::kX, f) < readf32(rdram, 0x80071208);
        }
        if (!keep) direct_path(rdram, ctx, v, f, estimate(rdram, kFlankLength, v + veh::kX, f));
        kiln::ret_u32(ctx, 1);
        return;
    }
    kiln::ret_u32(ctx, 0);
}

}  // namespace game::ai
