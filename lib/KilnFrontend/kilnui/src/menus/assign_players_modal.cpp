/*
 * Shows a modal dialog with one card per player and buttons to keep, redo or confirm the
 * assignment, while kilninput holds the assignment itself. init_assign_players_modal() must run
 * first: it builds the hidden modal in a context of its own, and the modal registers itself in a
 * file-wide record that the open and close functions use. Opening shows the context, builds the
 * cards and queues an update. Each update copies kilninput's state into the cards and buttons and
 * queues the next, until closing clears the open flag and the chain ends.
 */
#include "menus/assign_players_modal.hpp"

#include <string>

#include <kilninput/players.hpp>

#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/player_card.hpp"

namespace kilnui {

namespace {

// `modal` is a borrowed pointer: the modal's constructor sets it and its destructor clears it.
// While it is null, opening and closing do nothing.
struct AssignPlayersState {
    ContextId context;
    AssignPlayersModal* modal = nullptr;
};

AssignPlayersState& modal_state() {
    static AssignPlayersState state;
    return state;
}

constexpr int kCardsPerRow = 4;

// Pinning all four edges at zero stretches the element over its positioned ancestor without giving
// it a size.
void fill_parent(Element* e) {
    e->set_position(Position::Absolute);
    e->set_top(0.0f);
    e->set_right(0.0f);
    e->set_bottom(0.0f);
    e->set_left(0.0f);
}

// Creates the group in the current context, so one must be open. The automatic width keeps each
// group as wide as its buttons, which lets the footer's SpaceBetween push the two groups to
// opposite ends.
Container* button_group(Element* parent, JustifyContent justify) {
    auto* group = get_current_context().create_element<Container>(parent, FlexDirection::Row, justify, 0u);
    group->set_align_items(AlignItems::Center);
    group->set_width_auto();
    group->set_height_auto();
    group->set_flex_basis_auto();
    group->set_gap(12.0f);
    return group;
}

}  // namespace

// Builds the whole tree in the current context, which the caller must have opened. Cards are left
// out here, because their number is read from kilninput when the modal opens.
AssignPlayersModal::AssignPlayersModal(ResourceId id, Element* parent)
    : Element(id, parent, events(EventType::MenuAction), "div") {
    set_id("AssignPlayersModal");
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(ThemeColor::Transparent);
    // The later call wins, so the modal starts hidden; opening it sets Display::Block.
    set_display(Display::None);
    set_as_navigation_container(NavigationType::Spatial);

    const ContextId context = get_current_context();
    // The backdrop is created before the centering layer, which covers the same area, so that the
    // dialog is drawn over it.
    Element* backdrop = plain_div(this);
    backdrop->set_background_color(ThemeColor::BGOverlay);
    fill_parent(backdrop);

    Element* centering = plain_div(this);
    centering->set_display(Display::Flex);
    fill_parent(centering);
    centering->set_align_items(AlignItems::Center);
    centering->set_justify_content(JustifyContent::Center);

    Element* dialog = plain_div(centering);
    dialog->set_display(Display::Flex);
    dialog->set_position(Position::Relative);
    dialog->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    dialog->set_flex_direction(FlexDirection::Column);
    dialog->set_width(100.0f, Unit::Percent);
    dialog->set_gap(20.0f);
    // The dialog takes the full width up to this limit, so it shrinks with a narrow window.
    dialog->set_max_width(700.0f);
    dialog->set_height_auto();
    dialog->set_margin_auto();
    dialog->set_border_width(kBorderWidth);
    dialog->set_border_radius(16.0f);
    dialog->set_border_color(ThemeColor::Border);
    dialog->set_background_color(ThemeColor::ModalOverlay);

    // An invisible, zero-sized button that holds the focus while no visible button can take it:
    // during an assignment Keep is hidden, and Retry and Confirm are disabled until enough players
    // have joined.
    focus_sink_ = context.create_element<Element>(dialog, 0u, "button");
    focus_sink_->set_position(Position::Absolute);
    focus_sink_->set_width(0.0f);
    focus_sink_->set_height(0.0f);
    focus_sink_->set_opacity(0.0f);
    focus_sink_->enable_focus();

    Element* header = plain_div(dialog);
    header->set_display(Display::Block);
    header->set_width(100.0f, Unit::Percent);
    header->set_height_auto();
    header->set_padding_top(16.0f);
    header->set_padding_left(20.0f);
    header->set_padding_right(20.0f);
    context.create_element<Label>(header, "Assign Players", Typography::Heading2);

    player_cards_container_ = plain_div(dialog);
    player_cards_container_->set_width(100.0f, Unit::Percent);
    player_cards_container_->set_padding_left(20.0f);
    player_cards_container_->set_padding_right(20.0f);
    player_cards_container_->set_padding_top(0.0f);
    player_cards_container_->set_padding_bottom(0.0f);

    Element* footer = plain_div(dialog);
    footer->set_display(Display::Flex);
    footer->set_position(Position::Relative);
    footer->set_flex_direction(FlexDirection::Row);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_align_items(AlignItems::Center);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0.0f);
    footer->set_padding_bottom(20.0f);
    footer->set_padding_left(20.0f);
    footer->set_padding_right(20.0f);

