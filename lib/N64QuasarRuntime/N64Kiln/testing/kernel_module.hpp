// Test fixture: the C kernels of the differential tests, linked for the VR4300 into one image at
// build time, loaded as a module of one relocatable section; and the reference outputs that the same
// objects gave under qemu.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mips_module.hpp"

namespace N64Kiln::testing {

// This must be the address the image was linked at: file offsets, relocation targets and word_at
// are all computed by subtracting it.
constexpr uint32_t kImageBase = 0x80100000;
constexpr uint32_t kBuffer = 0x80400000;

struct Kernels {
    MipsModule module;  // image and context
    std::string error;
};

// Reads the linked kernel image and, from readelf, its functions and the relocations of its code.
inline std::unique_ptr<Kernels> load_kernels(const std::string& stem) {
    auto k = std::make_unique<Kernels>();
    std::ifstream bin(stem + ".bin", std::ios::binary);
    k->module.image.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    // A missing file and an empty one look the same here. The caller gets an object with error set
    // and no functions or sections, so error has to be checked first.
    if (k->module.image.empty()) {
        k->error = "no image " + stem + ".bin";
        return k;
    }
    SymbolContext& c = k->module.context;
    c.image_bytes = k->module.image;
    Section section;
    section.vram = kImageBase;
    section.size = static_cast<uint32_t>(k->module.image.size());
    section.relocatable = true;
    // Assembles a big-endian word from the image; the address must lie within it.
    auto word_at = [&](uint32_t address) {
        const uint8_t* p = k->module.image.data() + (address - kImageBase);
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };

    std::istringstream symbols(run_command("mips-linux-gnu-readelf -W -s '" + stem + ".elf'"));
    std::string line;
    while (std::getline(symbols, line)) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Headings, blank lines and symbols of other types fail this test. In the columns that
        // pass, the value is hexadecimal without a prefix, while the size is parsed as decimal.
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name) || type != "FUNC") continue;
        Function f;
        f.vram = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        f.file_offset = f.vram - kImageBase;
        f.name = name;
        // The words are swapped back into the byte order of the image, so on a little-endian host
        // the instruction 0x27BDFFE0 is held as 0xE0FFBD27.
        for (uint32_t a = f.vram; a < f.vram + std::stoul(size); a += 4)
            f.words.push_back(__builtin_bswap32(word_at(a)));
        k->module.symbols[name] = f.vram;
        // The size before the push is the index f is about to get, so this line must precede the
        // push_back.
        c.functions_by_vram[f.vram].push_back(c.functions.size());
        c.functions.push_back(std::move(f));
    }

    // The code is linked where it runs, so each relocated instruction already holds its target: a jal
    // its index, a HI16/LO16 pair the two halves (a LO16 pairs with the last HI16 of its symbol).
    std::istringstream relocs(run_command("mips-linux-gnu-readelf -W -r '" + stem + ".elf'"));
    bool in_text = false;
    std::map<std::string, uint32_t> last_hi;
    std::vector<std::tuple<uint32_t, std::string, std::string>> hi_pending;  // HI16s whose LO16 comes later
    std::vector<Reloc> found;
    while (std::getline(relocs, line)) {
        if (line.starts_with("Relocation section")) {
            in_text = line.find("'.rel.text'") != std::string::npos || line.find("'.rela.text'") != std::string::npos;
            continue;
        }
        std::istringstream fields(line);
        std::string offset, info, type, value, symbol;
        if (!in_text || !(fields >> offset >> info >> type >> value >> symbol) || !type.starts_with("R_MIPS")) continue;
        const uint32_t at = static_cast<uint32_t>(std::stoul(offset, nullptr, 16));
        const uint32_t word = word_at(at);
        Reloc r;
        r.vram = at;
        r.target_section = 0;
        if (type == "R_MIPS_26") {
            r.type = RelocType::R_MIPS_26;
            // A jump keeps the top four bits of its delay slot's address. At 0x80100010 the word
            // 0x0C040040 holds index 0x40040, which gives 0x80100100 and the section offset 0x100.
            r.target_section_offset = (((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2)) - kImageBase;
        } else if (type == "R_MIPS_HI16") {
            r.type = RelocType::R_MIPS_HI16;
            last_hi[symbol] = word & 0xFFFF;
            // A HI16 alone can't tell its target, because the low half is signed. It is remembered
            // by the index it gets in found at the end of this pass, and its offset is filled in
            // when a LO16 of the same symbol arrives.
            hi_pending.push_back({static_cast<uint32_t>(found.size()), symbol, ""});
        } else if (type == "R_MIPS_LO16") {
            r.type = RelocType::R_MIPS_LO16;
            if (!last_hi.contains(symbol)) continue;
            // The low half is sign-extended before the addition: 0x8011 and 0x8000 make
            // 0x80108000, not 0x80118000.
            const uint32_t target =
                (last_hi[symbol] << 16) + static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF));
            r.target_section_offset = target - kImageBase;
            // Several HI16s may wait for one LO16, and they all take its target. Removing them
            // lets a later HI16 of the symbol pair with its own LO16.
            for (auto it = hi_pending.begin(); it != hi_pending.end();) {
                if (std::get<1>(*it) == symbol) {
                    found[std::get<0>(*it)].target_section_offset = target - kImageBase;
                    it = hi_pending.erase(it);
                } else {
                    ++it;
                }
            }
        } else {
            continue;
        }
        found.push_back(r);
    }
    // Sorting has to wait until here, since hi_pending refers to entries by their position in
    // found.
    std::sort(found.begin(), found.end(), [](const Reloc& a, const Reloc& b) { return a.vram < b.vram; });
    section.relocs = std::move(found);
    c.sections.push_back(std::move(section));
    return k;
}

struct Expected {
    std::string kernel;
    uint64_t a = 0, b = 0, result = 0;
    std::vector<uint8_t> memory;
};

inline std::vector<Expected> read_reference(const std::string& path) {
    std::vector<Expected> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Expected e;
        std::string a, b, r, memory;
        // 512 hexadecimal digits are the 256 bytes of the buffer after the call; a line of another
        // shape is passed over.
        if (!(fields >> e.kernel >> a >> b >> r >> memory) || memory.size() != 512) continue;
        e.a = std::stoull(a, nullptr, 16);
        e.b = std::stoull(b, nullptr, 16);
        e.result = std::stoull(r, nullptr, 16);
        for (size_t i = 0; i < 512; i += 2)
            e.memory.push_back(static_cast<uint8_t>(std::stoul(memory.substr(i, 2), nullptr, 16)));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace N64Kiln::testing
