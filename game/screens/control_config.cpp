// The control configuration page of each controller port, its presets and single-button assignment,
// and the control map that every match start builds from the page of each player's port.
#include "screens/frontend.hpp"
// Its part of that header: control_config_init, control_preset_apply, control_preset_step_back and 10 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

constexpr uint32_t kPageStride = 0x1C0;
constexpr uint32_t kPageOfPort = 0x8011DC60;
constexpr uint32_t kActionTable = 0x8011B124;  // {label, u16 slot}
constexpr uint32_t kButtonTable = 0x8011B0D4;  // {mask, label}
constexpr uint32_t kOpenPages = 0x803A5988;    // u16
constexpr uint32_t kMenuScreen = 0x8011A5C8;
constexpr uint32_t kMapMarker = 0x8011A8D4;
constexpr uint32_t kPresetNameOffset = 0x188;  // data word of element 24
constexpr uint32_t kTableLimit = 64;           // entries scanned before a table counts as unterminated
constexpr uint32_t kPairs = 9;
// Slots 0 to 16 of a control map, which is why control_map_build skips larger slot numbers.
constexpr uint32_t kMapWords = 17;
constexpr uint32_t kStickVertical = 0x50000000;
constexpr uint32_t kStickHorizontal = 0xA0000000;
constexpr uint32_t kControlMap = 0x16C;

struct Preset {
    uint32_t name;
    uint32_t table;
};
// Numbers other than 1, 3 and 4 share the default, so preset 2 and an out-of-range number give the
// same name and table.
Preset preset_of(uint32_t number) {
    switch (number) {
        case 1:
            return {0x8011A974, 0x8011B234};
        case 3:
            return {0x8011A990, 0x8011B1EC};
        case 4:
            return {0x8011A984, 0x8011B27C};
        default:
            return {0x8011A97C, 0x8011B1A4};
    }
}

uint32_t page_of_port(uint32_t port) { return frontend::kControlPages + kPageStride * port; }

// Writes a preset's nine action and button labels into the page, starting at its first element of
// kind 4. The elements from there on must be laid out as nine adjacent pairs, since the end of the
// list is not checked again.
void fill_page(uint8_t* rdram, uint32_t page, uint32_t table) {
    uint32_t e = screen_at(rdram, page).elements();
    while (!element_at(rdram, e).listed() || kiln::read8(rdram, e) != 4) {
        // A page without a pair element has nothing to fill.
        if (!element_at(rdram, e).listed()) return;
        e += 16;
    }
    // An element takes 16 bytes and a pair is an action followed by its button, hence the step of
    // 32. A table entry is two words, so pair 2 reads its labels at table + 16 and table + 20.
    for (uint32_t i = 0; i < kPairs; ++i, e += 32) {
        const UiElement action = element_at(rdram, e);
        const uint32_t label = kiln::read32(rdram, table + 8 * i);
        action.set_data(label);
        // A pair without an action label loses its selectable flag, and gets it back when a later
        // preset fills it.
        action.set_flags(label != 0 ? action.flags() | ui::kSelectable : action.flags() & ~ui::kSelectable);
        action.at(1).set_data(kiln::read32(rdram, table + 8 * i + 4));
    }
}

void set_preset_name(uint8_t* rdram, uint32_t page, uint32_t name) {
    kiln::write32(rdram, screen_at(rdram, page).elements() + kPresetNameOffset, name);
}

uint32_t owner(uint8_t* rdram, uint32_t page) { return screen_at(rdram, page).player(); }

// Forward runs 1, 2, 4, 3 and back to 1; backward is the exact reverse. A stored 0 counts as 1,
// and a number above 4 goes to 2 forward or 3 backward. The number is stored by player while the
// labels belong to the page, so both are handed to the apply routine.
void step_preset(uint8_t* rdram, RegisterContext* ctx, uint32_t page, bool forward) {
    const uint32_t player = owner(rdram, page);
    const uint32_t d = kiln::read32(rdram, frontend::kPresetOfPlayer + 4 * player);
    uint32_t next;
    if (forward) {
        next = d == 2 ? 4 : d <= 1 ? 2 : d == 3 ? 1 : d == 4 ? 3 : 2;
    } else {
        next = d == 2 ? 1 : d <= 1 ? 3 : d == 3 ? 4 : d == 4 ? 2 : 3;
    }
    call_at(rdram, ctx, kControlPresetApply, {player, next, page});
    ret(ctx, 0);
}

// Suspends the pages of all four ports, whether or not they were opened for a player;
// control_pages_resume is the counterpart that resumes the same four.
void open_menu_over_pages(uint8_t* rdram, RegisterContext* ctx) {
    open_screen(rdram, ctx, kMenuScreen, 0, 0);
    for (uint32_t p = 0; p < 4; ++p) call_at(rdram, ctx, kUiScreenSuspend, {page_of_port(p)});
}

