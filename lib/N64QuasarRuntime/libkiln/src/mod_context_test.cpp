/*
 * Checks the mod registry through its public calls, without opening a real package: registration
 * rules, the answers for unknown mods, loading with nothing to load, the latest game mode and the
 * version limits of known issues. Each test builds its own ModContext, so no state passes between
 * them, though inside a test the order of calls can matter. The last test covers the error texts,
 * including those for values outside the enums.
 */
#include "kiln/mods/mod_context.hpp"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace mods = kiln::mods;

namespace {

// The constructor has already taken ids 0 and 1 for code and patches, so the next two must be 2
// and 3.
TEST(ModContext, OwnContentTypesComeFirst) {
    mods::ModContext context;
    EXPECT_EQ(context.register_content_type({"hmcf_audio.json", false}), 2u);
    EXPECT_EQ(context.register_content_type({"other.bin", true}), 3u);
}

// The cases run in order against one context, and later ones depend on earlier ones.
TEST(ModContext, ContainerTypeRules) {
    mods::ModContext context;
    // This id is 2, which makes sounds + 1 the first id past the registered ones. The refused
    // "zip" case that uses it must leave the name free, or the accepted one after it would fail.
    const mods::ModContentTypeId sounds = context.register_content_type({"hmcf_audio.json"});
    const struct {
        const char* extension;
        std::vector<mods::ModContentTypeId> supported;
        bool accepted;
    } cases[] = {
        {"kmd", {}, false},                                // the context's own, registered already
        {"tar.gz", {}, false},                             // a dot
        {".zip", {sounds}, false},                         // a dot
        {"zip", {sounds + 1}, false},                      // unregistered content type
        {"zip", {sounds}, true},      {"zip", {}, false},  // now registered
        {"", {0, 1}, true},                                // an empty extension is allowed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context.register_container_type(c.extension, c.supported, false), c.accepted) << c.extension;
    }
}

// Without opened mods every mod query answers as for an unknown mod.
TEST(ModContext, QueriesAboutUnknownModsAreEmpty) {
    mods::ModContext context;
    // A missing folder is no error, and the context must stay usable after it.
    EXPECT_TRUE(context.open_mods_folder("/nonexistent/mods").empty());
    EXPECT_FALSE(context.get_details_for_mod("m").has_value());
    EXPECT_TRUE(context.get_all_mod_details("").empty());
    EXPECT_TRUE(context.get_all_mod_details("hmcf").empty());
    EXPECT_EQ(context.get_mod_id_by_path("mods/m.kmd"), "");
    EXPECT_TRUE(context.get_mod_path("m").empty());
    EXPECT_EQ(context.get_mod_config("m"), nullptr);
    EXPECT_TRUE(context.get_mod_config_schema("m").options.empty());
    EXPECT_TRUE(context.get_mod_thumbnail("m").empty());
    EXPECT_EQ(context.get_mod_config_value(0, "opt"), kiln::config::OptionValue{});
    EXPECT_EQ(context.get_mod_order_index("m"), -1);
    EXPECT_FALSE(context.is_mod_enabled("m"));
    EXPECT_FALSE(context.is_mod_auto_enabled("m"));
    EXPECT_EQ(context.get_custom_gamemode_count("hmcf", true), 0u);
    EXPECT_EQ(context.get_mod_known_issue("m"), mods::ModKnownIssueNone);
    EXPECT_FALSE(context.is_mod_flagged("m", {1, 0, 0, ""}));
    // Enabling an unknown mod has to be ignored without throwing, and must not leave its id behind
    // as enabled.
    context.enable_mod("m", true, true);
    EXPECT_FALSE(context.is_mod_enabled("m"));
}

// The results are dropped by the void wrappers; only the exception counts. Index 0 is already out
// of range in an empty registry, and the last two queries must throw before they look at the
// import or dependency.
TEST(ModContext, QueriesByIndexNeedAnOpenedMod) {
    mods::ModContext context;
    const std::function<void()> queries[] = {
        [&] { context.get_mod_id(0); },
        [&] { context.get_mod_display_name(0); },
        [&] { context.get_mod_version(0); },
        [&] { context.get_mod_path_by_index(0); },
        [&] { context.get_mod_import_names(0, 0); },
        [&] { context.get_dependency_status(0, "dep"); },
    };
    for (const auto& query : queries) EXPECT_THROW(query(), std::out_of_range);
}

TEST(ModContext, LoadingWithoutModsUsesNoMemory) {
    mods::ModContext context;
    context.register_mod_game("hmcf");
    kiln::GameEntry game{};
    game.mod_game_id = "hmcf";
    // Preset to a value other than 0, so the check below proves that load_mods writes the result
    // even when there is nothing to load.
    int32_t ram_used = 123;
    EXPECT_TRUE(context.load_mods(game, "", nullptr, 0x81000000, ram_used).empty());
    EXPECT_EQ(ram_used, 0);

    // This game was never registered. The single error carries the game's id in the field for the
    // mod id, and the memory figure must be reset on this failure too.
    game.mod_game_id = "other";
    ram_used = 123;
    const auto errors = context.load_mods(game, "", nullptr, 0x81000000, ram_used);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_id, "other");
    EXPECT_EQ(errors[0].error, mods::ModLoadError::InvalidGame);
    EXPECT_EQ(errors[0].error_param, "");
    EXPECT_EQ(ram_used, 0);
}

