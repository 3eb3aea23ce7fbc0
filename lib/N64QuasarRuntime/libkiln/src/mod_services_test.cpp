/*
 * Checks the mod service functions against a recording context put in place of the process's own.
 * The ModServices fixture points the app folder at a scratch folder and swaps the recorder in; a
 * forwarder called by a test then lands in record(), which notes the method, its arguments as text
 * and whether the mutex was held. One fixture test switches back to the process context to see a
 * start without mods. The export, event and issue text tests need no context and use plain TEST.
 */
#include "kiln/mod_services.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/testing/files.hpp"

namespace fs = std::filesystem;
namespace mods = kiln::mods;
using mods::mod_services_testing::mod_context_mutex;

namespace {

// Whether some thread holds the mod-context mutex, asked from a thread of its own (a thread may not
// try a std::mutex it holds itself).
bool mutex_held_elsewhere() {
    // A plain bool is enough: the probe thread writes it and this thread reads it only after
    // join(), which orders the two.
    bool held = false;
    std::thread probe([&] {
        if (mod_context_mutex().try_lock()) {
            // The probe has to give the mutex back itself, since only the thread that locked a
            // std::mutex may unlock it.
            mod_context_mutex().unlock();
        } else {
            held = true;
        }
    });
    probe.join();
    return held;
}

struct Call {
    std::string method;
    // The arguments joined by commas with flags as 1 or 0, so that a test compares one string,
    // such as "a,1,1".
    std::string args;
    // Sampled while the context method runs, so it tells whether the forwarder held the lock
    // during the call, not before or after it.
    bool under_mutex;
};

// Stands in for the mod context: records each call with its arguments and whether the mod-context
// mutex was held, and answers with recognisable values.
class RecordingContext : public mods::ModContext {
public:
    // In call order, which the init and scan tests rely on when they index into it.
    std::vector<Call> calls;
    std::vector<mods::ModOpenErrorDetails> open_errors;
    bool list_left_out_a_mod = false;  // what apply_saved_mod_list answers
    kiln::config::ConfigSchema schema;
    std::vector<char> thumbnail{'p', 'n', 'g'};
    kiln::config::Config config;

    // Needs at least one recorded call; back() on an empty vector is undefined.
    const Call& last() const { return calls.back(); }

