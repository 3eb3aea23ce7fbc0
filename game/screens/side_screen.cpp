// The side screen: one panel per controller port where humans choose a side and an option, and
// player 0 fills the remaining ports with computer players.
#include "screens/frontend.hpp"
// Its part of that header: side_screen_setup, side_panels_colour, side_panel_next and 10 more.

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

// Lets up to four ports choose a side and an option, with player 0 also handling the computer
// players' panels. side_screen_setup fills and opens the panels; the step and join handlers then
// change the per-port side, state and option words together with the texts that show them. The
// flow hangs on frontend::kUnconfirmed: setup sets it to the player count, confirming lowers it,
// unlocking raises it, and side_screen_frame closes the screen's children once it is zero.
// Handlers take the panel and element addresses from the register context and leave their result
// there.
constexpr std::array<uint32_t, 4> kPanels = {0x8011DAE4, 0x8011DB54, 0x8011DBC4, 0x8011DC34};
// These two halfwords hold the player count and mode of the last reset, so opening the screen
// again with the same settings keeps the sides and computer players already chosen.
constexpr uint32_t kSetUpPlayers = 0x8011DC82;  // u16
constexpr uint32_t kSetUpMode = 0x8011DC84;     // u16
constexpr uint32_t kEditingMasks = 0x8011D408;
constexpr uint32_t kEditingHandlers = 0x8011D424;
constexpr uint32_t kConfirmedHandlers = 0x8011D438;
constexpr uint32_t kHumanLabel = 0x8011D9E8;
constexpr uint32_t kComputerLabel = 0x8011D9F0;
constexpr uint32_t kNoSideLabel = 0x8011DA64;
constexpr uint32_t kWaitScreen = 0x8011D3EC;
constexpr uint32_t kAdvanceRate = 0x80073CE4;
constexpr uint32_t kTeamMode = 8;

uint32_t side_label(uint32_t side) {
    constexpr std::array<uint32_t, 7> kLabels = {kNoSideLabel, 0x8011DA28, 0x8011DA34, 0x8011DA1C,
                                                 0x8011DA40,   0x8011DA58, 0x8011DA4C};
    return side < kLabels.size() ? kLabels[side] : kNoSideLabel;
}

uint32_t option_label(uint32_t option) { return option == 1 ? 0x8011DA10 : option == 3 ? 0x8011DA04 : 0x8011D9FC; }

uint32_t side(const uint8_t* rdram, uint32_t port) { return kiln::read32(rdram, kSlotTeamSetting + 4 * port); }
void set_side(uint8_t* rdram, uint32_t port, uint32_t v) { kiln::write32(rdram, kSlotTeamSetting + 4 * port, v); }
// The state word is 0 for an empty port, 1 for a computer player and 2 for a human.
uint32_t state(const uint8_t* rdram, uint32_t port) { return kiln::read32(rdram, kSlotKindSetting + 4 * port); }
void set_state(uint8_t* rdram, uint32_t port, uint32_t v) { kiln::write32(rdram, kSlotKindSetting + 4 * port, v); }
bool team_mode(const uint8_t* rdram) { return kiln::read32(rdram, kGameModeSetting) == kTeamMode; }

// Whatever matches none of the first three addresses is taken as port 3, so callers must pass one
// of kPanels.
uint32_t port_of_panel(uint32_t panel) {
    for (uint32_t p = 0; p < 3; ++p) {
        if (kPanels[p] == panel) return p;
    }
    return 3;
}

UiElement panel_element(uint8_t* rdram, uint32_t panel, int32_t n) {
    return element_at(rdram, screen_at(rdram, panel).elements()).at(n);
}

// Judges by the panel's texts and not by the state word, so element 1's label and element 3's
// on/off text must be kept in step with the port.
bool empty_computer_panel(uint8_t* rdram, uint32_t panel) {
    return panel_element(rdram, panel, 1).data() == kComputerLabel &&
           panel_element(rdram, panel, 3).data() == ui::kTextOff;
}

// The cast keeps the sum in 16 bits. Lowering a count of 0 would give 65535 and hold the screen
// open, so a panel must be unlocked before it is confirmed again.
void add_unconfirmed(uint8_t* rdram, int32_t d) {
    kiln::write16(rdram, frontend::kUnconfirmed,
                  static_cast<uint16_t>(kiln::read16(rdram, frontend::kUnconfirmed) + d));
}

