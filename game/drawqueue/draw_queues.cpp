/*
 * Collects draw work in guest memory during a frame and later writes it to the main display list,
 * sorted so that state changes are few. An enqueue finds or makes the group for its key in a
 * 32-bucket hash table, then links an entry into that group's chain for one view, next to entries
 * of the same texture. A flush walks buckets, groups, views and entries, and appends a state only
 * when it differs from the last. model_queue_add feeds draw_queue_flush, while sprite_queue_add
 * feeds model_queue_flush, whatever the names suggest. Entries are never freed singly:
 * draw_queues_reset drops them all and must run before the next frame's enqueues.
 */
#include "drawqueue/draw_queues.hpp"

#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {

namespace {

// Offset of the camera matrix within a tank's record; the sprite flush uses the tank with the same
// index as the view.
constexpr uint32_t kTankCamera = 0xC0;
constexpr uint32_t kDrawQueues = 6;
constexpr uint32_t kHeads = 5;
constexpr uint32_t kBuckets = 32;
constexpr uint32_t kBanks = 3;
// A bank holds 0x10000 / 8 = 8192 units of eight bytes, the size of one display list command.
constexpr uint32_t kBankBytes = 0x10000;
// First word of a display list command that jumps to another list without coming back, so nothing
// placed after it is run.
constexpr uint32_t kGDlNoReturn = 0xDE010000;
constexpr uint32_t kLoadModelView = 2;
// Follows the 64 bytes of a 4x4 float matrix. The word holds the address of the matrix's
// fixed-point copy, or 0 while there is none.
constexpr uint32_t kMatrixRecordCache = 0x40;
constexpr uint32_t kProjectionRecordSize = 68;
// Stack slots that host hooks read: the flush's limit and last matrix, the sprite flush's limit.
constexpr uint32_t kFlushLimitSlot = 0x5C;
constexpr uint32_t kSpriteFlushLimitSlot = 0xEC;
// The enqueue's frame, from which the interpolation hook reads the float record at sp + 0x8C.
constexpr uint32_t kEnqueueFrame = 0x78;

// Only bits 2 to 6 of the key count, so keys 128 bytes apart share a bucket. Multiplying by 17
// moves odd word indices on by 16: a key ending in 0x44 has index 17, and 289 & 31 gives bucket 1.
// Key 0 falls in bucket 0.
uint32_t bucket_of(uint32_t key) { return ((key >> 2) * 17) & 31; }
uint32_t state_of(const uint8_t* rdram) { return kiln::read32(rdram, kVideoStatePtr); }
// Looks the buffer set up through the current half at each call, so the result must not be kept
// once the half changes.
uint32_t matrices_start(const uint8_t* rdram) {
    const uint32_t state = state_of(rdram);
    const uint32_t set = state + vs::kBufferSets + vs::kBufferSetSize * kiln::read16(rdram, state + vs::kCurrentHalf);
    return kiln::read32(rdram, set + bufset::kMatrices);
}
uint32_t main_list_start(const uint8_t* rdram) {
    const uint32_t state = state_of(rdram);
    const uint32_t set = state + vs::kBufferSets + vs::kBufferSetSize * kiln::read16(rdram, state + vs::kCurrentHalf);
    return kiln::read32(rdram, set + bufset::kMainList);
}
uint32_t main_pointer(const uint8_t* rdram) { return kiln::read32(rdram, state_of(rdram) + vs::kMainPointer); }

void call_main(uint8_t* rdram, RegisterContext* ctx, uint32_t list) { call_at(rdram, ctx, kDlAppendCallMain, {list}); }

// The group with the key in a bucket chain, made at the chain's front when there is none; 0 when
// the group table is full.
uint32_t find_group(uint8_t* rdram, uint32_t heads, uint32_t key, uint32_t table, uint32_t used_word, uint32_t limit) {
    const uint32_t head = heads + 4 * bucket_of(key);
    for (uint32_t g = kiln::read32(rdram, head); g != 0; g = kiln::read32(rdram, g + group::kNext)) {
        if (kiln::read32(rdram, g + group::kKey) == key) return g;
    }
    const uint32_t used = kiln::read32(rdram, used_word);
    // Tested only after the search, so a full table still serves keys that already have a group.
    if (used >= limit) return 0;
    const uint32_t g = table + group::kSize * used;
    kiln::write32(rdram, used_word, used + 1);
    kiln::write32(rdram, g + group::kKey, key);
    // The reset clears bucket heads and counters but not the group table, so a reused slot still
    // holds an earlier frame's chains until they are zeroed here.
    for (uint32_t v = 0; v < kHeads; ++v) kiln::write32(rdram, g + group::kHeads + 4 * v, 0);
    // The old front is saved in the new group before the head is overwritten; the other order
    // would lose the rest of the chain. Within a bucket the newest group is therefore flushed
    // first.
    kiln::write32(rdram, g + group::kNext, kiln::read32(rdram, head));
    kiln::write32(rdram, head, g);
    return g;
}

// The flush's projection for view v: its view list and projection record.
void enter_view(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t records, uint32_t lists, uint32_t persp) {
    call_main(rdram, ctx, kiln::read32(rdram, lists + 4 * v));
    call_at(rdram, ctx, kDlAppendProjection,
            {records + kProjectionRecordSize * v, uint32_t{kiln::read16(rdram, persp + 2 * v)}});
}

uint32_t view_count(const uint8_t* rdram) { return kiln::read8(rdram, game_sound::kViewCount); }

}  // namespace

