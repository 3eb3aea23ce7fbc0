// A number within a range: a value label and a track with a round knob that the pointer drags or clicks
// and the left and right directions step while the slider has focus. The knob pulses while focused.
//
// Callers: number option rows, with their UI context open. Threads: as any element.
// Failures: a callback without a target throws std::bad_function_call while a user change is processed;
// input values and event payloads of the wrong kind throw std::bad_variant_access. A range whose ends are
// equal places the knob at the left end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class Clickable;
class Label;

enum class SliderType : int { Double = 0, Percent = 1, Integer = 2 };

class Slider : public Element {
public:
    Slider(ResourceId id, Element* parent, SliderType type);
    // Snaps and shows the value; runs no callback.
    void set_value(double value) { set_value_internal(value, false, false); }
    double get_value() const { return value_; }
    // These refresh the knob and the label, so a row that changes its range after setting the value
    // shows the value where the new range puts it.
    void set_min_value(double v);
    void set_max_value(double v);
    void set_step_value(double v);
    void set_precision(int v);
    void add_value_changed_callback(std::function<void(double)> callback) { callbacks_.push_back(std::move(callback)); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }

    void process_event(const Event& event) override;
    ElementValue get_input_value() override { return value_; }
    void set_input_value(const ElementValue& value) override;
    std::string_view get_type_name() override { return "Slider"; }

    Label* get_value_label() const { return value_label_; }
    Clickable* get_track_area() const { return track_area_; }
    Clickable* get_knob() const { return knob_; }
    // The knob's left offset in percent of the track.
    float get_knob_percent() const { return knob_percent_; }
    // The label's text for a value under the current type and precision.
    std::string format_value(double value) const;

private:
    void set_value_internal(double value, bool force, bool notify);
    void set_from_pointer(float x);
    double snap(double value) const;
    void refresh();

    SliderType type_;
    Label* value_label_ = nullptr;
    Clickable* track_area_ = nullptr;
    Clickable* track_bar_ = nullptr;
    Clickable* knob_ = nullptr;
    double value_ = 50.0;
    double min_value_ = 0.0;
    double max_value_ = 100.0;
    double step_value_ = 0.0;
    int precision_ = 0;
    float knob_percent_ = 0.0f;
    std::vector<std::function<void(double)>> callbacks_;
    std::function<void(bool)> focus_callback_;
};

}  // namespace kilnui
