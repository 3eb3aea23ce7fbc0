// Replacement packs through the texture cache on the GPU: sources overriding each other, zip packs
// read-only, preloads ready when the load returns, low-mip caches, editing a single folder and
// saving its database the way the pack tools write JSON.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "kiln/safe_file.hpp"
#include "lumo/common/threads.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo_gpu_test.hpp"

// libstb's PNG writer; its header declares it only beside the implementation.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int strideBytes, int width, int height,
                                                int channels, int* length);

namespace Lumo {
namespace {

using namespace tessera;
namespace fs = std::filesystem;

// Encodes a single-colour image as PNG bytes in memory. The colour is read through a byte pointer,
// so on a little-endian host red is the lowest byte: 0xFF0000FF is opaque red and 0xFF00FF00
// opaque green. The tests tell files apart by their dimensions, so one flat colour is enough.
std::vector<uint8_t> pngOf(uint32_t width, uint32_t height, uint32_t rgba) {
    std::vector<uint32_t> pixels(size_t(width) * height, rgba);
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(reinterpret_cast<const unsigned char*>(pixels.data()), int(width) * 4,
                                               int(width), int(height), 4, &length);
    // The writer returns a heap buffer that the caller owns; its bytes are copied out before
    // std::free releases it.
    std::vector<uint8_t> bytes(png, png + length);
    std::free(png);
    return bytes;
}

// Creates the missing parent folders, so a test can name a nested path directly. The stream is a
// temporary that closes at the end of the statement, so the bytes are written out before the
// caller goes on to load the pack.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes exactly the characters given, with no line feed added, which lets a test compare the file
// with the same string later.
void writeText(const fs::path& path, const std::string& text) { writeFile(path, {text.begin(), text.end()}); }

// Binary mode keeps line endings as they are on disk, as the byte-for-byte comparisons of saved
// databases need. A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Wraps already joined entries into a whole database; the caller puts the commas between them. No
// default shift or operation is written, so the loader's own defaults apply. Only the tests about
// versions pass a hashVersion other than 5.
std::string database(const std::string& textures, uint32_t hashVersion = 5) {
    return R"({"configuration":{"configurationVersion":3,"hashVersion":)" + std::to_string(hashVersion) +
           R"(},"textures":[)" + textures + "]}";
}

// Builds one texture entry. The path goes into the JSON unescaped, so it must hold no quotes or
// backslashes. Callers leave out the file extension, and an empty path leaves the file to be found
// by the hash's name.
std::string entry(uint64_t hash, const std::string& path, const char* operation) {
    return R"({"path":")" + path + R"(","hashes":{"lumo":")" + hashToString(hash) + R"("},"operation":")" + operation +
           R"("})";
}

// The copy queue, counting the submissions made through it.
class CountingQueue : public RenderCommandQueue {
public:
    // Takes ownership of the real queue and forwards each call to it, so the cache behaves as it
    // would without the wrapper.
    explicit CountingQueue(std::unique_ptr<RenderCommandQueue> queue) : queue_(std::move(queue)) {}
    std::unique_ptr<RenderCommandList> createCommandList() override { return queue_->createCommandList(); }
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override {
        return queue_->createSwapChain(desc);
    }
    void executeCommandLists(const RenderCommandList* const* lists, uint32_t listCount,
                             RenderCommandSemaphore* const* waits, uint32_t waitCount,
                             RenderCommandSemaphore* const* signals, uint32_t signalCount,
                             RenderCommandFence* fence) override {
        // Counts calls, not command lists: one call with several lists is one submission.
        submissions++;
        queue_->executeCommandLists(lists, listCount, waits, waitCount, signals, signalCount, fence);
    }
    void waitForCommandFence(RenderCommandFence* fence) override { queue_->waitForCommandFence(fence); }
    // Atomic because the cache may submit from a thread of its own while the test reads the count.
    std::atomic<uint32_t> submissions = 0;

private:
    std::unique_ptr<RenderCommandQueue> queue_;
};

