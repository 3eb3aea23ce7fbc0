// Test fixture: MIPS functions written as lists of instructions, and three readings of them: the
// assembly text the cross binutils turn into a module, the same words encoded here (so that a fuzz
// harness builds a module without running a tool), and a plain interpreter that gives what the
// functions mean. The interpreter keeps the recompiler's contract where it differs from the console:
// jal leaves ra alone, a callee's hi, lo and FPU condition are gone when it returns, and conversions
// out of range give what the host's SSE conversions give.
//
// Operand fields by kind: d is what an instruction writes (GPR or FPR), s and t what it reads, imm its
// constant and target a label number or, for jal, the called function's index. The exceptions keep
// the assembler's order: the unaligned halves name their register in t, stores their value in t.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mips_module.hpp"

namespace N64Kiln::testing {

inline int64_t sx32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The products of the doubleword multiplies.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

struct Insn {
    enum Kind {
        // The kinds of the random-program test, in the order its generator draws them.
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
        // Integer operations.
        Dsubu,
        Sllv,
        Srlv,
        Srav,
        Dsllv,
        Dsrlv,
        Dsrav,
        Dsrl,
        Dsra,
        Dsll32,
        Dsrl32,
        Daddiu,
        Xori,
        Lh,
        Lhu,
        Lwu,
        Ld,
        Sh,
        Sd,
        Multu,
        Div,
        Divu,
        Dmult,
        Dmultu,
        Ddiv,
        Ddivu,
        Mthi,
        Mtlo,
        // Branches: on one register, likely forms, the FPU condition, always.
        Bltz,
        Bgez,
        Beql,
        Bnel,
        Blezl,
        Bgtzl,
        Bltzl,
        Bgezl,
        Bc1f,
        Bc1t,
        Bc1fl,
        Bc1tl,
        B,
        // The FPU: d, s and t are FPRs except for the GPR of the moves (mfc1 and dmfc1 write d, mtc1
        // and dmtc1 read t) and the base of the loads and stores (s).
        Mtc1,
        Mfc1,
        Dmtc1,
        Dmfc1,
        Lwc1,
        Ldc1,
        Swc1,
        Sdc1,
        AddS,
        SubS,
        MulS,
        DivS,
        AddD,
        SubD,
        MulD,
        DivD,
        SqrtS,
        SqrtD,
        AbsS,
        AbsD,
        NegS,
        NegD,
        MovS,
        MovD,
        CvtSD,
        CvtDS,
        CvtSW,
        CvtDW,
        CvtSL,
        CvtDL,
        CvtWS,
        CvtWD,
        CvtLD,
        TruncWS,
        TruncWD,
        CEqS,
        CLtS,
        CLeS,
        CEqD,
        CLtD,
        CLeD,
        KindCount,
    } kind;
    int d = 0, s = 0, t = 0;
    int32_t imm = 0;
    int target = 0;
    // A %hi (1) or %lo (2) half: relocated to the data section at `reloc_offset`; imm holds the half
    // as the linked code has it.
    int reloc = 0;
    uint32_t reloc_offset = 0;
};

enum class InsnForm {
    R3,          // op d, s, t
    ShiftVar,    // op d, t, s
    ShiftImm,    // op d, t, imm
    Imm,         // op d, s, imm (signed)
    ImmLogic,    // op d, s, imm (unsigned)
    Lui,         // lui d, imm
    Load,        // op d, imm(s)
    Merge,       // op t, imm(s)
    Store,       // op t, imm(s)
    MulDiv,      // op s, t
    Divide,      // op $0, s, t (the plain instruction, not the checking macro)
    FromHiLo,    // op d
    ToHiLo,      // op s
    Branch2,     // op s, t, label
    Branch1,     // op s, label
    BranchCond,  // op label
    Always,      // b label
    ToFpu,       // op t, $fd
    FromFpu,     // op d, $fs
    FpuLoad,     // op $fd, imm(s)
    FpuStore,    // op $ft, imm(s)
    Fpu3,        // op $fd, $fs, $ft
    Fpu2,        // op $fd, $fs
    FpuCompare,  // op $fs, $ft
    Other,
};

struct InsnInfo {
    const char* name;
    InsnForm form;
    uint32_t bits;  // the word with every operand field 0
};

inline const InsnInfo& insn_info(Insn::Kind kind) {
    using F = InsnForm;
    constexpr uint32_t kSpecial = 0, kRegimm = 1u << 26, kCop1 = 0x11u << 26;
    constexpr uint32_t kS = 16u << 21, kD = 17u << 21, kW = 20u << 21, kL = 21u << 21;
    auto op = [](uint32_t opcode) { return opcode << 26; };
    static const std::array<InsnInfo, Insn::KindCount> kTable = [&] {
        std::array<InsnInfo, Insn::KindCount> t{};
        t[Insn::Addu] = {"addu", F::R3, kSpecial | 0x21};
        t[Insn::Subu] = {"subu", F::R3, kSpecial | 0x23};
        t[Insn::And] = {"and", F::R3, kSpecial | 0x24};
        t[Insn::Or] = {"or", F::R3, kSpecial | 0x25};
        t[Insn::Xor] = {"xor", F::R3, kSpecial | 0x26};
        t[Insn::Nor] = {"nor", F::R3, kSpecial | 0x27};
        t[Insn::Slt] = {"slt", F::R3, kSpecial | 0x2A};
        t[Insn::Sltu] = {"sltu", F::R3, kSpecial | 0x2B};
        t[Insn::Sll] = {"sll", F::ShiftImm, kSpecial | 0x00};
        t[Insn::Srl] = {"srl", F::ShiftImm, kSpecial | 0x02};
        t[Insn::Sra] = {"sra", F::ShiftImm, kSpecial | 0x03};
        t[Insn::Addiu] = {"addiu", F::Imm, op(0x09)};
        t[Insn::Andi] = {"andi", F::ImmLogic, op(0x0C)};
        t[Insn::Ori] = {"ori", F::ImmLogic, op(0x0D)};
        t[Insn::Slti] = {"slti", F::Imm, op(0x0A)};
        t[Insn::Sltiu] = {"sltiu", F::Imm, op(0x0B)};
        t[Insn::Lui] = {"lui", F::Lui, op(0x0F)};
        t[Insn::Lw] = {"lw", F::Load, op(0x23)};
        t[Insn::Sw] = {"sw", F::Store, op(0x2B)};
        t[Insn::Lb] = {"lb", F::Load, op(0x20)};
        t[Insn::Lbu] = {"lbu", F::Load, op(0x24)};
        t[Insn::Sb] = {"sb", F::Store, op(0x28)};
        t[Insn::Mult] = {"mult", F::MulDiv, kSpecial | 0x18};
        t[Insn::Mflo] = {"mflo", F::FromHiLo, kSpecial | 0x12};
        t[Insn::Mfhi] = {"mfhi", F::FromHiLo, kSpecial | 0x10};
        t[Insn::Daddu] = {"daddu", F::R3, kSpecial | 0x2D};
        t[Insn::Dsll] = {"dsll", F::ShiftImm, kSpecial | 0x38};
        t[Insn::Dsra32] = {"dsra32", F::ShiftImm, kSpecial | 0x3F};
        t[Insn::Lwl] = {"lwl", F::Merge, op(0x22)};
        t[Insn::Lwr] = {"lwr", F::Merge, op(0x26)};
        t[Insn::Swl] = {"swl", F::Merge, op(0x2A)};
        t[Insn::Swr] = {"swr", F::Merge, op(0x2E)};
        t[Insn::Ldl] = {"ldl", F::Merge, op(0x1A)};
        t[Insn::Ldr] = {"ldr", F::Merge, op(0x1B)};
        t[Insn::Sdl] = {"sdl", F::Merge, op(0x2C)};
        t[Insn::Sdr] = {"sdr", F::Merge, op(0x2D)};
        t[Insn::Beq] = {"beq", F::Branch2, op(0x04)};
        t[Insn::Bne] = {"bne", F::Branch2, op(0x05)};
        t[Insn::Bgtz] = {"bgtz", F::Branch1, op(0x07)};
        t[Insn::Blez] = {"blez", F::Branch1, op(0x06)};
        t[Insn::Jal] = {"jal", F::Other, op(0x03)};
        t[Insn::Jr] = {"jr", F::Other, kSpecial | 0x08};
        t[Insn::Syscall] = {"syscall", F::Other, kSpecial | 0x0C};
        t[Insn::Label] = {"", F::Other, 0};
        t[Insn::Dsubu] = {"dsubu", F::R3, kSpecial | 0x2F};
        t[Insn::Sllv] = {"sllv", F::ShiftVar, kSpecial | 0x04};
        t[Insn::Srlv] = {"srlv", F::ShiftVar, kSpecial | 0x06};
        t[Insn::Srav] = {"srav", F::ShiftVar, kSpecial | 0x07};
        t[Insn::Dsllv] = {"dsllv", F::ShiftVar, kSpecial | 0x14};
        t[Insn::Dsrlv] = {"dsrlv", F::ShiftVar, kSpecial | 0x16};
        t[Insn::Dsrav] = {"dsrav", F::ShiftVar, kSpecial | 0x17};
        t[Insn::Dsrl] = {"dsrl", F::ShiftImm, kSpecial | 0x3A};
        t[Insn::Dsra] = {"dsra", F::ShiftImm, kSpecial | 0x3B};
        t[Insn::Dsll32] = {"dsll32", F::ShiftImm, kSpecial | 0x3C};
        t[Insn::Dsrl32] = {"dsrl32", F::ShiftImm, kSpecial | 0x3E};
        t[Insn::Daddiu] = {"daddiu", F::Imm, op(0x19)};
        t[Insn::Xori] = {"xori", F::ImmLogic, op(0x0E)};
        t[Insn::Lh] = {"lh", F::Load, op(0x21)};
        t[Insn::Lhu] = {"lhu", F::Load, op(0x25)};
        t[Insn::Lwu] = {"lwu", F::Load, op(0x27)};
        t[Insn::Ld] = {"ld", F::Load, op(0x37)};
        t[Insn::Sh] = {"sh", F::Store, op(0x29)};
        t[Insn::Sd] = {"sd", F::Store, op(0x3F)};
        t[Insn::Multu] = {"multu", F::MulDiv, kSpecial | 0x19};
        t[Insn::Div] = {"div", F::Divide, kSpecial | 0x1A};
        t[Insn::Divu] = {"divu", F::Divide, kSpecial | 0x1B};
        t[Insn::Dmult] = {"dmult", F::MulDiv, kSpecial | 0x1C};
        t[Insn::Dmultu] = {"dmultu", F::MulDiv, kSpecial | 0x1D};
        t[Insn::Ddiv] = {"ddiv", F::Divide, kSpecial | 0x1E};
        t[Insn::Ddivu] = {"ddivu", F::Divide, kSpecial | 0x1F};
        t[Insn::Mthi] = {"mthi", F::ToHiLo, kSpecial | 0x11};
        t[Insn::Mtlo] = {"mtlo", F::ToHiLo, kSpecial | 0x13};
        t[Insn::Bltz] = {"bltz", F::Branch1, kRegimm | (0u << 16)};
        t[Insn::Bgez] = {"bgez", F::Branch1, kRegimm | (1u << 16)};
        t[Insn::Beql] = {"beql", F::Branch2, op(0x14)};
        t[Insn::Bnel] = {"bnel", F::Branch2, op(0x15)};
        t[Insn::Blezl] = {"blezl", F::Branch1, op(0x16)};
        t[Insn::Bgtzl] = {"bgtzl", F::Branch1, op(0x17)};
        t[Insn::Bltzl] = {"bltzl", F::Branch1, kRegimm | (2u << 16)};
        t[Insn::Bgezl] = {"bgezl", F::Branch1, kRegimm | (3u << 16)};
        t[Insn::Bc1f] = {"bc1f", F::BranchCond, kCop1 | (8u << 21) | (0u << 16)};
        t[Insn::Bc1t] = {"bc1t", F::BranchCond, kCop1 | (8u << 21) | (1u << 16)};
        t[Insn::Bc1fl] = {"bc1fl", F::BranchCond, kCop1 | (8u << 21) | (2u << 16)};
        t[Insn::Bc1tl] = {"bc1tl", F::BranchCond, kCop1 | (8u << 21) | (3u << 16)};
        t[Insn::B] = {"b", F::Always, op(0x04)};
        t[Insn::Mtc1] = {"mtc1", F::ToFpu, kCop1 | (4u << 21)};
        t[Insn::Mfc1] = {"mfc1", F::FromFpu, kCop1 | (0u << 21)};
        t[Insn::Dmtc1] = {"dmtc1", F::ToFpu, kCop1 | (5u << 21)};
        t[Insn::Dmfc1] = {"dmfc1", F::FromFpu, kCop1 | (1u << 21)};
        t[Insn::Lwc1] = {"lwc1", F::FpuLoad, op(0x31)};
        t[Insn::Ldc1] = {"ldc1", F::FpuLoad, op(0x35)};
        t[Insn::Swc1] = {"swc1", F::FpuStore, op(0x39)};
        t[Insn::Sdc1] = {"sdc1", F::FpuStore, op(0x3D)};
        t[Insn::AddS] = {"add.s", F::Fpu3, kCop1 | kS | 0x00};
        t[Insn::SubS] = {"sub.s", F::Fpu3, kCop1 | kS | 0x01};
        t[Insn::MulS] = {"mul.s", F::Fpu3, kCop1 | kS | 0x02};
        t[Insn::DivS] = {"div.s", F::Fpu3, kCop1 | kS | 0x03};
        t[Insn::AddD] = {"add.d", F::Fpu3, kCop1 | kD | 0x00};
        t[Insn::SubD] = {"sub.d", F::Fpu3, kCop1 | kD | 0x01};
        t[Insn::MulD] = {"mul.d", F::Fpu3, kCop1 | kD | 0x02};
        t[Insn::DivD] = {"div.d", F::Fpu3, kCop1 | kD | 0x03};
        t[Insn::SqrtS] = {"sqrt.s", F::Fpu2, kCop1 | kS | 0x04};
        t[Insn::SqrtD] = {"sqrt.d", F::Fpu2, kCop1 | kD | 0x04};
        t[Insn::AbsS] = {"abs.s", F::Fpu2, kCop1 | kS | 0x05};
        t[Insn::AbsD] = {"abs.d", F::Fpu2, kCop1 | kD | 0x05};
        t[Insn::NegS] = {"neg.s", F::Fpu2, kCop1 | kS | 0x07};
        t[Insn::NegD] = {"neg.d", F::Fpu2, kCop1 | kD | 0x07};
        t[Insn::MovS] = {"mov.s", F::Fpu2, kCop1 | kS | 0x06};
        t[Insn::MovD] = {"mov.d", F::Fpu2, kCop1 | kD | 0x06};
        t[Insn::CvtSD] = {"cvt.s.d", F::Fpu2, kCop1 | kD | 0x20};
        t[Insn::CvtDS] = {"cvt.d.s", F::Fpu2, kCop1 | kS | 0x21};
        t[Insn::CvtSW] = {"cvt.s.w", F::Fpu2, kCop1 | kW | 0x20};
        t[Insn::CvtDW] = {"cvt.d.w", F::Fpu2, kCop1 | kW | 0x21};
        t[Insn::CvtSL] = {"cvt.s.l", F::Fpu2, kCop1 | kL | 0x20};
        t[Insn::CvtDL] = {"cvt.d.l", F::Fpu2, kCop1 | kL | 0x21};
        t[Insn::CvtWS] = {"cvt.w.s", F::Fpu2, kCop1 | kS | 0x24};
        t[Insn::CvtWD] = {"cvt.w.d", F::Fpu2, kCop1 | kD | 0x24};
        t[Insn::CvtLD] = {"cvt.l.d", F::Fpu2, kCop1 | kD | 0x25};
        t[Insn::TruncWS] = {"trunc.w.s", F::Fpu2, kCop1 | kS | 0x0D};
        t[Insn::TruncWD] = {"trunc.w.d", F::Fpu2, kCop1 | kD | 0x0D};
        t[Insn::CEqS] = {"c.eq.s", F::FpuCompare, kCop1 | kS | 0x32};
        t[Insn::CLtS] = {"c.lt.s", F::FpuCompare, kCop1 | kS | 0x3C};
        t[Insn::CLeS] = {"c.le.s", F::FpuCompare, kCop1 | kS | 0x3E};
        t[Insn::CEqD] = {"c.eq.d", F::FpuCompare, kCop1 | kD | 0x32};
        t[Insn::CLtD] = {"c.lt.d", F::FpuCompare, kCop1 | kD | 0x3C};
        t[Insn::CLeD] = {"c.le.d", F::FpuCompare, kCop1 | kD | 0x3E};
        return t;
    }();
    return kTable[kind];
}

inline bool is_branch(Insn::Kind k) {
    const InsnForm form = insn_info(k).form;
    return form == InsnForm::Branch1 || form == InsnForm::Branch2 || form == InsnForm::BranchCond ||
           form == InsnForm::Always;
}
inline bool is_likely(Insn::Kind k) {
    return k == Insn::Beql || k == Insn::Bnel || k == Insn::Blezl || k == Insn::Bgtzl || k == Insn::Bltzl ||
           k == Insn::Bgezl || k == Insn::Bc1fl || k == Insn::Bc1tl;
}

// A program: functions called by index (jal's target), each with or without a hook at its entry.
struct GuestProgram {
    std::vector<std::vector<Insn>> code;
    std::vector<bool> hooked;
};

// The assembly text of one function; `functions` names every function of the program by index.
inline std::string assembly(const std::vector<Insn>& code, const std::string& name,
                            const std::vector<std::string>& functions) {
    std::string out = name + ":\n";
    for (const Insn& i : code) {
        const InsnInfo& info = insn_info(i.kind);
        auto r = [](int n) { return fmt::format("${}", n); };
        auto f = [](int n) { return fmt::format("$f{}", n); };
        const std::string label = fmt::format("{}_L{}", name, i.target);
        switch (info.form) {
            case InsnForm::R3:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.s), r(i.t));
                break;
            case InsnForm::ShiftVar:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.t), r(i.s));
                break;
            case InsnForm::ShiftImm:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.t), i.imm);
                break;
            case InsnForm::Imm:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.s), i.imm);
                break;
            case InsnForm::ImmLogic:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.s), static_cast<uint16_t>(i.imm));
                break;
            case InsnForm::Lui:
                out += fmt::format("  lui {}, {}\n", r(i.d), static_cast<uint16_t>(i.imm));
                break;
            case InsnForm::Load:
                out += fmt::format("  {} {}, {}({})\n", info.name, r(i.d), i.imm, r(i.s));
                break;
            case InsnForm::Merge:
            case InsnForm::Store:
                out += fmt::format("  {} {}, {}({})\n", info.name, r(i.t), i.imm, r(i.s));
                break;
            case InsnForm::MulDiv:
                out += fmt::format("  {} {}, {}\n", info.name, r(i.s), r(i.t));
                break;
            case InsnForm::Divide:
                out += fmt::format("  {} $0, {}, {}\n", info.name, r(i.s), r(i.t));
                break;
            case InsnForm::FromHiLo:
                out += fmt::format("  {} {}\n", info.name, r(i.d));
                break;
            case InsnForm::ToHiLo:
                out += fmt::format("  {} {}\n", info.name, r(i.s));
                break;
            case InsnForm::Branch2:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.s), r(i.t), label);
                break;
            case InsnForm::Branch1:
                out += fmt::format("  {} {}, {}\n", info.name, r(i.s), label);
                break;
            case InsnForm::BranchCond:
            case InsnForm::Always:
                out += fmt::format("  {} {}\n", info.name, label);
                break;
            case InsnForm::ToFpu:
                out += fmt::format("  {} {}, {}\n", info.name, r(i.t), f(i.d));
                break;
            case InsnForm::FromFpu:
                out += fmt::format("  {} {}, {}\n", info.name, r(i.d), f(i.s));
                break;
            case InsnForm::FpuLoad:
                out += fmt::format("  {} {}, {}({})\n", info.name, f(i.d), i.imm, r(i.s));
                break;
            case InsnForm::FpuStore:
                out += fmt::format("  {} {}, {}({})\n", info.name, f(i.t), i.imm, r(i.s));
                break;
            case InsnForm::Fpu3:
                out += fmt::format("  {} {}, {}, {}\n", info.name, f(i.d), f(i.s), f(i.t));
                break;
            case InsnForm::Fpu2:
                out += fmt::format("  {} {}, {}\n", info.name, f(i.d), f(i.s));
                break;
            case InsnForm::FpuCompare:
                out += fmt::format("  {} {}, {}\n", info.name, f(i.s), f(i.t));
                break;
            case InsnForm::Other:
                if (i.kind == Insn::Jal)
                    out += fmt::format("  jal {}\n", functions.at(static_cast<size_t>(i.target)));
                else if (i.kind == Insn::Jr)
                    out += "  jr $31\n";
                else if (i.kind == Insn::Syscall)
                    out += "  syscall\n";
                else
                    out += label + ":\n";
                break;
        }
    }
    return out;
}

