/*
 * Checks how module lists become the section table and that the assembled game table works through
 * the runtime's lookup. Small hand-made lists cover the offset arithmetic and the entries that
 * must stop the program; those cases run in a child process, since the stop ends the process. The
 * remaining tests walk the real section, first looking up its functions by address and then
 * checking the spacing of the host code. Registering and loading the section changes state outside
 * the test's own objects.
 */
#include "function_table.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/child_process.hpp"

namespace {

using kiln::testing::run_in_child;

// Each tag makes a separate function with a different body, so comparing pointers tells which
// entry landed where.
template <uint32_t Tag>
void marker(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = Tag;
}

TEST(GameFunctionTable, ListsJoinIntoOffsetsFromTheSectionStart) {
    const game::FunctionListEntry first[] = {{0x80071000, &marker<1>, 0x40}, {0x80071040, &marker<2>, 0x20}};
    // The second list starts well past the first: 0x8010B500 - 0x80071000 = 0x9A500. Its ROM size
    // of 0 is accepted, as the builder checks the address and the host function but not the size.
    const game::FunctionListEntry second[] = {{0x8010B500, &marker<3>, 0}};
    const auto table = game::build_function_table({first, second});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].func, &marker<1>);
    EXPECT_EQ(table[0].offset, 0u);
    EXPECT_EQ(table[1].offset, 0x40u);
    EXPECT_EQ(table[1].rom_size, 0x20u);
    EXPECT_EQ(table[2].offset, 0x9A500u);
    EXPECT_EQ(table[2].rom_size, 0u);
}

// Compares the child's complete error output, so a changed word, a different address format or an
// extra log line fails the test.
void expect_stop(std::initializer_list<std::span<const game::FunctionListEntry>> lists, const char* expected) {
    const auto result = run_in_child([&] { game::build_function_table(lists); });
    EXPECT_EQ(result.exit_code, 1) << expected;
    EXPECT_EQ(result.err, expected);
}

TEST(GameFunctionTable, BadListsStopTheProgramNamingTheAddress) {
    const game::FunctionListEntry a[] = {{0x80071040, &marker<1>, 4}};
    const game::FunctionListEntry twice[] = {{0x80071040, &marker<2>, 4}};
    // These two addresses sit right at the section's edges: one instruction word below its first
    // address, and the first address past its end.
    const game::FunctionListEntry below[] = {{0x80070FFC, &marker<1>, 4}};
    const game::FunctionListEntry beyond[] = {{0x80171000, &marker<1>, 4}};
    const game::FunctionListEntry no_function[] = {{0x80071080, nullptr, 4}};
    // Both lists pass when taken alone; the clash shows up once they are joined, which is why the
    // builder checks the whole table.
    expect_stop({a, twice}, "[runtime] error: Game function table: two functions registered at 0x80071040\n");
    expect_stop({below}, "[runtime] error: Game function table: address outside the code section at 0x80070FFC\n");
    expect_stop({beyond}, "[runtime] error: Game function table: address outside the code section at 0x80171000\n");
    expect_stop({no_function}, "[runtime] error: Game function table: no host function at 0x80071080\n");
}

TEST(GameFunctionTable, TheGameSectionMakesEveryListedFunctionCallable) {
    CodeSectionEntry& section = game::code_section();
    EXPECT_EQ(section.rom, 0x1000u);
    EXPECT_EQ(section.vram, 0x80071000u);
    EXPECT_EQ(section.size, 0x100000u);
    EXPECT_EQ(section.index, 0u);
    EXPECT_EQ(section.relocs, nullptr);
    EXPECT_EQ(section.reloc_count, 0u);

    // Lookup by address depends on these steps in this order: the section is registered, the
    // runtime's section state is set up, then the code range is loaded at its address.
    game::register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80071000u);
    std::set<uint32_t> offsets;
    for (uint64_t i = 0; i < section.function_count; ++i) {
        const SectionFunctionEntry& e = section.functions[i];
        // The insert reports false for an offset already in the set, so this catches a duplicate
        // in the finished table independently of the builder's own check.
        EXPECT_TRUE(offsets.insert(e.offset).second) << std::hex << e.offset;
        EXPECT_EQ(get_function(static_cast<int32_t>(game::kGameEntry + e.offset)), e.func) << std::hex << e.offset;
    }
}

TEST(GameFunctionTable, AMissingRoutineStopsNamingItsAddressWhenCalled) {
    const game::FunctionListEntry list[] = {GAME_MISSING_FUNCTION(0x800A0000, 0x80)};
    EXPECT_EQ(list[0].rom_size, 0x80u);
    // The list entry itself is harmless to build and read; the stop comes when its function is
    // called, hence the child process around the call alone.
    const auto result = run_in_child([&] {
        RegisterContext ctx{};
        list[0].func(nullptr, &ctx);
    });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "[runtime] error: The game function at 0x800A0000 is not written yet\n");
}

// A mod's replacement writes a 12-byte jump over a function's first bytes and saves 16: each entry
// must start on 16 bytes and own them, or the jump would run into the next function.
TEST(GameFunctionTable, EveryEntryIsAlignedAndOwnsTheSixteenBytesAJumpTakes) {
    const CodeSectionEntry& section = game::code_section();
    std::vector<uintptr_t> starts;
    for (uint64_t i = 0; i < section.function_count; ++i) {
        const auto start = reinterpret_cast<uintptr_t>(section.functions[i].func);
        EXPECT_EQ(start % 16, 0u) << "entry at 0x" << std::hex << section.vram + section.functions[i].offset;
        starts.push_back(start);
    }
    // Sorting by host address puts neighbours in memory side by side. Entries that share one host
    // function are then reduced to a single start, as a gap of 0 between them would otherwise fail
    // the check.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 16u) << i;
}

}  // namespace
