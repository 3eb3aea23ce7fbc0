// Configuration files: layouts, round trips, backup fallback, damaged files and failed writes.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/config.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/config.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/version.hpp"

namespace {

namespace fs = std::filesystem;
using kiln::config::Config;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;
using kiln::testing::add_every_kind;
using nlohmann::json;
using ::testing::HasSubstr;
using kiln::testing::file_text;
using kiln::testing::write_file;

// The initializers repeat the values that add_every_kind declares, so an empty `{}` stands for a
// configuration with nothing changed. Tests also fill it by position, which makes the member order
// (quality, speed, volume, nick, vsync) part of its use. Members are OptionValue rather than plain
// types so that a comparison checks the stored alternative too: a 5.0 in "quality" would not equal
// uint32_t{5}.
struct Defaults {
    OptionValue quality = uint32_t{5};
    OptionValue speed = 2.5;
    OptionValue volume = 80.0;
    OptionValue nick = std::string("player");
    OptionValue vsync = true;
};

// Reads with get_option_value, so it sees applied values and not pending ones. EXPECT lets one run
// report every option that differs instead of stopping at the first.
void expect_values(const Config& config, const Defaults& v) {
    EXPECT_EQ(config.get_option_value("quality"), v.quality);
    EXPECT_EQ(config.get_option_value("speed"), v.speed);
    EXPECT_EQ(config.get_option_value("volume"), v.volume);
    EXPECT_EQ(config.get_option_value("nick"), v.nick);
    EXPECT_EQ(config.get_option_value("vsync"), v.vsync);
}

// A file that can't be read makes value() throw, and damaged text makes parse throw; either way
// the calling test fails instead of comparing against an empty document.
json read_json(const fs::path& path) { return json::parse(file_text(path).value()); }

// Runs `body` in a child process; true when it returned true there.
template <typename F>
bool in_child(F body) {
    // The verdict leaves the child only as an exit code, so `body` must return its result; a
    // failed EXPECT inside it would not reach the parent's test. _exit skips destructors and exit
    // handlers, which keeps the child from running cleanup that belongs to the parent.
    const auto child = kiln::testing::run_in_child([&] { _exit(body() ? 0 : 1); });
    // A child that ended in another way than exiting counts as false, whatever its exit code field
    // holds.
    return child.exited && child.exit_code == 0;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own scratch folder
// and no file carries over to the next.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Saving does not create this folder: a mod configuration's write fails when it is
        // missing.
        fs::create_directories(folder_ / "mod_config");
        // The app folder is set through a free function and is not tied to one Config, so it must
        // point at this test's folder before the first load or save.
        kiln::set_app_folder(fs::path(folder_));
    }

    // Program configurations lie directly in the app folder, which is what this builds; tests of
    // mod configurations spell out the "mod_config" subfolder themselves.
    fs::path file(const std::string& name) const { return folder_ / name; }

    kiln::testing::ScratchFolder folder_{"kiln_config"};
};

TEST_F(ConfigFile, ConfigFolderIsTheAppFolder) {
    EXPECT_EQ(kiln::config::get_config_folder(false), folder_);
    EXPECT_EQ(kiln::config::get_config_folder(true), folder_ / "mod_config");
}

// Each value set here differs from its default, so what the second configuration holds after
// loading can only have come from the file.
TEST_F(ConfigFile, EveryKindRoundTripsThroughTheFile) {
    Config config("General", "general", false);
    add_every_kind(config);
    config.set_option_value("quality", uint32_t{7});
    config.set_option_value("speed", -3.7);
    config.set_option_value("volume", 35.0);
    config.set_option_value("nick", std::string("Ünïcode \"quoted\""));
    config.set_option_value("vsync", false);
    ASSERT_TRUE(config.save_config());

    const json stored = read_json(file("general.json"));
    // The enumeration is stored by its key and not by its number: value 7 appears as "high".
    EXPECT_EQ(stored, json::parse(R"({"nick": "Ünïcode \"quoted\"", "quality": "high", "speed": -3.7,
                                      "vsync": false, "volume": 35})"));
    // The JSON library treats 35 and 35.0 as equal, so the comparison above can't tell the two
    // forms apart. Precision 0 has to give an integer in the file.
    EXPECT_TRUE(stored["volume"].is_number_integer());
    // Members sorted by key, indented by four spaces.
    EXPECT_THAT(file_text(file("general.json")).value_or(""), HasSubstr("{\n    \"nick\""));

    Config reread("General", "general", false);
    add_every_kind(reread);
    // The empty argument means no validator, so the document is taken without a check of its
    // header.
    ASSERT_TRUE(reread.load_config({}));
    expect_values(reread, {uint32_t{7}, -3.7, 35.0, std::string("Ünïcode \"quoted\""), false});
}

