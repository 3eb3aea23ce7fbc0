/*
 * Checks the chain's wiring mostly without running it: the objects are built on a real device,
 * then Vulkan's global command pointers are swapped for functions that log their arguments while a
 * frame is recorded. Pipeline handles are turned back into shader names through the cache, which
 * makes order, barriers and set choice comparable with expectations. A second pair of hooks counts
 * descriptors during construction and still forwards to the driver. The last test submits real
 * command buffers.
 */
#include "lsfg/context.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lsfg_testing/pass_shaders.hpp"
#include "vulkan_test_env.hpp"

namespace {

using namespace LSFG;

// Replaces global function pointers for the length of a scope. The destructor puts them back even
// when a failed ASSERT or an exception leaves the test early, so later tests get the real
// functions.
class PointerSwap {
public:
    template <typename F>
    void swap(F& pointer, F replacement) {
        saved_.push_back({reinterpret_cast<void**>(&pointer), reinterpret_cast<void*>(pointer)});
        pointer = replacement;
    }
    ~PointerSwap() {
        // Undone in reverse, so a pointer swapped twice ends with its first value rather than the
        // first replacement.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) *it->first = it->second;
    }

private:
    std::vector<std::pair<void**, void*>> saved_;
};

// What recording put into the command buffer, without a GPU.
struct Recorded {
    // The entries of pipelines and batches share an index, since one bind adds to both.
    std::vector<VkPipeline> pipelines;
    std::vector<VkDescriptorSet> sets;
    std::vector<std::array<uint32_t, 3>> dispatches;
    std::vector<std::vector<VkImage>> barriers;  // one entry per barrier command
    std::vector<std::vector<VkImage>> batches;   // the barrier command just before each pipeline bind
    int clears = 0;
};
// Global because the hooks are plain function pointers and can carry no state of their own.
Recorded g_recorded;

void VKAPI_PTR record_bind_pipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline p) {
    g_recorded.pipelines.push_back(p);
    // A pass records its barrier before it binds, so the newest barrier command belongs to this
    // step. The list is copied, because later barriers make the outer vector grow.
    g_recorded.batches.push_back(g_recorded.barriers.empty() ? std::vector<VkImage>{} : g_recorded.barriers.back());
}
void VKAPI_PTR record_bind_sets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t, uint32_t,
                                const VkDescriptorSet* sets, uint32_t, const uint32_t*) {
    g_recorded.sets.push_back(sets[0]);
}
void VKAPI_PTR record_dispatch(VkCommandBuffer, uint32_t x, uint32_t y, uint32_t z) {
    g_recorded.dispatches.push_back({x, y, z});
}
void VKAPI_PTR record_barrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t,
                              const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t n,
                              const VkImageMemoryBarrier* b) {
    std::vector<VkImage> images;
    for (uint32_t i = 0; i < n; ++i) images.push_back(b[i].image);
    // Added even when the command holds no image barrier, so the size of this list is the number
    // of barrier commands.
    g_recorded.barriers.push_back(images);
}
void VKAPI_PTR record_clear(VkCommandBuffer, VkImage, VkImageLayout, const VkClearColorValue*, uint32_t,
                            const VkImageSubresourceRange*) {
    ++g_recorded.clears;
}

// Descriptors per type of every layout made, and the sum over every set allocated.
std::map<VkDescriptorSetLayout, std::map<VkDescriptorType, uint64_t>> g_layouts;
std::map<VkDescriptorType, uint64_t> g_allocated;
uint64_t g_setsAllocated = 0;
// The driver's functions, to which the counting hooks forward. They are stored before the swap;
// stored after it, each hook would call itself without end.
PFN_vkCreateDescriptorSetLayout g_realLayout = nullptr;
PFN_vkAllocateDescriptorSets g_realAllocate = nullptr;
VkResult VKAPI_PTR counting_layout(VkDevice d, const VkDescriptorSetLayoutCreateInfo* info,
                                   const VkAllocationCallbacks* a, VkDescriptorSetLayout* out) {
    const VkResult result = g_realLayout(d, info, a, out);
    auto& counts = g_layouts[*out];
    // A driver may give a new layout the handle of a destroyed one, so counts left from the
    // earlier layout are dropped.
    counts.clear();
    // Counts one descriptor per binding, as a BindingList numbers each descriptor with a binding
    // of its own.
    for (uint32_t i = 0; i < info->bindingCount; ++i) counts[info->pBindings[i].descriptorType] += 1;
    return result;
}
// Adds up requests before forwarding them. Nothing is subtracted when sets are freed, so the
// totals can still be read after the context is gone.
VkResult VKAPI_PTR counting_allocate(VkDevice d, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* out) {
    for (uint32_t i = 0; i < info->descriptorSetCount; ++i) {
        for (const auto& [type, count] : g_layouts[info->pSetLayouts[i]]) g_allocated[type] += count;
        ++g_setsAllocated;
    }
    return g_realAllocate(d, info, out);
}

