// Command lists, command queues and the shared native queues.
#include <algorithm>

#include "tessera/render_helpers.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"
#include "vulkan_failure.hpp"

namespace tessera {

// Widens each abstract stage to all the Vulkan stages its work can run in. The two flags must
// match the device's enabled features, because a barrier may not name a stage whose feature is
// off. An empty input gives 0, which barriers covers by adding a stage of its own on each side.
VkPipelineStageFlags toVkPipelineStages(RenderBarrierStages stages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        if (geometryShader) {
            flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
        }
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        // Ray tracing and acceleration structure builds have no abstract stage of their own, so a
        // COMPUTE barrier orders them too.
        if (raytracing) {
            flags |=
                VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        // The host stage goes with transfers so that a COPY barrier also orders CPU access to
        // mapped upload and read-back buffers.
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

// VK_INDEX_TYPE_MAX_ENUM marks a format that cannot hold indices. It is not meant for Vulkan:
// indexFormatUsable looks for it before a buffer is bound.
VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
        case RenderFormat::R32_UINT:
            return VK_INDEX_TYPE_UINT32;
        case RenderFormat::R16_UINT:
            return VK_INDEX_TYPE_UINT16;
        case RenderFormat::R8_UINT:
            return VK_INDEX_TYPE_UINT8_EXT;
        default:
            return VK_INDEX_TYPE_MAX_ENUM;
    }
}

// Turns the caller's rectangles into ones that lie inside the target, as vkCmdClearAttachments
// requires. No rectangles means the whole target, whereas rectangles that all miss it leave out
// empty. The caller has to tell these apart, so out is emptied first and may hold nothing on
// return.
void clipClearRects(const RenderRect* clearRects, uint32_t clearRectsCount, uint32_t width, uint32_t height,
                    std::vector<VkClearRect>& out) {
    out.clear();
    if (clearRectsCount == 0) {
        out.push_back({{{0, 0}, {width, height}}, 0, 1});
        return;
    }
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    for (uint32_t i = 0; i < clearRectsCount; i++) {
        const RenderRect& rect = clearRects[i];
        // On a target 100 wide, left -10 and right 30 become 0 and 30. A rectangle from 120 to 150
        // becomes 100 and 100, which is empty and dropped below.
        const int32_t x0 = std::clamp(rect.left, 0, w);
        const int32_t y0 = std::clamp(rect.top, 0, h);
        // Using x0 as the lower bound makes an inverted rectangle empty instead of negative. The
        // bottom edge has no such bound, but the test below also drops a y1 above y0, so the
        // unsigned casts get positive values.
        const int32_t x1 = std::clamp(rect.right, x0, w);
        const int32_t y1 = std::min(rect.bottom, h);
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        out.push_back({{{x0, y0}, {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}}, 0, 1});
    }
}

// Vulkan rejects a negative scissor offset, so the part left of or above zero is cut off and the
// size shrinks with it: left -5 and right 10 give x 0 and width 10, not 15. An inverted rectangle
// such as left 8 and right 3 gives width 0. The far edges are not limited to the framebuffer.
VkRect2D toVkScissor(const RenderRect& rect) {
    const int32_t x = std::max(rect.left, 0);
    const int32_t y = std::max(rect.top, 0);
    return {{x, y},
            {static_cast<uint32_t>(std::max(rect.right, x) - x), static_cast<uint32_t>(std::max(rect.bottom, y) - y)}};
}

namespace {
// The DEPTH_TARGET flag decides between depth and colour, and the format is read just to add
// stencil. A layout change of a combined depth and stencil image has to name both aspects.
VkImageAspectFlags barrierAspect(const VulkanTexture* texture) {
    if (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
        if (texture->desc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        }
        return aspect;
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Without ray tracing the device has none of its commands: the call is reported and skipped.
bool raytracingMissing(const VulkanDevice* device, const char* command) {
    if (device->capabilities.raytracing) {
        return false;
    }
    platform::log::error(platform::log::Channel::Render, "{} is not available: the device has no ray tracing.",
                         command);
    return true;
}

// setPushConstants combines one of these masks with the stages of a range, so each kind of call
// reaches its own stages. The masks share no bit: 0x1F covers bits 0 to 4, compute is bit 5, and
// 0x3F00 covers bits 8 to 13.
constexpr VkShaderStageFlags ComputeStages = VK_SHADER_STAGE_COMPUTE_BIT;
constexpr VkShaderStageFlags GraphicsStages = 0x1F;
constexpr VkShaderStageFlags RaytracingStages = 0x3F00;
}  // namespace

// Gives the stages a texture barrier must wait for: those that the texture's previous barrier
// named as its destination.
VkPipelineStageFlags VulkanCommandList::textureSourceStages(const VulkanTexture* texture, bool geometryShader,
                                                            bool raytracing) {
    VkPipelineStageFlags stages = toVkPipelineStages(texture->barrierStages, geometryShader, raytracing);
    // A swap-chain image becomes usable when the acquire semaphore is waited on, and submissions
    // wait on it at the colour-output stage. The image's first barrier after an acquire must have
    // that stage in its first scope, or its layout change is not ordered after the wait: that is
    // the case for a fresh image, whose tracked stages are empty after every resize.
    if (!texture->ownsImage) {
        stages |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    return stages;
}

// VulkanCommandList

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* commandQueue) : commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    VkCommandPoolCreateInfo poolInfo = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Without this flag a single command buffer could not be reset, and begin depends on doing so.
    // Each list has a pool of its own, which lets different lists be recorded on different
    // threads, since Vulkan forbids using one pool from two threads at once.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Command buffers may be submitted only to queues of the family their pool was made for, so
    // the family comes from the owning queue's type.
    poolInfo.queueFamilyIndex = device->queueFamilyIndexFor(commandQueue->type);
    VkResult result = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateCommandPool", result);
        // Set to null by hand so that the destructor does not try to destroy a pool that was not
        // made.
        commandPool = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkAllocateCommandBuffers", result);
        vk = VK_NULL_HANDLE;
    }
}

// The buffer goes before the pool it came from. The GPU must have finished with the list by now,
// and the command queue must still exist, because the device is reached through it.
VulkanCommandList::~VulkanCommandList() {
    VulkanDevice* device = commandQueue->device;
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

VulkanDevice* VulkanCommandList::getDevice() const { return commandQueue->device; }

// Throws away the previous recording, so the GPU must be done with it before this is called. A
// refused index format is forgotten as well, because bindings do not carry over into a new
// recording.
void VulkanCommandList::begin() {
    vkResetCommandBuffer(vk, 0);
    refusedIndexFormat.reset();
    VkCommandBufferBeginInfo beginInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // Each recording may be submitted once; to run the same work again it has to be recorded
    // again.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkBeginCommandBuffer(vk, &beginInfo);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkBeginCommandBuffer", result);
    }
}

void VulkanCommandList::end() {
    // A command buffer cannot be ended inside a render pass, and draws leave theirs open.
    endActiveRenderPass();
    VkResult result = vkEndCommandBuffer(vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkEndCommandBuffer", result);
        return;
    }
    // Bound state does not survive into the next recording, so the framebuffer and the layouts
    // must be set again after begin.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the render pass at the first draw or clear that needs it, not in setFramebuffer. Later
// draws find activeRenderPass set and share the pass. Barriers, copies and a change of framebuffer
// close it, and the next draw opens it again on the same framebuffer.
void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        return;
    }
    // Without a framebuffer no pass is opened and the caller gets no result to test, so
    // clearAttachment checks targetFramebuffer again for itself.
    if (targetFramebuffer == nullptr) {
        platform::log::error(platform::log::Channel::Render, "A draw or clear was recorded without a framebuffer.");
        return;
    }
    VkRenderPassBeginInfo beginInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    beginInfo.renderArea = {{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}};
    vkCmdBeginRenderPass(vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

// Does nothing when no pass is open, so callers need not check first. Clearing the handle is what
// lets checkActiveRenderPass open a new pass.
void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

// Callers give only the new state; the old one comes from what each resource remembers from its
// last barrier. That memory is updated while recording, not when the GPU runs the list, so lists
// that touch the same resource must be submitted in the order in which they were recorded.
void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    // The render passes are not set up here for barriers inside them, so an open one is closed
    // first.
    endActiveRenderPass();

    const VulkanDevice* device = getDevice();
    const bool geometryShader = device->capabilities.geometryShader;
    const bool raytracing = device->capabilities.raytracing;
    // BOTTOM_OF_PIPE keeps the mask from being zero when stages is empty; srcStages starts from
    // TOP_OF_PIPE for the same reason.
    const VkPipelineStageFlags dstStages =
        toVkPipelineStages(stages, geometryShader, raytracing) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    // These two bits cover every kind of memory access, so no table from layout or stage to access
    // bits is needed.
    constexpr VkAccessFlags fullAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

    // Kept between calls to reuse their memory, with one copy per thread so that lists recorded in
    // parallel do not mix. They still hold the previous call's barriers, hence the clear.
    thread_local std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
    thread_local std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
    bufferMemoryBarriers.clear();
    imageMemoryBarriers.clear();

    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        // The barrier holds a const pointer, but the tracked stages stored in the buffer have to
        // change.
        auto* buffer = const_cast<VulkanBuffer*>(static_cast<const VulkanBuffer*>(bufferBarriers[i].buffer));
        VkBufferMemoryBarrier barrier = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        barrier.srcAccessMask = fullAccess;
        barrier.dstAccessMask = fullAccess;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferMemoryBarriers.push_back(barrier);
        // One command carries all the barriers, so the source stages of all the resources are
        // gathered into a single mask. This must read barrierStages before the next line
        // overwrites it.
        srcStages |= toVkPipelineStages(buffer->barrierStages, geometryShader, raytracing);
        buffer->barrierStages = stages;
    }

    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = const_cast<VulkanTexture*>(static_cast<const VulkanTexture*>(textureBarriers[i].texture));
        VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.srcAccessMask = fullAccess;
        barrier.dstAccessMask = fullAccess;
        barrier.oldLayout = toVkImageLayout(texture->textureLayout);
        barrier.newLayout = toVkImageLayout(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        // The barrier spans all mip levels and array layers, because a texture tracks one layout
        // for the whole image.
        barrier.subresourceRange = {barrierAspect(texture), 0, texture->desc.mipLevels, 0, texture->desc.arraySize};
        imageMemoryBarriers.push_back(barrier);
        // The old layout and stages have to be read before the two lines below replace them. After
        // a COPY barrier to COPY_DEST, for example, a GRAPHICS barrier to SHADER_READ waits for
        // the transfer and host stages and changes the layout from COPY_DEST to SHADER_READ.
        srcStages |= textureSourceStages(texture, geometryShader, raytracing);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }

    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, static_cast<uint32_t>(bufferMemoryBarriers.size()),
                         bufferMemoryBarriers.data(), static_cast<uint32_t>(imageMemoryBarriers.size()),
                         imageMemoryBarriers.data());
}

void VulkanCommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    vkCmdDispatch(vk, threadGroupCountX, threadGroupCountY, threadGroupCountZ);
}

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groups) {
    if (raytracingMissing(getDevice(), "vkCmdTraceRaysKHR")) {
        return;
    }
    const VkDeviceAddress base =
        static_cast<const VulkanBuffer*>(shaderBindingTable.ref)->getDeviceAddress() + shaderBindingTable.offset;
    // Builds the address range of one group of shader records. With offset 64, stride 32 and
    // startIndex 2, it starts at base + 64 + 64 = base + 128. A group of size 0 gets address 0,
    // meaning that the table is absent.
    auto region = [&](const RenderShaderBindingGroupInfo& group) {
        VkStridedDeviceAddressRegionKHR result = {};
        result.deviceAddress =
            group.size != 0 ? base + group.offset + static_cast<uint64_t>(group.stride) * group.startIndex : 0;
        result.stride = group.stride;
        result.size = group.size;
        return result;
    };
    VkStridedDeviceAddressRegionKHR rayGen = region(groups.rayGen);
    // Vulkan runs one ray generation record per trace and requires its size to equal its stride;
    // startIndex has already selected which one.
    rayGen.size = rayGen.stride;
    const VkStridedDeviceAddressRegionKHR miss = region(groups.miss);
    const VkStridedDeviceAddressRegionKHR hitGroup = region(groups.hitGroup);
    const VkStridedDeviceAddressRegionKHR callable = region(groups.callable);
    vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hitGroup, &callable, width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    // A refused index buffer was not bound, so an earlier one may still be. Going on would draw
    // with the wrong indices.
    if (refusedIndexFormat.has_value()) {
        // Repeats the refusal's message: the draw is dropped for the same reason.
        indexFormatUsable(*refusedIndexFormat);
        return;
    }
    checkActiveRenderPass();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

// A null pipeline leaves the current one in place. Compute, graphics and ray tracing have separate
// bind points, so binding one kind does not disturb the others.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    if (pipeline == nullptr) {
        return;
    }
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    switch (vulkanPipeline->type) {
        case RenderPipelineType::COMPUTE:
            vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE,
                              static_cast<const VulkanComputePipeline*>(pipeline)->vk);
            break;
        case RenderPipelineType::GRAPHICS:
            vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS,
                              static_cast<const VulkanGraphicsPipeline*>(pipeline)->vk);
            break;
        case RenderPipelineType::RAYTRACING:
            vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR,
                              static_cast<const VulkanRaytracingPipeline*>(pipeline)->vk);
            break;
        default:
            break;
    }
}

