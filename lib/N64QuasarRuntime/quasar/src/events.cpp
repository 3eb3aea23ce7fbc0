/*
 * Runs the threads behind the console's graphics, RSP task and video events, and tells the game
 * when work is done. submit_rsp_task sends graphics tasks to the Gfx Thread, which alone uses the
 * renderer, and other tasks to the SP Task Thread. Both report completion through the queue and
 * message pairs that set_event_message registers. init_events starts the threads and returns once
 * the renderer is up; join_event_threads must run before they can be started again. All of it
 * shares one EventState.
 */
#include "quasar/events.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "events_internal.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/renderer_context.hpp"
#include "quasar/services.hpp"
#include "quasar/shutdown.hpp"
#include "quasar/threads.hpp"

namespace quasar {

namespace {

using events_detail::events_mutex;

// An event's target in game memory. Queue address 0 means nothing is registered, and posting the
// event then does nothing.
struct Registration {
    uint32_t queue = 0;
    uint32_t message = 0;
};

// An element of the task queue: the N64 address of an OSTask, or the request to end.
struct TaskRequest {
    uint32_t task = 0;
    bool end = false;
};

// Shared by the event threads and their callers. The events mutex guards the registrations and
// threads_mutex guards the thread handles; the queues, atomics and semaphores synchronise
// themselves.
struct EventState {
    moodycamel::BlockingConcurrentQueue<GfxAction> gfx_actions{192};
    moodycamel::BlockingConcurrentQueue<TaskRequest> tasks{192};

    std::mutex mutex;             // the events mutex
    Registration sp, si, ai, dp;  // guarded by the events mutex

    // Written by the Gfx Thread before it posts gfx_ready.
    std::atomic<bool> renderer_ready{false};
    // The relaxed stores to this and setup_result are enough: the Gfx Thread makes them before it
    // releases gfx_ready, and init_events reads them after acquiring it.
    std::atomic<uint32_t> chosen_api{0};
    std::atomic<uint32_t> setup_result{0};
    // What the render context reported after the last screen update.
    std::atomic<uint32_t> display_refresh_rate{0};
    std::atomic<float> resolution_scale{1.0f};

    // Written and read on the Gfx Thread only (the render context reads it from there).
    ViRegisters screen_regs{};

    std::atomic<decltype(EventCallbacks::vi_callback)> vi_callback{nullptr};
    std::atomic<decltype(EventCallbacks::gfx_init_callback)> gfx_init_callback{nullptr};
    std::atomic<uint32_t> screen_filter{0};
    std::atomic<uint32_t> bloom{0};

