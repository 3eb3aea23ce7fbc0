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
