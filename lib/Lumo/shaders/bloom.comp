#version 450
#extension GL_EXT_samplerless_texture_functions : require
// One pass of the bloom chain: 0 extracts bright saturated colours at a smaller size, 1 halves,
// 2 blurs horizontally and any other mode vertically.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BloomCB {
    ivec2 InputSize;
    ivec2 OutputSize;
    uint Mode;
};

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;

vec3 fetchClamped(ivec2 q) { return texelFetch(gInput, clamp(q, ivec2(0), InputSize - 1), 0).rgb; }

const float kBlurWeights[7] = float[7](1.0, 0.9459594488143921, 0.8007373809814453, 0.6065306663513184,
                                       0.4111122786998749, 0.24935221672058105, 0.1353352814912796);

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= OutputSize.x || p.y >= OutputSize.y) return;
    vec3 result = vec3(0.0);
    if (Mode == 0u) {
        vec2 scale = vec2(InputSize) / vec2(OutputSize);
        ivec2 k = clamp(ivec2(ceil(scale)), ivec2(1), ivec2(6));
        for (int j = 0; j < k.y; j++) {
            for (int i = 0; i < k.x; i++) {
                vec2 position = (vec2(p) + (vec2(i, j) + 0.5) / vec2(k)) * scale;
                vec3 c = fetchClamped(ivec2(position));
                float maxc = max(c.r, max(c.g, c.b));
                float minc = min(c.r, min(c.g, c.b));
                float saturation = smoothstep(0.84, 0.94, (maxc - minc) / max(maxc, 0.001));
                result += c / max(maxc, 0.001) * saturation * smoothstep(0.2, 0.5, maxc);
            }
        }
        result /= float(k.x * k.y);
    } else if (Mode == 1u) {
        ivec2 q = 2 * p;
        result = (fetchClamped(q) + fetchClamped(q + ivec2(1, 0)) + fetchClamped(q + ivec2(0, 1)) +
                  fetchClamped(q + ivec2(1, 1))) * 0.25;
    } else {
        ivec2 axis = Mode == 2u ? ivec2(1, 0) : ivec2(0, 1);
        for (int i = -6; i <= 6; i++) {
            result += fetchClamped(p + axis * i) * kBlurWeights[abs(i)];
        }
        result *= 0.13702280819416046;
    }
    imageStore(gOutput, p, vec4(result, 1.0));
}
