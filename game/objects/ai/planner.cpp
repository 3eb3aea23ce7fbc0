// The path planner's search control: a best-first search over a tree of path nodes that heads
// straight for the goal, forks at each obstacle into its two ways around, and ends at the first
// terminal; the tree is then pruned to the one chain that leads to the best terminal. At most 100
// expansion steps a turn; an empty pool stops the expansion and leaves the chain above the last fork.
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
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

constexpr uint32_t kReplanFactor = 0x80071100;
constexpr uint32_t kRootBackOff = 0x80071104;
constexpr int kStepsPerTurn = 100;

uint32_t node_address(uint8_t* rdram, RegisterContext* ctx, uint32_t index) {
    return call_at_u32(rdram, ctx, kPathNodeAt, {index & 0xFFFFu});
}

uint16_t u16_of(uint32_t v) { return static_cast<uint16_t>(v); }

// Drops the working state of the search but not its result: kRoot, kHeld and kSolution stay. The
// forks remain in the tree, and nav_fork_push rewrites a fork's list link when it is pushed again.
void clear_cursors(uint8_t* rdram, uint32_t v) {
    write16(rdram, v + av::kSearchNode, 0);
    write16(rdram, v + av::kOpenForks, 0);
    write16(rdram, v + av::kExpandFork, 0);
    write32(rdram, v + av::kExpandBranch, 0);
}

// The sum is cut to 16 bits, so a negative n subtracts: 5 held and n = -3 give 2.
void add_held(uint8_t* rdram, uint32_t v, int32_t n) {
    write16(rdram, v + av::kHeld, static_cast<uint16_t>(read16(rdram, v + av::kHeld) + n));
}

uint32_t block_free_head(uint8_t* rdram) { return read32(rdram, read32(rdram, kSceneWord) + block::kFreeHead); }

}  // namespace

// The start and goal are copied into the vehicle first, because nav_search_start and later calls
// of nav_needs_replan read those copies. Then the tree is started, grown and pruned, in that
// order. The early returns before the copies leave the present path alone.
void nav_plan_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (read32(rdram, v + av::kSearchStatus) == 2) return;
    const uint32_t t = call_at_u32(rdram, ctx, kMoveTargetPoint, {v});
    if (t == 0) return;
    write32(rdram, v + av::kSearchTarget, read32(rdram, v + av::kTargetSerial));
    if (call_at_u32(rdram, ctx, kNavNeedsReplan, {v, t}) == 0) return;
    writef32(rdram, v + av::kStartX, readf32(rdram, v + veh::kX));
    writef32(rdram, v + av::kStartY, readf32(rdram, v + veh::kY));
    writef32(rdram, v + av::kGoalX, readf32(rdram, t));
    writef32(rdram, v + av::kGoalY, readf32(rdram, t + 4));
    call_at(rdram, ctx, kNavSearchStart, {v});
    if (read32(rdram, v + av::kSearchStatus) == 2) {
        // The start itself stands in something the planner cannot walk around: plan with the inner
        // radius next time.
        write32(rdram, v + av::kSearchStatus, 0);
        // Without the status reset just above, the check on entry would turn away the next call.
        // The old tree is already freed at this point, so the vehicle has no path until then.
        write8(rdram, v + veh::kAiStatus, read8(rdram, v + veh::kAiStatus) | status::kInnerRadius);
        return;
    }
    for (int k = 0; k < kStepsPerTurn; ++k) {
        if (call_at_u32(rdram, ctx, kNavSearchStep, {v}) == 0) break;
        if (read32(rdram, v + av::kSolution) != 0) break;
    }
    if (read16(rdram, v + av::kRoot) != 0 && read32(rdram, v + av::kSearchStatus) != 0) {
        write32(rdram, v + av::kSearchStatus, 0);
    }
    call_at(rdram, ctx, kNavSearchFinish, {v});
    write16(rdram, v + av::kHeldAtTurnEnd, read16(rdram, v + av::kHeld));
    uint8_t s = read8(rdram, v + veh::kAiStatus);
    // This has to follow nav_search_finish, which clears kSolution when it cuts the chain to the
    // quota: a path that reached the goal but was too long counts as no path. The flag is also set
    // when the start was already within the clearance of the goal and no root was made.
    s = read32(rdram, v + av::kSolution) != 0 ? s & ~status::kNoPath : s | status::kNoPath;
    write8(rdram, v + veh::kAiStatus, s);
}