class LsfgChain : public tessera::testing::VulkanTest {
protected:
    // The shared core as the frame generator fills it, with the stand-in shaders.
    std::unique_ptr<SharedCore> makeCore(bool performance, uint64_t generated, const lsfg::ShaderMap* map = nullptr) {
        auto core = std::make_unique<SharedCore>();
        core->device = {vulkanDevice()->vk, vulkanDevice()->physicalDevice};
        core->descriptorPool = Core::DescriptorPool(core->device, descriptor_pool_sizes(performance, generated));
        core->generatedFrames = generated;
        core->resourceCache.flowScale = 1.0f;
        const lsfg::ShaderMap* shaders = map != nullptr ? map : &lsfg_testing::pass_stand_in_map();
        // Captures the map by pointer, so a map passed by a test must outlive the core. An unknown
        // name yields no bytes, which the cache turns into an exception.
        core->shaderCache.loader = [shaders](const std::string& name) {
            const auto found = shaders->find(name);
            return found == shaders->end() ? std::vector<uint8_t>{} : found->second;
        };
        return core;
    }
    // Pipeline handle to shader name, from the cache that built them.
    static std::map<VkPipeline, std::string> names(const SharedCore& core) {
        // Call this after the context is built: the passes fill the pipeline cache in their
        // constructors, and before that the result is empty.
        std::map<VkPipeline, std::string> out;
        for (const auto& [name, pipeline] : core.shaderCache.pipelines) out[pipeline.handle()] = name;
        return out;
    }
};

// Records one frame with the command calls captured.
template <typename C>
Recorded record_frame(C& context, uint64_t generated) {
    PointerSwap swap;
    swap.swap(vkCmdBindPipeline, &record_bind_pipeline);
    swap.swap(vkCmdBindDescriptorSets, &record_bind_sets);
    swap.swap(vkCmdDispatch, &record_dispatch);
    swap.swap(vkCmdPipelineBarrier, &record_barrier);
    swap.swap(vkCmdClearColorImage, &record_clear);
    g_recorded = {};
    // A null command buffer works here only because the command functions a frame calls are all
    // swapped. A pass that starts using another Vulkan command needs a hook for it above.
    context.record(VK_NULL_HANDLE, generated);
    return g_recorded;
}

std::vector<std::string> expected_order(bool performance, uint64_t generated) {
    const std::string p = performance ? "p_" : "";
    // Appends one name per step, such as p_beta[0] to p_beta[4] for a count of 5. A name carries
    // no level, because all levels share the pipeline cached under it.
    const auto steps = [&](std::vector<std::string>& out, const std::string& pass, int count) {
        for (int k = 0; k < count; ++k) out.push_back(p + pass + "[" + std::to_string(k) + "]");
    };
    std::vector<std::string> order = {p + "mipmaps"};
    for (int level = 0; level < 7; ++level) steps(order, "alpha", 4);
    steps(order, "beta", 5);
    for (uint64_t i = 0; i < generated; ++i) {
        for (int g = 0; g < 5; ++g) steps(order, "gamma", 5);
        // The first delta comes after five gammas, as it needs the fifth one's level; from there
        // gamma and delta alternate down to level 0.
        steps(order, "delta", 10);
        steps(order, "gamma", 5);
        steps(order, "delta", 10);
        steps(order, "gamma", 5);
        steps(order, "delta", 10);
        order.push_back(p + "generate");
    }
    return order;
}

