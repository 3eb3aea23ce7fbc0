// Preparing a frame's pair (4,000 draws in 40 projections) into instructions, against a plain copy
// of the same draw records; the baseline is in the same program so the ratio holds on any machine.
#include "lumo/framebuffers/framebuffer_renderer.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/testing/allocation_counter.hpp"

namespace Lumo {
namespace {

// Two benchmarks run over equally many draws, 40 * 100 = 4,000. fillWorkload builds one synthetic
// pair from sampleDraw's records and setupFor points a setup at it. The first benchmark then
// prepares that pair again and again while counting heap allocations, and the second copies a flat
// array of the same record type. The workload must outlive its setup, which holds only a pointer
// to it.
constexpr int kProjections = 40;
constexpr int kDrawsPerProjection = 100;

DrawCall sampleDraw(int i) {
    DrawCall draw;
    draw.callIndex = uint32_t(i);
    draw.otherModeL = 0x30 | uint32_t(i & 0x100);
    // Bit 20 alone alternates, so the two-bit cycle field reads 0 or 1 and no draw takes the
    // fill-rectangle path.
    draw.otherModeH = uint32_t(i & 1) << 20;
    draw.scissor = {0, 0, 1280, 960};
    draw.rect = {0, 0, 1280, 960};
    draw.triangleCount = 2;
    draw.faceIndicesStart = uint32_t(i) * 6;
    return draw;
}

void fillWorkload(Workload& workload) {
    workload.fbPairs.resize(1);
    FramebufferPair& pair = workload.fbPairs[0];
    pair.colorSiz = 2;
    pair.scissorArea = {0, 0, 1280, 960};
    DrawData& data = workload.drawData;
    for (int p = 0; p < kProjections; p++) {
        RSPViewport viewport;
        viewport.scale[0] = 160.0f;
        viewport.scale[1] = 120.0f;
        viewport.translate[0] = 160.0f;
        viewport.translate[1] = 120.0f;
        data.rspViewports.push_back(viewport);
        data.viewportClipRatios.push_back({-1, -1, 1, 1});
        // Even projections have no origin and odd ones origin 0, so viewports come both with and
        // without an anchor.
        data.viewportOrigins.push_back(int16_t(p % 2 == 0 ? kNoOrigin : 0));
        pair.projections.emplace_back();
        Projection& projection = pair.projections.back();
        projection.type = p % 4 == 3 ? ProjectionType::Rectangle : ProjectionType::Perspective;
        projection.transformsIndex = uint32_t(p);
        projection.scissorArea = pair.scissorArea;
        // Call indices run from 0 to 39 * 100 + 99 = 3,999 without a repeat, since 100 equals
        // kDrawsPerProjection.
        for (int d = 0; d < kDrawsPerProjection; d++) projection.drawCalls.push_back(sampleDraw(p * 100 + d));
        projection.drawCallCount = kDrawsPerProjection;
    }
    pair.projectionCount = kProjections;
}

PairSetup setupFor(const Workload& workload) {
    PairSetup setup;
    setup.workload = &workload;
    // 1280 / 320 = 4 across and 720 / 240 = 3 down; the whole vertical scale selects the integer
    // remainder when rectangle edges snap.
    setup.scale[0] = 4.0f;
    setup.scale[1] = 3.0f;
    setup.targetWidth = 1280;
    setup.targetHeight = 720;
    setup.targetAspect = 16.0f / 9.0f;
    setup.extendFactor = 1.0f;
    return setup;
}

void BM_PrepareFramebufferPairs(benchmark::State& state) {
    Workload workload;
    fillWorkload(workload);
    const PairSetup setup = setupFor(workload);
    FramebufferRenderer renderer;
    renderer.resetInstructions();
    renderer.prepareFramebufferPairs(setup);  // the first frame sizes the storage
    uint64_t perFrame = 0;
    for (auto _ : state) {
        const uint64_t before = platform::testing::allocation_count.load(std::memory_order_relaxed);
        renderer.resetInstructions();
        renderer.prepareFramebufferPairs(setup);
        // Overwritten on each iteration, so the reported counter is that of the last frame.
        perFrame = platform::testing::allocation_count.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(renderer.instructions.data());
    }
    state.counters["allocs"] = double(perFrame);
}
BENCHMARK(BM_PrepareFramebufferPairs);

void BM_CopyDrawCalls(benchmark::State& state) {
    const std::vector<DrawCall> source(kProjections * kDrawsPerProjection, sampleDraw(3));
    std::vector<DrawCall> destination(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), destination.begin());
        benchmark::DoNotOptimize(destination.data());
        // Makes the copied bytes count as observed, so the compiler can't drop the copy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyDrawCalls);

}  // namespace
}  // namespace Lumo
