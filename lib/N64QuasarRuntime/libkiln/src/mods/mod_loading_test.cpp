// Loading the enabled mods for a game start: selection, the ROM patch, dependency checks, the refusal
// of mod code, and unmet optional dependencies.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_dependencies.hpp"
#include "kiln/version.hpp"
#include "mod_patch_fixture.hpp"
#include "platform/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using platform::testing::write_file;
using testing::bps_patch;

// Tests fill this by position, as in {"c", "1.0.0", "", "", false, "other"}, so the order of the
// fields is part of how it is used. Reordering them would silently move values into the wrong
// manifest keys.
struct ModText {
    std::string id;
    std::string version = "1.0.0";
    std::string dependencies;  // JSON array members
    std::string optional_dependencies;
    bool custom_gamemode = false;
    std::string game = "hm";
};

// Pastes the fields into JSON without escaping. The dependency lists must arrive as already
// quoted, comma-separated members: "x:1.2.0","y:2.0.0" becomes a two-element array, and an empty
// string becomes [].
std::string manifest(const ModText& m) {
    return R"({"game_id":")" + m.game + R"(","id":")" + m.id + R"(","display_name":"Mod )" + m.id + R"(","version":")" +
           m.version + R"(","authors":["a"],"minimum_kiln_version":"0.1.0","dependencies":[)" + m.dependencies +
           R"(],"optional_dependencies":[)" + m.optional_dependencies + R"(],"custom_gamemode":)" +
           (m.custom_gamemode ? "true" : "false") + "}";
}

class Loader : public ModContext {
public:
    using ModContext::loaded_mod_indices;
    using ModContext::opened_mods;
    // Throws std::out_of_range for an id that was not opened, which fails the test rather than
    // creating an entry.
    ModHandle& handle(const std::string& id) { return opened_mods.at(mod_id_to_index.at(id)); }

protected:
    // Does nothing, so enabling or reordering mods in a test posts no save.
    void post_save_request(ModConfigQueueEntry) override {}
};

class ModLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be at least the 0.1.0 that manifest() writes as the minimum, or every mod built by
        // add() would be refused.
        set_project_version(Version{0, 1, 11, ""});
        context.register_mod_game("hm");
        context.register_mod_game("other");
        game.mod_game_id = "hm";
        // The ROM is held outside the context, so it is set again for each test; otherwise one
        // test's patched image would reach the next.
        set_rom_contents(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    }
    // With code set, only the symbol file is written, without a binary, so such a mod is expected
    // to fail. An empty patch writes no patch.bps.
    void add(const std::string& folder_name, const ModText& m, const std::string& patch = "", bool code = false) {
        write_file(folder / folder_name / "mod.json", manifest(m));
        if (!patch.empty()) write_file(folder / folder_name / "patch.bps", patch);
        if (code) write_file(folder / folder_name / "mod_syms.bin", "N64KSYMS");
    }
    // Opens the folder and enables what the manifests enable by default.
    void open() {
        ::testing::internal::CaptureStdout();
        context.open_mods_folder(folder);
        ::testing::internal::GetCapturedStdout();
        context.apply_saved_mod_list();
    }
    // The null rdram is enough because no test here gets as far as placing mod code. The RAM count
    // starts at -1, so finding 0 afterwards proves that load_mods wrote it, on failed loads too.
    std::vector<ModLoadErrorDetails> load(const std::string& mode = "") {
        ::testing::internal::CaptureStdout();
        int32_t ram = -1;
        std::vector<ModLoadErrorDetails> errors = context.load_mods(game, mode, nullptr, 0x81000000, ram);
        output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ram, 0);
        return errors;
    }

    // Declared before the context, so it is destroyed after it and the mods' files outlive the
    // context that opened them.
    ScratchFolder folder{"mod_loading"};
    Loader context;
    GameEntry game{};
    std::string output;
};

