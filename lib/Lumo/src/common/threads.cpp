/*
 * Applies a name or a priority to the calling thread through the platform layer, and sleeps.
 */
#include "lumo/common/threads.hpp"

#include <chrono>
#include <thread>

#include "platform/platform.hpp"

namespace Lumo {

void Thread::setCurrentThreadName(std::string_view name) { platform::set_current_thread_name(name); }

// Levels 0 to 5 rise from idle to high, with 1 and 2 sharing low and 4 and 5 sharing high; 3 and
// anything above 5 stay normal.
void setThreadPriority(uint32_t level) {
    using platform::ThreadPriority;
    ThreadPriority priority = ThreadPriority::normal;
    switch (level) {
        case 0:
            priority = ThreadPriority::idle;
            break;
        case 1:
        case 2:
            priority = ThreadPriority::low;
            break;
        case 4:
        case 5:
            priority = ThreadPriority::high;
            break;
        default:
            break;
    }
    platform::set_current_thread_priority(priority);
}

void sleepMilliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace Lumo
