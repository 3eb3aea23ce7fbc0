// Texture sampling of the raster pixel program, as the RDP's texture unit does it: the tile's
// coordinate (shift, upper-left corner), clamp, wrap and mirror within the mask, the point,
// three-point and bilinear filters, the level of detail that picks tiles, and the convert unit.
// Coordinates are kept in the RDP's 10.5 fixed point (1/32 texel) so that a texel and its
// filter fraction come out as the console's; a texture held at a higher resolution than the
// console's (a tile copy of an upscaled framebuffer, a replacement) is addressed in its own
// texels, everything of the tile scaled by its `tcScale`.
//
// Devices without descriptor indexing bind the draw's tiles in order into eight fixed slots, the
// decoded textures in set 1 and the TMEM images in set 2; the slot that the level of detail picks
// varies per pixel, so every image is reached through a switch over constant indices.

layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;

layout(set = 1, binding = 0) uniform texture2D gTextures[8];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[8];

#include "tmem_texel.glsl"

// Render flags of the draw (the description's fifth word).
const uint kFlagPlainBilinear = 1u << 4;
const uint kFlagDynamicTiles = 1u << 7;
const uint kFlagTMEMOverflow = 1u << 8;
const uint kFlagUsesTexel0 = 1u << 17;
const uint kFlagUsesTexel1 = 1u << 18;
const uint kFlagUpscaled2D = 1u << 27;
const uint kFlagScaledLOD = 1u << 28;

// GPUTile flags: the texture is TMEM itself, decoded here.
const uint kGPUTileRawTMEM = 1u << 3;

// Other-mode high word.
const uint kOmHConvertOne = 1u << 9;
const uint kOmHBilerp1 = 1u << 10;
const uint kOmHBilerp0 = 1u << 11;
const uint kOmHMidTexel = 1u << 12;
const uint kOmHSampleBilinear = 1u << 13;
const uint kOmHTLUTEnable = 1u << 15;
const uint kOmHLOD = 1u << 16;
const uint kOmHSharpen = 1u << 17;
const uint kOmHDetail = 1u << 18;

const uint kFilterPoint = 0u;
const uint kFilterThreePoint = 1u;
const uint kFilterBilinear = 2u;
const uint kFilterAverage = 3u;  // three-point, but the four texels' mean right between them

// The RDP's coordinates carry 10 integer bits; no mask reaches further.
const int kMaxMaskSize = 1024;

// The texel coordinate truncated to 1/32 texel as the RDP does. The slack, 1/64 of a step, absorbs
// the float error of a coordinate lying exactly on a step; a rectangle's coordinates come in 1/1024
// texel, so none lies closer than 1/32 of a step below the next one.
int fixedCoordinate(float texels) { return int(floor(texels * 32.0 + 1.0 / 64.0)); }

// One axis of a tile, in the texture's own texels.
struct TileAxis {
    int coordinate;  // 1/32 texel, relative to the tile's upper-left corner
    int maskSize;    // wrap period, 0 without a mask
    bool mirror;
    bool clamped;
    int clampLimit;  // coordinate from which the clamp holds the last texel
    int clampTexel;  // the last texel
};

TileAxis tileAxis(float texcoord, float shift, float ul, float lr, uint maskSize, uint mode, float scale,
                  float ulScale) {
    TileAxis axis;
    // The shift acts on the 10.5 coordinate, so a right shift truncates like the RDP's.
    int unshifted = fixedCoordinate(texcoord * scale);
    axis.coordinate = int(floor(float(unshifted) * shift)) - int(round(ul * 8.0 * ulScale));
    axis.maskSize = maskSize == 0u ? 0 : max(int(round(float(min(int(maskSize), kMaxMaskSize)) * scale)), 1);
    axis.mirror = (mode & 1u) != 0u;
    axis.clamped = (mode & 2u) != 0u || maskSize == 0u;
    // The RDP clamps once the shifted coordinate reaches the lower-right corner; in a texture of
    // higher resolution the tile's last texel still covers all of the texture's texels within it.
    int lastTexel = int(floor(lr * 0.25)) - int(floor(ul * 0.25));
    axis.clampLimit = int(round(((lr - ul) * 8.0 + 32.0) * scale)) - 32;
    axis.clampTexel = int(round(float(lastTexel + 1) * scale)) - 1;
    return axis;
}