// In team mode both directions swap 5 and 6. Otherwise the sides form a ring of 1 to 4: forward
// from 4 gives 1, backward from 1 gives 4, and an unset 0 becomes 1 or 4.
uint32_t step_side(const uint8_t* rdram, uint32_t s, bool forward) {
    if (team_mode(rdram)) return s == 5 ? 6 : 5;
    if (forward) return s + 1 > 4 ? 1 : s + 1;
    return s == 0 || s - 1 == 0 ? 4 : s - 1;
}

// Takes a second step when no other joined port would be on a different side. With port 0 on side
// 3 and port 1 on 2, port 1 going forward reaches 3, matches port 0 and moves on to 4. In team
// mode the second step undoes the first, so two ports on 5 and 6 cannot change.
void change_side(uint8_t* rdram, RegisterContext* ctx, bool forward) {
    const uint32_t panel = a(ctx, 0);
    const UiElement e = element_at(rdram, a(ctx, 1));
    const uint32_t port = port_of_panel(panel);
    uint32_t s = step_side(rdram, side(rdram, port), forward);
    bool other_side = false;
    for (uint32_t q = 0; q < 4 && !other_side; ++q) {
        if (q == port) continue;
        const uint32_t st = state(rdram, q);
        other_side = (st == 1 || st == 2) && side(rdram, q) != s;
    }
    // One side for every joined port would leave nobody to fight.
    if (!other_side) s = step_side(rdram, s, forward);
    set_side(rdram, port, s);
    e.set_data(side_label(s));
    call_at(rdram, ctx, kSidePanelsColour);
    ret(ctx, 0);
}

// On a human's panel this cycles the option through 1 to 3. On a computer panel it switches the
// port on or off, and the direction makes no difference.
void join_or_option(uint8_t* rdram, RegisterContext* ctx, bool forward) {
    const uint32_t panel = a(ctx, 0);
    const UiElement e = element_at(rdram, a(ctx, 1));
    const uint32_t port = port_of_panel(panel);
    ret(ctx, 0);
    if (panel_element(rdram, panel, 1).data() != kComputerLabel) {
        const uint32_t at = frontend::kOptionWords + 4 * port;
        uint32_t option = kiln::read32(rdram, at);
        option = forward ? (option + 1 > 3 ? 1 : option + 1) : (option - 1 == 0 ? 3 : option - 1);
        kiln::write32(rdram, at, option);
        e.set_data(option_label(option));
        return;
    }
    if (e.data() == ui::kTextOff) {
        e.set_data(ui::kTextOn);
        set_state(rdram, port, 1);
        // A new computer player starts on port 0's side, so it is no opponent until its side is
        // changed.
        set_side(rdram, port, side(rdram, 0));
        e.at(1).set_data(side_label(side(rdram, port)));
        e.at(1).set_flags(0x10);
    } else if (e.data() == ui::kTextOn) {
        // A lone human must keep one computer opponent. With port 0 on side 3, port 1 on 2 and
        // port 2 on 3 there is one opponent, so port 1 stays on while port 2 can be switched off.
        if (player_count(rdram) == 1) {
            uint32_t opponents = 0;
            for (uint32_t q = 1; q < 4; ++q) opponents += state(rdram, q) == 1 && side(rdram, q) != side(rdram, 0);
            if (opponents <= 1 && side(rdram, port) != side(rdram, 0)) return;
        }
        e.set_data(ui::kTextOff);
        set_state(rdram, port, 0);
        set_side(rdram, port, 0);
        e.at(1).set_data(kNoSideLabel);
        e.at(1).set_flags(1);
    }
    call_at(rdram, ctx, kSidePanelsColour);
    ret(ctx, 0);
}

