// The registry over real mods folders: the folder scan, the opened mods and their queries, the
// enabled sets and the load order.
#include <filesystem>
#include <string>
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

// Builds small mods folders in a scratch folder, scans them through a context and compares what
// its queries then answer. A test writes packages with loose or write_zip, may write mods.json,
// and calls scan, which opens the folder and then applies that list; most checks read the state
// this leaves. Opened mods are indexed in the byte order of their file names, while the load order
// is a second arrangement over those indices, which mods.json and set_mod_index change. Save
// requests land in a vector instead of a queue, so a test can count them. The app folder and the
// project version are global, so whoever changes them puts the old value back.
struct ManifestText {
    std::string id;
    std::string game = "hm";
    std::string dependencies;           // JSON array members, e.g. "\"b:1.0.0\""
    std::string optional_dependencies;  // likewise
    std::string extra;                  // further members, each starting with ","
};

// The extra members come last, so one that repeats an earlier key overrides it: tests replace
// "authors" and "minimum_kiln_version" that way. Nothing is escaped, so ids must be plain text and
// the dependency strings must already be valid JSON array members.
std::string manifest(const ManifestText& m) {
    return R"({"game_id":")" + m.game + R"(","id":")" + m.id + R"(","display_name":"Mod )" + m.id +
           R"(","version":"1.0.0","authors":["a"],"minimum_kiln_version":"0.1.0","dependencies":[)" + m.dependencies +
           R"(],"optional_dependencies":[)" + m.optional_dependencies + "]" + m.extra + "}";
}

// Records what the context posts and lets a test stand in for loading.
class Registry : public ModContext {
public:
    using ModContext::loaded_game_index;
    using ModContext::loaded_mod_indices;
    using ModContext::opened_mods;
    // Grows over the whole test, scans included, until a test clears it.
    std::vector<ModConfigQueueEntry> posted;

    // Throws std::out_of_range for an id that was not opened. The reference points into the opened
    // list, so a new scan ends its use.
    ModHandle& handle(const std::string& id) { return opened_mods.at(mod_id_to_index.at(id)); }

protected:
    // Takes the place of the real save path: a request is recorded and no file is written, so
    // mods.json changes only when a test writes it.
    void post_save_request(ModConfigQueueEntry entry) override { posted.push_back(std::move(entry)); }
};

class ModRegistry : public ::testing::Test {
protected:
    // The order matters. The sound type must exist before the zip container can name its id, and
    // the games get their indices in the order of registration: "hm" is 0, which a later test
    // relies on when it sets the loaded game.
    void SetUp() override {
        previous_app_folder = get_app_folder();
        set_app_folder(fs::path(folder / "app"));
        context.register_mod_game("hm");
        context.register_mod_game("other");
        sound = context.register_content_type(ModContentType{"hmcf_audio.json", true});
        // The container takes sound content only, and the false lets a .zip open without a
        // mod.json; a .kmd or a folder without one is an error.
        context.register_container_type("zip", {sound}, false);
        context.set_mods_json_path(folder / "app/mods.json");
        fs::create_directories(mods);
    }
    // The app folder outlives the fixture, so the next test would otherwise start with a path into
    // a deleted scratch folder.
    void TearDown() override { set_app_folder(std::move(previous_app_folder)); }

    void loose(const std::string& folder_name, const ManifestText& m) {
        write_file(mods / folder_name / "mod.json", manifest(m));
    }
    // Opens the folder and applies mods.json as the runtime does at start-up; returns stdout.
    std::string scan(std::vector<ModOpenErrorDetails>* errors = nullptr) {
        ::testing::internal::CaptureStdout();
        // Only the folder scan runs under the capture, so the returned text holds its lines and
        // nothing that applying the list might print.
        std::vector<ModOpenErrorDetails> result = context.open_mods_folder(mods);
        std::string out = ::testing::internal::GetCapturedStdout();
        // Must follow the scan, since the list can only arrange and enable mods that are already
        // open.
        context.apply_saved_mod_list();
        if (errors) *errors = std::move(result);
        return out;
    }
    // Lists ids in load order, not in the order of opening. An empty game means the mods of every
    // game.
    std::vector<std::string> order(const std::string& game = "") {
        std::vector<std::string> ids;
        for (const ModDetails& details : context.get_all_mod_details(game)) ids.push_back(details.mod_id);
        return ids;
    }
    // A queue entry is a variant with other alternatives than a save, so the size of the vector
    // alone would not be the number of saves.
    size_t posted_saves() const {
        size_t count = 0;
        for (const ModConfigQueueEntry& entry : context.posted)
            count += std::holds_alternative<ModConfigQueueSave>(entry);
        return count;
    }