// Forgets everything queued, by zeroing counters and bucket heads together. With only the counters
// cleared, old chains would still lead into slots that new entries overwrite.
[[gnu::noinline, gnu::noipa]] void draw_queues_reset(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    hook_update_large_buffers_flag(rdram, ctx);
    // Clears each word from the first counter to the last, so the counters must stay in one run of
    // words with these two at its ends; a word placed between them is cleared as well.
    for (uint32_t w = kDrawEntriesUsed; w <= kSpriteGroupsUsed; w += 4) kiln::write32(rdram, w, 0);
    // Six queues of 32 four-byte heads make 768 bytes; the sprite table has one queue and takes
    // 128.
    call_at(rdram, ctx, kLibBlockClear, {kDrawBucketHeads, kDrawQueues * kBuckets * 4});
    call_at(rdram, ctx, kLibBlockClear, {kSpriteBucketHeads, kBuckets * 4});
    // Goes 0, 1, 2, 0, so the data of the last two frames stays untouched while the new bank
    // fills.
    kiln::write8(rdram, kVertexPoolBank, static_cast<uint8_t>((kiln::read8(rdram, kVertexPoolBank) + 1) % kBanks));
    kiln::write16(rdram, kVertexPoolUsed, 0);
    call_at(rdram, ctx, kLightAreaListsBuild);
}

// Copies count eight-byte units into the current bank and ends them with a jump to the
// continuation, so running the copy leads on into that list. With 10 units used and a count of 4,
// the copy starts at byte 80, the jump sits 32 bytes further, and 15 units are then used.
[[gnu::noinline, gnu::noipa]] void vtxpool_alloc_copy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t source = kiln::arg_u32(ctx, 0);
    const uint32_t count = kiln::arg_u32(ctx, 1);
    const uint32_t continuation = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t used = kiln::read16(rdram, kVertexPoolUsed);
    // The extra unit is the closing jump. When the bank is full the continuation itself is
    // returned, so the caller still gets a list it can run, without the copied commands.
    if (used + count + 1 > kVertexPoolUnits) return kiln::ret_u32(ctx, continuation);
    const uint32_t copy = kVertexPool + kiln::read8(rdram, kVertexPoolBank) * kBankBytes + used * 8;
    kiln::write16(rdram, kVertexPoolUsed, static_cast<uint16_t>(used + count + 1));
    call_at(rdram, ctx, kLibBlockCopy, {source, copy, count * 8});
    kiln::write32(rdram, copy + count * 8, kGDlNoReturn);
    kiln::write32(rdram, copy + count * 8 + 4, continuation);
    kiln::ret_u32(ctx, copy);
}

// Reserves units without filling or ending them; the caller writes the contents. A full bank gives
// 0 and leaves the count alone, so a smaller request can still succeed.
[[gnu::noinline, gnu::noipa]] void vtxpool_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t count = kiln::arg_u32(ctx, 0);
    const uint32_t used = kiln::read16(rdram, kVertexPoolUsed);
    // The count is tested alone first because used + count could wrap round to a small number.
    // Filling the bank exactly is allowed.
    if (count > kVertexPoolUnits || used + count > kVertexPoolUnits) return kiln::ret_u32(ctx, 0);
    kiln::write16(rdram, kVertexPoolUsed, static_cast<uint16_t>(used + count));
    kiln::ret_u32(ctx, kVertexPool + kiln::read8(rdram, kVertexPoolBank) * kBankBytes + used * 8);
}

