// The game's main loop and its per-frame dispatch: each pass lets the host pace the thread, applies
// the pending top-mode and submode requests, opens the frame, runs the front end or play and closes
// the frame. Play runs the match start, the object update, the match rules and the intro, results and
// scripted-scene steps, then draws every view and the per-view colour overlays. Main thread only;
// every routine of another module is called by address. No failure path: a mode, intro state or view
// count outside the known ones does nothing.
#pragma once

#include <cstdint>

#include "boot/boot.hpp"
#include "kiln/recomp.hpp"
#include "match/level_tables.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"

namespace game {

constexpr uint32_t kViewOverlays = 0x80219460;  // 4 x {red, green, blue, alpha}
constexpr uint32_t kOverlayListBuffers = 0x80219258;
constexpr uint32_t kOverlayListCursor = 0x80219490;
constexpr uint32_t kOverlayBufferParity = 0x80114860;
constexpr uint32_t kIntroState = 0x80114864;  // u16
constexpr uint32_t kIntroTimer = 0x80219470;
constexpr uint32_t kResultsShown = 0x80219458;   // u16
constexpr uint32_t kIntroPageTime = 0x80072534;  // floats of the image
constexpr uint32_t kIntroTextTime = 0x80072538;

// Never returns.
void game_main_loop(uint8_t* rdram, RegisterContext* ctx);
void play_frame(uint8_t* rdram, RegisterContext* ctx);
// a0 view, a1 red, a2 green, a3 blue, sp+0x10 alpha (low byte).
void func_800998A8(uint8_t* rdram, RegisterContext* ctx);
void view_overlays_draw(uint8_t* rdram, RegisterContext* ctx);
void render_all_views(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
