// The live generator against a plain reading of the same code. The input chooses a valid MIPS program
// of one to three functions (integer, doubleword and FPU operations, multiplies and divisions, loads
// and stores into a data area and into the functions' stack frames, unaligned pairs, %hi/%lo pairs
// relocated to the data area, forward branches of every kind with their delay slots, selects on the
// FPU condition, a counted loop, calls down the chain and a bounded recursion, syscalls and hooks);
// the program runs recompiled (in either FR mode, with or without SSE4.1 and AVX) and through the
// tests' interpreter from the same registers and memory.
// Any difference in the GPRs, the FPRs, hi and lo (read back at the end), the context seen at each
// syscall and hook, the data area or the stack aborts, after printing the program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "N64Kiln/live_generator.hpp"
#include "N64Kiln/recompiler.hpp"
#include "live_module.hpp"
#include "mips_interpreter.hpp"
#include "mips_program.hpp"

namespace {

using N64Kiln::testing::GuestProgram;
using N64Kiln::testing::Insn;
using N64Kiln::testing::Machine;
using N64Kiln::testing::sx32;

// The two bases and the stack lie far apart, so the areas cannot overlap. The low half of kData is
// zero, and together with kDataSize of 256 this keeps each offset from the data base small enough
// for a signed 16-bit immediate.
constexpr uint32_t kCode = 0x80100000;
constexpr uint32_t kData = 0x80200000;
constexpr uint32_t kDataSize = 256;
constexpr uint32_t kStackTop = 0x80700000;
// Room for 16 frames of 64 bytes. The deepest chain is function 0, four activations of function 1
// (t9 starts at 3 at most) and function 2, so six frames below a stack pointer that already starts
// one frame down: 448 bytes of the 1024. More functions or deeper recursion need this checked
// again.
constexpr uint32_t kStackSize = 0x400;
constexpr int32_t kFrame = 64;
constexpr int kCounter = 22;  // s6: counts the loop down, written by nothing else
constexpr int kBase = 23;     // s7: the data area
constexpr int kDepth = 25;    // t9: how deep function 1 may still recurse
constexpr int kSp = 29;
// The registers a program may write freely. Left out are 0, the reserved 22, 23, 25 and 29, and
// 31, which only the returning jr names. Adding a reserved one here would let random code change
// the loop count, the data base or the stack pointer.
constexpr int kUsable[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                           14, 15, 16, 17, 18, 19, 20, 21, 24, 26, 27, 28, 30};

// The input read as a stream of choices; past its end every choice is the first.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // One byte is spent for each real choice and none when n is 1 or less. The byte is taken
    // modulo n, so byte 200 with n = 24 gives 8, and n must stay at 256 or below for every value
    // to be reachable.
    int pick(int n) {
        if (n <= 1 || size_ == 0) return 0;
        --size_;
        return *data_++ % n;
    }
    // The first byte ends up highest: 0x12 then 0x34 give 0x1234. When the input runs out the
    // remaining low bytes are zero, so a one-byte input 0x01 makes take(8) return
    // 0x0100000000000000.
    uint64_t take(int bytes) {
        uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<uint64_t>(pick(256));
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// Values for registers and memory, drawn from a seed the input gives.
class Values {
public:
    // A xorshift state of zero would stay zero for good, so the lowest bit is forced on. Seeds 6
    // and 7 therefore give the same sequence.
    explicit Values(uint64_t seed) : state_(seed | 1) {}
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    uint64_t state_;
};

// Turns the choices into a program that is sure to end. Branches go forward, except the one loop
// that s6 counts down; calls go to a later function, except the recursion that t9 bounds. Random
// destinations come from gprs_, which holds no reserved register, so only the fixed sequences
// written here change s6, t9 and sp. A new kind of piece has to keep these rules, or the
// interpreter and the compiled code may both run on without end.
class ProgramMaker {
public:
    explicit ProgramMaker(Choices& choices) : c_(choices) {
        fr_ = c_.pick(2) != 0;
        // A quarter of the programs are compiled for hosts with SSE2 only.
        sse2_only_ = c_.pick(4) == 0;
        // Some programs crowd a few registers, some spread over many, more than the host has.
        std::vector<int> all(std::begin(kUsable), std::end(kUsable));
        // A shuffle from the top down, each place swapped with one at or below it. It stays a
        // permutation even when the input is used up and every pick is 0, so no register is lost
        // or doubled.
        for (size_t k = all.size(); k > 1; --k)
            std::swap(all[k - 1], all[static_cast<size_t>(c_.pick(static_cast<int>(k)))]);
        // Keeps 3 to 26 registers: the list has 26, so the pick runs from 0 to 23.
        all.resize(static_cast<size_t>(3 + c_.pick(static_cast<int>(all.size()) - 2)));
        gprs_ = all;
        const int fpr_count = 2 + c_.pick(7);
        // The same FPR may be drawn twice. That does no harm: it is only chosen more often, and
        // the program then crowds fewer registers.
        for (int k = 0; k < fpr_count; ++k) fprs_.push_back(c_.pick(32));
    }
    bool fr() const { return fr_; }
    bool sse2_only() const { return sse2_only_; }

    GuestProgram make() {
        GuestProgram p;
        // The count must be known before any body is made, because piece uses it to decide whether
        // there is a later function to call.
        functions_ = 1 + c_.pick(3);
        p.code.resize(static_cast<size_t>(functions_));
        p.hooked.assign(static_cast<size_t>(functions_), false);
        for (int k = 0; k < functions_; ++k) {
            function_ = k;
            // These limits hold per function, while labels_ is not reset here, so label numbers
            // stay unique through the whole program.
            looped_ = recursed_ = false;
            body(p.code[static_cast<size_t>(k)]);
            if (k > 0) p.hooked[static_cast<size_t>(k)] = c_.pick(5) == 0;
        }
        return p;
    }

private:
    int gpr() { return gprs_[static_cast<size_t>(c_.pick(static_cast<int>(gprs_.size())))]; }
    // One destination in 24 is register 0, whose writes must leave it zero.
    int dest() { return c_.pick(24) == 0 ? 0 : gpr(); }
    // A destination other than a base the next accesses still need.
    int dest_except(int base) {
        const int d = dest();
        // Writing to register 0 instead keeps the instruction in the program but drops its result,
        // so the address in base survives for the accesses that follow.
        return d == base ? 0 : d;
    }
    Insn alu_except(int base) {
        Insn i = alu();
        if (i.d == base) i.d = 0;
        return i;
    }
    // Sources now and then include register 0 and the registers the program reserves.
    int source() {
        // t9 and register 31 are not offered as operands, so random code never reads the recursion
        // count or a return address.
        switch (c_.pick(24)) {
            case 0:
                return 0;
            case 1:
                return kBase;
            case 2:
                return kSp;
            case 3:
                return kCounter;
            default:
                return gpr();
        }
    }
    // An FPR reached as a word (any, the odd ones through the 32-bit mode's view) or as a single,
    // double or doubleword (even only in the 32-bit mode).
    int word_fpr() { return fprs_[static_cast<size_t>(c_.pick(static_cast<int>(fprs_.size())))]; }
    int whole_fpr() {
        const int n = word_fpr();
        // With FR=0 an odd number is rounded down to its even partner, 7 to 6, since doubles and
        // doublewords live in even registers there. With FR=1 all 32 are whole registers.
        return fr_ ? n : n & ~1;
    }
    int32_t imm16() {
        switch (c_.pick(4)) {
            case 0:
                // From -4 to 4, where off-by-one errors in comparisons and foldings show. The
                // other cases give any 16-bit value, or -128 to 127 half of the time.
                return c_.pick(9) - 4;
            case 1:
                return static_cast<int16_t>(c_.take(2));
            default:
                return c_.pick(256) - 128;
        }
    }
    int label() { return labels_++; }

    Insn alu() {
        static const Insn::Kind kKinds[] = {
            Insn::Addu,  Insn::Subu,  Insn::And,   Insn::Or,    Insn::Xor,    Insn::Nor,    Insn::Slt,    Insn::Sltu,
            Insn::Sll,   Insn::Srl,   Insn::Sra,   Insn::Addiu, Insn::Andi,   Insn::Ori,    Insn::Slti,   Insn::Sltiu,
            Insn::Lui,   Insn::Daddu, Insn::Dsubu, Insn::Sllv,  Insn::Srlv,   Insn::Srav,   Insn::Dsllv,  Insn::Dsrlv,
            Insn::Dsrav, Insn::Dsll,  Insn::Dsrl,  Insn::Dsra,  Insn::Dsll32, Insn::Dsrl32, Insn::Dsra32, Insn::Daddiu,
            Insn::Xori,  Insn::Mfhi,  Insn::Mflo,  Insn::Mthi,  Insn::Mtlo,   Insn::Addu,   Insn::Addiu,  Insn::Sll};
        // All three registers are filled in whatever the form uses. Addu, Addiu and Sll stand
        // twice in the table and so come up twice as often. Mfhi and Mflo are in it too, which is
        // why body has to look for reads of hi and lo in finished code instead of tracking muldiv
        // alone.
        Insn i{kKinds[c_.pick(static_cast<int>(std::size(kKinds)))], dest(), source(), source()};
        // A shift amount must stay within 0 to 31. Zero is made frequent because a shift by 0 is
        // still a real operation: Sll by 0 sign-extends the low word, and Dsll32 by 0 shifts by
        // 32.
        if (N64Kiln::testing::insn_info(i.kind).form == N64Kiln::testing::InsnForm::ShiftImm)
            i.imm = c_.pick(3) == 0 ? 0 : c_.pick(32);
        else
            i.imm = imm16();
        return i;
    }

    // A load or store of the data area, through s7 or through a register set to point into it.
    void memory(std::vector<Insn>& out, bool single) {
        struct Access {
            Insn::Kind kind;
            int width;
            bool store, fpu;
        };
        static const Access kAccesses[] = {
            {Insn::Lw, 4, false, false},  {Insn::Lwu, 4, false, false}, {Insn::Lh, 2, false, false},
            {Insn::Lhu, 2, false, false}, {Insn::Lb, 1, false, false},  {Insn::Lbu, 1, false, false},
            {Insn::Ld, 8, false, false},  {Insn::Sw, 4, true, false},   {Insn::Sh, 2, true, false},
            {Insn::Sb, 1, true, false},   {Insn::Sd, 8, true, false},   {Insn::Lwc1, 4, false, true},
            {Insn::Ldc1, 8, false, true}, {Insn::Swc1, 4, true, true},  {Insn::Sdc1, 8, true, true}};
        int base = kBase;
        int32_t base_offset = 0;
        // A single access goes into a delay slot, where there is room for one instruction, so it
        // cannot have an Addiu in front of it and uses s7 directly.
        if (!single && c_.pick(3) == 0) {
            base = gpr();
            base_offset = 8 * c_.pick(32);
            out.push_back({Insn::Addiu, base, kBase, 0, base_offset});
        }
        for (int n = single ? 1 : 1 + c_.pick(3); n > 0; --n) {
            const Access& a = kAccesses[c_.pick(static_cast<int>(std::size(kAccesses)))];
            // The offset is taken back by base_offset so the address still falls inside the data
            // area and is aligned to its width. With base_offset 40, width 4 and pick 3 the offset
            // is 12 - 40 = -28, and the access lands at s7 + 12.
            const int32_t offset = a.width * c_.pick(static_cast<int>(kDataSize) / a.width) - base_offset;
            out.push_back(access(a.kind, a.store, a.fpu, base, offset));
            // A load into its own base would send the next access of this run to a random address,
            // so its destination becomes register 0. FPU loads are exempt because d is then an FPR
            // number, which may equal base without meaning the same register.
            if (!a.store && !a.fpu && out.back().d == base && base != kBase) out.back().d = 0;
        }
    }
    Insn access(Insn::Kind kind, bool store, bool fpu, int base, int32_t offset) {
        const bool wide = kind == Insn::Ldc1 || kind == Insn::Sdc1;
        // Only the 8-byte FPU accesses need a whole register; the word ones may reach an odd FPR
        // in either mode. The pick is spent even for integer accesses, so it is part of how the
        // input bytes are read.
        const int fpr = wide ? whole_fpr() : word_fpr();
        // A store carries its value in t and leaves d at 0, while a load puts its GPR or FPR in d.
        // Callers that check d against a base rely on this.
        if (store) return {kind, 0, base, fpu ? fpr : source(), offset};
        return {kind, fpu ? fpr : dest(), base, 0, offset};
    }

    // Stores into the function's frame and loads back, now and then through a register that points into
    // the stack.
    void stack(std::vector<Insn>& out) {
        static const Insn::Kind kStores[] = {Insn::Sw, Insn::Sd, Insn::Sh, Insn::Sb, Insn::Swc1, Insn::Sdc1, Insn::Sw};
        static const Insn::Kind kLoads[] = {Insn::Lw,  Insn::Ld,   Insn::Lh,   Insn::Lbu,
                                            Insn::Lwu, Insn::Lwc1, Insn::Ldc1, Insn::Lw};
        auto width = [](Insn::Kind k) {
            return k == Insn::Sd || k == Insn::Ld || k == Insn::Sdc1 || k == Insn::Ldc1 ? 8
                   : k == Insn::Sh || k == Insn::Lh                                     ? 2
                   : k == Insn::Sb || k == Insn::Lbu                                    ? 1
                                                                                        : 4;
        };
        auto fpu = [](Insn::Kind k) {
            return k == Insn::Swc1 || k == Insn::Sdc1 || k == Insn::Lwc1 || k == Insn::Ldc1;
        };
        // One of the eight doublewords of the frame, 0 to 56, shared by the whole run.
        const int32_t slot = 8 * c_.pick(kFrame / 8);
        for (int n = 1 + c_.pick(4); n > 0; --n) {
            const bool store = c_.pick(2) != 0;
            const Insn::Kind kind = store ? kStores[c_.pick(static_cast<int>(std::size(kStores)))]
                                          : kLoads[c_.pick(static_cast<int>(std::size(kLoads)))];
            const int w = width(kind);
            // Mostly the one slot, so that loads meet the stores before them.
            const int32_t offset = c_.pick(3) ? slot + w * c_.pick(8 / w) : w * c_.pick(kFrame / w);
            if (store && c_.pick(6) == 0) {
                const int pointer = gpr();
                // The same frame address reached by another register: pointer holds sp + slot and
                // the store adds offset - slot, which may be negative. A later load through sp
                // must see this store, so a stack value remembered from before it is no longer
                // good.
                out.push_back({Insn::Addiu, pointer, kSp, 0, slot});
                out.push_back(access(kind, true, fpu(kind), pointer, offset - slot));
            } else {
                out.push_back(access(kind, store, fpu(kind), kSp, offset));
            }
            if (c_.pick(3) == 0) out.push_back(alu());
        }
    }

    Insn fpu() {
        struct Op {
            Insn::Kind kind;
            char out, in;  // s single, d double, l doubleword (whole FPRs), w word, g GPR, - none
        };
        static const Op kOps[] = {
            {Insn::AddS, 's', 's'},  {Insn::SubS, 's', 's'},    {Insn::MulS, 's', 's'},    {Insn::DivS, 's', 's'},
            {Insn::AddD, 'd', 'd'},  {Insn::SubD, 'd', 'd'},    {Insn::MulD, 'd', 'd'},    {Insn::DivD, 'd', 'd'},
            {Insn::SqrtS, 's', 's'}, {Insn::SqrtD, 'd', 'd'},   {Insn::AbsS, 's', 's'},    {Insn::AbsD, 'd', 'd'},
            {Insn::NegS, 's', 's'},  {Insn::NegD, 'd', 'd'},    {Insn::MovS, 's', 's'},    {Insn::MovD, 'd', 'd'},
            {Insn::CvtSD, 's', 'd'}, {Insn::CvtDS, 'd', 's'},   {Insn::CvtSW, 's', 'w'},   {Insn::CvtDW, 'd', 'w'},
            {Insn::CvtSL, 's', 'l'}, {Insn::CvtDL, 'd', 'l'},   {Insn::CvtWS, 'w', 's'},   {Insn::CvtWD, 'w', 'd'},
            {Insn::CvtLD, 'l', 'd'}, {Insn::TruncWS, 'w', 's'}, {Insn::TruncWD, 'w', 'd'}, {Insn::CEqS, '-', 's'},
            {Insn::CLtS, '-', 's'},  {Insn::CLeS, '-', 's'},    {Insn::CEqD, '-', 'd'},    {Insn::CLtD, '-', 'd'},
            {Insn::CLeD, '-', 'd'},  {Insn::Mtc1, 'w', 'g'},    {Insn::Mfc1, 'g', 'w'},    {Insn::Dmtc1, 'l', 'g'},
            {Insn::Dmfc1, 'g', 'l'},
        };
        const Op& op = kOps[c_.pick(static_cast<int>(std::size(kOps)))];
        // A GPR operand gives 0 here because dest and source handle it: Mfc1 and Dmfc1 write a GPR
        // in d, and Mtc1 and Dmtc1 read one from t.
        auto reg = [&](char k) { return k == 'w' ? word_fpr() : k == 'g' ? 0 : whole_fpr(); };
        Insn i{op.kind};
        i.d = op.out == 'g' ? dest() : op.out == '-' ? 0 : reg(op.out);
        if (op.in == 'g') {
            i.t = source();
        } else {
            i.s = reg(op.in);
            // Operations with one operand get a second register as well, which costs an input byte
            // all the same.
            i.t = reg(op.in);
        }
        return i;
    }

    // A delay slot: anything but a transfer.
    Insn delay_slot() {
        // Two thirds are integer operations. The slot may overwrite the very register, or with a
        // comparison the FPU condition, that its branch tests; the branch has to be decided on the
        // values from before the slot.
        switch (c_.pick(6)) {
            case 0:
                return fpu();
            case 1: {
                std::vector<Insn> one;
                memory(one, true);
                return one.back();
            }
            default:
                return alu();
        }
    }

    void branch(std::vector<Insn>& out, int depth) {
        static const Insn::Kind kKinds[] = {Insn::Beq,  Insn::Bne,  Insn::Blez,  Insn::Bgtz,  Insn::Bltz,  Insn::Bgez,
                                            Insn::Beql, Insn::Bnel, Insn::Blezl, Insn::Bgtzl, Insn::Bltzl, Insn::Bgezl,
                                            Insn::Bc1f, Insn::Bc1t, Insn::Bc1fl, Insn::Bc1tl, Insn::Beq,   Insn::Bne};
        const int target = label();
        // The label is placed after the guarded pieces, so this branch can only go forward. The
        // likely kinds, ending in l, run their delay slot only when taken.
        Insn b{kKinds[c_.pick(static_cast<int>(std::size(kKinds)))], 0, source(), source(), 0, target};
        if (c_.pick(3) == 0) {
            // On a comparison just made.
            static const Insn::Kind kCompares[] = {Insn::Slt, Insn::Sltu, Insn::Slti, Insn::Sltiu};
            // The result goes to gpr and not dest, so it is never register 0 and the branch below
            // really depends on the comparison.
            Insn compare{kCompares[c_.pick(4)], gpr(), source(), source(), imm16()};
            out.push_back(compare);
            // Against register 0, Bne is taken when the comparison held and Beq when it did not.
            b = {c_.pick(2) ? Insn::Beq : Insn::Bne, 0, compare.d, 0, 0, target};
        } else if (c_.pick(4) == 0) {
            out.push_back(fpu_compare());
            b = {c_.pick(2) ? Insn::Bc1t : Insn::Bc1f, 0, 0, 0, 0, target};
        }
        out.push_back(b);
        out.push_back(delay_slot());
        // The guarded code is made one level deeper. Since piece allows a branch only below depth
        // 2, branches nest at most twice, which also bounds the recursion of this generator.
        for (int n = c_.pick(4); n > 0; --n) piece(out, depth + 1);
        out.push_back({Insn::Label, 0, 0, 0, 0, target});
    }
    Insn fpu_compare() {
        static const Insn::Kind kKinds[] = {Insn::CEqS, Insn::CLtS, Insn::CLeS, Insn::CEqD, Insn::CLtD, Insn::CLeD};
        return {kKinds[c_.pick(6)], 0, whole_fpr(), whole_fpr()};
    }

    // bc1t or bc1f over one write of a constant: a select.
    void select(std::vector<Insn>& out) {
        // Without a comparison of its own the select uses whatever condition was set before. That
        // is defined because body puts a comparison at the start of any function that tests the
        // condition.
        if (c_.pick(2)) out.push_back(fpu_compare());
        const int target = label();
        const int reg = gpr();
        out.push_back({c_.pick(2) ? Insn::Bc1t : Insn::Bc1f, 0, 0, 0, 0, target});
        if (c_.pick(2)) {
            // The register ends as the condition or its negation.
            out.push_back({Insn::Addiu, reg, 0, 0, 1});
            static const Insn::Kind kZero[] = {Insn::Addu, Insn::Or, Insn::Daddu};
            out.push_back({kZero[c_.pick(3)], reg, 0, 0});
        } else {
            out.push_back(delay_slot());
            static const Insn::Kind kConstant[] = {Insn::Addiu, Insn::Daddiu, Insn::Ori};
            out.push_back({kConstant[c_.pick(3)], reg, 0, 0, imm16()});
        }
        out.push_back({Insn::Label, 0, 0, 0, 0, target});
    }

    // A GPR copied into an FPR, then read back by conversions and moves.
    void copy(std::vector<Insn>& out) {
        const bool dword = c_.pick(2) != 0;
        // A word copy goes to a whole FPR at least three times in four, and otherwise to any, so
        // with FR=0 the odd registers are reached as well.
        const int fs = dword ? whole_fpr() : (c_.pick(4) ? whole_fpr() : word_fpr());
        out.push_back({dword ? Insn::Dmtc1 : Insn::Mtc1, fs, 0, source()});
        // Operations in between may overwrite the source GPR or the FPR itself. Each read must
        // give what the FPR holds at that point, not what the GPR has become since the move.
        for (int n = 1 + c_.pick(3); n > 0; --n) {
            switch (c_.pick(5)) {
                case 0:
                    out.push_back({dword ? Insn::CvtSL : Insn::CvtSW, whole_fpr(), fs});
                    break;
                case 1:
                    out.push_back({dword ? Insn::CvtDL : Insn::CvtDW, whole_fpr(), fs});
                    break;
                case 2:
                    out.push_back({dword ? Insn::Dmfc1 : Insn::Mfc1, dest(), fs});
                    break;
                case 3:
                    out.push_back(alu());
                    break;
                default:
                    out.push_back(fpu());
                    break;
            }
        }
    }

    // A %hi/%lo pair into the data area: the lui, then accesses and sums of the same place.
    void relocated(std::vector<Insn>& out) {
        // A multiple of 8 from 0 to 248, so one address is aligned for each width in the list of
        // users and a doubleword at it still fits.
        const uint32_t offset = 8 * static_cast<uint32_t>(c_.pick(kDataSize / 8));
        const uint32_t address = kData + offset;
        const int high = gpr();
        const int32_t low = static_cast<int16_t>(address & 0xFFFF);
        // The added 0x8000 makes up for the sign extension of the low half. For offset 0x48 the
        // address is 0x80200048, low is 0x48 and the upper half is 0x8020; with this kData the low
        // half stays below 0x8000, so no carry arises.
        out.push_back({Insn::Lui, high, 0, 0, static_cast<int32_t>((address + 0x8000) >> 16), 0, 1, offset});
        static const Insn::Kind kUsers[] = {Insn::Lw,     Insn::Lwu,  Insn::Lh,   Insn::Lhu,  Insn::Lb,  Insn::Lbu,
                                            Insn::Ld,     Insn::Sw,   Insn::Sh,   Insn::Sb,   Insn::Sd,  Insn::Addiu,
                                            Insn::Daddiu, Insn::Lwc1, Insn::Ldc1, Insn::Swc1, Insn::Sdc1};
        for (int n = 1 + c_.pick(3); n > 0; --n) {
            const Insn::Kind kind = kUsers[c_.pick(static_cast<int>(std::size(kUsers)))];
            const bool store = kind == Insn::Sw || kind == Insn::Sh || kind == Insn::Sb || kind == Insn::Sd ||
                               kind == Insn::Swc1 || kind == Insn::Sdc1;
            const bool fpu = kind == Insn::Lwc1 || kind == Insn::Ldc1 || kind == Insn::Swc1 || kind == Insn::Sdc1;
            Insn i = kind == Insn::Addiu || kind == Insn::Daddiu ? Insn{kind, dest_except(high), high, 0, low}
                                                                 : access(kind, store, fpu, high, low);
            // The %lo users after this one still need the upper half in high, so a load into it is
            // turned to register 0, as dest_except does for the sums and alu_except for the code
            // in between.
            if (!store && !fpu && i.d == high) i.d = 0;
            i.reloc = 2;
            i.reloc_offset = offset;
            out.push_back(i);
            if (c_.pick(4) == 0) out.push_back(alu_except(high));
        }
    }

    // The two halves of an unaligned access, now and then with something between them.
    void unaligned(std::vector<Insn>& out) {
        const bool load = c_.pick(2) != 0, dword = c_.pick(2) != 0;
        const int reg = load ? gpr() : source();
        // The right half lies 7 or 3 bytes further on, so the start ends at 248 or 252 and the
        // last byte touched is at most 255. No alignment is wanted here.
        const int32_t offset = c_.pick(static_cast<int>(kDataSize) - (dword ? 7 : 3));
        // Both halves carry the register in t, loads too, because a partial load merges its bytes
        // into the register's old value and so reads as well as writes it.
        const Insn left{load ? (dword ? Insn::Ldl : Insn::Lwl) : (dword ? Insn::Sdl : Insn::Swl), 0, kBase, reg,
                        offset};
        const Insn right{load ? (dword ? Insn::Ldr : Insn::Lwr) : (dword ? Insn::Sdr : Insn::Swr), 0, kBase, reg,
                         offset + (dword ? 7 : 3)};
        const bool left_first = c_.pick(2) != 0;
        out.push_back(left_first ? left : right);
        // This operation may change or read the register between the halves, so the pair cannot
        // always be treated as one access. It cannot change s7, so both halves still address the
        // same place.
        if (c_.pick(3) == 0) out.push_back(alu());
        out.push_back(left_first ? right : left);
    }

    void muldiv(std::vector<Insn>& out) {
        static const Insn::Kind kKinds[] = {Insn::Mult,  Insn::Multu,  Insn::Div,  Insn::Divu,
                                            Insn::Dmult, Insn::Dmultu, Insn::Ddiv, Insn::Ddivu};
        out.push_back({kKinds[c_.pick(8)], 0, source(), source()});
        // None, one or two reads follow. With none, the result is still visible to later Mfhi and
        // Mflo.
        for (int n = c_.pick(3); n > 0; --n) out.push_back({c_.pick(2) ? Insn::Mfhi : Insn::Mflo, dest()});
    }

    void piece(std::vector<Insn>& out, int depth) {
        // A kind whose condition does not hold here falls through to the plain operation at the
        // end, as do 20 and 21, so each call adds at least one instruction.
        const int what = c_.pick(22);
        if (what < 5) {
            out.push_back(alu());
        } else if (what < 7) {
            out.push_back(fpu());
        } else if (what < 9) {
            memory(out, false);
        } else if (what == 9 && framed_) {
            stack(out);
        } else if (what == 10 && depth < 2) {
            branch(out, depth);
        } else if (what == 11) {
            unaligned(out);
        } else if (what == 12) {
            relocated(out);
        } else if (what == 13) {
            select(out);
        } else if (what == 14) {
            copy(out);
        } else if (what == 15) {
            muldiv(out);
        } else if (what == 16 && function_ + 1 < functions_) {
            // Down the chain, with the delay slot.
            out.push_back({Insn::Jal, 0, 0, 0, 0, function_ + 1 + c_.pick(functions_ - function_ - 1)});
            out.push_back(delay_slot());
        } else if (what == 17 && function_ == 1 && !recursed_) {
            // Down once more while t9 is positive; the count goes down either way.
            recursed_ = true;
            const int target = label();
            // The count is in the branch's delay slot and so runs on both ways. With t9 at 2,
            // function 1 runs at 2, 1 and 0; the last one takes the branch and leaves -1. Later
            // calls find t9 negative and go no deeper.
            out.push_back({Insn::Blez, 0, kDepth, 0, 0, target});
            out.push_back({Insn::Addiu, kDepth, kDepth, 0, -1});
            out.push_back({Insn::Jal, 0, 0, 0, 0, 1});
            out.push_back(delay_slot());
            out.push_back({Insn::Label, 0, 0, 0, 0, target});
        } else if (what == 18 && function_ == 0 && !looped_ && depth == 0) {
            // s6 times round: the body, the count, the branch back and its delay slot.
            looped_ = true;
            const int target = label();
            out.push_back({Insn::Label, 0, 0, 0, 0, target});
            for (int n = 1 + c_.pick(4); n > 0; --n) piece(out, 1);
            out.push_back({Insn::Addiu, kCounter, kCounter, 0, -1});
            // Tested at the bottom, so the body runs as often as s6 says at the start, 1 to 4
            // times, and s6 ends at 0.
            out.push_back({Insn::Bgtz, 0, kCounter, 0, 0, target});
            out.push_back(delay_slot());
        } else if (what == 19 && depth < 2) {
            // A jump over code nothing reaches.
            const int target = label();
            out.push_back({Insn::B, 0, 0, 0, 0, target});
            out.push_back(delay_slot());
            for (int n = c_.pick(3); n > 0; --n) out.push_back(alu());
            out.push_back({Insn::Label, 0, 0, 0, 0, target});
        } else {
            out.push_back(alu());
        }
    }

    void body(std::vector<Insn>& out) {
        framed_ = c_.pick(2) != 0;
        if (framed_) out.push_back({Insn::Addiu, kSp, kSp, 0, -kFrame});
        // The place after the frame is opened, kept as an index because the vector grows and may
        // move before the insertion below.
        const size_t start = out.size();
        for (int n = function_ == 0 ? 2 + c_.pick(40) : 1 + c_.pick(16); n > 0; --n) piece(out, 0);
        // The way out: a syscall at the end of the chain, or the return and its delay slot.
        std::vector<Insn> end;
        // The frame is closed only in the delay slot of the return, so a function with a frame has
        // to leave by jr. Function 0 also always returns.
        if (!framed_ && function_ + 1 == functions_ && function_ > 0 && c_.pick(3) == 0) {
            end.push_back({Insn::Syscall});
        } else {
            end.push_back({Insn::Jr, 0, 31});
            end.push_back(framed_ ? Insn{Insn::Addiu, kSp, kSp, 0, kFrame} : delay_slot());
        }
        bool hilo = false, condition = false;
        // The ending counts too, since its delay slot may itself read hi or lo.
        for (const std::vector<Insn>* part : {&out, &end}) {
            for (const Insn& i : *part) {
                hilo |= i.kind == Insn::Mfhi || i.kind == Insn::Mflo;
                condition |=
                    i.kind == Insn::Bc1t || i.kind == Insn::Bc1f || i.kind == Insn::Bc1tl || i.kind == Insn::Bc1fl;
            }
        }
        // hi, lo and the condition hold nothing defined when a function starts: a function that reads
        // them sets them first. The first function hands hi and lo back in GPRs.
        if (function_ == 0 && hilo) {
            // These go in after the body and before the return, so the values left in hi and lo
            // reach GPRs, which are compared at the end.
            out.push_back({Insn::Mfhi, gpr()});
            out.push_back({Insn::Mflo, gpr()});
        }
        std::vector<Insn> first;
        if (hilo) {
            first.push_back({Insn::Mthi, 0, source()});
            first.push_back({Insn::Mtlo, 0, source()});
        }
        if (condition) first.push_back(fpu_compare());
        // Inserted at start, the settings run once, ahead of a loop label that may open the body.
        // The ending goes in last so the reads of hi and lo stay in front of it.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), first.begin(), first.end());
        out.insert(out.end(), end.begin(), end.end());
    }

    Choices& c_;
    bool fr_ = false;
    bool sse2_only_ = false;
    std::vector<int> gprs_;
    std::vector<int> fprs_;
    int functions_ = 1;
    int function_ = 0;
    int labels_ = 0;
    bool framed_ = false, looped_ = false, recursed_ = false;
};

// Shared between look and the fuzz entry. The handlers are lambdas without captures, so they have
// no other way to hand over what they saw. It has to be cleared before each run.
std::vector<Machine::Look>& seen() {
    static std::vector<Machine::Look> looks;
    return looks;
}
// Copies the whole context at the moment of the call. Any value still held only in a host register
// would show up here as a stale one, even if it is written back later.
void look(RegisterContext* ctx) {
    seen().emplace_back();
    for (int n = 0; n < 32; ++n) {
        seen().back().r[static_cast<size_t>(n)] = ctx->gprs()[n];
        seen().back().f[static_cast<size_t>(n)] = ctx->fprs()[n].u64;
    }
}

// Names are indexed alongside the functions, so both lists need the same length. The abort is what
// makes the fuzzer count the input as a failure and keep it.
[[noreturn]] void report(const GuestProgram& program, const std::vector<std::string>& names, const ProgramMaker& maker,
                         const std::string& what) {
    std::fprintf(stderr, "live generator differs from the interpreter (%s mode%s): %s\n", maker.fr() ? "FR=1" : "FR=0",
                 maker.sse2_only() ? ", SSE2 only" : "", what.c_str());
    for (size_t f = 0; f < program.code.size(); ++f) {
        std::fprintf(stderr, "%s%s", f < program.hooked.size() && program.hooked[f] ? "# hooked\n" : "",
                     N64Kiln::testing::assembly(program.code[f], names[f], names).c_str());
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialized = [] {
        N64Kiln::init_live_decoder_options();
        N64Kiln::recompiler_testing::set_messages_silenced(true);
        return true;
    }();
    static_cast<void>(initialized);
    // One world serves all inputs and is never freed. Its context, memory areas and code are
    // therefore set anew each time, or an earlier program could influence this one.
    static N64Kiln::testing::LiveWorld* world = new N64Kiln::testing::LiveWorld();
    N64Kiln::testing::LiveWorld& w = *world;

    Choices choices(data, size);
    // The first eight bytes seed the values and the rest choose the program, so a change to one
    // leaves the other as it was.
    Values values(choices.take(8));
    ProgramMaker maker(choices);
    const GuestProgram program = maker.make();
    std::vector<std::string> names;
    for (size_t f = 0; f < program.code.size(); ++f) names.push_back("f" + std::to_string(f));
    auto module = N64Kiln::testing::encoded_module(program, names, kCode, kData, kDataSize);

    // The same start for both: registers, FPR slots, the data area and the stack.
    Machine m;
    m.fr = maker.fr();
    for (int n = 1; n < 32; ++n) {
        const uint64_t v = values.next();
        // The low three bits choose the kind and the higher ones the value. Zero and all ones are
        // frequent so that divisions meet the divisors 0 and -1.
        switch (v % 8) {
            case 0:
                m.r[n] = 0;
                break;
            case 1:
                m.r[n] = ~uint64_t{0};
                break;
            case 2:
                m.r[n] = (v >> 8) % 9;
                break;
            case 3:
                // 0x7FFFFFFF, 0x80000000 or 0x80000001: the edge of the signed word, including the
                // dividend whose division by -1 overflows.
                m.r[n] = static_cast<uint64_t>(sx32(0x7FFFFFFFu + ((v >> 8) % 3)));
                break;
            case 4:
            case 5:
                m.r[n] = static_cast<uint64_t>(sx32(v >> 16));
                break;
            default:
                // Any 64 bits, so the upper half need not be the sign of the lower, which shows
                // where an operation uses more or less than the low word.
                m.r[n] = values.next();
                break;
        }
    }
    // The reserved registers are set after the random fill, which has covered them too. s6 gets 1
    // to 4 and t9 gets 0 to 3; larger values would mean longer loops and more stack.
    m.r[kCounter] = 1 + values.next() % 4;
    m.r[kBase] = static_cast<uint64_t>(sx32(kData));
    m.r[kDepth] = values.next() % 4;
    m.r[kSp] = static_cast<uint64_t>(sx32(kStackTop - kFrame));
    for (uint64_t& slot : m.f) {
        const uint64_t v = values.next();
        switch (v % 4) {
            case 0: {
                // The shift leaves 24 bits, so the number is not negative: eighths from 0 to
                // 124.875, exact in a single. The upper half of the slot is random, so a change to
                // it is noticed.
                const float x = static_cast<float>(static_cast<int32_t>(v >> 40) % 1000) / 8.0f;
                uint32_t bits;
                std::memcpy(&bits, &x, 4);
                slot = (values.next() & ~uint64_t{0xFFFFFFFF}) | bits;
                break;
            }
            case 1: {
                // A signed 24-bit number in sixteenths, from -524288 to just under 524288, which a
                // double holds exactly.
                const double x = static_cast<double>(static_cast<int64_t>(v) >> 40) / 16.0;
                std::memcpy(&slot, &x, 8);
                break;
            }
            default:
                // Any bit pattern, including NaNs, infinities and denormals.
                slot = values.next();
                break;
        }
    }
    m.regions = {{kData, std::vector<uint8_t>(kDataSize)}, {kStackTop - kStackSize, std::vector<uint8_t>(kStackSize)}};
    for (Machine::Region& region : m.regions) {
        for (uint8_t& byte : region.bytes) byte = static_cast<uint8_t>(values.next());
    }

    w.ctx = RegisterContext{};
    // Odd word registers are reached through this pointer. With FR=1 it points at f1's own low
    // word; with FR=0 at the upper half of f0, because there an odd single is the high word of the
    // even register before it. It has to agree with m.fr, or the two sides would read different
    // registers.
    w.ctx.f_odd = m.fr ? &w.ctx.f1.u32l : reinterpret_cast<uint32_t*>(&w.ctx.f0) + 1;
    for (int n = 0; n < 32; ++n) {
        w.ctx.gprs()[n] = m.r[n];
        w.ctx.fprs()[n].u64 = m.f[n];
    }
    for (const Machine::Region& region : m.regions) {
        // Copied word by word through each side's own accessors, so the two may store their bytes
        // in different orders. The region sizes have to be multiples of 4.
        for (uint32_t i = 0; i < region.bytes.size(); i += 4) w.write32(region.base + i, m.word(region.base + i));
    }

    N64Kiln::LiveGeneratorConfig config = N64Kiln::testing::recording_config();
    config.syscall_handler = [](uint8_t*, RegisterContext* ctx, uint32_t) { look(ctx); };
    config.run_hook = [](uint8_t*, RegisterContext* ctx, uint64_t) { look(ctx); };
    for (size_t f = 0; f < program.hooked.size(); ++f) {
        if (program.hooked[f]) config.entry_hook_slots.emplace(f, f);
    }
    bool front_end_ok = false;
    // This setting outlives the call, so it is put back right after compiling and does not carry
    // over to the next input.
    N64Kiln::live_testing::set_sse41_allowed(!maker.sse2_only());
    N64Kiln::testing::compile_module(w, *module, config, &front_end_ok);
    N64Kiln::live_testing::set_sse41_allowed(true);
    // The maker is meant to produce only valid programs, so a refusal is reported like a wrong
    // result and not skipped.
    if (!front_end_ok) report(program, names, maker, "the front end refused the program");
    if (!w.code.good) report(program, names, maker, "the generator refused the program");

    m.run(program, 0);
    // Emptied just before the compiled run, so it holds only this run's looks. The interpreter
    // keeps its own in m.looks.
    seen().clear();
    w.call(0);
    // Drops the generated code as soon as it has run. The context and the guest memory stay in w
    // for the comparison.
    w.code = N64Kiln::LiveCompiledCode{};

    std::string differences;
    // Register 0 is compared as well, so a stray write to its slot is caught.
    for (int n = 0; n < 32; ++n) {
        if (w.ctx.gprs()[n] != m.r[n])
            differences += fmt::format("GPR {}: 0x{:016X}, expected 0x{:016X}\n", n, w.ctx.gprs()[n], m.r[n]);
        if (w.ctx.fprs()[n].u64 != m.f[n])
            differences += fmt::format("FPR {}: 0x{:016X}, expected 0x{:016X}\n", n, w.ctx.fprs()[n].u64, m.f[n]);
    }
    for (const Machine::Region& region : m.regions) {
        for (uint32_t i = 0; i < region.bytes.size(); i += 4) {
            const uint32_t address = region.base + i;
            if (w.read32(address) != m.word(address))
                differences += fmt::format("word at 0x{:08X}: 0x{:08X}, expected 0x{:08X}\n", address,
                                           w.read32(address), m.word(address));
        }
    }
    // The looks are compared in pairs only when both sides have the same number; otherwise the
    // indexes would not match up and could run past the shorter list.
    if (seen().size() != m.looks.size()) {
        differences += fmt::format("{} syscalls and hooks, expected {}\n", seen().size(), m.looks.size());
    } else {
        for (size_t c = 0; c < m.looks.size(); ++c) {
            for (size_t n = 0; n < 32; ++n) {
                if (seen()[c].r[n] != m.looks[c].r[n])
                    differences += fmt::format("look {}, GPR {}: 0x{:016X}, expected 0x{:016X}\n", c, n, seen()[c].r[n],
                                               m.looks[c].r[n]);
                if (seen()[c].f[n] != m.looks[c].f[n])
                    differences += fmt::format("look {}, FPR {}: 0x{:016X}, expected 0x{:016X}\n", c, n, seen()[c].f[n],
                                               m.looks[c].f[n]);
            }
        }
    }
    // All differences are gathered first, so a single report shows everything that went wrong
    // beside the program.
    if (!differences.empty()) report(program, names, maker, "\n" + differences);
    return 0;
}
