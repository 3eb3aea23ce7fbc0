// The renderer in a real window, driven as the Gfx Thread drives it: the program's window and render
// context on a virtual X screen of 1280 x 720, a small UI label in the top-left corner, and these
// steps, whose screens are read back from the X server:
//   0. a game frame: an F3DEX2 display list sent as a graphics task with the VI registers on its
//      colour image, identified, interpreted and submitted as one workload drawing into that image,
//      whose picture, scaled to the window, is compared with testdata/lumo_window_demo_frame.png;
//   1. an RDRAM test pattern shown with RDRAM presentation forced, scaled to the window, compared
//      with the reviewed picture testdata/lumo_window_demo.png;
//   2. VI registers with a zero width: black with the UI label;
//   3. a placeholder frame (send_dummy_workload): the State records a 320 x 240 fill of the
//      framebuffer it names;
//   4. settings handed to the context: equal ones change nothing, the resolution follows the window;
//   5. frame generation with a stand-in Lossless.dll: each new picture after the first is followed by
//      its generated frame, and nothing is reported.
// Then the context shuts down with requests still queued, which must return.
// Usage: lumo_window_demo [--update] (run under xvfb-run -s "-screen 0 1280x720x24"); --update writes
// the pictures instead of comparing them. Exit status 0 when every check held.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "config/graphics_tab.hpp"
#include "core/document.hpp"
#include "core/element.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"
#include "first_picture.hpp"
#include "gfx_callbacks.hpp"
#include "host_statics.hpp"
#include "kiln/rdram.hpp"
#include "lsfg_testing/pass_shaders.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/frame_generation.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/workload/framebuffer_pair.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "quasar/events.hpp"
#include "quasar/graphics_config.hpp"
#include "renderer/lumo_context.hpp"
#include "widgets/prompt.hpp"

namespace {

using namespace std::chrono_literals;

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what.c_str());
        failures++;
    }
}

class DemoLabel : public kilnui::Element {
public:
    DemoLabel(kilnui::ResourceId id, kilnui::Element* parent) : kilnui::Element(id, parent, 0, "div", true) {}
    std::string_view get_type_name() override { return "Label"; }
};

// A label in the top-left corner, so the UI is seen over the game picture.
kilnui::MenuHooks label_hooks() {
    auto screen = std::make_shared<std::atomic<uint32_t>>(kilnui::ContextId::null().slot_id);
    kilnui::MenuHooks hooks;
    hooks.init_menus = [screen] {
        using namespace kilnui;
        const ContextId context = create_context();
        context.open();
        auto* label = context.create_element<DemoLabel>(context.get_root_element());
        label->set_position(Position::Absolute);
        label->set_left(40.0f);
        label->set_top(40.0f);
        label->set_padding(16.0f);
        label->set_background_color(ThemeColor::Background1);
        label->set_color(ThemeColor::Text);
        label->set_typography(Typography::Body);
        label->set_text("Lumo window demo");
        context.close();
        screen->store(context.slot_id);
        kilnui::init_prompts();
    };
    hooks.launcher_context = [screen] { return kilnui::ContextId{screen->load()}; };
    return hooks;
}

// The test pattern: eight vertical bars of RGBA 5551 colours over a 320 x 240 framebuffer, with a
// white diagonal, so scaling and orientation show.
void write_pattern(uint8_t* rdram, uint32_t address) {
    static constexpr uint16_t kBars[8] = {0xFFFF, 0xFFC1, 0x07FF, 0x07C1, 0xF83F, 0xF801, 0x003F, 0x0001};
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            uint16_t color = kBars[x / 40];
            if (x / 4 == y / 3 || x / 4 == y / 3 + 1) color = 0xFFFF;
            if (y >= 200) color = x < 160 ? 0x0001 : 0xFFFF;
            const uint32_t n64 = address + (y * 320 + x) * 2;
            // RDRAM holds native words: the console's halfword k lies at (2k) XOR 2.
            std::memcpy(rdram + (n64 ^ 2), &color, 2);
        }
    }
}

