// The host's code sections and the map from N64 address to host function that indirect calls use.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "kiln/recomp.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace {

// 64-bit FNV-1a over the address's four bytes, lowest first: spreads addresses that are all
// multiples of four over the buckets.
struct AddressHash {
    size_t operator()(uint32_t vram) const noexcept {
        uint64_t h = 0xCBF29CE484222325ull;
        for (int i = 0; i < 4; ++i) {
            h ^= (vram >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
        return static_cast<size_t>(h);
    }
};

kiln::SectionTableInfo section_table{nullptr, 0, 0};
std::unordered_map<uint32_t, TranslatedFunction*, AddressHash> function_map;
kiln::mods::SectionRomMap section_rom_map;
// Owns the section-address table; sized at registration so that its address never changes.
std::unique_ptr<int32_t[]> section_addresses_storage;
uint64_t section_addresses_size = 0;

std::span<CodeSectionEntry> sections() {
    if (section_table.code_sections == nullptr) return {};
    return {section_table.code_sections, static_cast<size_t>(section_table.num_code_sections)};
}

const CodeSectionEntry* section_at(uint16_t position) {
    auto all = sections();
    return position < all.size() ? &all[position] : nullptr;
}

const SectionFunctionEntry* find_entry(const CodeSectionEntry& section, uint32_t offset) {
    if (offset >= section.size) return nullptr;
    for (uint64_t i = 0; i < section.function_count; ++i) {
        if (section.functions[i].offset == offset) return &section.functions[i];
    }
    return nullptr;
}

template <typename... Args>
[[noreturn]] void bad_section_table(fmt::format_string<Args...> format, Args&&... args) {
    platform::log::error(platform::log::Channel::Runtime, format, std::forward<Args>(args)...);
    platform::quick_exit_process(1);
}

}  // namespace

int32_t* reference_section_addresses = nullptr;

namespace kiln {

void register_code_sections(const SectionTableInfo& info, std::span<const uint32_t> /*section_ids*/) {
    // An index outside the address table would write past it at every game start.
    for (uint64_t i = 0; i < info.num_code_sections; ++i) {
        if (info.code_sections[i].index >= info.total_num_sections) {
            bad_section_table("Code section {} has an index beyond the {} sections registered", i,
                              info.total_num_sections);
        }
    }
    section_table = info;
    if (info.total_num_sections != section_addresses_size || !section_addresses_storage) {
        section_addresses_storage = std::make_unique<int32_t[]>(std::max<uint64_t>(info.total_num_sections, 1));
        section_addresses_size = info.total_num_sections;
        reference_section_addresses = section_addresses_storage.get();
    }
}

void init_loaded_sections() {
    function_map.clear();
    section_rom_map.clear();
    if (!section_addresses_storage) {
        section_addresses_storage = std::make_unique<int32_t[]>(1);
        reference_section_addresses = section_addresses_storage.get();
    }
    std::fill_n(section_addresses_storage.get(), std::max<uint64_t>(section_addresses_size, 1), 0);

    auto all = sections();
    std::sort(all.begin(), all.end(),
              [](const CodeSectionEntry& a, const CodeSectionEntry& b) { return a.rom < b.rom; });
    size_t total_functions = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        reference_section_addresses[all[i].index] = static_cast<int32_t>(all[i].vram);
        section_rom_map[all[i].rom] = static_cast<uint16_t>(i);
        total_functions += all[i].function_count;
    }
    // Room for every function up front, so that loading never rehashes.
    function_map.reserve(total_functions);
}

void load_code_sections(uint32_t rom, uint32_t vram, uint32_t size) {
    auto all = sections();
    const uint64_t range_end = uint64_t{rom} + size;
    auto first = std::partition_point(all.begin(), all.end(), [&](const CodeSectionEntry& s) { return s.rom < rom; });
    auto last = std::partition_point(first, all.end(),
                                     [&](const CodeSectionEntry& s) { return uint64_t{s.rom} + s.size <= range_end; });
    for (auto it = first; it != last; ++it) {
        const uint32_t load_address = vram + (it->rom - rom);
        for (uint64_t i = 0; i < it->function_count; ++i) {
            function_map[load_address + it->functions[i].offset] = it->functions[i].func;
        }
        reference_section_addresses[it->index] = static_cast<int32_t>(load_address);
    }
}

void add_loaded_function(int32_t vram, TranslatedFunction* func) { function_map[static_cast<uint32_t>(vram)] = func; }

}  // namespace kiln

TranslatedFunction* get_function(int32_t vram) {
    auto it = function_map.find(static_cast<uint32_t>(vram));
    if (it == function_map.end()) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", static_cast<uint32_t>(vram));
        platform::quick_exit_process(1);
    }
    return it->second;
}

namespace kiln::mods {

uint32_t get_section_vram(uint16_t section) { return sections()[section].vram; }

RelocView get_section_relocs(uint16_t section) {
    const CodeSectionEntry* s = section_at(section);
    if (s == nullptr) return {nullptr, 0};
    return {s->relocs, s->reloc_count};
}

bool get_section_function_entry(uint16_t section, uint32_t offset, SectionFunctionEntry& out) {
    const CodeSectionEntry* s = section_at(section);
    if (s == nullptr) return false;
    const SectionFunctionEntry* entry = find_entry(*s, offset);
    if (entry == nullptr) return false;
    out = *entry;
    return true;
}

TranslatedFunction* find_section_function(uint16_t section, uint32_t offset) {
    // Position 0xFFFE names an absolute address in the patch-code range; no patch code exists here,
    // so it finds nothing, like any other position beyond the table.
    const CodeSectionEntry* s = section_at(section);
    if (s == nullptr) return nullptr;
    const SectionFunctionEntry* entry = find_entry(*s, offset);
    return entry != nullptr ? entry->func : nullptr;
}

TranslatedFunction* find_function_by_rom(uint32_t section_rom, uint32_t vram) {
    auto it = section_rom_map.find(section_rom);
    if (it == section_rom_map.end()) return nullptr;
    const CodeSectionEntry* s = section_at(it->second);
    if (s == nullptr) return nullptr;
    return find_section_function(it->second, vram - s->vram);
}

const SectionRomMap& get_section_rom_map() { return section_rom_map; }

uint32_t get_patch_section_vram(uint16_t) { return 0xFFFFFFFFu; }
uint32_t get_patch_section_rom(uint16_t) { return 0xFFFFFFFFu; }
bool get_patch_section_function_entry(uint16_t, uint64_t, SectionFunctionEntry&) { return false; }
bool get_patch_section_function_entry_by_offset(uint16_t, uint32_t, SectionFunctionEntry&) { return false; }
RelocView get_patch_section_relocs(uint16_t) { return {nullptr, 0}; }

const SectionRomMap& get_patch_section_rom_map() {
    static const SectionRomMap empty;
    return empty;
}

std::span<const uint8_t> get_patch_code_image() { return {}; }

}  // namespace kiln::mods
