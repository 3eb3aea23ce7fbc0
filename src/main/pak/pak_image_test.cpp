// Controller Pak images: the freshly formatted pak, the file names, loading with its repairs, and the
// user's files kept through failed and damaged loads and saves.
#include "pak/pak_image.hpp"

#include <chrono>
#include <future>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace {

using namespace hmcf::pak;
namespace fs = std::filesystem;
using platform::testing::file_bytes;
using platform::testing::write_file;

// The images, the unsaved marks and the save path are shared by the whole process, so both ends of
// a test reset them. Tests touch images directly without the mutex while no other thread runs, and
// take it just around the load and save calls.
class PakImages : public ::testing::Test {
protected:
    platform::testing::ScratchFolder folder{"hm_pak_images"};
    fs::path pak_file;

    void SetUp() override {
        pak_testing::reset();
        // Only the last extension is dropped when the pak file is named, so the dots inside the
        // name stay: "hmcf.n64.us.1.0.bin" gives "hmcf.n64.us.1.0_pak1.mpk".
        pak_testing::set_save_file_path(folder / "saves" / "hmcf.n64.us.1.0.bin");
        pak_file = folder / "saves" / "hmcf.n64.us.1.0_pak1.mpk";
    }
    void TearDown() override {
        pak_testing::set_save_file_path({});
        pak_testing::reset();
    }

    // pak_load_image expects the mutex to be held by its caller, so tests go through this helper
    // and the one below. pak_save_pending_images takes the mutex itself and must be called outside
    // such a lock.
    void load(int port = 0) {
        std::lock_guard lock(pak_mutex());
        pak_load_image(port);
    }
    void save(int port = 0) {
        std::lock_guard lock(pak_mutex());
        pak_save_image(port);
    }
    // As a vector an image compares directly with what file_bytes reads back, length included.
    static std::vector<uint8_t> bytes(const Image& image) { return {image.begin(), image.end()}; }
};

// A formatted image with one used page, so a load that formats instead of reading shows.
Image used_image() {
    Image image{};
    pak_format_image(image);
    // Entry 5 sits at 0x100 + 10 = 0x10A. Going from 3 to 1 there takes the byte sum from 369 to
    // 367 = 0x16F, so the checksum becomes 0x6F.
    set_image_u16(image, kInodePage + 2 * 5, kInodeLast);
    // Must follow the change of the entry: with the old checksum the first table would not check,
    // and a load would turn to the backup page, where page 5 is still free.
    pak_update_inode_table(image);
    // First byte of page 5 (5 * 256). It lies outside the inode table, so the checksum does not
    // depend on it.
    image[0x500] = 0x5A;
    return image;
}

uint32_t free_pages(const Image& image) {
    uint32_t count = 0;
    for (uint32_t page = kFirstDataPage; page < kPageCount; page++)
        count += image_u16(image, kInodePage + 2 * page) == kInodeFree ? 1 : 0;
    return count;
}

TEST_F(PakImages, AFormattedPakHasChecksum0x71And123FreePages) {
    Image image;
    // Starting from 0xEE instead of zeros shows that formatting itself writes the areas that are
    // expected to be zero below.
    image.fill(0xEE);
    pak_format_image(image);
    // 123 free entries of bytes 0x00, 0x03: 369 = 0x171.
    EXPECT_EQ(image[0x101], 0x71);
    EXPECT_EQ(free_pages(image), 123u);
    EXPECT_EQ(image[0], 0x81);
    EXPECT_EQ(image[0x1F], 0x1F);
    // Checksum A of FFFF FFFF 484D 4346 0000 x8 0001 0100 is 0x8C92 (mod 65536); B = 0xFFF2 - A.
    EXPECT_EQ(image_u16(image, 0x20 + 28), 0x8C92);
    EXPECT_EQ(image_u16(image, 0x20 + 30), 0x7360);
    for (size_t copy : {0x60, 0x80, 0xC0})
        EXPECT_TRUE(std::equal(image.begin() + 0x20, image.begin() + 0x40, image.begin() + copy)) << copy;
    EXPECT_TRUE(std::equal(image.begin() + 0x100, image.begin() + 0x200, image.begin() + 0x200));
    // The directory starts at 0x300, and an entry whose game and company codes are 0 is not in
    // use, so a formatted pak holds no files.
    EXPECT_TRUE(std::all_of(image.begin() + 0x300, image.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.begin() + 0x40, image.begin() + 0x60, [](uint8_t b) { return b == 0; }));
}

