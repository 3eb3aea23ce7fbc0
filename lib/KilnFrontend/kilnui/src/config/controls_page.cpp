/*
 * Builds the settings page on which input bindings are shown and changed, in one of two layouts: a
 * grid of player cards, or a list of inputs with two binding slots each. Single-player mode always
 * shows the list; in multiplayer, editing a card's profile leads to the list and "Go back" returns
 * to the cards. Changes of layout only raise a request counter, and the page's self-repeating
 * Update event compares it and then renders header, body and footer again. Changes of bindings
 * refresh the existing rows in place, and the end of a binding scan is noticed by the same
 * polling. A pointer to the live page, guarded by the UI mutex, lets other threads ask for a new
 * rendering.
 */
#include "config/controls_page.hpp"

#include <map>
#include <mutex>

#include "config/config_registry.hpp"
#include "config/options_page.hpp"
#include "core/theme.hpp"
#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "menus/assign_players_modal.hpp"
#include "widgets/binding_button.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/modal.hpp"
#include "widgets/player_card.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {

namespace {

using kilninput::GameInput;
using kilninput::InputDevice;
using kilninput::InputField;

// Written and cleared on the present thread under the UI mutex; read by other threads under it.
std::atomic<ConfigPageControls*> live_page{nullptr};

// Cards stand in rows of at most this many.
constexpr uint64_t kCardsPerRow = 4;
// The room kept in view around a focused row of the bindings list.
constexpr float kRowScrollMargin = 16.0f;

}  // namespace

// ---- Scroll buffer, wrappers and rows

ScrollBuffer::ScrollBuffer(ResourceId id, Element* parent, float extent) : Element(id, parent, 0, "div", false) {
    // The negative offsets make this box larger than its parent on all sides: around a row 64 high
    // an extent of 16 gives a box 96 high. Scrolling the box into view instead of the row keeps
    // that margin visible. The parent must be positioned, which GameInputRow ensures with
    // Position::Relative.
    set_position(Position::Absolute);
    set_top(-extent);
    set_left(-extent);
    set_right(-extent);
    set_bottom(-extent);
    // The box overlaps the neighbouring rows and must not catch the mouse meant for them.
    set_pointer_events(PointerEvents::None);
}

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId id, Element* parent, const std::string& title,
                                           bool is_menu_group_)
    : Element(id, parent, 0, "div", false), is_menu_group(is_menu_group_) {
    set_display(Display::Block);
    // A group without a title is only a block around its rows.
    if (title.empty()) return;
    Label* label = get_current_context().create_element<Label>(this, title, Typography::Label);
    label->set_margin_top(24.0f);
    label->set_margin_left(20.0f);
    label->set_margin_bottom(8.0f);
    label->set_color(ThemeColor::PrimaryL);
}

