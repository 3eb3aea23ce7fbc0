/*
 * Keeps an engine element and the framework's record of it in step: creation under a parent and
 * set_parent change both trees, and set_property writes to the engine and to the element's own
 * map. When a named state flips, apply_styles lays the matching state styles over that map. Engine
 * events enter through handle_engine_event, which switches to the target's UI context and turns
 * them into typed events for dispatch_event. For keyboard moves, collect_nav_candidates rebuilds
 * the lists of nested containers from the current tree.
 */
#include "core/element.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <uiengine/context.h>
#include <uiengine/document.h>
#include <uiengine/input.h>

#include "core/document.hpp"
#include "core/input.hpp"
#include "core/mod_callbacks.hpp"
#include "core/ui_context.hpp"

namespace kilnui {

namespace kw = uiengine::kw;

namespace {
constexpr size_t kElementProperties = 12;
}  // namespace

// Needs an open context, whose document makes the engine element. With a parent, the engine's tree
// takes ownership and base_owner_ ends up empty; without one, base_owner_ keeps the element alive.
// The destructor relies on that difference.
Element::Element(ResourceId id, Element* parent, uint32_t events_enabled, std::string tag, bool can_set_text)
    : Style(id), can_set_text_(can_set_text) {
    ContextId context = get_current_context();
    uiengine::ElementDocument* document = context.get_document();
    base_owner_ = document->create_element(tag);
    base_ = base_owner_.get();
    if (parent) {
        base_ = parent->base_->append_child(std::move(base_owner_));
        adopt_under(parent);
    }
    base_lifetime_ = base_->lifetime();
    // A widget's element gets about a dozen values: one allocation for them.
    reserve_properties(kElementProperties);
    set_display(Display::Block);
    set_property(PropertyId::BoxSizing, Property::keyword(kw::BoxSizingBorderBox));
    register_event_listeners(events_enabled);
}

Element::Element(ResourceId id, uiengine::Element* existing)
    : Style(id), base_(existing), base_lifetime_(existing->lifetime()), is_wrapper_(true) {}

Element::~Element() {
    if (is_wrapper_) return;
    // With no context open the element goes with its whole context (the UI's tables torn down at the
    // end of the process): the table that holds it destroys the children too, and no one is to blame.
    const ContextId context = find_current_context();
    if (!children_.empty() && context != ContextId::null()) {
        // The list is moved out first because destroying a child may call forget_child on this
        // element, which would change the vector under the loop.
        std::vector<Element*> children = std::move(children_);
        children_.clear();
        for (Element* child : children) context.destroy_resource(child);
    }
    const std::shared_ptr<uiengine::Element* const> alive = base_lifetime_.lock();
    // An empty base_owner_ means the engine's tree holds the element, which may already have gone
    // with an ancestor, so the weak pointer is checked before base_ is used. The owning pointer
    // that remove_child returns is dropped, which frees the engine element.
    if (!base_owner_ && alive && *alive) {
        if (uiengine::Element* parent = base_->parent_node()) parent->remove_child(base_);
    }
}

// A parent that takes text does not list the child, so walks over children_ pass it by, though the
// child still knows its parent. A wrapper's destructor leaves its children alone; those are also
// registered with the context.
void Element::adopt_under(Element* parent) {
    if (!parent->can_set_text_) {
        parent->children_.push_back(this);
        if (parent->is_wrapper_) get_current_context().register_wrapper_child(this);
    }
    parent_ = parent;
    parent_id_ = parent->get_resource_id();
}

void Element::forget_child(Element* child) { std::erase(children_, child); }

// Both writes are needed: the engine's takes effect on screen, and the copy in Style is what
// apply_styles starts from when states change.
void Element::set_property(PropertyId id, const Property& value) {
    base_->set_property(id, value);
    Style::set_property(id, value);
}

void Element::clear_property(PropertyId id) {
    base_->remove_property(id);
    Style::clear_property(id);
}

bool Element::intercept_event(uiengine::Event&) { return false; }
void Element::process_event(const Event&) {}

// ---- Tree

void Element::set_parent(Element* new_parent) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if ((*it)->get_resource_id() == get_resource_id()) {
            siblings.erase(it);
            break;
        }
    }
    // Ownership passes from the old engine parent through base_owner_ to the new one, so the
    // engine element survives the move and base_owner_ is empty again afterwards.
    if (uiengine::Element* engine_parent = base_->parent_node()) base_owner_ = engine_parent->remove_child(base_);
    base_ = new_parent->base_->append_child(std::move(base_owner_));
    adopt_under(new_parent);
}

