#version 450
#extension GL_GOOGLE_include_directive : require
// The game's later edits of screen vertices: x and y in quarter pixels, or depth in 16.16.
#include "rsp_common.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPModifyCB { uint modifyCount; };

layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2, scalar) buffer ScreenPos { vec4 screenPos[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= modifyCount) return;
    uint e0 = texelFetch(srcModifyPos, int(2u * i)).r;
    uint e1 = texelFetch(srcModifyPos, int(2u * i + 1u)).r;
    uint k = e0 >> 1;
    if ((e0 & 1u) != 0u) {
        screenPos[k].z = float(e1) / 65536.0;
    } else {
        screenPos[k].x = float(int(e1) >> 16) * 0.25;
        screenPos[k].y = float((int(e1) << 16) >> 16) * 0.25;
    }
}
