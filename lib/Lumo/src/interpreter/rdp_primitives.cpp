// RDP: fill and texture rectangles, raw triangles and the texel bounds of a draw's tiles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "lumo/interpreter/rdp.hpp"
#include "lumo/interpreter/saturating.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// Two triangles that cover the whole of clip space and share the diagonal from upper right to
// lower left. Where the rectangle really lies is carried in draw.rect, so these values serve for
// any size. The corners table in drawRect follows the same vertex order and must change with it.
constexpr float kRectPositions[6][4] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                        {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};

// Pixel steps in 10.2 and s/t in 10.5 fixed point: the console's texture coordinate at a pixel offset.
float texcoordAt(int32_t origin, int32_t pixels, int32_t step) {
    // The step has 10 fraction bits; times 4 and shifted by 7 leaves the 5 of a texture
    // coordinate. Ten pixels at step 1024 from origin 0 give 40960 >> 7 = 320, which is 10.0
    // texels.
    const int64_t fixed = (static_cast<int64_t>(origin) * 128 + static_cast<int64_t>(pixels) * step * 4) >> 7;
    return static_cast<float>(fixed) / 32.0f;
}

}  // namespace

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    extendedFillRect(ulx, uly, lrx, lry, rectAlignment);
}

void RDP::extendedFillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& alignment) {
    // Equal edges pass, since the rounding below can still make them a full pixel: 0 to 0 becomes
    // 0 to 3.
    if (lrx < ulx || lry < uly) return;
    // This bit is set in both copy and fill mode, where the lower-right pixel is part of the
    // rectangle. An lrx of 316 (pixel 79) becomes 319 and so takes in that pixel.
    if ((otherMode.h & (1u << 21)) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, alignment);
}

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, uint16_t s, uint16_t t,
                  uint16_t dsdx, uint16_t dtdy, bool flip) {
    extendedTexRect(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlignment);
}

void RDP::extendedTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, uint16_t s, uint16_t t,
                          uint16_t dsdx, uint16_t dtdy, bool flip, const ExtendedAlignment& alignment) {
    DrawCall& draw = state->drawCall;
    // The attribute is marked on a real change alone, so a run of rectangles from one tile does
    // not look like a run of texture changes.
    if (draw.textureOn != 1 || draw.firstTileDescriptor != tile || draw.tileDescriptorCount != 1) {
        draw.textureOn = 1;
        draw.firstTileDescriptor = tile;
        draw.tileDescriptorCount = 1;
        state->markAttribute(DrawAttribute::Texture);
    }
    // The steps arrive as raw 16-bit fields but are signed: 0xFC00 is -1024, which walks the
    // texture backwards. In copy mode the division further down turns 4096 into 1024, one texel
    // per pixel.
    int16_t stepS = static_cast<int16_t>(dsdx);
    if (((otherMode.h >> 20) & 3) == 2) {
        lrx |= 3;
        lry |= 3;
        // Copy mode steps four texels per pixel.
        stepS = static_cast<int16_t>(stepS >> 2);
    }
    drawRect(ulx, uly, lrx, lry, static_cast<int16_t>(s), static_cast<int16_t>(t), stepS, static_cast<int16_t>(dtdy),
             flip, alignment);
}

