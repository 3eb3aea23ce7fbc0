// Screen updates and the frame submission's use of them: present requests, the VI history and the
// game's rate, and presenting a frame early.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/workload/present_queue.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::ListWriter;

constexpr uint32_t kFramebuffer = 0x80000;

// A 320 × 240 16-bit picture of the framebuffer at 0x80000.
VI shownVI(uint32_t framebuffer = kFramebuffer) {
    VI vi;
    vi.status = 2;
    // The origin lies one line of 320 × 2 = 640 bytes past the framebuffer's start, and the tests
    // expect fbAddress() to give the start itself.
    vi.origin = framebuffer + 640;
    vi.width = 320;
    // The picture runs from 0x6C to 0x2EC, 640 dots. An x_scale of 0x200 is 0.5 with ten fraction
    // bits, which makes 320 pixels of them.
    vi.h_start = 0x006C02EC;
    vi.v_start = 0x002501FF;
    vi.x_scale = 0x200;
    vi.y_scale = 0x400;
    return vi;
}

// No thread takes from this ring, so a pushed request stays in its slot and the tests can read
// requests[0] directly. presentCounter rises by one with each request, which makes it the number
// of presents.
struct ScreenFixture : ::testing::Test {
    InterpreterHarness h{2u << 20};
    PresentRing present;
    ScreenFixture() {
        present.ring.start();
        h.state.setPresentRing(&present);
    }
    ~ScreenFixture() override { present.ring.stop(); }
    uint64_t presents() const { return h.state.presentCounter; }
};

TEST_F(ScreenFixture, OnlyAVisibleChangePresents) {
    const VI vi = shownVI();
    h.state.updateScreen(vi, false);
    // The second tick has the same registers and the same pixels, so neither the VI comparison nor
    // the hash asks for a present.
    h.state.updateScreen(vi, false);
    EXPECT_EQ(presents(), 1u);
    const PresentRequest& request = present.requests[0];
    EXPECT_EQ(request.presentId, 1u);
    EXPECT_EQ(request.vi, vi);
    EXPECT_EQ(request.fbRAM.size(), 320u * 240u * 2u);
    EXPECT_FALSE(request.repeat);
}

TEST_F(ScreenFixture, AFrameTheCPUDrewIsPresentedAndCounted) {
    const VI vi = shownVI();
    h.state.updateScreen(vi, false);  // a new picture: one tick
    h.state.updateScreen(vi, false);
    h.state.updateScreen(vi, false);
    EXPECT_EQ(presents(), 1u);
    EXPECT_EQ(h.state.viHistory.gameFrameRate(), 60u);
    // The registers stay the same and no drawn framebuffer is known to the state, so the hash of
    // the pixels is what notices this byte.
    h.ram.byte(kFramebuffer + 1000, 0x55);  // the CPU draws the next frame in place
    h.state.updateScreen(vi, false);
    EXPECT_EQ(presents(), 2u);
    // The three ticks after the first raise unchangedVICount to 3, the fourth call pushes that
    // count, and 60 / 3 is 20.
    EXPECT_EQ(h.state.viHistory.gameFrameRate(), 20u);  // shown for three ticks
}

TEST_F(ScreenFixture, ABlankPictureIsPresentedOnlyWhenTheRegistersChange) {
    VI blank = shownVI();
    // A status of 0 has no pixel type, so the picture is not visible. The first call still
    // presents because the other registers differ from the initial lastVI, but it copies no
    // pixels.
    blank.status = 0;
    h.state.updateScreen(blank, false);
    h.state.updateScreen(blank, false);
    EXPECT_EQ(presents(), 1u);
    EXPECT_TRUE(present.requests[0].fbRAM.empty());
}

TEST_F(ScreenFixture, InEarlyModeTicksOnlyKeepTheHistory) {
    h.state.enhancementConfig.presentationMode = PresentationMode::PresentEarly;
    const VI vi = shownVI();
    h.state.updateScreen(vi, false);
    h.state.updateScreen(vi, false);
    // In early mode a tick returns right after the history update, before a request is filled.
    EXPECT_EQ(presents(), 0u);
    EXPECT_EQ(h.state.viHistory.gameFrameRate(), 60u);
    EXPECT_EQ(h.state.unchangedVICount, 1u);
    // An early present skips the history block, so it neither counts as a tick nor replaces
    // lastVI. The unchanged count stays at 1.
    h.state.updateScreen(vi, true);
    EXPECT_EQ(presents(), 1u);
    EXPECT_EQ(h.state.unchangedVICount, 1u);
}

