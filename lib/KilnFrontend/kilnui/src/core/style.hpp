// Style: a bag of style property values with one typed setter per property the menus use. Plain Styles
// hold the looks of interaction states ("hover", "focus" ...) that elements apply while the state is on;
// Element derives from Style so that the same setters act on its engine element at once.
//
// Callers: every widget. Threads: a Style is touched only by the thread that has its UI context open.
// Failures: none are reported; enumerated arguments out of range fall back to a default keyword or
// change nothing, as each setter says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <uiengine/property.h>

#include "core/events.hpp"
#include "core/slot_map.hpp"
#include "core/theme.hpp"

namespace kilnui {

class Element;

enum class Unit : uint32_t { Px = 0, Dp = 1, Percent = 2 };
enum class Display : uint32_t {
    None = 0,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell,
};
enum class Position : uint32_t { Absolute = 0, Relative = 1 };
enum class FlexDirection : uint32_t { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };
enum class JustifyContent : uint32_t { FlexStart = 0, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint32_t { FlexStart = 0, FlexEnd, Center, Baseline, Stretch };
enum class Overflow : uint32_t { Visible = 0, Hidden, Auto, Scroll };
enum class TextAlign : uint32_t { Left = 0, Right, Center, Justify };
enum class WhiteSpace : uint32_t { Normal = 0, Pre, Nowrap, PreWrap, PreLine };
enum class TextTransform : uint32_t { None = 0, Capitalize, Uppercase, Lowercase };
enum class Drag : uint32_t { None = 0, Drag, DragDrop, Block, Clone };
enum class Cursor : uint32_t { None = 0, Pointer = 1 };
enum class TabIndex : uint32_t { None = 0, Auto = 1 };
enum class PointerEvents : uint32_t { None = 0, Auto = 1 };

using PropertyId = uiengine::PropertyId;
using Property = uiengine::Property;

// The property values of a style, read in ascending id as from a map. A table by property id gives each
// value's place in one flat array, so that setting or finding a value moves nothing: a tree node per
// value made building a long list of widgets slow.
class PropertyMap {
public:
    using value_type = std::pair<PropertyId, Property>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PropertyMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return map_->entries_[map_->slots_[id_] - 1u]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            id_ = map_->next_set(id_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return id_ == o.id_; }

    private:
        friend class PropertyMap;
        const_iterator(const PropertyMap* map, size_t id) : map_(map), id_(id) {}
        const PropertyMap* map_ = nullptr;
        size_t id_ = uiengine::kNumProperties;
    };

    const_iterator begin() const { return {this, next_set(0)}; }
    const_iterator end() const { return {this, uiengine::kNumProperties}; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator find(PropertyId id) const;
    bool contains(PropertyId id) const { return find(id) != end(); }
    // Throws std::out_of_range when the id has no value.
    const Property& at(PropertyId id) const;

    void set(PropertyId id, const Property& value);
    void erase(PropertyId id);
    void reserve(size_t count);

private:
    size_t next_set(size_t id) const {
        while (id < uiengine::kNumProperties && slots_[id] == 0) ++id;
        return id;
    }

    std::array<uint8_t, uiengine::kNumProperties> slots_{};  // place in entries_ + 1; 0 when unset
    std::vector<value_type> entries_;                        // in no particular order
};
static_assert(uiengine::kNumProperties < 256, "a property map's slots hold places in one byte");

class Style {
public:
    explicit Style(ResourceId id = kInvalidResourceId) : resource_id_(id) {}
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    virtual ~Style() = default;

    virtual void set_property(PropertyId id, const Property& value);
    virtual void clear_property(PropertyId id);
    virtual void set_nav_auto(NavDirection dir);
    virtual void set_nav_none(NavDirection dir);
    virtual void set_nav(NavDirection dir, Element* target);
    virtual void set_nav_manual(NavDirection dir, const std::string& value);
    virtual bool is_element() const { return false; }

    ResourceId get_resource_id() const { return resource_id_; }
    // The values set so far, in ascending property id (the order an element applies them in).
    const PropertyMap& properties() const { return properties_; }

