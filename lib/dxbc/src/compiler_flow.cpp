// The compiler's instruction dispatch and its structured control flow.
#include <bit>

#include "compiler_state.hpp"

// Turns DXBC instructions, one per call and in program order, into SPIR-V by sending each to a
// handler picked by its opcode class, and builds the structured control flow here. Open if, loop
// and switch constructs sit on the blocks_ stack: the opening instruction pushes an entry holding
// its label ids, instructions inside use or update entries, and the matching end pops the top one.
// A branch or return inside a construct ends the current SPIR-V block, so a new label is opened
// right after it for whatever follows. Case labels also depend on the opcode handled just before,
// which makes the call order matter.
void DxbcCompiler::translateInstruction(const DxbcInstruction& ins) {
    previousOpcode_ = currentOpcode_;
    currentOpcode_ = ins.op;
    // Label and Ret are tested by opcode rather than by class, because the other flow instructions
    // do need an open function. Label has to pass when none is open, since it opens the next one.
    const bool emitsCode = ins.opClass != DxbcOpcodeClass::Decl && ins.opClass != DxbcOpcodeClass::CustomDataBlock &&
                           ins.opClass != DxbcOpcodeClass::Nop && ins.opClass != DxbcOpcodeClass::Unknown &&
                           ins.opClass != DxbcOpcodeClass::HsPhase &&
                           ins.opClass != DxbcOpcodeClass::HsPhaseInstances && ins.op != DxbcOpcode::Label &&
                           ins.op != DxbcOpcode::Ret;
    // Code after the last return of the program, outside any subroutine, would land outside every function.
    if (emitsCode && !functionOpen_) throw dxtr::DxtrError("DxbcCompiler: Instruction outside a function");
    switch (ins.opClass) {
        case DxbcOpcodeClass::Decl:
            return handleDeclaration(ins);
        case DxbcOpcodeClass::CustomDataBlock:
            return handleCustomData(ins);
        case DxbcOpcodeClass::Flow:
            return handleFlow(ins);
        case DxbcOpcodeClass::AtomicOp:
            return handleAtomic(ins);
        case DxbcOpcodeClass::CounterOp:
            return handleCounter(ins);
        case DxbcOpcodeClass::Sync:
            return handleSync(ins);
        case DxbcOpcodeClass::FieldExtract:
            return handleFieldExtract(ins);
        case DxbcOpcodeClass::FieldInsert:
            return handleFieldInsert(ins);
        case DxbcOpcodeClass::FirstBit:
            return handleFirstBit(ins);
        case DxbcOpcodeClass::BufferSize:
            return handleBufferSize(ins);
        case DxbcOpcodeClass::BufferRead:
            return handleBufferRead(ins);
        case DxbcOpcodeClass::BufferWrite:
            return handleBufferWrite(ins);
        case DxbcOpcodeClass::HalfConvert:
            return handleHalfConvert(ins);
        case DxbcOpcodeClass::DoubleConvert:
            return handleDoubleConvert(ins);
        case DxbcOpcodeClass::Nop:
            return;
        case DxbcOpcodeClass::AccessCheck:
        case DxbcOpcodeClass::ResourceInfo:
        case DxbcOpcodeClass::LodQuery:
        case DxbcOpcodeClass::SampleCountQuery:
        case DxbcOpcodeClass::SamplePosQuery:
        case DxbcOpcodeClass::Fetch:
        case DxbcOpcodeClass::Gather:
        case DxbcOpcodeClass::Sampling:
        case DxbcOpcodeClass::UavTypedRead:
        case DxbcOpcodeClass::UavTypedWrite:
            return handleTexture(ins);
        case DxbcOpcodeClass::Alu:
            return handleAlu(ins);
        case DxbcOpcodeClass::Select:
            return handleSelect(ins);
        case DxbcOpcodeClass::Compare:
            return handleCompare(ins);
        case DxbcOpcodeClass::Derivative:
            requireStage(ins, DxbcProgramType::PixelShader);
            return handleDerivative(ins);
        case DxbcOpcodeClass::DotProduct:
            return handleDot(ins);
        case DxbcOpcodeClass::UintDivide:
            return handleUDiv(ins);
        case DxbcOpcodeClass::WideMultiply:
            return handleWideMultiply(ins);
        case DxbcOpcodeClass::MaskedSad:
            return handleMaskedSad(ins);
        case DxbcOpcodeClass::Shift:
            return handleShift(ins);
        case DxbcOpcodeClass::SinCos:
            return handleSinCos(ins);
        case DxbcOpcodeClass::HsPhase:
            requireStage(ins, DxbcProgramType::HullShader);
            // A phase opens a function of its own; one inside an open construct would split that
            // construct's blocks across two functions.
            if (!blocks_.empty()) throw dxtr::DxtrError("DxbcCompiler: Unclosed control-flow block");
            return handleHullPhase(ins);
        case DxbcOpcodeClass::HsPhaseInstances:
            requireStage(ins, DxbcProgramType::HullShader);
            return handleHullPhaseInstances(ins);
        case DxbcOpcodeClass::StreamEmit:
            requireStage(ins, DxbcProgramType::GeometryShader);
            return handleStreamEmit(ins);
        case DxbcOpcodeClass::Eval:
            requireStage(ins, DxbcProgramType::PixelShader);
            return handleEval(ins);
        // An opcode class without a handler costs a warning and the instruction is dropped;
        // translation goes on with the next one.
        default:
            warn(composeText("DxbcCompiler: Unhandled opcode class: ", ins.op));
            return;
    }
}