// A frame that clears the shown framebuffer with one fill rectangle.
uint32_t writeClearFrame(testing::FakeRDRAM& ram, uint32_t at, uint32_t framebuffer) {
    // Coordinates are in quarter pixels, and a fill rectangle includes its last pixel, so 319 * 4
    // and 239 * 4 cover the whole 320 × 240. Mode 0x300000 selects the fill cycle type. The
    // address is handed back so that the call can stand directly inside run().
    ListWriter(ram, at)
        .colorImage(framebuffer, 320)
        .scissor(0, 0, 1280, 960)
        .otherMode(0x300000, 0)
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .fullSync()
        .end();
    return at;
}

TEST_F(ScreenFixture, AFrameDrawingWhatTheVIShowsIsPresentedEarly) {
    struct Case {
        const char* name;
        PresentationMode mode;
        bool forceRAM;
        uint32_t framebuffer;
        uint64_t presents;
    };
    const Case cases[] = {
        {"present early", PresentationMode::PresentEarly, false, kFramebuffer, 1},
        {"not in the other modes", PresentationMode::SkipBuffering, false, kFramebuffer, 0},
        {"not when presents must come from RAM", PresentationMode::PresentEarly, true, kFramebuffer, 0},
        {"not for a framebuffer the VI does not show", PresentationMode::PresentEarly, false, 0xC0000, 0},
    };
    for (const Case& c : cases) {
        // The state, its history and its counters start afresh for each row, so one row's present
        // cannot satisfy the next.
        InterpreterHarness harness(2u << 20);
        PresentRing ring;
        ring.ring.start();
        ring.forceRAMPresent = c.forceRAM;
        harness.state.setPresentRing(&ring);
        // The tick runs in early mode whatever the row's mode is, so that it records which picture
        // the VI shows without presenting it. The row's own mode is set afterwards.
        harness.state.enhancementConfig.presentationMode = PresentationMode::PresentEarly;
        harness.state.updateScreen(shownVI(), false);  // history only
        harness.state.enhancementConfig.presentationMode = c.mode;
        // With forceRAM set, early mode is off and the tick above has already presented once.
        // Counting from here leaves that present out.
        const uint64_t before = harness.state.presentCounter;
        harness.run(writeClearFrame(harness.ram, 0x100, c.framebuffer));
        EXPECT_EQ(harness.state.presentCounter - before, c.presents) << c.name;
        if (c.presents > 0) {
            // The early present happens after the frame got its number, so the request names the
            // frame just submitted. Slot 0 holds it because the tick before presented nothing in
            // this row.
            EXPECT_EQ(ring.requests[0].workloadId, harness.state.workloadCounter) << c.name;
        }
        ring.ring.stop();
    }
}

TEST(FrameSubmission, TheRateComesFromTheFrameThenFromTheVI) {
    InterpreterHarness h(2u << 20);
    // Two ticks per picture: 30 frames a second.
    VI first = shownVI(), second = shownVI();
    // Moving the origin is enough to make the registers differ, which the history takes as a new
    // picture.
    second.origin += 0x40000;
    // This harness has no present ring, and the history is still kept. The first call pushes a
    // count of 1, the second leaves one unchanged tick, and the third pushes 2, so the rate is 60
    // / 2 = 30.
    h.state.updateScreen(first, false);
    h.state.updateScreen(first, false);
    h.state.updateScreen(second, false);
    ASSERT_EQ(h.state.viHistory.gameFrameRate(), 30u);
    // The magic command makes 0x64 the extended opcode. The low bits of the commands after it
    // select the value to set: 9 is the rate and 0x32, that is 50, the wrap.
    ListWriter(h.ram, 0x100)
        .magic(1, 0x64)
        .cmd(0x64000009, 60)          // this frame runs at 60
        .cmd(0x64000032, 0x00100020)  // and wraps texture coordinates
        .fullSync()
        .end();
    h.run(0x100);
    EXPECT_EQ(h.sink.last->gameFrameRate, 60u);
    // The upper half of the value is 0x0010 = 16 and counts quarters, which gives 4.0.
    EXPECT_EQ(h.sink.last->texcoordWrap[0], 4.0f);
    ListWriter(h.ram, 0x200).fullSync().end();
    h.run(0x200);
    // The second list sets no rate of its own, so the rate from the VI history applies again, and
    // the wrap is back at its default.
    EXPECT_EQ(h.sink.last->gameFrameRate, 30u);
    EXPECT_EQ(h.sink.last->texcoordWrap[0], 8092.0f);
    EXPECT_EQ(h.sink.last->frameNumber, 2u);
}