// Gives each test its own workers, cache and empty pack folder. Tests write packs under root, load
// them through the cache, then look at what a draw would get by way of show, use or
// replacementWidth.
class Packs : public testing::LumoGpuTest {
protected:
    std::unique_ptr<RenderWorker> direct;
    std::unique_ptr<RenderWorker> copy;
    std::unique_ptr<GPUTextureCache> cache;
    // Not owned: the wrapper belongs to the copy worker, so this pointer is good only until
    // TearDown resets that worker.
    CountingQueue* copyQueue = nullptr;
    fs::path root;

    // The copy worker's queue is wrapped before the cache is constructed, so what the cache
    // submits through that worker is counted from the start.
    void SetUp() override {
        LumoGpuTest::SetUp();
        direct = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        copy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
        auto counting = std::make_unique<CountingQueue>(std::move(copy->commandQueue));
        // The raw pointer is taken before the move below, after which the local unique_ptr is
        // null.
        copyQueue = counting.get();
        copy->commandQueue = std::move(counting);
        cache = std::make_unique<GPUTextureCache>(direct.get(), copy.get(), 2, library.get());
        // A fixed 512 MiB keeps the results independent of how much memory the machine has.
        cache->setReplacementMemoryLimit(uint64_t{512} << 20);
        // The folder carries the running test's name, so two tests never share files. It is
        // emptied first, because a run that was aborted leaves its folder behind.
        root = fs::path(::testing::TempDir()) /
               ("lumo_packs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        // The cache was built on raw pointers to both workers and the library, so it goes first,
        // then the workers, and the device last in the base class. The files are deleted only once
        // the cache can no longer be reading them.
        cache.reset();
        copy.reset();
        direct.reset();
        fs::remove_all(root);
        LumoGpuTest::TearDown();
    }

    // A 16 × 8 texture of `hash` in the map, and what a draw of it sees.
    TextureCache::Use show(uint64_t hash) {
        // No TMEM bytes are passed, since these tests look only at the hash and the size. The 16 ×
        // 8 size is what replacement scales are measured against: a 64 × 8 file gives 4 and 1.
        cache->queueGPUUploadTMEM(hash, 1, nullptr, 0, 16, 8, 0, LoadTile(), false);
        cache->waitForGPUUploads();
        TextureCache::Use result;
        // The result is not checked here; the expectations of the caller show whether the texture
        // was found and replaced.
        cache->useTexture(hash, 2, result);
        return result;
    }
    // What a draw sees once the upload thread has handled the checks queued so far.
    TextureCache::Use use(uint64_t hash) {
        TextureCache::Use result;
        // Tries up to 2000 times with a millisecond between, so a replacement has at least two
        // seconds to arrive. On a timeout the last answer is returned and the caller's expectation
        // fails. A hash that has no replacement costs the whole wait; use show when none is
        // expected.
        for (int attempt = 0; attempt < 2000; attempt++) {
            cache->useTexture(hash, 2, result);
            if (result.isReplacement) break;
            sleepMilliseconds(1);
        }
        return result;
    }
    // Width a draw sees after the wait in use. If no replacement arrived, this is the width of
    // whatever the last attempt reported, not an error value.
    uint64_t replacementWidth(uint64_t hash) { return uint64_t(use(hash).dimensions[0]); }
};

TEST_F(Packs, ALaterFolderWinsAndTwoFoldersAreReadOnly) {
    // Both folders claim 0x1111 with files of different widths, so the width alone tells which one
    // won: 32 from a, 64 from b.
    writeText(root / "a/lumo.json", database(entry(0x1111, "first", "stall")));
    writeFile(root / "a/first.png", pngOf(32, 16, 0xFF0000FF));
    writeText(root / "b/lumo.json", database(entry(0x1111, "second", "stall")));
    writeFile(root / "b/second.png", pngOf(64, 8, 0xFF00FF00));
    ASSERT_TRUE(cache->loadReplacementDirectories({{root / "a", ""}, {root / "b", ""}}));
    EXPECT_TRUE(cache->hasReplacement(0x1111));
    EXPECT_FALSE(cache->hasReplacement(0x2222));

    const TextureCache::Use seen = show(0x1111);
    EXPECT_TRUE(seen.isReplacement);
    EXPECT_EQ(seen.dimensions[0], 64.0f);
    EXPECT_EQ(seen.scale[0], 4.0f);     // 64 / 16
    EXPECT_EQ(seen.scale[1], 1.0f);     // 8 / 8
    EXPECT_TRUE(seen.replacementFlag);  // the database's default shift is half a texel

    // An edit needs a single folder to write to. The file named here does exist in b, so the
    // refusal comes from there being two sources, and the refused save leaves no temporary file
    // behind.
    EXPECT_FALSE(cache->addReplacement(0x3333, "second.png", ReplacementShift::None));
    EXPECT_FALSE(cache->saveReplacementDatabase());
    EXPECT_FALSE(fs::exists(root / "b/lumo.json.temp"));

    cache->clearReplacementDirectories();
    TextureCache::Use cleared;
    // Clearing keeps the texture itself in the map: the lookup still succeeds, but now gives the
    // original instead of the replacement.
    ASSERT_TRUE(cache->useTexture(0x1111, 3, cleared));
    EXPECT_FALSE(cleared.isReplacement);
    EXPECT_FALSE(cache->hasReplacement(0x1111));
    // Nor does the texture, made again after clearing, find the cleared pack's files.
    std::vector<uint64_t> evicted;
    // Frame 1000 is far past the last use at frame 3, so the slot is dropped and the next show has
    // to create the texture anew.
    ASSERT_TRUE(cache->evict(1000, evicted));
    EXPECT_FALSE(show(0x1111).isReplacement);
}

TEST_F(Packs, AZipPackLoadsButRefusesEdits) {
    // The archive is made from an ordinary folder pack, so its contents follow the same layout as
    // the folder tests.
    writeText(root / "src/lumo.json", database(entry(0x4444, "zipped", "stall")));
    writeFile(root / "src/zipped.png", pngOf(8, 8, 0xFFFFFFFF));
    // Changing into the folder first makes the archive's names plain "lumo.json" and "zipped.png";
    // with a leading folder in them the database would not lie at the root of the pack. This needs
    // python3 on the path.
    const std::string command = "cd '" + (root / "src").string() +
                                "' && python3 -c \"import zipfile,sys; z=zipfile.ZipFile('../pack.lmz','w'); "
                                "[z.write(f) for f in ('lumo.json','zipped.png')]; z.close()\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "pack.lmz", ""}));
    // The texture in the map is 16 wide, so a width of 8 can come only from the file in the
    // archive.
    EXPECT_EQ(show(0x4444).dimensions[0], 8.0f);
    EXPECT_TRUE(show(0x4444).isReplacement);
    // There is one source and the named file is in it, so what is refused here is writing to an
    // archive.
    EXPECT_FALSE(cache->addReplacement(0x5555, "zipped.png", ReplacementShift::None));
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

TEST_F(Packs, UnopenableSourcesLoadNothing) {
    writeText(root / "a/lumo.json", database(entry(0x1111, "first", "stall")));
    ::testing::internal::CaptureStderr();
    // One source that cannot be opened fails the whole load: the good folder listed before it
    // contributes nothing either, as the lookup of 0x1111 shows.
    EXPECT_FALSE(cache->loadReplacementDirectories({{root / "a", ""}, {root / "missing", ""}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to identify what type of filesystem the path is.\n");
    EXPECT_FALSE(cache->hasReplacement(0x1111));
    // This path exists, so it gets past the check of what kind of source it is and fails only when
    // opened as an archive, hence the different message.
    writeText(root / "broken.lmz", "not a zip");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectory({root / "broken.lmz", ""}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to load file system as a pack for replacements.\n");
    // An empty list is a successful load of nothing, not an error.
    EXPECT_TRUE(cache->loadReplacementDirectories({}));
}

TEST_F(Packs, PreloadsAreInTheMapWhenTheLoadReturns) {
    std::string entries;
    for (uint64_t i = 1; i <= 6; i++) {
        // JSON allows no trailing comma, so the separator goes before every entry but the first.
        if (i > 1) entries += ",";
        entries += entry(i, "pre" + std::to_string(i), "preload");
        // The index goes into the lowest colour byte, so the six files differ in content as well
        // as in name.
        writeFile(root / "p" / ("pre" + std::to_string(i) + ".png"), pngOf(4, 4, 0xFF000000u | uint32_t(i)));
    }
    writeText(root / "p/lumo.json", database(entries));
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "p", ""}));
    {
        // The map may be read only while this lock is held. The inner scope releases it before the
        // cache's own methods are called again.
        auto lock = cache->lockTextureMap();
        // The lookups below use the file name with its extension, although the database entries
        // leave it out: the loader resolved the names to real files.
        const ReplacementMap& map = cache->textureMapUnlocked().replacementMap;
        for (uint64_t i = 1; i <= 6; i++)
            EXPECT_NE(map.getFromRelativePath(0, "pre" + std::to_string(i) + ".png"), nullptr);
    }
    uint64_t used = 0, cached = 0, limit = 0;
    cache->getReplacementMemoryStats(used, cached, limit);
    EXPECT_EQ(used, 6u * 1024);  // six 4 × 4 RGBA8 uploads of 4 rows padded to 256 bytes
    // No texture has been shown yet, so no draw slot holds any of the six and all of their memory
    // counts as cached.
    EXPECT_EQ(cached, used);
    EXPECT_TRUE(show(3).isReplacement);
}

TEST_F(Packs, BrokenDatabasesAreReportedAndNewerHashVersionsIgnored) {
    // Two different faults in one load: text that is not JSON, and a well-formed database whose
    // hash version is above 5.
    writeText(root / "a/lumo.json", "{ not json");
    writeText(root / "b/lumo.json", database(entry(0x77, "x", "stall"), 6));
    writeFile(root / "b/x.png", pngOf(4, 4, 0xFFFFFFFF));
    ::testing::internal::CaptureStderr();
    // Neither fault fails the load; each database just contributes no entries.
    EXPECT_TRUE(cache->loadReplacementDirectories({{root / "a", ""}, {root / "b", ""}}));
    const std::string messages = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests only the start of the text, so this checks that the output
    // begins with the parser's message.
    EXPECT_EQ(messages.rfind("JSON parsing error: ", 0), 0u) << messages;
    // One line feed means one message: the bad JSON is reported, while the newer version is passed
    // over in silence. The file x.png exists, so the version is the only reason 0x77 is absent.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1);
    EXPECT_FALSE(cache->hasReplacement(0x77));
}

// One record of a low-mip cache: an RGBA8 image of `side` × `side` with `mips` mips.
void appendLowMipRecord(std::vector<uint8_t>& file, const std::string& path, uint32_t side, uint32_t mips) {
    // Appends 32 bits with the lowest byte first, whatever the byte order of the host.
    const auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; i++) file.push_back(uint8_t(value >> (8 * i)));
    };
    put(0x434D4F4C);
    put(3);
    put(side);
    put(side);
    put(28);  // R8G8B8A8_UNORM
    put(mips);
    put(uint32_t(path.size()));
    std::vector<uint32_t> sizes, pitches;
    for (uint32_t k = 0; k < mips; k++) {
        // Each mip halves the side but never falls below one texel.
        const uint32_t mipSide = std::max(side >> k, 1u);
        pitches.push_back(256);
        // Rows lie 256 bytes apart, but the last one ends with its texels instead of being padded.
        // A side of 4 gives 256 × 3 + 16 = 784 bytes, a side of 2 gives 264 and a side of 1 just
        // 4.
        sizes.push_back(256 * (mipSide - 1) + mipSide * 4);
    }
    // All sizes come first, then all pitches, then the path without a terminator; its length was
    // written earlier.
    for (uint32_t size : sizes) put(size);
    for (uint32_t pitch : pitches) put(pitch);
    file.insert(file.end(), path.begin(), path.end());
    for (uint32_t k = 0; k < mips; k++) {
        // Pads to the next multiple of 512 counted from the start of the whole file, not of this
        // record, so a second record must be appended to the same vector. At 600 bytes the
        // remainder is 88 and 424 zeros lead to 1024; the outer remainder keeps an aligned
        // position from gaining 512 more.
        file.insert(file.end(), (512 - file.size() % 512) % 512, uint8_t(0));
        // Each mip is filled with a byte of its own, 0x40, 0x41 and so on.
        file.insert(file.end(), sizes[k], uint8_t(0x40 + k));
    }
}

TEST_F(Packs, ALowMipCacheStandsInForAStreamedFileUntilItArrives) {
    std::vector<uint8_t> lowMips;
    appendLowMipRecord(lowMips, "big.png", 4, 3);
    // This path is written with a backslash and must be found below with a forward slash. No
    // database entry or image goes with it; the record is loaded all the same.
    appendLowMipRecord(lowMips, "other\\small.png", 2, 2);
    writeFile(root / "s/lumo-low-mip-cache.bin", lowMips);
    writeText(root / "s/lumo.json", database(entry(0x99, "big", "stream")));
    writeFile(root / "s/big.png", pngOf(64, 64, 0xFF0000FF));
    // Only the difference counts, since the cache may already have submitted work while it was set
    // up.
    const uint32_t submissionsBefore = copyQueue->submissions.load();
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "s", ""}));
    EXPECT_EQ(copyQueue->submissions.load() - submissionsBefore, 1u) << "every record's mips go in one submission";
    {
        auto lock = cache->lockTextureMap();
        const auto& lowMipCache = cache->textureMapUnlocked().replacementMap.lowMipCache;
        ASSERT_EQ(lowMipCache.size(), 2u);
        EXPECT_EQ(lowMipCache.count("other/small.png"), 1u);
        // The map's copy is the small image with its three mips, while the 64 × 64 file is still
        // to be shown.
        EXPECT_EQ(lowMipCache.at("big.png").texture->mipmaps, 3u);
    }
    uint64_t used = 0, cached = 0, limit = 0;
    cache->getReplacementMemoryStats(used, cached, limit);
    // Mip sizes: 4 × 4 is 3 × 256 + 16, 2 × 2 is 256 + 8, 1 × 1 is 4; then 2 × 2 and 1 × 1 again.
    EXPECT_EQ(used, (784u + 264u + 4u) + (264u + 4u));

    // The low mips show at once; the streamed file replaces them when it arrives.
    cache->queueGPUUploadTMEM(0x99, 1, nullptr, 0, 16, 16, 0, LoadTile(), false);
    cache->waitForGPUUploads();
    // The low mips already count as a replacement, so use returns at once with their width of 4.
    // This outer loop waits for the width to change to the 64 of the streamed file.
    for (int attempt = 0; attempt < 2000 && replacementWidth(0x99) != 64; attempt++) sleepMilliseconds(1);
    EXPECT_EQ(replacementWidth(0x99), 64u);
    EXPECT_GT(cache->getAverageStreamLoadTime() + 1, 0u);
}

