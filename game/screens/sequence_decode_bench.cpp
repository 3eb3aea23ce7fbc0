// Decoding a megabyte of script commands should run at no less than a quarter of the speed of a plain
// byte-sum loop over the same bytes, measured beside it.
#include "screens/sequence_decode.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

constexpr uint32_t kBlock = 0x80400000;
constexpr uint32_t kBytes = 1u << 20;

// A mix of the commands that camera, vehicle and overlay scripts are made of, each script ending in 0.
const std::vector<std::vector<uint8_t>> kCommands = {
    {1, 0, 30},
    {3, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 0, 2},
    {5, 0x15, 0, 1, 0, 2, 0, 3},
    {2},
    {21, 'R', 'E', 'A', 'D', 'Y', 0},
    {24, 1, 2, 3, 4, 0, 5},
    {9, 3},
    {13, 9, 8, 7},
    {6, 1, 0},
    {20, 1, 2, 3, 4, 5, 6},
    {34, 0, 7},
    {0},
};

struct Scripts {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    Scripts() {
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, game::seq::kScalePosX + 4 * i, 4.0f);
        uint32_t at = 0;
        for (size_t k = 0; at < kBytes; ++k) {
            for (uint8_t b : kCommands[k % kCommands.size()]) {
                if (at == kBytes) break;
                kiln::write8(rdram, kBlock + at++, b);
            }
        }
    }
};

void BM_DecodeOneMegabyteOfScripts(benchmark::State& state) {
    Scripts s;
    uint32_t commands = 0;
    for (auto _ : state) {
        uint32_t p = kBlock;
        while (p < kBlock + kBytes) {
            const uint32_t length = kiln::call_u32(s.rdram, s.ctx, game::script_decode, {p, 0});
            p += length == 0 ? 1 : length;  // past a script's end to the next script
            ++commands;
        }
    }
    benchmark::DoNotOptimize(commands);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_DecodeOneMegabyteOfScripts)->Unit(benchmark::kMicrosecond);

void BM_ByteSumOfTheSameMegabyte(benchmark::State& state) {
    Scripts s;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t p = kBlock; p < kBlock + kBytes; ++p) sum += kiln::read8(s.rdram, p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ByteSumOfTheSameMegabyte)->Unit(benchmark::kMicrosecond);

}  // namespace
