// A mod's thumbnail as the mod menu and the game mode menu both show it, drawn through the UI's own
// render interface on the Vulkan back end: one menu letting go of its copy leaves the other's in place.
#include <fstream>
#include <iterator>
#include <string>
#include <uiengine_testing.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <vulkan_test_env.hpp>

#include "config/page_tabs.hpp"
#include "menu_fixture.hpp"
#include "menus/game_mode_menu.hpp"
#include "menus/mod_details_panel.hpp"
#include "menus/mod_entries.hpp"
#include "widgets/containers.hpp"
#include "widgets/modal.hpp"

namespace kilnui {
namespace {

using testing::mod_details;

// The render target, the UI size and the row stride used to index pixels_ all come from this one
// pair, so an element's layout position is also its pixel position.
constexpr int kWidth = 1280, kHeight = 720;

// The device, queue and read-back of the Vulkan tests, held by a fixture that is a menu test first.
class Gpu : public tessera::testing::VulkanTest {
public:
    // Gtest's Test class leaves TestBody pure virtual; this empty body lets Gpu be created as an
    // ordinary member instead of being run as a test.
    void TestBody() override {}
    // Gtest does not drive this object, so the owning fixture calls start and stop itself, around
    // the UI's lifetime.
    void start() { SetUp(); }
    void stop() { TearDown(); }
    using VulkanTest::commandList;
    using VulkanTest::device;
    using VulkanTest::makeFramebuffer;
    using VulkanTest::makeTexture2D;
    using VulkanTest::readBack;
    using VulkanTest::renderInterface;
    using VulkanTest::submitAndWait;
};

// Returns the bytes of a 2x2 opaque PNG in one colour, written to a temporary file and read back.
// One flat colour means that scaling the image up leaves its middle the same colour. The process
// id in the name keeps test processes running side by side from sharing a file.
std::vector<char> png_of(uint8_t r, uint8_t g, uint8_t b) {
    const std::string path = ::testing::TempDir() + "kilnui_thumbnail_" + std::to_string(getpid()) + ".png";
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    EXPECT_TRUE(uiengine::testing::write_png(path, 2, 2, rgba));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MenuThumbnails : public testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        rom_stored = true;
        update_game_mod_id(testing::kTestModGameId);
    }
    void register_tabs() override {
        record_tab("controls");
        record_tab("general");
        config::create_mods_tab("Mods");
    }
    void start_ui() override {
        // The device comes first because the target, the framebuffer and the UI are all built on
        // it. init_ui receives raw pointers, so gpu_ keeps ownership.
        gpu_.start();
        target_ = gpu_.makeTexture2D(kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM,
                                     tessera::RenderTextureFlag::RENDER_TARGET);
        framebuffer_ = gpu_.makeFramebuffer(target_.get());
        set_ui_size_for_testing(kWidth, kHeight);
        set_ui_sample_count_for_testing(1);
        init_ui(gpu_.renderInterface.get(), gpu_.device.get());
    }
    void stop_ui() override {
        // Teardown runs opposite to start_ui: the UI goes while its device still exists, then the
        // framebuffer before the texture it refers to, and the device last.
        shutdown_ui_hooks();
        framebuffer_.reset();
        target_.reset();
        // The size and sample count are set through free functions, not on the fixture, so they
        // are set again here and the 1 from start_ui does not carry over to later tests.
        set_ui_sample_count_for_testing(0);
        set_ui_size_for_testing(1280, 720);
        gpu_.stop();
    }
    // Both size arguments are ignored because the target's size is fixed. Each call replaces
    // pixels_, so a colour check sees the state as of the latest frame.
    void frame(int = kWidth, int = kHeight) override {
        gpu_.commandList->begin();
        const tessera::RenderTextureBarrier barrier{target_.get(), tessera::RenderTextureLayout::COLOR_WRITE};
        gpu_.commandList->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        gpu_.commandList->setFramebuffer(framebuffer_.get());
        // Clearing to black means a spot where nothing was drawn cannot pass for the green
        // thumbnail.
        gpu_.commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        draw_ui(gpu_.commandList.get(), framebuffer_.get());
        // The read-back has to follow the wait, or it could copy a frame the GPU has not finished.
        gpu_.submitAndWait();
        pixels_ = gpu_.readBack(target_.get(), kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM);
    }
    template <typename Step>
    void in_modal(Step step) {
        ScopedContextSwitch switch_contexts;
        config::get_modal_context().open();
        step();
        config::get_modal_context().close();
    }
    // The colour the last frame drew at the middle of an element of `context`, as 0xRRGGBB.
    uint32_t colour_at_middle_of(ContextId context, Element* e) {
        ScopedContextSwitch switch_contexts;
        context.open();
        // Only the layout query needs the context open; the colour comes from pixels_, which
        // belongs to the fixture. A 100x100 element at (200, 50) is read at (250, 100), index 100
        // * 1280 + 250 = 128250.
        const uiengine::Vector2f at = e->get_base()->absolute_offset(uiengine::BoxArea::Border);
        const uiengine::Vector2f size = e->get_base()->box_size(uiengine::BoxArea::Border);
        context.close();
        EXPECT_GT(size.x, 4.0f);
        const int x = static_cast<int>(at.x + size.x / 2), y = static_cast<int>(at.y + size.y / 2);
        // A middle outside the target returns a value with a non-zero top byte. Masked pixels
        // never have one, so the comparison fails instead of reading out of range.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0xdeadbeef;
        return pixels_[static_cast<size_t>(y * kWidth + x)] & 0xffffff;
    }

