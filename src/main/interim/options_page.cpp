/*
 * Builds a settings page from a Config's schema, with a row for each bool or enum option on the
 * left and a description panel on the right. A user's change runs from the widget through the
 * row's callback to the page, which sets it in the Config; rows hold the Config as const and only
 * read it. The way back is the Config's list of option updates, which the page drains on its
 * Update events to refresh the rows concerned. Rows also report focus and hover, which picks the
 * description to show.
 */
#include "interim/options_page.hpp"

#include <utility>

#include "core/ui_context.hpp"
#include "interim/config_registry.hpp"
#include "platform/log.hpp"
#include "widgets/button.hpp"
#include "widgets/modal.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {

using kiln::config::ConfigOptionType;
using kiln::config::OptionValue;

namespace {
// More choices than this no longer fit on one line as radio options.
constexpr size_t kMaxRadioChoices = 8;
}  // namespace

// ---- Rows

ConfigOptionElement::ConfigOptionElement(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                         const kiln::config::Config* config_, OptionValueCallback on_value_change,
                                         OptionFocusCallback on_focus)
    : Element(id, parent, events(EventType::Focus, EventType::Hover), "div", false),
      option_id(std::move(option_id_)),
      option_index(option_index_),
      config(config_),
      on_value_change_(std::move(on_value_change)),
      on_focus_(std::move(on_focus)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_padding(12.0f);
    set_height_auto();
    set_width(100.0f, Unit::Percent);
    set_as_navigation_container(NavigationType::Spatial);
    const kiln::config::ConfigOption& option = config->get_option(option_index);
    name_label = get_current_context().create_element<Label>(this, option.name, Typography::Heading4);
    // An unnamed option still keeps its empty label, because the bool and enum rows set the
    // label's margin without testing for it.
    if (option.name.empty()) {
        set_padding_top(0.0f);
    } else {
        name_label->set_margin_bottom(8.0f);
    }
    update_hidden();
}

// Gaining focus or the pointer reports the option; losing either is ignored here, so the
// description stays while the user moves between rows. Only focus scrolls, so the list does not
// shift under a moving pointer.
void ConfigOptionElement::process_event(const Event& event) {
    if (event.type == EventType::Focus && std::get<EventFocus>(event.variant).active) {
        on_focus_(option_id);
        scroll_into_view(false);
    } else if (event.type == EventType::Hover && std::get<EventHover>(event.variant).active) {
        on_focus_(option_id);
    }
}

// Hiding also disables the row, and showing enables it again. An option's own disabled state is
// set on the toggle, list or radio choices instead, so the two states do not overwrite each other.
void ConfigOptionElement::update_hidden() {
    const bool hidden = config->is_option_hidden(option_index);
    set_display(hidden ? Display::None : Display::Flex);
    set_enabled(!hidden);
}

// A page that asks for confirmation must show the pending choice: with a resolution applied as 2
// and pending as 0, the row shows 0. Reading the applied value there would make the row disagree
// with what the user just picked.
OptionValue ConfigOptionElement::current_value() const {
    return config->requires_confirmation ? config->get_temp_option_value(option_id)
                                         : config->get_option_value(option_id);
}

ConfigOptionBool::ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                   const kiln::config::Config* config, OptionValueCallback on_value_change,
                                   OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    name_label->set_margin_bottom(4.0f);
    toggle = get_current_context().create_element<Toggle>(this, false);
    // The first state is set before the callback is attached, so building the row does not report
    // a change.
    update_value();
    // The member is named through this because the constructor's parameter of the same name has
    // already been moved from.
    toggle->add_checked_callback([this](bool on) { on_value_change_(this->option_id, on); });
}

void ConfigOptionBool::update_value() { toggle->set_checked(std::get<bool>(current_value())); }

void ConfigOptionBool::update_disabled() { toggle->set_enabled(!config->is_option_disabled(option_index)); }

