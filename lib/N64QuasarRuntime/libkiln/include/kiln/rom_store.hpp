// The user's ROM images: checking a file the user chose, keeping a checked copy per game in the
// application folder (game id + ".z64", big-endian), checking the copies again at every program
// start and game start, and handing the copy to the cartridge.
//
// ROM files are outside input. Images of any size are refused with a result, never a crash: empty
// or unreadable files, files larger than the cartridge's address window, and images too short to
// carry a header. A stored copy is deleted only when it was read in full and is not the game's
// image; a copy that could not be read this time (an I/O error, something other than a file in its
// place) is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/game_registry.hpp"

namespace kiln {

// The result of checking a file the user chose; the launcher and the command line show
// rom_check_text for each value.
enum class RomCheck : uint32_t {
    Ok = 0,          // the ROM is stored
    OpenFailed = 1,  // the file could not be read, or is empty
    NotRom = 2,      // no N64 byte-order signature, too short for a header, or too large
    WrongGame = 3,
    Unsupported = 4,   // never returned by the check
    WrongVersion = 5,  // the header names the game, the image is whole, but the digest differs
    UnknownGame = 6,   // any other failure: an unregistered game id, or the copy could not be stored
    Incomplete = 7,    // the header names the game but the image ends before the game's data does
};

// What the user reads for a result, in the launcher's error box and on the command line. Ok has no
// text (empty); a value outside the enumeration reads as UnknownGame.
std::string_view rom_check_text(RomCheck result);

// The cartridge's address window ends 0xFC00000 bytes after the ROM base; no image is larger.
constexpr size_t kMaxRomSize = 0x0FC00000;

// Whole file in binary mode; empty when the file cannot be opened or read in full.
std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Writes the bytes in binary mode, replacing the file; true when everything reached the file.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data);
// XXH3-64 with seed 0 of all bytes equals `expected`.
bool check_rom_hash(const std::vector<uint8_t>& rom, uint64_t expected);

// True when the game's stored copy matches its digest. A copy read in full with another digest is
// deleted; when that fails the failure goes to the developer log and the copy stays (it is checked,
// and found wrong, again next time). A missing copy, or one that cannot be read now, gives false and
// stays. Never throws for what it finds on disk.
bool check_stored_rom(const GameEntry& entry);
// Start-up: checks every registered game's stored copy, in registry order, and remembers the games
// that pass for is_rom_valid.
void check_stored_roms();
bool is_rom_valid(const std::string& game_id);

// Checks a file the user chose for the game: byte order normalised to big-endian, digest compared.
// An image of the game that ends before its data does (shorter than the entry's min_rom_size or its
// rom_data_end) is incomplete, with or without a digest: a cut download or copy, not another version;
// the stored copy is held to the same size at every check.
// The right image is stored as the game's copy through a crash-safe write; a failed write gives
// UnknownGame and leaves the earlier copy (if any) in place and no partial file behind.
RomCheck select_rom(const std::filesystem::path& file, const std::string& game_id);
// Game start: reads the stored copy and, when its digest matches, makes it the cartridge image.
// False for an unknown game id or a copy that is missing, unreadable or wrong (a wrong one is
// deleted as by check_stored_rom, and kept without an exception when it cannot be).
bool load_stored_rom(const std::string& game_id);

namespace rom_store_testing {
// Called before each read of a ROM file; returning true makes the read fail as a device error would.
// Null (the default) disables it. Only for tests.
using ReadFaultHook = bool (*)(const std::filesystem::path& path);
void set_read_fault_hook(ReadFaultHook hook);
}  // namespace rom_store_testing

}  // namespace kiln
