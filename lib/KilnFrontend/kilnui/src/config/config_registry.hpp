// The settings menu's backbone: the process-wide registry of configurations and tabs, the buttons and
// headings that option pages show beside options, loading every configuration once, and the
// configuration modal (a tabbed modal with one tab per registered tab, a Quit and a close button).
//
// Calling order: every registration (create_config_tab, add_tab, set_option_button, set_option_header),
// then finalize once, then init_modal once, then any number of open_modal, open_tab, get_modal and
// get_modal_context.
// Threads: registration and finalize on the main thread before the runtime starts; init_modal on the Gfx
// Thread during UI start-up; the tab callbacks on the present thread under the UI mutex. open_tab and
// open_modal take the UI mutex themselves, so the main thread (dropped files) may call them between
// frames. After init_modal the registries are only read.
// Failures: every misuse throws std::runtime_error with a fixed text naming the missing step, before
// anything changes. Configurations are owned by the registry and never move once registered.
#pragma once

#include <functional>
#include <string>

#include "core/ui_context.hpp"
#include "kiln/config.hpp"
#include "widgets/modal.hpp"

namespace kilnui::config {

struct OptionButton {
    std::string label;
    std::function<void()> on_pressed;
};

struct OptionHeader {
    std::string title;
    std::string description;
};

// Registers a configuration stored as `id` + ".json" and a tab of the same title and id whose page is the
// configuration's options page. A configuration without confirmation is saved whenever its tab is left;
// one with confirmation asks to apply or discard unapplied changes before its tab is left.
kiln::config::Config& create_config_tab(const std::string& title, const std::string& id, bool requires_confirmation);
// A tab with a page of its own; `can_close` and `on_close` may be empty.
void add_tab(const std::string& title, const std::string& id, std::function<void(ContextId, Element*)> create_page,
             std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);
// The first configuration registered with `id`; throws "Could not find config with ID '<id>'.".
kiln::config::Config& get_config(const std::string& id);

// A button below the option of this id, in whichever configuration has it; a second call replaces it.
void set_option_button(const std::string& option_id, const std::string& label, std::function<void()> on_pressed);
// Null when the option has no button. Valid until the next set_option_button.
const OptionButton* get_option_button(const std::string& option_id);
// A heading above one option of one configuration; a second call for the same pair replaces it.
void set_option_header(const std::string& config_id, const std::string& option_id, const std::string& title,
                       const std::string& description);
const OptionHeader* get_option_header(const std::string& config_id, const std::string& option_id);

// Loads every configuration (registration order), then the input bindings from controls.json in the
// application folder. A second call throws "Configurations have already been loaded.".
void finalize();
// Builds the modal, hidden, in a UI context of its own, with the registered tabs in registration order.
void init_modal();
void open_modal();
// Makes the tab of `id` current; an id without a tab changes nothing.
void open_tab(const std::string& id);
TabbedModal* get_modal();
ContextId get_modal_context();

namespace registry_testing {
// Forgets every configuration, tab, button, heading and flag, and the modal (whose context the test's UI
// owns and ends).
void reset();
size_t option_header_count();
}  // namespace registry_testing

}  // namespace kilnui::config
