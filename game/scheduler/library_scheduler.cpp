/*
 * Runs a scheduler thread in emulated memory that shares the RSP and RDP between audio and
 * graphics tasks. Messages drive it: a retrace moves submitted tasks from the command queue to the
 * audio or graphics list, and a done message frees a processor and may complete a task. The free
 * processors then form a mask, lib_sched_schedule picks tasks for it, and lib_sched_exec starts
 * them and records them as current. A task's state word holds a bit for each processor it still
 * needs, and its submitter is told once both are clear. Creation comes first, since it makes the
 * queues and starts the thread.
 */
#include "scheduler/library_scheduler.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "scheduler/game_scheduler.hpp"
#include "system/calls.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

using namespace lib_sched;
using namespace lib_task;

// The free-processor bits have the same values as kRspPending and kRdpPending in a task's state: 2
// for the RSP, 1 for the RDP.
constexpr uint32_t kRspFree = 2;
constexpr uint32_t kRdpFree = 1;
constexpr uint32_t kTypeGraphics = 1;
constexpr uint32_t kTypeAudio = 2;
constexpr uint16_t kRetraceType = 1;
constexpr uint16_t kPreNmiType = 4;
constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventDp = 9;
constexpr uint32_t kEventPreNmi = 14;
constexpr uint32_t kViManagerPriority = 254;
constexpr uint32_t kThreadId = 4;
constexpr uint32_t kQueueLength = 8;

// A view of the scheduler record and not a copy: get and set go straight to emulated memory, so a
// value changed by a called routine is seen at the next get. That is also why set can be const.
struct Rec {
    uint8_t* rdram;
    uint32_t addr;
    uint32_t get(uint32_t off) const { return kiln::read32(rdram, addr + off); }
    void set(uint32_t off, uint32_t v) const { kiln::write32(rdram, addr + off, v); }
};

uint32_t task_type(const uint8_t* rdram, uint32_t task) { return kiln::read32(rdram, task + kTask); }

// Adds at the end of a list whose head and tail words are both 0 when it is empty. The task's own
// link is not touched, so the caller must have cleared it, or the list would run on into whatever
// it pointed to.
void append(const Rec& sc, uint32_t head, uint32_t tail, uint32_t task) {
    const uint32_t last = sc.get(tail);
    if (last != 0) {
        kiln::write32(sc.rdram, last + kNext, task);
    } else {
        sc.set(head, task);
    }
    sc.set(tail, task);
}

// The list must not be empty, since the link is read through the head. When the last task leaves,
// the tail is cleared as well, because append looks at the tail to decide whether the list is
// empty.
void remove_head(const Rec& sc, uint32_t head, uint32_t tail) {
    const uint32_t next = kiln::read32(sc.rdram, sc.get(head) + kNext);
    sc.set(head, next);
    if (next == 0) sc.set(tail, 0);
}

void set_state(uint8_t* rdram, uint32_t task, uint32_t state) { kiln::write32(rdram, task + kState, state); }
uint32_t state_of(const uint8_t* rdram, uint32_t task) { return kiln::read32(rdram, task + kState); }

// A client is two words, the link to the next one and its queue. The message sent is the address
// of a message inside the scheduler record. The send does not block, so a client that has stopped
// reading cannot hold up the scheduler.
void send_to_clients(uint8_t* rdram, RegisterContext* ctx, const Rec& sc, uint32_t message) {
    for (uint32_t c = sc.get(kClients); c != 0; c = kiln::read32(rdram, c)) {
        call_at(rdram, ctx, kOsSendMesg, {kiln::read32(rdram, c + 4), message, os::kNoBlock});
    }
}

// Chooses tasks for the free processors and starts them when any was chosen.
void schedule(uint8_t* rdram, RegisterContext* ctx, const Rec& sc) {
    kiln::StackFrame frame(ctx, 0x20);
    // Two result words in this frame. They are cleared first because lib_sched_schedule writes a
    // word only when it picks a task, and lib_sched_exec takes 0 as no task.
    const uint32_t chosen_sp = frame.base() + 0x18;
    const uint32_t chosen_dp = frame.base() + 0x1C;
    kiln::write32(rdram, chosen_sp, 0);
    kiln::write32(rdram, chosen_dp, 0);
    // Both processors idle gives 3; with the RDP still busy it is 2. A mask that comes back
    // unchanged means that nothing was picked.
    const uint32_t mask = (sc.get(kCurrentRsp) == 0 ? kRspFree : 0) + (sc.get(kCurrentRdp) == 0 ? kRdpFree : 0);
    const uint32_t left = call_at_u32(rdram, ctx, kLibSchedSchedule, {sc.addr, chosen_sp, chosen_dp, mask});
    if (left != mask) {
        call_at(rdram, ctx, kLibSchedExec, {sc.addr, kiln::read32(rdram, chosen_sp), kiln::read32(rdram, chosen_dp)});
    }
}

}  // namespace

