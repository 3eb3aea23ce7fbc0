// Test fixture: a mod built from MIPS assembly text with the cross binutils (assembled without
// reordering, linked at a fixed address), entered into a SymbolContext as one section whose functions
// are the named labels. The functions' words and the image are the linked bytes, so tests see exactly
// what the assembler made of the source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln::testing {

inline std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

struct MipsModule {
    std::vector<uint8_t> image;
    std::map<std::string, uint32_t> symbols;
    SymbolContext context;
    std::string error;  // the tools' output when building failed

    uint32_t address(const std::string& label) const { return symbols.at(label); }
    Function& function(const std::string& label) {
        for (Function& f : context.functions) {
            if (f.name == label) return f;
        }
        std::abort();
    }
    size_t index(const std::string& label) const {
        for (size_t i = 0; i < context.functions.size(); ++i) {
            if (context.functions[i].name == label) return i;
        }
        std::abort();
    }
};

// `functions` names the labels that start functions; each runs to the next one or the end of .text.
inline std::unique_ptr<MipsModule> assemble_module(const std::string& source, const std::vector<std::string>& functions,
                                                   uint32_t vram = 0x80001000) {
    auto module = std::make_unique<MipsModule>();
    static int counter = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("n64kiln_asm_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "m").string();
    std::ofstream(base + ".s") << ".set noreorder\n.set noat\n.text\n" << source << "\n";
    const std::string build = fmt::format(
        "mips-linux-gnu-as -march=vr4300 -mabi=o64 -EB -non_shared -mno-pdr '{0}.s' -o '{0}.o' 2>&1 && "
        "mips-linux-gnu-ld -EB -Ttext=0x{1:08X} -e 0x{1:08X} '{0}.o' -o '{0}.elf' 2>&1 && "
        "mips-linux-gnu-objcopy -O binary -j .text '{0}.elf' '{0}.bin' 2>&1",
        base, vram);
    module->error = run_command(build);
    std::ifstream bin(base + ".bin", std::ios::binary);
    module->image.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    std::istringstream nm(run_command("mips-linux-gnu-nm '" + base + ".elf'"));
    std::string line;
    while (std::getline(nm, line)) {
        std::istringstream fields(line);
        std::string value, type, label;
        if (fields >> value >> type >> label)
            module->symbols[label] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    std::filesystem::remove_all(dir);

    SymbolContext& c = module->context;
    c.image_bytes = module->image;
    Section section;
    section.vram = vram;
    section.size = static_cast<uint32_t>(module->image.size());
    c.sections.push_back(section);
    std::vector<std::pair<uint32_t, std::string>> starts;
    for (const std::string& f : functions) {
        if (!module->symbols.contains(f)) {
            module->error += "no label " + f + "\n";
            return module;
        }
        starts.push_back({module->symbols[f], f});
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t end = i + 1 < starts.size() ? starts[i + 1].first : vram + section.size;
        Function f;
        f.vram = starts[i].first;
        f.file_offset = f.vram - vram;
        f.name = starts[i].second;
        for (uint32_t a = f.vram; a < end; a += 4) {
            const uint8_t* p = module->image.data() + (a - vram);
            // Stored as the bytes stand in the file, read as a host integer.
            f.words.push_back(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
        }
        c.functions_by_vram[f.vram].push_back(c.functions.size());
        c.functions.push_back(std::move(f));
    }
    return module;
}

}  // namespace N64Kiln::testing
