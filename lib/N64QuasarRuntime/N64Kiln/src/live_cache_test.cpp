// The register cache against a plain reading of the same code: random MIPS functions (integer
// arithmetic, multiplies, loads and stores, forward branches, a counted loop, calls down a chain of
// three functions with recursion in the middle one, syscalls at the bottom, more registers than the
// host has) run recompiled and through the plain interpreter of mips_interpreter.hpp, and every register
// and every byte of memory must agree. Whatever the cache keeps where, and whatever a call leaves to
// its callee, the context must hold the console's values at every syscall and at the end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "N64Kiln/live_generator.hpp"
#include "live_module.hpp"
#include "mips_interpreter.hpp"
#include "mips_program.hpp"

namespace N64Kiln {
namespace {

constexpr uint32_t kMemory = 0x80200000;  // the programs' 256 bytes of data, addressed through s7
constexpr int kCounter = 22;              // s6: counts a loop down, written by nothing else
constexpr int kBase = 23;                 // s7: holds kMemory
constexpr int kDepth = 25;                // t9: how deep the middle function may still recurse

using testing::GuestProgram;
using testing::Insn;
using testing::Machine;
using testing::sx32;

// One recompiled program and its meaning: f calls g, which calls h and, while t9 is positive, itself;
// h may end in a syscall and may have a hook at its entry, both of which look at the whole context.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {
        // Some programs spread over many registers, some crowd a few, more than the host has, into
        // long straight stretches.
        static const int kUsable[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 20, 21, 24, 26, 27, 28, 30};
        std::vector<int> all(std::begin(kUsable), std::end(kUsable));
        std::shuffle(all.begin(), all.end(), random_);
        all.resize(10 + pick(static_cast<int>(all.size()) - 9));
        registers_ = all;
    }

