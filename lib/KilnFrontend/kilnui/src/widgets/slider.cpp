/*
 * Keeps a number and shows it twice, as the knob's offset along the track and as label text.
 * Pointer presses and drags arrive through callbacks on child elements, left and right steps
 * through process_event; both end in set_value_internal, which snaps, stores, redraws and then
 * notifies. Values set by the program take the same path without the notification. The focus pulse
 * is a chain of Update events: gaining focus queues the first, and each pulse queues the next
 * while focus lasts.
 */
#include "widgets/slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ui_context.hpp"
#include "widgets/button.hpp"
#include "widgets/clickable.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

// Builds a chain of children: the label and track area in the slider, the bar in the area, the
// knob in the bar. The callbacks capture this, so the children must not report events after the
// slider is gone.
Slider::Slider(ResourceId id, Element* parent, SliderType type)
    : Element(id, parent, events(EventType::Focus, EventType::Enable, EventType::Update, EventType::Navigate), "div"),
      type_(type) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120.0f);
    enable_focus();
    // Left and right stay with the slider as steps; up and down still move focus.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    ContextId context = get_current_context();
    value_label_ = context.create_element<Label>(this, std::string("0"), LabelStyle::Normal);
    value_label_->set_margin_right(20.0f);
    // Equal minimum and maximum widths keep the track from shifting as the text grows from "0" to
    // "100".
    value_label_->set_min_width(60.0f);
    value_label_->set_max_width(60.0f);

    // Whichever child reports the pointer, x is measured against the track area, so a drag that
    // starts on the knob, bar or area gives the same value. The vertical coordinate is ignored.
    auto from_pointer_press = [this](float x, float) { set_from_pointer(x); };
    auto from_pointer_drag = [this](float x, float, DragPhase) { set_from_pointer(x); };
    track_area_ = context.create_element<Clickable>(this, true);
    track_area_->set_flex_grow(1.0f);
    track_area_->set_flex_shrink(0.0f);
    track_area_->set_flex_basis_auto();
    track_area_->add_pressed_callback(from_pointer_press);
    track_area_->add_dragged_callback(from_pointer_drag);

    track_bar_ = context.create_element<Clickable>(track_area_, true);
    track_bar_->set_width(100.0f, Unit::Percent);
    track_bar_->set_height(2.0f);
    track_bar_->set_margin_top(8.0f);
    track_bar_->set_background_color(ThemeColor::WhiteA20);
    track_bar_->add_pressed_callback(from_pointer_press);
    track_bar_->add_dragged_callback(from_pointer_drag);

    knob_ = context.create_element<Clickable>(track_bar_, true);
    knob_->set_position(Position::Relative);
    knob_->set_width(16.0f);
    knob_->set_height(16.0f);
    // Centred on the bar's left end at 0%.
    knob_->set_margin_top(-7.0f);
    // The top margin of -7 is (2 - 16) / 2, centring the 16-high knob on the 2-high bar. The side
    // margins of -8 cancel its width of 16.
    knob_->set_margin_right(-8.0f);
    knob_->set_margin_left(-8.0f);
    knob_->set_background_color(ThemeColor::TextDim);
    knob_->set_border_radius(8.0f);
    knob_->set_cursor(Cursor::Pointer);
    // A press on the knob only takes focus; the knob moves when dragged.
    knob_->add_pressed_callback([this](float, float) { focus(); });
    knob_->add_dragged_callback(from_pointer_drag);

    // Needs the knob and label to exist. The default step of 0 leaves the initial 50 as it is, and
    // refresh replaces the label's placeholder "0".
    value_ = snap(value_);
    refresh();
}

// Rounds to the nearest multiple of the step, counted from zero, with halves going away from zero:
// 1.26 at step 0.5 is 2.52 steps, so 3, giving 1.5. A step of 0 means a continuous slider and must
// skip the division.
double Slider::snap(double value) const {
    if (step_value_ == 0.0) return value;
    return static_cast<double>(std::lround(value / step_value_)) * step_value_;
}

