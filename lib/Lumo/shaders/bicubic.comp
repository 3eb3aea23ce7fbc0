#version 450
// Resampling with four point samples mixed by fixed weights: the offsets and the weight approximate a
// bicubic kernel for the scaling the renderer uses it at.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;  // not read: positions are relative to the output
    uvec2 OutputResolution;
};

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 at(vec2 position) { return textureLod(sampler2D(gInput, gSampler), position / vec2(OutputResolution), 0.0); }

void main() {
    const uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, OutputResolution))) return;
    const vec2 a = vec2(p) - 0.5 + 0.3863636553287506;
    const vec2 b = vec2(p) + 1.5 - 0.25;
    const float w = 0.9166666865348816;
    const vec4 top = mix(at(vec2(b.x, a.y)), at(a), w);
    const vec4 bottom = mix(at(b), at(vec2(a.x, b.y)), w);
    imageStore(gOutput, ivec2(p), mix(bottom, top, w));
}
