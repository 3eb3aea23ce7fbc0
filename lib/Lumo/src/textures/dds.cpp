/*
 * Reads a DDS header into a descriptor, then works out where each mip lies in the file and in an
 * upload buffer. decodeDDSHeader runs first; computeDDSLayout relies on the sides and mip count it
 * raised to at least 1. Between the two, a format is a plain DXGI number: legacy headers get
 * theirs from flags and masks, DX10 headers carry it, and toRenderFormat turns it into the
 * renderer's enum. A header can decode and still get no layout, for instance when its format has
 * no renderer value.
 */
#include "lumo/textures/dds.hpp"

#include <algorithm>
#include <cstring>

namespace Lumo {

namespace {

// The uint8_t casts keep a negative char from sign-extending over the other bytes. The first
// character takes the lowest byte, so the magic is 0x20534444.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kMagic = fourCC('D', 'D', 'S', ' ');
constexpr uint32_t kFlagFourCC = 0x4;
constexpr uint32_t kFlagRGB = 0x40;
constexpr uint32_t kFlagLuminance = 0x20000;
constexpr uint32_t kFlagAlpha = 0x2;
constexpr uint32_t kFlagBump = 0x80000;

// memcpy permits unaligned offsets. Bounds are not checked here, so the caller must know that four
// bytes exist at the offset.
uint32_t readU32(const uint8_t* bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Field order matters: decodeDDSHeader fills this by position from the words at offsets 80 to 104.
// The last four are bit masks.
struct PixelFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

// Returns a DXGI number, or 0 when nothing matches, which makes computeDDSLayout refuse the file
// later. Flags are tried in a fixed order and the first one set decides: with both RGB and alpha
// set, a miss among the RGB masks returns 0 without trying alpha.
uint32_t formatFromPixelFormat(const PixelFormat& pf) {
    if ((pf.flags & kFlagFourCC) != 0) {
        switch (pf.fourCC) {
            case fourCC('D', 'X', 'T', '1'):
                return 71;
            case fourCC('D', 'X', 'T', '2'):
            case fourCC('D', 'X', 'T', '3'):
                return 74;
            case fourCC('D', 'X', 'T', '4'):
            case fourCC('D', 'X', 'T', '5'):
                return 77;
            case fourCC('A', 'T', 'I', '1'):
            case fourCC('B', 'C', '4', 'U'):
                return 80;
            case fourCC('B', 'C', '4', 'S'):
                return 81;
            case fourCC('A', 'T', 'I', '2'):
            case fourCC('B', 'C', '5', 'U'):
                return 83;
            case fourCC('B', 'C', '5', 'S'):
                return 84;
            case fourCC('R', 'G', 'B', 'G'):
                return 68;
            case fourCC('G', 'R', 'G', 'B'):
                return 69;
            case fourCC('Y', 'U', 'Y', '2'):
                return 107;
            // The four-character field can also hold a small number. For example, 116 gives 2 and
            // 113 gives 10, which toRenderFormat passes through unchanged.
            case 23:
                return 85;
            case 25:
                return 86;
            case 26:
                return 115;
            case 28:
                return 61;
            case 31:
                return 24;
            case 36:
                return 11;
            case 110:
                return 13;
            case 111:
                return 54;
            case 112:
                return 34;
            case 113:
                return 10;
            case 114:
                return 41;
            case 115:
                return 16;
            case 116:
                return 2;
            default:
                return 0;
        }
    }
    const auto masks = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return pf.r == r && pf.g == g && pf.b == b && pf.a == a;
    };
    if ((pf.flags & kFlagRGB) != 0) {
        if (pf.bits == 16) {
            if (masks(0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
            if (masks(0xF800, 0x7E0, 0x1F, 0)) return 85;
            if (masks(0xF00, 0xF0, 0xF, 0xF000)) return 115;
        } else if (pf.bits == 24) {
            // The alpha mask is not compared. The result 88 lies outside the ranges of
            // toRenderFormat, so such a file decodes but gets no layout.
            if (pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF) return 88;
        } else if (pf.bits == 32) {
            if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0)) return 88;
            if (masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
            if (masks(0xFFFF, 0xFFFF0000, 0, 0)) return 35;
            if (masks(0xFFFFFFFF, 0, 0, 0)) return 41;
        }
        return 0;
    }
    if ((pf.flags & kFlagLuminance) != 0) {
        if (pf.bits == 8) {
            if (masks(0xFF, 0, 0, 0)) return 61;
            // These masks give 49 at 8 bits as well as at 16. Texel size is later taken from the
            // format number, so both count as 16 bits.
            if (masks(0xFF, 0, 0, 0xFF00)) return 49;
        } else if (pf.bits == 16) {
            if (masks(0xFF, 0, 0, 0xFF00)) return 49;
            if (masks(0xFFFF, 0, 0, 0)) return 56;
        }
        return 0;
    }
    if ((pf.flags & kFlagAlpha) != 0) return pf.bits == 8 ? 65 : 0;
    if ((pf.flags & kFlagBump) != 0) {
        if (pf.bits == 16 && masks(0xFF, 0xFF00, 0, 0)) return 51;
        if (pf.bits == 32 && masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (pf.bits == 32 && masks(0xFFFF, 0xFFFF0000, 0, 0)) return 37;
    }
    return 0;
}

// Bits of one texel, or of one block for block formats; 32 for numbers no format has.
uint32_t bitsPerPixelOrBlock(uint32_t format) {
    // For the BC numbers the result covers a 4 by 4 block: 71 gives 64 bits (8 bytes), 98 gives
    // 128 bits (16 bytes).
    if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81)) return 64;
    if ((format >= 73 && format <= 78) || format == 83 || format == 84 || format == 95 || format == 96 ||
        format == 98 || format == 99)
        return 128;
    if (format == 68 || format == 69 || format == 107) return 32;
    if (format >= 133 && format <= 187) return 128;
    if (format >= 1 && format <= 4) return 128;
    if (format >= 5 && format <= 8) return 96;
    if (format >= 9 && format <= 22) return 64;
    if (format >= 23 && format <= 47) return 32;
    if (format >= 48 && format <= 59) return 16;
    if (format >= 60 && format <= 65) return 8;
    if (format == 66) return 1;
    if (format == 67) return 32;
    if (format >= 85 && format <= 86) return 16;
    if (format >= 87 && format <= 93) return 32;
    if (format == 115) return 16;
    return 32;
}

bool isBlockFormat(uint32_t format) {
    return (format >= 70 && format <= 84 && format != 82) || (format >= 95 && format <= 99 && format != 97);
}

// The divisor must not be 0. A partial unit counts as a whole one: ceilDiv(1, 4) is 1, and
// alignUp(400, 256) is 512.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t alignUp(uint64_t value, uint64_t alignment) { return ceilDiv(value, alignment) * alignment; }

}  // namespace

bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescriptor& d) {
    d = DDSDescriptor();
    // 128 bytes cover every offset read before the DX10 branch, the last being 112.
    if (size < 128 || readU32(bytes, 0) != kMagic) return false;
    const uint32_t flags = readU32(bytes, 8);
    // Zeros become 1, so the layout has at least one mip and never counts the leading zeros of 0.
    d.height = std::max(readU32(bytes, 12), 1u);
    d.width = std::max(readU32(bytes, 16), 1u);
    d.depth = std::max(readU32(bytes, 24), 1u);
    d.numMips = std::max(readU32(bytes, 28), 1u);
    const PixelFormat pf = {readU32(bytes, 80), readU32(bytes, 84),  readU32(bytes, 88), readU32(bytes, 92),
                            readU32(bytes, 96), readU32(bytes, 100), readU32(bytes, 104)};
    const uint32_t caps2 = readU32(bytes, 112);
    if ((pf.flags & kFlagFourCC) != 0 && pf.fourCC == fourCC('D', 'X', '1', '0')) {
        // A DX10 header adds 20 bytes, so the size is tested again before they are read, and the
        // texel data starts at 148.
        if (size < 148) return false;
        d.format = readU32(bytes, 128);
        const uint32_t dimension = readU32(bytes, 132);
        const uint32_t miscFlag = readU32(bytes, 136);
        d.arraySize = readU32(bytes, 140);
        d.headerSize = 148;
        if (dimension == 4) {
            d.type = DDSTextureType::Texture3D;
            d.arraySize = 1;
        } else if (dimension == 3) {
            d.depth = 1;
            d.type = (miscFlag & 0x4) != 0 ? DDSTextureType::Cubemap : DDSTextureType::Texture2D;
        } else if (dimension == 2) {
            d.type = DDSTextureType::Texture1D;
            d.depth = 1;
        }
    } else {
        d.format = formatFromPixelFormat(pf);
        d.headerSize = 128;
        if ((caps2 & 0x200000) != 0 || (flags & 0x800000) != 0) {
            d.type = DDSTextureType::Texture3D;
        } else if ((caps2 & 0x200) != 0) {
            // 0xFE00 is the cube bit 0x200 plus the six face bits. A value of 0x600 names one face
            // only and is refused.
            if ((caps2 & 0xFE00) != 0xFE00) return false;
            d.type = DDSTextureType::Cubemap;
            d.arraySize = 1;
            d.depth = 1;
        }
    }
    d.bitsPerPixelOrBlock = bitsPerPixelOrBlock(d.format);
    d.blockWidth = d.blockHeight = isBlockFormat(d.format) ? 4 : 1;
    d.compressed = (d.format >= 71 && d.format <= 84) || (d.format >= 94 && d.format <= 99) ||
                   (d.format >= 133 && d.format <= 187);
    d.srgb = d.format == 29 || d.format == 72 || d.format == 75 || d.format == 78 || d.format == 91 || d.format == 93 ||
             d.format == 99 || (d.format >= 135 && d.format <= 187 && (d.format - 135) % 4 == 0);
    // Whole blocks per row times their bits, rounded up to bytes: 100 texels of 32 bits make 400
    // bytes, and one BC1 texel still takes a block of 8. The 64-bit product cannot wrap before the
    // clamp below.
    const uint64_t rowPitch = ceilDiv(ceilDiv(d.width, d.blockWidth) * d.bitsPerPixelOrBlock, 8);
    d.rowPitch = uint32_t(std::min<uint64_t>(rowPitch, UINT32_MAX));
    d.depthPitch = uint32_t(std::min<uint64_t>(rowPitch * d.height / d.blockHeight, UINT32_MAX));
    return true;
}

