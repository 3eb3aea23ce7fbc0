#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_EXT_control_flow_attributes : require
// The raster pixel program: texture sampling of the draw's tiles, the colour combiner in the RDP's
// fixed-point ranges, alpha compare, coverage and the blender. Everything the combiner and the
// blender compute in the RDP's integer units is kept in those units (0-255 colours, 9-bit signed
// intermediates) so that a draw matches the console value for value; only blending with memory
// leaves the shader, through the second output's alpha: colour × w + memory × (1 − w).
// MULTISAMPLE reads the background depth per sample; SPECIALIZED takes the description words from
// specialisation constants instead of the per-draw buffer.

#include "raster_common.glsl"

layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inColor;
#ifndef NO_FLAT_COLOR
layout(location = 2) flat in vec4 inFlatColor;
#endif
layout(location = 3) in vec2 inRectPixel;

layout(location = 0, index = 0) out vec4 outColor;
layout(location = 0, index = 1) out vec4 outBlend;

#ifdef MULTISAMPLE
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#include "raster_texture.glsl"

const uint kCycleOne = 0u;
const uint kCycleTwo = 1u;
const uint kCycleCopy = 2u;
const uint kOmHChromaKey = 1u << 8;

// --- Texels of the draw -----------------------------------------------------------------------

struct Texels {
    ivec4 texel0;
    ivec4 texel1;
    int lodFraction;
};

// A tile's clamp and mirror bits (S in bits 0-1, T in 2-3) and its fixed sampler. The render flags
// carry them for the first two tiles, so that a specialised program folds them; they come from the
// records when the level of detail reaches further tiles.
TileSampler drawTileSampler(RasterRenderParams params, RasterRenderIndices indices, uint slot, uint which,
                            bool lodOn, vec2 texcoord) {
    RasterRDPTile tile = rdpTiles[indices.rdpTileIndex + slot];
    bool fromFlags = (params.flags & kFlagDynamicTiles) == 0u;
    uint modes = fromFlags ? (params.flags >> (9u + 4u * which)) & 0xFu : ((tile.cms & 3u) | ((tile.cmt & 3u) << 2));
    uint native = lodOn ? tile.nativeSampler : (params.flags >> (19u + 4u * which)) & 0xFu;
    return tileSampler(slot, indices.rdpTileIndex, modes, native, texcoord, params.omH,
                       (params.flags & kFlagTMEMOverflow) != 0u);
}

// `texelsPerPixel` is the larger step of the coordinates between neighbouring pixels.
Texels drawTexels(RasterRenderParams params, RasterRDPParams rdp, RasterRenderIndices indices, vec2 texcoord,
                  float texelsPerPixel) {
    const uint omH = params.omH;
    const uint cycleType = (omH >> 20) & 3u;
    const bool copy = cycleType == kCycleCopy;
    const uint tileCount = indices.rdpTileCount;
    Texels result;
    result.texel0 = ivec4(0);
    result.texel1 = ivec4(0);
    const bool lodOn = (omH & kOmHLOD) != 0u && !copy;
    TextureLOD lod = textureLOD(omH, texelsPerPixel, rdp.primLOD.y, tileCount);
    result.lodFraction = lod.fraction;
    if (tileCount == 0u) return result;
    const uint last = tileCount - 1u;
    uint slot0 = min(lodOn ? lod.tile0 : 0u, last);
    uint slot1 = min(lodOn ? lod.tile1 : 1u, last);

    uint filterKind = kFilterPoint;
    if (!copy && (omH & kOmHSampleBilinear) != 0u) {
        filterKind = (params.flags & kFlagPlainBilinear) != 0u ? kFilterBilinear
                 : (omH & kOmHMidTexel) != 0u              ? kFilterAverage
                                                            : kFilterThreePoint;
    }
    // Each cycle's texture unit either filters or converts; copy mode passes texels through.
    const bool filter0 = copy || (omH & kOmHBilerp0) != 0u;
    const bool filter1 = (omH & kOmHBilerp1) != 0u;
    const bool convertOne = (omH & kOmHConvertOne) != 0u && !copy;
    const bool usesTexel0 = copy || (params.flags & kFlagUsesTexel0) != 0u;
    const bool usesTexel1 = !copy && (params.flags & kFlagUsesTexel1) != 0u;

    // Texel 1 converts what texel 0 filtered when the second cycle converts one texel.
    const bool secondConvertsFirst = convertOne && !filter1;
    const bool wanted[2] = bool[2](usesTexel0 || (usesTexel1 && secondConvertsFirst), usesTexel1 && !secondConvertsFirst);
    ivec4 sampled[2] = ivec4[2](ivec4(0), ivec4(0));
    // One sampling site for both texels: the device compiles every copy of it.
    RASTER_SITE_LOOP for (uint unit = 0u; unit < 2u; unit++) {
        if (wanted[unit]) {
            const bool filters = unit == 0u ? filter0 : filter1;
            TileSampler ts = drawTileSampler(params, indices, unit == 0u ? slot0 : slot1, unit, lodOn, texcoord);
            sampled[unit] = filterTile(ts, filters ? filterKind : kFilterPoint);
        }
    }
    result.texel0 = filter0 ? sampled[0] : convertTexel(sampled[0], rdp.convertK);
    if (usesTexel1) {
        result.texel1 = secondConvertsFirst ? convertTexel(sampled[0], rdp.convertK)
                                            : (filter1 ? sampled[1] : convertTexel(sampled[1], rdp.convertK));
    }
    return result;
}

