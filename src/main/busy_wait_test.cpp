// The busy-wait yield on a fake clock with fakes of its OS operations: when it waits for host
// messages, and that it always delivers them and yields.
#include "busy_wait.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/rdram.hpp"

namespace {

using namespace hmcf;

int64_t fake_now = 0;
std::vector<std::string> calls;
int32_t priority = 10;

const BusyWaitServices kFakes = {
    [] { return fake_now; },
    [](uint8_t*, uint32_t ms) { calls.push_back("wait " + std::to_string(ms)); },
    [](uint8_t*) { calls.push_back("deliver"); },
    [](const uint8_t*, uint32_t) { return priority; },
    [](uint8_t*, uint32_t, int32_t p) { calls.push_back("priority " + std::to_string(p)); },
};

class BusyWait : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    void SetUp() override {
        fake_now = 5'000'000'000;
        calls.clear();
        busy_wait_testing::set_services(&kFakes);
    }
    void TearDown() override { busy_wait_testing::set_services(nullptr); }
    // One call of the hook at the fake time; true when it waited for a host message.
    bool call_at(int64_t ns) {
        fake_now = ns;
        calls.clear();
        hook_yield_busy_loop(rdram, ctx);
        EXPECT_EQ(calls.back(), "priority 10");
        return calls.front() == "wait 1";
    }
};

TEST_F(BusyWait, ALoopWaitsOnlyAfterSpinningFor2Ms) {
    const int64_t start = fake_now;
    std::vector<int64_t> waited_at;
    for (int64_t t = start; t <= start + 3'000'000; t += 100'000) {
        if (call_at(t)) waited_at.push_back(t - start);
    }
    ASSERT_FALSE(waited_at.empty());
    EXPECT_EQ(waited_at.front(), 2'000'000);
    EXPECT_EQ(waited_at.size(), 11u);  // 2.0 ms to 3.0 ms
}

TEST_F(BusyWait, APauseOfMoreThan1MsStartsANewPeriod) {
    const int64_t start = fake_now;
    for (int64_t t = start; t <= start + 2'500'000; t += 500'000) call_at(t);
    EXPECT_TRUE(call_at(start + 2'900'000));
    EXPECT_FALSE(call_at(start + 4'400'000));  // 1.5 ms later
    EXPECT_FALSE(call_at(start + 4'500'000));
}

TEST_F(BusyWait, EveryCallDeliversAndYieldsByPriorityZero) {
    call_at(fake_now);
    EXPECT_EQ(calls, (std::vector<std::string>{"deliver", "priority 0", "priority 10"}));
}

}  // namespace
