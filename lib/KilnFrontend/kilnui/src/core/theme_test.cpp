/*
 * Checks the shipped colour table against its names: a few fixed entries at the start, the middle
 * and the end, then the rule that a translucent copy has the red, green and blue of its base. The
 * second test finds the pairs by name, so it also notices when the colour and name tables drift
 * apart.
 */
#include "core/theme.hpp"

#include <gtest/gtest.h>

namespace kilnui {
namespace {

TEST(Theme, ShippedValuesAtBothEnds) {
    // The parentheses around Color{...} keep the preprocessor from splitting the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(get_theme_color(ThemeColor::Transparent), (Color{0, 0, 0, 0}));
    EXPECT_EQ(get_theme_color(ThemeColor::Player8), (Color{255, 186, 118, 255}));
    EXPECT_EQ(get_theme_color(ThemeColor::Background1), (Color{2, 7, 18, 255}));
    EXPECT_STREQ(get_theme_color_name(ThemeColor::PrimaryA50), "PrimaryA50");
    EXPECT_EQ(kThemeColorCount, 93u);
}

TEST(Theme, TranslucentCopiesShareTheirBaseColour) {
    const struct {
        const char* suffix;
        uint8_t alpha;
    } kSuffixes[] = {{"A5", 13}, {"A20", 51}, {"A30", 77}, {"A50", 128}, {"A80", 204}};
    int checked = 0;
    for (uint32_t i = 0; i < kThemeColorCount; ++i) {
        const std::string name = get_theme_color_name(static_cast<ThemeColor>(i));
        for (const auto& s : kSuffixes) {
            const std::string suffix = s.suffix;
            // A name must be longer than the suffix, or the base would be empty. "AA50" does not
            // end in "A5" but does end in "A50", which leaves the base "A".
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string base = name.substr(0, name.size() - suffix.size());
            for (uint32_t j = 0; j < kThemeColorCount; ++j) {
                if (base != get_theme_color_name(static_cast<ThemeColor>(j))) continue;
                const Color& b = get_theme_color(static_cast<ThemeColor>(j));
                const Color& c = get_theme_color(static_cast<ThemeColor>(i));
                EXPECT_EQ((Color{b.r, b.g, b.b, s.alpha}), c) << name;
                ++checked;
            }
        }
    }
    // Without this count the test would pass even if no name matched.
    EXPECT_EQ(checked, 40) << "eight base colours with five copies each";
}

}  // namespace
}  // namespace kilnui
