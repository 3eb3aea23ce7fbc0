// The render interface's cost per draw on the Vulkan back end (recording only), and proof that a steady
// frame makes no buffer.
#include "renderer/ui_render_interface.hpp"

#include <benchmark/benchmark.h>

namespace kilnui {
namespace {

void BM_TesseraDraw(benchmark::State& state) {
    // The interface and device stay for the process: unloading the driver at the end of a run would leave
    // its own kept allocations without a library to name.
    static tessera::RenderInterface* render_interface = tessera::createVulkanInterface().release();
    if (!render_interface) {
        state.SkipWithError("no Vulkan");
        return;
    }
    static tessera::RenderDevice* device = render_interface->createDevice().release();
    auto queue = device->createCommandQueue(tessera::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto target = device->createTexture(tessera::RenderTextureDesc::Texture2D(
        256, 256, tessera::RenderFormat::B8G8R8A8_UNORM, tessera::RenderTextureFlag::RENDER_TARGET));
    const tessera::RenderTexture* attachment = target.get();
    tessera::RenderFramebufferDesc fb_desc;
    fb_desc.colorAttachments = &attachment;
    fb_desc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(fb_desc);
    LumoUiRenderInterface ui(render_interface, device, 1);

    uiengine::Vertex quad[4] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                                {{8, 0}, {255, 255, 255, 255}, {1, 0}},
                                {{8, 8}, {255, 255, 255, 255}, {1, 1}},
                                {{0, 8}, {255, 255, 255, 255}, {0, 1}}};
    int indices[6] = {0, 1, 2, 0, 2, 3};
    constexpr int kDraws = 500;
    auto record = [&] {
        list->begin();
        const tessera::RenderTextureBarrier barrier{target.get(), tessera::RenderTextureLayout::COLOR_WRITE};
        list->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(framebuffer.get());
        ui.start(list.get(), 256, 256);
        for (int i = 0; i < kDraws; ++i)
            ui.render_geometry(quad, 4, indices, 6, 0,
                               {static_cast<float>(i % 32) * 8, static_cast<float>(i / 32) * 8});
        ui.end(list.get(), framebuffer.get());
        list->end();
    };
    // The first frames make the white texture and grow the upload buffers, which restart at offset 0
    // after each growth, until a whole frame fits.
    for (int warm = 0; warm < 4; ++warm) record();
    const uint64_t made = ui.buffers_made();
    for (auto _ : state) record();
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["ns_per_draw"] = benchmark::Counter(static_cast<double>(state.iterations() * kDraws),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["buffers_made_in_steady_frames"] = static_cast<double>(ui.buffers_made() - made);
    if (ui.buffers_made() != made) state.SkipWithError("a steady frame made a buffer");
}
BENCHMARK(BM_TesseraDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kilnui
