// A Vulkan test with the renderer's shader library built (one sample), validation on, and helpers
// to move raw bytes in and out of textures and buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "lumo/common/render_worker.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "vulkan_test_env.hpp"

namespace Lumo::testing {

class LumoGpuTest : public tessera::testing::VulkanTest {
protected:
    std::unique_ptr<ShaderLibrary> library;
    ShaderLibraryReport commonReport;
    ShaderLibraryReport multisamplingReport;

    void SetUp() override;
    void TearDown() override;

    // Copies `bytes` (rows of width × texelBytes) into a texture, leaving it in the shader-read layout.
    void uploadBytes(tessera::RenderTexture* texture, tessera::RenderFormat format, uint32_t width, uint32_t height,
                     const void* bytes);
    // The texture's texels as bytes, rows of width × texelBytes.
    std::vector<uint8_t> readBackBytes(tessera::RenderTexture* texture, uint32_t width, uint32_t height,
                                       uint32_t texelBytes, bool depth = false);
    std::vector<uint8_t> readBuffer(tessera::RenderBuffer* buffer, uint64_t size);
    // The first `size` bytes of a buffer only the GPU sees, copied through a readback buffer.
    std::vector<uint8_t> readDeviceBuffer(tessera::RenderBuffer* buffer, uint64_t size);
    std::unique_ptr<tessera::RenderTexture> makeTexture(tessera::RenderTextureDimension dimension, uint32_t width,
                                                        uint32_t height, tessera::RenderFormat format,
                                                        tessera::RenderTextureFlags flags, uint32_t sampleCount = 1);
    // A buffer the GPU reads, filled with `bytes`, with the given flags (formatted, storage).
    std::unique_ptr<tessera::RenderBuffer> makeDeviceBuffer(const void* bytes, uint64_t size,
                                                            tessera::RenderBufferFlags flags);

    // The shader library's TMEM decoding of one texture from a TMEM image (1D, R8 uint) into `output`
    // (2D, R32G32B32A32 float, storage), which is left in the shader-read layout.
    struct TextureDecodeConstants {
        uint32_t resolution[2];
        uint32_t fmt, siz, address, stride, tlut, palette;
    };
    void decodeTexture(tessera::RenderTexture* tmem, tessera::RenderTexture* output,
                       const TextureDecodeConstants& constants);
};

// The same with a worker that records and submits the test's GPU work.
class LumoWorkerTest : public LumoGpuTest {
protected:
    std::unique_ptr<RenderWorker> worker;

    void SetUp() override {
        LumoGpuTest::SetUp();
        worker = std::make_unique<RenderWorker>(device.get(), "Test Worker", tessera::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        worker.reset();
        LumoGpuTest::TearDown();
    }
};

template <typename T>
std::vector<T> asVector(const std::vector<uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

}  // namespace Lumo::testing
