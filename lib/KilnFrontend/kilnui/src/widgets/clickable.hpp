// A plain area that reports presses of the primary mouse button on it and, when draggable, every step of
// a drag with the pointer position. The slider builds its track and knob from these.
//
// Callers: the slider and menus, with their UI context open. Threads: as any element.
// Failures: a callback without a target throws std::bad_function_call from the event that runs it.
#pragma once

#include <functional>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class Clickable : public Element {
public:
    Clickable(ResourceId id, Element* parent, bool draggable);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Clickable"; }
    void add_pressed_callback(std::function<void(float, float)> callback) {
        pressed_callbacks_.push_back(std::move(callback));
    }
    void add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
        dragged_callbacks_.push_back(std::move(callback));
    }

private:
    std::vector<std::function<void(float, float)>> pressed_callbacks_;
    std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks_;
    bool draggable_;
};

}  // namespace kilnui
