// The Vulkan declarations come first: SDL's Vulkan header only declares its own handle types
// when Vulkan's are not there yet.
#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "tessera/vulkan/vulkan_backend.hpp"
#include "vulkan_failure.hpp"

namespace tessera {

// Wraps a Vulkan swap chain for an SDL window: it picks a surface format, alpha mode and present
// mode, builds the images and hands them out for drawing and presenting. The constructor only
// makes the surface and choices; resize() creates the swap chain, so it has to succeed before
// acquireTexture() and present() can do anything. needsResize() tells the caller when to call it,
// by comparing the window and the wanted present mode with what was last built. A null vk marks
// the state with nothing to present to. Work on the native queue goes through the mutex stored
// with that queue, because several command queues can share it.
uint32_t VulkanSwapChain::clampTextureCount(uint32_t requested, const VkSurfaceCapabilitiesKHR& surfaceCapabilities) {
    // A maximum of 0 means no limit; it then counts as the minimum.
    const uint32_t maxCount = std::max(surfaceCapabilities.maxImageCount, surfaceCapabilities.minImageCount);
    // Raising the upper bound to at least the minimum keeps std::clamp defined, since it needs low
    // <= high. With a minimum of 2 and a maximum of 8, a request for 1 gives 2 and a request for
    // 10 gives 8.
    return std::clamp(requested, surfaceCapabilities.minImageCount, maxCount);
}

// Looks for an entry with the wanted format, preferring the sRGB nonlinear colour space and
// falling back to the first entry with another one. When nothing matches, including an empty list,
// it returns false and leaves picked untouched.
bool VulkanSwapChain::pickSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surfaceFormats, VkFormat wanted,
                                        VkSurfaceFormatKHR& picked) {
    // Points into surfaceFormats, so it is good only while that list is alive; the entry is copied
    // out before returning.
    const VkSurfaceFormatKHR* first = nullptr;
    for (const VkSurfaceFormatKHR& surfaceFormat : surfaceFormats) {
        if (surfaceFormat.format != wanted) {
            continue;
        }
        if (surfaceFormat.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            picked = surfaceFormat;
            return true;
        }
        // Remembers just the first fallback, so the surface's own order decides between the other
        // colour spaces. The loop goes on because a preferred entry may still follow.
        if (first == nullptr) {
            first = &surfaceFormat;
        }
    }
    if (first != nullptr) {
        picked = *first;
        return true;
    }
    return false;
}

// Creates the surface and settles what resize() needs later, without creating the swap chain
// itself. A failing step logs and returns, leaving an object that can still be destroyed; a
// surface made before the failure stays and is released by the destructor.
VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : window(desc.window),
      format(desc.format),
      textureCount(desc.textureCount),
      presentWaitEnabled(desc.presentWaitEnabled),
      maxFrameLatency(desc.maxFrameLatency),
      commandQueue(commandQueue) {
    createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    VulkanDevice* device = commandQueue->device;

    // The null test comes first, so SDL is not called without a window. The log then says "no
    // window", as SDL_GetError() would have nothing to do with this failure.
    if (window == nullptr ||
        SDL_Vulkan_CreateSurface(window, device->renderInterface->instance, &surface) != SDL_TRUE) {
        platform::log::error(platform::log::Channel::Render, "SDL_Vulkan_CreateSurface failed: {}",
                             window == nullptr ? "no window" : SDL_GetError());
        // The destructor and resize() both test surface against null, so a failed creation must
        // leave it null.
        surface = VK_NULL_HANDLE;
        return;
    }

    // Present support belongs to a pair of queue family and surface, so it can be asked only once
    // the surface exists.
    VkBool32 presentSupported = VK_FALSE;
    VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface,
                                                           &presentSupported);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkGetPhysicalDeviceSurfaceSupportKHR", result);
        return;
    }
    if (!presentSupported) {
        platform::log::error(platform::log::Channel::Render, "Command queue does not support present.");
        return;
    }

    VkSurfaceCapabilitiesKHR surfaceCapabilities = {};
    result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &surfaceCapabilities);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", result);
        return;
    }
    // Opaque is taken when offered, so the window system ignores the alpha of the images. With
    // inherit, blending is left to the window system's own settings.
    if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        platform::log::error(platform::log::Channel::Render, "No known supported alpha compositing mode");
        return;
    }
    // From here textureCount is the clamped request; resize() later replaces it with the number of
    // images really created.
    textureCount = clampTextureCount(textureCount, surfaceCapabilities);

    // Vulkan lists are read in two calls: the first, with a null array, gives the count and the
    // second fills an array of that size. An empty format list ends in the "No compatible surface
    // formats" branch below.
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> surfaceFormats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, surfaceFormats.data());
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> presentModes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, presentModes.data());
    // Has to be known before any call to setVsyncEnabled(), which falls back to FIFO when
    // immediate mode is missing.
    immediatePresentModeSupported =
        std::find(presentModes.begin(), presentModes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != presentModes.end();

    if (!pickSurfaceFormat(surfaceFormats, toVkFormat(format), pickedSurfaceFormat)) {
        platform::log::error(platform::log::Channel::Render, "No compatible surface formats were found.");
        // An undefined format is the mark by which resize() refuses to build on this object.
        pickedSurfaceFormat = {};
        return;
    }

    setVsyncEnabled(true);
    // Reached only when the steps above went through, so a swap chain that stopped early is not
    // registered with its queue.
    commandQueue->swapChains.insert(this);
}