// The program's words, laid out from `vram` function after function; labels take no room.
struct EncodedProgram {
    std::vector<uint32_t> function_vram;
    std::vector<std::vector<uint32_t>> words;      // per function, as the console reads them
    std::vector<std::vector<uint32_t>> insn_vram;  // per function and instruction (a label: where it stands)
};

inline EncodedProgram encode_program(const GuestProgram& program, uint32_t vram) {
    EncodedProgram out;
    std::map<std::pair<size_t, int>, uint32_t> labels;
    uint32_t at = vram;
    for (size_t f = 0; f < program.code.size(); ++f) {
        out.function_vram.push_back(at);
        out.insn_vram.emplace_back();
        for (const Insn& i : program.code[f]) {
            out.insn_vram.back().push_back(at);
            if (i.kind == Insn::Label)
                labels[{f, i.target}] = at;
            else
                at += 4;
        }
    }
    for (size_t f = 0; f < program.code.size(); ++f) {
        out.words.emplace_back();
        for (size_t k = 0; k < program.code[f].size(); ++k) {
            const Insn& i = program.code[f][k];
            if (i.kind == Insn::Label) continue;
            const uint32_t pc = out.insn_vram[f][k];
            const InsnInfo& info = insn_info(i.kind);
            const uint32_t s = static_cast<uint32_t>(i.s) << 21, t = static_cast<uint32_t>(i.t) << 16,
                           d = static_cast<uint32_t>(i.d) << 11, imm = static_cast<uint16_t>(i.imm);
            auto branch_offset = [&] {
                const auto found = labels.find({f, i.target});
                if (found == labels.end()) std::abort();
                return static_cast<uint16_t>((static_cast<int32_t>(found->second - (pc + 4))) >> 2);
            };
            uint32_t w = info.bits;
            switch (info.form) {
                case InsnForm::R3:
                case InsnForm::ShiftVar:
                    w |= s | t | d;
                    break;
                case InsnForm::ShiftImm:
                    w |= t | d | (static_cast<uint32_t>(i.imm & 31) << 6);
                    break;
                case InsnForm::Imm:
                case InsnForm::ImmLogic:
                    w |= s | (static_cast<uint32_t>(i.d) << 16) | imm;
                    break;
                case InsnForm::Lui:
                    w |= (static_cast<uint32_t>(i.d) << 16) | imm;
                    break;
                case InsnForm::Load:
                    w |= s | (static_cast<uint32_t>(i.d) << 16) | imm;
                    break;
                case InsnForm::Merge:
                case InsnForm::Store:
                    w |= s | t | imm;
                    break;
                case InsnForm::MulDiv:
                case InsnForm::Divide:
                    w |= s | t;
                    break;
                case InsnForm::FromHiLo:
                    w |= d;
                    break;
                case InsnForm::ToHiLo:
                    w |= s;
                    break;
                case InsnForm::Branch2:
                    w |= s | t | branch_offset();
                    break;
                case InsnForm::Branch1:
                    w |= s | branch_offset();
                    break;
                case InsnForm::BranchCond:
                case InsnForm::Always:
                    w |= branch_offset();
                    break;
                case InsnForm::ToFpu:
                    w |= t | (static_cast<uint32_t>(i.d) << 11);
                    break;
                case InsnForm::FromFpu:
                    w |= (static_cast<uint32_t>(i.d) << 16) | (static_cast<uint32_t>(i.s) << 11);
                    break;
                case InsnForm::FpuLoad:
                    w |= s | (static_cast<uint32_t>(i.d) << 16) | imm;
                    break;
                case InsnForm::FpuStore:
                    w |= s | t | imm;
                    break;
                case InsnForm::Fpu3:
                    w |= t | (static_cast<uint32_t>(i.s) << 11) | (static_cast<uint32_t>(i.d) << 6);
                    break;
                case InsnForm::Fpu2:
                    w |= (static_cast<uint32_t>(i.s) << 11) | (static_cast<uint32_t>(i.d) << 6);
                    break;
                case InsnForm::FpuCompare:
                    w |= t | (static_cast<uint32_t>(i.s) << 11);
                    break;
                case InsnForm::Other:
                    if (i.kind == Insn::Jal)
                        w |= (out.function_vram.at(static_cast<size_t>(i.target)) >> 2) & 0x03FFFFFFu;
                    else if (i.kind == Insn::Jr)
                        w |= 31u << 21;
                    break;
            }
            out.words.back().push_back(w);
        }
    }
    return out;
}

