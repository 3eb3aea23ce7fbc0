#include "quasar/threads.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include "kiln/arguments.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/services.hpp"

using kiln::read32;
using kiln::write32;

namespace quasar {

// Host side of one emulated thread, found through the owner table by the record's N64 address.
struct QuasarThreadContext {
    // Spinning this long before blocking lets a hand-over to a thread that is still spinning skip
    // the system call; switches happen at every blocking OS call, many times per frame.
    static constexpr int kSpins = 10000;

    explicit QuasarThreadContext(uint32_t t, uint64_t s) : thread(t), serial(s) {}

    std::thread host_thread;
    moodycamel::LightweightSemaphore semaphore{0, kSpins};
    moodycamel::LightweightSemaphore initialized{0, kSpins};
    // Set (before the semaphore is posted) when the context lost its thread record: destroyed, or a
    // new thread was created in the same record. Its host thread then unwinds and ends.
    std::atomic<bool> terminated{false};
    // Only the thread that holds the baton reads or writes this.
    bool started = false;
    const uint32_t thread;
    const uint64_t serial;
};

namespace {

struct ThreadState {
    std::mutex owners_mutex;
    // The live context of each thread record, by N64 address.
    std::unordered_map<uint32_t, QuasarThreadContext*> owners;
    std::atomic<uint64_t> next_serial{1};
    std::atomic<size_t> host_threads{0};
    // Head word of the run queue; read and written only by the baton holder.
    uint32_t run_queue_head = 0;

