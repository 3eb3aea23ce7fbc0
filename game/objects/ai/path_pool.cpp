// Path node pool: the free list, allocation by kind, and the walks over chains and trees that the
// planner and the movement helpers use. Nodes name each other by 16-bit index; 0 is the null node.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::write16;
using kiln::write32;
using kiln::write8;

// The base is read from the scene word on each call and not kept, so an index always resolves
// against the block that word names now.
uint32_t block_address(uint8_t* rdram) { return read32(rdram, kSceneWord); }

// This and the helpers below reach the pool routines by address through the same ctx that carries
// the caller's own arguments and result. The routines here therefore read their arguments into
// locals before the first nested call.
uint32_t node_address(uint8_t* rdram, RegisterContext* ctx, uint16_t index) {
    return call_at_u32(rdram, ctx, kPathNodeAt, {index});
}

uint16_t node_next(uint8_t* rdram, RegisterContext* ctx, uint32_t address) {
    return static_cast<uint16_t>(call_at_u32(rdram, ctx, kPathNodeNext, {address}));
}

void node_free(uint8_t* rdram, RegisterContext* ctx, uint16_t index) { call_at(rdram, ctx, kPathNodeFree, {index}); }

uint32_t tree_free(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    return call_at_u32(rdram, ctx, kPathTreeFree, {slot});
}

}  // namespace

// Takes the block address as its argument and does not read the scene word. Node 0 gets a kind of
// its own and stays off the free list, so index 0 can mean "no node" in each link.
void path_pool_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = kiln::arg_u32(ctx, 0);
    write8(rdram, b + node::kKind, node::kNull);
    write16(rdram, b + node::kParent, 0);
    write32(rdram, b + block::kFreeHead, b + kNodeSize);
    for (uint32_t i = 1; i < kPoolNodes; ++i) {
        const uint32_t n = b + kNodeSize * i;
        write8(rdram, n + node::kKind, node::kFree);
        write16(rdram, n + node::kParent, 0);
        write16(rdram, n + node::kIndex, static_cast<uint16_t>(i));
        // The list runs in ascending order, so the first allocation after this yields index 1. The
        // last node gets 0, the end mark path_node_alloc tests for.
        write32(rdram, n + node::kNextFree, i + 1 < kPoolNodes ? n + kNodeSize : 0);
    }
    write16(rdram, b + block::kParamA, 0);
    write16(rdram, b + block::kParamB, 191);
    write16(rdram, b + block::kPathQuota, kPathQuota);
    write16(rdram, b + block::kQueueQuota, kQueueQuota);
}

// Argument 0 is an optional address that receives the node's address, argument 1 the kind. The
// result is the node's index. On an empty pool both are 0 and nothing else is written, so callers
// must test for 0 before they fill in the node.
void path_node_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const auto kind = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    const uint32_t b = block_address(rdram);
    const uint32_t n = read32(rdram, b + block::kFreeHead);
    if (n == 0) {
        if (out != 0) write32(rdram, out, 0);
        kiln::ret_u32(ctx, 0);
        return;
    }
    // The free list links nodes by address while paths link them by index, which is why each free
    // node also carries its own index.
    write32(rdram, b + block::kFreeHead, read32(rdram, n + node::kNextFree));
    const uint16_t index = read16(rdram, n + node::kIndex);
    write8(rdram, n + node::kKind, kind);
    switch (kind) {
        case node::kWaypoint:
            write16(rdram, n + node::kParent, 0);
            write32(rdram, n + node::kX, 0);
            write32(rdram, n + node::kY, 0);
            write32(rdram, n + node::kSideRef + side::kSerial, 0);
            write16(rdram, n + node::kSideRef + side::kEntity, 0xFFFF);
            write8(rdram, n + node::kSideRef + side::kSide, 0);
            write8(rdram, n + node::kStep, 0);
            write16(rdram, n + node::kNext, 0);
            break;
        case node::kFork:
            write16(rdram, n + node::kParent, 0);
            write32(rdram, n + node::kCost, 0);
            write32(rdram, n + node::kEstimate, 0);
            write16(rdram, n + node::kBranch1, 0);
            write16(rdram, n + node::kBranch2, 0);
            write16(rdram, n + node::kNextFork, 0);
            write8(rdram, n + node::kForkByte, 0);
            break;
        case node::kTerminal:
            write16(rdram, n + node::kParent, 0);
            write32(rdram, n + node::kLength, 0);
            write32(rdram, n + node::kNextTerminal, 0);
            break;
        // Any other kind is still taken from the list and marked, but its fields keep what they
        // held before.
        default:
            break;
    }
    if (out != 0) write32(rdram, out, n);
    kiln::ret_u32(ctx, index);
}

