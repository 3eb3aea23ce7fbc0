// The earlier Harrowmark game's versions of the 34 sound effects both games share: imported once from
// the user's ROM of that game into "harrowmark1_sounds.bin" in the application folder, and applied to
// the game's ROM image at every game start while the option "Harrowmark 1 Sound Effects" is on.
//
// Threads: the option and the import on the settings' thread; the patch on the thread that starts the
// game, before any game code runs. They share only the stored file, which the import replaces in one
// rename and the patch reads whole.
// Failure: the import shows one prompt for each chosen file; the patch never reports, and leaves the
// ROM image, or the rows that fail their checks, unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/recomp.hpp"

namespace hmcf {

inline constexpr size_t kHm1BankRomOffset = 0x215620;
inline constexpr size_t kHm1BankBytes = 10384;
inline constexpr size_t kHm1WaveRomOffset = 0x100000;
inline constexpr size_t kHm1WaveBytes = 1136154;
inline constexpr size_t kHm1StoredFileBytes = 8 + kHm1BankBytes + kHm1WaveBytes;  // 1,146,546
inline constexpr size_t kHm1MinimumRomBytes = 0x217EB0;
// Larger files are refused before they are read: the earlier game's ROM is 8 MiB at most.
inline constexpr uintmax_t kHm1MaximumRomFileBytes = 64ull << 20;

// The texts of the import's prompts.
inline constexpr const char* kHm1OpenFailed = "Failed to open the ROM file.";
inline constexpr const char* kHm1WrongRom =
    "This isn't Harrowmark (USA). Choose the first Harrowmark game's ROM, not Cinder Front.";
inline constexpr const char* kHm1SaveFailed = "Failed to save the Harrowmark sound effects.";
inline constexpr const char* kHm1Ready =
    "The Harrowmark sound effects are ready. Turn on Harrowmark 1 Sound Effects to use them.";

// One replacement: game slot, sound of the earlier bank's instrument 0, key adjustment in semitones,
// VADPCM frames skipped at the start of the earlier sample.
struct Hm1SoundRow {
    uint8_t slot;
    uint8_t sound;
    int8_t adjustment;
    uint16_t skip;
};
extern const std::array<Hm1SoundRow, 34> kHm1SoundMap;

// The two FNV-1a-64 digests that identify the earlier game's USA ROM, set by build options; 0 where a
// build has none, and the import then checks the bank's structure instead.
struct Hm1Digests {
    uint64_t bank = 0;
    uint64_t pieces = 0;
};
Hm1Digests hm1_expected_digests();
uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t digest = 0xcbf29ce484222325ull);
// The digest of the 278 sixteen-byte pieces at 0x100000 + 4096 m, in order as one stream.
uint64_t hm1_pieces_digest(std::span<const uint8_t> rom);

// The stored file for a ROM file's bytes, in any of the three byte orders; nothing when the bytes are not
// the earlier game's USA ROM (checked by `expected`, or by the bank's structure when it holds zeros).
std::optional<std::vector<uint8_t>> build_hm1_stored_file(std::vector<uint8_t> rom, const Hm1Digests& expected);

// The import of a chosen file (the dialog's callback); returns the prompt's text, nothing when the
// dialog was cancelled. The stored file is replaced whole or not at all.
std::optional<std::string> import_hm1_rom_file(const std::filesystem::path& rom, const std::filesystem::path& stored,
                                               const Hm1Digests& expected);

// The earlier game's sounds over `rom` (changed in place) from a stored file's bytes; the rows applied
// store their adjustments in `adjustments`. False, with `rom` unchanged, when the stored file or the
// image does not qualify.
bool apply_hm1_sounds(std::span<const uint8_t> stored, std::vector<uint8_t>& rom, std::array<int8_t, 76>& adjustments);

// Rewrites frames skip..skip+7 of a VADPCM sample so that it starts at frame `skip` from silence: the
// frames are decoded from the state the earlier frames reach, faded in over 128 samples and encoded again
// from a zero state. `book_record` is an order-2, four-predictor codebook record.
void fade_in_at_frame(uint8_t* frames, unsigned skip, const uint8_t* book_record);

// The slot's applied adjustment (0 for slots 76 and above, and for rows not applied).
int get_hm1_sound_adjustment(unsigned slot);
// Sets every adjustment back to 0, for a new game start.
void reset_hm1_sound_adjustments();

// "harrowmark1_sounds.bin" in the application folder.
std::filesystem::path get_hm1_sounds_path();

// Adds the option and its button to the "sound" configuration; once, on the main thread, after that
// tab is created.
void add_sfx_import_options(kiln::config::Config& sound);
// The button's action: the file dialog, then the import.
void load_hm1();
void import_hm1_rom(bool chosen, const std::filesystem::path& path);
void show_message(const std::string& text);

// The game entry's on-init callback at each game start: resets the tables of the sound patches, then
// applies the earlier game's sounds to the ROM image while the option is on.
void patch_rom_with_hm1_sfx(uint8_t* rdram, RegisterContext* ctx);
// The earlier game's sounds over the current ROM image while the option is on, with fresh adjustments.
void apply_hm1_sounds_to_rom();

// The option's state as the settings report it: whether it was added, and its value after every change.
void set_hm1_option_state(bool added, bool enabled);
// Whether the option was added and is on: the next game start applies the sounds.
bool hm1_option_enabled();

}  // namespace hmcf
