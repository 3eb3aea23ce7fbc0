/*
 * Moves the focus through the document by arrow key and by tab order. For an arrow key,
 * intercept_event rebuilds the navigation lists, climb goes up from the focused element to a
 * container that has a neighbour in the wanted direction, and descend goes down from that
 * neighbour to the element that takes the focus. The tab order is separate: find_next_focusable
 * walks the engine's own tree and ignores the navigation lists. The document also remembers the
 * last focused and last hovered element, the former brought up to date in an update after the
 * focus moved.
 */
#include "core/document.hpp"

#include <cmath>
#include <stdexcept>

#include <platform/log.hpp>
#include <uiengine/input.h>

#include "core/ui_context.hpp"

namespace kilnui {
namespace {

namespace kw = uiengine::kw;

// One arrow key in the forms the search needs: step is -1 for left and up and +1 for right and
// down and moves within a list, axis picks the lists that run that way, and direction serves the
// spatial search. The origin is the focused element and stays the same while climb moves on.
struct NavRequest {
    Element* origin;
    int step;
    NavigationType axis;
    NavDirection direction;
};

// Treats a grid container as a list along its own axis, so a GridVertical steps through its
// children on up and down just as Vertical does.
NavigationType mapped(NavigationType type) {
    if (type == NavigationType::GridVertical) return NavigationType::Vertical;
    if (type == NavigationType::GridHorizontal) return NavigationType::Horizontal;
    return type;
}

bool is_grid(NavigationType type) {
    return type == NavigationType::GridVertical || type == NavigationType::GridHorizontal;
}

struct Box {
    float left, top, right, bottom;
};

Box content_box(Element* e) {
    uiengine::Element* base = e->get_base();
    const uiengine::Vector2f offset = base->absolute_offset(uiengine::BoxArea::Content);
    const uiengine::Vector2f size = base->box_size(uiengine::BoxArea::Content);
    return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

// The shorter of the two distances between opposite edges on one axis. Spans 0 to 10 and 15 to 25
// give min(5, 25) = 5. Overlapping spans do not give zero: two equal spans of 0 to 10 give 10.
float gap(float a_far, float b_near, float a_near, float b_far) {
    return std::min(std::fabs(a_far - b_near), std::fabs(a_near - b_far));
}

// Finds the candidate lying wholly beyond the edge of p in the wanted direction; touching edges
// count as beyond. The distance along the direction decides, and the sideways distance breaks a
// tie: going down, a box 10 below wins over one 20 below, however far to the side it is. On a full
// tie the earlier candidate stays. Null when nothing lies that way.
Element* spatial_search(const NavRequest& request, Element* p, const std::vector<Element*>& candidates) {
    const Box from = content_box(p);
    Element* best = nullptr;
    float best_along = 0.0f, best_across = 0.0f;
    const bool vertical = request.direction == NavDirection::Up || request.direction == NavDirection::Down;
    for (Element* c : candidates) {
        if (!c || c == p) continue;
        const Box to = content_box(c);
        bool beyond = false;
        switch (request.direction) {
            case NavDirection::Up:
                beyond = to.bottom <= from.top;
                break;
            case NavDirection::Right:
                beyond = to.left >= from.right;
                break;
            case NavDirection::Down:
                beyond = to.top >= from.bottom;
                break;
            case NavDirection::Left:
                beyond = to.right <= from.left;
                break;
        }
        if (!beyond) continue;
        const float vertical_gap = gap(from.bottom, to.top, from.top, to.bottom);
        const float horizontal_gap = gap(from.right, to.left, from.left, to.right);
        const float along = vertical ? vertical_gap : horizontal_gap;
        const float across = vertical ? horizontal_gap : vertical_gap;
        if (!best || along < best_along || (along == best_along && across < best_across)) {
            best = c;
            best_along = along;
            best_across = across;
        }
    }
    return best;
}

// Direction plays no part here: the smaller of the two axis gaps is the distance, and the first of
// equally near candidates wins. Null if the list has nothing besides the origin.
Element* nearest_candidate(Element* origin, const std::vector<Element*>& candidates) {
    const Box from = content_box(origin);
    Element* best = nullptr;
    float best_d = 0.0f;
    for (Element* c : candidates) {
        if (!c || c == origin) continue;
        const Box to = content_box(c);
        const float d =
            std::min(gap(from.right, to.left, from.left, to.right), gap(from.bottom, to.top, from.top, to.bottom));
        if (!best || d < best_d) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

// The index is signed so that a step back from the first entry, -1, is rejected instead of
// wrapping round; an empty slot counts as no neighbour.
bool in_list(const std::vector<Element*>& list, long index) {
    return index >= 0 && index < static_cast<long>(list.size()) && list[static_cast<size_t>(index)] != nullptr;
}

// Goes up container by container until one offers a neighbour for the key, and returns that
// neighbour, which may itself be a container. If none does, the result is the topmost element, the
// one without a container; intercept_event recognises the document by this. The variable grid
// carries the position within a grid line from one round to the next, or -1.
Element* climb(const NavRequest& request, Element* p) {
    long grid = -1;
    for (;;) {
        Element* container = p->get_nav_container();
        if (!container) return p;
        std::vector<Element*>& list = container->nav_children();
        long c = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == p) c = static_cast<long>(i);
        if (c < 0)
            throw std::runtime_error(
                "This should never ever ever happen. Element not found in its parent's nav children.");
        const NavigationType type = container->get_navigation_type();
        const long next = c + request.step;
        // Crosses from one grid line to the next and keeps the column. From column 3 of a row,
        // Down first records grid = 3 and climbs to the row; here the next row is taken, and if it
        // has two entries, min(3, 1) = 1 selects its last. A line without entries is returned
        // itself.
        if (grid >= 0 && is_grid(type) && is_grid(p->get_navigation_type()) && p->get_navigation_type() != type) {
            if (in_list(list, next)) {
                std::vector<Element*>& row = list[static_cast<size_t>(next)]->nav_children();
                if (!row.empty()) return row[std::min(static_cast<size_t>(grid), row.size() - 1)];
                return list[static_cast<size_t>(next)];
            }
        }
        if (mapped(type) == request.axis) {
            if (in_list(list, next)) return list[static_cast<size_t>(next)];
            // Comparing the unmapped type leaves grids out, so wrapping applies to plain lists: a
            // step past the end leads to the front, a step before the start to the back.
            if (type == request.axis && container->has_nav_wrapping())
                return request.step > 0 ? list.front() : list.back();
            // The end of this list is reached, so the container itself becomes the starting point
            // one level up, and a remembered column no longer applies.
            p = container;
            grid = -1;
            continue;
        }
        // The key runs across this grid line, so the position in it is kept for the check at the
        // top of the next round.
        if (is_grid(type)) {
            p = container;
            grid = c;
            continue;
        }
        // If nothing lies in the wanted direction, the search goes on in the container above.
        if (type == NavigationType::Spatial) {
            if (Element* found = spatial_search(request, p, list)) return found;
        }
        p = container;
        grid = -1;
    }
}

// Goes down from the neighbour to an element without navigation children. A list along the key's
// axis is entered from the near end: Down arrives at its first entry, Up at its last. In other
// containers the primary focus child wins, else the child nearest to the element where the key was
// pressed.
Element* descend(const NavRequest& request, Element* t) {
    while (!t->nav_children().empty()) {
        std::vector<Element*>& list = t->nav_children();
        if (mapped(t->get_navigation_type()) == request.axis) {
            t = request.step > 0 ? list.front() : list.back();
        } else {
            Element* primary = nullptr;
            for (Element* c : list)
                if (c && c->is_primary_focus()) {
                    primary = c;
                    break;
                }
            Element* next = primary ? primary : nearest_candidate(request.origin, list);
            // With no child to choose, the container itself is the target.
            if (!next) return t;
            t = next;
        }
        // The first or last slot of a list can be empty; the key then counts as not handled.
        if (!t) return nullptr;
    }
    return t;
}

bool is_focus_stop(uiengine::Element* e) {
    return e->is_visible(false) && e->computed().focus == kw::FocusAuto && e->computed().tab_index == kw::TabIndexAuto;
}

}  // namespace

// The document is the root of the navigation tree, a vertical list that fills the whole context.
Document::Document(ResourceId id, uiengine::ElementDocument* document) : Element(id, document) {
    mark_not_wrapper();
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_as_navigation_container(NavigationType::Vertical);
    register_event_listeners(events(EventType::Focus, EventType::Update, EventType::Navigate));
}

// Acts on an update that request_focus_refresh asked for. If nothing has the focus by then, the
// element remembered before is kept.
void Document::process_event(const Event& event) {
    if (event.type != EventType::Update || !focus_refresh_pending_) return;
    if (Element* focused = get_current_context().get_focused_element()) last_focused_ = focused;
    focus_refresh_pending_ = false;
}

// The flag folds several requests into one queued update, until that update has run.
void Document::request_focus_refresh() {
    if (focus_refresh_pending_) return;
    focus_refresh_pending_ = true;
    queue_update();
}

void Document::note_hover(Element* element) {
    if (element->get_nav_target_state() == 1) last_hovered_ = element;
}

// Drops the remembered pointers to an element that is going away, so that neither is followed
// afterwards.
void Document::forget_element(Element* element) {
    if (last_focused_ == element) last_focused_ = nullptr;
    if (last_hovered_ == element) last_hovered_ = nullptr;
}

// Returns true if the key was used up. Waiting for the bubble phase lets the focused element see
// the arrow key first; a text field or slider that stops the event keeps it.
bool Document::intercept_event(uiengine::Event& event) {
    if (event.type() != "keydown" || event.phase() != uiengine::EventPhase::Bubble || !event.is_propagating())
        return false;
    NavRequest request{};
    switch (event.get_parameter<int>("key_identifier", 0)) {
        case uiengine::KI_LEFT:
            request = {nullptr, -1, NavigationType::Horizontal, NavDirection::Left};
            break;
        case uiengine::KI_UP:
            request = {nullptr, -1, NavigationType::Vertical, NavDirection::Up};
            break;
        case uiengine::KI_RIGHT:
            request = {nullptr, +1, NavigationType::Horizontal, NavDirection::Right};
            break;
        case uiengine::KI_DOWN:
            request = {nullptr, +1, NavigationType::Vertical, NavDirection::Down};
            break;
        default:
            return false;
    }
    request.origin = get_current_context().get_focused_element();
    // The lists are rebuilt for each arrow key, so the search sees the tree as it is now; without
    // the clearing, entries of the previous key press would remain.
    nav_children().clear();
    collect_nav_candidates(this, request.origin);
    if (!request.origin) return false;
    Element* target = nullptr;
    try {
        target = climb(request, request.origin);
    } catch (const std::runtime_error& e) {
        // A candidate list that lost the focused element must not end the program on a key press: keep
        // the focus and let other handlers see the key.
        platform::log::warn(platform::log::Channel::Ui, "Focus navigation gave up: {}", e.what());
        return false;
    }
    if (!target) return false;
    // The climb ended at the document, so there is nowhere to go. The key is used up all the same
    // and the focus stays.
    if (target == this) {
        event.stop_propagation();
        return true;
    }
    Element* leaf = descend(request, target);
    if (!leaf) return false;
    event.stop_propagation();
    leaf->focus();
    // last_focused_ is not set here but at the next update, from whatever has the focus then.
    request_focus_refresh();
    return true;
}

// Searches depth first and tests an element before its children, in both directions; forward
// decides just the order of the children. An invisible element rules out its whole subtree.
uiengine::Element* find_focusable_in_subtree(uiengine::Element* e, bool forward) {
    if (!e->is_visible(false)) return nullptr;
    // A container that cannot take focus itself (a prompt's overlay) still holds buttons that can.
    if (e->computed().focus != kw::FocusNone && e->computed().tab_index == kw::TabIndexAuto) return e;
    const int n = e->num_children();
    for (int k = 0; k < n; ++k) {
        uiengine::Element* child = e->child(forward ? k : n - 1 - k);
        if (uiengine::Element* found = find_focusable_in_subtree(child, forward)) return found;
    }
    return nullptr;
}

// Tries, in order: the descendants of current when going forward, the siblings after or before it
// at each level up to the document, the document itself, and then the document's children from the
// other end. With buttons A, B and C, going forward from C comes round to A.
uiengine::Element* find_next_focusable(uiengine::Element* current, bool forward) {
    uiengine::ElementDocument* document = current->owner_document();
    // Without an owner, current may be the document itself, and the search then starts with its
    // children.
    if (!document) document = dynamic_cast<uiengine::ElementDocument*>(current);
    if (forward) {
        for (int k = 0; k < current->num_children(); ++k)
            if (uiengine::Element* found = find_focusable_in_subtree(current->child(k), true)) return found;
    }
    if (current != document) {
        uiengine::Element* reached = current;
        while (reached != document && reached->parent_node()) {
            uiengine::Element* parent = reached->parent_node();
            const int n = parent->num_children();
            int index = -1;
            for (int k = 0; k < n; ++k)
                if (parent->child(k) == reached) index = k;
            if (index >= 0) {
                if (forward) {
                    for (int k = index + 1; k < n; ++k)
                        if (uiengine::Element* found = find_focusable_in_subtree(parent->child(k), true)) return found;
                } else {
                    // Runs backwards from the nearest sibling, so the closest preceding candidate
                    // is found first.
                    for (int k = index - 1; k >= 0; --k)
                        if (uiengine::Element* found = find_focusable_in_subtree(parent->child(k), false)) return found;
                }
            }
            reached = parent;
        }
        // The document is a stop between the last element and the first, if its style lets it take
        // the focus.
        if (document && is_focus_stop(document)) return document;
    }
    if (!document) return nullptr;
    // Wraps round. The walk covers the whole document, so it can return current itself when
    // nothing else takes the focus, and null when nothing does.
    const int n = document->num_children();
    for (int k = 0; k < n; ++k) {
        uiengine::Element* child = document->child(forward ? k : n - 1 - k);
        if (uiengine::Element* found = find_focusable_in_subtree(child, forward)) return found;
    }
    return nullptr;
}

}  // namespace kilnui
