/*
 * Turns style text into typed values. Number, length, transform and colour parsers form the base,
 * a table holds each property's grammar and initial value, and the declaration parser on top
 * expands shorthands into longhand properties. A value is normally read by parse_value, which
 * picks the parsers to try from the property's table entry. Failure is reported by returning
 * false, and a declaration appends to its output only after its whole value has been read. Apart
 * from font-weight, a parsed keyword is stored as its index in the property's list, so the order
 * of those lists matters.
 */
#include "uiengine/property.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "string_utils.h"

namespace uiengine {

// A float goes through saturate_int because a plain cast is undefined for values outside the range
// of int. Values that are neither int nor float give nullopt, so a caller can tell them from a
// real zero.
std::optional<int> Property::get_int() const {
    if (const int* i = std::get_if<int>(&value)) return *i;
    if (const float* f = std::get_if<float>(&value)) return saturate_int(*f);
    return std::nullopt;
}

// Unlike get_int, this gives 0 for a value that is not a number, so a caller that must tell the
// two apart has to look at the unit or the variant itself.
float Property::get_float() const {
    if (const float* f = std::get_if<float>(&value)) return *f;
    if (const int* i = std::get_if<int>(&value)) return static_cast<float>(*i);
    return 0.0f;
}

// Compares transforms by content. The variant's own comparison would compare the shared pointers,
// and parsing "scale(2)" twice makes two Transform objects that would then count as different. The
// index check comes first, so the std::get on the other side cannot throw.
bool Property::operator==(const Property& o) const {
    if (unit != o.unit || value.index() != o.value.index()) return false;
    if (const TransformPtr* t = std::get_if<TransformPtr>(&value)) {
        const TransformPtr& u = std::get<TransformPtr>(o.value);
        // Covers the same object on both sides and also two null pointers; after this, a single
        // null means the values differ.
        if (t->get() == u.get()) return true;
        if (!*t || !u) return false;
        return **t == *u;
    }
    return value == o.value;
}

// Reads the whole text as one finite number, with surrounding space allowed. The result may
// already have been written when this returns false: "12px" stores 12 and then fails because "px"
// is left over. Callers should use the output only on success.
bool parse_number(std::string_view text, float& out) {
    text = trim(text);
    if (text.empty()) return false;
    // std::from_chars accepts a leading minus but not a leading plus.
    if (text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars also reads "inf" and "nan", which are refused here along with anything beyond
    // kMaxMagnitude, so later arithmetic starts from bounded values.
    return ec == std::errc() && ptr == end && std::isfinite(out) && std::fabs(out) <= kMaxMagnitude;
}

// Reads a number with an optional unit; a bare number counts as pixels, so "12" and "12px" give
// equal properties. The output is written only on success. Suffixes are matched in lower case.
bool parse_length(std::string_view text, Property& out) {
    text = trim(text);
    struct Suffix {
        std::string_view text;
        Unit unit;
    };
    static constexpr Suffix suffixes[] = {{"px", Unit::Px}, {"dp", Unit::Dp}, {"%", Unit::Percent}, {"em", Unit::Em}};
    for (const Suffix& s : suffixes) {
        // The text must be longer than the suffix, so a lone "px" is not taken as a unit without a
        // number; it falls through to the plain number parse and fails there.
        if (text.size() > s.text.size() && text.substr(text.size() - s.text.size()) == s.text) {
            float v;
            // A matching suffix settles the unit and no other reading is tried. "2rem" ends in
            // "em", leaves "2r" as the number, and is refused.
            if (!parse_number(text.substr(0, text.size() - s.text.size()), v)) return false;
            out = Property(v, s.unit);
            return true;
        }
    }
    float v;
    if (!parse_number(text, v)) return false;
    out = Property(v, Unit::Px);
    return true;
}

namespace {

// Gives the angle in degrees whatever the unit: "90deg" and "90" both give 90, and "0.5rad" gives
// about 28.65. "100grad" also ends in "rad", but its remainder "100g" is not a number, so it is
// refused.
bool parse_angle(std::string_view text, float& degrees) {
    text = trim(text);
    if (ends_with(text, "deg")) return parse_number(text.substr(0, text.size() - 3), degrees);
    if (ends_with(text, "rad")) {
        float r;
        if (!parse_number(text.substr(0, text.size() - 3), r)) return false;
        degrees = r * 180.0f / 3.14159265358979f;
        return true;
    }
    return parse_number(text, degrees);
}

// Returns -1 for anything that is not a hex digit, which the colour parser tests for before using
// the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads a list of functions such as "translate(10px, 50%) scale(2)" into primitives, kept in the
// order written. One unknown name or bad argument rejects the whole list, and the output is set
// only at the end, so a failed parse leaves it as it was. "none" gives an empty transform rather
// than a null pointer.
bool parse_transform(std::string_view text, Property& out) {
    text = trim(text);
    auto transform = std::make_shared<Transform>();
    if (text == "none") {
        out = Property::transform(transform);
        return true;
    }
    while (!text.empty()) {
        size_t open = text.find('(');
        // Each round consumes the text up to the first closing parenthesis, so arguments cannot
        // contain parentheses themselves. Leftover text without a pair of them, as in "scale(2)
        // x", fails on the next round.
        size_t close = text.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
        std::string name = to_lower(trim(text.substr(0, open)));
        std::vector<std::string_view> args = split(text.substr(open + 1, close - open - 1), ',');
        text = trim(text.substr(close + 1));
        // Declared inside the loop so that values and units from one function do not carry over
        // into the next. The two lambdas below write straight into it.
        TransformPrimitive p;
        using K = TransformPrimitive::Kind;
        // Reads argument i as a length and keeps its unit, since a percentage has no pixel size
        // yet at parse time. A missing argument fails.
        auto length_arg = [&](size_t i) {
            Property l;
            if (i >= args.size() || !parse_length(args[i], l)) return false;
            p.values[i] = l.get_float();
            p.units[i] = l.unit;
            return true;
        };
        // Reads argument i as a plain number, so "scale(2px)" is refused.
        auto number_arg = [&](size_t i) {
            if (i >= args.size() || !parse_number(args[i], p.values[i])) return false;
            p.units[i] = Unit::Number;
            return true;
        };
        if (name == "translate") {
            p.kind = K::Translate2D;
            if (!length_arg(0)) return false;
            // With one argument the vertical shift is zero: "translate(10px)" moves by 10px across
            // and 0px down.
            if (args.size() > 1) {
                if (!length_arg(1)) return false;
            } else {
                p.values[1] = 0;
                p.units[1] = Unit::Px;
            }
        } else if (name == "translatex") {
            p.kind = K::TranslateX;
            if (!length_arg(0)) return false;
        } else if (name == "translatey") {
            p.kind = K::TranslateY;
            if (!length_arg(0)) return false;
        } else if (name == "scale") {
            p.kind = K::Scale2D;
            if (!number_arg(0)) return false;
            // With one argument the factor applies to both axes, so "scale(2)" equals "scale(2,
            // 2)".
            if (args.size() > 1) {
                if (!number_arg(1)) return false;
            } else {
                p.values[1] = p.values[0];
                p.units[1] = Unit::Number;
            }
        } else if (name == "scalex") {
            p.kind = K::ScaleX;
            if (!number_arg(0)) return false;
        } else if (name == "scaley") {
            p.kind = K::ScaleY;
            if (!number_arg(0)) return false;
        } else if (name == "rotate" || name == "rotatez") {
            p.kind = K::Rotate2D;
            if (args.empty() || !parse_angle(args[0], p.values[0])) return false;
            p.units[0] = Unit::Deg;
        } else {
            return false;
        }
        transform->primitives.push_back(p);
    }
    out = Property::transform(transform);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Colours

ColourParser::ColourParser() {
    struct Named {
        const char* name;
        Colourb colour;
    };
    // Names are in lower case because lookups lower-case the text before searching.
    static const Named kBasic[] = {
        {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},     {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},      {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},       {"purple", {128, 0, 128, 255}},
        {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},          {"lime", {0, 255, 0, 255}},
        {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},       {"navy", {0, 0, 128, 255}},
        {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},         {"aqua", {0, 255, 255, 255}},
        {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
    };
    for (const Named& n : kBasic) named_[n.name] = n.colour;
}

// Adds a name or replaces an existing one, including the basic names above. The key is lower-cased
// to match the lookup in parse_builtin.
void ColourParser::set_named_colour(std::string name, Colourb colour) { named_[to_lower(name)] = colour; }

bool ColourParser::parse(std::string_view text, Colourb& out) const {
    text = trim(text);
    // A custom parser takes over completely: when it returns false, the built-in forms are not
    // tried after it. It receives text that is already trimmed.
    if (custom_) return custom_(text, out);
    return parse_builtin(text, out);
}

// Accepts #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba() and named colours. The text is expected
// to be trimmed already, and the output is written only on success.
bool ColourParser::parse_builtin(std::string_view text, Colourb& out) const {
    if (text.empty()) return false;
    if (text[0] == '#') {
        std::string_view h = text.substr(1);
        // Alpha starts at 255, so the forms with three channels come out opaque.
        int channels[4] = {0, 0, 0, 255};
        if (h.size() == 3 || h.size() == 4) {
            for (size_t i = 0; i < h.size(); ++i) {
                int d = hex_digit(h[i]);
                if (d < 0) return false;
                // A single digit stands for itself twice, which maps f to the full 255: "#f80"
                // gives 15 * 16 + 15 = 255, 8 * 16 + 8 = 136 and 0.
                channels[i] = d * 16 + d;
            }
        } else if (h.size() == 6 || h.size() == 8) {
            for (size_t i = 0; i < h.size() / 2; ++i) {
                int hi = hex_digit(h[2 * i]), lo = hex_digit(h[2 * i + 1]);
                if (hi < 0 || lo < 0) return false;
                channels[i] = hi * 16 + lo;
            }
        } else {
            return false;
        }
        out = {static_cast<uint8_t>(channels[0]), static_cast<uint8_t>(channels[1]), static_cast<uint8_t>(channels[2]),
               static_cast<uint8_t>(channels[3])};
        return true;
    }
    if (text.size() >= 3 && text.substr(0, 3) == "rgb") {
        size_t open = text.find('(');
        if (open == std::string_view::npos) return false;
        size_t close = text.rfind(')');
        // The closing parenthesis is optional; without one, everything after the opening
        // parenthesis is read as the channel list.
        std::string_view inner = close == std::string_view::npos || close < open
                                     ? text.substr(open + 1)
                                     : text.substr(open + 1, close - open - 1);
        std::vector<std::string_view> items = split(inner, ',');
        // The letter after "rgb" decides how many items are needed: four for rgba, three
        // otherwise.
        bool has_alpha = text.size() > 3 && text[3] == 'a';
        std::vector<std::string> values(items.begin(), items.end());
        if (has_alpha) {
            if (values.size() != 4) return false;
        } else {
            if (values.size() != 3) return false;
            // Goes through the same loop as a written alpha: 255 * 255 is clamped to 255, which is
            // opaque.
            values.emplace_back("255");
        }
        int channels[4];
        for (size_t i = 0; i < 4; ++i) {
            std::string_view item = values[i];
            bool percent = !item.empty() && item.back() == '%';
            float v;
            if (!parse_number(percent ? item.substr(0, item.size() - 1) : item, v)) return false;
            // Channels are whole numbers (fractions cut off); alpha is a fraction of one.
            float scaled = percent ? v * 2.55f : i < 3 ? v : v * 255.0f;
            // Clamping comes before the casts, so the narrowing to uint8_t cannot wrap. "rgba(300,
            // -5, 12.9, 0.5)" gives 255, 0, 12 and 127, the last from 127.5 with its fraction cut
            // off.
            channels[i] = static_cast<int>(std::clamp(scaled, 0.0f, 255.0f));
        }
        out = {static_cast<uint8_t>(channels[0]), static_cast<uint8_t>(channels[1]), static_cast<uint8_t>(channels[2]),
               static_cast<uint8_t>(channels[3])};
        return true;
    }
    auto it = named_.find(to_lower(text));
    if (it == named_.end()) return false;
    out = it->second;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The property table

namespace {

// Collects one table row through chained calls. Each setter returns the builder by reference, and
// the finished row is copied into add before the temporary ends. A row accepts only what its
// setters switch on.
struct DefinitionBuilder {
    PropertyDefinition def;
    DefinitionBuilder(PropertyId id, const char* name, bool inherited) {
        def.id = id;
        def.name = name;
        def.inherited = inherited;
    }
    // The position of a word in this list becomes its stored value, so inserting or reordering
    // words changes what parsed styles mean. Words must be in lower case, since parse_value
    // compares them with lower-cased text.
    DefinitionBuilder& keywords(std::vector<std::string> k) {
        def.keywords = std::move(k);
        return *this;
    }
    DefinitionBuilder& length() {
        def.accepts_length = true;
        return *this;
    }
    DefinitionBuilder& number() {
        def.accepts_number = true;
        return *this;
    }
    DefinitionBuilder& colour() {
        def.accepts_colour = true;
        return *this;
    }
    DefinitionBuilder& string() {
        def.accepts_string = true;
        return *this;
    }
    DefinitionBuilder& transform() {
        def.accepts_transform = true;
        return *this;
    }
    // The initial value is stored as given, without being checked against the grammar of the row.
    DefinitionBuilder& initial(Property p) {
        def.initial = std::move(p);
        return *this;
    }
};

}  // namespace

// Builds the table that the parsing methods consult. The rows are stored by property id, not by
// the order of the calls here, so the calls can be moved freely, but a new property needs a row of
// its own to be found by name.
StyleSpecification::StyleSpecification() {
    definitions_.resize(kNumProperties);
    auto add = [this](DefinitionBuilder b) {
        // The name is copied into the map before the row is moved away on the next line; swapping
        // the two would read a moved-from name.
        by_name_[b.def.name] = b.def.id;
        definitions_[static_cast<size_t>(b.def.id)] = std::move(b.def);
    };
    using P = PropertyId;
    const Property zero(0.0f, Unit::Px);
    const Property autokw = Property::keyword(kw::Auto);
    const Property black = Property::colour({0, 0, 0, 255});

    add(DefinitionBuilder(P::MarginTop, "margin-top", false).keywords({"auto"}).length().initial(zero));
    add(DefinitionBuilder(P::MarginRight, "margin-right", false).keywords({"auto"}).length().initial(zero));
    add(DefinitionBuilder(P::MarginBottom, "margin-bottom", false).keywords({"auto"}).length().initial(zero));
    add(DefinitionBuilder(P::MarginLeft, "margin-left", false).keywords({"auto"}).length().initial(zero));
    add(DefinitionBuilder(P::PaddingTop, "padding-top", false).length().initial(zero));
    add(DefinitionBuilder(P::PaddingRight, "padding-right", false).length().initial(zero));
    add(DefinitionBuilder(P::PaddingBottom, "padding-bottom", false).length().initial(zero));
    add(DefinitionBuilder(P::PaddingLeft, "padding-left", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderTopWidth, "border-top-width", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderRightWidth, "border-right-width", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderBottomWidth, "border-bottom-width", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderLeftWidth, "border-left-width", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderTopColor, "border-top-color", false).colour().initial(black));
    add(DefinitionBuilder(P::BorderRightColor, "border-right-color", false).colour().initial(black));
    add(DefinitionBuilder(P::BorderBottomColor, "border-bottom-color", false).colour().initial(black));
    add(DefinitionBuilder(P::BorderLeftColor, "border-left-color", false).colour().initial(black));
    add(DefinitionBuilder(P::BorderTopLeftRadius, "border-top-left-radius", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderTopRightRadius, "border-top-right-radius", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderBottomRightRadius, "border-bottom-right-radius", false).length().initial(zero));
    add(DefinitionBuilder(P::BorderBottomLeftRadius, "border-bottom-left-radius", false).length().initial(zero));
    // The words have to stay in the order of the kw::Display constants, because parsing stores the
    // index while the initial value and the code that compares displays use the constants. The
    // same holds for the other keyword lists below.
    add(DefinitionBuilder(P::Display, "display", false)
            .keywords({"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table",
                       "inline-table", "table-row", "table-row-group", "table-column", "table-column-group",
                       "table-cell"})
            .initial(Property::keyword(kw::DisplayInline)));
    add(DefinitionBuilder(P::Position, "position", false)
            .keywords({"static", "relative", "absolute", "fixed"})
            .initial(Property::keyword(kw::PositionStatic)));
    // Only the first entry spells out std::pair, which fixes the element type of the list; the
    // other entries convert to it.
    for (auto [id, name] : {std::pair{P::Top, "top"},
                            {P::Right, "right"},
                            {P::Bottom, "bottom"},
                            {P::Left, "left"},
                            {P::Width, "width"},
                            {P::Height, "height"}})
        add(DefinitionBuilder(id, name, false).keywords({"auto"}).length().initial(autokw));
    // "auto" minimums are 0 except for flex items, which then keep at least their content size.
    add(DefinitionBuilder(P::MinWidth, "min-width", false).keywords({"auto"}).length().initial(autokw));
    add(DefinitionBuilder(P::MinHeight, "min-height", false).keywords({"auto"}).length().initial(autokw));
    // Keyword 0 is "none", the only word in this list, so no maximum applies by default.
    add(DefinitionBuilder(P::MaxWidth, "max-width", false).keywords({"none"}).length().initial(Property::keyword(0)));
    add(DefinitionBuilder(P::MaxHeight, "max-height", false).keywords({"none"}).length().initial(Property::keyword(0)));
    add(DefinitionBuilder(P::BoxSizing, "box-sizing", false)
            .keywords({"content-box", "border-box"})
            .initial(Property::keyword(kw::BoxSizingContentBox)));
    add(DefinitionBuilder(P::ZIndex, "z-index", false).keywords({"auto"}).number().initial(autokw));
    add(DefinitionBuilder(P::OverflowX, "overflow-x", false)
            .keywords({"visible", "hidden", "auto", "scroll"})
            .initial(Property::keyword(kw::OverflowVisible)));
    add(DefinitionBuilder(P::OverflowY, "overflow-y", false)
            .keywords({"visible", "hidden", "auto", "scroll"})
            .initial(Property::keyword(kw::OverflowVisible)));
    // The third argument marks the property as inherited, as it does for the colour, font and text
    // properties further down.
    add(DefinitionBuilder(P::Visibility, "visibility", true)
            .keywords({"visible", "hidden"})
            .initial(Property::keyword(kw::VisibilityVisible)));
    add(DefinitionBuilder(P::FlexDirection, "flex-direction", false)
            .keywords({"row", "row-reverse", "column", "column-reverse"})
            .initial(Property::keyword(kw::FlexRow)));
    add(DefinitionBuilder(P::JustifyContent, "justify-content", false)
            .keywords({"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"})
            .initial(Property::keyword(kw::JustifyFlexStart)));
    add(DefinitionBuilder(P::AlignItems, "align-items", false)
            .keywords({"flex-start", "flex-end", "center", "baseline", "stretch"})
            .initial(Property::keyword(kw::AlignStretch)));
    add(DefinitionBuilder(P::FlexGrow, "flex-grow", false).number().initial(Property(0.0f, Unit::Number)));
    add(DefinitionBuilder(P::FlexShrink, "flex-shrink", false).number().initial(Property(1.0f, Unit::Number)));
    add(DefinitionBuilder(P::FlexBasis, "flex-basis", false).keywords({"auto"}).length().initial(autokw));
    add(DefinitionBuilder(P::RowGap, "row-gap", false).length().initial(zero));
    add(DefinitionBuilder(P::ColumnGap, "column-gap", false).length().initial(zero));
    add(DefinitionBuilder(P::BackgroundColor, "background-color", false)
            .colour()
            .initial(Property::colour({0, 0, 0, 0})));
    add(DefinitionBuilder(P::Color, "color", true).colour().initial(Property::colour({255, 255, 255, 255})));
    add(DefinitionBuilder(P::ImageColor, "image-color", false)
            .colour()
            .initial(Property::colour({255, 255, 255, 255})));
    add(DefinitionBuilder(P::Opacity, "opacity", false).number().initial(Property(1.0f, Unit::Number)));
    // The initial transform is an empty list, the same value that parsing "none" gives, so the two
    // compare equal by content.
    add(DefinitionBuilder(P::Transform, "transform", false)
            .transform()
            .initial(Property::transform(std::make_shared<Transform>())));
    // Together with the vertical origin below, 50% places the default origin at the middle of the
    // box.
    add(DefinitionBuilder(P::TransformOriginX, "transform-origin-x", false)
            .length()
            .initial(Property(50.0f, Unit::Percent)));
    add(DefinitionBuilder(P::TransformOriginY, "transform-origin-y", false)
            .length()
            .initial(Property(50.0f, Unit::Percent)));
    add(DefinitionBuilder(P::FontFamily, "font-family", true).string().initial(Property::string("")));
    add(DefinitionBuilder(P::FontStyle, "font-style", true)
            .keywords({"normal", "italic"})
            .initial(Property::keyword(kw::FontStyleNormal)));
    // The row has no keywords and accepts no value type, because parse_value handles weights
    // before it looks at the row. The stored number is the weight itself, here 400, and not an
    // index into a list.
    add(DefinitionBuilder(P::FontWeight, "font-weight", true).initial(Property::keyword(400)));
    add(DefinitionBuilder(P::FontSize, "font-size", true).length().initial(Property(12.0f, Unit::Px)));
    // Accepts both numbers and lengths. Numbers are tried first, so "1.5" stays a plain number,
    // while "20px" fails as a number and becomes a length.
    add(DefinitionBuilder(P::LineHeight, "line-height", true)
            .keywords({"normal"})
            .length()
            .number()
            .initial(Property(1.2f, Unit::Number)));
    add(DefinitionBuilder(P::LetterSpacing, "letter-spacing", true).keywords({"normal"}).length().initial(zero));
    add(DefinitionBuilder(P::TextAlign, "text-align", true)
            .keywords({"left", "right", "center", "justify"})
            .initial(Property::keyword(kw::TextAlignLeft)));
    add(DefinitionBuilder(P::WhiteSpace, "white-space", true)
            .keywords({"normal", "pre", "nowrap", "pre-wrap", "pre-line"})
            .initial(Property::keyword(kw::WhiteSpaceNormal)));
    add(DefinitionBuilder(P::TextTransform, "text-transform", true)
            .keywords({"none", "capitalize", "uppercase", "lowercase"})
            .initial(Property::keyword(kw::TextTransformNone)));
    add(DefinitionBuilder(P::Cursor, "cursor", true).string().initial(Property::string("")));
    add(DefinitionBuilder(P::Drag, "drag", false)
            .keywords({"none", "drag", "drag-drop", "block", "clone"})
            .initial(Property::keyword(kw::DragNone)));
    add(DefinitionBuilder(P::TabIndex, "tab-index", false)
            .keywords({"none", "auto"})
            .initial(Property::keyword(kw::TabIndexNone)));
    add(DefinitionBuilder(P::Focus, "focus", false)
            .keywords({"none", "auto"})
            .initial(Property::keyword(kw::FocusNone)));
    add(DefinitionBuilder(P::PointerEvents, "pointer-events", true)
            .keywords({"none", "auto"})
            .initial(Property::keyword(kw::PointerEventsAuto)));
    // These take two keywords or free text. Keywords are tried first, so "none" and "auto" are
    // never stored as strings.
    for (auto [id, name] : {std::pair{P::NavUp, "nav-up"},
                            {P::NavRight, "nav-right"},
                            {P::NavDown, "nav-down"},
                            {P::NavLeft, "nav-left"}})
        add(DefinitionBuilder(id, name, false)
                .keywords({"none", "auto"})
                .string()
                .initial(Property::keyword(kw::NavNone)));
}

// Matches the exact name, so callers pass it in lower case, as parse_declaration does. Shorthands
// such as "margin" have no row and give Invalid.
PropertyId StyleSpecification::find(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? PropertyId::Invalid : it->second;
}

// Compares without changing case, unlike parse_value, and gives -1 for an unknown word. The id
// must belong to a real property, as it is used for the table lookup straight away.
int StyleSpecification::keyword_index(PropertyId id, std::string_view keyword) const {
    const PropertyDefinition& def = definition(id);
    for (size_t i = 0; i < def.keywords.size(); ++i)
        if (def.keywords[i] == keyword) return static_cast<int>(i);
    return -1;
}

// Reads one value for one longhand property. The order of attempts is fixed: special cases,
// keywords, transform, colour, number, length and last string, which accepts anything. The output
// is written only on success, and an empty value always fails.
bool StyleSpecification::parse_value(PropertyId id, std::string_view value, Property& out) const {
    // Covers the id that find returns for an unknown name, before the id is used to index the
    // table.
    if (id == PropertyId::Invalid || id >= PropertyId::NumProperties) return false;
    const PropertyDefinition& def = definition(id);
    value = trim(value);
    if (value.empty()) return false;
    std::string lower = to_lower(value);
    // Words and numbers end up on one scale: "normal" is 400, "bold" is 700 and "600" is 600. A
    // fraction is cut off.
    if (id == PropertyId::FontWeight) {
        if (lower == "normal") {
            out = Property::keyword(400);
            return true;
        }
        if (lower == "bold") {
            out = Property::keyword(700);
            return true;
        }
        float w;
        if (!parse_number(value, w)) return false;
        out = Property::keyword(static_cast<int>(w));
        return true;
    }
    // Has to come before the keyword loop, which would store index 0 as a keyword; this way letter
    // spacing is a length in either case.
    if (id == PropertyId::LetterSpacing && lower == "normal") {
        out = Property(0.0f, Unit::Px);
        return true;
    }
    for (size_t i = 0; i < def.keywords.size(); ++i) {
        if (def.keywords[i] == lower) {
            out = Property::keyword(static_cast<int>(i));
            return true;
        }
    }
    // A property that takes a transform or a colour takes nothing else besides its keywords, so
    // the result of that parser is final.
    if (def.accepts_transform) return parse_transform(value, out);
    if (def.accepts_colour) {
        Colourb c;
        if (!colours_.parse(value, c)) return false;
        out = Property::colour(c);
        return true;
    }
    // Numbers go before lengths because parse_length would also accept a bare number, and would
    // turn a line height of "2" into 2 pixels.
    if (def.accepts_number) {
        float n;
        if (parse_number(value, n)) {
            out = Property(n, Unit::Number);
            return true;
        }
    }
    if (def.accepts_length && parse_length(value, out)) return true;
    // Uses the original text rather than the lower-cased copy, so the case of font names and
    // element ids survives. One pair of matching quotes is removed; text with mismatched quotes is
    // kept whole.
    if (def.accepts_string) {
        std::string s(value);
        if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
            s = s.substr(1, s.size() - 2);
        out = Property::string(std::move(s));
        return true;
    }
    return false;
}

// Expands one declaration into longhand pairs added to the end of the output, which is not
// cleared. Shorthands are checked first and anything else is looked up in the table. On failure
// nothing has been added, because each branch parses its whole value before the first
// emplace_back.
bool StyleSpecification::parse_declaration(std::string_view name, std::string_view value,
                                           std::vector<std::pair<PropertyId, Property>>& out) const {
    std::string n = to_lower(trim(name));
    value = trim(value);
    using P = PropertyId;
    // Box shorthands of one to four values: top, right, bottom, left.
    auto four = [&](P top, P right, P bottom, P left) {
        std::vector<std::string_view> parts = split_whitespace(value);
        if (parts.empty() || parts.size() > 4) return false;
        Property v[4];
        // Each part is parsed with the grammar of the first property, so the four properties
        // passed in must accept the same values.
        for (size_t i = 0; i < parts.size(); ++i)
            if (!parse_value(top, parts[i], v[i])) return false;
        // Missing values are copied from the opposite side: "1px 2px" gives 1, 2, 1, 2 and "1px
        // 2px 3px" gives 1, 2, 3, 2, in the order top, right, bottom, left.
        if (parts.size() == 1) v[1] = v[2] = v[3] = v[0];
        if (parts.size() == 2) {
            v[2] = v[0];
            v[3] = v[1];
        }
        if (parts.size() == 3) v[3] = v[1];
        out.emplace_back(top, v[0]);
        out.emplace_back(right, v[1]);
        out.emplace_back(bottom, v[2]);
        out.emplace_back(left, v[3]);
        return true;
    };
    if (n == "margin") return four(P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft);
    if (n == "padding") return four(P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft);
    if (n == "inset") return four(P::Top, P::Right, P::Bottom, P::Left);
    if (n == "border-width")
        return four(P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth);
    if (n == "border-color")
        return four(P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor);
    // Here the four slots are corners, clockwise from the top left, so "4px 8px" gives 4px to the
    // top left and bottom right and 8px to the other two.
    if (n == "border-radius")
        return four(P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius,
                    P::BorderBottomLeftRadius);
    // border: [width] [style] [colour], on one or all sides.
    auto border_sides = [&](std::vector<std::pair<P, P>> sides) {
        // The width starts at zero and is always written out, so "border: red" sets the colour
        // together with a width of 0.
        Property width(0.0f, Unit::Px), colour;
        bool has_width = false, has_colour = false;
        for (std::string_view part : split_whitespace(value)) {
            std::string l = to_lower(part);
            if (l == "solid" || l == "none") {
                // Counts as having given a width, which lets "border: none" pass the check below
                // and set the widths to zero.
                if (l == "none") has_width = true;
                continue;
            }
            Property p;
            // Parts are told apart by what they parse as, so width and colour may come in either
            // order. A second width or a second colour matches neither branch and rejects the
            // declaration.
            if (!has_width && parse_length(part, p)) {
                width = p;
                has_width = true;
            } else if (!has_colour && parse_value(P::BorderTopColor, part, p)) {
                colour = p;
                has_colour = true;
            } else {
                return false;
            }
        }
        // A style word alone, as in "border: solid", sets nothing that is kept here and is
        // refused.
        if (!has_width && !has_colour) return false;
        for (auto [w, c] : sides) {
            out.emplace_back(w, width);
            // Without a colour in the value no colour pair is written, so "border: 2px" produces
            // widths only.
            if (has_colour) out.emplace_back(c, colour);
        }
        return true;
    };
    if (n == "border")
        return border_sides({{P::BorderTopWidth, P::BorderTopColor},
                             {P::BorderRightWidth, P::BorderRightColor},
                             {P::BorderBottomWidth, P::BorderBottomColor},
                             {P::BorderLeftWidth, P::BorderLeftColor}});
    if (n == "border-top") return border_sides({{P::BorderTopWidth, P::BorderTopColor}});
    if (n == "border-right") return border_sides({{P::BorderRightWidth, P::BorderRightColor}});
    if (n == "border-bottom") return border_sides({{P::BorderBottomWidth, P::BorderBottomColor}});
    if (n == "border-left") return border_sides({{P::BorderLeftWidth, P::BorderLeftColor}});
    // Only a colour is understood here; it goes to background-color.
    if (n == "background") {
        Property c;
        if (!parse_value(P::BackgroundColor, value, c)) return false;
        out.emplace_back(P::BackgroundColor, c);
        return true;
    }
    // Two-value shorthands: the first value for the first property, the last for the second.
    auto pair = [&](P first, P second) {
        std::vector<std::string_view> parts = split_whitespace(value);
        if (parts.empty() || parts.size() > 2) return false;
        Property a, b;
        // With one part, front and back are the same text, so "gap: 4px" sets both gaps to 4px.
        // Each property checks the text with its own grammar.
        if (!parse_value(first, parts[0], a) || !parse_value(second, parts.back(), b)) return false;
        out.emplace_back(first, a);
        out.emplace_back(second, b);
        return true;
    };
    if (n == "gap") return pair(P::RowGap, P::ColumnGap);
    if (n == "overflow") return pair(P::OverflowX, P::OverflowY);
    if (n == "transform-origin") {
        std::vector<std::string_view> parts = split_whitespace(value);
        if (parts.empty() || parts.size() > 2) return false;
        // Turns a side name into a percentage of the box, or reads a length. The side names depend
        // on the axis, so the horizontal value must come first: "left top" is accepted and "top
        // left" is not.
        auto origin = [](std::string_view t, Property& p, bool horizontal) {
            std::string l = to_lower(t);
            if (l == "center")
                p = Property(50.0f, Unit::Percent);
            else if (l == (horizontal ? "left" : "top"))
                p = Property(0.0f, Unit::Percent);
            else if (l == (horizontal ? "right" : "bottom"))
                p = Property(100.0f, Unit::Percent);
            else
                return parse_length(t, p);
            return true;
        };
        // The vertical origin stays at 50% when only one value is given, so "left" means the
        // middle of the left edge.
        Property x, y(50.0f, Unit::Percent);
        if (!origin(parts[0], x, true)) return false;
        if (parts.size() > 1 && !origin(parts[1], y, false)) return false;
        out.emplace_back(P::TransformOriginX, x);
        out.emplace_back(P::TransformOriginY, y);
        return true;
    }
    if (n == "flex") {
        std::vector<std::string_view> parts = split_whitespace(value);
        std::string l = to_lower(value);
        // These are the values for parts left out when a grow factor is given: "flex: 1" becomes
        // grow 1, shrink 1 and basis 0%. The basis differs from the initial value of flex-basis,
        // which is auto.
        Property grow(0.0f, Unit::Number), shrink(1.0f, Unit::Number), basis(0.0f, Unit::Percent);
        if (l == "none") {
            shrink = Property(0.0f, Unit::Number);
            basis = Property::keyword(kw::Auto);
        } else if (l == "auto") {
            grow = Property(1.0f, Unit::Number);
            basis = Property::keyword(kw::Auto);
        } else {
            if (parts.empty() || parts.size() > 3) return false;
            float g;
            if (!parse_number(parts[0], g)) return false;
            grow = Property(g, Unit::Number);
            size_t next = 1;
            if (parts.size() > next) {
                float s;
                // The second part is the shrink factor only if it is a plain number. In "1 100px"
                // it is not, so shrink stays 1 and the same part is read as the basis below. In "1
                // 0" the zero is taken as shrink, not as a basis.
                if (parse_number(parts[next], s)) {
                    shrink = Property(s, Unit::Number);
                    ++next;
                }
            }
            if (parts.size() > next) {
                if (!parse_value(P::FlexBasis, parts[next], basis)) return false;
                ++next;
            }
            // Refuses parts that no step consumed, such as the 5 in "1 100px 5", where the basis
            // was already read from the second part.
            if (next != parts.size()) return false;
        }
        out.emplace_back(P::FlexGrow, grow);
        out.emplace_back(P::FlexShrink, shrink);
        out.emplace_back(P::FlexBasis, basis);
        return true;
    }
    // Reached by longhand names, whose values go to parse_value whole, and by unknown names, which
    // fail here.
    P id = find(n);
    if (id == P::Invalid) return false;
    Property p;
    if (!parse_value(id, value, p)) return false;
    out.emplace_back(id, p);
    return true;
}

}  // namespace uiengine
