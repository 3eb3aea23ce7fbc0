// Progress codes: the ten characters a player notes at the end of a mission step and types in later to
// continue from it with the same scores, counter and difficulty. The encoder packs the state into 50
// bits, mixes them with the password mixing of game/system and spells them in the 32-letter alphabet of
// the game image; the decoder undoes that, refuses anything that did not come out of the encoder's range,
// and leaves an accepted state pending for the next mission start. Called by the menu screens on the
// main thread. Typed text is outside input: a wrong length, a letter outside the alphabet or a value
// outside the fields' ranges is refused with v0 = 0, never trusted.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kProgressCodeAlphabet = 0x80125558;    // 32 bytes of the game image
constexpr uint32_t kProgressCodeNoStepText = 0x800761B0;  // format string of the image: no code
constexpr uint32_t kDifficultyWord = 0x80117EB8;          // s32: 1, 2 or 3
constexpr uint32_t kPendingMissionState = 0x80125548;     // step, counter, score A, score B (s32 each)
constexpr uint32_t kStep27Kept = 0x80125AB2;              // byte: 0 turns a decoded step 27 into 28
constexpr uint32_t kMenuElement = 0x80119320;             // the menu element whose difficulty label follows

constexpr uint32_t kProgressCodeLength = 10;
// The check field that every code carries: any other value means the text was not written by the encoder.
constexpr uint32_t kProgressCodeCheck = 0xA7;
constexpr int32_t kProgressScoreCap = 819100;  // 8191 hundreds: the 13 bits of a score field
constexpr int32_t kProgressCounterCap = 1275;  // 255 fives

// a0 typed text (NUL-terminated) -> v0 1 accepted (the state is pending, the difficulty word set),
// 0 refused (nothing written).
void progress_code_decode(uint8_t* rdram, RegisterContext* ctx);
// a0 step index, a1 score A, a2 score B, a3 counter, sp+0x10 11-byte buffer: writes the code and its NUL,
// or for a step of 32 or more the image's text that stands for no code.
void progress_code_encode(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
