// Hook slots: order by load order, registers that hooks cannot change, the return getters and their
// widths, nesting, and the fatal end for a slot the table does not have.
#include "kiln/mods/mod_hooks.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/mod_services.hpp"
#include "mod_hook_fixture.hpp"

namespace kiln::mods {
namespace {

using testing::calls;
using testing::OrderedContext;

// Registers other than the two set here read as zero, and the fill also clears the gaps between
// fields.
RegisterContext context_with(uint64_t v0, uint64_t a0 = 0) {
    RegisterContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.r2 = v0;
    ctx.r4 = a0;
    return ctx;
}

template <int Id>
void record_hook(uint8_t*, RegisterContext* ctx) {
    // Id is an int, so record_hook<'A'> logs 65 and record_hook<'B'> logs 66. a0 is logged before
    // it is overwritten, which shows what this hook was handed.
    calls().push_back("hook " + std::to_string(Id) + " a0=" + std::to_string(ctx->r4));
    // Every hook tries to change what the hooked function and the next hook see.
    ctx->r4 = 1000 + Id;
    ctx->r2 = 5;
    ctx->r29 = 0;
    ctx->f0.d = 9.5;
}

// Fetches the hooked function's result into r2 through the getter, logs it as a signed number and
// then spoils r2. If that store reached the saved result, the next hook would log 5.
void read_result_hook(uint8_t* rdram, RegisterContext* ctx) {
    kilnhook_get_return_s32(rdram, ctx);
    calls().push_back("result " + std::to_string(static_cast<int64_t>(ctx->r2)));
    ctx->r2 = 5;
}

// The slot table and the call log outlive a single test, so both are emptied before each one. The
// table is emptied again afterwards, so no callback stays registered for later tests.
class HookSlots : public ::testing::Test {
protected:
    void SetUp() override {
        clear_hook_slots();
        calls().clear();
    }
    void TearDown() override { clear_hook_slots(); }
};

TEST_F(HookSlots, EntryHooksRunInLoadOrderAndReturnHooksInReverse) {
    // Mod 0 is B and mod 1 is A: A was loaded first.
    OrderedContext context({1, 0});
    resize_hook_slots(2);
    set_hook_slot_return(1, true);
    // Both slots get B's callback first, against load order, so slot 0 can log A before B only if
    // the sort moved them.
    for (size_t slot : {0, 1}) {
        add_hook_callback(slot, 0, record_hook<'B'>);
        add_hook_callback(slot, 1, record_hook<'A'>);
    }
    sort_hook_callbacks(context);

    RegisterContext ctx = context_with(7, 3);
    run_hook(nullptr, &ctx, 0);
    run_hook(nullptr, &ctx, 1);
    // Slot 0 gives A (65) then B (66), and slot 1 the reverse. Each hook sees a0 as 3, not the
    // 1065 or 1066 that the hook before it stored.
    EXPECT_EQ(calls(), (std::vector<std::string>{"hook 65 a0=3", "hook 66 a0=3", "hook 66 a0=3", "hook 65 a0=3"}));
}

TEST_F(HookSlots, HooksChangeNoRegisterOfTheHookedFunctionOrOfTheNextHook) {
    OrderedContext context({0, 1});
    resize_hook_slots(1);
    add_hook_callback(0, 0, record_hook<1>);
    add_hook_callback(0, 1, record_hook<2>);
    sort_hook_callbacks(context);

    RegisterContext ctx = context_with(7, 3);
    ctx.r29 = 0x801FFF00;
    ctx.f0.d = 1.25;
    const RegisterContext before = ctx;
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hook 1 a0=3", "hook 2 a0=3"}));
    // record_hook wrote r2, r4, r29 and f0 in the context it was given. Comparing the whole struct
    // shows that no other register came back changed either.
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
}

TEST_F(HookSlots, AReturnHookStoringIntoV0LeavesTheResultForTheNextHookAndTheCaller) {
    OrderedContext context({0, 1});
    resize_hook_slots(1);
    set_hook_slot_return(0, true);
    add_hook_callback(0, 0, read_result_hook);
    add_hook_callback(0, 1, read_result_hook);
    sort_hook_callbacks(context);

    RegisterContext ctx = context_with(0xFFFFFFFFFFFFFFF9ull);  // the hooked function returned -7
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"result -7", "result -7"}));
    EXPECT_EQ(ctx.r2, 0xFFFFFFFFFFFFFFF9ull);
}

