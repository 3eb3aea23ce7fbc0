/*
 * Checks on a real GPU device how framebuffer operations build tile copies, reinterpret them at
 * another pixel size and write RDRAM changes back. One fixture owns the managers, fills a colour
 * target with known texels and runs operation lists through perform(), or calls setupOperations()
 * alone where only the computed sizes matter. Results are read from manager.tileCopies by
 * operation id, and pixel tests read the texture back and compare it with the uploaded texels or
 * with a CPU reference. A derived fixture adds a synthetic TMEM palette, which a stub texture
 * cache hands out for one hash.
 */
#include <cstring>
#include <unordered_set>

#include <gtest/gtest.h>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;

constexpr uint32_t kAddress = 0x1000;
constexpr uint64_t kPaletteHash = 0x1234;

// Serves one texture for one hash, as the texture cache does for a palette in TMEM.
class OnePaletteCache : public TextureCache {
public:
    // Not owned. While it is null, useTexture() refuses even kPaletteHash, and that is how a test
    // gets the case of a palette that cannot be found.
    RenderTexture* palette = nullptr;
    void copyState(State&) override {}
    bool useTexture(uint64_t hash, uint64_t, Use& use) override {
        if (hash != kPaletteHash || palette == nullptr) return false;
        // The index only has to agree with getTexture(), which answers null for every index other
        // than 7.
        use.index = 7;
        return true;
    }
    RenderTexture* getTexture(uint32_t index) override { return index == 7 ? palette : nullptr; }
};

FramebufferTile tileOf(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    FramebufferTile tile;
    tile.address = kAddress;
    // Size code 2 is 16 bits per pixel, the same size that fillTarget() and the tests register for
    // the image at kAddress.
    tile.siz = 2;
    tile.left = left;
    tile.top = top;
    tile.right = right;
    tile.bottom = bottom;
    tile.ditherIndex = 3;  // no dither: conversions stay exact
    return tile;
}

FramebufferOperation reinterpretOf(uint64_t src, uint8_t srcSiz, uint64_t dst, uint8_t dstSiz, uint8_t dstFmt,
                                   uint64_t tlutHash, int32_t tlutType) {
    // Zero shifts and full masks leave the sampling coordinates untouched, so a test sees only the
    // effect of the pixel sizes and the palette.
    const int32_t shift[2] = {0, 0};
    const uint32_t mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    return FramebufferOperation::makeReinterpretTile(src, srcSiz, 0, dst, dstSiz, dstFmt, 1, 1, shift, mask, tlutHash,
                                                     tlutType);
}

class FramebufferOperations : public testing::LumoWorkerTest {
protected:
    // Owned so that their GPU objects go before the device does.
    std::unique_ptr<FramebufferManager> managerOwned = std::make_unique<FramebufferManager>();
    std::unique_ptr<RenderTargetManager> targetsOwned = std::make_unique<RenderTargetManager>();
    // References are bound from the owning pointers, so the owners must stay declared above them:
    // members are initialised in declaration order.
    FramebufferManager& manager = *managerOwned;
    RenderTargetManager& targets = *targetsOwned;
    std::unordered_set<RenderTarget*> resized;
    OnePaletteCache cache;

    void TearDown() override {
        // Both resets must come before the base TearDown(). From here on the manager and targets
        // references dangle and may not be used.
        managerOwned.reset();
        targetsOwned.reset();
        LumoWorkerTest::TearDown();
    }

    // Runs set-up and execution of a whole list inside one worker execution, with the fixture's
    // stub cache as palette source. Targets that had to grow are collected in `resized`, which is
    // not cleared between calls.
    void perform(const std::vector<FramebufferOperation>& operations, const float scale[2]) {
        RenderWorkerExecution execution(worker.get());
        manager.setupAndPerformOperations(worker.get(), manager.changePool, nullptr, library.get(), &cache, operations,
                                          targets, scale, 0, 1, resized);
    }