// Tears down in the order Vulkan demands: pending presents, then the image views, then the swap
// chain that owns the images, and the surface last.
VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    // Presents still queued on the images (and the semaphores they wait on) finish first.
    if (vk != VK_NULL_HANDLE) {
        // Vulkan wants access to a queue synchronised by the caller, and vkQueueWaitIdle counts as
        // such an access. The lock is held for the whole wait, so other users of this native queue
        // are held up too.
        std::lock_guard lock(*commandQueue->queue->mutex);
        vkQueueWaitIdle(commandQueue->queue->vk);
    }
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
    textures.clear();
}

// Destroys the views but keeps the texture objects. It must run before the swap chain is
// destroyed, because the views refer to images that go with it.
void VulkanSwapChain::releaseImageViews() {
    for (auto& texture : textures) {
        texture->releaseImageView();
    }
}

// Reads the drawable size in pixels, which on high-DPI displays can be larger than the window size
// in screen units. Without a window it yields 0 by 0, and negative values become 0 before the cast
// to unsigned.
void VulkanSwapChain::getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const {
    int w = 0;
    int h = 0;
    if (window != nullptr) {
        SDL_Vulkan_GetDrawableSize(window, &w, &h);
    }
    windowWidth = static_cast<uint32_t>(std::max(w, 0));
    windowHeight = static_cast<uint32_t>(std::max(h, 0));
}

