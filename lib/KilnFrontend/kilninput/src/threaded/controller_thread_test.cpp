// The game's controller thread reads pads while the main thread plugs pads in and out, scans bindings,
// assigns players and creates profiles, and the VI Thread drives rumble. Run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/pad.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/testing/fixtures.hpp"

namespace kilninput {
namespace {

using testing::VirtualPad;

// Runs three threads against the library at once: the test body changes pads, players, bindings
// and profiles while the other two poll input and drive rumble until `done` is set. InputTest
// resets the library before and after.
class ControllerThread : public testing::InputTest {};

TEST_F(ControllerThread, ReadsPadsWhileHotPlugScansAndProfileCreationRun) {
    register_builtin_profiles();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread controller([&] {
        while (!done.load()) {
            poll_input();
            for (int port = 0; port < 4; ++port) {
                uint16_t buttons = 0;
                float x = 0.0f;
                float y = 0.0f;
                EXPECT_TRUE(get_n64_input(port, &buttons, &x, &y));
                EXPECT_LE(x, 1.0f);
                EXPECT_GE(y, -1.0f);
            }
            // With counter n, port n % 4 is switched on when n % 3 is 0: 0 turns port 0 on, 1
            // turns port 1 off, 4 turns port 0 off. Within 12 passes every port gets both values.
            set_rumble(reads.load() % 4, reads.load() % 3 == 0);
            reads.fetch_add(1);
        }
        // SDL keeps its error text per thread; threads it did not start free it themselves.
        SDL_TLSCleanup();
    });
    std::thread vi([&] {
        while (!done.load()) {
            update_rumble();
            std::this_thread::yield();
        }
        SDL_TLSCleanup();
    });

    for (int round = 0; round < 40; ++round) {
        set_single_player_mode(round % 2 == 0);
        VirtualPad first;
        VirtualPad second;
        pump();
        // Both values wait for SDL's next joystick update; on this thread that is the pump after
        // start_player_assignment().
        first.set_button(SDL_CONTROLLER_BUTTON_A, true);
        second.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
        start_player_assignment();
        pump();
        assign_keyboard_player();
        finish_player_assignment();
        pump();

        start_binding_scan(0, static_cast<GameInput>(round % 18), round % 2, InputDevice::Controller);
        first.set_button(SDL_CONTROLLER_BUTTON_A, false);
        pump();
        first.set_button(SDL_CONTROLLER_BUTTON_Y, true);
        pump();
        stop_binding_scan();

        for (int i = 0; i < 5; ++i) {
            const int profile =
                add_input_profile("custom_" + std::to_string(round * 5 + i), "Custom", InputDevice::Keyboard, true);
            set_input_binding(profile, GameInput::A, 0, {+InputType::Keyboard, 4 + i});
        }
        reset_profile_bindings(get_keyboard_mp_profile(round % 4), InputDevice::Keyboard);
        first.detach();
        second.detach();
        pump();
    }
    // Must come before the joins, since both loops end only on this flag and the lambdas use
    // locals of this function.
    done = true;
    controller.join();
    vi.join();
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace kilninput
