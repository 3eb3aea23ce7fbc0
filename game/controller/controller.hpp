// The game's controllers: an emulated thread (priority 16) woken once per video interrupt by the
// game's scheduler, which reads the four ports only when the main thread asked for a read, applies
// the host's cheats and pulses the Rumble Pak motors; and the small routines through which game code
// turns a player's pad into held, newly pressed and released buttons and a stick with a dead zone.
// Players are numbered in the order their standard controllers were found; a map gives each one's
// port. Whoever holds the controller token (a one-message queue) may use the serial interface: the
// controller thread and the Controller Pak routines. All routines run on game threads, one at a time;
// none has a failure path.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kControllerCount = 0x80114804;  // s32, standard controllers found
constexpr uint32_t kPakFormatNotice = 0x80114800;  // s32, 2 after a re-detection found a damaged pak
constexpr uint32_t kInputState = 0x80216DB0;       // the last player read, 16 bytes
constexpr uint32_t kSiQueue = 0x80216DC0;          // 4 messages at 0x80216DE0
constexpr uint32_t kContStatus = 0x80216DF0;       // 4 x {u16 type, status, error}
constexpr uint32_t kPortPfs = 0x80216E00;          // 4 pak records of 104 bytes
constexpr uint32_t kPortPfsSize = 104;
constexpr uint32_t kRumblePortOfPlayer = 0x80216FA0;  // 4 x s32, -1 none
constexpr uint32_t kPakPortOfPlayer = 0x80216FB0;     // 4 x s32, -1 none
constexpr uint32_t kRumbleSeen = 0x80216FC0;          // 4 x s32 per player
constexpr uint32_t kRumbleRemaining = 0x80216FD0;     // 4 x s32 per port
constexpr uint32_t kRumbleOnLen = 0x80216FE0;
constexpr uint32_t kRumbleOffLen = 0x80216FF0;  // negative
constexpr uint32_t kRumblePhase = 0x80217000;
constexpr uint32_t kControllerToken = 0x80217010;      // 1 message at 0x80217028
constexpr uint32_t kControllerTickQueue = 0x80217030;  // 2 messages at 0x80217048
constexpr uint32_t kControllerThreadRecord = 0x80217050;
constexpr uint32_t kControllerStackTop = 0x80219200;
constexpr uint32_t kTokenSlot = kControllerStackTop;  // receive slot of the token, and the token itself
constexpr uint32_t kPlayerPortMap = 0x80219208;
constexpr uint32_t kPadPrevRecords = 0x80219218;
constexpr uint32_t kControllerReadRequest = 0x80219230;
constexpr uint32_t kPadRecords = 0x80219238;
constexpr uint32_t kPadRecordSize = 6;
constexpr uint32_t kPlayerCount = 0x802194A4;  // byte: players of the current match
constexpr uint32_t kPakInit = 0x8010B500;

// InputState fields.
namespace input {
constexpr uint32_t kStickX = 0;  // s8
constexpr uint32_t kStickY = 1;  // s8
constexpr uint32_t kHeld = 4;
constexpr uint32_t kPressed = 8;
constexpr uint32_t kReleased = 0xC;
}  // namespace input

// v0 = controllers found. Creates the queues and the thread, assigns players and paks.
void controller_init(uint8_t* rdram, RegisterContext* ctx);
// Thread entry; never returns.
void controller_thread(uint8_t* rdram, RegisterContext* ctx);
// One tick of the controller thread, dropped when two are already waiting.
void controller_tick(uint8_t* rdram, RegisterContext* ctx);
void controller_request_read(uint8_t* rdram, RegisterContext* ctx);
// Returns once the requested read is done, yielding to the controller thread meanwhile.
void controller_wait_read(uint8_t* rdram, RegisterContext* ctx);
// a0 player: InputState from the player's port, D-pad and C buttons merged; v0 = InputState.
void input_read_player_merged(uint8_t* rdram, RegisterContext* ctx);
// a0 player: the same without the merge.
void input_read_player(uint8_t* rdram, RegisterContext* ctx);
// a0 player: v0 = 1 when all four C buttons are held.
void input_all_c_buttons_held(uint8_t* rdram, RegisterContext* ctx);
// Nothing counts as pressed or released until the next read.
void input_latch_previous(uint8_t* rdram, RegisterContext* ctx);
// a0 player, a1 ticks in all, a2 ticks on per pulse, a3 ticks off between pulses.
void rumble_request(uint8_t* rdram, RegisterContext* ctx);
void rumble_stop_all(uint8_t* rdram, RegisterContext* ctx);
// v0 = controllers found now; rumble requests in progress go on.
void controller_redetect(uint8_t* rdram, RegisterContext* ctx);
// v0 = 0 when a player who had a Rumble Pak lost it, else 1.
void rumble_check_lost(uint8_t* rdram, RegisterContext* ctx);
void rumble_presence_refresh(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