// One line per error: mod id, numeric ModLoadError, parameter. A successful load gives "", and an
// empty parameter still leaves the space before the line break, as in "nowhere 1 \n".
std::string describe(const std::vector<ModLoadErrorDetails>& errors) {
    std::string text;
    for (const ModLoadErrorDetails& e : errors) {
        text += e.mod_id + " " + std::to_string(static_cast<int>(e.error)) + " " + e.error_param + "\n";
    }
    return text;
}

TEST_F(ModLoading, AnUnknownGameGivesOneErrorAndSelectsNothing) {
    add("a", {"a"});
    open();
    game.mod_game_id = "nowhere";
    EXPECT_EQ(describe(load()), "nowhere 1 \n");
    EXPECT_EQ(output, "");
}

TEST_F(ModLoading, EnabledModsOfTheGameAreSelectedInModIndexOrder) {
    add("a", {"a"});
    add("b", {"b"});
    add("c", {"c", "1.0.0", "", "", false, "other"});
    add("d", {"d"});
    open();
    context.enable_mod("d", false, false);
    context.set_mod_index("", "b", 0);  // the load order does not change what is selected, or its order
    EXPECT_EQ(describe(load()), "");
    // "c" belongs to the other game and "d" was disabled, so neither is announced.
    EXPECT_EQ(output, "Loading mod a\nLoading mod b\n");
    EXPECT_EQ(context.loaded_mod_indices.size(), 2u);
}

TEST_F(ModLoading, ACustomGameModeModLoadsOnlyForItsOwnMode) {
    add("a", {"a"});
    add("mode", {"mode", "1.0.0", "", "", true});
    open();
    EXPECT_EQ(describe(load("other_mode")), "");
    EXPECT_EQ(output, "Loading mod a\n");
    // load_mods does not empty loaded_mod_indices itself, so unloading keeps the first selection
    // out of the second load.
    context.unload_mods();
    EXPECT_EQ(describe(load("mode")), "");
    EXPECT_EQ(output, "Loading mod a\nLoading mod mode\n");
}

TEST_F(ModLoading, RequiredDependenciesAreCheckedForEveryModBeforeTheLoadFails) {
    // Versions compare by number: 1.10.0 meets 1.2.0, though as text it would sort lower, while
    // 1.9.9 falls short of 2.0.0.
    add("a", {"a", "1.0.0", R"("x:1.2.0","y:2.0.0")"});
    // Release 1.0.0 satisfies the pre-release 1.0.0-beta, and an entry without a version still
    // requires the mod to be present.
    add("b", {"b", "1.0.0", R"("z:1.0.0","beta:1.0.0-beta","missing")"});
    add("beta", {"beta"});
    add("mode", {"z", "1.0.0", "", "", true});  // enabled, but for another game mode
    add("x", {"x", "1.10.0"});
    add("y", {"y", "1.9.9"});
    open();
    EXPECT_EQ(describe(load()),
              "a 4 requires mod \"y\" 2.0.0, got 1.9.9\n"
              "b 3 z\n"
              "b 3 missing\n");
    // The failed load unloaded: nothing counts as loaded any more.
    EXPECT_TRUE(context.loaded_mod_indices.empty());
    EXPECT_EQ(context.get_dependency_status(0, "x"), 2);
}

// A required dependency locks both ends, "b" and "c". An optional one locks only the mod that
// declares it: "a" loses its flag and "o" keeps it.
TEST_F(ModLoading, ModsInADependencyCanNoLongerBeToggledButOptionalOnesKeepTheirFlag) {
    add("a", {"a", "1.0.0", "", R"("o")"});
    add("b", {"b", "1.0.0", R"("c")"});
    add("c", {"c"});
    add("o", {"o"});
    open();
    EXPECT_EQ(describe(load()), "");
    EXPECT_FALSE(context.handle("a").runtime_toggleable);
    EXPECT_FALSE(context.handle("b").runtime_toggleable);
    EXPECT_FALSE(context.handle("c").runtime_toggleable);
    EXPECT_TRUE(context.handle("o").runtime_toggleable);
    EXPECT_EQ(context.get_dependency_status(1, "c"), 0);
}

