#include "synth/heap.hpp"

#include <algorithm>

#include "kiln/gamecode.hpp"

namespace game {

namespace {

constexpr uint32_t kBase = 0x00;
constexpr uint32_t kCursor = 0x04;
constexpr uint32_t kLength = 0x08;
constexpr uint32_t kUnused = 0x0C;

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_audio_heap_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView heap{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t start = kiln::arg_u32(ctx, 1);
    const int32_t length = kiln::arg_s32(ctx, 2);
    const uint32_t skipped = (16 - (start & 15)) & 15;
    // The game's own region starts 8 bytes past a multiple of 16; keeping the passed length would let
    // its last block run 8 bytes into whatever follows the region.
    const int32_t usable = std::max<int32_t>(0, length - static_cast<int32_t>(skipped));
    heap.set_u32(kBase, start + skipped);
    heap.set_u32(kLength, static_cast<uint32_t>(usable));
    heap.set_u32(kUnused, 0);
    heap.set_u32(kCursor, start + skipped);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_heap_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const auto sp = static_cast<uint32_t>(ctx->r29);
    kiln::write32(rdram, sp, kiln::arg_u32(ctx, 0));
    kiln::write32(rdram, sp + 4, kiln::arg_u32(ctx, 1));
    const kiln::RecordView heap{rdram, kiln::arg_u32(ctx, 2)};
    const uint32_t count = kiln::arg_u32(ctx, 3);
    const uint32_t size = kiln::stack_arg_u32(rdram, ctx, 4);
    // Sized and compared in 64 bits: a request of nearly 4 GB (or a count and size whose product
    // passes 4 GB) would otherwise wrap to a small block, or move the cursor back over blocks already
    // handed out, and be reported as a success.
    const uint64_t bytes = (uint64_t{count} * size + 15) & ~uint64_t{15};
    const uint32_t cursor = heap.u32(kCursor);
    if (uint64_t{heap.u32(kBase)} + heap.u32(kLength) >= cursor + bytes) {
        heap.set_u32(kCursor, static_cast<uint32_t>(cursor + bytes));
        kiln::ret_u32(ctx, cursor);
    } else {
        kiln::ret_u32(ctx, 0);
    }
}

}  // namespace game
