#include "world/bump_heap.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/world_records.hpp"

namespace game {

[[gnu::noinline, gnu::noipa]] void bump_heap_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    kiln::write32(rdram, kBumpHeapNext, kBumpBaseRegion);
    kiln::write32(rdram, kBumpHeapFree, kBumpBaseSize);
    call_at(rdram, ctx, kLibBlockClear, {kBumpBaseRegion, kBumpBaseSize});
    hook_init_expansion_heap(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void bump_alloc8(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = (kiln::arg_u32(ctx, 0) + 7u) & ~7u;
    const int32_t free = kiln::reads32(rdram, kBumpHeapFree);
    // Compared unsigned: a size of 2 GB or more read as negative would "fit" and run the heap past its end.
    if (free < 0 || n > static_cast<uint32_t>(free)) return kiln::ret_u32(ctx, 0);
    const uint32_t block = kiln::read32(rdram, kBumpHeapNext);
    kiln::write32(rdram, kBumpHeapFree, static_cast<uint32_t>(free) - n);
    kiln::write32(rdram, kBumpHeapNext, block + n);
    kiln::ret_u32(ctx, block);
}

}  // namespace game
