// Texture uploads from pixels and from DDS and PNG files: `Texture::setRGBA32`, `Texture::setDDS`
// and `GPUTextureCache::loadTextureFromBytes`.
#include <algorithm>
#include <cstring>
#include <stb_image.h>

#include "lumo/textures/dds.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/textures/png_size.hpp"
#include "lumo/textures/texture_map.hpp"
#include "tessera/render_helpers.hpp"

namespace Lumo {

using namespace tessera;

namespace {

// Both constants are the first four bytes of a file read as a little-endian word: a DDS file
// starts with 44 44 53 20, which gives 0x20534444.
constexpr uint32_t kMagicDDS = 0x20534444;
constexpr uint32_t kMagicPNG = 0x474E5089;

// Allocates from the pool when there is one, otherwise straight from the device. The mutex guards
// just the pool allocation; mapping and filling the buffer happen outside it. A null poolMutex
// means no locking, and the mutex is ignored when pool is null.
std::unique_ptr<RenderBuffer> makeUploadBuffer(RenderDevice* device, uint64_t size, RenderPool* pool,
                                               std::mutex* poolMutex) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = RenderHeapType::UPLOAD;
    if (pool != nullptr) {
        // Declared outside the inner if so that the lock, when taken, lasts until createBuffer has
        // returned.
        std::unique_lock<std::mutex> lock;
        if (poolMutex != nullptr) lock = std::unique_lock(*poolMutex);
        return pool->createBuffer(desc);
    }
    return device->createBuffer(desc);
}

}  // namespace

// Fills an upload buffer with the pixels and records the copy into a new one-mip texture. Nothing
// has reached the texture when this returns: the caller receives uploadBuffer and must keep it
// alive until the GPU has executed commandList. The source pixels may be freed at once.
void Texture::setRGBA32(RenderDevice* device, RenderCommandList* commandList, const uint8_t* bytes, uint32_t width_,
                        uint32_t height_, uint32_t rowPitch, std::unique_ptr<RenderBuffer>& uploadBuffer,
                        RenderPool* pool, std::mutex* poolMutex) {
    format = RenderFormat::R8G8B8A8_UNORM;
    width = width_;
    height = height_;
    mipmaps = 1;
    texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, RenderFormat::R8G8B8A8_UNORM));
    // Rows in the upload buffer start at multiples of 256 bytes. A 100-pixel row of 400 bytes
    // takes 512, while a 64-pixel row of 256 stays as it is.
    const uint32_t paddedPitch = (rowPitch + 255) & ~255u;
    const uint64_t uploadSize = uint64_t(height) * paddedPitch;
    uploadBuffer = makeUploadBuffer(device, uploadSize, pool, poolMutex);
    // This is the padded upload size, and it is the figure ReplacementMap adds and subtracts in
    // its memory totals.
    memorySize = uploadSize;
    if (auto* mapped = static_cast<uint8_t*>(uploadBuffer->map())) {
        if (rowPitch == paddedPitch) {
            std::memcpy(mapped, bytes, size_t(uploadSize));
        } else {
            for (uint32_t row = 0; row < height; row++)
                std::memcpy(mapped + uint64_t(row) * paddedPitch, bytes + uint64_t(row) * rowPitch, rowPitch);
        }
        uploadBuffer->unmap();
    }
    const RenderTextureBarrier barrier = {texture.get(), RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    // The footprint wants its row width in texels, hence the division by the 4 bytes of a pixel: a
    // pitch of 512 becomes 128.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(texture.get()),
        RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), format, width, height, 1, paddedPitch / 4));
}