// Makes either a radio group or a dropdown, never both: 8 choices still give radio options, 9 give
// a dropdown. The other methods test which of the two exists, so a change to this choice has to
// keep exactly one of them set.
ConfigOptionEnum::ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                                   const kiln::config::Config* config, OptionValueCallback on_value_change,
                                   OptionFocusCallback on_focus)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_value_change),
                          std::move(on_focus)) {
    ContextId context = get_current_context();
    Element* controls = context.create_element<Element>(this, 0u, std::string("div"));
    controls->set_display(Display::Flex);
    controls->set_flex_direction(FlexDirection::Row);
    controls->set_align_items(AlignItems::Center);
    controls->set_justify_content(JustifyContent::FlexStart);
    controls->set_width(100.0f, Unit::Percent);
    controls->set_gap(12.0f);
    name_label->set_margin_bottom(4.0f);

    const auto report_focus = [this](bool active) {
        if (active) on_focus_(this->option_id);
    };
    const std::vector<kiln::config::EnumOption>& choices = values();
    if (choices.size() <= kMaxRadioChoices) {
        radio = context.create_element<Radio>(controls);
        radio->set_focus_callback(report_focus);
        // The radio reports a position, while the configuration stores the choice's value: with
        // values 0, 2 and 4, position 1 becomes 2. The bound also drops the position one past the
        // end, which update_value sets when no choice matches.
        radio->add_index_changed_callback([this](uint32_t position) {
            const std::vector<kiln::config::EnumOption>& list = values();
            if (position < list.size()) on_value_change_(this->option_id, list[position].value);
        });
        for (const kiln::config::EnumOption& choice : choices) radio->add_option(choice.name);
    } else {
        std::vector<SelectOption> options;
        // The dropdown identifies a choice by its position written as text, not by the option's
        // value. update_value has to build the same text to select it.
        for (size_t i = 0; i < choices.size(); i++) options.push_back({choices[i].name, std::to_string(i), 2});
        Element* frame = context.create_element<Element>(controls, 0u, std::string("div"));
        frame->set_display(Display::Block);
        frame->set_width(360.0f);
        select = context.create_element<SelectField>(frame, std::move(options), std::string());
        select->focus_callback = report_focus;
        select->add_change_callback([this](SelectOption&, int position) {
            const std::vector<kiln::config::EnumOption>& list = values();
            if (position < 0 || static_cast<size_t>(position) >= list.size()) return;
            // The list reports the value it was set to as well; only a different choice is a change.
            const uint32_t chosen = list[static_cast<size_t>(position)].value;
            if (current_value() != OptionValue{chosen}) on_value_change_(this->option_id, chosen);
        });
    }
    note_label = context.create_element<Label>(controls, std::string(), Typography::LabelSmall);
    note_label->set_color(ThemeColor::Primary);
    // The base constructor ran before these widgets existed, so the row's value, note and disabled
    // state are filled in here at the end.
    update_value();
    update_note();
    update_disabled();
}

// Refers into the configuration's schema instead of copying it. Throws std::bad_variant_access if
// the option is not an enum.
const std::vector<kiln::config::EnumOption>& ConfigOptionEnum::values() const {
    return std::get<kiln::config::ConfigOptionEnum>(config->get_option(option_index).variant).options;
}

// Turns the stored value back into a position, the reverse of the change callbacks: with values 0,
// 2 and 4, a stored 4 selects position 2.
void ConfigOptionEnum::update_value() {
    const uint32_t value = std::get<uint32_t>(current_value());
    const std::vector<kiln::config::EnumOption>& list = values();
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].value != value) continue;
        if (select != nullptr) {
            select->set_select_value(std::to_string(i));
        } else {
            radio->set_index(static_cast<uint32_t>(i));
        }
        return;
    }
    // A value no choice carries shows no choice as chosen.
    if (radio != nullptr) radio->set_index(static_cast<uint32_t>(list.size()));
}