    // Declared before the context and therefore destroyed after it: the packages the context holds
    // open are closed before their folder is removed. The path below is also built from this
    // member.
    ScratchFolder folder{"mod_registry"};
    fs::path mods = folder / "app/mods";
    fs::path previous_app_folder;
    Registry context;
    ModContentTypeId sound = 0;
};

// The scan goes by byte order, in which capitals precede small letters: Drums.zip, a_loose,
// b_zipped.kmd, c_loose and so on. That order decides who owns a doubled id: b_zipped.kmd comes
// before c_loose, so it keeps "shared" and c_loose is the duplicate.
TEST_F(ModRegistry, FolderScanSkipsNonModsAndKeepsTheFirstOfTwoIds) {
    write_file(mods / "readme.txt", "read me");
    // The extension is matched with its case, so this valid package is skipped because of its
    // capitals.
    write_zip(mods / "mod.KMD", {{"mod.json", manifest({"upper"})}});
    write_zip(mods / "b_zipped.kmd", {{"mod.json", manifest({"shared"})}, {"thumb.png", "png"}});
    loose("c_loose", {"shared"});
    loose("a_loose", {"first"});
    write_file(mods / "d_no_manifest/readme.txt", "x");
    write_zip(mods / "Drums.zip", {{"hmcf_audio.json", "{}"}});
    // A link to nothing has the right extension but is neither file nor folder; the scan skips it
    // without adding an error.
    fs::create_symlink(mods / "nowhere", mods / "e_dangling.kmd");

    std::vector<ModOpenErrorDetails> errors;
    EXPECT_EQ(scan(&errors),
              "Opening mod Drums\n"
              "Opening mod a_loose\n"
              "Opening mod b_zipped\n"
              "Opening mod c_loose\n"
              "Opening mod d_no_manifest\n"
              "Skipping non-mod e_dangling.kmd\n"
              "Skipping non-mod mod.KMD\n"
              "Skipping non-mod readme.txt\n");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].mod_path, mods / "c_loose");
    EXPECT_EQ(errors[0].error, ModOpenError::DuplicateMod);
    EXPECT_EQ(errors[0].error_param, "shared");
    EXPECT_EQ(errors[1].mod_path, mods / "d_no_manifest");
    EXPECT_EQ(errors[1].error, ModOpenError::MissingManifest);

    // Packages that failed take up no index: the three opened mods are 0, 1 and 2, and 3 is
    // already out of range below.
    EXPECT_EQ(order(), (std::vector<std::string>{"Drums", "first", "shared"}));
    EXPECT_EQ(context.get_mod_id_by_path(mods / "b_zipped.kmd"), "shared");
    // The path of a rejected package gives an empty id, although its manifest names one that is
    // open.
    EXPECT_EQ(context.get_mod_id_by_path(mods / "c_loose"), "");
    EXPECT_EQ(context.get_mod_path("first"), mods / "a_loose");
    EXPECT_EQ(context.get_mod_id(1), "first");
    EXPECT_EQ(context.get_mod_display_name(2), "Mod shared");
    EXPECT_EQ(context.get_mod_path_by_index(0), mods / "Drums.zip");
    EXPECT_EQ(context.get_mod_version(2).to_string(), "1.0.0");
    EXPECT_THROW(context.get_mod_id(3), std::out_of_range);
    const std::vector<char>& thumbnail = context.get_mod_thumbnail("shared");
    // The three bytes are no real image; the registry hands out the thumbnail as stored and does
    // not decode it.
    EXPECT_EQ(std::string(thumbnail.begin(), thumbnail.end()), "png");
    EXPECT_TRUE(context.get_mod_thumbnail("first").empty());

    // A second scan starts over: the same mods, nothing left over from the first.
    scan();
    EXPECT_EQ(order(), (std::vector<std::string>{"Drums", "first", "shared"}));
}

