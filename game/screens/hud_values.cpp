// The HUD screens of a match: opening them once per match with their elements pointed at the value
// records, the setters that gameplay calls for each player's slots, and the bar of each player.
#include "screens/match_screens.hpp"
// Its part of that header: hud_screens_open, radar_screen_open, func_800C8F00 and 7 more.

#include <array>
#include <span>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

// Screen records are told apart by address: hud_screens_open compares against this one, because
// only the one-view screen has a slot C element to wire.
constexpr uint32_t kOneViewScreen = 0x8011DFE4;
constexpr uint32_t kOneViewSlotC = 0x8011DFB8;
// This word holds the address of the radar element, so it takes one more read before the element
// can be moved.
constexpr uint32_t kRadarElementWord = 0x8011DDB0;
// Holds the address of the radar picture, whose halfwords at +2 and +4 are its width and height.
constexpr uint32_t kRadarPictureWord = 0x80397804;
// In this mode hud_screens_open returns without opening anything.
constexpr uint32_t kSequenceMode = 10;
constexpr uint16_t kFormatU16Centred = 0x32;
constexpr uint16_t kFormatS32Right = 0x11;
// The scale is the bar length at a ratio of 1. It is read from game memory at each computation.
constexpr uint32_t kBarScaleFew = 0x80073EE4;   // f32, fewer than two players
constexpr uint32_t kBarScaleMany = 0x80073EE8;  // f32
// Ratios below kBarLow take colour 1, those from there up to but not including kBarMiddle take 2,
// and the rest take 3.
constexpr uint32_t kBarLow = 0x80073EF0;        // f64
constexpr uint32_t kBarMiddle = 0x80073EF8;     // f64

// A HUD screen and the data words of its bar, slot B, slot B icon, slot A and slot A icon elements.
struct HudScreen {
    uint32_t screen;
    // The order must match the records array in hud_screens_open, which pairs the two by index.
    std::array<uint32_t, 5> words;
};

constexpr HudScreen kOneView = {kOneViewScreen, {0x8011DF18, 0x8011DF58, 0x8011DF68, 0x8011DF98, 0x8011DFA8}};
constexpr HudScreen kTwoViews0 = {0x8011E0E4, {0x8011E028, 0x8011E068, 0x8011E078, 0x8011E0A8, 0x8011E0B8}};
constexpr HudScreen kTwoViews1 = {0x8011E1E4, {0x8011E128, 0x8011E168, 0x8011E178, 0x8011E1A8, 0x8011E1B8}};
// Used by player 0 when there are four views. With three views player 0 starts at kQuarter1
// instead, so a quarter screen's player depends on the count.
constexpr HudScreen kFourViews0 = {0x8011E2B4, {0x8011E228, 0x8011E248, 0x8011E258, 0x8011E278, 0x8011E288}};
constexpr HudScreen kQuarter1 = {0x8011E384, {0x8011E2F8, 0x8011E318, 0x8011E328, 0x8011E348, 0x8011E358}};
constexpr HudScreen kQuarter2 = {0x8011E454, {0x8011E3C8, 0x8011E3E8, 0x8011E3F8, 0x8011E418, 0x8011E428}};
constexpr HudScreen kQuarter3 = {0x8011E524, {0x8011E498, 0x8011E4B8, 0x8011E4C8, 0x8011E4E8, 0x8011E4F8}};

// The HUD screens of a count of views (or of players), in player order.
std::span<const HudScreen> hud_row(uint32_t count) {
    // The arrays are static because the returned span points into them and must outlive the call.
    static constexpr std::array<HudScreen, 1> kOne = {kOneView};
    static constexpr std::array<HudScreen, 2> kTwo = {kTwoViews0, kTwoViews1};
    static constexpr std::array<HudScreen, 3> kThree = {kQuarter1, kQuarter2, kQuarter3};
    static constexpr std::array<HudScreen, 4> kFour = {kFourViews0, kQuarter1, kQuarter2, kQuarter3};
    switch (count) {
        case 2:
            return kTwo;
        case 3:
            return kThree;
        case 4:
            return kFour;
        // A count outside 2 to 4, 0 included, gets the one-view row, so the span is never empty
        // and row[0] can be read.
        default:
            return kOne;
    }
}