TEST_F(ConfigFile, NumbersWithoutDecimalsAreWrittenTruncated) {
    Config config("General", "general", false);
    config.add_number_option("whole", "", "", -100, 100, 1, 0, false, 0, false);
    config.add_number_option("tenths", "", "", -100, 100, 0.1, 1, false, 0, false);
    // Truncation goes toward zero. -2.9 becomes -2, where rounding down would give -3, and 2.9
    // becomes 2, where rounding to nearest would give 3.
    const std::vector<std::pair<double, double>> whole = {{2.9, 2}, {-2.9, -2}, {0.5, 0}};
    for (const auto& [value, written] : whole) {
        config.set_option_value("whole", value);
        config.set_option_value("tenths", 2.5);
        ASSERT_TRUE(config.save_config());
        const json stored = read_json(file("general.json"));
        EXPECT_TRUE(stored["whole"].is_number_integer());
        EXPECT_EQ(stored["whole"].get<double>(), written) << value;
        // Precision 1 keeps the decimals: 2.5 is stored as a floating-point number, although it is
        // saved in the same pass as the truncated option.
        EXPECT_TRUE(stored["tenths"].is_number_float());
        EXPECT_EQ(stored["tenths"].get<double>(), 2.5);
    }
}

TEST_F(ConfigFile, EnumKeysMatchIgnoringAsciiCaseOnly) {
    struct Case {
        // Raw JSON text that is pasted in as the member's value, so string cases carry their own
        // quotes and the bare 7 stays a number.
        const char* stored;
        uint32_t expected;
    };
    // Only the letters A to Z are folded. The dotless ı does not match i, a trailing space is not
    // trimmed, and the number 7 is refused even though it is the value behind "high". Refused
    // entries give the default 5, and the load still succeeds.
    for (const Case& c : {Case{"\"HIGH\"", 7}, Case{"\"Low\"", 0}, Case{"\"hıgh\"", 5}, Case{"\"high \"", 5},
                          Case{"7", 5}, Case{"\"\"", 5}}) {
        write_file(file("general.json"), std::string("{\"quality\": ") + c.stored + "}");
        // A new object for each case starts at the default again, so a 7 read in one case can't
        // hide a refusal in the next.
        Config config("General", "general", false);
        add_every_kind(config);
        ASSERT_TRUE(config.load_config({}));
        EXPECT_EQ(config.get_option_value("quality"), OptionValue(c.expected)) << c.stored;
    }
}

TEST_F(ConfigFile, EnumValueWithoutKeyIsLeftOutAndReadsBackAsDefault) {
    Config config("General", "general", false);
    add_every_kind(config);
    // The setter takes 3 although no key belongs to it; the gap shows only on saving, where the
    // member is left out. Reading then finds nothing for "quality" and gives 5, so this value does
    // not survive a round trip.
    config.set_option_value("quality", uint32_t{3});
    ASSERT_TRUE(config.save_config());
    EXPECT_FALSE(read_json(file("general.json")).contains("quality"));

    Config reread("General", "general", false);
    add_every_kind(reread);
    ASSERT_TRUE(reread.load_config({}));
    EXPECT_EQ(reread.get_option_value("quality"), OptionValue(uint32_t{5}));
}

TEST_F(ConfigFile, SurplusMembersAreIgnoredAndDroppedAtTheNextSave) {
    write_file(file("general.json"), R"({"vsync": false, "retired_option": 12, "quality": "low"})");
    Config config("General", "general", false);
    add_every_kind(config);
    ASSERT_TRUE(config.load_config({}));
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
    // The document is built from the declared options and not from what was loaded, so a member
    // without an option is lost here, while "quality" keeps the value read from the file.
    ASSERT_TRUE(config.save_config());
    const json stored = read_json(file("general.json"));
    EXPECT_FALSE(stored.contains("retired_option"));
    EXPECT_EQ(stored["quality"], "low");
}

