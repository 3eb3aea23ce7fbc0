// Crash reports: the function lookup, the stack walk and the address lines on a table of invented
// host addresses, and real faults and terminations in child processes, read back from crash_log.txt.
#include "crash_handler.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kiln/start.hpp"
#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/files.hpp"
#include "program_entry.hpp"

namespace {

using namespace hmcf;
using platform::testing::run_in_child;

// Tests the crash reporter in two ways. In the test process, details() renders a report into a
// string through an in-memory stream and the text is compared; the fixture resets the shared
// function table and RDRAM base around each such test. In child processes, crash_in_child runs a
// body that really faults, raises a signal or terminates, and the parent then checks how the child
// ended, its stderr and its crash_log.txt. Bodies that fault call build_crash_function_table
// first, and those that terminate install terminate_handler.
std::string details(const CrashReport& report, const std::vector<uint64_t>& stack = {}) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    write_crash_details(out, report, stack.data(), stack.size());
    // Closing comes before the copy: open_memstream only guarantees the buffer and size after a
    // flush or close. The buffer is malloc memory that the caller must free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Host address of the first invented function; the other addresses of the table tests are offsets
// from it.
constexpr uint64_t kHost = 0x500000;

class CrashReports : public ::testing::Test {
protected:
    void SetUp() override {
        // Each row is host address, N64 address and ROM size. The second function starts 0x40000
        // after the first, beyond the first one's reach of 0x14000, so a gap where no function
        // lies remains between them.
        crash_testing::set_table({{kHost, 0x8009D3A4, 0x100}, {kHost + 0x40000, 0x800A0000, 0x10}});
        // With no RDRAM base, data addresses are reported as host addresses. A test that wants N64
        // addresses sets its own base.
        set_rdram_base(nullptr);
    }
    void TearDown() override {
        crash_testing::set_table({});
        set_rdram_base(nullptr);
    }
};

TEST_F(CrashReports, LookupFindsTheFunctionWithinItsReach) {
    struct Case {
        const char* name;
        uint64_t address;
        uint32_t vram;  // 0: none
    };
    // Reach: ROM size x 64 + 0x10000 = 0x14000 past the host address.
    const Case cases[] = {
        {"the first byte", kHost, 0x8009D3A4},
        {"0x40 bytes in", kHost + 0x40, 0x8009D3A4},
        {"the last byte of the reach", kHost + 0x14000, 0x8009D3A4},
        {"one past the reach", kHost + 0x14001, 0},
        {"below every function", kHost - 1, 0},
        {"the next function", kHost + 0x40008, 0x800A0000},
    };
    for (const Case& c : cases) {
        const CrashFunctionEntry* entry = find_crash_function(c.address);
        // A missing entry counts as 0, so one comparison covers both outcomes. This works because
        // no table entry has the N64 address 0.
        EXPECT_EQ(entry != nullptr ? entry->vram : 0u, c.vram) << c.name;
    }
}

// The offsets follow from the invented addresses: 0x500040 - 0x400000 = 0x100040 in the module,
// and 0x500040 - 0x500000 = 0x40 in the function. The stack is empty, so the text must end right
// after the stack heading.
TEST_F(CrashReports, DetailsNameTheGameFunctionAndTheAccess) {
    CrashReport report;
    report.kind = "access violation";
    report.code = 0xC0000005;
    report.module = "harrowmark";
    report.module_base = 0x400000;
    report.fault_address = kHost + 0x40;
    report.has_data_address = true;
    report.data_address = 0x1234;
    EXPECT_EQ(details(report),
              "Harrowmark: Cinder Front Unbound crashed.\n"
              "Exception: access violation (code 0xC0000005)\n"
              "Fault offset: 0x100040 in harrowmark\n"
              "In game function: func_8009D3A4 (+0x40 host bytes)\n"
              "Reading host address 0x1234 (outside N64 memory)\n"
              "Game functions on the stack (most recent first, best effort):\n");
}

// An address at or above the base is shown as its distance from the base plus 0x80000000: base +
// 0x30000000 becomes 0xB0000000, and the base itself 0x80000000. Eight bytes below the base counts
// as a host address.
TEST_F(CrashReports, DataAddressesAboveTheBaseReadAsN64Addresses) {
    // Only the buffer's address matters. The cases do arithmetic on it, so 16 bytes are enough
    // although one case lies far past the end.
    alignas(16) static uint8_t fake_rdram[16];
    const uint64_t base = reinterpret_cast<uint64_t>(fake_rdram);
    set_rdram_base(fake_rdram);
    struct Case {
        const char* name;
        uint64_t address;
        bool write;
        const char* line;
    };
    const Case cases[] = {
        {"base + 0x30000000", base + 0x30000000, false, "Reading N64 address 0xB0000000\n"},
        {"a write at the base", base, true, "Writing N64 address 0x80000000\n"},
        {"below the base", base - 8, false, nullptr},
    };
    for (const Case& c : cases) {
        CrashReport report;
        report.kind = "access violation";
        report.has_data_address = true;
        report.data_address = c.address;
        report.write = c.write;
        const std::string text = details(report);
        if (c.line != nullptr) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
        } else {
            // The host address differs from run to run, so only the fixed end of the line is
            // compared.
            EXPECT_NE(text.find("(outside N64 memory)\n"), std::string::npos) << c.name << "\n" << text;
        }
    }
}

