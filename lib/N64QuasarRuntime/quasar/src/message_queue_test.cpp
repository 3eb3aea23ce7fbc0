/*
 * Checks the emulated message queues, first with calls that never block, then with emulated
 * threads that do. Host messages are posted from short-lived std::threads, joined before the next
 * step, and reach RDRAM only when a game thread drains them. The blocking cases log what each
 * thread does, and the order of the log shows who ran when. The host queue, the held messages, the
 * retry mask and the exit flag belong to the whole process, so a case has to empty or reset what
 * it used.
 */
#include "quasar/message_queue.hpp"

#include <ctime>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulated_world.hpp"
#include "quasar/shutdown.hpp"
#include "quasar/threads.hpp"

namespace quasar::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Queue operations that never block run on the test's own thread, marked as a game thread the way
// the Game Start Thread is.
class QueueOps : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the mark, send_message and jam_message would only post to the host queue and
        // return 0, and the checks on slots and counts would see nothing.
        mark_game_thread();
        set_host_retry_flags();
        // Takes what an earlier test left in the process-wide host queue before this test makes a
        // queue of its own.
        dequeue_external_messages(rdram_);
    }

    uint32_t make_queue(int index, int32_t capacity) {
        create_message_queue(rdram_, queue_address(index), array_address(index), capacity);
        return queue_address(index);
    }
    // The received message, or -1 when the non-blocking receive found the queue empty.
    int64_t receive(uint32_t queue) {
        // The 64-bit result keeps -1 apart from every message: 0xFFFFFFFF comes back as
        // 4294967295.
        if (recv_message(rdram_, queue, kOut, 0) != 0) return -1;
        return kiln::read32(rdram_, kOut);
    }
    uint32_t slot(int index, int i) const {
        return kiln::read32(rdram_, array_address(index) + 4 * static_cast<uint32_t>(i));
    }
    OSMesgQueue view(uint32_t queue) { return OSMesgQueue{rdram_, queue}; }

    static constexpr uint32_t kOut = 0x80280000u;
    kiln::testing::TestRdram rdram_;
};

TEST_F(QueueOps, CreationSetsCapacityAndArrayAndClearsTheRest) {
    const uint32_t q = queue_address(0);
    // Filled with ones first, so a word that creation fails to write cannot pass for a cleared
    // one.
    for (uint32_t off = 0; off < OSMesgQueue::kSize; off += 4) kiln::write32(rdram_, q + off, 0xFFFFFFFFu);
    make_queue(0, 8);
    EXPECT_EQ(view(q).capacity(), 8);
    EXPECT_EQ(view(q).messages(), array_address(0));
    for (uint32_t off = 0; off < OSMesgQueue::kCapacity; off += 4) EXPECT_EQ(kiln::read32(rdram_, q + off), 0u) << off;
}

TEST_F(QueueOps, JamIntoAnEmptyQueueUsesTheLastSlotAndIsReceivedNext) {
    const uint32_t q = make_queue(0, 8);
    EXPECT_EQ(jam_message(rdram_, q, 0xA, 0), 0);
    // Jamming steps the first index back by one, modulo the capacity: (0 + 8 - 1) % 8 = 7.
    EXPECT_EQ(view(q).first(), 7);
    EXPECT_EQ(slot(0, 7), 0xAu);
    EXPECT_EQ(receive(q), 0xA);
}

TEST_F(QueueOps, SendThenJamReceivesTheJammedMessageFirst) {
    const uint32_t q = make_queue(0, 4);
    send_message(rdram_, q, 0xA, 0);
    // The send used slot 0; the jam moves first to (0 + 4 - 1) % 4 = 3 and writes there, so the
    // receives read slot 3 and then slot 0.
    jam_message(rdram_, q, 0xB, 0);
    EXPECT_EQ(receive(q), 0xB);
    EXPECT_EQ(receive(q), 0xA);
    EXPECT_EQ(receive(q), -1);
}

