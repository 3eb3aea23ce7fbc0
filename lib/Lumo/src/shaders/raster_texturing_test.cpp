// Textured rectangles drawn by the ubershader on the CPU driver, pixel by pixel against the model of
// the RDP's texture unit: tile coordinates with shift and upper-left corner, clamp, wrap and
// mirror, the three filters, the fixed samplers, the level of detail, tile copies held at their
// own resolution, tiles decoded straight from TMEM, the convert unit and the chroma key.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "raster_draw.hpp"
#include "rdp_model.hpp"

namespace Lumo {
namespace {

using namespace tessera;
using tessera::testing::describeColor;
using tessera::testing::rgba;
namespace model = testing::rdp_model;
using model::Color;
using model::Filter;

// Other-mode high word.
constexpr uint32_t kCycleTwo = 1u << 20;
constexpr uint32_t kChromaKey = 1u << 8;
constexpr uint32_t kTextureFilter = 6u << 9;         // both units filter
constexpr uint32_t kTextureFilterConvert = 5u << 9;  // the first filters, the second converts its texel
constexpr uint32_t kTextureConvert = 0u;             // both units convert
// Both constants fill the same two-bit field, in which 0 is point sampling, so a draw sets one of
// them. This one gives the three-point filter unless the render flag kPlainBilinear is also set.
constexpr uint32_t kBilerp = 2u << 12;
constexpr uint32_t kAverage = 3u << 12;
constexpr uint32_t kTLUTRGBA16 = 2u << 14;
constexpr uint32_t kLOD = 1u << 16;
// Sharpen and detail are the values 1 and 2 of one two-bit field, so a draw uses one or the other.
constexpr uint32_t kSharpen = 1u << 17;
constexpr uint32_t kDetail = 2u << 17;

// Render flags.
constexpr uint32_t kRectangle = 1u << 0;
constexpr uint32_t kSmooth = 1u << 3;
constexpr uint32_t kPlainBilinear = 1u << 4;
// Tells the shader to take each tile's modes from its own record; without it they come from the
// render flags, starting at bit 9.
constexpr uint32_t kDynamicTiles = 1u << 7;
constexpr uint32_t kTMEMOverflow = 1u << 8;
constexpr uint32_t kUsesTexel0 = 1u << 17;
constexpr uint32_t kUsesTexel1 = 1u << 18;
// Set, each pixel of an enlarged target samples at its own position; clear, all target pixels of
// one console pixel share a coordinate.
constexpr uint32_t kUpscaled2D = 1u << 27;

// Belongs in the tile's GPU record, not in the render flags, where the same value is kSmooth.
constexpr uint32_t kGPUTileRawTMEM = 1u << 3;

// A combiner that passes texel 0 through, colour and alpha.
constexpr model::Cycle kTexel = {model::ZeroA, model::ZeroA, model::ZeroC, model::Texel0,
                                 model::ZeroD, model::ZeroD, model::ZeroD, model::Texel0};
// Used as the second cycle to hand on the first cycle's result unchanged.
constexpr model::Cycle kCombined = {model::ZeroA, model::ZeroA, model::ZeroC, model::Combined,
                                    model::ZeroD, model::ZeroD, model::ZeroD, model::Combined};

// Steps have ten fraction bits, so a step of 768 is three quarters of a texel.
constexpr int kOne = 1024;  // one texel per pixel in 5.10

uint32_t channel(uint32_t color, int index) { return (color >> (8 * index)) & 0xFFu; }

Color colorOf(uint32_t texel) {
    return {{int(channel(texel, 0)), int(channel(texel, 1)), int(channel(texel, 2)), int(channel(texel, 3))}};
}

// What an opaque draw leaves: the colour, and full coverage in alpha.
uint32_t written(const Color& c) { return rgba(uint8_t(c.c[0]), uint8_t(c.c[1]), uint8_t(c.c[2]), 255); }

// The model's tiles hold a pointer to such a vector, so the result has to be kept in a variable
// that outlives the sampling.
std::vector<Color> colorsOf(const std::vector<uint32_t>& texels) {
    std::vector<Color> colors;
    for (uint32_t t : texels) colors.push_back(colorOf(t));
    return colors;
}

// A texture whose neighbours differ on every channel and whose blue does not change linearly, so a
// wrong texel, a wrong neighbour or a bilinear weight where a three-point one belongs shows.
std::vector<uint32_t> makeTexels(int width, int height, int seed) {
    // Texels are stored row by row. The seed shifts red, green and blue, so images made with
    // different seeds can be told apart. Larger images overflow a byte and wrap: with seed 1, red
    // at column 31 is 465 + 43 = 508, stored as 252, still 15 away from its neighbour.
    std::vector<uint32_t> texels;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            texels.push_back(rgba(uint8_t(x * 15 + 3 + seed * 40), uint8_t(y * 14 + 7 + seed * 20),
                                  uint8_t((x * y * 9 + x * 5 + seed * 70) & 0xFF), uint8_t(255 - x * 8)));
        }
    }
    return texels;
}

// Codes 0 to 10 shift right and 11 to 15 shift left by 16 minus the code. Code 1 gives 0.5, code
// 15 gives 2 and code 11 gives 32. Codes must stay within 0 to 15.
float shiftScale(int code) { return code <= 10 ? 1.0f / float(1 << code) : float(1 << (16 - code)); }

