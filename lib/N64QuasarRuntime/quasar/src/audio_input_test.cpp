/*
 * Tests the audio, controller and rumble glue mostly through the entry points the game calls, with
 * a recording fake host behind the callbacks. A test sets up the fake host, plants or fills RDRAM,
 * calls a routine through the fixture and then compares the returned register, the bytes in RDRAM
 * and what the host recorded. The fixture puts the host, the glue and the event state back before
 * each test, so that order between tests does not matter. The stick shaping is tested directly,
 * without RDRAM.
 */
#include "quasar/audio_input.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_input_internal.hpp"
#include "events_internal.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/events.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "quasar/vi.hpp"

namespace quasar::test {
namespace {

using ::testing::ElementsAre;

// ---- A host that records -------------------------------------------------------------------------------
// Everything here runs on the test's thread, the one game thread.

struct QueuedBatch {
    // Kept as received, so a test can compare it with the address inside RDRAM and see that
    // nothing was copied on the way.
    const int16_t* samples;
    size_t count;
    // At most four samples, copied during the callback, since RDRAM may change afterwards.
    std::vector<int16_t> first_values;
};

struct FakeHost {
    std::vector<QueuedBatch> batches;
    size_t frames_remaining = 0;
    std::vector<uint32_t> frequencies;
    int polls = 0;
    // One list for both kinds of call, so that their relative order can be checked.
    std::vector<std::string> log;  // polls and input reads in order
    // Per port: nullopt gives no input.
    struct Pad {
        uint16_t buttons;
        float x, y;
    };
    std::optional<Pad> pads[kMaxPorts];
    kiln::ConnectedDeviceInfo devices[kMaxPorts];
    std::vector<std::pair<int, bool>> rumble;
};
// Global because the callbacks are plain function pointers and carry no argument that could lead
// them to a host object.
FakeHost host;

void queue_samples(const int16_t* samples, size_t count) {
    host.batches.push_back({samples, count, std::vector<int16_t>(samples, samples + std::min<size_t>(count, 4))});
}
size_t frames_remaining() { return host.frames_remaining; }
void set_frequency(uint32_t rate) { host.frequencies.push_back(rate); }
void poll_input() {
    ++host.polls;
    host.log.push_back("poll");
}
bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    // Logged before the early return, so a port that gives no input still shows that it was asked.
    host.log.push_back("input " + std::to_string(port));
    if (!host.pads[port]) return false;
    *buttons = host.pads[port]->buttons;
    *x = host.pads[port]->x;
    *y = host.pads[port]->y;
    return true;
}
void set_rumble(int port, bool on) { host.rumble.emplace_back(port, on); }
kiln::ConnectedDeviceInfo device_info(int port) { return host.devices[port]; }

constexpr AudioCallbacks kAudio{queue_samples, frames_remaining, set_frequency};
constexpr InputCallbacks kInput{poll_input, get_input, set_rumble, device_info};

// RDRAM regions used by the tests, spaced so that the fills, at most 104 bytes long, do not run
// into the next one.
constexpr uint32_t kBuffer = 0x80200000u;
constexpr uint32_t kStatus = 0x80201000u;
constexpr uint32_t kPads = 0x80201100u;
constexpr uint32_t kBits = 0x80201200u;
constexpr uint32_t kPak = 0x80201300u;
constexpr uint32_t kSiQueue = 0x80202000u;
constexpr uint32_t kOut = 0x80280000u;

// Runs each test with the recording host registered and the glue in its starting state, which
// means no usable ports until the test calls osContInit. The test's own thread is marked as a game
// thread because it calls the OS routines itself.
class Glue : public ::testing::Test {
protected:
    void SetUp() override {
        host = FakeHost{};
        glue_detail::reset_glue_state();
        set_audio_callbacks(kAudio);
        set_input_callbacks(kInput);
        mark_game_thread();
        set_event_retry_flags(false, false, false, false, false, false, false);
        events_detail::reset_event_state();
        dequeue_external_messages(rdram_);
    }
    void TearDown() override {
        // Empty callback sets store null pointers, so later tests in the same program do not reach
        // this host.
        set_audio_callbacks({});
        set_input_callbacks({});
        glue_detail::reset_glue_state();
        events_detail::reset_event_state();
    }