// The order matters: both queues exist before events are pointed at them, and the thread starts
// last, when the record it works on is filled in.
[[gnu::noinline, gnu::noipa]] void lib_sched_create(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t stack = kiln::arg_u32(ctx, 1);
    const uint32_t priority = kiln::arg_u32(ctx, 2);
    // Only the low byte of the mode and of the interval counts: a mode of 0x102 selects entry 2 of
    // the mode table.
    const uint32_t mode = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t fields = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x28);
    // These words being 0 means idle processors and empty lists. kAudioPending is not among them
    // and keeps the value it had.
    for (uint32_t off : {kCurrentRsp, kCurrentRdp, kClients, kFrameCount, kAudioHead, kGfxHead, kAudioTail, kGfxTail}) {
        sc.set(off, 0);
    }
    kiln::write16(rdram, sc.addr + kRetraceMsg, kRetraceType);
    kiln::write16(rdram, sc.addr + kPreNmiMsg, kPreNmiType);
    const uint32_t interrupts = sc.addr + kInterruptQueue;
    call_at(rdram, ctx, kOsCreateMesgQueue, {interrupts, sc.addr + kInterruptMessages, kQueueLength});
    call_at(rdram, ctx, kOsCreateMesgQueue, {sc.addr + kCommandQueue, sc.addr + kCommandMessages, kQueueLength});
    call_at(rdram, ctx, kOsCreateViManager, {kViManagerPriority});
    call_at(rdram, ctx, kOsViSetMode, {kViModeTable + kViModeSize * mode});
    // The screen stays black until lib_sched_task_complete makes the first swap while
    // kLibFirstSwap is set.
    call_at(rdram, ctx, kOsViBlack, {1});
    // The two done events, pre-NMI and the retrace share one queue, so the thread handles them one
    // after another and needs to wait in one place only.
    call_at(rdram, ctx, kOsSetEventMesg, {kEventSp, interrupts, kLibMsgRspDone});
    call_at(rdram, ctx, kOsSetEventMesg, {kEventDp, interrupts, kLibMsgRdpDone});
    call_at(rdram, ctx, kOsSetEventMesg, {kEventPreNmi, interrupts, kLibMsgPreNmi});
    call_at(rdram, ctx, kOsViSetEvent, {interrupts, kLibMsgRetrace, fields});
    const uint32_t thread = sc.addr + kThread;
    call_at(rdram, ctx, kOsCreateThread, {thread, kThreadId, kLibSchedThread, sc.addr, stack, priority});
    call_at(rdram, ctx, kOsStartThread, {thread});
}

[[gnu::noinline, gnu::noipa]] void lib_sched_add_client(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t client = kiln::arg_u32(ctx, 1);
    const uint32_t queue = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t saved = call_at_u32(rdram, ctx, kOsSetIntMask, {1});
    // The client is filled in and linked before the head points to it, so a walk of the list meets
    // complete entries. A client must not be added while it is already in the list: if it were the
    // head, it would be linked to itself and the walk would not end.
    kiln::write32(rdram, client + 4, queue);
    kiln::write32(rdram, client, sc.get(kClients));
    sc.set(kClients, client);
    call_at(rdram, ctx, kOsSetIntMask, {saved});
}

[[gnu::noinline, gnu::noipa]] void lib_sched_remove_client(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t client = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t saved = call_at_u32(rdram, ctx, kOsSetIntMask, {1});
    uint32_t previous = 0;
    // The loop's step remembers the client before the current one, also on continue. A previous of
    // 0 means that the match is the head. The link is a client's first word, so writing to the
    // address of previous changes that link. The first match ends the walk.
    for (uint32_t c = sc.get(kClients); c != 0; previous = c, c = kiln::read32(rdram, c)) {
        if (c != client) continue;
        if (previous == 0) {
            sc.set(kClients, kiln::read32(rdram, c));
        } else {
            kiln::write32(rdram, previous, kiln::read32(rdram, c));
        }
        break;
    }
    call_at(rdram, ctx, kOsSetIntMask, {saved});
}

