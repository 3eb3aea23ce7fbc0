/*
 * Builds a small N64 frame in RDRAM, draws it on the GPU, and reads, writes and compares the
 * pictures as PNG or raw RGBA. The display list goes through the interpreter into a workload,
 * whose tiles are decoded to textures and whose framebuffer pairs get render targets before
 * anything is recorded. Those steps feed one another, so their order in the render method matters.
 * The interpreter state, shader cache and renderer live for one render call, while the targets
 * stay with the frame object, so the drawn texture is valid until that object goes.
 */
#include "first_picture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xxhash.h>

#include "decoded_texture_cache.hpp"
#include "interpreter/display_list_fixture.hpp"
#include "lumo/common/buffer_uploader.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace Lumo::testing {

using namespace tessera;

bool writePicture(const std::string& path, const Picture& picture) {
    // The last argument is the row stride in bytes: rows are packed, four bytes a pixel, so 320
    // pixels take 1280 bytes.
    return stbi_write_png(path.c_str(), int(picture.width), int(picture.height), 4, picture.rgba.data(),
                          int(picture.width) * 4) != 0;
}

bool readPicture(const std::string& path, Picture& picture) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 makes stb expand the pixels to RGBA whatever the file stores; `channels`
    // receives the file's own count and must not be used to size the copy. On failure `picture` is
    // left as it was.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) return false;
    picture.width = uint32_t(width);
    picture.height = uint32_t(height);
    picture.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return true;
}

PictureDifference comparePictures(const Picture& a, const Picture& b) {
    PictureDifference difference;
    // Pictures of different sizes count as wholly different: 320 × 240 against 640 × 480 gives
    // 307200 pixels and a largest difference of 255.
    if (a.width != b.width || a.height != b.height) {
        difference.pixels = std::max(a.width * a.height, b.width * b.height);
        difference.largest = 255;
        return difference;
    }
    // Both bounds are checked because `rgba` may hold fewer bytes than width and height promise.
    // Alpha counts like a colour channel. The bytes are promoted to int before subtracting, so 10
    // against 250 gives 240 rather than wrapping.
    for (size_t p = 0; p + 3 < a.rgba.size() && p + 3 < b.rgba.size(); p += 4) {
        uint32_t largest = 0;
        for (size_t c = 0; c < 4; c++)
            largest = std::max<uint32_t>(largest, uint32_t(std::abs(a.rgba[p + c] - b.rgba[p + c])));
        if (largest != 0) difference.pixels++;
        difference.largest = std::max(difference.largest, largest);
    }
    return difference;
}

namespace {

// RDRAM layout of the frame.
constexpr uint32_t kColorImage = 0x80000;
constexpr uint32_t kDepthImage = 0xA0000;
constexpr uint32_t kViewport = 0x1000;
constexpr uint32_t kProjection = 0x1100;
constexpr uint32_t kModel = 0x1200;
// A vertex takes 16 bytes, so the triangle's three end at 0x2030 and each quad's four fill 0x40
// bytes, which fits the 0x100 spacing. The texture's 512 bytes end at 0x3200, below the list.
constexpr uint32_t kTriangle = 0x2000;
constexpr uint32_t kBand = 0x2100;
constexpr uint32_t kFogQuad = 0x2200;
constexpr uint32_t kTexture = 0x3000;
constexpr uint32_t kList = 0x4000;

// Geometry mode bits of F3DEX2.
constexpr uint32_t kZBuffer = 0x1;
constexpr uint32_t kShade = 0x4;
constexpr uint32_t kSmooth = 0x200000;
// Other-mode bits.
constexpr uint32_t kTwoCycle = 1u << 20;
// The cycle type is a two-bit field of the high word, so fill (3) and two-cycle (1) are
// alternatives and not flags to combine. The depth and blender bits below belong to the low word.
constexpr uint32_t kFill = 3u << 20;
constexpr uint32_t kZCompare = 0x10;
constexpr uint32_t kZUpdate = 0x20;
constexpr uint32_t kZModeDecal = 3u << 10;
constexpr uint32_t kForceBlend = 1u << 14;
// Textures are filtered, not converted from YUV, as games set it for RGB textures.
constexpr uint32_t kTextureFilterNoConvert = 6u << 9;

uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                 uint32_t b1) {
    // Each selector has two bits and is not masked, so arguments must stay within 0 to 3. The
    // first cycle takes the upper place of each pair: blender(3, 2, 0, 0, 0, 0, 1, 0) gives
    // 0xC8100000.
    return p0 << 30 | p1 << 28 | a0 << 26 | a1 << 24 | m0 << 22 | m1 << 20 | b0 << 18 | b1 << 16;
}

