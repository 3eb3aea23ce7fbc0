// The inspector on a real swap chain: an SDL window under X with the renderer's first picture drawn
// by the output pass, and the inspector's frame recorded over it into the same pass, as the present
// thread does. What the X server shows of the window is compared with reviewed pictures (at most 0.5%
// of the pixels may be off by more than 2%); the validation layer stays silent throughout. Also the
// host's events, its ini file and an API without a render back end.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <imgui.h>
#include <imgui_internal.h>
#include <sstream>
#include <thread>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "first_picture.hpp"
#include "interpreter/display_list_fixture.hpp"
#include "lumo/editor/game_editor.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/inspector/inspector.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_resources.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "lumo_gpu_test.hpp"
#include "present_test_frame.hpp"
#include "window_gpu_test.hpp"

using namespace tessera;
using namespace tessera::testing;
using Lumo::testing::recordPresentFrame;
using Lumo::testing::viShowing;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A texture cache without textures or packs, for the debugger's panel.
class NoTextures : public Lumo::TextureCache {
public:
    void copyState(State& state) override { state = {}; }
    bool useTexture(uint64_t, uint64_t, Use&) override { return false; }
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
};

class InspectorWindowTest : public Lumo::testing::WindowGpuTest {
protected:
    std::unique_ptr<Lumo::RenderWorker> worker;
    std::unique_ptr<Lumo::testing::FirstPictureFrame> picture;
    Lumo::PresentResources resources;
    Lumo::VI vi;

    void SetUp() override {
        openWindow("inspector window test", kWidth, kHeight);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        vi = viShowing(320, 240);
        worker = std::make_unique<Lumo::RenderWorker>(device.get(), "First Picture", RenderCommandListType::DIRECT);
        picture =
            std::make_unique<Lumo::testing::FirstPictureFrame>(renderInterface.get(), library.get(), worker.get());
        picture->render(2.0f, 1);
        ASSERT_NE(picture->picture(), nullptr);
    }

    void TearDown() override {
        if (window == nullptr) {
            return;
        }
        resources.release();
        picture.reset();
        worker.reset();
        closeWindow();
    }

    std::unique_ptr<Lumo::Inspector> makeInspector(Lumo::UserConfiguration::GraphicsAPI api) {
        auto inspector = std::make_unique<Lumo::Inspector>(device.get(), swapChain.get(), api, window);
        // No layout file: every run starts from the same window placement.
        ImGui::SetCurrentContext(inspector->context());
        ImGui::GetIO().IniFilename = nullptr;
        return inspector;
    }

    // The picture through the output pass, the inspector's last frame over it, presented.
    void presentFrame(Lumo::Inspector* inspector) {
        resizeIfNeeded();
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        RenderTexture* image = swapChain->getTexture(index);
        Lumo::PresentPassParams params;
        params.device = device.get();
        params.commandList = commandList.get();
        params.inputTexture = picture->picture();
        params.swapChain = swapChain.get();
        params.shaderLibrary = library.get();
        params.resolutionScale = {2.0f, 2.0f};
        params.inputWidth = picture->width;
        params.inputHeight = picture->height;
        params.filteringMode = 0;
        params.vi = &vi;
        recordPresentFrame(resources, params, image, framebuffers[index].get());
        if (inspector != nullptr) inspector->draw(commandList.get());
        submitAndPresent(index);
    }

    // The window as the X server shows it, as an opaque RGBA picture.
    bool screenshot(Lumo::testing::Picture& shot) {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        if (!readWindow(pixels, width, height)) {
            return false;
        }
        shot.width = uint32_t(width);
        shot.height = uint32_t(height);
        shot.rgba.resize(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); i++) {
            uint8_t* out = &shot.rgba[i * 4];
            out[0] = uint8_t(pixels[i] >> 16);
            out[1] = uint8_t(pixels[i] >> 8);
            out[2] = uint8_t(pixels[i]);
            out[3] = 255;
        }
        return true;
    }

    // One inspector frame with `widgets` inside, then presented; a few such frames let ImGui settle
    // its windows' sizes before the window is read.
    void showFrames(Lumo::Inspector& inspector, const std::function<void(int)>& widgets, int frames = 4) {
        for (int i = 0; i < frames; i++) {
            pumpEvents();
            inspector.newFrame();
            widgets(i);
            inspector.endFrame();
            presentFrame(&inspector);
        }
    }
};

