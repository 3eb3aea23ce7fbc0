// The password keypad, the check of typed codes and progress passwords, and the custom tank codes.
#include "screens/frontend.hpp"
// Its part of that header: keypad_down, keypad_up, keypad_left and 7 more.

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/level_tables.hpp"
#include "match/match_setup.hpp"
#include "match/progress_code.hpp"
#include "objects/carried.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game {

using namespace screens;

namespace {

// keypad_type stops at this length. It appends first and counts afterwards, so the entry text
// holds at most ten characters before its terminator.
constexpr uint32_t kEntryMax = 10;
// password_confirm stores the address of the answer text here when password_check accepts the
// entry.
constexpr uint32_t kPasswordResult = 0x8011A258;
constexpr uint32_t kMessageTimer = 0x8011950C;
constexpr uint32_t kTimerCleared = 0x800737FC;  // f32 constants of the image
constexpr uint32_t kTimerAccepted = 0x80073800;
constexpr uint32_t kErrorText = 0x80119C3C;
constexpr uint32_t kCustomTypes = 0x80122534;
// The position of a character in this table is its digit value in tank_code_decode.
constexpr uint32_t kAlphabet = 0x801225C4;
constexpr uint32_t kAlphabetSize = 21;
constexpr uint32_t kWeaponKinds = 0x80123AC8;
// Holds kCodeCount words, each the address of a code's text or 0. Word d belongs to kCodes[d], so
// both tables must keep the same order and length.
constexpr uint32_t kCodeTable = 0x80121C3C;
constexpr uint32_t kCodeCount = 33;
constexpr uint32_t kProgressAccepted = 0x80121BA0;
// Index of the element that every key of the digit row goes down to. It counts from the start of
// the screen's element list, 16 bytes per element.
constexpr uint32_t kKeyRowDigits = 36;

// What each code switches, and its answer text.
enum class Effect { CodeMode, FlipHalf, Toggle, ToggleTwo, FlipByte, Sequence };
// The effect decides how target is read: the address of a halfword for CodeMode and FlipHalf, of a
// byte for Toggle and FlipByte, and the code's own number for Sequence. ToggleTwo ignores it and
// names its two bytes in password_check. The answer must not be 0, because password_confirm takes
// 0 as a refusal.
struct Code {
    Effect effect;
    uint32_t target;
    uint32_t answer;
};
// The index is the code's number in kCodeTable, so inserting or moving an entry pairs texts with
// the wrong effects. Sequence entries sit at 6 to 21 and repeat their index as target, from which
// password_check picks the cartridge block.
constexpr std::array<Code, kCodeCount> kCodes = {{
    {Effect::CodeMode, frontend::kCodeMode, 0x80121B14},
    {Effect::FlipHalf, kStepSearchOn, 0x80121B20},
    {Effect::Toggle, kCheatInvincibility, 0x80121B30},
    {Effect::Toggle, kCheatAllWeapons, 0x80121B40},
    {Effect::ToggleTwo, kCheatInvincibility, 0x80121B4C},
    {Effect::FlipByte, sequence::kRepeat, 0x80121B60},
    {Effect::Sequence, 6, 0x80121B70},
    {Effect::Sequence, 7, 0x80121B70},
    {Effect::Sequence, 8, 0x80121B70},
    {Effect::Sequence, 9, 0x80121B70},
    {Effect::Sequence, 10, 0x80121B70},
    {Effect::Sequence, 11, 0x80121B70},
    {Effect::Sequence, 12, 0x80121B70},
    {Effect::Sequence, 13, 0x80121B70},
    {Effect::Sequence, 14, 0x80121B70},
    {Effect::Sequence, 15, 0x80121B70},
    {Effect::Sequence, 16, 0x80121B70},
    {Effect::Sequence, 17, 0x80121B70},
    {Effect::Sequence, 18, 0x80121B70},
    {Effect::Sequence, 19, 0x80121B70},
    {Effect::Sequence, 20, 0x80121B70},
    {Effect::Sequence, 21, 0x80121B70},
    {Effect::Toggle, kStepTakenAsFound, 0x80121B80},
    {Effect::Toggle, kStep27Kept, 0x80121B90},
    {Effect::Toggle, kCheatScrambleModels, 0x80121BB0},
    {Effect::Toggle, carried::kAltModelSwitch, 0x80121BC0},
    {Effect::Toggle, frontend::kUnlock2, 0x80121BCC},
    {Effect::Toggle, frontend::kUnlock3, 0x80121BDC},
    {Effect::Toggle, kPlayerSwitches, 0x80121BEC},
    {Effect::Toggle, 0x80125AB9, 0x80121BFC},
    {Effect::Toggle, 0x80125ABA, 0x80121C0C},
    {Effect::Toggle, 0x80125ABB, 0x80121C1C},
    {Effect::Toggle, 0x80125ABC, 0x80121C2C},
}};

// Cartridge blocks of the sequences of codes 6 to 21.
constexpr std::array<std::pair<uint32_t, uint32_t>, 16> kSequences = {{
    {0xB0514720, 0xB0529426},
    {0xB0529428, 0xB052B554},
    {0xB052B558, 0xB05336EF},
    {0xB05336F0, 0xB053A41D},
    {0xB053A420, 0xB054415A},
    {0xB0544160, 0xB0548211},
    {0xB0548218, 0xB054D3CB},
    {0xB054D3D0, 0xB054F480},
    {0xB054F480, 0xB0564C72},
    {0xB0564C78, 0xB0580EF1},
    {0xB0580EF8, 0xB058110F},
    {0xB0581250, 0xB058151B},
    {0xB0581520, 0xB0581837},
    {0xB0581838, 0xB0581B36},
    {0xB0581B38, 0xB0581C00},
    {0xB0581110, 0xB058124A},
}};

// An element's data word is the address of its label, and n picks the character. Keys are
// recognised by label, not by position, so changing a label changes how its key moves the focus.
uint8_t label_char(uint8_t* rdram, uint32_t key, uint32_t n) {
    return kiln::read8(rdram, element_at(rdram, key).data() + n);
}

// The loop ends at the set's terminator before comparing it, so an empty label, whose first
// character is 0, matches no set.
bool one_of(uint8_t c, const char* set) {
    for (; *set != 0; ++set) {
        if (static_cast<uint8_t>(*set) == c) return true;
    }
    return false;
}

void move_focus(uint8_t* rdram, RegisterContext* ctx, uint32_t key, uint32_t target) {
    call_at(rdram, ctx, kUiFocusMove, {key, target});
}

// Moves the focus n elements along the list from key. Nothing here limits n, so each caller must
// choose a distance that stays inside the keypad.
void move_by(uint8_t* rdram, RegisterContext* ctx, uint32_t key, int32_t n) {
    move_focus(rdram, ctx, key, element_at(rdram, key).at(n).addr);
}

// Flips the lowest bit and leaves the other seven alone, so typing the same code twice restores
// the byte.
void toggle_byte(uint8_t* rdram, uint32_t at) { kiln::write8(rdram, at, kiln::read8(rdram, at) ^ 1); }

// The terminators are compared too, so a text that merely begins with the other is not equal. The
// bound ends the scan after 4096 bytes, and two texts that agree that far without a terminator
// count as different.
bool same_text(const uint8_t* rdram, uint32_t a_text, uint32_t b_text) {
    for (uint32_t i = 0; i < 0x1000; ++i) {
        const uint8_t x = kiln::read8(rdram, a_text + i);
        if (x != kiln::read8(rdram, b_text + i)) return false;
        if (x == 0) return true;
    }
    return false;
}

uint16_t entry_length(const uint8_t* rdram) { return kiln::read16(rdram, frontend::kEntryLength); }

}  // namespace

