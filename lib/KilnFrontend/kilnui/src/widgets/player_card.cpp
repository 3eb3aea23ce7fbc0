/*
 * Builds one player's card and keeps it in step with the input library's player slots. The
 * constructor lays out the frame and, on a full card, fills the profile list and the edit button
 * from the slot as it stands at that moment. Live changes come through refresh(), which has
 * update_device_icon() pick the icon and record icon_state_, then derives spin, scale, colours and
 * the keyboard pill from that state and fresh queries. The user's choices leave through the two
 * public callbacks, while process_event() handles requested focus and scrolling.
 */
#include "widgets/player_card.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/select.hpp"

namespace kilnui {

using kilninput::InputDevice;

PlayerCard::PlayerCard(ResourceId id, Element* parent, int player_index, bool compact)
    : Element(id, parent, event_bit(EventType::Focus), "div"), player_(player_index), compact_(compact) {
    const float side = compact ? 128.0f : 256.0f;
    const float icon = compact ? 64.0f : 128.0f;
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_width(side);
    set_height_auto();
    set_gap(8.0f);
    ContextId context = get_current_context();
    // player_index counts from zero, so index 0 reads "Player 1" on a full card and "P1" on a
    // compact one.
    const std::string number = std::to_string(player_index + 1);
    if (!compact) {
        set_as_navigation_container(NavigationType::GridVertical);
        set_padding_top(64.0f);
        set_padding_bottom(64.0f);
        context.create_element<Label>(this, "Player " + number, LabelStyle::Normal);
    }
    box_ = context.create_element<Element>(this, 0u, std::string("div"));
    box_->set_display(Display::Flex);
    box_->set_position(Position::Relative);
    box_->set_flex_direction(FlexDirection::Column);
    box_->set_align_items(AlignItems::Center);
    box_->set_justify_content(JustifyContent::Center);
    box_->set_width(side);
    box_->set_height(side);
    box_->set_border_color(ThemeColor::BorderSoft);
    box_->set_border_width(kBorderWidth);
    box_->set_border_radius(8.0f);
    box_->set_background_color(ThemeColor::Transparent);
    if (compact) {
        auto* tag = context.create_element<Label>(box_, "P" + number, LabelStyle::Small);
        tag->set_position(Position::Absolute);
        tag->set_top(8.0f);
        tag->set_left(8.0f);
        tag->set_color(ThemeColor::TextDim);
    }
    // The source given here is a placeholder: every path of update_device_icon() that shows the
    // icon sets its own source first.
    device_icon_ = context.create_element<Svg>(box_, "icons/RecordBorder.svg");
    device_icon_->set_width(icon);
    device_icon_->set_height(icon);
    device_icon_->set_color(ThemeColor::TextDim);
    device_icon_->set_display(Display::None);
    // A compact card ends here, so profile_select_ and edit_button_ stay null on it, and its icon
    // stays hidden until the first refresh() or update_device_icon().
    if (compact) return;

    const kilninput::PlayerSlot* slot = kilninput::get_player_slot(player_, false);
    SDL_GameController* controller = slot ? slot->controller : nullptr;
    update_device_icon();
    context.create_element<Label>(this, std::string("Profile"), LabelStyle::Normal)->set_margin_top(8.0f);

    // Every kind other than a controller counts as keyboard, so a card without a device still has
    // a list to show, though a disabled one.
    const InputDevice kind = kilninput::get_player_device_kind(player_, false) == InputDevice::Controller
                                 ? InputDevice::Controller
                                 : InputDevice::Keyboard;
    const int current = kilninput::get_player_profile_index(player_, kind);
    std::vector<SelectOption> options;
    auto add = [&options](int profile) {
        options.push_back({kilninput::get_profile_name(profile), std::to_string(profile), 2});
    };
    // The list runs own profile, sp profile, then the others for this kind of device. A negative
    // own index adds no option. Nothing here removes duplicates, so each profile appears once only
    // as long as get_profiles_for_device() leaves out the first two.
    const int own = kind == InputDevice::Controller ? kilninput::get_controller_profile_index(controller)
                                                    : kilninput::get_keyboard_mp_profile(player_);
    if (own >= 0) add(own);
    add(kind == InputDevice::Controller ? kilninput::get_sp_controller_profile_index()
                                        : kilninput::get_sp_keyboard_profile_index());
    for (int profile : kilninput::get_profiles_for_device(kind)) add(profile);

    const bool assigned = kilninput::is_player_assigned(player_, false);
    // The initial choice is passed as a value, not a position: profile index 7 is "7", the same
    // form add() gives the options.
    profile_select_ = context.create_element<SelectField>(this, std::move(options), std::to_string(current));
    profile_select_->set_width(100.0f, Unit::Percent);
    // The callback member is looked up when the choice changes, so an owner may assign it after
    // construction; while it is empty the change goes unreported.
    profile_select_->add_change_callback([this](SelectOption& option, int) {
        const int profile = std::stoi(option.value);
        if (profile_changed_callback) profile_changed_callback(player_, profile);
    });
    profile_select_->set_enabled(assigned);

    edit_button_ = context.create_element<Button>(this, std::string("Edit Profile"), ButtonStyle::Secondary, 48);
    edit_button_->set_width(100.0f, Unit::Percent);
    edit_button_->add_pressed_callback([this] {
        if (edit_profile_callback) edit_profile_callback(player_);
    });
    edit_button_->set_enabled(assigned);
}

// Chooses which slot table the live queries read. The icon and the frame colour must both use this
// answer, or a compact card could show a device in a frame drawn as empty.
bool PlayerCard::pending_table() const { return compact_ && kilninput::is_assigning_players(); }

// Values of icon_state_: 0 hidden, 1 keyboard, 2 controller, 3 an empty slot that waits, 4 the
// empty slot to be filled next. Full cards only reach 0 to 2.
void PlayerCard::update_device_icon() {
    const bool pending = pending_table();
    if (kilninput::is_player_assigned(player_, pending)) {
        const bool keyboard = kilninput::get_player_device_kind(player_, pending) != InputDevice::Controller;
        icon_state_ = keyboard ? 1 : 2;
        device_icon_->set_src(keyboard ? "icons/Keyboard.svg" : "icons/Cont.svg");
        device_icon_->set_display(Display::Block);
    } else if (!compact_) {
        icon_state_ = 0;
        device_icon_->set_display(Display::None);
    } else {
        const bool next = kilninput::is_next_player_to_assign(player_);
        icon_state_ = 3 + (next ? 1 : 0);
        device_icon_->set_src(next ? "icons/RecordSpinner.svg" : "icons/RecordBorder.svg");
        device_icon_->set_display(Display::Block);
    }
}

void PlayerCard::add_multiplayer_pill() {
    // refresh() comes here on every pass while the slot is next, so without this test the pills
    // would pile up.
    if (pill_) return;
    pill_ = get_current_context().create_element<PillButton>(box_, std::string(), std::string("icons/PlusKeyboard.svg"),
                                                             ButtonStyle::Tertiary, 32);
    pill_->set_position(Position::Absolute);
    pill_->set_right(4.0f);
    pill_->set_bottom(4.0f);
    pill_->add_pressed_callback([] { kilninput::assign_keyboard_player(); });
}

void PlayerCard::refresh() {
    // This comes first because the rotation below depends on the icon_state_ it sets.
    update_device_icon();
    float rotation = 0.0f;
    if (icon_state_ == 4) {
        // The time is cut to whole milliseconds: 1.5 s gives 1500, and 1500 * 0.001 * 360 * 0.5 is
        // 270 degrees. In the other states the rotation stays 0, which puts the icon upright again
        // after spinning.
        const int64_t ms = std::llround(ui_time_seconds() * 1e9) / 1'000'000;
        // Half a turn per second.
        rotation = static_cast<float>(static_cast<double>(ms) * 0.001 * 360.0 * 0.5);
    }
    device_icon_->set_rotation(rotation);

    const bool next = kilninput::is_next_player_to_assign(player_);
    if (next) {
        if (kilninput::is_keyboard_assigned()) add_multiplayer_pill();
        // Scrolls only on the refresh where the slot becomes next; doing it each time would keep
        // pulling the view back to this card.
        if (!was_next_) scroll_into_view(true);
    } else if (pill_) {
        // The pointer is cleared together with the element, so a later turn as next slot builds a
        // new pill instead of stopping at the guard in add_multiplayer_pill().
        box_->remove_child(pill_->get_resource_id(), true);
        pill_ = nullptr;
    }
    was_next_ = next;

    auto set_scale = [this](float s) {
        icon_scale_ = s;
        device_icon_->set_scale_2D(s, s);
    };
    if (kilninput::is_player_assigned(player_, pending_table())) {
        box_->set_background_color(ThemeColor::PrimaryA20);
        // The age is cut to whole milliseconds, then turned into seconds. At 125 ms f is 0.125 and
        // g is 0.5, so the scale is 1.075 and the alpha 27 + 200 = 227. From 250 ms on the icon
        // rests at scale 1 and alpha 200.
        const float f = static_cast<float>(kilninput::get_player_assign_age(player_) / 1'000'000) / 1000.0f;
        if (f > 0.0f && f < 0.25f) {
            const float g = 1.0f - 4.0f * f;
            set_scale(0.15f * g + 1.0f);
            device_icon_->set_color(ThemeColor::Text, static_cast<int>(55.0f * g) + 200);
        } else {
            set_scale(1.0f);
            device_icon_->set_color(ThemeColor::Text, 200);
        }
    } else if (next) {
        set_scale(1.1f);
        box_->set_background_color(ThemeColor::PrimaryL, 51);
        device_icon_->set_color(ThemeColor::PrimaryL);
    } else {
        set_scale(1.0f);
        box_->set_background_color(ThemeColor::Transparent);
        device_icon_->set_color(ThemeColor::TextDim);
    }
}

void PlayerCard::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        if (focus_edit_on_update) {
            focus_edit_on_update = false;
            if (edit_button_) {
                // Raised before focus() so that it is already set if the card's focus event
                // arrives during that call. The next active focus event on a full card uses it up.
                focus_from_code_ = true;
                edit_button_->focus();
            }
        }
    } else if (event.type == EventType::Focus) {
        if (!std::get<EventFocus>(event.variant).active || compact_) return;
        scroll_into_view(!focus_from_code_);
        focus_from_code_ = false;
    }
}

}  // namespace kilnui
