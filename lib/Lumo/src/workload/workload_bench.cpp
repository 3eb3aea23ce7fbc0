// Recording a frame into a reused workload against a plain copy of the same draw records, and the
// buffer uploader's submit-and-wait against a plain copy of the same bytes. Baselines are in the
// same program so the ratios hold on any machine.
#include "lumo/workload/workload.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "lumo/common/buffer_uploader.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace Lumo {
namespace {

constexpr int kPairs = 40;
constexpr int kDrawsPerPair = 100;

DrawCall sampleDraw(int i) {
    DrawCall draw;
    draw.otherModeL = 0x30 | uint32_t(i);
    draw.otherModeH = uint32_t(i & 3) << 6;
    draw.scissor = {0, 0, 1280, 960};
    draw.triangleCount = 2;
    return draw;
}

void recordFrame(Workload& workload, const DrawCall& draw) {
    workload.begin(1);
    for (int p = 0; p < kPairs; p++) {
        workload.addFramebufferPair(0x100000 + p * 0x25800, 0, 2, 320, 0x300000);
        FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
        for (int d = 0; d < kDrawsPerPair; d++) {
            if (d % 25 == 0) pair.addProjection(uint32_t(d), ProjectionType::Perspective);
            pair.addDrawCall(draw);
        }
    }
}

void BM_RecordFrame(benchmark::State& state) {
    Workload workload;
    const DrawCall draw = sampleDraw(3);
    recordFrame(workload, draw);  // the first frame sizes the storage
    uint64_t perFrame = 0;
    for (auto _ : state) {
        const uint64_t before = platform::testing::allocation_count.load(std::memory_order_relaxed);
        recordFrame(workload, draw);
        perFrame = platform::testing::allocation_count.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(workload.fbPairs.data());
    }
    state.counters["allocs"] = double(perFrame);
}
BENCHMARK(BM_RecordFrame);

void BM_CopyDrawCalls(benchmark::State& state) {
    const std::vector<DrawCall> source(kPairs * kDrawsPerPair, sampleDraw(3));
    std::vector<DrawCall> destination(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), destination.begin());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyDrawCalls);

constexpr size_t kUploadBytes = 4 << 20;

void BM_UploaderSubmitWait(benchmark::State& state) {
    // The driver stays loaded after the device goes, so that the leak checker can name (and the
    // project's suppressions skip) the allocations it keeps for the process's life.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    RenderWorker worker(device.get(), "Benchmark", tessera::RenderCommandListType::DIRECT);
    BufferUploader uploader(device.get());
    BufferPair pair;
    std::vector<uint8_t> bytes(kUploadBytes, 0x5A);
    BufferUploader::Upload upload;
    upload.data = bytes.data();
    upload.end = kUploadBytes / 4;
    upload.stride = 4;
    upload.bufferFlags = tessera::RenderBufferFlag::STORAGE;
    upload.target = &pair;
    const std::vector<BufferUploader::Upload> uploads = {upload};
    uploader.submit(&worker, uploads);  // sizes and maps the buffers once
    uploader.wait();
    for (auto _ : state) {
        uploader.submit(&worker, uploads);
        uploader.wait();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_UploaderSubmitWait)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source(kUploadBytes, 0x5A), destination(kUploadBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kUploadBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_Memcpy)->UseRealTime();

}  // namespace
}  // namespace Lumo
