#include "picture_rule.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hmcf::picture {
namespace {

Picture golden(const std::string& name) {
    const auto picture = load(std::string(HM_GOLDENS_DIR) + "/" + name);
    EXPECT_TRUE(picture.has_value()) << name;
    return picture.value_or(Picture{});
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

uint8_t* pixel(Picture& picture, int x, int y) {
    return &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4];
}

// The golden's text lines, top to bottom, as found in the golden alone.
std::vector<TextLine> lines_of(const Picture& picture) { return text_lines(picture, picture); }

// The words of a text line, left to right: runs of lit columns, split where at least `gap` columns in a
// row are dark (1 splits the glyphs of the small fonts, 4 their words).
std::vector<Box> runs_of(const Picture& picture, const TextLine& line, int gap) {
    const std::vector<uint8_t> mask = lit_mask(picture);
    auto column_lit = [&](int x) {
        for (int y = line.top; y < line.bottom; ++y) {
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)]) return true;
        }
        return false;
    };
    std::vector<Box> runs;
    int dark = gap;
    for (int x = 0; x < picture.width; ++x) {
        if (!column_lit(x)) {
            ++dark;
            continue;
        }
        if (dark >= gap || runs.empty()) runs.push_back({x, line.top, 0, line.bottom - line.top});
        runs.back().width = x - runs.back().x + 1;
        dark = 0;
    }
    return runs;
}

Box word(const Picture& picture, size_t line, size_t index) {
    const std::vector<TextLine> lines = lines_of(picture);
    if (line >= lines.size()) return {};
    const std::vector<Box> words = runs_of(picture, lines[line], 4);
    return index < words.size() ? words[index] : Box{};
}

Box glyph(const Picture& picture, size_t line, size_t index) {
    const std::vector<TextLine> lines = lines_of(picture);
    if (line >= lines.size()) return {};
    const std::vector<Box> glyphs = runs_of(picture, lines[line], 1);
    return index < glyphs.size() ? glyphs[index] : Box{};
}

// Paints a box (one pixel wider on each side, for the glyphs' anti-aliased edges) in the colour of the
// pixel left of it: the panel behind the text. The boxes of several texts are found before any is
// erased, since an erased line or word moves the count of the others.
void erase(Picture& picture, Box box) {
    if (box.width == 0) {
        ADD_FAILURE() << "the golden has no such text to erase";
        return;
    }
    box = {box.x - 1, box.y - 1, box.width + 2, box.height + 2};
    const uint8_t* behind = pixel(picture, std::max(box.x - 1, 0), std::max(box.y, 0));
    const uint8_t colour[4] = {behind[0], behind[1], behind[2], behind[3]};
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, picture.height); ++y) {
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, picture.width); ++x) {
            std::copy(colour, colour + 4, pixel(picture, x, y));
        }
    }
}

// A garbled glyph: turned upside down, as a broken font atlas or a wrong tile draws a glyph of the right
// size in the right place.
void garble(Picture& picture, const Box& box) {
    for (int y = 0; y < box.height / 2; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            std::swap_ranges(pixel(picture, x, box.y + y), pixel(picture, x, box.y + y) + 4,
                             pixel(picture, x, box.y + box.height - 1 - y));
        }
    }
}

// One glyph drawn over another of the same line: a word with a wrong letter.
void replace(Picture& picture, const Box& from, const Box& to) {
    if (from.width == 0) {
        ADD_FAILURE() << "the golden has no such glyph to copy";
        return;
    }
    erase(picture, to);
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width && to.x + x < picture.width; ++x) {
            std::copy(pixel(picture, from.x + x, from.y + y), pixel(picture, from.x + x, from.y + y) + 4,
                      pixel(picture, to.x + x, to.y + y));
        }
    }
}

// What a second screenshot of the same page differs in: every channel a little off (under the rule's
// 2 %), and the glyphs' edges a pixel thicker or thinner here and there, as a scaler's anti-aliasing
// puts an edge pixel over or under the threshold.
Picture noisy(Picture picture) {
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (uint8_t& channel : picture.rgba)
        channel = static_cast<uint8_t>(std::clamp(int(channel) + int(next() % 5) - 2, 0, 255));
    const std::vector<uint8_t> mask = lit_mask(picture);
    const int width = picture.width;
    int flipped = 0;
    for (int y = 1; y + 1 < picture.height && flipped < 12; ++y) {
        for (int x = 1; x + 1 < width && flipped < 12; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // An edge: a pixel whose right neighbour is of the other kind; one edge in 23 is moved.
            if (mask[i] == mask[i + 1] || next() % 23 != 0) continue;
            uint8_t* p = pixel(picture, x, y);
            const uint8_t value = mask[i] ? 40 : 200;
            p[0] = p[1] = p[2] = value;
            ++flipped;
        }
    }
    return picture;
}

// The whole picture moved down by some rows, the top row repeated above: the horizon and the vehicle
// lower in the view, as a camera on another mount sees them.
void lower(Picture& picture, int rows) {
    for (int y = picture.height - 1; y >= 0; --y) {
        const int from = std::max(y - rows, 0);
        std::copy(pixel(picture, 0, from), pixel(picture, 0, from) + picture.width * 4, pixel(picture, 0, y));
    }
}

using Rule = Verdict (*)(const Picture&, const Picture&);

struct WrongPicture {
    const char* name;
    const char* golden;
    std::function<void(Picture&)> edit;
    Rule rule = judge;
};

void PrintTo(const WrongPicture& row, std::ostream* out) { *out << row.name; }

class PictureRuleFailsAWrongPicture : public ::testing::TestWithParam<WrongPicture> {};

