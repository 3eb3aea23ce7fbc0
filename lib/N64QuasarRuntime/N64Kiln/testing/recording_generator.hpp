// Test double of the code generator: records every operation as one line of text, so the front end's
// output can be compared with an expected stream. Comments are kept apart because nearly every test
// wants the operations without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "N64Kiln/generator.hpp"

namespace N64Kiln::testing {

// Turns an operand kind into its text by using the enumerator's numeric value as an index, so the
// table has to list the names in exactly the order in which OperandKind declares them. A kind
// inserted in the middle of the enum needs its string at the same position here, or later kinds
// print under a neighbour's name. The spelling matters beyond display: operand() picks a
// floating-point register field from the last letter of these strings.
inline const char* name(OperandKind value) {
    static const char* const kNames[] = {"Rd",
                                         "Rs",
                                         "Rt",
                                         "FloatFd",
                                         "FloatFs",
                                         "FloatFt",
                                         "DoubleFd",
                                         "DoubleFs",
                                         "DoubleFt",
                                         "WordFd",
                                         "WordFs",
                                         "WordFt",
                                         "HighWordFd",
                                         "HighWordFs",
                                         "HighWordFt",
                                         "DwordFd",
                                         "DwordFs",
                                         "DwordFt",
                                         "ImmUnsigned16",
                                         "ImmSigned16",
                                         "ShiftAmount",
                                         "ShiftAmountPlus32",
                                         "FpCondition",
                                         "Hi",
                                         "Lo",
                                         "Zero"};
    // There is no range check, so the value must be below the number of strings. The result points
    // to a string literal, so callers may keep it without owning it.
    return kNames[static_cast<size_t>(value)];
}

// Follows the same index-by-enumerator rule as the operand table: value 0 gives "Copy" and value 5
// gives "UpperImmediate". These names appear in two places in the recorded text, as the operation
// of a "unary" line and as the transform in front of each operand of "binary" and
// "branch_condition" lines, so renaming one changes all three kinds of line.
inline const char* name(UnaryOpKind value) {
    static const char* const kNames[] = {"Copy",
                                         "SignExtend32",
                                         "ZeroExtend32",
                                         "AsSigned64",
                                         "AsUnsigned64",
                                         "UpperImmediate",
                                         "MaskShift5",
                                         "MaskShift6",
                                         "SignExtendWord",
                                         "NegFloat",
                                         "NegDouble",
                                         "AbsFloat",
                                         "AbsDouble",
                                         "SquareRootFloat",
                                         "SquareRootDouble",
                                         "FloatFromWord",
                                         "WordFromFloat",
                                         "DoubleFromWord",
                                         "WordFromDouble",
                                         "DoubleFromFloat",
                                         "FloatFromDouble",
                                         "DoubleFromDword",
                                         "DwordFromDouble",
                                         "FloatFromDword",
                                         "DwordFromFloat",
                                         "TruncWordFromFloat",
                                         "TruncWordFromDouble",
                                         "TruncDwordFromFloat",
                                         "TruncDwordFromDouble",
                                         "RoundWordFromFloat",
                                         "RoundWordFromDouble",
                                         "RoundDwordFromFloat",
                                         "RoundDwordFromDouble",
                                         "CeilWordFromFloat",
                                         "CeilWordFromDouble",
                                         "CeilDwordFromFloat",
                                         "CeilDwordFromDouble",
                                         "FloorWordFromFloat",
                                         "FloorWordFromDouble",
                                         "FloorDwordFromFloat",
                                         "FloorDwordFromDouble"};
    return kNames[static_cast<size_t>(value)];
}

// Loads are listed among the binary kinds, so a load is recorded as a "binary" line with two
// operands, while stores have their own enum and their own line format. The order must match
// BinaryOpKind entry by entry.
inline const char* name(BinaryOpKind value) {
    static const char* const kNames[] = {"Add32",
                                         "Sub32",
                                         "Add64",
                                         "Sub64",
                                         "FloatAdd",
                                         "DoubleAdd",
                                         "FloatSub",
                                         "DoubleSub",
                                         "FloatMul",
                                         "DoubleMul",
                                         "FloatDiv",
                                         "DoubleDiv",
                                         "And64",
                                         "Or64",
                                         "Nor64",
                                         "Xor64",
                                         "ShiftLeft32",
                                         "ShiftRightLogical32",
                                         "ShiftRightArith32",
                                         "ShiftLeft64",
                                         "ShiftRightLogical64",
                                         "ShiftRightArith64",
                                         "Equal",
                                         "NotEqual",
                                         "Less",
                                         "LessEqual",
                                         "Greater",
                                         "GreaterEqual",
                                         "FloatEqual",
                                         "FloatLess",
                                         "FloatLessEqual",
                                         "DoubleEqual",
                                         "DoubleLess",
                                         "DoubleLessEqual",
                                         "LoadDword",
                                         "LoadWord",
                                         "LoadWordUnsigned",
                                         "LoadHalf",
                                         "LoadHalfUnsigned",
                                         "LoadByte",
                                         "LoadByteUnsigned",
                                         "LoadDwordLeft",
                                         "LoadDwordRight",
                                         "LoadWordLeft",
                                         "LoadWordRight",
                                         "AlwaysFalse",
                                         "AlwaysTrue"};
    return kNames[static_cast<size_t>(value)];
}

// The strings are laid out four to a row only to save space; the index runs along the rows, so 3
// is "StoreWord", 4 is "StoreWordLeft" and 8 is "StoreFprDword".
inline const char* name(StoreOpKind value) {
    static const char* const kNames[] = {"StoreDword",    "StoreDwordLeft", "StoreDwordRight", "StoreWord",
                                         "StoreWordLeft", "StoreWordRight", "StoreHalf",       "StoreByte",
                                         "StoreFprDword", "StoreFprWord"};
    return kNames[static_cast<size_t>(value)];
}

// Each override formats its arguments at once and appends the text, so nothing refers back to the
// descriptors after the call returns. Calls are not checked against each other: a branch without
// its close, or a case outside a switch, is recorded as it comes and shows up only when the stream
// is compared. The exact wording and spacing are what expected streams match, so a change to a
// format string affects every expectation that contains that line.
class RecordingGenerator : public Generator {
public:
    // Holds the lines in call order. Nothing here clears it, so an instance used for several
    // functions keeps accumulating.
    std::vector<std::string> ops;
    // Kept in call order too, but with no record of which operation a comment preceded.
    std::vector<std::string> comments;

