/*
 * Translates the renderer's pipeline descriptions into Vulkan structures and creates compute,
 * graphics and ray tracing pipelines, along with the render passes that graphics pipelines are
 * built against. The small mapping functions turn renderer enums into Vulkan ones, and each
 * constructor gathers their results into create-info structures whose pointers must stay valid
 * until the vkCreate call returns. Failures are reported through report_vk_failure rather than
 * thrown, so a constructed object may hold no usable pipeline. The destructors test handles before
 * destroying them for that reason. Ray tracing pipelines also record which shader group belongs to
 * which name, and getProgram answers from that record.
 */
#include <cmath>

#include "vulkan_failure.hpp"
#include "vulkan_render_pass.hpp"

namespace tessera {

namespace {
// Marks a renderer enum value that has no Vulkan counterpart. It is the largest positive 32-bit
// signed integer, the value Vulkan reserves for its MAX_ENUM entries, so it cannot collide with a
// real enumerator. The mapping functions return it without reporting anything.
constexpr uint32_t Invalid = 0x7FFFFFFF;

// Owns the storage behind one VkSpecializationInfo. The info holds raw pointers into the two
// vectors, so the object has to outlive the pipeline creation call that uses it, and a copy of it
// would still point into the vectors of the source.
struct SpecializationData {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> values;
    VkSpecializationInfo info = {};

