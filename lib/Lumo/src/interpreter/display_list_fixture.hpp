// Test fixtures for the display-list interpreter: a small RDRAM with the console's byte placement, a
// writer of F3DEX2 commands, and a frame sink that keeps what each submitted frame held. Used by the
// interpreter's tests, benchmark and fuzz harness.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumo/common/math_types.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo::testing {

class FakeRDRAM {
public:
    explicit FakeRDRAM(uint32_t size = 1u << 20) : bytes_(size) {}
    RDRAMView view() { return RDRAMView(bytes_.data(), static_cast<uint32_t>(bytes_.size())); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

    void word(uint32_t address, uint32_t value) { std::memcpy(&bytes_[address], &value, 4); }
    uint32_t readWord(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, &bytes_[address], 4);
        return value;
    }
    void half(uint32_t address, uint16_t value) { std::memcpy(&bytes_[address ^ 2], &value, 2); }
    void byte(uint32_t address, uint8_t value) { bytes_[address ^ 3] = value; }

    // The console's 16.16 matrix: integer halves, then fraction halves.
    void matrix(uint32_t address, const float4x4& m) {
        for (int e = 0; e < 16; e++) {
            const auto bits = static_cast<uint32_t>(static_cast<int32_t>(std::lround(m.m[e >> 2][e & 3] * 65536.0)));
            half(address + 2 * e, static_cast<uint16_t>(bits >> 16));
            half(address + 32 + 2 * e, static_cast<uint16_t>(bits));
        }
    }
    void floatMatrix(uint32_t address, const float4x4& m) { std::memcpy(&bytes_[address], m.m, 64); }
    void vertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s = 0, int16_t t = 0,
                uint32_t rgba = 0xFFFFFFFF) {
        half(address, static_cast<uint16_t>(x));
        half(address + 2, static_cast<uint16_t>(y));
        half(address + 4, static_cast<uint16_t>(z));
        half(address + 8, static_cast<uint16_t>(s));
        half(address + 10, static_cast<uint16_t>(t));
        word(address + 12, rgba);
    }
    // Scale and translation in quarter pixels (x, y) and the console's z units.
    void viewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (int k = 0; k < 8; k++) half(address + 2 * k, static_cast<uint16_t>(v[k]));
    }

private:
    std::vector<uint8_t> bytes_;
};

// Appends commands at consecutive addresses.
class ListWriter {
public:
    ListWriter(FakeRDRAM& ram, uint32_t address) : ram_(ram), address_(address) {}
    uint32_t address() const { return address_; }

    ListWriter& cmd(uint32_t w0, uint32_t w1) {
        ram_.word(address_, w0);
        ram_.word(address_ + 4, w1);
        address_ += 8;
        return *this;
    }
    // F3DEX2: params as the game names them (0x04 projection, 0x02 load, 0x01 push).
    ListWriter& matrix(uint32_t address, uint8_t params) { return cmd(0xDA380000u | (params ^ 0x01u), address); }
    ListWriter& vertices(uint32_t address, uint32_t count, uint32_t first) {
        return cmd(0x01000000u | count << 12 | (first + count) << 1, address);
    }
    ListWriter& triangle(uint8_t a, uint8_t b, uint8_t c) {
        return cmd(0x05000000u | uint32_t(a) << 17 | uint32_t(b) << 9 | uint32_t(c) << 1, 0);
    }
    ListWriter& viewport(uint32_t address) { return cmd(0xDC080008u, address); }
    ListWriter& geometryMode(uint32_t andMask, uint32_t orMask) {
        return cmd(0xD9000000u | (andMask & 0xFFFFFF), orMask);
    }
    ListWriter& segment(uint32_t segment, uint32_t base) { return cmd(0xDB060000u | segment << 2, base); }
    ListWriter& call(uint32_t address) { return cmd(0xDE000000u, address); }
    ListWriter& branch(uint32_t address) { return cmd(0xDE010000u, address); }
    ListWriter& end() { return cmd(0xDF000000u, 0); }
    ListWriter& colorImage(uint32_t address, uint32_t width) { return cmd(0xFF100000u | (width - 1), address); }
    ListWriter& depthImage(uint32_t address) { return cmd(0xFE000000u, address); }
    ListWriter& scissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        return cmd(0xED000000u | ulx << 12 | uly, lrx << 12 | lry);
    }
    ListWriter& otherMode(uint32_t high, uint32_t low) { return cmd(0xEF000000u | (high & 0xFFFFFF), low); }
    ListWriter& fillColor(uint32_t color) { return cmd(0xF7000000u, color); }
    ListWriter& fogColor(uint32_t color) { return cmd(0xF8000000u, color); }
    ListWriter& fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        return cmd(0xF6000000u | lrx << 12 | lry, ulx << 12 | uly);
    }
    ListWriter& fullSync() { return cmd(0xE9000000u, 0); }
    ListWriter& textureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        return cmd(0xFD000000u | fmt << 21 | siz << 19 | (width - 1), address);
    }
    // Wrap and mask fields left 0: clamp off, no mask.
    ListWriter& tile(uint32_t tile, uint32_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint32_t palette = 0) {
        return cmd(0xF5000000u | fmt << 21 | siz << 19 | line << 9 | tmem, tile << 24 | palette << 20);
    }
    ListWriter& tileCommand(uint32_t opcode, uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return cmd(opcode << 24 | uls << 12 | ult, tile << 24 | lrs << 12 | lrt);
    }
    ListWriter& loadTile(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return tileCommand(0xF4, tile, uls, ult, lrs, lrt);
    }
    ListWriter& loadBlock(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t dxt) {
        return tileCommand(0xF3, tile, uls, ult, lrs, dxt);
    }
    ListWriter& loadTLUT(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return tileCommand(0xF0, tile, uls, ult, lrs, lrt);
    }
    ListWriter& tileSize(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return tileCommand(0xF2, tile, uls, ult, lrs, lrt);
    }
    ListWriter& magic(uint32_t operation, uint32_t value) { return cmd(0xE04C4D64u, operation << 28 | value); }