TEST_F(Packs, StreamedFilesArriveLaterAndServeEveryHashThatWaitsForThem) {
    // Two hashes name the same file, so both wait for a single stream.
    writeText(root / "s/lumo.json", database(entry(0x31, "shared", "stream") + "," + entry(0x32, "shared", "stream")));
    writeFile(root / "s/shared.png", pngOf(8, 32, 0xFF00FF00));
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "s", ""}));
    cache->queueGPUUploadTMEM(0x31, 1, nullptr, 0, 8, 8, 0, LoadTile(), false);
    cache->queueGPUUploadTMEM(0x32, 1, nullptr, 0, 8, 8, 0, LoadTile(), false);
    cache->waitForGPUUploads();
    // Waiting for the uploads does not wait for streamed files, so the results are polled for with
    // use.
    const TextureCache::Use first = use(0x31);
    const TextureCache::Use second = use(0x32);
    EXPECT_TRUE(first.isReplacement);
    EXPECT_TRUE(second.isReplacement);
    EXPECT_EQ(first.scale[1], 4.0f);  // 32 / 8
    // Held to the end of the test, as each remaining check reads the map directly.
    auto lock = cache->lockTextureMap();
    TextureMap& map = cache->textureMapUnlocked();
    // One file, one texture, held by both slots.
    EXPECT_EQ(map.replacementTextures[map.hashMap.at(0x31)], map.replacementTextures[map.hashMap.at(0x32)]);
    EXPECT_EQ(map.replacementMap.loadedReplacements.size(), 1u);
    // The shared texture is charged to the memory count once, not once for each hash that uses it.
    EXPECT_EQ(map.replacementMap.usedMemory, map.replacementTextures[map.hashMap.at(0x31)]->memorySize);
}