// Restores the flags that setup or confirming set to 1. A computer panel that is off keeps its
// side element at 1, as it has no side to change.
void reopen_for_editing(uint8_t* rdram, uint32_t panel) {
    panel_element(rdram, panel, 3).set_flags(0x90);
    panel_element(rdram, panel, 4).set_flags(empty_computer_panel(rdram, panel) ? 1 : 0x10);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void side_screen_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = a(ctx, 0);
    const int32_t n = player_count(rdram);
    kiln::write16(rdram, frontend::kUnconfirmed, static_cast<uint16_t>(n));
    const bool team = team_mode(rdram);
    // A new player count, or a switch into or out of team mode, clears the ports; moving between
    // two other modes does not. Sides 5 and 6 belong to team mode and 1 to 4 to the rest, and a
    // port that was human must not stay in state 2 on a computer panel.
    if (kiln::reads16(rdram, kSetUpPlayers) != n || (kiln::read16(rdram, kSetUpMode) == kTeamMode) != team) {
        kiln::write16(rdram, kSetUpPlayers, static_cast<uint16_t>(n));
        kiln::write16(rdram, kSetUpMode, static_cast<uint16_t>(kiln::read32(rdram, kGameModeSetting)));
        for (uint32_t p = 0; p < 4; ++p) {
            set_side(rdram, p, 0);
            set_state(rdram, p, 0);
        }
    }
    constexpr std::array<uint32_t, 4> kDefaultSides = {3, 2, 4, 1};
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t panel = kPanels[p];
        const UiScreen ps = screen_at(rdram, panel);
        if (static_cast<int32_t>(p) < n) {
            // An earlier choice survives, since a side is filled in only where it is 0. The team
            // rule puts even ports on 5 and odd ports on 6.
            if (side(rdram, p) == 0) set_side(rdram, p, team ? (p % 2 == 0 ? 5 : 6) : kDefaultSides[p]);
            set_state(rdram, p, 2);
            set_pair(rdram, panel, kEditingMasks, kEditingHandlers);
            panel_element(rdram, panel, 1).set_data(kHumanLabel);
            panel_element(rdram, panel, 3).set_flags(0x90);
            panel_element(rdram, panel, 3).set_data(option_label(kiln::read32(rdram, frontend::kOptionWords + 4 * p)));
            panel_element(rdram, panel, 4).set_flags(0x10);
            panel_element(rdram, panel, 4).set_data(side_label(side(rdram, p)));
            ps.set_player(static_cast<uint16_t>(p));
            open_screen(rdram, ctx, panel, parent, 0);
            continue;
        }
        // A lone human gets an opponent on port 1 at every setup. The loop has already given port
        // 0 its side, so with the default 3 port 1 gets 2.
        if (p == 1 && n == 1) {
            set_state(rdram, 1, 1);
            if (side(rdram, 1) == 0) {
                const uint32_t first = side(rdram, 0);
                // Port 0 on side 1 has no side before it; the previous-side rule wraps to 4.
                set_side(rdram, 1, team ? 6 : first >= 2 && first <= 4 ? first - 1 : 4);
            }
        }
        set_pair(rdram, panel, kEditingMasks, kEditingHandlers);
        panel_element(rdram, panel, 1).set_data(kComputerLabel);
        panel_element(rdram, panel, 3).set_flags(1);
        panel_element(rdram, panel, 4).set_flags(1);
        panel_element(rdram, panel, 4).set_data(side_label(side(rdram, p)));
        panel_element(rdram, panel, 3).set_data(state(rdram, p) != 0 ? ui::kTextOn : ui::kTextOff);
        ps.set_player(0);
        open_screen(rdram, ctx, panel, parent, 3);
    }
    call_at(rdram, ctx, kSidePanelsColour);
    ret(ctx, 1);
}

// Finds the swatch marker and sets the flags of the elements 0, 2, 3 and 5 places from it, for
// ports 0 to 3. Sides 5 and 6 reuse codes 1 and 2; a port with no side gets 16.
[[gnu::noinline, gnu::noipa]] void side_panels_colour(uint8_t* rdram, RegisterContext*) {
    const uint32_t e = find_by_data(rdram, screen_at(rdram, frontend::kSideScreen).elements(), ui::kSwatchMarker);
    if (e == 0) return;
    constexpr std::array<int32_t, 4> kOffsets = {0, 2, 3, 5};
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t s = side(rdram, p);
        const uint8_t code = s >= 1 && s <= 4 ? static_cast<uint8_t>(s) : s == 5 ? 1 : s == 6 ? 2 : 16;
        element_at(rdram, e).at(kOffsets[p]).set_flags(code);
    }
}

[[gnu::noinline, gnu::noipa]] void side_panel_next(uint8_t* rdram, RegisterContext* ctx) {
    change_side(rdram, ctx, true);
}

[[gnu::noinline, gnu::noipa]] void side_panel_prev(uint8_t* rdram, RegisterContext* ctx) {
    change_side(rdram, ctx, false);
}