// Looks at direct children only. The entry is erased before the child is destroyed, so the list
// holds no dead pointer. With destroy false the child only leaves this list: its engine element
// stays in the engine's tree and its parent_ stays set.
bool Element::remove_child(ResourceId id, bool destroy) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if ((*it)->get_resource_id() != id) continue;
        Element* child = *it;
        children_.erase(it);
        if (destroy) get_current_context().destroy_resource(child);
        return true;
    }
    return false;
}

void Element::clear_children() {
    if (children_.empty()) return;
    ContextId context = get_current_context();
    std::vector<Element*> children = std::move(children_);
    children_.clear();
    for (Element* child : children) context.destroy_resource(child);
    // The list's storage serves the children that come next (a list rebuilt with as many entries).
    children.clear();
    // The swap is skipped if destroying the old children led to new ones being added here, as it
    // would throw those away.
    if (children_.empty()) children_.swap(children);
}

void Element::set_id(std::string id) {
    base_->set_attribute("id", id);
    id_ = std::move(id);
}

// ---- State styles

void Element::add_style(Style* style, std::string_view state) { add_style(style, {state}); }

// The style applies while its count of missing states is 0. With two states, one of them already
// on, the count starts at 1. A state named twice is counted and listed twice, so the count still
// works out. Nothing is applied here, and only the pointer to the style is kept.
void Element::add_style(Style* style, std::initializer_list<std::string_view> states) {
    // Room for the few state styles a widget has, at once.
    if (styles_.capacity() == 0) {
        styles_.reserve(4);
        states_to_styles_.reserve(8);
    }
    const auto index = static_cast<uint32_t>(styles_.size());
    uint32_t missing = 0;
    for (std::string_view state : states) {
        if (!is_style_enabled(state)) ++missing;
        states_to_styles_.emplace_back(std::string(state), index);
    }
    styles_.push_back({style, missing});
}

