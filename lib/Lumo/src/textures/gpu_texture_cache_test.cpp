// The texture cache on the GPU: TMEM uploads decoded by the upload thread against the CPU reference,
// DDS and PNG files made by ImageMagick read back against ImageMagick's own pixels, the use lock
// deferring deletion, and a draw thread using and evicting textures while uploads arrive.
#include "lumo/textures/gpu_texture_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/textures/dds.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace ref = reference;

// Reads a whole file from the textures folder of the test data. A file that cannot be opened gives
// an empty vector, which then shows as a failed load or a size mismatch in the test that uses it.
std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream file(std::string(LUMO_TESTDATA) + "/textures/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Supplies a cache with its two workers. Some tests drive the upload thread through the cache; the
// file format tests skip it and decode through load on the test's own command list.
class TextureCacheGPU : public testing::LumoGpuTest {
protected:
    std::unique_ptr<RenderWorker> direct;
    std::unique_ptr<RenderWorker> copy;
    std::unique_ptr<GPUTextureCache> cache;

    void SetUp() override {
        LumoGpuTest::SetUp();
        direct = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        copy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
        cache = std::make_unique<GPUTextureCache>(direct.get(), copy.get(), 2, library.get());
    }
    void TearDown() override {
        // The cache holds raw pointers to the workers and the library, so it is destroyed before
        // the workers, and they before the device.
        cache.reset();
        copy.reset();
        direct.reset();
        LumoGpuTest::TearDown();
    }

    // The texture made from `bytes` on the test's command list, or null.
    std::unique_ptr<Texture> load(const std::vector<uint8_t>& bytes) {
        // The copy reads from this buffer when the GPU runs the list, so it must live until
        // submitAndWait has returned.
        std::unique_ptr<RenderBuffer> upload;
        commandList->begin();
        std::unique_ptr<Texture> texture(
            GPUTextureCache::loadTextureFromBytes(device.get(), commandList.get(), bytes, upload));
        // Runs even when no texture was made, so that the command list begun above is finished and
        // ready for the next load.
        submitAndWait();
        return texture;
    }
};

TEST_F(TextureCacheGPU, DecodedTMEMUploadsEqualTheCPUReferenceOnceInTheMap) {
    uint8_t tmem[4096];
    // A fixed seed gives the same bytes in every run, so a mismatch can be reproduced.
    std::mt19937 random(15);
    for (uint8_t& byte : tmem) byte = uint8_t(random());
    // One case of the decode. line and tmemWord count 8-byte words, as the reference's address and
    // stride below show.
    struct Tile {
        uint8_t fmt, siz;
        uint16_t line, tmemWord;
        uint8_t palette;
        uint32_t width, height, tlut;
    };
    // The last case wraps as follows: word 500 is byte 4000 and a row is 2 × 8 = 16 bytes, so row
    // 6 starts at 4096 and continues from byte 0. Its 33 × 17 texels do not divide evenly into
    // groups of 8, so the last groups are only partly filled.
    const Tile tiles[] = {
        {0, 2, 4, 0, 0, 16, 8, 0},         // RGBA16 with odd rows
        {0, 3, 4, 8, 0, 8, 5, 0},          // RGBA32 across both halves
        {2, 0, 1, 16, 3, 16, 3, 0x8000},   // CI4 with palette 3
        {2, 1, 3, 100, 0, 24, 9, 0xC000},  // CI8 with IA16 entries
        {3, 1, 2, 500, 0, 33, 17, 0},      // IA8 wrapping past the end, 5 × 3 groups
    };
    std::vector<uint64_t> hashes;
    for (const Tile& t : tiles) {
        LoadTile tile;
        tile.fmt = t.fmt;
        tile.siz = t.siz;
        tile.line = t.line;
        tile.tmem = t.tmemWord;
        tile.palette = t.palette;
        // Hashes run from 1 in the order of the tiles, which lets the check below find the tile
        // for each one by index.
        hashes.push_back(hashes.size() + 1);
        cache->queueGPUUploadTMEM(hashes.back(), 1, tmem, 4096, t.width, t.height, t.tlut, tile, true);
    }
    // With the last argument false the bytes are uploaded undecoded, and the width and height of
    // zero play no part in that.
    cache->queueGPUUploadTMEM(99, 1, tmem, 4096, 0, 0, 0, LoadTile(), false);
    cache->waitForGPUUploads();

    // Held while the texture pointers are in use, so that a texture evicted meanwhile would not be
    // deleted under the readback.
    cache->incrementLock();
    for (size_t i = 0; i < std::size(tiles); i++) {
        const Tile& t = tiles[i];
        SCOPED_TRACE(i);
        TextureCache::Use use;
        ASSERT_TRUE(cache->useTexture(hashes[i], 2, use));
        EXPECT_EQ(use.dimensions[0], float(t.width));
        EXPECT_EQ(use.dimensions[1], float(t.height));
        RenderTexture* texture = cache->getTexture(use.index);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> texels = readBackBytes(texture, t.width, t.height, 4);
        ref::TextureDecodeParams p;
        p.width = t.width;
        p.height = t.height;
        p.fmt = t.fmt;
        p.siz = t.siz;
        // The reference works in bytes, so the 8-byte words of the tile are converted here and in
        // the stride.
        p.address = uint32_t(t.tmemWord) * 8;
        p.stride = uint32_t(t.line) * 8;
        p.tlut = t.tlut;
        p.palette = t.palette;
        int mismatches = 0;
        // Gives up after three mismatches to keep a broken decoder from flooding the log. The
        // limit is tested once a texel, so the last texel still reports each of its wrong
        // channels.
        for (uint32_t y = 0; y < t.height && mismatches < 3; y++) {
            for (uint32_t x = 0; x < t.width && mismatches < 3; x++) {
                const ref::Float4 expected = ref::decodeTexel(tmem, p, x, y);
                for (int c = 0; c < 4; c++) {
                    // The reference gives values from 0 to 1; rounding to the nearest of 255 steps
                    // must match the texture's byte exactly, with no tolerance.
                    const int want = int(std::lround(expected[c] * 255.0f));
                    if (texels[(y * t.width + x) * 4 + c] != want) {
                        ADD_FAILURE() << "texel " << x << ", " << y << " channel " << c;
                        mismatches++;
                    }
                }
            }
        }
    }
    // A raw upload is only its TMEM bytes, one texel per byte.
    TextureCache::Use use;
    ASSERT_TRUE(cache->useTexture(99, 2, use));
    // All 4096 bytes of TMEM become one row of single-byte texels.
    const std::vector<uint8_t> raw = readBackBytes(cache->getTexture(use.index), 4096, 1, 1);
    EXPECT_EQ(0, std::memcmp(raw.data(), tmem, 4096));
    cache->decrementLock();

    TextureCache::Use missing;
    // A hash that was never uploaded is reported as missing, with its index left at 0.
    EXPECT_FALSE(cache->useTexture(12345, 2, missing));
    EXPECT_EQ(missing.index, 0u);
}

TEST_F(TextureCacheGPU, ImageMagicksPNGsAndDDSFilesReadBackAsItsPixels) {
    // Pairs an image with the raw RGBA pixels ImageMagick produced from it; each image is 16 × 8.
    struct Case {
        const char* file;
        const char* pixels;
        int tolerance;  // 16-bit channels narrow by truncation here and by rounding in ImageMagick
    };
    const Case cases[] = {
        {"rgba8.png", "rgba8_png.rgba", 0}, {"rgb8.png", "rgb8_png.rgba", 0},
        {"grey8.png", "grey8_png.rgba", 0}, {"greyalpha8.png", "greyalpha8_png.rgba", 0},
        {"rgb16.png", "rgb16_png.rgba", 1}, {"rgba16.png", "rgba16_png.rgba", 1},
        {"bgra.dds", "bgra_dds.rgba", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Texture> texture = load(readFile(c.file));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, 16u);
        EXPECT_EQ(texture->height, 8u);
        std::vector<uint8_t> texels = readBackBytes(texture->texture.get(), 16, 8, 4);
        if (texture->format == RenderFormat::B8G8R8A8_UNORM) {
            // The expected pixels are in RGBA order, so red and blue change places when the
            // texture stores blue first.
            for (size_t i = 0; i < texels.size(); i += 4) std::swap(texels[i], texels[i + 2]);
        }
        const std::vector<uint8_t> expected = readFile(c.pixels);
        // Must stop the test on a mismatch, since the loop below indexes both arrays by the same
        // count.
        ASSERT_EQ(texels.size(), expected.size());
        for (size_t i = 0; i < texels.size(); i++)
            ASSERT_LE(std::abs(int(texels[i]) - int(expected[i])), c.tolerance) << "byte " << i;
    }
}

TEST_F(TextureCacheGPU, BlockCompressedFilesKeepTheirBlocksAndMips) {
    struct Case {
        const char* file;
        RenderFormat format;
        uint32_t mips;
        uint32_t blockBytes;
    };
    // Five mips are the full chain for a width of 16: 16, 8, 4, 2 and 1. The block sizes are 8
    // bytes for BC1 and 16 for BC3.
    const Case cases[] = {{"dxt1.dds", RenderFormat::BC1_UNORM, 1, 8}, {"dxt5.dds", RenderFormat::BC3_UNORM, 5, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = readFile(c.file);
        std::unique_ptr<Texture> texture = load(bytes);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, c.format);
        EXPECT_EQ(texture->mipmaps, c.mips);
        // 16 × 8 is 4 × 2 blocks; the copy reads them back as they were in the file.
        const uint32_t dataBytes = 8 * c.blockBytes;
        // Asks for 16 × 8 bytes, 128 in all, which is exactly the eight BC3 blocks. For BC1 the
        // eight blocks take 64 bytes and only those are compared.
        const std::vector<uint8_t> blocks = readBackBytes(texture->texture.get(), 16, 8, 1);
        // The block data starts at byte 128, after the 4-byte magic and the 124-byte header.
        EXPECT_EQ(0, std::memcmp(blocks.data(), bytes.data() + 128, dataBytes));
    }
}

// The device's own decoding of the blocks, drawn through the library's texel copy into a target, against
// ImageMagick's decoding of the same files (`convert x.dds rgba:-`): within 1/255, since two BC decoders
// may round the colours they interpolate differently.
TEST_F(TextureCacheGPU, BlockCompressedFilesDecodeAsImageMagickReadsThem) {
    ASSERT_TRUE(library->textureCopy.valid());
    const RenderFormat targetFormat = library->colorFormat();
    // The comparison below takes the target's bytes as RGBA, so another colour format would make
    // it meaningless.
    ASSERT_EQ(targetFormat, RenderFormat::R8G8B8A8_UNORM);
    for (const char* name : {"dxt1", "dxt5"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Texture> texture = load(readFile(std::string(name) + ".dds"));
        ASSERT_NE(texture, nullptr);
        // Has the size of the source, so each pixel drawn corresponds to one texel and no
        // filtering comes into the result.
        auto target = makeTexture2D(16, 8, targetFormat, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        // The GPU reads the set while the list runs, so it stays in scope until after
        // submitAndWait.
        TextureCopyDescriptorSet set(device.get());
        set.get()->setTexture(set.gInput, texture->texture.get(), RenderTextureLayout::SHADER_READ);
        commandList->begin();
        // The source must be readable by shaders and the target writable as a colour attachment
        // before the draw.
        const RenderTextureBarrier barriers[] = {{texture->texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commandList->setFramebuffer(framebuffer.get());
        commandList->setPipeline(library->textureCopy.pipeline.get());
        commandList->setGraphicsPipelineLayout(library->textureCopy.pipelineLayout.get());
        commandList->setGraphicsDescriptorSet(set.get(), 0);
        const RenderViewport viewport = {0.0f, 0.0f, 16.0f, 8.0f, 0.0f, 1.0f};
        const RenderRect scissor = {0, 0, 16, 8};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        // The texel read is TEXCOORD0 × (16, 8) from (0, 0): one texel a pixel.
        const float constants[4] = {0.0f, 0.0f, 16.0f, 8.0f};
        commandList->setGraphicsPushConstants(0, constants);
        // Three vertices with no vertex buffer bound: the vertex shader has to place the triangle
        // itself, and the scissor keeps it to 16 × 8.
        commandList->drawInstanced(3, 1, 0, 0);
        submitAndWait();
        const std::vector<uint8_t> texels = readBackBytes(target.get(), 16, 8, 4);
        const std::vector<uint8_t> expected = readFile(std::string(name) + "_dds.rgba");
        ASSERT_EQ(texels.size(), expected.size());
        // Keeps only the worst difference, so a failure reports one number instead of a line for
        // each byte.
        int largest = 0;
        for (size_t i = 0; i < texels.size(); i++)
            largest = std::max(largest, std::abs(int(texels[i]) - int(expected[i])));
        EXPECT_LE(largest, 1);
    }
}

TEST_F(TextureCacheGPU, AHandMadeDX10FileReadsItsDataFromByte148) {
    // 4 × 4 R8G8B8A8_UNORM (DXGI 28) behind a DX10 header: magic, 124-byte header, 20-byte extension.
    std::vector<uint8_t> bytes(148 + 64);
    // After the magic and the header size come the flags, height, width, pitch, depth and mip
    // count, so this describes one mip of 4 × 4.
    const uint32_t header[] = {0x20534444, 124, 0, 4, 4, 0, 0, 1};
    std::memcpy(bytes.data(), header, sizeof(header));
    const uint32_t pixelFormat[] = {32, 0x4, 0x30315844};  // "DX10"
    // The pixel format starts at byte 76: 4 for the magic and 72 for the header fields before it.
    // Its flag 0x4 says that a four-character code gives the format.
    std::memcpy(bytes.data() + 76, pixelFormat, sizeof(pixelFormat));
    // Format 28, a two-dimensional texture, no extra flags, one array element.
    const uint32_t extension[] = {28, 3, 0, 1, 0};
    std::memcpy(bytes.data() + 128, extension, sizeof(extension));
    // The values run 1, 5, 9 up to 253 without repeating, so data read from the wrong offset would
    // not match.
    for (uint32_t i = 0; i < 64; i++) bytes[148 + i] = uint8_t(i * 4 + 1);
    std::unique_ptr<Texture> texture = load(bytes);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    const std::vector<uint8_t> texels = readBackBytes(texture->texture.get(), 4, 4, 4);
    EXPECT_EQ(0, std::memcmp(texels.data(), bytes.data() + 148, 64));
}

TEST_F(TextureCacheGPU, FilesThatAreNotImagesOrCannotBeShownGiveNothing) {
    EXPECT_EQ(load(readFile("opaque24.dds")), nullptr);
    // Begins with the signature of a GIF, a format the loader does not take.
    EXPECT_EQ(load({'G', 'I', 'F', '8', '9', 'a', 0, 0}), nullptr);
    // These are the opening bytes of a JPEG, which is refused as well.
    EXPECT_EQ(load({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}), nullptr);
    std::vector<uint8_t> truncatedPNG = readFile("rgba8.png");
    // The PNG signature and header chunk take 33 bytes, so 40 leave a readable size but no
    // complete pixel data. The loader has to fail while decoding, not at the signature.
    truncatedPNG.resize(40);
    EXPECT_EQ(load(truncatedPNG), nullptr);
}

TEST_F(TextureCacheGPU, A100By60RGBA8DDSWithThreeMipsTakes42240Bytes) {
    std::vector<uint8_t> bytes(128 + 100 * 60 * 4 + 50 * 30 * 4 + 25 * 15 * 4, 0x5A);
    // Clears the header region, which the fill above set to 0x5A, so that fields not written below
    // are zero.
    std::fill_n(bytes.begin(), 128, 0);
    const uint32_t header[] = {0x20534444, 124, 0, 60, 100, 0, 0, 3};
    std::memcpy(bytes.data(), header, sizeof(header));
    // An uncompressed 32-bit format whose masks put red in the lowest byte and alpha in the
    // highest.
    const uint32_t pixelFormat[] = {32, 0x40, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    std::memcpy(bytes.data() + 76, pixelFormat, sizeof(pixelFormat));
    std::unique_ptr<Texture> texture = load(bytes);
    ASSERT_NE(texture, nullptr);
    // Counts rows padded to 256 bytes, not the 31500 bytes in the file: 60 rows of 400 become 512
    // each, 30720; 30 rows of 200 become 256, 7680; 15 rows of 100 become 256, 3840. Together that
    // is 42240.
    EXPECT_EQ(texture->memorySize, 42240u);
    EXPECT_EQ(texture->mipmaps, 3u);
}

TEST_F(TextureCacheGPU, TheUseLockDefersTheDeletionOfEvictedTextures) {
    uint8_t tmem[4096] = {};
    cache->queueGPUUploadTMEM(5, 10, tmem, 4096, 8, 8, 0, LoadTile(), true);
    cache->waitForGPUUploads();
    // From here on an evicted texture leaves the map but is not deleted until the count returns to
    // zero.
    cache->incrementLock();
    std::vector<uint64_t> evicted;
    EXPECT_FALSE(cache->evict(17, evicted));  // created at 10: kept 8 frames
    // 18 − 10 reaches the 8 frames for which a texture is kept, so this is the first frame at
    // which it may go.
    EXPECT_TRUE(cache->evict(18, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{5});
    {
        auto lock = cache->lockTextureMap();
        ASSERT_EQ(cache->textureMapUnlocked().evictedTextures.size(), 1u);
        // Still whole while the lock is held.
        EXPECT_EQ(cache->textureMapUnlocked().evictedTextures[0]->width, 8u);
    }
    // A second holder comes and goes. The count falls from 2 to 1, which must not release anything
    // yet.
    cache->incrementLock();
    cache->decrementLock();
    {
        auto lock = cache->lockTextureMap();
        EXPECT_EQ(cache->textureMapUnlocked().evictedTextures.size(), 1u);
    }
    // The last holder leaves, and this call itself deletes the waiting textures: the list is found
    // empty straight after.
    cache->decrementLock();
    auto lock = cache->lockTextureMap();
    EXPECT_TRUE(cache->textureMapUnlocked().evictedTextures.empty());
}

TEST_F(TextureCacheGPU, ADrawThreadUsesAndEvictsWhileUploadsArrive) {
    uint8_t tmem[4096] = {};
    std::atomic<bool> done = false;
    std::atomic<uint32_t> found = 0;
    std::thread draw([&] {
        // Starts at the frame the uploads below are stamped with.
        uint64_t frame = 100;
        std::vector<uint64_t> evicted;
        TextureCache::State state;
        while (!done) {
            // Each round is one frame of a renderer: the lock covers the state copy, the lookups
            // and the eviction, so pointers obtained in the round stay usable until its end.
            cache->incrementLock();
            cache->copyState(state);
            for (uint64_t hash = 1; hash <= 64; hash++) {
                TextureCache::Use use;
                if (cache->useTexture(hash, frame, use)) {
                    found++;
                    // The result is not needed; the call is there to run against the upload
                    // thread.
                    cache->getTexture(use.index);
                }
            }
            cache->evict(frame, evicted);
            cache->decrementLock();
            // Uploads keep the stamp 100 while this moves on by 5 a round. After two rounds it is
            // 110, so a texture that arrives then is already past its 8 frames and is evicted
            // unless the lookup reaches it first.
            frame += 5;
        }
    });
    for (uint64_t hash = 1; hash <= 64; hash++) {
        tmem[hash] = uint8_t(hash);
        // Odd hashes are decoded and even ones uploaded raw, so both paths run beside the draw
        // thread.
        cache->queueGPUUploadTMEM(hash, 100, tmem, 4096, 4, 4, 0, LoadTile(), (hash & 1) != 0);
        // Waiting after every 16 uploads splits them into four batches, so arrivals are spread
        // over more of the draw thread's rounds.
        if (hash % 16 == 0) cache->waitForGPUUploads();
    }
    cache->waitForGPUUploads();
    while (found == 0) std::this_thread::yield();
    done = true;
    // Joined before the checks, so the lock count is read when no round is in progress and must be
    // back at zero.
    draw.join();
    EXPECT_EQ(cache->lockCount(), 0);
    // No replacement was loaded, so nothing was streamed and the average stays at zero.
    EXPECT_EQ(cache->getAverageStreamLoadTime(), 0u);
}

TEST(TextureCacheSetup, StreamWorkersAndBudgetFollowTheHost) {
    // The argument is the host's thread count, where 0 can mean unknown. The values fit a quarter
    // of the threads with a minimum of one: 16 gives 4, while 3 and 0 still give 1.
    EXPECT_EQ(GPUTextureCache::streamThreadCount(0), 1u);
    EXPECT_EQ(GPUTextureCache::streamThreadCount(3), 1u);
    EXPECT_EQ(GPUTextureCache::streamThreadCount(4), 1u);
    EXPECT_EQ(GPUTextureCache::streamThreadCount(16), 4u);
    // 536870912 bytes are 512 MiB, the lower bound that also applies when the host reports no
    // memory or only 1000 bytes. With 3 GiB the budget is 2 GiB.
    EXPECT_EQ(GPUTextureCache::replacementMemoryBudget(0), 536870912u);
    EXPECT_EQ(GPUTextureCache::replacementMemoryBudget(3ull << 30), 2ull << 30);
    EXPECT_EQ(GPUTextureCache::replacementMemoryBudget(1000), 536870912u);
}

}  // namespace
}  // namespace Lumo
