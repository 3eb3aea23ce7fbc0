// translate_instruction and the control transfers it hands to: delay slots, calls, branches, jumps,
// returns and jump-table dispatch.
#include <fmt/format.h>

#include "N64Kiln/recompiler.hpp"
#include "label_text.hpp"
#include "messages.hpp"

namespace N64Kiln {
namespace {

constexpr int kRa = 31;
constexpr uint16_t kFirstSpecialSection = 0xFFDC;
constexpr int kCop0Status = 12;
constexpr int kFpuControlStatus = 31;

bool is_float_kind(OperandKind k) {
    return k == OperandKind::FloatFd || k == OperandKind::FloatFs || k == OperandKind::FloatFt;
}
bool is_double_kind(OperandKind k) {
    return k == OperandKind::DoubleFd || k == OperandKind::DoubleFs || k == OperandKind::DoubleFt;
}

// The FPR that an operand kind names, or -1 for a GPR, immediate or special register.
int fpr_of(OperandKind k, const InstrFields& f) {
    switch (k) {
        case OperandKind::FloatFd:
        case OperandKind::DoubleFd:
        case OperandKind::WordFd:
        case OperandKind::HighWordFd:
        case OperandKind::DwordFd:
            return f.fd;
        case OperandKind::FloatFs:
        case OperandKind::DoubleFs:
        case OperandKind::WordFs:
        case OperandKind::HighWordFs:
        case OperandKind::DwordFs:
            return f.fs;
        case OperandKind::FloatFt:
        case OperandKind::DoubleFt:
        case OperandKind::WordFt:
        case OperandKind::HighWordFt:
        case OperandKind::DwordFt:
            return f.ft;
        default:
            return -1;
    }
}

class InstructionTranslator {
public:
    InstructionTranslator(Generator& generator, const SymbolContext& context, const Function& function,
                          size_t function_index, const AnalysisResult& analysis,
                          const std::unordered_set<uint32_t>& jump_table_loads, size_t index,
                          const std::vector<Instruction>& instructions, uint64_t link_counter, size_t reloc_cursor,
                          bool& needs_link_return, bool& is_likely_branch)
        : gen_(generator),
          context_(context),
          function_(function),
          function_index_(function_index),
          analysis_(analysis),
          jump_table_loads_(jump_table_loads),
          index_(index),
          instructions_(instructions),
          instr_(instructions[index]),
          v_(instr_.vram),
          n_(link_counter),
          cursor_(reloc_cursor),
          needs_link_return_(needs_link_return),
          is_likely_branch_(is_likely_branch) {}

    bool translate(bool emit_link_label);

private:
    const std::vector<Reloc>& relocs() const { return context_.sections[function_.section_index].relocs; }
    bool set_relocation_fields();
    bool dispatch_special(bool& handled);
    bool through_tables(bool& handled);
    void check_float_mode(OperandKind k) {
        const int reg = fpr_of(k, fields_);
        if (reg >= 0) gen_.emit_check_float_mode(reg);
    }
    void check_nan(OperandKind k) {
        if (is_float_kind(k)) gen_.emit_check_nan(fpr_of(k, fields_), false);
        if (is_double_kind(k)) gen_.emit_check_nan(fpr_of(k, fields_), true);
    }

    bool translate_delay_slot();
    bool call_to_address(uint32_t target, bool tail_call);
    bool call_through_register(int reg);
    bool branch_to(uint32_t target);
    void link_return_goto() {
        if (needs_link_return_) gen_.emit_goto("after_" + std::to_string(n_));
    }
    bool inside_function(uint32_t target) const {
        return target >= function_.vram && uint64_t{target} < uint64_t{function_.vram} + 4 * function_.words.size();
    }
    bool jump_or_b();
    bool jr();

