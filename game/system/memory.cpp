// RDRAM keeps each aligned word in host order, so a run of whole words moves with one host copy
// when source and destination sit at the same place within a word; the bytes around it, and any
// copy between different places within the word, go one byte at a time through the address rule.
// Framebuffer clears and object-record copies are large and frequent, hence the word path.
#include "system/memory.hpp"

#include <cstring>

#include "kiln/gamecode.hpp"

namespace game {

namespace {

void copy_bytes_forward(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) kiln::write8(rdram, dst + i, kiln::read8(rdram, src + i));
}

void copy_bytes_backward(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t count) {
    for (uint32_t i = count; i > 0; --i) kiln::write8(rdram, dst + i - 1, kiln::read8(rdram, src + i - 1));
}

// Whole words between word-aligned addresses; memmove keeps the source-first meaning for overlaps.
void move_words(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t bytes) {
    std::memmove(kiln::word_ptr(rdram, dst), kiln::word_ptr(rdram, src), bytes);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_block_copy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = kiln::arg_u32(ctx, 0);
    const uint32_t dst = kiln::arg_u32(ctx, 1);
    const int32_t count = kiln::arg_s32(ctx, 2);
    kiln::ret_u32(ctx, dst);
    if (count <= 0 || src == dst) return;
    const uint32_t n = static_cast<uint32_t>(count);

    const bool same_offset = ((src ^ dst) & 3u) == 0;
    const bool backward = static_cast<int32_t>(src) <= static_cast<int32_t>(dst) &&
                          static_cast<int32_t>(dst) < static_cast<int32_t>(src + n);
    if (backward) {
        // From the top down: every unit is read before anything below it is written.
        if (n < 16 || !same_offset) {
            copy_bytes_backward(rdram, src, dst, n);
            return;
        }
        const uint32_t tail = (src + n) & 3u;
        copy_bytes_backward(rdram, src + n - tail, dst + n - tail, tail);
        const uint32_t words = (n - tail) & ~3u;
        const uint32_t head = n - tail - words;
        move_words(rdram, src + head, dst + head, words);
        copy_bytes_backward(rdram, src, dst, head);
        return;
    }

    if (n < 16 || !same_offset) {
        copy_bytes_forward(rdram, src, dst, n);
        return;
    }
    const uint32_t lead = (4u - (src & 3u)) & 3u;
    copy_bytes_forward(rdram, src, dst, lead);
    const uint32_t words = (n - lead) & ~3u;
    move_words(rdram, src + lead, dst + lead, words);
    const uint32_t done = lead + words;
    copy_bytes_forward(rdram, src + done, dst + done, n - done);
}

[[gnu::noinline, gnu::noipa]] void lib_block_clear(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t dst = kiln::arg_u32(ctx, 0);
    const int32_t count = kiln::arg_s32(ctx, 1);
    if (count <= 0) return;
    uint32_t n = static_cast<uint32_t>(count);
    if (n >= 12) {
        const uint32_t lead = (4u - (dst & 3u)) & 3u;
        for (uint32_t i = 0; i < lead; ++i) kiln::write8(rdram, dst + i, 0);
        dst += lead;
        n -= lead;
        const uint32_t words = n & ~3u;
        std::memset(kiln::word_ptr(rdram, dst), 0, words);
        dst += words;
        n -= words;
    }
    for (uint32_t i = 0; i < n; ++i) kiln::write8(rdram, dst + i, 0);
}

}  // namespace game
