// The settings modal on its Graphics tab: opening the tab (its page built, eleven option rows and the
// host-free layout) and a steady frame of the open page, beside the widgets' 30-row modal frame as the
// baseline, through the whole UI frame into a render interface that discards everything.
#include <filesystem>
#include <uiengine_testing.h>

#include <benchmark/benchmark.h>
#include <platform/platform.hpp>

#include "config/config_registry.hpp"
#include "config/graphics_tab.hpp"
#include "core/ui_runtime.hpp"
#include "discarding_render_interface.hpp"
#include "kiln/app_folder.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/modal.hpp"
#include "widgets/prompt.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using testing::DiscardingRenderInterface;

// The widgets' baseline: 30 rows of a label and one control each.
void build_baseline_rows(ContextId c, Element* body) {
    // The rows hang in one flex column that fills the tab's width, so the layout has a nested flex
    // row to solve for each of the 30 entries.
    auto* list = c.create_element<Element>(body, 0u, std::string("div"));
    list->set_display(Display::Flex);
    list->set_flex_direction(FlexDirection::Column);
    list->set_width(100.0f, Unit::Percent);
    for (int i = 0; i < 30; ++i) {
        auto* row = c.create_element<Element>(list, 0u, std::string("div"));
        row->set_display(Display::Flex);
        row->set_flex_direction(FlexDirection::Row);
        row->set_align_items(AlignItems::Center);
        row->set_height(28.0f);
        c.create_element<Label>(row, "Option " + std::to_string(i), LabelStyle::Small)->set_width(240.0f);
        // The control kinds take turns, so 30 rows hold six of each; row 7, for example, has 7 % 5
        // = 2 and gets a slider.
        switch (i % 5) {
            case 0:
                c.create_element<Toggle>(row, false);
                break;
            case 1: {
                auto* radio = c.create_element<Radio>(row);
                for (const char* o : {"Low", "Medium", "High"}) radio->add_option(o);
                break;
            }
            case 2:
                c.create_element<Slider>(row, SliderType::Percent);
                break;
            case 3:
                c.create_element<SelectField>(row, std::vector<SelectOption>{{"A", "a"}, {"B", "b"}}, "a");
                break;
            default:
                c.create_element<TextInput>(row, true);
                break;
        }
    }
}

// Holds the whole UI runtime for one benchmark: the constructor brings it up, open() shows a tab
// and frame() advances it. Clock and renderer are members that the runtime reaches through
// pointers, so a Scene must stay where it is and outlive the UI.
struct Scene {
    DiscardingRenderInterface render;
    double clock = 0.0;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "hm_settings_modal_bench";

    Scene() {
        // Message boxes are swallowed, so a reported problem cannot halt the run behind a dialog.
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        // UI time comes from the member clock, which frame() moves by a sixtieth of a second, so
        // animations advance equally per frame however fast the machine is.
        set_ui_clock_for_testing([this] { return clock; });
        register_primary_font("Exo2.ttf", "Exo 2");
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
        std::filesystem::create_directories(folder);
        kiln::set_app_folder(std::filesystem::path(folder));
        // The registry is emptied before the tabs are added; finalize follows the last tab, and
        // the modal is made from the finished set.
        config::registry_testing::reset();
        init_prompts();
        config::create_graphics_tab("Graphics");
        config::add_tab("Baseline", "baseline", build_baseline_rows, {}, {});
        // A tab without content gives the opening benchmark a cheap page to come from.
        config::add_tab("Blank", "blank", [](ContextId, Element*) {}, {}, {});
        config::finalize();
        config::init_modal();
    }
    void open(const char* tab) {
        config::open_tab(tab);
        config::open_modal();
        // Three frames run before the caller starts timing, which keeps the work of opening out of
        // the steady-frame figures.
        for (int i = 0; i < 3; ++i) frame();
    }
    void frame() {
        clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
    ~Scene() {
        // The UI goes down first, while the renderer and the clock it uses still exist; after that
        // the handlers can be taken away.
        shutdown_ui();
        config::registry_testing::reset();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
        std::error_code ignored;
        // The overload with an error code does not throw, which matters in a destructor, where an
        // exception would end the program.
        std::filesystem::remove_all(folder, ignored);
    }
};

// Measures the switch to the Graphics tab. An iteration must begin on another tab, so it goes back
// to the blank one and draws a frame with the timer paused.
void BM_OpenGraphicsTab(benchmark::State& state) {
    Scene scene;
    scene.open("blank");
    for (auto _ : state) {
        state.PauseTiming();
        config::open_tab("blank");
        scene.frame();
        state.ResumeTiming();
        config::open_tab("graphics");
        // The frame belongs to the timed part, as the layout and drawing of the new page happen in
        // it.
        scene.frame();
    }
}
BENCHMARK(BM_OpenGraphicsTab)->Unit(benchmark::kMicrosecond);

// The page is opened once outside the loop, so an iteration is one frame of an unchanging page.
void BM_SteadyFrameGraphicsPage(benchmark::State& state) {
    Scene scene;
    scene.open("graphics");
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_SteadyFrameGraphicsPage)->Unit(benchmark::kMicrosecond);

// Same loop as the Graphics page, so the two figures differ by the content of the tab alone.
void BM_SteadyFrameBaselineModal(benchmark::State& state) {
    Scene scene;
    scene.open("baseline");
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_SteadyFrameBaselineModal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kilnui
