#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Exposure and tone mapping of the lit picture, after an optional motion blur along its flow.

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 0, std140) uniform RtParams {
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

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

void main() {
    const vec2 t = TEXCOORD0;
    vec4 color = texture(sampler2D(gInput, gSampler), t);
    if (motionBlurStrength > 0.0 && motionBlurSamples > 0u) {
        const vec2 f = texture(sampler2D(gFlow, gSampler), t).xy / resolution.xy;
        if (length(f) > 0.000001) {
            vec4 sum = vec4(0.0);
            for (uint i = 0u; i < motionBlurSamples; i++) {
                const vec2 at = t - f * motionBlurStrength * 0.5 + f * float(i) * motionBlurStrength / float(motionBlurSamples);
                sum += texture(sampler2D(gInput, gSampler), clamp(at, 0.0, 1.0));
            }
            color = sum / float(motionBlurSamples);
        }
    }
    color = max(color, vec4(0.0));
    const vec3 c = color.rgb * tonemapExposure / texelFetch(gLumaAvg, ivec2(0), 0).r;
    outColor = clamp(vec4((c - tonemapBlack) / (tonemapWhite - tonemapBlack), 1.0), 0.0, 1.0);
}