[[gnu::noinline, gnu::noipa]] void lib_ptr_plus_120(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::arg_u32(ctx, 0) + kCommandQueue);
}

// Handles one message at a time and blocks while there is none. Scheduling from the thread and
// from lib_sched_retrace, which it calls, therefore does not overlap, and the lists need no
// further protection here.
[[gnu::noinline, gnu::noipa]] void lib_sched_thread(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t received = frame.base() + 0x28;
    for (;;) {
        call_at(rdram, ctx, kOsRecvMesg, {sc.addr + kInterruptQueue, received, os::kBlock});
        switch (kiln::read32(rdram, received)) {
            case kLibMsgRetrace:
                call_at(rdram, ctx, kLibSchedRetrace, {sc.addr});
                break;
            case kLibMsgRspDone: {
                const uint32_t task = sc.get(kCurrentRsp);
                // Cleared before anything else, so that the schedule call below finds the RSP
                // free.
                sc.set(kCurrentRsp, 0);
                const uint32_t state = state_of(rdram, task);
                // A yield request may come too late, with the task finishing by itself. So a task
                // counts as yielded only if a yield was requested and the OS confirms it; the OS
                // is not asked otherwise.
                if ((state & kYieldRequested) != 0 && call_at_u32(rdram, ctx, kOsSpTaskYielded, {task + kTask}) != 0) {
                    // kRspPending stays set, because the RSP part still has to be resumed.
                    set_state(rdram, task, state | kYielded);
                    // A type 3 task left the graphics list when it started, so it goes back to the
                    // front and resumes before the other graphics tasks. Types 2, 6 and 7 stay at
                    // the head while their RSP part runs and need no re-insertion.
                    if ((kiln::read32(rdram, task + kFlags) & kTypeMask) == 3) {
                        kiln::write32(rdram, task + kNext, sc.get(kGfxHead));
                        sc.set(kGfxHead, task);
                        if (sc.get(kGfxTail) == 0) sc.set(kGfxTail, task);
                    }
                } else {
                    // For a task that uses both processors, the done message that comes second
                    // clears the last bit, and lib_sched_task_complete acts on that one.
                    set_state(rdram, task, state & ~kRspPending);
                    call_at(rdram, ctx, kLibSchedTaskComplete, {sc.addr, task});
                }
                schedule(rdram, ctx, sc);
                break;
            }
            case kLibMsgRdpDone: {
                const uint32_t task = sc.get(kCurrentRdp);
                sc.set(kCurrentRdp, 0);
                set_state(rdram, task, state_of(rdram, task) & ~kRdpPending);
                call_at(rdram, ctx, kLibSchedTaskComplete, {sc.addr, task});
                schedule(rdram, ctx, sc);
                break;
            }
            case kLibMsgPreNmi:
                send_to_clients(rdram, ctx, sc, sc.addr + kPreNmiMsg);
                break;
            default:
                break;
        }
    }
}

[[gnu::noinline, gnu::noipa]] void lib_sched_retrace(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t received = frame.base() + 0x28;
    sc.set(kFrameCount, sc.get(kFrameCount) + 1);
    // Takes over all tasks submitted since the last retrace; -1 means that the queue is empty.
    // Submitted tasks enter the lists here only, so a task waits for the next retrace even when
    // both processors are idle.
    while (call_at_s32(rdram, ctx, kOsRecvMesg, {sc.addr + kCommandQueue, received, os::kNoBlock}) != -1) {
        const uint32_t task = kiln::read32(rdram, received);
        // append relies on a cleared link, and a record that is used again may still hold an old
        // one.
        kiln::write32(rdram, task + kNext, 0);
        // The low two bits of the flags name the processors the task needs: flags of 0x63 give a
        // state of 3. Overwriting the whole word also drops yield bits left from an earlier run.
        set_state(rdram, task, kiln::read32(rdram, task + kFlags) & (kRdpPending | kRspPending));
        if (task_type(rdram, task) == kTypeAudio) {
            append(sc, kAudioHead, kAudioTail, task);
            sc.set(kAudioPending, 1);
        } else {
            append(sc, kGfxHead, kGfxTail, task);
        }
    }
    const uint32_t running = sc.get(kCurrentRsp);
    if (sc.get(kAudioPending) != 0 && running != 0) {
        // The audio task waits for the RSP; a graphics task is asked to make way.
        if (task_type(rdram, running) == kTypeGraphics) {
            // The mark must be set for the RSP-done branch of the thread to ask whether the task
            // yielded. Nothing is scheduled in this branch; that happens when the RSP-done message
            // arrives. A running audio task is left to finish.
            set_state(rdram, running, state_of(rdram, running) | kYieldRequested);
            call_at(rdram, ctx, kOsSpTaskYield);
        }
    } else {
        schedule(rdram, ctx, sc);
    }
    send_to_clients(rdram, ctx, sc, sc.addr + kRetraceMsg);
}

