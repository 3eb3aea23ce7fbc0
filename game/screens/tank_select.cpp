// Tank-type records, the tank selection pages of the participants and the colour codes of the
// scripted sequences.
#include "screens/frontend.hpp"
// Its part of that header: tank_select_show, tank_select_next, tank_select_prev and 15 more.

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/match_setup.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

// Runs four selection pages, one per participant, and supplies the colours that go with sides and
// tank types. tank_select_open fills and opens the pages; stepping changes a participant's
// selected byte, redraws through tank_select_show and stores the type index in the slot settings.
// kStillChoosing starts at the player count, falls on confirming and rises on unready, and
// tank_select_finish_check closes the children at zero. Player 0 also owns the computer players'
// pages and moves between them with L.
constexpr std::array<uint32_t, 4> kPages = {0x8011CD88, 0x8011CEF8, 0x8011D068, 0x8011D1C8};
// The fourth angle shares its halfword with the count of the side screen, so the two uses must not
// overlap in time; side_screen_setup writes the count afresh.
constexpr std::array<uint32_t, 4> kOrbitAngles = {0x8011DC78, 0x8011DC7A, 0x8011DC7C, frontend::kUnconfirmed};
constexpr uint32_t kMenuScreen = 0x8011C33C;
constexpr uint32_t kEntries = 0x8011D1E4;        // 12 bytes: type index, picture, name
constexpr uint32_t kSelected = 0x8011DC70;       // byte per participant
constexpr uint32_t kStillChoosing = 0x8011DC74;  // u16
constexpr uint32_t kFirstWeaponIcon = 0x8011CBC8;
constexpr uint32_t kSecondWeaponIcon = 0x8011CBD8;
constexpr uint32_t kChoosingMasks = 0x8011C388;
constexpr uint32_t kChoosingHandlers = 0x8011C3A4;
constexpr uint32_t kChosenHandlers = 0x8011C3D4;
constexpr uint32_t kSideRecords = 0x8011CA78;  // 84 bytes per participant
constexpr uint32_t kSideColours = 0x8011C418;  // 3 bytes per entry
constexpr uint32_t kOrbitRadius = 0x80073AB0;  // f32 constants of the image
constexpr uint32_t kOrbitC1 = 0x80073AB4;
constexpr uint32_t kOrbitC2 = 0x80073AB8;
constexpr uint32_t kOrbitRate = 0x80073ABC;
constexpr uint32_t kFrameSprite = 0x801171C8;
constexpr uint32_t kFrameScaleFirst = 0x80073924;
constexpr uint32_t kFrameScale = 0x80073928;
constexpr uint32_t kPictureScale = 0x8007392C;
constexpr uint8_t kFocused = 0x90;
constexpr uint8_t kSelectableOnly = 0x10;

int32_t page_index(uint32_t page) {
    for (uint32_t p = 0; p < kPages.size(); ++p) {
        if (kPages[p] == page) return static_cast<int32_t>(p);
    }
    return -1;
}

// Kinds 0, 8 and 11, and those past the table, have no icon and give 0.
uint32_t icon_of(uint32_t kind) {
    constexpr std::array<uint32_t, 18> kIcons = {
        0,          0x80117468, 0x8011736C, 0x80117334, 0x80117350, 0x801173F8, 0x801173A4, 0x80117388, 0,
        0x801174A0, 0x801174BC, 0,          0x80117484, 0x80117510, 0x801173C0, 0x80117430, 0x801174D8, 0x8011744C};
    return kind < kIcons.size() ? kIcons[kind] : 0;
}

// Read as signed, so that a step back from entry 0 can be seen as -1 before it wraps.
int8_t selected(const uint8_t* rdram, uint32_t p) { return static_cast<int8_t>(kiln::read8(rdram, kSelected + p)); }
uint32_t entry_at(int32_t e) { return kEntries + 12u * static_cast<uint32_t>(e); }
uint32_t custom_count(const uint8_t* rdram) { return kiln::read8(rdram, frontend::kCustomTypeCount); }
UiElement element_of(uint8_t* rdram, uint32_t page, uint32_t n) {
    return element_at(rdram, screen_at(rdram, page).elements()).at(static_cast<int32_t>(n));
}
void add_choosing(uint8_t* rdram, int32_t d) {
    kiln::write16(rdram, kStillChoosing, static_cast<uint16_t>(kiln::read16(rdram, kStillChoosing) + d));
}