private:
    FakeRDRAM& ram_;
    uint32_t address_;
};

// What one submitted frame held.
struct FrameCounts {
    uint32_t pairs = 0;
    uint32_t projections = 0;
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t vertices = 0;
    bool operator==(const FrameCounts&) const = default;
};

inline FrameCounts countFrame(const Workload& workload) {
    FrameCounts counts;
    counts.pairs = workload.fbPairCount;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const FramebufferPair& pair = workload.fbPairs[p];
        counts.projections += pair.projectionCount;
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            counts.drawCalls += projection.drawCallCount;
            for (uint32_t d = 0; d < projection.drawCallCount; d++)
                counts.triangles += projection.drawCalls[d].triangleCount;
        }
    }
    counts.vertices = static_cast<uint32_t>(workload.drawData.worldIndices.size());
    return counts;
}

// Two workload slots used in turn; the last submission stays writable until its slot comes back,
// as the workload thread has it.
class KeepingSink : public FrameSink {
public:
    Workload& beginWorkload(uint64_t id) override {
        Workload& slot = slots_[next_];
        next_ ^= 1;
        slot.begin(id);
        return slot;
    }
    void submitWorkload(Workload& workload) override { last = &workload; }
    uint32_t slotIndex(const Workload& workload) const override { return static_cast<uint32_t>(&workload - slots_); }

    Workload* last = nullptr;

private:
    Workload slots_[2];
    uint32_t next_ = 0;
};

// A keeping sink that also counts each submission.
class RecordingSink : public KeepingSink {
public:
    void submitWorkload(Workload& workload) override {
        frames.push_back(countFrame(workload));
        KeepingSink::submitWorkload(workload);
    }

    std::vector<FrameCounts> frames;
};

// An interpreter and State over a fake RDRAM, running F3DEX2 unless told otherwise.
struct InterpreterHarness {
    explicit InterpreterHarness(uint32_t rdramSize = 1u << 20, GBIType type = GBIType::F3DEX2)
        : ram(rdramSize), state(ram.view(), &miInterrupt, [this] { interruptChecks++; }) {
        interpreter.setState(&state);
        state.setFrameSink(&sink);
        startTask(type);
    }
    void startTask(GBIType type = GBIType::F3DEX2, GBIFlags flags = {}) {
        state.rsp->reset();
        interpreter.startTaskWithDialect(type, flags);
    }
    void run(uint32_t address) { interpreter.processDisplayLists(address); }

    FakeRDRAM ram;
    uint32_t miInterrupt = 0;
    int interruptChecks = 0;
    Interpreter interpreter;
    State state;
    RecordingSink sink;
};

// A frame the way a game builds it, shared by the interpreter's tests and the test tool's.
namespace sample {

constexpr uint32_t kColorImage = 0x80000;
constexpr uint32_t kDepthImage = 0xA0000;
constexpr uint32_t kViewport = 0x1000;
constexpr uint32_t kProjection = 0x1100;
constexpr uint32_t kModelA = 0x1200;
constexpr uint32_t kModelB = 0x1300;
constexpr uint32_t kVerticesA = 0x2000;
constexpr uint32_t kVerticesB = 0x2100;

// Screen pixels straight through: x / 160 - 1 and 1 - y / 120 with a 320 × 240 viewport.
inline float4x4 screenOrtho() {
    float4x4 m = float4x4::identity();
    m.m[0][0] = 1.0f / 160.0f;
    m.m[1][1] = -1.0f / 120.0f;
    m.m[2][2] = -1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m;
}

inline float4x4 translation(float x, float y) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
}

