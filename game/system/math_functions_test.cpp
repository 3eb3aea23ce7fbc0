/*
 * Checks the math function table as plain data, without running a routine. One test looks at the
 * entries one by one and at duplicates, one at neighbouring address ranges, and one pins chosen
 * addresses to their functions. The table has no address order, so the range test sorts a copy and
 * the lookup test scans linearly.
 */
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "system/libm.hpp"
#include "system/matrix.hpp"
#include "system/random.hpp"
#include "system/trig.hpp"

namespace game {
namespace {

TEST(MathFunctionList, EntriesLieInTheCodeSectionOnceEach) {
    const auto list = system_math_functions();
    std::set<uint32_t> addresses;
    std::set<TranslatedFunction*> functions;
    for (const FunctionListEntry& e : list) {
        EXPECT_GE(e.vram, kGameEntry) << std::hex << e.vram;
        EXPECT_LE(e.vram + e.rom_size, kGameEntry + kCodeSize) << std::hex << e.vram;
        EXPECT_EQ(e.vram % 4, 0u) << std::hex << e.vram;
        EXPECT_GT(e.rom_size, 0u) << std::hex << e.vram;
        EXPECT_EQ(e.rom_size % 4, 0u) << std::hex << e.vram;
        EXPECT_NE(e.func, nullptr) << std::hex << e.vram;
        // insert().second is false for a value already in the set, so a repeated address fails
        // here and a repeated function on the next line.
        EXPECT_TRUE(addresses.insert(e.vram).second) << std::hex << e.vram;
        EXPECT_TRUE(functions.insert(e.func).second) << std::hex << e.vram;
    }
    // Adding or removing a table entry means changing this count as well.
    EXPECT_EQ(list.size(), 59u);
}

TEST(MathFunctionList, CodeRangesDoNotOverlap) {
    std::vector<FunctionListEntry> sorted(system_math_functions().begin(), system_math_functions().end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.vram < b.vram; });
    // Once sorted by start, comparing neighbours is enough to find an overlap.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const FunctionListEntry& before = sorted[i - 1];
        if (before.func == mtx4_rotation_axis_b) {
            // The second entry lies inside the first and ends with it.
            EXPECT_EQ(sorted[i].func, mtx4_rotation_axis_b_tail);
            // Both ranges end together, so the next round, which compares the tail with its
            // successor, covers the outer function too.
            EXPECT_EQ(sorted[i].vram + sorted[i].rom_size, before.vram + before.rom_size);
            continue;
        }
        EXPECT_LE(before.vram + before.rom_size, sorted[i].vram) << std::hex << before.vram;
    }
}

TEST(MathFunctionList, AddressesNameTheirRoutines) {
    struct Named {
        uint32_t vram;
        TranslatedFunction* func;
    };
    for (const Named& n : {Named{0x8009D4B0, sin_lookup}, Named{0x8009D914, random_u32},
                           Named{0x8009EEE0, mtx4_identity}, Named{0x8009FFB8, mtx4_segment_strip},
                           // The library's own builders reach these two through the table.
                           Named{0x80108EC0, lib_mtx_identity_f}, Named{0x80108DC0, lib_mtx_float_to_fixed},
                           Named{0x80107A30, lib_mtx_look_at_f}, Named{0x80107CE8, lib_mtx_look_at}}) {
        const auto list = system_math_functions();
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.vram == n.vram; });
        // The fatal form stops the test before the end iterator is dereferenced below.
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->func, n.func);
    }
}

}  // namespace
}  // namespace game