// A row holds two binding buttons and one button at the end, whose kind depends on whether the
// input may be left unbound. The row changes no binding itself: it passes the input and the slot
// to `on_bind`, and the input and a reset flag to `on_clear`.
GameInputRow::GameInputRow(ResourceId id, Element* parent, const GameInputContext& context,
                           std::function<void()> on_active, std::function<void(GameInput, int)> on_bind,
                           std::function<void(GameInput, bool)> on_clear)
    : Element(id, parent, events(EventType::Focus, EventType::Hover), "div", false),
      input(context.input),
      on_active_(std::move(on_active)) {
    ContextId ui = get_current_context();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(64.0f);
    set_padding_top(4.0f);
    set_padding_right(16.0f);
    set_padding_bottom(4.0f);
    set_padding_left(20.0f);
    set_border_radius(8.0f);
    set_background_color(ThemeColor::Transparent);
    // The style is handed over by address and is therefore a member of the row. set_active
    // switches it by the name given here, so the two names must stay the same.
    active_style_.set_background_color(ThemeColor::ElevatedSoft);
    add_style(&active_style_, "cont_opt_active");

    Label* name = ui.create_element<Label>(this, context.name, Typography::Heading4);
    name->set_flex(2.0f, 1.0f, 300.0f, Unit::Percent);
    name->set_height_auto();

    Element* box = ui.create_element<Element>(this, 0u, std::string("div"));
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex(2.0f, 1.0f, 400.0f, Unit::Percent);
    box->set_flex_direction(FlexDirection::Row);
    box->set_align_items(AlignItems::Center);
    box->set_justify_content(JustifyContent::SpaceBetween);
    box->set_width(100.0f, Unit::Percent);
    box->set_height(56.0f);
    box->set_padding_right(12.0f);
    box->set_padding_left(4.0f);
    box->set_gap(4.0f);
    // The count of two slots is repeated in shown_bindings, update_bindings and the page's
    // update_control_mappings, so all of them have to change together.
    for (int slot = 0; slot < 2; slot++) {
        auto* button = ui.create_element<BindingButton>(box, std::string());
        // The input and the slot are captured as copies, so each button reports its own slot, 0 or
        // 1.
        button->add_pressed_callback([on_bind, input = input, slot] { on_bind(input, slot); });
        binding_buttons.push_back(button);
    }
    binding_buttons[0]->set_as_primary_focus(true);

    // False asks for the bindings to be cleared. An input that must stay bound gets a reset button
    // instead, which passes true to restore its defaults.
    if (context.can_unbind) {
        auto* trash = ui.create_element<IconButton>(this, std::string("icons/Trash.svg"), ButtonStyle::Danger, 56);
        trash->add_pressed_callback([on_clear, input = input] { on_clear(input, false); });
        clear_button = trash;
    } else {
        auto* reset = ui.create_element<IconButton>(this, std::string("icons/Reset.svg"), ButtonStyle::Warning, 56);
        reset->add_pressed_callback([on_clear, input = input] { on_clear(input, true); });
        clear_button = reset;
    }
    // Matches the empty texts the buttons were created with, so the first update_bindings writes
    // only the slots that have a binding.
    shown_bindings.assign(2, InputField{});
    scroll_buffer = ui.create_element<ScrollBuffer>(this, kRowScrollMargin);
    // The focus lands on the binding and clear buttons, never on the row.
    listen_for_focus_within([this](bool gained) {
        set_active(gained);
        scroll_buffer->scroll_into_view(false);
    });
}

void GameInputRow::set_active(bool active) {
    set_style_enabled("cont_opt_active", active);
    // Only becoming active is reported, so the page's description keeps the text of the last
    // active row when focus or mouse leaves it.
    if (active && on_active_) on_active_();
}

void GameInputRow::process_event(const Event& event) {
    if (event.type == EventType::Focus) {
        set_active(std::get<EventFocus>(event.variant).active);
        scroll_buffer->scroll_into_view(false);
    } else if (event.type == EventType::Hover) {
        // Hovering highlights the row like focus does but does not scroll, so the list does not
        // move under the mouse.
        set_active(std::get<EventHover>(event.variant).active);
    }
}

void GameInputRow::update_bindings(const std::vector<InputField>& bindings) {
    // A list shorter than two leaves the remaining slots untouched.
    for (size_t slot = 0; slot < 2 && slot < bindings.size(); slot++) {
        // Recording is ended before the comparison, because a scan can end with the binding it
        // started with, and the button would then stay in its recording state.
        binding_buttons[slot]->set_recording(false);
        if (bindings[slot] == shown_bindings[slot]) continue;
        binding_buttons[slot]->set_binding_text(kilninput::get_binding_display_name(bindings[slot]));
        shown_bindings[slot] = bindings[slot];
    }
}

// ---- Page

ConfigPageControls::ConfigPageControls(ResourceId id, Element* parent)
    : ConfigPage(id, parent, 0),
      card_count_(static_cast<uint64_t>(kilninput::get_max_players())),
      multiplayer_(!kilninput::is_single_player_mode()),
      editing_(!multiplayer_) {
    {
        // The lock covers only the publishing of the pointer and is released before the page is
        // rendered.
        std::lock_guard lock(ui_mutex());
        live_page.store(this);
    }
    set_as_navigation_container(NavigationType::Vertical);
    keep_within_modal(this);
    render_header();
    render_body();
    render_footer();
    // The page polls from its first Update on: scans that end and re-render requests.
    queue_update();
}

