/*
 * Drives the ROM store through real files: a test writes a ROM image, hands it to select_rom or
 * puts it in place as the stored copy, then compares the result, the bytes on disk and the set of
 * valid games. The fixture gives a test its own application folder and a game id not used before,
 * because the folder setting, the registry and the valid set belong to the process. Read and write
 * failures come from hooks, links to a full device and file permissions. The permission cases run
 * in a child process that gives up root, and the parent judges its exit code. The last tests cover
 * the result texts and the plain file helpers.
 */
#include "kiln/rom_store.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/safe_file.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rom_image.hpp"
#include "platform/testing/log_capture.hpp"

namespace fs = std::filesystem;
using kiln::RomCheck;
using kiln::testing::file_bytes;
using kiln::testing::RomImageBuilder;
using kiln::testing::write_file;

namespace {

// Large enough for the words the tests change at 0x1000 and 0x1800 and for the data end at 0x1C00.
// As a multiple of 4 it also passes select_rom without padding, so the digest is taken over
// exactly these bytes.
constexpr size_t kImageSize = 0x2000;

// Each test registers games of its own (the registry keeps every game for the life of the process)
// and points the application folder at a fresh directory.
class RomStore : public ::testing::Test {
protected:
    // The folder must exist before a ROM is selected, since storing a copy does not create it. The
    // setting is global to the process, so it is pointed at this test's directory before anything
    // else runs.
    void SetUp() override {
        fs::create_directories(app_);
        kiln::set_app_folder(fs::path(app_));
        game_id_ = register_game(rom_);
    }
    // Both hooks are global and would outlive the test. The read hook in particular follows a
    // pointer to a path local to one test, which is gone by the time the next one starts.
    void TearDown() override {
        kiln::rom_store_testing::set_read_fault_hook(nullptr);
        kiln::safe_file_testing::set_commit_step_hook(nullptr);
    }

    static std::string register_game(const RomImageBuilder& rom) { return register_game(rom.digest()); }
    // The counter makes ids such as "rom_store_test.1" and "rom_store_test.2", so no game inherits
    // another's registration. A min_rom_size of 0 lets any length through the size check, and
    // rom_data_end stays null from the value initialisation, so by default neither makes an image
    // incomplete.
    static std::string register_game(uint64_t digest, uint32_t min_rom_size = 0) {
        static int counter = 0;
        kiln::GameEntry entry{};
        entry.rom_hash = digest;
        entry.min_rom_size = min_rom_size;
        entry.internal_name = "HarrowmarkCF";
        entry.display_name = "Harrowmark: Cinder Front";
        entry.game_id = "rom_store_test." + std::to_string(++counter);
        entry.save_type = 5;
        kiln::register_game(entry);
        return entry.game_id;
    }

    // Must build the same path as the store does: the application folder, the game id and ".z64".
    fs::path stored(const std::string& game_id) const { return app_ / (game_id + ".z64"); }
    fs::path stored() const { return stored(game_id_); }
    // The user's file goes beside the application folder, not into it, so it can't be mistaken for
    // a stored copy or a leftover.
    fs::path chosen(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path path = dir_ / name;
        write_file(path, bytes);
        return path;
    }
    // Nothing but the stored copy (or nothing at all) lies in the application folder.
    void expect_no_leftovers() const {
        // These are the two names store_rom cleans up: the temporary after a failed write, the
        // backup after a successful one.
        EXPECT_FALSE(fs::exists(kiln::temp_file_path(stored())));
        EXPECT_FALSE(fs::exists(kiln::backup_file_path(stored())));
    }