// One combiner cycle, (a − b) × c + d for colour and alpha, with the command's selector codes.
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
// The codes 15, 31 and 7 select zero for a, b and c, so the equation shrinks to d: 4 is shade, 3
// the primitive colour, 1 the texel.
constexpr Cycle kShadeCycle = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr Cycle kPrimCycle = {15, 15, 31, 3, 7, 7, 7, 3};
constexpr Cycle kTexelCycle = {15, 15, 31, 1, 7, 7, 7, 1};
// Passes on the first cycle's result, so it makes sense as the second cycle of a two-cycle draw.
constexpr Cycle kCombinedCycle = {15, 15, 31, 0, 7, 7, 7, 0};

// One-cycle draws pass the same cycle twice, so it does not matter which half the renderer reads.
// The fields of both cycles are interleaved over the two words: kShadeCycle twice gives 0xFCFFFFFF
// and 0xFFFE793C.
ListWriter& combine(ListWriter& dl, const Cycle& c0, const Cycle& c1) {
    const uint32_t high = (c0.a & 0xF) << 20 | (c0.c & 0x1F) << 15 | (c0.aa & 7) << 12 | (c0.ac & 7) << 9 |
                          (c1.a & 0xF) << 5 | (c1.c & 0x1F);
    const uint32_t low = (c0.b & 0xF) << 28 | (c1.b & 0xF) << 24 | (c1.aa & 7) << 21 | (c1.ac & 7) << 18 |
                         (c0.d & 7) << 15 | (c0.ab & 7) << 12 | (c0.ad & 7) << 9 | (c1.d & 7) << 6 | (c1.ab & 7) << 3 |
                         (c1.ad & 7);
    return dl.cmd(0xFC000000u | high, low);
}

// A rectangle in N64 pixels, its texture stepped by `step` texels per pixel (s5.10).
ListWriter& texRect(ListWriter& dl, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t step) {
    // Corners are in quarter pixels, with the lower right in the first word and the upper left in
    // the second. The two commands after it carry the texture start (0, 0) and the steps, and must
    // follow directly because they complete the rectangle.
    return dl.cmd(0xE4000000u | (lrx * 4) << 12 | (lry * 4), (ulx * 4) << 12 | (uly * 4))
        .cmd(0xE1000000u, 0)
        .cmd(0xF1000000u, step << 16 | step);
}

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    // Keeps the top five bits of each channel and sets the alpha bit: (40, 200, 60) becomes 5, 25
    // and 7, packed as 0x2E4F.
    return uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1);
}

// 16 × 16 texels: red, green, blue and white quarters inside a black border.
void writeTexture(FakeRDRAM& ram) {
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            uint16_t texel = rgba5551(0, 0, 0);
            // The border is one texel wide, which leaves 14 × 14 texels inside and 7 × 7 for each
            // quarter: x 1 to 7 is left, 8 to 14 is right.
            if (x != 0 && y != 0 && x != 15 && y != 15) {
                const bool right = x >= 8;
                const bool bottom = y >= 8;
                texel = !bottom ? (right ? rgba5551(40, 200, 60) : rgba5551(230, 40, 40))
                                : (right ? rgba5551(255, 255, 255) : rgba5551(40, 70, 230));
            }
            ram.half(kTexture + (y * 16 + x) * 2, texel);
        }
    }
}

