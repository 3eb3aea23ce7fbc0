#include "quasar/timers.hpp"

#include <algorithm>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    } cases[] = {
        {0, 0}, {999, 0}, {1'000, 46}, {1'999, 46}, {2'000, 93}, {1'000'000, 46'875}, {1'000'000'000, 46'875'000},
        {-5, 0}};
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

TEST(TimeBase, TheCountStaysExactForLongRuns) {
    // Up to a century of nanoseconds, against arithmetic that cannot overflow.
    for (int64_t ns : {int64_t{91'625'969'000}, int64_t{400'000'000'000'000'000}, INT64_MAX / 3 + 12'345, INT64_MAX}) {
        __extension__ using Wide = unsigned __int128;
        const Wide wide = Wide{static_cast<uint64_t>(ns) / 1000} * 46875 / 1000;
        EXPECT_EQ(count_from_nanoseconds(ns), static_cast<uint64_t>(wide)) << ns;
    }
}

TEST(TimeBase, ACountBeyondEveryTimePointWaitsForEver) {
    const uint64_t largest = (UINT64_MAX - 46874) / 1000;
    EXPECT_GT(nanoseconds_until_count(largest), 0);
    EXPECT_GE(count_from_nanoseconds(nanoseconds_until_count(largest)), largest);
    for (uint64_t c : {largest + 1, uint64_t{1} << 60, UINT64_MAX})
        EXPECT_EQ(nanoseconds_until_count(c), INT64_MAX) << c;
}

// Each reading of the OS time lies between the counts elapsed since set_time at the moments just
// before and just after it was read, so the checks hold however long the thread is kept waiting.
TEST(TimeBase, OsTimeContinuesFromTheValueSetAndGrowsAtTheCountRate) {
    for (uint64_t from : {uint64_t{0}, uint64_t{1} << 40}) {
        SCOPED_TRACE(from);
        const auto before_set = Clock::now();
        set_time(from);
        const auto after_set = Clock::now();
        std::this_thread::sleep_for(20ms);
        const auto before_read = Clock::now();
        const uint64_t time = get_time();
        const auto after_read = Clock::now();
        const auto least = std::chrono::duration_cast<std::chrono::microseconds>(before_read - after_set);
        const auto most = std::chrono::duration_cast<std::chrono::microseconds>(after_read - before_set);
        EXPECT_GE(least, 20ms);
        // Counts are taken from whole microseconds, so each end may be off by one microsecond.
        EXPECT_GE(time + 1, from + counts(least - 1us));
        EXPECT_LE(time, from + counts(most + 1us) + 1);
    }
}

// Voluntary context switches of the calling thread: a sleep adds one, being preempted does not.
long voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST(TimeBase, SleepUntilRoundsUpToWholeMilliseconds) {
    const long switches = voluntary_switches();
    sleep_until(Clock::now() - 5ms);
    sleep_until(Clock::now());
    EXPECT_EQ(voluntary_switches(), switches) << "a time point that has passed made the thread sleep";
    const auto t0 = Clock::now();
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

TEST(ArmedTimerSet, TheWaitEndsExactlyWhenTheCountReachesTheDeadline) {
    using std::chrono::nanoseconds;
    const uint64_t deadline = 46'875;  // reached at 1 ms
    EXPECT_EQ(time_until_due(deadline, nanoseconds(0)), 1000us);
    EXPECT_EQ(time_until_due(deadline, nanoseconds(999'001)), 1us);
    EXPECT_EQ(time_until_due(deadline, nanoseconds(999'999)), 1us);
    EXPECT_EQ(time_until_due(deadline, nanoseconds(1'000'000)), 0us);
    EXPECT_EQ(time_until_due(deadline, nanoseconds(5'000'000)), 0us);
    // Wherever the wait is zero the count has reached the deadline, and nowhere else.
    for (uint64_t d = 1; d < 20'000; d += 3) {
        for (int64_t ns : {nanoseconds_until_count(d) - 1, nanoseconds_until_count(d)}) {
            ASSERT_EQ(time_until_due(d, nanoseconds(ns)) == 0us, count_from_nanoseconds(ns) >= d) << d << " " << ns;
        }
    }
}

TEST(ArmedTimerSet, AFarDeadlineIsWaitedForInBoundedSlicesAndNeverSpunOn) {
    const auto now = std::chrono::nanoseconds(std::chrono::hours(5));
    for (uint64_t deadline : {counts(std::chrono::hours(7)), uint64_t{1} << 60, UINT64_MAX - 1, UINT64_MAX}) {
        SCOPED_TRACE(deadline);
        EXPECT_EQ(time_until_due(deadline, now), std::chrono::hours(1));
    }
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
            while (recv_message(rdram_, kQueue, kOut, 0) == 0)
                arrivals.push_back({kiln::read32(rdram_, kOut), get_count64()});
        }
        return arrivals;
    }
    uint64_t deadline(uint32_t timer) { return OSTimer{rdram_, timer}.deadline(); }
    int32_t valid_count(uint32_t queue) { return OSMesgQueue{rdram_, queue}.valid_count(); }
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
    // However long this thread was held up between the armings, the timers fire in the order of the
    // deadlines they got (messages and addresses ascend together, for equal deadlines).
    std::vector<std::pair<uint64_t, uint32_t>> due = {
        {deadline(kTimerA), 'A'}, {deadline(kTimerB), 'B'}, {deadline(kTimerC), 'C'}};
    std::sort(due.begin(), due.end());
    const auto arrivals = collect(3);
    ASSERT_EQ(arrivals.size(), 3u);
    for (size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(arrivals[i].message, due[i].second) << i;
        EXPECT_GE(arrivals[i].count, due[i].first) << "fired before its deadline";
    }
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
    // The first arming of A is due well before B; only the arming that replaced it may fire.
    set_timer(rdram_, kTimerA, counts(500ms), 0, kQueue, 'X');
    set_timer(rdram_, kTimerB, counts(700ms), 0, kQueue, 'B');
    // Gives the Timer Thread the chance to be waiting on A when it is armed again; the outcome is the
    // same if it is not.
    std::this_thread::sleep_for(5ms);
    set_timer(rdram_, kTimerA, counts(10ms), 0, kQueue, 'Y');
    // Armed three times in a row: still one timer, firing once.
    for (int i = 0; i < 3; ++i) set_timer(rdram_, kTimerC, counts(20ms), 0, kQueue, 'C');
    std::vector<std::pair<uint64_t, uint32_t>> due = {
        {deadline(kTimerA), 'Y'}, {deadline(kTimerB), 'B'}, {deadline(kTimerC), 'C'}};
    std::sort(due.begin(), due.end());
    auto arrivals = collect(3);
    const auto late = collect(1, 50ms);
    arrivals.insert(arrivals.end(), late.begin(), late.end());
    std::vector<uint32_t> messages;
    for (const auto& a : arrivals) messages.push_back(a.message);
    EXPECT_THAT(messages, ElementsAre(due[0].second, due[1].second, due[2].second));
    EXPECT_EQ(due[2].second, uint32_t{'B'});
}

TEST_F(TimerThread, AFullQueueHoldsTimerMessagesUntilThereIsRoom) {
    const uint32_t small = queue_address(1);
    create_message_queue(rdram_, small, array_address(1), 1);
    set_timer(rdram_, kTimerA, 0, 0, small, 1);
    set_timer(rdram_, kTimerB, counts(5ms), 0, small, 2);
    // Armed later with the same countdown and a higher address, so it fires after B: once its message
    // has arrived, the Timer Thread has posted both of the others and they have been delivered.
    set_timer(rdram_, kTimerC, counts(5ms), 0, kQueue, 'S');
    ASSERT_EQ(collect(1).size(), 1u);
    EXPECT_EQ(valid_count(small), 1) << "the second message found the queue full";
    EXPECT_EQ(recv_message(rdram_, small, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 1u);
    // The receive made room, and the held message went in at once.
    EXPECT_EQ(recv_message(rdram_, small, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 2u);
}

}  // namespace
}  // namespace quasar::test
