// DDS headers and mip layouts: the worked layouts, DX10 headers, and the files that are refused.
#include "lumo/textures/dds.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

using tessera::RenderFormat;

// Builds a DDS file in memory, starting from 128 zero bytes. The format setters come before
// data(), because data() appends at the current end and dx10() first has to grow the header to 148
// bytes.
struct DDSFile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128);
    // Grows the file when a field lies past the end. It returns nothing, so it can only close a
    // chain of calls.
    void put(size_t offset, uint32_t value) {
        if (bytes.size() < offset + 4) bytes.resize(offset + 4);
        std::memcpy(bytes.data() + offset, &value, 4);
    }
    DDSFile(uint32_t width, uint32_t height, uint32_t mips) {
        put(0, 0x20534444);
        put(4, 124);
        put(12, height);
        put(16, width);
        put(28, mips);
    }
    DDSFile& rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        put(80, 0x40);
        put(88, bits);
        put(92, r);
        put(96, g);
        put(100, b);
        put(104, a);
        return *this;
    }
    // Copies exactly four characters and sets the flag that makes the decoder read them. It
    // replaces the flags word, so the last of rgb() and fourCC() to run wins.
    DDSFile& fourCC(const char* code) {
        put(80, 0x4);
        uint32_t value;
        std::memcpy(&value, code, 4);
        put(84, value);
        return *this;
    }
    // The default dimension 3 is a 2D texture. The word at 144 is written only to bring the header
    // to its full 148 bytes.
    DDSFile& dx10(uint32_t format, uint32_t dimension = 3, uint32_t miscFlag = 0) {
        fourCC("DX10");
        put(128, format);
        put(132, dimension);
        put(136, miscFlag);
        put(140, 1);
        put(144, 0);
        return *this;
    }
    // The filler is a nonzero byte, and its value plays no part in the checks.
    DDSFile& data(size_t count) {
        bytes.resize(bytes.size() + count, 0xAB);
        return *this;
    }
};

TEST(DDS, A100By60RGBA8FileWithThreeMipsHasTheWorkedLayout) {
    DDSFile file(100, 60, 3);
    // The data is exactly the three mips, 24000 + 6000 + 1500 bytes, so a layout that read one
    // byte more would be refused.
    file.rgb(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000).data(100 * 60 * 4 + 50 * 30 * 4 + 25 * 15 * 4);
    DDSDescriptor d;
    ASSERT_TRUE(decodeDDSHeader(file.bytes.data(), file.bytes.size(), d));
    EXPECT_EQ(d.format, 28u);
    EXPECT_EQ(d.rowPitch, 400u);
    DDSLayout layout;
    ASSERT_TRUE(computeDDSLayout(d, file.bytes.size(), kMaxTextureExtent, layout));
    EXPECT_EQ(layout.format, RenderFormat::R8G8B8A8_UNORM);
    ASSERT_EQ(layout.mips.size(), 3u);
    // The rows take 400, 200 and 100 bytes, each rounded up to a multiple of 256.
    const uint32_t pitches[] = {512, 256, 256};
    const uint32_t rows[] = {60, 30, 15};
    const uint64_t offsets[] = {0, 30720, 38400};  // 60 × 512; 30720 + 30 × 256 = 38400 (512-aligned)
    const uint64_t sources[] = {128, 128 + 24000, 128 + 24000 + 6000};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(layout.mips[i].pitch, pitches[i]);
        EXPECT_EQ(layout.mips[i].rows, rows[i]);
        EXPECT_EQ(layout.mips[i].offset, offsets[i]);
        EXPECT_EQ(layout.mips[i].sourceOffset, sources[i]);
    }
    EXPECT_EQ(layout.uploadSize, 42240u);  // 38400 + 15 × 256
}

