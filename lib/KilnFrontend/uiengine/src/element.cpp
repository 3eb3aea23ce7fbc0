/*
 * Keeps the element tree and answers questions about attributes, styles, geometry and scrolling,
 * and sends events through it. Changes only raise dirty flags on the element or its document;
 * computed() and layout_box() make the document catch up before they answer. Code that reads
 * computed_ or box_ directly must therefore come after such a call. Parents own their children,
 * with DOM children at the front of the list and engine-made parts behind them. Event dispatch
 * holds shared handles instead of plain pointers, so listeners may destroy elements on the way.
 */
#include "uiengine/element.h"

#include <algorithm>

#include "paint.h"
#include "string_utils.h"
#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"

namespace uiengine {

bool ComputedValues::operator==(const ComputedValues& o) const {
    // A null transform and one without primitives both mean no transform and compare equal. Null
    // against a list with one primitive differs, and two filled lists are compared by content, so
    // separately parsed copies still match.
    auto same_transform = [](const TransformPtr& a, const TransformPtr& b) {
        if (a.get() == b.get()) return true;
        bool ea = !a || a->primitives.empty(), eb = !b || b->primitives.empty();
        if (ea || eb) return ea == eb;
        return *a == *b;
    };
    return margin == o.margin && padding == o.padding && border_width == o.border_width &&
           border_colour == o.border_colour && border_radius == o.border_radius && display == o.display &&
           position == o.position && top == o.top && right == o.right && bottom == o.bottom && left == o.left &&
           width == o.width && height == o.height && min_width == o.min_width && min_height == o.min_height &&
           max_width == o.max_width && max_height == o.max_height && border_box == o.border_box &&
           z_index_auto == o.z_index_auto && z_index == o.z_index && overflow_x == o.overflow_x &&
           overflow_y == o.overflow_y && visibility == o.visibility && flex_direction == o.flex_direction &&
           justify_content == o.justify_content && align_items == o.align_items && flex_grow == o.flex_grow &&
           flex_shrink == o.flex_shrink && flex_basis == o.flex_basis && row_gap == o.row_gap &&
           column_gap == o.column_gap && background_colour == o.background_colour && colour == o.colour &&
           image_colour == o.image_colour && opacity == o.opacity && same_transform(transform, o.transform) &&
           transform_origin_x == o.transform_origin_x && transform_origin_y == o.transform_origin_y &&
           font_family == o.font_family && font_style == o.font_style && font_weight == o.font_weight &&
           font_size == o.font_size && line_height == o.line_height && line_height_normal == o.line_height_normal &&
           letter_spacing == o.letter_spacing && text_align == o.text_align && white_space == o.white_space &&
           text_transform == o.text_transform && cursor == o.cursor && drag == o.drag && tab_index == o.tab_index &&
           focus == o.focus && pointer_events == o.pointer_events && nav == o.nav;
}

// Compares the values that can change boxes or text flow. Paint values such as colours, opacity,
// transform, border radius and z-index are left out, so two styles that differ only there count as
// the same here. A new property that affects sizes or text has to be added both here and to
// operator==.
bool ComputedValues::same_layout(const ComputedValues& o) const {
    return margin == o.margin && padding == o.padding && border_width == o.border_width && display == o.display &&
           position == o.position && top == o.top && right == o.right && bottom == o.bottom && left == o.left &&
           width == o.width && height == o.height && min_width == o.min_width && min_height == o.min_height &&
           max_width == o.max_width && max_height == o.max_height && border_box == o.border_box &&
           overflow_x == o.overflow_x && overflow_y == o.overflow_y && visibility == o.visibility &&
           flex_direction == o.flex_direction && justify_content == o.justify_content && align_items == o.align_items &&
           flex_grow == o.flex_grow && flex_shrink == o.flex_shrink && flex_basis == o.flex_basis &&
           row_gap == o.row_gap && column_gap == o.column_gap && font_family == o.font_family &&
           font_style == o.font_style && font_weight == o.font_weight && font_size == o.font_size &&
           line_height == o.line_height && line_height_normal == o.line_height_normal &&
           letter_spacing == o.letter_spacing && text_align == o.text_align && white_space == o.white_space &&
           text_transform == o.text_transform;
}

EventListener::~EventListener() {
    // The list is moved to a local first, so attached_ is already empty while the elements drop
    // their entries.
    std::vector<Element*> attached = std::move(attached_);
    for (Element* e : attached) e->detach_listener(this);
}

// self_ is a shared handle that points to this element. Copies of it outlive the element, and the
// destructor sets the pointer inside to null, which is how event dispatch notices that a listener
// destroyed something.
Element::Element(std::string tag) : tag_(to_lower(tag)), self_(std::make_shared<Element*>(this)) {}

Element::~Element() {
    *self_ = nullptr;
    if (Context* ctx = context()) ctx->element_removed(this);
    // Children go first, so that their listeners and context references are released while the
    // parent is still whole.
    while (!children_.empty()) {
        // The child leaves the list before it is destroyed, so code run from its destructor does
        // not find it among the children.
        ElementPtr c = std::move(children_.back());
        children_.pop_back();
        c.reset();
    }
    // Moved to a local, because on_detach runs foreign code that could otherwise change the list
    // during the loop.
    std::vector<ListenerEntry> listeners = std::move(listeners_);
    for (ListenerEntry& l : listeners) {
        auto& att = l.listener->attached_;
        auto it = std::find(att.begin(), att.end(), this);
        if (it != att.end()) att.erase(it);
        l.listener->on_detach(this);
    }
}

Context* Element::context() const { return owner_document_ ? owner_document_->context_ : nullptr; }

Core* Element::core() const {
    Context* c = context();
    return c ? c->core() : nullptr;
}

// Covers the whole subtree, engine-made children included, because a node finds its context, core
// and dirty flags only through this pointer.
void Element::set_owner_document_recursive(ElementDocument* document) {
    owner_document_ = document;
    for (ElementPtr& c : children_) c->set_owner_document_recursive(document);
}

Element* Element::append_child(ElementPtr child, bool dom_element) {
    if (!child) return nullptr;
    Element* raw = child.get();
    raw->parent_ = this;
    raw->set_owner_document_recursive(owner_document_ ? owner_document_ : raw->owner_document_);
    if (owner_document_) raw->set_owner_document_recursive(owner_document_);
    if (dom_element) {
        // DOM children must stay in front of the engine-made ones, since num_dom_children_ is the
        // border between them. With two DOM children and a scrollbar at index 2, a new DOM child
        // takes index 2 and the scrollbar moves to 3.
        children_.insert(children_.begin() + num_dom_children_, std::move(child));
        ++num_dom_children_;
    } else {
        children_.push_back(std::move(child));
    }
    mark_style_dirty();
    mark_layout_dirty();
    return raw;
}

Element* Element::insert_before(ElementPtr child, Element* adjacent) {
    if (!child) return nullptr;
    auto it = std::find_if(children_.begin(), children_.begin() + num_dom_children_,
                           [&](const ElementPtr& c) { return c.get() == adjacent; });
    // When adjacent is null, not a child or an engine-made child, the new child becomes the last
    // DOM child.
    if (it == children_.begin() + num_dom_children_) return append_child(std::move(child));
    Element* raw = child.get();
    raw->parent_ = this;
    if (owner_document_) raw->set_owner_document_recursive(owner_document_);
    children_.insert(it, std::move(child));
    ++num_dom_children_;
    mark_style_dirty();
    mark_layout_dirty();
    return raw;
}

// Ownership passes to the caller: dropping the result destroys the child, keeping it allows it to
// be attached elsewhere. Null comes back if the element is not a direct child.
ElementPtr Element::remove_child(Element* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // Only a child in front of the border counts as a DOM child. The test has to come before
    // erase, which invalidates the iterator.
    if (it - children_.begin() < num_dom_children_) --num_dom_children_;
    ElementPtr out = std::move(*it);
    children_.erase(it);
    mark_style_dirty();
    mark_layout_dirty();
    // Called while parent_ is still set, so the context can still follow the removed element up to
    // its old ancestors.
    if (Context* ctx = context()) ctx->element_removed(out.get());
    out->parent_ = nullptr;
    out->box_.hidden = true;
    return out;
}

int Element::num_children(bool include_non_dom) const {
    return include_non_dom ? static_cast<int>(children_.size()) : num_dom_children_;
}

// The index runs over DOM children first and then over the engine-made ones; outside that range
// the result is null.
Element* Element::child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

bool Element::is_dom_child(const Element* c) const {
    for (int i = 0; i < num_dom_children_; ++i)
        if (children_[static_cast<size_t>(i)].get() == c) return true;
    return false;
}

bool Element::is_ancestor_of(const Element* other) const {
    for (const Element* p = other ? other->parent_ : nullptr; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Attributes

void Element::set_attribute(const std::string& name, const std::string& value) {
    auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
    if (it != attributes_.end()) {
        // Writing the value it already has costs no class parsing and no style pass.
        if (it->second == value) return;
        it->second = value;
    } else {
        attributes_.emplace_back(name, value);
    }
    on_attribute_change(name);
}

void Element::remove_attribute(const std::string& name) {
    auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
    if (it == attributes_.end()) return;
    attributes_.erase(it);
    on_attribute_change(name);
}

// The pointer leads into the attribute list, so it must not be kept across a call that adds or
// removes attributes.
const std::string* Element::attribute(std::string_view name) const {
    auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
    return it == attributes_.end() ? nullptr : &it->second;
}

const std::string& Element::id() const {
    // Read from the attributes rather than kept twice: each widget has an id, and the copy cost one
    // allocation per element built.
    static const std::string none;
    const std::string* v = attribute("id");
    return v ? *v : none;
}

std::string Element::get_attribute(std::string_view name, const std::string& fallback) const {
    const std::string* v = attribute(name);
    return v ? *v : fallback;
}

// Runs after the attribute list has changed, for removals too: a removed class attribute reads as
// an empty string and leaves no classes.
void Element::on_attribute_change(const std::string& name) {
    if (name == "class") {
        classes_.clear();
        std::string value = get_attribute("class");
        for (std::string_view c : split_whitespace(value)) classes_.emplace_back(c);
    } else if (name == "style") {
        Core* c = core();
        if (c) {
            std::vector<std::pair<PropertyId, Property>> decls;
            // The pieces from split are views into this string, so it has to live as long as the
            // loop.
            std::string value = get_attribute("style");
            for (std::string_view d : split(value, ';')) {
                // The cut is at the first colon, so later colons stay in the value. Pieces without
                // one, such as the blank after a final semicolon, are skipped.
                size_t colon = d.find(':');
                if (colon != std::string_view::npos)
                    c->style_specification().parse_declaration(d.substr(0, colon), d.substr(colon + 1), decls);
            }
            for (auto& [id, p] : decls) set_property(id, p);
        }
    }
    mark_style_dirty();
}

bool Element::is_class_set(std::string_view name) const {
    for (const std::string& c : classes_)
        if (c == name) return true;
    return false;
}

void Element::set_class(const std::string& name, bool set) {
    // Works on a copy and writes the result back through the attribute, whose change handler
    // rebuilds classes_. This keeps the attribute text and the list in step.
    std::vector<std::string> classes = classes_;
    auto it = std::find(classes.begin(), classes.end(), name);
    // Returns if the class is already in the wanted state. It also ensures that the erase below
    // has a valid iterator.
    if (set == (it != classes.end())) return;
    if (set)
        classes.push_back(name);
    else
        classes.erase(it);
    std::string joined;
    for (const std::string& c : classes) joined += (joined.empty() ? "" : " ") + c;
    set_attribute("class", joined);
}

// ---------------------------------------------------------------------------------------------
// Properties

namespace {

// NaN and infinity fail as well as values that are too large, which keeps them out of later layout
// arithmetic.
bool in_range(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

// Checks that the property allows the unit and that the variant really holds the type the unit
// promises, so later readers can rely on the unit. Number ranges are checked first, whatever the
// unit, and also inside transforms.
bool accepts(const PropertyDefinition& def, const Property& p) {
    if (const float* f = std::get_if<float>(&p.value); f && !in_range(*f)) return false;
    if (const TransformPtr* t = std::get_if<TransformPtr>(&p.value); t && *t)
        for (const TransformPrimitive& prim : (*t)->primitives)
            if (!in_range(prim.values[0]) || !in_range(prim.values[1])) return false;
    switch (p.unit) {
        case Unit::Keyword: {
            std::optional<int> k = p.get_int();
            if (!k) return false;
            // A font weight is not held to the keyword list, so any integer passes here.
            if (def.id == PropertyId::FontWeight) return true;
            // Other keywords are indexes into the definition's list: with three keywords, 0 to 2
            // pass and 3 is refused.
            return *k >= 0 && *k < static_cast<int>(def.keywords.size());
        }
        case Unit::Px:
        case Unit::Dp:
        case Unit::Percent:
        case Unit::Em:
            return def.accepts_length && std::holds_alternative<float>(p.value);
        case Unit::Number:
            return def.accepts_number && std::holds_alternative<float>(p.value);
        case Unit::Colour:
            return def.accepts_colour && std::holds_alternative<Colourb>(p.value);
        case Unit::String:
            return def.accepts_string && std::holds_alternative<std::string>(p.value);
        case Unit::Transform:
            return def.accepts_transform && std::holds_alternative<TransformPtr>(p.value);
        default:
            return false;
    }
}

// Serves elements that have no core yet, such as detached ones. It is built on first use and then
// shared.
const StyleSpecification& default_specification() {
    static const StyleSpecification spec;
    return spec;
}

}  // namespace

bool Element::set_property(PropertyId id, const Property& value) {
    if (id == PropertyId::Invalid || id >= PropertyId::NumProperties) return false;
    const StyleSpecification& spec = core() ? core()->style_specification() : default_specification();
    if (!accepts(spec.definition(id), value)) return false;
    // Local values are packed in local_, and the slot of a property holds its place there plus
    // one, with 0 for unset. The first value stored gets slot 1 and sits at local_[0]. The slot is
    // one byte, so the number of properties must not exceed 255.
    uint8_t& slot = local_slots_[static_cast<size_t>(id)];
    if (slot != 0) {
        Property& held = local_[slot - 1u].second;
        // An equal value is a success but raises no dirty flag, so setting the same value again
        // costs no style pass.
        if (held == value) return true;
        held = value;
    } else {
        // One allocation for the dozen values most widgets' elements get.
        if (local_.capacity() == 0) local_.reserve(12);
        local_.emplace_back(id, value);
        slot = static_cast<uint8_t>(local_.size());
    }
    mark_style_dirty();
    return true;
}

// One name can yield several declarations, as a shorthand does. The result tells whether the text
// could be parsed; the values are then stored one by one through the overload above.
bool Element::set_property(std::string_view name, std::string_view value) {
    const StyleSpecification& spec = core() ? core()->style_specification() : default_specification();
    std::vector<std::pair<PropertyId, Property>> decls;
    if (!spec.parse_declaration(name, value, decls)) return false;
    for (auto& [id, p] : decls) set_property(id, p);
    return true;
}

void Element::remove_property(PropertyId id) {
    if (id >= PropertyId::NumProperties) return;
    uint8_t& slot = local_slots_[static_cast<size_t>(id)];
    if (slot == 0) return;
    // The last value takes the place of the removed one.
    const size_t place = slot - 1u;
    // Removing A from A, B, C moves C to place 0 and sets its slot to 1. If the removed value is
    // the last one, nothing has to move, and the check avoids moving it onto itself.
    if (place + 1 != local_.size()) {
        local_[place] = std::move(local_.back());
        local_slots_[static_cast<size_t>(local_[place].first)] = static_cast<uint8_t>(place + 1);
    }
    local_.pop_back();
    slot = 0;
    mark_style_dirty();
}

// Returns only what was set on the element itself, or null. The pointer leads into local_, so
// setting or removing a property can invalidate it.
const Property* Element::local_property(PropertyId id) const {
    if (id >= PropertyId::NumProperties) return nullptr;
    const uint8_t slot = local_slots_[static_cast<size_t>(id)];
    return slot != 0 ? &local_[slot - 1u].second : nullptr;
}

// May run a style pass for the whole document. An element without a document returns the values it
// has.
const ComputedValues& Element::computed() const {
    if (owner_document_ && owner_document_->style_dirty_) owner_document_->update_style();
    return computed_;
}

void Element::set_pseudo_class(std::string_view name, bool set) {
    std::string n(name);
    // Both insert and erase report whether the set really changed, so repeated calls raise no
    // dirty flag.
    bool changed = set ? pseudo_classes_.insert(n).second : pseudo_classes_.erase(n) > 0;
    if (changed) mark_style_dirty();
}

bool Element::is_pseudo_class_set(std::string_view name) const {
    if (pseudo_classes_.count(std::string(name))) return true;
    // These two states also follow from the attribute of the same name, with no call to
    // set_pseudo_class.
    if (name == "disabled" || name == "checked") return has_attribute(name);
    return false;
}

void Element::mark_style_dirty() {
    // Two flags work together: this one marks the element, and the document's one tells
    // update_style that there is work at all.
    style_dirty_self_ = true;
    if (owner_document_) owner_document_->style_dirty_ = true;
}

void Element::mark_layout_dirty() {
    // There is no flag per element here; layout is redone for the document as a whole.
    if (owner_document_) owner_document_->layout_dirty_ = true;
}

std::string Element::inner_text() const {
    std::string out;
    for (const ElementPtr& c : children_) {
        // The cast relies on the text flag, so only ElementText may set it.
        if (c->is_text_)
            out += static_cast<const ElementText*>(c.get())->text();
        else if (c->tag_ == "br")
            out += "\n";
        else if (is_dom_child(c.get()))
            out += c->inner_text();
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Events

void Element::add_event_listener(std::string_view type, EventListener* listener, bool in_capture_phase) {
    if (!listener) return;
    // The same listener, type and phase are registered once; another phase or type makes a
    // separate entry.
    for (const ListenerEntry& l : listeners_)
        if (l.listener == listener && l.type == type && l.capture == in_capture_phase) return;
    // One allocation for the few listeners a widget registers.
    if (listeners_.capacity() == 0) listeners_.reserve(8);
    listeners_.push_back({std::string(type), listener, in_capture_phase});
    // attached_ names an element once however many entries the listener has on it, and on_attach
    // is called only for the first of them.
    if (std::find(listener->attached_.begin(), listener->attached_.end(), this) == listener->attached_.end()) {
        listener->attached_.push_back(this);
        listener->on_attach(this);
    }
}

void Element::remove_event_listener(std::string_view type, EventListener* listener, bool in_capture_phase) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const ListenerEntry& l) {
        return l.listener == listener && l.type == type && l.capture == in_capture_phase;
    });
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    // A listener for both "click" and "mouseover" stays attached when one of them is removed;
    // on_detach waits for its last entry.
    bool still = std::any_of(listeners_.begin(), listeners_.end(),
                             [&](const ListenerEntry& l) { return l.listener == listener; });
    if (!still) {
        auto& att = listener->attached_;
        att.erase(std::remove(att.begin(), att.end(), this), att.end());
        listener->on_detach(this);
    }
}

// Used by the listener's destructor. on_detach is not called, because the derived part of the
// listener is already gone by then.
void Element::detach_listener(EventListener* listener) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&](const ListenerEntry& l) { return l.listener == listener; }),
                     listeners_.end());
}

