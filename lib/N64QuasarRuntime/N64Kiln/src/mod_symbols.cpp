/*
 * Turns a mod's binary symbol file into a SymbolContext and copies each function's instruction
 * words out of the mod's separate binary. read_mod_symbol_file is the entry point: it checks magic
 * and version, lets read_symbol_tables_v1 parse the tables, then holds sections and functions
 * against the binary before copying. The tables carry no offsets, so a TableReader walks them in
 * one fixed order and each must be skipped by its exact size for the next to be found. Names are
 * start and size pairs resolved in a shared string area, and later tables refer to earlier ones by
 * record position.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {
namespace {

// Record sizes in bytes as they lie in the file; they have to agree with the offsets passed to
// TableReader::field below. The header is 12 bytes of magic and version plus ten 32-bit values, 12
// + 40 = 52, and a section header is seven 32-bit values, 28. A wrong size would shift the start
// of the tables behind it.
constexpr size_t kHeaderSize = 52;
constexpr size_t kSectionHeaderSize = 28;
constexpr size_t kFunctionSize = 8;
constexpr size_t kRelocSize = 16;
constexpr size_t kDependencySize = 12;
constexpr size_t kImportSize = 12;
constexpr size_t kDependencyEventSize = 12;
constexpr size_t kReplacementSize = 16;
constexpr size_t kExportSize = 12;
constexpr size_t kCallbackSize = 8;
constexpr size_t kEventSize = 8;
constexpr size_t kHookSize = 16;

// Values of a relocation's last word that select an event or an import instead of a section. Both
// also have bit 31 set, the bit that marks a local section, so they must be tested before that
// bit.
constexpr uint32_t kEventTarget = 0xFFFFFFFD;
constexpr uint32_t kImportTarget = 0xFFFFFFFE;

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the alignment
// of the offset matters. There is no bounds check here: the caller must know that offset + 3 lies
// inside the span.
uint32_t u32_at(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Members stand in file order because the header is filled positionally from offsets 12 to 48.
// Reordering them here without reordering that initializer would swap counts without a compile
// error.
struct Header {
    uint32_t num_sections;
    uint32_t num_dependencies;
    uint32_t num_imports;
    uint32_t num_dependency_events;
    uint32_t num_replacements;
    uint32_t num_exports;
    uint32_t num_callbacks;
    uint32_t num_events;
    uint32_t num_hooks;
    uint32_t string_data_size;
};

// A cursor over the symbol file that only advances over bytes known to be there.
class TableReader {
public:
    // The position must not be past the end of the file, since fits() and remaining() subtract it
    // from the size and would wrap to a huge number. Only a view is kept, so the file's bytes must
    // outlive the reader.
    TableReader(std::span<const uint8_t> file, size_t position) : file_(file), position_(position) {}

    // Whether `count` records of `record_size` bytes fit between the position and the end. Counts
    // come from the file, so the product is formed in 64 bits.
    bool fits(uint64_t count, size_t record_size) const { return count * record_size <= file_.size() - position_; }
    // The record at `index` of a table starting at the position; the caller checked that it fits.
    uint32_t field(size_t index, size_t record_size, size_t offset) const {
        return u32_at(file_, position_ + index * record_size + offset);
    }
    // Serves fields narrower than a word, such as the relocation type, which takes one byte at
    // offset 4 of its record.
    uint8_t byte(size_t index, size_t record_size, size_t offset) const {
        return file_[position_ + index * record_size + offset];
    }
    // Call only for a count that fits() accepted; that keeps the position at or before the end,
    // which the subtractions above rely on.
    void skip(uint64_t count, size_t record_size) { position_ += static_cast<size_t>(count * record_size); }
    size_t position() const { return position_; }
    size_t remaining() const { return file_.size() - position_; }

private:
    std::span<const uint8_t> file_;
    size_t position_;
};

// The string area directly behind the header. Names in it have no terminator or separator, so each
// is known only by the start and size its record gives, and records may share the same bytes.
class StringData {
public:
    StringData(std::span<const uint8_t> file, size_t size) : bytes_(file.subspan(kHeaderSize, size)) {}
    // The sum is formed in 64 bits because both parts come from the file: a start of 0xFFFFFFFC
    // with a size of 4 would wrap to 0 in 32 bits and look in range. An empty name at the very end
    // is accepted.
    bool contains(uint32_t start, uint32_t size) const { return uint64_t{start} + uint64_t{size} <= bytes_.size(); }
    // Copies the bytes without a check of its own, so contains() has to be asked first, as
    // read_name does.
    std::string get(uint32_t start, uint32_t size) const {
        return std::string(reinterpret_cast<const char*>(bytes_.data()) + start, size);
    }
    size_t size() const { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

// Resolves one name, or prints which record was wrong and returns false with the output left
// unchanged. The `what` and `n` arguments serve only the message, where n is the record's position
// in its table.
bool read_name(const StringData& strings, const char* what, size_t n, uint32_t start, uint32_t size,
               std::string& name) {
    if (!strings.contains(start, size)) {
        std::printf(
            "%s %zu has a name start of %u and size of %u, which extend beyond the string data's total size "
            "of %zu\n",
            what, n, start, size, strings.size());
        return false;
    }
    name = strings.get(start, size);
    return true;
}

}  // namespace

// Reads all tables behind the header and returns false at the first inconsistency, leaving the
// context partly filled for the caller to discard. The binary is not available here, so function
// sizes go out through word_counts, one entry per function in the same order as context.functions,
// and the words themselves are copied later.
bool read_symbol_tables_v1(std::span<const uint8_t> file, const OriginalSectionMap& original_sections,
                           SymbolContext& context, std::vector<uint32_t>& word_counts) {
    word_counts.clear();
    // This has to come before the header is read, and it also keeps the subtraction of kHeaderSize
    // further down from wrapping.
    if (file.size() < kHeaderSize) return false;
    const Header header{u32_at(file, 12), u32_at(file, 16), u32_at(file, 20), u32_at(file, 24), u32_at(file, 28),
                        u32_at(file, 32), u32_at(file, 36), u32_at(file, 40), u32_at(file, 44), u32_at(file, 48)};
    if (header.string_data_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", size_t{header.string_data_size});
        return false;
    }
    // Ensures that the string area ends inside the file, which both StringData's subspan and the
    // reader's start position need.
    if (header.string_data_size > file.size() - kHeaderSize) return false;
    const StringData strings(file, header.string_data_size);
    TableReader reader(file, kHeaderSize + header.string_data_size);

    // The counts are the file's word, not the truth: room is reserved for the tables only when the
    // bytes for all of them are present, so a few-byte file cannot make the reader allocate gigabytes.
    const uint64_t table_bytes =
        uint64_t{header.num_sections} * kSectionHeaderSize + uint64_t{header.num_dependencies} * kDependencySize +
        uint64_t{header.num_imports} * kImportSize + uint64_t{header.num_dependency_events} * kDependencyEventSize +
        uint64_t{header.num_replacements} * kReplacementSize + uint64_t{header.num_exports} * kExportSize +
        uint64_t{header.num_callbacks} * kCallbackSize + uint64_t{header.num_events} * kEventSize +
        uint64_t{header.num_hooks} * kHookSize;
    // When the tables do not fit, nothing is refused here: parsing goes on without reserving, and
    // the table that runs out of bytes reports it. Functions and relocations are not in the sum
    // because their counts are only known section by section.
    if (table_bytes <= reader.remaining()) {
        context.sections.reserve(header.num_sections);
        context.dependencies_by_name.reserve(header.num_dependencies);
        context.imports.reserve(header.num_imports);
        context.dependency_events.reserve(header.num_dependency_events);
        context.replacements.reserve(header.num_replacements);
        context.exports.reserve(header.num_exports);
        context.callbacks.reserve(header.num_callbacks);
        context.events.reserve(header.num_events);
        context.hooks.reserve(header.num_hooks);
    }

    for (size_t i = 0; i < header.num_sections; ++i) {
        // Sections are checked one at a time because each header is followed by its own functions
        // and then its own relocations, so the next header's place depends on the counts in this
        // one. A false section count therefore ends here as soon as the bytes run out.
        if (!reader.fits(1, kSectionHeaderSize)) return false;
        const uint32_t flags = reader.field(0, kSectionHeaderSize, 0);
        // The reference stays valid through the whole iteration, as the vector grows again only at
        // the next section.
        Section& section = context.sections.emplace_back();
        section.file_offset = reader.field(0, kSectionHeaderSize, 4);
        section.vram = reader.field(0, kSectionHeaderSize, 8);
        section.size = reader.field(0, kSectionHeaderSize, 12);
        section.bss_size = reader.field(0, kSectionHeaderSize, 16);
        const uint32_t num_funcs = reader.field(0, kSectionHeaderSize, 20);
        const uint32_t num_relocs = reader.field(0, kSectionHeaderSize, 24);
        // Section names are generated from the position, since the section record holds none.
        section.name = "mod_section_" + std::to_string(i);
        section.relocatable = true;
        section.fixed_address = (flags & 1) != 0;
        section.globally_loaded = (flags & 2) != 0;
        // Together these two checks let through only sections with both low flag bits set or both
        // clear: flags 0 and 3 pass, 1 and 2 fail. Higher bits are not looked at.
        if (section.fixed_address && !section.globally_loaded) {
            std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::printf("A globally loaded section must have a fixed address\n");
            return false;
        }
        reader.skip(1, kSectionHeaderSize);
        if (!reader.fits(num_funcs, kFunctionSize)) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        // The subtraction cannot wrap because the functions were just found to fit. Both lists are
        // checked before either is read, so the resizes below are bounded by bytes really present.
        if (uint64_t{num_relocs} * kRelocSize > reader.remaining() - uint64_t{num_funcs} * kFunctionSize) {
            std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
            return false;
        }

        // Function indices run on through the whole file: if the first section has two functions,
        // the second section's first function is index 2. Replacements, exports, callbacks and
        // hooks use this running index.
        const size_t first_function = context.functions.size();
        context.functions.resize(first_function + num_funcs);
        for (size_t k = 0; k < num_funcs; ++k) {
            const uint32_t section_offset = reader.field(k, kFunctionSize, 0);
            const uint32_t size = reader.field(k, kFunctionSize, 4);
            // Alignment is judged on the sum, not on each part: a section at file offset 2 with a
            // function at section offset 2 gives 4 and is accepted. The sum is 64-bit so that it
            // cannot wrap.
            if ((uint64_t{section.file_offset} + section_offset) % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", k, i);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", k, i);
                return false;
            }
            // The recompiler and the loader address a function through its section, so one reaching
            // outside it would read or patch the neighbouring section's bytes.
            if (uint64_t{section_offset} + size > section.size) {
                std::printf("Function %zu in section %zu extends beyond the section's size of %u\n", k, i,
                            section.size);
                return false;
            }
            Function& function = context.functions[first_function + k];
            function.vram = section.vram + section_offset;
            function.file_offset = section.file_offset + section_offset;
            function.section_index = static_cast<uint16_t>(i);
            // Pushed once per function so that word_counts[f] belongs to context.functions[f]; the
            // size is a multiple of 4 by now, so no bytes are lost in the division.
            word_counts.push_back(size / 4);
            // Several functions may share an address when sections overlap in vram, so each
            // address holds a list, in file order.
            context.functions_by_vram[function.vram].push_back(first_function + k);
        }
        reader.skip(num_funcs, kFunctionSize);

        section.relocs.resize(num_relocs);
        for (size_t j = 0; j < num_relocs; ++j) {
            Reloc& reloc = section.relocs[j];
            const uint32_t section_offset = reader.field(j, kRelocSize, 0);
            const uint32_t target_value = reader.field(j, kRelocSize, 8);
            const uint32_t target_vrom = reader.field(j, kRelocSize, 12);
            // Every relocation rewrites one 32-bit word of its own section.
            if (section.size < 4 || section_offset > section.size - 4) {
                // The size is compared with 4 first because size - 4 would wrap for a section
                // shorter than one word. For a size of 0x10 the last accepted offset is 0xC.
                std::printf("Reloc %zu in section %zu is at offset 0x%X, outside the section's size of 0x%X\n", j, i,
                            section_offset, section.size);
                return false;
            }
            reloc.vram = section.vram + section_offset;
            reloc.type = static_cast<RelocType>(reader.byte(j, kRelocSize, 4));
            // The two special values must be caught before the bit 31 test below; otherwise
            // 0xFFFFFFFE would be taken for local section 0xFFFE. The symbol index is stored
            // unchecked at this point, because imports and events are read after the sections.
            if (target_vrom == kEventTarget || target_vrom == kImportTarget) {
                reloc.target_section = target_vrom == kEventTarget ? event_section_index : import_section_index;
                reloc.symbol_index = target_value;
                reloc.target_section_offset = 0;
                reloc.is_reference = true;
            } else if (target_vrom & 0x80000000u) {
                // Only the low 16 bits name the section, so 0xFFFF0002 means local section 2. The
                // index is compared with the header's count rather than with the sections read so
                // far, since a relocation may point to a later section.
                const uint32_t index = target_vrom & 0xFFFF;
                if (index >= header.num_sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", j, i,
                                index, size_t{header.num_sections});
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(index);
                reloc.target_section_offset = target_value;
                reloc.symbol_index = 0;
                reloc.is_reference = false;
            } else {
                // With bit 31 clear the value is the vrom of a section of the original game,
                // translated to its index through the caller's map. Such targets are marked as
                // references, unlike the mod's own sections.
                const auto found = original_sections.find(target_vrom);
                if (found == original_sections.end()) {
                    std::printf(
                        "Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                        "original section\n",
                        j, i, target_vrom);
                    return false;
                }
                reloc.target_section = found->second;
                reloc.target_section_offset = target_value;
                reloc.symbol_index = 0;
                reloc.is_reference = true;
            }
        }
        reader.skip(num_relocs, kRelocSize);
        // The recompiler walks a section's relocations alongside its instructions in address order.
        std::stable_sort(section.relocs.begin(), section.relocs.end(),
                         [](const Reloc& a, const Reloc& b) { return a.vram < b.vram; });
    }

    if (!reader.fits(header.num_dependencies, kDependencySize)) {
        std::printf("Failed to read dependencies (count: %zu)\n", size_t{header.num_dependencies});
        return false;
    }
    // Imports and dependency events name a dependency by its record's position in the file, and
    // callbacks an event by its record's position; a repeated record adds no entry of its own, so each
    // position is mapped to the entry that holds its name, and positions are never used as indices.
    std::vector<size_t> dependency_of_record;
    dependency_of_record.reserve(header.num_dependencies);  // the table fits in the file
    for (size_t n = 0; n < header.num_dependencies; ++n) {
        std::string name;
        if (!read_name(strings, "Dependency", n, reader.field(n, kDependencySize, 4),
                       reader.field(n, kDependencySize, 8), name)) {
            return false;
        }
        context.add_dependency(name);
        // Example: the records moda, moda, modb give two entries, and the mapping becomes 0, 0, 1.
        dependency_of_record.push_back(context.dependencies_by_name.at(name));
    }
    reader.skip(header.num_dependencies, kDependencySize);

    if (!reader.fits(header.num_imports, kImportSize)) {
        std::printf("Failed to read imports (count: %zu)\n", size_t{header.num_imports});
        return false;
    }
    for (size_t n = 0; n < header.num_imports; ++n) {
        std::string name;
        if (!read_name(strings, "Import", n, reader.field(n, kImportSize, 0), reader.field(n, kImportSize, 4), name)) {
            return false;
        }
        const uint32_t dependency = reader.field(n, kImportSize, 8);
        // The limit is the number of records, not of distinct names, because the file counts
        // records. The mapped entry is what the import is then bound to.
        if (dependency >= dependency_of_record.size()) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", n,
                        dependency, dependency_of_record.size());
            return false;
        }
        context.add_import(name, dependency_of_record[dependency]);
    }
    reader.skip(header.num_imports, kImportSize);

    if (!reader.fits(header.num_dependency_events, kDependencyEventSize)) {
        std::printf("Failed to read dependency events (count: %zu)\n", size_t{header.num_dependency_events});
        return false;
    }
    // An event of a dependency the file does not list has no entry; a callback may not name it.
    constexpr size_t kNoEntry = SIZE_MAX;
    std::vector<size_t> event_of_record;
    event_of_record.reserve(header.num_dependency_events);  // the table fits in the file
    for (size_t n = 0; n < header.num_dependency_events; ++n) {
        std::string name;
        if (!read_name(strings, "Dependency event", n, reader.field(n, kDependencyEventSize, 0),
                       reader.field(n, kDependencyEventSize, 4), name)) {
            return false;
        }
        const uint32_t dependency = reader.field(n, kDependencyEventSize, 8);
        // An event whose dependency position is out of range does not fail the file; it keeps
        // kNoEntry. The push below happens in either case, so that event_of_record stays aligned
        // with the record positions that callbacks use.
        size_t index = kNoEntry;
        if (dependency < dependency_of_record.size()) {
            context.add_dependency_event(name, dependency_of_record[dependency], index);
        }
        event_of_record.push_back(index);
    }
    reader.skip(header.num_dependency_events, kDependencyEventSize);

    if (!reader.fits(header.num_replacements, kReplacementSize)) {
        std::printf("Failed to read replacements (count: %zu)\n", size_t{header.num_replacements});
        return false;
    }
    for (size_t n = 0; n < header.num_replacements; ++n) {
        const FunctionReplacement replacement{
            reader.field(n, kReplacementSize, 0), reader.field(n, kReplacementSize, 4),
            reader.field(n, kReplacementSize, 8), reader.field(n, kReplacementSize, 12)};
        // All sections have been read by now, so the function count is final and the index can be
        // checked at once.
        if (replacement.function_index >= context.functions.size()) {
            std::printf("Replacement %zu uses function %u, but only %zu functions were specified\n", n,
                        replacement.function_index, context.functions.size());
            return false;
        }
        context.replacements.push_back(replacement);
    }
    reader.skip(header.num_replacements, kReplacementSize);

    if (!reader.fits(header.num_exports, kExportSize)) {
        std::printf("Failed to read exports (count: %zu)\n", size_t{header.num_exports});
        return false;
    }
    for (size_t n = 0; n < header.num_exports; ++n) {
        const uint32_t function_index = reader.field(n, kExportSize, 0);
        if (function_index >= context.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", n,
                        function_index, context.functions.size());
            return false;
        }
        std::string name;
        if (!read_name(strings, "Export", n, reader.field(n, kExportSize, 4), reader.field(n, kExportSize, 8), name)) {
            return false;
        }
        Function& function = context.functions[function_index];
        // Functions start without a name and receive one only here, so a name already present
        // means that an earlier record exported the same function.
        if (!function.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", function_index, function.name.c_str(),
                        name.c_str());
            return false;
        }
        context.exports.push_back(function_index);
        function.name = std::move(name);
    }
    reader.skip(header.num_exports, kExportSize);

    if (!reader.fits(header.num_callbacks, kCallbackSize)) {
        std::printf("Failed to read callbacks (count: %zu)\n", size_t{header.num_callbacks});
        return false;
    }
    for (size_t n = 0; n < header.num_callbacks; ++n) {
        const uint32_t event_index = reader.field(n, kCallbackSize, 0);
        const uint32_t function_index = reader.field(n, kCallbackSize, 4);
        // The range check has to come first, as the next one indexes with this value. The two
        // cases differ: here the event record does not exist, below it exists but names a
        // dependency that is not listed.
        if (event_index >= event_of_record.size()) {
            std::printf(
                "Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                "specified\n",
                n, event_index, event_of_record.size());
            return false;
        }
        if (event_of_record[event_index] == kNoEntry) {
            std::printf("Callback %zu is connected to dependency event %u, whose dependency was not specified\n", n,
                        event_index);
            return false;
        }
        if (function_index >= context.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", n, function_index,
                        context.functions.size());
            return false;
        }
        context.add_callback(event_of_record[event_index], function_index);
    }
    reader.skip(header.num_callbacks, kCallbackSize);

    if (!reader.fits(header.num_events, kEventSize)) {
        std::printf("Failed to read events (count: %zu)\n", size_t{header.num_events});
        return false;
    }
    for (size_t n = 0; n < header.num_events; ++n) {
        std::string name;
        if (!read_name(strings, "Event", n, reader.field(n, kEventSize, 0), reader.field(n, kEventSize, 4), name)) {
            return false;
        }
        // Repeated event names are expected to keep separate entries, which lets a relocation's
        // symbol index, a record position, be used directly on context.events.
        context.add_event(name);
    }
    reader.skip(header.num_events, kEventSize);

    if (!reader.fits(header.num_hooks, kHookSize)) {
        std::printf("Failed to read hooks (count: %zu)\n", size_t{header.num_hooks});
        return false;
    }
    for (size_t n = 0; n < header.num_hooks; ++n) {
        const FunctionHook hook{reader.field(n, kHookSize, 0), reader.field(n, kHookSize, 4),
                                reader.field(n, kHookSize, 8), reader.field(n, kHookSize, 12)};
        if (hook.function_index >= context.functions.size()) {
            std::printf("Hook %zu uses function %u, but only %zu functions were specified\n", n, hook.function_index,
                        context.functions.size());
            return false;
        }
        context.hooks.push_back(hook);
    }
    reader.skip(header.num_hooks, kHookSize);

    // Import and event targets can only be checked once those tables are known.
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const auto& relocs = context.sections[i].relocs;
        for (size_t j = 0; j < relocs.size(); ++j) {
            const Reloc& reloc = relocs[j];
            if (reloc.target_section == import_section_index && reloc.symbol_index >= context.imports.size()) {
                std::printf("Reloc %zu in section %zu references import %u, but only %zu imports were specified\n", j,
                            i, reloc.symbol_index, context.imports.size());
                return false;
            }
            if (reloc.target_section == event_section_index && reloc.symbol_index >= context.events.size()) {
                std::printf("Reloc %zu in section %zu references event %u, but only %zu events were specified\n", j, i,
                            reloc.symbol_index, context.events.size());
                return false;
            }
        }
    }

    // The tables must use up the file exactly; a single byte left over makes the file corrupt,
    // without a message.
    return reader.position() == file.size();
}

// Whatever the context held before is dropped, and for each result other than Ok it is handed back
// empty, so a caller never sees a half-read mod. The order of checks decides the result: magic,
// version, tables, then bounds in the binary.
ModSymbolsResult read_mod_symbol_file(std::span<const uint8_t> symbol_file, std::span<const uint8_t> binary,
                                      const OriginalSectionMap& original_sections, SymbolContext& context) {
    context = SymbolContext{};
    static constexpr char kMagic[8] = {'N', '6', '4', 'K', 'S', 'Y', 'M', 'S'};
    // Twelve bytes cover the magic and the version word read next; a file shorter than that counts
    // as BadMagic even if its first eight bytes match.
    if (symbol_file.size() < 12 || std::memcmp(symbol_file.data(), kMagic, sizeof(kMagic)) != 0) {
        return ModSymbolsResult::BadMagic;
    }
    if (u32_at(symbol_file, 8) != 1) return ModSymbolsResult::BadVersion;
    std::vector<uint32_t> word_counts;
    if (!read_symbol_tables_v1(symbol_file, original_sections, context, word_counts)) {
        context = SymbolContext{};
        return ModSymbolsResult::Corrupt;
    }
    // The loader copies whole sections out of the binary, so each must lie inside it.
    for (const Section& section : context.sections) {
        if (uint64_t{section.file_offset} + section.size > binary.size()) {
            context = SymbolContext{};
            return ModSymbolsResult::CodeOutOfBounds;
        }
    }
    for (size_t f = 0; f < context.functions.size(); ++f) {
        Function& function = context.functions[f];
        if (uint64_t{function.file_offset} + uint64_t{word_counts[f]} * 4 > binary.size()) {
            context = SymbolContext{};
            return ModSymbolsResult::CodeOutOfBounds;
        }
        // A function of size zero is valid and simply keeps an empty word list.
        if (word_counts[f] == 0) continue;
        function.words.resize(word_counts[f]);
        // The bytes are copied as they stand, with no swap, so a word's numeric value depends on
        // the host: the bytes 4 5 6 7 read as 0x07060504 on a little-endian machine.
        std::memcpy(function.words.data(), binary.data() + function.file_offset, size_t{word_counts[f]} * 4);
    }
    return ModSymbolsResult::Ok;
}

}  // namespace N64Kiln
