#include "host_statics.hpp"

#include <algorithm>

#include "audio/hm1_sounds.hpp"
#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"

#ifndef HM_ROM_DIGEST
#define HM_ROM_DIGEST 0
#endif

namespace hmcf {

const std::string window_title = "Harrowmark: Cinder Front Unbound";

const uint64_t kExpectedRomDigest = HM_ROM_DIGEST;

namespace {

// Save type 5 is the runtime's catch-all kind: a 128 KB buffer with SRAM access.
constexpr uint32_t kSaveType = 5;

// The furthest place the game reads from at a fixed address is the start of the music's waves, far
// past the code section; an image that ends before it stops the game at its first music.
constexpr uint32_t kMinRomSize =
    std::max(game::kCodeRom + game::kCodeSize, game::game_sound::kMusicSampleBase - 0xB0000000u);

// The sample banks the game installs at audio start-up, by their AudioRomTable entries, with the
// places their waves' offsets count from.
constexpr struct {
    uint32_t entry;
    uint32_t wave_base;
} kSampleBanks[] = {
    {0, game::game_sound::kSfxSampleBase - 0xB0000000u},
    {3, game::game_sound::kMusicSampleBase - 0xB0000000u},
};
constexpr uint32_t kEffectSetEntry = 1;
constexpr uint32_t kWaveLength = 0x04;  // of a WaveTable record, beside the offset the driver relocates
// The game reads ROM addresses as the cartridge's bus addresses.
constexpr uint32_t kRomBus = 0xB0000000u;

// Zero past the image's end: a table that leads out of the image asks for nothing beyond it, and the
// image's own size then decides.
uint32_t be32_at(std::span<const uint8_t> image, uint64_t offset) {
    if (offset > image.size() || image.size() - offset < 4) return 0;
    return uint32_t{image[offset]} << 24 | uint32_t{image[offset + 1]} << 16 | uint32_t{image[offset + 2]} << 8 |
           image[offset + 3];
}

uint64_t rom_offset(uint32_t bus_address) { return bus_address >= kRomBus ? bus_address - kRomBus : bus_address; }

}  // namespace

size_t game_data_end(std::span<const uint8_t> image) {
    const uint64_t table = game::kCodeRom + (game::music::kRomTable - game::kGameEntry);
    const auto entry_end = [&](uint32_t entry) {
        return rom_offset(be32_at(image, table + 8 * entry)) + be32_at(image, table + 8 * entry + 4);
    };
    uint64_t end = std::max<uint64_t>(kMinRomSize, entry_end(kEffectSetEntry));
    for (const auto& bank : kSampleBanks) {
        end = std::max(end, entry_end(bank.entry));
        const uint64_t at = rom_offset(be32_at(image, table + 8 * bank.entry));
        const uint32_t count = be32_at(image, at + game::sound::bank::kCount);
        const uint64_t waves = at + be32_at(image, at + game::sound::bank::kWaves);
        // Only what the image holds can be counted; a count past it is a cut table, no bigger need.
        for (uint32_t i = 0; i < count && waves + 4 * uint64_t{i} + 4 <= image.size(); ++i) {
            const uint64_t wave = at + be32_at(image, waves + 4 * uint64_t{i});
            const uint32_t data = be32_at(image, wave + game::sound::wavetable::kBase);
            if ((data >> 24) == 0xFF) continue;  // mapped by the DMA cache, not read from the ROM
            end = std::max(end, bank.wave_base + uint64_t{data} + be32_at(image, wave + kWaveLength));
        }
    }
    return static_cast<size_t>(end);
}

namespace {

kiln::GameEntry make_entry() {
    kiln::GameEntry entry{};
    entry.rom_hash = kExpectedRomDigest;
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = "Harrowmark: Cinder Front";
    entry.game_id = "hmcf.n64.us.1.0";
    entry.mod_game_id = "hmcf";
    entry.save_type = kSaveType;
    entry.thumbnail = {};
    entry.is_enabled = true;
    entry.code_image_callback = nullptr;
    entry.has_code_image = false;
    // Sign-extended, as a register holds it.
    entry.entry_address = 0xFFFFFFFF00000000ull | game::kGameEntry;
    entry.entry_func = &game::game_entry;
    entry.thread_start_callback = nullptr;
    entry.on_init_callback = &hmcf::patch_rom_with_hm1_sfx;
    entry.min_rom_size = kMinRomSize;
    entry.rom_data_end = &game_data_end;
    return entry;
}

}  // namespace

const std::vector<kiln::GameEntry>& game_entries() {
    static const std::vector<kiln::GameEntry> entries{make_entry()};
    return entries;
}

}  // namespace hmcf