// The folder opens as Drums, a, b, c. Moving c to place 0 gives c, Drums, a, b, and a query for
// one game filters that order without rearranging it. Drums appears for both registered games but
// not for an unregistered one.
TEST_F(ModRegistry, DetailsFollowTheLoadOrderAndTheGame) {
    loose("a", {"a", "hm", "", R"("d")"});
    loose("b", {"b", "other"});
    loose("c", {"c", "hm", "", "", R"(,"custom_gamemode":true,"authors":[])"});
    write_zip(mods / "Drums.zip", {{"hmcf_audio.json", "{}"}});  // no manifest: every game
    scan();
    context.set_mod_index("", "c", 0);
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "Drums", "a", "b"}));
    EXPECT_EQ(order("hm"), (std::vector<std::string>{"c", "Drums", "a"}));
    EXPECT_EQ(order("other"), (std::vector<std::string>{"Drums", "b"}));
    EXPECT_TRUE(order("unregistered").empty());

    const std::optional<ModDetails> a = context.get_details_for_mod("a");
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->dependencies.size(), 1u);
    // The entry "d" has no version part and is still taken as a dependency; the optional mark
    // comes from the list it stands in.
    EXPECT_EQ(a->dependencies[0].mod_id, "d");
    EXPECT_TRUE(a->dependencies[0].optional);
    EXPECT_TRUE(a->runtime_toggleable) << "no content type at all";
    EXPECT_TRUE(context.get_details_for_mod("c")->authors.empty());
    EXPECT_FALSE(context.get_details_for_mod("missing").has_value());

    // With true the count takes in disabled mods too; with false a disabled one drops out, as the
    // check after enable_mod shows.
    EXPECT_EQ(context.get_custom_gamemode_count("hm", true), 1u);
    EXPECT_EQ(context.get_custom_gamemode_count("", true), 1u);
    context.enable_mod("c", false, false);
    EXPECT_EQ(context.get_custom_gamemode_count("hm", false), 0u);
    EXPECT_EQ(context.get_custom_gamemode_count("unregistered", true), 0u);
}

// Type 0 is built into the context and is recognised by mod_syms.bin; the fixture adds only the
// sound type. One content type that cannot be toggled makes the whole mod fixed while a game runs.
TEST_F(ModRegistry, ContentTypesDecideRuntimeToggling) {
    write_zip(mods / "code.kmd", {{"mod.json", manifest({"code"})}, {"mod_syms.bin", "s"}});
    write_zip(mods / "sounds.kmd", {{"mod.json", manifest({"sounds"})}, {"hmcf_audio.json", "{}"}});
    // The container allows only sound, so mod_syms.bin is not looked for here; were it detected,
    // Bells would have type 0 as well and lose its toggling.
    write_zip(mods / "Bells.zip", {{"hmcf_audio.json", "{}"}, {"mod_syms.bin", "not for this container"}});
    scan();
    const struct {
        const char* id;
        std::vector<ModContentTypeId> content_types;
        bool toggleable;
    } rows[] = {
        {"code", {0}, false},
        {"sounds", {sound}, true},
        {"Bells", {sound}, true},
    };
    for (const auto& row : rows) {
        const ModHandle& mod = context.handle(row.id);
        EXPECT_EQ(mod.content_types, row.content_types) << row.id;
        EXPECT_EQ(mod.runtime_toggleable, row.toggleable) << row.id;
    }
    EXPECT_EQ(context.get_mod_config("Bells")->id, "Bells");
    EXPECT_EQ(context.get_mod_config("missing"), nullptr);
}

// Thirty handles outgrow the list's first capacity; each must keep its own open package.
TEST_F(ModRegistry, HandlesMoveWithTheirPackages) {
    for (int i = 0; i < 30; ++i) {
        const std::string id = "m" + std::to_string(i + 10);
        loose(id, {id});
        write_file(mods / id / "own.txt", id);
    }
    scan();
    ASSERT_EQ(context.opened_mods.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        ModHandle& mod = context.opened_mods[i];
        bool exists = false;
        // Read only after all thirty mods are open, so the handle has been through every move the
        // growing list made. The file holds the id of its own mod, so a handle that ended up with
        // another package would return the wrong text.
        const std::vector<char> own = mod.manifest.file_handle->read_file("own.txt", exists);
        EXPECT_TRUE(exists);
        EXPECT_EQ(std::string(own.begin(), own.end()), mod.manifest.mod_id);
        // The configuration is a separate member and has to move together with the manifest.
        EXPECT_EQ(mod.config.id, mod.manifest.mod_id);
    }
}

