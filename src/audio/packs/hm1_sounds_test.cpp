/*
 * Checks the import of the earlier game's ROM and the patch of the game image against synthetic
 * ROMs from the sound fixtures. The import tests go through real files in a scratch folder, the
 * patch tests work on images in memory, and the last test runs game starts through the
 * process-wide app folder, ROM image and option flags. Many expected values come from fixed
 * offsets of the fixtures' layout, so a change of that layout needs the numbers here changed too.
 */
#include "audio/hm1_sounds.hpp"

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "audio/sound_bank.hpp"
#include "audio/testing/sound_roms.hpp"
#include "audio/vadpcm.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "platform/testing/files.hpp"

namespace hmcf {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Built once and shared by the tests, so each one that alters bytes takes a copy.
const Bytes& earlier_rom() {
    static const Bytes rom = audio::testing::make_earlier_sound_rom();
    return rom;
}

// The digests a build for the synthetic earlier ROM would be given.
Hm1Digests synthetic_digests() {
    // Runs the production hashes on the unaltered ROM, so a test that flips a covered byte must
    // miss one of the two.
    return {fnv1a64(std::span(earlier_rom()).subspan(kHm1BankRomOffset, kHm1BankBytes)),
            hm1_pieces_digest(earlier_rom())};
}

void write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bank-relative records of the earlier ROM's sounds, as the fixture lays them out.
uint32_t earlier_u32(size_t bank_offset) { return audio::read_be32(earlier_rom(), kHm1BankRomOffset + bank_offset); }
// Records are 20 bytes from 0x310 on: sound 39 has its offset at 0x310 + 780 = 0x61C and its
// length four bytes later.
uint32_t earlier_wave_offset(unsigned sound) { return earlier_u32(0x310 + 20 * sound); }
uint32_t earlier_wave_length(unsigned sound) { return earlier_u32(0x310 + 20 * sound + 4); }

class Hm1Import : public ::testing::Test {
protected:
    platform::testing::ScratchFolder folder{"hm_hm1_import"};
    // Initialised from `folder`, so it must stay declared after it. Nothing in this fixture makes
    // the `app` folder; the import has to.
    fs::path stored = folder / "app/harrowmark1_sounds.bin";

