/*
 * Turns typed style calls into engine property values and keeps them in a PropertyMap, one value
 * per property id. The public setters narrow their arguments through set_length, set_keyword or
 * set_colour, or build a Property themselves, and then call the virtual set_property, so an
 * override there sees each value that a setter writes. Shorthands such as set_padding become one
 * call per side, in a fixed order. Most setters only write, but hide, get_display and the
 * transform setters also read the stored values back, so an override of set_property has to pass
 * the value on to Style for them to work. hide and unhide share remembered_display_, which holds
 * the display to return to.
 */
#include "core/style.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/element.hpp"

namespace kilnui {

using P = uiengine::PropertyId;
namespace kw = uiengine::kw;

PropertyId nav_property(NavDirection dir) {
    switch (dir) {
        case NavDirection::Up:
            return P::NavUp;
        case NavDirection::Right:
            return P::NavRight;
        case NavDirection::Down:
            return P::NavDown;
        case NavDirection::Left:
            return P::NavLeft;
    }
    // Reached only by a value cast from outside the four directions. The nav setters do not filter
    // it, so set_property is then called with Invalid.
    return P::Invalid;
}

// The theme is looked up at the moment of the call and the result is a plain colour, so a style
// that stores it does not follow a later change of the theme.
Color theme_color_with_alpha(ThemeColor c, int alpha) {
    Color color = get_theme_color(c);
    // Only -1 keeps the theme's own alpha. Other values are cut to their low byte, not clamped:
    // 256 gives 0 and -2 gives 254.
    if (alpha != -1) color.a = static_cast<uint8_t>(alpha & 0xFF);
    return color;
}

namespace {
// Most state styles hold fewer values than this; one small allocation covers them.
constexpr size_t kTypicalProperties = 4;

// The table index of an id, or kNumProperties for none the engine knows.
size_t slot_index(PropertyId id) {
    const auto i = static_cast<size_t>(id);
    return i < uiengine::kNumProperties ? i : uiengine::kNumProperties;
}
}  // namespace

PropertyMap::const_iterator PropertyMap::find(PropertyId id) const {
    const size_t i = slot_index(id);
    // The iterator carries the property id, not the place in entries_, so stepping on from a found
    // value continues in ascending id. An id without a value yields the same position as end().
    return i < uiengine::kNumProperties && slots_[i] != 0 ? const_iterator{this, i} : end();
}

// The reference points into entries_. A later set that makes the vector grow, or an erase that
// moves values, can leave it dangling or showing another property, so copy the value if it must
// outlive such a call.
const Property& PropertyMap::at(PropertyId id) const {
    const auto it = find(id);
    if (it == end()) throw std::out_of_range("kilnui::PropertyMap::at");
    return it->second;
}

// Overwrites in place when the id already has a value, otherwise appends. There is at most one
// entry per id, which keeps the count below 256 and lets a place fit in one byte.
void PropertyMap::set(PropertyId id, const Property& value) {
    const size_t i = slot_index(id);
    // An id outside the table is dropped silently; a later find for it gives end().
    if (i == uiengine::kNumProperties) return;
    if (slots_[i] != 0) {
        entries_[slots_[i] - 1u].second = value;
        return;
    }
    // Applies only while nothing has been allocated, so room asked for earlier through reserve is
    // left as it is.
    if (entries_.capacity() == 0) entries_.reserve(kTypicalProperties);
    entries_.emplace_back(id, value);
    // The size after appending is the new place plus one, which is what a slot holds: the third
    // value lies at entries_[2] and its slot reads 3. Writing the slot last also means that an
    // append that throws leaves the id unset.
    slots_[i] = static_cast<uint8_t>(entries_.size());
}

void PropertyMap::reserve(size_t count) { entries_.reserve(count); }

// Erases without shifting the other values. With A, B, C stored, erasing A moves C to place 0,
// sets C's slot to 1 and drops the tail, leaving C, B. Reading order is unaffected because
// iteration goes by id.
void PropertyMap::erase(PropertyId id) {
    const size_t i = slot_index(id);
    if (i == uiengine::kNumProperties || slots_[i] == 0) return;
    // The last value takes the place of the erased one.
    const size_t place = slots_[i] - 1u;
    // When the erased value is itself the last one there is nothing to move, and moving it onto
    // itself is avoided.
    if (place + 1 != entries_.size()) {
        entries_[place] = std::move(entries_.back());
        // The moved value's slot must follow it to its new place; otherwise it would still point
        // past the shortened array.
        slots_[static_cast<size_t>(entries_[place].first)] = static_cast<uint8_t>(place + 1);
    }
    entries_.pop_back();
    slots_[i] = 0;
}

// The single point through which the setters store. The base version only records the value.
void Style::set_property(PropertyId id, const Property& value) { properties_.set(id, value); }
// Clearing Display makes get_display report Block again, but remembered_display_ stays, so unhide
// would still bring back the earlier display.
void Style::clear_property(PropertyId id) { properties_.erase(id); }

void Style::set_nav_auto(NavDirection dir) { set_property(nav_property(dir), Property::keyword(kw::NavAuto)); }
void Style::set_nav_none(NavDirection dir) { set_property(nav_property(dir), Property::keyword(kw::NavNone)); }
// The target must not be null. Its id is read now and stored as text, so an id of "ok" becomes
// "#ok" and a later change of the target's id is not followed.
void Style::set_nav(NavDirection dir, Element* target) {
    set_property(nav_property(dir), Property::string("#" + target->get_id()));
}
// The text is stored exactly as given; unlike set_nav, no "#" is put in front.
void Style::set_nav_manual(NavDirection dir, const std::string& value) {
    set_property(nav_property(dir), Property::string(value));
}

// Units are translated case by case, so the two Unit enums need not share their numbering. A unit
// outside the three known ones keeps the number but is stored as Unknown.
void Style::set_length(PropertyId id, float v, Unit u) {
    uiengine::Unit unit = uiengine::Unit::Unknown;
    switch (u) {
        case Unit::Px:
            unit = uiengine::Unit::Px;
            break;
        case Unit::Dp:
            unit = uiengine::Unit::Dp;
            break;
        case Unit::Percent:
            unit = uiengine::Unit::Percent;
            break;
    }
    set_property(id, Property(v, unit));
}
// The index is taken as it is; any range check has to happen in the calling setter.
void Style::set_keyword(PropertyId id, int index) { set_property(id, Property::keyword(index)); }
void Style::set_colour(PropertyId id, Color c) { set_property(id, Property::colour({c.r, c.g, c.b, c.a})); }

void Style::set_left(float v, Unit u) { set_length(P::Left, v, u); }
void Style::set_top(float v, Unit u) { set_length(P::Top, v, u); }
void Style::set_right(float v, Unit u) { set_length(P::Right, v, u); }
void Style::set_bottom(float v, Unit u) { set_length(P::Bottom, v, u); }
// Four separate writes, so an override of set_property is called four times. The other shorthands
// for sides and corners work the same way.
void Style::set_inset(float v, Unit u) {
    set_length(P::Top, v, u);
    set_length(P::Left, v, u);
    set_length(P::Right, v, u);
    set_length(P::Bottom, v, u);
}
void Style::set_width(float v, Unit u) { set_length(P::Width, v, u); }
void Style::set_height(float v, Unit u) { set_length(P::Height, v, u); }
void Style::set_min_width(float v, Unit u) { set_length(P::MinWidth, v, u); }
void Style::set_min_height(float v, Unit u) { set_length(P::MinHeight, v, u); }
void Style::set_max_width(float v, Unit u) { set_length(P::MaxWidth, v, u); }
void Style::set_max_height(float v, Unit u) { set_length(P::MaxHeight, v, u); }
// The last call wins for each side: set_padding(8) followed by set_padding_left(2) leaves 2 on the
// left and 8 elsewhere, while the reverse order leaves 8 on all four.
void Style::set_padding(float v, Unit u) {
    set_length(P::PaddingLeft, v, u);
    set_length(P::PaddingTop, v, u);
    set_length(P::PaddingRight, v, u);
    set_length(P::PaddingBottom, v, u);
}
void Style::set_padding_left(float v, Unit u) { set_length(P::PaddingLeft, v, u); }
void Style::set_padding_top(float v, Unit u) { set_length(P::PaddingTop, v, u); }
void Style::set_padding_right(float v, Unit u) { set_length(P::PaddingRight, v, u); }
void Style::set_padding_bottom(float v, Unit u) { set_length(P::PaddingBottom, v, u); }
void Style::set_margin(float v, Unit u) {
    set_length(P::MarginLeft, v, u);
    set_length(P::MarginTop, v, u);
    set_length(P::MarginRight, v, u);
    set_length(P::MarginBottom, v, u);
}
void Style::set_margin_left(float v, Unit u) { set_length(P::MarginLeft, v, u); }
void Style::set_margin_top(float v, Unit u) { set_length(P::MarginTop, v, u); }
void Style::set_margin_right(float v, Unit u) { set_length(P::MarginRight, v, u); }
void Style::set_margin_bottom(float v, Unit u) { set_length(P::MarginBottom, v, u); }
void Style::set_border_width(float v, Unit u) {
    set_length(P::BorderTopWidth, v, u);
    set_length(P::BorderBottomWidth, v, u);
    set_length(P::BorderLeftWidth, v, u);
    set_length(P::BorderRightWidth, v, u);
}
void Style::set_border_left_width(float v, Unit u) { set_length(P::BorderLeftWidth, v, u); }
void Style::set_border_top_width(float v, Unit u) { set_length(P::BorderTopWidth, v, u); }
void Style::set_border_bottom_width(float v, Unit u) { set_length(P::BorderBottomWidth, v, u); }
void Style::set_border_radius(float v, Unit u) {
    set_length(P::BorderTopLeftRadius, v, u);
    set_length(P::BorderTopRightRadius, v, u);
    set_length(P::BorderBottomLeftRadius, v, u);
    set_length(P::BorderBottomRightRadius, v, u);
}
void Style::set_border_top_left_radius(float v, Unit u) { set_length(P::BorderTopLeftRadius, v, u); }
void Style::set_border_top_right_radius(float v, Unit u) { set_length(P::BorderTopRightRadius, v, u); }
void Style::set_border_bottom_left_radius(float v, Unit u) { set_length(P::BorderBottomLeftRadius, v, u); }
void Style::set_border_bottom_right_radius(float v, Unit u) { set_length(P::BorderBottomRightRadius, v, u); }
void Style::set_flex_basis(float v, Unit u) { set_length(P::FlexBasis, v, u); }
void Style::set_font_size(float v, Unit u) { set_length(P::FontSize, v, u); }
void Style::set_line_height(float v, Unit u) { set_length(P::LineHeight, v, u); }
void Style::set_gap(float v, Unit u) {
    set_length(P::RowGap, v, u);
    set_length(P::ColumnGap, v, u);
}
void Style::set_row_gap(float v, Unit u) { set_length(P::RowGap, v, u); }
void Style::set_column_gap(float v, Unit u) { set_length(P::ColumnGap, v, u); }
// Auto is a keyword in the same property that holds the length, so it replaces an earlier
// set_width and is replaced by a later one.
void Style::set_width_auto() { set_keyword(P::Width, kw::Auto); }
void Style::set_height_auto() { set_keyword(P::Height, kw::Auto); }
void Style::set_flex_basis_auto() { set_keyword(P::FlexBasis, kw::Auto); }
void Style::set_margin_auto() {
    set_keyword(P::MarginLeft, kw::Auto);
    set_keyword(P::MarginTop, kw::Auto);
    set_keyword(P::MarginRight, kw::Auto);
    set_keyword(P::MarginBottom, kw::Auto);
}
void Style::set_margin_left_auto() { set_keyword(P::MarginLeft, kw::Auto); }
void Style::set_margin_right_auto() { set_keyword(P::MarginRight, kw::Auto); }
// Stored as a plain number and not clamped to 0 to 1 here.
void Style::set_opacity(float v) { set_property(P::Opacity, Property(v, uiengine::Unit::Number)); }
void Style::set_flex_grow(float v) { set_property(P::FlexGrow, Property(v, uiengine::Unit::Number)); }
void Style::set_flex_shrink(float v) { set_property(P::FlexShrink, Property(v, uiengine::Unit::Number)); }
// Also writes the basis, so a basis set earlier is lost. Use the overload with a basis, or call
// set_flex_basis afterwards, to have a length.
void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}
void Style::set_flex(float grow, float shrink, float basis, Unit u) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis(basis, u);
}
void Style::set_background_color(const Color& c) { set_colour(P::BackgroundColor, c); }
void Style::set_background_color(ThemeColor c, int alpha) {
    set_colour(P::BackgroundColor, theme_color_with_alpha(c, alpha));
}
void Style::set_border_color(const Color& c) {
    set_colour(P::BorderTopColor, c);
    set_colour(P::BorderBottomColor, c);
    set_colour(P::BorderLeftColor, c);
    set_colour(P::BorderRightColor, c);
}
// Resolves the theme colour once and gives all four sides the same result.
void Style::set_border_color(ThemeColor c, int alpha) { set_border_color(theme_color_with_alpha(c, alpha)); }
void Style::set_border_left_color(ThemeColor c, int alpha) {
    set_colour(P::BorderLeftColor, theme_color_with_alpha(c, alpha));
}
void Style::set_border_top_color(ThemeColor c, int alpha) {
    set_colour(P::BorderTopColor, theme_color_with_alpha(c, alpha));
}
void Style::set_border_bottom_color(ThemeColor c, int alpha) {
    set_colour(P::BorderBottomColor, theme_color_with_alpha(c, alpha));
}
void Style::set_color(const Color& c) { set_colour(P::Color, c); }
void Style::set_color(ThemeColor c, int alpha) { set_colour(P::Color, theme_color_with_alpha(c, alpha)); }
void Style::set_image_color(ThemeColor c, int alpha) { set_colour(P::ImageColor, theme_color_with_alpha(c, alpha)); }