TEST(LsfgDescriptorNeeds, PoolCoversEveryChainAndNeverShrinksBelowTheUsualSizes) {
    for (uint64_t g = 1; g <= 7; ++g) {
        const Core::DescriptorPoolSizes performance = descriptor_pool_sizes(true, g);
        const Core::DescriptorPoolSizes quality = descriptor_pool_sizes(false, g);
        // 91 is 17 + 74 for Performance; the 165 below is 17 + 2 * 74 for Quality, which has twice
        // the images per ring slot.
        EXPECT_EQ(performance.sampledImages, std::max<uint64_t>(4096, 91 + 339 * g)) << g;
        EXPECT_EQ(quality.sampledImages, std::max<uint64_t>(4096, 165 + 567 * g)) << g;
        EXPECT_GE(quality.maxSets, 16384u);
        EXPECT_GE(quality.samplers, 4096u);
    }
    // 165 + 567 * 7 = 4134 is above the floor of 4096. With six generated frames the need is 3567,
    // and the floor applies again.
    EXPECT_EQ(descriptor_pool_sizes(false, 7).sampledImages, 4134u);
    EXPECT_EQ(descriptor_pool_sizes(true, 1).sampledImages, 4096u);
}

// Holds the sizing formulas against what the passes really allocate. Each need is a constant plus
// a multiple of g, so the two values of g check both parts: the sets must be 144 for g = 1 and 237
// for g = 2.
TEST_F(LsfgChain, ChainsAllocateWhatThePoolIsSizedFor) {
    for (const bool performance : {true, false}) {
        for (const uint64_t g : {1u, 2u}) {
            // Declared before the core, so it is destroyed last and the hooks stay in place for
            // the whole life of the chain.
            PointerSwap swap;
            g_realLayout = vkCreateDescriptorSetLayout;
            g_realAllocate = vkAllocateDescriptorSets;
            swap.swap(vkCreateDescriptorSetLayout, &counting_layout);
            swap.swap(vkAllocateDescriptorSets, &counting_allocate);
            g_layouts.clear();
            g_allocated.clear();
            g_setsAllocated = 0;
            auto core = makeCore(performance, g);
            if (performance) {
                PerformanceContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
            } else {
                QualityContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
            }
            // Without the floor of the usual sizes, the pool's counts are exactly the chain's need.
            const uint64_t c = performance ? 1 : 2;
            EXPECT_EQ(g_allocated[VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE], 17 + 74 * c + (performance ? 339 : 567) * g);
            EXPECT_EQ(g_allocated[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE], 32 + 70 * c + (performance ? 183 : 261) * g);
            EXPECT_EQ(g_allocated[VK_DESCRIPTOR_TYPE_SAMPLER], 51 + 147 * g);
            EXPECT_EQ(g_allocated[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], 3 + 54 * g);
            EXPECT_EQ(g_setsAllocated, 51 + 93 * g);
        }
    }
}

TEST_F(LsfgChain, PassesRecordInChainOrderWithTheirIndices) {
    for (const bool performance : {true, false}) {
        for (const uint64_t g : {1u, 3u}) {
            auto core = makeCore(performance, g);
            std::vector<std::string> order;
            std::map<VkPipeline, std::string> byHandle;
            if (performance) {
                PerformanceContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
                byHandle = names(*core);
                const Recorded r = record_frame(context, g);
                for (const VkPipeline p : r.pipelines) order.push_back(byHandle[p]);
                // Each dispatch has one barrier command and each clear adds two more. With one
                // generated frame that is 100 dispatches, 2 clears and 104 barriers.
                EXPECT_EQ(r.dispatches.size(), r.barriers.size() - 2 * static_cast<size_t>(r.clears));
                EXPECT_EQ(context.frameCount, 1u);
            } else {
                QualityContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
                byHandle = names(*core);
                const Recorded r = record_frame(context, g);
                for (const VkPipeline p : r.pipelines) order.push_back(byHandle[p]);
                EXPECT_EQ(context.frameCount, 1u);
            }
            EXPECT_EQ(order, expected_order(performance, g)) << performance << " " << g;
            // With three generated frames: 34 dispatches per presented frame, 66 per generated frame.
            EXPECT_EQ(order.size(), 34 + 66 * g);
        }
    }
}

