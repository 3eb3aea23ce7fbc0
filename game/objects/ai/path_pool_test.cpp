// Tests of the path node pool: allocation by kind, the free list, and the walks over chains and trees,
// with a property test over random sequences of every operation.
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

using ai::node::kBranch1;
using ai::node::kBranch2;
using ai::node::kFork;
using ai::node::kNext;
using ai::node::kTerminal;
using ai::node::kWaypoint;
using testing::kTestAiBlock;
using testing::kTestSlots;
using testing::PoolWorld;

// The loop drains the whole pool, which also fixes the index range: nodes run from 1 to 2047 and 0
// is left to mean no node. The free head starts 24 bytes into the block, at node 1.
TEST(PathPool, TwoThousandFortySevenNodesAreHandedOutInOrderAndThenNone) {
    PoolWorld w;
    EXPECT_EQ(w.u32(kTestAiBlock + ai::block::kFreeHead), kTestAiBlock + 24);
    EXPECT_EQ(kiln::read16(w.rdram, kTestAiBlock + ai::block::kParamB), 191u);
    EXPECT_EQ(kiln::read16(w.rdram, kTestAiBlock + ai::block::kPathQuota), 64u);
    EXPECT_EQ(kiln::read16(w.rdram, kTestAiBlock + ai::block::kQueueQuota), 16u);
    constexpr uint32_t kOut = kTestSlots;
    for (uint32_t i = 1; i <= 2047; ++i) {
        ASSERT_EQ(w.alloc(kWaypoint, kOut), i);
        ASSERT_EQ(w.u32(kOut), w.node(static_cast<uint16_t>(i)));
    }
    // The last successful call left an address in this word, so it gets another value first;
    // reading 0 afterwards shows that the failed call stores it.
    kiln::write32(w.rdram, kOut, 0xDEADBEEF);
    EXPECT_EQ(w.alloc(kWaypoint, kOut), 0u);
    EXPECT_EQ(w.u32(kOut), 0u) << "0 stored through a0";
    EXPECT_EQ(w.alloc(kWaypoint), 0u) << "and no store when a0 is 0";
    EXPECT_EQ(w.call(ai::path_node_at, {0}), 0u);
    EXPECT_EQ(w.call(ai::path_node_at, {0x10005}), w.node(5)) << "the index is the low 16 bits";
}

// Node 2 is filled with 0xAA bytes before the allocation, so a byte that still reads AA is one the
// allocator left alone. For the waypoint, 0xFFFF00AA at 0x10 means that the upper half became
// 0xFFFF, the next byte became 0 and the last was not written.
TEST(PathPool, EachKindIsInitialisedByItsOwnFields) {
    struct Case {
        const char* name;
        uint8_t kind;
        std::vector<std::pair<uint32_t, uint32_t>> words;  // offset, expected word after allocation
    };
    const Case cases[] = {
        {"waypoint: side reference cleared to entity 0xFFFF",
         kWaypoint,
         {{0x04, 0}, {0x08, 0}, {0x0C, 0}, {0x10, 0xFFFF00AA}, {0x14, 0x00AA0000}}},
        {"fork: both branches, next fork and its byte",
         kFork,
         {{0x04, 0}, {0x08, 0}, {0x0C, 0}, {0x10, 0x000000AA}, {0x14, 0xAAAAAAAA}}},
        {"terminal: length and next terminal", kTerminal, {{0x04, 0}, {0x08, 0}, {0x0C, 0xAAAAAAAA}}},
        {"another kind: only its kind byte", 9, {{0x04, 0}, {0x0C, 0xAAAAAAAA}, {0x14, 0xAAAAAAAA}}},
    };
    for (const Case& c : cases) {
        PoolWorld w;
        // Garbage in node 2 except the free-list fields that allocation reads.
        for (uint32_t off = 0; off < 24; off += 4) kiln::write32(w.rdram, w.node(2) + off, 0xAAAAAAAA);
        kiln::write8(w.rdram, w.node(2), ai::node::kFree);
        kiln::write32(w.rdram, w.node(2) + ai::node::kNextFree, 0);
        kiln::write16(w.rdram, w.node(2) + ai::node::kIndex, 2);
        // The free list is now node 2 alone, so the allocation must return 2 and leave the head at
        // 0.
        kiln::write32(w.rdram, kTestAiBlock + ai::block::kFreeHead, w.node(2));
        ASSERT_EQ(w.alloc(c.kind), 2u) << c.name;
        EXPECT_EQ(w.kind(2), c.kind) << c.name;
        EXPECT_EQ(w.parent(2), c.kind == 9 ? 0xAAAAu : 0u) << c.name;
        for (const auto& [off, want] : c.words) EXPECT_EQ(w.u32(w.node(2) + off), want) << c.name << " +" << off;
        EXPECT_EQ(w.u32(kTestAiBlock + ai::block::kFreeHead), 0u) << c.name;
    }
}