    mods::ModContentTypeId register_content_type(const mods::ModContentType& type) override {
        record("register_content_type", type.content_filename);
        return 42;
    }
    bool register_container_type(const std::string& extension, const std::vector<mods::ModContentTypeId>& supported,
                                 bool requires_manifest) override {
        // The list of supported types is recorded by its length only: {2} shows up as 1, so "zip",
        // {2}, false gives "zip,1,0".
        record("register_container_type",
               extension + "," + std::to_string(supported.size()) + "," + flag(requires_manifest));
        return true;
    }
    void register_mod_game(const std::string& id) override { record("register_mod_game", id); }
    void set_mods_json_path(const fs::path& path) override { record("set_mods_json_path", path.string()); }
    void set_mod_config_folder(const fs::path& path) override { record("set_mod_config_folder", path.string()); }
    std::vector<mods::ModOpenErrorDetails> open_mods_folder(const fs::path& folder) override {
        record("open_mods_folder", folder.string());
        return open_errors;
    }
    // The comma operator records the call first and then yields the second operand as the result.
    // The one-line overrides below use the same form.
    bool apply_saved_mod_list() override { return record("apply_saved_mod_list", ""), list_left_out_a_mod; }
    void request_mod_list_save() override { record("request_mod_list_save", ""); }
    void clear_opened_mods() override { record("clear_opened_mods", ""); }
    void enable_mod(const std::string& id, bool enabled, bool post_save) override {
        // Records the third flag too, so the test can see the value that the forwarder fills in by
        // itself.
        record("enable_mod", id + "," + flag(enabled) + "," + flag(post_save));
    }
    bool is_mod_enabled(const std::string& id) override { return record("is_mod_enabled", id), true; }
    bool is_mod_auto_enabled(const std::string& id) override { return record("is_mod_auto_enabled", id), true; }
    void set_mod_index(const std::string& game, const std::string& id, size_t index) override {
        record("set_mod_index", game + "," + id + "," + std::to_string(index));
    }
    int64_t get_mod_order_index(const std::string& id) override { return record("get_mod_order_index", id), 7; }
    std::optional<mods::ModDetails> get_details_for_mod(const std::string& id) override {
        record("get_details_for_mod", id);
        mods::ModDetails details;
        details.mod_id = id;
        return details;
    }
    std::vector<mods::ModDetails> get_all_mod_details(const std::string& game) override {
        record("get_all_mod_details", game);
        return std::vector<mods::ModDetails>(2);
    }
    std::string get_mod_id_by_path(const fs::path& path) override {
        return record("get_mod_id_by_path", path.string()), "by_path";
    }
    fs::path get_mod_path(const std::string& id) override { return record("get_mod_path", id), "mods/x.kmd"; }
    kiln::config::Config* get_mod_config(const std::string& id) override {
        // Returns the address of a member, so a test can tell by comparing pointers that the very
        // same object came back.
        return record("get_mod_config", id), &config;
    }
    const kiln::config::ConfigSchema& get_mod_config_schema(const std::string& id) override {
        // Returns a reference to the member; a copy made on the way to the caller would show as a
        // different address.
        return record("get_mod_config_schema", id), schema;
    }
    const std::vector<char>& get_mod_thumbnail(const std::string& id) override {
        return record("get_mod_thumbnail", id), thumbnail;
    }
    kiln::config::OptionValue get_mod_config_value(size_t index, const std::string& option) override {
        record("get_mod_config_value", std::to_string(index) + "," + option);
        return uint32_t{5};
    }
    size_t get_custom_gamemode_count(const std::string& game, bool include_disabled) override {
        return record("get_custom_gamemode_count", game + "," + flag(include_disabled)), 3;
    }
    std::string get_mod_id(size_t index) override { return record("get_mod_id", std::to_string(index)), "id"; }
    std::string get_mod_display_name(size_t index) override {
        return record("get_mod_display_name", std::to_string(index)), "Name";
    }
    kiln::Version get_mod_version(size_t index) override {
        return record("get_mod_version", std::to_string(index)), kiln::Version{1, 2, 3, "-x"};
    }
    fs::path get_mod_path_by_index(size_t index) override {
        return record("get_mod_path_by_index", std::to_string(index)), "mods/y.kmd";
    }
    std::pair<std::string, std::string> get_mod_import_names(size_t index, size_t import) override {
        record("get_mod_import_names", std::to_string(index) + "," + std::to_string(import));
        return {"dep", "func"};
    }
    int get_dependency_status(size_t index, const std::string& dependency) override {
        return record("get_dependency_status", std::to_string(index) + "," + dependency), 3;
    }
    bool is_mod_flagged(const std::string& id, const kiln::Version& version) override {
        return record("is_mod_flagged", id + "," + version.to_string()), true;
    }
    mods::ModKnownIssue get_mod_known_issue(const std::string& id) override {
        return record("get_mod_known_issue", id), mods::ModKnownIssueModCausesIssues;
    }
    std::string get_latest_game_mode() override { return record("get_latest_game_mode", ""), "mode"; }
    void set_latest_game_mode(const std::string& mode) override { record("set_latest_game_mode", mode); }
    // The memory pointer is left unnamed and unrecorded, which lets the tests pass nullptr for it.
    std::vector<mods::ModLoadErrorDetails> load_mods(const kiln::GameEntry& game, const std::string& mode, uint8_t*,
                                                     int32_t load_address, int32_t& ram_used) override {
        record("load_mods", game.game_id + "," + mode + "," + std::to_string(load_address));
        // Written through the reference, so the caller's variable shows whether the forwarder
        // passed it on and not a copy.
        ram_used = 0x40;
        return {{"m", mods::ModLoadError::MissingDependency, "d"}};
    }

private:
    static std::string flag(bool value) { return value ? "1" : "0"; }
    // Starts and joins a probe thread for each recorded call. The list has no lock of its own: the
    // tests call the forwarders from one thread at a time.
    void record(const std::string& method, const std::string& args) {
        calls.push_back({method, args, mutex_held_elsewhere()});
    }
};

class ModServices : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::set_app_folder(fs::path(app_));
        // Keeps the context that was in place, so that TearDown can put it back.
        previous_ = mods::mod_services_testing::set_mod_context(&fake_);
    }
    // Restores the earlier context even when the test body swapped in another one. It runs before
    // the fixture's members are destroyed, so the forwarders are not left pointing at a dead
    // fake_.
    void TearDown() override { mods::mod_services_testing::set_mod_context(previous_); }

    RecordingContext fake_;
    mods::ModContext* previous_ = nullptr;
    kiln::testing::ScratchFolder dir_{"mod_services"};
    // Must stay declared after dir_, because members are initialised in declaration order and this
    // path is built from dir_. SetUp does not create the folder; init_mods() or the test does.
    fs::path app_ = dir_ / "app";
};

