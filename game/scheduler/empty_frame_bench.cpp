// An empty game frame on the emulated OS: the main thread opens and closes the frame's lists, the
// game's scheduler thread starts the task, takes its completions and swaps on video interrupts that
// a host thread posts as fast as the scheduler takes them. Graphics tasks complete at once. A frame
// should cost at most about 40 round trips of a host semaphore ping-pong, measured beside it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "boot/cartridge.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "scheduler/game_scheduler.hpp"
#include "system/calls.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace {

using namespace game;

constexpr uint32_t kIdle = 0x80700000u, kMain = 0x80700200u;
constexpr uint32_t kGo = 0x80700400u, kGoMessages = 0x80700420u, kReceived = 0x80700440u;
constexpr uint32_t kIdleEntry = 0x80710000u, kMainEntry = 0x80710004u;
constexpr uint32_t kFramesPerBatch = 100;

struct World {
    uint8_t* rdram;
    std::counting_semaphore<> done{0};
    std::counting_semaphore<> vi_taken{0};
    std::atomic<uint32_t> shown{0};

    World() : rdram(*new kiln::testing::TestRdram) {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        kiln::GameEntry entry{};
        entry.display_name = "Empty frame benchmark";
        entry.game_id = "game.empty_frame";
        kiln::register_game(entry);
        kiln::set_current_game_id("game.empty_frame");
        quasar::set_runtime_callbacks(quasar::RuntimeCallbacks{.run_thread_function = kiln::run_thread_function});
        quasar::mark_game_thread();

        auto* fakes = new kiln::testing::FakeFunctions;
        fakes->add(0x800B0444u, "return_one").returns(1);
        fakes->add(0x80097660u, "audio_send_frame_msg").returns(0);
        fakes->add(0x800976ACu, "audio_timing_update");
        fakes->add(0x80098AFCu, "controller_tick").does([this](uint8_t*, RegisterContext*) { vi_taken.release(); });
        // The cartridge read of video set-up completes at once.
        fakes->add(0x8010CE60u, "pi_start_dma").does([](uint8_t* r, RegisterContext*) {
            quasar::send_message(r, kMainQueue, 0, 0);
        });
        // A graphics task finishes on both processors as soon as it starts; a swap shows at once.
        fakes->add(0x801101FCu, "sp_task_load");
        fakes->add(0x8011038Cu, "sp_task_start_go").does([](uint8_t* r, RegisterContext*) {
            quasar::send_message(r, kGameSched + sched::kQueue, kMsgSpDone, 0);
            quasar::send_message(r, kGameSched + sched::kQueue, kMsgDpDone, 0);
        });
        fakes->add(0x80111CB0u, "vi_swap_buffer").does([this](uint8_t*, RegisterContext* c) {
            shown = kiln::arg_u32(c, 0);
        });
        fakes->add(0x801114E0u, "vi_current_framebuffer").does([this](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, shown);
        });
        fakes->add(kIdleEntry).does([](uint8_t* r, RegisterContext*) {
            quasar::start_thread(r, kMain);
            quasar::run_idle_loop(r);
        });
        fakes->add(kMainEntry).does([this](uint8_t* r, RegisterContext* c) {
            kiln::call(r, c, game_scheduler_create, {3, 30, 2, 1, 2});
            for (;;) {
                quasar::recv_message(r, kGo, kReceived, quasar::kBlock);
                const uint32_t frames = kiln::read32(r, kReceived);
                for (uint32_t i = 0; i < frames; ++i) {
                    kiln::call(r, c, gfx_frame_begin);
                    kiln::call(r, c, gfx_frame_end);
                }
                done.release();
            }
        });

        kiln::testing::TestContext ctx;
        quasar::create_message_queue(rdram, kMainQueue, kMainQueueBuffer, 8);
        quasar::create_message_queue(rdram, kGo, kGoMessages, 1);
        kiln::call(rdram, ctx, video_init);
        quasar::create_thread(rdram, kIdle, 1, kIdleEntry, 0, 0x80780000u, 0);
        quasar::create_thread(rdram, kMain, 2, kMainEntry, 0, 0x80790000u, 10);
        quasar::start_thread(rdram, kIdle);
        // Interrupts follow one another as fast as the scheduler takes them.
        std::thread([this] {
            for (;;) {
                quasar::enqueue_external_message(kGameSched + sched::kQueue, kMsgVi, false, quasar::EventKind::vi);
                vi_taken.acquire();
            }
        }).detach();
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_EmptyGameFrame(benchmark::State& state) {
    World& w = world();
    while (state.KeepRunningBatch(kFramesPerBatch)) {
        quasar::enqueue_external_message(kGo, kFramesPerBatch, false, quasar::EventKind::timer);
        w.done.acquire();
    }
    state.SetLabel("open, close and submit a frame; task, swap and interrupts on the emulated OS");
}
BENCHMARK(BM_EmptyGameFrame)->UseRealTime();

void BM_HostSemaphorePingPong(benchmark::State& state) {
    std::binary_semaphore ping{0}, pong{0};
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            ping.acquire();
            if (stop) return;
            pong.release();
        }
    });
    for (auto _ : state) {
        ping.release();
        pong.acquire();
    }
    stop = true;
    ping.release();
    partner.join();
    state.SetLabel("one round trip between two host threads");
}
BENCHMARK(BM_HostSemaphorePingPong)->UseRealTime();

}  // namespace

// Runs both and reports the frame in round trips. The emulated threads never end, so the program
// leaves without running static destructors under them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Reporter : benchmark::ConsoleReporter {
        double frame = 0;
        double round_trip = 0;
        bool failed = false;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                if (run.error_occurred) failed = true;
                if (run.run_type != Run::RT_Iteration) continue;
                const double ns = run.GetAdjustedRealTime();
                (run.benchmark_name().find("EmptyGameFrame") != std::string::npos ? frame : round_trip) = ns;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.frame > 0 && reporter.round_trip > 0) {
        std::printf("An empty frame costs %.1f host round trips (at most 40 expected)\n",
                    reporter.frame / reporter.round_trip);
    }
    std::fflush(stdout);
    std::_Exit(reporter.failed ? 1 : 0);
}
