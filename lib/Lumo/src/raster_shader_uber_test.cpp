// The ubershader on the CPU driver: full-target rectangles drawn with one draw's combiner and
// blender settings, compared with a small model of the RDP's colour combiner and blender; and
// the creation threads, which must make all eight pipelines whatever their number.
#include "lumo/raster_shader_uber.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "lumo/descriptor_sets.hpp"
#include "lumo/draw_call.hpp"
#include "lumo/framebuffer_renderer.hpp"
#include "lumo/raster_shader_cache.hpp"
#include "lumo/workload.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;
using tessera::testing::describeColor;
using tessera::testing::rgba;

// --- The console's combiner and blender, one pixel at a time ---------------------------------

namespace model {

// Channels are `int` because `runCycle` stores raw 9-bit results here, up to 0x1FF; `combine`
// brings them back to 0-255.
struct Color {
    int c[4];  // r, g, b, a in 0-255
};

// Selector values of the set-combine command.
enum Mux : uint32_t {
    // The code for zero depends on the slot because the fields differ in width: four bits for
    // colour a and b, five for colour c, three for colour d and the alphas. Each zero code here is
    // the largest value its field holds.
    Combined = 0,
    Texel0 = 1,
    Texel1 = 2,
    Primitive = 3,
    Shade = 4,
    Environment = 5,
    One = 6,
    ZeroA = 15,  // colour a and b
    ZeroC = 31,  // colour c
    ZeroD = 7,   // colour d and every alpha input
};

// The cycle constants further down fill these by position, so the order of the members matters.
struct Cycle {
    uint32_t a, b, c, d;      // colour
    uint32_t aa, ab, ac, ad;  // alpha
};

// The command's two words as the game writes them.
void pack(const Cycle& c0, const Cycle& c1, uint32_t& high, uint32_t& low) {
    // The fields of the two cycles are interleaved, and cycle 1's a and c sit in this word while
    // its b and d sit in the other. With `kTexelShade` in both cycles, `high` is 0x121824 and
    // `low` is 0xFF33FFFF. The top eight bits of `high` stay zero.
    high = (c0.a & 0xF) << 20 | (c0.c & 0x1F) << 15 | (c0.aa & 7) << 12 | (c0.ac & 7) << 9 | (c1.a & 0xF) << 5 |
           (c1.c & 0x1F);
    low = (c0.b & 0xF) << 28 | (c1.b & 0xF) << 24 | (c1.aa & 7) << 21 | (c1.ac & 7) << 18 | (c0.d & 7) << 15 |
          (c0.ab & 7) << 12 | (c0.ad & 7) << 9 | (c1.d & 7) << 6 | (c1.ab & 7) << 3 | (c1.ad & 7);
}

// There is no second texel, so a cycle that selects `Texel1` reads zero from `input`.
struct Pixel {
    Color texel0, prim, shade, env;
};

// The value an input selector names; zeros for every code the tests leave out.
int input(uint32_t code, bool alphaSlot, bool cSlot, int channel, const Pixel& p, const Color& combined) {
    auto pick = [&](const Color& color) { return color.c[channel]; };
    switch (code) {
        case Combined:
            return pick(combined);
        case Texel0:
            return pick(p.texel0);
        case Primitive:
            return pick(p.prim);
        case Shade:
            return pick(p.shade);
        case Environment:
            return pick(p.env);
        case One:
            // One is 256, not 255, so that multiplying by it is exact: (256 × 200 + 128) >> 8 is
            // 200, where 255 would give 199. `signed9` leaves 256 positive.
            return (cSlot && !alphaSlot) ? 0 : 256;  // colour c 6 is the key scale, zero here
        default:
            return 0;
    }
}

// 9-bit intermediate: the top eighth of the range is negative, the rest positive.
int signed9(int v) {
    // 0 to 0x17F stay as they are and 0x180 to 0x1FF become −128 to −1. The mask comes first, so
    // an already negative value survives: −10 becomes 502, then −10 again.
    v &= 0x1FF;
    return v < 0x180 ? v : v - 512;
}

// c is a fraction of 256, so d is scaled by 256 to match the product, and 128 rounds to nearest.
// For a = 200, b = 30, c = 7, d = 30 the sum is 1190 + 7680 + 128 = 8998, which gives 35. The
// result stays a 9-bit pattern and may stand for a negative or for a value above 255.
int equation(int a, int b, int c, int d) {
    const int sum = (signed9(a) - signed9(b)) * signed9(c) + signed9(d) * 256 + 128;
    return (sum >> 8) & 0x1FF;
}

// `previous` is what the `Combined` selector reads. The result is returned unclamped, so a second
// cycle sees the first one's full 9-bit range.
Color runCycle(const Cycle& cycle, const Pixel& p, const Color& previous) {
    Color out{};
    for (int ch = 0; ch < 3; ch++) {
        out.c[ch] =
            equation(input(cycle.a, false, false, ch, p, previous), input(cycle.b, false, false, ch, p, previous),
                     input(cycle.c, false, true, ch, p, previous), input(cycle.d, false, false, ch, p, previous));
    }
    // Alpha has its own four selectors and reads channel 3 of each input; the loop above reads
    // every input in the channel it computes.
    out.c[3] = equation(input(cycle.aa, true, false, 3, p, previous), input(cycle.ab, true, false, 3, p, previous),
                        input(cycle.ac, true, true, 3, p, previous), input(cycle.ad, true, false, 3, p, previous));
    return out;
}

Color combine(bool twoCycles, const Cycle& c0, const Cycle& c1, const Pixel& p) {
    // One-cycle mode runs the second cycle's selectors.
    Color result = twoCycles ? runCycle(c1, p, runCycle(c0, p, Color{})) : runCycle(c1, p, Color{});
    // Clamping happens once, after the last cycle. 40 + 220 gives 260, which `signed9` keeps
    // positive and the clamp turns into 255; the bit pattern of a negative result ends at 0 and
    // not near 511.
    for (int& v : result.c) v = std::clamp(signed9(v), 0, 255);
    return result;
}

// One blender step, (P × a + M × b) ÷ 32 with a the top five bits of the alpha and b = 32 − a.
int blend(int p, int m, int alpha) {
    // Dropping three bits limits a to 31, so even alpha 255 leaves m a weight of 1/32: p = 200
    // over m = 0 gives 193. Alpha 96 gives a = 12, hence 12/32 of p and 20/32 of m.
    const int a = alpha >> 3;
    return (p * a + m * (32 - a)) >> 5;
}

}  // namespace model

