/*
 * Computes texel conversions on the CPU, one value at a time, as expected results for comparison.
 * The functions keep no state: they pack and unpack colours and depths, produce dither values, and
 * decode texels from a 4096-byte TMEM image. reinterpretTexel joins these pieces, packing a colour
 * with dither and then looking its bytes up in a palette. Rounding, masking and wraparound are
 * part of the results, so a change to any of them changes the expected values.
 */
#include "pixel_reference.hpp"

#include <algorithm>
#include <cmath>

namespace Lumo::reference {

namespace {
uint32_t nearest(float x) { return static_cast<uint32_t>(std::nearbyint(x)); }  // default mode: ties to even
// Repeating the top bits at the bottom makes the range reach both ends: 31 becomes 255 and 16
// becomes 132.
float widen5(uint32_t x) { return static_cast<float>((x << 3) | (x >> 2)) / 255.0f; }
}  // namespace

// Sizes 0 and 1 have nothing to swap. Size 2 swaps the low two bytes and drops the rest, so 0x1234
// becomes 0x3412; size 3 reverses all four.
uint32_t endianSwap(uint32_t v, uint32_t siz) {
    switch (siz) {
        case 0:
        case 1:
            return v;
        case 2:
            return ((v << 8) & 0xFF00u) | ((v >> 8) & 0xFFu);
        case 3:
            return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
        default:
            return 0;
    }
}

// Expands a 3-bit exponent and 11-bit mantissa to 18 bits; the lowest two bits of the word are
// ignored. Each exponent step halves the remaining distance to 1, so 0x2000 (exponent 1, mantissa
// 0) gives 131072 / 262143, about 0.5. Exponents 6 and 7 share shift 0, and 0xFFFC gives exactly
// 1.
float depth16ToFloat(uint32_t word) {
    const uint32_t exponent = (word & 0xE000u) >> 13;
    const uint32_t mantissa = (word & 0x1FFCu) >> 2;
    const uint32_t shifted = mantissa << (6 - std::min(6u, exponent));
    const uint32_t bias = 0x40000u - (0x40000u >> exponent);
    return static_cast<float>(shifted + bias) / 262143.0f;
}

// Without clampFirst the caller must pass a depth from 0 to 1, since converting a negative float
// to unsigned is undefined.
uint32_t floatToDepth16(float depth, bool clampFirst) {
    if (clampFirst) depth = std::clamp(depth, 0.0f, 1.0f);
    const uint32_t z = nearest(depth * 262143.0f);
    // The exponent is the number of leading ones from bit 17 down, at most 7. Depth 0.5 rounds to
    // 0x20000, which has one, so the word is 0x2000. Mantissa bits below the kept eleven are cut
    // off, not rounded.
    uint32_t exponent = 0;
    while (exponent < 7 && ((z >> (17 - exponent)) & 1u) != 0) exponent++;
    const uint32_t mantissa = (z >> (6 - std::min(6u, exponent))) & 0x7FFu;
    return (exponent << 13) | (mantissa << 2);
}

Float4 rgba16ToFloat4(uint32_t w) {
    return {widen5((w >> 11) & 31), widen5((w >> 6) & 31), widen5((w >> 1) & 31), (w & 1) != 0 ? 1.0f : 0.0f};
}

Float4 uintToFloat4(uint32_t v, uint32_t siz, uint32_t fmt) {
    if (siz == 1) {
        const float x = static_cast<float>(v & 0xFF) / 255.0f;
        return {x, x, x, x};
    }
    if (siz == 2 && fmt == 0) return rgba16ToFloat4(v);
    if (siz == 3 && fmt == 0) {
        return {static_cast<float>(v >> 24) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
                static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
    }
    // Unsupported combinations give zero in alpha too, unlike decodeTexel, which falls back to
    // opaque black.
    return {0, 0, 0, 0};
}

uint32_t floatToUint8(float x) { return nearest(std::clamp(x, 0.0f, 1.0f) * 255.0f); }

uint32_t float4ToRGBA16(const Float4& c, uint32_t dither, bool usesHDR) {
    uint32_t channel[3];
    for (int i = 0; i < 3; i++) {
        const uint32_t v = nearest(std::clamp(c[i] * 255.0f, 0.0f, 255.0f));
        // Dither is added at 8 bits before the cut to 5: 130 alone gives 16, but with dither 6 it
        // gives 136 >> 3 = 17. The cap stops bright values from spilling into the next channel.
        channel[i] = std::min(v + dither, 255u) >> 3;
    }
    // Only the low three bits of the quantised alpha count, and the stored bit is the highest of
    // them. At 8 bits, 3 gives 0, 4 gives 1, and 8 wraps back to 0.
    const uint32_t coverage = nearest(std::clamp(c[3], 0.0f, 1.0f) * (usesHDR ? 65535.0f : 255.0f)) & 7;
    const uint32_t alpha = (coverage >> 2) & 1;
    return (channel[0] << 11) | (channel[1] << 6) | (channel[2] << 1) | alpha;
}

uint32_t float4ToUint(const Float4& c, uint32_t siz, uint32_t fmt, bool oddColumn, uint32_t dither, bool usesHDR) {
    // An 8-bit target keeps two neighbouring bytes in one colour, even columns in red and odd
    // columns in green.
    if (siz == 1) return fmt == 2 || fmt == 4 ? floatToUint8(oddColumn ? c[1] : c[0]) : 0;
    if (siz == 2 && fmt == 0) return float4ToRGBA16(c, dither, usesHDR);
    if (siz == 3 && fmt == 0) {
        return (floatToUint8(c[0]) << 24) | (floatToUint8(c[1]) << 16) | (floatToUint8(c[2]) << 8) | floatToUint8(c[3]);
    }
    return 0;
}

uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t randomSeed) {
    static const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    static const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    // The tables repeat every four pixels both ways: x 5, y 2 gives index 9. Values stay within 0
    // to 7, the range of the three bits that float4ToRGBA16 drops.
    const uint32_t index = (y & 3) * 4 + (x & 3);
    switch (pattern) {
        case 0:
            return magic[index];
        case 1:
            return bayer[index];
        case 2:
            return randomSeed & 7;
        default:
            return 0;
    }
}

// Each of the backoff rounds updates b from the new a, so the two lines can't be swapped. Unsigned
// wraparound is relied on, and zero rounds return val0 unchanged.
uint32_t initRand(uint32_t val0, uint32_t val1, uint32_t backoff) {
    uint32_t a = val0, b = val1, s = 0;
    for (uint32_t n = 0; n < backoff; n++) {
        s += 0x9E3779B9u;
        a += ((b << 4) + 0xA341316Cu) ^ (b + s) ^ ((b >> 5) + 0xC8013EA4u);
        b += ((a << 4) + 0xAD90777Du) ^ (a + s) ^ ((a >> 5) + 0x7E95761Eu);
    }
    return a;
}

Float4 decodeTexel(const uint8_t (&tmem)[4096], const TextureDecodeParams& p, uint32_t x, uint32_t y) {
    const bool rgba32 = p.fmt == 0 && p.siz == 3;
    const bool usesTLUT = p.tlut > 0;
    const uint32_t sizeShift = rgba32 ? 2 : p.siz;
    // Palettes and the second half of 32-bit texels occupy the upper 2048 bytes, so in those cases
    // texel addresses wrap within the lower half.
    const uint32_t mask = rgba32 || usesTLUT ? 2047 : 4095;
    const auto addressOf = [&](uint32_t o) {
        uint32_t a = p.address + o;
        // Odd rows have the two 32-bit words of each 8 bytes exchanged: with stride 8, offset 10
        // becomes 8 + 4 + 2 = 14. The stride test also prevents a division by zero.
        if ((y & 1) != 0 && p.stride != 0) {
            const uint32_t rowStart = (o / p.stride) * p.stride;
            a = p.address + rowStart + (((o - rowStart) / 4) ^ 1) * 4 + (o & 3);
        }
        return a & mask;
    };
    const auto at = [&](uint32_t a) -> uint32_t { return tmem[a & 4095]; };
    // The shift counts in half bytes, so two 4-bit texels share a byte: x 5 reads byte 2, and
    // being odd takes its low nibble. A 32-bit RGBA texel advances only 2 bytes, because its blue
    // and alpha lie 2048 higher.
    const uint32_t b = y * p.stride + ((x << sizeShift) >> 1);
    const uint32_t byte0 = at(addressOf(b));
    const uint32_t byte1 = at(addressOf(b + 1));
    const uint32_t byte2 = rgba32 ? at(addressOf(b) + 2048) : at(addressOf(b + 2));
    const uint32_t byte3 = rgba32 ? at(addressOf(b + 1) + 2048) : at(addressOf(b + 3));
    const uint32_t nibble = (byte0 >> ((x & 1) != 0 ? 0 : 4)) & 15;

    const auto scaled = [](uint32_t r, uint32_t g, uint32_t bl, uint32_t a) {
        return Float4{r / 255.0f, g / 255.0f, bl / 255.0f, a / 255.0f};
    };
    const auto rgba16 = [&](uint32_t w) {
        const auto wide = [](uint32_t v) { return (v << 3) | (v >> 2); };
        return scaled(wide((w >> 11) & 31), wide((w >> 6) & 31), wide((w >> 1) & 31), (w & 1) * 255);
    };
    const Float4 black = {0.0f, 0.0f, 0.0f, 1.0f};

    if (usesTLUT) {
        // Entries are 8 bytes apart and only the first two bytes are read. For 4-bit texels the
        // palette selects a block of 16 entries: palette 1, nibble 3 gives 2048 + 128 + 24 = 2200.
        const uint32_t e = p.siz == 0 ? 2048 + (p.palette << 7) + (nibble << 3) : 2048 + (byte0 << 3);
        const uint32_t entry = (at(e) << 8) | at(e + 1);
        if (p.tlut == 0x8000) return rgba16(entry);
        if (p.tlut == 0xC000) return scaled(entry >> 8, entry >> 8, entry >> 8, entry & 0xFF);
        return black;
    }
    switch (p.siz) {
        case 0:
            if (p.fmt == 4 || p.fmt == 0) {
                const uint32_t i = (nibble << 4) | nibble;
                return scaled(i, i, i, i);
            }
            if (p.fmt == 3) {
                // The upper three bits are intensity and the lowest is alpha. Intensity is
                // repeated to fill 8 bits: nibble 10 gives 160 | 20 | 2 = 182.
                const uint32_t i3 = nibble & 14;
                const uint32_t i = (i3 << 4) | (i3 << 1) | (i3 >> 2);
                return scaled(i, i, i, (nibble & 1) != 0 ? 255 : 0);
            }
            if (p.fmt == 2) {
                const uint32_t v = (p.palette << 4) | nibble;
                return scaled(v, v, v, v);
            }
            return black;
        case 1:
            if (p.fmt == 4 || p.fmt == 0 || p.fmt == 2) return scaled(byte0, byte0, byte0, byte0);
            if (p.fmt == 3) {
                const uint32_t i = byte0 >> 4, a = byte0 & 15;
                return scaled((i << 4) | i, (i << 4) | i, (i << 4) | i, (a << 4) | a);
            }
            return black;
        case 2:
            if (p.fmt == 0) return rgba16((byte0 << 8) | byte1);
            if (p.fmt == 3) return scaled(byte0, byte0, byte0, byte1);
            if (p.fmt == 2 || p.fmt == 4) return scaled(byte0, byte1, byte0, byte1);
            return black;
        case 3:
            if (p.fmt == 0) return scaled(byte0, byte1, byte2, byte3);
            if (p.fmt == 2 || p.fmt == 3 || p.fmt == 4) {
                return (x & 1) != 0 ? scaled(byte0, byte1, byte0, byte1) : scaled(byte2, byte3, byte2, byte3);
            }
            return black;
        default:
            return black;
    }
}

}  // namespace Lumo::reference