TEST(FrameSubmission, ExtendedValuesHoldForOneFrame) {
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t value;
        std::function<bool(const State&)> set;       // the value is in force while the frame records
        std::function<bool(const Workload&)> frame;  // what the submitted frame carries of it
    };
    // The values the state holds while no extended command is in force. A new extended value that
    // lasts for one frame belongs in this check as well.
    const auto defaults = [](const State& s) {
        return s.refreshRate == 0xFFFF && s.renderToRAM == -1 && s.framebufferFactor == 1.0f && !s.extendedAddressing &&
               s.texcoordWrap[0] == 8092.0f && s.texcoordWrap[1] == 8092.0f;
    };
    // The raw values are scaled on the way in: 2048 becomes 2.0 and the halves of 0x00100020
    // become 4.0 and 8.0. The rows for render to RAM and extended addressing check the state
    // alone, so their frame check returns true.
    const Case cases[] = {
        {"refresh rate", 9, 60, [](const State& s) { return s.refreshRate == 60; },
         [](const Workload& w) { return w.gameFrameRate == 60; }},
        {"render to RAM", 18, 0, [](const State& s) { return s.renderToRAM == 0; },
         [](const Workload&) { return true; }},
        {"framebuffer factor", 43, 2048, [](const State& s) { return s.framebufferFactor == 2.0f; },
         [](const Workload& w) { return w.ditherNoiseStrength == 2.0f; }},
        {"extended addressing", 44, 1, [](const State& s) { return s.extendedAddressing; },
         [](const Workload&) { return true; }},
        {"texture coordinate wrap", 50, 0x00100020,
         [](const State& s) { return s.texcoordWrap[0] == 4.0f && s.texcoordWrap[1] == 8.0f; },
         [](const Workload& w) { return w.texcoordWrap[0] == 4.0f && w.texcoordWrap[1] == 8.0f; }},
    };
    for (const Case& c : cases) {
        InterpreterHarness h(2u << 20);
        // The list ends without a full sync, so the frame is still open and the value can be seen
        // in the state. The list at 0x200 then submits the same frame.
        ListWriter(h.ram, 0x100).magic(1, 0x64).cmd(0x64000000u | c.index, c.value).end();
        h.run(0x100);
        EXPECT_TRUE(c.set(h.state)) << c.name;
        ListWriter(h.ram, 0x200).fullSync().end();
        h.run(0x200);
        ASSERT_NE(h.sink.last, nullptr);
        EXPECT_TRUE(c.frame(*h.sink.last)) << c.name;
        EXPECT_TRUE(defaults(h.state)) << c.name << ": not back to its default after the full sync";
        // The full sync also turns the extended opcode off, so a later frame has to send the magic
        // command again before it can use 0x64.
        EXPECT_EQ(h.interpreter.extendedOpcode, 0u) << c.name;
        // The next frame has nothing of it.
        ListWriter(h.ram, 0x300).fullSync().end();
        h.run(0x300);
        // No screen update ran in this test, so there is no VI rate to fall back on and the frame
        // carries 0.
        EXPECT_EQ(h.sink.last->gameFrameRate, 0u) << c.name;
        EXPECT_EQ(h.sink.last->ditherNoiseStrength, 1.0f) << c.name;
        EXPECT_EQ(h.sink.last->texcoordWrap[0], 8092.0f) << c.name;
    }
}

TEST(FrameSubmission, TheFrameCarriesTheSizeOfThePictureTheVIShows) {
    InterpreterHarness h(2u << 20);
    ListWriter(h.ram, 0x100).fullSync().end();
    h.run(0x100);
    EXPECT_EQ(h.sink.last->viWidth(), 0u) << "nothing shown yet";
    EXPECT_EQ(h.sink.last->viHeight(), 0u);
    VI wide = shownVI();
    wide.width = 640;
    // 0x400 is a scale of 1.0, so the 640 dots of the picture give 640 pixels instead of 320.
    wide.x_scale = 0x400;
    h.state.updateScreen(wide, false);
    // The same list runs again. What differs is that the state has meanwhile seen a VI, and the
    // frame takes its size from that.
    h.run(0x100);
    EXPECT_EQ(h.sink.last->viWidth(), wide.fbSize().width);
    EXPECT_EQ(h.sink.last->viHeight(), wide.fbSize().height);
    EXPECT_EQ(wide.fbSize().width, 640u);
}