TEST_F(LsfgChain, ContextWiresPyramidLevelsAndOptionalInputs) {
    auto core = makeCore(true, 1);
    PerformanceContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
    const std::map<VkPipeline, std::string> byHandle = names(*core);
    const Recorded first = record_frame(context, 1);
    // gamma[0] and delta[0] have no coarser input: each clears its blank image once, in the first frame.
    EXPECT_EQ(first.clears, 2);
    const auto& pyramid = context.beta.pyramid();
    // Each step's barrier batch, by shader name.
    std::map<std::string, std::vector<std::vector<VkImage>>> barriersOf;
    // Steps are appended in recording order. With a single generated frame, entry i under a gamma
    // or delta name therefore belongs to gamma[i] or delta[i]; with more frames the entries would
    // repeat.
    for (size_t d = 0; d < first.pipelines.size(); ++d)
        barriersOf[byHandle.at(first.pipelines[d])].push_back(first.batches[d]);
    // Step 4 of gamma[i] reads the level image just before writing the output.
    const auto& gamma4 = barriersOf["p_gamma[4]"];
    ASSERT_EQ(gamma4.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        // gamma[0] and gamma[1] both expect pyramid[5]; after that the level falls by one per
        // pass, to 0 for gamma[6].
        const size_t level = i == 0 ? 5 : 6 - i;
        const auto& images = gamma4[i];
        ASSERT_GE(images.size(), 2u);
        EXPECT_EQ(images[images.size() - 2], pyramid[level].handle()) << i;
        EXPECT_EQ(images.back(), context.gamma[i].output().handle()) << i;
        // gamma[i] reads the previous gamma result, gamma[0] has none: B[0..1] (+ previous) + level + output.
        EXPECT_EQ(images.size(), i == 0 ? 4u : 5u) << i;
        if (i > 0) {
            EXPECT_EQ(images[2], context.gamma[i - 1].output().handle()) << i;
        }
    }
    // Step 9 of delta[j] reads the coarser delta's second result, except delta[0].
    const auto& delta9 = barriersOf["p_delta[9]"];
    ASSERT_EQ(delta9.size(), 3u);
    // One image fewer than the other two, because the optional coarser result is left out of the
    // list.
    EXPECT_EQ(delta9[0].size(), 3u);
    for (size_t j = 1; j < 3; ++j) {
        ASSERT_EQ(delta9[j].size(), 4u);
        EXPECT_EQ(delta9[j][2], context.delta[j - 1].outputs()[1].handle());
    }
    // Generate reads both inputs, gamma[6]'s result and delta[2]'s results.
    const auto& generate = barriersOf["p_generate"];
    ASSERT_EQ(generate.size(), 1u);
    const std::vector<VkImage> generateReads = {
        context.inputImages[0].handle(),        context.inputImages[1].handle(),
        context.gamma[6].output().handle(),     context.delta[2].outputs()[0].handle(),
        context.delta[2].outputs()[1].handle(), context.generate.outputs()[0].handle()};
    // Compares the order as well as the content. The last image is the output that the step
    // writes.
    EXPECT_EQ(generate[0], generateReads);
    // The first mipmaps barrier reads input 0.
    EXPECT_EQ(first.barriers[0][0], context.inputImages[0].handle());

    // Set parity: mipmaps and generate alternate with the frame count, alpha's ring set cycles by 3.
    std::vector<Recorded> frames = {first};
    // Records frame counts 1 to 3. The fourth frame is needed to see a cycle of three return to
    // its start.
    for (int f = 1; f < 4; ++f) frames.push_back(record_frame(context, 1));
    EXPECT_EQ(frames[1].clears, 0);
    EXPECT_EQ(frames[1].barriers[0][0], context.inputImages[1].handle());
    EXPECT_EQ(frames[2].barriers[0][0], context.inputImages[0].handle());
    EXPECT_NE(frames[0].sets[0], frames[1].sets[0]);
    EXPECT_EQ(frames[0].sets[0], frames[2].sets[0]);
    EXPECT_NE(frames[0].sets.back(), frames[1].sets.back());
    EXPECT_EQ(frames[0].sets.back(), frames[2].sets.back());
    // alpha[6]'s step 3 is the fifth bind of the frame.
    EXPECT_NE(frames[0].sets[4], frames[1].sets[4]);
    // Frame 2 must differ from frame 0, which rules out a cycle of two; frame 3 must match it,
    // which confirms three.
    EXPECT_NE(frames[0].sets[4], frames[2].sets[4]);
    EXPECT_EQ(frames[0].sets[4], frames[3].sets[4]);
    EXPECT_EQ(context.frameCount, 4u);
}