// Entries 2 and 3 are held back while their unlock byte is 0; the others are open from the start.
bool locked(const uint8_t* rdram, int32_t e) {
    return (e == 2 && kiln::read8(rdram, frontend::kUnlock2) == 0) ||
           (e == 3 && kiln::read8(rdram, frontend::kUnlock3) == 0);
}

// Skips locked entries, then wraps. With 2 and 3 locked, forward from 1 lands on 4. The last entry
// is 11 plus the custom count, so wrapping leads to 0 or to 11 and above, never to a locked entry,
// and needs no second check.
void step_entry(uint8_t* rdram, RegisterContext* ctx, uint32_t page, int32_t d) {
    const int32_t p = page_index(page);
    if (p < 0) return;
    int32_t e = selected(rdram, static_cast<uint32_t>(p));
    do {
        e = static_cast<int8_t>(e + d);
    } while (locked(rdram, e));
    const auto last = static_cast<int32_t>(11 + custom_count(rdram));
    if (d > 0 && e > last) e = 0;
    if (d < 0 && e < 0) e = last;
    // The byte must be stored before the show call, which reads the selection from it.
    kiln::write8(rdram, kSelected + static_cast<uint32_t>(p), static_cast<uint8_t>(e));
    call_at(rdram, ctx, kTankSelectShow, {page, static_cast<uint32_t>(p)});
    kiln::write32(rdram, kSlotValueSetting + 4 * static_cast<uint32_t>(p), kiln::read32(rdram, entry_at(e)));
}

uint8_t side_code(uint32_t side) {
    switch (side) {
        case 1:
        case 2:
        case 3:
        case 4:
            return static_cast<uint8_t>(side);
        case 5:
            return 1;
        case 6:
            return 2;
        default:
            return 16;
    }
}

// Gives the row in the table of 3-byte colours. Sides 5 and 6 share the rows of 1 and 2, and a
// port with no side falls in with side 3, although side_code gives it 16.
uint32_t side_colour_entry(uint32_t side) {
    switch (side) {
        case 1:
        case 5:
            return 0;
        case 2:
        case 6:
            return 1;
        case 4:
            return 3;
        default:
            return 2;
    }
}

uint32_t side_of(const uint8_t* rdram, uint32_t p) { return kiln::read32(rdram, kSlotTeamSetting + 4 * p); }

void draw_centred(uint8_t* rdram, RegisterContext* ctx, uint32_t cell, uint32_t sprite, int32_t x, int32_t y,
                  uint32_t scale) {
    // Half the sprite's own width and height is taken off, without regard to the scale: a width of
    // 48 at x 100 gives a left edge of 76.
    const int32_t left = x - (kiln::reads16(rdram, sprite + 2) >> 1);
    const int32_t top = y - (kiln::reads16(rdram, sprite + 4) >> 1);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kSpriteDrawPaletted, {cell, sprite, sx(left), sx(top), scale, scale});
}

}  // namespace

// Returns the record's address and also leaves the byte offset in r3. The index is not checked, so
// it must lie inside the table.
[[gnu::noinline, gnu::noipa]] void tank_type_record(uint8_t*, RegisterContext* ctx) {
    const uint32_t offset = frontend::kTankTypeSize * a(ctx, 0);
    ret(ctx, kRosterTable + offset);
    ctx->r3 = kiln::sext32(offset);
}

// Copies the selected entry into the page: five values from the type record, the name, and the two
// weapon icons. It also puts the choosing handlers back. The participant number is masked to 0 to
// 3 and is not derived from the page, so callers must pass a matching pair.
[[gnu::noinline, gnu::noipa]] void tank_select_show(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const uint32_t p = a(ctx, 1) & 3;
    const uint32_t entry = entry_at(selected(rdram, p));
    const uint32_t record = call_at_u32(rdram, ctx, kTankTypeRecord, {kiln::read32(rdram, entry)});
    set_pair(rdram, page, kChoosingMasks, kChoosingHandlers);
    for (uint32_t k = 0; k < 5; ++k) {
        // The first five words of the record go to elements 6 to 10, cut to their low 16 bits
        // because the target is a halfword.
        kiln::write16(rdram, element_of(rdram, page, 6 + k).data() + 0xE,
                      static_cast<uint16_t>(kiln::read32(rdram, record + 4 * k)));
    }
    element_of(rdram, page, 16).set_data(kiln::read32(rdram, entry + 8));
    kiln::write32(rdram, kFirstWeaponIcon + 4 * p, icon_of(kiln::read32(rdram, record + 0x18)));
    kiln::write32(rdram, kSecondWeaponIcon + 4 * p, icon_of(kiln::read32(rdram, record + 0x1C)));
}