// The pointer is cleared only if it still names this page. When a newer page has been built before
// this one is destroyed, the newer one stays registered.
ConfigPageControls::~ConfigPageControls() {
    std::lock_guard lock(ui_mutex());
    ConfigPageControls* self = this;
    live_page.compare_exchange_strong(self, nullptr);
}

void ConfigPageControls::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    // The page finds out that a scan has ended by asking: one was started from here and none is
    // running now. Clearing the flag first makes the refresh run once per scan.
    if (awaiting_scan_ && !kilninput::is_scanning_binding()) {
        awaiting_scan_ = false;
        update_control_mappings();
        if (scanned_menu_input_) {
            // The hints bar shows the menu inputs' glyphs, one of which has just changed.
            if (TabbedModal* modal = config::get_modal()) modal->render_action_hints();
        }
    }
    // The counter is read once and that value is remembered, so several requests between two
    // updates cost one rendering: requested 3 against rendered 1 renders once and stores 3. A
    // request that arrives after the read differs again at the next Update.
    const int32_t requested = requested_generation_.load();
    if (requested != rendered_generation_) {
        rendered_generation_ = requested;
        render_header();
        render_body();
        render_footer();
    }
    // Each Update queues the next one; without this the polling would stop after the first.
    queue_update();
}

// In multiplayer the device is the one the edited player holds, which can be None. In
// single-player mode it follows the toggle in the footer.
InputDevice ConfigPageControls::edited_device_kind() const {
    if (multiplayer_) return kilninput::get_player_device_kind(edited_player_, false);
    return keyboard_ ? InputDevice::Keyboard : InputDevice::Controller;
}

// The label and the two buttons are created when first needed and afterwards only shown or hidden,
// so repeated renderings add no second callback. Only one of "Go back" and "Assign players" is
// visible at a time.
void ConfigPageControls::render_header() {
    if (!multiplayer_) {
        hide_header();
        return;
    }
    ContextId ui = get_current_context();
    ConfigHeaderFooter* bar = show_header();
    bar->set_as_navigation_container(NavigationType::Horizontal);
    if (editing_) {
        const std::string text = "Editing: " + kilninput::get_profile_name(edited_profile_);
        if (editing_label_ == nullptr) {
            editing_label_ = ui.create_element<Label>(bar->left, text, LabelStyle::Large);
        } else if (text != editing_text_) {
            editing_label_->set_text(text);
        }
        editing_text_ = text;
        editing_label_->unhide();
        if (go_back_button_ == nullptr) {
            go_back_button_ = ui.create_element<Button>(bar->right, std::string("Go back"), ButtonStyle::Tertiary);
            go_back_button_->add_pressed_callback([this] { go_back(); });
            go_back_button_->set_as_primary_focus(true);
        }
        go_back_button_->unhide();
        if (assign_button_ != nullptr) assign_button_->hide();
    } else {
        if (editing_label_ != nullptr) editing_label_->hide();
        if (assign_button_ == nullptr) {
            assign_button_ = ui.create_element<Button>(bar->right, std::string("Assign players"), ButtonStyle::Primary);
            assign_button_->add_pressed_callback([] {
                // A new assignment is started only while players are missing; otherwise the modal
                // opens on the existing assignment.
                if (!kilninput::has_minimum_players()) kilninput::start_player_assignment();
                open_assign_players_modal();
            });
            assign_button_->set_as_primary_focus(true);
        }
        if (go_back_button_ != nullptr) go_back_button_->hide();
        assign_button_->unhide();
    }
}

void ConfigPageControls::render_body() {
    if (multiplayer_ && !editing_) {
        // The right column holds the description of the active input, which the cards do not need.
        body->right->set_display(Display::None);
        render_body_players();
        return;
    }
    body->right->set_display(Display::Flex);
    body->set_as_navigation_container(NavigationType::Horizontal);
    render_control_mappings();
    // This destroys the previous description element, so description_ is given its successor right
    // away; the rows' callbacks write through that pointer.
    body->right->clear_children();
    description_ = get_current_context().create_element<Element>(body->right, 0u, std::string("p"), true);
    description_->set_text("");
}

