/*
 * Pins down how the user configuration is read from JSON, brought into range and written back.
 * Most tests are tables: each case's text goes through `loadText`, which fills a record and
 * captures what was printed to stderr, and the result is compared as JSON with a default record
 * that the case's function has edited. Reading and `validate` are tested apart, since reading
 * converts types but keeps numbers that are out of range, and `validate` clamps them afterwards.
 * The remaining tests fix the exact text of a saved file, the round trip, and the sample count and
 * graphics API queries.
 */
#include "lumo/configuration/configuration.hpp"

#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Lumo {
namespace {

using Config = UserConfiguration;

// `errors` holds what the read printed to stderr; it is expected to be empty after a successful
// read.
struct LoadResult {
    bool ok = false;
    Config config;
    std::string errors;
};

// Loads over a record that holds no default anywhere, so a failed read that kept a field would show.
LoadResult loadText(const std::string& text) {
    LoadResult result;
    // These four differ from a fresh record (Automatic, 1, false and 16/9), so an old value that
    // survived the read shows up when the record is compared.
    result.config.graphicsAPI = Config::GraphicsAPI::Vulkan;
    result.config.downsampleMultiplier = 7;
    result.config.developerMode = true;
    result.config.aspectTarget = 3.0;
    std::istringstream stream(text);
    // Capture has to start before the read, and fetching the text ends it again, so nothing
    // between the two may return early.
    testing::internal::CaptureStderr();
    result.ok = Config::load(result.config, stream);
    result.errors = testing::internal::GetCapturedStderr();
    return result;
}

// The return converts through the record's `to_json`. Comparing JSON covers the written fields at
// once and lets a failed expectation print them by name.
nlohmann::json asJson(const Config& config) { return config; }

// Puts the members inside the "configuration" object the reader looks for; an empty string gives
// `{"configuration": {}}`.
std::string wrap(const std::string& members) { return R"({"configuration": {)" + members + "}}"; }

// Wrong names for an enumeration are not errors: the read succeeds and the field takes the first
// value of its table. That first value need not be the default, as "OpenGL" gives D3D12 although a
// fresh record holds Automatic.
TEST(UserConfiguration, ReadsKnownKeysWithTheirConversionsAndLeavesTheOthersAtTheirDefaults) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(Config&)> expected;
    };
    using G = Config::GraphicsAPI;
    // Each function edits a default record, so a case names just the fields its text changes, and
    // the comparison also proves that the others stayed at their defaults.
    const Case cases[] = {
        {"an empty object", "{}", [](Config&) {}},
        {"an empty configuration", wrap(""), [](Config&) {}},
        {"unknown keys are ignored", R"({"other": [1], "configuration": {"fov": 3, "filtering": "Linear"}})",
         [](Config& c) { c.filtering = Config::Filtering::Linear; }},
        {"a name outside the table is the first value", wrap(R"("graphicsAPI": "OpenGL")"),
         [](Config& c) { c.graphicsAPI = G::D3D12; }},
        {"a number is no name", wrap(R"("graphicsAPI": 1)"), [](Config& c) { c.graphicsAPI = G::D3D12; }},
        {"names compare exactly", wrap(R"("graphicsAPI": "vulkan")"), [](Config& c) { c.graphicsAPI = G::D3D12; }},
        {"null is the first value", wrap(R"("upscale2D": null)"),
         [](Config& c) { c.upscale2D = Config::Upscale2D::Original; }},
        {"an unknown sample count is none", wrap(R"("antialiasing": "MSAA16X")"),
         [](Config& c) { c.antialiasing = Config::Antialiasing::None; }},
        {"every enumeration by name", wrap(R"("graphicsAPI": "Vulkan", "resolution": "Manual", "antialiasing": "MSAA8X",
                 "filtering": "Nearest", "aspectRatio": "Expand", "extAspectRatio": "Manual",
                 "upscale2D": "All", "refreshRate": "Display", "internalColorFormat": "High",
                 "hardwareResolve": "Enabled")"),
         [](Config& c) {
             // Covers the enumerations stored by name; `displayBuffering` is missing because it is
             // stored as a number and has its own case.
             c.graphicsAPI = G::Vulkan;
             c.resolution = Config::Resolution::Manual;
             c.antialiasing = Config::Antialiasing::MSAA8X;
             c.filtering = Config::Filtering::Nearest;
             c.aspectRatio = Config::AspectRatio::Expand;
             c.extAspectRatio = Config::AspectRatio::Manual;
             c.upscale2D = Config::Upscale2D::All;
             c.refreshRate = Config::RefreshRate::Display;
             c.internalColorFormat = Config::InternalColorFormat::High;
             c.hardwareResolve = Config::HardwareResolve::Enabled;
         }},
        {"a fraction is truncated, true is 1", wrap(R"("downsampleMultiplier": 2.7, "refreshRateTarget": true)"),
         [](Config& c) {
             // Reading drops the fraction, so 2.7 becomes 2, and it takes a boolean as an integer.
             // The refresh rate of 1 stays below the allowed minimum of 10 because reading does
             // not clamp.
             c.downsampleMultiplier = 2;
             c.refreshRateTarget = 1;
         }},
        {"a fractional buffering count is truncated", wrap(R"("displayBuffering": 1.9)"),
         [](Config& c) { c.displayBuffering = Config::DisplayBuffering::Triple; }},
        {"the booleans and doubles", wrap(R"("developerMode": true, "idleWorkActive": false,
                                            "resolutionMultiplier": 3, "aspectTarget": 2.5e0)"),
         [](Config& c) {
             c.developerMode = true;
             c.idleWorkActive = false;
             // The text holds the integer 3, which a double field accepts without a fraction.
             c.resolutionMultiplier = 3.0;
             c.aspectTarget = 2.5;
         }},
        {"text after the root value is ignored", wrap(R"("refreshRateTarget": 75)") + " trailing {",
         [](Config& c) { c.refreshRateTarget = 75; }},
    };
    for (const Case& c : cases) {
        // `validate` is deliberately not called, so the comparison sees the values exactly as the
        // reader converted them.
        const LoadResult result = loadText(c.text);
        Config expected;
        c.expected(expected);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed
        // name tells which one failed.
        EXPECT_TRUE(result.ok) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        EXPECT_EQ(asJson(result.config), asJson(expected)) << c.name;
    }
}

