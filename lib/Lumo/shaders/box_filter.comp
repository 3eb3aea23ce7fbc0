#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Downsamples a render target by an integer factor: each output texel is the mean of its block.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;  // of the input
    ivec2 ResolutionScale;
    ivec2 Misalignment;
};

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    // Threads past the output write nothing: an out-of-bounds store is not something to rely on.
    if (any(greaterThanEqual(p, imageSize(gOutput)))) return;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < ResolutionScale.y; j++) {
        for (int i = 0; i < ResolutionScale.x; i++) {
            ivec2 q = clamp(p * ResolutionScale + ivec2(i, j) + Misalignment, ivec2(0), Resolution - 1);
            sum += texelFetch(gInput, q, 0);
        }
    }
    imageStore(gOutput, p, sum / float(max(ResolutionScale.x * ResolutionScale.y, 1)));
}
