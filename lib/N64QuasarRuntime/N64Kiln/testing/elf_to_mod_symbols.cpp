// Test tool: turns one big-endian MIPS relocatable object (as mips-linux-gnu-gcc -c makes it) into a
// mod's "mod_syms.bin" and "mod_binary.bin", so the symbol reader can be checked against real
// compiler output.
//   elf_to_mod_symbols OBJECT SYMS_OUT BINARY_OUT [DIRECTIVE...]
// Every allocated section with contents becomes a mod section, each .bss-like section an empty
// section with only zero-filled bytes; every function symbol becomes a function, global ones also
// exports; relocations against the object's own sections point at the mod's section, relocations
// against undefined symbols become imports of the dependency "dep" unless a directive says otherwise:
//   import=SYMBOL:DEPENDENCY     the undefined symbol is imported from that dependency ("*", ".", an id)
//   event=SYMBOL                 the undefined symbol is one of the mod's own events (calls raise it)
//   base=SYMBOL:ROM:OFFSET       the undefined symbol is the base function at OFFSET in the section at ROM
//   callback=FUNCTION:DEPENDENCY:EVENT   the function listens to the dependency's event
//   hook=FUNCTION:ROM:VRAM:FLAGS         the function hooks the base function (flags bit 0: at return)
//   replace=FUNCTION:ROM:VRAM:FLAGS      the function replaces the base function
// Numbers are C literals (0x... for hexadecimal). The tool prints one line per mod section, "SECTION
// <name> <vram> <file offset> <size>" (size 0 for a .bss-like section), and "UNDEFINED <name>" per
// undefined symbol, so a test can link the object at the mod's own addresses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads go through at(), so a truncated object ends in std::out_of_range instead of a stray read.
// The bytes are widened to uint32_t first because shifting a promoted int left by 24 could reach
// its sign bit.
uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) | (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}
uint16_t be16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b.at(at) << 8) | b.at(at + 1)); }
// The symbol file is little-endian although the object is big-endian: 0x80100000 goes out as 00 00
// 10 80.
void put(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The fields follow the order of an ELF section header without its address and alignment words,
// which is why the reader in main skips offsets 12 and 32. The headers are filled by position, so
// the order here must match that list.
struct SectionHeader {
    uint32_t name, type, flags, offset, size, link, info, entsize;
};
struct Symbol {
    std::string name;
    uint32_t value, size;
    uint8_t type, bind;
    uint16_t shndx;
};

// A section with contents sets size and a .bss-like one sets bss_size; the other stays 0. Function
// and relocation offsets count from the start of the section.
struct ModSection {
    uint32_t flags = 0, file_offset = 0, vram = 0, size = 0, bss_size = 0;
    std::vector<std::pair<uint32_t, uint32_t>> functions;  // offset, size
    struct Reloc {
        uint32_t offset;
        uint8_t type;
        // What target_value means depends on target_vrom: 0xFFFFFFFD marks an index into the mod's
        // own events, 0xFFFFFFFE an index into the imports, 0x80000000 with a section index an
        // offset in that mod section. Otherwise it is an offset in the base section at that ROM
        // address.
        uint32_t target_value, target_vrom;
    };
    std::vector<Reloc> relocs;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OBJECT SYMS_OUT BINARY_OUT [DIRECTIVE...]\n", argv[0]);
        return 2;
    }
    // One shape serves three directives: a callback fills dependency and event and leaves the
    // numbers 0, while a hook or replacement leaves those two strings empty and fills the numbers.
    struct Binding {
        std::string function, dependency, event;
        uint32_t rom = 0, vram = 0, flags = 0;
    };
    std::map<std::string, std::string> import_dependency;
    std::map<std::string, uint32_t> own_events;  // symbol -> event index
    std::map<std::string, std::pair<uint32_t, uint32_t>> base_symbols;
    std::vector<Binding> callbacks, hooks, replacements;
    std::vector<std::string> event_names;
    for (int a = 4; a < argc; ++a) {
        const std::string directive = argv[a];
        const size_t eq = directive.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "bad directive %s\n", argv[a]);
            return 2;
        }
        const std::string kind = directive.substr(0, eq);
        std::vector<std::string> fields;
        std::stringstream rest(directive.substr(eq + 1));
        // getline yields no field after a trailing colon, so "import=f:" has one field, matches no
        // branch below and is rejected.
        for (std::string field; std::getline(rest, field, ':');) fields.push_back(field);
        const auto number = [&](size_t i) {
            return static_cast<uint32_t>(std::strtoul(fields.at(i).c_str(), nullptr, 0));
        };
        if (kind == "import" && fields.size() == 2) {
            import_dependency[fields[0]] = fields[1];
        } else if (kind == "event" && fields.size() == 1) {
            // The index is the count of names before the push, so the first event gets 0 and the
            // next 1. This must stay the position in event_names, since the events table is
            // written in that order. A repeated name keeps its first index.
            own_events.emplace(fields[0], static_cast<uint32_t>(event_names.size()));
            event_names.push_back(fields[0]);
        } else if (kind == "base" && fields.size() == 3) {
            base_symbols[fields[0]] = {number(1), number(2)};
        } else if (kind == "callback" && fields.size() == 3) {
            callbacks.push_back({fields[0], fields[1], fields[2]});
        } else if ((kind == "hook" || kind == "replace") && fields.size() == 4) {
            (kind == "hook" ? hooks : replacements).push_back({fields[0], "", "", number(1), number(2), number(3)});
        } else {
            std::fprintf(stderr, "bad directive %s\n", argv[a]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    const Bytes elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first so that the identification bytes exist when they are read. An
    // object that can't be opened gives an empty vector and ends here too.
    if (elf.size() < sizeof(Elf32_Ehdr) || elf[EI_CLASS] != ELFCLASS32 || elf[EI_DATA] != ELFDATA2MSB) {
        std::fprintf(stderr, "not a big-endian 32-bit ELF object\n");
        return 1;
    }
    // Header fields are read by byte offset (32, 46 and 48) and not through Elf32_Ehdr, whose
    // members would come out byte-swapped on a little-endian host.
    const uint32_t shoff = be32(elf, 32);
    const uint16_t shentsize = be16(elf, 46), shnum = be16(elf, 48);
    std::vector<SectionHeader> headers;
    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t at = shoff + size_t{i} * shentsize;
        headers.push_back({be32(elf, at), be32(elf, at + 4), be32(elf, at + 8), be32(elf, at + 16), be32(elf, at + 20),
                           be32(elf, at + 24), be32(elf, at + 28), be32(elf, at + 36)});
    }
    // Names are read from the string table section up to their terminating zero, so headers must
    // be complete before the first call.
    auto c_string = [&](uint32_t table, uint32_t offset) {
        return std::string(reinterpret_cast<const char*>(elf.data() + headers[table].offset + offset));
    };

    std::map<uint16_t, uint32_t> mod_index;  // ELF section -> mod section
    std::vector<ModSection> sections;
    Bytes binary;
    uint32_t vram = 0x80100000;
    for (uint16_t i = 0; i < shnum; ++i) {
        const SectionHeader& h = headers[i];
        // A section skipped here gets no entry in mod_index, and that absence later drops its
        // functions, the relocations that apply to it and those that point into it.
        if (!(h.flags & SHF_ALLOC) || (h.type != SHT_PROGBITS && h.type != SHT_NOBITS)) continue;
        ModSection s;
        s.vram = vram;
        s.file_offset = static_cast<uint32_t>(binary.size());
        if (h.type == SHT_PROGBITS) {
            s.size = h.size;
            // The padding after the copy is not counted in size: a 20-byte section records 20 but
            // takes 32 bytes of the binary, so the next file offset is again a multiple of 16.
            binary.insert(binary.end(), elf.begin() + h.offset, elf.begin() + h.offset + h.size);
            while (binary.size() % 16) binary.push_back(0);
        } else {
            s.bss_size = h.size;
        }
        std::printf("SECTION %s 0x%08X 0x%X 0x%X\n", c_string(be16(elf, 50), h.name).c_str(), s.vram, s.file_offset,
                    s.size);
        // Addresses round up by the same 16 bytes as the binary, 0x14 to 0x20. A .bss-like section
        // advances the address but not the file, so file offset and address drift apart after it.
        vram += (h.size + 15) & ~15u;
        mod_index[i] = static_cast<uint32_t>(sections.size());
        sections.push_back(s);
    }

    std::vector<Symbol> symbols;
    for (const SectionHeader& h : headers) {
        if (h.type != SHT_SYMTAB) continue;
        // Entries are 16 bytes each. The empty symbol at index 0 is kept on purpose, because
        // relocations name their symbol by its position in this table and dropping one would shift
        // the rest.
        for (uint32_t at = h.offset; at + 16 <= h.offset + h.size; at += 16) {
            symbols.push_back({c_string(static_cast<uint16_t>(h.link), be32(elf, at)), be32(elf, at + 4),
                               be32(elf, at + 8), static_cast<uint8_t>(elf[at + 12] & 0xF),
                               static_cast<uint8_t>(elf[at + 12] >> 4), be16(elf, at + 14)});
        }
    }

    for (const Symbol& sym : symbols) {
        if (sym.shndx == SHN_UNDEF && !sym.name.empty()) std::printf("UNDEFINED %s\n", sym.name.c_str());
    }

    std::string strings;
    // Names are stored back to back without terminators and found by start and length: "foo" then
    // "dep" gives {0, 3} and {3, 3}. Equal texts are not merged here; callers that want one copy
    // keep their own index map.
    auto name = [&](const std::string& text) {
        const auto start = static_cast<uint32_t>(strings.size());
        strings += text;
        return std::pair<uint32_t, uint32_t>{start, static_cast<uint32_t>(text.size())};
    };
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> exports;  // function, name
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> imports;  // name, dependency
    std::map<std::string, uint32_t> import_index;
    std::vector<std::pair<uint32_t, uint32_t>> dependencies;  // names
    std::map<std::string, uint32_t> dependency_index;
    // The index is the vector's size before the insertion, and the name is stored only for a new
    // id, so an id used by several imports and callbacks has one record.
    auto dependency_of = [&](const std::string& id) {
        auto [it, added] = dependency_index.try_emplace(id, static_cast<uint32_t>(dependencies.size()));
        if (added) dependencies.push_back(name(id));
        return it->second;
    };
    std::map<std::string, uint32_t> function_index;
    uint32_t function_count = 0;
    // The map walks ELF sections in ascending order, the order in which the mod sections were
    // made. Function numbers therefore run across sections in the order the function lists are
    // written: after two functions in the first section, the next section starts at 2.
    for (const auto& [elf_index, mod] : mod_index) {
        for (size_t k = 0; k < symbols.size(); ++k) {
            const Symbol& sym = symbols[k];
            if (sym.type != STT_FUNC || sym.shndx != elf_index) continue;
            sections[mod].functions.push_back({sym.value, sym.size});
            // emplace keeps the first function of a name, so a directive naming a static function
            // that occurs twice binds to the earlier one.
            function_index.emplace(sym.name, function_count);
            if (sym.bind == STB_GLOBAL) exports.push_back({function_count, name(sym.name)});
            ++function_count;
        }
    }
    for (uint16_t i = 0; i < shnum; ++i) {
        const SectionHeader& h = headers[i];
        // For a relocation section, info is the index of the section it patches. Entries are 8
        // bytes with no addend field; the addend stays in the patched word, which the binary
        // already carries.
        if (h.type != SHT_REL || !mod_index.contains(static_cast<uint16_t>(h.info))) continue;
        ModSection& target = sections[mod_index[static_cast<uint16_t>(h.info)]];
        for (uint32_t at = h.offset; at + 8 <= h.offset + h.size; at += 8) {
            const uint32_t info = be32(elf, at + 4);
            // The symbol index is the upper 24 bits of info and the type the low 8: 0x00000504 is
            // symbol 5 with type 4, a jump.
            const Symbol& sym = symbols.at(ELF32_R_SYM(info));
            ModSection::Reloc reloc{be32(elf, at), static_cast<uint8_t>(ELF32_R_TYPE(info)), 0, 0};
            // The order of these tests sets the precedence: a name given as both event and import
            // is an event, and base wins over import.
            if (sym.shndx == SHN_UNDEF && own_events.contains(sym.name)) {
                reloc.target_value = own_events[sym.name];
                reloc.target_vrom = 0xFFFFFFFD;
            } else if (sym.shndx == SHN_UNDEF && base_symbols.contains(sym.name)) {
                reloc.target_vrom = base_symbols[sym.name].first;
                reloc.target_value = base_symbols[sym.name].second;
            } else if (sym.shndx == SHN_UNDEF) {
                auto [it, added] = import_index.try_emplace(sym.name, static_cast<uint32_t>(imports.size()));
                if (added) {
                    const auto dep = import_dependency.find(sym.name);
                    // A braced list is evaluated left to right, so the symbol's name enters the
                    // string table before that of a new dependency.
                    imports.push_back(
                        {name(sym.name), dependency_of(dep == import_dependency.end() ? "dep" : dep->second)});
                }
                reloc.target_value = it->second;
                reloc.target_vrom = 0xFFFFFFFE;
            } else if (mod_index.contains(sym.shndx)) {
                reloc.target_value = sym.value;
                reloc.target_vrom = 0x80000000u | mod_index[sym.shndx];
            } else {
                // Symbols outside the mod's sections, such as absolute ones, leave no relocation
                // record.
                continue;
            }
            target.relocs.push_back(reloc);
        }
    }
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> dependency_events;  // name, dependency
    std::vector<std::pair<uint32_t, uint32_t>> callback_records;                        // event, function
    for (const Binding& callback : callbacks) {
        const uint32_t dependency = dependency_of(callback.dependency);
        // The record takes the index that the push below is about to fill, so these two pushes
        // must stay in this order. A callback on a function the object lacks throws from at().
        callback_records.push_back(
            {static_cast<uint32_t>(dependency_events.size()), function_index.at(callback.function)});
        dependency_events.push_back({name(callback.event), dependency});
    }
    std::vector<std::pair<uint32_t, uint32_t>> events;
    for (const std::string& event : event_names) events.push_back(name(event));
    while (strings.size() % 4) strings.push_back('\0');

    Bytes syms{'N', '6', '4', 'K', 'S', 'Y', 'M', 'S'};
    put(syms, 1);
    // The tables follow in the order of these counts, except that the strings, counted last, come
    // first. Their count is in bytes and includes the padding, which keeps the tables after them
    // on 4-byte boundaries.
    for (uint32_t count : {static_cast<uint32_t>(sections.size()), static_cast<uint32_t>(dependencies.size()),
                           static_cast<uint32_t>(imports.size()), static_cast<uint32_t>(dependency_events.size()),
                           static_cast<uint32_t>(replacements.size()), static_cast<uint32_t>(exports.size()),
                           static_cast<uint32_t>(callback_records.size()), static_cast<uint32_t>(events.size()),
                           static_cast<uint32_t>(hooks.size()), static_cast<uint32_t>(strings.size())}) {
        put(syms, count);
    }
    syms.insert(syms.end(), strings.begin(), strings.end());
    for (const ModSection& s : sections) {
        for (uint32_t v : {s.flags, s.file_offset, s.vram, s.size, s.bss_size,
                           static_cast<uint32_t>(s.functions.size()), static_cast<uint32_t>(s.relocs.size())}) {
            put(syms, v);
        }
        for (const auto& [offset, size] : s.functions) put(syms, offset), put(syms, size);
        for (const auto& r : s.relocs) {
            put(syms, r.offset);
            // The type takes one byte and three zeros fill its word, so a relocation is 16 bytes
            // long.
            syms.insert(syms.end(), {r.type, 0, 0, 0});
            put(syms, r.target_value);
            put(syms, r.target_vrom);
        }
    }
    for (const auto& [start, size] : dependencies) put(syms, 0), put(syms, start), put(syms, size);
    for (const auto& [n, dependency] : imports) put(syms, n.first), put(syms, n.second), put(syms, dependency);
    for (const auto& [n, dependency] : dependency_events)
        put(syms, n.first), put(syms, n.second), put(syms, dependency);
    for (const Binding& r : replacements) {
        put(syms, function_index.at(r.function)), put(syms, r.rom), put(syms, r.vram), put(syms, r.flags);
    }
    for (const auto& [function, n] : exports) put(syms, function), put(syms, n.first), put(syms, n.second);
    for (const auto& [event, function] : callback_records) put(syms, event), put(syms, function);
    for (const auto& [start, size] : events) put(syms, start), put(syms, size);
    for (const Binding& h : hooks) {
        put(syms, function_index.at(h.function)), put(syms, h.rom), put(syms, h.vram), put(syms, h.flags);
    }

    // Both files are opened only after the last lookup that can throw, so a directive naming an
    // unknown function leaves no half-written output.
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(syms.data()), syms.size());
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(binary.data()), binary.size());
    return 0;
}
