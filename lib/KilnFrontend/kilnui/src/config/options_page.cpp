/*
 * Builds the options page from the configuration's schema and keeps the two in step afterwards. A
 * row reports a change through on_change_, which passes it to the configuration, and reports focus
 * through on_focus_, which fills the description panel. In the other direction, the configuration
 * queues what it changed, and process_config_updates hands each entry to the row with the same
 * option id. That happens on the Update event, which the page requests again each time it handles
 * one. The Apply button is compared with the configuration's pending state on the same event, and
 * directly after a change or a save.
 */
#include "config/options_page.hpp"

#include <cstdio>
#include <utility>

#include "config/config_registry.hpp"
#include "core/ui_context.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

using kiln::config::ConfigOptionType;
using kiln::config::OptionValue;

void keep_within_modal(ConfigPage* page) {
    // Flex items are at least as tall as their content unless told otherwise; the page and its body must
    // stay within the modal so that the option list scrolls and the footer stays in sight.
    page->set_min_height(0.0f);
    // The page's own minimum is not enough: the body inside it would still insist on the height of
    // its content and push the footer out of the modal.
    page->body->set_min_height(0.0f);
}

ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId id, Element* parent, kiln::config::Config* config_,
                                             bool description_is_markup_)
    : ConfigPage(id, parent, events(EventType::Hover, EventType::Update, EventType::MenuAction)),
      config(config_),
      description_is_markup(description_is_markup_) {
    set_as_navigation_container(NavigationType::Vertical);
    keep_within_modal(this);
    // The rows are built before the panel exists. on_focus_ returns early while
    // description_element is null, so a focus gained during the build is ignored.
    render_config_options();
    description_element = get_current_context().create_element<Element>(body->right, 0u, std::string("p"), true);
    description_element->set_typography(Typography::Body);
    description_element->set_line_height(28.0f);
    description_element->set_padding(8.0f);
    // The panel starts empty; the first row to gain the focus or the pointer fills it.
    description_element->set_text(description_text);
    // Without confirmation apply_button stays null, which follow_pending_changes takes as having
    // nothing to do.
    if (config->requires_confirmation) render_confirmation_footer();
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
    // Minimum and maximum are both the column's height, so a short list still fills the column and
    // a long one scrolls inside it.
    list->set_min_height(100.0f, Unit::Percent);
    list->set_max_height(100.0f, Unit::Percent);
    list->set_padding(16.0f);
    list->set_overflow_y(Overflow::Auto);
    list->set_as_navigation_container(NavigationType::Vertical);
    // Keys and controllers move the focus to controls below the modal's edge; an option's button stands
    // outside every row, so the list brings whatever took the focus into view.
    list->listen_for_focus_within([](bool gained) {
        // When the focus leaves, or no element holds it, the pointer is null and the list stays
        // where it is.
        if (Element* focused = gained ? get_current_context().get_focused_element() : nullptr)
            focused->scroll_into_view(false);
    });

    // Pointers from an earlier build refer to the children cleared above and must not be used
    // again.
    rows.clear();
    // Both callbacks have to be set before the loop below, which passes them to the rows. They
    // capture the page, so a row must not call them once the page is gone.
    on_focus_ = [this](const std::string& option_id) {
        if (description_element == nullptr) return;
        focused_option = option_id;
        set_description(config->get_option(option_id).description);
    };
    on_change_ = [this](const std::string& option_id, OptionValue value) {
        config->set_option_value(option_id, std::move(value));
        // Updates the Apply button at once instead of waiting for the next Update.
        follow_pending_changes();
    };

    const std::vector<kiln::config::ConfigOption>& options = config->get_config_schema().options;
    for (size_t i = 0; i < options.size(); i++) {
        const kiln::config::ConfigOption& option = options[i];
        // Headings are looked up by configuration and option id, whereas the buttons further down
        // go by option id alone. A heading is created before the row, so it appears even for an
        // option of type None, which gets neither a row nor a button.
        if (const config::OptionHeader* header = config::get_option_header(config->id, option.id)) {
            Label* title = context.create_element<Label>(list, header->title, Typography::Heading2);
            title->set_display(Display::Block);
            title->set_padding_left(12.0f);
            title->set_margin_top(i == 0 ? 0.0f : 24.0f);
            title->set_margin_bottom(8.0f);
            if (!header->description.empty()) {
                Label* text = context.create_element<Label>(list, header->description, Typography::Body);
                text->set_display(Display::Block);
                text->set_padding_left(12.0f);
                text->set_padding_right(12.0f);
                text->set_margin_bottom(8.0f);
                text->set_color(ThemeColor::TextDim);
            }
        }
        ConfigOptionElement* row = nullptr;
        switch (option.type) {
            case ConfigOptionType::Enum:
                row = context.create_element<ConfigOptionEnum>(list, option.id, i, config, on_change_, on_focus_);
                break;
            case ConfigOptionType::Number:
                row = context.create_element<ConfigOptionNumber>(list, option.id, i, config, on_change_, on_focus_);
                break;
            case ConfigOptionType::String:
                row = context.create_element<ConfigOptionString>(list, option.id, i, config, on_change_, on_focus_);
                break;
            case ConfigOptionType::Bool:
                row = context.create_element<ConfigOptionBool>(list, option.id, i, config, on_change_, on_focus_);
                break;
            case ConfigOptionType::None:
                break;
        }
        if (row == nullptr) continue;
        // The configuration may have disabled or hidden the option before the page was opened, so
        // a new row takes over the current state instead of waiting for an update.
        row->update_disabled();
        row->update_hidden();
        rows.push_back(row);
        if (const config::OptionButton* record = config::get_option_button(option.id)) {
            Button* button = context.create_element<Button>(list, record->label, ButtonStyle::Secondary, 32);
            button->set_width(320.0f);  // room for a label such as "Load Harrowmark ROM" on one line
            button->set_margin_bottom(16.0f);
            // The callback is copied into the button's handler, so a press does not go back to the
            // registered record. An empty callback makes the press do nothing.
            button->add_pressed_callback([on_pressed = record->on_pressed] {
                if (on_pressed) on_pressed();
            });
        }
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    ConfigHeaderFooter* bar = show_footer();
    bar->set_as_navigation_container(NavigationType::Horizontal);
    apply_button =
        get_current_context().create_element<Button>(bar->right, std::string("Apply"), ButtonStyle::Secondary, 72);
    // Starts disabled; if changes are already pending when the page opens, the first Update
    // enables it.
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        config->save_config();
        follow_pending_changes();
    });
}