    // Each call overwrites the same chosen file and imports it. The stored file of an earlier call
    // stays unless this import replaces it or the test removes it.
    std::optional<std::string> import(const Bytes& rom, const Hm1Digests& digests = synthetic_digests()) {
        write(folder / "chosen.z64", rom);
        return import_hm1_rom_file(folder / "chosen.z64", stored, digests);
    }
};

TEST_F(Hm1Import, EveryByteOrderGivesTheSameStoredFile) {
    ASSERT_EQ(import(earlier_rom()), kHm1Ready);
    const Bytes big_endian = read(stored);
    ASSERT_EQ(big_endian.size(), 1146546u);
    // The length is given because the magic ends in a zero byte, which a plain C string would
    // drop.
    EXPECT_EQ(std::string(big_endian.begin(), big_endian.begin() + 8), std::string("HMXSFX1\0", 8));
    EXPECT_TRUE(
        std::equal(big_endian.begin() + 8, big_endian.begin() + 8 + 10384, earlier_rom().begin() + kHm1BankRomOffset));
    EXPECT_TRUE(std::equal(big_endian.begin() + 10392, big_endian.end(), earlier_rom().begin() + kHm1WaveRomOffset));
    for (const Bytes& other :
         {audio::testing::byte_swapped(earlier_rom()), audio::testing::word_swapped(earlier_rom())}) {
        // Removed so that the comparison can't succeed on the file left by the import before.
        fs::remove(stored);
        ASSERT_EQ(import(other), kHm1Ready);
        EXPECT_EQ(read(stored), big_endian);
    }
}

TEST_F(Hm1Import, FilesThatAreNotTheEarlierGameAreRefused) {
    Bytes one_short(earlier_rom().begin(), earlier_rom().begin() + 2195119);
    Bytes other_order = earlier_rom();
    other_order[0] = 0x12;
    Bytes changed_bank = earlier_rom();
    changed_bank[kHm1BankRomOffset + 100] ^= 1;
    Bytes changed_piece = earlier_rom();
    // The last byte the digest reads: byte 15 of piece 277, the last of 278.
    changed_piece[kHm1WaveRomOffset + 4096 * 277 + 15] ^= 1;
    Bytes between_pieces = earlier_rom();
    // Byte 16 is the first after piece 0, so neither digest covers it and the import accepts the
    // ROM.
    between_pieces[kHm1WaveRomOffset + 16] ^= 1;
    const struct {
        const char* name;
        Bytes rom;
        const char* message;
    } rows[] = {
        {"2,195,119 bytes", one_short, kHm1WrongRom},
        {"63 bytes", Bytes(earlier_rom().begin(), earlier_rom().begin() + 63), kHm1WrongRom},
        {"an unknown first word", other_order, kHm1WrongRom},
        {"another bank", changed_bank, kHm1WrongRom},
        {"another last piece", changed_piece, kHm1WrongRom},
        {"a byte the digests do not cover", between_pieces, kHm1Ready},
    };
    for (const auto& row : rows) EXPECT_EQ(import(row.rom), row.message) << row.name;
    EXPECT_EQ(import_hm1_rom_file(folder / "missing.z64", stored, synthetic_digests()), kHm1OpenFailed);
}

TEST_F(Hm1Import, AFileAbove64MiBIsRefusedUnread) {
    { std::ofstream(folder / "huge.z64", std::ios::binary).write("\x80\x37\x12\x40", 4); }
    fs::resize_file(folder / "huge.z64", (64ull << 20) + 1);  // sparse: nothing is written
    EXPECT_EQ(import_hm1_rom_file(folder / "huge.z64", stored, synthetic_digests()), kHm1WrongRom);
}

TEST_F(Hm1Import, AFailedSaveKeepsTheStoredFile) {
    ASSERT_EQ(import(earlier_rom()), kHm1Ready);
    const Bytes first = read(stored);
    // A file stands where the stored file's folder goes: nothing can be written.
    write(folder / "blocked", {1});
    write(folder / "chosen.z64", earlier_rom());
    // Creating the folder fails because a file has its name; the import passes over that error and
    // reports the failed write.
    EXPECT_EQ(
        import_hm1_rom_file(folder / "chosen.z64", folder / "blocked/harrowmark1_sounds.bin", synthetic_digests()),
        kHm1SaveFailed);
    EXPECT_EQ(read(folder / "blocked"), Bytes{1});
    EXPECT_EQ(import(Bytes(100, 0)), kHm1WrongRom);
    EXPECT_EQ(read(stored), first) << "a refused file leaves the stored one";
}

TEST_F(Hm1Import, WithoutDigestsTheBanksStructureIsChecked) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(import(earlier_rom(), {}), kHm1Ready);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("can't verify"), std::string::npos);
    Bytes fewer = earlier_rom();
    // The instrument record starts at 0x20 with its sound count at byte 14; 42 leaves sounds 0 to
    // 41.
    audio::write_be16(fewer, kHm1BankRomOffset + 0x20 + 14, 42);  // sound 42 is used
    EXPECT_EQ(import(fewer, {}), kHm1WrongRom);
    Bytes outside = earlier_rom();
    // Added in 32 bits this length could wrap to a small end; the 64-bit sum lies past the wave
    // data.
    audio::write_be32(outside, kHm1BankRomOffset + 0x310 + 20 * 3 + 4, 0xFFFFFFF0u);  // sample past the data
    EXPECT_EQ(import(outside, {}), kHm1WrongRom);
    Bytes not_vadpcm = earlier_rom();
    not_vadpcm[kHm1BankRomOffset + 0x310 + 20 * 7 + 8] = 1;
    EXPECT_EQ(import(not_vadpcm, {}), kHm1WrongRom);
}

// The patch over the synthetic game image.
class Hm1Patch : public ::testing::Test {
protected:
    void SetUp() override {
        stored = *build_hm1_stored_file(earlier_rom(), synthetic_digests());
        adjustments.fill(0);
    }

    Bytes stored;
    Bytes rom = audio::testing::make_game_sound_rom();
    std::array<int8_t, 76> adjustments{};

    // Looks the slot up in the present `rom`. The record offsets are the same before and after a
    // patch, which appends data and rewrites fields but moves no record.
    audio::BankSlot slot(uint32_t n) const { return *audio::locate_bank_slot(rom, n); }
    uint32_t field(uint32_t n, size_t offset) const { return audio::read_be32(rom, slot(n).wave_table + offset); }
};

