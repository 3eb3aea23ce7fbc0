// The installer on archives written by Python's zipfile: staging, messages, finishing, cancelling.
#include "kiln/mods/mod_installer.hpp"

#include <algorithm>
#include <filesystem>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/testing/child_process.hpp"
#include "platform/testing/files.hpp"
#include "zip_fixture.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using platform::testing::file_text;
using platform::testing::ScratchFolder;
using platform::testing::write_file;
using testing::write_zip;
using testing::write_zips;
using testing::ZipArchive;
using testing::ZipEntry;
using Texts = std::vector<std::string>;

// The id and version are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes. The display name becomes "Mod " plus the id, which lets tests tell a manifest's
// name from one made out of the file name.
std::string manifest(const std::string& id, const std::string& version = "1.0.0") {
    return R"({"game_id":"hm","id":")" + id + R"(","display_name":"Mod )" + id + R"(","version":")" + version +
           R"(","authors":["a"],"minimum_kiln_version":"0.0.0"})";
}

// A mod package's bytes, made once per test through a file.
std::string mod_package(const fs::path& scratch, const std::string& id, const std::string& version = "1.0.0") {
    const fs::path path = scratch / ("package_" + id + ".zip");
    write_zip(path, {{"mod.json", manifest(id, version)}});
    const std::optional<std::string> bytes = file_text(path);
    // Removed at once, because some tests list the whole scratch folder and would find it there.
    fs::remove(path);
    return bytes.value();
}

// Every file under the folder, relative, "/"-separated, sorted.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are left out, so an empty one does not show in the set.
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return names;
}

// Gives each test its own app folder and its own ModContext. Both replace process-wide settings,
// so the earlier values are kept and put back at the end.
class ModInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        previous_app_folder = get_app_folder();
        set_app_folder(fs::path(folder / "app"));
        fs::create_directories(mods);
        fs::create_directories(in);
        previous_context = mod_services_testing::set_mod_context(&context);
    }
    void TearDown() override {
        mod_services_testing::set_mod_context(previous_context);
        set_app_folder(std::move(previous_app_folder));
    }

    // Starts from a batch that already holds an error and two records. A test that finds only its
    // own results thereby also shows that begin_mod_installation empties the batch first.
    ModInstallationBatch stage(const std::list<fs::path>& files) {
        ModInstallationBatch batch;
        batch.errors = {"stale"};
        batch.installations.resize(2);
        begin_mod_installation(files, batch);
        return batch;
    }

    // Must stay ahead of mods and in: members are initialised in declaration order, and both paths
    // are built from it.
    ScratchFolder folder{"mod_installer"};
    fs::path mods = folder / "app/mods";
    fs::path in = folder / "in";
    fs::path previous_app_folder;
    ModContext context;
    ModContext* previous_context = nullptr;
};

TEST_F(ModInstaller, NothingGivenStagesNothing) {
    const ModInstallationBatch batch = stage({});
    EXPECT_TRUE(batch.errors.empty());
    EXPECT_TRUE(batch.installations.empty());
}

TEST_F(ModInstaller, AnExtractedLibraryStopsTheWholeRun) {
    write_zip(in / "a.kmd", {{"mod.json", manifest("a")}});
    write_file(in / "b.dll", "library");
    write_file(in / "c.so", "library");
    const std::string refusal =
        "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
        "file(s) directly.";
    // The valid a.kmd comes first in the list, yet it must not be staged. b.dll is refused by the
    // fixed suffix and c.so by the native one, so this test expects a system whose libraries end
    // in .so.
    for (const fs::path& library : {in / "b.dll", in / "c.so"}) {
        const ModInstallationBatch batch = stage({in / "a.kmd", library});
        EXPECT_EQ(batch.errors, Texts{refusal}) << library;
        EXPECT_TRUE(batch.installations.empty());
    }
    EXPECT_TRUE(files_under(mods).empty());
    EXPECT_FALSE(has_dll_extension("x.DLL")) << "compared exactly";
}

