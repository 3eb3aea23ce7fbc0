// Placing a code mod's sections: addresses and gaps, fixed sections, address words that name places
// outside their section, sections that do not fit, and a real cross-compiled mod whose placed data
// matches the same object linked by the MIPS linker at the placed addresses.
#include "kiln/mods/mod_placement.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/mods/mod_context.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "kiln/version.hpp"
#include "platform/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using kiln::testing::TestRdram;

// Builds a section without a name, so the error texts expected below read "section 0" with nothing
// in brackets.
N64Kiln::Section section(uint32_t file_offset, uint32_t vram, uint32_t size, uint32_t bss = 0, bool fixed = false) {
    N64Kiln::Section s;
    s.file_offset = file_offset;
    s.vram = vram;
    s.size = size;
    s.bss_size = bss;
    s.fixed_address = fixed;
    return s;
}

// Builds the one kind of relocation that `place_sections` applies itself: a whole 32-bit address
// word. `vram` is where the word stands at its linked address, `target` the index of the section
// it points into.
N64Kiln::Reloc word_reloc(uint32_t vram, uint16_t target) {
    N64Kiln::Reloc r;
    r.vram = vram;
    r.target_section = target;
    r.type = N64Kiln::RelocType::R_MIPS_32;
    return r;
}

TEST(PlaceSections, EachSectionIsAlignedAndFollowedByAGapAndItsWordsAreMoved) {
    TestRdram rdram;
    N64Kiln::SymbolContext context;
    // The first section takes bytes 0 to 99 of the image and has 20 bytes of bss; the second takes
    // bytes 100 to 107.
    context.sections = {section(0, 0x80100000, 100, 20), section(100, 0x80200000, 8)};
    // The second section's first word points 4 bytes into the first section.
    context.sections[1].relocs = {word_reloc(0x80200000, 0)};
    std::vector<uint8_t> image(108, 0x11);
    image[100] = 0x80, image[101] = 0x10, image[102] = 0x00, image[103] = 0x04;  // big-endian 0x80100004
    std::vector<uint32_t> addresses;
    uint32_t bytes = 0;
    std::string detail;
    // Set beforehand at the first bss byte, so that the 0 read later comes from the clearing and
    // not from memory nobody wrote.
    write8(rdram, 0x81000000 + 100, 0xFF);  // bss is cleared
    ASSERT_EQ(place_sections(rdram, context, image, 0x81000000, addresses, bytes, detail), CodeModLoadError::Good);
    // 100 + 20 = 0x78 bytes, rounded up to 0x80, plus the 0x400 gap.
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x81000000, 0x81000480}));
    // The first section takes 0x480 bytes with its gap; the second's 8 bytes round up to 0x10 and
    // are followed by a gap too, which makes 0x890.
    EXPECT_EQ(bytes, 0x480u + 0x10u + 0x400u);
    EXPECT_EQ(read8(rdram, 0x81000000), 0x11);
    EXPECT_EQ(read8(rdram, 0x81000000 + 100), 0);
    // The first section moved up by 0xF00000, so the word 0x80100004 still points 4 bytes into it.
    EXPECT_EQ(read32(rdram, 0x81000480), 0x81000004u);
}

TEST(PlaceSections, FixedSectionsKeepTheirAddressesAndTakeNoRoom) {
    TestRdram rdram;
    N64Kiln::SymbolContext context;
    context.sections = {section(0, 0x80400000, 16, 0, true)};
    std::vector<uint8_t> image(16, 0x22);
    std::vector<uint32_t> addresses;
    // Starts at a value other than 0, so the check below shows that the call itself set it.
    uint32_t bytes = 7;
    std::string detail;
    ASSERT_EQ(place_sections(rdram, context, image, 0x81000000, addresses, bytes, detail), CodeModLoadError::Good);
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x80400000}));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(read8(rdram, 0x80400000), 0) << "nothing is copied for a fixed section";
}

