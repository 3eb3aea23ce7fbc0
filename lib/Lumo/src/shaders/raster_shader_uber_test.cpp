// The ubershader on the CPU driver: full-target rectangles drawn with one draw's combiner and
// blender settings, compared with a small model of the RDP's colour combiner and blender; and
// the creation threads, which must make all eight pipelines whatever their number.
#include "lumo/shaders/raster_shader_uber.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/workload.hpp"
#include "raster_draw.hpp"
#include "rdp_model.hpp"

namespace Lumo {
namespace {

using namespace tessera;
using tessera::testing::describeColor;
using tessera::testing::rgba;

namespace model = testing::rdp_model;

// --- The GPU side ----------------------------------------------------------------------------

constexpr uint32_t kSide = 8;
// This bit goes with kTextureFilter in the high other-mode word, kForceBlend belongs to the low
// one, and kSmooth, kUsesTexel0 and kTileClamps are render flags. The three words overlap in
// value, so a constant put in the wrong word sets an unrelated bit.
constexpr uint32_t kCycleTwo = 1u << 20;
constexpr uint32_t kForceBlend = 1u << 14;
constexpr uint32_t kSmooth = 1u << 3;
constexpr uint32_t kUsesTexel0 = 1u << 17;
// Both texture units filter rather than convert.
constexpr uint32_t kTextureFilter = 6u << 9;
// Tile 0 clamps on both axes (render flags bits 9-12).
constexpr uint32_t kTileClamps = (2u | 2u << 2) << 9;

// Arguments come cycle by cycle but are stored selector by selector, cycle 0 in the higher two
// bits of each pair. The values are not masked, so each must be 0 to 3. blenderWord(0, 0, 1, 0, 0,
// 0, 1, 0) sets bits 22 and 20, which is 0x00500000.
uint32_t blenderWord(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                     uint32_t b1) {
    return p0 << 30 | p1 << 28 | a0 << 26 | a1 << 24 | m0 << 22 | m1 << 20 | b0 << 18 | b1 << 16;
}

// The model works on 0 to 255 and the shader's constants on 0 to 1; 255 maps to exactly 1.0.
float unit(int v) { return float(v) / 255.0f; }

// One draw and the rule for its result. The rule is a plain function pointer that gets the row
// back as an argument, so the same function serves several rows with different colours.
struct Row {
    const char* name;
    bool twoCycles;
    // One-cycle rows give the same cycle twice, so both halves of the packed combiner agree.
    model::Cycle c0, c1;
    uint32_t omL;
    model::Color prim, env, shade, fog, blendColor;
    uint32_t memory;  // the target's colour before the draw
    // What the draw leaves: computed from the model for each pixel.
    uint32_t (*expected)(const Row& row, const model::Pixel& pixel, uint32_t memory);
    // The largest difference allowed on each channel, alpha included; 0 asks for an exact match.
    int tolerance;
};

// The casts keep the low eight bits, so a channel of 256 would become 0: the colour must already
// be clamped to 0 to 255. This overload packs a colour, while model::pack as called in draw packs
// two combiner cycles.
uint32_t pack(const model::Color& color) {
    return rgba(uint8_t(color.c[0]), uint8_t(color.c[1]), uint8_t(color.c[2]), uint8_t(color.c[3]));
}

// Index 0 is red in the lowest byte and index 3 is alpha in the highest, the byte that holds the
// coverage in a render target.
uint32_t channel(uint32_t color, int index) { return (color >> (8 * index)) & 0xFFu; }

// Runs the combiner alone, so the expectations below differ only in what happens to its result
// afterwards.
model::Color combined(const Row& row, const model::Pixel& pixel) {
    return model::combine(row.twoCycles, row.c0, row.c1, pixel);
}

// Opaque draws write the combined colour and full coverage.
uint32_t opaque(const Row& row, const model::Pixel& pixel, uint32_t) {
    // The combiner's alpha does not reach the target here: that byte stores coverage, and a fully
    // covered opaque pixel leaves 255.
    model::Color c = combined(row, pixel);
    c.c[3] = 255;
    return pack(c);
}

// Fog first (shade alpha weighs the fog colour), then the surface passes the result through.
uint32_t fogged(const Row& row, const model::Pixel& pixel, uint32_t) {
    const model::Color c = combined(row, pixel);
    model::Color out{};
    for (int ch = 0; ch < 3; ch++) out.c[ch] = model::blend(row.fog.c[ch], c.c[ch], pixel.shade.c[3]);
    out.c[3] = 255;
    return pack(out);
}

// The combined alpha is the weight of the new colour against memory. With makeTexels it runs from
// 40 in column 0 to 215 in column 7, so each column checks another weight.
uint32_t translucent(const Row& row, const model::Pixel& pixel, uint32_t memory) {
    const model::Color c = combined(row, pixel);
    model::Color out{};
    for (int ch = 0; ch < 3; ch++) out.c[ch] = model::blend(c.c[ch], int(channel(memory, ch)), c.c[3]);
    out.c[3] = 255;
    return pack(out);
}

// A pixel rejected by the alpha comparison keeps its coverage byte as well as its colour.
uint32_t untouched(const Row&, const model::Pixel&, uint32_t memory) { return memory; }

// Coverage wrap with every pixel fully covered adds eight of eight: the stored coverage is unchanged.
uint32_t wrapped(const Row& row, const model::Pixel& pixel, uint32_t memory) {
    // The colour comes from the opaque result and the top byte from memory. For 0x60 the coverage
    // is 0x60 modulo 8 = 0, and 0 + 8 wraps to 0 again.
    return (opaque(row, pixel, memory) & 0x00FFFFFFu) | (memory & 0xFF000000u);
}

// Fixture that turns a Row into a draw of one textured rectangle. The device, the library and
// drawRaster come from the base class. A test has to call makeTexels before draw or texelAt,
// because both read the image from the shared vector, which starts empty.
class RasterUbershader : public testing::RasterDrawTest {
protected:
    std::vector<uint32_t> texels;  // the tile's 8×8 image