// Finds the focused key itself, then picks the distance from the first letter of its label. The
// second letter row moves one less than the first: with M at position i and N at i + 1, both reach
// i + 11. A key in none of the sets, such as one whose label starts with E, keeps the focus.
[[gnu::noinline, gnu::noipa]] void keypad_down(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    const uint32_t key = call_at_u32(rdram, ctx, kUiListFindFocus, {screen});
    // The result is 0 on each path. It is set again at the end because the focus move is a call
    // through the same ctx, which also carries results back.
    ret(ctx, 0);
    if (key == 0) return;
    const uint8_t c = label_char(rdram, key, 0);
    if (one_of(c, "BCDFGHJKLM")) {
        move_by(rdram, ctx, key, 11);
    } else if (one_of(c, "NPQRSTVWXYZ")) {
        move_by(rdram, ctx, key, 10);
    } else if (one_of(c, ".0123456789")) {
        // A fixed target instead of a distance: whichever digit has the focus, it goes to element
        // 36, which is 16 * 36 = 576 bytes into the list.
        move_focus(rdram, ctx, key, screen_at(rdram, screen).elements() + 16 * kKeyRowDigits);
    }
    ret(ctx, 0);
}

// The counterpart of keypad_down. The letters B to N are in none of the sets, so the focus stays
// on them instead of wrapping to the bottom.
[[gnu::noinline, gnu::noipa]] void keypad_up(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = call_at_u32(rdram, ctx, kUiListFindFocus, {a(ctx, 0)});
    ret(ctx, 0);
    if (key == 0) return;
    const uint8_t c = label_char(rdram, key, 0);
    if (one_of(c, ".0123456789")) {
        move_by(rdram, ctx, key, -10);
    } else if (c == 'E') {
        // Both keys whose label starts with E move by the same distance, so neighbours there reach
        // neighbouring keys above.
        move_by(rdram, ctx, key, -8);
    } else if (one_of(c, "PQRSTVWXYZ")) {
        move_by(rdram, ctx, key, -11);
    }
    ret(ctx, 0);
}

