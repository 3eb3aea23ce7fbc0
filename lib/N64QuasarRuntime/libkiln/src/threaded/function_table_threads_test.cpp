// Lookups run on every game thread without a lock while mod loading adds functions and sections are
// loaded: each lookup must find a whole entry, old or new, never a torn or missing one.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/recomp.hpp"
#include "kiln/testing/child_process.hpp"

namespace {

template <uint32_t Tag>
void marker(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = Tag;  // distinct bodies, so that no two markers share an address
}

int32_t n64(uint32_t vram) { return static_cast<int32_t>(vram); }

constexpr uint32_t kGameVram = 0x80071000;
constexpr uint32_t kLoadBase = 0x80400000;  // the second section's n-th load goes to base + n * 0x1000
constexpr uint32_t kModBase = 0x81000000;
constexpr int kLoads = 40;
constexpr int kAdded = 600;

TEST(FunctionTableThreads, LookupsDuringLoadsAndAdditionsFindOldOrNewEntries) {
    SectionFunctionEntry game_functions[] = {{&marker<1>, 0x0, 4}, {&marker<2>, 0x40, 4}};
    SectionFunctionEntry extra_functions[] = {{&marker<3>, 0x10, 4}, {&marker<4>, 0x7FC, 4}};
    CodeSectionEntry table[] = {
        {0x1000, kGameVram, 0x1000, game_functions, 2, nullptr, 0, 0},
        {0x3000, 0x80300000, 0x800, extra_functions, 2, nullptr, 0, 1},
    };
    kiln::register_code_sections({table, 2, 2}, {});
    kiln::init_loaded_sections();
    kiln::load_code_sections(0x1000, kGameVram, 0x1000);
    kiln::add_loaded_function(n64(kModBase), &marker<5>);

    std::atomic<int> loads_done{0};
    std::atomic<int> added_done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> running{0};

    auto reader = [&](int seed) {
        uint32_t step = static_cast<uint32_t>(seed);
        ++running;
        while (!stop.load(std::memory_order_relaxed)) {
            ++step;
            // The game's entry: never replaced.
            if (get_function(n64(kGameVram)) != &marker<1>) ++wrong;
            // Replaced back and forth by the writer: either function is right.
            TranslatedFunction* swapped = get_function(n64(kGameVram + 0x40));
            if (swapped != &marker<2> && swapped != &marker<6>) ++wrong;
            // A mod's function added before the threads started, while the added ones move to
            // larger tables.
            if (get_function(n64(kModBase)) != &marker<5>) ++wrong;
            // Whatever the writer has finished loading or adding so far.
            if (const int loads = loads_done.load(std::memory_order_acquire); loads > 0) {
                const uint32_t at = kLoadBase + (step % static_cast<uint32_t>(loads)) * 0x1000;
                if (get_function(n64(at + 0x10)) != &marker<3>) ++wrong;
                if (get_function(n64(at + 0x7FC)) != &marker<4>) ++wrong;
            }
            if (const int added = added_done.load(std::memory_order_acquire); added > 0) {
                const uint32_t at = kModBase + 4 + (step % static_cast<uint32_t>(added)) * 4;
                if (get_function(n64(at)) != &marker<7>) ++wrong;
            }
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader, i * 7);
    while (running.load() < 4) std::this_thread::yield();

    for (int i = 0; i < kAdded; ++i) {
        if (i < kLoads) {
            kiln::load_code_sections(0x3000, kLoadBase + static_cast<uint32_t>(i) * 0x1000, 0x800);
            loads_done.store(i + 1, std::memory_order_release);
        }
        kiln::add_loaded_function(n64(kGameVram + 0x40), (i % 2) == 0 ? &marker<6> : &marker<2>);
        kiln::add_loaded_function(n64(kModBase + 4 + static_cast<uint32_t>(i) * 4), &marker<7>);
        added_done.store(i + 1, std::memory_order_release);
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);

    // A game start removes every loaded section and added function.
    kiln::init_loaded_sections();
    for (uint32_t vram : {kGameVram, kLoadBase + 0x10, kModBase}) {
        EXPECT_EQ(kiln::testing::run_in_child([&] { get_function(n64(vram)); }).exit_code, 1) << std::hex << vram;
    }
}

}  // namespace
