/*
 * Brings the game up through OS routines called by emulated address, with arguments and results in
 * the register context. The boot argument passes from game_boot through idle_thread to main_thread
 * as a thread argument. Thread priorities order the hand-over, and the queue main_thread makes
 * must exist before the main loop runs, since cartridge reads wait on it. game_init then fills the
 * mode records, starts the devices and reads the controllers once.
 */
#include "boot/boot.hpp"

#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/threads.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

constexpr uint32_t kIdleId = 1;
constexpr uint32_t kIdlePriority = 15;
constexpr uint32_t kMainId = 2;
constexpr uint32_t kMainPriority = 10;
constexpr uint32_t kPiManagerPriority = 150;
// 200 four-byte messages take 0x320 bytes and end exactly at kPiCommandQueue, so a larger count
// would overrun the queue record.
constexpr uint32_t kPiCommandCount = 200;
constexpr uint32_t kSchedulerId = 3;
constexpr uint32_t kSchedulerPriority = 30;
constexpr uint32_t kRetraceCount = 1;
constexpr uint32_t kLeastVisBetweenSwaps = 2;
// Value of a mode state that names no mode, so the first frame switches to mode 0.
constexpr uint32_t kNoMode = 2;
constexpr uint32_t kStartButton = 0x1000;
constexpr uint32_t kMenuStartUp = 3;

// VI mode index by TV type: NTSC 2, PAL 16, MPAL 30; an unknown type is taken as NTSC.
uint32_t vi_mode_of_tv_type(uint32_t tv_type) {
    if (tv_type == 0) return 16;
    if (tv_type == 2) return 30;
    return 2;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void game_entry(uint8_t* rdram, RegisterContext* ctx) {
    // Registers are 64 bits wide and hold addresses sign-extended: 0x8021E0B8 becomes
    // 0xFFFFFFFF8021E0B8.
    ctx->r29 = kiln::sext32(kBootStackTop);
    // The thread records and stacks lie inside this range, so it has to be cleared before
    // game_boot fills them.
    for (uint32_t at = kBssClearStart; at < kBssEnd; at += 4) kiln::write32(rdram, at, 0);
    call_at(rdram, ctx, kGameBoot);
}

[[gnu::noinline, gnu::noipa]] void game_boot(uint8_t* rdram, RegisterContext* ctx) {
    // Taken first, because the calls below reuse the argument registers.
    const uint32_t argument = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    call_at(rdram, ctx, kOsInitialize);
    hook_scale_clock_rate(rdram, ctx);
    call_at(rdram, ctx, kOsCreateThread,
            {kIdleThreadRecord, kIdleId, kIdleThread, argument, kIdleStackTop, kIdlePriority});
    call_at(rdram, ctx, kOsStartThread, {kIdleThreadRecord});
}

[[gnu::noinline, gnu::noipa]] void idle_thread(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t argument = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    call_at(rdram, ctx, kCreatePiManager, {kPiManagerPriority, kPiCommandQueue, kPiCommandBuffer, kPiCommandCount});
    call_at(rdram, ctx, kOsCreateThread,
            {kMainThreadRecord, kMainId, kMainThread, argument, kMainStackTop, kMainPriority});
    // The main thread's priority 10 is below the idle thread's 15, so starting it does not switch
    // to it yet.
    call_at(rdram, ctx, kOsStartThread, {kMainThreadRecord});
    // The idle thread sinks below everything, so the main thread runs from here on.
    call_at(rdram, ctx, kOsSetThreadPri, {0, 0});
    quasar::run_idle_loop(rdram);
}

[[gnu::noinline, gnu::noipa]] void main_thread(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    // Eight four-byte messages fill the 0x20 bytes from the buffer up to the queue record.
    call_at(rdram, ctx, kOsCreateMesgQueue, {kMainQueue, kMainQueueBuffer, 8});
    call_at(rdram, ctx, kGameMainLoop);
}

[[gnu::noinline, gnu::noipa]] void game_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    for (uint32_t state : {kTopModeState, kSubModeState}) {
        kiln::write32(rdram, state + 0x0, kNoMode);
        kiln::write32(rdram, state + 0x4, 0);
        kiln::write32(rdram, state + 0x8, 0);
        kiln::write32(rdram, state + 0xC, kNoMode);
    }
    call_at(rdram, ctx, kAudioInit);
    call_at(rdram, ctx, kVideoInit);
    call_at(rdram, ctx, kControllerInit);
    const uint32_t vi_mode = vi_mode_of_tv_type(kiln::read32(rdram, kTvType));
    call_at(rdram, ctx, kGameSchedulerCreate,
            {kSchedulerId, kSchedulerPriority, vi_mode, kRetraceCount, kLeastVisBetweenSwaps});
    call_at(rdram, ctx, kOsGetTime);
    // A 64-bit result comes back in r2 and r3, low half in r3; it is read before the next call can
    // change it.
    const auto low_word = static_cast<uint32_t>(ctx->r3);
    call_at(rdram, ctx, kRandomSetSeed, {low_word});
    // The read must finish before the buttons are tested, so that Start held at power-on is seen
    // before the first frame.
    call_at(rdram, ctx, kControllerRequestRead);
    call_at(rdram, ctx, kControllerWaitRead);
    const uint32_t player0 = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {0});
    call_at(rdram, ctx, kControlConfigInit);
    if ((kiln::read32(rdram, player0 + 4) & kStartButton) != 0) {
        call_at(rdram, ctx, kPakRequest,
                {kMenuStartUp, kiln::read32(rdram, kTopModeState + 0x8), kiln::read32(rdram, kSubModeState + 0x8)});
    }
    kiln::write8(rdram, kBootFlagByte, 0);
}

}  // namespace game
