// The cartridge's fonts and pictures segment (cartridge_writer.hpp): the menu fonts' metrics and image,
// the map picture of the level, and their image records in the code data.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "sound/fonts.hpp"
#include "sprites/sprites.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/lzari_encoder.hpp"

namespace game::testing {

namespace {

struct PictureSize {
    uint16_t width, height, strip_height;
};

// An 8-bit intensity image's record, its texels packed on the cartridge at `rom` (images are packed
// there: a size word, then LZARI); a strip as wide as the image.
void plant_intensity_picture(CartridgeWriter& w, uint32_t record, PictureSize size, uint32_t rom,
                             const std::vector<uint8_t>& packed) {
    kiln::write8(w.data(), record + image::kFormat, 4);  // intensity
    kiln::write8(w.data(), record + image::kSize, 1);    // 8-bit
    kiln::write16(w.data(), record + image::kWidth, size.width);
    kiln::write16(w.data(), record + image::kHeight, size.height);
    kiln::write16(w.data(), record + image::kStripWidth, size.width);
    kiln::write16(w.data(), record + image::kStripHeight, size.strip_height);
    kiln::write32(w.data(), record + image::kCartStart, 0xB0000000u + rom);
    kiln::write32(w.data(), record + image::kCartEnd, 0xB0000000u + rom + static_cast<uint32_t>(packed.size()));
}

// Rows of a 5 x 7 dot glyph, most significant of five bits leftmost; lower case draws as upper.
std::array<uint8_t, 7> dot_rows(char c) {
    static const std::map<char, std::array<uint8_t, 7>> kDots = {
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
        {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
        {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
        {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
        {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
        {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
        {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
        {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
        {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
        {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
        {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
        {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
        {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
        {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
        {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
        {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
        {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
        {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
        {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
        {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    };
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const auto found = kDots.find(upper);
    return found != kDots.end() ? found->second : std::array<uint8_t, 7>{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
}

// The menu fonts 0 and 1: one 8-bit intensity image of 16 x 6 cells of 8 x 8 pixels, the game's 81
// glyphs (letters, digits, punctuation) in its glyph order, drawn from a 5 x 7 dot font.
void plant_font(CartridgeWriter& w) {
    using namespace cartridge;
    std::vector<uint8_t> texels(128 * 48, 0);
    const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?+-*/=\"'@%()^~#:";
    std::vector<uint8_t> metrics(kFontMetricsSize, 0);
    auto put16 = [&](uint32_t at, uint16_t v) {
        metrics[at] = static_cast<uint8_t>(v >> 8);
        metrics[at + 1] = static_cast<uint8_t>(v);
    };
    for (uint32_t g = 0; g < glyphs.size(); ++g) {
        const uint32_t u = 8 * (g % 16), v = 8 * (g / 16);
        const auto rows = dot_rows(glyphs[g]);
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if ((rows[y] >> (4 - x)) & 1) texels[(v + y) * 128 + u + x] = 0xFF;
        put16(6 * g, static_cast<uint16_t>(u));
        put16(6 * g + 2, static_cast<uint16_t>(v));
        put16(6 * g + 4, 6);  // width with a column of space
    }
    put16(0x1E6, 8);  // height
    put16(0x1E8, 6);  // fixed advance
    put16(0x1EA, 4);  // space width
    const std::vector<uint8_t> packed = lzari_compress(texels);
    w.rom().put_bytes(kFontTexelsRom, packed);
    for (uint32_t font = 0; font < 2; ++font) {
        w.rom().put_bytes(kFontMetricsRom[font], metrics);
        plant_intensity_picture(w, kFontImages[font], {128, 48, 16}, kFontTexelsRom, packed);
    }
    kiln::writef64(w.data(), fonts::kAdvanceScale, 1.0);
    kiln::writef64(w.data(), fonts::kUnsignedBias, 2147483648.0);
    kiln::writef64(w.data(), kTexStepS, 1024.0);
    kiln::writef64(w.data(), kTexStepT, 1024.0);
    kiln::writef64(w.data(), kTexStepRate, 1024.0);
}

// The level's map picture, which sizes the radar: 32 x 32 intensity texels, a bright frame about a
// dark field.
void plant_map_picture(CartridgeWriter& w) {
    using namespace cartridge;
    std::vector<uint8_t> texels(32 * 32, 0x40);
    for (uint32_t i = 0; i < 32; ++i) texels[i] = texels[31 * 32 + i] = texels[32 * i] = texels[32 * i + 31] = 0xFF;
    const std::vector<uint8_t> packed = lzari_compress(texels);
    w.rom().put_bytes(kMapTexelsRom, packed);
    plant_intensity_picture(w, kLevelMapPicture, {32, 32, 32}, kMapTexelsRom, packed);
}

}  // namespace

void plant_fonts_and_pictures(CartridgeWriter& w) {
    plant_font(w);
    plant_map_picture(w);
}

}  // namespace game::testing
