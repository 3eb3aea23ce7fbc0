#version 450
#extension GL_GOOGLE_include_directive : require
// The RSP's vertex pipeline: transform, fog, texture-coordinate generation, lighting and viewport,
// with every vertex placed between the previous and the current game frame.
#include "rsp_common.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform samplerBuffer srcTcVel;
layout(set = 0, binding = 5) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 6) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 7) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform usamplerBuffer srcLookAtIndices;
layout(set = 0, binding = 13, scalar) readonly buffer RSPViewportVector { RSPViewport rspViewportVector[]; };
layout(set = 0, binding = 14, scalar) readonly buffer RSPFogVector { RSPFog rspFogVector[]; };
layout(set = 0, binding = 15, scalar) readonly buffer RSPLightVector { RSPLight rspLightVector[]; };
layout(set = 0, binding = 16, scalar) readonly buffer RSPLookAtVector { RSPLookAt rspLookAtVector[]; };
layout(set = 0, binding = 17, scalar, row_major) readonly buffer ViewProjTransforms { mat4 viewProjTransforms[]; };
layout(set = 0, binding = 18, scalar, row_major) readonly buffer WorldTransforms { mat4 worldTransforms[]; };
layout(set = 0, binding = 19, scalar) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 20, scalar) writeonly buffer DstTc { vec2 dstTc[]; };
layout(set = 0, binding = 21, scalar) writeonly buffer DstCol { vec4 dstCol[]; };

vec3 fetch3(samplerBuffer values, int first) {
    return vec3(texelFetch(values, first).r, texelFetch(values, first + 1).r, texelFetch(values, first + 2).r);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= vertexCount) return;
    int v = int(vertexStart + i);
    uint viewProjIndex = texelFetch(srcViewProjIndices, v).r;
    mat4 VP = viewProjTransforms[viewProjIndex];
    mat4 W = worldTransforms[texelFetch(srcWorldIndices, v).r];
    vec3 n = vec3(texelFetch(srcNorm, 4 * v).r, texelFetch(srcNorm, 4 * v + 1).r, texelFetch(srcNorm, 4 * v + 2).r) /
             127.0;
    vec3 source = fetch3(srcPos, 3 * v);
    vec3 p = source - fetch3(srcVel, 3 * v) * (1.0 - curFrameWeight);
    vec4 clip = vec4(p, 1.0) * (W * VP);

    // A clip w of 0 would divide by zero in the fog and in the viewport alike.
    float w = clip.w == 0.0 ? 0.000001 : clip.w;

    float alpha;
    uint fogIndex = texelFetch(srcFogIndices, v).r;
    if (fogIndex > 0u) {
        RSPFog fog = rspFogVector[fogIndex - 1u];
        alpha = clamp((max(clip.z, 0.0) / w * fog.mul + fog.offset) / 255.0, 0.0, 1.0);
    } else {
        alpha = float(texelFetch(srcCol, 4 * v + 3).r) / 255.0;
    }

    vec2 t = vec2(texelFetch(srcTc, 2 * v).r, texelFetch(srcTc, 2 * v + 1).r);
    uint lookAtIndex = texelFetch(srcLookAtIndices, v).r;
    if ((lookAtIndex & 1u) == 0u) {
        t -= vec2(texelFetch(srcTcVel, 2 * v).r, texelFetch(srcTcVel, 2 * v + 1).r) * (1.0 - curFrameWeight);
    } else {
        RSPLookAt lookAt = rspLookAtVector[lookAtIndex >> 2];
        vec3 ax = safeNormalize((W * vec4(lookAt.x, 0.0)).xyz);
        vec3 ay = safeNormalize((W * vec4(lookAt.y, 0.0)).xyz);
        vec2 d = clamp(vec2(dot(n, ax), dot(n, ay)), -1.0, 1.0);
        vec2 g = (lookAtIndex & 2u) != 0u ? acos(-d) * 325.9493103027344 : (d + 1.0) * 512.0;
        t = t * (1.0 / 65536.0) * g;
    }

    vec3 rgb;
    uint count = texelFetch(srcLightCounts, v).r;
    if (count == 0u) {
        rgb = vec3(texelFetch(srcCol, 4 * v).r, texelFetch(srcCol, 4 * v + 1).r, texelFetch(srcCol, 4 * v + 2).r) /
              255.0;
    } else {
        uint first = texelFetch(srcLightIndices, v).r;
        vec3 sum = rspLightVector[first + count - 1u].col;
        for (uint j = first; j + 1u < first + count; j++) {
            RSPLight light = rspLightVector[j];
            if (light.kc == 0u) {
                sum += light.col * max(dot(n, safeNormalize((W * vec4(light.posDir, 0.0)).xyz)), 0.0);
            } else {
                vec3 q = (vec4(source, 1.0) * W).xyz;
                vec3 delta = light.posDir - q;
                float dist = sqrt(delta.x * delta.x + delta.y * delta.y + 2.0 * delta.z * delta.z);
                vec3 u = dist > 0.0 ? delta / dist : delta;
                float lambert = clamp(dot(n, (W * vec4(u, 0.0)).xyz) * 4.0, 0.0, 1.0);
                float reciprocal = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) * dist / 32768.0 +
                                          float(light.kq) * dist * dist / 524288.0);
                float attenuation = mod(reciprocal, 1.0000009536743164);
                sum += light.col * lambert * attenuation;
            }
        }
        rgb = min(sum, vec3(1.0));
    }

    RSPViewport viewport = rspViewportVector[viewProjIndex];
    vec3 s = vec3(clip.x / w, clip.y / -w, clip.z / w) * viewport.scale + viewport.translate;
    dstPos[v] = vec4(s, w);
    dstTc[v] = t;
    dstCol[v] = vec4(rgb, alpha);
}
