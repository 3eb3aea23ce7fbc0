/*
 * Builds one frame's graphics work as command words written straight into emulated memory.
 * gfx_frame_begin rewinds the write pointers of the current half, the dl_append routines write at
 * those pointers and advance them, and gfx_frame_end closes both lists and has
 * gfx_write_frame_setup and gfx_submit_frame_task fill the top-level list that calls them. The
 * shared state is the video state record: write pointers, half index and prepared task. Begin,
 * appends and end must run in that order, because an append before the rewind lands wherever the
 * pointer was left.
 */
#include "video/frame_lists.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/libm.hpp"
#include "video/video_state.hpp"

namespace game {

namespace {

constexpr uint32_t kDitherOff = 0x82;

// Command words of the graphics microcode.
constexpr uint32_t kGDl = 0xDE000000;
constexpr uint32_t kGEndDl = 0xDF000000;
constexpr uint32_t kGRdpFullSync = 0xE9000000;
constexpr uint32_t kGRdpPipeSync = 0xE7000000;
constexpr uint32_t kGSetFillColor = 0xF7000000;
// The low 24 bits hold the lower right corner in quarter pixels: 0x4FC / 4 = 319 and 0x3BC / 4 =
// 239. The second word, 0, is the upper left corner.
constexpr uint32_t kGFillRectFullScreen = 0xF64FC3BC;
constexpr uint32_t kGSetCImg320 = 0xFF10013F;
constexpr uint32_t kGMtxProjection = 0xDA380007;
constexpr uint32_t kGMtx = 0xDA380000;
constexpr uint32_t kGMoveWordPerspNorm = 0xDB0E0000;
constexpr uint32_t kFogWord = 0x64009D00;  // multiplier 25600, offset -25344
constexpr uint32_t kSetupFrameSize = 0x30;

// Clears the top bit only, so 0x80301000 becomes 0x00301000.
constexpr uint32_t physical(uint32_t address) { return address & 0x7FFFFFFFu; }

// The append routines find the state through kVideoStatePtr, while frame begin, end and submit
// read kFrameVideoStatePtr. Appends reach the frame's lists only while both hold the same address.
uint32_t video_state(const uint8_t* rdram) { return kiln::read32(rdram, kVideoStatePtr); }

uint32_t current_set(const uint8_t* rdram, uint32_t vsp) {
    return vsp + vs::kBufferSets + kiln::read16(rdram, vsp + vs::kCurrentHalf) * vs::kBufferSetSize;
}

// One command at a position; returns the next position.
uint32_t put(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
    return at + 8;
}

// One command at the list pointer stored at `pointer`, which then advances.
void append(uint8_t* rdram, uint32_t pointer, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, pointer, put(rdram, kiln::read32(rdram, pointer), w0, w1));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void gfx_set_color_bytes(uint8_t* rdram, RegisterContext* ctx) {
    // Stops at three, so the fourth byte, the fog alpha, keeps its value. The new colour shows
    // from the next gfx_write_frame_setup on.
    for (int i = 0; i < 3; ++i) {
        kiln::write8(rdram, kClearColor + static_cast<uint32_t>(i), static_cast<uint8_t>(kiln::arg_u32(ctx, i)));
    }
}

[[gnu::noinline, gnu::noipa]] void gfx_frame_begin(uint8_t* rdram, RegisterContext* ctx) {
    // Until the scheduler takes the last frame's task, the half it flips to is not free.
    uint32_t vsp = 0;
    // The hook runs before the first test, so each frame yields at least once. The half index is
    // read only after the loop, since it may change during the wait.
    do {
        hook_yield_busy_loop(rdram, ctx);
        vsp = kiln::read32(rdram, kFrameVideoStatePtr);
    } while (kiln::read32(rdram, vsp + vs::kPreparedTask) != 0);
    const uint32_t set = current_set(rdram, vsp);
    kiln::write32(rdram, vsp + vs::kMainPointer, kiln::read32(rdram, set + bufset::kMainList));
    kiln::write32(rdram, vsp + vs::kSecondPointer, kiln::read32(rdram, set + bufset::kSecondList));
    // The identity at the start of the matrix buffer stays for every frame.
    kiln::write32(rdram, vsp + vs::kMatrixPointer, kiln::read32(rdram, set + bufset::kMatrices) + 64);
}

[[gnu::noinline, gnu::noipa]] void gfx_frame_end(uint8_t* rdram, RegisterContext* ctx) {
    // The claim comes first because the drawing slot read below is what names this frame's
    // framebuffer. Slots are 16-bit values laid out downwards from kSlot0.
    call_at(rdram, ctx, kFbClaimFree);
    const uint32_t vsp = kiln::read32(rdram, kFrameVideoStatePtr);
    const uint32_t drawing = static_cast<uint16_t>(kiln::reads16(rdram, vsp + vs::kSlot0 - 2 * kSlotDrawing));
    const uint32_t framebuffer = call_at_u32(rdram, ctx, kFbIndexAddress, {drawing});
    const uint32_t set = call_at_u32(rdram, ctx, kGfxCurrentBufferSet);
    uint32_t at = call_at_u32(rdram, ctx, kGfxWriteFrameSetup, {set, kiln::read32(rdram, set + bufset::kTopLevel)});
    // Both lists need their end command before the task is submitted, or processing would run on
    // into stale words. The main list is called first, so its drawing precedes the second list's.
    append(rdram, vsp + vs::kMainPointer, kGEndDl, 0);
    append(rdram, vsp + vs::kSecondPointer, kGEndDl, 0);
    at = put(rdram, at, kGDl, kiln::read32(rdram, set + bufset::kMainList));
    at = put(rdram, at, kGDl, kiln::read32(rdram, set + bufset::kSecondList));
    call_at(rdram, ctx, kGfxSubmitFrameTask, {set, at});
    kiln::ret_u32(ctx, framebuffer);
}

[[gnu::noinline, gnu::noipa]] void gfx_write_frame_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t set = kiln::arg_u32(ctx, 0);
    uint32_t at = kiln::arg_u32(ctx, 1);
    // The fill-rectangle hook reads and advances the position in this frame's slot at s8 + 0x24.
    const gpr saved_s8 = ctx->r30;
    kiln::StackFrame frame(ctx, kSetupFrameSize);
    ctx->r30 = kiln::sext32(frame.base());
    const uint32_t slot = frame.base() + kSetupPositionSlot;

