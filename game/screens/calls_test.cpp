#include "screens/calls.hpp"

#include <string>

#include <gtest/gtest.h>

#include "kiln/testing/testing.hpp"

namespace game::screens {
namespace {

// The HUD screens of the split views: two players share 0x8011E0E4 and the other; three and four
// split further with 0x8011E2B4, 0x8011E384 and 0x8011E454.
struct ViewCase {
    int32_t players;
    uint32_t screen;
    uint32_t view;
};
const ViewCase kViewCases[] = {
    {1, 0x8011E0E4, 0}, {2, 0x8011E0E4, 0}, {2, 0x8011E2B4, 1}, {3, 0x8011E384, 0}, {3, 0x8011E454, 1},
    {3, 0x8011E2B4, 2}, {4, 0x8011E2B4, 0}, {4, 0x8011E384, 1}, {4, 0x8011E454, 2}, {4, 0x8011E0E4, 3},
};

TEST(ScreenCalls, EachHudScreenStandsForItsViewByThePlayersCount) {
    kiln::testing::TestRdram rdram;
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, screen " << std::hex << c.screen);
        kiln::write8(rdram, kPlayerCountSetting, static_cast<uint8_t>(c.players));
        EXPECT_EQ(view_of_screen(rdram, c.screen), c.view);
    }
}

std::string text_at(const uint8_t* rdram, uint32_t a) {
    std::string s;
    for (uint8_t c; (c = kiln::read8(rdram, a)) != 0 && s.size() < 64; ++a) s.push_back(static_cast<char>(c));
    return s;
}

TEST(ScreenCalls, AFormattedTextIsCutToItsBufferAndTerminated) {
    constexpr uint32_t kFrom = 0x80300000, kTo = 0x80300100;
    const struct {
        const char* formatted;
        const char* kept;
    } cases[] = {{"12:34", "12:34"}, {"123456789", "123456789"}, {"1000:00:00", "1000:00:0"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formatted);
        kiln::testing::TestRdram rdram;
        for (uint32_t i = 0; i <= std::string(c.formatted).size(); ++i)
            kiln::write8(rdram, kFrom + i, static_cast<uint8_t>(c.formatted[i]));
        for (uint32_t i = 0; i < 16; ++i) kiln::write8(rdram, kTo + i, 'x');  // what the buffer held before
        copy_text_cut(rdram, kFrom, kTo, 9);
        EXPECT_EQ(text_at(rdram, kTo), c.kept);
        EXPECT_EQ(kiln::read8(rdram, kTo + 10), 'x');  // nothing past the terminator is touched
    }
}

}  // namespace
}  // namespace game::screens
