// The pause menu with its three ways out, the notice screens of a match's opening sequence, and the
// reset of the match screens' state at every match start.
#include "screens/match_screens.hpp"
// Its part of that header: pause_menu_open, pause_action_resume, pause_action_restart and 5 more.

#include <array>
#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "screens/match_calls.hpp"
#include "screens/overlays.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

constexpr uint32_t kInfoScreen = 0x8011EAF0;
constexpr uint32_t kInfoFirstText = 0x8011E95C;
constexpr uint32_t kInfoSecondText = 0x8011E964;
constexpr uint32_t kInfoTime = 0x8011E96C;
// Derived in match_info_open as the display time minus the value at kInfoLeadOffset.
constexpr uint32_t kInfoLead = 0x8011E9B4;
constexpr uint32_t kInfoLeadOffset = 0x80073F6C;
constexpr uint32_t kInfoTitle = 0x8011EAC4;
constexpr uint32_t kInfoKindA = 0x8011EACC, kInfoKindB = 0x8011EADC;
constexpr uint32_t kInfoYA = 0x8011EAD0, kInfoYB = 0x8011EAE0;
constexpr uint32_t kInfoScriptA = 0x8011EAD8, kInfoScriptB = 0x8011EAE8;
constexpr uint32_t kNoticeScreen = 0x8011EA78;
constexpr uint32_t kNoticeText = 0x8011E93C;
constexpr uint32_t kNoticeTime = 0x8011E944;
constexpr uint32_t kBannerScreen = 0x8011EB60;
constexpr uint32_t kPausedInfoTime = 0x501502F9;  // 1.0e10: shown for the whole pause
constexpr uint32_t kClass4Head = 0x80224E70;      // s16 index
constexpr uint32_t kPoolRecordSize = 68;
// Upper bound on the list walk in pause_action_resume, so a chain that loops back on itself still
// ends.
constexpr uint32_t kPoolLimit = 4096;
constexpr uint32_t kOwnerFlag = 0x2;
constexpr uint32_t kMusicFrontEnd = 5;
constexpr uint32_t kFontDescriptors[] = {overlay::kFontDescriptors, overlay::kFont2, overlay::kFont3};

// Writes one value to all the gates. pause_menu_open sets them to 1, and each way out of the menu,
// like the match start reset, puts them back to 0.
void set_gates(uint8_t* rdram, uint16_t v) {
    for (uint32_t k = 0; k < kGateCount; ++k) kiln::write16(rdram, kGates + 2 * k, v);
}

// The word holds the address of a script record, and the step goes into that record's first word,
// not into the word itself.
void set_script_start(uint8_t* rdram, uint32_t word, uint32_t step) {
    // A screen whose element has no script record keeps none.
    if (const uint32_t record = kiln::read32(rdram, word); record != 0) kiln::write32(rdram, record, step);
}

// Counts from the list address at screen + 4 up to the first element that is not listed, so an
// empty list gives 0. The cast serves the element type, which takes a writable pointer; nothing is
// written.
uint32_t list_length(const uint8_t* rdram, uint32_t screen) {
    uint32_t n = 0;
    for (UiElement e{{const_cast<uint8_t*>(rdram), kiln::read32(rdram, screen + 4)}}; e.listed(); e = e.at(1)) ++n;
    return n;
}

// Picture descriptors of the match HUD whose loaded data is forgotten at match start.
bool forgotten_picture(uint32_t d) {
    if (d == 0x801173F8 || d == 0x80117510) return false;
    // Both ends of this range are kept as well. At 28 bytes per descriptor it covers (0x801179E0 -
    // 0x801177CC) / 28 + 1 = 20 pictures.
    return d < 0x801177CC || d > 0x801179E0;
}

}  // namespace

