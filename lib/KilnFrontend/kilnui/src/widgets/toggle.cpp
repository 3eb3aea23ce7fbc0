/*
 * Draws a switch from three elements, the toggle itself, a border inside it and a knob, whose
 * styles are switched together by named states. A click flips checked_ and notifies at once; the
 * knob then follows over a chain of Update events, each moving it by the time elapsed and queueing
 * the next until it arrives. IconToggle adds two icons and its own unchecked colours on top, and
 * has to redo part of the base constructor's work because overrides are not reached from there.
 */
#include "widgets/toggle.hpp"

#include <algorithm>
#include <cmath>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {

struct ToggleSize {
    float width, height, knob, end_margin;
};
constexpr ToggleSize kSmall{64.0f, 36.0f, 24.0f, 6.0f};
constexpr ToggleSize kLarge{144.0f, 72.0f, 56.0f, 8.0f};
constexpr float kKnobSpeed = 740.0f;  // dp per second

const ToggleSize& size_of(bool large) { return large ? kLarge : kSmall; }

}  // namespace

// The elements get the addresses of styles whose colours apply_colors fills in later, so a Looks
// must stay in place while its element uses it.
void Toggle::Looks::register_with(Element* e) {
    e->add_style(&hover, "hover");
    e->add_style(&focus, "focus");
    e->add_style(&disabled, "disabled");
    e->add_style(&checked, "checked");
    e->add_style(&checked_hover, {"checked", "hover"});
    e->add_style(&checked_focus, {"checked", "focus"});
    e->add_style(&checked_disabled, {"checked", "disabled"});
}

Toggle::Toggle(ResourceId id, Element* parent, bool large)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button"),
      large_(large) {
    const ToggleSize& s = size_of(large);
    enable_focus();
    set_position(Position::Relative);
    set_width(s.width);
    set_height(s.height);
    // Half the height as radius gives fully round ends; the borders and the knob follow the same
    // rule with their own heights.
    set_border_radius(s.height * 0.5f);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_background_color(ThemeColor::Transparent);
    toggle_looks_.register_with(this);

    ContextId context = get_current_context();
    focus_border_ = context.create_element<FocusBorder>(this, false);
    focus_border_->set_border_radius((s.height + 8.0f * kBorderWidth) * 0.5f);
    track_border_ = context.create_element<PseudoBorder>(this, true, 0.0f, 0.0f);
    track_border_->set_border_radius((s.height - 2.0f * kBorderWidth) * 0.5f);
    border_looks_.register_with(track_border_);
    knob_ = context.create_element<Element>(this, 0u, "div");
    knob_->set_position(Position::Absolute);
    // Top at 50% with a shift of minus half its own height centres the knob for both sizes.
    knob_->set_top(50.0f, Unit::Percent);
    knob_->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    knob_->set_width(s.knob);
    knob_->set_height(s.knob);
    knob_->set_border_radius(s.knob * 0.5f);
    knob_looks_.register_with(knob_);

    // Needs the knob and track border to exist. During this constructor the virtual colour getters
    // resolve to Toggle's own versions.
    apply_colors(false);
    apply_colors(true);
    // Forced, because checked_ is already false and the call would otherwise return before placing
    // the knob at its end margin.
    Toggle::set_checked(false, false, true, false);
}

ToggleColors Toggle::get_unchecked_colors() {
    return {ThemeColor::BW50, ThemeColor::WhiteA5, ThemeColor::TextDim, ThemeColor::TextDim};
}

ToggleColors Toggle::get_checked_colors() {
    return {ThemeColor::Primary, ThemeColor::PrimaryA30, ThemeColor::Primary, ThemeColor::PrimaryD};
}

// Unchecked colours go into each element's base style as well as its hover, focus and disabled
// looks; checked ones go solely into looks that include the "checked" state. Neither call disturbs
// the other's colours.
void Toggle::apply_colors(bool checked) {
    const ToggleColors c = checked ? get_checked_colors() : get_unchecked_colors();
    if (!checked) {
        set_border_color(c.border);
        knob_->set_background_color(c.knob);
        track_border_->set_border_color(c.border);
        for (Style* s : {&toggle_looks_.hover, &toggle_looks_.focus}) {
            s->set_border_color(c.border);
            s->set_background_color(c.hover_background);
        }
        border_looks_.hover.set_border_color(c.border);
        border_looks_.focus.set_border_color(c.border);
        toggle_looks_.disabled.set_border_color(c.border, 128);
        border_looks_.disabled.set_border_color(c.border, 128);
        knob_looks_.disabled.set_background_color(c.disabled_knob, 128);
    } else {
        toggle_looks_.checked.set_border_color(c.border);
        knob_looks_.checked.set_background_color(c.knob);
        border_looks_.checked.set_border_color(c.border);
        for (Style* s : {&toggle_looks_.checked_hover, &toggle_looks_.checked_focus}) {
            s->set_border_color(c.border);
            s->set_background_color(c.hover_background);
        }
        border_looks_.checked_hover.set_border_color(c.border);
        border_looks_.checked_focus.set_border_color(c.border);
        toggle_looks_.checked_disabled.set_border_color(c.border, 128);
        border_looks_.checked_disabled.set_border_color(c.border, 128);
        knob_looks_.checked_disabled.set_background_color(c.disabled_knob, 128);
    }
    apply_styles();
    knob_->apply_styles();
    track_border_->apply_styles();
}

