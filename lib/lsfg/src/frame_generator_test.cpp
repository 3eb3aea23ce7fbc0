/*
 * Tests the frame generator against a real Vulkan device, with some command and query pointers
 * replaced for the length of a scope. The replacements forward to the real function and edit or
 * record one thing, or refuse outright, so a single failure or blit can be examined at a time.
 * They are steered by globals that outlive a test, so each test puts back the ones it changed. The
 * later tests write scene readback bytes by hand, then run whole presented frames in order: input
 * copy, dispatch, submit and wait, cut detection, and one output copy per generated frame.
 */
#include "lsfg/frame_generator.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lsfg_testing/pass_shaders.hpp"
#include "vulkan_test_env.hpp"

namespace {

// Replaces global function pointers and puts the old values back when the scope ends, including
// when a failed ASSERT returns early. The globals steering the replacements are not restored here.
class PointerSwap {
public:
    // F is deduced from both arguments, so a replacement whose signature differs from the
    // pointer's type does not compile.
    template <typename F>
    void swap(F& pointer, F replacement) {
        // Stores the address of the pointer and its current value before overwriting it. The
        // pointer itself must therefore outlive this object, which the global Vulkan entry points
        // do.
        saved_.push_back({reinterpret_cast<void**>(&pointer), reinterpret_cast<void*>(pointer)});
        pointer = replacement;
    }
    // Restores in reverse order, so a pointer swapped twice ends at its first value: A to B to C
    // is undone as B, then A.
    ~PointerSwap() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) *it->first = it->second;
    }

private:
    std::vector<std::pair<void**, void*>> saved_;
};

// Device queries with one answer edited.
PFN_vkGetPhysicalDeviceProperties g_realProperties = nullptr;
// Zero leaves the device's own answer in place; the same holds for the dimension below.
uint32_t g_apiVersion = 0;
uint32_t g_maxDimension = 0;
void VKAPI_PTR edited_properties(VkPhysicalDevice p, VkPhysicalDeviceProperties* out) {
    g_realProperties(p, out);
    if (g_apiVersion != 0) out->apiVersion = g_apiVersion;
    if (g_maxDimension != 0) out->limits.maxImageDimension2D = g_maxDimension;
}
PFN_vkGetPhysicalDeviceFeatures2 g_realFeatures = nullptr;
bool g_noMemoryModel = false;
bool g_noFormatlessWrites = false;
// Lets the device fill the whole chain first and then clears single answers. The cast assumes that
// the first structure in the caller's pNext chain is the memory model one, and it is reached only
// while g_noMemoryModel is set.
void VKAPI_PTR edited_features(VkPhysicalDevice p, VkPhysicalDeviceFeatures2* out) {
    g_realFeatures(p, out);
    if (g_noFormatlessWrites) out->features.shaderStorageImageWriteWithoutFormat = VK_FALSE;
    if (g_noMemoryModel)
        static_cast<VkPhysicalDeviceVulkanMemoryModelFeatures*>(out->pNext)->vulkanMemoryModel = VK_FALSE;
}
PFN_vkGetPhysicalDeviceFormatProperties g_realFormat = nullptr;
// Feature bits taken away from the optimal tiling features of whichever format is asked about; 0
// strips nothing.
VkFormatFeatureFlags g_formatStrip = 0;
void VKAPI_PTR edited_format(VkPhysicalDevice p, VkFormat f, VkFormatProperties* out) {
    g_realFormat(p, f, out);
    out->optimalTilingFeatures &= ~g_formatStrip;
}
// Host-coherent memory disappears once the scene buffer is made.
PFN_vkGetPhysicalDeviceMemoryProperties g_realMemory = nullptr;
PFN_vkCreateBuffer g_realCreateBuffer = nullptr;
bool g_sceneBufferMade = false;
// Queries made before the scene buffer exists get the real answer, so allocations up to that point
// proceed as usual. Afterwards no memory type reports itself as host coherent.
void VKAPI_PTR edited_memory(VkPhysicalDevice p, VkPhysicalDeviceMemoryProperties* out) {
    g_realMemory(p, out);
    if (g_sceneBufferMade)
        for (uint32_t i = 0; i < out->memoryTypeCount; ++i)
            out->memoryTypes[i].propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
}
// Recognises the scene buffer by its size of 9216 bytes, the same amount feed() fills. The flag is
// set before the real call, so it already applies to a memory query that follows the creation.
VkResult VKAPI_PTR watching_create_buffer(VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a,
                                          VkBuffer* b) {
    if (i->size == 9216) g_sceneBufferMade = true;
    return g_realCreateBuffer(d, i, a, b);
}
// Writes no descriptor set. The returned code is the -1000069000 that the creation test expects
// inside its message.
VkResult VKAPI_PTR refusing_allocate(VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*) {
    return VK_ERROR_OUT_OF_POOL_MEMORY;
}
// Filters of the recorded blits in call order; tests clear it before the stretch they want to
// examine.
std::vector<VkFilter> g_blitFilters;
PFN_vkCmdBlitImage g_realBlit = nullptr;
void VKAPI_PTR recording_blit(VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d, VkImageLayout dl, uint32_t n,
                              const VkImageBlit* r, VkFilter f) {
    g_blitFilters.push_back(f);
    g_realBlit(c, s, sl, d, dl, n, r, f);
}

