// The first game code that runs. The runtime's game start calls game_entry on the Game Start
// Thread, which has no emulated thread of its own: the entry clears the game's BSS and the boot
// routine creates and starts the idle thread, then returns. From there on everything runs on
// emulated threads: the idle thread starts the main thread and sinks to priority 0, the main thread
// makes its queue and enters the main loop, whose first act is game_init: audio, video, controllers
// and the game's scheduler, in that order. Nothing here can fail, and each routine runs once per
// game start.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kBootStackTop = 0x8021E0B8;
// The BSS with the one word in front of it that the entry's loop clears too; end exclusive.
constexpr uint32_t kBssClearStart = 0x80127E30;
constexpr uint32_t kBssEnd = 0x803B17B0;
constexpr uint32_t kTvType = 0x80000300;

constexpr uint32_t kIdleThreadRecord = 0x8021B9E0;
constexpr uint32_t kIdleStackTop = 0x8021B5E0;
constexpr uint32_t kMainThreadRecord = 0x8021BB90;
constexpr uint32_t kMainStackTop = kIdleThreadRecord;  // the main thread's stack ends at the idle thread's record
constexpr uint32_t kPiCommandBuffer = 0x8021BD40;
constexpr uint32_t kPiCommandQueue = 0x8021C060;

constexpr uint32_t kSubModeState = 0x802195C0;  // previous, frames, requested, current
constexpr uint32_t kTopModeState = 0x802195D0;

// Mode state words: previous, frames in the mode, requested, current.
namespace mode {
constexpr uint32_t kPrevious = 0x0;
constexpr uint32_t kFrames = 0x4;
constexpr uint32_t kRequested = 0x8;
constexpr uint32_t kCurrent = 0xC;
}  // namespace mode

constexpr uint32_t kBootFlagByte = 0x802195B9;

// No arguments: sets sp, clears the BSS and continues in game_boot with the caller's return address.
void game_entry(uint8_t* rdram, RegisterContext* ctx);
// a0 boot argument, handed to the idle thread; returns once the idle thread was started.
void game_boot(uint8_t* rdram, RegisterContext* ctx);
// Thread entries; never return.
void idle_thread(uint8_t* rdram, RegisterContext* ctx);
void main_thread(uint8_t* rdram, RegisterContext* ctx);
// The main loop's one-time initialisation before its first frame.
void game_init(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