// Share of pixels with a channel off by more than 5 of 255.
double shareOff(const Lumo::testing::Picture& a, const Lumo::testing::Picture& b) {
    const size_t pixels = std::min(a.rgba.size(), b.rgba.size()) / 4;
    if (pixels == 0) return 1.0;
    size_t off = 0;
    for (size_t p = 0; p < pixels; p++) {
        for (int c = 0; c < 3; c++) {
            if (std::abs(int(a.rgba[p * 4 + c]) - int(b.rgba[p * 4 + c])) > 5) {
                off++;
                break;
            }
        }
    }
    return double(off) / double(pixels);
}

// The reviewed picture testdata/<name>.png; with LUMO_WRITE_GOLDEN set, or none reviewed yet, the
// shot is written there and the test skipped, so that someone looks at it before it is committed.
void expectMatchesGolden(const Lumo::testing::Picture& shot, const std::string& name) {
    const std::string path = std::string(LUMO_TESTDATA) + "/" + name + ".png";
    if (std::getenv("LUMO_WRITE_GOLDEN") != nullptr || !std::filesystem::exists(path)) {
        ASSERT_TRUE(Lumo::testing::writePicture(path, shot));
        GTEST_SKIP() << "wrote " << path << "; review it before committing";
    }
    Lumo::testing::Picture golden;
    ASSERT_TRUE(Lumo::testing::readPicture(path, golden)) << path;
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.height, shot.height);
    const double off = shareOff(shot, golden);
    if (off > 0.005) Lumo::testing::writePicture(::testing::TempDir() + name + "_actual.png", shot);
    EXPECT_LE(off, 0.005) << name << ": pixels off by more than 2%";
}

// The editor as the renderer links it, over records of the test's own.
struct EditorFixture {
    Lumo::UserConfiguration user;
    Lumo::EmulatorConfiguration emulator;
    Lumo::EnhancementConfiguration enhancement;
    Lumo::SharedRenderState shared;
    NoTextures textures;
    Lumo::GameEditor editor;

    explicit EditorFixture(RenderDevice& device) {
        editor.userConfig = &user;
        editor.emulatorConfig = &emulator;
        editor.enhancementConfig = &enhancement;
        editor.shared = &shared;
        editor.textureCache = &textures;
        editor.device.capabilities = device.getCapabilities();
        editor.device.description = device.getDescription();
        editor.device.colorSampleCounts = device.getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM);
        editor.device.depthSampleCounts = device.getSampleCountsSupported(RenderFormat::D32_FLOAT);
    }

    void draw(Lumo::State* state, Lumo::Workload* workload, bool selectDebugger) {
        ImGui::SetNextWindowPos(ImVec2(16.0f, 16.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 448.0f));
        editor.publish(editor.drawWindow(state, workload, selectDebugger));
    }
};

TEST_F(InspectorWindowTest, ShowsTheGameEditorOverTheFirstPicture) {
    auto inspector = makeInspector(Lumo::UserConfiguration::GraphicsAPI::Vulkan);
    ASSERT_TRUE(inspector->hasRenderBackend());
    EditorFixture fixture(*device);
    fixture.editor.inspectorGraphicsAPI = inspector->graphicsAPI;
    showFrames(*inspector, [&](int) { fixture.draw(nullptr, nullptr, false); });
    Lumo::testing::Picture shot;
    ASSERT_TRUE(screenshot(shot));
    expectMatchesGolden(shot, "inspector-game-editor");
    inspector.reset();
    expectNoValidationMessages();
}

TEST_F(InspectorWindowTest, ShowsTheDebuggerWithADrawCallSelected) {
    // The first picture's frame recorded again on the CPU, as the debugger reads a workload.
    Lumo::testing::InterpreterHarness harness;
    const uint32_t list = Lumo::testing::writeFirstPictureFrame(harness.ram);
    harness.interpreter.processDisplayLists(list);
    ASSERT_NE(harness.sink.last, nullptr);
    Lumo::Workload& workload = *harness.sink.last;
    ASSERT_FALSE(workload.fbPairs.empty());
    ASSERT_GE(workload.fbPairs[0].projectionCount, 2u);
    ASSERT_GE(workload.fbPairs[0].projections[1].drawCallCount, 2u);
    harness.state.lastVI = vi;
    Lumo::Debugger& debugger = harness.state.debugger;

    auto inspector = makeInspector(Lumo::UserConfiguration::GraphicsAPI::Vulkan);
    EditorFixture fixture(*device);
    showFrames(
        *inspector,
        [&](int frame) {
            // The selection is opened on every frame, so that the tree stays scrolled to the call.
            debugger.selectedFramebufferPair = 0;
            debugger.selectedProjection = 1;  // the Gouraud triangle's projection
            debugger.selectedCall = 1;
            debugger.openSelection = true;
            fixture.draw(&harness.state, &workload, frame == 0);
        },
        8);
    Lumo::testing::Picture shot;
    ASSERT_TRUE(screenshot(shot));
    expectMatchesGolden(shot, "inspector-debugger");
    inspector.reset();
    expectNoValidationMessages();
}

