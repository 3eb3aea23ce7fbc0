// How long the ubershader's eight pipelines take to exist with one creation thread against several:
// the renderer starts drawing only once they do.
#include "lumo/raster_shader_uber.hpp"

#include <memory>

#include <benchmark/benchmark.h>

#include "lumo/shader_library.hpp"
#include "tessera/render_interface.hpp"

namespace {

using namespace Lumo;

void BM_UbershaderCreation(benchmark::State& state) {
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    const uint32_t threads = uint32_t(state.range(0));
    for (auto _ : state) {
        RasterShaderUber uber(device.get(), tessera::RenderShaderFormat::SPIRV, tessera::RenderMultisampling(), library,
                              threads);
        uber.waitForPipelineCreation();
        benchmark::DoNotOptimize(uber.pipelines[7].get());
    }
}
BENCHMARK(BM_UbershaderCreation)->Arg(1)->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