    moodycamel::BlockingConcurrentQueue<QuasarThreadContext*> deleted{192};
    std::mutex cleaner_mutex;
    std::thread cleaner;
    std::atomic<bool> cleaner_stop{false};
};

// Never destroyed: host threads of emulated threads still sleep on it when the process ends.
ThreadState& state() {
    static ThreadState* s = new ThreadState;
    return *s;
}

thread_local bool tl_is_game_thread = false;
thread_local uint32_t tl_current_thread = 0;
thread_local QuasarThreadContext* tl_context = nullptr;

[[noreturn]] void fatal(const char* function, const char* text, uint32_t thread) {
    platform::log::error(platform::log::Channel::Os, "{} (thread 0x{:08X})", text, thread);
    quasar::quick_exit(__FILE__, __LINE__, function, 1);
}

OSThread view(const uint8_t* rdram, uint32_t thread) { return OSThread{rdram, thread}; }

void set_state(uint8_t* rdram, uint32_t thread, uint16_t value) {
    kiln::write16(rdram, thread + OSThread::kState, value);
}

// The context field keeps the record's layout: a nonzero native 64-bit value while the thread lives
// (the context's serial number, not a host pointer), 0 once it has ended.
void set_context_field(uint8_t* rdram, uint32_t thread, uint64_t value) {
    write32(rdram, thread + OSThread::kContext, static_cast<uint32_t>(value));
    write32(rdram, thread + OSThread::kContext + 4, static_cast<uint32_t>(value >> 32));
}

QuasarThreadContext* find_owner(uint32_t thread) {
    auto& s = state();
    std::lock_guard lock(s.owners_mutex);
    auto it = s.owners.find(thread);
    return it == s.owners.end() ? nullptr : it->second;
}

// Takes the record's live context out of the table; null when it has none.
QuasarThreadContext* take_owner(uint32_t thread) {
    auto& s = state();
    std::lock_guard lock(s.owners_mutex);
    auto it = s.owners.find(thread);
    if (it == s.owners.end()) return nullptr;
    QuasarThreadContext* ctx = it->second;
    s.owners.erase(it);
    return ctx;
}

void release_owner(uint32_t thread, QuasarThreadContext* ctx) {
    auto& s = state();
    std::lock_guard lock(s.owners_mutex);
    auto it = s.owners.find(thread);
    if (it != s.owners.end() && it->second == ctx) s.owners.erase(it);
}

// Posts the semaphore of the thread that is to run next: from here on it holds the baton.
void post_thread(uint32_t thread) {
    QuasarThreadContext* ctx = find_owner(thread);
    if (ctx == nullptr) fatal("post_thread", "A thread list names a thread that has no host thread", thread);
    ctx->started = true;
    ctx->semaphore.signal();
}

// A position in a list: the list's head (the host word for the run queue, else the RDRAM word at the
// handle) or the next field of a thread, which lies at the thread's own address.
uint32_t load_link(const uint8_t* rdram, uint32_t link) {
    return link == kRunQueue ? state().run_queue_head : read32(rdram, link);
}
void store_link(uint8_t* rdram, uint32_t link, uint32_t value) {
    if (link == kRunQueue) {
        state().run_queue_head = value;
    } else {
        write32(rdram, link, value);
    }
}

// Ends a context that lost its record: it wakes, unwinds and passes itself to the cleaner.
void terminate_context(QuasarThreadContext* ctx) {
    ctx->terminated.store(true, std::memory_order_release);
    ctx->semaphore.signal();
}

void thread_entry(QuasarThreadContext* ctx, uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg) {
    tl_current_thread = thread;
    tl_is_game_thread = true;
    tl_context = ctx;
    set_native_thread_name(get_game_thread_name(view(rdram, thread)));
    ctx->initialized.signal();

    try {
        wait_for_resumed(rdram, ctx);
        const uint32_t sp = view(rdram, thread).initial_stack();
        const auto run = get_runtime_callbacks().run_thread_function;
        if (run == nullptr) fatal("thread_entry", "No runtime is registered to run the thread's function", thread);
        run(rdram, static_cast<int32_t>(entry), static_cast<int64_t>(kiln::sext32(sp)),
            static_cast<int64_t>(kiln::sext32(arg)));
    } catch (const thread_terminated&) {
        // Destroyed, by itself or by another thread: ends like a return from its function.
    }

    if (!ctx->terminated.load(std::memory_order_acquire)) {
        // The thread ended while holding the baton: pass it on.
        release_owner(thread, ctx);
        set_context_field(rdram, thread, 0);
        if (thread_queue_empty(rdram, kRunQueue)) throw std::runtime_error("No threads left to run!\n");
        post_thread(thread_queue_pop(rdram, kRunQueue));
    }
    // Another thread destroyed this one and keeps the baton: nothing to hand over.
    state().deleted.enqueue(ctx);
}

void clean(QuasarThreadContext* ctx) {
    if (ctx->host_thread.joinable()) ctx->host_thread.join();
    delete ctx;
    state().host_threads.fetch_sub(1, std::memory_order_acq_rel);
}

void cleaner_loop() {
    set_native_thread_name("Thread Cleaner");
    auto& s = state();
    QuasarThreadContext* ctx = nullptr;
    while (!s.cleaner_stop.load(std::memory_order_acquire)) {
        if (s.deleted.wait_dequeue_timed(ctx, std::chrono::milliseconds(10))) clean(ctx);
    }
    // Threads that ended before the stop are joined too, so none is left unjoined at exit.
    while (s.deleted.try_dequeue(ctx)) clean(ctx);
}

}  // namespace

// ---- Thread lists ---------------------------------------------------------------------------------

void thread_queue_insert(uint8_t* rdram, uint32_t list, uint32_t thread) {
    const int32_t priority = view(rdram, thread).priority();
    uint32_t link = list;
    uint32_t element = load_link(rdram, link);
    while (element != 0 && view(rdram, element).priority() > priority) {
        link = element + OSThread::kNext;
        element = view(rdram, element).next();
    }
    write32(rdram, thread + OSThread::kNext, element);
    write32(rdram, thread + OSThread::kQueue, list);
    store_link(rdram, link, thread);
}

uint32_t thread_queue_pop(uint8_t* rdram, uint32_t list) {
    const uint32_t first = load_link(rdram, list);
    store_link(rdram, list, view(rdram, first).next());
    write32(rdram, first + OSThread::kQueue, 0);
    return first;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t list, uint32_t thread) {
    if (list == 0) return false;
    uint32_t link = list;
    uint32_t element = load_link(rdram, link);
    while (element != 0) {
        if (element == thread) {
            store_link(rdram, link, view(rdram, element).next());
            return true;
        }
        link = element + OSThread::kNext;
        element = view(rdram, element).next();
    }
    return false;
}

bool thread_queue_empty(const uint8_t* rdram, uint32_t list) { return load_link(rdram, list) == 0; }

uint32_t thread_queue_peek(const uint8_t* rdram, uint32_t list) { return load_link(rdram, list); }

// ---- Scheduling -----------------------------------------------------------------------------------

void create_thread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp,
                   int32_t priority) {
    // A record that still has a live thread is reused: that thread ends first, as if destroyed, so it
    // neither stays linked on a list through the rewritten fields nor sleeps for ever.
    if (QuasarThreadContext* old = find_owner(thread)) {
        if (old == tl_context)
            fatal("create_thread", "A thread was created in the running thread's own record", thread);
        if (view(rdram, thread).state() != 0) thread_queue_remove(rdram, view(rdram, thread).queue(), thread);
        take_owner(thread);
        terminate_context(old);
    }

    write32(rdram, thread + OSThread::kNext, 0);
    write32(rdram, thread + OSThread::kQueue, 0);
    write32(rdram, thread + OSThread::kPriority, static_cast<uint32_t>(priority));
    write32(rdram, thread + OSThread::kId, static_cast<uint32_t>(id));
    set_state(rdram, thread, 0);
    write32(rdram, thread + OSThread::kInitialStack, sp - 16);

    auto& s = state();
    auto* ctx = new QuasarThreadContext(thread, s.next_serial.fetch_add(1, std::memory_order_relaxed));
    {
        std::lock_guard lock(s.owners_mutex);
        s.owners[thread] = ctx;
    }
    set_context_field(rdram, thread, ctx->serial);
    s.host_threads.fetch_add(1, std::memory_order_acq_rel);
    try {
        ctx->host_thread = std::thread(thread_entry, ctx, rdram, thread, entry, arg);
    } catch (...) {
        s.host_threads.fetch_sub(1, std::memory_order_acq_rel);
        release_owner(thread, ctx);
        set_context_field(rdram, thread, 0);
        delete ctx;
        throw;
    }
    ctx->initialized.wait();
}

