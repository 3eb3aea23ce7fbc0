#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Drops a run of face indices whose test vertex lies behind the depth already drawn, by collapsing
// its triangles onto that vertex.
#include "rsp_common.glsl"

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
};

layout(set = 0, binding = 1, scalar) readonly buffer ScreenPos { vec4 screenPos[]; };
layout(set = 0, binding = 2, scalar) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 3, scalar) writeonly buffer DstFaceIndices { uint dstFaceIndices[]; };
#ifdef MULTISAMPLE
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

void main() {
    vec4 v = screenPos[vertexIndex];
    ivec2 position = ivec2(v.xy * resolutionScale);
    float background = texelFetch(gBackgroundDepth, position, 0).r;
    bool hidden = background <= v.z;
    for (uint k = 0u; k < indexCount; k++) {
        dstFaceIndices[dstIndexStart + k] = hidden ? vertexIndex : srcFaceIndices[srcIndexStart + k];
    }
}
