/*
 * Checks the ways a mod's files are reached: a zip on disk or in memory, a plain folder, and a
 * native library. Each test builds its files in a scratch folder, some of them damaged byte by
 * byte, opens a handle and compares what it reads with a table of expected results. The zip and
 * folder forms go through one shared check, so the same rule holds for both: a file that cannot be
 * read whole counts as missing and gives no bytes. Entry order in the zip fixture matters, as some
 * tests address entries by index.
 */
#include "kiln/mods/mod_files.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"
#include "zip_fixture.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using testing::read_all;
using testing::write_zip;

std::string text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One read and its outcome. A path that must read as missing also expects empty content, so
// leftover bytes from a failed read are caught.
struct Expect {
    const char* name;
    std::string path;
    bool exists;
    std::string content;
};

// Takes the base class, so one set of rows serves zips and folders alike; form says in a failure
// which kind of handle was read.
void check_reads(ModFileHandle& handle, const std::vector<Expect>& rows, const std::string& form) {
    for (const Expect& row : rows) {
        // Starts as the wrong answer, so a read_file that leaves the flag unset fails the row.
        bool exists = !row.exists;
        const std::vector<char> got = handle.read_file(row.path, exists);
        EXPECT_EQ(exists, row.exists) << form << ": " << row.name;
        EXPECT_EQ(text(got), row.content) << form << ": " << row.name;
    }
}

