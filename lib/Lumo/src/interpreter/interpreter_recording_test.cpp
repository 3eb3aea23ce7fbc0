// What the interpreter records, digested frame by frame: the vertex arrays, face indices, tiles with
// their texel bounds, transforms and records, every pair's projections, draws and drawn areas, and
// TMEM after the frame's loads were replayed. Each input must record exactly what it recorded when
// its digest was taken, so work on the interpreter's hot paths cannot change a single bit of what the
// renderer is given. The inputs: the display-list fuzz seeds, the sample and busy frames, and a frame
// of made-up geometry (perspective, corners behind and on the eye plane, culling, texture
// coordinates of both signs, block loads with odd dxt, split 32-bit tiles).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
// The streaming state is declared only for static linking.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "display_list_fuzz_input.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::InterpreterHarness;
using testing::KeepingSink;
using testing::ListWriter;

class Digest {
public:
    Digest() { XXH3_64bits_reset(&state_); }
    template <typename T>
    void add(const T& value) {
        XXH3_64bits_update(&state_, &value, sizeof(value));
    }
    // Only for element types without padding.
    template <typename T>
    void addArray(const std::vector<T>& array) {
        add(array.size());
        if (!array.empty()) XXH3_64bits_update(&state_, array.data(), array.size() * sizeof(T));
    }
    void addRect(const FixedPointRect& r) {
        add(r.ulx);
        add(r.uly);
        add(r.lrx);
        add(r.lry);
    }
    uint64_t value() const { return XXH3_64bits_digest(&state_); }

private:
    XXH3_state_t state_;
};

uint64_t digestFrame(Workload& w, const State& state) {
    Digest d;
    DrawData& data = w.drawData;
    data.forEachVertexArray([&d](auto array) { d.addArray(array.entries); });
    d.addArray(data.faceIndices);
    d.addArray(data.modifyPosUints);
    d.addArray(data.triPosFloats);
    d.addArray(data.triTcFloats);
    d.addArray(data.triColorFloats);
    d.addArray(data.rdpTiles);
    d.addArray(data.gpuTiles);
    d.addArray(data.renderParams);
    d.addArray(data.worldTransforms);
    d.addArray(data.viewTransforms);
    d.addArray(data.projTransforms);
    d.addArray(data.viewProjTransforms);
    d.addArray(data.rspViewports);
    d.addArray(data.viewportClipRatios);
    d.addArray(data.viewportOrigins);
    d.addArray(data.rspFogs);
    d.addArray(data.rspLights);
    d.addArray(data.rspLookAts);
    d.addArray(data.worldTransformGroupIndices);
    d.addArray(data.worldTransformVertexStarts);
    d.add(data.loadOperations.size());
    for (const DrawCallTile& tile : data.callTiles) {
        d.add(tile.valid);
        d.add(tile.minTexcoord);
        d.add(tile.maxTexcoord);
        d.add(tile.sampleWidth);
        d.add(tile.sampleHeight);
        d.add(tile.tmemSpan);
        d.add(tile.rawTMEM);
        d.add(tile.textureHash);
    }
    d.add(w.fbPairCount);
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        const FramebufferPair& pair = w.fbPairs[p];
        d.add(pair.colorAddress);
        d.add(pair.depthAddress);
        d.addRect(pair.scissorArea);
        d.addRect(pair.drawColorArea);
        d.addRect(pair.drawDepthArea);
        d.add(pair.drawCount);
        d.add(pair.projectionCount);
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            d.add(projection.type);
            d.add(projection.transformsIndex);
            d.add(projection.drawCallCount);
            for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                const DrawCall& draw = projection.drawCalls[k];
                d.add(draw.callIndex);
                d.add(draw.triangleCount);
                d.add(draw.faceIndicesStart);
                d.add(draw.triangleIndexStart);
                d.add(draw.minWorldMatrix);
                d.add(draw.maxWorldMatrix);
                d.add(draw.tileIndex);
                d.add(draw.tileCount);
                d.add(draw.loadIndex);
                d.add(draw.loadCount);
                d.addRect(draw.rect);
                d.addRect(draw.scissor);
                d.add(draw.geometryMode);
                d.add(draw.otherModeL);
                d.add(draw.otherModeH);
                d.add(draw.combineL);
                d.add(draw.combineH);
                d.add(draw.textureOn);
                d.add(draw.firstTileDescriptor);
                d.add(draw.tileDescriptorCount);
                d.add(draw.testZMode);
                d.add(draw.testZParam);
            }
        }
    }
    d.add(state.rdp->tmem);
    return d.value();
}

