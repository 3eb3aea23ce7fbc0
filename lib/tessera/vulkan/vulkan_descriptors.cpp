
/*
 * Wraps Vulkan descriptor sets, framebuffers and timestamp query pools behind the renderer's own
 * descriptions and resource types. A descriptor set sizes a pool for itself alone, allocates from
 * it, and then takes updates through setters that all end in one shared write call. A framebuffer
 * gathers views and attachment descriptions in one order, colours first and depth last, and builds
 * its own render pass from them before creating the framebuffer itself. A query pool keeps a CPU
 * copy of its timestamps, which changes only after a successful fetch. Creation failures are
 * reported rather than thrown, so an object can exist with a null handle.
 */
#include "vulkan_failure.hpp"
#include "vulkan_render_pass.hpp"

namespace tessera {

// Copies and resolves share the transfer layouts because Vulkan treats a resolve as a transfer
// command, so two renderer layouts can map to one Vulkan layout and the mapping can't be reversed.
VkImageLayout toVkImageLayout(RenderTextureLayout layout) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            return VK_IMAGE_LAYOUT_GENERAL;
        case RenderTextureLayout::SHADER_READ:
            return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COLOR_WRITE:
            return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_WRITE:
            return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_READ:
            return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COPY_SOURCE:
        case RenderTextureLayout::RESOLVE_SOURCE:
            return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        case RenderTextureLayout::COPY_DEST:
        case RenderTextureLayout::RESOLVE_DEST:
            return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        case RenderTextureLayout::PRESENT:
            return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        // UNDEFINED is valid as the old layout of a transition, where it lets the driver discard
        // the contents, but Vulkan doesn't accept it as the layout to transition to.
        default:
            return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

// The pool has room for exactly one set, and the map gives the total descriptors of each type that
// this set may hold. Failure is reported and comes back as VK_NULL_HANDLE, which the caller has to
// check.
VkDescriptorPool VulkanDevice::createDescriptorPool(const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts,
                                                    bool updateAfterBind) {
    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    // The vector lives as long as the thread, so it still holds the previous pool's sizes until
    // cleared; reusing it saves an allocation per pool.
    poolSizes.clear();
    for (const auto& [type, count] : typeCounts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo createInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    createInfo.flags = updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    createInfo.maxSets = 1;
    createInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    createInfo.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateDescriptorPool(vk, &createInfo, nullptr, &pool);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateDescriptorPool", result);
        return VK_NULL_HANDLE;
    }
    return pool;
}

// VulkanDescriptorSet

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    // The totals are summed per type over all ranges, since several ranges may share one: two
    // ranges of the same type with counts 3 and 5 give a single entry of 8.
    thread_local std::unordered_map<VkDescriptorType, uint32_t> typeCounts;
    typeCounts.clear();
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    // Without descriptor indexing the unbounded range is an ordinary one of the size a set holds.
    const bool variableCount = boundless && device->capabilities.descriptorIndexing;
    uint32_t rangesCounted = desc.descriptorRangesCount;
    if (boundless) {
        // A requested size of 0 becomes 1, so the pool entry for this type is never zero, which
        // Vulkan forbids.
        variableDescriptorCount = desc.boundlessRangeSize > 0 ? desc.boundlessRangeSize : 1;
        const RenderDescriptorRange& last = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        typeCounts[toVkDescriptorType(last.type)] += variableDescriptorCount;
        // The last range was counted above by its boundless size, not by its own count, so the
        // loop must skip it. With three ranges and a boundless size of 1024, the last adds 1024
        // and the loop adds the first two.
        rangesCounted--;
    }
    for (uint32_t i = 0; i < rangesCounted; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        typeCounts[toVkDescriptorType(range.type)] += range.count;
    }
    // The set needs its own copy because typeCounts is cleared and refilled by the next set
    // constructed on this thread.
    poolCounts = typeCounts;

    // The layout is built before the pool is tried, so it exists even when the pool or the
    // allocation fails. The allocation below needs its handle.
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    descriptorPool = device->createDescriptorPool(typeCounts, variableCount);
    if (descriptorPool == VK_NULL_HANDLE) {
        return;
    }

    VkDescriptorSetAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocateInfo.descriptorPool = descriptorPool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout->vk;
    VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo = {
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO};
    if (variableCount) {
        // The count applies to the last binding of the layout, the only one Vulkan allows to vary
        // in size. There is one entry because one set is allocated. Without a variable count the
        // structure stays out of the pNext chain.
        countInfo.descriptorSetCount = 1;
        countInfo.pDescriptorCounts = &variableDescriptorCount;
        allocateInfo.pNext = &countInfo;
    }
    VkResult result = vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkAllocateDescriptorSets", result);
        vk = VK_NULL_HANDLE;
    }
}

// Destroying the pool also frees the set allocated from it, so the set has no free call of its
// own.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
    setLayout.reset();
}