    enum Role { Outer, Middle, Leaf };
    GuestProgram make() {
        GuestProgram p;
        p.code.resize(3);
        body(p.code[0], 14 + pick(30), Outer);
        body(p.code[1], 4 + pick(12), Middle);
        body(p.code[2], 3 + pick(8), Leaf);
        p.hooked = {false, false, pick(2) != 0};
        return p;
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    int any_register() { return registers_[pick(static_cast<int>(registers_.size()))]; }
    int destination() { return pick(20) == 0 ? 0 : any_register(); }
    Insn simple() {
        // Mostly word operations, whose results the doubleword ones then read whole.
        Insn i{static_cast<Insn::Kind>(pick(4) ? pick(Insn::Mfhi + 1) : Insn::Daddu + pick(3))};
        i.d = destination();
        i.s = pick(12) == 0 ? 0 : any_register();
        i.t = any_register();
        switch (i.kind) {
            case Insn::Sll:
            case Insn::Srl:
            case Insn::Sra:
            case Insn::Dsll:
            case Insn::Dsra32:
                i.imm = pick(32);
                break;
            case Insn::Lw:
            case Insn::Sw:
                i.s = kBase;
                i.imm = 4 * pick(64);
                break;
            case Insn::Lb:
            case Insn::Lbu:
            case Insn::Sb:
                i.s = kBase;
                i.imm = pick(256);
                break;
            default:
                i.imm = static_cast<int16_t>(random_());
                break;
        }
        return i;
    }
    void body(std::vector<Insn>& out, int pieces, Role role) {
        const bool outer = role == Outer;
        // hi and lo hold nothing defined when a function starts.
        out.push_back({Insn::Mult, 0, any_register(), any_register()});
        // The middle function has a frame, so that sp changes on the way down and back.
        if (role == Middle) out.push_back({Insn::Addiu, 29, 29, 0, -16});
        bool looped = false, recursed = false;
        // Every function but the last calls down at least once.
        const int surely_calls = role == Leaf ? -1 : pick(pieces);
        for (int k = 0; k < pieces; ++k) {
            const int what = k == surely_calls ? 2 : pick(20);
            if (what < 2) {
                // A forward branch over a few instructions, with its delay slot: on two registers, or
                // on a comparison just made.
                const int label = labels_++;
                if (pick(2)) {
                    out.push_back({pick(2) ? Insn::Slt : Insn::Sltu, any_register(), any_register(), any_register()});
                    out.push_back({pick(2) ? Insn::Beq : Insn::Bne, 0, out.back().d, 0, 0, label});
                } else {
                    out.push_back({pick(2) ? Insn::Beq : Insn::Bne, 0, any_register(), any_register(), 0, label});
                }
                out.push_back(simple());
                for (int n = pick(4); n >= 0; --n) out.push_back(simple());
                out.push_back({Insn::Label, 0, 0, 0, 0, label});
            } else if (what == 4) {
                // The two halves of an unaligned access, now and then with something between them.
                const bool load = pick(2), dword = pick(2);
                const int reg = any_register(), offset = pick(dword ? 249 : 253);
                const bool left_first = pick(2);
                const Insn left{load ? (dword ? Insn::Ldl : Insn::Lwl) : (dword ? Insn::Sdl : Insn::Swl), reg, kBase,
                                reg, offset};
                const Insn right{load ? (dword ? Insn::Ldr : Insn::Lwr) : (dword ? Insn::Sdr : Insn::Swr), reg, kBase,
                                 reg, offset + (dword ? 7 : 3)};
                out.push_back(left_first ? left : right);
                if (pick(3) == 0) out.push_back(simple());
                out.push_back(left_first ? right : left);
            } else if (what == 2 && role != Leaf) {
                out.push_back({Insn::Jal, 0, 0, 0, 0, outer ? 1 : 2});
                out.push_back(simple());
            } else if (what == 3 && role == Middle && !recursed) {
                // Down once more while t9 is positive; the count goes down on either way.
                recursed = true;
                const int label = labels_++;
                out.push_back({Insn::Blez, 0, kDepth, 0, 0, label});
                out.push_back({Insn::Addiu, kDepth, kDepth, 0, -1});
                out.push_back({Insn::Jal, 0, 0, 0, 0, 1});
                out.push_back(simple());
                out.push_back({Insn::Label, 0, 0, 0, 0, label});
            } else if (what == 3 && outer && !looped) {
                // s6 times round: the body, the count, the branch back and its delay slot.
                looped = true;
                const int label = labels_++;
                out.push_back({Insn::Label, 0, 0, 0, 0, label});
                for (int n = pick(5); n >= 0; --n) out.push_back(simple());
                out.push_back({Insn::Addiu, kCounter, kCounter, 0, -1});
                out.push_back({Insn::Bgtz, 0, kCounter, 0, 0, label});
                out.push_back(simple());
            } else {
                out.push_back(simple());
            }
        }
        if (role == Leaf && pick(2)) {
            out.push_back({Insn::Syscall});
        } else if (role == Middle) {
            out.push_back({Insn::Jr, 0, 31});
            out.push_back({Insn::Addiu, 29, 29, 0, 16});
            return;
        }
        out.push_back({Insn::Jr, 0, 31});
        out.push_back(simple());
    }

    std::mt19937 random_;
    std::vector<int> registers_;
    int labels_ = 0;
};

// The registers the recompiled code's syscalls and hooks saw in the context.
std::vector<std::array<uint64_t, 32>>& seen() {
    static std::vector<std::array<uint64_t, 32>> looks;
    return looks;
}
void look(RegisterContext* ctx) {
    seen().emplace_back();
    std::copy(ctx->gprs(), ctx->gprs() + 32, seen().back().begin());
}

TEST(LiveCache, RandomProgramsMatchAPlainReading) {
    constexpr int kPrograms = 100;
    std::vector<GuestProgram> programs;
    std::string source;
    std::vector<std::string> names;
    for (int k = 0; k < kPrograms; ++k) {
        programs.push_back(Generator(0x5EED0000u + k).make());
        const std::vector<std::string> functions = {fmt::format("f{}", k), fmt::format("g{}", k),
                                                    fmt::format("h{}", k)};
        for (int which = 0; which < 3; ++which) {
            source += testing::assembly(programs.back().code[which], functions[which], functions);
            names.push_back(functions[which]);
        }
    }
    auto module = testing::assemble_module(source, names);
    ASSERT_TRUE(module->error.empty()) << module->error;
    testing::LiveWorld w;
    LiveGeneratorConfig config = testing::recording_config();
    config.syscall_handler = [](uint8_t*, RegisterContext* ctx, uint32_t) { look(ctx); };
    config.run_hook = [](uint8_t*, RegisterContext* ctx, uint64_t) { look(ctx); };
    for (int k = 0; k < kPrograms; ++k) {
        if (programs[k].hooked[2]) config.entry_hook_slots.emplace(module->index(fmt::format("h{}", k)), k);
    }
    testing::compile_module(w, *module, config);
    ASSERT_TRUE(w.code.good);

    std::mt19937 random(0xC0FFEE);
    for (int k = 0; k < kPrograms; ++k) {
        Machine m;
        for (int n = 1; n < 32; ++n) {
            // Mostly sign-extended words, some full doublewords the 32-bit operations must cope with.
            m.r[n] = random() % 4 == 0 ? (uint64_t{random()} << 32 | random()) : static_cast<uint64_t>(sx32(random()));
        }
        m.r[kCounter] = 1 + random() % 4;
        m.r[kBase] = static_cast<uint64_t>(sx32(kMemory));
        m.r[kDepth] = random() % 4;
        m.r[29] = 0xFFFFFFFF80700000ull;
        m.regions = {{kMemory, std::vector<uint8_t>(256)}};
        for (uint8_t& byte : m.regions[0].bytes) byte = static_cast<uint8_t>(random());
        for (int n = 0; n < 32; ++n) w.ctx.gprs()[n] = m.r[n];
        for (uint32_t i = 0; i < 256; i += 4) w.write32(kMemory + i, m.word(kMemory + i));

        m.run(programs[k], 0);
        seen().clear();
        w.call(module->index(fmt::format("f{}", k)));
        for (int n = 0; n < 32; ++n) {
            EXPECT_EQ(w.ctx.gprs()[n], m.r[n]) << "program " << k << ", GPR " << n;
        }
        for (uint32_t i = 0; i < 256; i += 4) {
            EXPECT_EQ(w.read32(kMemory + i), m.word(kMemory + i)) << "program " << k << ", byte " << i;
        }
        ASSERT_EQ(seen().size(), m.looks.size()) << "program " << k;
        for (size_t c = 0; c < m.looks.size(); ++c) {
            for (int n = 0; n < 32; ++n) {
                EXPECT_EQ(seen()[c][n], m.looks[c].r[n]) << "program " << k << ", look " << c << ", GPR " << n;
            }
        }
    }
}

// The fuzz harness builds its modules from the fixture's own encoding instead of the assembler: every
// kind it knows, with distinct fields, must come out as the binutils' word.
TEST(LiveCache, FixtureEncodingMatchesTheAssembler) {
    GuestProgram program;
    program.code.resize(2);
    std::vector<Insn>& code = program.code[0];
    code.push_back({Insn::Label, 0, 0, 0, 0, 1});
    for (int k = 0; k < Insn::KindCount; ++k) {
        const auto kind = static_cast<Insn::Kind>(k);
        if (kind == Insn::Label) continue;
        // Distinct registers per field and a negative constant: a field in the wrong place shows.
        Insn i{kind, 3 + k % 5, 9 + k % 7, 17 + k % 11, -12 - 4 * (k % 3), 1};
        if (testing::insn_info(kind).form == testing::InsnForm::ShiftImm) i.imm = 5 + k % 20;
        if (kind == Insn::Jal) i.target = 1;
        code.push_back(i);
        // Branches jump back to the start and forward to the end.
        if (testing::is_branch(kind)) {
            code.push_back({Insn::Addu, 1, 2, 3});
            code.push_back(i);
            code.back().target = 2;
            code.push_back({Insn::Addu, 4, 5, 6});
        }
    }
    code.push_back({Insn::Label, 0, 0, 0, 0, 2});
    code.push_back({Insn::Jr, 0, 31});
    code.push_back({Insn::Addu, 1, 2, 3});
    program.code[1] = {{Insn::Jr, 0, 31}, {Insn::Addu, 0, 0, 0}};
    const std::vector<std::string> names = {"encoded", "callee"};
    auto assembled = testing::assemble_module(
        testing::assembly(program.code[0], names[0], names) + testing::assembly(program.code[1], names[1], names),
        names);
    ASSERT_TRUE(assembled->error.empty()) << assembled->error;
    const testing::EncodedProgram encoded = testing::encode_program(program, 0x80001000);
    for (size_t f = 0; f < 2; ++f) {
        ASSERT_EQ(encoded.function_vram[f], assembled->address(names[f]));
        const std::vector<uint32_t>& words = assembled->function(names[f]).words;
        ASSERT_EQ(encoded.words[f].size(), words.size()) << names[f];
        for (size_t k = 0; k < words.size(); ++k) {
            EXPECT_EQ(fmt::format("{:08X}", encoded.words[f][k]), fmt::format("{:08X}", __builtin_bswap32(words[k])))
                << names[f] << " word " << k;
        }
    }
}

}  // namespace
}  // namespace N64Kiln
