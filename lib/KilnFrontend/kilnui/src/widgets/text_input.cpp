/*
 * Wraps the engine's input control: Text events carry edits in, to be stored and passed to the
 * callbacks in the order they were added, while set_text writes the other way, into the control's
 * "value" attribute.
 */
#include "widgets/text_input.hpp"

#include "widgets/containers.hpp"

namespace kilnui {

TextInput::TextInput(ResourceId id, Element* parent, bool text_visible)
    : Element(id, parent, events(EventType::Focus, EventType::Text), "input") {
    if (!text_visible) set_attribute("type", "password");
    set_min_width(60.0f);
    set_border_color(ThemeColor::TextA50);
    set_border_width(kBorderWidth);
    // Border and padding together come to 8, whatever the border's width.
    set_padding(8.0f - kBorderWidth);
    set_border_radius(8.0f);
    // Left and right are not linked: they belong to the text cursor.
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index(TabIndex::Auto);
    focus_style_.set_border_color(ThemeColor::Primary);
    add_style(&focus_style_, "focus");
}

void TextInput::set_text(std::string_view text) {
    text_ = text;
    set_attribute("value", text_);
}

void TextInput::process_event(const Event& event) {
    if (event.type == EventType::Focus) {
        const bool active = std::get<EventFocus>(event.variant).active;
        // Runs before the style changes, so the callback still sees the border of the previous
        // focus state.
        if (focus_callback_) focus_callback_(active);
        set_style_enabled("focus", active);
    } else if (event.type == EventType::Text) {
        text_ = std::get<EventText>(event.variant).text;
        const size_t count = callbacks_.size();
        for (size_t i = 0; i < count; ++i) callbacks_[i](text_);
    }
}

}  // namespace kilnui
