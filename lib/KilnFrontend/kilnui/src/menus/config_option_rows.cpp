/*
 * Builds the rows of an options page and keeps each one in step with a configuration it only
 * reads. The base constructor lays out the row and its name, then the derived constructor adds the
 * control, hooks up its callbacks and shows the current state. A user's change travels from the
 * control through on_value_change_ to the row's creator; the way back is an update call, which
 * reads the configuration again. Enumerations are the special case: controls work with positions
 * in the list of choices, while the configuration stores the choice's value, so both directions
 * translate.
 */
#include "menus/config_option_rows.hpp"

#include <utility>

#include "core/ui_context.hpp"
#include "widgets/button.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {

using kiln::config::OptionValue;

namespace {
// More values than this no longer fit on one line as radio options.
constexpr size_t kMaxRadioChoices = 8;

// The row's tag, read after the option: an index the configuration does not know throws before any
// element exists, so a failed row leaves nothing half-built in its parent.
std::string checked_row_tag(const kiln::config::Config* config, size_t option_index) {
    (void)config->get_option(option_index);
    return "div";
}
}  // namespace

// ---- Base

ConfigOptionElement::ConfigOptionElement(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                         const kiln::config::Config* config_, OptionValueCallback on_value_change,
                                         OptionFocusCallback on_focus)
    : Element(id, parent, events(EventType::Focus, EventType::Hover), checked_row_tag(config_, option_index_), false),
      option_id(std::move(option_id_)),
      option_index(option_index_),
      config(config_),
      on_value_change_(std::move(on_value_change)),
      on_focus_(std::move(on_focus)) {
    // This display is only a starting point: update_hidden at the end of the constructor sets it
    // again from the configuration.
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_padding(12.0f);
    set_height_auto();
    set_width(100.0f, Unit::Percent);
    set_as_navigation_container(NavigationType::Spatial);
    // The focus lands on the row's controls, never on the row; they report it to on_focus themselves.
    listen_for_focus_within([this](bool gained) {
        if (gained) scroll_into_view(false);
    });
    const kiln::config::ConfigOption& option = config->get_option(option_index);
    // Created here, before any derived constructor runs, so the name is the first child of the
    // column and stands above the control.
    name_label = get_current_context().create_element<Label>(this, option.name, Typography::Heading4);
    if (option.name.empty()) {
        // A nameless option's control sits at the top of its row.
        set_padding_top(0.0f);
    } else {
        name_label->set_margin_bottom(8.0f);
    }
    // Only the non-virtual update can run here. update_value and update_disabled are pure virtual
    // at this point and their controls do not exist yet, so each derived class calls its own once
    // the control is built.
    update_hidden();
}

// Reports only arrivals; the matching event with active false is ignored. Focus also scrolls the
// row into view, while hovering does not, so the list never moves under the pointer.
void ConfigOptionElement::process_event(const Event& event) {
    if (event.type == EventType::Focus && std::get<EventFocus>(event.variant).active) {
        on_focus_(option_id);
        // Keyboard and controller focus must never land on a row scrolled out of sight.
        scroll_into_view(false);
    } else if (event.type == EventType::Hover && std::get<EventHover>(event.variant).active) {
        on_focus_(option_id);
    }
}

// Sets display and enabled state together: the first frees the space, the second keeps input away.
// It overwrites the row's enabled state on every call, so a disabled option has to be marked on
// the controls instead.
void ConfigOptionElement::update_hidden() {
    const bool hidden = config->is_option_hidden(option_index);
    set_display(hidden ? Display::None : Display::Flex);
    set_enabled(!hidden);
}

// With confirmation required, an applied value of 10 and a pending 40 give 40, so the row shows
// what the user is editing. The variant holds the option's own type, and the update methods get it
// with std::get, which throws on any other.
OptionValue ConfigOptionElement::current_value() const {
    return config->requires_confirmation ? config->get_temp_option_value(option_id)
                                         : config->get_option_value(option_id);
}

// ---- Enumeration

