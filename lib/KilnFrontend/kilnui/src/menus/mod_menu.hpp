// The mod menu: the page of the settings modal's "mods" tab. It lists the selected game's installed mods
// in load order, shows the selected mod's details, enables and disables mods, reorders them by dragging
// an entry, installs mod files chosen in a file dialog, rescans the mods folder, opens the mods folder in
// the system's file browser and opens a mod's configuration in a modal of its own.
//
// Callers: the mods tab's page builder (with the settings modal's context open on the present thread
// under the UI mutex), the mod installer (update_mod_list), the event pump (queue_mod_menu_update).
// update_mod_list and queue_mod_menu_update may run on any thread holding no context or the settings
// modal's: they open that context for the call. The install dialog runs on a thread of its own so
// frames go on while it is open. The mod queries take the mod context's lock themselves.
// Failures: creating a menu before the launcher set the game mod id throws std::runtime_error; a
// selection that names no entry counts as none. Installer errors are shown by drop_files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/element.hpp"
#include "kiln/config.hpp"
#include "kiln/mods/mod_records.hpp"

namespace kilnui {

class Button;
class Container;
class IconButton;
class Modal;
class ModDetailsPanel;
class ModEntryButton;
class ModEntrySpacer;
class ModEntryView;
class ScrollContainer;

// What the mod menu asks of the rest of the program; the defaults are the program's own, tests replace them.
struct ModMenuServices {
    // Runs the install dialog and the installation; by default on a detached thread.
    std::function<void(std::function<void()> work)> run_dialog;
    std::function<void(const std::list<std::filesystem::path>& files)> install_files;
};
ModMenuServices default_mod_menu_services();
void set_mod_menu_services(ModMenuServices services);

class ModMenu : public Element {
public:
    // The height a spacer opens to while an entry is dragged, in dp.
    static constexpr float kDropGap = 128.0f;

    ModMenu(ResourceId id, Element* parent);
    ~ModMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModMenu"; }

    void refresh_mods(bool scan_mods);
    void create_mod_list();
    void mod_selected(int32_t index);
    void mod_dragged(uint32_t index, EventDrag drag);
    void mod_toggled(bool enabled);
    void open_install_dialog();
    void mod_configure_requested();
    bool apply_texture_pack_option(const kiln::config::ConfigOption& option, const kiln::config::OptionValue& value);
    void request_rebuild(bool scan_mods);

    Container* get_body() const { return body_; }
    ScrollContainer* get_list() const { return list_; }
    ModDetailsPanel* get_details_panel() const { return details_panel_; }
    Container* get_empty_state() const { return empty_state_; }
    Button* get_install_button() const { return install_button_; }
    IconButton* get_refresh_button() const { return refresh_button_; }
    Button* get_open_folder_button() const { return open_folder_button_; }
    ModEntryView* get_drag_view() const { return drag_view_; }
    int32_t get_selected_mod() const { return selected_mod_; }
    uint32_t get_drag_target() const { return drag_target_; }
    const std::vector<ModEntryButton*>& get_entries() const { return mod_entry_buttons_; }
    const std::vector<ModEntrySpacer*>& get_spacers() const { return mod_entry_spacers_; }
    const std::vector<kiln::mods::ModDetails>& get_mod_details() const { return mod_details_; }
    const std::unordered_set<std::string>& get_loaded_thumbnails() const { return loaded_thumbnails_; }

private:
    bool names_entry(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < mod_details_.size(); }
    bool is_shown_enabled(const std::string& mod_id) const;
    void fill_entry(size_t index);
    // The spacer that shows drop position `position` while entry `dragged` is away from the list.
    ModEntrySpacer* spacer_for(uint32_t dragged, uint32_t position) const;
    void on_config_modal_closed();

    Container* body_ = nullptr;
    Container* list_column_ = nullptr;
    ScrollContainer* list_ = nullptr;
    ModDetailsPanel* details_panel_ = nullptr;
    Container* empty_state_ = nullptr;
    Container* footer_ = nullptr;
    Button* install_button_ = nullptr;
    IconButton* refresh_button_ = nullptr;
    Button* open_folder_button_ = nullptr;
    int32_t selected_mod_ = -1;
    std::vector<ModEntryButton*> mod_entry_buttons_;
    std::vector<ModEntrySpacer*> mod_entry_spacers_;
    std::vector<float> entry_offsets_;
    ModEntryView* drag_view_ = nullptr;
    float drag_start_x_ = 0.0f;
    float drag_start_y_ = 0.0f;
    float drag_entry_left_ = 0.0f;
    float drag_entry_top_ = 0.0f;
    uint32_t drag_target_ = 0;
    std::vector<kiln::mods::ModDetails> mod_details_;
    std::unordered_set<std::string> loaded_thumbnails_;
    std::string game_mod_id_;
    bool rebuild_requested_ = false;
    bool rescan_requested_ = false;
};

// The one mod menu, or null.
ModMenu* get_mod_menu();
// The modal a mod's configuration is shown in; null until first needed.
Modal* get_mod_config_modal();
// Asks the mod menu, when there is one, to rebuild its list at its next update (rescanning the mods
// folder first when `scan_mods` is set and no game has started). Without a menu a rescan asked for
// happens at once, on the calling thread.
void update_mod_list(bool scan_mods);
// Queues an update of the mod menu, when there is one; the event pump calls it once a game has started.
void queue_mod_menu_update();
// Opens the mods folder in the system's file browser.
void show_mods_folder();

namespace mod_menu_testing {
// Forgets the menu and the configuration modal, whose context the test's UI owns and ends.
void reset();
}  // namespace mod_menu_testing

}  // namespace kilnui
