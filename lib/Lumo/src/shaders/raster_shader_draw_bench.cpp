// Drawing one frame of 4,000 draws on the device, every draw with its specialised pipeline against
// every draw with the ubershader. Only the recording, submission and wait of the drawing are timed;
// the shaders exist before the first iteration. The frame cycles through a few descriptions the way a
// game's frame does, and each draw has its own primitive colour, so none are merged.
#include <cstdint>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include "first_picture.hpp"
#include "interpreter/display_list_fixture.hpp"
#include "lumo/common/render_worker.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "tessera/render_interface.hpp"

namespace {

using namespace Lumo;
using Lumo::testing::FirstPictureFrame;

constexpr uint32_t kDraws = 4000;
constexpr uint32_t kDrawsPerDescription = 500;
constexpr uint32_t kColorImage = 0x80000;
constexpr uint32_t kDepthImage = 0xA0000;
constexpr uint32_t kList = 0x4000;
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFill = 3u << 20;
constexpr uint32_t kForceBlend = 1u << 14;

struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
// The primitive colour; the primitive times the environment; the primitive's alpha weighing it
// against the environment; the environment alone.
constexpr Cycle kCycles[4] = {
    {15, 15, 31, 3, 7, 7, 7, 3}, {3, 15, 5, 7, 3, 7, 5, 7}, {3, 5, 10, 5, 7, 7, 7, 3}, {15, 15, 31, 5, 7, 7, 7, 5}};

uint64_t combineCommand(const Cycle& c0, const Cycle& c1) {
    const uint32_t high = (c0.a & 0xF) << 20 | (c0.c & 0x1F) << 15 | (c0.aa & 7) << 12 | (c0.ac & 7) << 9 |
                          (c1.a & 0xF) << 5 | (c1.c & 0x1F);
    const uint32_t low = (c0.b & 0xF) << 28 | (c1.b & 0xF) << 24 | (c1.aa & 7) << 21 | (c1.ac & 7) << 18 |
                         (c0.d & 7) << 15 | (c0.ab & 7) << 12 | (c0.ad & 7) << 9 | (c1.d & 7) << 6 | (c1.ab & 7) << 3 |
                         (c1.ad & 7);
    return uint64_t(0xFC000000u | high) << 32 | low;
}

uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0) {
    return p0 << 30 | p0 << 28 | a0 << 26 | a0 << 24 | m0 << 22 | m0 << 20 | b0 << 18 | b0 << 16;
}

uint32_t writeManyDraws(Lumo::testing::FakeRDRAM& ram) {
    Lumo::testing::ListWriter dl(ram, kList);
    dl.colorImage(kColorImage, kWidth)
        .depthImage(kDepthImage)
        .scissor(0, 0, kWidth * 4, kHeight * 4)
        .otherMode(kFill, 0)
        .fillColor(0x19511951u)
        .fillRect(0, 0, (kWidth - 1) * 4, (kHeight - 1) * 4)
        .cmd(0xFB000000u, 0x80A0C0FFu);
    for (uint32_t i = 0; i < kDraws; i++) {
        if (i % kDrawsPerDescription == 0) {
            const uint32_t variant = i / kDrawsPerDescription;
            const Cycle& cycle = kCycles[variant % 4];
            const uint64_t combine = combineCommand(cycle, cycle);
            // Every other description blends with memory.
            const uint32_t blend = (variant & 4) != 0 ? blender(0, 0, 1, 0) | kForceBlend : 0;
            dl.otherMode(0, blend).cmd(uint32_t(combine >> 32), uint32_t(combine));
        }
        dl.cmd(0xFA000000u, (i * 0x9E3779B9u) | 0x80u);
        // Overlapping rectangles of 48 × 32 pixels across the picture.
        const uint32_t x = (i * 37) % (kWidth - 48);
        const uint32_t y = (i * 23) % (kHeight - 32);
        dl.fillRect(x * 4, y * 4, (x + 48) * 4, (y + 32) * 4);
    }
    dl.fullSync().end();
    return kList;
}

struct BenchDevice {
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    ShaderLibrary library{false, false};
    std::unique_ptr<RenderWorker> worker;
    BenchDevice() {
        if (device == nullptr) return;
        library.setupCommonShaders(renderInterface.get(), device.get());
        worker = std::make_unique<RenderWorker>(device.get(), "Bench Worker", tessera::RenderCommandListType::DIRECT);
    }
};

void drawFrames(benchmark::State& state, bool specialized) {
    // Kept until the process ends: the driver keeps per-thread compiler state that it frees only
    // when unloaded.
    static BenchDevice* bench = new BenchDevice;
    if (bench->device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    FirstPictureFrame frame(bench->renderInterface.get(), &bench->library, bench->worker.get());
    FirstPictureFrame::Settings settings;
    settings.scale = 2.0f;
    settings.writeFrame = writeManyDraws;
    settings.specialized = specialized;
    bool timed = false;
    settings.drawn = [&](const std::function<void()>& drawAgain) {
        const Lumo::testing::FirstPictureRun& run = frame.run;
        if (specialized && run.specializedDescriptions != run.descriptions.size()) {
            state.SkipWithError("not every description got a specialised shader");
            return;
        }
        if (run.drawCalls < kDraws) {
            state.SkipWithError("the frame's draws were merged");
            return;
        }
        timed = true;
        for (auto _ : state) drawAgain();
        state.counters["draws"] = double(run.drawCalls);
        state.counters["descriptions"] = double(run.descriptions.size());
        state.counters["specialized"] = double(run.specializedDescriptions);
    };
    frame.render(settings);
    if (!timed && !state.error_occurred()) state.SkipWithError("the frame was not drawn");
}

void BM_DrawFrameUber(benchmark::State& state) { drawFrames(state, false); }
BENCHMARK(BM_DrawFrameUber)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DrawFrameSpecialized(benchmark::State& state) { drawFrames(state, true); }
BENCHMARK(BM_DrawFrameSpecialized)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