// The scale is 1080 / height, held between 0.25 and 1. For example 720 would give 1.5 and becomes
// 1, 2160 gives 0.5, and 5000 would give 0.216 and becomes 0.25.
TEST(LsfgFlowScale, FollowsTheOutputHeight) {
    const struct {
        uint32_t height;
        float scale;
    } cases[] = {{720, 1.0f}, {1080, 1.0f}, {1081, 1080.0f / 1081.0f}, {2160, 0.5f}, {4320, 0.25f}, {5000, 0.25f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(flow_scale_for_height(c.height), c.scale) << c.height;
}

TEST(LsfgCreate, InvalidSettingsFailWithoutTouchingTheDevice) {
    const lsfg::ShaderMap none;
    const struct {
        uint32_t frames;
        VkExtent2D extent;
    } cases[] = {{0, {256, 144}}, {1, {0, 144}}, {1, {256, 0}}};
    for (const auto& c : cases) {
        lsfg::Settings settings;
        settings.generatedFrames = c.frames;
        std::string error;
        // Null handles: any device call would crash.
        EXPECT_EQ(lsfg::FrameGenerator::create(VK_NULL_HANDLE, VK_NULL_HANDLE, none, settings, c.extent, error),
                  nullptr);
        EXPECT_EQ(error, "Invalid frame generation settings.");
    }
    // Destroying a null generator must be harmless, since a failed create returns null.
    destroy_frame_generator(nullptr);
}

// Gives the tests the raw Vulkan handles behind the renderer's objects, so generator commands go
// into the fixture's own command list.
class LsfgGenerator : public tessera::testing::VulkanTest {
protected:
    VkPhysicalDevice physical() const { return vulkanDevice()->physicalDevice; }
    VkDevice dev() const { return vulkanDevice()->vk; }
    VkCommandBuffer cmd() const { return static_cast<tessera::VulkanCommandList*>(commandList.get())->vk; }
    lsfg::FrameGeneratorPtr create(const lsfg::Settings& settings, VkExtent2D extent, std::string& error,
                                   const lsfg::ShaderMap& map = lsfg_testing::pass_stand_in_map()) {
        return lsfg::FrameGenerator::create(physical(), dev(), map, settings, extent, error);
    }
    static lsfg::Settings settingsOf(bool performance, uint32_t frames) {
        lsfg::Settings s;
        s.performance = performance;
        s.generatedFrames = frames;
        return s;
    }
};

TEST_F(LsfgGenerator, SupportCheckNamesWhatTheGpuLacks) {
    std::string error;
    // The unedited device has to pass first; otherwise a failure below could come from the device
    // instead of the edited answer.
    EXPECT_TRUE(check_frame_generation_support(physical(), error)) << error;
    EXPECT_EQ(error, "");
    PointerSwap swap;
    // The real pointers are read before the swaps. Read afterwards, they would name the edited
    // functions, which would then call themselves without end.
    g_realProperties = vkGetPhysicalDeviceProperties;
    g_realFeatures = vkGetPhysicalDeviceFeatures2;
    g_realFormat = vkGetPhysicalDeviceFormatProperties;
    swap.swap(vkGetPhysicalDeviceProperties, &edited_properties);
    swap.swap(vkGetPhysicalDeviceFeatures2, &edited_features);
    swap.swap(vkGetPhysicalDeviceFormatProperties, &edited_format);
    // Each row edits one answer and leaves the others at zero or false, so the message can be
    // traced to that answer alone. The two format rows remove different bits and expect the same
    // sentence.
    const struct {
        uint32_t api;
        bool noModel, noFormatless;
        VkFormatFeatureFlags strip;
        const char* text;
    } cases[] = {
        {VK_API_VERSION_1_2, false, false, 0, "The GPU doesn't support Vulkan 1.3."},
        {0, true, false, 0, "The GPU doesn't support the Vulkan memory model."},
        {0, false, true, 0, "The GPU doesn't support storage image writes without a format."},
        {0, false, false, VK_FORMAT_FEATURE_BLIT_DST_BIT, "The GPU can't use RGBA8 images for frame generation."},
        {0, false, false, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, "The GPU can't use RGBA8 images for frame generation."},
    };
    for (const auto& c : cases) {
        g_apiVersion = c.api;
        g_noMemoryModel = c.noModel;
        g_noFormatlessWrites = c.noFormatless;
        g_formatStrip = c.strip;
        error.clear();
        EXPECT_FALSE(check_frame_generation_support(physical(), error));
        EXPECT_EQ(error, c.text);
    }
    // PointerSwap restores the entry points only, so the editing flags are cleared by hand. The
    // creation test installs edited_properties again and would otherwise see the last values.
    g_apiVersion = 0;
    g_noMemoryModel = g_noFormatlessWrites = false;
    g_formatStrip = 0;
}

TEST_F(LsfgGenerator, CreationFailuresComeBackAsSentences) {
    // The missing shader belongs to the performance chain: creation fails with performance on,
    // while the same map is enough for a quality generator.
    lsfg::ShaderMap withoutMipmaps = lsfg_testing::pass_stand_in_map();
    withoutMipmaps.erase("p_mipmaps");
    std::string error;
    EXPECT_EQ(create(settingsOf(true, 1), {256, 144}, error, withoutMipmaps), nullptr);
    EXPECT_EQ(error, "Frame generation failed to start: Shader code is empty: p_mipmaps");
    error.clear();
    EXPECT_NE(create(settingsOf(false, 1), {256, 144}, error, withoutMipmaps), nullptr) << error;

    {
        // Each failure has its own scope, so its replacement is gone before the next one is set
        // up.
        PointerSwap swap;
        swap.swap(vkAllocateDescriptorSets, &refusing_allocate);
        EXPECT_EQ(create(settingsOf(false, 1), {256, 144}, error), nullptr);
        EXPECT_EQ(error, "Frame generation failed to start: Unable to allocate descriptor set (error -1000069000)");
    }
    {
        PointerSwap swap;
        g_realProperties = vkGetPhysicalDeviceProperties;
        swap.swap(vkGetPhysicalDeviceProperties, &edited_properties);
        g_maxDimension = 1024;
        lsfg::Settings settings = settingsOf(true, 1);
        // 520 / 0.5 = 1040 exceeds the limit of 1024 set above, although the 520 x 300 output
        // itself would fit. The limit therefore has to be checked against the size after division
        // by the flow scale.
        settings.flowScale = 0.5f;  // level 0 is 1040 wide
        EXPECT_EQ(create(settings, {520, 300}, error), nullptr);
        EXPECT_EQ(error, "Frame generation failed to start: The output is too large for this GPU.");
        g_maxDimension = 0;
    }
    {
        PointerSwap swap;
        g_realMemory = vkGetPhysicalDeviceMemoryProperties;
        g_realCreateBuffer = vkCreateBuffer;
        // Cleared before the swap so that the memory types change only once this creation makes
        // its buffer.
        g_sceneBufferMade = false;
        swap.swap(vkGetPhysicalDeviceMemoryProperties, &edited_memory);
        swap.swap(vkCreateBuffer, &watching_create_buffer);
        EXPECT_EQ(create(settingsOf(true, 1), {256, 144}, error), nullptr);
        EXPECT_EQ(error, "Frame generation failed to start: Couldn't set up the scene detection buffer.");
        g_sceneBufferMade = false;
    }
    // Every failed creation released what it had made: the layer finds nothing left (tear-down).
}

// A flow scale outside 0.25 to 1 is moved to the nearest end, and the core and its resource cache
// must both hold the moved value.
TEST_F(LsfgGenerator, CreationClampsTheFlowScaleAndLetsGoOfTheShaders) {
    const struct { float given, used; } cases[] = {{2.0f, 1.0f}, {0.1f, 0.25f}, {0.5f, 0.5f}};
    for (const auto& c : cases) {
        lsfg::ShaderMap map = lsfg_testing::pass_stand_in_map();
        lsfg::Settings settings = settingsOf(true, 1);
        settings.flowScale = c.given;
        std::string error;
        lsfg::FrameGeneratorPtr g = create(settings, {128, 72}, error, map);
        ASSERT_NE(g, nullptr) << error;
        // Emptying the caller's map shows that the finished generator no longer needs it. The
        // checks below add that the shader cache kept neither modules nor the loader.
        map.clear();
        EXPECT_EQ(frame_generator_get(g), g.get());
        EXPECT_FLOAT_EQ(g->core.flowScale, c.used);
        EXPECT_FLOAT_EQ(g->core.resourceCache.flowScale, c.used);
        EXPECT_TRUE(g->core.shaderCache.modules.empty());
        EXPECT_FALSE(g->core.shaderCache.loader);
        EXPECT_TRUE(g->performanceContext.has_value());
        EXPECT_FALSE(g->qualityContext.has_value());
        // The first mip level is the output width divided by the clamped scale: 128 for a given
        // 2.0, 512 for 0.1 and 256 for 0.5.
        EXPECT_EQ(g->performanceContext->mipmaps.mipImages()[0].extent().width, static_cast<uint32_t>(128 / c.used));
    }
}

// Fills the readback as a finished input copy of a uniform frame would leave it.
void feed(lsfg::FrameGenerator& g, uint8_t value) {
    // The generator sees its mapping as read-only; the test writes through it in the GPU's place.
    uint8_t* bytes = const_cast<uint8_t*>(g.sceneMapped);
    // 2304 texels of four bytes, with equal colour channels and full alpha, so the expected
    // brightness is simply value / 255.
    for (size_t i = 0; i < 9216; i += 4) {
        bytes[i] = bytes[i + 1] = bytes[i + 2] = value;
        bytes[i + 3] = 255;
    }
    // Marks the bytes as not yet measured. Without it, detect_scene_cut() would take the call for
    // a repeat and keep its previous answer.
    g.readbackPending = true;
    ++g.frameCounter;
}

TEST_F(LsfgGenerator, SceneCutsSuppressTwoFramesAndFadesCutEarlier) {
    std::string error;
    lsfg::FrameGeneratorPtr g = create(settingsOf(true, 1), {128, 72}, error);
    ASSERT_NE(g, nullptr) << error;
    // A change of 0.2 cuts and suppresses the next frame too; on a dark scene 0.02 is enough.
    const struct {
        uint8_t value;
        bool cut;
    } steps[] = {
        {128, false}, {128, false}, {179, true}, {179, true}, {179, false}, {184, false},
        {184, false}, {3, true},    {3, true},   {3, false},  {9, true}};  // 3 -> 9 on a dark scene: a change of 0.0235 cuts
    // Against the threshold of 0.15, 128 to 179 is 51 / 255 = 0.2 and cuts; the next 179 is
    // unchanged but still suppressed, and the third is free again. 179 to 184 is about 0.0196 and
    // passes. 184 to 3 is about 0.71 and cuts, again for two frames. The first frame has nothing
    // before it and must not cut.
    for (size_t i = 0; i < std::size(steps); ++i) {
        feed(*g, steps[i].value);
        EXPECT_EQ(detect_scene_cut(g, 0.15f), steps[i].cut) << "frame " << i;
        // A second call without a new copy gives the same answer and measures nothing new.
        const float change = g->lastChange;
        EXPECT_EQ(detect_scene_cut(g, 0.15f), steps[i].cut) << "frame " << i;
        EXPECT_EQ(g->lastChange, change);
    }
    // The stored brightness is that of the last frame fed, not an average over the earlier ones.
    EXPECT_NEAR(g->brightness, 9.0f / 255.0f, 1e-5f);
}

// One offscreen RGBA8 image filled with a uniform grey and left in TRANSFER_SRC_OPTIMAL.
void record_grey(VkCommandBuffer cmd, const LSFG::Core::Image& image, float grey) {
    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // UNDEFINED discards the old contents, which the clear replaces anyway, so the image can be
    // filled again each frame whatever layout it was left in.
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.handle();
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         1, &b);
    const VkClearColorValue color = {{grey, grey, grey, 1.0f}};
    vkCmdClearColorImage(cmd, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &b.subresourceRange);
    // Makes the clear visible to the blits that read this image next and moves it to the layout
    // they read from.
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         1, &b);
}

