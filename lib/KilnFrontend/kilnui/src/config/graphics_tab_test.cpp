// The graphics tab: its defaults and what reaches the renderer, the downsampling note, the device's
// MSAA levels, the display's refresh rate, F11 with other changes pending, and the stored downsampling
// factor.
#include "config/graphics_tab.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_registry.hpp"
#include "kiln/app_folder.hpp"
#include "platform/testing/files.hpp"
#include "quasar/graphics_config.hpp"
#include "renderer/lumo_context.hpp"

namespace kilnui::config {
namespace {

namespace fs = std::filesystem;
using kiln::config::Config;

// Gives a test its own scratch folder as the app folder and a registry without configurations.
// GoogleTest builds a new fixture for every TEST_F, so graphics.json never passes from one test to
// the next; within one test it does, because folder_ outlives a registry reset. The registry is
// process-wide state, which is why it is emptied before the test as well as after it.
class GraphicsTab : public ::testing::Test {
protected:
    void SetUp() override {
        registry_testing::reset();
        kiln::set_app_folder(fs::path(folder_.path()));
    }
    void TearDown() override { registry_testing::reset(); }
    // A stored text has to be on disk before the tab is created and finalized, because the
    // configuration is loaded on the way. With a null argument nothing is written here, so a
    // repeated call in one test finds the file left by the call before. After a registry reset,
    // take the new reference this returns and drop the old one.
    Config& load(const char* stored = nullptr) {
        if (stored != nullptr) platform::testing::write_file(folder_ / "graphics.json", stored);
        Config& graphics = create_graphics_tab("Graphics");
        finalize();
        return graphics;
    }
    // Reads the note, which changes at run time, and not the schema's description, which
    // get_option(id).description holds. An unknown id throws std::out_of_range from at(), so a
    // misspelt id fails the test instead of reading another option.
    static std::string note(const Config& config, const char* id) {
        return config.get_option_description(config.get_config_schema().option_indices.at(id));
    }
    static bool disabled(const Config& config, const char* id) {
        return config.is_option_disabled(config.get_config_schema().option_indices.at(id));
    }
    static bool hidden(const Config& config, const char* id) {
        return config.is_option_hidden(config.get_config_schema().option_indices.at(id));
    }
    static bool value_disabled(const Config& config, const char* id, uint32_t value) {
        return config.is_enum_option_value_disabled(config.get_config_schema().option_indices.at(id), value);
    }