// --- Colour combiner --------------------------------------------------------------------------

ivec4 toUnits(vec4 c) { return ivec4(round(clamp(c, 0.0, 1.0) * 255.0)); }

// Codes shared by every input slot after decoding.
const uint kInCombined = 0u, kInTexel0 = 1u, kInTexel1 = 2u, kInPrim = 3u, kInShade = 4u, kInEnv = 5u;
const uint kInOne = 6u, kInNoise = 7u, kInKeyCenter = 8u, kInK4 = 9u, kInKeyScale = 10u, kInCombinedAlpha = 11u;
const uint kInTexel0Alpha = 12u, kInTexel1Alpha = 13u, kInPrimAlpha = 14u, kInShadeAlpha = 15u, kInEnvAlpha = 16u;
const uint kInLODFraction = 17u, kInPrimLODFraction = 18u, kInK5 = 19u, kInZero = 20u;

uint decodeColorA(uint v) { return v <= 5u ? v : (v == 6u ? kInOne : (v == 7u ? kInNoise : kInZero)); }
uint decodeColorB(uint v) { return v <= 5u ? v : (v == 6u ? kInKeyCenter : (v == 7u ? kInK4 : kInZero)); }
uint decodeColorC(uint v) {
    if (v <= 5u) return v;
    const uint table[10] = uint[10](kInKeyScale, kInCombinedAlpha, kInTexel0Alpha, kInTexel1Alpha, kInPrimAlpha,
                                     kInShadeAlpha, kInEnvAlpha, kInLODFraction, kInPrimLODFraction, kInK5);
    return v <= 15u ? table[v - 6u] : kInZero;
}
uint decodeColorD(uint v) { return v <= 5u ? v : (v == 6u ? kInOne : kInZero); }
uint decodeAlpha(uint v) { return v <= 5u ? v : (v == 6u ? kInOne : kInZero); }
uint decodeAlphaC(uint v) {
    const uint table[8] = uint[8](kInLODFraction, kInTexel0, kInTexel1, kInPrim, kInShade, kInEnv, kInPrimLODFraction,
                                  kInZero);
    return table[v];
}

struct CombinerInputs {
    ivec4 texel0;
    ivec4 texel1;
    ivec4 prim;
    ivec4 shade;
    ivec4 env;
    ivec3 keyCenter;
    ivec3 keyScale;
    int k4;
    int k5;
    int noise;
    int lodFraction;
    int primLODFraction;
};

// Texel 0 and texel 1 trade places in the second cycle of two-cycle mode.
ivec4 texelInput(CombinerInputs inputs, uint code, bool swap) {
    bool first = (code == kInTexel0) != swap;
    return first ? inputs.texel0 : inputs.texel1;
}

int colorInput(CombinerInputs inputs, ivec4 combined, uint code, int component, bool swap) {
    switch (code) {
        case kInCombined: return componentOf(combined, component);
        case kInTexel0:
        case kInTexel1: return componentOf(texelInput(inputs, code, swap), component);
        case kInPrim: return componentOf(inputs.prim, component);
        case kInShade: return componentOf(inputs.shade, component);
        case kInEnv: return componentOf(inputs.env, component);
        case kInOne: return 256;
        case kInNoise: return inputs.noise;
        case kInKeyCenter: return componentOf(inputs.keyCenter, component);
        case kInK4: return inputs.k4;
        case kInKeyScale: return componentOf(inputs.keyScale, component);
        case kInCombinedAlpha: return combined.a;
        case kInTexel0Alpha: return texelInput(inputs, kInTexel0, swap).a;
        case kInTexel1Alpha: return texelInput(inputs, kInTexel1, swap).a;
        case kInPrimAlpha: return inputs.prim.a;
        case kInShadeAlpha: return inputs.shade.a;
        case kInEnvAlpha: return inputs.env.a;
        case kInLODFraction: return inputs.lodFraction;
        case kInPrimLODFraction: return inputs.primLODFraction;
        case kInK5: return inputs.k5;
        default: return 0;
    }
}