    uint64_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        // A junk value wider than 32 bits goes into the result register first. A routine that
        // forgets its result, or sets only the low half, is then caught by the comparison of all
        // 64 bits.
        ctx_->r2 = 0xBADBADBADull;
        kiln::call(rdram_, ctx_, fn, args);
        return ctx_->r2;
    }
    // Every byte of a region set to one value, to show what a routine leaves alone.
    void fill(uint32_t addr, uint32_t size, uint8_t value) {
        // Goes through write8 byte by byte, because RDRAM's bytes do not lie in host memory in the
        // order the game sees.
        for (uint32_t i = 0; i < size; ++i) kiln::write8(rdram_, addr + i, value);
    }
    std::vector<uint8_t> bytes(uint32_t addr, size_t n) { return kiln::testing::read_bytes(rdram_, addr, n); }

    kiln::testing::TestRdram rdram_;
    kiln::testing::TestContext ctx_;
};

// ---- Audio ---------------------------------------------------------------------------------------------

TEST_F(Glue, TheHostGetsTheSamplesInPlaceWithHalfTheByteCount) {
    // Left then right as the microcode wrote them; RDRAM's word order swaps each pair for the host.
    kiln::testing::plant_halfwords(rdram_, kBuffer, {0x1111, 0x2222, 0x3333, 0x4444});
    EXPECT_EQ(call(osAiSetNextBuffer_kiln, {kBuffer, 8}), 0u);
    ASSERT_EQ(host.batches.size(), 1u);
    // The buffer at 0x80200000 lies 0x200000 bytes into RDRAM; equal pointers show that the host
    // reads in place.
    EXPECT_EQ(host.batches[0].samples, reinterpret_cast<const int16_t*>(rdram_.get() + 0x200000));
    EXPECT_EQ(host.batches[0].count, 4u);
    EXPECT_THAT(host.batches[0].first_values, ElementsAre(0x2222, 0x1111, 0x4444, 0x3333));
}

TEST_F(Glue, OddAndTinyBuffersAreCountedInWholeSamples) {
    // No count means that the callback must not be called at all, which differs from a call with a
    // count of 0.
    const struct {
        uint32_t length;
        std::optional<size_t> count;
    } cases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, 1}, {7, 3}, {0x1000, 0x800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        host.batches.clear();
        call(osAiSetNextBuffer_kiln, {kBuffer, c.length});
        if (c.count) {
            ASSERT_EQ(host.batches.size(), 1u);
            EXPECT_EQ(host.batches[0].count, *c.count);
        } else {
            EXPECT_TRUE(host.batches.empty());
        }
    }
}

TEST_F(Glue, ABufferOutsideRdramIsNotHandedToTheHost) {
    // The first two addresses lie below 0x80000000. The third starts at offset 0x1FFFFFFE, so its
    // 8 bytes would run past 0x20000000, and the last starts exactly there.
    for (uint32_t buffer : {0x00001000u, 0x7FFFFFF0u, 0x9FFFFFFEu, 0xA0000000u}) {
        SCOPED_TRACE(buffer);
        call(osAiSetNextBuffer_kiln, {buffer, 8});
    }
    EXPECT_TRUE(host.batches.empty());
}

TEST_F(Glue, WithoutAQueueCallbackNothingHappens) {
    set_audio_callbacks({});
    EXPECT_EQ(call(osAiSetNextBuffer_kiln, {kBuffer, 8}), 0u);
}

TEST_F(Glue, ARateChangeReachesTheHostAndTheGameGetsItsRateBack) {
    EXPECT_EQ(call(osAiSetFrequency_kiln, {32000}), 32000u);
    // With the top bit set, a sign-extended result would have ones in its upper half.
    EXPECT_EQ(call(osAiSetFrequency_kiln, {0xFFFFFFFF}), 0xFFFFFFFFull);  // zero-extended
    init_audio();
    EXPECT_THAT(host.frequencies, ElementsAre(32000u, 0xFFFFFFFFu, 48000u));
    set_audio_callbacks({});
    // The game gets its rate back even when no host callback is there to take it.
    EXPECT_EQ(call(osAiSetFrequency_kiln, {22050}), 22050u);
}