// The free list works as a stack. With a = 1 and b = 2 it starts at 3; freeing 1 puts that in
// front, so the list reads 1, 3, 4 and so on, and the next allocation gives 1 again, here as
// another kind.
TEST(PathPool, AFreedNodeIsTheNextOneHandedOut) {
    PoolWorld w;
    const uint16_t a = w.alloc(kWaypoint);
    const uint16_t b = w.alloc(kWaypoint);
    w.call(ai::path_node_free, {a});
    EXPECT_EQ(w.kind(a), ai::node::kFree);
    EXPECT_EQ(w.free_list().front(), a);
    EXPECT_EQ(w.free_list()[1], b + 1);
    EXPECT_EQ(w.alloc(kFork), a);
}

// path_node_next moves one link and returns an index, while path_first_waypoint keeps going
// through forks, returns an address and stores the index through its second argument.
TEST(PathPool, SuccessorsAndTheFirstWaypointLookThroughForks) {
    PoolWorld w;
    const uint16_t start = w.alloc(kWaypoint);
    const uint16_t f1 = w.child(start, kNext, kFork);
    const uint16_t f2 = w.child(f1, kBranch2, kFork);
    const uint16_t target = w.child(f2, kBranch2, kWaypoint);
    // This waypoint is nearer to the start than target, so a search that went down branch 1 would
    // return it and fail the check.
    w.child(f1, kBranch1, kWaypoint);
    constexpr uint32_t kIndexOut = kTestSlots + 0x100;
    EXPECT_EQ(w.call(ai::path_node_next, {w.node(start)}), f1);
    EXPECT_EQ(w.call(ai::path_node_next, {w.node(f1)}), f2) << "a fork's successor is its branch 2";
    EXPECT_EQ(w.call(ai::path_node_next, {0}), 0u);
    EXPECT_EQ(w.call(ai::path_first_waypoint, {w.node(start), kIndexOut}), w.node(target));
    EXPECT_EQ(kiln::read16(w.rdram, kIndexOut), target);
    // A terminal on the way ends the search with nothing.
    const uint16_t end = w.alloc(kWaypoint);
    w.child(end, kNext, kTerminal);
    EXPECT_EQ(w.call(ai::path_first_waypoint, {w.node(end), kIndexOut}), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, kIndexOut), 0u);
}

TEST(PathPool, TreeFreeTakesEveryNodeOfBothBranchesAndEmptiesTheSlot) {
    PoolWorld w;
    constexpr uint32_t kSlot = kTestSlots;
    // w1 - w2 - fork { branch 1: a1 - a2 - terminal, branch 2: b1 }: 7 nodes.
    const auto head = w.chain(kSlot, 2);
    const uint16_t fork = w.child(head[1], kNext, kFork);
    const uint16_t a1 = w.child(fork, kBranch1, kWaypoint);
    const uint16_t a2 = w.child(a1, kNext, kWaypoint);
    w.child(a2, kNext, kTerminal);
    w.child(fork, kBranch2, kWaypoint);
    EXPECT_EQ(w.call(ai::path_tree_free, {kSlot}), 7u);
    EXPECT_EQ(kiln::read16(w.rdram, kSlot), 0u);
    EXPECT_EQ(w.free_list().size(), 2047u);
    EXPECT_EQ(w.call(ai::path_tree_free, {kSlot}), 0u) << "an empty slot";
}

// Removing the fork takes two writes that must agree: the link above it has to name the kept
// child, and that child's parent has to name the node above. Three of the four allocated nodes
// remain, hence the 3 in the last check.
TEST(PathPool, CollapseKeepsTheOnlyBranchOneChildInTheForksPlace) {
    PoolWorld w;
    constexpr uint32_t kSlot = kTestSlots;
    const auto head = w.chain(kSlot, 1);
    const uint16_t fork = w.child(head[0], kNext, kFork);
    const uint16_t kept = w.child(fork, kBranch1, kWaypoint);
    const uint16_t after = w.child(kept, kNext, kWaypoint);
    EXPECT_EQ(w.call(ai::path_forks_collapse, {kSlot}), 1u) << "the fork alone";
    EXPECT_EQ(w.field16(head[0], kNext), kept);
    EXPECT_EQ(w.parent(kept), head[0]);
    EXPECT_EQ(w.tree(kSlot), (std::vector<uint16_t>{head[0], kept, after}));
    EXPECT_EQ(w.free_list().size() + 3, 2047u);
}