TEST_F(Hm1Patch, RowsPointTheirSlotsAtTheEarlierSounds) {
    const Bytes before = rom;
    ASSERT_TRUE(apply_hm1_sounds(stored, rom, adjustments));
    // G: the image rounded up to 64 KiB; the wave data after it, then padding to 64 KiB.
    const size_t g = (before.size() + 0xFFFF) / 0x10000 * 0x10000;
    EXPECT_EQ(rom.size(), (g + kHm1WaveBytes + 0xFFFF) / 0x10000 * 0x10000);
    // The wave data up to sound 37, whose start row 32 fades in.
    EXPECT_TRUE(std::equal(stored.begin() + 10392, stored.begin() + 10392 + earlier_wave_offset(37), rom.begin() + g));

    EXPECT_EQ(field(0, 0), earlier_wave_offset(39) + g - audio::kWaveDataRomOffset);
    EXPECT_EQ(field(0, 4), earlier_wave_length(39));
    EXPECT_TRUE(std::equal(rom.begin() + slot(0).book + 8, rom.begin() + slot(0).book + 136,
                           earlier_rom().begin() + kHm1BankRomOffset + 0x670 + 136 * 39 + 8));
    EXPECT_EQ(audio::read_be32(rom, slot(0).book), 2u) << "order and predictor count stay";
    // 48 is the key byte the fixture gives each of these slots; the row's adjustment is added to
    // it.
    EXPECT_EQ(rom[slot(0).key_byte], 48 + 23);
    EXPECT_EQ(rom[slot(14).key_byte], 48 + 12);
    EXPECT_EQ(rom[slot(3).key_byte], 48 + 18);
    EXPECT_EQ(adjustments[0], 23);
    // Slot 13 loops (row 7, earlier sound 21): the earlier loop record is copied unchanged.
    EXPECT_TRUE(std::equal(rom.begin() + *slot(13).loop, rom.begin() + *slot(13).loop + 44,
                           earlier_rom().begin() + kHm1BankRomOffset + 0x1D50 + 44 * 21));
    EXPECT_EQ(field(1, 0), audio::read_be32(before, slot(1).wave_table)) << "slot 1 is in no row";
    // Row 24: slot 9 loops, earlier sound 4 does not. The slot keeps the game's own sound.
    EXPECT_EQ(field(9, 0), audio::read_be32(before, slot(9).wave_table));
    EXPECT_EQ(rom[slot(9).key_byte], 48);
    EXPECT_EQ(adjustments[9], 0);
}

// Row 32: slot 40 starts 292 frames (4,672 samples) into earlier sound 37, faded in over 128 samples.
TEST_F(Hm1Patch, ASkippedStartIsFadedInFromTheZeroState) {
    ASSERT_TRUE(apply_hm1_sounds(stored, rom, adjustments));
    const size_t g = (audio::testing::make_game_sound_rom().size() + 0xFFFF) / 0x10000 * 0x10000;
    // 292 frames of 9 bytes are 2,628 bytes, by which the start moves on and the length shrinks.
    EXPECT_EQ(field(40, 0), earlier_wave_offset(37) + g + 2628 - audio::kWaveDataRomOffset);
    EXPECT_EQ(field(40, 4), earlier_wave_length(37) - 2628) << "2,628 bytes shorter";

    int32_t book[64];
    audio::vadpcm_expand_book(earlier_rom().data() + kHm1BankRomOffset + 0x670 + 136 * 37, book);
    // The reference: the earlier sound decoded from its start, samples 4,672-4,799 faded.
    const size_t source = kHm1WaveRomOffset + earlier_wave_offset(37);
    // 300 frames are the 292 skipped and the eight faded, which gives samples 4,672 to 4,799 their
    // real history.
    const std::vector<int16_t> whole =
        audio::vadpcm_decode(book, Bytes(earlier_rom().begin() + source, earlier_rom().begin() + source + 300 * 9));
    // What the game plays: decoding from the zero state at the slot's new start.
    const size_t start = audio::kWaveDataRomOffset + field(40, 0);
    const std::vector<int16_t> played =
        audio::vadpcm_decode(book, Bytes(rom.begin() + start, rom.begin() + start + 8 * 9));
    double signal = 0.0;
    double noise = 0.0;
    for (int i = 0; i < 128; ++i) {
        const double gain = 0.5 - 0.5 * std::cos(M_PI * std::min((i + 1) / 128.0, 1.0));
        const double expected = whole[4672 + i] * gain;
        signal += expected * expected;
        noise += (played[i] - expected) * (played[i] - expected);
    }
    // The first gain is about 0.00015, which takes even a full-scale sample down to about 5; the
    // rest of the 200 is room for coding error.
    EXPECT_LT(std::abs(played[0]), 200) << "starts from silence";
    // 20 dB means that the squared error stays below a hundredth of the signal's. The floor of 1
    // avoids a division by zero on an exact match.
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 20.0);
    // The frames after the eight rewritten ones are the earlier game's own.
    EXPECT_TRUE(
        std::equal(rom.begin() + start + 72, rom.begin() + start + 90, earlier_rom().begin() + source + 300 * 9));
}

