/*
 * Builds the in-between frame of a model stored as two key frames and queues it for drawing.
 * model_build_lists walks the parts of both models side by side, asks dl_blend_copy for a blended
 * list of each part and falls back to key frame A's list when it gets 0. dl_blend_copy checks both
 * lists first, sizes its pool request with dl_max_vertex_extent and only then writes. The routines
 * reach one another by address through call_at_u32.
 */
#include "models/blend.hpp"

#include <optional>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/game_sound.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kGVtx = 0x01;
constexpr uint32_t kGEndDl = 0xDF;
constexpr uint32_t kVertexSize = 16;
constexpr uint32_t kHeavierKeyFrame = 128;

uint32_t opcode(uint32_t w0) { return w0 >> 24; }
uint32_t vertex_count(uint32_t w0) { return (w0 >> 12) & 0xFF; }
// Shifting by 8 instead of 12 leaves the count already multiplied by 16, the vertex size:
// 0x01002004 gives 2 vertices and 0x20 bytes.
uint32_t vertex_bytes(uint32_t w0) { return (w0 >> 8) & 0xFF0; }

// Bytes of a list up to and including its G_ENDDL, when that lies within one pool bank.
std::optional<uint32_t> list_bytes(const uint8_t* rdram, uint32_t list) {
    // A command is 8 bytes, so at most 0x10000 / 8 = 8192 of them are read.
    for (uint32_t at = 0; at < kVertexPoolBankBytes; at += 8) {
        if (opcode(kiln::read32(rdram, list + at)) == kGEndDl) return at + 8;
    }
    return std::nullopt;
}

// Whether every vertex span that `commands`' G_VTX commands name, read from `list` at the same places, lies
// after the list's start and within one bank. The copy takes B's vertices where A has its G_VTX, whatever
// B holds there.
bool vertices_in_bank(const uint8_t* rdram, uint32_t commands, uint32_t list, uint32_t bytes) {
    for (uint32_t at = 0; at < bytes; at += 8) {
        const uint32_t w0 = kiln::read32(rdram, commands + at);
        if (opcode(w0) != kGVtx) continue;
        const uint32_t offset = kiln::read32(rdram, list + at + 4) - list;  // wraps when the vertex precedes
        // The first test has to come before the sum: a wrapped offset of 0xFFFFFFF0 plus 0x20
        // bytes is 0x10, which would pass the second test alone.
        if (offset >= kVertexPoolBankBytes || offset + vertex_bytes(w0) > kVertexPoolBankBytes) return false;
    }
    return true;
}

// Weight 0 gives a and 256 gives b exactly. With a = 10, b = 20 and weight 77 the step is 770 >> 8
// = 3, so the result is 13.
int32_t blend(int32_t a, int32_t b, uint32_t weight) { return a + ((b - a) * static_cast<int32_t>(weight) >> 8); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void dl_max_vertex_extent(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    int32_t extent = 0;
    // The scan ends at the list's end, or after a bank's worth of commands for a list without one.
    for (uint32_t at = 0; at < kVertexPoolBankBytes; at += 8) {
        const uint32_t w0 = kiln::read32(rdram, list + at);
        if (opcode(w0) == kGEndDl) break;
        if (opcode(w0) != kGVtx) continue;
        // As a signed number, the end of a span lying before the list is negative and loses to the
        // initial 0.
        const auto end = static_cast<int32_t>(kiln::read32(rdram, list + at + 4) + vertex_bytes(w0) - list);
        if (end > extent) extent = end;
    }
    kiln::ret_s32(ctx, extent);
}

[[gnu::noinline, gnu::noipa]] void dl_blend_copy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list_a = kiln::arg_u32(ctx, 0);
    const uint32_t list_b = kiln::arg_u32(ctx, 1);
    const uint32_t weight = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x30);
    const std::optional<uint32_t> bytes = list_bytes(rdram, list_a);
    // A's loads on A bound what is copied, and A's loads on B cover the words the loop below reads
    // from B. All checks run before the allocator is called, so a refused list reserves nothing.
    if (!bytes || !vertices_in_bank(rdram, list_a, list_a, *bytes) ||
        !vertices_in_bank(rdram, list_b, list_b, *bytes) || !vertices_in_bank(rdram, list_a, list_b, *bytes)) {
        return kiln::ret_u32(ctx, 0);
    }
    const auto extent = static_cast<uint32_t>(call_at_u32(rdram, ctx, kDlMaxVertexExtent, {list_a}));
    // The copy must hold the commands as well as the vertices, whichever reaches farther.
    const uint32_t reserve = extent > *bytes ? extent : *bytes;
    // The allocator counts in 8-byte units, rounded up here: 0x40 bytes ask for 8 units, 0x41
    // would ask for 9.
    const uint32_t copy = call_at_u32(rdram, ctx, kVtxpoolAlloc, {(reserve + 7) / 8});
    if (copy == 0) return kiln::ret_u32(ctx, 0);
    for (uint32_t at = 0; at < *bytes; at += 8) {
        const uint32_t w0 = kiln::read32(rdram, list_a + at);
        uint32_t w1 = kiln::read32(rdram, list_a + at + 4);
        if (opcode(w0) == kGVtx) {
            const uint32_t from_a = w1;
            const uint32_t from_b = kiln::read32(rdram, list_b + at + 4);
            // Vertices keep their distance from the list's start: a span at list_a + 0x20 lands at
            // copy + 0x20, so the extent measured on A also fits the copy.
            w1 = copy + (from_a - list_a);
            for (uint32_t k = 0; k < vertex_count(w0); ++k) {
                const uint32_t va = from_a + kVertexSize * k;
                const uint32_t vb = from_b + kVertexSize * k;
                const uint32_t out = w1 + kVertexSize * k;
                // The whole vertex comes from A first. The two loops below then replace bytes 0 to
                // 5 and 12 to 14, which leaves bytes 6 to 11 and 15 as A has them.
                for (uint32_t i = 0; i < kVertexSize; i += 4)
                    kiln::write32(rdram, out + i, kiln::read32(rdram, va + i));
                for (uint32_t axis = 0; axis < 3; ++axis) {
                    const int32_t v =
                        blend(kiln::reads16(rdram, va + 2 * axis), kiln::reads16(rdram, vb + 2 * axis), weight);
                    kiln::write16(rdram, out + 2 * axis, static_cast<uint16_t>(v));
                }
                for (uint32_t c = 0; c < 3; ++c) {
                    const int32_t v =
                        blend(kiln::read8(rdram, va + 0x0C + c), kiln::read8(rdram, vb + 0x0C + c), weight);
                    kiln::write8(rdram, out + 0x0C + c, static_cast<uint8_t>(v));
                }
            }
        }
        kiln::write32(rdram, copy + at, w0);
        kiln::write32(rdram, copy + at + 4, w1);
    }
    kiln::ret_u32(ctx, copy);
}

