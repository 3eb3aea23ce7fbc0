/*
 * Checks the zip and folder file systems through the FileSystem interface against real files on
 * disk. The PackZips tests share zips that a Python script generates once, with bsdtar's output as
 * the independent answer for names and bytes; the other two tests write small files of their own.
 * Two helpers turn a walk into a set and a read into a string, so a failed read is compared like
 * any other content. Both python3 and bsdtar are started through a shell, so the machine must have
 * them.
 */
#include "Lumo/file_system.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;

// Appends by the count read, so output with zero bytes survives. The exit status is not reported:
// a failed command yields whatever it printed.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// A sorted set makes the result independent of walk order, which for a zip is that of an unordered
// map. The insert copies the path before next() invalidates the reference.
std::set<std::string> listing(const FileSystem& fileSystem) {
    std::set<std::string> paths;
    auto end = fileSystem.end();
    for (auto it = fileSystem.begin(); !it->equals(*end); it->next()) paths.insert(it->path());
    return paths;
}

// A missing file has size 0 but still fails to load, so it gives "<failed>", while an existing
// empty file gives an empty string.
std::string load(const FileSystem& fileSystem, const std::string& path) {
    std::string bytes(fileSystem.getSize(path), '\0');
    if (!fileSystem.load(path, bytes.data(), bytes.size())) return "<failed>";
    return bytes;
}

class PackZips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new ScratchFolder("pack_zips");
        ASSERT_EQ(std::system(("python3 '" MAKE_PACK_ZIPS "' '" + folder->path().string() + "'").c_str()), 0);
    }
    static void TearDownTestSuite() { delete folder; }
    static fs::path zip(const std::string& name) { return *folder / name; }
    static ScratchFolder* folder;
};
ScratchFolder* PackZips::folder = nullptr;

TEST_F(PackZips, ListingAndBytesMatchAnotherReader) {
    for (const char* name : {"python_zipfile.lmz", "zip_cli.lmz", "handmade.lmz"}) {
        auto fileSystem = FileSystemZip::open(zip(name), "");
        ASSERT_TRUE(fileSystem) << name;
        // bsdtar lists directory entries and entries of every method, and turns backslashes itself.
        std::set<std::string> expected;
        std::string listed = run("bsdtar -tf '" + zip(name).string() + "'");
        size_t start = 0;
        while (start < listed.size()) {
            const size_t end = listed.find('\n', start);
            const std::string line = listed.substr(start, end - start);
            start = end + 1;
            // Entries with other compression methods never get into the zip's map, so they must
            // leave the expected set too.
            if (line.empty() || line.back() == '/' || line.starts_with("unsupported_")) continue;
            expected.insert(line);
        }
        EXPECT_EQ(listing(*fileSystem), expected) << name;
        for (const std::string& path : expected) {
            if (path == "dup.dds") continue;  // bsdtar prints both copies
            EXPECT_EQ(load(*fileSystem, path), run("bsdtar -xOf '" + zip(name).string() + "' '" + path + "'"))
                << name << ": " << path;
        }
    }
}

TEST_F(PackZips, EntriesThatCannotBeServed) {
    auto fileSystem = FileSystemZip::open(zip("python_zipfile.lmz"), "");
    ASSERT_TRUE(fileSystem);
    // Entries are stored in central directory order under their name, so the later duplicate
    // overwrites the earlier one.
    EXPECT_EQ(load(*fileSystem, "dup.dds"), "second copy, served");
    EXPECT_EQ(load(*fileSystem, "win/style/f.dds").size(), 70u);
    for (const char* unsupported : {"unsupported_bzip2.dds", "unsupported_lzma.dds"}) {
        EXPECT_FALSE(fileSystem->exists(unsupported));
        EXPECT_EQ(fileSystem->getSize(unsupported), 0u);
        char byte = 0;
        EXPECT_FALSE(fileSystem->load(unsupported, &byte, 1));
    }
    EXPECT_EQ(fileSystem->makeCanonical("a/B.dds"), "a/B.dds");

    auto broken = FileSystemZip::open(zip("broken.lmz"), "");
    ASSERT_TRUE(broken);
    // Opening reads just the central directory, so these entries exist and report a size; the
    // damage shows when load decodes the data.
    for (const char* bad : {"bad_zstd_short.dds", "bad_deflate_short.dds", "bad_crc.dds", "bad_zstd_crc.dds",
                            "bad_deflate_trailing.dds", "bad_zstd_long.dds", "bad_deflate_long.dds"}) {
        EXPECT_TRUE(broken->exists(bad)) << bad;
        EXPECT_EQ(load(*broken, bad), "<failed>") << bad;
    }
    EXPECT_FALSE(broken->exists("unsupported_method_12.dds"));
}