TEST(PathPool, CollapseTakesBranchTwoAndFreesBranchOne) {
    PoolWorld w;
    constexpr uint32_t kSlot = kTestSlots;
    // The fork sits directly in the slot with no node above it, so the kept child has to go into
    // the slot itself. The 3 freed nodes are the fork and the two waypoints of branch 1.
    const uint16_t fork = w.alloc(kFork);
    kiln::write16(w.rdram, kSlot, fork);
    const uint16_t lost = w.child(fork, kBranch1, kWaypoint);
    w.child(lost, kNext, kWaypoint);
    const uint16_t kept = w.child(fork, kBranch2, kWaypoint);
    EXPECT_EQ(w.call(ai::path_forks_collapse, {kSlot}), 3u);
    EXPECT_EQ(kiln::read16(w.rdram, kSlot), kept);
    EXPECT_EQ(w.parent(kept), 0u) << "the fork's parent";
}

// The number to keep counts waypoints. Keeping 2 of the four frees waypoints 3 and 4 and the
// terminal, which makes 3. Asking for 5 or 6 finds too few waypoints, and the five nodes stay as
// they are.
TEST(PathPool, TruncateKeepsWaypointsAndRefusesAShorterChain) {
    struct Case {
        const char* name;
        uint32_t keep;
        uint32_t freed;
        size_t left;
    };
    const Case cases[] = {
        {"keep 0: the whole chain", 0, 5, 0},       {"keep 2 of 4 and the terminal", 2, 3, 2},
        {"keep 4: the terminal alone", 4, 1, 4},    {"keep 5: the fifth is a terminal, nothing freed", 5, 0, 5},
        {"keep 6: longer than the chain", 6, 0, 5},
    };
    for (const Case& c : cases) {
        PoolWorld w;
        constexpr uint32_t kSlot = kTestSlots;
        const auto ws = w.chain(kSlot, 4);
        w.child(ws.back(), kNext, kTerminal);
        EXPECT_EQ(w.call(ai::path_chain_truncate, {kSlot, c.keep}), c.freed) << c.name;
        EXPECT_EQ(w.tree(kSlot).size(), c.left) << c.name;
        // The last kept node has to end the chain, or it would lead to a freed node. With keep 0
        // there is no such node, and the index keep - 1 would be out of range.
        if (c.freed > 0 && c.keep > 0) {
            EXPECT_EQ(w.field16(ws[c.keep - 1], kNext), 0u) << c.name;
        }
    }
}

TEST(PathPool, SpliceInsertsAChainBeforeTheSlotsContent) {
    PoolWorld w;
    constexpr uint32_t kSlot = kTestSlots;
    constexpr uint32_t kInsert = kTestSlots + 2;
    const auto path = w.chain(kSlot, 2);
    const auto extra = w.chain(kInsert, 3);
    // The arguments are the index of the node above the insertion, the address of the link to
    // rewrite and the first node of the chain. What the link held before, path[1], is hung below
    // the last inserted node.
    EXPECT_EQ(w.call(ai::path_chain_splice, {path[0], w.node(path[0]) + kNext, extra[0]}), 3u);
    EXPECT_EQ(w.tree(kSlot), (std::vector<uint16_t>{path[0], extra[0], extra[1], extra[2], path[1]}));
    EXPECT_EQ(w.parent(path[1]), extra[2]);
    EXPECT_EQ(w.call(ai::path_chain_splice, {path[0], kSlot, 0}), 0u) << "no chain";

    // Into an empty slot: the last successor is 0 and no other node changes.
    PoolWorld e;
    const auto lone = e.chain(kInsert, 2);
    const uint16_t bystander = e.alloc(kWaypoint);
    e.set16(bystander, kNext, 0x1234);
    const auto before = kiln::testing::read_bytes(e.rdram, e.node(bystander), 24);
    kiln::write16(e.rdram, kSlot, 0);
    EXPECT_EQ(e.call(ai::path_chain_splice, {0, kSlot, lone[0]}), 2u);
    EXPECT_EQ(e.field16(lone[1], kNext), 0u);
    EXPECT_EQ(kiln::read16(e.rdram, kSlot), lone[0]);
    EXPECT_EQ(kiln::testing::read_bytes(e.rdram, e.node(bystander), 24), before);
}