TEST_F(LsfgChain, GeneratedFramesGetTheirTimesAndNoIndexBeyondTheCount) {
    auto core = makeCore(true, 3);
    PerformanceContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
    const size_t buffers = core->resourceCache.constantBuffers.size();
    // Three generated frames sit at 1/4, 2/4 and 3/4 between the inputs. Asking for these times
    // again must find existing entries, so an unchanged cache size proves that the passes were
    // built with exactly these values.
    for (const float t : {0.25f, 0.5f, 0.75f})
        core->resourceCache.findOrCreateConstantBuffer(core->device, t, false, false);
    EXPECT_EQ(core->resourceCache.constantBuffers.size(), buffers);
    // The valid indices are 0 to 2. The gamma and delta tried here have a coarser input, so no
    // blank image has to be cleared and only the barrier hook is needed.
    for (const auto& record :
         std::vector<std::function<void()>>{[&] { context.gamma[1].record(VK_NULL_HANDLE, 0, 3); },
                                            [&] { context.delta[1].record(VK_NULL_HANDLE, 0, 3); },
                                            [&] { context.generate.record(VK_NULL_HANDLE, 0, 3); }}) {
        PointerSwap swap;
        swap.swap(vkCmdPipelineBarrier, &record_barrier);
        g_recorded = {};
        try {
            record();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript");
        }
        // The index must be checked before anything is recorded, so that a refused call leaves no
        // half-recorded step in the command buffer.
        EXPECT_TRUE(g_recorded.barriers.empty());
    }
}

TEST_F(LsfgChain, SizesOfTheFullHdChain) {
    auto core = makeCore(true, 1);
    PerformanceContext context(*core, {1920, 1080}, VK_FORMAT_R8G8B8A8_UNORM);
    const Recorded r = record_frame(context, 1);
    // These counts match one group per 64 pixels, rounded up so the edge is covered: 1920 / 64 =
    // 30 and 1080 / 64 = 16.9, hence 17. Generate matches 16 pixels per group: 120 and 67.5, hence
    // 68.
    const std::array<uint32_t, 3> mipmaps = {30, 17, 1};
    const std::array<uint32_t, 3> generate = {120, 68, 1};
    EXPECT_EQ(r.dispatches.front(), mipmaps);
    EXPECT_EQ(r.dispatches.back(), generate);
    // The smallest pyramid level matches a division by 128 that rounds down: 1920 / 128 = 15 and
    // 1080 / 128 = 8.4, hence 8.
    EXPECT_EQ(context.beta.pyramid()[5].extent().width, 15u);
    EXPECT_EQ(context.beta.pyramid()[5].extent().height, 8u);
}

TEST_F(LsfgChain, MissingShaderFailsOnlyTheChainThatNeedsIt) {
    lsfg::ShaderMap map = lsfg_testing::pass_stand_in_map();
    // Only the Performance name is removed. The map is declared ahead of both cores because their
    // loaders point into it.
    map.erase("p_mipmaps");
    {
        auto core = makeCore(true, 1, &map);
        try {
            PerformanceContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Shader code is empty: p_mipmaps");
        }
    }
    // A new core with the same incomplete map: Quality asks for names without the prefix and never
    // notices the gap.
    auto core = makeCore(false, 1, &map);
    QualityContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
    // Whatever the failed chain made is gone when the device goes (checked on tear-down).
}

TEST_F(LsfgChain, QualityWithSevenGeneratedFramesBuilds) {
    // This is the one combination that needs more sampled images than the usual 4096, so it builds
    // only if the pool really grows with the chain.
    auto core = makeCore(false, 7);
    QualityContext context(*core, {64, 36}, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(context.generate.outputs().size(), 7u);
}

TEST_F(LsfgChain, ChainRunsOnTheGpuWithValidationSilent) {
    for (const bool performance : {true, false}) {
        auto core = makeCore(performance, 2);
        const VkCommandBuffer cmd = static_cast<tessera::VulkanCommandList*>(commandList.get())->vk;
        const auto run = [&](auto& context) {
            // The second frame takes the other input and the other mipmaps and generate sets, and
            // runs without the clears of the first.
            for (int frame = 0; frame < 2; ++frame) {
                commandList->begin();
                context.record(cmd, 2);
                // Waiting is required before the command list begins again, and before the context
                // and its images are destroyed after the last frame.
                submitAndWait();
            }
        };
        if (performance) {
            PerformanceContext context(*core, {96, 64}, VK_FORMAT_R8G8B8A8_UNORM);
            run(context);
        } else {
            QualityContext context(*core, {96, 64}, VK_FORMAT_R8G8B8A8_UNORM);
            run(context);
        }
    }
}

}  // namespace
