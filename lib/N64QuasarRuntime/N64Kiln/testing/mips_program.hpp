// Test fixture: MIPS functions written as lists of instructions, and three readings of them: the
// assembly text the cross binutils turn into a module, the same words encoded here (so that a fuzz
// harness builds a module without running a tool), and a plain interpreter that gives what the
// functions mean (mips_interpreter.hpp).
//
// Operand fields by kind: d is what an instruction writes (GPR or FPR), s and t what it reads, imm its
// constant and target a label number or, for jal, the called function's index. The exceptions keep
// the assembler's order: the unaligned halves name their register in t, stores their value in t.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mips_module.hpp"

namespace N64Kiln::testing {

// Drops the upper half and widens bit 31, the form in which a 64-bit MIPS register holds a 32-bit
// result: 0x80000000 becomes 0xFFFFFFFF80000000, and 0x1_00000005 becomes 5.
inline int64_t sx32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The products of the doubleword multiplies.
__extension__ typedef __int128 Int128;
// __extension__ keeps pedantic builds quiet about the 128-bit type, which GCC and Clang offer
// outside the C++ standard.
__extension__ typedef unsigned __int128 Uint128;

// One instruction, or a label mark between instructions. Operand fields are plain register numbers
// that default to 0, so a field left unset names $0 or $f0. Neither writer checks ranges: a
// register number above 31 would spill into the neighbouring field of the encoded word.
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
        // The product goes to HI and LO, not to d; Mflo and Mfhi then copy the halves to a
        // register.
        Mult,
        Mflo,
        Mfhi,
        Daddu,
        Dsll,
        // imm is the 5-bit field of the instruction and the hardware adds 32 to it, so imm 4
        // shifts by 36.
        Dsra32,
        // The loads among these unaligned halves replace part of the register and keep the rest,
        // so t is both read and written by Lwl, Lwr, Ldl and Ldr.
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
        // Stands for a return: both writers fix the register at $31 and do not look at s.
        Jr,
        Syscall,
        // Not an instruction: it marks the place that branches with the same target number in the
        // same function jump to, and it yields no word.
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
        // The likely forms run their delay slot just when the branch is taken and skip it
        // otherwise.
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
        // Conversions to an integer round by the FPU's current rounding mode, while the trunc
        // forms below always round toward zero: 1.75 gives 2 under round-to-nearest here and 1
        // there.
        CvtWS,
        CvtWD,
        CvtLD,
        TruncWS,
        TruncWD,
        // Compares write no register. They set the FPU condition flag, which the Bc1 branches
        // test.
        CEqS,
        CLtS,
        CLeS,
        CEqD,
        CLtD,
        CLeD,
        // Must stay last: its value is the size of the table in insn_info.
        KindCount,
    } kind;
    int d = 0, s = 0, t = 0;
    int32_t imm = 0;
    int target = 0;
    // A %hi (1) or %lo (2) half: relocated to the data section at `reloc_offset`; imm holds the half
    // as the linked code has it.
    int reloc = 0;
    // Read when reloc is not 0. The caller computes imm to match, and since the low half is
    // sign-extended the high half may carry: data at 0x80010000 with offset 0x9000 gives the
    // address 0x80019000, so the halves are 0x8002 and 0x9000.
    uint32_t reloc_offset = 0;
};

// Operand layouts. The form alone decides how assembly() prints the operands and which bit fields
// encode_program() fills, so a new form needs a case in both switches, and one for a branch also
// needs adding to is_branch().
enum class InsnForm {
    R3,          // op d, s, t
    ShiftVar,    // op d, t, s
    ShiftImm,    // op d, t, imm
    Imm,         // op d, s, imm (signed)
    ImmLogic,    // op d, s, imm (unsigned)
    // Apart from ImmLogic because there is no source register; the s field of the word stays 0.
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
    // Jal, Jr, Syscall and Label, which the writers tell apart by kind.
    Other,
};

// What the two writers share about a kind. Operands are ORed into bits and nothing is cleared
// first, so any operand field left nonzero here would corrupt the encoded word.
struct InsnInfo {
    const char* name;
    InsnForm form;
    uint32_t bits;  // the word with every operand field 0
};