    RomImageBuilder rom_{kImageSize};
    kiln::testing::ScratchFolder dir_{"rom_store"};
    // Members are initialised in the order they are declared, so app_ has to stay below dir_,
    // whose path it uses.
    fs::path app_ = dir_ / "app";
    std::string game_id_;
};

TEST_F(RomStore, EveryByteOrderIsStoredBigEndian) {
    const struct {
        const char* order;
        std::vector<uint8_t> file;
    } cases[] = {
        {"big-endian", rom_.big_endian()},
        {"16-bit pairs swapped", rom_.byte_swapped()},
        {"32-bit words reversed", rom_.word_swapped()},
    };
    for (const auto& c : cases) {
        // Without this the copy from the previous byte order would still be there, and a selection
        // that stored nothing would pass unnoticed.
        fs::remove(stored());
        EXPECT_EQ(kiln::select_rom(chosen("choice.z64", c.file), game_id_), RomCheck::Ok) << c.order;
        const std::vector<uint8_t> copy = file_bytes(stored());
        EXPECT_EQ(copy, rom_.big_endian()) << c.order;
        ASSERT_GE(copy.size(), 4u);
        EXPECT_EQ(copy[0], 0x80);
        EXPECT_EQ(copy[1], 0x37);
        EXPECT_EQ(copy[2], 0x12);
        EXPECT_EQ(copy[3], 0x40);
        expect_no_leftovers();
    }
}

TEST_F(RomStore, SelectingAgainReplacesTheCopyWithoutLeftovers) {
    // An earlier copy turns the store into a replace, the case in which a backup of the old bytes
    // can be left behind.
    write_file(stored(), std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(kiln::select_rom(chosen("choice.z64", rom_.word_swapped()), game_id_), RomCheck::Ok);
    EXPECT_EQ(file_bytes(stored()), rom_.big_endian());
    expect_no_leftovers();
}

TEST_F(RomStore, FilesThatAreNotTheGameAreRefusedAndNothingIsStored) {
    // 0x2001 bytes are padded to 0x2004 before the check. The header name still matches and
    // nothing is missing, but the digest covers the added bytes too, so the answer is
    // WrongVersion.
    std::vector<uint8_t> one_more_byte = rom_.big_endian();
    one_more_byte.push_back(0);
    RomImageBuilder other_version(kImageSize);
    // The 12-character name lies at 0x20 to 0x2B, so a word changed at 0x1000 alters the digest
    // and leaves the name intact: the right game in another version.
    other_version.put_u32(0x1000, 0x12345678u);
    RomImageBuilder other_game(kImageSize);
    other_game.set_internal_name("SomeOtherGame");
    std::vector<uint8_t> no_signature = rom_.big_endian();
    no_signature[0] = 0x00;

    // The header check needs 0x20 + 12 = 44 bytes. The 4-byte file and the one cut at 0x24 (36
    // bytes) carry a signature but are too short for the name, so they are NotRom and not
    // WrongGame. The 3-byte file becomes 80 37 12 00, which matches none of the byte orders. A
    // folder is not a regular file and counts as unreadable, hence OpenFailed.
    const struct {
        const char* what;
        fs::path file;
        RomCheck expected;
    } cases[] = {
        {"missing file", dir_ / "absent.z64", RomCheck::OpenFailed},
        {"empty file", chosen("empty.z64", {}), RomCheck::OpenFailed},
        {"a folder", dir_, RomCheck::OpenFailed},
        {"3 bytes, padded to one word without a signature", chosen("three.z64", {0x80, 0x37, 0x12}), RomCheck::NotRom},
        {"a signature and nothing else", chosen("word.z64", {0x80, 0x37, 0x12, 0x40}), RomCheck::NotRom},
        {"a signature, cut inside the name",
         chosen("short.z64", std::vector<uint8_t>(rom_.big_endian().begin(), rom_.big_endian().begin() + 0x24)),
         RomCheck::NotRom},
        {"no byte-order signature", chosen("junk.z64", no_signature), RomCheck::NotRom},
        {"the right image plus one byte", chosen("longer.z64", one_more_byte), RomCheck::WrongVersion},
        {"another version, little-endian", chosen("version.n64", other_version.word_swapped()), RomCheck::WrongVersion},
        {"another game, byte-swapped", chosen("other.v64", other_game.byte_swapped()), RomCheck::WrongGame},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiln::select_rom(c.file, game_id_), c.expected) << c.what;
        EXPECT_FALSE(fs::exists(stored())) << c.what;
        expect_no_leftovers();
    }
}

TEST_F(RomStore, HugeAndOddSizedFilesGiveAResultNotACrash) {
    // Sparse files: the size is checked before anything is read or allocated.
    const fs::path huge = dir_ / "huge.z64";
    write_file(huge, rom_.big_endian());
    fs::resize_file(huge, uintmax_t{1} << 33);
    EXPECT_EQ(kiln::select_rom(huge, game_id_), RomCheck::NotRom);
    // One byte over the limit is the smallest size refused as too large; a file of exactly
    // kMaxRomSize would still be read.
    fs::resize_file(huge, kiln::kMaxRomSize + 1);
    EXPECT_EQ(kiln::select_rom(huge, game_id_), RomCheck::NotRom);

    // Sizes 0x2001 to 0x2003 all pad to 0x2004. Without the padding, swapping pairs in 0x2001
    // bytes would reach index 0x2001, one past the end.
    for (size_t extra : {1u, 2u, 3u}) {
        std::vector<uint8_t> odd = rom_.byte_swapped();
        odd.resize(odd.size() + extra, 0xAA);
        EXPECT_EQ(kiln::select_rom(chosen("odd.v64", odd), game_id_), RomCheck::WrongVersion) << extra;
    }
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(RomStore, UnknownGameIdIsAnUnknownError) {
    // The id is looked up before the file is opened, so even a good image gives this result. A
    // failed store returns the same value, which is why the tests below also look at the disk.
    EXPECT_EQ(kiln::select_rom(chosen("choice.z64", rom_.big_endian()), "no.such.game"), RomCheck::UnknownGame);
}

// The copy cannot be written: its temporary leads to a device that is always full.
TEST_F(RomStore, FailedWriteOfTheCopyIsReportedAndLeavesNoPartialCopy) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const fs::path file = chosen("choice.z64", rom_.big_endian());

    // Removing a link removes the link and not the device it points to, so the clean-up in
    // store_rom can take it away. fs::exists follows links, so one left behind would show up in
    // expect_no_leftovers.
    fs::create_symlink("/dev/full", kiln::temp_file_path(stored()));
    EXPECT_EQ(kiln::select_rom(file, game_id_), RomCheck::UnknownGame);
    EXPECT_FALSE(fs::exists(stored()));
    expect_no_leftovers();

    // With an earlier copy in place, that copy stays as it was.
    const std::vector<uint8_t> earlier{9, 8, 7, 6};
    write_file(stored(), earlier);
    // The first failure removed the link together with the temporary's name, so it has to be made
    // again.
    fs::create_symlink("/dev/full", kiln::temp_file_path(stored()));
    EXPECT_EQ(kiln::select_rom(file, game_id_), RomCheck::UnknownGame);
    EXPECT_EQ(file_bytes(stored()), earlier);
    expect_no_leftovers();
}

TEST_F(RomStore, MissingApplicationFolderIsAFailedStore) {
    fs::remove_all(app_);
    // The image itself passes the check; only the write fails, and the store must not create the
    // folder to make up for it.
    EXPECT_EQ(kiln::select_rom(chosen("choice.z64", rom_.big_endian()), game_id_), RomCheck::UnknownGame);
    EXPECT_FALSE(fs::exists(app_));
}

fs::path blocked_backup;  // where the commit hook puts a folder in the way of the old copy

TEST_F(RomStore, FailedReplaceKeepsTheEarlierCopyAndRemovesTheTemporary) {
    const std::vector<uint8_t> earlier{1, 1, 2, 3, 5, 8};
    write_file(stored(), earlier);
    blocked_backup = kiln::backup_file_path(stored());
    // The folder appears only once the new bytes are complete in the temporary, so the failure
    // falls in the replacing step and not in the writing. The entry inside keeps it from being
    // removed or replaced as an empty folder could be.
    kiln::safe_file_testing::set_commit_step_hook([](kiln::safe_file_testing::CommitStep step) {
        if (step != kiln::safe_file_testing::CommitStep::temp_synced) return;
        fs::create_directories(blocked_backup / "occupied");
    });
    EXPECT_EQ(kiln::select_rom(chosen("choice.z64", rom_.big_endian()), game_id_), RomCheck::UnknownGame);
    EXPECT_EQ(file_bytes(stored()), earlier);
    // Only the temporary is checked here, because the hook's own folder still occupies the
    // backup's name.
    EXPECT_FALSE(fs::exists(kiln::temp_file_path(stored())));
}

TEST_F(RomStore, StoredCopyIsCheckedAtStartUp) {
    RomImageBuilder rom_b(kImageSize);
    // The copies differ in one word outside the header, so the games share a name and only the
    // digest tells them apart.
    rom_b.put_u32(0x1800, 0xB0B0B0B0u);
    RomImageBuilder rom_c(kImageSize);
    rom_c.put_u32(0x1800, 0xC0C0C0C0u);
    const std::string game_b = register_game(rom_b);
    const std::string game_c = register_game(rom_c);

    write_file(stored(), rom_.big_endian());        // valid
    // Complete and with the right name, yet its digest is not B's, so it is judged wrong and
    // deleted.
    write_file(stored(game_b), rom_.big_endian());  // another game's image under B's name
    // C has no copy at all.

    kiln::check_stored_roms();
    EXPECT_TRUE(kiln::is_rom_valid(game_id_));
    EXPECT_TRUE(fs::exists(stored()));
    EXPECT_FALSE(kiln::is_rom_valid(game_b));
    EXPECT_FALSE(fs::exists(stored(game_b)));
    EXPECT_FALSE(kiln::is_rom_valid(game_c));

    // Replaced by other bytes: deleted at the next start.
    write_file(stored(), std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40});
    // The check builds a new set and swaps it in whole, so a game found valid earlier drops out
    // when its copy no longer passes.
    kiln::check_stored_roms();
    EXPECT_FALSE(kiln::is_rom_valid(game_id_));
    EXPECT_FALSE(fs::exists(stored()));
}

