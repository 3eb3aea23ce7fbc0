/*
 * Keeps a stack of documents, turns pointer, key and text input into events on their elements, and
 * drives layout, smooth scrolling and painting for a frame. Mouse moves store the position;
 * presses, releases and wheel turns then hit-test at that stored point, while keys go to the
 * focused element or the front document. The bool results tell the application whether the
 * interface left the input free for it. Hover, focus, press and drag are raw element pointers kept
 * between calls, so element_removed must run before an element they name is destroyed. Handlers
 * may destroy elements during a dispatch, which is why the shared self_ handles are tested again
 * afterwards.
 */
#include "uiengine/context.h"

#include <algorithm>
#include <cmath>

#include "controls.h"
#include "layout.h"
#include "paint.h"
#include "uiengine/core.h"
#include "uiengine/debugger.h"
#include "uiengine/render_interface.h"
#include "uiengine/system_interface.h"

namespace uiengine {

namespace {
// Counts the root itself as part of its subtree and a null element as outside it, so callers can
// pass state pointers that are not set.
bool in_subtree(const Element* root, const Element* e) { return e && (root == e || root->is_ancestor_of(e)); }
}  // namespace

Context::Context(Core* core, std::string name, Vector2i dimensions)
    : core_(core), name_(std::move(name)), dimensions_(dimensions), debugger_(std::make_unique<Debugger>(this)) {}

Context::~Context() {
    // A document's own end reports nothing (its context is out of its reach by then): forgotten first, it
    // leaves no hover, focus or press on it for the next document's elements to read.
    while (!documents_.empty()) {
        // Has to come before pop_back: the subtree tests ask the document about its descendants,
        // so it must still be whole.
        element_removed(documents_.back().get());
        documents_.pop_back();
    }
    // The debugger holds a pointer to this context, so it goes here, while the context's own
    // members still exist.
    debugger_.reset();
}

ElementDocument* Context::create_document(const std::string& tag) {
    // The end of the list is the front of the stack, so a new document starts in front of the
    // others.
    documents_.push_back(std::make_unique<ElementDocument>(this, tag));
    ElementDocument* document = documents_.back().get();
    // The hook runs once the document is in the list, so it can already be found through the
    // context.
    if (core_->document_created_hook()) core_->document_created_hook()(document);
    return document;
}

void Context::unload_document(ElementDocument* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [&](const std::unique_ptr<ElementDocument>& d) { return d.get() == document; });
    // A pointer that is not in the list is only compared, never followed, so null or a foreign
    // document is ignored.
    if (it == documents_.end()) return;
    element_removed(document);
    // Ownership moves to a local so that the document dies at the end of the function, after its
    // slot has left the list. Whatever its destruction sets off finds no half-dead entry in
    // documents_.
    std::unique_ptr<ElementDocument> doomed = std::move(*it);
    documents_.erase(it);
}

