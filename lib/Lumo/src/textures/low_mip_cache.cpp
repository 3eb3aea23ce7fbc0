/*
 * Parses a cache file of small mip levels and records the GPU copies that turn it into textures.
 * readLowMipCache checks the bytes and yields records whose mip offsets count from the start of
 * the file. loadLowMipCache runs it first, then places the whole file in one upload buffer, so
 * those same offsets locate the mips there. Textures are created and collected first, then one
 * barrier batch is recorded, then the copies that depend on it.
 */
#include "lumo/textures/low_mip_cache.hpp"

#include <algorithm>
#include <cstring>

#include "lumo/textures/dds.hpp"
#include "tessera/render_helpers.hpp"

namespace Lumo {

using namespace tessera;

namespace {

constexpr uint32_t kMagic = 0x434D4F4C;  // "LOMC"
constexpr uint32_t kLatestVersion = 3;

// Copies through memcpy because a record may start at any byte offset: nothing pads it after the
// previous mip. The caller must have checked that four bytes are there.
uint32_t readU32(const uint8_t* bytes, uint64_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Rounds up to a multiple: 700 with alignment 512 gives 1024, while 512 stays 512.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

// An empty file is accepted with no records. On failure the list is left empty, even if earlier
// records were good.
bool readLowMipCache(const uint8_t* bytes, uint64_t size, uint32_t maxExtent, std::vector<LowMipRecord>& records) {
    records.clear();
    uint64_t position = 0;
    const auto fail = [&] {
        records.clear();
        return false;
    };
    while (position < size) {
        if (size - position < 28) return fail();
        const uint8_t* record = bytes + position;
        if (readU32(record, 0) != kMagic || readU32(record, 4) > kLatestVersion) return fail();
        LowMipRecord entry;
        entry.width = readU32(record, 8);
        entry.height = readU32(record, 12);
        entry.format = toRenderFormat(readU32(record, 16));
        const uint32_t mipCount = readU32(record, 20);
        const uint32_t pathLength = readU32(record, 24);
        // Zero sides must be refused before the mip count check, since __builtin_clz(0) is
        // undefined.
        if (entry.format == RenderFormat::UNKNOWN || entry.width == 0 || entry.height == 0 || entry.width > maxExtent ||
            entry.height > maxExtent)
            return fail();
        const uint32_t largest = std::max(entry.width, entry.height);
        // A full chain has one level per bit of the larger side: 256 allows 9 mips, down to 1 × 1.
        if (mipCount == 0 || mipCount > 32 - uint32_t(__builtin_clz(largest))) return fail();
        // The header is followed by all mip sizes, then all row pitches, then the path. With 9
        // mips the path starts at byte 100.
        const uint64_t arrays = 28 + uint64_t(mipCount) * 8;
        if (size - position < arrays + uint64_t(pathLength)) return fail();
        entry.path.assign(reinterpret_cast<const char*>(record + arrays), pathLength);
        // Paths serve as map keys later, so both separator styles must give the same key.
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        // Only position moves on; record still points at the header, which the mip loop reads.
        position += arrays + pathLength;

        const bool blocks = RenderFormatIsBlockCompressed(entry.format);
        const uint32_t elementSize = RenderFormatSize(entry.format);
        for (uint32_t k = 0; k < mipCount; k++) {
            LowMipRecord::Mip mip;
            mip.size = readU32(record, 28 + 4 * uint64_t(k));
            mip.rowPitch = readU32(record, 28 + 4 * (uint64_t(mipCount) + k));
            // Alignment counts from the file start, not from the record: data ending at 140 puts
            // the mip at 512.
            mip.offset = alignUp(position, 512);
            if (mip.offset > size || size - mip.offset < mip.size) return fail();
            // The copy reads rows of the mip's width at the record's pitch; they must lie in the mip.
            const uint64_t mipWidth = std::max(entry.width >> k, 1u);
            const uint64_t mipHeight = std::max(entry.height >> k, 1u);
            const uint64_t rowBytes = blocks ? (mipWidth + 3) / 4 * elementSize : mipWidth * elementSize;
            const uint64_t rows = blocks ? (mipHeight + 3) / 4 : mipHeight;
            // The last row needs no padding: 4 rows of 32 bytes at pitch 256 need 3 × 256 + 32 =
            // 800 bytes.
            if (mip.rowPitch < rowBytes || (rows - 1) * mip.rowPitch + rowBytes > mip.size) return fail();
            position = mip.offset + mip.size;
            entry.mips.push_back(mip);
        }
        records.push_back(std::move(entry));
    }
    return true;
}

bool loadLowMipCache(RenderDevice* device, RenderCommandList* commandList, const uint8_t* bytes, uint64_t size,
                     std::unique_ptr<RenderBuffer>& uploadBuffer,
                     std::unordered_map<std::string, ReplacementMap::LowMipTexture>& lowMipCache,
                     uint64_t& totalBytes) {
    std::vector<LowMipRecord> records;
    // Parsing finishes before anything is created, so a refused file leaves the caller's buffer,
    // map and total unchanged.
    if (!readLowMipCache(bytes, size, kMaxTextureExtent, records)) return false;

    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = RenderHeapType::UPLOAD;
    // The buffer goes to the caller because the recorded copies read it when the command list
    // executes, so it must live until then.
    uploadBuffer = device->createBuffer(desc);
    if (void* mapped = uploadBuffer->map()) {
        std::memcpy(mapped, bytes, size_t(size));
        uploadBuffer->unmap();
    }

    std::vector<std::pair<std::string, Texture*>> made;
    std::vector<RenderTextureBarrier> barriers;
    struct Copy {
        Texture* texture;
        uint32_t mip;
        uint32_t width, height, rowWidth;
        uint64_t offset;
    };
    std::vector<Copy> copies;
    for (const LowMipRecord& record : records) {
        // A later source, loaded first, provides this path already; so may an earlier record.
        if (lowMipCache.count(record.path) != 0) continue;
        if (std::any_of(made.begin(), made.end(), [&](const auto& m) { return m.first == record.path; })) continue;
        auto* texture = new Texture();
        texture->texture = device->createTexture(
            RenderTextureDesc::Texture2D(record.width, record.height, record.format, 0, uint32_t(record.mips.size())));
        texture->format = record.format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = uint32_t(record.mips.size());
        barriers.push_back({texture->texture.get(), RenderTextureLayout::COPY_DEST});
        const uint32_t elementSize = RenderFormatSize(record.format);
        const uint32_t blockWidth = RenderFormatIsBlockCompressed(record.format) ? 4 : 1;
        for (uint32_t k = 0; k < record.mips.size(); k++) {
            const LowMipRecord::Mip& mip = record.mips[k];
            copies.push_back({texture, k, std::max(record.width >> k, 1u), std::max(record.height >> k, 1u),
                              (mip.rowPitch + elementSize - 1) / elementSize * blockWidth, mip.offset});
            texture->memorySize += mip.size;
        }
        made.emplace_back(record.path, texture);
    }
    for (const auto& [path, texture] : made) {
        lowMipCache[path] = {texture, false};
        totalBytes += texture->memorySize;
    }
    // The textures must be in the COPY_DEST layout before the copies below. The list is empty when
    // every path was already provided.
    if (!barriers.empty())
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (const Copy& copy : copies) {
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(copy.texture->texture.get(), copy.mip),
            RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), copy.texture->format, copy.width,
                                                       copy.height, 1, copy.rowWidth, copy.offset));
    }
    return true;
}

}  // namespace Lumo