void DxbcCompiler::handleFlow(const DxbcInstruction& ins) {
    switch (ins.op) {
        case DxbcOpcode::If:
            trackUavAccess(0, 0);
            return flowIf(ins);
        case DxbcOpcode::Else:
            return flowElse();
        case DxbcOpcode::EndIf:
            // The construct is closed first, so that the tracking call runs with the merge block
            // open and no longer inside the branch.
            flowEndIf();
            return trackUavAccess(0, 0);
        case DxbcOpcode::Loop:
            trackUavAccess(0, 0);
            return flowLoop();
        case DxbcOpcode::EndLoop:
            flowEndLoop();
            return trackUavAccess(0, 0);
        case DxbcOpcode::Switch:
            trackUavAccess(0, 0);
            return flowSwitch(ins);
        case DxbcOpcode::Case:
            return flowCase(ins);
        case DxbcOpcode::Default:
            return flowDefault();
        case DxbcOpcode::EndSwitch:
            flowEndSwitch();
            return trackUavAccess(0, 0);
        case DxbcOpcode::Break:
        case DxbcOpcode::Continue:
            return flowBreakContinue(ins);
        case DxbcOpcode::Breakc:
        case DxbcOpcode::Continuec:
            return flowBreakcContinuec(ins);
        case DxbcOpcode::Retc:
            trackUavAccess(0, 0);
            return flowRetc(ins);
        case DxbcOpcode::Discard:
            requireStage(ins, DxbcProgramType::PixelShader);
            return flowDiscard(ins);
        case DxbcOpcode::Label:
            return flowLabel(ins);
        case DxbcOpcode::Call:
        case DxbcOpcode::Callc:
            trackUavAccess(0, 0);
            flowCall(ins, ins.op == DxbcOpcode::Callc);
            return trackUavAccess(~uint64_t{0}, ~uint64_t{0});
        case DxbcOpcode::Ret:
            return flowRet();
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
}

// Builds the boolean for a conditional instruction from one component of the operand. The raw bits
// are compared as an unsigned integer, so 0x80000000, which is negative zero as a float, counts as
// nonzero. Bit 18 of the controls picks the sense of the test: set means true on nonzero, clear
// means true on zero.
uint32_t DxbcCompiler::condition(const DxbcInstruction& ins, const DxbcOperand& op) {
    const DxbcValue v = bitcast(loadSource(op, 0x1), DxbcValueType::U32);
    const bool nonZero = (ins.controls >> 18) & 1;
    const uint32_t zero = builder_.u32Const(0);
    return nonZero ? builder_.opINotEqual(builder_.boolTypeId(), v.id, zero)
                   : builder_.opIEqual(builder_.boolTypeId(), v.id, zero);
}

void DxbcCompiler::throwTooDeep() {
    throw dxtr::DxtrError("DxbcCompiler: Control flow nested deeper than " + std::to_string(kMaxFlowNesting) +
                          " levels");
}

// Must run before the push. With a limit of 1,024, a stack of 1,023 entries still accepts one
// more, and a stack of 1,024 throws.
void DxbcCompiler::enterConstruct() const {
    // Refused as it opens, so a file of thousands of nested blocks costs no more than the first 1,024.
    if (blocks_.size() >= kMaxFlowNesting) throwTooDeep();
}

void DxbcCompiler::flowIf(const DxbcInstruction& ins) {
    DxbcFlowBlock b;
    b.kind = DxbcFlowBlockKind::If;
    // The condition is computed before the merge instruction, because SPIR-V wants
    // OpSelectionMerge directly in front of the branch with nothing between them.
    b.condition = condition(ins, ins.src[0]);
    b.ifLabel = builder_.takeId();
    b.endLabel = builder_.takeId();
    enterConstruct();
    // The header is written at once with the end as the false target; an else patches that word.
    builder_.opSelectionMerge(b.endLabel, spv::SelectionControlMaskNone);
    // Taken after the merge instruction, so it is the position of the first word of
    // OpBranchConditional. flowElse counts from here, and emitting anything between this line and
    // the branch would make it patch the wrong word.
    b.headerPos = builder_.functionCodeSize();
    builder_.opBranchConditional(b.condition, b.ifLabel, b.endLabel);
    blocks_.push_back(b);
    builder_.opLabel(b.ifLabel);
}

void DxbcCompiler::flowElse() {
    // Label id 0 is never valid in SPIR-V, so a nonzero elseLabel means this if already had its
    // else, and a second one is refused.
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::If || blocks_.back().elseLabel != 0)
        throw dxtr::DxtrError("DxbcCompiler: 'Else' without 'If' found");
    DxbcFlowBlock& b = blocks_.back();
    b.elseLabel = builder_.takeId();
    // The branch is laid out as opcode word, condition, true label, false label. With headerPos 40
    // the false label is word 43, which changes here from the end label to the else label.
    builder_.patchFunctionCode(b.headerPos + 3, b.elseLabel);  // OpBranchConditional's false label
    // Ends the true side before the else block opens; without it the true side would have no
    // terminator.
    builder_.opBranch(b.endLabel);
    builder_.opLabel(b.elseLabel);
}