// Queues one display list with the state it needs, returning 0, or -1 when a table or the matrix
// buffer is full or an index is out of range. The entry count rises only after each of these
// checks, so a refused call uses up no entry.
[[gnu::noinline, gnu::noipa]] void model_queue_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = kiln::arg_u32(ctx, 0);
    const uint32_t list = kiln::arg_u32(ctx, 1);
    const uint32_t texture = kiln::arg_u32(ctx, 2);
    const uint32_t extra = kiln::arg_u32(ctx, 3);
    // Stack arguments are read relative to the caller's stack pointer, so they must be fetched
    // before the frame is opened.
    const uint32_t palette = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t record = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t fixed = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t queue = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t order = kiln::stack_arg_u32(rdram, ctx, 9) & 0xFF;
    // The size is fixed by what the hook expects: argument 5 lies at the caller's sp + 0x14, which
    // is sp + 0x78 + 0x14 = sp + 0x8C inside this frame.
    kiln::StackFrame frame(ctx, kEnqueueFrame);
    // Queues 0-5 have bucket heads; views 0-3 are flushed and a fifth head takes what nothing draws.
    if (queue >= kDrawQueues || view >= kHeads) return kiln::ret_s32(ctx, -1);
    const uint32_t used = kiln::read32(rdram, kDrawEntriesUsed);
    // The hook receives the built-in capacity in r2 and the used count in r3. The limit applied is
    // whatever r2 holds afterwards, and it must fit the table whose base hook_draw_pool_base
    // leaves in r2 further down.
    ctx->r2 = kiln::sext32(kDrawEntryCapacity);
    ctx->r3 = kiln::sext32(used);
    hook_draw_pool_capacity(rdram, ctx);
    if (used >= static_cast<uint32_t>(ctx->r2)) return kiln::ret_s32(ctx, -1);
    uint32_t matrix = fixed;
    // A record takes precedence over the fixed matrix. Its first use converts it into the frame's
    // matrix buffer and notes the address; later entries with the same record share that copy. The
    // noted address isn't cleared here, so a record whose matrix has changed needs a 0 there
    // before it is queued again.
    if (record != 0) {
        if (kiln::read32(rdram, record + kMatrixRecordCache) == 0) {
            const uint32_t at = kiln::read32(rdram, state_of(rdram) + vs::kMatrixPointer);
            // Checked before anything is converted, so a full buffer leaves both the record and
            // the buffer pointer as they were.
            if (at >= matrices_start(rdram) + kMatrixBufferEnd) return kiln::ret_s32(ctx, -1);
            call_at(rdram, ctx, kLibMtxFloatToFixed, {record, at});
            kiln::write32(rdram, record + kMatrixRecordCache, at);
            kiln::write32(rdram, state_of(rdram) + vs::kMatrixPointer, at + 64);
        }
        matrix = kiln::read32(rdram, record + kMatrixRecordCache);
    }
    {
        // The hook takes the matrix in r21 and the record in r17. Both are callee-saved registers
        // holding the caller's values, so they are put back at once.
        const gpr s1 = ctx->r17, s5 = ctx->r21;
        ctx->r21 = kiln::sext32(matrix);
        ctx->r17 = kiln::sext32(record);
        hook_tag_sprite_interpolation_id(rdram, ctx);
        ctx->r17 = s1;
        ctx->r21 = s5;
    }
    const uint32_t g =
        find_group(rdram, kDrawBucketHeads + queue * kBuckets * 4, key, kDrawGroups, kDrawGroupsUsed, kDrawGroupLimit);
    if (g == 0) return kiln::ret_s32(ctx, -1);
    ctx->r2 = kiln::sext32(kDrawEntryTable);
    hook_draw_pool_base(rdram, ctx);
    const uint32_t e = static_cast<uint32_t>(ctx->r2) + entry::kSize * used;
    kiln::write32(rdram, kDrawEntriesUsed, used + 1);

    // link is the address of a next word, not of an entry, so inserting at the head and in the
    // middle are the same two writes. The search stops at the first entry with this texture or at
    // the chain's end, which keeps each texture's entries together.
    uint32_t link = g + group::kHeads + 4 * view;
    while (kiln::read32(rdram, link) != 0 &&
           kiln::read32(rdram, kiln::read32(rdram, link) + entry::kTexture) != texture) {
        link = kiln::read32(rdram, link) + entry::kNext;
    }
    // A nonzero order steps over the texture's entries of order 0, so within a run these are drawn
    // first. With B0 B0 B1 C0 in the chain, a new B1 goes in after the second B0, while a new B0
    // would go in front of the first.
    if (order != 0) {
        for (uint32_t at = kiln::read32(rdram, link); at != 0 && kiln::read32(rdram, at + entry::kTexture) == texture &&
                                                      kiln::read8(rdram, at + entry::kOrder) == 0;
             at = kiln::read32(rdram, link)) {
            link = at + entry::kNext;
        }
    }
    // The successor must be read before the link is redirected to the new entry.
    kiln::write32(rdram, e + entry::kNext, kiln::read32(rdram, link));
    kiln::write32(rdram, link, e);
    kiln::write32(rdram, e + entry::kList, list);
    kiln::write32(rdram, e + entry::kTexture, texture);
    kiln::write32(rdram, e + entry::kExtra, extra);
    kiln::write32(rdram, e + entry::kMatrix, matrix);
    kiln::write8(rdram, e + entry::kOrder, order != 0 ? 1 : 0);
    kiln::write16(rdram, e + entry::kPalette, static_cast<uint16_t>(palette));
    kiln::ret_u32(ctx, 0);
}