TEST_F(Glue, TheRemainingLengthLeavesOutOneFrameOfAudio) {
    // The reserve is rate / 60 in whole bytes. 32000 gives 533, so 300 frames leave 1200 - 533 =
    // 667. At 48000 it is 800: 200 frames are exactly used up and 201 leave 4. Without a callback
    // 100 bytes are assumed, which 48000 clamps to 0 and 4800, with a reserve of 80, turns into
    // 20.
    const struct {
        std::optional<size_t> frames;  // nullopt: the host cannot tell
        uint32_t rate;
        uint32_t bytes;
    } cases[] = {
        {300, 48000, 400}, {150, 48000, 0}, {200, 48000, 0},          {201, 48000, 4},
        {300, 32000, 667}, {0, 48000, 0},   {std::nullopt, 48000, 0}, {std::nullopt, 4800, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames) + " frames at " + std::to_string(c.rate));
        set_audio_callbacks(c.frames ? kAudio : AudioCallbacks{});
        host.frames_remaining = c.frames.value_or(0);
        // Called after the callbacks are swapped, so the cases without a host also show that the
        // rate is remembered.
        set_audio_frequency(c.rate);
        EXPECT_EQ(call(osAiGetLength_kiln, {}), c.bytes);
    }
}

TEST_F(Glue, TheRateStartsAt48000) {
    // No rate is set in this test, so 1200 - 800 = 400 can only come from the default.
    set_audio_callbacks(AudioCallbacks{nullptr, frames_remaining, nullptr});
    host.frames_remaining = 300;
    EXPECT_EQ(get_remaining_audio_bytes(), 400u);
}

// ---- Controller status -------------------------------------------------------------------------------------

TEST_F(Glue, InitReportsEachPortsDeviceAndPak) {
    host.devices[0] = {1, 1};
    host.devices[1] = {1, 2};
    host.devices[2] = {0, 0};
    host.devices[3] = {3, 0};
    fill(kStatus, 16, 0xAA);
    // Bits set beforehand show that init clears the pattern instead of adding to it.
    kiln::write8(rdram_, kBits, 0xF0);
    EXPECT_EQ(call(osContInit_kiln, {0x80203000, kBits, kStatus}), 0u);
    // Ports 0, 1 and 3 have a device; the kind on port 3 is reported as type 0 but still gets its
    // bit.
    EXPECT_EQ(kiln::read8(rdram_, kBits), 0b1011);
    EXPECT_THAT(bytes(kStatus, 16), ElementsAre(0x00, 0x05, 1, 0,     // controller with a rumble pak
                                                0x00, 0x05, 1, 0,     // controller with another pak
                                                0xAA, 0xAA, 0xAA, 8,  // nothing: only the error byte
                                                0x00, 0x00, 0, 0));   // another kind of device
    // No message: init completes at once.
    EXPECT_EQ(recv_message(rdram_, kSiQueue, kOut, 0), -1);
}

TEST_F(Glue, WithoutADeviceCallbackEveryPortIsAbsent) {
    set_input_callbacks({});
    // Four records of 4 bytes and one more record's worth, to show that the pass stops after port
    // 3.
    fill(kStatus, 20, 0xAA);
    call(osContInit_kiln, {0x80203000, kBits, kStatus});
    EXPECT_EQ(kiln::read8(rdram_, kBits), 0);
    EXPECT_THAT(bytes(kStatus, 20), ElementsAre(0xAA, 0xAA, 0xAA, 8, 0xAA, 0xAA, 0xAA, 8, 0xAA, 0xAA, 0xAA, 8, 0xAA,
                                                0xAA, 0xAA, 8, 0xAA, 0xAA, 0xAA, 0xAA));
}

TEST_F(Glue, BeforeInitNoPortIsHandled) {
    // A device and input are ready on port 0, so the untouched memory below is due to the port
    // count of 0 alone.
    host.devices[0] = {1, 1};
    host.pads[0] = FakeHost::Pad{0x8000, 1.0f, 0.0f};
    fill(kStatus, 16, 0xAA);
    fill(kPads, 24, 0xAA);
    call(osContGetQuery_kiln, {kStatus});
    call(osContGetReadData_kiln, {kPads});
    EXPECT_EQ(bytes(kStatus, 16), std::vector<uint8_t>(16, 0xAA));
    EXPECT_EQ(bytes(kPads, 24), std::vector<uint8_t>(24, 0xAA));
}

