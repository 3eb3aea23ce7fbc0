// The planner's geometry: side references of obstacles, the end points of a side grown by the
// vehicle's clearance, the orientation test, the expansion step that follows a side, and the cost and
// estimate of search nodes. Points are 2-float ground points; heights are not used.
#include "objects/ai/ai.hpp"
// Its part of that header: planner_segment_query, side_ref_clear, side_ref_copy and 12 more.

#include "game/routines.hpp"
#include "motion/motion.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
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

constexpr uint32_t kSideGrowth = 0x800710B0;       // added to the clearance of a side's end points
constexpr uint32_t kBackOff = 0x80071120;          // how far before a blocking hit a side step stops
// Both tables hold one byte per side and are indexed by the current side; side_ref_copy_turned
// reads them.
constexpr uint32_t kTurnTableSecond = 0x80114670;  // the side a side step meets next, direction 2
constexpr uint32_t kTurnTableFirst = 0x80114678;   // and direction 1

// Node links are 16-bit indices, so the upper half is dropped. The callers take an address of 0 as
// no node, and that is what ends their walks up the parents.
uint32_t node_address(uint8_t* rdram, RegisterContext* ctx, uint32_t index) {
    return call_at_u32(rdram, ctx, kPathNodeAt, {index & 0xFFFFu});
}

int point_side(uint8_t* rdram, RegisterContext* ctx, uint32_t p, uint32_t q, uint32_t r) {
    return static_cast<int>(call_at_u32(rdram, ctx, kPointSideTest, {p, q, r}));
}

uint32_t goal_of_node(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t n) {
    return call_at_u32(rdram, ctx, kNavGoalOfNode, {v, n});
}

// Codes 2 and 18 mean direction 2, and any other code means direction 1. side_ref_copy_turned
// makes the same choice, so the two must change together.
uint32_t direction_of(uint32_t code) { return code == 2 || code == 18 ? 2 : 1; }

}  // namespace

// Returns 0 when the way is free for a vehicle of this clearance, and otherwise the query's result
// with the hit described in hit_record. A hit on the search target also returns 0 although
// something was met, so callers must go by the result and not by the record.
uint32_t planner_segment_query(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t from, uint32_t to,
                               uint32_t hit_record) {
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t clearance = call_at_u32(rdram, ctx, kVehicleClearance, {v});
    const uint32_t result = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                        {from, to, kObstacleKinds, read8(rdram, v + veh::kArea), clearance,
                                         read32(rdram, v + veh::kObject), hit_record});
    if (result == 0) return 0;
    // The target is where the vehicle is heading: meeting it is no obstacle.
    const uint32_t object = read32(rdram, hit_record + hit::kObject);
    // Compares the first word of the object with the wanted target, not the object's address. A
    // hit without an object can't be the target and stays an obstacle.
    if (object != 0 && read32(rdram, object) == read32(rdram, v + av::kSearchTarget)) return 0;
    return result;
}

// The cleared form has serial 0 and entity 0xFFFF. nav_follow_side uses it in place of a missing
// parent's reference, so that the comparison there has something to read.
void side_ref_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    write32(rdram, r + side::kSerial, 0);
    write16(rdram, r + side::kEntity, 0xFFFF);
    write8(rdram, r + side::kSide, 0);
}

// Only the low 16 bits of the kind count; kinds 1 to 4 give 1 and everything else, 0 included,
// gives 0.
void side_kind_is_box(uint8_t*, RegisterContext* ctx) {
    const uint32_t kind = kiln::arg_u32(ctx, 0) & 0xFFFFu;
    kiln::ret_u32(ctx, kind >= 1 && kind <= 4 ? 1 : 0);
}

// Takes the source first and the destination second, the reverse of side_ref_from_hit.
void side_ref_copy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = kiln::arg_u32(ctx, 0);
    const uint32_t dst = kiln::arg_u32(ctx, 1);
    write32(rdram, dst + side::kSerial, read32(rdram, src + side::kSerial));
    write16(rdram, dst + side::kEntity, read16(rdram, src + side::kEntity));
    write8(rdram, dst + side::kSide, read8(rdram, src + side::kSide));
}