// Shared by the three kinds of push constant call, which differ in layout and stage mask. The
// offset counts from the start of the range: for a range at 16, offset 4 and size 8 write bytes 20
// to 27. A size of 0 sends range.size bytes, so data must hold that many.
void VulkanCommandList::setPushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags stageMask,
                                         uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        platform::log::error(platform::log::Channel::Render,
                             "Push constant range {} does not exist in the bound pipeline layout.", rangeIndex);
        return;
    }
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    vkCmdPushConstants(vk, layout->vk, range.stageFlags & stageMask, range.offset + offset,
                       size == 0 ? range.size : size, data);
}

// Descriptor sets are bound against a pipeline layout, so the matching layout setter has to be
// called first in each recording. A missing layout or set is logged and nothing is bound.
void VulkanCommandList::setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                         RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (layout == nullptr || descriptorSet == nullptr) {
        platform::log::error(platform::log::Channel::Render, "A descriptor set was bound without a pipeline layout.");
        return;
    }
    const auto* set = static_cast<const VulkanDescriptorSet*>(descriptorSet);
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set->vk, 0, nullptr);
}

// Records no command, because Vulkan has none for binding a layout alone. The pointer is kept for
// the push constant and descriptor set calls that follow, so the layout must stay alive until they
// are made. The graphics and ray tracing setters work the same way.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    setPushConstants(activeComputePipelineLayout, ComputeStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    setPushConstants(activeGraphicsPipelineLayout, GraphicsStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    setPushConstants(activeRaytracingPipelineLayout, RaytracingStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet, setIndex);
}