    // The colour target of the tracked 16-bit image at kAddress, filled with `texels` at `scale`.
    RenderTarget* fillTarget(uint32_t width, uint32_t height, const float scale[2],
                             const std::vector<uint32_t>& texels) {
        // Registers the image first: a tile copy from an address where no framebuffer is tracked
        // is marked invalid instead of being set up.
        manager.get(kAddress, 2, width, height);
        RenderTarget* target = targets.get({kAddress, width, 2, uint32_t(RenderTargetUsage::Color)});
        const ScaledSize size = RenderTarget::computeScaledSize(width, height, scale);
        target->resize(worker.get(), size.width, size.height);
        // Set by hand because the target is resized directly here and not through an operation's
        // set-up. The scale then matches the size just given to the texture.
        target->resolutionScale[0] = scale[0];
        target->resolutionScale[1] = scale[1];
        // `texels` must hold the scaled size, not the N64 size: an image of 16 x 8 at scale 2
        // needs 32 x 16 entries.
        uploadBytes(target->texture.get(), RenderFormat::R8G8B8A8_UNORM, size.width, size.height, texels.data());
        return target;
    }
};

TEST_F(FramebufferOperations, TileCopySetUpScalesRoundsAndClamps) {
    struct Case {
        const char* name;
        FramebufferTile tile;
        float scale;
        uint32_t left, width, height, textureWidth, textureHeight;
    };
    // Expected values are left, width, height, then the texture size. In the second case 100 * 1.5
    // gives left 150, and the 10 columns and 4 rows become 15 and 6. The texture is larger than
    // the copy, 32 x 32 there, so rows must be addressed by textureWidth and not by width.
    const Case cases[] = {
        {"32 x 8 at scale 2: rows rounded up to 32", tileOf(0, 0, 32, 8), 2.0f, 0, 64, 16, 64, 32},
        {"left 100 at scale 1.5", tileOf(100, 0, 110, 4), 1.5f, 150, 15, 6, 32, 32},
        {"a width of 0.4 is 1", tileOf(0, 0, 1, 1), 0.4f, 0, 1, 1, 32, 32},
    };
    manager.get(kAddress, 2, 64, 16);
    uint64_t id = 1;
    for (const Case& c : cases) {
        const float scale[2] = {c.scale, c.scale};
        {
            // The inner scope ends the execution before the entry is examined, and the next case
            // starts with a new one.
            RenderWorkerExecution execution(worker.get());
            manager.setupOperations(worker.get(), {FramebufferOperation::makeCreateTileCopy(id, c.tile)}, scale,
                                    targets, resized);
        }
        const TileCopy& entry = manager.tileCopies.at(id++);
        EXPECT_FALSE(entry.invalid) << c.name;
        EXPECT_EQ(entry.left, c.left) << c.name;
        EXPECT_EQ(entry.width, c.width) << c.name;
        EXPECT_EQ(entry.height, c.height) << c.name;
        EXPECT_EQ(entry.textureWidth, c.textureWidth) << c.name;
        EXPECT_EQ(entry.textureHeight, c.textureHeight) << c.name;
        EXPECT_EQ(entry.ulScaleS, 1) << c.name;
        EXPECT_EQ(entry.ulScaleT, 1) << c.name;
        EXPECT_TRUE(entry.textureCreated) << c.name;
    }
    EXPECT_EQ(resized.size(), 1u) << "targets only grow: the later, smaller scales fit the first";

    const float one[2] = {1.0f, 1.0f};
    FramebufferTile untracked = tileOf(0, 0, 8, 8);
    // The tracked image is 64 x 16 at 16 bits, so it covers 0x1000 up to 0x1800 and 0x8000 lies
    // well outside it.
    untracked.address = 0x8000;
    FramebufferOperation op = FramebufferOperation::makeCreateTileCopy(99, untracked);
    manager.setupOperations(worker.get(), {op}, one, targets, resized);
    EXPECT_TRUE(manager.tileCopies.at(99).invalid) << "no framebuffer is tracked there";
}

