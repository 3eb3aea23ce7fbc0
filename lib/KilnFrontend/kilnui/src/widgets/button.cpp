/*
 * Implements the label and the three buttons on top of one shared base. A style is turned into one
 * theme colour plus border and background alphas, which are painted onto the element and its state
 * styles; events then merely switch those states on and off by name. Constructors set the layout,
 * create the children and call set_style last, which paints, registers the state styles on its
 * first valid call and applies the result. Restyling later repaints the same style objects in
 * place.
 */
#include "widgets/button.hpp"

#include <cstdint>

#include "core/ui_context.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {

constexpr uint32_t kButtonEvents = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);

// Guards against numbers cast to the enum, such as 7. It relies on Basic being the last
// enumerator: one added after it would be refused here until this bound is moved.
bool valid_style(ButtonStyle style) {
    const int v = static_cast<int>(style);
    return v >= 0 && v <= static_cast<int>(ButtonStyle::Basic);
}

int alpha_of(ThemeColor c) { return get_theme_color(c).a; }

ThemeColor button_color(ButtonStyle style) {
    switch (style) {
        case ButtonStyle::Primary:
            return ThemeColor::Primary;
        case ButtonStyle::Secondary:
            return ThemeColor::Secondary;
        case ButtonStyle::Success:
            return ThemeColor::Success;
        case ButtonStyle::Warning:
            return ThemeColor::Warning;
        case ButtonStyle::Danger:
            return ThemeColor::Danger;
        // These two have no colour of their own and share Elevated; what tells them apart is the
        // alphas from button_alphas.
        case ButtonStyle::Tertiary:
        case ButtonStyle::Basic:
            break;
    }
    return ThemeColor::Elevated;
}

// Pills draw the two neutral styles in the text colour, where the other buttons use Elevated.
ThemeColor pill_color(ButtonStyle style) {
    if (style == ButtonStyle::Tertiary || style == ButtonStyle::Basic) return ThemeColor::Text;
    return button_color(style);
}

// Border and background alphas of one look.
struct Alphas {
    int border;
    int background;
};
// The alphas for the four combinations of hovered and disabled. Focus has no entry, as set_style
// gives it the hover values.
struct StyleAlphas {
    Alphas normal, hover, disabled, hover_disabled;
};

StyleAlphas button_alphas(ButtonStyle style) {
    // Only the alphas are taken from these theme colours. The colour itself is still Elevated,
    // from button_color.
    if (style == ButtonStyle::Tertiary) {
        const Alphas normal{alpha_of(ThemeColor::ElevatedBorder), alpha_of(ThemeColor::ElevatedSoft)};
        const Alphas hover{alpha_of(ThemeColor::ElevatedBorderHard), alpha_of(ThemeColor::Elevated)};
        // Disabled looks are a quarter of the enabled ones, by a shift that rounds down.
        return {
            normal, hover, {normal.border >> 2, normal.background >> 2}, {hover.border >> 2, hover.background >> 2}};
    }
    // Zero alpha keeps the button invisible apart from its text until it is hovered or focused,
    // when border and background appear with Elevated's own alpha.
    if (style == ButtonStyle::Basic) {
        const int e = alpha_of(ThemeColor::Elevated);
        return {{0, 0}, {e, e}, {0, 0}, {e >> 2, e >> 2}};
    }
    // The last two pairs are the first two shifted right by two: 204 and 13 become 51 and 3, 255
    // and 77 become 63 and 19. Keep them in step when changing either.
    return {{204, 13}, {255, 77}, {51, 3}, {63, 19}};
}

// Border and background share the colour and differ in alpha. An element can be passed as well as
// a state style, which lets set_style treat the normal look like the others.
void paint(Style& s, ThemeColor c, Alphas a) {
    s.set_border_color(c, a.border);
    s.set_background_color(c, a.background);
}

