// CPU references of the framebuffer conversions and the TMEM decoding, written from the rules the
// shaders follow, for tests that compare the GPU bit for bit.
#pragma once

#include <array>
#include <cstdint>

namespace Lumo::reference {

using Float4 = std::array<float, 4>;

uint32_t endianSwap(uint32_t value, uint32_t siz);
float depth16ToFloat(uint32_t word);
uint32_t floatToDepth16(float depth, bool clampFirst = true);
Float4 rgba16ToFloat4(uint32_t word);
Float4 uintToFloat4(uint32_t value, uint32_t siz, uint32_t fmt);
uint32_t floatToUint8(float x);
uint32_t float4ToRGBA16(const Float4& color, uint32_t dither, bool usesHDR);
uint32_t float4ToUint(const Float4& color, uint32_t siz, uint32_t fmt, bool oddColumn, uint32_t dither, bool usesHDR);
uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t randomSeed);
uint32_t initRand(uint32_t val0, uint32_t val1, uint32_t backoff);

struct TextureDecodeParams {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t address = 0;
    uint32_t stride = 0;
    uint32_t tlut = 0;
    uint32_t palette = 0;
};

Float4 decodeTexel(const uint8_t (&tmem)[4096], const TextureDecodeParams& params, uint32_t x, uint32_t y);

}  // namespace Lumo::reference

namespace Lumo::reference {

struct ReinterpretParams {
    uint32_t width = 0;
    uint32_t height = 0;
    float sampleScale = 1.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    uint32_t tlutFormat = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t ditherOffset[2] = {0, 0};
    bool usesHDR = false;
};

// `input` holds width × height source colours (the source is read at floor(x × sampleScale)).
Float4 reinterpretTexel(const Float4* input, uint32_t inputWidth, const uint8_t (&tmem)[4096],
                        const ReinterpretParams& params, uint32_t x, uint32_t y);

}  // namespace Lumo::reference
