#include "minimal_screen.hpp"

#include <atomic>
#include <memory>

#include "core/document.hpp"
#include "core/element.hpp"
#include "core/theme.hpp"
#include "host_statics.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {

namespace {

// An element that takes text; the widget set's label will take its place.
class ScreenText : public kilnui::Element {
public:
    ScreenText(kilnui::ResourceId id, kilnui::Element* parent) : kilnui::Element(id, parent, 0, "div", true) {}
    std::string_view get_type_name() override { return "Label"; }
};

// Sizes in dp; the UI scales them with the window's height (1080 dp high).
constexpr float kLineSize = 32.0f;
constexpr float kLineGap = 30.0f;
constexpr float kSideMargin = 64.0f;

}  // namespace

std::vector<std::string> minimal_screen_lines(bool rom_present) {
    return {
        window_title,
        rom_present ? "Your ROM image of Harrowmark: Cinder Front is in place."
                    : "No ROM image of Harrowmark: Cinder Front is in place yet.",
        "The launcher, where you choose your ROM image and start the game, is still to come.",
        "Close this window to quit.",
    };
}

kilnui::ContextId build_minimal_screen(const std::vector<std::string>& lines) {
    using namespace kilnui;
    const ContextId context = create_context();
    context.open();
    Element* panel = context.create_element<Element>(context.get_root_element());
    panel->set_position(Position::Absolute);
    panel->set_inset(0);
    panel->set_background_color(ThemeColor::Background1);
    panel->set_display(Display::Flex);
    panel->set_flex_direction(FlexDirection::Column);
    panel->set_justify_content(JustifyContent::Center);
    panel->set_align_items(AlignItems::Center);
    panel->set_padding_left(kSideMargin);
    panel->set_padding_right(kSideMargin);
    panel->set_gap(kLineGap);
    for (size_t i = 0; i < lines.size(); i++) {
        auto* line = context.create_element<ScreenText>(panel);
        line->set_text_align(TextAlign::Center);
        line->set_color(ThemeColor::Text);
        if (i == 0) {
            line->set_typography(Typography::Display);
        } else {
            line->set_typography(Typography::Body);
            line->set_font_size(kLineSize);
            line->set_line_height(kLineSize * 1.25f);
        }
        line->set_text(lines[i]);
    }
    context.close();
    return context;
}

kilnui::MenuHooks minimal_screen_hooks(std::vector<std::string> lines) {
    // Built on the Gfx Thread while the UI starts, read by the present thread's frames.
    auto screen = std::make_shared<std::atomic<uint32_t>>(kilnui::ContextId::null().slot_id);
    kilnui::MenuHooks hooks;
    hooks.init_menus = [screen, lines = std::move(lines)] {
        screen->store(build_minimal_screen(lines).slot_id);
        // The shared prompt comes after the launcher, as the menus build them; the quit prompt needs it.
        kilnui::init_prompts();
    };
    hooks.launcher_context = [screen] { return kilnui::ContextId{screen->load()}; };
    return hooks;
}

}  // namespace hmcf
