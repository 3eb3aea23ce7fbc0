// The save record of the game's Controller Pak file: packed from the campaign position, the settings
// and the four players' control pages, and applied back to them after a read. A record from a pak is
// outside input: its checksum only proves it was written whole, so every value that indexes a table
// or feeds a setting is brought into the range the game's own records hold.
#include "screens/match_screens.hpp"
// Its part of that header: save_pack, save_pack_buttons, save_unpack_buttons and save_apply.

#include <algorithm>
#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/progress_code.hpp"
#include "screens/frontend.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

// save_pack and save_apply mirror each other over one buffer: step and difficulty, three totals,
// four blocks of control settings, then toggles and volumes. Each leaves the blocks to its own
// button routine, which reaches the control pages by walking their element lists. Packing takes
// values as the game holds them, while applying limits them first and then refreshes the menu and
// the sound volumes. The checksum word at the buffer's start is not written here.
constexpr uint32_t kPasswordText = 0x803A6650;
constexpr uint32_t kResumeCarried = 0x8012554C;
constexpr uint32_t kResumeTotalA = 0x80125550;
constexpr uint32_t kResumeTotalB = 0x80125554;
constexpr uint32_t kVolumeScale = 360;
// Four blocks of 10 bytes from offset 20 end at 60, where the toggles begin. Changing either
// number moves into them.
constexpr uint32_t kBlocks = 20;
constexpr uint32_t kBlockSize = 10;
// Nine code bytes plus the preset byte fill a block exactly.
constexpr uint32_t kAssignments = 9;
// Bounds the walk through a list that has no end mark.
constexpr uint32_t kSearchLimit = 64;

struct Button {
    uint32_t mask, label;
};
// Code n + 1 is the button at n.
constexpr std::array<Button, 9> kButtons = {{{0x8000, 0x80116E9C},
                                             {0x4000, kLabelB},
                                             {0x2000, kLabelZ},
                                             {0x0020, 0x80116EF0},
                                             {0x0010, 0x80116ED4},
                                             {0x0008, 0x80116F0C},
                                             {0x0004, 0x80116F28},
                                             {0x0002, 0x80116F60},
                                             {0x0001, 0x80116F44}}};