TEST_F(ConfigFile, LoadRunsEveryCallbackWithLoadContextThenLoadedCallback) {
    write_file(file("graphics.json"), R"({"vsync": false, "quality": "high"})");
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    // The trigger is the value stored in the file and not the default, so "speed" (index 1)
    // becomes disabled only if the load evaluates dependencies with the newly read values.
    config.add_option_dependency("speed", "vsync", {OptionValue(false)});
    // With confirmation this changes only the pending value. "nick" is absent from the file, so
    // the load must put both its current and its pending value back to "player".
    config.set_option_value("nick", std::string("pending"));  // discarded by the load

    std::vector<std::string> events;
    for (const char* id : {"quality", "speed", "vsync"}) {
        // `id` is captured by copy because the loop variable is gone by the time the load runs the
        // callback. New and old value are equal in the Load context: a load announces the state
        // and not a change.
        config.add_option_change_callback(id, [&, id](OptionValue n, OptionValue o, OptionChangeContext c) {
            EXPECT_EQ(n, o);
            EXPECT_EQ(c, OptionChangeContext::Load);
            events.push_back(id);
        });
    }
    config.loaded_callback = [&] {
        // Dependencies are already evaluated when the owner hears of the load.
        EXPECT_TRUE(config.is_option_disabled(1));
        events.push_back("loaded");
    };
    ASSERT_TRUE(config.load_config({}));
    // Every callback runs, also for values equal to the default.
    EXPECT_THAT(events, ::testing::ElementsAre("quality", "speed", "vsync", "loaded"));
    // After a load the pending values are a copy of the current ones, so an apply that follows has
    // nothing left to change.
    EXPECT_EQ(config.temp_values, config.values);
    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_TRUE(config.option_updates.empty());
    EXPECT_EQ(config.get_option_value("quality"), OptionValue(uint32_t{7}));
    EXPECT_EQ(config.get_option_value("nick"), OptionValue(std::string("player")));
}

TEST_F(ConfigFile, SaveAppliesPendingValuesBeforeWriting) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    std::vector<OptionChangeContext> contexts;
    config.add_option_change_callback("vsync",
                                      [&](OptionValue, OptionValue, OptionChangeContext c) { contexts.push_back(c); });
    int saved = 0;
    config.saved_callback = [&] {
        // The owner sees the applied values when told of the write.
        EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
        saved++;
    };
    config.set_option_value("vsync", false);
    // Setting a value writes nothing to disk, with or without confirmation; the file appears only
    // with save_config.
    EXPECT_FALSE(fs::exists(file("graphics.json")));
    ASSERT_TRUE(config.save_config());
    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_EQ(saved, 1);
    // One edit gives two calls: Temporary when the pending value is set, and Permanent when the
    // save applies it.
    EXPECT_THAT(contexts, ::testing::ElementsAre(OptionChangeContext::Temporary, OptionChangeContext::Permanent));
    EXPECT_EQ(read_json(file("graphics.json"))["vsync"], false);
}

TEST_F(ConfigFile, NoFileWritesTheDefaultsOfAProgramConfiguration) {
    Config config("General", "general", false);
    add_every_kind(config);
    // "vsync" already has the trigger value true, but adding a dependency evaluates nothing by
    // itself. That "speed" ends up disabled shows that loading evaluates dependencies even when
    // there is no file.
    config.add_option_dependency("speed", "vsync", {OptionValue(true)});
    int callbacks = 0;
    int loaded = 0;
    int saved = 0;
    config.add_option_change_callback("vsync", [&](OptionValue, OptionValue, OptionChangeContext) { callbacks++; });
    config.loaded_callback = [&] { loaded++; };
    config.saved_callback = [&] { saved++; };

    // A missing file is no failure: the defaults stay and are saved at once, which runs
    // saved_callback. Neither the option callbacks nor loaded_callback run on this path, so an
    // owner can't rely on them at a first start.
    ASSERT_TRUE(config.load_config({}));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(config.is_option_disabled(1));
    EXPECT_TRUE(config.option_updates.empty());
    EXPECT_EQ(read_json(file("general.json")),
              json::parse(R"({"nick": "player", "quality": "medium", "speed": 2.5, "vsync": true, "volume": 80})"));
}

TEST_F(ConfigFile, NoFileWritesNothingForAModConfiguration) {
    Config config;
    config.set_id("cool_mod");
    add_every_kind(config);
    ASSERT_TRUE(config.load_config({}));
    expect_values(config, {});
    // Only a program configuration writes its defaults when no file exists; a mod's file first
    // appears when something saves it.
    EXPECT_TRUE(fs::is_empty(folder_ / "mod_config"));
}