uint32_t writeFrame(FakeRDRAM& ram) {
    // Viewport values are in quarter pixels: a half width of 640 is 160 pixels around a centre at
    // 160, which spans 0 to 320.
    ram.viewport(kViewport, 640, 480, 511, 640, 480, 511);
    ram.matrix(kProjection, sample::screenOrtho());
    ram.matrix(kModel, float4x4::identity());
    // A Gouraud triangle; a band across it at the same depth; a quad whose shade alpha grows to the right.
    ram.vertex(kTriangle + 0, 30, 210, 0, 0, 0, 0xFF2828FF);
    ram.vertex(kTriangle + 16, 170, 210, 0, 0, 0, 0x28DC3CFF);
    ram.vertex(kTriangle + 32, 100, 30, 0, 0, 0, 0x3250FFFF);
    // The band has no vertex colours because it is drawn with the primitive colour.
    ram.vertex(kBand + 0, 10, 120, 0);
    ram.vertex(kBand + 16, 190, 120, 0);
    ram.vertex(kBand + 32, 190, 140, 0);
    ram.vertex(kBand + 48, 10, 140, 0);
    ram.vertex(kFogQuad + 0, 190, 110, 0, 0, 0, 0x0096BE00);
    ram.vertex(kFogQuad + 16, 310, 110, 0, 0, 0, 0x0096BEFF);
    ram.vertex(kFogQuad + 32, 310, 220, 0, 0, 0, 0x0096BEFF);
    ram.vertex(kFogQuad + 48, 190, 220, 0, 0, 0, 0x0096BE00);
    writeTexture(ram);

    ListWriter dl(ram, kList);
    // A fill rectangle includes its lower right corner, so 319 and 239 cover the full 320 × 240,
    // while the scissor takes the exclusive edge. The fill colour holds the same 16-bit pixel
    // twice, as a fill writes 32 bits at a time. The list clears colour but not depth; the
    // recording in the render method clears that.
    dl.colorImage(kColorImage, scene::kWidth)
        .depthImage(kDepthImage)
        .scissor(0, 0, scene::kWidth * 4, scene::kHeight * 4)
        .otherMode(kFill, 0)
        .fillColor(0x19511951u)
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .viewport(kViewport)
        .matrix(kProjection, 0x04 | 0x02)
        .matrix(kModel, 0x02)
        .geometryMode(0, kShade | kSmooth | kZBuffer)
        .otherMode(0, kZCompare | kZUpdate);
    // This draw must precede the band: its depth update leaves the values that the decal compares
    // against.
    combine(dl, kShadeCycle, kShadeCycle).vertices(kTriangle, 3, 0).triangle(0, 1, 2);
    // The band lands only where the triangle left its depth.
    dl.otherMode(0, kZCompare | kZModeDecal).cmd(0xFA000000u, 0xFADC28FFu);
    // Loading at index 0 again replaces the triangle's vertices. The quad is two triangles sharing
    // the 0–2 diagonal, and without the depth update bit the triangle's depth stays in place.
    combine(dl, kPrimCycle, kPrimCycle).vertices(kBand, 4, 0).triangle(0, 1, 2).triangle(0, 2, 3);
    // Two cycles: the shade, then fog weighed by the shade alpha in the first blender cycle.
    dl.otherMode(kTwoCycle, blender(3, 2, 0, 0, 0, 0, 1, 0)).fogColor(0xC8C8D7FFu);
    // The first blender cycle gives fog × alpha + shade × (1 − alpha): pure shade at x = 190,
    // where alpha is 0, about half fog at x = 250, and pure fog at x = 310.
    combine(dl, kShadeCycle, kCombinedCycle).vertices(kFogQuad, 4, 0).triangle(0, 1, 2).triangle(0, 2, 3);
    // The texture, drawn at four pixels per texel, then at two, anchored to the right edge.
    dl.textureImage(0, 2, 16, kTexture)
        .tile(7, 0, 2, 4, 0)
        .loadTile(7, 0, 0, 15 * 4, 15 * 4)
        .tile(0, 0, 2, 4, 0)
        .tileSize(0, 0, 0, 15 * 4, 15 * 4)
        .otherMode(kTextureFilterNoConvert, 0);
    // Both rectangles sample tile 0, which describes the same TMEM that was loaded through tile 7.
    // A row of 16 texels at 16 bits is 32 bytes, or four 64-bit TMEM words, hence the line value
    // 4. The tile's far edge is inclusive, so 15 × 4 means texels 0 to 15.
    combine(dl, kTexelCycle, kTexelCycle);
    // A step of 0x400 is one texel per pixel, so 0x100 stretches 16 texels over the rectangle's 64
    // pixels.
    texRect(dl, 200, 24, 264, 88, 0x100);
    // Cuts a signed coordinate to 16 bits so that its sign bits cannot spill over the other half
    // of the word: −160 becomes 0xFF60.
    const auto s16 = [](int32_t v) { return uint32_t(uint16_t(int16_t(v))); };
    // The x values −40 and −8 are offsets from the right edge, so a 320-pixel frame shows the
    // rectangle from 280 to 312. At step 0x200 its 32 pixels again cover 16 texels.
    dl.magic(1, 0x64)
        .cmd(0x64000002u, 1024u << 3 | 1024u << 15)
        .cmd(s16(-40 * 4) << 16 | s16(24 * 4), s16(-8 * 4) << 16 | s16(56 * 4))
        .cmd(0, 0x200u << 16 | 0x200u);
    // Translucent over all of them: half its colour, half memory.
    dl.otherMode(0, blender(0, 0, 1, 0, 0, 0, 1, 0) | kForceBlend).cmd(0xFA000000u, 0xFFF0C880u);
    combine(dl, kPrimCycle, kPrimCycle);
    // It blends with what the colour image already holds, so it has to be drawn last. The combiner
    // takes the primitive colour, whose alpha 0x80 is about one half, so the texture does not
    // show.
    texRect(dl, 120, 70, 230, 170, 0x400);
    dl.fullSync().end();
    return kList;
}

}  // namespace

