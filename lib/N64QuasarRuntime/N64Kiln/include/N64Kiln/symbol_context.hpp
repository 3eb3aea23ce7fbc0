// One code mod as the live recompiler sees it: sections, functions with their instruction words,
// relocations, dependencies, imports, events, callbacks, replacements, exports and hooks; and the
// reader that fills it from the mod's "mod_syms.bin" and "mod_binary.bin".
//
// The mod loader calls read_mod_symbol_file once per code mod on the thread that loads mods; the
// context belongs to the caller and the reader keeps nothing. Both files are outside input: every
// count, offset and index is checked before anything is sized or read, so a broken or hostile file
// gives a result code and an empty context, never a crash or a huge allocation. After Ok every index
// in the context points inside its table and every function and section lies inside the binary, so
// consumers need no checks of their own. Imports and dependency events name a dependency, and
// callbacks a dependency event, by the position of its record in the file; a record that repeats an
// earlier one adds no entry, so each position is bound to the entry that holds its name, and a
// callback of an event whose dependency the file does not list fails the read. Failures print one
// line on stdout saying which record is wrong; a few structural failures print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace N64Kiln {

// Relocation targets that are not sections of the mod or the game.
constexpr uint16_t event_section_index = 0xFFFC;
constexpr uint16_t import_section_index = 0xFFFD;
constexpr uint16_t absolute_section_index = 0xFFFE;

// MIPS ELF relocation type numbers; other values are carried as they come.
enum class RelocType : uint8_t {
    R_MIPS_NONE = 0,
    R_MIPS_32 = 2,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
};

struct Reloc {
    uint32_t vram = 0;                   // address of the relocated instruction or word
    uint32_t target_section_offset = 0;  // 0 for events and imports
    uint32_t symbol_index = 0;           // index into imports or events for those targets
    uint16_t target_section = 0;
    RelocType type = RelocType::R_MIPS_NONE;
    bool is_reference = false;  // the target is not one of the mod's own sections
};

struct Section {
    uint32_t file_offset = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Reloc> relocs;  // ordered by vram
    std::string name;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
};

struct Function {
    uint32_t vram = 0;
    uint32_t file_offset = 0;
    // The code as it stands in the binary, big-endian: each word read as a host integer has its bytes
    // reversed, and the recompiler swaps it when decoding.
    std::vector<uint32_t> words;
    std::string name;  // the export name, or empty
    uint16_t section_index = 0;
};

struct ImportSymbol {
    std::string name;
    uint16_t section_index = import_section_index;
    uint32_t section_offset = 0;
    bool is_function = true;
    uint64_t dependency_index = 0;
};

struct EventSymbol {
    std::string name;
    uint16_t section_index = event_section_index;
    uint32_t section_offset = 0;
    bool is_function = true;
};

struct DependencyEvent {
    uint64_t dependency_index = 0;
    std::string event_name;
};

struct Callback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

struct FunctionReplacement {
    uint32_t function_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;  // bit 0: may replace a function the program has patched itself
};

struct FunctionHook {
    uint32_t function_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;  // bit 0: runs when the hooked function returns
};

struct SymbolContext {
    std::vector<Section> sections;
    std::vector<Function> functions;  // numbered across all sections in file order
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_vram;
    // Name -> (section index, symbol index); provided events are entered here.
    std::unordered_map<std::string, std::pair<uint16_t, uint64_t>> symbols_by_name;
    std::vector<std::string> dependencies;  // mod ids in order of first appearance
    std::unordered_map<std::string, size_t> dependencies_by_name;
    std::vector<ImportSymbol> imports;
    std::vector<std::unordered_map<std::string, size_t>> imports_by_name;  // one map per dependency
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_events_by_name;  // one map per dependency
    std::vector<FunctionReplacement> replacements;
    std::vector<uint64_t> exports;  // function indices, in export-table order
    std::vector<Callback> callbacks;
    std::vector<EventSymbol> events;
    std::vector<FunctionHook> hooks;
    // The bytes the functions and sections were read from; set by the loader.
    std::span<const uint8_t> image_bytes;
    // Set by the mod loader for the game functions that mods hook, which are compiled again from the
    // ROM: their calls then find their targets at run time, since the game's own functions are not
    // in this context.
    bool all_calls_by_lookup = false;

    // False (and nothing changes) when the id is known already.
    bool add_dependency(const std::string& mod_id);
    // The dependency index must be below the number of dependencies. A repeated name maps to the newer import.
    void add_import(const std::string& name, size_t dependency_index);
    // False for a dependency index out of range; a repeated (dependency, name) pair gives the existing index.
    bool add_dependency_event(const std::string& name, size_t dependency_index, size_t& index);
    bool add_callback(size_t dependency_event_index, size_t function_index);
    // A repeated name maps to the newer event.
    void add_event(const std::string& name);
};

enum class ModSymbolsResult : int32_t {
    Ok = 0,
    BadMagic = 1,         // absent, shorter than 12 bytes or not a symbol file
    BadVersion = 2,       // a format version other than 1
    Corrupt = 3,          // a table failed to read or check
    CodeOutOfBounds = 4,  // a function or section reaches past the end of the binary
};

// Map from the ROM address of each of the game's sections to its index among them.
using OriginalSectionMap = std::unordered_map<uint32_t, uint16_t>;

// On Ok the context holds the mod; on anything else it is left as newly constructed.
ModSymbolsResult read_mod_symbol_file(std::span<const uint8_t> symbol_file, std::span<const uint8_t> binary,
                                      const OriginalSectionMap& original_sections, SymbolContext& context);

// Reads and checks everything after the magic and version. Function words are left empty; the
// number of words each function needs is returned in `word_counts` (one per function) so that no
// memory is sized from the file before its code has been found inside the binary.
bool read_symbol_tables_v1(std::span<const uint8_t> symbol_file, const OriginalSectionMap& original_sections,
                           SymbolContext& context, std::vector<uint32_t>& word_counts);

}  // namespace N64Kiln