TEST_F(Glue, AQueryFillsTheStatusRecordsAndPostsTheSiMessage) {
    create_message_queue(rdram_, kSiQueue, 0x80202100, 8);
    set_event_message(kEventSi, kSiQueue, 0x5151);
    call(osContInit_kiln, {0x80203000, kBits, kStatus});
    // Plugged in after init, so the query has to ask the host again to find it.
    host.devices[2] = {1, 0};
    EXPECT_EQ(call(osContStartQuery_kiln, {kSiQueue}), 0u);
    // Flag 0 makes the receive return at once: 0 with a message, -1 without one. A message that
    // was not posted therefore fails the test and does not hang it.
    ASSERT_EQ(recv_message(rdram_, kSiQueue, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 0x5151u);
    // Wipes what init wrote, so the bytes checked next must come from osContGetQuery.
    fill(kStatus, 16, 0xAA);
    call(osContGetQuery_kiln, {kStatus});
    EXPECT_THAT(bytes(kStatus + 8, 4), ElementsAre(0x00, 0x05, 0, 0));
    EXPECT_EQ(kiln::read8(rdram_, kStatus + 3), 8);
    EXPECT_EQ(host.polls, 0);  // only reads poll the host
}

// ---- Pads ------------------------------------------------------------------------------------------------

TEST_F(Glue, AReadPollsTheHostThenPostsTheSiMessageAndFillsOnlyPortsWithInput) {
    create_message_queue(rdram_, kSiQueue, 0x80202100, 8);
    set_event_message(kEventSi, kSiQueue, 0x5252);
    call(osContInit_kiln, {0x80203000, kBits, kStatus});
    // Input on ports 0 and 2 with a gap between them shows that an absent port is skipped and does
    // not end the loop.
    host.pads[0] = FakeHost::Pad{0x9010, 1.0f, 0.0f};
    host.pads[2] = FakeHost::Pad{0x0001, -0.5f, 0.0f};

    EXPECT_EQ(call(osContStartReadData_kiln, {kSiQueue}), 0u);
    EXPECT_EQ(host.polls, 1);
    ASSERT_EQ(recv_message(rdram_, kSiQueue, kOut, 0), 0);
    EXPECT_EQ(kiln::read32(rdram_, kOut), 0x5252u);

    fill(kPads, 24, 0xAA);
    call(osContGetReadData_kiln, {kPads});
    // A pad takes 6 bytes: buttons, stick x, stick y, the error byte and one byte that is never
    // written. Half a push to the left gives -0.5 * 82 = -41.
    EXPECT_THAT(bytes(kPads, 24),
                ElementsAre(0x90, 0x10, 82, 0, 0, 0xAA,          // port 0
                            0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,  // no input: untouched
                            0x00, 0x01, static_cast<uint8_t>(-41), 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA));
    EXPECT_THAT(host.log, ElementsAre("poll", "input 0", "input 1", "input 2", "input 3"));
}

TEST_F(Glue, WithoutAnInputCallbackNoPadIsWritten) {
    // Init comes first so that four ports are in use; the pads then stay untouched for want of a
    // callback, not because of the port count.
    call(osContInit_kiln, {0x80203000, kBits, kStatus});
    set_input_callbacks({});
    EXPECT_EQ(call(osContStartReadData_kiln, {kSiQueue}), 0u);
    fill(kPads, 24, 0xAA);
    call(osContGetReadData_kiln, {kPads});
    EXPECT_EQ(bytes(kPads, 24), std::vector<uint8_t>(24, 0xAA));
}

// The console's stick reaches 82 along an axis and 69 on each axis along a diagonal, with straight
// edges between: an octagon.
TEST(StickGate, ShapesTheStickIntoTheOctagon) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // (1, 1) and (0.7071, 0.7071) agree because lengths above 1 are cut to 1. (0.3, 0.4) and (0.4,
    // 0.3) give swapped results, which checks the mirroring at the diagonal. A NaN or infinite
    // axis counts as 0 and leaves the other axis alone.
    const struct {
        float x, y;
        int out_x, out_y;
    } cases[] = {
        {1.0f, 0.0f, 82, 0}, {0.0f, -1.0f, 0, -82},    {1.0f, 1.0f, 69, 69}, {0.7071f, 0.7071f, 69, 69},
        {0.5f, 0.0f, 41, 0}, {0.3f, 0.4f, 27, 36},     {0.0f, 0.0f, 0, 0},   {-1.0f, 0.0f, -82, 0},
        {0.0f, 1.0f, 0, 82}, {-1.0f, -1.0f, -69, -69}, {2.0f, 0.0f, 82, 0},  {0.4f, 0.3f, 36, 27},
        {nan, 0.5f, 0, 41},  {inf, -inf, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // 99 lies outside the gate's reach of 82, so an output that was never written cannot pass
        // for a result.
        int8_t x = 99, y = 99;
        shape_stick(c.x, c.y, x, y);
        EXPECT_EQ(x, c.out_x);
        EXPECT_EQ(y, c.out_y);
    }
}

TEST(StickGate, TheEdgeBetweenAxisAndDiagonalIsStraight) {
    // Points on the gate's edge from (82, 0) to (69, 69) lie on one line: x + y * (82 - 69) / 69 = 82.
    for (int deg = 0; deg <= 45; deg += 5) {
        const float a = static_cast<float>(deg) * 3.1415927f / 180.0f;
        int8_t x, y;
        shape_stick(std::cos(a), std::sin(a), x, y);
        const double on_line = static_cast<double>(x) + static_cast<double>(y) * 13.0 / 69.0;
        // The tolerance leaves room for truncation, which takes less than 1 from x and less than
        // 13 / 69, about 0.19, from the weighted y.
        EXPECT_NEAR(on_line, 82.0, 1.5) << deg << " degrees: " << int{x} << ", " << int{y};
    }
}

// ---- Rumble --------------------------------------------------------------------------------------------

TEST_F(Glue, RumbleInitAnswersByWhatIsPluggedIn) {
    // The last two cases report a rumble pak on a port whose device is not of kind 1; the answer 4
    // shows that the device is judged before the pak.
    const struct {
        kiln::ConnectedDeviceInfo info;
        int32_t result;
    } cases[] = {{{1, 1}, 0}, {{1, 0}, 1}, {{1, 2}, 11}, {{0, 1}, 4}, {{2, 1}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.info.connected_device) + "/" +
                     ::testing::PrintToString(c.info.connected_pak));
        host.devices[2] = c.info;
        // 0xAAAAAAAA has the ready bit 8 set, so a failing init that did not clear the status
        // would leave a pak that looks ready.
        fill(kPak, 104, 0xAA);
        EXPECT_EQ(static_cast<int64_t>(call(osMotorInit_kiln, {0x80203000, kPak, 2})), c.result);
        EXPECT_EQ(kiln::read32(rdram_, kPak + kPakStatus), c.result == 0 ? 8u : 0u);
        // Queue, channel and bank are expected in the failing cases too, since init writes them
        // before it asks the host.
        EXPECT_EQ(kiln::read32(rdram_, kPak + kPakQueue), 0x80203000u);
        EXPECT_EQ(kiln::read32(rdram_, kPak + kPakChannel), 2u);
        EXPECT_EQ(kiln::read8(rdram_, kPak + kPakBank), 0xFF);
        // A byte of the record that init has no business with keeps its fill value.
        EXPECT_EQ(kiln::read8(rdram_, kPak + 0x64), 0xAA);
    }
    set_input_callbacks({});
    EXPECT_EQ(call(osMotorInit_kiln, {0x80203000, kPak, 2}), 4u);
}