// Copies an image in TRANSFER_DST_OPTIMAL out and returns its first texel.
uint32_t first_texel(tessera::testing::VulkanTest& test, tessera::RenderDevice& device, VkCommandBuffer cmd,
                     VkImage image, const std::function<void()>& begin, const std::function<void()>& submit) {
    tessera::RenderBufferDesc desc;
    // The buffer and the copy region are fixed at 256 x 144 texels of four bytes, so the image
    // passed in must have that size and format.
    desc.size = 256 * 144 * 4;
    desc.heapType = tessera::RenderHeapType::READBACK;
    std::unique_ptr<tessera::RenderBuffer> readback = device.createBuffer(desc);
    // Opens a new recording on the same command list, so the caller's earlier submission must have
    // finished.
    begin();
    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // The contents have to survive this transition, so the old layout must be the real one: the
    // one the caller's barrier set and record_output_copy() left in place.
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         1, &b);
    // Row length and image height stay 0, which means tightly packed rows, so the texels can be
    // copied out as one flat array.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {256, 144, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           static_cast<tessera::VulkanBuffer*>(readback.get())->vk, 1, &region);
    // Waiting for the submission does not by itself make the transfer's writes visible to the CPU;
    // this barrier does, before the buffer is mapped.
    VkBufferMemoryBarrier toHost = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = static_cast<tessera::VulkanBuffer*>(readback.get())->vk;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0,
                         nullptr);
    submit();
    std::vector<uint32_t> texels(256 * 144);
    std::memcpy(texels.data(), readback->map(), texels.size() * 4);
    readback->unmap();
    // Every texel of a uniform frame is the same.
    for (const uint32_t texel : texels) EXPECT_EQ(texel, texels[0]);
    (void)test;
    return texels[0];
}