    platform::testing::ScratchFolder folder_{"kilnui_graphics_tab"};
};

TEST_F(GraphicsTab, EveryOperationBeforeCreationNamesTheMissingStep) {
    const char* text = "Graphics config has not been created yet. Call create_graphics_tab() first.";
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda
    // would have its own type and the braced list could not be deduced.
    for (auto call : {+[] { get_graphics_config(); }, +[] { apply_graphics_config(); }, +[] { toggle_fullscreen(); },
                      +[] { update_msaa_availability(true); }, +[] { update_display_refresh_rate(144); }}) {
        try {
            call();
            // Records the failure without leaving the loop, so the remaining operations are still
            // tried. An exception of another type is not caught below and ends the test as failed.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST_F(GraphicsTab, AFirstStartHasTheDefaultsAndHandsThemToTheRenderer) {
    // Overwrites whatever an earlier test in the same process handed to the renderer.
    quasar::renderer::set_graphics_config({});
    Config& graphics = load();
    const std::vector<std::string> order = {"developer_mode", "res_option", "ds_option",       "ar_option",
                                            "wm_option",      "rr_option",  "rr_manual_value", "msaa_option",
                                            "hr_option",      "api_option", "hpfb_option"};
    // A wrong count ends the test here, since the loop below would otherwise ask for options past
    // the end of the schema. The order matters because the options page builds its rows in schema
    // order.
    ASSERT_EQ(graphics.get_config_schema().options.size(), order.size());
    for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(graphics.get_option(i).id, order[i]);
    EXPECT_TRUE(graphics.requires_confirmation);
    EXPECT_TRUE(hidden(graphics, "developer_mode"));
    EXPECT_TRUE(hidden(graphics, "hpfb_option"));
    EXPECT_TRUE(disabled(graphics, "ds_option")) << "no downsampling at Auto resolution";
    EXPECT_TRUE(hidden(graphics, "rr_manual_value")) << "shown in Manual only";
    // std::get throws std::bad_variant_access if the option is not a number option, which also
    // fails the test.
    const auto manual = std::get<kiln::config::ConfigOptionNumber>(graphics.get_option("rr_manual_value").variant);
    EXPECT_EQ(manual.min, 20);
    EXPECT_EQ(manual.max, 240);
    EXPECT_EQ(manual.step, 1);
    EXPECT_FALSE(manual.percent);

    const quasar::renderer::GraphicsConfig renderer = quasar::renderer::get_graphics_config();
    EXPECT_FALSE(renderer.developer_mode);
    EXPECT_EQ(renderer.res_option, 2) << "Auto";
    EXPECT_EQ(renderer.ds_option, 0) << "Off";
    EXPECT_EQ(renderer.ar_option, 1) << "Expand";
    EXPECT_EQ(renderer.wm_option, 0) << "Windowed";
    EXPECT_EQ(renderer.rr_option, 1) << "Display";
    EXPECT_EQ(renderer.rr_manual_value, 60);
    EXPECT_EQ(renderer.msaa_option, 1) << "2X";
    EXPECT_EQ(renderer.hr_option, 1) << "16:9";
    EXPECT_EQ(renderer.api_option, 0) << "Auto";
    EXPECT_EQ(renderer.hpfb_option, 2) << "Off";
    const std::optional<std::string> stored = platform::testing::file_text(folder_ / "graphics.json");
    ASSERT_TRUE(stored.has_value());
    // The search text includes the space after the colon, so it depends on the file being written
    // in indented form.
    EXPECT_NE(stored->find("\"ds_option\": 0"), std::string::npos) << "a number, not a key: " << *stored;
}

TEST_F(GraphicsTab, TheDownsamplingNoteFollowsResolutionAndFactor) {
    struct Case {
        // 0 is Original (240p), 1 is Original 2x (480p) and 2 is Auto. The rendered height in the
        // note is the base height times the factor: 240 x 4 = 960, 480 x 2 = 960, and 480 x 4 =
        // 1920, for which the text says 4K.
        uint32_t resolution;
        uint32_t factor;
        const char* note;
    };
    const Case cases[] = {
        {0, 4, "Rendered in 960p and scaled to 240p"},
        {0, 2, "Rendered in 480p and scaled to 240p"},
        {0, 0, ""},
        {1, 4, "Rendered in 4K and scaled to 480p"},
        {1, 2, "Rendered in 960p and scaled to 480p"},
        {1, 0, ""},
        {2, 4, "Downsampling is not available at auto resolution"},
        {2, 0, "Downsampling is not available at auto resolution"},
    };
    Config& graphics = load();
    // Nothing is saved in this loop, so the applied resolution stays at its default, Auto. A note
    // built from applied values would say "not available" for the first six cases too, which is
    // how the table tells pending from applied values.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " " + std::to_string(c.factor));
        // Pending changes, as the page makes them: the note follows the values the page shows.
        graphics.set_option_value("ds_option", c.factor);
        graphics.set_option_value("res_option", c.resolution);
        graphics.set_option_value("ds_option", c.factor);
        EXPECT_EQ(note(graphics, "ds_option"), c.note);
    }
    // Original 2x with 4x, then Auto: downsampling is disabled and says why, and keeps its 4x.
    graphics.set_option_value("res_option", uint32_t{1});
    graphics.set_option_value("ds_option", uint32_t{4});
    // From here on the changes are applied, so the checks below cover the applied values and the
    // disabled state as well as the note.
    graphics.save_config();
    EXPECT_FALSE(disabled(graphics, "ds_option"));
    EXPECT_EQ(note(graphics, "ds_option"), "Rendered in 4K and scaled to 480p");
    graphics.set_option_value("res_option", uint32_t{2});
    graphics.save_config();
    EXPECT_TRUE(disabled(graphics, "ds_option"));
    EXPECT_EQ(note(graphics, "ds_option"), "Downsampling is not available at auto resolution");
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("ds_option")), 4u);
    // Counting the factors 0, 2 and 4 from zero, 4x stands at position 2, so a renderer value of 2
    // would mean that the position was handed over.
    EXPECT_EQ(quasar::renderer::get_graphics_config().ds_option, 4) << "the factor, not its position";
}

TEST_F(GraphicsTab, TheDeviceDecidesWhichMsaaLevelsAreOffered) {
    struct Case {
        const char* name;
        bool sample_locations;
        // Uses the same numbering as the stored and shown levels. A stored level above it falls to
        // it: stored 2 with a maximum of 1 shows 1, and stored 1 with a maximum of 0 shows 0.
        int max_level;
        bool two_x_unavailable;
        bool four_x_unavailable;
        bool whole_option_disabled;
        uint32_t stored, shown;  // 0 None, 1 2X, 2 4X: the level the page shows is the one in force
    };
    const Case cases[] = {
        {"4x device", true, 2, false, false, false, 2, 2},
        {"2x device", true, 1, false, true, false, 2, 1},
        {"2x device, 2x stored", true, 1, false, true, false, 1, 1},
        {"no multisampling", true, 0, true, true, false, 1, 0},
        {"no sample positions", false, 2, false, false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so the loop empties the registry itself before it
        // creates the tab again.
        registry_testing::reset();
        Config& graphics = load();
        // Sets and applies the level explicitly, so a case does not depend on the graphics.json
        // that the case before it left in the folder.
        graphics.update_option_value("msaa_option", c.stored);
        graphics.apply_option_value("msaa_option");
        // Drops the updates queued by the set-up above; otherwise the last check of the loop could
        // pass without update_msaa_availability having queued anything.
        graphics.option_updates.clear();
        // Must come before the call below, which reads the device's highest level from the
        // renderer context.
        kilnui::renderer::renderer_testing::set_max_msaa_level(c.max_level);
        update_msaa_availability(c.sample_locations);
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("msaa_option")), c.shown);
        // The pending value has to move together with the applied one, or the page would go on
        // showing a level the device lacks.
        EXPECT_EQ(std::get<uint32_t>(graphics.get_temp_option_value("msaa_option")), c.shown);
        EXPECT_EQ(value_disabled(graphics, "msaa_option", 1), c.two_x_unavailable);
        EXPECT_EQ(value_disabled(graphics, "msaa_option", 2), c.four_x_unavailable);
        EXPECT_EQ(disabled(graphics, "msaa_option"), c.whole_option_disabled);
        EXPECT_EQ(note(graphics, "msaa_option"),
                  c.whole_option_disabled ? "Not available (missing sample positions support)" : "");
        // Fails only when something became unavailable and the queue is still empty. The 4x device
        // passes with or without an update.
        EXPECT_FALSE(graphics.option_updates.empty() &&
                     (c.whole_option_disabled || c.two_x_unavailable || c.four_x_unavailable))
            << "the page hears of it";
    }
}

