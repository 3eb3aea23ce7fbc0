/*
 * Checks the map from N64 addresses to host functions, and the section queries beside it, by
 * registering small section tables, loading ROM ranges at chosen addresses and comparing what the
 * lookups return. The order of calls matters: a table is registered, init_loaded_sections then
 * starts a game with nothing loaded, and only after that does a load make functions callable. This
 * state belongs to the process and outlives a test, so the fixtures repeat the first two steps
 * before each of their tests. A failed get_function ends the process with code 1, so expected
 * failures run in a child process.
 */
#include <vector>

#include <gtest/gtest.h>

#include "kiln/recomp.hpp"
#include "kiln/testing/child_process.hpp"

namespace {

using kiln::testing::run_in_child;

// Distinct host functions that say who they are through v0.
template <uint32_t Tag>
void marker(uint8_t*, RegisterContext* ctx) {
    // r2 is v0, the return value register of MIPS. The differing constant also gives each
    // instantiation its own body, so a linker that folds identical functions cannot merge them and
    // break the pointer comparisons below.
    ctx->r2 = Tag;
}

// Identifies a function by calling it and reading back what it left in r2. Memory is passed as
// null, so this works only for functions that ignore their first argument, as marker does.
uint32_t tag_of(TranslatedFunction* fn) {
    RegisterContext ctx{};
    fn(nullptr, &ctx);
    return static_cast<uint32_t>(ctx.r2);
}

// Lookups take addresses as signed 32-bit values, so everything from 0x80000000 up turns negative:
// 0x80071000 becomes -2147020800. Tests write the unsigned form and convert here.
int32_t n64(uint32_t vram) { return static_cast<int32_t>(vram); }

// The game's layout: one section of 1 MB at ROM 0x1000 linked at 0x80071000.
class GameSection : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, and the registered table refers to
    // arrays inside it (get_section_relocs returns relocs_ itself). Registering again here keeps a
    // test from using the arrays of a destroyed fixture.
    void SetUp() override {
        kiln::register_code_sections({&section_, 1, 1}, ids_);
        kiln::init_loaded_sections();
    }

    // The second field is the offset from the section start and the third the size in ROM. The
    // offsets cover both ends of the section, and the zero size shows that an entry needs no ROM
    // bytes to be callable.
    SectionFunctionEntry functions_[4] = {
        {&marker<1>, 0x0, 0x40},  // the entry point
        {&marker<2>, 0x40, 0x20},
        {&marker<3>, 0x1000, 0},   // a runtime replacement: no ROM code of its own
        {&marker<4>, 0xFFFFC, 4},  // the last word of the section
    };
    RelocEntry relocs_[1] = {{0x44, 0x40, 4, 0, 0}};
    CodeSectionEntry section_{0x1000, 0x80071000, 0x100000, functions_, 4, relocs_, 1, 0};
    const uint32_t ids_[1] = {0xFFFFFFFFu};
};

TEST_F(GameSection, LoadMakesEveryFunctionCallableAtItsAddress) {
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    EXPECT_EQ(get_function(n64(0x80071000)), &marker<1>);
    EXPECT_EQ(get_function(n64(0x80071040)), &marker<2>);
    EXPECT_EQ(get_function(n64(0x80072000)), &marker<3>);
    // 0x80071000 + 0xFFFFC = 0x80170FFC, one word before the section ends at 0x80171000; a bound
    // that is one word too short would lose it.
    EXPECT_EQ(get_function(n64(0x80170FFC)), &marker<4>);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80071000u);
}

// Only SetUp has run: the address table is already filled from the section table, although no
// function can be called yet.
TEST_F(GameSection, SectionAddressIsTheLinkAddressUntilLoaded) {
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80071000u);
}

TEST_F(GameSection, LoadAtAnotherAddressMovesEveryFunction) {
    kiln::load_code_sections(0x1000, 0x80200000, 0x100000);
    EXPECT_EQ(get_function(n64(0x80200040)), &marker<2>);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80200000u);
    // The load address replaces the link address and does not add to it, so 0x80071040 must fail
    // once the section sits at 0x80200000.
    const auto result = run_in_child([] { get_function(n64(0x80071040)); });
    EXPECT_EQ(result.exit_code, 1);
}

// Code may hold on to the table's pointer, so a new game start has to rewrite the values in place:
// the pointer stays equal while entry 0 goes from 0x80200000 back to the link address.
TEST_F(GameSection, SectionAddressTableKeepsItsAddressAcrossGameStarts) {
    int32_t* before = reference_section_addresses;
    kiln::load_code_sections(0x1000, 0x80200000, 0x100000);
    kiln::register_code_sections({&section_, 1, 1}, ids_);
    kiln::init_loaded_sections();
    EXPECT_EQ(reference_section_addresses, before);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80071000u);
}

