#version 450

// FILTER_MODE: 0 nearest, 1 linear, 2 anti-aliased pixel scaling.
#ifndef FILTER_MODE
#define FILTER_MODE 1
#endif

layout(location = 0) in vec2 inUV;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 1) uniform texture2D image;
layout(set = 0, binding = 2) uniform sampler filterSampler;
layout(set = 0, binding = 3) uniform texture2D bloom;
layout(set = 0, binding = 4) uniform texture2D halfBloom;
layout(set = 0, binding = 5) uniform sampler fixedSampler;

layout(push_constant) uniform Constants {
    vec2 pictureSize;
    vec2 inputSize;
    float gamma;
    int screenFilter;
    float viWidth;
    float viLines;
    float bloomStrength;
} pc;

vec3 samplePicture(vec2 uv) {
    vec2 texel = uv * pc.pictureSize;
#if FILTER_MODE == 2
    // Sharp bilinear: texel centres stay crisp, only the seams between texels are blended, over
    // about one output pixel.
    vec2 scale = max(pc.pictureSize * fwidth(uv), vec2(1e-4));
    vec2 cell = floor(texel - 0.5) + 0.5;
    vec2 blend = clamp((texel - 0.5 - floor(texel - 0.5) - 0.5) / scale + 0.5, 0.0, 1.0);
    texel = cell + blend;
#endif
    return texture(sampler2D(image, filterSampler), texel / pc.inputSize).rgb;
}

void main() {
    vec3 color = samplePicture(inUV);
    if (pc.bloomStrength > 0.0) {
        vec3 glow = texture(sampler2D(bloom, fixedSampler), inUV).rgb + texture(sampler2D(halfBloom, fixedSampler), inUV).rgb;
        color += glow * 0.5 * pc.bloomStrength;
    }
    color = pow(max(color, vec3(0.0)), vec3(pc.gamma));

    if (pc.screenFilter == 1) {
        // CRT: soft scanlines and a darkened border.
        float line = fract(inUV.y * pc.viLines);
        color *= mix(0.75, 1.0, smoothstep(0.0, 0.5, line) * smoothstep(1.0, 0.5, line));
        vec2 edge = inUV * (1.0 - inUV);
        color *= clamp(pow(edge.x * edge.y * 16.0, 0.15), 0.0, 1.0);
    } else if (pc.screenFilter == 2) {
        // Scanlines: the lower half of every VI line is darker.
        color *= fract(inUV.y * pc.viLines) < 0.5 ? 1.0 : 0.6;
    } else if (pc.screenFilter == 3) {
        // LCD: a faint grid between the VI pixels.
        vec2 cell = fract(inUV * vec2(pc.viWidth, pc.viLines));
        color *= (cell.x < 0.1 || cell.y < 0.1) ? 0.8 : 1.0;
    }
    outColor = vec4(clamp(color, 0.0, 1.0), 1.0);
}
