// Dropped files: the conversation around the installer, over a scripted installer: what is shown, which
// of finishing and cancelling happens, the overwrite question's lines, and drops during a game.
#include "config/dropped_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/page_tabs.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kilnui_fixture.hpp"
#include "platform/testing/files.hpp"
#include "widgets/prompt.hpp"

namespace kilnui {
namespace {

namespace fs = std::filesystem;
using kiln::Version;
using kiln::mods::ModInstallation;
using kiln::mods::ModInstallationBatch;

// Stages what the test scripts and records what the flow asks for.
class ScriptedInstaller : public ModInstallService {
public:
    // Replaces the whole batch with the scripted one and keeps the file list. Since staging is not
    // added to calls, an empty staged_files is how a test proves that the flow never reached the
    // installer.
    void begin_mod_installation(const std::list<fs::path>& files, ModInstallationBatch& batch) override {
        staged_files = files;
        batch = script;
    }
    // The errors are replaced by the scripted ones, so a test that leaves finish_errors empty sees
    // a batch that finished without problems.
    void finish_installation(const ModInstallationBatch&, std::vector<std::string>& errors) override {
        calls.push_back("finish");
        errors = finish_errors;
    }
    // Reports a problem on every call, so each test that cancels also covers what the flow does
    // with errors met while cancelling.
    void cancel_installation(const ModInstallationBatch&, std::vector<std::string>& errors) override {
        calls.push_back("cancel");
        errors = {"cancelling failed too"};
    }
    // Looks up by file name alone, so the folder in a staged mod_path does not matter. A package
    // without an entry gives an empty id, which stands for a file that no opened mod owns.
    std::string get_mod_id_from_path(const fs::path& package) override {
        auto it = owners.find(package.filename().string());
        return it == owners.end() ? std::string() : it->second;
    }
    std::optional<kiln::mods::ModDetails> get_details_for_mod(const std::string& mod_id) override {
        auto it = installed.find(mod_id);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    void close_all_mods() override { calls.push_back("close_all_mods"); }
    void refresh_mod_list() override { calls.push_back("refresh"); }

    // Copied into the batch at each drop, so it has to be filled in before drop_files is called.
    ModInstallationBatch script;
    std::vector<std::string> finish_errors;
    std::map<std::string, std::string> owners;  // package file name -> opened mod id
    std::map<std::string, kiln::mods::ModDetails> installed;
    std::list<fs::path> staged_files;
    // Holds the calls in the order they came, which lets one comparison check both which steps ran
    // and their sequence. The two lookups are not recorded, so asking for names and versions
    // leaves it empty.
    std::vector<std::string> calls;
};

// Builds one staged entry whose path is derived from the id: "alpha" becomes mods/alpha.kmd. The
// tests that script an owner must therefore use the key "alpha.kmd" in owners.
ModInstallation staged(const std::string& id, const std::string& name, Version version, bool overwrites) {
    ModInstallation entry;
    entry.mod_id = id;
    entry.display_name = name;
    entry.version = version;
    entry.mod_path = fs::path("mods") / (id + ".kmd");
    entry.needs_overwrite_confirmation = overwrites;
    return entry;
}

kiln::mods::ModDetails details(const std::string& id, const std::string& name, Version version) {
    kiln::mods::ModDetails d;
    d.mod_id = id;
    d.display_name = name;
    d.version = version;
    return d;
}

// Gives each test a UI with the settings modal built, an empty scripted installer and its own
// scratch folder as the app folder. The tests script the installer, call drop_files, then read the
// recorded calls and the prompt.
class DroppedFiles : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        config::registry_testing::reset();
        kiln::game_start_testing::reset();
        kiln::set_app_folder(fs::path(folder_.path()));
        init_prompts();
        // The order of creation decides the tab indices: controls becomes 0 and mods 1, the index
        // that the first test expects. Both tabs have to exist before finalize, and the modal is
        // set up last.
        config::create_controls_tab("Controls");
        config::create_mods_tab("Mods");
        config::finalize();
        config::init_modal();
    }
    void TearDown() override {
        close_prompt();
        // The started flag belongs to the process, not to the fixture. Left set by the test that
        // starts a game, it would make the drops of later tests do nothing.
        kiln::game_start_testing::reset();
        config::registry_testing::reset();
        UiTest::TearDown();
    }
    static bool prompt_shown() { return is_context_shown(get_prompt_context()); }
    // Collects the text of the whole prompt, header and buttons included, so callers search it for
    // a part instead of comparing it. Updates are processed first so that text set just before the
    // call is in the elements.
    static std::string prompt_text() {
        ContextId context = get_prompt_context();
        context.open();
        context.process_updates();
        std::string text = context.get_root_element()->get_base()->inner_text();
        context.close();
        return text;
    }
    // Sends the click straight to the button, without going through the input queue. The answer
    // runs inside process_event, which is why the tests can check the installer's calls as soon as
    // this returns.
    static void press(Button* button) {
        ContextId context = get_prompt_context();
        context.open();
        button->process_event({EventType::Click, EventClick{0, 0}});
        try_close_current_context();
    }