void show_framebuffer(uint32_t address, uint32_t width) {
    auto* vi = const_cast<quasar::ViRegisters*>(quasar::get_vi_regs());
    *vi = {};
    if (width == 0) return;
    vi->status = 0x3202;  // 16-bit pixels
    vi->origin = address + width * 2;
    vi->width = width;
    vi->h_start = (0x6C << 16) | (0x6C + 640);
    vi->v_start = (0x25 << 16) | (0x25 + 474);
    vi->x_scale = 0x200;  // 320 pixels over 640
    vi->y_scale = 0x400;
}

// What the X server shows, downscaled to a quarter.
Lumo::testing::Picture screenshot(const std::string& path) {
    const std::string command = "import -window root -resize 320x180! " + path;
    Lumo::testing::Picture picture;
    if (std::system(command.c_str()) != 0 || !Lumo::testing::readPicture(path, picture)) {
        check(false, "no screenshot could be taken");
    }
    return picture;
}

// Within the tolerance of the renderer's picture tests: at most 0.5% of the pixels differ by more than
// about 2% in a colour channel. With `update` the picture is written instead.
void compare_with_reviewed(const Lumo::testing::Picture& shown, const std::string& golden, bool update,
                           const std::string& what) {
    if (update) {
        check(Lumo::testing::writePicture(golden, shown), "could not write " + golden);
        return;
    }
    Lumo::testing::Picture expected;
    check(Lumo::testing::readPicture(golden, expected), "no reviewed picture at " + golden);
    uint32_t off = 0;
    if (expected.width == shown.width && expected.height == shown.height) {
        for (size_t i = 0; i + 3 < shown.rgba.size(); i += 4) {
            int largest = 0;
            for (int c = 0; c < 3; c++) largest = std::max(largest, std::abs(shown.rgba[i + c] - expected.rgba[i + c]));
            if (largest > 6) off++;
        }
    } else {
        off = shown.width * shown.height + 1;
    }
    check(off <= shown.width * shown.height / 200,
          what + " differs from the reviewed picture in " + std::to_string(off) + " pixels");
}

// Presents until the present thread has shown the request, then lets the X server catch up.
void settle(kilnui::renderer::LumoContext& context) {
    Lumo::Application* app = context.application();
    app->presentQueue->waitForCounter(app->state->presentCounter);
    std::this_thread::sleep_for(500ms);
}

}  // namespace

