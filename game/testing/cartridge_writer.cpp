#include "testing/cartridge_writer.hpp"

#include <stdexcept>
#include <string>

#include "audio/testing/sound_roms.hpp"
#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"

namespace game::testing {

namespace {
// Records start on `align` bytes: 16 for the read-only ones, 8 (a double's) for the written ones,
// whose region is the smaller.
uint32_t take(uint32_t& next, uint32_t bytes, uint32_t end, const char* region, uint32_t align = 16) {
    const uint32_t at = next;
    next = (next + bytes + align - 1) & ~(align - 1);
    if (next > end) throw std::length_error(std::string("The cartridge's ") + region + " outgrow their region");
    return at;
}
}  // namespace

CartridgeWriter::CartridgeWriter() : data_(cartridge::kRdramBytes, 0) {
    // The audio fixtures' game sound ROM holds the effects bank where the game reads it; the other
    // segments are written over the rest of its image.
    const std::vector<uint8_t> sound_rom = audio::testing::make_game_sound_rom();
    rom_.put_bytes(0x40, std::span(sound_rom).subspan(0x40));
    plant_code_data(*this);
    plant_sound(*this);
    plant_fonts_and_pictures(*this);
    plant_screens(*this);
    plant_models(*this);
    plant_views(*this);
    plant_level(*this);
    plant_modes(*this);
    plant_campaign(*this);
    plant_combat(*this);
    plant_level_objects(*this);
    plant_match_view(*this);
    plant_front_end_pages(*this);
    plant_sequence(*this);
    plant_weapons(*this);
    plant_pak(*this);
    plant_drivers(*this);
    plant_static_lists(*this);
    plant_delivery(*this);
    plant_blast_yard(*this);
    plant_full_yard(*this);
    plant_vehicle_parts(*this);
}

std::vector<uint8_t> CartridgeWriter::image() {
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4)
        rom_.put_u32(kCodeRom + (at - kGameEntry), kiln::read32(data_.data(), at));
    return rom_.big_endian();
}

void CartridgeWriter::put_chars(uint32_t at, std::string_view chars) {
    for (size_t i = 0; i < chars.size(); ++i) kiln::write8(data(), at + i, static_cast<uint8_t>(chars[i]));
}

void CartridgeWriter::put_elements(uint32_t at, std::span<const Element> elements) {
    uint32_t e = at;
    for (const Element& el : elements) {
        kiln::write8(data(), e, el.kind);
        kiln::write8(data(), e + 1, el.flags);
        kiln::write16(data(), e + 2, static_cast<uint16_t>(el.x));
        kiln::write16(data(), e + 4, static_cast<uint16_t>(el.y));
        kiln::write32(data(), e + 8, el.data);
        kiln::write32(data(), e + 12, el.script);
        e += 16;
    }
    kiln::write8(data(), e, 0);
}

uint32_t CartridgeWriter::take_constant(uint32_t bytes) {
    // A record never straddles the two regions: the one that does not fit the first starts the second,
    // also when the records before it filled the first to its very end.
    const bool in_first = next_constant_ <= cartridge::kConstantsEnd;
    if (in_first && next_constant_ + bytes > cartridge::kConstantsEnd) next_constant_ = cartridge::kMoreConstantsStart;
    const uint32_t end =
        next_constant_ < cartridge::kConstantsEnd ? cartridge::kConstantsEnd : cartridge::kMoreConstantsEnd;
    return take(next_constant_, bytes, end, "read-only records");
}

uint32_t CartridgeWriter::constant(std::span<const uint32_t> words) {
    const uint32_t at = take_constant(4 * static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) kiln::write32(data(), at + 4 * i, words[i]);
    return at;
}

uint32_t CartridgeWriter::text(std::string_view chars) {
    const uint32_t at = take_constant(static_cast<uint32_t>(chars.size()) + 1);
    put_chars(at, chars);
    kiln::write8(data(), at + chars.size(), 0);
    return at;
}

uint32_t CartridgeWriter::writable(uint32_t bytes) {
    return take(next_writable_, bytes, cartridge::kWritableEnd, "written records", 8);
}

uint32_t CartridgeWriter::element_list(std::initializer_list<Element> elements) {
    const uint32_t at = writable(16 * static_cast<uint32_t>(elements.size() + 1));
    put_elements(at, std::span(elements.begin(), elements.size()));
    return at;
}

uint32_t CartridgeWriter::input_script(uint32_t first, uint32_t second, uint32_t third) {
    const uint32_t at = writable(20);
    const uint32_t words[] = {0, 0, first, second, third};
    for (uint32_t i = 0; i < 5; ++i) kiln::write32(data(), at + 4 * i, words[i]);
    return at;
}

void CartridgeWriter::screen(uint32_t at, uint32_t elements, uint32_t masks, uint32_t player) {
    const uint32_t words[] = {0, elements, colours_, masks, handlers_, player << 16, 0};
    for (uint32_t i = 0; i < 7; ++i) kiln::write32(data(), at + 4 * i, words[i]);
}

std::vector<uint8_t> make_cartridge() { return CartridgeWriter().image(); }

void load_code_data(uint8_t* rdram, const std::vector<uint8_t>& image) {
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) {
        const uint32_t rom = kCodeRom + (at - kGameEntry);
        kiln::write32(rdram, at,
                      static_cast<uint32_t>(image[rom]) << 24 | static_cast<uint32_t>(image[rom + 1]) << 16 |
                          static_cast<uint32_t>(image[rom + 2]) << 8 | image[rom + 3]);
    }
}

}  // namespace game::testing