// Texel and 5-bit fraction after the clamp; a clamped coordinate has no fraction.
ivec2 clampAxis(TileAxis axis) {
    if (axis.clamped) {
        if (axis.coordinate < 0) return ivec2(0, 0);
        if (axis.coordinate >= axis.clampLimit) return ivec2(max(axis.clampTexel, 0), 0);
    }
    return ivec2(axis.coordinate >> 5, axis.coordinate & 31);
}

// Wrap within the mask; every other period runs backwards when mirrored.
int maskAxis(TileAxis axis, int texel) {
    if (axis.maskSize == 0) return texel;
    int m = axis.maskSize;
    int period = texel >= 0 ? texel / m : -((-texel + m - 1) / m);
    int wrapped = texel - period * m;
    return (axis.mirror && (period & 1) != 0) ? m - 1 - wrapped : wrapped;
}

struct TileSampler {
    uint slot;
    RasterRDPTile tile;
    RasterGPUTile gpu;
    TileAxis s;
    TileAxis t;
    bool raw;
    TMEMTexture tmem;
    uint nativeSampler;  // 0, or 1 + 3 × S mode + T mode
};

TileSampler tileSampler(uint slot, uint tileIndex, uint modes, uint nativeSampler, vec2 texcoord, uint omH,
                        bool tmemOverflow) {
    TileSampler ts;
    ts.slot = slot;
    ts.tile = rdpTiles[tileIndex + slot];
    ts.gpu = gpuTiles[tileIndex + slot];
    // A record left unfilled (zeros) reads as a plain texture at the console's resolution.
    ts.gpu.tcScale = mix(vec2(1.0), ts.gpu.tcScale, greaterThan(ts.gpu.tcScale, vec2(0.0)));
    ts.gpu.ulScale = mix(vec2(1.0), ts.gpu.ulScale, greaterThan(ts.gpu.ulScale, vec2(0.0)));
    ts.gpu.texelMask = mix(uvec2(0xFFFFFFFFu), ts.gpu.texelMask, notEqual(ts.gpu.texelMask, uvec2(0u)));
    vec2 scale = ts.gpu.tcScale;
    vec2 ulScale = ts.gpu.ulScale;
    ts.s = tileAxis(texcoord.x, ts.tile.shifts, ts.tile.uls, ts.tile.lrs, ts.tile.masks, modes & 3u, scale.x, ulScale.x);
    ts.t = tileAxis(texcoord.y, ts.tile.shiftt, ts.tile.ult, ts.tile.lrt, ts.tile.maskt, (modes >> 2) & 3u, scale.y,
                    ulScale.y);
    ts.raw = tmemOverflow && (ts.gpu.flags & kGPUTileRawTMEM) != 0u;
    uint tlut = (omH & kOmHTLUTEnable) != 0u ? omH & 0xC000u : 0u;
    ts.tmem = TMEMTexture(ts.tile.fmt, ts.tile.siz, ts.tile.address, ts.tile.stride, tlut, ts.tile.palette);
    ts.nativeSampler = ts.raw ? 0u : nativeSampler;
    return ts;
}

// A smaller image in a slot (a dummy) is read at its last texel rather than past its end.
#define TMEM_BYTE(k) texelFetch(gTMEM[k], min(a, textureSize(gTMEM[k], 0) - 1), 0).r

uint tmemByte(uint source, uint address) {
    int a = int(address);
    switch (source) {
        case 0u: return TMEM_BYTE(0);
        case 1u: return TMEM_BYTE(1);
        case 2u: return TMEM_BYTE(2);
        case 3u: return TMEM_BYTE(3);
        case 4u: return TMEM_BYTE(4);
        case 5u: return TMEM_BYTE(5);
        case 6u: return TMEM_BYTE(6);
        default: return TMEM_BYTE(7);
    }
}

#define IMAGE_TEXEL(k) texelFetch(gTextures[k], clamp(p, ivec2(0), textureSize(gTextures[k], 0) - 1), 0)

vec4 imageTexel(uint slot, ivec2 p) {
    switch (slot) {
        case 0u: return IMAGE_TEXEL(0);
        case 1u: return IMAGE_TEXEL(1);
        case 2u: return IMAGE_TEXEL(2);
        case 3u: return IMAGE_TEXEL(3);
        case 4u: return IMAGE_TEXEL(4);
        case 5u: return IMAGE_TEXEL(5);
        case 6u: return IMAGE_TEXEL(6);
        default: return IMAGE_TEXEL(7);
    }
}