// Stands in for the GPU and notes the name of each call, so that a whole submission can be
// compared as one list. A step that is added, dropped or moved in the submission fails the
// comparison.
struct RecordingGPU : SubmissionGPU {
    std::vector<std::string> calls;
    void uploadDrawData(Workload&) override { calls.push_back("upload draw data"); }
    void uploadTransforms(Workload&) override { calls.push_back("upload transforms"); }
    void setupProcessingPass(Workload&) override { calls.push_back("processing pass"); }
    void updateOffsets(Workload&) override { calls.push_back("offsets"); }
    void waitForUbershader() override { calls.push_back("ubershader"); }
    void renderToRAM(Workload&) override { calls.push_back("render to RAM"); }
    void texturePass(Workload&, uint32_t pair) override { calls.push_back("texture pass " + std::to_string(pair)); }
    void executeUploads() override { calls.push_back("execute uploads"); }
    void forgetEvictedTextures(uint64_t) override { calls.push_back("evictions"); }
    void finishRenderToRAM(const RDRAMView&) override { calls.push_back("finish render to RAM"); }
};

TEST(FrameSubmission, GPUWorkRunsInItsOrder) {
    struct Case {
        const char* name;
        bool configRenderToRAM;
        int8_t frameRenderToRAM;  // the extended command's value, -1 for none
        std::vector<std::string> calls;
    };
    // Both paths start with the uploads and reach the ubershader wait after the offsets. To RAM
    // there is a processing pass and a finishing step after the evictions. To the screen there is
    // one texture pass for each framebuffer pair, then the collected uploads, and the evictions
    // come last.
    const std::vector<std::string> toRAM = {"upload draw data", "upload transforms",   "processing pass",
                                            "offsets",          "ubershader",          "render to RAM",
                                            "evictions",        "finish render to RAM"};
    const std::vector<std::string> toScreen = {"upload draw data", "upload transforms", "offsets",         "ubershader",
                                               "texture pass 0",   "texture pass 1",    "execute uploads", "evictions"};
    const Case cases[] = {
        {"render to RAM from the configuration", true, -1, toRAM},
        {"without render to RAM", false, -1, toScreen},
        {"the frame turns render to RAM off", true, 0, toScreen},
        {"the frame turns render to RAM on", false, 1, toRAM},
    };
    for (const Case& c : cases) {
        InterpreterHarness h(2u << 20);
        RecordingGPU gpu;
        h.state.setSubmissionGPU(&gpu);
        h.state.emulatorConfig.renderToRAM = c.configRenderToRAM;
        // Cleared first, so that finding it set after the run shows that this frame rendered to
        // RAM.
        h.state.checkFramebufferRAM = false;
        ListWriter dl(h.ram, 0x100);
        // With -1 no command is sent and the configuration decides. A value of 0 or 1 goes out as
        // extended command 0x12 = 18 and overrides the configuration for this frame.
        if (c.frameRenderToRAM >= 0) dl.magic(1, 0x64).cmd(0x64000012, static_cast<uint32_t>(c.frameRenderToRAM));
        // Two pairs: a clear of one framebuffer, then of another.
        dl.colorImage(kFramebuffer, 320).scissor(0, 0, 1280, 960).otherMode(0x300000, 0).fillRect(0, 0, 40, 40);
        // The second colour image opens a new framebuffer pair, which is where texture pass 1
        // comes from. Scissor and fill mode carry over from the first.
        dl.colorImage(0xC0000, 320).fillRect(0, 0, 40, 40).fullSync().end();
        h.run(0x100);
        EXPECT_EQ(gpu.calls, c.calls) << c.name;
        EXPECT_EQ(h.state.checkFramebufferRAM, c.calls == toRAM) << c.name;
        EXPECT_EQ(h.state.renderToRAM, -1) << c.name;  // per frame only
    }
}

