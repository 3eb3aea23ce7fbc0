// The rule by which the program tests judge a screenshot against its reviewed golden (picture_check
// runs it; its own test shows it on edited copies of the goldens). Test code only, single-threaded.
//
// Two checks, both must hold:
// - the whole picture: at most 0.5 % of its pixels may have a colour channel off by more than 2 % (the
//   UI's screenshot rule), which catches a wrong page, a colour or a panel;
// - its texts, line by line: a text of the small fonts is a few hundred pixels, under that share even
//   when a whole line is gone, so each line is judged as a mask of its glyphs' lit pixels. A lit pixel
//   of one picture with no lit pixel at or beside its place in the other (a glyph gone, added or
//   garbled) counts against its line; an edge that anti-aliasing lit in one and not the other has a lit
//   neighbour and does not. A line may hold a few such pixels at most.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hmcf::picture {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// A PNG file as RGBA; nullopt when it cannot be read.
std::optional<Picture> load(const std::string& path);

// A pixel is part of a text when a channel is at least half lit: the texts of every page are drawn
// light over a dark panel, and the launcher's focused option pulses in green and blue while its red
// stays full, so the brightest channel holds still where the luminance would not.
inline constexpr int kLitChannel = 128;
// The largest count of a line's lit pixels that may have no counterpart beside them: a glyph of the
// half-size pictures is some 15 to 40 such pixels, a stray edge pixel of anti-aliasing one.
inline constexpr int kMaxStrayPerLine = 4;
// As the UI's rule: the share of pixels that may be off by more than 5 of 255 in a channel.
inline constexpr double kMaxShareOff = 0.005;

// One picture's mask of lit pixels, width * height entries of 0 or 1.
std::vector<uint8_t> lit_mask(const Picture& picture);

// A band of rows [top, bottom) in which either picture has lit pixels, bounded by two rows or more where
// neither has: a line of text, or several that touch.
struct TextLine {
    int top = 0;
    int bottom = 0;
    int strays = 0;  // lit pixels of either picture with no lit pixel at or beside their place in the other
};
// The lines of two pictures of one size, with their strays.
std::vector<TextLine> text_lines(const Picture& actual, const Picture& golden);

struct Verdict {
    bool matches = false;
    std::string reason;  // why not, for the test's log; empty when it matches
};
// The whole rule: the pictures' sizes, the share of changed pixels, and each text line's strays.
Verdict judge(const Picture& actual, const Picture& golden);
// The share of a mask's pixels that may differ from its golden's where the mask is a 3-D view's
// silhouette (what is not ground, in play), a pixel counting only where the other mask has no lit
// pixel within two of it: the vehicle rocks on its springs by a row or two between frames, while a view
// without the vehicle differs in about half of the part about it and one from the other camera mount
// in a fifth.
inline constexpr double kMaxSilhouetteOff = 0.05;
// A silhouette against its golden: the sizes, and the share of mask pixels lit in one with no lit pixel
// near them in the other.
Verdict judge_silhouette(const Picture& actual, const Picture& golden);
// The share alone: whether a picture has changed from an earlier one as a whole, where a moving scene
// behind the texts (play, the level through a page) must not count as a change of the page.
Verdict judge_share(const Picture& actual, const Picture& golden);

}  // namespace hmcf::picture
