/*
 * Drives frame generation through one of two contexts, quality or performance, picked once at
 * creation. For each real frame the caller records the input copy, then the dispatch, then one
 * output copy per generated image. The input copy also shrinks the frame into a small host-visible
 * buffer, from which the scene cut functions compare successive frames once the GPU has finished.
 * The context's frame count selects the input slot, while readbackPending and frameCounter tie a
 * measurement to the copy that fed it.
 */
#include "lsfg/frame_generator.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

// 64 x 36 divides evenly into cells of 8 x 6 pixels, giving the 8 columns and 6 rows of
// kGridCells. Changing either size means changing the loops and divisors in measure_scene_change
// as well.
constexpr uint32_t kSceneWidth = 64;
constexpr uint32_t kSceneHeight = 36;
constexpr VkDeviceSize kSceneBytes = kSceneWidth * kSceneHeight * 4;
constexpr size_t kGridCells = 8 * 6;

const VkImageSubresourceRange kColor = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// Takes the old layout from the image's tracking and stores the new one there. Tracking advances
// when commands are recorded, not when they run, so command buffers have to be submitted in the
// order they were recorded.
void barrier(VkCommandBuffer cmd, const LSFG::Core::Image& image, VkAccessFlags from, VkAccessFlags to,
             VkImageLayout layout, VkPipelineStageFlags fromStage, VkPipelineStageFlags toStage) {
    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = from;
    b.dstAccessMask = to;
    b.oldLayout = image.layout();
    b.newLayout = layout;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.handle();
    b.subresourceRange = kColor;
    vkCmdPipelineBarrier(cmd, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &b);
    image.setLayout(layout);
}

// Expects the source in TRANSFER_SRC_OPTIMAL and the destination in TRANSFER_DST_OPTIMAL, and
// changes neither layout.
void blit(VkCommandBuffer cmd, VkImage source, VkExtent2D sourceExtent, VkImage destination, VkOffset2D offset,
          VkExtent2D destinationExtent) {
    VkImageBlit region = {};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[1] = {static_cast<int32_t>(sourceExtent.width), static_cast<int32_t>(sourceExtent.height), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffsets[0] = {offset.x, offset.y, 0};
    // The second offset is the exclusive end corner: an offset of (100, 50) with a size of 640 x
    // 360 ends at (740, 410).
    region.dstOffsets[1] = {offset.x + static_cast<int32_t>(destinationExtent.width),
                            offset.y + static_cast<int32_t>(destinationExtent.height), 1};
    // Linear filtering only where the copy scales.
    const bool same = sourceExtent.width == destinationExtent.width && sourceExtent.height == destinationExtent.height;
    vkCmdBlitImage(cmd, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &region, same ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
}

// The scene readback buffer: created, given coherent host memory and mapped for good.
void create_scene_buffer(lsfg::FrameGenerator& g, VkPhysicalDevice physicalDevice) {
    // Each handle goes straight into the generator as soon as it exists. If a later step throws,
    // the owner in create() destroys the generator, and whatever was made so far goes with it.
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = kSceneBytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(g.device, &info, nullptr, &g.sceneBuffer) != VK_SUCCESS || g.sceneBuffer == VK_NULL_HANDLE) {
        // After a failed creation the handle must read as null, because destroy_frame_generator
        // decides by that whether there is something to destroy.
        g.sceneBuffer = VK_NULL_HANDLE;
        throw std::runtime_error("Couldn't create the scene detection buffer.");
    }
    const char* const kSetUp = "Couldn't set up the scene detection buffer.";
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(g.device, g.sceneBuffer, &requirements);
    VkPhysicalDeviceMemoryProperties properties = {};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    uint32_t type = UINT32_MAX;
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        // The type must be allowed for this buffer and carry both wanted properties. Coherence is
        // essential because measure_scene_change reads the mapping without invalidating it first.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
            type = i;
            break;
        }
    }
    if (type == UINT32_MAX) throw std::runtime_error(kSetUp);
    VkMemoryAllocateInfo allocation = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // Uses the size the driver asks for, which can be larger than kSceneBytes because of
    // alignment.
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = type;
    if (vkAllocateMemory(g.device, &allocation, nullptr, &g.sceneMemory) != VK_SUCCESS) {
        g.sceneMemory = VK_NULL_HANDLE;
        throw std::runtime_error(kSetUp);
    }
    if (vkBindBufferMemory(g.device, g.sceneBuffer, g.sceneMemory, 0) != VK_SUCCESS) throw std::runtime_error(kSetUp);
    void* mapped = nullptr;
    if (vkMapMemory(g.device, g.sceneMemory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS || mapped == nullptr)
        throw std::runtime_error(kSetUp);
    g.sceneMapped = static_cast<const uint8_t*>(mapped);
}

