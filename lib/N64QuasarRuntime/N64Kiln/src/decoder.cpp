/*
 * Turns 32-bit MIPS words into instruction records and prints them as assembly text. One lookup
 * table, built on first use and constant afterwards, maps opcode fields to an id and gives an id
 * its operand layout and register write flags. decode picks the id from the word, rejects words
 * with reserved bits set, and may then swap the id for a pseudo form that the options allow.
 * Printing, write flags and branch targets look up that final id, so they follow the pseudo form
 * and not the base encoding. The live options are process-wide state.
 */
#include "N64Kiln/decoder.hpp"

#include <array>

namespace N64Kiln {
namespace {

// How the operands are laid out, which fields must be zero and how the text is written.
enum class Form : uint8_t {
    // Also the default of an IdInfo entry, which is how disassemble recognises a word to print as
    // .word.
    Invalid,
    RdRsRt,       // d,s,t           sa = 0
    RdRtSa,       // d,t,sa          rs = 0
    RdRtRs,       // d,t,s           sa = 0
    Rs,           // s               rt = rd = sa = 0
    Jalr,         // [d,]s           rt = sa = 0
    Rd,           // d               rs = rt = sa = 0
    Mult,         // s,t             rd = sa = 0
    Div,          // zero,s,t        rd = sa = 0
    Syscall,      // [code]
    Break,        // [code[,code]]
    Exact,        // no operands, every other bit fixed
    Trap,         // s,t[,code]
    TrapImm,      // s,imm
    BranchRs,     // s,target        from REGIMM
    BranchRsZ,    // s,target        rt = 0
    BranchRsRt,   // s,t,target
    Jump,         // target
    ImmSigned,    // t,s,imm
    ImmUnsigned,  // t,s,0xu
    Lui,          // t,0xu           rs = 0
    Mem,          // t,off(s)
    MemFpu,       // $ft,off(s)
    MemCop2,      // $t,off(s)
    Cache,        // op,off(s)
    CopMove,      // t,$rd           low 11 bits = 0
    FpuMove,      // t,$fs           low 11 bits = 0
    FpuControl,   // t,c1_fcsr       low 11 bits = 0
    CopBranch,    // target
    Fpu3,         // $fd,$fs,$ft
    Fpu2,         // $fd,$fs         ft = 0
    FpuCompare,   // $fs,$ft         fd = 0
    // Pseudo forms.
    None,      // nop
    // These ids are picked after the word has passed the check for its base encoding, so
    // reserved_fields_clear needs no case for them. Their layouts drop the operand that the pseudo
    // form leaves out: negu has no s, beqz has no t.
    Target,    // b, bal
    RdRt,      // negu d,t
    RdRs,      // move, not
    RsTarget,  // beqz, bnez
};

// What the decoder looks up about an id once it is chosen. An id that no set call covers keeps
// these defaults and would print as .word with no register writes, so a new id needs a set call as
// well as a slot in an opcode table.
struct IdInfo {
    Form form = Form::Invalid;
    // True when the result goes to the general register numbered by the rd field. A write to a
    // fixed register, such as ra for jal, does not count.
    bool writes_rd = false;
    bool writes_rt = false;
};

// Index i must hold the spelling of the id whose value is i, because the lookups below cast the id
// to an index.
constexpr std::string_view kRawNames[] = {
#define N64KILN_NAME_ENTRY(name) #name,
    N64KILN_INSTR_IDS(N64KILN_NAME_ENTRY)
#undef N64KILN_NAME_ENTRY
};
constexpr size_t kIdCount = static_cast<size_t>(InstrId::count);
// Stops the build when the name list and the enum differ in length. It cannot notice two entries
// in a different order.
static_assert(std::size(kRawNames) == kIdCount);

using I = InstrId;

// Opcode tables are indexed by a raw bit field, per-id data by the id's value. The sizes match the
// field widths, 64 for six bits and 32 for five, so an extracted field cannot run past the end.
// The branch tables hold four entries, and base_id checks rt before it uses them.
struct Tables {
    std::array<std::string, kIdCount> names;
    std::array<IdInfo, kIdCount> info{};
    std::array<InstrId, 64> primary{};
    std::array<InstrId, 64> special{};
    std::array<InstrId, 32> regimm{};
    std::array<InstrId, 32> cop0_rs{};
    std::array<InstrId, 64> cop0_function{};
    std::array<InstrId, 32> cop1_rs{};
    std::array<InstrId, 32> cop2_rs{};
    std::array<InstrId, 4> cop0_branch{}, cop1_branch{}, cop2_branch{};
    std::array<InstrId, 64> fpu_s{}, fpu_d{}, fpu_w{}, fpu_l{};