void Element::set_style_enabled(std::string_view state, bool enable) {
    const auto on = std::find(enabled_states_.begin(), enabled_states_.end(), state);
    // Leaving early when nothing changes keeps the counts right: a second decrement for the same
    // state would take the unsigned count below 0 and wrap it to a huge number.
    if ((on != enabled_states_.end()) == enable) return;
    if (enable)
        enabled_states_.emplace_back(state);
    else
        enabled_states_.erase(on);
    for (const auto& [name, index] : states_to_styles_) {
        if (name != state) continue;
        if (enable)
            --styles_[index].missing;
        else
            ++styles_[index].missing;
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view state) const {
    return std::find(enabled_states_.begin(), enabled_states_.end(), state) != enabled_states_.end();
}

// Writes to the engine only and not through set_property, so the values of a state style do not
// end up among the element's own. A value already set locally is not set again.
void Element::apply_property_map(const PropertyMap& map) {
    for (const auto& [id, property] : map) {
        const Property* local = base_->local_property(id);
        if (!local || !(*local == property)) base_->set_property(id, property);
    }
}

// Own properties go first and the styles follow in the order added, so a later style wins: if the
// first and third both apply and both set the width, the third one's width stays.
void Element::apply_styles() {
    apply_property_map(properties());
    for (const StateStyle& s : styles_)
        if (s.missing == 0) apply_property_map(s.style->properties());
}

// ---- Enabling

void Element::set_enabled(bool enabled) {
    enabled_ = enabled;
    propagate_disabled(disabled_from_parent_);
}

void Element::propagate_disabled(bool from_parent) {
    disabled_from_parent_ = from_parent;
    const bool d = from_parent || !enabled_;
    // Only a change of the combined state goes further down. A child disabled on its own stays
    // disabled while its parent is switched off and on, so it sends no event; the parent's state
    // has still been recorded above for a later set_enabled.
    if (d == disabled_) return;
    disabled_ = d;
    if (d)
        base_->set_attribute("disabled", "true");
    else
        base_->remove_attribute("disabled");
    if (events_enabled_ & event_bit(EventType::Enable)) dispatch_event({EventType::Enable, EventEnable{!d}});
    for (Element* child : children_) child->propagate_disabled(d);
}

// ---- Text and attributes

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\n':
                out += "<br/>";
                break;
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void Element::set_text(std::string_view text) {
    if (!can_set_text_) return;
    get_current_context().queue_set_text(this, escape_text(text));
}

void Element::set_text_unescaped(std::string_view text) {
    if (!can_set_text_) return;
    get_current_context().queue_set_text(this, std::string(text));
}

void Element::set_attribute(const std::string& name, const std::string& value) { base_->set_attribute(name, value); }
void Element::set_src(std::string_view src) { base_->set_attribute("src", std::string(src)); }
void Element::set_value_attribute(std::string_view value) { base_->set_attribute("value", std::string(value)); }
void Element::set_select_value(std::string_view value) {
    // The engine's select picks the option whose value its "value" attribute names.
    if (base_->tag_name() == "select") base_->set_attribute("value", std::string(value));
}

// ---- Geometry and focus

float Element::get_absolute_left() { return base_->absolute_offset(uiengine::BoxArea::Border).x; }
float Element::get_absolute_top() { return base_->absolute_offset(uiengine::BoxArea::Border).y; }
float Element::get_offset_top() { return base_->offset_top(); }
float Element::get_scroll_top() { return base_->scroll_top(); }
float Element::get_client_width() { return base_->client_width(); }
float Element::get_client_height() { return base_->client_height(); }
void Element::focus() { base_->focus(); }
void Element::scroll_into_view(bool smooth) {
    uiengine::ScrollIntoViewOptions options;
    options.smooth = smooth;
    base_->scroll_into_view(options);
}
bool Element::is_pseudo_class_set(const std::string& name) { return base_->is_pseudo_class_set(name); }
void Element::queue_update() { get_current_context().queue_update(get_resource_id()); }

// ---- Events

void Element::register_event_listeners(uint32_t events_enabled) {
    events_enabled_ = events_enabled;
    auto listen = [&](EventType type, std::initializer_list<const char*> names) {
        if (!(events_enabled & event_bit(type))) return;
        for (const char* name : names) base_->add_event_listener(name, &listener_);
    };
    listen(EventType::Click, {"click"});
    listen(EventType::MouseButton, {"mousedown", "mouseup"});
    listen(EventType::Focus, {"focus", "blur"});
    listen(EventType::Hover, {"mouseover", "mouseout"});
    listen(EventType::Drag, {"drag", "dragstart", "dragend"});
    listen(EventType::Text, {"change"});
    if (events_enabled & (event_bit(EventType::Navigate) | event_bit(EventType::MenuAction)))
        base_->add_event_listener("keydown", &listener_);
}

// The last argument asks for the capture phase, in which an event passes the ancestors on its way
// down to the target. A second call replaces the function.
void Element::listen_for_focus_within(std::function<void(bool gained)> on_focus_within) {
    on_focus_within_ = std::move(on_focus_within);
    for (const char* name : {"focus", "blur"}) base_->add_event_listener(name, &listener_, true);
}

void Element::dispatch_event(const Event& event) {
    for (const UICallback& callback : ui_callbacks_) queue_ui_callback(get_resource_id(), event, callback);
    process_event(event);
}

namespace {
uiengine::ElementDocument* document_of(uiengine::Element* element) {
    if (auto* document = dynamic_cast<uiengine::ElementDocument*>(element)) return document;
    return element ? element->owner_document() : nullptr;
}
}  // namespace

void Element::handle_engine_event(uiengine::Event& event) {
    // The event may belong to another context than the one open now. That one is closed, the
    // target's is opened for the handlers, and the end of the method undoes both, so a new branch
    // must not return early.
    const ContextId previous = try_close_current_context();
    const ContextId context = get_context_from_document(document_of(event.target_element()));
    bool opened = false;
    if (context != ContextId::null()) opened = context.open_if_not_already();

    const std::string& type = event.type();
    const float x = event.get_parameter<float>("mouse_x", 0.0f);
    const float y = event.get_parameter<float>("mouse_y", 0.0f);
    // Clicks, mouse buttons, drag moves and keys also count when they bubble up from a descendant.
    // Hover, focus, drag start and end, and text changes count only at the target; otherwise
    // moving over a child would mark its parents as hovered too.
    const bool target = event.phase() == uiengine::EventPhase::Target;
    if (type == "mousedown" || type == "mouseup") {
        if (event.has_parameter("button")) {
            const int button = event.get_parameter<int>("button", -1);
            if (button >= 0 && button <= 2)
                dispatch_event({EventType::MouseButton,
                                EventMouseButton{x, y, static_cast<uint32_t>(button), type == "mousedown"}});
        }
    } else if (type == "click") {
        dispatch_event({EventType::Click, EventClick{x, y}});
    } else if (type == "drag") {
        dispatch_event({EventType::Drag, EventDrag{x, y, DragPhase::Move}});
    } else if (type == "keydown") {
        const int key = event.get_parameter<int>("key_identifier", 0);
        bool consumed = false;
        if (events_enabled_ & event_bit(EventType::Navigate)) {
            // A key swallowed here gives no event at all. Otherwise one key can give both a
            // Navigate and a MenuAction event when both bits are set.
            consumed = intercept_event(event);
            if (!consumed) {
                switch (key) {
                    case uiengine::KI_LEFT:
                        dispatch_event({EventType::Navigate, EventNavigate{NavDirection::Left}});
                        break;
                    case uiengine::KI_UP:
                        dispatch_event({EventType::Navigate, EventNavigate{NavDirection::Up}});
                        break;
                    case uiengine::KI_RIGHT:
                        dispatch_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
                        break;
                    case uiengine::KI_DOWN:
                        dispatch_event({EventType::Navigate, EventNavigate{NavDirection::Down}});
                        break;
                    default:
                        break;
                }
            }
        }
        if (!consumed && (events_enabled_ & event_bit(EventType::MenuAction))) {
            const MenuAction action = menu_action_from_key(key);
            if (action != MenuAction::None) dispatch_event({EventType::MenuAction, EventMenuAction{action}});
        }
    } else if (event.phase() == uiengine::EventPhase::Capture) {
        // Only the listeners of listen_for_focus_within are in this phase.
        if (on_focus_within_ && (type == "focus" || type == "blur")) on_focus_within_(type == "focus");
    } else if (target) {
        if (type == "mouseover") {
            dispatch_event({EventType::Hover, EventHover{true}});
            if (context != ContextId::null()) context.get_root_element()->note_hover(this);
        } else if (type == "mouseout") {
            dispatch_event({EventType::Hover, EventHover{false}});
        } else if (type == "focus") {
            dispatch_event({EventType::Focus, EventFocus{true}});
            if (context != ContextId::null()) {
                Document* document = context.get_root_element();
                // This only asks for a refresh: get_last_focused changes with the context's next
                // update, not here.
                if (document != this) document->request_focus_refresh();
            }
        } else if (type == "blur") {
            dispatch_event({EventType::Focus, EventFocus{false}});
        } else if (type == "dragstart") {
            dispatch_event({EventType::Drag, EventDrag{x, y, DragPhase::Start}});
        } else if (type == "dragend") {
            dispatch_event({EventType::Drag, EventDrag{x, y, DragPhase::End}});
        } else if (type == "change" && (events_enabled_ & event_bit(EventType::Text))) {
            if (const std::string* value = base_->attribute("value"))
                dispatch_event({EventType::Text, EventText{*value}});
        }
    }

    if (opened) context.close();
    if (previous != ContextId::null()) previous.open();
}

// ---- Navigation

void Element::enable_focus() {
    set_tab_index_auto();
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_nav_auto(NavDirection::Left);
    set_nav_auto(NavDirection::Right);
}

Element* Element::get_nav_container() {
    for (Element* p = parent_; p; p = p->parent_)
        if (p->nav_container_) return p;
    return nullptr;
}

void Element::set_as_navigation_container(NavigationType type) {
    nav_container_ = true;
    nav_type_ = type;
    // The outer container must already be marked for this entry to be made; collect_nav_candidates
    // later finds nested containers through the tree whatever the order was.
    if (Element* container = get_nav_container()) container->nav_children_.push_back(this);
}

int Element::get_nav_target_state() {
    if (!base_->is_visible(false) || !enabled_ || base_->computed().focus == kw::FocusNone) return 2;
    return base_->computed().tab_index == kw::TabIndexAuto ? 1 : 0;
}

// A child with focus and tab-index auto is taken and not looked into. One with focus auto but
// another tab-index is searched in turn, and one without focus auto is skipped with its whole
// subtree.
void Element::collect_focusable_descendants(Element* collector) {
    for (Element* c : children_) {
        if (!c->base_->is_visible(false) || !c->enabled_ || c->base_->computed().focus != kw::FocusAuto) continue;
        if (c->base_->computed().tab_index == kw::TabIndexAuto)
            collector->nav_children_.push_back(c);
        else
            c->collect_focusable_descendants(collector);
    }
}

// Appends to the collector's list without clearing it, so the caller starts with an empty one;
// lists of the nested containers it walks are cleared here.
void Element::collect_nav_candidates(Element* collector, Element* current) {
    if (!base_->is_visible(false)) return;
    for (Element* c : children_) {
        // The current element is taken even if it is hidden or disabled itself, so that its place
        // in the list can be found. Below a hidden or disabled ancestor it is not reached.
        if (c == current) {
            collector->nav_children_.push_back(c);
            continue;
        }
        if (!c->base_->is_visible(false) || !c->enabled_) continue;
        // A nested container is one entry, added before it is known to hold anything. Its walk
        // fills its own list, so it is still the collector's last entry and pop_back removes just
        // that. With a target A and then an empty container N, the list goes from A, N back to A.
        if (c->get_nav_target_state() == 1 || c->nav_container_) collector->nav_children_.push_back(c);
        if (c->nav_container_) {
            c->nav_children_.clear();
            c->collect_nav_candidates(c, current);
            if (c->nav_children_.empty()) c->collect_focusable_descendants(c);
            if (c->nav_children_.empty()) collector->nav_children_.pop_back();
        } else {
            c->collect_nav_candidates(collector, current);
        }
    }
}

Element Select::get_child_by_tag(std::string_view tag) {
    uiengine::Element* base = get_base();
    for (int i = 0; i < base->num_children(true); ++i) {
        uiengine::Element* child = base->child(i);
        // The wrapper is built directly in the caller's object, with no copy or move, so its
        // listener keeps pointing at the right owner. Destroying it leaves the engine's child in
        // place.
        if (child->tag_name() == tag) return Element(ResourceId{0}, child);
    }
    throw std::runtime_error("Select element has no child with the specified tag name");
}

}  // namespace kilnui
