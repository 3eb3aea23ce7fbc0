// The audio hand-shake under a host that stalls the audio manager thread: the whole game on the
// synthetic cartridge, headless, in a child process per run. Once the title's music plays, the audio
// manager's host thread stops right after a frame's wake-up for some retraces of the emulated video
// interface, holding the emulated processor as a host thread does that the machine does not schedule
// or that a slow device keeps; then the run counts the audio tasks and main-loop frames that follow.
// Stand-ins only where no part of the game exists or runs here: the renderer (a recording render
// context), the controllers (none pressed), the audio output (dropped) and the host's busy-wait yield
// (the program's lives with its main).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/recomp.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "mainloop/main_loop.hpp"
#include "platform/testing/child_process.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "rsp/n_aspMain.hpp"
#include "soak/cartridge_game.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "system/host_hooks.hpp"
#include "testing/cartridge.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;
using quasar::test::RecordingRenderer;

constexpr const char* kGameId = "audio_stall.game";
constexpr const char* kModGameId = "audio_stall";
// The stalls come from this audio frame on, some four seconds in, when the title shows and its music
// plays: each at the wake-up of a frame that has sample fetches of the last frame to wait for, so the
// frame's first OS call after the stall (that wait) comes before its task is posted.
constexpr uint32_t kStallFrom = 120;
// What counts as recovered: this many audio tasks and main-loop frames after the last stall.
constexpr uint32_t kTasksAfter = 30;
constexpr uint32_t kFramesAfter = 30;
// A run that has not recovered this many retraces after the last stall never will: the game's threads
// all wait for one another. Normally 30 audio tasks take 60 retraces; the margin is for a loaded
// machine and the sanitizers.
constexpr uint32_t kGiveUpRetraces = 3000;

// The run's counts: written by the SP Task Thread, the VI Thread and the game's threads, read on any.
struct Counts {
    uint32_t stall_retraces = 0, stalls = 0;  // set before the run starts
    std::atomic<uint32_t> retraces{0};
    std::atomic<uint32_t> audio_tasks{0};
    std::atomic<uint32_t> frame_waits{0};
    std::atomic<uint32_t> main_frames{0};
    uint32_t stalls_done = 0;          // on the audio manager's thread only
    std::atomic<bool> stalled{false};  // the last stall is over
    std::atomic<uint32_t> end_retrace{0}, end_tasks{0}, end_frames{0};
    std::atomic<bool> reported{false};
};
Counts counts;
uint32_t last_top_frames = ~0u;

void report(const char* outcome) {
    if (counts.reported.exchange(true)) return;
    std::printf("outcome=%s\n", outcome);
    std::printf("tasks_before=%u\n", counts.end_tasks.load());
    std::printf("tasks_after=%u\n", counts.audio_tasks.load() - counts.end_tasks.load());
    std::printf("frames_after=%u\n", counts.main_frames.load() - counts.end_frames.load());
    std::fflush(stdout);
}

// The audio manager's wait for its frame (the cartridge's frame callback names it), and at a stall's
// frame the stall: the host thread waits for the retraces while it still holds the processor.
void stalling_frame_wait(uint8_t* rdram, RegisterContext* ctx) {
    audio_frame_wait(rdram, ctx);
    if (++counts.frame_waits < kStallFrom || counts.stalls_done == counts.stalls ||
        kiln::read32(rdram, audio_manager::kDmaOutstanding) == 0)
        return;
    const uint32_t until = counts.retraces.load() + counts.stall_retraces;
    for (uint32_t now = counts.retraces.load(); now < until; now = counts.retraces.load()) counts.retraces.wait(now);
    counts.end_tasks = counts.audio_tasks.load();
    counts.end_frames = counts.main_frames.load();
    counts.end_retrace = counts.retraces.load();
    counts.stalled = ++counts.stalls_done == counts.stalls;
}

