/*
 * Exercises the Vulkan wrappers, the shader cache and the resource cache of LSFG on a real device.
 * To force a failure or see what a wrapper passes to Vulkan, a test swaps one of volk's function
 * pointers for a replacement defined here and puts it back when its PointerSwap goes out of scope.
 * The replacements take no context argument, so they talk to the tests through file-level globals,
 * which a test has to set or clear before the call it wants to observe. Leaks and wrong
 * destruction order are not asserted in the test bodies; they are left to the validation layer at
 * tear-down.
 */
#include "lsfg/core.hpp"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/testing/assembler.hpp"
#include "lsfg/shader_import.hpp"
#include "lsfg_testing/pe_writer.hpp"
#include "vulkan_test_env.hpp"

namespace {

using namespace LSFG;

// Swaps volk's global pointers for the length of one test and puts them back in reverse order.
class PointerSwap {
public:
    // Stores the address of the pointer along with its present value, both cast to untyped
    // pointers so that functions of different signatures fit in one list. The referenced pointer
    // must outlive this object, which holds for volk's globals.
    template <typename F>
    void swap(F& pointer, F replacement) {
        saved_.push_back({reinterpret_cast<void**>(&pointer), reinterpret_cast<void*>(pointer)});
        pointer = replacement;
    }
    // Reverse order matters when one pointer is swapped twice: the second entry holds the first
    // replacement, so the real function has to be written last. Being a destructor, it also runs
    // when an ASSERT leaves the test early.
    ~PointerSwap() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) *it->first = it->second;
    }

private:
    std::vector<std::pair<void**, void*>> saved_;
};

// Read at call time by every instantiation of Failing, so one assignment changes what an installed
// replacement returns. VK_SUCCESS is a useful value too: the call then claims success while its
// output handle stays unwritten.
VkResult g_result = VK_SUCCESS;
int g_allocations = 0;

// A stand-in for any VkResult-returning call that fails with g_result and writes nothing.
template <typename>
struct Failing;
// Takes the parameter list out of a PFN type, so that call has exactly the signature volk's
// pointer expects and can be assigned to it without a cast.
template <typename... A>
struct Failing<VkResult(VKAPI_PTR*)(A...)> {
    static VkResult VKAPI_PTR call(A...) { return g_result; }
};

// Must be filled from volk's pointer before the swap. Filled afterwards it would hold
// counting_allocate itself, which would then call itself without end.
PFN_vkAllocateMemory g_realAllocate = nullptr;
VkResult VKAPI_PTR counting_allocate(VkDevice d, const VkMemoryAllocateInfo* i, const VkAllocationCallbacks* a,
                                     VkDeviceMemory* m) {
    ++g_allocations;
    return g_realAllocate(d, i, a, m);
}

PFN_vkGetPhysicalDeviceMemoryProperties g_realProperties = nullptr;
// Property bits to hide from each memory type. Zero leaves the types as the driver reported them.
VkMemoryPropertyFlags g_strip = 0;
bool g_noTypes = false;
// Asks the driver first and then edits its answer. With g_noTypes the count becomes 0, so the loop
// below has nothing to strip.
void VKAPI_PTR edited_properties(VkPhysicalDevice p, VkPhysicalDeviceMemoryProperties* out) {
    g_realProperties(p, out);
    if (g_noTypes) out->memoryTypeCount = 0;
    for (uint32_t i = 0; i < out->memoryTypeCount; ++i) out->memoryTypes[i].propertyFlags &= ~g_strip;
}

PFN_vkCreateDescriptorSetLayout g_realLayout = nullptr;
// Holds copies of the binding structs, because the array in the create info belongs to the caller
// and need not exist after the call. assign replaces the old content, so an empty list leaves this
// empty rather than showing the previous layout.
std::vector<VkDescriptorSetLayoutBinding> g_layoutBindings;
VkResult VKAPI_PTR recording_layout(VkDevice d, const VkDescriptorSetLayoutCreateInfo* i,
                                    const VkAllocationCallbacks* a, VkDescriptorSetLayout* l) {
    g_layoutBindings.assign(i->pBindings, i->pBindings + i->bindingCount);
    return g_realLayout(d, i, a, l);
}