// Keeps the obstacle and replaces the side by the one met next in the given direction. A plain
// direction of 1 or 2 works as the code, which is how nav_follow_side calls it.
void side_ref_copy_turned(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = kiln::arg_u32(ctx, 0);
    const uint32_t code = kiln::arg_u32(ctx, 1);
    const uint32_t dst = kiln::arg_u32(ctx, 2);
    const uint32_t table = code == 2 || code == 18 ? kTurnTableSecond : kTurnTableFirst;
    write32(rdram, dst + side::kSerial, read32(rdram, src + side::kSerial));
    write16(rdram, dst + side::kEntity, read16(rdram, src + side::kEntity));
    write8(rdram, dst + side::kSide, read8(rdram, table + read8(rdram, src + side::kSide)));
}

// Turns a hit into a reference to the obstacle that was met. A hit without an object gets serial 0
// instead of a read through address 0, and the 16-bit side is cut to the byte that the reference
// holds.
void side_ref_from_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    const uint32_t h = kiln::arg_u32(ctx, 1);
    const uint32_t object = read32(rdram, h + hit::kObject);
    write32(rdram, dst + side::kSerial, object == 0 ? 0 : read32(rdram, object));
    write16(rdram, dst + side::kEntity, read16(rdram, h + hit::kEntity));
    write8(rdram, dst + side::kSide, static_cast<uint8_t>(read16(rdram, h + hit::kSide)));
}

// The side is left out on purpose of the result: two references to different sides of one obstacle
// are equal. nav_follow_side needs this to see that it is still going round the same obstacle.
void side_ref_equal(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1);
    const bool equal = read32(rdram, a + side::kSerial) == read32(rdram, b + side::kSerial) &&
                       read16(rdram, a + side::kEntity) == read16(rdram, b + side::kEntity);
    kiln::ret_u32(ctx, equal ? 1 : 0);
}

// Gives the two end points of the side, moved out by the clearance plus a fixed growth, as a whole
// number of 16 bits. The second end point's address comes before the first one's in the arguments,
// but the footprint routine takes them the other way round.
void side_ref_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const float clearance = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const uint32_t second = kiln::arg_u32(ctx, 2);
    const uint32_t first = kiln::arg_u32(ctx, 3);
    const uint32_t growth =
        float_to_unsigned_at(rdram, clearance + readf32(rdram, kSideGrowth), ai::kUnsignedLimit) & 0xFFFFu;
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    call_at(rdram, ctx, kFootprintSideSegment,
            {read16(rdram, r + side::kEntity), read8(rdram, r + side::kSide), growth, first, second});
}

// Tells on which side of the line from q to r the point p lies, by the sign of a cross product.
// With q (0, 0), r (1, 0) and p (0, 1) the product is 1 and the result 1; p at (0, -1) gives 2. A
// point on the line gives 0, as does a line whose two ends coincide.
void point_side_test(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t q = kiln::arg_u32(ctx, 1);
    const uint32_t r = kiln::arg_u32(ctx, 2);
    const float qx = readf32(rdram, q);
    const float qy = readf32(rdram, q + 4);
    const float cross = (readf32(rdram, r) - qx) * (readf32(rdram, p + 4) - qy) -
                        (readf32(rdram, r + 4) - qy) * (readf32(rdram, p) - qx);
    kiln::ret_u32(ctx, cross > 0.0f ? 1 : (cross < 0.0f ? 2 : 0));
}

// Picks one of the two radii that actor_distance_update stored for the vehicle's type, so that
// routine must have run before. The status bit selects the smaller one, which lets the vehicle
// through narrower gaps.
void vehicle_clearance(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
    const bool inner = (read8(rdram, v + veh::kAiStatus) & status::kInnerRadius) != 0;
    kiln::ret_u32(ctx, read16(rdram, type + (inner ? atype::kInnerRadius : atype::kOuterRadius)));
}

// A fork stands at its parent's place, so the parent's reference is used for it. The step up is
// taken once, and the node address must not be 0 because its kind is read straight away.
void path_node_side_ref(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t n = kiln::arg_u32(ctx, 0);
    const uint32_t dst = kiln::arg_u32(ctx, 1);
    if (read8(rdram, n + node::kKind) == node::kFork) n = node_address(rdram, ctx, read16(rdram, n + node::kParent));
    call_at(rdram, ctx, kSideRefCopy, {n + node::kSideRef, dst});
}

// Finds the nearest waypoint at or above the node and returns the address of its point, not a
// copy. Forks have no point of their own and are passed over; when the parents run out, or the
// node is 0 from the start, the search's start point is returned.
void nav_goal_of_node(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    uint32_t n = kiln::arg_u32(ctx, 1);
    while (n != 0) {
        if (read8(rdram, n + node::kKind) == node::kWaypoint) {
            kiln::ret_u32(ctx, n + node::kX);
            return;
        }
        n = node_address(rdram, ctx, read16(rdram, n + node::kParent));
    }
    kiln::ret_u32(ctx, v + av::kStartX);
}