    // Refills the storage and returns a pointer to the info member, or null when there are no
    // constants, which Vulkan accepts as "no specialization". The result is good only until the
    // next build on the same object, because that call clears the vectors it points into. The
    // constants pointer is not read when count is 0.
    const VkSpecializationInfo* build(const RenderSpecConstant* constants, uint32_t count) {
        entries.clear();
        values.clear();
        if (count == 0) {
            return nullptr;
        }
        for (uint32_t i = 0; i < count; i++) {
            // The fields are constant ID, byte offset and byte size. Each value takes 4 bytes,
            // packed in input order: three constants get offsets 0, 4 and 8, and dataSize below
            // becomes 12.
            entries.push_back({constants[i].index, 4 * i, 4});
            values.push_back(constants[i].value);
        }
        // The data pointers are taken after the loop because push_back may move a vector's storage
        // while it grows.
        info.mapEntryCount = count;
        info.pMapEntries = entries.data();
        info.dataSize = 4 * static_cast<size_t>(count);
        info.pData = values.data();
        return &info;
    }
};

VkPrimitiveTopology toVkTopology(RenderPrimitiveTopology topology) {
    switch (topology) {
        case RenderPrimitiveTopology::POINT_LIST:
            return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case RenderPrimitiveTopology::LINE_LIST:
            return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case RenderPrimitiveTopology::LINE_STRIP:
            return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_LIST:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case RenderPrimitiveTopology::TRIANGLE_STRIP:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_FAN:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
        default:
            return static_cast<VkPrimitiveTopology>(Invalid);
    }
}

VkCullModeFlags toVkCullMode(RenderCullMode mode) {
    switch (mode) {
        case RenderCullMode::NONE:
            return VK_CULL_MODE_NONE;
        case RenderCullMode::FRONT:
            return VK_CULL_MODE_FRONT_BIT;
        case RenderCullMode::BACK:
            return VK_CULL_MODE_BACK_BIT;
        default:
            return Invalid;
    }
}

// Relies on both enums listing the operations in the same order, with the renderer's starting at 1
// and Vulkan's at 0. So 1 becomes 0 (VK_STENCIL_OP_KEEP) and 8 becomes 7
// (VK_STENCIL_OP_DECREMENT_AND_WRAP). 0 and anything above 8 give Invalid; without the lower
// bound, 0 would wrap around in the unsigned subtraction. Reordering the renderer enum would
// silently change the result.
VkStencilOp toVkStencilOp(RenderStencilOp op) {
    const uint32_t value = static_cast<uint32_t>(op);
    return (value >= 1 && value <= 8) ? static_cast<VkStencilOp>(value - 1) : static_cast<VkStencilOp>(Invalid);
}

// For MIN and MAX Vulkan ignores the blend factors and compares the raw source and destination
// values.
VkBlendOp toVkBlendOp(RenderBlendOperation op) {
    switch (op) {
        case RenderBlendOperation::ADD:
            return VK_BLEND_OP_ADD;
        case RenderBlendOperation::SUBTRACT:
            return VK_BLEND_OP_SUBTRACT;
        case RenderBlendOperation::REV_SUBTRACT:
            return VK_BLEND_OP_REVERSE_SUBTRACT;
        case RenderBlendOperation::MIN:
            return VK_BLEND_OP_MIN;
        case RenderBlendOperation::MAX:
            return VK_BLEND_OP_MAX;
        default:
            return static_cast<VkBlendOp>(Invalid);
    }
}

// Serves the colour and the alpha factors alike. In an alpha slot Vulkan uses the alpha component
// of a colour factor, so SRC_COLOR there behaves like SRC_ALPHA. The SRC1 factors read a second
// fragment output and need the device's dual-source blending feature.
VkBlendFactor toVkBlendFactor(RenderBlend blend) {
    switch (blend) {
        case RenderBlend::ZERO:
            return VK_BLEND_FACTOR_ZERO;
        case RenderBlend::ONE:
            return VK_BLEND_FACTOR_ONE;
        case RenderBlend::SRC_COLOR:
            return VK_BLEND_FACTOR_SRC_COLOR;
        case RenderBlend::INV_SRC_COLOR:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case RenderBlend::SRC_ALPHA:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case RenderBlend::INV_SRC_ALPHA:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case RenderBlend::DEST_ALPHA:
            return VK_BLEND_FACTOR_DST_ALPHA;
        case RenderBlend::INV_DEST_ALPHA:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case RenderBlend::DEST_COLOR:
            return VK_BLEND_FACTOR_DST_COLOR;
        case RenderBlend::INV_DEST_COLOR:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case RenderBlend::SRC_ALPHA_SAT:
            return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case RenderBlend::BLEND_FACTOR:
            return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case RenderBlend::INV_BLEND_FACTOR:
            return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case RenderBlend::SRC1_COLOR:
            return VK_BLEND_FACTOR_SRC1_COLOR;
        case RenderBlend::INV_SRC1_COLOR:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
        case RenderBlend::SRC1_ALPHA:
            return VK_BLEND_FACTOR_SRC1_ALPHA;
        case RenderBlend::INV_SRC1_ALPHA:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
        default:
            return static_cast<VkBlendFactor>(Invalid);
    }
}

VkLogicOp toVkLogicOp(RenderLogicOperation op) {
    switch (op) {
        case RenderLogicOperation::CLEAR:
            return VK_LOGIC_OP_CLEAR;
        case RenderLogicOperation::SET:
            return VK_LOGIC_OP_SET;
        case RenderLogicOperation::COPY:
            return VK_LOGIC_OP_COPY;
        case RenderLogicOperation::COPY_INVERTED:
            return VK_LOGIC_OP_COPY_INVERTED;
        case RenderLogicOperation::NOOP:
            return VK_LOGIC_OP_NO_OP;
        case RenderLogicOperation::INVERT:
            return VK_LOGIC_OP_INVERT;
        case RenderLogicOperation::AND:
            return VK_LOGIC_OP_AND;
        case RenderLogicOperation::NAND:
            return VK_LOGIC_OP_NAND;
        case RenderLogicOperation::OR:
            return VK_LOGIC_OP_OR;
        case RenderLogicOperation::NOR:
            return VK_LOGIC_OP_NOR;
        case RenderLogicOperation::XOR:
            return VK_LOGIC_OP_XOR;
        case RenderLogicOperation::EQUIV:
            return VK_LOGIC_OP_EQUIVALENT;
        case RenderLogicOperation::AND_REVERSE:
            return VK_LOGIC_OP_AND_REVERSE;
        case RenderLogicOperation::AND_INVERTED:
            return VK_LOGIC_OP_AND_INVERTED;
        case RenderLogicOperation::OR_REVERSE:
            return VK_LOGIC_OP_OR_REVERSE;
        case RenderLogicOperation::OR_INVERTED:
            return VK_LOGIC_OP_OR_INVERTED;
        default:
            return static_cast<VkLogicOp>(Invalid);
    }
}

VkVertexInputRate toVkInputRate(RenderInputSlotClassification classification) {
    switch (classification) {
        case RenderInputSlotClassification::PER_VERTEX_DATA:
            return VK_VERTEX_INPUT_RATE_VERTEX;
        case RenderInputSlotClassification::PER_INSTANCE_DATA:
            return VK_VERTEX_INPUT_RATE_INSTANCE;
        default:
            return static_cast<VkVertexInputRate>(Invalid);
    }
}

// Unlike the other mappings, an unknown type gives 0 here, which is a value with no stage bit set,
// instead of Invalid.
VkShaderStageFlagBits toVkSymbolStage(RenderRaytracingPipelineLibrarySymbolType type) {
    switch (type) {
        case RenderRaytracingPipelineLibrarySymbolType::RAYGEN:
            return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::MISS:
            return VK_SHADER_STAGE_MISS_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT:
            return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT:
            return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION:
            return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CALLABLE:
            return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
        default:
            return static_cast<VkShaderStageFlagBits>(0);
    }
}

// NaN counts as non-zero, so a NaN bias setting turns depth bias on instead of being treated as
// absent. Both 0.0 and -0.0 give false.
bool isNonZero(float value) { return value != 0.0f || std::isnan(value); }
}  // namespace

// Render passes

VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples) {
    // Load and store keep the existing contents, so a pass built from this neither clears nor
    // discards colour. The initial and final layouts are equal, which means the pass performs no
    // layout change: the image must already be in the colour attachment layout when the pass
    // begins, and it stays there. The stencil operations are irrelevant for colour formats.
    VkAttachmentDescription attachment = {};
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    return attachment;
}

