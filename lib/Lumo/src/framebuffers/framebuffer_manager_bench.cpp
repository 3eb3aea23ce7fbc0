// CPU-write detection over eight 320 × 240 16-bit images against hashing the same bytes directly.
#include "lumo/framebuffers/framebuffer_manager.hpp"

#include <random>
#include <vector>
#include <xxhash.h>

#include <benchmark/benchmark.h>

namespace Lumo {
namespace {

constexpr uint32_t kImages = 8;
// One image is 153600 bytes, so the eight laid end to end from 0x100000 stop at 0x22C000, well
// inside the 8 MB buffer.
constexpr uint32_t kImageBytes = 320 * 240 * 2;

std::vector<uint8_t> randomRDRAM() {
    std::vector<uint8_t> rdram(8 << 20);
    // The fixed seed gives both benchmarks identical bytes to hash.
    std::mt19937 random(1);
    for (auto& byte : rdram) byte = static_cast<uint8_t>(random());
    return rdram;
}

void BM_FindChangedFramebuffers(benchmark::State& state) {
    const std::vector<uint8_t> rdram = randomRDRAM();
    FramebufferManager manager;
    for (uint32_t i = 0; i < kImages; i++) {
        Framebuffer& fb = manager.get(0x100000 + i * kImageBytes, 2, 320, 240);
        fb.ramBytes = kImageBytes;
    }
    std::vector<Framebuffer*> changed;
    // Room for all images up front keeps push_back from allocating inside the timed loop.
    changed.reserve(kImages);
    for (auto _ : state) {
        // Hashes are not updated, so each iteration meets the same records in the same state and
        // does the same work.
        manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, false);
        benchmark::DoNotOptimize(changed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImages * kImageBytes);
}
BENCHMARK(BM_FindChangedFramebuffers);

// The baseline hashes the same ranges without the map walk, the clamping or the result list.
// Passing the sum to DoNotOptimize keeps the hashing from being removed.
void BM_XXH3Direct(benchmark::State& state) {
    const std::vector<uint8_t> rdram = randomRDRAM();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < kImages; i++)
            sum += XXH3_64bits(rdram.data() + 0x100000 + i * kImageBytes, kImageBytes);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImages * kImageBytes);
}
BENCHMARK(BM_XXH3Direct);

}  // namespace
}  // namespace Lumo