TEST_F(Glue, RumbleStartAndStopNeedAnInitialisedPak) {
    // A zeroed record has no ready bit, so both motor calls answer 5 and the host hears nothing.
    fill(kPak, 104, 0);
    EXPECT_EQ(call(osMotorStart_kiln, {kPak}), 5u);
    EXPECT_EQ(call(osMotorStop_kiln, {kPak}), 5u);
    EXPECT_TRUE(host.rumble.empty());

    host.devices[1] = {1, 1};
    // The motor calls take only the record, so the port 1 seen by the host below must be the
    // channel stored here.
    ASSERT_EQ(call(osMotorInit_kiln, {0x80203000, kPak, 1}), 0u);
    EXPECT_EQ(call(osMotorStart_kiln, {kPak}), 0u);
    EXPECT_EQ(call(osMotorStop_kiln, {kPak}), 0u);
    EXPECT_THAT(host.rumble, ElementsAre(std::pair{1, true}, std::pair{1, false}));

    // Readiness lives in the record, so the call still succeeds after the callbacks are gone.
    set_input_callbacks({});
    EXPECT_EQ(call(osMotorStart_kiln, {kPak}), 0u);
}

// ---- Addresses -----------------------------------------------------------------------------------------------

TEST_F(Glue, VirtualAddressesLoseTheirSegmentBits) {
    // Covers both ends of the rule: 0xBFFFFFFF is the last address to lose its top three bits,
    // while 0x7FFFFFFF just below the range and 0xC0001000 above it come back unchanged.
    const struct {
        uint32_t in, out;
    } cases[] = {{0x80123456, 0x00123456}, {0xA0001000, 0x00001000}, {0xBFFFFFFF, 0x1FFFFFFF}, {0xC0001000, 0xC0001000},
                 {0x00001000, 0x00001000}, {0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(call(osVirtualToPhysical_kiln, {c.in}), uint64_t{c.out});  // zero-extended
    }
}

}  // namespace
}  // namespace quasar::test
