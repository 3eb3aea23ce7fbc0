// The identity of an N64 texture: a 64-bit hash of the TMEM bytes a tile reads, its palette and its
// load parameters, in every hash version replacement packs were made with (0 to 5; 5 current).
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>

#include "lumo/textures/load_operation.hpp"

namespace Lumo {

constexpr uint32_t kCurrentTextureHashVersion = 5;

// `tmem` is the 4096-byte TMEM image; `tlut` the other-mode TLUT field (0 without a palette).
uint64_t hashTMEM(const uint8_t* tmem, const LoadTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                  uint32_t version);

}  // namespace Lumo
