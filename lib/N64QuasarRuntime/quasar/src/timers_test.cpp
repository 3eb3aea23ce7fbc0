#include "quasar/timers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "armed_timers.hpp"
#include "emulated_world.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace quasar::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr uint64_t counts(std::chrono::microseconds us) { return static_cast<uint64_t>(us.count()) * 46875 / 1000; }

// ---- Time base --------------------------------------------------------------------------------------

TEST(TimeBase, CountIsWholeMicrosecondsTimes46875Thousandths) {
    const struct {
        int64_t ns;
        uint64_t count;
    } cases[] = {{0, 0},         {999, 0},          {1'000, 46},         {1'999, 46},
                 {2'000, 93},    {1'000'000, 46'875}, {1'000'000'000, 46'875'000}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(count_from_nanoseconds(c.ns), c.count) << c.ns;
}

TEST(TimeBase, TheLowWordOfTheCountWrapsAfterTwoToTheThirtyTwoCounts) {
    // The count reaches 2^32 at 91 625 969 us, about 91.6 s after the start.
    const int64_t wrap = nanoseconds_until_count(uint64_t{1} << 32);
    EXPECT_EQ(wrap, 91'625'969'000);
    EXPECT_GT(static_cast<uint32_t>(count_from_nanoseconds(wrap - 1000)), 0xFFFFFFFFu - 47);
    EXPECT_EQ(static_cast<uint32_t>(count_from_nanoseconds(wrap)), 0u);
}

// Waiting nanoseconds_until_count(c) is never too short (the count has reached c) and never a whole
// microsecond too long.
TEST(TimeBase, TheWaitForACountEndsAtTheFirstMicrosecondThatReachesIt) {
    for (uint64_t c = 0; c < 200'000; c += 7) {
        const int64_t ns = nanoseconds_until_count(c);
        ASSERT_GE(count_from_nanoseconds(ns), c) << c;
        if (ns >= 1000) {
            ASSERT_LT(count_from_nanoseconds(ns - 1000), c) << c;
        }
    }
}

TEST(TimeBase, OsTimeContinuesFromTheValueSetAndGrowsAtTheCountRate) {
    const auto t0 = Clock::now();
    set_time(0);
    const uint64_t start = get_time();
    EXPECT_LT(start, counts(50ms));
    std::this_thread::sleep_for(20ms);
    const uint64_t later = get_time();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    EXPECT_GE(later, counts(20ms));
    // Counts are taken from whole microseconds, so two readings may differ by one microsecond more.
    EXPECT_LE(later, counts(elapsed + 1us) + 1);
    set_time(uint64_t{1} << 40);
    EXPECT_GE(get_time(), uint64_t{1} << 40);
    EXPECT_LT(get_time(), (uint64_t{1} << 40) + counts(50ms));
}

TEST(TimeBase, SleepUntilRoundsUpToWholeMilliseconds) {
    auto t0 = Clock::now();
    sleep_until(t0 - 5ms);
    EXPECT_LT(Clock::now() - t0, 1ms);
    t0 = Clock::now();
    sleep_until(t0 + 1200us);
    EXPECT_GE(Clock::now() - t0, 2ms);
}

TEST(TimeBase, TimeSinceStartCountsFromTheStartTime) {
    const auto since = time_since_start();
    EXPECT_GT(since.count(), 0);
    EXPECT_LE(get_start_time() + since, Clock::now());
}

// ---- The armed set ----------------------------------------------------------------------------------

TEST(ArmedTimerSet, EqualDeadlinesAreDueInAddressOrder) {
    ArmedTimers set;
    set.arm(0x80000300, {100, 0, 1, 1});
    set.arm(0x80000100, {100, 0, 1, 2});
    set.arm(0x80000200, {50, 0, 1, 3});
    std::vector<uint32_t> order;
    while (!set.empty()) {
        order.push_back(set.first().first);
        set.disarm(set.first().first);
    }
    EXPECT_THAT(order, ElementsAre(0x80000200u, 0x80000100u, 0x80000300u));
}

TEST(ArmedTimerSet, ArmingAnArmedTimerAgainReplacesIt) {
    ArmedTimers set;
    set.arm(0x80000100, {100, 0, 1, 1});
    set.arm(0x80000200, {200, 0, 1, 2});
    set.arm(0x80000100, {300, 5, 1, 3});
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.first().first, 0x80000200u);
    EXPECT_EQ(set.find(0x80000100)->message, 3u);
    set.disarm(0x80000200);
    EXPECT_EQ(set.first().first, 0x80000100u);
    EXPECT_EQ(set.first().second.deadline, 300u);
    set.disarm(0x80000100);
    EXPECT_TRUE(set.empty());
}

// ---- The Timer Thread ---------------------------------------------------------------------------------

// The test's thread delivers the timer messages as a game thread would and notes when each arrived.
class TimerThread : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag started;
        std::call_once(started, [this] { start_timer_thread(rdram_); });
        mark_game_thread();
        set_host_retry_flags();
        create_message_queue(rdram_, kQueue, array_address(0), 64);
    }

    struct Arrival {
        uint32_t message;
        uint64_t count;
    };

    // Delivers host messages until `n` timer messages have arrived or the time is up.
    std::vector<Arrival> collect(size_t n, std::chrono::milliseconds limit = 5s) {
        std::vector<Arrival> arrivals;
        const auto give_up = Clock::now() + limit;
        while (arrivals.size() < n && Clock::now() < give_up) {
            wait_for_external_message_timed(rdram_, 5);
            while (recv_message(rdram_, kQueue, kOut, 0) == 0) arrivals.push_back({kiln::read32(rdram_, kOut), get_count64()});
        }
        return arrivals;
    }
    uint64_t deadline(uint32_t timer) { return OSTimer{rdram_, timer}.deadline(); }
    // A far deadline stands for disarming, so no timer of one test fires into the next.
    void disarm(uint32_t timer) { set_timer(rdram_, timer, counts(std::chrono::hours(1000)), 0, 0, 0); }

    static constexpr uint32_t kQueue = 0x80200000u;
    static constexpr uint32_t kOut = 0x80280000u;
    static constexpr uint32_t kTimerA = 0x80230000u, kTimerB = 0x80230020u, kTimerC = 0x80230040u;
    kiln::testing::TestRdram rdram_;
};