// The encoded program as a module of one code section at `vram` whose functions are named
// `names`; with relocated halves, the data section they name follows as section 1.
inline std::unique_ptr<MipsModule> encoded_module(const GuestProgram& program, const std::vector<std::string>& names,
                                                  uint32_t vram, uint32_t data_vram = 0, uint32_t data_size = 0) {
    auto module = std::make_unique<MipsModule>();
    const EncodedProgram encoded = encode_program(program, vram);
    SymbolContext& c = module->context;
    Section code;
    code.vram = vram;
    for (size_t f = 0; f < program.code.size(); ++f) {
        Function function;
        function.vram = encoded.function_vram[f];
        function.file_offset = function.vram - vram;
        function.name = names.at(f);
        for (uint32_t w : encoded.words[f]) {
            for (int b = 3; b >= 0; --b) module->image.push_back(static_cast<uint8_t>(w >> (8 * b)));
            function.words.push_back(__builtin_bswap32(w));  // the file's bytes, read as a host integer
        }
        for (size_t k = 0; k < program.code[f].size(); ++k) {
            const Insn& i = program.code[f][k];
            if (i.reloc == 0) continue;
            Reloc r;
            r.vram = encoded.insn_vram[f][k];
            r.type = i.reloc == 1 ? RelocType::R_MIPS_HI16 : RelocType::R_MIPS_LO16;
            r.target_section = 1;
            r.target_section_offset = i.reloc_offset;
            code.relocs.push_back(r);
        }
        module->symbols[function.name] = function.vram;
        c.functions_by_vram[function.vram].push_back(c.functions.size());
        c.functions.push_back(std::move(function));
    }
    code.size = static_cast<uint32_t>(module->image.size());
    c.image_bytes = module->image;
    c.sections.push_back(std::move(code));
    if (data_size) c.sections.push_back(Section{.vram = data_vram, .size = data_size, .relocatable = true});
    return module;
}

