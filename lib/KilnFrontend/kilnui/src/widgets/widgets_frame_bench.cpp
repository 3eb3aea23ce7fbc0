// Frames of a settings-like tabbed modal (30 rows, each a label and a toggle, radio row, slider,
// drop-down or text field, their focus rings and the drop-downs polling every update) through the whole
// UI frame into a render interface that discards everything: steady, and after a hover change. Beside
// that baseline, the menus: a steady frame of the launcher (counting the allocations of each frame) and
// a rebuild of the mod menu's list with 200 mods.
#include <uiengine_testing.h>

#include <benchmark/benchmark.h>
#include <platform/platform.hpp>
#include <platform/testing/allocation_counter.hpp>

#include "core/app_identity.hpp"
#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "discarding_render_interface.hpp"
#include "fake_mods.hpp"
#include "kiln/game_registry.hpp"
#include "menus/launcher.hpp"
#include "menus/mod_menu.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/modal.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using testing::DiscardingRenderInterface;

// Row i gets the widget kind i % 5, so the 30 rows hold six of each kind and rows 0, 5, 10, 15, 20
// and 25 carry the toggles. Only the toggles go into hover_targets, in row order, and the hover
// benchmark moves the mouse between the first two.
void build_rows(ContextId c, Element* body, std::vector<Element*>& hover_targets) {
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
        switch (i % 5) {
            case 0:
                hover_targets.push_back(c.create_element<Toggle>(row, false));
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

// The clock lambda and the page builder both capture this, so a Scene has to stay where it was
// constructed and must not be copied or moved while the UI runs.
struct Scene {
    DiscardingRenderInterface render;
    double clock = 0.0;
    std::vector<Element*> toggles;

    Scene() {
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        // UI time comes from the clock member, which moves only in frame(), so animations and
        // polling see the same times however long a frame really takes.
        set_ui_clock_for_testing([this] { return clock; });
        register_primary_font("Exo2.ttf", "Exo 2");
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
        TabbedModal* modal = TabbedModal::create(ModalType::Default);
        // The modal's context is open only while the tabs are added and the modal is shown; it is
        // closed again before the first frame runs.
        modal->get_context().open();
        modal->add_tab("Settings", "settings", [this](ContextId c, Element* body) { build_rows(c, body, toggles); });
        modal->add_tab("Other", "other", [](ContextId, Element*) {});
        modal->open();
        modal->get_context().close();
        // Three untimed frames let the first build, style and layout work finish, so that the
        // timed loop sees a settled page.
        for (int i = 0; i < 3; ++i) frame();
    }
    void frame() {
        // One step is a sixtieth of a second, so 60 iterations advance the UI by one second.
        clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
    ~Scene() {
        // The UI goes down first, while render and clock still exist. The clock handler is cleared
        // after that, because it would otherwise point into a destroyed Scene.
        shutdown_ui();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
    }
};

void BM_SteadyFrameSettingsModal(benchmark::State& state) {
    Scene scene;
    // Read after the Scene is built, so that the allocations of start-up and of the three warm-up
    // frames are left out.
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) scene.frame();
    // The total is divided by the iterations that ran: 5000 allocations over 1000 iterations are
    // reported as 5 per frame.
    state.counters["allocations_per_frame"] = static_cast<double>(platform::testing::allocation_count.load() - before) /
                                              static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyFrameSettingsModal)->Unit(benchmark::kMicrosecond);

void BM_HoverChangeFrameSettingsModal(benchmark::State& state) {
    Scene scene;
    uiengine::Context* engine = ui_state()->rml_context;
    // The point lies 8 pixels right of and below the top left corner of the border box, whatever
    // the element's size: an offset of (300.6, 120.2) gives (308, 128).
    const auto centre = [](Element* e) {
        const uiengine::Vector2f o = e->get_base()->absolute_offset(uiengine::BoxArea::Border);
        return uiengine::Vector2i{static_cast<int>(o.x) + 8, static_cast<int>(o.y) + 8};
    };
    // Without two toggles the indexing below would run past the vector, so the benchmark reports
    // an error and returns before its loop.
    if (scene.toggles.size() < 2) {
        state.SkipWithError("the page was not built");
        return;
    }
    // Both points are read once, after the warm-up frames have laid the page out, so that looking
    // up positions is not part of the timing.
    const uiengine::Vector2i a = centre(scene.toggles[0]), b = centre(scene.toggles[1]);
    bool on_first = false;
    for (auto _ : state) {
        // The target flips in each iteration, first toggle 0, then toggle 1, then 0 again. Staying
        // on one point would change the hover once and then measure steady frames.
        on_first = !on_first;
        const uiengine::Vector2i p = on_first ? a : b;
        {
            // The engine is touched here outside run_ui_frame, so the UI mutex is taken; the block
            // releases it before the frame starts.
            std::lock_guard lock(ui_mutex());
            engine->process_mouse_move(p.x, p.y, 0);
        }
        scene.frame();
    }
}
BENCHMARK(BM_HoverChangeFrameSettingsModal)->Unit(benchmark::kMicrosecond);

// The UI started with the launcher as the program shows it before a game runs.
struct LauncherScene {
    DiscardingRenderInterface render;
    double clock = 0.0;

    LauncherScene() {
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        set_ui_clock_for_testing([this] { return clock; });
        register_primary_font("Exo2.ttf", "Exo 2");
        programconfig::set_program_name("Harrowmark: Cinder Front Unbound");
        kiln::GameEntry entry{};
        entry.internal_name = "BenchGame";
        entry.display_name = "Bench Game";
        entry.game_id = "bench.game";
        entry.mod_game_id = "bench";
        entry.is_enabled = true;
        // The game is registered before init_launcher_menu, since the launcher's game options menu
        // is used a few lines below.
        kiln::register_game(entry);
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
        init_launcher_menu();
        MenuHooks hooks;
        // Reporting that no game has started keeps the UI in its state before a game for the whole
        // benchmark.
        hooks.is_game_started = [] { return false; };
        hooks.launcher_context = [] { return get_launcher_context(); };
        set_menu_hooks(hooks);
        // The keyboard's focus on the start option, so that its pulse runs in every frame.
        ContextId launcher = get_launcher_context();
        launcher.open();
        get_launcher_menu()->get_game_options_menu()->get_start_option()->focus();
        launcher.close();
        for (int i = 0; i < 3; ++i) frame();
    }
    void frame() {
        clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
    ~LauncherScene() {
        // As in Scene, the UI stops while render and clock are alive, and only then are the hooks,
        // the launcher's state and the handlers reset.
        shutdown_ui();
        set_menu_hooks({});
        launcher_testing::reset();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
    }
};

void BM_SteadyFrameLauncher(benchmark::State& state) {
    LauncherScene scene;
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) scene.frame();
    state.counters["allocations_per_frame"] = static_cast<double>(platform::testing::allocation_count.load() - before) /
                                              static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyFrameLauncher)->Unit(benchmark::kMicrosecond);

// Only refresh_mods is timed. No UI frame runs in the loop, so layout and geometry of the new list
// are not part of the result.
void BM_ModMenuRebuild200Mods(benchmark::State& state) {
    DiscardingRenderInterface render;
    platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
    register_primary_font("Exo2.ttf", "Exo 2");
    init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
    {
        // The inner block ends the fake's lifetime before shutdown_ui, so the mod context that was
        // there before is back in place when the UI stops.
        testing::FakeModContext mods;
        for (int i = 0; i < 200; ++i) {
            // Every third mod starts disabled: places 0, 3, up to 198, which makes 67 disabled and
            // 133 enabled. The thumbnail is set through the reference that add returns, which the
            // next add may invalidate.
            mods.add(testing::mod_details("mod" + std::to_string(i), "Mod " + std::to_string(i)), i % 3 != 0)
                .thumbnail = {1, 2, 3};
        }
        update_game_mod_id("bench");
        const ContextId context = create_context();
        show_context(context);
        context.open();
        ModMenu* menu = context.create_element<ModMenu>(context.get_root_element());
        // Taken after the menu is constructed, so that only the rebuilds are counted.
        const uint64_t before = platform::testing::allocation_count.load();
        for (auto _ : state) menu->refresh_mods(false);
        state.counters["allocations_per_rebuild"] =
            static_cast<double>(platform::testing::allocation_count.load() - before) /
            static_cast<double>(state.iterations());
        // Reported beside the timing so that a run whose list came out short or empty can be told
        // from a fast one.
        state.counters["entries"] = static_cast<double>(menu->get_entries().size());
        context.close();
    }
    shutdown_ui();
    mod_menu_testing::reset();
    launcher_testing::reset();
    platform::set_message_box_handler({});
}
BENCHMARK(BM_ModMenuRebuild200Mods)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kilnui