Label* make_label(Element* parent, const std::string& text, LabelStyle style) {
    return get_current_context().create_element<Label>(parent, text, style);
}

}  // namespace

// ---- Label

std::optional<Typography> label_typography(LabelStyle style) {
    switch (style) {
        case LabelStyle::Small:
            return Typography::LabelSmall;
        case LabelStyle::Normal:
            return Typography::Body;
        case LabelStyle::Large:
            return Typography::Heading4;
        case LabelStyle::Huge:
            return Typography::Heading2;
    }
    return std::nullopt;
}

Label::Label(ResourceId id, Element* parent, LabelStyle style) : Element(id, parent, 0, "div", true) {
    // A style outside the enum leaves the typography unset and the label is still created.
    if (const auto typography = label_typography(style)) set_typography(*typography);
}

Label::Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style) : Label(id, parent, style) {
    set_text(text);
}

Label::Label(ResourceId id, Element* parent, const std::string& text, Typography typography)
    : Element(id, parent, 0, "div", true) {
    set_typography(typography);
    set_text(text);
}

// ---- Shared button behaviour

ButtonBase::ButtonBase(ResourceId id, Element* parent, ButtonStyle style, int size)
    : Element(id, parent, kButtonEvents, "button"), style_(style), size_(size) {
    enable_focus();
}

// Runs from set_style after its validity check, so a button built with an invalid style has no
// state looks until a valid one is set. The styles are registered by address, which is why a
// repaint needs no new registration.
void ButtonBase::register_state_styles() {
    if (styles_registered_) return;
    styles_registered_ = true;
    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
    // Applies while both names are enabled, which happens when a hovered button is disabled under
    // the pointer.
    add_style(&hover_disabled_style_, {"hover", "disabled"});
}

// Meant for constructors: each call creates another focus border child. It runs before set_style,
// which then replaces the transparent border with the style's colour.
void ButtonBase::set_round_look(float radius, float focus_radius) {
    set_border_width(kBorderWidth);
    set_border_radius(radius);
    set_border_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::TextDim);
    set_tab_index(TabIndex::Auto);
    set_opacity(1.0f);
    hover_style_.set_color(ThemeColor::Text);
    focus_style_.set_color(ThemeColor::Text);
    disabled_style_.set_color(ThemeColor::TextDim);
    disabled_style_.set_cursor(Cursor::None);
    disabled_style_.set_opacity(0.5f);
    hover_disabled_style_.set_color(ThemeColor::TextDim);
    focus_border_ = get_current_context().create_element<FocusBorder>(this, true);
    focus_border_->set_border_radius(focus_radius);
}

void ButtonBase::handle_common_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                // A callback may add callbacks; run those present when the click arrived.
                const size_t count = pressed_callbacks_.size();
                for (size_t i = 0; i < count; ++i) pressed_callbacks_[i]();
            }
            break;
        case EventType::Focus:
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            break;
        case EventType::Hover:
            // Hover is gained while enabled and lost at any time. Disabling does not clear it, so
            // the hovered and disabled look stays until the pointer leaves.
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            // Takes a disabled button out of focus navigation and puts it back when it is enabled
            // again.
            set_focusable(enabled);
            break;
        }
        default:
            break;
    }
}

// ---- Button

