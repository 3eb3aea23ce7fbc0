// The frame generator: everything frame generation needs on the renderer's Vulkan device for one
// output size and one mode, and the per-frame operations the renderer calls between presented frames.
//
// Calling order per presented frame: record_input_copy, then dispatch_frame_generation on the same
// command buffer; after that buffer has finished, detect_scene_cut; then one record_output_copy per
// generated frame to show. Nothing here locks; the renderer serialises every call on one generator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsfg/context.hpp"
#include "lsfg/core.hpp"
#include "lsfg/shader_import.hpp"

namespace lsfg {

struct Settings {
    uint32_t generatedFrames = 1;  // 1 to 7 from the renderer; 0 is refused
    bool performance = false;      // the Performance chain, else Quality
    float flowScale = 1.0f;        // clamped to 0.25..1.0
    bool passFlag = false;         // copied into every pass's constants; the renderer passes false
};

class FrameGenerator;
struct FrameGeneratorDeleter {
    void operator()(FrameGenerator* generator) const;
};
using FrameGeneratorPtr = std::unique_ptr<FrameGenerator, FrameGeneratorDeleter>;

class FrameGenerator {
public:
    // Null with `error` set on failure; the shader map is used only during the call.
    static FrameGeneratorPtr create(VkPhysicalDevice physicalDevice, VkDevice device, const ShaderMap& shaders,
                                    const Settings& settings, VkExtent2D extent, std::string& error);

    Settings settings;
    VkExtent2D extent = {0, 0};
    LSFG::SharedCore core;
    std::optional<LSFG::QualityContext> qualityContext;
    std::optional<LSFG::PerformanceContext> performanceContext;
    VkDevice device = VK_NULL_HANDLE;
    LSFG::Core::Image sceneImage;
    VkBuffer sceneBuffer = VK_NULL_HANDLE;
    VkDeviceMemory sceneMemory = VK_NULL_HANDLE;
    const uint8_t* sceneMapped = nullptr;
    bool readbackPending = false;
    std::vector<float> previousGrid;
    float lastChange = -1.0f;
    float brightness = -1.0f;
    float previousBrightness = -1.0f;
    uint64_t frameCounter = 0;
    int64_t lastCutFrame = -1;
};

}  // namespace lsfg

float flow_scale_for_height(uint32_t height);
bool check_frame_generation_support(VkPhysicalDevice physicalDevice, std::string& error);
void destroy_frame_generator(lsfg::FrameGenerator* generator);

lsfg::FrameGenerator* frame_generator_get(const lsfg::FrameGeneratorPtr& generator);
// Copies the rendered frame (in TRANSFER_SRC_OPTIMAL, and left so) into the context's input image of
// this frame and into the scene image, and records the scene readback.
void record_input_copy(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd, VkImage source,
                       VkExtent2D sourceExtent);
// Records the passes; true when the generated frames of this frame are valid (not the first frame).
bool dispatch_frame_generation(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd);
// True when this frame's generated frames must not be shown; reads the last input copy's readback.
bool detect_scene_cut(const lsfg::FrameGeneratorPtr& generator, float threshold);
float measure_scene_change(const lsfg::FrameGeneratorPtr& generator);
// Copies generated frame `index` into a rectangle of a destination in TRANSFER_DST_OPTIMAL; an index
// beyond the generated frames records nothing.
void record_output_copy(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd, uint32_t index,
                        VkImage destination, VkOffset2D offset, VkExtent2D destinationExtent);