// Two bits an axis, mirror in the lower and clamp in the higher, with T above S. A mask of zero
// leaves no period to repeat, so that axis clamps whatever its flag says. A tile mirrored on both
// axes gives 5, one without masks gives 10.
uint32_t tileModes(const model::Tile& tile) {
    const uint32_t s = (tile.mirrorS ? 1u : 0u) | (tile.clampS || tile.masks == 0 ? 2u : 0u);
    const uint32_t t = (tile.mirrorT ? 1u : 0u) | (tile.clampT || tile.maskt == 0 ? 2u : 0u);
    return s | t << 2;
}

// The records the interpreter makes of a tile, with the texture the cache serves for it.
testing::RasterDrawTile drawTile(const model::Tile& tile, uint32_t width, uint32_t height) {
    // The caller still has to set the texture or the TMEM image, and that image must live until
    // the draw is done.
    testing::RasterDrawTile d;
    d.tile.fmt = 0;
    d.tile.siz = 2;
    // The model keeps the mask as a number of bits and the record as a width in texels: 3 becomes
    // 8. Zero has to stay zero, since 1 << 0 would mean a period of one texel.
    d.tile.masks = tile.masks != 0 ? 1u << tile.masks : 0;
    d.tile.maskt = tile.maskt != 0 ? 1u << tile.maskt : 0;
    d.tile.shifts = shiftScale(tile.shifts);
    d.tile.shiftt = shiftScale(tile.shiftt);
    // The corners remain in quarter texels; only their type changes.
    d.tile.uls = float(tile.uls);
    d.tile.ult = float(tile.ult);
    d.tile.lrs = float(tile.lrs);
    d.tile.lrt = float(tile.lrt);
    const uint32_t modes = tileModes(tile);
    d.tile.cms = modes & 3u;
    d.tile.cmt = modes >> 2;
    // Scales of one suit a texture with one texel for each tile texel. The tile copy test
    // overrides them.
    d.gpu.tcScale[0] = d.gpu.tcScale[1] = 1.0f;
    d.gpu.ulScale[0] = d.gpu.ulScale[1] = 1.0f;
    d.gpu.texelMask[0] = d.gpu.texelMask[1] = 0xFFFFFFFFu;
    d.gpu.textureDimensions[0] = float(width);
    d.gpu.textureDimensions[1] = float(height);
    d.gpu.textureDimensions[2] = 1.0f;
    return d;
}

// A texture rectangle over the whole framebuffer: s and t at its upper-left corner in 10.5, the
// steps per pixel in 5.10.
struct Rectangle {
    // The first pair has five fraction bits and the second ten, so one texel is 32 in s and t but
    // 1024 in the steps.
    int s, t, dsdx, dtdy;
};

// Fixture holding one ubershader for the test's draws, together with the two halves of each check:
// rectangleDraw prepares the geometry and expectPixels compares the result with a function of the
// pixel position.
class RasterTexturing : public testing::RasterDrawTest {
protected:
    static constexpr uint32_t kWidth = 16;
    static constexpr uint32_t kHeight = 8;

    // Depends on the base class's device and library, so it is created after the base set-up and
    // released before the base tear-down.
    std::unique_ptr<RasterShaderUber> uber;

    void SetUp() override {
        RasterDrawTest::SetUp();
        // A fatal failure in the base set-up returns only from that function. Without this check
        // the next line would go on with a device that may not exist.
        if (HasFatalFailure()) return;
        uber = std::make_unique<RasterShaderUber>(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(),
                                                  *library, 4);
        uber->waitForPipelineCreation();
    }
    void TearDown() override {
        // Has to come first, while the device that made the pipelines still exists.
        uber.reset();
        RasterDrawTest::TearDown();
    }

    testing::RasterDraw rectangleDraw(const Rectangle& r, uint32_t scale = 1) {
        testing::RasterDraw d;
        d.width = kWidth;
        d.height = kHeight;
        d.scale = scale;
        d.rect[2] = float(kWidth);
        d.rect[3] = float(kHeight);
        // The corners' coordinates as the interpreter computes them, in texels.
        d.texcoords[0] = float(r.s) / 32.0f;
        d.texcoords[1] = float(r.t) / 32.0f;
        // s is multiplied by 32 to get ten fraction bits like the step, and the sum is then
        // divided by 1024. For s = 10 and a step of 768 this is (320 + 16 * 768) / 1024 = 12.3125,
        // which is the start of 0.3125 plus 12 texels.
        d.texcoords[2] = float(r.s * 32 + int(kWidth) * r.dsdx) / 1024.0f;
        d.texcoords[3] = float(r.t * 32 + int(kHeight) * r.dtdy) / 1024.0f;
        // An alpha of 4 cannot come from an opaque draw, which leaves 255, so a pixel that was
        // never drawn is noticed.
        d.memory = rgba(1, 2, 3, 4);
        return d;
    }