[[gnu::noinline, gnu::noipa]] void tank_select_next(uint8_t* rdram, RegisterContext* ctx) {
    step_entry(rdram, ctx, a(ctx, 0), 1);
}

[[gnu::noinline, gnu::noipa]] void tank_select_prev(uint8_t* rdram, RegisterContext* ctx) {
    step_entry(rdram, ctx, a(ctx, 0), -1);
}

// Shows and stores a selection for all four participants, even those that do not play. Kind 2 owns
// its page, and kind 1 pages belong to player 0. The rest get owner 0xFF and stay unopened, so the
// search in tank_select_confirm passes over them.
[[gnu::noinline, gnu::noipa]] void tank_select_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = a(ctx, 0);
    kiln::write16(rdram, kStillChoosing, static_cast<uint16_t>(player_count(rdram)));
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t kind = kiln::read32(rdram, kSlotKindSetting + 4 * p);
        const UiScreen page = screen_at(rdram, kPages[p]);
        call_at(rdram, ctx, kTankSelectShow, {page.addr, p});
        kiln::write32(rdram, kSlotValueSetting + 4 * p, kiln::read32(rdram, entry_at(selected(rdram, p))));
        if (kind == 2) {
            element_of(rdram, page.addr, 16).set_flags(kFocused);
            page.set_player(static_cast<uint16_t>(p));
            open_screen(rdram, ctx, page.addr, parent, 0);
        } else if (kind == 1) {
            element_of(rdram, page.addr, 16).set_flags(kSelectableOnly);
            page.set_player(0);
            open_screen(rdram, ctx, page.addr, parent, 3);
        } else {
            page.set_player(0xFF);
        }
    }
    call_at(rdram, ctx, kTankSelectColours);
    ret(ctx, 1);
}

// Without L the page is confirmed and the count falls. With L, player 0 moves to the next page it
// owns and the count is left alone, since it covers players and not pages.
[[gnu::noinline, gnu::noipa]] void tank_select_confirm(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const uint32_t owner = screen_at(rdram, page).player();
    const uint32_t pressed = pressed_of(rdram, ctx, owner);
    ret(ctx, 0);
    if ((pressed & ui::kButtonL) == 0) {
        add_choosing(rdram, -1);
        set_pair(rdram, page, ui::kConfirmedMasks, kChosenHandlers);
        element_of(rdram, page, 16).set_flags(kSelectableOnly);
        return;
    }
    const int32_t p = page_index(page);
    if (owner != 0 || p < 0) return;
    // Searches the other three pages in ring order. With two players and two computer players,
    // page 0 leads to 2, then 3, then back to 0. If no other page has owner 0, nothing changes.
    for (uint32_t i = 1; i <= 3; ++i) {
        const uint32_t other = kPages[(static_cast<uint32_t>(p) + i) % 4];
        if (screen_at(rdram, other).player() != 0) continue;
        element_of(rdram, page, 16).set_flags(kSelectableOnly);
        call_at(rdram, ctx, kUiScreenSuspend, {page});
        element_of(rdram, other, 16).set_flags(kFocused);
        call_at(rdram, ctx, kUiScreenResume, {other});
        return ret(ctx, 0);
    }
}

// Reverses a confirmation, so it must follow one; otherwise the count would exceed the players
// still choosing and the finish check would not pass.
[[gnu::noinline, gnu::noipa]] void tank_select_unready(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    set_pair(rdram, page, kChoosingMasks, kChoosingHandlers);
    element_of(rdram, page, 16).set_flags(kFocused);
    add_choosing(rdram, 1);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void tank_select_finish_check(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, kStillChoosing) != 0) return ret(ctx, 0);
    set_exit_code(rdram, 1);
    call_at(rdram, ctx, kUiScreenCloseChildren, {a(ctx, 0)});
    ret(ctx, 1);
}

