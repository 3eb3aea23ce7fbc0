// Descriptor set layouts, pipeline layouts, shaders and samplers.

#include "tessera/vulkan/vulkan_backend.hpp"
#include "vulkan_failure.hpp"

namespace tessera {

// Structured and byte address buffers, read-only or writable, all become storage buffers, because
// Vulkan's descriptor type does not tell them apart. Textures and samplers stay separate
// descriptors; no combined image sampler is ever produced. An unlisted type yields
// VK_DESCRIPTOR_TYPE_MAX_ENUM, which is no real type, and nothing is logged here.
VkDescriptorType toVkDescriptorType(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
            return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
            return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        case RenderDescriptorRangeType::TEXTURE:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case RenderDescriptorRangeType::SAMPLER:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case RenderDescriptorRangeType::ACCELERATION_STRUCTURE:
            return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        default:
            return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

// Each flag is tested on its own, so combinations carry over: VERTEX with PIXEL gives 0x1 | 0x10 =
// 0x11. No flags gives 0.
VkShaderStageFlags toVkShaderStageFlags(RenderShaderStageFlags flags) {
    VkShaderStageFlags result = 0;
    if (flags & RenderShaderStageFlag::VERTEX) result |= VK_SHADER_STAGE_VERTEX_BIT;
    if (flags & RenderShaderStageFlag::GEOMETRY) result |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (flags & RenderShaderStageFlag::PIXEL) result |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (flags & RenderShaderStageFlag::COMPUTE) result |= VK_SHADER_STAGE_COMPUTE_BIT;
    if (flags & RenderShaderStageFlag::RAYGEN) result |= VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    if (flags & RenderShaderStageFlag::ANY_HIT) result |= VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::CLOSEST_HIT) result |= VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::MISS) result |= VK_SHADER_STAGE_MISS_BIT_KHR;
    if (flags & RenderShaderStageFlag::CALLABLE) result |= VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    return result;
}

// VulkanDescriptorSetLayout

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    // Kept per thread to reuse its memory between constructions, so it must be cleared of the
    // previous layout's handles first.
    thread_local std::vector<VkSampler> samplers;
    samplers.clear();
    // All handles are gathered before any binding points into the list. Taking pointers while
    // still pushing would leave them dangling as soon as the vector reallocated.
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            for (uint32_t j = 0; j < range.count; j++) {
                const auto* sampler = static_cast<const VulkanSampler*>(range.immutableSampler[j]);
                // A null entry still takes a slot, which keeps the later samplers at their
                // expected offsets.
                samplers.push_back(sampler != nullptr ? sampler->vk : VK_NULL_HANDLE);
            }
        }
    }

    // Without descriptor indexing an unbounded last range cannot be partially bound: it is declared
    // with the number of descriptors a set really holds.
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    const bool boundlessFallback = boundless && !device->capabilities.descriptorIndexing;
    size_t samplerCursor = 0;
    for (uint32_t j = 0; j < desc.descriptorRangesCount; j++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[j];
        uint32_t count = range.count;
        if (boundlessFallback && j + 1 == desc.descriptorRangesCount) {
            // A size of 0 becomes 1, because Vulkan treats a binding with no descriptors as
            // reserved and shaders may not access it.
            count = desc.boundlessRangeSize > 0 ? desc.boundlessRangeSize : 1;
        }
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = range.binding;
        binding.descriptorType = toVkDescriptorType(range.type);
        binding.descriptorCount = count;
        // Bindings are visible to every stage; the range's own description is not consulted for
        // this.
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        // The cursor walks the list in the order the first loop filled it. With ranges of 2
        // immutable samplers, then none, then 3, the first binding starts at 0, the second takes
        // nothing and the third starts at 2.
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = samplers.data() + samplerCursor;
            samplerCursor += range.count;
        }
        // Both tables get one entry per descriptor, so a flat descriptor index finds its range
        // without a search. Ranges of 2 and 3 descriptors give bases 0,0,2,2,2 and binding indices
        // 0,0,1,1,1; flat index 3 is then element 3 - 2 = 1 of the second range. The stored index
        // is the position in setBindings, not the shader's binding number. The base must be read
        // before the insert grows the table.
        const uint32_t base = static_cast<uint32_t>(descriptorIndexBases.size());
        descriptorIndexBases.insert(descriptorIndexBases.end(), count, base);
        descriptorBindingIndices.insert(descriptorBindingIndices.end(), count, j);
        setBindings.push_back(binding);
    }

    // The array pointer is taken only now, when setBindings has stopped growing.
    VkDescriptorSetLayoutCreateInfo createInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    createInfo.bindingCount = static_cast<uint32_t>(setBindings.size());
    createInfo.pBindings = setBindings.data();

    // Declared outside the branch because createInfo.pNext may point to it until the create call
    // returns.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = {
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    if (boundless && !boundlessFallback) {
        bindingFlags.assign(desc.descriptorRangesCount, 0);
        // Only the last range gets flags, as Vulkan allows a variable count only on the highest
        // binding number. The declared count then acts as an upper limit, and the real size is
        // given when a set is allocated. back() is valid because boundless requires at least one
        // range.
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        createInfo.pNext = &flagsInfo;
        // Vulkan requires this flag once a binding can be updated after binding, and sets of such
        // a layout must come from a pool created with the matching flag.
        createInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    // Stays 0 for ordinary layouts, including the fallback without descriptor indexing.
    createFlags = createInfo.flags;

    VkResult result = vkCreateDescriptorSetLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateDescriptorSetLayout", result);
        // Failure leaves a constructed object with a null handle, which the destructor checks for.
        vk = VK_NULL_HANDLE;
    }
    // The immutable samplers were copied by the driver; the pointers must not outlive the scratch list.
    for (VkDescriptorSetLayoutBinding& binding : setBindings) {
        binding.pImmutableSamplers = nullptr;
    }
}