void Element::call_listeners(Event& event, bool capture_phase, bool target_phase) {
    // Listeners may add or remove entries while they run, so the loop goes over a copy. Entries
    // added during the round are not called in it.
    std::vector<ListenerEntry> snapshot;
    // At the target the phase does not matter: capture and bubble entries both run, in order of
    // registration.
    for (const ListenerEntry& l : listeners_)
        if (l.type == event.type() && (target_phase || l.capture == capture_phase)) snapshot.push_back(l);
    // The local copy keeps the handle alive after the element is gone. It must be tested before
    // listeners_ is touched again.
    std::shared_ptr<Element*> alive = self_;
    for (const ListenerEntry& l : snapshot) {
        if (!*alive || !event.is_immediate_propagating()) return;
        // Skip listeners removed by an earlier listener of this round.
        bool present = std::any_of(listeners_.begin(), listeners_.end(), [&](const ListenerEntry& e) {
            return e.listener == l.listener && e.type == l.type && e.capture == l.capture;
        });
        if (present) l.listener->process_event(event);
    }
}

bool Element::dispatch_event(const std::string& type, Dictionary parameters, bool interruptible, bool bubbles) {
    Event event(type, this, std::move(parameters), interruptible);
    // The route is fixed before any listener runs, so moving elements during the event does not
    // change it. For a button in a div in the body, capture visits body and div, then the button
    // is the target, and bubbling visits div and body.
    std::vector<std::shared_ptr<Element*>> path;
    for (Element* p = parent_; p; p = p->parent_) path.push_back(p->self_);
    std::reverse(path.begin(), path.end());
    std::shared_ptr<Element*> self = self_;

    event.phase_ = EventPhase::Capture;
    for (auto& handle : path) {
        Element* e = *handle;
        if (!e) continue;
        event.current_ = e;
        e->call_listeners(event, true, false);
        // Stopping here also skips the target and the bubble phase, since both test
        // is_propagating().
        if (!event.is_propagating()) break;
    }
    if (event.is_propagating() && *self) {
        event.phase_ = EventPhase::Target;
        event.current_ = this;
        // The default action runs after the ancestors' capture listeners and before the target's
        // own, so only a capture listener on an ancestor can prevent it by stopping propagation.
        on_default_action(event);
        // The default action may have destroyed the element, so the handle is tested again. The
        // bubble phase still reaches the ancestors that are left.
        if (*self && event.is_immediate_propagating()) call_listeners(event, false, true);
    }
    if (bubbles && event.is_propagating()) {
        event.phase_ = EventPhase::Bubble;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Element* e = **it;
            if (!e) continue;
            event.current_ = e;
            e->call_listeners(event, false, false);
            if (!event.is_propagating()) break;
        }
    }
    event.phase_ = EventPhase::None;
    // False means that a listener stopped propagation.
    return event.is_propagating();
}

