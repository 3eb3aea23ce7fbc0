// One frame of the game editor's widgets on the Gfx Thread, without a renderer: ImGui's frame with the
// "Game editor" window and its Debugger tab over a workload of 4,000 draws, the debugger's tree open
// along a selected call in the middle of the frame (its long lists are clipped to what the window
// shows). The Configuration tab's frame is the baseline beside it. Counted: ImGui's frame, the
// widgets and the building of the draw data; the GPU's recording of it is the present thread's.
#include <cstdint>
#include <imgui.h>

#include <benchmark/benchmark.h>

#include "interpreter/display_list_fixture.hpp"
#include "lumo/editor/game_editor.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/workload.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace {

using namespace Lumo;

constexpr uint32_t kDraws = 4000;
constexpr uint32_t kColorImage = 0x80000;
constexpr uint32_t kList = 0x4000;
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFill = 3u << 20;

// A fill clear, then 4,000 rectangles, each with its own primitive colour so that none are merged.
uint32_t writeManyDraws(Lumo::testing::FakeRDRAM& ram) {
    Lumo::testing::ListWriter dl(ram, kList);
    dl.colorImage(kColorImage, kWidth)
        .scissor(0, 0, kWidth * 4, kHeight * 4)
        .otherMode(kFill, 0)
        .fillColor(0x19511951u)
        .fillRect(0, 0, (kWidth - 1) * 4, (kHeight - 1) * 4)
        .otherMode(0, 0)
        .cmd(0xFC000000u | (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u, 0xFF2FFFFFu);
    for (uint32_t i = 0; i < kDraws; i++) {
        dl.cmd(0xFA000000u, (i * 0x9E3779B9u) | 0x80u);
        const uint32_t x = (i * 37) % (kWidth - 48);
        const uint32_t y = (i * 23) % (kHeight - 32);
        dl.fillRect(x * 4, y * 4, (x + 48) * 4, (y + 32) * 4);
    }
    dl.fullSync().end();
    return kList;
}

class NoTextures : public TextureCache {
public:
    void copyState(State& state) override { state = {}; }
    bool useTexture(uint64_t, uint64_t, Use&) override { return false; }
    tessera::RenderTexture* getTexture(uint32_t) override { return nullptr; }
};

struct Bench {
    Lumo::testing::InterpreterHarness harness;
    UserConfiguration user;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    SharedRenderState shared;
    NoTextures textures;
    GameEditor editor;
    ImGuiContext* context = nullptr;
    Workload* workload = nullptr;
    uint32_t draws = 0;

    Bench() {
        harness.run(writeManyDraws(harness.ram));
        workload = harness.sink.last;
        if (workload != nullptr) {
            for (const FramebufferPair& pair : workload->fbPairs) {
                for (const Projection& projection : pair.projections) draws += projection.drawCallCount;
            }
        }
        editor.userConfig = &user;
        editor.emulatorConfig = &emulator;
        editor.enhancementConfig = &enhancement;
        editor.shared = &shared;
        editor.textureCache = &textures;
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~Bench() { ImGui::DestroyContext(context); }

    void frame(bool debugger, bool first) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(16.0f, 16.0f));
        ImGui::SetNextWindowSize(ImVec2(560.0f, 680.0f));
        Debugger& d = harness.state.debugger;
        d.selectedFramebufferPair = 0;
        d.selectedProjection = 0;
        d.selectedCall = draws / 2;
        d.openSelection = debugger;
        editor.publish(editor.drawWindow(&harness.state, workload, debugger && first));
        ImGui::Render();
    }
};

void editorFrames(benchmark::State& state, bool debugger) {
    Bench bench;
    if (bench.workload == nullptr || bench.draws < kDraws) {
        state.SkipWithError("the workload lacks its draws");
        return;
    }
    // The window settles (and the tab is selected) before the frames are timed.
    for (int i = 0; i < 4; i++) bench.frame(debugger, i == 0);
    for (auto _ : state) bench.frame(debugger, false);
    state.counters["draws"] = double(bench.draws);
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
}

void BM_EditorFrameDebugger4000Draws(benchmark::State& state) { editorFrames(state, true); }
BENCHMARK(BM_EditorFrameDebugger4000Draws)->Unit(benchmark::kMillisecond);

void BM_EditorFrameConfiguration(benchmark::State& state) { editorFrames(state, false); }
BENCHMARK(BM_EditorFrameConfiguration)->Unit(benchmark::kMillisecond);

}  // namespace
