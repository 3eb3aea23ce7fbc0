/*
 * Takes sound effects out of the earlier game's ROM and puts them in place of this game's own. An
 * import checks the chosen file's size, byte order and contents, then saves magic, bank and wave
 * data as one stored file. At a game start that file is read back, its wave data is appended to a
 * copy of the ROM image, and the slots named in the map are pointed at it. The key adjustments
 * made on the way stay in a shared table, which is cleared before each attempt.
 */
#include "audio/hm1_sounds.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <system_error>

#include "audio/sound_bank.hpp"
#include "audio/sound_packs.hpp"
#include "audio/vadpcm.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/safe_file.hpp"

#ifndef HM_HM1_BANK_DIGEST
#define HM_HM1_BANK_DIGEST 0
#endif
#ifndef HM_HM1_PIECES_DIGEST
#define HM_HM1_PIECES_DIGEST 0
#endif

namespace hmcf {

// Each row holds a slot, an earlier sound, a key adjustment and the frames to skip. No slot
// appears twice, because the adjustment is added to the key byte and a second row would raise it
// again.
const std::array<Hm1SoundRow, 34> kHm1SoundMap = {{
    {0, 39, 23, 0},  {2, 0, 23, 0},   {6, 31, 23, 0},    {8, 3, 23, 0},   {10, 5, 23, 0},  {11, 6, 23, 0},
    {12, 22, 23, 0}, {13, 21, 23, 0}, {16, 7, 23, 0},    {18, 9, 23, 0},  {19, 25, 23, 0}, {21, 11, 23, 0},
    {26, 28, 23, 0}, {28, 30, 23, 0}, {30, 20, 23, 0},   {32, 34, 23, 0}, {33, 13, 23, 0}, {34, 14, 23, 0},
    {35, 35, 23, 0}, {39, 18, 23, 0}, {59, 42, 23, 0},   {3, 1, 18, 0},   {4, 2, 18, 0},   {7, 32, 18, 0},
    {9, 4, 18, 0},   {15, 24, 18, 0}, {17, 8, 18, 0},    {20, 10, 18, 0}, {25, 27, 18, 0}, {27, 29, 18, 0},
    {31, 12, 18, 0}, {36, 15, 18, 0}, {40, 37, 18, 292}, {14, 23, 12, 0},
}};

namespace {

constexpr char kStoredMagic[8] = {'H', 'M', 'X', 'S', 'F', 'X', '1', '\0'};
constexpr const char* kStoredFileName = "harrowmark1_sounds.bin";
constexpr size_t kRomGrain = 0x10000;
constexpr size_t kPieceCount = 278;
// The earlier game's sounds the map uses are 0..42 of its instrument.
constexpr int kUsedEarlierSounds = 43;

// The option's state and the adjustments of the game start under way.
struct Hm1Globals {
    std::atomic<bool> option_added{false};
    std::atomic<bool> option_enabled{false};
    std::array<int8_t, 76> adjustments{};
};
Hm1Globals& globals() {
    static Hm1Globals g;
    return g;
}

// Comparing `at` first keeps `size - at` from wrapping: with size 100, 8 bytes at 96 fail because
// 8 > 4, and an `at` of 200 fails before the subtraction.
bool inside(size_t size, uint64_t at, uint64_t bytes) { return at <= size && bytes <= size - at; }

int16_t s16(std::span<const uint8_t> bank, size_t at) { return static_cast<int16_t>(audio::read_be16(bank, at)); }

// Bank-relative offsets of one sound's records in the earlier game's bank, every one checked against
// the bank's size.
struct EarlierSound {
    size_t wave_table = 0;
    size_t book = 0;
    std::optional<size_t> loop;
};

// Follows the offsets from the bank header through the instrument and the sound's record to its
// wave table, codebook and loop. Each offset is checked before it is read through, and the first
// that leads outside gives nothing. Where the sample data lies is left to `sample_inside`.
std::optional<EarlierSound> find_earlier_sound(std::span<const uint8_t> bank, unsigned sound) {
    const size_t size = bank.size();
    if (size < 8 || s16(bank, 2) < 1) return std::nullopt;
    const uint64_t bank0 = audio::read_be32(bank, 4);
    if (!inside(size, bank0, 16) || s16(bank, bank0) < 1) return std::nullopt;
    const uint64_t instrument = audio::read_be32(bank, bank0 + 12);
    if (!inside(size, instrument, 16)) return std::nullopt;
    if (static_cast<int>(sound) >= s16(bank, instrument + 14)) return std::nullopt;
    const uint64_t slot = instrument + 16 + 4ull * sound;
    if (!inside(size, slot, 4)) return std::nullopt;
    const uint64_t record = audio::read_be32(bank, slot);
    if (!inside(size, record, 12)) return std::nullopt;
    const uint64_t wave = audio::read_be32(bank, record + 8);
    if (!inside(size, wave, audio::kWaveTableBytes)) return std::nullopt;
    const uint64_t book = audio::read_be32(bank, wave + audio::kWaveBookField);
    if (!inside(size, book, audio::kAdpcmBookBytes)) return std::nullopt;
    const uint32_t loop = audio::read_be32(bank, wave + audio::kWaveLoopField);
    if (loop != 0 && !inside(size, loop, audio::kAdpcmLoopBytes)) return std::nullopt;
    if (bank[wave + audio::kWaveTypeField] != 0) return std::nullopt;
    EarlierSound found;
    found.wave_table = wave;
    found.book = book;
    if (loop != 0) found.loop = loop;
    return found;
}

// The sum is made in 64 bits: in 32 bits an offset of 0x20 with a length of 0xFFFFFFF0 would wrap
// to 0x10 and pass.
bool sample_inside(std::span<const uint8_t> bank, const EarlierSound& sound) {
    return static_cast<uint64_t>(audio::read_be32(bank, sound.wave_table + audio::kWaveOffsetField)) +
               audio::read_be32(bank, sound.wave_table + audio::kWaveLengthField) <=
           kHm1WaveBytes;
}

// Without digests: the image must at least carry a bank like the earlier game's, with every sound the
// map uses in place.
bool has_earlier_bank_structure(std::span<const uint8_t> rom) {
    const std::span<const uint8_t> bank = rom.subspan(kHm1BankRomOffset, kHm1BankBytes);
    // Sounds 0 to 42 must all be in place, even those no row names, such as 16.
    for (int sound = 0; sound < kUsedEarlierSounds; ++sound) {
        const std::optional<EarlierSound> found = find_earlier_sound(bank, static_cast<unsigned>(sound));
        if (!found || !sample_inside(bank, *found)) return false;
    }
    return true;
}

// The image in the console's big-endian order; false for an unknown first word.
bool to_big_endian(std::vector<uint8_t>& rom) {
    if (rom[0] == 0x80 && rom[1] == 0x37 && rom[2] == 0x12 && rom[3] == 0x40) return true;
    if (rom[0] == 0x37 && rom[1] == 0x80 && rom[2] == 0x40 && rom[3] == 0x12) {
        // Swapping pairs turns 37 80 40 12 into 80 37 12 40; an odd last byte stays where it is.
        for (size_t i = 0; i + 1 < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
        return true;
    }
    if (rom[0] == 0x40 && rom[1] == 0x12 && rom[2] == 0x37 && rom[3] == 0x80) {
        for (size_t i = 0; i + 3 < rom.size(); i += 4) {
            std::swap(rom[i], rom[i + 3]);
            std::swap(rom[i + 1], rom[i + 2]);
        }
        return true;
    }
    return false;
}

}  // namespace

Hm1Digests hm1_expected_digests() { return {HM_HM1_BANK_DIGEST, HM_HM1_PIECES_DIGEST}; }

uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t digest) {
    for (const uint8_t byte : bytes) {
        digest ^= byte;
        digest *= 0x100000001b3ull;
    }
    return digest;
}

// Chains the first 16 bytes of each 4096-byte stretch into one digest, 278 * 16 = 4,448 bytes in
// all; bytes between the pieces do not affect it. The image must already be big-endian and of at
// least the minimum size.
uint64_t hm1_pieces_digest(std::span<const uint8_t> rom) {
    uint64_t digest = 0xcbf29ce484222325ull;
    for (size_t m = 0; m < kPieceCount; ++m) digest = fnv1a64(rom.subspan(kHm1WaveRomOffset + 4096 * m, 16), digest);
    return digest;
}

std::optional<std::vector<uint8_t>> build_hm1_stored_file(std::vector<uint8_t> rom, const Hm1Digests& expected) {
    // The order matters: 64 bytes make reading the first word valid, and the minimum size makes
    // the later `subspan` calls valid.
    if (rom.size() < 64 || !to_big_endian(rom) || rom.size() < kHm1MinimumRomBytes) return std::nullopt;
    const std::span<const uint8_t> image(rom);
    if (expected.bank == 0 && expected.pieces == 0) {
        if (!has_earlier_bank_structure(image)) return std::nullopt;
        std::fprintf(stderr,
                     "Harrowmark 1 Sound Effects: this build can't verify the ROM's version; its sound bank is "
                     "used as it is.\n");
    } else if (fnv1a64(image.subspan(kHm1BankRomOffset, kHm1BankBytes)) != expected.bank ||
               hm1_pieces_digest(image) != expected.pieces) {
        return std::nullopt;
    }
    std::vector<uint8_t> stored(kStoredMagic, kStoredMagic + sizeof kStoredMagic);
    stored.reserve(kHm1StoredFileBytes);
    stored.insert(stored.end(), rom.begin() + kHm1BankRomOffset, rom.begin() + kHm1BankRomOffset + kHm1BankBytes);
    stored.insert(stored.end(), rom.begin() + kHm1WaveRomOffset, rom.begin() + kHm1WaveRomOffset + kHm1WaveBytes);
    return stored;
}

// Every path returns one of the fixed messages. The stored file is written last, so a refused or
// unreadable ROM leaves it as it was.
std::optional<std::string> import_hm1_rom_file(const std::filesystem::path& rom, const std::filesystem::path& stored,
                                               const Hm1Digests& expected) {
    std::ifstream in(rom, std::ios::binary);
    if (!in) return std::string(kHm1OpenFailed);
    std::error_code size_error;
    const uintmax_t size = std::filesystem::file_size(rom, size_error);
    if (size_error) return std::string(kHm1OpenFailed);
    // No cartridge of the earlier game is this large: the file is refused before it is read.
    if (size > kHm1MaximumRomFileBytes) return std::string(kHm1WrongRom);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::string(kHm1OpenFailed);
    }
    const std::optional<std::vector<uint8_t>> file = build_hm1_stored_file(std::move(bytes), expected);
    if (!file) return std::string(kHm1WrongRom);
    std::error_code folder_error;
    // This error is not reported by itself: without the folder the write below fails and gives the
    // message.
    std::filesystem::create_directories(stored.parent_path(), folder_error);
    // A failed write keeps the sounds stored before.
    if (!kiln::write_file_safely(stored, std::span<const uint8_t>(*file))) return std::string(kHm1SaveFailed);
    return std::string(kHm1Ready);
}

