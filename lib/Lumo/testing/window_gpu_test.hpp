// A Vulkan test with a swap chain on an SDL window under X, for the tests that present into a real
// window and read back what the X server shows of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo_gpu_test.hpp"

struct SDL_Window;

namespace Lumo::testing {

class WindowGpuTest : public LumoGpuTest {
protected:
    SDL_Window* window = nullptr;
    std::unique_ptr<tessera::RenderSwapChain> swapChain;
    std::unique_ptr<tessera::RenderCommandSemaphore> acquired;
    std::unique_ptr<tessera::RenderCommandSemaphore> drawn;
    std::vector<std::unique_ptr<tessera::RenderFramebuffer>> framebuffers;

    // Skips the test without an X display; otherwise opens the window (SDL's Vulkan and shown flags
    // and `extraFlags`), sets the Vulkan test up and makes a two-image swap chain on it.
    void openWindow(const char* title, int width, int height, uint32_t extraFlags = 0);
    // After the test's own GPU objects are released: the swap chain first, since it lets its last
    // presents finish, which wait on the semaphores; then the device and the window.
    void closeWindow();
    void pumpEvents();
    // Rebuilds the swap chain when it asks for it, with the framebuffers of its images.
    void resizeIfNeeded();
    // Moves swap-chain image `index` (drawn into by the command list) to the present layout, ends the
    // list, submits it after the acquire and presents the image once drawn.
    void submitAndPresent(uint32_t index);
    // The window as the X server shows it, as 0xRRGGBB values.
    bool readWindow(std::vector<uint32_t>& pixels, int& width, int& height);
};

}  // namespace Lumo::testing