// With no file to read, the load order equals the order of opening and each manifest decides
// whether its mod is enabled; a manifest that says nothing counts as enabled.
TEST_F(ModRegistry, WithoutAModListTheOpeningOrderAndDefaultsHold) {
    loose("a", {"a"});
    loose("b", {"b", "hm", "", "", R"(,"enabled_by_default":false)"});
    loose("c", {"c"});
    scan();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(context.is_mod_enabled("a"));
    EXPECT_FALSE(context.is_mod_enabled("b"));
    EXPECT_TRUE(context.is_mod_enabled("c"));
    EXPECT_EQ(context.get_mod_order_index("c"), 2);
    EXPECT_EQ(context.get_load_order(1), 1u);
    EXPECT_TRUE(context.posted.empty()) << "applying the saved list saves nothing";
    EXPECT_TRUE(context.apply_saved_mod_list()) << "but says that no file lists the mods";
}

// The file decides for the mods in its order: a is listed there but missing from the enabled ones,
// so it is off. A mod the file does not know falls back to its manifest's default. Ids without a
// package, such as "gone", take no place in the order.
TEST_F(ModRegistry, SavedListOrdersListedModsAfterNewOnes) {
    loose("a", {"a"});
    loose("b", {"b"});
    loose("c", {"c"});
    loose("new", {"new"});
    write_file(folder / "app/mods.json",
               R"({"enabled_mods":["c","gone"],"mod_order":["c","gone","a","b","a"],"latest_game_mode":"arena"})");
    scan();
    // "new" is unlisted and comes first; "a" listed twice keeps its last place.
    EXPECT_EQ(order(), (std::vector<std::string>{"new", "c", "b", "a"}));
    EXPECT_TRUE(context.is_mod_enabled("new")) << "unlisted and enabled by default";
    EXPECT_TRUE(context.is_mod_enabled("c"));
    EXPECT_FALSE(context.is_mod_enabled("a")) << "listed in the order but not enabled";
    EXPECT_FALSE(context.is_mod_enabled("gone"));
    EXPECT_EQ(context.get_latest_game_mode(), "arena");
    // Maps a place in the load order to an index of opening. The folder opened as a, b, c, new, so
    // place 0 holds index 3.
    EXPECT_EQ(context.get_load_order(0), 3u);
    EXPECT_TRUE(context.apply_saved_mod_list()) << "\"new\" is left out of the file";
    write_file(folder / "app/mods.json", R"({"enabled_mods":["c"],"mod_order":["new","c","b","a"]})");
    EXPECT_FALSE(context.apply_saved_mod_list())
        << "a file listing every mod describes the list; \"gone\" is no matter";
}

