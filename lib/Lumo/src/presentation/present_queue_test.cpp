// The present thread over a fake GPU side: which requests are skipped, which images a request shows
// with its in-between frames (with and without multisampling, and when the workload thread ends a
// batch early), the present ids it publishes, the framebuffer changes it gives back, pacing to the
// target rate, and a stop that ends its waits; and the real GPU side's choice of the framebuffer it
// shows, which tells the workload thread what to draw in-between frames for.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/common/timing.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/presentation/present_gpu.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {
namespace {

using namespace std::chrono_literals;
using Kind = PresentImage::Kind;

struct Drawn {
    uint64_t presentId;
    Kind kind;
    uint32_t index;
    bool operator==(const Drawn&) const = default;
};

class FakePresent : public PresentBackend {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Drawn> drawn;
    uint64_t presents = 0;
    Source source;
    uint32_t samples = 1;
    bool empty = false;
    // While set, drawing the request with this id waits until it is cleared.
    uint64_t holdId = 0;

    // A generator that is ready, what its input draw gives (-1: nothing drawn), the frames it showed.
    bool generatorReady = false;
    int32_t generatorMade = -1;
    std::vector<uint32_t> generatedShown;

    uint32_t sampleCount() override { return samples; }
    bool prepareFrameGeneration(FrameGenerationState& generation, bool vulkan) override {
        if (!generatorReady) return PresentBackend::prepareFrameGeneration(generation, vulkan);
        return true;
    }
    int32_t drawFrameGenerationInput(const PresentRequest&, const PresentImage&, const PresentSettings&,
                                     FrameGenerationState&) override {
        return generatorMade;
    }
    bool presentGeneratedFrame(FrameGenerationState&, uint32_t frame, uint32_t, bool) override {
        std::lock_guard lock(mutex);
        generatedShown.push_back(frame);
        return true;
    }
    bool isEmpty() override { return empty; }
    Source chooseSource(const PresentRequest&, bool, const PresentSettings&) override { return source; }
    bool draw(const PresentRequest& request, const PresentImage& image, const PresentSettings&) override {
        std::unique_lock lock(mutex);
        drawn.push_back({request.presentId, image.kind, image.index});
        changed.notify_all();
        changed.wait(lock, [&] { return holdId != request.presentId; });
        return true;
    }
    bool present() override {
        std::lock_guard lock(mutex);
        presents++;
        return true;
    }
    void release() {
        std::lock_guard lock(mutex);
        holdId = 0;
        changed.notify_all();
    }
    void waitForDraws(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return drawn.size() >= count; });
    }
    std::vector<Drawn> draws() {
        std::lock_guard lock(mutex);
        return drawn;
    }
};

struct Fixture {
    SharedRenderState shared;
    FakePresent gpu;
    PresentQueue queue;
    uint64_t nextId = 0;

    void start(WorkloadQueue* workloads = nullptr, bool vulkan = true) {
        PresentQueue::Setup setup;
        setup.shared = &shared;
        setup.backend = &gpu;
        setup.workloadQueue = workloads;
        setup.graphicsAPIIsVulkan = vulkan;
        queue.setup(setup);
    }
    uint64_t push(uint32_t width = 320, uint64_t workloadId = 0) {
        PresentRequest& request = queue.ring().writeSlot();
        request.vi.width = width;
        request.presentId = ++nextId;
        request.workloadId = workloadId;
        request.repeat = false;
        EXPECT_TRUE(queue.ring().ring.push());
        return request.presentId;
    }
    // The workload thread's side: a batch of `total` frames of which `produced` are ready.
    void batch(uint32_t total, uint32_t produced, bool done) {
        {
            std::lock_guard lock(shared.presentationMutex);
            PresentationSlot& slot = shared.presentationSlots[shared.presentationSlotIndex];
            slot.total = total;
            slot.produced = produced;
            slot.done = done;
        }
        shared.presentationCondition.notify_all();
    }
    PresentationSlot slot() {
        std::lock_guard lock(shared.presentationMutex);
        return shared.presentationSlots[shared.presentationSlotIndex];
    }
};

// A workload queue whose workloads do nothing, for a present thread that waits for its workloads.
struct IdleWorkloads {
    struct Idle : WorkloadBackend {
        void processWorkloads(Workload&, const WorkloadFrame&) override {}
    } backend;
    SharedRenderState shared;
    WorkloadQueue queue{shared, backend};
    IdleWorkloads() { queue.setup(); }
};

