// Object class 0: a timed series of 58 texts of the image posted to the first player's message area,
// one every 16 updates, after which the object frees itself. Main thread; a full pool creates nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kMessageSequenceTexts = 0x80114D3C;  // 59 text pointers of the image; 1..58 are posted
constexpr uint32_t kMessageSequenceLength = 58;
constexpr uint32_t kMessageSequenceGap = 16;  // updates between two texts

// -> v0 the new record, or 0.
void class0_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 result word: 1 with the last text.
void class0_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
