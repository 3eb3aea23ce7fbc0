/*
 * Turns texture requests into 64-bit hashes, queues one upload per hash, and can write dump files
 * that describe where a texture came from. A request either brings its hash, hashes a raw range of
 * TMEM, or hashes a tile through hashTMEM. The three share requestedHashes, so a hash queued by
 * one is not queued by another until forgetHashes removes it. Dumps keep a set of their own, and
 * they use the load recorded for the tile's TMEM word to work out which RDRAM bytes the texture
 * was loaded from.
 */
#include "lumo/textures/texture_upload_tracker.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <string>

#include <nlohmann/json.hpp>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "lumo/textures/rdp_json.hpp"
#include "lumo/textures/texture_hash.hpp"

namespace Lumo {

namespace {

// In bytes. TMEM addresses in tiles count 8-byte words, which makes 512 of them, and that is why
// the load table is indexed with a mask of 511.
constexpr uint32_t kTMEMSize = 4096;

const char* loadTypeName(LoadOperationType type) {
    switch (type) {
        case LoadOperationType::Block:
            return "Block";
        case LoadOperationType::TLUT:
            return "TLUT";
        default:
            return "Tile";
    }
}

// Any mode other than these two, including 0 and 0x4000, is written as None.
const char* tlutTypeName(uint32_t tlut) {
    if (tlut == 0xC000) return "IA16";
    if (tlut == 0x8000) return "RGBA16";
    return "None";
}

// A file that cannot be opened is skipped silently, so a bad dump folder does not disturb the
// upload that asked for the dump.
void writeBinary(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return;
    file.write(static_cast<const char*>(data), std::streamsize(size));
}

// nlohmann::json keeps object keys sorted, and setw(4) sets the indentation, so the same data
// gives the same bytes on each run.
void writeJSON(const std::filesystem::path& path, const nlohmann::json& json) {
    std::ofstream file(path, std::ios::trunc);
    if (!file) return;
    file << std::setw(4) << json << std::endl;
}

// RDRAM bytes [start, start + length) as they lie in the buffer, cut to the buffer; a reversed
// (negative) or empty range writes no file.
void writeRDRAM(const std::filesystem::path& path, const RDRAMView& rdram, int64_t start, int64_t length) {
    if (length <= 0 || rdram.base() == nullptr) return;
    const int64_t size = rdram.size();
    // Both ends are clamped as signed 64-bit values, so a start before the buffer or an end past
    // it cannot wrap. In a buffer of 0x10000 bytes, start 0xFFF0 and length 128 leave 16 bytes to
    // write.
    const int64_t begin = std::clamp<int64_t>(start, 0, size);
    const int64_t end = std::clamp<int64_t>(start + length, 0, size);
    if (end <= begin) return;
    writeBinary(path, rdram.base() + begin, size_t(end - begin));
}

nlohmann::json loadJSON(const LoadOperation& load) {
    nlohmann::json json;
    json["tile"] = load.tile;
    json["type"] = loadTypeName(load.type);
    json["texture"] = load.texture;
    return json;
}

}  // namespace

// Queues a hash the caller already knows. There are no bytes to send, so the pointer is null, the
// count is 0 and decoding is off.
void TextureUploadTracker::requestByHash(const TextureTrackerInput&, TextureUploadQueue& cache, uint64_t creationFrame,
                                         uint16_t width, uint16_t height, uint64_t hash) {
    if (!requestedHashes.insert(hash).second) return;
    cache.queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, LoadTile(), false);
}

// Hashes the raw bytes followed by their place, so equal bytes at two addresses get different
// hashes. Width, height and TLUT mode are not hashed: requests that differ just in those share a
// hash and one upload.
uint64_t TextureUploadTracker::requestFromTMEM(const TextureTrackerInput& input, const LoadTile& tile,
                                               TextureUploadQueue& cache, uint64_t creationFrame, uint16_t tmemStart,
                                               uint16_t tmemSize, uint16_t width, uint16_t height, uint32_t tlut) {
    const uint32_t start = std::min<uint32_t>(tmemStart, kTMEMSize);
    // The size is cut to what is left after the start, so hashing stays inside TMEM. Start 4000
    // with size 200 hashes 96 bytes.
    const uint32_t size = std::min<uint32_t>(tmemSize, kTMEMSize - start);
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, input.tmem + start, size);
    // These are the values as requested, before the cut, written byte by byte in little-endian
    // order so that the hash does not depend on the host.
    const uint8_t range[4] = {uint8_t(tmemStart), uint8_t(tmemStart >> 8), uint8_t(tmemSize), uint8_t(tmemSize >> 8)};
    XXH3_64bits_update(&state, range, sizeof(range));
    const uint64_t hash = XXH3_64bits_digest(&state);
    // The whole TMEM is queued and not just the hashed range, with decoding off.
    if (requestedHashes.insert(hash).second)
        cache.queueGPUUploadTMEM(hash, creationFrame, input.tmem, int32_t(kTMEMSize), width, height, 0, LoadTile(),
                                 false);
    if (!input.dumpTexturesPath.empty() && width != 0 && height != 0 && width <= 4096 && height <= 4096)
        dumpTexture(hash, input, tile, width, height, tlut);
    return hash;
}

uint64_t TextureUploadTracker::requestFromTile(const TextureTrackerInput& input, const LoadTile& tile,
                                               TextureUploadQueue& cache, uint64_t creationFrame, uint16_t width,
                                               uint16_t height, uint32_t tlut) {
    // Unlike a raw range, this hash takes in the tile, the size and the TLUT mode, and the same
    // values go to the queue for decoding.
    const uint64_t hash = hashTMEM(input.tmem, tile, width, height, tlut, kCurrentTextureHashVersion);
    if (requestedHashes.insert(hash).second)
        cache.queueGPUUploadTMEM(hash, creationFrame, input.tmem, int32_t(kTMEMSize), width, height, tlut, tile, true);
    if (!input.dumpTexturesPath.empty()) dumpTexture(hash, input, tile, width, height, tlut);
    return hash;
}

