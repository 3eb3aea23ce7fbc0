/*
 * Sorts a bus address into RDRAM, the loaded ROM or nothing. Reads try RDRAM first and then fall
 * through to the ROM lookup, while writes have RDRAM as their sole destination. Word accesses are
 * aligned down to four bytes first.
 */
#include "debugger/debug_bus.hpp"

#include <optional>

#include "kiln/cart_dma.hpp"
#include "kiln/rdram.hpp"

namespace game::debug_bus {

namespace {

constexpr uint32_t kKseg0 = kiln::kKseg0Base;
constexpr uint32_t kKseg2 = 0xC0000000;
constexpr uint32_t kCartDomainEnd = 0x1FC00000;

// The RDRAM address (cached form) of a bus address, when it names console RDRAM.
std::optional<uint32_t> rdram_address(uint32_t address) {
    if (address < kKseg0 || address >= kKseg2) return std::nullopt;
    // Dropping the top three bits joins the cached and uncached views: 0x80000400 and 0xA0000400
    // both end up as 0x80000400.
    const uint32_t physical = address & 0x1FFFFFFF;
    if (physical >= kRdramBytes) return std::nullopt;
    return kKseg0 + physical;
}

uint8_t rom_byte(uint32_t address) {
    if (address < kKseg0 || address >= kKseg2) return 0;
    const uint32_t physical = address & 0x1FFFFFFF;
    if (physical < kiln::kPiRomBase || physical >= kCartDomainEnd) return 0;
    const auto rom = kiln::get_rom();
    const uint32_t offset = physical - kiln::kPiRomBase;
    return offset < rom.size() ? rom[offset] : 0;
}

}  // namespace

uint8_t read8(const uint8_t* rdram, uint32_t address) {
    if (const auto at = rdram_address(address)) return kiln::read8(rdram, *at);
    return rom_byte(address);
}

void write8(uint8_t* rdram, uint32_t address, uint8_t value) {
    if (const auto at = rdram_address(address)) kiln::write8(rdram, *at, value);
}

uint32_t read32(const uint8_t* rdram, uint32_t address) {
    address &= ~3u;
    if (const auto at = rdram_address(address)) return kiln::read32(rdram, *at);
    // Built from single bytes, highest first, so a word that straddles the end of the ROM keeps
    // its real bytes and gets zeros for the others.
    return (uint32_t{rom_byte(address)} << 24) | (uint32_t{rom_byte(address + 1)} << 16) |
           (uint32_t{rom_byte(address + 2)} << 8) | rom_byte(address + 3);
}

void write32(uint8_t* rdram, uint32_t address, uint32_t value) {
    if (const auto at = rdram_address(address & ~3u)) kiln::write32(rdram, *at, value);
}

}  // namespace game::debug_bus