// Compares the target's drift from the stored goal, b, with its estimate from the stored start, a,
// so a far target may move more before a new search. If the factor were 4, a target at 200 from
// the start would have to be more than 50 from the old goal.
void nav_needs_replan(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t t = kiln::arg_u32(ctx, 1);
    const uint8_t s = read8(rdram, v + veh::kAiStatus);
    uint32_t answer = 0;
    if (t == 0 || (s & status::kArrived) != 0) {
        answer = 0;
    } else if (read16(rdram, v + av::kRoot) == 0) {
        answer = 1;
    } else {
        const float a = estimate(rdram, site::kReplanStart, v + av::kStartX, t);
        const float b = estimate(rdram, site::kReplanGoal, v + av::kGoalX, t);
        if (b * readf32(rdram, kReplanFactor) > a) {
            answer = 1;
        } else if ((s & status::kNoPath) != 0 || read32(rdram, v + av::kSolution) != 0) {
            // A turn that ended without a solution has set kNoPath, and its partial chain is kept
            // instead of being searched again on each call. It gives way once the root is 0 or the
            // drift test above succeeds.
            answer = 0;
        } else {
            answer = read16(rdram, v + av::kHeld) <= 2 ? 1 : 0;
        }
    }
    kiln::ret_u32(ctx, answer);
}

// A clear line gives a root on the goal, a hit gives a root short of the obstacle from which the
// search forks, and a side that is not walkable gives status 2. Since the old tree is freed first,
// the returns without a new root leave the vehicle with none.
void nav_search_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + kHitRecordSize);
    const uint32_t root_out = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = root_out + 8;
    call_at(rdram, ctx, kPathTreeFree, {v + av::kRoot});
    write16(rdram, v + av::kPathChanged, 0);
    write16(rdram, v + av::kHeld, 0);
    write32(rdram, v + av::kSolution, 0);
    clear_cursors(rdram, v);

    const uint32_t start = v + av::kStartX;
    const uint32_t goal = v + av::kGoalX;
    uint16_t root = 0;
    uint32_t r = 0;
    if (planner_segment_query(rdram, ctx, v, start, goal, hit_record) == 0) {
        if (estimate(rdram, site::kSearchStart, start, goal) <= readf32(rdram, v + av::kClearance)) {
            write16(rdram, v + av::kRoot, 0);
            return;
        }
        root = u16_of(call_at_u32(rdram, ctx, kPathNodeAlloc, {root_out, node::kWaypoint}));
        // An empty pool leaves the vehicle without path; nothing is written through node 0.
        if (root == 0) return;
        r = read32(rdram, root_out);
        writef32(rdram, r + node::kX, readf32(rdram, goal));
        writef32(rdram, r + node::kY, readf32(rdram, goal + 4));
        write8(rdram, r + node::kStep, kStepGoal);
    } else if (read16(rdram, hit_record + hit::kSide) == kSideNotWalkable) {
        write16(rdram, v + av::kRoot, 0);
        write32(rdram, v + av::kSearchStatus, 2);
        return;
    } else {
        root = u16_of(call_at_u32(rdram, ctx, kPathNodeAlloc, {root_out, node::kWaypoint}));
        if (root == 0) return;
        r = read32(rdram, root_out);
        writef32(rdram, r + node::kX, readf32(rdram, hit_record + hit::kX));
        writef32(rdram, r + node::kY, readf32(rdram, hit_record + hit::kY));
        // The amount to move the hit point back towards the start. If the clearance were 30, the
        // back-off 10 and the kVehicleClearance result 20, it would be 20. It is passed as its bit
        // pattern because call arguments are integers.
        const float back = readf32(rdram, v + av::kClearance) + readf32(rdram, kRootBackOff) -
                           static_cast<float>(call_at_u32(rdram, ctx, kVehicleClearance, {v}));
        call_at(rdram, ctx, kVec2MoveToward, {r + node::kX, start, kiln::f32_bits(back)});
        write8(rdram, r + node::kStep, kStepFork);
        call_at(rdram, ctx, kSideRefFromHit, {r + node::kSideRef, hit_record});
    }
    write16(rdram, r + node::kParent, 0);
    write16(rdram, v + av::kRoot, root);
    write16(rdram, v + av::kHeld, 1);
    write16(rdram, v + av::kSearchNode, root);
}