TEST_F(QueueOps, TheRingWrapsAround) {
    const uint32_t q = make_queue(0, 3);
    // Two messages a round over three slots shift the start each time: round 0 uses slots 0 and 1,
    // round 1 uses 2 and 0, round 2 uses 1 and 2.
    for (uint32_t round = 0; round < 5; ++round) {
        EXPECT_EQ(send_message(rdram_, q, round * 2, 0), 0);
        EXPECT_EQ(send_message(rdram_, q, round * 2 + 1, 0), 0);
        EXPECT_EQ(receive(q), round * 2);
        EXPECT_EQ(receive(q), round * 2 + 1);
    }
}

TEST_F(QueueOps, ReceiveWithoutAnAddressDiscardsTheOldestMessage) {
    const uint32_t q = make_queue(0, 4);
    send_message(rdram_, q, 1, 0);
    send_message(rdram_, q, 2, 0);
    kiln::write32(rdram_, kOut, 0x5A5A5A5A);
    // An output address of 0 skips only the write; the first index and the count still move on.
    EXPECT_EQ(recv_message(rdram_, q, 0, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 0x5A5A5A5Au);
    EXPECT_EQ(receive(q), 2);
}

TEST_F(QueueOps, NonBlockingOperationsFailWithoutChangingTheQueue) {
    const uint32_t q = make_queue(0, 1);
    EXPECT_EQ(recv_message(rdram_, q, kOut, 0), -1);
    EXPECT_EQ(view(q).valid_count(), 0);
    EXPECT_EQ(send_message(rdram_, q, 1, 0), 0);
    // Any flag but 1 means "do not block".
    for (int32_t flag : {0, 2, -1}) {
        EXPECT_EQ(send_message(rdram_, q, 2, flag), -1);
        EXPECT_EQ(jam_message(rdram_, q, 3, flag), -1);
    }
    EXPECT_EQ(view(q).valid_count(), 1);
    EXPECT_EQ(view(q).first(), 0);
    // Neither refused message overwrote the single slot, because a message is written only once
    // room has been found.
    EXPECT_EQ(receive(q), 1);
}

TEST_F(QueueOps, ANonBlockingReceiveSeesAHostMessagePostedBeforeIt) {
    const uint32_t q = make_queue(0, 2);
    std::thread([q] { enqueue_external_message(q, 9, false, EventKind::pi); }).join();
    // No explicit drain is needed: recv_message takes the host messages in before it looks at the
    // queue.
    EXPECT_EQ(receive(q), 9);
}

// Each event kind with the program's flags: a message that finds its queue full is held and delivered
// once a receive makes room, or dropped.
TEST_F(QueueOps, FullQueueMessagesAreHeldOrDroppedByEventKind) {
    const struct {
        EventKind kind;
        bool held;
    } cases[] = {{EventKind::timer, true}, {EventKind::sp, true},  {EventKind::si, true}, {EventKind::ai, false},
                 {EventKind::vi, false},   {EventKind::pi, false}, {EventKind::dp, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const uint32_t q = make_queue(0, 1);
        send_message(rdram_, q, 1, 0);
        // The retry flag is looked up here, at posting, and travels with the message; changing the
        // mask later would not affect it.
        std::thread([&] { enqueue_external_message(q, 2, false, c.kind); }).join();
        // The queue is still full, so this drain either moves the message to the held list or
        // drops it.
        dequeue_external_messages(rdram_);
        EXPECT_EQ(view(q).valid_count(), 1);
        EXPECT_EQ(receive(q), 1);
        // The receive of 1 already placed the held message in the freed slot, so it is there
        // without another drain. Each case ends with nothing queued or held, ready for the next.
        EXPECT_EQ(receive(q), c.held ? 2 : -1);
    }
}

TEST_F(QueueOps, RetryFlagsFollowTheMaskBits) {
    // The flags fill bits 0 to 6 in argument order, so this call stores bits 3, 4 and 5: 8 + 16 +
    // 32 = 56. It is the reverse of the flags the held-or-dropped cases rely on, and it stays in
    // force until SetUp sets them again.
    set_event_retry_flags(false, false, false, true, true, true, false);
    EXPECT_THAT((std::vector<bool>{event_retry_flag(EventKind::timer), event_retry_flag(EventKind::sp),
                                   event_retry_flag(EventKind::si), event_retry_flag(EventKind::ai),
                                   event_retry_flag(EventKind::vi), event_retry_flag(EventKind::pi),
                                   event_retry_flag(EventKind::dp)}),
                ElementsAre(false, false, false, true, true, true, false));
}

TEST_F(QueueOps, SendsFromOtherHostThreadsArePostedAndNeverRetried) {
    const uint32_t full = make_queue(0, 1);
    const uint32_t roomy = make_queue(1, 4);
    send_message(rdram_, full, 1, 0);
    send_message(rdram_, roomy, 1, 0);
    std::thread([&] {
        EXPECT_FALSE(is_game_thread());
        // Off a game thread even kBlock returns 0 at once, full queue or not, since the message is
        // only posted.
        EXPECT_EQ(send_message(rdram_, full, 2, kBlock), 0);
        EXPECT_EQ(jam_message(rdram_, roomy, 3, kBlock), 0);
    }).join();
    EXPECT_EQ(view(full).valid_count(), 1);  // nothing touched RDRAM yet
    dequeue_external_messages(rdram_);
    EXPECT_EQ(receive(full), 1);
    // The 2 met a full queue during the drain and was dropped, because such sends are posted
    // without the retry flag.
    EXPECT_EQ(receive(full), -1);
    // The jam survives the trip through the host queue: 3 is still put in front of 1.
    EXPECT_EQ(receive(roomy), 3);
    EXPECT_EQ(receive(roomy), 1);
}

TEST_F(QueueOps, HeldMessagesAreBoundedAndKeepTheirOrder) {
    const uint32_t q = make_queue(0, 1);
    send_message(rdram_, q, 1, 0);
    const uint32_t extra = 5;
    std::thread([&] {
        for (uint32_t i = 0; i < kMaxHeldMessages + extra; ++i)
            enqueue_external_message(q, 100 + i, false, EventKind::timer);
    }).join();
    ::testing::internal::CaptureStderr();
    // The queue is full, so the first kMaxHeldMessages go to the held list and the last five are
    // dropped with a single warning.
    dequeue_external_messages(rdram_);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Host messages are being dropped"));
    EXPECT_EQ(receive(q), 1);
    // Each receive empties the only slot and pulls the next held message into it, so the whole
    // backlog comes out in posting order.
    for (uint32_t i = 0; i < kMaxHeldMessages; ++i) ASSERT_EQ(receive(q), 100 + i);
    EXPECT_EQ(receive(q), -1);
}

// A backlog that hovers at the bound, one receive letting one more in, is reported once; once it has
// fallen to half the bound, the next overflow is reported again.
TEST_F(QueueOps, AnOverflowIsReportedOnceUntilTheBacklogHasHalved) {
    const uint32_t q = make_queue(0, 1);
    send_message(rdram_, q, 1, 0);
    auto post = [q](uint32_t n) {
        std::thread([&] {
            for (uint32_t i = 0; i < n; ++i) enqueue_external_message(q, 7, false, EventKind::timer);
        }).join();
    };
    auto reports = [](const std::string& err) {
        size_t n = 0;
        for (size_t at = err.find("being dropped"); at != std::string::npos; at = err.find("being dropped", at + 1))
            ++n;
        return n;
    };
    ::testing::internal::CaptureStderr();
    // Fills the held list to its bound and drops one message, which gives the one report.
    post(kMaxHeldMessages + 1);
    dequeue_external_messages(rdram_);
    for (int round = 0; round < 10; ++round) {
        receive(q);
        // The receive let one held message go, so the first of these two takes its place and the
        // second is dropped. The report flag is still set, so these ten drops stay silent.
        post(2);
        dequeue_external_messages(rdram_);
    }
    EXPECT_EQ(reports(::testing::internal::GetCapturedStderr()), 1u);

    ::testing::internal::CaptureStderr();
    // Each receive lets one held message into the queue, so the backlog falls from the bound to
    // half of it, and that clears the report flag.
    for (uint32_t i = 0; i < kMaxHeldMessages / 2; ++i) receive(q);
    // Half of these fit in the held list again; the rest are dropped and reported once.
    post(kMaxHeldMessages);
    dequeue_external_messages(rdram_);
    EXPECT_EQ(reports(::testing::internal::GetCapturedStderr()), 1u);
    // Held messages outlive the test, and left there they would enter a later test's queue at the
    // same address and count towards its bound.
    while (receive(q) != -1) {}
}

TEST_F(QueueOps, HeldMessagesWaitBehindOlderOnesForTheSameQueue) {
    const uint32_t q = make_queue(0, 2);
    send_message(rdram_, q, 1, 0);
    send_message(rdram_, q, 2, 0);
    std::thread([&] {
        enqueue_external_message(q, 3, false, EventKind::sp);
        enqueue_external_message(q, 4, true, EventKind::sp);
    }).join();
    dequeue_external_messages(rdram_);
    // One receive makes room for the first held message only; the jam waits behind it.
    EXPECT_EQ(receive(q), 1);
    EXPECT_EQ(receive(q), 2);
    // Taking 2 left only 3, in slot 0. The held jam then moved first to (0 + 2 - 1) % 2 = 1 and
    // went in ahead of it.
    EXPECT_EQ(receive(q), 4);
    EXPECT_EQ(receive(q), 3);
}

// ---- Blocking ---------------------------------------------------------------------------------------

using Blocking = EmulatedWorld;

TEST_F(Blocking, ASendWakesAHigherPriorityReceiverWhenTheSendFinishes) {
    // Declared first because the sender's body captures them by reference; they are filled in
    // below, before run starts the sender.
    uint32_t receiver = 0, equal = 0;
    const uint32_t sender = spawn(0, 10, [&] {
        // The queue has to exist before the receiver starts: at priority 20 it runs at once and
        // blocks on it.
        const uint32_t q = make_queue(0, 2);
        start_thread(rdram_, receiver);
        start_thread(rdram_, equal);
        note("sending");
        send_message(rdram_, q, 5, kBlock);
        note("sender resumed");
        finish();
    });
    receiver = spawn(1, 20, [&] {
        recv_message(rdram_, queue_address(0), kMessageOut, kBlock);
        note("receiver got " + std::to_string(received()));
        park();
    });
    equal = spawn(2, 10, [&] { note("equal runs"); });
    run(sender);
    EXPECT_THAT(log_, ElementsAre("sending", "receiver got 5", "sender resumed"));
    // The preempted sender resumed ahead of its equal, which is still first in the run queue and
    // never logged.
    EXPECT_EQ(thread_queue_peek(rdram_, kRunQueue), equal);
}

TEST_F(Blocking, OneMessageWakesTheHighestWaiterAndAmongEqualsTheLastToBlock) {
    uint32_t a = 0, b = 0, c = 0;
    const uint32_t main = spawn(0, 5, [&] {
        make_queue(0, 4);
        // All three outrank main, so each one runs up to its receive and blocks before the next is
        // started. That fixes the order of blocking as a, b, c.
        for (uint32_t t : {a, b, c}) start_thread(rdram_, t);
        for (uint32_t m = 1; m <= 3; ++m) send_message(rdram_, queue_address(0), m, kBlock);
        finish();
    });
    auto waiter = [&](const char* name) {
        // The name is captured by value, as the thread body runs after this call has returned.
        return [this, name] {
            recv_message(rdram_, queue_address(0), kMessageOut, kBlock);
            note(std::string(name) + " got " + std::to_string(received()));
        };
    };
    a = spawn(1, 10, waiter("first 10"));
    b = spawn(2, 20, waiter("20"));
    c = spawn(3, 10, waiter("second 10"));
    run(main);
    EXPECT_THAT(log_, ElementsAre("20 got 1", "second 10 got 2", "first 10 got 3"));
}

TEST_F(Blocking, AReceiveFromAFullQueueWakesABlockedSender) {
    uint32_t sender = 0;
    const uint32_t main = spawn(0, 10, [&] {
        const uint32_t q = make_queue(0, 1);
        send_message(rdram_, q, 1, 0);
        start_thread(rdram_, sender);
        // q + 4 is the list of blocked senders. The sender, at priority 20, ran as soon as it was
        // started and found the only slot taken.
        note("sender blocked: " + std::to_string(thread_queue_peek(rdram_, q + 4) == sender));
        // Taking 1 wakes the sender, and the preemption check at the end of the receive lets it
        // place 2 before this call returns. Its note therefore comes before "main got 1".
        recv_message(rdram_, q, kMessageOut, kBlock);
        note("main got " + std::to_string(received()));
        recv_message(rdram_, q, kMessageOut, kBlock);
        note("main got " + std::to_string(received()));
        finish();
    });
    sender = spawn(1, 20, [&] {
        send_message(rdram_, queue_address(0), 2, kBlock);
        note("sender placed its message");
        park();
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("sender blocked: 1", "sender placed its message", "main got 1", "main got 2"));
}

// A message held for a full queue must not keep the idle thread busy: it sleeps until something new
// arrives, and the held message goes in as soon as a receive makes room.
TEST_F(Blocking, AHeldMessageLetsTheIdleThreadSleepAndEntersWhenRoomIsMade) {
    uint32_t worker = 0;
    // At 15 the idle thread outranks the worker, so starting the worker does not take over before
    // become_idle is reached.
    const uint32_t idle = spawn(0, 15, [&] {
        start_thread(rdram_, worker);
        become_idle();
    });
    worker = spawn(1, 10, [&] {
        const uint32_t full = make_queue(0, 1);
        send_message(rdram_, full, 1, 0);
        // Blocks on an empty second queue, which keeps the first one full while the timer message
        // is held for it.
        recv_message(rdram_, make_queue(1, 1), 0, kBlock);
        recv_message(rdram_, full, kMessageOut, 0);
        note("first " + std::to_string(received()));
        // Does not block, so it succeeds only if the receive before it moved the held message into
        // the queue.
        const int32_t result = recv_message(rdram_, full, kMessageOut, 0);
        note("then " + std::to_string(result) + " " + std::to_string(received()));
        finish();
    });
    start(idle);
    // The worker has filled queue 0 and blocked on queue 1.
    wait_until_idle();
    std::thread([] { enqueue_external_message(queue_address(0), 2, false, EventKind::timer); }).join();

    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu =
        static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec);
    // A thread that spins would use about 0.2 s of processor time in the 200 ms; the limit is
    // about 0.05 s for the whole process.
    EXPECT_LT(cpu, 0.25 * wall) << "the idle thread kept a core busy";

    std::thread([] { enqueue_external_message(queue_address(1), 0, false, EventKind::vi); }).join();
    wait_finished();
    EXPECT_THAT(log_, ElementsAre("first 1", "then 0 2"));
}

// Once the program quits, nothing from outside wakes the game: video interrupts, audio and input
// events and host sends are dropped, so the game's threads (never joined) stay asleep while the
// runtime shuts down around them.
TEST_F(Blocking, AfterTheExitFlagHostMessagesNoLongerWakeTheGame) {
    uint32_t worker = 0;
    const uint32_t idle = spawn(0, 15, [&] {
        start_thread(rdram_, worker);
        become_idle();
    });
    worker = spawn(1, 10, [&] {
        recv_message(rdram_, make_queue(1, 4), kMessageOut, kBlock);
        note("woken by " + std::to_string(received()));
        finish();
    });
    start(idle);
    wait_until_idle();

    // Clears the flag even if the test is left early; set, it would make later tests lose their
    // host messages.
    struct ClearExitFlag {
        ~ClearExitFlag() { kiln::exit_flag.store(false); }
    } clear_exit_flag;
    kiln::exit_flag.store(true);
    std::thread([this] {
        enqueue_external_message(queue_address(1), 1, false, EventKind::vi);
        enqueue_external_message(queue_address(1), 1, false, EventKind::ai);
        enqueue_external_message(queue_address(1), 1, false, EventKind::si);
        // A host send takes another path than the events, with its own check of the flag. It
        // returns at once despite kBlock.
        send_message(rdram_, queue_address(1), 1, kBlock);
    }).join();
    // Gives a worker woken by mistake time to write its note before the log is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(log_.empty()) << "a game thread ran after the exit flag";

    // Only so the scenario can end: with the flag cleared, the next message is the first to arrive.
    kiln::exit_flag.store(false);
    std::thread([] { enqueue_external_message(queue_address(1), 2, false, EventKind::vi); }).join();
    wait_finished();
    // Had the earlier messages only been delayed, the worker would have been woken by 1; the count
    // of 0 below shows that none of them queued up behind the 2 either.
    EXPECT_THAT(log_, ElementsAre("woken by 2"));
    EXPECT_EQ(valid_count(queue_address(1)), 0);
}

}  // namespace
}  // namespace quasar::test
