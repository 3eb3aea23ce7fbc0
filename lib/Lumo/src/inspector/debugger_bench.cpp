// One frame of the debugger panel over a recorded frame of 4,000 draws on a 1920 × 1080 display,
// beside an empty ImGui frame (the floor: the context's own work per frame). Collapsed, the tree
// shows one header per pair; with the first pair and its projection open it lists 1,000 call
// headers, of which the display shows a few dozen.
#include "lumo/inspector/debugger.hpp"

#include <benchmark/benchmark.h>

#include "debugger_imgui_fixture.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"

namespace Lumo {
namespace {

using debugger_testing::FrameBuilder;
using debugger_testing::HeadlessImGui;

const ImVec2 kDisplay(1920.0f, 1080.0f);

// Four pairs of 1,000 perspective draws, two triangles each.
FrameBuilder fourThousandDraws() {
    FrameBuilder f;
    for (uint32_t i = 0; i < 4; i++) {
        f.pair(0x100000 + i * 0x40000);
        f.projection(ProjectionType::Perspective);
        DrawCall draw;
        draw.triangleCount = 2;
        for (uint32_t k = 0; k < 1000; k++) f.call(draw);
    }
    return f;
}

void BM_EmptyFrame(benchmark::State& state) {
    HeadlessImGui imgui(kDisplay);
    for (auto _ : state) imgui.silentFrame([] {});
}
BENCHMARK(BM_EmptyFrame);

void BM_DebuggerFrame(benchmark::State& state) {
    const bool open = state.range(0) != 0;
    HeadlessImGui imgui(kDisplay);
    FrameBuilder f = fourThousandDraws();
    Debugger debugger;
    VI vi;
    FramebufferManager framebuffers;
    debugger_testing::NoTextures textures;
    DrawCallKey key;
    bool createMod = false;
    // Opening the selection once leaves its nodes open; call 999 (the last) is the selected one.
    debugger.openSelection = open;
    debugger.selectedFramebufferPair = open ? 0 : 9;
    debugger.selectedCall = 999;
    const auto frame = [&] { debugger.draw(vi, f.workload, framebuffers, textures, key, createMod); };
    imgui.silentFrame(frame);
    for (auto _ : state) imgui.silentFrame(frame);
}
BENCHMARK(BM_DebuggerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Lumo