// Both kinds of rectangle end here. The corners are settled first (snapping, offsets, scissor,
// origins), then the pair and projection are made ready, and after that the geometry and its texel
// bounds are added.
void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                   bool flip, const ExtendedAlignment& a) {
    // The upper-left corner drops its fraction in copy and fill mode, the counterpart of the
    // rounding up its callers gave the lower-right one.
    if ((otherMode.h & (1u << 21)) != 0) {
        ulx &= ~3;
        uly &= ~3;
    }
    // 64-bit sums: the offsets of an extended alignment are the game's to choose.
    const auto sum = [](int64_t v) -> int32_t {
        return static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    ulx = sum(static_cast<int64_t>(ulx) + a.leftOffset);
    uly = sum(static_cast<int64_t>(uly) + a.topOffset);
    lrx = sum(static_cast<int64_t>(lrx) + a.rightOffset);
    lry = sum(static_cast<int64_t>(lry) + a.bottomOffset);
    const FixedPointRect& S = scissor().rect;
    if (state->enhancementConfig.fixLRWithScissor && !S.isNull()) {
        // Pulls an edge that lies within one pixel of the scissor's onto it: against 1280 an lrx
        // of 1276 differs by 4 and becomes 1280, one of 1275 stays. The second test keeps
        // rectangles beginning at or beyond the scissor's edge as they are.
        if (std::llabs(static_cast<int64_t>(S.lrx) - lrx) < 5 && ulx < S.lrx) lrx = S.lrx;
        if (std::llabs(static_cast<int64_t>(S.lry) - lry) < 5 && uly < S.lry) lry = S.lry;
    }
    const auto origin = [this](uint16_t o) -> int64_t {
        // Origins below 2048 are 1024ths of the image width, given in quarter pixels: 1024 at
        // width 320 is 327680 >> 8 = 1280, the right edge. Larger values add nothing.
        return o < 2048 ? static_cast<int64_t>((static_cast<uint32_t>(colorImage.width) * o) >> 8) : 0;
    };
    const FixedPointRect R(sum(ulx + origin(a.leftOrigin)), uly, sum(lrx + origin(a.rightOrigin)), lry);
    // Leaves before a pair is opened or a draw flushed, so an empty rectangle adds no geometry.
    if (R.isEmpty()) return;

    // The order counts: the pair must be the right one before anything is filed in it, and the
    // pending draw must be closed before a new projection is added. Flushing without a condition
    // gives each rectangle its own draw call, which it needs because draw.rect holds just one.
    checkFramebufferPair();
    state->flushDrawCall();
    FramebufferPair& pair = state->currentPair();
    if (!pair.lastProjectionIs(0, ProjectionType::Rectangle)) pair.addProjection(0, ProjectionType::Rectangle);
    if (!S.isNull()) {
        pair.scissorArea.merge(S);
        const FixedPointRect I = S.intersection(R);
        if (!I.isNull()) {
            pair.drawColorArea.merge(I);
            // This bit enables depth writes; without it the depth area does not grow.
            if ((otherMode.l & 0x20) != 0) pair.drawDepthArea.merge(I);
        }
    }
    const bool changed = state->flushDrawCallIfChanged();
    DrawCall& draw = state->drawCall;
    draw.rspWord = 0;
    // Written after the flushes, which would otherwise file the previous draw with this
    // rectangle's fields.
    draw.rect = R;
    draw.rectDsdx = dsdx;
    draw.rectDtdy = dtdy;
    draw.rectLeftOrigin = a.leftOrigin;
    draw.rectRightOrigin = a.rightOrigin;
    draw.rectAspectMode = rectFlags;
    if (changed) state->updateDrawCall();

    DrawData& data = state->workload().drawData;
    for (const auto& p : kRectPositions) data.triPosFloats.insert(data.triPosFloats.end(), p, p + 4);
    data.triColorFloats.insert(data.triColorFloats.end(), 24, 0.0f);

    const int32_t w = R.width(true, true);
    const int32_t h = R.height(true, true);
    // A flipped rectangle walks s down the screen and t across it.
    const int32_t spanS = flip ? h : w;
    const int32_t spanT = flip ? w : h;
    // When the top edge lies between pixel rows, t moves on by one row's step in whole 32nds: a
    // dtdy of 1024 gives 32 / 32 = 1.0 texel.
    const float f = (uly & 3) != 0 ? static_cast<float>(static_cast<int32_t>(dtdy) >> 5) / 32.0f : 0.0f;
    const float s0 = s / 32.0f;
    const float t0 = t / 32.0f + f;
    const float s1 = texcoordAt(s, spanS, dsdx);
    const float t1 = texcoordAt(t, spanT, dtdy) + f;
    // One entry per vertex of kRectPositions. Flipping exchanges the upper-right and lower-left
    // coordinates.
    const float corners[6][2] = {{s0, t0}, {flip ? s0 : s1, flip ? t1 : t0}, {flip ? s1 : s0, flip ? t0 : t1},
                                 {s1, t1}, {flip ? s0 : s1, flip ? t1 : t0}, {flip ? s1 : s0, flip ? t0 : t1}};
    for (const auto& c : corners) data.triTcFloats.insert(data.triTcFloats.end(), c, c + 2);
    draw.triangleCount += 2;

    if (draw.tileCount == 0) return;
    if (S.isNull() || S.contains(R)) {
        updateTileBounds(s0, t0);
        updateTileBounds(s1, t1);
        return;
    }
    const FixedPointRect I = S.intersection(R);
    if (I.isNull()) return;
    // Clipped by the scissor, so the bounds cover the visible part alone. With the scissor
    // starting 10 pixels into the rectangle, the first s is taken 10 steps from the origin and the
    // hidden texels are left out.
    const int32_t dx[2] = {I.left(true) - R.left(true), I.right(true) - R.left(true)};
    const int32_t dy[2] = {I.top(true) - R.top(true), I.bottom(true) - R.top(true)};
    for (int k = 0; k < 2; k++)
        updateTileBounds(texcoordAt(s, flip ? dy[k] : dx[k], dsdx), texcoordAt(t, flip ? dx[k] : dy[k], dtdy) + f);
}

// Expects three vertices per triangle: four floats each for position and colour, two for the
// texture coordinate. Unlike rectangles, consecutive batches join one draw call as long as no
// state changes.
void RDP::drawTriangles(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                        uint8_t tile, uint8_t levels) {
    DrawCall& draw = state->drawCall;
    // levels counts the descriptors beyond the first, so 0 still uses one.
    const uint8_t wantLevels = static_cast<uint8_t>(levels + 1);
    if (draw.textureOn != 1 || draw.firstTileDescriptor != tile || draw.tileDescriptorCount != wantLevels) {
        draw.textureOn = 1;
        draw.firstTileDescriptor = tile;
        draw.tileDescriptorCount = wantLevels;
        state->markAttribute(DrawAttribute::Texture);
    }
    checkFramebufferPair();
    FramebufferPair& pair = state->currentPair();
    if (!pair.lastProjectionIs(0, ProjectionType::Triangle)) {
        // Closes the pending draw while the projection it was made for is still the last one.
        state->flushDrawCall();
        pair.addProjection(0, ProjectionType::Triangle);
    }
    const bool changed = state->flushDrawCallIfChanged();
    draw.rspWord = 0;
    if (changed) state->updateDrawCall();

    DrawData& data = state->workload().drawData;
    data.triPosFloats.insert(data.triPosFloats.end(), positions, positions + 12 * count);
    data.triTcFloats.insert(data.triTcFloats.end(), texcoords, texcoords + 6 * count);
    data.triColorFloats.insert(data.triColorFloats.end(), colors, colors + 12 * count);
    draw.triangleCount += count;

    const FixedPointRect& S = scissor().rect;
    // The triangles are already queued at this point; what is skipped is the growth of the pair's
    // areas.
    if (S.isNull()) return;
    pair.scissorArea.merge(S);
    FixedPointRect bounds;
    bounds.reset();
    for (uint32_t v = 0; v < 3 * count; v++) {
        const double x = positions[4 * v];
        const double y = positions[4 * v + 1];
        // A vertex without a position cannot place the batch.
        if (std::isnan(x) || std::isnan(y)) return;
        // Quarter pixels, widened outwards on the right and bottom: x = 10.3 gives 41 on the left
        // and ceil(10.3) * 4 = 44 on the right. Huge coordinates saturate instead of overflowing
        // the conversion.
        bounds.ulx = std::min({bounds.ulx, saturatedTrunc(x * 4.0)});
        bounds.uly = std::min({bounds.uly, saturatedTrunc(y * 4.0)});
        bounds.lrx = std::max({bounds.lrx, saturatedTrunc(std::ceil(x) * 4.0)});
        bounds.lry = std::max({bounds.lry, saturatedTrunc(std::ceil(y) * 4.0)});
    }
    const FixedPointRect I = S.intersection(bounds);
    if (I.isNull()) return;
    pair.drawColorArea.merge(I);
    if ((otherMode.l & 0x20) != 0) pair.drawDepthArea.merge(I);
}

// Gathers one triangle's corners into pendingTexcoords; the draw's tiles see them when
// flushTileBounds runs.
void RDP::updateTileBounds(const float* tc0, const float* tc1, const float* tc2) {
    // (s, t) of each corner in the low two lanes.
    const auto corner = [](const float* tc) {
        double pair;
        // Copies exactly the two floats of a corner. Loading a full four-lane vector would read
        // past the pair, and the pointer need not be aligned.
        std::memcpy(&pair, tc, sizeof(pair));
        return _mm_castpd_ps(_mm_set_sd(pair));
    };
    const __m128 c0 = corner(tc0);
    const __m128 c1 = corner(tc1);
    const __m128 c2 = corner(tc2);
    // The lanes' minimum and maximum would carry a NaN along, not pass it by: such corners go one by one.
    if ((_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(c0, c1), _mm_cmpunord_ps(c2, c2))) & 3) != 0) {
        for (const float* tc : {tc0, tc1, tc2}) pendingTexcoords.add(tc[0], tc[1]);
        return;
    }
    float low[4];
    float high[4];
    _mm_storeu_ps(low, _mm_min_ps(_mm_min_ps(c0, c1), c2));
    _mm_storeu_ps(high, _mm_max_ps(_mm_max_ps(c0, c1), c2));
    pendingTexcoords.addRange(low[0], low[1], high[0], high[1]);
}

// Widens the texel bounds of the current draw's tiles by what was gathered since the last call. It
// must run while state->drawCall still describes the draw those coordinates belong to.
void RDP::flushTileBounds() {
    const TexelBounds bounds = pendingTexcoords.bounds();
    // Reset before the early return, so coordinates of a draw without tiles do not leak into the
    // next one.
    pendingTexcoords = TexcoordRange();
    const DrawCall& draw = state->drawCall;
    if (draw.tileCount == 0) return;
    std::vector<DrawCallTile>& tiles = state->workload().drawData.callTiles;
    for (uint32_t i = draw.tileIndex; i < draw.tileIndex + draw.tileCount && i < tiles.size(); i++) {
        DrawCallTile& tile = tiles[i];
        tile.minTexcoord[0] = std::min(tile.minTexcoord[0], bounds.minS);
        tile.minTexcoord[1] = std::min(tile.minTexcoord[1], bounds.minT);
        tile.maxTexcoord[0] = std::max(tile.maxTexcoord[0], bounds.maxS);
        tile.maxTexcoord[1] = std::max(tile.maxTexcoord[1], bounds.maxT);
    }
}

}  // namespace Lumo