// A label that is not in the table yields the slot halfword of the entry where the scan stops, so
// the caller has to check the range of the result.
uint32_t action_slot(const uint8_t* rdram, uint32_t label) {
    uint32_t e = kActionTable;
    for (uint32_t i = 0; i < kTableLimit && kiln::read32(rdram, e) != 0; ++i, e += 8) {
        if (kiln::read32(rdram, e) == label) break;
    }
    return kiln::read16(rdram, e + 4);
}

void fixed_words(uint8_t* rdram, uint32_t map) {
    for (uint32_t w : {8u, 9u}) kiln::write32(rdram, map + 4 * w, kStickVertical);
    for (uint32_t w : {10u, 11u, 14u, 15u}) kiln::write32(rdram, map + 4 * w, kStickHorizontal);
}

}  // namespace

// Puts every port on preset 2. Because all four entries get the same number, it makes no
// difference here that presets are stored by player and pages by port.
[[gnu::noinline, gnu::noipa]] void control_config_init(uint8_t* rdram, RegisterContext*) {
    const Preset preset = preset_of(2);
    for (uint32_t p = 0; p < 4; ++p) {
        fill_page(rdram, page_of_port(p), preset.table);
        kiln::write32(rdram, frontend::kPresetOfPlayer + 4 * p, 2);
        set_preset_name(rdram, page_of_port(p), preset.name);
    }
}

// Takes the player in the low half of a0, the preset number in a1 and the page in a2. The number,
// the name and the labels are updated together, since control_map_build later reads the labels
// from the page and the number from the player's word.
[[gnu::noinline, gnu::noipa]] void control_preset_apply(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = a(ctx, 0) & 0xFFFF;
    const uint32_t number = a(ctx, 1);
    const uint32_t page = a(ctx, 2);
    kiln::write32(rdram, frontend::kPresetOfPlayer + 4 * player, number);
    const Preset preset = preset_of(number);
    set_preset_name(rdram, page, preset.name);
    fill_page(rdram, page, preset.table);
}

[[gnu::noinline, gnu::noipa]] void control_preset_step_back(uint8_t* rdram, RegisterContext* ctx) {
    step_preset(rdram, ctx, a(ctx, 0), false);
}

[[gnu::noinline, gnu::noipa]] void control_preset_step_forward(uint8_t* rdram, RegisterContext* ctx) {
    step_preset(rdram, ctx, a(ctx, 0), true);
}

// A is tested first, so pressing A and Z together only steps the preset. Z opens the menu only
// while the count of open pages is not 0.
[[gnu::noinline, gnu::noipa]] void control_page_preset_input(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const uint32_t pressed = pressed_of(rdram, ctx, owner(rdram, page));
    if ((pressed & ui::kButtonA) != 0) {
        step_preset(rdram, ctx, page, true);
    } else if ((pressed & ui::kButtonZ) != 0 && kiln::read16(rdram, kOpenPages) != 0) {
        open_menu_over_pages(rdram, ctx);
    }
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void control_page_input(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const uint32_t pressed = pressed_of(rdram, ctx, owner(rdram, page));
    if ((pressed & (ui::kButtonA | ui::kButtonB | ui::kButtonStart)) != 0) {
        // One page fewer is open; control_pages_finish waits for this count to reach 0.
        kiln::write16(rdram, kOpenPages, static_cast<uint16_t>(kiln::read16(rdram, kOpenPages) - 1));
        return ret(ctx, 1);
    }
    if ((pressed & ui::kButtonZ) != 0 && kiln::read16(rdram, kOpenPages) != 0) open_menu_over_pages(rdram, ctx);
    ret(ctx, 0);
}

// Gives the pressed button to the action in a1, whose button element directly follows it. If
// another element already shows that button, the two swap: with X on A and Y on B, pressing B on X
// leaves X on B and Y on A. So a reassignment does not leave the same button on both actions.
[[gnu::noinline, gnu::noipa]] void control_button_assign(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const UiElement action = element_at(rdram, a(ctx, 1));
    const uint32_t pressed = pressed_of(rdram, ctx, owner(rdram, page));
    ret(ctx, 0);
    uint32_t label = 0;
    for (uint32_t k = 0; k < kPairs; ++k) {
        const uint32_t entry = kButtonTable + 8 * k;
        if (kiln::read32(rdram, entry + 4) == 0) break;
        // When several buttons are pressed at once, the first match in table order wins.
        if ((kiln::read32(rdram, entry) & pressed) != 0) {
            label = kiln::read32(rdram, entry + 4);
            break;
        }
    }
    if (label == 0) return;
    const uint32_t holder = find_by_data(rdram, screen_at(rdram, page).elements(), label);
    // This must come before the new label is stored, because the holder receives the action's old
    // button. If the action already has the pressed button, both writes leave it unchanged.
    if (holder != 0) element_at(rdram, holder).set_data(action.at(1).data());
    action.at(1).set_data(label);
}

[[gnu::noinline, gnu::noipa]] void control_pages_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = a(ctx, 0);
    const int32_t n = player_count(rdram);
    kiln::write16(rdram, kOpenPages, 0);
    // Pages are 66 apart and the row is centred on 158: two players give x = 92 and 158, four give
    // 26, 92, 158 and 224.
    int32_t x = 158 - 33 * n;
    for (int32_t f = 0; f < n; ++f) {
        const uint32_t port = kiln::read32(rdram, kPlayerPortMap + 4 * static_cast<uint32_t>(f));
        // The page follows the player's port, while its owner is set to the player's index, which
        // the input routines use to read the pad. The mask keeps the table index within 0 to 3.
        const UiScreen page = screen_at(rdram, kiln::read32(rdram, kPageOfPort + 4 * (port & 3)));
        page.set_x(static_cast<int16_t>(x));
        page.set_player(static_cast<uint16_t>(f));
        open_screen(rdram, ctx, page.addr, parent, 0);
        kiln::write16(rdram, kOpenPages, static_cast<uint16_t>(kiln::read16(rdram, kOpenPages) + 1));
        x += 66;
    }
    ret(ctx, 1);
}

