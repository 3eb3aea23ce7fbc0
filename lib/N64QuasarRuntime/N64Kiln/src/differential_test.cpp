// Recompiled C kernels against the same machine code run under qemu: equal results and equal memory,
// for 32-bit (o32) and 64-bit (n32) code at -O0, -O1 and -O2. The kernels are laid out as one
// relocatable section whose address the generated code reads at run time, so every relocated lui and
// low-half operand goes through the section table.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "N64Kiln/live_generator.hpp"
#include "live_module.hpp"

namespace N64Kiln {
namespace {

using testing::run_command;

constexpr uint32_t kImageBase = 0x80100000;
constexpr uint32_t kBuffer = 0x80400000;

struct Kernels {
    testing::MipsModule module;  // image and context
    std::string error;
};

// Reads the linked kernel image and, from readelf, its functions and the relocations of its code.
std::unique_ptr<Kernels> load_kernels(const std::string& stem) {
    auto k = std::make_unique<Kernels>();
    std::ifstream bin(stem + ".bin", std::ios::binary);
    k->module.image.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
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
    auto word_at = [&](uint32_t address) {
        const uint8_t* p = k->module.image.data() + (address - kImageBase);
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };

    std::istringstream symbols(run_command("mips-linux-gnu-readelf -W -s '" + stem + ".elf'"));
    std::string line;
    while (std::getline(symbols, line)) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name) || type != "FUNC") continue;
        Function f;
        f.vram = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        f.file_offset = f.vram - kImageBase;
        f.name = name;
        for (uint32_t a = f.vram; a < f.vram + std::stoul(size); a += 4)
            f.words.push_back(__builtin_bswap32(word_at(a)));
        k->module.symbols[name] = f.vram;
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
            r.target_section_offset = (((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2)) - kImageBase;
        } else if (type == "R_MIPS_HI16") {
            r.type = RelocType::R_MIPS_HI16;
            last_hi[symbol] = word & 0xFFFF;
            hi_pending.push_back({static_cast<uint32_t>(found.size()), symbol, ""});
        } else if (type == "R_MIPS_LO16") {
            r.type = RelocType::R_MIPS_LO16;
            if (!last_hi.contains(symbol)) continue;
            const uint32_t target =
                (last_hi[symbol] << 16) + static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF));
            r.target_section_offset = target - kImageBase;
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

std::vector<Expected> read_reference(const std::string& path) {
    std::vector<Expected> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Expected e;
        std::string a, b, r, memory;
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

void check_suite(const std::string& suite, const std::string& opt) {
    const std::string stem = std::string(DIFFERENTIAL_DIR) + "/" + suite + "_" + opt;
    SCOPED_TRACE(suite + " -" + opt);
    auto kernels = load_kernels(stem);
    ASSERT_TRUE(kernels->error.empty()) << kernels->error;
    const std::vector<Expected> reference = read_reference(stem + ".ref");
    ASSERT_FALSE(reference.empty()) << "no reference output in " << stem << ".ref";

    testing::LiveWorld w;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool front_end_ok = false;
    testing::compile_module(w, kernels->module, testing::recording_config(), &front_end_ok);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(front_end_ok) << err;
    ASSERT_TRUE(w.code.good);

    const bool n32 = suite == "n32";
    for (const Expected& e : reference) {
        const size_t index = kernels->module.index(e.kernel);
        w.ctx = RegisterContext{};
        // n32 code runs with 32 independent 64-bit FPRs; o32 with even/odd pairs.
        w.ctx.f_odd = n32 ? &w.ctx.f1.u32l : reinterpret_cast<uint32_t*>(&w.ctx.f0) + 1;
        w.ctx.r29 = 0xFFFFFFFF80700000ull;
        w.ctx.r4 = e.a;
        w.ctx.r5 = e.b;
        w.ctx.r6 = 0xFFFFFFFF00000000ull | kBuffer;
        for (uint32_t i = 0; i < 256; ++i) w.rdram()[(kBuffer - 0x80000000u + i) ^ 3] = static_cast<uint8_t>(i * 7 + 3);
        w.call(index);
        std::vector<uint8_t> memory(256);
        for (uint32_t i = 0; i < 256; ++i) memory[i] = w.rdram()[(kBuffer - 0x80000000u + i) ^ 3];
        EXPECT_EQ(w.ctx.r2, e.result) << e.kernel << fmt::format("(0x{:X}, 0x{:X})", e.a, e.b);
        EXPECT_EQ(memory, e.memory) << e.kernel << fmt::format("(0x{:X}, 0x{:X})", e.a, e.b);
    }
}

TEST(Differential, RecompiledKernelsMatchQemu) {
    for (const char* suite : {"o32", "n32"}) {
        for (const char* opt : {"O0", "O1", "O2"}) check_suite(suite, opt);
    }
}

}  // namespace
}  // namespace N64Kiln
