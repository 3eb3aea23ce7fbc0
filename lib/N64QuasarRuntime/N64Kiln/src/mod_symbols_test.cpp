/*
 * Checks the mod symbol reader from two sides. Most tests describe a file with the SymbolFile
 * builder, serialize it with build() and pass the bytes to read(), which returns the result code,
 * the printed text and the context together. The rejection table pins both the code and the exact
 * message for each kind of bad file, and the tests after it cover what good files turn into. The
 * last read test does not use the builder: it compiles a C source for MIPS, converts the object
 * with the external tool, and compares the context with what readelf says about the same object.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value least significant byte first, the order the reader expects: 0x1000 becomes 00
// 10 00 00.
void put(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct FunctionRecord {
    uint32_t section_offset;
    uint32_t size;
};
// Mirrors a 16-byte relocation record. For import and event targets, target_value is the symbol's
// record position; for sections it is an offset into the target.
struct RelocRecord {
    uint32_t section_offset;
    uint8_t type;
    uint32_t target_value;
    uint32_t target_vrom;
};
// The defaults describe a section that is accepted as it stands: no flags, and 0x100 bytes at file
// offset 0, well inside the 0x1000-byte binary that read() supplies. A test overrides just the
// field it is about.
struct SectionRecord {
    uint32_t flags = 0;
    uint32_t file_offset = 0;
    uint32_t vram = 0x80000000;
    uint32_t size = 0x100;
    uint32_t bss_size = 0;
    std::vector<FunctionRecord> functions;
    std::vector<RelocRecord> relocs;
};
// A place in the string data, not the text itself; tests can also fill it by hand with bounds that
// lie outside.
struct Name {
    uint32_t start;
    uint32_t size;
};

// Writes symbol files field by field, so each test states only what it is about.
struct SymbolFile {
    uint32_t version = 1;
    std::string strings;
    std::vector<SectionRecord> sections;
    std::vector<Name> dependencies;
    // The number beside each name is the position of a dependency record, counted with repeats,
    // not an index into the distinct names.
    std::vector<std::pair<Name, uint32_t>> imports;
    std::vector<std::pair<Name, uint32_t>> dependency_events;
    std::vector<FunctionReplacement> replacements;
    std::vector<std::pair<uint32_t, Name>> exports;
    // First the position of a dependency event record, then the function index, in the order they
    // are written.
    std::vector<std::pair<uint32_t, uint32_t>> callbacks;
    std::vector<Name> events;
    std::vector<FunctionHook> hooks;
    // Counts written instead of the real ones, for files that lie about their size.
    std::optional<uint32_t> section_count;
    // Overrides the size in the header only; the string bytes that follow are still the real ones.
    std::optional<uint32_t> string_size;

    // Adds the text to the string data and returns where it went. Nothing separates the texts: on
    // an empty file, name("dep") gives {0, 3} and the next name starts at 3. Calling it twice with
    // equal text stores it twice, so a test that wants two records to share one name keeps the
    // returned value.
    Name name(const std::string& text) {
        const Name result{static_cast<uint32_t>(strings.size()), static_cast<uint32_t>(text.size())};
        strings += text;
        return result;
    }

    // Serializes the members in exactly the order in which the reader walks them; a change to the
    // table order or to a record has to be made on both sides. The object is not modified, so one
    // description can be built again, for instance to be read against another binary.
    Bytes build() const {
        // Padding is done on a copy, as the reader demands a string size divisible by 4. The name
        // bounds handed out earlier stay right because bytes are only added at the end.
        std::string padded = strings;
        while (padded.size() % 4) padded.push_back('\0');
        Bytes out{'N', '6', '4', 'K', 'S', 'Y', 'M', 'S'};
        put(out, version);
        put(out, section_count.value_or(static_cast<uint32_t>(sections.size())));
        // The order of this list is the order of the header's counts; swapping two would make the
        // reader take one table for another.
        for (size_t count : {dependencies.size(), imports.size(), dependency_events.size(), replacements.size(),
                             exports.size(), callbacks.size(), events.size(), hooks.size()}) {
            put(out, static_cast<uint32_t>(count));
        }
        put(out, string_size.value_or(static_cast<uint32_t>(padded.size())));
        out.insert(out.end(), padded.begin(), padded.end());
        for (const SectionRecord& s : sections) {
            for (uint32_t v : {s.flags, s.file_offset, s.vram, s.size, s.bss_size}) put(out, v);
            put(out, static_cast<uint32_t>(s.functions.size()));
            put(out, static_cast<uint32_t>(s.relocs.size()));
            // Functions and relocations follow their own section's header directly, before the
            // next section begins.
            for (const FunctionRecord& f : s.functions) put(out, f.section_offset), put(out, f.size);
            for (const RelocRecord& r : s.relocs) {
                put(out, r.section_offset);
                // The type takes one byte and three zero bytes fill up the word, which keeps the
                // record at 16 bytes.
                out.insert(out.end(), {r.type, 0, 0, 0});
                put(out, r.target_value);
                put(out, r.target_vrom);
            }
        }
        // The reader takes the name from the second and third words and does not look at the
        // first, so zero is written there.
        for (const Name& n : dependencies) put(out, 0), put(out, n.start), put(out, n.size);
        for (const auto& [n, dep] : imports) put(out, n.start), put(out, n.size), put(out, dep);
        for (const auto& [n, dep] : dependency_events) put(out, n.start), put(out, n.size), put(out, dep);
        for (const auto& r : replacements) {
            for (uint32_t v : {r.function_index, r.original_section_vrom, r.original_vram, r.flags}) put(out, v);
        }
        for (const auto& [f, n] : exports) put(out, f), put(out, n.start), put(out, n.size);
        for (const auto& [e, f] : callbacks) put(out, e), put(out, f);
        for (const Name& n : events) put(out, n.start), put(out, n.size);
        for (const auto& h : hooks) {
            for (uint32_t v : {h.function_index, h.original_section_vrom, h.original_vram, h.flags}) put(out, v);
        }
        return out;
    }
};

// Game sections by vrom: relocations may target 0x1000, which is section 0, or 0x20000, which is
// section 1. Other vroms with bit 31 clear are unknown to the reader in these tests.
const OriginalSectionMap kGameSections{{0x1000, 0}, {0x20000, 1}};

struct Read {
    ModSymbolsResult result;
    std::string printed;
    SymbolContext context;
};

// Runs the reader on a context that already holds a dependency, so a reader that failed to reset
// it would be noticed both on success and on failure. Standard output is captured around the call
// alone, so r.printed holds just the reader's messages.
Read read(const Bytes& file, const Bytes& binary = Bytes(0x1000)) {
    Read r;
    r.context.dependencies.push_back("left over from an earlier mod");
    testing::internal::CaptureStdout();
    r.result = read_mod_symbol_file(file, binary, kGameSections, r.context);
    r.printed = testing::internal::GetCapturedStdout();
    return r;
}

// The dependency planted by read() makes this false unless the reader has cleared the context.
bool is_empty(const SymbolContext& c) {
    return c.sections.empty() && c.functions.empty() && c.functions_by_vram.empty() && c.dependencies.empty() &&
           c.imports.empty() && c.exports.empty() && c.events.empty() && c.hooks.empty() && c.replacements.empty() &&
           c.callbacks.empty() && c.symbols_by_name.empty();
}

// One row per way to refuse a file. An empty expected text is a requirement too: those files must
// fail silently.
TEST(ModSymbolFile, RejectedFiles) {
    struct Row {
        const char* name;
        Bytes file;
        ModSymbolsResult expected;
        std::string printed;  // exact stdout
    };
    std::vector<Row> rows;
    // The magic is complete, but the version word lacks its last byte, which is reported as a bad
    // magic rather than a bad version.
    rows.push_back(
        {"eleven bytes", Bytes{'N', '6', '4', 'K', 'S', 'Y', 'M', 'S', 1, 0, 0}, ModSymbolsResult::BadMagic, ""});
    rows.push_back({"absent", Bytes{}, ModSymbolsResult::BadMagic, ""});
    {
        SymbolFile f;
        f.version = 2;
        rows.push_back({"version 2", f.build(), ModSymbolsResult::BadVersion, ""});
    }
    {
        Bytes file = SymbolFile{}.build();
        // With zero counts the file is just its 52-byte header, so the reader finishes at 52 while
        // the file has 53 bytes.
        file.push_back(0);
        rows.push_back({"one byte after the last table", file, ModSymbolsResult::Corrupt, ""});
    }
    {
        Bytes file = SymbolFile{}.build();
        // Forty bytes are enough for the magic and version to pass, but not for the 52-byte
        // header.
        file.resize(40);
        rows.push_back({"shorter than the header", file, ModSymbolsResult::Corrupt, ""});
    }
    {
        SymbolFile f;
        f.string_size = 6;
        rows.push_back({"string data size not a multiple of 4", f.build(), ModSymbolsResult::Corrupt,
                        "String data size of 6 is not a multiple of 4\n"});
    }
    {
        SymbolFile f;
        // Divisible by 4, so the earlier check passes and the comparison with the bytes behind the
        // header has to refuse it.
        f.string_size = 1024;
        rows.push_back({"string data past the end", f.build(), ModSymbolsResult::Corrupt, ""});
    }
    {
        // A few bytes that claim four billion sections: refused without sizing anything from the count.
        SymbolFile f;
        f.section_count = 0xFFFFFFFF;
        rows.push_back({"huge section count", f.build(), ModSymbolsResult::Corrupt, ""});
    }
    {
        SymbolFile f;
        // Bit 0 alone asks for a fixed address; the next row sets bit 1 alone. Either bit without
        // the other is refused, each with its own message.
        f.sections.push_back({.flags = 1});
        rows.push_back({"fixed address only", f.build(), ModSymbolsResult::Corrupt,
                        "Fixed address sections that aren't globally loaded aren't currently supported\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.flags = 2});
        rows.push_back({"globally loaded only", f.build(), ModSymbolsResult::Corrupt,
                        "A globally loaded section must have a fixed address\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.functions = {{0, 6}}});
        rows.push_back({"function size 6", f.build(), ModSymbolsResult::Corrupt,
                        "Function 0 in section 0 size is not a multiple of 4\n"});
    }
    {
        SymbolFile f;
        // The function's own offset and size are aligned; the sum 2 + 0 in the file is not.
        f.sections.push_back({.file_offset = 2, .functions = {{0, 4}}});
        rows.push_back({"function offset 2", f.build(), ModSymbolsResult::Corrupt,
                        "Function 0 in section 0 file offset is not a multiple of 4\n"});
    }
    {
        SymbolFile f;
        // The size is a multiple of 4, so only the bounds check can refuse it. 8 + 0xFFFFFFFC
        // wraps to 4 in 32 bits, which would pass as inside 0x10 bytes; the 64-bit sum does not
        // wrap.
        f.sections.push_back({.size = 0x10, .functions = {{8, 0xFFFFFFFC}}});
        rows.push_back({"function reaching outside its section", f.build(), ModSymbolsResult::Corrupt,
                        "Function 0 in section 0 extends beyond the section's size of 16\n"});
    }
    {
        SymbolFile f;
        // A relocation covers four bytes, so 0xC is the last valid offset in a section of 0x10
        // bytes.
        f.sections.push_back({.size = 0x10, .relocs = {{0x10, 2, 0, 0x80000000}}});
        rows.push_back({"reloc outside its section", f.build(), ModSymbolsResult::Corrupt,
                        "Reloc 0 in section 0 is at offset 0x10, outside the section's size of 0x10\n"});
    }
    {
        SymbolFile f;
        f.sections.resize(3);
        // Three sections have the indices 0 to 2, so 3 is the first one out of range.
        f.sections[1].relocs = {{0, 4, 0, 0x80000003}};
        rows.push_back({"reloc to local section 3 of 3", f.build(), ModSymbolsResult::Corrupt,
                        "Reloc 0 in section 1 references local section 3, but only 3 exist\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.relocs = {{0, 5, 0, 0x00ABCDE0}}});
        rows.push_back({"reloc to an unknown game section", f.build(), ModSymbolsResult::Corrupt,
                        "Reloc 0 in section 0 has a target section vrom (00ABCDE0) that doesn't match any original "
                        "section\n"});
    }
    {
        SymbolFile f;
        // The import is only found missing after all tables are read, since relocations come
        // before imports in the file.
        f.sections.push_back({.relocs = {{0, 4, 0, 0xFFFFFFFE}}});
        rows.push_back({"reloc to a missing import", f.build(), ModSymbolsResult::Corrupt,
                        "Reloc 0 in section 0 references import 0, but only 0 imports were specified\n"});
    }
    {
        SymbolFile f;
        // One event exists, at position 0, so position 1 is just past the end.
        f.sections.push_back({.relocs = {{0, 4, 1, 0xFFFFFFFD}}});
        f.events.push_back(f.name("ev"));
        rows.push_back({"reloc to a missing event", f.build(), ModSymbolsResult::Corrupt,
                        "Reloc 0 in section 0 references event 1, but only 1 events were specified\n"});
    }
    {
        SymbolFile f;
        f.name("abcd");
        f.dependencies.push_back({0xFFFFFFF0, 0x20});
        rows.push_back({"name bounds that would wrap", f.build(), ModSymbolsResult::Corrupt,
                        "Dependency 0 has a name start of 4294967280 and size of 32, which extend beyond the string "
                        "data's total size of 4\n"});
    }
    {
        SymbolFile f;
        // The export records use function 3, the last of four, and the message names both exports
        // in file order.
        f.sections.push_back({.functions = {{0, 4}, {4, 4}, {8, 4}, {12, 4}}});
        f.exports.push_back({3, f.name("first")});
        f.exports.push_back({3, f.name("second")});
        rows.push_back({"function exported twice", f.build(), ModSymbolsResult::Corrupt,
                        "Function 3 is exported twice (first and second)\n"});
    }
    {
        SymbolFile f;
        const Name dep = f.name("dep");
        // Two records of the same name make a single entry, but the limit in the message is 2, the
        // number of records. Position 2 is the first invalid one.
        f.dependencies = {dep, dep};
        f.imports.push_back({f.name("imp"), 2});
        rows.push_back({"import past the dependency records", f.build(), ModSymbolsResult::Corrupt,
                        "Import 0 belongs to dependency 2, but only 2 dependencies were specified\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.functions = {{0, 4}}});
        f.dependencies = {f.name("dep")};
        f.dependency_events.push_back({f.name("on_start"), 0});
        // This event names dependency 1 while only 0 exists. That alone is tolerated; the file
        // fails because the callback below is connected to it.
        f.dependency_events.push_back({f.name("orphan"), 1});
        f.callbacks.push_back({1, 0});
        rows.push_back({"callback of an event of a missing dependency", f.build(), ModSymbolsResult::Corrupt,
                        "Callback 0 is connected to dependency event 1, whose dependency was not specified\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.functions = {{0, 4}}});
        f.replacements.push_back({1, 0x1000, 0x80001000, 0});
        rows.push_back({"replacement of a missing function", f.build(), ModSymbolsResult::Corrupt,
                        "Replacement 0 uses function 1, but only 1 functions were specified\n"});
    }
    {
        SymbolFile f;
        f.hooks.push_back({0, 0x1000, 0x80001000, 1});
        rows.push_back({"hook with a missing function", f.build(), ModSymbolsResult::Corrupt,
                        "Hook 0 uses function 0, but only 0 functions were specified\n"});
    }
    {
        SymbolFile f;
        f.sections.push_back({.functions = {{0, 4}}});
        f.callbacks.push_back({0, 0});
        rows.push_back(
            {"callback of a missing dependency event", f.build(), ModSymbolsResult::Corrupt,
             "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"});
    }
    {
        SymbolFile f;
        // The tables themselves are consistent, but 0xF00 + 0x200 = 0x1100 lies beyond the 0x1000
        // bytes of the default binary, hence the different result code.
        f.sections.push_back({.file_offset = 0xF00, .size = 0x200});
        rows.push_back({"section reaching past the binary", f.build(), ModSymbolsResult::CodeOutOfBounds, ""});
    }
    // Each row is checked for code, output and an emptied context; the row's name is attached so
    // that a failure can be traced to its case.
    for (const Row& row : rows) {
        const Read r = read(row.file);
        EXPECT_EQ(r.result, row.expected) << row.name;
        EXPECT_EQ(r.printed, row.printed) << row.name;
        EXPECT_TRUE(is_empty(r.context)) << row.name << ": a failed read leaves the context empty";
    }
}

// A bare header with zero counts and no strings is a valid file, and reading it still removes what
// the context held before.
TEST(ModSymbolFile, EmptyFileReadsAsAnEmptyMod) {
    const Read r = read(SymbolFile{}.build());
    EXPECT_EQ(r.result, ModSymbolsResult::Ok);
    EXPECT_EQ(r.printed, "");
    EXPECT_TRUE(is_empty(r.context));
}

TEST(ModSymbolFile, SectionFlagsAndNames) {
    SymbolFile f;
    f.name("mod_section_9");  // the names never come from the string data
    // Flags 0 and 3 are the two accepted combinations of the low bits; the third section shows
    // that flags do not carry over from its neighbour.
    f.sections = {{.flags = 0}, {.flags = 3}, {.flags = 0}};
    const Read r = read(f.build());
    ASSERT_EQ(r.result, ModSymbolsResult::Ok) << r.printed;
    ASSERT_EQ(r.context.sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.context.sections[i].name, "mod_section_" + std::to_string(i));
        EXPECT_TRUE(r.context.sections[i].relocatable);
    }
    EXPECT_FALSE(r.context.sections[0].fixed_address);
    EXPECT_TRUE(r.context.sections[1].fixed_address);
    EXPECT_TRUE(r.context.sections[1].globally_loaded);
}

// One relocation for each kind of target, deliberately out of address order in the file, so that
// both the decoding and the sorting are checked.
TEST(ModSymbolFile, RelocationTargets) {
    SymbolFile f;
    SectionRecord s0{.vram = 0x80100000};
    s0.relocs = {
        {0x20, 2, 0x44, 0xFFFF0002},  // bits 16-30 ignored: local section 2
        {0x08, 4, 5, 0xFFFFFFFE},     // import 5
        {0x10, 6, 0, 0xFFFFFFFD},     // event 0
        {0x0C, 5, 0x30, 0x20000},     // game section 1
    };
    // Three sections are needed because the first relocation targets local section 2.
    f.sections = {s0, {}, {}};
    f.sections[2].vram = 0x80200000;
    const Name dep = f.name("dep");
    f.dependencies.push_back(dep);
    // Six imports make position 5, used above, the last valid one.
    for (int i = 0; i < 6; ++i) f.imports.push_back({f.name("imp" + std::to_string(i)), 0});
    f.events.push_back(f.name("ev"));
    const Read r = read(f.build());
    ASSERT_EQ(r.result, ModSymbolsResult::Ok) << r.printed;
    const auto& relocs = r.context.sections[0].relocs;
    ASSERT_EQ(relocs.size(), 4u);
    // Ordered by address whatever the file's order.
    EXPECT_EQ(relocs[0].vram, 0x80100008u);
    // Offset 0x08 is the lowest, so the import relocation comes first; 0x0C, 0x10 and 0x20 follow.
    // For an import the target value becomes the symbol index and the section offset stays 0.
    EXPECT_EQ(relocs[0].target_section, import_section_index);
    EXPECT_EQ(relocs[0].symbol_index, 5u);
    EXPECT_EQ(relocs[0].target_section_offset, 0u);
    EXPECT_TRUE(relocs[0].is_reference);
    EXPECT_EQ(relocs[0].type, RelocType::R_MIPS_26);
    EXPECT_EQ(relocs[1].vram, 0x8010000Cu);
    EXPECT_EQ(relocs[1].target_section, 1u);
    EXPECT_EQ(relocs[1].target_section_offset, 0x30u);
    EXPECT_TRUE(relocs[1].is_reference);
    EXPECT_EQ(relocs[2].target_section, event_section_index);
    EXPECT_EQ(relocs[2].symbol_index, 0u);
    EXPECT_EQ(relocs[3].vram, 0x80100020u);
    EXPECT_EQ(relocs[3].target_section, 2u);
    EXPECT_EQ(relocs[3].target_section_offset, 0x44u);
    // The mod's own section is the one target of the four that is not a reference.
    EXPECT_FALSE(relocs[3].is_reference);
}

// Follows one file with all kinds of records through to the context, including repeats, an ignored
// dependency event and a section that ends exactly where the binary does.
TEST(ModSymbolFile, FunctionsWordsAndLinks) {
    SymbolFile f;
    // Neither the section nor its functions are aligned by themselves, but the sums are: 2 + 2 = 4
    // and 2 + 10 = 12 in the file.
    f.sections.push_back({.file_offset = 2, .vram = 0x80400000, .size = 0x20, .functions = {{2, 8}, {10, 4}}});
    f.sections.push_back({.file_offset = 0x20, .vram = 0x80400004, .size = 4, .functions = {{0, 4}}});
    const Name a = f.name("moda");
    const Name b = f.name("modb");
    f.dependencies = {a, b, a};
    // Dependency 1 is modb. Both imports carry the same name, and each is expected to keep an
    // entry of its own.
    f.imports.push_back({f.name("fa"), 1});
    f.imports.push_back({f.name("fa"), 1});
    f.dependency_events.push_back({f.name("on_start"), 0});
    f.dependency_events.push_back({f.name("on_start"), 0});  // adds nothing
    f.dependency_events.push_back({f.name("skipped"), 7});   // dependency out of range: ignored
    f.replacements.push_back({2, 0x1000, 0x80001234, 1});
    f.exports.push_back({1, f.name("exported")});
    f.callbacks.push_back({0, 2});
    f.events.push_back(f.name("ev_a"));
    f.events.push_back(f.name("ev_a"));
    f.hooks.push_back({0, 0x20000, 0x80005678, 1});
    Bytes binary(0x24);
    // Each byte holds its own offset, so a copied word shows directly which part of the binary it
    // came from.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i);

    const Read r = read(f.build(), binary);
    ASSERT_EQ(r.result, ModSymbolsResult::Ok) << r.printed;
    const SymbolContext& c = r.context;
    ASSERT_EQ(c.functions.size(), 3u);
    EXPECT_EQ(c.functions[0].vram, 0x80400002u);
    EXPECT_EQ(c.functions[0].file_offset, 4u);
    // Bytes kept in file order: the bytes 4 5 6 7 read as a little-endian word.
    EXPECT_EQ(c.functions[0].words, (std::vector<uint32_t>{0x07060504, 0x0B0A0908}));
    EXPECT_EQ(c.functions[1].name, "exported");
    EXPECT_EQ(c.functions[2].section_index, 1u);
    // The function ending exactly at the binary's end is accepted.
    EXPECT_EQ(c.functions[2].words, (std::vector<uint32_t>{0x23222120}));
    // The address is 0x80400004 + 0, and the index 2 counts on from the first section's two
    // functions.
    EXPECT_EQ(c.functions_by_vram.at(0x80400004u), (std::vector<size_t>{2}));
    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"moda", "modb"}));
    EXPECT_EQ(c.imports.size(), 2u);
    // The outer index is the dependency's entry, 1 for modb; the lookup by name leads to the later
    // of the two equal imports.
    EXPECT_EQ(c.imports_by_name[1].at("fa"), 1u);
    EXPECT_EQ(c.dependency_events.size(), 1u);
    EXPECT_EQ(c.exports, (std::vector<uint64_t>{1}));
    ASSERT_EQ(c.callbacks.size(), 1u);
    EXPECT_EQ(c.callbacks[0].function_index, 2u);
    EXPECT_EQ(c.events.size(), 2u);
    // Both events named ev_a are kept, but the name finds the second one, index 1.
    EXPECT_EQ(c.symbols_by_name.at("ev_a"), (std::pair<uint16_t, uint64_t>{event_section_index, 1}));
    ASSERT_EQ(c.replacements.size(), 1u);
    EXPECT_EQ(c.replacements[0].original_vram, 0x80001234u);
    ASSERT_EQ(c.hooks.size(), 1u);
    EXPECT_EQ(c.hooks[0].original_section_vrom, 0x20000u);

    // One byte less leaves 0x23, while the second section needs 0x20 + 4 = 0x24.
    binary.pop_back();
    const Read short_binary = read(f.build(), binary);
    EXPECT_EQ(short_binary.result, ModSymbolsResult::CodeOutOfBounds);
    EXPECT_TRUE(is_empty(short_binary.context));
}

// Record positions and entries drift apart as soon as a name repeats, so using a position directly
// as an index would bind to the wrong mod or run past the end. The records moda, moda, modb must
// map to the entries 0, 0, 1.
TEST(ModSymbolFile, RepeatedRecordsBindToTheEntriesTheyName) {
    SymbolFile f;
    f.sections.push_back({.functions = {{0, 4}, {4, 4}, {8, 4}}});
    const Name a = f.name("moda");
    const Name b = f.name("modb");
    f.dependencies = {a, a, b};
    // Taken directly as an index into the two distinct names, position 1 would give modb, and
    // position 2 in the next import would be out of range.
    f.imports.push_back({f.name("from_a"), 1});  // the second record of moda
    f.imports.push_back({f.name("from_b"), 2});
    const Name on_start = f.name("on_start");
    f.dependency_events.push_back({on_start, 0});
    f.dependency_events.push_back({on_start, 1});  // the same event of moda again
    f.dependency_events.push_back({f.name("on_end"), 2});
    // Event records 0 and 1 share one entry and record 2 has the next. The callbacks use the
    // positions out of order, so the expected events are on_start, on_end and on_start again.
    f.callbacks.push_back({1, 0});
    f.callbacks.push_back({2, 1});
    f.callbacks.push_back({0, 2});

    const Read r = read(f.build());
    ASSERT_EQ(r.result, ModSymbolsResult::Ok) << r.printed;
    const SymbolContext& c = r.context;
    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"moda", "modb"}));
    ASSERT_EQ(c.imports.size(), 2u);
    EXPECT_EQ(c.dependencies[c.imports[0].dependency_index], "moda");
    EXPECT_EQ(c.dependencies[c.imports[1].dependency_index], "modb");
    ASSERT_EQ(c.callbacks.size(), 3u);
    // Follows a callback through its event to the dependency's name, so the checks compare names
    // rather than indices.
    const auto event_of = [&](size_t callback) {
        const DependencyEvent& event = c.dependency_events.at(c.callbacks[callback].dependency_event_index);
        return c.dependencies[event.dependency_index] + "." + event.event_name;
    };
    EXPECT_EQ(event_of(0), "moda.on_start");
    EXPECT_EQ(event_of(1), "modb.on_end");
    EXPECT_EQ(event_of(2), "moda.on_start");
}

// Two sections occupy the same vram but different parts of the file. Both functions must stay
// reachable from the address, the earlier one first.
TEST(ModSymbolFile, FunctionsAtOneAddressKeepFileOrder) {
    SymbolFile f;
    f.sections.push_back({.vram = 0x80500000, .functions = {{0, 4}}});
    f.sections.push_back({.file_offset = 0x100, .vram = 0x80500000, .functions = {{0, 4}}});
    const Read r = read(f.build());
    ASSERT_EQ(r.result, ModSymbolsResult::Ok) << r.printed;
    EXPECT_EQ(r.context.functions_by_vram.at(0x80500000u), (std::vector<size_t>{0, 1}));
}

// Returns what the command writes to standard output; a command that cannot be started gives an
// empty string, and the exit status is not passed on.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// A file that cannot be opened comes back empty, which the symbol reader would then refuse as
// BadMagic.
Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What readelf shows of an object: sections by index, relocations per section, function symbols.
struct ReadelfView {
    struct Reloc {
        uint32_t offset;
        std::string type;
        std::string symbol;
    };
    struct Symbol {
        uint32_t value;
        uint32_t size;
        std::string type, bind, ndx, name;
    };
    std::map<int, std::pair<std::string, std::string>> sections;  // index -> name, type
    std::map<std::string, std::vector<Reloc>> relocs;             // ".text" -> relocations
    std::vector<Symbol> symbols;
};

// Goes through the listing line by line and uses the headings to know which table it is in. Until
// the first relocation or symbol heading, lines with brackets are taken as sections; after that,
// rows are split into columns according to the current table.
ReadelfView parse_readelf(const std::string& text) {
    ReadelfView view;
    std::istringstream lines(text);
    std::string line;
    std::string reloc_section;
    bool in_symbols = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("Relocation section '.rel")) {
            // The prefix up to and including ".rel" is 24 characters, so what remains before the
            // closing quote is the name of the section being relocated: ".rel.text" becomes
            // ".text".
            reloc_section = line.substr(24, line.find('\'', 24) - 24);
            in_symbols = false;
            continue;
        }
        if (line.starts_with("Symbol table")) {
            reloc_section.clear();
            in_symbols = true;
            continue;
        }
        std::istringstream fields(line);
        if (const size_t open = line.find('[');
            open != std::string::npos && line.find(']') != std::string::npos && !in_symbols && reloc_section.empty()) {
            std::istringstream header(line.substr(line.find(']') + 1));
            std::string name, type;
            header >> name >> type;
            try {
                // The column heading "[Nr]" has brackets as well; stoi throws on it and the line
                // is dropped by the catch.
                view.sections[std::stoi(line.substr(open + 1))] = {name, type};
            } catch (...) {}
            continue;
        }
        if (!reloc_section.empty()) {
            std::string offset, info, type, value, symbol;
            // Column headings and blank lines fail this test, because their third field is missing
            // or is not a relocation type. Offsets are hexadecimal.
            if (fields >> offset >> info >> type >> value >> symbol && type.starts_with("R_MIPS")) {
                view.relocs[reloc_section].push_back(
                    {static_cast<uint32_t>(std::stoul(offset, nullptr, 16)), type, symbol});
            }
        } else if (in_symbols) {
            std::string num, value, size, type, bind, vis, ndx, name;
            // Only functions are kept, so data symbols such as counter never reach the view. The
            // value is hexadecimal, while the size is read as decimal.
            if (fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name && type == "FUNC") {
                view.symbols.push_back({static_cast<uint32_t>(std::stoul(value, nullptr, 16)),
                                        static_cast<uint32_t>(std::stoul(size)), type, bind, ndx, name});
            }
        }
    }
    return view;
}

// Uses readelf as an independent witness: relocations, function sizes and export names must agree
// with the object that the symbol file was made from. It needs the MIPS cross tools on the path
// and the converter named by ELF_TO_MOD_SYMBOLS.
TEST(ModSymbolFile, CrossCompiledObjectReadsBackAsReadelfShows) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("mod_symbols_elf_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the compiler opens the file. The source mixes a static function, imports, initialized data,
    // zeroed data and a function pointer to obtain different relocation types and targets.
    std::ofstream(folder / "mod.c") << R"(
extern int imported_function(int);
extern void other_import(void);
int counter;
int table[4] = {1, 2, 3, 4};
static __attribute__((noinline)) int helper(int x) { return x * 3 + table[x & 3]; }
int mod_entry(int x) { counter += helper(x); other_import(); return imported_function(counter); }
int second_entry(void) { return helper(counter) + imported_function(2); }
int (*pointer)(int) = mod_entry;
)";
    const std::string object = (folder / "mod.o").string();
    // Without position-independent code, abicalls or small-data addressing, the compiler uses the
    // plain absolute relocations listed in type_numbers below, not ones that go through a global
    // offset table or the gp register.
    ASSERT_EQ(std::system(("mips-linux-gnu-gcc -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -G0 -O1 -c '" +
                           (folder / "mod.c").string() + "' -o '" + object + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("'" ELF_TO_MOD_SYMBOLS "' '" + object + "' '" + (folder / "mod_syms.bin").string() + "' '" +
                           (folder / "mod_binary.bin").string() + "'")
                              .c_str()),
              0);
    const ReadelfView view = parse_readelf(run("mips-linux-gnu-readelf -W -S -r -s '" + object + "'"));
    const Bytes symbols = file_bytes(folder / "mod_syms.bin");
    const Bytes binary = file_bytes(folder / "mod_binary.bin");
    // Everything needed has been read into memory by now, so the folder can go before the checks
    // begin.
    fs::remove_all(folder);

    SymbolContext context;
    testing::internal::CaptureStdout();
    // The map of game sections is empty because the object refers only to itself and to imports; a
    // relocation to a game section would make the read fail.
    const ModSymbolsResult result = read_mod_symbol_file(symbols, binary, {}, context);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, ModSymbolsResult::Ok) << printed;

    // The tool makes one mod section per allocated section with contents, in section order.
    std::map<std::string, size_t> mod_section;
    // Keyed by text because readelf's Ndx column is kept as a string; it can hold words as well as
    // numbers.
    std::map<std::string, std::string> name_of_index;
    for (const auto& [index, section] : view.sections) {
        name_of_index[std::to_string(index)] = section.first;
        if (section.first == ".text" || section.first == ".data" || section.first == ".bss") {
            // The current map size is the next free number, so the sections are numbered from 0 in
            // the order of their index in the object.
            const size_t next = mod_section.size();
            mod_section[section.first] = next;
        }
    }
    ASSERT_EQ(context.sections.size(), mod_section.size());
    const std::map<std::string, uint8_t> type_numbers = {
        {"R_MIPS_32", 2}, {"R_MIPS_26", 4}, {"R_MIPS_HI16", 5}, {"R_MIPS_LO16", 6}};
    std::map<std::string, std::string> symbol_section;  // global data and function names -> section
    // Functions find their section through the symbol table. The data symbols are added by hand
    // below, as the parser keeps only functions.
    for (const auto& symbol : view.symbols) symbol_section[symbol.name] = name_of_index[symbol.ndx];
    symbol_section["table"] = ".data";
    symbol_section["pointer"] = ".data";
    symbol_section["counter"] = ".bss";

    size_t checked = 0;
    for (const auto& [section_name, relocs] : view.relocs) {
        if (!mod_section.contains(section_name)) continue;
        const Section& section = context.sections[mod_section[section_name]];
        for (const auto& expected : relocs) {
            // Matched by address rather than by position, since the reader sorts relocations and
            // readelf lists them in the object's order.
            const auto found = std::find_if(section.relocs.begin(), section.relocs.end(),
                                            [&](const Reloc& r) { return r.vram == section.vram + expected.offset; });
            ASSERT_NE(found, section.relocs.end()) << section_name << "+" << expected.offset;
            EXPECT_EQ(static_cast<uint8_t>(found->type), type_numbers.at(expected.type)) << expected.symbol;
            if (expected.symbol.starts_with("imported_function") || expected.symbol.starts_with("other_import")) {
                EXPECT_EQ(found->target_section, import_section_index);
                ASSERT_LT(found->symbol_index, context.imports.size());
                EXPECT_EQ(context.imports[found->symbol_index].name, expected.symbol);
            } else {
                // A relocation may name a section symbol such as ".text" instead of a variable or
                // function; then the symbol's name already is the section.
                const std::string target =
                    symbol_section.contains(expected.symbol) ? symbol_section[expected.symbol] : expected.symbol;
                EXPECT_EQ(found->target_section, mod_section.at(target)) << expected.symbol;
                EXPECT_FALSE(found->is_reference);
            }
            ++checked;
        }
        EXPECT_TRUE(std::is_sorted(section.relocs.begin(), section.relocs.end(),
                                   [](const Reloc& a, const Reloc& b) { return a.vram < b.vram; }));
    }
    // Guards against a listing that was not understood: with no relocations parsed, the loop above
    // would pass without comparing anything.
    EXPECT_GE(checked, 8u);

    size_t functions = 0;
    for (const auto& symbol : view.symbols) {
        const Section& section = context.sections[mod_section.at(name_of_index[symbol.ndx])];
        const auto& at = context.functions_by_vram.at(section.vram + symbol.value);
        ASSERT_EQ(at.size(), 1u) << symbol.name;
        const Function& function = context.functions[at[0]];
        EXPECT_EQ(function.words.size(), symbol.size / 4) << symbol.name;
        // The static helper has local binding and is not exported, so its name must stay empty;
        // the global functions must carry theirs.
        EXPECT_EQ(function.name, symbol.bind == "GLOBAL" ? symbol.name : "") << symbol.name;
        // Words keep the file's byte order: the first instruction's bytes as they stand in the binary.
        uint32_t first = 0;
        // Copied the same way as the reader copies, so the comparison holds whatever the host's
        // byte order.
        std::memcpy(&first, binary.data() + section.file_offset + symbol.value, 4);
        EXPECT_EQ(function.words.at(0), first) << symbol.name;
        ++functions;
    }
    EXPECT_EQ(functions, 3u) << "helper, mod_entry and second_entry";
}

}  // namespace
}  // namespace N64Kiln