// Digests every submitted frame, in order, into one value.
class DigestingSink : public KeepingSink {
public:
    explicit DigestingSink(const State& state) : state_(state) {}
    void submitWorkload(Workload& workload) override {
        frames++;
        combined.add(digestFrame(workload, state_));
        KeepingSink::submitWorkload(workload);
    }

    uint32_t frames = 0;
    Digest combined;

private:
    const State& state_;
};

// Made-up geometry through a perspective camera, three draws with different culling, textured with
// loads that change row and swap at odd points.
uint32_t writeMadeUpFrame(FakeRDRAM& ram) {
    uint32_t seed = 12345;
    const auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    ram.viewport(0x1000, 640, 480, 511, 640, 480, 511);
    float4x4 perspective = float4x4::identity();
    perspective.m[0][0] = 1.5f;
    perspective.m[1][1] = 2.0f;
    perspective.m[2][2] = -1.01f;
    perspective.m[2][3] = -1.0f;
    perspective.m[3][2] = -2.0f;
    perspective.m[3][3] = 0.0f;
    ram.matrix(0x1100, perspective);
    ram.matrix(0x1200, testing::sample::translation(3.25f, -7.5f));
    for (uint32_t v = 0; v < 32; v++) {
        // Slot 5 lies on the eye plane (w 0), slots 6 and 7 behind it.
        const int16_t z = v == 5 ? 0 : v == 6 || v == 7 ? int16_t(40 + v) : int16_t(next(-600, -3));
        ram.vertex(0x8000 + 16 * v, int16_t(next(-300, 300)), int16_t(next(-300, 300)), z, int16_t(next(-4000, 4000)),
                   int16_t(next(-4000, 4000)), 0x10203040u * v);
    }
    for (uint32_t i = 0; i < 8192; i += 4) ram.word(0x40000 + i, seed = seed * 1103515245u + 12345u);
    ListWriter dl(ram, 0x10000);
    dl.colorImage(0x100000, 320).depthImage(0x140000).scissor(8, 8, 1200, 900).viewport(0x1000);
    dl.matrix(0x1100, 0x06).matrix(0x1200, 0x02);
    dl.cmd(0xFC121824u, 0xFF33FFFFu);  // both texels
    dl.cmd(0xD7000802u, 0x8000C000u);  // texturing on, two levels, scales 0.5 and 0.75
    // Cull nothing, the back faces, the front faces.
    const uint32_t culls[] = {0, 0x400, 0x200};
    for (uint32_t draw = 0; draw < 3; draw++) {
        dl.geometryMode(~0x600u, culls[draw]);
        dl.textureImage(0, 2, 32, 0x40000 + 512 * draw).tile(7, 0, 2, 3, 0).loadBlock(7, 0, 0, 700, 300 + 77 * draw);
        dl.textureImage(0, 3, 16, 0x41000).tile(7, 0, 3, 4, 256).loadTile(7, 4, 4, 11 * 4, 9 * 4);
        dl.tile(0, 0, 2, 8, 0).tileSize(0, 4, 8, 31 * 4, 30 * 4);
        dl.tile(1, 0, 3, 4, 256).tileSize(1, 0, 0, 15 * 4, 15 * 4);
        dl.vertices(0x8000, 32, 0);
        for (uint32_t t = 0; t < 12; t++)
            dl.cmd(0x06000000u | uint32_t(next(0, 31)) << 17 | uint32_t(next(0, 31)) << 9 | uint32_t(next(0, 31)) << 1,
                   uint32_t(next(0, 31)) << 17 | uint32_t(next(0, 31)) << 9 | uint32_t(next(0, 31)) << 1);
    }
    dl.fullSync().end();
    return 0x10000;
}