// Opens the menu only while somebody is still choosing. The four pages and the shared page
// suspended here must be the same ones that tank_select_menu_close resumes.
[[gnu::noinline, gnu::noipa]] void tank_select_menu_open(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, 0);
    if (kiln::read16(rdram, kStillChoosing) == 0) return;
    open_screen(rdram, ctx, kMenuScreen, 0, 0);
    for (uint32_t page : kPages) call_at(rdram, ctx, kUiScreenSuspend, {page});
    call_at(rdram, ctx, kUiScreenSuspend, {ui::kNextPage});
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void tank_select_menu_close(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t page : kPages) call_at(rdram, ctx, kUiScreenResume, {page});
    call_at(rdram, ctx, kUiScreenResume, {ui::kNextPage});
    ret(ctx, 3);
}

[[gnu::noinline, gnu::noipa]] void tank_select_leave(uint8_t* rdram, RegisterContext* ctx) {
    set_exit_code2(rdram, 1);
    call_at(rdram, ctx, kUiScreenCloseChildren, {a(ctx, 0)});
    ret(ctx, 0);
}

// Applies the sides in three places: the swatches on the shared page, one swatch on each
// participant's page, and the first three bytes of each 84-byte record. A missing marker skips
// just its swatch. Sides must be set beforehand, as they are read from the slot settings.
[[gnu::noinline, gnu::noipa]] void tank_select_colours(uint8_t* rdram, RegisterContext*) {
    const uint32_t shared = find_by_data(rdram, screen_at(rdram, ui::kNextPage).elements(), ui::kSwatchMarker);
    if (shared != 0) {
        constexpr std::array<int32_t, 4> kOffsets = {0, 2, 3, 5};
        for (uint32_t p = 0; p < 4; ++p) {
            element_at(rdram, shared).at(kOffsets[p]).set_flags(side_code(side_of(rdram, p)));
        }
    }
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t e = find_by_data(rdram, screen_at(rdram, kPages[p]).elements(), ui::kSwatchMarker);
        if (e != 0) element_at(rdram, e).set_flags(side_code(side_of(rdram, p)));
    }
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t from = kSideColours + 3 * side_colour_entry(side_of(rdram, p));
        for (uint32_t i = 0; i < 3; ++i) kiln::write8(rdram, kSideRecords + 0x54 * p + i, kiln::read8(rdram, from + i));
    }
}

[[gnu::noinline, gnu::noipa]] void tank_select_view_stats(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    if (screen_at(rdram, page).elements() == 0) return ret(ctx, 1);
    // Covers elements 3 to 13, the same range tank_select_view_picture changes, so either view
    // fully replaces the other. A new element in that range needs a kind in both.
    constexpr std::array<std::pair<uint32_t, uint8_t>, 11> kKinds = {
        {{3, 1}, {4, 20}, {5, 22}, {6, 21}, {7, 21}, {8, 21}, {9, 21}, {10, 21}, {11, 22}, {12, 14}, {13, 14}}};
    for (auto [n, kind] : kKinds) element_of(rdram, page, n).set_kind(kind);
    ret(ctx, 14);
}

[[gnu::noinline, gnu::noipa]] void tank_select_view_picture(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    if (screen_at(rdram, page).elements() == 0) return ret(ctx, 23);
    element_of(rdram, page, 3).set_kind(23);
    for (uint32_t n = 4; n <= 13; ++n) element_of(rdram, page, n).set_kind(1);
    ret(ctx, 1);
}

