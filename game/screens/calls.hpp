// Routines of other modules that the screens call by address, and small helpers of the screens'
// routines.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "world/bump_heap.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace game::screens {

constexpr uint32_t kOsGetTime = 0x801059D0;
constexpr uint32_t kGfxWaitTasksIdle = 0x800A1384;
constexpr uint32_t kLightTableClear = 0x800A9D50;
constexpr uint32_t kScratchRegionBase = 0x8007B020;
constexpr uint32_t kScratchRegionSize = 0x8007B030;
constexpr uint32_t kControllerWaitRead = 0x80098B40;
constexpr uint32_t kControllerRequestRead = 0x80098B2C;
constexpr uint32_t kRumbleStopAll = 0x80098BF8;
constexpr uint32_t kPakInitPort = 0x80098CC8;
constexpr uint32_t kInputReadPlayer = 0x8009836C;
constexpr uint32_t kLibCmp64 = 0x80113D10;
constexpr uint32_t kLibI64ToFloat = 0x80113D50;
constexpr uint32_t kLibU64Divide = 0x80113E10;
constexpr uint32_t kMatchUiReset = 0x800C6920;
constexpr uint32_t kMusicPlay = 0x80097D14;
constexpr uint32_t kMusicSetVolume = 0x80097C1C;
constexpr uint32_t kSndSetVolumePair = 0x800FB244;
constexpr uint32_t kSfxPlay = 0x800979F4;
constexpr uint32_t kFontLoad = 0x80096810;
constexpr uint32_t kTextDraw = 0x80096F48;
constexpr uint32_t kTextDrawWrapped = 0x8009700C;
constexpr uint32_t kTextWidth = 0x800973E0;
constexpr uint32_t kNumberDrawDecimal = 0x80096BDC;
constexpr uint32_t kNumberDrawHex = 0x80096E14;
constexpr uint32_t kStringAppendChar = 0x80097508;
constexpr uint32_t kStringDropLastChar = 0x80097530;
constexpr uint32_t kDlAppendModeSetup = 0x8007BDFC;
constexpr uint32_t kDlAppendCallSecond = 0x8007AD1C;
constexpr uint32_t kSpriteDrawPaletted = 0x8007C9B8;
constexpr uint32_t kSpriteDrawPaletted2 = 0x8007CE64;
constexpr uint32_t kSpriteDrawComposite = 0x8007D39C;
constexpr uint32_t kAnimTimerStep = 0x8007D33C;
constexpr uint32_t kAssetStreamLoad = 0x8007BCF0;
constexpr uint32_t kRandomFloat = 0x8009D8A0;
constexpr uint32_t kMtxPerspective = 0x80109090;
constexpr uint32_t kMtxLookAt = 0x80107A30;
constexpr uint32_t kMtx4Multiply = 0x8009F4B4;
constexpr uint32_t kMtxFloatToFixed = 0x80108DC0;
constexpr uint32_t kMtx4Identity = 0x8009EEE0;
constexpr uint32_t kMtx4RotationAxisB = 0x8009EFD4;
constexpr uint32_t kCodeValueMix = 0x8009E250;
constexpr uint32_t kLibStrlen = 0x801106DC;
constexpr uint32_t kLibSprintf = 0x80110044;
constexpr uint32_t kObjectiveStep = 0x800E92F0;
constexpr uint32_t kPasswordDecode = 0x800E944C;
constexpr uint32_t kPakRequest = 0x800CD730;
constexpr uint32_t kSequenceRequest = 0x800D520C;

// Mode words of the main loop.
constexpr uint32_t kSubFrames = 0x802195C4;
constexpr uint32_t kSubRequested = 0x802195C8;
constexpr uint32_t kSubCurrent = 0x802195CC;
constexpr uint32_t kTopFrames = 0x802195D4;
constexpr uint32_t kTopRequested = 0x802195D8;
constexpr uint32_t kTopCurrent = 0x802195DC;

// Front-end settings.
constexpr uint32_t kPlayerCount = 0x80117EB0;  // s8
constexpr uint32_t kModeChoice = 0x80117EB4;
constexpr uint32_t kControllerCount = 0x80114804;
constexpr uint32_t kPortMap = 0x80219208;

inline uint32_t a(const RegisterContext* ctx, int n) { return kiln::arg_u32(ctx, n); }
inline void ret(RegisterContext* ctx, uint32_t v) { kiln::ret_u32(ctx, v); }
inline uint32_t sx(int32_t v) { return static_cast<uint32_t>(v); }
inline float ui_step(const uint8_t* rdram) { return kiln::readf32(rdram, ui::kStep); }
inline int16_t exit_code(const uint8_t* rdram) { return kiln::reads16(rdram, ui::kExitCode); }
inline void set_exit_code(uint8_t* rdram, int16_t v) { kiln::write16(rdram, ui::kExitCode, static_cast<uint16_t>(v)); }
inline void set_exit_code2(uint8_t* rdram, int16_t v) {
    kiln::write16(rdram, ui::kExitCode2, static_cast<uint16_t>(v));
}
inline UiElement element_at(uint8_t* rdram, uint32_t addr) { return {{rdram, addr}}; }
inline UiScreen screen_at(uint8_t* rdram, uint32_t addr) { return {{rdram, addr}}; }
inline int32_t player_count(const uint8_t* rdram) { return static_cast<int8_t>(kiln::read8(rdram, kPlayerCount)); }
// Sets a screen's input masks and handler table together, as the pages that switch their controls do.
inline void set_pair(uint8_t* rdram, uint32_t screen, uint32_t masks, uint32_t handlers) {
    screen_at(rdram, screen).set_masks(masks);
    screen_at(rdram, screen).set_handlers(handlers);
}
// The view (0-3) whose HUD screen this is, by the split of the players' count; one player has view 0.
inline uint32_t view_of_screen(const uint8_t* rdram, uint32_t screen) {
    switch (player_count(rdram)) {
        case 2:
            return screen == 0x8011E0E4 ? 0 : 1;
        case 3:
            return screen == 0x8011E384 ? 0 : screen == 0x8011E454 ? 1 : 2;
        case 4:
            return screen == 0x8011E2B4 ? 0 : screen == 0x8011E384 ? 1 : screen == 0x8011E454 ? 2 : 3;
        default:
            return 0;
    }
}
// Copies a formatted text into its buffer, cut after `max` characters and always terminated: the
// formatting writes into a larger scratch buffer first, so that no count or time can overrun the
// buffer the screens read.
inline void copy_text_cut(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t max) {
    uint32_t n = 0;
    for (; n < max; ++n) {
        const uint8_t c = kiln::read8(rdram, from + n);
        if (c == 0) break;
        kiln::write8(rdram, to + n, c);
    }
    kiln::write8(rdram, to + n, 0);
}

// Newly pressed buttons of a player's pad.
inline uint32_t pressed_of(uint8_t* rdram, RegisterContext* ctx, uint32_t player) {
    const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayer, {player});
    return kiln::read32(rdram, input + 8);
}

inline void open_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t parent, uint32_t mode) {
    kiln::call(rdram, ctx, ui_screen_open, {screen, parent, mode});
}

// The first element of a list whose data word is `data`, stopping at the end marker; 0 when none.
inline uint32_t find_by_data(const uint8_t* rdram, uint32_t list, uint32_t data) {
    for (uint32_t e = list; e - 0x80000000u < 0x00800000u - 16; e += 16) {
        if (kiln::read8(rdram, e) == 0) return 0;
        if (kiln::read32(rdram, e + 8) == data) return e;
    }
    return 0;
}

}  // namespace game::screens