// Looks the kind up in a table that is built once, on the first call, so the returned reference
// stays valid afterwards. The kind must be below KindCount. A kind without a row here would get a
// null name, form R3 and bits 0, so a new enumerator needs its row too.
inline const InsnInfo& insn_info(Insn::Kind kind) {
    using F = InsnForm;
    // Major opcodes sit in the top six bits. Opcode 0 selects the operation by the low six bits,
    // opcode 1 selects a branch condition by bits 16 to 20, and 0x11 is the FPU, which reads bits
    // 21 to 25 next.
    constexpr uint32_t kSpecial = 0, kRegimm = 1u << 26, kCop1 = 0x11u << 26;
    // The FPU format field: single, double, 32-bit integer and 64-bit integer.
    constexpr uint32_t kS = 16u << 21, kD = 17u << 21, kW = 20u << 21, kL = 21u << 21;
    auto op = [](uint32_t opcode) { return opcode << 26; };
    // Rows are assigned by enumerator rather than by position, so their order here does not
    // matter.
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
        // With d, t and imm all 0 the word is 0x00000000, the usual MIPS nop, which makes a
        // default Sll a filler for delay slots.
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
        // The condition is in bits 16 to 20: 0 is less than zero and 1 is greater or equal. The
        // likely forms add 2, giving 2 and 3.
        t[Insn::Bltz] = {"bltz", F::Branch1, kRegimm | (0u << 16)};
        t[Insn::Bgez] = {"bgez", F::Branch1, kRegimm | (1u << 16)};
        t[Insn::Beql] = {"beql", F::Branch2, op(0x14)};
        t[Insn::Bnel] = {"bnel", F::Branch2, op(0x15)};
        t[Insn::Blezl] = {"blezl", F::Branch1, op(0x16)};
        t[Insn::Bgtzl] = {"bgtzl", F::Branch1, op(0x17)};
        t[Insn::Bltzl] = {"bltzl", F::Branch1, kRegimm | (2u << 16)};
        t[Insn::Bgezl] = {"bgezl", F::Branch1, kRegimm | (3u << 16)};
        // Bit 16 picks branching on a true condition and bit 17 the likely form, so bc1tl has both
        // set, which is 3. The condition number stays 0, the flag that the compares below set.
        t[Insn::Bc1f] = {"bc1f", F::BranchCond, kCop1 | (8u << 21) | (0u << 16)};
        t[Insn::Bc1t] = {"bc1t", F::BranchCond, kCop1 | (8u << 21) | (1u << 16)};
        t[Insn::Bc1fl] = {"bc1fl", F::BranchCond, kCop1 | (8u << 21) | (2u << 16)};
        t[Insn::Bc1tl] = {"bc1tl", F::BranchCond, kCop1 | (8u << 21) | (3u << 16)};
        // The opcode of beq with both register fields 0: $0 always equals $0, so the branch is
        // always taken. The encoder adds nothing but the offset.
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
        // The format field names the source, not the result: cvt.s.d reads a double, hence kD, and
        // the function code 0x20 says that the result is single.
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
    // Indexed without a bounds check, so KindCount itself is not a valid argument.
    return kTable[kind];
}

// True for jumps to a label of the same function. Jal and Jr have form Other and give false,
// although they too are followed by a delay slot.
inline bool is_branch(Insn::Kind k) {
    const InsnForm form = insn_info(k).form;
    return form == InsnForm::Branch1 || form == InsnForm::Branch2 || form == InsnForm::BranchCond ||
           form == InsnForm::Always;
}
// Every kind listed here also satisfies is_branch(). A caller that models delay slots needs both
// answers, since a likely branch that is not taken skips the next instruction.
inline bool is_likely(Insn::Kind k) {
    return k == Insn::Beql || k == Insn::Bnel || k == Insn::Blezl || k == Insn::Bgtzl || k == Insn::Bltzl ||
           k == Insn::Bgezl || k == Insn::Bc1fl || k == Insn::Bc1tl;
}

// A program: functions called by index (jal's target), each with or without a hook at its entry.
struct GuestProgram {
    // The outer index is the function number that jal uses. Delay slots are written out as
    // ordinary entries after their branch or jump; neither writer inserts or moves instructions.
    std::vector<std::vector<Insn>> code;
    // Runs parallel to code by function index. The encoded words do not depend on it.
    std::vector<bool> hooked;
};