void DxbcCompiler::flowEndIf() {
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::If)
        throw dxtr::DxtrError("DxbcCompiler: 'EndIf' without 'If' found");
    // A copy, because pop_back destroys the entry while its labels are still needed below.
    const DxbcFlowBlock b = blocks_.back();
    blocks_.pop_back();
    // Closes whichever side is open, the else block or the true block. Without an else the
    // header's false target is still endLabel, so both paths meet here in either case.
    builder_.opBranch(b.endLabel);
    builder_.opLabel(b.endLabel);
}

// Splits the loop start into a header block, holding just the merge instruction and a branch, and
// a separate body block. The loop has no exit test of its own: it is left through a break or a
// return inside the body.
void DxbcCompiler::flowLoop() {
    DxbcFlowBlock b;
    b.kind = DxbcFlowBlockKind::Loop;
    b.headerLabel = builder_.takeId();
    b.bodyLabel = builder_.takeId();
    b.continueLabel = builder_.takeId();
    b.breakLabel = builder_.takeId();
    enterConstruct();
    blocks_.push_back(b);
    builder_.opBranch(b.headerLabel);
    builder_.opLabel(b.headerLabel);
    builder_.opLoopMerge(b.breakLabel, b.continueLabel, spv::LoopControlMaskNone);
    builder_.opBranch(b.bodyLabel);
    builder_.opLabel(b.bodyLabel);
}