// A 9-bit combiner value: 0x180-0x1FF are the negatives -128 to -1, everything below is positive,
// so "one" (0x100) and a previous cycle's overflow up to 383 keep their size.
int extend9(int v) {
    v &= 0x1FF;
    return v >= 0x180 ? v - 0x200 : v;
}

// The product is rounded to the nearest unit and kept to 9 bits; the last cycle's result folds
// back into 0-255 the way the RDP does: 256-383 saturate to 255, the negatives to 0.
int combine(int a, int b, int c, int d) {
    return (((extend9(a) - extend9(b)) * extend9(c) + (extend9(d) << 8) + 0x80) >> 8) & 0x1FF;
}

int clampCombined(int v) {
    if ((v & 0x180) == 0x180) return 0;
    if ((v & 0x100) != 0) return 255;
    return v & 0xFF;
}

// One combiner cycle; `sel` holds the eight selectors (colour a-d, alpha a-d) of that cycle.
// Returns the 9-bit results: the next cycle reads them unclamped.
ivec4 combinerCycle(CombinerInputs inputs, ivec4 combined, uint sel[8], bool swap) {
    ivec4 result;
    [[unroll]] for (int i = 0; i < 3; i++) {
        result[i] = combine(colorInput(inputs, combined, sel[0], i, swap), colorInput(inputs, combined, sel[1], i, swap),
                            colorInput(inputs, combined, sel[2], i, swap), colorInput(inputs, combined, sel[3], i, swap));
    }
    result.a = combine(colorInput(inputs, combined, sel[4], 3, swap), colorInput(inputs, combined, sel[5], 3, swap),
                       colorInput(inputs, combined, sel[6], 3, swap), colorInput(inputs, combined, sel[7], 3, swap));
    return result;
}

// The selectors of cycle 0 or 1 from the set-combine command's first word (ccH here) and second word (ccL here);
// a draw's description holds the first word as ccL and the second as ccH.
void cycleSelectors(uint ccH, uint ccL, uint cycle, out uint sel[8]) {
    if (cycle == 0u) {
        sel[0] = decodeColorA((ccH >> 20) & 0xFu);
        sel[1] = decodeColorB((ccL >> 28) & 0xFu);
        sel[2] = decodeColorC((ccH >> 15) & 0x1Fu);
        sel[3] = decodeColorD((ccL >> 15) & 0x7u);
        sel[4] = decodeAlpha((ccH >> 12) & 0x7u);
        sel[5] = decodeAlpha((ccL >> 12) & 0x7u);
        sel[6] = decodeAlphaC((ccH >> 9) & 0x7u);
        sel[7] = decodeAlpha((ccL >> 9) & 0x7u);
    } else {
        sel[0] = decodeColorA((ccH >> 5) & 0xFu);
        sel[1] = decodeColorB((ccL >> 24) & 0xFu);
        sel[2] = decodeColorC(ccH & 0x1Fu);
        sel[3] = decodeColorD((ccL >> 6) & 0x7u);
        sel[4] = decodeAlpha((ccL >> 21) & 0x7u);
        sel[5] = decodeAlpha((ccL >> 3) & 0x7u);
        sel[6] = decodeAlphaC((ccL >> 18) & 0x7u);
        sel[7] = decodeAlpha(ccL & 0x7u);
    }
}

// --- Blender ----------------------------------------------------------------------------------

// A colour still to be blended with memory: value × weight + memory × (1 − weight).
struct Blended {
    vec3 color;
    float weight;
};

Blended blenderInput(uint code, Blended pixel, vec3 blendColor, vec3 fogColor) {
    if (code == 0u) return pixel;
    if (code == 1u) return Blended(vec3(0.0), 0.0);
    return Blended(code == 2u ? blendColor : fogColor, 1.0);
}

