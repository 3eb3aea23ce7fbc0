// The controls tab's page: a player's bindings, seen and changed. Single player: the page edits one of
// the two single-player profiles, chosen with a device toggle in the footer. Multiplayer: a row of player
// cards with "Assign players"; "Edit Profile" on a card shows that player's bindings under "Editing: "
// with "Go back". Bindings, profiles, players and the capture of a new binding belong to the input
// library; the page reads and changes them through it and never saves them (leaving the tab does).
// Beside it, the rows of the bindings list: one per game input, with its two binding buttons and a button
// that clears the input (or, for inputs that must stay bound, restores its defaults).
//
// Callers: the controls tab's page builder, with the modal's context open; the input layer asks the live
// page to render again through request_controls_rerender.
// Threads: the page and its rows live on the present thread under the UI mutex. request_rerender only
// raises an atomic generation that the page compares at its next Update; request_controls_rerender takes
// the UI mutex, under which the destructor withdraws the live page, so it never reaches a page being
// destroyed.
// Failures: actions on a player slot without a device change nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"
#include "kilninput/vocabulary.hpp"
#include "widgets/config_page.hpp"

namespace kilnui {

class BindingButton;
class Button;
class IconToggle;
class Label;
class PlayerCard;

struct GameInputContext {
    std::string name;
    std::string description;
    kilninput::GameInput input = kilninput::GameInput::Y_AXIS_POS;
    bool can_unbind = true;
};

struct GameInputGroup {
    std::string title;
    std::vector<GameInputContext> inputs;
};

// An invisible margin around its parent: scrolling it into view brings the parent and `extent` dp around
// it into sight.
class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId id, Element* parent, float extent);
    std::string_view get_type_name() override { return "ScrollBuffer"; }
};

class GameInputRowsWrapper : public Element {
public:
    GameInputRowsWrapper(ResourceId id, Element* parent, const std::string& title, bool is_menu_group);
    std::string_view get_type_name() override { return "GameInputRowsWrapper"; }
    const bool is_menu_group;
};

class GameInputRow : public Element {
public:
    GameInputRow(ResourceId id, Element* parent, const GameInputContext& context, std::function<void()> on_active,
                 std::function<void(kilninput::GameInput, int)> on_bind,
                 std::function<void(kilninput::GameInput, bool)> on_clear);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameInputRow"; }
    // Ends both buttons' recording display and redraws the slots whose binding changed.
    void update_bindings(const std::vector<kilninput::InputField>& bindings);

    const kilninput::GameInput input;
    std::vector<kilninput::InputField> shown_bindings;
    ScrollBuffer* scroll_buffer = nullptr;
    std::vector<BindingButton*> binding_buttons;
    // The trash button, or the reset button for an input that cannot be unbound.
    Element* clear_button = nullptr;

private:
    void set_active(bool active);

    Style active_style_;
    std::function<void()> on_active_;
};

class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId id, Element* parent);
    ~ConfigPageControls() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageControls"; }
    void request_rerender() { requested_generation_.fetch_add(1); }

    // For tests: what the page shows.
    bool is_multiplayer() const { return multiplayer_; }
    bool is_editing() const { return editing_; }
    int get_edited_profile() const { return edited_profile_; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards_; }
    const std::vector<GameInputRowsWrapper*>& get_row_wrappers() const { return row_wrappers_; }
    const std::vector<GameInputRow*>& get_rows() const { return rows_; }
    IconToggle* get_device_toggle() const { return device_toggle_; }
    Element* get_description() const { return description_; }
    Label* get_editing_label() const { return editing_label_; }
    Button* get_go_back_button() const { return go_back_button_; }
    Button* get_assign_button() const { return assign_button_; }
    Button* get_reset_button() const { return reset_button_; }

private:
    void render_header();
    void render_body();
    void render_body_players();
    void render_control_mappings();
    void render_footer();
    void collect_game_inputs();
    void update_control_mappings();
    const GameInputContext* find_game_input(kilninput::GameInput input) const;
    kilninput::InputDevice edited_device_kind() const;

    void go_back();
    void edit_profile(int player);
    void select_profile(int player, int profile);

    int32_t rendered_generation_ = 0;
    std::atomic<int32_t> requested_generation_{0};
    int32_t edited_player_ = 0;
    int32_t edited_profile_ = -1;
    uint64_t card_count_ = 1;
    bool multiplayer_ = false;
    bool editing_ = true;
    bool keyboard_ = false;
    bool awaiting_scan_ = false;
    bool scanned_menu_input_ = false;
    bool focus_first_binding_ = false;
    bool focus_edited_card_ = false;
    GameInputGroup game_inputs_;
    GameInputGroup menu_inputs_{"Menu Inputs", {}};
    std::vector<PlayerCard*> player_cards_;
    std::vector<GameInputRowsWrapper*> row_wrappers_;
    std::vector<GameInputRow*> rows_;
    IconToggle* device_toggle_ = nullptr;
    Element* description_ = nullptr;
    Label* editing_label_ = nullptr;
    std::string editing_text_;
    Button* go_back_button_ = nullptr;
    Button* assign_button_ = nullptr;
    Button* reset_button_ = nullptr;
};

// Asks the live controls page, when one exists, to render again at its next Update. Any thread.
void request_controls_rerender();
// The live controls page, or null. Read it under the UI mutex.
ConfigPageControls* get_live_controls_page();

}  // namespace kilnui
