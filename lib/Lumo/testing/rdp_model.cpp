#include "rdp_model.hpp"

#include <algorithm>
#include <cmath>

namespace Lumo::testing::rdp_model {

void pack(const Cycle& c0, const Cycle& c1, uint32_t& high, uint32_t& low) {
    high = (c0.a & 0xF) << 20 | (c0.c & 0x1F) << 15 | (c0.aa & 7) << 12 | (c0.ac & 7) << 9 | (c1.a & 0xF) << 5 |
           (c1.c & 0x1F);
    low = (c0.b & 0xF) << 28 | (c1.b & 0xF) << 24 | (c1.aa & 7) << 21 | (c1.ac & 7) << 18 | (c0.d & 7) << 15 |
          (c0.ab & 7) << 12 | (c0.ad & 7) << 9 | (c1.d & 7) << 6 | (c1.ab & 7) << 3 | (c1.ad & 7);
}

int storedCoverage(CoverageDestination mode, int memory, int samples) {
    switch (mode) {
        case CoverageDestination::Clamp:
            return std::min(memory + samples, 7);
        case CoverageDestination::Wrap:
            return (memory + samples) & 7;
        case CoverageDestination::Full:
            return 7;
        case CoverageDestination::Save:
            break;
    }
    return memory;
}

uint16_t rgba16(const Color& color, int coverage) {
    return uint16_t((color.c[0] >> 3) << 11 | (color.c[1] >> 3) << 6 | (color.c[2] >> 3) << 1 | ((coverage >> 2) & 1));
}

namespace {

enum class Slot { A, B, C, D };

// The value an input selector names; zeros for every code the tests leave out.
int input(uint32_t code, Slot slot, bool alpha, int channel, const Pixel& p, const Color& combined) {
    auto pick = [&](const Color& color) { return color.c[channel]; };
    switch (code) {
        case Combined:
            return pick(combined);
        case Texel0:
            return pick(p.texel0);
        case Texel1:
            return pick(p.texel1);
        case Primitive:
            return pick(p.prim);
        case Shade:
            return pick(p.shade);
        case Environment:
            return pick(p.env);
        case One:
            return (slot == Slot::C && !alpha) ? 0 : 256;  // colour c 6 is the key scale, zero here
        default:
            break;
    }
    if (alpha) return 0;
    if (slot == Slot::B && code == K4) return p.k4;
    if (slot == Slot::C && code == LODFraction) return p.lodFraction;
    if (slot == Slot::C && code == K5) return p.k5;
    return 0;
}

Color runCycle(const Cycle& cycle, const Pixel& p, const Color& previous) {
    Color out{};
    for (int ch = 0; ch < 3; ch++) {
        out.c[ch] =
            equation(input(cycle.a, Slot::A, false, ch, p, previous), input(cycle.b, Slot::B, false, ch, p, previous),
                     input(cycle.c, Slot::C, false, ch, p, previous), input(cycle.d, Slot::D, false, ch, p, previous));
    }
    out.c[3] = equation(input(cycle.aa, Slot::A, true, 3, p, previous), input(cycle.ab, Slot::B, true, 3, p, previous),
                        input(cycle.ac, Slot::C, true, 3, p, previous), input(cycle.ad, Slot::D, true, 3, p, previous));
    return out;
}

// --- Texture unit ---

struct AxisTexel {
    int texel;
    int fraction;  // 1/32 texel
};

int applyShift(int coordinate, int code) { return code <= 10 ? coordinate >> code : coordinate * (1 << (16 - code)); }

// Below the tile's upper-left corner a clamping axis holds texel 0, from its lower-right corner on
// the last texel, both without a fraction.
AxisTexel clampAxis(int shifted, int ul, int lr, bool clamps) {
    const int relative = shifted - ul * 8;
    if (clamps && relative < 0) return {0, 0};
    if (clamps && (shifted >> 3) >= lr) return {(lr >> 2) - (ul >> 2), 0};
    return {relative >> 5, relative & 31};
}

// Texels repeat every 2^mask (at most 1024); with mirroring every other period runs backwards.
int wrapAxis(int texel, int mask, bool mirror) {
    if (mask == 0) return texel;
    const int bits = std::min(mask, 10);
    const int period = 1 << bits;
    const int inPeriod = texel & (period - 1);
    const bool backwards = mirror && ((texel >> bits) & 1) != 0;
    return backwards ? period - 1 - inPeriod : inPeriod;
}

}  // namespace

int signed9(int v) {
    v &= 0x1FF;
    return v < 0x180 ? v : v - 512;
}

int equation(int a, int b, int c, int d) {
    const int sum = (signed9(a) - signed9(b)) * signed9(c) + signed9(d) * 256 + 128;
    return (sum >> 8) & 0x1FF;
}

Color combine(bool twoCycles, const Cycle& c0, const Cycle& c1, const Pixel& p) {
    // One-cycle mode runs the second cycle's selectors.
    Color result = twoCycles ? runCycle(c1, p, runCycle(c0, p, Color{})) : runCycle(c1, p, Color{});
    for (int& v : result.c) v = std::clamp(signed9(v), 0, 255);
    return result;
}

int blend(int p, int m, int alpha) {
    const int a = alpha >> 3;
    return (p * a + m * (32 - a)) >> 5;
}

int rectangleCoordinate(int start, int step, int pixel, int scale) {
    // A 10.5 start and 5.10 steps meet in 1/1024 texel (finer by the scale); the unit keeps 1/32,
    // rounding down.
    const int divisor = 32 * scale;
    const int fine = start * divisor + pixel * step;
    return fine >= 0 ? fine / divisor : -((divisor - 1 - fine) / divisor);
}

Color sampleTile(const Tile& tile, int s, int t, Filter filter) {
    const AxisTexel as = clampAxis(applyShift(s, tile.shifts), tile.uls, tile.lrs, tile.clampS || tile.masks == 0);
    const AxisTexel at = clampAxis(applyShift(t, tile.shiftt), tile.ult, tile.lrt, tile.clampT || tile.maskt == 0);
    const auto texel = [&](int x, int y) {
        const int wx = wrapAxis(x, tile.masks, tile.mirrorS);
        const int wy = wrapAxis(y, tile.maskt, tile.mirrorT);
        return (*tile.texels)[size_t(wy) * tile.width + size_t(wx)];
    };
    const Color t00 = texel(as.texel, at.texel);
    if (filter == Filter::Point) return t00;
    const Color t10 = texel(as.texel + 1, at.texel);
    const Color t01 = texel(as.texel, at.texel + 1);
    const Color t11 = texel(as.texel + 1, at.texel + 1);
    if (filter == Filter::Average && as.fraction == 16 && at.fraction == 16) {
        Color mean{};
        for (int ch = 0; ch < 4; ch++) {
            mean.c[ch] = int(std::floor((t00.c[ch] + t10.c[ch] + t01.c[ch] + t11.c[ch]) / 4.0f + 0.5f));
        }
        return mean;
    }
    const float fs = as.fraction / 32.0f;
    const float ft = at.fraction / 32.0f;
    Color out{};
    for (int ch = 0; ch < 4; ch++) {
        float v;
        if (filter == Filter::Bilinear) {
            const float top = t00.c[ch] + (t10.c[ch] - t00.c[ch]) * fs;
            const float bottom = t01.c[ch] + (t11.c[ch] - t01.c[ch]) * fs;
            v = top + (bottom - top) * ft;
        } else if (fs + ft < 1.0f) {
            // The triangle of texel (0, 0) and its two neighbours.
            v = t00.c[ch] + (t10.c[ch] - t00.c[ch]) * fs + (t01.c[ch] - t00.c[ch]) * ft;
        } else {
            // The triangle of texel (1, 1) and its two neighbours.
            v = t11.c[ch] + (t01.c[ch] - t11.c[ch]) * (1.0f - fs) + (t10.c[ch] - t11.c[ch]) * (1.0f - ft);
        }
        out.c[ch] = int(std::floor(v + 0.5f));
    }
    return out;
}

LevelOfDetail levelOfDetail(int stepPerPixel, int levels, bool sharpen, bool detail) {
    const int last = levels - 1;
    const int first = detail ? 1 : 0;
    if (stepPerPixel < 32) {
        // Less than a texel per pixel magnifies the first level. A detail texture is mixed into it
        // by the step (nothing of the level at no step at all); sharpening pushes the first level
        // away from the second by the step less one texel.
        if (detail) return {0, std::min(1, last), stepPerPixel * 256 / 32};
        if (sharpen) return {0, std::min(1, last), stepPerPixel * 256 / 32 - 256};
        return {0, 0, 0};
    }
    int level = 0;
    while (level < 7 && (32 << (level + 1)) <= stepPerPixel) level++;
    // Past the last tile, or 256 texels per pixel and more: the last tile alone.
    if (first + level >= last || stepPerPixel >= 0x2000) return {last, last, 255};
    const int levelStep = 32 << level;
    return {first + level, first + level + 1, (stepPerPixel - levelStep) * 256 / levelStep};
}

Color convert(const Color& yuv, const int (&k)[6]) {
    const auto coefficient = [&](int i) {
        int v = k[i] & 0x1FF;
        if (v >= 256) v -= 512;
        return 2 * v + 1;
    };
    const int u = yuv.c[0] - 128;
    const int v = yuv.c[1] - 128;
    const int y = yuv.c[2];
    Color out{};
    out.c[0] = (y + ((coefficient(0) * v + 128) >> 8)) & 0x1FF;
    out.c[1] = (y + ((coefficient(1) * u + coefficient(2) * v + 128) >> 8)) & 0x1FF;
    out.c[2] = (y + ((coefficient(3) * u + 128) >> 8)) & 0x1FF;
    out.c[3] = y;
    return out;
}

}  // namespace Lumo::testing::rdp_model