// The graph: a requires b, b requires c, e requires b and flagged, and a names d as optional.
// Auto-enabled mods are tracked apart from those the user enabled and are dropped once no enabled
// mod needs them.
TEST_F(ModRegistry, EnablingFollowsRequiredDependencies) {
    loose("a", {"a", "hm", R"("b:1.0.0")", R"("d")"});
    loose("b", {"b", "hm", R"("c")"});
    loose("c", {"c"});
    loose("d", {"d"});
    loose("e", {"e", "hm", R"("b","flagged:1.5.0")"});
    loose("flagged", {"flagged", "hm", R"("c")"});
    write_file(folder / "app/mods.json", R"({"enabled_mods":[],"mod_order":["a","b","c","d","e","flagged"]})");
    // The issue is recorded with version 2.0.0. Both the mod's own 1.0.0 and the 1.5.0 that e asks
    // for are below that, so flagged can be enabled neither directly nor through e.
    mod_context_testing::set_known_issue(context, "flagged", {ModKnownIssueVersionCausesIssues, {2, 0, 0, ""}});
    scan();

    context.enable_mod("a", true, true);
    EXPECT_TRUE(context.is_mod_enabled("a"));
    EXPECT_TRUE(context.is_mod_auto_enabled("b"));
    EXPECT_TRUE(context.is_mod_auto_enabled("c"));
    EXPECT_FALSE(context.is_mod_auto_enabled("d")) << "optional";
    EXPECT_FALSE(context.is_mod_enabled("b")) << "auto-enabled is not enabled";

    context.enable_mod("e", true, true);
    EXPECT_FALSE(context.is_mod_auto_enabled("flagged")) << "flagged at the version required";
    // Turning a off cannot simply turn off what a brought in: b is still reached from e, and c
    // through b.
    context.enable_mod("a", false, true);
    EXPECT_TRUE(context.is_mod_auto_enabled("b")) << "e still requires b";
    EXPECT_TRUE(context.is_mod_auto_enabled("c"));
    context.enable_mod("e", false, true);
    EXPECT_FALSE(context.is_mod_auto_enabled("b"));
    EXPECT_FALSE(context.is_mod_auto_enabled("c"));
    // One save for each of the four calls so far; the mods that were auto-enabled along the way
    // add none.
    EXPECT_EQ(posted_saves(), 4u);

    context.enable_mod("flagged", true, true);
    EXPECT_FALSE(context.is_mod_enabled("flagged")) << "a flagged mod cannot be enabled";
    context.enable_mod("nobody", true, true);
    EXPECT_EQ(posted_saves(), 4u) << "ignored requests post nothing";
    context.enable_mod("d", true, true);
    context.enable_mod("d", true, true);
    EXPECT_EQ(posted_saves(), 6u) << "enabling an enabled mod still posts";
}

// With a game loaded, a request must pass two tests: the mod belongs to that game, and it can be
// toggled at runtime. "theirs" fails the first, "code" the second because of its mod_syms.bin;
// "mine" has no content and passes both.
TEST_F(ModRegistry, WhileLoadedOnlyTheLoadedGamesToggleableModsChange) {
    loose("mine", {"mine"});
    loose("theirs", {"theirs", "other"});
    write_zip(mods / "code.kmd", {{"mod.json", manifest({"code"})}, {"mod_syms.bin", "s"}});
    write_file(folder / "app/mods.json", R"({"enabled_mods":[],"mod_order":["mine","theirs","code"]})");
    scan();
    // Index 0 is "hm". Setting it by hand stands in for starting a game, and it must come after
    // the scan, which has to open and arrange the mods first.
    context.loaded_game_index = 0;
    context.enable_mod("theirs", true, true);
    context.enable_mod("code", true, true);
    context.enable_mod("mine", true, true);
    EXPECT_FALSE(context.is_mod_enabled("theirs"));
    EXPECT_FALSE(context.is_mod_enabled("code"));
    EXPECT_TRUE(context.is_mod_enabled("mine"));
    EXPECT_EQ(posted_saves(), 1u);
}

