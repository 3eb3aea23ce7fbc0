// Frames of a settings-like tabbed modal (30 rows, each a label and a toggle, radio row, slider,
// drop-down or text field, their focus rings and the drop-downs polling every update) through the whole
// UI frame into a render interface that discards everything: steady, and after a hover change.
#include <uiengine_testing.h>

#include <benchmark/benchmark.h>
#include <platform/platform.hpp>

#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "discarding_render_interface.hpp"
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

struct Scene {
    DiscardingRenderInterface render;
    double clock = 0.0;
    std::vector<Element*> toggles;

    Scene() {
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        set_ui_clock_for_testing([this] { return clock; });
        register_primary_font("Exo2.ttf", "Exo 2");
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
        TabbedModal* modal = TabbedModal::create(ModalType::Default);
        modal->get_context().open();
        modal->add_tab("Settings", "settings", [this](ContextId c, Element* body) { build_rows(c, body, toggles); });
        modal->add_tab("Other", "other", [](ContextId, Element*) {});
        modal->open();
        modal->get_context().close();
        for (int i = 0; i < 3; ++i) frame();
    }
    void frame() {
        clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
    ~Scene() {
        shutdown_ui();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
    }
};

void BM_SteadyFrameSettingsModal(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_SteadyFrameSettingsModal)->Unit(benchmark::kMicrosecond);

void BM_HoverChangeFrameSettingsModal(benchmark::State& state) {
    Scene scene;
    uiengine::Context* engine = ui_state()->rml_context;
    const auto centre = [](Element* e) {
        const uiengine::Vector2f o = e->get_base()->absolute_offset(uiengine::BoxArea::Border);
        return uiengine::Vector2i{static_cast<int>(o.x) + 8, static_cast<int>(o.y) + 8};
    };
    if (scene.toggles.size() < 2) {
        state.SkipWithError("the page was not built");
        return;
    }
    const uiengine::Vector2i a = centre(scene.toggles[0]), b = centre(scene.toggles[1]);
    bool on_first = false;
    for (auto _ : state) {
        on_first = !on_first;
        const uiengine::Vector2i p = on_first ? a : b;
        {
            std::lock_guard lock(ui_mutex());
            engine->process_mouse_move(p.x, p.y, 0);
        }
        scene.frame();
    }
}
BENCHMARK(BM_HoverChangeFrameSettingsModal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kilnui
