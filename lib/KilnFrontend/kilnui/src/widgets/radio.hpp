// A row of mutually exclusive text options, the chosen one underlined and bright. Keyboard and controller
// focus moves between the options, which the Radio links to each other; links set on the Radio reach the
// options that navigation actually visits.
//
// Callers: enumeration option rows, with their UI context open. Threads: as any element.
// Failures: a callback without a target throws std::bad_function_call when run; input values and event
// payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "widgets/containers.hpp"

namespace kilnui {

class RadioOption : public Element {
public:
    RadioOption(ResourceId id, Element* parent, std::string_view label, uint32_t index);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "LabelRadioOption"; }
    void set_on_pressed(std::function<void(uint32_t)> f) { on_pressed_ = std::move(f); }
    void set_on_focus(std::function<void(bool)> f) { on_focus_ = std::move(f); }
    uint32_t get_index() const { return index_; }

private:
    Style hover_style_, checked_style_, focus_style_, disabled_style_;
    std::function<void(uint32_t)> on_pressed_;
    std::function<void(bool)> on_focus_;
    uint32_t index_;
};

class Radio : public Container {
public:
    Radio(ResourceId id, Element* parent);
    void add_option(std::string_view label);
    void set_index(uint32_t index) { set_index_internal(index, false, false); }
    uint32_t get_index() const { return index_; }
    void add_index_changed_callback(std::function<void(uint32_t)> callback) {
        callbacks_.push_back(std::move(callback));
    }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }
    const std::vector<RadioOption*>& get_options() const { return options_; }

    void set_nav_auto(NavDirection dir) override;
    void set_nav_none(NavDirection dir) override;
    void set_nav(NavDirection dir, Element* target) override;
    void set_nav_manual(NavDirection dir, const std::string& value) override;
    void process_event(const Event& event) override;
    ElementValue get_input_value() override { return index_; }
    void set_input_value(const ElementValue& value) override;
    std::string_view get_type_name() override { return "LabelRadio"; }

private:
    void set_index_internal(uint32_t index, bool force, bool notify);
    // The options a navigation link in `dir` set on the Radio belongs on.
    std::vector<RadioOption*> nav_receivers(NavDirection dir) const;

    std::vector<RadioOption*> options_;
    uint32_t index_ = 0;
    std::vector<std::function<void(uint32_t)>> callbacks_;
    std::function<void(bool)> focus_callback_;
};

}  // namespace kilnui