    void makeTexels() {
        texels.resize(kSide * kSide);
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                // Red follows x, green follows y and blue falls with their product, so a swapped
                // axis or a shifted texel changes the colour. Nothing wraps: red ends at 231,
                // green at 213, blue at 108 and alpha at 215.
                texels[y * kSide + x] =
                    rgba(uint8_t(x * 32 + 7), uint8_t(y * 30 + 3), uint8_t(255 - x * y * 3), uint8_t(40 + x * 25));
            }
        }
    }

    // The model's view of the texel that the rectangle samples at the same pixel, unpacked into
    // integers.
    model::Color texelAt(uint32_t x, uint32_t y) const {
        const uint32_t t = texels[y * kSide + x];
        return {{int(channel(t, 0)), int(channel(t, 1)), int(channel(t, 2)), int(channel(t, 3))}};
    }

    // The rectangle covers the target; texture coordinates equal to positions sample texel (x, y)
    // at pixel (x, y).
    std::vector<uint32_t> draw(const RasterShaderUber& uber, const Row& row, RenderTexture* into = nullptr) {
        testing::RasterDraw d;
        // The row's 8-bit colours become floats here; the model is given the integers themselves,
        // so both sides start from the same values.
        for (int i = 0; i < 4; i++) {
            d.rdp.primColor[i] = unit(row.prim.c[i]);
            d.rdp.envColor[i] = unit(row.env.c[i]);
            d.rdp.fogColor[i] = unit(row.fog.c[i]);
            d.rdp.blendColor[i] = unit(row.blendColor.c[i]);
            d.shade[i] = unit(row.shade.c[i]);
        }
        // The tile below keeps only a raw pointer to this texture, so it has to stay alive until
        // drawRaster returns.
        auto texture = makeImage(kSide, kSide, texels);
        testing::RasterDrawTile tile;
        tile.tile.fmt = 0;
        tile.tile.siz = 3;
        tile.tile.shifts = 1.0f;
        tile.tile.shiftt = 1.0f;
        // Tile corners are in quarter texels and name the last texel: (8 - 1) * 4 = 28 is texel 7.
        tile.tile.lrs = float((kSide - 1) * 4);
        tile.tile.lrt = float((kSide - 1) * 4);
        tile.tile.cms = tile.tile.cmt = 2;  // no mask: the tile clamps
        tile.gpu.tcScale[0] = tile.gpu.tcScale[1] = 1.0f;
        tile.gpu.ulScale[0] = tile.gpu.ulScale[1] = 1.0f;
        tile.gpu.texelMask[0] = tile.gpu.texelMask[1] = 0xFFFFFFFFu;
        tile.gpu.textureDimensions[0] = tile.gpu.textureDimensions[1] = float(kSide);
        tile.gpu.textureDimensions[2] = 1.0f;
        tile.texture = texture.get();
        d.tiles.push_back(tile);
        model::pack(row.c0, row.c1, d.description.combinerL, d.description.combinerH);
        d.description.otherModeL = row.omL;
        d.description.otherModeH = (row.twoCycles ? kCycleTwo : 0) | kTextureFilter;
        // The clamp modes are given twice, in the tile's cms and cmt and in these flags, and the
        // two must agree.
        d.description.flags = kSmooth | kUsesTexel0 | kTileClamps;
        d.width = d.height = kSide;
        d.rect[2] = d.rect[3] = d.texcoords[2] = d.texcoords[3] = float(kSide);
        d.memory = row.memory;
        // A caller that passes its own target can go on using the drawn image after the pixels are
        // returned, as the write-back test does.
        return drawRaster(uber, d, into);
    }
};

