// Where the recompiler's two halves meet: the operation vocabulary (instruction fields, operand kinds,
// operation kinds and their descriptors) and the abstract Generator whose operations the front end
// calls for each function in order and which a back end turns into code.
//
// Calling order for one module: per function, in function-index order, emit_function_start, the
// operations of its instructions, emit_function_end. Every emit_branch_condition is followed by its
// block and emit_branch_close; every emit_switch by its emit_case calls, one emit_switch_error and
// emit_switch_close. Labels may be placed after the gotos that name them. Descriptors and fields are
// passed by reference and only read. A generator is used by one thread; how it reports an operation it
// cannot realise is its own affair (the live generator fails the module at finish).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "N64Kiln/analysis.hpp"
#include "N64Kiln/decoder.hpp"
#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {

struct InstrFields {
    int rd = 0;
    int rs = 0;
    int rt = 0;
    int sa = 0;
    int fd = 0;
    int fs = 0;
    int ft = 0;
    int fp_control_reg = 0;
    uint16_t imm16 = 0;
    bool reloc_is_reference = false;
    uint8_t reloc_type = 0;  // a RelocType number, 0 when none
    uint32_t reloc_section = 0;
    uint32_t reloc_section_offset = 0;
};

enum class OperandKind : uint8_t {
    Rd,
    Rs,
    Rt,
    FloatFd,
    FloatFs,
    FloatFt,
    DoubleFd,
    DoubleFs,
    DoubleFt,
    WordFd,
    WordFs,
    WordFt,
    HighWordFd,
    HighWordFs,
    HighWordFt,
    DwordFd,
    DwordFs,
    DwordFt,
    ImmUnsigned16,
    ImmSigned16,
    ShiftAmount,
    ShiftAmountPlus32,
    FpCondition,
    Hi,
    Lo,
    Zero,
};

enum class UnaryOpKind : uint8_t {
    Copy,
    SignExtend32,
    ZeroExtend32,
    AsSigned64,
    AsUnsigned64,
    UpperImmediate,
    MaskShift5,
    MaskShift6,
    SignExtendWord,
    NegFloat,
    NegDouble,
    AbsFloat,
    AbsDouble,
    SquareRootFloat,
    SquareRootDouble,
    FloatFromWord,
    WordFromFloat,
    DoubleFromWord,
    WordFromDouble,
    DoubleFromFloat,
    FloatFromDouble,
    DoubleFromDword,
    DwordFromDouble,
    FloatFromDword,
    DwordFromFloat,
    TruncWordFromFloat,
    TruncWordFromDouble,
    TruncDwordFromFloat,
    TruncDwordFromDouble,
    RoundWordFromFloat,
    RoundWordFromDouble,
    RoundDwordFromFloat,
    RoundDwordFromDouble,
    CeilWordFromFloat,
    CeilWordFromDouble,
    CeilDwordFromFloat,
    CeilDwordFromDouble,
    FloorWordFromFloat,
    FloorWordFromDouble,
    FloorDwordFromFloat,
    FloorDwordFromDouble,
};

enum class BinaryOpKind : uint8_t {
    Add32,
    Sub32,
    Add64,
    Sub64,
    FloatAdd,
    DoubleAdd,
    FloatSub,
    DoubleSub,
    FloatMul,
    DoubleMul,
    FloatDiv,
    DoubleDiv,
    And64,
    Or64,
    Nor64,
    Xor64,
    ShiftLeft32,
    ShiftRightLogical32,
    ShiftRightArith32,
    ShiftLeft64,
    ShiftRightLogical64,
    ShiftRightArith64,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    FloatEqual,
    FloatLess,
    FloatLessEqual,
    DoubleEqual,
    DoubleLess,
    DoubleLessEqual,
    LoadDword,
    LoadWord,
    LoadWordUnsigned,
    LoadHalf,
    LoadHalfUnsigned,
    LoadByte,
    LoadByteUnsigned,
    LoadDwordLeft,
    LoadDwordRight,
    LoadWordLeft,
    LoadWordRight,
    AlwaysFalse,
    AlwaysTrue,
};

