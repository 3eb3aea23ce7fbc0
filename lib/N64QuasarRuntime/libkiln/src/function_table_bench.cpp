// Indirect calls of the game look their target up on every call: the lookup must stay one hash
// probe without locks or allocation, over a table the size of the game's.
#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kiln/recomp.hpp"

namespace {

void target(uint8_t*, RegisterContext*) {}

void BM_GetFunction(benchmark::State& state) {
    constexpr uint32_t kFunctions = 1512;
    static std::vector<SectionFunctionEntry> functions;
    functions.clear();
    for (uint32_t i = 0; i < kFunctions; ++i) functions.push_back({&target, i * 0x2A0, 0x2A0});
    static CodeSectionEntry section{0x1000, 0x80071000, 0x100000, nullptr, 0, nullptr, 0, 0};
    section.functions = functions.data();
    section.function_count = functions.size();
    kiln::register_code_sections({&section, 1, 1}, {});
    kiln::init_loaded_sections();
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);

    std::vector<int32_t> addresses;
    for (const auto& f : functions) addresses.push_back(static_cast<int32_t>(0x80071000u + f.offset));
    std::shuffle(addresses.begin(), addresses.end(), std::mt19937(42));

    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_function(addresses[i]));
        i = (i + 1 == addresses.size()) ? 0 : i + 1;
    }
}
BENCHMARK(BM_GetFunction);

}  // namespace