// A build given no digest of the supported image (0) recognises the game by its header name alone,
// so a player's ROM still loads; another game is still refused.
TEST_F(RomStore, WithoutADigestTheGameIsRecognisedByItsHeaderName) {
    const std::string game = register_game(uint64_t{0});
    RomImageBuilder other_version(kImageSize);
    other_version.put_u32(0x1000, 0x12345678u);
    RomImageBuilder other_game(kImageSize);
    other_game.set_internal_name("SomeOtherGame");

    // Has to exist before select_rom runs, as the warning about the unverified version is logged
    // during that call.
    platform::testing::LogCapture log;
    // With a digest these bytes would be WrongVersion; a digest of 0 leaves only the name and the
    // completeness to check.
    EXPECT_EQ(kiln::select_rom(chosen("version.n64", other_version.word_swapped()), game), RomCheck::Ok);
    EXPECT_EQ(file_bytes(stored(game)), other_version.big_endian());
    EXPECT_TRUE(log.contains("can't be verified"));
    kiln::check_stored_roms();
    EXPECT_TRUE(kiln::is_rom_valid(game));

    // A refusal returns before anything is written, so the copy stored above is still in place
    // until the next line overwrites it.
    EXPECT_EQ(kiln::select_rom(chosen("other.z64", other_game.big_endian()), game), RomCheck::WrongGame);
    write_file(stored(game), other_game.big_endian());
    kiln::check_stored_roms();
    EXPECT_FALSE(kiln::is_rom_valid(game));
    EXPECT_FALSE(fs::exists(stored(game)));
}