namespace Lumo::reference {

// The cases are tried in order and the first match wins; a pair of formats that matches none
// returns the source colour unchanged.
Float4 reinterpretTexel(const Float4* input, uint32_t inputWidth, const uint8_t (&tmem)[4096],
                        const ReinterpretParams& p, uint32_t x, uint32_t y) {
    // Only x is scaled. At a scale of 0.5, columns 4 and 5 both read source column 2, and the
    // parity of x then picks the byte.
    const uint32_t srcX = static_cast<uint32_t>(std::floor(static_cast<float>(x) * p.sampleScale));
    const Float4 color = input[y * inputWidth + srcX];
    if (p.srcFmt == 0 && p.srcSiz == 2 && p.dstSiz == 1 && p.tlutFormat > 0) {
        // The offset shifts both the dither pattern and the per-pixel random seed, so they follow
        // the offset position rather than the local one.
        const uint32_t dx = srcX + p.ditherOffset[0], dy = y + p.ditherOffset[1];
        const uint32_t seed = initRand(p.ditherRandomSeed, dy * p.width + dx, 16);
        const uint32_t word = float4ToRGBA16(color, ditherValue(p.ditherPattern, dx, dy, seed), p.usesHDR);
        const uint32_t index = (x & 1) == 0 ? word >> 8 : word & 0xFF;
        const uint32_t entry = (uint32_t(tmem[(2048 + index * 8) & 4095]) << 8) | tmem[(2049 + index * 8) & 4095];
        // The format is stored plus one so that 0 can mean no palette; 0x8001 therefore selects
        // 0x8000.
        if (p.tlutFormat - 1 == 0x8000) return rgba16ToFloat4(entry);
        if (p.tlutFormat - 1 == 0xC000) {
            const float i = static_cast<float>(entry >> 8) / 255.0f;
            return {i, i, i, static_cast<float>(entry & 0xFF) / 255.0f};
        }
        return {0, 0, 0, 1};
    }
    if (p.srcSiz == 1 && (p.dstFmt == 2 || p.dstFmt == 4) && p.dstSiz == 1) {
        const float v = static_cast<float>(floatToUint8((srcX & 1) != 0 ? color[1] : color[0])) / 255.0f;
        return {v, v, v, v};
    }
    if (p.srcSiz == 1 && p.dstFmt == 3 && p.dstSiz == 1) {
        const uint32_t v = floatToUint8((srcX & 1) != 0 ? color[1] : color[0]);
        const uint32_t i = v >> 4, a = v & 15;
        const float fi = static_cast<float>((i << 4) | i) / 255.0f;
        return {fi, fi, fi, static_cast<float>((a << 4) | a) / 255.0f};
    }
    if (p.srcFmt == 0 && p.srcSiz == 2 && p.dstFmt == 3 && p.dstSiz == 2) {
        uint32_t c[4];
        for (int k = 0; k < 4; k++) c[k] = nearest(std::clamp(color[k] * 1023.0f, 0.0f, 1023.0f));
        // Packs 10-bit colours with a 2-bit alpha, where any non-zero alpha becomes 3, then splits
        // the word into 16-bit intensity and alpha. Green straddles the split: its top six bits
        // land in intensity and its low four in alpha.
        const uint32_t w = (c[0] << 22) | (c[1] << 12) | (c[2] << 2) | (c[3] > 0 ? 3 : 0);
        const float i = static_cast<float>(w >> 16) / 65535.0f;
        return {i, i, i, static_cast<float>(w & 0xFFFF) / 65535.0f};
    }
    return color;
}

}  // namespace Lumo::reference