TEST_F(CrashReports, TheStackWalkFoldsRepeatsAndStopsAfter24Lines) {
    CrashReport report;
    report.kind = "breakpoint";
    // Three words in the same function print one line; a word outside any function prints nothing.
    std::vector<uint64_t> stack = {kHost + 1, kHost + 2, kHost + 3, 7, kHost + 0x40004};
    std::string text = details(report, stack);
    EXPECT_NE(text.find("best effort):\n  func_8009D3A4\n  func_800A0000\n"), std::string::npos) << text;

    // Alternating functions: every word is a new line, and the walk stops at 24.
    stack.clear();
    // One hundred words that switch function each time defeat the folding, so without the limit
    // they would give 100 lines.
    for (int i = 0; i < 100; i++) stack.push_back(i % 2 == 0 ? kHost : kHost + 0x40000);
    text = details(report, stack);
    size_t lines = 0;
    // The two leading spaces pick out stack lines only; the "In game function: func_" line has a
    // single space before the name.
    for (size_t at = text.find("  func_"); at != std::string::npos; at = text.find("  func_", at + 1)) lines++;
    EXPECT_EQ(lines, 24u);
}

// The type names carry a ".?AV" (class) or ".?AU" (struct) prefix and list their scopes innermost
// first, so record@inner@outer reads outer::inner::record. Input without that complete form, such
// as ".H" or ".?A", must come back unchanged.
TEST(CrashTypeNames, DecoratedNamesReadAsSourceNames) {
    struct Case {
        const char* decorated;
        const char* expected;
    };
    const Case cases[] = {
        {".?AVruntime_error@std@@", "std::runtime_error"},
        {".?AVout_of_range@std@@", "std::out_of_range"},
        {".?AUrecord@inner@outer@@", "outer::inner::record"},
        {".H", ".H"},
        {".?A", ".?A"},
        {"int", "int"},
    };
    for (const Case& c : cases) {
        char out[128];
        demangle_type_name(c.decorated, out);
        EXPECT_STREQ(out, c.expected) << c.decorated;
    }
    // A long name stops at 127 characters.
    const std::string long_name = ".?AV" + std::string(200, 'x') + "@@";
    char out[128];
    demangle_type_name(long_name.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(127, 'x'));
}

// ---- Real crashes in child processes, each in its own working directory.

struct ChildCrash {
    platform::testing::ChildResult result;
    // Empty when the child wrote no log or when the log's path was blocked.
    std::string log;
    std::string box;     // the crash box's text
    std::string folder;  // the child's working directory, as the system names it
};

constexpr const char* kBoxMark = "crash box: ";

// Runs the body in a child whose working directory is a fresh scratch folder, then gathers what it
// left behind. Everything is copied into the result before the folder object goes out of scope.
template <typename Body>
ChildCrash crash_in_child(Body body, bool log_blocked = false) {
    platform::testing::ScratchFolder folder("hm_crash");
    // A folder in the log's place: the log cannot be created, whoever runs the test.
    if (log_blocked) std::filesystem::create_directory(folder / "crash_log.txt");
    ChildCrash crash;
    crash.result = run_in_child([&] {
        // The log must land in the scratch folder. If the change of directory fails, status 90
        // marks a failed setup, which no test here accepts as an ending.
        if (chdir(folder.path().c_str()) != 0) std::_Exit(90);
        // The crash box must not wait for anyone; its text goes to stderr for the test to read.
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string& text) {
            std::fprintf(stderr, "%s%s\n", kBoxMark, text.c_str());
        });
        body();
    });
    // A missing log reads as empty text, which is what the test of a fault after quit expects.
    if (!log_blocked) crash.log = platform::testing::file_text(folder / "crash_log.txt").value_or("");
    const size_t mark = crash.result.err.find(kBoxMark);
    if (mark != std::string::npos) {
        const size_t from = mark + std::strlen(kBoxMark);
        // Takes the text up to the end of the line, so a box text with a line break would be cut
        // there. If the line has no end, the count is huge and substr stops at the end of stderr.
        crash.box = crash.result.err.substr(from, crash.result.err.find('\n', from) - from);
    }
    // Resolves symbolic links, so that the path can match the one the child reports for its
    // working directory. The folder must still exist at this point.
    crash.folder = std::filesystem::canonical(folder.path()).string();
    return crash;
}

