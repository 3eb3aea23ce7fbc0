/*
 * Keeps the process-wide frame generation settings and status line behind one mutex, and drives a
 * Vulkan frame generator from them. Each state compares its applied settings count with the global
 * one in prepare, which loads the shaders, makes the input image and builds the generator as
 * needed. Only after prepare returns true is there something to dispatch; dispatch then says how
 * many frames copyGenerated can fetch. A failure is remembered until the settings are set again,
 * so a lasting problem costs one attempt and one message, not one per frame.
 */
#include "lumo/presentation/frame_generation.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "tessera/vulkan/vulkan_backend.hpp"

namespace Lumo {

namespace {

// Guards the three variables below. It is not recursive, so no function here may call another that
// locks it while holding it.
std::mutex frameGenerationMutex;
hmcf::FrameGenerationSettings frameGenerationSettings;
uint64_t settingsGeneration = 0;
std::string statusMessage;

// A pause longer than this between two real frames is not part of their rhythm.
constexpr uint64_t kLongestInterval = 249999999;

}  // namespace

// The count rises even when the settings are equal to the old ones, so setting them again is
// enough to make a failed state retry. Clearing the status on disabling lets the same cause be
// printed again after enabling.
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

// Only a message that differs from the last one is printed, so calling this every frame is fine.
// An empty message clears the status silently, after which a repeated cause counts as new.
void reportFrameGenerationStatus(const std::string& message) {
    std::lock_guard lock(frameGenerationMutex);
    if (message == statusMessage) return;
    statusMessage = message;
    if (!message.empty()) std::fprintf(stderr, "Frame generation: %s\n", message.c_str());
}

std::string frameGenerationStatus() {
    std::lock_guard lock(frameGenerationMutex);
    return statusMessage;
}

// The clamp comes before the cast, so a negative multiplier becomes 1 instead of a huge unsigned
// number: -4 gives 1, 3 gives 3, 12 gives 7.
uint32_t FrameGenerationState::generatedFrames(int32_t multiplier) {
    return static_cast<uint32_t>(std::clamp(multiplier, 1, 7));
}

float FrameGenerationState::flowScale(uint32_t height) { return flow_scale_for_height(height); }

FrameGenerationState::~FrameGenerationState() { releaseGPUObjects(); }

// Returns false so that prepare can report and leave in one statement.
bool FrameGenerationState::fail(const std::string& message) {
    failed_ = true;
    reportFrameGenerationStatus(message);
    return false;
}

// Meant to run before each present; when nothing has changed it falls through to the end without
// creating anything. A missing device or a zero size returns false without marking a failure, so
// the next call tries again.
bool FrameGenerationState::prepare(const FrameGenerationOutput& output, bool graphicsAPIIsVulkan) {
    {
        // The scope ends before any call to fail, which takes the same mutex through the status
        // report and would deadlock.
        std::lock_guard lock(frameGenerationMutex);
        if (appliedGeneration_ != settingsGeneration) {
            const hmcf::FrameGenerationSettings& next = frameGenerationSettings;
            // Compared before settings_ is overwritten. Multiplier and performance mode are built
            // into the generator, so a change of either needs a new one; a new cache path alone
            // does not.
            const bool keepGenerator = next.enabled && next.multiplier == settings_.multiplier &&
                                       next.performanceMode == settings_.performanceMode;
            settings_ = next;
            appliedGeneration_ = settingsGeneration;
            failed_ = false;
            if (!keepGenerator) generator_.reset();
        }
    }
    if (!settings_.enabled || failed_) return false;
    if (!graphicsAPIIsVulkan) return fail("Lossless Scaling frame generation needs the Vulkan graphics API.");
    if (output.device == nullptr || output.width == 0 || output.height == 0) return false;

    // The cast is valid only because the Vulkan check above has already passed.
    auto* device = static_cast<tessera::VulkanDevice*>(output.device);
    // The generator's modules are SPIR-V 1.6 and write storage images without a format: a GPU
    // without them would fail inside the driver, so it is turned away here.
    if (std::string reason; !supportCheck(device->physicalDevice, reason)) return fail(reason);
    if (!device->vulkanMemoryModelSupported) return fail("The Vulkan memory model wasn't enabled.");

    // Shaders stay loaded across generator rebuilds. The path is recorded only after a successful
    // load, so a failed one is tried again once the settings change.
    if (shaders_.empty() || loadedDllPath_ != settings_.dllPath) {
        shaders_.clear();
        std::string error = "Load Lossless.dll first.";
        if (!settings_.dllPath.empty()) {
            error.clear();
            load_lossless_shaders(std::filesystem::path(settings_.dllPath),
                                  std::filesystem::path(settings_.shaderCachePath), shaders_, error);
        }
        if (shaders_.empty()) return fail(error);
        loadedDllPath_ = settings_.dllPath;
    }

    // The generator is created for a fixed extent, so it goes together with the image. The new
    // device, size and format are stored only once both objects exist.
    if (inputTexture_ == nullptr || output.device != device_ || output.width != width_ || output.height != height_ ||
        output.format != format_) {
        generator_.reset();
        inputFramebuffer_.reset();
        inputTexture_ = output.device->createTexture(tessera::RenderTextureDesc::Texture2D(
            output.width, output.height, output.format, tessera::RenderTextureFlag::RENDER_TARGET));
        if (inputTexture_ != nullptr) {
            const tessera::RenderTexture* attachments[] = {inputTexture_.get()};
            tessera::RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            inputFramebuffer_ = output.device->createFramebuffer(desc);
        }
        if (inputTexture_ == nullptr || inputFramebuffer_ == nullptr) {
            inputTexture_.reset();
            inputFramebuffer_.reset();
            return fail("The frame generation input image could not be created.");
        }
        device_ = output.device;
        width_ = output.width;
        height_ = output.height;
        format_ = output.format;
    }

    if (generator_ == nullptr) {
        lsfg::Settings generation;
        generation.generatedFrames = generatedFrames(settings_.multiplier);
        generation.performance = settings_.performanceMode;
        generation.flowScale = flowScale(height_);
        std::string error;
        generator_ = lsfg::FrameGenerator::create(device->physicalDevice, device->vk, shaders_, generation,
                                                  {width_, height_}, error);
        if (generator_ == nullptr) return fail(error);
        // A new generator starts a new rhythm; the time of a frame before the rebuild must not
        // enter the average.
        lastDispatchTime_ = 0;
        averageInterval_ = 0.0;
    }
    reportFrameGenerationStatus("");
    return true;
}

// Records the copy of the input image and the generator's passes, without submitting them. A
// result of 0 means there is nothing to copy out for this frame.
uint32_t FrameGenerationState::dispatch(tessera::RenderCommandList* list) {
    if (generator_ == nullptr || inputTexture_ == nullptr) return 0;
    const VkCommandBuffer commands = static_cast<tessera::VulkanCommandList*>(list)->vk;
    record_input_copy(generator_, commands, static_cast<tessera::VulkanTexture*>(inputTexture_.get())->vk,
                      {width_, height_});
    if (!dispatch_frame_generation(generator_, commands)) return 0;
    return frame_generator_get(generator_)->settings.generatedFrames;
}

bool FrameGenerationState::sceneCut() { return generator_ != nullptr && detect_scene_cut(generator_, 0.15f); }

// The index runs from 0 to one below the count dispatch returned. The copy covers the full
// prepared size from the corner, so the destination must be at least that large.
void FrameGenerationState::copyGenerated(tessera::RenderCommandList* list, uint32_t index,
                                         tessera::RenderTexture* destination) {
    if (generator_ == nullptr || destination == nullptr) return;
    record_output_copy(generator_, static_cast<tessera::VulkanCommandList*>(list)->vk, index,
                       static_cast<tessera::VulkanTexture*>(destination)->vk, {0, 0}, {width_, height_});
}

// The framebuffer goes before the texture it refers to. Settings, shaders and the failure flag
// stay, so a later prepare can rebuild without loading the DLL again.
void FrameGenerationState::releaseGPUObjects() {
    generator_.reset();
    inputFramebuffer_.reset();
    inputTexture_.reset();
    device_ = nullptr;
    width_ = 0;
    height_ = 0;
}

// Returns the spacing for the given number of frames in the unit of now, or 0 while no interval is
// known. With an average of 16 ms, a gap of 20 ms gives 0.75 × 16 + 0.25 × 20 = 17 ms, and two
// frames are then 8.5 ms apart.
uint64_t FrameGenerationState::frameInterval(uint32_t frames, uint64_t now) {
    // The check for now >= last keeps the unsigned subtraction from wrapping if the clock steps
    // back.
    if (lastDispatchTime_ != 0 && now >= lastDispatchTime_ && now - lastDispatchTime_ <= kLongestInterval) {
        const double interval = static_cast<double>(now - lastDispatchTime_);
        averageInterval_ = averageInterval_ > 0.0 ? 0.75 * averageInterval_ + 0.25 * interval : interval;
    }
    // Stored even after a long pause, so that the next gap is measured from this frame and the
    // rhythm picks up at once.
    lastDispatchTime_ = now;
    if (frames == 0 || averageInterval_ <= 0.0) return 0;
    return static_cast<uint64_t>(averageInterval_ / frames);
}

}  // namespace Lumo