// Makes a sound playable from frame `skip`. Samples are predicted from the two before them, but
// the game starts the shortened sound from a silent history. So the eight frames at the new start
// are decoded with their true history, faded in and encoded again from silence, in place. `frames`
// points at frame 0 and must hold `skip` + 8 frames.
void fade_in_at_frame(uint8_t* frames, unsigned skip, const uint8_t* book_record) {
    int32_t book[audio::kVadpcmBookEntries];
    audio::vadpcm_expand_book(book_record, book);
    int32_t state[2] = {0, 0};
    int32_t decoded[16];
    for (unsigned frame = 0; frame < skip; ++frame) {
        audio::vadpcm_decode_frame(book, frames + frame * audio::kVadpcmFrameBytes, state, decoded);
    }
    int32_t faded[128];
    for (unsigned frame = 0; frame < 8; ++frame) {
        audio::vadpcm_decode_frame(book, frames + (skip + frame) * audio::kVadpcmFrameBytes, state, faded + 16 * frame);
    }
    for (int i = 0; i < 128; ++i) {
        // A raised cosine: sample 0 gets a gain of about 0.00015, sample 63 gets 0.5 and sample
        // 127 gets 1. Ending at full gain brings the history close to the original, so the
        // untouched frame that follows continues smoothly.
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * std::min((i + 1) / 128.0, 1.0));
        faded[i] = static_cast<int32_t>(std::lround(faded[i] * gain));
    }
    // Zero, not the `state` reached above, since playback begins here.
    int32_t encode_state[2] = {0, 0};
    for (unsigned frame = 0; frame < 8; ++frame) {
        audio::vadpcm_encode_frame(book, faded + 16 * frame, encode_state,
                                   frames + (skip + frame) * audio::kVadpcmFrameBytes);
    }
}

