// Typed style property values and the table of properties the engine understands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "uiengine/types.h"

namespace uiengine {

// Property ids; an element applies a bag of properties in ascending id order.
enum class PropertyId : uint8_t {
    Invalid = 0,
    // Box model
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopLeftRadius,
    BorderTopRightRadius,
    BorderBottomRightRadius,
    BorderBottomLeftRadius,
    Display,
    Position,
    Top,
    Right,
    Bottom,
    Left,
    Width,
    MinWidth,
    MaxWidth,
    Height,
    MinHeight,
    MaxHeight,
    BoxSizing,
    ZIndex,
    OverflowX,
    OverflowY,
    Visibility,
    // Flexbox
    FlexDirection,
    JustifyContent,
    AlignItems,
    FlexGrow,
    FlexShrink,
    FlexBasis,
    RowGap,
    ColumnGap,
    // Paint
    BackgroundColor,
    Color,
    ImageColor,
    Opacity,
    Transform,
    TransformOriginX,
    TransformOriginY,
    // Text
    FontFamily,
    FontStyle,
    FontWeight,
    FontSize,
    LineHeight,
    LetterSpacing,
    TextAlign,
    WhiteSpace,
    TextTransform,
    // Interaction
    Cursor,
    Drag,
    TabIndex,
    Focus,
    PointerEvents,
    NavUp,
    NavRight,
    NavDown,
    NavLeft,
    NumProperties
};
constexpr size_t kNumProperties = static_cast<size_t>(PropertyId::NumProperties);

// The unit of a property value. Unknown (0) is "no unit": such a value is never applied.
enum class Unit : uint8_t {
    Unknown = 0,
    Number,
    Px,
    Dp,
    Percent,
    Em,
    Deg,
    Keyword,
    Colour,
    String,
    Transform,
};

// One primitive of a 2D transform. Translations carry a length unit (px, dp or %, the percentage
// being of the element's own border box); scales are plain numbers; rotations are in degrees.
struct TransformPrimitive {
    enum class Kind : uint8_t { Translate2D, TranslateX, TranslateY, Scale2D, ScaleX, ScaleY, Rotate2D };
    Kind kind = Kind::Translate2D;
    float values[2] = {0.0f, 0.0f};
    Unit units[2] = {Unit::Px, Unit::Px};
    bool operator==(const TransformPrimitive& o) const {
        return kind == o.kind && values[0] == o.values[0] && values[1] == o.values[1] && units[0] == o.units[0] &&
               units[1] == o.units[1];
    }
};

struct Transform {
    std::vector<TransformPrimitive> primitives;
    bool operator==(const Transform&) const = default;
};
using TransformPtr = std::shared_ptr<const Transform>;

// A property value: a number (with a length, number or angle unit), a keyword index, a colour, a
// string or a transform.
struct Property {
    using Value = std::variant<std::monostate, float, int, Colourb, std::string, TransformPtr>;
    Value value;
    Unit unit = Unit::Unknown;

    Property() = default;
    Property(float v, Unit u) : value(v), unit(u) {}
    static Property keyword(int index) {
        Property p;
        p.value = index;
        p.unit = Unit::Keyword;
        return p;
    }
    static Property colour(Colourb c) {
        Property p;
        p.value = c;
        p.unit = Unit::Colour;
        return p;
    }
    static Property string(std::string s) {
        Property p;
        p.value = std::move(s);
        p.unit = Unit::String;
        return p;
    }
    static Property transform(TransformPtr t) {
        Property p;
        p.value = std::move(t);
        p.unit = Unit::Transform;
        return p;
    }

