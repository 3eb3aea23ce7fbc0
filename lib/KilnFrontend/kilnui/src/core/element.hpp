// Element: the base of every widget, page and document. It owns (or wraps) one engine element and mirrors
// the engine's tree with its own, adding typed style setters that act at once, styles that apply while
// named states are on, an enabled flag that runs down the tree, escaped text, typed events and the data
// of keyboard and controller navigation.
//
// Callers: widgets and pages, created through ContextId::create_element with their UI context open.
// Threads: an element is touched only by the thread that has its context open; engine events reach it on
// the thread that drives the engine, which opens the element's context for the handler.
// Failures: construction, tree changes, text and update requests without an open context end the program
// through the context error; nothing here throws except Select::get_child_by_tag.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <uiengine/element.h>
#include <uiengine/event.h>

#include "core/events.hpp"
#include "core/style.hpp"

namespace kilnui {

class ContextId;

// A mod's callback for the events of one element: a function of the game's code and its user data.
struct UICallback {
    uint32_t context;
    uint32_t callback_address;
    uint32_t user_data;
};

using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

class Element : public Style {
public:
    Element(ResourceId id, Element* parent, uint32_t events_enabled = 0, std::string tag = "div",
            bool can_set_text = false);
    // Wraps an engine element made elsewhere; the wrapper neither owns nor detaches it.
    Element(ResourceId id, uiengine::Element* existing);
    ~Element() override;

    // ---- Style side
    void set_property(PropertyId id, const Property& value) override;
    void clear_property(PropertyId id) override;
    bool is_element() const override { return true; }
    virtual bool intercept_event(uiengine::Event& event);
    virtual void process_event(const Event& event);
    virtual ElementValue get_input_value() { return std::monostate{}; }
    virtual void set_input_value(const ElementValue&) {}
    virtual std::string_view get_type_name() { return "Element"; }
    virtual void set_text(std::string_view text);

    // ---- Tree
    void set_parent(Element* new_parent);
    bool remove_child(ResourceId id, bool destroy);
    void clear_children();
    void set_id(std::string id);
    const std::string& get_id() const { return id_; }
    Element* get_parent() const { return parent_; }
    ResourceId get_parent_id() const { return parent_id_; }
    // Drops a child from the children list without touching it (the context calls it for a child that
    // is destroyed on its own, so the parent never reaches a destroyed child).
    void forget_child(Element* child);
    const std::vector<Element*>& get_children() const { return children_; }
    uiengine::Element* get_base() const { return base_; }
    bool is_wrapper() const { return is_wrapper_; }

    // ---- State styles
    void add_style(Style* style, std::string_view state);
    void add_style(Style* style, std::initializer_list<std::string_view> states);
    void set_style_enabled(std::string_view state, bool enable);
    bool is_style_enabled(std::string_view state) const;
    void apply_styles();

    // ---- Enabling
    void set_enabled(bool enabled);
    bool is_enabled() const { return enabled_ && !disabled_; }
    bool is_own_enabled() const { return enabled_; }

    // ---- Text and attributes
    void set_text_unescaped(std::string_view text);
    void set_attribute(const std::string& name, const std::string& value);
    void set_src(std::string_view src);
    void set_value_attribute(std::string_view value);
    void set_select_value(std::string_view value);

    // ---- Geometry, focus, pseudo classes
    float get_absolute_left();
    float get_absolute_top();
    float get_offset_top();
    float get_scroll_top();
    float get_client_width();
    float get_client_height();
    void focus();
    void scroll_into_view(bool smooth);
    bool is_pseudo_class_set(const std::string& name);
    void queue_update();

    // ---- Events
    void register_event_listeners(uint32_t events_enabled);
    // Calls back with true when the focus lands on a descendant and with false when it leaves one: the
    // engine tells only the focused element itself, and a row of several controls must hear when one of
    // them is reached.
    void listen_for_focus_within(std::function<void(bool gained)> on_focus_within);
    // The engine's events for this element's engine element (and those bubbling up to it).
    void handle_engine_event(uiengine::Event& event);
    void dispatch_event(const Event& event);
    void add_ui_callback(const UICallback& callback) { ui_callbacks_.push_back(callback); }
    const std::vector<UICallback>& ui_callbacks() const { return ui_callbacks_; }

    // ---- Navigation
    void enable_focus();
    Element* get_nav_container();
    void set_as_navigation_container(NavigationType type);
    void set_nav_wrapping(bool wrapping) { nav_wrapping_ = wrapping; }
    void set_as_primary_focus(bool primary) { primary_focus_ = primary; }
    // 2: not a candidate (hidden, disabled or not focusable); 1: a focus target; 0: focusable by pointer only.
    int get_nav_target_state();
    void collect_focusable_descendants(Element* collector);
    void collect_nav_candidates(Element* collector, Element* current);
    bool is_navigation_container() const { return nav_container_; }
    bool has_nav_wrapping() const { return nav_wrapping_; }
    bool is_primary_focus() const { return primary_focus_; }
    NavigationType get_navigation_type() const { return nav_type_; }
    std::vector<Element*>& nav_children() { return nav_children_; }

protected:
    void mark_not_wrapper() { is_wrapper_ = false; }
    uint32_t events_enabled() const { return events_enabled_; }

private:
    void propagate_disabled(bool from_parent);
    void apply_property_map(const PropertyMap& map);
    void adopt_under(Element* parent);

    // The engine's listener; kept apart so the engine's and the framework's process_event do not meet.
    struct Listener : uiengine::EventListener {
        explicit Listener(Element* owner) : owner(owner) {}
        void process_event(uiengine::Event& event) override { owner->handle_engine_event(event); }
        Element* owner;
    };

    Listener listener_{this};
    std::function<void(bool)> on_focus_within_;
    uiengine::Element* base_ = nullptr;
    uiengine::ElementPtr base_owner_;
    // The engine destroys an element with its ancestor; a child removed from the children list but left
    // in the engine's tree may lose its engine element that way before it is destroyed itself.
    std::weak_ptr<uiengine::Element* const> base_lifetime_;
    uint32_t events_enabled_ = 0;
    // The state styles in the order added, each with the number of its states that are off. Elements
    // have a few states and styles: flat lists, searched in turn.
    struct StateStyle {
        Style* style;
        uint32_t missing;
    };
    std::vector<StateStyle> styles_;
    std::vector<std::string> enabled_states_;
    std::vector<std::pair<std::string, uint32_t>> states_to_styles_;
    std::vector<UICallback> ui_callbacks_;
    Element* parent_ = nullptr;
    ResourceId parent_id_;  // checked for liveness before the parent is touched from a child
    std::vector<Element*> children_;
    std::string id_;
    bool is_wrapper_ = false;
    bool enabled_ = true;
    bool disabled_ = false;
    bool disabled_from_parent_ = false;
    bool can_set_text_ = false;
    bool nav_container_ = false;
    bool nav_wrapping_ = false;
    NavigationType nav_type_ = NavigationType::Spatial;
    bool primary_focus_ = false;
    std::vector<Element*> nav_children_;
};

// The text with newline, double quote, ampersand, less-than and greater-than written as markup.
std::string escape_text(std::string_view text);

class Select : public Element {
public:
    using Element::Element;
    std::string_view get_type_name() override { return "Select"; }
    // A wrapper around the first child of the engine's select (its parts included) with this tag; throws
    // when there is none.
    Element get_child_by_tag(std::string_view tag);
};

}  // namespace kilnui
