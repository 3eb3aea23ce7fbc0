#version 450
#extension GL_EXT_samplerless_texture_functions : require

// mode 0: bright parts of the source, scaled down; 1: scaled down; 2: horizontal blur; 3: vertical blur.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1) uniform texture2D source;
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2D destination;

layout(push_constant) uniform Constants {
    uint srcWidth;
    uint srcHeight;
    uint dstWidth;
    uint dstHeight;
    uint mode;
} pc;

vec3 fetch(ivec2 p) {
    p = clamp(p, ivec2(0), ivec2(pc.srcWidth, pc.srcHeight) - 1);
    return texelFetch(source, p, 0).rgb;
}

vec3 boxDown(ivec2 dst) {
    vec2 ratio = vec2(pc.srcWidth, pc.srcHeight) / vec2(pc.dstWidth, pc.dstHeight);
    ivec2 start = ivec2(floor(vec2(dst) * ratio));
    ivec2 stop = max(ivec2(ceil(vec2(dst + 1) * ratio)), start + 1);
    vec3 sum = vec3(0.0);
    int count = 0;
    for (int y = start.y; y < stop.y && y < start.y + 8; y++) {
        for (int x = start.x; x < stop.x && x < start.x + 8; x++) {
            sum += fetch(ivec2(x, y));
            count++;
        }
    }
    return sum / float(max(count, 1));
}

const float weights[5] = float[](0.2270270270, 0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162);

vec3 blur(ivec2 dst, ivec2 direction) {
    vec3 sum = fetch(dst) * weights[0];
    for (int i = 1; i < 5; i++) {
        sum += fetch(dst + direction * i) * weights[i];
        sum += fetch(dst - direction * i) * weights[i];
    }
    return sum;
}

void main() {
    ivec2 dst = ivec2(gl_GlobalInvocationID.xy);
    if (dst.x >= int(pc.dstWidth) || dst.y >= int(pc.dstHeight)) {
        return;
    }
    vec3 color;
    if (pc.mode == 0u) {
        vec3 c = boxDown(dst);
        float brightness = max(c.r, max(c.g, c.b));
        color = c * smoothstep(0.6, 1.0, brightness);
    } else if (pc.mode == 1u) {
        color = boxDown(dst);
    } else if (pc.mode == 2u) {
        color = blur(dst, ivec2(1, 0));
    } else {
        color = blur(dst, ivec2(0, 1));
    }
    imageStore(destination, dst, vec4(color, 1.0));
}
