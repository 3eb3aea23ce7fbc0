/*
 * Turns the events of an element into callback runs and style states. Presses and drag steps run
 * the stored callbacks in the order they were added, while hover and enable events change styles,
 * cursor and focusability.
 */
#include "widgets/clickable.hpp"

namespace kilnui {

Clickable::Clickable(ResourceId id, Element* parent, bool draggable)
    : Element(id, parent,
              events(EventType::Hover, EventType::Enable, EventType::MouseButton) |
                  (draggable ? event_bit(EventType::Drag) : 0u),
              "div"),
      draggable_(draggable) {
    set_cursor(Cursor::Pointer);
    if (draggable) set_drag(Drag::Drag);
}

void Clickable::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MouseButton: {
            const auto& button = std::get<EventMouseButton>(event.variant);
            // A release or another button stops here, so one press and release of button 0 runs
            // the callbacks once.
            if (!is_enabled() || button.button != 0 || !button.pressed) break;
            const size_t count = pressed_callbacks_.size();
            for (size_t i = 0; i < count; ++i) pressed_callbacks_[i](button.x, button.y);
            break;
        }
        case EventType::Drag: {
            const auto& drag = std::get<EventDrag>(event.variant);
            // The constructor leaves Drag out of the event mask of a fixed area, but process_event
            // can also be called directly, so the flag is tested again.
            if (!is_enabled() || !draggable_) break;
            const size_t count = dragged_callbacks_.size();
            for (size_t i = 0; i < count; ++i) dragged_callbacks_[i](drag.x, drag.y, drag.phase);
            break;
        }
        case EventType::Hover:
            // A disabled area drops the highlight even while the pointer is on it.
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        default:
            break;
    }
}

}  // namespace kilnui