    // Start and end of the three threads.
    std::mutex threads_mutex;
    std::atomic<bool> stop{false};
    // Start handshake: init_events waits for one release of each semaphore per start, so a thread
    // function must release its own exactly once on every path.
    std::binary_semaphore gfx_ready{0};
    std::binary_semaphore task_ready{0};
    std::thread gfx;
    std::thread task;
    std::thread vi;
};

// Never destroyed: the queues live for the whole process.
EventState& state() {
    // A local static is initialised once even when several threads make the first call together.
    static auto* s = new EventState;
    return *s;
}

// Returns a reference into the shared state, so the caller must hold the events mutex while using
// it. Any kind other than sp, si and ai selects the dp pair.
Registration& registration(EventState& s, EventKind kind) {
    switch (kind) {
        case EventKind::sp:
            return s.sp;
        case EventKind::si:
            return s.si;
        case EventKind::ai:
            return s.ai;
        default:
            return s.dp;
    }
}

// For callers that do not hold the events mutex. It is not recursive, so code that already holds
// it must call post_registered_locked instead.
void post_registered(EventKind kind) {
    std::lock_guard lock(events_mutex());
    events_detail::post_registered_locked(kind);
}

// The RSP itself belongs to the runtime, which registers its pair at start. Without one no task can
// run, which the SP Task Thread treats as a failed task.
bool run_task(uint8_t* rdram, const OSTask& task) {
    const auto run = get_rsp_callbacks().run_task;
    return run != nullptr && run(rdram, task);
}

void init_rsp() {
    if (const auto init = get_rsp_callbacks().init) init();
}

// Merges several lambdas into one visitor, so std::visit picks the handler by the action's type.
// An action type that no handler accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Carries out one action on the Gfx Thread. `kept` outlives the call: it is the configuration the
// next update is compared with.
void handle(EventState& s, renderer::RendererContext& context, renderer::GraphicsConfig& kept,
            const GfxAction& action) {
    std::visit(Overloaded{
                   [&](const SpTaskAction& a) {
                       // The game learns the RSP is free before the display list runs; the RDP is
                       // done once it has run.
                       const uint32_t data = a.task.data_ptr();
                       post_registered(EventKind::sp);
                       notify_task_stage(data, 0);
                       context.send_display_list(a.task);
                       post_registered(EventKind::dp);
                       notify_task_stage(data, 1);
                       notify_task_stage(data, 2);
                   },
                   [&](const ScreenUpdateAction& a) {
                       // Stored before update_screen because the render context reads these
                       // registers through get_vi_regs.
                       s.screen_regs = a.regs;
                       context.update_screen();
                       // Cached in atomics so that other threads can ask for the values without
                       // touching the render context.
                       s.display_refresh_rate.store(context.get_display_refresh_rate(), std::memory_order_relaxed);
                       s.resolution_scale.store(context.get_resolution_scale(), std::memory_order_relaxed);
                   },
                   [&](const UpdateConfigAction&) {
                       const renderer::GraphicsConfig latest = renderer::get_graphics_config();
                       // Replaced only when the context reports true; otherwise the next update is
                       // still compared with the older configuration.
                       if (context.update_config(kept, latest)) kept = latest;
                   },
                   [&](const DummyWorkloadAction& a) { context.send_dummy_workload(a.framebuffer); },
               },
               action);
}

// Creates, uses and destroys the render context on this one thread. Each failure path leaves
// renderer_ready false and still releases gfx_ready, as init_events would otherwise wait for ever.
void gfx_thread_func(uint8_t* rdram, kiln::WindowHandle window) {
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(1);
    auto& s = state();

    // The configuration the render context is built with; config updates are compared against it.
    renderer::GraphicsConfig kept = renderer::get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, kept.developer_mode);
    if (!context) {
        // A factory that gives nothing back has failed to set the renderer up.
        s.setup_result.store(renderer::setup_graphics_api_init_failed, std::memory_order_relaxed);
        s.gfx_ready.release();
        return;
    }
    // Stored before the validity check so that the error text can name the API that failed.
    s.chosen_api.store(context->get_chosen_api(), std::memory_order_relaxed);
    if (!context->valid()) {
        // The result has to be read before the context is destroyed on the next line.
        s.setup_result.store(context->get_setup_result(), std::memory_order_relaxed);
        context.reset();
        s.gfx_ready.release();
        return;
    }
    // This callback and the RSP initialisation finish before gfx_ready is released, so init_events
    // returns only after both.
    if (const auto init = s.gfx_init_callback.load(std::memory_order_acquire)) init();
    init_rsp();
    s.renderer_ready.store(true, std::memory_order_relaxed);
    s.gfx_ready.release();

    GfxAction action;
    bool exiting = false;
    for (;;) {
        exiting = kiln::exit_flag.load(std::memory_order_acquire);
        // Checked before every dequeue, so actions still queued when a stop is seen are left
        // unhandled. `exiting` remembers whether the program is exiting, as only then is
        // main_loop_finished awaited.
        if (exiting || s.stop.load(std::memory_order_acquire)) break;
        // A short wait keeps the exit noticed quickly without spinning.
        if (s.gfx_actions.wait_dequeue_timed(action, std::chrono::milliseconds(1))) handle(s, *context, kept, action);
    }
    // The window and the UI's drawing outlive the main loop; the renderer goes only after it. When the
    // threads are joined, the main loop has ended already.
    if (exiting) kiln::main_loop_finished.acquire();
    context->shutdown();
    context.reset();
}

void task_thread_func(uint8_t* rdram) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(1);
    auto& s = state();
    s.task_ready.release();