    void set_left(float v, Unit u = Unit::Dp);
    void set_top(float v, Unit u = Unit::Dp);
    void set_right(float v, Unit u = Unit::Dp);
    void set_bottom(float v, Unit u = Unit::Dp);
    void set_inset(float v, Unit u = Unit::Dp);
    void set_width(float v, Unit u = Unit::Dp);
    void set_height(float v, Unit u = Unit::Dp);
    void set_min_width(float v, Unit u = Unit::Dp);
    void set_min_height(float v, Unit u = Unit::Dp);
    void set_max_width(float v, Unit u = Unit::Dp);
    void set_max_height(float v, Unit u = Unit::Dp);
    void set_padding(float v, Unit u = Unit::Dp);
    void set_padding_left(float v, Unit u = Unit::Dp);
    void set_padding_top(float v, Unit u = Unit::Dp);
    void set_padding_right(float v, Unit u = Unit::Dp);
    void set_padding_bottom(float v, Unit u = Unit::Dp);
    void set_margin(float v, Unit u = Unit::Dp);
    void set_margin_left(float v, Unit u = Unit::Dp);
    void set_margin_top(float v, Unit u = Unit::Dp);
    void set_margin_right(float v, Unit u = Unit::Dp);
    void set_margin_bottom(float v, Unit u = Unit::Dp);
    void set_border_width(float v, Unit u = Unit::Dp);
    void set_border_left_width(float v, Unit u = Unit::Dp);
    void set_border_top_width(float v, Unit u = Unit::Dp);
    void set_border_bottom_width(float v, Unit u = Unit::Dp);
    void set_border_radius(float v, Unit u = Unit::Dp);
    void set_border_top_left_radius(float v, Unit u = Unit::Dp);
    void set_border_top_right_radius(float v, Unit u = Unit::Dp);
    void set_border_bottom_left_radius(float v, Unit u = Unit::Dp);
    void set_border_bottom_right_radius(float v, Unit u = Unit::Dp);
    void set_flex_basis(float v, Unit u = Unit::Dp);
    void set_font_size(float v, Unit u = Unit::Dp);
    void set_line_height(float v, Unit u = Unit::Dp);
    void set_gap(float v, Unit u = Unit::Dp);
    void set_row_gap(float v, Unit u = Unit::Dp);
    void set_column_gap(float v, Unit u = Unit::Dp);
    void set_width_auto();
    void set_height_auto();
    void set_flex_basis_auto();
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_right_auto();
    void set_opacity(float v);
    void set_flex_grow(float v);
    void set_flex_shrink(float v);
    void set_flex(float grow, float shrink);
    void set_flex(float grow, float shrink, float basis, Unit u = Unit::Dp);
    void set_background_color(const Color& c);
    void set_background_color(ThemeColor c, int alpha = -1);
    void set_border_color(const Color& c);
    void set_border_color(ThemeColor c, int alpha = -1);
    void set_border_left_color(ThemeColor c, int alpha = -1);
    void set_border_top_color(ThemeColor c, int alpha = -1);
    void set_border_bottom_color(ThemeColor c, int alpha = -1);
    void set_color(const Color& c);
    void set_color(ThemeColor c, int alpha = -1);
    void set_image_color(ThemeColor c, int alpha = -1);
    void set_display(Display d);
    void set_position(Position p);
    void set_flex_direction(FlexDirection d);
    void set_justify_content(JustifyContent j);
    void set_align_items(AlignItems a);
    void set_overflow(Overflow o);
    void set_overflow_x(Overflow o);
    void set_overflow_y(Overflow o);
    void set_text_align(TextAlign a);
    void set_white_space(WhiteSpace w);
    void set_text_transform(TextTransform t);
    void set_font_style(FontStyle s);
    void set_font_weight(uint16_t weight);
    void set_font_family(std::string_view family);
    void set_typography(Typography preset);
    void set_cursor(Cursor c);
    void set_drag(Drag d);
    void set_tab_index(TabIndex t);
    void set_tab_index_auto();
    void set_tab_index_none();
    void set_focusable(bool focusable);
    void set_pointer_events(PointerEvents p);
    void set_translate_2D(float x, float y, Unit u = Unit::Px);
    void set_scale_2D(float x, float y);
    void set_rotation(float degrees);
    void hide();
    void unhide();
    Display get_display() const;

protected:
    // Room for this many values before the first is set.
    void reserve_properties(size_t count) { properties_.reserve(count); }

private:
    void set_length(PropertyId id, float v, Unit u);
    void set_keyword(PropertyId id, int index);
    void set_colour(PropertyId id, Color c);
    void set_transform_primitive(const uiengine::TransformPrimitive& primitive);

    PropertyMap properties_;
    Display remembered_display_ = Display::Block;
    ResourceId resource_id_;
};

// The engine's property of a navigation direction; Invalid for a value outside 0 to 3.
PropertyId nav_property(NavDirection dir);
// A theme colour with its alpha replaced by the low 8 bits of `alpha`, unless alpha is -1.
Color theme_color_with_alpha(ThemeColor c, int alpha);

}  // namespace kilnui