// Triangles of the made-up kind, some naming slots that were never loaded, under every culling, as
// two-triangle commands or as the same triangles one command each.
uint32_t writeTrianglePairs(FakeRDRAM& ram, bool oneByOne) {
    uint32_t seed = 777;
    const auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    ram.viewport(0x1000, 640, 480, 511, 640, 480, 511);
    ram.matrix(0x1100, testing::sample::screenOrtho());
    for (uint32_t v = 0; v < 24; v++)
        ram.vertex(0x8000 + 16 * v, int16_t(next(-100, 700)), int16_t(next(-100, 600)), 0, int16_t(next(-4000, 4000)),
                   int16_t(next(-4000, 4000)), 0x01020304u * v);
    ListWriter dl(ram, 0x10000);
    dl.colorImage(0x100000, 320).depthImage(0x140000).scissor(0, 0, 1280, 960).viewport(0x1000).matrix(0x1100, 0x06);
    dl.cmd(0xFCFFFFFFu, 0xFFFCF279u);
    dl.cmd(0xD7000002u, 0xFFFFFFFFu);
    const uint32_t culls[] = {0, 0x400, 0x200, 0x600};
    for (uint32_t draw = 0; draw < 4; draw++) {
        dl.geometryMode(~0x600u, culls[draw]);
        dl.fogColor(draw);
        dl.vertices(0x8000, 24, 0);
        for (uint32_t t = 0; t < 16; t++) {
            // Slots 24 and up were never loaded: now the first triangle is dropped, now the second, now both.
            const auto word = [&next](uint32_t opcode) {
                return opcode << 24 | uint32_t(next(0, 27)) << 17 | uint32_t(next(0, 27)) << 9 |
                       uint32_t(next(0, 27)) << 1;
            };
            const uint32_t first = word(oneByOne ? 0x05 : 0x06);
            const uint32_t second = word(0) & 0x00FFFFFFu;
            if (oneByOne)
                dl.cmd(first, 0).cmd(0x05000000u | second, 0);
            else
                dl.cmd(first, second);
        }
    }
    dl.fullSync().end();
    return 0x10000;
}

uint64_t digestList(uint32_t (*write)(FakeRDRAM&)) {
    InterpreterHarness h(2u << 20);
    DigestingSink sink(h.state);
    h.state.setFrameSink(&sink);
    const uint32_t dl = write(h.ram);
    h.startTask();
    h.run(dl);
    EXPECT_EQ(sink.frames, 1u);
    return sink.combined.value();
}

