// The low-mip cache file of a texture pack ("lumo-low-mip-cache.bin"): records of a few small mips
// per replacement image, already laid out for buffer-to-texture copies, so that a texture whose
// full image is still streaming can show them at once. The file is outside input: every record's
// header, arrays, path and mip data are checked against the file, and a file with any bad record
// is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumo/textures/texture_map.hpp"

namespace Lumo {

struct LowMipRecord {
    struct Mip {
        uint64_t offset = 0;  // in the file, 512-aligned
        uint32_t size = 0;
        uint32_t rowPitch = 0;
    };
    std::string path;  // '/' separators
    uint32_t width = 0;
    uint32_t height = 0;
    tessera::RenderFormat format = tessera::RenderFormat::UNKNOWN;
    std::vector<Mip> mips;
};

// Reads every record of the file; false (and `records` empty) for a bad magic, a version above 3, a
// format the renderer lacks, sizes above `maxExtent` or a record whose parts or copies reach past
// the file.
bool readLowMipCache(const uint8_t* bytes, uint64_t size, uint32_t maxExtent, std::vector<LowMipRecord>& records);

// Makes a texture of every record whose path `lowMipCache` lacks and records their copies from one
// upload buffer on the open command list; the caller executes it and keeps `uploadBuffer` until it
// has finished. On success the textures are in the table and `totalBytes` has grown by their
// sizes; on failure nothing is recorded or changed.
bool loadLowMipCache(tessera::RenderDevice* device, tessera::RenderCommandList* commandList, const uint8_t* bytes,
                     uint64_t size, std::unique_ptr<tessera::RenderBuffer>& uploadBuffer,
                     std::unordered_map<std::string, ReplacementMap::LowMipTexture>& lowMipCache, uint64_t& totalBytes);

}  // namespace Lumo
