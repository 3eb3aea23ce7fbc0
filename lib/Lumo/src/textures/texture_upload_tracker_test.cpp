// The upload tracker: each hash queued once until forgotten, and the dump files of a synthetic frame
// byte for byte, named by the hash.
#include "lumo/textures/texture_upload_tracker.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <xxhash.h>

#include <gtest/gtest.h>

#include "lumo/textures/texture_hash.hpp"

namespace Lumo {
namespace {

// Takes the place of the real upload queue and keeps the arguments of each call, so tests can
// count uploads and inspect them. The tile is not recorded.
struct RecordingQueue : TextureUploadQueue {
    struct Call {
        uint64_t hash;
        uint64_t frame;
        int32_t bytesCount;
        uint32_t width, height, tlut;
        bool decode;
    };
    std::vector<Call> calls;
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t bytesCount,
                            uint32_t width, uint32_t height, uint32_t tlut, const LoadTile&, bool decodeTMEM) override {
        // Holds for each request in this file: a null pointer comes with a count of 0, and real
        // bytes come with a count above 0.
        EXPECT_EQ(bytes == nullptr, bytesCount == 0);
        calls.push_back({hash, creationFrame, bytesCount, width, height, tlut, decodeTMEM});
    }
};

// The input points into the fixture's own arrays, so a test can change loads or tmem between two
// requests and the tracker sees the change without new setup. GoogleTest builds a new fixture for
// each test, so the tracker's hash sets start empty.
class Tracker : public ::testing::Test {
protected:
    std::array<uint8_t, 4096> tmem = {};
    // One entry for each 8-byte word of TMEM, matching the mask of 511 in the tracker.
    std::array<LoadOperation, 512> loads = {};
    // The size is given in parentheses because braces would ask for a vector holding that one
    // value. A default member initializer does not accept bare parentheses, hence the full type on
    // the right.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x10000);
    TextureTrackerInput input;
    TextureUploadTracker tracker;
    RecordingQueue queue;
    std::filesystem::path dir;

