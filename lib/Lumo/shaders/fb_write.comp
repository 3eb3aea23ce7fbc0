#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Rows of a render target into RDRAM pixels: colour with the RDP's dither, or depth words.
#include "fb_common.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbCommonCB { FbCommon cb; };

layout(set = 0, binding = 1) uniform writeonly uimageBuffer gOutput;
#ifdef MULTISAMPLE
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x >= cb.resolution.x || coord.y >= cb.resolution.y) return;
    uvec2 offsetCoord = cb.offset + coord;
    uint dstIndex = offsetCoord.y * cb.resolution.x + offsetCoord.x;
#ifdef MULTISAMPLE
    vec4 value = texelFetch(gInput, ivec2(offsetCoord), 0);
#else
    vec4 value = texelFetch(gInput, ivec2(offsetCoord), 0);
#endif
#ifdef DEPTH
    imageStore(gOutput, int(dstIndex), uvec4(EndianSwapUINT16(FloatToDepth16(value.r))));
#else
    bool oddColumn = (offsetCoord.x & 1u) != 0u;
    uint randomSeed = initRand(cb.ditherRandomSeed, dstIndex, 16u);
    uint dither = DitherPatternValue(cb.ditherPattern, offsetCoord, randomSeed);
    uint word = Float4ToUINT(value, cb.siz, cb.fmt, oddColumn, dither, cb.usesHDR != 0u);
    imageStore(gOutput, int(dstIndex), uvec4(EndianSwapUINT(word, cb.siz)));
#endif
}