// Places five records on a circle and then turns it. The positions use the angle as it was on
// entry, and the advanced angle takes effect at the next call.
[[gnu::noinline, gnu::noipa]] void tank_select_orbit(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t p = page_index(a(ctx, 0));
    const uint32_t element = a(ctx, 1);
    ret(ctx, 0);
    if (p < 0) return;
    const uint32_t angle_at = kOrbitAngles[static_cast<uint32_t>(p)];
    const uint16_t theta = kiln::read16(rdram, angle_at);
    const float radius = kiln::readf32(rdram, kOrbitRadius);
    const float c1 = kiln::readf32(rdram, kOrbitC1);
    const float c2 = kiln::readf32(rdram, kOrbitC2);
    for (uint32_t k = 0; k < 5; ++k) {
        // 0x3333 is 13107, a fifth of the 65536 steps in a turn, so the five stand evenly apart.
        // The cast wraps angles past a full turn.
        const uint32_t phi = static_cast<uint16_t>(theta + 0x3333 * k);
        const float s = kiln::call_f32(rdram, ctx, function_at(kSinLookup), {phi});
        const float c = kiln::call_f32(rdram, ctx, function_at(kCosLookup), {phi});
        const uint32_t record = element_at(rdram, element).at(static_cast<int32_t>(2 + k)).data();
        kiln::writef32(rdram, record, radius * s);
        // The constants are added one after the other; summing them first could round differently.
        kiln::writef32(rdram, record + 8, radius * c + c1 + c2);
    }
    const float turn = ui_step(rdram) * kiln::readf32(rdram, kOrbitRate);
    // Converts to an unsigned word: trunc_w gives a signed result, so values from 2^31 up are
    // lowered first and raised again afterwards.
    const auto add = static_cast<uint32_t>(turn >= 2147483648.0f ? kiln::trunc_w(turn - 2147483648.0f) + 0x80000000u
                                                                 : static_cast<uint32_t>(kiln::trunc_w(turn)));
    // The sum wraps at a full turn: 65400 plus 300 is stored as 164.
    kiln::write16(rdram, angle_at, static_cast<uint16_t>(theta + add));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void tank_select_draw_portrait(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const UiScreen page = screen_at(rdram, a(ctx, 1));
    const UiElement e = element_at(rdram, a(ctx, 2));
    const int32_t p = page_index(page.addr);
    if (p < 0) return;
    const uint32_t entry = entry_at(selected(rdram, static_cast<uint32_t>(p)));
    const int32_t x = e.x() + page.x();
    const int32_t y = e.y() + page.y();
    const uint32_t index = kiln::read32(rdram, entry);
    constexpr std::array<uint32_t, 4> kFrameColours = {0x0000C8FF, 0x00C800FF, 0xC80000FF, 0xFFC800FF};
    // The type index, not the position in the entry list, decides the frame: types 0 to 3 have
    // one, each in its own colour, and type 0 has its own scale. It is drawn first so that the
    // picture lies on top.
    if (index < kFrameColours.size()) {
        call_at(rdram, ctx, kDlAppendModeSetup, {cell, 2});
        // The cell holds the address of the next free command. A set-primitive-colour command is 8
        // bytes, so the address moves on by 8 and must be stored before the next draw appends.
        const uint32_t at = kiln::read32(rdram, cell);
        kiln::write32(rdram, at, 0xFA000000);
        kiln::write32(rdram, at + 4, kFrameColours[index]);
        kiln::write32(rdram, cell, at + 8);
        draw_centred(rdram, ctx, cell, kFrameSprite, x, y,
                     kiln::read32(rdram, index == 0 ? kFrameScaleFirst : kFrameScale));
    }
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 1});
    draw_centred(rdram, ctx, cell, kiln::read32(rdram, entry + 4), x, y, kiln::read32(rdram, kPictureScale));
}

// Codes 0 to 11 take the colour at 0x14 of a tank type record, 12 to 15 the team colours 0 to 3,
// and 16 and 17 the team colours 6 and 7. Codes from 18 to 63 give black.
[[gnu::noinline, gnu::noipa]] void color_code_rgb(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = a(ctx, 0) & 63;
    // The three target addresses are taken before the record call, which passes its own argument
    // through the same context.
    const uint32_t red = a(ctx, 1), green = a(ctx, 2), blue = a(ctx, 3);
    uint32_t from = 0;
    if (code < 12) {
        from = call_at_u32(rdram, ctx, kTankTypeRecord, {code}) + 0x14;
    } else if (code < 16) {
        from = kTeamColours + 3 * (code - 12);
    } else if (code < 18) {
        from = kTeamColours + 3 * (code - 16 + 6);
    }
    kiln::write8(rdram, red, from != 0 ? kiln::read8(rdram, from) : 0);
    kiln::write8(rdram, green, from != 0 ? kiln::read8(rdram, from + 1) : 0);
    kiln::write8(rdram, blue, from != 0 ? kiln::read8(rdram, from + 2) : 0);
}

// Takes the five bits from bit 6 up, so the result is 0 to 31: flags of 0x440 give code 17.
[[gnu::noinline, gnu::noipa]] void color_code_of_flags(uint8_t*, RegisterContext* ctx) {
    ret(ctx, (a(ctx, 0) >> 6) & 0x1F);
}

}  // namespace game