// The assembly text of one function; `functions` names every function of the program by index.
inline std::string assembly(const std::vector<Insn>& code, const std::string& name,
                            const std::vector<std::string>& functions) {
    // The function's own label, which assemble_module() needs to find by this name among the
    // linked symbols.
    std::string out = name + ":\n";
    for (const Insn& i : code) {
        // The text carries no relocations: halves with reloc set are printed as plain numbers from
        // imm.
        const InsnInfo& info = insn_info(i.kind);
        auto r = [](int n) { return fmt::format("${}", n); };
        auto f = [](int n) { return fmt::format("$f{}", n); };
        // The function's name goes into the label, so functions can reuse label numbers: target 3
        // in function f0 becomes f0_L3. The string is built for every instruction but used just by
        // branches and label marks.
        const std::string label = fmt::format("{}_L{}", name, i.target);
        switch (info.form) {
            case InsnForm::R3:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.s), r(i.t));
                break;
            case InsnForm::ShiftVar:
                // The assembler puts the shift amount last, so s follows t here, while the word
                // keeps the same fields as R3.
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.t), r(i.s));
                break;
            case InsnForm::ShiftImm:
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.t), i.imm);
                break;
            case InsnForm::Imm:
                // imm must lie within -32768 to 32767 for the text and the encoder to agree, as
                // the encoder keeps the low 16 bits.
                out += fmt::format("  {} {}, {}, {}\n", info.name, r(i.d), r(i.s), i.imm);
                break;
            case InsnForm::ImmLogic:
                // Printed as the unsigned 16-bit field: an imm of -1 appears as 65535, the same
                // bits that the encoder stores.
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
                // An index outside functions, a negative one included, makes at() throw.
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
    // A function without instructions gets the same address as the one after it.
    std::vector<uint32_t> function_vram;
    // Labels are skipped, so positions here can differ from those in the program's code; insn_vram
    // keeps the code's positions.
    std::vector<std::vector<uint32_t>> words;      // per function, as the console reads them
    std::vector<std::vector<uint32_t>> insn_vram;  // per function and instruction (a label: where it stands)
};