// Runs one row per forwarder. A new forwarder that makes a single call under the mutex belongs in
// this table.
TEST_F(ModServices, EachForwarderMakesOneCallUnderTheMutex) {
    kiln::GameEntry game{};
    game.game_id = "g.id";
    int32_t ram_used = 0;
    // The load_mods row captures game and ram_used by reference, so both are declared before the
    // table. Its address 0x81000000 does not fit a positive int32_t: 2164260736 - 4294967296 =
    // -2130706432, the number expected in the text.
    const struct {
        std::function<void()> call;
        const char* method;
        const char* args;
    } cases[] = {
        {[] { mods::register_mod_game("hmcf"); }, "register_mod_game", "hmcf"},
        {[] { mods::register_mod_content_type({"hmcf_audio.json"}); }, "register_content_type", "hmcf_audio.json"},
        {[] { mods::register_mod_container_type("zip", {2}, false); }, "register_container_type", "zip,1,0"},
        {[] { mods::close_all_mods(); }, "clear_opened_mods", ""},
        {[] { mods::enable_mod("a", true); }, "enable_mod", "a,1,1"},
        {[] { mods::enable_mod("a", false); }, "enable_mod", "a,0,1"},
        {[] { mods::is_mod_enabled("a"); }, "is_mod_enabled", "a"},
        {[] { mods::is_mod_auto_enabled("a"); }, "is_mod_auto_enabled", "a"},
        {[] {
             // The version is recorded through to_string(), which puts the suffix straight after
             // the numbers: 1, 0, 2 and "-rc" give "1.0.2-rc".
             mods::is_mod_flagged("a", {1, 0, 2, "-rc"});
         },
         "is_mod_flagged", "a,1.0.2-rc"},
        {[] { mods::get_mod_known_issue("a"); }, "get_mod_known_issue", "a"},
        {[] { mods::get_mod_config_schema("a"); }, "get_mod_config_schema", "a"},
        {[] { mods::get_mod_config("a"); }, "get_mod_config", "a"},
        {[] { mods::get_mod_thumbnail("a"); }, "get_mod_thumbnail", "a"},
        {[] { mods::get_mod_config_value(4, "opt"); }, "get_mod_config_value", "4,opt"},
        {[] { mods::get_latest_game_mode(); }, "get_latest_game_mode", ""},
        {[] { mods::set_latest_game_mode("gm"); }, "set_latest_game_mode", "gm"},
        {[] { mods::get_mod_id_from_path("mods/a.kmd"); }, "get_mod_id_by_path", "mods/a.kmd"},
        {[] { mods::get_mod_path("a"); }, "get_mod_path", "a"},
        {[] { mods::get_mod_order_index("a"); }, "get_mod_order_index", "a"},
        {[] { mods::get_details_for_mod("a"); }, "get_details_for_mod", "a"},
        {[] { mods::get_all_mod_details("hmcf"); }, "get_all_mod_details", "hmcf"},
        {[] { mods::get_custom_game_mode_count("hmcf", true); }, "get_custom_gamemode_count", "hmcf,1"},
        {[] { mods::set_mod_index("hmcf", "a", 2); }, "set_mod_index", "hmcf,a,2"},
        {[] { mods::get_mod_id(1); }, "get_mod_id", "1"},
        {[] { mods::get_mod_display_name(1); }, "get_mod_display_name", "1"},
        {[] { mods::get_mod_path_by_index(1); }, "get_mod_path_by_index", "1"},
        {[] { mods::get_mod_version(1); }, "get_mod_version", "1"},
        {[] { mods::get_mod_import_info(1, 6); }, "get_mod_import_names", "1,6"},
        {[] { mods::get_dependency_status(1, "dep"); }, "get_dependency_status", "1,dep"},
        {[&] { mods::load_mods(game, "gm", nullptr, 0x81000000, ram_used); }, "load_mods", "g.id,gm,-2130706432"},
    };
    for (const auto& c : cases) {
        // Drops the calls of the row before, so the count below is for this row alone.
        fake_.calls.clear();
        c.call();
        // Has to be an ASSERT: with no call recorded, last() below would read from an empty
        // vector.
        ASSERT_EQ(fake_.calls.size(), 1u) << c.method;
        EXPECT_EQ(fake_.last().method, c.method);
        EXPECT_EQ(fake_.last().args, c.args) << c.method;
        EXPECT_TRUE(fake_.last().under_mutex) << c.method;
        // Checked after the forwarder has returned, to see that the lock ended with the call.
        EXPECT_FALSE(mutex_held_elsewhere()) << c.method << " left the mutex locked";
    }
}