// Expands the search node once and answers 1 to go on or 0 to stop. The check for an empty pool
// comes first because the allocations below use their result untested; each path through this
// function makes at most one of them.
void nav_search_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint16_t i = read16(rdram, v + av::kSearchNode);
    if (i == 0 || block_free_head(rdram) == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t out = frame.base() + kOutgoingArgs;
    const uint32_t n = node_address(rdram, ctx, i);
    const uint8_t kind = read8(rdram, n + node::kKind);
    // The node that kNavFollowSide returns is the next to expand, and 0 ends the turn. A fork
    // passes the branch chosen by nav_pick_branch, a waypoint its own step code.
    auto follow = [&](uint32_t code) {
        const uint16_t next = u16_of(call_at_u32(rdram, ctx, kNavFollowSide, {v, i, code}));
        write16(rdram, v + av::kSearchNode, next);
        kiln::ret_u32(ctx, next != 0 ? 1 : 0);
    };
    if (kind == node::kFork) {
        follow(read32(rdram, v + av::kExpandBranch));
        return;
    }
    if (kind != node::kWaypoint) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    const uint8_t code = read8(rdram, n + node::kStep);
    if (code == kStepSide1 || code == kStepSide2 || code == kStepBlocked1 || code == kStepBlocked2) {
        follow(code);
        return;
    }
    if (code == kStepFork) {
        const uint16_t f = u16_of(call_at_u32(rdram, ctx, kPathNodeAlloc, {out, node::kFork}));
        const uint32_t fa = read32(rdram, out);
        write16(rdram, n + node::kNext, f);
        write16(rdram, fa + node::kParent, i);
        add_held(rdram, v, 1);
        // Scoring goes before the push because the push sorts by kEstimate. The pick then takes
        // the head of the open list, which need not be this new fork.
        call_at(rdram, ctx, kNavForkScore, {v, fa});
        call_at(rdram, ctx, kNavForkPush, {v, f});
        call_at(rdram, ctx, kNavPickBranch, {v});
        kiln::ret_u32(ctx, 1);
        return;
    }
    if (code == kStepGoal) {
        const uint16_t x = u16_of(call_at_u32(rdram, ctx, kPathNodeAlloc, {out, node::kTerminal}));
        const uint32_t xa = read32(rdram, out);
        write16(rdram, n + node::kNext, x);
        write16(rdram, xa + node::kParent, i);
        add_held(rdram, v, 1);
        call_at(rdram, ctx, kNavPathCost, {v, xa});
        const float length = ctx->f0.fl;
        writef32(rdram, xa + node::kLength, length);
        // Sorted by length; a terminal of equal length goes after the ones found before it.
        uint32_t link = v + av::kSolution;
        while (read32(rdram, link) != 0 && readf32(rdram, read32(rdram, link) + node::kLength) <= length) {
            link = read32(rdram, link) + node::kNextTerminal;
        }
        write32(rdram, xa + node::kNextTerminal, read32(rdram, link));
        write32(rdram, link, xa);
        call_at(rdram, ctx, kNavPickBranch, {v});
        kiln::ret_u32(ctx, 1);
        return;
    }
    kiln::ret_u32(ctx, 1);
}