void Style::set_display(Display d) {
    const auto raw = static_cast<uint32_t>(d);
    // The enumerator's number is used directly as the keyword, so Display must keep the order of
    // the engine's display keywords, and 14 must stay one past the last enumerator.
    set_keyword(P::Display, raw < 14 ? static_cast<int>(raw) : kw::DisplayBlock);
    // None is left out so that unhide has a visible display to return to. An out-of-range value is
    // remembered uncorrected, but unhide passes it through set_display again, where it becomes
    // block once more.
    if (d != Display::None) remembered_display_ = d;
}

// Reads the stored property instead of a cached field, so it also reflects a Display written
// directly through set_property. Unset gives Block, a value with no integer or a negative one
// gives None, and a keyword of 14 or more gives Block.
Display Style::get_display() const {
    auto it = properties_.find(P::Display);
    if (it == properties_.end()) return Display::Block;
    std::optional<int> v = it->second.get_int();
    if (!v || *v < 0) return Display::None;
    if (*v >= 14) return Display::Block;
    return static_cast<Display>(*v);
}

void Style::hide() {
    const Display d = get_display();
    // A second hide must stop here. Going on would remember None, and unhide would then leave the
    // style hidden.
    if (d == Display::None) return;
    remembered_display_ = d;
    set_keyword(P::Display, kw::DisplayNone);
}
// Does not check that hide came first: it writes the remembered display in any case, which on a
// fresh style sets Block explicitly.
void Style::unhide() { set_display(remembered_display_); }

