// Frames of a 500-element document through the whole UI frame (updates, layout, drawing into a render
// interface that discards everything), steady and after a hover change.
#include <cmath>
#include <uiengine_testing.h>

#include <benchmark/benchmark.h>
#include <platform/platform.hpp>

#include "core/document.hpp"
#include "core/element.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"
#include "discarding_render_interface.hpp"

namespace kilnui {
namespace {

using testing::DiscardingRenderInterface;

// Reacts to hover alone. The name passed to set_style_enabled must equal the one Scene gives to
// add_style, or the hover change would switch no style and the hover benchmark would measure less
// work.
class Cell : public Element {
public:
    Cell(ResourceId id, Element* parent) : Element(id, parent, events(EventType::Hover), "div", true) {}
    std::string_view get_type_name() override { return "Label"; }
    void process_event(const Event& event) override {
        if (event.type == EventType::Hover) set_style_enabled("hover", std::get<EventHover>(event.variant).active);
    }
};

// The focus ring pulses: its border follows the UI clock at every update.
class Ring : public Element {
public:
    Ring(ResourceId id, Element* parent) : Element(id, parent, events(EventType::Update)) {}
    void process_event(const Event& event) override {
        if (event.type != EventType::Update) return;
        // phase runs from 0 up to just below 1 every 0.75 s, and the value passed with the color
        // swings between 1 and 255. At 0.9375 s, fmod gives 0.1875, phase is 0.25, the sine is 1
        // and the result 255; at time 0 it is 128.
        const double phase = std::fmod(ui_time_seconds(), 0.75) / 0.75;
        set_border_color(ThemeColor::Primary, static_cast<int>(128 + 127 * std::sin(phase * 6.2831853)));
        // An update is delivered once per request, so without this the pulse would stop after one
        // frame and the steady benchmark would have no change to process.
        queue_update();
    }
};

// Must stay where it was built: the UI clock captures this, and the engine and cells hold pointers
// to render and hover. Members are destroyed after the destructor body, so both outlive
// shutdown_ui.
struct Scene {
    DiscardingRenderInterface render;
    double clock = 0.0;
    Style hover;
    Cell* first = nullptr;
    Cell* second = nullptr;

    Scene() {
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        set_ui_clock_for_testing([this] { return clock; });
        // Has to precede init_ui_engine, which throws when no primary font is registered.
        register_primary_font("Exo2.ttf", "Exo 2");
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {1920, 1080});
        hover.set_background_color(ThemeColor::PrimaryA30);
        ContextId c = create_context();
        c.open();
        Element* grid = c.create_element<Element>(c.get_root_element());
        grid->set_display(Display::Flex);
        grid->set_flex_direction(FlexDirection::Column);
        // 1 grid + 1 ring + 99 rows with 4 cells each = 497, plus 3 more cells in the last row: 500.
        c.create_element<Ring>(grid)->set_border_width(2);
        // Counts the grid and the ring. Each full round adds a row and four cells, so 99 rounds
        // reach 497; the last round adds one row and two cells and stops at 500.
        int made = 2;
        while (made < 500) {
            Element* row = c.create_element<Element>(grid);
            row->set_display(Display::Flex);
            ++made;
            for (int i = 0; i < 4 && made < 500; ++i, ++made) {
                auto* cell = c.create_element<Cell>(row);
                cell->set_width(200, Unit::Dp);
                cell->set_height(8, Unit::Dp);
                cell->set_typography(Typography::LabelSmall);
                cell->set_text("Cell " + std::to_string(made));
                cell->add_style(&hover, "hover");
                if (!first)
                    first = cell;
                else if (!second)
                    second = cell;
            }
        }
        // run_ui_frame opens each shown context itself, and a second open on this thread would end
        // the program.
        c.close();
        show_context(c);
        // Takes the creation updates and the first layout out of the measured loop, and gives the
        // cells the positions that the hover benchmark reads.
        for (int i = 0; i < 3; ++i) run_ui_frame(1920, 1080, {}, {});
    }
    ~Scene() {
        shutdown_ui();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
    }
};

void BM_SteadyFrame500(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // Stepping the clock by hand makes the pulse independent of machine speed: one period of
        // 0.75 s is 45 iterations.
        scene.clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
    state.counters["draws"] =
        benchmark::Counter(static_cast<double>(scene.render.draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SteadyFrame500)->Unit(benchmark::kMicrosecond);

// Each iteration moves the pointer to the other of two cells, so one cell loses the hover style
// and another gains it before the frame is timed along with the move.
void BM_HoverChangeFrame500(benchmark::State& state) {
    Scene scene;
    uiengine::Context* engine = ui_state()->rml_context;
    const auto center = [](Element* e) {
        const uiengine::Vector2f o = e->get_base()->absolute_offset(uiengine::BoxArea::Border);
        // At a height of 1080 one dp is one pixel, so 4 pixels down is the middle of an 8 dp cell
        // and 4 to the right is well inside its 200 dp width.
        return uiengine::Vector2i{static_cast<int>(o.x) + 4, static_cast<int>(o.y) + 4};
    };
    const uiengine::Vector2i a = center(scene.first), b = center(scene.second);
    bool on_first = false;
    for (auto _ : state) {
        on_first = !on_first;
        const uiengine::Vector2i p = on_first ? a : b;
        {
            // The move goes straight to the engine, so it needs the UI mutex; the lock ends before
            // run_ui_frame, which takes it itself.
            std::lock_guard lock(ui_mutex());
            engine->process_mouse_move(p.x, p.y, 0);
        }
        scene.clock += 1.0 / 60.0;
        run_ui_frame(1920, 1080, {}, {});
    }
}
BENCHMARK(BM_HoverChangeFrame500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kilnui