// The mod opener's validator.
std::function<bool(const json&)> mod_validator(const std::string& mod_id) {
    // The id is captured by copy, so the returned function stays usable after the caller's string
    // is gone.
    return [mod_id](const json& doc) {
        // A top-level null or array is refused here, while a load without a validator accepts null
        // as an empty object.
        if (!doc.is_object()) {
            return false;
        }
        auto id = doc.find("mod_id");
        auto storage = doc.find("storage");
        // The order matters: each iterator is compared with end() before it is dereferenced, and
        // the type is checked before the value is used.
        return id != doc.end() && id->is_string() && *id == mod_id && storage != doc.end() && storage->is_object();
    };
}

TEST_F(ConfigFile, ModConfigurationRoundTripsWithItsHeader) {
    // The parts are joined as 0.1.11 plus the suffix, which gives the "0.1.11-dev" expected in the
    // header. The version is set for the whole process and not for one Config.
    kiln::set_project_version({0, 1, 11, "-dev"});
    Config config;
    config.set_id("cool_mod");
    config.set_mod_version("2.0.1");
    add_every_kind(config);
    config.set_option_value("nick", std::string("modder"));
    ASSERT_TRUE(config.save_config());

    const json stored = read_json(folder_ / "mod_config" / "cool_mod.json");
    EXPECT_EQ(stored["mod_id"], "cool_mod");
    EXPECT_EQ(stored["mod_version"], "2.0.1");
    EXPECT_EQ(stored["kiln_version"], "0.1.11-dev");
    EXPECT_EQ(stored["storage"]["nick"], "modder");
    // The file holds exactly what to_json gives. Option values sit one level down under "storage",
    // beside the header, whereas a program configuration keeps them at the top level.
    EXPECT_EQ(stored, config.to_json());
    EXPECT_EQ(stored["storage"], config.storage_to_json());

    Config reread;
    reread.set_id("cool_mod");
    add_every_kind(reread);
    // No mod version is set on this object: the validator looks only at the id and the kind of
    // "storage", so a file from another version of the mod still loads.
    ASSERT_TRUE(reread.load_config(mod_validator("cool_mod")));
    EXPECT_EQ(reread.get_option_value("nick"), OptionValue(std::string("modder")));
}

TEST_F(ConfigFile, ValidatorRefusalKeepsDefaultsAndTheFile) {
    const std::string other = R"({"mod_id": "other_mod", "mod_version": "1.0.0", "storage": {"vsync": false}})";
    // All four texts are valid JSON, so the refusal comes from the validator and not from the
    // parser: a foreign id, an array as storage, a null document and a missing storage member. The
    // first also carries "vsync": false, which would show up if values were read despite the
    // refusal.
    for (const std::string& text : {other, std::string(R"({"mod_id": "cool_mod", "storage": [1]})"),
                                    std::string("null"), std::string(R"({"mod_id": "cool_mod"})")}) {
        write_file(folder_ / "mod_config" / "cool_mod.json", text);
        Config config;
        config.set_id("cool_mod");
        add_every_kind(config);
        int loaded = 0;
        config.loaded_callback = [&] { loaded++; };
        EXPECT_FALSE(config.load_config(mod_validator("cool_mod"))) << text;
        expect_values(config, {});
        EXPECT_EQ(loaded, 0);
        // A refused file is not replaced by defaults, unlike a damaged program configuration, so
        // its contents stay available.
        EXPECT_EQ(file_text(folder_ / "mod_config" / "cool_mod.json"), text);
    }
}

TEST_F(ConfigFile, ThrowingValidatorCountsAsRefusal) {
    write_file(folder_ / "mod_config" / "cool_mod.json", R"({"mod_id": 3})");
    Config config;
    config.set_id("cool_mod");
    add_every_kind(config);
    // "mod_id" is the number 3, so get<std::string>() throws the library's type error. The load
    // has to catch it and return false instead of passing it on to the caller.
    EXPECT_FALSE(config.load_config([](const json& doc) { return doc.at("mod_id").get<std::string>() == "x"; }));
    expect_values(config, {});
}

TEST_F(ConfigFile, NullDocumentReadsLikeAnEmptyObject) {
    write_file(file("general.json"), "null");
    Config config("General", "general", false);
    add_every_kind(config);
    // Moves "vsync" away from its default before the callback is registered. The load must then
    // bring back true for a member that is absent, and the callback records only what the load
    // does.
    config.set_option_value("vsync", false);
    std::vector<OptionChangeContext> contexts;
    config.add_option_change_callback("vsync",
                                      [&](OptionValue, OptionValue, OptionChangeContext c) { contexts.push_back(c); });
    ASSERT_TRUE(config.load_config({}));
    expect_values(config, {});
    // A null document counts as a file that was read, so callbacks run in the Load context; with
    // no file at all they do not run.
    EXPECT_THAT(contexts, ::testing::ElementsAre(OptionChangeContext::Load));
}

