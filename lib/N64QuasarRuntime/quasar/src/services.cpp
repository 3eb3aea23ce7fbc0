#include "quasar/services.hpp"

#include <atomic>
#include <cstdio>

#include "platform/platform.hpp"
#include "quasar/callbacks.hpp"

namespace quasar {
namespace {

// Registered once at start, read from any thread afterwards; atomics keep late registrations
// (tests, a host that registers twice) well defined.
std::atomic<decltype(ErrorCallbacks::show_error_message)> show_error_message{nullptr};
std::atomic<decltype(ThreadCallbacks::get_game_thread_name)> get_game_thread_name_callback{nullptr};
std::atomic<decltype(RspCallbacks::init)> rsp_init_callback{nullptr};
std::atomic<decltype(RspCallbacks::run_task)> rsp_run_task_callback{nullptr};
std::atomic<decltype(RuntimeCallbacks::run_thread_function)> run_thread_function_callback{nullptr};
std::atomic<decltype(RuntimeCallbacks::is_game_started)> is_game_started_callback{nullptr};

}  // namespace

void report_error(const char* text) {
    if (!text) text = "";
    // One call, so lines reported by several threads at once do not interleave.
    std::fprintf(stderr, "%s\n", text);
    if (auto show = show_error_message.load(std::memory_order_acquire)) show(text);
}

void quick_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    platform::quick_exit_process(status);
}

void notify_task_stage(uint32_t task_data_address, uint32_t stage) {
    // Stage waiters exist for code that wants to follow a graphics task through the renderer; no
    // component of this program registers one, so there is never anyone to wake.
    (void)task_data_address;
    (void)stage;
}

void set_error_callbacks(const ErrorCallbacks& callbacks) {
    show_error_message.store(callbacks.show_error_message, std::memory_order_release);
}

void set_thread_callbacks(const ThreadCallbacks& callbacks) {
    get_game_thread_name_callback.store(callbacks.get_game_thread_name, std::memory_order_release);
}

ThreadCallbacks get_thread_callbacks() {
    ThreadCallbacks callbacks;
    callbacks.get_game_thread_name = get_game_thread_name_callback.load(std::memory_order_acquire);
    return callbacks;
}

void set_rsp_callbacks(const RspCallbacks& callbacks) {
    rsp_init_callback.store(callbacks.init, std::memory_order_release);
    rsp_run_task_callback.store(callbacks.run_task, std::memory_order_release);
}

RspCallbacks get_rsp_callbacks() {
    RspCallbacks callbacks;
    callbacks.init = rsp_init_callback.load(std::memory_order_acquire);
    callbacks.run_task = rsp_run_task_callback.load(std::memory_order_acquire);
    return callbacks;
}

void set_runtime_callbacks(const RuntimeCallbacks& callbacks) {
    run_thread_function_callback.store(callbacks.run_thread_function, std::memory_order_release);
    is_game_started_callback.store(callbacks.is_game_started, std::memory_order_release);
}

RuntimeCallbacks get_runtime_callbacks() {
    RuntimeCallbacks callbacks;
    callbacks.run_thread_function = run_thread_function_callback.load(std::memory_order_acquire);
    callbacks.is_game_started = is_game_started_callback.load(std::memory_order_acquire);
    return callbacks;
}

}  // namespace quasar
