// The MIPS instruction decoder of the live recompiler: turns one 32-bit VR4300 instruction word at
// a known address into an instruction id, its register fields, its immediate, its branch target, the
// two flags that say which register it writes, and objdump-style disassembly text.
//
// Callers: the function analysis and the function recompiler, on the thread that loads mods, and
// tests. decode() is a pure function of the word, the address and the options it is given; the
// process-wide options are set once by init_live_decoder_options before any mod is compiled and only
// read afterwards. A word that is no VR4300 instruction (or has a reserved field set) decodes as
// InstrId::invalid, never as a guess; nothing here fails otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace N64Kiln {

// One id per mnemonic. Names follow the mnemonic with '.' written as '_'; the three that are C++
// keywords get a trailing underscore. The last eight are the pseudo forms the decoder can report
// in place of their base instruction.
// clang-format off
#define N64KILN_INSTR_IDS(X) \
    X(invalid) X(sll) X(srl) X(sra) X(sllv) X(srlv) X(srav) X(jr) X(jalr) X(syscall) X(break_) X(sync) X(mfhi)       \
    X(mthi) X(mflo) X(mtlo) X(dsllv) X(dsrlv) X(dsrav) X(mult) X(multu) X(div) X(divu) X(dmult) X(dmultu)            \
    X(ddiv) X(ddivu) X(add) X(addu) X(sub) X(subu) X(and_) X(or_) X(xor_) X(nor) X(slt) X(sltu) X(dadd) X(daddu)     \
    X(dsub) X(dsubu) X(tge) X(tgeu) X(tlt) X(tltu) X(teq) X(tne) X(dsll) X(dsrl) X(dsra) X(dsll32) X(dsrl32)         \
    X(dsra32) X(bltz) X(bgez) X(bltzl) X(bgezl) X(tgei) X(tgeiu) X(tlti) X(tltiu) X(teqi) X(tnei) X(bltzal)          \
    X(bgezal) X(bltzall) X(bgezall) X(j) X(jal) X(beq) X(bne) X(blez) X(bgtz) X(addi) X(addiu) X(slti) X(sltiu)      \
    X(andi) X(ori) X(xori) X(lui) X(beql) X(bnel) X(blezl) X(bgtzl) X(daddi) X(daddiu) X(ldl) X(ldr) X(lb) X(lh)     \
    X(lwl) X(lw) X(lbu) X(lhu) X(lwr) X(lwu) X(sb) X(sh) X(swl) X(sw) X(sdl) X(sdr) X(swr) X(cache) X(ll)            \
    X(lwc1) X(lwc2) X(lld) X(ldc1) X(ldc2) X(ld) X(sc) X(swc1) X(swc2) X(scd) X(sdc1) X(sdc2) X(sd) X(mfc0)          \
    X(dmfc0) X(mtc0) X(dmtc0) X(bc0f) X(bc0t) X(bc0fl) X(bc0tl) X(tlbr) X(tlbwi) X(tlbwr) X(tlbp) X(eret)            \
    X(mfc1) X(dmfc1) X(cfc1) X(mtc1) X(dmtc1) X(ctc1) X(bc1f) X(bc1t) X(bc1fl) X(bc1tl) X(mfc2) X(dmfc2) X(cfc2)     \
    X(mtc2) X(dmtc2) X(ctc2) X(bc2f) X(bc2t) X(bc2fl) X(bc2tl) X(add_s) X(sub_s) X(mul_s) X(div_s) X(sqrt_s)         \
    X(abs_s) X(mov_s) X(neg_s) X(round_l_s) X(trunc_l_s) X(ceil_l_s) X(floor_l_s) X(round_w_s) X(trunc_w_s)          \
    X(ceil_w_s) X(floor_w_s) X(cvt_d_s) X(cvt_w_s) X(cvt_l_s) X(c_f_s) X(c_un_s) X(c_eq_s) X(c_ueq_s) X(c_olt_s)     \
    X(c_ult_s) X(c_ole_s) X(c_ule_s) X(c_sf_s) X(c_ngle_s) X(c_seq_s) X(c_ngl_s) X(c_lt_s) X(c_nge_s) X(c_le_s)      \
    X(c_ngt_s) X(add_d) X(sub_d) X(mul_d) X(div_d) X(sqrt_d) X(abs_d) X(mov_d) X(neg_d) X(round_l_d)                 \
    X(trunc_l_d) X(ceil_l_d) X(floor_l_d) X(round_w_d) X(trunc_w_d) X(ceil_w_d) X(floor_w_d) X(cvt_s_d)              \
    X(cvt_w_d) X(cvt_l_d) X(c_f_d) X(c_un_d) X(c_eq_d) X(c_ueq_d) X(c_olt_d) X(c_ult_d) X(c_ole_d) X(c_ule_d)        \
    X(c_sf_d) X(c_ngle_d) X(c_seq_d) X(c_ngl_d) X(c_lt_d) X(c_nge_d) X(c_le_d) X(c_ngt_d) X(cvt_s_w) X(cvt_d_w)      \
    X(cvt_s_l) X(cvt_d_l) X(nop) X(b) X(negu) X(beqz) X(bnez) X(move) X(not_) X(bal)
