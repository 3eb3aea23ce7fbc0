// The register cache against a plain reading of the same code: random MIPS functions (integer
// arithmetic, multiplies, loads and stores, forward branches, a counted loop, calls down a chain of
// three functions with recursion in the middle one, syscalls at the bottom, more registers than the
// host has) run recompiled and through a small interpreter here, and every register and every byte of
// memory must agree. Whatever the cache keeps where, and whatever a call leaves to its callee, the
// context must hold the console's values at every syscall and at the end.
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

namespace N64Kiln {
namespace {

constexpr uint32_t kMemory = 0x80200000;  // the programs' 256 bytes of data, addressed through s7
constexpr int kCounter = 22;              // s6: counts a loop down, written by nothing else
constexpr int kBase = 23;                 // s7: holds kMemory
constexpr int kDepth = 25;                // t9: how deep the middle function may still recurse

int64_t sx32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

struct Insn {
    enum Kind {
        Addu,
        Subu,
        And,
        Or,
        Xor,
        Nor,
        Slt,
        Sltu,
        Sll,
        Srl,
        Sra,
        Addiu,
        Andi,
        Ori,
        Slti,
        Sltiu,
        Lui,
        Lw,
        Sw,
        Lb,
        Lbu,
        Sb,
        Mult,
        Mflo,
        Mfhi,
        Daddu,
        Dsll,
        Dsra32,
        Lwl,
        Lwr,
        Swl,
        Swr,
        Ldl,
        Ldr,
        Sdl,
        Sdr,
        Beq,
        Bne,
        Bgtz,
        Blez,
        Jal,
        Jr,
        Syscall,
        Label,
    } kind;
    int d = 0, s = 0, t = 0;
    int32_t imm = 0;
    int target = 0;  // a label number, or the called function for Jal
};

// One recompiled program and its meaning: f calls g, which calls h and, while t9 is positive, itself;
// h may end in a syscall and may have a hook at its entry, both of which look at the whole context.
struct Program {
    std::vector<Insn> code[3];
    bool hooked = false;
};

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
    Program make() {
        Program p;
        body(p.code[0], 14 + pick(30), Outer);
        body(p.code[1], 4 + pick(12), Middle);
        body(p.code[2], 3 + pick(8), Leaf);
        p.hooked = pick(2);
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

std::string assembly(const std::vector<Insn>& code, const std::string& name, const std::string (&functions)[3]) {
    std::string out = name + ":\n";
    for (const Insn& i : code) {
        const std::string d = fmt::format("${}", i.d), s = fmt::format("${}", i.s), t = fmt::format("${}", i.t);
        const std::string label = fmt::format("{}_L{}", name, i.target);
        switch (i.kind) {
            case Insn::Addu:
            case Insn::Subu:
            case Insn::And:
            case Insn::Or:
            case Insn::Xor:
            case Insn::Nor:
            case Insn::Slt:
            case Insn::Sltu: {
                static const char* kNames[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu"};
                out += fmt::format("  {} {}, {}, {}\n", kNames[i.kind - Insn::Addu], d, s, t);
                break;
            }
            case Insn::Sll:
                out += fmt::format("  sll {}, {}, {}\n", d, t, i.imm);
                break;
            case Insn::Daddu:
                out += fmt::format("  daddu {}, {}, {}\n", d, s, t);
                break;
            case Insn::Dsll:
                out += fmt::format("  dsll {}, {}, {}\n", d, t, i.imm);
                break;
            case Insn::Dsra32:
                out += fmt::format("  dsra32 {}, {}, {}\n", d, t, i.imm);
                break;
            case Insn::Srl:
                out += fmt::format("  srl {}, {}, {}\n", d, t, i.imm);
                break;
            case Insn::Sra:
                out += fmt::format("  sra {}, {}, {}\n", d, t, i.imm);
                break;
            case Insn::Addiu:
                out += fmt::format("  addiu {}, {}, {}\n", d, s, i.imm);
                break;
            case Insn::Andi:
                out += fmt::format("  andi {}, {}, {}\n", d, s, static_cast<uint16_t>(i.imm));
                break;
            case Insn::Ori:
                out += fmt::format("  ori {}, {}, {}\n", d, s, static_cast<uint16_t>(i.imm));
                break;
            case Insn::Slti:
                out += fmt::format("  slti {}, {}, {}\n", d, s, i.imm);
                break;
            case Insn::Sltiu:
                out += fmt::format("  sltiu {}, {}, {}\n", d, s, i.imm);
                break;
            case Insn::Lui:
                out += fmt::format("  lui {}, {}\n", d, static_cast<uint16_t>(i.imm));
                break;
            case Insn::Lw:
            case Insn::Lb:
            case Insn::Lbu:
                out += fmt::format("  {} {}, {}({})\n",
                                   i.kind == Insn::Lw   ? "lw"
                                   : i.kind == Insn::Lb ? "lb"
                                                        : "lbu",
                                   d, i.imm, s);
                break;
            case Insn::Sw:
            case Insn::Sb:
                out += fmt::format("  {} {}, {}({})\n", i.kind == Insn::Sw ? "sw" : "sb", t, i.imm, s);
                break;
            case Insn::Mult:
                out += fmt::format("  mult {}, {}\n", s, t);
                break;
            case Insn::Lwl:
            case Insn::Lwr:
            case Insn::Swl:
            case Insn::Swr:
            case Insn::Ldl:
            case Insn::Ldr:
            case Insn::Sdl:
            case Insn::Sdr: {
                static const char* kNames[] = {"lwl", "lwr", "swl", "swr", "ldl", "ldr", "sdl", "sdr"};
                out += fmt::format("  {} {}, {}({})\n", kNames[i.kind - Insn::Lwl], t, i.imm, s);
                break;
            }
            case Insn::Mflo:
                out += fmt::format("  mflo {}\n", d);
                break;
            case Insn::Mfhi:
                out += fmt::format("  mfhi {}\n", d);
                break;
            case Insn::Beq:
            case Insn::Bne:
                out += fmt::format("  {} {}, {}, {}\n", i.kind == Insn::Beq ? "beq" : "bne", s, t, label);
                break;
            case Insn::Bgtz:
                out += fmt::format("  bgtz {}, {}\n", s, label);
                break;
            case Insn::Blez:
                out += fmt::format("  blez {}, {}\n", s, label);
                break;
            case Insn::Jal:
                out += fmt::format("  jal {}\n", functions[i.target]);
                break;
            case Insn::Jr:
                out += "  jr $31\n";
                break;
            case Insn::Syscall:
                out += "  syscall\n";
                break;
            case Insn::Label:
                out += label + ":\n";
                break;
        }
    }
    return out;
}

// The console's reading of the same instructions, on registers and big-endian memory.
struct Machine {
    uint64_t r[32] = {};
    uint64_t hi = 0, lo = 0;
    uint8_t memory[256] = {};
    std::vector<std::array<uint64_t, 32>> looks;  // the registers at each syscall and hook
    void look() {
        looks.emplace_back();
        std::copy(std::begin(r), std::end(r), looks.back().begin());
    }

    uint32_t word(int32_t offset) const {
        return uint32_t{memory[offset]} << 24 | uint32_t{memory[offset + 1]} << 16 | uint32_t{memory[offset + 2]} << 8 |
               memory[offset + 3];
    }
    void set(int n, uint64_t v) {
        if (n != 0) r[n] = v;
    }
    void step(const Insn& i) {
        const uint64_t a = r[i.s], b = r[i.t];
        const int64_t imm = i.imm;
        switch (i.kind) {
            case Insn::Addu:
                return set(i.d, sx32(a + b));
            case Insn::Subu:
                return set(i.d, sx32(a - b));
            case Insn::And:
                return set(i.d, a & b);
            case Insn::Or:
                return set(i.d, a | b);
            case Insn::Xor:
                return set(i.d, a ^ b);
            case Insn::Nor:
                return set(i.d, ~(a | b));
            case Insn::Slt:
                return set(i.d, static_cast<int64_t>(a) < static_cast<int64_t>(b));
            case Insn::Sltu:
                return set(i.d, a < b);
            case Insn::Sll:
                return set(i.d, sx32(static_cast<uint32_t>(b) << i.imm));
            case Insn::Daddu:
                return set(i.d, a + b);
            case Insn::Dsll:
                return set(i.d, b << i.imm);
            case Insn::Dsra32:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (32 + i.imm)));
            case Insn::Srl:
                return set(i.d, sx32(static_cast<uint32_t>(b) >> i.imm));
            case Insn::Sra:
                return set(i.d, sx32(static_cast<uint64_t>(static_cast<int64_t>(b) >> i.imm)));
            case Insn::Addiu:
                return set(i.d, sx32(a + static_cast<uint64_t>(imm)));
            case Insn::Andi:
                return set(i.d, a & static_cast<uint16_t>(i.imm));
            case Insn::Ori:
                return set(i.d, a | static_cast<uint16_t>(i.imm));
            case Insn::Slti:
                return set(i.d, static_cast<int64_t>(a) < imm);
            case Insn::Sltiu:
                return set(i.d, a < static_cast<uint64_t>(imm));
            case Insn::Lui:
                return set(i.d, sx32(static_cast<uint32_t>(static_cast<uint16_t>(i.imm)) << 16));
            case Insn::Lw:
                return set(i.d, sx32(word(i.imm)));
            case Insn::Lb:
                return set(i.d, static_cast<uint64_t>(static_cast<int8_t>(memory[i.imm])));
            case Insn::Lbu:
                return set(i.d, memory[i.imm]);
            case Insn::Sw:
                for (int k = 0; k < 4; ++k) memory[i.imm + k] = static_cast<uint8_t>(b >> (24 - 8 * k));
                return;
            case Insn::Sb:
                memory[i.imm] = static_cast<uint8_t>(b);
                return;
            case Insn::Mult: {
                const int64_t p = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
                lo = sx32(static_cast<uint64_t>(p));
                hi = sx32(static_cast<uint64_t>(p) >> 32);
                return;
            }
            case Insn::Lwl:
            case Insn::Lwr:
            case Insn::Swl:
            case Insn::Swr: {
                // The merges as the console does them: the aligned word, shifted and masked.
                const int32_t address = i.imm, aligned = address & ~3;
                const int k = address & 3;
                const bool left = i.kind == Insn::Lwl || i.kind == Insn::Swl;
                const int shift = 8 * (left ? k : 3 - k);
                const uint64_t old_word = static_cast<uint64_t>(sx32(word(aligned)));
                if (i.kind == Insn::Lwl || i.kind == Insn::Lwr) {
                    const uint64_t mask = left ? static_cast<uint64_t>(sx32(0xFFFFFFFFu << shift))
                                               : static_cast<uint64_t>(sx32(0xFFFFFFFFu >> shift));
                    const uint64_t value = left ? static_cast<uint64_t>(sx32(old_word << shift)) : old_word >> shift;
                    return set(i.t, (value & mask) | (b & ~mask));
                }
                const uint32_t mask = left ? 0xFFFFFFFFu >> shift : 0xFFFFFFFFu << shift;
                const uint32_t value = static_cast<uint32_t>(left ? b >> shift : b << shift);
                const uint32_t merged = (value & mask) | (static_cast<uint32_t>(old_word) & ~mask);
                for (int n = 0; n < 4; ++n) memory[aligned + n] = static_cast<uint8_t>(merged >> (24 - 8 * n));
                return;
            }
            case Insn::Ldl:
            case Insn::Ldr:
            case Insn::Sdl:
            case Insn::Sdr: {
                const int32_t address = i.imm, aligned = address & ~7;
                const int k = address & 7;
                const bool left = i.kind == Insn::Ldl || i.kind == Insn::Sdl;
                const int shift = 8 * (left ? k : 7 - k);
                const uint64_t unit = uint64_t{word(aligned)} << 32 | word(aligned + 4);
                if (i.kind == Insn::Ldl || i.kind == Insn::Ldr) {
                    const uint64_t mask = left ? ~uint64_t{0} << shift : ~uint64_t{0} >> shift;
                    const uint64_t value = left ? unit << shift : unit >> shift;
                    return set(i.t, (value & mask) | (b & ~mask));
                }
                const uint64_t mask = left ? ~uint64_t{0} >> shift : ~uint64_t{0} << shift;
                const uint64_t value = left ? b >> shift : b << shift;
                const uint64_t merged = (value & mask) | (unit & ~mask);
                for (int n = 0; n < 8; ++n) memory[aligned + n] = static_cast<uint8_t>(merged >> (56 - 8 * n));
                return;
            }
            case Insn::Mflo:
                return set(i.d, lo);
            case Insn::Mfhi:
                return set(i.d, hi);
            default:
                return;
        }
    }
    // Runs function `which` of the program to its jr or syscall. The return address is the host's: jal
    // leaves ra alone, as the recompiled code does; a syscall calls the handler and returns.
    void run(const Program& program, int which) {
        const std::vector<Insn>& code = program.code[which];
        if (which == 2 && program.hooked) look();
        for (size_t pc = 0; pc < code.size();) {
            const Insn& i = code[pc];
            switch (i.kind) {
                case Insn::Beq:
                case Insn::Bne:
                case Insn::Bgtz:
                case Insn::Blez: {
                    const bool taken = i.kind == Insn::Beq    ? r[i.s] == r[i.t]
                                       : i.kind == Insn::Bne  ? r[i.s] != r[i.t]
                                       : i.kind == Insn::Bgtz ? static_cast<int64_t>(r[i.s]) > 0
                                                              : static_cast<int64_t>(r[i.s]) <= 0;
                    step(code[pc + 1]);
                    pc = taken ? label(code, i.target) : pc + 2;
                    break;
                }
                case Insn::Jal: {
                    step(code[pc + 1]);
                    // What the callee does to hi and lo is gone when it returns.
                    const uint64_t saved_hi = hi, saved_lo = lo;
                    run(program, i.target);
                    hi = saved_hi;
                    lo = saved_lo;
                    pc += 2;
                    break;
                }
                case Insn::Syscall:
                    look();
                    return;
                case Insn::Jr:
                    step(code[pc + 1]);
                    return;
                default:
                    step(i);
                    ++pc;
                    break;
            }
        }
    }
    static size_t label(const std::vector<Insn>& code, int target) {
        for (size_t k = 0; k < code.size(); ++k) {
            if (code[k].kind == Insn::Label && code[k].target == target) return k;
        }
        return code.size();
    }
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
    std::vector<Program> programs;
    std::string source;
    std::vector<std::string> names;
    for (int k = 0; k < kPrograms; ++k) {
        programs.push_back(Generator(0x5EED0000u + k).make());
        const std::string functions[3] = {fmt::format("f{}", k), fmt::format("g{}", k), fmt::format("h{}", k)};
        for (int which = 0; which < 3; ++which) {
            source += assembly(programs.back().code[which], functions[which], functions);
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
        if (programs[k].hooked) config.entry_hook_slots.emplace(module->index(fmt::format("h{}", k)), k);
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
        for (uint8_t& byte : m.memory) byte = static_cast<uint8_t>(random());
        for (int n = 0; n < 32; ++n) w.ctx.gprs()[n] = m.r[n];
        for (uint32_t i = 0; i < 256; i += 4) w.write32(kMemory + i, m.word(static_cast<int32_t>(i)));

        m.run(programs[k], 0);
        seen().clear();
        w.call(module->index(fmt::format("f{}", k)));
        for (int n = 0; n < 32; ++n) {
            EXPECT_EQ(w.ctx.gprs()[n], m.r[n]) << "program " << k << ", GPR " << n;
        }
        for (uint32_t i = 0; i < 256; i += 4) {
            EXPECT_EQ(w.read32(kMemory + i), m.word(static_cast<int32_t>(i))) << "program " << k << ", byte " << i;
        }
        ASSERT_EQ(seen().size(), m.looks.size()) << "program " << k;
        for (size_t c = 0; c < m.looks.size(); ++c) {
            for (int n = 0; n < 32; ++n) {
                EXPECT_EQ(seen()[c][n], m.looks[c][n]) << "program " << k << ", look " << c << ", GPR " << n;
            }
        }
    }
}

}  // namespace
}  // namespace N64Kiln