// (P × A + M × B) ÷ (A + B) with A in the RDP's 5 bits and B = 1 − A as 32 − A, kept linear in
// memory so a blend that reads memory stays exact through the second output.
Blended blenderCycle(uint omL, uint cycle, Blended pixel, int pixelAlpha, int shadeAlpha, vec4 blendColor,
                     vec4 fogColor) {
    uint shift = cycle == 0u ? 0u : 2u;
    uint p = (omL >> (30u - shift)) & 3u;
    uint a = (omL >> (26u - shift)) & 3u;
    uint m = (omL >> (22u - shift)) & 3u;
    uint b = (omL >> (18u - shift)) & 3u;
    int alpha8 = a == 0u ? pixelAlpha : (a == 1u ? int(round(fogColor.a * 255.0)) : (a == 2u ? shadeAlpha : 0));
    float wa = float(alpha8 >> 3);
    // Memory alpha is the coverage; every pixel drawn here is fully covered.
    float wb = b == 0u ? 32.0 - wa : (b == 1u ? 32.0 : (b == 2u ? 32.0 : 0.0));
    Blended P = blenderInput(p, pixel, blendColor.rgb, fogColor.rgb);
    Blended M = blenderInput(m, pixel, blendColor.rgb, fogColor.rgb);
    float sum = wa + wb;
    if (sum <= 0.0) return Blended(vec3(0.0), 1.0);
    float weight = (P.weight * wa + M.weight * wb) / sum;
    vec3 value = (P.color * P.weight * wa + M.color * M.weight * wb) / sum;
    return Blended(weight > 0.0 ? value / weight : vec3(0.0), weight);
}

// --- Main ------------------------------------------------------------------------------------