TEST(CrashChildren, AFaultWritesTheDetailedReportAndEndsBySignal) {
    const ChildCrash crash = crash_in_child([] {
        crash_testing::set_table({});
        build_crash_function_table(nullptr, 0);
        // Being volatile, the address and the read through it cannot be optimised away. 0x10 lies
        // in the first page, which is normally unmapped, so the read faults.
        volatile uintptr_t null_page = 0x10;
        (void)*reinterpret_cast<volatile uint64_t*>(null_page);
    });
    EXPECT_FALSE(crash.result.exited);
    EXPECT_EQ(crash.result.signal, SIGSEGV);
    // rfind with position 0 is a "starts with" test: it yields 0 only when the log begins with
    // these lines.
    EXPECT_EQ(crash.log.rfind("Harrowmark: Cinder Front Unbound crashed.\n"
                              "Exception: access violation (code 0xC0000005)\n",
                              0),
              0u)
        << crash.log;
    EXPECT_NE(crash.log.find("Not in a recompiled game function.\n"), std::string::npos);
    EXPECT_NE(crash.log.find("Reading host address 0x10 (outside N64 memory)\n"), std::string::npos) << crash.log;
    EXPECT_NE(crash.result.err.find("Exception: access violation"), std::string::npos) << "stderr gets it too";
}

TEST(CrashChildren, AFaultInsideN64MemoryIsReportedUnlessQuitHasBegun) {
    // The program's RDRAM: a reservation whose first bytes are unreadable here, so a read faults in it.
    struct Case {
        const char* name;
        bool quitting;
    };
    for (const Case c : {Case{"while running", false}, Case{"after quit", true}}) {
        const ChildCrash crash = crash_in_child([&] {
            auto* rdram = static_cast<uint8_t*>(platform::reserve_memory(0x1000000));
            // Status 91 would fail both cases: one expects a signal, the other status 0.
            if (rdram == nullptr) std::_Exit(91);
            build_crash_function_table(nullptr, 0);
            set_rdram_base(rdram);
            // Once this flag is set, the same fault must end the child with status 0 and leave no
            // log.
            if (c.quitting) kiln::exit_flag.store(true);
            (void)*reinterpret_cast<volatile uint32_t*>(rdram + 0x400000);
        });
        if (c.quitting) {
            EXPECT_TRUE(crash.result.exited) << c.name;
            EXPECT_EQ(crash.result.exit_code, 0) << c.name;
            EXPECT_EQ(crash.log, "") << c.name;
        } else {
            EXPECT_FALSE(crash.result.exited) << c.name;
            // 0x400000 bytes past the base is N64 address 0x80000000 + 0x400000 = 0x80400000.
            EXPECT_NE(crash.log.find("Reading N64 address 0x80400000\n"), std::string::npos) << c.name << crash.log;
        }
    }
}

TEST(CrashChildren, TheBoxNamesTheFolderTheLogIsWrittenTo) {
    struct Case {
        const char* name;
        void (*body)();
        bool log_blocked;
        const char* before;  // the box's text up to the log's path
        const char* after;
    };
    const Case cases[] = {
        {"a fault",
         [] {
             build_crash_function_table(nullptr, 0);
             raise(SIGILL);
         },
         false, "The game crashed. Details were saved to ", " -- please include that file when reporting the problem."},
        {"a terminate",
         [] {
             // Installed inside the child, so the handler of the test process stays as it was.
             std::set_terminate(&terminate_handler);
             std::terminate();
         },
         false, "The game crashed. Details were saved to ", " -- please include that file when reporting the problem."},
        {"a fault whose log cannot be written",
         [] {
             build_crash_function_table(nullptr, 0);
             raise(SIGILL);
         },
         true, "The game crashed. Details could not be saved to ", "; they were printed to the standard error output."},
    };
    for (const Case& c : cases) {
        const ChildCrash crash = crash_in_child(c.body, c.log_blocked);
        // Comparing the whole text also proves that the folder named is the child's own working
        // directory.
        EXPECT_EQ(crash.box, c.before + crash.folder + "/crash_log.txt" + c.after) << c.name;
    }
}