TEST_F(Hm1Patch, StoredFilesAndImagesThatDoNotQualifyChangeNothing) {
    Bytes longer = stored;
    longer.push_back(0);
    Bytes magic = stored;
    magic[6] = '2';
    Bytes no_magic_rom = rom;
    no_magic_rom[audio::kSoundBankRomOffset] = 'X';
    // The image of 0x593A27 bytes is one short of the start of the wave data. The last row passes
    // the magic test and fails on the slot count after the copy has grown, which shows that `rom`
    // is untouched even then.
    const struct {
        const char* name;
        Bytes stored;
        Bytes rom;
    } rows[] = {
        {"a stored file one byte longer", longer, rom},
        {"another magic", magic, rom},
        {"an image without the bank's magic", stored, no_magic_rom},
        {"an image of 0x593A27 bytes", stored, Bytes(rom.begin(), rom.begin() + 0x593A27)},
        {"75 slots", stored, audio::testing::make_game_sound_rom({.slot_count = 75})},
    };
    for (const auto& row : rows) {
        Bytes image = row.rom;
        EXPECT_FALSE(apply_hm1_sounds(row.stored, image, adjustments)) << row.name;
        EXPECT_EQ(image, row.rom) << row.name;
    }
    // The same array went through every row, so one write by any refused patch would show here.
    EXPECT_EQ(adjustments, (std::array<int8_t, 76>{}));
    // One unsuitable codebook costs just its own slot; the patch as a whole succeeds and slot 2
    // gets its sound.
    Bytes odd_book = audio::testing::make_game_sound_rom({.bad_book_slot = 0});
    ASSERT_TRUE(apply_hm1_sounds(stored, odd_book, adjustments));
    EXPECT_EQ(adjustments[0], 0) << "a codebook of another order keeps the game's sound";
    EXPECT_EQ(adjustments[2], 23);
}

TEST(Hm1GameStart, TheOnInitPatchFollowsTheOptionAndTheStoredFile) {
    platform::testing::ScratchFolder folder("hm_hm1_start");
    kiln::set_app_folder(fs::path(folder.path()));
    write(get_hm1_sounds_path(), *build_hm1_stored_file(earlier_rom(), synthetic_digests()));
    const Bytes game = audio::testing::make_game_sound_rom();

    // Added but switched off: the stored file is good, so the option alone keeps the image.
    set_hm1_option_state(true, false);
    kiln::set_rom_contents(Bytes(game));
    patch_rom_with_hm1_sfx(nullptr, nullptr);
    EXPECT_TRUE(std::equal(game.begin(), game.end(), kiln::get_rom().begin(), kiln::get_rom().end())) << "option off";
    EXPECT_EQ(get_hm1_sound_adjustment(0), 0);

    // The image is still the game's own here, so the growth checked below comes from this start.
    set_hm1_option_state(true, true);
    patch_rom_with_hm1_sfx(nullptr, nullptr);
    EXPECT_GT(kiln::get_rom().size(), game.size());
    EXPECT_EQ(get_hm1_sound_adjustment(0), 23);
    EXPECT_EQ(get_hm1_sound_adjustment(9), 0);
    EXPECT_EQ(get_hm1_sound_adjustment(76), 0);
    EXPECT_EQ(get_hm1_sound_adjustment(1000), 0);

    // A stored file one byte longer: the next start leaves the image and has no adjustments.
    Bytes longer = read(get_hm1_sounds_path());
    longer.push_back(0);
    write(get_hm1_sounds_path(), longer);
    // The start before replaced the image, so the game's own is put back to compare with.
    kiln::set_rom_contents(Bytes(game));
    patch_rom_with_hm1_sfx(nullptr, nullptr);
    EXPECT_TRUE(std::equal(game.begin(), game.end(), kiln::get_rom().begin(), kiln::get_rom().end()));
    EXPECT_EQ(get_hm1_sound_adjustment(0), 0);

    set_hm1_option_state(false, true);
    // A good stored file again, so that the option never added is the sole reason for 0.
    write(get_hm1_sounds_path(), *build_hm1_stored_file(earlier_rom(), synthetic_digests()));
    patch_rom_with_hm1_sfx(nullptr, nullptr);
    EXPECT_EQ(get_hm1_sound_adjustment(0), 0) << "an option that was never added does nothing";
    // The flags belong to the process and would otherwise stay set for later tests.
    set_hm1_option_state(false, false);
}

}  // namespace
}  // namespace hmcf
