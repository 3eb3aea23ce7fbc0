/*
 * Builds modal dialogs, routes menu actions to their handlers and keeps the hints bar and tab page
 * in step with the current state. Handlers live in one map, which serves both event dispatch and
 * the hints. Tab changes start at the tab strip, whose callback asks the current tab for leave and
 * then merely records the new index. The next Update event compares that index with the rendered
 * one and builds the page. The same event compares the input source with the one last drawn, and
 * queues the next update so that the polling goes on.
 */
#include "widgets/modal.hpp"

#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>
#include <kilninput/vocabulary.hpp>

#include "core/document.hpp"
#include "core/input.hpp"
#include "core/ui_runtime.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {

void fill_parent(Element* e) {
    e->set_position(Position::Absolute);
    e->set_inset(0.0f);
}

// Game inputs from this value up get no hint; render_action_hints() skips them before looking up
// bindings.
constexpr int kNoMenuInput = 24;

}  // namespace

ModalOverlay::ModalOverlay(ResourceId id, Element* parent)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "div"),
      creator_parent_(parent) {
    set_display(Display::Block);
    fill_parent(this);
    set_background_color(ThemeColor::BGOverlay);
}

// Builds the fixed element tree: overlay, centring box, panel, then header and body. It starts
// undisplayed, and open() reveals it. The overlay has to exist before the first add_menu_action(),
// which creates the hints bar as its child.
Modal::Modal(ResourceId id, Element* parent, ContextId context, ModalType type)
    : Element(id, parent, event_bit(EventType::MenuAction), "div"), type_(type), context_(context) {
    set_display(Display::None);
    fill_parent(this);
    ContextId c = context_;
    overlay_ = c.create_element<ModalOverlay>(this);
    auto* centring = c.create_element<Element>(overlay_, 0u, std::string("div"));
    centring->set_display(Display::Flex);
    fill_parent(centring);
    centring->set_padding(64.0f);
    centring->set_justify_content(JustifyContent::Center);
    centring->set_align_items(AlignItems::Center);

    panel_ = c.create_element<Element>(centring, 0u, std::string("div"));
    panel_->set_display(Display::Flex);
    panel_->set_position(Position::Relative);
    panel_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    panel_->set_flex_direction(FlexDirection::Column);
    panel_->set_width(100.0f, Unit::Percent);
    panel_->set_max_width(1920.0f);
    panel_->set_height(100.0f, Unit::Percent);
    panel_->set_margin_auto();
    panel_->set_border_width(kBorderWidth);
    panel_->set_border_radius(16.0f);
    panel_->set_border_color(ThemeColor::Border);
    panel_->set_background_color(ThemeColor::ModalOverlay);
    panel_->set_as_navigation_container(NavigationType::Vertical);
    panel_->set_nav_wrapping(true);

    header = c.create_element<ConfigHeaderFooter>(panel_, true);
    header->set_padding_top(0.0f);
    header->set_padding_bottom(0.0f);
    header->set_padding_left(8.0f);
    header->set_padding_right(8.0f);
    header->set_border_top_left_radius(16.0f);
    header->set_border_top_right_radius(16.0f);

    body = c.create_element<Element>(panel_, 0u, std::string("div"));
    body->set_display(Display::Flex);
    body->set_position(Position::Relative);
    body->set_flex_grow(1.0f);
    body->set_flex_shrink(1.0f);
    body->set_flex_basis_auto();
    body->set_flex_direction(FlexDirection::Row);
    body->set_width(100.0f, Unit::Percent);

    // close() is virtual and runs when the action arrives, so in a tabbed modal this handler goes
    // through the current tab's can_close first.
    add_menu_action(
        MenuAction::Toggle, [this] { close(); }, "Close");
}

void Modal::make_panel_opaque() { panel_->set_background_color(ThemeColor::ModalOverlay, 255); }

// The new context is open only during construction, so a caller has to open it again before adding
// tabs or other elements.
Modal* Modal::create(ModalType type) {
    ScopedContextSwitch switch_contexts;
    ContextId context = create_context();
    context.open();
    Modal* modal = context.create_element<Modal>(context.get_root_element(), context, type);
    context.close();
    return modal;
}

// Each call redraws the whole bar, so actions may be added at any time after construction and in
// any order.
void Modal::add_menu_action(MenuAction action, std::function<void()> callback, std::string label) {
    actions_[action] = {std::move(callback), std::move(label)};
    render_action_hints();
}

// In single-player mode the input in use at the moment decides between controller (0) and keyboard
// (1). Otherwise player 0's assigned device decides, and {2, -1} means there is none. The cast of
// the device kind has to agree with the literals 0 and 1 used above it.
std::pair<int, int> Modal::choose_hint_source() const {
    using kilninput::InputDevice;
    if (kilninput::is_single_player_mode()) {
        if (is_controller_input_active()) return {0, kilninput::get_sp_controller_profile_index()};
        return {1, kilninput::get_sp_keyboard_profile_index()};
    }
    const InputDevice kind = kilninput::get_player_device_kind(0, false);
    if (kind == InputDevice::None) return {2, -1};
    return {static_cast<int>(kind), kilninput::get_player_profile_index(0, kind)};
}

