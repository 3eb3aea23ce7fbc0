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
#include <memory>
#include <string>

#include "lsfg/frame_generator.hpp"
#include "lsfg/shader_import.hpp"
#include "tessera/render_interface.hpp"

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

// The output frame generation is prepared for: the device and the swap chain's size and image format.
// A present side without a GPU gives a null device and no size.
struct FrameGenerationOutput {
    tessera::RenderDevice* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    tessera::RenderFormat format = tessera::RenderFormat::UNKNOWN;
};

class FrameGenerationState {
public:
    // Generated frames per real frame for a multiplier: at least 1, at most 7.
    static uint32_t generatedFrames(int32_t multiplier);
    // The generator's flow scale for an output height: 1 up to 1080 lines, else 1080 / height within
    // 0.25 to 1.
    static float flowScale(uint32_t height);

    FrameGenerationState() = default;
    ~FrameGenerationState();
    FrameGenerationState(const FrameGenerationState&) = delete;
    FrameGenerationState& operator=(const FrameGenerationState&) = delete;

    // Whether the generator is ready for this present: takes new settings, checks the API and the
    // device, loads the Lossless shaders, (re)makes the input image and the generator. A failure is
    // reported once and keeps frame generation off until the settings change; an output of no size
    // only skips this present. The device must be the Vulkan back end's when `graphicsAPIIsVulkan`.
    bool prepare(const FrameGenerationOutput& output, bool graphicsAPIIsVulkan);
    // The image the present draws the real frame into (same size and format as the swap chain).
    tessera::RenderTexture* inputTexture() const { return inputTexture_.get(); }
    tessera::RenderFramebuffer* inputFramebuffer() const { return inputFramebuffer_.get(); }
    // Records the copy of the input image (in the copy-source layout) into the generator and the
    // generator's passes; the number of generated frames when passes were recorded, else 0.
    uint32_t dispatch(tessera::RenderCommandList* list);
    // True within two frames after a scene change (the generated frames are then not shown).
    bool sceneCut();
    // Records the copy of generated frame `index` into `destination` (in the copy-destination layout).
    void copyGenerated(tessera::RenderCommandList* list, uint32_t index, tessera::RenderTexture* destination);
    // The time each shown frame gets (real and generated together, `frames` of them), from the
    // smoothed interval between real frames measured at `now` (ns). 0 while unknown.
    uint64_t frameInterval(uint32_t frames, uint64_t now);
    // Destroys the generator and the input image; the present thread calls it when it ends.
    void releaseGPUObjects();

    bool failed() const { return failed_; }
    bool hasGenerator() const { return generator_ != nullptr; }
    const lsfg::FrameGenerator* generator() const { return generator_.get(); }
    double averageInterval() const { return averageInterval_; }
    const hmcf::FrameGenerationSettings& settings() const { return settings_; }

    // Whether the GPU can run the generator's shaders (false with the reason when not). The CPU
    // driver the tests run on has everything, so they put a GPU that lacks something in its place.
    bool (*supportCheck)(VkPhysicalDevice physicalDevice, std::string& reason) = check_frame_generation_support;

private:
    // Sets `failed_` and reports the cause.
    bool fail(const std::string& message);

    hmcf::FrameGenerationSettings settings_;
    uint64_t appliedGeneration_ = ~uint64_t{0};
    bool failed_ = false;
    uint64_t lastDispatchTime_ = 0;
    double averageInterval_ = 0.0;
    lsfg::ShaderMap shaders_;
    std::wstring loadedDllPath_;
    tessera::RenderDevice* device_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    tessera::RenderFormat format_ = tessera::RenderFormat::UNKNOWN;
    std::unique_ptr<tessera::RenderTexture> inputTexture_;
    std::unique_ptr<tessera::RenderFramebuffer> inputFramebuffer_;
    lsfg::FrameGeneratorPtr generator_;
};

}  // namespace Lumo