// Shared end of all the setters. The index is flat across the whole set, and the layout's tables
// turn it into a binding and an array element. Vulkan reads just the pointer that suits the
// binding's type, so callers pass null for the rest. The structures may live on the caller's
// stack, because the update consumes them before it returns.
void VulkanDescriptorSet::write(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
                                const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView,
                                const void* next) {
    // The size test guards both table lookups below, which use the same index.
    if (vk == VK_NULL_HANDLE || descriptorIndex >= setLayout->descriptorBindingIndices.size()) {
        platform::log::error(platform::log::Channel::Render, "Descriptor index {} is outside the descriptor set.",
                             descriptorIndex);
        return;
    }
    const VkDescriptorSetLayoutBinding& binding =
        setLayout->setBindings[setLayout->descriptorBindingIndices[descriptorIndex]];
    VkWriteDescriptorSet writeInfo = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writeInfo.pNext = next;
    writeInfo.dstSet = vk;
    writeInfo.dstBinding = binding.binding;
    // The base is the flat index at which this binding starts: with a base of 4, index 6 writes
    // element 2.
    writeInfo.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    writeInfo.descriptorCount = 1;
    writeInfo.descriptorType = binding.descriptorType;
    writeInfo.pBufferInfo = bufferInfo;
    writeInfo.pImageInfo = imageInfo;
    writeInfo.pTexelBufferView = texelBufferView;
    vkUpdateDescriptorSets(device->vk, 1, &writeInfo, 0, nullptr);
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    // A null resource leaves the descriptor as it was; it doesn't clear it. The other setters do
    // the same.
    if (buffer == nullptr) {
        return;
    }
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo = {};
    bufferInfo.buffer = vulkanBuffer->vk;
    // A size of 0 stands for the full size of the buffer.
    bufferInfo.range = bufferSize > 0 ? bufferSize : vulkanBuffer->desc.size;
    const VkBufferView* texelView = nullptr;
    // A formatted view takes precedence when both views are given. Its handle carries its own
    // offset and range, so for texel buffer types Vulkan reads texelView and ignores bufferInfo.
    if (bufferFormattedView != nullptr) {
        bufferInfo.offset = 0;
        texelView = &static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
    } else if (bufferStructuredView != nullptr) {
        // Converts an element index to bytes: a stride of 16 with first element 4 starts at byte
        // 64.
        bufferInfo.offset = bufferStructuredView->structureByteStride * bufferStructuredView->firstElement;
    }
    write(descriptorIndex, &bufferInfo, nullptr, texelView, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    // Without an explicit view, the texture's own default view is bound.
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    // This has to be the layout the image is in when a shader reads it; writing the descriptor
    // performs no transition.
    imageInfo.imageLayout = toVkImageLayout(textureLayout);
    write(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    write(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    // Acceleration structures have no pointer field in VkWriteDescriptorSet, so they travel
    // through its pNext chain.
    VkWriteDescriptorSetAccelerationStructureKHR structureInfo = {
        VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
    structureInfo.accelerationStructureCount = 1;
    structureInfo.pAccelerationStructures = &static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    write(descriptorIndex, nullptr, nullptr, nullptr, &structureInfo);
}

// VulkanFramebuffer

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    // The two lists run in parallel: entry i of each describes the same attachment, and the render
    // pass refers to attachments by that position. Anything pushed to one must be pushed to the
    // other in the same order.
    attachmentDescriptions.clear();
    attachmentViews.clear();

    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTexture* texture = nullptr;
        VkImageView imageView = VK_NULL_HANDLE;
        RenderFormat format = RenderFormat::UNKNOWN;
        // The choice is made per slot, so views and plain textures can be mixed. A view supplies
        // its own format, which may differ from its texture's, while size and sample count come
        // from the texture.
        if (desc.colorAttachmentViews != nullptr && desc.colorAttachmentViews[i] != nullptr) {
            const auto* view = static_cast<const VulkanTextureView*>(desc.colorAttachmentViews[i]);
            texture = view->texture;
            imageView = view->vk;
            format = view->desc.format;
        } else {
            texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
            imageView = texture->imageView;
            format = texture->desc.format;
        }
        colorAttachments.push_back(texture);
        attachmentViews.push_back(imageView);
        // The first colour attachment sets the framebuffer's size; later ones aren't compared with
        // it.
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        attachmentDescriptions.push_back(colorAttachmentDescription(
            toVkFormat(format), static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount)));
    }

    const bool hasDepth = desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr;
    if (hasDepth) {
        const VulkanTexture* texture = nullptr;
        VkImageView imageView = VK_NULL_HANDLE;
        RenderTextureViewDesc viewDesc;
        if (desc.depthAttachmentView != nullptr) {
            const auto* view = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
            texture = view->texture;
            imageView = view->vk;
            viewDesc = view->desc;
        } else {
            texture = static_cast<const VulkanTexture*>(desc.depthAttachment);
            imageView = texture->imageView;
            // For most formats just the format of this description is used. The other fields
            // matter when a combined depth-stencil view is created below.
            viewDesc.format = texture->desc.format;
            switch (texture->desc.dimension) {
                case RenderTextureDimension::TEXTURE_1D:
                    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_1D;
                    break;
                case RenderTextureDimension::TEXTURE_2D:
                    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
                    break;
                case RenderTextureDimension::TEXTURE_3D:
                    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_3D;
                    break;
                default:
                    viewDesc.dimension = RenderTextureViewDimension::UNKNOWN;
                    break;
            }
            viewDesc.mipLevels = 0xFFFFFFFFu;
            viewDesc.mipSlice = 0;
            viewDesc.arraySize = 0xFFFFFFFFu;
            viewDesc.arrayIndex = 0;
        }
        depthAttachment = texture;
        // A depth-stencil texture's own views see the depth alone, so that shaders can sample it;
        // as an attachment it needs both aspects, or its stencil could be neither cleared nor kept.
        if (viewDesc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            depthAttachmentView = std::make_unique<VulkanTextureView>(
                const_cast<VulkanTexture*>(texture), viewDesc, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
            // The new view replaces the caller's in the attachment list. This object owns it and
            // has to keep it alive as long as the framebuffer; the other views are borrowed.
            imageView = depthAttachmentView->vk;
        }
        attachmentViews.push_back(imageView);
        // Depth decides the size for depth-only passes alone.
        if (desc.colorAttachmentsCount == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        const VkImageLayout layout = depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                             : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // The last two arguments ask for load and store operations of NONE, which suit an
        // attachment that is only read. They are requested only if the depth is read-only and the
        // device supports them.
        attachmentDescriptions.push_back(depthAttachmentDescription(
            toVkFormat(viewDesc.format), static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount),
            layout, depthAttachmentReadOnly && device->loadStoreOpNoneSupported,
            depthAttachmentReadOnly && device->storeOpNoneSupported));
    }

    // Depth was pushed last, so its index equals the colour count: with two colours it is
    // attachment 2.
    renderPass = createSubpassRenderPass(device, attachmentDescriptions, desc.colorAttachmentsCount, hasDepth);
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkFramebufferCreateInfo framebufferInfo = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = static_cast<uint32_t>(attachmentViews.size());
    framebufferInfo.pAttachments = attachmentViews.data();
    framebufferInfo.width = width;
    framebufferInfo.height = height;
    framebufferInfo.layers = 1;
    VkResult result = vkCreateFramebuffer(device->vk, &framebufferInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateFramebuffer", result);
        vk = VK_NULL_HANDLE;
    }
}

// Teardown runs opposite to construction: the framebuffer goes before the render pass and the
// depth view it was created from.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthAttachmentView.reset();
}

uint32_t VulkanFramebuffer::getWidth() const { return width; }

uint32_t VulkanFramebuffer::getHeight() const { return height; }

// VulkanQueryPool

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    VkQueryPoolCreateInfo createInfo = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    createInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    createInfo.queryCount = queryCount;
    VkResult result = vkCreateQueryPool(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateQueryPool", result);
        vk = VK_NULL_HANDLE;
        return;
    }
    // Readers see zeros until the first successful fetch. If creation failed, this is not reached,
    // so the count stays 0 and queryResults returns at once.
    results.assign(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() { vkDestroyQueryPool(device->vk, vk, nullptr); }

__extension__ typedef unsigned __int128 Uint128;

void VulkanQueryPool::convertTicks(uint64_t* values, size_t count, double timestampPeriod) {
    const uint64_t multiplier = static_cast<uint64_t>(timestampPeriod * 65536.0);
    for (size_t i = 0; i < count; i++) {
        // The product needs 128 bits: even at a period of 1.0, a 64-bit product would overflow
        // from 2^48 ticks upward.
        const Uint128 product = static_cast<Uint128>(values[i]) * multiplier;
        values[i] = static_cast<uint64_t>(product >> 16);
    }
}

void VulkanQueryPool::queryResults() {
    if (results.empty()) {
        return;
    }
    // Raw ticks land in a scratch vector, so a failed or partial fetch leaves the last converted
    // results untouched.
    thread_local std::vector<uint64_t> fetched;
    fetched.resize(results.size());
    // No wait flag is passed, so the call doesn't block: if any query is unfinished it returns
    // VK_NOT_READY, which is handled below like other failures. The 64-bit flag must match the
    // element size and stride of eight bytes.
    VkResult result = vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(fetched.size()),
                                            fetched.size() * sizeof(uint64_t), fetched.data(), sizeof(uint64_t),
                                            VK_QUERY_RESULT_64_BIT);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkGetQueryPoolResults", result);
        return;
    }
    convertTicks(fetched.data(), fetched.size(), device->physicalDeviceProperties.limits.timestampPeriod);
    results = fetched;
}

// The pointer refers to the pool's own storage, so the values behind it change with the next
// successful queryResults and it must not outlive the pool.
const uint64_t* VulkanQueryPool::getResults() const { return results.data(); }

uint32_t VulkanQueryPool::getCount() const { return static_cast<uint32_t>(results.size()); }

}  // namespace tessera