// A dropdown is enabled or disabled as a whole; radio choices can also be disabled one by one
// while the option itself stays usable.
void ConfigOptionEnum::update_disabled() {
    const bool disabled = config->is_option_disabled(option_index);
    if (select != nullptr) {
        select->set_enabled(!disabled);
        return;
    }
    const std::vector<RadioOption*>& options = radio->get_options();
    for (size_t i = 0; i < options.size(); i++) {
        options[i]->set_enabled(!disabled &&
                                !config->is_enum_option_value_disabled(option_index, static_cast<uint32_t>(i)));
    }
}

// This is the note beside the controls, asked of the configuration by index; the panel on the
// right shows the schema's description field instead. The two have separate update kinds.
void ConfigOptionEnum::update_note() { note_label->set_text(config->get_option_description(option_index)); }

// ---- Page

ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId id, Element* parent, kiln::config::Config* config_,
                                             bool description_is_markup_)
    : ConfigPage(id, parent, events(EventType::Hover, EventType::Update, EventType::MenuAction)),
      config(config_),
      description_is_markup(description_is_markup_) {
    set_as_navigation_container(NavigationType::Vertical);
    render_config_options();
    description_element = get_current_context().create_element<Element>(body->right, 0u, std::string("p"), true);
    description_element->set_typography(Typography::Body);
    description_element->set_line_height(28.0f);
    description_element->set_padding(8.0f);
    // The panel starts empty; the first row to gain the focus or the pointer fills it.
    description_element->set_text(description_text);
    // The page watches its configuration from the first update on.
    queue_update();
}

void ConfigPageOptionsMenu::render_config_options() {
    ContextId context = get_current_context();
    Element* column = body->left;
    column->clear_children();
    column->set_padding(0.0f);
    column->set_display(Display::Block);
    column->set_position(Position::Relative);
    column->set_height(100.0f, Unit::Percent);

    list = context.create_element<Element>(column, 0u, std::string("div"));
    list->set_display(Display::Block);
    list->set_width(100.0f, Unit::Percent);
    list->set_min_height(100.0f, Unit::Percent);
    list->set_max_height(100.0f, Unit::Percent);
    list->set_padding(16.0f);
    list->set_overflow_y(Overflow::Auto);
    list->set_as_navigation_container(NavigationType::Vertical);

    // The vector points at rows inside the column just cleared, so it has to be emptied along with
    // it.
    rows.clear();
    const OptionFocusCallback on_focus = [this](const std::string& option_id) {
        // Rows are built before the panel, so a focus report arriving during construction has
        // nowhere to go.
        if (description_element == nullptr) return;
        // Remembered so that a later change to a schema description refreshes the panel for this
        // option alone.
        focused_option = option_id;
        set_description(config->get_option(option_id).description);
    };
    const OptionValueCallback on_change = [this](const std::string& option_id, OptionValue value) {
        config->set_option_value(option_id, std::move(value));
    };

    const std::vector<kiln::config::ConfigOption>& options = config->get_config_schema().options;
    // The index counts options of every type, including those that get no row, because each row
    // uses it to ask the configuration about its option. It is not a position in rows, and the
    // schema's order must not change while the page exists.
    for (size_t i = 0; i < options.size(); i++) {
        const kiln::config::ConfigOption& option = options[i];
        if (const auto header = kilnui::config::get_option_header(config->id, option.id)) {
            Label* title = context.create_element<Label>(list, header->title, Typography::Heading2);
            title->set_display(Display::Block);
            title->set_padding_left(12.0f);
            title->set_margin_top(i == 0 ? 0.0f : 24.0f);
            title->set_margin_bottom(8.0f);
            if (!header->text.empty()) {
                Label* text = context.create_element<Label>(list, header->text, Typography::Body);
                text->set_display(Display::Block);
                text->set_padding_left(12.0f);
                text->set_padding_right(12.0f);
                text->set_margin_bottom(8.0f);
                text->set_color(ThemeColor::TextDim);
            }
        }
        ConfigOptionElement* row = nullptr;
        if (option.type == ConfigOptionType::Bool) {
            row = context.create_element<ConfigOptionBool>(list, option.id, i, config, on_change, on_focus);
        } else if (option.type == ConfigOptionType::Enum) {
            row = context.create_element<ConfigOptionEnum>(list, option.id, i, config, on_change, on_focus);
        }
        if (row == nullptr) continue;
        // The bool row's constructor does not set its disabled state, so it is set here for both
        // kinds.
        row->update_disabled();
        row->update_hidden();
        rows.push_back(row);
    }
}

