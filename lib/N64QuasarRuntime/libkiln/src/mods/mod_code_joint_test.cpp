// The hook runner and event dispatch under code from the live generator: a mod function with an entry
// and a return hook that raises its own event 2 from base event index 10, run against the real
// run_hook and kiln_trigger_event instead of recording stand-ins.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/mods/mod_events.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "live_module.hpp"
#include "mod_hook_fixture.hpp"

namespace kiln::mods {
namespace {

using N64Kiln::testing::LiveWorld;
using testing::calls;
using testing::OrderedContext;

void entry_hook(uint8_t*, RegisterContext* ctx) {
    calls().push_back("entry a0=" + std::to_string(ctx->r4));
    ctx->r4 = 99;  // undone before the function goes on
}

void return_hook(uint8_t* rdram, RegisterContext* ctx) {
    kilnhook_get_return_s32(rdram, ctx);
    calls().push_back("return " + std::to_string(static_cast<int64_t>(ctx->r2)));
    ctx->r2 = 5;  // undone: the caller receives the function's own result
}

void listener(uint8_t*, RegisterContext* ctx) {
    calls().push_back("event 12 a0=" + std::to_string(ctx->r4));
    ctx->r4 = 1000;
}

TEST(ModCodeJoint, GeneratedCodeRunsItsHooksAndRaisesItsEventsGlobalIndex) {
    N64Kiln::LiveGeneratorConfig config = N64Kiln::testing::recording_config();
    config.run_hook = run_hook;
    config.trigger_event = kiln_trigger_event;
    config.entry_hook_slots = {{0, 0}};
    config.return_hook_slots = {{0, 1}};
    config.base_event_index = 10;
    // f(a0): raises its event 2 with a0 as it came, then returns a0 * 2 + 1.
    auto module = N64Kiln::testing::assemble_module(
        "f:\n  addiu $sp, $sp, -24\n  sw $ra, 16($sp)\n  sw $a0, 20($sp)\n  jal ev\n  nop\n"
        "  lw $a0, 20($sp)\n  lw $ra, 16($sp)\n  addiu $sp, $sp, 24\n  addu $v0, $a0, $a0\n  jr $ra\n"
        "  addiu $v0, $v0, 1\n"
        "ev:\n  jr $ra\n  nop\n",
        {"f", "ev"});
    ASSERT_TRUE(module->error.empty()) << module->error;
    module->context.sections[0].relocs.push_back(
        {module->address("f") + 12, 0, 2, N64Kiln::event_section_index, N64Kiln::RelocType::R_MIPS_26, true});

    OrderedContext context({0});
    clear_hook_slots();
    clear_events();
    resize_hook_slots(2);
    set_hook_slot_return(1, true);
    add_hook_callback(0, 0, entry_hook);
    add_hook_callback(1, 0, return_hook);
    sort_hook_callbacks(context);
    resize_events(13);
    add_event_callback(12, 0, listener);
    calls().clear();

    LiveWorld world;
    ::testing::internal::CaptureStderr();
    N64Kiln::testing::compile_module(world, *module, config);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(world.code.good);
    world.ctx.r4 = 20;
    world.call(0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"entry a0=20", "event 12 a0=20", "return 41"}));
    EXPECT_EQ(world.ctx.r2, 41u);
    EXPECT_EQ(world.ctx.r4, 20u);
    clear_hook_slots();
    clear_events();
}

}  // namespace
}  // namespace kiln::mods
