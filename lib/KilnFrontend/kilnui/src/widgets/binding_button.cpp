/*
 * Draws one input binding as three overlapping layers: the name, a question mark icon, and a
 * recording indicator. The binding text decides by display which of the first two is shown, while
 * recording swaps them for the indicator by opacity, so the two choices stay independent. Clicks
 * run the callbacks and then flip the recording state. Both animations, the breathing dot and the
 * focus pulse, run on Update events that ask for the next one themselves and die out once their
 * condition ends.
 */
#include "widgets/binding_button.hpp"

#include <cmath>
#include <cstdint>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {
// The name the input layer gives a binding of a type it cannot name.
constexpr const char* kUnknownBinding = "UNKNOWN";

// The offsets put the element's top left corner in the middle of the parent, and the translation
// takes back half of the element's own size. It is therefore centred without knowing that size: a
// 32 wide icon moves back by 16.
void centre(Element* e) {
    e->set_position(Position::Absolute);
    e->set_top(50.0f, Unit::Percent);
    e->set_left(50.0f, Unit::Percent);
    e->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
}
}  // namespace

BindingButton::BindingButton(ResourceId id, Element* parent, const std::string& binding_text)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button") {
    enable_focus();
    set_display(Display::Flex);
    // The absolutely placed children are laid out against this element, so it has to be positioned
    // itself.
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width(100.0f, Unit::Percent);
    // Both borders are taken off the height, so that the button with its borders is 56 high.
    set_height(56.0f - 2.0f * kBorderWidth);
    set_padding(8.0f);
    set_border_width(kBorderWidth);
    set_border_radius(8.0f);
    set_border_color(ThemeColor::Transparent);
    set_background_color(ThemeColor::Transparent);
    set_border_color(ThemeColor::ElevatedSoft);
    set_background_color(ThemeColor::ElevatedSoft);
    set_color(ThemeColor::TextDim);
    set_cursor(Cursor::Pointer);

    hover_style_.set_border_color(ThemeColor::ElevatedBorder);
    hover_style_.set_background_color(ThemeColor::Elevated);
    hover_style_.set_color(ThemeColor::Text);
    focus_style_.set_border_color(ThemeColor::ElevatedBorderHard);
    focus_style_.set_background_color(ThemeColor::Elevated);
    focus_style_.set_color(ThemeColor::TextActive);
    disabled_style_.set_color(ThemeColor::TextDim);
    disabled_style_.set_opacity(0.5f);
    disabled_style_.set_cursor(Cursor::None);
    // The styles are registered by address and are members, so later changes to them, such as the
    // focus pulse in process_event, need only apply_styles to show.
    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");

    ContextId context = get_current_context();
    glyph_ = context.create_element<Element>(this, 0u, std::string("div"), true);
    centre(glyph_);
    glyph_->set_font_family("promptfont");
    glyph_->set_font_size(32.0f);
    glyph_->set_font_style(FontStyle::Normal);
    glyph_->set_font_weight(400);
    glyph_->set_line_height(32.0f);
    glyph_->set_opacity(1.0f);

    unknown_icon_ = context.create_element<Svg>(this, "icons/Question.svg");
    unknown_icon_->set_width(32.0f);
    unknown_icon_->set_height(32.0f);
    centre(unknown_icon_);

    // This has to follow the creation of both the glyph and the icon, because it writes to them
    // without a null check.
    set_binding_text(binding_text);

    indicator_ = context.create_element<Element>(this, 0u, std::string("div"));
    indicator_->set_display(Display::Flex);
    indicator_->set_position(Position::Absolute);
    // A zero inset stretches the layer over the whole button, so its flex centring puts the dot in
    // the middle, over the glyph.
    indicator_->set_inset(0.0f);
    indicator_->set_align_items(AlignItems::Center);
    indicator_->set_justify_content(JustifyContent::Center);
    indicator_->set_opacity(0.0f);
    dot_ = context.create_element<Element>(indicator_, 0u, std::string("div"));
    dot_->set_width(24.0f);
    dot_->set_height(24.0f);
    // Half of the 24 side, which makes the square a circle.
    dot_->set_border_radius(12.0f);
    dot_->set_background_color(ThemeColor::Danger);
    // The ring hangs beside the dot and not inside it, so scaling the dot leaves the ring at its
    // size.
    ring_holder_ = context.create_element<Element>(indicator_, 0u, std::string("div"));
    centre(ring_holder_);
    ring_holder_->set_width(36.0f);
    ring_holder_->set_height(36.0f);
    ring_ = context.create_element<Svg>(ring_holder_, "icons/RecordBorder.svg");
    ring_->set_width(36.0f);
    ring_->set_height(36.0f);
    ring_->set_image_color(ThemeColor::Danger);
}

void BindingButton::set_binding_text(const std::string& text) {
    binding_text_ = text;
    // The comparison is exact and case sensitive: "UNKNOWN" brings up the icon, "unknown" is shown
    // as text.
    const bool unknown = text == kUnknownBinding;
    glyph_->set_text(unknown ? std::string() : text);
    glyph_->set_display(unknown ? Display::None : Display::Block);
    unknown_icon_->set_display(unknown ? Display::Block : Display::None);
}

void BindingButton::set_recording(bool recording) {
    recording_ = recording;
    // Opacity is used here and display in set_binding_text, so a text set during recording takes
    // effect when recording ends, with the right one of the two showing.
    glyph_->set_opacity(recording ? 0.0f : 1.0f);
    unknown_icon_->set_opacity(recording ? 0.0f : 1.0f);
    indicator_->set_opacity(recording ? 1.0f : 0.0f);
    // Starts the chain of updates. Nothing is needed to stop it, as the Update case does not ask
    // again for the dot once recording_ is false.
    if (recording) queue_update();
}

void BindingButton::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (!is_enabled()) break;
            // The callbacks run before the flip and so still see the old recording state. A
            // callback may add another: a list keeps its iterators valid on push_back, and the new
            // one then runs in this same press.
            for (auto& callback : pressed_callbacks_) callback();
            set_recording(!recording_);
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            if (active) queue_update();
            break;
        }
        case EventType::Hover:
            // A disabled button gains no hover look, but the pointer leaving clears it in either
            // state.
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            set_focusable(enabled);
            break;
        }
        case EventType::Update: {
            if (recording_) {
                queue_update();
                // Rounding to whole nanoseconds first absorbs floating point error, so a time held
                // as slightly less than 25 ms still counts as 25 and not 24 after the truncating
                // division. At 375 ms, a quarter of the period, the sine is about 1 and the scale
                // 0.075 - 0.15 + 1 = 0.925.
                const int64_t ms = std::llround(ui_time_seconds() * 1e9) / 1'000'000;
                // Breathes between 0.775 and 0.925 of the dot's size every 1.5 s.
                const float s =
                    std::sin(static_cast<float>(ms) / 1500.0f * 2.0f * 3.14159f) * 0.15f * 0.5f - 0.15f + 1.0f;
                dot_scale_ = s;
                dot_->set_scale_2D(s, s);
            }
            if (is_style_enabled("focus")) {
                // The pulse is written into the registered focus style and becomes visible through
                // apply_styles. When focus goes, this branch is skipped and the pulse stops asking
                // for updates.
                const Color c = get_pulse_color(kPulsePeriodMs);
                focus_style_.set_color(c);
                focus_style_.set_border_color(c);
                apply_styles();
                queue_update();
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace kilnui