// Logs the reason itself when the answer is no. drawIndexedInstanced calls it again with the
// remembered format purely to repeat that message.
bool VulkanCommandList::indexFormatUsable(RenderFormat format) const {
    const VkIndexType indexType = toVkIndexType(format);
    // An index type the device cannot read would be undefined behaviour in the driver: refuse it.
    if (indexType == VK_INDEX_TYPE_MAX_ENUM) {
        platform::log::error(platform::log::Channel::Render, "Index buffer format {} is not an index format.",
                             static_cast<uint32_t>(format));
        return false;
    }
    // 8-bit indices are an optional device feature, unlike the 16-bit and 32-bit ones.
    if (indexType == VK_INDEX_TYPE_UINT8_EXT && !getDevice()->indexTypeUint8Supported) {
        platform::log::error(platform::log::Channel::Render, "8-bit index buffers are not supported by this device.");
        return false;
    }
    return true;
}

// A null view changes nothing. A refused format is remembered, which makes later indexed draws
// drop out until a usable buffer is set or the recording starts again.
void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    if (!indexFormatUsable(view->format)) {
        refusedIndexFormat = view->format;
        return;
    }
    // A usable buffer ends an earlier refusal, so indexed draws are recorded again.
    refusedIndexFormat.reset();
    const auto* buffer = static_cast<const VulkanBuffer*>(view->buffer.ref);
    vkCmdBindIndexBuffer(vk, buffer != nullptr ? buffer->vk : VK_NULL_HANDLE, view->buffer.offset,
                         toVkIndexType(view->format));
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    const VulkanDevice* device = getDevice();
    for (uint32_t i = 0; i < viewCount; i++) {
        const auto* buffer = static_cast<const VulkanBuffer*>(views[i].buffer.ref);
        // A view without a buffer still has to add an entry, because view i belongs to slot
        // startSlot + i and skipping one would shift the rest. A null handle is legal only with
        // the null descriptor feature; otherwise the device's nullBuffer takes the place.
        if (buffer != nullptr) {
            buffers.push_back(buffer->vk);
        } else if (device->nullDescriptorSupported) {
            buffers.push_back(VK_NULL_HANDLE);
        } else {
            buffers.push_back(static_cast<const VulkanBuffer*>(device->nullBuffer.get())->vk);
        }
        offsets.push_back(views[i].buffer.offset);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

// One viewport, the usual case, is converted without touching the vector. That path reads element
// 0 without looking at count, so the caller must pass at least one viewport.
void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    static_assert(sizeof(RenderViewport) == sizeof(VkViewport));
    if (count < 2) {
        VkViewport viewport = {viewports[0].x,      viewports[0].y,        viewports[0].width,
                               viewports[0].height, viewports[0].minDepth, viewports[0].maxDepth};
        vkCmdSetViewport(vk, 0, 1, &viewport);
        return;
    }
    thread_local std::vector<VkViewport> converted;
    converted.clear();
    for (uint32_t i = 0; i < count; i++) {
        converted.push_back({viewports[i].x, viewports[i].y, viewports[i].width, viewports[i].height,
                             viewports[i].minDepth, viewports[i].maxDepth});
    }
    vkCmdSetViewport(vk, 0, count, converted.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (count < 2) {
        const VkRect2D scissor = toVkScissor(scissorRects[0]);
        vkCmdSetScissor(vk, 0, 1, &scissor);
        return;
    }
    // As with the viewports, this is kept per thread to reuse its memory and is emptied before
    // use.
    thread_local std::vector<VkRect2D> converted;
    converted.clear();
    for (uint32_t i = 0; i < count; i++) {
        converted.push_back(toVkScissor(scissorRects[i]));
    }
    vkCmdSetScissor(vk, 0, count, converted.data());
}

// An open pass belongs to the old framebuffer and is closed here. The pass for the new one starts
// with the next draw or clear, so switching back and forth without drawing opens none. A null
// framebuffer is accepted, and later draws then log an error.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

// vkCmdClearAttachments works only inside a render pass, so the pass is opened first. The clear
// then takes its place among the draws, affecting what was drawn before it but not what comes
// after.
void VulkanCommandList::clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects,
                                        uint32_t clearRectsCount) {
    checkActiveRenderPass();
    if (targetFramebuffer == nullptr) {
        return;
    }
    thread_local std::vector<VkClearRect> rects;
    clipClearRects(clearRects, clearRectsCount, targetFramebuffer->width, targetFramebuffer->height, rects);
    // All the rectangles missed the target. There is nothing to clear, and Vulkan does not accept
    // a count of zero.
    if (rects.empty()) {
        return;
    }
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color.float32[0] = colorValue.r;
    attachment.clearValue.color.float32[1] = colorValue.g;
    attachment.clearValue.color.float32[2] = colorValue.b;
    attachment.clearValue.color.float32[3] = colorValue.a;
    // Passing clearRectsCount as 0 clears the whole attachment, as clipClearRects then supplies a
    // rectangle of the target's size.
    clearAttachment(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect* clearRects, uint32_t clearRectsCount) {
    VkClearAttachment attachment = {};
    // Depth and stencil can be cleared separately; an aspect that is not named keeps its contents.
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (clearStencil) attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    // Vulkan ignores this index unless the colour aspect is set.
    attachment.colorAttachment = 0;
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    clearAttachment(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    endActiveRenderPass();
    // VkBufferCopy lists the source offset first, the reverse of this method's parameter order.
    const VkBufferCopy region = {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer.ref)->vk,
                    static_cast<const VulkanBuffer*>(dstBuffer.ref)->vk, 1, &region);
}

// Handles two cases: from a buffer into a texture when the locations are a subresource and a
// placed footprint, and otherwise from texture to texture, where both locations must hold
// textures. No layout is changed here. The commands use the tracked layouts, so a barrier to a
// copy layout must have been recorded before.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    const auto* dstTexture = static_cast<const VulkanTexture*>(dstLocation.texture);
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto* srcBuffer = static_cast<const VulkanBuffer*>(srcLocation.buffer);
        const bool blocks = RenderFormatIsBlockCompressed(dstTexture->desc.format);
        // Block-compressed data is stored in blocks of 4 by 4 texels, so row length and height in
        // the buffer must be whole blocks: a width of 10 becomes 13 / 4 * 4 = 12, and 8 stays 8.
        // Other formats keep their value. The copied extent below is not rounded, because the
        // image really ends at 10.
        auto roundTo4 = [&](uint32_t value) { return blocks ? (value + 3) / 4 * 4 : value; };
        VkBufferImageCopy region = {};
        region.bufferOffset = srcLocation.placedFootprint.offset;
        region.bufferRowLength = roundTo4(srcLocation.placedFootprint.rowWidth);
        region.bufferImageHeight = roundTo4(srcLocation.placedFootprint.height);
        region.imageSubresource = {barrierAspect(dstTexture), dstLocation.subresource.mipLevel,
                                   dstLocation.subresource.arrayIndex, 1};
        region.imageOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        region.imageExtent = {srcLocation.placedFootprint.width, srcLocation.placedFootprint.height,
                              srcLocation.placedFootprint.depth};
        vkCmdCopyBufferToImage(vk, srcBuffer->vk, dstTexture->vk, toVkImageLayout(dstTexture->textureLayout), 1,
                               &region);
        return;
    }

    const auto* srcTexture = static_cast<const VulkanTexture*>(srcLocation.texture);
    VkImageCopy region = {};
    region.srcSubresource = {barrierAspect(srcTexture), srcLocation.subresource.mipLevel,
                             srcLocation.subresource.arrayIndex, 1};
    region.dstSubresource = {barrierAspect(dstTexture), dstLocation.subresource.mipLevel,
                             dstLocation.subresource.arrayIndex, 1};
    region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
    if (srcBox != nullptr) {
        // The right, bottom and back edges are exclusive: left 16 and right 48 copy 32 texels. The
        // box must not be inverted, since the differences are cast to unsigned.
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.extent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                         static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                         static_cast<uint32_t>(srcBox->back - srcBox->front)};
    } else {
        region.extent = {srcTexture->desc.width, srcTexture->desc.height, srcTexture->desc.depth};
    }
    vkCmdCopyImage(vk, srcTexture->vk, toVkImageLayout(srcTexture->textureLayout), dstTexture->vk,
                   toVkImageLayout(dstTexture->textureLayout), 1, &region);
}