// Without a digest only the size tells a cut image (a broken download, the start of a file) from the
// game: it names the game in its header but would end the game on the first code or data it lacks.
// It is refused as incomplete (not as another version, which would send the user after another
// release) whatever its byte order, and a cut copy stored by an earlier build is found wrong at
// start-up and at game start, so the launcher asks for a ROM again.
TEST_F(RomStore, ImageShorterThanTheGameReadsIsIncomplete) {
    constexpr uint32_t kGameReads = 0x1800;  // what the game reads: a whole image of kImageSize holds it
    const std::string game = register_game(uint64_t{0}, kGameReads);
    RomImageBuilder whole(kImageSize);
    const std::vector<uint8_t> image = whole.big_endian();
    // The limit is exact: 0x17FC is less than 0x1800 and incomplete, while 0x1800 itself passes.
    // The 0x100 row is long enough for the name at 0x20; a shorter cut, under 44 bytes, would be
    // NotRom instead.
    const struct {
        const char* name;
        size_t size;
        RomCheck result;
    } rows[] = {
        {"the header and a little more", 0x100, RomCheck::Incomplete},
        {"one word short", kGameReads - 4, RomCheck::Incomplete},
        {"exactly what the game reads", kGameReads, RomCheck::Ok},
        {"the whole image", kImageSize, RomCheck::Ok},
    };
    for (const auto& row : rows) {
        fs::remove(stored(game));
        const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(row.size));
        std::vector<uint8_t> swapped_cut = cut;
        // All the sizes in the table are even, so i + 1 stays inside the image.
        for (size_t i = 0; i < swapped_cut.size(); i += 2) std::swap(swapped_cut[i], swapped_cut[i + 1]);
        EXPECT_EQ(kiln::select_rom(chosen("cut.z64", cut), game), row.result) << row.name;
        EXPECT_EQ(kiln::select_rom(chosen("cut.v64", swapped_cut), game), row.result) << row.name;
        EXPECT_EQ(fs::exists(stored(game)), row.result == RomCheck::Ok) << row.name;

        write_file(stored(game), cut);
        kiln::check_stored_roms();
        EXPECT_EQ(kiln::is_rom_valid(game), row.result == RomCheck::Ok) << row.name;
        // Written again because check_stored_roms has just deleted a cut copy. Otherwise
        // load_stored_rom would return false for a missing file and not for a wrong one.
        write_file(stored(game), cut);
        EXPECT_EQ(kiln::load_stored_rom(game), row.result == RomCheck::Ok) << row.name;
        EXPECT_EQ(fs::exists(stored(game)), row.result == RomCheck::Ok) << row.name;
    }
}