void Context::pull_to_front(ElementDocument* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [&](const std::unique_ptr<ElementDocument>& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // Moves one document to the end and keeps the others in order: with A, B, C, D, pulling B
    // gives A, C, D, B.
    std::rotate(it, it + 1, documents_.end());
}

void Context::push_to_back(ElementDocument* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [&](const std::unique_ptr<ElementDocument>& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // The mirror of pull_to_front: with A, B, C, D, pushing C gives C, A, B, D.
    std::rotate(documents_.begin(), it, it + 1);
}

void Context::set_dimensions(Vector2i dimensions) {
    if (dimensions == dimensions_) return;
    dimensions_ = dimensions;
    for (auto& d : documents_) d->layout_dirty_ = true;
}

// A new ratio marks the styles dirty, where a new size marks only the layout. Setting the same
// ratio again returns early and costs no restyle.
void Context::set_density_independent_pixel_ratio(float ratio) {
    if (ratio == dp_ratio_) return;
    dp_ratio_ = ratio;
    for (auto& d : documents_) d->mark_style_dirty();
}

void Context::update() {
    double now = core_->elapsed_time();
    // A negative last_update_time_ means there was no earlier update, so the first frame moves
    // nothing.
    float dt = last_update_time_ < 0 ? 0.0f : static_cast<float>(now - last_update_time_);
    last_update_time_ = now;
    // The share of the remaining scroll distance to cover in this frame. At 1/60 s it is 1 -
    // exp(-0.25), about 0.22, and at 1/30 s about 0.39, which equals two of the shorter steps, so
    // the speed does not depend on the frame rate. A clock that steps back is held at zero and
    // gives a share of 0.
    float blend = 1.0f - std::exp(-std::max(0.0f, dt) * 15.0f);
    struct Walker {
        float blend;
        void walk(Element* e) {
            if (e->smooth_scrolling_) {
                Vector2f d = e->scroll_target_ - e->scroll_;
                // Covering a share of the distance never quite arrives, so within half a pixel on
                // both axes the scroll snaps to its target and the animation ends.
                if (std::fabs(d.x) < 0.5f && std::fabs(d.y) < 0.5f) {
                    e->scroll_ = e->scroll_target_;
                    e->smooth_scrolling_ = false;
                } else {
                    e->scroll_ = e->scroll_ + d * blend;
                }
                update_scrollbar_positions(e);
            }
            for (auto& c : e->children_) walk(c.get());
        }
    };
    for (auto& d : documents_) {
        // Layout comes before the walk, so scroll bars are placed from current boxes. Hidden
        // documents are also asked to update their layout, but their scroll animations stand
        // still.
        d->update_layout();
        if (d->shown_) Walker{blend}.walk(d.get());
    }
}

void Context::render() {
    // Layout and scroll positions must be settled before anything is painted from them.
    update();
    RenderInterface* render = core_->render_interface();
    paint_context(this, render);
    // Painted last, so that it lies over the documents.
    if (debugger_->is_visible()) debugger_->render();
}

// ---------------------------------------------------------------------------------------------
// Hit testing

Element* Context::element_at_point(Vector2f point) const {
    // The list object is created on first use and kept, so later hit tests work in the same one.
    if (!hit_test_list_) hit_test_list_ = std::make_unique<PaintList>();
    PaintList& paint_list = *hit_test_list_;
    build_paint_list(const_cast<Context*>(this), paint_list);
    const std::vector<PaintEntry>& list = paint_list.entries;
    // Walks the paint order backwards: what was painted last lies on top and must win the hit.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Element* e = it->element;
        // A text node never takes the hit itself; the search goes on to the boxes painted beneath
        // it.
        if (e->is_text_node()) continue;
        if (e->computed_.pointer_events == kw::PointerEventsNone) continue;
        // The clip is compared with the untransformed point, so this test has to come before the
        // point is mapped into the element's own space.
        if (it->clipped && !it->clip.contains(point)) continue;
        Vector2f local = point;
        if (it->has_transform) {
            Matrix4f inv;
            // A transform without an inverse, such as a scale to zero, leaves no area to hit.
            if (!it->transform.inverse_2d(inv)) continue;
            local = inv.transform_point(point);
        }
        Vector2f o = e->absolute_offset(BoxArea::Border);
        Rectf r{o.x, o.y, e->box_.size.x, e->box_.size.y};
        if (r.contains(local)) return e;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Focus and hover

bool Context::set_focus(Element* element) {
    // Focusing the element that already has the focus succeeds without sending blur or focus
    // again.
    if (element == focus_) return true;
    Element* old = focus_;
    // Stored before blur goes out, so a blur handler sees the new holder and may itself move the
    // focus by calling back in here.
    focus_ = element;
    if (old) {
        old->set_pseudo_class("focus", false);
        old->dispatch_event("blur", {}, false, false);
    }
    // The blur handler may have moved the focus elsewhere, or a removal may have cleared it; the
    // focus event is then no longer due. A null element ends here too, with only the blur sent.
    if (element && focus_ == element) {
        element->set_pseudo_class("focus", true);
        element->dispatch_event("focus", {}, false, false);
    }
    return true;
}

namespace {
// Written as 1 or 0, since handlers such as the text input's read these keys as int.
void add_modifier_parameters(Dictionary& d, int modifiers) {
    d["ctrl_key"] = (modifiers & KM_CTRL) ? 1 : 0;
    d["shift_key"] = (modifiers & KM_SHIFT) ? 1 : 0;
    d["alt_key"] = (modifiers & KM_ALT) ? 1 : 0;
    d["meta_key"] = (modifiers & KM_META) ? 1 : 0;
}
}  // namespace

// The position is the one stored by the last mouse move; button and wheel calls bring no
// coordinates of their own.
Dictionary Context::mouse_parameters(int button, int modifiers) const {
    Dictionary d;
    d["mouse_x"] = mouse_.x;
    d["mouse_y"] = mouse_.y;
    d["button"] = button;
    add_modifier_parameters(d, modifiers);
    return d;
}

// Compares the old and new chains of hovered elements and tells only those that differ. If the
// pointer goes from B to C, both children of A, then B gets mouseout and C gets mouseover, while A
// and everything above it hear nothing.
void Context::update_hover(Element* new_hover, int modifiers) {
    std::vector<Element*> chain;
    for (Element* e = new_hover; e; e = e->parent_node()) chain.push_back(e);
    // Handles instead of plain pointers, because an early handler may destroy an element that is
    // still waiting for its event.
    std::vector<std::shared_ptr<Element*>> leaving, entering;
    for (Element* e : hover_chain_)
        if (std::find(chain.begin(), chain.end(), e) == chain.end()) leaving.push_back(e->self_);
    // The chain runs from the innermost element to the root, so walking it backwards tells the
    // outermost entering element first. Leaving elements are told innermost first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (std::find(hover_chain_.begin(), hover_chain_.end(), *it) == hover_chain_.end())
            entering.push_back((*it)->self_);
    // The new state is in place before the first event, so handlers see the current hover, and a
    // removal during the events prunes the new chain.
    hover_ = new_hover;
    hover_chain_ = chain;
    Dictionary params = mouse_parameters(0, modifiers);
    params.erase("button");
    for (auto& h : leaving)
        if (Element* e = *h) {
            e->set_pseudo_class("hover", false);
            e->dispatch_event("mouseout", params);
        }
    for (auto& h : entering)
        if (Element* e = *h) {
            e->set_pseudo_class("hover", true);
            e->dispatch_event("mouseover", params);
        }
    // Read after the handlers have run, since one of them may have led to hover_ being cleared.
    update_cursor();
}

// The system interface hears only about changes; an empty name stands for no hovered element.
void Context::update_cursor() {
    std::string cursor = hover_ ? hover_->computed().cursor : std::string();
    if (cursor == cursor_) return;
    cursor_ = cursor;
    if (SystemInterface* s = core_->system_interface()) s->set_mouse_cursor(cursor);
}

// Forgets every pointer this context holds into the subtree, without sending events or changing
// pseudo-classes. A caller that wants mouseout or blur sent has to gather the elements beforehand,
// as document_hidden does.
void Context::element_removed(Element* element) {
    if (!element) return;
    if (in_subtree(element, focus_)) focus_ = nullptr;
    if (in_subtree(element, hover_)) hover_ = nullptr;
    if (in_subtree(element, press_target_)) press_target_ = nullptr;
    if (in_subtree(element, drag_)) {
        drag_ = nullptr;
        drag_started_ = false;
    }
    if (in_subtree(element, drag_candidate_)) drag_candidate_ = nullptr;
    if (in_subtree(element, scrollbar_drag_)) scrollbar_drag_ = nullptr;
    if (in_subtree(element, open_select_)) open_select_ = nullptr;
    auto prune = [&](std::vector<Element*>& chain) {
        // Only links inside the removed subtree go. If B leaves the chain C, B, A, root, where C
        // is in B, then A and root stay and still get their mouseout later.
        chain.erase(std::remove_if(chain.begin(), chain.end(), [&](Element* e) { return in_subtree(element, e); }),
                    chain.end());
    };
    prune(hover_chain_);
    prune(active_chain_);
}

// A document put out of sight takes the hover and the focus along, as if the pointer had left its elements
// and the focus moved away: their hover and focus looks must not outlive it, nor come back with it under
// a pointer that has moved on.
void Context::document_hidden(ElementDocument* document) {
    // The handles must be collected now, because element_removed empties the chains they come
    // from.
    std::vector<std::shared_ptr<Element*>> left;
    for (Element* e : hover_chain_)
        if (in_subtree(document, e)) left.push_back(e->self_);
    std::shared_ptr<Element*> blurred = in_subtree(document, focus_) ? focus_->self_ : nullptr;
    // State first, events second, so handlers no longer find hover or focus in the hidden
    // document. This also drops a press or drag in it, without a dragend.
    element_removed(document);
    Dictionary params = mouse_parameters(0, 0);
    params.erase("button");
    for (auto& h : left)
        if (Element* e = *h) {
            e->set_pseudo_class("hover", false);
            e->dispatch_event("mouseout", params);
        }
    if (blurred && *blurred) {
        (*blurred)->set_pseudo_class("focus", false);
        (*blurred)->dispatch_event("blur", {}, false, false);
    }
    update_cursor();
}

void Context::close_open_selects(Element* except) {
    if (!open_select_) return;
    // A press inside the open select, on one of its options for instance, must leave the list up
    // so that the click can still choose. With a null argument the list closes in any case.
    if (except && in_subtree(open_select_, except)) return;
    Element* s = open_select_;
    // Cleared before the call, so the context no longer names this select while it closes.
    open_select_ = nullptr;
    close_select(s);
}

// ---------------------------------------------------------------------------------------------
// Mouse

namespace {
// The element without a parent is the document itself. Input that lands on it counts as landing on
// empty background and is reported free for the application.
bool is_document(const Element* e) { return e && !e->parent_node(); }
}  // namespace

bool Context::process_mouse_move(int x, int y, int modifiers) {
    mouse_ = {static_cast<float>(x), static_cast<float>(y)};
    mouse_inside_ = true;
    // While a scroll bar's thumb is held, the pointer belongs to it: no hit test, no hover change
    // and no mousemove until the button is released.
    if (scrollbar_drag_) {
        Element* bar = scrollbar_drag_;
        Element* scrollbar = bar->parent_node();
        Element* owner = scrollbar ? scrollbar->parent_node() : nullptr;
        if (owner) {
            bool vertical = scrollbar == owner->scrollbar_vertical_;
            Vector2f sb = scrollbar->absolute_offset(BoxArea::Border);
            float track = vertical ? scrollbar->box_.size.y : scrollbar->box_.size.x;
            float len = vertical ? bar->box_.size.y : bar->box_.size.x;
            // Where the thumb's start should be along the bar. With a bar of 200, a thumb of 50,
            // the pointer at 95 and a grab offset of 20, pos is 75 and range 150, so f is 0.5 and
            // the owner scrolls to half its maximum.
            float pos = (vertical ? mouse_.y - sb.y : mouse_.x - sb.x) - scrollbar_drag_offset_;
            float range = track - len;
            // A thumb as long as its bar leaves no range, which would otherwise be a division by
            // zero.
            float f = range > 0 ? std::clamp(pos / range, 0.0f, 1.0f) : 0.0f;
            Vector2f max = owner->max_scroll();
            if (vertical)
                owner->set_scroll_top(f * max.y);
            else
                owner->set_scroll_left(f * max.x);
        }
        return false;
    }
    Element* hit = element_at_point(mouse_);
    std::shared_ptr<Element*> hit_alive = hit ? hit->self_ : nullptr;
    update_hover(hit, modifiers);
    if (hit && !*hit_alive) hit = nullptr;  // a handler destroyed it
    // The first move after a press on a draggable element starts the drag, however short the move
    // is. The flag stays set until release, so dragstart is sent once, and the same move also
    // sends the first drag event.
    if (drag_candidate_ && !drag_started_) {
        drag_ = drag_candidate_;
        drag_started_ = true;
        drag_->dispatch_event("dragstart", mouse_parameters(0, modifiers));
    }
    // Worked out before the drag and mousemove events, whose handlers may destroy the element that
    // is_document reads.
    bool free_of_ui = !hit || !*hit_alive || is_document(hit);
    if (drag_ && drag_started_) drag_->dispatch_event("drag", mouse_parameters(0, modifiers));
    if (hit && *hit_alive) hit->dispatch_event("mousemove", mouse_parameters(0, modifiers));
    return free_of_ui;
}

bool Context::process_mouse_button_down(int button_index, int modifiers) {
    Element* hit = element_at_point(mouse_);
    std::shared_ptr<Element*> hit_alive = hit ? hit->self_ : nullptr;
    // Layout or scrolling may have changed what lies under a resting pointer, so the hover is
    // brought up to date before the press is handled.
    if (hit != hover_) update_hover(hit, modifiers);
    if (hit && !*hit_alive) hit = nullptr;  // a handler destroyed it
    if (button_index == 0 && hit) {
        // Scroll bars take their own presses.
        if (hit->tag_name() == "sliderbar" && hit->parent_node() && hit->parent_node()->unscrolled_) {
            Element* scrollbar = hit->parent_node();
            Element* owner = scrollbar->parent_node();
            bool vertical = owner && scrollbar == owner->scrollbar_vertical_;
            Vector2f b = hit->absolute_offset(BoxArea::Border);
            // A press on the thumb ends here: it sends no mousedown, moves no focus and leaves an
            // open select alone.
            scrollbar_drag_ = hit;
            // How far into the thumb it was grabbed; the drag subtracts this so the thumb does not
            // jump to the pointer.
            scrollbar_drag_offset_ = vertical ? mouse_.y - b.y : mouse_.x - b.x;
            hit->set_pseudo_class("active", true);
            return false;
        }
        if (hit->tag_name() == "slidertrack" && hit->parent_node() && hit->parent_node()->unscrolled_) {
            Element* scrollbar = hit->parent_node();
            Element* owner = scrollbar->parent_node();
            if (owner) {
                bool vertical = scrollbar == owner->scrollbar_vertical_;
                Element* bar = nullptr;
                for (auto& part : scrollbar->children_)
                    if (part->tag_name() == "sliderbar") bar = part.get();
                Vector2f bp = bar ? bar->absolute_offset(BoxArea::Border) : Vector2f{};
                if (vertical) {
                    // Before the thumb's start pages back, otherwise forward, by one visible
                    // length of the owner.
                    float dir = mouse_.y < bp.y ? -1.0f : 1.0f;
                    owner->set_scroll_top(owner->scroll_top() + dir * owner->client_height());
                } else {
                    float dir = mouse_.x < bp.x ? -1.0f : 1.0f;
                    owner->set_scroll_left(owner->scroll_left() + dir * owner->client_width());
                }
            }
            return false;
        }
    }
    if (button_index == 0) {
        // A press on nothing passes null and closes the open list.
        close_open_selects(hit);
        for (Element* e : active_chain_) e->set_pseudo_class("active", false);
        active_chain_.clear();
        // The press shows on the element and all its ancestors; the chain is kept so that release
        // can take the look off the same ones.
        for (Element* e = hit; e; e = e->parent_node()) {
            e->set_pseudo_class("active", true);
            active_chain_.push_back(e);
        }
        press_target_ = hit;
        drag_candidate_ = nullptr;
        drag_ = nullptr;
        drag_started_ = false;
        // Focus goes to the nearest element that takes it, else to the document.
        if (hit) {
            // Focus and blur handlers run below and may destroy the pressed element.
            std::shared_ptr<Element*> alive = hit->self_;
            bool focused = false;
            // Goes outwards from the pressed element. One that refuses, such as a disabled input,
            // returns false and the search moves on to its parent.
            for (Element* e = hit; e && !focused; e = e->parent_node())
                if (e->computed().focus == kw::FocusAuto && e->is_visible(true)) focused = e->focus();
            if (!focused && *alive) set_focus(hit->owner_document());
            if (*alive)
                for (Element* e = hit; e; e = e->parent_node())
                    if (e->computed().drag != kw::DragNone) {
                        // Only a candidate for now: a release without a move in between still
                        // counts as a click.
                        drag_candidate_ = e;
                        break;
                    }
        }
    }
    bool free_of_ui = !hit || !*hit_alive || is_document(hit);
    if (hit && *hit_alive) hit->dispatch_event("mousedown", mouse_parameters(button_index, modifiers));
    return free_of_ui;
}

bool Context::process_mouse_button_up(int button_index, int modifiers) {
    // Ends a thumb drag without sending mouseup or click, matching the press that sent no
    // mousedown.
    if (button_index == 0 && scrollbar_drag_) {
        scrollbar_drag_->set_pseudo_class("active", false);
        scrollbar_drag_ = nullptr;
        return false;
    }
    Element* hit = element_at_point(mouse_);
    std::shared_ptr<Element*> alive = hit ? hit->self_ : nullptr;
    // Taken before mouseup, whose handler may destroy the element.
    bool free_of_ui = !hit || is_document(hit);
    if (hit) hit->dispatch_event("mouseup", mouse_parameters(button_index, modifiers));
    if (hit && !*alive) hit = nullptr;
    if (button_index == 0) {
        if (drag_ && drag_started_) {
            Element* d = drag_;
            // Cleared before dragend goes out, so its handler sees no drag in progress.
            drag_ = nullptr;
            drag_started_ = false;
            d->dispatch_event("dragend", mouse_parameters(0, modifiers));
        } else if (alive && *alive && hit == press_target_) {
            // Reached only without a drag and when press and release hit the same element;
            // pressing one button and letting go over another clicks neither.
            hit->dispatch_event("click", mouse_parameters(0, modifiers));
        }
        for (Element* e : active_chain_) e->set_pseudo_class("active", false);
        active_chain_.clear();
        press_target_ = nullptr;
        drag_ = nullptr;
        drag_candidate_ = nullptr;
        drag_started_ = false;
    }
    return free_of_ui;
}

// Climbs from the element under the pointer to the first one that can still move in the wheel's
// direction. A list already at its end hands a downward turn to the scroller around it. One call
// moves one element on one axis, the vertical one being tried first.
bool Context::scroll_by_wheel(Element* start, Vector2f delta) {
    for (Element* e = start; e; e = e->parent_node()) {
        const ComputedValues& cv = e->computed_;
        Vector2f max = e->max_scroll();
        auto scrollable = [](int overflow) { return overflow == kw::OverflowAuto || overflow == kw::OverflowScroll; };
        // Scaled by the pixel ratio: a delta of 2 at a ratio of 1.5 moves three times
        // kWheelScrollStep.
        float step = kWheelScrollStep * dp_ratio_;
        if (delta.y != 0 && scrollable(cv.overflow_y) && max.y > 0 &&
            ((delta.y > 0 && e->scroll_top() < max.y) || (delta.y < 0 && e->scroll_top() > 0))) {
            e->set_scroll_top(e->scroll_top() + delta.y * step);
            return true;
        }
        if (delta.x != 0 && scrollable(cv.overflow_x) && max.x > 0 &&
            ((delta.x > 0 && e->scroll_left() < max.x) || (delta.x < 0 && e->scroll_left() > 0))) {
            e->set_scroll_left(e->scroll_left() + delta.x * step);
            return true;
        }
    }
    return false;
}

bool Context::process_mouse_wheel(Vector2f delta, int modifiers) {
    Element* hit = element_at_point(mouse_);
    if (!hit) return true;
    Dictionary params = mouse_parameters(0, modifiers);
    params["wheel_delta_x"] = delta.x;
    params["wheel_delta_y"] = delta.y;
    std::shared_ptr<Element*> alive = hit->self_;
    bool over_document = is_document(hit);
    bool propagate = hit->dispatch_event("mousescroll", params);
    bool scrolled = false;
    // A handler that stops mousescroll suppresses the scrolling as well.
    if (propagate && *alive) scrolled = scroll_by_wheel(hit, delta);
    if (scrolled) {
        // What is under the pointer moved.
        update_hover(element_at_point(mouse_), modifiers);
    }
    // The turn is left to the application only over bare document, with nothing scrolled and no
    // handler having stopped it.
    return !scrolled && propagate && over_document;
}

void Context::process_mouse_leave() {
    mouse_inside_ = false;
    // Every hovered element gets its mouseout; a press or drag in progress is kept.
    update_hover(nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Keyboard and text

namespace {
// Without a focus, keys go to the frontmost shown document, so the list is searched from its end.
Element* key_target(Context* ctx, Element* focus) {
    if (focus) return focus;
    for (int i = ctx->num_documents() - 1; i >= 0; --i)
        if (ctx->document(i)->is_shown()) return ctx->document(i);
    return nullptr;
}
Dictionary key_parameters(KeyIdentifier key, int modifiers) {
    Dictionary params;
    params["key_identifier"] = static_cast<int>(key);
    add_modifier_parameters(params, modifiers);
    return params;
}
}  // namespace

bool Context::process_key_down(KeyIdentifier key, int modifiers) {
    Element* target = key_target(this, focus_);
    if (!target) return true;
    std::shared_ptr<Element*> alive = target->self_;
    bool propagate = target->dispatch_event("keydown", key_parameters(key, modifiers));
    // An arrow key nobody handled follows the focused element's nav property when it names an id.
    if (propagate && *alive && focus_ == target && key >= KI_LEFT && key <= KI_DOWN) {
        // The nav array is read in the order up, right, down, left.
        int slot = key == KI_UP ? 0 : key == KI_RIGHT ? 1 : key == KI_DOWN ? 2 : 3;
        const Property& nav = target->computed().nav[static_cast<size_t>(slot)];
        if (const std::string* s = std::get_if<std::string>(&nav.value)) {
            if (s->size() > 1 && (*s)[0] == '#' && target->owner_document()) {
                if (Element* next = target->owner_document()->get_element_by_id(s->substr(1))) {
                    // The key counts as used only if the named element really took the focus; if
                    // it refuses, the key stays free.
                    if (next->focus()) propagate = false;
                }
            }
        }
    }
    // Keyboard and controller users press the focused element with Return (the controller's accept
    // button arrives as Return too); it gets the same click a mouse press and release would give.
    // A control that used the key stopped it above; the document itself is never pressed. The result
    // stays the key-down's own: the press follows from the key, no handler consumed it.
    if (propagate && *alive && focus_ == target && !is_document(target) &&
        (key == KI_RETURN || key == KI_NUMPADENTER) && target->presses_on_enter())
        target->dispatch_event("click", mouse_parameters(0, modifiers));
    return propagate;
}

bool Context::process_key_up(KeyIdentifier key, int modifiers) {
    // The target is looked up afresh, so if the focus moved while the key was down, the key-up
    // goes to the new holder.
    Element* target = key_target(this, focus_);
    if (!target) return true;
    return target->dispatch_event("keyup", key_parameters(key, modifiers));
}

bool Context::process_text_input(const std::string& utf8) {
    Element* target = focus_;
    // Unlike keys, text has no fallback to a document: without a focus it is left to the
    // application.
    if (!target) return true;
    Dictionary params;
    params["text"] = utf8;
    return target->dispatch_event("textinput", params);
}

}  // namespace uiengine