// A failed read is all or nothing: one bad member discards the valid ones beside it and also the
// values the record held before the call.
TEST(UserConfiguration, AnyJsonErrorPrintsTheLibrarysTextAndLeavesEveryFieldAtItsDefault) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The messages are fragments, so the test does not depend on the rest of the library's
    // wording. The truncated case keeps 30 characters: 19 for the opening up to the second brace
    // and 11 more, which ends inside the key after `"refreshRat`.
    const Case cases[] = {
        {"a string for a double, even beside valid keys",
         wrap(R"("graphicsAPI": "Vulkan", "resolutionMultiplier": "2", "developerMode": true)"),
         "type must be number, but is string"},
        {"a boolean for a double", wrap(R"("aspectTarget": true)"), "type must be number, but is boolean"},
        {"a boolean for the buffering", wrap(R"("displayBuffering": true)"), "type must be number, but is boolean"},
        {"a string for an integer", wrap(R"("refreshRateTarget": "60")"), "type must be number, but is string"},
        {"a number for a boolean", wrap(R"("threePointFiltering": 1)"), "type must be boolean, but is number"},
        {"a configuration that is no object", R"({"configuration": [1, 2]})", "but is array"},
        {"a root that is no object", "[]", "but is array"},
        {"a number for a root", "3", "but is number"},
        {"an empty file", "", "parse_error"},
        {"no JSON at all", "lumo", "parse_error"},
        {"a comment", "// settings\n{}", "parse_error"},
        {"a truncated object", wrap(R"("refreshRateTarget": 75)").substr(0, 30), "parse_error"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadText(c.text);
        EXPECT_FALSE(result.ok) << c.name;
        // Searching backwards from position 0 can match just at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(result.errors.rfind("JSON parsing error: ", 0), 0u) << c.name << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.name << ": " << result.errors;
        EXPECT_EQ(result.errors.back(), '\n') << c.name;
        EXPECT_EQ(asJson(result.config), asJson(Config{})) << c.name;
    }
}