std::map<std::string, uint64_t> digestEveryInput() {
    platform::testing::LogCapture log;
    std::map<std::string, uint64_t> digests;
    const auto run = [&digests](const std::string& name, uint32_t rdramSize, uint32_t (*write)(FakeRDRAM&)) {
        InterpreterHarness h(rdramSize);
        DigestingSink sink(h.state);
        h.state.setFrameSink(&sink);
        const uint32_t dl = write(h.ram);
        // Twice: the second frame records into a workload that kept the first one's capacity.
        for (int frame = 0; frame < 2; frame++) {
            h.startTask();
            h.run(dl);
        }
        EXPECT_EQ(sink.frames, 2u) << name;
        digests[name] = sink.combined.value();
    };
    run("sample frame", 1u << 20, testing::sample::writeSampleFrame);
    run("busy frame", 4u << 20, testing::sample::writeBusyFrame);
    run("made-up frame", 2u << 20, writeMadeUpFrame);
    for (const auto& entry : std::filesystem::directory_iterator(LUMO_FUZZ_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<DigestingSink> sink;
        testing::runFuzzInput(
            bytes.data(), bytes.size(),
            [&sink](InterpreterHarness& h) {
                sink = std::make_unique<DigestingSink>(h.state);
                h.state.setFrameSink(sink.get());
            },
            // A seed may end without a full sync: what it recorded so far counts too.
            [&sink](InterpreterHarness& h) {
                h.state.flushDrawCall();
                sink->combined.add(digestFrame(h.state.workload(), h.state));
            });
        digests["seed " + entry.path().filename().string()] = sink->combined.value();
    }
    return digests;
}

TEST(InterpreterRecording, EveryInputRecordsWhatItRecordedBefore) {
    // Taken from the interpreter as it was before its hot paths were reworked.
    const std::map<std::string, uint64_t> expected = {
        {"busy frame", 0x970995c9cc5fa339ull},
        {"made-up frame", 0xc40377e932c98e10ull},
        {"sample frame", 0x6d51f2505bbcfa99ull},
        {"seed bad_branch", 0xf5c79ee7de6b71a0ull},
        {"seed f3dex2_frame", 0x55d7c56471f7c220ull},
        {"seed f3dex2_texture_loads", 0xf15284c51ff81eafull},
        {"seed raw_triangle", 0x2b0523e672eee6daull},
        {"seed runaway", 0xf5c79ee7de6b71a0ull},
        {"seed s2dex2_copy_background", 0x93d18c54827085d7ull},
        {"seed s2dex2_object_loads", 0x864a42c3e5b15a95ull},
        {"seed s2dex_one_cycle_background", 0x18648b5cb6d75955ull},
    };
    const std::map<std::string, uint64_t> actual = digestEveryInput();
    for (const auto& [name, digest] : actual) {
        const auto found = expected.find(name);
        if (found == expected.end()) {
            ADD_FAILURE() << "no digest kept for " << name << ": {\"" << name << "\", 0x" << std::hex << digest
                          << "ull},";
            continue;
        }
        EXPECT_EQ(digest, found->second) << name << ": 0x" << std::hex << digest;
    }
    EXPECT_EQ(actual.size(), expected.size());
}

TEST(InterpreterRecording, ATwoTriangleCommandRecordsWhatTwoOneTriangleCommandsRecord) {
    platform::testing::LogCapture log;
    const uint64_t pairs = digestList([](FakeRDRAM& ram) { return writeTrianglePairs(ram, false); });
    const uint64_t single = digestList([](FakeRDRAM& ram) { return writeTrianglePairs(ram, true); });
    EXPECT_EQ(pairs, single);
}

// Block loads that a later block load writes over again, with tile and palette loads between them
// that write into the same words, and blocks that differ from the next one in each way that moves
// their words; then tile loads the same way: after the frame, TMEM holds what writing every load in
// turn gives.
TEST(InterpreterRecording, TheReplayLeavesTMEMAsWritingEveryLoadWould) {
    platform::testing::LogCapture log;
    InterpreterHarness h(2u << 20);
    uint32_t seed = 99;
    for (uint32_t i = 0; i < 0x8000; i += 4) h.ram.word(0x40000 + i, seed = seed * 1103515245u + 12345u);
    ListWriter dl(h.ram, 0x10000);
    dl.colorImage(0x100000, 320).depthImage(0x140000).scissor(0, 0, 1280, 960);
    struct Block {
        uint32_t siz, line, tmem, lrs, dxt;
    };
    const Block blocks[] = {
        {2, 0, 0, 1023, 256},  {2, 0, 0, 1023, 256},   // the same words twice
        {2, 3, 0, 1023, 300},  {2, 3, 0, 1023, 256},   // another row step
        {2, 3, 0, 700, 333},   {2, 3, 0, 700, 333},    // odd rows with a line stride
        {2, 3, 16, 700, 333},  {2, 3, 0, 600, 333},    // another place, another length
        {3, 0, 0, 511, 512},   {3, 0, 0, 511, 512},    // 32-bit texels split over both halves
        {2, 0, 500, 300, 256}, {2, 0, 500, 300, 256},  // wrapping past the end of TMEM
    };
    uint32_t n = 0;
    for (const Block& b : blocks) {
        dl.textureImage(0, b.siz, 32, 0x40000 + 0x400 * n)
            .tile(7, 0, b.siz, b.line, b.tmem)
            .loadBlock(7, 0, 0, b.lrs, b.dxt);
        // Something else written into some of the same words in between.
        if (n % 3 == 1) dl.textureImage(0, 2, 16, 0x47000).tile(6, 0, 2, 2, 8).loadTile(6, 0, 0, 7 * 4, 5 * 4);
        if (n % 4 == 2) dl.textureImage(0, 2, 1, 0x47800).tile(5, 0, 2, 0, 300).loadTLUT(5, 0, 0, 255 << 2, 0);
        n++;
    }
    // Tile loads likewise, two to a case and each case in words of its own, so that TMEM shows the first
    // load's words wherever the second does not write them too; a block load elsewhere between them.
    struct Tile {
        uint32_t siz, line, tmem, uls, ult, lrs, lrt;
    };
    const std::pair<Tile, Tile> tileLoads[] = {
        {{2, 2, 508, 0, 0, 28, 28}, {2, 2, 508, 0, 0, 28, 28}},   // the same words twice, wrapping past the end
        {{2, 2, 0, 0, 0, 28, 28}, {2, 2, 0, 0, 0, 28, 28}},       // the same words twice
        {{2, 3, 32, 0, 0, 28, 28}, {2, 2, 32, 0, 0, 28, 28}},     // another line stride
        {{2, 2, 65, 0, 0, 28, 28}, {2, 2, 64, 0, 0, 28, 28}},     // another place
        {{2, 2, 96, 0, 0, 28, 28}, {2, 2, 96, 0, 8, 28, 28}},     // fewer rows, from the top
        {{2, 2, 128, 0, 0, 28, 28}, {2, 2, 128, 0, 0, 28, 20}},   // fewer rows, from the bottom
        {{2, 2, 160, 0, 0, 28, 28}, {2, 2, 160, 16, 0, 28, 28}},  // narrower rows, from the left
        {{2, 2, 192, 0, 0, 28, 28}, {2, 2, 192, 0, 0, 12, 28}},   // narrower rows, from the right
        {{3, 2, 224, 0, 0, 28, 28}, {2, 2, 224, 0, 0, 28, 28}},   // 32-bit texels split over both halves
    };
    const auto loadTile = [&](const Tile& t) {
        dl.textureImage(0, t.siz, 32, 0x40000 + 0x400 * n++).tile(6, 0, t.siz, t.line, t.tmem);
        dl.loadTile(6, t.uls, t.ult, t.lrs, t.lrt);
    };
    for (const auto& [first, second] : tileLoads) {
        loadTile(first);
        dl.textureImage(0, 2, 32, 0x46000).tile(7, 0, 2, 0, 300).loadBlock(7, 0, 0, 255, 256);
        loadTile(second);
    }
    dl.fullSync().end();
    h.startTask();
    h.run(0x10000);
    ASSERT_NE(h.sink.last, nullptr);
    const std::vector<LoadOperation>& loads = h.sink.last->drawData.loadOperations;
    EXPECT_GE(loads.size(), std::size(blocks) + 2 * std::size(tileLoads));
    const std::array<uint8_t, 4096> replayed = h.state.rdp->tmem;
    const std::array<LoadOperation, 512> lastLoads = h.state.rdp->lastLoads;
    h.state.rdp->tmem = {};
    for (const LoadOperation& load : loads) h.state.rdp->replayLoad(load);
    EXPECT_TRUE(replayed == h.state.rdp->tmem);
    for (uint32_t word = 0; word < 512; word++) {
        const LoadOperation& a = lastLoads[word];
        const LoadOperation& b = h.state.rdp->lastLoads[word];
        EXPECT_TRUE(a.type == b.type && a.texture.address == b.texture.address && a.tile.tmem == b.tile.tmem &&
                    a.tile.lrt == b.tile.lrt)
            << "the last load at TMEM word " << word;
    }
}

}  // namespace
}  // namespace Lumo