[[gnu::noinline, gnu::noipa]] void model_build_lists(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t holder_a = kiln::arg_u32(ctx, 0);
    const uint32_t holder_b = kiln::arg_u32(ctx, 1);
    const uint32_t weight = kiln::arg_u32(ctx, 2);
    const uint32_t extra = kiln::arg_u32(ctx, 3);
    const uint32_t matrix = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t queue = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t palette = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t views = kiln::stack_arg_u32(rdram, ctx, 7) & 0xFF;
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t prefix_count = kiln::stack_arg_u32(rdram, ctx, 9);
    if (holder_a == 0 || holder_b == 0 || views == 0) return;
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t model_a = kiln::read32(rdram, holder_a);
    const uint32_t model_b = kiln::read32(rdram, holder_b);
    // The count comes from model A alone, so B's table must hold at least as many 12-byte entries
    // of material, texture and list.
    const uint32_t parts = kiln::read8(rdram, model_a + 4);
    const uint32_t table_a = kiln::read32(rdram, model_a);
    const uint32_t table_b = kiln::read32(rdram, model_b);
    const uint32_t view_count = kiln::read8(rdram, game_sound::kViewCount);
    for (uint32_t i = 0; i < parts; ++i) {
        const uint32_t part_a = table_a + 12 * i;
        const uint32_t part_b = table_b + 12 * i;
        // Material and texture are chosen, not mixed: weight 128 still takes A's, 129 takes B's.
        const uint32_t looks = weight > kHeavierKeyFrame ? part_b : part_a;
        const uint32_t material = kiln::read32(rdram, looks);
        const uint32_t texture = kiln::read32(rdram, looks + 4);
        const uint32_t a_list = kiln::read32(rdram, part_a + 8);
        uint32_t list = call_at_u32(rdram, ctx, kDlBlendCopy, {a_list, kiln::read32(rdram, part_b + 8), weight});
        // A refused list or a full pool ends here with A's own list, even when the looks came from
        // B.
        if (list == 0) list = a_list;
        if (prefix_count != 0) list = call_at_u32(rdram, ctx, kVtxpoolAllocCopy, {prefix, prefix_count, list});
        for (uint32_t v = 0; v < view_count; ++v) {
            // Mask 0x0D with three views queues views 0 and 2; bit 3 has no view to match.
            if ((views & (1u << v)) == 0) continue;
            call_at(rdram, ctx, kModelQueueAdd,
                    {material, list, texture, extra, palette, matrix, 0, v, queue, prefix_count & 0xFF});
        }
    }
}

}  // namespace game
