// The simplest widgets: a text Button, a round IconButton showing one icon, a PillButton with an optional
// icon and text, and a Label. Prompts, modals, menus and player cards build their actions and texts from
// them.
//
// Callers: widgets and pages, with their UI context open (children are made in the same context).
// Threads: as any element. Failures: a pressed callback without a target throws std::bad_function_call
// from the click; event payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class FocusBorder;
class Svg;

enum class ButtonStyle : int { Primary = 0, Secondary, Tertiary, Success, Warning, Danger, Basic };
enum class LabelStyle : int { Small = 0, Normal = 1, Large = 2, Huge = 3 };
// The typography a label of that style is set in; none for a value outside the styles.
std::optional<Typography> label_typography(LabelStyle style);

class Label : public Element {
public:
    Label(ResourceId id, Element* parent, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, Typography typography);
    std::string_view get_type_name() override { return "Label"; }
};

// What the three buttons share: the style, the size, the state looks and the pressed callbacks.
class ButtonBase : public Element {
public:
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks_.push_back(std::move(callback)); }
    ButtonStyle get_style() const { return style_; }
    int get_size() const { return size_; }
    FocusBorder* get_focus_border() const { return focus_border_; }

protected:
    ButtonBase(ResourceId id, Element* parent, ButtonStyle style, int size);
    // Click, Focus, Hover and Enable as every button handles them; true when the event was one of those.
    void handle_common_event(const Event& event);
    // Registered once however often the style changes, so repeated restyling does not grow the lists.
    void register_state_styles();
    // The rounded look of the icon and pill buttons: border, pointer, dim text brightening on hover and
    // focus, half opacity when disabled, and the focus ring around it.
    void set_round_look(float radius, float focus_radius);

    ButtonStyle style_;
    int size_;
    Style hover_style_;
    Style focus_style_;
    Style disabled_style_;
    Style hover_disabled_style_;
    FocusBorder* focus_border_ = nullptr;

private:
    std::vector<std::function<void()>> pressed_callbacks_;
    bool styles_registered_ = false;
};

class Button : public ButtonBase {
public:
    Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style, int size = 72);
    void set_style(ButtonStyle style);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Button"; }
    // The text belongs to the label; the button element itself never holds text.
    void set_text(std::string_view text) override;
    Label* get_label() const { return label_; }

private:
    Label* label_ = nullptr;
};

class IconButton : public ButtonBase {
public:
    IconButton(ResourceId id, Element* parent, const std::string& svg_path, ButtonStyle style, int size);
    void set_style(ButtonStyle style);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "IconButton"; }
    Svg* get_icon() const { return icon_; }

private:
    Svg* icon_ = nullptr;
};

class PillButton : public ButtonBase {
public:
    PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& svg_path, ButtonStyle style,
               int size);
    void set_style(ButtonStyle style);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "PillButton"; }
    Svg* get_icon() const { return icon_; }
    Label* get_label() const { return label_; }

private:
    Svg* icon_ = nullptr;
    Label* label_ = nullptr;
    bool colored_content_ = false;
};

}  // namespace kilnui
