// The operation tables: what each plain instruction means in the generator's vocabulary. Everything
// that is not here (control transfers, multiply and divide, coprocessor moves, break) is translated by
// hand in translate_instruction.
#include <array>
#include <utility>
#include <vector>

#include "N64Kiln/recompiler.hpp"

namespace N64Kiln {

// Builds four global lookup tables keyed by instruction id, so that a plain instruction can be
// described by a row of data instead of its own code. A row names an operation and the operands it
// reads or writes; binary and branch rows also name a conversion for each input, and flags mark
// extra checks or branch behaviour. The rows start out in file-local arrays and in the vector from
// binary_rows, and init_op_tables copies them into the tables. That happens once, during static
// initialisation, through kTablesBuilt at the end of the anonymous namespace. Nothing here changes
// the tables after that first fill.
OpTable<UnaryOpDesc> unary_op_table;
OpTable<BinaryOpDesc> binary_op_table;
OpTable<BranchOpDesc> branch_op_table;
OpTable<StoreOpDesc> store_op_table;

namespace {

using I = InstrId;
using O = OperandKind;
using U = UnaryOpKind;
using B = BinaryOpKind;
using S = StoreOpKind;

// The two flags are passed by position, float mode first and NaN second. A row that wants the NaN
// check must therefore spell out the float-mode flag before it, and a row that stops early leaves
// the rest at their defaults.
constexpr bool kFm = true;   // check_float_mode
constexpr bool kNan = true;  // check_nan

// Each row reads operation, output, input, then the optional checks. Moves to and from the
// coprocessor use Fs on both sides, as output for mtc1 and as input for mfc1, where arithmetic
// writes Fd. mfc1 sign-extends because a 32-bit value lands in a 64-bit register: word 0x80000000
// becomes 0xFFFFFFFF80000000. dmfc1 already has 64 bits and copies them. Conversions from an
// integer source carry no NaN check, since an integer cannot be NaN, and mov_s and mov_d only pass
// a value on.
const std::pair<InstrId, UnaryOpDesc> kUnary[] = {
    {I::lui, {U::UpperImmediate, O::Rt, O::ImmUnsigned16}},
    {I::mthi, {U::Copy, O::Hi, O::Rs}},
    {I::mtlo, {U::Copy, O::Lo, O::Rs}},
    {I::mfhi, {U::Copy, O::Rd, O::Hi}},
    {I::mflo, {U::Copy, O::Rd, O::Lo}},
    {I::mtc1, {U::Copy, O::WordFs, O::Rt}},
    {I::mfc1, {U::SignExtendWord, O::Rt, O::WordFs}},
    {I::dmtc1, {U::Copy, O::DwordFs, O::Rt}},
    {I::dmfc1, {U::Copy, O::Rt, O::DwordFs}},
    {I::mov_s, {U::Copy, O::FloatFd, O::FloatFs, kFm}},
    {I::mov_d, {U::Copy, O::DoubleFd, O::DoubleFs, kFm}},
    {I::neg_s, {U::NegFloat, O::FloatFd, O::FloatFs, kFm, kNan}},
    {I::neg_d, {U::NegDouble, O::DoubleFd, O::DoubleFs, kFm, kNan}},
    {I::abs_s, {U::AbsFloat, O::FloatFd, O::FloatFs, kFm, kNan}},
    {I::abs_d, {U::AbsDouble, O::DoubleFd, O::DoubleFs, kFm, kNan}},
    {I::sqrt_s, {U::SquareRootFloat, O::FloatFd, O::FloatFs, kFm, kNan}},
    {I::sqrt_d, {U::SquareRootDouble, O::DoubleFd, O::DoubleFs, kFm, kNan}},
    {I::cvt_s_w, {U::FloatFromWord, O::FloatFd, O::WordFs, kFm}},
    {I::cvt_d_w, {U::DoubleFromWord, O::DoubleFd, O::WordFs, kFm}},
    {I::cvt_w_s, {U::WordFromFloat, O::WordFd, O::FloatFs, kFm}},
    {I::cvt_w_d, {U::WordFromDouble, O::WordFd, O::DoubleFs, kFm}},
    {I::cvt_d_s, {U::DoubleFromFloat, O::DoubleFd, O::FloatFs, kFm, kNan}},
    {I::cvt_s_d, {U::FloatFromDouble, O::FloatFd, O::DoubleFs, kFm, kNan}},
    {I::cvt_d_l, {U::DoubleFromDword, O::DoubleFd, O::DwordFs, kFm}},
    {I::cvt_s_l, {U::FloatFromDword, O::FloatFd, O::DwordFs, kFm}},
    {I::cvt_l_d, {U::DwordFromDouble, O::DwordFd, O::DoubleFs, kFm, kNan}},
    {I::cvt_l_s, {U::DwordFromFloat, O::DwordFd, O::FloatFs, kFm, kNan}},
    {I::trunc_w_s, {U::TruncWordFromFloat, O::WordFd, O::FloatFs, kFm}},
    {I::trunc_w_d, {U::TruncWordFromDouble, O::WordFd, O::DoubleFs, kFm}},
    {I::round_w_s, {U::RoundWordFromFloat, O::WordFd, O::FloatFs, kFm}},
    {I::round_w_d, {U::RoundWordFromDouble, O::WordFd, O::DoubleFs, kFm}},
    {I::ceil_w_s, {U::CeilWordFromFloat, O::WordFd, O::FloatFs, kFm}},
    {I::ceil_w_d, {U::CeilWordFromDouble, O::WordFd, O::DoubleFs, kFm}},
    {I::floor_w_s, {U::FloorWordFromFloat, O::WordFd, O::FloatFs, kFm}},
    {I::floor_w_d, {U::FloorWordFromDouble, O::WordFd, O::DoubleFs, kFm}},
};

// Full form of a binary row. Conversions and operands pair up by position: t0 applies to a and t1
// to b. Swapping a and b without swapping t0 and t1 would, for a variable shift, mask the value
// instead of the amount.
BinaryOpDesc bin(B kind, O output, U t0, U t1, O a, O b, bool fm = false, bool nan = false) {
    return BinaryOpDesc{kind, output, {t0, t1}, {a, b}, fm, nan};
}
// Short form for rows whose inputs are both used unconverted. The type of the third argument, a
// conversion or an operand, selects the overload, and both checks stay off unless given.
BinaryOpDesc bin(B kind, O output, O a, O b, bool fm = false, bool nan = false) {
    return bin(kind, output, U::Copy, U::Copy, a, b, fm, nan);
}

// Returns the rows as a vector, not a constant array, because the compare rows are appended by
// loops. The result is only an intermediate list; init_op_tables copies it into the table.
std::vector<std::pair<InstrId, BinaryOpDesc>> binary_rows() {
    // The signed and unsigned adds share one kind, so these rows make no difference for overflow.
    // negu is a subtract whose Rs field is register zero. Shifts take the value from Rt and, when
    // variable, the amount from Rs, masked to five or six bits: an amount of 33 shifts a word by
    // 1. srl zero-extends first, so 0xFFFFFFFF80000000 shifted by 4 gives 0x08000000 and not
    // 0xF8000000. sltiu still sign-extends its immediate: 0xFFFF becomes -1, the largest value
    // when compared unsigned. Loads fit here because base register and signed offset are their two
    // inputs.
    std::vector<std::pair<InstrId, BinaryOpDesc>> rows = {
        {I::add, bin(B::Add32, O::Rd, O::Rs, O::Rt)},
        {I::addu, bin(B::Add32, O::Rd, O::Rs, O::Rt)},
        {I::sub, bin(B::Sub32, O::Rd, O::Rs, O::Rt)},
        {I::subu, bin(B::Sub32, O::Rd, O::Rs, O::Rt)},
        {I::negu, bin(B::Sub32, O::Rd, O::Rs, O::Rt)},
        {I::dadd, bin(B::Add64, O::Rd, O::Rs, O::Rt)},
        {I::daddu, bin(B::Add64, O::Rd, O::Rs, O::Rt)},
        {I::dsub, bin(B::Sub64, O::Rd, O::Rs, O::Rt)},
        {I::dsubu, bin(B::Sub64, O::Rd, O::Rs, O::Rt)},
        {I::addi, bin(B::Add32, O::Rt, O::Rs, O::ImmSigned16)},
        {I::addiu, bin(B::Add32, O::Rt, O::Rs, O::ImmSigned16)},
        {I::daddi, bin(B::Add64, O::Rt, O::Rs, O::ImmSigned16)},
        {I::daddiu, bin(B::Add64, O::Rt, O::Rs, O::ImmSigned16)},
        {I::and_, bin(B::And64, O::Rd, O::Rs, O::Rt)},
        {I::or_, bin(B::Or64, O::Rd, O::Rs, O::Rt)},
        {I::nor, bin(B::Nor64, O::Rd, O::Rs, O::Rt)},
        {I::xor_, bin(B::Xor64, O::Rd, O::Rs, O::Rt)},
        {I::andi, bin(B::And64, O::Rt, O::Rs, O::ImmUnsigned16)},
        {I::ori, bin(B::Or64, O::Rt, O::Rs, O::ImmUnsigned16)},
        {I::xori, bin(B::Xor64, O::Rt, O::Rs, O::ImmUnsigned16)},
        {I::sllv, bin(B::ShiftLeft32, O::Rd, U::Copy, U::MaskShift5, O::Rt, O::Rs)},
        {I::dsllv, bin(B::ShiftLeft64, O::Rd, U::Copy, U::MaskShift6, O::Rt, O::Rs)},
        {I::srlv, bin(B::ShiftRightLogical32, O::Rd, U::ZeroExtend32, U::MaskShift5, O::Rt, O::Rs)},
        {I::dsrlv, bin(B::ShiftRightLogical64, O::Rd, U::AsUnsigned64, U::MaskShift6, O::Rt, O::Rs)},
        {I::srav, bin(B::ShiftRightArith32, O::Rd, U::AsSigned64, U::MaskShift5, O::Rt, O::Rs)},
        {I::dsrav, bin(B::ShiftRightArith64, O::Rd, U::AsSigned64, U::MaskShift6, O::Rt, O::Rs)},
        {I::sll, bin(B::ShiftLeft32, O::Rd, O::Rt, O::ShiftAmount)},
        {I::dsll, bin(B::ShiftLeft64, O::Rd, O::Rt, O::ShiftAmount)},
        {I::dsll32, bin(B::ShiftLeft64, O::Rd, O::Rt, O::ShiftAmountPlus32)},
        {I::srl, bin(B::ShiftRightLogical32, O::Rd, U::ZeroExtend32, U::Copy, O::Rt, O::ShiftAmount)},
        {I::dsrl, bin(B::ShiftRightLogical64, O::Rd, U::AsUnsigned64, U::Copy, O::Rt, O::ShiftAmount)},
        {I::dsrl32, bin(B::ShiftRightLogical64, O::Rd, U::AsUnsigned64, U::Copy, O::Rt, O::ShiftAmountPlus32)},
        {I::sra, bin(B::ShiftRightArith32, O::Rd, U::AsSigned64, U::Copy, O::Rt, O::ShiftAmount)},
        {I::dsra, bin(B::ShiftRightArith64, O::Rd, U::AsSigned64, U::Copy, O::Rt, O::ShiftAmount)},
        {I::dsra32, bin(B::ShiftRightArith64, O::Rd, U::AsSigned64, U::Copy, O::Rt, O::ShiftAmountPlus32)},
        {I::slt, bin(B::Less, O::Rd, U::AsSigned64, U::AsSigned64, O::Rs, O::Rt)},
        {I::sltu, bin(B::Less, O::Rd, U::AsUnsigned64, U::AsUnsigned64, O::Rs, O::Rt)},
        {I::slti, bin(B::Less, O::Rt, U::AsSigned64, U::Copy, O::Rs, O::ImmSigned16)},
        {I::sltiu, bin(B::Less, O::Rt, U::AsUnsigned64, U::Copy, O::Rs, O::ImmSigned16)},
        {I::add_s, bin(B::FloatAdd, O::FloatFd, O::FloatFs, O::FloatFt, kFm, kNan)},
        {I::sub_s, bin(B::FloatSub, O::FloatFd, O::FloatFs, O::FloatFt, kFm, kNan)},
        {I::mul_s, bin(B::FloatMul, O::FloatFd, O::FloatFs, O::FloatFt, kFm, kNan)},
        {I::div_s, bin(B::FloatDiv, O::FloatFd, O::FloatFs, O::FloatFt, kFm, kNan)},
        {I::add_d, bin(B::DoubleAdd, O::DoubleFd, O::DoubleFs, O::DoubleFt, kFm, kNan)},
        {I::sub_d, bin(B::DoubleSub, O::DoubleFd, O::DoubleFs, O::DoubleFt, kFm, kNan)},
        {I::mul_d, bin(B::DoubleMul, O::DoubleFd, O::DoubleFs, O::DoubleFt, kFm, kNan)},
        {I::div_d, bin(B::DoubleDiv, O::DoubleFd, O::DoubleFs, O::DoubleFt, kFm, kNan)},
        {I::ld, bin(B::LoadDword, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lw, bin(B::LoadWord, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lwu, bin(B::LoadWordUnsigned, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lh, bin(B::LoadHalf, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lhu, bin(B::LoadHalfUnsigned, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lb, bin(B::LoadByte, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lbu, bin(B::LoadByteUnsigned, O::Rt, O::Rs, O::ImmSigned16)},
        {I::ldl, bin(B::LoadDwordLeft, O::Rt, O::Rs, O::ImmSigned16)},
        {I::ldr, bin(B::LoadDwordRight, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lwl, bin(B::LoadWordLeft, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lwr, bin(B::LoadWordRight, O::Rt, O::Rs, O::ImmSigned16)},
        {I::lwc1, bin(B::LoadWord, O::WordFt, O::Rs, O::ImmSigned16)},
        {I::ldc1, bin(B::LoadDword, O::DwordFt, O::Rs, O::ImmSigned16, kFm)},
    };
    // The compares: the unordered and signalling forms use their ordered twin's comparison, and the
    // four "false" predicates give false; no compare tells NaN operands apart.
    const std::pair<std::array<InstrId, 4>, B> single[] = {
        {{I::c_eq_s, I::c_seq_s, I::c_ueq_s, I::c_ngl_s}, B::FloatEqual},
        {{I::c_olt_s, I::c_lt_s, I::c_ult_s, I::c_nge_s}, B::FloatLess},
        {{I::c_ole_s, I::c_le_s, I::c_ule_s, I::c_ngt_s}, B::FloatLessEqual},
        {{I::c_f_s, I::c_sf_s, I::c_un_s, I::c_ngle_s}, B::AlwaysFalse},
    };
    // The double-precision groups must mirror the single ones predicate by predicate. The negated
    // names fold onto the ordered test that matches when no NaN is involved: "not greater or
    // equal" (c_nge) is less, and "not greater than" (c_ngt) is less or equal.
    const std::pair<std::array<InstrId, 4>, B> dbl[] = {
        {{I::c_eq_d, I::c_seq_d, I::c_ueq_d, I::c_ngl_d}, B::DoubleEqual},
        {{I::c_olt_d, I::c_lt_d, I::c_ult_d, I::c_nge_d}, B::DoubleLess},
        {{I::c_ole_d, I::c_le_d, I::c_ule_d, I::c_ngt_d}, B::DoubleLessEqual},
        {{I::c_f_d, I::c_sf_d, I::c_un_d, I::c_ngle_d}, B::AlwaysFalse},
    };
    // Four groups of four ids add 16 rows here, and the double loop adds 16 more.
    for (const auto& [ids, kind] : single) {
        // The result goes to the condition flag that bc1t and bc1f read, not to a register. The
        // NaN check stays off, because a NaN is a legitimate operand for a compare.
        for (InstrId id : ids) rows.push_back({id, bin(kind, O::FpCondition, O::FloatFs, O::FloatFt, kFm)});
    }
    for (const auto& [ids, kind] : dbl) {
        // Same shape as the single rows, but with the double views of Fs and Ft; mixing the views
        // would compare the wrong bits.
        for (InstrId id : ids) rows.push_back({id, bin(kind, O::FpCondition, O::DoubleFs, O::DoubleFt, kFm)});
    }
    return rows;
}

// Takes one conversion only, for the first operand. The second is Rt in an equality test or the
// constant zero, and neither needs converting.
BranchOpDesc branch(B comparison, U t0, O a, O b, bool link, bool likely) {
    return BranchOpDesc{comparison, {t0, U::Copy}, {a, b}, link, likely};
}

// Tests against zero need the signed view: a register holding -1 read as unsigned would be the
// largest value, so bltz would never be taken and bgez always. Equality is the same for either
// sign, so beq and bne copy. bc1f and bc1t compare the condition flag with zero, equal meaning
// false. The last two columns are link, which saves a return address, and likely, where the delay
// slot runs only if the branch is taken.
const std::pair<InstrId, BranchOpDesc> kBranch[] = {
    {I::beq, branch(B::Equal, U::Copy, O::Rs, O::Rt, false, false)},
    {I::beql, branch(B::Equal, U::Copy, O::Rs, O::Rt, false, true)},
    {I::bne, branch(B::NotEqual, U::Copy, O::Rs, O::Rt, false, false)},
    {I::bnel, branch(B::NotEqual, U::Copy, O::Rs, O::Rt, false, true)},
    {I::bgez, branch(B::GreaterEqual, U::AsSigned64, O::Rs, O::Zero, false, false)},
    {I::bgezl, branch(B::GreaterEqual, U::AsSigned64, O::Rs, O::Zero, false, true)},
    {I::bgtz, branch(B::Greater, U::AsSigned64, O::Rs, O::Zero, false, false)},
    {I::bgtzl, branch(B::Greater, U::AsSigned64, O::Rs, O::Zero, false, true)},
    {I::blez, branch(B::LessEqual, U::AsSigned64, O::Rs, O::Zero, false, false)},
    {I::blezl, branch(B::LessEqual, U::AsSigned64, O::Rs, O::Zero, false, true)},
    {I::bltz, branch(B::Less, U::AsSigned64, O::Rs, O::Zero, false, false)},
    {I::bltzl, branch(B::Less, U::AsSigned64, O::Rs, O::Zero, false, true)},
    {I::bgezal, branch(B::GreaterEqual, U::AsSigned64, O::Rs, O::Zero, true, false)},
    {I::bgezall, branch(B::GreaterEqual, U::AsSigned64, O::Rs, O::Zero, true, true)},
    {I::bltzal, branch(B::Less, U::AsSigned64, O::Rs, O::Zero, true, false)},
    {I::bltzall, branch(B::Less, U::AsSigned64, O::Rs, O::Zero, true, true)},
    {I::bc1f, branch(B::Equal, U::Copy, O::FpCondition, O::Zero, false, false)},
    {I::bc1fl, branch(B::Equal, U::Copy, O::FpCondition, O::Zero, false, true)},
    {I::bc1t, branch(B::NotEqual, U::Copy, O::FpCondition, O::Zero, false, false)},
    {I::bc1tl, branch(B::NotEqual, U::Copy, O::FpCondition, O::Zero, false, true)},
};

// A row holds just the kind of store and the operand that supplies the value. Base and offset are
// not listed, unlike in the load rows. Stores from floating-point registers have their own kinds,
// since their value comes from the word or dword view of Ft and not from a general register.
const std::pair<InstrId, StoreOpDesc> kStore[] = {
    {I::sd, {S::StoreDword, O::Rt}},
    {I::sdl, {S::StoreDwordLeft, O::Rt}},
    {I::sdr, {S::StoreDwordRight, O::Rt}},
    {I::sw, {S::StoreWord, O::Rt}},
    {I::swl, {S::StoreWordLeft, O::Rt}},
    {I::swr, {S::StoreWordRight, O::Rt}},
    {I::sh, {S::StoreHalf, O::Rt}},
    {I::sb, {S::StoreByte, O::Rt}},
    {I::sdc1, {S::StoreFprDword, O::DwordFt}},
    {I::swc1, {S::StoreFprWord, O::WordFt}},
};

// Runs the fill as a side effect of initialising a constant; the comma expression discards the
// call and yields true. It must stay below the row arrays and the four tables: dynamic
// initialisation within one file goes from top to bottom, and kBranch is built through calls to
// branch, so an earlier position could copy rows not yet set.
[[maybe_unused]] const bool kTablesBuilt = (init_op_tables(), true);

}  // namespace

// Can be called again without harm once the tables are filled, as the first line then returns at
// once.
void init_op_tables() {
    // One table stands for all four: the unary table is filled first and the others follow in the
    // same call. A new table must be filled below this check too, or it would need a guard of its
    // own.
    if (!unary_op_table.empty()) return;
    unary_op_table.insert(std::begin(kUnary), std::end(kUnary));
    // The temporary vector lives until the loop ends, so the row references stay valid throughout.
    for (auto& row : binary_rows()) binary_op_table.insert(row);
    branch_op_table.insert(std::begin(kBranch), std::end(kBranch));
    store_op_table.insert(std::begin(kStore), std::end(kStore));
}

}  // namespace N64Kiln
