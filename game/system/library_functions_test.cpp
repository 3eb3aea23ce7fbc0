/*
 * Checks the function tables as plain data, without running a routine. The library and runtime
 * lists are joined into one, then tested for entries inside the code section, for ranges that
 * overlap neither each other nor the math list, and for a sample of addresses paired with the
 * routine expected there.
 */
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "system/codes.hpp"
#include "system/compiler_rt.hpp"
#include "system/lists.hpp"
#include "system/lzari.hpp"
#include "system/memory.hpp"
#include "system/printf.hpp"

namespace game {
namespace {

std::vector<FunctionListEntry> library_and_runtime() {
    // Each call returns a new span over the same static array, so begin and end taken from two
    // calls still form one range.
    std::vector<FunctionListEntry> all(system_library_functions().begin(), system_library_functions().end());
    all.insert(all.end(), system_runtime_functions().begin(), system_runtime_functions().end());
    return all;
}

TEST(LibraryFunctionLists, EntriesLieInTheCodeSectionOnceEach) {
    std::set<uint32_t> addresses;
    std::set<TranslatedFunction*> functions;
    for (const FunctionListEntry& e : library_and_runtime()) {
        EXPECT_GE(e.vram, kGameEntry) << std::hex << e.vram;
        // The end of a range is exclusive, so an entry may finish exactly where the code section
        // does.
        EXPECT_LE(e.vram + e.rom_size, kGameEntry + kCodeSize) << std::hex << e.vram;
        EXPECT_EQ(e.vram % 4, 0u) << std::hex << e.vram;
        EXPECT_GT(e.rom_size, 0u) << std::hex << e.vram;
        EXPECT_EQ(e.rom_size % 4, 0u) << std::hex << e.vram;
        // The second member of insert's result is false when the value was already in the set,
        // which catches repeats within a list and across the two.
        EXPECT_TRUE(addresses.insert(e.vram).second) << std::hex << e.vram;
        EXPECT_TRUE(functions.insert(e.func).second) << std::hex << e.vram;
    }
    EXPECT_EQ(system_runtime_functions().size(), 5u);
    EXPECT_EQ(system_library_functions().size(), 28u);
}

TEST(LibraryFunctionLists, CodeRangesDoNotOverlapEachOtherOrTheMathRoutines) {
    std::vector<FunctionListEntry> mine = library_and_runtime();
    // Once sorted by address, comparing neighbours is enough to rule out an overlap between two
    // entries. Touching is allowed: lzari_decode at 0x800A0750 with size 0x1C8 ends at 0x800A0918,
    // where lzari_start_decode begins.
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.vram < b.vram; });
    for (size_t i = 1; i < mine.size(); ++i) {
        EXPECT_LE(mine[i - 1].vram + mine[i - 1].rom_size, mine[i].vram) << std::hex << mine[i - 1].vram;
    }
    for (const FunctionListEntry& m : system_math_functions()) {
        for (const FunctionListEntry& e : mine) {
            // Two ranges are apart when one ends at or before the start of the other. The math
            // list is not merged into the sorted one, so it is compared pair by pair.
            const bool apart = m.vram + m.rom_size <= e.vram || e.vram + e.rom_size <= m.vram;
            EXPECT_TRUE(apart) << std::hex << m.vram << " and " << e.vram;
        }
    }
    // The compiler's routines fill the end of the code up to 0x80114498.
    const auto rt = system_runtime_functions();
    EXPECT_EQ(rt.back().vram + rt.back().rom_size, 0x80114498u);
}

TEST(LibraryFunctionLists, AddressesNameTheirRoutines) {
    struct Named {
        uint32_t vram;
        TranslatedFunction* func;
    };
    const std::vector<FunctionListEntry> all = library_and_runtime();
    for (const Named& n :
         {Named{0x80113D10, lib_cmp64}, Named{0x80113D50, lib_i64_to_float}, Named{0x80113E30, lib_u64_divmod_core},
          Named{0x800A0750, lzari_decode}, Named{0x800A10E0, lzari_get_bit}, Named{0x80102C00, lib_block_copy},
          Named{0x80102F10, lib_block_clear}, Named{0x8009E250, bits_mix64}, Named{0x8009E7F0, password_unmix50},
          Named{0x80110044, lib_sprintf}, Named{0x80110020, lib_sprintf_append}, Named{0x801106DC, lib_strlen},
          Named{0x80113990, lib_ldiv}, Named{0x8010FF60, lib_list_unlink}, Named{0x8010FF90, lib_list_insert_after}}) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.vram == n.vram; });
        // Has to be a fatal check, since the next line dereferences the iterator.
        ASSERT_NE(it, all.end()) << std::hex << n.vram;
        EXPECT_EQ(it->func, n.func) << std::hex << n.vram;
    }
}

}  // namespace
}  // namespace game
