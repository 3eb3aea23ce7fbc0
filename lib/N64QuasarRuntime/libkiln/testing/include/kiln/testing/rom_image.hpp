// Synthetic cartridge images: a header, code at ROM 0x1000 and data planted at chosen offsets, in
// the three byte orders that ROM files come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiln::testing {

// Bytes whose value at offset i is (7 * i + seed) mod 256, so that every byte of a copy tells where it
// came from and a misplaced, shifted or cut copy shows (ROM images, save files).
std::vector<uint8_t> byte_pattern(size_t size, uint8_t seed = 3);

class RomImageBuilder {
public:
    static constexpr uint32_t kCodeRom = 0x1000;
    static constexpr uint32_t kCodeVram = 0x80071000;
    static constexpr uint32_t kCodeSize = 0x100000;
    static constexpr size_t kDefaultSize = kCodeRom + kCodeSize;

    // A big-endian image of `size` bytes (rounded up to whole words) with the console's header
    // signature 0x80371240, entry point 0x80071000 and the internal name "HarrowmarkCF".
    explicit RomImageBuilder(size_t size = kDefaultSize);

    // The 20-byte name field at 0x20, padded with spaces (cut at 20 characters).
    RomImageBuilder& set_internal_name(std::string_view name);
    RomImageBuilder& set_entry_point(uint32_t vram);

    // Big-endian values at a ROM offset; the image grows (in whole words) when they lie beyond it.
    RomImageBuilder& put_u8(size_t offset, uint8_t value);
    RomImageBuilder& put_u16(size_t offset, uint16_t value);
    RomImageBuilder& put_u32(size_t offset, uint32_t value);
    RomImageBuilder& put_f32(size_t offset, float value);
    RomImageBuilder& put_words(size_t offset, std::span<const uint32_t> words);
    RomImageBuilder& put_bytes(size_t offset, std::span<const uint8_t> bytes);
    // Code words for the N64 address `vram` of the code section linked at 0x80071000.
    RomImageBuilder& put_code(uint32_t vram, std::span<const uint32_t> words);

    const std::vector<uint8_t>& big_endian() const { return image_; }
    // The two other orders of ROM files: 16-bit pairs swapped (starts 0x37 0x80), and every 32-bit
    // word reversed (little-endian, starts 0x40 0x12).
    std::vector<uint8_t> byte_swapped() const;
    std::vector<uint8_t> word_swapped() const;
    // XXH3-64 with seed 0 of the big-endian image: what a game entry expects.
    uint64_t digest() const;

private:
    void ensure(size_t end);
    std::vector<uint8_t> image_;
};

}  // namespace kiln::testing