// --- The GPU side ----------------------------------------------------------------------------

constexpr uint32_t kSide = 8;
// The three bits belong to different words: this one to `otherModeH`, the next to `otherModeL`,
// and the last to the description's `flags`.
constexpr uint32_t kCycleTwo = 1u << 20;
constexpr uint32_t kForceBlend = 1u << 14;
constexpr uint32_t kSmooth = 1u << 3;

// Arguments run cycle by cycle, but in the word each cycle 0 selector sits directly above the
// cycle 1 selector of the same kind. Selectors are not masked and must be 0 to 3.
uint32_t blenderWord(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                     uint32_t b1) {
    return p0 << 30 | p1 << 28 | a0 << 26 | a1 << 24 | m0 << 22 | m1 << 20 | b0 << 18 | b1 << 16;
}

// Shader inputs and the clear colour are floats. A byte divided by 255 comes back as the same byte
// from an 8-bit UNORM target, which the exact comparisons rely on.
float unit(int v) { return float(v) / 255.0f; }

// One draw and its expected outcome. `draw` reads the settings to set up the GPU, and `expected`
// computes from the same settings what each pixel should hold, so both sides work from one source.
struct Row {
    const char* name;
    bool twoCycles;
    model::Cycle c0, c1;
    uint32_t omL;
    model::Color prim, env, shade, fog, blendColor;
    uint32_t memory;  // the target's colour before the draw
    // What the draw leaves: computed from the model for each pixel.
    uint32_t (*expected)(const Row& row, const model::Pixel& pixel, uint32_t memory);
    // The largest difference allowed in each channel, alpha included; 0 demands an exact match.
    int tolerance;
};

// The casts keep only the low eight bits, so channels must already be within 0-255, as `combine`
// leaves them.
uint32_t pack(const model::Color& color) {
    return rgba(uint8_t(color.c[0]), uint8_t(color.c[1]), uint8_t(color.c[2]), uint8_t(color.c[3]));
}

