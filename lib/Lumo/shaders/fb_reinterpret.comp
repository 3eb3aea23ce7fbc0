#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Reads a tile copy as another N64 pixel format, as the RDP would have seen the same bytes.
#include "fb_common.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
};

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3) uniform writeonly image2D gOutput;

uint tmemByte(uint address) { return texelFetch(gInputTLUT, int(address & 4095u), 0).r & 0xFFu; }

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x >= resolution.x || coord.y >= resolution.y) return;
    uvec2 src = uvec2(uint(floor(float(coord.x) * sampleScale)), coord.y);
    vec4 color = texelFetch(gInputColor, ivec2(src), 0);
    vec4 result = color;
    if (srcFmt == kFmtRGBA && srcSiz == 2u && dstSiz == 1u && tlutFormat > 0u) {
        uvec2 ditherCoord = src + ditherOffset;
        uint randomSeed = initRand(ditherRandomSeed, ditherCoord.y * resolution.x + ditherCoord.x, 16u);
        uint dither = DitherPatternValue(ditherPattern, ditherCoord, randomSeed);
        uint word = Float4ToRGBA16(color, dither, usesHDR != 0u);
        uint index = (coord.x & 1u) == 0u ? (word >> 8) : (word & 0xFFu);
        uint entry = (tmemByte(2048u + index * 8u) << 8) | tmemByte(2049u + index * 8u);
        if (tlutFormat - 1u == 0x8000u) {
            result = RGBA16ToFloat4(entry);
        } else if (tlutFormat - 1u == 0xC000u) {
            result = vec4(vec3(float(entry >> 8) / 255.0), float(entry & 0xFFu) / 255.0);
        } else {
            result = vec4(0.0, 0.0, 0.0, 1.0);
        }
    } else if (srcSiz == 1u && (dstFmt == kFmtCI || dstFmt == kFmtI) && dstSiz == 1u) {
        uint v = FloatToUINT8((src.x & 1u) != 0u ? color.g : color.r);
        result = vec4(float(v) / 255.0);
    } else if (srcSiz == 1u && dstFmt == kFmtIA && dstSiz == 1u) {
        uint v = FloatToUINT8((src.x & 1u) != 0u ? color.g : color.r);
        uint i = v >> 4;
        uint a = v & 15u;
        result = vec4(vec3(float((i << 4) | i)), float((a << 4) | a)) / 255.0;
    } else if (srcFmt == kFmtRGBA && srcSiz == 2u && dstFmt == kFmtIA && dstSiz == 2u) {
        uvec4 c = uvec4(roundEven(clamp(color * 1023.0, vec4(0.0), vec4(1023.0))));
        uint w = (c.r << 22) | (c.g << 12) | (c.b << 2) | (c.a > 0u ? 3u : 0u);
        result = vec4(vec3(float(w >> 16) / 65535.0), float(w & 0xFFFFu) / 65535.0);
    }
    imageStore(gOutput, ivec2(coord), result);
}
