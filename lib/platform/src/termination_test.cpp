// A SIGTERM becomes a request the program polls, in a child process so the test's own handlers stay.
// SDL, started after the handler, must leave the signal to it: SDL would turn it into a quit event,
// which a running game answers only by asking the user.
#include "platform/termination.hpp"

#include <csignal>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/testing/child_process.hpp"

namespace {

TEST(Termination, ASigtermIsARequestThatSdlStartedLaterDoesNotTake) {
    const auto result = platform::testing::run_in_child([] {
        if (platform::termination_requested()) std::_Exit(10);
        platform::install_termination_handler();
        if (SDL_Init(SDL_INIT_EVENTS) != 0) std::_Exit(11);
        raise(SIGTERM);
        SDL_PumpEvents();
        if (SDL_HasEvent(SDL_QUIT)) std::_Exit(12);
        std::_Exit(platform::termination_requested() ? 0 : 13);
    });
    EXPECT_TRUE(result.exited) << "not ended by the signal";
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