// Where the data ends is the image's own business (its tables say how far the game reads), so a cut
// that keeps min_rom_size but loses the end of the data is incomplete too, with or without a digest;
// an image as long as its data with other bytes stays another version.
size_t data_end_at_0x1000(std::span<const uint8_t> image) {
    // The word takes bytes 0x1000 to 0x1003. For a shorter image the answer is 0, and since no
    // size is below 0, completeness is then left to min_rom_size.
    if (image.size() < 0x1004) return 0;
    // Big-endian, as the image has been normalised by the time this is called: 00 00 1C 00 gives
    // 0x1C00.
    return size_t{image[0x1000]} << 24 | size_t{image[0x1001]} << 16 | size_t{image[0x1002]} << 8 | image[0x1003];
}

TEST_F(RomStore, ImageEndingBeforeItsOwnDataIsIncomplete) {
    // kCode is passed as min_rom_size and just covers the word at 0x1000 that holds the data end.
    // A cut to 0x1004 therefore passes the first size check and fails only the second, as 0x1004
    // is less than 0x1C00.
    constexpr uint32_t kCode = 0x1004, kDataEnd = 0x1C00;
    RomImageBuilder whole(kImageSize);
    whole.put_u32(0x1000, kDataEnd);
    const std::vector<uint8_t> image = whole.big_endian();
    std::vector<uint8_t> changed = image;
    // Flips a bit in the last data byte, at 0x1BFF. The length and the name stay right, so only
    // the digest can refuse it.
    changed[kDataEnd - 1] ^= 1;
    const auto cut = [&](size_t size) {
        return std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    };
    const struct {
        const char* name;
        bool digest;
        std::vector<uint8_t> bytes;
        RomCheck result;
    } rows[] = {
        {"no digest, one word short of the data", false, cut(kDataEnd - 4), RomCheck::Incomplete},
        {"no digest, just the code", false, cut(kCode), RomCheck::Incomplete},
        {"no digest, the data and no padding", false, cut(kDataEnd), RomCheck::Ok},
        {"digest, one word short of the data", true, cut(kDataEnd - 4), RomCheck::Incomplete},
        {"digest, whole but one byte changed", true, changed, RomCheck::WrongVersion},
        {"digest, the whole image", true, image, RomCheck::Ok},
    };
    for (const auto& row : rows) {
        // This is a copy of the registered entry. It gets its own id and the data-end function
        // before it is registered as a second game, so the first entry stays as it was.
        kiln::GameEntry entry = *kiln::find_game_entry(register_game(row.digest ? whole.digest() : 0, kCode));
        entry.game_id += ".data_end";
        entry.rom_data_end = &data_end_at_0x1000;
        kiln::register_game(entry);
        EXPECT_EQ(kiln::select_rom(chosen("image.z64", row.bytes), entry.game_id), row.result) << row.name;
        EXPECT_EQ(fs::exists(stored(entry.game_id)), row.result == RomCheck::Ok) << row.name;
        write_file(stored(entry.game_id), row.bytes);
        EXPECT_EQ(kiln::load_stored_rom(entry.game_id), row.result == RomCheck::Ok) << row.name;
    }
}

