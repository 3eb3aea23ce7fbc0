// The workload ring and thread with a recording back end and a present thread that consumes
// whatever is produced.
#include "lumo/workload_queue.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

using namespace std::chrono_literals;

// The values of one processWorkloads call, copied because the workload's slot is reused by later
// frames.
struct RecordedFrame {
    uint64_t id;
    float prevWeight;
    float weight;
    int32_t targetIndex;
};

// The workload thread calls the overrides while the test thread reads the results, so one mutex
// guards both lists and the gate.
class RecordingBackend : public WorkloadBackend {
public:
    // Every framebuffer counts as shown, so the address a test uses does not matter.
    bool framebufferPresented(uint32_t) override { return true; }
    void ensureInterpolationTargets(uint32_t count, const RenderTargetKey&) override {
        std::lock_guard lock(mutex_);
        targetRequests.push_back(count);
    }
    // With the gate closed, this holds the workload thread inside processing. The wait gives up
    // the mutex, so setGate and the readers still get through, and the frame is recorded only once
    // the gate opens.
    void processWorkloads(Workload& workload, const WorkloadFrame& frame) override {
        std::unique_lock lock(mutex_);
        gateCondition_.wait(lock, [&] { return open_; });
        frames.push_back({workload.frameNumber, frame.prevWeight, frame.weight, frame.targetIndex});
    }
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        gateCondition_.notify_all();
    }
    // Returns a copy made under the lock, since the workload thread may append while the caller
    // looks at the result.
    std::vector<RecordedFrame> framesOf(uint64_t id) {
        std::lock_guard lock(mutex_);
        std::vector<RecordedFrame> result;
        for (const RecordedFrame& f : frames)
            if (f.id == id) result.push_back(f);
        return result;
    }
    std::vector<uint32_t> requests() {
        std::lock_guard lock(mutex_);
        return targetRequests;
    }

private:
    std::mutex mutex_;
    std::condition_variable gateCondition_;
    bool open_ = true;
    std::vector<RecordedFrame> frames;
    std::vector<uint32_t> targetRequests;
};

// Shows every produced frame at once.
class PresentConsumer {
public:
    explicit PresentConsumer(SharedRenderState& shared) : shared_(shared), thread_([this] { run(); }) {}
    // The flag is set without the mutex, so the notification can fall between the loop's test and
    // its wait. The timed wait limits that delay to about a millisecond.
    ~PresentConsumer() {
        stop_ = true;
        shared_.presentationCondition.notify_all();
        thread_.join();
    }

private:
    void run() {
        // The mutex is held while the slots are scanned and is released only inside the wait,
        // which is when producers can add frames.
        std::unique_lock lock(shared_.presentationMutex);
        while (!stop_) {
            bool consumed = false;
            for (PresentationSlot& slot : shared_.presentationSlots) {
                while (slot.consumed < slot.produced) {
                    slot.consumed++;
                    consumed = true;
                }
            }
            // Wakes those waiting for the slots to drain, such as QueueFixture::runFrame.
            if (consumed) shared_.presentationCondition.notify_all();
            shared_.presentationCondition.wait_for(lock, 1ms);
        }
    }
    SharedRenderState& shared_;
    std::atomic<bool> stop_{false};
    // Declared last, so the flag and the reference are initialised before the thread starts to
    // read them.
    std::thread thread_;
};

// The queue is declared after the state and back end it refers to, so it is destroyed first. The
// rate and sample count are written before setup, and a target of 0 leaves the default refresh
// mode in place.
struct QueueFixture {
    SharedRenderState shared;
    RecordingBackend backend;
    WorkloadQueue queue{shared, backend};