// Works in two passes: the first gives every instruction and label an address, the second fills in
// the words. Forward branches and calls to later functions need addresses that a single pass would
// not have yet. vram should be a multiple of 4, as jump targets are stored in words.
inline EncodedProgram encode_program(const GuestProgram& program, uint32_t vram) {
    EncodedProgram out;
    // Keyed by function as well as number, so label 1 of two functions are separate entries. If a
    // number is marked twice in one function, the later mark wins.
    std::map<std::pair<size_t, int>, uint32_t> labels;
    uint32_t at = vram;
    for (size_t f = 0; f < program.code.size(); ++f) {
        out.function_vram.push_back(at);
        out.insn_vram.emplace_back();
        for (const Insn& i : program.code[f]) {
            // Recorded before the address advances, so a label gets the address of the instruction
            // after it; at the end of a function that is the start of the next one.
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
            // The index k counts labels too, as does insn_vram, so the two stay in step.
            const uint32_t pc = out.insn_vram[f][k];
            const InsnInfo& info = insn_info(i.kind);
            // The usual places of the three register fields. Narrowing imm to 16 bits first keeps
            // the sign bits of a negative constant out of the register fields: -4 becomes 0xFFFC.
            const uint32_t s = static_cast<uint32_t>(i.s) << 21, t = static_cast<uint32_t>(i.t) << 16,
                           d = static_cast<uint32_t>(i.d) << 11, imm = static_cast<uint16_t>(i.imm);
            // Evaluated just for the branch forms, because for other kinds target is unused or is
            // a function index and the search would abort.
            auto branch_offset = [&] {
                const auto found = labels.find({f, i.target});
                if (found == labels.end()) std::abort();
                // Counted in words from the delay slot: a branch at 0x80001008 to a label at
                // 0x80001000 gives (0x80001000 - 0x8000100C) / 4 = -3, stored as 0xFFFD. The
                // distance must fit 16 signed bits, since the cast drops the rest.
                return static_cast<uint16_t>((static_cast<int32_t>(found->second - (pc + 4))) >> 2);
            };
            uint32_t w = info.bits;
            switch (info.form) {
                case InsnForm::R3:
                case InsnForm::ShiftVar:
                    w |= s | t | d;
                    break;
                case InsnForm::ShiftImm:
                    // The field has five bits. The text form prints imm in full, so imm must be 0
                    // to 31 for both to mean the same shift.
                    w |= t | d | (static_cast<uint32_t>(i.imm & 31) << 6);
                    break;
                case InsnForm::Imm:
                case InsnForm::ImmLogic:
                    // Immediate forms have no third register field, so the destination d moves to
                    // bits 16 to 20, where t sits in the register forms. With d = s = 29 and imm =
                    // -16, addiu becomes 0x27BDFFF0.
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
                    // The FPR written goes in bits 11 to 15 although it is the destination; moves
                    // in either direction keep the FPR there and the GPR in bits 16 to 20.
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
                    // FPU arithmetic shifts the fields down: t in bits 16 to 20, s in 11 to 15 and
                    // d in 6 to 10, because the format takes the place where s normally goes.
                    w |= t | (static_cast<uint32_t>(i.s) << 11) | (static_cast<uint32_t>(i.d) << 6);
                    break;
                case InsnForm::Fpu2:
                    w |= (static_cast<uint32_t>(i.s) << 11) | (static_cast<uint32_t>(i.d) << 6);
                    break;
                case InsnForm::FpuCompare:
                    w |= t | (static_cast<uint32_t>(i.s) << 11);
                    break;
                case InsnForm::Other:
                    // The jump field holds the word address without its top four bits, which the
                    // CPU takes from the delay slot's address: 0x80001010 is stored as 0x404,
                    // making the word 0x0C000404. Caller and callee must therefore share a 256 MB
                    // region. Syscall needs no operand bits.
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
    // No tool runs on this path, so error stays empty.
    auto module = std::make_unique<MipsModule>();
    const EncodedProgram encoded = encode_program(program, vram);
    SymbolContext& c = module->context;
    Section code;
    code.vram = vram;
    // Functions are appended in program order, which is also address order, so the image grows
    // exactly as encode_program() laid the code out and file_offset points at the function's first
    // byte.
    for (size_t f = 0; f < program.code.size(); ++f) {
        Function function;
        function.vram = encoded.function_vram[f];
        function.file_offset = function.vram - vram;
        function.name = names.at(f);
        for (uint32_t w : encoded.words[f]) {
            // Most significant byte first, the console's byte order: 0x27BDFFF0 is stored as 27 BD
            // FF F0.
            for (int b = 3; b >= 0; --b) module->image.push_back(static_cast<uint8_t>(w >> (8 * b)));
            // On a little-endian host this gives 0xF0FFBD27 for that word, the same form in which
            // assemble_module() stores its words.
            function.words.push_back(__builtin_bswap32(w));  // the file's bytes, read as a host integer
        }
        for (size_t k = 0; k < program.code[f].size(); ++k) {
            const Insn& i = program.code[f][k];
            // Walking the functions and their instructions in order leaves the section's
            // relocations sorted by address.
            if (i.reloc == 0) continue;
            Reloc r;
            r.vram = encoded.insn_vram[f][k];
            // Any nonzero value other than 1 is taken as the low half.
            r.type = i.reloc == 1 ? RelocType::R_MIPS_HI16 : RelocType::R_MIPS_LO16;
            // The data section has index 1 because the code section is pushed first. A program
            // with relocated halves must therefore be given a nonzero data_size, or this index
            // names no section.
            r.target_section = 1;
            r.target_section_offset = i.reloc_offset;
            code.relocs.push_back(r);
        }
        module->symbols[function.name] = function.vram;
        // Takes the index before the push below, when the current count is the position that the
        // function will get. The name and address are also read before the function is moved away.
        c.functions_by_vram[function.vram].push_back(c.functions.size());
        c.functions.push_back(std::move(function));
    }
    // Known just after the loop has emitted every function.
    code.size = static_cast<uint32_t>(module->image.size());
    c.image_bytes = module->image;
    c.sections.push_back(std::move(code));
    // With data_size 0 the module has the code section alone and data_vram is ignored.
    if (data_size) c.sections.push_back(Section{.vram = data_vram, .size = data_size, .relocatable = true});
    return module;
}

}  // namespace N64Kiln::testing
