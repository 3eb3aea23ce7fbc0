// The cost of a game frame: the whole game on the synthetic cartridge, as the soak runs it (a child
// process, the runtime's game start, a recording render context, the audio tasks run by the audio
// microcode, the soak's frame clock, stepped retraces), one player at the first pad driving in a timed
// match. The figure "cpu_ms_per_frame" is the processor time of all the game's threads together (the
// whole process's, which holds nothing else) per frame, over kMeasuredFrames frames of play.
//
// The baseline runs the same number of frames of an empty main loop: the same program and cartridge,
// with the front end's and play's frame routines doing nothing, so that each pass of the main loop
// only waits for its retrace, opens and closes an empty frame and submits it, while the audio and
// scheduler threads run as they do in play. The difference is what the game's frames themselves cost.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "platform/testing/child_process.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "quasar/vi.hpp"
#include "rsp/n_aspMain.hpp"
#include "soak/cartridge_game.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using quasar::test::RecordingRenderer;

constexpr const char* kGameId = "soak.bench";
constexpr const char* kModGameId = "soakbench";
constexpr uint32_t kMeasuredFrames = 600;
constexpr uint32_t kPlaySubmode = 3;
constexpr uint32_t kFramesPerClockSecond = 10;  // the soak's clock
constexpr uint64_t kClockStartSeconds = 3600;

enum class Loop { Game, Empty };

// One run's state, in the child: written by the main game thread, read after the run.
struct BenchRun {
    Loop loop = Loop::Game;
    std::atomic<uint32_t> frames{0};
    uint32_t last_top_frames = ~0u;
    uint32_t first_measured = 0;  // the frame measuring began
    uint32_t measured = 0;        // frames measured
    double cpu_at_start = 0;
    double cpu_seconds = 0;
};
BenchRun bench;

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void frame_clock(uint8_t* rdram, RegisterContext* ctx) {
    const uint64_t rate = kiln::read64(rdram, kClockRate);
    kiln::ret_u64(ctx, rate * kClockStartSeconds + rate / kFramesPerClockSecond * bench.frames.load());
}

void empty_frame(uint8_t*, RegisterContext*) {}

bool in_play(const uint8_t* rdram) {
    return kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
           kiln::read32(rdram, kSubModeState + mode::kCurrent) == kPlaySubmode;
}

// Every pass of the main loop: the stand-ins go in on the first, then the frames are counted: from
// the first frame of play (the game) or from the first frame (the empty loop) on.
void on_frame(uint8_t* rdram, uint32_t f) {
    if (f == 1) {
        kiln::write8(rdram, kPlayerCountSetting, 1);
        kiln::add_loaded_function(static_cast<int32_t>(kOsGetTime), frame_clock);
        if (bench.loop == Loop::Empty) {
            kiln::add_loaded_function(static_cast<int32_t>(kFrontendFrame), empty_frame);
            kiln::add_loaded_function(static_cast<int32_t>(kPlayFrame), empty_frame);
        }
    }
    const bool counting = bench.loop == Loop::Empty ? f > 1 : in_play(rdram);
    if (!counting) return;
    if (bench.measured++ == 0) {
        bench.first_measured = f;
        bench.cpu_at_start = process_cpu_seconds();
    }
    if (bench.measured > kMeasuredFrames) {
        bench.cpu_seconds = process_cpu_seconds() - bench.cpu_at_start;
        --bench.measured;
        kiln::quit();
    }
}

// As the soak's: the main thread's first pass of each main-loop iteration counts a frame, every
// other pass steps the video interface by one retrace.
void bench_yield(uint8_t* rdram, RegisterContext*) {
    if (quasar::get_current_thread() == kMainThreadRecord) {
        const uint32_t top_frames = kiln::read32(rdram, kTopModeState + mode::kFrames);
        if (top_frames != bench.last_top_frames) {
            bench.last_top_frames = top_frames;
            on_frame(rdram, ++bench.frames);
        } else {
            quasar::vi_testing::step(1);
        }
    }
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

// Pad 1 leads from the title to the timed match as the soak's scenarios do (Start, the mode menu's
// right six times and left once, A, and A now and then for the match's banner), then drives at full
// throttle with a turn now and then.
constexpr uint16_t kStart = 0x1000, kRight = 0x0100, kLeft = 0x0200, kA = 0x8000;
bool scripted_input(int port, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0;
    *y = 0;
    if (port != 0) return true;
    const uint32_t f = bench.frames.load();
    struct Press {
        uint32_t from, to;
        uint16_t buttons;
    };
    static const Press kPresses[] = {
        {90, 94, kStart},   {200, 204, kRight}, {230, 234, kRight}, {260, 264, kRight}, {290, 294, kRight},
        {320, 324, kRight}, {350, 354, kRight}, {380, 384, kLeft},  {420, 424, kA},
    };
    for (const Press& p : kPresses)
        if (f >= p.from && f <= p.to) *buttons |= p.buttons;
    // A now and then: the match's banner waits for a press.
    if (bench.measured == 0 && f >= 500 && f % 40 < 3) *buttons |= kA;
    if (bench.measured > 0) {
        *y = 1;
        *x = bench.measured % 200 < 30 ? 1.0f : 0.0f;
    }
    return true;
}
kiln::ConnectedDeviceInfo controllers(int port) { return {port == 0 ? 1u : 0u, 0u}; }

kiln::RspUcodeFunction* microcode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? &rsp::n_aspMain : nullptr;
}

// One run in a child process; its figures as name=value lines.
std::map<std::string, std::string> run_in_child(Loop loop) {
    kiln::testing::ScratchFolder app(loop == Loop::Game ? "game_soak_bench_game" : "game_soak_bench_empty");
    platform::testing::StartedChild child = platform::testing::start_in_child([&] {
        alarm(170);
        bench.loop = loop;
        testing::register_cartridge_game(app.path(), kGameId, kModGameId, "Soak bench");
        set_host_hook(HostHook::YieldBusyLoop, bench_yield);
        quasar::vi_testing::set_pacing(quasar::vi_testing::ViPacing::Stepped);
        RecordingRenderer::reset();
        testing::HeadlessStart start(kModGameId);
        start.config.rsp.get_rsp_microcode = microcode;
        start.config.renderer.create_render_context = RecordingRenderer::factory;
        start.config.input.get_input = scripted_input;
        start.config.input.get_connected_device_info = controllers;
        kiln::start(start.config);
        std::printf("measured=%u\n", bench.measured);
        std::printf("cpu_seconds=%.6f\n", bench.cpu_seconds);
    });
    const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
    if (!r.exited || r.exit_code != 0) return {{"error", r.err.substr(0, 2000)}};
    return platform::testing::reported_values(r.out);
}

void measure(benchmark::State& state, Loop loop) {
    for (auto _ : state) {
        std::map<std::string, std::string> figures = run_in_child(loop);
        const uint32_t frames = figures.count("measured") != 0 ? std::stoul(figures["measured"]) : 0;
        if (frames != kMeasuredFrames) {
            state.SkipWithError(("the run measured " + std::to_string(frames) + " frames " + figures["error"]).c_str());
            return;
        }
        const double cpu = std::stod(figures["cpu_seconds"]);
        state.SetIterationTime(cpu / frames);
        state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / frames;
    }
}

void BM_GameFrameOfPlay(benchmark::State& state) { measure(state, Loop::Game); }
void BM_EmptyMainLoopFrame(benchmark::State& state) { measure(state, Loop::Empty); }

// Each iteration is a whole run of the program (a second or two): a few give a steady figure.
BENCHMARK(BM_GameFrameOfPlay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyMainLoopFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
