/*
 * Builds the frame of a page and a strip of tabs. The constructors set the layout and create the
 * children; after that, control runs through the tabs. A click runs the function TabSet gave the
 * tab, which leads to set_active_tab: it stores the index, updates every tab and then tells the
 * change callback. Disabling the active tab takes the same path with the index get_next_tab finds.
 * An active_tab_ of -1 means that no tab is active.
 */
#include "widgets/config_page.hpp"

#include "core/ui_context.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header) : Element(id, parent, 0, "div") {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_as_navigation_container(NavigationType::Horizontal);
    set_padding(20.0f);
    set_background_color(ThemeColor::BGShadow);
    // The line goes on the edge that faces the body: the bottom of a header, the top of a footer.
    // The footer also rounds its lower corners, because it covers those of the page.
    if (is_header) {
        set_border_bottom_width(border_width);
        set_border_bottom_color(ThemeColor::BorderSoft);
    } else {
        set_border_top_width(border_width);
        set_border_top_color(ThemeColor::BorderSoft);
        set_border_bottom_left_radius(border_radius_large);
        set_border_bottom_right_radius(border_radius_large);
    }
    ContextId context = get_current_context();
    left = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    right = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexEnd, 0u);
    // Both groups take the width of their content, which leaves the free space between them for
    // SpaceBetween to push them to opposite ends.
    for (Container* c : {left, right}) {
        c->set_align_items(AlignItems::Center);
        c->set_width_auto();
        c->set_height_auto();
        c->set_flex_basis_auto();
        c->set_gap(8.0f);
        c->set_as_navigation_container(NavigationType::Horizontal);
    }
}

ConfigBody::ConfigBody(ResourceId id, Element* parent) : Element(id, parent, 0, "div") {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1.0f);
    set_flex_shrink(1.0f);
    set_flex_basis_auto();
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    ContextId context = get_current_context();
    left = context.create_element<Element>(this, 0u, std::string("div"));
    right = context.create_element<Element>(this, 0u, std::string("div"));
    for (Element* column : {left, right}) {
        // Equal grow, shrink and basis values give both columns the same claim on the width of the
        // row.
        column->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
        column->set_width_auto();
        column->set_height_auto();
        column->set_padding(16.0f);
    }
}

ConfigPage::ConfigPage(ResourceId id, Element* parent, uint32_t events_enabled)
    : Element(id, parent, events_enabled, "div") {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    ContextId context = get_current_context();
    header = context.create_element<ConfigHeaderFooter>(this, true);
    // Both bars are created at once and merely hidden, so the header and footer pointers are set
    // from construction on and showing a bar again keeps its content.
    header->set_display(Display::None);
    body = context.create_element<ConfigBody>(this);
    // The footer starts hidden, so the page begins with the same corners that hide_footer
    // restores.
    set_border_bottom_left_radius(border_radius_large);
    set_border_bottom_right_radius(border_radius_large);
    footer = context.create_element<ConfigHeaderFooter>(this, false);
    footer->set_display(Display::None);
}

ConfigHeaderFooter* ConfigPage::show_header() {
    header->set_display(Display::Flex);
    return header;
}

void ConfigPage::hide_header() { header->set_display(Display::None); }

ConfigHeaderFooter* ConfigPage::show_footer() {
    footer->set_display(Display::Flex);
    set_border_bottom_left_radius(0.0f);
    set_border_bottom_right_radius(0.0f);
    return footer;
}

void ConfigPage::hide_footer() {
    footer->set_display(Display::None);
    set_border_bottom_left_radius(border_radius_large);
    set_border_bottom_right_radius(border_radius_large);
}

// ---- Tab

Tab::Tab(ResourceId id, Element* parent, int index, std::string_view label, std::function<void(int)> on_click)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button"),
      index_(index),
      on_click_(std::move(on_click)) {
    apply_enabled();
    set_position(Position::Relative);
    set_margin(0.0f);
    set_padding_top(20.0f);
    set_padding_bottom(20.0f);
    set_padding_left(24.0f);
    set_padding_right(24.0f);
    set_focusable(true);
    set_tab_index_auto();
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::TextInactive);
    set_background_color(ThemeColor::Transparent);
    set_opacity(1.0f);
    hover_style_.set_color(ThemeColor::WhiteA80);
    checked_style_.set_color(ThemeColor::White);
    focus_style_.set_color(ThemeColor::WhiteA80);
    disabled_style_.set_cursor(Cursor::None);
    disabled_style_.set_color(ThemeColor::TextDim);
    disabled_style_.set_opacity(0.5f);
    ContextId context = get_current_context();
    label_ = context.create_element<Label>(this, std::string(label), Typography::Heading2);
    indicator_ = context.create_element<Element>(this, 0u, std::string("div"));
    indicator_->set_display(Display::Block);
    // Absolute placement keeps the underline out of the flow, so it takes no room from the label.
    // An inactive tab keeps the element and paints it transparent.
    indicator_->set_position(Position::Absolute);
    indicator_->set_height(2.0f);
    indicator_->set_bottom(2.0f);
    indicator_->set_left(0.0f);
    indicator_->set_right(0.0f);
    indicator_->set_background_color(ThemeColor::Transparent);
    // The styles are registered by address and focus_style_ is rewritten during the pulse, so they
    // have to live as long as the tab; that is why they are members.
    add_style(&hover_style_, "hover");
    add_style(&checked_style_, "checked");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
}