void ConfigPageControls::render_body_players() {
    ContextId ui = get_current_context();
    body->set_as_navigation_container(NavigationType::Horizontal);
    body->set_max_height(100.0f, Unit::Percent);
    Element* column = body->left;
    // Clearing the column destroys its rows, wrappers and cards, so the lists of pointers to them
    // are emptied along with it.
    column->clear_children();
    rows_.clear();
    row_wrappers_.clear();
    player_cards_.clear();
    column->set_display(Display::Block);
    column->set_padding_top(0.0f);
    column->set_padding_bottom(0.0f);
    column->set_padding_right(64.0f);
    column->set_padding_left(64.0f);
    column->set_as_navigation_container(NavigationType::GridVertical);
    column->set_position(Position::Relative);
    column->set_height_auto();
    column->set_max_height(100.0f, Unit::Percent);
    column->set_overflow_y(Overflow::Auto);
    // Without a card no row is created, and the access to `row` after the loop would go through a
    // null pointer.
    if (card_count_ == 0) return;
    Element* row = nullptr;
    for (uint64_t c = 0; c < card_count_; c++) {
        // With six players rows begin at card 0 and card 4, holding four cards and two.
        if (c % kCardsPerRow == 0) {
            row = ui.create_element<Element>(column, 0u, std::string("div"));
            row->set_as_navigation_container(NavigationType::GridHorizontal);
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::Center);
            row->set_align_items(AlignItems::Center);
            row->set_width(100.0f, Unit::Percent);
            row->set_height_auto();
            row->set_gap(64.0f);
            row->set_margin_bottom(-64.0f);
        }
        auto* card = ui.create_element<PlayerCard>(row, static_cast<int>(c), false);
        card->profile_changed_callback = [this](int player, int profile) { select_profile(player, profile); };
        card->edit_profile_callback = [this](int player) { edit_profile(player); };
        if (c == 0) card->set_as_primary_focus(true);
        player_cards_.push_back(card);
    }
    // Each row was given a negative bottom margin when it was created; the last one has no row
    // after it and gets 0.
    row->set_margin_bottom(0.0f);
    // Set by go_back and used once, so that the focus returns to the card whose profile was
    // edited. The index is checked because edited_player_ need not match a card of this rendering.
    if (focus_edited_card_) {
        focus_edited_card_ = false;
        if (edited_player_ >= 0 && edited_player_ < static_cast<int32_t>(player_cards_.size())) {
            PlayerCard* card = player_cards_[static_cast<size_t>(edited_player_)];
            // The card takes the focus in its own Update, which is queued here.
            card->focus_edit_on_update = true;
            card->queue_update();
        }
    }
}