TEST_F(ModInstaller, PackagesGivenAsFiles) {
    // One file for each way a package can be judged. x.KMD misses the exact extension and is
    // searched as an archive, broken.kmd has a manifest that does not parse, and Nested.lmz keeps
    // its lumo.json below the root, where it is not looked for.
    write_zips({
        {in / "x.KMD", {{"readme.txt", "no packages"}}},
        {in / "bare.kmd", {{"readme.txt", "no manifest"}}},
        {in / "broken.kmd", {{"mod.json", "{"}, {"lumo.json", "{}"}}},
        {in / "coded.lmz", {{"mod.json", manifest("coded", "2.1.0-rc")}}},
        {in / "Retro.Pack.lmz", {{"LUMO.JSON", "{}"}, {"a.png", "png"}}},
        {in / "Nested.lmz", {{"textures/lumo.json", "{}"}}},
        {in / "good.kmd", {{"mod.json", manifest("good")}}},
    });
    write_file(in / "plain.kmd", "not a zip");
    // Left from an earlier run at the path of a package that will be refused, which must clear it
    // away.
    write_file(mods / "bare.kmd.new", "stale");
    write_file(mods / "good.kmd", "installed before");

    // good.kmd is given twice. The first copy creates good.kmd.new, and the second is refused
    // because that file exists, which accounts for the last error and for the single record.
    const ModInstallationBatch batch =
        stage({in / "x.KMD", in / "plain.kmd", in / "bare.kmd", in / "broken.kmd", in / "coded.lmz",
               in / "Retro.Pack.lmz", in / "Nested.lmz", in / "good.kmd", in / "good.kmd"});
    EXPECT_EQ(batch.errors, (Texts{
                                "No mods found in x.KMD.",
                                "plain.kmd is not a valid zip or mod.",
                                (in / "bare.kmd").string() + " is not a mod.",
                                (in / "broken.kmd").string() + " is not a mod.",
                                (in / "Nested.lmz").string() + " is not a mod.",
                                "Unable to install good.kmd to mod directory.",
                            }));
    const struct {
        std::string id;
        std::string display_name;
        std::string version;
        fs::path path;
        bool overwrite;
    } expected[] = {
        {"coded", "Mod coded", "2.1.0-rc", mods / "coded.lmz", false},
        {"Retro.Pack", "Retro.Pack", "0.0.0", mods / "Retro.Pack.lmz", false},
        {"good", "Mod good", "1.0.0", mods / "good.kmd", true},
    };
    // Stops the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(batch.installations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ModInstallation& record = batch.installations[i];
        EXPECT_EQ(record.mod_id, expected[i].id);
        EXPECT_EQ(record.display_name, expected[i].display_name);
        EXPECT_EQ(record.version.to_string(), expected[i].version);
        EXPECT_EQ(record.mod_path, expected[i].path);
        EXPECT_TRUE(record.additional_files.empty());
        EXPECT_EQ(record.needs_overwrite_confirmation, expected[i].overwrite) << expected[i].id;
    }
    // The stale staged file of the package that is not a mod is gone; nothing else was replaced.
    EXPECT_EQ(files_under(mods),
              (std::set<std::string>{"Retro.Pack.lmz.new", "coded.lmz.new", "good.kmd", "good.kmd.new"}));

    std::vector<std::string> errors{"stale"};
    batch.finish_installation(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(files_under(mods), (std::set<std::string>{"Retro.Pack.lmz", "coded.lmz", "good.kmd"}));
    EXPECT_EQ(file_text(mods / "good.kmd"), file_text(in / "good.kmd")) << "replaced, no .old kept";
}

