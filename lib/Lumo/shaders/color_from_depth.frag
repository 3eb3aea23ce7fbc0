#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The colour view of the N64 depth buffer: a depth image written as the RGBA5551 colour whose bits
// are the N64 depth word.
#include "fb_common.glsl"

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform RenderTargetCopyCB { uint usesHDR; };

#ifdef MULTISAMPLE
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
    ivec2 position = ivec2(gl_FragCoord.xy);
#ifdef MULTISAMPLE
    float d = 1.0;
    int samples = textureSamples(gInput);
    for (int s = 0; s < samples; s++) {
        d = min(d, texelFetch(gInput, position, s).r);
    }
#else
    float d = texelFetch(gInput, position, 0).r;
#endif
    outColor = RGBA16ToFloat4(FloatToDepth16Unclamped(d));
}