// A value other than the two known ones leaves the property as it was, with no fallback.
void Style::set_position(Position p) {
    if (p == Position::Absolute)
        set_keyword(P::Position, kw::PositionAbsolute);
    else if (p == Position::Relative)
        set_keyword(P::Position, kw::PositionRelative);
}
// Mapped by name because the numbering differs: Column is 1 here but keyword 2 in the engine, and
// RowReverse is 2 here but keyword 1. A direct cast would swap them. Values outside the enum write
// nothing.
void Style::set_flex_direction(FlexDirection d) {
    switch (d) {
        case FlexDirection::Row:
            return set_keyword(P::FlexDirection, kw::FlexRow);
        case FlexDirection::Column:
            return set_keyword(P::FlexDirection, kw::FlexColumn);
        case FlexDirection::RowReverse:
            return set_keyword(P::FlexDirection, kw::FlexRowReverse);
        case FlexDirection::ColumnReverse:
            return set_keyword(P::FlexDirection, kw::FlexColumnReverse);
    }
}

namespace {
// The keyword of an enumerated value whose enumerators follow the keyword list, or `fallback`.
int keyword_or(uint32_t value, uint32_t count, int fallback) {
    // Works only for enums numbered like the engine's keywords. The value is unsigned, so a
    // negative number cast into the enum becomes huge and takes the fallback too.
    return value < count ? static_cast<int>(value) : fallback;
}
}  // namespace