[[gnu::noinline, gnu::noipa]] void side_panel_join(uint8_t* rdram, RegisterContext* ctx) {
    join_or_option(rdram, ctx, true);
}

[[gnu::noinline, gnu::noipa]] void side_panel_join_prev(uint8_t* rdram, RegisterContext* ctx) {
    join_or_option(rdram, ctx, false);
}

[[gnu::noinline, gnu::noipa]] void side_panel_unlock(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t panel = a(ctx, 0);
    set_pair(rdram, panel, kEditingMasks, kEditingHandlers);
    reopen_for_editing(rdram, panel);
    add_unconfirmed(rdram, 1);
    ret(ctx, 0);
}

// Without L the press confirms the panel and lowers the count. With L, player 0 moves to another
// panel instead and the count stays, because player 0 counts once however many panels it works
// through.
[[gnu::noinline, gnu::noipa]] void side_panel_confirm(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t panel = a(ctx, 0);
    const uint32_t owner = screen_at(rdram, panel).player();
    const uint32_t pressed = pressed_of(rdram, ctx, owner);
    ret(ctx, 0);
    if ((pressed & ui::kButtonL) == 0) {
        set_pair(rdram, panel, ui::kConfirmedMasks, kConfirmedHandlers);
        panel_element(rdram, panel, 3).set_flags(1);
        panel_element(rdram, panel, 4).set_flags(1);
        add_unconfirmed(rdram, -1);
        return;
    }
    if (owner != 0) return;
    const uint32_t at = port_of_panel(panel);
    // The third panel on is preset, and the two before it are tested for owner 0. With three
    // players, panels 1 and 2 belong to others, so panel 0 hands over to panel 3, and panel 3
    // hands back to panel 0.
    uint32_t chosen = kPanels[(at + 3) % 4];
    for (uint32_t i = 1; i <= 2; ++i) {
        const uint32_t candidate = kPanels[(at + i) % 4];
        if (screen_at(rdram, candidate).player() == 0) {
            chosen = candidate;
            break;
        }
    }
    set_pair(rdram, panel, kEditingMasks, kEditingHandlers);
    panel_element(rdram, panel, 3).set_flags(1);
    panel_element(rdram, panel, 4).set_flags(1);
    call_at(rdram, ctx, kUiScreenSuspend, {panel});
    reopen_for_editing(rdram, chosen);
    call_at(rdram, ctx, kUiScreenResume, {chosen});
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void side_screen_frame(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, frontend::kUnconfirmed) != 0) return ret(ctx, 0);
    set_exit_code(rdram, 1);
    call_at(rdram, ctx, kUiScreenCloseChildren, {frontend::kSideScreen});
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void side_screen_next_page(uint8_t* rdram, RegisterContext* ctx) {
    open_screen(rdram, ctx, ui::kNextPage, a(ctx, 0), 1);
    ret(ctx, 1);
}

// Does nothing once the count is zero, when side_screen_frame closes the screen's children. What
// is suspended here is what side_screen_resume wakes, so the two lists must stay alike.
[[gnu::noinline, gnu::noipa]] void side_screen_wait(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, frontend::kUnconfirmed) == 0) return ret(ctx, 0);
    open_screen(rdram, ctx, kWaitScreen, 0, 0);
    for (uint32_t panel : kPanels) call_at(rdram, ctx, kUiScreenSuspend, {panel});
    call_at(rdram, ctx, kUiScreenSuspend, {frontend::kSideScreen});
}

[[gnu::noinline, gnu::noipa]] void side_screen_resume(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t panel : kPanels) call_at(rdram, ctx, kUiScreenResume, {panel});
    call_at(rdram, ctx, kUiScreenResume, {frontend::kSideScreen});
    ret(ctx, 3);
}

// Adds the step times a rate to the halfword at 0xC of the element's data. The fraction is dropped
// and not carried over, so 2.9 adds 2, and the sum wraps: 65535 plus 2 gives 1.
[[gnu::noinline, gnu::noipa]] void ui_data_advance(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t at = element_at(rdram, a(ctx, 1)).data() + 0xC;
    const float add = ui_step(rdram) * kiln::readf32(rdram, kAdvanceRate);
    const auto whole = static_cast<uint32_t>(kiln::trunc_w(add));
    kiln::write16(rdram, at, static_cast<uint16_t>(kiln::read16(rdram, at) + whole));
    ret(ctx, 0);
}

}  // namespace game