TEST_F(ConfigFile, DamagedFileFallsBackToTheBackup) {
    write_file(file("general.json"), R"({"vsync": fal)");
    // Both values differ from the defaults (true and 5), so finding false and 0 shows that the
    // backup was read and that the load did not simply fall back to defaults.
    write_file(file("general.json.bak"), R"({"vsync": false, "quality": "low"})");
    Config config("General", "general", false);
    add_every_kind(config);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config({}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
    EXPECT_EQ(config.get_option_value("quality"), OptionValue(uint32_t{0}));
    EXPECT_THAT(err, HasSubstr("general.json"));
    // Reading never rewrites: both files are as they were.
    EXPECT_EQ(file_text(file("general.json")), R"({"vsync": fal)");
}

TEST_F(ConfigFile, MissingFileFallsBackToTheBackup) {
    // With a backup present, a missing main file is not treated as a first start: the backup's
    // value is read where defaults would otherwise be written.
    write_file(file("general.json.bak"), R"({"nick": "from backup"})");
    Config config("General", "general", false);
    add_every_kind(config);
    ASSERT_TRUE(config.load_config({}));
    EXPECT_EQ(config.get_option_value("nick"), OptionValue(std::string("from backup")));
}

TEST_F(ConfigFile, DamagedFileAndBackupGiveDefaultsWrittenBack) {
    write_file(file("general.json"), "{\"vsync\": false,");
    // This is valid JSON but not an object, and it counts as unusable just like text that doesn't
    // parse.
    write_file(file("general.json.bak"), "[1, 2, 3]");
    Config config("General", "general", false);
    add_every_kind(config);
    ::testing::internal::CaptureStderr();
    // With neither file usable the load still returns true, because the defaults take their place.
    // The return value alone does not tell that stored settings were lost; stderr is captured here
    // to keep the test output quiet.
    ASSERT_TRUE(config.load_config({}));
    ::testing::internal::GetCapturedStderr();
    expect_values(config, {});
    // Once both files are unusable the main file is written anew with the defaults. While the
    // backup can still be read, the damaged file is left alone.
    EXPECT_EQ(read_json(file("general.json"))["vsync"], true);
}

TEST_F(ConfigFile, SecondSaveKeepsThePreviousFileAsBackup) {
    Config config("General", "general", false);
    add_every_kind(config);
    ASSERT_TRUE(config.save_config());
    config.set_option_value("vsync", false);
    ASSERT_TRUE(config.save_config());
    EXPECT_EQ(read_json(file("general.json"))["vsync"], false);
    // The backup holds the state of the save before: the first save wrote true, the second wrote
    // false and moved the older document here.
    EXPECT_EQ(read_json(file("general.json.bak"))["vsync"], true);
    // No file with the temporary name stays behind after a completed save.
    EXPECT_FALSE(fs::exists(file("general.json.temp")));
}

// Hand-edited and damaged files: none ends the program; each value that can't be used keeps its
// default, a number outside its range is clamped, and the problem is named on stderr.
struct BrokenFile {
    const char* name;
    // A std::string and not a C string, because the "Garbage" row begins with a zero byte and
    // would otherwise be cut to nothing.
    std::string content;
    Defaults expected;
    const char* reported;  // expected on stderr; empty when nothing need be said
};

// GoogleTest finds this by the argument's type when it describes a parameter. Only the name is
// printed, since the content can hold zero bytes or, in "DeepNesting", 200000 brackets.
void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.name; }

