#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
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

#include "tmem_texel.glsl"

uint tmemByte(uint source, uint address) { return texelFetch(TMEM, int(address), 0).r; }

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x >= Resolution.x || coord.y >= Resolution.y) return;
    TMEMTexture texture = TMEMTexture(fmt, siz, address, stride, tlut, palette);
    imageStore(RGBA32, ivec2(coord), decodeTMEMTexel(0u, texture, coord.x, coord.y) / 255.0);
}