// Destruction goes through device->vk, so the device must outlive this object, as with the other
// classes here.
VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

// VulkanPipelineLayout

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkShaderStageFlags(range.stageFlags), range.offset, range.size});
    }

    // This list is separate from the sampler scratch list, so the set layout constructors called
    // in the loop do not disturb it.
    thread_local std::vector<VkDescriptorSetLayout> setLayoutHandles;
    setLayoutHandles.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        // Order matters: the layout at index i describes set number i in the shaders.
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayoutHandles.push_back(descriptorSetLayouts.back()->vk);
    }

    VkPipelineLayoutCreateInfo createInfo = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    createInfo.setLayoutCount = static_cast<uint32_t>(setLayoutHandles.size());
    createInfo.pSetLayouts = setLayoutHandles.data();
    createInfo.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    createInfo.pPushConstantRanges = pushConstantRanges.data();
    VkResult result = vkCreatePipelineLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreatePipelineLayout", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    // Releases the set layouts after the pipeline layout that was built from them.
    descriptorSetLayouts.clear();
}

// VulkanShader

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    // A null entry point name was turned into an empty string above, since building a std::string
    // from a null pointer is undefined.
    VkShaderModuleCreateInfo createInfo = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // The size is in bytes although the code is read as 32-bit words: 300 words need a size of
    // 1200. Vulkan requires a multiple of 4, and the data need only live until the create call
    // returns.
    createInfo.codeSize = size;
    createInfo.pCode = static_cast<const uint32_t*>(data);
    VkResult result = vkCreateShaderModule(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateShaderModule", result);
        vk = VK_NULL_HANDLE;
    }
}

// Pipelines already created from the module stay usable after it is destroyed.
VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

// VulkanSampler