// After every retrace, on the VI Thread: the retrace count the stall waits on, and the verdict on a
// run whose game threads wait for one another for good (nothing of the game runs to end it).
void on_retrace() {
    const uint32_t now = ++counts.retraces;
    counts.retraces.notify_all();
    if (counts.stalled && now >= counts.end_retrace + kGiveUpRetraces && !counts.reported) {
        report("stuck");
        std::_Exit(0);
    }
}

// The host's busy-wait yield (the host's slot): the frame count on the main thread's first pass of each
// main-loop iteration, the end of the run once it has recovered, then the yield every filling must do.
void counting_yield(uint8_t* rdram, RegisterContext*) {
    if (quasar::get_current_thread() == kMainThreadRecord) {
        const uint32_t top_frames = kiln::read32(rdram, kTopModeState + mode::kFrames);
        if (top_frames != last_top_frames) {
            last_top_frames = top_frames;
            if (counts.main_frames++ == 0)
                kiln::add_loaded_function(static_cast<int32_t>(kAudioFrameWait), stalling_frame_wait);
        }
        if (counts.stalled && counts.audio_tasks - counts.end_tasks >= kTasksAfter &&
            counts.main_frames - counts.end_frames >= kFramesAfter)
            kiln::quit();
    }
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

kiln::RspUcodeFunction* microcode(const OSTask& task) {
    if (task.type() != OSTask::kTypeAudio) return nullptr;
    ++counts.audio_tasks;
    return &rsp::n_aspMain;
}

bool no_input(int, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0;
    *y = 0;
    return true;
}
kiln::ConnectedDeviceInfo one_controller(int port) { return {port == 0 ? 1u : 0u, 0u}; }

void run(const fs::path& app) {
    testing::register_cartridge_game(app, kGameId, kModGameId, "Audio stall");
    set_host_hook(HostHook::YieldBusyLoop, counting_yield);
    RecordingRenderer::reset();

    testing::HeadlessStart start(kModGameId);
    kiln::StartConfiguration& config = start.config;
    config.rsp.get_rsp_microcode = microcode;
    config.renderer.create_render_context = RecordingRenderer::factory;
    config.input.get_input = no_input;
    config.input.get_connected_device_info = one_controller;
    config.events.vi_callback = on_retrace;
    kiln::start(config);
}

using platform::testing::reported_values;

TEST(AudioStall, TheGameRecoversFromAHostThatStallsTheAudioManagerThread) {
    struct Row {
        const char* name;
        uint32_t retraces, stalls;
    };
    // More retraces than the audio frame queue has slots (eight, an audio frame every two retraces),
    // and far more; once, and again at the next such frame, while the queue still holds what the
    // first stall left in it.
    const Row rows[] = {
        {"10 frames", 10, 1}, {"100 frames", 100, 1}, {"10 frames twice", 10, 2}, {"100 frames twice", 100, 2}};
    std::vector<std::unique_ptr<kiln::testing::ScratchFolder>> apps;
    for (size_t i = 0; i < std::size(rows); ++i)
        apps.push_back(std::make_unique<kiln::testing::ScratchFolder>("audio_stall_" + std::to_string(i)));
    // The runs side by side, each in a process of its own, started from this one thread.
    std::vector<platform::testing::StartedChild> children;
    for (size_t i = 0; i < std::size(rows); ++i) {
        children.push_back(platform::testing::start_in_child([&] {
            alarm(170);
            counts.stall_retraces = rows[i].retraces;
            counts.stalls = rows[i].stalls;
            run(apps[i]->path());
            report("recovered");
        }));
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const platform::testing::ChildResult r = platform::testing::wait_for_child(children[i]);
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
        ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
        std::printf("%s:\n%s", rows[i].name, r.out.c_str());
        std::map<std::string, std::string> v = reported_values(r.out);
        EXPECT_EQ(v["outcome"], "recovered");
        EXPECT_NE(v["tasks_before"], "0") << "the audio ran before the stall";
    }
}

}  // namespace
}  // namespace game
