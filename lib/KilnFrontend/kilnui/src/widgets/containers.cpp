/*
 * Sets up layout elements in their constructors and computes the shared pulse colour. FocusBorder
 * is the one class here that acts later: at an update it reads the focus state of its parent,
 * picks a colour and queues the next update.
 */
#include "widgets/containers.hpp"

#include <cmath>
#include <cstdint>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"

namespace kilnui {

Element* plain_div(Element* parent) { return get_current_context().create_element<Element>(parent); }

Container::Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events)
    : Element(id, parent, events, "div") {
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

ScrollContainer::ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction)
    : Element(id, parent, 0, "div") {
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    // The cap at the size of the parent makes longer content overflow on the chosen axis, which is
    // what brings up scrolling there.
    if (direction == ScrollDirection::Horizontal) {
        set_max_width(100.0f, Unit::Percent);
        set_overflow_x(Overflow::Auto);
    } else if (direction == ScrollDirection::Vertical) {
        set_max_height(100.0f, Unit::Percent);
        set_overflow_y(Overflow::Auto);
    }
}

Image::Image(ResourceId id, Element* parent, std::string_view src) : Element(id, parent, 0, "img") { set_src(src); }

Svg::Svg(ResourceId id, Element* parent, std::string_view src) : Element(id, parent, 0, "svg") { set_src(src); }

PseudoBorder::PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float gap)
    : Element(id, parent, 0, "div") {
    if (width > 0.0f) {
        set_border_width(width);
    } else {
        set_border_width(kBorderWidth);
        // The inset below needs the width really drawn, so the replacement is stored too.
        width = kBorderWidth;
    }
    set_position(Position::Absolute);
    // The border lies over or around its parent and must not take the pointer from it.
    set_pointer_events(PointerEvents::None);
    // A negative inset grows the box outward. The normal focus ring has width 2.2 and gap 2.2,
    // giving -4.4; the wide one has gap 4.4, giving -6.6.
    set_inset(inside ? width : -(width + gap));
}

FocusBorder::FocusBorder(ResourceId id, Element* parent, bool wide)
    : PseudoBorder(id, parent, false, 2.0f * kBorderWidth, 2.0f * kBorderWidth * (wide ? 2.0f : 1.0f)) {
    set_border_color(ThemeColor::PrimaryL, 0);
}

void FocusBorder::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    Element* parent = get_parent();
    if (parent && parent->is_style_enabled("focus"))
        set_border_color(get_pulse_color(kPulsePeriodMs));
    else
        set_border_color(ThemeColor::PrimaryL, 0);
    // Queued without focus as well, because the border learns of the parent's focus just by
    // looking again.
    queue_update();
}

Color get_pulse_color(uint32_t period_ms) {
    // Whole milliseconds of the clock, rounded through nanoseconds so that a stepped 0.187 s is 187 ms.
    const int64_t ns = std::llround(ui_time_seconds() * 1e9);
    const int64_t ms = ns / 1'000'000;
    const int64_t period = period_ms;
    // The second modulo keeps the phase in 0 to period - 1 for a negative clock too: -100 with a
    // period of 750 gives 650.
    const int64_t phase = ((ms % period) + period) % period;
    // Falls from 1 to 0 and rises again. With a period of 750, phase 0 gives 1, 187 about 0.5 and
    // 375 gives 0.
    const float x = std::fabs(2.0f * static_cast<float>(phase) / static_cast<float>(period_ms) - 1.0f);
    const Color& from = get_theme_color(ThemeColor::Secondary);
    const Color& to = get_theme_color(ThemeColor::SecondaryL);
    auto channel = [x](uint8_t a, uint8_t b) {
        // x stays within 0 to 1, so the result lies between the two channel values and fits a
        // byte; the cast drops the fraction.
        return static_cast<uint8_t>(std::lerp(static_cast<float>(a), static_cast<float>(b), x));
    };
    return Color{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a)};
}

}  // namespace kilnui
