// The program's X error handlers over the test's X server: a request for a window that does not exist
// and a connection cut under Xlib each end the process with the one line, and nothing else runs.
#include "x_errors.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>
// Xlib's macros would rename what the test framework's templates declare.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#include <gtest/gtest.h>

#include "platform/testing/child_process.hpp"

namespace {

// Destroyed at exit: were it run, the handlers would have let the process end through exit.
struct ReportsStaticTeardown {
    ~ReportsStaticTeardown() { std::fputs("static destructors ran\n", stderr); }
};

TEST(XErrors, TheWindowOrTheDisplayGoneEndsTheProgramWithOneLine) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
    const struct {
        const char* name;
        void (*cause)(Display*);
        const char* line;
    } rows[] = {
        {"a window destroyed from outside",
         [](Display* display) {
             XDestroyWindow(display, 0x7654321);
             XSync(display, 0);
         },
         "Harrowmark: Cinder Front Unbound: the window system refused a request (BadWindow (invalid Window "
         "parameter)): its window or display is gone, so the program ends.\n"},
        {"the connection cut",
         [](Display* display) {
             close(ConnectionNumber(display));
             XSync(display, 0);
         },
         "Harrowmark: Cinder Front Unbound: the connection to the display was lost, so the program ends.\n"},
    };
    for (const auto& row : rows) {
        const platform::testing::ChildResult result = platform::testing::run_in_child([&] {
            static ReportsStaticTeardown teardown;
            Display* display = XOpenDisplay(nullptr);
            if (display == nullptr) std::_Exit(90);
            hmcf::install_x_error_handlers();
            row.cause(display);
            std::exit(0);
        });
        EXPECT_TRUE(result.exited) << row.name;
        EXPECT_EQ(result.exit_code, 1) << row.name;
        EXPECT_EQ(result.err, row.line) << row.name;
    }
}

}  // namespace
