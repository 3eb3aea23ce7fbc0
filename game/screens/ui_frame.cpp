// The front end's frame and the screens' share of a play frame, with the UI step that every screen
// animation advances by.
#include "screens/screens.hpp"
// Its part of that header: ui_clock_start, ui_timer_init, frontend_frame and 2 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "screens/frontend.hpp"
#include "screens/overlays.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

using namespace screens;

namespace {

// Runs the screens' part of a frame and produces ui::kStep, the amount animations advance by.
// frontend_frame and ui_play_frame both update the screens, draw them and then store the step, so
// a step takes effect in the following update. The front end measures it against the clock pair
// kept in RDRAM, while play mostly takes the game's own frame step. On the first frame of a mode
// frontend_frame also rebuilds the heap and the UI buffers before it calls a start routine.
constexpr uint32_t kFrontRateMul = 0x80073290;
constexpr uint32_t kFrontRateDiv = 0x80073294;
constexpr uint32_t kPlayRateMul = 0x80073298;
constexpr uint32_t kPlayRateDiv = 0x8007329C;
constexpr uint32_t kMenuRecords = 0x80116930;
constexpr uint32_t kMenuRecordSize = 28;
constexpr uint32_t kModelTableWords = 264;
constexpr uint32_t kLoadedFlags = 0x803A56DC;  // 40 bytes and the word after them
constexpr uint32_t kWorkBuffer = kDecodeBuffer;
constexpr uint32_t kWorkBufferSize = 0x25800;
constexpr uint32_t kFrontRoot = 0x801189A8;

uint64_t read_pair(const uint8_t* rdram, uint32_t high) {
    return (static_cast<uint64_t>(kiln::read32(rdram, high)) << 32) | kiln::read32(rdram, high + 4);
}

uint64_t os_time(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsGetTime);
    // The result is split over r2 and r3. Each is cut to 32 bits first, since a sign-extended r3
    // would otherwise fill the high half with ones.
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}

void store_clock(uint8_t* rdram, uint64_t now) {
    kiln::write32(rdram, ui::kClockHigh, static_cast<uint32_t>(now >> 32));
    kiln::write32(rdram, ui::kClockLow, static_cast<uint32_t>(now));
}

enum class Buffers { Restart, Keep };

void reset_ui_state(uint8_t* rdram, RegisterContext* ctx, Buffers buffers = Buffers::Restart) {
    // Restarting the clock keeps the time before the reset out of the next measured step.
    store_clock(rdram, os_time(rdram, ctx));
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) ui_slot(rdram, n).set_flags(0);
    if (buffers == Buffers::Restart) kiln::write16(rdram, ui::kParity, 0);
    kiln::write16(rdram, ui::kExitCode2, 0);
    kiln::write16(rdram, ui::kExitCode, 0);
}

uint64_t call_u64(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, uint64_t x, uint64_t y) {
    // Each 64-bit argument travels as two words, high half first.
    call_at(rdram, ctx, vram,
            {static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(x), static_cast<uint32_t>(y >> 32),
             static_cast<uint32_t>(y)});
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}

// The step since the last real-time step, scaled by the rate pair; leaves it in f0.
void real_time_step(uint8_t* rdram, RegisterContext* ctx, uint32_t multiplier, uint32_t divisor) {
    const uint64_t now = os_time(rdram, ctx);
    const uint64_t elapsed = now - read_pair(rdram, ui::kClockHigh);
    // Multiplying before dividing keeps the fraction of a second: at 50,000,000 ticks a second,
    // 1,000,000 ticks give 20,000 microseconds.
    const uint64_t micro = call_u64(rdram, ctx, kLibU64DivmodA, elapsed * 1000000u, read_pair(rdram, kClockRate));
    float value;
    if (call_u64(rdram, ctx, kLibCmp64, micro, 0) >> 32 != 0) {
        call_u64(rdram, ctx, kLibI64ToFloat, micro, 0);
        value = ctx->f0.fl;
    } else {
        // Signed conversion cannot take a value with the top bit set, so it is halved, converted
        // and doubled. The bit shifted out is ORed back in so that rounding still sees it: 2^63 +
        // 1 becomes 2^62 + 1.
        call_u64(rdram, ctx, kLibI64ToFloat, (micro >> 1) | (micro & 1), 0);
        value = ctx->f0.fl + ctx->f0.fl;
    }
    const float step = value * kiln::readf32(rdram, multiplier) / kiln::readf32(rdram, divisor);
    // Stores the time read at the start, not a new reading, so the time spent in this function
    // counts towards the next step.
    store_clock(rdram, now);
    ctx->f0.fl = step;
}