TEST_F(GraphicsTab, TheFramerateTextsNameTheDisplaysRefreshRate) {
    Config& graphics = load();
    // 60 is the rate the texts carry until a display reports its own.
    EXPECT_EQ(graphics.get_option("rr_option").description, refresh_rate_description(60));
    EXPECT_TRUE(refresh_rate_description(60).ends_with("Detected display refresh rate: 60hz</kiln-color>"));
    // Empties the queue so that the count at the end covers this one report: one entry for
    // rr_option and one for rr_manual_value.
    graphics.option_updates.clear();
    update_display_refresh_rate(144);
    for (const char* id : {"rr_option", "rr_manual_value"}) {
        EXPECT_TRUE(graphics.get_option(id).description.ends_with("rate: 144hz</kiln-color>")) << id;
    }
    EXPECT_EQ(graphics.option_updates.size(), 2u) << "both rows hear of it";
}

TEST_F(GraphicsTab, F11FlipsTheWindowModeAtOnceAndLeavesAResolutionChangePending) {
    Config& graphics = load();
    // load() has already written the defaults, so this is the text that both toggles must leave
    // untouched.
    const std::optional<std::string> before = platform::testing::file_text(folder_ / "graphics.json");
    graphics.set_option_value("res_option", uint32_t{0});
    toggle_fullscreen();
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("wm_option")), 1u);
    EXPECT_EQ(quasar::renderer::get_graphics_config().wm_option, 1);
    EXPECT_EQ(quasar::renderer::get_graphics_config().res_option, 2) << "the resolution is still pending";
    EXPECT_TRUE(graphics.has_pending_changes());
    // The second flip starts from the 1 set by the first and returns to 0, while the resolution
    // change is still waiting.
    toggle_fullscreen();
    EXPECT_EQ(quasar::renderer::get_graphics_config().wm_option, 0);
    EXPECT_EQ(platform::testing::file_text(folder_ / "graphics.json"), before) << "the file is not written";
}

