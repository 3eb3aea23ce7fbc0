// The radar: the blip queue that objects fill during their updates, the player colours it shares with
// the view markers, and its draw routine with the frame around the map picture.
#include "screens/match_screens.hpp"
// Its part of that header: player_colour_index, radar_add_blip, radar_draw and ui_draw_sprite_frame.

#include <algorithm>
#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

// Turns the positions reported during a frame into marks over the map picture. radar_add_blip
// filters a report and packs it into an 8-byte record in game memory; radar_draw later scales the
// records to pixels, appends them to the display list and sets the count back to 0. The colour
// comes from player_colour_index when the blip is queued, so a record is complete before the draw.
// Arguments and results pass through the register context, with the fifth argument onward on the
// stack.
constexpr uint32_t kColourCheat = 10;
constexpr uint32_t kPortColourMode = 6;
constexpr uint32_t kPortsMode = 1;
constexpr uint32_t kArrowPicture = 0x801168D0;
constexpr uint32_t kRadarScale = 0x80073D3C;
constexpr uint32_t kRadarShade = 0x00000096;
// These bits share a halfword with the colour index, which runs from 0 to 5, so they must stay
// clear of its low bits. 0x8101 is a blinking arrow in colour 1.
constexpr uint16_t kBlinking = 0x100;
constexpr uint16_t kLarge = 0x4000;
constexpr uint16_t kArrow = 0x8000;

// The two scales are addresses of constants that are read at draw time, not the scales themselves.
struct ArrowImage {
    uint32_t image, scale_x, scale_y;
};

// One entry per 0x2000 of heading, starting at 0x1000; the last wraps over 0.
constexpr std::array<ArrowImage, 8> kArrows = {{{0x8011DD00, 0x80073D40, 0x80073D44},
                                                {0x8011DCC8, 0x80073D48, 0x80073D48},
                                                {0x8011DD00, 0x80073D4C, 0x80073D4C},
                                                {0x8011DC90, 0x80073D50, 0x80073D50},
                                                {0x8011DD00, 0x80073D54, 0x80073D58},
                                                {0x8011DCC8, 0x80073D5C, 0x80073D60},
                                                {0x8011DD00, 0x80073D64, 0x80073D64},
                                                {0x8011DC90, 0x80073D68, 0x80073D6C}}};

// Subtracting 0x1000 in 16 bits moves the first sector to 0, and the top three bits are then an
// index from 0 to 7. 0x2FFF becomes 0x1FFF and picks entry 0, 0x3000 picks entry 1, and 0x0800
// wraps to 0xF800 and picks entry 7.
const ArrowImage& arrow_of(uint16_t heading) {
    return kArrows[((static_cast<uint32_t>(heading) + 0x10000 - 0x1000) & 0xFFFF) >> 13];
}

// The caller keeps the last appended mode in current, so a run of similar blips shares one setup
// command.
void use_mode(uint8_t* rdram, RegisterContext* ctx, uint32_t cell, uint32_t& current, uint32_t mode) {
    if (current == mode) return;
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, mode});
    current = mode;
}

void fill_rect(uint8_t* rdram, uint32_t cell, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The 12-bit fields hold two fraction bits and no sign. Negative values become 0 because the
    // mask alone would turn -1 into 0xFFC, a position far to the right or bottom.
    auto fixed = [](int32_t v) { return (static_cast<uint32_t>(v < 0 ? 0 : v) << 2) & 0xFFF; };
    emit_at(rdram, cell, 0xF6000000 | fixed(right) << 12 | fixed(bottom), fixed(left) << 12 | fixed(top));
}

// Read as signed, so a halfword from 0x8000 up arrives negative and fails the size test in edge().
int16_t width_of(const uint8_t* rdram, uint32_t picture) { return kiln::reads16(rdram, picture + 2); }
int16_t height_of(const uint8_t* rdram, uint32_t picture) { return kiln::reads16(rdram, picture + 4); }

// A run of edge pieces from `from` while below `to` - size, then one piece ending at `to`.
template <typename Draw>
void edge(int32_t from, int32_t to, int32_t size, Draw draw) {
    // A piece without size would never advance.
    if (size > 0) {
        // The strict comparison leaves the last place to the end piece, so an exact fit draws
        // nothing twice: 10 to 30 with size 10 gives a run piece at 10 and the end piece at 20.
        for (int32_t c = from; c < to - size; c += size) draw(c, true);
    }
    draw(to - size, false);
}

}  // namespace