using model::Cycle;
using namespace model;

// Colour and alpha of one cycle: (a − b) × c + d for both.
constexpr Cycle kShade = {ZeroA, ZeroA, ZeroC, Shade, ZeroD, ZeroD, ZeroD, Shade};
// The zero is named by slot: colour a and b take ZeroA, c takes ZeroC and d takes ZeroD, while
// every alpha slot takes ZeroD.
constexpr Cycle kTexelShade = {Texel0, ZeroA, Shade, ZeroD, Texel0, ZeroD, Shade, ZeroD};
// Interpolates from the environment at texel 0 to the primitive at texel 255. In the first test
// green is 40 - 220 = -180, so the difference has to stay signed.
constexpr Cycle kPrimEnvTexel = {Primitive, Environment, Texel0, Environment,
                                 Primitive, Environment, Texel0, Environment};
// Meant for the second cycle, where Combined is the first cycle's output.
constexpr Cycle kCombinedPrim = {Combined, ZeroA, Primitive, ZeroD, Combined, ZeroD, Primitive, ZeroD};
constexpr Cycle kOneMinusTexel = {One, Texel0, Shade, ZeroD, One, Texel0, Shade, ZeroD};
// With the colours of the first test red gives 200 + 30 = 230 and blue 120 + 60 = 180, while green
// gives 40 + 220 = 260 and must stop at 255 instead of wrapping to 4.
constexpr Cycle kPrimPlusEnv = {One, ZeroA, Primitive, Environment, ZeroD, ZeroD, ZeroD, Primitive};
// Passes alpha through as well, which makes the texel's alpha the blending weight in the
// translucent row.
constexpr Cycle kTexel = {ZeroA, ZeroA, ZeroC, Texel0, ZeroD, ZeroD, ZeroD, Texel0};

