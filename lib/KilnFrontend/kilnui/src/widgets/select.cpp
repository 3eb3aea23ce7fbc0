/*
 * Builds a drop-down field on top of the engine's select control and keeps its own record of the
 * chosen option. The constructor puts the field inside a wrapper, styles the control's parts,
 * creates one Option for each record and adds a caret beside the field. A choice made in the list
 * arrives as a Text event carrying the option's value; process_event matches it against options_,
 * moves the marks and runs the change callbacks. options_ and option_elements_ run in parallel, so
 * one index serves both. The open state is polled on each Update event, which queues the next.
 */
#include "widgets/select.hpp"

#include <algorithm>

#include <platform/log.hpp>

#include "core/ui_context.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {
// Shared by the entries and the field; the field adds Text, the event through which it learns of a
// new value.
constexpr uint32_t kControlEvents = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);
}  // namespace

// ---- Option

Option::Option(ResourceId id, Element* parent, const SelectOption& option)
    : Element(id, parent, kControlEvents, "option"), option_(option) {
    // This is the value that SelectField later compares with the text of a Text event, so it must
    // equal the one in the record.
    set_value_attribute(option_.value);
    set_position(Position::Relative);
    auto* label = get_current_context().create_element<Label>(this, option_.text, Typography::LabelSmall);
    label->set_padding_left(8.0f);
    // The engine select copies the chosen option's text when its value is set, which the field does
    // while it is being built, before the context applies queued texts; so the text goes in at once.
    label->get_base()->set_inner_rml(escape_text(option_.text));
    set_border_left_width(4.0f);
    set_border_left_color(ThemeColor::Transparent);
    set_color(ThemeColor::TextDim);
    set_padding(12.0f);
    set_width_auto();
    set_height_auto();
    set_overflow_x(Overflow::Hidden);
    set_overflow_y(Overflow::Hidden);
    set_min_width(128.0f);
    set_typography(Typography::LabelSmall);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    for (Style* s : {&hover_style_, &focus_style_}) {
        s->set_color(ThemeColor::TextActive);
        s->set_background_color(ThemeColor::Elevated);
        s->set_border_left_color(ThemeColor::Elevated);
    }
    disabled_style_.set_color(ThemeColor::TextDim, 128);
    disabled_style_.set_background_color(ThemeColor::Transparent);
    disabled_style_.set_border_left_color(ThemeColor::Transparent);
    disabled_style_.set_cursor(Cursor::None);
    // The coloured bar on the left of the chosen entry.
    active_style_.set_color(ThemeColor::PrimaryL);
    active_style_.set_border_left_color(ThemeColor::PrimaryL);
    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
    add_style(&active_style_, "active");
}

// The flag and the "active" style change together, so is_selected agrees with the bar on screen.
void Option::set_selected(bool selected) {
    selected_ = selected;
    set_style_enabled("active", selected);
}

void Option::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus:
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        case EventType::Hover:
            platform::log::debug(platform::log::Channel::Ui, "Option hovered: {}", option_.text);
            // A disabled entry does not light up under the pointer, while the end of a hover still
            // clears the style.
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        default:
            break;  // clicks are the engine select's, which makes the option its value
    }
}

// ---- SelectField

