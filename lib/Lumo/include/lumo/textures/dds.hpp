// Reading DDS files, which texture packs are made of: the header (with or without the DX10
// extension) and the layout of the mip chain in the file and in an upload buffer whose rows and
// mips are placed as buffer-to-texture copies need them. DDS files are outside input: every size is
// computed in 64 bits and checked against the file, and anything the renderer cannot show is
// refused. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessera/render_interface.hpp"

namespace Lumo {

// No texture side above this is made: the largest 2D extent the graphics back ends guarantee.
constexpr uint32_t kMaxTextureExtent = 16384;

enum class DDSTextureType : uint8_t { Texture1D = 0, Texture2D = 1, Texture3D = 2, Cubemap = 3 };

struct DDSDescriptor {
    uint32_t format = 0;  // DXGI format number, 0 unknown
    DDSTextureType type = DDSTextureType::Texture2D;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t numMips = 1;
    uint32_t arraySize = 1;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
    uint32_t bitsPerPixelOrBlock = 32;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    bool compressed = false;
    bool srgb = false;
    uint32_t headerSize = 128;
};

// Reads the header of a file of `size` bytes; false for a wrong magic, a short file or a partial
// cube map.
bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescriptor& descriptor);
// The renderer's format of a DXGI format number; UNKNOWN where it has none.
tessera::RenderFormat toRenderFormat(uint32_t dxgiFormat);

// Where each mip lies in the file and in the upload buffer.
struct DDSMip {
    uint64_t sourceOffset = 0;
    uint32_t rowBytes = 0;
    uint32_t rows = 0;
    uint32_t pitch = 0;
    uint64_t offset = 0;
};

struct DDSLayout {
    tessera::RenderFormat format = tessera::RenderFormat::UNKNOWN;
    uint32_t alignedWidth = 0;
    uint32_t alignedHeight = 0;
    std::vector<DDSMip> mips;
    uint64_t uploadSize = 0;
};

// The layout of a decoded header over a file of `size` bytes; false when the renderer cannot show
// it (no render format, typeless or ASTC blocks, a cube map or volume) or when the file is refused:
// a side above `maxExtent`, more mips than the size allows, or mip data running past the file.
bool computeDDSLayout(const DDSDescriptor& descriptor, size_t size, uint32_t maxExtent, DDSLayout& layout);

}  // namespace Lumo