    // Each operand is written as transform:operand, even when the transform is a plain Copy. An
    // Add32 with rd=2, rs=4 and rt=5 and no relocation could read "binary Add32 Rd(2) =
    // Copy:Rs(4), Copy:Rt(5)".
    void emit_binary_op(const BinaryOpDesc& op, const InstrFields& f) override {
        ops.push_back(fmt::format("binary {} {} = {}:{}, {}:{}{}", name(op.kind), operand(op.output, f),
                                  name(op.operand_transforms[0]), operand(op.operands[0], f),
                                  name(op.operand_transforms[1]), operand(op.operands[1], f), reloc(f)));
    }
    // The input has no transform prefix, because the operation kind already says what is done to
    // it, as in "unary UpperImmediate Rt(8) = ImmUnsigned16(0x8000)".
    void emit_unary_op(const UnaryOpDesc& op, const InstrFields& f) override {
        ops.push_back(
            fmt::format("unary {} {} = {}{}", name(op.kind), operand(op.output, f), operand(op.input, f), reloc(f)));
    }
    // The address is taken straight from the instruction fields, as Rs plus the immediate reread
    // as signed 16-bit. The plus sign is literal text, so imm16=0xFFFC with rs=29 prints "at
    // Rs(29)+-4".
    void emit_store_op(const StoreOpDesc& op, const InstrFields& f) override {
        ops.push_back(fmt::format("store {} {} at Rs({})+{}{}", name(op.kind), operand(op.value, f), f.rs,
                                  static_cast<int16_t>(f.imm16), reloc(f)));
    }
    void emit_function_start(const std::string& function_name, uint64_t index) override {
        ops.push_back(fmt::format("function_start {} {}", function_name, index));
    }
    void emit_function_end() override { ops.push_back("function_end"); }
    // Addresses are padded to eight uppercase hex digits, so 0x400 is recorded as 0x00000400.
    // Offsets in other lines are not padded.
    void emit_call_by_lookup(uint32_t vram) override { ops.push_back(fmt::format("call_by_lookup 0x{:08X}", vram)); }
    void emit_call_by_register(int reg) override { ops.push_back(fmt::format("call_by_register {}", reg)); }
    void emit_call_reference_symbol(const SymbolContext&, uint16_t section, uint64_t symbol, uint32_t offset) override {
        ops.push_back(fmt::format("call_reference_symbol section={} symbol={} offset=0x{:X}", section, symbol, offset));
    }
    void emit_call_local_function(const SymbolContext&, uint64_t index) override {
        ops.push_back(fmt::format("call_local_function {}", index));
    }
    void emit_call_by_name(const std::string& callee) override { ops.push_back("call_by_name " + callee); }
    void emit_goto(const std::string& label) override { ops.push_back("goto " + label); }
    void emit_label(const std::string& label) override { ops.push_back("label " + label); }
    void emit_jump_table_addend(const JumpTableInfo& table, int reg) override {
        ops.push_back(fmt::format("jump_table_addend 0x{:08X} {}", table.vram, reg));
    }
    // The link and likely markers are appended only when set, and in that order, so an expectation
    // with both must end in " link likely". Unlike the binary line, this one carries no relocation
    // suffix.
    void emit_branch_condition(const BranchOpDesc& op, const InstrFields& f) override {
        ops.push_back(fmt::format("branch_condition {} {}:{}, {}:{}{}{}", name(op.comparison),
                                  name(op.operand_transforms[0]), operand(op.operands[0], f),
                                  name(op.operand_transforms[1]), operand(op.operands[1], f), op.link ? " link" : "",
                                  op.likely ? " likely" : ""));
    }
    void emit_branch_close() override { ops.push_back("branch_close"); }
    // Only the table's address and the register are recorded; the labels reach the stream through
    // emit_case.
    void emit_switch(const SymbolContext&, const JumpTableInfo& table, int reg) override {
        ops.push_back(fmt::format("switch 0x{:08X} {}", table.vram, reg));
    }
    void emit_case(int index, const std::string& label) override {
        ops.push_back(fmt::format("case {} {}", index, label));
    }
    // Both addresses are printed in the same format, so only their position tells them apart: vram
    // first, then the table's address.
    void emit_switch_error(uint32_t vram, uint32_t table_vram) override {
        ops.push_back(fmt::format("switch_error 0x{:08X} 0x{:08X}", vram, table_vram));
    }
    void emit_switch_close() override { ops.push_back("switch_close"); }
    void emit_return(const SymbolContext&, uint64_t index) override { ops.push_back(fmt::format("return {}", index)); }
    void emit_check_float_mode(int reg) override { ops.push_back(fmt::format("check_float_mode {}", reg)); }
    void emit_check_nan(int reg, bool is_double) override {
        ops.push_back(fmt::format("check_nan {} {}", reg, is_double ? "double" : "single"));
    }
    void emit_cop0_status_read(int reg) override { ops.push_back(fmt::format("cop0_status_read {}", reg)); }
    void emit_cop0_status_write(int reg) override { ops.push_back(fmt::format("cop0_status_write {}", reg)); }
    void emit_fpu_control_read(int reg) override { ops.push_back(fmt::format("fpu_control_read {}", reg)); }
    void emit_fpu_control_write(int reg) override { ops.push_back(fmt::format("fpu_control_write {}", reg)); }
    // The instruction name comes from instr_id_name rather than from a table in this header, and
    // the registers are bare numbers without the Rs() or Rt() wrapper.
    void emit_muldiv(InstrId id, int rs, int rt) override {
        ops.push_back(fmt::format("muldiv {} {} {}", instr_id_name(id), rs, rt));
    }
    void emit_syscall(uint32_t vram) override { ops.push_back(fmt::format("syscall 0x{:08X}", vram)); }
    void emit_do_break(uint32_t vram) override { ops.push_back(fmt::format("do_break 0x{:08X}", vram)); }
    void emit_pause_self() override { ops.push_back("pause_self"); }
    void emit_trigger_event(uint32_t index) override { ops.push_back(fmt::format("trigger_event {}", index)); }
    // The one override that leaves ops untouched.
    void emit_comment(const std::string& text) override { comments.push_back(text); }

private:
    // Prints the kind together with the instruction field it selects, so a test catches both a
    // wrong kind and a wrong register number.
    static std::string operand(OperandKind kind, const InstrFields& f) {
        switch (kind) {
            case OperandKind::Rd:
                return fmt::format("Rd({})", f.rd);
            case OperandKind::Rs:
                return fmt::format("Rs({})", f.rs);
            case OperandKind::Rt:
                return fmt::format("Rt({})", f.rt);
            // The same 16 bits print differently by kind: 0xFFFF becomes "ImmUnsigned16(0xFFFF)"
            // here and "ImmSigned16(-1)" in the next case.
            case OperandKind::ImmUnsigned16:
                return fmt::format("ImmUnsigned16(0x{:X})", f.imm16);
            case OperandKind::ImmSigned16:
                return fmt::format("ImmSigned16({})", static_cast<int16_t>(f.imm16));
            case OperandKind::ShiftAmount:
                return fmt::format("ShiftAmount({})", f.sa);
            // The raw field is printed and the 32 stays in the name, so sa=4 gives
            // "ShiftAmountPlus32(4)", not 36.
            case OperandKind::ShiftAmountPlus32:
                return fmt::format("ShiftAmountPlus32({})", f.sa);
            // These kinds print no instruction field, so the bare name is the whole text. They
            // must be handled before the default path, which would otherwise attach a register
            // number to them.
            case OperandKind::FpCondition:
            case OperandKind::Hi:
            case OperandKind::Lo:
            case OperandKind::Zero:
                return name(kind);
            // What remains is the Float, Double, Word, HighWord and Dword kinds, whose names end
            // in Fd, Fs or Ft.
            default:
                break;
        }
        const std::string text = name(kind);
        const char last = text.back();
        // The last letter selects the field: "DoubleFs" with fs=12 gives "DoubleFs(12)". Any
        // letter other than d or s falls through to ft, so a new kind that does not follow this
        // naming needs its own case above.
        return fmt::format("{}({})", text, last == 'd' ? f.fd : last == 's' ? f.fs : f.ft);
    }
    // Returns a suffix that starts with its own space, so callers can append it directly and lines
    // without a relocation get no trailing blank.
    static std::string reloc(const InstrFields& f) {
        // All three fields must be zero for the suffix to vanish; type 0 with a nonzero section or
        // offset is still printed. The reference flag plays no part in this test.
        if (f.reloc_type == 0 && f.reloc_section == 0 && f.reloc_section_offset == 0) return "";
        // Type 5, section 2, offset 0x1C with the reference flag set gives " reloc=5:2+0x1C
        // reference".
        return fmt::format(" reloc={}:{}+0x{:X}{}", f.reloc_type, f.reloc_section, f.reloc_section_offset,
                           f.reloc_is_reference ? " reference" : "");
    }
};

}  // namespace N64Kiln::testing