void start_thread(uint8_t* rdram, uint32_t thread) {
    QuasarThreadContext* ctx = find_owner(thread);
    if (ctx == nullptr) fatal("start_thread", "A thread was started that was never created or has ended", thread);
    // A started thread is running, ready or blocked, so it is already where it belongs; linking it
    // into the run queue a second time would corrupt the lists.
    if (ctx->started) return;
    if (tl_current_thread != 0) {
        ctx->started = true;
        schedule_thread(rdram, thread);
        check_preemption(rdram);
    } else {
        // The Game Start Thread starts the first thread directly: there is no one to compare with.
        set_state(rdram, thread, 1);
        post_thread(thread);
    }
}

void destroy_thread(uint8_t* rdram, uint32_t thread) {
    if (thread == 0 || thread == tl_current_thread) throw thread_terminated();
    const OSThread t = view(rdram, thread);
    if (t.state() != 0) thread_queue_remove(rdram, t.queue(), thread);
    set_context_field(rdram, thread, 0);
    if (QuasarThreadContext* ctx = take_owner(thread)) terminate_context(ctx);
}

void set_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority) {
    const uint32_t self = tl_current_thread;
    if (thread == 0) thread = self;
    if (thread == 0) return;  // the Game Start Thread has no priority
    const OSThread t = view(rdram, thread);
    if (t.priority() == priority) return;
    write32(rdram, thread + OSThread::kPriority, static_cast<uint32_t>(priority));
    if (thread != self && t.state() != 0 && t.queue() != 0) {
        const uint32_t list = t.queue();
        if (thread_queue_remove(rdram, list, thread)) thread_queue_insert(rdram, list, thread);
    }
    check_preemption(rdram);
}