// Repeats until a pass picks nothing. A pass that picks a task clears at least one of the two mask
// bits, so there are three passes at most. It fills in the chosen words and takes tasks off the
// lists, but starts nothing itself.
[[gnu::noinline, gnu::noipa]] void lib_sched_schedule(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t chosen_sp = kiln::arg_u32(ctx, 1);
    const uint32_t chosen_dp = kiln::arg_u32(ctx, 2);
    uint32_t mask = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x28);
    for (;;) {
        const uint32_t before = mask;
        const uint32_t gfx = sc.get(kGfxHead);
        // Pending audio goes before graphics on a free RSP, except when the graphics task at the
        // head is marked kParallel. That task then gets the RSP, and kAudioPending stays set so
        // the audio is considered again later.
        if (sc.get(kAudioPending) != 0 && (mask & kRspFree) != 0) {
            if (gfx != 0 && (kiln::read32(rdram, gfx + kFlags) & kParallel) != 0) {
                kiln::write32(rdram, chosen_sp, gfx);
            } else {
                kiln::write32(rdram, chosen_sp, sc.get(kAudioHead));
                sc.set(kAudioPending, 0);
                remove_head(sc, kAudioHead, kAudioTail);
            }
            // Only graphics can be picked in the passes after this one, for instance the RDP part
            // of the task at the head.
            mask &= ~kRspFree;
        } else if (const uint32_t task = call_at_u32(rdram, ctx, kLibSchedTaskReady, {gfx}); task != 0) {
            const uint32_t state = state_of(rdram, task);
            switch (kiln::read32(rdram, task + kFlags) & kTypeMask) {
                case 2:
                case 6:
                case 7:
                    // These types run their two parts one after the other. The task stays at the
                    // head while its RSP part runs and leaves the list when its RDP part is
                    // picked. With state 3 and mask 3 it gets the RSP and leaves a mask of 1.
                    if ((state & kRspPending) != 0) {
                        if ((mask & kRspFree) != 0) {
                            kiln::write32(rdram, chosen_sp, task);
                            mask &= ~kRspFree;
                        }
                    } else if ((state & kRdpPending) != 0 && (mask & kRdpFree) != 0) {
                        kiln::write32(rdram, chosen_dp, task);
                        mask &= ~kRdpFree;
                        remove_head(sc, kGfxHead, kGfxTail);
                    }
                    break;
                case 3:
                    if ((state & kYielded) != 0) {
                        if ((mask & kRspFree) != 0) {
                            kiln::write32(rdram, chosen_sp, task);
                            mask &= ~kRspFree;
                            // The RDP bit of the mask is not tested: a yielded task may still be
                            // recorded as the current RDP task, and it is given that processor
                            // again. A mask of 2 therefore becomes 0, with the task in both words.
                            if ((state & kRdpPending) != 0) {
                                kiln::write32(rdram, chosen_dp, task);
                                mask &= ~kRdpFree;
                            }
                            remove_head(sc, kGfxHead, kGfxTail);
                        }
                    } else if (mask == (kRspFree | kRdpFree)) {
                        kiln::write32(rdram, chosen_sp, task);
                        kiln::write32(rdram, chosen_dp, task);
                        mask = 0;
                        remove_head(sc, kGfxHead, kGfxTail);
                    }
                    break;
                // The other types are not picked and stay at the head of the list.
                default:
                    break;
            }
        }
        if (mask == before) break;
    }
    kiln::ret_u32(ctx, mask);
}