ConfigOptionEnum::ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                   const kiln::config::Config* config, OptionValueCallback on_value_change,
                                   OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    ContextId context = get_current_context();
    // A horizontal box inside the column, so that the note can stand beside the radio row or list
    // instead of below it.
    Element* controls = context.create_element<Element>(this, 0u, std::string("div"));
    controls->set_display(Display::Flex);
    controls->set_flex_direction(FlexDirection::Row);
    controls->set_align_items(AlignItems::Center);
    controls->set_justify_content(JustifyContent::FlexStart);
    controls->set_width(100.0f, Unit::Percent);
    controls->set_gap(12.0f);
    // Replaces the margin of 8 the base constructor gave a named row, and gives a nameless row the
    // same 4.
    name_label->set_margin_bottom(4.0f);

    // Written as this->option_id because the constructor's parameter of the same name hides the
    // member and has already been moved from. The lambda holds only this, so it can be copied into
    // whichever control is built.
    const auto report_focus = [this](bool active) {
        if (active) on_focus_(this->option_id);
    };
    const std::vector<kiln::config::EnumOption>& choices = values();
    // Eight choices still become a radio row; the ninth turns the row into a list. The choice is
    // made once, so exactly one of radio and select is set for the row's whole life.
    if (choices.size() <= kMaxRadioChoices) {
        radio = context.create_element<Radio>(controls);
        radio->set_focus_callback(report_focus);
        // Translates the position into the choice's value: with values 10, 20, 30 and so on,
        // position 5 reports 60. The bound also drops the position one past the end, which
        // update_value uses for "nothing chosen".
        radio->add_index_changed_callback([this](uint32_t position) {
            const std::vector<kiln::config::EnumOption>& list = values();
            if (position < list.size()) on_value_change_(this->option_id, list[position].value);
        });
        for (const kiln::config::EnumOption& choice : choices) radio->add_option(choice.name);
    } else {
        std::vector<SelectOption> options;
        options.reserve(choices.size());
        // The list's own value is the position as text, not the configuration's value;
        // update_value relies on this when it selects "2" for the third choice.
        for (size_t i = 0; i < choices.size(); i++) options.push_back({choices[i].name, std::to_string(i), 2});
        Element* frame = context.create_element<Element>(controls, 0u, std::string("div"));
        frame->set_display(Display::Block);
        frame->set_width(360.0f);
        select = context.create_element<SelectField>(frame, std::move(options), std::string());
        select->focus_callback = report_focus;
        select->add_change_callback([this](SelectOption&, int position) {
            const std::vector<kiln::config::EnumOption>& list = values();
            // The sign is tested before the cast, since a negative position would turn into a huge
            // size_t.
            if (position < 0 || static_cast<size_t>(position) >= list.size()) return;
            // The list reports the value it was set to as well; only a different choice is a change.
            const uint32_t chosen = list[static_cast<size_t>(position)].value;
            // Wrapping the number in an OptionValue compares type and value together. If the
            // configuration holds 30 and position 2 carries 30, nothing is reported.
            if (current_value() != OptionValue{chosen}) on_value_change_(this->option_id, chosen);
        });
    }
    note_label = context.create_element<Label>(controls, std::string(), Typography::LabelSmall);
    note_label->set_color(ThemeColor::Primary);
    // These calls need the control and the note to exist, so they come last. The control's
    // callback is already attached by now and must cope with a value set from here.
    update_value();
    update_note();
    update_disabled();
}

// The full name kiln::config::ConfigOptionEnum matters, as this class has the same short name. The
// result refers into the configuration, so the callbacks ask again each time instead of keeping
// it.
const std::vector<kiln::config::EnumOption>& ConfigOptionEnum::values() const {
    return std::get<kiln::config::ConfigOptionEnum>(config->get_option(option_index).variant).options;
}

void ConfigOptionEnum::update_value() {
    const uint32_t value = std::get<uint32_t>(current_value());
    const std::vector<kiln::config::EnumOption>& list = values();
    for (size_t i = 0; i < list.size(); i++) {
        // The first choice with the value wins if two carry the same one. For the value 30 in 10,
        // 20, 30 the loop stops at position 2, which the list gets as "2" and the radio row as 2.
        if (list[i].value != value) continue;
        if (select != nullptr) {
            select->set_select_value(std::to_string(i));
        } else {
            radio->set_index(static_cast<uint32_t>(i));
        }
        return;
    }
    // A value no choice carries shows no radio option as chosen; a list keeps what it shows.
    if (radio != nullptr) radio->set_index(static_cast<uint32_t>(list.size()));
}