// The key comes as the second argument, without a focus search. The first key of a row wraps to
// its end by going forward: B moves +10, and keypad_right brings N back by -10. P and Z pair up
// the same way with 9, so a change to one method needs the matching change in the other.
[[gnu::noinline, gnu::noipa]] void keypad_left(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = a(ctx, 1);
    const uint8_t c = label_char(rdram, key, 0);
    int32_t n = -1;
    if (c == 'B' || c == '0') {
        n = 10;
    } else if (c == 'P') {
        // One less than for B, because this row is one key shorter.
        n = 9;
    } else if (c == 'E' && label_char(rdram, key, 1) == 'R') {
        // Two labels start with E, and their second letter tells them apart. The ER key wraps
        // forward by one, and keypad_right takes the EN key back by one.
        n = 1;
    }
    move_by(rdram, ctx, key, n);
    ret(ctx, 0);
}

// Mirror of keypad_left: the last key of a row goes back to its first, and other keys step one
// forward.
[[gnu::noinline, gnu::noipa]] void keypad_right(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = a(ctx, 1);
    const uint8_t c = label_char(rdram, key, 0);
    int32_t n = 1;
    if (c == 'N' || c == '+') {
        n = -10;
    } else if (c == 'Z') {
        n = -9;
    } else if (c == 'E' && label_char(rdram, key, 1) == 'N') {
        n = -1;
    }
    move_by(rdram, ctx, key, n);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void keypad_type(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key = a(ctx, 1);
    // A nonzero exit code means the screen is already set to leave, so the text stays as it was
    // confirmed. A full entry ignores the key.
    if (exit_code(rdram) == 0 && entry_length(rdram) < kEntryMax) {
        call_at(rdram, ctx, kStringAppendChar, {frontend::kEntryText, label_char(rdram, key, 0)});
        // The length is kept apart from the text, so it must change with each append and removal,
        // or the limit and the erase test would go by a wrong count.
        kiln::write16(rdram, frontend::kEntryLength, static_cast<uint16_t>(entry_length(rdram) + 1));
    }
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void keypad_erase(uint8_t* rdram, RegisterContext* ctx) {
    // On an empty entry a decrement would wrap the 16-bit length to 65535, and keypad_type would
    // then refuse each key.
    if (entry_length(rdram) != 0) {
        call_at(rdram, ctx, kStringRemoveLast, {frontend::kEntryText});
        kiln::write16(rdram, frontend::kEntryLength, static_cast<uint16_t>(entry_length(rdram) - 1));
    }
    ret(ctx, 0);
}

// Runs in one of two ways. With code mode on, the text becomes a custom tank; otherwise
// password_check judges it, and its answer decides between the error text, a second entry and
// leaving the screen. Once an exit code is set, further presses do nothing.
[[gnu::noinline, gnu::noipa]] void password_confirm(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    const uint32_t key = a(ctx, 1);
    if (exit_code(rdram) != 0) return ret(ctx, 0);
    if (kiln::read16(rdram, frontend::kCodeMode) != 0) {
        // There is no refusal here: tank_code_decode turns whatever text it gets into a tank, and
        // the screen then leaves.
        call_at(rdram, ctx, kTankCodeDecode, {frontend::kEntryText});
        set_exit_code(rdram, 1);
        return ret(ctx, 0);
    }
    const uint32_t answer = call_at_u32(rdram, ctx, kPasswordCheck, {frontend::kEntryText, screen});
    if (answer == 0) {
        // The element after the pressed key shows the error. The entry is kept, so the player can
        // correct it.
        element_at(rdram, key).at(1).set_data(kErrorText);
        return ret(ctx, 0);
    }
    kiln::write32(rdram, kPasswordResult, answer);
    // Read a second time because password_check may just have switched code mode on. In that case
    // the entry is emptied and the screen stays open for a tank code.
    if (kiln::read16(rdram, frontend::kCodeMode) != 0) {
        kiln::write8(rdram, frontend::kEntryText, 0);
        kiln::write16(rdram, frontend::kEntryLength, 0);
    } else {
        kiln::write32(rdram, kMessageTimer, kiln::read32(rdram, kTimerAccepted));
        set_exit_code(rdram, 1);
    }
    ret(ctx, 0);
}

// Resets the message timer and empties the element given as second argument. It returns 1, unlike
// the keypad methods, which return 0.
[[gnu::noinline, gnu::noipa]] void password_message_clear(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kMessageTimer, kiln::read32(rdram, kTimerCleared));
    element_at(rdram, a(ctx, 1)).set_data(0);
    ret(ctx, 1);
}

// Reads the text as a base 21 number, mixes its 64 bits and cuts the fields of one custom tank
// record out of the result. Four records are filled in turn, so a fifth code replaces the first.
// The word at 0x14 of the record is not written and keeps its value.
[[gnu::noinline, gnu::noipa]] void tank_code_decode(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = a(ctx, 0);
    const uint32_t slot = kiln::read8(rdram, frontend::kCustomTypeNext);
    const uint32_t length = call_at_u32(rdram, ctx, kLibStrlen, {text});
    uint64_t value = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = kiln::read8(rdram, text + i);
        // A character that is not in the alphabet keeps the value 21, one above the highest digit,
        // so each text still yields a number.
        uint32_t digit = kAlphabetSize;
        for (uint32_t d = 0; d < kAlphabetSize; ++d) {
            if (kiln::read8(rdram, kAlphabet + d) == c) {
                digit = d;
                break;
            }
        }
        // The first character weighs most: digits 3 and 5 give 3 * 21 + 5 = 68. Ten characters
        // reach about 1.7e13, far below the 64-bit limit.
        value = value * kAlphabetSize + digit;
    }
    // The value travels as two words, high word first, and comes back the same way in r2 and r3.
    // Both must be read before another call replaces them.
    call_at(rdram, ctx, kBitsMix64, {static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)});
    const auto high = static_cast<uint32_t>(ctx->r2);
    const auto low = static_cast<uint32_t>(ctx->r3);
    const uint32_t record = kCustomTypes + frontend::kTankTypeSize * (slot & 3);
    // Five fields from bits 0 to 19, four bits each, brought into 0 to 10. A raw 13 becomes 2, so
    // the values 0 to 4 come up twice as often as the others.
    for (uint32_t k = 0; k < 5; ++k) kiln::write32(rdram, record + 4 * k, ((low >> (4 * k)) & 0xF) % 11);
    kiln::write32(rdram, record + 0x18, kiln::read32(rdram, kWeaponKinds + 4 * (((low >> 20) & 0xF) % 15)));
    // A second weapon needs five zero bits, the top four of low and the lowest of high, which is
    // one pattern in 32. Otherwise its word is set to 0.
    const bool second = (low >> 28) == 0 && (high & 1) == 0;
    kiln::write32(rdram, record + 0x1C,
                  second ? kiln::read32(rdram, kWeaponKinds + 4 * (((low >> 24) & 0xF) % 15)) : 0);
    kiln::write8(rdram, frontend::kCustomTypeNext, static_cast<uint8_t>((slot + 1) % 4));
    const uint32_t count = kiln::read8(rdram, frontend::kCustomTypeCount);
    // The count stops at 4 while the next slot keeps going round, so from then on all four records
    // are in use.
    kiln::write8(rdram, frontend::kCustomTypeCount, static_cast<uint8_t>(count < 4 ? count + 1 : 4));
}

