#include "host_statics.hpp"

#include <algorithm>

#include "audio/hm1_sounds.hpp"
#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "sound/game_sound.hpp"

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
    return entry;
}

}  // namespace

const std::vector<kiln::GameEntry>& game_entries() {
    static const std::vector<kiln::GameEntry> entries{make_entry()};
    return entries;
}

}  // namespace hmcf