    TaskRequest request;
    for (;;) {
        // Waits without a timeout and does not look at the stop flag, so only an end request makes
        // this thread return.
        s.tasks.wait_dequeue(request);
        if (request.end) return;
        // Read when it runs: the game keeps the record unchanged until the SP message arrives.
        const OSTask task = OSTask::load(rdram, request.task);
        if (!run_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task.type());
            quick_exit(__FILE__, __LINE__, "task_thread_func", 1);
        }
        // Only the SP event is posted here; DP belongs to graphics tasks, which the Gfx Thread
        // handles.
        post_registered(EventKind::sp);
    }
}

// Gives an empty string for codes it does not know, 0 included. init_events then skips the error
// report but still throws.
std::string setup_error_text(uint32_t code, uint32_t api) {
    constexpr const char* kUpdateDrivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    switch (code) {
        case renderer::setup_library_load_failed:
            return "Failed to load dynamic libraries. Make sure the DLLs are next to the kiln executable.";
        case renderer::setup_unsupported_graphics_api:
            return renderer::get_graphics_api_name(api) +
                   " is not supported on this platform. Please select a different graphics API.";
        case renderer::setup_graphics_api_init_failed:
            return "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + kUpdateDrivers;
        case renderer::setup_no_compatible_device:
            // The std::string is needed because two character pointers cannot be added.
            return std::string("Unable to find compatible graphics device.") + kUpdateDrivers;
        default:
            return {};
    }
}

}  // namespace

// ---- Shared with the VI ------------------------------------------------------------------------------
namespace events_detail {

std::mutex& events_mutex() { return state().mutex; }

void post_gfx_action(GfxAction action) { state().gfx_actions.enqueue(std::move(action)); }

// The caller must hold the events mutex, so that set_event_message cannot change the pair between
// reading the queue and the message.
void post_registered_locked(EventKind kind) {
    const Registration& r = registration(state(), kind);
    if (r.queue != 0) enqueue_external_message(r.queue, r.message, false, kind);
}

bool stopping() {
    return kiln::exit_flag.load(std::memory_order_acquire) || state().stop.load(std::memory_order_acquire);
}

ViCallback vi_callback() { return state().vi_callback.load(std::memory_order_acquire); }

// Returns false and leaves `out` alone when the timeout passes. An action taken here is gone from
// the queue, so the Gfx Thread will not handle it.
bool take_gfx_action(GfxAction& out, std::chrono::microseconds timeout) {
    return state().gfx_actions.wait_dequeue_timed(out, timeout);
}

// An estimate while other threads add or take actions.
size_t pending_gfx_actions() { return state().gfx_actions.size_approx(); }

// Drops registrations, queued work and screen settings. Call it only while the Gfx Thread is not
// running, since screen_regs has no lock. Callbacks, thread handles and the reported refresh rate
// and scale stay as they are.
void reset_event_state() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.sp = s.si = s.ai = s.dp = Registration{};
    }
    GfxAction action;
    while (s.gfx_actions.try_dequeue(action)) {}
    TaskRequest request;
    while (s.tasks.try_dequeue(request)) {}
    s.screen_regs = ViRegisters{};
    s.screen_filter = 0;
    s.bloom = 0;
    reset_vi_records();
}

}  // namespace events_detail

// ---- Public ----------------------------------------------------------------------------------------------

