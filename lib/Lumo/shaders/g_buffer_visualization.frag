#version 450
// Shows one of the renderer's intermediate images, chosen by visualizationMode, over the picture:
// outputs with alpha 0 leave the target as it is.

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 25, std140) uniform RtParams {
    mat4 view;
    mat4 viewI;
    mat4 projection;
    mat4 projectionI;
    mat4 viewProj;
    mat4 prevViewProj;
    vec4 cameraU;
    vec4 cameraV;
    vec4 cameraW;
    vec4 viewport;
    vec4 resolution;
    vec4 ambientBaseColor;
    vec4 ambientNoGIColor;
    vec4 eyeLightDiffuseColor;
    vec4 eyeLightSpecularColor;
    vec2 pixelJitter;
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint diSamples;
    uint giSamples;
    uint diReproject;
    uint giReproject;
    uint binaryLockMask;
    uint maxLights;
    uint motionBlurSamples;
    uint lightsCount;
    uint interleavedRastersCount;
    int visualizationMode;
};

layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform readonly iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform readonly image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform readonly image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rg32f) uniform readonly image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform readonly image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform readonly image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform readonly image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform readonly image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform readonly image2D gFilteredIndirectLight;

// The seed of the renderer's random sequences (the same as the framebuffer conversions').
uint initRand(uint val0, uint val1, uint backoff) {
    uint v0 = val0, v1 = val1, s0 = 0u;
    for (uint n = 0u; n < backoff; n++) {
        s0 += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + s0) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + s0) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

vec4 gamma(vec4 c) { return vec4(pow(c.rgb, vec3(0.4545454680919647)), 1.0); }

void main() {
    const vec2 position = TEXCOORD0 * resolution.xy;
    const ivec2 texel = ivec2(uvec2(position));
    switch (visualizationMode) {
        case 1: outColor = vec4(imageLoad(gShadingPosition, texel).rgb, 1.0); break;
        case 2: outColor = vec4((imageLoad(gShadingNormal, texel).rgb + 1.0) * 0.5, 1.0); break;
        case 3: outColor = vec4(imageLoad(gShadingSpecular, texel).rgb, 1.0); break;
        case 4: outColor = gamma(imageLoad(gDiffuse, texel)); break;
        case 5: {
            const int id = imageLoad(gInstanceId, texel).r;
            if (id < 0) {
                outColor = vec4(0.0);
                break;
            }
            uint s = initRand(uint(id), 0u, 16u);
            vec3 color;
            s = 1664525u * s + 1013904223u;
            color.r = float(s & 0xFFFFFFu) / 16777216.0;
            s = 1664525u * s + 1013904223u;
            color.g = float(s & 0xFFFFFFu) / 16777216.0;
            s = 1664525u * s + 1013904223u;
            color.b = float(s & 0xFFFFFFu) / 16777216.0;
            outColor = vec4(color, 1.0);
            break;
        }
        case 6: outColor = gamma(imageLoad(gDirectLightAccum, texel)); break;
        case 7: outColor = gamma(imageLoad(gFilteredDirectLight, texel)); break;
        case 8: outColor = gamma(imageLoad(gIndirectLightAccum, texel)); break;
        case 9: outColor = gamma(imageLoad(gFilteredIndirectLight, texel)); break;
        case 10: outColor = vec4(imageLoad(gReflection, texel).rgb, 1.0); break;
        case 11: outColor = vec4(imageLoad(gRefraction, texel).rgb, 1.0); break;
        case 12: outColor = vec4(imageLoad(gTransparent, texel).rgb, 1.0); break;
        case 13: {
            // An arrow per 32 × 32 cell, from its centre along the flow there.
            const vec2 centre = floor(position / 32.0) * 32.0 + 16.0;
            const vec2 flow = imageLoad(gFlow, ivec2(centre)).xy;
            const float along = dot(flow, flow) > 0.0 ? clamp(dot(position - centre, flow) / dot(flow, flow), 0.0, 1.0) : 0.0;
            outColor = distance(position, centre + flow * along) < 1.0 ? vec4(1.0) : vec4(0.0);
            break;
        }
        case 14: outColor = vec4(vec3(imageLoad(gReactiveMask, texel).r), 1.0); break;
        case 15: outColor = vec4(vec3(imageLoad(gLockMask, texel).r), 1.0); break;
        case 16: outColor = vec4(vec3(imageLoad(gDepth, texel).r), 1.0); break;
        default: outColor = vec4(0.5, 0.5, 0.5, 1.0); break;
    }
}