// ConfigFile already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConfigBrokenFile : public ConfigFile, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(ConfigBrokenFile, NeverEndsTheProgram) {
    const BrokenFile& c = GetParam();
    write_file(file("general.json"), c.content);
    Config config("General", "general", false);
    add_every_kind(config);
    std::vector<OptionValue> seen;
    config.add_option_change_callback("speed",
                                      [&](OptionValue n, OptionValue, OptionChangeContext) { seen.push_back(n); });
    ::testing::internal::CaptureStderr();
    // EXPECT and not ASSERT: an early return would leave the stderr capture open, and GoogleTest
    // allows only one at a time.
    EXPECT_TRUE(config.load_config({}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    expect_values(config, c.expected);
    // HasSubstr with an empty string matches any text, so rows with an empty `reported` make no
    // statement about what was printed.
    EXPECT_THAT(err, HasSubstr(c.reported));
    // Callbacks always see the alternative of their option.
    for (const OptionValue& v : seen) {
        EXPECT_TRUE(std::holds_alternative<double>(v));
    }
    // The configuration still saves, and what it saves reads back the same.
    ASSERT_TRUE(config.save_config());
    // Loading the saved file again must give the corrected values. In "AboveRange", 11.5 was
    // clamped to 10, so the second object has to read 10.
    Config reread("General", "general", false);
    add_every_kind(reread);
    ASSERT_TRUE(reread.load_config({}));
    expect_values(reread, c.expected);
}

// Builds the expectation for rows where only "speed" is read or clamped; the other options stay at
// their defaults.
Defaults with_speed(double speed) {
    Defaults d;
    d.speed = speed;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigBrokenFile,
    ::testing::Values(
        BrokenFile{"Empty", "", {}, "not valid JSON"},
        BrokenFile{"Truncated", R"({"speed": 3.5, "nick": "ab)", {}, "not valid JSON"},
        BrokenFile{"Garbage", std::string("\x00\xff\xfe{]", 5), {}, "not valid JSON"},
        BrokenFile{"Comment", "{ // note\n \"speed\": 3 }", {}, "not valid JSON"},
        BrokenFile{"NaNLiteral", R"({"speed": NaN})", {}, "not valid JSON"},
        BrokenFile{"InfinityLiteral", R"({"speed": Infinity})", {}, "not valid JSON"},
        BrokenFile{"TopLevelArray", R"([{"speed": 3}])", {}, "not hold a JSON object"},
        BrokenFile{"TopLevelString", R"("speed")", {}, "not hold a JSON object"},
        BrokenFile{"TopLevelNumber", "12", {}, "not hold a JSON object"},
        BrokenFile{"DeepNesting", std::string(100000, '[') + std::string(100000, ']'), {}, "not hold a JSON object"},
        BrokenFile{"WrongTypes",
                   R"({"quality": 7, "speed": "fast", "volume": true, "nick": 12, "vsync": "yes"})",
                   {},
                   "expected"},
        BrokenFile{"ObjectsAndArrays",
                   R"({"quality": ["high"], "speed": {"v": 1}, "volume": [], "nick": {}, "vsync": [true]})",
                   {},
                   "expected"},
        BrokenFile{"UnknownEnumKey", R"({"quality": "ultra"})", {}, "not one of its values"},
        BrokenFile{"UnknownKeysOnly", R"({"colour": "red", "": 1, "speed ": 4})", {}, ""},
        BrokenFile{"AboveRange", R"({"speed": 11.5})", with_speed(10), "clamped"},
        BrokenFile{"BelowRange", R"({"speed": -1e30})", with_speed(-10), "clamped"},
        // The JSON library refuses numbers beyond double's range as a whole.
        BrokenFile{"HugeExponent", R"({"speed": 1e400, "vsync": false})", {}, "not valid JSON"},
        BrokenFile{"HugeNegativeExponent", R"({"speed": -1e400})", {}, "not valid JSON"},
        BrokenFile{"HugeInteger", R"({"speed": 123456789012345678901234567890})", with_speed(10), "clamped"},
        BrokenFile{"MaxUnsigned", R"({"speed": 18446744073709551615})", with_speed(10), "clamped"},
        BrokenFile{"TinyNumber", R"({"speed": 1e-400})", with_speed(0), ""},
        BrokenFile{"InRangeInteger", R"({"speed": -4})", with_speed(-4), ""},
        BrokenFile{"DuplicateKeyLastWins", R"({"speed": 1, "speed": 2})", with_speed(2), ""},
        BrokenFile{"NullMembers", R"({"quality": null, "speed": null, "nick": null, "vsync": null})", {}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ConfigFile, FailingReaderKeepsTheDefault) {
    // Like the graphics tab's reader: throws the JSON library's type error for anything but a number.
    auto strict_reader = [](const json& member) -> OptionValue { return member.get<uint32_t>(); };
    struct Case {
        std::string content;
        uint32_t expected;
    };
    // The rows cover a reader that succeeds, a member that is absent, a reader that throws on a
    // string, and a reader that returns 4, which is a valid number but belongs to no enumeration
    // value. The last one shows that a reader's result is still checked against the declared
    // values.
    for (const Case& c : {Case{R"({"quality": 7})", 7}, Case{R"({})", 5}, Case{R"({"quality": "high"})", 5},
                          Case{R"({"quality": 4})", 5}}) {
        write_file(file("general.json"), c.content);
        Config config("General", "general", false);
        add_every_kind(config);
        // Once a reader is set, it alone decides the file form: the key "high", which the built-in
        // reading accepts, now gives the default.
        config.set_option_json_reader("quality", strict_reader);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(config.load_config({}));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.get_option_value("quality"), OptionValue(c.expected)) << c.content;
    }
}

// Arrays nested deeper than any reader could walk recursively: the member is refused like any other
// of the wrong kind, without the program running out of stack.
TEST_F(ConfigFile, DeeplyNestedMembersKeepTheDefault) {
    constexpr size_t kDepth = 200000;
    // The brackets are balanced, so the text parses as valid JSON and the refusal has to come from
    // the handling of the member and not from the parser.
    const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');

    write_file(folder_ / "mod_config" / "cool_mod.json",
               R"({"mod_id": "cool_mod", "storage": {"vsync": false, "nick": )" + deep + "}}");
    Config mod;
    mod.set_id("cool_mod");
    add_every_kind(mod);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(mod.load_config(mod_validator("cool_mod")));
    ::testing::internal::GetCapturedStderr();
    // "vsync" is read from the same storage object, so one refused member does not spoil its
    // neighbours.
    expect_values(mod, {.vsync = false});

    write_file(file("general.json"), R"({"quality": )" + deep + "}");
    Config program("General", "general", false);
    add_every_kind(program);
    // The second half sends the nested value through a custom reader. get<uint32_t>() throws on an
    // array, and that path must also end in a message and the default.
    program.set_option_json_reader("quality", [](const json& member) -> OptionValue { return member.get<uint32_t>(); });
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(program.load_config({}));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("can't be read"));
    expect_values(program, {});
}

TEST_F(ConfigFile, ReaderGivingAnotherKindKeepsTheDefault) {
    write_file(file("general.json"), R"({"vsync": 1})");
    Config config("General", "general", false);
    add_every_kind(config);
    // The reader gives a double for a boolean option. The result is refused for its alternative
    // and is not converted.
    config.set_option_json_reader("vsync", [](const json& member) -> OptionValue { return member.get<double>(); });
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config({}));
    // Converted to a boolean, 1.0 would give true, which is also the default. The value checked
    // below can't tell the two outcomes apart, so this message is what shows the refusal.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("wrong kind"));
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(true));
}

