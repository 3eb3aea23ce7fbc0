// The world pass over 100,000 vertices on the Vulkan device, beside the RSP process pass over the
// same vertices: both recorded, submitted and waited for per iteration, so the ratio of their
// vertex rates holds on any machine.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/workload_thread/workload_processors.hpp"
#include "match_frames.hpp"

namespace Lumo {
namespace {

constexpr uint32_t kVertices = 100000;

// A device, the library and a workload of kVertices vertices over two world transforms, uploaded.
struct Scene {
    // Members are destroyed in reverse order, so the uploader, frames, worker and library all go
    // before the device they were built on, and the interface goes last. Keep that order when
    // adding a member.
    std::unique_ptr<tessera::RenderInterface> renderInterface;
    std::unique_ptr<tessera::RenderDevice> device;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> worker;
    testing::MatchFrames frames;
    std::unique_ptr<BufferUploader> uploader;

    // Returns false only when no device could be created, and the callers then skip the benchmark.
    // All of this setup runs before the timed loop.
    bool make() {
        // The driver stays loaded after the device goes, so that the leak checker can name (and the
        // project's suppressions skip) the allocations it keeps for the process's life.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        renderInterface = tessera::createVulkanInterface();
        device = renderInterface ? renderInterface->createDevice() : nullptr;
        if (device == nullptr) return false;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        worker = std::make_unique<RenderWorker>(device.get(), "Benchmark", tessera::RenderCommandListType::DIRECT);
        DrawData& data = frames[0].drawData;
        testing::MatchFrames::world(data, testing::translation(1, 2, 3), 0);
        // Every per-vertex array gets room for the same vertex count before the loop below writes
        // by index. For example, an array with three values per vertex grows to 300,000 entries.
        data.forEachVertexArray([](auto array) { array.entries.resize(size_t(kVertices) * array.perVertex); });
        for (uint32_t v = 0; v < kVertices; v++) {
            // Lays the vertices out in rows of 640: vertex 1000 lands at x 360, y 1, and the last
            // one, 99,999, is in row 156.
            data.posFloats[v * 3] = float(v % 640);
            data.posFloats[v * 3 + 1] = float(v / 640);
            // One non-zero component gives every vertex a normal to transform; an all-zero one
            // would count as having none.
            data.normColBytes[v * 4] = 64;
            data.worldIndices[v] = uint16_t(v & 1);
        }
        // Plain copies are enough to give each array one matrix per world transform. They must be
        // filled before the uploads below take pointers into them.
        data.invTWorldTransforms = data.worldTransforms;
        data.prevWorldTransforms = data.worldTransforms;
        uploader = std::make_unique<BufferUploader>(device.get());
        data.updateCounts();
        data.uploadBuffers(worker.get(), uploader.get());
        data.updateOutputBuffers(device.get(), 0);
        data.uploadTransforms(worker.get(), uploader.get());
        std::vector<BufferUploader::Upload> worlds(2);
        const std::vector<float4x4>* sources[] = {&data.prevWorldTransforms, &data.invTWorldTransforms};
        const uint32_t pairs[] = {DrawBufferPair::PrevWorldTransforms, DrawBufferPair::InvTWorldTransforms};
        for (int i = 0; i < 2; i++) {
            worlds[size_t(i)].data = reinterpret_cast<const uint8_t*>(sources[i]->data());
            // The end is counted in matrices and the stride in bytes: a float4x4 is 16 floats,
            // hence 64.
            worlds[size_t(i)].end = sources[i]->size();
            worlds[size_t(i)].stride = 64;
            worlds[size_t(i)].bufferFlags = tessera::RenderBufferFlag::STORAGE;
            worlds[size_t(i)].target = &data.bufferPairs[pairs[i]];
        }
        BufferUploader worldUploader(device.get());
        worldUploader.submit(worker.get(), worlds);
        tessera::RenderCommandList* list = worker->commandList.get();
        list->begin();
        for (BufferUploader* u : {uploader.get(), &worldUploader}) {
            u->commandListBeforeBarriers(worker.get());
            u->commandListCopyResources(worker.get());
            u->commandListAfterBarriers(worker.get());
        }
        list->end();
        // These waits come before execute, so they cover the uploaders' own work and not the
        // GPU's. The worker's wait then covers the copies, and it has to finish before
        // worldUploader goes out of scope on return.
        uploader->wait();
        worldUploader.wait();
        worker->execute();
        worker->wait();
        return true;
    }
};

void BM_WorldPass(benchmark::State& state) {
    Scene scene;
    if (!scene.make()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    DrawData& data = scene.frames[0].drawData;
    GPUProcessingPass pass(scene.device.get());
    for (auto _ : state) {
        // Resetting the offsets before prepare makes each iteration start over on the same
        // vertices.
        scene.frames[0].resetSecondPassOffsets();
        pass.prepare(data, 0.5f, 0.0f);
        tessera::RenderCommandList* list = scene.worker->commandList.get();
        list->begin();
        pass.dispatch(scene.worker.get(), *scene.library, data.outputBuffers);
        list->end();
        // Waiting inside the iteration puts the device's run into the measured time and leaves the
        // command list free to be recorded again.
        scene.worker->execute();
        scene.worker->wait();
    }
    // The library multiplies this count by the iterations and divides by the elapsed time: at 2 ms
    // per iteration it reports 50 million vertices per second.
    state.counters["vertices/s"] = benchmark::Counter(double(kVertices), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is needed because the thread mostly sleeps while the device works, and CPU time would
// leave that out of the rate.
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RspProcessPass(benchmark::State& state) {
    Scene scene;
    if (!scene.make()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    DrawData& data = scene.frames[0].drawData;
    // The renderer and descriptor sets are built once, outside the loop, so only their
    // per-iteration setup and recording are timed.
    FramebufferRenderer renderer(scene.device.get(), scene.library.get());
    RendererDescriptorSets rsp(scene.device.get());
    for (auto _ : state) {
        scene.frames[0].resetFirstPassOffsets();
        rsp.setup(data, 0.0f, 0.5f);
        tessera::RenderCommandList* list = scene.worker->commandList.get();
        list->begin();
        renderer.recordSetup(scene.worker.get(), {}, &rsp, data.outputBuffers);
        list->end();
        scene.worker->execute();
        scene.worker->wait();
    }
    state.counters["vertices/s"] = benchmark::Counter(double(kVertices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RspProcessPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Lumo
