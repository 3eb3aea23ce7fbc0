/*
 * Follows a sound bank's big-endian offsets from its header to one slot's wave table, codebook,
 * loop record and key byte, and reads and writes such fields in place. Each offset is checked
 * against the image before anything is read through it. Results are positions, not pointers, so
 * they still hold after the image's buffer grows.
 */
#include "audio/sound_bank.hpp"

#include <cstring>

#include "audio/vadpcm.hpp"

namespace audio {

namespace {

// Whether `bytes` bytes from the 64-bit offset `at` lie inside the image.
bool fits(std::span<const uint8_t> image, uint64_t at, uint64_t bytes) {
    // Subtracting avoids the wrap that `at + bytes` could have; the first test keeps the
    // difference from going below zero.
    return at <= image.size() && bytes <= image.size() - at;
}

}  // namespace

uint32_t read_be32(std::span<const uint8_t> image, size_t offset) {
    const uint8_t* p = image.data() + offset;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

void write_be32(std::span<uint8_t> image, size_t offset, uint32_t value) {
    uint8_t* p = image.data() + offset;
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

uint16_t read_be16(std::span<const uint8_t> image, size_t offset) {
    return static_cast<uint16_t>(image[offset] << 8 | image[offset + 1]);
}

void write_be16(std::span<uint8_t> image, size_t offset, uint16_t value) {
    image[offset] = static_cast<uint8_t>(value >> 8);
    image[offset + 1] = static_cast<uint8_t>(value);
}

bool has_sound_bank(std::span<const uint8_t> rom) {
    // The size test comes first, so a short or empty image is turned away before its header is
    // read.
    return rom.size() >= kWaveDataRomOffset &&
           std::memcmp(rom.data() + kSoundBankRomOffset, kSoundBankMagic.data(), kSoundBankMagic.size()) == 0 &&
           read_be32(rom, kSoundBankRomOffset + kBankSlotCountField) == kSoundBankSlots;
}

std::optional<BankSlot> locate_bank_slot(std::span<const uint8_t> rom, uint32_t slot) {
    if (slot >= kSoundBankSlots || !has_sound_bank(rom)) return std::nullopt;
    constexpr uint64_t bank = kSoundBankRomOffset;
    // Stored offsets count from the bank's start. The 64-bit sum keeps one like 0xFFFFFF00 from
    // wrapping back into the image.
    const uint64_t list = bank + read_be32(rom, bank + kBankWaveListField);
    const uint64_t entry = list + 4ull * slot;
    if (!fits(rom, entry, 4)) return std::nullopt;
    const uint64_t wave = bank + read_be32(rom, entry);
    if (!fits(rom, wave, kWaveTableBytes)) return std::nullopt;
    const uint64_t book = bank + read_be32(rom, wave + kWaveBookField);
    if (!fits(rom, book, kAdpcmBookBytes)) return std::nullopt;
    // Zero means the sound has no loop, so the raw offset is tested, before the bank's start is
    // added.
    const uint32_t loop_offset = read_be32(rom, wave + kWaveLoopField);
    const uint64_t loop = bank + loop_offset;
    if (loop_offset != 0 && !fits(rom, loop, kAdpcmLoopBytes)) return std::nullopt;
    const uint64_t key = bank + read_be32(rom, bank + kBankKeyBytesField) + slot;
    if (!fits(rom, key, 1)) return std::nullopt;
    BankSlot found;
    found.wave_table = wave;
    found.book = book;
    if (loop_offset != 0) found.loop = loop;
    found.key_byte = key;
    return found;
}

bool is_replaceable_book(std::span<const uint8_t> rom, size_t book) {
    // Sound packs write new entries from byte 8 on and leave these two words as they are, so both
    // must already match.
    return read_be32(rom, book) == 2 && read_be32(rom, book + 4) == 4;
}

}  // namespace audio