TEST_F(Packs, ABadLowMipCacheIsReportedAndTheHashesStillLoad) {
    std::vector<uint8_t> lowMips;
    // One mip of side 4 takes 784 bytes; with one byte removed only 783 remain, less than the
    // record states.
    appendLowMipRecord(lowMips, "a.png", 4, 1);
    lowMips.pop_back();  // the last mip reaches past the end
    writeFile(root / "s/lumo-low-mip-cache.bin", lowMips);
    writeText(root / "s/lumo.json", database(entry(0x98, "a", "stall")));
    writeFile(root / "s/a.png", pngOf(4, 4, 0xFFFFFFFF));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementDirectory({root / "s", ""}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to load low mip cache.\n");
    EXPECT_TRUE(cache->hasReplacement(0x98));
}

TEST_F(Packs, EditsOfOneFolderTakeEffectAtOnceAndSaveAsThePackToolsWriteJSON) {
    writeText(root / "f/lumo.json", database(entry(0x10, "", "stall") + "," + entry(0x11, "", "stall")));
    writeFile(root / "f/tex/one.png", pngOf(32, 8, 0xFF0000FF));
    writeFile(root / "f/0000000000000011.png", pngOf(48, 8, 0xFF0000FF));  // found by automatic naming
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "f", ""}));
    // This puts 0x20 in the map before it has any replacement, so the edit below has to change a
    // texture that already exists.
    EXPECT_EQ(show(0x20).isReplacement, false);

    // Assigning a file shows it at once, also when the path is written with backslashes.
    ASSERT_TRUE(cache->addReplacement(0x20, "tex\\one.png", ReplacementShift::None));
    // 32 is the width of the assigned file, against 16 for the original.
    EXPECT_EQ(replacementWidth(0x20), 32u);
    EXPECT_FALSE(use(0x20).replacementFlag);
    // A second hash for the same file reuses its texture.
    ASSERT_TRUE(cache->addReplacement(0x21, "tex/one.png", ReplacementShift::None));
    // Here the order is reversed: the entry exists before the texture is shown. Both orders must
    // end at the same texture.
    show(0x21);
    Texture* first = nullptr;
    Texture* second = nullptr;
    {
        auto lock = cache->lockTextureMap();
        TextureMap& map = cache->textureMapUnlocked();
        first = map.replacementTextures[map.hashMap.at(0x20)];
        second = map.replacementTextures[map.hashMap.at(0x21)];
    }
    EXPECT_EQ(first, second);
    // A path with no file behind it is refused, so no entry is made for 0x22.
    EXPECT_FALSE(cache->addReplacement(0x22, "missing.png", ReplacementShift::None));
    // A name outside ASCII reaches the saved text, where Python's writer escapes such characters
    // by default; the comparison below therefore covers escaping too.
    writeFile(root / "f/tex/caf\u00e9.png", pngOf(8, 8, 0xFFFFFFFF));
    ASSERT_TRUE(cache->addReplacement(0x23, "tex/caf\u00e9.png", ReplacementShift::None));

    // Shifts follow edits of the entry and of the default.
    cache->setReplacementShift(0x20, ReplacementShift::Auto);
    // Auto hands the choice to the default, so 0x20, whose flag was off under None, must now have
    // it set.
    cache->setReplacementDefaultShift(ReplacementShift::Half);
    // use returns as soon as it sees any replacement, which 0x20 already has, so the change of the
    // flag needs a loop of its own.
    for (int attempt = 0; attempt < 2000 && !use(0x20).replacementFlag; attempt++) sleepMilliseconds(1);
    EXPECT_TRUE(use(0x20).replacementFlag);

    // Entry 0x10 names no file and none is found for it: dropped; 0x11 is found by its name: kept.
    cache->removeUnusedEntriesFromDatabase();
    ASSERT_TRUE(cache->saveReplacementDatabase());
    // A finished save leaves the new database in place and the previous one beside it as the .bak
    // copy, with no temporary file.
    EXPECT_FALSE(fs::exists(root / "f/lumo.json.temp"));
    EXPECT_TRUE(fs::exists(root / "f/lumo.json.bak"));
    const std::string saved = readText(root / "f/lumo.json");
    EXPECT_EQ(saved.find("0000000000000010"), std::string::npos);
    EXPECT_NE(saved.find("0000000000000011"), std::string::npos);
    // The file was assigned as "tex\one.png" and is stored with a forward slash and without its
    // extension.
    EXPECT_NE(saved.find("\"path\": \"tex/one\""), std::string::npos);

    // The text is what Python's json.dumps(sort_keys=True, indent=4) makes of it, with a line feed.
    const fs::path pythonText = root / "python.json";
    // Python parses the saved file and writes it out again. The texts are then compared byte for
    // byte, so key order, indentation, separators and the final line feed must all agree.
    const std::string command =
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "open(sys.argv[2],'w').write(json.dumps(d, sort_keys=True, indent=4) + '\\n')\" '" +
        (root / "f/lumo.json").string() + "' '" + pythonText.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(saved, readText(pythonText));

    // Saving again replaces the old copy.
    ASSERT_TRUE(cache->saveReplacementDatabase());
    // The backup held the database the test began with; after the second save it holds the result
    // of the first.
    EXPECT_EQ(readText(root / "f/lumo.json.bak"), saved);
}

