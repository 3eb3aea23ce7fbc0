#version 450
#extension GL_GOOGLE_include_directive : require
// Smoothed normals: each vertex takes the normalised sum of the face normals of the triangles that
// touch its position with the same colour.
#include "rsp_common.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
};

layout(set = 0, binding = 1, scalar) readonly buffer SrcWorldPos { vec4 srcWorldPos[]; };
layout(set = 0, binding = 2, scalar) readonly buffer SrcCol { vec4 srcCol[]; };
layout(set = 0, binding = 3, scalar) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 4, scalar) writeonly buffer DstWorldNorm { vec4 dstWorldNorm[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (3u * i >= indexCount) return;
    for (uint corner = 0u; corner < 3u; corner++) {
        uint a = srcFaceIndices[indexStart + 3u * i + corner];
        vec3 pa = srcWorldPos[a].xyz;
        vec4 ca = srcCol[a];
        vec3 sum = vec3(0.0);
        for (uint f = 0u; 3u * f + 2u < indexCount; f++) {
            uint b0 = srcFaceIndices[indexStart + 3u * f];
            uint b1 = srcFaceIndices[indexStart + 3u * f + 1u];
            uint b2 = srcFaceIndices[indexStart + 3u * f + 2u];
            vec3 p0 = srcWorldPos[b0].xyz;
            vec3 p1 = srcWorldPos[b1].xyz;
            vec3 p2 = srcWorldPos[b2].xyz;
            vec3 faceNormal = safeNormalize(cross(p1 - p0, p2 - p0));
            uint faces[3] = uint[3](b0, b1, b2);
            for (uint k = 0u; k < 3u; k++) {
                vec3 d = srcWorldPos[faces[k]].xyz - pa;
                if (dot(d, d) <= 1.0 && srcCol[faces[k]] == ca) {
                    sum += faceNormal;
                }
            }
        }
        dstWorldNorm[a] = vec4(safeNormalize(sum), 1.0);
    }
}
