#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Depth decoded from the N64 depth words that a colour image holds as RGBA5551 colours.
#include "fb_common.glsl"

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform RenderTargetCopyCB { uint usesHDR; };

#ifdef MULTISAMPLE
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

float decode(vec4 c) {
    uint r = min(nearestUint(clamp(c.r * 255.0, 0.0, 255.0)), 255u);
    uint g = min(nearestUint(clamp(c.g * 255.0, 0.0, 255.0)), 255u);
    uint b = min(nearestUint(clamp(c.b * 255.0, 0.0, 255.0)), 255u);
    uint a = coverageAlphaBit(c.a, usesHDR != 0u);
    return Depth16ToFloat(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | a);
}

void main() {
    ivec2 position = ivec2(gl_FragCoord.xy);
#ifdef MULTISAMPLE
    float d = 1.0;
    int samples = textureSamples(gInput);
    for (int s = 0; s < samples; s++) {
        d = min(d, decode(texelFetch(gInput, position, s)));
    }
#else
    float d = decode(texelFetch(gInput, position, 0));
#endif
    gl_FragDepth = d;
    outColor = vec4(0.0);
}