TEST_F(ModInstaller, ArchivesOfPackagesAndLibraries) {
    const std::string a = mod_package(folder, "a");
    const std::string b = mod_package(folder, "b");
    const std::string pack = [&] {
        write_zip(folder / "pack.zip", {{"lumo.json", "{}"}});
        return file_text(folder / "pack.zip").value();
    }();
    // Staging does not create folders, so pack/x.kmd can be written only because this one exists.
    // none/z.kmd in the same archive fails with "Unable to write to mod directory."
    fs::create_directories(mods / "pack");
    // Already installed, so the record for a.kmd must ask for confirmation although no a.kmd
    // exists yet.
    write_file(mods / "a.dll", "old library");
    write_file(mods / "x.kmd.new", "stale staged file");
    // Entry order matters here: in two.zip the first package, a.kmd, gets a.dll, while in
    // second_owns.zip the broken package is passed over and b2.kmd gets the c.dll that precedes
    // it. A .lmz owns no library, so y.dll is dropped without a message.
    write_zips({
        {in / "two.zip", {{"a.kmd", a}, {"b.kmd", b}, {"a.dll", "new library"}, {"docs/", ""}}},
        {in / "second_owns.zip", {{"broken.kmd", "not a zip"}, {"c.dll", "lib"}, {"b2.kmd", b}}},
        {in / "only_dll.zip", {{"x.dll", "lib"}}},
        {in / "texture.zip", {{"p.lmz", pack}, {"y.dll", "lib"}}},
        {in / "failing.zip", {{"bad.kmd", "not a zip"}}},
        {in / "folders.zip", {{"pack/x.kmd", b}, {"none/z.kmd", b}}},
        {in / "stale.zip", {{"x.kmd", a}}},
    });
    const ModInstallationBatch batch =
        stage({in / "two.zip", in / "second_owns.zip", in / "only_dll.zip", in / "texture.zip", in / "failing.zip",
               in / "folders.zip", in / "stale.zip"});
    // Messages follow the order of the files given. The failing archives report their broken
    // package alone and not "No mods found" as well.
    EXPECT_EQ(batch.errors, (Texts{
                                "Invalid mod (broken.kmd) in second_owns.zip.",
                                "No mods found in only_dll.zip.",
                                "Invalid mod (bad.kmd) in failing.zip.",
                                "Unable to write to mod directory.",
                            }));
    const struct {
        std::string id;
        std::string version;
        fs::path path;
        std::list<fs::path> libraries;
        bool overwrite;
    } expected[] = {
        {"a", "1.0.0", mods / "a.kmd", {mods / "a.dll"}, true},   {"b", "1.0.0", mods / "b.kmd", {}, false},
        {"b", "1.0.0", mods / "b2.kmd", {mods / "c.dll"}, false}, {"p", "-1.-1.-1", mods / "p.lmz", {}, false},
        {"b", "1.0.0", mods / "pack/x.kmd", {}, false},           {"a", "1.0.0", mods / "x.kmd", {}, false},
    };
    ASSERT_EQ(batch.installations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ModInstallation& record = batch.installations[i];
        EXPECT_EQ(record.mod_id, expected[i].id) << i;
        EXPECT_EQ(record.version.to_string(), expected[i].version) << i;
        EXPECT_EQ(record.mod_path, expected[i].path) << i;
        EXPECT_EQ(record.additional_files, expected[i].libraries) << i;
        EXPECT_EQ(record.needs_overwrite_confirmation, expected[i].overwrite) << i;
    }
    // x.dll.new and y.dll.new are missing because libraries without an owner are removed again
    // before staging ends.
    EXPECT_EQ(files_under(mods), (std::set<std::string>{"a.dll", "a.dll.new", "a.kmd.new", "b.kmd.new", "b2.kmd.new",
                                                        "c.dll.new", "p.lmz.new", "pack/x.kmd.new", "x.kmd.new"}));
    EXPECT_EQ(file_text(mods / "x.kmd.new"), a) << "an archive entry overwrites a stale staged file";

    std::vector<std::string> errors{"stale"};
    batch.cancel_installation(errors);
    EXPECT_TRUE(errors.empty());
    // Cancelling leaves the installed a.dll. The folder pack stays too, though files_under does
    // not list it, and the next staging needs it.
    EXPECT_EQ(files_under(mods), (std::set<std::string>{"a.dll"}));

    // Staged again and finished: the library goes with its mod, the package into its folder.
    const ModInstallationBatch again = stage({in / "two.zip", in / "folders.zip"});
    // Replaces the errors of the earlier call with those of the renames alone; the message about
    // none/z.kmd is in again.errors.
    again.finish_installation(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(files_under(mods), (std::set<std::string>{"a.dll", "a.kmd", "b.kmd", "pack/x.kmd"}));
    EXPECT_EQ(file_text(mods / "a.dll"), "new library");
}

// A zipped sound pack holds its description and its sounds, no packages: the mods folder opens it as a
// mod through the zip container type the host registers, so the installer copies it whole under the
// name the folder scan gives it. A zip without the content in its root, or with a broken manifest, is
// still no mod, and an extension the folder scan skips (it matches case) is not taken either.
TEST_F(ModInstaller, AnArchiveTheModsFolderTakesAsAModIsCopiedWhole) {
    // Other tests register no container type, so there a plain zip is never a mod by itself. The
    // false below means that this type needs no manifest, which lets tone.zip pass without one.
    const ModContentTypeId sound_pack = context.register_content_type({"hmcf_audio.json"});
    ASSERT_TRUE(context.register_container_type("zip", {sound_pack}, false));
    // named.zip takes its id and version from its manifest, tone.zip takes its id from the file
    // name. broken.zip has the right content, but its unreadable manifest still rules it out.
    write_zips({
        {in / "tone.zip", {{"hmcf_audio.json", "{}"}, {"sfx/BANK_00_INSTR_0001.wav", "RIFF"}}},
        {in / "named.zip", {{"mod.json", manifest("named", "1.2.0")}, {"hmcf_audio.json", "{}"}}},
        {in / "broken.zip", {{"mod.json", "{"}, {"hmcf_audio.json", "{}"}}},
        {in / "loose.zip", {{"sfx/BANK_00_INSTR_0001.wav", "RIFF"}}},
        {in / "nested.zip", {{"pack/hmcf_audio.json", "{}"}}},
        {in / "upper.ZIP", {{"hmcf_audio.json", "{}"}}},
    });
    write_file(mods / "named.zip", "installed before");
    const ModInstallationBatch batch = stage(
        {in / "tone.zip", in / "named.zip", in / "broken.zip", in / "loose.zip", in / "nested.zip", in / "upper.ZIP"});
    EXPECT_EQ(batch.errors, (Texts{"No mods found in broken.zip.", "No mods found in loose.zip.",
                                   "No mods found in nested.zip.", "No mods found in upper.ZIP."}));
    const struct {
        std::string id;
        std::string version;
        fs::path path;
        bool overwrite;
    } expected[] = {{"tone", "0.0.0", mods / "tone.zip", false}, {"named", "1.2.0", mods / "named.zip", true}};
    ASSERT_EQ(batch.installations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ModInstallation& record = batch.installations[i];
        EXPECT_EQ(record.mod_id, expected[i].id) << i;
        EXPECT_EQ(record.display_name, i == 0 ? "tone" : "Mod named") << i;
        EXPECT_EQ(record.version.to_string(), expected[i].version) << i;
        EXPECT_EQ(record.mod_path, expected[i].path) << i;
        EXPECT_EQ(record.needs_overwrite_confirmation, expected[i].overwrite) << i;
    }

    std::vector<std::string> errors;
    batch.finish_installation(errors);
    EXPECT_TRUE(errors.empty());
    // The archive is installed byte for byte and not unpacked.
    EXPECT_EQ(file_text(mods / "tone.zip"), file_text(in / "tone.zip"));
    context.open_mods_folder(mods);
    // The scan has to arrive at the id the installer recorded, the file name without .zip.
    const std::optional<ModDetails> tone = context.get_details_for_mod("tone");
    ASSERT_TRUE(tone.has_value()) << "the folder scan opens what was installed, under the installed id";
}

TEST_F(ModInstaller, EntriesThatWouldLeaveTheModsFolderAreSkipped) {
    const std::string a = mod_package(folder, "a");
    // The same valid package under each name, so only the name can be the reason for leaving it
    // out.
    write_zip(in / "climbing.zip", {
                                       {"../up.kmd", a},
                                       {"/tmp/absolute.kmd", a},
                                       {"..\\back.kmd", a},
                                       {"sub\\..\\..\\deep.kmd", a},
                                       {"C:\\drive.kmd", a},
                                       {"C:relative.kmd", a},
                                       {"\\\\server\\share.kmd", a},
                                       {"../lib.dll", "lib"},
                                   });
    const ModInstallationBatch batch = stage({in / "climbing.zip"});
    // Unsafe names are skipped without a message and do not count as packages seen, so the archive
    // ends up as one without mods.
    EXPECT_EQ(batch.errors, Texts{"No mods found in climbing.zip."});
    EXPECT_TRUE(batch.installations.empty());
    // Lists the whole scratch folder and not just mods, since ../up.kmd would land in app, one
    // level above.
    EXPECT_EQ(files_under(folder), (std::set<std::string>{"in/climbing.zip"}));

    // Backslash names are judged alike on each system: pack\x.kmd is accepted, while ..\x.kmd is
    // refused even where a backslash is an ordinary character.
    const struct {
        const char* name;
        bool safe;
    } names[] = {
        {"x.kmd", true},      {"pack/x.kmd", true},     {"a..b.kmd", true},   {"pack\\x.kmd", true},
        {"..", false},        {"../x.kmd", false},      {"a/../../x", false}, {"a\\..\\..\\x", false},
        {"..\\x.kmd", false}, {"/x.kmd", false},        {"\\x.kmd", false},   {"C:x.kmd", false},
        {"C:/x.kmd", false},  {"\\\\server\\x", false}, {"", false},          {"a/..", false},
    };
    for (const auto& row : names) EXPECT_EQ(is_safe_archive_entry_name(row.name), row.safe) << row.name;
}

TEST_F(ModInstaller, AnEntryNameThatIsNotUtf8IsSkippedWithItsIndex) {
    const std::string a = mod_package(folder, "a");
    write_zip(in / "names.zip", {{"good.kmd", a}, {"bad#name.kmd", a}});
    // Python writes names as text; the raw byte goes in afterwards, where the name is stored twice.
    std::string bytes = file_text(in / "names.zip").value();
    // The new byte takes the place of the '#', three bytes into the match, so the length and all
    // offsets in the zip stay valid. It also breaks the match, so searching again from the same
    // position moves on to the next copy.
    for (size_t at = bytes.find("bad#name"); at != std::string::npos; at = bytes.find("bad#name", at)) {
        bytes[at + 3] = '\xff';
    }
    write_file(in / "names.zip", bytes);
    const ModInstallationBatch batch = stage({in / "names.zip"});
    // Entries are counted from zero, and the raw name is left out of the message. The valid entry
    // before it is still staged.
    EXPECT_EQ(batch.errors, Texts{"Skipping entry 1 of names.zip: its name is not valid UTF-8."});
    ASSERT_EQ(batch.installations.size(), 1u);
    EXPECT_EQ(batch.installations[0].mod_path, mods / "good.kmd");
}

TEST_F(ModInstaller, KnownIssuesRefuseTheirPackages) {
    // The issue covers versions by comparison: 1.1.9 is refused and 1.2.1 goes through. The entry
    // for Retro applies to the mod as a whole, so its 0.0.0 is refused too.
    mod_context_testing::set_known_issue(context, "old", {ModKnownIssueVersionCausesIssues, {1, 2, 0, ""}});
    mod_context_testing::set_known_issue(context, "Retro", {ModKnownIssueModCausesIssues, {-1, -1, -1, ""}});
    write_zips({
        {in / "old.kmd", {{"mod.json", manifest("old", "1.1.9")}}},
        {in / "new.kmd", {{"mod.json", manifest("old", "1.2.1")}}},
        {in / "Retro.lmz", {{"lumo.json", "{}"}}},
    });
    // The same package under another file name: the refusal goes by the id in the manifest, the
    // message by the entry's name.
    write_zip(in / "bundle.zip", {{"inner.kmd", file_text(in / "old.kmd").value()}});
    const ModInstallationBatch batch = stage({in / "old.kmd", in / "new.kmd", in / "Retro.lmz", in / "bundle.zip"});
    EXPECT_EQ(
        batch.errors,
        (Texts{
            "Ignoring old.kmd for installation. This version of the mod is known to cause issues. Please update it",
            "Ignoring Retro.lmz for installation. This mod is known to cause issues. Please uninstall it",
            "Ignoring inner.kmd for installation. This version of the mod is known to cause issues. Please "
            "update it",
        }));
    ASSERT_EQ(batch.installations.size(), 1u);
    EXPECT_EQ(batch.installations[0].version.to_string(), "1.2.1");
    // inner.kmd had to be extracted before its id could be read, so its staged file must be gone
    // again. The packages given as files are refused before they are copied.
    EXPECT_EQ(files_under(mods), (std::set<std::string>{"new.kmd.new"}));
}

// Root may rename anything, so the refusing folder is tried by an ordinary user in a child.
TEST_F(ModInstaller, AModsFolderThatRefusesRenamesKeepsTheOldFile) {
    write_zip(in / "x.kmd", {{"mod.json", manifest("x")}});
    write_file(mods / "x.kmd", "old");
    const ModInstallationBatch batch = stage({in / "x.kmd"});
    ASSERT_TRUE(batch.errors.empty());
    // The child runs as another user when the test runs as root, so each folder on the way to mods
    // must let others in.
    for (const fs::path& path : {folder.path(), folder / "app", mods}) {
        fs::permissions(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    // Renaming a file needs write permission on its folder, not on the file, so this makes the
    // first rename of the commit fail.
    fs::permissions(mods, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto child = kiln::testing::run_in_child([&] {
        if (!kiln::testing::give_up_root()) _exit(2);
        std::vector<std::string> errors;
        batch.finish_installation(errors);
        // _exit ends the child without running destructors or exit handlers, so the child does not
        // clean up the scratch folder the parent still uses. The code carries the result back.
        _exit(errors == Texts{"Unable to rename x.kmd."} ? 0 : 3);
    });
    // Write permission comes back before the checks, so the scratch folder can be emptied even if
    // one of them ends the test.
    fs::permissions(mods, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << "3: another message, 2: could not give up root";
    // Moving the old file to .old was the step that failed, so it never left its place and no
    // backup exists.
    EXPECT_EQ(file_text(mods / "x.kmd"), "old");
    EXPECT_FALSE(fs::exists(mods / "x.kmd.old"));
}

TEST_F(ModInstaller, ChunksAreWrittenAtTheirOffsets) {
    std::stringstream out;
    EXPECT_EQ(write_entry_chunk(&out, 0, "abcd", 4), 4u);
    // Starts inside the first chunk, so "XY" replaces "cd"; appending would have given "abcdXY".
    EXPECT_EQ(write_entry_chunk(&out, 2, "XY", 2), 2u);
    EXPECT_EQ(out.str(), "abXY");
    std::stringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(write_entry_chunk(&broken, 0, "abcd", 4), 0u);
}

}  // namespace
}  // namespace kiln::mods