// Queues a sprite with its position, scale, angle and depth shift; its matrix is built only at the
// flush, because it depends on the view's camera. Returns 0, or -1 when an index is out of range
// or a table is full.
[[gnu::noinline, gnu::noipa]] void sprite_queue_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = kiln::arg_u32(ctx, 0);
    const uint32_t list = kiln::arg_u32(ctx, 1);
    const uint32_t texture = kiln::arg_u32(ctx, 2);
    const uint32_t byte = kiln::arg_u32(ctx, 3) & 0xFF;
    uint32_t args[8];
    for (int i = 0; i < 8; ++i) args[i] = kiln::stack_arg_u32(rdram, ctx, 4 + i);
    const uint32_t position = args[0], view = args[5], queue = args[6];
    kiln::StackFrame frame(ctx, 0x30);
    // Only queue 0 has bucket heads.
    if (queue != 0 || view >= kHeads) return kiln::ret_s32(ctx, -1);
    const uint32_t used = kiln::read32(rdram, kSpriteEntriesUsed);
    if (used >= kSpriteEntryLimit) return kiln::ret_s32(ctx, -1);
    const uint32_t g = find_group(rdram, kSpriteBucketHeads, key, kSpriteGroups, kSpriteGroupsUsed, kSpriteGroupLimit);
    if (g == 0) return kiln::ret_s32(ctx, -1);
    // The slot is claimed only once the group is certain, so a failed group lookup uses up no
    // entry.
    const uint32_t e = kSpriteEntries + sprite::kSize * used;
    kiln::write32(rdram, kSpriteEntriesUsed, used + 1);
    const uint32_t head = g + group::kHeads + 4 * view;
    // Ends as the first entry with this texture, or as the last entry when none matches, or 0 for
    // an empty chain. The sprite goes behind it: adding B to A B C gives A B B C, and a new
    // texture goes to the end.
    uint32_t after = 0;
    for (uint32_t at = kiln::read32(rdram, head); at != 0; at = kiln::read32(rdram, at + sprite::kNext)) {
        after = at;
        if (kiln::read32(rdram, at + sprite::kTexture) == texture) break;
    }
    const uint32_t link = after == 0 ? head : after + sprite::kNext;
    kiln::write32(rdram, e + sprite::kNext, kiln::read32(rdram, link));
    kiln::write32(rdram, link, e);
    kiln::write32(rdram, e + sprite::kList, list);
    kiln::write32(rdram, e + sprite::kTexture, texture);
    kiln::write8(rdram, e + sprite::kByte, static_cast<uint8_t>(byte));
    kiln::write8(rdram, e + sprite::kFlags, static_cast<uint8_t>(args[7]));
    kiln::write16(rdram, e + sprite::kAngle, static_cast<uint16_t>(args[4]));
    // Position is copied by value, so the caller may reuse its vector as soon as this returns.
    for (uint32_t i = 0; i < 3; ++i)
        kiln::write32(rdram, e + sprite::kPosition + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write32(rdram, e + sprite::kScaleX, args[1]);
    kiln::write32(rdram, e + sprite::kScaleY, args[2]);
    kiln::write32(rdram, e + sprite::kDepth, args[3]);
    kiln::ret_u32(ctx, 0);
}

