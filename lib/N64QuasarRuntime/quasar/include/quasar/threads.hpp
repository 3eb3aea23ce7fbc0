// Emulated N64 threads: every game thread runs on a host thread of its own, and exactly one of them
// runs at any moment. Scheduling happens only inside OS calls, by priority, with no time slicing.
//
// The thread records (OSThread) stay in RDRAM in the console's layout and the runtime links them into
// priority-ordered lists through their own fields. The host side of a thread (its host thread and
// semaphores) lives in a host table keyed by the record's N64 address; the record's context field is
// kept for the game's sake but never read back, so game or mod code that overwrites it cannot make the
// runtime follow a pointer of its choosing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "kiln/rdram.hpp"

// A view of one OSThread record in RDRAM: the N64 address plus named field accessors. The host's
// thread-naming callback receives one.
struct OSThread {
    static constexpr uint32_t kNext = 0x00;          // u32: next thread on the list, 0 ends it
    static constexpr uint32_t kPriority = 0x04;      // s32: higher runs first
    static constexpr uint32_t kQueue = 0x08;         // u32: handle of the list the thread is on, 0 none
    static constexpr uint32_t kState = 0x10;         // u16: 0 created, 1 started
    static constexpr uint32_t kId = 0x14;            // s32: id given at creation
    static constexpr uint32_t kContext = 0x20;       // 8 bytes: nonzero while the thread lives
    static constexpr uint32_t kInitialStack = 0x28;  // u32: stack pointer given at creation minus 16

    const uint8_t* rdram;
    uint32_t address;

    uint32_t next() const { return kiln::read32(rdram, address + kNext); }
    int32_t priority() const { return kiln::reads32(rdram, address + kPriority); }
    uint32_t queue() const { return kiln::read32(rdram, address + kQueue); }
    uint16_t state() const { return kiln::read16(rdram, address + kState); }
    int32_t id() const { return kiln::reads32(rdram, address + kId); }
    uint32_t initial_stack() const { return kiln::read32(rdram, address + kInitialStack); }
};

namespace quasar {

// The list handle of the run queue, whose head word lives in host memory. Any other handle is the
// N64 address of an RDRAM word holding the first thread's address.
constexpr uint32_t kRunQueue = 0xFFFFFFFFu;

// Host side of one emulated thread. Opaque outside the thread emulation.
struct QuasarThreadContext;

// Thrown inside the host thread of an emulated thread that was destroyed (or destroys itself) to
// unwind its translated code; the thread entry catches it, and so does the Game Start Thread around
// the game's entry point.
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// ---- Thread lists (also the targets of the game's list hooks) ----------------------------------
// Inserts by priority, ahead of every thread of equal priority already on the list.
void thread_queue_insert(uint8_t* rdram, uint32_t list, uint32_t thread);
// Unlinks and returns the first thread; the list must not be empty.
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t list);
// True when the thread was on the list and is now unlinked; a handle of 0 yields false.
bool thread_queue_remove(uint8_t* rdram, uint32_t list, uint32_t thread);
bool thread_queue_empty(const uint8_t* rdram, uint32_t list);
// The first thread, 0 when the list is empty.
uint32_t thread_queue_peek(const uint8_t* rdram, uint32_t list);

// ---- Scheduling and thread life ------------------------------------------------------------------
// A thread argument of 0 means the calling thread where stated.

// Writes the record, starts the host thread and returns once it is ready; the thread does not run
// yet and the caller keeps running. Throws std::system_error when no host thread can be started.
void create_thread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp,
                   int32_t priority);
// Makes the thread ready and switches to it when it outranks the caller. From the Game Start Thread
// the thread runs at once, outside the run queue.
void start_thread(uint8_t* rdram, uint32_t thread);
// Ends the thread (0 = the caller). Destroying the caller does not return.
void destroy_thread(uint8_t* rdram, uint32_t thread);
// Changes the priority (0 = the caller), re-sorts the thread within its list and may switch threads.
void set_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority);
int32_t get_thread_priority(const uint8_t* rdram, uint32_t thread);
// Inserts the thread into the run queue and marks it started.
void schedule_thread(uint8_t* rdram, uint32_t thread);
// Switches to the run queue's first thread when it has a higher priority than the caller.
void check_preemption(uint8_t* rdram);
// Hands over to the run queue's first thread and sleeps until resumed; the caller has already put
// itself on some list. Throws std::runtime_error("No threads left to run!\n") when none is ready.
void run_next_thread_and_wait(uint8_t* rdram);
// Lets the given thread run and sleeps until resumed.
void resume_thread_and_wait(uint8_t* rdram, uint32_t thread);
// Sleeps until the context is resumed; throws thread_terminated when its thread was destroyed meanwhile.
void wait_for_resumed(uint8_t* rdram, QuasarThreadContext* context);
// Delivers host messages and yields to every ready thread of higher priority, for ever.
[[noreturn]] void run_idle_loop(uint8_t* rdram);

// N64 address of the thread this host thread runs; 0 on the Game Start Thread and on host threads.
uint32_t get_current_thread();
// True on the host thread of every emulated thread and on the Game Start Thread.
bool is_game_thread();
// Marks the calling host thread as a game thread; the Game Start Thread calls it before game code.
void mark_game_thread();

// ---- Host threads --------------------------------------------------------------------------------
// The host's thread-naming callback when one is registered, else "Game Thread " and the id.
std::string get_game_thread_name(const OSThread& thread);
// Names the calling host thread in the operating system.
void set_native_thread_name(const std::string& name);
// Accepts levels 0 to 4 and changes nothing; a level above 4 throws std::runtime_error.
void set_native_thread_priority(uint32_t level);

// The thread cleaner joins the host threads of ended emulated threads and frees their contexts.
void start_thread_cleaner();
// Stops the cleaner (it first cleans what has already ended) and joins it. Called at exit.
void join_thread_cleaner();
// Host threads of emulated threads not joined yet: running, sleeping, or ended and awaiting the
// cleaner.
size_t host_thread_count();

}  // namespace quasar