// Each getter on the saved registers of one return hook.
TEST_F(HookSlots, GettersNarrowAndExtendTheSavedResult) {
    struct Case {
        const char* name;
        TranslatedFunction* getter;
        uint64_t saved_v0;
        uint64_t saved_v1;
        uint64_t v0;
        uint64_t v1;  // the caller's v1 is 0x1111 before the call: kept unless the getter writes it
    };
    // The getters up to 32 bits read only the low bits of v0 and fill the whole register: s16
    // takes 0x8001 out of 0xFFFF8001 and sign-extends it, u16 zero-extends it. u32 and ptr
    // sign-extend from bit 31 too, as a MIPS register holds a 32-bit value. s64 and u64 do the
    // same to v0 and v1 separately, each being one half of the result.
    const Case cases[] = {
        {"s32", kilnhook_get_return_s32, 0x00000000FFFF8001ull, 0, 0xFFFFFFFFFFFF8001ull, 0x1111},
        {"u32 of 0x80000000", kilnhook_get_return_u32, 0x80000000ull, 0, 0xFFFFFFFF80000000ull, 0x1111},
        {"ptr", kilnhook_get_return_ptr, 0x12345678'80001234ull, 0, 0xFFFFFFFF80001234ull, 0x1111},
        {"s16", kilnhook_get_return_s16, 0x00000000FFFF8001ull, 0, 0xFFFFFFFFFFFF8001ull, 0x1111},
        {"u16", kilnhook_get_return_u16, 0x00000000FFFF8001ull, 0, 0x8001, 0x1111},
        {"s8", kilnhook_get_return_s8, 0x00000000FFFF8001ull, 0, 1, 0x1111},
        {"s8 negative", kilnhook_get_return_s8, 0x80, 0, 0xFFFFFFFFFFFFFF80ull, 0x1111},
        {"u8", kilnhook_get_return_u8, 0x00000000FFFF80F1ull, 0, 0xF1, 0x1111},
        {"s64", kilnhook_get_return_s64, 0xAAAAAAAA'80000000ull, 0x7FFFFFFF, 0xFFFFFFFF80000000ull, 0x7FFFFFFF},
        {"u64", kilnhook_get_return_u64, 0x1, 0xBBBBBBBB'FFFFFFFEull, 1, 0xFFFFFFFFFFFFFFFEull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A lambda used as a plain function pointer cannot capture, so the getter and the
        // registers it leaves travel through statics. They are initialised only once, hence the
        // separate assignment in each round.
        static TranslatedFunction* getter;
        static RegisterContext seen;
        getter = c.getter;
        clear_hook_slots();
        resize_hook_slots(1);
        // The slot is not marked as a return slot: the getters read the registers saved for the
        // running hook all the same.
        add_hook_callback(0, 0, [](uint8_t* rdram, RegisterContext* ctx) {
            ctx->r3 = 0x1111;
            getter(rdram, ctx);
            // Copied inside the hook, because the hook's changes to its registers are gone once
            // run_hook returns.
            seen = *ctx;
        });
        RegisterContext ctx = context_with(c.saved_v0);
        ctx.r3 = c.saved_v1;
        run_hook(nullptr, &ctx, 0);
        EXPECT_EQ(seen.r2, c.v0);
        EXPECT_EQ(seen.r3, c.v1);
    }
}

TEST_F(HookSlots, FloatGettersCopyTheSavedF0) {
    static RegisterContext seen;
    resize_hook_slots(2);
    add_hook_callback(0, 0, [](uint8_t* rdram, RegisterContext* ctx) {
        // A pattern unlike the saved f0 separates the bytes the getter copies from those it leaves
        // alone. The saved upper half, 0x11111111, must not show up.
        ctx->f0.u64 = 0xCCCCCCCC'CCCCCCCCull;
        kilnhook_get_return_float(rdram, ctx);
        seen = *ctx;
    });
    add_hook_callback(1, 0, [](uint8_t* rdram, RegisterContext* ctx) {
        ctx->f0.u64 = 0;
        kilnhook_get_return_double(rdram, ctx);
        seen = *ctx;
    });
    RegisterContext ctx = context_with(0);
    ctx.f0.u64 = 0x11111111'00000000ull | std::bit_cast<uint32_t>(2.5f);
    run_hook(nullptr, &ctx, 0);
    // Only the single's 4 bytes are written.
    EXPECT_EQ(seen.f0.u64, 0xCCCCCCCC'00000000ull | std::bit_cast<uint32_t>(2.5f));
    ctx.f0.d = -3.75;
    run_hook(nullptr, &ctx, 1);
    EXPECT_EQ(seen.f0.d, -3.75);
}

TEST_F(HookSlots, GettersOutsideAnyHookGiveZero) {
    RegisterContext ctx = context_with(0x55, 0);
    ctx.f0.d = 4.0;
    // No run_hook surrounds this call, so there is no saved result: the getter writes zero over
    // 0x55 instead of leaving the register as it was.
    kilnhook_get_return_s32(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    kilnhook_get_return_double(nullptr, &ctx);
    EXPECT_EQ(ctx.f0.d, 0.0);
}

// The outer hook calls a hooked function (slot 1) between two reads of its own result; the nested
// slot saves its own registers, and enough nesting moves the stack's storage meanwhile.
void nested_hook(uint8_t* rdram, RegisterContext* ctx);
// Runs slot 1 again with a result one higher until it reads 40, which ends the recursion. Starting
// from 20 this makes 21 nested runs, each logging its own result.
void inner_hook(uint8_t* rdram, RegisterContext* ctx) {
    kilnhook_get_return_s32(rdram, ctx);
    calls().push_back("inner " + std::to_string(static_cast<int64_t>(ctx->r2)));
    if (ctx->r2 < 40) {
        RegisterContext deeper = context_with(ctx->r2 + 1);
        run_hook(rdram, &deeper, 1);
    }
}
void nested_hook(uint8_t* rdram, RegisterContext* ctx) {
    kilnhook_get_return_s32(rdram, ctx);
    calls().push_back("outer " + std::to_string(static_cast<int64_t>(ctx->r2)));
    RegisterContext inner = context_with(20);
    run_hook(rdram, &inner, 1);
    // The nested runs have ended by now, so this read must find the outer run's saved 10 again,
    // not a value left by one of them.
    kilnhook_get_return_s32(rdram, ctx);
    calls().push_back("outer " + std::to_string(static_cast<int64_t>(ctx->r2)));
}

TEST_F(HookSlots, ANestedSlotKeepsItsOwnSavedRegistersAndTheOuterHookStillReadsItsOwn) {
    resize_hook_slots(2);
    add_hook_callback(0, 0, nested_hook);
    add_hook_callback(1, 0, inner_hook);
    RegisterContext ctx = context_with(10);
    run_hook(nullptr, &ctx, 0);
    // Two outer lines frame the inner ones for 20 to 40 inclusive, so index 1 is the first inner
    // line, 21 the last and 22 the closing outer line.
    ASSERT_EQ(calls().size(), 2u + 21u);
    EXPECT_EQ(calls().front(), "outer 10");
    EXPECT_EQ(calls()[1], "inner 20");
    EXPECT_EQ(calls()[21], "inner 40");
    EXPECT_EQ(calls().back(), "outer 10");
}

TEST_F(HookSlots, SortingKeepsEachSlotsKindAndAnEmptySlotCostsNothing) {
    // The list is indexed by mod and holds load positions: mod 0 loads third, mod 1 first and mod
    // 2 second. A return slot runs them backwards, which gives 0, 2, 1.
    OrderedContext context({2, 0, 1});
    resize_hook_slots(3);
    set_hook_slot_return(2, true);
    for (size_t mod : {0, 1, 2}) add_hook_callback(2, mod, record_hook<0>);
    sort_hook_callbacks(context);
    std::vector<uint64_t> order;
    for (const ModCallback& callback : hook_slot(2).callbacks) order.push_back(callback.mod_index);
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 2, 1}));  // load positions 2, 1, 0
    RegisterContext ctx = context_with(1);
    // Slot 1 received no callback, so running it must log nothing.
    run_hook(nullptr, &ctx, 1);
    EXPECT_TRUE(calls().empty());
    resize_hook_slots(1);
    EXPECT_EQ(hook_slot_count(), 1u);
}

TEST_F(HookSlots, RegisterHookExportsEntersTheElevenGetters) {
    register_hook_exports();
    for (const char* name :
         {"kilnhook_get_return_s32", "kilnhook_get_return_u32", "kilnhook_get_return_ptr", "kilnhook_get_return_s16",
          "kilnhook_get_return_u16", "kilnhook_get_return_s8", "kilnhook_get_return_u8", "kilnhook_get_return_s64",
          "kilnhook_get_return_u64", "kilnhook_get_return_float", "kilnhook_get_return_double"}) {
        EXPECT_NE(get_base_export(name), nullptr) << name;
    }
    // The loop shows only that each name is known; comparing the address shows which function a
    // name leads to.
    EXPECT_EQ(get_base_export("kilnhook_get_return_s16"), &kilnhook_get_return_s16);
}

using HookSlotsDeathTest = HookSlots;

TEST_F(HookSlotsDeathTest, ASlotEqualToTheCountEndsTheProgramWithBothMessages) {
    resize_hook_slots(2);
    RegisterContext ctx = context_with(0);
    run_hook(nullptr, &ctx, 1);  // the last slot runs normally
    // The statement runs in a child process and the pattern is matched against that child's stderr
    // alone. Sending stdout there as well lets the messages match whichever of the two streams
    // carries them.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            run_hook(nullptr, &ctx, 2);
        },
        ::testing::ExitedWithCode(1),
        "Hook slot 2 triggered, but only 2 hook slots have been registered!\n"
        "(.|\n)*Encountered an error with loaded mods: hook slot out of bounds(.|\n)*"
        "Function run_hook, at file mod_hooks:34");
}

}  // namespace
}  // namespace kiln::mods
