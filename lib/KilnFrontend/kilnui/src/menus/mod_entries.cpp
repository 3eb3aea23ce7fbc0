/*
 * Provides the parts of the mod list: names cut to fit, the look of an entry, the element that
 * takes its input, and the gap that opens and closes between entries. The button turns focus and
 * hover into styles on its view and passes focus and drags on with its index. Movement over time
 * rests on one pattern: an Update handler queues the next Update for as long as it has work, and
 * the chain ends once it does not. Whoever starts such a change must therefore queue the first
 * Update.
 */
#include "menus/mod_entries.hpp"

#include <algorithm>
#include <cmath>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "uiengine/core.h"
#include "uiengine/element.h"
#include "uiengine/font.h"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {
// Heights this close to the target count as there.
constexpr float kSnapDistance = 0.01f;
}  // namespace

// Limits the name by code points, not bytes. With a limit of 3, "abc" comes back whole and "abcd"
// becomes "abc…".
std::string shown_mod_name(std::string_view display_name) {
    size_t code_points = 0;
    for (size_t i = 0; i < display_name.size(); ++i) {
        // A byte 10xxxxxx continues the code point before it.
        if ((static_cast<unsigned char>(display_name[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of the code point that exceeds the limit, so no
        // multi-byte character is split.
        if (code_points++ == kMaxShownModNameLength) return std::string(display_name.substr(0, i)) + "\u2026";
    }
    return std::string(display_name);
}

// Shortens text only where a single word is wider than the line; shorter words are left to wrap.
// At 10 units a character, ellipsis included, and a width of 100, "My Supercalifragilistic Mod"
// becomes "My Supercali…": 90 units remain for the word, and whatever follows it is dropped.
std::string fit_words_with_ellipsis(std::string_view text, float width, uiengine::FontInstance& font,
                                    float letter_spacing) {
    static constexpr std::string_view kEllipsis = "\u2026";
    size_t word_start = 0;
    while (word_start < text.size()) {
        const size_t space = text.find(' ', word_start);
        const size_t word_end = space == std::string_view::npos ? text.size() : space;
        const std::string_view word = text.substr(word_start, word_end - word_start);
        if (font.string_width(word, letter_spacing) > width) {
            // The longest cut of the word, at a code point, that fits with the ellipsis.
            const float room = width - font.string_width(kEllipsis, letter_spacing);
            // Stays 0 when not even the first character fits. The word then vanishes entirely and
            // the spaces before it are trimmed, giving "My…" rather than "My …".
            size_t keep = 0;
            for (size_t i = 1; i <= word.size(); ++i) {
                // Here i is a length, so byte i is the first one left out; if it continues a code
                // point, cutting there would split a character.
                if (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
                if (font.string_width(word.substr(0, i), letter_spacing) > room) break;
                keep = i;
            }
            std::string out(text.substr(0, word_start + keep));
            while (!out.empty() && out.back() == ' ') out.pop_back();
            return out + std::string(kEllipsis);
        }
        // After the last word this lands one past the end of the text, which also ends the loop.
        word_start = word_end + 1;
    }
    return std::string(text);
}

// ---- ModNameLabel

ModNameLabel::ModNameLabel(ResourceId id, Element* parent, LabelStyle style) : Element(id, parent, 0, "div", true) {
    if (const auto typography = label_typography(style)) set_typography(*typography);
    register_event_listeners(events(EventType::Update));
}

void ModNameLabel::set_text(std::string_view text) {
    // The full text is not kept: fitting starts from this already limited name.
    name_ = shown_mod_name(text);
    shown_ = name_;
    // A computed width is never negative, so -1 forces the next Update to fit the new name even if
    // the label's width has not changed.
    fitted_width_ = -1.0f;
    Element::set_text(shown_);
    queue_update();
}

void ModNameLabel::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    // Queued before the early returns so that the label keeps checking its width every Update; an
    // ancestor can change size without telling the label.
    queue_update();
    uiengine::Element* base = get_base();
    const float left = base->absolute_offset(uiengine::BoxArea::Content).x;
    float right = left + base->box_size(uiengine::BoxArea::Content).x;
    // The label's own box may reach past an ancestor that clips it, so the visible right edge is
    // the smallest one on the way up. With a left edge of 140, a content width of 400 and an
    // ancestor clipping at 500, the usable width is 360, not 400.
    for (uiengine::Element* e = base->parent_node(); e != nullptr; e = e->parent_node()) {
        if (e->computed().overflow_x == uiengine::kw::OverflowVisible) continue;
        right = std::min(right,
                         e->absolute_offset(uiengine::BoxArea::Padding).x + e->box_size(uiengine::BoxArea::Padding).x);
    }
    const float width = std::max(0.0f, right - left);
    // An unchanged width needs no new measuring. A content box without width has nothing to fit to
    // yet, and leaving fitted_width_ alone lets a later Update try again.
    if (width == fitted_width_ || base->box_size(uiengine::BoxArea::Content).x <= 0.0f) return;
    const uiengine::ComputedValues& cv = base->computed();
    uiengine::FontInstance* font =
        base->core() == nullptr
            ? nullptr
            : base->core()->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
    // fitted_width_ is still the old value here, so fitting is retried on the next Update until a
    // font is available.
    if (font == nullptr) return;
    fitted_width_ = width;
    // Fitting from name_ and not from shown_ lets words that were cut come back when the label
    // gets wider.
    std::string fitted = fit_words_with_ellipsis(name_, width, *font, cv.letter_spacing);
    if (fitted == shown_) return;
    shown_ = std::move(fitted);
    Element::set_text(shown_);
}

// ---- ModEntryView

ModEntryView::ModEntryView(ResourceId id, Element* parent) : Element(id, parent, events(EventType::Update), "div") {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(4.0f);
    set_border_left_width(2.0f);
    set_border_color(ThemeColor::WhiteA5);
    set_background_color(ThemeColor::WhiteA5);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::Text);

    // The styles are members because add_style takes their addresses, and process_event later
    // changes focus_style_ in place.
    checked_style_.set_border_color(ThemeColor::BorderSolid);
    checked_style_.set_color(ThemeColor::White);
    checked_style_.set_background_color(ThemeColor::WhiteA20);
    hover_style_.set_border_color(ThemeColor::BorderHard);
    checked_hover_style_.set_border_color(ThemeColor::Text);
    focus_style_.set_border_color(ThemeColor::SecondaryA80);
    add_style(&checked_style_, "checked");
    add_style(&hover_style_, "hover");
    // Applies only while both states are on, giving a checked entry a hover border of its own.
    add_style(&checked_hover_style_, {"checked", "hover"});
    add_style(&focus_style_, "focus");

    const ContextId context = get_current_context();
    thumbnail_image = context.create_element<Image>(this, "");
    thumbnail_image->set_width(120.0f);
    thumbnail_image->set_height(120.0f);
    // The minimum size stops the flex row from squeezing the thumbnail when the text beside it is
    // long.
    thumbnail_image->set_min_width(120.0f);
    thumbnail_image->set_min_height(120.0f);
    thumbnail_image->set_background_color(ThemeColor::BGOverlay);

    body = context.create_element<Element>(this);
    body->set_width_auto();
    // A word too long for the entry is clipped instead of widening the list over the details panel.
    body->set_min_width(0.0f);
    body->set_overflow_x(Overflow::Hidden);
    body->set_margin_left(16.0f);
    body->set_padding_top(8.0f);
    body->set_padding_bottom(8.0f);
    // Capped at the thumbnail's height, so a long description is clipped instead of making its
    // entry taller than the others.
    body->set_max_height(120.0f);
    body->set_overflow_y(Overflow::Hidden);
    name_label = context.create_element<ModNameLabel>(body, LabelStyle::Large);
    description_label = context.create_element<Label>(body, LabelStyle::Normal);
    description_label->set_margin_top(4.0f);
    description_label->set_color(ThemeColor::TextDim);
}

// Animates the text colour while the entry has focus. Once the focus style is off, the handler
// returns without queueing another Update and the pulse stops.
void ModEntryView::process_event(const Event& event) {
    if (event.type != EventType::Update || !is_style_enabled("focus")) return;
    focus_style_.set_color(get_pulse_color(kPulsePeriodMs));
    apply_styles();
    queue_update();
}

// ---- ModEntryButton

ModEntryButton::ModEntryButton(ResourceId id, Element* parent, int32_t index)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Drag), "div"),
      mod_index(index) {
    set_drag(Drag::Drag);
    enable_focus();
    view = get_current_context().create_element<ModEntryView>(this);
}

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            on_entry_focused(static_cast<uint32_t>(mod_index));
            view->set_style_enabled("focus", active);
            // Starts the pulse on gaining focus; on losing it, the queued Update finds the style
            // off and does nothing.
            view->queue_update();
            if (active) scroll_into_view(false);
            break;
        }
        case EventType::Hover:
            view->set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Drag:
            on_entry_dragged(static_cast<uint32_t>(mod_index), std::get<EventDrag>(event.variant));
            break;
        default:
            break;
    }
}