// Creates the bar on the first call and afterwards empties and refills it, so the element from
// get_hints_bar() stays the same while its children do not.
void Modal::render_action_hints() {
    ContextId c = context_;
    if (!hints_bar_) {
        hints_bar_ = c.create_element<Element>(overlay_, 0u, std::string("div"));
        hints_bar_->set_position(Position::Absolute);
        hints_bar_->set_bottom(0.0f);
        hints_bar_->set_margin_left_auto();
        hints_bar_->set_margin_right_auto();
        hints_bar_->set_padding_left(64.0f);
        hints_bar_->set_padding_right(64.0f);
        hints_bar_->set_width(100.0f, Unit::Percent);
        hints_bar_->set_max_width(2048.0f);
        hints_bar_->set_height(64.0f);
        hints_bar_->set_display(Display::Flex);
        hints_bar_->set_justify_content(JustifyContent::FlexStart);
        hints_bar_->set_align_items(AlignItems::Center);
        hints_bar_->set_gap(32.0f);
    } else {
        hints_bar_->clear_children();
    }
    const auto [kind, profile] = choose_hint_source();
    // Recorded before the early return, so that even an empty bar has a source for process_event()
    // to compare with when a device is assigned later.
    hint_device_kind_ = kind;
    hint_profile_ = profile;
    if (kind == 2) return;

    // This list fixes the order on screen, since actions_ is an unordered map. "Back" therefore
    // comes before "Close", whichever was added first.
    for (MenuAction action : {MenuAction::Accept, MenuAction::Back, MenuAction::Toggle, MenuAction::TabLeft,
                              MenuAction::TabRight, MenuAction::Apply}) {
        auto it = actions_.find(action);
        if (it == actions_.end() || !it->second.callback || it->second.label.empty()) continue;
        const int game_input = static_cast<int>(game_input_from_menu_action(action));
        if (game_input >= kNoMenuInput) continue;
        std::vector<kilninput::InputField> bindings;
        // Both binding slots are read. Empty slots and reserved menu keys are dropped, so an
        // action with a reserved key in slot 0 and E in slot 1 shows just E.
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const kilninput::InputField& field =
                kilninput::get_input_binding(profile, static_cast<kilninput::GameInput>(game_input), slot);
            const auto type = static_cast<kilninput::InputType>(field.input_type);
            if (type == kilninput::InputType::None) continue;
            if (type == kilninput::InputType::Keyboard && is_reserved_menu_key(field.input_id)) continue;
            bindings.push_back(field);
        }
        // Without a binding to show, the label is left out too, so no entry appears without a
        // glyph.
        if (bindings.empty()) continue;
        auto* span = c.create_element<Element>(hints_bar_, 0u, std::string("span"));
        span->set_display(Display::Flex);
        span->set_flex_direction(FlexDirection::Row);
        span->set_align_items(AlignItems::Center);
        span->set_gap(4.0f);
        span->set_color(ThemeColor::TextA80);
        c.create_element<Label>(span, it->second.label + ":", Typography::Label);
        for (const kilninput::InputField& field : bindings) {
            auto* glyphs = c.create_element<Label>(span, kilninput::get_binding_display_name(field), Typography::Label);
            glyphs->set_font_family("promptfont");
            glyphs->set_font_style(FontStyle::Normal);
            glyphs->set_font_weight(400);
        }
    }
}

// Actions without a handler are ignored.
void Modal::process_event(const Event& event) {
    if (event.type == EventType::MenuAction) {
        auto it = actions_.find(std::get<EventMenuAction>(event.variant).action);
        if (it != actions_.end() && it->second.callback) it->second.callback();
    } else if (event.type == EventType::Update) {
        // Compares device kind and profile, not the bindings themselves. After a rebind within the
        // same profile, render_action_hints() has to be called directly.
        if (is_open_) {
            const auto [kind, profile] = choose_hint_source();
            if (kind != hint_device_kind_ || profile != hint_profile_) render_action_hints();
        }
        // Queued again whether the modal is open or closed. Without this, later device changes and
        // tab switches would go unnoticed, as the tabbed modal builds its pages on the same event.
        queue_update();
    }
}

void Modal::open() {
    if (!is_context_shown(context_)) show_context(context_);
    is_open_ = true;
    set_display(Display::Block);
}

// The callback runs last, when is_open() is already false and the context hidden. It runs on every
// call, even if the context was not shown.
bool Modal::close() {
    if (is_context_shown(context_)) {
        set_display(Display::None);
        hide_context(context_);
    }
    is_open_ = false;
    if (on_closed_) on_closed_();
    return true;
}

// ---- TabbedModal