    void SetUp() override {
        for (size_t i = 0; i < tmem.size(); i++) tmem[i] = uint8_t(i * 3);
        // Mixes the high byte of the address into the low one, so the same offset in another
        // 256-byte page reads differently: 0x1000 holds 0x10 and 0x2000 holds 0x20. A dump taken
        // from the wrong page then fails the comparison.
        for (size_t i = 0; i < rdram.size(); i++) rdram[i] = uint8_t(i ^ (i >> 8));
        input.tmem = tmem.data();
        input.tmemLoadOperations = loads.data();
        input.rdram = RDRAMView(rdram.data(), uint32_t(rdram.size()));
        // The folder is named after the running test, so tests do not see each other's dumps. It
        // is emptied here as well as in TearDown, since a run that was cut short may have left
        // files behind.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("lumo_dumps_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A missing file reads as an empty string, so a comparison with expected bytes fails for it
    // just as it does for wrong content.
    std::string read(const std::string& name) {
        std::ifstream file(dir / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The version is spelled out instead of taken from the tracker's constant, so a change of hash
    // version shows up in these tests.
    std::string name(uint64_t hash) {
        char text[40];
        std::snprintf(text, sizeof(text), "%016llx.v5", static_cast<unsigned long long>(hash));
        return text;
    }
    std::string rdramBytes(uint32_t start, uint32_t length) {
        return std::string(reinterpret_cast<const char*>(rdram.data()) + start, length);
    }
};

TEST_F(Tracker, EachHashIsQueuedOnceUntilForgotten) {
    LoadTile tile;
    // Eight texels of 16 bits are 16 bytes a row, which is the two 8-byte words given as the line.
    tile.siz = 2;
    tile.line = 2;
    const uint64_t hash = tracker.requestFromTile(input, tile, queue, 7, 8, 4, 0);
    EXPECT_EQ(hash, hashTMEM(tmem.data(), tile, 8, 4, 0, 5));
    // The frame is not part of the hash. This second request returns the same hash but is not
    // queued, so the recorded call keeps frame 7.
    EXPECT_EQ(tracker.requestFromTile(input, tile, queue, 8, 8, 4, 0), hash);
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].frame, 7u);
    EXPECT_EQ(queue.calls[0].bytesCount, 4096);
    EXPECT_TRUE(queue.calls[0].decode);

    // 12345 was not requested before, and forgetting it must do no harm.
    tracker.forgetHashes({hash, 12345});
    tracker.requestFromTile(input, tile, queue, 9, 8, 4, 0);
    ASSERT_EQ(queue.calls.size(), 2u);
    EXPECT_EQ(queue.calls[1].frame, 9u);

    tracker.requestByHash(input, queue, 10, 16, 16, 0xFEED);
    tracker.requestByHash(input, queue, 11, 16, 16, 0xFEED);
    ASSERT_EQ(queue.calls.size(), 3u);
    // A request by hash carries no bytes and asks for no decoding, and its repeat at frame 11 adds
    // no call.
    EXPECT_EQ(queue.calls[2].bytesCount, 0);
    EXPECT_FALSE(queue.calls[2].decode);
}

TEST_F(Tracker, RawRangesHashTheirBytesAndPlaceAndQueueTheWholeTMEMUndecoded) {
    input.dumpTexturesPath = dir;
    // The start is 2432, or 0x0980, and the size is 0x0100, so the four place bytes appended below
    // are 80 09 00 01.
    const uint64_t hash = tracker.requestFromTMEM(input, LoadTile(), queue, 3, 2048 + 128 * 3, 256, 0, 0, 0);
    std::vector<uint8_t> bytes(tmem.begin() + 2048 + 384, tmem.begin() + 2048 + 384 + 256);
    const uint16_t start = 2048 + 384;
    const uint16_t size = 256;
    bytes.push_back(uint8_t(start));
    bytes.push_back(uint8_t(start >> 8));
    bytes.push_back(uint8_t(size));
    bytes.push_back(uint8_t(size >> 8));
    // The tracker feeds its hash in two steps, and hashing the joined bytes in one go must give
    // the same value.
    EXPECT_EQ(hash, XXH3_64bits(bytes.data(), bytes.size()));
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].width, 0u);
    EXPECT_EQ(queue.calls[0].bytesCount, 4096);
    EXPECT_FALSE(queue.calls[0].decode);
    // A palette (size 0) and a texture wider than 4096 are never dumped; tiles are, at any width.
    tracker.requestFromTMEM(input, LoadTile(), queue, 3, 0, 4096, 4097, 1, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The dump limits on size apply to raw ranges, so a tile of the same 4097 × 1 size does leave
    // files.
    tracker.requestFromTile(input, LoadTile(), queue, 3, 4097, 1, 0);
    EXPECT_FALSE(std::filesystem::is_empty(dir));
}

TEST_F(Tracker, DumpsWriteTheSixFilesOfATextureOnce) {
    input.dumpTexturesPath = dir;
    // A CI4 texture of 16 × 4 at TMEM word 0 from a tile load, palette 3 from a TLUT load.
    LoadOperation& load = loads[0];
    load.type = LoadOperationType::Tile;
    // The fields are address, format, texel size and width, in that order, as the JSON expected
    // further down confirms.
    load.texture = {0x1000, 2, 0, 64};  // 64 texels of 4 bits: 32 bytes a row
    load.tile = LoadTile();
    // Coordinates are stored in quarter texels, so a whole texel is shifted left by 2.
    load.tile.uls = 8 << 2;  // from texel 8: 4 bytes in
    load.tile.ult = 2 << 2;  // from row 2
    load.tile.lrt = 5 << 2;  // to row 5: 4 rows
    // Word 304: palettes begin at 256, and each 4-bit palette takes 16 words.
    LoadOperation& palette = loads[256 + 3 * 16];
    palette.type = LoadOperationType::TLUT;
    palette.texture = {0x2000, 0, 2, 16};  // 16 entries of 16 bits: 32 bytes a row
    palette.tile = LoadTile();
    palette.tile.lrs = 15 << 2;  // 16 entries, one row
    LoadTile tile;
    tile.fmt = 2;
    tile.line = 1;
    tile.palette = 3;
    tile.uls = 1;
    // The tile's own coordinates just appear in the JSON. The dumped length uses the height of 4
    // passed in the request.
    tile.lrt = 60;

    const uint64_t hash = tracker.requestFromTile(input, tile, queue, 1, 16, 4, 0x8000);
    const std::string n = name(hash);
    EXPECT_EQ(read(n + ".tmem"), std::string(reinterpret_cast<const char*>(tmem.data()), 4096));
    // start = 0x1000 + 4 + 2 × 32; 32 bytes × 4 rows.
    EXPECT_EQ(read(n + ".rice.rdram"), rdramBytes(0x1000 + 4 + 64, 128));
    // n = 32 × 0 + (15 - 0) × 8 + 8 = 128 bytes from 0x2000.
    EXPECT_EQ(read(n + ".rice.palette.rdram"), rdramBytes(0x2000, 128));
    // Compared as full text, which fixes the order of the keys, the indentation and the single
    // line end as well as the values. The coordinates appear as stored, in quarter texels: row 5
    // is written as 20.
    EXPECT_EQ(read(n + ".rice.json"),
              "{\n    \"texture\": {\n        \"address\": 4096,\n        \"fmt\": 2,\n        \"siz\": 0,\n"
              "        \"width\": 64\n    },\n    \"tile\": {\n        \"cms\": 0,\n        \"cmt\": 0,\n"
              "        \"fmt\": 0,\n        \"line\": 0,\n        \"lrs\": 0,\n        \"lrt\": 20,\n"
              "        \"masks\": 0,\n        \"maskt\": 0,\n        \"palette\": 0,\n        \"shifts\": 0,\n"
              "        \"shiftt\": 0,\n        \"siz\": 0,\n        \"tmem\": 0,\n        \"uls\": 32,\n"
              "        \"ult\": 8\n    },\n    \"type\": \"Tile\"\n}\n");
    EXPECT_NE(read(n + ".rice.palette.json").find("\"type\": \"TLUT\""), std::string::npos);
    EXPECT_EQ(read(n + ".tile.json"),
              "{\n    \"height\": 4,\n    \"tile\": {\n        \"cms\": 0,\n        \"cmt\": 0,\n"
              "        \"fmt\": 2,\n        \"line\": 1,\n        \"lrs\": 0,\n        \"lrt\": 60,\n"
              "        \"masks\": 0,\n        \"maskt\": 0,\n        \"palette\": 3,\n        \"shifts\": 0,\n"
              "        \"shiftt\": 0,\n        \"siz\": 0,\n        \"tmem\": 0,\n        \"uls\": 1,\n"
              "        \"ult\": 0\n    },\n    \"tlut\": \"RGBA16\",\n    \"width\": 16\n}\n");
    // The six are the TMEM copy, the RDRAM bytes and JSON of the texture, the same pair for the
    // palette, and the tile's JSON.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 6);

    // Not dumped again, even after the hash is forgotten, until dumping starts over.
    std::filesystem::remove(dir / (n + ".tmem"));
    // Forgetting the hash makes the tracker queue the upload again but does not reopen the dump.
    // Deleting one file first shows that it is not written again.
    tracker.forgetHashes({hash});
    tracker.requestFromTile(input, tile, queue, 2, 16, 4, 0x8000);
    EXPECT_FALSE(std::filesystem::exists(dir / (n + ".tmem")));
    // Clearing this set is what makes a texture eligible for dumping once more.
    tracker.dumpedHashes.clear();
    tracker.requestFromTile(input, tile, queue, 3, 16, 4, 0x8000);
    EXPECT_TRUE(std::filesystem::exists(dir / (n + ".tmem")));
}

// Each case loads a different record into the entry for TMEM word 0 and checks the range that
// comes out, including ranges that leave RDRAM or run backwards.
TEST_F(Tracker, DumpRangesAreCutToRDRAMAndEmptyOnesWriteNoDataFile) {
    input.dumpTexturesPath = dir;
    LoadTile tile;
    tile.siz = 2;
    struct Case {
        const char* name;
        LoadOperation load;
        uint16_t height;
        uint32_t expectedStart;
        uint32_t expectedLength;  // 0: no ".rice.rdram", and no ".rice.json"
    };
    LoadOperation nearEnd;
    nearEnd.type = LoadOperationType::Tile;
    nearEnd.texture = {0xFFF0, 0, 2, 16};  // 32-byte rows from 16 bytes before the end
    nearEnd.tile.lrt = 3 << 2;             // 4 rows: 128 bytes, 16 inside
    LoadOperation reversed;
    reversed.type = LoadOperationType::Block;
    reversed.texture = {0x100, 0, 2, 4};
    // At 16 bits, four texels fill a word, so the count is (-400 >> 2) × 8 + 8 = -792. With a
    // height of 0 the larger of the two lengths is 0, and nothing is written.
    reversed.tile.uls = 400;  // lrs 0 below uls: a negative byte count
    reversed.tile.siz = 2;
    LoadOperation tlut;
    tlut.type = LoadOperationType::TLUT;
    tlut.texture = {0x200, 0, 2, 16};
    const Case cases[] = {
        {"past the end is cut", nearEnd, 1, 0xFFF0, 16},
        {"reversed block with no rows is empty", reversed, 0, 0, 0},
        {"tlut with height 0 writes nothing", tlut, 0, 0, 0},
        {"tlut takes height rows of the wider pitch", tlut, 2, 0x200, 64},  // 2 × max(32, 8 × 2)
    };
    // It is raised before each request, so the cases run with widths 5 to 8. The last case
    // therefore compares a 32-byte pitch with 8 × 2 = 16.
    uint16_t width = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loads[0] = c.load;
        width++;  // a new hash for each case
        const uint64_t hash = tracker.requestFromTile(input, tile, queue, 1, width, c.height, 0);
        const std::string n = name(hash);
        if (c.expectedLength == 0) {
            EXPECT_FALSE(std::filesystem::exists(dir / (n + ".rice.rdram")));
            // The load's JSON hangs on the same length test as its bytes, so an empty range leaves
            // out both.
            EXPECT_FALSE(std::filesystem::exists(dir / (n + ".rice.json")));
        } else {
            EXPECT_EQ(read(n + ".rice.rdram"), rdramBytes(c.expectedStart, c.expectedLength));
        }
        // The tile's JSON does not depend on the load, so it is there for empty ranges too.
        EXPECT_TRUE(std::filesystem::exists(dir / (n + ".tile.json")));
    }
}

