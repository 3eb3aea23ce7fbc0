// The Timer Thread's set of armed timers, ordered by deadline and, for equal deadlines, by address.
//
// Each timer's deadline, interval, queue and message are copied in when it is armed. The order never
// depends on RDRAM, so the game re-arming a timer (rewriting its record) while it is armed cannot
// disturb the set: arming again simply replaces the earlier arming.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "quasar/timers.hpp"

namespace quasar {

struct ArmedTimer {
    uint64_t deadline;  // absolute count
    uint64_t interval;  // counts; 0 = one-shot
    uint32_t queue;
    uint32_t message;
};

class ArmedTimers {
public:
    // Arms the timer, replacing an earlier arming of the same timer.
    void arm(uint32_t timer, const ArmedTimer& armed) {
        disarm(timer);
        timers_.emplace(timer, armed);
        order_.emplace(armed.deadline, timer);
    }

    void disarm(uint32_t timer) {
        auto it = timers_.find(timer);
        if (it == timers_.end()) return;
        order_.erase({it->second.deadline, timer});
        timers_.erase(it);
    }

    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }

    // The timer due first: earliest deadline, then lowest address.
    std::pair<uint32_t, ArmedTimer> first() const {
        const uint32_t timer = order_.begin()->second;
        return {timer, timers_.at(timer)};
    }

    std::optional<ArmedTimer> find(uint32_t timer) const {
        auto it = timers_.find(timer);
        if (it == timers_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::set<std::pair<uint64_t, uint32_t>> order_;
    std::unordered_map<uint32_t, ArmedTimer> timers_;
};

// How long the Timer Thread may sleep before a timer with this deadline is due, `now` being the time
// since the start; zero once the count has reached the deadline. Never zero before that, so the
// thread does not spin, and never longer than an hour, so a deadline that lies beyond any time point
// is simply looked at again later.
inline std::chrono::microseconds time_until_due(uint64_t deadline, std::chrono::nanoseconds now) {
    constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(1);
    const int64_t since = now.count() > 0 ? now.count() : 0;
    const std::chrono::nanoseconds left{nanoseconds_until_count(deadline) - since};
    if (left <= std::chrono::nanoseconds::zero()) return std::chrono::microseconds::zero();
    return std::chrono::ceil<std::chrono::microseconds>(std::min(left, kLongestWait));
}

}  // namespace quasar