    platform::testing::ScratchFolder folder_{"kilnui_dropped_files"};
    ScriptedInstaller installer_;
    // Nothing has to exist at this path, because the scripted installer keeps the list without
    // touching the disk.
    const std::list<fs::path> files_{"/drop/alpha.kmd"};
};

// Without a needed overwrite the flow runs to its end inside drop_files: no answer is awaited, and
// close_all_mods is not among the calls.
TEST_F(DroppedFiles, ANewModIsInstalledWithoutAQuestionOnTheModsTab) {
    installer_.script.installations = {staged("alpha", "Alpha", {1, 0, 0, ""}, false)};
    drop_files(files_, installer_);
    EXPECT_EQ(installer_.staged_files, files_);
    EXPECT_EQ(installer_.calls, (std::vector<std::string>{"finish", "refresh"}));
    EXPECT_FALSE(prompt_shown()) << "the notice is gone and nothing asks";
    EXPECT_TRUE(is_context_shown(config::get_modal_context()));
    EXPECT_EQ(config::get_modal()->get_current_tab(), 1) << "the mods tab";
}

TEST_F(DroppedFiles, TheOverwriteQuestionNamesOldAndNewVersions) {
    struct Case {
        const char* name;
        const char* new_name;
        bool known_owner;
        const char* line;
    };
    const Case cases[] = {
        {"same name", "Alpha", true, "Alpha (1.0.0 -> 1.1.0)"},
        {"renamed", "Beta", true, "Alpha (1.0.0) -> Beta (1.1.0)"},
        {"no opened mod owns the file", "Beta", false, "? (0.0.0) -> Beta (1.1.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installer drops the calls and owners of the previous case. Otherwise the third
        // case would still find "alpha" as the owner and never reach the "?" line.
        installer_ = ScriptedInstaller{};
        installer_.script.installations = {staged("alpha", c.new_name, {1, 1, 0, ""}, true)};
        // Leaving both maps empty makes the id lookup return an empty string, and the old side of
        // the line then falls back to "?" and version 0.0.0.
        if (c.known_owner) {
            installer_.owners["alpha.kmd"] = "alpha";
            installer_.installed["alpha"] = details("alpha", "Alpha", {1, 0, 0, ""});
        }
        drop_files(files_, installer_);
        ASSERT_TRUE(prompt_shown());
        const std::string text = prompt_text();
        EXPECT_NE(text.find("Overwrite Mods?"), std::string::npos) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(get_prompt_context().get_autofocus_element(), get_prompt_cancel_button()) << "Cancel is focused";
        EXPECT_TRUE(installer_.calls.empty()) << "nothing is decided before the answer";
        press(get_prompt_confirm_button());
        // Confirming adds close_all_mods in front of the two steps of a plain install: the opened
        // mods are closed before any file is replaced.
        EXPECT_EQ(installer_.calls, (std::vector<std::string>{"close_all_mods", "finish", "refresh"}));
    }
}

TEST_F(DroppedFiles, OverwriteQuestionJoinsOneLinePerEntry) {
    // The first entry keeps its display name, so it takes the short form with both versions in one
    // pair of brackets; the second changes it and gets a bracket per name. The suffix carries its
    // own hyphen: {1, 1, 0, "-rc1"} prints as 1.1.0-rc1.
    EXPECT_EQ(overwrite_question({{"Alpha", "Alpha", "a", "a", {1, 0, 0, ""}, {1, 1, 0, "-rc1"}},
                                  {"?", "Beta", "", "b", {0, 0, 0, ""}, {2, 0, 0, ""}}}),
              "Alpha (1.0.0 -> 1.1.0-rc1)\n? (0.0.0) -> Beta (2.0.0)");
}

// The scripted cancel reports an error here, so the missing prompt shows that the error is
// dropped, not that there was none. No refresh is expected either, as the installed files did not
// change.
TEST_F(DroppedFiles, CancellingTheQuestionLeavesTheInstalledFilesAlone) {
    installer_.script.installations = {staged("alpha", "Alpha", {1, 1, 0, ""}, true)};
    drop_files(files_, installer_);
    press(get_prompt_cancel_button());
    EXPECT_EQ(installer_.calls, (std::vector<std::string>{"cancel"}));
    EXPECT_FALSE(prompt_shown()) << "cancelling stays silent, whatever it met";
}

// The batch holds both errors and a valid entry. Errors decide first, so the valid entry is
// cancelled with the rest, and the two problems appear as one text joined by a line break.
TEST_F(DroppedFiles, OneBadFileInstallsNothingAndListsTheProblems) {
    installer_.script.errors = {"broken.zip is not a valid zip or mod.", "other problem"};
    installer_.script.installations = {staged("alpha", "Alpha", {1, 0, 0, ""}, false)};
    drop_files({"/drop/alpha.kmd", "/drop/broken.zip"}, installer_);
    EXPECT_EQ(installer_.calls, (std::vector<std::string>{"cancel"})) << "not even the good one";
    ASSERT_TRUE(prompt_shown());
    const std::string text = prompt_text();
    EXPECT_NE(text.find("Error Installing Mods"), std::string::npos) << text;
    EXPECT_NE(text.find("broken.zip is not a valid zip or mod.\nother problem"), std::string::npos) << text;
}

TEST_F(DroppedFiles, ProblemsWhileFinishingAreShownAfterTheRefresh) {
    installer_.script.installations = {staged("alpha", "Alpha", {1, 0, 0, ""}, false)};
    installer_.finish_errors = {"Unable to rename alpha.kmd."};
    drop_files(files_, installer_);
    // The errors do not cut the flow short: the refresh still follows, since some of the files may
    // have been installed.
    EXPECT_EQ(installer_.calls, (std::vector<std::string>{"finish", "refresh"}));
    ASSERT_TRUE(prompt_shown()) << "a partly installed batch does not read as a success";
    const std::string text = prompt_text();
    EXPECT_NE(text.find("Error Installing Mods"), std::string::npos) << text;
    EXPECT_NE(text.find("Unable to rename alpha.kmd."), std::string::npos) << text;
}

TEST_F(DroppedFiles, DropsDuringAGameAreIgnored) {
    kiln::start_game("standin.n64", "");
    ASSERT_TRUE(kiln::is_game_started());
    installer_.script.installations = {staged("alpha", "Alpha", {1, 0, 0, ""}, false)};
    drop_files(files_, installer_);
    // An empty list shows that the check for a running game comes before staging, so there is
    // nothing to cancel afterwards.
    EXPECT_TRUE(installer_.staged_files.empty());
    EXPECT_TRUE(installer_.calls.empty());
    EXPECT_FALSE(prompt_shown());
    EXPECT_FALSE(is_context_shown(config::get_modal_context()));
}

// Before the mods page is ever built there is no menu to rescan: the real installer's package must
// still be opened at once, so that a game started now loads it and the page lists it when built.
TEST_F(DroppedFiles, AModDroppedBeforeTheModsPageIsBuiltIsOpenedAtOnce) {
    kiln::mods::ModContext context;
    kiln::mods::ModContext* previous = kiln::mods::mod_services_testing::set_mod_context(&context);
    // The same game id has to appear in three places: here, as game_id in the manifest below, and
    // in the query for the listed mods.
    context.register_mod_game("droptest");
    kiln::mods::init_mods();
    const fs::path package = folder_.path() / "alpha.kmd";
    // Written by Python's zipfile, a writer other than the library the installer reads with.
    const fs::path script = folder_.path() / "make_package.py";
    platform::testing::write_file(
        script,
        "import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w').writestr('mod.json', '{\"game_id\": "
        "\"droptest\", \"id\": \"alpha\", \"display_name\": \"Alpha\", \"version\": \"1.0.0\", "
        "\"authors\": [\"t\"], \"minimum_kiln_version\": \"0.1.0\"}')\n");
    // Needs python3 on the path. The test stops here if the script fails, since without a package
    // the later checks would say nothing about the installer.
    ASSERT_EQ(std::system(("python3 '" + script.string() + "' '" + package.string() + "'").c_str()), 0);
    // The base class itself, not the scripted one, so the package goes through real staging,
    // finishing and refreshing.
    ModInstallService service;
    ::testing::internal::CaptureStdout();
    drop_files({package}, service);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(prompt_shown()) << prompt_text();
    // The file in the mods folder proves only the copy; the listing that follows proves that the
    // mod was opened too.
    EXPECT_TRUE(fs::exists(kiln::get_mods_folder() / "alpha.kmd"));
    const std::vector<kiln::mods::ModDetails> listed = kiln::mods::get_all_mod_details("droptest");
    ASSERT_EQ(listed.size(), 1u) << "the installed mod is not opened";
    EXPECT_EQ(listed[0].mod_id, "alpha");
    // The context is a local of this test, so the services must not keep pointing at it once it is
    // destroyed.
    kiln::mods::mod_services_testing::set_mod_context(previous);
}

}  // namespace
}  // namespace kilnui