TEST(DDS, BlockFormatsRoundUpToWholeBlocksAndDX10DataStartsAt148) {
    DDSFile bc1(1, 1, 1);
    bc1.fourCC("DXT1").data(8);
    DDSDescriptor d;
    ASSERT_TRUE(decodeDDSHeader(bc1.bytes.data(), bc1.bytes.size(), d));
    DDSLayout layout;
    ASSERT_TRUE(computeDDSLayout(d, bc1.bytes.size(), kMaxTextureExtent, layout));
    EXPECT_EQ(layout.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(layout.alignedWidth, 4u);
    EXPECT_EQ(layout.alignedHeight, 4u);
    EXPECT_EQ(layout.mips[0].rowBytes, 8u);
    EXPECT_EQ(layout.mips[0].pitch, 256u);

    DDSFile bc7(8, 8, 1);
    // 8 by 8 texels are four blocks of 16 bytes. The descriptor and layout used above can be
    // reused, since both functions reset their output first.
    bc7.dx10(98).data(4 * 16);
    ASSERT_TRUE(decodeDDSHeader(bc7.bytes.data(), bc7.bytes.size(), d));
    EXPECT_EQ(d.headerSize, 148u);
    ASSERT_TRUE(computeDDSLayout(d, bc7.bytes.size(), kMaxTextureExtent, layout));
    EXPECT_EQ(layout.mips[0].sourceOffset, 148u);
    EXPECT_EQ(layout.format, RenderFormat::BC7_UNORM);
}

TEST(DDS, FilesTheRendererCannotShowOrThatLieAreRefused) {
    struct Case {
        const char* name;
        DDSFile file;
        // False means the header itself is refused. True means it decodes and the layout must
        // refuse the file.
        bool headerAccepted;
    };
    auto truncated = DDSFile(64, 64, 1);
    // 64 by 64 texels are 16 by 16 blocks of 16 bytes, and the file is one byte short of that.
    truncated.fourCC("DXT5").data(16 * 16 * 16 - 1);
    auto tooManyMips = DDSFile(4, 4, 4);
    // A side of 4 allows three mips. The data is far larger than needed, so only the count of 4
    // can cause the refusal.
    tooManyMips.rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).data(4096);
    auto huge = DDSFile(0x40000000, 0x40000000, 1);
    huge.rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).data(64);
    auto opaque24 = DDSFile(4, 4, 1);
    opaque24.rgb(24, 0xFF0000, 0xFF00, 0xFF, 0).data(48);
    auto partialCube = DDSFile(4, 4, 1);
    // The cube bit with just one of the six face bits.
    partialCube.rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).put(112, 0x200 | 0x400);
    auto cube = DDSFile(4, 4, 1);
    // All six faces are present, so the type alone is the reason for the refusal.
    cube.dx10(28, 3, 0x4).data(6 * 64);
    auto typeless = DDSFile(4, 4, 1);
    // 97 does map to a nonzero renderer value, 72, so this case reaches the separate test for
    // typeless formats.
    typeless.dx10(97).data(16);
    auto astc = DDSFile(4, 4, 1);
    astc.dx10(134).data(16);
    auto shortDX10 = DDSFile(4, 4, 1);
    shortDX10.fourCC("DX10");
    auto wrongMagic = DDSFile(4, 4, 1);
    wrongMagic.put(0, 0x20534445);
    const Case cases[] = {
        {"mip data past the end", truncated, true},
        {"more mips than the size allows", tooManyMips, true},
        {"sides above the largest extent", huge, true},
        {"24-bit RGB has no render format", opaque24, true},
        {"partial cube map", partialCube, false},
        {"cube map", cube, true},
        {"typeless BC7", typeless, true},
        {"ASTC", astc, true},
        {"DX10 header cut short", shortDX10, false},
        {"wrong magic", wrongMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDSDescriptor d;
        EXPECT_EQ(decodeDDSHeader(c.file.bytes.data(), c.file.bytes.size(), d), c.headerAccepted);
        // A refused header leaves no descriptor worth passing on to the layout.
        if (!c.headerAccepted) continue;
        DDSLayout layout;
        EXPECT_FALSE(computeDDSLayout(d, c.file.bytes.size(), kMaxTextureExtent, layout));
    }
}

TEST(DDS, DXGINumbersMapToRenderFormatsByRange) {
    // One number from several of the ranges, then numbers outside them all, which must give
    // UNKNOWN.
    const std::pair<uint32_t, RenderFormat> rows[] = {
        {2, RenderFormat::R32G32B32A32_FLOAT}, {28, RenderFormat::R8G8B8A8_UNORM}, {87, RenderFormat::B8G8R8A8_UNORM},
        {41, RenderFormat::R32_FLOAT},         {61, RenderFormat::R8_UNORM},       {71, RenderFormat::BC1_UNORM},
        {99, RenderFormat::BC7_UNORM_SRGB},    {0, RenderFormat::UNKNOWN},         {88, RenderFormat::UNKNOWN},
        {24, RenderFormat::UNKNOWN},           {100, RenderFormat::UNKNOWN},
    };
    for (const auto& [dxgi, format] : rows) EXPECT_EQ(toRenderFormat(dxgi), format) << dxgi;
}

}  // namespace
}  // namespace Lumo
