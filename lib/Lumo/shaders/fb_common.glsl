// Pixel arithmetic shared by the framebuffer conversions. Everything the game can read back from
// RDRAM must be bit-exact, so rounding is spelled out: nearest() rounds halves to even, and all
// integer work is unsigned 32-bit.

struct FbCommon {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
};

const uint kFmtRGBA = 0u;
const uint kFmtCI = 2u;
const uint kFmtIA = 3u;
const uint kFmtI = 4u;
const uint kFmtDepth = 5u;

const uint kDitherMagicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint kDitherBayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

uint nearestUint(float x) { return uint(roundEven(x)); }

uint EndianSwapUINT16(uint v) { return ((v << 8) & 0xFF00u) | ((v >> 8) & 0xFFu); }

uint EndianSwapUINT32(uint v) {
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

uint EndianSwapUINT(uint v, uint siz) {
    if (siz <= 1u) return v;
    if (siz == 2u) return EndianSwapUINT16(v);
    if (siz == 3u) return EndianSwapUINT32(v);
    return 0u;
}

float Depth16ToFloat(uint word) {
    uint exponent = (word & 0xE000u) >> 13;
    uint mantissa = (word & 0x1FFCu) >> 2;
    uint shiftedMantissa = mantissa << (6u - min(6u, exponent));
    uint mantissaBias = 0x40000u - (0x40000u >> exponent);
    return float(shiftedMantissa + mantissaBias) / 262143.0;
}

// The depth format's exponent counts the leading one bits of the 18-bit depth.
uint depth18ToDepth16(uint z) {
    uint exponent = 0u;
    while (exponent < 7u && ((z >> (17u - exponent)) & 1u) != 0u) {
        exponent++;
    }
    uint mantissa = (z >> (6u - min(6u, exponent))) & 0x7FFu;
    return (exponent << 13) | (mantissa << 2);
}

uint FloatToDepth16(float d) { return depth18ToDepth16(nearestUint(clamp(d, 0.0, 1.0) * 262143.0)); }

// The colour copies read a depth image, whose values already lie in [0, 1].
uint FloatToDepth16Unclamped(float d) { return depth18ToDepth16(nearestUint(d * 262143.0)); }

float widen5(uint x) { return float((x << 3) | (x >> 2)) / 255.0; }

vec4 RGBA16ToFloat4(uint v) {
    return vec4(widen5((v >> 11) & 31u), widen5((v >> 6) & 31u), widen5((v >> 1) & 31u), float(v & 1u));
}

vec4 UINTToFloat4(uint v, uint siz, uint fmt) {
    if (siz == 1u) return vec4(float(v & 0xFFu) / 255.0);
    if (siz == 2u && fmt == kFmtRGBA) return RGBA16ToFloat4(v);
    if (siz == 3u && fmt == kFmtRGBA) {
        return vec4(float(v >> 24), float((v >> 16) & 0xFFu), float((v >> 8) & 0xFFu), float(v & 0xFFu)) / 255.0;
    }
    return vec4(0.0);
}

uint FloatToUINT8(float x) { return nearestUint(clamp(x, 0.0, 1.0) * 255.0); }

// Bit 2 of the 3-bit coverage that colour targets keep in alpha. A float image can hold alpha
// outside [0, 1]; it is clamped first, since a negative value has no unsigned coverage.
uint coverageAlphaBit(float alpha, bool usesHDR) {
    uint coverage = nearestUint(clamp(alpha, 0.0, 1.0) * (usesHDR ? 65535.0 : 255.0)) & 7u;
    return (coverage >> 2) & 1u;
}

uint Float4ToRGBA16(vec4 c, uint dither, bool usesHDR) {
    uint r = nearestUint(clamp(c.r * 255.0, 0.0, 255.0));
    uint g = nearestUint(clamp(c.g * 255.0, 0.0, 255.0));
    uint b = nearestUint(clamp(c.b * 255.0, 0.0, 255.0));
    uint a = coverageAlphaBit(c.a, usesHDR);
    r = min(r + dither, 255u) >> 3;
    g = min(g + dither, 255u) >> 3;
    b = min(b + dither, 255u) >> 3;
    return (r << 11) | (g << 6) | (b << 1) | a;
}

uint Float4ToUINT(vec4 c, uint siz, uint fmt, bool oddColumn, uint dither, bool usesHDR) {
    if (siz == 1u) {
        if (fmt == kFmtCI || fmt == kFmtI) return FloatToUINT8(oddColumn ? c.g : c.r);
        return 0u;
    }
    if (siz == 2u && fmt == kFmtRGBA) return Float4ToRGBA16(c, dither, usesHDR);
    if (siz == 3u && fmt == kFmtRGBA) {
        return (FloatToUINT8(c.r) << 24) | (FloatToUINT8(c.g) << 16) | (FloatToUINT8(c.b) << 8) | FloatToUINT8(c.a);
    }
    return 0u;
}

uint DitherPatternValue(uint pattern, uvec2 coord, uint randomSeed) {
    uint index = (coord.y & 3u) * 4u + (coord.x & 3u);
    if (pattern == 0u) return kDitherMagicSquare[index];
    if (pattern == 1u) return kDitherBayer[index];
    if (pattern == 2u) return randomSeed & 7u;
    return 0u;
}

// A per-pixel random number from the TEA cipher's mixing step.
uint initRand(uint val0, uint val1, uint backoff) {
    uint a = val0;
    uint b = val1;
    uint s = 0u;
    for (uint n = 0u; n < backoff; n++) {
        s += 0x9E3779B9u;
        a += ((b << 4) + 0xA341316Cu) ^ (b + s) ^ ((b >> 5) + 0xC8013EA4u);
        b += ((a << 4) + 0xAD90777Du) ^ (a + s) ^ ((a >> 5) + 0x7E95761Eu);
    }
    return a;
}
