// The on/off switch: a pill-shaped track whose knob slides at a constant 740 dp/s on the UI clock when
// the user clicks it, and the IconToggle whose two ends carry the icons of two modes.
//
// Callers: option rows, the controls page, the mod details panel, with their UI context open.
// Threads: as any element. Failures: a checked callback without a target throws std::bad_function_call
// from the click; event payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class FocusBorder;
class PseudoBorder;
class Svg;

struct ToggleColors {
    ThemeColor border;
    ThemeColor hover_background;
    ThemeColor knob;
    ThemeColor disabled_knob;
};

class Toggle : public Element {
public:
    Toggle(ResourceId id, Element* parent, bool large);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Toggle"; }
    virtual ToggleColors get_unchecked_colors();
    virtual ToggleColors get_checked_colors();
    virtual void set_checked(bool checked, bool animate, bool force, bool notify);
    // Jumps to the state without animation and without callbacks.
    void set_checked(bool checked) { set_checked(checked, false, false, false); }
    void add_checked_callback(std::function<void(bool)> callback) { callbacks_.push_back(std::move(callback)); }
    bool is_checked() const { return checked_; }
    float get_knob_left() const { return knob_left_; }
    Element* get_knob() const { return knob_; }
    PseudoBorder* get_track_border() const { return track_border_; }

protected:
    void apply_colors(bool checked);
    float target_left() const;

private:
    // The seven looks of one of the three elements, in the order they are registered.
    struct Looks {
        Style hover, focus, disabled, checked, checked_hover, checked_focus, checked_disabled;
        void register_with(Element* e);
    };
    void set_state(std::string_view state, bool on);

    Element* knob_ = nullptr;
    PseudoBorder* track_border_ = nullptr;
    FocusBorder* focus_border_ = nullptr;
    float knob_left_ = 0.0f;
    double last_update_time_ = 0.0;
    std::vector<std::function<void(bool)>> callbacks_;
    Looks toggle_looks_, knob_looks_, border_looks_;
    bool checked_ = false;
    bool large_ = false;
};

class IconToggle : public Toggle {
public:
    IconToggle(ResourceId id, Element* parent, std::string_view left_icon, std::string_view right_icon, bool large);
    std::string_view get_type_name() override { return "IconToggle"; }
    ToggleColors get_unchecked_colors() override;
    using Toggle::set_checked;
    void set_checked(bool checked, bool animate, bool force, bool notify) override;
    Svg* get_left_icon() const { return left_icon_; }
    Svg* get_right_icon() const { return right_icon_; }

private:
    Svg* left_icon_ = nullptr;
    Svg* right_icon_ = nullptr;
};

}  // namespace kilnui