void DxbcCompiler::flowEndLoop() {
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::Loop)
        throw dxtr::DxtrError("DxbcCompiler: 'EndLoop' without 'Loop' found");
    const DxbcFlowBlock b = blocks_.back();
    blocks_.pop_back();
    // Falling off the end of the body goes to the continue block, the same place a continue
    // instruction jumps to. That block holds only the back edge to the header, and code after the
    // loop starts at the break label.
    builder_.opBranch(b.continueLabel);
    builder_.opLabel(b.continueLabel);
    builder_.opBranch(b.headerLabel);
    builder_.opLabel(b.breakLabel);
}

void DxbcCompiler::flowSwitch(const DxbcInstruction& ins) {
    DxbcFlowBlock b;
    b.kind = DxbcFlowBlockKind::Switch;
    // The selector is loaded before the insert position is taken, so that its id is already
    // defined where the OpSwitch will be placed.
    b.selector = bitcast(loadSource(ins.src[0], 0x1), DxbcValueType::U32).id;
    // The block open at this point gets no terminator yet. The header that flowEndSwitch writes is
    // placed here and ends it.
    b.headerPos = builder_.functionCodeInsertPos();
    b.breakLabel = builder_.takeId();
    b.caseLabel = builder_.takeId();
    enterConstruct();
    blocks_.push_back(b);
    builder_.opLabel(b.caseLabel);
}

namespace {

// Tells whether the instruction before a case, default or end of switch left caseLabel as the
// label of a block that is still empty, so that it can serve as a target again. Switch is not in
// the list, so the first case takes a new label and the block opened by flowSwitch just branches
// to it.
bool ends_case(DxbcOpcode op) {
    return op == DxbcOpcode::Break || op == DxbcOpcode::Case || op == DxbcOpcode::Default || op == DxbcOpcode::Ret;
}

}  // namespace

void DxbcCompiler::flowCase(const DxbcInstruction& ins) {
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::Switch)
        throw dxtr::DxtrError("DxbcCompiler: 'Case' without 'Switch' found");
    if (ins.srcCount == 0 || ins.src[0].type != DxbcOperandType::Imm32)
        throw dxtr::DxtrError("DxbcCompiler: Invalid operand type for 'Case'");
    DxbcFlowBlock& b = blocks_.back();
    // Consecutive cases share a block: for case 1 directly followed by case 2, the second sees
    // Case as the previous opcode and adds the pair 2 and the same label. After ordinary code a
    // new label is taken, and the branch to it carries the fall-through.
    if (!ends_case(previousOpcode_)) {
        b.caseLabel = builder_.takeId();
        builder_.opBranch(b.caseLabel);
        builder_.opLabel(b.caseLabel);
    }
    b.cases.push_back({ins.src[0].imm[0], b.caseLabel});
}

void DxbcCompiler::flowDefault() {
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::Switch)
        throw dxtr::DxtrError("DxbcCompiler: 'Default' without 'Switch' found");
    DxbcFlowBlock& b = blocks_.back();
    if (!ends_case(previousOpcode_)) {
        b.caseLabel = builder_.takeId();
        builder_.opBranch(b.caseLabel);
        builder_.opLabel(b.caseLabel);
    }
    // A default next to a case, or after a break, takes over the label that is already open, by
    // the same rule as in flowCase.
    b.defaultLabel = b.caseLabel;
}