// The fork in hand goes back to the open list if its other branch is still empty. Then the fork
// with the lowest estimate is popped, which may be the same one, and becomes both search node and
// expand fork. If none is open both are 0, and the next step stops the search.
void nav_pick_branch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + 16 + 8);
    const uint32_t out = frame.base() + kOutgoingArgs;
    const uint32_t e1 = out + 8;
    const uint32_t e2 = e1 + 8;
    const uint32_t ref = e2 + 8;
    const uint16_t f = read16(rdram, v + av::kExpandFork);
    const uint32_t b = read32(rdram, v + av::kExpandBranch);
    if (f != 0) {
        const uint32_t fa = node_address(rdram, ctx, f);
        if ((b == 1 && read16(rdram, fa + node::kBranch2) == 0) ||
            (b == 2 && read16(rdram, fa + node::kBranch1) == 0)) {
            call_at(rdram, ctx, kNavForkPush, {v, f});
        }
    }
    const uint16_t next = u16_of(call_at_u32(rdram, ctx, kNavForkPop, {v, out}));
    write16(rdram, v + av::kSearchNode, next);
    write16(rdram, v + av::kExpandFork, next);
    if (next == 0) {
        write32(rdram, v + av::kExpandBranch, 0);
        return;
    }
    const uint32_t na = read32(rdram, out);
    uint32_t branch = 0;
    if (read16(rdram, na + node::kBranch2) != 0) {
        branch = 1;
    } else if (read16(rdram, na + node::kBranch1) != 0) {
        branch = 2;
    } else {
        const uint32_t r = call_at_u32(rdram, ctx, kRandomU32);
        // When both low bits are set, about one time in four, bit 2 decides and not the estimates:
        // 7 gives branch 1 and 3 gives branch 2, while 6 goes on to the comparison, where a tie
        // gives branch 1.
        if ((r & 3) == 3) {
            branch = (r & 4) != 0 ? 1 : 2;
        } else {
            call_at(rdram, ctx, kPathNodeSideRef, {na, ref});
            call_at(rdram, ctx, kSideRefPoint, {ref, 0, e2, e1});
            const float to_first = estimate(rdram, site::kBranchFirst, v + av::kGoalX, e1);
            const float to_second = estimate(rdram, site::kBranchSecond, v + av::kGoalX, e2);
            branch = to_first > to_second ? 2 : 1;
        }
    }
    write32(rdram, v + av::kExpandBranch, branch);
}

// Keeps the open list in rising order of kEstimate, so the lowest is at the head for nav_fork_pop.
// The loop stops at the first larger value: 5 pushed into 5, 8 goes after the old 5. The fork must
// not be in the list already, or overwriting its link would break the list.
void nav_fork_push(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const auto f = u16_of(kiln::arg_u32(ctx, 1));
    const uint32_t fa = node_address(rdram, ctx, f);
    const float estimate_f = readf32(rdram, fa + node::kEstimate);
    uint32_t link = v + av::kOpenForks;
    while (read16(rdram, link) != 0) {
        const uint32_t o = node_address(rdram, ctx, read16(rdram, link));
        if (readf32(rdram, o + node::kEstimate) > estimate_f) break;
        link = o + node::kNextFork;
    }
    write16(rdram, fa + node::kNextFork, read16(rdram, link));
    write16(rdram, link, f);
}

// On an empty list nothing is written through out, so a caller has to test the returned index
// before it reads the address, as nav_pick_branch does.
void nav_fork_pop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint16_t head = read16(rdram, v + av::kOpenForks);
    if (head == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t ha = node_address(rdram, ctx, head);
    write16(rdram, v + av::kOpenForks, read16(rdram, ha + node::kNextFork));
    write16(rdram, ha + node::kNextFork, 0);
    if (out != 0) write32(rdram, out, ha);
    kiln::ret_u32(ctx, head);
}