void path_node_at(uint8_t* rdram, RegisterContext* ctx) {
    const auto index = static_cast<uint16_t>(kiln::arg_u32(ctx, 0));
    // Index 0 gives address 0 and not the block's base, so a caller can test the address as well
    // as the index.
    kiln::ret_u32(ctx, index == 0 ? 0 : block_address(rdram) + kNodeSize * index);
}

// Takes a node address. A fork continues along kBranch2; a terminal, any other kind and address 0
// give 0, which ends the callers' walks.
void path_node_next(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = kiln::arg_u32(ctx, 0);
    uint32_t next = 0;
    if (n != 0) {
        const uint8_t kind = read8(rdram, n + node::kKind);
        if (kind == node::kWaypoint) next = read16(rdram, n + node::kNext);
        if (kind == node::kFork) next = read16(rdram, n + node::kBranch2);
    }
    kiln::ret_u32(ctx, next);
}

// The search starts at the successor of the given node, so that node itself is never the answer.
// Forks are passed through along kBranch2. The index goes to the address in argument 1 and the
// node's address is the result.
void path_first_waypoint(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    uint16_t index = node_next(rdram, ctx, n);
    uint32_t found = 0;
    while (index != 0) {
        const uint32_t a = node_address(rdram, ctx, index);
        const uint8_t kind = read8(rdram, a + node::kKind);
        if (kind == node::kWaypoint) {
            found = a;
            break;
        }
        if (kind != node::kFork) break;
        index = read16(rdram, a + node::kBranch2);
    }
    // The walk can stop on a terminal with a nonzero index, so the index is stored only when a
    // waypoint was found.
    write16(rdram, out, found != 0 ? index : 0);
    kiln::ret_u32(ctx, found);
}

// Pushes the node on the front of the list, so the node freed last is handed out first. Links that
// still name it are left alone; the caller has to clear them.
void path_node_free(uint8_t* rdram, RegisterContext* ctx) {
    const auto index = static_cast<uint16_t>(kiln::arg_u32(ctx, 0));
    const uint32_t n = node_address(rdram, ctx, index);
    const uint32_t b = block_address(rdram);
    write32(rdram, n + node::kNextFree, read32(rdram, b + block::kFreeHead));
    // Written again on each free so that path_node_alloc can rely on it for any node in the list.
    write16(rdram, n + node::kIndex, index);
    write8(rdram, n + node::kKind, node::kFree);
    write32(rdram, b + block::kFreeHead, n);
}

// Frees everything below the index held in the slot, empties the slot and returns the number of
// nodes freed. For a fork with one leaf on each branch, the kBranch2 leaf goes first, then the
// kBranch1 leaf, then the fork, giving 3.
void path_tree_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = kiln::arg_u32(ctx, 0);
    const uint16_t root = read16(rdram, slot);
    if (root == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    write16(rdram, slot, 0);
    // The climb below ends at parent 0. Without this, freeing a subtree would carry on into the
    // nodes it hangs from.
    write16(rdram, node_address(rdram, ctx, root) + node::kParent, 0);
    uint32_t count = 0;
    uint16_t current = root;
    // Post-order without recursion: down to a leaf, free it, then up; a fork sends the walk down its
    // other branch before it is freed itself.
    for (;;) {
        for (;;) {
            const uint32_t a = node_address(rdram, ctx, current);
            const uint8_t kind = read8(rdram, a + node::kKind);
            uint16_t down = 0;
            if (kind == node::kWaypoint) {
                down = read16(rdram, a + node::kNext);
            } else if (kind == node::kFork) {
                down = read16(rdram, a + node::kBranch2);
                if (down == 0) down = read16(rdram, a + node::kBranch1);
            }
            if (down == 0) break;
            current = down;
        }
        uint16_t child = current;
        // The parent is read before the free, since afterwards the node belongs to the free list.
        uint16_t parent = read16(rdram, node_address(rdram, ctx, child) + node::kParent);
        node_free(rdram, ctx, child);
        ++count;
        bool descend = false;
        while (parent != 0) {
            const uint32_t p = node_address(rdram, ctx, parent);
            if (read8(rdram, p + node::kKind) == node::kFork) {
                // Clearing the finished branch keeps the next descent from entering freed nodes.
                // Once both are 0 the fork counts as a leaf and is freed by the outer loop.
                if (read16(rdram, p + node::kBranch2) == child) {
                    write16(rdram, p + node::kBranch2, 0);
                } else {
                    write16(rdram, p + node::kBranch1, 0);
                }
                current = parent;
                descend = true;
                break;
            }
            // A parent that is not a fork has no other child, so it can be freed on the way up.
            const uint16_t up = read16(rdram, p + node::kParent);
            node_free(rdram, ctx, parent);
            ++count;
            child = parent;
            parent = up;
        }
        if (!descend) break;
    }
    kiln::ret_u32(ctx, count);
}