int main(int argc, char** argv) {
    const bool update = argc > 1 && std::strcmp(argv[1], "--update") == 0;
    const std::string golden = std::string(HM_DEMO_TESTDATA) + "/lumo_window_demo.png";
    const std::string frame_golden = std::string(HM_DEMO_TESTDATA) + "/lumo_window_demo_frame.png";
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    kilnui::register_primary_font("Exo2.ttf", "Exo 2");
    hmcf::create_gfx();
    const kiln::WindowHandle window = hmcf::create_window(nullptr);
    kilnui::set_menu_hooks(label_hooks());
    // The context tells the graphics tab what the device offers, as in the program.
    kilnui::config::create_graphics_tab("Graphics");
    SDL_PumpEvents();

    // The runtime's RDRAM: reserved and zero until written.
    auto* rdram = static_cast<uint8_t*>(std::calloc(kiln::kRdramCommittedSize, 1));
    auto context = std::make_unique<kilnui::renderer::LumoContext>(rdram, window, 2, false);
    check(context->valid(), "the renderer was not set up");
    if (!context->valid()) return 1;
    Lumo::Application* app = context->application();
    // Pump the window's events while the renderer draws, as the program's main thread does.
    std::atomic<bool> pumping{true};
    std::thread pump([&] {
        while (pumping.load()) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(2ms);
        }
    });

    // 0. A game frame: the graphics task as the Gfx Thread sends it, with the VI already on the frame's
    // colour image as a game's is. The microcode's digests stand in for the game's. The task is
    // identified, interpreted and submitted as one workload whose framebuffer pair is the frame's
    // colour image, and the screen's framebuffer is tracked for the present thread to find.
    constexpr uint32_t kUcodeText = 0x1F0000;
    constexpr uint32_t kUcodeData = 0x1F8000;
    show_framebuffer(Lumo::testing::kFirstPictureColorImage, Lumo::testing::scene::kWidth);
    context->update_screen();
    const uint32_t list = Lumo::testing::writeFirstPictureFrame(rdram, kiln::kRdramCommittedSize);
    app->interpreter->gbiManager =
        Lumo::GBIManager(Lumo::testing::writeTestMicrocode(rdram, kiln::kRdramCommittedSize, kUcodeText, kUcodeData));
    OSTask task;
    task.set_field(OSTask::kType, OSTask::kTypeGraphics);
    task.set_field(OSTask::kUcode, 0x80000000u | kUcodeText);
    task.set_field(OSTask::kUcodeData, 0x80000000u | kUcodeData);
    task.set_field(OSTask::kDataPtr, 0x80000000u | list);
    const uint64_t workloads_before = app->state->workloadCounter;
    context->send_display_list(task);
    check(app->interpreter->currentGBI != nullptr && app->interpreter->currentGBI->type == Lumo::GBIType::F3DEX2,
          "the task's microcode was not identified as F3DEX2");
    check(app->state->workloadCounter == workloads_before + 1, "the display list did not submit one frame");
    context->update_screen();
    app->workloadQueue->waitForCounter(app->state->workloadCounter);
    settle(*context);
    {
        const Lumo::Workload& frame = app->workloadQueue->workload(app->workloadQueue->previousSlot());
        bool drawn = false;
        for (uint32_t i = 0; i < frame.fbPairCount; i++) {
            const Lumo::FramebufferPair& pair = frame.fbPairs[i];
            drawn = drawn || (pair.colorAddress == Lumo::testing::kFirstPictureColorImage &&
                              pair.colorWidth == Lumo::testing::scene::kWidth && pair.drawCount > 0);
        }
        check(drawn, "the frame's draws are not recorded into its colour image");
        check(app->state->framebufferManager().find(Lumo::testing::kFirstPictureColorImage) != nullptr,
              "the screen's framebuffer is not tracked");
    }
    compare_with_reviewed(screenshot("lumo_window_demo_frame_shown.png"), frame_golden, update, "the F3DEX2 frame");

    // 1. The RDRAM pattern, forced through the RAM path, scaled to the window.
    constexpr uint32_t kFramebuffer = 0x100000;
    write_pattern(rdram, kFramebuffer);
    app->presentQueue->ring().forceRAMPresent.store(true);
    show_framebuffer(kFramebuffer, 320);
    context->update_screen();
    settle(*context);
    compare_with_reviewed(screenshot("lumo_window_demo_shown.png"), golden, update, "the RDRAM pattern");

    // 2. A VI with zero width: black, with the UI's label.
    show_framebuffer(kFramebuffer, 0);
    context->update_screen();
    settle(*context);
    const Lumo::testing::Picture blank = screenshot("lumo_window_demo_blank.png");
    uint32_t lit_outside = 0;
    uint32_t lit_label = 0;
    for (uint32_t y = 0; y < blank.height; y++) {
        for (uint32_t x = 0; x < blank.width; x++) {
            const uint8_t* p = &blank.rgba[(size_t(y) * blank.width + x) * 4];
            const bool lit = p[0] + p[1] + p[2] > 30;
            // The label sits within the top-left quarter of the window.
            if (x < blank.width / 2 && y < blank.height / 3) {
                lit_label += lit;
            } else {
                lit_outside += lit;
            }
        }
    }
    check(lit_label > 20, "the UI's label is not drawn over the black screen");
    check(lit_outside == 0, "a VI with zero width shows more than black and the UI");

    // 3. A placeholder frame records a 320 x 240 fill of its framebuffer.
    app->presentQueue->ring().forceRAMPresent.store(false);
    context->send_dummy_workload(0x200000);
    app->workloadQueue->waitForCounter(app->state->workloadCounter);
    const Lumo::Workload& recorded = app->workloadQueue->workload(app->workloadQueue->previousSlot());
    bool filled = false;
    for (uint32_t i = 0; i < recorded.fbPairCount; i++) {
        const Lumo::FramebufferPair& pair = recorded.fbPairs[i];
        const Lumo::FixedPointRect& area = pair.drawColorArea;
        std::printf("placeholder pair %u: colour image 0x%X, width %u, drawn %d x %d\n", i, pair.colorAddress,
                    pair.colorWidth, area.width(false, false), area.bottom(false) - area.top(false));
        filled = filled || (pair.colorAddress == 0x200000 && pair.colorWidth == 320 &&
                            area.width(false, false) == 320 && area.bottom(false) - area.top(false) == 240);
    }
    check(filled, "the placeholder frame did not fill 320 x 240 pixels at its framebuffer");

    // 4. Settings through the context: equal settings change nothing; developer mode alone is taken
    // as a change but applies only at the next start; the resolution follows the window.
    quasar::renderer::GraphicsConfig config = quasar::renderer::get_graphics_config();
    check(!context->update_config(config, config), "equal settings were taken as a change");
    quasar::renderer::GraphicsConfig developer = config;
    developer.developer_mode = !config.developer_mode;
    check(context->update_config(config, developer), "a change of developer mode was not taken");
    check(app->userConfig.developerMode == false, "developer mode changed before the next start");
    quasar::renderer::GraphicsConfig automatic = developer;
    automatic.res_option = 2;
    check(context->update_config(developer, automatic), "a change of resolution was not taken");
    check(context->get_resolution_scale() == 3.0f,
          "a 720-line window at the automatic resolution is not scaled 3 times but " +
              std::to_string(context->get_resolution_scale()));

    // 5. Frame generation with a stand-in Lossless.dll: the generator is made on this device and each
    // new picture after the first is followed by its generated frame.
    {
        const std::filesystem::path dll = std::filesystem::temp_directory_path() / "lumo_window_demo_Lossless.dll";
        const std::vector<uint8_t> bytes = lsfg_testing::pass_stand_in_dll();
        std::ofstream(dll, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        hmcf::FrameGenerationSettings generation;
        generation.enabled = true;
        generation.multiplier = 1;
        generation.dllPath = dll.wstring();
        Lumo::setFrameGenerationSettings(generation);
        app->presentQueue->ring().forceRAMPresent.store(true);
        write_pattern(rdram, kFramebuffer);
        show_framebuffer(kFramebuffer, 320);
        constexpr int kPictures = 4;
        const uint64_t presents_before = app->presentQueue->presents();
        for (int i = 0; i < kPictures; i++) {
            // One pixel changes: a new picture of the same scene.
            const uint16_t pixel = uint16_t(0x0001 + 0x0800 * (i + 1));
            std::memcpy(rdram + ((kFramebuffer + 2 * 321 * (i + 1)) ^ 2), &pixel, 2);
            context->update_screen();
            settle(*context);
        }
        const uint64_t presented = app->presentQueue->presents() - presents_before;
        std::printf("frame generation: %d pictures, %llu presents, status \"%s\"\n", kPictures,
                    static_cast<unsigned long long>(presented), Lumo::frameGenerationStatus().c_str());
        check(Lumo::frameGenerationStatus().empty(), "frame generation reported " + Lumo::frameGenerationStatus());
        check(presented >= uint64_t(2 * kPictures - 1), "the pictures after the first showed no generated frames");
        // The last present of a request is its real picture, copied from the generator's input image.
        compare_with_reviewed(screenshot("lumo_window_demo_generated.png"), golden, false,
                              "the pattern shown through frame generation");
        Lumo::setFrameGenerationSettings({});
        app->presentQueue->ring().forceRAMPresent.store(false);
        std::filesystem::remove(dll);
    }

    // Shutdown with requests still queued returns: a shutdown that hangs is ended by the test's time
    // limit. It is not timed here, since on a loaded machine the queued frames alone take seconds.
    show_framebuffer(kFramebuffer, 320);
    for (int i = 0; i < 3; i++) {
        write_pattern(rdram, kFramebuffer + 0x40000 * static_cast<uint32_t>(i));
        show_framebuffer(kFramebuffer + 0x40000 * static_cast<uint32_t>(i), 320);
        context->update_screen();
    }
    context->shutdown();
    context.reset();
    pumping.store(false);
    pump.join();
    std::free(rdram);
    std::printf(failures == 0 ? "lumo window demo passed\n" : "lumo window demo failed\n");
    // As the program does: no static destructors after the renderer is gone.
    std::fflush(stdout);
    std::_Exit(failures == 0 ? 0 : 1);
}