int32_t get_thread_priority(const uint8_t* rdram, uint32_t thread) {
    if (thread == 0) thread = tl_current_thread;
    if (thread == 0) return 0;
    return view(rdram, thread).priority();
}

void schedule_thread(uint8_t* rdram, uint32_t thread) {
    thread_queue_insert(rdram, kRunQueue, thread);
    set_state(rdram, thread, 1);
}

void check_preemption(uint8_t* rdram) {
    const uint32_t self = tl_current_thread;
    // The Game Start Thread has no record to queue, so it never yields.
    if (self == 0 || tl_context == nullptr) return;
    if (thread_queue_empty(rdram, kRunQueue)) return;
    const uint32_t next = thread_queue_peek(rdram, kRunQueue);
    if (view(rdram, next).priority() <= view(rdram, self).priority()) return;
    thread_queue_pop(rdram, kRunQueue);
    thread_queue_insert(rdram, kRunQueue, self);
    set_state(rdram, self, 1);
    resume_thread_and_wait(rdram, next);
}

void run_next_thread_and_wait(uint8_t* rdram) {
    QuasarThreadContext* self = tl_context;
    if (self == nullptr) fatal("run_next_thread_and_wait", "A host thread without an emulated thread tried to wait", 0);
    if (thread_queue_empty(rdram, kRunQueue)) throw std::runtime_error("No threads left to run!\n");
    post_thread(thread_queue_pop(rdram, kRunQueue));
    wait_for_resumed(rdram, self);
}

void resume_thread_and_wait(uint8_t* rdram, uint32_t thread) {
    QuasarThreadContext* self = tl_context;
    if (self == nullptr)
        fatal("resume_thread_and_wait", "A host thread without an emulated thread tried to wait", thread);
    post_thread(thread);
    wait_for_resumed(rdram, self);
}

void wait_for_resumed(uint8_t* /*rdram*/, QuasarThreadContext* context) {
    context->semaphore.wait();
    if (context->terminated.load(std::memory_order_acquire)) throw thread_terminated();
}

void run_idle_loop(uint8_t* rdram) {
    for (;;) {
        wait_for_external_message(rdram);
        check_preemption(rdram);
    }
}

uint32_t get_current_thread() { return tl_current_thread; }

bool is_game_thread() { return tl_is_game_thread; }

void mark_game_thread() { tl_is_game_thread = true; }

// ---- Host threads -----------------------------------------------------------------------------------

std::string get_game_thread_name(const OSThread& thread) {
    const ThreadCallbacks callbacks = get_thread_callbacks();
    if (callbacks.get_game_thread_name != nullptr) return callbacks.get_game_thread_name(thread);
    return "Game Thread " + std::to_string(thread.id());
}

void set_native_thread_name(const std::string& name) { platform::set_current_thread_name(name); }

void set_native_thread_priority(uint32_t level) {
    if (level > 4) throw std::runtime_error("Invalid thread priority!");
}

void start_thread_cleaner() {
    auto& s = state();
    std::lock_guard lock(s.cleaner_mutex);
    if (s.cleaner.joinable()) return;
    s.cleaner_stop.store(false, std::memory_order_release);
    s.cleaner = std::thread(cleaner_loop);
}

void join_thread_cleaner() {
    auto& s = state();
    std::lock_guard lock(s.cleaner_mutex);
    if (!s.cleaner.joinable()) return;
    s.cleaner_stop.store(true, std::memory_order_release);
    s.cleaner.join();
}

size_t host_thread_count() { return state().host_threads.load(std::memory_order_acquire); }

}  // namespace quasar