TEST_F(ConfigFile, WriterAndReaderReplaceTheFileForm) {
    Config config("General", "general", false);
    add_every_kind(config);
    // Writer and reader have to be set as a pair: with the writer alone the file would hold a
    // number, which the built-in reading of an enumeration does not accept.
    config.set_option_json_writer("quality", [](const OptionValue& v) { return json(std::get<uint32_t>(v)); });
    config.set_option_json_reader("quality", [](const json& m) -> OptionValue { return m.get<uint32_t>(); });
    config.set_option_value("quality", uint32_t{0});
    ASSERT_TRUE(config.save_config());
    const json stored = read_json(file("general.json"));
    EXPECT_TRUE(stored["quality"].is_number_unsigned());
    EXPECT_EQ(stored["quality"], 0);

    // The copy takes the converters along, so it can read the numeric form without setting them
    // again. It also takes the value 0, which is why it is moved to 7 first: a 0 after the load
    // then comes from the file.
    Config reread = config;
    reread.set_option_value("quality", uint32_t{7});
    ASSERT_TRUE(reread.load_config({}));
    EXPECT_EQ(reread.get_option_value("quality"), OptionValue(uint32_t{0}));
}

TEST_F(ConfigFile, NonUtf8StringStillWrites) {
    Config config("General", "general", false);
    add_every_kind(config);
    // The bytes 0xff and 0xfe never occur in UTF-8, and the JSON library's default output mode
    // throws on them. Saving must still succeed; the test asks only for a string in the file and
    // leaves open which characters replace the bytes.
    config.set_option_value("nick", std::string("bad \xff\xfe byte"));
    ASSERT_TRUE(config.save_config());
    EXPECT_TRUE(read_json(file("general.json"))["nick"].is_string());
}