uint32_t channel(uint32_t color, int index) { return (color >> (8 * index)) & 0xFFu; }

model::Color combined(const Row& row, const model::Pixel& pixel) {
    return model::combine(row.twoCycles, row.c0, row.c1, pixel);
}

// Opaque draws write the combined colour and full coverage.
uint32_t opaque(const Row& row, const model::Pixel& pixel, uint32_t) {
    // The target's alpha holds coverage, not the combiner's alpha, so it is 255 here even though
    // the shade alpha is 96.
    model::Color c = combined(row, pixel);
    c.c[3] = 255;
    return pack(c);
}

// Fog first (shade alpha weighs the fog colour), then the surface passes the result through.
uint32_t fogged(const Row& row, const model::Pixel& pixel, uint32_t) {
    // The weight is the shade's own alpha, not the combined alpha. With fog blue at 250, a
    // combined blue of 100 and shade alpha 96, the result is (250 × 12 + 100 × 20) >> 5 = 156.
    const model::Color c = combined(row, pixel);
    model::Color out{};
    for (int ch = 0; ch < 3; ch++) out.c[ch] = model::blend(row.fog.c[ch], c.c[ch], pixel.shade.c[3]);
    out.c[3] = 255;
    return pack(out);
}

// The combined alpha weighs the pixel against the old target colour. At x = 0 the texel's alpha is
// 40, so a is 5, and red 7 over red 10 gives (35 + 270) >> 5 = 9.
uint32_t translucent(const Row& row, const model::Pixel& pixel, uint32_t memory) {
    const model::Color c = combined(row, pixel);
    model::Color out{};
    for (int ch = 0; ch < 3; ch++) out.c[ch] = model::blend(c.c[ch], int(channel(memory, ch)), c.c[3]);
    out.c[3] = 255;
    return pack(out);
}

uint32_t untouched(const Row&, const model::Pixel&, uint32_t memory) { return memory; }

// Coverage wrap with every pixel fully covered adds eight of eight: the stored coverage is unchanged.
uint32_t wrapped(const Row& row, const model::Pixel& pixel, uint32_t memory) {
    return (opaque(row, pixel, memory) & 0x00FFFFFFu) | (memory & 0xFF000000u);
}

// `makeTexels` must run before `draw` or `texelAt`, since both read `texels`, which starts out
// empty. The ubershader given to `draw` must have finished creating its pipelines.
class RasterUbershader : public testing::LumoGpuTest {
protected:
    // Vertices of the two triangles covering the target, positions in target pixels.
    struct Vertex {
        float position[4];
    };

    // Stored row by row, with texel (x, y) at y × 8 + x. `draw` uploads this array and `texelAt`
    // reads it for the model, so the two cannot disagree about the image.
    std::vector<uint32_t> texels;  // the tile's 8×8 image