TEST_F(FramebufferOperations, ReinterpretationSetUpResizesByThePixelSizes) {
    struct Case {
        const char* name;
        uint8_t srcSiz, dstSiz;
        uint32_t width;
        float sampleScale;
    };
    // The bytes of a row stay the same while the pixel size changes. Sixteen 16-bit pixels are 32
    // bytes, hence 32 pixels of 8 bits, and sampleScale is 16 / 32 = 0.5. In the second case the
    // request's source size of 1 decides the result, although the tile itself was made with size
    // 2.
    const Case cases[] = {
        {"16-bit to 8-bit doubles the width", 2, 1, 32, 0.5f},
        {"8-bit to 16-bit halves it", 1, 2, 8, 2.0f},
        {"same size keeps it", 2, 2, 16, 1.0f},
    };
    manager.get(kAddress, 2, 16, 8);
    const float one[2] = {1.0f, 1.0f};
    // Destinations get the ids 10, 11 and 12, so no case reads the entry of another, while source
    // id 1 is set up again in every round.
    uint64_t dst = 10;
    for (const Case& c : cases) {
        RenderWorkerExecution execution(worker.get());
        manager.setupOperations(worker.get(),
                                {FramebufferOperation::makeCreateTileCopy(1, tileOf(0, 0, 16, 8)),
                                 reinterpretOf(1, c.srcSiz, dst, c.dstSiz, 2, 0, 0)},
                                one, targets, resized);
        const TileCopy& entry = manager.tileCopies.at(dst++);
        EXPECT_EQ(entry.width, c.width) << c.name;
        EXPECT_EQ(entry.height, 8u) << c.name;
        EXPECT_FLOAT_EQ(entry.sampleScale, c.sampleScale) << c.name;
        // The value comes from tileOf(): the reinterpreted entry takes over the dither index of
        // its source.
        EXPECT_EQ(entry.ditherIndex, 3u) << c.name;
        EXPECT_EQ(entry.ulScaleT, 1) << c.name << ": T follows the request like S";
    }

    // A source without a texture is marked invalid and its conversion is skipped.
    perform({reinterpretOf(50, 2, 51, 1, 2, 0, 0)}, one);
    EXPECT_TRUE(manager.tileCopies.at(50).invalid);
    EXPECT_EQ(manager.tileCopies.count(51), 0u) << "no destination is made for it";
    EXPECT_EQ(manager.reinterpretSetsUsed, 0u);
}

TEST_F(FramebufferOperations, WriteChangesOfAnImageNeverDrawnRecordsNothing) {
    const float one[2] = {1.0f, 1.0f};
    RenderTarget* target = fillTarget(8, 4, one, std::vector<uint32_t>(8 * 4, 0xFF0000FFu));
    FramebufferChange* change = manager.changePool.use(device.get(), false, 8, 4, false);
    // A fatal check, because use() returns null when its textures cannot be created and change->id
    // is read next.
    ASSERT_NE(change, nullptr);
    perform({FramebufferOperation::makeWriteChanges(kAddress, change->id)}, one);
    EXPECT_FALSE(target->needsResolve) << "no last writer: the change has no target to land in";
}

