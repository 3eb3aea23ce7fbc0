#include "platform/termination.hpp"

#include <atomic>
#include <csignal>

namespace platform {
namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_termination_signal(int) { requested.store(true, std::memory_order_relaxed); }

}  // namespace

void install_termination_handler() {
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts go on: the flag is read by a loop, not by whoever was interrupted.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

bool termination_requested() { return requested.load(std::memory_order_relaxed); }

}  // namespace platform
