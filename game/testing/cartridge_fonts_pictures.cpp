// The cartridge's fonts and pictures segment (cartridge_writer.hpp): the menu fonts' metrics and image,
// the map picture of the level, and their image records in the code data.
#include <array>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/tank_messages.hpp"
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
    // Fonts 2 and 3, of the pause menu and the match's pages, draw the same glyphs.
    for (uint32_t font = 0; font < 4; ++font) {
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
    plant_intensity_picture(w, kFrontMapPicture, {32, 32, 32}, kMapTexelsRom, packed);
    kiln::write32(w.data(), kFrontMapPicture + image::kTexels, w.texels(texels));
}

constexpr uint32_t kMessageCodes = 13;

// A 16-bit picture's record, its texels packed on the cartridge at `rom`; a strip as wide as the picture.
void plant_rgba_picture(CartridgeWriter& w, uint32_t record, PictureSize size, uint32_t rom,
                        const std::vector<uint8_t>& packed) {
    plant_intensity_picture(w, record, size, rom, packed);
    kiln::write8(w.data(), record + image::kFormat, 0);  // RGBA
    kiln::write8(w.data(), record + image::kSize, 2);    // 16-bit
}

struct Rgb {
    uint8_t r, g, b;
};
uint16_t rgba16(Rgb c, bool opaque = true) {
    return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | (opaque ? 1 : 0));
}
std::vector<uint8_t> texel_bytes(const std::vector<uint16_t>& texels) {
    std::vector<uint8_t> bytes;
    for (uint16_t t : texels) bytes.push_back(static_cast<uint8_t>(t >> 8)), bytes.push_back(static_cast<uint8_t>(t));
    return bytes;
}

// Where the HUD's and the radar's pictures lie on the cartridge, one after another from here.
class PictureRom {
public:
    explicit PictureRom(CartridgeWriter& w) : w_(w) {}
    // The picture packed at the next place; its record at `record`.
    void rgba(uint32_t record, PictureSize size, const std::vector<uint16_t>& texels) {
        const std::vector<uint8_t> packed = lzari_compress(texel_bytes(texels));
        w_.rom().put_bytes(next_, packed);
        plant_rgba_picture(w_, record, size, next_, packed);
        next_ = (next_ + static_cast<uint32_t>(packed.size()) + 15) & ~15u;
        if (next_ > cartridge::kHudPicturesEnd) throw std::length_error("The HUD's pictures outgrow their room");
    }
    void intensity(uint32_t record, PictureSize size, const std::vector<uint8_t>& texels) {
        const std::vector<uint8_t> packed = lzari_compress(texels);
        w_.rom().put_bytes(next_, packed);
        plant_intensity_picture(w_, record, size, next_, packed);
        next_ = (next_ + static_cast<uint32_t>(packed.size()) + 15) & ~15u;
        if (next_ > cartridge::kHudPicturesEnd) throw std::length_error("The HUD's pictures outgrow their room");
    }

private:
    CartridgeWriter& w_;
    uint32_t next_ = cartridge::kHudPicturesRom;
};

// The item icons of the HUD's slots A and B and the game types' icons: 16 x 16, a disc of the icon's
// own colour with a dark rim and a light mark, on a clear field.
std::vector<uint16_t> icon(Rgb colour, uint32_t mark) {
    std::vector<uint16_t> texels(16 * 16, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            if (d > 15 * 15) continue;
            const bool rim = d > 12 * 12;
            const bool marked = mark % 3 == 0   ? (x == 7 || x == 8) && y > 3 && y < 12
                                : mark % 3 == 1 ? (y == 7 || y == 8) && x > 3 && x < 12
                                                : x + y == 15 || x + y == 16;
            texels[16 * static_cast<uint32_t>(y) + static_cast<uint32_t>(x)] = rgba16(rim      ? Rgb{30, 30, 30}
                                                                                      : marked ? Rgb{250, 250, 250}
                                                                                               : colour);
        }
    return texels;
}

