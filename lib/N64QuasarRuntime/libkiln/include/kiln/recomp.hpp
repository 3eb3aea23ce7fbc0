// The contract shared by translated game code, runtime replacements, host hooks and mod code:
// the register context and function type (kiln/register_context.hpp), the code-section tables and
// lookup by N64 address.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "kiln/register_context.hpp"

// One function of a code section: host function, offset from the section's link address, ROM size
// (0 for a runtime replacement standing where a library function was).
struct SectionFunctionEntry {
    TranslatedFunction* func;
    uint32_t offset;
    uint32_t rom_size;
};

// One relocation of a section's code, for the live recompiler when it translates a function of that
// section again: the word at `offset` (from the section's link address) refers to `target_offset`
// inside section `target_section`.
struct RelocEntry {
    uint32_t offset;
    uint32_t target_offset;
    uint32_t type;  // ELF MIPS relocation number
    uint16_t target_section;
    uint16_t reserved;
};
static_assert(sizeof(RelocEntry) == 16);

struct CodeSectionEntry {
    uint32_t rom;
    uint32_t vram;
    uint32_t size;
    SectionFunctionEntry* functions;
    uint64_t function_count;
    RelocEntry* relocs;
    uint64_t reloc_count;
    uint64_t index;
};

namespace kiln::detail {

// The lookup's view of the newest loaded section: the addresses base + 4 * i for i below
// `slot_count` have a slot each, null where no function starts. Published whole through one atomic
// pointer and never changed afterwards but for single slots, so that every indirect call can index
// it inline without a lock.
struct FunctionIndex {
    uint32_t base = 0;
    uint32_t slot_count = 0;
    std::atomic<TranslatedFunction*>* slots = nullptr;
};

extern std::atomic<const FunctionIndex*> function_index;

// Everything the inline lookup does not answer: older sections, functions added one by one, and
// the stop for an unknown address.
TranslatedFunction* get_function_elsewhere(const FunctionIndex* index, uint32_t vram);

}  // namespace kiln::detail

// Looks a function up by N64 address; an unknown address stops the program. Lies on the path of
// every indirect call: an index into the loaded section's table (a hash probe only for functions
// added one by one), no lock, no allocation. Safe while another thread loads sections or adds
// functions: it finds either the old or the new entry.
inline TranslatedFunction* get_function(int32_t vram) {
    const auto address = static_cast<uint32_t>(vram);
    const kiln::detail::FunctionIndex* index = kiln::detail::function_index.load(std::memory_order_acquire);
    // Rotating the offset right by two moves an unaligned offset's low bits to the top, so one
    // comparison rejects both unaligned and out-of-range addresses.
    const uint32_t slot = std::rotr(address - index->base, 2);
    if (slot < index->slot_count) [[likely]] {
        if (TranslatedFunction* func = index->slots[slot].load(std::memory_order_acquire)) [[likely]]
            return func;
    }
    return kiln::detail::get_function_elsewhere(index, address);
}

// Current load address of every section, indexed by the section's index. Handed to mod code under
// this name; the array stays at one address for the life of the process.
extern int32_t* reference_section_addresses;

// Fatal helpers that translated code calls where the console's code would have misbehaved.
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
[[noreturn]] void do_break(uint32_t vram);

int64_t cop0_status_read(RegisterContext* ctx);
void cop0_status_write(RegisterContext* ctx, uint32_t value);

namespace kiln {

// Base of the odd single-precision registers: inside f0's slot (byte 260 of the context) with FR
// clear, f1's own slot (byte 264) with FR set.
inline uint32_t* odd_float_base(RegisterContext* ctx, bool fr) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx->f0) + 4 + 4 * (fr ? 1 : 0));
}

// What the host registers: its code sections and the size of the section-address table.
struct SectionTableInfo {
    CodeSectionEntry* code_sections;
    uint64_t num_code_sections;
    uint64_t total_num_sections;
};

// Stores the host's section table (before start). The table is sorted by ROM offset in place at
// every game start. `section_ids` is kept for the host's benefit and not read.
void register_code_sections(const SectionTableInfo& info, std::span<const uint32_t> section_ids);
// Forgets every loaded function and section address, ready for a game start.
void init_loaded_sections();
// Makes every section lying wholly inside [rom, rom + size) callable at vram + (section rom - rom).
void load_code_sections(uint32_t rom, uint32_t vram, uint32_t size);
// Enters or replaces one function of the address map (mod code).
void add_loaded_function(int32_t vram, TranslatedFunction* func);

// Runs a new emulated thread's entry on a fresh context on the calling host thread: sp and a0 set,
// FR clear, the current game's thread-start callback first. Throws std::bad_optional_access when no
// game is current.
void run_thread_function(uint8_t* rdram, int32_t entry, int64_t sp, int64_t arg);

// Stops the program for a game function that is registered but not written yet.
[[noreturn]] void missing_function_called(uint32_t vram);

// Told the address when a lookup finds no function there, on the calling game thread, after the stop's
// line is on stderr and before the process ends with status 1: the host tells the user as it does of a
// crash. It must not return into game code (the stop follows it). Null (the default): the line alone.
using UnknownFunctionHandler = void (*)(uint32_t vram);
void set_unknown_function_handler(UnknownFunctionHandler handler);

}  // namespace kiln

// Section queries of the mod loader and the live recompiler. A section position is its place in the
// table as sorted at the last game start.
namespace kiln::mods {

struct RelocView {
    const RelocEntry* relocs;
    uint64_t count;
};

using SectionRomMap = std::unordered_map<uint32_t, uint16_t>;

// The position must be valid.
uint32_t get_section_vram(uint16_t section);
RelocView get_section_relocs(uint16_t section);
bool get_section_function_entry(uint16_t section, uint32_t offset, SectionFunctionEntry& out);
TranslatedFunction* find_section_function(uint16_t section, uint32_t offset);
TranslatedFunction* find_function_by_rom(uint32_t section_rom, uint32_t vram);
const SectionRomMap& get_section_rom_map();

// Patch sections: code that replaces parts of the base game from a second table. Nothing in this
// program provides any, so every query answers as for a position out of range.
uint32_t get_patch_section_vram(uint16_t section);
uint32_t get_patch_section_rom(uint16_t section);
bool get_patch_section_function_entry(uint16_t section, uint64_t function_index, SectionFunctionEntry& out);
bool get_patch_section_function_entry_by_offset(uint16_t section, uint32_t offset, SectionFunctionEntry& out);
RelocView get_patch_section_relocs(uint16_t section);
const SectionRomMap& get_patch_section_rom_map();
std::span<const uint8_t> get_patch_code_image();

}  // namespace kiln::mods