TEST_F(ModRegistry, MovingAModCountsOnlyTheGamesMods) {
    const auto arrange = [&](const std::vector<ManifestText>& mods_in_order) {
        // The handles go first, so that no package is still held when its folder is deleted.
        context.clear_opened_mods();
        fs::remove_all(mods);
        std::string listed;
        for (const ManifestText& m : mods_in_order) {
            loose(m.id, m);
            listed += (listed.empty() ? "\"" : ",\"") + m.id + "\"";
        }
        // Lists every mod, so the load order is the row's own and not the byte order of the folder
        // names.
        write_file(folder / "app/mods.json", R"({"mod_order":[)" + listed + "]}");
        scan();
    };
    const struct {
        const char* name;
        std::vector<ManifestText> mods;
        const char* game;
        const char* moved;
        size_t index;
        std::vector<std::string> expected;
    } rows[] = {
        {"forward", {{"A"}, {"B"}, {"C"}, {"D"}}, "hm", "A", 2, {"B", "C", "A", "D"}},
        {"backward", {{"A"}, {"B"}, {"C"}, {"D"}}, "hm", "D", 1, {"A", "D", "B", "C"}},
        {"past the end", {{"A"}, {"B"}, {"C"}, {"D"}}, "hm", "B", 9, {"A", "C", "D", "B"}},
        {"to its own place", {{"A"}, {"B"}, {"C"}}, "hm", "B", 1, {"A", "B", "C"}},
        {"over another game's mod", {{"A"}, {"X", "other"}, {"B"}, {"C"}}, "hm", "A", 1, {"X", "A", "B", "C"}},
        {"every game", {{"A"}, {"X", "other"}, {"B"}}, "", "B", 0, {"B", "A", "X"}},
    };
    for (const auto& row : rows) {
        arrange(row.mods);
        // Drops whatever arranging posted, so the count below belongs to the move alone. A move to
        // the same place still posts one save.
        context.posted.clear();
        // The index is the place after the move: in "forward", A leaves B, C, D and goes in at 2,
        // which gives B, C, A, D. An index past the end, such as 9, puts the mod last.
        context.set_mod_index(row.game, row.moved, row.index);
        EXPECT_EQ(order(), row.expected) << row.name;
        // Looks up each mod's place by id, which must agree with the list read in order.
        for (size_t p = 0; p < row.expected.size(); ++p) {
            EXPECT_EQ(context.get_mod_order_index(row.expected[p]), static_cast<int64_t>(p)) << row.name;
        }
        EXPECT_EQ(posted_saves(), 1u) << row.name;
    }
    context.posted.clear();
    context.set_mod_index("hm", "unknown", 0);
    EXPECT_TRUE(context.posted.empty());
    EXPECT_EQ(context.get_mod_order_index("unknown"), -1);
}

TEST_F(ModRegistry, DependencyStatusAndActivation) {
    // Asks for b at 1.1.0 while b is 1.0.0, and the second minimum_kiln_version replaces the 0.1.0
    // written before it.
    loose("a", {"a", "hm", R"("b:1.1.0")", R"("c:1.0.0")", R"(,"minimum_kiln_version":"1.2.0")"});
    loose("b", {"b"});
    loose("c", {"c"});
    scan();
    const size_t a = 0;  // the first in byte order
    ASSERT_EQ(context.get_mod_id(a), "a");
    EXPECT_EQ(context.get_dependency_status(a, "c"), 2) << "declared, not loaded";
    // Filled by hand because no game is started. The values are the indices of opening, a 0, b 1
    // and c 2, and only mods in this map count as loaded.
    context.loaded_mod_indices = {{"b", 1}, {"c", 2}, {"a", 0}};
    EXPECT_EQ(context.get_dependency_status(a, "b"), 3) << "1.0.0 is older than 1.1.0";
    EXPECT_EQ(context.get_dependency_status(a, "c"), 0);
    EXPECT_EQ(context.get_dependency_status(a, "a"), 1) << "loaded but never declared";
    EXPECT_THROW(context.get_dependency_status(7, "b"), std::out_of_range);

    // Static, so that the callback can count without capturing anything.
    static int enabled_calls = 0;
    const ModContentTypeId counted =
        context.register_content_type({"counted.txt", true, [](ModContext&, const ModHandle&) { ++enabled_calls; }});
    context.opened_mods[0].content_types = {counted};
    // Pretends a section was already placed, to show that a refused activation clears the
    // addresses.
    context.opened_mods[0].section_addresses = {0x81000000};
    const Version previous = get_project_version();
    // 1.1.9 is below the required 1.2.0 because the minor number decides before the patch number.
    // The refusal comes before the content callbacks, so the counter stays at 0.
    set_project_version({1, 1, 9, ""});
    std::string detail;
    EXPECT_EQ(context.activate_mod(context.opened_mods[0], detail), ModLoadError::NeedsNewerProject);
    EXPECT_EQ(detail, "1.2.0");
    EXPECT_EQ(enabled_calls, 0);
    EXPECT_TRUE(context.opened_mods[0].section_addresses.empty());
    // The suffix does not hold the mod back: 1.2.0-rc satisfies a minimum of 1.2.0.
    set_project_version({1, 2, 0, "-rc"});
    detail.clear();
    EXPECT_EQ(context.activate_mod(context.opened_mods[0], detail), ModLoadError::Good);
    EXPECT_EQ(enabled_calls, 1);
    set_project_version(previous);
}

}  // namespace
}  // namespace kiln::mods