// ---------------------------------------------------------------------------------------------
// Focus and visibility

bool Element::focus() {
    Context* ctx = context();
    if (!ctx) return false;
    if (!is_visible(true)) return false;
    if (computed().focus != kw::FocusAuto || !accepts_focus()) return false;
    // is_visible looks at styles alone, so the ancestors are also asked whether they keep their
    // content hidden in layout.
    for (Element* p = parent_; p; p = p->parent_)
        if (p->layout_hidden()) return false;
    return ctx->set_focus(this);
}

void Element::blur() {
    Context* ctx = context();
    // Focus falls back to the document, and only if this element holds it, so a late blur() does
    // not take focus from another element.
    if (ctx && ctx->focus_ == this) ctx->set_focus(owner_document_);
}

void Element::click() {
    Context* ctx = context();
    dispatch_event("click", ctx ? ctx->mouse_parameters(0, 0) : Dictionary{});
}

bool Element::is_visible(bool include_ancestors) const {
    const ComputedValues& cv = computed();
    // Visibility is read from the element's own computed value; the ancestors below are asked only
    // about display.
    if (cv.display == kw::DisplayNone || cv.visibility != kw::VisibilityVisible) return false;
    if (include_ancestors)
        for (const Element* p = parent_; p; p = p->parent_)
            if (p->computed().display == kw::DisplayNone) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry

const LayoutBox& Element::layout_box() const {
    // Stale styles count too, because the style pass may find that layout has to be redone.
    // update_layout runs both in the right order.
    if (owner_document_ && (owner_document_->style_dirty_ || owner_document_->layout_dirty_))
        owner_document_->update_layout();
    return box_;
}

Vector2f Element::absolute_offset(BoxArea area) const {
    const LayoutBox& b = layout_box();
    Vector2f pos = b.position;
    // Box positions are relative to the parent's border box, so the walk adds up the parents'
    // positions and takes off their scrolling. A child at 30 in a parent at 100 scrolled by 20
    // ends at 110. Children marked unscrolled, which do not move with the content, skip the scroll
    // part.
    for (const Element *c = this, *p = parent_; p; c = p, p = p->parent_)
        pos = pos + p->box_.position - (c->unscrolled_ ? Vector2f{} : p->scroll_);
    switch (area) {
        case BoxArea::Margin:
            return {pos.x - b.margin[EdgeLeft], pos.y - b.margin[EdgeTop]};
        case BoxArea::Border:
            return pos;
        case BoxArea::Padding:
            return {pos.x + b.border[EdgeLeft], pos.y + b.border[EdgeTop]};
        case BoxArea::Content:
            return {pos.x + b.border[EdgeLeft] + b.padding[EdgeLeft], pos.y + b.border[EdgeTop] + b.padding[EdgeTop]};
    }
    return pos;
}

// The stored size is the border box; the margin box adds to it and the inner boxes take away. With
// a size of 100, margins of 10, borders of 1 and padding of 5 on both sides, the widths are 120,
// 100, 98 and 88 from the outside in.
Vector2f Element::box_size(BoxArea area) const {
    const LayoutBox& b = layout_box();
    switch (area) {
        case BoxArea::Margin:
            return {b.size.x + b.margin[EdgeLeft] + b.margin[EdgeRight],
                    b.size.y + b.margin[EdgeTop] + b.margin[EdgeBottom]};
        case BoxArea::Border:
            return b.size;
        case BoxArea::Padding:
            return {b.size.x - b.border[EdgeLeft] - b.border[EdgeRight],
                    b.size.y - b.border[EdgeTop] - b.border[EdgeBottom]};
        case BoxArea::Content:
            return {b.size.x - b.border[EdgeLeft] - b.border[EdgeRight] - b.padding[EdgeLeft] - b.padding[EdgeRight],
                    b.size.y - b.border[EdgeTop] - b.border[EdgeBottom] - b.padding[EdgeTop] - b.padding[EdgeBottom]};
    }
    return b.size;
}

// The visible content area: the padding box less the scrollbar, held at zero when the scrollbar is
// wider than the box.
float Element::client_width() const { return std::max(0.0f, box_size(BoxArea::Padding).x - scrollbar_width_); }
float Element::client_height() const { return std::max(0.0f, box_size(BoxArea::Padding).y - scrollbar_height_); }

Element* Element::offset_parent() const {
    // The nearest positioned ancestor, or the root if none is positioned. The root itself has no
    // offset parent.
    for (Element* p = parent_; p; p = p->parent_)
        if (!p->parent_ || p->computed().position != kw::PositionStatic) return p;
    return nullptr;
}

// The border box relative to the offset parent's padding box.
Vector2f Element::offset_position() const {
    Element* op = offset_parent();
    // Called for its update alone: the loop reads box_ directly.
    layout_box();
    Vector2f pos;
    for (const Element* e = this; e && e != op; e = e->parent_) {
        pos = pos + e->box_.position;
        // The offset parent's own scrolling is left out, so the offset stays the same while it
        // scrolls. Scrolling of the elements in between does count.
        if (e->parent_ && e->parent_ != op) pos = pos - e->parent_->scroll_;
    }
    // The sum starts at the offset parent's border box, so its border is taken off to count from
    // the padding box.
    return op ? pos - Vector2f{op->box_.border[EdgeLeft], op->box_.border[EdgeTop]} : pos;
}

float Element::offset_left() const { return offset_position().x; }
float Element::offset_top() const { return offset_position().y; }

float Element::scroll_width() const { return std::max(client_width(), scroll_extent_.x); }
float Element::scroll_height() const { return std::max(client_height(), scroll_extent_.y); }

// An extent of 500 in a view of 200 gives 300. Content shorter than the view gives 0, because
// scroll_width and scroll_height are never below the client size.
Vector2f Element::max_scroll() const {
    return {std::max(0.0f, scroll_width() - client_width()), std::max(0.0f, scroll_height() - client_height())};
}

void Element::set_scroll_left(float value) {
    float v = std::clamp(value, 0.0f, max_scroll().x);
    // The target is set along with the position and smooth scrolling ends, so that a scroll still
    // under way does not carry the content off again.
    scroll_.x = scroll_target_.x = v;
    smooth_scrolling_ = false;
    update_scrollbar_positions(this);
}

void Element::set_scroll_top(float value) {
    float v = std::clamp(value, 0.0f, max_scroll().y);
    scroll_.y = scroll_target_.y = v;
    smooth_scrolling_ = false;
    update_scrollbar_positions(this);
}

void Element::scroll_into_view(const ScrollIntoViewOptions& options) {
    // Brings styles and layout up to date once, which is why the loop can read computed_ and box_
    // of the ancestors directly.
    const LayoutBox& b = layout_box();
    if (b.hidden) return;
    // The element's border box in the coordinates of the ancestor being handled; it is converted
    // at the end of each step.
    Rectf rect{b.position.x, b.position.y, b.size.x, b.size.y};
    for (Element* a = parent_; a; a = a->parent_) {
        const ComputedValues& cv = a->computed_;
        bool scrolls = cv.overflow_x != kw::OverflowVisible || cv.overflow_y != kw::OverflowVisible;
        // During a smooth scroll its end point counts as the current position, so a second call
        // builds on where the content will come to rest.
        Vector2f target = a->smooth_scrolling_ ? a->scroll_target_ : a->scroll_;
        if (scrolls) {
            auto axis = [](float start, float size, float view_start, float view_size, float current,
                           ScrollIntoViewOptions::Align align) {
                float rel = start - view_start;  // position inside the unscrolled content
                switch (align) {
                    case ScrollIntoViewOptions::Align::Start:
                        return rel;
                    case ScrollIntoViewOptions::Align::End:
                        return rel + size - view_size;
                    case ScrollIntoViewOptions::Align::Center:
                        return rel + size * 0.5f - view_size * 0.5f;
                    case ScrollIntoViewOptions::Align::Nearest:
                        // Scrolls as little as possible. With a view of 100 at scroll 0, an item
                        // of 20 at 150 gives 70, while one at 30 is fully visible and changes
                        // nothing. An item larger than the view shows its start.
                        if (rel < current || size > view_size) return rel;
                        if (rel + size > current + view_size) return rel + size - view_size;
                        return current;
                }
                return current;
            };
            Vector2f max = a->max_scroll();
            // An axis with visible overflow keeps its present scroll value; the other is clamped
            // to the scrollable range, so centring an item near an edge does not overshoot.
            if (cv.overflow_x != kw::OverflowVisible)
                target.x = std::clamp(
                    axis(rect.x, rect.width, a->box_.border[EdgeLeft], a->client_width(), target.x, options.horizontal),
                    0.0f, max.x);
            if (cv.overflow_y != kw::OverflowVisible)
                target.y = std::clamp(
                    axis(rect.y, rect.height, a->box_.border[EdgeTop], a->client_height(), target.y, options.vertical),
                    0.0f, max.y);
            if (options.smooth) {
                // Only the target is set here; scroll_ itself stays where it is for now.
                a->scroll_target_ = target;
                a->smooth_scrolling_ = true;
            } else {
                a->scroll_ = a->scroll_target_ = target;
                a->smooth_scrolling_ = false;
                update_scrollbar_positions(a);
            }
        }
        // Moves the rectangle into the next ancestor's coordinates as it will be once this scroll
        // is done, even if a smooth scroll has yet to start. An item at 150 in a box at 10 with
        // target 70 becomes 90.
        rect.x += a->box_.position.x - target.x;
        rect.y += a->box_.position.y - target.y;
    }
}

Matrix4f Element::accumulated_transform() const {
    std::vector<const Element*> chain;
    for (const Element* e = this; e; e = e->parent_) chain.push_back(e);
    Matrix4f m;
    // Goes from the root down, so an ancestor's transform applies outside those of its
    // descendants. Styles and boxes are read as they are, so the caller must have layout up to
    // date.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Element* e = *it;
        if (e->computed_.transform && !e->computed_.transform->primitives.empty())
            m = m * own_transform(e, e->computed_, e->box_.size);
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Text nodes

ElementText::ElementText(std::string text) : Element("#text"), text_(std::move(text)) { set_text_node(true); }

void ElementText::set_text(std::string text) {
    // The same text again costs no layout. A new text marks layout only, since the node's style
    // does not depend on it.
    if (text == text_) return;
    text_ = std::move(text);
    mark_layout_dirty();
}

}  // namespace uiengine