TEST_F(GameSection, UnknownAddressesStopTheProgramNamingTheAddress) {
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    struct Case {
        const char* what;
        uint32_t vram;
    };
    // 0x80071004 is the second word of the function at offset 0, and 0x80080000 is offset 0xF000,
    // inside the section but without an entry. Only an exact start address counts as a hit.
    const Case cases[] = {
        {"inside a function, not at its start", 0x80071004},
        {"no function there", 0x80080000},
        {"outside every section", 0x80400000},
    };
    for (const Case& c : cases) {
        const auto result = run_in_child([&] { get_function(n64(c.vram)); });
        EXPECT_TRUE(result.exited) << c.what;
        EXPECT_EQ(result.exit_code, 1) << c.what;
        char expected[64];
        std::snprintf(expected, sizeof(expected), "Failed to find function at 0x%08X\n", c.vram);
        // The whole of stderr is compared, so any extra output before the exit fails the test as
        // well.
        EXPECT_EQ(result.err, expected) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
    }
}

TEST_F(GameSection, NothingIsCallableBeforeTheSectionIsLoaded) {
    const auto result = run_in_child([] { get_function(n64(0x80071000)); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Failed to find function at 0x80071000\n");
}

// The section table stays registered through init_loaded_sections; only the callable functions are
// dropped, so a new load is needed before any call.
TEST_F(GameSection, AGameStartForgetsTheFunctionsOfThePreviousOne) {
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    kiln::init_loaded_sections();
    const auto result = run_in_child([] { get_function(n64(0x80071000)); });
    EXPECT_EQ(result.exit_code, 1);
}

TEST_F(GameSection, AddedFunctionsReplaceOrExtendTheMap) {
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    kiln::add_loaded_function(n64(0x80071040), &marker<7>);
    kiln::add_loaded_function(n64(0x81000000), &marker<8>);
    EXPECT_EQ(tag_of(get_function(n64(0x80071040))), 7u);
    EXPECT_EQ(tag_of(get_function(n64(0x81000000))), 8u);
    EXPECT_EQ(get_function(n64(0x80071000)), &marker<1>);
}

// Whichever call wrote an address last decides what it holds, and a load writes only the addresses
// where the section has entries.
TEST_F(GameSection, TheLatestEntryForAnAddressWinsAcrossLoadsAndAdditions) {
    // Added before the load: replaced where the section has a function, kept where it has none.
    kiln::add_loaded_function(n64(0x80071040), &marker<7>);
    kiln::add_loaded_function(n64(0x80071080), &marker<8>);
    kiln::add_loaded_function(n64(0x80071042), &marker<9>);  // not a word address
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    // The same section again elsewhere: both places stay callable.
    kiln::load_code_sections(0x1000, 0x80200000, 0x100000);
    // Added after the loads: replaces the section's function.
    kiln::add_loaded_function(n64(0x80071000), &marker<5>);
    struct Case {
        uint32_t vram;
        uint32_t tag;
    };
    // Offset 0x40 has an entry, so the load turns 7 back into 2. Offsets 0x80 and 0x42 have none,
    // so 8 and 9 survive. 0x80071000 is overwritten after both loads and gives 5, while the copy
    // at 0x80200000 keeps 1.
    const Case cases[] = {
        {0x80071040, 2}, {0x80071080, 8}, {0x80071042, 9}, {0x80071000, 5},
        {0x80200000, 1}, {0x80200040, 2}, {0x802FFFFC, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(tag_of(get_function(n64(c.vram))), c.tag) << std::hex << c.vram;
}

// The table given to a load may hold offsets that are not multiples of 4 or lie past the section's
// size; here 0x22, and 0x300 in a section of 0x200 bytes.
TEST_F(GameSection, EntriesOffWordAddressesOrPastTheSectionEndAreCallable) {
    SectionFunctionEntry odd[] = {{&marker<1>, 0x10, 4}, {&marker<2>, 0x22, 4}, {&marker<3>, 0x300, 4}};
    CodeSectionEntry small{0x1000, 0x80071000, 0x200, odd, 3, nullptr, 0, 0};
    kiln::register_code_sections({&small, 1, 1}, ids_);
    kiln::init_loaded_sections();
    kiln::load_code_sections(0x1000, 0x80071000, 0x200);
    EXPECT_EQ(get_function(n64(0x80071010)), &marker<1>);
    EXPECT_EQ(get_function(n64(0x80071022)), &marker<2>);
    EXPECT_EQ(get_function(n64(0x80071300)), &marker<3>);
    // An index made by dividing by 4 puts 0x80071020 and 0x80071022 in the same slot, so the
    // function at 0x22 must not answer for 0x20.
    EXPECT_EQ(run_in_child([] { get_function(n64(0x80071020)); }).exit_code, 1);
}

// The additions run from 0x81000000 to 0x81005DB8, enough that storage has to hold many entries
// without losing earlier ones. Neighbours alternate between two functions, so a lookup that lands
// one entry off is noticed.
TEST_F(GameSection, ThousandsOfAddedFunctionsStayCallable) {
    kiln::load_code_sections(0x1000, 0x80071000, 0x100000);
    constexpr uint32_t kCount = 3000;
    for (uint32_t i = 0; i < kCount; ++i) {
        kiln::add_loaded_function(n64(0x81000000 + i * 8), (i % 2) != 0 ? &marker<11> : &marker<12>);
    }
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(get_function(n64(0x81000000 + i * 8)), (i % 2) != 0 ? &marker<11> : &marker<12>) << i;
    }
    EXPECT_EQ(get_function(n64(0x80071040)), &marker<2>);
    // This address lies between two added ones, so the search must also end with a miss when the
    // map is well filled.
    const auto result = run_in_child([] { get_function(n64(0x81000004)); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Failed to find function at 0x81000004\n");
}

// These queries take a section index and an offset and read the registered table, so they work
// without a load. A miss gives null or false and does not end the program.
TEST_F(GameSection, SectionFunctionQueriesFindOnlyFunctionStartsInsideTheSection) {
    EXPECT_EQ(kiln::mods::find_section_function(0, 0x40), &marker<2>);
    EXPECT_EQ(kiln::mods::find_section_function(0, 0xFFFFC), &marker<4>);
    struct Case {
        const char* what;
        uint16_t section;
        uint32_t offset;
    };
    const Case misses[] = {
        {"offset equal to the section size", 0, 0x100000},
        {"offset beyond the section", 0, 0x200000},
        {"inside a function", 0, 0x44},
        {"position out of range", 1, 0x40},
        {"absolute address with no patch code", 0xFFFE, 0x8F000000},
    };
    for (const Case& c : misses) {
        EXPECT_EQ(kiln::mods::find_section_function(c.section, c.offset), nullptr) << c.what;
        SectionFunctionEntry out{};
        EXPECT_FALSE(kiln::mods::get_section_function_entry(c.section, c.offset, out)) << c.what;
    }

    SectionFunctionEntry out{};
    // This entry has size 0, so a test of the form offset < start + size would never find it; the
    // start itself must match.
    ASSERT_TRUE(kiln::mods::get_section_function_entry(0, 0x1000, out));
    EXPECT_EQ(out.func, &marker<3>);
    EXPECT_EQ(out.offset, 0x1000u);
    EXPECT_EQ(out.rom_size, 0u);
}

// Unlike a load, which makes entries past the section's end callable, the query by section
// compares the offset with the size first: 0x200 in a section of 0x200 bytes is a miss although
// the table lists it.
TEST_F(GameSection, AnEntryAtTheSectionSizeIsNeverFound) {
    // A table entry that claims the first byte past the section is not part of it.
    SectionFunctionEntry functions[] = {{&marker<1>, 0x100, 4}, {&marker<2>, 0x200, 4}};
    CodeSectionEntry small{0x1000, 0x80071000, 0x200, functions, 2, nullptr, 0, 0};
    kiln::register_code_sections({&small, 1, 1}, ids_);
    kiln::init_loaded_sections();
    EXPECT_EQ(kiln::mods::find_section_function(0, 0x100), &marker<1>);
    EXPECT_EQ(kiln::mods::find_section_function(0, 0x200), nullptr);
}

TEST_F(GameSection, RelocationsVramAndRomLookups) {
    const auto relocs = kiln::mods::get_section_relocs(0);
    EXPECT_EQ(relocs.relocs, relocs_);
    EXPECT_EQ(relocs.count, 1u);
    const auto none = kiln::mods::get_section_relocs(1);
    EXPECT_EQ(none.relocs, nullptr);
    EXPECT_EQ(none.count, 0u);

    EXPECT_EQ(kiln::mods::get_section_vram(0), 0x80071000u);
    EXPECT_EQ(kiln::mods::get_section_rom_map().at(0x1000), 0);
    EXPECT_EQ(kiln::mods::find_function_by_rom(0x1000, 0x80071040), &marker<2>);
    EXPECT_EQ(kiln::mods::find_function_by_rom(0x1000, 0x80071044), nullptr);
    // 0x2000 lies within the section's ROM range, yet it is a miss: the ROM argument must be the
    // exact start of a section, and the address is a link address.
    EXPECT_EQ(kiln::mods::find_function_by_rom(0x2000, 0x80071040), nullptr);
}

// No patch section is registered, so numbers come back as 0xFFFFFFFF, which callers must check
// before using them as an address or offset.
TEST(PatchSections, EveryQueryAnswersAsForAMissingSection) {
    SectionFunctionEntry out{};
    EXPECT_EQ(kiln::mods::get_patch_section_vram(0), 0xFFFFFFFFu);
    EXPECT_EQ(kiln::mods::get_patch_section_rom(0), 0xFFFFFFFFu);
    EXPECT_FALSE(kiln::mods::get_patch_section_function_entry(0, 0, out));
    EXPECT_FALSE(kiln::mods::get_patch_section_function_entry_by_offset(0, 0, out));
    EXPECT_EQ(kiln::mods::get_patch_section_relocs(0).relocs, nullptr);
    EXPECT_EQ(kiln::mods::get_patch_section_relocs(0).count, 0u);
    EXPECT_TRUE(kiln::mods::get_patch_section_rom_map().empty());
    EXPECT_EQ(kiln::mods::get_patch_code_image().size(), 0u);
}

// Three sections registered out of ROM order, with section indices that differ from their places.
class ThreeSections : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::register_code_sections({table_, 3, 3}, {});
        kiln::init_loaded_sections();
    }

    SectionFunctionEntry a_[1] = {{&marker<10>, 0x10, 8}};
    SectionFunctionEntry b_[1] = {{&marker<20>, 0x20, 8}};
    SectionFunctionEntry c_[1] = {{&marker<30>, 0x30, 8}};
    // The last field is the section index: 2, 0 and 1 here, which equals each section's place once
    // the rows are sorted by ROM offset.
    CodeSectionEntry table_[3] = {
        {0x3000, 0x80300000, 0x800, a_, 1, nullptr, 0, 2},
        {0x1000, 0x80100000, 0x1000, b_, 1, nullptr, 0, 0},
        {0x2000, 0x80200000, 0x1000, c_, 1, nullptr, 0, 1},
    };
};

TEST_F(ThreeSections, GameStartSortsTheTableByRomOffset) {
    const auto& rom_map = kiln::mods::get_section_rom_map();
    EXPECT_EQ(rom_map.size(), 3u);
    EXPECT_EQ(rom_map.at(0x1000), 0);
    EXPECT_EQ(rom_map.at(0x2000), 1);
    EXPECT_EQ(rom_map.at(0x3000), 2);
    EXPECT_EQ(kiln::mods::get_section_vram(0), 0x80100000u);
    EXPECT_EQ(kiln::mods::get_section_vram(2), 0x80300000u);
    EXPECT_EQ(kiln::mods::find_function_by_rom(0x3000, 0x80300010), &marker<10>);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[2]), 0x80300000u);
}

// The section at 0x1000 starts before the range and the one at 0x3000 ends at 0x3800, after it, so
// both keep their link addresses. The middle one lands at 0x80500000 + (0x2000 - 0x1800) =
// 0x80500800.
TEST_F(ThreeSections, OnlySectionsWhollyInsideTheRangeAreLoaded) {
    // 0x1800..0x3600 holds all of the section at 0x2000 and parts of the two others.
    kiln::load_code_sections(0x1800, 0x80500000, 0x1E00);
    EXPECT_EQ(get_function(n64(0x80500800 + 0x30)), &marker<30>);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[1]), 0x80500800u);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[0]), 0x80100000u);
    EXPECT_EQ(static_cast<uint32_t>(reference_section_addresses[2]), 0x80300000u);
    // The first two are link addresses of sections that were not loaded; the third, 0x80501810, is
    // where the function of the section at 0x3000 would be if a partly covered section were
    // loaded.
    for (uint32_t vram : {0x80100020u, 0x80300010u, 0x80500000u + 0x1800u + 0x10u}) {
        EXPECT_EQ(run_in_child([&] { get_function(n64(vram)); }).exit_code, 1) << std::hex << vram;
    }
}

// 0x1000 + 0x2800 = 0x3800, the end of the last section, so the end comparison must allow
// equality. Each section keeps its ROM distance from the range start: 0x3000 lands at 0x80602000.
TEST_F(ThreeSections, ARangeEndingExactlyAtASectionEndIncludesIt) {
    kiln::load_code_sections(0x1000, 0x80600000, 0x2800);
    EXPECT_EQ(get_function(n64(0x80600020)), &marker<20>);
    EXPECT_EQ(get_function(n64(0x80601030)), &marker<30>);
    EXPECT_EQ(get_function(n64(0x80602010)), &marker<10>);
}

// With one section only index 0 is valid, and this one says 1. Registration ends the process, so
// it runs in a child, which also keeps the bad table out of the state other tests use.
TEST(SectionRegistration, AnIndexBeyondTheSectionCountStopsTheProgram) {
    SectionFunctionEntry fns[1] = {{&marker<1>, 0, 4}};
    CodeSectionEntry bad{0x1000, 0x80071000, 0x100, fns, 1, nullptr, 0, 1};
    const auto result = run_in_child([&] { kiln::register_code_sections({&bad, 1, 1}, {}); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("index beyond"), std::string::npos) << result.err;
}

}  // namespace
