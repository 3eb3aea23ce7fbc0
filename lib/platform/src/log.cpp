/*
 * Sends log messages to a replaceable sink, or to stderr when none is set. A message first passes
 * the level check, which takes no lock, and is then delivered under the one mutex that also guards
 * replacing the sink. All of this state sits in a single object created on first use.
 */
#include "platform/log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform::log {

namespace {

// One lock orders every line; the sink is only read and replaced under it.
struct LogState {
    std::mutex mutex;
    Sink sink;
    std::atomic<int> min_level{static_cast<int>(Level::Info)};
};

LogState& state() {
    // Never destroyed: threads that outlive static destruction may still log on their way out.
    static LogState* s = new LogState;
    return *s;
}

// Builds the whole line first and hands it over in one fwrite, for example "[mods] warning: text".
// The flush gets it out even if the program crashes right after.
void write_to_stderr(Channel channel, Level level, std::string_view message) {
    const std::string line = fmt::format("[{}] {}: {}\n", channel_name(channel), level_name(level), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string_view channel_name(Channel channel) {
    switch (channel) {
        case Channel::Platform:
            return "platform";
        case Channel::Runtime:
            return "runtime";
        case Channel::Os:
            return "os";
        case Channel::Render:
            return "render";
        case Channel::Ui:
            return "ui";
        case Channel::Input:
            return "input";
        case Channel::Audio:
            return "audio";
        case Channel::Mods:
            return "mods";
        case Channel::Translator:
            return "translator";
    }
    return "?";
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}

// Returns the previous sink so a caller can put it back later. An empty Sink brings back the
// stderr output.
Sink set_sink(Sink sink) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.sink, std::move(sink));
}

void set_min_level(Level level) { state().min_level.store(static_cast<int>(level), std::memory_order_relaxed); }

// Compares the numeric values of the levels, so the enumerators must rise with severity.
bool enabled(Level level) { return static_cast<int>(level) >= state().min_level.load(std::memory_order_relaxed); }

void write(Channel channel, Level level, std::string_view message) {
    if (!enabled(level)) return;
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink) {
        // The sink runs with the mutex held, so it must not call write or set_sink itself: the
        // mutex is not recursive.
        s.sink(channel, level, message);
    } else {
        write_to_stderr(channel, level, message);
    }
}

}  // namespace platform::log