// ---- ModEntrySpacer

ModEntrySpacer::ModEntrySpacer(ResourceId id, Element* parent) : Element(id, parent, 0, "div") {
    set_height(0.0f);
    // The border is present but transparent from the start, so highlighting changes only colours
    // and never the spacer's size.
    set_border_width(kBorderWidth);
    set_border_color(ThemeColor::Transparent);
}

// Sets the height at once. Making the target equal to it also ends an animation in progress, since
// the next Update finds no distance left to cover.
void ModEntrySpacer::jump_to(float h) {
    height = h;
    target_height = h;
    set_height(h);
}

void ModEntrySpacer::set_target_height(float target) {
    target_height = target;
    // Restarting the clock keeps idle time out of the first step; otherwise a spacer at rest for
    // seconds would leap straight to its new target.
    last_update_seconds = ui_time_seconds();
    if (std::fabs(target_height - height) < kSnapDistance) {
        height = target;
        set_height(target);
    } else {
        queue_update();
    }
}

void ModEntrySpacer::set_highlighted(bool on) {
    highlighted = on;
    if (on) {
        set_border_color(ThemeColor::PrimaryL);
        set_background_color(ThemeColor::PrimaryL, 63);
    } else {
        set_border_color(ThemeColor::Transparent);
        set_background_color(ThemeColor::Transparent);
    }
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    const double now = ui_time_seconds();
    // Clamped so that a clock that steps back gives no movement instead of movement away from the
    // target. Scaling by elapsed time keeps the speed the same at any frame rate.
    const float dt = static_cast<float>(std::max(0.0, now - last_update_seconds));
    last_update_seconds = now;
    const float step = kSpeed * dt;
    // Both branches stop at the target: with a step of 12, a height of 95 heading for 100 becomes
    // 100, not 107.
    if (height < target_height)
        height = std::min(target_height, height + step);
    else
        height = std::max(target_height, height - step);
    set_height(height);
    if (std::fabs(target_height - height) < kSnapDistance) {
        height = target_height;
        set_height(height);
    } else {
        queue_update();
    }
}

}  // namespace kilnui