// A write that can't complete must report failure and leave the previous file as it was.
TEST_F(ConfigFile, WriteIntoReadOnlyFolderFailsAndKeepsTheOldFile) {
    Config config("General", "general", false);
    add_every_kind(config);
    ASSERT_TRUE(config.save_config());
    const std::string before = file_text(file("general.json")).value();
    // Reading and entering the folder stay allowed, but without write permission no entry in it
    // can be created, renamed or removed.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    // Giving up root and the changed value stay inside the child, so the parent's process and its
    // `config` are unaffected.
    const bool failed_as_expected = in_child([&] {
        // Root ignores folder permissions; drop to an ordinary user first.
        if (!kiln::testing::give_up_root()) {
            return false;
        }
        int saved = 0;
        config.saved_callback = [&] { saved++; };
        config.set_option_value("vsync", false);
        // saved_callback runs once although nothing was written, so an owner has to take success
        // from the return value and not from the callback.
        return !config.save_config() && saved == 1;
    });
    EXPECT_TRUE(failed_as_expected);
    EXPECT_EQ(file_text(file("general.json")), before);
    // The failed save must not leave a backup either: only one save has succeeded, so there is no
    // earlier document to keep.
    EXPECT_FALSE(fs::exists(file("general.json.bak")));
}

TEST_F(ConfigFile, WriteThatComesUpShortFailsAndKeepsTheOldFile) {
    Config config("General", "general", false);
    add_every_kind(config);
    ASSERT_TRUE(config.save_config());
    const std::string before = file_text(file("general.json")).value();

    // Exceeding the limit normally raises SIGXFSZ, which ends the process. With the signal ignored
    // the write call reports an error instead, and that is the path under test. The limit holds
    // for a whole process, hence the child.
    const bool failed_as_expected = in_child([&] {
        // Files may grow to 64 KB at most; the write of a larger document stops short.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        // This value alone takes 204800 bytes against a limit of 65536, so the document can't fit
        // whatever the other options add.
        config.set_option_value("nick", std::string(200 * 1024, 'x'));
        return !config.save_config();
    });
    EXPECT_TRUE(failed_as_expected);
    EXPECT_EQ(file_text(file("general.json")), before);
}

TEST_F(ConfigFile, MissingFolderFailsTheWrite) {
    Config config;
    config.set_id("cool_mod");
    add_every_kind(config);
    // Removes the folder that SetUp made. Saving does not create it again, so the write fails and
    // is reported on stderr.
    fs::remove_all(folder_ / "mod_config");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(config.save_config());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("failed to write"));
}

TEST_F(ConfigFile, ModConfigurationWithoutIdNeverTouchesTheFolder) {
    Config config;
    add_every_kind(config);
    ::testing::internal::CaptureStderr();
    // Without an id there is no file name. Loading counts as "no file" and keeps the defaults,
    // while saving has nowhere to write and returns false.
    EXPECT_TRUE(config.load_config({}));
    EXPECT_FALSE(config.save_config());
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_empty(folder_ / "mod_config"));
}

// A mod's id comes from its package: one that would name a file outside the mod configuration
// folder is refused for reading and writing alike.
TEST_F(ConfigFile, ModIdThatLeavesTheFolderIsNeverUsedAsAPath) {
    const fs::path outside = folder_ / "outside";
    fs::create_directories(outside);
    // The stored id equals the first id tried below and the storage is an object, so the validator
    // would accept this file. Only a refusal of the id itself keeps its "vsync": false from being
    // loaded.
    write_file(outside / "victim.json", R"({"mod_id": "../outside/victim", "storage": {"vsync": false}})");
    // The ids cover a step up to an existing file, a step up to a new one, a subfolder, an
    // absolute path, which would replace the folder when joined to it, and a backslash, which
    // separates folders on Windows.
    for (const std::string& id : {std::string("../outside/victim"), std::string("../escape"), std::string("a/b"),
                                  (outside / "absolute").string(), std::string("a\\b")}) {
        SCOPED_TRACE(id);
        Config config;
        config.set_id(id);
        add_every_kind(config);
        ::testing::internal::CaptureStderr();
        // A refused id behaves like a missing file on loading, true with defaults, whereas saving
        // returns false.
        EXPECT_TRUE(config.load_config(mod_validator(id)));
        expect_values(config, {});
        config.set_option_value("vsync", false);
        EXPECT_FALSE(config.save_config());
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("cannot name"));
    }
    EXPECT_EQ(file_text(outside / "victim.json"), R"({"mod_id": "../outside/victim", "storage": {"vsync": false}})");
    // This is where "../escape" would end up, seen from the mod configuration folder.
    EXPECT_FALSE(fs::exists(folder_ / "escape.json"));
    EXPECT_FALSE(fs::exists(outside / "absolute.json"));
    EXPECT_TRUE(fs::is_empty(folder_ / "mod_config"));
}

}  // namespace