void store_step(uint8_t* rdram, RegisterContext* ctx) {
    // The hook works on the step in f0, so it has to run before the value is written.
    hook_round_frame_step(rdram, ctx);
    kiln::writef32(rdram, ui::kStep, ctx->f0.fl);
}

void alloc_into(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t size) {
    kiln::write32(rdram, word, call_at_u32(rdram, ctx, kBumpAlloc8, {size}));
}

bool listed_menu_record(uint32_t n) {
    // Records 89-91, 98, 100, 108 and 110-139 are left out and keep their contents.
    return n <= 88 || (n >= 92 && n <= 97) || n == 99 || (n >= 101 && n <= 107) || n == 109 || (n >= 140 && n <= 143);
}

}  // namespace

// Called between two frames of play (the result pages, the intro's steps), where the last frame may
// still be on the renderer: starting the alternation over would have the next frame write that frame's
// UI list and matrices as they are read. The console's RDP is through with them before the next frame
// draws its UI; a host renderer behind by a frame is not.
[[gnu::noinline, gnu::noipa]] void ui_clock_start(uint8_t* rdram, RegisterContext* ctx) {
    reset_ui_state(rdram, ctx, Buffers::Keep);
}

[[gnu::noinline, gnu::noipa]] void ui_timer_init(uint8_t* rdram, RegisterContext* ctx) {
    reset_ui_state(rdram, ctx);
    // Must be the size list_limit assumes outside the front end. No matrix buffers are allocated,
    // as play hands out no slots.
    alloc_into(rdram, ctx, ui::kListBuffers, ui::kPlayListBytes);
    alloc_into(rdram, ctx, ui::kListBuffers + 4, ui::kPlayListBytes);
    call_at(rdram, ctx, kMatchUiReset);
}