// Leaves a colour index from 0 to 5 in the result register, 0 being neutral. In the game types
// that game_type_in_7_14 accepts, the player number picks the colour directly; otherwise the
// player is first matched to a port.
[[gnu::noinline, gnu::noipa]] void player_colour_index(uint8_t* rdram, RegisterContext* ctx) {
    const auto player = static_cast<int32_t>(a(ctx, 0));
    const bool cheat = get_cheat_value(kColourCheat) != 0;
    if (game_type_in_7_14(rdram, ctx)) {
        // With a single player, the others move up one index: player 1 gets index 2 and so colour
        // 3, while player 0 keeps colour 1.
        const int32_t index = player + (player != 0 && player_count(rdram) == 1 ? 1 : 0);
        if (index < 0 || index > 4) return ret(ctx, 0);
        return ret(ctx, cheat ? 5 : static_cast<uint32_t>(index) + 1);
    }
    if (player < 0 || player >= 4) return ret(ctx, 0);
    int32_t port = -1;
    // A player number is a rank among the ports with a non-zero setting, not a port number. With
    // settings 3, 0, 2, 4, player 1 is on port 2.
    for (int32_t q = 0, seen = 0; q < 4; ++q) {
        if (kiln::read32(rdram, kSlotTeamSetting + 4 * static_cast<uint32_t>(q)) == 0) continue;
        if (seen++ == player) {
            port = q;
            break;
        }
    }
    // Callers ask only for joined players; a player without a port gets the neutral colour.
    if (port < 0) return ret(ctx, 0);
    // Tested before the cheat, so the cheat does not change the colours in this mode.
    if (kiln::read32(rdram, kGameModeSetting) == kPortColourMode) {
        constexpr std::array<uint32_t, 3> kByPort = {1, 3, 4};
        return ret(ctx, port < 3 ? kByPort[static_cast<uint32_t>(port)] : 5);
    }
    if (cheat) return ret(ctx, 5);
    // The setting belongs to the port found above. Sides 1 and 5 share colour 5, sides 2 and 6
    // share colour 3, and a value past the table gives 0.
    const uint32_t side = kiln::read32(rdram, kSlotTeamSetting + 4 * static_cast<uint32_t>(port));
    constexpr std::array<uint32_t, 7> kBySide = {0, 5, 3, 1, 4, 5, 3};
    ret(ctx, side < kBySide.size() ? kBySide[side] : 0);
}

[[gnu::noinline, gnu::noipa]] void radar_add_blip(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t x = a(ctx, 0), z = a(ctx, 1), heading = a(ctx, 2);
    const uint32_t hidden = a(ctx, 3) & 0xFFFF;
    const uint32_t player = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t style_word = kiln::stack_arg_u32(rdram, ctx, 5);
    // Bit 15 means blinking here but arrow in the stored flags, so the word is translated and not
    // copied. Style word 0x8001 with colour 1 is stored as 0x8101.
    const uint32_t style = style_word & 0x7FFF;
    const bool blink = (style_word & 0x8000) != 0;
    if (submode(rdram) != kPlaySubmode) return;
    if (kiln::read32(rdram, kGameModeSetting) == kPortsMode && kiln::read16(rdram, kRadarFlags) == 0 &&
        kiln::read16(rdram, kRadarFlags + 2) == 0 && player == 0) {
        return;
    }
    if (hidden != 0) return;
    const uint32_t i = kiln::read16(rdram, kBlipCount);
    // The queue ends where the pak message begins; later blips of the frame are dropped.
    if (i >= kBlipCapacity) return;
    // The arguments were copied to locals at the top because this call passes its own argument in
    // the same registers.
    uint32_t flags = call_at_u32(rdram, ctx, kPlayerColourIndex, {player});
    if (style == 1) flags |= kArrow;
    if (style == 2) flags |= kLarge;
    if (blink) flags |= kBlinking;
    const uint32_t blip = kBlips + 8 * i;
    // Positions keep their low 16 bits, and radar_draw reads them back as signed.
    kiln::write16(rdram, blip, static_cast<uint16_t>(x));
    kiln::write16(rdram, blip + 2, static_cast<uint16_t>(z));
    kiln::write16(rdram, blip + 4, static_cast<uint16_t>(heading));
    kiln::write16(rdram, blip + 6, static_cast<uint16_t>(flags));
    kiln::write16(rdram, kBlipCount, static_cast<uint16_t>(i + 1));
}