// Patches a copy and moves it into `rom` at the end, so a false result leaves the image unchanged.
// A row that does not fit is passed over and its slot keeps the game's sound; the result is still
// true. `adjustments` is written for patched slots and not cleared here.
bool apply_hm1_sounds(std::span<const uint8_t> stored, std::vector<uint8_t>& rom, std::array<int8_t, 76>& adjustments) {
    if (stored.size() != kHm1StoredFileBytes || std::memcmp(stored.data(), kStoredMagic, sizeof kStoredMagic) != 0) {
        return false;
    }
    if (rom.size() < audio::kWaveDataRomOffset ||
        std::memcmp(rom.data() + audio::kSoundBankRomOffset, audio::kSoundBankMagic.data(),
                    audio::kSoundBankMagic.size()) != 0) {
        return false;
    }
    const std::span<const uint8_t> bank = stored.subspan(8, kHm1BankBytes);
    const std::span<const uint8_t> waves = stored.subspan(8 + kHm1BankBytes, kHm1WaveBytes);
    std::vector<uint8_t> copy = rom;
    // Rounds up to 64 KiB, so 0x593A28 bytes give 0x5A0000; the wave data starts at `g`.
    const size_t g = (copy.size() + kRomGrain - 1) / kRomGrain * kRomGrain;
    copy.resize(g, 0);
    copy.insert(copy.end(), waves.begin(), waves.end());
    copy.resize((copy.size() + kRomGrain - 1) / kRomGrain * kRomGrain, 0);
    if (!audio::has_sound_bank(copy)) return false;

    for (const Hm1SoundRow& row : kHm1SoundMap) {
        const std::optional<EarlierSound> earlier = find_earlier_sound(bank, row.sound);
        if (!earlier) continue;
        const uint32_t offset = audio::read_be32(bank, earlier->wave_table + audio::kWaveOffsetField);
        const uint32_t length = audio::read_be32(bank, earlier->wave_table + audio::kWaveLengthField);
        if (!sample_inside(bank, *earlier)) continue;
        const uint64_t skipped = 9ull * row.skip;
        // The 72 bytes are the eight frames a fade rewrites. A skip of 292 frames is 2,628 bytes,
        // so that sound must be longer than 2,700; this also keeps `length - skipped` above zero.
        if (skipped + 72 >= length) continue;
        const std::optional<audio::BankSlot> slot = audio::locate_bank_slot(copy, row.slot);
        if (!slot) continue;
        // The slot's record keeps its order and predictor count while its 128 coefficient bytes
        // are replaced, so both codebooks must have order 2 and four predictors.
        const uint32_t game_order = audio::read_be32(copy, slot->book);
        if (game_order != audio::read_be32(bank, earlier->book) || game_order != 2 ||
            audio::read_be32(copy, slot->book + 4) != 4 || audio::read_be32(bank, earlier->book + 4) != 4) {
            continue;
        }
        // A looping slot needs a loop record to copy. The reverse is allowed: a slot without a
        // loop stays without one.
        if (slot->loop && !earlier->loop) continue;
        if (row.skip != 0) fade_in_at_frame(copy.data() + g + offset, row.skip, bank.data() + earlier->book);
        // The field counts from the start of the game's wave data, not of the ROM: with `g`
        // 0x5A0000, an offset of 0x1000 and 2,628 bytes skipped it becomes 0xE01C.
        audio::write_be32(copy, slot->wave_table + audio::kWaveOffsetField,
                          static_cast<uint32_t>(offset + g + skipped - audio::kWaveDataRomOffset));
        audio::write_be32(copy, slot->wave_table + audio::kWaveLengthField, static_cast<uint32_t>(length - skipped));
        std::memcpy(copy.data() + slot->book + 8, bank.data() + earlier->book + 8, 128);
        if (slot->loop) std::memcpy(copy.data() + *slot->loop, bank.data() + *earlier->loop, audio::kAdpcmLoopBytes);
        // Added to what the slot holds, modulo 256: 48 with an adjustment of 23 becomes 71.
        copy[slot->key_byte] = static_cast<uint8_t>(copy[slot->key_byte] + row.adjustment);
        adjustments[row.slot] = row.adjustment;
    }
    rom = std::move(copy);
    return true;
}