    Generator& gen_;
    const SymbolContext& context_;
    const Function& function_;
    size_t function_index_;
    const AnalysisResult& analysis_;
    const std::unordered_set<uint32_t>& jump_table_loads_;
    size_t index_;
    const std::vector<Instruction>& instructions_;
    Instruction instr_;
    uint32_t v_;
    uint64_t n_;
    size_t cursor_;
    bool& needs_link_return_;
    bool& is_likely_branch_;
    InstrFields fields_;
    const Reloc* reloc_ = nullptr;
};

bool InstructionTranslator::set_relocation_fields() {
    const std::vector<Reloc>& list = relocs();
    if (list.empty() || cursor_ >= list.size() || list[cursor_].vram != v_) return true;
    const Reloc& reloc = list[cursor_];
    reloc_ = &reloc;
    fields_.reloc_section = reloc.target_section;
    if (reloc.is_reference) {
        fields_.reloc_type = static_cast<uint8_t>(reloc.type);
        fields_.reloc_section_offset = reloc.target_section_offset;
        fields_.reloc_is_reference = reloc.type == RelocType::R_MIPS_26 || reloc.type == RelocType::R_MIPS_HI16 ||
                                     reloc.type == RelocType::R_MIPS_LO16;
        return true;
    }
    if (reloc.target_section == absolute_section_index) return true;
    if (reloc.target_section >= context_.sections.size()) {
        // Nothing but a section of the mod or an absolute address can be meant; reading any other
        // number as a section would index past the mod's section addresses at run time.
        print_error("Relocation at 0x{:08X} in {} targets section {}, which the mod does not have\n", v_,
                    function_.name, reloc.target_section);
        return false;
    }
    if (context_.sections[reloc.target_section].relocatable) {
        fields_.reloc_type = static_cast<uint8_t>(reloc.type);
        fields_.reloc_section_offset = reloc.target_section_offset;
    }
    return true;
}

bool InstructionTranslator::translate_delay_slot() {
    if (index_ + 1 >= instructions_.size()) return true;
    const std::vector<Reloc>& list = relocs();
    size_t cursor = cursor_;
    if (cursor + 1 < list.size() && list[cursor].vram < v_ + 4) ++cursor;
    bool discarded_link = false, discarded_likely = false;
    return translate_instruction(gen_, context_, function_, function_index_, analysis_, jump_table_loads_, index_ + 1,
                                 instructions_, false, n_, cursor, discarded_link, discarded_likely);
}

bool InstructionTranslator::call_to_address(uint32_t target, bool tail_call) {
    if (reloc_ && reloc_->target_section == event_section_index) {
        needs_link_return_ = !tail_call;
        if (!translate_delay_slot()) return false;
        gen_.emit_trigger_event(reloc_->symbol_index);
        link_return_goto();
        return true;
    }
    enum class Kind { Reference, Local, ByName, Lookup } kind = Kind::Lookup;
    size_t callee = 0;
    std::string name;
    if (fields_.reloc_is_reference) {
        if (fields_.reloc_type != static_cast<uint8_t>(RelocType::R_MIPS_26)) {
            print_error("Unsupported reloc type {} on jal instruction in {}\n", fields_.reloc_type, function_.name);
            return false;
        }
        kind = Kind::Reference;
    } else {
        const uint16_t section =
            reloc_ && reloc_->target_section < kFirstSpecialSection ? reloc_->target_section : function_.section_index;
        switch (resolve_call_target(context_, section, target, callee)) {
            case CallTargetResult::Found:
                kind = Kind::Local;
                break;
            case CallTargetResult::MakeStatic:
                kind = Kind::ByName;
                name = fmt::format("static_{}_{:08X}", function_.section_index, target);
                break;
            case CallTargetResult::Ambiguous:
                if (!context_.all_calls_by_lookup) {
                    print_error(
                        "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                        target, function_.name);
                }
                kind = Kind::Lookup;
                break;
            case CallTargetResult::NotFound:
                print_error("No function found for jal target: 0x{:08X}\n", target);
                return false;
        }
    }
    needs_link_return_ = !tail_call;
    if (!translate_delay_slot()) return false;
    switch (kind) {
        case Kind::Reference:
            gen_.emit_call_reference_symbol(context_, static_cast<uint16_t>(fields_.reloc_section),
                                            reloc_->symbol_index, fields_.reloc_section_offset);
            break;
        case Kind::Lookup:
            gen_.emit_call_by_lookup(target);
            break;
        case Kind::ByName:
            gen_.emit_call_by_name(name);
            break;
        case Kind::Local:
            gen_.emit_call_local_function(context_, callee);
            break;
    }
    link_return_goto();
    return true;
}

bool InstructionTranslator::call_through_register(int reg) {
    if (!translate_delay_slot()) return false;
    gen_.emit_call_by_register(reg);
    link_return_goto();
    return true;
}

bool InstructionTranslator::branch_to(uint32_t target) {
    if (!inside_function(target)) {
        if (context_.functions_by_vram.contains(target)) {
            print_info("Tail call in {} to 0x{:08X}\n", function_.name, target);
            if (!call_to_address(target, true)) return false;
            gen_.emit_return(context_, function_index_);
            return true;
        }
        // The goto names a label the function never places, so the generator rejects the function.
        print_error("[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", function_.name, target);
    }
    if (!translate_delay_slot()) return false;
    gen_.emit_goto(hex8_text("L_", target));
    return true;
}

bool InstructionTranslator::jump_or_b() {
    const uint32_t target = instr_.branch_target();
    if (target == v_) {
        gen_.emit_pause_self();
        return true;
    }
    if (!inside_function(target)) {
        if (context_.functions_by_vram.contains(target)) {
            print_info("[Info] Tail call in {} to 0x{:08X}\n", function_.name, target);
            if (!call_to_address(target, true)) return false;
            gen_.emit_return(context_, function_index_);
            return true;
        }
        print_error("Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", function_.name, v_, target);
        return false;
    }
    if (!translate_delay_slot()) return false;
    gen_.emit_goto(hex8_text("L_", target));
    return true;
}

bool InstructionTranslator::jr() {
    const int rs = instr_.rs();
    if (rs == kRa) {
        if (!translate_delay_slot()) return false;
        gen_.emit_return(context_, function_index_);
        return true;
    }
    for (const JumpTableInfo& table : analysis_.jump_tables) {
        if (table.jr_vram != v_) continue;
        if (!translate_delay_slot()) return false;
        gen_.emit_switch(context_, table, rs);
        for (size_t j = 0; j < table.entries.size(); ++j) {
            gen_.emit_case(static_cast<int>(j), hex8_text("L_", table.entries[j]));
        }
        gen_.emit_switch_error(v_, table.vram);
        gen_.emit_switch_close();
        return true;
    }
    print_info("[Info] Indirect tail call in {}\n", function_.name);
    if (!call_through_register(rs)) return false;
    gen_.emit_return(context_, function_index_);
    return true;
}

bool InstructionTranslator::dispatch_special(bool& handled) {
    handled = true;
    switch (instr_.id) {
        case InstrId::j:
        case InstrId::b:
            return jump_or_b();
        case InstrId::jal:
            return call_to_address(instr_.branch_target(), false);
        case InstrId::jr:
            return jr();
        case InstrId::jalr:
            if (instr_.rd() != kRa) {
                print_error("Invalid return address reg for jalr: f{}\n", instr_.rd());
                return false;
            }
            needs_link_return_ = true;
            return call_through_register(instr_.rs());
        case InstrId::syscall:
            gen_.emit_syscall(v_);
            gen_.emit_return(context_, function_index_);
            return true;
        case InstrId::mult:
        case InstrId::multu:
        case InstrId::dmult:
        case InstrId::dmultu:
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu:
            gen_.emit_muldiv(instr_.id, instr_.rs(), instr_.rt());
            return true;
        case InstrId::add:
        case InstrId::addu:
            for (const JumpTableInfo& table : analysis_.jump_tables) {
                if (table.addu_vram == v_) {
                    gen_.emit_jump_table_addend(table, static_cast<int>(table.addend_reg));
                    break;
                }
            }
            // The addition itself still goes through the tables.
            handled = false;
            return true;
        case InstrId::break_:
            gen_.emit_do_break(v_);
            return true;
        case InstrId::nop:
            return true;
        case InstrId::mfc0:
        case InstrId::mtc0:
            if (instr_.cop0_reg() != kCop0Status) {
                if (instr_.id == InstrId::mfc0)
                    print_error("Unhandled cop0 register in mfc0: {}\n", instr_.cop0_reg());
                else
                    print_error("Unhandled cop0 register in mtc0: {}\n", instr_.cop0_reg());
                return false;
            }
            if (instr_.id == InstrId::mfc0)
                gen_.emit_cop0_status_read(instr_.rt());
            else
                gen_.emit_cop0_status_write(instr_.rt());
            return true;
        case InstrId::cfc1:
        case InstrId::ctc1:
            if (instr_.fp_control_reg() != kFpuControlStatus) {
                if (instr_.id == InstrId::cfc1)
                    print_error("Invalid FP control register for cfc1: {}\n", instr_.fp_control_reg());
                else
                    print_error("Invalid FP control register for ctc1: {}\n", instr_.fp_control_reg());
                return false;
            }
            if (instr_.id == InstrId::cfc1)
                gen_.emit_fpu_control_read(instr_.rt());
            else
                gen_.emit_fpu_control_write(instr_.rt());
            return true;
        default:
            handled = false;
            return true;
    }
}

bool InstructionTranslator::through_tables(bool& handled) {
    if (const auto found = binary_op_table.find(instr_.id); found != binary_op_table.end()) {
        const BinaryOpDesc& op = found->second;
        if (op.check_float_mode) {
            check_float_mode(op.output);
            check_float_mode(op.operands[0]);
            check_float_mode(op.operands[1]);
        }
        if (op.check_nan) {
            check_nan(op.operands[0]);
            check_nan(op.operands[1]);
        }
        gen_.emit_binary_op(op, fields_);
        handled = true;
    }
    if (const auto found = unary_op_table.find(instr_.id); found != unary_op_table.end()) {
        const UnaryOpDesc& op = found->second;
        if (op.check_float_mode) {
            check_float_mode(op.output);
            check_float_mode(op.input);
        }
        if (op.check_nan) check_nan(op.input);
        gen_.emit_unary_op(op, fields_);
        handled = true;
    }
    if (const auto found = branch_op_table.find(instr_.id); found != branch_op_table.end()) {
        const BranchOpDesc& op = found->second;
        gen_.emit_branch_condition(op, fields_);
        const uint32_t target = instr_.branch_target();
        if (!(op.link ? call_to_address(target, false) : branch_to(target))) return false;
        gen_.emit_branch_close();
        is_likely_branch_ = op.likely;
        handled = true;
    }
    if (const auto found = store_op_table.find(instr_.id); found != store_op_table.end()) {
        const StoreOpDesc& op = found->second;
        if (op.kind == StoreOpKind::StoreFprDword) check_float_mode(op.value);
        gen_.emit_store_op(op, fields_);
        handled = true;
    }
    return true;
}

bool InstructionTranslator::translate(bool emit_link_label) {
    needs_link_return_ = false;
    is_likely_branch_ = false;

    std::string text;
    if (instr_.is_branch() || instr_.id == InstrId::j) {
        text = instr_.disassemble(hex8_text("L_", instr_.branch_target()));
    } else if (instr_.id == InstrId::jal) {
        text = instr_.disassemble(hex8_text("0x", instr_.branch_target()));
    } else {
        text = instr_.disassemble();
    }
    gen_.emit_comment(hex8_text("0x", v_, ": ").append(text));

    // The lw that would load a jump-table entry leaves the entry's address instead, which is what the
    // switch dispatches on.
    if (jump_table_loads_.contains(v_)) instr_.id = InstrId::addiu;

    if (!set_relocation_fields()) return false;
    fields_.rd = instr_.rd();
    fields_.rs = instr_.rs();
    fields_.rt = instr_.rt();
    fields_.sa = instr_.sa();
    fields_.fd = instr_.fd();
    fields_.fs = instr_.fs();
    fields_.ft = instr_.ft();
    fields_.fp_control_reg = instr_.fp_control_reg();
    fields_.imm16 = instr_.imm16();

    bool handled = false;
    if (!dispatch_special(handled)) return false;
    if (!handled && !through_tables(handled)) return false;
    if (!handled) {
        print_error("Unhandled instruction: {}\n", instr_.disassemble());
        return false;
    }
    if (emit_link_label) gen_.emit_label("after_" + std::to_string(n_));
    return true;
}

}  // namespace

bool translate_instruction(Generator& generator, const SymbolContext& context, const Function& function,
                           size_t function_index, const AnalysisResult& analysis,
                           const std::unordered_set<uint32_t>& jump_table_loads, size_t instr_index,
                           const std::vector<Instruction>& instructions, bool emit_link_label, uint64_t link_counter,
                           size_t reloc_cursor, bool& needs_link_return, bool& is_likely_branch) {
    InstructionTranslator translator(generator, context, function, function_index, analysis, jump_table_loads,
                                     instr_index, instructions, link_counter, reloc_cursor, needs_link_return,
                                     is_likely_branch);
    return translator.translate(emit_link_label);
}

}  // namespace N64Kiln
