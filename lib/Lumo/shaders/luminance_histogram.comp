#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_KHR_memory_scope_semantics : require
// A 64-bin histogram of the picture's luminance for automatic exposure: bin 0 holds black, bins 1 to
// 63 the range from minLuminance on. Each group counts in shared memory and adds its counts once.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2) buffer LuminanceHistogram { uint bins[]; };

shared uint counts[64];

void main() {
    const uint n = gl_LocalInvocationIndex;
    counts[n] = 0u;
    barrier();
    const uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x < inputWidth && p.y < inputHeight) {
        const float luminance = dot(texelFetch(HDRTexture, ivec2(p), 0).rgb, vec3(0.2126, 0.7152, 0.0722));
        uint bin = 0u;
        if (luminance >= 0.000001) {
            bin = 1u + uint(clamp((luminance - minLuminance) * oneOverLuminanceRange, 0.0, 1.0) * 62.0);
        }
        atomicAdd(counts[bin], 1u, gl_ScopeWorkgroup, gl_StorageSemanticsShared, gl_SemanticsRelaxed);
    }
    barrier();
    // Device scope is not something every device supports; the queue family's is what is needed.
    atomicAdd(bins[n], counts[n], gl_ScopeQueueFamily, gl_StorageSemanticsBuffer, gl_SemanticsRelaxed);
}
