/*
 * Checks the helpers that translated code calls: status register access, the fatal stops and the
 * start of a thread. The status tests follow the FR bit, which moves the base through which odd
 * single registers are reached. Fatal paths end the process, so they run in a child whose exit
 * code and output are compared. The thread tests register games with and without a start callback
 * and record what a fake entry function finds in its context.
 */
#include "kiln/recomp.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"

namespace {

using kiln::testing::run_in_child;
using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// Through the odd-register base as generated code does; memcpy keeps the compiler from assuming a
// uint32_t store cannot change the union's 64-bit view.
void store_odd(RegisterContext* ctx, int n, uint32_t bits) { std::memcpy(ctx->f_odd + (n - 1) * 2, &bits, 4); }
uint64_t slot_bits(const fpr& slot) {
    uint64_t v;
    std::memcpy(&v, &slot, 8);
    return v;
}

// Distance in bytes from the start of the context to the odd-register base. 260 is the high half
// of f0's slot, used with FR clear, and 264 is the start of f1's slot, used with FR set. Register
// n lies (n - 1) * 8 bytes further on, so f3 is at 276, inside f2's slot, or at 280, its own.
ptrdiff_t f_odd_offset(RegisterContext* ctx) {
    return reinterpret_cast<uint8_t*>(ctx->f_odd) - reinterpret_cast<uint8_t*>(ctx);
}

TEST(StatusRegister, FrSwitchMovesTheOddSingleRegisters) {
    TestContext ctx;
    ASSERT_EQ(f_odd_offset(ctx), 260);

    cop0_status_write(ctx, 0x04000000);
    EXPECT_EQ(ctx->mips3_float_mode, 1);
    EXPECT_EQ(f_odd_offset(ctx), 264);
    EXPECT_EQ(ctx->status_reg, 0x04000000u);
    // With FR set, f1 is a register of its own.
    store_odd(ctx, 1, 0x3F800000);
    EXPECT_EQ(slot_bits(ctx->f1), 0x3F800000ull);
    store_odd(ctx, 3, 0x40400000);
    EXPECT_EQ(slot_bits(ctx->f3), 0x40400000ull);

    cop0_status_write(ctx, 0);
    EXPECT_EQ(ctx->mips3_float_mode, 0);
    EXPECT_EQ(f_odd_offset(ctx), 260);
    // With FR clear, f1 is the high half of f0's slot.
    ctx->f0.u64 = 0;
    // Only the high halves are written next, so the slots are zeroed first to make the full 64-bit
    // comparison meaningful.
    ctx->f2.u64 = 0;
    store_odd(ctx, 1, 0x40000000);
    store_odd(ctx, 3, 0x40400000);
    EXPECT_EQ(slot_bits(ctx->f0), 0x4000000000000000ull);
    EXPECT_EQ(slot_bits(ctx->f2), 0x4040000000000000ull);
}

TEST(StatusRegister, WritingTheSameValueChangesNothing) {
    TestContext ctx;
    cop0_status_write(ctx, 0);
    EXPECT_EQ(f_odd_offset(ctx), 260);
    EXPECT_EQ(ctx->status_reg, 0u);
}

// The 32-bit register is widened as a signed value: with bit 31 set the upper half fills with
// ones, without it the upper half stays zero.
TEST(StatusRegister, ReadIsSignExtended) {
    TestContext ctx;
    ctx->status_reg = 0x84000000u;
    EXPECT_EQ(cop0_status_read(ctx), static_cast<int64_t>(0xFFFFFFFF84000000ull));
    ctx->status_reg = 0x04000000u;
    EXPECT_EQ(cop0_status_read(ctx), 0x04000000);
}

// The report shows the bits that differ, less FR, not the value written. Going from 0x04000000 to
// 0x80000000 changes 0x84000000, and taking FR out leaves 0x80000000. Clearing a bit counts as a
// change too, as the last row shows.
TEST(StatusRegister, ChangingAnyOtherBitStopsTheProgram) {
    struct Case {
        uint32_t before;
        uint32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0x00000001, "Unhandled status register bits changed: 0x00000001\n"},
        {0, 0x04000001, "Unhandled status register bits changed: 0x00000001\n"},  // FR is handled, the rest is not
        {0x04000000, 0x80000000, "Unhandled status register bits changed: 0x80000000\n"},
        {0x00000010, 0, "Unhandled status register bits changed: 0x00000010\n"},
    };
    for (const Case& c : cases) {
        const auto result = run_in_child([&] {
            TestContext ctx;
            ctx->status_reg = c.before;
            cop0_status_write(ctx, c.value);
        });
        EXPECT_EQ(result.exit_code, 1) << c.expected;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(FatalHelpers, SwitchErrorAndBreakReportOnStandardOutput) {
    const auto sw = run_in_child([] { switch_error("func_80089F40", 0x80089F7C, 0x80120010); });
    EXPECT_EQ(sw.exit_code, 1);
    EXPECT_EQ(sw.out, "Switch-case out of bounds in func_80089F40 at 0x80089F7C for jump table at 0x80120010\n");

    const auto brk = run_in_child([] { do_break(0x800A0004); });
    EXPECT_EQ(brk.exit_code, 1);
    EXPECT_EQ(brk.out, "Encountered break at original vram 0x800A0004\n");
}

TEST(FatalHelpers, AnUnwrittenRoutineStopsNamingItsAddress) {
    // Each address gets a host function of its own.
    EXPECT_NE(&kiln::missing_function<0x80071234>, &kiln::missing_function<0x80071238>);
    const auto result = run_in_child([] {
        TestContext ctx;
        kiln::missing_function<0x80071234>(nullptr, ctx);
    });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "[runtime] error: The game function at 0x80071234 is not written yet\n");
}

// What the entry of a new thread saw when it was called.
struct EntryView {
    uint64_t sp = 0, a0 = 0, ra = 0, gp = 0, v0 = 0;
    ptrdiff_t f_odd = 0;
    // This and fr start at 1 so that the expected zeros can only come from the entry having run.
    uint32_t status = 1;
    uint8_t fr = 1;
};

// The start callback is a plain function pointer and cannot capture the fixture, so it reports
// through these globals, which SetUp resets.
std::vector<std::string> events;
RegisterContext* callback_context = nullptr;

void thread_start_callback(uint8_t*, RegisterContext* ctx) {
    events.push_back("thread start");
    callback_context = ctx;
    ctx->r28 = 0x8012A000;  // the callback may prepare the context the entry then sees
}

kiln::GameEntry make_entry(const std::string& id, TranslatedFunction* thread_start) {
    kiln::GameEntry entry{};
    entry.display_name = "Test game " + id;
    entry.game_id = id;
    entry.save_type = 5;
    entry.entry_address = 0xFFFFFFFF80071000ull;
    entry.thread_start_callback = thread_start;
    return entry;
}

class ThreadEntry : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        callback_context = nullptr;
        // Starts from an empty section table, so the fake added below is the function the thread
        // tests can find; 0x80090000 stays unknown.
        kiln::register_code_sections({nullptr, 0, 0}, {});
        kiln::init_loaded_sections();
        ASSERT_TRUE(kiln::register_game(make_entry("with.callback", &thread_start_callback)));
        ASSERT_TRUE(kiln::register_game(make_entry("without.callback", nullptr)));
        auto& entry = fakes_.add(0x80080000, "thread entry");
        entry.does([this](uint8_t*, RegisterContext* ctx) {
            events.push_back("entry");
            seen_.sp = ctx->r29;
            seen_.a0 = ctx->r4;
            seen_.ra = ctx->r31;
            seen_.gp = ctx->r28;
            seen_.v0 = ctx->r2;
            seen_.f_odd = f_odd_offset(ctx);
            seen_.status = ctx->status_reg;
            seen_.fr = ctx->mips3_float_mode;
            // The context is a local of run_thread_function and is gone once that returns, so this
            // pointer may be compared later but not followed.
            entry_context_ = ctx;
        });
    }
    void TearDown() override { kiln::set_current_game_id(std::nullopt); }

    TestRdram rdram_;
    kiln::testing::FakeFunctions fakes_;
    EntryView seen_;
    RegisterContext* entry_context_ = nullptr;
};