// Compares what each forwarder returns with the fixed answers of RecordingContext, so a result
// that is dropped, converted or copied where it should be a reference shows up here.
TEST_F(ModServices, ResultsComeBackAsTheContextGaveThem) {
    EXPECT_EQ(mods::register_mod_content_type({"x"}), 42u);
    EXPECT_TRUE(mods::is_mod_enabled("a"));
    EXPECT_EQ(mods::get_mod_order_index("a"), 7);
    // Compares with the plain number because get_mod_known_issue_text() takes the reason as an
    // int; 3 is the value of ModKnownIssueModCausesIssues.
    EXPECT_EQ(mods::get_mod_known_issue("a"), 3);
    // Compares addresses, not contents: the forwarder must return the context's own object.
    EXPECT_EQ(&mods::get_mod_config_schema("a"), &fake_.schema);
    EXPECT_EQ(&mods::get_mod_thumbnail("a"), &fake_.thumbnail);
    EXPECT_EQ(mods::get_mod_config("a"), &fake_.config);
    EXPECT_EQ(mods::get_mod_config_value(0, "o"), kiln::config::OptionValue(uint32_t{5}));
    EXPECT_EQ(mods::get_custom_game_mode_count("hmcf", false), 3u);
    EXPECT_EQ(mods::get_mod_version(0).to_string(), "1.2.3-x");
    EXPECT_EQ(mods::get_mod_import_info(0, 0), (std::pair<std::string, std::string>{"dep", "func"}));
    EXPECT_EQ(mods::get_dependency_status(0, "d"), 3);
    EXPECT_EQ(mods::get_all_mod_details("").size(), 2u);
    EXPECT_EQ(mods::get_details_for_mod("q")->mod_id, "q");

    kiln::GameEntry game{};
    int32_t ram_used = 0;
    const auto errors = mods::load_mods(game, "", nullptr, 0x81000000, ram_used);
    // The fake wrote 0x40 through the reference, over the 0 set above.
    EXPECT_EQ(ram_used, 0x40);
    // Stops the test here if the list is empty, before errors[0] is read.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, mods::ModLoadError::MissingDependency);
}

TEST_F(ModServices, MutexIsReleasedWhenTheContextThrows) {
    // Replaces just one method with a throwing one and inherits the rest from RecordingContext.
    struct Throwing : RecordingContext {
        std::string get_mod_id(size_t) override { throw std::out_of_range("no mod"); }
    } throwing;
    // The local context dies at the end of the test body, before TearDown swaps it out; no
    // forwarder may be called in between.
    mods::mod_services_testing::set_mod_context(&throwing);
    EXPECT_THROW(mods::get_mod_id(9), std::out_of_range);
    // A lock still held after the exception would make the probe's try_lock fail and this return
    // true.
    EXPECT_FALSE(mutex_held_elsewhere());
}

