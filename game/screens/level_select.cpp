// The two level pages with their entry tables by match mode, and the match copies of the settings.
#include "screens/frontend.hpp"
// Its part of that header: level_entry_show, level_page_enter, level_entry_next and 7 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/match_start.hpp"
#include "match/progress_code.hpp"
#include "objects/pickups.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

using namespace screens;

namespace {

// The two page addresses also act as page identity: code compares against kPageA, and any other
// page value is handled as page B.
constexpr uint32_t kPageA = 0x8011B68C;
constexpr uint32_t kPageB = 0x8011BCBC;
// Position within the table that kTable and kCount describe. It outlives a page and a mode change,
// so it must be brought into range whenever the table changes.
constexpr uint32_t kIndex = 0x8011DC54;     // u16
// 0 while stepping between entries is allowed, otherwise the kind (1 or 2) of the link entry just
// shown. level_page_leave passes it on as the exit code.
constexpr uint32_t kLinkMode = 0x8011DC56;  // u16
constexpr uint32_t kTable = 0x803A5984;
constexpr uint32_t kCount = 0x803A5980;  // u16
constexpr uint32_t kLinkSprite = 0x8011B3FC;
constexpr uint32_t kLinkAnimation = 0x8011B404;
constexpr uint32_t kLinkStep = 0x8011B4CC;
constexpr uint32_t kLevelImage = 0x80116FEC;

// Entries are 16 bytes: x and y as signed halfwords at +0 and +2, the data word for element 2 at
// +4, the kind at +8 and the level setting at +0xC.
struct Table {
    uint32_t address;
    uint16_t count;
};
// Modes without a case of their own, 2 among them, share the default tables.
Table table_for(uint32_t page, uint32_t mode) {
    const bool a = page == kPageA;
    switch (mode) {
        case 1:
            return a ? Table{0x8011B6A8, 11} : Table{0x8011BCD8, 10};
        case 3:
            return a ? Table{0x8011B7F8, 9} : Table{0x8011BE38, 11};
        case 4:
            return a ? Table{0x8011B888, 9} : Table{0x8011BEE8, 11};
        case 5:
            return a ? Table{0x8011B918, 9} : Table{0x8011BF98, 11};
        case 6:
            return a ? Table{0x8011B9A8, 10} : Table{0x8011C048, 12};
        case 7:
            return a ? Table{0x8011BA48, 10} : Table{0x8011C108, 11};
        case 8:
            return a ? Table{0x8011BAE8, 4} : Table{0x8011C1B8, 5};
        default:
            return a ? Table{0x8011B758, 10} : Table{0x8011BD78, 12};
    }
}

uint16_t index(const uint8_t* rdram) { return kiln::read16(rdram, kIndex); }
uint16_t count(const uint8_t* rdram) { return kiln::read16(rdram, kCount); }
uint32_t current_entry(const uint8_t* rdram) { return kiln::read32(rdram, kTable) + 16u * index(rdram); }
uint32_t page_on_show(const uint8_t* rdram) { return kiln::read32(rdram, ui::kLevelPageOnShow); }

// Address and count must change together, because stepping is bounded by the count alone. The
// index is left as it was, so callers have to make it fit the new table.
void use_table(uint8_t* rdram, uint32_t page) {
    const Table t = table_for(page, kiln::read32(rdram, kGameModeSetting));
    kiln::write32(rdram, kTable, t.address);
    kiln::write16(rdram, kCount, t.count);
}

void show_on_focus(uint8_t* rdram, RegisterContext* ctx, uint32_t page) {
    const uint32_t cursor = call_at_u32(rdram, ctx, kUiListFindFocus, {page});
    call_at(rdram, ctx, kLevelEntryShow, {page, cursor});
    // Has to follow the show call, which sets the link mode when the current entry is a link. Left
    // set, it would block stepping and make the page leave as if the link had been followed.
    kiln::write16(rdram, kLinkMode, 0);
}

// Page, table and index are all written before the entry is shown, since level_entry_show finds
// its entry through them. In mode 1, going to page A with index 9 selects 0x8011B6A8 + 16 * 9 =
// 0x8011B738.
void follow_link(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t page, uint16_t new_index) {
    kiln::write32(rdram, ui::kLevelPageOnShow, page);
    use_table(rdram, page);
    kiln::write16(rdram, kIndex, new_index);
    show_on_focus(rdram, ctx, page);
    open_screen(rdram, ctx, page, screen, 2);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void level_entry_show(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t page = a(ctx, 0);
    const UiElement e = element_at(rdram, a(ctx, 1));
    // Without an element nothing is written, so the level setting keeps its previous value.
    if (e.addr == 0) return;
    const uint32_t entry = current_entry(rdram);
    e.set_x(kiln::reads16(rdram, entry));
    e.set_y(kiln::reads16(rdram, entry + 2));
    kiln::write32(rdram, kLevelSetting, kiln::read32(rdram, entry + 0xC));
    const uint32_t kind = kiln::read32(rdram, entry + 8);
    if (kind == 1 || kind == 2) {
        e.set_kind(18);
        kiln::write32(rdram, kLinkSprite, kind == 1 ? 0x80116FD0 : 0x8011705C);
        e.set_data(kLinkAnimation);
        if (e.behaviour() != 0) UiBehaviour{{rdram, e.behaviour()}}.set_current(kLinkStep);
        const UiStep step{{rdram, kLinkStep}};
        // The step's param is used as the address of a halfword, whose value becomes the starting
        // state.
        step.set_state(static_cast<float>(kiln::read16(rdram, step.param())));
        kiln::write16(rdram, kLinkMode, static_cast<uint16_t>(kind));
    } else {
        // This branch leaves the link mode alone; clearing it is the job of show_on_focus.
        e.set_kind(10);
        e.set_data(kLevelImage);
        if (e.behaviour() != 0) UiBehaviour{{rdram, e.behaviour()}}.set_current(0);
        const bool a_page = page == kPageA;
        uint32_t label;
        if (kind == 3) {
            label = a_page ? 0x80117078 : 0x801170CC;
        } else if (kind == 4) {
            label = a_page ? 0x80117094 : 0x801170E8;
        } else {
            label = a_page ? 0x801170B0 : 0x80117104;
        }
        e.at(a_page ? 6 : 7).set_data(label);
    }
    e.at(2).set_data(kiln::read32(rdram, entry + 4));
}

[[gnu::noinline, gnu::noipa]] void level_page_enter(uint8_t* rdram, RegisterContext* ctx) {
    show_on_focus(rdram, ctx, page_on_show(rdram));
}

[[gnu::noinline, gnu::noipa]] void level_entry_next(uint8_t* rdram, RegisterContext* ctx) {
    // The sum is computed as int, so it cannot wrap at 16 bits, and a count of 0 allows no step.
    // Stepping onto a link sets the link mode, which stops further steps in both directions.
    if (kiln::read16(rdram, kLinkMode) == 0 && index(rdram) + 1 < count(rdram)) {
        kiln::write16(rdram, kIndex, static_cast<uint16_t>(index(rdram) + 1));
        call_at(rdram, ctx, kLevelEntryShow, {a(ctx, 0), a(ctx, 1)});
    }
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void level_entry_prev(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, kLinkMode) == 0 && index(rdram) > 0) {
        kiln::write16(rdram, kIndex, static_cast<uint16_t>(index(rdram) - 1));
        call_at(rdram, ctx, kLevelEntryShow, {a(ctx, 0), a(ctx, 1)});
    }
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void level_entry_confirm_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kind = kiln::read32(rdram, current_entry(rdram) + 8);
    // For a link entry the exit code is not touched here; level_page_leave supplies it from the
    // link mode.
    if (kind != 1 && kind != 2) set_exit_code2(rdram, 3);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void level_page_leave(uint8_t* rdram, RegisterContext* ctx) {
    set_exit_code2(rdram, static_cast<int16_t>(kiln::read16(rdram, kLinkMode)));
    ret(ctx, 1);
}

// Refits the stored index to the current mode's table. On page A, mode 8 has 4 entries, so an
// index of 9 kept from mode 1 becomes 2; on page B, with 5 entries, it would become 4.
[[gnu::noinline, gnu::noipa]] void level_tables_select(uint8_t* rdram, RegisterContext*) {
    const uint32_t page = page_on_show(rdram);
    use_table(rdram, page);
    const int32_t n = count(rdram);
    // The clamp follows the table: a page that is not page A shows page B's table (from screen data of a
    // mod), so it takes page B's clamp.
    if (page != kPageA) {
        if (index(rdram) >= n) kiln::write16(rdram, kIndex, static_cast<uint16_t>(n - 1));
    } else if (index(rdram) >= n - 1) {
        kiln::write16(rdram, kIndex, static_cast<uint16_t>(n - 2));
    }
}

[[gnu::noinline, gnu::noipa]] void level_pages_return(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    switch (kiln::reads16(rdram, ui::kExitCode2)) {
        case 2: {
            // The count is looked up afresh because kCount still describes the page being left.
            // Arrival is on the entry before the last: index 9 of 11 in mode 1.
            const Table t = table_for(kPageA, kiln::read32(rdram, kGameModeSetting));
            follow_link(rdram, ctx, screen, kPageA, static_cast<uint16_t>(t.count - 2));
            return ret(ctx, 0);
        }
        case 1:
            // Arrives on the second entry, the mirror of the arrival on page A.
            follow_link(rdram, ctx, screen, kPageB, 1);
            return ret(ctx, 0);
        // Every code but 1 and 2 ends here, including the 3 from level_entry_confirm_check and the
        // 0 of a page left with no link showing.
        default:
            kiln::write32(rdram, sequence::kTopRequested, 1);
            kiln::write32(rdram, kSubRequested, 7);
            if (kiln::read32(rdram, kGameModeSetting) == 1) call_at(rdram, ctx, kObjectiveStep);
            return ret(ctx, 3);
    }
}

[[gnu::noinline, gnu::noipa]] void level_page_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = a(ctx, 0);
    // Must run before the entry is shown, or the entry would be read with the table and index of
    // an earlier mode.
    call_at(rdram, ctx, kLevelTablesSelect);
    const uint32_t page = page_on_show(rdram);
    show_on_focus(rdram, ctx, page);
    open_screen(rdram, ctx, page, parent, 1);
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void match_settings_prepare(uint8_t* rdram, RegisterContext*) {
    // Mode 6 plays with fixed values and returns before the copies below, so the menu's own words
    // are neither used nor changed.
    if (kiln::read32(rdram, kGameModeSetting) == 6) {
        for (uint32_t w : {kAssistOption, pickup::kItemsSetting, kInfiniteAmmoSetting}) kiln::write32(rdram, w, 1);
        for (uint32_t p = 0; p < 4; ++p) {
            kiln::write32(rdram, kSlotLevelSetting + 4 * p, 1);
            kiln::write32(rdram, kSlotKindSetting + 4 * p, 2);
        }
        // Comes after the loop, which has just given all four slots kind 2; only the second slot
        // is changed to 1.
        if (player_count(rdram) == 1) kiln::write32(rdram, kSlotKindSetting + 4, 1);
        return;
    }
    kiln::write32(rdram, kAssistOption, kiln::read32(rdram, kDifficultyWord));
    kiln::write32(rdram, pickup::kItemsSetting, kiln::read32(rdram, ui::kToggleA));
    kiln::write32(rdram, kInfiniteAmmoSetting, kiln::read32(rdram, ui::kToggleB));
    // Only the level words are copied per slot; the slot kinds keep whatever they held.
    for (uint32_t p = 0; p < 4; ++p) {
        kiln::write32(rdram, kSlotLevelSetting + 4 * p, kiln::read32(rdram, frontend::kOptionWords + 4 * p));
    }
}

}  // namespace game