// Random sequences of every operation over up to 40 trees: the pool is conserved (free + held = 2047)
// with no node twice, no cycle and consistent parent links, after every operation.
TEST(PathPool, RandomOperationsConserveThePool) {
    PoolWorld w;
    std::mt19937 rng(77);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int kTrees = 40;
    auto slot = [](int t) { return kTestSlots + 2u * static_cast<uint32_t>(t); };
    constexpr uint32_t kSpare = kTestSlots + 0x200;
    // A random tree below `parent` through `link` (or in the slot): waypoints, forks, terminals.
    std::function<void(uint16_t, uint32_t, uint32_t, int&)> grow = [&](uint16_t parent, uint32_t link,
                                                                       uint32_t slot_addr, int& budget) {
        // The budget is shared by the entire recursion through the reference, so it caps the nodes
        // of one tree and not the depth of one path.
        if (budget-- <= 0) return;
        const int roll = uni(0, 19);
        const bool under_waypoint = parent != 0 && link == kNext;
        // Rolls 0 to 13 give a waypoint and 14 to 16 a fork. Rolls 17 to 19 give a terminal below
        // a waypoint but a fork elsewhere, so no tree is grown with a terminal as its root or
        // directly below a fork.
        const uint8_t k = roll < 14 ? kWaypoint : (roll < 17 || !under_waypoint ? kFork : kTerminal);
        const uint16_t n = parent == 0 ? w.alloc(k) : w.child(parent, link, k);
        if (n == 0) return;
        if (parent == 0) kiln::write16(w.rdram, slot_addr, n);
        if (k == kWaypoint && uni(0, 9) != 0) grow(n, kNext, 0, budget);
        if (k == kFork) {
            if (uni(0, 3) != 0) grow(n, kBranch1, 0, budget);
            if (uni(0, 3) != 0) grow(n, kBranch2, 0, budget);
        }
    };
    for (int step = 0; step < 3000; ++step) {
        const int t = uni(0, kTrees - 1);
        const uint32_t s = slot(t);
        switch (uni(0, 6)) {
            case 0:
            case 1:
                // Growing into a slot in use would lose its tree without freeing it. Forty trees
                // of up to 120 nodes could ask for 4800, more than the pool has, so growth must
                // also cope with a failed allocation.
                if (kiln::read16(w.rdram, s) == 0) {
                    int budget = uni(1, 120);
                    grow(0, 0, s, budget);
                }
                break;
            case 2:
                w.call(ai::path_tree_free, {s});
                break;
            case 3:
                w.call(ai::path_forks_collapse, {s});
                break;
            case 4:
                w.call(ai::path_chain_truncate, {s, static_cast<uint32_t>(uni(0, 6))});
                break;
            case 5: {
                // A chain of waypoints spliced after the first waypoint of the tree, or into its slot.
                kiln::write16(w.rdram, kSpare, 0);
                const auto extra = w.chain(kSpare, uni(1, 5));
                if (extra.empty()) break;
                const uint16_t root = kiln::read16(w.rdram, s);
                if (root != 0 && w.kind(root) == kWaypoint) {
                    // From here the tree owns the spliced nodes. The spare slot still names them,
                    // which is why it is set to 0 before another chain is built there.
                    w.call(ai::path_chain_splice, {root, w.node(root) + kNext, extra[0]});
                } else if (root == 0) {
                    w.call(ai::path_chain_splice, {0, s, extra[0]});
                } else {
                    // The chain was not spliced in, so it has to go back to the pool: the spare
                    // slot is not among those counted below, and its nodes would be missing from
                    // the total.
                    w.call(ai::path_tree_free, {kSpare});
                }
                break;
            }
            default: {
                const uint16_t n = w.alloc(static_cast<uint8_t>(uni(2, 4)));
                if (n != 0) w.call(ai::path_node_free, {n});
                break;
            }
        }
        // Two counts work together: the list sizes must add up to 2047, and the set, which drops
        // duplicates, must have 2047 members as well. A node that is in two trees, or both free
        // and held, can satisfy at most one of the two.
        std::set<uint16_t> all;
        const auto free_nodes = w.free_list();
        all.insert(free_nodes.begin(), free_nodes.end());
        size_t held = 0;
        for (int k = 0; k < kTrees; ++k) {
            const std::vector<uint16_t> nodes = w.tree(slot(k));
            all.insert(nodes.begin(), nodes.end());
            held += nodes.size();
        }
        ASSERT_EQ(free_nodes.size() + held, 2047u) << "step " << step;
        ASSERT_EQ(all.size(), 2047u) << "no node twice, step " << step;
        ASSERT_EQ(all.count(0), 0u);
        if (::testing::Test::HasFailure()) FAIL() << "step " << step;
    }
}

}  // namespace
}  // namespace game
