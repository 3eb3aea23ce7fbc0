// The dialog in front of local multiplayer's player assignment: one compact player card per player slot,
// refreshed every UI frame from the input library's assignment state, and the buttons "Keep players",
// "Retry" (or "Reassign") and "Confirm". The assignment itself (which device joins, the pending table,
// taking it over) belongs to the input library; the modal only starts, restarts, confirms or cancels it.
//
// Callers: the UI's start-up (init_assign_players_modal, once), the controls page's "Assign players"
// button (open, on the present thread with the settings modal's context open), the input library when
// the flow ends (close, from the main thread).
// Threads: open and close change the modal only with its own context open, which takes the UI mutex
// first; whatever context the caller had open is open again afterwards.
// Failures: open and close do nothing before the modal exists; a MenuAction event whose payload is not
// a menu action throws std::bad_variant_access.
#pragma once

#include <vector>

#include "core/element.hpp"
#include "core/ui_context.hpp"

namespace kilnui {

class Button;
class Document;
class PlayerCard;

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId id, Element* parent);
    ~AssignPlayersModal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "AssignPlayersModal"; }

    void create_player_cards();
    void update_buttons();
    void set_focus_sink_active(bool active);
    void set_open(bool open) { is_open_ = open; }

    bool is_open() const { return is_open_; }
    Element* get_focus_sink() const { return focus_sink_; }
    Element* get_player_cards_container() const { return player_cards_container_; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards_; }
    Button* get_keep_button() const { return keep_button_; }
    Button* get_retry_button() const { return retry_button_; }
    Button* get_confirm_button() const { return confirm_button_; }

private:
    bool is_open_ = false;
    Element* player_cards_container_ = nullptr;
    Element* focus_sink_ = nullptr;
    std::vector<PlayerCard*> player_cards_;
    Button* keep_button_ = nullptr;
    Button* retry_button_ = nullptr;
    Button* confirm_button_ = nullptr;
};

void init_assign_players_modal();
void open_assign_players_modal();
void close_assign_players_modal();
ContextId get_assign_players_context();
// Null before init_assign_players_modal and after the modal's context ends.
AssignPlayersModal* get_assign_players_modal();

}  // namespace kilnui
