/*
 * Installs a log sink that stores each message it receives, and lets a test query the stored
 * entries. The sink and the queries share one mutex, as messages may arrive from other threads.
 */
#include "platform/testing/log_capture.hpp"

namespace platform::testing {

LogCapture::LogCapture(log::Level min_level) {
    // The sink holds this object's address, so the object must stay in place while it is
    // installed. The message is only a view and is copied.
    previous_ = log::set_sink([this](log::Channel channel, log::Level level, std::string_view message) {
        std::lock_guard lock(mutex_);
        entries_.push_back({channel, level, std::string(message)});
    });
    log::set_min_level(min_level);
}

LogCapture::~LogCapture() {
    // Done before the members are destroyed, since the sink writes to them.
    log::set_sink(std::move(previous_));
    log::set_min_level(log::Level::Info);
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which the caller can read without the lock.
    return entries_;
}

std::vector<std::string> LogCapture::messages(log::Channel channel) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Entry& e : entries_) {
        if (e.channel == channel) out.push_back(e.message);
    }
    return out;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace platform::testing