TEST_F(FramebufferOperations, ScaleTwoTileCopyHoldsTheSourceRectangleExactly) {
    const float two[2] = {2.0f, 2.0f};
    std::vector<uint32_t> texels(32 * 16);
    // The multiplication wraps at 32 bits and the shift leaves the upper 24 bits as colour under
    // full alpha. Neighbouring texels therefore differ strongly, and a copy that is off by one row
    // or column cannot pass.
    for (uint32_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    fillTarget(16, 8, two, texels);
    perform({FramebufferOperation::makeCreateTileCopy(1, tileOf(4, 2, 12, 6))}, two);
    EXPECT_TRUE(resized.empty()) << "the target already had its size";

    const TileCopy& entry = manager.tileCopies.at(1);
    // Columns 4 to 12 and rows 2 to 6 at scale 2 give 16 x 8. The size checks are fatal because
    // the loops below index with these numbers.
    ASSERT_EQ(entry.width, 16u);
    ASSERT_EQ(entry.height, 8u);
    const std::vector<uint32_t> copy =
        testing::asVector<uint32_t>(readBackBytes(entry.texture.get(), entry.textureWidth, entry.textureHeight, 4));
    int mismatches = 0;
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            // The copy starts at scaled column 4 * 2 = 8 and row 2 * 2 = 4 of a source 32 texels
            // wide. The two images have different row lengths, so each index uses its own.
            mismatches += copy[y * entry.textureWidth + x] != texels[(y + 4) * 32 + (x + 8)];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FramebufferOperations, CopyOutsideItsSourceIsSkipped) {
    const float two[2] = {2.0f, 2.0f};
    fillTarget(16, 8, two, std::vector<uint32_t>(32 * 16, 0xFF00FF00u));
    // Left at 40 scaled pixels of a 32-pixel target: nothing of it exists to copy.
    perform({FramebufferOperation::makeCreateTileCopy(1, tileOf(20, 0, 24, 4))}, two);
    EXPECT_FALSE(manager.tileCopies.at(1).invalid);
    EXPECT_NE(manager.tileCopies.at(1).texture, nullptr) << "the entry keeps its texture for later copies";
}

// Adds a source image and a palette whose contents are known on both CPU and GPU. Tests must call
// prepare() first; expected() then computes the 8-bit reading on the CPU and converted() fetches
// what the GPU produced.
class FramebufferReinterpretation : public FramebufferOperations {
protected:
    // Source colours that RGBA16 holds exactly: 5-bit channels widened, alpha full.
    std::vector<uint32_t> sourceWords;
    std::vector<uint32_t> sourceTexels;
    std::vector<reference::Float4> sourceColors;
    uint8_t tmem[4096] = {};
    std::unique_ptr<RenderTexture> tmemTexture;

    void TearDown() override {
        // The palette texture is a GPU object too and has to go before the base class releases the
        // device. cache.palette may still point to it afterwards and must not be used.
        tmemTexture.reset();
        FramebufferOperations::TearDown();
    }

    void prepare() {
        sourceWords.resize(8 * 4);
        // Bit 0 is the alpha bit of RGBA16 and is forced on. Word 0 becomes 0x0001 and word 1
        // becomes 0x9E37.
        for (uint32_t i = 0; i < sourceWords.size(); i++) sourceWords[i] = ((i * 0x9E37u) & 0xFFFEu) | 1u;
        for (uint32_t word : sourceWords) {
            const reference::Float4 color = reference::rgba16ToFloat4(word);
            sourceColors.push_back(color);
            uint32_t texel = 0;
            // Red goes into the lowest byte, which is the memory order of R8G8B8A8 on a
            // little-endian host.
            for (int c = 0; c < 4; c++) texel |= reference::floatToUint8(color[c]) << (8 * c);
            sourceTexels.push_back(texel);
        }
        // Every palette entry distinct: entry i at 2048 + 8 i, big-endian.
        for (uint32_t i = 0; i < 256; i++) {
            // The odd multiplier keeps the entries distinct modulo 65536, so a wrong index always
            // yields a wrong entry. Entry 0 is 0x0F0F; entry 1 is 0x696A, stored as 0x69 at 2056
            // and 0x6A at 2057.
            const uint32_t entry = (i * 0x5A5Bu + 0x0F0Fu) & 0xFFFFu;
            tmem[2048 + i * 8] = uint8_t(entry >> 8);
            tmem[2049 + i * 8] = uint8_t(entry);
        }
        // One R8 texel per TMEM byte, so a texel coordinate is the same number as a TMEM address.
        tmemTexture = makeTexture(RenderTextureDimension::TEXTURE_1D, 4096, 1, RenderFormat::R8_UINT, 0);
        uploadBytes(tmemTexture.get(), RenderFormat::R8_UINT, 4096, 1, tmem);
        const float one[2] = {1.0f, 1.0f};
        fillTarget(8, 4, one, sourceTexels);
    }

    // Evaluates the conversion on the CPU for the 16 x 4 result of reading the 8 x 4 source as
    // 8-bit pixels. The sizes, formats and dither value repeat those of the operations under test
    // and must be changed together with them.
    std::vector<uint32_t> expected(uint32_t tlutFormat) {
        reference::ReinterpretParams params;
        params.width = 16;
        params.height = 4;
        params.sampleScale = 0.5f;
        params.srcSiz = 2;
        params.srcFmt = 0;
        params.dstSiz = 1;
        params.dstFmt = 2;
        params.tlutFormat = tlutFormat;
        params.ditherPattern = 3;
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < 4; y++) {
            for (uint32_t x = 0; x < 16; x++) {
                const reference::Float4 c = reference::reinterpretTexel(sourceColors.data(), 8, tmem, params, x, y);
                uint32_t texel = 0;
                for (int i = 0; i < 4; i++) texel |= reference::floatToUint8(c[i]) << (8 * i);
                out.push_back(texel);
            }
        }
        return out;
    }

    // Returns only the 16 x 4 converted pixels, row by row. The texture is wider than the image,
    // so its padding is dropped to make the result comparable with expected().
    std::vector<uint32_t> converted(uint64_t id) {
        const TileCopy& entry = manager.tileCopies.at(id);
        const std::vector<uint32_t> all =
            testing::asVector<uint32_t>(readBackBytes(entry.texture.get(), entry.textureWidth, entry.textureHeight, 4));
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < 4; y++) {
            for (uint32_t x = 0; x < 16; x++) out.push_back(all[y * entry.textureWidth + x]);
        }
        return out;
    }
};