// The host's SSE arithmetic, operand order included, so that NaN results carry the same payload as
// the generated code's (the first operand's, as on the console's own order of fs and ft).
enum class FpuOp { Add, Sub, Mul, Div };
inline float sse_single(FpuOp op, float x, float y) {
    __m128 a = _mm_set_ss(x);
    const __m128 b = _mm_set_ss(y);
    switch (op) {
        case FpuOp::Add:
            asm("addss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Sub:
            asm("subss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Mul:
            asm("mulss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Div:
            asm("divss %1, %0" : "+x"(a) : "x"(b));
            break;
    }
    return _mm_cvtss_f32(a);
}
inline double sse_double(FpuOp op, double x, double y) {
    __m128d a = _mm_set_sd(x);
    const __m128d b = _mm_set_sd(y);
    switch (op) {
        case FpuOp::Add:
            asm("addsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Sub:
            asm("subsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Mul:
            asm("mulsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Div:
            asm("divsd %1, %0" : "+x"(a) : "x"(b));
            break;
    }
    return _mm_cvtsd_f64(a);
}

// The console's reading of the instructions, on registers and big-endian memory regions.
struct Machine {
    uint64_t r[32] = {};
    uint64_t hi = 0, lo = 0;
    // FPR slots as the context holds them. With fr false (the 32-bit mode), an odd FPR's word is the
    // upper half of the even slot below it; the harnesses keep singles, doubles and doublewords in
    // even FPRs then.
    uint64_t f[32] = {};
    bool fr = false;
    bool condition = false;
    struct Region {
        uint32_t base;
        std::vector<uint8_t> bytes;
    };
    std::vector<Region> regions;
    struct Look {
        std::array<uint64_t, 32> r;
        std::array<uint64_t, 32> f;
    };
    std::vector<Look> looks;  // the registers at each syscall and hook
    uint64_t steps = 0;
    uint64_t step_limit = 1'000'000;  // a program that runs longer is a broken fixture

    void look() {
        looks.emplace_back();
        std::copy(std::begin(r), std::end(r), looks.back().r.begin());
        std::copy(std::begin(f), std::end(f), looks.back().f.begin());
    }

    // A byte of a region; an address outside every region is a broken fixture.
    uint8_t& byte(uint64_t address) {
        const uint32_t a = static_cast<uint32_t>(address);
        for (Region& region : regions) {
            if (a >= region.base && a - region.base < region.bytes.size()) return region.bytes[a - region.base];
        }
        std::fprintf(stderr, "guest address 0x%08X outside the fixture's memory\n", a);
        std::abort();
    }
    uint64_t read(uint64_t address, int size) {
        uint64_t v = 0;
        for (int k = 0; k < size; ++k) v = v << 8 | byte(address + static_cast<uint64_t>(k));
        return v;
    }
    void write(uint64_t address, int size, uint64_t v) {
        for (int k = 0; k < size; ++k)
            byte(address + static_cast<uint64_t>(k)) = static_cast<uint8_t>(v >> (8 * (size - 1 - k)));
    }
    uint32_t word(uint64_t address) { return static_cast<uint32_t>(read(address, 4)); }

    void set(int n, uint64_t v) {
        if (n != 0) r[n] = v;
    }
    // An FPR's word as mtc1, mfc1, lwc1, swc1 and the word conversions see it.
    uint32_t fpr_word(int n) const {
        if (fr || (n & 1) == 0) return static_cast<uint32_t>(f[n]);
        return static_cast<uint32_t>(f[n - 1] >> 32);
    }
    void set_fpr_word(int n, uint32_t v) {
        if (fr || (n & 1) == 0)
            f[n] = (f[n] & ~uint64_t{0xFFFFFFFF}) | v;
        else
            f[n - 1] = (f[n - 1] & 0xFFFFFFFFull) | (uint64_t{v} << 32);
    }
    float single(int n) const {
        const uint32_t bits = static_cast<uint32_t>(f[n]);
        float x;
        std::memcpy(&x, &bits, 4);
        return x;
    }
    void set_single(int n, float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        f[n] = (f[n] & ~uint64_t{0xFFFFFFFF}) | bits;
    }
    double dbl(int n) const {
        double x;
        std::memcpy(&x, &f[n], 8);
        return x;
    }
    void set_double(int n, double x) { std::memcpy(&f[n], &x, 8); }

    void step(const Insn& i) {
        const uint64_t a = r[i.s], b = r[i.t];
        const int64_t imm = i.imm;
        const uint64_t address = a + static_cast<uint64_t>(imm);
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
                return set(i.d, sx32(static_cast<uint32_t>(b) << (i.imm & 31)));
            case Insn::Sllv:
                return set(i.d, sx32(static_cast<uint32_t>(b) << (a & 31)));
            case Insn::Daddu:
                return set(i.d, a + b);
            case Insn::Dsubu:
                return set(i.d, a - b);
            case Insn::Dsll:
                return set(i.d, b << (i.imm & 31));
            case Insn::Dsll32:
                return set(i.d, b << (32 + (i.imm & 31)));
            case Insn::Dsllv:
                return set(i.d, b << (a & 63));
            case Insn::Dsrl:
                return set(i.d, b >> (i.imm & 31));
            case Insn::Dsrl32:
                return set(i.d, b >> (32 + (i.imm & 31)));
            case Insn::Dsrlv:
                return set(i.d, b >> (a & 63));
            case Insn::Dsra:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (i.imm & 31)));
            case Insn::Dsra32:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (32 + (i.imm & 31))));
            case Insn::Dsrav:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (a & 63)));
            case Insn::Srl:
                return set(i.d, sx32(static_cast<uint32_t>(b) >> (i.imm & 31)));
            case Insn::Srlv:
                return set(i.d, sx32(static_cast<uint32_t>(b) >> (a & 31)));
            // The console shifts the whole register, then keeps the low word.
            case Insn::Sra:
                return set(i.d, sx32(static_cast<uint64_t>(static_cast<int64_t>(b) >> (i.imm & 31))));
            case Insn::Srav:
                return set(i.d, sx32(static_cast<uint64_t>(static_cast<int64_t>(b) >> (a & 31))));
            case Insn::Addiu:
                return set(i.d, sx32(a + static_cast<uint64_t>(imm)));
            case Insn::Daddiu:
                return set(i.d, a + static_cast<uint64_t>(imm));
            case Insn::Andi:
                return set(i.d, a & static_cast<uint16_t>(i.imm));
            case Insn::Ori:
                return set(i.d, a | static_cast<uint16_t>(i.imm));
            case Insn::Xori:
                return set(i.d, a ^ static_cast<uint16_t>(i.imm));
            case Insn::Slti:
                return set(i.d, static_cast<int64_t>(a) < imm);
            case Insn::Sltiu:
                return set(i.d, a < static_cast<uint64_t>(imm));
            case Insn::Lui:
                return set(i.d, sx32(static_cast<uint32_t>(static_cast<uint16_t>(i.imm)) << 16));
            case Insn::Lw:
                return set(i.d, sx32(read(address, 4)));
            case Insn::Lwu:
                return set(i.d, read(address, 4));
            case Insn::Ld:
                return set(i.d, read(address, 8));
            case Insn::Lh:
                return set(i.d, static_cast<uint64_t>(static_cast<int16_t>(read(address, 2))));
            case Insn::Lhu:
                return set(i.d, read(address, 2));
            case Insn::Lb:
                return set(i.d, static_cast<uint64_t>(static_cast<int8_t>(read(address, 1))));
            case Insn::Lbu:
                return set(i.d, read(address, 1));
            case Insn::Sw:
                return write(address, 4, b);
            case Insn::Sd:
                return write(address, 8, b);
            case Insn::Sh:
                return write(address, 2, b);
            case Insn::Sb:
                return write(address, 1, b);
            case Insn::Mult:
            case Insn::Multu: {
                const uint64_t p =
                    i.kind == Insn::Mult
                        ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b))
                        : uint64_t{static_cast<uint32_t>(a)} * static_cast<uint32_t>(b);
                lo = sx32(p);
                hi = sx32(p >> 32);
                return;
            }
            case Insn::Dmult: {
                const Int128 p = static_cast<Int128>(static_cast<int64_t>(a)) * static_cast<int64_t>(b);
                lo = static_cast<uint64_t>(p);
                hi = static_cast<uint64_t>(static_cast<Uint128>(p) >> 64);
                return;
            }
            case Insn::Dmultu: {
                const Uint128 p = static_cast<Uint128>(a) * b;
                lo = static_cast<uint64_t>(p);
                hi = static_cast<uint64_t>(p >> 64);
                return;
            }
            // By zero: the dividend in hi, and -1 in lo (1 for a negative signed dividend). The most
            // negative dividend by -1: itself, and no remainder.
            case Insn::Div: {
                const int32_t n = static_cast<int32_t>(a), q = static_cast<int32_t>(b);
                if (q == 0) {
                    hi = static_cast<uint64_t>(int64_t{n});
                    lo = n < 0 ? 1 : ~uint64_t{0};
                } else if (q == -1) {
                    lo = sx32(0u - static_cast<uint32_t>(n));
                    hi = 0;
                } else {
                    lo = static_cast<uint64_t>(int64_t{n / q});
                    hi = static_cast<uint64_t>(int64_t{n % q});
                }
                return;
            }
            case Insn::Divu: {
                const uint32_t n = static_cast<uint32_t>(a), q = static_cast<uint32_t>(b);
                if (q == 0) {
                    hi = sx32(n);
                    lo = ~uint64_t{0};
                } else {
                    lo = sx32(n / q);
                    hi = sx32(n % q);
                }
                return;
            }
            case Insn::Ddiv: {
                const int64_t n = static_cast<int64_t>(a), q = static_cast<int64_t>(b);
                if (q == 0) {
                    hi = a;
                    lo = n < 0 ? 1 : ~uint64_t{0};
                } else if (q == -1) {
                    lo = 0 - a;
                    hi = 0;
                } else {
                    lo = static_cast<uint64_t>(n / q);
                    hi = static_cast<uint64_t>(n % q);
                }
                return;
            }
            case Insn::Ddivu:
                if (b == 0) {
                    hi = a;
                    lo = ~uint64_t{0};
                } else {
                    lo = a / b;
                    hi = a % b;
                }
                return;
            case Insn::Mflo:
                return set(i.d, lo);
            case Insn::Mfhi:
                return set(i.d, hi);
            case Insn::Mthi:
                hi = a;
                return;
            case Insn::Mtlo:
                lo = a;
                return;
            case Insn::Lwl:
            case Insn::Lwr:
            case Insn::Swl:
            case Insn::Swr: {
                // The merges as the console does them: the aligned word, shifted and masked.
                const uint64_t aligned = address & ~uint64_t{3};
                const int k = static_cast<int>(address & 3);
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
                return write(aligned, 4, merged);
            }
            case Insn::Ldl:
            case Insn::Ldr:
            case Insn::Sdl:
            case Insn::Sdr: {
                const uint64_t aligned = address & ~uint64_t{7};
                const int k = static_cast<int>(address & 7);
                const bool left = i.kind == Insn::Ldl || i.kind == Insn::Sdl;
                const int shift = 8 * (left ? k : 7 - k);
                const uint64_t unit = read(aligned, 8);
                if (i.kind == Insn::Ldl || i.kind == Insn::Ldr) {
                    const uint64_t mask = left ? ~uint64_t{0} << shift : ~uint64_t{0} >> shift;
                    const uint64_t value = left ? unit << shift : unit >> shift;
                    return set(i.t, (value & mask) | (b & ~mask));
                }
                const uint64_t mask = left ? ~uint64_t{0} >> shift : ~uint64_t{0} << shift;
                const uint64_t value = left ? b >> shift : b << shift;
                return write(aligned, 8, (value & mask) | (unit & ~mask));
            }
            case Insn::Mtc1:
                return set_fpr_word(i.d, static_cast<uint32_t>(b));
            case Insn::Mfc1:
                return set(i.d, sx32(fpr_word(i.s)));
            case Insn::Dmtc1:
                f[i.d] = b;
                return;
            case Insn::Dmfc1:
                return set(i.d, f[i.s]);
            case Insn::Lwc1:
                return set_fpr_word(i.d, static_cast<uint32_t>(read(address, 4)));
            case Insn::Ldc1:
                f[i.d] = read(address, 8);
                return;
            case Insn::Swc1:
                return write(address, 4, fpr_word(i.t));
            case Insn::Sdc1:
                return write(address, 8, f[i.t]);
            case Insn::AddS:
            case Insn::SubS:
            case Insn::MulS:
            case Insn::DivS:
                return set_single(i.d, sse_single(static_cast<FpuOp>(i.kind - Insn::AddS), single(i.s), single(i.t)));
            case Insn::AddD:
            case Insn::SubD:
            case Insn::MulD:
            case Insn::DivD:
                return set_double(i.d, sse_double(static_cast<FpuOp>(i.kind - Insn::AddD), dbl(i.s), dbl(i.t)));
            case Insn::SqrtS:
                return set_single(i.d, _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(single(i.s)))));
            case Insn::SqrtD: {
                const __m128d x = _mm_set_sd(dbl(i.s));
                return set_double(i.d, _mm_cvtsd_f64(_mm_sqrt_sd(x, x)));
            }
            case Insn::AbsS:
            case Insn::NegS: {
                const uint32_t bits = static_cast<uint32_t>(f[i.s]);
                const uint32_t result = i.kind == Insn::AbsS ? bits & 0x7FFFFFFFu : bits ^ 0x80000000u;
                f[i.d] = (f[i.d] & ~uint64_t{0xFFFFFFFF}) | result;
                return;
            }
            case Insn::AbsD:
                f[i.d] = f[i.s] & ~(uint64_t{1} << 63);
                return;
            case Insn::NegD:
                f[i.d] = f[i.s] ^ (uint64_t{1} << 63);
                return;
            case Insn::MovS:
                f[i.d] = (f[i.d] & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(f[i.s]);
                return;
            case Insn::MovD:
                f[i.d] = f[i.s];
                return;
            case Insn::CvtSD:
                return set_single(i.d, _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(dbl(i.s)))));
            case Insn::CvtDS:
                return set_double(i.d, _mm_cvtsd_f64(_mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(single(i.s)))));
            case Insn::CvtSW:
                return set_single(i.d,
                                  _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), static_cast<int32_t>(fpr_word(i.s)))));
            case Insn::CvtDW:
                return set_double(i.d,
                                  _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), static_cast<int32_t>(fpr_word(i.s)))));
            case Insn::CvtSL:
                return set_single(i.d, _mm_cvtss_f32(_mm_cvtsi64_ss(_mm_setzero_ps(), static_cast<int64_t>(f[i.s]))));
            case Insn::CvtDL:
                return set_double(i.d, _mm_cvtsd_f64(_mm_cvtsi64_sd(_mm_setzero_pd(), static_cast<int64_t>(f[i.s]))));
            // Out of range the host's "integer indefinite", as the generated code gives.
            case Insn::CvtWS:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(single(i.s)))));
            case Insn::CvtWD:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvtsd_si32(_mm_set_sd(dbl(i.s)))));
            case Insn::CvtLD:
                f[i.d] = static_cast<uint64_t>(_mm_cvtsd_si64(_mm_set_sd(dbl(i.s))));
                return;
            case Insn::TruncWS:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvttss_si32(_mm_set_ss(single(i.s)))));
            case Insn::TruncWD:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(dbl(i.s)))));
            // The ordered comparisons: false for NaN operands.
            case Insn::CEqS:
                condition = single(i.s) == single(i.t);
                return;
            case Insn::CLtS:
                condition = single(i.s) < single(i.t);
                return;
            case Insn::CLeS:
                condition = single(i.s) <= single(i.t);
                return;
            case Insn::CEqD:
                condition = dbl(i.s) == dbl(i.t);
                return;
            case Insn::CLtD:
                condition = dbl(i.s) < dbl(i.t);
                return;
            case Insn::CLeD:
                condition = dbl(i.s) <= dbl(i.t);
                return;
            default:
                return;
        }
    }
    bool taken(const Insn& i) const {
        const int64_t s = static_cast<int64_t>(r[i.s]);
        switch (i.kind) {
            case Insn::Beq:
            case Insn::Beql:
                return r[i.s] == r[i.t];
            case Insn::Bne:
            case Insn::Bnel:
                return r[i.s] != r[i.t];
            case Insn::Bgtz:
            case Insn::Bgtzl:
                return s > 0;
            case Insn::Blez:
            case Insn::Blezl:
                return s <= 0;
            case Insn::Bltz:
            case Insn::Bltzl:
                return s < 0;
            case Insn::Bgez:
            case Insn::Bgezl:
                return s >= 0;
            case Insn::Bc1t:
            case Insn::Bc1tl:
                return condition;
            case Insn::Bc1f:
            case Insn::Bc1fl:
                return !condition;
            default:
                return true;
        }
    }
    // Runs function `which` of the program to its jr or syscall. The return address is the host's: jal
    // leaves ra alone, as the recompiled code does; a syscall calls the handler and returns.
    void run(const GuestProgram& program, size_t which) {
        const std::vector<Insn>& code = program.code[which];
        if (which < program.hooked.size() && program.hooked[which]) look();
        for (size_t pc = 0; pc < code.size();) {
            if (++steps > step_limit) {
                std::fprintf(stderr, "the fixture's program runs on past %llu steps\n",
                             static_cast<unsigned long long>(step_limit));
                std::abort();
            }
            const Insn& i = code[pc];
            if (is_branch(i.kind)) {
                const bool jump = taken(i);
                if (jump || !is_likely(i.kind)) step(code[pc + 1]);
                pc = jump ? label(code, i.target) : pc + 2;
                continue;
            }
            switch (i.kind) {
                case Insn::Jal: {
                    step(code[pc + 1]);
                    // What the callee does to hi, lo and the condition is gone when it returns.
                    const uint64_t saved_hi = hi, saved_lo = lo;
                    const bool saved_condition = condition;
                    run(program, static_cast<size_t>(i.target));
                    hi = saved_hi;
                    lo = saved_lo;
                    condition = saved_condition;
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

}  // namespace N64Kiln::testing