    Container* left = button_group(footer, JustifyContent::FlexStart);
    keep_button_ = context.create_element<Button>(left, std::string("Keep players"), ButtonStyle::Tertiary, 72);
    keep_button_->set_id("KeepPlayersButton");
    keep_button_->add_pressed_callback([] { kilninput::cancel_player_assignment(); });

    Container* right = button_group(footer, JustifyContent::FlexEnd);
    retry_button_ = context.create_element<Button>(right, std::string("Retry"), ButtonStyle::Warning, 72);
    retry_button_->set_id("RetryPlayerAssignmentButton");
    // The order matters. The sink takes the focus first, because update_buttons() disables this
    // very button, and the assignment must have started by then, because update_buttons() chooses
    // its layout from is_assigning_players().
    retry_button_->add_pressed_callback([this] {
        focus_sink_->set_enabled(true);
        focus_sink_->set_focusable(true);
        focus_sink_->focus();
        kilninput::start_player_assignment();
        update_buttons();
    });
    confirm_button_ = context.create_element<Button>(right, std::string("Confirm"), ButtonStyle::Primary, 72);
    confirm_button_->set_id("ConfirmPlayerAssignmentButton");
    confirm_button_->add_pressed_callback([] { kilninput::finish_player_assignment(); });

    // Nothing can be pressed until update_buttons() or an update enables a button from kilninput's
    // state.
    keep_button_->set_enabled(false);
    retry_button_->set_enabled(false);
    confirm_button_->set_enabled(false);
    modal_state().modal = this;
}

AssignPlayersModal::~AssignPlayersModal() {
    // The check keeps a newer modal's registration intact when an older one is destroyed after it.
    if (modal_state().modal == this) modal_state().modal = nullptr;
}

// Rebuilds all cards from the current player limit. `player_cards_` points at elements inside the
// container, so both are emptied together and no old pointer is left for the next refresh.
void AssignPlayersModal::create_player_cards() {
    player_cards_container_->clear_children();
    player_cards_.clear();
    const int count = kilninput::get_max_players();
    player_cards_container_->set_max_height(1080.0f);
    player_cards_container_->set_overflow_y(Overflow::Auto);
    player_cards_container_->set_padding_top(0.0f);
    player_cards_container_->set_padding_bottom(0.0f);
    player_cards_container_->set_border_top_width(0.0f);
    player_cards_container_->set_border_bottom_width(0.0f);
    player_cards_container_->set_border_color(ThemeColor::Transparent);
    const ContextId context = get_current_context();
    Element* row = nullptr;
    for (int i = 0; i < count; ++i) {
        // Starts a new row at i = 0, 4, 8 and so on, so `row` is set before the first card needs
        // it. Six players give a row of four and a row of two.
        if (i % kCardsPerRow == 0) {
            row = plain_div(player_cards_container_);
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::SpaceBetween);
            row->set_align_items(AlignItems::Center);
            row->set_width(100.0f, Unit::Percent);
            row->set_gap(12.0f);
            row->set_as_navigation_container(NavigationType::Horizontal);
            row->set_id("PlayerCardRowWrapper" + std::to_string(i / kCardsPerRow));
        }
        auto* card = context.create_element<PlayerCard>(row, i, true);
        // Only cards with another card directly below get the gap. With six players these are
        // cards 0 and 1, since 1 + 4 < 6 but 2 + 4 is not.
        if (i + kCardsPerRow < count) card->set_padding_bottom(20.0f);
        player_cards_.push_back(card);
    }
}

// Switches the footer between its two layouts: Retry and Confirm during an assignment, Keep and
// Reassign otherwise. The second layout also moves the focus, so this runs on opening and on retry
// but not on every update, where it would keep pulling the focus away from the user's choice.
void AssignPlayersModal::update_buttons() {
    if (kilninput::is_assigning_players()) {
        keep_button_->set_display(Display::None);
        keep_button_->set_enabled(false);
        retry_button_->set_enabled(false);
        retry_button_->set_text("Retry");
        // Only shown here; the update handler enables it once enough players are pending.
        confirm_button_->set_display(Display::Flex);
        return;
    }
    // Keeping the players is offered only if those already assigned are enough. Otherwise the
    // focus goes to Reassign, since a disabled button is no use as its target.
    const bool keep = kilninput::has_minimum_players();
    keep_button_->set_display(Display::Flex);
    keep_button_->set_enabled(keep);
    retry_button_->set_enabled(true);
    retry_button_->set_text("Reassign");
    if (keep)
        keep_button_->focus();
    else
        retry_button_->focus();
    confirm_button_->set_display(Display::None);
}

