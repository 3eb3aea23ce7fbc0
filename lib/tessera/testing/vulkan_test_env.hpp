// Test support for the Vulkan back end: validation with synchronisation checks on every device a
// test makes, every message of the layer recorded, and small helpers to upload and read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessera/render_helpers.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

namespace tessera::testing {

// Messages the validation layer reported since the last call, which clears them.
std::vector<std::string> takeValidationMessages();
// Turns validation on for every interface made afterwards.
void enableValidation();
// The loader unloads the driver and the layers when an instance goes away; kept loaded, their
// allocations that outlive the process can be named (and suppressed) by library in leak reports.
// The Vulkan tests' environment does it at start; tests that make their own instances call it too.
void keepVulkanLibrariesLoaded();

class VulkanTest : public ::testing::Test {
protected:
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> fence;

    void SetUp() override;
    void TearDown() override;

    VulkanDevice* vulkanDevice() const { return static_cast<VulkanDevice*>(device.get()); }
    // Ends the list, submits it, waits and begins nothing.
    void submitAndWait();
    std::unique_ptr<RenderBuffer> makeBuffer(uint64_t size, RenderHeapType heap, RenderBufferFlags flags,
                                             const void* data = nullptr);
    std::unique_ptr<RenderTexture> makeTexture2D(uint32_t width, uint32_t height, RenderFormat format,
                                                 RenderTextureFlags flags);
    // A framebuffer over one colour target and, when given, a depth target.
    std::unique_ptr<RenderFramebuffer> makeFramebuffer(const RenderTexture* colorTarget,
                                                       const RenderTexture* depthTarget = nullptr);
    // Records and runs an upload of RGBA8 texels into a texture (left in COPY_DEST).
    void upload(RenderTexture* texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);
    // Copies a 4-byte-per-texel texture into a read-back buffer and returns its texels row by row.
    std::vector<uint32_t> readBack(RenderTexture* texture, uint32_t width, uint32_t height, RenderFormat format);
    void expectNoValidationMessages();
};

inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// Channel distance used to compare pixels that went through filtering or blending.
bool nearColor(uint32_t actual, uint32_t expected, int tolerance = 2);
std::string describeColor(uint32_t color);

}  // namespace tessera::testing