    // Reads the value as an integer (keyword index or truncated number); nullopt when it holds neither.
    std::optional<int> get_int() const;
    float get_float() const;
    bool operator==(const Property& o) const;
};

// Keyword indices of the keyword-valued properties, in the order of each property's keyword list.
namespace kw {
enum Display {
    DisplayNone,
    DisplayBlock,
    DisplayInline,
    DisplayInlineBlock,
    DisplayFlowRoot,
    DisplayFlex,
    DisplayInlineFlex,
    DisplayTable,
    DisplayInlineTable,
    DisplayTableRow,
    DisplayTableRowGroup,
    DisplayTableColumn,
    DisplayTableColumnGroup,
    DisplayTableCell
};
enum Position { PositionStatic, PositionRelative, PositionAbsolute, PositionFixed };
enum FlexDirection { FlexRow, FlexRowReverse, FlexColumn, FlexColumnReverse };
enum JustifyContent {
    JustifyFlexStart,
    JustifyFlexEnd,
    JustifyCenter,
    JustifySpaceBetween,
    JustifySpaceAround,
    JustifySpaceEvenly
};
enum AlignItems { AlignFlexStart, AlignFlexEnd, AlignCenter, AlignBaseline, AlignStretch };
enum Overflow { OverflowVisible, OverflowHidden, OverflowAuto, OverflowScroll };
enum TextAlign { TextAlignLeft, TextAlignRight, TextAlignCenter, TextAlignJustify };
enum WhiteSpace { WhiteSpaceNormal, WhiteSpacePre, WhiteSpaceNowrap, WhiteSpacePreWrap, WhiteSpacePreLine };
enum TextTransform { TextTransformNone, TextTransformCapitalize, TextTransformUppercase, TextTransformLowercase };
enum Drag { DragNone, DragDrag, DragDragDrop, DragBlock, DragClone };
enum TabIndex { TabIndexNone, TabIndexAuto };
enum Focus { FocusNone, FocusAuto };
enum PointerEvents { PointerEventsNone, PointerEventsAuto };
enum FontStyle { FontStyleNormal, FontStyleItalic };
enum BoxSizing { BoxSizingContentBox, BoxSizingBorderBox };
enum Visibility { VisibilityVisible, VisibilityHidden };
enum Nav { NavNone, NavAuto };
// "auto" of the lengths that accept it (width, height, margins, insets, flex-basis, z-index).
constexpr int Auto = 0;
}  // namespace kw

// The static description of one property.
struct PropertyDefinition {
    PropertyId id = PropertyId::Invalid;
    std::string name;
    bool inherited = false;
    Property initial;
    std::vector<std::string> keywords;  // accepted keywords, index = keyword value
    bool accepts_length = false;        // px, dp, %, em, or a bare 0
    bool accepts_number = false;
    bool accepts_colour = false;
    bool accepts_string = false;
    bool accepts_transform = false;
};

// Parses colour texts: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() and named colours. The named
// colour table starts with the basic web colours; programs add their own names (looked up in lower
// case), and may replace the whole parser.
class ColourParser {
public:
    ColourParser();
    bool parse(std::string_view text, Colourb& out) const;
    void set_named_colour(std::string name, Colourb colour);
    void set_custom_parser(std::function<bool(std::string_view, Colourb&)> parser) { custom_ = std::move(parser); }
    bool parse_builtin(std::string_view text, Colourb& out) const;

private:
    std::unordered_map<std::string, Colourb> named_;
    std::function<bool(std::string_view, Colourb&)> custom_;
};

// The table of properties and the parsers of their values and shorthands.
class StyleSpecification {
public:
    StyleSpecification();

    const PropertyDefinition& definition(PropertyId id) const { return definitions_[static_cast<size_t>(id)]; }
    PropertyId find(std::string_view name) const;
    // Keyword index of a keyword of a property, -1 when the property has no such keyword.
    int keyword_index(PropertyId id, std::string_view keyword) const;

    // Parses "name: value" into one or more properties (shorthands expand). Returns false for an
    // unknown name or an invalid value; nothing is added then.
    bool parse_declaration(std::string_view name, std::string_view value,
                           std::vector<std::pair<PropertyId, Property>>& out) const;
    bool parse_value(PropertyId id, std::string_view value, Property& out) const;

    ColourParser& colours() { return colours_; }
    const ColourParser& colours() const { return colours_; }

private:
    std::vector<PropertyDefinition> definitions_;
    std::unordered_map<std::string, PropertyId> by_name_;
    ColourParser colours_;
};

// Parses one length ("12dp", "10px", "50%", "1.5em", "0") or number; false otherwise, and for a
// number beyond kMaxMagnitude.
bool parse_length(std::string_view text, Property& out);
bool parse_number(std::string_view text, float& out);
bool parse_transform(std::string_view text, Property& out);

}  // namespace uiengine