TEST_F(ModServices, InitCreatesTheFoldersAndTellsTheContext) {
    // The app folder has not been created by the fixture, so this also covers making the missing
    // parent.
    mods::init_mods();
    EXPECT_TRUE(fs::is_directory(app_ / "mods"));
    EXPECT_TRUE(fs::is_directory(app_ / "mod_config"));
    ASSERT_EQ(fake_.calls.size(), 2u);
    EXPECT_EQ(fake_.calls[0].method, "set_mods_json_path");
    // The list file is only named, not created: init_mods() makes the two folders and passes on
    // paths.
    EXPECT_EQ(fake_.calls[0].args, (app_ / "mods.json").string());
    EXPECT_EQ(fake_.calls[1].method, "set_mod_config_folder");
    EXPECT_EQ(fake_.calls[1].args, (app_ / "mod_config").string());
    EXPECT_TRUE(fake_.calls[0].under_mutex && fake_.calls[1].under_mutex);
    // get_mods_folder() builds its path separately from init_mods(), so the two have to agree on
    // the name.
    EXPECT_EQ(kiln::get_mods_folder(), app_ / "mods");

    mods::init_mods();  // existing folders are fine
}

TEST_F(ModServices, InitFailsWhenAFileStandsWhereAFolderGoes) {
    // Creates just the parent, so that the file below can take the place of the mods folder.
    fs::create_directories(app_);
    kiln::testing::write_file(app_ / "mods", "not a folder");
    try {
        mods::init_mods();
        // Reached only when init_mods() returns normally although a file is in the way.
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        // The file system library's own error of creating the folders, naming the folder.
        EXPECT_EQ(e.path1(), app_ / "mods") << e.what();
        // Comparing with std::errc goes through the generic error condition, so the test does not
        // depend on the platform's raw error number.
        EXPECT_EQ(e.code(), std::errc::not_a_directory) << e.what();
    }
}

TEST_F(ModServices, ScanPrintsEachOpenErrorThenAppliesTheModListOutsideTheMutex) {
    // One error without a parameter and one with: the first line must end in empty brackets, the
    // second in "(twice)".
    fake_.open_errors = {
        {app_ / "mods" / "broken.kmd", mods::ModOpenError::InvalidZip, ""},
        {app_ / "mods" / "twice.kmd", mods::ModOpenError::DuplicateMod, "twice"},
    };
    ::testing::internal::CaptureStdout();
    // Runs between the start and the end of the capture, so the text read below is the scan's own
    // output.
    mods::scan_mods();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Compares the whole output, which fixes the order of the lines and rules out extra ones.
    EXPECT_EQ(out, "Error opening mod " + (app_ / "mods" / "broken.kmd").string() +
                       ": Mod is an invalid zip file ()\n" + "Error opening mod " +
                       (app_ / "mods" / "twice.kmd").string() + ": Duplicate mod found (twice)\n");

    // Just two calls, because list_left_out_a_mod is false by default and so no save is requested.
    ASSERT_EQ(fake_.calls.size(), 2u);
    EXPECT_EQ(fake_.calls[0].method, "open_mods_folder");
    EXPECT_EQ(fake_.calls[0].args, (app_ / "mods").string());
    EXPECT_TRUE(fake_.calls[0].under_mutex);
    EXPECT_EQ(fake_.calls[1].method, "apply_saved_mod_list");
    // The counterpart of the check on the first call: the mutex must already be free when the list
    // is applied.
    EXPECT_FALSE(fake_.calls[1].under_mutex);
}

// A mod new to the folder (just installed) is in the list the user sees at once, enabled or not: the
// file is written now, not at the next game start, so a quit or crash before it loses nothing.
TEST_F(ModServices, AScanThatOpensAModTheListLeavesOutSavesTheList) {
    for (const bool left_out : {false, true}) {
        // The same fake_ serves both rounds, so the calls of the first must not count in the
        // second.
        fake_.calls.clear();
        fake_.list_left_out_a_mod = left_out;
        mods::scan_mods();
        // Opening the folder and applying the list make two calls; a left-out mod adds the save
        // request as a third. The ASSERT also guards the access to calls[2].
        ASSERT_EQ(fake_.calls.size(), left_out ? 3u : 2u) << left_out;
        if (left_out) {
            EXPECT_EQ(fake_.calls[2].method, "request_mod_list_save");
        }
    }
}