// Lets these hashes be queued again on their next request. Hashes that were not requested are
// ignored, and dumpedHashes is left alone, so a texture that returns is not dumped twice.
void TextureUploadTracker::forgetHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) requestedHashes.erase(hash);
}

void TextureUploadTracker::dumpTexture(uint64_t hash, const TextureTrackerInput& input, const LoadTile& tile,
                                       uint16_t width, uint16_t height, uint32_t tlut) {
    if (!dumpedHashes.insert(hash).second) return;
    char name[40];
    // Sixteen hex digits, ".v", at most ten version digits and the terminator make 29 characters,
    // which fits the buffer.
    std::snprintf(name, sizeof(name), "%016llx.v%u", static_cast<unsigned long long>(hash), kCurrentTextureHashVersion);
    const auto file = [&](const char* suffix) { return input.dumpTexturesPath / (std::string(name) + suffix); };

    writeBinary(file(".tmem"), input.tmem, kTMEMSize);

    // The load that filled the tile's TMEM address. Sizes are signed so reversed coordinates give
    // an empty range rather than a huge one.
    const LoadOperation& load = input.tmemLoadOperations[tile.tmem & 511];
    const TextureImage& image = load.texture;
    const LoadTile& loadTile = load.tile;
    // siz 0 to 3 means 4, 8, 16 or 32 bits per texel, so shifting by siz and halving gives bytes:
    // 64 texels at siz 0 are 32 bytes, and 16 texels at siz 2 are also 32.
    const int64_t rowBytes = (int64_t(image.width) << image.siz) >> 1;
    const int64_t ulsBytes = (int64_t(loadTile.uls >> 2) << image.siz) >> 1;
    int64_t start = image.address;
    int64_t loadBytes = 0;
    int64_t stride = rowBytes;
    // Tile loads hold their coordinates in quarter texels, hence the shifts by 2. The last row is
    // included, hence the + 1.
    if (load.type == LoadOperationType::Tile) {
        start = int64_t(image.address) + ulsBytes + int64_t(loadTile.ult >> 2) * rowBytes;
        loadBytes = rowBytes * (int64_t(loadTile.lrt >> 2) - int64_t(loadTile.ult >> 2) + 1);
    } else if (load.type == LoadOperationType::Block) {
        // Block loads use ult as a whole row number, without the shift by 2.
        start = int64_t(image.address) + ulsBytes + int64_t(loadTile.ult) * rowBytes;
        // Converts texels to whole 8-byte words. At siz 2 a word holds 4 texels, so uls 0 to lrs
        // 1023 gives 255 × 8 + 8 = 2048 bytes.
        loadBytes = ((int64_t(loadTile.lrs) - int64_t(loadTile.uls)) >> (4 - (loadTile.siz & 3))) * 8 + 8;
        stride = std::max<int64_t>(rowBytes, int64_t(tile.line) * 8);
    }
    const int64_t tileRowBytes = (int64_t(width) << tile.siz) >> 1;
    // Takes the larger of what was loaded and what the tile's rows span. A TLUT load leaves
    // loadBytes at 0, so its length comes from the rows alone.
    const int64_t length = std::max(loadBytes, int64_t(height) * std::max(stride, tileRowBytes));
    if (length > 0) {
        writeRDRAM(file(".rice.rdram"), input.rdram, start, length);
        writeJSON(file(".rice.json"), loadJSON(load));
    }

    if (tlut != 0) {
        // Palettes start at word 256, the upper half of TMEM. A 4-bit tile picks one of 16
        // palettes, 16 words apart, so palette 3 is at 256 + 48 = 304.
        const uint32_t paletteAddress = tile.siz != 0 ? 256 : 256 + uint32_t(tile.palette & 15) * 16;
        const LoadOperation& paletteLoad = input.tmemLoadOperations[paletteAddress & 511];
        const TextureImage& paletteImage = paletteLoad.texture;
        const LoadTile& paletteTile = paletteLoad.tile;
        const int64_t paletteRowBytes = (int64_t(paletteImage.width) << paletteImage.siz) >> 1;
        const int64_t paletteUlsBytes = (int64_t(paletteTile.uls >> 2) << paletteImage.siz) >> 1;
        const int64_t n = paletteRowBytes * (int64_t(paletteTile.lrt >> 2) - int64_t(paletteTile.ult >> 2)) +
                          (int64_t(paletteTile.lrs >> 2) - int64_t(paletteTile.uls >> 2)) * 8 + 8;
        const int64_t paletteStart =
            int64_t(paletteImage.address) + paletteUlsBytes + paletteRowBytes * int64_t(paletteTile.ult >> 2);
        // A negative n gets past this test, but writeRDRAM then writes nothing. The JSON is
        // written in either case.
        if (n != 0) writeRDRAM(file(".rice.palette.rdram"), input.rdram, paletteStart, n);
        writeJSON(file(".rice.palette.json"), loadJSON(paletteLoad));
    }

    nlohmann::json tileJSON;
    tileJSON["tile"] = tile;
    tileJSON["width"] = uint32_t(width);
    tileJSON["height"] = uint32_t(height);
    tileJSON["tlut"] = tlutTypeName(tlut);
    writeJSON(file(".tile.json"), tileJSON);
}

}  // namespace Lumo
