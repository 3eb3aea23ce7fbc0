/*
 * Checks the thread lists, host thread naming and priority levels, and the scheduler by comparing
 * what happens with a fixed expected order. The list tests work on bare records in emulated RDRAM,
 * with no thread behind them. The scheduling tests spawn threads from lambdas that append to log_
 * through note, then run one of them and compare the log afterwards. Lambdas capture thread
 * addresses by reference because several addresses are assigned only by a later spawn, so a thread
 * must not be started before those assignments are done.
 */
#include "quasar/threads.hpp"

#include <atomic>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulated_world.hpp"
#include "platform/platform.hpp"
#include "quasar/message_queue.hpp"

namespace quasar::test {
namespace {

using ::testing::ElementsAre;

// ---- Thread lists ----------------------------------------------------------------------------------

class ThreadLists : public ::testing::Test {
protected:
    // Writes just the priority and leaves the other fields of the record alone. Calling it again
    // with the same i reuses the same record, so that record must be off its list by then.
    uint32_t thread(int i, int32_t priority) {
        const uint32_t t = thread_address(i);
        kiln::write32(rdram_, t + OSThread::kPriority, static_cast<uint32_t>(priority));
        return t;
    }
    // Popping empties the list as it records the order, which is what lets a test use the same
    // records on another list afterwards.
    std::vector<uint32_t> drain(uint32_t list) {
        std::vector<uint32_t> order;
        while (!thread_queue_empty(rdram_, list)) order.push_back(thread_queue_pop(rdram_, list));
        return order;
    }
    kiln::testing::TestRdram rdram_;
};

// Inserting 10, 20, 10 must give 20, second 10, first 10: a new entry goes in front of entries of
// equal priority, not behind them.
TEST_F(ThreadLists, HigherPriorityFirstAndTheLastInsertedAheadOfItsEquals) {
    // The run queue's head is a host word; a message queue's wait list is a word in RDRAM.
    for (uint32_t list : {kRunQueue, queue_address(0)}) {
        // The same assertions run for both lists, so the trace tells which of the two a failure
        // belongs to.
        SCOPED_TRACE(list);
        const uint32_t first10 = thread(0, 10), t20 = thread(1, 20), second10 = thread(2, 10);
        thread_queue_insert(rdram_, list, first10);
        thread_queue_insert(rdram_, list, t20);
        thread_queue_insert(rdram_, list, second10);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        EXPECT_EQ((OSThread{rdram_, first10}.queue()), list);
        EXPECT_EQ(thread_queue_peek(rdram_, list), t20);
        EXPECT_THAT(drain(list), ElementsAre(t20, second10, first10));
        // Popping must also clear the record's link to its list; 0 stands for "on no list", and
        // peeking at an empty list gives 0 as well.
        EXPECT_EQ((OSThread{rdram_, t20}.queue()), 0u);
        EXPECT_EQ(thread_queue_peek(rdram_, list), 0u);
    }
}

TEST_F(ThreadLists, RemoveUnlinksOnlyAThreadThatIsOnTheList) {
    const uint32_t list = queue_address(1);
    // The stranger shares priority 4 with b, so a removal that matched on priority instead of
    // address would wrongly succeed.
    const uint32_t a = thread(0, 5), b = thread(1, 4), c = thread(2, 3), stranger = thread(3, 4);
    for (uint32_t t : {a, b, c}) thread_queue_insert(rdram_, list, t);
    EXPECT_FALSE(thread_queue_remove(rdram_, list, stranger));
    // List 0 means no list: the call reports false and b stays where it is, as the successful
    // removal after it shows.
    EXPECT_FALSE(thread_queue_remove(rdram_, 0, b));
    EXPECT_TRUE(thread_queue_remove(rdram_, list, b));
    EXPECT_FALSE(thread_queue_remove(rdram_, list, b));
    EXPECT_THAT(drain(list), ElementsAre(a, c));
}

// ---- Host threads -----------------------------------------------------------------------------------

TEST(HostThreads, DefaultNameCarriesTheIdWithItsSign) {
    kiln::testing::TestRdram rdram;
    // Stored as 0xFFFFFFFF, which must be read back as signed; an unsigned reading would name the
    // thread 4294967295.
    kiln::write32(rdram, thread_address(0) + OSThread::kId, static_cast<uint32_t>(-1));
    EXPECT_EQ(get_game_thread_name(OSThread{rdram, thread_address(0)}), "Game Thread -1");
}

// Valid levels are 0 to 4 inclusive, and the first value past the range must throw instead of
// being clamped.
TEST(HostThreads, PriorityLevelsAboveFourAreRejected) {
    for (uint32_t level = 0; level <= 4; ++level) EXPECT_NO_THROW(set_native_thread_priority(level));
    EXPECT_THROW(set_native_thread_priority(5), std::runtime_error);
}

// ---- Scheduling -------------------------------------------------------------------------------------

using Scheduling = EmulatedWorld;

TEST_F(Scheduling, CreationWritesTheRecordAndNamesTheHostThread) {
    const uint32_t t = spawn(
        0, 10,
        [&] {
            note(platform::get_current_thread_name());
            // Each bool turns into "1" or "0", so the "11" expected in the log means that both
            // checks held inside the new thread.
            note(std::to_string(get_current_thread() == thread_address(0)) + std::to_string(is_game_thread()));
            finish();
        },
        7);
    // The view reads RDRAM on each call, so the same object shows state 0 before the run and state
    // 1 after it.
    const OSThread view{rdram_, t};
    EXPECT_EQ(view.priority(), 10);
    EXPECT_EQ(view.id(), 7);
    EXPECT_EQ(view.state(), 0);
    // The initial stack pointer lies 16 bytes below the top address that was passed in.
    EXPECT_EQ(view.initial_stack(), stack_top(0) - 16);
    EXPECT_EQ(view.queue(), 0u);
    run(t);
    EXPECT_EQ(view.state(), 1);
    EXPECT_THAT(log_, ElementsAre("Game Thread 7", "11"));
}

// Starting an equal at 10 leaves the starter running, while starting a thread at 20 switches
// inside start_thread, before the starter's next note. The equal never logs, because main ends the
// scenario first.
TEST_F(Scheduling, StartingAHigherPriorityThreadPreemptsTheStarterAtOnce) {
    uint32_t high = 0, equal = 0;
    const uint32_t main = spawn(0, 10, [&] {
        start_thread(rdram_, equal);
        note("main started equal");
        start_thread(rdram_, high);
        note("main resumed");
        finish();
    });
    high = spawn(1, 20, [&] {
        note("high runs");
        // Blocking hands the processor back to the ready thread of highest priority.
        park();
    });
    equal = spawn(2, 10, [&] { note("equal runs"); });
    run(main);
    EXPECT_THAT(log_, ElementsAre("main started equal", "high runs", "main resumed"));
    // The equal thread still waits in the run queue.
    EXPECT_EQ(thread_queue_peek(rdram_, kRunQueue), equal);
}

TEST_F(Scheduling, ThreadOfHigherPriorityRunsFirstAndEqualsRunLastInFirst) {
    uint32_t a = 0, b = 0, c = 0;
    // At 30 main outranks all three, so its starts only fill the run queue, which then reads b, c,
    // a. The order shows once main parks.
    const uint32_t main = spawn(0, 30, [&] {
        for (uint32_t t : {a, b, c}) start_thread(rdram_, t);
        note("main blocks");
        park();
    });
    a = spawn(1, 10, [&] {
        note("first 10");
        // This thread comes last, so it ends the scenario; b and c simply return, which passes the
        // processor on.
        finish();
    });
    b = spawn(2, 20, [&] { note("20"); });
    c = spawn(3, 10, [&] { note("second 10"); });
    run(main);
    EXPECT_THAT(log_, ElementsAre("main blocks", "20", "second 10", "first 10"));
}

TEST_F(Scheduling, SettingTheSamePriorityDoesNotEvenCheckForPreemption) {
    uint32_t high = 0;
    const uint32_t main = spawn(0, 10, [&] {
        // Made ready without a preemption check, so it waits although it outranks the caller.
        schedule_thread(rdram_, high);
        // Thread 0 means the caller. The value is unchanged, so the call returns without looking
        // at the run queue, and high stays waiting.
        set_thread_priority(rdram_, 0, 10);
        note("same priority kept running");
        // 11 is still below high's 20, but it differs from 10, so this call does check the run
        // queue and switches.
        set_thread_priority(rdram_, 0, 11);
        note("main resumed");
        finish();
    });
    high = spawn(1, 20, [&] {
        note("high runs");
        park();
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("same priority kept running", "high runs", "main resumed"));
}

TEST_F(Scheduling, LoweringOwnPriorityYieldsAndWaitsAtTheNewPriority) {
    uint32_t b = 0, c = 0;
    const uint32_t a = spawn(0, 20, [&] {
        start_thread(rdram_, b);
        start_thread(rdram_, c);
        // Dropping from 20 to 5 puts the caller behind b at 10 and in front of c at 5. b runs and
        // returns, then this call returns.
        set_thread_priority(rdram_, 0, 5);
        note("a resumed at " + std::to_string(get_thread_priority(rdram_, 0)));
        finish();
    });
    b = spawn(1, 10, [&] { note("b"); });
    c = spawn(2, 5, [&] { note("c"); });
    run(a);
    // a re-enters the run queue ahead of c, its new equal.
    EXPECT_THAT(log_, ElementsAre("b", "a resumed at 5"));
    EXPECT_EQ(thread_queue_peek(rdram_, kRunQueue), c);
}

TEST_F(Scheduling, PriorityChangesResortReadyAndBlockedThreads) {
    uint32_t r1 = 0, r2 = 0, w1 = 0, w2 = 0;
    const uint32_t main = spawn(0, 10, [&] {
        // The queue has to exist before the waiters start: at 15 they outrank main, so each runs
        // and blocks on it inside start_thread.
        const uint32_t q = make_queue(0, 4);
        for (uint32_t t : {w1, w2}) start_thread(rdram_, t);
        // Both waiters ran and blocked on q; w1 blocked first, so w2 (its equal) is ahead of it.
        set_thread_priority(rdram_, w1, 16);
        note("waiters: " + std::to_string(thread_queue_peek(rdram_, q) == w1));
        for (uint32_t t : {r1, r2}) start_thread(rdram_, t);
        // The run queue holds r2 (8) before r1 (7); raising r1 to 9 must move it to the head. 9 is
        // still below main's 10, so main keeps the processor.
        set_thread_priority(rdram_, r1, 9);
        note("ready: " + std::to_string(thread_queue_peek(rdram_, kRunQueue) == r1));
        // Each send wakes the head of the wait list, and that waiter preempts main at once. w1 at
        // 16 therefore logs before w2 at 15.
        send_message(rdram_, q, 1, kBlock);
        send_message(rdram_, q, 2, kBlock);
        park();
    });
    w1 = spawn(1, 15, [&] {
        recv_message(rdram_, queue_address(0), 0, kBlock);
        note("w1");
    });
    w2 = spawn(2, 15, [&] {
        recv_message(rdram_, queue_address(0), 0, kBlock);
        note("w2");
        finish();
    });
    r1 = spawn(3, 7, [&] { note("r1"); });
    r2 = spawn(4, 8, [&] { note("r2"); });
    run(main);
    EXPECT_THAT(log_, ElementsAre("waiters: 1", "ready: 1", "w1", "w2"));
}

TEST_F(Scheduling, AThreadWhoseFunctionReturnsHandsOverAndKeepsItsRecord) {
    uint32_t next = 0;
    const uint32_t first = spawn(0, 10, [&] {
        // Starting an equal does not switch, so next first runs when this function has returned.
        start_thread(rdram_, next);
        note("first returns");
    });
    next = spawn(1, 10, [&] {
        const OSThread ended{rdram_, thread_address(0)};
        // The two context words are combined with OR, so the result is 0 only if both were
        // cleared. The priority of 10 shows that the rest of the record was not wiped with them.
        note("next runs; ended context field " +
             std::to_string(kiln::read32(rdram_, ended.address + OSThread::kContext) |
                            kiln::read32(rdram_, ended.address + OSThread::kContext + 4)) +
             ", priority " + std::to_string(ended.priority()));
        finish();
    });
    run(first);
    EXPECT_THAT(log_, ElementsAre("first returns", "next runs; ended context field 0, priority 10"));
}

TEST_F(Scheduling, DestroyingTheCallerNeverReturnsAndTheNextReadyThreadRuns) {
    uint32_t next = 0;
    const uint32_t first = spawn(0, 10, [&] {
        start_thread(rdram_, next);
        note("destroying self");
        // Thread 0 is the caller, so control must not come back here; the note after it would show
        // up in the log if it did.
        destroy_thread(rdram_, 0);
        note("after self destruction");
    });
    next = spawn(1, 10, [&] {
        note("next runs");
        finish();
    });
    run(first);
    EXPECT_THAT(log_, ElementsAre("destroying self", "next runs"));
}

TEST_F(Scheduling, DestroyingABlockedThreadTakesItOffTheWaitListAndEndsItsHostThread) {
    uint32_t waiter = 0, other = 0;
    const uint32_t main = spawn(0, 10, [&] {
        const uint32_t q = make_queue(0, 4);
        start_thread(rdram_, waiter);
        start_thread(rdram_, other);
        // Counted after both waiters have started and blocked, so the count includes their host
        // threads and must fall by exactly one.
        const size_t before = host_thread_count();
        destroy_thread(rdram_, waiter);
        note("wait list head is other: " + std::to_string(thread_queue_peek(rdram_, q) == other));
        // The message wakes the remaining waiter only.
        send_message(rdram_, q, 1, kBlock);
        while (host_thread_count() != before - 1) std::this_thread::yield();
        // The destroyed thread's host thread may still be winding down when destroy_thread
        // returns, hence the wait on the count before this note.
        note("waiter's host thread ended");
        finish();
    });
    waiter = spawn(1, 20, [&] {
        recv_message(rdram_, queue_address(0), 0, kBlock);
        note("destroyed waiter woke");
    });
    other = spawn(2, 15, [&] {
        recv_message(rdram_, queue_address(0), 0, kBlock);
        note("other woke");
        park();
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("wait list head is other: 1", "other woke", "waiter's host thread ended"));
    // The one message went to other. Had the destroyed waiter stayed on the list, its priority of
    // 20 would have put it first in line for the wake-up.
    EXPECT_EQ(valid_count(queue_address(0)), 0);
}

TEST_F(Scheduling, ADestroyedThreadThatNeverStartedNeverRunsItsFunction) {
    uint32_t never = 0;
    const uint32_t main = spawn(0, 10, [&] {
        destroy_thread(rdram_, never);
        finish();
    });
    never = spawn(1, 20, [&] { note("never"); });
    // Taken after both spawns, so the difference covers just the functions entered during the run.
    const size_t entry_calls_before = fakes_.calls().size();
    run(main);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(fakes_.calls().size(), entry_calls_before + 1);  // only main's function was entered
}

TEST_F(Scheduling, TheContextFieldInRdramIsNeverTrusted) {
    uint32_t other = 0;
    const uint32_t main = spawn(0, 10, [&] {
        start_thread(rdram_, other);
        // Game or mod code scribbles over both context fields.
        for (uint32_t t : {thread_address(0), other}) {
            kiln::write32(rdram_, t + OSThread::kContext, 0xDEADBEEFu);
            kiln::write32(rdram_, t + OSThread::kContext + 4, 0x0BADF00Du);
        }
        // Blocking forces a switch to other and later one back, both with overwritten context
        // fields. Creating the queue this late is fine because other, an equal, cannot run before
        // main blocks.
        recv_message(rdram_, make_queue(0, 1), 0, kBlock);
        note("main resumed");
        finish();
    });
    other = spawn(1, 10, [&] {
        note("other runs");
        send_message(rdram_, queue_address(0), 1, kBlock);
        park();
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("other runs", "main resumed"));
}

TEST_F(Scheduling, CreatingAThreadAgainInALiveRecordEndsTheOldThreadFirst) {
    uint32_t blocked = 0;
    const uint32_t main = spawn(0, 10, [&] {
        const uint32_t q = make_queue(0, 1);
        start_thread(rdram_, blocked);
        const size_t before = host_thread_count();
        // The old thread sits on q's wait list; the new one takes over the record.
        blocked = spawn(1, 20, [&] {
            note("new thread runs");
            park();
        });
        note("wait list emptied: " + std::to_string(thread_queue_empty(rdram_, q)));
        start_thread(rdram_, blocked);
        // With no waiter left, the message just stays in the queue. If the old thread were still
        // linked, this send would wake it and its note would appear.
        send_message(rdram_, q, 1, 0);
        while (host_thread_count() != before) std::this_thread::yield();
        note("old host thread ended");
        finish();
    });
    blocked = spawn(1, 20, [&] {
        recv_message(rdram_, queue_address(0), 0, kBlock);
        note("old thread woke");
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("wait list emptied: 1", "new thread runs", "old host thread ended"));
}

TEST_F(Scheduling, StartingAStartedThreadAgainChangesNothing) {
    uint32_t other = 0;
    const uint32_t main = spawn(0, 10, [&] {
        start_thread(rdram_, other);
        start_thread(rdram_, other);
        park();
    });
    other = spawn(1, 5, [&] {
        note("other runs");
        // main at 10 outranks other at 5, so both starts happen while other is merely ready. A
        // second insertion would leave an entry in the run queue here.
        note("run queue empty: " + std::to_string(thread_queue_empty(rdram_, kRunQueue)));
        finish();
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("other runs", "run queue empty: 1"));
}

TEST_F(Scheduling, TheIdleLoopDeliversHostMessagesAndYieldsToTheThreadTheyWake) {
    uint32_t worker = 0;
    const uint32_t idle = spawn(0, 15, [&] {
        start_thread(rdram_, worker);
        become_idle();
    });
    worker = spawn(1, 10, [&] {
        // The worker creates the queue itself, so the test must not post before the worker has run
        // and blocked.
        const uint32_t q = make_queue(0, 2);
        note("worker waits");
        recv_message(rdram_, q, kMessageOut, kBlock);
        note("worker got " + std::to_string(received()));
        finish();
    });
    // Uses start instead of run because the test's thread has to go on and post the message while
    // the scenario is still open.
    start(idle);
    // Once the worker blocks, the idle thread is the only one left; it sleeps until a host thread posts.
    wait_until_idle();
    std::thread poster([] { enqueue_external_message(queue_address(0), 42, false, EventKind::vi); });
    poster.join();
    wait_finished();
    EXPECT_THAT(log_, ElementsAre("worker waits", "worker got 42"));
}

// Many threads at shifting priorities, woken by host messages and by each other, with queues small
// enough to fill up. Whenever a thread's code runs between two OS calls it must be the only one
// doing so, and no ready thread may outrank it.
TEST_F(Scheduling, UnderLoadOneThreadRunsAtATimeAndNoReadyThreadOutranksIt) {
    constexpr int kWorkers = 5;
    constexpr uint32_t kTarget = 3000;  // messages the workers handle before the scenario ends
    // Workers use queues 0 to 4, so the finisher gets index 5.
    constexpr int kFinisherQueue = kWorkers;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> outranked{0};
    std::atomic<uint32_t> handled{0};
    std::atomic<bool> stop{false};
    uint32_t workers[kWorkers] = {};
    uint32_t finisher = 0;

    // Entered when a thread's own code resumes after an OS call, left before the next one.
    auto enter = [&] {
        // fetch_add returns the previous value, so anything but 0 means another thread is already
        // between enter and leave.
        if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
        const uint32_t head = thread_queue_peek(rdram_, kRunQueue);
        // An equal in the run queue is allowed; only a strictly higher priority counts. A head of
        // 0 means the queue is empty and there is no record to read.
        if (head != 0 && OSThread{rdram_, head}.priority() > get_thread_priority(rdram_, 0)) outranked.fetch_add(1);
    };
    auto leave = [&] { running.fetch_sub(1); };

    // At 15 the idle thread outranks the workers, which stay within 5 to 9, so all queues and
    // threads are set up before a worker runs. The finisher at 20 runs as soon as it is started
    // and blocks on its queue.
    const uint32_t idle = spawn(0, 15, [&] {
        for (int i = 0; i < kWorkers; ++i) make_queue(i, 2);
        make_queue(kFinisherQueue, 1);
        start_thread(rdram_, finisher);
        for (uint32_t w : workers) start_thread(rdram_, w);
        become_idle();
    });
    finisher = spawn(1, 20, [&] {
        recv_message(rdram_, queue_address(kFinisherQueue), 0, kBlock);
        // Must be set before the scenario finishes, because the poster loops until it sees this
        // flag and the test joins the poster.
        stop = true;
        finish();
    });
    for (int i = 0; i < kWorkers; ++i) {
        // i is captured by value since the loop changes it; the shared counters are captured by
        // reference.
        workers[i] = spawn(2 + i, 5 + i, [&, i] {
            // Uses i + 1 so that no seed is 0: the shifts and XORs below turn 0 into 0, and such a
            // worker would make the same choice forever.
            uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
            auto next = [&seed](uint32_t n) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                return seed % n;
            };
            for (;;) {
                recv_message(rdram_, queue_address(i), 0, kBlock);
                enter();
                // True for exactly one message, the one that moves the count from 2999 to 3000, so
                // the finisher is told once.
                const bool last = handled.fetch_add(1) + 1 == kTarget;
                const uint32_t choice = next(4);
                const int other = static_cast<int>(next(kWorkers));
                const auto priority = static_cast<int32_t>(5 + next(5));
                // Leaves before any OS call, since such a call may switch threads and the next
                // one's enter would then be counted as an overlap.
                leave();
                if (last) send_message(rdram_, queue_address(kFinisherQueue), 0, 0);
                switch (choice) {
                    case 0:
                        // Sent without blocking because a queue of two slots may be full; blocking
                        // sends could leave all workers waiting to send and none receiving.
                        send_message(rdram_, queue_address(other), 1, 0);
                        break;
                    case 1:
                        jam_message(rdram_, queue_address(other), 2, 0);
                        break;
                    case 2:
                        set_thread_priority(rdram_, 0, priority);
                        break;
                    default:
                        // The target may be ready, blocked or the caller itself, so re-sorting is
                        // exercised on the run queue and on wait lists.
                        set_thread_priority(rdram_, workers[other], priority);
                        break;
                }
                // Nothing happens between this pair; enter alone checks both rules right after the
                // OS call, before the next receive.
                enter();
                leave();
            }
        });
    }
    start(idle);
    wait_until_idle();
    // Bursts of host messages, each once the workers have handled as many since the last one (or a
    // millisecond has passed), so the queues fill up now and then without the host queue piling up.
    std::thread poster([&] {
        constexpr uint32_t kBurst = 4;
        uint32_t m = 0;
        while (!stop) {
            // Read before the burst is posted, so messages handled while posting is still under
            // way count towards it.
            const uint32_t seen = handled;
            for (uint32_t i = 0; i < kBurst; ++i, ++m) {
                // Some kinds are held while their queue is full, others dropped.
                const EventKind kind = m % 3 == 0 ? EventKind::vi : EventKind::timer;
                // m is both the payload and the selector: m = 7 goes to queue 2 as a timer message
                // with the flag set.
                enqueue_external_message(queue_address(static_cast<int>(m % kWorkers)), m, m % 7 == 0, kind);
            }
            // Messages may be dropped, so the count might never rise by four; the time limit keeps
            // the poster from waiting forever.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (handled - seen < kBurst && !stop && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::yield();
            }
        }
    });
    wait_finished();
    poster.join();
    EXPECT_EQ(overlaps.load(), 0) << "two emulated threads ran at once";
    EXPECT_EQ(outranked.load(), 0) << "a thread ran while a ready thread outranked it";
    EXPECT_GE(handled.load(), kTarget);
}

}  // namespace
}  // namespace quasar::test
