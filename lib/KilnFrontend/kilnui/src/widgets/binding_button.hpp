// The button showing one input binding on the controls page: the binding's name in the prompt font, a
// question mark for a binding that cannot be named, and a breathing red dot while the input layer waits
// for a new binding. A press runs the callbacks and starts the recording display; the owner ends it.
//
// Callers: the controls page's input rows, with their UI context open. Threads: as any element.
// Failures: a callback without a target throws std::bad_function_call from the press; event payloads of
// the wrong kind throw std::bad_variant_access.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "core/element.hpp"

namespace kilnui {

class Svg;

class BindingButton : public Element {
public:
    BindingButton(ResourceId id, Element* parent, const std::string& binding_text);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "BindingButton"; }
    void set_binding_text(const std::string& text);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks_.push_back(std::move(callback)); }
    void set_recording(bool recording);
    bool is_recording() const { return recording_; }

    Element* get_glyph() const { return glyph_; }
    Svg* get_unknown_icon() const { return unknown_icon_; }
    Element* get_indicator() const { return indicator_; }
    // The dot's last scale (1 until the first recording update).
    float get_dot_scale() const { return dot_scale_; }

private:
    bool recording_ = false;
    std::string binding_text_;
    Element* glyph_ = nullptr;
    Svg* unknown_icon_ = nullptr;
    Element* indicator_ = nullptr;
    Element* dot_ = nullptr;
    Element* ring_holder_ = nullptr;
    Svg* ring_ = nullptr;
    Style hover_style_, focus_style_, disabled_style_;
    std::list<std::function<void()>> pressed_callbacks_;
    float dot_scale_ = 1.0f;
};

}  // namespace kilnui