// Keeps the image in the given layout before and after the pass, so the caller must have moved it
// there already. loadNone and storeNone select operations that leave the contents unaccessed at
// the start or end of the pass, in place of a real load or store. These need device support, so
// they should be requested only where that is known to exist.
VkAttachmentDescription depthAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples, VkImageLayout layout,
                                                   bool loadNone, bool storeNone) {
    VkAttachmentDescription attachment = {};
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = loadNone ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
    // Stencil follows depth, so one flag governs both aspects of a combined depth-stencil image.
    attachment.stencilLoadOp = attachment.loadOp;
    attachment.storeOp = storeNone ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilStoreOp = attachment.storeOp;
    attachment.initialLayout = layout;
    attachment.finalLayout = layout;
    return attachment;
}

// Builds a render pass with a single subpass that uses every attachment given. The list must hold
// the colour attachments first and then, if hasDepth is set, the depth attachment at index
// colorCount. With two colours and depth, the colour references are 0 and 1 and the depth
// reference is 2. The caller owns the returned handle; on failure the error is reported and a null
// handle comes back.
VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     uint32_t colorCount, bool hasDepth) {
    // Kept per thread so its capacity is reused between calls. It still holds the previous call's
    // references on entry, hence the clear.
    thread_local std::vector<VkAttachmentReference> colorReferences;
    colorReferences.clear();
    for (uint32_t i = 0; i < colorCount; i++) {
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    VkAttachmentReference depthReference = {};
    if (hasDepth) {
        // The subpass uses the layout the attachment already starts in, so a read-only depth
        // layout chosen by the caller carries through without a transition.
        depthReference = {colorCount, attachments[colorCount].initialLayout};
    }

    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorCount;
    subpass.pColorAttachments = colorReferences.data();
    // A null pointer tells Vulkan that the subpass has no depth-stencil attachment. The zeroed
    // depthReference could not say so, because index 0 is a valid attachment.
    subpass.pDepthStencilAttachment = hasDepth ? &depthReference : nullptr;

    VkRenderPassCreateInfo createInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    createInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    createInfo.pAttachments = attachments.data();
    createInfo.subpassCount = 1;
    createInfo.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult result = vkCreateRenderPass(device->vk, &createInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateRenderPass", result);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

// Describes the attachments from formats alone, colours first and depth last, as
// createSubpassRenderPass expects. VK_FORMAT_UNDEFINED as depth format means no depth attachment.
// Load and store operations and layouts play no part in Vulkan's render pass compatibility, so a
// pipeline built against this pass can also be used in passes that differ only in those, provided
// that formats and sample counts match.
VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatsCount,
                              VkFormat depthFormat, VkSampleCountFlagBits sampleCount) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    attachments.clear();
    for (uint32_t i = 0; i < colorFormatsCount; i++) {
        attachments.push_back(colorAttachmentDescription(colorFormats[i], sampleCount));
    }
    const bool hasDepth = depthFormat != VK_FORMAT_UNDEFINED;
    if (hasDepth) {
        attachments.push_back(depthAttachmentDescription(
            depthFormat, sampleCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, false, false));
    }
    return createSubpassRenderPass(device, attachments, colorFormatsCount, hasDepth);
}

// VulkanPipeline

VulkanPipeline::VulkanPipeline(VulkanDevice* device, RenderPipelineType type) : device(device), type(type) {}

// Does nothing with the name; no debug label is passed to Vulkan.
void VulkanPipeline::setName(const std::string&) const {}

// Returns a default program whatever the name. VulkanRaytracingPipeline has its own lookup, since
// named shader groups exist only for ray tracing.
RenderPipelineProgram VulkanPipeline::getProgram(const std::string&) const { return RenderPipelineProgram(); }

// VulkanComputePipeline

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::COMPUTE) {
    // One instance per thread, reused by successive compute pipelines. The pointer that build
    // returns is needed only until vkCreateComputePipelines comes back, so the next constructor
    // may overwrite the data.
    thread_local SpecializationData specialization;
    // The compute shader and the pipeline layout are dereferenced without a check, so neither may
    // be null. The entry point name is borrowed from the shader, which therefore has to live until
    // the pipeline is created but not beyond that.
    const auto* shader = static_cast<const VulkanShader*>(desc.computeShader);
    VkComputePipelineCreateInfo createInfo = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    createInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    createInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    createInfo.stage.module = shader->vk;
    createInfo.stage.pName = shader->entryPointName.c_str();
    createInfo.stage.pSpecializationInfo = specialization.build(desc.specConstants, desc.specConstantsCount);
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    VkResult result = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateComputePipelines", result);
        // The constructor still completes after a failure, so a null vk is the sign that no
        // pipeline exists, and it makes the destructor skip the destroy call.
        vk = VK_NULL_HANDLE;
    }
}