// Percent expects a value already in percent, so 50 reads "50%". The casts drop the fraction,
// turning 99.9 into 99, and precision_ matters for Double alone.
std::string Slider::format_value(double value) const {
    char buffer[32];
    if (type_ == SliderType::Double)
        std::snprintf(buffer, sizeof buffer, "%.*f", precision_, value);
    else if (type_ == SliderType::Percent)
        std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    return buffer;
}

void Slider::refresh() {
    const double range = max_value_ - min_value_;
    // A value of 50 in 0..200 gives 0.25, so 25%. The clamp holds the knob on the track; value_
    // and the label keep a value outside the range.
    const double t = range == 0.0 ? 0.0 : std::clamp((value_ - min_value_) / range, 0.0, 1.0);
    knob_percent_ = static_cast<float>(t * 100.0);
    knob_->set_left(knob_percent_, Unit::Percent);
    value_label_->set_text(format_value(value_));
}

void Slider::set_value_internal(double value, bool force, bool notify) {
    value = snap(value);
    // Compared after snapping, so a drag that stays within one step neither redraws nor notifies.
    if (value == value_ && !force) return;
    value_ = value;
    refresh();
    if (notify) {
        const size_t count = callbacks_.size();
        // Runs after refresh, so a callback already sees the new label and knob. value_ is read
        // again for each call: if a callback sets the value, the later ones receive the newer one.
        for (size_t i = 0; i < count; ++i) callbacks_[i](value_);
    }
}

void Slider::set_min_value(double v) {
    min_value_ = v;
    refresh();
}

void Slider::set_max_value(double v) {
    max_value_ = v;
    refresh();
}

void Slider::set_step_value(double v) {
    // The stored value is not snapped again here; the new step takes effect at the next change.
    step_value_ = v;
    refresh();
}

void Slider::set_precision(int v) {
    precision_ = v;
    refresh();
}

void Slider::set_from_pointer(float x) {
    const float width = track_area_->get_client_width();
    // With the area at 100 and 200 wide, x = 150 gives 0.25. A width of 0, as before layout, gives
    // 0 instead of dividing by it.
    const float f = width > 0.0f ? std::clamp((x - track_area_->get_absolute_left()) / width, 0.0f, 1.0f) : 0.0f;
    set_value_internal(min_value_ + f * (max_value_ - min_value_), false, true);
    focus();
}

void Slider::set_input_value(const ElementValue& value) {
    // An empty value leaves the slider as it is.
    if (std::holds_alternative<std::monostate>(value)) return;
    if (const auto* u = std::get_if<uint32_t>(&value))
        set_value(static_cast<double>(*u));
    else if (const auto* f = std::get_if<float>(&value))
        set_value(static_cast<double>(*f));
    else
        set_value(std::get<double>(value));
}

void Slider::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            knob_->set_style_enabled("focus", active);
            // Losing focus queues nothing: the Update still pending from the last pulse finds the
            // style off and restores TextDim.
            if (active) queue_update();
            if (focus_callback_) focus_callback_(active);
            break;
        }
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            knob_->set_background_color(enabled ? ThemeColor::TextDim : ThemeColor::BW25);
            break;
        }
        case EventType::Update:
            // Tested before focus, so a disabled knob stays grey and ends the pulse chain even if
            // its focus style is still on.
            if (!is_enabled()) {
                knob_->set_background_color(ThemeColor::BW25);
            } else if (knob_->is_style_enabled("focus")) {
                knob_->set_background_color(get_pulse_color(kPulsePeriodMs));
                queue_update();
            } else {
                knob_->set_background_color(ThemeColor::TextDim);
            }
            break;
        case EventType::Navigate: {
            const NavDirection dir = std::get<EventNavigate>(event.variant).direction;
            double n = value_;
            if (dir == NavDirection::Right)
                n = value_ + step_value_;
            else if (dir == NavDirection::Left)
                n = value_ - step_value_;
            else
                break;
            // At 10 in 0..10 with step 1, right gives 11, which is cut back to 10; n then equals
            // value_ and no callback runs. A step of 0 has the same outcome.
            if (n > max_value_)
                n = max_value_;
            else if (n < min_value_)
                n = min_value_;
            if (n != value_) set_value_internal(n, false, true);
            break;
        }
        default:
            break;
    }
}

}  // namespace kilnui
