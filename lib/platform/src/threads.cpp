#include <algorithm>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/fault_signals.hpp"
#include "platform/platform.hpp"

namespace platform {
namespace {

// Linux keeps 15 bytes of a thread name.
constexpr size_t kMaxThreadName = 15;

std::string shorten_thread_name(std::string_view name) {
    if (name.size() <= kMaxThreadName) return std::string(name);
    // The word "Thread" says nothing in a thread list; dropping it keeps "Game Thread 12345" readable
    // as "Game 12345".
    std::string without;
    size_t pos = 0;
    while (pos < name.size()) {
        const size_t end = std::min(name.find(' ', pos), name.size());
        const std::string_view word = name.substr(pos, end - pos);
        if (!word.empty() && word != "Thread" && word != "thread") {
            if (!without.empty()) without += ' ';
            without += word;
        }
        pos = end + 1;
    }
    if (without.size() <= kMaxThreadName) return without;
    // Keep the beginning (what the thread is) and the end (usually a number that tells it apart).
    return without.substr(0, 7) + "~" + without.substr(without.size() - 7);
}

int nice_value(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::idle:
            return 19;  // the weakest nice value
        case ThreadPriority::low:
            return 5;
        case ThreadPriority::normal:
            return 0;
        case ThreadPriority::high:
            return -5;
        case ThreadPriority::very_high:
            return -10;
        case ThreadPriority::critical:
            return -15;
    }
    return 0;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    // Every thread the program starts names itself first: the moment to give it the stack that a
    // crash report is written on.
    ensure_alternate_signal_stack();
    pthread_setname_np(pthread_self(), shorten_thread_name(name).c_str());
}

std::string get_current_thread_name() {
    char buffer[kMaxThreadName + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

void set_current_thread_priority(ThreadPriority priority) {
    // On Linux a thread's nice value is per thread. Raising priority needs privileges; without them
    // (EPERM, EACCES) the thread keeps its priority, which is all a program can do there.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value(priority));
}

uint64_t performance_counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t performance_frequency() { return 1'000'000'000ull; }

}  // namespace platform
