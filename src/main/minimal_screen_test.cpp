// The start screen as the UI shows it in the launcher's place: built when the UI starts, shown on its
// first frame, the lines in order, and every line inside the window, also in a narrow one.
#include "minimal_screen.hpp"

#include <memory>
#include <string>
#include <uiengine_testing.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/theme.hpp"
#include "kilnui_fixture.hpp"

namespace hmcf {
namespace {

bool lit(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200;
}

class MinimalScreenTest : public kilnui::testing::UiTest {
protected:
    // Restarts the UI with the screen's hooks, as the render context's start-up does, and draws a frame.
    std::vector<uint8_t> start_and_draw(bool rom_present, int width, int height) {
        kilnui::shutdown_ui();
        kilnui::set_menu_hooks(minimal_screen_hooks(minimal_screen_lines(rom_present)));
        kilnui::init_ui_engine(&render_, std::make_unique<uiengine::testing::TestSystemInterface>(), {width, height});
        render_.calls.clear();
        frame(width, height);
        return uiengine::testing::rasterise(render_, width, height, {0, 0, 0, 255});
    }
};

TEST_F(MinimalScreenTest, ShownOnTheFirstFrameWithEveryLineInsideTheWindow) {
    struct Case {
        const char* name;
        bool rom_present;
        int width;
        int height;
        const char* status;
    };
    const Case cases[] = {
        {"ROM in place", true, 1280, 720, "Your ROM image of Harrowmark: Cinder Front is in place."},
        {"no ROM", false, 1280, 720, "No ROM image of Harrowmark: Cinder Front is in place yet."},
        {"narrow window wraps the long line", false, 640, 720,
         "No ROM image of Harrowmark: Cinder Front is in place yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> picture = start_and_draw(c.rom_present, c.width, c.height);

        const kilnui::ContextId screen = kilnui::menu_hooks().launcher_context();
        ASSERT_NE(screen, kilnui::ContextId::null());
        EXPECT_TRUE(kilnui::is_context_shown(screen));
        const std::string text = screen.get_document()->inner_text();
        const std::vector<std::string> expected = {
            "Harrowmark: Cinder Front Unbound", c.status,
            "The launcher, where you choose your ROM image and start the game, is still to come.",
            "Close this window to quit."};
        size_t from = 0;
        for (const std::string& line : expected) {
            const size_t at = text.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line;
            if (at != std::string::npos) from = at + line.size();
        }

        // The panel covers the window in the theme's background; the text is drawn and nothing of it
        // reaches the window's side edges.
        const kilnui::Color background = kilnui::get_theme_color(kilnui::ThemeColor::Background1);
        EXPECT_EQ(picture[0], background.r);
        EXPECT_EQ(picture[1], background.g);
        EXPECT_EQ(picture[2], background.b);
        int lit_pixels = 0;
        int lit_at_edges = 0;
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                if (!lit(picture, c.width, x, y)) continue;
                lit_pixels++;
                if (x < 16 || x >= c.width - 16) lit_at_edges++;
            }
        }
        EXPECT_GT(lit_pixels, 2000);
        EXPECT_EQ(lit_at_edges, 0);
    }
}

}  // namespace
}  // namespace hmcf
