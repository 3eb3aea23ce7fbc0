// The host's code sections and the map from N64 address to host function that indirect calls use.
//
// Indirect calls look their target up on every call, so the lookup reads an immutable snapshot
// published through one atomic pointer: no lock, no allocation. A loaded section is a dense table
// indexed by (address - load address) / 4, since the game's functions sit at word-aligned
// addresses of contiguous sections; only what is added one by one outside every loaded section
// (mods' code) goes to a small open-addressed hash table. Writers (game start, section loads, mod
// loading) serialise on a mutex and free nothing a reader may still hold until the next game start,
// which runs before any game thread.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "kiln/recomp.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace {

using Slot = std::atomic<TranslatedFunction*>;
using LoadedRange = kiln::detail::FunctionIndex;

// The slot of `vram` in one range, or null when the range has none for it.
Slot* slot_of(const LoadedRange& range, uint32_t vram) {
    const uint32_t index = std::rotr(vram - range.base, 2);
    return index < range.slot_count ? &range.slots[index] : nullptr;
}

// Functions added one by one at addresses no loaded section has a slot for. Linear probing over a
// power-of-two capacity kept at most half full; a key is published after its value, so a reader
// that sees the key also sees a function.
struct ExtraTable {
    static constexpr uint64_t kUsed = uint64_t{1} << 32;

    explicit ExtraTable(size_t capacity)
        : mask(capacity - 1), keys(new std::atomic<uint64_t>[capacity]), values(new Slot[capacity]) {
        for (size_t i = 0; i < capacity; ++i) {
            keys[i].store(0, std::memory_order_relaxed);
            values[i].store(nullptr, std::memory_order_relaxed);
        }
    }

    static size_t home(uint32_t vram) { return static_cast<size_t>((vram * 0x9E3779B1u) >> 7); }

    TranslatedFunction* find(uint32_t vram) const {
        const uint64_t key = kUsed | vram;
        for (size_t i = home(vram) & mask;; i = (i + 1) & mask) {
            const uint64_t k = keys[i].load(std::memory_order_acquire);
            if (k == key) return values[i].load(std::memory_order_acquire);
            if (k == 0) return nullptr;
        }
    }

    // The caller holds the writers' mutex and has made room.
    void put(uint32_t vram, TranslatedFunction* func) {
        const uint64_t key = kUsed | vram;
        for (size_t i = home(vram) & mask;; i = (i + 1) & mask) {
            const uint64_t k = keys[i].load(std::memory_order_relaxed);
            if (k == key) {
                values[i].store(func, std::memory_order_release);
                return;
            }
            if (k == 0) {
                values[i].store(func, std::memory_order_relaxed);
                keys[i].store(key, std::memory_order_release);
                ++count;
                return;
            }
        }
    }

    size_t capacity() const { return mask + 1; }

    size_t mask;
    size_t count = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> keys;
    std::unique_ptr<Slot[]> values;
};

// What a lookup reads. Ranges are ordered newest first, the newest inline where the inline lookup
// reads it: the newest range with a slot for an address decides for it, as the latest load
// replaced whatever was mapped there before.
struct Snapshot : LoadedRange {
    const LoadedRange* older = nullptr;
    size_t older_count = 0;
    const ExtraTable* extra = nullptr;

    std::vector<LoadedRange> ranges() const {
        std::vector<LoadedRange> all;
        if (slot_count != 0) all.push_back(*this);
        all.insert(all.end(), older, older + older_count);
        return all;
    }
};

constinit const Snapshot kNothingLoaded{};

// The slot of the newest range that has one for `vram`, or null.
Slot* covering_slot(const Snapshot& s, uint32_t vram) {
    if (Slot* slot = slot_of(s, vram)) return slot;
    for (size_t i = 0; i < s.older_count; ++i) {
        if (Slot* slot = slot_of(s.older[i], vram)) return slot;
    }
    return nullptr;
}

TranslatedFunction* find(const Snapshot& s, uint32_t vram) {
    if (const Slot* slot = covering_slot(s, vram)) return slot->load(std::memory_order_acquire);
    return s.extra != nullptr ? s.extra->find(vram) : nullptr;
}

const Snapshot& current_snapshot() {
    return static_cast<const Snapshot&>(*kiln::detail::function_index.load(std::memory_order_acquire));
}

// The function table's writer side: everything a snapshot points at, kept alive until the next game
// start.
struct Tables {
    std::mutex writers;
    std::vector<std::unique_ptr<const Snapshot>> snapshots;
    std::vector<std::unique_ptr<LoadedRange[]>> range_lists;
    std::vector<std::unique_ptr<Slot[]>> slot_tables;
    std::vector<std::unique_ptr<ExtraTable>> extra_tables;

    ExtraTable* extra() { return extra_tables.empty() ? nullptr : extra_tables.back().get(); }

    // Publishes the ranges given (newest first) with the extra table given.
    void publish(std::span<const LoadedRange> ranges, const ExtraTable* extra) {
        std::unique_ptr<LoadedRange[]> list;
        auto next = std::make_unique<Snapshot>();
        if (!ranges.empty()) {
            static_cast<LoadedRange&>(*next) = ranges[0];
            list = std::make_unique<LoadedRange[]>(ranges.size() - 1);
            std::copy(ranges.begin() + 1, ranges.end(), list.get());
            next->older = list.get();
            next->older_count = ranges.size() - 1;
        }
        next->extra = extra;
        kiln::detail::function_index.store(next.get(), std::memory_order_release);
        range_lists.push_back(std::move(list));
        snapshots.push_back(std::move(next));
    }

    // Back to nothing loaded; only at a game start, when no game thread looks anything up.
    void clear() {
        kiln::detail::function_index.store(&kNothingLoaded, std::memory_order_release);
        snapshots.clear();
        range_lists.clear();
        slot_tables.clear();
        extra_tables.clear();
    }
};