// Each case goes through the same checks: the error, its text, `bytes` back at 0, and the first
// byte at the load address still 0.
TEST(PlaceSections, BadSectionsAndWordsFailWithoutWritingAnything) {
    struct Case {
        const char* name;
        N64Kiln::SymbolContext context;
        uint32_t load_address;
        CodeModLoadError error;
        const char* detail;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, std::vector<N64Kiln::Section> sections, uint32_t load, CodeModLoadError e,
                         const char* detail) {
        Case c{name, {}, load, e, detail};
        c.context.sections = std::move(sections);
        cases.push_back(std::move(c));
    };
    std::vector<N64Kiln::Section> outside{section(0, 0x80100000, 16)};
    outside[0].relocs = {word_reloc(0x80100010, 0)};  // the word after the section's last
    add("a word just past its section", outside, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 relocates a word outside itself");
    std::vector<N64Kiln::Section> below{section(0, 0x80100000, 16)};
    // Four bytes before the section, the 64-bit offset wraps to -4, and adding 4 gives 0, which is
    // within the size. The address that follows from it, 0x80FFFFFC, is aligned and inside the
    // window, so only the comparison of the two addresses refuses this word.
    below[0].relocs = {word_reloc(0x800FFFFC, 0)};
    add("a word before its section", below, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 relocates a word outside itself");
    std::vector<N64Kiln::Section> unaligned{section(0, 0x80100000, 16)};
    // Offset 2 plus 4 bytes still fits into the 16, so it is the alignment test that refuses this
    // word.
    unaligned[0].relocs = {word_reloc(0x80100002, 0)};
    add("an unaligned word", unaligned, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 relocates a word outside itself");
    std::vector<N64Kiln::Section> no_target{section(0, 0x80100000, 16)};
    // The mod has one section, so index 1 is the first one out of range.
    no_target[0].relocs = {word_reloc(0x80100000, 1)};
    add("a target section the mod lacks", no_target, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 relocates against a section the mod does not have");
    // The address pass accepts a fixed section wherever it is. The word lies inside its section
    // and is aligned, so only the window test on the word itself stops a write at 0xA0000000,
    // where the window ends.
    std::vector<N64Kiln::Section> fixed_far{section(0, 0xA0000000, 16, 0, true)};
    fixed_far[0].relocs = {word_reloc(0xA0000000, 0)};
    add("a fixed section outside the window", fixed_far, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 relocates a word outside itself");
    // The first section ends at 0x9FFFFB10 and its gap at 0x9FFFFF10; 0x100 more bytes would reach
    // 0xA0000010.
    add("past the end of the window", {section(0, 0x80100000, 16), section(0, 0x80200000, 0x100)}, 0x9FFFFB00,
        CodeModLoadError::InternalError, "section 1 does not fit in emulated memory");
    // The 16 bytes themselves fit, up to 0x9FFFFF10, but the gap would end at 0xA0000310. That is
    // caught by the check after the loop and not by the one for each section.
    add("its gap past the end of the window", {section(0, 0x80100000, 16)}, 0x9FFFFF00, CodeModLoadError::InternalError,
        "section 0 does not fit in emulated memory");
    // 0x1F8 + 16 = 0x208, while the image below has 0x200 bytes.
    add("bytes outside the binary", {section(0x1F8, 0x80100000, 16)}, 0x81000000, CodeModLoadError::SymbolFileInvalid,
        "section 0 lies outside the mod's binary");

    // All cases share one memory, and the image holds no zero byte, so a section copied to the
    // load address would show there.
    TestRdram rdram;
    const std::vector<uint8_t> image(0x200, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> addresses;
        uint32_t bytes = 9;
        std::string detail;
        EXPECT_EQ(place_sections(rdram, c.context, image, c.load_address, addresses, bytes, detail), c.error);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(read8(rdram, c.load_address), 0);
    }
}

// A file that cannot be opened gives an empty vector, so callers compare sizes before they use the
// bytes.
std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the opened mods reachable, so the test can hand one straight to `place_mod_code`.
class Placing : public ModContext {
public:
    using ModContext::hook_slots;
    using ModContext::opened_mods;

protected:
    // Drops each save request, since the test has no use for a saved configuration.
    void post_save_request(ModConfigQueueEntry) override {}
};

// The reference: the same object linked by the MIPS linker with its sections where placement put
// them; every 32-bit address word of the data must then read the same.
TEST(PlaceModCode, ACrossCompiledModsAddressWordsMatchTheLinkerAtThePlacedAddresses) {
    platform::testing::ScratchFolder folder("mod_placement");
    const fs::path mod = folder / "mod";
    fs::create_directories(mod);
    // The three pointers lie in .data and aim at one section each: `pointer` at .text, `middle` 8
    // bytes into `table` in .data, `count_address` at .bss. The stream is a temporary, closed at
    // the end of the statement, so the file is complete when the compiler reads it.
    std::ofstream(folder / "mod.c") << R"(
int counter;
int table[4] = {1, 2, 3, 4};
static __attribute__((noinline)) int helper(int x) { return x * 3 + table[x & 3]; }
int mod_entry(int x) { counter += helper(x); return counter; }
int (*pointer)(int) = mod_entry;
int* middle = &table[2];
int* count_address = &counter;
)";
    const std::string object = (folder / "mod.o").string();
    // `-G0` keeps small variables out of separate small-data sections, and `-mno-abicalls
    // -fno-pic` gives plain absolute addressing. Without the cross compiler the test fails here;
    // it is not skipped.
    ASSERT_EQ(std::system(("mips-linux-gnu-gcc -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -G0 -O1 -c '" +
                           (folder / "mod.c").string() + "' -o '" + object + "'")
                              .c_str()),
              0);
    // `ELF_TO_MOD_SYMBOLS` is a string literal set by the build, joined here with its neighbours.
    // The tool gets the object and the paths of the symbol file and the binary to write.
    ASSERT_EQ(std::system(("'" ELF_TO_MOD_SYMBOLS "' '" + object + "' '" + (mod / "mod_syms.bin").string() + "' '" +
                           (mod / "mod_binary.bin").string() + "'")
                              .c_str()),
              0);
    // The game id must be the one registered with the context and set on the game entry below.
    std::ofstream(mod / "mod.json") << R"({"game_id":"hm","id":"placed","display_name":"P","version":"1.0.0",)"
                                       R"("authors":["a"],"minimum_kiln_version":"0.1.0"})";
    // A mod's binary is its object linked at the mod's own addresses: link it where the tool put the
    // sections and write the linked bytes over the tool's raw ones.
    N64Kiln::SymbolContext own;
    std::vector<uint8_t> binary = file_bytes(mod / "mod_binary.bin");
    {
        const std::vector<uint8_t> syms = file_bytes(mod / "mod_syms.bin");
        ::testing::internal::CaptureStdout();
        const auto read = N64Kiln::read_mod_symbol_file(syms, binary, {}, own);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(read, N64Kiln::ModSymbolsResult::Ok);
        // The rest of the test reaches the sections by index, so their number is settled first.
        ASSERT_EQ(own.sections.size(), 3u);  // .text, .data, .bss in the object's order
    }
    const auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", v);
        return std::string(text);
    };
    // Links the object with its three sections at the given addresses; returns the linked .text and .data.
    const auto link = [&](const std::vector<uint32_t>& at, std::vector<uint8_t>& text, std::vector<uint8_t>& data) {
        // The commands are joined with `&&`, so a failing step makes the whole call return false
        // and leaves `text` and `data` as they were. `-e 0` gives the linker an entry address, as
        // the mod has no start symbol, and `objcopy -j` writes the raw bytes of a single section.
        const std::string linked = (folder / "linked.elf").string();
        const std::string command =
            "mips-linux-gnu-ld -nostdlib -e 0 --section-start=.text=" + hex(at[0]) +
            " --section-start=.data=" + hex(at[1]) + " --section-start=.bss=" + hex(at[2]) + " '" + object + "' -o '" +
            linked + "' && mips-linux-gnu-objcopy -O binary -j .text '" + linked + "' '" +
            (folder / "text.bin").string() + "' && mips-linux-gnu-objcopy -O binary -j .data '" + linked + "' '" +
            (folder / "data.bin").string() + "'";
        if (std::system(command.c_str()) != 0) return false;
        text = file_bytes(folder / "text.bin");
        data = file_bytes(folder / "data.bin");
        return true;
    };
    std::vector<uint8_t> own_text;
    std::vector<uint8_t> own_data;
    // Placement adds only the distance a section moved, so each address word in the binary must
    // already be complete for the mod's own addresses.
    ASSERT_TRUE(link({own.sections[0].vram, own.sections[1].vram, own.sections[2].vram}, own_text, own_data));
    // The sizes must match before the copies below, which write over the binary in place and would
    // otherwise run into other bytes. The .bss has no bytes to copy.
    ASSERT_EQ(own_text.size(), own.sections[0].size);
    ASSERT_EQ(own_data.size(), own.sections[1].size);
    std::copy(own_text.begin(), own_text.end(), binary.begin() + own.sections[0].file_offset);
    std::copy(own_data.begin(), own_data.end(), binary.begin() + own.sections[1].file_offset);
    std::ofstream(mod / "mod_binary.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));

    Placing context;
    context.register_mod_game("hm");
    std::string error;
    ASSERT_EQ(context.open_mod(mod, error, {}, true), ModOpenError::Good) << error;
    TestRdram rdram;
    uint32_t bytes = 0;
    std::string detail;
    ::testing::internal::CaptureStdout();
    // Called directly, outside a load, so the outcome of placing can be looked at on its own.
    const CodeModLoadError placed =
        context.place_mod_code(rdram, {}, context.opened_mods[0], 0x81000000, true, bytes, detail);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(placed, CodeModLoadError::Good) << detail << printed;
    const ModHandle& handle = context.opened_mods[0];
    const N64Kiln::SymbolContext& symbols = *handle.code_context;
    EXPECT_TRUE(handle.exports_by_name.contains("mod_entry"));

    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
    // The second link uses the addresses placement chose, so the expected words come from the
    // linker and not from the arithmetic under test.
    ASSERT_TRUE(link(handle.section_addresses, text, data));
    size_t words = 0;
    for (const N64Kiln::Reloc& reloc : symbols.sections[1].relocs) {
        if (reloc.type != N64Kiln::RelocType::R_MIPS_32) continue;
        const uint32_t offset = reloc.vram - symbols.sections[1].vram;
        // Guards the four byte reads below, which index `data` without a check.
        ASSERT_LE(offset + 4, data.size());
        // The linked bytes are big-endian, so the first one is the highest.
        const uint32_t expected = (uint32_t{data[offset]} << 24) | (uint32_t{data[offset + 1]} << 16) |
                                  (uint32_t{data[offset + 2]} << 8) | data[offset + 3];
        EXPECT_EQ(read32(rdram, handle.section_addresses[1] + offset), expected) << "word at .data+" << offset;
        ++words;
    }
    // One word for each of the three pointers; without this count the loop would also pass with no
    // relocations at all.
    EXPECT_EQ(words, 3u);
    // Everything else of the data is copied as it is, and the code as the linker left it at the mod's
    // own addresses (its other relocations are the recompiler's).
    for (size_t offset = 0; offset + 4 <= data.size(); offset += 4) {
        // Goes over the whole section, so a word that should have stayed, such as the numbers in
        // `table`, shows up if it was moved.
        const uint32_t linked = (uint32_t{data[offset]} << 24) | (uint32_t{data[offset + 1]} << 16) |
                                (uint32_t{data[offset + 2]} << 8) | data[offset + 3];
        EXPECT_EQ(read32(rdram, handle.section_addresses[1] + static_cast<uint32_t>(offset)), linked) << offset;
    }
    for (size_t i = 0; i < own_text.size(); ++i) {
        // Compared with `own_text` and not with `text`, since placement leaves instructions
        // unrelocated. `ASSERT` stops at the first difference instead of reporting one for every
        // byte.
        ASSERT_EQ(read8(rdram, handle.section_addresses[0] + static_cast<uint32_t>(i)), own_text[i]) << i;
    }
    EXPECT_EQ(bytes, handle.section_addresses[2] + 0x410 - 0x81000000);  // .bss: 4 bytes, aligned, then the gap

    // A whole load places the mod the same way and compiles its code.
    context.apply_saved_mod_list();
    // Must not be lower than the manifest's minimum of 0.1.0, or `activate_mod` refuses the mod
    // with `NeedsNewerProject`.
    set_project_version(Version{0, 1, 11, ""});
    GameEntry game{};
    game.mod_game_id = "hm";
    int32_t ram_used = -1;
    ::testing::internal::CaptureStdout();
    // Loads at the same address as before. Placing copies the image again before it relocates, so
    // the words moved the first time are not moved twice.
    const std::vector<ModLoadErrorDetails> errors = context.load_mods(game, "", rdram, 0x81000000, ram_used);
    ::testing::internal::GetCapturedStdout();
    // The message is only evaluated when the check fails, and then `errors` has a first element.
    EXPECT_TRUE(errors.empty()) << errors[0].error_param;
    context.unload_mods();
}

}  // namespace
}  // namespace kiln::mods
