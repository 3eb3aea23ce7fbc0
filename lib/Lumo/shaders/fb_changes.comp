#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_KHR_memory_scope_semantics : require
#pragma use_vulkan_memory_model
// RDRAM pixels into change images: one thread per pixel of the uploaded region. With COMPARE, a
// pixel whose word equals the previous upload is marked unchanged and the changed ones are counted.
#include "fb_common.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbCommonCB { FbCommon cb; };

layout(set = 0, binding = 1) uniform utextureBuffer gNewInput;
#ifdef COMPARE
layout(set = 0, binding = 2) uniform utextureBuffer gCurInput;
#endif
layout(set = 0, binding = 3, std430) buffer gOutputCount { uint count[]; };

layout(set = 1, binding = 0) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2) uniform writeonly uimage2D gOutputChangeBoolean;

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x >= cb.resolution.x || coord.y >= cb.resolution.y) return;
    int bufferIndex = int(coord.y * cb.resolution.x + coord.x);
    ivec2 pixelCoord = ivec2(cb.offset + coord);
    uint word = texelFetch(gNewInput, bufferIndex).r;
#ifdef COMPARE
    if (word == texelFetch(gCurInput, bufferIndex).r) {
        imageStore(gOutputChangeBoolean, pixelCoord, uvec4(0u));
        return;
    }
#endif
    uint value = EndianSwapUINT(word, cb.siz);
    if (cb.fmt == kFmtDepth) {
        imageStore(gOutputChangeDepth, pixelCoord, vec4(Depth16ToFloat(value)));
    } else {
        imageStore(gOutputChangeColor, pixelCoord, UINTToFloat4(value, cb.siz, cb.fmt));
    }
    imageStore(gOutputChangeBoolean, pixelCoord, uvec4(1u));
#ifdef COMPARE
    // Counted at queue-family scope: the device runs the memory model without device scope.
    atomicAdd(count[0], 1u, gl_ScopeQueueFamily, gl_StorageSemanticsBuffer, gl_SemanticsRelaxed);
#endif
}
