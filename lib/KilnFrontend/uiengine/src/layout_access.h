// What the layout's own files share and nothing else sees: the element hooks the layout reaches, the
// elements that take no part in the flow they stand in, and the unbounded available size.
#pragma once

#include <limits>

#include "uiengine/element.h"

namespace uiengine {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Access to the protected hooks of elements from the layout.
struct LayoutAccess {
    static bool intrinsic(Element* e, Vector2f& size, float available) { return e->intrinsic_size(size, available); }
    static bool hidden(const Element* e) { return e->layout_hidden(); }
    static void laid_out(Element* e) { e->on_layout(); }
};

inline bool skipped_fn(const Element* e) { return e->computed().display == kw::DisplayNone || LayoutAccess::hidden(e); }
inline bool out_of_flow_fn(const Element* e) {
    int p = e->computed().position;
    return !e->is_text_node() && (p == kw::PositionAbsolute || p == kw::PositionFixed);
}

}  // namespace uiengine