class ZipModFiles : public ::testing::Test {
protected:
    // Entries are numbered from 0 in the order written: dir/file.txt is 2, Case.txt 3, corrupt.bin
    // 6 and the last one 8. Adding or moving an entry shifts the numbers that EntriesByIndex uses.
    void SetUp() override {
        write_zip(zip_path, {
                                {"mod.json", "{}"},
                                {"dir/", ""},
                                {"dir/file.txt", std::string(5000, 'x'), true},
                                {"Case.txt", "case", false},
                                {"back\\slash.txt", "back", false},
                                {"stored.bin", "stored data", false},
                                {"corrupt.bin", "intact data", false},
                                {"ctl\x01name.txt", "control byte", false},
                                {"tab\there.txt", "tab", true},
                            });
        // Change one byte of the stored entry's data so that only its checksum can tell.
        std::vector<char> bytes = read_all(zip_path);
        // The entry is stored without compression, so its text stands word for word in the archive
        // and can be found by a plain search.
        const std::string marker = "intact data";
        auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        // Stops the setup before the end iterator would be written through.
        ASSERT_NE(at, bytes.end());
        *at = 'I';
        platform::testing::write_file(zip_path,
                                      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        // Read back after the change, so the disk and memory forms hold the same bytes, bad
        // checksum included.
        zip_bytes = read_all(zip_path);
    }

    // Names match byte for byte, with no change of case or slashes. The NUL row passes a length of
    // 12 (10 letters, the NUL and the x), since without it the string would end at the NUL and
    // find stored.bin. A directory entry counts as existing, with no content.
    const std::vector<Expect> rows = {
        {"exact name", "dir/file.txt", true, std::string(5000, 'x')},
        {"stored entry", "stored.bin", true, "stored data"},
        {"other letter case", "case.txt", false, ""},
        {"forward slash for a stored backslash", "back/slash.txt", false, ""},
        {"backslash as stored", "back\\slash.txt", true, "back"},
        {"directory entry", "dir/", true, ""},
        {"bad checksum", "corrupt.bin", false, ""},
        {"name holding a control byte", "ctl\x01name.txt", true, "control byte"},
        {"name holding a tab", "tab\there.txt", true, "tab"},
        {"name cut by a NUL", std::string("stored.bin\0x", 12), false, ""},
        {"missing", "thumb.png", false, ""},
    };
    // Must stay above zip_path: members are initialised in the order declared, and zip_path is
    // built from the folder.
    ScratchFolder folder{"mod_files"};
    fs::path zip_path = folder / "mod.kmd";
    std::vector<char> zip_bytes;
};

// The two handles cover two ways of inflating: the disk package is small enough to be held whole,
// so its deflated entries are tried in one call first, while the memory form goes straight to
// libzip.
TEST_F(ZipModFiles, ReadsNamesByteForByteFromDiskAndMemory) {
    // A value other than Good, so the check below passes only if the constructor sets the result
    // itself.
    ModOpenError error = ModOpenError::DoesNotExist;
    ZipModFileHandle on_disk(zip_path, error);
    ASSERT_EQ(error, ModOpenError::Good);
    check_reads(on_disk, rows, "disk");
    EXPECT_TRUE(on_disk.file_exists("dir/"));
    EXPECT_FALSE(on_disk.file_exists("DIR/FILE.TXT"));

    error = ModOpenError::DoesNotExist;
    // The handle reads from these bytes without taking them over, so zip_bytes has to outlive it,
    // which a fixture member does.
    ZipModFileHandle in_memory(std::span<const char>(zip_bytes), error);
    ASSERT_EQ(error, ModOpenError::Good);
    check_reads(in_memory, rows, "memory");
}

TEST_F(ZipModFiles, EntriesByIndex) {
    ModOpenError error = ModOpenError::DoesNotExist;
    ZipModFileHandle handle(zip_path, error);
    ASSERT_EQ(error, ModOpenError::Good);
    ASSERT_EQ(handle.entry_count(), 9u);
    std::string name;
    ASSERT_TRUE(handle.entry_name(7, name));
    EXPECT_EQ(name, "ctl\x01name.txt");
    // Valid indices are 0 to 8, so 9 is the first one past the end.
    EXPECT_FALSE(handle.entry_name(9, name));

    // Letter case is ignored here but the whole name must still match: file.txt does not find
    // dir/file.txt, and slashes stay distinct from backslashes. The result is the entry's index,
    // or -1.
    const struct {
        const char* name;
        std::string wanted;
        int64_t index;
    } lookups[] = {
        {"same case", "Case.txt", 3},
        {"other case", "CASE.TXT", 3},
        {"mixed case in a folder", "DIR/File.Txt", 2},
        {"part of a name", "file.txt", -1},
        {"backslash as stored", "BACK\\SLASH.TXT", 4},
        {"missing", "nothing", -1},
    };
    for (const auto& row : lookups) EXPECT_EQ(handle.find_entry_ignoring_case(row.wanted), row.index) << row.name;

    // The deflated 5000 bytes arrive in order, each chunk at its offset.
    std::string extracted;
    // The writer returns how many bytes it took; any other number than it was given ends the
    // extraction as failed.
    ASSERT_TRUE(handle.extract_entry(2, [&](uint64_t offset, const void* data, size_t size) {
        EXPECT_EQ(offset, extracted.size());
        extracted.append(static_cast<const char*>(data), size);
        return size;
    }));
    EXPECT_EQ(extracted, std::string(5000, 'x'));

    // Accepts whatever it is given, so the failures checked with it come from the archive side.
    const auto take_all = [](uint64_t, const void*, size_t size) { return size; };
    // The bytes are handed to the writer before the checksum is settled, so a false result means
    // that what was already written cannot be kept as good.
    EXPECT_FALSE(handle.extract_entry(6, take_all)) << "bad checksum";
    EXPECT_FALSE(handle.extract_entry(9, take_all)) << "no such entry";
    EXPECT_FALSE(handle.extract_entry(2, [](uint64_t, const void*, size_t size) { return size - 1; }))
        << "a writer that falls short";
}

// A small package's deflated entries are inflated in one call; a wrong checksum or broken data still
// reads as missing, as it does when libzip inflates them.
TEST(ZipModFilesDeflated, BrokenEntriesReadAsMissingOnDiskAndInMemory) {
    ScratchFolder folder{"mod_files_deflated"};
    const fs::path path = folder / "mod.kmd";
    std::string varied(3000, '\0');
    // Gives the same varied bytes on each run: index 1 gives 7919 >> 5 = 247, index 2 gives 494,
    // whose low byte is 238.
    for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>((i * 7919u) >> 5);
    write_zip(path, {{"good.bin", varied, true}, {"bad_crc.bin", varied, true}, {"bad_data.bin", varied, true}});
    std::vector<char> bytes = read_all(path);
    // Each name occurs twice, in the local record before the data and in the central directory at
    // the end, so the last match is the central one.
    const auto last = [&](const std::string& marker) {
        const auto at = std::find_end(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        EXPECT_NE(at, bytes.end()) << marker;
        return at;
    };
    // The central record's name starts 46 bytes after its start, its checksum 16.
    *(last("bad_crc.bin") - 46 + 16) ^= 0x01;
    // The local record's name starts 30 bytes after its start; the data follows the name.
    const std::string local = "bad_data.bin";
    // The first match is the local record. Flipping a bit five bytes into the data damages the
    // deflate stream itself, while the recorded checksum stays as it was.
    const auto data = std::search(bytes.begin(), bytes.end(), local.begin(), local.end()) + local.size();
    *(data + 5) ^= 0x40;
    platform::testing::write_file(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    const std::vector<char> zip_bytes = read_all(path);

    const std::vector<Expect> rows = {
        {"intact", "good.bin", true, varied},
        {"wrong checksum", "bad_crc.bin", false, ""},
        {"broken data", "bad_data.bin", false, ""},
    };
    ModOpenError error = ModOpenError::DoesNotExist;
    // On disk each broken entry fails twice: the one-call inflation rejects it, then the fallback
    // through libzip does too, and only then is it reported missing.
    ZipModFileHandle on_disk(path, error);
    ASSERT_EQ(error, ModOpenError::Good);
    check_reads(on_disk, rows, "disk");
    error = ModOpenError::DoesNotExist;
    ZipModFileHandle in_memory(std::span<const char>(zip_bytes), error);
    ASSERT_EQ(error, ModOpenError::Good);
    check_reads(in_memory, rows, "memory");
}

// Small packages are read whole when opened and larger ones stay open as files; both read alike.
TEST_F(ZipModFiles, PackagesOfEverySizeReadTheSame) {
    std::string varied(200000, '\0');
    for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>((i * 7919u) >> 5);
    // The limit for reading whole is 65536 bytes for the entire package. With 65000 stored bytes,
    // the headers and mod.json still fit below it; 66000 is over it by the data alone. big.bin is
    // stored, not deflated, because compression would make the package size hard to foresee.
    const struct {
        const char* name;
        size_t stored_size;
    } rows[] = {{"tiny", 10}, {"just under 64 KiB", 65000}, {"just over 64 KiB", 66000}, {"large", 200000}};
    const auto path_of = [&](const char* name) { return folder / (std::string(name) + ".kmd"); };
    std::vector<testing::ZipArchive> archives;
    for (const auto& row : rows) {
        archives.push_back(
            {path_of(row.name), {{"big.bin", varied.substr(0, row.stored_size), false}, {"mod.json", "{}", true}}});
    }
    testing::write_zips(archives);
    for (const auto& row : rows) {
        const fs::path path = path_of(row.name);
        const std::string big = varied.substr(0, row.stored_size);
        ModOpenError error = ModOpenError::DoesNotExist;
        ZipModFileHandle handle(path, error);
        ASSERT_EQ(error, ModOpenError::Good) << row.name;
        bool exists = false;
        const std::vector<char> read = handle.read_file("big.bin", exists);
        EXPECT_TRUE(exists) << row.name;
        EXPECT_EQ(std::string(read.begin(), read.end()), big) << row.name;
        // The flag is still true from the read before; read_file clears it first, so a failure
        // here would not pass on the old value.
        const std::vector<char> manifest = handle.read_file("mod.json", exists);
        EXPECT_TRUE(exists) << row.name;
        EXPECT_EQ(std::string(manifest.begin(), manifest.end()), "{}") << row.name;
    }
}

// The two rows fail at different stages: the text file is read but libzip refuses it, while the
// missing file cannot be opened at all.
TEST_F(ZipModFiles, OpeningFailures) {
    platform::testing::write_file(folder / "not_a_zip.kmd", "this is plain text, not an archive");
    struct Row {
        const char* name;
        fs::path path;
        ModOpenError expected;
    };
    const Row rows[] = {
        {"not a zip", folder / "not_a_zip.kmd", ModOpenError::InvalidZip},
        {"cannot be opened", folder / "missing.kmd", ModOpenError::ReadError},
    };
    for (const Row& row : rows) {
        // Starts as Good, so a constructor that fails without saying so is caught.
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle handle(row.path, error);
        EXPECT_EQ(error, row.expected) << row.name;
        bool exists = true;
        // A handle that failed to open can still be asked for files: its name table is empty, so
        // the lookup ends before the archive pointer is used.
        EXPECT_TRUE(handle.read_file("mod.json", exists).empty()) << row.name;
        EXPECT_FALSE(exists) << row.name;
    }
    const std::string text_bytes = "not a zip";
    ModOpenError error = ModOpenError::Good;
    ZipModFileHandle in_memory(std::span<const char>(text_bytes.data(), text_bytes.size()), error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
}

TEST(LooseModFiles, ReadsInsideTheFolderOnly) {
    // The mod folder sits one level down, so the files beside it really exist and ../secret.txt is
    // refused for its path, not for being absent.
    ScratchFolder outer{"loose_mod"};
    const fs::path root = outer / "mod";
    platform::testing::write_file(root / "mod.json", "{\"id\":1}");
    platform::testing::write_file(root / "empty.bin", "");
    platform::testing::write_file(root / "sub/inner.txt", "inner");
    fs::create_directories(root / "thumb.png");
    platform::testing::write_file(outer / "secret.txt", "outside the mod");
    platform::testing::write_file(outer / "linked.txt", "reached through a link the user made");
    // The link's own name lies inside the folder, so the path check accepts it, and the file
    // system then follows it to the target outside.
    fs::create_symlink(outer / "linked.txt", root / "link.txt");

    ModOpenError error = ModOpenError::DoesNotExist;
    LooseModFileHandle handle(root, error);
    ASSERT_EQ(error, ModOpenError::Good);
    check_reads(handle,
                {
                    {"file", "mod.json", true, "{\"id\":1}"},
                    {"nested", "sub/inner.txt", true, "inner"},
                    {"empty file", "empty.bin", true, ""},
                    {"directory named like the file", "thumb.png", false, ""},
                    {"climbing out", "../secret.txt", false, ""},
                    {"climbing out and back", "sub/../../secret.txt", false, ""},
                    {"absolute", (outer / "secret.txt").string(), false, ""},
                    {"user's link", "link.txt", true, "reached through a link the user made"},
                },
                "folder");
    EXPECT_FALSE(handle.file_exists("thumb.png"));
    EXPECT_FALSE(handle.file_exists("../secret.txt"));
    EXPECT_TRUE(handle.file_exists("sub/inner.txt"));

    // The handle keeps only the folder's path and asks the disk on each call, so removing the
    // folder shows at once as missing files.
    fs::remove_all(root);
    bool exists = true;
    EXPECT_TRUE(handle.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_FALSE(handle.file_exists("mod.json"));
}

TEST(LooseModFiles, OpeningFailuresAndOversizedFiles) {
    ScratchFolder folder{"loose_mod"};
    platform::testing::write_file(folder / "file.kmd", "x");
    ModOpenError error = ModOpenError::Good;
    // A regular file exists but is no directory, which gives NotFileOrFolder; ReadError is for a
    // path whose status cannot be had.
    LooseModFileHandle not_folder(folder / "file.kmd", error);
    EXPECT_EQ(error, ModOpenError::NotFileOrFolder);

    // A sparse file just over the limit costs no disk space but must not be read into memory.
    { std::ofstream(folder / "huge.bin").put('x'); }
    // One byte over is the smallest size refused, since a file of exactly kMaxModFileSize is still
    // allowed.
    fs::resize_file(folder / "huge.bin", kMaxModFileSize + 1);
    LooseModFileHandle handle(folder, error);
    ASSERT_EQ(error, ModOpenError::Good);
    // Set up before the read, because the warning that names the file is logged during it.
    platform::testing::LogCapture log;
    bool exists = true;
    EXPECT_TRUE(handle.read_file("huge.bin", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(log.contains("huge.bin"));
}

// A file that yields fewer bytes than its size said (it shrank while being read) must not pass for
// whole with zeros at its end. A kernel attribute file claims a page and yields a few bytes, which
// makes that moment repeatable.
TEST(LooseModFiles, FileShorterThanItsSizeReadsAsMissing) {
    const fs::path attribute = "/sys/devices/system/cpu/online";
    std::error_code ec;
    // On an error file_size returns the largest value of its type, so a system without this file
    // is skipped as well as one that reports another size.
    if (fs::file_size(attribute, ec) != 4096 || ec) GTEST_SKIP() << "no kernel attribute file to read";
    ScratchFolder folder{"loose_mod"};
    // Linked into the mod folder because read_file accepts only relative paths that stay inside
    // it.
    fs::create_symlink(attribute, folder / "shrinking.bin");
    ModOpenError error = ModOpenError::DoesNotExist;
    LooseModFileHandle handle(folder, error);
    ASSERT_EQ(error, ModOpenError::Good);
    platform::testing::LogCapture log;
    bool exists = true;
    // The buffer gets the claimed 4096 bytes, the read delivers only a few, and the mismatch turns
    // the result into missing with a warning.
    EXPECT_TRUE(handle.read_file("shrinking.bin", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(log.contains("shrinking.bin"));
}

TEST(NativeLibraryLoading, ApiVersionAndNeighbours) {
    ScratchFolder folder{"mod_library"};
    // Copied away from the build tree: the neighbour is found only through $ORIGIN.
    const fs::path versioned = folder / fs::path(VERSIONED_LIBRARY).filename();
    fs::copy_file(VERSIONED_LIBRARY, versioned);
    // Has to lie in the same folder as the library copied above before that one is opened.
    fs::copy_file(NEIGHBOUR_LIBRARY, folder / fs::path(NEIGHBOUR_LIBRARY).filename());

    NativeLibrary with_version(versioned);
    ASSERT_TRUE(with_version.handle.is_open()) << with_version.handle.error();
    EXPECT_EQ(with_version.api_version, 1);
    auto answer = reinterpret_cast<int (*)()>(with_version.handle.symbol("mod_answer"));
    // Asserted, not just expected, because the next line calls through the pointer.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    NativeLibrary without_version(UNVERSIONED_LIBRARY);
    ASSERT_TRUE(without_version.handle.is_open());
    // With no kiln_api_version symbol the constructor returns early and the version stays at -1,
    // though the library itself is open.
    EXPECT_EQ(without_version.api_version, -1);

    // A library that cannot be opened is reported through is_open(); the constructor returns
    // before it looks up a symbol.
    NativeLibrary missing(folder / "libmissing.so");
    EXPECT_FALSE(missing.handle.is_open());
}

}  // namespace
}  // namespace kiln::mods
