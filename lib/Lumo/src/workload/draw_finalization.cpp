/*
 * Settles the tiles and draws of a recorded workload. finalizeTiles works out how far a tile can
 * be sampled and decides from that between a tile copy, a fast path and raw TMEM reads.
 * finalizeDrawCalls walks pairs, projections and draws in order, numbers their indices and packs
 * combiner, blender, settings and tile state into one shader description per draw. It reads the
 * tile decisions, so finalizeTiles has to run first. Both add warnings to the workload only in
 * developer mode.
 */
#include "lumo/workload/draw_finalization.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "lumo/shaders/combiner_inputs.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Shifts 0 to 10 divide by a power of two and 11 to 15 multiply: 2 gives 1/4, 11 gives 32 and 15
// gives 2.
double shiftScale(uint8_t v) {
    v &= 15;
    return v <= 10 ? 1.0 / static_cast<double>(1u << v) : static_cast<double>(1u << (16 - v));
}

// Casting a double outside the range of int32_t is undefined, so the limits come first. The
// negated comparisons also catch NaN, which becomes INT32_MAX.
int32_t saturate(double value) {
    if (!(value < 2147483647.0)) return INT32_MAX;
    if (!(value > -2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The sampled extent in one direction: texel bounds scaled by the shift, relative to the tile's
// upper-left, limited by clamping and masking.
struct Extent {
    int64_t lo;
    int64_t hi;
};

Extent sampledExtent(int32_t minTc, int32_t maxTc, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t cm, uint8_t mask) {
    // Without recorded coordinates (min above max) the extent stays this wide, and only clamp and
    // mask can narrow it.
    Extent e{INT32_MIN, INT32_MAX};
    if (minTc <= maxTc) {
        const double scale = shiftScale(shift);
        // ul counts quarter texels, hence the shift by 2. The upper bound is rounded up so that a
        // partly covered texel counts: 65 at scale 1/2 gives 32.5 and so 33.
        e.lo = static_cast<int64_t>(saturate(minTc * scale)) - (ul >> 2);
        e.hi = static_cast<int64_t>(saturate(std::ceil(maxTc * scale))) - (ul >> 2);
    }
    // A mask of 0 means no wrapping, so such a tile clamps even without the clamp bit. With ul 0
    // and lr 126 the limit is (126 + 3) >> 2 = 32 texels.
    if ((cm & 2) != 0 || mask == 0) {
        e.lo = std::max<int64_t>(e.lo, 0);
        e.hi = std::min<int64_t>(e.hi, (static_cast<int64_t>(lr) - ul + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t m = int64_t{1} << std::min<uint8_t>(mask, 15);
        // Coordinates below the origin wrap round to the far end, so the whole masked span counts
        // as reachable. A mask of 5 limits hi to 32.
        if (e.lo < 0) e.hi = m;
        e.hi = std::min(e.hi, m);
    }
    return e;
}

void warnTile(Workload& workload, const char* format, uint32_t index) {
    Warning warning(format, index);
    warning.type = 1;
    warning.indices[0] = index;
    workload.warnings.push_back(std::move(warning));
}

}  // namespace

// Tells whether simple blending can reproduce the blender settings. It decodes the computed
// cycles, marks passthrough, possible overflow and framebuffer reads, and looks for an
// approximation only where the simple way fails.
BlenderAnalysis analyzeBlender(uint32_t L, uint32_t H) {
    BlenderAnalysis result;
    static constexpr uint32_t kCyclesUsed[4] = {1, 2, 0, 0};
    result.cyclesUsed = kCyclesUsed[(H >> 20) & 3];
    const bool forceBlend = ((L >> 14) & 1) != 0;
    // Without force blend the last cycle does not blend, so one-cycle mode computes 0 cycles and
    // two-cycle mode 1. The guard keeps an unsigned 0 from wrapping.
    result.cyclesComputed = forceBlend ? result.cyclesUsed : (result.cyclesUsed > 0 ? result.cyclesUsed - 1 : 0);
    if (result.cyclesComputed == 0) {
        result.simpleEmulation = true;
        return result;
    }
    struct Terms {
        uint32_t p, a, m, b;
        bool aZero() const { return a == 3; }
        bool bZero() const { return b == 3; }
        bool bOneMinusA() const { return b == 0; }
        bool memory() const { return p == 1 || m == 1; }
    };
    // The cycles interleave in the word: a second-cycle field sits two bits below its first-cycle
    // partner, such as p at 28 and 30.
    const Terms c0{(L >> 30) & 3, (L >> 26) & 3, (L >> 22) & 3, (L >> 18) & 3};
    const Terms c1{(L >> 28) & 3, (L >> 24) & 3, (L >> 20) & 3, (L >> 16) & 3};

    BlenderCycle& first = result.cycles[0];
    bool simple0 = true;
    if (c0.aZero() || c0.bZero()) {
        first.passthrough = true;
    } else if (!c0.bOneMinusA() || c0.p == c0.m) {
        // Mixing a colour with itself by A and 1 - A gives the same colour back.
        if (c0.bOneMinusA() && c0.p == c0.m) {
            first.passthrough = true;
        } else {
            // Weights that need not add up to one can push the sum beyond the colour range.
            first.numeratorCanOverflow = true;
            simple0 = false;
        }
    }
    first.usesFramebufferColor = c0.memory();
    if (result.cyclesComputed == 1) {
        result.simpleEmulation = simple0 || !first.usesFramebufferColor;
        return result;
    }

    BlenderCycle& second = result.cycles[1];
    if (c1.aZero() || c1.bZero() || (c1.p == c1.m && c1.bOneMinusA()))
        second.passthrough = true;
    else if (!c1.bOneMinusA())
        second.numeratorCanOverflow = true;
    second.usesFramebufferColor = c1.memory();
    // The first cycle must not need the framebuffer unless it passes through, and the second must
    // not combine a possible overflow with a framebuffer read.
    result.simpleEmulation = (!first.usesFramebufferColor || first.passthrough) &&
                             !(second.numeratorCanOverflow && second.usesFramebufferColor);
    if (result.simpleEmulation) return result;
    // The value 0x5 means that m is 1 in both cycles. Whatever matches here also matches the
    // looser test below, so this one has to come first.
    if (((L >> 20) & 0xF) == 0x5 && c0.p == 0 && c0.a == 0 && c0.b == 0 && c1.p == 0 && c1.a == 0 && c1.b == 0)
        result.approximation = 1;
    else if ((L & 0xF30000) == 0x500000 && c0.p != 1 && c0.b == 0 && c1.p == 0)
        result.approximation = 2;
    return result;
}

void finalizeTiles(Workload& workload, bool developerMode) {
    std::vector<DrawCallTile>& tiles = workload.drawData.callTiles;
    for (size_t k = 0; k < tiles.size(); k++) {
        DrawCallTile& record = tiles[k];
        if (record.valid == 0) continue;
        const LoadTile& t = record.tile;
        const auto index = static_cast<uint32_t>(k);
        if (developerMode) {
            if (((t.cms & 2) != 0 || t.masks == 0) && t.lrs < t.uls)
                warnTile(workload,
                         "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher value "
                         "than the right coordinate. Only one column of pixels can be used.",
                         index);
            if (((t.cmt & 2) != 0 || t.maskt == 0) && t.lrt < t.ult)
                warnTile(workload,
                         "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher value "
                         "than the bottom coordinate. Only one row of pixels can be used.",
                         index);
        }
        if (record.usesTileCopy == 0 && record.rawTMEM == 0) continue;
        const Extent s =
            sampledExtent(record.minTexcoord[0], record.maxTexcoord[0], t.shifts, t.uls, t.lrs, t.cms, t.masks);
        const Extent u =
            sampledExtent(record.minTexcoord[1], record.maxTexcoord[1], t.shiftt, t.ult, t.lrt, t.cmt, t.maskt);
        // A copy is kept only if it covers the extent in both directions. Otherwise the tile falls
        // back to the state rawTMEM already had.
        if (record.usesTileCopy != 0) {
            if (s.hi <= record.tileCopyWidth && u.hi <= record.tileCopyHeight)
                record.rawTMEM = 0;
            else
                record.usesTileCopy = 0;
        }
        // A raw tile whose sample size is within 4096 both ways keeps that size and stays raw.
        if (record.rawTMEM != 0 && (record.sampleWidth > 4096 || record.sampleHeight > 4096)) {
            record.sampleWidth = static_cast<uint16_t>(s.hi);
            record.sampleHeight = static_cast<uint16_t>(u.hi);
            // Palettes occupy the upper half of TMEM, and 32-bit RGBA splits its texels over both
            // halves, so 2048 bytes are the limit in either case.
            const bool half = record.tlutMode != 0 || (t.siz == 3 && t.fmt == 0);
            const int64_t capacity = half ? 2048 : 4096;
            const int64_t bytes = ((s.hi << std::min<uint8_t>(t.siz, 2)) >> 1) + (u.hi * 8 - 8) * t.line;
            record.rawTMEM = bytes > capacity ? 1 : 0;
        }
        if (developerMode && record.rawTMEM != 0)
            warnTile(workload,
                     "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big mask "
                     "or big clamp coordinates. Unable to provide a fast path for texture sampling.",
                     index);
    }
}

// Appends one entry per draw to rdpParams and renderParams, so a second run on the same data would
// add them again. A null shaders skips submission.
void finalizeDrawCalls(Workload& workload, const FinalizationSettings& settings, RasterShaderSubmitter* shaders) {
    DrawData& data = workload.drawData;
    // Both counters run on across all pairs, so draws with and without a viewport are numbered in
    // two separate sequences without gaps.
    uint32_t faceIndex = 0;
    uint32_t rawIndex = 0;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            const bool viewport = projection.usesViewport();
            for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                DrawCall& draw = projection.drawCalls[d];
                if (viewport) {
                    draw.faceIndicesStart = faceIndex;
                    faceIndex += 3 * draw.triangleCount;
                } else {
                    draw.triangleIndexStart = rawIndex;
                    rawIndex += 3 * draw.triangleCount;
                }
                draw.interpolationEnabled = 1;
                ShaderDescription& desc = draw.shaderDescription;
                desc = {draw.combineL, draw.combineH, draw.otherModeL, draw.otherModeH, 0};
                const uint32_t H = draw.otherModeH;
                const uint32_t cycle = (H >> 20) & 3;
                const BlenderAnalysis blender = analyzeBlender(draw.otherModeL, H);
                // An approximated blender still has a fast path and raises no warning.
                if (settings.developerMode && !blender.simpleEmulation && blender.approximation == 0) {
                    Warning warning(
                        "Unable to provide a fast rendering path for blender with non-standard behavior. "
                        "The render mode might not be intentional.");
                    warning.type = 2;
                    warning.indices[0] = p;
                    warning.indices[1] = j;
                    warning.indices[2] = d;
                    workload.warnings.push_back(std::move(warning));
                }
                uint32_t flags = 0;
                const bool rectangle = projection.type == ProjectionType::Rectangle;
                if (rectangle) flags |= DrawFlag::Rectangle;
                const uint32_t filter = (draw.rdpWord >> 1) & 3;
                // A filter of 2 forces bilinear, and 1 does so only if bits 12 and 13 of H hold 2.
                // With three-point filtering off, the flag is set regardless.
                if (filter == 2 || (filter == 1 && ((H >> 12) & 3) == 2) || !settings.threePointFiltering)
                    flags |= DrawFlag::BilinearOnly;
                const uint64_t otherMode = static_cast<uint64_t>(H) << 32 | draw.otherModeL;
                // In one-cycle mode the exact answer ignores the first cycle's selectors.
                const bool exact = cycle == 0;
                if (combinerUsesTexel(draw.combineL, draw.combineH, otherMode, 0, exact)) flags |= DrawFlag::UsesTexel0;
                if (combinerUsesTexel(draw.combineL, draw.combineH, otherMode, 1, exact)) flags |= DrawFlag::UsesTexel1;
                flags |= (blender.approximation & 3) << DrawFlag::BlenderApproximationShift;
                if (settings.usesHDR) flags |= DrawFlag::UsesHDR;
                flags |= (settings.msaaLog2 & 3) << DrawFlag::MSAALog2Shift;
                const bool lod = ((H >> 16) & 1) != 0;
                if (lod && (settings.scaleLOD || ((draw.rdpWord >> 3) & 1) != 0)) flags |= DrawFlag::ScaledLOD;
                // Only rectangles can go without this flag. Bit 0 of rdpWord asks for it under any
                // setting, and ScaledOnly adds the rectangles that are not one texel per pixel.
                if (!rectangle) {
                    flags |= DrawFlag::Upscale2D;
                } else if (settings.upscale2D == Upscale2D::All) {
                    flags |= DrawFlag::Upscale2D;
                } else {
                    bool upscale = (draw.rdpWord & 1) != 0;
                    if (settings.upscale2D == Upscale2D::ScaledOnly) upscale = upscale || !draw.isRectUnscaled();
                    if (upscale) flags |= DrawFlag::Upscale2D;
                }
                if (viewport) {
                    if (draw.noN != 0) flags |= DrawFlag::NoNearClip;
                    if ((draw.geometryMode & draw.cullMask) != 0) flags |= DrawFlag::Culling;
                    if ((draw.geometryMode & draw.shadeSmoothMask) != 0) flags |= DrawFlag::SmoothShading;
                } else {
                    flags |= DrawFlag::NoNearClip | DrawFlag::SmoothShading;
                }

                const uint32_t first = draw.tileIndex;
                const uint32_t count = draw.tileCount;
                // A tile range that does not fit both arrays is ignored, which leaves the tile
                // bits of flags at 0.
                if (count > 0 && first + count <= data.rdpTiles.size() && first + count <= data.callTiles.size()) {
                    for (uint32_t i = 0; i < count; i++) {
                        const DrawCallTile& tile = data.callTiles[first + i];
                        if (tile.rawTMEM != 0) flags |= DrawFlag::TMEMOverflow;
                        // A tile that lies in a copy but is not sampled from it makes the whole
                        // pair need a sync.
                        if (tile.inTileCopy != 0 && tile.usesTileCopy == 0) pair.syncRequired = 1;
                    }
                    const RDPTile& t0 = data.rdpTiles[first];
                    const RDPTile* t1 = count > 1 ? &data.rdpTiles[first + 1] : &t0;
                    bool dynamic = false;
                    // With LOD the draw can sample several tiles, so one fixed set of modes works
                    // only if they agree with tile 0. nativeSampler is not compared, and tile 1
                    // then takes all its bits from tile 0.
                    if (lod && count > 1) {
                        for (uint32_t i = 1; i < count; i++) {
                            const RDPTile& other = data.rdpTiles[first + i];
                            if (other.cms != t0.cms || other.cmt != t0.cmt || other.fmt != t0.fmt ||
                                other.siz != t0.siz)
                                dynamic = true;
                        }
                        t1 = &t0;
                    }
                    if (dynamic) {
                        flags |= DrawFlag::DynamicTiles;
                    } else {
                        flags |= (t0.cms & 3) << DrawFlag::Tile0CmsShift | (t0.cmt & 3) << DrawFlag::Tile0CmtShift;
                        flags |= (t1->cms & 3) << DrawFlag::Tile1CmsShift | (t1->cmt & 3) << DrawFlag::Tile1CmtShift;
                        flags |= (t0.nativeSampler & 15) << DrawFlag::Tile0SamplerShift;
                        flags |= (t1->nativeSampler & 15) << DrawFlag::Tile1SamplerShift;
                    }
                }
                // The flags have to be complete before the description is submitted and stored.
                // Fill draws, cycle type 3, are stored but not submitted.
                desc.flags = flags;
                if (cycle != 3 && shaders != nullptr) shaders->submit(desc);
                data.rdpParams.push_back(draw.rdpParams);
                data.renderParams.push_back(desc);
            }
        }
    }
}

}  // namespace Lumo
