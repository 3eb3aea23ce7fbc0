/*
 * Holds the shared frame generation settings and status text behind one mutex, and gives each
 * state object its pacing and resolution rules. Each call that sets the settings raises a counter;
 * prepare compares it with the number it last applied and copies the settings when they differ. A
 * failure is remembered until the next change, so it is reported once and not on every frame.
 */
#include "lumo/frame_generation.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Lumo {

namespace {

std::mutex frameGenerationMutex;
hmcf::FrameGenerationSettings frameGenerationSettings;
uint64_t settingsGeneration = 0;
std::string statusMessage;

// A pause longer than this between two real frames is not part of their rhythm.
constexpr uint64_t kLongestInterval = 249999999;

}  // namespace

void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& settings) {
    std::lock_guard lock(frameGenerationMutex);
    frameGenerationSettings = settings;
    settingsGeneration++;
    if (!settings.enabled) statusMessage.clear();
}

hmcf::FrameGenerationSettings getFrameGenerationSettings() {
    std::lock_guard lock(frameGenerationMutex);
    return frameGenerationSettings;
}

uint64_t frameGenerationSettingsGeneration() {
    std::lock_guard lock(frameGenerationMutex);
    return settingsGeneration;
}

void reportFrameGenerationStatus(const std::string& message) {
    std::lock_guard lock(frameGenerationMutex);
    // A repeated message is dropped here, so stderr gets a line only when the text changes.
    if (message == statusMessage) return;
    statusMessage = message;
    if (!message.empty()) std::fprintf(stderr, "Frame generation: %s\n", message.c_str());
}

std::string frameGenerationStatus() {
    std::lock_guard lock(frameGenerationMutex);
    return statusMessage;
}

uint32_t FrameGenerationState::generatedFrames(int32_t multiplier) {
    return static_cast<uint32_t>(std::clamp(multiplier, 1, 7));
}

// Height 2160 gives 0.5, and heights above 4320 stay at 0.25.
float FrameGenerationState::flowScale(uint32_t height) {
    if (height <= 1080) return 1.0f;
    return std::clamp(1080.0f / static_cast<float>(height), 0.25f, 1.0f);
}

bool FrameGenerationState::prepare(bool graphicsAPIIsVulkan, uint32_t width, uint32_t height) {
    {
        // The lock must end with this block: reportFrameGenerationStatus takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard lock(frameGenerationMutex);
        if (appliedGeneration_ != settingsGeneration) {
            settings_ = frameGenerationSettings;
            appliedGeneration_ = settingsGeneration;
            failed_ = false;
        }
    }
    if (!settings_.enabled || failed_) return false;
    if (!graphicsAPIIsVulkan) {
        failed_ = true;
        reportFrameGenerationStatus("Lossless Scaling frame generation needs the Vulkan graphics API.");
        return false;
    }
    // An empty size is not recorded as a failure, so the next call tries again.
    if (width == 0 || height == 0) return false;
    // The generator's support check: no generator is built into this program.
    failed_ = true;
    reportFrameGenerationStatus("Frame generation is not built into this program.");
    return false;
}

uint64_t FrameGenerationState::frameInterval(uint32_t frames, uint64_t now) {
    // A first frame, a clock that went back or a long pause leaves the average as it was.
    if (lastDispatchTime_ != 0 && now >= lastDispatchTime_ && now - lastDispatchTime_ <= kLongestInterval) {
        const double interval = static_cast<double>(now - lastDispatchTime_);
        // An average of 16 and a new interval of 20 give 17.
        averageInterval_ = averageInterval_ > 0.0 ? 0.75 * averageInterval_ + 0.25 * interval : interval;
    }
    lastDispatchTime_ = now;
    if (frames == 0 || averageInterval_ <= 0.0) return 0;
    return static_cast<uint64_t>(averageInterval_ / frames);
}

}  // namespace Lumo