TEST_F(RomStore, SelectingDoesNotMarkTheGameValidUntilTheNextStart) {
    kiln::check_stored_roms();
    ASSERT_EQ(kiln::select_rom(chosen("choice.z64", rom_.big_endian()), game_id_), RomCheck::Ok);
    // select_rom only writes the file; the set that is_rom_valid reads is changed by
    // check_stored_roms alone.
    EXPECT_FALSE(kiln::is_rom_valid(game_id_));
    kiln::check_stored_roms();
    EXPECT_TRUE(kiln::is_rom_valid(game_id_));
}

TEST_F(RomStore, OversizedStoredCopyIsDeletedUnread) {
    write_file(stored(), rom_.big_endian());
    // The file still begins with the right image, so its size is the only thing wrong with it. For
    // a stored copy, too large means wrong and leads to deletion, whereas an unreadable copy is
    // kept.
    fs::resize_file(stored(), kiln::kMaxRomSize + 4);
    EXPECT_FALSE(kiln::check_stored_rom(*kiln::find_game_entry(game_id_)));
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(RomStore, GameStartLoadsTheCopyAsTheCartridge) {
    write_file(stored(), rom_.big_endian());
    ASSERT_TRUE(kiln::load_stored_rom(game_id_));
    const auto cartridge = kiln::get_rom();
    EXPECT_TRUE(std::equal(cartridge.begin(), cartridge.end(), rom_.big_endian().begin(), rom_.big_endian().end()));

    EXPECT_FALSE(kiln::load_stored_rom("no.such.game"));

    // It has a signature but not the digest, so the first load deletes it and the second finds no
    // file.
    write_file(stored(), std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40, 0, 0, 0, 0});
    EXPECT_FALSE(kiln::load_stored_rom(game_id_));
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_FALSE(kiln::load_stored_rom(game_id_));  // now missing: still just false
}

// The read hook is kept as a plain function pointer, so its lambda can't capture the path and
// reads it from here. It has to be set before the hook is installed.
const fs::path* failing_file = nullptr;

TEST_F(RomStore, StoredCopySurvivesAReadError) {
    write_file(stored(), rom_.big_endian());
    const fs::path path = stored();
    failing_file = &path;
    kiln::rom_store_testing::set_read_fault_hook([](const fs::path& p) { return p == *failing_file; });

    // An unreadable copy gives the same false as a wrong one, but neither call may delete it: the
    // error says nothing about the bytes.
    EXPECT_FALSE(kiln::check_stored_rom(*kiln::find_game_entry(game_id_)));
    EXPECT_FALSE(kiln::load_stored_rom(game_id_));
    kiln::check_stored_roms();
    EXPECT_FALSE(kiln::is_rom_valid(game_id_));
    EXPECT_EQ(file_bytes(stored()), rom_.big_endian());

    // Once the device reads again, the copy is valid again.
    kiln::rom_store_testing::set_read_fault_hook(nullptr);
    EXPECT_TRUE(kiln::check_stored_rom(*kiln::find_game_entry(game_id_)));
    EXPECT_TRUE(kiln::load_stored_rom(game_id_));
}

TEST_F(RomStore, FolderInPlaceOfTheCopyIsLeftAlone) {
    fs::create_directories(stored() / "something");
    // A folder is reported as unreadable, not wrong, so the delete is not attempted.
    EXPECT_FALSE(kiln::check_stored_rom(*kiln::find_game_entry(game_id_)));
    EXPECT_FALSE(kiln::load_stored_rom(game_id_));
    EXPECT_TRUE(fs::is_directory(stored() / "something"));
}