// The process's own context: a start with an absent or empty mods folder opens nothing and prints
// nothing.
TEST_F(ModServices, StartWithNoModsIsQuiet) {
    // nullptr removes the override, so the calls below reach the real process context. TearDown
    // still works, as it sets the saved pointer whatever is current.
    mods::mod_services_testing::set_mod_context(nullptr);
    ::testing::internal::CaptureStdout();
    mods::init_mods();
    mods::scan_mods();
    // Empty output means that a folder with no mods in it gives no error line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_directory(app_ / "mods"));
    EXPECT_TRUE(mods::get_all_mod_details("").empty());
    EXPECT_EQ(mods::get_custom_game_mode_count("hmcf", true), 0u);
    // An unknown id gives an empty optional, not a ModDetails with default values.
    EXPECT_FALSE(mods::get_details_for_mod("anything").has_value());
}

// The bodies stay empty because the tests compare the addresses and do not call the functions.
void export_a(uint8_t*, RegisterContext*) {}
void export_b(uint8_t*, RegisterContext*) {}
// The extra size_t parameter makes this the type that register_ext_export() takes; the two kinds
// cannot be mixed.
void ext_a(uint8_t*, RegisterContext*, size_t) {}
void ext_b(uint8_t*, RegisterContext*, size_t) {}

// The tables belong to the process and keep their entries after this test, so other tests in this
// program should use different names.
TEST(ModExports, FirstRegistrationOfANameWins) {
    // Looked up before registering, to show that an unknown name gives nullptr.
    EXPECT_EQ(mods::get_base_export("test_alloc"), nullptr);
    mods::register_base_export("test_alloc", export_a);
    // A second function under a taken name: the lookup below must still find export_a.
    mods::register_base_export("test_alloc", export_b);
    mods::register_base_export("test_free", export_b);
    EXPECT_EQ(mods::get_base_export("test_alloc"), &export_a);
    EXPECT_EQ(mods::get_base_export("test_free"), &export_b);

    EXPECT_EQ(mods::get_ext_export("test_get_config_u32"), nullptr);
    mods::register_ext_export("test_get_config_u32", ext_a);
    mods::register_ext_export("test_get_config_u32", ext_b);
    EXPECT_EQ(mods::get_ext_export("test_get_config_u32"), &ext_a);
    // The two registries are separate name spaces.
    EXPECT_EQ(mods::get_base_export("test_get_config_u32"), nullptr);
    // test_alloc was registered as a base export only, so the ext table must not know it.
    EXPECT_EQ(mods::get_ext_export("test_alloc"), nullptr);
}

TEST(ModExports, NoBaseEvents) {
    EXPECT_EQ(mods::get_base_event_count(), 0u);
    // Unknown names give -1 and not 0, which would be the index of a first event.
    EXPECT_EQ(mods::get_base_event_index("on_init"), -1);
    EXPECT_EQ(mods::get_base_event_index(""), -1);
}

TEST(ModKnownIssues, TextsByReason) {
    const struct {
        // A plain int, so the rows can hold values outside the enum, such as 7 and -1, which like
        // 0 must reach the default text.
        int reason;
        const char* text;
    } cases[] = {
        {0, "Reason is unknown"},
        {1, "This mod has already been integrated into the game"},
        {2, "This version of the mod is known to cause issues. Please update it"},
        {3, "This mod is known to cause issues. Please uninstall it"},
        {7, "Reason is unknown"},
        {-1, "Reason is unknown"},
    };
    // The left side is a std::string, so this compares the text and not pointers; the reason is
    // printed to name the failing row.
    for (const auto& c : cases) EXPECT_EQ(mods::get_mod_known_issue_text(c.reason), c.text) << c.reason;
}

}  // namespace
