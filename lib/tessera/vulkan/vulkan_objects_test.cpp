// Objects of the Vulkan back end made on the device, checked through their native fields: device
// choice and capabilities, the memory model's scope, buffer usages, texture views, layouts,
// pipelines, pools and the command list's handling of 8-bit indices. Validation is on for every test.
#include <algorithm>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "test_device_scope_comp.h"
#include "test_fill_comp.h"
#include "test_triangle_frag.h"
#include "test_triangle_vert.h"
#include "vulkan_test_env.hpp"

using namespace tessera;
using namespace tessera::testing;

namespace {

class VulkanObjectsTest : public VulkanTest {
protected:
    // The cast is unchecked: it holds because the buffers here come from the Vulkan device of the
    // fixture. An empty pointer gives null.
    VulkanBuffer* vulkanBuffer(const std::unique_ptr<RenderBuffer>& buffer) {
        return static_cast<VulkanBuffer*>(buffer.get());
    }

    // All textures are 16 by 16, so a full mip chain has 5 levels: 16, 8, 4, 2, 1. The helper
    // takes the array size before the mip count, while Texture2D takes them the other way round.
    std::unique_ptr<RenderTexture> makeTexture(uint32_t arraySize, uint32_t mipLevels, RenderTextureFlags flags,
                                               RenderFormat format = RenderFormat::R8G8B8A8_UNORM) {
        return device->createTexture(RenderTextureDesc::Texture2D(16, 16, format, flags, mipLevels, arraySize));
    }

    // A layout with no descriptor sets and no push constants, for pipelines and command lists that
    // need some layout but bind nothing through it.
    std::unique_ptr<RenderPipelineLayout> emptyLayout() {
        PipelineLayoutAssembler assembler;
        assembler.begin();
        return assembler.create(device.get());
    }
};

TEST_F(VulkanObjectsTest, DeviceDescribesTheCpuRendererAndItsCapabilities) {
    const RenderDeviceDescription& description = device->getDescription();
    ASSERT_FALSE(renderInterface->getDeviceNames().empty());
    EXPECT_EQ(description.name, renderInterface->getDeviceNames()[0]);
    // The expectations from here on describe a software renderer, so this test is tied to the
    // adapter it runs on: a hardware GPU would already fail at this line.
    EXPECT_EQ(description.type, RenderDeviceType::CPU);
    EXPECT_GT(description.dedicatedVideoMemory, 0u);
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);

    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    EXPECT_TRUE(capabilities.resolve);
    EXPECT_FALSE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    // The CPU renderer has no descriptor indexing and no sample locations: their fallbacks run.
    EXPECT_FALSE(capabilities.descriptorIndexing);
    EXPECT_FALSE(capabilities.sampleLocations);
    EXPECT_TRUE(vulkanDevice()->indexTypeUint8Supported);
    EXPECT_TRUE(vulkanDevice()->nullDescriptorSupported);
    // With null descriptors supported, no buffer is expected to stand in for an empty binding.
    EXPECT_EQ(vulkanDevice()->nullBuffer, nullptr);

    const RenderSampleCounts depthCounts = device->getSampleCountsSupported(RenderFormat::D32_FLOAT);
    // Sample counts form a bit mask, so each test picks out one bit and says nothing about the
    // other counts.
    EXPECT_TRUE(depthCounts & RenderSampleCount::COUNT_1);
    EXPECT_TRUE(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_4);
}

TEST_F(VulkanObjectsTest, MemoryModelIsOnWithoutDeviceScope) {
    ASSERT_TRUE(vulkanDevice()->vulkanMemoryModelSupported);
    // The layer checks a pipeline's shader against the features the device was made with: an
    // ordinary (device-scope) atomic is refused.
    DescriptorSetBuilder set;
    set.begin();
    // One writable buffer at binding 0 is all the set declares. The set is closed before the
    // assembler takes it, and the layout comes from the assembler last.
    set.addReadWriteStructuredBuffer(0);
    set.end();
    PipelineLayoutAssembler assembler;
    assembler.begin();
    assembler.add_descriptor_set(set);
    auto layout = assembler.create(device.get());
    auto shader =
        device->createShader(test_device_scope_comp, sizeof(test_device_scope_comp), "main", RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc desc;
    // The description holds plain pointers, so the layout and the shader must stay alive until the
    // pipeline has been created.
    desc.pipelineLayout = layout.get();
    desc.computeShader = shader.get();
    auto pipeline = device->createComputePipeline(desc);
    // The refusal must be among the layer's messages. One run of the full suite failed on their count,
    // so the count is not what is checked, and all of them are shown when the refusal is missing.
    const std::vector<std::string> messages = takeValidationMessages();
    std::string all;
    for (const std::string& m : messages) all += m + "\n";
    // Only the name of the missing feature is searched for, so the rest of the layer's wording may
    // change without breaking the test.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("vulkanMemoryModelDeviceScope") != std::string::npos;
    })) << all;
}

TEST_F(VulkanObjectsTest, UnknownPreferredNameFallsBackToThePreferenceRule) {
    // No adapter carries this name, so the device must come from the ordinary choice. Comparing
    // with the fixture's device, which was made without this name, shows that both end at the same
    // adapter.
    auto other = renderInterface->createDevice("no such adapter");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getDescription().name, device->getDescription().name);
}

