// The page a configuration tab of the settings modal shows: a scrolling list with one row
// (menus/config_option_rows.hpp) per option of a kiln::config::Config, the headings registered with
// set_option_header above their options and the buttons registered with set_option_button below them, a
// panel beside the list with the description of the option under the focus or the pointer, and, for a
// configuration that requires confirmation, a footer with an "Apply" button. Rows never write the
// configuration: the page does, through set_option_value, so a change applies at once or stays pending
// until applied. Changes the configuration makes itself (values, notes, disabled and hidden states,
// descriptions) reach the rows through its queue of UI updates, which the page drains at every Update.
//
// Callers: the page builders of configuration tabs, with the modal's UI context open.
// Threads: the present thread under the UI mutex, like every element; the Gfx Thread's changes to the
// same configuration take the UI mutex too, so the queue is never appended to while it is drained. The
// configuration outlives the page.
// Failures: an option index the configuration does not know throws std::out_of_range while a row is
// built; a queued update for an option without a row prints "Failed to update conf option: '<id>'".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"
#include "kiln/config.hpp"
#include "menus/config_option_rows.hpp"
#include "widgets/config_page.hpp"

namespace kilnui {

class Button;

class ConfigPageOptionsMenu : public ConfigPage {
public:
    ConfigPageOptionsMenu(ResourceId id, Element* parent, kiln::config::Config* config, bool description_is_markup);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageOptionsMenu"; }
    void set_description(const std::string& text);
    void process_config_updates();

    kiln::config::Config* const config;
    const bool description_is_markup;
    std::vector<ConfigOptionElement*> rows;
    // The scrolling list that holds the headings, rows and option buttons, in page order.
    Element* list = nullptr;
    Element* description_element = nullptr;
    std::string focused_option;
    std::string description_text;
    Button* apply_button = nullptr;

private:
    void render_config_options();
    void render_confirmation_footer();
    void follow_pending_changes();

    OptionFocusCallback on_focus_;
    OptionValueCallback on_change_;
};

// Keeps a page's height within the modal's body, so long pages scroll instead of growing past it.
void keep_within_modal(ConfigPage* page);

}  // namespace kilnui
