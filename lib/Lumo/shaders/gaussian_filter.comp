#version 450
#extension GL_EXT_samplerless_texture_functions : require
// A small Gaussian: three point samples between texels and one texel, weighted by where the texel
// lies in the image so that the edges and corners keep their weight.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
};

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 at(vec2 position) { return textureLod(sampler2D(gInput, gSampler), position * TexelSize, 0.0); }

void main() {
    const uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, TextureSize))) return;
    const vec2 q = vec2(p);
    const vec4 t0 = at(q + vec2(0.1130174994468689, 0.1130174994468689));
    const vec4 t1 = at(q + vec2(1.5, 0.11301723122596741));
    const vec4 t2 = at(q + vec2(0.11301723122596741, 1.5));
    // The fourth tap has no weight on the last row and column, where it would lie outside.
    const vec4 t3 = texelFetch(gInput, ivec2(min(p + 1u, TextureSize - 1u)), 0);
    const bool left = p.x == 0u, right = p.x == TextureSize.x - 1u;
    const bool top = p.y == 0u, bottom = p.y == TextureSize.y - 1u;
    vec4 w;
    if (right && bottom) {
        w = vec4(1.0, 0.0, 0.0, 0.0);
    } else if (right && top) {
        w = vec4(0.6130173802375793, 0.0, 0.38698258996009827, 0.0);
    } else if (left && bottom) {
        w = vec4(0.6130173802375793, 0.38698258996009827, 0.0, 0.0);
    } else if (left && top) {
        w = vec4(0.37579038739204407, 0.23722700774669647, 0.23722700774669647, 0.1497555822134018);
    } else if (right) {
        w = vec4(0.7209895849227905, 0.0, 0.2790104150772095, 0.0);
    } else if (bottom) {
        w = vec4(0.7209895849227905, 0.2790104150772095, 0.0, 0.0);
    } else if (left) {
        w = vec4(0.44197916984558105, 0.2790104150772095, 0.1710381954908371, 0.10797221213579178);
    } else if (top) {
        w = vec4(0.44197916984558105, 0.1710381954908371, 0.2790104150772095, 0.10797221213579178);
    } else {
        w = vec4(0.5198270082473755, 0.20116400718688965, 0.20116400718688965, 0.07784699648618698);
    }
    imageStore(gOutput, ivec2(p), t0 * w.x + t1 * w.y + t2 * w.z + t3 * w.w);
}
