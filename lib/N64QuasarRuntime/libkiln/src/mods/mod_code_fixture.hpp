// Test fixture: code mods built from C by the MIPS cross compiler, turned into a symbol file and a
// binary by the recompiler's test tool, linked at the mod's own addresses and written as zipped
// packages into a mods folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/files.hpp"
#include "zip_fixture.hpp"

namespace kiln::mods::testing {

struct CModSource {
    std::string id;
    std::string source;                   // C, compiled for the VR4300 at -O1
    std::vector<std::string> directives;  // elf_to_mod_symbols directives
    std::string manifest_fields;          // extra members of mod.json, each with its leading comma
    std::string package;                  // the package's file name; id + ".kmd" when empty
};

inline std::string run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the symbol file and binary; `work` holds the intermediate files.
inline std::pair<std::string, std::string> build_c_mod(const std::filesystem::path& work, const CModSource& mod,
                                                       const char* elf_to_mod_symbols) {
    namespace fs = std::filesystem;
    const fs::path stem = work / mod.id;
    std::ofstream(stem.string() + ".c") << mod.source;
    run_command("mips-linux-gnu-gcc -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -G0 -O1 -ffreestanding -c '" +
                stem.string() + ".c' -o '" + stem.string() + ".o' 2>&1");
    std::string command = "'" + std::string(elf_to_mod_symbols) + "' '" + stem.string() + ".o' '" + stem.string() +
                          ".syms' '" + stem.string() + ".bin'";
    for (const std::string& directive : mod.directives) command += " '" + directive + "'";
    const std::string listing = run_command(command);

    // The binary is the object linked at the addresses the tool gave its sections: the recompiler
    // reads the instructions' own address parts.
    struct Placed {
        std::string name;
        unsigned long vram, offset, size;
    };
    std::vector<Placed> sections;
    std::string link = "mips-linux-gnu-ld -nostdlib -e 0 -o '" + stem.string() + ".elf' '" + stem.string() + ".o'";
    std::istringstream lines(listing);
    for (std::string kind; lines >> kind;) {
        if (kind == "SECTION") {
            Placed p;
            std::string vram, offset, size;
            lines >> p.name >> vram >> offset >> size;
            p.vram = std::stoul(vram, nullptr, 0);
            p.offset = std::stoul(offset, nullptr, 0);
            p.size = std::stoul(size, nullptr, 0);
            link += " --section-start=" + p.name + "=" + vram;
            sections.push_back(p);
        } else if (kind == "UNDEFINED") {
            std::string name;
            lines >> name;
            // Imports, events and base functions are bound through their relocations; the linker only
            // needs a target in the code's region.
            link += " --defsym=" + name + "=0x80000000";
        }
    }
    run_command(link + " 2>&1");
    std::string binary = read_text(stem.string() + ".bin");
    for (const Placed& p : sections) {
        if (p.size == 0) continue;
        const std::string out = stem.string() + ".section";
        run_command("mips-linux-gnu-objcopy -O binary -j " + p.name + " '" + stem.string() + ".elf' '" + out + "'");
        const std::string bytes = read_text(out);
        if (bytes.size() != p.size) throw std::runtime_error("linked " + p.name + " has another size");
        binary.replace(p.offset, p.size, bytes);
    }
    return {read_text(stem.string() + ".syms"), binary};
}

inline std::string manifest_json(const CModSource& mod) {
    return R"({"game_id":"hm","id":")" + mod.id + R"(","display_name":"Mod )" + mod.id +
           R"(","version":"1.0.0","authors":["a"],"minimum_kiln_version":"0.1.0")" + mod.manifest_fields + "}";
}

// Builds every mod and writes its zipped package into `mods`.
inline void write_c_mods(const std::filesystem::path& work, const std::filesystem::path& mods,
                         const std::vector<CModSource>& list, const char* elf_to_mod_symbols) {
    std::vector<ZipArchive> archives;
    for (const CModSource& mod : list) {
        const auto [syms, binary] = build_c_mod(work, mod, elf_to_mod_symbols);
        archives.push_back({mods / (mod.package.empty() ? mod.id + ".kmd" : mod.package),
                            {{"mod.json", manifest_json(mod)}, {"mod_syms.bin", syms}, {"mod_binary.bin", binary}}});
    }
    write_zips(archives);
}

}  // namespace kiln::mods::testing