    // Both flags default to false, so stores, branches and FPU arithmetic pass the form alone. A
    // second call for the same id replaces the whole entry.
    void set(InstrId id, Form form, bool rd = false, bool rt = false) {
        info[static_cast<size_t>(id)] = {form, rd, rt};
    }

    Tables() {
        for (size_t i = 0; i < kIdCount; ++i) {
            std::string name(kRawNames[i]);
            // Ids that would clash with a C++ keyword end in an underscore, which has to go before
            // the remaining ones become dots: and_ gives "and", c_eq_s gives "c.eq.s". In the
            // reverse order and_ would keep a trailing dot.
            if (name.back() == '_') name.pop_back();
            for (char& c : name) c = c == '_' ? '.' : c;
            names[i] = name;
        }
        // Indexed by bits 31..26, eight opcodes to a row: lw in row 4, column 3 is 4*8 + 3 = 35
        // (0x23). Opcodes 0, 1 and 16 to 18 are invalid here because base_id sends them to other
        // tables first.
        primary = {I::invalid, I::invalid, I::j,       I::jal,     I::beq,     I::bne,     I::blez,    I::bgtz,
                   I::addi,    I::addiu,   I::slti,    I::sltiu,   I::andi,    I::ori,     I::xori,    I::lui,
                   I::invalid, I::invalid, I::invalid, I::invalid, I::beql,    I::bnel,    I::blezl,   I::bgtzl,
                   I::daddi,   I::daddiu,  I::ldl,     I::ldr,     I::invalid, I::invalid, I::invalid, I::invalid,
                   I::lb,      I::lh,      I::lwl,     I::lw,      I::lbu,     I::lhu,     I::lwr,     I::lwu,
                   I::sb,      I::sh,      I::swl,     I::sw,      I::sdl,     I::sdr,     I::swr,     I::cache,
                   I::ll,      I::lwc1,    I::lwc2,    I::invalid, I::lld,     I::ldc1,    I::ldc2,    I::ld,
                   I::sc,      I::swc1,    I::swc2,    I::invalid, I::scd,     I::sdc1,    I::sdc2,    I::sd};
        // Indexed by the low six bits when the opcode is 0: addu in row 4, column 1 is function 33
        // (0x21).
        special = {I::sll,     I::invalid, I::srl,     I::sra,     I::sllv,    I::invalid, I::srlv,    I::srav,
                   I::jr,      I::jalr,    I::invalid, I::invalid, I::syscall, I::break_,  I::invalid, I::sync,
                   I::mfhi,    I::mthi,    I::mflo,    I::mtlo,    I::dsllv,   I::invalid, I::dsrlv,   I::dsrav,
                   I::mult,    I::multu,   I::div,     I::divu,    I::dmult,   I::dmultu,  I::ddiv,    I::ddivu,
                   I::add,     I::addu,    I::sub,     I::subu,    I::and_,    I::or_,     I::xor_,    I::nor,
                   I::invalid, I::invalid, I::slt,     I::sltu,    I::dadd,    I::daddu,   I::dsub,    I::dsubu,
                   I::tge,     I::tgeu,    I::tlt,     I::tltu,    I::teq,     I::invalid, I::tne,     I::invalid,
                   I::dsll,    I::invalid, I::dsrl,    I::dsra,    I::dsll32,  I::invalid, I::dsrl32,  I::dsra32};
        // The fill makes gaps such as 4 to 7 and 13 explicit, so they do not depend on which id
        // has the value 0.
        regimm.fill(I::invalid);
        regimm[0] = I::bltz, regimm[1] = I::bgez, regimm[2] = I::bltzl, regimm[3] = I::bgezl;
        regimm[8] = I::tgei, regimm[9] = I::tgeiu, regimm[10] = I::tlti, regimm[11] = I::tltiu;
        regimm[12] = I::teqi, regimm[14] = I::tnei;
        regimm[16] = I::bltzal, regimm[17] = I::bgezal, regimm[18] = I::bltzall, regimm[19] = I::bgezall;

        cop0_rs.fill(I::invalid), cop1_rs.fill(I::invalid), cop2_rs.fill(I::invalid), cop0_function.fill(I::invalid);
        // Indexed by rs, which selects direction and width: 0 and 1 read the coprocessor, 4 and 5
        // write it. Entry 8 stays invalid, as base_id routes rs = 8 to the branch tables.
        cop0_rs[0] = I::mfc0, cop0_rs[1] = I::dmfc0, cop0_rs[4] = I::mtc0, cop0_rs[5] = I::dmtc0;
        cop0_function[1] = I::tlbr, cop0_function[2] = I::tlbwi, cop0_function[6] = I::tlbwr;
        cop0_function[8] = I::tlbp, cop0_function[24] = I::eret;
        cop1_rs[0] = I::mfc1, cop1_rs[1] = I::dmfc1, cop1_rs[2] = I::cfc1;
        cop1_rs[4] = I::mtc1, cop1_rs[5] = I::dmtc1, cop1_rs[6] = I::ctc1;
        cop2_rs[0] = I::mfc2, cop2_rs[1] = I::dmfc2, cop2_rs[2] = I::cfc2;
        cop2_rs[4] = I::mtc2, cop2_rs[5] = I::dmtc2, cop2_rs[6] = I::ctc2;
        // Bit 0 of rt selects branch on true and bit 1 the likely variant, so rt = 3 gives bc0tl.
        // The order of the four entries matters.
        cop0_branch = {I::bc0f, I::bc0t, I::bc0fl, I::bc0tl};
        cop1_branch = {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl};
        cop2_branch = {I::bc2f, I::bc2t, I::bc2fl, I::bc2tl};

        fpu_s.fill(I::invalid), fpu_d.fill(I::invalid), fpu_w.fill(I::invalid), fpu_l.fill(I::invalid);
        const std::array<InstrId, 16> s_ops = {I::add_s,     I::sub_s,     I::mul_s,    I::div_s,
                                               I::sqrt_s,    I::abs_s,     I::mov_s,    I::neg_s,
                                               I::round_l_s, I::trunc_l_s, I::ceil_l_s, I::floor_l_s,
                                               I::round_w_s, I::trunc_w_s, I::ceil_w_s, I::floor_w_s};
        const std::array<InstrId, 16> d_ops = {I::add_d,     I::sub_d,     I::mul_d,    I::div_d,
                                               I::sqrt_d,    I::abs_d,     I::mov_d,    I::neg_d,
                                               I::round_l_d, I::trunc_l_d, I::ceil_l_d, I::floor_l_d,
                                               I::round_w_d, I::trunc_w_d, I::ceil_w_d, I::floor_w_d};
        const std::array<InstrId, 16> s_cmp = {I::c_f_s,   I::c_un_s,  I::c_eq_s, I::c_ueq_s,  I::c_olt_s, I::c_ult_s,
                                               I::c_ole_s, I::c_ule_s, I::c_sf_s, I::c_ngle_s, I::c_seq_s, I::c_ngl_s,
                                               I::c_lt_s,  I::c_nge_s, I::c_le_s, I::c_ngt_s};
        const std::array<InstrId, 16> d_cmp = {I::c_f_d,   I::c_un_d,  I::c_eq_d, I::c_ueq_d,  I::c_olt_d, I::c_ult_d,
                                               I::c_ole_d, I::c_ule_d, I::c_sf_d, I::c_ngle_d, I::c_seq_d, I::c_ngl_d,
                                               I::c_lt_d,  I::c_nge_d, I::c_le_d, I::c_ngt_d};
        // Functions 0 to 15 are arithmetic and rounding, 48 to 63 the compares, whose low four
        // bits are the condition: c.eq.s is 48 + 2 = 50 (0x32).
        for (size_t k = 0; k < 16; ++k) {
            fpu_s[k] = s_ops[k], fpu_d[k] = d_ops[k];
            fpu_s[48 + k] = s_cmp[k], fpu_d[48 + k] = d_cmp[k];
        }
        // The function number gives the target format, 32 for s, 33 for d, 36 for w and 37 for l,
        // and the table is the source format. No format has an entry for converting to itself.
        fpu_s[33] = I::cvt_d_s, fpu_s[36] = I::cvt_w_s, fpu_s[37] = I::cvt_l_s;
        fpu_d[32] = I::cvt_s_d, fpu_d[36] = I::cvt_w_d, fpu_d[37] = I::cvt_l_d;
        fpu_w[32] = I::cvt_s_w, fpu_w[33] = I::cvt_d_w;
        fpu_l[32] = I::cvt_s_l, fpu_l[33] = I::cvt_d_l;

        for (InstrId id : {I::add, I::addu, I::sub, I::subu, I::and_, I::or_, I::xor_, I::nor, I::slt, I::sltu, I::dadd,
                           I::daddu, I::dsub, I::dsubu}) {
            set(id, Form::RdRsRt, true);
        }
        for (InstrId id : {I::sll, I::srl, I::sra, I::dsll, I::dsrl, I::dsra, I::dsll32, I::dsrl32, I::dsra32}) {
            set(id, Form::RdRtSa, true);
        }
        // The variable shifts print t before s, unlike the other three-register instructions,
        // because s holds the shift amount.
        for (InstrId id : {I::sllv, I::srlv, I::srav, I::dsllv, I::dsrlv, I::dsrav}) set(id, Form::RdRtRs, true);
        for (InstrId id : {I::jr, I::mthi, I::mtlo}) set(id, Form::Rs);
        set(I::jalr, Form::Jalr, true);
        set(I::mfhi, Form::Rd, true), set(I::mflo, Form::Rd, true);
        for (InstrId id : {I::mult, I::multu, I::dmult, I::dmultu}) set(id, Form::Mult);
        for (InstrId id : {I::div, I::divu, I::ddiv, I::ddivu}) set(id, Form::Div);
        set(I::syscall, Form::Syscall), set(I::break_, Form::Break), set(I::sync, Form::Exact);
        for (InstrId id : {I::tge, I::tgeu, I::tlt, I::tltu, I::teq, I::tne}) set(id, Form::Trap);
        for (InstrId id : {I::tgei, I::tgeiu, I::tlti, I::tltiu, I::teqi, I::tnei}) set(id, Form::TrapImm);
        for (InstrId id : {I::bltz, I::bgez, I::bltzl, I::bgezl, I::bltzal, I::bgezal, I::bltzall, I::bgezall}) {
            set(id, Form::BranchRs);
        }
        for (InstrId id : {I::blez, I::bgtz, I::blezl, I::bgtzl}) set(id, Form::BranchRsZ);
        for (InstrId id : {I::beq, I::bne, I::beql, I::bnel}) set(id, Form::BranchRsRt);
        set(I::j, Form::Jump), set(I::jal, Form::Jump);
        for (InstrId id : {I::addi, I::addiu, I::slti, I::sltiu, I::daddi, I::daddiu})
            set(id, Form::ImmSigned, false, true);
        for (InstrId id : {I::andi, I::ori, I::xori}) set(id, Form::ImmUnsigned, false, true);
        set(I::lui, Form::Lui, false, true);
        // sc and scd store to memory but belong with the loads here, because they write their
        // success flag to rt.
        for (InstrId id : {I::ldl, I::ldr, I::lb, I::lh, I::lwl, I::lw, I::lbu, I::lhu, I::lwr, I::lwu, I::ll, I::lld,
                           I::ld, I::sc, I::scd}) {
            set(id, Form::Mem, false, true);
        }
        for (InstrId id : {I::sb, I::sh, I::swl, I::sw, I::sdl, I::sdr, I::swr, I::sd}) set(id, Form::Mem);
        // For these and the coprocessor 2 transfers below, bits 20..16 number a coprocessor
        // register, so even the loads leave writes_rt false.
        for (InstrId id : {I::lwc1, I::ldc1, I::swc1, I::sdc1}) set(id, Form::MemFpu);
        for (InstrId id : {I::lwc2, I::ldc2, I::swc2, I::sdc2}) set(id, Form::MemCop2);
        set(I::cache, Form::Cache);
        // Moves from a coprocessor write the general register rt; the moves to one, in the next
        // loop, read it.
        for (InstrId id : {I::mfc0, I::dmfc0, I::mfc2, I::dmfc2, I::cfc2}) set(id, Form::CopMove, false, true);
        for (InstrId id : {I::mtc0, I::dmtc0, I::mtc2, I::dmtc2, I::ctc2}) set(id, Form::CopMove);
        set(I::mfc1, Form::FpuMove, false, true), set(I::dmfc1, Form::FpuMove, false, true);
        set(I::mtc1, Form::FpuMove), set(I::dmtc1, Form::FpuMove);
        set(I::cfc1, Form::FpuControl, false, true), set(I::ctc1, Form::FpuControl);
        for (const auto* group : {&cop0_branch, &cop1_branch, &cop2_branch}) {
            for (InstrId id : *group) set(id, Form::CopBranch);
        }
        for (InstrId id : {I::tlbr, I::tlbwi, I::tlbwr, I::tlbp, I::eret}) set(id, Form::Exact);
        // The layout follows from the function number: 0 to 3 take three registers, 48 and up are
        // compares, the rest have a single source. So 4 (sqrt) becomes Fpu2 and 50 (c.eq)
        // FpuCompare.
        for (const auto* group : {&fpu_s, &fpu_d, &fpu_w, &fpu_l}) {
            for (size_t k = 0; k < 64; ++k) {
                const InstrId id = (*group)[k];
                // The gaps share the id invalid. Giving that id a form would make disassemble
                // print rejected words as FPU instructions instead of .word.
                if (id == I::invalid) continue;
                set(id, k < 4 ? Form::Fpu3 : k >= 48 ? Form::FpuCompare : Form::Fpu2);
            }
        }
        set(I::nop, Form::None), set(I::b, Form::Target), set(I::bal, Form::Target);
        set(I::negu, Form::RdRt, true), set(I::move, Form::RdRs, true), set(I::not_, Form::RdRs, true);
        set(I::beqz, Form::RsTarget), set(I::bnez, Form::RsTarget);
    }
};

// Built at the first call, which the language guarantees to happen once even with several threads.
// Names handed out as string views point into this object.
const Tables& tables() {
    static const Tables t;
    return t;
}

DecoderOptions g_live_options;

// Picks a table by the opcode and an entry by a secondary field, without regard to options. For
// 0x00A63821 the opcode is 0 and the function 0x21, which gives addu. The word may still have
// reserved bits set; decode tests those against the id's form.
InstrId base_id(uint32_t word) {
    const Tables& t = tables();
    const uint32_t op = word >> 26;
    const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, funct = word & 63;
    switch (op) {
        case 0:
            return t.special[funct];
        case 1:
            return t.regimm[rt];
        case 16:
            // rt can be 0 to 31 but the table holds four entries, so this test also keeps the
            // index in range.
            if (rs == 8) return rt < 4 ? t.cop0_branch[rt] : I::invalid;
            // rs >= 16 means that bit 25 is set and the low six bits select the function. The mask
            // demands zero in bits 24..6, so in effect rs must be exactly 16. The check belongs
            // here because reserved_fields_clear does none for Form::Exact.
            if (rs >= 16) return (word & 0x01FFFFC0) == 0 ? t.cop0_function[funct] : I::invalid;
            return t.cop0_rs[rs];
        case 17:
            if (rs == 8) return rt < 4 ? t.cop1_branch[rt] : I::invalid;
            // For these values rs is a number format and not a move: 16 is s, 17 d, 20 w and 21 l.
            // The remaining values fall through to cop1_rs, where 18 and 19, for example, are
            // invalid.
            if (rs == 16) return t.fpu_s[funct];
            if (rs == 17) return t.fpu_d[funct];
            if (rs == 20) return t.fpu_w[funct];
            if (rs == 21) return t.fpu_l[funct];
            return t.cop1_rs[rs];
        case 18:
            if (rs == 8) return rt < 4 ? t.cop2_branch[rt] : I::invalid;
            return t.cop2_rs[rs];
        default:
            return t.primary[op];
    }
}

// Fields that must be zero for the form; a word with any of them set is no instruction.
bool reserved_fields_clear(Form form, uint32_t word) {
    switch (form) {
        case Form::RdRsRt:
        case Form::RdRtRs:
            return (word & 0x7C0) == 0;
        case Form::RdRtSa:
            return (word & 0x03E00000) == 0;
        case Form::Rs:
            return (word & 0x001FFFC0) == 0;
        case Form::Jalr:
            // Covers rt and sa. rd stays free because it names the link register.
            return (word & 0x001F07C0) == 0;
        case Form::Rd:
            return (word & 0x03FF07C0) == 0;
        case Form::Mult:
        case Form::Div:
            return (word & 0xFFC0) == 0;
        case Form::BranchRsZ:
        case Form::Lui:
            // The two forms share this line but not the field: lui has no rs, the branches that
            // compare with zero have no rt.
            return (word & (form == Form::Lui ? 0x03E00000u : 0x001F0000u)) == 0;
        case Form::CopMove:
        case Form::FpuMove:
        case Form::FpuControl:
            return (word & 0x7FF) == 0;
        case Form::Fpu2:
            return (word & 0x001F0000) == 0;
        case Form::FpuCompare:
            return (word & 0x7C0) == 0;
        default:
            // Reached by forms whose bits are all operands, and by Exact, whose words are checked
            // in base_id and decode.
            return true;
    }
}

constexpr std::string_view kGprNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                            "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                            "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

}  // namespace

// Refers to the live object itself, so a caller that keeps the reference sees a later
// init_live_decoder_options.
const DecoderOptions& live_decoder_options() { return g_live_options; }

// Turns off five pseudo forms and does not touch nop, b and negu, which keep the value they had.
void init_live_decoder_options() {
    g_live_options.pseudo_beqz = false;
    g_live_options.pseudo_bnez = false;
    g_live_options.pseudo_move = false;
    g_live_options.pseudo_not = false;
    g_live_options.pseudo_bal = false;
}

// Values outside the list, InstrId::count included, give "?" instead of a read past the table. The
// view points into the static table, so the caller does not own the text.
std::string_view instr_id_name(InstrId id) {
    const size_t index = static_cast<size_t>(id);
    return index < kIdCount ? std::string_view(tables().names[index]) : std::string_view("?");
}

// Finds the base id, checks the reserved bits against that id's form, and applies the options
// last, since pseudo ids have no encoding of their own. With pseudo_beqz on, 0x10200003 goes from
// beq at,zero to beqz at.
Instruction decode(uint32_t word, uint32_t vram, const DecoderOptions& options) {
    Instruction instr;
    // Stored before the checks, because a rejected word is returned early and disassemble still
    // prints it from here.
    instr.word = word;
    instr.vram = vram;
    InstrId id = base_id(word);
    // sync needs a test of the whole word, as reserved_fields_clear accepts any word of
    // Form::Exact.
    if (id == I::invalid || !reserved_fields_clear(tables().info[static_cast<size_t>(id)].form, word) ||
        (id == I::sync && word != 0x0000000F)) {
        return instr;
    }
    const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
    if (id == I::sll && word == 0 && options.pseudo_nop) {
        id = I::nop;
    } else if (id == I::beq && rt == 0) {
        // b is tried before beqz because comparing zero with zero fits both. With pseudo_b off and
        // pseudo_beqz on, the same word becomes beqz on register zero; with both off it stays beq.
        if (rs == 0 && options.pseudo_b)
            id = I::b;
        else if (options.pseudo_beqz)
            id = I::beqz;
    } else if (id == I::bne && rt == 0 && options.pseudo_bnez) {
        id = I::bnez;
    } else if (id == I::subu && rs == 0 && options.pseudo_negu) {
        id = I::negu;
    } else if ((id == I::or_ || id == I::addu) && rt == 0 && options.pseudo_move) {
        // or and addu with register zero both copy rs. The test looks at rt alone, so a word with
        // zero in rs and another register in rt keeps its id.
        id = I::move;
    } else if (id == I::nor && rt == 0 && options.pseudo_not) {
        id = I::not_;
    } else if (id == I::bgezal && rs == 0 && options.pseudo_bal) {
        // The condition 0 >= 0 always holds, which makes this an unconditional call.
        id = I::bal;
    }
    instr.id = id;
    return instr;
}

bool Instruction::is_branch() const {
    switch (id) {
        case I::beq:
        case I::beql:
        case I::bne:
        case I::bnel:
        case I::bgez:
        case I::bgezl:
        case I::bgtz:
        case I::bgtzl:
        case I::blez:
        case I::blezl:
        case I::bltz:
        case I::bltzl:
        case I::bgezal:
        case I::bgezall:
        case I::bltzal:
        case I::bltzall:
        case I::bc1f:
        case I::bc1fl:
        case I::bc1t:
        case I::bc1tl:
        // Needs its own case because decode replaces the id of beq with this one.
        case I::b:
            return true;
        default:
            return false;
    }
}

// Computes the absolute address from the stored word and vram, counting from the delay slot at
// vram + 4. An instruction without an encoded target, such as jr, gives 0. Since 0 can also be a
// computed address, test the kind of instruction first.
uint32_t Instruction::branch_target() const {
    // A jump supplies the low 28 bits and keeps the top four of the delay slot's address:
    // 0x0C000040 at 0x80001000 has index 0x40, so the target is 0x80000000 | 0x100.
    if (is_jump()) return ((vram + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    switch (tables().info[static_cast<size_t>(id)].form) {
        case Form::BranchRs:
        case Form::BranchRsZ:
        case Form::BranchRsRt:
        case Form::CopBranch:
        case Form::Target:
        case Form::RsTarget:
            // The offset is a signed count of words, so it is sign-extended before scaling: 0xFFFF
            // is -1, or -4 bytes, and lands on the branch itself. The sum is unsigned and wraps at
            // 32 bits.
            return vram + 4 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm16())) * 4);
        default:
            return 0;
    }
}