    // Every pixel against the model; reports the first few that differ by more than `tolerance`.
    void expectPixels(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                      const std::function<uint32_t(int, int)>& expected, int tolerance) {
        int mismatches = 0;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                // The function is called exactly once for each pixel, including the ones that
                // match. The chroma key test relies on this to count keyed pixels inside it.
                const uint32_t want = expected(int(x), int(y));
                const uint32_t got = pixels[y * width + x];
                bool near = true;
                for (int ch = 0; ch < 4; ch++) {
                    near = near && std::abs(int(channel(got, ch)) - int(channel(want, ch))) <= tolerance;
                }
                // Only differing pixels reach the increment. The first three are described and the
                // total is checked once at the end, which keeps a wholly wrong image readable.
                if (!near && mismatches++ < 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << describeColor(got) << ", model "
                                  << describeColor(want);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
};

// Departures from the plain case; a row that leaves them out gets a filled record, no fixed
// sampler and scale 1.
struct SamplingOptions {
    uint32_t nativeSampler = 0;  // 1 + 3 × S mode + T mode, the texture one period wide
    uint32_t scale = 1;
    bool consolePixels = false;  // render flag 27 clear: sample at the console pixel, not the target's
    bool unfilled = false;       // the tile's texture record was left all zeros
};

// The model and the shader are both set up from this one record, so a row cannot describe
// different tiles to the two.
struct SamplingRow {
    const char* name;
    model::Tile tile;
    int imageWidth, imageHeight;
    Rectangle rect;
    Filter filter;
    // Rows with point sampling ask for exact equality; filtered rows allow a difference of one.
    int tolerance;
    SamplingOptions options = {};
};

TEST_F(RasterTexturing, TilesSampleAsTheConsolesTextureUnit) {
    model::Tile clamped;  // no masks: both axes clamp at the tile's lower-right corner
    // Fifteen texels in quarter units, the last texel of the 16 by 16 image.
    clamped.lrs = 15 * 4;
    clamped.lrt = 15 * 4;
    model::Tile wrap8x4;
    // Masks count bits: 3 repeats S every 8 texels and 2 repeats T every 4.
    wrap8x4.masks = 3;
    wrap8x4.maskt = 2;
    model::Tile mirror8x4 = wrap8x4;
    mirror8x4.mirrorS = mirror8x4.mirrorT = true;
    // The clamp ends at texels 5 and 2, well inside both the 16-texel mask and the image, so a
    // clamp at the image's edge would give other colours.
    model::Tile shortClamp;
    shortClamp.clampS = shortClamp.clampT = true;
    shortClamp.masks = 4;
    shortClamp.maskt = 4;
    shortClamp.lrs = 5 * 4;
    shortClamp.lrt = 2 * 4;
    model::Tile clampPastMask;  // clamps to texel 9 first, then wraps within 4
    // The order of the two steps shows from pixel 9 on: the coordinate is held at 9 and then
    // wrapped to 9 & 3 = 1, so column 1 repeats to the right edge.
    clampPastMask.clampS = true;
    clampPastMask.masks = 2;
    clampPastMask.lrs = 9 * 4;
    clampPastMask.maskt = 3;
    model::Tile shifted;  // S halved, T doubled, the tile's corner at texel (2, 1)
    // The shift comes before the corner is subtracted. Pixel 4 has s = 4, halved to 2, minus the
    // corner 2 gives texel 0; pixel 0 gives -2, which wraps to 14. T is doubled, which its row
    // offsets with a step of half a texel.
    shifted.masks = shifted.maskt = 4;
    shifted.shifts = 1;
    shifted.shiftt = 15;
    shifted.uls = 2 * 4;
    shifted.ult = 1 * 4;
    model::Tile mirror8 = wrap8x4;
    mirror8.maskt = 3;
    mirror8.mirrorS = true;
    // The T corner is texel 7, the last within a mask of 3 bits, so clamping to the tile equals
    // clamping to the texture's edge, as a fixed sampler does.
    model::Tile mirrorClamp = mirror8;  // S mirrors, T clamps at exactly its mask
    mirrorClamp.clampT = true;
    mirrorClamp.lrt = 7 * 4;

    // The codes start at 1 because 0 means no fixed sampler. 1 is wrap on both axes; 1 + 3 * 1 + 2
    // = 6 is mirror on S and clamp on T. The images of these rows are exactly one period in size,
    // as the sampler itself does the repeating.
    const SamplingOptions wrapFixed = {.nativeSampler = 1};
    const SamplingOptions mirrorClamped = {.nativeSampler = 1 + 3 * 1 + 2};
    const SamplingOptions scale2 = {.scale = 2};
    const SamplingOptions scale2Console = {.scale = 2, .consolePixels = true};
    const SamplingOptions unfilled = {.unfilled = true};

    // Start coordinates are in 32nds of a texel, so -4 * 32 begins four texels left of the tile
    // and 6 * 32 + 16 in the middle of texel 6. Steps such as 700 and 900 give each pixel a
    // different fraction.
    const SamplingRow rows[] = {
        {"point, one texel per pixel", clamped, 16, 16, {0, 0, kOne, kOne}, Filter::Point, 0},
        {"point, half a texel per pixel", clamped, 16, 16, {32, 64, kOne / 2, kOne / 2}, Filter::Point, 0},
        {"three-point between texels", clamped, 16, 16, {10, 21, 768, 640}, Filter::ThreePoint, 1},
        {"three-point crossing the diagonal", clamped, 16, 16, {27, 13, 1000, 900}, Filter::ThreePoint, 1},
        {"plain bilinear", clamped, 16, 16, {10, 21, 768, 640}, Filter::Bilinear, 1},
        {"average right between texels", clamped, 16, 16, {16, 16, kOne, kOne}, Filter::Average, 1},
        {"average elsewhere is three-point", clamped, 16, 16, {16, 21, 768, 640}, Filter::Average, 1},
        {"wrap within the masks", wrap8x4, 8, 4, {-4 * 32, -32, kOne, kOne}, Filter::Point, 0},
        {"mirror within the masks", mirror8x4, 8, 4, {-4 * 32, -32, kOne, kOne}, Filter::Point, 0},
        {"three-point across a mirrored edge", mirror8x4, 8, 4, {6 * 32 + 16, 40, 700, 600}, Filter::ThreePoint, 1},
        {"clamp before and past the tile", shortClamp, 16, 16, {-3 * 32, -2 * 32, kOne, kOne}, Filter::Point, 0},
        {"bilinear clamps without a fraction", shortClamp, 16, 16, {-3 * 32 + 8, -40, 900, 800}, Filter::Bilinear, 1},
        {"clamp past the mask holds the wrapped last texel", clampPastMask, 4, 8, {0, 0, kOne, kOne}, Filter::Point, 0},
        {"shifted tile with its upper-left corner", shifted, 16, 16, {0, 0, kOne, kOne / 2}, Filter::Point, 0},
        {"fixed sampler, wrap", wrap8x4, 8, 4, {-119, 17, 700, 600}, Filter::Bilinear, 1, wrapFixed},
        {"fixed sampler, mirror, clamp", mirrorClamp, 8, 8, {169, 113, 900, 999}, Filter::Bilinear, 1, mirrorClamped},
        {"scale 2, every target pixel samples", clamped, 16, 16, {10, 21, 768, 640}, Filter::ThreePoint, 1, scale2},
        {"scale 2, console pixels sample", clamped, 16, 16, {10, 21, 768, 640}, Filter::ThreePoint, 1, scale2Console},
        {"an unfilled record: a plain texture", shortClamp, 16, 16, {-96, -64, kOne, kOne}, Filter::Point, 0, unfilled},
    };
    for (const SamplingRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint32_t> texels = makeTexels(row.imageWidth, row.imageHeight, 0);
        const std::vector<Color> colors = colorsOf(texels);
        // A copy, because the texels belong to this pass of the loop while the row is constant.
        model::Tile tile = row.tile;
        tile.texels = &colors;
        tile.width = row.imageWidth;
        auto image = makeImage(uint32_t(row.imageWidth), uint32_t(row.imageHeight), texels);

        testing::RasterDraw d = rectangleDraw(row.rect, row.options.scale);
        testing::RasterDrawTile drawn = drawTile(tile, uint32_t(row.imageWidth), uint32_t(row.imageHeight));
        drawn.tile.nativeSampler = row.options.nativeSampler;
        // Clears the scales, masks and dimensions together. The expected colours do not change, so
        // the shader has to treat the empty record as an ordinary texture.
        if (row.options.unfilled) drawn.gpu = GPUTile();
        drawn.texture = image.get();
        d.tiles.push_back(drawn);
        model::pack(kTexel, kTexel, d.description.combinerL, d.description.combinerH);
        // Three-point and bilinear rows set the same other-mode bits; the render flag added below
        // is what separates them.
        const uint32_t sampling = row.filter == Filter::Point ? 0u : row.filter == Filter::Average ? kAverage : kBilerp;
        d.description.otherModeH = kTextureFilter | sampling;
        // The tile's modes take bits 9 to 12 and the sampler code starts at bit 19. They have to
        // match the tile record filled in by drawTile.
        d.description.flags = kRectangle | kSmooth | kUsesTexel0 | tileModes(tile) << 9 |
                              row.options.nativeSampler << 19 | (row.filter == Filter::Bilinear ? kPlainBilinear : 0u) |
                              (row.options.consolePixels ? 0u : kUpscaled2D);
        const std::vector<uint32_t> pixels = drawRaster(*uber, d);

        const int scale = int(row.options.scale);
        const bool consolePixels = row.options.consolePixels;
        expectPixels(
            pixels, kWidth * row.options.scale, kHeight * row.options.scale,
            [&](int x, int y) {
                // At the console's resolution every target pixel takes its console pixel's coordinate.
                const int px = consolePixels ? x / scale * scale : x;
                // The integer division rounds down to the console pixel's first target row: at
                // scale 2, rows 4 and 5 both use 4.
                const int py = consolePixels ? y / scale * scale : y;
                // The position is in target pixels, so the scale goes in as well to turn it back
                // into the console's steps.
                const int s = model::rectangleCoordinate(row.rect.s, row.rect.dsdx, px, scale);
                const int t = model::rectangleCoordinate(row.rect.t, row.rect.dtdy, py, scale);
                return written(model::sampleTile(tile, s, t, row.filter));
            },
            row.tolerance);
    }
    expectNoValidationMessages();
}

// The image has two texels for each tile texel, so coordinates and corners have to be scaled
// before the image is read. Each row states which image column a pixel must show, and the
// comparison is exact.
TEST_F(RasterTexturing, TileCopiesAreAddressedInTheirOwnTexels) {
    // A 16 × 16 tile copied from a framebuffer at twice the console's resolution.
    const std::vector<uint32_t> texels = makeTexels(32, 32, 1);
    auto image = makeImage(32, 32, texels);
    model::Tile tile;  // 16 tile texels wrapping, 32 of the copy's
    tile.masks = tile.maskt = 4;

    const struct {
        const char* name;
        // Scales the tile's corner on S. With the corner at texel 1, pixel x has the coordinate x
        // + 1, which is 2x + 2 in the copy. Subtracting a scaled corner gives 2x; subtracting an
        // unscaled one gives 2x + 1.
        float ulScale;
        // Together they fix the low bits of the tile texel. With a shift of 1 and a mask of ~1,
        // pixel 3 at two texels per pixel goes from 6 to 7, which is column 14 of the copy.
        uint32_t texelShift, texelMask;
        Rectangle rect;
        std::function<int(int)> texelS;  // the copy's texel column read at pixel column x
    } rows[] = {
        {"twice the texels per tile texel", 2.0f, 0, 0xFFFFFFFFu, {0, 0, kOne, kOne}, [](int x) { return 2 * x; }},
        // The upper-left corner at texel 1: two of the copy's texels when it scales, one when not.
        {"the corner scaled with the copy", 2.0f, 0, 0xFFFFFFFFu, {32, 0, kOne, kOne}, [](int x) { return 2 * x; }},
        {"the corner not scaled", 1.0f, 0, 0xFFFFFFFFu, {32, 0, kOne, kOne}, [](int x) { return 2 * x + 1; }},
        // Two tile texels per pixel of a reinterpreted copy keep to the odd ones.
        {"texel phase of two texels per pixel",
         2.0f,
         1,
         ~1u,
         {0, 0, 2 * kOne, kOne},
         [](int x) { return 2 * ((2 * x & ~1) + 1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        model::Tile rowTile = tile;
        // A start of 32 is one texel in s, and the corner of 4 is the same texel in quarters, so
        // at scale 2 the two cancel out.
        rowTile.uls = row.rect.s == 32 ? 4 : 0;
        testing::RasterDraw d = rectangleDraw(row.rect);
        testing::RasterDrawTile drawn = drawTile(rowTile, 32, 32);
        drawn.gpu.tcScale[0] = drawn.gpu.tcScale[1] = 2.0f;
        drawn.gpu.ulScale[0] = row.ulScale;
        // T scales its corner the same way in each row, so the expected image row is simply 2y and
        // the rows differ only in S.
        drawn.gpu.ulScale[1] = 2.0f;
        drawn.gpu.texelShift[0] = row.texelShift;
        drawn.gpu.texelMask[0] = row.texelMask;
        drawn.gpu.flags = 7;  // a tile copy, not reinterpreted
        drawn.texture = image.get();
        d.tiles.push_back(drawn);
        model::pack(kTexel, kTexel, d.description.combinerL, d.description.combinerH);
        d.description.otherModeH = kTextureFilter;
        d.description.flags = kSmooth | kUsesTexel0 | tileModes(rowTile) << 9 | kUpscaled2D;
        const std::vector<uint32_t> pixels = drawRaster(*uber, d);
        expectPixels(
            pixels, kWidth, kHeight,
            [&](int x, int y) {
                // Wraps at the copy's 32 columns. The texel phase row needs it: pixel 8 asks for
                // column 34 and reads column 2.
                const int column = row.texelS(x) & 31;
                // The last of the eight pixel rows reads image row 14, so the vertical index needs
                // no wrapping.
                return written(colorOf(texels[size_t(2 * y) * 32 + size_t(column)]));
            },
            0);
    }
    expectNoValidationMessages();
}

// The step is constant over the rectangle, so one level and one fraction hold for all its pixels.
// The two chosen tiles are then mixed by the combiner, which makes both the choice and the
// fraction visible in the colour.
TEST_F(RasterTexturing, TheLevelOfDetailPicksTilesAndTheFractionBetweenThem) {
    // Three levels of 16, 8 and 4 texels, each level's coordinates shifted one step further.
    const int sizes[3] = {16, 8, 4};
    std::vector<uint32_t> texels[3];
    std::vector<Color> colors[3];
    std::unique_ptr<RenderTexture> images[3];
    model::Tile levels[3];
    for (int i = 0; i < 3; i++) {
        texels[i] = makeTexels(sizes[i], sizes[i], i + 1);
        colors[i] = colorsOf(texels[i]);
        images[i] = makeImage(uint32_t(sizes[i]), uint32_t(sizes[i]), texels[i]);
        // Masks of 4, 3 and 2 bits match the widths 16, 8 and 4, and shifts of 0, 1 and 2 halve
        // the coordinate each time, so every level repeats over the same 16 texels of the first.
        levels[i].masks = levels[i].maskt = 4 - i;
        levels[i].shifts = levels[i].shiftt = i;
        // Points into an array that lives for the whole test, so the copies of the tiles made for
        // each row stay valid.
        levels[i].texels = &colors[i];
        levels[i].width = sizes[i];
    }
    // Cycle 0: (texel 1 − texel 0) × LOD fraction + texel 0; cycle 1 passes it on.
    const model::Cycle blendLevels = {model::Texel1, model::Texel0, model::LODFraction, model::Texel0,
                                      model::ZeroD,  model::ZeroD,  model::ZeroD,       model::Texel0};
    const struct {
        const char* name;
        int step;            // texels per pixel in 5.10
        // Only the second level is mirrored, which separates the modes of the two tiles being
        // mixed.
        bool secondMirrors;  // the tiles' modes differ, so the render flags cannot carry them
    } rows[] = {
        {"half a texel per pixel magnifies the first level", kOne / 2, false},
        {"one texel per pixel is the first level", kOne, false},
        {"two texels per pixel are the second level", 2 * kOne, false},
        {"two and a half: a quarter of the way to the third", 2 * kOne + kOne / 2, false},
        {"three: halfway to the third", 3 * kOne, false},
        {"eight, past the last level: the last alone", 8 * kOne, false},
        {"each tile wraps or mirrors by its own modes", 3 * kOne, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        model::Tile rowLevels[3] = {levels[0], levels[1], levels[2]};
        // Changes the row's copy and leaves the shared levels as they are for the next row.
        rowLevels[1].mirrorS = rowLevels[1].mirrorT = row.secondMirrors;
        testing::RasterDraw d = rectangleDraw({0, 0, row.step, row.step});
        for (int i = 0; i < 3; i++) {
            testing::RasterDrawTile drawn = drawTile(rowLevels[i], uint32_t(sizes[i]), uint32_t(sizes[i]));
            drawn.texture = images[i].get();
            d.tiles.push_back(drawn);
        }
        model::pack(blendLevels, kCombined, d.description.combinerL, d.description.combinerH);
        d.description.otherModeH = kCycleTwo | kLOD | kTextureFilter;
        // Tiles that wrap on both axes have mode 0, so there is nothing to shift into the flags.
        // When one of them mirrors, the single set of modes no longer fits and the shader must
        // read the records.
        d.description.flags =
            kSmooth | kUsesTexel0 | kUsesTexel1 | kUpscaled2D | (row.secondMirrors ? kDynamicTiles : 0u);
        const std::vector<uint32_t> pixels = drawRaster(*uber, d);

        // Shifting by 5 turns the ten fraction bits into five. A step of 2560 becomes 80, or 2.5
        // texels: a quarter of the way from the level for 2 to the level for 4.
        const model::LevelOfDetail lod = model::levelOfDetail(row.step >> 5, 3);
        expectPixels(
            pixels, kWidth, kHeight,
            [&](int x, int y) {
                const int s = model::rectangleCoordinate(0, row.step, x);
                const int t = model::rectangleCoordinate(0, row.step, y);
                // Starts from zeros and gets only the inputs that blendLevels uses.
                model::Pixel p = {};
                // Both tiles are sampled from the same unshifted coordinate; the shift of each
                // level is part of its tile.
                p.texel0 = model::sampleTile(rowLevels[lod.tile0], s, t, Filter::Point);
                p.texel1 = model::sampleTile(rowLevels[lod.tile1], s, t, Filter::Point);
                p.lodFraction = lod.fraction;
                return written(model::combine(true, blendLevels, kCombined, p));
            },
            0);
    }
    expectNoValidationMessages();
}

TEST_F(RasterTexturing, SharpenAndDetailTexturesChangeTheLevelsAndTheFraction) {
    // A detail texture of 8 texels repeating twice as fast as the first level, then three levels of
    // 16, 8 and 4 texels; without a detail texture the levels alone.
    const int sizes[4] = {8, 16, 8, 4};
    std::vector<uint32_t> texels[4];
    std::vector<Color> colors[4];
    std::unique_ptr<RenderTexture> images[4];
    model::Tile tiles[4];
    for (int i = 0; i < 4; i++) {
        texels[i] = makeTexels(sizes[i], sizes[i], i + 1);
        colors[i] = colorsOf(texels[i]);
        images[i] = makeImage(uint32_t(sizes[i]), uint32_t(sizes[i]), texels[i]);
        // Tile 0 is the detail texture with 8 texels; tiles 1 to 3 get 4, 3 and 2 bits for 16, 8
        // and 4 texels, so the masks follow the sizes.
        tiles[i].masks = tiles[i].maskt = i == 0 ? 3 : 5 - i;
        // Code 15 doubles the coordinate for the detail texture, so its 8 texels pass within 4 of
        // the first level's. The levels keep shifts of 0, 1 and 2.
        tiles[i].shifts = tiles[i].shiftt = i == 0 ? 15 : i - 1;
        tiles[i].texels = &colors[i];
        tiles[i].width = sizes[i];
    }
    // Cycle 0: (texel 1 − texel 0) × LOD fraction + texel 0; cycle 1 passes it on.
    const model::Cycle blendLevels = {model::Texel1, model::Texel0, model::LODFraction, model::Texel0,
                                      model::ZeroD,  model::ZeroD,  model::ZeroD,       model::Texel0};
    const struct {
        const char* name;
        int step;  // texels per pixel in 5.10
        uint32_t mode;
    } rows[] = {
        {"sharpen at three quarters of a texel extrapolates away from the second level", 3 * kOne / 4, kSharpen},
        {"sharpen at half a texel", kOne / 2, kSharpen},
        {"sharpen leaves two and a half texels alone", 2 * kOne + kOne / 2, kSharpen},
        {"detail at half a texel mixes the detail texture into the first level", kOne / 2, kDetail},
        {"detail at a quarter of a texel keeps more of the detail texture", kOne / 4, kDetail},
        {"detail at one and a half texels: the first and second levels", kOne + kOne / 2, kDetail},
        {"detail at two and a half texels: the second and third levels", 2 * kOne + kOne / 2, kDetail},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool detail = row.mode == kDetail;
        // Without a detail texture the list starts at tile 1, so that the 16-texel level is the
        // first tile the shader sees.
        const int first = detail ? 0 : 1;
        const int count = 4 - first;
        testing::RasterDraw d = rectangleDraw({0, 0, row.step, row.step});
        for (int i = first; i < 4; i++) {
            testing::RasterDrawTile drawn = drawTile(tiles[i], uint32_t(sizes[i]), uint32_t(sizes[i]));
            drawn.texture = images[i].get();
            d.tiles.push_back(drawn);
        }
        model::pack(blendLevels, kCombined, d.description.combinerL, d.description.combinerH);
        // The mode is set along with the level of detail bit and two cycles, as the first cycle
        // mixes the tiles and the second passes the result on.
        d.description.otherModeH = kCycleTwo | kLOD | row.mode | kTextureFilter;
        // The tiles' modes and shifts differ, so the render flags cannot carry them.
        d.description.flags = kSmooth | kUsesTexel0 | kUsesTexel1 | kUpscaled2D | kDynamicTiles;
        const std::vector<uint32_t> pixels = drawRaster(*uber, d);

        // Told how many tiles were pushed, four with the detail texture and three without. The
        // smallest step, a quarter of a texel, is 256 >> 5 = 8 in 32nds.
        const model::LevelOfDetail lod = model::levelOfDetail(row.step >> 5, count, row.mode == kSharpen, detail);
        expectPixels(
            pixels, kWidth, kHeight,
            [&](int x, int y) {
                const int s = model::rectangleCoordinate(0, row.step, x);
                const int t = model::rectangleCoordinate(0, row.step, y);
                model::Pixel p = {};
                // The level indices count from the first tile pushed, so the offset is added to
                // find the same tile in the full array.
                p.texel0 = model::sampleTile(tiles[first + lod.tile0], s, t, Filter::Point);
                p.texel1 = model::sampleTile(tiles[first + lod.tile1], s, t, Filter::Point);
                p.lodFraction = lod.fraction;
                return written(model::combine(true, blendLevels, kCombined, p));
            },
            0);
    }
    expectNoValidationMessages();
}

// Draws each tile twice, once from a decoded texture and once from the bytes of TMEM, and requires
// identical images. The decoding pass serves as the reference here instead of the model.
TEST_F(RasterTexturing, TilesReadStraightFromTMEMMatchTheSameTextureDecoded) {
    uint8_t tmem[4096];
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (uint8_t& byte : tmem) byte = uint8_t(random());
    auto tmemImage = makeTMEM(tmem);

    const struct {
        const char* name;
        // Address and stride are in bytes. The last row starts 24 bytes before the end of the 4096
        // with a stride of 8, so three of its eight texel rows fit and the others continue from
        // the beginning.
        uint32_t fmt, siz, address, stride, palette;
        uint32_t tlut;  // other-mode palette bits
        Filter filter;
    } rows[] = {
        {"16-bit RGBA with its odd rows swapped", 0, 2, 256, 16, 0, 0, Filter::Point},
        {"16-bit RGBA, three-point", 0, 2, 256, 16, 0, 0, Filter::ThreePoint},
        {"32-bit RGBA split between the halves", 0, 3, 512, 16, 0, 0, Filter::Point},
        {"8-bit IA", 3, 1, 64, 8, 0, 0, Filter::ThreePoint},
        {"4-bit CI through an RGBA16 palette", 2, 0, 128, 8, 5, kTLUTRGBA16, Filter::Point},
        {"a texture wrapping past the end of TMEM", 4, 1, 4072, 8, 0, 0, Filter::Point},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The texture cache's decoded texture of the tile: the shader library's decoding pass.
        auto decoded = makeTexture2D(8, 8, RenderFormat::R32G32B32A32_FLOAT,
                                     RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        // The one palette mode used in the rows is 2 << 14, which is this same 0x8000; tiles
        // without a palette pass 0.
        const uint32_t tlut = row.tlut != 0 ? 0x8000u : 0u;
        decodeTexture(tmemImage.get(), decoded.get(),
                      {{8, 8}, row.fmt, row.siz, row.address, row.stride, tlut, row.palette});

        model::Tile tile;
        tile.masks = tile.maskt = 3;
        std::vector<uint32_t> results[2];
        for (int raw = 0; raw < 2; raw++) {
            // Starts almost three texels left of the tile with uneven steps, so the drawing
            // crosses the wrapping edge and the three-point rows get varying fractions.
            testing::RasterDraw d = rectangleDraw({-3 * 32 + 5, 7, 900, 800});
            testing::RasterDrawTile drawn = drawTile(tile, 8, 8);
            drawn.tile.fmt = row.fmt;
            drawn.tile.siz = row.siz;
            drawn.tile.address = row.address;
            drawn.tile.stride = row.stride;
            drawn.tile.palette = row.palette;
            drawn.texture = decoded.get();
            // The second draw loses its decoded texture, so it can take its texels only from the
            // TMEM image. The tile flag here and kTMEMOverflow in the render flags are set
            // together.
            if (raw == 1) {
                drawn.gpu.flags = kGPUTileRawTMEM;
                drawn.tmem = tmemImage.get();
                drawn.texture = nullptr;
            }
            d.tiles.push_back(drawn);
            model::pack(kTexel, kTexel, d.description.combinerL, d.description.combinerH);
            d.description.otherModeH = kTextureFilter | row.tlut | (row.filter == Filter::Point ? 0u : kBilerp);
            d.description.flags =
                kSmooth | kUsesTexel0 | tileModes(tile) << 9 | kUpscaled2D | (raw == 1 ? kTMEMOverflow : 0u);
            results[raw] = drawRaster(*uber, d);
        }
        int mismatches = 0;
        for (size_t i = 0; i < results[0].size(); i++) {
            // Both paths must agree to the bit, with no allowance even for filtered rows. The
            // index is turned back into a position for the message.
            if (results[0][i] != results[1][i] && mismatches++ < 3) {
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": from TMEM "
                              << describeColor(results[1][i]) << ", decoded " << describeColor(results[0][i]);
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Both read the texture, not the dummy's zeros.
        EXPECT_NE(results[0][0], rgba(0, 0, 0, 255));
    }
    expectNoValidationMessages();
}

// Each row draws the same image at one texel per pixel and differs in how the texel is processed
// after sampling, so the expected value depends on the sampled texel alone.
TEST_F(RasterTexturing, ConvertAndChromaKeyMatchTheConsole) {
    const std::vector<uint32_t> texels = makeTexels(16, 16, 2);
    const std::vector<Color> colors = colorsOf(texels);
    auto image = makeImage(16, 16, texels);
    model::Tile tile;
    tile.masks = tile.maskt = 4;
    tile.texels = &colors;
    tile.width = 16;
    // The console library's YUV to RGB coefficients; K1 and K2 negative.
    const int convertK[6] = {175, -43 & 0x1FF, -89 & 0x1FF, 222, 114, 42};
    // Cycle 0 of the YUV conversion: (texel 1 − K4) × K5 + texel 1.
    const model::Cycle yuvToRGB = {model::Texel1, model::K4,    model::K5,    model::Texel1,
                                   model::ZeroD,  model::ZeroD, model::ZeroD, model::Texel1};
    // Keyed on the red and green of texel (5, 3), blue ignored.
    const Color key = colors[3 * 16 + 5];
    // Must equal the memory colour that the key row expects to see where nothing is drawn; it is
    // set on the draw below.
    const uint32_t memory = rgba(1, 2, 3, 4);

    const struct {
        const char* name;
        bool twoCycles;
        uint32_t omH;
        model::Cycle c0, c1;
        // The key's scale for red, green and blue; zero takes a channel out of the comparison.
        int keyScale[3];
        std::function<uint32_t(const Color& texel)> expected;
    } rows[] = {
        {"one cycle converts texel 0",
         false,
         kTextureConvert,
         kTexel,
         kTexel,
         {0, 0, 0},
         [&](const Color& texel) {
             model::Pixel p = {};
             // One cycle runs only the conversion; the combiner then passes the converted texel
             // through, with no K4 or K5 term.
             p.texel0 = model::convert(texel, convertK);
             return written(model::combine(false, kTexel, kTexel, p));
         }},
        {"two cycles convert the first cycle's texel and finish with K4 and K5",
         true,
         kCycleTwo | kTextureFilterConvert,
         yuvToRGB,
         kCombined,
         {0, 0, 0},
         [&](const Color& texel) {
             model::Pixel p = {};
             // The first unit filters and the second converts the same texel, so the combiner sees
             // the original as texel 0 and the converted colour as texel 1.
             p.texel0 = texel;
             p.texel1 = model::convert(texel, convertK);
             p.k4 = convertK[4];
             p.k5 = convertK[5];
             return written(model::combine(true, yuvToRGB, kCombined, p));
         }},
        // A step of one texel is within the key (15 × 17 and 14 × 18 stay below 256), two are not.
        {"chroma key leaves colours within the key undrawn",
         false,
         kTextureFilter | kChromaKey,
         kTexel,
         kTexel,
         {17, 18, 0},
         [&](const Color& texel) {
             // Within one unit of 8.8 on every channel the scale does not ignore.
             const bool keyed =
                 std::abs(texel.c[0] - key.c[0]) * 17 < 256 && std::abs(texel.c[1] - key.c[1]) * 18 < 256;
             // A keyed pixel keeps the whole of memory, its alpha of 4 included.
             return keyed ? memory : written(texel);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::RasterDraw d = rectangleDraw({0, 0, kOne, kOne});
        testing::RasterDrawTile drawn = drawTile(tile, 16, 16);
        drawn.texture = image.get();
        d.tiles.push_back(drawn);
        // Copies all six coefficients. The negative ones are stored in nine bits of two's
        // complement, so -43 is 469 and -89 is 423.
        std::memcpy(d.rdp.convertK, convertK, sizeof(convertK));
        for (int i = 0; i < 3; i++) {
            // A centre blue far from the texels': the scale of zero ignores it.
            d.rdp.keyCenter[i] = float(i == 2 ? (key.c[2] + 100) & 0xFF : key.c[i]) / 255.0f;
            // The scale is divided by 255 like the centre, so the 17 of the red channel reaches
            // the shader as one fifteenth.
            d.rdp.keyScale[i] = float(row.keyScale[i]) / 255.0f;
        }
        model::pack(row.c0, row.c1, d.description.combinerL, d.description.combinerH);
        d.description.otherModeH = row.omH;
        // Bits 9 to 12 carry the first tile's modes and 13 to 16 the second's. The second texel is
        // enabled for the two-cycle row, whose combiner reads it.
        d.description.flags = kSmooth | kUsesTexel0 | (row.twoCycles ? kUsesTexel1 : 0u) | tileModes(tile) << 9 |
                              tileModes(tile) << 13 | kUpscaled2D;
        d.memory = memory;
        const std::vector<uint32_t> pixels = drawRaster(*uber, d);
        int keyedPixels = 0;
        expectPixels(
            pixels, kWidth, kHeight,
            [&](int x, int y) {
                // A whole texel is 32 in the sampling coordinate, so pixel (x, y) expects texel
                // (x, y), matching the rectangle's start at zero and steps of kOne.
                const uint32_t want = row.expected(model::sampleTile(tile, x * 32, y * 32, Filter::Point));
                // The comparison cannot mistake a drawn pixel for a keyed one, because a written
                // colour has alpha 255 and memory has 4.
                keyedPixels += want == memory ? 1 : 0;
                return want;
            },
            0);
        // The key row keys the texel and its eight neighbours, nothing else.
        if ((row.omH & kChromaKey) != 0) {
            // Red differs by 15 per column and green by 14 per row, so columns 4 to 6 and rows 2
            // to 4 stay within the key: 3 * 3 = 9. Two columns away the product is 30 * 17 = 510,
            // far above 256.
            EXPECT_EQ(keyedPixels, 9);
        }
    }
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