TEST_P(PictureRuleFailsAWrongPicture, ButPassesTheGoldenAndANoisyCopy) {
    const Rule rule = GetParam().rule;
    const Picture reviewed = golden(GetParam().golden);
    ASSERT_GT(reviewed.width, 0);
    EXPECT_TRUE(rule(reviewed, reviewed).matches);
    const Verdict noise = rule(noisy(reviewed), reviewed);
    EXPECT_TRUE(noise.matches) << noise.reason;
    Picture wrong = reviewed;
    GetParam().edit(wrong);
    ASSERT_NE(wrong.rgba, reviewed.rgba) << "the edit changed nothing";
    EXPECT_FALSE(rule(wrong, reviewed).matches);
    // A wrong picture from a slightly different screenshot: the noise does not hide the edit.
    EXPECT_FALSE(rule(noisy(wrong), reviewed).matches);
}

// Lines and words counted from the top left of each golden's texts; the comments name what they show.
const WrongPicture kWrongPictures[] = {
    // HARROWMARK / CINDER FRONT UNBOUND / PRESS START
    {"TitleWithoutPressStart", "game_title.png",
     [](Picture& p) {
         const Box press = word(p, 2, 0), start = word(p, 2, 1);
         erase(p, press), erase(p, start);
     }},
    {"TitleWithAWordErased", "game_title.png", [](Picture& p) { erase(p, word(p, 1, 1)); }},
    {"TitleWithAGarbledGlyph", "game_title.png", [](Picture& p) { garble(p, glyph(p, 0, 1)); }},
    // GAME MODE / PLAYERS 1 / MODE BATTLE / OPTIONS / PASSWORD / DEMO / PAK / INTRO
    {"MenuWithoutItsMode", "game_menu.png", [](Picture& p) { erase(p, word(p, 2, 1)); }},
    {"MenuWithoutALine", "game_menu.png", [](Picture& p) { erase(p, word(p, 5, 0)); }},
    {"MenuWithAWrongLetter", "game_menu.png", [](Picture& p) { replace(p, glyph(p, 4, 0), glyph(p, 4, 3)); }},
    // Harrowmark: Cinder Front Unbound / Start Game / Controls / Settings / Mods / Change ROM / Exit
    {"LauncherWithoutChangeRom", "launcher_start_game.png",
     [](Picture& p) {
         const Box change = word(p, 5, 0), rom = word(p, 5, 1);
         erase(p, change), erase(p, rom);
     }},
    {"LauncherWithAGarbledGlyph", "launcher_start_game.png", [](Picture& p) { garble(p, glyph(p, 3, 6)); }},
    {"LauncherWithAWrongLetter", "launcher_load_rom.png",
     [](Picture& p) { replace(p, glyph(p, 2, 1), glyph(p, 2, 0)); }},
    // PAUSED / RESUME / RESTART / QUIT, a mask of the panel's texts
    {"PauseWithOnlyPausedAndResume", "match_pause.png",
     [](Picture& p) {
         const Box restart = word(p, 2, 0), quit = word(p, 3, 0);
         erase(p, restart), erase(p, quit);
     }},
    {"PauseWithoutQuit", "match_pause.png", [](Picture& p) { erase(p, word(p, 3, 0)); }},
    // The view of play's HUD, a mask of its parts side by side: the bar (x 0 to 119), the count and its
    // coin (120 to 179), the radar's corner (180 to 339), the box at the bottom right (340 to 439).
    {"ViewWithoutTheBar", "match_view_hud.png", [](Picture& p) { erase(p, word(p, 0, 0)); }},
    {"ViewWithoutTheCount", "match_view_hud.png",
     [](Picture& p) {
         erase(p, Box{121, 1, 58, 28});
     }},
    {"ViewWithoutTheRadar", "match_view_hud.png",
     [](Picture& p) {
         erase(p, Box{181, 1, 158, 88});
     }},
    // The part of the view about the vehicle as a silhouette of what is not ground: the vehicle at x 25
    // to 175, rows 20 to 125.
    {"ViewWithoutTheVehicle", "match_view_shape.png",
     [](Picture& p) {
         erase(p, Box{21, 16, 158, 113});
     },
     judge_silhouette},
    {"ViewFromAnotherMount", "match_view_shape.png", [](Picture& p) { lower(p, 15); }, judge_silhouette},
};

INSTANTIATE_TEST_SUITE_P(Goldens, PictureRuleFailsAWrongPicture, ::testing::ValuesIn(kWrongPictures),
                         [](const ::testing::TestParamInfo<WrongPicture>& row) { return std::string(row.param.name); });

// The share of the whole picture alone, as the rule judged before its lines, passes each of these.
TEST(PictureRule, ASmallTextEditStaysUnderTheShareOfTheWholePicture) {
    Picture menu = golden("game_menu.png");
    ASSERT_GT(menu.width, 0);
    const Picture reviewed = menu;
    erase(menu, word(menu, 2, 1));
    EXPECT_TRUE(judge_share(menu, reviewed).matches);
    EXPECT_FALSE(judge(menu, reviewed).matches);
}

TEST(PictureRule, APictureOfAnotherSizeFails) {
    const Picture title = golden("game_title.png");
    Picture smaller = title;
    smaller.height -= 1;
    smaller.rgba.resize(static_cast<size_t>(smaller.width) * static_cast<size_t>(smaller.height) * 4);
    EXPECT_FALSE(judge(smaller, title).matches);
    EXPECT_FALSE(judge_share(smaller, title).matches);
}

}  // namespace
}  // namespace hmcf::picture
