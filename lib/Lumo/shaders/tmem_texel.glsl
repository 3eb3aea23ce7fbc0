// One texel of a TMEM-resident texture, decoded the way the RDP reads it: odd rows with the two
// 32-bit halves of every 64-bit word swapped, 32-bit RGBA split between the two halves of TMEM,
// palettes in the upper half. Shared by the decoding pass (whole textures for the texture cache)
// and the raster programs (tiles that reach past what a decoded texture could hold).
//
// The includer defines `uint tmemByte(uint source, uint address)`: the byte at `address` (already
// wrapped to 4096) of the TMEM image that `source` names.

struct TMEMTexture {
    uint fmt;      // 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I
    uint siz;      // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
    uint address;  // byte address of texel (0, 0)
    uint stride;   // bytes per row
    uint tlut;     // 0 without a palette, 0x8000 RGBA16 entries, 0xC000 IA16 entries
    uint palette;  // palette number of 4-bit textures
};

uint tmemByte(uint source, uint address);

// TMEM address of a byte offset of the texture.
uint tmemTexelAddress(TMEMTexture texture, uint offset, uint y, uint addressMask) {
    uint a = texture.address + offset;
    if ((y & 1u) != 0u && texture.stride != 0u) {
        uint rowStart = (offset / texture.stride) * texture.stride;
        a = texture.address + rowStart + (((offset - rowStart) / 4u) ^ 1u) * 4u + (offset & 3u);
    }
    return a & addressMask;
}

uint tmemTexelByte(uint source, uint address) { return tmemByte(source, address & 4095u) & 0xFFu; }

float widen5(uint x) { return float((x << 3) | (x >> 2)); }

vec4 rgba16Texel(uint w) {
    return vec4(widen5((w >> 11) & 31u), widen5((w >> 6) & 31u), widen5((w >> 1) & 31u), (w & 1u) * 255u);
}

// Channels in 0-255; opaque black for every format the RDP cannot read this way (YUV among them).
vec4 decodeTMEMTexel(uint source, TMEMTexture texture, uint x, uint y) {
    bool is32BitRGBA = texture.fmt == 0u && texture.siz == 3u;
    bool usesTLUT = texture.tlut > 0u;
    uint sizeShift = is32BitRGBA ? 2u : texture.siz;
    uint addressMask = (is32BitRGBA || usesTLUT) ? 2047u : 4095u;
    uint b = y * texture.stride + ((x << sizeShift) >> 1);
    uint address0 = tmemTexelAddress(texture, b, y, addressMask);
    uint address1 = tmemTexelAddress(texture, b + 1u, y, addressMask);
    uint byte0 = tmemTexelByte(source, address0);
    uint byte1 = tmemTexelByte(source, address1);
    uint nibble = (byte0 >> ((x & 1u) != 0u ? 0u : 4u)) & 15u;
    uint siz = texture.siz;
    uint fmt = texture.fmt;

    if (usesTLUT) {
        uint e = siz == 0u ? 2048u + (texture.palette << 7) + (nibble << 3) : 2048u + (byte0 << 3);
        uint entry = (tmemTexelByte(source, e) << 8) | tmemTexelByte(source, e + 1u);
        if (texture.tlut == 0x8000u) return rgba16Texel(entry);
        if (texture.tlut == 0xC000u) return vec4(vec3(float(entry >> 8)), float(entry & 0xFFu));
        return vec4(0.0, 0.0, 0.0, 255.0);
    }
    if (siz == 0u) {
        if (fmt == 4u || fmt == 0u) return vec4(float((nibble << 4) | nibble));
        if (fmt == 3u) {
            uint i3 = nibble & 14u;
            return vec4(vec3(float((i3 << 4) | (i3 << 1) | (i3 >> 2))), (nibble & 1u) != 0u ? 255.0 : 0.0);
        }
        if (fmt == 2u) return vec4(float((texture.palette << 4) | nibble));
    } else if (siz == 1u) {
        if (fmt == 4u || fmt == 0u || fmt == 2u) return vec4(float(byte0));
        if (fmt == 3u) {
            uint i = byte0 >> 4;
            uint a = byte0 & 15u;
            return vec4(vec3(float((i << 4) | i)), float((a << 4) | a));
        }
    } else if (siz == 2u) {
        if (fmt == 0u) return rgba16Texel((byte0 << 8) | byte1);
        if (fmt == 3u) return vec4(vec3(float(byte0)), float(byte1));
        if (fmt == 2u || fmt == 4u) return vec4(float(byte0), float(byte1), float(byte0), float(byte1));
    } else {
        // The upper half holds blue and alpha of 32-bit RGBA at the same offsets as red and green.
        uint byte2 = is32BitRGBA ? tmemTexelByte(source, address0 | 2048u)
                                 : tmemTexelByte(source, tmemTexelAddress(texture, b + 2u, y, addressMask));
        uint byte3 = is32BitRGBA ? tmemTexelByte(source, address1 | 2048u)
                                 : tmemTexelByte(source, tmemTexelAddress(texture, b + 3u, y, addressMask));
        if (fmt == 0u) return vec4(float(byte0), float(byte1), float(byte2), float(byte3));
        if (fmt == 2u || fmt == 3u || fmt == 4u) {
            return (x & 1u) != 0u ? vec4(float(byte0), float(byte1), float(byte0), float(byte1))
                                  : vec4(float(byte2), float(byte3), float(byte2), float(byte3));
        }
    }
    return vec4(0.0, 0.0, 0.0, 255.0);
}