// A number outside its range is not a read error: `load` must return true and keep it, and the
// later `validate` moves it to the nearest limit.
TEST(UserConfiguration, ValidateBringsEveryValueReadIntoItsRange) {
    struct Case {
        const char* name;
        std::string members;
        std::function<void(Config&)> expected;
    };
    using G = Config::GraphicsAPI;
    using B = Config::DisplayBuffering;
    const Case cases[] = {
        {"Metal is read, then becomes Automatic", R"("graphicsAPI": "Metal")",
         [](Config& c) { c.graphicsAPI = G::Automatic; }},
        {"downsampling below and above", R"("downsampleMultiplier": 0)", [](Config& c) { c.downsampleMultiplier = 1; }},
        {"downsampling above", R"("downsampleMultiplier": 64)", [](Config& c) { c.downsampleMultiplier = 32; }},
        {"any buffering above 0 is triple", R"("displayBuffering": 5)",
         [](Config& c) { c.displayBuffering = B::Triple; }},
        {"a negative buffering is double", R"("displayBuffering": -3)",
         [](Config& c) { c.displayBuffering = B::Double; }},
        {"refresh rate below", R"("refreshRateTarget": 5)", [](Config& c) { c.refreshRateTarget = 10; }},
        {"refresh rate above", R"("refreshRateTarget": 2000)", [](Config& c) { c.refreshRateTarget = 1000; }},
        {"aspect 0 is the float 0.1", R"("aspectTarget": 0, "extAspectTarget": -5)",
         [](Config& c) {
             // This is the float 0.1 widened to a double. The literal 0.1 would be a different
             // double and the comparison would fail.
             c.aspectTarget = 0.10000000149011612;
             c.extAspectTarget = 0.10000000149011612;
         }},
        {"aspect above", R"("aspectTarget": 250, "extAspectTarget": 1e9)",
         [](Config& c) {
             c.aspectTarget = 100.0;
             c.extAspectTarget = 100.0;
         }},
        {"resolution multiplier", R"("resolutionMultiplier": -1)", [](Config& c) { c.resolutionMultiplier = 0.0; }},
        {"resolution multiplier above", R"("resolutionMultiplier": 33.5)",
         [](Config& c) { c.resolutionMultiplier = 32.0; }},
        // Numbers beyond int32 are held at its limits before the range is applied, instead of
        // converting out of range.
        {"huge numbers end at the top", R"("downsampleMultiplier": 1e300, "refreshRateTarget": 1e300,
                                          "displayBuffering": 1e300)",
         [](Config& c) {
             // 1e300 is first held at 2147483647, the largest int32, and then clamped to 32 and
             // 1000; for the buffering, anything above 0 ends as Triple.
             c.downsampleMultiplier = 32;
             c.refreshRateTarget = 1000;
             c.displayBuffering = B::Triple;
         }},
        {"huge negatives end at the bottom", R"("downsampleMultiplier": -1e300, "refreshRateTarget": -1e300,
                                               "displayBuffering": -1e300)",
         [](Config& c) {
             c.downsampleMultiplier = 1;
             c.refreshRateTarget = 10;
             c.displayBuffering = B::Double;
         }},
        {"integers beyond 64 bits signed", R"("downsampleMultiplier": 18446744073709551615,
                                             "refreshRateTarget": -9223372036854775808, "displayBuffering": 4294967296)",
         [](Config& c) {
             // Keeping the low 32 bits would go wrong here: 18446744073709551615 would become -1
             // and clamp to 1 instead of 32, and 4294967296 would become 0 and give Double instead
             // of Triple.
             c.downsampleMultiplier = 32;
             c.refreshRateTarget = 10;
             c.displayBuffering = B::Triple;
         }},
    };
    for (const Case& c : cases) {
        LoadResult result = loadText(wrap(c.members));
        EXPECT_TRUE(result.ok) << c.name << ": " << result.errors;
        result.config.validate();
        Config expected;
        c.expected(expected);
        EXPECT_EQ(asJson(result.config), asJson(expected)) << c.name;
    }
}

// Such values cannot come from a file, where an unknown name becomes the first value, so they are
// made by casts. `validate` moves them to the nearest end of the table: -4 becomes the first
// value, while 9, 12 and 3 become the last.
TEST(UserConfiguration, ValidateClampsEnumerationsHeldOutsideTheirTables) {
    Config config;
    config.graphicsAPI = static_cast<Config::GraphicsAPI>(9);
    config.resolution = static_cast<Config::Resolution>(-4);
    config.antialiasing = static_cast<Config::Antialiasing>(12);
    config.hardwareResolve = static_cast<Config::HardwareResolve>(3);
    config.validate();
    EXPECT_EQ(config.graphicsAPI, Config::GraphicsAPI::Automatic);
    EXPECT_EQ(config.resolution, Config::Resolution::Original);
    EXPECT_EQ(config.antialiasing, Config::Antialiasing::MSAA8X);
    EXPECT_EQ(config.hardwareResolve, Config::HardwareResolve::Automatic);
}

// The text is compared byte for byte, so a new field, another default or different spacing must be
// matched here. Keys come out sorted because the library's default object type is an ordered map,
// whatever the order in which fields are written.
TEST(UserConfiguration, TheDefaultsFileIsSortedIndentedByFourAndEndsInANewline) {
    std::ostringstream out;
    ASSERT_TRUE(Config::save(Config{}, out));
    // 16/9 as the nearest float, and 2.0 written with its fraction.
    EXPECT_EQ(out.str(), R"({
    "configuration": {
        "antialiasing": "None",
        "aspectRatio": "Original",
        "aspectTarget": 1.7777777910232544,
        "developerMode": false,
        "displayBuffering": 0,
        "downsampleMultiplier": 1,
        "extAspectRatio": "Original",
        "extAspectTarget": 1.7777777910232544,
        "filtering": "AntiAliasedPixelScaling",
        "graphicsAPI": "Automatic",
        "hardwareResolve": "Automatic",
        "idleWorkActive": true,
        "internalColorFormat": "Automatic",
        "refreshRate": "Original",
        "refreshRateTarget": 60,
        "resolution": "WindowIntegerScale",
        "resolutionMultiplier": 2.0,
        "threePointFiltering": true,
        "upscale2D": "ScaledOnly"
    }
}
)");
}

