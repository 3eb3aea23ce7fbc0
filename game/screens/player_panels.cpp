// The per-player panel screens of a match and the message lines each player's region shows.
#include "screens/match_screens.hpp"
// Its part of that header: player_panel_screen, player_panel_set_content, menu_player_entry and 15 more.

#include <algorithm>
#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

constexpr uint32_t kPanelTeamFirst = 0x8011ED48;
constexpr uint32_t kPanelTeamOther = 0x8011EE18;
constexpr uint32_t kContentSlot = 0x18;
constexpr uint32_t kContentSlotTeam = 0x38;
constexpr uint32_t kMessageScreens = 0x8011E75C;  // 64 bytes per layout
constexpr std::array<uint32_t, 7> kMessageTextWords = {0x8011E6B8, 0x8011E6B8, 0x8011E6C0, 0x8011E6C8,
                                                       0x8011E6D0, 0x8011E6D8, 0x8011E6E0};
constexpr uint32_t kMessageBehaviours = 0x8011E678;  // 16 bytes per player
constexpr uint8_t kLineEnd = '<';

struct Panel {
    uint32_t screen;
    uint32_t close_request;  // 0: none reported
};

uint32_t close_request(uint32_t region) { return kCloseRequests + region; }

// Whether a slot of the screen table in use holds the screen.
bool in_table(uint8_t* rdram, uint32_t screen) {
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const UiScreenSlot s = ui_slot(rdram, n);
        if (s.flags() != 0 && s.screen() == screen) return true;
    }
    return false;
}
uint32_t gate(uint32_t player) { return kGates + 2 * player; }

// The panel of a player; the request byte is reported as the game's table says, even for player 0
// without a panel.
Panel panel_of(uint8_t* rdram, RegisterContext* ctx, int32_t player) {
    if (game_type_in_7_14(rdram, ctx)) {
        return player == 0 ? Panel{kPanelTeamFirst, close_request(0)} : Panel{kPanelTeamOther, close_request(1)};
    }
    const int32_t n = player_count(rdram);
    switch (player) {
        case 0:
            if (n >= 1 && n <= 3) return {0x8011EEB8, close_request(0)};
            if (n == 4) return {0x8011EFF8, close_request(0)};
            return {0, close_request(0)};
        case 1:
            if (n == 2) return {0x8011EF58, close_request(1)};
            if (n == 3) return {0x8011F138, close_request(2)};
            if (n == 4) return {0x8011F098, close_request(1)};
            return {0, 0};
        case 2:
            if (n == 3) return {0x8011F1D8, close_request(3)};
            if (n == 4) return {0x8011F138, close_request(2)};
            return {0, 0};
        case 3:
            return {0x8011F1D8, close_request(3)};
        default:
            return {0, 0};
    }
}

// Asks the routine itself, so that a mod's replacement of it is seen by every caller.
Panel ask_panel(uint8_t* rdram, RegisterContext* ctx, int32_t player) {
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t word = frame.base() + 0x10;
    kiln::write32(rdram, word, 0);
    const uint32_t screen = call_at_u32(rdram, ctx, kPlayerPanelScreen, {sx(player), word});
    return {screen, kiln::read32(rdram, word)};
}

// The data word of the panel's content element, or 0 when the player has no panel.
uint32_t content_slot(uint8_t* rdram, RegisterContext* ctx, int32_t player) {
    const Panel p = ask_panel(rdram, ctx, player);
    const uint32_t list = p.screen != 0 ? screen_at(rdram, p.screen).elements() : 0;
    if (list == 0) return 0;
    return list + (game_type_in_7_14(rdram, ctx) ? kContentSlotTeam : kContentSlot);
}

void clear_panel(uint8_t* rdram, RegisterContext* ctx, int32_t player) {
    if (const uint32_t slot = content_slot(rdram, ctx, player); slot != 0) kiln::write32(rdram, slot, 0);
    kiln::write32(rdram, kPanelEntries + 16 * static_cast<uint32_t>(player) + 8, 0);
}

void panel_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t region) {
    ret(ctx, kiln::read8(rdram, close_request(region)) != 0 ? 1 : 0);
}

uint32_t message_layout(int32_t player, int32_t n) {
    switch (player) {
        case 1:
            return n == 4 ? 4 : n == 3 ? 5 : 2;
        case 2:
            return n == 4 ? 5 : 6;
        case 3:
            return 6;
        default:
            return n == 2 || n == 3 ? 1 : n == 4 ? 3 : 0;
    }
}

