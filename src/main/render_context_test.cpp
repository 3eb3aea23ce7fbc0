// The render context's pure parts: the graphics settings as the renderer's configuration, the
// resolution scale it reports, the MSAA levels a device offers, the texture-pack switches in queue
// order, and the check of a mod's texture-pack option.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menus/texture_pack_option.hpp"
#include "platform/platform.hpp"
#include "renderer/lumo_context.hpp"

namespace kilnui::renderer {
namespace {

using Lumo::UserConfiguration;

// Small pure functions of the renderer are fed hand-made settings, device masks and mod options,
// so no graphics device is needed. Settings go through `map_graphics_config` into a
// `UserConfiguration`, from which `resolution_scale_for` derives the reported scale. The mapping
// updates an existing configuration instead of building a new one, so several checks preset a
// field to see whether it is kept. Texture-pack actions and the message-box handler live outside
// the objects passed in, which makes the order of calls matter in the last two tests.
TEST(RenderContext, GraphicsSettingsMapOntoTheRenderersConfiguration) {
    struct Case {
        const char* name;
        uint32_t res;
        uint32_t ds;
        UserConfiguration::Resolution mode;
        double multiplier;
        int32_t downsample;
    };
    // In manual mode the multiplier is the chosen scale times the downsampling factor: 2x with
    // downsampling 4 renders at 2 * 4 = 8 and is reduced by 4. The automatic mode ignores the
    // requested 4 and sets the factor to 1.
    const Case cases[] = {
        {"original, no downsampling", 0, 0, UserConfiguration::Resolution::Manual, 1.0, 1},
        {"original 2x, no downsampling", 1, 0, UserConfiguration::Resolution::Manual, 2.0, 1},
        {"original 2x, downsampling 4", 1, 4, UserConfiguration::Resolution::Manual, 8.0, 4},
        {"original, downsampling 2", 0, 2, UserConfiguration::Resolution::Manual, 2.0, 2},
        {"auto keeps the multiplier", 2, 4, UserConfiguration::Resolution::WindowIntegerScale, 5.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserConfiguration user;
        // None of the manual rows yields 5.0, so this value can only survive where the mapping
        // leaves the multiplier alone.
        user.resolutionMultiplier = 5.0;
        quasar::renderer::GraphicsConfig config;
        config.res_option = c.res;
        config.ds_option = c.ds;
        map_graphics_config(config, user);
        EXPECT_EQ(user.resolution, c.mode);
        EXPECT_EQ(user.resolutionMultiplier, c.multiplier);
        EXPECT_EQ(user.downsampleMultiplier, c.downsample);
        EXPECT_EQ(user.displayBuffering, UserConfiguration::DisplayBuffering::Triple);
    }

    UserConfiguration user;
    quasar::renderer::GraphicsConfig config;
    config.hr_option = 1;
    map_graphics_config(config, user);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Manual);
    EXPECT_EQ(user.extAspectTarget, 16.0 / 9.0);
    // Differs from the 16:9 target that option 1 writes, so the next mapping would be caught if it
    // stored the target again.
    user.extAspectTarget = 1.5;
    config.hr_option = 2;
    map_graphics_config(config, user);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Expand);
    EXPECT_EQ(user.extAspectTarget, 1.5) << "the target stays stored";
    config.hr_option = 0;
    map_graphics_config(config, user);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Original);

    using F = UserConfiguration::InternalColorFormat;
    // Indexed by the option's value: 0 is Automatic, 1 High and 2 Standard.
    const F formats[] = {F::Automatic, F::High, F::Standard};
    for (uint32_t v = 0; v < 3; v++) {
        config.hpfb_option = v;
        map_graphics_config(config, user);
        EXPECT_EQ(user.internalColorFormat, formats[v]) << v;
    }
    // Resets the options used above, while `user` keeps its mapped values. The next options are
    // all set to something other than 0, so defaults cannot pass for a mapping.
    config = {};
    config.ar_option = 1;
    config.msaa_option = 2;
    config.rr_option = 2;
    // The manual rate takes effect together with `rr_option` 2, which selects the Manual mode.
    config.rr_manual_value = 144;
    map_graphics_config(config, user);
    EXPECT_EQ(user.aspectRatio, UserConfiguration::AspectRatio::Expand);
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(user.refreshRate, UserConfiguration::RefreshRate::Manual);
    EXPECT_EQ(user.refreshRateTarget, 144);
}

TEST(RenderContext, ResolutionScale) {
    UserConfiguration user;
    user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    // Without a window height the scale falls back to 1 instead of 0.
    EXPECT_EQ(resolution_scale_for(user, 0), 1.0f);
    // One step is 240 lines: 720 / 240 = 3. A height of 1080 gives 4.5 and is reported as 5, and
    // 100 lines still give 1.
    EXPECT_EQ(resolution_scale_for(user, 720), 3.0f);
    EXPECT_EQ(resolution_scale_for(user, 1080), 5.0f);
    EXPECT_EQ(resolution_scale_for(user, 100), 1.0f);
    user.resolution = UserConfiguration::Resolution::Manual;
    user.resolutionMultiplier = 4.0;
    // In manual mode the window height plays no part; the stored multiplier is the answer.
    EXPECT_EQ(resolution_scale_for(user, 1080), 4.0f);
    // The multiplier of 4.0 is still stored, but this mode does not use it.
    user.resolution = UserConfiguration::Resolution::Original;
    EXPECT_EQ(resolution_scale_for(user, 1080), 1.0f);
}

