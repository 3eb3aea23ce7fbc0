// The renderer's side of frame generation: the process-wide settings the host hands over, the one
// status line shown when frame generation cannot run, and the per-present-queue state that decides
// before each eligible present whether the generator is ready and measures the rhythm of real frames.
//
// Threads: `setFrameGenerationSettings` on the host's thread; the state's operations on the present
// thread. Only the settings and the status text are shared, under one mutex.
// Failure: each failure is reported once through `reportFrameGenerationStatus` and marks the state
// failed until the settings change; presents then go on without frame generation.
#pragma once

#include <cstdint>
#include <string>

namespace hmcf {

// The record the host fills.
struct FrameGenerationSettings {
    bool enabled = false;
    int32_t multiplier = 1;  // generated frames per real frame
    bool performanceMode = false;
    std::wstring dllPath;
    std::wstring shaderCachePath;
};

}  // namespace hmcf

namespace Lumo {

// Takes a copy under the lock and counts a new settings generation; disabling empties the status, so
// that the same error is told again after re-enabling.
void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& settings);
hmcf::FrameGenerationSettings getFrameGenerationSettings();
uint64_t frameGenerationSettingsGeneration();
// Stores a changed message and prints it ("Frame generation: %s\n" on standard error) unless empty.
void reportFrameGenerationStatus(const std::string& message);
std::string frameGenerationStatus();

class FrameGenerationState {
public:
    // Generated frames per real frame for a multiplier: at least 1, at most 7.
    static uint32_t generatedFrames(int32_t multiplier);
    // The generator's flow scale for an output height: 1 up to 1080 lines, else 1080 / height within
    // 0.25 to 1.
    static float flowScale(uint32_t height);

    // Whether frame generation is ready for this present. This program carries no generator: with
    // the settings enabled the state reports why and stays off until they change.
    bool prepare(bool graphicsAPIIsVulkan, uint32_t width, uint32_t height);
    // The time each shown frame gets (real and generated together, `frames` of them), from the
    // smoothed interval between real frames measured at `now` (ns). 0 while unknown.
    uint64_t frameInterval(uint32_t frames, uint64_t now);
    void releaseGPUObjects() {}

    bool failed() const { return failed_; }
    double averageInterval() const { return averageInterval_; }
    const hmcf::FrameGenerationSettings& settings() const { return settings_; }

private:
    hmcf::FrameGenerationSettings settings_;
    uint64_t appliedGeneration_ = ~uint64_t{0};
    bool failed_ = false;
    uint64_t lastDispatchTime_ = 0;
    double averageInterval_ = 0.0;
};

}  // namespace Lumo