[[gnu::noinline, gnu::noipa]] void frontend_frame(uint8_t* rdram, RegisterContext* ctx) {
    // Either counter at zero marks the start of a mode.
    if (kiln::read32(rdram, kFireTick) == 0 || kiln::read32(rdram, kSubFrames) == 0) {
        // Has to come first: the heap reset below gives up the list and matrix buffers that a
        // running graphics task may still be reading.
        call_at(rdram, ctx, kGfxWaitTasksIdle);
        reset_ui_state(rdram, ctx);
        call_at(rdram, ctx, kBumpHeapInit);
        call_at(rdram, ctx, kLightTableClear);
        alloc_into(rdram, ctx, ui::kListBuffers, ui::kFrontListBytes);
        alloc_into(rdram, ctx, ui::kListBuffers + 4, ui::kFrontListBytes);
        alloc_into(rdram, ctx, ui::kMatrixBuffers, ui::kMatrixBufferBytes);
        alloc_into(rdram, ctx, ui::kMatrixBuffers + 4, ui::kMatrixBufferBytes);
        switch (kiln::read32(rdram, kCurrentSubmode)) {
            case 2:
                call_at(rdram, ctx, kFrontendMode2Start);
                break;
            case 1:
                call_at(rdram, ctx, kFrontendPakStart);
                break;
            case 8:
                call_at(rdram, ctx, kFrontendSubmode8Start);
                break;
            default:
                call_at(rdram, ctx, kFrontendSubmode0Start);
                break;
        }
    }
    call_at(rdram, ctx, kControllerWaitRead);
    call_at(rdram, ctx, kUiScreensUpdate);
    // Requested after the update has used the last input, and collected by the wait at the top of
    // the next frame.
    call_at(rdram, ctx, kControllerRequestRead);
    call_at(rdram, ctx, kUiScreensDraw);
    real_time_step(rdram, ctx, kFrontRateMul, kFrontRateDiv);
    store_step(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void ui_play_frame(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kUiScreensUpdate);
    call_at(rdram, ctx, kUiScreensDraw);
    // Unsigned, so this holds for submodes 5, 6 and 7 only: 4 wraps to 0xFFFFFFFF and 8 gives 3.
    if (kiln::read32(rdram, kCurrentSubmode) - 5u < 3u) {
        real_time_step(rdram, ctx, kPlayRateMul, kPlayRateDiv);
    } else {
        ctx->f0.fl = kiln::readf32(rdram, kFrameStep);
    }
    store_step(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void frontend_mode2_start(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kRumbleStopAll);
    call_at(rdram, ctx, kMusicPlay, {5, 0});
    if (kiln::read32(rdram, kGameModeSetting) >= 10) kiln::write32(rdram, kGameModeSetting, 1);
    kiln::write32(rdram, overlay::kFontDescriptors + 0xC, 0);
    kiln::write32(rdram, ui::kFont1 + 0xC, 0);
    call_at(rdram, ctx, kFontLoad, {0xB04729C0, 0xB0472BAC, overlay::kFontDescriptors, 0});
    call_at(rdram, ctx, kFontLoad, {0xB0472BB0, 0xB0472D9C, ui::kFont1, 1});
    for (uint32_t n = 0; n < 144; ++n) {
        if (listed_menu_record(n)) kiln::write32(rdram, kMenuRecords + kMenuRecordSize * n, 0);
    }
    // Marks every model as absent, which draw_model checks before it follows a table entry.
    for (uint32_t i = 0; i < kModelTableWords; ++i) kiln::write32(rdram, kModelTable + 4 * i, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 40; ++i) kiln::write8(rdram, kLoadedFlags + i, 0);
    kiln::write32(rdram, kLoadedFlags + 40, 0);
    // A request for zero bytes gives the heap's current position without taking anything, because
    // the size is known only once the graphics are loaded there.
    const uint32_t start = call_at_u32(rdram, ctx, kBumpAlloc8, {0});
    const uint32_t free_bytes = kiln::read32(rdram, kBumpHeapFree);
    const uint32_t scratch = call_at_u32(rdram, ctx, kScratchRegionBase);
    const uint32_t scratch_size = call_at_u32(rdram, ctx, kScratchRegionSize);
    int32_t used;
    {
        kiln::StackFrame frame(ctx, 0x18);
        used = call_at_s32(rdram, ctx, kLevelLoadGraphics,
                           {start, free_bytes, kWorkBuffer, kWorkBufferSize, scratch, scratch_size});
    }
    // A negative result leaves the heap position as it was and opens no screen.
    if (used < 0) return;
    // Claims the bytes just filled, so that later allocations start after them.
    call_at(rdram, ctx, kBumpAlloc8, {static_cast<uint32_t>(used)});
    open_screen(rdram, ctx, kFrontRoot, 0, 1);
    const uint32_t list = UiScreen{{rdram, frontend::kSoundScreen}}.elements();
    call_at(rdram, ctx, kUiSliderPlace, {list + 0x1B0, kiln::read8(rdram, ui::kEffectsVolume)});
    call_at(rdram, ctx, kUiSliderPlace, {list + 0x1F0, kiln::read8(rdram, ui::kMusicVolume)});
    kiln::write16(rdram, ui::kConfirmSoundFlag, 0);
}

}  // namespace game
