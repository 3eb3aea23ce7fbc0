// The lines the program prints for its users (fatal stops, the error reporter, command-line answers,
// the translated code's own reports) are not developer diagnostics: they must reach their stream with
// exactly their bytes even while the developer log goes somewhere else.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kiln/cart_dma.hpp"
#include "kiln/command_line.hpp"
#include "kiln/recomp.hpp"
#include "kiln/testing/testing.hpp"
#include "platform/testing/log_capture.hpp"
#include "quasar/services.hpp"

namespace {

using kiln::testing::run_in_child;
using kiln::testing::TestContext;

// Each row runs in its own child process, and its exit code and both output streams are compared
// exactly. The expected stream matters as much as the text: the switch and status register reports
// go to standard output, the other rows to standard error.
TEST(ProgramTexts, KeepTheirBytesAndStreamWhileTheDeveloperLogIsCaptured) {
    struct Row {
        const char* name;
        std::function<void()> body;
        // 0 for bodies that just report and carry on, such as the error reporter and the DMA
        // warning; nonzero where the report ends the process.
        int exit_code;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        {"fatal stop", [] { quasar::quick_exit("lib/x.cpp", 7, "task_thread_func", 3); }, 3, "",
         "Exiting with exit status '3'. Function task_thread_func, at file lib/x.cpp:7\n"},
        {"error reporter", [] { quasar::report_error("Attempted to use SRAM saving with other save type"); }, 0, "",
         "Attempted to use SRAM saving with other save type\n"},
        {"lookup of an address without a function", [] { get_function(static_cast<int32_t>(0x80FFFFF0)); }, 1, "",
         "Failed to find function at 0x80FFFFF0\n"},
        {"switch index outside its table", [] { switch_error("func_80089F40", 0x80089F7C, 0x80120010); }, 1,
         "Switch-case out of bounds in func_80089F40 at 0x80089F7C for jump table at 0x80120010\n", ""},
        {"status register bit the port does not handle",
         [] {
             TestContext ctx;
             cop0_status_write(ctx, 0x00000001);
         },
         1, "Unhandled status register bits changed: 0x00000001\n", ""},
        {"PI DMA outside the cartridge", [] { kiln::do_dma(nullptr, 0, 0, 0x05000000u, 8, 0); }, 0, "",
         "[WARN] PI DMA read from unknown region, phys address 0x05000000\n"},
        {"--game without a value",
         [] {
             // Writable arrays, because argv holds pointers to non-const char. The closing null is
             // not counted in the 2 passed as argument count.
             char program[] = "harrowmark";
             char game[] = "--game";
             char* argv[] = {program, game, nullptr};
             kiln::parse_command_line(2, argv);
         },
         0, "", "No argument was specified for the game. Possible options are:\n"},
    };
    for (const Row& row : rows) {
        // A child is needed because some bodies end the process, which would otherwise stop the
        // test run at the first such row.
        const auto result = run_in_child([&] {
            // Starts inside the child and before the body, so the developer log is already
            // diverted when the text is printed.
            platform::testing::LogCapture capture;
            row.body();
        });
        // The row's name is added to each check, since a failure would otherwise not tell which
        // body caused it.
        EXPECT_EQ(result.exit_code, row.exit_code) << row.name;
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, row.err) << row.name;
    }
}

}  // namespace
