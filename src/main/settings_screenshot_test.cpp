// The program's settings modal as a user opens it, drawn at 1280x720 on the Vulkan back end with the UI
// clock frozen and compared with reviewed pictures: General, Graphics (MSAA unavailable on a device
// without sample positions, the framerate text for 60 Hz), Sound, Controls in single-player mode, and
// Hacks with its first heading.
#include <filesystem>
#include <functional>
#include <uiengine_testing.h>

#include <gtest/gtest.h>
#include <kilninput/input_testing.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>
#include <platform/platform.hpp>
#include <vulkan_test_env.hpp>

#include "cheat_engine.hpp"
#include "config/config_registry.hpp"
#include "config/graphics_tab.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/app_folder.hpp"
#include "platform/testing/files.hpp"
#include "program_entry.hpp"
#include "renderer/ui_hooks.hpp"
#include "ui_pictures.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

class SettingsScreenshot : public tessera::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        kilnui::set_ui_clock_for_testing([] { return 0.0; });
        kilnui::register_primary_font("Exo2.ttf", "Exo 2");
        kilnui::config::registry_testing::reset();
        cheats::cheat_engine_testing::reset();
        kilninput::input_testing::reset_all();
        kilninput::register_builtin_profiles();
        kilninput::set_single_player_mode(true);
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
        create_settings_tabs();
        kilnui::config::finalize();
    }
    void TearDown() override {
        kilnui::config::registry_testing::reset();
        cheats::cheat_engine_testing::reset();
        kilninput::input_testing::reset_all();
        kilnui::set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
        VulkanTest::TearDown();
    }

    // The modal opened on a tab, after the frames that build its page and lay it out.
    std::vector<uint8_t> picture(const char* tab) {
        auto target = makeTexture2D(kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM,
                                    tessera::RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        kilnui::set_ui_size_for_testing(kWidth, kHeight);
        kilnui::set_ui_sample_count_for_testing(1);
        kilnui::init_ui(renderInterface.get(), device.get());
        kilnui::init_prompts();
        kilnui::config::init_modal();
        // lavapipe places no custom sample positions.
        kilnui::config::update_msaa_availability(false);
        kilnui::config::open_tab(tab);
        kilnui::config::open_modal();
        for (int frame = 0; frame < 4; ++frame) {
            commandList->begin();
            const tessera::RenderTextureBarrier barrier{target.get(), tessera::RenderTextureLayout::COLOR_WRITE};
            commandList->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
            commandList->setFramebuffer(framebuffer.get());
            commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
            kilnui::draw_ui(commandList.get(), framebuffer.get());
            submitAndWait();
        }
        const std::vector<uint32_t> pixels =
            readBack(target.get(), kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM);
        kilnui::shutdown_ui_hooks();
        framebuffer.reset();
        target.reset();
        return kilnui::testing::to_rgba(pixels);
    }

    platform::testing::ScratchFolder folder_{"hm_settings_screenshot"};
};

TEST_F(SettingsScreenshot, EachTabMatchesItsReviewedPicture) {
    // The program's own colours, as start-up sets them (once: the change is a swap).
    tweak_theme_colors();
    for (const char* tab : {"general", "graphics", "sound", "controls", "hacks"}) {
        SCOPED_TRACE(tab);
        const std::vector<uint8_t> actual = picture(tab);
        kilnui::config::registry_testing::reset();
        cheats::cheat_engine_testing::reset();
        create_settings_tabs();
        kilnui::config::finalize();
        kilnui::testing::expect_matches_golden(actual, kWidth, kHeight, std::string("settings_") + tab + "_1280x720");
    }
}

}  // namespace
}  // namespace hmcf
