// What the host program says about itself and its one game: the title used for the window, the UI and
// every message box, and the game entry main registers with the runtime.
// Built by static initialisation before main runs and never changed afterwards, so any thread reads
// them without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kiln/game_registry.hpp"

namespace hmcf {

extern const std::string window_title;

// The XXH3-64 digest of the supported ROM image (US release 1.0, big-endian), from the build option
// HM_ROM_DIGEST. 0 when the build was made without it: the ROM is then recognised by its header name.
extern const uint64_t kExpectedRomDigest;

// Where the game's data ends in an image: past its code section, the sample banks, the effect set
// and every wave the banks list, as the image's own tables give them (bounded by what it holds).
size_t game_data_end(std::span<const uint8_t> image);

// Exactly one entry.
const std::vector<kiln::GameEntry>& game_entries();

}  // namespace hmcf
