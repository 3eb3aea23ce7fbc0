// A one-line text field over the engine's input control; it can mask what is typed (a password field)
// while its owner still receives the real text.
//
// Callers: string option rows, with their UI context open. Threads: as any element.
// Failures: a callback without a target throws std::bad_function_call while the edit is processed; event
// payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class TextInput : public Element {
public:
    TextInput(ResourceId id, Element* parent, bool text_visible);
    void process_event(const Event& event) override;
    // Shows the text in the field; runs no callback.
    void set_text(std::string_view text) override;
    std::string_view get_type_name() override { return "TextInput"; }
    const std::string& get_text() const { return text_; }
    void add_text_changed_callback(std::function<void(const std::string&)> callback) {
        callbacks_.push_back(std::move(callback));
    }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }

private:
    std::string text_;
    std::vector<std::function<void(const std::string&)>> callbacks_;
    std::function<void(bool)> focus_callback_;
    Style focus_style_;
};

}  // namespace kilnui