uint32_t writeFirstPictureFrame(uint8_t* rdram, uint32_t size) {
    // The frame is built in a separate RDRAM and copied whole, so the first ram.size() bytes of
    // `rdram` are all overwritten, even where the frame holds nothing. If `size` is too small,
    // `rdram` is untouched and 0 is returned, which cannot be confused with a list address.
    FakeRDRAM ram;
    const uint32_t list = writeFrame(ram);
    const uint8_t* bytes = ram.view().bytes(0, ram.size());
    if (size < ram.size() || bytes == nullptr) return 0;
    std::memcpy(rdram, bytes, ram.size());
    return list;
}

GBIDatabase writeTestMicrocode(uint8_t* rdram, uint32_t size, uint32_t textAddress, uint32_t dataAddress) {
    // Static because the database returned to the caller holds pointers to it.
    static const GBIDescriptor kTestMicrocode{"F3DEX2 (test microcode)", GBIType::F3DEX2, {}};
    constexpr uint32_t kTextSize = 0x1000;
    constexpr uint32_t kDataSize = 0x800;
    GBIDatabase database;
    // Segments that do not fit give an empty database, and nothing is written.
    if (textAddress + kTextSize > size || dataAddress + kDataSize > size) return database;
    // Any bytes do, as long as the digests are taken of what lies in RDRAM.
    for (uint32_t i = 0; i < kTextSize; i++) rdram[textAddress + i] = uint8_t(i * 7 + 1);
    for (uint32_t i = 0; i < kDataSize; i++) rdram[dataAddress + i] = uint8_t(i * 13 + 5);
    // Both segments are filled before either is hashed, so the digests match the bytes that
    // finally lie in RDRAM. A change to the sizes or patterns carries through by itself.
    database.text.push_back({kTextSize, XXH3_64bits(rdram + textAddress, kTextSize), {&kTestMicrocode}});
    database.data.push_back({kDataSize, XXH3_64bits(rdram + dataAddress, kDataSize), {&kTestMicrocode}});
    return database;
}

