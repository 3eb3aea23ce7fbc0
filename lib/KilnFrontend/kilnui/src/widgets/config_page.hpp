// The frame every configuration page shares (a header bar, a two-column body and a footer bar) and the
// tab strip of the tabbed modal: text tabs with one active tab, an underline, enabled and disabled tabs
// and a wrap-around search for the next enabled tab.
//
// Callers: the configuration pages and the tabbed modal, with their UI context open.
// Threads: as any element; these classes hold no locks. Failures: out-of-range tab indices are ignored
// as each operation says; event payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class Container;
class Label;

class ConfigHeaderFooter : public Element {
public:
    ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header);
    std::string_view get_type_name() override { return "ConfigHeaderFooter"; }
    Container* left = nullptr;
    Container* right = nullptr;
};

class ConfigBody : public Element {
public:
    ConfigBody(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ConfigBody"; }
    Element* left = nullptr;
    Element* right = nullptr;
};

class ConfigPage : public Element {
public:
    ConfigPage(ResourceId id, Element* parent, uint32_t events_enabled);
    std::string_view get_type_name() override { return "ConfigPage"; }
    ConfigHeaderFooter* show_header();
    void hide_header();
    // The footer carries the rounded bottom corners while it is shown.
    ConfigHeaderFooter* show_footer();
    void hide_footer();

    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;
};

class Tab : public Element {
public:
    Tab(ResourceId id, Element* parent, int index, std::string_view label, std::function<void(int)> on_click);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Tab"; }
    void set_active(bool active);
    bool is_active() const { return active_; }
    void set_tab_enabled(bool enabled);
    bool is_tab_enabled() const { return enabled_; }
    Element* get_indicator() const { return indicator_; }

private:
    void apply_enabled();

    int index_;
    bool active_ = false;
    std::function<void(int)> on_click_;
    Label* label_ = nullptr;
    Element* indicator_ = nullptr;
    bool enabled_ = true;
    Style hover_style_, checked_style_, focus_style_, disabled_style_;
};

class TabSet : public Element {
public:
    TabSet(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "TabSet"; }
    int add_tab(std::string_view label);
    // A negative index is accepted and leaves no tab active; one not below the tab count changes nothing.
    void set_active_tab(int index, bool notify);
    void focus_active_tab();
    // The next enabled tab from `from` in steps of `step`, wrapping at both ends; `from` itself when it
    // is the only enabled one, -1 when none is. Stops after one pass, so a start outside the strip
    // (no active tab) with every tab disabled ends too.
    int get_next_tab(int from, int step) const;
    void set_tab_state(int index, bool enabled);
    void set_on_tab_change(std::function<void(int)> callback) { on_tab_change_ = std::move(callback); }
    int get_active_tab() const { return active_tab_; }
    const std::vector<Tab*>& get_tabs() const { return tabs_; }

private:
    std::vector<Tab*> tabs_;
    std::function<void(int)> on_tab_change_;
    int active_tab_ = -1;
};

}  // namespace kilnui