// Runs both modes with one, two and three generated frames, four presented frames each. Uniform
// greys make the result predictable: with no detail to move, a generated frame is a plain blend of
// its two neighbours.
TEST_F(LsfgGenerator, PresentedFramesRunInTheRenderersOrder) {
    const LSFG::Core::Device coreDevice = {dev(), physical()};
    constexpr uint32_t kUsage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Steps of 0.13 between frames: below the cut threshold, so every frame after the first shows.
    const float greys[4] = {0.30f, 0.43f, 0.56f, 0.69f};
    for (const bool performance : {true, false}) {
        for (const uint32_t frames : {1u, 2u, 3u}) {
            std::string error;
            lsfg::FrameGeneratorPtr g = create(settingsOf(performance, frames), {256, 144}, error);
            ASSERT_NE(g, nullptr) << error;
            // The rendered frame is smaller than the output in this run: it is scaled with LINEAR.
            const LSFG::Core::Image source(coreDevice, {128, 72}, VK_FORMAT_R8G8B8A8_UNORM, kUsage,
                                           VK_IMAGE_ASPECT_COLOR_BIT);
            const LSFG::Core::Image swapImage(coreDevice, {256, 144}, VK_FORMAT_R8G8B8A8_UNORM, kUsage,
                                              VK_IMAGE_ASPECT_COLOR_BIT);
            for (int frame = 0; frame < 4; ++frame) {
                // The swap lasts for one presented frame. It is undone before the next pass reads
                // g_realBlit, which would otherwise pick up recording_blit and make it call
                // itself.
                PointerSwap swap;
                g_realBlit = vkCmdBlitImage;
                swap.swap(vkCmdBlitImage, &recording_blit);
                g_blitFilters.clear();
                commandList->begin();
                record_grey(cmd(), source, greys[frame]);
                record_input_copy(g, cmd(), source.handle(), {128, 72});
                const bool valid = dispatch_frame_generation(g, cmd());
                submitAndWait();
                // The first frame has no predecessor to blend with, so its dispatch reports that
                // nothing can be shown.
                EXPECT_EQ(valid, frame > 0);
                // Checked before any output copy, so these two blits come from recording the input
                // copy and the dispatch.
                EXPECT_EQ(g_blitFilters, (std::vector<VkFilter>{VK_FILTER_LINEAR, VK_FILTER_LINEAR}));
                // Runs only after the wait, because it reads bytes that the submitted commands
                // write.
                const bool cut = detect_scene_cut(g, 0.15f);
                EXPECT_FALSE(cut);
                const uint32_t count = valid && !cut ? frames : 0;
                for (uint32_t i = 0; i < count; ++i) {
                    commandList->begin();
                    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
                    b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
                    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
                    // The whole swap image is overwritten by the output copy, so its old contents
                    // and layout don't matter.
                    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
                    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                    b.image = swapImage.handle();
                    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                    vkCmdPipelineBarrier(cmd(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                         nullptr, 0, nullptr, 1, &b);
                    // Generated frames are numbered from 0 and run from oldest to newest. Each
                    // gets its own submission here, and its result is read back before the next
                    // one overwrites the swap image.
                    record_output_copy(g, cmd(), i, swapImage.handle(), {0, 0}, {256, 144});
                    submitAndWait();
                    const uint32_t texel = first_texel(
                        *this, *this->device, cmd(), swapImage.handle(), [&] { commandList->begin(); },
                        [&] { submitAndWait(); });
                    // mix(previous, current, (i + 1) / (n + 1)) on each colour channel.
                    const float t = static_cast<float>(i + 1) / static_cast<float>(frames + 1);
                    // Both greys are first rounded to the 8-bit values the images hold. For frame
                    // 1, 0.30 and 0.43 become 77 and 110; with three generated frames t is 0.25,
                    // 0.5 and 0.75, giving 85, 94 and 102. The tolerance of 1 covers rounding
                    // differences.
                    const float previous = std::round(greys[frame - 1] * 255.0f);
                    const float current = std::round(greys[frame] * 255.0f);
                    const int expected = static_cast<int>(std::lround(previous + (current - previous) * t));
                    // Red sits in the lowest byte of the texel, then green and blue; alpha is left
                    // out of the comparison.
                    for (int channel = 0; channel < 3; ++channel)
                        EXPECT_NEAR(static_cast<int>((texel >> (8 * channel)) & 0xFF), expected, 1)
                            << (performance ? "Performance" : "Quality") << " G=" << frames << " frame " << frame
                            << " generated " << i;
                }
                // With three generated frames, frame 0 leaves 2 filters in the list and each later
                // frame 5. The output copies use NEAREST because they go to an image of the
                // generator's own size.
                EXPECT_EQ(g_blitFilters.size(), 2u + count);
                for (size_t k = 2; k < g_blitFilters.size(); ++k) EXPECT_EQ(g_blitFilters[k], VK_FILTER_NEAREST);
            }
            // An index at the generated-frame count records nothing.
            PointerSwap swap;
            g_realBlit = vkCmdBlitImage;
            swap.swap(vkCmdBlitImage, &recording_blit);
            g_blitFilters.clear();
            // The valid indices are 0 to frames - 1, so this is the first one past the end. The
            // null command buffer adds to the check, as no command could be recorded into it.
            record_output_copy(g, VK_NULL_HANDLE, frames, swapImage.handle(), {0, 0}, {256, 144});
            EXPECT_TRUE(g_blitFilters.empty());
        }
    }
}

}  // namespace