// Writes one queue to the main display list. The arrays in records, lists and persp are indexed by
// view. Returns 0, or -1 when the list reaches its limit, in which case what was already appended
// stays. The queue itself isn't emptied, so only a reset stops a second flush from drawing it
// again.
[[gnu::noinline, gnu::noipa]] void draw_queue_flush(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = kiln::arg_u32(ctx, 0);
    const uint32_t records = kiln::arg_u32(ctx, 1);
    const uint32_t lists = kiln::arg_u32(ctx, 2);
    const uint32_t persp = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x68);
    const uint32_t sp = frame.base();
    const uint32_t palette_command = sp + 0x40;
    if (queue >= kDrawQueues) return kiln::ret_s32(ctx, -1);
    // The hook leaves the display list's size in r2, which is added to the list's start to give
    // the limit.
    hook_display_list_size(rdram, ctx);
    kiln::write32(rdram, sp + kFlushLimitSlot, main_list_start(rdram) + static_cast<uint32_t>(ctx->r2));
    // Zero stands for no matrix yet, so the first nonzero one is always loaded. The value lives in
    // the stack frame rather than in a local because hooks use the slot.
    kiln::write32(rdram, sp + kFlushLastMatrixSlot, 0);
    int32_t last_view = -1;
    uint32_t last_extra = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
        const uint32_t head = kDrawBucketHeads + queue * kBuckets * 4 + 4 * b;
        for (uint32_t g = kiln::read32(rdram, head); g != 0; g = kiln::read32(rdram, g + group::kNext)) {
            // Texture and palette start afresh for each group, after its key list is called, while
            // view, extra list and matrix carry over from one group to the next.
            uint32_t last_texture = 0;
            const uint32_t key = kiln::read32(rdram, g + group::kKey);
            if (key != 0) call_main(rdram, ctx, key);
            uint32_t last_palette = 0;
            for (uint32_t v = 0; v < view_count(rdram) && v < 4; ++v) {
                hook_clear_stack_slot(rdram, ctx);
                for (uint32_t e = kiln::read32(rdram, g + group::kHeads + 4 * v); e != 0;
                     e = kiln::read32(rdram, e + entry::kNext)) {
                    // Tested once per entry, before its own commands. Everything one entry appends
                    // may still go past the limit, so the space behind it must have room for that.
                    if (main_pointer(rdram) > kiln::read32(rdram, sp + kFlushLimitSlot)) {
                        hook_pop_matrix_group(rdram, ctx);
                        return kiln::ret_s32(ctx, -1);
                    }
                    // Views are walked inside each group, so a view can be entered many times: two
                    // groups that both use views 0 and 1 give 0, 1, 0, 1. An empty chain enters
                    // nothing.
                    if (static_cast<int32_t>(v) != last_view) {
                        enter_view(rdram, ctx, v, records, lists, persp);
                        last_view = static_cast<int32_t>(v);
                    }
                    const uint32_t matrix = kiln::read32(rdram, e + entry::kMatrix);
                    if (matrix != kiln::read32(rdram, sp + kFlushLastMatrixSlot)) {
                        // The hook reads the matrix address from r2 and must run before the matrix
                        // is appended.
                        ctx->r2 = kiln::sext32(matrix);
                        hook_tag_draw_interpolation_id(rdram, ctx);
                        call_at(rdram, ctx, kDlAppendMatrix, {matrix, kLoadModelView});
                        kiln::write32(rdram, sp + kFlushLastMatrixSlot, matrix);
                    }
                    const uint32_t texture = kiln::read32(rdram, e + entry::kTexture);
                    if (texture != last_texture) {
                        last_texture = texture;
                        // Texture 0 calls nothing but is still remembered, so the next nonzero
                        // texture is called again. A texture's own list brings back palette 0, so
                        // an entry with palette 0 needs no further command.
                        if (texture != 0) {
                            call_main(rdram, ctx, texture);
                            last_palette = 0;
                        }
                    }
                    const uint32_t extra = kiln::read32(rdram, e + entry::kExtra);
                    if (extra != last_extra) {
                        last_extra = extra;
                        if (extra != 0) call_main(rdram, ctx, extra);
                    }
                    const uint32_t palette = kiln::read16(rdram, e + entry::kPalette);
                    // Repeats the second command of the texture's list, at bytes 8 to 15, with the
                    // palette's low four bits put in bits 20 to 23 of its second word; palette 3
                    // adds 0x00300000. The bits are only ORed in, so the list must have them
                    // clear, and an entry with a palette needs a texture.
                    if (palette != last_palette) {
                        last_palette = palette;
                        kiln::write32(rdram, palette_command, kiln::read32(rdram, texture + 8));
                        kiln::write32(rdram, palette_command + 4,
                                      kiln::read32(rdram, texture + 12) | ((palette & 15) << 20));
                        call_at(rdram, ctx, kDlAppendCommands, {1, palette_command});
                    }
                    // The entry's own list goes last, once every state it relies on is in place.
                    call_main(rdram, ctx, kiln::read32(rdram, e + entry::kList));
                }
            }
        }
    }
    hook_pop_matrix_group(rdram, ctx);
    kiln::ret_u32(ctx, 0);
}