Button::Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style, int size)
    : ButtonBase(id, parent, style, size) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    const bool small = size == 32 || size == 48;
    // The border is taken off the padding: with a border width of 1.1, sizes 32 and 48 get 12 -
    // 2.2 = 9.8 and other sizes 24 - 2.2 = 21.8.
    const float side_padding = (small ? 12.0f : 24.0f) - 2.0f * kBorderWidth;
    set_padding_left(side_padding);
    set_padding_right(side_padding);
    set_width_auto();
    const float height = static_cast<float>(size) - 2.0f * kBorderWidth;
    set_height(height);
    // Equal minimum and maximum keep the flex layout of a parent from stretching or squeezing the
    // button; size 72 stays at 69.8 plus its borders.
    set_min_height(height);
    set_max_height(height);
    set_border_width(kBorderWidth);
    set_border_radius(kCornerRadius);

    focus_border_ = get_current_context().create_element<FocusBorder>(this, true);
    // The ring's radius is larger than the button's by four border widths, so that its corners run
    // around the button's.
    focus_border_->set_border_radius(4.0f * kBorderWidth + kCornerRadius);
    // Sizes other than 32 and 48 get the large label, the default 72 among them.
    const LabelStyle label_style = size == 48 ? LabelStyle::Normal : size == 32 ? LabelStyle::Small : LabelStyle::Large;
    label_ = make_label(this, text, label_style);

    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::Text);
    set_tab_index(TabIndex::Auto);
    hover_style_.set_color(ThemeColor::Text);
    focus_style_.set_color(ThemeColor::Text);
    // Disabled text is faded through the alpha, 128 of 255, where the round buttons lower the
    // opacity of the whole element.
    disabled_style_.set_color(ThemeColor::TextDim, 128);
    hover_disabled_style_.set_color(ThemeColor::Text, 128);
    set_style(style);
}

void Button::set_style(ButtonStyle style) {
    style_ = style;
    // The invalid value is still stored and returned by get_style, while the colours stay as they
    // were.
    if (!valid_style(style)) return;
    const ThemeColor c = button_color(style);
    const StyleAlphas a = button_alphas(style);
    paint(*this, c, a.normal);
    paint(hover_style_, c, a.hover);
    paint(focus_style_, c, a.hover);
    paint(disabled_style_, c, a.disabled);
    paint(hover_disabled_style_, c, a.hover_disabled);
    // Registration comes before apply_styles, so that on the first call the state styles are
    // already known when the looks are applied. On later calls this does nothing and apply_styles
    // shows the new colours, also for a state that is active right now.
    register_state_styles();
    apply_styles();
}

void Button::process_event(const Event& event) { handle_common_event(event); }

void Button::set_text(std::string_view text) { label_->set_text(text); }

// ---- IconButton

namespace {
float icon_button_icon_size(int size) {
    switch (size) {
        case 20:
            return 16.0f;
        case 32:
            return 24.0f;
        case 72:
            return 40.0f;
        // Includes 48, which has no case of its own.
        default:
            return 32.0f;
    }
}
float pill_icon_size(int size) {
    switch (size) {
        case 20:
            return 16.0f;
        // Half of what an icon button of the same size uses.
        case 32:
            return 12.0f;
        case 72:
            return 40.0f;
        default:
            return 32.0f;
    }
}
}  // namespace

IconButton::IconButton(ResourceId id, Element* parent, const std::string& svg_path, ButtonStyle style, int size)
    : ButtonBase(id, parent, style, size) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    // Width and height are both pinned to this side, and half of it as radius gives a circle: size
    // 48 has a side of 45.8 and a radius of 22.9.
    const float side = static_cast<float>(size) - 2.0f * kBorderWidth;
    set_width(side);
    set_min_width(side);
    set_max_width(side);
    set_height(side);
    set_min_height(side);
    set_max_height(side);
    set_round_look(side * 0.5f, 4.0f * kBorderWidth + static_cast<float>(size));
    ContextId context = get_current_context();
    icon_ = context.create_element<Svg>(this, svg_path);
    icon_->set_width(icon_button_icon_size(size));
    // The icon has a colour of its own from here on, so process_event has to recolour it along
    // with the button's states.
    icon_->set_color(ThemeColor::TextDim);
    set_style(style);
}

void IconButton::set_style(ButtonStyle style) {
    style_ = style;
    if (!valid_style(style)) return;
    const ThemeColor c = button_color(style);
    const StyleAlphas a = button_alphas(style);
    paint(*this, c, a.normal);
    paint(hover_style_, c, a.hover);
    paint(focus_style_, c, a.hover);
    // The two disabled styles get no border or background here. A disabled icon button is marked
    // by the half opacity, dim colour and cursor from set_round_look.
    register_state_styles();
    apply_styles();
}