// Grows over successive calls until a test clears it. The separate call counter tells one call
// with three barriers from three calls with one each.
std::vector<VkImageMemoryBarrier> g_barriers;
int g_barrierCalls = 0;
// Does not forward to the driver, which is why tests can record into VK_NULL_HANDLE while it is
// installed. Stage masks, memory barriers and buffer barriers are dropped.
void VKAPI_PTR recording_barrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags,
                                 uint32_t, const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t n,
                                 const VkImageMemoryBarrier* b) {
    ++g_barrierCalls;
    g_barriers.insert(g_barriers.end(), b, b + n);
}

const std::vector<uint8_t>& stand_in_module() {
    // Translation runs on first use and the result is kept for the rest of the process, so the
    // tests share one vector by reference.
    static const std::vector<uint8_t> code = [] {
        lsfg::ShaderMap map;
        std::string error;
        translate_lossless_shaders(lsfg_testing::stand_in_dll(), map, error);
        return map["mipmaps"];
    }();
    return code;
}

// A compute shader that declares no resource at all, for pipelines made without a binding list.
const std::vector<uint8_t>& bare_module() {
    static const std::vector<uint8_t> code = [] {
        using namespace dxbc_testing;
        Program p;
        Instruction group;
        group.op = DxbcOpcode::DclThreadGroup;
        group.immediates = {8, 8, 1};
        p.add(group);
        Instruction ret;
        ret.op = DxbcOpcode::Ret;
        p.add(ret);
        const std::vector<uint8_t> shader =
            Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, p.tokens())).build();
        std::vector<lsfg_testing::PeResource> resources;
        // The same shader goes under each resource id, so it does not matter which of them the
        // translator reads for "mipmaps".
        for (const uint32_t id : lsfg_testing::shader_resource_ids()) resources.push_back({id, {shader}});
        lsfg::ShaderMap map;
        std::string error;
        translate_lossless_shaders(lsfg_testing::write_dll(resources), map, error);
        return map["mipmaps"];
    }();
    return code;
}

