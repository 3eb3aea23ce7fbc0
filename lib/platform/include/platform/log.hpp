// The developer log: diagnostics for people working on the program, one channel per subsystem.
//
// Any thread may write; each message is formatted on the caller's thread and handed to the sink
// whole, under one lock, so lines from different threads never interleave. The default sink writes
// "[channel] level: message" lines to stderr. Tests install a capturing sink (platform/testing/log_capture.hpp).
//
// This is not where users read anything: message boxes, the program's own stdout lines and fatal
// texts keep their own destinations and exact words.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace platform::log {

enum class Channel { Platform, Runtime, Os, Render, Ui, Input, Audio, Mods, Translator };
enum class Level { Debug, Info, Warning, Error };

// Lower-case names as they appear in the default sink's lines: "render", "warning".
std::string_view channel_name(Channel channel);
std::string_view level_name(Level level);

// Receives each message that passes the level filter; called with the log's lock held, so it must
// not write to the log itself.
using Sink = std::function<void(Channel channel, Level level, std::string_view message)>;

// Replaces the sink; an empty function restores the stderr sink. Returns the previous sink.
Sink set_sink(Sink sink);
// Messages below `level` are dropped before they are formatted. Info by default.
void set_min_level(Level level);
bool enabled(Level level);

// Hands an already formatted message to the sink.
void write(Channel channel, Level level, std::string_view message);

template <typename... Args>
void write(Channel channel, Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(level)) return;
    write(channel, level, std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

template <typename... Args>
void debug(Channel channel, fmt::format_string<Args...> format, Args&&... args) {
    write(channel, Level::Debug, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(Channel channel, fmt::format_string<Args...> format, Args&&... args) {
    write(channel, Level::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(Channel channel, fmt::format_string<Args...> format, Args&&... args) {
    write(channel, Level::Warning, format, std::forward<Args>(args)...);
}
template <typename... Args>
void error(Channel channel, fmt::format_string<Args...> format, Args&&... args) {
    write(channel, Level::Error, format, std::forward<Args>(args)...);
}

}  // namespace platform::log