    // Declared before the texture and framebuffer so that it is destroyed after them.
    Gpu gpu_;
    std::unique_ptr<tessera::RenderTexture> target_;
    std::unique_ptr<tessera::RenderFramebuffer> framebuffer_;
    std::vector<uint32_t> pixels_;
};

// Mods, Start Game, the game mode menu's "Go back", Mods again: the mod menu built first still shows
// the thumbnail the game mode menu showed and let go of in between.
TEST_F(MenuThumbnails, ClosingTheGameModeMenuLeavesTheModMenusThumbnailShown) {
    constexpr uint32_t kGreen = 0x00ff00;
    mods.add(mod_details("arena", "Arena", true)).thumbnail = png_of(0, 255, 0);
    start_launcher();
    config::open_tab("mods");
    config::open_modal();
    for (int i = 0; i < 3; ++i) frame();
    ModMenu* mod_menu = get_mod_menu();
    ASSERT_NE(mod_menu, nullptr);
    ASSERT_EQ(mod_menu->get_entries().size(), 1u);
    // This pointer is used again after the menu is reopened, which holds only while the same page
    // and its entries live on; the mod_menu comparison further down checks the page before that
    // use.
    Element* entry_thumbnail = mod_menu->get_entries()[0]->view->thumbnail_image;
    ASSERT_EQ(colour_at_middle_of(config::get_modal_context(), entry_thumbnail), kGreen);

    in_modal([&] { config::get_modal()->close(); });
    in_launcher([&] { click(get_launcher_menu()->get_game_options_menu()->get_start_option()); });
    for (int i = 0; i < 4; ++i) frame();
    GameModeMenu* game_modes = get_launcher_menu()->get_game_mode_menu();
    ASSERT_NE(game_modes, nullptr);
    // The mod's option is read at index 1, so the count is asserted before indexing.
    ASSERT_EQ(game_modes->get_options().size(), 2u);
    EXPECT_EQ(colour_at_middle_of(get_launcher_context(), game_modes->get_options()[1]->get_image()), kGreen)
        << "the game mode menu shows the mod's thumbnail too";
    in_launcher([&] { get_launcher_menu()->close_game_mode_menu(); });
    frame();

    config::open_tab("mods");
    config::open_modal();
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(get_mod_menu(), mod_menu) << "the page was kept, not built again";
    EXPECT_EQ(colour_at_middle_of(config::get_modal_context(), entry_thumbnail), kGreen);
}

}  // namespace
}  // namespace kilnui