// One texel by its integer coordinate, before wrapping, in 0-255.
ivec4 tileTexel(TileSampler ts, ivec2 texel) {
    ivec2 p = ivec2(maskAxis(ts.s, texel.x), maskAxis(ts.t, texel.y));
    // A reinterpreted copy read several texels per pixel keeps to the texels of the right phase.
    uvec2 mask = ts.gpu.texelMask;
    if (mask != uvec2(0xFFFFFFFFu) || ts.gpu.texelShift != uvec2(0u)) {
        ivec2 native = ivec2(floor(vec2(p) / ts.gpu.tcScale));
        ivec2 moved = ivec2((uvec2(native) & mask) + ts.gpu.texelShift);
        p += ivec2(round(vec2(moved - native) * ts.gpu.tcScale));
    }
    vec4 value = ts.raw ? decodeTMEMTexel(ts.slot, ts.tmem, uint(p.x), uint(p.y)) : imageTexel(ts.slot, p) * 255.0;
    return ivec4(round(clamp(value, 0.0, 255.0)));
}

// The fixed linear samplers, index 3 × S mode + T mode with the modes wrap, mirror and clamp. They
// filter like the plain bilinear filter, with the device's own weights.
vec4 linearImageSample(texture2D image, uint modes, vec2 uv) {
    switch (modes) {
        case 0u: return textureLod(sampler2D(image, gLinearWrapWrapSampler), uv, 0.0);
        case 1u: return textureLod(sampler2D(image, gLinearWrapMirrorSampler), uv, 0.0);
        case 2u: return textureLod(sampler2D(image, gLinearWrapClampSampler), uv, 0.0);
        case 3u: return textureLod(sampler2D(image, gLinearMirrorWrapSampler), uv, 0.0);
        case 4u: return textureLod(sampler2D(image, gLinearMirrorMirrorSampler), uv, 0.0);
        case 5u: return textureLod(sampler2D(image, gLinearMirrorClampSampler), uv, 0.0);
        case 6u: return textureLod(sampler2D(image, gLinearClampWrapSampler), uv, 0.0);
        case 7u: return textureLod(sampler2D(image, gLinearClampMirrorSampler), uv, 0.0);
        default: return textureLod(sampler2D(image, gLinearClampClampSampler), uv, 0.0);
    }
}

vec4 linearSample(uint slot, uint modes, vec2 uv) {
    switch (slot) {
        case 0u: return linearImageSample(gTextures[0], modes, uv);
        case 1u: return linearImageSample(gTextures[1], modes, uv);
        case 2u: return linearImageSample(gTextures[2], modes, uv);
        case 3u: return linearImageSample(gTextures[3], modes, uv);
        case 4u: return linearImageSample(gTextures[4], modes, uv);
        case 5u: return linearImageSample(gTextures[5], modes, uv);
        case 6u: return linearImageSample(gTextures[6], modes, uv);
        default: return linearImageSample(gTextures[7], modes, uv);
    }
}

// The filtered texel of a tile in 0-255. Point sampling takes the texel the coordinate falls in.
// Three-point filtering interpolates within the triangle of the three texels nearest the
// coordinate; plain bilinear weighs all four by the fractions. The fractions have 5 bits, as on
// the RDP; texel i sits at coordinate i, not half a texel further. A tile whose texture is exactly
// one mask period or clamp span wide (`nativeSampler`) is filtered bilinearly by the fixed sampler
// of its modes, which wraps, mirrors and clamps alike.
ivec4 filterTile(TileSampler ts, uint filterKind) {
    ivec2 s = clampAxis(ts.s);
    ivec2 t = clampAxis(ts.t);
    ivec2 base = ivec2(s.x, t.x);
    int fs = s.y;
    int ft = t.y;
    if (filterKind == kFilterBilinear && ts.nativeSampler != 0u) {
        // Texel centres of the device sit half a texel further; a clamped axis stays on its texel.
        vec2 at = vec2(base) + vec2(fs, ft) / 32.0 + 0.5;
        vec2 uv = at / max(ts.gpu.textureDimensions.xy, vec2(1.0));
        return ivec4(round(clamp(linearSample(ts.slot, ts.nativeSampler - 1u, uv), 0.0, 1.0) * 255.0));
    }
    const bool four = filterKind == kFilterBilinear || (filterKind == kFilterAverage && fs == 16 && ft == 16);
    // The triangle of the far corner, when the fractions add up to a texel or more.
    const bool upper = filterKind != kFilterPoint && !four && fs + ft >= 32;
    const int count = filterKind == kFilterPoint ? 1 : (four ? 4 : 3);
    // One fetch site: the decoding behind it is long, and the device compiles every copy.
    ivec4 taps[4];
#ifdef SPECIALIZED
    // A fixed trip count, so that the loop unrolls; the taps beyond `count` are not fetched.
    RASTER_SITE_LOOP for (int i = 0; i < 4; i++) {
        if (i < count) {
            ivec2 offset = i == 0 ? (upper ? ivec2(1, 1) : ivec2(0, 0)) : ivec2(i & 1, i >> 1);
            taps[i] = tileTexel(ts, base + offset);
        }
    }
#else
    RASTER_SITE_LOOP for (int i = 0; i < count; i++) {
        ivec2 offset = i == 0 ? (upper ? ivec2(1, 1) : ivec2(0, 0)) : ivec2(i & 1, i >> 1);
        taps[i] = tileTexel(ts, base + offset);
    }
#endif
    if (filterKind == kFilterPoint) return taps[0];
    if (filterKind == kFilterBilinear) {
        ivec4 top = taps[0] * (32 - fs) + taps[1] * fs;
        ivec4 bottom = taps[2] * (32 - fs) + taps[3] * fs;
        return (top * (32 - ft) + bottom * ft + 512) >> 10;
    }
    if (four) return (taps[0] + taps[1] + taps[2] + taps[3] + 2) >> 2;
    if (!upper) return taps[0] + ((fs * (taps[1] - taps[0]) + ft * (taps[2] - taps[0]) + 16) >> 5);
    return taps[0] + (((32 - fs) * (taps[2] - taps[0]) + (32 - ft) * (taps[1] - taps[0]) + 16) >> 5);
}