void init_events(uint8_t* rdram, kiln::WindowHandle window) {
    auto& s = state();
    std::lock_guard lock(s.threads_mutex);
    // Assigning to a std::thread that is still joinable would terminate the process. After a
    // failed start the Gfx and task threads remain joinable too, so join_event_threads has to come
    // before another attempt.
    if (s.gfx.joinable() || s.task.joinable() || s.vi.joinable()) {
        throw std::logic_error("The event threads are already running");
    }
    // Reset before the threads exist; with a stop left over from the last join, the Gfx Thread
    // would leave its loop at once.
    s.stop.store(false, std::memory_order_release);
    s.renderer_ready.store(false, std::memory_order_relaxed);
    s.setup_result.store(0, std::memory_order_relaxed);
    s.chosen_api.store(0, std::memory_order_relaxed);

    s.gfx = std::thread(gfx_thread_func, rdram, window);
    s.task = std::thread(task_thread_func, rdram);
    // threads_mutex stays locked during this wait, so the graphics init callback must not call
    // init_events or join_event_threads.
    s.gfx_ready.acquire();
    s.task_ready.acquire();

    if (s.renderer_ready.load(std::memory_order_relaxed)) {
        // The VI thread starts only when there is a renderer to take its screen updates.
        s.vi = std::thread(events_detail::vi_thread_func);
        return;
    }
    const std::string text =
        setup_error_text(s.setup_result.load(std::memory_order_relaxed), s.chosen_api.load(std::memory_order_relaxed));
    if (!text.empty()) report_error(("An error has been encountered on startup: " + text).c_str());
    throw std::runtime_error("Failed to initialize the renderer");
}

// May be called again, or after a failed start, because threads that are not joinable are skipped.
// If the program is exiting, joining the Gfx Thread also waits for the main loop to finish.
void join_event_threads() {
    auto& s = state();
    std::lock_guard lock(s.threads_mutex);
    s.stop.store(true, std::memory_order_release);
    if (s.gfx.joinable()) s.gfx.join();
    if (s.vi.joinable()) s.vi.join();
    // The end request is queued only for a thread that will consume it; a leftover one would end
    // the next SP Task Thread early.
    if (s.task.joinable()) {
        // Behind every task queued so far.
        s.tasks.enqueue(TaskRequest{0, true});
        s.task.join();
    }
}

// A graphics record is loaded here, before it is queued. Any other type travels as an address and
// is loaded when the SP Task Thread reaches it.
void submit_rsp_task(uint8_t* rdram, uint32_t task) {
    if (kiln::read32(rdram, task + OSTask::kType) == OSTask::kTypeGraphics) {
        events_detail::post_gfx_action(SpTaskAction{OSTask::load(rdram, task)});
    } else {
        state().tasks.enqueue(TaskRequest{task, false});
    }
}

// Events other than these four are ignored. A new pair replaces the old one, and a queue of 0
// turns the event's messages off.
void set_event_message(uint32_t event, uint32_t queue, uint32_t message) {
    EventKind kind;
    switch (event) {
        case kEventSp:
            kind = EventKind::sp;
            break;
        case kEventSi:
            kind = EventKind::si;
            break;
        case kEventAi:
            kind = EventKind::ai;
            break;
        case kEventDp:
            kind = EventKind::dp;
            break;
        default:
            return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    registration(s, kind) = Registration{queue, message};
}

void send_si_message() { post_registered(EventKind::si); }

// The action carries no configuration: the Gfx Thread fetches the current one when it handles the
// action, after the work queued ahead of it.
void trigger_config_update() { events_detail::post_gfx_action(UpdateConfigAction{}); }

// The graphics init callback is read once per start, so it must be set before init_events. A null
// pointer removes a callback.
void set_event_callbacks(const EventCallbacks& callbacks) {
    auto& s = state();
    s.vi_callback.store(callbacks.vi_callback, std::memory_order_release);
    s.gfx_init_callback.store(callbacks.gfx_init_callback, std::memory_order_release);
}

// Points at the live record, not a copy, so it stays valid for the whole process but its contents
// change with each screen update.
const ViRegisters* get_vi_regs() { return &state().screen_regs; }

void set_screen_filter(uint32_t mode) { state().screen_filter.store(mode, std::memory_order_relaxed); }
uint32_t get_screen_filter() { return state().screen_filter.load(std::memory_order_relaxed); }
void set_bloom(uint32_t level) { state().bloom.store(level, std::memory_order_relaxed); }
uint32_t get_bloom() { return state().bloom.load(std::memory_order_relaxed); }

namespace renderer {
// 0 until the first screen update has been handled; the resolution scale reads 1 until then.
uint32_t get_display_refresh_rate() { return state().display_refresh_rate.load(std::memory_order_relaxed); }
float get_resolution_scale() { return state().resolution_scale.load(std::memory_order_relaxed); }
}  // namespace renderer

}  // namespace quasar
