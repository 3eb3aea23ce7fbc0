#include "kiln/rom_store.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <fstream>
#include <mutex>
#include <span>
#include <system_error>
#include <unordered_set>
#include <xxhash.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/safe_file.hpp"
#include "platform/log.hpp"

namespace kiln {
namespace {

namespace fs = std::filesystem;

std::atomic<rom_store_testing::ReadFaultHook> read_fault_hook{nullptr};

std::mutex valid_roms_mutex;
std::unordered_set<std::string> games_with_valid_rom;

enum class ReadStatus {
    ok,
    missing,
    unreadable,  // an I/O error, or something other than a regular file at the path
    too_large,
};

// Reads a whole regular file of at most `max_size` bytes. The size is checked before anything is
// allocated, so a huge file costs nothing.
ReadStatus read_whole_file(const fs::path& path, uintmax_t max_size, std::vector<uint8_t>& out) {
    out.clear();
    if (auto hook = read_fault_hook.load(std::memory_order_acquire); hook != nullptr && hook(path)) {
        return ReadStatus::unreadable;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return ReadStatus::missing;
    if (ec || status.type() != fs::file_type::regular) return ReadStatus::unreadable;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return ReadStatus::unreadable;
    if (size > max_size) return ReadStatus::too_large;

    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::unreadable;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        out.clear();
        return ReadStatus::unreadable;
    }
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (static_cast<uintmax_t>(in.gcount()) != size) {
        // Shorter than its size said: a device error or a file cut while we read it.
        out.clear();
        return ReadStatus::unreadable;
    }
    return ReadStatus::ok;
}

fs::path stored_rom_path(const std::string& game_id) { return get_app_folder() / (game_id + ".z64"); }

enum class StoredRom { valid, missing, unreadable, wrong };

bool has_internal_name(const std::vector<uint8_t>& image, const GameEntry& entry) {
    constexpr size_t kNameOffset = 0x20;
    const std::string& name = entry.internal_name;
    if (image.size() < kNameOffset + name.size()) return false;
    return std::equal(name.begin(), name.end(), image.begin() + kNameOffset,
                      [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// An image cut short (a broken download or copy) stops the game on the first code or data it misses.
// The image's own tables say how far its data runs; a cut that keeps them but loses their end is
// as broken as one that loses them.
bool is_incomplete(const std::vector<uint8_t>& image, const GameEntry& entry) {
    if (image.size() < entry.min_rom_size) return true;
    return entry.rom_data_end != nullptr && image.size() < entry.rom_data_end(image);
}

// A game registered without a digest (a build that was not given the supported image's) can only
// be recognised by the name in its header; its version cannot be checked, but its completeness can.
bool image_matches(const std::vector<uint8_t>& image, const GameEntry& entry) {
    if (is_incomplete(image, entry)) return false;
    if (entry.rom_hash == 0) return has_internal_name(image, entry);
    return check_rom_hash(image, entry.rom_hash);
}

StoredRom read_stored_rom(const GameEntry& entry, std::vector<uint8_t>& image) {
    const fs::path path = stored_rom_path(entry.game_id);
    switch (read_whole_file(path, kMaxRomSize, image)) {
        case ReadStatus::ok:
            return image_matches(image, entry) ? StoredRom::valid : StoredRom::wrong;
        case ReadStatus::missing:
            return StoredRom::missing;
        case ReadStatus::too_large:
            return StoredRom::wrong;  // cannot be any game's image
        case ReadStatus::unreadable:
            break;
    }
    platform::log::warn(platform::log::Channel::Runtime,
                        "Could not read the stored ROM {}; it is kept for the next try", path.string());
    return StoredRom::unreadable;
}

// Only a copy that was read and found wrong comes here. A copy that is already gone is no error. One
// that cannot be deleted (a read-only folder, a file held open elsewhere) is only a stale file: it
// fails its check every time and the game counts as having no ROM, so the program goes on.
void delete_stored_rom(const std::string& game_id) {
    const fs::path path = stored_rom_path(game_id);
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        platform::log::warn(platform::log::Channel::Runtime, "The stored ROM {} is wrong and could not be deleted: {}",
                            path.string(), ec.message());
    }
}

// The three byte orders ROM files come in, told apart by the header's first word.
bool normalise_byte_order(std::vector<uint8_t>& image) {
    const uint8_t b0 = image[0], b1 = image[1], b2 = image[2], b3 = image[3];
    if (b0 == 0x80 && b1 == 0x37 && b2 == 0x12 && b3 == 0x40) return true;
    if (b0 == 0x37 && b1 == 0x80 && b2 == 0x40 && b3 == 0x12) {
        for (size_t i = 0; i < image.size(); i += 2) std::swap(image[i], image[i + 1]);
        return true;
    }
    if (b0 == 0x40 && b1 == 0x12 && b2 == 0x37 && b3 == 0x80) {
        for (size_t i = 0; i < image.size(); i += 4) {
            std::swap(image[i], image[i + 3]);
            std::swap(image[i + 1], image[i + 2]);
        }
        return true;
    }
    return false;
}

// A crash-safe replace: the copy on disk is either the earlier one or the new one, complete. What
// the write leaves beside it (a temporary after a failure, the earlier copy after a success) is
// cleaned away.
bool store_rom(const std::string& game_id, std::span<const uint8_t> image) {
    const fs::path path = stored_rom_path(game_id);
    std::error_code ec;
    if (write_file_safely(path, image)) {
        fs::remove(backup_file_path(path), ec);
        return true;
    }
    fs::remove(temp_file_path(path), ec);
    platform::log::error(platform::log::Channel::Runtime, "Failed to store the ROM as {}", path.string());
    return false;
}

}  // namespace

std::string_view rom_check_text(RomCheck result) {
    switch (result) {
        case RomCheck::Ok:
            return {};
        case RomCheck::OpenFailed:
            return "Failed to open ROM file.";
        case RomCheck::NotRom:
            return "This is not a valid ROM file.";
        case RomCheck::WrongGame:
            return "This ROM is not the correct game.";
        case RomCheck::Unsupported:
            return "This game isn't supported yet.";
        case RomCheck::WrongVersion:
            return "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 "
                   "version of the game.";
        case RomCheck::Incomplete:
            return "This ROM image is incomplete: it ends before the game's data does, as a cut download or copy "
                   "does.\nThis project requires the whole NTSC-U N64 version of the game.";
        case RomCheck::UnknownGame:
            break;
    }
    return "An unknown error has occurred.";
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::vector<uint8_t> bytes;
    read_whole_file(path, UINTMAX_MAX, bytes);
    return bytes;
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    return !out.fail();
}

bool check_rom_hash(const std::vector<uint8_t>& rom, uint64_t expected) {
    return XXH3_64bits(rom.data(), rom.size()) == expected;
}

bool check_stored_rom(const GameEntry& entry) {
    std::vector<uint8_t> image;
    switch (read_stored_rom(entry, image)) {
        case StoredRom::valid:
            return true;
        case StoredRom::wrong:
            delete_stored_rom(entry.game_id);
            return false;
        case StoredRom::missing:
        case StoredRom::unreadable:
            return false;
    }
    return false;
}

void check_stored_roms() {
    std::unordered_set<std::string> valid;
    for (const GameEntry* entry : get_registered_games()) {
        if (check_stored_rom(*entry)) valid.insert(entry->game_id);
    }
    std::lock_guard lock(valid_roms_mutex);
    games_with_valid_rom = std::move(valid);
}

bool is_rom_valid(const std::string& game_id) {
    std::lock_guard lock(valid_roms_mutex);
    return games_with_valid_rom.contains(game_id);
}

RomCheck select_rom(const fs::path& file, const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (entry == nullptr) return RomCheck::UnknownGame;

    std::vector<uint8_t> image;
    switch (read_whole_file(file, kMaxRomSize, image)) {
        case ReadStatus::ok:
            break;
        case ReadStatus::missing:
        case ReadStatus::unreadable:
            return RomCheck::OpenFailed;
        case ReadStatus::too_large:
            return RomCheck::NotRom;
    }
    if (image.empty()) return RomCheck::OpenFailed;

    // Whole words, so that every order's swap stays inside the image (at most kMaxRomSize, a
    // multiple of 4).
    image.resize((image.size() + 3) & ~size_t{3}, 0);
    if (!normalise_byte_order(image)) return RomCheck::NotRom;

    if (image_matches(image, *entry)) {
        if (entry->rom_hash == 0) {
            platform::log::warn(
                platform::log::Channel::Runtime,
                "This build has no digest of the supported ROM; the version of \"{}\" can't be verified",
                entry->display_name);
        }
        return store_rom(entry->game_id, image) ? RomCheck::Ok : RomCheck::UnknownGame;
    }

    if (image.size() < 0x20 + entry->internal_name.size()) return RomCheck::NotRom;  // no room for a header
    if (!has_internal_name(image, *entry)) return RomCheck::WrongGame;
    return is_incomplete(image, *entry) ? RomCheck::Incomplete : RomCheck::WrongVersion;
}

bool load_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (entry == nullptr) return false;
    std::vector<uint8_t> image;
    switch (read_stored_rom(*entry, image)) {
        case StoredRom::valid:
            set_rom_contents(std::move(image));
            return true;
        case StoredRom::wrong:
            delete_stored_rom(game_id);
            return false;
        case StoredRom::missing:
        case StoredRom::unreadable:
            return false;
    }
    return false;
}

namespace rom_store_testing {
void set_read_fault_hook(ReadFaultHook hook) { read_fault_hook.store(hook, std::memory_order_release); }
}  // namespace rom_store_testing

}  // namespace kiln