// Opens the information screen first, if there is text for it, then the pause screen, and moves
// the focus to the resume item. Raising the gates comes last and does not depend on the texts or
// on the search.
[[gnu::noinline, gnu::noipa]] void pause_menu_open(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kRumbleStopAll);
    const uint32_t level = kiln::read32(rdram, kLevelIndex);
    const uint32_t first = call_at_u32(rdram, ctx, kTextTableA, {level});
    // The second text goes by level for game types 7 to 14, and by the game mode setting for the
    // others.
    const uint32_t second = game_type_in_7_14(rdram, ctx)
                                ? call_at_u32(rdram, ctx, kTextTableB, {level})
                                : call_at_u32(rdram, ctx, kTextTableC, {kiln::read32(rdram, kGameModeSetting)});
    // One text is enough to open the screen. The final 1 asks for the fixed form, without scripts.
    if (first != 0 || second != 0) call_at(rdram, ctx, kMatchInfoOpen, {first, second, kPausedInfoTime, 1});
    open_screen(rdram, ctx, kPauseScreen, 0, 1);
    // Without an element holding the resume item the search would never end: one cycle of moves
    // visits every element.
    const uint32_t moves = list_length(rdram, kPauseScreen);
    // A list of three elements gets up to four looks at the focus and three moves between them.
    // The last look must not be followed by another move.
    for (uint32_t k = 0; k <= moves; ++k) {
        const uint32_t focus = call_at_u32(rdram, ctx, kUiListFindFocus, {kPauseScreen});
        if (focus != 0 && element_at(rdram, focus).data() == kResumeItem) break;
        if (k == moves) break;
        call_at(rdram, ctx, kUiFocusNext, {kPauseScreen});
    }
    set_gates(rdram, 1);
}

// Requests the play submode, restamps the marked vehicles and lowers the gates. Like the other two
// ways out it returns 3.
[[gnu::noinline, gnu::noipa]] void pause_action_resume(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kSubRequested, kPlaySubmode);
    call_at(rdram, ctx, kInputLatchPrevious);
    const uint32_t now = kiln::read32(rdram, kFrameCounter);
    // Read as signed, because a negative index such as 0xFFFF ends the list.
    int32_t index = kiln::reads16(rdram, kClass4Head);
    for (uint32_t guard = 0; index >= 0 && guard < kPoolLimit; ++guard) {
        const uint32_t record = kObjPool + kPoolRecordSize * static_cast<uint32_t>(index);
        // A record without an object is skipped, but its link is still followed.
        const uint32_t d = kiln::read32(rdram, record + 0xC);
        // The owner's vehicles are stamped anew so that the pause does not count as time passed.
        if (d != 0 && (kiln::read32(rdram, d + 0x1E0) & kOwnerFlag) != 0) {
            kiln::write32(rdram, d + 0x224, now);
            kiln::write32(rdram, d + 0x228, now);
        }
        index = kiln::reads16(rdram, record + 8);
    }
    set_gates(rdram, 0);
    ret(ctx, 3);
}

[[gnu::noinline, gnu::noipa]] void pause_action_restart(uint8_t* rdram, RegisterContext* ctx) {
    // A top-mode frame count of -1 makes the next frame the match's first again.
    kiln::write32(rdram, kFireTick, 0xFFFFFFFF);
    kiln::write32(rdram, kSubRequested, 7);
    set_gates(rdram, 0);
    ret(ctx, 3);
}

// Needs both mode words: the top mode request of 0 and the submode request of 2. The restart
// leaves the top mode request alone.
[[gnu::noinline, gnu::noipa]] void pause_action_to_front_end(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, sequence::kTopRequested, 0);
    kiln::write32(rdram, kSubRequested, 2);
    call_at(rdram, ctx, kMusicPlay, {kMusicFrontEnd, 10});
    set_gates(rdram, 0);
    ret(ctx, 3);
}