// F11 is the session's: applying another option afterwards stores the window mode the user chose, and a
// window mode applied on the page is stored as chosen.
TEST_F(GraphicsTab, F11IsNotStoredButAWindowModeAppliedOnThePageIs) {
    Config& graphics = load();
    auto stored_mode = [&] {
        const std::optional<std::string> text = platform::testing::file_text(folder_ / "graphics.json");
        // The two fallback texts tell the failures apart: "?" means the file has no window mode,
        // "none" means there is no file. The window mode is stored as its key, unlike the
        // downsampling factor, which is stored as a number.
        return text ? nlohmann::json::parse(*text).value("wm_option", std::string("?")) : std::string("none");
    };
    toggle_fullscreen();
    graphics.set_option_value("res_option", uint32_t{0});
    graphics.save_config();
    EXPECT_EQ(quasar::renderer::get_graphics_config().wm_option, 1) << "the window stays full screen";
    EXPECT_EQ(stored_mode(), "Windowed");
    // Returns the session to windowed, so the choice made on the page in the next line is a real
    // change from 0 to 1.
    toggle_fullscreen();
    graphics.set_option_value("wm_option", uint32_t{1});
    graphics.save_config();
    EXPECT_EQ(stored_mode(), "Fullscreen") << "chosen on the page";
    toggle_fullscreen();
    // The applied resolution is 0 by now, so 1 is a real change and the save has something to
    // apply besides the flipped window mode.
    graphics.set_option_value("res_option", uint32_t{1});
    graphics.save_config();
    EXPECT_EQ(quasar::renderer::get_graphics_config().wm_option, 0);
    EXPECT_EQ(stored_mode(), "Fullscreen") << "F11 back to a window is the session's too";
}

TEST_F(GraphicsTab, TheStoredDownsamplingFactorIsANumber) {
    struct Case {
        const char* stored;
        uint32_t loaded;
    };
    // The resolution is stored as well because downsampling is disabled under the default, Auto.
    // The 4.7 case separates truncation from rounding: 4 is a factor, whereas 5 is not and would
    // load as 0.
    const Case cases[] = {
        {R"({"ds_option": 2, "res_option": "Original"})", 2},
        {R"({"ds_option": 4.7, "res_option": "Original"})", 4},   // a fraction is truncated
        {R"({"ds_option": "2x", "res_option": "Original"})", 0},  // a key is refused: the default
        {R"({"ds_option": 3, "res_option": "Original"})", 0},     // no such factor: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        registry_testing::reset();
        Config& graphics = load(c.stored);
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("ds_option")), c.loaded);
    }
    const nlohmann::json key = "2x";
    try {
        // Calls the reader directly because the loader catches the type error and keeps the
        // default, so load() cannot show it. The configuration used is the one the last case of
        // the loop registered.
        get_config("graphics").option_json_readers.at("ds_option")(key);
        ADD_FAILURE() << "a key string was read";
    } catch (const nlohmann::json::type_error& e) {
        // The JSON library puts its own prefix before this text and the actual type after it, so
        // just the middle is compared.
        EXPECT_NE(std::string(e.what()).find("type must be number, but is "), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kilnui::config