// decltype(auto) passes a reference returned by f through unchanged, so record_output_copy gets
// the context's own vector. f is compiled for both context types and must return the same type for
// each. Exactly one context exists once create() has succeeded.
template <typename F>
decltype(auto) with_context(lsfg::FrameGenerator& g, F&& f) {
    if (g.qualityContext) return f(*g.qualityContext);
    return f(*g.performanceContext);
}

}  // namespace

namespace lsfg {

// Sends each release through destroy_frame_generator, including that of a half-built generator
// when create() fails, since a plain delete would leave the raw Vulkan handles behind.
void FrameGeneratorDeleter::operator()(FrameGenerator* generator) const { destroy_frame_generator(generator); }

// Returns null and fills error on failure. Exceptions derived from std::exception, which the
// wrappers throw, stop here and do not reach the caller.
FrameGeneratorPtr FrameGenerator::create(VkPhysicalDevice physicalDevice, VkDevice device, const ShaderMap& shaders,
                                         const Settings& settings, VkExtent2D extent, std::string& error) {
    if (settings.generatedFrames == 0 || extent.width == 0 || extent.height == 0) {
        error = "Invalid frame generation settings.";
        return nullptr;
    }
    FrameGeneratorPtr g(new FrameGenerator());
    g->settings = settings;
    g->extent = extent;
    try {
        const float flowScale = std::clamp(settings.flowScale, 0.25f, 1.0f);
        // Pyramid level 0 is the output divided by the flow scale; no image may exceed the GPU's limit.
        VkPhysicalDeviceProperties properties = {};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // Dividing by a scale below 1 enlarges: a width of 3840 at 0.25 gives 15360. The result is
        // held in 64 bits because up to four times a 32-bit extent would not fit in 32.
        const uint64_t largest = std::max(static_cast<uint64_t>(static_cast<float>(extent.width) / flowScale),
                                          static_cast<uint64_t>(static_cast<float>(extent.height) / flowScale));
        if (largest > properties.limits.maxImageDimension2D)
            throw std::runtime_error("The output is too large for this GPU.");

        // These fields have to be complete before a context is built below, as its constructor is
        // handed this structure.
        LSFG::SharedCore& core = g->core;
        core.device = {device, physicalDevice};
        core.descriptorPool = LSFG::Core::DescriptorPool(
            core.device, LSFG::descriptor_pool_sizes(settings.performance, settings.generatedFrames));
        core.generatedFrames = settings.generatedFrames;
        core.flowScale = flowScale;
        core.passFlag = settings.passFlag;
        // Captures the caller's map by reference, so this loader must be gone before create()
        // returns. An unknown name gives an empty vector, which the shader cache turns into an
        // exception naming the shader.
        core.shaderCache.loader = [&shaders](const std::string& name) {
            const auto found = shaders.find(name);
            return found == shaders.end() ? std::vector<uint8_t>{} : found->second;
        };
        core.resourceCache.passFlag = settings.passFlag;
        // Takes the clamped scale, not the raw setting, so the constants given to the shaders
        // agree with the core's flow scale.
        core.resourceCache.flowScale = flowScale;

        if (settings.performance)
            g->performanceContext.emplace(core, extent, VK_FORMAT_R8G8B8A8_UNORM);
        else
            g->qualityContext.emplace(core, extent, VK_FORMAT_R8G8B8A8_UNORM);
        // The passes keep their own references; the caller's map is not referenced after this.
        core.shaderCache = LSFG::ShaderCache{};

        // Must be set before create_scene_buffer, which makes its Vulkan calls through g.device,
        // as does the clean-up if it fails.
        g->device = device;
        g->sceneImage = LSFG::Core::Image(
            core.device, {kSceneWidth, kSceneHeight}, VK_FORMAT_R8G8B8A8_UNORM,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT);
        create_scene_buffer(*g, physicalDevice);
    } catch (const std::exception& e) {
        error = std::string("Frame generation failed to start: ") + e.what();
        return nullptr;
    }
    return g;
}

}  // namespace lsfg

