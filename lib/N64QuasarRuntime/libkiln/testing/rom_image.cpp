/*
 * Assembles a cartridge image in memory, held in big-endian order throughout. The constructor lays
 * down the header through the same put functions that tests use, and each of these first grows the
 * image through ensure. The other two byte orders are produced as converted copies, so the builder
 * can still be changed after one is taken.
 */
#include "kiln/testing/rom_image.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <xxhash.h>

namespace kiln::testing {

std::vector<uint8_t> byte_pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The cast keeps the low 8 bits: with seed 3, offset 36 gives 255 and offset 37 gives 262 -
    // 256 = 6.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(7 * i + seed);
    return bytes;
}

RomImageBuilder::RomImageBuilder(size_t size) {
    // At least 0x40 bytes, so the header fields fit even when a smaller size is asked for.
    ensure(std::max<size_t>(size, 0x40));
    put_u32(0x00, 0x80371240u);
    put_u32(0x04, 0x0000000Fu);  // clock rate
    set_entry_point(kCodeVram);
    put_u32(0x0C, 0x0000144Bu);  // release
    set_internal_name("HarrowmarkCF");
}

void RomImageBuilder::ensure(size_t end) {
    // Rounds up to a multiple of 4: 0x1001 becomes 0x1004. The image never shrinks, and added
    // bytes are zero.
    const size_t rounded = (end + 3) & ~size_t{3};
    if (rounded > image_.size()) image_.resize(rounded, 0);
}

RomImageBuilder& RomImageBuilder::set_internal_name(std::string_view name) {
    ensure(0x34);
    // Writes all 20 bytes each time, so a shorter name leaves nothing of a longer earlier one.
    for (size_t i = 0; i < 20; ++i) image_[0x20 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
    return *this;
}

RomImageBuilder& RomImageBuilder::set_entry_point(uint32_t vram) { return put_u32(0x08, vram); }

RomImageBuilder& RomImageBuilder::put_u8(size_t offset, uint8_t value) {
    ensure(offset + 1);
    image_[offset] = value;
    return *this;
}

RomImageBuilder& RomImageBuilder::put_u16(size_t offset, uint16_t value) {
    ensure(offset + 2);
    image_[offset] = static_cast<uint8_t>(value >> 8);
    image_[offset + 1] = static_cast<uint8_t>(value);
    return *this;
}

RomImageBuilder& RomImageBuilder::put_u32(size_t offset, uint32_t value) {
    ensure(offset + 4);
    // The shifts run 24, 16, 8, 0, so 0x80371240 is stored as 80 37 12 40 whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i) image_[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return *this;
}

RomImageBuilder& RomImageBuilder::put_f32(size_t offset, float value) {
    // Stores the float's bit pattern, not its rounded value: 1.0f becomes 3F 80 00 00.
    return put_u32(offset, std::bit_cast<uint32_t>(value));
}

RomImageBuilder& RomImageBuilder::put_words(size_t offset, std::span<const uint32_t> words) {
    for (size_t i = 0; i < words.size(); ++i) put_u32(offset + 4 * i, words[i]);
    return *this;
}

RomImageBuilder& RomImageBuilder::put_bytes(size_t offset, std::span<const uint8_t> bytes) {
    ensure(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<ptrdiff_t>(offset));
    return *this;
}

RomImageBuilder& RomImageBuilder::put_code(uint32_t vram, std::span<const uint32_t> words) {
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // address. Words that end exactly at the section's end are accepted.
    if (vram < kCodeVram || vram - kCodeVram + 4 * words.size() > kCodeSize) {
        throw std::out_of_range("Code words outside the code section");
    }
    // The distance from the section's start is the same in ROM: 0x80071010 maps to 0x1010.
    return put_words(kCodeRom + (vram - kCodeVram), words);
}

std::vector<uint8_t> RomImageBuilder::byte_swapped() const {
    std::vector<uint8_t> out(image_);
    // 80 37 12 40 becomes 37 80 40 12. ensure keeps the size a multiple of 4, so no byte is left
    // without a partner.
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

std::vector<uint8_t> RomImageBuilder::word_swapped() const {
    std::vector<uint8_t> out(image_);
    // 80 37 12 40 becomes 40 12 37 80.
    for (size_t i = 0; i + 3 < out.size(); i += 4)
        std::reverse(out.begin() + static_cast<ptrdiff_t>(i), out.begin() + static_cast<ptrdiff_t>(i + 4));
    return out;
}

// Hashes the image as it is at the call, so a digest taken before a further change no longer
// matches.
uint64_t RomImageBuilder::digest() const { return XXH3_64bits(image_.data(), image_.size()); }

}  // namespace kiln::testing