// Builds the list from scratch: it collects the inputs, creates a wrapper per group and a row per
// input, and leaves it to update_control_mappings to fill in the bindings.
void ConfigPageControls::render_control_mappings() {
    ContextId ui = get_current_context();
    Element* column = body->left;
    column->clear_children();
    player_cards_.clear();
    column->set_display(Display::Block);
    column->set_padding(0.0f);
    column->set_as_navigation_container(NavigationType::Vertical);
    column->set_position(Position::Relative);
    column->set_height(100.0f, Unit::Percent);
    column->set_max_height(100.0f, Unit::Percent);
    column->set_overflow_y(Overflow::Auto);
    Element* scroll = ui.create_element<Element>(column, 0u, std::string("div"));
    scroll->set_display(Display::Block);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_max_height(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    scroll->set_as_navigation_container(NavigationType::GridVertical);
    scroll->set_padding_left(8.0f);
    scroll->set_padding_right(8.0f);

    rows_.clear();
    collect_game_inputs();
    if (!multiplayer_) {
        edited_profile_ =
            keyboard_ ? kilninput::get_sp_keyboard_profile_index() : kilninput::get_sp_controller_profile_index();
    }
    row_wrappers_.clear();
    // The description is looked up by input when a row becomes active, not kept as a pointer,
    // because collect_game_inputs refills the groups. It is null until the first rendering of the
    // body has created the element.
    auto on_active = [this](GameInput input) {
        if (description_ == nullptr) return;
        const GameInputContext* found = find_game_input(input);
        description_->set_text(found != nullptr ? found->description : std::string());
    };
    // The scan's result is not awaited here; process_event picks it up. Whether a menu input is
    // being bound is noted now, since the input itself is not kept for later.
    auto on_bind = [this](GameInput input, int slot) {
        kilninput::start_binding_scan(edited_player_, input, slot, edited_device_kind());
        awaiting_scan_ = true;
        scanned_menu_input_ = kilninput::is_menu_input(input);
    };
    auto on_clear = [this](GameInput input, bool reset) {
        if (reset) {
            // Defaults differ between devices, so a reset needs the device kind; clearing works on
            // the profile alone.
            kilninput::reset_input_bindings(edited_profile_, edited_device_kind(), input);
        } else {
            kilninput::clear_input_bindings(edited_profile_, input);
        }
        update_control_mappings();
    };
    // The menu group comes last, which update_control_mappings relies on. A group whose inputs are
    // all hidden gets no wrapper and so no title.
    for (const GameInputGroup* group : {&game_inputs_, &menu_inputs_}) {
        if (group->inputs.empty()) continue;
        auto* wrapper = ui.create_element<GameInputRowsWrapper>(scroll, group->title, group == &menu_inputs_);
        row_wrappers_.push_back(wrapper);
        for (const GameInputContext& context : group->inputs) {
            auto* row = ui.create_element<GameInputRow>(
                wrapper, context, [on_active, input = context.input] { on_active(input); }, on_bind, on_clear);
            row->set_as_navigation_container(NavigationType::GridHorizontal);
            rows_.push_back(row);
        }
    }
    update_control_mappings();
    // Requested by edit_profile and used once. While there are no rows the request stays pending.
    if (focus_first_binding_ && !rows_.empty()) {
        if (!rows_[0]->binding_buttons.empty()) rows_[0]->binding_buttons[0]->focus();
        focus_first_binding_ = false;
    }
}

void ConfigPageControls::render_footer() {
    if (multiplayer_ && !editing_) {
        hide_footer();
        return;
    }
    ContextId ui = get_current_context();
    ConfigHeaderFooter* bar = show_footer();
    bar->set_as_navigation_container(NavigationType::Horizontal);
    bar->left->clear_children();
    // The toggle was destroyed with the left side's children, and in multiplayer none takes its
    // place.
    device_toggle_ = nullptr;
    if (!multiplayer_) {
        device_toggle_ = ui.create_element<IconToggle>(bar->left, "icons/Cont.svg", "icons/Keyboard.svg", true);
        // The state is set before the callback is added, so setting it cannot trigger a refresh.
        device_toggle_->set_checked(keyboard_);
        // Both devices share the same rows, so switching needs no new rendering: the profile, the
        // bindings and the visibility of the menu group are refreshed in place.
        device_toggle_->add_checked_callback([this](bool checked) {
            keyboard_ = checked;
            update_control_mappings();
        });
    }
    bar->right->clear_children();
    reset_button_ = ui.create_element<Button>(bar->right, std::string("Reset to defaults"), ButtonStyle::Warning);
    // Profile and device are read when the button is pressed, so the reset follows the toggle's
    // state at that moment.
    reset_button_->add_pressed_callback([this] {
        kilninput::reset_profile_bindings(edited_profile_, edited_device_kind());
        update_control_mappings();
    });
}

// Refills both groups in ascending order of the input values, leaving out hidden inputs. Pointers
// returned earlier by find_game_input are invalid afterwards.
void ConfigPageControls::collect_game_inputs() {
    game_inputs_.inputs.clear();
    menu_inputs_.inputs.clear();
    for (uint32_t value = 0; value < kilninput::kGameInputCount; value++) {
        const auto input = static_cast<GameInput>(value);
        if (kilninput::is_input_hidden(input)) continue;
        GameInputContext context{kilninput::get_input_name(input), kilninput::get_input_description(input), input,
                                 kilninput::can_unbind_input(input)};
        (kilninput::is_menu_input(input) ? menu_inputs_ : game_inputs_).inputs.push_back(std::move(context));
    }
}

// Brings the existing rows up to date without creating elements: it chooses the profile, shows or
// hides the menu group, sets the outer margins and rereads both slots of each input. While the
// cards are shown there are no rows, and it returns at once.
void ConfigPageControls::update_control_mappings() {
    if (!multiplayer_) {
        edited_player_ = 0;
        edited_profile_ =
            keyboard_ ? kilninput::get_sp_keyboard_profile_index() : kilninput::get_sp_controller_profile_index();
    } else if (!editing_) {
        return;
    }
    for (GameInputRowsWrapper* wrapper : row_wrappers_) {
        wrapper->set_margin_top(0.0f);
        wrapper->set_margin_bottom(0.0f);
        if (wrapper->is_menu_group) {
            // Menu inputs are offered for controllers only.
            const bool keyboard =
                multiplayer_ ? kilninput::get_player_device_kind(edited_player_, false) == InputDevice::Keyboard
                             : keyboard_;
            wrapper->set_display(keyboard ? Display::None : Display::Block);
            // There is at most one menu group and it is the last wrapper, so the margins of all
            // wrappers have been reset by now.
            break;
        }
    }
    // The outer margins go to the first and last visible groups. With a controller the game inputs
    // get the top margin and the menu inputs the bottom one; with a keyboard the menu group is
    // hidden and the game inputs get both.
    GameInputRowsWrapper* first = nullptr;
    GameInputRowsWrapper* last = nullptr;
    for (GameInputRowsWrapper* wrapper : row_wrappers_) {
        if (wrapper->get_display() == Display::None) continue;
        if (first == nullptr) first = wrapper;
        last = wrapper;
    }
    if (first != nullptr) first->set_margin_top(8.0f);
    if (last != nullptr) last->set_margin_bottom(8.0f);
    for (GameInputRow* row : rows_) {
        row->update_bindings({kilninput::get_input_binding(edited_profile_, row->input, 0),
                              kilninput::get_input_binding(edited_profile_, row->input, 1)});
    }
}

// Returns null for an input in neither group, such as a hidden one. The pointer refers into a
// group's vector and is good only until the inputs are collected again.
const GameInputContext* ConfigPageControls::find_game_input(GameInput input) const {
    for (const GameInputGroup* group : {&game_inputs_, &menu_inputs_}) {
        for (const GameInputContext& context : group->inputs) {
            if (context.input == input) return &context;
        }
    }
    return nullptr;
}

// edited_player_ is left as it is, because the next rendering uses it to find the card that gets
// the focus.
void ConfigPageControls::go_back() {
    editing_ = false;
    focus_edited_card_ = true;
    requested_generation_.fetch_add(1);
}

void ConfigPageControls::edit_profile(int player) {
    edited_player_ = player;
    const InputDevice kind = kilninput::get_player_device_kind(player, false);
    // Without a device there is no profile to look up, so the page stays on the cards.
    if (kind == InputDevice::None) return;
    edited_profile_ = kilninput::get_player_profile_index(player, kind);
    editing_ = true;
    focus_first_binding_ = true;
    // This runs inside a callback of a card. Rendering here would destroy that card while its
    // callback is still running, so the change of layout waits for the next Update.
    requested_generation_.fetch_add(1);
}

// The choice is stored for the kind of device the player holds; without a device it is ignored.
void ConfigPageControls::select_profile(int player, int profile) {
    const InputDevice kind = kilninput::get_player_device_kind(player, false);
    if (kind != InputDevice::None) kilninput::set_player_profile_index(player, profile, kind);
}

void request_controls_rerender() {
    // The page's destructor takes the same mutex, so the page cannot be destroyed between reading
    // the pointer and using it. Without a live page the request is dropped.
    std::lock_guard lock(ui_mutex());
    if (ConfigPageControls* page = live_page.load()) page->request_rerender();
}

// Takes no lock, so a caller on another thread has to hold ui_mutex() from this call until its
// last use of the page. Null when no page exists.
ConfigPageControls* get_live_controls_page() { return live_page.load(); }

}  // namespace kilnui
