// Mod events: listeners in load order, each on the raiser's registers, and the fatal end for an index
// the table does not have.
#include "kiln/mods/mod_events.hpp"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/rdram.hpp"
#include "mod_hook_fixture.hpp"

namespace kiln::mods {
namespace {

using testing::calls;
using testing::OrderedContext;

// Records its letter and the argument it saw, then changes r4 and r29, so a missing restore shows
// up in the next record or in the raiser's registers.
template <char Id>
void listener(uint8_t* rdram, RegisterContext* ctx) {
    calls().push_back(std::string(1, Id) + " a0=" + std::to_string(ctx->r4));
    ctx->r4 += 100;
    ctx->r29 -= 16;
    if (rdram != nullptr) rdram[0x100] += 1;  // memory changes are the ones that persist
}

class ModEvents : public ::testing::Test {
protected:
    // The event table and the call record outlive a single test, so both start empty here.
    void SetUp() override {
        clear_events();
        calls().clear();
    }
    void TearDown() override { clear_events(); }
};

TEST_F(ModEvents, ListenersRunInLoadOrderWhateverOrderTheyWereAddedIn) {
    // Mods 0, 1, 2 are C, A, B: loaded A, B, C.
    OrderedContext context({2, 0, 1});
    resize_events(3);
    // Added in the order C, B, A; their load positions are 2, 1 and 0, so only the sort can give
    // A, B, C.
    add_event_callback(2, 0, listener<'C'>);
    add_event_callback(2, 2, listener<'B'>);
    add_event_callback(2, 1, listener<'A'>);
    sort_event_callbacks(context);
    RegisterContext ctx{};
    ctx.r4 = 1;
    kiln_trigger_event(nullptr, &ctx, 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"A a0=1", "B a0=1", "C a0=1"}));
}

TEST_F(ModEvents, EveryListenerAndTheRaiserKeepTheRaisersRegistersButMemoryChangesPersist) {
    kiln::testing::TestRdram rdram;
    resize_events(1);
    // Both listeners are added for mod 0 and no sort is done, so they run as added. Without the
    // restore Y would record a0=107.
    add_event_callback(0, 0, listener<'X'>);
    add_event_callback(0, 0, listener<'Y'>);
    RegisterContext ctx{};
    ctx.r4 = 7;
    ctx.r29 = 0x801FFF00;
    const RegisterContext before = ctx;
    kiln_trigger_event(rdram, &ctx, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"X a0=7", "Y a0=7"}));
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
    EXPECT_EQ(rdram.get()[0x100], 2);
}

TEST_F(ModEvents, AnEventWithoutListenersReturnsAndResizingKeepsEarlierListeners) {
    resize_events(2);
    add_event_callback(0, 0, listener<'Z'>);
    // Growing from 2 to 5 adds empty lists for events 2 to 4; event 0 keeps its listener, and
    // triggering event 4 calls nothing.
    resize_events(5);
    EXPECT_EQ(event_count(), 5u);
    EXPECT_EQ(event_callbacks(0).size(), 1u);
    RegisterContext ctx{};
    kiln_trigger_event(nullptr, &ctx, 4);
    EXPECT_TRUE(calls().empty());
}

using ModEventsDeathTest = ModEvents;

TEST_F(ModEventsDeathTest, AnIndexEqualToTheCountEndsTheProgramWithBothMessages) {
    resize_events(3);
    RegisterContext ctx{};
    kiln_trigger_event(nullptr, &ctx, 2);  // count - 1 runs normally
    // EXPECT_EXIT matches only what the child process writes to stderr, so stdout is pointed there
    // for the printf line to be seen as well.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            kiln_trigger_event(nullptr, &ctx, 3);
        },
        ::testing::ExitedWithCode(1),
        "Event 3 triggered, but only 3 events have been registered!\n"
        "(.|\n)*Encountered an error with loaded mods: event index out of bounds(.|\n)*"
        "Function kiln_trigger_event, at file mod_events:30");
}

}  // namespace
}  // namespace kiln::mods