    explicit QueueFixture(uint32_t target, uint32_t samples = 1) {
        if (target != 0) {
            shared.userConfig.refreshRate = RefreshRateMode::Manual;
            shared.userConfig.refreshRateTarget = target;
        }
        shared.sampleCount = samples;
        queue.setup();
    }
    // Records a frame of the game at `rate` that fully redraws a shown framebuffer, and pushes it.
    bool pushFrame(uint64_t id, uint32_t rate) {
        Workload& w = queue.beginWorkload(id);
        w.frameNumber = id;
        w.gameFrameRate = rate;
        w.presentId = id;
        w.addFramebufferPair(0x80000, 0, 2, 320, 0);
        // The area is in quarter pixels: 1280 by 960 is 320 by 240, the full width of the pair
        // added above.
        w.fbPairs[0].drawColorArea = FixedPointRect(0, 0, 1280, 960);
        return queue.push();
    }
    // Pushes and waits until every frame of the workload is done and, when frames went to the
    // present side, shown: a present thread that falls behind costs the next workload a frame.
    void runFrame(uint64_t id, uint32_t rate) {
        pushFrame(id, rate);
        queue.waitForCounter(id);
        queue.checkValid();
        std::unique_lock lock(shared.presentationMutex);
        // Tests without a PresentConsumer get past this only because nothing was produced, which
        // leaves the two counters equal in each slot.
        shared.presentationCondition.wait(lock, [&] {
            for (const PresentationSlot& slot : shared.presentationSlots)
                if (slot.consumed < slot.produced) return false;
            return true;
        });
    }
};

// The second workload is examined because it has a predecessor to blend from, and still it must
// come out as one frame at full weight in the framebuffer's own target, index -1.
TEST(WorkloadQueue, WithoutATargetRateEachWorkloadIsOneFrame) {
    QueueFixture f(0);
    f.runFrame(1, 30);
    f.runFrame(2, 30);
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].weight, 1.0f);
    EXPECT_EQ(frames[0].prevWeight, 0.0f);
    EXPECT_EQ(frames[0].targetIndex, -1);
}