// Never destroyed: lookups may still run while the process ends.
Tables& tables() {
    static Tables* t = new Tables;
    return *t;
}

// Enters one function under the writers' mutex: into the slot of the newest range that has one for
// it, or into the extra table, growing that one through a new snapshot before it passes half full.
void put_function(Tables& t, uint32_t vram, TranslatedFunction* func) {
    const Snapshot& s = current_snapshot();
    if (Slot* slot = covering_slot(s, vram)) {
        slot->store(func, std::memory_order_release);
        return;
    }
    ExtraTable* extra = t.extra();
    if (extra == nullptr || (extra->count + 1) * 2 > extra->capacity()) {
        auto grown = std::make_unique<ExtraTable>(extra == nullptr ? 64 : extra->capacity() * 2);
        if (extra != nullptr) {
            for (size_t i = 0; i < extra->capacity(); ++i) {
                const uint64_t k = extra->keys[i].load(std::memory_order_relaxed);
                if (k != 0) grown->put(static_cast<uint32_t>(k), extra->values[i].load(std::memory_order_relaxed));
            }
        }
        grown->put(vram, func);
        t.publish(s.ranges(), grown.get());
        t.extra_tables.push_back(std::move(grown));
        return;
    }
    extra->put(vram, func);
}

// Maps a section's functions at `load_address` under the writers' mutex. Its range starts as a copy
// of whatever the addresses resolved to before, so that the new range, searched first, answers for
// all of them; the section's own functions then replace those entries.
void load_section(Tables& t, const CodeSectionEntry& section, uint32_t load_address) {
    if (section.size != 0) {
        const Snapshot& before = current_snapshot();
        const auto count = static_cast<uint32_t>((uint64_t{section.size} + 3) / 4);
        auto slots = std::make_unique<Slot[]>(count);
        for (uint32_t i = 0; i < count; ++i) {
            slots[i].store(find(before, load_address + i * 4), std::memory_order_relaxed);
        }
        for (uint64_t i = 0; i < section.function_count; ++i) {
            const SectionFunctionEntry& f = section.functions[i];
            if (f.offset < section.size && (f.offset & 3u) == 0) {
                slots[f.offset >> 2].store(f.func, std::memory_order_relaxed);
            }
        }
        std::vector<LoadedRange> ranges = before.ranges();
        ranges.insert(ranges.begin(), LoadedRange{load_address, count, slots.get()});
        t.slot_tables.push_back(std::move(slots));
        t.publish(ranges, before.extra);
    }
    // Entries the range cannot hold: unaligned or beyond the section's end.
    for (uint64_t i = 0; i < section.function_count; ++i) {
        const SectionFunctionEntry& f = section.functions[i];
        if (f.offset >= section.size || (f.offset & 3u) != 0) put_function(t, load_address + f.offset, f.func);
    }
}

kiln::SectionTableInfo section_table{nullptr, 0, 0};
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
    Tables& t = tables();
    std::lock_guard lock(t.writers);
    t.clear();
    section_rom_map.clear();
    if (!section_addresses_storage) {
        section_addresses_storage = std::make_unique<int32_t[]>(1);
        reference_section_addresses = section_addresses_storage.get();
    }
    std::fill_n(section_addresses_storage.get(), std::max<uint64_t>(section_addresses_size, 1), 0);

    auto all = sections();
    std::sort(all.begin(), all.end(),
              [](const CodeSectionEntry& a, const CodeSectionEntry& b) { return a.rom < b.rom; });
    for (size_t i = 0; i < all.size(); ++i) {
        reference_section_addresses[all[i].index] = static_cast<int32_t>(all[i].vram);
        section_rom_map[all[i].rom] = static_cast<uint16_t>(i);
    }
}

void load_code_sections(uint32_t rom, uint32_t vram, uint32_t size) {
    auto all = sections();
    const uint64_t range_end = uint64_t{rom} + size;
    auto first = std::partition_point(all.begin(), all.end(), [&](const CodeSectionEntry& s) { return s.rom < rom; });
    auto last = std::partition_point(first, all.end(),
                                     [&](const CodeSectionEntry& s) { return uint64_t{s.rom} + s.size <= range_end; });
    Tables& t = tables();
    std::lock_guard lock(t.writers);
    for (auto it = first; it != last; ++it) {
        const uint32_t load_address = vram + (it->rom - rom);
        load_section(t, *it, load_address);
        reference_section_addresses[it->index] = static_cast<int32_t>(load_address);
    }
}

void add_loaded_function(int32_t vram, TranslatedFunction* func) {
    Tables& t = tables();
    std::lock_guard lock(t.writers);
    put_function(t, static_cast<uint32_t>(vram), func);
}

}  // namespace kiln

namespace {
constinit std::atomic<kiln::UnknownFunctionHandler> unknown_function_handler{nullptr};
}  // namespace

namespace kiln {
void set_unknown_function_handler(UnknownFunctionHandler handler) {
    unknown_function_handler.store(handler, std::memory_order_release);
}
}  // namespace kiln

namespace kiln::detail {

constinit std::atomic<const FunctionIndex*> function_index{&kNothingLoaded};

TranslatedFunction* get_function_elsewhere(const FunctionIndex* index, uint32_t vram) {
    TranslatedFunction* func = find(static_cast<const Snapshot&>(*index), vram);
    if (func == nullptr) [[unlikely]] {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
        if (const UnknownFunctionHandler handler = unknown_function_handler.load(std::memory_order_acquire)) {
            handler(vram);
        }
        platform::quick_exit_process(1);
    }
    return func;
}

}  // namespace kiln::detail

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