// Depends on the id, not on the field's value, so addu with rd = 0 still reports a write. Unlike
// instr_id_name, this lookup has no range check on the id.
bool Instruction::writes_rd() const { return tables().info[static_cast<size_t>(id)].writes_rd; }
bool Instruction::writes_rt() const { return tables().info[static_cast<size_t>(id)].writes_rt; }
std::string_view Instruction::mnemonic() const { return instr_id_name(id); }

namespace {

// Builds one disassembly line by appending pieces: the line is made for every instruction compiled,
// so it avoids a format parse and a temporary string per operand.
class Line {
public:
    // Keeps a view of the caller's text, which must outlive the Line. The reservation lets a short
    // line grow without reallocating.
    explicit Line(std::string_view immediate) : immediate_(immediate) { text_.reserve(40); }

    Line& operator<<(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    Line& operator<<(char c) {
        text_.push_back(c);
        return *this;
    }
    // Fills the buffer from its end, lowest digit first; 18 characters hold 16 digits and the
    // prefix. 0x2a leaves n at 14 and appends four characters. The loop runs at least once, so
    // zero prints as 0x0.
    Line& hex(uint64_t value) {
        char digits[18];
        int n = 18;
        do {
            digits[--n] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        digits[--n] = 'x';
        digits[--n] = '0';
        text_.append(digits + n, static_cast<size_t>(18 - n));
        return *this;
    }
    Line& dec(int64_t value) {
        char digits[24];
        int n = 24;
        // Negating as unsigned avoids the overflow that the smallest int64_t would cause. -4 gives
        // magnitude 4, and the sign is put in front after the digits.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[--n] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[--n] = '-';
        text_.append(digits + n, static_cast<size_t>(24 - n));
        return *this;
    }
    // The caller's text for the immediate operand when it gave one, else the value.
    Line& imm_hex(uint64_t value) { return immediate_.empty() ? hex(value) : *this << immediate_; }
    // Trap codes, register numbers and the cache operation call hex or dec directly, so the
    // caller's text does not replace them.
    Line& imm_dec(int64_t value) { return immediate_.empty() ? dec(value) : *this << immediate_; }

    // Moves the text out, so it has to be the last call on a line.
    std::string take() { return std::move(text_); }

private:
    std::string_view immediate_;
    std::string text_;
};

}  // namespace

// The id's form selects the operand order. The caller's text stands in for a branch target,
// offset, shift amount or immediate; forms without such an operand, and invalid words, ignore it.
std::string Instruction::disassemble(std::string_view immediate) const {
    const Form form = tables().info[static_cast<size_t>(id)].form;
    Line line(immediate);
    if (form == Form::Invalid) return (line << ".word\t").hex(word).take();
    const std::string_view s = kGprNames[rs()], t = kGprNames[rt()], d = kGprNames[rd()];
    const auto simm = static_cast<int16_t>(imm16());
    const std::string_view m = mnemonic();
    line << m;
    switch (form) {
        case Form::RdRsRt:
            line << '\t' << d << ',' << s << ',' << t;
            break;
        // The shift amount is the raw field: dsll32 with sa = 3 shifts by 35 but prints 0x3.
        // Member calls bind tighter than <<, hence the parentheses around the pieces before
        // imm_hex.
        case Form::RdRtSa:
            (line << '\t' << d << ',' << t << ',').imm_hex(sa());
            break;
        case Form::RdRtRs:
            line << '\t' << d << ',' << t << ',' << s;
            break;
        case Form::Rs:
            line << '\t' << s;
            break;
        case Form::Jalr:
            // Register 31 is the usual link register and is left out of the text; another rd has
            // to be shown or it would be lost.
            if (rd() == 31) {
                line << '\t' << s;
            } else {
                line << '\t' << d << ',' << s;
            }
            break;
        case Form::Rd:
            line << '\t' << d;
            break;
        case Form::Mult:
            line << '\t' << s << ',' << t;
            break;
        case Form::Div:
            line << "\tzero," << s << ',' << t;
            break;
        case Form::Syscall: {
            const uint32_t code = (word >> 6) & 0xFFFFF;
            if (code != 0) (line << '\t').hex(code);
            break;
        }
        case Form::Break: {
            const uint32_t code1 = (word >> 16) & 0x3FF, code2 = (word >> 6) & 0x3FF;
            // The first code is printed even when it is zero if the second is set, so that the
            // second keeps its place: 0x000001CD gives break 0x0,0x7, while 0x0007000D gives break
            // 0x7.
            if (code1 != 0 || code2 != 0) (line << '\t').hex(code1);
            if (code2 != 0) (line << ',').hex(code2);
            break;
        }
        case Form::Exact:
        case Form::None:
            break;
        case Form::Trap: {
            const uint32_t code = (word >> 6) & 0x3FF;
            line << '\t' << s << ',' << t;
            if (code != 0) (line << ',').hex(code);
            break;
        }
        case Form::TrapImm:
            (line << '\t' << s << ',').imm_dec(simm);
            break;
        case Form::BranchRs:
        case Form::BranchRsZ:
        case Form::RsTarget:
            (line << '\t' << s << ',').imm_hex(branch_target());
            break;
        case Form::BranchRsRt:
            (line << '\t' << s << ',' << t << ',').imm_hex(branch_target());
            break;
        case Form::Jump:
        case Form::CopBranch:
        case Form::Target:
            (line << '\t').imm_hex(branch_target());
            break;
        case Form::ImmSigned:
            (line << '\t' << t << ',' << s << ',').imm_dec(simm);
            break;
        // Printed zero-extended, so 0xFFFF appears as 0xffff here and as -1 in the signed form
        // above.
        case Form::ImmUnsigned:
            (line << '\t' << t << ',' << s << ',').imm_hex(imm16());
            break;
        case Form::Lui:
            (line << '\t' << t << ',').imm_hex(imm16());
            break;
        // The caller's text takes the place of the offset alone; the base register in parentheses
        // is still printed.
        case Form::Mem:
            (line << '\t' << t << ',').imm_dec(simm) << '(' << s << ')';
            break;
        case Form::MemFpu:
            (line << "\t$f").dec(ft()) << ',';
            line.imm_dec(simm) << '(' << s << ')';
            break;
        case Form::MemCop2:
            (line << "\t$").dec(rt()) << ',';
            line.imm_dec(simm) << '(' << s << ')';
            break;
        // The rt field holds the cache operation here and not a register, so it is printed as a
        // number.
        case Form::Cache:
            (line << '\t').hex(rt()) << ',';
            line.imm_dec(simm) << '(' << s << ')';
            break;
        // The coprocessor register is given by number: 0x40066000 prints as mfc0 a2,$12.
        case Form::CopMove:
            (line << '\t' << t << ",$").dec(rd());
            break;
        case Form::FpuMove:
            (line << '\t' << t << ",$f").dec(fs());
            break;
        case Form::FpuControl: {
            const int reg = fp_control_reg();
            line << '\t' << t;
            // Control registers 0 and 31 have names; the others are printed by number.
            if (reg == 0) {
                line << ",c1_fir";
            } else if (reg == 31) {
                line << ",c1_fcsr";
            } else {
                (line << ",$").dec(reg);
            }
            break;
        }
        // Text order is the reverse of the bit order: fd, fs, ft are read from low to high bits,
        // so 0x46062100 prints as add.s $f4,$f4,$f6.
        case Form::Fpu3:
            (line << "\t$f").dec(fd()) << ",$f";
            line.dec(fs()) << ",$f";
            line.dec(ft());
            break;
        case Form::Fpu2:
            (line << "\t$f").dec(fd()) << ",$f";
            line.dec(fs());
            break;
        case Form::FpuCompare:
            (line << "\t$f").dec(fs()) << ",$f";
            line.dec(ft());
            break;
        case Form::RdRt:
            line << '\t' << d << ',' << t;
            break;
        case Form::RdRs:
            line << '\t' << d << ',' << s;
            break;
        // Handled by the early return. With it the switch names each Form and needs no default, so
        // a compiler that warns about missing cases can point out a new one.
        case Form::Invalid:
            break;
    }
    return line.take();
}

}  // namespace N64Kiln