void Style::set_justify_content(JustifyContent j) {
    // The count has to grow with the enum: a seventh enumerator would end up as flex-start while
    // this still says 6. The same goes for the counts in the setters below.
    set_keyword(P::JustifyContent, keyword_or(static_cast<uint32_t>(j), 6, kw::JustifyFlexStart));
}
void Style::set_align_items(AlignItems a) {
    set_keyword(P::AlignItems, keyword_or(static_cast<uint32_t>(a), 5, kw::AlignFlexStart));
}
void Style::set_overflow(Overflow o) {
    set_overflow_x(o);
    set_overflow_y(o);
}
void Style::set_overflow_x(Overflow o) {
    set_keyword(P::OverflowX, keyword_or(static_cast<uint32_t>(o), 4, kw::OverflowVisible));
}
void Style::set_overflow_y(Overflow o) {
    set_keyword(P::OverflowY, keyword_or(static_cast<uint32_t>(o), 4, kw::OverflowVisible));
}
void Style::set_text_align(TextAlign a) {
    set_keyword(P::TextAlign, keyword_or(static_cast<uint32_t>(a), 4, kw::TextAlignLeft));
}
void Style::set_white_space(WhiteSpace w) {
    set_keyword(P::WhiteSpace, keyword_or(static_cast<uint32_t>(w), 5, kw::WhiteSpaceNormal));
}
void Style::set_text_transform(TextTransform t) {
    set_keyword(P::TextTransform, keyword_or(static_cast<uint32_t>(t), 4, kw::TextTransformNone));
}
void Style::set_font_style(FontStyle s) {
    if (s == FontStyle::Normal)
        set_keyword(P::FontStyle, kw::FontStyleNormal);
    else if (s == FontStyle::Italic)
        set_keyword(P::FontStyle, kw::FontStyleItalic);
}
// The engine's font-weight keywords are the weights themselves (normal 400, bold 700).
void Style::set_font_weight(uint16_t weight) { set_keyword(P::FontWeight, weight); }
// The text is copied into an owned string, so the caller's buffer need not outlive the call.
void Style::set_font_family(std::string_view family) {
    set_property(P::FontFamily, Property::string(std::string(family)));
}
// Writes five properties from one table row and replaces whatever they held, so adjustments such
// as a different font size must come after it.
void Style::set_typography(Typography preset) {
    const TypographyStyle& row = get_typography_style(preset);
    set_font_size(row.font_size, Unit::Dp);
    set_length(P::LetterSpacing, row.letter_spacing, Unit::Dp);
    set_line_height(row.line_height, Unit::Dp);
    set_font_weight(row.font_weight);
    set_font_style(row.font_style);
}
// The cursor is stored as a string, not as a keyword. A value other than None and Pointer changes
// nothing.
void Style::set_cursor(Cursor c) {
    if (c == Cursor::None)
        set_property(P::Cursor, Property::string(""));
    else if (c == Cursor::Pointer)
        set_property(P::Cursor, Property::string("pointer"));
}
void Style::set_drag(Drag d) { set_keyword(P::Drag, keyword_or(static_cast<uint32_t>(d), 5, kw::DragNone)); }
// Anything that is not Auto counts as None, values out of range included.
void Style::set_tab_index(TabIndex t) {
    set_keyword(P::TabIndex, t == TabIndex::Auto ? kw::TabIndexAuto : kw::TabIndexNone);
}
void Style::set_tab_index_auto() { set_keyword(P::TabIndex, kw::TabIndexAuto); }
void Style::set_tab_index_none() { set_keyword(P::TabIndex, kw::TabIndexNone); }
// Writes Focus only; the tab index is a separate property and keeps its value.
void Style::set_focusable(bool focusable) { set_keyword(P::Focus, focusable ? kw::FocusAuto : kw::FocusNone); }
void Style::set_pointer_events(PointerEvents p) {
    if (p == PointerEvents::None)
        set_keyword(P::PointerEvents, kw::PointerEventsNone);
    else if (p == PointerEvents::Auto)
        set_keyword(P::PointerEvents, kw::PointerEventsAuto);
}