// An unchanged text returns early and leaves the element alone. Otherwise the text is stored even
// when there is no panel yet, and the constructor shows it later. With markup on, tags such as the
// <b> in the general tab's descriptions take effect, so a literal angle bracket must be escaped by
// whoever writes the text.
void ConfigPageOptionsMenu::set_description(const std::string& text) {
    if (text == description_text) return;
    description_text = text;
    if (description_element == nullptr) return;
    if (description_is_markup) {
        description_element->set_text_unescaped(text);
    } else {
        description_element->set_text(text);
    }
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        process_config_updates();
    } else if (event.type == EventType::Hover && !std::get<EventHover>(event.variant).active) {
        set_description(std::string());
    }
}

void ConfigPageOptionsMenu::process_config_updates() {
    using kiln::config::ConfigOptionUpdateType;
    // An update request serves one pass, so each pass asks for the next; without this the page
    // would stop following its configuration after the first.
    queue_update();
    // Entries are read in place and the list is emptied after the loop. That makes this page the
    // list's consumer: a second page on the same configuration would miss whatever this one has
    // cleared.
    for (const kiln::config::ConfigOptionUpdate& update : config->option_updates) {
        const std::string& option_id = config->get_option(update.option_index).id;
        ConfigOptionElement* row = nullptr;
        for (ConfigOptionElement* candidate : rows) {
            if (candidate->option_id == option_id) {
                row = candidate;
                break;
            }
        }
        if (row == nullptr) {
            platform::log::warn(platform::log::Channel::Ui, "Failed to update conf option: '{}'", option_id);
            continue;
        }
        for (ConfigOptionUpdateType kind : update.updates) {
            switch (kind) {
                case ConfigOptionUpdateType::Disabled:
                case ConfigOptionUpdateType::EnumValueDisabled:
                    row->update_disabled();
                    break;
                case ConfigOptionUpdateType::Hidden:
                    row->update_hidden();
                    break;
                case ConfigOptionUpdateType::Description:
                    // Bool rows have no note, so the cast gives null for them and the update is
                    // passed over.
                    if (auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row)) enum_row->update_note();
                    break;
                case ConfigOptionUpdateType::Value:
                    row->update_value();
                    break;
                case ConfigOptionUpdateType::SchemaDescription:
                    if (focused_option == option_id) set_description(config->get_option(option_id).description);
                    break;
            }
        }
    }
    config->option_updates.clear();
}

namespace config {

// The configuration must be registered by now, since get_config throws for an unknown id. The
// callbacks run after this function has returned, so they capture the id by value and look the
// configuration up again.
void add_config_page_tab(TabbedModal& modal, const std::string& config_id) {
    const kiln::config::Config& registered = get_config(config_id);
    modal.add_tab(
        registered.name, config_id,
        [config_id](ContextId context, Element* parent) {
            // The last argument turns markup on for the descriptions.
            context.create_element<ConfigPageOptionsMenu>(parent, &get_config(config_id), true);
        },
        {},
        [config_id](TabCloseContext) {
            kiln::config::Config& config = get_config(config_id);
            // Changes apply at once on such a page; leaving it is when they are written.
            if (!config.requires_confirmation) config.save_config();
        });
}

}  // namespace config

}  // namespace kilnui