TEST_F(RasterUbershader, FullTargetRectanglesMatchTheConsolesCombinerAndBlender) {
    RenderMultisampling single;
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, single, *library, 4);
    uber.waitForPipelineCreation();
    // A fatal check, so that no draw below runs with a null pipeline.
    for (uint32_t i = 0; i < RasterShaderUber::kPipelineCount; i++) ASSERT_NE(uber.pipelines[i], nullptr) << i;
    makeTexels();

    // Blender words: pixel × its alpha over memory; fog by shade alpha then the surface itself.
    const uint32_t overMemory = blenderWord(0, 0, 1, 0, 0, 0, 1, 0) | kForceBlend;
    // The first cycle takes the fog colour (3) weighted by shade alpha (2). The second weighs its
    // first input by zero (3) and its second by one (2); both inputs are the first cycle's result,
    // which therefore comes out unchanged.
    const uint32_t fogThenSurface = blenderWord(3, 2, 0, 0, 0, 3, 0, 2) | kForceBlend;
    // Compares the pixel's alpha with the blend colour's. The shade alpha is 96, so a blend alpha
    // of 97 rejects the pixel and 96 lets it through: equality passes.
    const uint32_t alphaThreshold = 1u;
    const uint32_t coverageWrap = 1u << 8;
    const Color grey = {{90, 100, 110, 255}};
    const Color prim = {{200, 40, 120, 255}};
    const Color env = {{30, 220, 60, 128}};
    const Color shade = {{180, 150, 60, 96}};
    const Color fog = {{20, 40, 250, 255}};
    // The coverage byte is 0x60, neither 0 nor 255, so a byte left alone can be told from one that
    // was cleared or filled.
    const uint32_t memory = rgba(10, 200, 70, 0x60);
    const Row rows[] = {
        {"shade", false, kShade, kShade, 0, prim, env, shade, fog, grey, memory, opaque, 0},
        {"texel0 times shade", false, kTexelShade, kTexelShade, 0, prim, env, shade, fog, grey, memory, opaque, 0},
        {"prim minus env times texel0 plus env", false, kPrimEnvTexel, kPrimEnvTexel, 0, prim, env, shade, fog, grey,
         memory, opaque, 0},
        {"one minus texel0 times shade", false, kOneMinusTexel, kOneMinusTexel, 0, prim, env, shade, fog, grey, memory,
         opaque, 0},
        {"prim plus env saturates at 255", false, kPrimPlusEnv, kPrimPlusEnv, 0, prim, env, shade, fog, grey, memory,
         opaque, 0},
        {"two cycles, the second scaling the first, fogged", true, kTexelShade, kCombinedPrim, fogThenSurface, prim,
         env, shade, fog, grey, memory, fogged, 1},
        // Memory is blended by the device's fixed-function unit, which rounds where the RDP truncates
        // and on the CPU driver carries its own 8-bit rounding of the weight.
        {"translucent texel over memory", false, kTexel, kTexel, overMemory, prim, env, shade, fog, grey, memory,
         translucent, 2},
        {"alpha below the blend alpha writes nothing",
         false,
         kShade,
         kShade,
         alphaThreshold,
         prim,
         env,
         shade,
         fog,
         {{0, 0, 0, 97}},
         memory,
         untouched,
         0},
        {"alpha at the blend alpha is drawn",
         false,
         kShade,
         kShade,
         alphaThreshold,
         prim,
         env,
         shade,
         fog,
         {{0, 0, 0, 96}},
         memory,
         opaque,
         0},
        {"coverage wrap keeps the stored coverage", false, kShade, kShade, coverageWrap, prim, env, shade, fog, grey,
         memory, wrapped, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint32_t> pixels = draw(uber, row);
        int mismatches = 0;
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                // Pixel takes primitive, shade, environment in that order, unlike Row, which lists
                // the environment before the shade. The members not given here are zero.
                const Pixel pixel = {texelAt(x, y), row.prim, row.shade, row.env};
                const uint32_t want = row.expected(row, pixel, row.memory);
                const uint32_t got = pixels[y * kSide + x];
                bool near = true;
                for (int ch = 0; ch < 4; ch++) {
                    near = near && std::abs(int(channel(got, ch)) - int(channel(want, ch))) <= row.tolerance;
                }
                // The count rises only for a pixel that differs, because && skips the increment
                // otherwise. Three are described, and the rest are still counted for the check
                // below.
                if (!near && mismatches++ < 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << describeColor(got) << ", model "
                                  << describeColor(want);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    expectNoValidationMessages();
}

// The target keeps a pixel's coverage as its alpha byte modulo 8. Every pixel of a full-target
// rectangle covers all eight samples; the write-back then stores the coverage's top bit as the
// alpha bit of 16-bit pixels and the alpha byte itself in 32-bit ones.
TEST_F(RasterUbershader, CoverageDestinationsKeepTheConsolesCoverageThroughTheWriteBack) {
    RenderMultisampling single;
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, single, *library, 4);
    uber.waitForPipelineCreation();
    makeTexels();
    RenderWorker worker(device.get(), "Coverage Worker", RenderCommandListType::DIRECT);

    const uint32_t colorOnCoverage = 1u << 7;
    // Each row is drawn into a target with a known coverage, read back, and then written to memory
    // in two pixel sizes, so that one draw checks the blender and both write-backs.
    const struct {
        const char* name;
        CoverageDestination mode;
        uint32_t extraOtherModeL;
        // The low three bits are the coverage before the draw and the upper bits are filler: 0x63
        // holds 3, 0x35 holds 5 and 0x3A holds 2.
        uint8_t memoryAlpha;
    } rows[] = {
        {"clamp saturates coverage 3 at full", CoverageDestination::Clamp, 0, 0x63},
        {"clamp from no coverage reaches full", CoverageDestination::Clamp, 0, 0x60},
        {"wrap of a full pixel keeps coverage 3, alpha bit clear", CoverageDestination::Wrap, 0, 0x63},
        {"wrap of a full pixel keeps coverage 6, alpha bit set", CoverageDestination::Wrap, 0, 0x66},
        {"wrap with colour only on overflow draws a full pixel", CoverageDestination::Wrap, colorOnCoverage, 0x35},
        {"full stores full over coverage 2", CoverageDestination::Full, 0, 0x62},
        {"save keeps coverage 5, alpha bit set", CoverageDestination::Save, 0, 0x65},
        {"save keeps coverage 2, alpha bit clear", CoverageDestination::Save, 0, 0x3A},
    };
    const Color grey = {{90, 100, 110, 255}};
    const Color prim = {{200, 40, 120, 255}};
    const Color env = {{30, 220, 60, 128}};
    const Color shade = {{181, 150, 61, 96}};
    const Color fog = {{20, 40, 250, 255}};
    // The images do not overlap: the 16-bit one takes 128 bytes from 0x1000 and the 32-bit one 256
    // bytes from 0x2000, both inside the 0x4000 bytes of memory.
    const uint32_t address16 = 0x1000, address32 = 0x2000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t omL = uint32_t(row.mode) << 8 | row.extraOtherModeL;
        const uint32_t memory = rgba(10, 200, 70, row.memoryAlpha);
        // The last two fields only complete the structure; draw does not read them, and the
        // expected values are worked out in the loop below.
        const Row drawn = {row.name, false, kTexelShade, kTexelShade, omL,    prim, env,
                           shade,    fog,   grey,        memory,      opaque, 0};
        RenderTarget target(address16, uint32_t(RenderTargetUsage::Color), single, false);
        target.resize(&worker, kSide, kSide);
        ASSERT_FALSE(target.isEmpty());
        // The checks on the returned pixels take them apart as four 8-bit channels, which holds
        // only for this format.
        ASSERT_EQ(target.format, RenderFormat::R8G8B8A8_UNORM);
        const std::vector<uint32_t> pixels = draw(uber, drawn, target.texture.get());

        // The same target written back into a 16-bit and a 32-bit framebuffer, without dither.
        std::vector<uint8_t> rdram(0x4000);
        FramebufferManager manager;
        Framebuffer& fb16 = manager.get(address16, 2, kSide, kSide);
        Framebuffer& fb32 = manager.get(address32, 3, kSide, kSide);
        for (Framebuffer* fb : {&fb16, &fb32}) {
            fb->fmt = 0;
            fb->ditherCounts[3] = 1;
            {
                // The block ends the execution's lifetime before copyReadbackToRAM reads what the
                // copy has produced.
                RenderWorkerExecution execution(&worker);
                fb->copyTargetToReadback(&worker, &target, kSide, 0, kSide, 0, 1, library.get());
            }
            fb->copyReadbackToRAM(rdram.data(), kSide, 0, kSide);
        }
        std::vector<uint8_t> words16(kSide * kSide * 2), words32(kSide * kSide * 4);
        rdramToN64(rdram.data(), address16, uint32_t(words16.size()), words16.data());
        rdramToN64(rdram.data(), address32, uint32_t(words32.size()), words32.data());

        // All eight samples are covered. Wrapping adds them to the old value, so 3 + 8 = 11 leaves
        // 3, whose top bit is clear, and 6 + 8 = 14 leaves 6, whose top bit is set.
        const int coverage = storedCoverage(row.mode, row.memoryAlpha & 7, 8);
        int mismatches = 0;
        for (uint32_t i = 0; i < kSide * kSide; i++) {
            const uint32_t x = i % kSide, y = i / kSide;
            const Pixel pixel = {texelAt(x, y), prim, shade, env};
            const Color color = combine(false, kTexelShade, kTexelShade, pixel);
            const uint32_t got = pixels[i];
            const uint16_t want16 = rgba16(color, coverage);
            // The console's order puts the high byte first, so the value is assembled by hand and
            // does not depend on the host's byte order.
            const uint16_t got16 = uint16_t(words16[2 * i] << 8 | words16[2 * i + 1]);
            const uint8_t* got32 = &words32[4 * i];
            // In the target only the low three alpha bits are compared, since the model predicts
            // the coverage and not the bits above it.
            bool same = int(channel(got, 0)) == color.c[0] && int(channel(got, 1)) == color.c[1] &&
                        int(channel(got, 2)) == color.c[2] && int(channel(got, 3) & 7) == coverage;
            same = same && got16 == want16;
            // The 32-bit pixel must repeat the target's whole alpha byte, so this compares with
            // what was drawn instead of the model.
            same = same && got32[0] == color.c[0] && got32[1] == color.c[1] && got32[2] == color.c[2] &&
                   got32[3] == channel(got, 3);
            if (!same && mismatches++ < 3) {
                // The bytes are cast to int because a stream would print a uint8_t as a character.
                ADD_FAILURE() << "pixel " << x << "," << y << ": target " << describeColor(got) << ", 16-bit 0x"
                              << std::hex << got16 << " (model 0x" << want16 << "), 32-bit 0x" << int(got32[0]) << ","
                              << int(got32[1]) << "," << int(got32[2]) << "," << int(got32[3]) << std::dec
                              << ", model colour " << color.c[0] << "," << color.c[1] << "," << color.c[2]
                              << " coverage " << coverage;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    expectNoValidationMessages();
}

TEST_F(RasterUbershader, EveryThreadCountCreatesAllEightPipelinesAndTheSharedLayout) {
    const struct {
        const char* name;
        // Eight pipelines are shared out among this many threads: with six, two of them have to
        // make a second one, and with twenty, twelve would have nothing to do.
        uint32_t threads;
        bool multisample;
    } rows[] = {
        {"one thread creates them in order", 1, false},
        {"six threads, two of them creating twice", 6, false},
        {"more threads than pipelines use eight", 20, false},
        {"multisampled program", 3, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RenderMultisampling multisampling;
        multisampling.sampleCount = row.multisample ? 4 : 1;
        RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, multisampling, *library, row.threads);
        uber.waitForPipelineCreation();
        uber.waitForPipelineCreation();  // a second wait returns at once
        EXPECT_NE(uber.pipelineLayout, nullptr);
        for (uint32_t i = 0; i < RasterShaderUber::kPipelineCount; i++) EXPECT_NE(uber.pipelines[i], nullptr) << i;
        // The three flags select the index as binary digits: the first and third are set, worth 1
        // and 4, and the middle one, worth 2, is clear, which gives 5.
        EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
    }
    expectNoValidationMessages();
}

TEST_F(RasterUbershader, AnotherShaderFormatMakesNothingAndDoesNotWait) {
    RasterShaderUber uber(device.get(), RenderShaderFormat::DXIL, RenderMultisampling(), *library, 4);
    // Returning at all is part of the test: a wait for pipelines that nobody creates would hang
    // here.
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    for (const auto& pipeline : uber.pipelines) EXPECT_EQ(pipeline, nullptr);
}

TEST_F(RasterUbershader, TheCacheMakesANewUbershaderOnEverySetupAndFindsNoSpecialisedShader) {
    RasterShaderCache cache(2, 3);
    EXPECT_EQ(cache.getUber(), nullptr);
    RenderMultisampling multisampling;
    cache.setup(device.get(), RenderShaderFormat::SPIRV, *library, multisampling);
    // Used only before the next set-up, which replaces the ubershader; after that this pointer
    // must not be followed.
    RasterShaderUber* first = cache.getUber();
    ASSERT_NE(first, nullptr);
    // A change of multisampling: the next set-up replaces the ubershader while the first may still
    // be creating its pipelines.
    multisampling.sampleCount = 4;
    cache.setup(device.get(), RenderShaderFormat::SPIRV, *library, multisampling);
    ASSERT_NE(cache.getUber(), nullptr);
    EXPECT_EQ(cache.multisampling().sampleCount, 4u);
    // Creation runs on other threads, so the pipelines are looked at only after this wait.
    cache.getUber()->waitForPipelineCreation();
    for (const auto& pipeline : cache.getUber()->pipelines) EXPECT_NE(pipeline, nullptr);
    ShaderDescription description;
    description.otherModeH = kCycleTwo;
    EXPECT_EQ(cache.getSpecializedShader(description), nullptr);
    // The failed lookup must not have added an entry for the description either.
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
