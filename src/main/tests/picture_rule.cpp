/*
 * Turns two pictures into a verdict by comparing their pixels directly and through masks of their
 * bright pixels. The full rule runs the share test first, which also settles that the sizes agree,
 * and then cuts the pictures into bands of lit rows and counts in each the pixels without a
 * counterpart. The silhouette rule shares the size test and the masks but tolerates a wider shift
 * and judges the mask as a whole. An empty picture fails every verdict, since its share of
 * differing pixels is taken as 1.
 */
#include "picture_rule.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <stb/stb_image.h>

namespace hmcf::picture {

std::optional<Picture> load(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    // The final 4 makes stb_image deliver four channels whatever the file holds, so the copy below
    // can count on 4 bytes a pixel; `channels` receives the file's own count.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return picture;
}

std::vector<uint8_t> lit_mask(const Picture& picture) {
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    std::vector<uint8_t> mask(pixels, 0);
    // The second condition stops at the end of a buffer shorter than the dimensions promise; the
    // pixels it lacks stay 0, unlit.
    for (size_t p = 0; p < pixels && p * 4 + 2 < picture.rgba.size(); ++p) {
        const uint8_t* px = &picture.rgba[p * 4];
        // Alpha plays no part: (255, 40, 40) is lit, (127, 127, 127) is not.
        mask[p] = std::max({px[0], px[1], px[2]}) >= kLitChannel ? 1 : 0;
    }
    return mask;
}

namespace {

// Whether the mask has a lit pixel at (x, y) or one of its eight neighbours.
bool lit_near(const std::vector<uint8_t>& mask, int width, int height, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // Without this test x = -1 would index the last pixel of the row above.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            if (mask[static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx)]) return true;
        }
    }
    return false;
}

double share_off(const Picture& a, const Picture& b) {
    const size_t pixels = std::min(a.rgba.size(), b.rgba.size()) / 4;
    // Nothing to compare counts as wholly different, which also avoids dividing by zero.
    if (pixels == 0) return 1.0;
    size_t off = 0;
    for (size_t p = 0; p < pixels; ++p) {
        for (size_t ch = 0; ch < 3; ++ch) {
            // A difference of 5 is accepted and 6 is not; the break below counts a pixel once
            // however many of its channels are off.
            if (std::abs(int(a.rgba[p * 4 + ch]) - int(b.rgba[p * 4 + ch])) > 5) {
                ++off;
                break;
            }
        }
    }
    return double(off) / double(pixels);
}

std::optional<std::string> size_differs(const Picture& actual, const Picture& golden) {
    if (actual.width == golden.width && actual.height == golden.height) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "the picture is %dx%d, the golden %dx%d", actual.width, actual.height,
                  golden.width, golden.height);
    return std::string(text);
}

}  // namespace

std::vector<TextLine> text_lines(const Picture& actual, const Picture& golden) {
    std::vector<TextLine> lines;
    // Both masks are indexed with one width, so pictures of different sizes give no lines; an
    // empty result is therefore no sign of a match.
    if (actual.width != golden.width || actual.height != golden.height) return lines;
    const int width = golden.width, height = golden.height;
    const std::vector<uint8_t> a = lit_mask(actual), g = lit_mask(golden);
    auto row_lit = [&](int y) {
        const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (size_t i = start; i < start + static_cast<size_t>(width); ++i) {
            // Either picture lights the row, so a text missing from one of them still gets a band.
            if (a[i] || g[i]) return true;
        }
        return false;
    };
    for (int y = 0; y < height; ++y) {
        if (!row_lit(y)) continue;
        TextLine line;
        line.top = y;
        // A dark row between two lit ones splits no line: a mask of small glyphs may leave one unlit.
        while (y < height && (row_lit(y) || (y + 1 < height && row_lit(y + 1)))) ++y;
        // With rows 10 to 12 and 14 lit, row 13 is bridged and the loop stops at 15, giving the
        // band [10, 15).
        line.bottom = y;
        for (int row = line.top; row < line.bottom; ++row) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if (a[i] == g[i]) continue;
                // The pixel is lit in exactly one mask, so its counterpart is sought in the one
                // where it is dark.
                const std::vector<uint8_t>& other = a[i] ? g : a;
                if (!lit_near(other, width, height, x, row)) ++line.strays;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

Verdict judge_share(const Picture& actual, const Picture& golden) {
    if (auto why = size_differs(actual, golden)) return {false, *why};
    const double off = share_off(actual, golden);
    // A share exactly at the limit passes: of 76800 pixels 384 may differ, 385 may not.
    if (off > kMaxShareOff) {
        char text[96];
        std::snprintf(text, sizeof text, "%.2f%% of the pixels differ", off * 100.0);
        return {false, text};
    }
    return {true, {}};
}

Verdict judge_silhouette(const Picture& actual, const Picture& golden) {
    if (auto why = size_differs(actual, golden)) return {false, *why};
    const std::vector<uint8_t> a = lit_mask(actual), g = lit_mask(golden);
    const int width = golden.width, height = golden.height;
    // A pixel lit in one mask counts when the other has no lit pixel within two pixels of it: an edge
    // that the vehicle's rocking moved by a row or two does not.
    auto lit_within_two = [&](const std::vector<uint8_t>& mask, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                if (mask[static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx)]) return true;
            }
        }
        return false;
    };
    size_t off = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // An edge moved by two rows adds nothing; moved by three, only its outermost row
            // counts.
            if (a[i] != g[i] && !lit_within_two(a[i] ? g : a, x, y)) ++off;
        }
    }
    const double share = a.empty() ? 1.0 : double(off) / double(a.size());
    if (share > kMaxSilhouetteOff) {
        char text[96];
        std::snprintf(text, sizeof text, "%.2f%% of the silhouette's pixels differ", share * 100.0);
        return {false, text};
    }
    return {true, {}};
}

Verdict judge(const Picture& actual, const Picture& golden) {
    // This must come first: it rejects differing sizes, for which text_lines would return no lines
    // and so no reason to fail.
    Verdict verdict = judge_share(actual, golden);
    if (!verdict.matches) return verdict;
    std::string reason;
    for (const TextLine& line : text_lines(actual, golden)) {
        // Each line has its own allowance, so strays spread over several lines do not add up.
        if (line.strays <= kMaxStrayPerLine) continue;
        char text[128];
        // The bottom is exclusive, so a band [10, 15) is reported as rows 10 to 14; all failing
        // lines are gathered into one reason.
        std::snprintf(text, sizeof text, "%sthe text of rows %d to %d differs in %d of its glyphs' pixels",
                      reason.empty() ? "" : "; ", line.top, line.bottom - 1, line.strays);
        reason += text;
    }
    if (!reason.empty()) return {false, reason};
    return {true, {}};
}

}  // namespace hmcf::picture