// Heights up to 1080 keep the full scale; above that it falls so that height times scale stays
// near 1080. 1440 gives 0.75 and 2160 gives 0.5, and from 4320 on the lower bound of 0.25 holds. A
// height of 0 takes the first branch, so there is no division by zero.
float flow_scale_for_height(uint32_t height) {
    if (height < 1081) return 1.0f;
    return std::clamp(1080.0f / static_cast<float>(height), 0.25f, 1.0f);
}

// Stops at the first requirement that is not met and describes it in error. On success error is
// left as it was.
bool check_frame_generation_support(VkPhysicalDevice physicalDevice, std::string& error) {
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // The translated shaders are SPIR-V 1.6.
    if (properties.apiVersion < VK_API_VERSION_1_3) {
        error = "The GPU doesn't support Vulkan 1.3.";
        return false;
    }
    VkPhysicalDeviceVulkanMemoryModelFeatures memoryModel = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_MEMORY_MODEL_FEATURES};
    VkPhysicalDeviceFeatures2 features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // Chaining the structure lets one query fill both the core features and the memory model
    // flags.
    features.pNext = &memoryModel;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);
    if (!memoryModel.vulkanMemoryModel) {
        error = "The GPU doesn't support the Vulkan memory model.";
        return false;
    }
    if (!features.features.shaderStorageImageWriteWithoutFormat) {
        error = "The GPU doesn't support storage image writes without a format.";
        return false;
    }
    VkFormatProperties format = {};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R8G8B8A8_UNORM, &format);
    // The sampled and storage bits serve the shader passes. The blit bits serve the copies into
    // the input and scene images and out of the generated ones.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
                                        VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    // Compares with the whole mask, since a test for nonzero would accept a format with just one
    // of the four features.
    if ((format.optimalTilingFeatures & needed) != needed) {
        error = "The GPU can't use RGBA8 images for frame generation.";
        return false;
    }
    return true;
}

// Accepts null. The GPU must have finished all work using the generator, as Vulkan forbids
// destroying objects in use. The contexts go first, ahead of the core they were built from; the
// scene image and the core follow in the delete.
void destroy_frame_generator(lsfg::FrameGenerator* generator) {
    if (generator == nullptr) return;
    generator->qualityContext.reset();
    generator->performanceContext.reset();
    if (generator->sceneBuffer != VK_NULL_HANDLE) vkDestroyBuffer(generator->device, generator->sceneBuffer, nullptr);
    // Freeing the memory also ends its mapping.
    if (generator->sceneMemory != VK_NULL_HANDLE) vkFreeMemory(generator->device, generator->sceneMemory, nullptr);
    delete generator;
}

lsfg::FrameGenerator* frame_generator_get(const lsfg::FrameGeneratorPtr& generator) { return generator.get(); }

