// How long the ubershader's eight pipelines take to exist with one creation thread against several:
// the renderer starts drawing only once they do.
#include "lumo/shaders/raster_shader_uber.hpp"

#include <memory>

#include <benchmark/benchmark.h>

#include "lumo/shaders/shader_library.hpp"
#include "tessera/render_interface.hpp"

namespace {

using namespace Lumo;

struct BenchDevice {
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    ShaderLibrary library{false, false};
    BenchDevice() {
        if (device != nullptr) library.setupCommonShaders(renderInterface.get(), device.get());
    }
};

void BM_UbershaderCreation(benchmark::State& state) {
    // One device for every argument, kept until the process ends: the driver keeps per-thread
    // compiler state that it frees only when unloaded, and each run measures pipeline creation only.
    static BenchDevice* bench = new BenchDevice;
    tessera::RenderDevice* device = bench->device.get();
    ShaderLibrary& library = bench->library;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const uint32_t threads = uint32_t(state.range(0));
    for (auto _ : state) {
        RasterShaderUber uber(device, tessera::RenderShaderFormat::SPIRV, tessera::RenderMultisampling(), library,
                              threads);
        uber.waitForPipelineCreation();
        benchmark::DoNotOptimize(uber.pipelines[7].get());
    }
}
BENCHMARK(BM_UbershaderCreation)->Arg(1)->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