void ConfigPageOptionsMenu::follow_pending_changes() {
    if (!config->requires_confirmation || apply_button == nullptr) return;
    const bool pending = config->has_pending_changes();
    // Runs on every Update, so the button is touched only when its state differs from the pending
    // state.
    if (apply_button->is_own_enabled() != pending) apply_button->set_enabled(pending);
}

void ConfigPageOptionsMenu::set_description(const std::string& text) {
    if (text == description_text) return;
    // Stored even when there is no panel yet, because the constructor fills the new panel from
    // this text.
    description_text = text;
    if (description_element == nullptr) return;
    // The flag is fixed for the page at construction, so the descriptions of one configuration
    // must be either all markup or all plain text.
    if (description_is_markup) {
        description_element->set_text_unescaped(text);
    } else {
        description_element->set_text(text);
    }
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MenuAction:
            // Saves just as the Apply button does, but leaves the button's state to the next
            // Update. Without confirmation the action is ignored, as changes then apply at once.
            if (std::get<EventMenuAction>(event.variant).action == MenuAction::Apply && config->requires_confirmation) {
                config->save_config();
            }
            break;
        case EventType::Update:
            follow_pending_changes();
            process_config_updates();
            break;
        case EventType::Hover:
            // Only the end of a hover is handled here; the text for a newly entered row comes
            // through on_focus_. focused_option is kept, so a later change to that option's
            // description fills the panel again.
            if (!std::get<EventHover>(event.variant).active) set_description(std::string());
            break;
        default:
            break;
    }
}

void ConfigPageOptionsMenu::process_config_updates() {
    using kiln::config::ConfigOptionUpdateType;
    // Requests the next Update, which keeps the page watching its configuration; the constructor
    // requests only the first one.
    queue_update();
    for (const kiln::config::ConfigOptionUpdate& update : config->option_updates) {
        // Rows are matched by id and not by index, because options of type None have no row. With
        // a None option at index 1, the option at index 2 has its row at position 1.
        const std::string& option_id = config->get_option(update.option_index).id;
        ConfigOptionElement* row = nullptr;
        for (ConfigOptionElement* candidate : rows) {
            if (candidate->option_id == option_id) {
                row = candidate;
                break;
            }
        }
        if (row == nullptr) {
            std::printf("Failed to update conf option: '%s'\n", option_id.c_str());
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
                    // This kind concerns the note, which enum rows show. For other rows the cast
                    // gives null and the update is skipped.
                    if (auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row)) enum_row->update_note();
                    break;
                case ConfigOptionUpdateType::Value:
                    row->update_value();
                    break;
                case ConfigOptionUpdateType::SchemaDescription:
                    // Other options need nothing here, since on_focus_ reads the description from
                    // the configuration when their row gains the focus.
                    if (description_element != nullptr && focused_option == option_id) {
                        set_description(config->get_option(option_id).description);
                    }
                    break;
            }
        }
    }
    // Entries without a row are dropped too, so their message is printed once and not on every
    // Update. An entry appended during the loop would be lost here, so the row methods called
    // above must not queue updates.
    config->option_updates.clear();
}

}  // namespace kilnui