uint hashNoise(uvec2 pixel, uint frame) {
    uint h = pixel.x * 0x8DA6B343u ^ pixel.y * 0xD8163841u ^ frame * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

float backgroundDepth() {
#ifdef MULTISAMPLE
    return texelFetch(gBackgroundDepth, ivec2(gl_FragCoord.xy), gl_SampleID).r;
#else
    return texelFetch(gBackgroundDepth, ivec2(gl_FragCoord.xy), 0).r;
#endif
}

void main() {
    RasterRenderIndices indices = instanceRenderIndices[raster.renderIndex];
    RasterRenderParams params = drawRenderParams(indices.instanceIndex);
    RasterRDPParams rdp = instanceRDPParams[indices.instanceIndex];
    const uint cycleType = (params.omH >> 20) & 3u;
    const uint omL = params.omL;

    // The RDP evaluates a pixel's texture coordinate at its upper-left corner, the GPU at its
    // centre; geometry is drawn half a pixel right and down, so the centre already sees the
    // corner's value. Unless the draw is upscaled, the corner is the console pixel's: every target
    // pixel inside it samples alike, as a 2D element drawn at the console's resolution would. Those
    // pixels are the rectangle's own, counted from its edge: an aspect-corrected or anchored
    // rectangle's pixels neither have the target's scale nor start on a multiple of it.
    const vec2 dx = dFdx(inTexcoord);
    const vec2 dy = dFdy(inTexcoord);
    const vec2 scale = max(fbParams.resolutionScale, vec2(1.0 / 64.0));
    const vec2 rectStep = vec2(dFdx(inRectPixel).x, dFdy(inRectPixel).y);
    vec2 texcoord = inTexcoord;
    if ((params.flags & kFlagUpscaled2D) == 0u && rectStep.x != 0.0 && rectStep.y != 0.0) {
        // A pixel lying on a console pixel's edge may interpolate a hair short of it.
        const vec2 back = (floor(inRectPixel + 1.0 / 256.0) - inRectPixel) / rectStep;
        texcoord += dx * back.x + dy * back.y;
    }
    // The level of detail counts texels per console pixel unless the draw asks for it scaled.
    float texelsPerPixel = max(max(abs(dx.x), abs(dx.y)), max(abs(dy.x), abs(dy.y)));
    if ((params.flags & kFlagScaledLOD) == 0u) texelsPerPixel *= max(scale.x, scale.y);
    const Texels texels = drawTexels(params, rdp, indices, texcoord, texelsPerPixel);

    CombinerInputs inputs;
    inputs.texel0 = texels.texel0;
    inputs.texel1 = texels.texel1;
    inputs.prim = toUnits(rdp.primColor);
    inputs.env = toUnits(rdp.envColor);
#ifdef NO_FLAT_COLOR
    inputs.shade = toUnits(inColor);
#else
    inputs.shade = toUnits((params.flags & 8u) != 0u ? inColor : inFlatColor);
#endif
    inputs.keyCenter = ivec3(round(clamp(rdp.keyCenter, 0.0, 1.0) * 255.0));
    inputs.keyScale = ivec3(round(clamp(rdp.keyScale, 0.0, 1.0) * 255.0));
    inputs.k4 = rdp.convertK[4] & 0x1FF;
    inputs.k5 = rdp.convertK[5] & 0x1FF;
    uint noise = hashNoise(uvec2(gl_FragCoord.xy), frameParams.frameCount);
    inputs.noise = int(noise & 0xFFu);
    inputs.lodFraction = texels.lodFraction;
    inputs.primLODFraction = int(round(clamp(rdp.primLOD.x, 0.0, 1.0) * 255.0));

    ivec4 combined9;
    if (cycleType == kCycleCopy) {
        // Copy mode writes texel 0 as it is.
        combined9 = inputs.texel0;
    } else {
        uint sel[8];
        if (cycleType == kCycleTwo) {
            cycleSelectors(params.ccL, params.ccH, 0u, sel);
            ivec4 first = combinerCycle(inputs, ivec4(0), sel, false);
            cycleSelectors(params.ccL, params.ccH, 1u, sel);
            combined9 = combinerCycle(inputs, first, sel, true);
        } else {
            // One-cycle mode runs the second cycle's selectors on the unswapped texels.
            cycleSelectors(params.ccL, params.ccH, 1u, sel);
            combined9 = combinerCycle(inputs, ivec4(0), sel, false);
        }
    }
    ivec4 combined =
        ivec4(clampCombined(combined9.r), clampCombined(combined9.g), clampCombined(combined9.b), clampCombined(combined9.a));
    if (cycleType == kCycleCopy) combined = inputs.texel0;

    // Chroma key: a colour within the key on every channel is not drawn. The set-key commands'
    // widths are not recorded, so a channel is within when its distance from the centre, times
    // the scale, stays below one unit of 8.8.
    if ((params.omH & kOmHChromaKey) != 0u && (cycleType == kCycleOne || cycleType == kCycleTwo)) {
        ivec3 distance = abs(combined.rgb - inputs.keyCenter) * inputs.keyScale;
        if (all(lessThan(distance, ivec3(256)))) discard;
    }

    // Alpha compare against the blend alpha (threshold) or noise (dither).
    const uint alphaCompare = omL & 3u;
    const int blendAlpha8 = int(round(clamp(rdp.blendColor.a, 0.0, 1.0) * 255.0));
    if (alphaCompare == 1u && combined.a < blendAlpha8) discard;
    if (alphaCompare == 3u && combined.a < int((noise >> 8) & 0xFFu)) discard;
    if (cycleType == kCycleCopy && alphaCompare != 0u && combined.a == 0) discard;

    // Fully covered pixels: coverage is 8 of 8.
    int pixelAlpha = combined.a;
    // Alpha from coverage, or coverage × alpha: with full coverage the latter is the alpha itself.
    if ((omL & (1u << 13)) != 0u && (omL & (1u << 12)) == 0u) pixelAlpha = 255;

    // Decal draws keep only pixels on the surface already drawn.
    if (((omL >> 10) & 3u) == 3u && (omL & (1u << 4)) != 0u) {
        if (abs(gl_FragCoord.z - backgroundDepth()) > 1.0 / 4096.0) discard;
    }

    Blended pixel = Blended(vec3(combined.rgb) / 255.0, 1.0);
    if (cycleType == kCycleOne || cycleType == kCycleTwo) {
        const bool forceBlend = (omL & (1u << 14)) != 0u;
        const int shadeAlpha = inputs.shade.a;
        if (cycleType == kCycleTwo) {
            pixel = blenderCycle(omL, 0u, pixel, pixelAlpha, shadeAlpha, rdp.blendColor, rdp.fogColor);
            if (forceBlend) {
                pixel = blenderCycle(omL, 1u, pixel, pixelAlpha, shadeAlpha, rdp.blendColor, rdp.fogColor);
            } else {
                uint p = (omL >> 28) & 3u;
                pixel = blenderInput(p, pixel, rdp.blendColor.rgb, rdp.fogColor.rgb);
            }
        } else if (forceBlend) {
            pixel = blenderCycle(omL, 0u, pixel, pixelAlpha, shadeAlpha, rdp.blendColor, rdp.fogColor);
        } else {
            uint p = (omL >> 30) & 3u;
            pixel = blenderInput(p, pixel, rdp.blendColor.rgb, rdp.fogColor.rgb);
        }
    }

    // Target alpha holds coverage: clamp and full write it full; wrap and save add nothing
    // (8 of 8 wraps to the same value) through the coverage-adding pipelines.
    const uint coverageDest = (omL >> 8) & 3u;
    float coverage = (coverageDest == 1u || coverageDest == 3u) ? 0.0 : 1.0;
    if (pixel.weight <= 0.0) {
        outColor = vec4(0.0, 0.0, 0.0, coverage);
        outBlend = vec4(0.0);
        return;
    }
    outColor = vec4(pixel.color, coverage);
    outBlend = vec4(0.0, 0.0, 0.0, pixel.weight);
}