TEST_F(InspectorWindowTest, AnAPIWithoutARenderBackendBuildsFramesButDrawsNothing) {
    Lumo::testing::Picture reviewed;
    ASSERT_TRUE(Lumo::testing::readPicture(LUMO_TESTDATA "/first-picture-2x.png", reviewed));
    for (auto api : {Lumo::UserConfiguration::GraphicsAPI::Metal, Lumo::UserConfiguration::GraphicsAPI::Automatic}) {
        auto inspector = makeInspector(api);
        EXPECT_FALSE(inspector->hasRenderBackend());
        EditorFixture fixture(*device);
        showFrames(*inspector, [&](int) { fixture.draw(nullptr, nullptr, false); });
        ASSERT_NE(ImGui::GetDrawData(), nullptr) << "the frame was built";
        EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
        Lumo::testing::Picture shot;
        ASSERT_TRUE(screenshot(shot));
        EXPECT_LE(shareOff(shot, reviewed), 0.02) << "only the picture is shown";
    }
    // With the back end, nothing is drawn before the first frame is finished.
    auto inspector = makeInspector(Lumo::UserConfiguration::GraphicsAPI::Vulkan);
    presentFrame(inspector.get());
    presentFrame(inspector.get());
    Lumo::testing::Picture shot;
    ASSERT_TRUE(screenshot(shot));
    EXPECT_LE(shareOff(shot, reviewed), 0.02);
    inspector.reset();
    expectNoValidationMessages();
}

TEST_F(InspectorWindowTest, KeysAreTakenWhileATextFieldHasFocusButTextInputNeverIs) {
    auto inspector = makeInspector(Lumo::UserConfiguration::GraphicsAPI::Metal);
    char text[32] = "";
    showFrames(*inspector, [&](int) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::Begin("Field");
        ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##field", text, sizeof(text));
        ImGui::End();
    });
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    EXPECT_TRUE(inspector->handleEvent(&event));
    event.type = SDL_KEYUP;
    EXPECT_TRUE(inspector->handleEvent(&event));
    SDL_Event input = {};
    input.type = SDL_TEXTINPUT;
    std::snprintf(input.text.text, sizeof(input.text.text), "a");
    EXPECT_FALSE(inspector->handleEvent(&input));
    // Events the back end does not know are not its.
    SDL_Event user = {};
    user.type = SDL_USEREVENT;
    EXPECT_FALSE(inspector->handleEvent(&user));

    // Without a field the keyboard is the game's.
    showFrames(*inspector, [&](int) {});
    event.type = SDL_KEYDOWN;
    EXPECT_FALSE(inspector->handleEvent(&event));
    expectNoValidationMessages();
}

TEST_F(InspectorWindowTest, ARebuiltInspectorKeepsItsLayoutInTheSameIniFile) {
    const std::filesystem::path ini =
        std::filesystem::path(::testing::TempDir()) / ("lumo-imgui-" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(ini);
    EditorFixture fixture(*device);
    for (int round = 0; round < 2; round++) {
        auto inspector = std::make_unique<Lumo::Inspector>(device.get(), swapChain.get(),
                                                           Lumo::UserConfiguration::GraphicsAPI::Vulkan, window);
        inspector->setIniPath(ini);
        ImGui::SetCurrentContext(inspector->context());
        EXPECT_EQ(ImGui::GetIO().IniFilename, Lumo::Inspector::iniPath.c_str());
        showFrames(
            *inspector, [&](int) { fixture.draw(nullptr, nullptr, false); }, 2);
        inspector.reset();  // saves the layout
        std::ifstream file(ini);
        std::stringstream content;
        content << file.rdbuf();
        EXPECT_NE(content.str().find("[Window][Game editor]"), std::string::npos) << round;
    }
    std::filesystem::remove(ini);
    expectNoValidationMessages();
}

}  // namespace
