#version 450
#extension GL_GOOGLE_include_directive : require
// World-space positions, normals and velocities of vertices, between two game frames.
#include "rsp_common.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5, scalar, row_major) readonly buffer WorldMats { mat4 worldMats[]; };
layout(set = 0, binding = 6, scalar, row_major) readonly buffer InvTWorldMats { mat4 invTWorldMats[]; };
layout(set = 0, binding = 7, scalar, row_major) readonly buffer PrevWorldMats { mat4 prevWorldMats[]; };
layout(set = 0, binding = 8, scalar) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 9, scalar) writeonly buffer DstNorm { vec4 dstNorm[]; };
layout(set = 0, binding = 10, scalar) writeonly buffer DstVel { vec4 dstVel[]; };

vec3 fetch3(samplerBuffer values, int first) {
    return vec3(texelFetch(values, first).r, texelFetch(values, first + 1).r, texelFetch(values, first + 2).r);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= vertexCount) return;
    int v = int(vertexStart + i);
    uint w = texelFetch(srcIndices, v).r;
    vec3 position = fetch3(srcPos, 3 * v);
    vec3 velocity = fetch3(srcVel, 3 * v);
    vec4 current = vec4(position - velocity * (1.0 - curFrameWeight), 1.0) * worldMats[w];
    vec4 previous = vec4(position - velocity * (1.0 - prevFrameWeight), 1.0) * prevWorldMats[w];
    vec3 n = vec3(texelFetch(srcNorm, 4 * v).r, texelFetch(srcNorm, 4 * v + 1).r, texelFetch(srcNorm, 4 * v + 2).r);
    vec4 normal = vec4(0.0, 0.0, 0.0, 1.0);
    if (n != vec3(0.0)) {
        normal = vec4(safeNormalize((vec4(n, 0.0) * invTWorldMats[w]).xyz), 1.0);
    }
    dstPos[v] = current;
    dstNorm[v] = normal;
    dstVel[v] = current - previous;
}