// All transforms of a style share one property, so setting one means rebuilding the whole list.
// The result goes into a new Transform, not into the held one, so a list already handed out
// through the shared pointer stays unchanged.
void Style::set_transform_primitive(const uiengine::TransformPrimitive& primitive) {
    auto next = std::make_shared<uiengine::Transform>();
    bool replaced = false;
    auto it = properties_.find(P::Transform);
    if (it != properties_.end()) {
        // If the property holds something other than a transform, or a null pointer, the list
        // starts empty and the new primitive becomes its only entry.
        if (const auto* held = std::get_if<uiengine::TransformPtr>(&it->second.value); held && *held) {
            // Each kind keeps the place of its first setting, so the first calls decide the composition order.
            for (const uiengine::TransformPrimitive& p : (*held)->primitives) {
                if (p.kind == primitive.kind) {
                    next->primitives.push_back(primitive);
                    replaced = true;
                } else {
                    next->primitives.push_back(p);
                }
            }
        }
    }
    if (!replaced) next->primitives.push_back(primitive);
    // An override of set_property receives the complete list here, not just the primitive that
    // changed.
    set_property(P::Transform, Property::transform(std::move(next)));
}

// One unit serves both axes. It defaults to Px, whereas the length setters default to Dp.
void Style::set_translate_2D(float x, float y, Unit u) {
    uiengine::TransformPrimitive p;
    p.kind = uiengine::TransformPrimitive::Kind::Translate2D;
    p.values[0] = x;
    p.values[1] = y;
    uiengine::Unit unit = u == Unit::Px        ? uiengine::Unit::Px
                          : u == Unit::Dp      ? uiengine::Unit::Dp
                          : u == Unit::Percent ? uiengine::Unit::Percent
                                               : uiengine::Unit::Unknown;
    p.units[0] = p.units[1] = unit;
    set_transform_primitive(p);
}
void Style::set_scale_2D(float x, float y) {
    uiengine::TransformPrimitive p;
    p.kind = uiengine::TransformPrimitive::Kind::Scale2D;
    p.values[0] = x;
    p.values[1] = y;
    p.units[0] = p.units[1] = uiengine::Unit::Number;
    set_transform_primitive(p);
}
// Only the first value and unit are filled in, as a rotation in the plane needs a single angle.
void Style::set_rotation(float degrees) {
    uiengine::TransformPrimitive p;
    p.kind = uiengine::TransformPrimitive::Kind::Rotate2D;
    p.values[0] = degrees;
    p.units[0] = uiengine::Unit::Deg;
    set_transform_primitive(p);
}

}  // namespace kilnui