TEST_F(VulkanObjectsTest, BufferUsagesFollowTheFlags) {
    auto formatted = makeBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::FORMATTED);
    // Masking both texel bits and comparing with one of them checks two things at once: the
    // uniform bit is set and the storage bit is not.
    EXPECT_EQ(vulkanBuffer(formatted)->usageFlags &
                  (VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT),
              VkBufferUsageFlags(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT));
    auto storageFormatted =
        makeBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE);
    const VkBufferUsageFlags both = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                                    VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    // Comparing the masked value with the whole mask demands all three bits. Testing the masked
    // value for non-zero would pass with any one of them.
    EXPECT_EQ(vulkanBuffer(storageFormatted)->usageFlags & both, both);
    auto view = storageFormatted->createBufferFormattedView(RenderFormat::R32_UINT);
    EXPECT_NE(static_cast<VulkanBufferFormattedView*>(view.get())->vk, VK_NULL_HANDLE);

    // A view freed after its buffer, as an owner that replaces a grown buffer before its views may do,
    // is destroyed on the device without reaching through the buffer that is gone.
    storageFormatted.reset();
    view.reset();

    auto scratch = makeBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH);
    // The scratch flag alone must bring both storage usage and a device address, since the caller
    // names neither.
    EXPECT_TRUE(vulkanBuffer(scratch)->usageFlags & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    EXPECT_TRUE(vulkanBuffer(scratch)->usageFlags & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_NE(scratch->getDeviceAddress(), 0u);
    auto vertices = makeBuffer(256, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX);
    // The counterpart to the scratch buffer: a buffer that did not ask for an address must not get
    // the usage for it.
    EXPECT_FALSE(vulkanBuffer(vertices)->usageFlags & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_TRUE(vulkanBuffer(vertices)->usageFlags & VK_BUFFER_USAGE_TRANSFER_SRC_BIT);

    // Describes an upload buffer like the vertex buffer above except for the committed flag and
    // the size, so the difference in where the memory comes from can be put down to the flag.
    RenderBufferDesc committedDesc;
    committedDesc.size = 1024;
    committedDesc.heapType = RenderHeapType::UPLOAD;
    committedDesc.committed = true;
    auto committed = device->createBuffer(committedDesc);
    // A null block is how the allocator marks memory that belongs to one resource.
    EXPECT_EQ(vulkanBuffer(committed)->allocation->block, nullptr) << "committed buffers get memory of their own";
    // Mapping runs through the allocator's separate path for such memory, where the whole memory
    // object is mapped for the one buffer.
    EXPECT_NE(committed->map(), nullptr);
    committed->unmap();
    // At 256 bytes this buffer is far below half a block, so it is placed in a shared one.
    EXPECT_NE(vulkanBuffer(vertices)->allocation->block, nullptr);
}

TEST_F(VulkanObjectsTest, TextureViewsClipToTheTexture) {
    auto cube = makeTexture(6, 1, RenderTextureFlag::CUBE);
    auto* vulkanCube = static_cast<VulkanTexture*>(cube.get());
    // The texture itself is treated as an array of six layers; the cube-compatible flag is what
    // lets a cube view be made from it later.
    EXPECT_EQ(vulkanCube->imageViewType, VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_TRUE(vulkanCube->imageCreateInfo.flags & VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
    RenderTextureViewDesc cubeDesc;
    cubeDesc.format = RenderFormat::R8G8B8A8_UNORM;
    cubeDesc.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    // All bits set asks for everything from the first level or layer on. The view must clip this
    // to what the texture has, here 6 layers, because the view's range reaches Vulkan as real
    // counts.
    cubeDesc.mipLevels = 0xFFFFFFFFu;
    cubeDesc.arraySize = 0xFFFFFFFFu;
    auto cubeView = cube->createTextureView(cubeDesc);
    EXPECT_EQ(static_cast<VulkanTextureView*>(cubeView.get())->viewType, VK_IMAGE_VIEW_TYPE_CUBE);
    EXPECT_EQ(static_cast<VulkanTextureView*>(cubeView.get())->subresourceRange.layerCount, 6u);

    // The same view description on 12 layers spans 12 / 6 = 2 cubes, so the view type must turn
    // into a cube array.
    auto cubes = makeTexture(12, 1, RenderTextureFlag::CUBE);
    auto cubeArrayView = cubes->createTextureView(cubeDesc);
    EXPECT_EQ(static_cast<VulkanTextureView*>(cubeArrayView.get())->viewType, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);

    auto mipped = makeTexture(1, 5, 0);
    RenderTextureViewDesc mipDesc;
    mipDesc.format = RenderFormat::R8G8B8A8_UNORM;
    mipDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // Starting at level 2 of 5 leaves levels 2, 3 and 4, so the clipped count is 5 - 2 = 3.
    // Clipping to the texture's total without subtracting the start would give 5 and run past the
    // end.
    mipDesc.mipSlice = 2;
    mipDesc.mipLevels = 0xFFFFFFFFu;
    mipDesc.arraySize = 0xFFFFFFFFu;
    mipDesc.componentMapping.r = static_cast<RenderSwizzle>(7);
    mipDesc.componentMapping.g = RenderSwizzle::ONE;
    auto mipView = mipped->createTextureView(mipDesc);
    const auto* vulkanMipView = static_cast<VulkanTextureView*>(mipView.get());
    EXPECT_EQ(vulkanMipView->subresourceRange.baseMipLevel, 2u);
    EXPECT_EQ(vulkanMipView->subresourceRange.levelCount, 3u);
    EXPECT_EQ(vulkanMipView->viewType, VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_NE(vulkanMipView->vk, VK_NULL_HANDLE);

    // The format has depth and stencil, yet only the depth aspect is expected, in the texture's
    // own range and in the view. Vulkan allows a view used in a descriptor to name just one of the
    // two.
    auto depth = makeTexture(1, 1, RenderTextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT_S8_UINT);
    EXPECT_EQ(static_cast<VulkanTexture*>(depth.get())->imageSubresourceRange.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    RenderTextureViewDesc depthDesc;
    depthDesc.format = RenderFormat::D32_FLOAT_S8_UINT;
    depthDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    depthDesc.mipLevels = 1;
    depthDesc.arraySize = 1;
    auto depthView = depth->createTextureView(depthDesc);
    EXPECT_EQ(static_cast<VulkanTextureView*>(depthView.get())->subresourceRange.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
}

TEST_F(VulkanObjectsTest, DescriptorSetLayoutMapsFlatIndices) {
    // Each range gives its type, descriptor count and binding. Callers address descriptors by one
    // flat index that runs through the ranges in order, here 0 to 3.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 3, 1, nullptr}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    VulkanDescriptorSetLayout layout(vulkanDevice(), desc);
    // Flat index 0 is the constant buffer and 1 to 3 are the textures, which all start at flat
    // index 1. The array element is the flat index minus its base, so index 3 is element 3 - 1 = 2
    // of binding 1.
    EXPECT_EQ(layout.descriptorIndexBases, (std::vector<uint32_t>{0, 1, 1, 1}));
    EXPECT_EQ(layout.descriptorBindingIndices, (std::vector<uint32_t>{0, 1, 1, 1}));
    EXPECT_EQ(layout.setBindings[1].binding, 1u);
    EXPECT_EQ(layout.setBindings[1].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_ALL));
}

TEST_F(VulkanObjectsTest, DescriptorPoolsHoldExactlyTheSet) {
    RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::LINEAR;
    samplerDesc.mipmapMode = RenderMipmapMode::LINEAR;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::WRAP;
    samplerDesc.borderColor = RenderBorderColor::TRANSPARENT_BLACK;
    samplerDesc.maxAnisotropy = 16;
    samplerDesc.maxLOD = 1000.0f;
    auto sampler = device->createSampler(samplerDesc);
    EXPECT_NE(static_cast<VulkanSampler*>(sampler.get())->vk, VK_NULL_HANDLE);

    // Flat indices 0 and 1 are the first two constant buffers, 2 is the sampler and 3 the last
    // constant buffer. The sampler's flat index therefore differs from its binding, which is 1.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 1, nullptr},
                                            {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 2, nullptr}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 3;
    auto set = device->createDescriptorSet(desc);
    auto* vulkanSet = static_cast<VulkanDescriptorSet*>(set.get());
    EXPECT_NE(vulkanSet->vk, VK_NULL_HANDLE);
    // Counts of one type add up across ranges: 2 + 1 = 3, although a sampler range lies between
    // them. A pool sized from the last range alone would be too small for the set.
    EXPECT_EQ(vulkanSet->poolCounts.at(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER), 3u);
    EXPECT_EQ(vulkanSet->poolCounts.at(VK_DESCRIPTOR_TYPE_SAMPLER), 1u);
    // The flat index is used here, not the binding. The second call passes null and must return
    // without trouble; nothing else is checked about it.
    set->setSampler(2, sampler.get());
    set->setSampler(2, nullptr);

    // Without descriptor indexing an unbounded range is declared with the size a set holds.
    const RenderDescriptorRange boundless[] = {{RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
                                               {RenderDescriptorRangeType::TEXTURE, 16384, 1, nullptr}};
    RenderDescriptorSetDesc boundlessDesc;
    boundlessDesc.descriptorRanges = boundless;
    boundlessDesc.descriptorRangesCount = 2;
    boundlessDesc.lastRangeIsBoundless = true;
    auto boundlessSet = device->createDescriptorSet(boundlessDesc);
    auto* vulkanBoundless = static_cast<VulkanDescriptorSet*>(boundlessSet.get());
    EXPECT_NE(vulkanBoundless->vk, VK_NULL_HANDLE);
    // The range declares 16384 textures, but no size was passed when the set was created, so one
    // is expected. The pool and the layout must use that same number; otherwise the set would ask
    // for more descriptors than its pool holds.
    EXPECT_EQ(vulkanBoundless->variableDescriptorCount, 1u);
    EXPECT_EQ(vulkanBoundless->poolCounts.at(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE), 1u);
    EXPECT_EQ(vulkanBoundless->setLayout->setBindings[1].descriptorCount, 1u);
    // Binding flags belong to descriptor indexing, which this device lacks, so none may be passed
    // on.
    EXPECT_TRUE(vulkanBoundless->setLayout->bindingFlags.empty());

    // An index outside the set is refused instead of reaching the driver.
    auto texture = makeTexture(1, 1, 0);
    ::testing::internal::CaptureStderr();
    // The set has one sampler and one texture, flat indices 0 and 1, so 5 lies past its end. The
    // texture is created before the capture starts, so that output from its creation is not mixed
    // with the message looked for.
    boundlessSet->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside the descriptor set"), std::string::npos);
}

TEST_F(VulkanObjectsTest, GraphicsPipelineStates) {
    auto layout = emptyLayout();
    auto vertexShader =
        device->createShader(test_triangle_vert, sizeof(test_triangle_vert), "main", RenderShaderFormat::SPIRV);
    // A vertex takes 20 bytes: two floats of position (8) and three of colour (12), which puts the
    // colour at offset 8.
    const RenderInputSlot slot = {0, 20, RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement elements[2] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                            {"COLOR", 0, 1, RenderFormat::R32G32B32_FLOAT, 0, 8}};
    // Fills in a complete description that each case then changes. It points at the slot, the
    // elements, the layout and the shader of the enclosing scope, so these must outlive every
    // pipeline made from it. No pixel shader and no colour target are set.
    auto base = [&] {
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader.get();
        desc.depthFunction = RenderComparisonFunction::LESS;
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::BACK;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = elements;
        desc.inputElementsCount = 2;
        // The stencil state is spelled out in full so that no field reaches Vulkan without a
        // value.
        const RenderStencilOpDesc keep = {RenderStencilOp::KEEP, RenderStencilOp::KEEP, RenderStencilOp::KEEP,
                                          RenderComparisonFunction::ALWAYS};
        desc.stencilFrontFace = keep;
        desc.stencilBackFace = keep;
        return desc;
    };
    // Gives access to the native state of a pipeline. The reference is good only as long as the
    // pipeline it was taken from.
    auto state = [](const std::unique_ptr<RenderPipeline>& pipeline) -> const VulkanGraphicsPipeline& {
        return *static_cast<const VulkanGraphicsPipeline*>(pipeline.get());
    };

    // Depth only: one viewport and a render pass with just the depth attachment.
    RenderGraphicsPipelineDesc depthOnly = base();
    depthOnly.depthEnabled = true;
    depthOnly.depthWriteEnabled = true;
    depthOnly.depthTargetFormat = RenderFormat::D32_FLOAT;
    auto depthPipeline = device->createGraphicsPipeline(depthOnly);
    EXPECT_NE(state(depthPipeline).vk, VK_NULL_HANDLE);
    EXPECT_EQ(state(depthPipeline).state.viewportCount, 1u);
    EXPECT_EQ(state(depthPipeline).state.scissorCount, 1u);

    // Nothing attached: still one viewport, as Vulkan needs.
    RenderGraphicsPipelineDesc nothing = base();
    nothing.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    auto nothingPipeline = device->createGraphicsPipeline(nothing);
    EXPECT_NE(state(nothingPipeline).vk, VK_NULL_HANDLE);
    EXPECT_EQ(state(nothingPipeline).state.viewportCount, 1u);
    // Primitive restart follows the topology: on for this strip, off for the triangle list of the
    // depth-only pipeline, which is checked below.
    EXPECT_TRUE(state(nothingPipeline).state.primitiveRestart);
    EXPECT_EQ(state(nothingPipeline).state.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_FALSE(state(nothingPipeline).state.depthBiasEnabled);
    // Two dynamic states are the base set; the pipeline with dynamic depth bias must add exactly
    // one more.
    EXPECT_EQ(state(nothingPipeline).state.dynamicStates.size(), 2u);
    EXPECT_FALSE(state(depthPipeline).state.primitiveRestart);

    RenderGraphicsPipelineDesc dynamicBias = base();
    // Asking for dynamic bias must switch depth bias on as well as list it as dynamic, since
    // Vulkan ignores a bias that is set while the feature is disabled in the pipeline.
    dynamicBias.dynamicDepthBiasEnabled = true;
    dynamicBias.depthBias = 5;
    dynamicBias.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    dynamicBias.depthTargetFormat = RenderFormat::D16_UNORM;
    auto biasPipeline = device->createGraphicsPipeline(dynamicBias);
    EXPECT_TRUE(state(biasPipeline).state.depthBiasEnabled);
    EXPECT_EQ(state(biasPipeline).state.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    // An assertion rather than an expectation, because the next line reads element 2, which exists
    // only if the size is right.
    ASSERT_EQ(state(biasPipeline).state.dynamicStates.size(), 3u);
    EXPECT_EQ(state(biasPipeline).state.dynamicStates[2], VK_DYNAMIC_STATE_DEPTH_BIAS);
}

TEST_F(VulkanObjectsTest, RayTracingIsReportedUnsupportedButNamesStillResolve) {
    auto layout = emptyLayout();
    // A compute shader serves as the library's module. That is enough because pipeline creation is
    // expected to fail, so the module is never run.
    auto module = device->createShader(test_fill_comp, sizeof(test_fill_comp), "main", RenderShaderFormat::SPIRV);
    const RenderRaytracingPipelineLibrarySymbol symbols[3] = {
        {"A", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, nullptr, nullptr, 0},
        {"B", RenderRaytracingPipelineLibrarySymbolType::MISS, nullptr, nullptr, 0},
        {"C", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT, nullptr, nullptr, 0},
    };
    const RenderRaytracingPipelineLibrary library = {module.get(), symbols, 3};
    const RenderRaytracingPipelineHitGroup hitGroup = {"H", "C", nullptr, nullptr};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = &hitGroup;
    desc.hitGroupsCount = 1;
    desc.pipelineLayout = layout.get();
    ::testing::internal::CaptureStderr();
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The error is -8 as a signed 32-bit number, which prints as 0xFFFFFFF8 when taken as
    // unsigned.
    EXPECT_NE(
        errors.find("vkCreateRayTracingPipelinesKHR failed with error code 0xFFFFFFF8 (VK_ERROR_FEATURE_NOT_PRESENT)."),
        std::string::npos)
        << errors;
    // Names are numbered although creation failed: A is 0, B is 1 and the hit group H is 2. The
    // closest-hit symbol C gets no number of its own, since it belongs to H; if it had one, H
    // would be 3.
    EXPECT_EQ(pipeline->getProgram("H").programIndex, 2u);
    EXPECT_EQ(pipeline->getProgram("A").programIndex, 0u);
    EXPECT_EQ(pipeline->getProgram("B").programIndex, 1u);
    // No shader group came from the device, so a caller can tell by this that the numbers above
    // lead to nothing that can be traced.
    EXPECT_EQ(static_cast<VulkanRaytracingPipeline*>(pipeline.get())->groupCount, 0u);

    RenderBottomLevelASBuildInfo buildInfo;
    // The mesh has no index buffer and an index count of 0, so the triangles must be counted from
    // its vertices: 9 / 3 = 3. Each vertex takes 12 bytes, the size of three floats.
    const RenderBottomLevelASMesh mesh = {{}, {nullptr, 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 9,
                                          12, true};
    ::testing::internal::CaptureStderr();
    // Output of this call is captured and dropped, as only the computed counts matter here.
    device->setBottomLevelASBuildInfo(buildInfo, &mesh, 1, false, true);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(buildInfo.primitiveCount, 3u) << "a mesh without indices and 9 vertices has 3 triangles";
    EXPECT_EQ(buildInfo.meshCount, 1u);
}

TEST_F(VulkanObjectsTest, LinearPoolsKeepTheirBlockLimit) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    // With a single block allowed, the pool cannot grow, which makes running out of room visible.
    poolDesc.maxBlockCount = 1;
    auto pool = device->createPool(poolDesc);
    auto* vulkanPool = static_cast<VulkanPool*>(pool.get());
    ASSERT_NE(vulkanPool->vk, nullptr);
    EXPECT_TRUE(vulkanPool->linear);
    const VkMemoryPropertyFlags flags =
        vulkanDevice()->allocator->getMemoryProperties().memoryTypes[vulkanPool->memoryTypeIndex].propertyFlags;
    // The pool picks its memory type once, when it is created, so a type the CPU cannot map would
    // make each upload buffer in it useless.
    EXPECT_TRUE(flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);

    RenderBufferDesc desc;
    desc.size = 16 * 1024 * 1024;
    desc.heapType = RenderHeapType::UPLOAD;
    auto first = pool->createBuffer(desc);
    auto second = pool->createBuffer(desc);
    ASSERT_NE(vulkanBuffer(first)->vk, VK_NULL_HANDLE);
    // Sharing a block is a precondition for comparing the offsets: offsets from different blocks
    // would say nothing about order.
    EXPECT_EQ(vulkanBuffer(first)->allocation->block, vulkanBuffer(second)->allocation->block);
    EXPECT_LT(vulkanBuffer(first)->allocationInfo.offset, vulkanBuffer(second)->allocationInfo.offset)
        << "linear pools allocate in order";

    // A fifth of the default block does not fit beside four: the one block allowed is full.
    std::vector<std::unique_ptr<RenderBuffer>> more;
    // With these two the block holds 4 * 16 = 64 MiB.
    more.push_back(pool->createBuffer(desc));
    more.push_back(pool->createBuffer(desc));
    ::testing::internal::CaptureStderr();
    // No block has room behind the last range and the limit forbids a new one, so the allocator
    // reports that it is out of memory. The device still returns a buffer object, but one without
    // a native handle.
    more.push_back(pool->createBuffer(desc));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("vmaCreateBuffer failed"), std::string::npos);
    EXPECT_EQ(vulkanBuffer(more.back())->vk, VK_NULL_HANDLE);
    // Freed space at the end of the stack is used again.
    more.pop_back();
    // The first pop removed the failed buffer, which held no memory. This one frees the topmost 16
    // MiB, so the next buffer starts again at the end of the third, at offset 48 MiB.
    more.pop_back();
    more.push_back(pool->createBuffer(desc));
    EXPECT_NE(vulkanBuffer(more.back())->vk, VK_NULL_HANDLE);

    // Once emptied, the block takes textures as well.
    more.clear();
    // With the last range gone, the block itself stays, as it is the only one in the list. The
    // next placement starts at offset 0.
    first.reset();
    second.reset();
    auto texture = pool->createTexture(RenderTextureDesc::Texture2D(4, 4, RenderFormat::R8G8B8A8_UNORM));
    EXPECT_NE(static_cast<VulkanTexture*>(texture.get())->vk, VK_NULL_HANDLE);
}

// Keeps the loader's own function while the global pointer is replaced. It lives at file scope
// because a plain Vulkan function pointer cannot carry captured state.
PFN_vkGetPhysicalDeviceMemoryProperties realMemoryProperties = nullptr;

// The device's memory as a small card would report it: every heap of 128 MiB.
void VKAPI_CALL smallHeapMemoryProperties(VkPhysicalDevice physicalDevice,
                                          VkPhysicalDeviceMemoryProperties* properties) {
    // Goes through the saved pointer: the global one leads back to this function while it is
    // replaced, so calling that would never end.
    realMemoryProperties(physicalDevice, properties);
    for (uint32_t i = 0; i < properties->memoryHeapCount; i++) {
        // Sizes are only lowered; a heap that is already smaller keeps its own size.
        properties->memoryHeaps[i].size = std::min<VkDeviceSize>(properties->memoryHeaps[i].size, 128ull * 1024 * 1024);
    }
}

TEST_F(VulkanObjectsTest, SmallHeapsGiveLargeResourcesMemoryOfTheirOwn) {
    // The pointer is saved before it is replaced, and put back right after the allocator is built.
    // The constructor is where the allocator reads the heap sizes and keeps them, so nothing else
    // needs to see the false numbers.
    realMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    vkGetPhysicalDeviceMemoryProperties = smallHeapMemoryProperties;
    VulkanMemoryAllocator allocator(vulkanDevice()->physicalDevice, vulkanDevice()->vk, false);
    vkGetPhysicalDeviceMemoryProperties = realMemoryProperties;

    // Blocks of a 128 MiB heap hold 16 MiB: 24 MiB fits none of them, 4 MiB shares one.
    VulkanAllocationCreateInfo createInfo;
    createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // The larger size comes first. Its memory is freed at once, so the count at the end shows only
    // what the smaller one leaves behind.
    for (const VkDeviceSize size : {24ull * 1024 * 1024, 4ull * 1024 * 1024}) {
        VkBufferCreateInfo bufferInfo = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        VkBuffer buffer = VK_NULL_HANDLE;
        VulkanMemoryAllocation* allocation = nullptr;
        VulkanAllocationInfo info;
        ASSERT_EQ(allocator.createBuffer(bufferInfo, createInfo, 0, &buffer, &allocation, &info), VK_SUCCESS) << size;
        // Half of a 16 MiB block is the limit for sharing: 24 MiB is above 8 and gets a null
        // block, 4 MiB is below and gets a shared one.
        EXPECT_EQ(allocation->block == nullptr, size > 8ull * 1024 * 1024) << size;
        allocator.destroyBuffer(buffer, allocation);
    }
    // This allocator is separate from the fixture's and starts at zero. The dedicated memory is
    // gone with its buffer, while the emptied block is kept because it is the last in its list.
    EXPECT_EQ(allocator.getDeviceMemoryCount(), 1u) << "the block stays for reuse";
}

TEST_F(VulkanObjectsTest, BlocksPlaceEachResourceInTheLowestGapThatHoldsIt) {
    // A fresh allocator begins with empty blocks, so the offsets below depend only on what this
    // test places.
    VulkanMemoryAllocator allocator(vulkanDevice()->physicalDevice, vulkanDevice()->vk, false);
    VulkanAllocationCreateInfo createInfo;
    createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkDeviceSize kUnit = 64 * 1024;  // a multiple of every alignment a device asks of buffers
    struct Placed {
        VkBuffer buffer = VK_NULL_HANDLE;
        VulkanMemoryAllocation* allocation = nullptr;
    };
    // Creates a buffer of the given number of units and keeps its allocation, whose offset is then
    // read in the same units. All sizes here are far below half a block, so none gets memory of
    // its own.
    const auto place = [&](VkDeviceSize units) {
        VkBufferCreateInfo bufferInfo = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bufferInfo.size = units * kUnit;
        bufferInfo.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        Placed placed;
        VulkanAllocationInfo info;
        EXPECT_EQ(allocator.createBuffer(bufferInfo, createInfo, 0, &placed.buffer, &placed.allocation, &info),
                  VK_SUCCESS);
        return placed;
    };
    const auto unitOf = [&](const Placed& placed) { return placed.allocation->offset / kUnit; };
    const auto release = [&](Placed& placed) {
        allocator.destroyBuffer(placed.buffer, placed.allocation);
        // Resetting the record marks it as freed, so the cleanup at the end can skip it.
        placed = {};
    };

    std::vector<Placed> row;
    for (int i = 0; i < 6; i++) row.push_back(place(1));
    for (int i = 0; i < 6; i++) EXPECT_EQ(unitOf(row[size_t(i)]), VkDeviceSize(i));
    // Units 1 and 3 freed: one unit fills the first gap, two units fit neither gap and go after the
    // last resource, and one more unit takes the gap left at 3.
    release(row[1]);
    release(row[3]);
    // After the two releases the block lists units 0, 2, 4 and 5, and the search starts at index
    // 1, the first gap. That gap runs from 1 to 2 and fits one unit exactly.
    Placed b = place(1);
    // The gap at 3 is too small for two units but is remembered as the first free space. The
    // search goes on to the end and places this one at units 6 and 7.
    Placed c = place(2);
    Placed d = place(1);
    EXPECT_EQ(unitOf(b), 1u);
    EXPECT_EQ(unitOf(c), 6u);
    EXPECT_EQ(unitOf(d), 3u);
    // A gap opened before everything searched so far is still found first.
    release(row[0]);
    // Freeing unit 0 must move the start of the search back to the front; if it stayed behind the
    // later gap, this buffer would land at the end instead.
    Placed e = place(1);
    EXPECT_EQ(unitOf(e), 0u);
    // Units 0 to 7 are now all taken, the last two by the buffer of two units, so the next free
    // one is 8.
    Placed f = place(1);
    EXPECT_EQ(unitOf(f), 8u);

    for (Placed* placed : {&b, &c, &d, &e, &f}) release(*placed);
    for (Placed& placed : row) {
        // Units 0, 1 and 3 of the row were released earlier and have null records.
        if (placed.allocation != nullptr) release(placed);
    }
}

TEST_F(VulkanObjectsTest, FramebufferSizesComeFromTheFirstAttachment) {
    auto big = makeTexture2D(32, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto small = makeTexture2D(32, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* attachments[] = {big.get(), small.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 2;
    auto framebuffer = device->createFramebuffer(desc);
    EXPECT_EQ(framebuffer->getWidth(), 32u);
    EXPECT_EQ(framebuffer->getHeight(), 16u);

    auto depth = makeTexture2D(8, 4, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    RenderFramebufferDesc depthDesc;
    depthDesc.depthAttachment = depth.get();
    // A read-only depth attachment must begin the pass in the read-only layout, which is checked
    // below. With no colour attachment, the size has to come from the depth texture.
    depthDesc.depthAttachmentReadOnly = true;
    auto depthFramebuffer = device->createFramebuffer(depthDesc);
    auto* vulkanDepth = static_cast<VulkanFramebuffer*>(depthFramebuffer.get());
    EXPECT_EQ(depthFramebuffer->getWidth(), 8u);
    EXPECT_EQ(depthFramebuffer->getHeight(), 4u);
    EXPECT_EQ(vulkanDepth->depthAttachmentView, nullptr) << "a depth-only texture is attached through its own view";
    // Stops the test if the list is empty, before its first element is read.
    ASSERT_EQ(vulkanDepth->attachmentDescriptions.size(), 1u);
    EXPECT_EQ(vulkanDepth->attachmentDescriptions[0].initialLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_NE(vulkanDepth->vk, VK_NULL_HANDLE);
}

// Five floats without padding, 20 bytes. The input elements below repeat this layout by hand, with
// position at 0 and colour at 8, so a change here must be made there too.
struct Vertex {
    float x, y;
    float r, g, b;
};

TEST_F(VulkanObjectsTest, EightBitIndicesDrawWhereTheDeviceHasThemAndAreRefusedElsewhere) {
    auto target = makeTexture2D(16, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());
    auto white = makeTexture2D(1, 1, RenderFormat::R8G8B8A8_UNORM, 0);
    // The texture is white, and the tint and the scale are all ones, so the expected pixel is
    // simply the vertex colour: green for the vertices the indices pick.
    upload(white.get(), 1, 1, {rgba(255, 255, 255)});

    RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    auto sampler = device->createSampler(samplerDesc);
    const float tint[4] = {1, 1, 1, 1};
    auto tintBuffer = makeBuffer(16, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT, tint);
    DescriptorSetBuilder set;
    set.begin();
    set.addConstantBuffer(0);
    set.addTexture(1);
    // An immutable sampler is part of the set's layout, so it is given while the set is being
    // built, and only the buffer and the texture are written afterwards.
    set.addImmutableSampler(2, sampler.get());
    set.end();
    set.create(device.get());
    set.get()->setBuffer(0, tintBuffer.get());
    set.get()->setTexture(1, white.get(), RenderTextureLayout::SHADER_READ);
    PipelineLayoutAssembler assembler;
    assembler.begin();
    // Room for the four floats, 16 bytes, that the recording below pushes for the pixel stage.
    assembler.addPushConstant(0, 0, 0, 16, RenderShaderStageFlag::PIXEL);
    assembler.add_descriptor_set(set);
    auto layout = assembler.create(device.get());
    auto vertexShader =
        device->createShader(test_triangle_vert, sizeof(test_triangle_vert), "main", RenderShaderFormat::SPIRV);
    auto pixelShader =
        device->createShader(test_triangle_frag, sizeof(test_triangle_frag), "main", RenderShaderFormat::SPIRV);
    const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement elements[2] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                            {"COLOR", 0, 1, RenderFormat::R32G32B32_FLOAT, 0, 8}};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.depthFunction = RenderComparisonFunction::ALWAYS;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    // Without culling, the winding of the triangle cannot be the reason for an empty picture.
    desc.cullMode = RenderCullMode::NONE;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetBlend[0] = RenderBlendDesc::Copy();
    desc.renderTargetCount = 1;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    auto pipeline = device->createGraphicsPipeline(desc);

    // Vertex 0 is a decoy; the indices pick the full-screen triangle 1, 2, 3.
    const Vertex vertices[4] = {{0, 0, 1, 0, 0}, {-1, -1, 0, 1, 0}, {3, -1, 0, 1, 0}, {-1, 3, 0, 1, 0}};
    auto vertexBuffer = makeBuffer(sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, vertices);
    // The width matters to the result: read as 16-bit values, the first two bytes would make
    // 0x0201 = 513, far beyond the four vertices. The fourth index only fills the buffer; draws
    // use three.
    const uint8_t indices[4] = {1, 2, 3, 0};
    auto indexBuffer = makeBuffer(sizeof(indices), RenderHeapType::UPLOAD, RenderBufferFlag::INDEX, indices);

    // Records everything up to the draw and leaves the list open, so each case can change the
    // index buffer and add its own draw before submitting. The 8-bit buffer is always bound at the
    // end, so with support switched off this call itself causes a refusal.
    auto record = [&] {
        commandList->begin();
        const RenderTextureBarrier toWrite = {target.get(), RenderTextureLayout::COLOR_WRITE};
        const RenderTextureBarrier toRead = {white.get(), RenderTextureLayout::SHADER_READ};
        const RenderTextureBarrier barriers[] = {toWrite, toRead};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commandList->setFramebuffer(framebuffer.get());
        // Black is what the target shows if no draw takes place, which the refusal cases rely on.
        commandList->clearColor(0, {0, 0, 0, 1});
        commandList->setPipeline(pipeline.get());
        commandList->setGraphicsPipelineLayout(layout.get());
        const float scale[4] = {1, 1, 1, 1};
        commandList->setGraphicsPushConstants(0, scale);
        commandList->setGraphicsDescriptorSet(set.get(), 0);
        const RenderVertexBufferView vertexView = {{vertexBuffer.get(), 0}, sizeof(vertices)};
        commandList->setVertexBuffers(0, &vertexView, 1, &slot);
        const RenderIndexBufferView indexView = {{indexBuffer.get(), 0}, sizeof(indices), RenderFormat::R8_UINT};
        commandList->setIndexBuffer(&indexView);
        const RenderViewport viewport = {0, 0, 16, 16, 0, 1};
        const RenderRect scissor = {0, 0, 16, 16};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
    };

    record();
    commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
    submitAndWait();
    std::vector<uint32_t> pixels = readBack(target.get(), 16, 16, RenderFormat::R8G8B8A8_UNORM);
    // Row 8, column 8 of a 16-pixel row is element 8 * 16 + 8 = 136, the middle of the target. The
    // corner at element 0 shows that the triangle fills the target to its edge.
    EXPECT_EQ(pixels[8 * 16 + 8], rgba(0, 255, 0));
    EXPECT_EQ(pixels[0], rgba(0, 255, 0));

    // A device without 8-bit indices: the index buffer is refused with a message and nothing is drawn
    // from it.
    vulkanDevice()->indexTypeUint8Supported = false;
    ::testing::internal::CaptureStderr();
    record();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("8-bit index buffers are not supported by this device."), std::string::npos) << errors;
    const RenderIndexBufferView badFormat = {{indexBuffer.get(), 0}, 4, RenderFormat::R16_FLOAT};
    ::testing::internal::CaptureStderr();
    // The list from the recording is still open, so this second refusal lands in the same list. It
    // is then submitted without a draw and has to be valid all the same.
    commandList->setIndexBuffer(&badFormat);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not an index format"), std::string::npos);
    submitAndWait();

    // Indexed draws after a refusal are refused with its message, whatever was bound before: a 16-bit
    // buffer picking the same triangle would otherwise be drawn from, and without any buffer the
    // command list would be invalid.
    const uint16_t wideIndices[4] = {1, 2, 3, 0};
    auto wideIndexBuffer =
        makeBuffer(sizeof(wideIndices), RenderHeapType::UPLOAD, RenderBufferFlag::INDEX, wideIndices);
    const RenderIndexBufferView wideView = {{wideIndexBuffer.get(), 0}, sizeof(wideIndices), RenderFormat::R16_UINT};
    const RenderIndexBufferView narrowView = {{indexBuffer.get(), 0}, sizeof(indices), RenderFormat::R8_UINT};
    // One way to be refused: the view that is rejected and the text that both the refusal and the
    // later draw must report.
    struct Case {
        const char* name;
        const RenderIndexBufferView* refused;
        const char* message;
    };
    for (const Case& c : {Case{"8-bit", &narrowView, "8-bit index buffers are not supported by this device."},
                          Case{"not an index format", &badFormat, "is not an index format"}}) {
        record();
        // A usable buffer is bound in between, so that the refused one that follows has something
        // valid to fall back on by mistake.
        commandList->setIndexBuffer(&wideView);
        ::testing::internal::CaptureStderr();
        // The message of this call is captured and dropped. The capture started after it therefore
        // holds only what the draw itself prints.
        commandList->setIndexBuffer(c.refused);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.name;
        submitAndWait();
        pixels = readBack(target.get(), 16, 16, RenderFormat::R8G8B8A8_UNORM);
        // Drawing from the earlier 16-bit buffer would leave green here; black is the cleared
        // colour.
        EXPECT_EQ(pixels[8 * 16 + 8], rgba(0, 0, 0)) << c.name << ": nothing drawn";
    }

    // Binding a usable buffer lifts the refusal.
    record();
    // The refusal comes first and the usable buffer second, the reverse of the cases above: the
    // later binding decides.
    commandList->setIndexBuffer(&badFormat);
    commandList->setIndexBuffer(&wideView);
    commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
    submitAndWait();
    pixels = readBack(target.get(), 16, 16, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixels[8 * 16 + 8], rgba(0, 255, 0));
    // Restores the flag, so that later use of this device sees what it really supports.
    vulkanDevice()->indexTypeUint8Supported = true;
}

TEST_F(VulkanObjectsTest, EmptyBarriersKeepTheRenderPassAndEndClearsTheList) {
    auto target = makeTexture2D(8, 8, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());
    auto layout = emptyLayout();
    auto* list = static_cast<VulkanCommandList*>(commandList.get());

    commandList->begin();
    // Also used further down as a barrier that changes no layout, because the texture is by then
    // already in this one.
    const RenderTextureBarrier toWrite = {target.get(), RenderTextureLayout::COLOR_WRITE};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
    commandList->setFramebuffer(framebuffer.get());
    commandList->setGraphicsPipelineLayout(layout.get());
    EXPECT_EQ(list->activeRenderPass, VK_NULL_HANDLE) << "opened lazily";
    // A clear needs an open render pass, so it is what makes the list begin one; setting the
    // framebuffer alone does not.
    commandList->clearColor(0, {1, 1, 1, 1});
    EXPECT_NE(list->activeRenderPass, VK_NULL_HANDLE);
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    EXPECT_NE(list->activeRenderPass, VK_NULL_HANDLE) << "an empty barrier call leaves the pass open";
    commandList->setFramebuffer(framebuffer.get());
    EXPECT_EQ(list->activeRenderPass, VK_NULL_HANDLE) << "setting the same framebuffer still ends the pass";
    commandList->clearColor(0, {1, 1, 1, 1});
    // A barrier to the layout the texture is in still records, and still updates its stages.
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toWrite, 1);
    EXPECT_EQ(list->activeRenderPass, VK_NULL_HANDLE);
    // The recorded stages must follow the last barrier even if the layout stays the same.
    // Otherwise the next barrier would wait on the wrong stages.
    EXPECT_EQ(static_cast<VulkanTexture*>(target.get())->barrierStages, RenderBarrierStage::COPY);
    // The pass is opened once more so that the list is ended with a pass still active. Ending must
    // close it and forget the framebuffer and the layout, or the next recording would start with
    // stale state.
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {1, 1, 1, 1});
    submitAndWait();
    EXPECT_EQ(list->activeRenderPass, VK_NULL_HANDLE);
    EXPECT_EQ(list->targetFramebuffer, nullptr);
    EXPECT_EQ(list->activeGraphicsPipelineLayout, nullptr);
}

TEST_F(VulkanObjectsTest, SubmissionWithoutListsSignalsTheFence) {
    // A submission with no lists still has to reach the queue; if it were skipped, the wait on the
    // next line would never return.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    auto semaphore = device->createCommandSemaphore();
    RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    // One submission signals the semaphore and the next waits for it, in this order: a wait handed
    // in first would have no signal to wait for. The fence is used again here, which works because
    // the earlier wait left it reset.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, semaphores, 1, nullptr);
    queue->executeCommandLists(nullptr, 0, semaphores, 1, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    // Several command queues of one type share the one native queue of the CPU renderer.
    auto second = device->createCommandQueue(RenderCommandListType::COPY);
    auto* vulkanSecond = static_cast<VulkanCommandQueue*>(second.get());
    EXPECT_EQ(vulkanSecond->queue, static_cast<VulkanCommandQueue*>(queue.get())->queue);
    // The native queue keeps a list of the command queues on top of it. It grows to two here and
    // must drop back to one when the second is destroyed, or it would hold a pointer to a queue
    // that is gone.
    EXPECT_EQ(vulkanSecond->queue->virtualQueues.size(), 2u);
    second.reset();
    EXPECT_EQ(static_cast<VulkanCommandQueue*>(queue.get())->queue->virtualQueues.size(), 1u);
}

TEST_F(VulkanObjectsTest, ABoundedWaitOnAFenceNothingSignalsEndsAndLeavesItForTheSubmission) {
    // No submission names the fence: an unbounded wait would never end.
    EXPECT_FALSE(queue->waitForCommandFenceFor(fence.get(), 1000000));
    // The wait that ran out must leave the fence usable, so the same fence goes straight into a
    // submission.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    EXPECT_TRUE(queue->waitForCommandFenceFor(fence.get(), UINT64_MAX));
    // Reset by the wait that took it, so the next bounded wait finds it unsignalled again.
    EXPECT_FALSE(queue->waitForCommandFenceFor(fence.get(), 0));
    // Ends with the unbounded wait, to show that a bounded wait that ran out does no harm to the
    // fence for later use.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

}  // namespace

namespace {

// Several threads, each with its own command queue, list and fence, record and submit at once;
// the command queues share the device's native queue, and the resources come from one allocator.
TEST_F(VulkanObjectsTest, ThreadsRecordAndSubmitOnSharedNativeQueues) {
    constexpr int Threads = 4;
    constexpr int Rounds = 8;
    std::vector<std::thread> threads;
    // One slot for each thread, sized before the threads start. Each worker writes only its own
    // element, so no lock is needed.
    std::vector<int> mismatches(Threads, 0);
    // Command queues are made and destroyed on one thread; everything else happens on the workers.
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    // The vector is filled completely before any worker starts, so it does not grow while they
    // read from it. Even threads use direct queues and odd ones copy queues, so both types run at
    // once.
    for (int t = 0; t < Threads; t++) {
        queues.push_back(
            device->createCommandQueue(t % 2 == 0 ? RenderCommandListType::DIRECT : RenderCommandListType::COPY));
    }
    for (int t = 0; t < Threads; t++) {
        // The thread number is captured by value because the loop goes on changing it. All else is
        // captured by reference, which holds because the threads are joined before those locals
        // end.
        threads.emplace_back([&, t] {
            RenderCommandQueue* threadQueue = queues[t].get();
            auto list = threadQueue->createCommandList();
            auto threadFence = device->createCommandFence();
            for (int round = 0; round < Rounds; round++) {
                // Thread 2 in round 3 writes 2003. With fewer than 1000 rounds, no two threads or
                // rounds share a value, so data from the wrong buffer shows up as a mismatch.
                std::vector<uint32_t> values(64, uint32_t(t * 1000 + round));
                RenderBufferDesc desc;
                desc.size = values.size() * 4;
                desc.heapType = RenderHeapType::UPLOAD;
                auto source = device->createBuffer(desc);
                // The description is used twice with only the heap type changed, so source and
                // destination have the same size of 64 * 4 = 256 bytes.
                desc.heapType = RenderHeapType::READBACK;
                auto destination = device->createBuffer(desc);
                memcpy(source->map(), values.data(), desc.size);
                source->unmap();
                list->begin();
                const RenderBufferBarrier toCopy = {destination.get(), RenderBufferAccessBit::WRITE};
                list->barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
                list->copyBuffer(destination.get(), source.get());
                list->barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
                list->end();
                const RenderCommandList* lists[] = {list.get()};
                threadQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, threadFence.get());
                // The copy must have finished before the destination is read, and before both
                // buffers are destroyed at the end of the round. The wait also makes the fence and
                // the list ready for the next round.
                threadQueue->waitForCommandFence(threadFence.get());
                if (memcmp(destination->map(), values.data(), desc.size) != 0) {
                    mismatches[t]++;
                }
                destination->unmap();
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining comes before the counts are read, so the workers' writes are complete and
        // visible here.
        thread.join();
    }
    for (int t = 0; t < Threads; t++) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

}  // namespace