// Builds the swap chain and its textures for the current window size and the wanted present mode,
// both the first time and on later changes. It returns true when there are new images to use;
// false can mean a failure or just a window without a size.
bool VulkanSwapChain::resize() {
    // A swap chain whose construction stopped early has nothing to build on.
    if (surface == VK_NULL_HANDLE || pickedSurfaceFormat.format == VK_FORMAT_UNDEFINED) {
        return false;
    }
    VulkanDevice* device = commandQueue->device;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    if (windowWidth == 0 || windowHeight == 0) {
        // A minimised window: the images stay, and the swap chain reads as empty and in step with
        // the window until the window has a size again.
        width = windowWidth;
        height = windowHeight;
        return false;
    }

    // Nothing is changed before the surface is known to be there: a lost surface leaves the swap
    // chain as it was, asking for a resize.
    VkSurfaceCapabilitiesKHR surfaceCapabilities = {};
    VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &surfaceCapabilities);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", result);
        return false;
    }
    // The surface dictates the allowed extent. A window 5000 pixels wide on a surface with a
    // maximum of 4096 gives a width of 4096.
    width = std::clamp(windowWidth, surfaceCapabilities.minImageExtent.width, surfaceCapabilities.maxImageExtent.width);
    height =
        std::clamp(windowHeight, surfaceCapabilities.minImageExtent.height, surfaceCapabilities.maxImageExtent.height);

    // The last presents of the old images may still wait on their semaphores; the queue finishes
    // them before the old swap chain goes, so that those semaphores are free to be signalled again
    // by the first frame on the new images.
    if (vk != VK_NULL_HANDLE) {
        std::lock_guard lock(*commandQueue->queue->mutex);
        vkQueueWaitIdle(commandQueue->queue->vk);
    }
    releaseImageViews();

    // vkCreateSwapchainKHR writes its result into vk, so the old handle is kept aside to be passed
    // on and destroyed afterwards.
    VkSwapchainKHR oldSwapChain = vk;
    // createInfo is a member, so assigning a fresh value also clears the fields that are not set
    // below.
    createInfo = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    createInfo.surface = surface;
    // This is a lower limit: the driver may create more images, which is why the count is read
    // back afterwards.
    createInfo.minImageCount = textureCount;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = {width, height};
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requiredPresentMode;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = oldSwapChain;
    result = vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateSwapchainKHR", result);
        // The old swap chain was retired by the attempt; it is of no further use.
        if (oldSwapChain != VK_NULL_HANDLE) {
            vkDestroySwapchainKHR(device->vk, oldSwapChain, nullptr);
        }
        vk = VK_NULL_HANDLE;
        return false;
    }
    // Recorded only after success. Until then the two modes can differ, and needsResize() keeps
    // asking for a rebuild.
    createdPresentMode = requiredPresentMode;
    if (oldSwapChain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, oldSwapChain, nullptr);
    }

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    // Fewer images than asked for counts as a failure. Leaving vk null makes isEmpty() and
    // needsResize() true, and present() and acquireTexture() return false.
    if (imageCount < textureCount) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        platform::log::error(platform::log::Channel::Render, "Image count differs from the texture count.");
        return false;
    }
    textureCount = imageCount;

    std::vector<VkImage> images(imageCount);
    result = vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (result != VK_SUCCESS) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        report_vk_failure("vkGetSwapchainImagesKHR", result);
        return false;
    }

    // Texture objects are reused across resizes, so a pointer from getTexture() stays valid as
    // long as its index still exists. Only its contents are replaced; objects past the new count
    // are destroyed.
    while (textures.size() > textureCount) {
        textures.pop_back();
    }
    while (textures.size() < textureCount) {
        textures.push_back(std::make_unique<VulkanTexture>());
    }
    for (uint32_t i = 0; i < textureCount; i++) {
        VulkanTexture& texture = *textures[i];
        texture.vk = images[i];
        texture.device = device;
        texture.pool = nullptr;
        // Nothing leaks by overwriting the handle here, since releaseImageViews() has already run
        // for the textures kept from before.
        texture.imageView = VK_NULL_HANDLE;
        texture.allocation = nullptr;
        texture.allocationInfo = {};
        // The swap chain owns the image and frees it, so the texture must not.
        texture.ownsImage = false;
        texture.textureLayout = RenderTextureLayout::UNKNOWN;
        // The new image has no barrier history. Its first barrier therefore starts from the colour
        // attachment output stage that textureSourceStages() supplies for images the texture
        // doesn't own.
        texture.barrierStages = 0;
        texture.imageFormat = VK_FORMAT_UNDEFINED;
        texture.desc = RenderTextureDesc::Texture2D(width, height, format, RenderTextureFlag::RENDER_TARGET);
        texture.imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

        VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = pickedSurfaceFormat.format;
        viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                               VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        viewInfo.subresourceRange = texture.imageSubresourceRange;
        result = vkCreateImageView(device->vk, &viewInfo, nullptr, &texture.imageView);
        if (result != VK_SUCCESS) {
            report_vk_failure("vkCreateImageView", result);
            texture.imageView = VK_NULL_HANDLE;
        }
    }
    return true;
}