// Both header checks come before any member is written or any resource created, so a false return
// leaves the texture and uploadBuffer as they were.
bool Texture::setDDS(RenderDevice* device, RenderCommandList* commandList, const uint8_t* bytes, size_t size,
                     std::unique_ptr<RenderBuffer>& uploadBuffer, RenderPool* pool, std::mutex* poolMutex) {
    DDSDescriptor descriptor;
    DDSLayout layout;
    if (!decodeDDSHeader(bytes, size, descriptor)) return false;
    if (!computeDDSLayout(descriptor, size, kMaxTextureExtent, layout)) return false;

    RenderTextureDesc desc = RenderTextureDesc::Texture2D(layout.alignedWidth, layout.alignedHeight, layout.format, 0,
                                                          uint32_t(layout.mips.size()));
    // The description starts out as 2D, and the other two dimensions override it; a type that is
    // neither 1D nor 3D stays 2D.
    if (descriptor.type == DDSTextureType::Texture1D) desc.dimension = RenderTextureDimension::TEXTURE_1D;
    if (descriptor.type == DDSTextureType::Texture3D) desc.dimension = RenderTextureDimension::TEXTURE_3D;
    texture = device->createTexture(desc);
    format = layout.format;
    width = layout.alignedWidth;
    height = layout.alignedHeight;
    mipmaps = uint32_t(layout.mips.size());
    memorySize = layout.uploadSize;

    uploadBuffer = makeUploadBuffer(device, layout.uploadSize, pool, poolMutex);
    if (auto* mapped = static_cast<uint8_t*>(uploadBuffer->map())) {
        // Rows shorter than their pitch leave gaps that the copies below don't write; clearing
        // first gives those bytes a known value.
        std::memset(mapped, 0, size_t(layout.uploadSize));
        for (const DDSMip& mip : layout.mips) {
            const uint8_t* source = bytes + mip.sourceOffset;
            // Source rows are packed at rowBytes and destination rows lie pitch bytes apart, so
            // one copy per mip works just when the two are equal.
            if (mip.rowBytes == mip.pitch) {
                std::memcpy(mapped + mip.offset, source, size_t(mip.rows) * mip.pitch);
            } else {
                for (uint32_t row = 0; row < mip.rows; row++)
                    std::memcpy(mapped + mip.offset + uint64_t(row) * mip.pitch, source + uint64_t(row) * mip.rowBytes,
                                mip.rowBytes);
            }
        }
        uploadBuffer->unmap();
    }
    const RenderTextureBarrier barrier = {texture.get(), RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    const uint32_t elementSize = RenderFormatSize(format);
    for (uint32_t i = 0; i < layout.mips.size(); i++) {
        const DDSMip& mip = layout.mips[i];
        // Converts the pitch from bytes to texels by way of whole blocks. With 8-byte blocks 4
        // texels wide, a pitch of 256 is 32 blocks, or 128 texels.
        const uint32_t rowWidth = ((mip.pitch + elementSize - 1) / elementSize) * descriptor.blockWidth;
        // Halving stops at 1: level 2 of an 8 × 2 texture is 2 × 1, not 2 × 0.
        commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(), i),
                                       RenderTextureCopyLocation::PlacedFootprint(
                                           uploadBuffer.get(), format, std::max(layout.alignedWidth >> i, 1u),
                                           std::max(layout.alignedHeight >> i, 1u), 1, rowWidth, mip.offset));
    }
    return true;
}

// Picks the decoder by the leading bytes, not by a file name. The caller owns the returned
// texture; on failure the result is null and the unique_ptr frees the unfinished one.
Texture* GPUTextureCache::loadTextureFromBytes(RenderDevice* device, RenderCommandList* commandList,
                                               const std::vector<uint8_t>& bytes,
                                               std::unique_ptr<RenderBuffer>& uploadBuffer, RenderPool* pool,
                                               std::mutex* poolMutex) {
    if (bytes.size() < 4) return nullptr;
    uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    auto texture = std::make_unique<Texture>();
    if (magic == kMagicDDS) {
        if (texture->setDDS(device, commandList, bytes.data(), bytes.size(), uploadBuffer, pool, poolMutex))
            return texture.release();
        return nullptr;
    }
    if (magic != kMagicPNG) return nullptr;
    // The size is checked before any pixel memory is taken: a header may claim any size.
    uint32_t checkedWidth = 0;
    uint32_t checkedHeight = 0;
    if (!checkPNGSize(bytes.data(), bytes.size(), kMaxTextureExtent, checkedWidth, checkedHeight)) return nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 makes stb_image expand the pixels to four channels whatever the file holds,
    // which is why the pitch below is width * 4.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return nullptr;
    // The extent limit was tested on the header's size, so the decoded size has to agree with it
    // before it is used.
    if (uint32_t(width) != checkedWidth || uint32_t(height) != checkedHeight) {
        stbi_image_free(pixels);
        return nullptr;
    }
    texture->setRGBA32(device, commandList, pixels, uint32_t(width), uint32_t(height), uint32_t(width) * 4,
                       uploadBuffer, pool, poolMutex);
    stbi_image_free(pixels);
    return texture.release();
}

}  // namespace Lumo
