/*
 * Edits doubly linked lists held in emulated memory, where a link is a 32-bit address and 0 means
 * no neighbour.
 */
#include "system/lists.hpp"

#include "kiln/gamecode.hpp"

namespace game {

namespace {

constexpr uint32_t kNext = 0x0;
constexpr uint32_t kPrevious = 0x4;

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_list_unlink(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = kiln::arg_u32(ctx, 0);
    const uint32_t next = kiln::read32(rdram, node + kNext);
    const uint32_t previous = kiln::read32(rdram, node + kPrevious);
    // A node at either end lacks a neighbour; without these tests the write would land at address
    // 4 or 0.
    if (next != 0) kiln::write32(rdram, next + kPrevious, previous);
    if (previous != 0) kiln::write32(rdram, previous + kNext, next);
}

[[gnu::noinline, gnu::noipa]] void lib_list_insert_after(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = kiln::arg_u32(ctx, 0);
    const uint32_t list = kiln::arg_u32(ctx, 1);
    // Read before the head's link is overwritten below; 0 means an empty list with nothing to link
    // back.
    const uint32_t first = kiln::read32(rdram, list + kNext);
    kiln::write32(rdram, node + kNext, first);
    kiln::write32(rdram, node + kPrevious, list);
    if (first != 0) kiln::write32(rdram, first + kPrevious, node);
    kiln::write32(rdram, list + kNext, node);
}

}  // namespace game
