// Recording one presented frame (input copy plus dispatch) of the Quality chain with three generated
// frames at 1920 x 1080, against the floor: the same 232 barrier, bind, bind, dispatch groups recorded in
// a bare loop. The command functions are no-ops in both, so only the host's recording work is measured;
// the frame must stay within 1.5 times the floor and allocate nothing after the first frame. Beside
// them, the scene measurement against a plain sum over the 9216 readback bytes (at most 2 times).
#include "lsfg/frame_generator.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lsfg_testing/pass_shaders.hpp"
#include "platform/testing/allocation_counter.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

namespace {

void VKAPI_PTR no_barrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t,
                          const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t,
                          const VkImageMemoryBarrier* b) {
    benchmark::DoNotOptimize(b);
}
// One group as the chain records it: the images of its barrier command, its pipeline, set and groups.
struct Group {
    std::vector<VkImage> images;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    uint32_t x = 0, y = 0;
};
std::vector<Group> g_groups;
std::vector<VkImage> g_lastBarrier;
void VKAPI_PTR capture_barrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t,
                               const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t n,
                               const VkImageMemoryBarrier* b) {
    g_lastBarrier.clear();
    for (uint32_t i = 0; i < n; ++i) g_lastBarrier.push_back(b[i].image);
}
void VKAPI_PTR capture_bind_pipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline p) {
    g_groups.push_back({g_lastBarrier, p});
}
void VKAPI_PTR capture_bind_sets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout l, uint32_t, uint32_t,
                                 const VkDescriptorSet* s, uint32_t, const uint32_t*) {
    g_groups.back().layout = l;
    g_groups.back().set = s[0];
}
void VKAPI_PTR capture_dispatch(VkCommandBuffer, uint32_t x, uint32_t y, uint32_t) {
    g_groups.back().x = x;
    g_groups.back().y = y;
}

void VKAPI_PTR no_bind_pipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline p) { benchmark::DoNotOptimize(p); }
void VKAPI_PTR no_bind_sets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t, uint32_t,
                            const VkDescriptorSet* s, uint32_t, const uint32_t*) {
    benchmark::DoNotOptimize(s);
}
void VKAPI_PTR no_dispatch(VkCommandBuffer, uint32_t x, uint32_t, uint32_t) { benchmark::DoNotOptimize(x); }
void VKAPI_PTR no_blit(VkCommandBuffer, VkImage, VkImageLayout, VkImage, VkImageLayout, uint32_t, const VkImageBlit* r,
                       VkFilter) {
    benchmark::DoNotOptimize(r);
}
void VKAPI_PTR no_clear(VkCommandBuffer, VkImage, VkImageLayout, const VkClearColorValue* c, uint32_t,
                        const VkImageSubresourceRange*) {
    benchmark::DoNotOptimize(c);
}
void VKAPI_PTR no_copy(VkCommandBuffer, VkImage, VkImageLayout, VkBuffer, uint32_t, const VkBufferImageCopy* r) {
    benchmark::DoNotOptimize(r);
}

