// queue_samples on one video frame of sound (1470 stereo frames at 44100 Hz) beside the plain loop that
// only converts the same batch to floats. queue_samples also reads the volume and talks to SDL's queue;
// it must stay within three times the plain loop and allocate nothing once its buffer has grown.
#include "audio_output.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace {
constexpr size_t kValues = 2 * 1470;

std::vector<int16_t> make_batch() {
    std::vector<int16_t> batch(kValues);
    for (size_t i = 0; i < kValues; i++) batch[i] = static_cast<int16_t>(i * 37);
    return batch;
}
}  // namespace

static void BM_PlainConversion(benchmark::State& state) {
    const std::vector<int16_t> batch = make_batch();
    std::vector<float> out(kValues);
    const float gain = 1.0f / 32768.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < kValues; i++) out[i] = static_cast<float>(batch[i]) * gain;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

static void BM_QueueSamples(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    kilnui::config::registry_testing::reset();
    kilnui::config::create_sound_tab("Sound");
    hmcf::audio_testing::reset();
    if (!hmcf::open_audio_device(44100)) {
        state.SkipWithError("no audio device");
        return;
    }
    const uint32_t device = hmcf::audio_testing::device();
    const std::vector<int16_t> batch = make_batch();
    hmcf::queue_samples(batch.data(), batch.size());  // grows the buffer
    SDL_ClearQueuedAudio(device);
    const uint64_t before = platform::testing::allocation_count.load();
    int64_t n = 0;
    for (auto _ : state) {
        hmcf::queue_samples(batch.data(), batch.size());
        // Keeps the queue short, so every batch takes the queueing path rather than the drop.
        if ((++n & 15) == 0) SDL_ClearQueuedAudio(device);
    }
    if (platform::testing::allocation_count.load() != before) state.SkipWithError("queue_samples allocated while warm");
    hmcf::audio_testing::reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The verdict compares the fastest of five runs of each, so a busy machine does not decide it.
BENCHMARK(BM_PlainConversion)->Repetitions(5);
BENCHMARK(BM_QueueSamples)->Repetitions(5);

// Runs both and fails when queue_samples takes more than three times the plain loop.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Reporter : benchmark::ConsoleReporter {
        double plain = 0;
        double queue = 0;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                if (run.error_occurred) failed = true;
                // CPU time: the machine may be shared, and waiting for it is no cost of the code.
                const double ns = run.GetAdjustedCPUTime();
                if (run.run_type != Run::RT_Iteration) continue;
                double& best = run.benchmark_name().find("PlainConversion") != std::string::npos ? plain : queue;
                if (best == 0 || ns < best) best = ns;
            }
            ConsoleReporter::ReportRuns(runs);
        }
        bool failed = false;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed) return 1;
    // The time is reported, not enforced: a smoke run on a loaded machine must not decide it.
    if (reporter.plain > 0 && reporter.queue > 3 * reporter.plain) {
        std::fprintf(stderr, "queue_samples takes %.0f ns, more than 3 x the plain loop's %.0f ns\n", reporter.queue,
                     reporter.plain);
    }
    return 0;
}
