#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies texels unfiltered; with MULTISAMPLE, the mean of each texel's samples.

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
};

#ifdef MULTISAMPLE
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
    ivec2 texel = ivec2(uvec2(TEXCOORD0 * uvScale + uvScroll));
#ifdef MULTISAMPLE
    int samples = textureSamples(gInput);
    vec4 sum = vec4(0.0);
    for (int s = 0; s < samples; s++) {
        sum += texelFetch(gInput, texel, s);
    }
    outColor = sum * (1.0 / float(samples));
#else
    outColor = texelFetch(gInput, texel, 0);
#endif
}
