/*
 * Checks how texture paths are matched, filtered and resolved against a pack. The wildcard and
 * filter tests work on values in memory, while the PackResolution tests write a small pack to a
 * scratch folder, zip it through python3 and run the same entries against both forms. Each of
 * those builds its own database and loops over the two file systems with one set of expectations,
 * so a difference between folder and archive fails it. Without python3 on the path the fixture's
 * set-up fails.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Lumo/replacement_database.hpp"
#include "platform/testing/files.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using ResolvedTable = std::unordered_map<uint64_t, ReplacementResolvedPath>;

TEST(ReplacementWildcard, Matches) {
    struct Row {
        const char* wildcard;
        const char* path;
        bool matches;
    };
    const Row rows[] = {
        {"*.png", "a.png", true},
        {"*.png", "dir/a.png", true},
        {"*.PNG", "a.png", false},
        {"a?c.dds", "a/c.dds", true},
        {"*", "x/y.dds", true},
        {"**", "x/y.dds", true},
        {"", "a.dds", false},
        {"", "", true},
        {"**", "", true},
        {"?", "", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc.d", false},
        {"ui/*", "ui/a.dds", true},
        {"ui/*", "b.dds", false},
        {"*a*", "*", false},
        // a star in the path is one more byte to a star of the pattern
        {"*b*", "*ab", true},
        {"a*c", "a**bc", true},
        {"*?*", "**", true},
        {"x*y*z", "x*y", false},
        // head and tail settled before the middle: they may not share characters
        {"a*a", "a", false},
        {"a*a", "aa", true},
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"*.?ng", "x/a.png", true},
        {"x/*/*.dds", "x/a/b.dds", true},
        {"x/*/*.dds", "x/a.dds", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wildcardMatch(row.wildcard, row.path), row.matches) << row.wildcard << " vs " << row.path;
    }
}

TEST(ReplacementFilters, LastMatchingFilterDecides) {
    ReplacementDatabase database;
    database.operationFilters = {{"*", ReplacementOperation::Preload}, {"ui/*", ReplacementOperation::Stream}};
    EXPECT_EQ(database.resolveOperation("ui/a.dds", ReplacementOperation::Auto), ReplacementOperation::Stream);
    EXPECT_EQ(database.resolveOperation("b.dds", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(database.resolveOperation("b.dds", ReplacementOperation::Stall), ReplacementOperation::Stall);
    std::swap(database.operationFilters[0], database.operationFilters[1]);
    EXPECT_EQ(database.resolveOperation("ui/a.dds", ReplacementOperation::Auto), ReplacementOperation::Preload);

    database.operationFilters.clear();
    // Auto comes back unchanged when neither a filter nor the default names a concrete operation.
    database.config.defaultOperation = ReplacementOperation::Auto;
    EXPECT_EQ(database.resolveOperation("b.dds", ReplacementOperation::Auto), ReplacementOperation::Auto);

    database.config.defaultOperation = ReplacementOperation::Stall;
    database.operationFilters = {{"keep/*", ReplacementOperation::Stream}};
    // In each row the first operation is the result of an earlier choice and the second is what
    // the database asked for. Rows 1 and 2 hold a stale Stream over Auto, row 3 an explicit
    // Preload.
    ResolvedTable table{
        {1,
         {0, 1, "a.dds", ReplacementOperation::Stream, ReplacementOperation::Auto, ReplacementShift::Half,
          ReplacementShift::Auto}},
        {2,
         {0, 2, "keep/b.dds", ReplacementOperation::Stream, ReplacementOperation::Auto, ReplacementShift::Half,
          ReplacementShift::Auto}},
        {3,
         {0, 3, "c.dds", ReplacementOperation::Preload, ReplacementOperation::Preload, ReplacementShift::Half,
          ReplacementShift::Auto}},
    };
    database.resolveOperations(table);
    // No filter matches "a.dds", so the new default Stall replaces the stale Stream. "keep/b.dds"
    // gets Stream from its filter, and the explicit Preload of row 3 stands.
    EXPECT_EQ(table[1].operation, ReplacementOperation::Stall);
    EXPECT_EQ(table[2].operation, ReplacementOperation::Stream);
    EXPECT_EQ(table[3].operation, ReplacementOperation::Preload);

    database.shiftFilters = {{"*.png", ReplacementShift::None}};
    database.config.defaultShift = ReplacementShift::Half;
    EXPECT_EQ(database.resolveShift("a.png", ReplacementShift::Auto), ReplacementShift::None);
    EXPECT_EQ(database.resolveShift("a.dds", ReplacementShift::Auto), ReplacementShift::Half);

    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a/B.PNG"), "a/B");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a/b.bmp"), "a/b.bmp");
}