int get_hm1_sound_adjustment(unsigned slot) { return slot < 76 ? globals().adjustments[slot] : 0; }

void reset_hm1_sound_adjustments() { globals().adjustments.fill(0); }

std::filesystem::path get_hm1_sounds_path() { return kiln::get_app_folder() / kStoredFileName; }

void set_hm1_option_state(bool added, bool enabled) {
    globals().option_added.store(added);
    globals().option_enabled.store(enabled);
}

bool hm1_option_enabled() { return globals().option_added.load() && globals().option_enabled.load(); }

// Clears the adjustments before the first early return, so a start that changes nothing keeps none
// from the start before.
void apply_hm1_sounds_to_rom() {
    reset_hm1_sound_adjustments();
    if (!hm1_option_enabled()) return;
    const std::filesystem::path path = get_hm1_sounds_path();
    std::error_code size_error;
    if (std::filesystem::file_size(path, size_error) != kHm1StoredFileBytes || size_error) return;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stored(kHm1StoredFileBytes);
    if (!in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()))) return;
    const std::span<const uint8_t> current = kiln::get_rom();
    std::vector<uint8_t> rom(current.begin(), current.end());
    // The shared image is replaced when the patch succeeded; otherwise the copy is dropped.
    if (apply_hm1_sounds(stored, rom, globals().adjustments)) kiln::set_rom_contents(std::move(rom));
}

void patch_rom_with_hm1_sfx(uint8_t*, RegisterContext*) {
    // A retried start meets the tables of the attempt before it: every start begins with fresh ones.
    reset_sound_packs();
    apply_hm1_sounds_to_rom();
}

}  // namespace hmcf