// Every field is set to something other than its default, so one that the reader ignored would
// come back as the default and fail the comparison.
TEST(UserConfiguration, ASavedFileReadsBackAsTheSameRecord) {
    Config config;
    config.graphicsAPI = Config::GraphicsAPI::Vulkan;
    config.resolution = Config::Resolution::Manual;
    config.displayBuffering = Config::DisplayBuffering::Triple;
    config.antialiasing = Config::Antialiasing::MSAA4X;
    // The sum is 0.30000000000000004 as a double, not 0.3, so it survives only if all 17
    // significant digits are written.
    config.resolutionMultiplier = 0.1 + 0.2;
    config.downsampleMultiplier = 3;
    config.filtering = Config::Filtering::Linear;
    config.aspectRatio = Config::AspectRatio::Manual;
    config.aspectTarget = 21.0 / 9.0;
    config.extAspectRatio = Config::AspectRatio::Expand;
    config.extAspectTarget = 1.6;
    config.upscale2D = Config::Upscale2D::All;
    config.threePointFiltering = false;
    config.refreshRate = Config::RefreshRate::Manual;
    config.refreshRateTarget = 144;
    config.internalColorFormat = Config::InternalColorFormat::Standard;
    config.hardwareResolve = Config::HardwareResolve::Disabled;
    config.idleWorkActive = false;
    config.developerMode = true;
    std::stringstream file;
    ASSERT_TRUE(Config::save(config, file));
    Config read;
    ASSERT_TRUE(Config::load(read, file));
    EXPECT_EQ(asJson(read), asJson(config));
    // Compares the doubles directly, in addition to their JSON form.
    EXPECT_EQ(read.resolutionMultiplier, 0.1 + 0.2);
}

// Writing does not call `validate`, so the conversion itself must cope with values outside the
// table. The result differs from clamping: 7 is written as the first name, D3D12, whereas
// `validate` would turn it into Automatic, the last value.
TEST(UserConfiguration, AnEnumerationOutsideItsTableIsSavedAsTheFirstName) {
    Config config;
    config.graphicsAPI = static_cast<Config::GraphicsAPI>(7);
    config.filtering = static_cast<Config::Filtering>(-1);
    const nlohmann::json written = config;
    EXPECT_EQ(written["graphicsAPI"], "D3D12");
    EXPECT_EQ(written["filtering"], "Nearest");
}

TEST(UserConfiguration, SavingToABadStreamFails) {
    std::ostringstream out;
    // The stream is already bad before anything is written, and `save` has to report that through
    // its result.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(Config::save(Config{}, out));
}

TEST(UserConfiguration, SampleCountsAndGraphicsAPIQueries) {
    using A = Config::Antialiasing;
    EXPECT_EQ(Config::antialiasingSampleCount(A::None), 1u);
    EXPECT_EQ(Config::antialiasingSampleCount(A::MSAA2X), 2u);
    EXPECT_EQ(Config::antialiasingSampleCount(A::MSAA4X), 4u);
    EXPECT_EQ(Config::antialiasingSampleCount(A::MSAA8X), 8u);
    // Values on either side of the table, 4 just past MSAA8X and -1 below None, count as one
    // sample.
    EXPECT_EQ(Config::antialiasingSampleCount(static_cast<A>(4)), 1u);
    EXPECT_EQ(Config::antialiasingSampleCount(static_cast<A>(-1)), 1u);
    Config config;
    config.antialiasing = A::MSAA8X;
    EXPECT_EQ(config.msaaSampleCount(), 8u);
    EXPECT_EQ(Config{}.msaaSampleCount(), 1u);

    using G = Config::GraphicsAPI;
    // Agrees with `validate`, which replaces Metal by Automatic.
    EXPECT_FALSE(Config::isGraphicsAPISupported(G::Metal));
    EXPECT_TRUE(Config::isGraphicsAPISupported(G::D3D12));
    EXPECT_TRUE(Config::isGraphicsAPISupported(G::Automatic));
    // An explicit choice passes through unchanged on every platform; just Automatic is resolved,
    // and its result is tested for builds other than Windows.
    EXPECT_EQ(resolveAutomaticForWine(G::Vulkan), G::Vulkan);
    EXPECT_EQ(resolveAutomaticForWine(G::D3D12), G::D3D12);
#if !defined(_WIN32)
    EXPECT_EQ(resolveAutomaticForWine(G::Automatic), G::Vulkan);
#endif
}

}  // namespace
}  // namespace Lumo
