/*
 * Checks which property values the style setters write and what can be read back afterwards.
 * Table-driven cases run a setter on a style that records its set_property calls, then compare
 * ids, values and order with the expected list. A second table follows the display through
 * sequences of set_display, hide and unhide. The remaining tests cover the property map's reading
 * order after erasures and the order in which transforms are kept.
 */
#include "core/style.hpp"

#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace kilnui {
namespace {

namespace kw = uiengine::kw;
using P = uiengine::PropertyId;
using U = uiengine::Unit;

// Keeps every set_property call, in order.
class RecordingStyle : public Style {
public:
    // Works because the setters reach the store through this virtual call. Passing the value on to
    // Style matters: hide, get_display and the transform setters read the stored properties, and
    // would find none otherwise.
    void set_property(PropertyId id, const Property& value) override {
        calls.emplace_back(id, value);
        Style::set_property(id, value);
    }
    // Setting an id twice gives two entries here, whereas the property map keeps just the latest
    // value.
    std::vector<std::pair<PropertyId, Property>> calls;
};

using Calls = std::vector<std::pair<PropertyId, Property>>;
Property kw_(int k) { return Property::keyword(k); }
Property colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Property::colour({r, g, b, a}); }

// One setter call and the exact list of writes it must cause. An empty list states that nothing
// may be written.
struct SetterCase {
    const char* name;
    std::function<void(Style&)> act;
    Calls expected;  // the calls of the last action only
};

// Names become test names, so they must be unique and hold only letters, digits and underscores.
// The order within an expected list counts, as PaddingOrder shows with left, top, right, bottom.
// Out-of-range cases cast a number into the enum to reach the fallback: alpha 300 keeps its low
// byte, 300 - 256 = 44, and unit 7 leaves the width at 50 with an Unknown unit.
const SetterCase kSetterCases[] = {
    {"CursorNoneIsEmptyString", [](Style& s) { s.set_cursor(Cursor::None); }, {{P::Cursor, Property::string("")}}},
    {"CursorOutOfRangeChangesNothing", [](Style& s) { s.set_cursor(static_cast<Cursor>(2)); }, {}},
    {"PositionRelative",
     [](Style& s) { s.set_position(Position::Relative); },
     {{P::Position, kw_(kw::PositionRelative)}}},
    {"PositionOutOfRangeChangesNothing", [](Style& s) { s.set_position(static_cast<Position>(5)); }, {}},
    {"FlexColumnIsKeywordTwo",
     [](Style& s) { s.set_flex_direction(FlexDirection::Column); },
     {{P::FlexDirection, kw_(2)}}},
    {"FlexRowReverseIsKeywordOne",
     [](Style& s) { s.set_flex_direction(FlexDirection::RowReverse); },
     {{P::FlexDirection, kw_(1)}}},
    {"JustifyOutOfRangeIsFlexStart",
     [](Style& s) { s.set_justify_content(static_cast<JustifyContent>(9)); },
     {{P::JustifyContent, kw_(kw::JustifyFlexStart)}}},
    {"DisplayOutOfRangeIsBlock",
     [](Style& s) { s.set_display(static_cast<Display>(20)); },
     {{P::Display, kw_(kw::DisplayBlock)}}},
    {"ThemeAlphaZero",
     [](Style& s) { s.set_background_color(ThemeColor::Primary, 0); },
     {{P::BackgroundColor, colour(29, 93, 226, 0)}}},
    {"ThemeAlphaKept",
     [](Style& s) { s.set_background_color(ThemeColor::PrimaryA50, -1); },
     {{P::BackgroundColor, colour(29, 93, 226, 128)}}},
    {"ThemeAlphaLow8Bits",
     [](Style& s) { s.set_background_color(ThemeColor::Primary, 300); },
     {{P::BackgroundColor, colour(29, 93, 226, 44)}}},
    {"WidthUnknownUnitHasNoUnit",
     [](Style& s) { s.set_width(50, static_cast<Unit>(7)); },
     {{P::Width, Property(50.0f, U::Unknown)}}},
    {"TypographySixInOrder",
     [](Style& s) { s.set_typography(static_cast<Typography>(6)); },
     {{P::FontSize, Property(18.0f, U::Dp)},
      {P::LetterSpacing, Property(2.52f, U::Dp)},
      {P::LineHeight, Property(18.0f, U::Dp)},
      {P::FontWeight, kw_(400)},
      {P::FontStyle, kw_(kw::FontStyleNormal)}}},
    {"TabIndexNone", [](Style& s) { s.set_tab_index(TabIndex::None); }, {{P::TabIndex, kw_(kw::TabIndexNone)}}},
    {"TabIndexOutOfRangeIsNone",
     [](Style& s) { s.set_tab_index(static_cast<TabIndex>(7)); },
     {{P::TabIndex, kw_(kw::TabIndexNone)}}},
    {"PaddingOrder",
     [](Style& s) { s.set_padding(4, Unit::Px); },
     {{P::PaddingLeft, Property(4.0f, U::Px)},
      {P::PaddingTop, Property(4.0f, U::Px)},
      {P::PaddingRight, Property(4.0f, U::Px)},
      {P::PaddingBottom, Property(4.0f, U::Px)}}},
    {"FlexWithoutBasisIsAuto",
     [](Style& s) { s.set_flex(1, 0); },
     {{P::FlexGrow, Property(1.0f, U::Number)}, {P::FlexShrink, Property(0.0f, U::Number)}, {P::FlexBasis, kw_(0)}}},
    {"NavOutOfRangeIsInvalidId",
     [](Style& s) { s.set_nav_none(static_cast<NavDirection>(4)); },
     {{P::Invalid, kw_(kw::NavNone)}}},
    {"FontWeightIsTheNumber", [](Style& s) { s.set_font_weight(700); }, {{P::FontWeight, kw_(700)}}},
};

class StyleSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(StyleSetters, SetTheseProperties) {
    // A fresh style for each row, so the recorded calls come from that row's action alone.
    RecordingStyle style;
    GetParam().act(style);
    // Must be an ASSERT: the loop indexes both lists by the same position, and a length mismatch
    // would read past the end of the shorter one.
    ASSERT_EQ(style.calls.size(), GetParam().expected.size());
    for (size_t i = 0; i < style.calls.size(); ++i) {
        EXPECT_EQ(style.calls[i].first, GetParam().expected[i].first) << "call " << i;
        EXPECT_TRUE(style.calls[i].second == GetParam().expected[i].second) << "call " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StyleSetters, ::testing::ValuesIn(kSetterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& row) { return std::string(row.param.name); });

// A sequence of calls and the display that must be in effect after the last of them.
struct DisplayCase {
    const char* name;
    std::function<void(Style&)> act;
    Display expected;
};

const DisplayCase kDisplayCases[] = {
    {"FreshStyleIsBlock", [](Style&) {}, Display::Block},
    {"HideFlexThenUnhide",
     [](Style& s) {
         s.set_display(Display::Flex);
         s.hide();
         s.unhide();
     },
     Display::Flex},
    {"HideTwiceKeepsFirst",
     [](Style& s) {
         s.set_display(Display::Flex);
         s.hide();
         // By now the display reads None, so this call must leave the remembered Flex alone.
         s.hide();
         s.unhide();
     },
     Display::Flex},
    {"NoneIsNeverRemembered",
     [](Style& s) {
         s.set_display(Display::InlineBlock);
         // Hides the style without hide(), and must not overwrite the remembered InlineBlock.
         s.set_display(Display::None);
         s.unhide();
     },
     Display::InlineBlock},
    {"OutOfRangeComesBackAsBlock",
     [](Style& s) {
         // Stored as the block keyword, so hide then reads Block and remembers that instead of 20.
         s.set_display(static_cast<Display>(20));
         s.hide();
         s.unhide();
     },
     Display::Block},
    {"Hidden",
     [](Style& s) {
         s.set_display(Display::Flex);
         s.hide();
     },
     Display::None},
};

class StyleDisplay : public ::testing::TestWithParam<DisplayCase> {};

// A plain Style is enough here because only the end state is checked, through get_display, not the
// calls that led to it.
TEST_P(StyleDisplay, RemembersWhatUnhideRestores) {
    Style style;
    GetParam().act(style);
    EXPECT_EQ(style.get_display(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StyleDisplay, ::testing::ValuesIn(kDisplayCases),
                         [](const ::testing::TestParamInfo<DisplayCase>& row) { return std::string(row.param.name); });

TEST(StyleProperties, ReadInAscendingIdWhateverTheOrderOfSettingAndErasing) {
    Style s;
    s.set_color(Color{1, 2, 3, 4});
    s.set_width(10.0f);
    s.set_display(Display::Flex);
    s.set_margin_top(2.0f);
    // Overwrites the first width in place; the map must not gain a second entry for it.
    s.set_width(20.0f);
    // The last value, margin top, moves into the gap, so the array then holds colour, margin top,
    // display.
    s.clear_property(P::Width);    // from the middle of the setting order
    // Now display moves to the front, leaving display, margin top.
    s.clear_property(P::Color);    // the first set
    // Must be a no-op, and must not stop the set that follows.
    s.clear_property(P::Opacity);  // never set
    s.set_opacity(0.5f);
    std::vector<PropertyId> ids;
    for (const auto& [id, value] : s.properties()) ids.push_back(id);
    // The array holds display, margin top, opacity at this point, so this order can come only from
    // walking the ids.
    EXPECT_EQ(ids, (std::vector<PropertyId>{P::MarginTop, P::Display, P::Opacity}));
    EXPECT_EQ(s.properties().size(), 3u);
    EXPECT_EQ(s.properties().find(P::Width), s.properties().end());
    EXPECT_THROW(static_cast<void>(s.properties().at(P::Color)), std::out_of_range);
    // The values are checked as well as the ids, because a slot not updated after a move would
    // give another property's value.
    EXPECT_EQ(std::get<float>(s.properties().at(P::MarginTop).value), 2.0f);
    EXPECT_EQ(std::get<float>(s.properties().at(P::Opacity).value), 0.5f);
    EXPECT_EQ(s.get_display(), Display::Flex);
}

// Gives an empty list when no transform was set. A Transform property holding another type would
// make std::get throw and so fail the test.
std::vector<uiengine::TransformPrimitive> transform_of(const Style& s) {
    auto it = s.properties().find(P::Transform);
    if (it == s.properties().end()) return {};
    return std::get<uiengine::TransformPtr>(it->second.value)->primitives;
}

TEST(StyleTransform, EachKindKeepsThePlaceOfItsFirstSetting) {
    using K = uiengine::TransformPrimitive::Kind;
    Style s;
    s.set_translate_2D(10, 0, Unit::Px);
    s.set_scale_2D(2, 2);
    // Replaces the first translation where it stands, so the result is translate (5, 5) and then
    // scale, not scale followed by translate.
    s.set_translate_2D(5, 5, Unit::Px);
    auto t = transform_of(s);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, K::Translate2D);
    EXPECT_EQ(t[0].values[0], 5.0f);
    EXPECT_EQ(t[0].values[1], 5.0f);
    EXPECT_EQ(t[1].kind, K::Scale2D);

    // The same rule for a kind that is not first: the second rotation replaces 10 with 45 at index
    // 1, and the scale stays ahead of it.
    Style r;
    r.set_scale_2D(3, 3);
    r.set_rotation(10);
    r.set_rotation(45);
    t = transform_of(r);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, K::Scale2D);
    EXPECT_EQ(t[1].kind, K::Rotate2D);
    EXPECT_EQ(t[1].values[0], 45.0f);
}

}  // namespace
}  // namespace kilnui
