// A frame of about 3,000 triangles in 150 draws under 60 modelview matrices, each draw with its own
// two texture loads (300 in all), then 50 texture rectangles, must be interpreted and submitted (draw
// finalisation, presets and the TMEM replay of every load included; the raster shader cache, the
// preset library's matching and the submission's GPU work are counting fakes) in well under a
// millisecond; BM_DecodeFloor runs the same lists through field decoding only, the
// floor any interpreter pays. Figures: time per frame, triangles per second and the allocations of a
// frame after the first (none: the workload keeps its capacity from frame to frame).
#include <benchmark/benchmark.h>

#include "display_list_fixture.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace {

using Lumo::testing::FakeRDRAM;
using Lumo::testing::InterpreterHarness;
using Lumo::testing::sample::writeBusyFrame;

struct CountingShaders : Lumo::RasterShaderSubmitter {
    uint64_t submitted = 0;
    void submit(const Lumo::ShaderDescription&) override { submitted++; }
};

// Every step of the submission's GPU side, counted.
struct CountingGPU : Lumo::SubmissionGPU {
    uint64_t calls = 0;
    void uploadDrawData(Lumo::Workload&) override { calls++; }
    void uploadTransforms(Lumo::Workload&) override { calls++; }
    void setupProcessingPass(Lumo::Workload&) override { calls++; }
    void updateOffsets(Lumo::Workload&) override { calls++; }
    void waitForUbershader() override { calls++; }
    void renderToRAM(Lumo::Workload&) override { calls++; }
    void texturePass(Lumo::Workload&, uint32_t) override { calls++; }
    void executeUploads() override { calls++; }
    void forgetEvictedTextures(uint64_t) override { calls++; }
    void finishRenderToRAM(const Lumo::RDRAMView&) override { calls++; }
};

void BM_InterpretFrame(benchmark::State& state) {
    InterpreterHarness h(4u << 20);
    CountingShaders shaders;
    h.state.setRasterShaderSubmitter(&shaders);
    Lumo::PresetMaps presets;
    presets.materials["any"] = {};
    // One draw-call preset that tests nothing matches every draw to the material.
    Lumo::PresetLibrary library;
    library.presets["every draw"].materialPresetName = "any";
    h.state.setPresets(&presets, &library);
    CountingGPU gpu;
    h.state.setSubmissionGPU(&gpu);
    const uint32_t dl = writeBusyFrame(h.ram);
    // One frame for each of the sink's two workload slots, so that both have grown to the frame.
    for (int warm = 0; warm < 2; warm++) {
        h.startTask();
        h.run(dl);
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        h.sink.frames.clear();  // the sink's own list of frames keeps its capacity too
        const uint64_t before = platform::testing::allocation_count.load(std::memory_order_relaxed);
        h.startTask();
        h.run(dl);
        allocations += platform::testing::allocation_count.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    const auto& frame = h.sink.frames.back();
    state.counters["triangles"] = frame.triangles;
    state.counters["draws"] = frame.drawCalls;
    state.counters["loads"] = double(h.sink.last->drawData.loadOperations.size());
    if (gpu.calls == 0 || library.matchedKeys.empty()) state.SkipWithError("the submission's fakes were not called");
    state.counters["triangles/s"] =
        benchmark::Counter(double(frame.triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InterpretFrame)->Unit(benchmark::kMicrosecond);

// Reads every command and decodes its fields the way the handlers do, recording nothing.
void BM_DecodeFloor(benchmark::State& state) {
    FakeRDRAM ram(4u << 20);
    const uint32_t dl = writeBusyFrame(ram);
    const Lumo::RDRAMView view = ram.view();
    uint32_t triangles = 0;
    for (auto _ : state) {
        uint64_t sum = 0;
        triangles = 0;
        for (uint32_t a = dl;; a += 8) {
            const Lumo::GBICommand* c = view.command(a);
            if (c == nullptr || c->opcode() == 0xDF) break;
            if (c->opcode() == 0x06) triangles += 2;
            sum += c->bitsW0(17, 7) + c->bitsW0(9, 7) + c->bitsW0(1, 7) + c->bitsW1(17, 7) + c->bitsW1(9, 7);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
