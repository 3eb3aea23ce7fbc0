// The settings modal's Graphics page drawn on the present thread while the Gfx Thread reports the
// device's MSAA support and the display's refresh rate, and an audio thread reads the main volume that
// the present thread changes. Run under ThreadSanitizer as well.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "config/options_page.hpp"
#include "kiln/app_folder.hpp"
#include "kilnui_fixture.hpp"
#include "platform/testing/files.hpp"
#include "widgets/prompt.hpp"

namespace kilnui {
namespace {

class SettingsThreads : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The registry outlives a single test, so it is reset here and again in TearDown to keep
        // options from leaking between tests.
        config::registry_testing::reset();
        // The app folder points at the scratch folder before any tab is created, so the tabs never
        // see the previous folder.
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
        init_prompts();
        config::create_graphics_tab("Graphics");
        config::create_sound_tab("Sound");
        // Both tabs exist before finalize, and the modal is initialised before a tab is opened in
        // it. The tab made as "Graphics" is opened by the lower-case id "graphics".
        config::finalize();
        config::init_modal();
        config::open_tab("graphics");
        config::open_modal();
    }
    void TearDown() override {
        config::registry_testing::reset();
        UiTest::TearDown();
    }
    // A member, so the folder lasts through TearDown and goes only with the fixture.
    platform::testing::ScratchFolder folder_{"kilnui_settings_threads"};
};

TEST_F(SettingsThreads, DeviceReportsAndVolumeReadsRunBesideTheGraphicsPage) {
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread present([&] {
        for (int i = 0; !done.load(); i++) {
            frame(1280, 720);
            {
                // What the Sound page does when the user moves its slider.
                std::lock_guard lock(ui_mutex());
                // The remainder runs from 0 to 100 inclusive, then wraps: i = 100 stores 100 and i
                // = 101 stores 0. Both ends lie within the range that the audio thread accepts.
                config::get_sound_config().set_option_value("main_volume", static_cast<double>(i % 101));
            }
            frames.fetch_add(1);
        }
    });
    std::thread gfx([&] {
        // The last report is 119, which the description check below relies on; 119 is odd, so MSAA
        // is last reported as unavailable.
        for (uint32_t hz = 60; hz < 120; hz++) {
            config::update_display_refresh_rate(hz);
            config::update_msaa_availability(hz % 2 == 0);
        }
    });
    std::atomic<bool> volume_in_range{true};
    std::thread audio([&] {
        for (int i = 0; i < 2000; i++) {
            // Read without taking ui_mutex here, while the present thread may be storing a new
            // value. A bad reading only sets a flag, which the main thread checks after the joins.
            const double volume = config::get_main_volume();
            if (volume < 0.0 || volume > 100.0) volume_in_range.store(false);
        }
    });
    gfx.join();
    audio.join();
    // A frame may already be under way when the last report arrives, so one more count proves
    // nothing. The second one belongs to a frame that began after the reports ended.
    const int before = frames.load();
    while (frames.load() < before + 2) std::this_thread::yield();
    done.store(true);
    present.join();

    EXPECT_TRUE(volume_in_range.load());
    std::lock_guard lock(ui_mutex());
    const kiln::config::Config& graphics = config::get_graphics_config();
    EXPECT_TRUE(graphics.get_option("rr_option").description.ends_with("rate: 119hz</kiln-color>"));
    EXPECT_TRUE(graphics.option_updates.empty()) << "the page took every update";
    const ContextId modal = config::get_modal_context();
    modal.open();
    // An empty body makes at(0) throw, and a page of another type makes the cast null, which the
    // assertion stops before page is used.
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(config::get_modal()->body->get_children().at(0));
    ASSERT_NE(page, nullptr);
    // Compares addresses: the page must refer to the registry's own config, not to an equal copy.
    EXPECT_EQ(page->config, &graphics);
    modal.close();
}

}  // namespace
}  // namespace kilnui
