// A model of the RDP's colour combiner, blender and texture unit, one pixel at a time, written from
// the console's documented behaviour rather than from the raster programs. Tests draw with the
// ubershader on the CPU driver and compare every pixel with what this model says the console
// would draw.
#pragma once

#include <cstdint>
#include <vector>

namespace Lumo::testing::rdp_model {

struct Color {
    int c[4];  // r, g, b, a in 0-255 (9 bits inside the combiner)
};

// --- Combiner and blender ---

// Selector values of the set-combine command.
enum Mux : uint32_t {
    Combined = 0,
    Texel0 = 1,
    Texel1 = 2,
    Primitive = 3,
    Shade = 4,
    Environment = 5,
    One = 6,
    K4 = 7,            // colour b
    LODFraction = 13,  // colour c
    K5 = 15,           // colour c
    ZeroA = 15,        // colour a and b
    ZeroC = 31,        // colour c
    ZeroD = 7,         // colour d and every alpha input
};

struct Cycle {
    uint32_t a, b, c, d;      // colour
    uint32_t aa, ab, ac, ad;  // alpha
};

// The command's two words as the game writes them.
void pack(const Cycle& c0, const Cycle& c1, uint32_t& high, uint32_t& low);

struct Pixel {
    Color texel0, prim, shade, env;
    Color texel1 = {};
    int lodFraction = 0;
    int k4 = 0;
    int k5 = 0;
};

// 9-bit intermediate: the top eighth of the range is negative, the rest positive.
int signed9(int v);
// (a − b) × c + d of one channel, rounded, kept to 9 bits.
int equation(int a, int b, int c, int d);
// The combined colour, each channel clamped to 0-255 as the combiner's output is.
Color combine(bool twoCycles, const Cycle& c0, const Cycle& c1, const Pixel& p);
// One blender step, (P × a + M × b) ÷ 32 with a the top five bits of the alpha and b = 32 − a.
int blend(int p, int m, int alpha);

// --- Coverage and the framebuffer ---

// What the coverage-destination mode (other-mode bits 8-9) makes of the 3-bit coverage a pixel
// keeps in memory, 7 being full.
enum class CoverageDestination { Clamp = 0, Wrap = 1, Full = 2, Save = 3 };

// The coverage stored after a pixel covering `samples` of its 8 samples is drawn over `memory`:
// clamp adds and saturates at full, wrap adds modulo 8, full stores full, save keeps memory's.
int storedCoverage(CoverageDestination mode, int memory, int samples);

// The framebuffer pixel in RDRAM without dither: 16-bit RGBA keeps the top five bits of each
// colour channel and the coverage's top bit as its alpha bit.
uint16_t rgba16(const Color& color, int coverage);

// --- Texture unit ---

// A tile as the set-tile and set-tile-size commands give it. Its texels are an image whose texel
// (x, y) is the tile's texel (x, y); every coordinate a draw reaches lies inside it.
struct Tile {
    int uls = 0, ult = 0, lrs = 0, lrt = 0;  // 10.2 fixed point
    int masks = 0, maskt = 0;                // wrap period 2^mask; 0 none
    int shifts = 0, shiftt = 0;              // shift codes: 1-10 divide, 11-15 multiply by 2^(16 − code)
    bool mirrorS = false, clampS = false, mirrorT = false, clampT = false;
    const std::vector<Color>* texels = nullptr;
    int width = 0;  // of the texel image
};

// Average is three-point filtering except right between four texels, where it takes their mean.
enum class Filter { Point, ThreePoint, Bilinear, Average };

// A texture rectangle's coordinate at a pixel: the start in 10.5, the step per pixel in 5.10. A
// draw at `scale` target pixels per console pixel steps 1/scale pixel per target pixel.
int rectangleCoordinate(int start, int step, int pixel, int scale = 1);

// The texel the unit reads at the (unshifted) 10.5 coordinates s and t of a tile.
Color sampleTile(const Tile& tile, int s, int t, Filter filter);

// The level of detail from the larger coordinate step per pixel (10.5): the tile of texel 0 and
// texel 1 among `levels` tiles and the fraction between them, in 1/256. Sharpening makes the
// fraction negative while magnifying; a detail texture takes the first tile, the levels following.
struct LevelOfDetail {
    int tile0, tile1, fraction;
};
LevelOfDetail levelOfDetail(int stepPerPixel, int levels, bool sharpen = false, bool detail = false);

// The convert unit: red, green and blue as U and V (offset by 128) and Y, the signed 9-bit
// coefficients K0-K3 of the set-convert command. Channels keep 9 bits.
Color convert(const Color& yuv, const int (&k)[6]);

}  // namespace Lumo::testing::rdp_model
