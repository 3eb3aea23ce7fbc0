// The mod menu's list parts: an entry button (focusable, draggable, reports focus and drags to the menu),
// the entry's look (thumbnail, name, short description; "checked", "hover" and "focus" looks, a pulsing
// text colour while focused) and the spacer between entries that opens with an animation to show where a
// dragged mod would land.
//
// Callers: the mod menu, with the settings modal's context open on the present thread under the UI mutex.
// The spacer moves on the UI clock, so tests step it.
// Failures: an entry whose callbacks are unset throws std::bad_function_call on Focus and Drag events;
// the menu sets both before the entry can receive events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/element.hpp"

namespace uiengine {
class FontInstance;
}

namespace kilnui {

class Image;
class Label;
enum class LabelStyle : int;

// A mod's display name as the menu shows it: a mod file may name itself with any length, and beyond
// kMaxShownModNameLength characters (UTF-8 code points) the name is cut and ends in an ellipsis.
constexpr size_t kMaxShownModNameLength = 40;
std::string shown_mod_name(std::string_view display_name);

// What of `text` shows in `width` pixels of `font`: the text itself when each of its words fits (words
// wrap at spaces); else the text up to the first word that is too wide, that word cut at a code point
// so that it and an ellipsis fit. Only an ellipsis when not even one character fits with it.
std::string fit_words_with_ellipsis(std::string_view text, float width, uiengine::FontInstance& font,
                                    float letter_spacing = 0.0f);

// A mod's name as a label shows it: shown_mod_name, and cut again to what shows of the label (its
// box, or the part of it that a clipping ancestor leaves visible) once it is laid out, so that the
// ellipsis is seen whatever the letters' widths. Re-fitted each frame as the space changes.
class ModNameLabel : public Element {
public:
    ModNameLabel(ResourceId id, Element* parent, LabelStyle style);
    void set_text(std::string_view text) override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModNameLabel"; }
    // The text as last handed to the engine (what the user sees).
    const std::string& get_shown_text() const { return shown_; }

private:
    std::string name_;   // shown_mod_name of the text set
    std::string shown_;  // what the label holds now
    float fitted_width_ = -1.0f;
};

class ModEntryView : public Element {
public:
    ModEntryView(ResourceId id, Element* parent);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryView"; }

    Image* thumbnail_image = nullptr;
    Element* body = nullptr;
    ModNameLabel* name_label = nullptr;
    Label* description_label = nullptr;

private:
    Style checked_style_;
    Style hover_style_;
    Style checked_hover_style_;
    Style focus_style_;
};

class ModEntryButton : public Element {
public:
    ModEntryButton(ResourceId id, Element* parent, int32_t mod_index);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryButton"; }

    int32_t mod_index;
    ModEntryView* view = nullptr;
    std::function<void(uint32_t)> on_entry_focused;
    std::function<void(uint32_t, EventDrag)> on_entry_dragged;
};

class ModEntrySpacer : public Element {
public:
    // The rate a spacer opens and closes at, in dp per second.
    static constexpr float kSpeed = 1000.0f;

    ModEntrySpacer(ResourceId id, Element* parent);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntrySpacer"; }
    void set_target_height(float target);
    void set_highlighted(bool on);
    // Sets both heights and the element's height at once, without animation.
    void jump_to(float height);

    float height = 0.0f;
    float target_height = 0.0f;
    bool highlighted = false;
    double last_update_seconds = 0.0;
};

}  // namespace kilnui