// The convert unit: the texel's red, green and blue as U, V and Y (chroma offset by 128) through
// the coefficients K0-K3 of the set-convert command. The result keeps 9 bits; the combiner's K4
// and K5 finish the conversion.
int signed9Field(int k) {
    k &= 0x1FF;
    return k >= 0x100 ? k - 0x200 : k;
}

ivec4 convertTexel(ivec4 texel, int convertK[6]) {
    int u = texel.r - 128;
    int v = texel.g - 128;
    int y = texel.b;
    int k0 = 2 * signed9Field(convertK[0]) + 1;
    int k1 = 2 * signed9Field(convertK[1]) + 1;
    int k2 = 2 * signed9Field(convertK[2]) + 1;
    int k3 = 2 * signed9Field(convertK[3]) + 1;
    ivec4 rgb = ivec4(y + ((k0 * v + 0x80) >> 8), y + ((k1 * u + k2 * v + 0x80) >> 8), y + ((k3 * u + 0x80) >> 8), y);
    return rgb & 0x1FF;
}

// The level of detail: how many texels one pixel steps, in 10.5, picks the tile of texel 0 and
// texel 1 (relative to the draw's first tile) and the fraction between them.
struct TextureLOD {
    uint tile0;
    uint tile1;
    int fraction;  // 0-255; sharpening below one texel per pixel adds 0x100
};

TextureLOD textureLOD(uint omH, float texelsPerPixel, float minLevel, uint tileCount) {
    int lod = int(min(texelsPerPixel * 32.0, 32767.0));
    if (lod >= 0x4000) lod = 0x7FFF;
    lod = max(lod, int(round(minLevel * 32.0)));
    bool magnify = lod < 32;
    int levelTile = magnify ? 0 : findMSB((lod >> 5) & 0xFF);
    int maxLevel = int(max(tileCount, 1u)) - 1;
    bool distant = lod >= 0x2000 || levelTile >= maxLevel;
    int fraction = ((lod << 3) >> levelTile) & 0xFF;
    bool sharpen = (omH & kOmHSharpen) != 0u;
    bool detail = (omH & kOmHDetail) != 0u;
    if (!sharpen && !detail) {
        if (distant) fraction = 0xFF;
        else if (magnify) fraction = 0;
    }
    if (sharpen && magnify) fraction |= 0x100;
    if (distant) levelTile = maxLevel;
    int tile0;
    int tile1;
    if (!detail) {
        tile0 = levelTile;
        tile1 = (distant || (!sharpen && magnify)) ? levelTile : levelTile + 1;
    } else {
        // The detail texture is the first tile; the levels start at the second.
        tile0 = magnify ? 0 : levelTile + 1;
        tile1 = (!distant && !magnify) ? levelTile + 2 : levelTile + 1;
    }
    TextureLOD result;
    result.tile0 = uint(min(tile0 & 7, maxLevel));
    result.tile1 = uint(min(tile1 & 7, maxLevel));
    result.fraction = fraction;
    return result;
}