// The device must still be alive here, and the GPU must have finished all work that uses the
// pipeline.
VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// VulkanGraphicsPipeline

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::GRAPHICS) {
    // These lists are thread-local to save allocations and keep the contents of the last graphics
    // pipeline built on this thread. All of them must be emptied before use, or stale stages,
    // bindings or formats would end up in the new pipeline. A list added here needs its own clear
    // below; the specialization data clears itself in build.
    thread_local SpecializationData specialization;
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    thread_local std::vector<VkVertexInputBindingDescription> bindings;
    thread_local std::vector<VkVertexInputAttributeDescription> attributes;
    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    thread_local std::vector<VkDynamicState> dynamicStates;
    thread_local std::vector<VkFormat> colorFormats;
    stages.clear();
    bindings.clear();
    attributes.clear();
    blendAttachments.clear();
    dynamicStates.clear();
    colorFormats.clear();

    const VkSpecializationInfo* specializationInfo = specialization.build(desc.specConstants, desc.specConstantsCount);
    // Appends a stage only when a shader is present, so a depth-only pipeline can leave out the
    // pixel shader. All stages share the same specialization info; Vulkan ignores entries whose
    // constant ID a given shader does not declare.
    auto addStage = [&](const RenderShader* renderShader, VkShaderStageFlagBits stage) {
        if (renderShader == nullptr) {
            return;
        }
        const auto* shader = static_cast<const VulkanShader*>(renderShader);
        VkPipelineShaderStageCreateInfo stageInfo = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stageInfo.stage = stage;
        stageInfo.module = shader->vk;
        stageInfo.pName = shader->entryPointName.c_str();
        stageInfo.pSpecializationInfo = specializationInfo;
        stages.push_back(stageInfo);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    // Bindings are identified by slot.index and not by their position in the array. Each element's
    // slotIndex below must therefore name the index of one of these slots.
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        bindings.push_back({slot.index, slot.stride, toVkInputRate(slot.classification)});
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        attributes.push_back(
            {element.location, element.slotIndex, toVkFormat(element.format), element.alignedByteOffset});
    }
    // The data pointers are taken once both lists are complete, since growing a vector can move
    // its storage.
    VkPipelineVertexInputStateCreateInfo vertexInput = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    inputAssembly.topology = toVkTopology(desc.primitiveTopology);
    // With restart on, the highest index value ends the current strip and begins a new one. It is
    // enabled for line and triangle strips, not for lists or fans.
    inputAssembly.primitiveRestartEnable = desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
                                           desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP;
    state.primitiveRestart = inputAssembly.primitiveRestartEnable;

    // A pipeline always has at least one viewport: Vulkan has no pipelines without one, even when
    // nothing is attached.
    VkPipelineViewportStateCreateInfo viewportState = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // There is one viewport and one scissor per render target: three targets give 3, none gives 1.
    // Vulkan requires the two counts to match here. The viewport and scissor pointers stay null
    // because both are declared as dynamic state further down, but the counts are still fixed into
    // the pipeline. A count above 1 needs the multiViewport device feature.
    viewportState.viewportCount = desc.renderTargetCount > 0 ? desc.renderTargetCount : 1;
    viewportState.scissorCount = viewportState.viewportCount;
    state.viewportCount = viewportState.viewportCount;
    state.scissorCount = viewportState.scissorCount;

    VkPipelineRasterizationStateCreateInfo rasterization = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Vulkan's depth clamp switch also controls clipping: with clamping on, primitives are no
    // longer clipped at the near and far planes. That is why the flag is the inverse of
    // depthClipEnabled.
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVkCullMode(desc.cullMode);
    rasterization.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                                   : VK_FRONT_FACE_CLOCKWISE;
    rasterization.lineWidth = 1.0f;
    // With dynamic bias the static factors stay zero, as Vulkan ignores them and takes the values
    // set on the command buffer. Otherwise bias is enabled only if at least one of the three
    // settings is non-zero, so a description full of zeros leaves it off.
    if (desc.dynamicDepthBiasEnabled) {
        rasterization.depthBiasEnable = VK_TRUE;
    } else if (desc.depthBias != 0 || isNonZero(desc.depthBiasClamp) || isNonZero(desc.slopeScaledDepthBias)) {
        rasterization.depthBiasEnable = VK_TRUE;
        rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        rasterization.depthBiasClamp = desc.depthBiasClamp;
        rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }
    state.frontFace = rasterization.frontFace;
    state.depthBiasEnabled = rasterization.depthBiasEnable;

    VkPipelineMultisampleStateCreateInfo multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample count bits have the same numeric value as the count, so 4 is
    // VK_SAMPLE_COUNT_4_BIT. The cast works only for powers of two, and 0 is not a valid count.
    // The render pass below gets the same value, because the pipeline and its subpass have to
    // agree.
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocations = {
        VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT};
    state.sampleLocations.clear();
    if (desc.multisampling.sampleLocationsEnabled) {
        const float rangeMin = device->sampleLocationProperties.sampleLocationCoordinateRange[0];
        const float rangeMax = device->sampleLocationProperties.sampleLocationCoordinateRange[1];
        for (uint32_t i = 0; i < desc.multisampling.sampleCount && i < 16; i++) {
            const RenderMultisamplingLocation& location = desc.multisampling.sampleLocations[i];
            // Maps the integer grid -8 to 7 linearly onto the coordinate range the device
            // supports: -8 gives rangeMin and 7 gives rangeMax. With a range of 0 to 0.9375, a
            // coordinate of 0 becomes 8 * 0.9375 / 15 + 0 = 0.5, the pixel centre.
            state.sampleLocations.push_back({(location.x + 8) * (rangeMax - rangeMin) / 15.0f + rangeMin,
                                             (location.y + 8) * (rangeMax - rangeMin) / 15.0f + rangeMin});
        }
        sampleLocations.sampleLocationsEnable = VK_TRUE;
        sampleLocations.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        sampleLocations.sampleLocationsInfo.sampleLocationsPerPixel = multisample.rasterizationSamples;
        sampleLocations.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocations.sampleLocationsInfo.sampleLocationsCount = static_cast<uint32_t>(state.sampleLocations.size());
        // Taken after the loop has filled the list, because a push_back could move the storage.
        // The sampleLocations structure is declared outside this block so that it is still alive
        // when the pipeline is created through pNext.
        sampleLocations.sampleLocationsInfo.pSampleLocations = state.sampleLocations.data();
        multisample.pNext = &sampleLocations;
    }

    // Blend states and colour formats grow together in this loop, stopping at 8. Vulkan requires
    // the blend attachment count to equal the subpass's colour attachment count, and the render
    // pass is built from colorFormats, so the two lists must stay the same length.
    for (uint32_t i = 0; i < desc.renderTargetCount && i < 8; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment = {};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVkBlendFactor(blend.srcBlend);
        attachment.dstColorBlendFactor = toVkBlendFactor(blend.dstBlend);
        attachment.colorBlendOp = toVkBlendOp(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVkBlendFactor(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVkBlendFactor(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVkBlendOp(blend.blendOpAlpha);
        // The mask is passed on unconverted, so its bits must follow Vulkan's order: red 1, green
        // 2, blue 4, alpha 8. A mask of 15 writes all four channels.
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        blendAttachments.push_back(attachment);
        colorFormats.push_back(toVkFormat(desc.renderTargetFormat[i]));
    }
    VkPipelineColorBlendStateCreateInfo colorBlend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    // Vulkan ignores this value while logicOpEnable is false, so an unmapped operation has no
    // effect unless logic operations are switched on.
    colorBlend.logicOp = toVkLogicOp(desc.logicOp);
    colorBlend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.data();

    VkPipelineDepthStencilStateCreateInfo depthStencil = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Vulkan performs no depth writes while the depth test is off, so depthWriteEnabled matters
    // only together with depthEnabled.
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVkCompareOp(desc.depthFunction);
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    // Front and back faces have their own operations and compare function but share the read mask,
    // write mask and reference. The reference is not among the dynamic states below, so it is
    // fixed when the pipeline is created.
    auto stencilState = [&](const RenderStencilOpDesc& face) {
        VkStencilOpState opState = {};
        opState.failOp = toVkStencilOp(face.failOp);
        opState.passOp = toVkStencilOp(face.passOp);
        opState.depthFailOp = toVkStencilOp(face.depthFailOp);
        opState.compareOp = toVkCompareOp(face.compareFunction);
        opState.compareMask = desc.stencilReadMask;
        opState.writeMask = desc.stencilWriteMask;
        opState.reference = desc.stencilReference;
        return opState;
    };
    depthStencil.front = stencilState(desc.stencilFrontFace);
    depthStencil.back = stencilState(desc.stencilBackFace);

    // Every state listed here must be set on the command buffer before drawing, since the pipeline
    // holds no values for it. Depth bias joins the list only on request; in the other case the
    // static factors above apply.
    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    // Recorded in the pipeline's own state because the thread-local list is cleared when the next
    // graphics pipeline is built on this thread.
    state.dynamicStates = dynamicStates;
    VkPipelineDynamicStateCreateInfo dynamicState = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamicState.pDynamicStates = dynamicStates.data();

    // Has to come before the pipeline, whose create info needs the handle. A depth target format
    // that maps to VK_FORMAT_UNDEFINED gives a pass without depth.
    renderPass = createRenderPass(device, colorFormats.data(), static_cast<uint32_t>(colorFormats.size()),
                                  toVkFormat(desc.depthTargetFormat),
                                  static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount));
    if (renderPass == VK_NULL_HANDLE) {
        // createRenderPass has already reported the error, so the constructor just stops and no
        // pipeline creation is attempted.
        return;
    }

    VkGraphicsPipelineCreateInfo createInfo = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    createInfo.stageCount = static_cast<uint32_t>(stages.size());
    createInfo.pStages = stages.data();
    createInfo.pVertexInputState = &vertexInput;
    createInfo.pInputAssemblyState = &inputAssembly;
    createInfo.pViewportState = &viewportState;
    createInfo.pRasterizationState = &rasterization;
    createInfo.pMultisampleState = &multisample;
    createInfo.pDepthStencilState = &depthStencil;
    createInfo.pColorBlendState = &colorBlend;
    createInfo.pDynamicState = &dynamicState;
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    createInfo.renderPass = renderPass;
    createInfo.subpass = 0;
    VkResult result = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateGraphicsPipelines", result);
        // The render pass created above is kept even though the pipeline failed; the destructor
        // releases it.
        vk = VK_NULL_HANDLE;
    }
}

// The object owns both handles and tests them separately, since a render pass can exist without a
// pipeline when the last creation step failed.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

// VulkanRaytracingPipeline

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::RAYTRACING) {
    // A first pass over all symbols counts the constants so the vectors can be reserved to their
    // final size. The stage infos built later hold raw pointers into entries, values and infos; a
    // reallocation would leave those of earlier symbols dangling. Any change to what the second
    // pass pushes must be matched in this count.
    uint32_t constantCount = 0;
    uint32_t symbolsWithConstants = 0;
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        for (uint32_t j = 0; j < desc.libraries[i].symbolsCount; j++) {
            constantCount += desc.libraries[i].symbols[j].specConstantsCount;
            symbolsWithConstants += desc.libraries[i].symbols[j].specConstantsCount > 0 ? 1 : 0;
        }
    }
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> values;
    std::vector<VkSpecializationInfo> infos;
    entries.reserve(constantCount);
    values.reserve(constantCount);
    infos.reserve(symbolsWithConstants);

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    // Maps a symbol name to its position in stages, for resolving the hit groups once all
    // libraries have been read.
    std::unordered_map<std::string, uint32_t> stageIndices;
    // A general group holds a single stage, used here for ray generation and miss shaders. The
    // other three slots must be marked unused explicitly, because a zero would refer to stage 0.
    auto generalGroup = [](uint32_t stage) {
        VkRayTracingShaderGroupCreateInfoKHR group = {VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
        group.generalShader = stage;
        group.closestHitShader = VK_SHADER_UNUSED_KHR;
        group.anyHitShader = VK_SHADER_UNUSED_KHR;
        group.intersectionShader = VK_SHADER_UNUSED_KHR;
        return group;
    };
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        const auto* shader = static_cast<const VulkanShader*>(library.shader);
        for (uint32_t j = 0; j < library.symbolsCount; j++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[j];
            const uint32_t stageIndex = static_cast<uint32_t>(stages.size());
            // The export name is the one hit groups and getProgram use, falling back to the import
            // name and then to an empty string. The null tests matter because a std::string must
            // not be built from a null pointer. If a name occurs twice, the later symbol replaces
            // the earlier one in the maps, while both stages stay in the pipeline.
            const std::string name = symbol.exportName != nullptr
                                         ? symbol.exportName
                                         : (symbol.importName != nullptr ? symbol.importName : "");
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                // The program index is the group's position, read before the push. For symbols
                // raygen, closest hit and miss, the stages are 0, 1 and 2, while raygen gets group
                // 0 and miss gets group 1. The closest hit shader gets no group here and is
                // reached through a hit group.
                nameProgramMap[name] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
                groups.push_back(generalGroup(stageIndex));
            }
            const VkSpecializationInfo* specializationInfo = nullptr;
            if (symbol.specConstantsCount > 0) {
                // Start of this symbol's slice in the shared vectors. If the first symbol has two
                // constants and the second has one, the second starts at 2, and its info points at
                // entries + 2 and values + 2 with a data size of 4.
                const uint32_t first = static_cast<uint32_t>(entries.size());
                for (uint32_t k = 0; k < symbol.specConstantsCount; k++) {
                    // Offsets count from the symbol's own slice and not from the start of values,
                    // because pData below already points at the slice. They therefore restart at 0
                    // for each symbol.
                    entries.push_back({symbol.specConstants[k].index, 4 * k, 4});
                    values.push_back(symbol.specConstants[k].value);
                }
                infos.push_back({symbol.specConstantsCount, entries.data() + first,
                                 4 * static_cast<size_t>(symbol.specConstantsCount), values.data() + first});
                specializationInfo = &infos.back();
            }
            VkPipelineShaderStageCreateInfo stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
            stage.stage = toVkSymbolStage(symbol.type);
            stage.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
            // Vulkan looks the entry point up inside the shader module, so this has to be the
            // import name even when the symbol is exported under another one.
            stage.pName = symbol.importName;
            stage.pSpecializationInfo = specializationInfo;
            stages.push_back(stage);
            stageIndices[name] = stageIndex;
        }
    }
    // Resolves a shader name from a hit group to its stage index. A null name means the group has
    // no such shader; a name that matches no symbol gives the same unused marker, with no error
    // reported.
    auto lookUpStage = [&](const char* name) {
        if (name == nullptr) {
            return VK_SHADER_UNUSED_KHR;
        }
        auto found = stageIndices.find(name);
        return found == stageIndices.end() ? VK_SHADER_UNUSED_KHR : found->second;
    };
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[i];
        VkRayTracingShaderGroupCreateInfoKHR group = {VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        group.generalShader = VK_SHADER_UNUSED_KHR;
        group.closestHitShader = lookUpStage(hitGroup.closestHitName);
        group.anyHitShader = lookUpStage(hitGroup.anyHitName);
        group.intersectionShader = lookUpStage(hitGroup.intersectionName);
        // Hit groups are numbered after all the raygen and miss groups, since groups is already
        // filled with those. With two general groups, the first hit group becomes program 2. They
        // share the name map with the symbols, so a hit group named like a raygen or miss symbol
        // replaces its entry.
        nameProgramMap[hitGroup.hitGroupName != nullptr ? hitGroup.hitGroupName : ""] =
            RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
        groups.push_back(group);
    }

    // The extension command is called only if the device reports ray tracing; otherwise the error
    // goes through the same reporting as a failed call. The name map is already filled at this
    // point, so getProgram finding a name does not prove that a pipeline exists.
    if (!device->capabilities.raytracing) {
        report_vk_failure("vkCreateRayTracingPipelinesKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    VkRayTracingPipelineCreateInfoKHR createInfo = {VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
    createInfo.stageCount = static_cast<uint32_t>(stages.size());
    createInfo.pStages = stages.data();
    createInfo.groupCount = static_cast<uint32_t>(groups.size());
    createInfo.pGroups = groups.data();
    // Passed on unchanged, so it must not exceed the device's maxRayRecursionDepth limit.
    createInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    // The two null handles mean no deferred operation and no pipeline cache. The work is thus
    // complete when the call returns, and the local vectors behind createInfo may go out of scope
    // afterwards.
    VkResult result =
        vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateRayTracingPipelinesKHR", result);
        vk = VK_NULL_HANDLE;
        return;
    }
    // Set only after success, and covers general and hit groups together. The indices in
    // nameProgramMap lie below it.
    groupCount = static_cast<uint32_t>(groups.size());
}

VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// Returns the group index recorded during construction, or a default program for an unknown name.
// It uses find because operator[] would insert missing names and cannot be called on a const map.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    auto found = nameProgramMap.find(name);
    return found == nameProgramMap.end() ? RenderPipelineProgram() : found->second;
}

}  // namespace tessera
