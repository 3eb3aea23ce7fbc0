// Matching one frame with the previous one: two frames of 4,000 draws over 60 world transforms
// (half tagged with ids, half automatic) under one camera, matched in turn as the workload thread
// does at every frame, then an in-between frame of the matched pair processed by the workload back
// end over no device (the processors' interpolation of cameras and transforms, which the CPU does;
// the recording it would hand the GPU is left out), beside a plain copy of the same draw records.
// The allocs counters show that a frame that fits the last one allocates nothing.
#include "lumo/workload_thread/match_set.hpp"

#include <benchmark/benchmark.h>

#include "lumo/workload_thread/workload_gpu.hpp"
#include "match_frames.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;

constexpr uint32_t kDraws = 4000;
constexpr uint32_t kTransforms = 60;
// Four draws per key: 16 pairings per key, 16,000 for the group pair, inside both caps.
constexpr uint32_t kKeys = 1000;

void writeFrame(Workload& w, float shift) {
    DrawData& data = w.drawData;
    const uint32_t camera = MatchFrames::camera(data, testing::translation(shift, 0, -10), float4x4::identity(), 0);
    MatrixGroup tagged;
    tagged.order = 0;
    for (uint32_t t = 0; t < kTransforms; t++) {
        uint32_t group = 0;
        if (t % 2 == 0) {
            tagged.id = 100 + t;
            group = MatchFrames::group(data, tagged);
        }
        MatchFrames::world(data, testing::translation(float(t) + shift, 0, 0), group, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    }
    MatchFrames::projection(w, ProjectionType::Perspective, camera);
    for (uint32_t d = 0; d < kDraws; d++) {
        DrawCall call;
        call.minWorldMatrix = call.maxWorldMatrix = uint16_t(1 + d % kTransforms);
        call.triangleCount = 1 + d % kKeys;
        MatchFrames::draw(w, call);
    }
}

void BM_MatchFrames(benchmark::State& state) {
    MatchFrames frames;
    writeFrame(frames.begin(0), 0.0f);
    writeFrame(frames.begin(1), 0.5f);
    MatchSet sets[2];
    uint32_t slot = 0;
    uint64_t perFrame = 0;
    const auto matchOne = [&] {
        MatchSet& current = sets[slot];
        current.build(frames.slots, &slot, 1);
        benchmark::DoNotOptimize(current.matchWith(nullptr, frames.slots, sets[slot ^ 1], nullptr));
        slot ^= 1;
    };
    matchOne();  // the first frames size the storage
    matchOne();
    for (auto _ : state) {
        const uint64_t before = platform::testing::allocation_count.load(std::memory_order_relaxed);
        matchOne();
        perFrame = platform::testing::allocation_count.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] = double(perFrame);
}
BENCHMARK(BM_MatchFrames)->Unit(benchmark::kMicrosecond);

void BM_ProcessWorkloads(benchmark::State& state) {
    MatchFrames frames;
    writeFrame(frames.begin(0), 0.0f);
    writeFrame(frames.begin(1), 0.5f);
    writeFrame(frames.begin(2), 1.0f);
    SharedRenderState shared;
    WorkloadGPU gpu(shared, WorkloadQueueSetup{});
    for (WorkloadProcessorKind kind : {WorkloadProcessorKind::ViewTransform, WorkloadProcessorKind::WorldTransform,
                                       WorkloadProcessorKind::Tile, WorkloadProcessorKind::LookAt})
        gpu.setupProcessor(kind);
    // Three game frames: the processors blend once the previous frame was itself matched.
    gpu.buildMatchSet(0, 0, frames[0]);
    gpu.buildMatchSet(1, 1, frames[1]);
    gpu.matchWith(1, 0);
    gpu.buildMatchSet(0, 2, frames[2]);
    const MatchResult match = gpu.matchWith(0, 1);
    WorkloadRenderParams params;
    WorkloadFrame frame;
    frame.slot = 2;
    frame.currentMatchSet = 0;
    frame.previousMatchSet = 1;
    frame.params = &params;
    frame.weight = 0.5f;
    frame.matchUploaded = match.matchUploaded;
    frame.tileDeltas = match.tileDeltas;
    frame.lookAtDeltas = match.lookAtDeltas;
    gpu.processWorkloads(frames[2], frame);  // the first frame sizes the storage
    uint64_t perFrame = 0;
    for (auto _ : state) {
        const uint64_t before = platform::testing::allocation_count.load(std::memory_order_relaxed);
        gpu.processWorkloads(frames[2], frame);
        perFrame = platform::testing::allocation_count.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(frames[2].drawData.interpWorldTransforms.data());
    }
    state.counters["allocs"] = double(perFrame);
}
BENCHMARK(BM_ProcessWorkloads)->Unit(benchmark::kMicrosecond);

void BM_CopyDrawCalls(benchmark::State& state) {
    const std::vector<DrawCall> source(kDraws * 2, DrawCall{});
    std::vector<DrawCall> destination(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), destination.begin());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyDrawCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Lumo
