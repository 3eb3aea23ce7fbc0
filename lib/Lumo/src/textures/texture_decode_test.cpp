// TMEM decoding on the GPU against the CPU reference, bit for bit, for every pixel size, format and
// palette kind, with a texture that wraps around the end of TMEM.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace ref = reference;

class TextureDecode : public testing::LumoGpuTest {
protected:
    std::vector<float> decode(const uint8_t (&tmem)[4096], const ref::TextureDecodeParams& p) {
        auto tmemTexture = makeTexture(RenderTextureDimension::TEXTURE_1D, 4096, 1, RenderFormat::R8_UINT, 0);
        uploadBytes(tmemTexture.get(), RenderFormat::R8_UINT, 4096, 1, tmem);
        auto output = makeTexture2D(p.width, p.height, RenderFormat::R32G32B32A32_FLOAT,
                                    RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        decodeTexture(tmemTexture.get(), output.get(),
                      {{p.width, p.height}, p.fmt, p.siz, p.address, p.stride, p.tlut, p.palette});
        return testing::asVector<float>(readBackBytes(output.get(), p.width, p.height, 16));
    }
};

TEST_F(TextureDecode, EveryFormatSizeAndPaletteMatchesTheReference) {
    uint8_t tmem[4096];
    std::mt19937 random(78);
    for (uint8_t& byte : tmem) byte = static_cast<uint8_t>(random());

    const char* formats[] = {"RGBA", "YUV", "CI", "IA", "I"};
    const uint32_t tluts[] = {0, 0x8000, 0xC000, 0x4000};
    for (uint32_t tlut : tluts) {
        for (uint32_t siz = 0; siz < 4; siz++) {
            for (uint32_t fmt = 0; fmt < 5; fmt++) {
                ref::TextureDecodeParams p;
                p.width = 24;
                p.height = 9;  // odd rows swap words; the last row is even again
                p.fmt = fmt;
                p.siz = siz;
                p.address = 1800;  // with a 32-byte stride the texture runs past 2048 and 4096
                p.stride = 200;
                p.tlut = tlut;
                p.palette = 3;
                const std::vector<float> texels = decode(tmem, p);
                int mismatches = 0;
                for (uint32_t y = 0; y < p.height && mismatches < 3; y++) {
                    for (uint32_t x = 0; x < p.width && mismatches < 3; x++) {
                        const ref::Float4 expected = ref::decodeTexel(tmem, p, x, y);
                        const float* actual = &texels[(y * p.width + x) * 4];
                        if (std::memcmp(actual, expected.data(), 16) != 0) {
                            ADD_FAILURE() << formats[fmt] << " siz " << siz << " tlut " << std::hex << tlut << std::dec
                                          << " texel " << x << ", " << y << ": (" << actual[0] << ", " << actual[1]
                                          << ", " << actual[2] << ", " << actual[3] << ") != (" << expected[0] << ", "
                                          << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
                            mismatches++;
                        }
                    }
                }
            }
        }
    }
}

TEST(TextureDecodeReference, WorkedExamplesHold) {
    uint8_t tmem[4096] = {};
    ref::TextureDecodeParams p;
    p.width = 8;
    p.height = 2;
    p.siz = 2;
    p.fmt = 0;
    p.address = 64;
    p.stride = 16;
    // Row 1, texel 0 of a 16-bit texture sits at address + 20 (the odd-row word swap), not + 16.
    tmem[64 + 20] = 0xF8;
    tmem[64 + 21] = 0x01;
    EXPECT_EQ(ref::decodeTexel(tmem, p, 0, 1), (ref::Float4{1, 0, 0, 1}));

    // 32-bit RGBA at byte offset 8: red and green from the low half, blue and alpha 2048 higher.
    std::memset(tmem, 0, sizeof(tmem));
    p.siz = 3;
    p.address = 0;
    tmem[8] = 255;
    tmem[9] = 0;
    tmem[2048 + 8] = 255;
    tmem[2048 + 9] = 255;
    EXPECT_EQ(ref::decodeTexel(tmem, p, 4, 0), (ref::Float4{1, 0, 1, 1}));  // two bytes per texel per half

    // CI4 with palette 3 and nibble 5 reads its entry at 2048 + 384 + 40.
    std::memset(tmem, 0, sizeof(tmem));
    p.siz = 0;
    p.fmt = 2;
    p.tlut = 0xC000;
    p.palette = 3;
    tmem[0] = 0x50;
    tmem[2048 + 384 + 40] = 0xFF;
    tmem[2048 + 384 + 41] = 0x00;
    EXPECT_EQ(ref::decodeTexel(tmem, p, 0, 0), (ref::Float4{1, 1, 1, 0}));

    // An address near the end of TMEM wraps to the start.
    std::memset(tmem, 0, sizeof(tmem));
    p = {};
    p.width = 4;
    p.height = 1;
    p.siz = 1;
    p.fmt = 4;
    p.address = 4095;
    p.stride = 8;
    tmem[0] = 0xFF;
    EXPECT_EQ(ref::decodeTexel(tmem, p, 1, 0), (ref::Float4{1, 1, 1, 1}));

    // YUV decodes to opaque black.
    p.fmt = 1;
    EXPECT_EQ(ref::decodeTexel(tmem, p, 1, 0), (ref::Float4{0, 0, 0, 1}));
}

}  // namespace
}  // namespace Lumo