TabbedModal::TabbedModal(ResourceId id, Element* parent, ContextId context, ModalType type)
    : Modal(id, parent, context, type) {
    // Replaces no base action: Back returns the focus to the tab strip, while Toggle still closes
    // the modal.
    add_menu_action(
        MenuAction::Back,
        [this] {
            if (tab_set_) tab_set_->focus_active_tab();
        },
        "Back");
    add_menu_action(
        MenuAction::TabLeft, [this] { step_tab(-1); }, "Previous Tab");
    add_menu_action(
        MenuAction::TabRight, [this] { step_tab(1); }, "Next Tab");
}

TabbedModal* TabbedModal::create(ModalType type) {
    ScopedContextSwitch switch_contexts;
    ContextId context = create_context();
    context.open();
    TabbedModal* modal = context.create_element<TabbedModal>(context.get_root_element(), context, type);
    context.close();
    return modal;
}

// tabs_ and the strip both append, so a tab has the same index in each. The other methods rely on
// this when they pass strip indices to tabs_.
void TabbedModal::add_tab(const std::string& title, const std::string& id,
                          std::function<void(ContextId, Element*)> create_page,
                          std::function<bool(TabCloseContext)> can_close,
                          std::function<void(TabCloseContext)> on_close) {
    TabContext tab;
    tab.title = title;
    tab.id = id;
    tab.create_page = std::move(create_page);
    tab.can_close = std::move(can_close);
    tab.on_close = std::move(on_close);
    tabs_.push_back(std::move(tab));
    initialize_tab(tabs_.back());
}

// The strip is created with the first tab, so tab_set_ is null until then. The header's left
// padding of 8 is removed at that point.
void TabbedModal::initialize_tab(TabContext& tab) {
    if (!tab_set_) {
        header->set_padding_left(0.0f);
        tab_set_ = context_.create_element<TabSet>(header->left);
        tab_set_->set_on_tab_change([this](int index) { switch_tab(index, TabCloseContext::SwitchTab); });
    }
    tab_set_->add_tab(tab.title);
}

// Asks can_close first and runs on_close only after consent. It does not check whether `index` is
// already current, so re-entering a tab runs both callbacks too. An index of -1 means no tab.
bool TabbedModal::switch_tab(int index, TabCloseContext reason) {
    if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size())) {
        TabContext& current = tabs_[current_tab_];
        if (current.can_close && !current.can_close(reason)) {
            if (tab_set_) tab_set_->set_active_tab(current_tab_, false);
            return false;
        }
        if (current.on_close) current.on_close(reason);
    }
    // Only the index changes here. Going 0, 1, 2 between two updates builds page 2 alone, and
    // going 0, 1, 0 rebuilds nothing, though the on_close callbacks have run.
    current_tab_ = index;
    return true;
}

void TabbedModal::step_tab(int step) {
    if (tabs_.empty() || !tab_set_) return;
    const int n = tab_set_->get_next_tab(tab_set_->get_active_tab(), step);
    tab_set_->set_active_tab(n, true);
    // Tells success from refusal: stepping from tab 0 to 1 leaves current_tab_ at 0 if tab 0
    // refuses, and the focus is then not moved.
    if (n == current_tab_) tab_set_->focus_active_tab();
}

// Returns the first match, so with duplicate ids the later tabs can be reached by index only.
int TabbedModal::index_of(const std::string& id) const {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].id == id) return static_cast<int>(i);
    return -1;
}

// Goes through the strip, whose callback calls switch_tab(), so the current tab can still refuse.
void TabbedModal::set_current_tab(int index) {
    if (tab_set_) tab_set_->set_active_tab(index, true);
}

void TabbedModal::set_current_tab(const std::string& id) {
    const int index = index_of(id);
    if (index >= 0) set_current_tab(index);
}

void TabbedModal::set_tab_enabled(const std::string& id, bool enabled) {
    const int index = index_of(id);
    if (index >= 0 && tab_set_) tab_set_->set_tab_state(index, enabled);
}

void TabbedModal::open() {
    Modal::open();
    if (!tab_set_) return;
    tab_set_->focus_active_tab();
    // On a reopen the active tab is usually current already, so its can_close and on_close run
    // with SwitchTab. The page stays as it was, because the index does not change.
    switch_tab(tab_set_->get_active_tab(), TabCloseContext::SwitchTab);
}

// A refusal leaves the modal open and skips the close callback. current_tab_ and rendered_tab_ are
// kept, so reopening on the same tab reuses its page.
bool TabbedModal::close() {
    if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size())) {
        TabContext& current = tabs_[current_tab_];
        if (current.can_close && !current.can_close(TabCloseContext::CloseModal)) return false;
        if (current.on_close) current.on_close(TabCloseContext::CloseModal);
    }
    return Modal::close();
}

void TabbedModal::process_event(const Event& event) {
    // Waiting for the update means that a handler inside the page can switch tabs without its own
    // element being destroyed while it runs.
    if (event.type == EventType::Update && rendered_tab_ != current_tab_) {
        body->clear_children();
        if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size()))
            tabs_[current_tab_].create_page(context_, body);
        rendered_tab_ = current_tab_;
    }
    // Needed for every event: the base class dispatches menu actions and queues the next update.
    Modal::process_event(event);
}

}  // namespace kilnui
