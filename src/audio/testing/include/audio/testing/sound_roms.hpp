// Synthetic ROM images for the sound patchers' tests: the game's image with its 76-slot sound bank, and
// the earlier game's image with the bank and wave data its sound effects are imported from. Every
// sample is a VADPCM tone encoded with a codebook designed for it. Tests only.
#pragma once

#include <cstdint>
#include <vector>

namespace audio::testing {

// Slots whose records the game image gives a loop record.
bool game_slot_loops(uint32_t slot);
// The game image's sample of a slot: `samples` of a tone whose frequency depends on the slot.
inline constexpr uint32_t kGameSlotSamples = 1024;

struct GameRomOptions {
    uint32_t slot_count = 76;  // the bank header's count
    int bad_book_slot = -1;    // this slot's codebook gets order 1
};
// A big-endian image of 0x593A28 bytes plus the slots' wave data, key bytes 48.
std::vector<uint8_t> make_game_sound_rom(const GameRomOptions& options = {});

// Bank-relative offsets in the game image.
inline constexpr uint32_t kGameKeyBytes = 0x40;
inline constexpr uint32_t kGameWaveList = 0x100;

// The earlier game's image (0x217EB0 bytes): 43 sounds in instrument 0 of bank 0, each looping except
// sound 4, sound 37 long enough for 292 skipped frames.
std::vector<uint8_t> make_earlier_sound_rom();
inline constexpr uint32_t kEarlierSoundFrames = 64;
inline constexpr uint32_t kEarlierLongSoundFrames = 400;
inline constexpr uint32_t kEarlierUnloopedSound = 4;

// The same image in the other two byte orders.
std::vector<uint8_t> byte_swapped(const std::vector<uint8_t>& image);
std::vector<uint8_t> word_swapped(const std::vector<uint8_t>& image);

}  // namespace audio::testing