namespace {
// Has the same value as Vulkan's own MAX_ENUM members, so it fits the enums it is cast to and
// matches no real filter, mode, colour or comparison.
constexpr uint32_t Invalid = 0x7FFFFFFF;

VkFilter toVkFilter(RenderFilter filter) {
    switch (filter) {
        case RenderFilter::NEAREST:
            return VK_FILTER_NEAREST;
        case RenderFilter::LINEAR:
            return VK_FILTER_LINEAR;
        default:
            return static_cast<VkFilter>(Invalid);
    }
}

VkSamplerMipmapMode toVkMipmapMode(RenderMipmapMode mode) {
    switch (mode) {
        case RenderMipmapMode::NEAREST:
            return VK_SAMPLER_MIPMAP_MODE_NEAREST;
        case RenderMipmapMode::LINEAR:
            return VK_SAMPLER_MIPMAP_MODE_LINEAR;
        default:
            return static_cast<VkSamplerMipmapMode>(Invalid);
    }
}

// MIRROR_ONCE needs the device's mirror-clamp-to-edge support to be enabled. BORDER is the one
// mode that makes the sampler's border colour matter.
VkSamplerAddressMode toVkAddressMode(RenderTextureAddressMode mode) {
    switch (mode) {
        case RenderTextureAddressMode::WRAP:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case RenderTextureAddressMode::MIRROR:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case RenderTextureAddressMode::CLAMP:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case RenderTextureAddressMode::BORDER:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case RenderTextureAddressMode::MIRROR_ONCE:
            return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
        default:
            return static_cast<VkSamplerAddressMode>(Invalid);
    }
}

// Only the floating-point colours are produced; Vulkan's integer variants cannot be reached from
// here.
VkBorderColor toVkBorderColor(RenderBorderColor color) {
    switch (color) {
        case RenderBorderColor::TRANSPARENT_BLACK:
            return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        case RenderBorderColor::OPAQUE_BLACK:
            return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
        case RenderBorderColor::OPAQUE_WHITE:
            return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        default:
            return static_cast<VkBorderColor>(Invalid);
    }
}
}  // namespace

// Relies on both enums listing the comparisons in the same order, with the input numbered from 1
// and Vulkan's from 0. So 1 gives VK_COMPARE_OP_NEVER, 4 gives VK_COMPARE_OP_LESS_OR_EQUAL and 8
// gives VK_COMPARE_OP_ALWAYS, while 0 and 9 give Invalid. Reordering the input enum would silently
// change the results.
VkCompareOp toVkCompareOp(RenderComparisonFunction function) {
    const uint32_t value = static_cast<uint32_t>(function);
    return (value >= 1 && value <= 8) ? static_cast<VkCompareOp>(value - 1) : static_cast<VkCompareOp>(Invalid);
}

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    VkSamplerCreateInfo createInfo = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    createInfo.magFilter = toVkFilter(desc.magFilter);
    createInfo.minFilter = toVkFilter(desc.minFilter);
    createInfo.mipmapMode = toVkMipmapMode(desc.mipmapMode);
    createInfo.addressModeU = toVkAddressMode(desc.addressU);
    createInfo.addressModeV = toVkAddressMode(desc.addressV);
    createInfo.addressModeW = toVkAddressMode(desc.addressW);
    createInfo.mipLodBias = desc.mipLODBias;
    createInfo.anisotropyEnable = desc.anisotropyEnabled;
    createInfo.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    createInfo.compareEnable = desc.comparisonEnabled;
    // Converted even when comparison is off. Vulkan then ignores the operation, so an unset
    // function does no harm; the border colour is likewise read only with a border address mode.
    createInfo.compareOp = toVkCompareOp(desc.comparisonFunc);
    createInfo.minLod = desc.minLOD;
    createInfo.maxLod = desc.maxLOD;
    createInfo.borderColor = toVkBorderColor(desc.borderColor);
    // Coordinates run from 0 to 1 across the image; texel coordinates would rule out mipmapping,
    // anisotropy and comparison.
    createInfo.unnormalizedCoordinates = VK_FALSE;
    VkResult result = vkCreateSampler(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateSampler", result);
        vk = VK_NULL_HANDLE;
    }
}

// A sampler used as an immutable sampler must stay alive until the last use of the set layouts and
// sets that refer to it.
VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

}  // namespace tessera
