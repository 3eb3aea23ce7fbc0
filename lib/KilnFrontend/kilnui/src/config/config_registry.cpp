/*
 * Collects what the configuration modal shows and builds it once. Tabs, configurations, option
 * buttons and option headers are registered first, finalize() then loads the saved values and the
 * controls, and init_modal() creates the modal from the tabs known by then; a tab added later does
 * not appear. Callbacks hold ids and look their configuration up when they run. All of it lives in
 * one file-level registry, which only open_modal() and open_tab() reach under the UI lock taken
 * here.
 */
#include "config/config_registry.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "config/options_page.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_start.hpp"
#include "kiln/start.hpp"
#include "kilninput/controls_file.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/containers.hpp"
#include "widgets/prompt.hpp"

namespace kilnui::config {

namespace {

using kiln::config::Config;

// What init_modal() hands to the modal for one tab. can_close may refuse by returning false, as
// ask_before_leaving() does while its prompt is open.
struct ConfigTab {
    std::string title;
    std::string id;
    std::function<void(ContextId, Element*)> create_page;
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

struct Registry {
    // A deque of owners: a configuration never moves, though callbacks still look it up by id, since a
    // test's reset forgets every one of them.
    std::deque<std::unique_ptr<Config>> configs;
    std::vector<ConfigTab> tabs;
    std::map<std::string, OptionButton> buttons;
    std::map<std::string, std::map<std::string, OptionHeader>> headers;  // by configuration id, then option id
    // Set at the very end of finalize(), so a load that throws leaves it false and init_modal()
    // still refuses to run.
    bool loaded = false;
    // Null until init_modal() has finished; most users go through require_modal(), which throws on
    // null.
    TabbedModal* modal = nullptr;
};
Registry registry;

Config* find_config(const std::string& id) {
    // The first match wins, so ids have to be unique: a second configuration with the same id
    // could not be found.
    for (const auto& config : registry.configs) {
        if (config->id == id) return config.get();
    }
    return nullptr;
}

TabbedModal& require_modal() {
    if (registry.modal == nullptr) throw std::runtime_error("Config modal has not been initialized.");
    return *registry.modal;
}

// A prompt's answer runs with the prompt's context closed; the modal's elements need their own open.
void close_modal_again() {
    if (registry.modal == nullptr) return;
    ScopedContextSwitch switch_contexts;
    registry.modal->get_context().open();
    registry.modal->close();
    registry.modal->get_context().close();
}

bool ask_before_leaving(const std::string& id, const std::string& title, TabCloseContext reason) {
    const Config& config = get_config(id);
    // Nothing to ask when changes need no confirmation or none are pending, so leaving is allowed
    // at once.
    if (!config.requires_confirmation || !config.has_pending_changes()) return true;
    const bool closing = reason == TabCloseContext::CloseModal;
    open_choice_prompt(
        title + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply",
        "Discard",
        [id, closing] {
            // The changes are saved or reverted before the modal is closed again. When the user
            // was only switching tabs, `closing` is false and the answer leaves the modal open.
            get_config(id).save_config();
            if (closing) close_modal_again();
        },
        [id, closing] {
            get_config(id).revert_temp_config();
            if (closing) close_modal_again();
        },
        ButtonStyle::Success, ButtonStyle::Danger, true);
    // The prompt is answered later, so this attempt to leave is refused now and the callbacks
    // finish the job.
    return false;
}

}  // namespace

Config& create_config_tab(const std::string& title, const std::string& id, bool requires_confirmation) {
    // Held by pointer, so the reference returned below stays valid as more configurations are
    // added, until a reset.
    registry.configs.push_back(std::make_unique<Config>(title, id, requires_confirmation));
    Config& config = *registry.configs.back();
    add_tab(
        title, id,
        [id](ContextId context, Element* parent) {
            Config* found = find_config(id);
            if (found == nullptr) {
                throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
            }
            context.create_element<ConfigPageOptionsMenu>(parent, found, true);
        },
        [id, title](TabCloseContext reason) { return ask_before_leaving(id, title, reason); },
        [id](TabCloseContext) {
            Config& found = get_config(id);
            // Configurations without confirmation are saved on leaving. The others are skipped,
            // because closing must not save changes the user has not applied.
            if (!found.requires_confirmation) found.save_config();
        });
    return config;
}

void add_tab(const std::string& title, const std::string& id, std::function<void(ContextId, Element*)> create_page,
             std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close) {
    registry.tabs.push_back(ConfigTab{title, id, std::move(create_page), std::move(can_close), std::move(on_close)});
}

Config& get_config(const std::string& id) {
    Config* config = find_config(id);
    if (config == nullptr) throw std::runtime_error("Could not find config with ID '" + id + "'.");
    return *config;
}

void set_option_button(const std::string& option_id, const std::string& label, std::function<void()> on_pressed) {
    // Keyed by option id alone, so configurations sharing an option id share the button, and a
    // second call replaces the first. Headers are kept per configuration instead.
    registry.buttons[option_id] = OptionButton{label, std::move(on_pressed)};
}

const OptionButton* get_option_button(const std::string& option_id) {
    auto it = registry.buttons.find(option_id);
    return it == registry.buttons.end() ? nullptr : &it->second;
}

void set_option_header(const std::string& config_id, const std::string& option_id, const std::string& title,
                       const std::string& description) {
    registry.headers[config_id][option_id] = OptionHeader{title, description};
}

const OptionHeader* get_option_header(const std::string& config_id, const std::string& option_id) {
    // Uses find() at both levels: operator[] would add empty entries for every option that is
    // merely looked up.
    auto config = registry.headers.find(config_id);
    if (config == registry.headers.end()) return nullptr;
    auto option = config->second.find(option_id);
    return option == config->second.end() ? nullptr : &option->second;
}

void finalize() {
    if (registry.loaded) throw std::runtime_error("Configurations have already been loaded.");
    // Every configuration is loaded before the controls file, and only those registered by now;
    // one created later is not loaded here.
    for (const auto& config : registry.configs) config->load_config(nullptr);
    kilninput::load_controls(kiln::get_app_folder() / "controls.json");
    registry.loaded = true;
}

void init_modal() {
    if (!registry.loaded) {
        throw std::runtime_error("Configurations have not been loaded. Call kilnui::config::finalize() first.");
    }
    if (registry.modal != nullptr) throw std::runtime_error("Config modal has already been initialized.");
    TabbedModal* modal = TabbedModal::create(ModalType::Default);
    // The modal has its own context, which must be open while elements are created in it and
    // closed again before returning. The scoped switch comes first so that the caller's context
    // does not get in the way.
    ScopedContextSwitch switch_contexts;
    ContextId context = modal->get_context();
    context.open();
    // The pages scroll within the modal's body instead of stretching it past the screen.
    modal->body->set_min_height(0.0f);
    for (const ConfigTab& tab : registry.tabs)
        modal->add_tab(tab.title, tab.id, tab.create_page, tab.can_close, tab.on_close);
    auto* quit =
        context.create_element<IconButton>(modal->header->right, std::string("icons/Quit.svg"), ButtonStyle::Basic, 56);
    quit->add_pressed_callback([] {
        // A running game asks before quitting; from the launcher there is no game to lose, so the
        // program quits directly.
        if (kiln::is_game_started()) {
            open_quit_game_prompt();
        } else {
            kiln::quit();
        }
    });
    auto* close =
        context.create_element<IconButton>(modal->header->right, std::string("icons/X.svg"), ButtonStyle::Basic, 56);
    // Looks the modal up when pressed, because registry.modal is not set until the end of this
    // function.
    close->add_pressed_callback([] { require_modal().close(); });
    context.close();
    // Stored last, so an exception while the tabs or buttons are built does not leave a half-built
    // modal registered.
    registry.modal = modal;
}

void open_modal() {
    // Taken before the modal is looked up, so the lookup and the changes to its elements happen
    // under one lock.
    std::lock_guard lock(ui_mutex());
    TabbedModal& modal = require_modal();
    ScopedContextSwitch switch_contexts;
    modal.get_context().open();
    // Over the launcher the panel's translucency only tints; over a running game the frame behind it
    // is the game's, whose bright texts would show through the pages and muddle them.
    if (kiln::is_game_started()) modal.make_panel_opaque();
    modal.open();
    modal.get_context().close();
}

void open_tab(const std::string& id) {
    std::lock_guard lock(ui_mutex());
    if (registry.modal == nullptr) {
        // Without a modal no tab can exist, so the error names the tab asked for rather than the
        // missing initialization.
        throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
    }
    ScopedContextSwitch switch_contexts;
    registry.modal->get_context().open();
    // Only selects the tab; showing the modal is left to open_modal().
    registry.modal->set_current_tab(id);
    registry.modal->get_context().close();
}

// Never returns null: it throws when init_modal() has not run.
TabbedModal* get_modal() { return &require_modal(); }

ContextId get_modal_context() { return require_modal().get_context(); }

namespace registry_testing {
void reset() {
    // Destroys every configuration, so references from create_config_tab() or get_config() must
    // not be used afterwards. It also clears `loaded` and the modal pointer, which lets finalize()
    // and init_modal() run again.
    registry = Registry{};
    general_tabs_testing::reset();
    graphics_tab_testing::reset();
}
size_t option_header_count() {
    size_t count = 0;
    // Sums over configurations: one with three headers and one with a single header give 4.
    for (const auto& [config_id, options] : registry.headers) count += options.size();
    return count;
}
}  // namespace registry_testing

}  // namespace kilnui::config