TEST(PresentQueue, ARequestOvertakenByANewerOneIsSkipped) {
    Fixture f;
    // Both requests wait when the thread starts: the older one is overtaken.
    f.batch(2, 0, false);
    const uint64_t skipped = f.push();
    const uint64_t last = f.push();
    f.start();
    f.queue.waitForCounter(last);
    f.gpu.waitForDraws(1);
    f.queue.stop();
    EXPECT_EQ(f.gpu.draws(), (std::vector<Drawn>{{last, Kind::None, 0}}));
    EXPECT_LT(skipped, last);
    EXPECT_EQ(f.queue.presentedId(), last);
    EXPECT_EQ(f.slot().consumed, 2u) << "a skipped request consumes its batch";
    EXPECT_EQ(f.gpu.presents, 1u);
}

TEST(PresentQueue, AnEmptySwapChainSkipsEveryRequestButPublishesItsId) {
    Fixture f;
    f.gpu.empty = true;
    f.start();
    uint64_t id = 0;
    for (int i = 0; i < 10; i++) id = f.push();
    f.queue.waitForCounter(id);
    EXPECT_EQ(f.queue.presentedId(), id);
    f.queue.stop();
    EXPECT_TRUE(f.gpu.draws().empty());
}

TEST(PresentQueue, InBetweenFramesFollowTheSourceInOrder) {
    struct Case {
        const char* name;
        uint32_t samples;
        std::vector<Drawn> expected;
        uint32_t consumed;  // in-between frames taken
    };
    const Case cases[] = {
        {"one sample: the source, then targets 0 and 1",
         1,
         {{1, Kind::Source, 0}, {1, Kind::Interpolation, 0}, {1, Kind::Interpolation, 1}},
         2},
        {"multisampled: targets 0 to 2",
         4,
         {{1, Kind::Interpolation, 0}, {1, Kind::Interpolation, 1}, {1, Kind::Interpolation, 2}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.gpu.samples = c.samples;
        f.gpu.source = {true, true};
        f.batch(3, 0, false);
        f.start();
        f.push();
        // The workload thread makes the frames one after another.
        for (uint32_t produced = 1; produced <= 3; produced++) {
            std::this_thread::sleep_for(5ms);
            f.batch(3, produced, produced == 3);
        }
        f.queue.waitForCounter(1);
        f.gpu.waitForDraws(3);
        f.queue.stop();
        EXPECT_EQ(f.gpu.draws(), c.expected);
        EXPECT_EQ(f.slot().consumed, c.consumed);
    }
}

TEST(PresentQueue, ABatchEndedEarlyEndsTheRequestAtItsLastFrame) {
    Fixture f;
    f.gpu.source = {true, true};
    f.batch(3, 0, false);
    f.start();
    f.push();
    // One in-between frame, then the workload thread gives up while the present waits for frame 2.
    f.batch(3, 1, false);
    f.gpu.waitForDraws(2);
    std::this_thread::sleep_for(10ms);
    f.batch(3, 1, true);
    for (int i = 0; i < 1000 && f.slot().consumed != 3; i++) std::this_thread::sleep_for(1ms);
    f.queue.stop();
    EXPECT_EQ(f.gpu.draws(), (std::vector<Drawn>{{1, Kind::Source, 0}, {1, Kind::Interpolation, 0}}));
    EXPECT_EQ(f.slot().consumed, 3u);
    EXPECT_EQ(f.queue.presentedId(), 1u);
}

TEST(PresentQueue, DrawnChangesGoBackToThePool) {
    Fixture f;
    f.start();
    PresentRing& ring = f.queue.ring();
    uint64_t id = 0;
    for (int i = 0; i < 1000; i++) {
        // The Gfx Thread's screen update: the CPU changed the shown framebuffer.
        PresentRequest& request = ring.writeSlot();
        {
            std::lock_guard lock(ring.operationsMutex);
            FramebufferChange* change = ring.changePool.takeFree(false, 32, 32);
            if (change == nullptr) change = &ring.changePool.insertNew(false, 32, 32);
            request.fbOperations = {FramebufferOperation::makeWriteChanges(0x100000, change->id)};
        }
        request.presentId = id = static_cast<uint64_t>(i + 1);
        request.repeat = false;
        ASSERT_TRUE(ring.ring.push());
    }
    f.queue.waitForCounter(id);
    f.queue.stop();
    std::lock_guard lock(ring.operationsMutex);
    EXPECT_LE(ring.changePool.changes().size(), 4u) << "changes of drawn requests were not given back";
}

TEST(PresentQueue, StopEndsTheWaitsForInBetweenFramesAndForAWorkload) {
    {
        Fixture f;
        f.gpu.source = {true, true};
        f.batch(3, 0, false);
        f.start();
        f.push();
        f.gpu.waitForDraws(1);
        // Frame 1 never comes.
        const auto start = std::chrono::steady_clock::now();
        f.queue.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    {
        IdleWorkloads workloads;
        Fixture f;
        f.start(&workloads.queue);
        // A workload that is never pushed.
        f.push(320, 5);
        std::this_thread::sleep_for(20ms);
        const auto start = std::chrono::steady_clock::now();
        f.queue.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_TRUE(f.gpu.draws().empty());
    }
}

// A workload that drops the render targets waits for the frames the present side is still to show;
// the request the present thread waits with tells it that no older workload's frames will be shown.
TEST(PresentQueue, ARequestWaitingForItsWorkloadTellsThatOlderFramesWillNotBeShown) {
    IdleWorkloads workloads;
    Fixture f;
    f.start(&workloads.queue);
    f.push(320, 5);  // its workload is never pushed
    uint64_t presenting = 0;
    for (int i = 0; i < 1000 && presenting != 5; i++) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(f.shared.presentationMutex);
        presenting = f.shared.presentingWorkload;
    }
    EXPECT_EQ(presenting, 5u);
    EXPECT_EQ(f.queue.presentedId(), 0u) << "still waiting for the workload";
    f.queue.stop();
}

TEST(PresentQueue, FrameGenerationThatCannotRunIsToldOnceAndPresentsGoOn) {
    hmcf::FrameGenerationSettings settings;
    settings.enabled = true;
    setFrameGenerationSettings(settings);
    Fixture f;
    f.gpu.source = {true, false};
    {
        std::lock_guard lock(f.shared.configMutex);
        f.shared.swapChainWidth = 1280;
        f.shared.swapChainHeight = 720;
    }
    ::testing::internal::CaptureStderr();
    f.start(nullptr, false);
    for (int i = 0; i < 3; i++) f.queue.waitForCounter(f.push());
    f.queue.stop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Frame generation: Lossless Scaling frame generation needs the Vulkan graphics API.\n");
    EXPECT_EQ(f.gpu.presents, 3u);
    setFrameGenerationSettings({});
}

TEST(PresentQueue, AReadyGeneratorShowsItsFramesAndThenTheRealOne) {
    struct Case {
        const char* name;
        int32_t made;
        std::vector<uint32_t> shown;  // frame indices given to the swap chain, the real one last
        uint64_t usualPresents;       // presents of the usual path
    };
    const Case cases[] = {
        {"two generated frames", 2, {0, 1, 2, 0, 1, 2}, 0},
        {"nothing to generate from yet", 0, {0, 0}, 0},
        {"an input that cannot be drawn is presented as usual", -1, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.gpu.source = {true, false};
        f.gpu.generatorReady = true;
        f.gpu.generatorMade = c.made;
        f.start();
        for (int i = 0; i < 2; i++) f.queue.waitForCounter(f.push());
        f.queue.stop();
        EXPECT_EQ(f.gpu.generatedShown, c.shown);
        EXPECT_EQ(f.gpu.presents, c.usualPresents);
        EXPECT_EQ(f.queue.presents(), c.shown.size() + c.usualPresents);
    }
}

TEST(PresentQueue, PresentsArePacedToTheTargetRate) {
    Fixture f;
    {
        std::lock_guard lock(f.shared.configMutex);
        f.shared.targetRate = 100;
        f.shared.workloadRate = 30;
    }
    f.start();
    const uint64_t begin = currentTimeNs();
    uint64_t id = 0;
    for (int i = 0; i < 6; i++) {
        id = f.push();
        f.queue.waitForCounter(id);
        f.queue.checkValid();
    }
    const uint64_t elapsed = currentTimeNs() - begin;
    f.queue.stop();
    // Five intervals of 10 ms at least between six presents.
    EXPECT_GE(elapsed, 50000000u);
    EXPECT_EQ(f.gpu.presents, 6u);
}

// The real GPU side's choice of the shown framebuffer, over framebuffer records without a device:
// which framebuffer carries the `displayed` flag that the workload thread draws in-between frames for.
struct SourceFixture {
    static constexpr uint32_t kA = 0x100000;
    static constexpr uint32_t kB = 0x200000;
    SharedRenderState shared;
    FramebufferManager framebuffers;
    RenderTargetManager targets;
    PresentGPU gpu{[this] {
        PresentGPU::Setup setup;
        setup.shared = &shared;
        setup.framebufferManager = &framebuffers;
        setup.renderTargetManager = &targets;
        return setup;
    }()};
    PresentSettings settings;

    SourceFixture() {
        framebuffers.get(kA, 2, 320, 240);
        framebuffers.get(kB, 2, 320, 240);
    }
    // A 320x240 16-bit picture of the framebuffer at `address`.
    static PresentRequest showing(uint32_t address) {
        PresentRequest request;
        request.vi.status = 2;
        request.vi.width = 320;
        request.vi.origin = address + 640;
        request.vi.h_start = (0x6C << 16) | 0x2EC;
        request.vi.v_start = (0x25 << 16) | 0x1FF;
        request.vi.x_scale = 0x200;
        request.vi.y_scale = 0x400;
        return request;
    }
    void present(uint32_t address, std::vector<uint32_t> redrawn) {
        shared.fullyRedrawnAddresses = std::move(redrawn);
        std::lock_guard work(shared.workMutex);
        gpu.chooseSource(showing(address), false, settings);
    }
    bool displayed(uint32_t address) { return framebuffers.find(address)->displayed; }
};

TEST(PresentSource, TheShownFramebufferIsFlaggedOnlyWhenTheWorkloadRedrewItFully) {
    SourceFixture f;
    f.settings.presentationMode = PresentationMode::Console;
    ASSERT_EQ(SourceFixture::showing(SourceFixture::kA).vi.fbSize(), (VI::Size{320, 240}));
    ASSERT_EQ(SourceFixture::showing(SourceFixture::kA).vi.fbAddress(), SourceFixture::kA);

    // Not redrawn: nothing to interpolate, no flag.
    f.present(SourceFixture::kA, {});
    EXPECT_FALSE(f.displayed(SourceFixture::kA));
    // Redrawn and shown.
    f.present(SourceFixture::kA, {SourceFixture::kB, SourceFixture::kA});
    EXPECT_TRUE(f.displayed(SourceFixture::kA));
    EXPECT_FALSE(f.displayed(SourceFixture::kB));
    // A frame that redrew nothing leaves the flag where the last one put it.
    f.present(SourceFixture::kA, {});
    EXPECT_TRUE(f.displayed(SourceFixture::kA));
    // The other buffer shown; the walk passes the old one first and takes its flag away.
    f.present(SourceFixture::kB, {SourceFixture::kA, SourceFixture::kB});
    EXPECT_FALSE(f.displayed(SourceFixture::kA));
    EXPECT_TRUE(f.displayed(SourceFixture::kB));
    // An untracked address in the list is passed over.
    f.present(SourceFixture::kA, {0x300000, SourceFixture::kA});
    EXPECT_TRUE(f.displayed(SourceFixture::kA));
}

TEST(PresentSource, SkippingTheBufferingShowsTheNewestRedrawnFramebufferTheVIShowedRecently) {
    // The game shows A and B in turn; then the VI still shows B while A is already drawn again.
    struct Case {
        const char* name;
        PresentationMode mode;
        bool alternative;
        uint32_t widthOfA;
        bool newestShown;
    };
    const Case cases[] = {
        {"skip buffering", PresentationMode::SkipBuffering, false, 320, true},
        {"console", PresentationMode::Console, false, 320, false},
        {"alternative address", PresentationMode::SkipBuffering, true, 320, false},
        {"A now another width", PresentationMode::SkipBuffering, false, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceFixture f;
        f.settings.presentationMode = c.mode;
        f.present(SourceFixture::kA, {SourceFixture::kA});
        f.present(SourceFixture::kB, {SourceFixture::kB});
        ASSERT_TRUE(f.displayed(SourceFixture::kA));
        ASSERT_TRUE(f.displayed(SourceFixture::kB));
        if (c.widthOfA != 320) f.framebuffers.get(SourceFixture::kA, 2, c.widthOfA, 240);
        f.shared.fullyRedrawnAddresses = {SourceFixture::kA};
        PresentRequest request = SourceFixture::showing(SourceFixture::kB);
        request.hasAlternative = c.alternative;
        request.alternativeAddress = SourceFixture::kB;
        {
            std::lock_guard work(f.shared.workMutex);
            // No target has a texture here, so nothing is presented from it.
            EXPECT_FALSE(f.gpu.chooseSource(request, false, f.settings).presented);
        }
        EXPECT_EQ(f.displayed(SourceFixture::kA), c.newestShown);
        // B is not in this frame's list: its flag is not the walk's to change.
        EXPECT_TRUE(f.displayed(SourceFixture::kB));
    }
}

}  // namespace
}  // namespace Lumo