    // These three set segments 0, 1 and 2. Segment 1, the static block, must be set for the call
    // of 0x01000080 that finishes the set-up.
    at = put(rdram, at, 0xDB060000, 0);
    at = put(rdram, at, 0xDB060004, physical(kiln::read32(rdram, kStaticGfxBlockPtr)));
    at = put(rdram, at, 0xDB060008, physical(set));
    at = put(rdram, at, 0xED000000, 0x005003C0);
    at = put(rdram, at, 0xE200001C, 0);
    at = put(rdram, at, 0xFE000000, physical(kDepthBuffer));
    at = put(rdram, at, kGRdpPipeSync, 0);
    // Fill mode for both clears; the same command with 0 leaves it again before any drawing list
    // runs.
    at = put(rdram, at, 0xE3000A01, 0x00300000);
    // The depth buffer is cleared by making it the colour image for a moment. The framebuffer
    // takes its place below, after a pipe sync that is written even when the depth fill is
    // skipped.
    at = put(rdram, at, kGSetCImg320, physical(kDepthBuffer));
    at = put(rdram, at, kGSetFillColor, 0xFFFCFFFC);
    if (kiln::read8(rdram, kClearDepthFlag) != 0) at = put(rdram, at, kGFillRectFullScreen, 0);
    at = put(rdram, at, kGRdpPipeSync, 0);
    const uint32_t framebuffer = call_at_u32(rdram, ctx, kFbSlotGet, {kSlotDrawing});
    at = put(rdram, at, kGSetCImg320, physical(framebuffer));
    const uint32_t red = kiln::read8(rdram, kClearColor);
    const uint32_t green = kiln::read8(rdram, kClearColor + 1);
    const uint32_t blue = kiln::read8(rdram, kClearColor + 2);
    const uint32_t alpha = kiln::read8(rdram, kClearColor + 3);
    // Packs 5 bits per channel and a set alpha bit: (8, 8, 8) gives 0x0800 | 0x0040 | 0x0002 | 1 =
    // 0x0843. The fill word holds two such pixels, hence 0x08430843.
    const uint32_t c = ((red & 0xF8u) << 8) | ((green >> 3) << 6) | ((blue >> 3) << 1) | 1u;
    at = put(rdram, at, kGSetFillColor, (c << 16) | c);
    at = put(rdram, at, kGFillRectFullScreen, 0);
    // The hook must follow the fill directly and may add commands, so the position is stored for
    // it and read back afterwards. Keeping the old value would overwrite what it added.
    kiln::write32(rdram, slot, at);
    hook_widen_fill_rect(rdram, ctx);
    at = kiln::read32(rdram, slot);
    at = put(rdram, at, kGRdpPipeSync, 0);
    if (call_at_u32(rdram, ctx, kReturnOne) != 0) {
        at = put(rdram, at, 0xD9FFFFFF, 0x00010000);
        at = put(rdram, at, 0xF8000000, (red << 24) | (green << 16) | (blue << 8) | alpha);
        // The hook sees the fog word in r3 and may replace it; whatever r3 holds afterwards goes
        // into the list.
        ctx->r3 = kiln::sext32(kFogWord);
        hook_disable_fog(rdram, ctx);
        at = put(rdram, at, 0xDB080000, static_cast<uint32_t>(ctx->r3));
    }
    at = put(rdram, at, 0xE3000A01, 0);
    at = put(rdram, at, kGDl, 0x01000080);
    ctx->r30 = saved_s8;
    kiln::ret_u32(ctx, at);
}

[[gnu::noinline, gnu::noipa]] void gfx_submit_frame_task(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t set = kiln::arg_u32(ctx, 0);
    const uint32_t at = kiln::arg_u32(ctx, 1);
    put(rdram, put(rdram, at, kGRdpFullSync, 0), kGEndDl, 0);
    const uint32_t vsp = kiln::read32(rdram, kFrameVideoStatePtr);
    const uint32_t task = vsp + kiln::read16(rdram, vsp + vs::kCurrentHalf) * vs::kTaskRecordSize;
    // Written back only after the last list command is in place, so that the graphics hardware
    // reads the finished lists from memory.
    call_at(rdram, ctx, kOsWritebackDCacheAll);
    const uint32_t data = kiln::read32(rdram, set + bufset::kTopLevel);
    kiln::write32(rdram, task + 0x30, data);
    // Counts the two commands just added: 21 set-up commands, 2 calls and these 2 make 25 * 8 =
    // 200 bytes.
    kiln::write32(rdram, task + 0x34, (at + 16 - data) & ~7u);
    // A non-zero value here holds the next gfx_frame_begin in its loop until it is cleared. The
    // message goes out last, once the record is complete.
    kiln::write32(rdram, vsp + vs::kPreparedTask, task);
    kiln::write32(rdram, task + kTaskFramebuffer, call_at_u32(rdram, ctx, kFbSlotGet, {kSlotDrawing}));
    const uint32_t scheduler = call_at_u32(rdram, ctx, kGameSchedulerGet);
    call_at(rdram, ctx, kOsSendMesg, {scheduler, kMsgGfxReady, 1});
    kiln::ret_u32(ctx, at + 16);
}

[[gnu::noinline, gnu::noipa]] void dl_append_projection(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t norm = kiln::arg_u32(ctx, 1);
    const uint32_t vsp = video_state(rdram);
    // The address at +0x40 marks a converted record, so repeated appends share one copy. A record
    // whose floats change needs 0 there to be converted again.
    if (kiln::read32(rdram, record + 0x40) == 0) {
        const uint32_t matrices = kiln::read32(rdram, current_set(rdram, vsp) + bufset::kMatrices);
        const uint32_t at = kiln::read32(rdram, vsp + vs::kMatrixPointer);
        // The identity takes one of the 768 places, leaving 767 conversions per frame. When full,
        // neither command is written and +0x40 stays 0; records already converted still append.
        if (at >= matrices + kMatrixBufferEnd) return;
        call_at(rdram, ctx, kLibMtxFloatToFixed, {record, at});
        kiln::write32(rdram, record + 0x40, at);
        kiln::write32(rdram, vsp + vs::kMatrixPointer, at + 64);
    }
    append(rdram, vsp + vs::kMainPointer, kGMoveWordPerspNorm, norm & 0xFFFFu);
    append(rdram, vsp + vs::kMainPointer, kGMtxProjection, physical(kiln::read32(rdram, record + 0x40)));
}

[[gnu::noinline, gnu::noipa]] void dl_append_matrix(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t matrix = kiln::arg_u32(ctx, 0);
    const uint32_t param = kiln::arg_u32(ctx, 1) & 0xFFu;
    // The mask keeps the parameter inside the command's low byte: 0x105 becomes 5, then 4 after
    // the flip, giving 0xDA380004.
    append(rdram, video_state(rdram) + vs::kMainPointer, kGMtx | (param ^ 1u), physical(matrix));
}

[[gnu::noinline, gnu::noipa]] void dl_append_call_main(uint8_t* rdram, RegisterContext* ctx) {
    append(rdram, video_state(rdram) + vs::kMainPointer, kGDl, kiln::arg_u32(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void dl_append_call_second(uint8_t* rdram, RegisterContext* ctx) {
    append(rdram, video_state(rdram) + vs::kSecondPointer, kGDl, kiln::arg_u32(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void dl_append_commands(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t count = kiln::arg_s32(ctx, 0);
    uint32_t src = kiln::arg_u32(ctx, 1);
    const uint32_t pointer = video_state(rdram) + vs::kMainPointer;
    uint32_t at = kiln::read32(rdram, pointer);
    // A zero or negative count copies nothing and stores the pointer back unchanged.
    for (int32_t i = 0; i < count; ++i, src += 8)
        at = put(rdram, at, kiln::read32(rdram, src), kiln::read32(rdram, src + 4));
    kiln::write32(rdram, pointer, at);
}

[[gnu::noinline, gnu::noipa]] void gfx_current_buffer_set(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, current_set(rdram, video_state(rdram)));
}

[[gnu::noinline, gnu::noipa]] void gfx_display_list_pointers(uint8_t* rdram, RegisterContext* ctx) {
    // Returns the pointer's address, not its value, which is the form dl_append_mode_setup takes.
    kiln::ret_u32(ctx, video_state(rdram) + vs::kMainPointer);
}

[[gnu::noinline, gnu::noipa]] void dl_append_mode_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pointer = kiln::arg_u32(ctx, 0);
    const uint32_t mode = kiln::arg_u32(ctx, 1);
    call_at(rdram, ctx, kOsViSetSpecialFeatures, {kDitherOff});
    uint32_t at = kiln::read32(rdram, pointer);
    // The range test also guards the table index. Modes outside 1 to 4 still change the video
    // feature above but append nothing.
    if (mode >= 1 && mode <= 4) at = put(rdram, at, kGDl, kRenderModeLists[mode - 1]);
    kiln::write32(rdram, pointer, at);
}

}  // namespace game