// The callback must get the same context as the entry, or the r28 it sets would be lost. Stack
// pointer and argument arrive as negative 32-bit values and must reach the 64-bit registers
// sign-extended: 0x803FFF00 becomes 0xFFFFFFFF803FFF00.
TEST_F(ThreadEntry, CallsTheThreadStartCallbackThenTheEntryOnOneFreshContext) {
    kiln::set_current_game_id("with.callback");
    kiln::run_thread_function(rdram_, static_cast<int32_t>(0x80080000), static_cast<int32_t>(0x803FFF00),
                              static_cast<int32_t>(0x80200000));
    EXPECT_EQ(events, (std::vector<std::string>{"thread start", "entry"}));
    EXPECT_EQ(callback_context, entry_context_);
    EXPECT_EQ(seen_.sp, 0xFFFFFFFF803FFF00ull);
    EXPECT_EQ(seen_.a0, 0xFFFFFFFF80200000ull);
    EXPECT_EQ(seen_.gp, 0x8012A000u);
    EXPECT_EQ(seen_.ra, 0u);
    EXPECT_EQ(seen_.v0, 0u);
    EXPECT_EQ(seen_.f_odd, 260);
    EXPECT_EQ(seen_.status, 0u);
    EXPECT_EQ(seen_.fr, 0);
}

TEST_F(ThreadEntry, WithoutACallbackOnlyTheEntryRuns) {
    kiln::set_current_game_id("without.callback");
    kiln::run_thread_function(rdram_, static_cast<int32_t>(0x80080000), 0x10, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"entry"}));
    EXPECT_EQ(seen_.a0, 7u);
    EXPECT_EQ(seen_.gp, 0u);
}

// The current game is looked up before anything else happens, so the throw leaves no callback or
// entry called.
TEST_F(ThreadEntry, NoCurrentGameThrows) {
    EXPECT_THROW(kiln::run_thread_function(rdram_, static_cast<int32_t>(0x80080000), 0, 0), std::bad_optional_access);
    EXPECT_TRUE(events.empty());
}

// The entry address is resolved at the time of the call, and a failed lookup ends the process
// instead of returning, hence the child.
TEST_F(ThreadEntry, AnEntryNotInTheMapStopsTheProgram) {
    kiln::set_current_game_id("without.callback");
    const auto result =
        run_in_child([&] { kiln::run_thread_function(rdram_, static_cast<int32_t>(0x80090000), 0, 0); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Failed to find function at 0x80090000\n");
}

}  // namespace
