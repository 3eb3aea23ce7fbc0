// One player slot of local multiplayer: a square frame showing the device the player uses and, in the
// full form, the player's title, a profile choice and an "Edit Profile" button. Compact cards follow the
// assignment as devices join (a turning spinner on the next slot to fill, a settle when a device lands).
//
// Callers: the controls page (full cards, rebuilt at every render) and the assign-players modal (compact
// cards, refreshed at every update), with their UI context open. All player, device and profile data
// come from the input library. Threads: as any element.
// Failures: an option value that is not a decimal integer makes the profile choice throw from std::stoi
// (the card's own options always hold decimal profile indices).
#pragma once

#include <cstdint>
#include <functional>

#include "core/element.hpp"

namespace kilnui {

class Button;
class PillButton;
class SelectField;
class Svg;

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId id, Element* parent, int player_index, bool compact);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "PlayerCard"; }
    void refresh();
    void update_device_icon();
    void add_multiplayer_pill();

    std::function<void(int player, int profile)> profile_changed_callback;
    std::function<void(int player)> edit_profile_callback;
    bool focus_edit_on_update = false;

    int get_icon_state() const { return icon_state_; }
    Svg* get_device_icon() const { return device_icon_; }
    Element* get_box() const { return box_; }
    PillButton* get_multiplayer_pill() const { return pill_; }
    Button* get_edit_button() const { return edit_button_; }
    SelectField* get_profile_select() const { return profile_select_; }
    // The icon's last scale, for the settle after an assignment.
    float get_icon_scale() const { return icon_scale_; }

private:
    bool pending_table() const;

    Element* box_ = nullptr;
    Svg* device_icon_ = nullptr;
    PillButton* pill_ = nullptr;
    Button* edit_button_ = nullptr;
    SelectField* profile_select_ = nullptr;
    int player_;
    bool compact_;
    int icon_state_ = 0;
    bool was_next_ = false;
    bool focus_from_code_ = false;
    float icon_scale_ = 1.0f;
};

}  // namespace kilnui