// Small: 64 - 24 - 6 = 34 when checked, 6 when not. Large: 144 - 56 - 8 = 80, or 8.
float Toggle::target_left() const {
    const ToggleSize& s = size_of(large_);
    return checked_ ? s.width - s.knob - s.end_margin : s.end_margin;
}

// Each of the three elements has its own set of looks, so a state switched on just one would leave
// the colours mismatched.
void Toggle::set_state(std::string_view state, bool on) {
    set_style_enabled(state, on);
    track_border_->set_style_enabled(state, on);
    knob_->set_style_enabled(state, on);
}

void Toggle::set_checked(bool checked, bool animate, bool force, bool notify) {
    if (checked == checked_ && !force) return;
    checked_ = checked;
    if (animate) {
        // Starts the slide's clock now; without this the first Update would count the idle time
        // before the click and jump the knob. knob_left_ is kept, so a click in mid-slide turns
        // back from there.
        last_update_time_ = ui_time_seconds();
        queue_update();
    } else {
        knob_left_ = target_left();
    }
    knob_->set_left(knob_left_);
    if (notify) {
        const size_t count = callbacks_.size();
        for (size_t i = 0; i < count; ++i) callbacks_[i](checked_);
    }
    // Comes after the callbacks and reads checked_ afresh, so if one of them changes the state
    // again, the look still matches the final state.
    set_state("checked", checked_);
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) set_checked(!checked_, true, false, true);
            break;
        case EventType::Focus:
            set_state("focus", std::get<EventFocus>(event.variant).active);
            break;
        case EventType::Hover:
            // Hover can be switched on just while enabled, but switched off at any time.
            set_state("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_state("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        case EventType::Update: {
            const double now = ui_time_seconds();
            // A clock stepped backwards moves nothing rather than sliding the knob the wrong way.
            const double dt = std::max(0.0, now - last_update_time_);
            last_update_time_ = now;
            const float target = target_left();
            // 10 ms allows 7.4 dp, so the small knob's 28 dp take about 38 ms. Clamping to both
            // signs serves either direction and stops a long pause from overshooting.
            const float max_step = static_cast<float>(kKnobSpeed * dt);
            const float delta = std::clamp(target - knob_left_, -max_step, max_step);
            knob_left_ += delta;
            // Absorbs float rounding, puts the knob exactly on the target and ends the chain by
            // queueing no further Update.
            if (std::fabs(target - knob_left_) < 0.0001f) {
                knob_left_ = target;
                knob_->set_left(knob_left_);
            } else {
                knob_->set_left(knob_left_);
                queue_update();
            }
            break;
        }
        default:
            break;
    }
}

// ---- IconToggle

IconToggle::IconToggle(ResourceId id, Element* parent, std::string_view left_icon, std::string_view right_icon,
                       bool large)
    : Toggle(id, parent, large) {
    // The base constructor used Toggle's unchecked colours; this second pass reaches the override.
    // The checked colours are not overridden and need no repeat.
    apply_colors(false);
    const ToggleSize& s = size_of(large);
    // Small: 24 - 12 = 12. Large: 56 - 16 = 40.
    const float icon = s.knob - 2.0f * s.end_margin;
    ContextId context = get_current_context();
    auto make_icon = [&](std::string_view path) {
        Svg* svg = context.create_element<Svg>(this, path);
        svg->set_position(Position::Absolute);
        svg->set_width(icon);
        svg->set_height(icon);
        svg->set_top(50.0f, Unit::Percent);
        svg->set_translate_2D(0.0f, -50.0f, Unit::Percent);
        svg->set_image_color(ThemeColor::White);
        // Lets presses on an icon reach the toggle beneath it.
        svg->set_pointer_events(PointerEvents::None);
        return svg;
    };
    left_icon_ = make_icon(left_icon);
    // Centres the icon on the resting knob: in the small size the knob spans 6 to 30 and the icon
    // 12 to 24, both around 18. The right icon mirrors this.
    left_icon_->set_left(2.0f * s.end_margin);
    right_icon_ = make_icon(right_icon);
    right_icon_->set_right(2.0f * s.end_margin);
    // The unchecked state, set by hand because the base constructor ran before the icons existed.
    left_icon_->set_opacity(1.0f);
    right_icon_->set_opacity(0.5f);
}

ToggleColors IconToggle::get_unchecked_colors() {
    return {ThemeColor::Secondary, ThemeColor::SecondaryA30, ThemeColor::Secondary, ThemeColor::SecondaryD};
}

void IconToggle::set_checked(bool checked, bool animate, bool force, bool notify) {
    const bool old = is_checked();
    Toggle::set_checked(checked, animate, force, notify);
    // Skips the icons when the state stayed the same. Otherwise they switch at once, without
    // waiting for the knob, and after the checked callbacks have run.
    if (!force && old == is_checked()) return;
    left_icon_->set_opacity(is_checked() ? 0.5f : 1.0f);
    right_icon_->set_opacity(is_checked() ? 1.0f : 0.5f);
}

}  // namespace kilnui
