/*
 * Opens an X window with a swap chain for a test, presents images into it and reads the shown
 * pixels back. A test calls openWindow first, then resizeIfNeeded before it draws, since that is
 * where the framebuffers are made. submitAndPresent finishes the open command list, and
 * closeWindow takes everything down. The acquired and drawn semaphores order the acquire, the
 * drawing and the present.
 */
#include "window_gpu_test.hpp"

#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// After the project's headers: SDL_vulkan.h declares Vulkan's handle types its own way unless
// Vulkan's header came first, and X11 (also through SDL_syswm.h) defines macros (None, Bool,
// Status) that break the headers above.
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xutil.h>

namespace Lumo::testing {

using namespace tessera;

// GTEST_SKIP and the ASSERT macros return from this function alone, so a test has to check for a
// skip or fatal failure before it goes on.
void WindowGpuTest::openWindow(const char* title, int width, int height, uint32_t extraFlags) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN | extraFlags);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    LumoGpuTest::SetUp();
    // A fatal failure inside SetUp returns here as usual, hence the check before queue and device
    // are used.
    if (HasFatalFailure()) return;
    RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = 2;
    desc.maxFrameLatency = 1;
    swapChain = queue->createSwapChain(desc);
    acquired = device->createCommandSemaphore();
    drawn = device->createCommandSemaphore();
}

void WindowGpuTest::closeWindow() {
    // A skipped test has no window and therefore nothing to take down.
    if (window == nullptr) return;
    framebuffers.clear();
    swapChain.reset();
    drawn.reset();
    acquired.reset();
    LumoGpuTest::TearDown();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void WindowGpuTest::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
}

void WindowGpuTest::resizeIfNeeded() {
    if (!swapChain->needsResize()) return;
    // The framebuffers refer to the old images, so they go before the swap chain replaces them.
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        framebuffers.push_back(makeFramebuffer(swapChain->getTexture(i)));
    }
}

void WindowGpuTest::submitAndPresent(uint32_t index) {
    const RenderTextureBarrier toPresent = {swapChain->getTexture(index), RenderTextureLayout::PRESENT};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toPresent, 1);
    commandList->end();
    const RenderCommandList* lists[] = {commandList.get()};
    RenderCommandSemaphore* waits[] = {acquired.get()};
    RenderCommandSemaphore* signals[] = {drawn.get()};
    queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
    RenderCommandSemaphore* presentWaits[] = {drawn.get()};
    EXPECT_TRUE(swapChain->present(index, presentWaits, 1));
    // Waiting here lets the next frame record into the same command list.
    queue->waitForCommandFence(fence.get());
}

// Returns false when the window is not an X11 one or the image can't be fetched; in the latter
// case width and height have already been set.
bool WindowGpuTest::readWindow(std::vector<uint32_t>& pixels, int& width, int& height) {
    SDL_SysWMinfo info;
    // SDL needs the version filled in before it will answer the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // Makes the server handle the requests already sent before the pixels are fetched.
    XSync(display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, info.info.x11.window, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            pixels[size_t(y) * size_t(width) + size_t(x)] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace Lumo::testing