void plant_hud_pictures(CartridgeWriter& w) {
    using namespace cartridge;
    PictureRom rom(w);
    constexpr Rgb kIconColours[] = {{220, 60, 50},  {60, 120, 230}, {240, 200, 40}, {60, 190, 80},
                                    {200, 90, 220}, {240, 140, 40}, {80, 210, 210}, {180, 180, 180}};
    for (uint32_t k = 0; k < kItemIconCount; ++k)
        rom.rgba(kItemIcons + kPictureRecordSize * k, {16, 16, 16}, icon(kIconColours[k % 8], k));
    for (uint32_t k = 0; k < kModeIconCount; ++k)
        rom.rgba(kModeIcons + kPictureRecordSize * k, {16, 16, 16}, icon(kIconColours[(k + 3) % 8], k + 1));
    // The bar: a full-white intensity strip, tinted by its element's colour class; the bar element
    // draws as much of it as the player's hit points are of the most.
    rom.intensity(kBarPicture, {kBarLength, 8, 8}, std::vector<uint8_t>(kBarLength * 8, 0xFF));
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t bar = kBarRecords + 12 * p;
        kiln::write32(w.data(), bar, kBarPicture);
        kiln::write16(w.data(), bar + 4, 0);
        kiln::write16(w.data(), bar + 6, 0);
        kiln::write16(w.data(), bar + 0xA, 8);
    }
    kiln::writef32(w.data(), kBarScales[0], static_cast<float>(kBarLength));
    kiln::writef32(w.data(), kBarScales[1], static_cast<float>(kBarLength / 2));
    kiln::writef64(w.data(), kBarThresholds[0], 0.25);
    kiln::writef64(w.data(), kBarThresholds[1], 0.5);
    // The radar's frame: light grey edges two pixels thick and corners four square.
    const Rgb frame{200, 200, 210};
    const std::vector<uint16_t> edge(16, rgba16(frame));
    for (uint32_t k = 0; k < 2; ++k) rom.rgba(kRadarFrameEdges[k], {8, 2, 2}, edge);  // top, bottom
    for (uint32_t k = 2; k < 4; ++k) rom.rgba(kRadarFrameEdges[k], {2, 8, 8}, edge);  // left, right
    for (uint32_t corner : kRadarFrameCorners) rom.rgba(corner, {4, 4, 4}, std::vector<uint16_t>(16, rgba16(frame)));
    // The arrow blips: an 8 x 7 intensity record whose texels the radar points at one of three
    // pictures of an arrow (ahead, aslant, across), drawn in the blip's colour.
    kiln::write8(w.data(), kArrowRecord + image::kFormat, 4);
    kiln::write8(w.data(), kArrowRecord + image::kSize, 1);
    kiln::write16(w.data(), kArrowRecord + image::kWidth, 8);
    kiln::write16(w.data(), kArrowRecord + image::kHeight, 7);
    kiln::write16(w.data(), kArrowRecord + image::kStripWidth, 8);
    kiln::write16(w.data(), kArrowRecord + image::kStripHeight, 7);
    for (uint32_t a = 0; a < 3; ++a) {
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const bool on = a == 0   ? (x >= 3 - y / 2 && x <= 4 + y / 2)
                                : a == 1 ? (x + y >= 5 && x + y <= 8)
                                         : (y >= 2 && y <= 4) || x == 6 - (y > 3 ? y - 3 : 3 - y);
                kiln::write8(w.data(), kArrowImages[a] + 8 * y + x, on ? 0xFF : 0);
            }
    }
    // The views' markers: an 8 x 8 intensity arrow pointing down at the thing marked (a vehicle hit
    // lately), a ring (an object the player goes for) and a diamond (a goal), drawn in the marked
    // player's colour.
    for (uint32_t m = 0; m < 3; ++m) {
        std::vector<uint8_t> texels(8 * 8, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const int32_t dx = 2 * x - 7, dy = 2 * y - 7, d = dx * dx + dy * dy;
                const bool on = m == 0   ? y < 7 && std::abs(dx) <= 7 - y
                                : m == 1 ? d >= 25 && d <= 64
                                         : std::abs(dx) + std::abs(dy) <= 8;
                texels[8 * static_cast<uint32_t>(y) + static_cast<uint32_t>(x)] = on ? 0xFF : 0;
            }
        rom.intensity(kMarkerPictures[m], {8, 8, 8}, texels);
    }
    for (uint32_t k = 0; k < kFrameScaleCount; ++k) kiln::writef32(w.data(), kFrameScales + 4 * k, 1.0f);
    for (uint32_t k = 0; k < kRadarScaleCount; ++k) kiln::writef32(w.data(), kRadarScales + 4 * k, 1.0f);
}

// The texts of the messages the match posts to a player (hits on a side's own, and the rest), one per
// message code, and the sound each plays; and the screens that show a player's messages.
void plant_player_messages(CartridgeWriter& w) {
    constexpr const char* kTexts[kMessageCodes] = {
        "ITEM TAKEN",    "AMMO LOW",      "NO AMMO",   "ITEM READY",   "SHIELD UP", "SHIELD DOWN", "ENEMY NEAR",
        "FRIENDLY FIRE", "BASE ATTACKED", "BASE LOST", "VEHICLE LOST", "TIME LOW",  "MATCH OVER",
    };
    for (uint32_t c = 0; c < kMessageCodes; ++c) {
        kiln::write32(w.data(), kMessageTexts + 4 * c, w.text(kTexts[c]));
        kiln::write32(w.data(), kMessageSounds + 4 * c, c);
    }
    // The message screens, one per part of the screen: an element that draws nothing, then the
    // player's lines as wrapped text, whose record's text word the game points at the lines; the
    // list fits the 64 bytes of the screen's slot after its record. The screen's frame routine ages
    // the lines of the player the part is for and closes the screen when none is left.
    constexpr uint32_t kFrameRoutines[4] = {0x800CA3F0, 0x800CA41C, 0x800CA448, 0x800CA474};
    constexpr uint32_t kLayoutPlayer[7] = {0, 0, 1, 0, 1, 2, 3};
    constexpr std::pair<int16_t, int16_t> kPlaces[7] = {{40, 40},  {40, 30},  {40, 150}, {20, 30},
                                                        {180, 30}, {20, 150}, {180, 150}};
    const uint32_t no_masks = w.constant({0, 0, 0, 0, 0, 0, 0});
    for (uint32_t layout = 0; layout < 7; ++layout) {
        const uint32_t screen = cartridge::kMessageScreens + 64 * layout;
        const uint32_t text = cartridge::kMessageTextRecords[layout];
        kiln::write16(w.data(), text + 4, 200);
        kiln::write16(w.data(), text + 6, 10);
        const uint32_t list = screen + 0x1C;
        w.put_elements(list, {{1, 0, 0, 0}, {9, 0, kPlaces[layout].first, kPlaces[layout].second, text}});
        const uint32_t handlers = w.constant({kFrameRoutines[kLayoutPlayer[layout]], 0, 0, 0, 0});
        const uint32_t words[] = {0, list, w.colours(), no_masks, handlers, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(w.data(), screen + 4 * i, words[i]);
    }
}

}  // namespace

void plant_fonts_and_pictures(CartridgeWriter& w) {
    plant_font(w);
    plant_map_picture(w);
    plant_hud_pictures(w);
    plant_player_messages(w);
}

}  // namespace game::testing
