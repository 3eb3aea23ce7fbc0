#include "lumo/common/profiling_timer.hpp"

#include <numeric>

#include "lumo/common/timing.hpp"

namespace Lumo {

// A timer of no samples would divide by zero when it wraps; it keeps one.
ProfilingTimer::ProfilingTimer(uint32_t sampleCount) : samples_(sampleCount == 0 ? 1 : sampleCount, 0.0) {}

void ProfilingTimer::start() { startTime_ = currentTimeNs(); }

int64_t ProfilingTimer::end() {
    // An end without a start measures nothing rather than the time since the clock's epoch.
    const int64_t elapsed = startTime_ == 0 ? 0 : static_cast<int64_t>(currentTimeNs() - startTime_) / 1000;
    accumulated_ += static_cast<double>(elapsed) / 1000.0;
    startTime_ = 0;
    return elapsed;
}

void ProfilingTimer::logValue() { store(accumulated_); }

void ProfilingTimer::logSample(double milliseconds) { store(milliseconds); }

void ProfilingTimer::logAndRestart() {
    if (startTime_ == 0) {
        accumulated_ = 0.0;
        startTime_ = currentTimeNs();
    }
    const uint64_t now = currentTimeNs();
    store(static_cast<double>((now - startTime_) / 1000) / 1000.0 + accumulated_);
    accumulated_ = 0.0;
    startTime_ = now;
}

double ProfilingTimer::average() const {
    return std::accumulate(samples_.begin(), samples_.end(), 0.0) / static_cast<double>(samples_.size());
}

void ProfilingTimer::store(double milliseconds) {
    samples_[index_] = milliseconds;
    index_ = (index_ + 1) % static_cast<uint32_t>(samples_.size());
}

}  // namespace Lumo
