/*
 * Gives each Vulkan test a fresh interface, device, queue, command list and fence, and turns
 * validation messages into test failures. The layer's callback appends messages to a list behind a
 * mutex, and takeValidationMessages empties that list. SetUp discards old messages before it
 * creates anything; TearDown collects the new ones after the objects are destroyed, so complaints
 * about destruction count too. The upload and read-back helpers record into the fixture's one
 * command list and wait on its one fence, so a test must have submitted its own recording before
 * it calls them.
 */
#include "vulkan_test_env.hpp"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "platform/log.hpp"

namespace tessera::testing {

void keepVulkanLibrariesLoaded() {
    for (const char* name :
         {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so"}) {
        // RTLD_NODELETE keeps the library mapped after its last close, so the handle need not be
        // stored. A library that is not found is skipped, because the result is not looked at.
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
    }
}

namespace {
// The comma operator runs the call while statics are initialised, ahead of the instance a test's
// SetUp makes; the value itself means nothing.
const bool librariesKept = (keepVulkanLibrariesLoaded(), true);

// Guards messages, because the layer runs its callback on whichever thread made the Vulkan call.
std::mutex messagesMutex;
std::vector<std::string> messages;

VKAPI_ATTR VkBool32 VKAPI_CALL recordMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    // The null test is needed because a std::string must not be built from a null pointer.
    const std::string text = data->pMessage != nullptr ? data->pMessage : "(no text)";
    platform::log::warn(platform::log::Channel::Render, "validation: {}", text);
    std::lock_guard lock(messagesMutex);
    messages.push_back(text);
    // VK_FALSE lets the Vulkan call that caused the message carry on.
    return VK_FALSE;
}
}  // namespace

// Swapping hands over the whole list under a short lock, and a second call returns only messages
// that came in between.
std::vector<std::string> takeValidationMessages() {
    std::lock_guard lock(messagesMutex);
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
}

void enableValidation() {
    VulkanDebugSettings settings;
    settings.validation = true;
    settings.synchronizationValidation = true;
    settings.callback = recordMessage;
    setVulkanDebugSettings(settings);
}

// Compares the four bytes one by one, alpha included. With a tolerance of 2, a channel of 100
// matches 102 but not 103.
bool nearColor(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string describeColor(uint32_t color) {
    char text[64];
    snprintf(text, sizeof(text), "(%u, %u, %u, %u)", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF,
             color >> 24);
    return text;
}

void VulkanTest::SetUp() {
    takeValidationMessages();
    enableValidation();
    // Must come after enableValidation, whose settings apply to interfaces made later. If an
    // assertion here fails, GoogleTest skips the test body but still runs TearDown, where
    // resetting a null pointer does nothing.
    renderInterface = createVulkanInterface();
    ASSERT_NE(renderInterface, nullptr);
    // Without the layer's messenger nothing would be checked: a test that cannot validate fails.
    ASSERT_NE(static_cast<VulkanInterface*>(renderInterface.get())->debugMessenger, VK_NULL_HANDLE)
        << "the validation layer is not active";
    device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    commandList = queue->createCommandList();
    fence = device->createCommandFence();
}

// Releases in the reverse order of creation: a command list reaches the device through its queue
// when it is destroyed, so the queue and the device must still exist then.
void VulkanTest::TearDown() {
    fence.reset();
    commandList.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    expectNoValidationMessages();
}

void VulkanTest::expectNoValidationMessages() {
    for (const std::string& message : takeValidationMessages()) {
        ADD_FAILURE() << "validation: " << message;
    }
}

// The wait also resets the fence, which lets the next submission use it again.
void VulkanTest::submitAndWait() {
    commandList->end();
    const RenderCommandList* lists[] = {commandList.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

std::unique_ptr<RenderBuffer> VulkanTest::makeBuffer(uint64_t size, RenderHeapType heap, RenderBufferFlags flags,
                                                     const void* data) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    std::unique_ptr<RenderBuffer> buffer = device->createBuffer(desc);
    if (data != nullptr) {
        void* mapped = buffer->map();
        if (mapped != nullptr) {
            // Reads size bytes, so data must point at that many or more.
            memcpy(mapped, data, size);
            buffer->unmap();
        }
    }
    return buffer;
}

std::unique_ptr<RenderTexture> VulkanTest::makeTexture2D(uint32_t width, uint32_t height, RenderFormat format,
                                                         RenderTextureFlags flags) {
    return device->createTexture(RenderTextureDesc::Texture2D(width, height, format, flags));
}

std::unique_ptr<RenderFramebuffer> VulkanTest::makeFramebuffer(const RenderTexture* colorTarget,
                                                               const RenderTexture* depthTarget) {
    const RenderTexture* attachments[] = {colorTarget};
    RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = depthTarget;
    return device->createFramebuffer(desc);
}

void VulkanTest::upload(RenderTexture* texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
    // The staging buffer must live until the copy has run; submitAndWait at the end ensures that.
    // Texels are packed without gaps, so there must be width times height of them.
    auto staging = makeBuffer(texels.size() * 4, RenderHeapType::UPLOAD, 0, texels.data());
    commandList->begin();
    const RenderTextureBarrier toCopy = {texture, RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture),
                                   RenderTextureCopyLocation::PlacedFootprint(
                                       staging.get(), RenderFormat::R8G8B8A8_UNORM, width, height, 1, width));
    submitAndWait();
}

std::vector<uint32_t> VulkanTest::readBack(RenderTexture* texture, uint32_t width, uint32_t height, RenderFormat) {
    auto readback = makeBuffer(uint64_t(width) * height * 4, RenderHeapType::READBACK, 0);
    commandList->begin();
    const RenderTextureBarrier toSource = {texture, RenderTextureLayout::COPY_SOURCE};
    const RenderBufferBarrier toDestination = {readback.get(), RenderBufferAccessBit::WRITE};
    commandList->barriers(RenderBarrierStage::COPY, &toDestination, 1, &toSource, 1);
    // Texture-to-buffer copies are recorded natively: the interface copies only into textures.
    auto* vkTexture = static_cast<VulkanTexture*>(texture);
    VkBufferImageCopy region = {};
    region.bufferRowLength = width;
    region.bufferImageHeight = height;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(static_cast<VulkanCommandList*>(commandList.get())->vk, vkTexture->vk,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, static_cast<VulkanBuffer*>(readback.get())->vk, 1,
                           &region);
    // Makes the copied bytes visible to the CPU before the buffer is mapped; the COPY stage
    // includes host access.
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();
    std::vector<uint32_t> texels(size_t(width) * height);
    const void* mapped = readback->map();
    // If mapping fails, the result keeps its size but holds zeros.
    if (mapped != nullptr) {
        memcpy(texels.data(), mapped, texels.size() * 4);
        readback->unmap();
    }
    return texels;
}

}  // namespace tessera::testing