TEST_F(PackZips, BaseFolderAndBufferSizes) {
    // The base becomes the prefix "textures/", which is cut from the keys: "textures/a/b.dds" is
    // served as "a/b.dds".
    auto fileSystem = FileSystemZip::open(zip("python_zipfile.lmz"), "textures");
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(listing(*fileSystem), (std::set<std::string>{"a/b.dds", "e.png"}));

    const size_t size = fileSystem->getSize("e.png");
    ASSERT_EQ(size, 100u);
    // With 99 bytes for a 100-byte entry, load returns before it takes an archive, hence the
    // untouched filler.
    std::vector<char> small(size - 1, '#');
    EXPECT_FALSE(fileSystem->load("e.png", small.data(), small.size()));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](char c) { return c == '#'; })) << "nothing written";
    std::vector<char> large(size + 5, '#');
    EXPECT_TRUE(fileSystem->load("e.png", large.data(), large.size()));
    EXPECT_EQ(std::string(large.begin() + size, large.end()), "#####");

    // Another slash is appended, giving the prefix "textures//"; the zip still opens, with no
    // entries.
    EXPECT_FALSE(FileSystemZip::open(zip("python_zipfile.lmz"), "textures/")->exists("a/b.dds"))
        << "a base ending in / matches nothing";
}

TEST_F(PackZips, ConcurrentLoads) {
    auto fileSystem = FileSystemZip::open(zip("handmade.lmz"), "");
    ASSERT_TRUE(fileSystem);
    const std::string one = load(*fileSystem, "zs/one.dds");
    const std::string deflated = load(*fileSystem, "deflated.dds");
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    // Loads that overlap take separate archives from the pool, and decoders are per thread. The
    // threads borrow the locals by reference, so they must be joined before this scope ends.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (load(*fileSystem, "zs/one.dds") != one || load(*fileSystem, "deflated.dds") != deflated) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(PackZip, EmptyFileCannotBeMapped) {
    ScratchFolder folder{"pack_zip"};
    platform::testing::write_file(folder / "empty.lmz", "");
    // Unlike the empty file this one has bytes to map, but libzip finds no central directory in
    // them.
    platform::testing::write_file(folder / "text.lmz", "no zip here");
    platform::testing::LogCapture log;
    EXPECT_EQ(FileSystemZip::open(folder / "empty.lmz", ""), nullptr);
    EXPECT_TRUE(log.contains("mmap failed"));
    EXPECT_EQ(FileSystemZip::open(folder / "text.lmz", ""), nullptr);
}

TEST(PackDirectory, WalkQueriesAndReads) {
    ScratchFolder folder{"pack_dir"};
    const fs::path root = folder / "pack";
    platform::testing::write_file(root / "top.dds", "top");
    platform::testing::write_file(root / "a/b/deep.png", "deep");
    platform::testing::write_file(folder / "elsewhere/target.dds", "target");
    // The walk and makeCanonical both use fs::relative, which resolves links, so this link comes
    // out as a path climbing from the root.
    fs::create_symlink(folder / "elsewhere/target.dds", root / "a/link.dds");
    fs::create_directories(root / "empty_dir");
    FileSystemDirectory fileSystem(root);
    // A link the user made is listed under its target's path, which the reads accept like any other.
    EXPECT_EQ(listing(fileSystem), (std::set<std::string>{"top.dds", "a/b/deep.png", "../elsewhere/target.dds"}));
    EXPECT_EQ(fileSystem.makeCanonical("a/link.dds"), "../elsewhere/target.dds");
    EXPECT_EQ(load(fileSystem, "../elsewhere/target.dds"), "target");
    EXPECT_EQ(fileSystem.makeCanonical("missing.dds"), "");
    // Joined to the root, an empty path would name the root itself, which exists; hence the
    // explicit refusal.
    EXPECT_FALSE(fileSystem.exists(""));
    EXPECT_TRUE(fileSystem.exists("a/b/deep.png"));
    EXPECT_EQ(fileSystem.getSize("missing.dds"), 0u);
    EXPECT_EQ(load(fileSystem, "a/link.dds"), "target");

    std::vector<char> buffer(10, '#');
    // The read gets 3 bytes, then end of file, and 3 is not 10. The buffer's start has been
    // overwritten by then, unlike with a zip.
    EXPECT_FALSE(fileSystem.load("top.dds", buffer.data(), buffer.size())) << "a file shorter than asked fails";

    FileSystemDirectory empty(root / "empty_dir");
    EXPECT_TRUE(empty.begin()->equals(*empty.end()));
}

}  // namespace
}  // namespace Lumo
