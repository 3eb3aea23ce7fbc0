// The workload ring and thread with a recording back end and a present thread that consumes
// whatever is produced.
#include "lumo/workload_thread/workload_queue.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/workload/present_queue.hpp"

namespace Lumo {
namespace {

using namespace std::chrono_literals;

// A copy of what one call to the back end was given. The workload and frame are references into
// the queue's own state, so the values are taken during the call and not looked up afterwards.
struct RecordedFrame {
    uint64_t id;
    float prevWeight;
    float weight;
    int32_t targetIndex;
    bool ubershadersOnly = false;
    bool ubershadersVisible = false;
};

// Calls arrive on the queue's thread while the test reads from its own, so the lists are guarded
// by one mutex and handed out as copies. The gate lets a test hold the thread inside a frame for
// as long as it needs.
class RecordingBackend : public WorkloadBackend {
public:
    bool framebufferPresented(uint32_t) override { return true; }
    void ensureInterpolationTargets(uint32_t count, const RenderTargetKey&) override {
        std::lock_guard lock(mutex_);
        targetRequests.push_back(count);
    }
    void processWorkloads(Workload& workload, const WorkloadFrame& frame) override {
        std::unique_lock lock(mutex_);
        // The wait comes before the frame is recorded, so a held frame does not show up in
        // framesOf yet. Waiting releases the mutex, which is what lets setGate and the readers in
        // while the thread is stopped here.
        gateCondition_.wait(lock, [&] { return open_; });
        frames.push_back({workload.frameNumber, frame.prevWeight, frame.weight, frame.targetIndex,
                          frame.ubershadersOnly, frame.ubershadersVisible});
    }
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        gateCondition_.notify_all();
    }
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
    // Open from the start: tests that don't touch the gate run straight through.
    bool open_ = true;
    std::vector<RecordedFrame> frames;
    std::vector<uint32_t> targetRequests;
};

// Shows every produced frame at once.
class PresentConsumer {
public:
    // The thread starts in the initialiser list and reads shared_ and stop_ at once. Members are
    // initialised in the order they are declared, so thread_ has to stay the last one.
    explicit PresentConsumer(SharedRenderState& shared) : shared_(shared), thread_([this] { run(); }) {}
    ~PresentConsumer() {
        // The flag is set without the presentation mutex, so the notification can fall between the
        // loop's test of stop_ and its wait. The 1 ms limit on that wait bounds the delay, and the
        // join still returns.
        stop_ = true;
        shared_.presentationCondition.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock lock(shared_.presentationMutex);
        while (!stop_) {
            bool consumed = false;
            for (PresentationSlot& slot : shared_.presentationSlots) {
                // Brings the slot level with what was produced: with 2 produced and 0 consumed it
                // counts up twice in one pass. The mutex is held for the whole pass and given up
                // only in the wait, so others see the slots before or after it.
                while (slot.consumed < slot.produced) {
                    slot.consumed++;
                    consumed = true;
                }
            }
            // Wakes those waiting for frames to be shown, such as waitUntilShown or a queue that
            // is about to reuse a target.
            if (consumed) shared_.presentationCondition.notify_all();
            shared_.presentationCondition.wait_for(lock, 1ms);
        }
    }
    SharedRenderState& shared_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Records a frame of the game at `rate` that fully redraws a shown framebuffer, and pushes it.
bool pushGameFrame(WorkloadQueue& queue, uint64_t id, uint32_t rate, uint32_t viWidth = 0, uint32_t viHeight = 0) {
    // The id serves as frame number and presentId alike, which suits tests where one screen update
    // goes with one workload; pushShownAs separates the two. A size of 0 by 0 stands for a game
    // that has shown no picture yet. The result is that of push, false once the queue has been
    // stopped.
    Workload& w = queue.beginWorkload(id);
    w.frameNumber = id;
    w.gameFrameRate = rate;
    w.presentId = id;
    w.setVISize(viWidth, viHeight);
    w.addFramebufferPair(0x80000, 0, 2, 320, 0);
    w.fbPairs[0].drawColorArea = FixedPointRect(0, 0, 1280, 960);
    return queue.push();
}

// Waits until the present side has shown every frame it was given.
void waitUntilShown(SharedRenderState& shared) {
    std::unique_lock lock(shared.presentationMutex);
    // There is no time limit. If the queue produced frames and no PresentConsumer runs, this does
    // not return; with nothing produced it passes at once, which is why tests without a target
    // rate can do without a consumer.
    shared.presentationCondition.wait(lock, [&] {
        for (const PresentationSlot& slot : shared.presentationSlots)
            if (slot.consumed < slot.produced) return false;
        return true;
    });
}

// Destruction runs in reverse order of declaration: the queue goes first, and its thread with it,
// while the back end and the shared state it uses are still there.
struct QueueFixture {
    SharedRenderState shared;
    RecordingBackend backend;
    WorkloadQueue queue{shared, backend};