// Turns a tree into a single chain: each fork is replaced by its kBranch2 child, or its kBranch1
// child if the former is 0. Returns the number of nodes freed. A fork whose other branch is one
// waypoint adds 2.
void path_forks_collapse(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot = kiln::arg_u32(ctx, 0);
    uint32_t total = 0;
    for (;;) {
        const uint16_t index = read16(rdram, slot);
        if (index == 0) break;
        const uint32_t a = node_address(rdram, ctx, index);
        const uint8_t kind = read8(rdram, a + node::kKind);
        if (kind == node::kWaypoint) {
            slot = a + node::kNext;
            continue;
        }
        if (kind != node::kFork) break;
        uint16_t survivor = read16(rdram, a + node::kBranch2);
        if (survivor != 0) {
            // The survivor is unhooked first, because the tree_free below releases everything
            // still reachable from the fork.
            write16(rdram, a + node::kBranch2, 0);
        } else {
            survivor = read16(rdram, a + node::kBranch1);
            write16(rdram, a + node::kBranch1, 0);
        }
        // Must be read before tree_free, which clears the parent of the root it is given.
        const uint16_t parent = read16(rdram, a + node::kParent);
        total += tree_free(rdram, ctx, slot);
        // The slot does not advance, so a survivor that is itself a fork is collapsed on the next
        // pass.
        write16(rdram, slot, survivor);
        // A fork without branches leaves the slot empty; there is no child to take its parent.
        if (survivor != 0) write16(rdram, node_address(rdram, ctx, survivor) + node::kParent, parent);
    }
    kiln::ret_u32(ctx, total);
}

// Keeps the first waypoints, as many as argument 1 says, and frees the rest, returning how many
// went. With three waypoints and a terminal, keeping 2 frees 2 nodes; keeping 4 meets the
// terminal, frees nothing and returns 0. Keeping 0 frees the whole chain.
void path_chain_truncate(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot = kiln::arg_u32(ctx, 0);
    const uint32_t keep = kiln::arg_u32(ctx, 1);
    for (uint32_t k = 0; k < keep; ++k) {
        const uint16_t index = read16(rdram, slot);
        const uint32_t a = index == 0 ? 0 : node_address(rdram, ctx, index);
        if (a == 0 || read8(rdram, a + node::kKind) != node::kWaypoint) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        slot = a + node::kNext;
    }
    kiln::ret_u32(ctx, tree_free(rdram, ctx, slot));
}

// Puts a chain in front of whatever the slot holds and returns the chain's length. Argument 0 is
// the index of the node that owns the slot, or 0 for a root slot. An empty chain changes nothing.
void path_chain_splice(uint8_t* rdram, RegisterContext* ctx) {
    const auto parent = static_cast<uint16_t>(kiln::arg_u32(ctx, 0));
    const uint32_t slot = kiln::arg_u32(ctx, 1);
    const auto chain = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    if (chain == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint16_t old = read16(rdram, slot);
    write16(rdram, slot, chain);
    uint32_t last = node_address(rdram, ctx, chain);
    write16(rdram, last + node::kParent, parent);
    uint16_t last_index = chain;
    uint32_t count = 1;
    for (uint16_t next = node_next(rdram, ctx, last); next != 0; next = node_next(rdram, ctx, last)) {
        last_index = next;
        last = node_address(rdram, ctx, next);
        ++count;
    }
    // The old content hangs on kNext, which path_node_next follows for waypoints only, so the
    // chain has to end in a waypoint.
    write16(rdram, last + node::kNext, old);
    if (old != 0) write16(rdram, node_address(rdram, ctx, old) + node::kParent, last_index);
    kiln::ret_u32(ctx, count);
}

}  // namespace game::ai
