// The controller callbacks: which ports report a controller and a pak, and the mouse stick's window,
// speed and axes on the worked numbers.
#include "input_callbacks.hpp"

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "general_settings.hpp"
#include "kilninput/players.hpp"

namespace {

using namespace hmcf;

constexpr int64_t kMs = 1'000'000;

TEST(MouseStick, SixtyCountsWithinTheWindowAreAFullDeflection) {
    // dx and dy are how far the mouse totals move between the two polls; start_x and start_y are
    // what the bindings have already put on the stick.
    struct Case {
        const char* name;
        int32_t mode;
        int64_t second_poll_ms;
        double dx;
        double dy;
        float start_x;
        float start_y;
        float x;
        float y;
    };
    // k = factor / 750 / max(dt, 0.08): 60 counts x 1 / 750 / 0.08 = 1.
    const Case cases[] = {
        {"Turn, 60 counts in 80 ms", 1, 80, 60, 30, 0, 0.25f, 1.0f, 0.25f},
        {"Turn, a short window counts as 80 ms", 1, 20, 60, 0, 0, 0, 1.0f, 0},
        {"Turn, over 160 ms half as far", 1, 160, 60, 0, 0, 0, 0.5f, 0},
        {"adds to the keys and clamps", 1, 80, 60, 0, 0.5f, 0, 1.0f, 0},
        {"Full, moving down pushes the stick down", 2, 80, 0, 30, 0, 0, 0, -0.5f},
        {"Full, left and up", 2, 80, -30, -60, 0, 0, -0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        // Each case needs its own history, or the last case's samples would serve as the reference
        // for this one.
        std::deque<MouseSample> history;
        float x = c.start_x;
        float y = c.start_y;
        // With a single sample the reference is the poll itself, so dt is 0 and the function
        // returns early. Starting the totals at 500 shows that only differences count, not the
        // totals.
        apply_mouse_stick(history, c.mode, 1.0f, 1000 * kMs, 500, 500, &x, &y);
        EXPECT_EQ(x, c.start_x) << c.name << ": the first poll leaves the stick alone";
        EXPECT_EQ(y, c.start_y) << c.name;
        x = c.start_x;
        y = c.start_y;
        // At 160 ms the result is 60 / 750 / 0.16 = 0.5, while at 20 ms the divisor stays 0.08 and
        // gives 1. Two samples are never trimmed, so the first poll remains the reference even
        // after 160 ms. In Turn mode dy is ignored, which is why y keeps its 0.25.
        apply_mouse_stick(history, c.mode, 1.0f, (1000 + c.second_poll_ms) * kMs, 500 + c.dx, 500 + c.dy, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
    }
}

TEST(MouseStick, TheWindowDropsSamplesOnceTheSecondOldestIs80MsOld) {
    std::deque<MouseSample> history;
    float x = 0;
    float y = 0;
    apply_mouse_stick(history, 1, 1.0f, 0, 0, 0, &x, &y);
    apply_mouse_stick(history, 1, 1.0f, 10 * kMs, 0, 0, &x, &y);
    apply_mouse_stick(history, 1, 1.0f, 89 * kMs, 0, 0, &x, &y);
    EXPECT_EQ(history.size(), 3u) << "the second-oldest is 79 ms old";
    // The history is briefly 0, 10, 89 and 90 ms. The sample at 10 is now 80 ms old, so the one at
    // 0 goes; the next in line, at 89, is 1 ms old and ends the trimming.
    apply_mouse_stick(history, 1, 1.0f, 90 * kMs, 0, 0, &x, &y);
    EXPECT_EQ(history.size(), 3u) << "at exactly 80 ms the oldest goes";
    EXPECT_EQ(history.front().time_ns, 10 * kMs);
}

TEST(MouseStick, CounterReadingsConvertExactly) {
    // One whole second plus one tick of 1e9 / 24e6 = 41.67 ns, truncated to 41.
    EXPECT_EQ(counter_to_ns(24'000'001, 24'000'000), 1'000'000'041);
    EXPECT_EQ(counter_to_ns(7, 10'000'000), 700);
    // Multiplying this reading by 1e9 before dividing would need 3e21, beyond 64 bits. Splitting
    // off the whole seconds first keeps the products in range.
    EXPECT_EQ(counter_to_ns(3'000'000'000'000ull, 1'000'000'000), 3'000'000'000'000);
}

TEST(ConnectedDevices, SinglePlayerReportsPortZeroWithItsPak) {
    // The registry and the general settings are shared by the whole process, so both are cleared
    // before the tab is built and the game's options are added to it.
    kilnui::config::registry_testing::reset();
    general_testing::reset();
    kilninput::set_single_player_mode(true);
    kiln::config::Config& general = kilnui::config::create_general_tab({true, false, false}, "General");
    config::add_general_options(general);
    struct Case {
        const char* name;
        uint32_t p1;
        int port;
        uint32_t device;
        uint32_t pak;
    };
    const Case cases[] = {
        {"Controller Pak", kAccessoryControllerPak, 0, 1, 1},
        {"Rumble Pak", kAccessoryRumblePak, 0, 1, 1},
        {"no pak", kAccessoryNone, 0, 1, 0},
        {"port 1", kAccessoryControllerPak, 1, 0, 0},
        {"port 3", kAccessoryControllerPak, 3, 0, 0},
        {"a negative port", kAccessoryControllerPak, -1, 0, 0},
    };
    // The accessory goes in through the option and comes out through the port query, so the path
    // between them is tested too. Either pak reports 1, since the query only separates none from
    // some.
    for (const Case& c : cases) {
        general.set_option_value("p1_accessory", c.p1);
        const kiln::ConnectedDeviceInfo info = get_connected_device_info(c.port);
        EXPECT_EQ(info.connected_device, c.device) << c.name;
        EXPECT_EQ(info.connected_pak, c.pak) << c.name;
    }
    // Multiplayer with no players assigned still counts one player.
    kilninput::set_single_player_mode(false);
    // The player count is raised to at least 1, so port 0 stays connected and port 1 is the first
    // one out of range.
    EXPECT_EQ(get_connected_device_info(0).connected_device, 1u);
    EXPECT_EQ(get_connected_device_info(1).connected_device, 0u);
    // The mode is global, so it is set back for tests that run later in the same process.
    kilninput::set_single_player_mode(true);
}

}  // namespace