// The stand-in's interface: constant buffer, sampler, texture, storage image.
const Core::BindingList kStandInBindings = {{1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
                                            {1, VK_DESCRIPTOR_TYPE_SAMPLER},
                                            {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
                                            {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}};

// The storage and sampled bits serve the shader bindings. The transfer source bit is what allows
// the last test to copy its target into a readback buffer.
constexpr uint32_t kStorageUsage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Adapts the general Vulkan fixture to the wrappers. The helpers read the fixture's device and
// command list at each call and keep no state of their own.
class LsfgCore : public tessera::testing::VulkanTest {
protected:
    Core::Device core() const { return {vulkanDevice()->vk, vulkanDevice()->physicalDevice}; }
    Core::Image image(uint32_t w = 8, uint32_t h = 8) const {
        return Core::Image(core(), {w, h}, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage, VK_IMAGE_ASPECT_COLOR_BIT);
    }
    VkCommandBuffer cmd() const { return static_cast<tessera::VulkanCommandList*>(commandList.get())->vk; }
    // Reads back what a constructor wrote. No invalidate is needed after mapping, since buffers
    // require host-coherent memory, as the memory type test shows. Vulkan forbids mapping memory
    // that is already mapped, so this also relies on the Buffer constructor leaving it unmapped.
    std::vector<uint8_t> bufferBytes(const Core::Buffer& buffer) const {
        std::vector<uint8_t> bytes(buffer.size());
        void* mapped = nullptr;
        EXPECT_EQ(vkMapMemory(core().device, buffer.memory(), 0, buffer.size(), 0, &mapped), VK_SUCCESS);
        std::memcpy(bytes.data(), mapped, bytes.size());
        vkUnmapMemory(core().device, buffer.memory());
        return bytes;
    }
};

// The number must be printed as signed: -2 taken as an unsigned 32-bit value would read
// 4294967294. The success case matters because the wrappers also throw when a call reports success
// but yields a null handle.
TEST(LsfgVulkanError, MessageCarriesTheResultAsSignedDecimal) {
    const struct {
        VkResult result;
        const char* text;
    } cases[] = {{VK_ERROR_OUT_OF_DEVICE_MEMORY, "Failed to create Vulkan image (error -2)"},
                 {VK_SUCCESS, "Failed to create Vulkan image (error 0)"},
                 {VK_ERROR_OUT_OF_POOL_MEMORY, "Failed to create Vulkan image (error -1000069000)"}};
    for (const auto& c : cases) {
        const vulkan_error error(c.result, "Failed to create Vulkan image");
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.result(), c.result);
    }
}

TEST_F(LsfgCore, ImageCopiesShareTheTrackedLayoutAndKeepTheirDescription) {
    // Width and height differ, so exchanging them anywhere on the way would be noticed.
    Core::Image first = Core::Image(core(), {7, 5}, VK_FORMAT_R16G16B16A16_SFLOAT,
                                    VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    EXPECT_NE(first.handle(), VK_NULL_HANDLE);
    EXPECT_NE(first.view(), VK_NULL_HANDLE);
    EXPECT_EQ(first.extent().width, 7u);
    EXPECT_EQ(first.extent().height, 5u);
    EXPECT_EQ(first.format(), VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(first.aspect(), VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT});
    // Tracking starts at UNDEFINED, so the first barrier on a new image may discard its content,
    // which does not exist yet.
    EXPECT_EQ(first.layout(), VK_IMAGE_LAYOUT_UNDEFINED);
    {
        const Core::Image copy = first;
        // setLayout can be called on a const copy because the layout lives in state shared between
        // copies, not in the copy itself.
        copy.setLayout(VK_IMAGE_LAYOUT_GENERAL);
        EXPECT_EQ(copy.handle(), first.handle());
    }
    // The copy is gone, the image is not: the layout it set is still seen.
    EXPECT_EQ(first.layout(), VK_IMAGE_LAYOUT_GENERAL);
    // Moving hands over the shared state, so the layout set through the destroyed copy has to
    // arrive here as well.
    Core::Image moved = std::move(first);
    EXPECT_EQ(moved.layout(), VK_IMAGE_LAYOUT_GENERAL);
    // The validation layer reports any object left at device destruction (checked on tear-down).
}

// Runs a table in which each case makes one Vulkan call fail while the others stay real. The later
// a call comes in a constructor, the more objects already exist when it fails: an image view
// failure, for instance, happens with the image created and its memory allocated and bound.
TEST_F(LsfgCore, EveryFailedCallThrowsItsTextAndLeavesNothingBehind) {
    PFN_vkCreateImage createImage = nullptr;
    const Core::Device dev = core();
    const auto makeImage = [&] { (void)image(); };
    const auto makeBuffer = [&] { Core::Buffer(dev, PassConstants{}, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT); };
    const auto makeSampler = [&] {
        Core::Sampler(dev, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_COMPARE_OP_NEVER, false);
    };
    const auto makeModule = [&] { Core::ShaderModule(dev, stand_in_module(), kStandInBindings); };
    // Made before any pointer is swapped.
    const Core::ShaderModule module(dev, stand_in_module(), kStandInBindings);
    // Shared by the set cases, as the module is by the set and pipeline cases. Since they already
    // exist, the swapped call is the first thing that can fail in makeSet and makePipeline.
    const Core::DescriptorPool pool(dev);
    const auto makeSet = [&] { Core::DescriptorSet(dev, pool, module); };
    const auto makePipeline = [&] { Core::Pipeline(dev, module); };
    // The braces are needed: with parentheses this statement would declare a new variable called
    // dev instead of constructing a pool from the outer one.
    const auto makePool = [&] { Core::DescriptorPool{dev}; };
    (void)createImage;

    // install puts its replacement into the PointerSwap it is given, so the caller decides how
    // long it lasts. result is both what the replacement returns and what the exception must
    // report, and message has to end in the same number.
    struct Case {
        const char* name;
        std::function<void(PointerSwap&)> install;
        std::function<void()> build;
        VkResult result;
        std::string message;
    };
    const VkResult oom = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The cases named "null" return VK_SUCCESS without writing a handle or mapping. The
    // constructor has to check the output as well as the result, and then reports error 0. The
    // other cases return a real error code.
    const std::vector<Case> cases = {
        {"pool", [](PointerSwap& s) { s.swap(vkCreateDescriptorPool, &Failing<PFN_vkCreateDescriptorPool>::call); },
         makePool, oom, "Unable to create descriptor pool (error -2)"},
        {"image", [](PointerSwap& s) { s.swap(vkCreateImage, &Failing<PFN_vkCreateImage>::call); }, makeImage, oom,
         "Failed to create Vulkan image (error -2)"},
        {"image memory", [](PointerSwap& s) { s.swap(vkAllocateMemory, &Failing<PFN_vkAllocateMemory>::call); },
         makeImage, oom, "Failed to allocate memory for Vulkan image (error -2)"},
        {"image bind", [](PointerSwap& s) { s.swap(vkBindImageMemory, &Failing<PFN_vkBindImageMemory>::call); },
         makeImage, oom, "Failed to bind memory to Vulkan image (error -2)"},
        {"image view", [](PointerSwap& s) { s.swap(vkCreateImageView, &Failing<PFN_vkCreateImageView>::call); },
         makeImage, oom, "Failed to create image view (error -2)"},
        {"null view", [](PointerSwap& s) { s.swap(vkCreateImageView, &Failing<PFN_vkCreateImageView>::call); },
         makeImage, VK_SUCCESS, "Failed to create image view (error 0)"},
        {"buffer", [](PointerSwap& s) { s.swap(vkCreateBuffer, &Failing<PFN_vkCreateBuffer>::call); }, makeBuffer, oom,
         "Failed to create Vulkan buffer (error -2)"},
        {"buffer memory", [](PointerSwap& s) { s.swap(vkAllocateMemory, &Failing<PFN_vkAllocateMemory>::call); },
         makeBuffer, oom, "Failed to allocate memory for Vulkan buffer (error -2)"},
        {"buffer bind", [](PointerSwap& s) { s.swap(vkBindBufferMemory, &Failing<PFN_vkBindBufferMemory>::call); },
         makeBuffer, oom, "Failed to bind memory to Vulkan buffer (error -2)"},
        {"buffer map", [](PointerSwap& s) { s.swap(vkMapMemory, &Failing<PFN_vkMapMemory>::call); }, makeBuffer,
         VK_ERROR_MEMORY_MAP_FAILED, "Failed to map memory for Vulkan buffer (error -5)"},
        {"null mapping", [](PointerSwap& s) { s.swap(vkMapMemory, &Failing<PFN_vkMapMemory>::call); }, makeBuffer,
         VK_SUCCESS, "Failed to map memory for Vulkan buffer (error 0)"},
        {"sampler", [](PointerSwap& s) { s.swap(vkCreateSampler, &Failing<PFN_vkCreateSampler>::call); }, makeSampler,
         oom, "Unable to create sampler (error -2)"},
        {"null sampler", [](PointerSwap& s) { s.swap(vkCreateSampler, &Failing<PFN_vkCreateSampler>::call); },
         makeSampler, VK_SUCCESS, "Unable to create sampler (error 0)"},
        {"module", [](PointerSwap& s) { s.swap(vkCreateShaderModule, &Failing<PFN_vkCreateShaderModule>::call); },
         makeModule, oom, "Failed to create shader module (error -2)"},
        {"set layout",
         [](PointerSwap& s) { s.swap(vkCreateDescriptorSetLayout, &Failing<PFN_vkCreateDescriptorSetLayout>::call); },
         makeModule, oom, "Failed to create descriptor set layout (error -2)"},
        {"set", [](PointerSwap& s) { s.swap(vkAllocateDescriptorSets, &Failing<PFN_vkAllocateDescriptorSets>::call); },
         makeSet, VK_ERROR_OUT_OF_POOL_MEMORY, "Unable to allocate descriptor set (error -1000069000)"},
        {"pipeline layout",
         [](PointerSwap& s) { s.swap(vkCreatePipelineLayout, &Failing<PFN_vkCreatePipelineLayout>::call); },
         makePipeline, oom, "Failed to create pipeline layout (error -2)"},
        {"pipeline",
         [](PointerSwap& s) { s.swap(vkCreateComputePipelines, &Failing<PFN_vkCreateComputePipelines>::call); },
         makePipeline, oom, "Failed to create compute pipeline (error -2)"},
    };
    for (const Case& c : cases) {
        // Lives for one iteration, so the real function is back before the next case installs its
        // own replacement. Declared outside the loop, failures would pile up and an early one
        // would hide those behind it.
        PointerSwap swap;
        c.install(swap);
        g_result = c.result;
        try {
            c.build();
            // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const vulkan_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
            EXPECT_EQ(e.result(), c.result) << c.name;
        }
    }
    // Whatever a failed constructor made before failing is destroyed: the layer finds no object left
    // when the device goes (checked on tear-down).
}

// Hides memory types from the wrappers and checks that they give up while choosing a type, before
// vkAllocateMemory is called.
TEST_F(LsfgCore, NoSuitableMemoryTypeFailsBeforeAnyAllocation) {
    PointerSwap swap;
    // Both real functions are saved before the swaps below, because the replacements forward to
    // them.
    g_realProperties = vkGetPhysicalDeviceMemoryProperties;
    g_realAllocate = vkAllocateMemory;
    swap.swap(vkGetPhysicalDeviceMemoryProperties, &edited_properties);
    swap.swap(vkAllocateMemory, &counting_allocate);
    const Core::Device dev = core();
    // Taking away DEVICE_LOCAL is enough to fail an image, and taking away HOST_COHERENT is enough
    // to fail a buffer, so these cases pin down which property each one insists on. The code -13
    // is VK_ERROR_UNKNOWN, used here as there is no failed Vulkan call to report.
    const struct {
        bool noTypes;
        VkMemoryPropertyFlags strip;
        bool buffer;
        const char* message;
    } cases[] = {
        {true, 0, false, "Unable to find memory type for image (error -13)"},
        {false, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false, "Unable to find memory type for image (error -13)"},
        {false, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true, "Unable to find memory type for buffer (error -13)"},
        {true, 0, true, "Unable to find memory type for buffer (error -13)"},
    };
    for (const auto& c : cases) {
        g_noTypes = c.noTypes;
        g_strip = c.strip;
        // Reset for each case, so the count checked after the try block belongs to this case
        // alone.
        g_allocations = 0;
        try {
            if (c.buffer)
                Core::Buffer(dev, PassConstants{}, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
            else
                (void)image();
            ADD_FAILURE() << c.message << ": no error";
        } catch (const vulkan_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(g_allocations, 0) << c.message;
    }
    // These globals outlive the test, so they go back to the values that leave the driver's answer
    // unchanged.
    g_noTypes = false;
    g_strip = 0;
}

// Each list entry is a count and a type, and expands to that many consecutive binding numbers. In
// the first case 1 + 2 + 5 + 1 entries give nine bindings: the uniform buffer is 0, the samplers 1
// and 2, the sampled images 3 to 7 and the storage image 8. In the last case the entry with count
// 0 uses up no number, so the storage image directly follows the sampler as binding 1.
TEST_F(LsfgCore, BindingListsNumberBindingsAcrossTheWholeList) {
    PointerSwap swap;
    g_realLayout = vkCreateDescriptorSetLayout;
    swap.swap(vkCreateDescriptorSetLayout, &recording_layout);
    const struct {
        Core::BindingList list;
        std::vector<VkDescriptorType> types;
    } cases[] = {
        {{{1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
          {2, VK_DESCRIPTOR_TYPE_SAMPLER},
          {5, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
          {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}},
         {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLER,
          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}},
        {{}, {}},
        {{{1, VK_DESCRIPTOR_TYPE_SAMPLER},
          {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
          {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}},
         {VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}},
    };
    for (const auto& c : cases) {
        // The list need not match what the shader declares, because no pipeline is built from this
        // module. Only the layout creation is of interest.
        const Core::ShaderModule module(core(), stand_in_module(), c.list);
        // Must stop the test on a mismatch, since the loop below indexes the recorded bindings by
        // the expected size.
        ASSERT_EQ(g_layoutBindings.size(), c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(g_layoutBindings[i].binding, i);
            EXPECT_EQ(g_layoutBindings[i].descriptorType, c.types[i]);
            // A count of five means five separate bindings with one descriptor each, not one
            // binding holding an array of five.
            EXPECT_EQ(g_layoutBindings[i].descriptorCount, 1u);
            EXPECT_EQ(g_layoutBindings[i].stageFlags, VkShaderStageFlags{VK_SHADER_STAGE_COMPUTE_BIT});
        }
    }
}

TEST_F(LsfgCore, ShaderCacheBuildsEachNameOnceAndNamesAMissingShader) {
    ShaderCache cache;
    int loads = 0;
    // The lambda captures the local counter by reference, so the cache must not call it after this
    // test has returned.
    cache.loader = [&](const std::string& name) {
        ++loads;
        if (name == "missing") return std::vector<uint8_t>{};
        // "beta[0]" gets the shader without resources because its pipeline is created with an
        // empty binding list, and a pipeline layout has to cover what its shader declares.
        return name == "beta[0]" ? bare_module() : stand_in_module();
    };
    const Core::ShaderModule first = cache.findOrCreateModule(core(), "alpha[0]", kStandInBindings);
    // The different binding list has no effect: the name alone is the key, so the module built by
    // the first request comes back with its original layout.
    const Core::ShaderModule again = cache.findOrCreateModule(core(), "alpha[0]", {});
    EXPECT_EQ(first.handle(), again.handle());
    EXPECT_EQ(first.layout(), again.layout());
    // A pipeline asked for first makes its module with no bindings; later module requests get that one.
    const Core::Pipeline pipeline = cache.findOrCreatePipeline(core(), "beta[0]");
    EXPECT_EQ(cache.findOrCreatePipeline(core(), "beta[0]").handle(), pipeline.handle());
    const Core::ShaderModule beta = cache.findOrCreateModule(core(), "beta[0]", kStandInBindings);
    EXPECT_EQ(cache.modules.at("beta[0]").handle(), beta.handle());
    // Five successful requests for two names led to two loads: one for "alpha[0]" and one for
    // "beta[0]", whose pipeline and module share the same code.
    EXPECT_EQ(loads, 2);
    try {
        cache.findOrCreateModule(core(), "missing", kStandInBindings);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Shader code is empty: missing");
    }
    // The failed request must not leave an empty module behind, or a later lookup of the name
    // would find it instead of failing again.
    EXPECT_EQ(cache.modules.count("missing"), 0u);
    // Emptied once the chain is built: a further request has no loader to call.
    cache = ShaderCache{};
    EXPECT_THROW(cache.findOrCreatePipeline(core(), "gamma[0]"), std::bad_function_call);
}

// Checks that requests with equal parameters share one object and that changing any single tested
// parameter gives another, then compares a constant buffer byte by byte with the expected layout.
TEST_F(LsfgCore, ResourceCacheKeysOnEveryParameterAndFillsTheConstants) {
    ResourceCache cache;
    cache.passFlag = true;
    cache.flowScale = 0.75f;
    const Core::Buffer zero = cache.findOrCreateConstantBuffer(core(), 0.0f, false, false);
    EXPECT_EQ(cache.findOrCreateConstantBuffer(core(), 0.0f, false, false).handle(), zero.handle());
    // -0.0f compares equal to 0.0f, so a key comparing floats with == would return the first
    // buffer. The cache has to tell the two apart by their bits.
    const Core::Buffer negativeZero = cache.findOrCreateConstantBuffer(core(), -0.0f, false, false);
    const Core::Buffer flagged = cache.findOrCreateConstantBuffer(core(), 0.0f, true, false);
    const Core::Buffer flaggedB = cache.findOrCreateConstantBuffer(core(), 0.0f, false, true);
    EXPECT_NE(negativeZero.handle(), zero.handle());
    EXPECT_NE(flagged.handle(), zero.handle());
    EXPECT_NE(flaggedB.handle(), flagged.handle());
    EXPECT_EQ(zero.size(), 48u);
    // The flag is part of the key but not of the content: the two buffers are distinct objects
    // holding equal bytes.
    EXPECT_EQ(bufferBytes(flagged), bufferBytes(zero));

    const std::vector<uint8_t> bytes = bufferBytes(cache.findOrCreateConstantBuffer(core(), 0.25f, false, false));
    // Starts as zeros, so the bytes not set below, 0 to 15 and 36 to 47, are also checked to be
    // zero. In between come the integers 2 and 1, the cache's flowScale at byte 24, the requested
    // 0.25 at byte 28 and 0.5 at byte 32.
    std::vector<uint8_t> expected(48, 0);
    const uint32_t two = 2, one = 1;
    const float scale = 0.75f, time = 0.25f, half = 0.5f;
    std::memcpy(&expected[16], &two, 4);
    std::memcpy(&expected[20], &one, 4);
    std::memcpy(&expected[24], &scale, 4);
    std::memcpy(&expected[28], &time, 4);
    std::memcpy(&expected[32], &half, 4);
    EXPECT_EQ(bytes, expected);

    const Core::Sampler black =
        cache.findOrCreateSampler(core(), VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_COMPARE_OP_NEVER, false);
    EXPECT_EQ(
        cache.findOrCreateSampler(core(), VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_COMPARE_OP_NEVER, false).handle(),
        black.handle());
    EXPECT_NE(
        cache.findOrCreateSampler(core(), VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_COMPARE_OP_NEVER, true).handle(),
        black.handle());
    EXPECT_NE(cache.findOrCreateSampler(core(), VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_COMPARE_OP_ALWAYS, false)
                  .handle(),
              black.handle());
    // Four requests were made and one repeated an earlier key, so three samplers remain.
    EXPECT_EQ(cache.samplers.size(), 3u);
}

TEST_F(LsfgCore, BarrierBatchMovesTheTrackedLayoutAndRecordsOnce) {
    PointerSwap swap;
    swap.swap(vkCmdPipelineBarrier, &recording_barrier);
    g_barriers.clear();
    g_barrierCalls = 0;
    const Core::Image a = image();
    const Core::Image b = image();
    // Image a appears twice with b in between, which shows that barriers are kept in the order
    // they were added and are not merged per image.
    Core::ImageBarrierBatch().toShaderRead(a).toShaderWrite(b).toShaderRead(a).record(VK_NULL_HANDLE);
    ASSERT_EQ(g_barrierCalls, 1);
    ASSERT_EQ(g_barriers.size(), 3u);
    EXPECT_EQ(g_barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    // A barrier towards reading waits for earlier shader writes, and one towards writing waits for
    // earlier shader reads, as the checks on the second barrier show.
    EXPECT_EQ(g_barriers[0].srcAccessMask, VkAccessFlags{VK_ACCESS_SHADER_WRITE_BIT});
    EXPECT_EQ(g_barriers[0].dstAccessMask, VkAccessFlags{VK_ACCESS_SHADER_READ_BIT});
    EXPECT_EQ(g_barriers[1].image, b.handle());
    EXPECT_EQ(g_barriers[1].srcAccessMask, VkAccessFlags{VK_ACCESS_SHADER_READ_BIT});
    EXPECT_EQ(g_barriers[1].dstAccessMask, VkAccessFlags{VK_ACCESS_SHADER_WRITE_BIT});
    // The second barrier of the same image starts where the first left it.
    EXPECT_EQ(g_barriers[2].oldLayout, VK_IMAGE_LAYOUT_GENERAL);
    // Reading and writing both use GENERAL, so once an image has left its first layout these
    // barriers order accesses without changing the layout.
    for (const VkImageMemoryBarrier& barrier : g_barriers) EXPECT_EQ(barrier.newLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(a.layout(), VK_IMAGE_LAYOUT_GENERAL);

    // An empty batch still records its barrier; a large batch keeps every barrier in order.
    g_barriers.clear();
    Core::ImageBarrierBatch().record(VK_NULL_HANDLE);
    // The counter was not reset with the vector, so 2 means the first batch plus this empty one.
    EXPECT_EQ(g_barrierCalls, 2);
    EXPECT_TRUE(g_barriers.empty());
    Core::ImageBarrierBatch large;
    // Adds the two images in turn, even positions a and odd positions b, so a lost or reordered
    // barrier shifts the pattern checked below.
    for (int i = 0; i < 40; ++i) large.toShaderWrite(i % 2 == 0 ? a : b);
    large.record(VK_NULL_HANDLE);
    ASSERT_EQ(g_barriers.size(), 40u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(g_barriers[i].image, (i % 2 == 0 ? a : b).handle()) << i;
}

// Old layouts are looked up when a batch is recorded, not when an image is added. Otherwise a
// batch built once and recorded each frame would name stale layouts. Recording also leaves the
// batch filled: the second recording again yields two barriers.
TEST_F(LsfgCore, BarrierBatchRecordedAgainStartsFromTheLayoutsTrackedSince) {
    PointerSwap swap;
    swap.swap(vkCmdPipelineBarrier, &recording_barrier);
    const Core::Image a = image();
    const Core::Image b = image();
    Core::ImageBarrierBatch batch;
    batch.toShaderRead(a).toShaderWrite(b);
    g_barriers.clear();
    batch.record(VK_NULL_HANDLE);
    ASSERT_EQ(g_barriers.size(), 2u);
    EXPECT_EQ(g_barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(g_barriers[1].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);

    // Another copy of `a` moves it between recordings, as the input copy does; the batch follows.
    const Core::Image copy = a;
    copy.setLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    g_barriers.clear();
    batch.record(VK_NULL_HANDLE);
    ASSERT_EQ(g_barriers.size(), 2u);
    EXPECT_EQ(g_barriers[0].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(g_barriers[0].image, a.handle());
    // Nothing touched b between the recordings, so it starts from the GENERAL in which the first
    // recording left it.
    EXPECT_EQ(g_barriers[1].oldLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(g_barriers[1].image, b.handle());
    EXPECT_EQ(a.layout(), VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(b.layout(), VK_IMAGE_LAYOUT_GENERAL);
}

TEST_F(LsfgCore, SetOutlivesItsPoolsOtherOwners) {
    const Core::ShaderModule module(core(), stand_in_module(), kStandInBindings);
    // Starts empty and is assigned inside the block, so that the set is declared outside the scope
    // of the pool it comes from.
    Core::DescriptorSet set;
    {
        const Core::DescriptorPool pool(core());
        // When the block ends the local pool object is gone, and the set itself has to hold the
        // pool alive. If it did not, freeing the set later would use a destroyed pool.
        set = Core::DescriptorSet(core(), pool, module);
    }
    EXPECT_NE(set.handle(), VK_NULL_HANDLE);
    // The set is freed into a pool that is still alive, then the pool goes; the layer would report
    // either fault on tear-down.
}

// Takes the wrappers through one real dispatch: bindings, barriers, bind and dispatch are recorded
// as a pass would do it, and the result is read back and compared texel by texel.
TEST_F(LsfgCore, StandInShaderRunsThroughTheWrappers) {
    const Core::Device dev = core();
    ResourceCache resources;
    ShaderCache shaders;
    shaders.loader = [](const std::string&) { return stand_in_module(); };
    // The module must be requested before the pipeline. The other way round, the pipeline request
    // would create it with no bindings and the layout would not fit this shader.
    const Core::ShaderModule module = shaders.findOrCreateModule(dev, "mipmaps", kStandInBindings);
    const Core::Pipeline pipeline = shaders.findOrCreatePipeline(dev, "mipmaps");
    const Core::Buffer constants = resources.findOrCreateConstantBuffer(dev, 0.0f, false, false);
    const Core::Sampler sampler =
        resources.findOrCreateSampler(dev, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_COMPARE_OP_NEVER, false);
    const Core::DescriptorPool pool(dev);
    const Core::Image source = image(16, 16);
    const Core::Image target = image(16, 16);
    Core::DescriptorSet set(dev, pool, module);
    // The descriptors are added in the order of kStandInBindings, so each resource meets the
    // binding declared for its type.
    set.write(dev)
        .add(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, constants)
        .add(VK_DESCRIPTOR_TYPE_SAMPLER, sampler)
        .add(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, source)
        .add(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, target)
        .commit();

    commandList->begin();
    // Gives the source defined content before the shader may sample it. The barrier on the next
    // line then takes it from the layout the clear left to the one for reading.
    Core::recordImageClear(cmd(), source);
    Core::ImageBarrierBatch().toShaderRead(source).toShaderWrite(target).record(cmd());
    pipeline.recordBind(cmd());
    set.recordBind(cmd(), pipeline);
    // Two by two groups have to cover the whole 16 x 16 target, since each texel is checked at the
    // end.
    Core::recordDispatch(cmd(), 2, 2, 1);

    auto readback = makeBuffer(16 * 16 * 4, tessera::RenderHeapType::READBACK, 0);
    // Written by hand, so the layout tracked for target is not updated. That does no harm here
    // because no wrapper uses the image afterwards. The old layout is the GENERAL set by
    // toShaderWrite.
    VkImageMemoryBarrier toCopy = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    toCopy.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    toCopy.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toCopy.srcQueueFamilyIndex = toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toCopy.image = target.handle();
    toCopy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toCopy);
    // Row length and image height stay 0, which means tightly packed rows of 16 x 4 = 64 bytes, as
    // the memcpy into texels expects.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {16, 16, 1};
    vkCmdCopyImageToBuffer(cmd(), target.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           static_cast<tessera::VulkanBuffer*>(readback.get())->vk, 1, &region);
    const tessera::RenderBufferBarrier toHost = {readback.get(), tessera::RenderBufferAccessBit::READ};
    commandList->barriers(tessera::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    // Has to come before the map below: the readback buffer holds the result only once the GPU has
    // finished.
    submitAndWait();

    std::vector<uint32_t> texels(16 * 16);
    std::memcpy(texels.data(), readback->map(), texels.size() * 4);
    readback->unmap();
    // The stand-in for resource 255 writes 0.255 into every channel: 65 in eight bits.
    for (const uint32_t texel : texels)
        ASSERT_TRUE(tessera::testing::nearColor(texel, tessera::testing::rgba(65, 65, 65, 65), 1))
            << tessera::testing::describeColor(texel);
}

}  // namespace
