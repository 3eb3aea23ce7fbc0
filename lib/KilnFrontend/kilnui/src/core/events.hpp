// The framework's typed events, the directions and kinds of keyboard and controller navigation and the
// menu actions that elements receive.
//
// Callers: elements (their process_event), the document's navigation, the input step of the UI frame.
// Plain values; no threads or failures of their own.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kilnui {

enum class EventType : uint32_t {
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
    MenuAction = 10,
};
// The bit of an events mask that asks for a type.
constexpr uint32_t event_bit(EventType type) { return 1u << static_cast<uint32_t>(type); }
template <typename... Types>
constexpr uint32_t events(Types... types) {
    return (event_bit(types) | ... | 0u);
}

enum class DragPhase : uint32_t { Start = 1, Move = 2, End = 3 };
enum class NavDirection : uint32_t { Up = 0, Right = 1, Down = 2, Left = 3 };
enum class NavigationType : uint32_t {
    Spatial = 1,
    Vertical = 2,
    Horizontal = 3,
    GridVertical = 4,
    GridHorizontal = 5
};
enum class MenuAction : uint32_t { None = 0, Accept, Apply, Back, Toggle, TabLeft, TabRight };

struct EventClick {
    float x, y;
};
struct EventFocus {
    bool active;
};
struct EventHover {
    bool active;
};
struct EventEnable {
    bool active;
};
struct EventDrag {
    float x, y;
    DragPhase phase;
};
struct EventText {
    std::string text;
};
struct EventNavigate {
    NavDirection direction;
};
struct EventMouseButton {
    float x, y;
    uint32_t button;
    bool pressed;
};
struct EventMenuAction {
    MenuAction action;
};

struct Event {
    EventType type;
    std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate, EventMouseButton,
                 EventMenuAction, std::monostate>
        variant;
};

}  // namespace kilnui