// The size comes from the destination, so the source must be at least that large.
void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer);
    const VkBufferCopy region = {0, 0, dst->desc.size};
    vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer)->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    // One region for each mip level of the destination, so the source needs at least as many
    // levels of matching size. Each level halves the size, and the lower limit of 1 matters once a
    // side runs out: for 256 by 64, level 7 is 2 by 1, because 64 >> 7 is 0.
    for (uint32_t i = 0; i < dst->desc.mipLevels; i++) {
        VkImageCopy region = {};
        region.srcSubresource = {barrierAspect(src), i, 0, 1};
        region.dstSubresource = {barrierAspect(dst), i, 0, 1};
        region.extent = {std::max(dst->desc.width >> i, 1u), std::max(dst->desc.height >> i, 1u),
                         std::max(dst->desc.depth >> i, 1u)};
        regions.push_back(region);
    }
    vkCmdCopyImage(vk, src->vk, toVkImageLayout(src->textureLayout), dst->vk, toVkImageLayout(dst->textureLayout),
                   static_cast<uint32_t>(regions.size()), regions.data());
}

// A whole-texture resolve is the region form without a source rectangle: it starts at 0, 0 and
// takes its size from the destination.
void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    for (uint32_t i = 0; i < dst->desc.mipLevels; i++) {
        // A resolve averages the samples of a multisampled source into a single-sampled
        // destination; as with copies, the tracked layouts must already be right.
        VkImageResolve region = {};
        region.srcSubresource = {barrierAspect(src), i, 0, 1};
        region.dstSubresource = {barrierAspect(dst), i, 0, 1};
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), 0};
        if (srcRect != nullptr) {
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            region.extent = {static_cast<uint32_t>(srcRect->right - srcRect->left),
                             static_cast<uint32_t>(srcRect->bottom - srcRect->top), dst->desc.depth};
        } else {
            region.extent = {std::max(dst->desc.width >> i, 1u), std::max(dst->desc.height >> i, 1u), dst->desc.depth};
        }
        regions.push_back(region);
    }
    vkCmdResolveImage(vk, src->vk, toVkImageLayout(src->textureLayout), dst->vk, toVkImageLayout(dst->textureLayout),
                      static_cast<uint32_t>(regions.size()), regions.data());
}