TEST_F(PakImages, FilesAreNamedFromTheSaveFilePerPort) {
    EXPECT_EQ(pak_file_path(0), folder / "saves" / "hmcf.n64.us.1.0_pak1.mpk");
    EXPECT_EQ(pak_file_path(3), folder / "saves" / "hmcf.n64.us.1.0_pak4.mpk");
}

TEST_F(PakImages, LoadingRepairsAndKeepsWhatItCouldNotUse) {
    const Image used = used_image();
    Image formatted{};
    pak_format_image(formatted);
    Image page1_broken = used;
    // Flipping all bits always gives a different byte, here 0x6F to 0x90, so the stored checksum
    // cannot match. The entries it covers stay as they were.
    page1_broken[0x101] ^= 0xFF;
    Image both_broken = used;
    both_broken[0x101] ^= 0xFF;
    both_broken[0x201] ^= 0xFF;
    // The entries themselves are intact, so recomputing the checksum and copying the table to page
    // 2 brings back the same bytes as in used.
    Image both_repaired = both_broken;
    pak_update_inode_table(both_repaired);
    const std::vector<uint8_t> whole = bytes(used);
    const std::vector<uint8_t> short_file(whole.begin(), whole.end() - 1);  // 32,767 bytes
    // File 0 owns page 5; file 1 starts on page 6, which is free; file 2 reaches page 5 too.
    const auto with_entry = [](Image image, uint32_t n, uint16_t start) {
        // Entry 2, for example, lies at 0x300 + 64 = 0x340 with its start page at 0x346. The codes
        // must not be 0, or the entry would not count as a file and its pages would not be looked
        // at.
        const uint32_t at = kDirOffset + kDirEntrySize * n;
        set_image_u32(image, at, 0x4E484D45);
        set_image_u16(image, at + 4, 0x3459);
        set_image_u16(image, at + 6, start);
        image[at + 16] = static_cast<uint8_t>('A' + n);
        return image;
    };
    const Image one_file = with_entry(used, 0, 0x0005);
    // Directory entries are outside the checksum, so no table update is needed. File 1 is dropped
    // on loading and page 6 is free already, which leaves exactly one_file.
    const Image on_free_page = with_entry(one_file, 1, 0x0006);
    Image sharing = with_entry(one_file, 2, 0x0007);
    // File 2 now runs from page 7 to page 5 and ends there, while file 0 starts on page 5. Neither
    // owns that page alone, so both are dropped.
    set_image_u16(sharing, kInodePage + 2 * 7, 0x0005);
    pak_update_inode_table(sharing);
    Image sharing_repaired = used;  // both owners of page 5 left out, pages 5 and 7 free again
    // Both table pages, 0x100 to 0x2FF, come from the formatted pak. The byte at 0x500 stays 0x5A,
    // since dropping a file clears its entry and frees its pages but leaves their contents.
    std::copy_n(formatted.begin() + kInodePage, 2 * kPageSize, sharing_repaired.begin() + kInodePage);

    struct Case {
        const char* name;
        // An empty optional means the file is not created at all, which differs from a file of no
        // bytes.
        std::optional<std::vector<uint8_t>> file;
        std::optional<std::vector<uint8_t>> backup;
        std::vector<uint8_t> loaded;
        const char* message;                          // on stderr; null: nothing
        std::optional<std::vector<uint8_t>> damaged;  // kept before the first save
    };
    // A good second table page is enough for a quiet load: that case expects neither a message nor
    // a ".damaged" copy, unlike the one with both pages broken.
    const Case cases[] = {
        {"a whole file with a good table", bytes(used), std::nullopt, bytes(used), nullptr, std::nullopt},
        {"no file", std::nullopt, std::nullopt, bytes(formatted), nullptr, std::nullopt},
        {"only the backup", std::nullopt, bytes(used), bytes(used), nullptr, std::nullopt},
        {"32,767 bytes", short_file, std::nullopt, bytes(formatted),
         "is shorter than 32 KB; using a freshly formatted pak instead.", short_file},
        {"32,767 bytes beside a whole backup", short_file, bytes(used), bytes(used), "trying its backup", short_file},
        {"page 1 broken, page 2 good", bytes(page1_broken), std::nullopt, bytes(used), nullptr, std::nullopt},
        {"both pages broken", bytes(both_broken), std::nullopt, bytes(both_repaired),
         "has a bad inode checksum; repairing it.", bytes(both_broken)},
        {"a file that owns its page", bytes(one_file), std::nullopt, bytes(one_file), nullptr, std::nullopt},
        {"a file starting on a free page", bytes(on_free_page), std::nullopt, bytes(one_file),
         "lists 1 file(s) on pages that are free or belong to another file; they are left out.", bytes(on_free_page)},
        {"two files reaching one page", bytes(sharing), std::nullopt, bytes(sharing_repaired),
         "lists 2 file(s) on pages that are free or belong to another file; they are left out.", bytes(sharing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pak_testing::reset();
        // Also removes the ".bak" and ".damaged" files of the case before. With neither file nor
        // backup the folder itself is absent, so the save has to create it.
        fs::remove_all(folder / "saves");
        if (c.file) write_file(pak_file, *c.file);
        if (c.backup) write_file(fs::path(pak_file.string() + ".bak"), *c.backup);
        ::testing::internal::CaptureStderr();
        load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytes(pak_image(0)), c.loaded);
        if (c.message != nullptr) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // Nothing is written at load time.
        if (c.file) {
            EXPECT_EQ(file_bytes(pak_file), *c.file);
        } else {
            EXPECT_FALSE(fs::exists(pak_file));
        }

        // Page 6 lies past the directory, which ends at 0x4FF, so the change leaves the inode
        // table and the file entries as loaded.
        pak_image(0)[0x600] = 0x77;  // a change
        save();
        const fs::path damaged = pak_file.string() + ".damaged";
        // The copy must hold the bytes from before the load, without the repair or the 0x77. A
        // short file is kept at its 32,767 bytes, not padded.
        if (c.damaged) {
            EXPECT_EQ(file_bytes(damaged), *c.damaged);
        } else {
            EXPECT_FALSE(fs::exists(damaged));
        }
        EXPECT_EQ(file_bytes(pak_file), bytes(pak_image(0)));
        EXPECT_FALSE(pak_testing::save_pending(0));
    }
}

TEST_F(PakImages, AChangeLeavesThePreviousFileAsBackup) {
    write_file(pak_file, bytes(used_image()));
    load();
    pak_image(0)[0x600] = 1;
    save();
    // The backup still has 0 at 0x600, the state before the change.
    EXPECT_EQ(file_bytes(pak_file.string() + ".bak"), bytes(used_image()));
    EXPECT_EQ(file_bytes(pak_file)[0x600], 1);
    // A second damaged-file copy is not made for a file that loaded as it stood.
    EXPECT_FALSE(fs::exists(pak_file.string() + ".damaged"));
}

TEST_F(PakImages, AFileThatCannotBeKeptIsNeverWrittenOver) {
    // Neither a folder in the file's place, which opens but reads nothing, nor a link that leads to
    // itself, which cannot be read at all, can be copied aside.
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* load_note;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p); },
         "is shorter than 32 KB; using a freshly formatted pak instead."},
        {"link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "could not be read; using a freshly formatted pak instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ends with its save still pending. Without the reset the load would keep
        // that image in memory instead of trying the new path.
        pak_testing::reset();
        fs::remove_all(folder / "saves");
        fs::create_directories(folder / "saves");
        c.make(pak_file);
        platform::testing::LogCapture log;
        load();
        // The load names the file it could not use, once.
        const std::vector<std::string> notes = log.messages(platform::log::Channel::Runtime);
        // An assertion that ends the test, because the checks below read notes[0].
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(pak_file.string()), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.load_note), std::string::npos) << notes[0];

        // The first refused save says which file it keeps safe; later ones the general text.
        pak_image(0)[0x600] = 1;
        ::testing::internal::CaptureStderr();
        save();
        const std::string first = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(first.find("Controller Pak file " + pak_file.string() + " could not be used as it was"),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("so it is not written over"), std::string::npos) << first;
        ::testing::internal::CaptureStderr();
        save();
        const std::string second = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(second.find("Failed to write the Controller Pak save file."), std::string::npos) << second;
        EXPECT_EQ(second.find(pak_file.string()), std::string::npos) << second;

        // symlink_status looks at the link itself; following a link that leads to itself would
        // give an error instead of an answer.
        EXPECT_TRUE(fs::exists(fs::symlink_status(pak_file)));
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(pak_file)));
        EXPECT_TRUE(pak_testing::save_pending(0));
    }
}