enum class StoreOpKind : uint8_t {
    StoreDword,
    StoreDwordLeft,
    StoreDwordRight,
    StoreWord,
    StoreWordLeft,
    StoreWordRight,
    StoreHalf,
    StoreByte,
    StoreFprDword,
    StoreFprWord,
};

struct UnaryOpDesc {
    UnaryOpKind kind = UnaryOpKind::Copy;
    OperandKind output = OperandKind::Rd;
    OperandKind input = OperandKind::Rs;
    bool check_float_mode = false;
    bool check_nan = false;
};

struct BinaryOpDesc {
    BinaryOpKind kind = BinaryOpKind::Add32;
    OperandKind output = OperandKind::Rd;
    UnaryOpKind operand_transforms[2] = {UnaryOpKind::Copy, UnaryOpKind::Copy};
    OperandKind operands[2] = {OperandKind::Rs, OperandKind::Rt};
    bool check_float_mode = false;
    bool check_nan = false;
};

struct BranchOpDesc {
    BinaryOpKind comparison = BinaryOpKind::Equal;
    UnaryOpKind operand_transforms[2] = {UnaryOpKind::Copy, UnaryOpKind::Copy};
    OperandKind operands[2] = {OperandKind::Rs, OperandKind::Rt};
    bool link = false;
    bool likely = false;
};

struct StoreOpDesc {
    StoreOpKind kind = StoreOpKind::StoreWord;
    OperandKind value = OperandKind::Rt;
};

class Generator {
public:
    // Tests destroy generators through this interface.
    virtual ~Generator() = default;

    virtual void emit_binary_op(const BinaryOpDesc& op, const InstrFields& fields) = 0;
    virtual void emit_unary_op(const UnaryOpDesc& op, const InstrFields& fields) = 0;
    virtual void emit_store_op(const StoreOpDesc& op, const InstrFields& fields) = 0;
    virtual void emit_function_start(const std::string& name, uint64_t function_index) = 0;
    virtual void emit_function_end() = 0;
    virtual void emit_call_by_lookup(uint32_t vram) = 0;
    virtual void emit_call_by_register(int reg) = 0;
    virtual void emit_call_reference_symbol(const SymbolContext& context, uint16_t section_index, uint64_t symbol_index,
                                            uint32_t target_offset) = 0;
    virtual void emit_call_local_function(const SymbolContext& context, uint64_t function_index) = 0;
    virtual void emit_call_by_name(const std::string& name) = 0;
    virtual void emit_goto(const std::string& label) = 0;
    virtual void emit_label(const std::string& label) = 0;
    virtual void emit_jump_table_addend(const JumpTableInfo& table, int reg) = 0;
    virtual void emit_branch_condition(const BranchOpDesc& op, const InstrFields& fields) = 0;
    virtual void emit_branch_close() = 0;
    virtual void emit_switch(const SymbolContext& context, const JumpTableInfo& table, int reg) = 0;
    virtual void emit_case(int case_index, const std::string& target_label) = 0;
    virtual void emit_switch_error(uint32_t instr_vram, uint32_t table_vram) = 0;
    virtual void emit_switch_close() = 0;
    virtual void emit_return(const SymbolContext& context, uint64_t function_index) = 0;
    virtual void emit_check_float_mode(int reg) = 0;
    virtual void emit_check_nan(int reg, bool is_double) = 0;
    virtual void emit_cop0_status_read(int reg) = 0;
    virtual void emit_cop0_status_write(int reg) = 0;
    virtual void emit_fpu_control_read(int reg) = 0;
    virtual void emit_fpu_control_write(int reg) = 0;
    virtual void emit_muldiv(InstrId id, int rs, int rt) = 0;
    virtual void emit_syscall(uint32_t vram) = 0;
    virtual void emit_do_break(uint32_t vram) = 0;
    virtual void emit_pause_self() = 0;
    virtual void emit_trigger_event(uint32_t event_index) = 0;
    virtual void emit_comment(const std::string& text) = 0;
};

}  // namespace N64Kiln