// Independent references: the name is what xxhsum makes of the hashed bytes, and every JSON file reads
// as Python's json module writes it back (sorted keys, four spaces, one end of line).
TEST_F(Tracker, DumpNamesAreXxhsumsOfTheHashedBytesAndTheJSONIsPythonsSortedForm) {
    // This test runs xxhsum and python3 through the shell, so both must be installed for it to
    // pass.
    input.dumpTexturesPath = dir;
    LoadOperation& load = loads[0];
    load.type = LoadOperationType::Tile;
    load.texture = {0x1000, 2, 0, 64};
    load.tile = LoadTile();
    load.tile.lrt = 3 << 2;
    const uint16_t start = 0;
    const uint16_t size = 4096;
    // With a TLUT mode the palette's load is described too; the mode is not hashed.
    const uint64_t hash = tracker.requestFromTMEM(input, LoadTile(), queue, 1, start, size, 16, 4, 0x8000);

    // Placed beside the dump folder and not in it, so it does not mix with the dumps. TearDown
    // does not reach it there, and the test has to remove it itself.
    const std::filesystem::path hashed = dir.parent_path() / (dir.filename().string() + ".hashed");
    {
        // The inner block closes the stream at its end, which flushes the bytes to disk before
        // xxhsum opens the file.
        std::ofstream file(hashed, std::ios::binary);
        file.write(reinterpret_cast<const char*>(tmem.data()), size);
        const uint8_t place[4] = {uint8_t(start), uint8_t(start >> 8), uint8_t(size), uint8_t(size >> 8)};
        file.write(reinterpret_cast<const char*>(place), sizeof(place));
    }
    FILE* pipe = popen(("xxhsum -H3 '" + hashed.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool read_line = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    // Removed before the next assertion, because a failed ASSERT leaves the test at once.
    std::filesystem::remove(hashed);
    ASSERT_TRUE(read_line);
    // "XXH3 (path) = 16 hexadecimal digits"
    const std::string text = line;
    // Searched from the end, since the path printed earlier in the line could contain the same
    // characters.
    const size_t equals = text.rfind("= ");
    ASSERT_NE(equals, std::string::npos) << text;
    const std::string digits = text.substr(equals + 2, 16);
    EXPECT_EQ(name(hash), digits + ".v5");
    EXPECT_TRUE(std::filesystem::exists(dir / (digits + ".v5.tmem")));

    size_t json_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        json_files++;
        const std::string command =
            "python3 -c \"import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1])),"
            " sort_keys=True, indent=4) + '\\n')\" '" +
            entry.path().string() + "'";
        FILE* python = popen(command.c_str(), "r");
        ASSERT_NE(python, nullptr);
        std::string rewritten;
        char chunk[1024];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof(chunk), python)) > 0) rewritten.append(chunk, got);
        // A shell that cannot find python3, or a script that fails to parse the file, gives a
        // non-zero status, so a failed run is not mistaken for wrong JSON alone.
        EXPECT_EQ(pclose(python), 0);
        EXPECT_EQ(read(entry.path().filename().string()), rewritten);
    }
    // Without this count the loop would pass on a folder that holds no JSON at all.
    EXPECT_EQ(json_files, 3u) << ".rice.json, .rice.palette.json and .tile.json";
}

TEST_F(Tracker, NamesHaveSixteenDigitsAndTheTLUTModeIsNamed) {
    input.dumpTexturesPath = dir;
    // Calls the dump directly so that the hash can be chosen: 0x1234 has four digits and must be
    // padded with zeros. Mode 0x4000 has no name of its own, but it is not 0, so the palette's
    // JSON is still written.
    tracker.dumpTexture(0x1234, input, LoadTile(), 4, 4, 0x4000);
    EXPECT_TRUE(std::filesystem::exists(dir / "0000000000001234.v5.tmem"));
    EXPECT_TRUE(std::filesystem::exists(dir / "0000000000001234.v5.rice.palette.json"));
    EXPECT_NE(read("0000000000001234.v5.tile.json").find("\"tlut\": \"None\""), std::string::npos);
    tracker.dumpTexture(0x5678, input, LoadTile(), 4, 4, 0xC000);
    EXPECT_NE(read("0000000000005678.v5.tile.json").find("\"tlut\": \"IA16\""), std::string::npos);
}

}  // namespace
}  // namespace Lumo
