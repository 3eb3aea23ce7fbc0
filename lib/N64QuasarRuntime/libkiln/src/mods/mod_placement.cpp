// Placing a code mod's sections in emulated memory (kiln/mods/mod_context.hpp): reading its symbol
// file and binary, copying and relocating the sections, and recording exports, events and hook points.
#include "kiln/mods/mod_placement.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "N64Kiln/symbol_context.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/rdram.hpp"

namespace kiln::mods {
namespace {

// Mods live in the 512 MB window of emulated memory; nothing of theirs may go past it.
constexpr uint64_t kWindowEnd = uint64_t{kKseg0Base} + kRdramCommittedSize;
// Left free after each placed section, the last one too, so it counts toward both the space a mod
// needs and `bytes_used`.
constexpr uint32_t kSectionGap = 0x400;

// Names a section for an error text: the index is always there, the name only when the symbol file
// gives one, as in "section 1" or "section 1 (.data)".
std::string section_name(const N64Kiln::Section& section, size_t index) {
    return "section " + std::to_string(index) + (section.name.empty() ? "" : " (" + section.name + ")");
}

// Both arguments are 64 bits wide so that the sum of a 32-bit address and a section's sizes cannot
// wrap to a small number and pass. A range that ends exactly at the window's end is accepted.
bool in_window(uint64_t address, uint64_t size) { return address >= kKseg0Base && address + size <= kWindowEnd; }

}  // namespace

// Works in four passes: give out addresses, check the words to relocate, copy, relocate. The first
// two do all the failing and the last two all the writing, so a new check belongs before the first
// write. `detail` is set only on failure, and `section_addresses` may then be partly filled.
CodeModLoadError place_sections(uint8_t* rdram, const N64Kiln::SymbolContext& context, std::span<const uint8_t> image,
                                uint32_t load_address, std::vector<uint32_t>& section_addresses, uint32_t& bytes_used,
                                std::string& detail) {
    // Cleared first so that each failing return below leaves it at 0.
    bytes_used = 0;
    const std::vector<N64Kiln::Section>& sections = context.sections;
    section_addresses.assign(sections.size(), 0);
    // Every section is checked before any byte is written, so a mod that does not fit leaves memory as
    // it was.
    uint64_t cursor = load_address;
    for (size_t i = 0; i < sections.size(); ++i) {
        const N64Kiln::Section& section = sections[i];
        // A fixed section keeps the address it was linked at and does not move the cursor. Neither
        // its file range nor its address is checked in this pass; its words are still checked in
        // the next one.
        if (section.fixed_address) {
            section_addresses[i] = section.vram;
            continue;
        }
        if (uint64_t{section.file_offset} + section.size > image.size()) {
            detail = section_name(section, i) + " lies outside the mod's binary";
            return CodeModLoadError::SymbolFileInvalid;
        }
        // The bss takes no bytes in the binary but is cleared in memory, so it counts here and not
        // in the check above.
        if (!in_window(cursor, uint64_t{section.size} + section.bss_size)) {
            detail = section_name(section, i) + " does not fit in emulated memory";
            return CodeModLoadError::InternalError;
        }
        section_addresses[i] = static_cast<uint32_t>(cursor);
        // The end is rounded up to 16 before the gap is added: 0x10 bytes and 4 of bss at
        // 0x81001000 end at 0x81001014, and the next section starts at 0x81001420. The first
        // section starts at `load_address` as given, without rounding.
        cursor = ((cursor + section.size + section.bss_size + 15) & ~uint64_t{15}) + kSectionGap;
    }
    if (cursor > kWindowEnd) {
        detail = section_name(sections.back(), sections.size() - 1) + " does not fit in emulated memory";
        return CodeModLoadError::InternalError;
    }
    // The words to relocate, checked the same way: each lies inside its own section's bytes.
    for (size_t i = 0; i < sections.size(); ++i) {
        const N64Kiln::Section& section = sections[i];
        for (const N64Kiln::Reloc& reloc : section.relocs) {
            // The relocating pass must skip by this same test, or it would write words that were
            // never checked here.
            if (reloc.type != N64Kiln::RelocType::R_MIPS_32 || reloc.is_reference) continue;
            if (reloc.target_section >= sections.size()) {
                detail = section_name(section, i) + " relocates against a section the mod does not have";
                return CodeModLoadError::SymbolFileInvalid;
            }
            // This wraps to a huge number when the word lies before its section, which is why the
            // next condition compares the two addresses first. The window test there matters for
            // fixed sections, whose addresses the first pass takes over unchecked.
            const uint64_t offset = uint64_t{reloc.vram} - section.vram;
            if (reloc.vram < section.vram || offset + 4 > section.size || reloc.vram % 4 != 0 ||
                !in_window(uint64_t{section_addresses[i]} + offset, 4)) {
                detail = section_name(section, i) + " relocates a word outside itself";
                return CodeModLoadError::SymbolFileInvalid;
            }
        }
    }

    for (size_t i = 0; i < sections.size(); ++i) {
        const N64Kiln::Section& section = sections[i];
        if (section.fixed_address) continue;
        const uint32_t address = section_addresses[i];
        // Written byte by byte in the binary's order; `read32` below then sees each four bytes as
        // one big-endian word.
        for (uint32_t b = 0; b < section.size; ++b) write8(rdram, address + b, image[section.file_offset + b]);
        for (uint32_t b = 0; b < section.bss_size; ++b) write8(rdram, address + section.size + b, 0);
    }
    // Runs after the copy because a relocation reads the word back from emulated memory and adds
    // to it.
    for (size_t i = 0; i < sections.size(); ++i) {
        const N64Kiln::Section& section = sections[i];
        for (const N64Kiln::Reloc& reloc : section.relocs) {
            if (reloc.type != N64Kiln::RelocType::R_MIPS_32 || reloc.is_reference) continue;
            const N64Kiln::Section& target = sections[reloc.target_section];
            const uint32_t word_address = reloc.vram - section.vram + section_addresses[i];
            // Adds the distance the target section moved, in 32 bits, so a move downward works by
            // wrapping: a target linked at 0x81000000 and placed at 0x80800000 adds 0xFF800000,
            // and 0x81000010 becomes 0x80800010. A fixed target adds 0.
            write32(rdram, word_address,
                    read32(rdram, word_address) + (section_addresses[reloc.target_section] - target.vram));
        }
    }
    bytes_used = static_cast<uint32_t>(cursor - load_address);
    return CodeModLoadError::Good;
}

// Reads and checks the mod's two code files, enters its exports and events, then places its
// sections. An error after the exports are entered leaves them in the mod; `activate_mod` clears
// such leftovers before the next try.
CodeModLoadError ModContext::place_mod_code(uint8_t* rdram, const SectionRomMap& section_rom_map, ModHandle& mod,
                                            uint32_t load_address, bool rom_present, uint32_t& bytes_used,
                                            std::string& detail) {
    bytes_used = 0;
    detail.clear();
    bool syms_exist = false;
    bool binary_exists = false;
    std::vector<char> syms;
    std::vector<char> binary;
    if (mod.manifest.file_handle) {
        syms = mod.manifest.file_handle->read_file("mod_syms.bin", syms_exist);
        binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_exists);
    }
    // The two files only make sense as a pair, so one without the other gets its own error before
    // anything is parsed.
    if (syms_exist && !binary_exists) return CodeModLoadError::SymbolsWithoutBinary;
    if (binary_exists && !syms_exist) return CodeModLoadError::BinaryWithoutSymbols;