TEST(ModContext, LatestGameMode) {
    mods::ModContext context;
    EXPECT_EQ(context.get_latest_game_mode(), "");
    // Also posts a save request, but the new value has to be readable at once, without waiting for
    // the saver.
    context.set_latest_game_mode("arena");
    EXPECT_EQ(context.get_latest_game_mode(), "arena");
}

// The program lists no known issues; the test is still exact for a listed mod.
TEST(ModContext, KnownIssueCoversVersionsUpToItsLimit) {
    // Deriving from ModContext gives the test access to known_issues, so it can fill in entries
    // directly.
    struct Listed : mods::ModContext {
        Listed() {
            known_issues["old"] = {mods::ModKnownIssueVersionCausesIssues, {1, 2, 0, ""}};
            known_issues["bad"] = {mods::ModKnownIssueModCausesIssues, {-1, -1, -1, ""}};
            known_issues["fine"] = {mods::ModKnownIssueNone, {9, 9, 9, ""}};
        }
    } context;
    const struct {
        const char* mod;
        kiln::Version version;
        bool flagged;
    } cases[] = {
        {"old", {1, 2, 0, ""}, true},      {"old", {1, 1, 9, ""}, true},   {"old", {1, 2, 1, ""}, false},
        {"old", {1, 2, 0, "-beta"}, true}, {"old", {2, 0, 0, ""}, false},  {"bad", {99, 0, 0, ""}, true},
        {"fine", {1, 0, 0, ""}, false},    {"none", {0, 0, 0, ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context.is_mod_flagged(c.mod, c.version), c.flagged) << c.mod << " " << c.version.to_string();
    }
    // Compared with plain numbers, so renumbering the enum makes this fail.
    EXPECT_EQ(context.get_mod_known_issue("old"), 2);
    EXPECT_EQ(context.get_mod_known_issue("none"), 0);
}

TEST(ModErrors, Texts) {
    EXPECT_EQ(mods::describe_open_error(mods::ModOpenError::InvalidZip), "Mod is an invalid zip file");
    EXPECT_EQ(mods::describe_open_error(mods::ModOpenError::OtherGame), "Mod is for a different game");
    // The values 21 and -1 match no case and must reach the fallback with their sign kept. The
    // fallback for load errors, checked last, has no colon before the number.
    EXPECT_EQ(mods::describe_open_error(static_cast<mods::ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(mods::describe_open_error(static_cast<mods::ModOpenError>(-1)), "Unknown mod opening error: -1");
    EXPECT_EQ(mods::describe_load_error(mods::ModLoadError::MissingDependency), "Missing dependency");
    EXPECT_EQ(mods::describe_load_error(mods::ModLoadError::CodeLoadFailed), "Failed to load mod code");
    EXPECT_EQ(mods::describe_load_error(static_cast<mods::ModLoadError>(8)), "Unknown mod loading error 8");
}

}  // namespace
