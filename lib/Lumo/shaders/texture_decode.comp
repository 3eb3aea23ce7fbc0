#version 450
#extension GL_EXT_samplerless_texture_functions : require
// One TMEM-resident texture into a 32-bit float RGBA image, one thread per texel.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) uniform writeonly image2D RGBA32;

uint tmem(uint a) { return texelFetch(TMEM, int(a & 4095u), 0).r & 0xFFu; }

// TMEM address of a byte offset of the texture: odd rows have the two 32-bit halves of every 64-bit
// word swapped, as the RDP's loads left them.
uint tmemAddress(uint offset, uint y, uint addressMask) {
    uint a = address + offset;
    if ((y & 1u) != 0u && stride != 0u) {
        uint rowStart = (offset / stride) * stride;
        a = address + rowStart + (((offset - rowStart) / 4u) ^ 1u) * 4u + (offset & 3u);
    }
    return a & addressMask;
}

float widen5(uint x) { return float((x << 3) | (x >> 2)); }

vec4 rgba16(uint w) { return vec4(widen5((w >> 11) & 31u), widen5((w >> 6) & 31u), widen5((w >> 1) & 31u), (w & 1u) * 255u); }

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x >= Resolution.x || coord.y >= Resolution.y) return;
    uint x = coord.x;
    uint y = coord.y;
    bool is32BitRGBA = fmt == 0u && siz == 3u;
    bool usesTLUT = tlut > 0u;
    uint sizeShift = is32BitRGBA ? 2u : siz;
    uint addressMask = (is32BitRGBA || usesTLUT) ? 2047u : 4095u;
    uint b = y * stride + ((x << sizeShift) >> 1);
    uint byte0 = tmem(tmemAddress(b, y, addressMask));
    uint byte1 = tmem(tmemAddress(b + 1u, y, addressMask));
    uint byte2;
    uint byte3;
    if (is32BitRGBA) {
        byte2 = tmem(tmemAddress(b, y, addressMask) | 2048u);
        byte3 = tmem(tmemAddress(b + 1u, y, addressMask) | 2048u);
    } else {
        byte2 = tmem(tmemAddress(b + 2u, y, addressMask));
        byte3 = tmem(tmemAddress(b + 3u, y, addressMask));
    }
    uint nibble = (byte0 >> ((x & 1u) != 0u ? 0u : 4u)) & 15u;

    vec4 color = vec4(0.0, 0.0, 0.0, 255.0);
    if (usesTLUT) {
        uint e = siz == 0u ? 2048u + (palette << 7) + (nibble << 3) : 2048u + (byte0 << 3);
        uint entry = (tmem(e) << 8) | tmem(e + 1u);
        if (tlut == 0x8000u) {
            color = rgba16(entry);
        } else if (tlut == 0xC000u) {
            color = vec4(vec3(float(entry >> 8)), float(entry & 0xFFu));
        }
    } else if (siz == 0u) {
        if (fmt == 4u || fmt == 0u) {
            color = vec4(float((nibble << 4) | nibble));
        } else if (fmt == 3u) {
            uint i3 = nibble & 14u;
            color = vec4(vec3(float((i3 << 4) | (i3 << 1) | (i3 >> 2))), (nibble & 1u) != 0u ? 255.0 : 0.0);
        } else if (fmt == 2u) {
            color = vec4(float((palette << 4) | nibble));
        }
    } else if (siz == 1u) {
        if (fmt == 4u || fmt == 0u || fmt == 2u) {
            color = vec4(float(byte0));
        } else if (fmt == 3u) {
            uint i = byte0 >> 4;
            uint a = byte0 & 15u;
            color = vec4(vec3(float((i << 4) | i)), float((a << 4) | a));
        }
    } else if (siz == 2u) {
        if (fmt == 0u) {
            color = rgba16((byte0 << 8) | byte1);
        } else if (fmt == 3u) {
            color = vec4(vec3(float(byte0)), float(byte1));
        } else if (fmt == 2u || fmt == 4u) {
            color = vec4(float(byte0), float(byte1), float(byte0), float(byte1));
        }
    } else if (siz == 3u) {
        if (fmt == 0u) {
            color = vec4(float(byte0), float(byte1), float(byte2), float(byte3));
        } else if (fmt == 2u || fmt == 3u || fmt == 4u) {
            color = (x & 1u) != 0u ? vec4(float(byte0), float(byte1), float(byte0), float(byte1))
                                   : vec4(float(byte2), float(byte3), float(byte2), float(byte3));
        }
    }
    imageStore(RGBA32, ivec2(coord), color / 255.0);
}