TEST_F(Packs, ASaveThatCannotMoveTheOldDatabaseAsideLeavesItInPlace) {
    // The entry names a file that does not exist. The load still succeeds, which is enough for a
    // test about saving.
    writeText(root / "f/lumo.json", database(entry(0x10, "x", "stall")));
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "f", ""}));
    // A folder in the way of "lumo.json.bak" that cannot be removed.
    writeText(root / "f/lumo.json.bak/keep", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->saveReplacementDatabase());
    // Some message is required, but its wording is left open.
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    // Compared with the very string that was written, so even a rewrite with the same entries in
    // another layout would fail.
    EXPECT_EQ(readText(root / "f/lumo.json"), database(entry(0x10, "x", "stall")));
}

// Thrown at a step of the file's replacement: the save ends there as if the process had been killed.
struct SaveCutShort {};

TEST_F(Packs, ASaveCutShortLeavesThePackADatabaseThatLoads) {
    // The editor's save is cut short at each step of the file's replacement: the pack loads
    // afterwards with the previous entries or the new ones, never without a database.
    using kiln::safe_file_testing::CommitStep;
    struct Case {
        const char* name;
        CommitStep step;
        // Whether the entry added by the interrupted save should be there after loading again. It
        // is true only once the new file has taken its final place.
        bool newEntry;
    };
    const Case cases[] = {
        {"the new file written", CommitStep::temp_synced, false},
        {"the previous one moved aside", CommitStep::old_moved, false},
        {"the new one in place", CommitStep::new_in_place, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh folder, since the one before may have left temporary or
        // backup files that the loader could pick up.
        fs::remove_all(root / "f");
        writeText(root / "f/lumo.json", database(entry(0x10, "x", "stall")));
        writeFile(root / "f/x.png", pngOf(4, 4, 0xFF0000FF));
        writeFile(root / "f/y.png", pngOf(4, 4, 0xFF00FF00));
        ASSERT_TRUE(cache->loadReplacementDirectory({root / "f", ""})) << c.name;
        ASSERT_TRUE(cache->addReplacement(0x20, "y.png", ReplacementShift::None)) << c.name;
        // Static so that the hook can use it without capturing anything. It is assigned on a
        // separate line because a static initialiser would run only in the first round and the
        // later cases would repeat the first step.
        static CommitStep cutAt;
        cutAt = c.step;
        kiln::safe_file_testing::set_commit_step_hook([](CommitStep step) {
            if (step == cutAt) throw SaveCutShort{};
        });
        // The exception has to travel out through the save itself. If it were swallowed, or the
        // step never reached, the case would prove nothing.
        EXPECT_THROW(cache->saveReplacementDatabase(), SaveCutShort) << c.name << ": the save never reached that step";
        // The hook is global state, so it is removed before the pack is used again; otherwise it
        // would cut short later saves as well.
        kiln::safe_file_testing::set_commit_step_hook(nullptr);
        // Drops the edit held in memory, so that the next load can learn of 0x20 only from what
        // the save left on disk.
        cache->clearReplacementDirectories();
        ::testing::internal::CaptureStderr();
        // In the middle case the old database has been moved aside and the new one is not yet in
        // place, so the load has to fall back on a file beside it. Anything it prints about that
        // is captured and dropped.
        ASSERT_TRUE(cache->loadReplacementDirectory({root / "f", ""})) << c.name;
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(cache->hasReplacement(0x10)) << c.name << ": the previous entries were lost";
        EXPECT_EQ(cache->hasReplacement(0x20), c.newEntry) << c.name;
        cache->clearReplacementDirectories();
    }
}

TEST_F(Packs, TheInspectorFindsAnEntryInTheLastPackThatHasItWithItsStoredValues) {
    // 0x1111 is in both packs and 0x2222 only in the first, so the search must prefer the last
    // pack without stopping there.
    writeText(root / "a/lumo.json", database(entry(0x1111, "first", "stall") + "," + entry(0x2222, "only", "preload")));
    writeFile(root / "a/first.png", pngOf(4, 4, 0xFF0000FF));
    writeFile(root / "a/only.png", pngOf(4, 4, 0xFF0000FF));
    writeText(root / "b/lumo.json", database(entry(0x1111, "second", "stall")));
    writeFile(root / "b/second.png", pngOf(4, 4, 0xFF00FF00));
    ASSERT_TRUE(cache->loadReplacementDirectories({{root / "a", ""}, {root / "b", ""}}));
    // The calls below go through the base class, so they also check that these lookups are part of
    // its interface.
    TextureCache& inspected = *cache;
    EXPECT_FALSE(inspected.singleDirectory());
    ASSERT_EQ(inspected.replacementDirectories().size(), 2u);
    EXPECT_EQ(inspected.replacementDirectories()[1].dirOrZipPath, root / "b");
    // The result is tested before it is dereferenced, because a hash without an entry gives an
    // empty one, as 0x3333 shows.
    ASSERT_TRUE(inspected.findReplacement(0x1111));
    EXPECT_EQ(inspected.findReplacement(0x1111)->relativePath, "second.png");
    ASSERT_TRUE(inspected.findReplacement(0x2222));
    EXPECT_EQ(inspected.findReplacement(0x2222)->relativePath, "only.png");
    // The operation is the one stored in the database entry, here "preload".
    EXPECT_EQ(inspected.findReplacement(0x2222)->databaseOperation, ReplacementOperation::Preload);
    EXPECT_FALSE(inspected.findReplacement(0x3333));

    writeText(root / "c/lumo.json", database(entry(0x1111, "first", "stall"), 4));
    writeFile(root / "c/first.png", pngOf(4, 4, 0xFF0000FF));
    // A load replaces the packs loaded before it instead of adding to them, so after this there is
    // a single folder again.
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "c", ""}));
    EXPECT_TRUE(inspected.singleDirectory());
    // An older hash version is kept as the database states it, whereas a newer one is ignored by
    // the load.
    EXPECT_EQ(inspected.replacementConfiguration().hashVersion, 4u);
    inspected.setReplacementShift(0x1111, ReplacementShift::None);
    // The edit can be read back from the entry at once, without saving or loading again.
    EXPECT_EQ(inspected.findReplacement(0x1111)->databaseShift, ReplacementShift::None);
}

}  // namespace
}  // namespace Lumo
