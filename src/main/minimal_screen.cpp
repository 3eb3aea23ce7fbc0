#include "minimal_screen.hpp"

#include <algorithm>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "host_statics.hpp"
#include "platform/log.hpp"

namespace hmcf {

namespace {

using platform::log::Channel;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint8_t kBackground[3] = {0x10, 0x18, 0x30};
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The title line is larger than the others.
constexpr uint32_t kTitleSize = 44;
constexpr uint32_t kLineSize = 28;
constexpr uint32_t kLineGap = 30;

// Decodes one UTF-8 code point at `i` and advances past it; a broken sequence reads as '?'.
char32_t next_code_point(const std::string& text, size_t& i) {
    const auto b0 = static_cast<uint8_t>(text[i++]);
    if (b0 < 0x80) return b0;
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0) return U'?';
    char32_t cp = b0 & (0x3F >> extra);
    while (extra-- > 0) {
        if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return U'?';
        cp = (cp << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
    }
    return cp;
}

// Pixel advance of a line at the face's current size.
long line_width(FT_Face face, const std::string& text) {
    long width = 0;
    for (size_t i = 0; i < text.size();) {
        if (FT_Load_Char(face, next_code_point(text, i), FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x >> 6;
    }
    return width;
}

void draw_line(FT_Face face, const std::string& text, long baseline, ScreenPicture& picture) {
    long pen = (static_cast<long>(picture.width) - line_width(face, text)) / 2;
    for (size_t i = 0; i < text.size();) {
        if (FT_Load_Char(face, next_code_point(text, i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; row++) {
            const long y = baseline - glyph->bitmap_top + static_cast<long>(row);
            if (y < 0 || y >= static_cast<long>(picture.height)) continue;
            for (unsigned col = 0; col < bitmap.width; col++) {
                const long x = pen + glyph->bitmap_left + static_cast<long>(col);
                if (x < 0 || x >= static_cast<long>(picture.width)) continue;
                const uint32_t coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col];
                uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + static_cast<size_t>(x)) * 4];
                for (int c = 0; c < 3; c++) {
                    pixel[c] = static_cast<uint8_t>((255u * coverage + pixel[c] * (255u - coverage)) / 255u);
                }
            }
        }
        pen += glyph->advance.x >> 6;
    }
}

}  // namespace

std::vector<std::string> minimal_screen_lines(bool rom_present) {
    return {
        window_title,
        rom_present ? "Your ROM image of Harrowmark: Cinder Front is in place."
                    : "No ROM image of Harrowmark: Cinder Front is in place yet.",
        "The launcher, where you choose your ROM image and start the game, is still to come.",
        "Close this window to quit.",
    };
}

ScreenPicture draw_minimal_screen(const std::vector<std::string>& lines) {
    ScreenPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgba.resize(size_t{kWidth} * kHeight * 4);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::copy(std::begin(kBackground), std::end(kBackground), &picture.rgba[i]);
        picture.rgba[i + 3] = 255;
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        platform::log::warn(Channel::Ui, "FreeType could not be started; the start screen has no text");
        return picture;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, kFontPath, 0, &face) != 0) {
        platform::log::warn(Channel::Ui, "The font {} could not be opened; the start screen has no text", kFontPath);
        FT_Done_FreeType(library);
        return picture;
    }
    const long total = static_cast<long>(kTitleSize) + static_cast<long>(kLineGap) +
                       static_cast<long>(lines.size() > 1 ? (lines.size() - 1) * (kLineSize + kLineGap) : 0);
    long baseline = (static_cast<long>(kHeight) - total) / 2 + static_cast<long>(kTitleSize);
    for (size_t i = 0; i < lines.size(); i++) {
        const uint32_t size = i == 0 ? kTitleSize : kLineSize;
        FT_Set_Pixel_Sizes(face, 0, size);
        draw_line(face, lines[i], baseline, picture);
        baseline += static_cast<long>(kLineGap + (i + 1 < lines.size() ? kLineSize : 0));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return picture;
}

}  // namespace hmcf