// The mask must equal one button's bit. No bit, or several at once, gives code 0, which stands for
// no button. 0x2000 is the third entry and becomes 3.
uint8_t code_of_mask(uint32_t mask) {
    for (uint32_t i = 0; i < kButtons.size(); ++i) {
        if (kButtons[i].mask == mask) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

// The inverse of code_of_mask. The check keeps code 0 from indexing before the table and codes
// from 10 up from reading past it; both give label 0.
uint32_t label_of_code(uint8_t code) { return code >= 1 && code <= kButtons.size() ? kButtons[code - 1u].label : 0; }

uint32_t control_page(uint32_t player) { return frontend::kControlPages + 0x1C0 * player; }

// The first element of a page's nine assignment pairs; 0 when its list holds none.
uint32_t first_pair(const uint8_t* rdram, uint32_t page) {
    // UiElement takes writable memory, so the const is cast away, but this walk only reads.
    UiElement e{{const_cast<uint8_t*>(rdram), kiln::read32(rdram, page + 4)}};
    for (uint32_t k = 0; k < kSearchLimit && e.listed(); ++k, e = e.at(1)) {
        if (e.kind() == 4) return e.addr;
    }
    return 0;
}

uint32_t clamp_to(uint32_t v, uint32_t cap) { return std::min(v, cap); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void save_pack(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t step = a(ctx, 0), total_a = a(ctx, 1), total_b = a(ctx, 2), carried = a(ctx, 3);
    {
        kiln::StackFrame frame(ctx, 0x18);
        // The encoding takes five arguments, the last through the frame on the stack.
        call_at(rdram, ctx, kProgressCodeEncode, {step, total_a, total_b, carried, kPasswordText});
    }
    const uint32_t r = kSaveBuffer;
    kiln::write8(rdram, r + 4, static_cast<uint8_t>(step));
    const uint32_t choice = kiln::read32(rdram, kDifficultyWord);
    // The game counts difficulty from 1, the record from 0. With any other choice the byte keeps
    // what the buffer held before.
    if (choice >= 1 && choice <= 3) kiln::write8(rdram, r + 5, static_cast<uint8_t>(choice - 1));
    kiln::write32(rdram, r + 8, total_a);
    kiln::write32(rdram, r + 12, total_b);
    kiln::write32(rdram, r + 16, carried);
    call_at(rdram, ctx, kSavePackButtons, {r + kBlocks});
    kiln::write8(rdram, r + 60, static_cast<uint8_t>(kiln::read32(rdram, ui::kToggleA)));
    kiln::write8(rdram, r + 61, static_cast<uint8_t>(kiln::read32(rdram, ui::kToggleB)));
    kiln::write8(rdram, r + 62, kiln::read8(rdram, ui::kEffectsVolume));
    kiln::write8(rdram, r + 63, kiln::read8(rdram, ui::kMusicVolume));
    kiln::write8(rdram, r + 64, 0);
}

[[gnu::noinline, gnu::noipa]] void save_pack_buttons(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t blocks = a(ctx, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t block = blocks + kBlockSize * p;
        const uint32_t pairs = first_pair(rdram, control_page(p));
        for (uint32_t j = 0; j < kAssignments; ++j) {
            uint8_t code = 0;
            if (pairs != 0) {
                // A pair takes 32 bytes and its label belongs to the second element, so pair 0 is
                // read at pairs + 24.
                const uint32_t label = kiln::read32(rdram, pairs + 32 * j + 16 + 8);
                code = code_of_mask(call_at_u32(rdram, ctx, kButtonLabelMask, {label}));
            }
            kiln::write8(rdram, block + j, code);
        }
        kiln::write8(rdram, block + 9, static_cast<uint8_t>(kiln::read32(rdram, frontend::kPresetOfPlayer + 4 * p)));
    }
    // Returns the address just past the four blocks, 40 bytes on.
    ret(ctx, blocks + 4 * kBlockSize);
}

[[gnu::noinline, gnu::noipa]] void save_unpack_buttons(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t blocks = a(ctx, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t block = blocks + kBlockSize * p;
        uint32_t preset = kiln::read8(rdram, block + 9);
        // The control pages know presets 1 to 4.
        if (preset < 1 || preset > 4) preset = kDefaultPreset;
        const uint32_t page = control_page(p);
        // The preset is applied first, so the labels stored below have the last word over what it
        // puts on the page.
        call_at(rdram, ctx, kControlPresetApply, {p, preset, page});
        if (const uint32_t pairs = first_pair(rdram, page); pairs != 0) {
            for (uint32_t j = 0; j < kAssignments; ++j) {
                kiln::write32(rdram, pairs + 32 * j + 16 + 8, label_of_code(kiln::read8(rdram, block + j)));
            }
        }
        kiln::write32(rdram, frontend::kPresetOfPlayer + 4 * p, preset);
    }
    ret(ctx, blocks + 4 * kBlockSize);
}

[[gnu::noinline, gnu::noipa]] void save_apply(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kSaveBuffer;
    const uint32_t step = kiln::read8(rdram, r + 4);
    // A step past the table would index beyond its 34 entries: such a record resumes at the start.
    kiln::write32(rdram, kPendingMissionState, step > kLastStep ? 0 : step);
    const uint32_t code = kiln::read8(rdram, r + 5);
    // Codes 0 to 2 become 1 to 3, and any other byte becomes 1.
    kiln::write32(rdram, kDifficultyWord, code <= 2 ? code + 1 : 1);
    // The limit compares unsigned, so a total with the top bit set ends at the cap too.
    kiln::write32(rdram, kResumeTotalA, clamp_to(kiln::read32(rdram, r + 8), kTotalCap));
    kiln::write32(rdram, kResumeTotalB, clamp_to(kiln::read32(rdram, r + 12), kTotalCap));
    kiln::write32(rdram, kResumeCarried, clamp_to(kiln::read32(rdram, r + 16), kCarriedCap));
    call_at(rdram, ctx, kSaveUnpackButtons, {r + kBlocks});
    const uint32_t option_a = kiln::read8(rdram, r + 60);
    const uint32_t option_b = kiln::read8(rdram, r + 61);
    // Limited once here, because the setting, the slider and the sound call all use the value.
    const uint32_t effects = clamp_to(kiln::read8(rdram, r + 62), kVolumeMax);
    const uint32_t music = clamp_to(kiln::read8(rdram, r + 63), kVolumeMax);
    kiln::write32(rdram, ui::kToggleA, option_a);
    kiln::write32(rdram, ui::kToggleB, option_b);
    kiln::write8(rdram, ui::kEffectsVolume, static_cast<uint8_t>(effects));
    kiln::write8(rdram, ui::kMusicVolume, static_cast<uint8_t>(music));
    // Without a menu list only the display is skipped; the settings above are stored and the
    // volumes below are still set.
    if (const uint32_t list = kiln::read32(rdram, kMenuElement); list != 0) {
        call_at(rdram, ctx, kUiChoice3Text, {list + 560});
        call_at(rdram, ctx, kUiSliderPlace, {list + 432, effects});
        call_at(rdram, ctx, kUiSliderPlace, {list + 496, music});
        // Only the value 1 shows as on, though the toggle word keeps any byte the record held.
        kiln::write32(rdram, list + 600, option_a == 1 ? ui::kTextOn : ui::kTextOff);
        kiln::write32(rdram, list + 632, option_b == 1 ? ui::kTextOn : ui::kTextOff);
    }
    // The sound calls take the setting times 360, so a volume of 5 is passed as 1800.
    call_at(rdram, ctx, kSndSetVolumePair, {1, effects * kVolumeScale});
    call_at(rdram, ctx, kMusicSetVolume, {music * kVolumeScale});
}

}  // namespace game
