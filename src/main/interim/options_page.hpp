// Stand-in for the menus' options page until the menus arrive: the page a configuration tab of the
// settings modal shows, with one row (menus/config_option_rows.hpp) per on/off or enumeration option
// of a kiln::config::Config, the headings registered with set_option_header above their options, and a
// panel beside the list with the description of the option under the focus or the pointer. Rows never
// write the configuration: the page does, through set_option_value, so a change reaches the option's
// change callback at once. Number and text options and configurations that require confirmation have no
// place here yet (no tab built on this page has them); such options get no row. The menus replace this
// file.
//
// Callers: the settings modal's page builders (add_config_page_tab), with the modal's UI context open.
// Threads: the UI's, under its context like every element. The configuration outlives the page.
// Failures: an option index the configuration does not know throws std::out_of_range while a row is
// built; a queued update for an option without a row is dropped with a line on the developer log.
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

class TabbedModal;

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
    // The scrolling list that holds the headings and the rows, in page order.
    Element* list = nullptr;
    Element* description_element = nullptr;
    std::string focused_option;
    std::string description_text;

private:
    void render_config_options();
};

namespace config {

// Adds the tab of a registered configuration (titled with the configuration's name) to the settings
// modal: its page is built each time the tab becomes current, and the configuration is saved each time
// the tab is left. Throws std::runtime_error for an id that is not registered.
void add_config_page_tab(TabbedModal& modal, const std::string& config_id);

}  // namespace config

}  // namespace kilnui
