// Captures the developer log for the lifetime of the object, so a test can check what a code path
// reported. Restores the previous sink and level when destroyed. Safe to read while other threads log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log.hpp"

namespace platform::testing {

class LogCapture {
public:
    struct Entry {
        log::Channel channel;
        log::Level level;
        std::string message;
    };

    explicit LogCapture(log::Level min_level = log::Level::Debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    // Messages of one channel, in order.
    std::vector<std::string> messages(log::Channel channel) const;
    // True when some captured message contains `text`.
    bool contains(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    log::Sink previous_;
};

}  // namespace platform::testing