void DxbcCompiler::flowEndSwitch() {
    if (blocks_.empty() || blocks_.back().kind != DxbcFlowBlockKind::Switch)
        throw dxtr::DxtrError("DxbcCompiler: 'EndSwitch' without 'Switch' found");
    DxbcFlowBlock b = blocks_.back();
    blocks_.pop_back();
    // Without a default, unmatched values must leave the switch. If the last instruction was a
    // break, caseLabel names the empty block opened after it, which the next line branches to the
    // break label, so it can be the target. Otherwise the current block holds code that unmatched
    // values must not run, and they go straight to the break label.
    if (b.defaultLabel == 0) b.defaultLabel = ends_case(previousOpcode_) ? b.caseLabel : b.breakLabel;
    builder_.opBranch(b.breakLabel);
    // The cases are known only now; the header goes in front of the first case when the module is
    // assembled.
    const size_t header = builder_.functionCodeSize();
    builder_.opSelectionMerge(b.breakLabel, spv::SelectionControlMaskNone);
    builder_.opSwitch(b.selector, b.defaultLabel, b.cases);
    builder_.deferFunctionCode(header, b.headerPos);
    builder_.opLabel(b.breakLabel);
}

void DxbcCompiler::flowBreakContinue(const DxbcInstruction& ins) {
    const bool isBreak = ins.op == DxbcOpcode::Break;
    DxbcFlowBlock* target = nullptr;
    // Searches from the innermost construct outwards. An enclosing if is passed over, and a
    // continue also passes over a switch to reach the loop around it.
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && target == nullptr; ++it)
        if (it->kind == DxbcFlowBlockKind::Loop || (isBreak && it->kind == DxbcFlowBlockKind::Switch)) target = &*it;
    if (target == nullptr)
        throw dxtr::DxtrError("DxbcCompiler: 'Break' or 'Continue' outside 'Loop' or 'Switch' found");
    builder_.opBranch(isBreak ? target->breakLabel : target->continueLabel);
    // The branch ended the block, but more instructions can follow, if only the branch written by
    // the closing EndIf or EndLoop, and they need a block to land in.
    const uint32_t label = builder_.takeId();
    builder_.opLabel(label);
    // The next case reuses this empty block as its target. That holds only when the switch itself
    // is innermost; for a break inside an if, the new block belongs to the if and must not become
    // a case target.
    if (isBreak && blocks_.back().kind == DxbcFlowBlockKind::Switch) blocks_.back().caseLabel = label;
}

void DxbcCompiler::flowBreakcContinuec(const DxbcInstruction& ins) {
    const bool isBreak = ins.op == DxbcOpcode::Breakc;
    const DxbcFlowBlock* target = nullptr;
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && target == nullptr; ++it)
        if (it->kind == DxbcFlowBlockKind::Loop || (isBreak && it->kind == DxbcFlowBlockKind::Switch)) target = &*it;
    if (target == nullptr)
        throw dxtr::DxtrError("DxbcCompiler: 'Breakc' or 'Continuec' outside 'Loop' or 'Switch' found");
    const uint32_t destination = isBreak ? target->breakLabel : target->continueLabel;
    // Computed before the merge instruction, which has to stay directly in front of the
    // conditional branch. The taken side holds nothing but the jump, and translation goes on in
    // the merge block.
    const uint32_t c = condition(ins, ins.src[0]);
    const uint32_t t = builder_.takeId();
    const uint32_t m = builder_.takeId();
    builder_.opSelectionMerge(m, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(c, t, m);
    builder_.opLabel(t);
    builder_.opBranch(destination);
    builder_.opLabel(m);
}

