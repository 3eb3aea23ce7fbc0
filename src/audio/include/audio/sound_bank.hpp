// The game's sound-effect bank inside its ROM image, as the host's two patchers (the earlier game's
// sounds and the sound packs) read and rewrite it before the game boots: 76 sample slots, each with a
// wave-table record, a VADPCM codebook, an optional loop record and a key byte.
//
// Pure functions over a byte image, safe on any thread. Every record they name lies wholly inside the
// image they were given: a slot whose offsets (which a ROM patch may have changed) lead outside it is
// not found, and the patchers skip it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace audio {

inline constexpr size_t kSoundBankRomOffset = 0x58FAE0;
inline constexpr size_t kWaveDataRomOffset = 0x593A28;  // sample data offsets count from here
inline constexpr uint32_t kSoundBankSlots = 76;
// The text that opens the bank, compared without a terminator.
inline constexpr std::string_view kSoundBankMagic = "N64 PtrTablesV2";

// Bank header fields, bank-relative.
inline constexpr size_t kBankSlotCountField = 0x20;
inline constexpr size_t kBankKeyBytesField = 0x24;
inline constexpr size_t kBankWaveListField = 0x2C;

// Wave-table record fields.
inline constexpr size_t kWaveTableBytes = 20;
inline constexpr size_t kWaveOffsetField = 0;
inline constexpr size_t kWaveLengthField = 4;
inline constexpr size_t kWaveTypeField = 8;
inline constexpr size_t kWaveLoopField = 12;
inline constexpr size_t kWaveBookField = 16;

uint32_t read_be32(std::span<const uint8_t> image, size_t offset);
void write_be32(std::span<uint8_t> image, size_t offset, uint32_t value);
uint16_t read_be16(std::span<const uint8_t> image, size_t offset);
void write_be16(std::span<uint8_t> image, size_t offset, uint16_t value);

// At least as long as the start of the wave data, the bank's magic in place and 76 slots.
bool has_sound_bank(std::span<const uint8_t> rom);

// ROM offsets of one slot's records.
struct BankSlot {
    size_t wave_table = 0;
    size_t book = 0;  // a whole order-2, four-predictor record fits here
    std::optional<size_t> loop;
    size_t key_byte = 0;
};

// Nothing when the image has no bank, the slot is 76 or above, or a record would leave the image.
std::optional<BankSlot> locate_bank_slot(std::span<const uint8_t> rom, uint32_t slot);

// A codebook record with order 2 and four predictors: the only kind the patchers replace.
bool is_replaceable_book(std::span<const uint8_t> rom, size_t book);

}  // namespace audio