[[gnu::noinline, gnu::noipa]] void lib_sched_exec(uint8_t* rdram, RegisterContext* ctx) {
    const Rec sc{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t sp_task = kiln::arg_u32(ctx, 1);
    const uint32_t dp_task = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    if (sp_task != 0) {
        // The RSP reads main memory and not the CPU's cache, so the sound data has to be written
        // back before the task starts.
        if (task_type(rdram, sp_task) == kTypeAudio) call_at(rdram, ctx, kOsWritebackDCacheAll);
        // Without this, the next RSP-done message would still find an old yield request and ask
        // the OS about a yield that belongs to the earlier run.
        set_state(rdram, sp_task, state_of(rdram, sp_task) & ~(kYieldRequested | kYielded));
        call_at(rdram, ctx, kOsSpTaskLoad, {sp_task + kTask});
        call_at(rdram, ctx, kOsSpTaskStartGo, {sp_task + kTask});
        sc.set(kCurrentRsp, sp_task);
        // One task for both: its RSP part feeds the RDP, so there is no separate RDP start, only
        // the record of who holds it.
        if (sp_task == dp_task) sc.set(kCurrentRdp, dp_task);
    }
    // Here the RDP gets the output that an earlier RSP run left in a buffer. The RSP may be given
    // another task in the same call.
    if (dp_task != 0 && dp_task != sp_task) {
        // A task without an output-size word reads as size 0 instead of a read through address 0.
        const uint32_t size_at = kiln::read32(rdram, dp_task + kOutputSizePointer);
        const uint64_t size = size_at == 0 ? 0 : kiln::read64(rdram, size_at);
        // The size is a 64-bit argument. The calling convention puts it in an even register pair,
        // so the second argument word is an unused 0, followed by the high and the low half.
        call_at(rdram, ctx, kRdpSetNextBuffer,
                {kiln::read32(rdram, dp_task + kOutputBuffer), 0, static_cast<uint32_t>(size >> 32),
                 static_cast<uint32_t>(size)});
        kiln::write32(rdram, kLibRdpStarted, 1);
        kiln::write32(rdram, kLibRdpStartedLow, 0);
        sc.set(kCurrentRdp, dp_task);
    }
}

[[gnu::noinline, gnu::noipa]] void lib_sched_task_ready(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    if (task == 0) return kiln::ret_u32(ctx, 0);
    // The two differ while a swap waits for the retrace. Holding graphics back until then keeps a
    // new task from drawing into a buffer that is still on screen.
    const uint32_t current = call_at_u32(rdram, ctx, kOsViGetCurrentFramebuffer);
    const uint32_t next = call_at_u32(rdram, ctx, kOsViGetNextFramebuffer);
    kiln::ret_u32(ctx, current == next ? task : 0);
}

[[gnu::noinline, gnu::noipa]] void lib_sched_task_complete(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    // Called after each processor finishes, and the record in the first argument is not read. With
    // state 3, the RSP-done message leaves 1 and the call returns 0; the RDP-done message leaves 0
    // and the submitter is told.
    if ((state_of(rdram, task) & (kRdpPending | kRspPending)) != 0) return kiln::ret_u32(ctx, 0);
    call_at(rdram, ctx, kOsSendMesg,
            {kiln::read32(rdram, task + kDoneQueue), kiln::read32(rdram, task + kDoneMessage), os::kBlock});
    const uint32_t flags = kiln::read32(rdram, task + kFlags);
    // Both bits are needed, 0x60 together. A frame made of several tasks is thus swapped in only
    // after the one marked as its last.
    if (task_type(rdram, task) == kTypeGraphics && (flags & (kSwap | kLastTask)) == (kSwap | kLastTask)) {
        // Undoes the blanking set at creation. The flag is cleared, so later swaps leave the
        // blanking alone.
        if (kiln::read32(rdram, kLibFirstSwap) != 0) {
            call_at(rdram, ctx, kOsViBlack, {0});
            kiln::write32(rdram, kLibFirstSwap, 0);
        }
        call_at(rdram, ctx, kOsViSwapBuffer, {kiln::read32(rdram, task + kFramebuffer)});
    }
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void lib_sched_nop(uint8_t*, RegisterContext*) {}

}  // namespace game
