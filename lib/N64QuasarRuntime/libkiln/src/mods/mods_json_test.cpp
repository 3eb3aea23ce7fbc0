// Reading and writing the mod list file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kiln/mods/mod_config_saver.hpp"
#include "platform/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using platform::testing::write_file;
using Ids = std::vector<std::string>;

// Runs the mod list's reader and writer on real files and compares results, texts and backups. The
// reader fills variables the caller passes in, so this struct starts two of them at "kept": a
// value that is still "kept" was left untouched, while an empty one was cleared. The writer is
// checked from both sides, by Python for the exact text and by the reader for the content.
struct Read {
    bool result = false;
    std::string game_mode = "kept";
    std::unordered_set<std::string> enabled;
    Ids order = {"kept"};
};

Read read(const fs::path& path) {
    Read r;
    r.result = read_mods_json(path, r.game_mode, r.enabled, r.order);
    return r;
}

// The backup is used only when the file is missing or does not parse. Text that parses but has the
// wrong shape, such as an array, counts as read and leaves the values alone. Within an object, a
// missing member keeps its value and one of the wrong type empties it: a single 7 among the
// enabled ids drops "a" as well.
TEST(ModsJson, ReadsLenientlyAndFallsBackToTheBackup) {
    ScratchFolder folder{"mods_json"};
    const std::string backup = R"({"enabled_mods":["b"],"mod_order":["b"],"latest_game_mode":"from backup"})";
    const struct {
        const char* name;
        const char* file;  // null: no file
        bool with_backup;
        bool result;
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        Ids order;
    } rows[] = {
        {"whole file",
         R"({"enabled_mods":["a","c"],"mod_order":["c","a"],"latest_game_mode":"arena"})",
         true,
         true,
         "arena",
         {"a", "c"},
         {"c", "a"}},
        {"cut off in the middle", R"({"enabled_mods":["a"],"mod_ord)", true, true, "from backup", {"b"}, {"b"}},
        {"missing", nullptr, true, true, "from backup", {"b"}, {"b"}},
        {"missing without a backup", nullptr, false, false, "kept", {}, {"kept"}},
        {"cut off without a backup", "{", false, false, "kept", {}, {"kept"}},
        {"an array, not an object", "[]", true, true, "kept", {}, {"kept"}},
        {"a string among the enabled",
         R"({"enabled_mods":["a",7],"mod_order":["a"],"latest_game_mode":"duel"})",
         true,
         true,
         "duel",
         {},
         {"a"}},
        {"order of the wrong type", R"({"enabled_mods":["a"],"mod_order":{"a":1}})", true, true, "kept", {"a"}, {}},
        {"a number as the game mode", R"({"latest_game_mode":3})", true, true, "", {}, {"kept"}},
        {"empty object", "{}", true, true, "kept", {}, {"kept"}},
    };
    for (const auto& row : rows) {
        // Each row has a folder of its own, so that a backup from one row cannot answer for a row
        // without one.
        const fs::path path = folder / row.name / "mods.json";
        fs::create_directories(path.parent_path());
        if (row.file != nullptr) write_file(path, row.file);
        // The suffix goes after the full name, giving mods.json.bak.
        if (row.with_backup) write_file(fs::path(path.string() + ".bak"), backup);
        const Read r = read(path);
        EXPECT_EQ(r.result, row.result) << row.name;
        EXPECT_EQ(r.game_mode, row.game_mode) << row.name;
        EXPECT_EQ(r.enabled, row.enabled) << row.name;
        EXPECT_EQ(r.order, row.order) << row.name;
    }
}

// Python's json module is the independent reference for the text: keys sorted, four spaces, no
// final newline. The enabled mods are a set, so only their membership is compared.
TEST(ModsJson, WritesTheTextPythonsJsonWrites) {
    ScratchFolder folder{"mods_json"};
    const struct {
        const char* name;
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        Ids order;
    } rows[] = {
        {"several", "arena", {"b", "a", "c"}, {"c", "a", "b", "d"}},
        {"none enabled", "", {}, {"a", "b"}},
        {"nothing at all", "", {}, {}},
        {"quotes and controls", "say \"hi\"\t", {"x\\y"}, {"x\\y"}},
    };
    for (const auto& row : rows) {
        const fs::path path = folder / (std::string(row.name) + ".json");
        ASSERT_TRUE(write_mods_json(path, row.game_mode, row.enabled, row.order)) << row.name;
        const std::string text = platform::testing::file_text(path).value_or("");
        const fs::path script = folder / "check.py";
        // Parses the text and writes it again with sorted keys and an indent of four; exit status
        // 0 means both texts are equal to the byte.
        write_file(script,
                   "import json, sys\n"
                   "text = open(sys.argv[1], encoding='utf-8').read()\n"
                   "sys.exit(0 if json.dumps(json.loads(text), sort_keys=True, indent=4) == text else 1)\n");
        // The quotes are needed because row names with spaces, such as "none enabled", become part
        // of the path.
        const std::string command = "python3 '" + script.string() + "' '" + path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << row.name << ":\n" << text;
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n') << row.name;

        // Python only proves the layout; reading back proves that the values are those passed in,
        // including the quotes, the tab and the backslash.
        const Read r = read(path);
        EXPECT_EQ(r.enabled, row.enabled) << row.name;
        EXPECT_EQ(r.order, row.order) << row.name;
        EXPECT_EQ(r.game_mode, row.game_mode) << row.name;
    }
    // A second write keeps the first as the backup.
    const fs::path path = folder / "several.json";
    // The loop left "arena" in several.json. Writing "duel" over it must move that earlier text to
    // the backup, not the new one.
    ASSERT_TRUE(write_mods_json(path, "duel", {}, {}));
    EXPECT_EQ(read(fs::path(path.string() + ".bak")).game_mode, "arena");
}

// The byte 0xFF cannot occur in UTF-8. The write must not fail over it, so the id comes back
// changed, with the three bytes of U+FFFD in place of the one.
TEST(ModsJson, TextThatIsNotUtf8IsStillWritten) {
    ScratchFolder folder{"mods_json"};
    const fs::path path = folder / "mods.json";
    EXPECT_TRUE(write_mods_json(path, "", {"bad\xff"}, {"bad\xff"}));
    const Read r = read(path);
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.order, Ids{"bad\xEF\xBF\xBD"}) << "a replacement character in its place";
}

// The writer reports failure and does not create the missing folder.
TEST(ModsJson, AFolderThatCannotBeWrittenLeavesTheFileAlone) {
    ScratchFolder folder{"mods_json"};
    EXPECT_FALSE(write_mods_json(folder / "missing_folder/mods.json", "", {}, {}));
    EXPECT_FALSE(fs::exists(folder / "missing_folder"));
}

}  // namespace
}  // namespace kiln::mods