namespace {
// One build of the structure from the geometries in geometryInfo, with a single range.
void recordBuild(VkCommandBuffer commandBuffer, VkAccelerationStructureBuildGeometryInfoKHR& geometryInfo,
                 const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                 uint32_t primitiveCount) {
    // Fills in what both callers leave open. BUILD makes the structure from scratch, so nothing of
    // its earlier contents is used, in contrast to an update.
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure =
        static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    // The build takes its working memory by GPU address, not by buffer handle. The scratch buffer
    // has to stay alive and unused by others until the GPU has finished the build.
    geometryInfo.scratchData.deviceAddress =
        static_cast<const VulkanBuffer*>(scratchBuffer.ref)->getDeviceAddress() + scratchBuffer.offset;
    VkAccelerationStructureBuildRangeInfoKHR range = {};
    range.primitiveCount = primitiveCount;
    // The command expects an array with one range pointer per structure. One structure is built,
    // so the address of this single pointer serves as that array.
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(commandBuffer, 1, &geometryInfo, &ranges);
}
}  // namespace

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    if (raytracingMissing(getDevice(), "vkCmdBuildAccelerationStructuresKHR")) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // Vulkan does not allow both preferences together, so buildInfo should ask for at most one;
    // with neither, the flags are 0.
    geometryInfo.flags = (buildInfo.preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0) |
                         (buildInfo.preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0);
    geometryInfo.geometryCount = buildInfo.meshCount;
    // The stored data is read directly as an array of meshCount Vulkan geometries, so whatever
    // fills buildData has to write exactly that structure.
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    recordBuild(vk, geometryInfo, dstAccelerationStructure, scratchBuffer, buildInfo.primitiveCount);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    if (raytracingMissing(getDevice(), "vkCmdBuildAccelerationStructuresKHR")) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The instances lie one after another in the buffer; VK_TRUE would mean that it holds
    // addresses of instances instead.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress =
        static_cast<const VulkanBuffer*>(instancesBuffer.ref)->getDeviceAddress() + instancesBuffer.offset;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.geometryCount = 1;
    // Pointing at a local is fine because the geometry description is read while recordBuild
    // records the command, before this function returns.
    geometryInfo.pGeometries = &geometry;
    // For a top-level structure the primitives are the instances, so the instance count takes the
    // place that the triangle count has in a mesh.
    recordBuild(vk, geometryInfo, dstAccelerationStructure, scratchBuffer, buildInfo.instanceCount);
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

