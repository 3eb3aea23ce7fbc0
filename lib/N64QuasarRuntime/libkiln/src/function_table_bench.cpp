// Indirect calls of the game look their target up on every call: the lookup must stay close to a
// plain array index, without locks or allocation, over a table the size of the game's.
#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "kiln/recomp.hpp"

namespace {

void target(uint8_t*, RegisterContext*) {}

constexpr uint32_t kFunctions = 1512;
constexpr uint32_t kVram = 0x80071000;
constexpr uint32_t kSize = 0x100000;

// The game's layout: 1,512 functions spread over one 1 MB section, called in a shuffled order.
struct GameTable {
    std::vector<SectionFunctionEntry> functions;
    CodeSectionEntry section{0x1000, kVram, kSize, nullptr, 0, nullptr, 0, 0};
    std::vector<int32_t> addresses;

    GameTable() {
        for (uint32_t i = 0; i < kFunctions; ++i) functions.push_back({&target, i * 0x2A0, 0x2A0});
        section.functions = functions.data();
        section.function_count = functions.size();
        for (const auto& f : functions) addresses.push_back(static_cast<int32_t>(kVram + f.offset));
        std::shuffle(addresses.begin(), addresses.end(), std::mt19937(42));
    }
};

GameTable& game_table() {
    static GameTable table;
    return table;
}

void BM_GetFunction(benchmark::State& state) {
    GameTable& game = game_table();
    kiln::register_code_sections({&game.section, 1, 1}, {});
    kiln::init_loaded_sections();
    kiln::load_code_sections(0x1000, kVram, kSize);

    const std::span<const int32_t> addresses = game.addresses;
    size_t i = 0;
    uintptr_t seen = 0;
    for (auto _ : state) {
        seen ^= reinterpret_cast<uintptr_t>(get_function(addresses[i]));
        i = (i + 1 == addresses.size()) ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_GetFunction);

// The floor: an array indexed by (address - section start) / 4, same addresses and order. Every
// benchmark here folds what it finds into one value, so that the table entry is really read, and reads
// its addresses through a local view: the lookup's acquire load would otherwise make the compiler reload
// a shared vector's bounds on every iteration, a cost of the loop and not of the lookup.
void BM_ArrayIndexBaseline(benchmark::State& state) {
    GameTable& game = game_table();
    auto table = std::make_unique<TranslatedFunction*[]>(kSize / 4);
    for (const auto& f : game.functions) table[f.offset / 4] = f.func;

    const std::span<const int32_t> addresses = game.addresses;
    size_t i = 0;
    uintptr_t seen = 0;
    for (auto _ : state) {
        seen ^= reinterpret_cast<uintptr_t>(table[(static_cast<uint32_t>(addresses[i]) - kVram) / 4]);
        i = (i + 1 == addresses.size()) ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ArrayIndexBaseline);

// Mods' functions, added one by one outside the game's section, take the hash probe.
void BM_GetAddedFunction(benchmark::State& state) {
    GameTable& game = game_table();
    kiln::register_code_sections({&game.section, 1, 1}, {});
    kiln::init_loaded_sections();
    kiln::load_code_sections(0x1000, kVram, kSize);
    std::vector<int32_t> added;
    for (uint32_t i = 0; i < kFunctions; ++i) {
        added.push_back(static_cast<int32_t>(0x81000000u + i * 0x40));
        kiln::add_loaded_function(added.back(), &target);
    }
    std::shuffle(added.begin(), added.end(), std::mt19937(7));

    const std::span<const int32_t> addresses = added;
    size_t i = 0;
    uintptr_t seen = 0;
    for (auto _ : state) {
        seen ^= reinterpret_cast<uintptr_t>(get_function(addresses[i]));
        i = (i + 1 == addresses.size()) ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_GetAddedFunction);

}  // namespace
