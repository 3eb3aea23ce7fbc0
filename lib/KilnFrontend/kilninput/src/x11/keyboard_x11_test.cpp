// Real keys of an X server (Xvfb in the test runs), pressed with xdotool into an SDL window, reach the
// game's pad through the event pump and poll_input.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/pad.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/testing/fixtures.hpp"

// Last: it brings in Xlib, whose macros (None, Bool, Status) would rewrite the names above.
// clang-format off
#include <SDL2/SDL_syswm.h>
// clang-format on

namespace kilninput {
namespace {

class X11Keyboard : public testing::InputTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        // Before the fixture starts SDL, so that its video subsystem talks to the X server.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        InputTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        devices_testing::set_device_source({});  // SDL's own keyboard
        window = SDL_CreateWindow("kilninput keys", 0, 0, 160, 120, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        window_id = std::to_string(info.info.x11.window);
        set_single_player_mode(true);
        register_builtin_profiles();
        reset_profile_bindings(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        InputTest::TearDown();
    }
    void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
    }
    // Pumps and reads port 0 until `done` holds, for at most `limit`.
    template <typename Done>
    PadState read_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        PadState pad;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            pump();
            poll_input();
            get_n64_input(0, &pad.buttons, &pad.x, &pad.y);
            if (done(pad)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return pad;
    }

    SDL_Window* window = nullptr;
    std::string window_id;
};

TEST_F(X11Keyboard, HeldKeysReachThePadAndLeaveItWhenReleased) {
    // Lets the window be mapped before it is given the focus.
    read_until([](const PadState&) { return false; }, std::chrono::milliseconds(300));
    xdotool("windowfocus --sync " + window_id);
    xdotool("keydown --window " + window_id + " w space");
    const PadState held = read_until([](const PadState& pad) { return pad.y == 1.0f && pad.buttons != 0; });
    EXPECT_EQ(held.y, 1.0f);
    EXPECT_EQ(held.buttons, pad_bits::kA);
    xdotool("keyup --window " + window_id + " w space");
    const PadState released = read_until([](const PadState& pad) { return pad.y == 0.0f && pad.buttons == 0; });
    EXPECT_EQ(released.y, 0.0f);
    EXPECT_EQ(released.buttons, 0);
}

}  // namespace
}  // namespace kilninput
