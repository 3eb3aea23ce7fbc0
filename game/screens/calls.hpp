// Routines of other modules that the screens call by address, and small helpers of the screens'
// routines.
#pragma once

#include <cstdint>

#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/match_start.hpp"
#include "match/tank_views.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"
#include "timing/frame_timing.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/bump_heap.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace game::screens {

// Mode words of the main loop.
constexpr uint32_t kSubFrames = 0x802195C4;
constexpr uint32_t kTopCurrent = 0x802195DC;

// Front-end settings.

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
inline int32_t player_count(const uint8_t* rdram) {
    return static_cast<int8_t>(kiln::read8(rdram, kPlayerCountSetting));
}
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
    call_at(rdram, ctx, kUiScreenOpen, {screen, parent, mode});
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