// One frame the way a game builds it: images, a cleared screen, an orthographic camera and two
// objects, then the full sync. Returns the list's address.
inline uint32_t writeSampleFrame(FakeRDRAM& ram) {
    ram.viewport(kViewport, 640, 480, 511, 640, 480, 511);
    ram.matrix(kProjection, screenOrtho());
    ram.matrix(kModelA, translation(10, 20));
    ram.matrix(kModelB, translation(200, 100));
    // A quad of 40 × 30 pixels and a triangle.
    ram.vertex(kVerticesA + 0, 0, 0, 0, 0, 0, 0xFF0000FF);
    ram.vertex(kVerticesA + 16, 40, 0, 0, 0, 0, 0xFF0000FF);
    ram.vertex(kVerticesA + 32, 40, 30, 0, 0, 0, 0xFF0000FF);
    ram.vertex(kVerticesA + 48, 0, 30, 0, 0, 0, 0xFF0000FF);
    ram.vertex(kVerticesB + 0, 0, 0, 0, 0, 0, 0x00FF00FF);
    ram.vertex(kVerticesB + 16, 50, 0, 0, 0, 0, 0x00FF00FF);
    ram.vertex(kVerticesB + 32, 0, 50, 0, 0, 0, 0x00FF00FF);
    ListWriter dl(ram, 0x4000);
    dl.colorImage(kColorImage, 320)
        .depthImage(kDepthImage)
        .scissor(0, 0, 1280, 960)
        .otherMode(0x300000, 0)  // fill cycle
        .fillColor(0x00010001)
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .otherMode(0, 0)  // one cycle
        .geometryMode(0, 0)
        .viewport(kViewport)
        .matrix(kProjection, 0x04 | 0x02)
        .matrix(kModelA, 0x02)
        .vertices(kVerticesA, 4, 0)
        .triangle(0, 1, 2)
        .triangle(0, 2, 3)
        .matrix(kModelB, 0x02 | 0x01)
        .vertices(kVerticesB, 3, 0)
        .triangle(0, 1, 2)
        .fullSync()
        .end();
    return 0x4000;
}

// A busy frame: about 3,000 triangles in 150 draws under 60 modelview matrices, each draw with its own
// two texture loads (a block, then a tile), then 50 texture rectangles. The interpreter's benchmark
// runs it, and its recording is part of the interpreter's recorded digests. Needs 4 MiB of RDRAM;
// returns the list's address.
constexpr uint32_t kBusyDraws = 150;
constexpr uint32_t kBusyTrianglesPerDraw = 20;

inline uint32_t writeBusyFrame(FakeRDRAM& ram) {
    constexpr uint32_t kMatrices = 60;
    constexpr uint32_t kRectangles = 50;
    constexpr uint32_t kTextures = 0x300000;
    ram.viewport(0x1000, 640, 480, 511, 640, 480, 511);
    ram.matrix(0x1100, screenOrtho());
    for (uint32_t m = 0; m < kMatrices; m++)
        ram.matrix(0x2000 + 64 * m, translation(float(m % 10) * 30, float(m / 10) * 30));
    for (uint32_t v = 0; v < 32; v++)
        ram.vertex(0x8000 + 16 * v, int16_t(v % 8 * 4), int16_t(v / 8 * 4), 0, 0, 0, 0xFF00FF00 | v);
    ListWriter dl(ram, 0x10000);
    dl.colorImage(0x100000, 320).depthImage(0x140000).scissor(0, 0, 1280, 960).viewport(0x1000).matrix(0x1100, 0x06);
    dl.cmd(0xFCFFFFFFu, 0xFFFCF279u);  // the combiner shows texel 0
    dl.cmd(0xD7000002u, 0xFFFFFFFFu);  // texturing on
    for (uint32_t d = 0; d < kBusyDraws; d++) {
        if (d % (kBusyDraws / kMatrices + 1) == 0) dl.matrix(0x2000 + 64 * (d * kMatrices / kBusyDraws), 0x02);
        dl.fogColor(d);  // a state change per draw
        // A 32 × 32 16-bit texture as a block, then a 16 × 16 corner of it as a tile.
        const uint32_t texture = kTextures + 2048 * (d % 64);
        dl.textureImage(0, 2, 32, texture).tile(7, 0, 2, 0, 0).loadBlock(7, 0, 0, 1023, 2048 / 8);
        dl.tile(7, 0, 2, 4, 256).loadTile(7, 0, 0, 15 * 4, 15 * 4);
        dl.tile(0, 0, 2, 8, 0).tileSize(0, 0, 0, 31 * 4, 31 * 4);
        dl.vertices(0x8000, 32, 0);
        for (uint32_t t = 0; t < kBusyTrianglesPerDraw / 2; t++)
            dl.cmd(0x06000000u | (t % 30) << 17 | (t % 30 + 1) << 9 | (t % 30 + 2) << 1,
                   (t % 29 + 1) << 17 | (t % 29 + 2) << 9 | (t % 29 + 3) << 1);
    }
    for (uint32_t r = 0; r < kRectangles; r++)
        dl.cmd(0xE4000000u | (4 * (r % 10 * 32 + 31)) << 12 | (4 * (r / 10 * 32 + 31)),
               (4 * (r % 10 * 32)) << 12 | (4 * (r / 10 * 32)))
            .cmd(0xE1000000u, 0)
            .cmd(0xF1000000u, 0x04000400u);
    dl.fullSync().end();
    return 0x10000;
}

}  // namespace sample

}  // namespace Lumo::testing