[[gnu::noinline, gnu::noipa]] void radar_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const UiScreen screen = screen_at(rdram, a(ctx, 1));
    const UiElement element = element_at(rdram, a(ctx, 2));
    // Runs before the nested calls, so the hook still finds the cell in the first argument
    // register.
    hook_begin_hud_screen(rdram, ctx);
    const uint32_t picture = kiln::read32(rdram, kCellTable + 0x14);
    const int32_t width = kiln::read16(rdram, picture + 2);
    const int32_t height = kiln::read16(rdram, picture + 4);
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 4});
    emit_at(rdram, cell, kSetPrimColour, kRadarShade);
    const uint32_t scale = kiln::read32(rdram, kRadarScale);
    draw_picture(rdram, ctx, cell, picture, element.x(), element.y(), scale, scale);
    if (player_count(rdram) <= 2) {
        // The frame routine takes its height as a fifth argument, which needs stack space beyond
        // the 16 bytes that belong to the four register arguments.
        kiln::StackFrame frame(ctx, 0x18);
        call_at(rdram, ctx, kUiDrawSpriteFrame, {cell, sx(element.x()), sx(element.y()), sx(width), sx(height)});
    }
    const auto origin_x = static_cast<int32_t>(kiln::reads16(rdram, kCellTable));
    const auto origin_z = static_cast<int32_t>(kiln::reads16(rdram, kCellTable + 2));
    const float map_scale = kiln::readf32(rdram, kCellTable + 0x10);
    // Read once before the loop, so the blinking blips vanish and return together.
    const bool blink_off = kiln::readf32(rdram, kBlinkTimer) > 0.0f;
    const uint32_t count = std::min<uint32_t>(kiln::read16(rdram, kBlipCount), kBlipCapacity);
    // 0 matches neither mode used below, so the first visible blip appends its setup.
    uint32_t mode = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t blip = kBlips + 8 * i;
        const uint16_t flags = kiln::read16(rdram, blip + 6);
        // The difference is taken in 32 bits, so distant positions cannot wrap. With origin 100
        // and scale 0.5, x 102 lands on pixel 1.
        const int32_t px = kiln::trunc_w(static_cast<float>(kiln::reads16(rdram, blip) - origin_x) * map_scale);
        const int32_t pz = kiln::trunc_w(static_cast<float>(kiln::reads16(rdram, blip + 2) - origin_z) * map_scale);
        // The test covers the blip's own pixel; an arrow or rectangle near the border can still
        // reach past the picture.
        if (((flags & kBlinking) != 0 && blink_off) || px < 0 || pz < 0 || px >= width || pz >= height) continue;
        const int32_t bx = screen.x() + element.x() + px;
        const int32_t by = screen.y() + element.y() + pz;
        const uint32_t colour = table_colour(rdram, flags, 0xFF);
        if ((flags & kArrow) != 0) {
            const ArrowImage& arrow = arrow_of(kiln::read16(rdram, blip + 4));
            emit_at(rdram, cell, kSetPrimColour, colour);
            // The arrows share one picture record, so the image must be replaced before each draw.
            kiln::write32(rdram, kArrowPicture + 0xC, arrow.image);
            use_mode(rdram, ctx, cell, mode, 2);
            draw_picture(rdram, ctx, cell, kArrowPicture, bx - 4, by - 4, kiln::read32(rdram, arrow.scale_x),
                         kiln::read32(rdram, arrow.scale_y));
        } else {
            use_mode(rdram, ctx, cell, mode, 3);
            emit_at(rdram, cell, kSetPrimColour, colour);
            // A large blip grows by one pixel to the left and top while its lower-right corner
            // stays put.
            const int32_t grow = (flags & kLarge) != 0 ? 1 : 0;
            fill_rect(rdram, cell, bx - grow, by - grow, bx + 2, by + 2);
        }
    }
    // Blips skipped above are dropped too. Without this reset the queue would stay full and new
    // reports would be refused.
    kiln::write16(rdram, kBlipCount, 0);
    hook_end_hud_screen(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void ui_draw_sprite_frame(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const int32_t x = static_cast<int16_t>(a(ctx, 1));
    const int32_t y = static_cast<int16_t>(a(ctx, 2));
    const int32_t w = static_cast<int16_t>(a(ctx, 3));
    const int32_t h = static_cast<int16_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 1});
    auto piece = [&](uint32_t picture, int32_t px, int32_t py, uint32_t scale_at) {
        const uint32_t scale = kiln::read32(rdram, scale_at);
        draw_picture(rdram, ctx, cell, picture, static_cast<int16_t>(px), static_cast<int16_t>(py), scale, scale);
    };
    constexpr uint32_t kTop = 0x801175B8, kBottom = 0x801175D4, kLeft = 0x801175F0, kRight = 0x8011760C;
    // Neighbouring edges share scale constants: the one for the top's end piece also serves the
    // bottom's run, so changing a constant can affect two edges.
    edge(x, x + w, width_of(rdram, kTop),
         [&](int32_t c, bool run) { piece(kTop, c, y - 2, run ? 0x80073CF0 : 0x80073CF4); });
    edge(x, x + w, width_of(rdram, kBottom),
         [&](int32_t c, bool run) { piece(kBottom, c, y + h, run ? 0x80073CF4 : 0x80073CF8); });
    edge(y, y + h, height_of(rdram, kLeft),
         [&](int32_t r, bool run) { piece(kLeft, x - 2, r, run ? 0x80073CF8 : 0x80073CFC); });
    edge(y, y + h, height_of(rdram, kRight),
         [&](int32_t r, bool run) { piece(kRight, x + w, r, run ? 0x80073CFC : 0x80073D00); });
    // The corners come last, so they are drawn over the ends of the edges.
    piece(0x80117660, x - 3, y - 4, 0x80073D00);
    piece(0x80117628, x + w, y - 3, 0x80073D00);
    piece(0x8011767C, x - 2, y + h, 0x80073D00);
    piece(0x80117644, x + w, y + h, 0x80073D00);
}

}  // namespace game