SelectField::SelectField(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string selected_value)
    : Select(id, parent, kControlEvents | event_bit(EventType::Text), "select"),
      selected_value_(std::move(selected_value)),
      options_(std::move(options)) {
    ContextId context = get_current_context();
    // The wrapper stands where the field was asked to stand and carries the ring and the caret.
    wrapper_ = context.create_element<Element>(parent, 0u, std::string("div"));
    // The field moves from its first parent into the wrapper, so its full width below is measured
    // against the wrapper, and the ring and caret become its siblings.
    set_parent(wrapper_);
    wrapper_->set_display(Display::Block);
    wrapper_->set_height(48.0f);
    wrapper_->set_width(100.0f, Unit::Percent);
    wrapper_->set_position(Position::Relative);
    auto* ring = context.create_element<FocusBorder>(wrapper_, true);
    ring->set_border_radius(4.0f * kBorderWidth + kCornerRadius);

    set_display(Display::Block);
    set_text_align(TextAlign::Left);
    set_position(Position::Relative);
    set_padding_left(16.0f);
    set_padding_right(16.0f);
    set_height(48.0f);
    set_width(100.0f, Unit::Percent);
    set_min_width(192.0f);
    set_border_width(kBorderWidth);
    set_border_radius(kCornerRadius);
    set_border_color(ThemeColor::ElevatedBorder);
    set_typography(Typography::Body);
    set_focusable(true);
    set_color(ThemeColor::Text);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left})
        set_nav_auto(d);

    hover_style_.set_color(ThemeColor::TextActive);
    hover_style_.set_background_color(ThemeColor::Elevated);
    hover_style_.set_border_color(ThemeColor::ElevatedBorder);
    focus_style_.set_color(ThemeColor::TextActive);
    focus_style_.set_background_color(ThemeColor::Elevated);
    focus_style_.set_border_color(ThemeColor::ElevatedBorderHard);
    // A shift by two leaves a quarter of the theme's alpha, for example 255 becomes 63. It is read
    // once, while the field is built.
    const int dim_border = get_theme_color(ThemeColor::ElevatedBorder).a >> 2;
    for (Style* s : {&disabled_style_, &hover_disabled_style_}) {
        s->set_color(ThemeColor::TextDim, 128);
        s->set_background_color(ThemeColor::Transparent);
        s->set_border_color(ThemeColor::ElevatedBorder, dim_border);
        s->set_cursor(Cursor::None);
    }

    // Local Element objects stand for parts that the engine's control made itself; they serve only
    // to style those parts and are not kept.
    Element box = get_child_by_tag("selectbox");
    box.set_margin_top(4.0f);
    box.set_width_auto();
    box.set_padding_top(8.0f);
    box.set_padding_bottom(8.0f);
    box.set_background_color(ThemeColor::Background3);
    box.set_border_width(kBorderWidth);
    box.set_border_radius(kSmallCornerRadius);
    box.set_border_color(ThemeColor::BorderSoft);
    Element value = get_child_by_tag("selectvalue");
    value.set_display(Display::Block);
    value.set_position(Position::Absolute);
    // Half the parent's height down, then half its own height back up, centres the text whatever
    // its line height is.
    value.set_top(50.0f, Unit::Percent);
    value.set_left(16.0f);
    value.set_width_auto();
    value.set_height_auto();
    value.set_translate_2D(0.0f, -50.0f, Unit::Percent);
    // The caret created below takes the place of the engine's arrow.
    get_child_by_tag("selectarrow").set_display(Display::None);

    create_option_elements();

    caret_ = context.create_element<Svg>(wrapper_, "icons/Caret.svg");
    caret_->set_display(Display::Block);
    caret_->set_position(Position::Absolute);
    caret_->set_top(50.0f, Unit::Percent);
    caret_->set_right(16.0f);
    caret_->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    caret_->set_width(24.0f);
    caret_->set_height(24.0f);
    caret_->set_color(ThemeColor::TextDim);
    // The caret lies over the field, so it must let the pointer through; otherwise a click on it
    // would not reach the select beneath.
    caret_->set_pointer_events(PointerEvents::None);

    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
    // Disabling a field under the pointer leaves "hover" on, so both states can hold at once. This
    // style, with the same values as the disabled one, covers that pair and keeps the field dim.
    add_style(&hover_disabled_style_, {"hover", "disabled"});
}

// Rebuilds the entries in the order of options_. An empty selected_value_ selects nothing, even if
// a record has an empty value. With duplicates each match is marked and the last one sets
// selected_index_: for values x, y, x and a start of x, entries 0 and 2 are marked and the index
// is 2.
void SelectField::create_option_elements() {
    clear_children();
    option_elements_.clear();
    ContextId context = get_current_context();
    for (size_t i = 0; i < options_.size(); ++i) {
        auto* option = context.create_element<Option>(this, options_[i]);
        option_elements_.push_back(option);
        if (!selected_value_.empty() && selected_value_ == options_[i].value) {
            // Set only once the matching entry exists, because the engine select takes the shown
            // text from it. No change callback can have been added yet during construction, so the
            // starting choice is not reported.
            set_select_value(selected_value_);
            selected_index_ = static_cast<int>(i);
            option->set_selected(true);
        }
    }
}

void SelectField::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            // The wrapper gets the state too, since the ring is its child and not the field's.
            wrapper_->set_style_enabled("focus", active);
            if (focus_callback) focus_callback(active);
            break;
        }
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        case EventType::Text: {
            const std::string& value = std::get<EventText>(event.variant).text;
            const size_t n = std::min(options_.size(), option_elements_.size());
            if (n == 0) break;
            int matched = -1;
            // Goes through all entries without stopping at a match, so the earlier choice loses
            // its bar in the same pass. With duplicates the last match is the one reported.
            for (size_t i = 0; i < n; ++i) {
                const bool match = options_[i].value == value;
                option_elements_[i]->set_selected(match);
                if (match) matched = static_cast<int>(i);
            }
            // A value that matches no option reports nothing and leaves selected_index_ at its
            // earlier number.
            if (matched < 0) break;
            selected_index_ = matched;
            // The count is fixed first, so a callback added during the round waits for the next
            // change. Callbacks get a reference to the record inside options_, so what they write
            // to it stays in the field. Choosing the current value again also reports, as nothing
            // here compares it with the old index.
            const size_t count = change_callbacks_.size();
            for (size_t i = 0; i < count; ++i) change_callbacks_[i](options_[selected_index_], selected_index_);
            break;
        }
        case EventType::Update: {
            // The control shows that its list is open through the "checked" pseudo-class on its
            // value part.
            const bool now_open = get_child_by_tag("selectvalue").is_pseudo_class_set("checked");
            if (now_open != open_) {
                open_ = now_open;
                caret_->set_rotation(open_ ? 180.0f : 0.0f);
            }
            // Queued whether or not anything changed; without it the polling would stop and the
            // caret would miss later openings.
            queue_update();
            break;
        }
        default:
            break;
    }
}

}  // namespace kilnui