TEST_F(TimerThread, TimersFireInDeadlineOrderAndNeverBeforeTheirDeadline) {
    // Each new arming reaches the Timer Thread while it waits for an earlier one.
    EXPECT_EQ(set_timer(rdram_, kTimerA, counts(60ms), 0, kQueue, 'A'), 0);
    set_timer(rdram_, kTimerB, counts(20ms), 0, kQueue, 'B');
    set_timer(rdram_, kTimerC, 0, 0, kQueue, 'C');  // countdown and interval 0: at once
    const auto arrivals = collect(3);
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].message, uint32_t{'C'});
    EXPECT_EQ(arrivals[1].message, uint32_t{'B'});
    EXPECT_EQ(arrivals[2].message, uint32_t{'A'});
    EXPECT_GE(arrivals[1].count, deadline(kTimerB));
    EXPECT_GE(arrivals[2].count, deadline(kTimerA));
}

TEST_F(TimerThread, TheRecordHoldsTheArmingAsNative64BitValues) {
    const uint64_t before = get_count64();
    set_timer(rdram_, kTimerA, 0x1'0000'0000ull, 0x2'0000'0003ull, kQueue, 0x1234);
    EXPECT_EQ(kiln::read32(rdram_, kTimerA + OSTimer::kInterval), 3u);
    EXPECT_EQ(kiln::read32(rdram_, kTimerA + OSTimer::kInterval + 4), 2u);
    EXPECT_GE(deadline(kTimerA), before + 0x1'0000'0000ull);
    EXPECT_LE(deadline(kTimerA), get_count64() + 0x1'0000'0000ull);
    EXPECT_EQ((OSTimer{rdram_, kTimerA}.queue()), kQueue);
    EXPECT_EQ((OSTimer{rdram_, kTimerA}.message()), 0x1234u);
    disarm(kTimerA);
}

TEST_F(TimerThread, APeriodicTimerFirstFiresAfterOneIntervalAndThenKeepsFiring) {
    const uint64_t armed_at = get_count64();
    set_timer(rdram_, kTimerA, 0, counts(10ms), kQueue, 'P');
    const auto arrivals = collect(3);
    disarm(kTimerA);
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_GE(arrivals[0].count, armed_at + counts(10ms));
    // Each period starts when the previous one fired.
    EXPECT_GE(arrivals[2].count, armed_at + counts(30ms));
}

TEST_F(TimerThread, ReArmingAnArmedTimerReplacesTheEarlierArming) {
    set_timer(rdram_, kTimerA, counts(40ms), 0, kQueue, 'X');
    set_timer(rdram_, kTimerB, counts(60ms), 0, kQueue, 'B');
    // Re-armed while the Timer Thread waits on it, with a new deadline and message.
    std::this_thread::sleep_for(5ms);
    set_timer(rdram_, kTimerA, counts(10ms), 0, kQueue, 'Y');
    // Armed three times in a row: still one timer, firing once.
    for (int i = 0; i < 3; ++i) set_timer(rdram_, kTimerC, counts(20ms), 0, kQueue, 'C');
    auto arrivals = collect(3);
    const auto late = collect(1, 50ms);
    arrivals.insert(arrivals.end(), late.begin(), late.end());
    std::vector<uint32_t> messages;
    for (const auto& a : arrivals) messages.push_back(a.message);
    EXPECT_THAT(messages, ElementsAre('Y', 'C', 'B'));
}

TEST_F(TimerThread, AFullQueueHoldsTimerMessagesUntilThereIsRoom) {
    const uint32_t small = queue_address(1);
    create_message_queue(rdram_, small, array_address(1), 1);
    set_timer(rdram_, kTimerA, 0, 0, small, 1);
    set_timer(rdram_, kTimerB, counts(5ms), 0, small, 2);
    std::this_thread::sleep_for(30ms);
    dequeue_external_messages(rdram_);
    EXPECT_EQ(recv_message(rdram_, small, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 1u);
    EXPECT_EQ(recv_message(rdram_, small, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 2u);
}

}  // namespace
}  // namespace quasar::test