TEST_F(ModLoading, OneRomPatchIsAppliedAndASecondOneConflicts) {
    // The patch keeps the first four of the eight bytes and replaces the rest with HACK.
    add("a", {"a"}, bps_patch(8, 4, "HACK"));
    open();
    EXPECT_EQ(describe(load()), "");
    const std::span<const uint8_t> rom = get_rom();
    EXPECT_EQ(std::string(rom.begin(), rom.end()), std::string("\1\2\3\4HACK"));
    context.unload_mods();

    add("b", {"b"}, bps_patch(8, 4, "MORE"));
    open();
    // The error goes to the later mod in index order and names the earlier one by its display
    // name. The conflict is found before any ROM edit of this load is applied.
    EXPECT_EQ(describe(load()), "b 6 conflicts with Mod a\n");
}

TEST_F(ModLoading, APatchForAnotherImageIsInvalidAndChangesNothing) {
    // Made for a nine-byte image, while the fixture's ROM has eight.
    add("a", {"a"}, bps_patch(9, 4, "HACK"));
    open();
    EXPECT_EQ(describe(load()), "a 7 \n");
    const std::span<const uint8_t> rom = get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Activation errors are collected over the whole selection, so one load reports both mods.
TEST_F(ModLoading, BrokenCodeModsAreNamedWithTheirFaults) {
    add("a", {"a"});
    add("code", {"code"}, "", true);  // a symbol file only
    write_file(folder / "garbage" / "mod.json", manifest({"garbage"}));
    write_file(folder / "garbage" / "mod_syms.bin", "N64KSYMS\x01\x00\x00\x00junk");
    // With a binary present, the load gets past the missing-binary error and reports the symbol
    // file instead.
    write_file(folder / "garbage" / "mod_binary.bin", "1234");
    write_file(folder / "no_syms" / "mod.json", manifest({"no_syms"}));
    write_file(folder / "no_syms" / "mod_binary.bin", "1234");
    open();
    // "no_syms" has no symbol file, so nothing marks it as a code mod.
    EXPECT_EQ(describe(load()),
              "code 5 Mod has a symbol file but no binary file\n"
              "garbage 5 Failed to parse mod symbol file\n");
}

TEST_F(ModLoading, AModNeedingANewerProgramFails) {
    // Written by hand because ModText has no field for the minimum version. The error's parameter
    // is the version the mod asks for, 9.0.0, against the fixture's 0.1.11.
    write_file(folder / "new" / "mod.json",
               R"({"game_id":"hm","id":"new","display_name":"N","version":"1.0.0","authors":["a"],)"
               R"("minimum_kiln_version":"9.0.0"})");
    open();
    EXPECT_EQ(describe(load()), "new 2 9.0.0\n");
}

// The import's names come from the symbols loading reads; the stand-in answers for them.
class ImportNames : public ModContext {
public:
    std::string get_mod_id(size_t) override { return "x"; }
    std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index) override {
        // Answers for one pair only, so if the handler unpacked its argument wrongly, the names
        // would be empty and the expected message would not match.
        return mod_index == 3 && import_index == 7 ? std::pair<std::string, std::string>{"y", "f"}
                                                   : std::pair<std::string, std::string>{};
    }
};

TEST(UnmetDependencyDeathTest, CallingAnImportOfAMissingOptionalDependencyEndsTheProgram) {
    ImportNames context;
    // The context lives on this test's stack, so the previous one has to be put back before
    // returning.
    ModContext* previous = mod_services_testing::set_mod_context(&context);
    // The last argument packs the import index in the upper 32 bits and the mod index in the
    // lower: import 7 of mod 3. The 64-bit type is needed before the shift. The call exits in a
    // child process, so the test itself carries on.
    EXPECT_EXIT(unmet_dependency_handler(nullptr, nullptr, (uint64_t{7} << 32) | 3), ::testing::ExitedWithCode(1),
                "Fatal error in mod \"x\": Called function \"f\" in unmet optional dependency \"y\".\n"
                "(.|\n)*Function unmet_dependency_handler");
    mod_services_testing::set_mod_context(previous);
}

}  // namespace
}  // namespace kiln::mods