// A ROM that is not quite the game's can send the game to an address where no function lies: the user
// gets the crash box and the log, and the program still ends with the runtime's status and line.
TEST(CrashChildren, ACallWhereNoFunctionLiesIsReportedAsACrash) {
    const ChildCrash crash = crash_in_child([] {
        build_crash_function_table(nullptr, 0);
        kiln::init_loaded_sections();
        (void)get_function(0);
    });
    EXPECT_TRUE(crash.result.exited);
    // Unlike the faults, this ends by a normal exit, and the log has an "Error:" line in place of
    // "Exception:".
    EXPECT_EQ(crash.result.exit_code, 1);
    EXPECT_EQ(crash.log,
              "Harrowmark: Cinder Front Unbound crashed.\n"
              "Error: Failed to find function at 0x00000000\n");
    EXPECT_EQ(crash.box, "The game crashed. Details were saved to " + crash.folder +
                             "/crash_log.txt -- please include that file when reporting the problem.");
    // The runtime's own line must come first on stderr, ahead of the crash box's text.
    EXPECT_EQ(crash.result.err.rfind("Failed to find function at 0x00000000\n", 0), 0u) << crash.result.err;
}

TEST(CrashChildren, DivisionByZeroAndBreakpointsHaveTheirKinds) {
    struct Case {
        const char* name;
        void (*body)();
        const char* line;
    };
    const Case cases[] = {
        {"integer division", [] { raise(SIGFPE); }, nullptr},
        {"breakpoint", [] { raise(SIGTRAP); }, "Exception: breakpoint (code 0x80000003)\n"},
        {"illegal instruction", [] { raise(SIGILL); }, "Exception: illegal instruction (code 0xC000001D)\n"},
    };
    for (const Case& c : cases) {
        const ChildCrash crash = crash_in_child([&] {
            build_crash_function_table(nullptr, 0);
            c.body();
        });
        EXPECT_FALSE(crash.result.exited) << c.name;
        EXPECT_EQ(crash.log.rfind("Harrowmark: Cinder Front Unbound crashed.\n", 0), 0u) << c.name;
        // The SIGFPE case has no expected line, so only the log's heading and the ending by signal
        // are checked for it.
        if (c.line != nullptr) {
            EXPECT_NE(crash.log.find(c.line), std::string::npos) << c.name << "\n" << crash.log;
        }
    }
}

TEST(CrashChildren, AStackOverflowIsReportedFromTheAlternateStack) {
    const ChildCrash crash = crash_in_child([] {
        build_crash_function_table(nullptr, 0);
        struct Recurse {
            static int down(int depth) {
                // Each call takes at least 4 KiB, so a stack of 8 MiB, for example, is used up
                // within 2048 calls. Volatile keeps the array from being removed.
                volatile char pad[4096];
                pad[0] = static_cast<char>(depth);
                // Never true: the stack runs out first.
                if (depth < 0) return 0;
                // The addition after the call keeps this from being a tail call, which could be
                // turned into a loop that never uses up the stack.
                return down(depth + 1) + pad[0];
            }
        };
        std::printf("%d", Recurse::down(0));
    });
    EXPECT_FALSE(crash.result.exited);
    // A handler on the exhausted stack would have no room to run. The line also shows that the
    // overflow is told apart from an ordinary access violation.
    EXPECT_NE(crash.log.find("Exception: stack overflow (code 0xC00000FD)\n"), std::string::npos)
        << crash.log << crash.result.err;
}

TEST(CrashChildren, TerminateReasonsReachTheShortReport) {
    struct Case {
        const char* name;
        void (*body)();
        const char* reason;
    };
    const Case cases[] = {
        {"no exception", [] { std::terminate(); }, "std::terminate() called with no active exception"},
        {"a runtime_error", [] { throw std::runtime_error("x"); }, "uncaught C++ exception: x"},
        {"an int", [] { throw 7; }, "uncaught C++ exception of an unrecognized type"},
    };
    for (const Case& c : cases) {
        const ChildCrash crash = crash_in_child([&] {
            // The terminate handler is process-wide, so setting it here also covers the thread
            // started next.
            std::set_terminate(&terminate_handler);
            // A thread the exception escapes from, as the runtime's threads would.
            std::thread(c.body).join();
        });
        EXPECT_FALSE(crash.result.exited) << c.name;
        EXPECT_EQ(crash.result.signal, SIGABRT) << c.name;
        // The whole log is compared, so a terminate must write just the heading and the reason,
        // with no address or stack lines. The int has no what() text to quote and gets the general
        // wording.
        EXPECT_EQ(crash.log, std::string("Harrowmark: Cinder Front Unbound crashed.\nError: ") + c.reason + "\n")
            << c.name;
    }
}

}  // namespace