void ConfigOptionEnum::update_disabled() {
    const bool disabled = config->is_option_disabled(option_index);
    if (select != nullptr) {
        select->set_enabled(!disabled);
        return;
    }
    // Availability is asked by position, so the radio options must stand in the same order as the
    // configuration's choices. Every option is set on each call, which also wakes those that have
    // become available again.
    const std::vector<RadioOption*>& options = radio->get_options();
    for (size_t i = 0; i < options.size(); i++) {
        options[i]->set_enabled(!disabled &&
                                !config->is_enum_option_value_disabled(option_index, static_cast<uint32_t>(i)));
    }
}

void ConfigOptionEnum::update_note() { note_label->set_text(config->get_option_description(option_index)); }

// ---- Number

ConfigOptionNumber::ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                       const kiln::config::Config* config, OptionValueCallback on_value_change,
                                       OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    const auto& range = std::get<kiln::config::ConfigOptionNumber>(config->get_option(option_index).variant);
    slider =
        get_current_context().create_element<Slider>(this, range.percent ? SliderType::Percent : SliderType::Double);
    slider->set_width(100.0f, Unit::Percent);
    slider->set_max_width(512.0f);
    // Range, step and precision come before update_value below, so the value is first shown
    // against the option's own limits.
    slider->set_min_value(range.min);
    slider->set_max_value(range.max);
    slider->set_step_value(range.step);
    slider->set_precision(range.precision);
    slider->add_value_changed_callback([this](double value) { on_value_change_(this->option_id, value); });
    slider->set_focus_callback([this](bool active) {
        if (active) on_focus_(this->option_id);
    });
    update_value();
    update_disabled();
}

// The stored value must be a double; an integer in the variant would throw here rather than be
// converted.
void ConfigOptionNumber::update_value() { slider->set_value(std::get<double>(current_value())); }

void ConfigOptionNumber::update_disabled() {
    // Name and slider rather than the row itself: the row's own enabled state belongs to update_hidden,
    // which would otherwise wake a disabled option each time the row is shown.
    const bool enabled = !config->is_option_disabled(option_index);
    name_label->set_enabled(enabled);
    slider->set_enabled(enabled);
}

// ---- String

ConfigOptionString::ConfigOptionString(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                       const kiln::config::Config* config, OptionValueCallback on_value_change,
                                       OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    name_label->set_margin_bottom(4.0f);
    text_input = get_current_context().create_element<TextInput>(this, true);
    text_input->set_width(100.0f, Unit::Percent);
    text_input->set_max_width(100.0f, Unit::Percent);
    // The field is filled before the change callback is added, so showing the initial text cannot
    // be reported as a user's change. Later calls of update_value run with the callback in place.
    update_value();
    text_input->add_text_changed_callback(
        [this](const std::string& text) { on_value_change_(this->option_id, std::string(text)); });
    text_input->set_focus_callback([this](bool active) {
        if (active) on_focus_(this->option_id);
    });
}

void ConfigOptionString::update_value() { text_input->set_text(std::get<std::string>(current_value())); }

// Only the field is switched, so the name and the row itself keep their enabled state.
void ConfigOptionString::update_disabled() { text_input->set_enabled(!config->is_option_disabled(option_index)); }

// ---- Bool

ConfigOptionBool::ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                   const kiln::config::Config* config, OptionValueCallback on_value_change,
                                   OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    name_label->set_margin_bottom(4.0f);
    toggle = get_current_context().create_element<Toggle>(this, false);
    // As with the text field, the initial state is set before the callback exists and so is not
    // reported.
    update_value();
    // The toggle's own focus is not watched: the row's Focus and Hover events report it.
    toggle->add_checked_callback([this](bool on) { on_value_change_(this->option_id, on); });
}

void ConfigOptionBool::update_value() { toggle->set_checked(std::get<bool>(current_value())); }

void ConfigOptionBool::update_disabled() { toggle->set_enabled(!config->is_option_disabled(option_index)); }

}  // namespace kilnui
