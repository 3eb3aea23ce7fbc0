#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
// Dither noise for the passes that follow a noise-dithered rectangle: the target's blending adds
// this program's colour (NOISE_ADD) or takes it away (NOISE_SUBTRACT, NOISE_SUBTRACT_FULL), so
// that the add and subtract passes together add noise centred on zero and the full one darkens by
// up to the whole range. The noise is per pixel, per draw and per frame; alpha is left alone.

#include "raster_common.glsl"

// The raster vertex program's outputs, taken and left unused.
layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inColor;
layout(location = 2) flat in vec4 inFlatColor;
layout(location = 3) in vec2 inRectPixel;

layout(location = 0) out vec4 outColor;

// Sixteen rounds of TEA, the key words our own.
uvec2 tea(uvec2 v) {
    const uint key[4] = uint[4](0xA341316Cu, 0xC8013EA4u, 0xAD90777Du, 0x7E95761Eu);
    uint sum = 0u;
    for (int round = 0; round < 16; round++) {
        sum += 0x9E3779B9u;
        v.x += ((v.y << 4) + key[0]) ^ (v.y + sum) ^ ((v.y >> 5) + key[1]);
        v.y += ((v.x << 4) + key[2]) ^ (v.x + sum) ^ ((v.x >> 5) + key[3]);
    }
    return v;
}

void main() {
    const uvec2 pixel = uvec2(floor(gl_FragCoord.xy));
    const uint index = pixel.y * 65536u + pixel.x;
    uint state = tea(uvec2(index * raster.renderIndex, frameParams.frameCount)).x;
    vec3 noise;
    for (int c = 0; c < 3; c++) {
        state = state * 1664525u + 1013904223u;
        noise[c] = float(state & 0xFFFFFFu) * (1.0 / 16777216.0);
    }
    const float strength = frameParams.ditherNoiseStrength;
    noise *= strength * 7.0 / 255.0;
#if defined(NOISE_ADD)
    const vec3 color = max(noise - strength * 3.5 / 255.0, 0.0);
#elif defined(NOISE_SUBTRACT)
    const vec3 color = max(strength * 3.5 / 255.0 - noise, 0.0);
#else
    const vec3 color = max(strength * 7.0 / 255.0 - noise, 0.0);
#endif
    outColor = vec4(color, 0.0);
}