    explicit QueueFixture(uint32_t target, uint32_t samples = 1) {
        // A target of 0 leaves the refresh settings at their defaults, under which a workload is a
        // single frame. The settings are written before setup, so the queue's thread does not see
        // them half made.
        if (target != 0) {
            shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
            shared.userConfig.refreshRateTarget = static_cast<int32_t>(target);
        }
        shared.sampleCount = samples;
        queue.setup();
    }
    bool pushFrame(uint64_t id, uint32_t rate) { return pushGameFrame(queue, id, rate); }
    // Pushes and waits until every frame of the workload is done and, when frames went to the
    // present side, shown: a present thread that falls behind costs the next workload a frame.
    void runFrame(uint64_t id, uint32_t rate) {
        pushFrame(id, rate);
        queue.waitForCounter(id);
        queue.checkValid();
        waitUntilShown(shared);
    }
};

TEST(WorkloadQueue, WithoutATargetRateEachWorkloadIsOneFrame) {
    QueueFixture f(0);
    f.runFrame(1, 30);
    f.runFrame(2, 30);
    // The second workload is the one examined, because by then a previous frame exists that could
    // have been blended with.
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 1u);
    // Weight 1 with a previous weight of 0 is the game's frame as it stands, and target -1 means
    // that it is drawn directly and not into an interpolation target.
    EXPECT_EQ(frames[0].weight, 1.0f);
    EXPECT_EQ(frames[0].prevWeight, 0.0f);
    EXPECT_EQ(frames[0].targetIndex, -1);
}

// The inspector's switches reach the frames that begin after they changed.
TEST(WorkloadQueue, EachFrameCarriesTheUbershaderSwitchesAsTheyWereWhenItBegan) {
    QueueFixture f(0);
    f.runFrame(1, 30);
    // runFrame has returned, so workload 1 is finished and the thread has no frame under way. The
    // change therefore falls cleanly between two workloads, and the frame it must first appear in
    // is known.
    f.queue.ubershadersOnly = true;
    f.runFrame(2, 30);
    f.queue.ubershadersVisible = true;
    f.queue.ubershadersOnly = false;
    f.runFrame(3, 30);
    // Row id - 1 holds the pair (only, visible) for workload id. The third row turns one switch
    // off and the other on in the same step, which would expose a back end that was handed the two
    // in the wrong order.
    const bool expected[3][2] = {{false, false}, {true, false}, {false, true}};
    for (uint64_t id = 1; id <= 3; id++) {
        const std::vector<RecordedFrame> frames = f.backend.framesOf(id);
        ASSERT_EQ(frames.size(), 1u) << id;
        EXPECT_EQ(frames[0].ubershadersOnly, expected[id - 1][0]) << id;
        EXPECT_EQ(frames[0].ubershadersVisible, expected[id - 1][1]) << id;
    }
}

TEST(WorkloadQueue, AFullRingWaitsForTheThreadToReleaseASlot) {
    QueueFixture f(0);
    // With the gate shut, the thread takes workload 1 and stays in it, so no slot is given back
    // until the test says so.
    f.backend.setGate(false);
    ASSERT_TRUE(f.pushFrame(1, 30));  // slot 0, taken and held in processing
    ASSERT_TRUE(f.pushFrame(2, 30));  // slot 1
    std::atomic<bool> pushed{false};
    // Slot 3 is the previous frame's: the next push would overwrite it until slot 0 is released.
    std::thread producer([&] {
        f.pushFrame(3, 30);
        pushed = true;
    });
    // Gives the producer time to reach the blocking push. On a slow machine it may not have got
    // there yet, in which case the check below still passes: the delay can hide an error but can't
    // cause a failure.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pushed.load());
    // Still 3, the index from before slot 0: nothing has been released while the first frame is
    // held.
    EXPECT_EQ(f.queue.releasedIndex(), 3);
    // Has to come before the join, as the producer can't return until slot 0 is released, and that
    // needs the held frame to finish.
    f.backend.setGate(true);
    producer.join();
    EXPECT_TRUE(pushed.load());
    f.queue.waitForCounter(3);
    f.queue.checkValid();
    EXPECT_EQ(f.backend.framesOf(3).size(), 1u);
}

TEST(WorkloadQueue, StoppingReturnsAProducerBlockedOnAFullRing) {
    QueueFixture f(0);
    f.backend.setGate(false);
    ASSERT_TRUE(f.pushFrame(1, 30));
    ASSERT_TRUE(f.pushFrame(2, 30));
    // Three outcomes are kept apart: -1 while push has not returned, 1 for a push that went
    // through, 0 for one that was refused because the queue stopped.
    std::atomic<int> result{-1};
    std::thread producer([&] { result = f.pushFrame(3, 30) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);
    // The gate is still shut, so at this point the thread is inside the back end. Stopping must
    // nevertheless wake the producer, without waiting for that frame to end.
    f.queue.stop();
    producer.join();
    EXPECT_EQ(result.load(), 0);
    f.queue.waitForCounter(100);  // returns at once: not running
    // Lets the held thread out of the back end. The fixture's destructor joins it, and with the
    // gate shut that join would not end.
    f.backend.setGate(true);
}

TEST(WorkloadQueue, InterpolatedFramesSpreadTheTargetRateOverWorkloads) {
    struct Case {
        const char* name;
        uint32_t rate, target;
        std::vector<size_t> framesPerWorkload;
    };
    // The running total of frames is the whole part of workloads times target over rate. For 30 to
    // 144 that is 4.8 a workload: 4.8, 9.6, 14.4, 19.2, 24 and 28.8 give totals of 4, 9, 14, 19,
    // 24 and 28, hence 4, 5, 5, 5, 5, 4. The fraction left over is carried on, not dropped. A
    // target no higher than the game's rate, or a rate of 0, gives one frame.
    const Case cases[] = {
        {"30 to 60", 30, 60, {2, 2, 2}},
        {"30 to 144", 30, 144, {4, 5, 5, 5, 5, 4}},
        {"target at the game's rate", 60, 60, {1, 1}},
        {"no rate", 0, 60, {1, 1}},
    };
    for (const Case& c : cases) {
        // A new queue for each case, so that no fraction of a frame carries over from the case
        // before.
        QueueFixture f(c.target);
        // Declared after the fixture and so destroyed before it: the consumer's thread is joined
        // while the shared state it reads still exists.
        PresentConsumer consumer(f.shared);
        for (size_t i = 0; i < c.framesPerWorkload.size(); i++) f.runFrame(i + 1, c.rate);
        for (size_t i = 0; i < c.framesPerWorkload.size(); i++)
            EXPECT_EQ(f.backend.framesOf(i + 1).size(), c.framesPerWorkload[i]) << c.name << " workload " << i + 1;
    }
}

TEST(WorkloadQueue, ThirtyToSixtyBlendsHalfwayThenWhole) {
    QueueFixture f(60);
    PresentConsumer consumer(f.shared);
    f.runFrame(1, 30);
    f.runFrame(2, 30);
    // Two frames for each game frame, at weights 1/2 and 2/2. The prevWeight of a frame is the
    // weight reached by the frame before it, starting from 0, so each pair covers the step that
    // the frame adds.
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FLOAT_EQ(frames[0].prevWeight, 0.0f);
    EXPECT_FLOAT_EQ(frames[0].weight, 0.5f);
    EXPECT_EQ(frames[0].targetIndex, -1);  // drawn into the framebuffer's own target
    EXPECT_FLOAT_EQ(frames[1].prevWeight, 0.5f);
    EXPECT_FLOAT_EQ(frames[1].weight, 1.0f);
    EXPECT_EQ(frames[1].targetIndex, 0);
}

// The in-between targets are shared by the two presentation slots: a frame written into a target
// must wait until the present side has shown what the previous workload left there, or the screen
// shows the newer game frame first and the older one after it.
TEST(WorkloadQueue, AnInBetweenFrameWaitsUntilThePreviousWorkloadsFrameInItsTargetIsShown) {
    struct Case {
        const char* name;
        uint32_t target;
        uint32_t samples;
    };
    // A game frame a second, so that no frame misses its share of the period on a loaded machine.
    const Case cases[] = {
        {"twice the game's rate: the previous frame's only target", 2, 1},
        {"three times: its last target", 3, 1},
        {"twice, multisampled: its last target", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the other slot had shown whenever workload 2 drew into a target.
        struct Backend : RecordingBackend {
            explicit Backend(SharedRenderState& s) : shared(s) {}
            void processWorkloads(Workload& workload, const WorkloadFrame& frame) override {
                // Called first, and finished before the presentation mutex is taken: the base
                // class's own lock is no longer held then, so the two are not nested.
                RecordingBackend::processWorkloads(workload, frame);
                // Workload 1 has no earlier frames to run over, and a direct frame (target -1)
                // writes to none of the shared targets. Neither can overwrite something that is
                // still waiting to be shown.
                if (workload.frameNumber != 2 || frame.targetIndex < 0) return;
                Write write{uint32_t(frame.targetIndex), 0, 0};
                {
                    std::lock_guard lock(shared.presentationMutex);
                    // There are two slots, so flipping the lowest bit of the current index gives
                    // the one the previous workload filled. Both counters are read under a single
                    // lock, which keeps them consistent with each other.
                    const PresentationSlot& other = shared.presentationSlots[shared.presentationSlotIndex ^ 1];
                    write.consumed = other.consumed;
                    write.produced = other.produced;
                }
                std::lock_guard seen(mutex);
                shownWhenWritten.push_back(write);
            }
            struct Write {
                uint32_t target, consumed, produced;
            };
            SharedRenderState& shared;
            std::mutex mutex;
            std::vector<Write> shownWhenWritten;
        };
        SharedRenderState shared;
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = static_cast<int32_t>(c.target);
        shared.sampleCount = c.samples;
        Backend backend(shared);
        WorkloadQueue queue(shared, backend);
        queue.setup();
        pushGameFrame(queue, 1, 1);
        queue.waitForCounter(1);
        queue.checkValid();
        uint32_t firstSlot = 0;
        {
            std::lock_guard lock(shared.presentationMutex);
            // Read after workload 1 is done and before workload 2 is pushed. Once workload 2 runs
            // it moves to the other slot, and the index would name the wrong one.
            firstSlot = shared.presentationSlotIndex;
        }
        pushGameFrame(queue, 2, 1);
        // The present side is slow: it shows workload 1's in-between frames only now, one by one,
        // while workload 2 goes on.
        for (;;) {
            // Sleeping without the lock leaves workload 2 time to run ahead to the target it must
            // not touch yet. A missing wait would then be caught as a write made while consumed is
            // still too low.
            std::this_thread::sleep_for(20ms);
            std::lock_guard lock(shared.presentationMutex);
            PresentationSlot& first = shared.presentationSlots[firstSlot];
            // Workload 1 is complete, so its produced count no longer grows and reaching it ends
            // the loop.
            if (first.consumed >= first.produced) break;
            first.consumed++;
            shared.presentationCondition.notify_all();
        }
        queue.waitForCounter(2);
        queue.checkValid();
        queue.stop();
        std::vector<Backend::Write> writes;
        {
            std::lock_guard seen(backend.mutex);
            writes = backend.shownWhenWritten;
        }
        // Without this, a run in which nothing was drawn into a target would pass, as the loop
        // below would have nothing to check.
        ASSERT_FALSE(writes.empty());
        for (const Backend::Write& w : writes) {
            // Target k holds the k-th frame of the other slot, counting from 0, so it is free once
            // more than k frames have been consumed: writing target 1 needs a count of at least 2.
            // A target at or beyond the produced count held no frame of the previous workload, so
            // there was nothing to wait for.
            if (w.target < w.produced) {
                EXPECT_GT(w.consumed, w.target) << "target " << w.target;
            }
        }
    }
}

// The matching's word that the camera was cut (a stand-in for the match sets, which the
// processor tests run over real frames): that workload is presented as one whole frame.
TEST(WorkloadQueue, AWorkloadAcrossACameraCutIsOneWholeFrame) {
    struct Backend : RecordingBackend {
        MatchResult matchWith(uint32_t, uint32_t) override {
            MatchResult result;
            // Counts the calls and reports a cut on the second. While interpolating, the queue
            // matches once for each workload, so the second call belongs to workload 2, and
            // workload 3 is matched without a cut.
            result.cameraCut = cutAt == ++matched;
            return result;
        }
        uint32_t cutAt = 2;
        uint32_t matched = 0;
    };
    SharedRenderState shared;
    shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
    shared.userConfig.refreshRateTarget = 60;
    Backend backend;
    WorkloadQueue queue(shared, backend);
    queue.setup();
    PresentConsumer consumer(shared);
    for (uint64_t id = 1; id <= 3; id++) {
        pushGameFrame(queue, id, 30);
        queue.waitForCounter(id);
        queue.checkValid();
        waitUntilShown(shared);
    }
    const std::vector<RecordedFrame> cut = backend.framesOf(2);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_FLOAT_EQ(cut[0].prevWeight, 0.0f);
    EXPECT_FLOAT_EQ(cut[0].weight, 1.0f);
    // The frame goes out directly, as it would without a target rate, although the setting still
    // asks for 60.
    EXPECT_EQ(cut[0].targetIndex, -1);
    EXPECT_EQ(backend.framesOf(3).size(), 2u) << "the frame after the cut blends again";
    // The consumer was declared last and is destroyed first. Stopping here ends the queue's work
    // while there is still someone to show its frames.
    queue.stop();
}

TEST(WorkloadQueue, MultisampledTargetsTakeEveryFrame) {
    struct Case {
        const char* name;
        uint32_t samples;
        uint32_t targets;
        int32_t firstTarget;
    };
    // Going from 30 to 60 makes two frames. With one sample the first is drawn directly and just
    // the second needs a target, so one is requested. With four samples both go to targets, so two
    // are requested and the first frame gets index 0 in place of -1.
    const Case cases[] = {
        {"one sample: the first frame draws directly", 1, 1, -1},
        {"four samples: every frame to a resolvable target", 4, 2, 0},
    };
    for (const Case& c : cases) {
        QueueFixture f(60, c.samples);
        PresentConsumer consumer(f.shared);
        f.runFrame(1, 30);
        const std::vector<uint32_t> requests = f.backend.requests();
        // One request for the workload as a whole, made with the full count, not one for each
        // frame.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0], c.targets) << c.name;
        EXPECT_EQ(f.backend.framesOf(1)[0].targetIndex, c.firstTarget) << c.name;
    }
}

TEST(WorkloadQueue, AReRunKeepsItsSlotAndTakesTheDebuggerWeight) {
    QueueFixture f(60);
    PresentConsumer consumer(f.shared);
    f.runFrame(1, 30);
    EXPECT_EQ(f.queue.releasedIndex(), 0);
    // Edits in place the slot of the workload that just ran. This is sound because runFrame has
    // waited for it; while the thread was still processing, the same writes would race with it.
    Workload& previous = f.queue.workload(f.queue.previousSlot());
    previous.frameNumber = 2;
    previous.presentId = 2;
    previous.rerun = true;
    previous.debuggerWeight = 0.25f;
    // Hands over the previous slot again instead of pushing a new one, so the ring does not
    // advance and the released index stays at 0.
    f.queue.notifyPrevious();
    f.queue.waitForCounter(2);
    f.queue.checkValid();
    EXPECT_EQ(f.queue.releasedIndex(), 0);
    const std::vector<RecordedFrame> frames = f.backend.framesOf(2);
    ASSERT_EQ(frames.size(), 1u);  // never interpolated
    EXPECT_FLOAT_EQ(frames[0].weight, 0.25f);
    // The two weights of a re-run add up to 1: a debugger weight of 0.25 leaves 1 - 0.25 = 0.75 as
    // the previous weight. In interpolated frames prevWeight is instead the weight of the frame
    // before.
    EXPECT_FLOAT_EQ(frames[0].prevWeight, 0.75f);
}

// Names every call the queue makes, in order, and checks that the idle dispatch never runs while a
// frame is recorded.
class TracingBackend : public WorkloadBackend {
public:
    // How long a frame pretends to take; zero skips the sleep. It is a plain field read by the
    // queue's thread, so it has to be set before the queue is set up.
    std::chrono::milliseconds frameTime{0};

    void createProcessingPass() override { add("processing pass"); }
    void createWorldPass() override { add("world pass"); }
    void createFramebufferRenderer() override { add("framebuffer renderer"); }
    void createFramebufferCache() override { add("framebuffer cache"); }
    void createQueryPool() override { add("query pool"); }
    void setupProcessor(WorkloadProcessorKind kind) override {
        // Indexed by the numeric value of the enum, so the names must stay in the order of
        // WorkloadProcessorKind and a new kind needs a name added here.
        static const char* const kNames[] = {"view", "world", "tile", "look-at"};
        add(std::string("processor ") + kNames[static_cast<uint32_t>(kind)]);
    }
    void releaseMultisamplingResources() override { add("release multisampling"); }
    void buildMatchSet(uint32_t set, int32_t slot, Workload&) override {
        add("build set " + std::to_string(set) + " from slot " + std::to_string(slot));
    }
    bool framebufferPresented(uint32_t) override { return true; }
    MatchResult matchWith(uint32_t current, uint32_t previous) override {
        add("match set " + std::to_string(current) + " with set " + std::to_string(previous));
        // A default result reports no camera cut, so matching does not stop a workload from being
        // interpolated.
        return {};
    }
    void ensureInterpolationTargets(uint32_t count, const RenderTargetKey&) override {
        add("targets " + std::to_string(count));
    }
    void destroyTargets() override { add("destroy targets"); }
    void processWorkloads(Workload& workload, const WorkloadFrame& frame) override {
        // Raised before the optional sleep and lowered at the very end, so the sleep widens the
        // span in which a dispatch that breaks the rule would be noticed.
        inFrame_ = true;
        if (frameTime.count() > 0) std::this_thread::sleep_for(frameTime);
        char text[96];
        // The temporary string behind c_str() lives until the end of the full expression, which
        // covers the whole snprintf call. Keeping the pointer in a variable first would leave it
        // dangling.
        std::snprintf(text, sizeof text, "frame %llu (%.2f, %.2f) %s",
                      static_cast<unsigned long long>(workload.frameNumber), frame.prevWeight, frame.weight,
                      frame.targetIndex < 0 ? "direct" : ("target " + std::to_string(frame.targetIndex)).c_str());
        add(text);
        {
            std::lock_guard lock(mutex_);
            // One entry for each frame, not for each workload, so an interpolated workload would
            // add several. The value is copied out during the call.
            nativeAspects_.push_back(frame.params->nativeAspect);
        }
        inFrame_ = false;
    }
    void dispatchIdleWork() override {
        // The flag is looked at once, as the dispatch begins. What gets counted is therefore a
        // dispatch that starts while a frame is being recorded.
        if (inFrame_.load()) overlaps_++;
        idle_++;
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::vector<float> nativeAspects() {
        std::lock_guard lock(mutex_);
        return nativeAspects_;
    }
    // Atomic counters instead of the mutex, so a test can poll them in a tight loop without
    // holding up the threads it watches.
    uint64_t idleDispatches() const { return idle_.load(); }
    uint64_t overlaps() const { return overlaps_.load(); }

private:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<float> nativeAspects_;
    std::atomic<bool> inFrame_{false};
    std::atomic<uint64_t> idle_{0};
    std::atomic<uint64_t> overlaps_{0};
};

// Unlike QueueFixture this does not call setup. A test can thus trace set-up itself, pass its own
// WorkloadQueueSetup, or change settings before the threads start.
struct TracedQueue {
    SharedRenderState shared;
    TracingBackend backend;
    WorkloadQueue queue{shared, backend};

    explicit TracedQueue(uint32_t target) {
        if (target != 0) {
            shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
            shared.userConfig.refreshRateTarget = static_cast<int32_t>(target);
        }
    }
    void runFrame(uint64_t id, uint32_t rate, uint32_t viWidth = 0, uint32_t viHeight = 0) {
        pushGameFrame(queue, id, rate, viWidth, viHeight);
        queue.waitForCounter(id);
        queue.checkValid();
        // Returns only when the produced frames are shown, so a test with a target rate needs a
        // PresentConsumer alongside.
        waitUntilShown(shared);
    }
};

TEST(WorkloadQueue, SetupMakesTheGPUObjectsInOrder) {
    TracedQueue f(0);
    f.queue.setup();
    // The order is part of the check: the trace is compared as a whole, so a missing, extra or
    // swapped call fails. The four processors come after the passes, renderer, cache and query
    // pool.
    const std::vector<std::string> expected = {"processing pass",   "world pass",     "framebuffer renderer",
                                               "framebuffer cache", "query pool",     "processor view",
                                               "processor world",   "processor tile", "processor look-at"};
    EXPECT_EQ(f.backend.calls(), expected);
    // Clears the set-up calls, so that the next comparison shows that releasing makes exactly one
    // call to the back end.
    f.backend.clear();
    f.queue.releaseMultisamplingResources();
    EXPECT_EQ(f.backend.calls(), std::vector<std::string>{"release multisampling"});
}

TEST(WorkloadQueue, EachWorkloadBuildsAndMatchesItsSetBeforeItsFrames) {
    struct Case {
        const char* name;
        uint32_t target;
        std::vector<std::string> calls;
    };
    // The two match sets take turns: workload 1 fills set 1 from slot 0, workload 2 fills set 0
    // from slot 1, and each is matched with the other set. The re-run fills set 0 from slot 1
    // again and is matched with set 1, so workload 1 remains its previous frame. If the sets
    // swapped on a re-run, the frame would be compared with itself. Targets are requested only for
    // the workloads that are split into several frames.
    const Case cases[] = {
        {"at the game's rate nothing is matched",
         0,
         {"build set 1 from slot 0", "frame 1 (0.00, 1.00) direct", "build set 0 from slot 1",
          "frame 2 (0.00, 1.00) direct", "build set 0 from slot 1", "frame 3 (0.00, 1.00) direct"}},
        {"interpolated: the sets swap roles, a re-run keeps them",
         60,
         {"build set 1 from slot 0", "match set 1 with set 0", "targets 1", "frame 1 (0.00, 0.50) direct",
          "frame 1 (0.50, 1.00) target 0", "build set 0 from slot 1", "match set 0 with set 1",
          "frame 2 (0.00, 0.50) direct", "frame 2 (0.50, 1.00) target 0", "build set 0 from slot 1",
          "match set 0 with set 1", "frame 3 (0.00, 1.00) direct"}},
    };
    for (const Case& c : cases) {
        TracedQueue f(c.target);
        PresentConsumer consumer(f.shared);
        f.queue.setup();
        f.backend.clear();
        f.runFrame(1, 30);
        f.runFrame(2, 30);
        // The paused debugger draws the last frame again.
        Workload& previous = f.queue.workload(f.queue.previousSlot());
        previous.frameNumber = 3;
        previous.presentId = 3;
        previous.rerun = true;
        // The slot still holds workload 2's contents under a new number. Giving it the id 3 is
        // what lets waitForCounter tell the second run from the first.
        f.queue.notifyPrevious();
        f.queue.waitForCounter(3);
        f.queue.checkValid();
        EXPECT_EQ(f.backend.calls(), c.calls) << c.name;
        EXPECT_EQ(f.queue.workloadTime().index(), 3u) << c.name << ": one sample per workload";
        // The index counts samples. Matching is timed just when it happens, so it stays at 0
        // without a target rate and reaches 3 with one, the re-run included.
        EXPECT_EQ(f.queue.matchingTime().index(), c.target != 0 ? 3u : 0u) << c.name;
    }
}

TEST(WorkloadQueue, AWorkloadWaitsUntilThePresentThreadHasShownWhatCameBefore) {
    TracedQueue f(0);
    // No present thread runs here. The ring is started by hand and the test publishes its counter,
    // so it decides when a screen update counts as done.
    PresentRing present;
    present.ring.start();
    WorkloadQueueSetup setup;
    setup.presentQueue = &present;
    f.queue.setup(setup);
    f.backend.clear();
    // Filled in by hand, because pushGameFrame would set presentId to the id, and this case needs
    // the two to differ.
    Workload& w = f.queue.beginWorkload(1);
    w.frameNumber = 1;
    w.presentId = 2;  // two screen updates were queued before it
    f.queue.push();
    // One update done out of the two asked for. The queue has to compare counts, not merely notice
    // that something was published, so the workload must still be waiting after the sleep.
    present.ring.publishCounter(1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.queue.processedWorkloadId(), 0u);
    present.ring.publishCounter(2);
    f.queue.waitForCounter(1);
    f.queue.checkValid();
    EXPECT_EQ(f.backend.calls(), (std::vector<std::string>{"build set 1 from slot 0", "frame 1 (0.00, 1.00) direct"}));
    // The queue is stopped before the ring it waits on.
    f.queue.stop();
    present.ring.stop();
}

TEST(WorkloadQueue, NewSettingsDropEveryTargetBeforeTheNextWorkload) {
    TracedQueue f(60);
    PresentConsumer consumer(f.shared);
    f.queue.setup();
    f.runFrame(1, 30);
    f.backend.clear();
    {
        // The configuration is read by the queue's thread, which is running by now, so both flags
        // change under the mutex and are seen together.
        std::lock_guard lock(f.shared.configMutex);
        f.shared.resetTargets = true;
        f.shared.configPending = true;
    }
    f.runFrame(2, 30);
    // The drop comes before the set is built and before the target is requested; later in the
    // sequence it would destroy what this workload had just asked for. The set numbers carry on as
    // if nothing happened, so dropping targets does not disturb the matching with workload 1.
    const std::vector<std::string> expected = {
        "destroy targets", "build set 0 from slot 1",     "match set 0 with set 1",
        "targets 1",       "frame 2 (0.00, 0.50) direct", "frame 2 (0.50, 1.00) target 0"};
    EXPECT_EQ(f.backend.calls(), expected);
    std::lock_guard lock(f.shared.configMutex);
    // Both requests are cleared once served, otherwise the next workload would drop the targets
    // again.
    EXPECT_FALSE(f.shared.resetTargets);
    EXPECT_FALSE(f.shared.configPending);
    EXPECT_TRUE(f.shared.configApplied);
}

// The present side's part in a resize, played by the test: the swap chain's new size is noted, a
// request for `workload` is taken, and the frames of a slot are shown.
void noteResize(SharedRenderState& shared) {
    std::lock_guard lock(shared.configMutex);
    // Neither configPending nor resetTargets is set: the note of a resize is by itself enough to
    // make the next workload drop the targets.
    shared.swapChainResized = true;
}
void takeRequestFor(SharedRenderState& shared, uint64_t workload) {
    {
        std::lock_guard lock(shared.presentationMutex);
        // Changed under the mutex and announced after it is released. A queue waiting for frames
        // to be shown wakes and judges again which slot the present side is going to read.
        shared.presentingWorkload = workload;
    }
    shared.presentationCondition.notify_all();
}
void showSlot(SharedRenderState& shared, uint32_t index) {
    {
        std::lock_guard lock(shared.presentationMutex);
        // Shows everything produced in the slot so far, in one step. Frames produced after this
        // call count as not shown.
        shared.presentationSlots[index].consumed = shared.presentationSlots[index].produced;
    }
    shared.presentationCondition.notify_all();
}
uint32_t currentSlot(SharedRenderState& shared) {
    std::lock_guard lock(shared.presentationMutex);
    return shared.presentationSlotIndex;
}
// Like pushGameFrame, but with a presentId of its own, for tests where the number of screen
// updates and the number of workloads drift apart.
bool pushShownAs(WorkloadQueue& queue, uint64_t id, uint32_t rate, uint64_t presentId) {
    Workload& w = queue.beginWorkload(id);
    w.frameNumber = id;
    w.gameFrameRate = rate;
    w.presentId = presentId;
    w.addFramebufferPair(0x80000, 0, 2, 320, 0);
    w.fbPairs[0].drawColorArea = FixedPointRect(0, 0, 1280, 960);
    return queue.push();
}
bool processedWithin10s(WorkloadQueue& queue, uint64_t id) {
    // Used in place of waitForCounter where a mistaken wait is the very thing tested for: 1000
    // sleeps of 10 ms, then the answer is false and the test fails instead of hanging.
    for (int i = 0; i < 1000 && queue.processedWorkloadId() < id; i++) std::this_thread::sleep_for(10ms);
    return queue.processedWorkloadId() >= id;
}

// A workload that drops the targets waits for the in-between frames still to be shown in either
// slot: after a frame that is not interpolated the present side may still be reading the one before
// it from the other slot.
TEST(WorkloadQueue, TargetsAreDroppedOnlyOnceTheFramesOfBothSlotsAreShown) {
    // No PresentConsumer is created, so a slot's consumed count moves only when the test calls
    // showSlot.
    TracedQueue f(60);
    f.queue.setup();
    pushShownAs(f.queue, 1, 30, 1);  // the direct frame and an in-between one
    f.queue.waitForCounter(1);
    f.queue.checkValid();
    const uint32_t interpolated = currentSlot(f.shared);
    // Marks workload 1 as the one being presented. With that, its unshown frame counts as one that
    // will still be read, and the drop has to respect it.
    takeRequestFor(f.shared, 1);
    pushShownAs(f.queue, 2, 0, 2);  // at no rate: one direct frame, in the other slot
    f.queue.waitForCounter(2);
    f.queue.checkValid();
    // The premise of the test: the frame still to be shown is in one slot and the latest workload
    // is in the other. If they shared a slot, a queue that looks at the current one alone would
    // pass too.
    ASSERT_NE(currentSlot(f.shared), interpolated);
    f.backend.clear();
    noteResize(f.shared);
    pushShownAs(f.queue, 3, 0, 2);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.queue.processedWorkloadId(), 2u) << "the first workload's in-between frame is still on its way";
    // Not a single call has been made, so the wait comes ahead of the drop and of all other
    // back-end work for the workload.
    EXPECT_TRUE(f.backend.calls().empty());
    showSlot(f.shared, interpolated);
    EXPECT_TRUE(processedWithin10s(f.queue, 3));
    f.queue.checkValid();
    // The target rate is still 60, so the sets are matched. With a game rate of 0 there is just
    // one direct frame, though, and no targets are requested.
    EXPECT_EQ(f.backend.calls(), (std::vector<std::string>{"destroy targets", "build set 1 from slot 2",
                                                           "match set 1 with set 0", "frame 3 (0.00, 1.00) direct"}));
    f.queue.stop();
}

// A slot whose frames no request will show does not hold the drop: two workloads came between
// two screen updates, and the request the present side took is for the later one, which it waits for.
TEST(WorkloadQueue, ATargetDropDoesNotWaitForFramesNoRequestWillShow) {
    TracedQueue f(60);
    f.queue.setup();
    pushShownAs(f.queue, 1, 30, 1);
    f.queue.waitForCounter(1);
    f.queue.checkValid();
    // Settles workload 1's frames, leaving those of workload 2 as the one reason the drop could
    // have to wait.
    showSlot(f.shared, currentSlot(f.shared));
    pushShownAs(f.queue, 2, 30, 2);  // an in-between frame that no request will show
    f.queue.waitForCounter(2);
    f.queue.checkValid();
    noteResize(f.shared);
    pushShownAs(f.queue, 3, 30, 2);
    // The request names workload 3, so the frames of workload 2 will not be shown. Waiting for
    // them would lock up both sides: the present side waits for workload 3, and workload 3 for the
    // present side. It comes after the push, so it also has to wake a queue that is already
    // waiting.
    takeRequestFor(f.shared, 3);
    EXPECT_TRUE(processedWithin10s(f.queue, 3)) << "the drop waited for frames that no request shows";
    f.queue.stop();
}

TEST(WorkloadQueue, TheWorkloadsVISizeGivesTheGamesAspect) {
    TracedQueue f(0);
    f.queue.setup();
    f.runFrame(1, 30, 640, 240);
    f.runFrame(2, 30);  // no picture shown yet: taken as 4:3
    const std::vector<float> aspects = f.backend.nativeAspects();
    // Without a target rate a workload is one frame, so two workloads give two entries and the
    // index matches the order of the pushes.
    ASSERT_EQ(aspects.size(), 2u);
    EXPECT_FLOAT_EQ(aspects[0], 640.0f / 240.0f);
    EXPECT_FLOAT_EQ(aspects[1], 4.0f / 3.0f);
}

TEST(WorkloadQueue, IdleWorkFillsTheGapsBetweenFramesWhileTheSettingAsks) {
    TracedQueue f(0);
    // Makes each frame last long enough for a badly timed dispatch to fall inside it; with instant
    // frames an overlap could easily go unseen.
    f.backend.frameTime = 2ms;
    f.shared.userConfig.idleWorkActive = true;
    f.queue.setup();
    std::this_thread::sleep_for(20ms);
    // The setting is already on, but configPending is not raised and no workload has run, so the
    // idle thread must not have begun.
    EXPECT_EQ(f.backend.idleDispatches(), 0u) << "the settings are applied by a workload";
    {
        std::lock_guard lock(f.shared.configMutex);
        f.shared.configPending = true;
    }
    f.runFrame(1, 30);
    EXPECT_TRUE(f.queue.idleActive());
    // Polls with an upper limit of 5000 waits of 1 ms. It reads the count once more at the end, so
    // a dispatch that arrives during the last wait still counts.
    const auto waitForDispatches = [&](uint64_t count) {
        for (int i = 0; i < 5000 && f.backend.idleDispatches() < count; i++) std::this_thread::sleep_for(1ms);
        return f.backend.idleDispatches() >= count;
    };
    ASSERT_TRUE(waitForDispatches(5));
    // Ten more workloads with the idle thread known to be running, which gives it many frame
    // starts to collide with.
    for (uint64_t id = 2; id < 12; id++) f.runFrame(id, 30);
    EXPECT_EQ(f.backend.overlaps(), 0u) << "an idle dispatch ran while a frame was recorded";

    {
        std::lock_guard lock(f.shared.configMutex);
        f.shared.userConfig.idleWorkActive = false;
        f.shared.configPending = true;
    }
    f.runFrame(12, 30);
    EXPECT_FALSE(f.queue.idleActive());
    // Read after workload 12 has applied the setting. A dispatch already past its check may still
    // finish and add one, so the bound is before + 1 and not before.
    const uint64_t before = f.backend.idleDispatches();
    std::this_thread::sleep_for(30ms);
    EXPECT_LE(f.backend.idleDispatches(), before + 1) << "at most the pass already under way";
}

TEST(WorkloadQueue, StoppingWithIdleWorkActiveEndsBothThreads) {
    // Held by pointer so that the test can destroy it at a chosen moment, with both threads busy.
    auto f = std::make_unique<TracedQueue>(0);
    f->shared.userConfig.idleWorkActive = true;
    f->shared.configPending = true;
    f->queue.setup();
    f->runFrame(1, 30);
    // Makes sure, within a time limit, that the idle thread has really dispatched before the queue
    // is torn down; otherwise the shutdown might be tried on a thread that had not started its
    // work.
    for (int i = 0; i < 5000 && f->backend.idleDispatches() == 0; i++) std::this_thread::sleep_for(1ms);
    f.reset();  // joins; a hang here fails the test by its timeout
}

TEST(WorkloadRenderParams, AspectAndScaleFollowTheSettingsTheWindowAndTheVI) {
    struct Case {
        const char* name;
        uint32_t viWidth, viHeight;
        uint32_t swapWidth, swapHeight;
        UserConfiguration::AspectRatio aspect;
        // Counts only with the Manual aspect. The rows with Original or Expand carry 2.0 and
        // expect it to be ignored, just as the multiplier of 2 is ignored unless the resolution is
        // Manual.
        double aspectTarget;
        UserConfiguration::AspectRatio extAspect;
        UserConfiguration::Resolution resolution;
        double multiplier;
        // extAspectPercentage is how far the aspect asked for by the game lies between native and
        // target, held to the range 0 to 1. For 16:9 in a 2560 by 1080 window that is (1.778 -
        // 1.333) / (2.370 - 1.333), about 0.43. With a 1.6 target the quotient would be 1.67 and
        // becomes 1; with target equal to native there is no distance to divide by and the result
        // is 0.
        float nativeAspect, targetAspect, extAspectPercentage, scaleX, scaleY;
    };
    using A = UserConfiguration::AspectRatio;
    using R = UserConfiguration::Resolution;
    constexpr float k43 = 4.0f / 3.0f, k169 = 16.0f / 9.0f;
    // The integer scale is window height over picture lines, rounded up: 1080 / 240 = 4.5 gives 5
    // and 1080 / 480 = 2.25 gives 3. No picture counts as 240 lines, and one of 32 lines counts as
    // 60, so 480 / 60 = 8. Without a swap chain the scale is 1. Horizontally it is multiplied by
    // target over native aspect: expanding 4:3 to 16:9 turns 5 into about 6.67.
    const Case cases[] = {
        {"no picture yet: 4:3 at 240 lines", 0, 0, 1280, 960, A::Original, 2.0, A::Original, R::WindowIntegerScale, 2,
         1.3333334f, 1.3333334f, 0, 4, 4},
        {"the game's aspect in any window", 320, 240, 1920, 1080, A::Original, 2.0, A::Original, R::WindowIntegerScale,
         2, k43, k43, 0, 5, 5},
        {"a wide picture", 640, 240, 1920, 1080, A::Original, 2.0, A::Original, R::WindowIntegerScale, 2,
         640.0f / 240.0f, 640.0f / 240.0f, 0, 5, 5},
        {"a tall picture counts its own lines", 640, 480, 1920, 1080, A::Original, 2.0, A::Original,
         R::WindowIntegerScale, 2, k43, k43, 0, 3, 3},
        {"a short picture counts 60 lines", 320, 32, 640, 480, A::Original, 2.0, A::Original, R::WindowIntegerScale, 2,
         10.0f, 10.0f, 0, 8, 8},
        {"expand to a 16:9 window", 320, 240, 1920, 1080, A::Expand, 2.0, A::Original, R::WindowIntegerScale, 2, k43,
         k169, 0, 5 * k169 / k43, 5},
        {"expand never narrows", 320, 240, 960, 1080, A::Expand, 2.0, A::Original, R::WindowIntegerScale, 2, k43, k43,
         0, 5, 5},
        {"expand without a swap chain", 320, 240, 0, 0, A::Expand, 2.0, A::Original, R::WindowIntegerScale, 2, k43, k43,
         0, 1, 1},
        {"a manual aspect", 320, 240, 1920, 1080, A::Manual, 2.0, A::Original, R::Original, 2, k43, 2.0f, 0, 2.0f / k43,
         1},
        {"widescreen asked by the game, expanded", 320, 240, 1920, 1080, A::Expand, 2.0, A::Expand, R::Original, 2, k43,
         k169, 1, k169 / k43, 1},
        {"widescreen 16:9 in a wider target", 320, 240, 2560, 1080, A::Expand, 2.0, A::Manual, R::Original, 2, k43,
         2560.0f / 1080.0f, (k169 - k43) / (2560.0f / 1080.0f - k43), 2560.0f / 1080.0f / k43, 1},
        {"widescreen 16:9 beyond the target is all of it", 320, 240, 1920, 1080, A::Manual, 1.6, A::Manual, R::Original,
         2, k43, 1.6f, 1, 1.6f / k43, 1},
        {"widescreen with the game's own aspect is none", 320, 240, 1920, 1080, A::Original, 2.0, A::Manual,
         R::Original, 2, k43, k43, 0, 1, 1},
        {"widescreen without a swap chain is none", 320, 240, 0, 0, A::Manual, 2.0, A::Manual, R::Original, 2, k43,
         2.0f, 0, 2.0f / k43, 1},
        {"a manual resolution", 320, 240, 1920, 1080, A::Original, 2.0, A::Original, R::Manual, 1.5, k43, k43, 0, 1.5f,
         1.5f},
    };
    for (const Case& c : cases) {
        SharedRenderState shared;
        TracingBackend backend;
        WorkloadQueue queue(shared, backend);
        shared.swapChainWidth = c.swapWidth;
        shared.swapChainHeight = c.swapHeight;
        shared.userConfig.aspectRatio = c.aspect;
        shared.userConfig.aspectTarget = c.aspectTarget;
        shared.userConfig.extAspectRatio = c.extAspect;
        shared.userConfig.resolution = c.resolution;
        shared.userConfig.resolutionMultiplier = c.multiplier;
        WorkloadRenderParams params;
        // Called directly on a queue that was not set up: the calculation needs the shared state
        // and the picture size, but no thread and no GPU objects.
        queue.updateRenderParams(c.viWidth, c.viHeight, params);
        EXPECT_FLOAT_EQ(params.nativeAspect, c.nativeAspect) << c.name;
        EXPECT_FLOAT_EQ(params.targetAspect, c.targetAspect) << c.name;
        EXPECT_FLOAT_EQ(params.extAspectPercentage, c.extAspectPercentage) << c.name;
        EXPECT_FLOAT_EQ(params.aspectScale, c.targetAspect / c.nativeAspect) << c.name;
        EXPECT_FLOAT_EQ(params.resolutionScale[0], c.scaleX) << c.name;
        EXPECT_FLOAT_EQ(params.resolutionScale[1], c.scaleY) << c.name;
        // The result is also left in the shared state, so params and shared have to agree.
        EXPECT_FLOAT_EQ(shared.resolutionScale[0], c.scaleX) << c.name;
    }
}

TEST(WorkloadRenderParams, TheTargetRateFollowsTheSettingAndTheDisplay) {
    struct Case {
        const char* name;
        UserConfiguration::RefreshRate mode;
        int32_t manualTarget;
        uint32_t display;
        uint32_t targetRate;
    };
    // A target rate of 0 means that the game's own rate is kept. A manual rate is the lower of the
    // setting and the display's: 90 on a 60 Hz display gives 60, on a 144 Hz one 90. A display
    // rate of 0 means unknown and must not take part in that minimum, or the target would drop to
    // 0 and switch interpolation off.
    const Case cases[] = {
        {"the game's own rate", UserConfiguration::RefreshRate::Original, 90, 144, 0},
        {"the display's rate", UserConfiguration::RefreshRate::Display, 90, 144, 144},
        {"a manual rate below the display's", UserConfiguration::RefreshRate::Manual, 90, 144, 90},
        {"a manual rate is held to the display's", UserConfiguration::RefreshRate::Manual, 90, 60, 60},
        {"a manual rate while the display's is unknown", UserConfiguration::RefreshRate::Manual, 90, 0, 90},
    };
    for (const Case& c : cases) {
        SharedRenderState shared;
        TracingBackend backend;
        WorkloadQueue queue(shared, backend);
        shared.userConfig.refreshRate = c.mode;
        shared.userConfig.refreshRateTarget = c.manualTarget;
        shared.displayRefreshRate = c.display;
        WorkloadRenderParams params;
        queue.updateRenderParams(320, 240, params);
        EXPECT_EQ(params.targetRate, c.targetRate) << c.name;
        EXPECT_EQ(shared.targetRate, c.targetRate) << c.name;
    }
}

}  // namespace
}  // namespace Lumo