// Kinds 0 to 7 share one icon. A result of 0 means no icon, as for kind 11 or -1.
uint32_t slot_a_icon(int32_t kind) {
    if (kind >= 0 && kind <= 7) return 0x80117414;
    switch (kind) {
        case 8:
            return 0x80117430;
        case 9:
            return 0x8011736C;
        case 10:
            return 0x80117468;
        default:
            return 0;
    }
}

uint32_t slot_b_icon(int32_t kind) {
    static constexpr std::array<uint32_t, 16> kIcons = {
        0x80117468, 0x8011736C, 0x80117334, 0x80117350, 0x801173A4, 0x801173DC, 0x801174A0, 0x801174BC,
        0x80117484, 0x80117388, 0x80117430, 0x801174D8, 0x8011744C, 0x801173C0, 0x80117350, 0x801174F4};
    // The range is tested while kind is still signed, so a negative kind cannot become a huge
    // index. Kind 5 reads entry 3 and kind 16 reads entry 14, which hold the same icon.
    return kind >= 2 && kind <= 17 ? kIcons[static_cast<uint32_t>(kind - 2)] : 0;
}

uint32_t level_icon(int32_t level) {
    switch (level) {
        case 4:
            return 0x80117708;
        case 2:
            return 0x80117794;
        case 6:
            return kFirstSideIcon;
        case 12:
            return 0x801176EC;
        default:
            return 0;
    }
}

// The icon depends on the game type first. Types 13, 14 and 7 go on to the level, and a level
// without an entry in level_icon gives 0.
uint32_t mode_icon(const uint8_t* rdram) {
    const int32_t level = kiln::reads32(rdram, kLevelIndex);
    switch (game_type(rdram)) {
        case 0:
        case 8:
            return kCountIcon;
        case 2:
            return kFirstSideIcon;
        case 13:
        case 14:
            return level_icon(level);
        case 7:
            // Type 7 has an icon only while a match limit is set: level 2 gives 0 with limit 0,
            // and 0x80117794 with limit 5.
            return kiln::read32(rdram, kMatchLimit) == 0 ? 0 : level_icon(level);
        default:
            return 0;
    }
}