// Start of line `line` of a message text (the byte after the separators of the lines before it).
uint32_t line_start(const uint8_t* rdram, uint32_t text, uint32_t line) {
    uint32_t at = text;
    const uint32_t end = text + kMessageChars + 4;
    for (uint32_t k = 0; k < line; ++k) {
        while (at < end && kiln::read8(rdram, at) != kLineEnd && kiln::read8(rdram, at) != 0) ++at;
        if (at < end && kiln::read8(rdram, at) == kLineEnd) ++at;
    }
    return at;
}

void remove_line(uint8_t* rdram, uint32_t record, uint32_t line, uint32_t count) {
    const uint32_t text = record + kMessageText;
    const uint32_t end = text + kMessageChars + 4;
    const uint32_t from = line_start(rdram, text, line);
    uint32_t next = from;
    while (next < end && kiln::read8(rdram, next) != kLineEnd && kiln::read8(rdram, next) != 0) ++next;
    if (next < end && kiln::read8(rdram, next) == kLineEnd) ++next;
    // The rest of the text moves down with its NUL.
    uint32_t to = from;
    while (next < end) {
        const uint8_t c = kiln::read8(rdram, next++);
        kiln::write8(rdram, to++, c);
        if (c == 0) break;
    }
    for (uint32_t k = line; k + 1 < count && k + 1 < kMessageLines; ++k) {
        kiln::writef32(rdram, record + 4 + 4 * k, kiln::readf32(rdram, record + 4 + 4 * (k + 1)));
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void player_panel_screen(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t player = player_arg(ctx, 0);
    const uint32_t word = a(ctx, 1);
    const Panel p = panel_of(rdram, ctx, player);
    if (p.close_request != 0) kiln::write32(rdram, word, p.close_request);
    ret(ctx, p.screen);
}

[[gnu::noinline, gnu::noipa]] void player_panel_set_content(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t content = a(ctx, 0);
    const int32_t player = player_arg(ctx, 1);
    if (!below_count(rdram, player) || submode(rdram) != kPlaySubmode) return;
    if (const uint32_t slot = content_slot(rdram, ctx, player); slot != 0) kiln::write32(rdram, slot, content);
}

[[gnu::noinline, gnu::noipa]] void menu_player_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word_a = a(ctx, 0), word_b = a(ctx, 1);
    const int32_t player = player_arg(ctx, 2);
    if (submode(rdram) != kPlaySubmode || !below_count(rdram, player)) return;
    const uint32_t entry = kPanelEntries + 16 * static_cast<uint32_t>(player);
    kiln::write32(rdram, entry, word_a);
    kiln::write32(rdram, entry + 8, word_b);
}

[[gnu::noinline, gnu::noipa]] void player_panel_clear(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t player = player_arg(ctx, 0);
    if (!below_count(rdram, player)) return;
    clear_panel(rdram, ctx, player);
}

[[gnu::noinline, gnu::noipa]] void player_panel_show(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t player = player_arg(ctx, 0);
    if (!below_count(rdram, player)) return;
    clear_panel(rdram, ctx, player);
    const Panel p = ask_panel(rdram, ctx, player);
    // An open panel (byte 0) is neither opened again nor hides the HUD again.
    if (p.close_request == 0 || kiln::read8(rdram, p.close_request) == 0) return;
    kiln::write8(rdram, p.close_request, 0);
    if (player >= 0 && player < 4) kiln::write16(rdram, gate(static_cast<uint32_t>(player)), 1);
    if (p.screen != 0) open_screen(rdram, ctx, p.screen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void player_menu_close(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t player = player_arg(ctx, 0);
    const Panel p = ask_panel(rdram, ctx, player);
    if (p.close_request != 0) kiln::write8(rdram, p.close_request, 1);
    if (player >= 0 && player < 4) kiln::write16(rdram, gate(static_cast<uint32_t>(player)), 0);
}

[[gnu::noinline, gnu::noipa]] void player_panel_frame_0(uint8_t* rdram, RegisterContext* ctx) {
    panel_frame(rdram, ctx, 0);
}
[[gnu::noinline, gnu::noipa]] void player_panel_frame_1(uint8_t* rdram, RegisterContext* ctx) {
    panel_frame(rdram, ctx, 1);
}
[[gnu::noinline, gnu::noipa]] void player_panel_frame_2(uint8_t* rdram, RegisterContext* ctx) {
    panel_frame(rdram, ctx, 2);
}
[[gnu::noinline, gnu::noipa]] void player_panel_frame_3(uint8_t* rdram, RegisterContext* ctx) {
    panel_frame(rdram, ctx, 3);
}

[[gnu::noinline, gnu::noipa]] void ui_result_close_tree(uint8_t*, RegisterContext* ctx) { ret(ctx, 3); }
[[gnu::noinline, gnu::noipa]] void ui_result_close_tree_2(uint8_t*, RegisterContext* ctx) { ret(ctx, 3); }

[[gnu::noinline, gnu::noipa]] void player_message_post(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = a(ctx, 0) & 0xFFFF;
    const uint32_t source = a(ctx, 1);
    const uint32_t lifetime = a(ctx, 2) & 0xFFFF;
    if (player >= view_count(rdram)) return;
    const uint32_t record = kMessages + kMessageSize * player;
    const uint32_t count = kiln::read16(rdram, record);
    if (count >= kMessageLines) return;
    uint32_t at = record + kMessageText;
    uint32_t n = 0;
    for (uint32_t line = 0; line < count; ++line) {
        if (kiln::read8(rdram, at) == kLineEnd) ++at;
        while (n < kMessageChars && kiln::read8(rdram, at) != kLineEnd) {
            ++at;
            ++n;
        }
        if (n >= kMessageChars) {
            kiln::write8(rdram, at, 0);
            return;
        }
    }
    if (n != 0) {
        kiln::write8(rdram, at++, kLineEnd);
        ++n;
    }
    for (uint32_t from = source; n < kMessageChars; ++from, ++n) {
        const uint8_t c = kiln::read8(rdram, from);
        if (c == 0) break;
        kiln::write8(rdram, at++, c);
    }
    kiln::write8(rdram, at, kLineEnd);
    kiln::write8(rdram, at + 1, 0);
    kiln::writef32(rdram, record + 4 + 4 * count, static_cast<float>(lifetime));
    kiln::write16(rdram, record, static_cast<uint16_t>(count + 1));
    if (count + 1 != 1) return;
    const uint32_t layout = message_layout(player > 3 ? 0 : static_cast<int32_t>(player), player_count(rdram));
    const uint32_t screen = kMessageScreens + 64 * layout;
    kiln::write32(rdram, kMessageTextWords[layout], record + kMessageText);
    const uint32_t list = screen_at(rdram, screen).elements();
    if (player <= 3 && list != 0) kiln::write32(rdram, list + 0x1C, kMessageBehaviours + 16 * player);
    // The screen is a root, and the table does not close a root for its per-frame routine's 1: once
    // the last line has gone it stays open, drawing nothing. Opened again for each later burst, it
    // would take a slot every time, until a long match has filled the table and the pause's screens
    // find none: the match then waits in the pause for a menu that never opened. The open screen
    // shows the new lines, its scripts started again as an opening starts them.
    if (in_table(rdram, screen)) {
        call_at(rdram, ctx, kUiScreenRestartScripts, {screen});
        return;
    }
    open_screen(rdram, ctx, screen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void player_messages_age(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = a(ctx, 0);
    const float step = ui_step(rdram);
    uint32_t count = std::min<uint32_t>(kiln::read16(rdram, record), kMessageLines);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = record + 4 + 4 * i;
        const float left = kiln::readf32(rdram, at) - step;
        kiln::writef32(rdram, at, left);
        if (left < 0.0f) {
            // The line that moves into slot i is aged only in the next frame.
            remove_line(rdram, record, i, count);
            --count;
            kiln::write16(rdram, record, static_cast<uint16_t>(count));
        }
    }
    ret(ctx, count == 0 ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void player_messages_frame_0(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kPlayerMessagesAge, {kMessages});
}
[[gnu::noinline, gnu::noipa]] void player_messages_frame_1(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kPlayerMessagesAge, {kMessages + kMessageSize});
}
[[gnu::noinline, gnu::noipa]] void player_messages_frame_2(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kPlayerMessagesAge, {kMessages + 2 * kMessageSize});
}
[[gnu::noinline, gnu::noipa]] void player_messages_frame_3(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kPlayerMessagesAge, {kMessages + 3 * kMessageSize});
}

}  // namespace game