// A pack laid out as a folder and zipped by Python must resolve the same way.
class PackResolution : public ::testing::Test {
protected:
    // Each file holds its own name as content. The names include one stem with two extensions, an
    // upper-case extension, a name that is nothing but an extension, and Rice names with and
    // without a usable key.
    void SetUp() override {
        for (const char* name :
             {"a.dds", "a.png", "only.png", "sub/c.dds", "sub/d.bmp.png", "upper.PNG", "0123456789abcdef.dds",
              "auto/0123456789ABCDEF.png", "auto/fedcba9876543210.x.dds", "notes.txt", ".png", "rice/x#ab#c_d.png",
              "rice/x#a_b_c.png", "rice/nohash_1.png", "rice/a_b#c.png"}) {
            platform::testing::write_file(root / name, name);
        }
        // Lies beside the pack and really exists, so the entries that point at it fail for leaving
        // the pack and not for a missing file.
        platform::testing::write_file(folder / "outside.dds", "outside");
        // The archive is written one level above the walked folder, so it does not include itself.
        // The [2:] drops the leading "./", which leaves "sub/c.dds" as a member name.
        const std::string command =
            "cd '" + root.string() +
            "' && python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../pack.lmz','w') as z:\n"
            " for d,_,fs in sorted(os.walk('.')):\n  for f in sorted(fs): "
            "z.write(os.path.join(d,f)[2:])\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    ResolvedTable resolve(const ReplacementDatabase& database, const FileSystem& fileSystem,
                          std::unordered_set<std::string>* streamed = nullptr) {
        ResolvedTable table;
        // The directory index is non-zero, so an entry that did not receive it would stand out in
        // the check for 7.
        database.resolvePaths(&fileSystem, 7, table, streamed);
        return table;
    }

    ScratchFolder folder{"pack_resolution"};
    // Built from folder, so it must stay declared after it.
    fs::path root = folder / "pack";
};