    void makeTexels() {
        texels.resize(kSide * kSide);
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                // Red follows x and green follows y, so swapped axes or channels show up as
                // mismatches. All values fit a byte: red ends at 231, green at 213, blue falls no
                // lower than 108, and alpha runs from 40 to 215.
                texels[y * kSide + x] =
                    rgba(uint8_t(x * 32 + 7), uint8_t(y * 30 + 3), uint8_t(255 - x * y * 3), uint8_t(40 + x * 25));
            }
        }
    }

    model::Color texelAt(uint32_t x, uint32_t y) const {
        const uint32_t t = texels[y * kSide + x];
        return {{int(channel(t, 0)), int(channel(t, 1)), int(channel(t, 2)), int(channel(t, 3))}};
    }

    // Builds every resource for one row, clears the target to the row's memory colour, draws the
    // two triangles and returns the target's pixels row by row. The buffers, textures and
    // descriptor sets are locals that the GPU reads, so they have to outlive the wait near the
    // end.
    std::vector<uint32_t> draw(const RasterShaderUber& uber, const Row& row) {
        RDPParams rdp;
        for (int i = 0; i < 4; i++) {
            rdp.primColor[i] = unit(row.prim.c[i]);
            rdp.envColor[i] = unit(row.env.c[i]);
            rdp.fogColor[i] = unit(row.fog.c[i]);
            rdp.blendColor[i] = unit(row.blendColor.c[i]);
        }
        RDPTile tile;
        tile.fmt = 0;
        tile.siz = 3;
        tile.shifts = 1.0f;
        tile.shiftt = 1.0f;
        // The far edge names the last texel, not one past it, in quarter texels: (8 − 1) × 4 = 28.
        tile.lrs = float((kSide - 1) * 4);
        tile.lrt = float((kSide - 1) * 4);
        GPUTile gpuTile;
        gpuTile.tcScale[0] = gpuTile.tcScale[1] = 1.0f;
        gpuTile.ulScale[0] = gpuTile.ulScale[1] = 1.0f;
        gpuTile.textureDimensions[0] = gpuTile.textureDimensions[1] = float(kSide);
        gpuTile.textureDimensions[2] = 1.0f;
        const RenderIndices indices = {0, 0, 0, 1, 0};
        ShaderDescription description;
        // The word that `model::pack` calls `high` goes into `combinerL` and `low` into
        // `combinerH`. Exchanging them would scramble the selectors.
        model::pack(row.c0, row.c1, description.combinerL, description.combinerH);
        description.otherModeL = row.omL;
        // Zero selects one-cycle mode, in step with the model, where `combine` then runs only the
        // second cycle's selectors.
        description.otherModeH = row.twoCycles ? kCycleTwo : 0;
        description.flags = kSmooth;
        const FrameParams frame;
        FramebufferParams fb;
        fb.resolution[0] = fb.resolution[1] = float(kSide);

        const RenderBufferFlags storage = RenderBufferFlag::STORAGE;
        auto rdpBuffer = makeDeviceBuffer(&rdp, sizeof(rdp), storage);
        auto tileBuffer = makeDeviceBuffer(&tile, sizeof(tile), storage);
        auto gpuTileBuffer = makeDeviceBuffer(&gpuTile, sizeof(gpuTile), storage);
        auto indexBuffer = makeDeviceBuffer(&indices, sizeof(indices), storage);
        auto paramsBuffer = makeDeviceBuffer(&description, sizeof(description), storage);
        // Constant data is copied into a zeroed 256-byte block. The structure must fit in it, or
        // the copy would run past the array.
        std::array<uint8_t, 256> frameBytes{};
        std::memcpy(frameBytes.data(), &frame, sizeof(frame));
        auto frameBuffer = makeDeviceBuffer(frameBytes.data(), frameBytes.size(), RenderBufferFlag::CONSTANT);
        std::array<uint8_t, 256> fbBytes{};
        std::memcpy(fbBytes.data(), &fb, sizeof(fb));
        auto fbBuffer = makeDeviceBuffer(fbBytes.data(), fbBytes.size(), RenderBufferFlag::CONSTANT);

        // Two triangles over the target; texture coordinates equal to positions sample texel (x, y)
        // at pixel (x, y); the shade colour is the same at every corner.
        const float corners[6][2] = {{0, 0}, {kSide, 0}, {0, kSide}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
        std::vector<float> positions, texcoords, colors;
        for (const auto& c : corners) {
            // Depth 0 lies in front of the cleared depth of 1, and w = 1 leaves the position
            // unchanged by the perspective divide.
            positions.insert(positions.end(), {c[0], c[1], 0.0f, 1.0f});
            texcoords.insert(texcoords.end(), {c[0], c[1]});
            for (int i = 0; i < 4; i++) colors.push_back(unit(row.shade.c[i]));
        }
        const RenderBufferFlags vertexFlags = RenderBufferFlag::VERTEX;
        auto positionBuffer = makeDeviceBuffer(positions.data(), positions.size() * 4, vertexFlags);
        auto texcoordBuffer = makeDeviceBuffer(texcoords.data(), texcoords.size() * 4, vertexFlags);
        auto colorBuffer = makeDeviceBuffer(colors.data(), colors.size() * 4, vertexFlags);

        auto texture = makeTexture2D(kSide, kSide, RenderFormat::R8G8B8A8_UNORM, 0);
        uploadBytes(texture.get(), RenderFormat::R8G8B8A8_UNORM, kSide, kSide, texels.data());
        // One zeroed texture fills both the colour and the depth slot of the framebuffer pair's
        // set; it is separate from the target being drawn.
        auto background = makeTexture2D(kSide, kSide, RenderFormat::R32_FLOAT, 0);
        std::vector<float> zeros(kSide * kSide, 0.0f);
        uploadBytes(background.get(), RenderFormat::R32_FLOAT, kSide, kSide, zeros.data());

        RendererCommonDescriptorSet common(*library, device->getCapabilities().raytracing, device.get());
        common.get()->setBuffer(common.frameParams, frameBuffer.get(), sizeof(FrameParams));
        const RenderBuffer* structured[5] = {rdpBuffer.get(), tileBuffer.get(), gpuTileBuffer.get(), indexBuffer.get(),
                                             paramsBuffer.get()};
        // Element sizes in bytes, in the order of `structured` and of the consecutive bindings
        // that start at `firstStructuredBuffer`. They must follow the structures: the last, 20, is
        // the description's five 32-bit words.
        const uint32_t strides[5] = {128, 64, 52, 20, 20};
        for (uint32_t i = 0; i < 5; i++) {
            const RenderBufferStructuredView view = {strides[i], 0};
            common.get()->setBuffer(common.firstStructuredBuffer + i, structured[i], 0, &view);
        }
        TextureArrayDescriptorSet textures(false, 0, device.get());
        TextureArrayDescriptorSet tmem(false, 0, device.get());
        // Every fixed slot in both arrays receives the same image, so no fixed slot is left
        // unbound and the result does not depend on which one the shader samples.
        for (uint32_t i = 0; i < TextureArrayDescriptorSet::kFixedTextureCount; i++) {
            textures.get()->setTexture(textures.firstTexture + i, texture.get(), RenderTextureLayout::SHADER_READ);
            tmem.get()->setTexture(tmem.firstTexture + i, texture.get(), RenderTextureLayout::SHADER_READ);
        }
        FramebufferPairDescriptorSet pair(device.get());
        pair.get()->setBuffer(pair.constants, fbBuffer.get(), sizeof(FramebufferParams));
        pair.get()->setTexture(pair.colorTexture, background.get(), RenderTextureLayout::SHADER_READ);
        pair.get()->setTexture(pair.depthTexture, background.get(), RenderTextureLayout::SHADER_READ);

        auto target = makeTexture2D(kSide, kSide, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto depth = makeTexture2D(kSide, kSide, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        auto framebuffer = makeFramebuffer(target.get(), depth.get());

        // The mode words that go to the shader also choose the pipeline, which keeps the
        // fixed-function depth and coverage state in step with it. No row sets the depth compare
        // or update bits, 4 and 5.
        const RasterShader::DepthAndCoverage state = RasterShader::depthAndCoverage(row.omL, description.otherModeH);
        commandList->begin();
        // Both attachments must be in their write layouts before the clears and the draw touch
        // them.
        const RenderTextureBarrier toTargets[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                                  {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
        commandList->setFramebuffer(framebuffer.get());
        const RenderColor memory = {unit(int(channel(row.memory, 0))), unit(int(channel(row.memory, 1))),
                                    unit(int(channel(row.memory, 2))), unit(int(channel(row.memory, 3)))};
        // This clear plays the part of memory: it is what a translucent draw blends with and what
        // a rejected pixel leaves behind.
        commandList->clearColor(0, memory);
        commandList->clearDepth(true, false, 1.0f, 0);
        commandList->setPipeline(uber.getPipeline(state.depthTest, state.depthWrite, state.coverageAdd));
        commandList->setGraphicsPipelineLayout(uber.pipelineLayout.get());
        // The layout has to match the push constants the shader reads. The three padding words put
        // `screenScale` at byte 16 and `screenOffset` at byte 24, 32 bytes in all. Index 0 fits
        // because each structured buffer holds a single element.
        const struct {
            uint32_t renderIndex;
            uint32_t padding[3];
            float screenScale[2];
            float screenOffset[2];
        } push = {0, {}, {1.0f, 1.0f}, {0.0f, 0.0f}};
        commandList->setGraphicsPushConstants(0, &push, 0, sizeof(push));
        commandList->setGraphicsDescriptorSet(common.get(), 0);
        commandList->setGraphicsDescriptorSet(textures.get(), 1);
        commandList->setGraphicsDescriptorSet(tmem.get(), 2);
        commandList->setGraphicsDescriptorSet(pair.get(), 3);
        // Sizes are in bytes: six corners make 96 for positions, 48 for texture coordinates and 96
        // for colours. The order must be that of `kInputSlots`.
        const RenderVertexBufferView views[3] = {{{positionBuffer.get(), 0}, uint32_t(positions.size() * 4)},
                                                 {{texcoordBuffer.get(), 0}, uint32_t(texcoords.size() * 4)},
                                                 {{colorBuffer.get(), 0}, uint32_t(colors.size() * 4)}};
        commandList->setVertexBuffers(0, views, 3, RasterShader::kInputSlots);
        const RenderViewport viewport = {0, 0, float(kSide), float(kSide), 0, 1};
        const RenderRect scissor = {0, 0, int32_t(kSide), int32_t(kSide)};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->drawInstanced(6, 1, 0, 0);
        // The pixels can be read only once the GPU has finished, and the local resources are
        // released when this method returns.
        submitAndWait();
        return readBack(target.get(), kSide, kSide, RenderFormat::R8G8B8A8_UNORM);
    }
};

using model::Cycle;
using namespace model;

// Colour and alpha of one cycle: (a − b) × c + d for both.
constexpr Cycle kShade = {ZeroA, ZeroA, ZeroC, Shade, ZeroD, ZeroD, ZeroD, Shade};
// (texel0 − 0) × shade + 0. Which zero code fits depends on the position: `ZeroA` for colour b,
// `ZeroD` for colour d and for the alpha slots.
constexpr Cycle kTexelShade = {Texel0, ZeroA, Shade, ZeroD, Texel0, ZeroD, Shade, ZeroD};
// Texel0 acts as the mixing fraction between environment and primitive, for alpha as well as
// colour.
constexpr Cycle kPrimEnvTexel = {Primitive, Environment, Texel0, Environment,
                                 Primitive, Environment, Texel0, Environment};
// Useful only as a second cycle, because `Combined` is zero when nothing ran before it.
constexpr Cycle kCombinedPrim = {Combined, ZeroA, Primitive, ZeroD, Combined, ZeroD, Primitive, ZeroD};
// `One` is 256 here, so a texel of 7 with shade 180 gives (249 × 180 + 128) >> 8 = 175.
constexpr Cycle kOneMinusTexel = {One, Texel0, Shade, ZeroD, One, Texel0, Shade, ZeroD};
// Multiplying by `One` leaves room for a sum above 255, which the final clamp has to catch. Alpha
// is just the primitive's.
constexpr Cycle kPrimPlusEnv = {One, ZeroA, Primitive, Environment, ZeroD, ZeroD, ZeroD, Primitive};
// Passes the texel through unchanged, so its alpha, varying from column to column, becomes the
// blend weight in the translucent row.
constexpr Cycle kTexel = {ZeroA, ZeroA, ZeroC, Texel0, ZeroD, ZeroD, ZeroD, Texel0};

// One ubershader serves every row; between draws only the parameters and the choice among its
// pipelines change. Each of the 64 pixels is compared with the model's answer for the same inputs.
TEST_F(RasterUbershader, FullTargetRectanglesMatchTheConsolesCombinerAndBlender) {
    RenderMultisampling single;
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, single, *library, 4);
    uber.waitForPipelineCreation();
    // An assertion rather than an expectation, since the draws below would bind a null pipeline.
    for (uint32_t i = 0; i < RasterShaderUber::kPipelineCount; i++) ASSERT_NE(uber.pipelines[i], nullptr) << i;
    makeTexels();

    // Blender words: pixel × its alpha over memory; fog by shade alpha then the surface itself.
    const uint32_t overMemory = blenderWord(0, 0, 1, 0, 0, 0, 1, 0) | kForceBlend;
    // Cycle 0 mixes the fog colour with the pixel by shade alpha. Cycle 1 gives its P input no
    // weight and its M input full weight, so the first result passes through. Neither cycle
    // selects memory.
    const uint32_t fogThenSurface = blenderWord(3, 2, 0, 0, 0, 3, 0, 2) | kForceBlend;
    // Bit 0 turns on the comparison with the blend colour's alpha. Shade alpha is 96, so a
    // threshold of 97 must leave the target alone and one of 96 must draw: equality passes.
    const uint32_t alphaThreshold = 1u;
    const uint32_t coverageWrap = 1u << 8;
    const Color grey = {{90, 100, 110, 255}};
    const Color prim = {{200, 40, 120, 255}};
    // Green is 220 against the primitive's 40, so primitive minus environment is −180 and
    // exercises the signed part of the equation, while their sum, 260, exercises the clamp.
    const Color env = {{30, 220, 60, 128}};
    const Color shade = {{180, 150, 60, 96}};
    const Color fog = {{20, 40, 250, 255}};
    // The stored alpha 0x60 differs from the 255 an opaque draw writes, so the coverage wrap row
    // can tell kept coverage from replaced coverage.
    const uint32_t memory = rgba(10, 200, 70, 0x60);
    // One-cycle rows name the same cycle twice, so they do not depend on which of the two gets
    // used. Rows are exact unless a blend is involved: fog may differ by 1 and translucency by 2.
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
                // The order is texel, primitive, shade, environment, whereas `Row` lists the
                // environment before the shade. All four have the same type, so a swap would still
                // compile.
                const Pixel pixel = {texelAt(x, y), row.prim, row.shade, row.env};
                const uint32_t want = row.expected(row, pixel, row.memory);
                const uint32_t got = pixels[y * kSide + x];
                bool near = true;
                for (int ch = 0; ch < 4; ch++) {
                    near = near && std::abs(int(channel(got, ch)) - int(channel(want, ch))) <= row.tolerance;
                }
                // The count goes up for every wrong pixel, but only the first three are described,
                // which keeps a wholly wrong image from flooding the log.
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

TEST_F(RasterUbershader, EveryThreadCountCreatesAllEightPipelinesAndTheSharedLayout) {
    // The counts lie below and above the number of pipelines, and neither 3 nor 6 divides eight,
    // so work that is skipped or shared out unevenly would leave a null entry.
    const struct {
        const char* name;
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
        // 5 is binary 101, matching the arguments: the outer two set and the middle one clear.
        EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
    }
    expectNoValidationMessages();
}

TEST_F(RasterUbershader, AnotherShaderFormatMakesNothingAndDoesNotWait) {
    // No pipelines are made for this format, so the wait has nothing to finish and must return
    // instead of hanging; the layout stays null too.
    RasterShaderUber uber(device.get(), RenderShaderFormat::DXIL, RenderMultisampling(), *library, 4);
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    for (const auto& pipeline : uber.pipelines) EXPECT_EQ(pipeline, nullptr);
}

TEST_F(RasterUbershader, TheCacheMakesANewUbershaderOnEverySetupAndFindsNoSpecialisedShader) {
    RasterShaderCache cache(2, 3);
    // Until the first `setup` there is no ubershader, so callers have to be ready for null.
    EXPECT_EQ(cache.getUber(), nullptr);
    RenderMultisampling multisampling;
    cache.setup(device.get(), RenderShaderFormat::SPIRV, *library, multisampling);
    // The cache owns this object and destroys it in the next `setup`, so the pointer must not be
    // used after that call.
    RasterShaderUber* first = cache.getUber();
    ASSERT_NE(first, nullptr);
    // A change of multisampling: the next set-up replaces the ubershader while the first may still
    // be creating its pipelines.
    multisampling.sampleCount = 4;
    cache.setup(device.get(), RenderShaderFormat::SPIRV, *library, multisampling);
    ASSERT_NE(cache.getUber(), nullptr);
    // The setting is read back from the cache, which shows that the second `setup` replaced the
    // stored multisampling along with the ubershader.
    EXPECT_EQ(cache.multisampling().sampleCount, 4u);
    cache.getUber()->waitForPipelineCreation();
    for (const auto& pipeline : cache.getUber()->pipelines) EXPECT_NE(pipeline, nullptr);
    ShaderDescription description;
    description.otherModeH = kCycleTwo;
    // Nothing has asked the cache to build a specialised shader, so the lookup yields null, and
    // the count below shows that the lookup itself did not add one.
    EXPECT_EQ(cache.getSpecializedShader(description), nullptr);
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