// Pruning starts at the best terminal's parent or, without a terminal, at the waypoint above the
// fork being expanded, and works upwards. Each count of freed nodes is taken off kHeld, which the
// quota test at the end relies on.
void nav_search_finish(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t slot = frame.base() + kOutgoingArgs;
    write16(rdram, v + av::kPathChanged, 0);
    uint16_t start = 0;  // the waypoint the pruning starts from
    const uint32_t best = read32(rdram, v + av::kSolution);
    if (best != 0) {
        // The other terminals may be freed with their branches, so the best one must not keep a
        // link to them.
        write32(rdram, best + node::kNextTerminal, 0);
        start = read16(rdram, best + node::kParent);
    } else if (read16(rdram, v + av::kExpandFork) != 0) {
        const uint32_t fork = node_address(rdram, ctx, read16(rdram, v + av::kExpandFork));
        start = read16(rdram, fork + node::kParent);
        const uint32_t freed =
            call_at_u32(rdram, ctx, kPathForksCollapse, {node_address(rdram, ctx, start) + node::kNext});
        add_held(rdram, v, -static_cast<int32_t>(freed));
    }
    clear_cursors(rdram, v);
    if (start != 0) {
        // Up from the start: each fork on the way is replaced by the branch that leads down to it.
        uint32_t child = node_address(rdram, ctx, start);
        uint16_t child_index = start;
        for (uint16_t up = read16(rdram, child + node::kParent); up != 0;) {
            const uint32_t ua = node_address(rdram, ctx, up);
            if (read8(rdram, ua + node::kKind) != node::kFork) {
                child = ua;
                child_index = up;
                up = read16(rdram, ua + node::kParent);
                continue;
            }
            // Take w1 - F { w2 - terminal, w3 } with w2 kept: w1's next becomes w2, w2's parent
            // becomes w1, and F's link to w2 is cleared. Freeing F then takes F and w3, two nodes;
            // with that link still in place it would take the kept chain too.
            const uint16_t above = read16(rdram, ua + node::kParent);
            const uint32_t wa = node_address(rdram, ctx, above);
            write16(rdram, wa == 0 ? v + av::kRoot : wa + node::kNext, child_index);
            write16(rdram, child + node::kParent, above);
            write16(rdram, ua + (read16(rdram, ua + node::kBranch1) == child_index ? node::kBranch1 : node::kBranch2),
                    0);
            write16(rdram, slot, up);
            add_held(rdram, v, -static_cast<int32_t>(call_at_u32(rdram, ctx, kPathTreeFree, {slot})));
            up = above;
        }
    }
    const uint16_t quota = read16(rdram, read32(rdram, kSceneWord) + block::kPathQuota);
    // The count includes the terminal. With a quota of 64, a chain of 64 waypoints and a terminal
    // holds 65, so the cut frees the terminal alone.
    if (read16(rdram, v + av::kHeld) > quota) {
        const uint32_t freed = call_at_u32(rdram, ctx, kPathChainTruncate, {v + av::kRoot, quota});
        add_held(rdram, v, -static_cast<int32_t>(freed));
        // The terminal ends the chain, so any cut frees it: a path without it is not complete.
        if (freed != 0) write32(rdram, v + av::kSolution, 0);
    }
}

void nav_path_head(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::ret_u32(ctx, node_address(rdram, ctx, read16(rdram, v + av::kRoot)));
}

