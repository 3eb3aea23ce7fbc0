/*
 * Calls translated game functions that consult a host hook slot, first with the slot empty and
 * then with a hook in it. An empty slot must leave the function's built-in result, or for the
 * thread queues the lists kept in game memory, while a filled slot's answer replaces it. Each test
 * therefore checks the empty case before it fills the slot.
 */
#include "system/host_hooks.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

void answer_seven(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 7); }

TEST(HostHooks, EmptyResultSlotsGiveWhatTheConsolesCodeGaveAndFilledOnesAnswerInstead) {
    struct Row {
        const char* name;
        HostHook hook;
        TranslatedFunction* point;
        uint32_t empty_result;
    };
    const Row rows[] = {
        {"status register read", HostHook::ZeroResult, hook_zero_result, 0},
        {"raw pak transfer", HostHook::PakIoFail, pak_io_fail_stub, 0xFFFFFFFF},
        {"pak address check code", HostHook::PakAddressCrc, hook_pak_address_crc, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::GameWorld w;
        // A value that no row expects, so a function that leaves r2 alone fails here.
        w.ctx->r2 = 0x1234;
        EXPECT_EQ(w.call(row.point), row.empty_result);
        EXPECT_EQ(w.ctx->r2, kiln::sext32(row.empty_result)) << "sign-extended as the console's registers hold it";
        // Filled only now and held to the end of the loop body; 7 differs from both empty results.
        testing::ScopedHostHook filled(row.hook, answer_seven);
        EXPECT_EQ(w.call(row.point), 7u);
    }
}

// With no host behind them the OS library's list hooks keep the game's lists themselves, by priority,
// and a pop of an empty list gives 0 as the library's did.
TEST(HostHooks, EmptyThreadListSlotsKeepTheGamesListsByPriority) {
    constexpr uint32_t kList = 0x80300000;
    constexpr uint32_t kHigh = 0x80310000, kMiddle = 0x80310100, kLow = 0x80310200;
    testing::GameWorld w;
    // The word at +0x04 is the priority, and the larger value is popped first.
    kiln::write32(w.rdram, kHigh + 0x04, 9);
    kiln::write32(w.rdram, kMiddle + 0x04, 5);
    kiln::write32(w.rdram, kLow + 0x04, 1);
    w.call(hook_thread_queue_insert, {kList, kLow});
    w.call(hook_thread_queue_insert, {kList, kHigh});
    w.call(hook_thread_queue_insert, {kList, kMiddle});
    // Takes out the entry between the other two, so the list must join up around it.
    w.call(hook_thread_queue_remove, {kList, kMiddle});
    EXPECT_EQ(w.call(hook_thread_queue_pop, {kList}), kHigh);
    EXPECT_EQ(w.call(hook_thread_queue_pop, {kList}), kLow);
    w.ctx->r2 = 0x1234;
    EXPECT_EQ(w.call(hook_thread_queue_pop, {kList}), 0u);

    // The list is empty by now, so 7 can only come from the hook.
    testing::ScopedHostHook filled(HostHook::ThreadQueuePop, answer_seven);
    EXPECT_EQ(w.call(hook_thread_queue_pop, {kList}), 7u);
}

}  // namespace
}  // namespace game