TEST_F(RomStore, UnreadableCopyIsLeftAlone) {
    write_file(stored(), rom_.big_endian());
    // Only the copy itself refuses to be read, to a user that is not root (root reads anything).
    for (const fs::path& folder : {dir_.path(), app_}) {
        // The child has to pass through both folders to reach the copy; otherwise the refusal
        // would come from a folder and not from the file.
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    // With no option given, the permissions are replaced and not added to, which leaves access to
    // the owner alone.
    fs::permissions(stored(), fs::perms::owner_read | fs::perms::owner_write);
    // Root is given up in a child so that the parent keeps the rights it needs for reading the
    // copy afterwards. _exit ends the child at once, without exit handlers.
    const auto child = kiln::testing::run_in_child([&] {
        if (!kiln::testing::give_up_root()) _exit(2);
        _exit(kiln::check_stored_rom(*kiln::find_game_entry(game_id_)) ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << "1: the copy was taken as valid, 2: could not give up root";
    // A missing copy would also give false, but silently. The warning proves that the read itself
    // was refused.
    EXPECT_NE(child.err.find("Could not read the stored ROM"), std::string::npos) << child.err;
    EXPECT_EQ(file_bytes(stored()), rom_.big_endian());
}

// A wrong copy in a folder that refuses the delete: the check answers "no valid ROM" instead of
// throwing out of start-up or the game start, and the copy stays. Run as an ordinary user (root may
// delete anything).
TEST_F(RomStore, WrongCopyThatCannotBeDeletedIsKeptWithoutAnException) {
    write_file(stored(), std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4});
    for (const fs::path& folder : {dir_.path(), app_}) {
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    // The copy must stay readable, or it would count as unreadable and the delete under test would
    // not be tried.
    fs::permissions(stored(), fs::perms::others_read, fs::perm_options::add);
    // Deleting a file takes write permission on its folder, not on the file itself.
    fs::permissions(app_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto child = kiln::testing::run_in_child([&] {
        if (!kiln::testing::give_up_root()) _exit(2);
        const kiln::GameEntry& entry = *kiln::find_game_entry(game_id_);
        // The copy survives each failed delete, so all three calls read it again and have to
        // refuse it afresh.
        if (kiln::check_stored_rom(entry)) _exit(3);
        kiln::check_stored_roms();
        if (kiln::is_rom_valid(game_id_)) _exit(3);
        if (kiln::load_stored_rom(game_id_)) _exit(3);
        _exit(0);
    });
    // Given back before the ASSERT, which may leave the test early, so that the scratch folder can
    // be emptied whatever the outcome.
    fs::permissions(app_, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << "100: an exception escaped, 3: the copy passed, 2: could not give up root\n"
                                  << child.err;
    EXPECT_EQ(file_bytes(stored()), (std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}));
}

TEST(RomCheckText, EachResultHasTheLaunchersWords) {
    struct Row {
        const char* name;
        RomCheck result;
        std::string_view text;
    };
    // The value 99 matches no case and reaches the final return of rom_check_text, the same line
    // UnknownGame breaks out to.
    const Row rows[] = {
        {"stored", RomCheck::Ok, ""},
        {"unreadable", RomCheck::OpenFailed, "Failed to open ROM file."},
        {"not a rom", RomCheck::NotRom, "This is not a valid ROM file."},
        {"other game", RomCheck::WrongGame, "This ROM is not the correct game."},
        {"unsupported", RomCheck::Unsupported, "This game isn't supported yet."},
        {"other version", RomCheck::WrongVersion,
         "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the "
         "game."},
        {"unknown", RomCheck::UnknownGame, "An unknown error has occurred."},
        {"cut short", RomCheck::Incomplete,
         "This ROM image is incomplete: it ends before the game's data does, as a cut download or copy does.\nThis "
         "project requires the whole NTSC-U N64 version of the game."},
        {"out of range", static_cast<RomCheck>(99), "An unknown error has occurred."},
    };
    for (const Row& row : rows) EXPECT_EQ(kiln::rom_check_text(row.result), row.text) << row.name;
}

TEST_F(RomStore, PlainFileHelpers) {
    // read_file drops the status, so a missing file, a folder and an empty file all look the same
    // to its caller.
    EXPECT_TRUE(kiln::read_file(dir_ / "absent").empty());
    EXPECT_TRUE(kiln::read_file(dir_).empty());
    // The parent folder doesn't exist, so the stream fails to open and stays failed through the
    // write and the close.
    EXPECT_FALSE(kiln::write_file(dir_ / "no" / "folder", {1, 2}));
    ASSERT_TRUE(kiln::write_file(dir_ / "two", {1, 2}));
    EXPECT_EQ(kiln::read_file(dir_ / "two"), (std::vector<uint8_t>{1, 2}));

    EXPECT_TRUE(kiln::check_rom_hash(rom_.big_endian(), rom_.digest()));
    // The digest belongs to the big-endian bytes and check_rom_hash doesn't reorder anything, so
    // an image has to be normalised before it is compared.
    EXPECT_FALSE(kiln::check_rom_hash(rom_.byte_swapped(), rom_.digest()));
    EXPECT_TRUE(kiln::check_rom_hash({}, 0x2D06800538D394C2ull));  // XXH3-64 of nothing
}

}  // namespace
