// The runtime's time base and the N64 OS timers.
//
// One start time, taken before main, anchors everything: the emulated CPU count (46.875 MHz) and OS
// time that the game reads, the VI tick grid, and the elapsed time that the host, input and UI use.
// Timers armed by the game are served by the Timer Thread, which posts each one's message as a host
// message of kind timer when it is due.
#pragma once

#include <chrono>
#include <cstdint>

#include "kiln/rdram.hpp"

// A view of one OSTimer record in RDRAM (32 bytes). Interval and deadline are stored as native 64-bit
// values (low word at the lower address); only the runtime reads them.
struct OSTimer {
    static constexpr uint32_t kInterval = 0x08;  // u64 counts; 0 = one-shot
    static constexpr uint32_t kDeadline = 0x10;  // u64: absolute count at which the timer fires
    static constexpr uint32_t kQueue = 0x18;     // u32: OSMesgQueue receiving the message
    static constexpr uint32_t kMessage = 0x1C;   // u32

    uint8_t* rdram;
    uint32_t address;

    uint64_t interval() const { return native64(kInterval); }
    uint64_t deadline() const { return native64(kDeadline); }
    uint32_t queue() const { return kiln::read32(rdram, address + kQueue); }
    uint32_t message() const { return kiln::read32(rdram, address + kMessage); }
    void set_interval(uint64_t v) const { set_native64(kInterval, v); }
    void set_deadline(uint64_t v) const { set_native64(kDeadline, v); }
    void set_queue(uint32_t v) const { kiln::write32(rdram, address + kQueue, v); }
    void set_message(uint32_t v) const { kiln::write32(rdram, address + kMessage, v); }

private:
    uint64_t native64(uint32_t off) const {
        return kiln::read32(rdram, address + off) |
               (static_cast<uint64_t>(kiln::read32(rdram, address + off + 4)) << 32);
    }
    void set_native64(uint32_t off, uint64_t v) const {
        kiln::write32(rdram, address + off, static_cast<uint32_t>(v));
        kiln::write32(rdram, address + off + 4, static_cast<uint32_t>(v >> 32));
    }
};

namespace quasar {

using Clock = std::chrono::steady_clock;

// Counts of the emulated CPU per second.
constexpr uint64_t kCountsPerSecond = 46'875'000;

// Count after `ns` nanoseconds: whole microseconds times 46.875, truncated. Split at whole
// milliseconds so the product never overflows, however long the program runs.
constexpr uint64_t count_from_nanoseconds(int64_t ns) {
    if (ns <= 0) return 0;
    const uint64_t us = static_cast<uint64_t>(ns) / 1000;
    return us / 1000 * 46875 + us % 1000 * 46875 / 1000;
}
// Earliest whole microsecond (in nanoseconds) at which the count reaches `count`. A count too far
// ahead to be reached in nanoseconds that fit 64 bits (some 12 years) gives the largest value.
constexpr int64_t nanoseconds_until_count(uint64_t count) {
    constexpr uint64_t kLargest = (UINT64_MAX - 46874) / 1000;
    if (count > kLargest) return INT64_MAX;
    return static_cast<int64_t>((count * 1000 + 46874) / 46875 * 1000);
}

// ---- Time base ---------------------------------------------------------------------------------------
Clock::time_point get_start_time();
std::chrono::nanoseconds time_since_start();
// The full 64-bit count since the start time.
uint64_t get_count64();
// The low 32 bits of the count; wraps about every 91.6 s.
uint32_t get_count();
// OS time: the count minus the offset set by set_time.
uint64_t get_time();
// OS time continues from `time`.
void set_time(uint64_t time);
// One sleep for the time left, rounded up to whole milliseconds; none when the point has passed.
void sleep_until(Clock::time_point point);
void sleep_milliseconds(uint32_t milliseconds);

// ---- Timers ------------------------------------------------------------------------------------------
// Writes the timer's fields and hands it to the Timer Thread; returns 0. The deadline is the count now
// plus the countdown (plus the interval when the countdown is 0). Arming a timer that is still armed
// replaces its earlier arming.
int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
                  uint32_t message);
// Starts the Timer Thread and detaches it; it runs until the process ends.
void start_timer_thread(uint8_t* rdram);

}  // namespace quasar