void DxbcCompiler::flowRetc(const DxbcInstruction& ins) {
    const uint32_t c = condition(ins, ins.src[0]);
    const uint32_t t = builder_.takeId();
    const uint32_t m = builder_.takeId();
    builder_.opSelectionMerge(m, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(c, t, m);
    builder_.opLabel(t);
    builder_.opReturn();
    builder_.opLabel(m);
    // From here on only the invocations that did not return are still running, even when no
    // construct is open.
    topLevelUniform_ = false;
}

void DxbcCompiler::flowDiscard(const DxbcInstruction& ins) {
    const uint32_t c = condition(ins, ins.src[0]);
    const uint32_t t = builder_.takeId();
    const uint32_t m = builder_.takeId();
    builder_.opSelectionMerge(m, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(c, t, m);
    builder_.opLabel(t);
    builder_.opDemoteToHelperInvocation();
    // Demoting does not end a block, unlike the return in flowRetc, so the branch to the merge
    // block has to be explicit. The discarded pixel runs on as a helper invocation, which keeps
    // derivatives in neighbouring pixels defined.
    builder_.opBranch(m);
    builder_.opLabel(m);
    builder_.requireCapability(spv::CapabilityDemoteToHelperInvocation);
    topLevelUniform_ = false;
}

// Gives a label its function id on first use, whether that is a call or the label itself, so a
// call can come before the subroutine it names.
uint32_t DxbcCompiler::labelFunction(uint32_t label) {
    const auto it = labelFunctions_.find(label);
    if (it != labelFunctions_.end()) return it->second;
    const uint32_t id = builder_.takeId();
    labelFunctions_.emplace(label, id);
    return id;
}

void DxbcCompiler::flowLabel(const DxbcInstruction& ins) {
    // A label inside an open construct would leave that construct's blocks split across two functions.
    if (!blocks_.empty()) throw dxtr::DxtrError("DxbcCompiler: Unclosed control-flow block");
    const auto label = static_cast<uint32_t>(ins.dst[0].idx[0].offset);
    const uint32_t id = labelFunction(label);
    // A separate set is needed because labelFunctions_ also holds labels that have only been
    // called so far. The insert fails when the same label opens a function a second time.
    if (!definedLabelFunctions_.insert(id).second)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Label defined twice: ", label));
    openFunction(id);
    builder_.debugName(id, composeText("label", label));
    // A subroutine can be reached through a conditional call, so even its outermost code may run
    // for only some invocations.
    topLevelUniform_ = false;
}

void DxbcCompiler::flowCall(const DxbcInstruction& ins, bool conditional) {
    // A conditional call has its condition in operand 0 and the label in operand 1; a plain call
    // has the label in operand 0.
    const DxbcOperand& target = ins.src[conditional ? 1 : 0];
    const uint32_t id = labelFunction(static_cast<uint32_t>(target.idx[0].offset));
    // Records the edge from caller to callee for conditional and plain calls alike; calling the
    // same label twice adds it twice.
    calls_[currentFunction_].push_back(id);
    if (!conditional) {
        builder_.opFunctionCall(builder_.voidTypeId(), id, {});
        return;
    }
    const uint32_t c = condition(ins, ins.src[0]);
    const uint32_t t = builder_.takeId();
    const uint32_t m = builder_.takeId();
    builder_.opSelectionMerge(m, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(c, t, m);
    builder_.opLabel(t);
    builder_.opFunctionCall(builder_.voidTypeId(), id, {});
    builder_.opBranch(m);
    builder_.opLabel(m);
}

void DxbcCompiler::flowRet() {
    // With no construct open, this return ends the function body. Inside one, the function has to
    // stay open for the code after the construct, so only the current block is ended.
    if (blocks_.empty()) {
        closeFunction();
        return;
    }
    const uint32_t label = builder_.takeId();
    builder_.opReturn();
    builder_.opLabel(label);
    // Same rule as for break: in a switch where case 1 ends in a return, case 2 takes this new
    // label as its target, because Ret counts as ending a case.
    if (blocks_.back().kind == DxbcFlowBlockKind::Switch) blocks_.back().caseLabel = label;
    topLevelUniform_ = false;
}