// Draws what sprite_queue_add queued. Each sprite gets a matrix of its own: scale and rotation,
// then a translation to its position as seen by the view's camera. Returns 0, or -1 for a queue
// other than 0 or when the list or matrix space runs out.
[[gnu::noinline, gnu::noipa]] void model_queue_flush(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = kiln::arg_u32(ctx, 0);
    const uint32_t records = kiln::arg_u32(ctx, 1);
    const uint32_t lists = kiln::arg_u32(ctx, 2);
    const uint32_t persp = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0xF8);
    const uint32_t sp = frame.base();
    const uint32_t r = sp + 0x40;      // the sprite's float matrix
    const uint32_t point = sp + 0x80;  // its position in the view
    if (queue != 0) return kiln::ret_s32(ctx, -1);
    hook_display_list_size(rdram, ctx);
    kiln::write32(rdram, sp + kSpriteFlushLimitSlot, main_list_start(rdram) + static_cast<uint32_t>(ctx->r2));
    int32_t last_view = -1;
    uint32_t camera = 0;
    // Leaving early must still run the closing hook, just as the normal end does.
    auto give_up = [&] {
        hook_pop_model_group(rdram, ctx);
        kiln::ret_s32(ctx, -1);
    };
    for (uint32_t b = 0; b < kBuckets; ++b) {
        for (uint32_t g = kiln::read32(rdram, kSpriteBucketHeads + 4 * b); g != 0;
             g = kiln::read32(rdram, g + group::kNext)) {
            const uint32_t key = kiln::read32(rdram, g + group::kKey);
            if (key != 0) call_main(rdram, ctx, key);
            uint32_t last_texture = 0;
            for (uint32_t v = 0; v < view_count(rdram) && v < 4; ++v) {
                for (uint32_t e = kiln::read32(rdram, g + group::kHeads + 4 * v); e != 0;
                     e = kiln::read32(rdram, e + sprite::kNext)) {
                    if (main_pointer(rdram) > kiln::read32(rdram, sp + kSpriteFlushLimitSlot)) return give_up();
                    if (static_cast<int32_t>(v) != last_view) {
                        // The same steps as enter_view, written out because a hook has to run
                        // between the view's list and its projection.
                        call_main(rdram, ctx, kiln::read32(rdram, lists + 4 * v));
                        hook_clear_model_group_id(rdram, ctx);
                        call_at(rdram, ctx, kDlAppendProjection,
                                {records + kProjectionRecordSize * v, uint32_t{kiln::read16(rdram, persp + 2 * v)}});
                        last_view = static_cast<int32_t>(v);
                        camera = kTankTable + kTankSize * v + kTankCamera;
                    }
                    const uint32_t texture = kiln::read32(rdram, e + sprite::kTexture);
                    if (texture != last_texture) {
                        last_texture = texture;
                        if (texture != 0) call_main(rdram, ctx, texture);
                    }
                    const uint32_t angle = kiln::read16(rdram, e + sprite::kAngle);
                    // The matrix is scratch space shared by all sprites of the flush, so it is
                    // reset for each one; otherwise the last sprite's rotation and scale would
                    // remain.
                    call_at(rdram, ctx, kMtx4Identity, {r});
                    // With bit 0 clear the scales are written on the diagonal, at elements 0 and
                    // 5, and the rotation is applied to that. With it set the rotation comes first
                    // and the scale is applied afterwards.
                    if ((kiln::read8(rdram, e + sprite::kFlags) & 1) == 0) {
                        kiln::write32(rdram, r + 0x00, kiln::read32(rdram, e + sprite::kScaleX));
                        kiln::write32(rdram, r + 0x14, kiln::read32(rdram, e + sprite::kScaleY));
                        if (angle != 0) call_at(rdram, ctx, kMtx4RotateXy, {r, r, angle});
                    } else {
                        call_at(rdram, ctx, kMtx4RotateXy, {r, r, angle});
                        call_at(rdram, ctx, kMtx4Scale,
                                {r, kiln::read32(rdram, e + sprite::kScaleX), kiln::read32(rdram, e + sprite::kScaleY),
                                 kiln::f32_bits(1.0f)});
                    }
                    call_at(rdram, ctx, kMtx4TransformPoint, {camera, e + sprite::kPosition, point});
                    const float depth = kiln::readf32(rdram, e + sprite::kDepth);
                    const float z = kiln::readf32(rdram, point + 4);
                    // Shifts the sprite in depth along the line from the eye, so it keeps its
                    // place on the screen. With z 200 and depth -20, k is 0.9: an x of 50 becomes
                    // 45 and z becomes 180. The second component is the distance here. The minimum
                    // keeps the division away from a z near 0.
                    if (depth != 0.0f &&
                        std::fabs(static_cast<double>(z)) > kiln::readf64(rdram, kSpriteDepthMinimum)) {
                        const float k = (z + depth) / z;
                        kiln::writef32(rdram, point, kiln::readf32(rdram, point) * k);
                        kiln::writef32(rdram, point + 8, kiln::readf32(rdram, point + 8) * k);
                        kiln::writef32(rdram, point + 4, z + depth);
                    }
                    call_at(rdram, ctx, kMtx4SetTranslation, {r, point});
                    // Unlike the model entries' matrices, these aren't shared: each sprite in each
                    // view takes 64 bytes. The pointer moves on only after the conversion has
                    // filled them.
                    const uint32_t at = kiln::read32(rdram, state_of(rdram) + vs::kMatrixPointer);
                    if (at >= matrices_start(rdram) + kMatrixBufferEnd) return give_up();
                    call_at(rdram, ctx, kLibMtxFloatToFixed, {r, at});
                    kiln::write32(rdram, state_of(rdram) + vs::kMatrixPointer, at + 64);
                    {
                        // The hook takes the matrix in r4, the entry in r16 and the view in r17.
                        // r16 and r17 are callee-saved and must be restored; r4 is an argument
                        // register and may be left changed.
                        const gpr s0 = ctx->r16, s1 = ctx->r17;
                        ctx->r4 = kiln::sext32(at);
                        ctx->r16 = kiln::sext32(e);
                        ctx->r17 = kiln::sext32(v);
                        hook_tag_model_interpolation_id(rdram, ctx);
                        ctx->r16 = s0;
                        ctx->r17 = s1;
                    }
                    call_at(rdram, ctx, kDlAppendMatrix, {at, kLoadModelView});
                    call_main(rdram, ctx, kiln::read32(rdram, e + sprite::kList));
                }
            }
        }
    }
    hook_pop_model_group(rdram, ctx);
    kiln::ret_u32(ctx, 0);
}

// The region is the draw entry table itself, so anything written there overwrites queued model
// entries. It may be used only while none are waiting to be flushed. The address is the built-in
// one, whatever base hook_draw_pool_base supplies.
[[gnu::noinline, gnu::noipa]] void scratch_region_base(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kDrawEntryTable);
}

[[gnu::noinline, gnu::noipa]] void scratch_region_size(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kScratchRegionBytes);
}

}  // namespace game
