/*
 * Checks the colour parser through a table of texts with the bytes each must give, then checks
 * through a live UI context that theme colours reach computed styles. The table tests need only
 * the name table, so their suite installs it from a short-lived core. The element tests use the UI
 * fixture and lay out a frame before they read any style.
 */
#include "renderer/color_parser.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "core/theme.hpp"
#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

struct ColorCase {
    const char* name;
    const char* value;
    std::optional<uiengine::Colourb> expected;  // nullopt: refused
};

// Expected bytes follow truncation, not rounding: half of 255 is 127.5 and must read as 127. The
// refused rows cover wrong digit counts, a bad digit, wrong item counts, a missing parenthesis and
// unknown or empty names.
const ColorCase kColorCases[] = {
    {"ShortHex", "#ABC", uiengine::Colourb{170, 187, 204, 255}},
    {"ShortHexAlpha", "#abcd", uiengine::Colourb{170, 187, 204, 221}},
    {"LongHex", "#102030", uiengine::Colourb{16, 32, 48, 255}},
    {"LongHexAlpha", "#10203040", uiengine::Colourb{16, 32, 48, 64}},
    {"HexOfFiveDigits", "#12345", std::nullopt},
    {"HexWithLetterG", "#12g", std::nullopt},
    {"RgbaFraction", "rgba(255, 0, 0, 0.5)", uiengine::Colourb{255, 0, 0, 127}},
    {"RgbaPercent", "rgba(255, 0, 0, 50%)", uiengine::Colourb{255, 0, 0, 127}},
    {"RgbaOne", "rgba(255, 0, 0, 1)", uiengine::Colourb{255, 0, 0, 255}},
    {"RgbPercents", "rgb(100%, 50%, 0%)", uiengine::Colourb{255, 127, 0, 255}},
    {"RgbClampsAndTruncates", "rgb(300, -5, 12.9)", uiengine::Colourb{255, 0, 12, 255}},
    {"HugeValuesClampInsteadOfOverflowing", "rgba(99999999999999999999, 1e30%, -1e30%, 1e30)",
     uiengine::Colourb{255, 255, 0, 255}},
    {"NotANumberIsZero", "rgba(0, nan%, 0, nan)", uiengine::Colourb{0, 0, 0, 0}},
    {"RgbWithFourItems", "rgb(1, 2, 3, 4)", std::nullopt},
    {"RgbaWithThreeItems", "rgba(1, 2, 3)", std::nullopt},
    {"RgbWithoutParenthesis", "rgb 1, 2, 3", std::nullopt},
    {"ThemeName", "Primary", uiengine::Colourb{29, 93, 226, 255}},
    {"ThemeNameUpperCase", "PRIMARY", uiengine::Colourb{29, 93, 226, 255}},
    {"ThemeNameLowerCase", "primary", uiengine::Colourb{29, 93, 226, 255}},
    {"ThemeTranslucent", "PrimaryA50", uiengine::Colourb{29, 93, 226, 128}},
    {"ThemeWhiteReplacesTheBasicWhite", "white", uiengine::Colourb{255, 255, 255, 255}},
    {"Whitesmoke", "whitesmoke", uiengine::Colourb{245, 245, 245, 255}},
    {"UnknownName", "cornflowerblue", std::nullopt},
    {"Empty", "", std::nullopt},
};

class ColorParsing : public ::testing::TestWithParam<ColorCase> {
protected:
    // The core is destroyed when this returns; the cases still work because the name table is
    // static and parse_color needs no core.
    static void SetUpTestSuite() {
        uiengine::Core core(nullptr, nullptr);
        install_color_parser_hack(core);
    }
};

TEST_P(ColorParsing, Reads) {
    uiengine::Colourb out{1, 2, 3, 4};
    const bool ok = parse_color(GetParam().value, out);
    // Stops here on a mismatch, so the dereference below cannot meet an empty optional.
    ASSERT_EQ(ok, GetParam().expected.has_value());
    if (ok) {
        EXPECT_EQ(out, *GetParam().expected);
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, ColorParsing, ::testing::ValuesIn(kColorCases),
                         [](const ::testing::TestParamInfo<ColorCase>& row) { return std::string(row.param.name); });

class ColorElementTest : public testing::UiTest {};

TEST_F(ColorElementTest, ThemeAttributesColourInlineText) {
    ContextId c = make_shown_context();
    c.open();
    auto* holder = c.create_element<testing::TextElement>(c.get_root_element());
    // The second attribute is deliberately one that kAttributes lacks, giving a counterpart that
    // must keep its parent's colour.
    holder->set_text_unescaped("<kiln-color danger>Off</kiln-color><kiln-color info>Plain</kiln-color>");
    c.process_updates();
    c.close();
    // Computed styles are read only after this frame, once the context has been closed.
    frame();
    uiengine::Element* danger = holder->get_base()->child(0);
    uiengine::Element* info = holder->get_base()->child(1);
    ASSERT_EQ(danger->tag_name(), "kiln-color");
    EXPECT_EQ(danger->computed().colour, (uiengine::Colourb{255, 53, 31, 255}));
    EXPECT_EQ(info->computed().colour, holder->get_base()->computed().colour) << "an unknown attribute inherits";
    EXPECT_EQ(info->computed().display, uiengine::kw::DisplayInline);
}

TEST_F(ColorElementTest, StyleSheetsNameThemeColours) {
    ContextId c = make_shown_context();
    frame();
    // The base sheet's body rule says "color: Text".
    EXPECT_EQ(c.get_document()->computed().colour, (uiengine::Colourb{242, 242, 242, 255}));
}

}  // namespace
}  // namespace kilnui
