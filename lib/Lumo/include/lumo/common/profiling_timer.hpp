// A ring of timing samples in milliseconds for the editor's frame-time plots: pieces of work summed
// per frame, or the time between consecutive calls. Written by one thread; the editor reads it
// without a lock, where a torn read only disturbs a plot.
#pragma once

#include <cstdint>
#include <vector>

namespace Lumo {

class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t sampleCount);

    void start();
    // Adds the time since `start` to the frame's sum; returns it in microseconds.
    int64_t end();
    void clear() { accumulated_ = 0.0; }
    // Stores the frame's sum as the next sample.
    void logValue();
    void logSample(double milliseconds);
    // Stores the time since the previous call (about 0 on the first) and starts measuring again.
    void logAndRestart();

    uint32_t size() const { return static_cast<uint32_t>(samples_.size()); }
    uint32_t index() const { return index_; }
    const double* data() const { return samples_.data(); }
    double average() const;

private:
    void store(double milliseconds);

    std::vector<double> samples_;
    uint32_t index_ = 0;
    double accumulated_ = 0.0;
    uint64_t startTime_ = 0;  // 0: not running
};

}  // namespace Lumo