// Tries the fixed codes first and the progress password last. It returns the address of an answer
// text, or 0 when nothing accepts the entry. A matching code takes effect at once, before the
// caller sees the answer.
[[gnu::noinline, gnu::noipa]] void password_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = a(ctx, 0);
    for (uint32_t d = 0; d < kCodeCount; ++d) {
        const uint32_t code = kiln::read32(rdram, kCodeTable + 4 * d);
        if (code == 0 || !same_text(rdram, text, code)) continue;
        const Code& c = kCodes[d];
        switch (c.effect) {
            case Effect::CodeMode:
                kiln::write16(rdram, c.target, 1);
                break;
            case Effect::FlipHalf:
                // Swaps 0 and 1, which relies on the halfword holding one of the two.
                kiln::write16(rdram, c.target, static_cast<uint16_t>(1 - kiln::read16(rdram, c.target)));
                break;
            case Effect::Toggle:
                toggle_byte(rdram, c.target);
                break;
            case Effect::ToggleTwo:
                // Each byte flips on its own. If one cheat is on and the other off, they trade
                // places instead of both coming on.
                toggle_byte(rdram, kCheatAllWeapons);
                toggle_byte(rdram, kCheatInvincibility);
                break;
            case Effect::FlipByte:
                kiln::write8(rdram, c.target, static_cast<uint8_t>(1 - kiln::read8(rdram, c.target)));
                break;
            case Effect::Sequence: {
                kiln::write8(rdram, sequence::kOrigin, 2);
                // Codes 6 to 21 map to blocks 0 to 15, so code 21 uses the last one.
                const auto [start, end] = kSequences[c.target - 6];
                call_at(rdram, ctx, kSequenceRequest, {start, end});
                break;
            }
        }
        return ret(ctx, c.answer);
    }
    // An empty entry is refused here and never reaches the progress decoder.
    if (kiln::read8(rdram, text) == 0) return ret(ctx, 0);
    const uint32_t accepted = call_at_u32(rdram, ctx, kProgressCodeDecode, {text});
    ret(ctx, accepted != 0 ? kProgressAccepted : 0);
}

}  // namespace game
