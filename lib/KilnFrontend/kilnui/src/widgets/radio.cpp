/*
 * Builds a row of text options and keeps one index as the group's choice. A click runs from the
 * option's process_event into the pressed callback that add_option installed, which focuses the
 * option and passes its index to set_index_internal; that method moves the checked style and the
 * primary focus, then tells the listeners. Choices set by the owner go through the same method
 * without telling anyone. An option's index_ must stay equal to its place in options_. Navigation
 * links set on the Radio reach the options present at that moment, so options are added first.
 */
#include "widgets/radio.hpp"

#include "core/ui_context.hpp"

namespace kilnui {

RadioOption::RadioOption(ResourceId id, Element* parent, std::string_view label, uint32_t index)
    : Element(id, parent,
              events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable, EventType::Update,
                     EventType::MouseButton),
              "label", true),
      index_(index) {
    enable_focus();
    set_text(label);
    set_cursor(Cursor::Pointer);
    set_typography(Typography::Label);
    // The underline takes up its width from the start at alpha 0; the checked and focus styles
    // only give it a colour.
    set_border_color(ThemeColor::Text, 0);
    set_border_bottom_width(kBorderWidth);
    set_color(ThemeColor::TextInactive);
    set_padding_top(8.0f);
    // The underline's width comes off the bottom padding so selecting an option does not move the row.
    set_padding_bottom(8.0f - kBorderWidth);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();
    set_opacity(1.0f);
    hover_style_.set_color(ThemeColor::WhiteA80);
    checked_style_.set_color(ThemeColor::White);
    checked_style_.set_border_color(ThemeColor::Text);
    focus_style_.set_border_color(ThemeColor::SecondaryA80);
    disabled_style_.set_color(ThemeColor::TextInactive);
    disabled_style_.set_opacity(0.5f);
    disabled_style_.set_cursor(Cursor::None);
    add_style(&hover_style_, "hover");
    add_style(&checked_style_, "checked");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
}

void RadioOption::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (on_pressed_) on_pressed_(index_);
            break;
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            // Starts the pulse; from here on the Update case queues its own successor.
            if (active) queue_update();
            if (on_focus_) on_focus_(active);
            break;
        }
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        case EventType::Update:
            // Losing focus ends the chain: an update still queued finds the style off and queues
            // no other.
            if (!is_style_enabled("focus")) break;
            focus_style_.set_color(get_pulse_color(kPulsePeriodMs));
            apply_styles();
            queue_update();
            break;
        default:
            break;
    }
}

Radio::Radio(ResourceId id, Element* parent)
    : Container(id, parent, FlexDirection::Row, JustifyContent::FlexStart,
                events(EventType::Focus, EventType::Enable, EventType::Update)) {
    set_row_gap(24.0f);
    set_column_gap(24.0f);
    set_align_items(AlignItems::FlexStart);
    set_as_navigation_container(NavigationType::Horizontal);
}

void Radio::add_option(std::string_view label) {
    // Taken before the push, so it is the place the option is about to get: with two options
    // present the new one becomes index 2.
    const auto index = static_cast<uint32_t>(options_.size());
    auto* option = get_current_context().create_element<RadioOption>(this, label, index);
    option->set_on_pressed([this](uint32_t i) {
        options_[i]->focus();
        set_index_internal(i, false, true);
    });
    option->set_on_focus([this](bool active) {
        if (focus_callback_) focus_callback_(active);
    });
    options_.push_back(option);
    // Marked directly, because index_ may already be 0 and set_index_internal would then return
    // early. An index set before the first option exists is replaced by 0 here.
    if (index == 0) {
        option->set_style_enabled("checked", true);
        option->set_as_primary_focus(true);
        index_ = 0;
    } else {
        // Neighbours are linked both ways, which replaces any Right link the previous last option
        // had.
        RadioOption* previous = options_[index - 1];
        previous->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, previous);
    }
}

void Radio::set_index_internal(uint32_t index, bool force, bool notify) {
    if (index == index_ && !force) return;
    // Both the old and the new index may lie past the end. With three options, going from 2 to 5
    // unmarks option 2, marks none and stores 5.
    if (index_ < options_.size()) {
        options_[index_]->set_style_enabled("checked", false);
        options_[index_]->set_as_primary_focus(false);
    }
    if (index < options_.size()) {
        options_[index]->set_style_enabled("checked", true);
        options_[index]->set_as_primary_focus(true);
    }
    index_ = index;
    if (notify) {
        // The count is read once, so a callback added during this round waits for the next change.
        // index_ is read for each call, so if a callback changes the choice, the later ones
        // receive the new index.
        const size_t count = callbacks_.size();
        for (size_t i = 0; i < count; ++i) callbacks_[i](index_);
    }
}

// Fractions are cut off, so 1.9 selects option 1. An empty variant leaves the choice as it is.
void Radio::set_input_value(const ElementValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return;
    uint32_t index = 0;
    if (const auto* u = std::get_if<uint32_t>(&value))
        index = *u;
    else if (const auto* f = std::get_if<float>(&value))
        index = static_cast<uint32_t>(*f);
    else
        index = static_cast<uint32_t>(std::get<double>(value));
    set_index_internal(index, false, false);
}

// Sideways links belong on the end options only: with three options a Right link goes to option 2,
// and the links from 0 to 1 and from 1 to 2 survive. A lone option is both front and back and
// takes either.
std::vector<RadioOption*> Radio::nav_receivers(NavDirection dir) const {
    if (options_.empty()) return {};
    switch (dir) {
        case NavDirection::Up:
        case NavDirection::Down:
            return options_;
        case NavDirection::Right:
            return {options_.back()};
        case NavDirection::Left:
            return {options_.front()};
    }
    return {};
}

void Radio::set_nav_auto(NavDirection dir) {
    Container::set_nav_auto(dir);
    for (RadioOption* o : nav_receivers(dir)) o->set_nav_auto(dir);
}

void Radio::set_nav_none(NavDirection dir) {
    Container::set_nav_none(dir);
    for (RadioOption* o : nav_receivers(dir)) o->set_nav_none(dir);
}

void Radio::set_nav(NavDirection dir, Element* target) {
    Container::set_nav(dir, target);
    for (RadioOption* o : nav_receivers(dir)) o->set_nav(dir, target);
}

void Radio::set_nav_manual(NavDirection dir, const std::string& value) {
    Container::set_nav_manual(dir, value);
    for (RadioOption* o : nav_receivers(dir)) o->set_nav_manual(dir, value);
}

void Radio::process_event(const Event& event) {
    if (event.type == EventType::Enable) {
        const bool enabled = std::get<EventEnable>(event.variant).active;
        for (RadioOption* o : options_) o->set_enabled(enabled);
    } else if (event.type == EventType::Focus) {
        if (!options_.empty() && focus_callback_) focus_callback_(std::get<EventFocus>(event.variant).active);
    }
}

}  // namespace kilnui