// Drops the root and moves the stored start to its position, from which nav_needs_replan then
// measures. The successor is read before the root is freed, and the count starts at 1 for the root
// itself.
void nav_path_advance(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint16_t h = read16(rdram, v + av::kRoot);
    const uint32_t ha = node_address(rdram, ctx, h);
    if (ha == 0) return;
    write16(rdram, v + av::kPathChanged, 0);
    writef32(rdram, v + av::kStartX, readf32(rdram, ha + node::kX));
    writef32(rdram, v + av::kStartY, readf32(rdram, ha + node::kY));
    clear_cursors(rdram, v);
    int32_t freed = 1;
    const uint16_t s = read16(rdram, ha + node::kNext);
    const uint32_t sa = node_address(rdram, ctx, s);
    const uint8_t kind = sa == 0 ? node::kNull : read8(rdram, sa + node::kKind);
    if (kind == node::kWaypoint) {
        write16(rdram, sa + node::kParent, 0);
        write16(rdram, v + av::kRoot, s);
    } else if (kind == node::kTerminal) {
        // kSolution holds a terminal's address, so it must not outlive the node, which the pool
        // may hand out again as another kind.
        write32(rdram, v + av::kSolution, 0);
        write16(rdram, v + av::kRoot, 0);
        call_at(rdram, ctx, kPathNodeFree, {s});
        ++freed;
    } else if (kind == node::kFork) {
        freed += static_cast<int32_t>(call_at_u32(rdram, ctx, kPathTreeFree, {ha + node::kNext}));
        write16(rdram, v + av::kRoot, 0);
    } else {
        write16(rdram, v + av::kRoot, 0);
    }
    call_at(rdram, ctx, kPathNodeFree, {h});
    add_held(rdram, v, -freed);
}

// Shortens the queue until it has fewer than n entries. With a quota of 16 and a reduction of 4, n
// is 12, so a count of 14 frees three nodes and leaves 11. A queue head of 0 ends the loop
// whatever the count says.
void nav_path_trim(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint16_t quota = read16(rdram, read32(rdram, kSceneWord) + block::kQueueQuota);
    const auto n = u16_of(quota - read16(rdram, v + av::kQueueReduce));
    if (n == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    while (read16(rdram, v + av::kQueueCount) >= n) {
        const uint16_t head = read16(rdram, v + av::kQueueHead);
        if (head == 0) break;
        const uint16_t parent = read16(rdram, node_address(rdram, ctx, head) + node::kParent);
        call_at(rdram, ctx, kPathNodeFree, {head});
        write16(rdram, v + av::kQueueHead, parent);
        // The parent is the new head, and its kNext still names the node just freed.
        if (parent != 0) write16(rdram, node_address(rdram, ctx, parent) + node::kNext, 0);
        write16(rdram, v + av::kQueueCount, u16_of(read16(rdram, v + av::kQueueCount) - 1u));
    }
    kiln::ret_u32(ctx, 1);
}

void nav_path_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write16(rdram, v + av::kPathChanged, 0);
    call_at(rdram, ctx, kPathTreeFree, {v + av::kRoot});
    write16(rdram, v + av::kHeld, 0);
    write32(rdram, v + av::kSolution, 0);
    clear_cursors(rdram, v);
}

// Sets the fields without returning nodes to the pool; nav_path_clear is the one that frees a
// path. The clearance starts as the outer radius of the vehicle's type.
void nav_state_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + av::kSolution, 0);
    for (uint32_t off :
         {av::kRoot, av::kHeld, av::kHeldAtTurnEnd, av::kNav0FC, av::kQueueHead, av::kQueueCount, av::kQueueReduce}) {
        write16(rdram, v + off, 0);
    }
    write32(rdram, v + av::kSearchStatus, 0);
    write32(rdram, v + av::kSearchTarget, 0);
    for (uint32_t off : {av::kStartX, av::kStartY, av::kGoalX, av::kGoalY}) writef32(rdram, v + off, 0.0f);
    const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
    writef32(rdram, v + av::kClearance, static_cast<float>(read16(rdram, type + atype::kOuterRadius)));
    call_at(rdram, ctx, kNavSearchReset, {v + av::kSolution});
}

// The argument is the address of the vehicle's kSolution field, not of the vehicle, so the offset
// is taken off again.
void nav_search_reset(uint8_t* rdram, RegisterContext* ctx) {
    clear_cursors(rdram, kiln::arg_u32(ctx, 0) - av::kSolution);
}

}  // namespace game::ai