// A query has to be reset before a timestamp is written to it, and again before each later write.
void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t firstQuery, uint32_t queryCount) {
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, firstQuery, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    // At the bottom of the pipe the time is taken once all earlier commands have finished, so the
    // difference between two timestamps covers the work recorded between them.
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool*>(queryPool)->vk,
                        queryIndex);
}

// VulkanCommandQueue

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device), type(type) {
    familyIndex = device->queueFamilyIndexFor(type);
    // Registers this object with the family and gets the native queue it should use. Several
    // command queues can share one native queue, which is why submissions take a mutex.
    queueIndex = device->queueFamilies[familyIndex].add(this);
    // Points at an element inside the family's container, so that container must not be rearranged
    // while this object lives.
    queue = &device->queueFamilies[familyIndex].queues[queueIndex];
}

VulkanCommandQueue::~VulkanCommandQueue() {
    device->queueFamilies[familyIndex].remove(this);
    swapChains.clear();
}

// The list keeps a plain pointer to this queue and uses it even in its destructor, so the queue
// must outlive its lists.
std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

// Collects the native handles into plain arrays and submits them as one batch, with the lists in
// the order given. Each list must have been ended. The fence is optional; when given it must be
// unsignalled, and it signals once the whole batch is done.
void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    thread_local std::vector<VkSemaphore> waits;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signals;
    thread_local std::vector<VkCommandBuffer> commandBuffers;
    waits.clear();
    waitStages.clear();
    signals.clear();
    commandBuffers.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<const VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        // Vulkan pairs each wait semaphore with the stage at the same position, so both arrays
        // grow together. Earlier stages may run before the semaphore signals; just colour output
        // is held back. textureSourceStages adds this same stage for swap-chain images so that
        // their layout change falls after the wait.
        waitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signals.push_back(static_cast<const VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        commandBuffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }

    VkSubmitInfo submitInfo = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submitInfo.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    submitInfo.pWaitSemaphores = waits.data();
    submitInfo.pWaitDstStageMask = waits.empty() ? nullptr : waitStages.data();
    submitInfo.commandBufferCount = static_cast<uint32_t>(commandBuffers.size());
    submitInfo.pCommandBuffers = commandBuffers.data();
    submitInfo.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    submitInfo.pSignalSemaphores = signals.data();
    const VkFence fence =
        signalFence != nullptr ? static_cast<const VulkanCommandFence*>(signalFence)->vk : VK_NULL_HANDLE;

    VkResult result;
    {
        // Vulkan does not allow two threads to use one native queue at the same time. The mutex
        // belongs to the native queue and not to this object, so other command queues on the same
        // one are held back too. It is released before a failure is logged.
        std::lock_guard lock(*queue->mutex);
        result = vkQueueSubmit(queue->vk, 1, &submitInfo, fence);
    }
    if (result != VK_SUCCESS) {
        report_vk_failure("vkQueueSubmit", result);
    }
}

// UINT64_MAX means waiting without a practical limit. The result is dropped, so a failure shows up
// only in the log.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) { waitForCommandFenceFor(fence, UINT64_MAX); }

// Returns true once the fence has signalled. After a timeout the fence is left untouched, so the
// caller can wait on it again. The queue's mutex is not taken, which lets other threads submit
// during the wait.
bool VulkanCommandQueue::waitForCommandFenceFor(RenderCommandFence* fence, uint64_t timeoutNanoseconds) {
    VkFence vkFence = static_cast<VulkanCommandFence*>(fence)->vk;
    VkResult result = vkWaitForFences(device->vk, 1, &vkFence, VK_TRUE, timeoutNanoseconds);
    // Running out of time is the answer the caller asked about, not a failure to report.
    if (result == VK_TIMEOUT) return false;
    if (result != VK_SUCCESS) {
        report_vk_failure("vkWaitForFences", result);
        return false;
    }
    // Resetting here makes the fence ready for the next submission. It also means that one
    // submission can be waited for successfully just once: a second wait would find an unsignalled
    // fence.
    result = vkResetFences(device->vk, 1, &vkFence);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkResetFences", result);
    }
    return true;
}

}  // namespace tessera