// The queue calls this from its own thread while the test reads the list, so both sides take the
// mutex.
struct RerunBackend : WorkloadBackend {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, bool>> processed;  // frame number, re-run
    void processWorkloads(Workload& workload, const WorkloadFrame&) override {
        std::lock_guard lock(mutex);
        processed.emplace_back(workload.frameNumber, workload.rerun);
    }
};

// Takes present requests in order and reports each as shown.
struct PresentThread {
    PresentRing& ring;
    std::mutex mutex;
    std::vector<std::pair<uint64_t, bool>> shown;  // present id, repeat
    // Declared last because the thread starts in the constructor and uses the mutex and the list,
    // which must already exist by then.
    std::thread thread;
    explicit PresentThread(PresentRing& r) : ring(r), thread([this] { run(); }) {}
    ~PresentThread() {
        // Stopping the ring makes take() return nothing, which ends the loop. Joining without it
        // would wait for good.
        ring.ring.stop();
        thread.join();
    }
    void run() {
        while (std::optional<int32_t> slot = ring.ring.take()) {
            const PresentRequest& request = ring.requests[static_cast<size_t>(*slot)];
            {
                std::lock_guard lock(mutex);
                shown.emplace_back(request.presentId, request.repeat);
            }
            // The entry is added before the counter is published, so a test that has waited for a
            // present id finds that present in the list.
            ring.ring.publishCounter(request.presentId);
            ring.ring.release();
        }
    }
};

// Uses a real workload queue as frame sink, with threads behind it and the present ring, because
// the paused path waits for both before it reuses their last slots.
TEST(ScreenUpdate, APausedDebuggerRedrawsAndShowsTheLastFrameAgain) {
    testing::FakeRDRAM ram(2u << 20);
    uint32_t mi = 0;
    State state(ram.view(), &mi, [] {});
    Interpreter interpreter;
    interpreter.setState(&state);
    SharedRenderState shared;
    RerunBackend backend;
    WorkloadQueue queue(shared, backend);
    queue.setup();
    state.setFrameSink(&queue);
    state.setWorkloadQueue(&queue);
    PresentRing present;
    present.ring.start();
    state.setPresentRing(&present);
    // Declared after the ring, so it is destroyed first and its thread has ended before the ring
    // goes away.
    PresentThread presentThread(present);

    interpreter.startTaskWithDialect(GBIType::F3DEX2);
    interpreter.processDisplayLists(writeClearFrame(ram, 0x100, kFramebuffer));
    // Frame 1 and present 1 must exist before the pause, since a paused update repeats the
    // previous slots and makes no new ones.
    state.updateScreen(shownVI(), false);
    state.debugger.paused = true;
    state.debugger.viewFramebuffer = 0;
    state.debugger.viewedImageAddress = kFramebuffer;
    state.debugger.interpolationWeight = 0.5f;
    // The registers and pixels are unchanged, so a normal tick would present nothing here. The
    // repeat comes from the pause alone and raises both counters to 2.
    state.updateScreen(shownVI(), false);
    queue.waitForCounter(2);
    queue.checkValid();
    present.ring.waitForCounter(2);
    present.ring.checkValid();
    {
        std::lock_guard lock(backend.mutex);
        ASSERT_EQ(backend.processed.size(), 2u);
        EXPECT_EQ(backend.processed[1], std::make_pair(uint64_t{2}, true));
    }
    {
        std::lock_guard lock(presentThread.mutex);
        ASSERT_EQ(presentThread.shown.size(), 2u);
        EXPECT_EQ(presentThread.shown[1], std::make_pair(uint64_t{2}, true));
    }
    // The repeat rewrote slot 0 instead of taking the next one. It has an alternative image
    // because viewFramebuffer is 0, and just negative values mean that none is selected.
    EXPECT_TRUE(present.requests[0].hasAlternative);
    EXPECT_EQ(queue.releasedIndex(), 0);  // the re-run keeps its slot
    // The re-run carries the debugger's settings as they are now.
    const Workload& rerun = queue.workload(queue.previousSlot());
    EXPECT_EQ(rerun.lastPairIndex, 0);
    EXPECT_EQ(rerun.viewedImageAddress, kFramebuffer);
    EXPECT_EQ(rerun.debuggerWeight, 0.5f);
    queue.stop();
}

}  // namespace
}  // namespace Lumo
