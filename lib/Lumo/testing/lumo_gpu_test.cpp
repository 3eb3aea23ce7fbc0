/*
 * Builds the shader libraries for a Vulkan test and moves bytes between the CPU and GPU objects.
 * Apart from creation and mapping, each helper follows one path: begin the inherited command list,
 * record barriers around one copy or dispatch, then submit and wait. Because of that wait,
 * temporary staging buffers and descriptor sets can be locals, and no helper may be called while
 * the test has its own recording open on that list. Image layouts are not tracked here, so a
 * caller has to know which layout each helper leaves behind.
 */
#include "lumo_gpu_test.hpp"

#include "lumo/shaders/descriptor_sets.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

namespace Lumo::testing {

using namespace tessera;

// The base set-up comes first because the shader library is built from its interface and device.
// If it failed fatally, library stays null and neither report is filled in.
void LumoGpuTest::SetUp() {
    VulkanTest::SetUp();
    if (HasFatalFailure()) return;
    library = std::make_unique<ShaderLibrary>(false, false);
    commonReport = library->setupCommonShaders(renderInterface.get(), device.get());
    multisamplingReport =
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), RenderMultisampling());
}

// The library goes before the base tear-down, since its pipelines were created from the device
// that the base class holds. After a failed set-up the reset does nothing.
void LumoGpuTest::TearDown() {
    library.reset();
    VulkanTest::TearDown();
}

std::unique_ptr<RenderTexture> LumoGpuTest::makeTexture(RenderTextureDimension dimension, uint32_t width,
                                                        uint32_t height, RenderFormat format, RenderTextureFlags flags,
                                                        uint32_t sampleCount) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, format, flags);
    // The 2D description is only a starting point: the dimension is replaced, so the same helper
    // also makes the 1D image used for TMEM.
    desc.dimension = dimension;
    desc.multisampling.sampleCount = sampleCount;
    return device->createTexture(desc);
}

std::unique_ptr<RenderBuffer> LumoGpuTest::makeDeviceBuffer(const void* bytes, uint64_t size, RenderBufferFlags flags) {
    // The staging buffer has to live until submitAndWait returns, because the GPU reads it during
    // the copy.
    auto staging = makeBuffer(size, RenderHeapType::UPLOAD, 0, bytes);
    auto buffer = makeBuffer(size, RenderHeapType::DEFAULT, flags);
    commandList->begin();
    const RenderBufferBarrier toWrite = {buffer.get(), RenderBufferAccessBit::WRITE};
    commandList->barriers(RenderBarrierStage::COPY, &toWrite, 1, nullptr, 0);
    commandList->copyBufferRegion({buffer.get(), 0}, {staging.get(), 0}, size);
    const RenderBufferBarrier toRead = {buffer.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, &toRead, 1, nullptr, 0);
    submitAndWait();
    return buffer;
}

void LumoGpuTest::uploadBytes(RenderTexture* texture, RenderFormat format, uint32_t width, uint32_t height,
                              const void* bytes) {
    // Widening the first factor makes the whole product 64-bit. Rows are packed without padding,
    // so bytes must hold exactly this many bytes.
    const uint64_t size = uint64_t(width) * height * RenderFormatSize(format);
    auto staging = makeBuffer(size, RenderHeapType::UPLOAD, 0, bytes);
    commandList->begin();
    const RenderTextureBarrier toCopy = {texture, RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(texture),
        RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, width, height, 1, width));
    const RenderTextureBarrier toRead = {texture, RenderTextureLayout::SHADER_READ};
    commandList->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    submitAndWait();
}

// Leaves the texture in the copy-source layout, so sampling it afterwards needs a new barrier.
// texelBytes must match the real texel size, because it alone sizes the buffer: 320 x 240 at 4
// bytes gives 307200.
std::vector<uint8_t> LumoGpuTest::readBackBytes(RenderTexture* texture, uint32_t width, uint32_t height,
                                                uint32_t texelBytes, bool depth) {
    const uint64_t size = uint64_t(width) * height * texelBytes;
    auto readback = makeBuffer(size, RenderHeapType::READBACK, 0);
    commandList->begin();
    const RenderTextureBarrier toSource = {texture, RenderTextureLayout::COPY_SOURCE};
    const RenderBufferBarrier toDestination = {readback.get(), RenderBufferAccessBit::WRITE};
    commandList->barriers(RenderBarrierStage::COPY, &toDestination, 1, &toSource, 1);
    // The interface copies only into textures; the read-back is recorded natively.
    VkBufferImageCopy region = {};
    region.bufferRowLength = width;
    region.bufferImageHeight = height;
    region.imageSubresource = {VkImageAspectFlags(depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 0,
                               1};
    region.imageExtent = {width, height, 1};
    // The casts hold only for the Vulkan backend, and the layout named here must agree with the
    // COPY_SOURCE barrier recorded above.
    vkCmdCopyImageToBuffer(static_cast<VulkanCommandList*>(commandList.get())->vk,
                           static_cast<VulkanTexture*>(texture)->vk, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           static_cast<VulkanBuffer*>(readback.get())->vk, 1, &region);
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();
    return readBuffer(readback.get(), size);
}

std::vector<uint8_t> LumoGpuTest::readDeviceBuffer(RenderBuffer* buffer, uint64_t size) {
    auto readback = makeBuffer(size, RenderHeapType::READBACK, 0);
    commandList->begin();
    const RenderBufferBarrier toCopy[] = {{buffer, RenderBufferAccessBit::READ},
                                          {readback.get(), RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    commandList->copyBufferRegion({readback.get(), 0}, {buffer, 0}, size);
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();
    return readBuffer(readback.get(), size);
}

// The vector starts zeroed, so a failed map yields size zero bytes rather than an empty result.
std::vector<uint8_t> LumoGpuTest::readBuffer(RenderBuffer* buffer, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    const void* mapped = buffer->map();
    if (mapped != nullptr) {
        std::memcpy(bytes.data(), mapped, size);
        buffer->unmap();
    }
    return bytes;
}

// Expects tmem already in the shader-read layout, as uploadBytes leaves it. The size check guards
// the push-constant block: eight 32-bit values, 32 bytes.
void LumoGpuTest::decodeTexture(RenderTexture* tmem, RenderTexture* output, const TextureDecodeConstants& constants) {
    static_assert(sizeof(TextureDecodeConstants) == 32);
    TextureDecodeDescriptorSet set(device.get());
    set.get()->setTexture(set.TMEM, tmem, RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.RGBA32, output, RenderTextureLayout::GENERAL);
    commandList->begin();
    // The shader writes output as a storage image, which needs the general layout that the
    // descriptor above also names.
    const RenderTextureBarrier toGeneral = {output, RenderTextureLayout::GENERAL};
    commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
    commandList->setPipeline(library->textureDecode.pipeline.get());
    commandList->setComputePipelineLayout(library->textureDecode.pipelineLayout.get());
    commandList->setComputePushConstants(0, &constants);
    commandList->setComputeDescriptorSet(set.get(), 0);
    // Rounds up to whole groups of 8 x 8 texels: a width of 20 gives 27 / 8 = 3 groups, covering
    // 24 columns.
    commandList->dispatch((constants.resolution[0] + 7) / 8, (constants.resolution[1] + 7) / 8, 1);
    const RenderTextureBarrier toRead = {output, RenderTextureLayout::SHADER_READ};
    commandList->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    submitAndWait();
}

}  // namespace Lumo::testing