TEST(RenderContext, MSAALevelsFromTheSampleCountsBothFormatsShare) {
    struct Case {
        bool locations;
        // Both masks have one bit per sample count, the bit's value being the count itself: 1 | 2
        // | 4 means 1, 2 and 4 samples.
        uint32_t color;
        uint32_t depth;
        int level;
    };
    // The level is the highest step reached without a gap in the counts common to both masks: 1
    // for 2 samples, 2 for 4, 3 for 8. Colour up to 8 with depth up to 4 gives 2. With 1, 4 and 8
    // the missing 2 ends the climb at once, so the level is 0. Without sample locations it is 0
    // whatever the masks say.
    const Case cases[] = {
        {true, 1 | 2 | 4 | 8, 1 | 2 | 4, 2}, {true, 1 | 2 | 4 | 8, 1 | 2 | 4 | 8, 3},  {true, 1 | 2, 1 | 2 | 4, 1},
        {true, 1 | 4 | 8, 1 | 4 | 8, 0},     {false, 1 | 2 | 4 | 8, 1 | 2 | 4 | 8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(msaa_level_for(c.locations, c.color, c.depth), c.level) << c.color;
}

TEST(RenderContext, TexturePackSwitchesApplyInQueueOrder) {
    // An empty path stands for a mod that cannot be found.
    const ModPathLookup lookup = [](const std::string& id) {
        return id == "unknown" ? std::filesystem::path() : std::filesystem::path("mods") / id;
    };
    TexturePackSwitches switches;
    switches.enabled = {"zeta", "alpha", "Beta", "unknown"};
    // The queue functions take no switches object, so their actions are shared by the whole
    // process. This check relies on nothing having been queued before it.
    EXPECT_FALSE(apply_texture_pack_actions(switches, lookup).has_value()) << "nothing queued, nothing handed over";

    // The later action wins for the same pack: zeta is switched off and on again and stays in the
    // list, while alpha ends up off.
    secondary_disable_texture_pack("zeta");
    secondary_enable_texture_pack("zeta");
    secondary_disable_texture_pack("alpha");
    const auto handed = apply_texture_pack_actions(switches, lookup);
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(switches.secondary_disabled, (std::unordered_set<std::string>{"alpha"}));
    // The order is by name, neither the order of enabling nor that of the paths, where the empty
    // one would come first. A pack without a path is still handed over, and alpha is left out.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mods/Beta", "Beta"}, {"", "unknown"}, {"mods/zeta", "zeta"}};
    ASSERT_EQ(handed->size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ((*handed)[i].path, expected[i].first);
        EXPECT_EQ((*handed)[i].name, expected[i].second);
    }

    // Every pack switched off: the cache is told to drop them all.
    TexturePackSwitches none;
    secondary_disable_texture_pack("x");
    const auto dropped = apply_texture_pack_actions(none, lookup);
    // A present but empty list differs from no value: the former replaces the packs in use with
    // none, the latter means there is nothing to change.
    ASSERT_TRUE(dropped.has_value());
    EXPECT_TRUE(dropped->empty());
}

TEST(RenderContext, TexturePackOptionCheck) {
    using kilnui::is_hd_texture_pack_option;
    std::vector<std::string> shown;
    // The handler holds a reference to `shown`, so it has to be removed before this test returns.
    platform::set_message_box_handler(
        [&](platform::MessageBoxKind, const std::string&, const std::string& text) { shown.push_back(text); });
    kiln::config::ConfigOption option;
    option.id = "_kiln_texture_pack_enabled";
    option.type = kiln::config::ConfigOptionType::Bool;
    option.variant = kiln::config::ConfigOptionBool{};
    // The second argument decides whether a rejected option is reported in a message box; for an
    // accepted one nothing is shown.
    EXPECT_TRUE(is_hd_texture_pack_option(option, true));

    kiln::config::ConfigOptionEnum values;
    values.options = {{0, "off", "Off"}, {1, "on", "On"}};
    option.type = kiln::config::ConfigOptionType::Enum;
    option.variant = values;
    EXPECT_TRUE(is_hd_texture_pack_option(option, true));

    values.options.push_back({2, "more", "More"});
    // The option holds its own copy of the values, so the third one reaches it only through this
    // new assignment.
    option.variant = values;
    // Keeps anything the rejected checks print out of the test's output; the captured text is
    // dropped without being compared.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_hd_texture_pack_option(option, false));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(is_hd_texture_pack_option(option, true));
    // Type and variant are changed together so that the option stays consistent.
    option.type = kiln::config::ConfigOptionType::String;
    option.variant = kiln::config::ConfigOptionString{};
    EXPECT_FALSE(is_hd_texture_pack_option(option, true));
    testing::internal::GetCapturedStdout();
    // Of the three rejections only the two with reporting on left a message, and the texts below
    // tell their reasons apart.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
              "Mod has the special config option id for enabling an HD texture pack (\"_kiln_texture_pack_enabled\"), "
              "but the config option doesn't have exactly 2 values.");
    EXPECT_EQ(shown[1],
              "Mod has the special config option id for enabling an HD texture pack (\"_kiln_texture_pack_enabled\"), "
              "but the config option is not an enum.");

    // Still a String option, which was reported a moment ago. Under another id it is simply not a
    // texture-pack option, so the answer is false and no message is added.
    option.id = "other";
    EXPECT_FALSE(is_hd_texture_pack_option(option, true));
    EXPECT_EQ(shown.size(), 2u);
    platform::set_message_box_handler({});
}

}  // namespace
}  // namespace kilnui::renderer
