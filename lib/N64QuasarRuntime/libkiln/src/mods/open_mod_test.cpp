/*
 * Checks how a mod package is opened from a folder, a zip file or bytes in memory, and what the
 * context holds afterwards. The fixture registers two games, a sound pack content type and the zip
 * container, and points the global app folder into a scratch folder. The tests write packages
 * there, open them and compare the returned error, the detail text and the stored handles. Ids and
 * handles pile up in one context during a test, so the order of opens decides duplicates and
 * positions in opened_mods.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/mods/mod_context.hpp"
#include "platform/testing/files.hpp"
#include "zip_fixture.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using platform::testing::write_file;
using testing::write_zip;

// Exposes what opening handed over.
class OpeningContext : public ModContext {
public:
    using ModContext::opened_mod_ids;
    using ModContext::opened_mods;
};

// Builds a mod.json by plain concatenation, without escaping. The extra text lands straight after
// the last field, so it must be empty or start with a comma.
std::string manifest(const std::string& id, const std::string& game = "hm", const std::string& extra = "") {
    return R"({"game_id":")" + game + R"(","id":")" + id +
           R"(","display_name":"Name","version":"2.0.0-b","authors":["a"],"minimum_kiln_version":"0.1.0")" + extra +
           "}";
}

class OpenMod : public ::testing::Test {
protected:
    // Registration order fixes the game indices the tests expect: "hm" is 0 and "other" is 1. The
    // sound type comes before the zip container because the container's registration needs its id.
    void SetUp() override {
        // The app folder is process-wide, so the old value is kept for TearDown; otherwise later
        // tests would inherit a path inside this test's scratch folder.
        previous_app_folder = get_app_folder();
        set_app_folder(fs::path(folder / "app"));
        context.register_mod_game("hm");
        context.register_mod_game("other");
        sound = context.register_content_type(
            ModContentType{"hmcf_audio.json", false, nullptr, nullptr, nullptr, "Sound pack"});
        context.register_container_type("zip", {sound}, false);
    }
    void TearDown() override { set_app_folder(std::move(previous_app_folder)); }

    // Fills detail with a marker before the call, so a row that expects an empty detail proves
    // that open_mod cleared it rather than left it alone.
    ModOpenError open(const fs::path& path, std::vector<ModContentTypeId> types = {}, bool requires_manifest = true) {
        detail = "stale detail";
        return context.open_mod(path, detail, types, requires_manifest);
    }

    ScratchFolder folder{"open_mod"};
    fs::path previous_app_folder;
    OpeningContext context;
    ModContentTypeId sound = 0;
    std::string detail;
};

TEST_F(OpenMod, FailuresAndTheirDetails) {
    write_file(folder / "no_manifest/readme.txt", "x");
    write_zip(folder / "other_game.kmd", {{"mod.json", manifest("lost", "unknown_game")}});
    // Shares the id "lost" with the package above. That one is refused for its game, yet its id
    // stays taken, so this one is reported as a duplicate although its own game is registered.
    write_zip(folder / "lost_again.kmd", {{"mod.json", manifest("lost")}});
    write_file(folder / "plain.kmd", "not a zip");
    // A whole package cut short: its central directory is gone.
    write_zip(folder / "whole.kmd", {{"mod.json", manifest("cut")}});
    const std::vector<char> whole = testing::read_all(folder / "whole.kmd");
    write_file(folder / "cut.kmd", std::string(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    write_file(folder / "bad_json/mod.json", "{");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    struct Row {
        const char* name;
        fs::path path;
        ModOpenError error;
        std::string detail;
    };
    const Row rows[] = {
        {"missing path", folder / "nothing_here", ModOpenError::DoesNotExist, ""},
        {"folder without mod.json", folder / "no_manifest", ModOpenError::MissingManifest, ""},
        {"not a file or folder", folder / "pipe", ModOpenError::NotFileOrFolder, ""},
        {"file that is not a zip", folder / "plain.kmd", ModOpenError::InvalidZip, "Not a zip archive"},
        {"zip cut short", folder / "cut.kmd", ModOpenError::InvalidZip, "Not a zip archive"},
        {"broken manifest", folder / "bad_json", ModOpenError::ManifestParseFailed, ""},
        {"unregistered game", folder / "other_game.kmd", ModOpenError::OtherGame, "unknown_game"},
        {"same id after a game failure", folder / "lost_again.kmd", ModOpenError::DuplicateMod, "lost"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(open(row.path), row.error) << row.name;
        EXPECT_EQ(detail, row.detail) << row.name;
    }
    // A taken id does not mean a stored mod: none of the failures may leave a handle behind.
    EXPECT_TRUE(context.opened_mods.empty());
}

// An id is unique across zips and folders: the folder "second" is refused because the zip already
// holds "shared_id".
TEST_F(OpenMod, ZipFolderAndDuplicate) {
    write_zip(folder / "first.kmd",
              {{"mod.json", manifest("shared_id")}, {"mod_syms.bin", "s"}, {"thumb.png", "png"}, {"thumb.dds", "dds"}});
    write_file(folder / "second/mod.json", manifest("shared_id"));
    write_file(folder / "third/mod.json", manifest("third", "other"));
    write_file(folder / "third/patch.bps", "BPS1");
    write_file(folder / "third/thumb.png", "png only");

    ASSERT_EQ(open(folder / "first.kmd"), ModOpenError::Good);
    EXPECT_EQ(detail, "");
    EXPECT_EQ(open(folder / "second"), ModOpenError::DuplicateMod);
    EXPECT_EQ(detail, "shared_id");
    ASSERT_EQ(open(folder / "third"), ModOpenError::Good);

    ASSERT_EQ(context.opened_mods.size(), 2u);
    const ModHandle& first = context.opened_mods[0];
    EXPECT_EQ(first.manifest.mod_root_path, folder / "first.kmd");
    EXPECT_EQ(first.game_indices, (std::vector<size_t>{0}));
    // Content type 0 comes from mod_syms.bin here; the patch.bps in the third package gives type
    // 1.
    EXPECT_EQ(first.content_types, (std::vector<ModContentTypeId>{0}));
    // Both thumbnails are in the package and the dds one wins; the third package shows that the
    // png is used when it stands alone.
    EXPECT_EQ(std::string(first.thumbnail.begin(), first.thumbnail.end()), "dds");
    EXPECT_EQ(first.config.id, "shared_id");
    EXPECT_EQ(first.config.mod_version, "2.0.0-b");
    ASSERT_TRUE(first.manifest.file_handle);
    EXPECT_TRUE(first.manifest.file_handle->file_exists("mod_syms.bin")) << "the package stays open";

    const ModHandle& third = context.opened_mods[1];
    EXPECT_EQ(third.game_indices, (std::vector<size_t>{1}));
    EXPECT_EQ(third.content_types, (std::vector<ModContentTypeId>{1}));
    EXPECT_EQ(std::string(third.thumbnail.begin(), third.thumbnail.end()), "png only");
}

// With no manifest required, opening makes one up: the file's stem becomes id and display name, as
// "Drums.zip" gives "Drums", the version is 0.0.0 and the author "Unknown".
TEST_F(OpenMod, SoundPackWithoutManifest) {
    // The open call allows just the sound type, so mod_syms.bin must neither add a content type
    // nor make the open fail.
    write_zip(folder / "Drums.zip", {{"hmcf_audio.json", "{}"}, {"mod_syms.bin", "not allowed here"}});
    write_zip(folder / "Bells.zip", {{"sub/hmcf_audio.json", "{}"}});
    write_zip(folder / "Čelesta ♪.zip", {{"hmcf_audio.json", "{}"}});
    ASSERT_EQ(open(folder / "Drums.zip", {sound}, false), ModOpenError::Good);
    ASSERT_EQ(open(folder / "Bells.zip", {sound}, false), ModOpenError::Good);
    ASSERT_EQ(open(folder / "Čelesta ♪.zip", {sound}, false), ModOpenError::Good);
    ASSERT_EQ(context.opened_mods.size(), 3u);
    EXPECT_EQ(context.opened_mods[2].manifest.mod_id, "Čelesta ♪") << "the id is the stem's UTF-8 form";
    const ModManifest& drums = context.opened_mods[0].manifest;
    EXPECT_EQ(drums.mod_id, "Drums");
    EXPECT_EQ(drums.display_name, "Drums");
    EXPECT_EQ(drums.authors, (std::vector<std::string>{"Unknown"}));
    EXPECT_EQ(drums.version.to_string(), "0.0.0");
    // The package names no game, so the mod belongs to both registered ones, in registration
    // order, and gets both indices.
    EXPECT_EQ(drums.mod_game_ids, (std::vector<std::string>{"hm", "other"}));
    EXPECT_TRUE(drums.enabled_by_default);
    EXPECT_EQ(context.opened_mods[0].game_indices, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(context.opened_mods[0].content_types, (std::vector<ModContentTypeId>{sound}));
    EXPECT_TRUE(context.opened_mods[1].content_types.empty()) << "only a root hmcf_audio.json marks a sound pack";
}

// The list tells a sound pack by its content: named by its file or by a manifest, it says so; a mod
// without that content says nothing of a kind. Only a package without a manifest is named by its file.
TEST_F(OpenMod, DetailsNameTheKindOfContentAndWhetherTheFileNamedTheMod) {
    write_zip(folder / "Drums.zip", {{"hmcf_audio.json", "{}"}});
    write_zip(folder / "Named.zip", {{"mod.json", manifest("named")}, {"hmcf_audio.json", "{}"}});
    write_zip(folder / "Plain.zip", {{"mod.json", manifest("plain")}});
    const struct {
        const char* file;
        const char* id;
        std::vector<std::string> kinds;
        bool named_by_file;
    } rows[] = {
        {"Drums.zip", "Drums", {"Sound pack"}, true},
        {"Named.zip", "named", {"Sound pack"}, false},
        {"Plain.zip", "plain", {}, false},
    };
    for (const auto& row : rows) {
        // A manifest that is not required is still used when present: Named.zip gets the id
        // "named" from it, not "Named" from its file.
        ASSERT_EQ(open(folder / row.file, {sound}, false), ModOpenError::Good) << row.file << ": " << detail;
        const std::optional<ModDetails> details = context.get_details_for_mod(row.id);
        ASSERT_TRUE(details.has_value()) << row.file;
        EXPECT_EQ(details->kinds, row.kinds) << row.file;
        EXPECT_EQ(details->named_by_file, row.named_by_file) << row.file;
    }
}

// A saved configuration is found by file name, but counts only if the mod_id inside matches the
// mod. theirs.json names "mine", so its 77 is dropped and the schema's default of 10 stands, while
// mine.json yields 55.
TEST_F(OpenMod, SavedConfigurationOnlyForTheSameMod) {
    const std::string schema =
        R"(,"config_schema":{"options":[{"id":"volume","name":"Volume","type":"Number","max":100,"default":10}]})";
    write_file(folder / "mine/mod.json", manifest("mine", "hm", schema));
    write_file(folder / "theirs/mod.json", manifest("theirs", "hm", schema));
    write_file(folder / "app/mod_config/mine.json", R"({"mod_id":"mine","storage":{"volume":55}})");
    write_file(folder / "app/mod_config/theirs.json", R"({"mod_id":"mine","storage":{"volume":77}})");
    ASSERT_EQ(open(folder / "mine"), ModOpenError::Good);
    ASSERT_EQ(open(folder / "theirs"), ModOpenError::Good);
    EXPECT_EQ(context.opened_mods[0].config.get_option_value("volume"), config::OptionValue(55.0));
    EXPECT_EQ(context.opened_mods[1].config.get_option_value("volume"), config::OptionValue(10.0));
}

// Unlike open_mod, which empties detail on success, opening from memory leaves the caller's string
// as it was on success and writes to it on failure.
TEST_F(OpenMod, FromMemory) {
    write_zip(folder / "memory.kmd", {{"mod.json", manifest("in_memory")}});
    const std::vector<char> bytes = testing::read_all(folder / "memory.kmd");
    std::string param = "kept";
    EXPECT_EQ(context.open_mod_from_memory(std::span<const char>(bytes), param, {}, true), ModOpenError::Good);
    EXPECT_EQ(param, "kept");
    ASSERT_EQ(context.opened_mods.size(), 1u);
    EXPECT_TRUE(context.opened_mods[0].manifest.mod_root_path.empty());

    const std::string junk = "not a zip at all";
    EXPECT_EQ(context.open_mod_from_memory(std::span<const char>(junk.data(), junk.size()), param, {}, true),
              ModOpenError::InvalidZip);
    EXPECT_EQ(param, "Not a zip archive") << "libzip's reason";

    // The same bytes would otherwise give DuplicateMod, so clearing must drop the ids along with
    // the handles.
    context.clear_opened_mods();
    EXPECT_TRUE(context.opened_mod_ids.empty());
    EXPECT_EQ(context.open_mod_from_memory(std::span<const char>(bytes), param, {}, true), ModOpenError::Good)
        << "a cleared context takes the id again";
}

}  // namespace
}  // namespace kiln::mods