// Each range is shifted onto the renderer's numbering, so this depends on the order of that enum:
// 28 becomes 20, 61 becomes 50 and 99 becomes 74. 87 fills the gap at 24, between 32 - 9 = 23 and
// 33 - 8 = 25. Numbers in no range, such as 88, stay 0, which is UNKNOWN.
tessera::RenderFormat toRenderFormat(uint32_t dxgi) {
    uint32_t value = 0;
    if (dxgi >= 1 && dxgi <= 18)
        value = dxgi;
    else if (dxgi >= 27 && dxgi <= 28)
        value = dxgi - 8;
    else if (dxgi >= 30 && dxgi <= 32)
        value = dxgi - 9;
    else if (dxgi == 87)
        value = 24;
    else if (dxgi >= 33 && dxgi <= 40)
        value = dxgi - 8;
    else if (dxgi >= 41 && dxgi <= 43)
        value = dxgi - 7;
    else if (dxgi >= 48 && dxgi <= 64)
        value = dxgi - 11;
    else if (dxgi >= 70 && dxgi <= 84)
        value = dxgi - 16;
    else if (dxgi >= 94 && dxgi <= 99)
        value = dxgi - 25;
    return tessera::RenderFormat(value);
}

bool computeDDSLayout(const DDSDescriptor& d, size_t size, uint32_t maxExtent, DDSLayout& layout) {
    layout = DDSLayout();
    layout.format = toRenderFormat(d.format);
    if (layout.format == tessera::RenderFormat::UNKNOWN || d.type == DDSTextureType::Cubemap) return false;
    // Typeless BC5 to BC7 carry no block layout the renderer knows.
    if (d.format == 82 || d.format == 94 || d.format == 97) return false;
    if (d.width > maxExtent || d.height > maxExtent || d.depth > maxExtent) return false;
    const uint32_t largest = std::max({d.width, d.height, d.type == DDSTextureType::Texture3D ? d.depth : 1u});
    // A full chain halves the largest side down to 1. For a side of 4, clz gives 29 and the limit
    // is 3 mips: 4, 2 and 1.
    const uint32_t mipLimit = 32 - uint32_t(__builtin_clz(largest));
    if (d.numMips > mipLimit) return false;
    layout.alignedWidth = uint32_t(alignUp(d.width, d.blockWidth));
    layout.alignedHeight = uint32_t(alignUp(d.height, d.blockHeight));
    const uint64_t bits = d.bitsPerPixelOrBlock;
    uint64_t source = d.headerSize;
    uint64_t running = 0;
    for (uint32_t i = 0; i < d.numMips; i++) {
        DDSMip mip;
        const uint64_t blocksWide = ceilDiv(std::max(d.width >> i, 1u), d.blockWidth);
        const uint64_t rowBytes = ceilDiv(blocksWide * bits, 8);
        mip.rowBytes = uint32_t(rowBytes);
        mip.pitch = uint32_t(alignUp(rowBytes, 256));
        // Rows come from the aligned height, so they can exceed what the file stores for the mip.
        // With BC1 and a height of 9, the aligned height is 12: mip 1 has 12 >> 1 = 6 texels, or 2
        // rows, while the file holds 9 >> 1 = 4 texels, or 1 row. This is why two bounds are
        // tested below.
        mip.rows = uint32_t(ceilDiv(std::max(layout.alignedHeight >> i, 1u), d.blockHeight));
        mip.offset = alignUp(running, 512);
        running = mip.offset + uint64_t(mip.rows) * mip.pitch;
        mip.sourceOffset = source;
        const uint64_t blocksHigh = ceilDiv(std::max(d.height >> i, 1u), d.blockHeight);
        const uint64_t slices = d.type == DDSTextureType::Texture3D ? std::max(d.depth >> i, 1u) : 1u;
        const uint64_t mipBytes = blocksWide * blocksHigh * bits / 8 * slices;
        // The rows copied (from the aligned height) must lie inside the file too.
        if (source + uint64_t(mip.rows) * rowBytes > size) return false;
        // The file packs its mips without padding, so the source position moves by the real size,
        // not by the padded pitch used for the upload.
        source += mipBytes;
        if (source > size) return false;
        layout.mips.push_back(mip);
    }
    layout.uploadSize = running;
    return true;
}

}  // namespace Lumo