// Grows the search tree by one waypoint below node i, reached by following the obstacle's side in
// the given direction. It ends at the side's end point when the way there is free, or short of
// whatever blocks it. The step code stored in the new node records which of these happened, and
// the result is its index, or 0 on failure.
void nav_follow_side(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const auto i = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t dir = direction_of(code);
    // Frame: outgoing arguments, the new node's address, the side's two end points, two side
    // references and a hit record.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + 16 + 16 + kHitRecordSize);
    const uint32_t w_out = frame.base() + kOutgoingArgs;
    const uint32_t e1 = w_out + 8;
    const uint32_t e2 = e1 + 8;
    const uint32_t ref_c = e2 + 8;
    const uint32_t ref_parent = ref_c + 8;
    const uint32_t hit_record = ref_parent + 8;

    // Index 0 means that no node was available. Nothing has been linked yet, so returning here
    // leaves the tree as it was.
    const auto wi = static_cast<uint16_t>(call_at_u32(rdram, ctx, kPathNodeAlloc, {w_out, node::kWaypoint}));
    if (wi == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t w = read32(rdram, w_out);
    const uint32_t c = node_address(rdram, ctx, i);
    // The step starts from p, the nearest waypoint at or above c, or the search's start point.
    const uint32_t p = goal_of_node(rdram, ctx, v, c);
    call_at(rdram, ctx, kPathNodeSideRef, {c, ref_c});
    // Passing e2 before e1 matches side_ref_point's argument order, so e1 receives the first end
    // point and e2 the second.
    call_at(rdram, ctx, kSideRefPoint, {ref_c, kiln::f32_bits(readf32(rdram, v + av::kClearance)), e2, e1});

    // A fork has two links downward, one per direction, so both ways round can hang below it.
    // Other nodes have a single next link.
    const bool c_is_fork = read8(rdram, c + node::kKind) == node::kFork;
    if (c_is_fork) {
        write16(rdram, c + (dir == 1 ? node::kBranch1 : node::kBranch2), wi);
    } else {
        write16(rdram, c + node::kNext, wi);
    }
    write16(rdram, w + node::kParent, i);
    // Counted as soon as the node is linked; the path that gives up the search sets the count back
    // to 0 together with the tree.
    write16(rdram, v + av::kHeld, static_cast<uint16_t>(read16(rdram, v + av::kHeld) + 1));

    const uint32_t target = dir == 1 ? e1 : e2;
    bool keep = true;
    if (!c_is_fork) {
        const uint32_t parent = node_address(rdram, ctx, read16(rdram, c + node::kParent));
        if (parent != 0) {
            call_at(rdram, ctx, kPathNodeSideRef, {parent, ref_parent});
        } else {
            call_at(rdram, ctx, kSideRefClear, {ref_parent});
        }
        // Equal references mean that c and its parent lie on the same obstacle, so the vehicle is
        // already on its way round it. For a fork the test is skipped and keep stays true.
        if (call_at_u32(rdram, ctx, kSideRefEqual, {ref_c, ref_parent}) != 0) {
            // Past the obstacle's side the goal may be in view: head for it when the goal lies beyond
            // the side from where the vehicle came and the end point is on the goal's side of the way.
            const uint32_t q = goal_of_node(rdram, ctx, v, parent);
            const uint32_t g = v + av::kGoalX;
            // With the goal at (0, 0), p at (10, 0), q at (12, -5) and the end point at (8, -3),
            // the tests give 2 and 1, so in direction 1 keep becomes false. Direction 2 is the
            // mirror image and swaps the two expected results.
            const int d1 = dir == 1 ? 2 : 1;
            const int d2 = dir == 1 ? 1 : 2;
            keep = !(point_side(rdram, ctx, q, g, p) == d1 && point_side(rdram, ctx, p, g, target) == d2);
        }
    }

    if (planner_segment_query(rdram, ctx, v, p, target, hit_record) == 0) {
        writef32(rdram, w + node::kX, readf32(rdram, target));
        writef32(rdram, w + node::kY, readf32(rdram, target + 4));
        // When the side is still to be followed, the node takes the next side of the same
        // obstacle. Otherwise it is marked to head for the goal and its side reference is not
        // written.
        if (keep) {
            write8(rdram, w + node::kStep, static_cast<uint8_t>(dir));
            call_at(rdram, ctx, kSideRefCopyTurned, {ref_c, dir, w + node::kSideRef});
        } else {
            write8(rdram, w + node::kStep, kStepGoal);
        }
        kiln::ret_u32(ctx, wi);
        return;
    }
    // A blocking side that can't be walked ends the whole search, not just this branch. The tree
    // is freed with the new node in it, and every index into it is cleared so that none refers to
    // a freed node. The 0 returned is the same as for a failed allocation, but here the search
    // status is set to 1 as well.
    if (read16(rdram, hit_record + hit::kSide) == kSideNotWalkable) {
        write32(rdram, v + av::kSearchStatus, 1);
        write16(rdram, v + av::kPathChanged, 0);
        call_at(rdram, ctx, kPathTreeFree, {v + av::kRoot});
        write16(rdram, v + av::kHeld, 0);
        write32(rdram, v + av::kSolution, 0);
        for (uint32_t off : {av::kSearchNode, av::kOpenForks, av::kExpandFork}) write16(rdram, v + off, 0);
        write32(rdram, v + av::kExpandBranch, 0);
        kiln::ret_u32(ctx, 0);
        return;
    }
    // Starts at the hit itself; the move below then draws the point back toward p.
    writef32(rdram, w + node::kX, readf32(rdram, hit_record + hit::kX));
    writef32(rdram, w + node::kY, readf32(rdram, hit_record + hit::kY));
    // The query was already given the vehicle's clearance, so it is subtracted here. With a search
    // clearance of 60, a back-off of 5 and a vehicle clearance of 50, the point moves back by 15.
    const float back = readf32(rdram, v + av::kClearance) + readf32(rdram, kBackOff) -
                       static_cast<float>(call_at_u32(rdram, ctx, kVehicleClearance, {v}));
    call_at(rdram, ctx, kVec2MoveToward, {w + node::kX, p, kiln::f32_bits(back)});
    // The node now refers to the obstacle that was met, so a later step from it follows that one
    // and not the side just left.
    call_at(rdram, ctx, kSideRefFromHit, {w + node::kSideRef, hit_record});
    // If the vehicle should still follow the side, the code records the direction in which it was
    // blocked; if it was about to head for the goal, the node is marked for a fork.
    write8(rdram, w + node::kStep, static_cast<uint8_t>(keep ? (dir == 1 ? kStepBlocked1 : kStepBlocked2) : kStepFork));
    kiln::ret_u32(ctx, wi);
}

// Adds up the legs from the node's waypoint back toward the start. The walk stops at the first
// node above that is not a waypoint, because its stored cost already covers the rest. Two legs of
// 30 and 40 below a fork with cost 100 give 170.
void nav_path_cost(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t n = kiln::arg_u32(ctx, 1);
    uint32_t prev = goal_of_node(rdram, ctx, v, n);
    float sum = 0.0f;
    uint32_t up = node_address(rdram, ctx, read16(rdram, n + node::kParent));
    for (;;) {
        // No node is left above, so the last leg runs to the start point.
        if (up == 0) {
            sum += estimate(rdram, site::kPathCost, prev, v + av::kStartX);
            break;
        }
        if (read8(rdram, up + node::kKind) != node::kWaypoint) {
            // A fork has no point of its own, so the leg ends at the waypoint above it, the place
            // its stored cost was measured to.
            sum += estimate(rdram, site::kPathCost, prev, goal_of_node(rdram, ctx, v, up));
            sum += readf32(rdram, up + node::kCost);
            break;
        }
        sum += estimate(rdram, site::kPathCost, prev, up + node::kX);
        prev = up + node::kX;
        up = node_address(rdram, ctx, read16(rdram, up + node::kParent));
    }
    kiln::ret_f32(ctx, sum);
}

// Stores the cost so far and the estimate of what remains to the goal. nav_path_cost reads the
// stored cost of a fork higher up, so forks must be scored from the root downward.
void nav_fork_score(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t f = kiln::arg_u32(ctx, 1);
    call_at(rdram, ctx, kNavPathCost, {v, f});
    // The cost comes back in register f0 and has to be stored before the next call can overwrite
    // it.
    writef32(rdram, f + node::kCost, ctx->f0.fl);
    writef32(rdram, f + node::kEstimate,
             estimate(rdram, site::kForkScore, goal_of_node(rdram, ctx, v, f), v + av::kGoalX));
}

}  // namespace game::ai