void IconButton::process_event(const Event& event) {
    // The shared handling comes first, then the icon is coloured by this one event without looking
    // at the other states. The latest event wins: hover ending dims the icon even if focus
    // remains, and a change of enabling resets it to dim in both directions.
    handle_common_event(event);
    if (event.type == EventType::Focus)
        icon_->set_color(std::get<EventFocus>(event.variant).active ? ThemeColor::Text : ThemeColor::TextDim);
    else if (event.type == EventType::Hover)
        icon_->set_color(std::get<EventHover>(event.variant).active ? ThemeColor::Text : ThemeColor::TextDim);
    else if (event.type == EventType::Enable)
        icon_->set_color(ThemeColor::TextDim);
}

// ---- PillButton

PillButton::PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& svg_path,
                       ButtonStyle style, int size)
    : ButtonBase(id, parent, style, size) {
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    const float h = static_cast<float>(size) - 2.0f * kBorderWidth;
    // The minimum equals the height, so a pill with a short text or just an icon does not become
    // narrower than it is high; the automatic width lets longer texts widen it.
    set_min_width(h);
    set_width_auto();
    set_height(h);
    set_min_height(h);
    set_max_height(h);
    const float padding = size == 32 ? 6.0f : size == 20 ? 2.0f : 16.0f;
    set_padding_left(padding);
    set_padding_right(padding);
    // A radius of half the height rounds the ends completely. Size 48 gives 22.9, and 27.3 for the
    // ring.
    set_round_look(h * 0.5f, h * 0.5f + 4.0f * kBorderWidth);
    ContextId context = get_current_context();
    // Icon and label are each optional and their pointers stay null when left out, so users of
    // get_icon and get_label must check.
    if (!svg_path.empty()) {
        icon_ = context.create_element<Svg>(this, svg_path);
        icon_->set_height(pill_icon_size(size));
        icon_->set_image_color(ThemeColor::TextDim);
    }
    if (!text.empty()) {
        label_ = make_label(this, text, LabelStyle::Large);
        // The gap is needed only when an icon stands before the text.
        if (icon_) label_->set_margin_left(8.0f);
    }
    // Comes after the children, because set_style may colour the icon.
    set_style(style);
}

void PillButton::set_style(ButtonStyle style) {
    style_ = style;
    if (!valid_style(style)) return;
    const ThemeColor c = pill_color(style);
    const bool basic = style == ButtonStyle::Basic;
    // Pills use their own numbers and not button_alphas: Tertiary looks like the coloured styles
    // here, and Basic goes from nothing to 77 for both border and background.
    paint(*this, c, {basic ? 0 : 204, basic ? 0 : 13});
    paint(hover_style_, c, {basic ? 77 : 255, 77});
    paint(focus_style_, c, {basic ? 77 : 255, 77});
    if (colored_content_) {
        set_color(c);
        if (icon_) icon_->set_image_color(c);
    }
    register_state_styles();
    apply_styles();
}

void PillButton::process_event(const Event& event) {
    handle_common_event(event);
    // A pill made without an icon has nothing left to recolour; its label follows the text colour
    // of the state styles.
    if (!icon_ || colored_content_) return;
    if (event.type == EventType::Focus)
        icon_->set_image_color(std::get<EventFocus>(event.variant).active ? ThemeColor::Text : ThemeColor::TextDim);
    else if (event.type == EventType::Hover)
        icon_->set_image_color(std::get<EventHover>(event.variant).active ? ThemeColor::Text : ThemeColor::TextDim);
    else if (event.type == EventType::Enable)
        icon_->set_image_color(ThemeColor::TextDim);
}

}  // namespace kilnui