// Frame 1 is held in slot 0 and frame 2 waits in slot 1, so the third push has to block until slot
// 0 is released.
TEST(WorkloadQueue, AFullRingWaitsForTheThreadToReleaseASlot) {
    QueueFixture f(0);
    f.backend.setGate(false);
    ASSERT_TRUE(f.pushFrame(1, 30));  // slot 0, taken and held in processing
    ASSERT_TRUE(f.pushFrame(2, 30));  // slot 1
    std::atomic<bool> pushed{false};
    // Slot 3 is the previous frame's: the next push would overwrite it until slot 0 is released.
    std::thread producer([&] {
        f.pushFrame(3, 30);
        pushed = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pushed.load());
    // Still the starting value, the slot before 0 in the ring: nothing has been released yet.
    EXPECT_EQ(f.queue.releasedIndex(), 3);
    f.backend.setGate(true);
    producer.join();
    EXPECT_TRUE(pushed.load());
    f.queue.waitForCounter(3);
    f.queue.checkValid();
    EXPECT_EQ(f.backend.framesOf(3).size(), 1u);
}

// A blocked push must return false when the queue stops. The gate is still closed at that moment,
// so stop() has to return without waiting for the held workload thread.
TEST(WorkloadQueue, StoppingReturnsAProducerBlockedOnAFullRing) {
    QueueFixture f(0);
    f.backend.setGate(false);
    ASSERT_TRUE(f.pushFrame(1, 30));
    ASSERT_TRUE(f.pushFrame(2, 30));
    // Starts at -1, so a push that never returned differs from one that returned false.
    std::atomic<int> result{-1};
    std::thread producer([&] { result = f.pushFrame(3, 30) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);
    f.queue.stop();
    producer.join();
    EXPECT_EQ(result.load(), 0);
    f.queue.waitForCounter(100);  // returns at once: not running
    // Lets the held thread leave the back end before the fixture is destroyed.
    f.backend.setGate(true);
}

// From 30 to 144 there are 4.8 frames per workload. The running total is rounded down to 4, 9, 14,
// 19, 24 and 28, and the differences give 4, 5, 5, 5, 5, 4. A target equal to the game's rate, or
// an unknown rate of 0, gives one frame each.
TEST(WorkloadQueue, InterpolatedFramesSpreadTheTargetRateOverWorkloads) {
    struct Case {
        const char* name;
        uint32_t rate, target;
        std::vector<size_t> framesPerWorkload;
    };
    const Case cases[] = {
        {"30 to 60", 30, 60, {2, 2, 2}},
        {"30 to 144", 30, 144, {4, 5, 5, 5, 5, 4}},
        {"target at the game's rate", 60, 60, {1, 1}},
        {"no rate", 0, 60, {1, 1}},
    };
    for (const Case& c : cases) {
        QueueFixture f(c.target);
        PresentConsumer consumer(f.shared);
        for (size_t i = 0; i < c.framesPerWorkload.size(); i++) f.runFrame(i + 1, c.rate);
        for (size_t i = 0; i < c.framesPerWorkload.size(); i++)
            EXPECT_EQ(f.backend.framesOf(i + 1).size(), c.framesPerWorkload[i]) << c.name << " workload " << i + 1;
    }
}

// Each frame's prevWeight is the weight of the frame before it, so two frames cover 0 to 0.5 and
// then 0.5 to 1.
TEST(WorkloadQueue, ThirtyToSixtyBlendsHalfwayThenWhole) {
    QueueFixture f(60);
    PresentConsumer consumer(f.shared);
    f.runFrame(1, 30);
    f.runFrame(2, 30);
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FLOAT_EQ(frames[0].prevWeight, 0.0f);
    EXPECT_FLOAT_EQ(frames[0].weight, 0.5f);
    EXPECT_EQ(frames[0].targetIndex, -1);  // drawn into the framebuffer's own target
    EXPECT_FLOAT_EQ(frames[1].prevWeight, 0.5f);
    EXPECT_FLOAT_EQ(frames[1].weight, 1.0f);
    EXPECT_EQ(frames[1].targetIndex, 0);
}

// Going from 30 to 60 makes two frames. At one sample the first is drawn directly, so one extra
// target is enough; at four samples both need one, and numbering starts at 0.
TEST(WorkloadQueue, MultisampledTargetsTakeEveryFrame) {
    struct Case {
        const char* name;
        uint32_t samples;
        uint32_t targets;
        int32_t firstTarget;
    };
    const Case cases[] = {
        {"one sample: the first frame draws directly", 1, 1, -1},
        {"four samples: every frame to a resolvable target", 4, 2, 0},
    };
    for (const Case& c : cases) {
        QueueFixture f(60, c.samples);
        PresentConsumer consumer(f.shared);
        f.runFrame(1, 30);
        const std::vector<uint32_t> requests = f.backend.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0], c.targets) << c.name;
        EXPECT_EQ(f.backend.framesOf(1)[0].targetIndex, c.firstTarget) << c.name;
    }
}

// A re-run edits the previous slot in place and wakes the thread without a push, so the released
// index stays 0. The debugger weight of 0.25 replaces interpolation: one frame instead of two,
// with 1 - 0.25 = 0.75 as prevWeight.
TEST(WorkloadQueue, AReRunKeepsItsSlotAndTakesTheDebuggerWeight) {
    QueueFixture f(60);
    PresentConsumer consumer(f.shared);
    f.runFrame(1, 30);
    EXPECT_EQ(f.queue.releasedIndex(), 0);
    Workload& previous = f.queue.workload(f.queue.previousSlot());
    // A new number keeps the re-run's frames apart from those of frame 1 and gives waitForCounter
    // a value not yet reached.
    previous.frameNumber = 2;
    previous.presentId = 2;
    previous.rerun = true;
    previous.debuggerWeight = 0.25f;
    f.queue.notifyPrevious();
    f.queue.waitForCounter(2);
    f.queue.checkValid();
    EXPECT_EQ(f.queue.releasedIndex(), 0);
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 1u);  // never interpolated
    EXPECT_FLOAT_EQ(frames[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(frames[0].prevWeight, 0.75f);
}

}  // namespace
}  // namespace Lumo