// The loader unloads the driver and the layers with the last instance; kept loaded, the allocations
// they keep to the end can be named (and suppressed) by library in the leak report.
struct KeepVulkanLibrariesLoaded {
    KeepVulkanLibrariesLoaded() {
        for (const char* name :
             {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so"})
            dlopen(name, RTLD_NOW | RTLD_NODELETE);
    }
} keepVulkanLibrariesLoaded;

// The renderer's device and one Quality generator, G = 3, 1920 x 1080.
struct Setup {
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface->createDevice("");
    lsfg::FrameGeneratorPtr generator;

    Setup() {
        auto* vk = static_cast<tessera::VulkanDevice*>(device.get());
        lsfg::Settings settings;
        settings.generatedFrames = 3;
        std::string error;
        generator = lsfg::FrameGenerator::create(vk->physicalDevice, vk->vk, lsfg_testing::pass_stand_in_map(),
                                                 settings, {1920, 1080}, error);
        if (!generator) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        // One frame recorded with capturing functions gives the floor's groups.
        vkCmdClearColorImage = no_clear;
        vkCmdBlitImage = no_blit;
        vkCmdCopyImageToBuffer = no_copy;
        vkCmdPipelineBarrier = capture_barrier;
        vkCmdBindPipeline = capture_bind_pipeline;
        vkCmdBindDescriptorSets = capture_bind_sets;
        vkCmdDispatch = capture_dispatch;
        dispatch_frame_generation(generator, VK_NULL_HANDLE);
        vkCmdPipelineBarrier = no_barrier;
        vkCmdBindPipeline = no_bind_pipeline;
        vkCmdBindDescriptorSets = no_bind_sets;
        vkCmdDispatch = no_dispatch;
        vkCmdBlitImage = no_blit;
        vkCmdCopyImageToBuffer = no_copy;
        vkCmdClearColorImage = no_clear;
    }
};

// Kept until the process ends: destroying the instance at exit unloads the validation layer, whose
// remaining allocations the leak checker could then no longer name by library.
Setup& setup() {
    static Setup& s = *new Setup;
    return s;
}

void BM_RecordPresentedFrame(benchmark::State& state) {
    const lsfg::FrameGeneratorPtr& g = setup().generator;
    const VkImage source = g->sceneImage.handle();
    record_input_copy(g, VK_NULL_HANDLE, source, {1920, 1080});
    dispatch_frame_generation(g, VK_NULL_HANDLE);
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) {
        record_input_copy(g, VK_NULL_HANDLE, source, {1920, 1080});
        benchmark::DoNotOptimize(dispatch_frame_generation(g, VK_NULL_HANDLE));
    }
    state.counters["allocs"] = static_cast<double>(platform::testing::allocation_count.load() - before);
}
BENCHMARK(BM_RecordPresentedFrame);

void BM_RecordBareDispatches(benchmark::State& state) {
    setup();
    // 34 groups once per presented frame and 66 per generated frame: 232 with three generated frames,
    // each barrier filled from a flat list as the chain fills it from its images.
    const std::vector<Group>& groups = g_groups;
    if (groups.size() != 232) state.SkipWithError("unexpected group count");
    std::array<VkImageMemoryBarrier, 32> barriers;
    for (auto _ : state) {
        for (const Group& group : groups) {
            uint32_t n = 0;
            for (const VkImage image : group.images) {
                VkImageMemoryBarrier& b = barriers[n++];
                b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
                b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
                b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
                b.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
                b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.image = image;
                b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            }
            vkCmdPipelineBarrier(VK_NULL_HANDLE, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, n, barriers.data());
            vkCmdBindPipeline(VK_NULL_HANDLE, VK_PIPELINE_BIND_POINT_COMPUTE, group.pipeline);
            vkCmdBindDescriptorSets(VK_NULL_HANDLE, VK_PIPELINE_BIND_POINT_COMPUTE, group.layout, 0, 1, &group.set, 0,
                                    nullptr);
            vkCmdDispatch(VK_NULL_HANDLE, group.x, group.y, 1);
        }
    }
}
BENCHMARK(BM_RecordBareDispatches);

void BM_MeasureSceneChange(benchmark::State& state) {
    std::vector<uint8_t> readback(9216);
    for (size_t i = 0; i < readback.size(); ++i) readback[i] = static_cast<uint8_t>(i * 7);
    lsfg::FrameGeneratorPtr g(new lsfg::FrameGenerator());
    g->sceneMapped = readback.data();
    for (auto _ : state) {
        g->readbackPending = true;
        benchmark::DoNotOptimize(measure_scene_change(g));
    }
}
BENCHMARK(BM_MeasureSceneChange);

void BM_SumReadbackBytes(benchmark::State& state) {
    std::vector<uint8_t> readback(9216);
    for (size_t i = 0; i < readback.size(); ++i) readback[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readback.data());
        uint32_t sum = 0;
        for (const uint8_t byte : readback) sum += byte;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumReadbackBytes);

}  // namespace