uint32_t writeFirstPictureFrame(FakeRDRAM& ram) { return writeFrame(ram); }

FirstPictureFrame::FirstPictureFrame(RenderInterface* renderInterface, ShaderLibrary* library, RenderWorker* worker)
    : renderInterface_(renderInterface), library_(library), worker_(worker) {}

FirstPictureFrame::~FirstPictureFrame() {
    // Framebuffers go first, as they are built over the targets' textures. Both pointers are null
    // if rendering never got as far as creating them.
    if (framebuffers_ != nullptr) framebuffers_->destroyAll();
    if (targets_ != nullptr) targets_->destroyAll();
}

RenderTexture* FirstPictureFrame::picture() const { return color_ != nullptr ? color_->getResolvedTexture() : nullptr; }

void FirstPictureFrame::render(const Settings& settings) {
    const float scale = settings.scale;
    const uint32_t sampleCount = settings.sampleCount;
    RenderDevice* device = worker_->device;
    ShaderLibrary* library = library_;
    RenderWorker* worker = worker_;
    run = FirstPictureRun();
    RenderMultisampling multisampling;
    multisampling.sampleCount = sampleCount;
    // The library's passes for this sample count (the resolve among them); those it cannot build yet
    // are not ones this frame uses.
    if (sampleCount > 1) library->setupMultisamplingShaders(renderInterface_, device, multisampling);

    // The display lists, recorded as the Gfx Thread records them.
    FakeRDRAM ram;
    // Declared before the state, like the RDRAM and the sink, so that what the state is given
    // outlives it.
    uint32_t miInterrupt = 0;
    KeepingSink sink;
    State state(ram.view(), &miInterrupt, [] {});
    RasterShaderCache shaders(settings.specialized ? 4 : 1, 2);
    shaders.setup(device, RenderShaderFormat::SPIRV, *library, multisampling);
    // Every description the finalisation offers, to wait for their shaders.
    struct Collecting : RasterShaderSubmitter {
        RasterShaderCache* cache = nullptr;
        std::vector<ShaderDescription> seen;
        void submit(const ShaderDescription& description) override {
            // The list must stay free of duplicates, since the wait for specialised shaders
            // compares its size with the cache's count. The cache itself is offered repeats too.
            if (std::find(seen.begin(), seen.end(), description) == seen.end()) seen.push_back(description);
            if (cache != nullptr) cache->submit(description);
        }
    } collecting;
    if (settings.specialized) collecting.cache = &shaders;
    // Has to be in place before the lists are processed, because descriptions are offered during
    // that step.
    state.setRasterShaderSubmitter(&collecting);
    Interpreter interpreter;
    interpreter.setState(&state);
    state.setFrameSink(&sink);
    // One sample gives 0, two give 1, and four or more give 2.
    state.msaaLog2 = sampleCount >= 4 ? 2 : (sampleCount >= 2 ? 1 : 0);
    state.rsp->reset();
    interpreter.startTaskWithDialect(GBIType::F3DEX2);
    interpreter.processDisplayLists(settings.writeFrame ? settings.writeFrame(ram) : writeFrame(ram));
    EXPECT_NE(sink.last, nullptr);
    // EXPECT does not leave the function, so this return guards the dereference below.
    if (sink.last == nullptr) return;
    Workload& workload = *sink.last;
    DrawData& data = workload.drawData;

    // The texture pass: every sampled tile's texture decoded from the TMEM its loads left.
    DecodedTextureCache textures(worker, library);
    uint64_t textureHash = 0;
    // The tiles are decoded after the whole list has run, from the TMEM as it stands then. A
    // custom frame must therefore still have every sampled tile loaded at its end. `textureHash`
    // keeps the last tile's hash, the one whose uses are reported.
    for (DrawCallTile& tile : data.callTiles) {
        if (tile.valid != 1 || tile.usesTileCopy != 0) continue;
        tile.textureHash = textureHash =
            textures.add(state.rdp->tmem.data(), tile.tile, tile.sampleWidth, tile.sampleHeight, tile.tlutMode);
    }

    // The frame's uploads, as the submission records them.
    BufferUploader drawUploader(device);
    BufferUploader transformUploader(device);
    // Tiles have their own uploader because they are submitted later, once collectTextures has
    // worked on them.
    BufferUploader tileUploader(device);
    data.updateCounts();
    data.uploadBuffers(worker, &drawUploader);
    data.updateOutputBuffers(device, workload.testZIndexCount);
    data.uploadTransforms(worker, &transformUploader);

    // The workload's processing, pair by pair.
    shaders.getUber()->waitForPipelineCreation();
    run.descriptions = collecting.seen;
    run.drawCalls = workload.drawCallCount;
    if (settings.specialized) {
        // Running into the deadline is not a failure here: the frame is still drawn, and
        // `specializedDescriptions` then falls short of the number of descriptions.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (shaders.specializedShaderCount() < collecting.seen.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const ShaderDescription& description : collecting.seen) {
            const RasterShader* shader = shaders.getSpecializedShader(description);
            if (shader != nullptr && shader->pipeline != nullptr) run.specializedDescriptions++;
        }
    }
    RendererDescriptorSets rsp(device);
    workload.resetFirstPassOffsets();
    rsp.setup(data, 0.0f, 1.0f);
    // Targets and framebuffers are members rather than locals because the picture is read after
    // this method returns.
    targets_ = std::make_unique<RenderTargetManager>();
    targets_->setMultisampling(multisampling);
    framebuffers_ = std::make_unique<RenderFramebufferCache>(device);
    RenderTargetManager& targets = *targets_;
    RenderFramebufferCache& framebuffers = *framebuffers_;
    FramebufferManager manager;
    FramebufferRenderer renderer(device, library);
    renderer.copyTextureCacheState(textures);
    renderer.resetFramebuffers(worker, false, workload.ditherNoiseStrength, multisampling);

    struct Prepared {
        RenderTarget* color = nullptr;
        RenderTarget* depth = nullptr;
        ScaledSize size;
    };
    std::vector<Prepared> prepared;
    const float pairScale[2] = {scale, scale};
    for (uint32_t k = 0; k < workload.fbPairCount; k++) {
        const FramebufferPair& pair = workload.fbPairs[k];
        // Pairs that drew no colour are skipped, so an index into `prepared` can differ from the
        // pair index: if pair 1 of three is skipped, ordinal 1 is pair 2. Each
        // prepareFramebufferPairs call is matched by one push to keep the ordinals aligned.
        if (pair.drawColorArea.isNull() || pair.drawColorArea.isEmpty()) continue;
        const uint32_t height = uint32_t(pair.drawColorArea.bottom(true));
        Prepared p;
        RenderFramebufferKey key;
        key.color = {pair.colorAddress, pair.colorWidth, pair.colorSiz, uint32_t(RenderTargetUsage::Color)};
        // Depth is keyed with the colour image's width, so both targets get the same size and can
        // share a framebuffer.
        key.depth = {pair.depthAddress, pair.colorWidth, 2, uint32_t(RenderTargetUsage::Depth)};
        p.color = targets.get(key.color);
        p.depth = targets.get(key.depth);
        p.size = RenderTarget::computeScaledSize(pair.colorWidth, height, pairScale);
        p.color->resize(worker, p.size.width, p.size.height);
        p.depth->resize(worker, p.size.width, p.size.height);
        for (RenderTarget* target : {p.color, p.depth}) {
            target->resolutionScale[0] = scale;
            target->resolutionScale[1] = scale;
        }
        // Fetched after both resizes, so that the framebuffer is made over textures of the final
        // size.
        const RenderFramebufferCache::Entry& entry = framebuffers.get(key, p.color, p.depth);
        PairSetup setup;
        setup.worker = worker;
        setup.workload = &workload;
        setup.pairIndex = k;
        setup.targets = &entry;
        setup.shaderCache = &shaders;
        setup.nativeWidth = pair.colorWidth;
        setup.targetWidth = p.size.width;
        setup.targetHeight = p.size.height;
        setup.scale[0] = setup.scale[1] = scale;
        // The casts matter: 320 / 240 in integers would give 1 instead of 1.333.
        setup.nativeAspect = float(pair.colorWidth) / float(height);
        setup.targetAspect = float(p.size.width) / float(p.size.height);
        setup.extendFactor = 1.0f;
        setup.misalignment = float(p.size.misalignment);
        setup.ditherPassEnabled = settings.ditherPass ? 1 : 0;
        setup.ditherPassVariant = settings.ditherPassVariant ? 1 : 0;
        renderer.prepareFramebufferPairs(setup);
        prepared.push_back(p);
    }

    const uint32_t tileCount = uint32_t(data.callTiles.size());
    renderer.collectTextures(data.callTiles.data(), tileCount, data.gpuTiles.data(), manager, &textures, workload.id);
    BufferUploader::Upload tiles;
    tiles.data = reinterpret_cast<const uint8_t*>(data.gpuTiles.data());
    tiles.end = tileCount;
    tiles.stride = sizeof(GPUTile);
    tiles.bufferFlags = RenderBufferFlag::STORAGE;
    tiles.target = &data.bufferPairs[DrawBufferPair::GpuTiles];
    tileUploader.submit(worker, {tiles});

    // Can be run repeatedly: it clears depth itself and reuses the prepared pairs and uploads. The
    // execution object spans the body, so all of it is one submission. It captures locals by
    // reference and must not be kept after the render method returns.
    const auto draw = [&] {
        RenderWorkerExecution execution(worker);
        RenderCommandList* list = worker->commandList.get();
        // New targets hold nothing yet: far depth.
        for (const Prepared& p : prepared) p.depth->clearDepth(worker);
        renderer.uploadBuffers(worker, data);
        renderer.recordSetup(worker, {&drawUploader, &transformUploader, &tileUploader}, &rsp, data.outputBuffers);
        for (uint32_t ordinal = 0; ordinal < prepared.size(); ordinal++) {
            renderer.recordFramebufferPair(worker, ordinal);
            const RenderTextureBarrier toRead[] = {
                {prepared[ordinal].color->texture.get(), RenderTextureLayout::SHADER_READ},
                {prepared[ordinal].depth->texture.get(), RenderTextureLayout::SHADER_READ}};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 2);
        }
        // Only the last pair is resolved, as its colour target is the picture.
        if (!prepared.empty()) prepared.back().color->resolveTarget(worker, library);
        renderer.waitForUploaders();
    };
    draw();
    // Called while the renderer, uploaders and workload still exist, since `draw` needs them all.
    if (settings.drawn) settings.drawn(draw);
    renderer.incrementFrameCount();
    data.updateOffsets();
    run.instructions = renderer.instructions.size();
    run.textureSets = renderer.drawTextureSetsUsed;
    run.textureUses = textures.uses(textureHash);
    run.skippedDraws = renderer.reportedMissingPipeline || renderer.reportedMissingBuffers;

    EXPECT_FALSE(prepared.empty());
    if (prepared.empty()) return;
    // A borrowed pointer: the target manager member owns the target.
    color_ = prepared.back().color;
    width = prepared.back().size.width;
    height = prepared.back().size.height;
}

FirstPictureRun FirstPictureTest::renderFrame(const FirstPictureFrame::Settings& settings) {
    FirstPictureFrame frame(renderInterface.get(), library.get(), worker.get());
    frame.render(settings);
    // The frame, with its textures, is destroyed on return, so the pixels are read back to the CPU
    // first. Without a picture, the run comes back with its picture empty.
    FirstPictureRun run = frame.run;
    if (frame.picture() == nullptr) return run;
    Picture& picture = run.picture;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.rgba = readBackBytes(frame.picture(), picture.width, picture.height, 4);
    // The target's alpha holds coverage; the picture the screen shows has none.
    for (size_t p = 3; p < picture.rgba.size(); p += 4) picture.rgba[p] = 255;
    return run;
}

}  // namespace Lumo::testing