TEST_F(PackResolution, EntryPathsResolveAlikeInFolderAndZip) {
    ReplacementDatabase database;
    auto entry = [](const std::string& path, const std::string& hash) {
        return ReplacementTexture{path, {hash, ""}, ReplacementOperation::Auto, ReplacementShift::Auto};
    };
    database.textures = {
        entry("a", "1"),          entry("a.png", "2"),
        entry("A.DDS", "3"),      entry("only", "4"),
        entry("sub\\c", "5"),     entry("sub/d.bmp", "6"),
        entry("upper", "7"),      entry("missing", "8"),
        entry("../outside", "9"), entry((folder / "outside").string(), "a"),
        entry("sub/../a", "b"),   entry("only", "1"),  // same hash as the first: the first entry keeps it
        entry("a.dds", "c"),
    };
    database.operationFilters = {{"*.png", ReplacementOperation::Preload}};
    // 0x2 asks for "a.png" but gets "a.dds", which is tried first. The absent hashes are misses or
    // refusals: 0x3 looks for "A" in the wrong case, 0x7 has a file only under an upper-case
    // extension, 0x8 has none, and 0x9, 0xa and 0xb are not plain paths inside the pack.
    const std::map<uint64_t, std::string> expected = {
        {0x1, "a.dds"}, {0x2, "a.dds"}, {0x4, "only.png"}, {0x5, "sub/c.dds"}, {0x6, "sub/d.bmp.png"}, {0xc, "a.dds"},
    };
    FileSystemDirectory directory(root);
    auto zip = FileSystemZip::open(folder / "pack.lmz", "");
    ASSERT_TRUE(zip);
    for (const FileSystem* fileSystem :
         {static_cast<const FileSystem*>(&directory), static_cast<const FileSystem*>(zip.get())}) {
        // The set starts with an unrelated path to show that resolvePaths adds to it and does not
        // clear it.
        std::unordered_set<std::string> streamed{"kept from before"};
        const ResolvedTable table = resolve(database, *fileSystem, &streamed);
        std::map<uint64_t, std::string> got;
        for (const auto& [hash, resolved] : table) {
            got[hash] = resolved.relativePath;
            EXPECT_EQ(resolved.directoryIndex, 7u);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(table.at(0x6).operation, ReplacementOperation::Preload);
        EXPECT_EQ(table.at(0x6).databaseOperation, ReplacementOperation::Auto);
        // No shift filter is set here, so this is the default of a fresh configuration.
        EXPECT_EQ(table.at(0x1).shift, ReplacementShift::Half);
        EXPECT_EQ(streamed, (std::unordered_set<std::string>{"kept from before", "only.png", "sub/d.bmp.png"}));
    }
}

TEST_F(PackResolution, AutomaticPaths) {
    ReplacementDatabase lumo;
    auto hashed = [](const std::string& lumoText, const std::string& rice) {
        return ReplacementTexture{"", {lumoText, rice}, ReplacementOperation::Auto, ReplacementShift::Auto};
    };
    // The upper-case text stands before its lower-case form. A failed lookup records nothing, so
    // the entry after it still gets its file.
    lumo.textures = {hashed("0123456789abcdef", ""), hashed("FEDCBA9876543210", ""), hashed("fedcba9876543210", "")};
    ReplacementDatabase rice;
    rice.config.autoPath = ReplacementAutoPath::Rice;
    // "ab#c" and "a_b" come from names where the first "#" precedes the last "_". "nohash_1.png"
    // has no "#", and in "a_b#c.png" the "_" stands before the "#", so the last two entries stay
    // unresolved.
    rice.textures = {hashed("1", "ab#c"), hashed("2", "a_b"), hashed("3", "nohash"), hashed("4", "b#c")};

    FileSystemDirectory directory(root);
    auto zip = FileSystemZip::open(folder / "pack.lmz", "");
    ASSERT_TRUE(zip);
    for (const FileSystem* fileSystem :
         {static_cast<const FileSystem*>(&directory), static_cast<const FileSystem*>(zip.get())}) {
        const ResolvedTable byLumo = resolve(lumo, *fileSystem);
        ASSERT_EQ(byLumo.size(), 2u) << "an upper-case entry text finds nothing";
        // Two files share the key; which one is later depends on the walk, but it is one of them.
        const std::string first = byLumo.at(0x0123456789abcdef).relativePath;
        EXPECT_TRUE(first == "0123456789abcdef.dds" || first == "auto/0123456789ABCDEF.png") << first;
        // The key ends at the first dot of the name, so ".x" is not part of it.
        EXPECT_EQ(byLumo.at(0xfedcba9876543210).relativePath, "auto/fedcba9876543210.x.dds");

        const ResolvedTable byRice = resolve(rice, *fileSystem);
        ASSERT_EQ(byRice.size(), 2u);
        EXPECT_EQ(byRice.at(1).relativePath, "rice/x#ab#c_d.png");
        EXPECT_EQ(byRice.at(2).relativePath, "rice/x#a_b_c.png");
    }
}

}  // namespace
}  // namespace Lumo