// Records two copies of the source, one full-size for the shaders and one tiny for scene
// detection. The source must already be in TRANSFER_SRC_OPTIMAL, and the generator must not be
// null.
void record_input_copy(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd, VkImage source,
                       VkExtent2D sourceExtent) {
    lsfg::FrameGenerator& g = *generator;
    // The two input images take turns: count 0 writes image 0, count 1 image 1, count 2 image 0
    // again, so the previous frame stays available. The local copy shares its tracked layout with
    // the context's image, so the barriers below are seen there too.
    const LSFG::Core::Image input =
        with_context(g, [](auto& context) { return context.inputImages[context.frameCount % 2]; });
    barrier(cmd, input, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    blit(cmd, source, sourceExtent, input.handle(), {0, 0}, g.extent);
    barrier(cmd, input, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_GENERAL,
            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);

    barrier(cmd, g.sceneImage, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Shrinks without averaging the whole frame. From 3840 x 2160 the samples lie 60 pixels apart
    // and linear filtering blends just the nearest texels, which is enough for a rough comparison.
    blit(cmd, source, sourceExtent, g.sceneImage.handle(), {0, 0}, {kSceneWidth, kSceneHeight});
    barrier(cmd, g.sceneImage, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {kSceneWidth, kSceneHeight, 1};
    vkCmdCopyImageToBuffer(cmd, g.sceneImage.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g.sceneBuffer, 1, &region);
    // Makes the copied bytes visible to the host, but does not make the host wait. The caller
    // still has to wait for the submission before measuring.
    VkBufferMemoryBarrier toHost = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = g.sceneBuffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0,
                         nullptr);
    // Set while recording, so it says that a copy was requested, not that it has finished. One
    // buffer serves every frame, so a result has to be measured before the next copy overwrites
    // it.
    g.readbackPending = true;
    ++g.frameCounter;
}

bool dispatch_frame_generation(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd) {
    lsfg::FrameGenerator& g = *generator;
    const uint64_t count = g.settings.generatedFrames;
    return with_context(g, [&](auto& context) {
        // Read before recording, so the answer describes the state this dispatch started from. The
        // result is false while the count is 0, when there is no earlier frame to generate from.
        const uint64_t before = context.frameCount;
        context.record(cmd, count);
        return before != 0;
    });
}

// Returns the mean absolute difference between the last two measured grids, from 0 to 1. Without a
// new copy it repeats the last value and leaves the grid and brightness alone, so calling it twice
// per frame is harmless.
float measure_scene_change(const lsfg::FrameGeneratorPtr& generator) {
    lsfg::FrameGenerator& g = *generator;
    if (!g.readbackPending) return g.lastChange;
    g.readbackPending = false;
    // Each cell is 8 x 6 pixels. Two pixels at a time: their four red and blue bytes, and their four green
    // and alpha bytes, land in 16-bit lanes of two words, which 24 loads of a cell cannot overflow
    // (24 x 255 < 65536).
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    std::array<uint32_t, kGridCells * 3> sums;
    for (uint32_t cy = 0; cy < kSceneHeight / 6; ++cy) {
        for (uint32_t cx = 0; cx < kSceneWidth / 8; ++cx) {
            uint64_t red_blue = 0;
            uint64_t green = 0;
            for (uint32_t y = 0; y < 6; ++y) {
                // Finds the start of the cell's row in tightly packed RGBA8. For cy = 1, y = 2 and
                // cx = 3 that is (8 x 64 + 24) x 4 = byte 2144.
                const uint8_t* pixels = g.sceneMapped + ((cy * 6 + y) * kSceneWidth + cx * 8) * 4;
                for (uint32_t pair = 0; pair < 4; ++pair) {
                    uint64_t word;
                    // memcpy reads eight bytes without requiring an aligned address or breaking
                    // aliasing rules.
                    std::memcpy(&word, pixels + 8 * pair, sizeof word);
                    red_blue += word & kLanes;
                    green += (word >> 8) & kLanes;
                }
            }
            uint32_t* cell = sums.data() + (cy * 8 + cx) * 3;
            // Adds the lanes of the left and right pixel of each pair. Each lane reaches at most
            // 24 x 255 = 6120, and the sum at most 12240. The alpha lanes gathered along with
            // green are not used.
            cell[0] = static_cast<uint32_t>((red_blue & 0xFFFF) + ((red_blue >> 32) & 0xFFFF));
            cell[1] = static_cast<uint32_t>((green & 0xFFFF) + ((green >> 32) & 0xFFFF));
            cell[2] = static_cast<uint32_t>(((red_blue >> 16) & 0xFFFF) + (red_blue >> 48));
        }
    }
    std::array<float, kGridCells * 3> grid;
    float total = 0.0f;
    for (size_t i = 0; i < sums.size(); ++i) {
        // 12240 is 48 pixels times 255, so each channel mean lands between 0 and 1.
        grid[i] = static_cast<float>(sums[i]) / 12240.0f;
        total += grid[i];
    }
    // The old brightness is moved aside before it is replaced, because detect_scene_cut needs the
    // values from both sides of a change.
    g.previousBrightness = g.brightness;
    g.brightness = total / 144.0f;
    // False at the first measurement, when there is no grid to compare with; lastChange then keeps
    // its value. The divisor 144 is 48 cells times 3 channels, so one cell going from black to
    // white yields 3 / 144, about 0.021.
    if (g.previousGrid.size() == grid.size()) {
        float change = 0.0f;
        for (size_t i = 0; i < grid.size(); ++i) change += std::fabs(grid[i] - g.previousGrid[i]);
        g.lastChange = change / 144.0f;
    }
    // Assigned in place: after the first frame the grid's storage is reused.
    g.previousGrid.assign(grid.begin(), grid.end());
    return g.lastChange;
}

bool detect_scene_cut(const lsfg::FrameGeneratorPtr& generator, float threshold) {
    // Must run first, as it updates both brightness values used below.
    const float change = measure_scene_change(generator);
    lsfg::FrameGenerator& g = *generator;
    // Between dark frames even a complete change gives small differences, so a lower limit of 0.02
    // applies if either frame is below 0.03. Going from 0.01 to 0.05 with a change of 0.04 counts
    // as a cut even at a threshold of 0.3. A negative previous brightness turns this rule off.
    const bool dark = g.previousBrightness >= 0.0f && std::min(g.previousBrightness, g.brightness) < 0.03f;
    if (change >= threshold || (change >= 0.02f && dark)) g.lastCutFrame = static_cast<int64_t>(g.frameCounter);
    // -1 stands for no cut so far. Without this check a frame counter of 0 would give 0 - (-1) = 1
    // and be reported as a cut.
    if (g.lastCutFrame == -1) return false;
    // A cut is reported for its own frame and the next: found at frame 10, it holds for 10 and 11
    // and ends at 12.
    return static_cast<int64_t>(g.frameCounter) - g.lastCutFrame < 2;
}

// Copies one generated image into a rectangle of the destination, which must be in
// TRANSFER_DST_OPTIMAL and stays there. The rectangle has to lie inside the destination. An index
// past the last output records nothing and gives no error.
void record_output_copy(const lsfg::FrameGeneratorPtr& generator, VkCommandBuffer cmd, uint32_t index,
                        VkImage destination, VkOffset2D offset, VkExtent2D destinationExtent) {
    lsfg::FrameGenerator& g = *generator;
    // The lambda spells out its reference return type because a plain auto would copy the vector
    // of images.
    const std::vector<LSFG::Core::Image>& outputs = with_context(
        g, [](auto& context) -> const std::vector<LSFG::Core::Image>& { return context.generate.outputs(); });
    if (index >= outputs.size()) return;
    const LSFG::Core::Image& output = outputs[index];
    // Waits for the shaders' writes to this output before reading it, so it belongs after the
    // dispatch that fills it.
    barrier(cmd, output, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Scaling only when the destination differs from the output size.
    VkImageBlit region = {};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[1] = {static_cast<int32_t>(g.extent.width), static_cast<int32_t>(g.extent.height), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffsets[0] = {offset.x, offset.y, 0};
    region.dstOffsets[1] = {offset.x + static_cast<int32_t>(destinationExtent.width),
                            offset.y + static_cast<int32_t>(destinationExtent.height), 1};
    const bool same = destinationExtent.width == g.extent.width && destinationExtent.height == g.extent.height;
    vkCmdBlitImage(cmd, output.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, same ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
    // Returns the output to GENERAL, the layout the shaders write in, and makes the next
    // generation wait until this copy has finished reading.
    barrier(cmd, output, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT, VK_IMAGE_LAYOUT_GENERAL,
            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}