// Called on every update of an assignment. While active it takes the focus again each time, so the
// focus cannot wander off before enough players have joined.
void AssignPlayersModal::set_focus_sink_active(bool active) {
    if (active) {
        // The sink must be enabled and focusable before it is given the focus.
        if (!focus_sink_->is_own_enabled()) {
            focus_sink_->set_enabled(true);
            focus_sink_->set_focusable(true);
        }
        focus_sink_->focus();
        return;
    }
    // A focused sink stays enabled until the focus leaves it, so the focus is never lost.
    if (focus_sink_->is_own_enabled() && get_current_context().get_focused_element() != focus_sink_) {
        focus_sink_->set_enabled(false);
        focus_sink_->set_focusable(false);
    }
}

void AssignPlayersModal::process_event(const Event& event) {
    // Dropping events while closed also ends the update chain, because the next update is queued
    // only further down.
    if (!is_open_) return;
    switch (event.type) {
        case EventType::Update: {
            const int max_players = kilninput::get_max_players();
            // Rebuilds the cards when there are none yet or the player limit has changed since
            // they were built.
            if (player_cards_.empty() || player_cards_.size() != static_cast<size_t>(max_players))
                create_player_cards();
            for (int i = 0; i < max_players && static_cast<size_t>(i) < player_cards_.size(); ++i)
                player_cards_[static_cast<size_t>(i)]->refresh();
            if (kilninput::is_assigning_players()) {
                // Pending players are those joined in the running assignment. Until there are
                // enough, the sink holds the focus and both buttons stay disabled; after that both
                // become usable.
                const bool enough = kilninput::has_minimum_pending_players();
                set_focus_sink_active(!enough);
                confirm_button_->set_enabled(enough);
                retry_button_->set_enabled(enough);
            } else if (focus_sink_->is_own_enabled() && get_current_context().get_focused_element() != focus_sink_) {
                focus_sink_->set_enabled(false);
                focus_sink_->set_focusable(false);
            }
            // Each update asks for the next, so the cards follow kilninput for as long as the
            // modal is open.
            queue_update();
            break;
        }
        case EventType::MenuAction: {
            const MenuAction action = std::get<EventMenuAction>(event.variant).action;
            // Back is ignored while more players are needed. Otherwise it takes two presses: the
            // first moves the focus to Keep, and the second, with Keep focused, cancels the
            // assignment.
            if (kilninput::needs_more_players() || action != MenuAction::Back) break;
            if (get_current_context().get_focused_element() == keep_button_)
                kilninput::cancel_player_assignment();
            else
                keep_button_->focus();
            break;
        }
        default:
            break;
    }
}

void init_assign_players_modal() {
    const ContextId context = create_context();
    ScopedContextSwitch switch_contexts;
    // The context must be open while the modal is built, because the constructor creates its
    // children in the current context. The returned pointer is not needed, as the modal registers
    // itself.
    context.open();
    modal_state().context = context;
    context.create_element<AssignPlayersModal>(context.get_root_element());
    context.close();
}

void open_assign_players_modal() {
    AssignPlayersState& state = modal_state();
    if (state.modal == nullptr) return;
    ScopedContextSwitch switch_contexts;
    // Showing a context that is already shown would be reported to the user as an error, so a
    // repeated open skips this step.
    if (!is_context_shown(state.context)) show_context(state.context);
    state.context.open();
    if (AssignPlayersModal* modal = state.modal) {
        // The open flag comes before the queued update, which process_event() would otherwise
        // drop. The cards are rebuilt on each opening.
        modal->set_open(true);
        modal->set_display(Display::Block);
        modal->create_player_cards();
        modal->update_buttons();
        modal->queue_update();
    }
    state.context.close();
}

void close_assign_players_modal() {
    AssignPlayersState& state = modal_state();
    if (state.modal == nullptr) return;
    ScopedContextSwitch switch_contexts;
    state.context.open();
    if (AssignPlayersModal* modal = state.modal) {
        // Hiding a context that is not shown is reported as an error, so only the open flag is
        // cleared in that case.
        if (is_context_shown(state.context)) {
            modal->set_display(Display::None);
            hide_context(state.context);
        }
        modal->set_open(false);
    }
    state.context.close();
}

ContextId get_assign_players_context() { return modal_state().context; }

AssignPlayersModal* get_assign_players_modal() { return modal_state().modal; }

}  // namespace kilnui
