// The structural and decorative elements the other widgets are assembled from: flex boxes, scrolling
// boxes, bitmaps, vector icons, borders drawn by a separate absolutely placed element, the pulsing ring
// around a focused widget, and the pulse colour every focus highlight shares.
//
// Callers: every widget and the menus, with their UI context open on the calling thread.
// Threads: as any element, touched only by the thread that has its context open.
// Failures: none of their own; get_pulse_color needs a non-zero period (every caller passes 750).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/element.hpp"

namespace kilnui {

// The theme's border width in dp that every widget's outline uses.
inline constexpr float kBorderWidth = 1.1f;
inline constexpr float kCornerRadius = 12.0f;
inline constexpr float kSmallCornerRadius = 8.0f;
// The period of every pulsing focus highlight.
inline constexpr uint32_t kPulsePeriodMs = 750;

enum class ScrollDirection : int { Horizontal = 0, Vertical = 1 };

// A bare "div" child of `parent` in the open context, for the menus to lay out as they need.
Element* plain_div(Element* parent);

class Container : public Element {
public:
    Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events);
    std::string_view get_type_name() override { return "Container"; }
};

class ScrollContainer : public Element {
public:
    ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction);
    std::string_view get_type_name() override { return "ScrollContainer"; }
};

class Image : public Element {
public:
    Image(ResourceId id, Element* parent, std::string_view src);
    // The name is part of the element's engine id; "Image" would read as the engine's own tag.
    std::string_view get_type_name() override { return "ImageView"; }
};

class Svg : public Element {
public:
    Svg(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "Svg"; }
};

class PseudoBorder : public Element {
public:
    // `inside`: drawn within the parent's box; otherwise around it with `gap` between the two. A width of
    // 0 or less draws the standard border width.
    PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float gap);
    std::string_view get_type_name() override { return "PseudoBorder"; }
};

class FocusBorder : public PseudoBorder {
public:
    FocusBorder(ResourceId id, Element* parent, bool wide);
    std::string_view get_type_name() override { return "FocusBorder"; }
    // Follows the parent's "focus" state on every UI update, for its whole life.
    void process_event(const Event& event) override;
};

// A triangle wave over the UI clock between SecondaryL (at the start and end of each period) and
// Secondary (at half the period), read from the theme on every call.
Color get_pulse_color(uint32_t period_ms);

}  // namespace kilnui