    mod.code_image.assign(binary.begin(), binary.end());
    auto context = std::make_shared<N64Kiln::SymbolContext>();
    const N64Kiln::ModSymbolsResult read =
        N64Kiln::read_mod_symbol_file(std::span(reinterpret_cast<const uint8_t*>(syms.data()), syms.size()),
                                      mod.code_image, section_rom_map, *context);
    if (read != N64Kiln::ModSymbolsResult::Ok) return CodeModLoadError::SymbolFileInvalid;
    if (!context->hooks.empty() && !rom_present) return CodeModLoadError::HooksUnavailable;

    // `try_emplace` keeps the first entry, so a second export of the same name is ignored.
    for (uint64_t function_index : context->exports) {
        mod.exports_by_name.try_emplace(context->functions[function_index].name, function_index);
    }
    for (size_t i = 0; i < context->events.size(); ++i) mod.events_by_name.try_emplace(context->events[i].name, i);
    for (const std::string& dependency : context->dependencies) {
        // These two names need no entry in the manifest; every other dependency does, and that is
        // settled before memory is touched.
        if (dependency == "*" || dependency == ".") continue;
        if (!mod.manifest.dependencies_by_id.contains(dependency)) return CodeModLoadError::UndeclaredDependency;
    }

    const CodeModLoadError placed =
        place_sections(rdram, *context, mod.code_image, load_address, mod.section_addresses, bytes_used, detail);
    if (placed != CodeModLoadError::Good) return placed;
    // Event numbers and hook slots are taken only after placing succeeded, so a mod that fails
    // uses up none.
    next_event_index += context->events.size();
    for (const N64Kiln::FunctionHook& hook : context->hooks) {
        // Slots are numbered from 0 in the order the points first appear, and a known point keeps
        // its slot. Hooks at points A, B and A again give slots 0 and 1. The same address with a
        // different lowest flag bit is another point.
        hook_slots.try_emplace(HookPoint{hook.original_section_vrom, hook.original_vram, (hook.flags & 1) != 0},
                               hook_slots.size());
    }
    // Must come before the move, which leaves `context` null.
    context->image_bytes = mod.code_image;
    mod.code_context = std::move(context);
    return CodeModLoadError::Good;
}

}  // namespace kiln::mods