// Queues the image for display once the given semaphores have been signalled. A suboptimal result
// counts as success because the image was still presented; an out-of-date swap chain gives false.
bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE || textureIndex >= textureCount) {
        return false;
    }
    // Kept per thread so that its storage is reused from frame to frame; it has to be emptied on
    // entry.
    thread_local std::vector<VkSemaphore> waits;
    waits.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR presentInfo = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    presentInfo.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    presentInfo.pWaitSemaphores = waits.data();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;
    VkPresentIdKHR presentId = {VK_STRUCTURE_TYPE_PRESENT_ID_KHR};
    if (presentWaitEnabled) {
        // Present ids must grow on a swap chain, and 0 means no id, so the counter is raised
        // before it is used.
        currentPresentId++;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        // presentId lives outside this block because the driver reads it through pNext during the
        // present call further down.
        presentInfo.pNext = &presentId;
    }
    VkResult result;
    {
        std::lock_guard lock(*commandQueue->queue->mutex);
        result = vkQueuePresentKHR(commandQueue->queue->vk, &presentInfo);
    }
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

// Limits how many presents can be outstanding by waiting for an earlier one to reach the display.
// With a latency of 2 and a current id of 5 it waits for id 4; with a latency of 1 it waits for id
// 5 itself.
void VulkanSwapChain::waitForPresent() {
    // The comparison with maxFrameLatency also keeps the unsigned subtraction below from wrapping:
    // with a latency of 3, ids 1 and 2 return here and id 3 waits for id 1.
    if (!presentWaitEnabled || maxFrameLatency == 0 || currentPresentId < maxFrameLatency || vk == VK_NULL_HANDLE) {
        return;
    }
    // The timeout is in nanoseconds, so this blocks for at most 100 ms. The result is not looked
    // at, and the caller goes on after a timeout as well.
    vkWaitForPresentKHR(commandQueue->device->vk, vk, currentPresentId - (maxFrameLatency - 1), 100000000ull);
}

// True while there is no swap chain, when the drawable size differs from the stored one, or when
// setVsyncEnabled() asked for a mode that isn't built yet. A minimised window, stored as its zero
// size by resize(), doesn't count as a size change.
bool VulkanSwapChain::needsResize() const {
    if (vk == VK_NULL_HANDLE) {
        return true;
    }
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    return windowWidth != width || windowHeight != height || requiredPresentMode != createdPresentMode;
}

// Only notes the wanted mode; it takes effect at the next successful resize(). Without immediate
// mode the request to turn vsync off still ends in FIFO, which Vulkan requires surfaces to
// support.
void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    requiredPresentMode =
        (vsyncEnabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

// Answers for the swap chain as built, so the value lags behind setVsyncEnabled() until the
// resize. Mailbox counts as vsync because it also swaps images at the vertical blank.
bool VulkanSwapChain::isVsyncEnabled() const {
    return createdPresentMode == VK_PRESENT_MODE_FIFO_KHR || createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

uint32_t VulkanSwapChain::getWidth() const { return width; }

uint32_t VulkanSwapChain::getHeight() const { return height; }

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    // Tests the size of the list, not textureCount: before the first resize() the count is already
    // set while the list is empty, and the result is null.
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

uint32_t VulkanSwapChain::getTextureCount() const { return textureCount; }

// Blocks without a time limit until an image index is available. The image may still be in use at
// that point, so work that draws to it has to wait on signalSemaphore.
bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (vk == VK_NULL_HANDLE || signalSemaphore == nullptr) {
        return false;
    }
    VkSemaphore semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk;
    VkResult result =
        vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    // A suboptimal acquire still hands over an image and signals the semaphore, so it must be
    // treated as a success.
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

RenderWindow VulkanSwapChain::getWindow() const { return window; }

bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

// Returns the display's refresh rate in whole hertz, or 0 when the extension is absent or gives no
// usable duration.
uint32_t VulkanSwapChain::getRefreshRate() const {
    if (!commandQueue->device->capabilities.displayTiming || vkGetRefreshCycleDurationGOOGLE == nullptr) {
        report_vk_failure("vkGetRefreshCycleDurationGOOGLE", VK_ERROR_EXTENSION_NOT_PRESENT);
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration = {};
    VkResult result = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    if (result != VK_SUCCESS || duration.refreshDuration == 0) {
        report_vk_failure("vkGetRefreshCycleDurationGOOGLE", result);
        return 0;
    }
    // The duration is nanoseconds per refresh. 16666667 gives about 59.9999999, which rounding
    // turns into 60 where a plain cast would give 59.
    return static_cast<uint32_t>(std::lround(1e9 / static_cast<double>(duration.refreshDuration)));
}

}  // namespace tessera