// Stores the texts and times, then prepares one of two forms: fixed, at set heights with its
// scripts cleared, or scripted. All fields are written before the screen opens.
[[gnu::noinline, gnu::noipa]] void match_info_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t first = a(ctx, 0), second = a(ctx, 1);
    // The time arrives as the bits of a float in an integer register, so it is reinterpreted, not
    // converted.
    const float time = std::bit_cast<float>(a(ctx, 2));
    // Only the low 16 bits count as the flag.
    const bool fixed = (a(ctx, 3) & 0xFFFF) != 0;
    kiln::write32(rdram, kInfoFirstText, first);
    kiln::write32(rdram, kInfoSecondText, second);
    kiln::writef32(rdram, kInfoTime, time);
    // With a time of 145 and an offset of 45 this stores 100. For the pause's 1.0e10, where
    // neighbouring floats lie 1024 apart, such a small offset vanishes in rounding.
    kiln::writef32(rdram, kInfoLead, time - kiln::readf32(rdram, kInfoLeadOffset));
    if (fixed) {
        kiln::write16(rdram, kInfoYA, 30);
        kiln::write16(rdram, kInfoYB, 45);
        kiln::write32(rdram, kInfoTitle, 0x80117E3C);
        set_script_start(rdram, kInfoScriptA, 0);
        set_script_start(rdram, kInfoScriptB, 0);
    } else {
        kiln::write32(rdram, kInfoTitle, 0x80117E30);
        set_script_start(rdram, kInfoScriptA, 0x8011E9A4);
        set_script_start(rdram, kInfoScriptB, 0x8011EA04);
        kiln::write8(rdram, kInfoKindA, 9);
        kiln::write8(rdram, kInfoKindB, 9);
    }
    // The screen's first frame must not advance its scripts.
    kiln::writef32(rdram, ui::kStep, 0.0f);
    open_screen(rdram, ctx, kInfoScreen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void match_notice_open(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kNoticeText, a(ctx, 0));
    // The time is copied as raw float bits, so callers must pass it as a float pattern and not as
    // an integer count.
    kiln::write32(rdram, kNoticeTime, a(ctx, 1));
    open_screen(rdram, ctx, kNoticeScreen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void match_banner_open(uint8_t* rdram, RegisterContext* ctx) {
    open_screen(rdram, ctx, kBannerScreen, 0, 1);
}

// Loads the three fonts, then clears what the last match left behind: picture data, messages, mode
// values, gates and the HUD latch. It clears all four player records, however many players take
// part.
[[gnu::noinline, gnu::noipa]] void match_ui_reset(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t d : kFontDescriptors) call_at(rdram, ctx, kAssetStreamLoad, {d, 1});
    call_at(rdram, ctx, kFontLoad, {0xB04729C0, 0xB0472BAC, overlay::kFontDescriptors, 0});
    call_at(rdram, ctx, kFontLoad, {0xB0472DA0, 0xB0472F8C, overlay::kFont2, 2});
    call_at(rdram, ctx, kFontLoad, {0xB0472F90, 0xB047317C, overlay::kFont3, 3});
    for (uint32_t d : {0x80116E9Cu, 0x80116F44u, 0x80116F60u}) kiln::write32(rdram, d + 0xC, 0);
    // Steps through 98 descriptors of 28 bytes, both ends included. Clearing the word at 0xC
    // forgets the loaded data, except for the 22 that forgotten_picture keeps.
    for (uint32_t d = 0x80117318; d <= 0x80117DB4; d += 28) {
        if (forgotten_picture(d)) kiln::write32(rdram, d + 0xC, 0);
    }
    kiln::write32(rdram, kRadarFlags, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t record = kMessages + kMessageSize * p;
        kiln::write16(rdram, record, 0);
        // A terminator in the first byte empties the text; the bytes after it stay.
        kiln::write8(rdram, record + kMessageText, 0);
        call_at(rdram, ctx, kHudPlayerValuesClear, {p});
    }
    for (uint32_t k = 0; k < 32; k += 4) kiln::write32(rdram, kModeValue + k, 0);
    kiln::write32(rdram, kRadarFlags, 0);
    set_gates(rdram, 0);
    kiln::write16(rdram, kHudLatch, 0);
    // These four bytes are set to 1 and not cleared, since they are requests to close.
    for (uint32_t k = 0; k < 4; ++k) kiln::write8(rdram, kCloseRequests + k, 1);
}

}  // namespace game