// Brings the element in line with enabled_. A disabled tab leaves the strip altogether through
// Display::None and gives up primary focus. Enabling it does not hand that focus back; set_active
// does so when the tab is chosen.
void Tab::apply_enabled() {
    set_enabled(enabled_);
    set_focusable(enabled_);
    set_display(enabled_ ? Display::Block : Display::None);
    if (!enabled_) set_as_primary_focus(false);
}

void Tab::set_tab_enabled(bool enabled) {
    enabled_ = enabled;
    apply_enabled();
}

// Changes this tab alone. Keeping at most one tab active is up to TabSet, which calls this on all
// its tabs whenever the choice changes.
void Tab::set_active(bool active) {
    active_ = active;
    set_as_primary_focus(active);
    set_style_enabled("checked", active);
    indicator_->set_background_color(active ? ThemeColor::BorderSolid : ThemeColor::Transparent);
}

void Tab::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (on_click_) on_click_(index_);
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            // Starts the pulse: this queues the first update, and the Update case queues the next
            // one for as long as the tab has focus.
            if (active) queue_update();
            break;
        }
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            // Enabling must not underline a tab that is not the chosen one, so active_ is tested
            // as well.
            indicator_->set_background_color(enabled && active_ ? ThemeColor::BorderSolid : ThemeColor::Transparent);
            break;
        }
        case EventType::Update: {
            // Leaving before queue_update ends the chain of updates once focus is gone.
            if (!is_style_enabled("focus")) break;
            const Color pulse = get_pulse_color(kPulsePeriodMs);
            focus_style_.set_color(pulse);
            if (active_)
                indicator_->set_background_color(pulse);
            else
                indicator_->set_background_color(ThemeColor::Transparent);
            // The pulse colour was written to the style object, so the styles are applied again to
            // bring it to the element.
            apply_styles();
            queue_update();
            break;
        }
        default:
            break;
    }
}

// ---- TabSet

TabSet::TabSet(ResourceId id, Element* parent) : Element(id, parent, 0, "div") {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_justify_content(JustifyContent::FlexStart);
    set_align_items(AlignItems::Stretch);
    set_gap(0.0f);
    set_as_navigation_container(NavigationType::Horizontal);
}

int TabSet::add_tab(std::string_view label) {
    // The index is the position the tab is about to take in tabs_, so it is read before push_back.
    // Tabs are not removed from the vector, so the index held by a tab stays right.
    const int index = static_cast<int>(tabs_.size());
    auto* tab =
        get_current_context().create_element<Tab>(this, index, label, [this](int i) { set_active_tab(i, true); });
    tabs_.push_back(tab);
    // True for the first tab, and also after every earlier tab was disabled: if tab 0 was alone
    // and got disabled, active_tab_ is -1 and a new tab 1 becomes active. The change callback does
    // not run here.
    if (active_tab_ < 0) {
        active_tab_ = index;
        tab->set_active(true);
    } else {
        tab->set_active(false);
    }
    return index;
}

void TabSet::set_active_tab(int index, bool notify) {
    // Choosing the active tab again ends here, so the callback hears of real changes only.
    if (index >= static_cast<int>(tabs_.size()) || index == active_tab_) return;
    // Stored before the loop, which compares against it, and before the callback, which may ask
    // for get_active_tab. With -1 no position matches, so every tab is switched off.
    active_tab_ = index;
    for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->set_active(static_cast<int>(i) == active_tab_);
    if (notify && on_tab_change_) on_tab_change_(active_tab_);
}

void TabSet::focus_active_tab() {
    if (active_tab_ < 0 || active_tab_ >= static_cast<int>(tabs_.size())) return;
    tabs_[active_tab_]->focus();
}

// Walks from `from` without testing it first. With three tabs and tab 1 disabled, a search from 0
// in steps of 1 rejects 1 and returns 2.
int TabSet::get_next_tab(int from, int step) const {
    const int count = static_cast<int>(tabs_.size());
    if (count == 0) return -1;
    auto enabled_at = [&](int i) { return i >= 0 && i < count && tabs_[i]->is_tab_enabled(); };
    int i = from;
    // One pass over the strip at most: from -1 (no active tab) the walk never comes back to `from`.
    for (int visited = 0; visited <= count; ++visited) {
        i += step;
        // Leaving the strip lands on the opposite end. With three tabs, going forward from 2 gives
        // 3, which becomes 0; going backward from 0 gives -1, which becomes 2.
        if (i < 0)
            i = count - 1;
        else if (i >= count)
            i = 0;
        // Being back at the start means that no other visited tab was enabled, so the start is the
        // last candidate. A single enabled tab 0 steps to 1, wraps to 0 and is returned.
        if (i == from) return enabled_at(from) ? from : -1;
        if (enabled_at(i)) return i;
    }
    return -1;
}

void TabSet::set_tab_state(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    Tab* tab = tabs_[index];
    // Must come before the search, which could otherwise return the tab being disabled. If tab 2
    // of three is active and gets disabled, the search wraps to 0, and the callback receives 0. If
    // no enabled tab is left, it receives -1.
    tab->set_tab_enabled(enabled);
    if (!enabled && index == active_tab_) set_active_tab(get_next_tab(index, 1), true);
}

}  // namespace kilnui