// A number record takes 8 bytes per player: the value word at +0 and the format halfword at +4.
void set_number(uint8_t* rdram, uint32_t record, uint32_t value, uint16_t format) {
    kiln::write32(rdram, record, value);
    kiln::write16(rdram, record + 4, format);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void hud_screens_open(uint8_t* rdram, RegisterContext* ctx) {
    // The mode test comes before the latch is set, so a call during a sequence leaves the latch at
    // 0 and a later call can still open the screens.
    if (kiln::read16(rdram, kHudLatch) != 0 || kiln::read32(rdram, kGameModeSetting) == kSequenceMode) return;
    kiln::write16(rdram, kHudLatch, 1);
    call_at(rdram, ctx, kRadarScreenOpen);
    const std::span<const HudScreen> row = hud_row(view_count(rdram));
    for (uint32_t p = 0; p < row.size(); ++p) {
        // The strides are the record sizes: 12 bytes for a bar, 8 for a slot and 4 for an icon.
        // For player 1 the bar is kBars + 12 and slot A is kSlotA + 8.
        const std::array<uint32_t, 5> records = {kBars + 12 * p, kSlotB + 8 * p, kSlotBIcon + 4 * p, kSlotA + 8 * p,
                                                 kSlotAIcon + 4 * p};
        for (uint32_t k = 0; k < records.size(); ++k) kiln::write32(rdram, row[p].words[k], records[k]);
        if (row[p].screen == kOneViewScreen) kiln::write32(rdram, kOneViewSlotC, kSlotC);
        // The first word of a screen receives the address of its player's gate, a halfword, hence
        // the step of 2.
        kiln::write32(rdram, row[p].screen, kGates + 2 * p);
    }
    // A second loop, so that all screens of the row are wired before the first of them opens.
    for (const HudScreen& s : row) open_screen(rdram, ctx, s.screen, 0, 1);
}

// Places the radar from the size of its picture and the player count, empties the blip list by
// zeroing its count, then opens the screen. The position is written before opening.
[[gnu::noinline, gnu::noipa]] void radar_screen_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t picture = kiln::read32(rdram, kRadarPictureWord);
    const uint32_t width = kiln::read16(rdram, picture + 2);
    const uint32_t height = kiln::read16(rdram, picture + 4);
    const UiElement radar = element_at(rdram, kiln::read32(rdram, kRadarElementWord));
    int32_t x = 0, y = 0;
    switch (player_count(rdram)) {
        case 1:
            x = 30;
            // Keeps the bottom edge at 208 whatever the height: a picture 40 high gets y = 168.
            // The cast makes the subtraction signed.
            y = 208 - static_cast<int32_t>(height);
            // With the third count beside it the radar moves right of it.
            if (find_by_data(rdram, screen_at(rdram, kOneViewScreen).elements(), kSlotC) != 0) {
                x = static_cast<int32_t>(width) + 25;
            }
            break;
        case 2:
            x = 30;
            y = 120 - static_cast<int32_t>(height / 2);
            break;
        // Three or more players, and any count not handled above, centre the picture on (160,
        // 120).
        default:
            x = 160 - static_cast<int32_t>(width / 2);
            y = 120 - static_cast<int32_t>(height / 2);
            break;
    }
    radar.set_x(static_cast<int16_t>(x));
    radar.set_y(static_cast<int16_t>(y));
    kiln::write16(rdram, kBlipCount, 0);
    open_screen(rdram, ctx, kRadarScreen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void func_800C8F00(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t value = a(ctx, 0);
    const int32_t player = player_arg(ctx, 1);
    const auto kind = static_cast<int32_t>(a(ctx, 2));
    // The player number becomes an offset into the records, so a player who is not below the count
    // must be dropped before the first write.
    if (!below_count(rdram, player)) return;
    const auto p = static_cast<uint32_t>(player);
    set_number(rdram, kSlotA + 8 * p, value, kFormatU16Centred);
    kiln::write32(rdram, kSlotAIcon + 4 * p, slot_a_icon(kind));
}

// Stores slot B's number and icon as the slot A setter does, then also switches the elements of
// the slot on that player's screen on or off by changing their kinds.
[[gnu::noinline, gnu::noipa]] void func_800C924C(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t value = a(ctx, 0);
    const int32_t player = player_arg(ctx, 1);
    const auto kind = static_cast<int32_t>(a(ctx, 2));
    if (!below_count(rdram, player)) return;
    const auto p = static_cast<uint32_t>(player);
    set_number(rdram, kSlotB + 8 * p, value, kFormatU16Centred);
    kiln::write32(rdram, kSlotBIcon + 4 * p, slot_b_icon(kind));
    const int32_t n = player_count(rdram);
    const std::span<const HudScreen> row = hud_row(static_cast<uint32_t>(n));
    // The row follows the player count here, not the view count. If the row is shorter than the
    // player number, its first screen is used.
    const uint32_t screen = p < row.size() ? row[p].screen : row[0].screen;
    const UiElement list = element_at(rdram, screen_at(rdram, screen).elements());
    // Without an element list there is nothing to switch, but the value and icon stored above
    // remain.
    if (list.addr == 0) return;
    // Only kind 0 hides the slot. A kind without an icon, such as 18, still shows the elements.
    const bool shown = kind != 0;
    if (n == 3 || n == 4) {
        // On these screens the slot's elements are numbers 3 to 5. Hiding overwrites their kinds
        // with 1, so showing them must write the kinds back from this table.
        constexpr std::array<uint8_t, 3> kKinds = {3, 8, 14};
        for (uint32_t k = 0; k < kKinds.size(); ++k)
            list.at(3 + static_cast<int32_t>(k)).set_kind(shown ? kKinds[k] : 1);
    } else {
        // The screens for other counts have one element more, of kind 10, and the slot starts at
        // element 4.
        constexpr std::array<uint8_t, 4> kKinds = {3, 10, 8, 14};
        for (uint32_t k = 0; k < kKinds.size(); ++k)
            list.at(4 + static_cast<int32_t>(k)).set_kind(shown ? kKinds[k] : 1);
    }
}

[[gnu::noinline, gnu::noipa]] void menu_player_table_c(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t value = a(ctx, 0);
    const int32_t player = player_arg(ctx, 1);
    if (!below_count(rdram, player)) return;
    set_number(rdram, kSlotC + 8 * static_cast<uint32_t>(player), value, kFormatS32Right);
}

// Fills the player's 16-byte bar source: the addresses of the maximum and current values, then the
// pair last drawn. hud_bar_update reads through the addresses, so later changes to the values need
// no new call.
[[gnu::noinline, gnu::noipa]] void menu_set_player_value(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t maximum = a(ctx, 0), current = a(ctx, 1);
    const int32_t player = player_arg(ctx, 2);
    if (!below_count(rdram, player)) return;
    const uint32_t source = kBarSources + 16 * static_cast<uint32_t>(player);
    kiln::write32(rdram, source, maximum);
    kiln::write32(rdram, source + 4, current);
    // The remembered pair becomes -1 and -1, so values such as 100 and 50 count as changed at the
    // next update and the bar is computed.
    kiln::write32(rdram, source + 8, 0xFFFFFFFF);
    kiln::write32(rdram, source + 12, 0xFFFFFFFF);
}

[[gnu::noinline, gnu::noipa]] void hud_set_mode_value(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t value = a(ctx, 0);
    const int32_t player = player_arg(ctx, 1);
    if (!below_count(rdram, player)) return;
    const auto p = static_cast<uint32_t>(player);
    kiln::write32(rdram, kModeValue + 4 * p, value);
    // The icon is chosen at the time of this call. A later change of level or limit shows only
    // after the next call.
    kiln::write32(rdram, kModeIcon + 4 * p, mode_icon(rdram));
}

[[gnu::noinline, gnu::noipa]] void hud_set_shared_value(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kSharedNumber, a(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void hud_player_values_clear(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t player = player_arg(ctx, 0);
    if (!below_count(rdram, player)) return;
    const auto p = static_cast<uint32_t>(player);
    // Only the value words of the slots are zeroed; their format halfwords stay.
    kiln::write32(rdram, kSlotA + 8 * p, 0);
    kiln::write32(rdram, kSlotB + 8 * p, 0);
    kiln::write32(rdram, kSlotC + 8 * p, 0);
    kiln::write32(rdram, kSlotAIcon + 4 * p, 0);
    kiln::write32(rdram, kSlotBIcon + 4 * p, 0);
    // Clearing the address of the current value is enough to empty the bar, since hud_bar_update
    // tests it before reading either value.
    kiln::write32(rdram, kBarSources + 16 * p + 4, 0);
}

// Takes the bar's element in the second argument, finds the player from the bar record it points
// at, and recomputes length and colour only when a value has changed.
[[gnu::noinline, gnu::noipa]] void hud_bar_update(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement element = element_at(rdram, a(ctx, 1));
    const uint32_t bar = element.data();
    // Inverts the 12-byte stride: kBars + 24 is player 2. An address that matches none of the
    // first three counts as player 3.
    const uint32_t p = bar == kBars ? 0 : bar == kBars + 12 ? 1 : bar == kBars + 24 ? 2 : 3;
    const uint32_t source = kBarSources + 16 * p;
    // Set before the early returns, so each path returns 0.
    ret(ctx, 0);
    const uint32_t current_at = kiln::read32(rdram, source + 4);
    if (current_at == 0) {
        kiln::write16(rdram, bar + 8, 0);
        return;
    }
    const int32_t maximum = kiln::reads32(rdram, kiln::read32(rdram, source));
    const int32_t current = kiln::reads32(rdram, current_at);
    // Both values must match the remembered pair to skip the work; the length and colour already
    // stored then stay.
    if (maximum == kiln::reads32(rdram, source + 8) && current == kiln::reads32(rdram, source + 12)) return;
    kiln::write32(rdram, source + 8, static_cast<uint32_t>(maximum));
    kiln::write32(rdram, source + 12, static_cast<uint32_t>(current));
    // A maximum of 0 would divide to infinity or NaN; such a bar is empty.
    const float ratio = maximum == 0 ? 0.0f : static_cast<float>(current) / static_cast<float>(maximum);
    const float scale = kiln::readf32(rdram, player_count(rdram) < 2 ? kBarScaleFew : kBarScaleMany);
    // The length goes to +8 of the bar record. With 20 of 100 and a scale of 60 it is 12.
    kiln::write16(rdram, bar + 8, static_cast<uint16_t>(float_to_unsigned(ratio * scale)));
    const double r = ratio;
    // Both comparisons are strict, so a ratio equal to a threshold takes the higher colour. An
    // empty bar has ratio 0 and takes colour 1 when kBarLow is positive.
    const uint8_t colour = r < kiln::readf64(rdram, kBarLow) ? 1 : r < kiln::readf64(rdram, kBarMiddle) ? 2 : 3;
    element.set_flags(colour);
}

}  // namespace game