TEST_F(FramebufferReinterpretation, SixteenBitCopyReadAsCI8LooksUpThePaletteExactly) {
    prepare();
    cache.palette = tmemTexture.get();
    const float one[2] = {1.0f, 1.0f};
    perform({FramebufferOperation::makeCreateTileCopy(1, tileOf(0, 0, 8, 4)),
             reinterpretOf(1, 2, 2, 1, 2, kPaletteHash, 0x8000)},
            one);
    // The operation carries TLUT type 0x8000, while the reference takes 0x8001, the same value
    // with bit 0 set; without a palette the reference takes 0.
    const std::vector<uint32_t> want = expected(0x8001);
    const std::vector<uint32_t> got = converted(2);
    EXPECT_EQ(got, want);
    // Column 1 takes the low byte of source word 0 as its index.
    const uint32_t index = sourceWords[0] & 0xFF;
    const uint32_t entry = (uint32_t(tmem[2048 + index * 8]) << 8) | tmem[2049 + index * 8];
    const reference::Float4 color = reference::rgba16ToFloat4(entry);
    EXPECT_EQ(got[1] & 0xFF, reference::floatToUint8(color[0]));
}

TEST_F(FramebufferReinterpretation, MissingPaletteReadsThroughTheDummyAndEachFrameStartsAtSetZero) {
    // cache.palette is left null, so the lookup of kPaletteHash fails although the operation names
    // a palette.
    prepare();
    const float one[2] = {1.0f, 1.0f};
    const std::vector<FramebufferOperation> list = {FramebufferOperation::makeCreateTileCopy(1, tileOf(0, 0, 8, 4)),
                                                    reinterpretOf(1, 2, 2, 1, 2, kPaletteHash, 0x8000)};
    perform(list, one);
    EXPECT_NE(manager.dummyPaletteTexture, nullptr);
    EXPECT_EQ(converted(2), expected(0)) << "without a palette the colours pass unconverted";
    // Running the same list again would leave two sets behind if the count of used sets were not
    // restarted for every call.
    perform(list, one);
    EXPECT_EQ(manager.reinterpretSets.size(), 1u) << "the second frame reused set 0";
    EXPECT_EQ(manager.reinterpretSetsUsed, 1u);
}

}  // namespace
}  // namespace Lumo
