/*
 * Turns queue messages into task starts and framebuffer swaps. game_scheduler_create sets up the
 * queue, the video mode and the event routes, then starts a thread that hands one message at a
 * time to a sched_on_ handler. The handlers share one record in emulated memory: its flags
 * describe the RSP, kGfxTask the graphics task in flight, and kGfxReady a frame waiting its turn.
 * A frame's framebuffer moves through the slots drawing, rendering, to show and shown, as its task
 * starts, the RDP finishes and the video interface picks it up. Handlers reach each other through
 * emulated addresses with call_at.
 */
#include "scheduler/game_scheduler.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {

namespace {

constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventDp = 9;
constexpr uint32_t kEventPreNmi = 14;
constexpr uint32_t kGammaOffDitherOn = 0x42;
constexpr uint32_t kViManagerPriority = 254;
constexpr uint32_t kIdleSwapVis = 5;
// The fade of the pre-NMI state: every halfword of the three framebuffers, halved per channel.
constexpr uint32_t kFadePixels = 230400;
// Shifting a 5-5-5-1 pixel right by one drops each channel's lowest bit into its neighbour; the
// mask clears those strays and the alpha bit. White 0xFFFF becomes 0x7FFF, then 0x7BDE, so each
// channel goes from 31 to 15.
constexpr uint16_t kFadeMask = 0x7BDE;

// A view of a record at any emulated address: the live one, or the stack copy in
// gfx_wait_tasks_idle. It caches nothing, so a read after a call sees what that call changed, and
// the const setters still write emulated memory.
struct Sched {
    uint8_t* rdram;
    uint32_t rec;
    uint32_t u32(uint32_t off) const { return kiln::read32(rdram, rec + off); }
    void set_u32(uint32_t off, uint32_t v) const { kiln::write32(rdram, rec + off, v); }
    uint16_t u16(uint32_t off) const { return kiln::read16(rdram, rec + off); }
    void set_u16(uint32_t off, uint16_t v) const { kiln::write16(rdram, rec + off, v); }
};

// Load comes before go, and the RSP must be free: callers check the flags or act on an SP
// completion first.
void start_task(uint8_t* rdram, RegisterContext* ctx, uint32_t task) {
    call_at(rdram, ctx, kOsSpTaskLoad, {task});
    call_at(rdram, ctx, kOsSpTaskStartGo, {task});
}

// A slot holding 0 is empty; the handlers test for that before moving a framebuffer on.
uint32_t slot_get(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    return call_at_u32(rdram, ctx, kFbSlotGet, {slot});
}
void slot_set(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint32_t framebuffer) {
    call_at(rdram, ctx, kFbSlotSet, {slot, framebuffer});
}

// The framebuffer a task record draws into; a record address of 0 (a completion that no task of
// ours caused) names no framebuffer instead of reading the bottom of memory.
uint32_t task_framebuffer(const uint8_t* rdram, uint32_t task) {
    return task == 0 ? 0 : kiln::read32(rdram, task + kTaskFramebuffer);
}

void fade_framebuffers(uint8_t* rdram) {
    for (uint32_t i = 0; i < kFadePixels; ++i) {
        const uint32_t at = kFramebufferBase + 2 * i;
        kiln::write16(rdram, at, static_cast<uint16_t>((kiln::read16(rdram, at) >> 1) & kFadeMask));
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void game_scheduler_create(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const uint32_t priority = kiln::arg_u32(ctx, 1);
    const uint32_t mode = kiln::arg_u32(ctx, 2);
    const uint32_t retrace = kiln::arg_u32(ctx, 3);
    // The fifth argument lies on the caller's stack, so it is read before this function opens its
    // own frame.
    const uint16_t frame_vis = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t q = kGameSched + sched::kQueue;
    call_at(rdram, ctx, kOsCreateMesgQueue, {q, kGameSched + sched::kMessages, 8});
    call_at(rdram, ctx, kOsCreateViManager, {kViManagerPriority});
    // Mode 2, for instance, selects the record at 0x80127090 + 160 = 0x80127130.
    call_at(rdram, ctx, kOsViSetMode, {kViModeTable + mode * kViModeSize});
    call_at(rdram, ctx, kOsViSetSpecialFeatures, {kGammaOffDitherOn});
    // The picture stays black until sched_swap_buffers has a first frame; the reset below sets
    // kBlanked to match.
    call_at(rdram, ctx, kOsViBlack, {1});
    call_at(rdram, ctx, kOsSetEventMesg, {kEventSp, q, kMsgSpDone});
    call_at(rdram, ctx, kOsSetEventMesg, {kEventDp, q, kMsgDpDone});
    call_at(rdram, ctx, kOsSetEventMesg, {kEventPreNmi, q, kMsgPreNmi});
    call_at(rdram, ctx, kOsViSetEvent, {q, kMsgVi, retrace});
    kiln::write16(rdram, kGameSched + sched::kFrameVis, frame_vis);
    // The reset must precede the thread start, or the first handler would act on stale fields. It
    // leaves kFrameVis alone, which is why that can be stored beforehand.
    call_at(rdram, ctx, kGameSchedulerReset, {kGameSched});
    const uint32_t thread = kGameSched + sched::kThread;
    call_at(rdram, ctx, kOsCreateThread, {thread, id, kGameSchedulerThread, kGameSched, kGameSchedStackTop, priority});
    call_at(rdram, ctx, kOsStartThread, {thread});
}

[[gnu::noinline, gnu::noipa]] void game_scheduler_reset(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    s.set_u32(sched::kViCount, 0);
    s.set_u16(sched::kAudioVis, 0);
    s.set_u16(sched::kSwapVis, 0);
    s.set_u16(sched::kBlanked, 1);
    s.set_u16(sched::kRspFlags, 0);
    s.set_u32(sched::kFrameHeld, 0);
    s.set_u32(sched::kGfxReady, 0);
    s.set_u32(sched::kAudioTask, 0);
    s.set_u32(sched::kGfxTask, 0);
    // This counter lies outside the record; left nonzero, it would keep sched_on_vi on its pre-NMI
    // path.
    kiln::write32(rdram, kPrenmiCount, 0);
}

// The queue is at offset 0, so the record's address is also the queue's.
[[gnu::noinline, gnu::noipa]] void game_scheduler_get(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kGameSched);
}

// Each handler returns before the next message is received, so handlers never interleave and the
// record needs no lock. Unknown messages are dropped.
[[gnu::noinline, gnu::noipa]] void game_scheduler_thread(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t received = frame.base() + 0x20;
    for (;;) {
        call_at(rdram, ctx, kOsRecvMesg, {rec + sched::kQueue, received, 1});
        switch (kiln::read32(rdram, received)) {
            case kMsgVi:
                call_at(rdram, ctx, kSchedOnVi, {rec});
                break;
            case kMsgSpDone:
                call_at(rdram, ctx, kSchedOnSpDone, {rec});
                break;
            case kMsgDpDone:
                call_at(rdram, ctx, kSchedOnDpDone, {rec});
                break;
            case kMsgGfxReady:
                call_at(rdram, ctx, kSchedOnGfxReady, {rec});
                break;
            case kMsgPreNmi:
                call_at(rdram, ctx, kSchedOnPreNmi, {rec});
                break;
            default:
                break;
        }
    }
}

[[gnu::noinline, gnu::noipa]] void gfx_wait_tasks_idle(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, kGameSchedSize + 0x18);
    const uint32_t copy = frame.base() + 0x10;
    for (;;) {
        hook_yield_busy_loop(rdram, ctx);
        // The copy is taken in steps with other threads running between them; only a copy whose
        // three fields agree counts.
        for (uint32_t off = 0; off < kGameSchedSize; off += 16) {
            hook_yield_busy_loop(rdram, ctx);
            // 520 bytes make 32 steps of 16 and a last one of 8, hence the second bound. kSwapVis,
            // kRspFlags and kGfxReady share the step at 0x1F0, while kGfxTask comes one yield
            // later, at 0x204.
            for (uint32_t w = off; w < off + 16 && w < kGameSchedSize; w += 4) {
                kiln::write32(rdram, copy + w, kiln::read32(rdram, kGameSched + w));
            }
        }
        const Sched c{rdram, copy};
        // A graphics task stays the scheduler's until its RDP-done message: the RSP-done one can come
        // before the task's lists have been read (the host sends it as it starts on them), and the
        // caller goes on to reuse the memory they and the models they call live in. On the console
        // the RDP is done long before five interrupts have passed; a host renderer can take longer.
        if (c.u16(sched::kRspFlags) == 0 && c.u32(sched::kGfxReady) == 0 && c.u32(sched::kGfxTask) == 0 &&
            c.u16(sched::kSwapVis) >= kIdleSwapVis) {
            return;
        }
    }
}

[[gnu::noinline, gnu::noipa]] void sched_on_vi(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    call_at(rdram, ctx, kControllerTick);

    const uint32_t prenmi = kiln::read32(rdram, kPrenmiCount);
    // From here on an interrupt only advances the count, fades and stops rumble; it requests no
    // audio and swaps nothing. Fading runs while the old count has bit 4 set (16 to 31, 48 to 63),
    // and the rumble stop comes when the new count is 7, 15, 23 and so on.
    if (prenmi != 0) {
        kiln::write32(rdram, kPrenmiCount, prenmi + 1);
        if ((prenmi & 0x10) != 0) fade_framebuffers(rdram);
        if (((prenmi + 1) & 7) == 7) {
            call_at(rdram, ctx, kRumbleStopAll);
            call_at(rdram, ctx, kPreNmiHook, {0});
        }
        return;
    }

    s.set_u16(sched::kAudioVis, static_cast<uint16_t>(s.u16(sched::kAudioVis) + 1));
    s.set_u32(sched::kViCount, s.u32(sched::kViCount) + 1);
    // kAudioVis is cleared only when a task was obtained. If the last audio task is still running
    // or none was returned, the request is due again at the next interrupt.
    if (s.u16(sched::kAudioVis) >= s.u16(sched::kFrameVis) && s.u32(sched::kAudioTask) == 0) {
        const uint32_t task = call_at_u32(rdram, ctx, kAudioSendFrameMsg);
        s.set_u32(sched::kAudioTask, task);
        if (task != 0) {
            // With no audio task in flight until now, a busy RSP holds a graphics task. It is
            // asked to yield, and the audio task waits in kAudioTask until sched_on_sp_done starts
            // it.
            if (s.u16(sched::kRspFlags) != 0) {
                call_at(rdram, ctx, kOsSpTaskYield);
                s.set_u16(sched::kRspFlags, s.u16(sched::kRspFlags) | kAudioWaiting);
            } else {
                // The RSP reads main memory, not the CPU's data cache, so the task's data must be
                // written back first.
                call_at(rdram, ctx, kOsWritebackDCacheAll);
                start_task(rdram, ctx, task);
                s.set_u16(sched::kRspFlags, kRspBusy);
            }
            s.set_u16(sched::kAudioVis, 0);
        }
    }

    // Counted before the swap attempt, so with kFrameVis at 2 the second interrupt after a swap
    // may swap again.
    s.set_u16(sched::kSwapVis, static_cast<uint16_t>(s.u16(sched::kSwapVis) + 1));
    call_at(rdram, ctx, kSchedSwapBuffers, {s.rec});

    const uint32_t to_show = slot_get(rdram, ctx, kSlotToShow);
    // A requested swap counts as shown only once the video interface reports that framebuffer.
    // Until then the to-show slot stays occupied and a newly finished frame is held.
    if (to_show != 0 && call_at_u32(rdram, ctx, kOsViGetCurrentFramebuffer) == to_show) {
        slot_set(rdram, ctx, kSlotShown, to_show);
        // The held frame takes the freed slot. Its task kept kGfxTask set meanwhile, so that is
        // now replaced by the next task or cleared.
        if (s.u32(sched::kFrameHeld) == 1) {
            slot_set(rdram, ctx, kSlotToShow, slot_get(rdram, ctx, kSlotRendering));
            if (s.u16(sched::kRspFlags) == 0 && s.u32(sched::kGfxReady) == 1) {
                call_at(rdram, ctx, kSchedStartGfxTask, {s.rec});
            } else {
                s.set_u32(sched::kGfxTask, 0);
            }
            s.set_u32(sched::kFrameHeld, 0);
        } else {
            slot_set(rdram, ctx, kSlotToShow, 0);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void sched_on_sp_done(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    uint16_t flags = s.u16(sched::kRspFlags);
    // This completion is the graphics task leaving the RSP, either yielded or finished before the
    // request took hold. Flags 3 become 5 if it yielded and must be resumed, or 1 if it finished.
    if ((flags & kAudioWaiting) != 0) {
        flags &= static_cast<uint16_t>(~kAudioWaiting);
        if (call_at_u32(rdram, ctx, kOsSpTaskYielded, {s.u32(sched::kGfxTask)}) != 0) flags |= kGfxYielded;
        call_at(rdram, ctx, kOsWritebackDCacheAll);
        start_task(rdram, ctx, s.u32(sched::kAudioTask));
        s.set_u16(sched::kRspFlags, flags | kRspBusy);
        return;
    }
    // Without an audio task the completion is the graphics task's. kGfxTask stays set, because the
    // RDP may still be drawing.
    if (s.u32(sched::kAudioTask) == 0) {
        s.set_u16(sched::kRspFlags, 0);
        return;
    }
    call_at(rdram, ctx, kAudioTimingUpdate);
    s.set_u32(sched::kAudioTask, 0);
    const uint32_t gfx = s.u32(sched::kGfxTask);
    if ((flags & kGfxYielded) != 0) {
        if (gfx != 0) {
            start_task(rdram, ctx, gfx);
            // The RDP completion already came during the yield and moved the framebuffer on, so
            // the resumed task no longer counts as in flight.
            if ((flags & kYieldedDpDone) != 0) s.set_u32(sched::kGfxTask, 0);
            s.set_u16(sched::kRspFlags, kRspBusy);
        } else {
            s.set_u16(sched::kRspFlags, 0);
        }
    } else if (gfx != 0) {
        s.set_u16(sched::kRspFlags, 0);
    } else if (s.u32(sched::kGfxReady) == 1) {
        call_at(rdram, ctx, kSchedStartGfxTask, {s.rec});
    } else {
        s.set_u16(sched::kRspFlags, 0);
    }
}

[[gnu::noinline, gnu::noipa]] void sched_on_dp_done(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    // The previous frame has not been picked up yet, so this one stays in the rendering slot.
    // Leaving kGfxTask set keeps sched_on_gfx_ready from starting another task over it.
    if (slot_get(rdram, ctx, kSlotToShow) != 0) {
        s.set_u32(sched::kFrameHeld, 1);
    } else {
        slot_set(rdram, ctx, kSlotToShow, task_framebuffer(rdram, s.u32(sched::kGfxTask)));
        slot_set(rdram, ctx, kSlotRendering, 0);
        const uint16_t flags = s.u16(sched::kRspFlags);
        if (flags == 0 && s.u32(sched::kGfxReady) == 1) {
            call_at(rdram, ctx, kSchedStartGfxTask, {s.rec});
        } else if ((flags & kGfxYielded) != 0) {
            // kGfxTask must survive here, since sched_on_sp_done needs the address to resume the
            // task. Flags 5 become 13.
            s.set_u16(sched::kRspFlags, flags | kYieldedDpDone);
        } else {
            s.set_u32(sched::kGfxTask, 0);
        }
    }
    // A frame that finishes late can swap now, without waiting for the next interrupt, if enough
    // have passed.
    call_at(rdram, ctx, kSchedSwapBuffers, {s.rec});
}

[[gnu::noinline, gnu::noipa]] void sched_on_gfx_ready(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    if (s.u32(sched::kGfxTask) != 0 || s.u16(sched::kRspFlags) != 0) {
        // A mark, not a count; a later interrupt or completion handler starts the frame and clears
        // it.
        s.set_u32(sched::kGfxReady, 1);
    } else {
        call_at(rdram, ctx, kSchedStartGfxTask, {s.rec});
    }
}

[[gnu::noinline, gnu::noipa]] void sched_on_pre_nmi(uint8_t* rdram, RegisterContext*) {
    // Any nonzero value switches sched_on_vi to its pre-NMI path, which counts up from here.
    kiln::write32(rdram, kPrenmiCount, 1);
}

[[gnu::noinline, gnu::noipa]] void sched_start_gfx_task(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t task = call_at_u32(rdram, ctx, kGfxTakePreparedTask);
    // A ready message with no prepared task behind it (sent by something other than the frame
    // builder) has nothing to start: handing address 0 to the RSP would read the bottom of memory.
    if (task == 0) {
        s.set_u32(sched::kGfxReady, 0);
        return;
    }
    s.set_u32(sched::kGfxTask, task);
    slot_set(rdram, ctx, kSlotRendering, task_framebuffer(rdram, task));
    slot_set(rdram, ctx, kSlotDrawing, 0);
    start_task(rdram, ctx, task);
    s.set_u32(sched::kGfxReady, 0);
    // Overwrites all flag bits, so callers must come here with no audio waiting and no yielded
    // task.
    s.set_u16(sched::kRspFlags, kRspBusy);
}

[[gnu::noinline, gnu::noipa]] void sched_swap_buffers(uint8_t* rdram, RegisterContext* ctx) {
    const Sched s{rdram, kiln::arg_u32(ctx, 0)};
    // Both calls run on every attempt, even when no swap follows.
    hook_patch_frame_display_list(rdram, ctx);
    run_ui_callbacks(rdram, ctx);
    if (s.u16(sched::kSwapVis) < s.u16(sched::kFrameVis)) return;
    const uint32_t to_show = slot_get(rdram, ctx, kSlotToShow);
    if (to_show == 0) return;
    if (s.u16(sched::kBlanked) != 0) {
        call_at(rdram, ctx, kOsViBlack, {0});
        s.set_u16(sched::kBlanked, 0);
    }
    // The slot is not emptied here; sched_on_vi does that once the framebuffer is really on
    // screen.
    call_at(rdram, ctx, kOsViSwapBuffer, {to_show});
    s.set_u16(sched::kSwapVis, 0);
}

}  // namespace game