// clang-format on

enum class InstrId : uint16_t {
#define N64KILN_ENUM_ENTRY(name) name,
    N64KILN_INSTR_IDS(N64KILN_ENUM_ENTRY)
#undef N64KILN_ENUM_ENTRY
        count
};

// Which pseudo forms the decoder reports instead of their base instruction.
struct DecoderOptions {
    bool pseudo_nop = true;   // sll zero,zero,0
    bool pseudo_b = true;     // beq zero,zero
    bool pseudo_negu = true;  // subu d,zero,t
    bool pseudo_beqz = true;  // beq s,zero
    bool pseudo_bnez = true;  // bne s,zero
    bool pseudo_move = true;  // or d,s,zero / addu d,s,zero
    bool pseudo_not = true;   // nor d,s,zero
    bool pseudo_bal = true;   // bgezal zero
};

// The process-wide options that decode() uses when none are given.
const DecoderOptions& live_decoder_options();
// Switches beqz, bnez, move, not and bal off; b, negu and nop stay on. Called once by the runtime's
// mod start-up before any mod is opened.
void init_live_decoder_options();

struct Instruction {
    uint32_t word = 0;
    uint32_t vram = 0;
    InstrId id = InstrId::invalid;

    int rs() const { return static_cast<int>((word >> 21) & 31); }
    int rt() const { return static_cast<int>((word >> 16) & 31); }
    int rd() const { return static_cast<int>((word >> 11) & 31); }
    int sa() const { return static_cast<int>((word >> 6) & 31); }
    int fd() const { return sa(); }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int cop0_reg() const { return rd(); }
    int fp_control_reg() const { return rd(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word); }

    bool is_valid() const { return id != InstrId::invalid; }
    // What the recompiler places labels for: the twenty conditional branches it translates (beq to
    // bc1tl) and b. j and jal are jumps; bc0 and bc2 branches are refused later, not labelled.
    bool is_branch() const;
    bool is_jump() const { return id == InstrId::j || id == InstrId::jal; }
    // Branches: address of the delay slot plus the immediate times 4; j and jal: the delay slot's
    // 256 MiB region plus the 26-bit index times 4. 0 for anything else.
    uint32_t branch_target() const;
    bool writes_rd() const;
    bool writes_rt() const;

    std::string_view mnemonic() const;
    // objdump-style text: mnemonic, a tab, the operands. A non-empty `immediate` replaces the
    // immediate or target operand (the recompiler names branch targets by their labels).
    std::string disassemble(std::string_view immediate = {}) const;
};

Instruction decode(uint32_t word, uint32_t vram, const DecoderOptions& options);
inline Instruction decode(uint32_t word, uint32_t vram) { return decode(word, vram, live_decoder_options()); }

std::string_view instr_id_name(InstrId id);

}  // namespace N64Kiln