// Returns 0 while a page is still open, and sets the exit code only once the count reaches 0.
[[gnu::noinline, gnu::noipa]] void control_pages_finish(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, kOpenPages) != 0) return ret(ctx, 0);
    set_exit_code(rdram, 1);
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void control_pages_resume(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t p = 0; p < 4; ++p) call_at(rdram, ctx, kUiScreenResume, {page_of_port(p)});
    ret(ctx, 3);
}

// Turns a button label into its pad mask. An unknown label returns the mask word of the entry
// where the scan stops.
[[gnu::noinline, gnu::noipa]] void button_label_mask(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t label = a(ctx, 0);
    uint32_t e = kButtonTable;
    for (uint32_t i = 0; i < kTableLimit && kiln::read32(rdram, e + 4) != 0; ++i, e += 8) {
        if (kiln::read32(rdram, e + 4) == label) break;
    }
    ret(ctx, kiln::read32(rdram, e));
}

// Rebuilds the map at a0 from the page in a1 for the player in a2. All words are cleared first, so
// an action that the page does not assign keeps no button from an earlier build.
[[gnu::noinline, gnu::noipa]] void control_map_build(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t map = a(ctx, 0);
    const uint32_t page = a(ctx, 1);
    const uint32_t player = a(ctx, 2) & 0xFFFF;
    for (uint32_t w = 0; w < kMapWords; ++w) kiln::write32(rdram, map + 4 * w, 0);
    // Game mode 6 ignores the page and the player's preset: it writes a fixed set of masks and
    // records scheme 4.
    if (kiln::read32(rdram, kGameModeSetting) == 6) {
        constexpr std::pair<uint32_t, uint32_t> kFixedMap[] = {{0, 0x2000}, {3, 0x20}, {4, 8},
                                                               {5, 4},      {12, 1},   {13, 2}};
        for (auto [w, mask] : kFixedMap) kiln::write32(rdram, map + 4 * w, mask);
        fixed_words(rdram, map);
        kiln::write32(rdram, kControlSchemes + 4 * player, 4);
        return;
    }
    // The pairs are located by the element whose data is the marker. Without one, the loop does
    // not run and only the fixed stick words are filled.
    const uint32_t first = find_by_data(rdram, screen_at(rdram, page).elements(), kMapMarker);
    for (uint32_t i = 0; first != 0 && i < kPairs; ++i) {
        const UiElement action = element_at(rdram, first + 32 * i);
        const uint32_t slot = action_slot(rdram, action.data());
        // Keeps the write inside the 17 words of the map when the action lookup returns a slot
        // beyond them.
        if (slot > 16) continue;
        kiln::write32(rdram, map + 4 * slot, call_at_u32(rdram, ctx, kButtonLabelMask, {action.at(1).data()}));
    }
    // Written after the pairs, so the stick words win over a pair whose slot is one of 8 to 11, 14
    // or 15.
    fixed_words(rdram, map);
    kiln::write32(rdram, kControlSchemes + 4 * player, kiln::read32(rdram, frontend::kPresetOfPlayer + 4 * player));
}

// Builds the map inside the player's tank record from the page of the port that player uses.
// Player numbers at or above the player count are ignored.
[[gnu::noinline, gnu::noipa]] void player_tank_link(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = a(ctx, 0) & 0xFFFF;
    if (static_cast<int32_t>(player) >= player_count(rdram)) return;
    const uint32_t port = kiln::read32(rdram, kPlayerPortMap + 4 * player);
    // Port 0 and any value above 3 use the first page, so an unexpected port never leads to an
    // address past the four pages.
    const uint32_t page = port >= 1 && port <= 3 ? page_of_port(port) : frontend::kControlPages;
    call_at(rdram, ctx, kControlMapBuild, {tank_at(player) + kControlMap, page, player});
}

}  // namespace game