TEST_F(PakImages, AFailedSaveIsMadeGoodLaterAndSurvivesAReload) {
    // A file where the save folder should be makes every save fail until it goes.
    write_file(folder / "saves", "not a folder");
    load();
    pak_image(0)[0x600] = 0x42;
    ::testing::internal::CaptureStderr();
    save();
    ::testing::internal::GetCapturedStderr();
    // The rest depends on the save having failed: without the pending mark the reload would be
    // free to replace the image, and the final call would have nothing to write.
    ASSERT_TRUE(pak_testing::save_pending(0));

    // The game initialises the pak again: the unsaved image is newer than anything on disk.
    ::testing::internal::CaptureStderr();
    load();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pak_image(0)[0x600], 0x42);

    // With the plain file gone, the save can create the folder of that name.
    fs::remove(folder / "saves");
    pak_save_pending_images();  // the program's end
    EXPECT_FALSE(pak_testing::save_pending(0));
    EXPECT_EQ(file_bytes(pak_file)[0x600], 0x42);
}

TEST_F(PakImages, AnotherPortsChangeRetriesAFailedSave) {
    write_file(folder / "saves", "not a folder");
    load(0);
    load(1);
    pak_image(0)[0x600] = 0x42;
    ::testing::internal::CaptureStderr();
    save(0);
    ::testing::internal::GetCapturedStderr();
    fs::remove(folder / "saves");
    pak_image(1)[0x600] = 0x43;
    // Names port 1 alone, yet port 0's file must appear as well, because a save of one port also
    // retries the others that are marked unsaved.
    save(1);
    EXPECT_EQ(file_bytes(pak_file)[0x600], 0x42);
    EXPECT_EQ(file_bytes(folder / "saves" / "hmcf.n64.us.1.0_pak2.mpk")[0x600], 0x43);
}

TEST_F(PakImages, TheProgramsEndDoesNotWaitForeverForAGameThreadHoldingThePak) {
    std::promise<void> locked;
    std::promise<void> release;
    std::thread game_thread([&] {
        std::lock_guard lock(pak_mutex());
        locked.set_value();
        release.get_future().wait();
    });
    // Without this wait the main thread could reach the mutex first, and the call below would
    // never meet a held lock.
    locked.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    pak_save_pending_images();
    // The call gives up after about a second; the wider limit allows for a slow machine. A failure
    // here must not leave the test early, since destroying a thread that was not joined ends the
    // program.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Has to come before the join: the thread holds the mutex until this promise is set, so
    // joining first would wait forever.
    release.set_value();
    game_thread.join();
}

}  // namespace
