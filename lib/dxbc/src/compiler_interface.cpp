// The graphics stages' interface: the input and output declarations with their built-ins (on the stages'
// register variables), the stage declarations, the hull shader's phases, the geometry shader's emits with
// their stream-output copy, and attribute evaluation.
#include <algorithm>
#include <bit>
#include <stdexcept>

#include "compiler_state.hpp"

namespace {

// Turns interface declarations and stage-specific instructions into SPIR-V variables, decorations,
// execution modes and calls on builder_. A register's variable is made at its first declaration
// and its id kept in a member, so a nonzero id means the register is done. Declarations have to
// come before the code that uses them: the emits read the outputs_ slots filled by declareOutput,
// and handleEval reads inputs_. For hull shaders, handleHullPhase opens a function per phase and
// sets phase_ and phaseIndex_, which later declarations and instance counts use to find their
// phase. handleStageDeclaration collects the declarations it has seen, and checkStageDeclarations
// tests that set for what the stage requires.
constexpr uint32_t kMaxPhaseInstances = 32;

// Whether a register of this type exists in `stage`: each maps to a built-in or an interface variable
// that only some execution models may have.
bool register_in_stage(uint32_t type, DxbcProgramType stage) {
    using T = DxbcOperandType;
    using S = DxbcProgramType;
    // These two types are compared as plain numbers before the cast, apart from the enum cases
    // below.
    if (type == kOperandStencilRef || type == kOperandInnerCoverage) return stage == S::PixelShader;
    switch (static_cast<T>(type)) {
        case T::OutputDepth:
        case T::OutputDepthGe:
        case T::OutputDepthLe:
        case T::OutputCoverageMask:
        case T::InputCoverageMask:
            return stage == S::PixelShader;
        case T::InputThreadId:
        case T::InputThreadGroupId:
        case T::InputThreadIdInGroup:
        case T::InputThreadIndexInGroup:
            return stage == S::ComputeShader;
        case T::InputDomainPoint:
            return stage == S::DomainShader;
        case T::InputGsInstanceId:
            return stage == S::GeometryShader;
        // A vertex shader runs before primitives are assembled and a compute shader has none, so
        // neither has a primitive id.
        case T::InputPrimitiveId:
            return stage != S::ComputeShader && stage != S::VertexShader;
        case T::Input:
        case T::Output:
            return stage != S::ComputeShader;
        // A type without a rule passes here. declareSpecialRegister then decides whether it
        // declares anything; InputControlPoint, for instance, passes in each stage but is declared
        // only in a hull shader.
        default:
            return true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Interface declarations

void DxbcCompiler::declareSpecialRegister(const DxbcInstruction& ins) {
    // Declares the variable behind the register in the first destination operand. The stage checks
    // come first, so a register of a foreign stage throws before any extension, capability or
    // variable has been added to the module.
    const DxbcOperand& op = ins.dst[0];
    const bool pixel = type_ == DxbcProgramType::PixelShader;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    const auto raw = static_cast<uint32_t>(op.type);
    // Interpolation is the rasterizer's: its decorations on another stage's input make a module no driver
    // takes (a flat vertex input).
    if (ins.op == DxbcOpcode::DclInputPs || ins.op == DxbcOpcode::DclInputPsSgv || ins.op == DxbcOpcode::DclInputPsSiv)
        requireStage(ins, DxbcProgramType::PixelShader);
    if (!register_in_stage(raw, type_))
        throw dxtr::DxtrError(composeText("DxbcCompiler: Register not in this shader stage: ", op.type));
    // The two raw-number types are handled ahead of the switch and return from their own blocks.
    if (raw == kOperandStencilRef) {
        // A repeated declaration keeps the first variable; a second one would put the same
        // built-in on the entry point's interface twice.
        if (stencilRefVar_ != 0) return;
        builder_.requireExtension("SPV_EXT_shader_stencil_export");
        builder_.requireCapability(spv::CapabilityStencilExportEXT);
        // The execution mode announces that the shader replaces the stencil reference; the
        // built-in output goes together with it.
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeStencilRefReplacingEXT);
        stencilRefVar_ = declareBuiltIn(valueTypeId(DxbcValueType::S32), spv::StorageClassOutput,
                                        spv::BuiltInFragStencilRefEXT, "oStencilRef");
        return;
    }
    if (raw == kOperandInnerCoverage) {
        if (innerCoverageVar_ != 0) return;
        builder_.requireExtension("SPV_EXT_fragment_fully_covered");
        builder_.requireCapability(spv::CapabilityFragmentFullyCoveredEXT);
        // SPIR-V defines the fully covered built-in as a bool, while shader code reads the
        // register as a 32-bit integer. The bool input is therefore kept apart from the private
        // u32 that stands for the register.
        const uint32_t b = builder_.boolTypeId();
        const uint32_t covered =
            builder_.declareVariable(builder_.pointerTypeId(b, spv::StorageClassInput), spv::StorageClassInput);
        builder_.annotate(covered, spv::DecorationBuiltIn, spv::BuiltInFullyCoveredEXT);
        innerCoverageVar_ =
            builder_.declareVariable(builder_.pointerTypeId(u32, spv::StorageClassPrivate), spv::StorageClassPrivate);
        builder_.debugName(innerCoverageVar_, "vInnerCoverage");
        // A load and a store are instructions of a function body, so the copy can only be written
        // while a function is open. A covered pixel stores 1, another one 0.
        if (functionOpen_)
            builder_.opStore(innerCoverageVar_, builder_.opSelect(u32, builder_.opLoad(b, covered),
                                                                  builder_.u32Const(1), builder_.u32Const(0)));
        return;
    }
    // Passes the member by reference, so that systemValueVar can work on the very id the rest of
    // the compiler reads.
    const auto builtIn = [&](uint32_t& var, uint32_t typeId, spv::StorageClass storage, spv::BuiltIn b,
                             const char* name, bool flat) { systemValueVar(var, typeId, storage, b, name, flat); };
    switch (op.type) {
        case DxbcOperandType::InputControlPoint:
            // Outside the hull shader this declares nothing. A domain shader gets its control
            // points as one array from declareControlPointArray, once their count is declared.
            if (type_ != DxbcProgramType::HullShader) return;
            [[fallthrough]];
        case DxbcOperandType::Input:
        case DxbcOperandType::Output: {
            uint32_t reg = 0;
            uint32_t length = 0;
            // With one index the operand names the register alone. With two, the first is the
            // array length and the second the register: v[3][1] gives length 3 and register 1. An
            // operand with any other number of indices declares nothing.
            if (op.indexDim == 1) {
                reg = interface_register(op.idx[0].offset);
            } else if (op.indexDim == 2) {
                reg = interface_register(op.idx[1].offset);
                length = static_cast<uint32_t>(op.idx[0].offset);
            } else {
                return;
            }
            const bool withSystemValue = ins.op == DxbcOpcode::DclInputSgv || ins.op == DxbcOpcode::DclInputSiv ||
                                         ins.op == DxbcOpcode::DclInputPsSgv || ins.op == DxbcOpcode::DclInputPsSiv ||
                                         ins.op == DxbcOpcode::DclOutputSgv || ins.op == DxbcOpcode::DclOutputSiv;
            // The system value comes from the first immediate. A form without one, or an
            // instruction that lacks the immediate, counts as None and is declared as an ordinary
            // register.
            const auto sv = withSystemValue && ins.immCount > 0 ? static_cast<DxbcSystemValue>(ins.imm[0].u32())
                                                                : DxbcSystemValue::None;
            // The interpolation mode sits in bits 11 to 14 of the controls. Only these two pixel
            // forms carry it on; the others hand 0 to declareInput.
            const uint32_t interpolation = ins.op == DxbcOpcode::DclInputPs || ins.op == DxbcOpcode::DclInputPsSiv
                                               ? (ins.controls >> 11) & 0xF
                                               : 0;
            // Outputs leave here, before the domain shader check below, because that check
            // concerns inputs alone.
            if (ins.op == DxbcOpcode::DclOutput || ins.op == DxbcOpcode::DclOutputSgv ||
                ins.op == DxbcOpcode::DclOutputSiv)
                return declareOutput(reg, length, op.mask, sv);
            // A domain shader reads what the hull shader wrote through its control points and patch
            // constants, which take the locations from 0 up; a v# of its own would be an input no stage
            // writes, on one of their locations.
            if (type_ == DxbcProgramType::DomainShader)
                throw dxtr::DxtrError(
                    composeText("DxbcCompiler: Register not in this shader stage: ", DxbcOperandType::Input));
            declareInput(reg, length, op.mask, sv, interpolation);
            return;
        }
        case DxbcOperandType::InputPrimitiveId:
            // The primitive id reaches a fragment shader only with the geometry capability, as it does through
            // its system value.
            if (pixel) builder_.requireCapability(spv::CapabilityGeometry);
            return builtIn(primitiveIdVar_, u32, spv::StorageClassInput, spv::BuiltInPrimitiveId, "vPrim", true);
        case DxbcOperandType::OutputDepth:
        case DxbcOperandType::OutputDepthGe:
        case DxbcOperandType::OutputDepthLe: {
            // The three depth registers share one variable, since a fragment shader has a single
            // depth built-in. The first declared one fixes the name and the modes.
            if (depthVar_ != 0) return;
            const char* name = op.type == DxbcOperandType::OutputDepth     ? "oDepth"
                               : op.type == DxbcOperandType::OutputDepthGe ? "oDepthGe"
                                                                           : "oDepthLe";
            depthVar_ = declareBuiltIn(f32, spv::StorageClassOutput, spv::BuiltInFragDepth, name);
            // Vulkan wants DepthReplacing for each shader that writes the depth. The greater and
            // less modes below only add a promise about the direction of the change, so they come
            // on top of it and do not replace it.
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDepthReplacing);
            if (op.type == DxbcOperandType::OutputDepthGe)
                builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDepthGreater);
            if (op.type == DxbcOperandType::OutputDepthLe)
                builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDepthLess);
            return;
        }
        // The sample mask built-in is an array of 32-bit words in SPIR-V, hence an array type even
        // for the single word used here. The input coverage mask below has the same shape.
        case DxbcOperandType::OutputCoverageMask:
            return builtIn(coverageOutVar_, builder_.arrayTypeId(u32, builder_.u32Const(1)), spv::StorageClassOutput,
                           spv::BuiltInSampleMask, "oMask", false);
        case DxbcOperandType::InputForkInstanceId:
        case DxbcOperandType::InputJoinInstanceId: {
            // Only a fork or join phase has an instance id to hold; elsewhere the register stays undeclared
            // and a read of it fails as an unhandled operand.
            if (phase_ != DxbcHullPhaseKind::Fork && phase_ != DxbcHullPhaseKind::Join) return;
            // Fork and join phases are numbered separately, so phaseIndex_ means something only
            // together with the list that phase_ selects. The at() call throws on an index outside
            // that list.
            std::vector<DxbcHullPhase>& list = phase_ == DxbcHullPhaseKind::Fork ? forkPhases_ : joinPhases_;
            DxbcHullPhase& phase = list.at(phaseIndex_);
            // A subroutine after the phase's code is a function of its own, without the phase's parameter.
            if (phase.instanceIdVar != 0 || currentFunction_ != phase.functionId) return;
            // A function's variables open its first block; past code of the phase this one would not.
            if (builder_.functionCodeSize() != phase.bodyPos)
                throw dxtr::DxtrError(composeText("DxbcCompiler: Declaration after code: ", op.type));
            // The id gets a function-local variable, not a module-level one, because each phase
            // function receives its own instance number as a parameter.
            phase.instanceIdVar = builder_.declareVariable(builder_.pointerTypeId(u32, spv::StorageClassFunction),
                                                           spv::StorageClassFunction);
            builder_.debugName(phase.instanceIdVar,
                               op.type == DxbcOperandType::InputForkInstanceId ? "vForkInstanceId" : "vJoinInstanceId");
            // The parameter is copied at once, so that later reads of the register can load from a
            // variable as they do for other registers.
            builder_.opStore(phase.instanceIdVar, phase.instanceIdParam);
            return;
        }
        case DxbcOperandType::InputDomainPoint:
            return builtIn(domainPointVar_, vectorType(DxbcValueType::F32, 3), spv::StorageClassInput,
                           spv::BuiltInTessCoord, "vDomain", false);
        case DxbcOperandType::InputThreadId:
            return builtIn(threadIdVar_, vectorType(DxbcValueType::U32, 3), spv::StorageClassInput,
                           spv::BuiltInGlobalInvocationId, "vThreadId", true);
        case DxbcOperandType::InputThreadGroupId:
            return builtIn(threadGroupIdVar_, vectorType(DxbcValueType::U32, 3), spv::StorageClassInput,
                           spv::BuiltInWorkgroupId, "vThreadGroupId", true);
        case DxbcOperandType::InputThreadIdInGroup:
            return builtIn(threadIdInGroupVar_, vectorType(DxbcValueType::U32, 3), spv::StorageClassInput,
                           spv::BuiltInLocalInvocationId, "vThreadIdInGroup", true);
        case DxbcOperandType::InputCoverageMask:
            return builtIn(coverageInVar_, builder_.arrayTypeId(u32, builder_.u32Const(1)), spv::StorageClassInput,
                           spv::BuiltInSampleMask, "vCoverage", true);
        case DxbcOperandType::InputThreadIndexInGroup:
            if (threadIndexInGroupVar_ == 0) {
                threadIndexInGroupVar();
                if (pixel) builder_.annotate(threadIndexInGroupVar_, spv::DecorationFlat);
            }
            return;
        case DxbcOperandType::InputGsInstanceId:
            return builtIn(gsInstanceIdVar_, u32, spv::StorageClassInput, spv::BuiltInInvocationId, "vInstanceID",
                           true);
        default:
            // Thread ids and the like of the compute stage are declared above; the rest declare nothing.
            return;
    }
}

// Declares output register `reg` as a vector, or as an array of vectors when arrayLength is not 0.
// The component type and width come from the output signature where it knows the register; `mask`
// is only recorded in the system-value mapping.
void DxbcCompiler::declareOutput(uint32_t reg, uint32_t arrayLength, uint8_t mask, DxbcSystemValue sv) {
    // Recorded before the check for a repeated declaration. A register declared twice, with
    // different masks and system values, thus gets a mapping for each part although it has one
    // variable.
    if (sv == DxbcSystemValue::Position || static_cast<uint32_t>(sv) >= 4) outputMappings_.push_back({reg, mask, sv});
    // Hull shader outputs get no variable here. The control points live in the array made by
    // declareControlPointArray, and a fork or join phase only marks its register as a patch
    // constant: register 2 sets bit 2, value 4.
    if (type_ == DxbcProgramType::HullShader) {
        if (phase_ == DxbcHullPhaseKind::Fork || phase_ == DxbcHullPhaseKind::Join) patchConstantMask_ |= 1u << reg;
        return;
    }
    // outputRegisterMask_ has one bit per register in 32 bits, so an index from 32 up must not
    // reach the array access and the shift below.
    if (reg >= 32) out_of_range();
    // The first declaration fixes the type. Later ones for other components of the same register
    // need no change, because outside the pixel stage the width is taken from the mask of the
    // whole register and not from this declaration's.
    if (outputs_[reg].varId != 0) return;
    // Four floats are the fallback for a register that the signature does not list, or for a
    // shader without an output signature.
    DxbcRegisterSlot slot{DxbcValueType::F32, 4, 0, arrayLength};
    const DxbcSignatureElement* e = osgn_ ? osgn_->findByRegister(reg) : nullptr;
    if (e != nullptr) {
        if (type_ == DxbcProgramType::PixelShader) {
            // A render target may hold integers, so a pixel output takes its type from the
            // signature. Its width is the number of mask bits: 0x7 gives three components. The
            // other stages keep float vectors.
            slot.type = e->componentType;
            slot.count = popcount(e->componentMask & 0xF);
        } else {
            slot.count = span_of(osgn_->registerMask(reg) & 0xF);
        }
    }
    // An empty mask would give a vector of zero components, so the width is raised to at least
    // one.
    uint32_t type = vectorType(slot.type, std::max(slot.count, 1u));
    if (arrayLength != 0) type = builder_.arrayTypeId(type, builder_.u32Const(arrayLength));
    // Such a register is a plain private variable without a location. The emit code copies it on:
    // handleStreamEmit loads the registers named by the stream-output variables, and system values
    // of a geometry shader are written out before each rasterized emit.
    const bool isPrivate =
        (type_ == DxbcProgramType::GeometryShader && sv != DxbcSystemValue::None) || input_.streamOutput != nullptr;
    const spv::StorageClass storage = isPrivate ? spv::StorageClassPrivate : spv::StorageClassOutput;
    // Past the hull shader's return above no output is per vertex: an array takes a location per element.
    if (!isPrivate) take_locations(outputLocationMask_, storage, reg, std::max(arrayLength, 1u));
    // The storage class appears in the pointer type and in the variable, and SPIR-V requires the
    // two to agree.
    slot.varId = builder_.declareVariable(builder_.pointerTypeId(type, storage), storage);
    builder_.debugName(slot.varId, composeText("o", reg));
    if (!isPrivate) {
        builder_.annotate(slot.varId, spv::DecorationLocation, reg);
        // Index 0 marks the output as the first colour source of the blend equation, as opposed to
        // the second one of dual-source blending.
        if (type_ == DxbcProgramType::PixelShader) builder_.annotate(slot.varId, spv::DecorationIndex, 0);
        // Invariance makes shaders that compute the position in the same way get the same result,
        // which passes that compare depth for equality rely on.
        if (sv == DxbcSystemValue::Position && input_.options.invariantPosition)
            builder_.annotate(slot.varId, spv::DecorationInvariant);
    }
    // Stored only when complete. A nonzero varId in the slot is what the check above,
    // handleStreamEmit and handleEval take as declared.
    outputs_[reg] = slot;
    outputRegisterMask_ |= 1u << reg;
}

void DxbcCompiler::declareGsInputPrimitive(const DxbcInstruction& ins) {
    // The primitive code lies in bits 11 to 16 of the controls. Codes without a case below throw,
    // so the placeholder mode set here never reaches the builder.
    const uint32_t primitive = (ins.controls >> 11) & 0x3F;
    spv::ExecutionMode mode = spv::ExecutionModeMax;
    switch (primitive) {
        case 1:
            mode = spv::ExecutionModeInputPoints;
            break;
        case 2:
            mode = spv::ExecutionModeInputLines;
            break;
        case 3:
            mode = spv::ExecutionModeTriangles;
            break;
        case 6:
            mode = spv::ExecutionModeInputLinesAdjacency;
            break;
        case 7:
            mode = spv::ExecutionModeInputTrianglesAdjacency;
            break;
        default:
            throw dxtr::DxtrError("DxbcCompiler: Unsupported primitive type");
    }
    builder_.declareExecutionMode(entryPointId_, mode);
    gsInputPrimitive_ = primitive;
    // The inputs of a geometry shader are arrays over the vertices of the primitive, so they can
    // be sized only now that the primitive is known. A triangle, for example, has 3 vertices.
    declareVertexInputArray(primitiveVertexCount(primitive));
}

// Makes the array of all control points' registers, as hull shader output or as domain shader
// input, and returns its id. Returns 0 without declaring anything when the signature is absent or
// has no registers, or when there are no vertices.
uint32_t DxbcCompiler::declareControlPointArray(spv::StorageClass storage, uint32_t vertices) {
    const bool in = storage == spv::StorageClassInput;
    const std::shared_ptr<const DxbcSignature>& signature = in ? isgn_ : osgn_;
    const uint32_t count = signature ? signature->registerCount() : 0;
    if (count == 0 || vertices == 0) return 0;
    // A reference to the member for this direction: a second call returns the variable made by the
    // first, whatever vertex count it passes.
    uint32_t& var = in ? controlPointInVar_ : controlPointOutVar_;
    if (var != 0) return var;
    // The inner array runs over registers, the outer over vertices. With 4 registers and 3 control
    // points the type is vec4[3][4], indexed by vertex first. Hull output and domain input are
    // built by this same code, so their layouts match when their signatures and counts do.
    const uint32_t registers = builder_.arrayTypeId(vectorType(DxbcValueType::F32, 4), builder_.u32Const(count));
    const uint32_t type = builder_.arrayTypeId(registers, builder_.u32Const(vertices));
    var = builder_.declareVariable(builder_.pointerTypeId(type, storage), storage);
    builder_.debugName(var, in ? "vVertex" : "oVertex");
    // Per-vertex locations follow the patch constants.
    builder_.annotate(var, spv::DecorationLocation, psgn_ ? psgn_->registerCount() : 0);
    return var;
}

// ---------------------------------------------------------------------------------------------------------
// Register access of the interface arrays

// ---------------------------------------------------------------------------------------------------------
// Declarations and instructions of the graphics stages

namespace {

using Stage = DxbcProgramType;

// The stages whose SPIR-V execution model has the mode a declaration sets; `required` tells that the
// stage's entry point is invalid without it.
struct StageDeclarationRule {
    DxbcOpcode op;
    // A declaration valid in one stage only names that stage twice, so a test needs no special
    // value for an empty second field.
    Stage first;
    Stage second;
    bool required;
};

// An opcode missing from this table, such as DclStream, is neither bound to a stage nor limited to
// one appearance. A new row has to go together with a case in handleStageDeclaration, or the
// opcode ends there with a warning.
constexpr StageDeclarationRule kStageDeclarations[] = {
    {DxbcOpcode::DclGsInputPrimitive, Stage::GeometryShader, Stage::GeometryShader, true},
    {DxbcOpcode::DclGsOutputPrimitiveTopology, Stage::GeometryShader, Stage::GeometryShader, true},
    {DxbcOpcode::DclMaxOutputVertexCount, Stage::GeometryShader, Stage::GeometryShader, true},
    {DxbcOpcode::DclGsInstanceCount, Stage::GeometryShader, Stage::GeometryShader, false},
    {DxbcOpcode::DclInputControlPointCount, Stage::HullShader, Stage::DomainShader, false},
    {DxbcOpcode::DclOutputControlPointCount, Stage::HullShader, Stage::HullShader, true},
    {DxbcOpcode::DclTessDomain, Stage::HullShader, Stage::DomainShader, false},
    {DxbcOpcode::DclTessPartitioning, Stage::HullShader, Stage::HullShader, false},
    {DxbcOpcode::DclTessOutputPrimitive, Stage::HullShader, Stage::HullShader, false},
    {DxbcOpcode::DclHsMaxTessFactor, Stage::HullShader, Stage::HullShader, false},
};

const StageDeclarationRule* stage_declaration_rule(DxbcOpcode op) {
    for (const StageDeclarationRule& rule : kStageDeclarations)
        if (rule.op == op) return &rule;
    // Null means that no rule applies; the caller then goes straight to the opcode's own handling.
    return nullptr;
}

}  // namespace

// Meaningful only after the shader's declarations have been handled, because it looks at the set
// that handleStageDeclaration fills. A geometry shader needs its input primitive, output topology
// and vertex limit; a hull shader its output control point count.
void DxbcCompiler::checkStageDeclarations() const {
    for (const StageDeclarationRule& rule : kStageDeclarations)
        if (rule.required && (rule.first == type_ || rule.second == type_) && !stageDeclarations_.contains(rule.op))
            throw dxtr::DxtrError(composeText("DxbcCompiler: Missing stage declaration: ", rule.op));
}

// Checks a declaration against the table, then turns it into an execution mode, an interface array
// or a stored value. The checks run first, so a rejected declaration leaves the module as it was.
void DxbcCompiler::handleStageDeclaration(const DxbcInstruction& ins) {
    // A mode of another stage's execution model, or a mode set twice, makes an entry point no driver takes.
    if (const StageDeclarationRule* rule = stage_declaration_rule(ins.op)) {
        if (rule->first != type_ && rule->second != type_)
            throw dxtr::DxtrError(composeText("DxbcCompiler: Instruction not in this shader stage: ", ins.op));
        // insert reports false in `second` when the opcode is already in the set, which makes the
        // test and the record one step.
        if (!stageDeclarations_.insert(ins.op).second)
            throw dxtr::DxtrError(composeText("DxbcCompiler: Stage declaration repeated: ", ins.op));
    }
    // Cuts `count` bits out of the controls, starting at bit `first`. Controls of 0x1800 with
    // bitsOf(11, 6) give 3, a patch of three control points.
    const auto bitsOf = [&](uint32_t first, uint32_t count) { return (ins.controls >> first) & ((1u << count) - 1); };
    // A missing immediate reads as 0, so the array is not accessed past its used part.
    const auto immediate = [&](uint32_t i) { return i < ins.immCount ? ins.imm[i].u32() : 0u; };
    const auto mode = [&](spv::ExecutionMode m) { builder_.declareExecutionMode(entryPointId_, m); };
    switch (ins.op) {
        case DxbcOpcode::DclGsInputPrimitive:
            return declareGsInputPrimitive(ins);
        case DxbcOpcode::DclGsOutputPrimitiveTopology:
            switch (bitsOf(11, 7)) {
                case 1:
                    return mode(spv::ExecutionModeOutputPoints);
                case 3:
                    return mode(spv::ExecutionModeOutputLineStrip);
                case 5:
                    return mode(spv::ExecutionModeOutputTriangleStrip);
                default:
                    throw dxtr::DxtrError("DxbcCompiler: Unsupported primitive topology");
            }
        case DxbcOpcode::DclMaxOutputVertexCount:
            return builder_.declareExecutionModeOutputVertices(entryPointId_, immediate(0));
        case DxbcOpcode::DclStream:
            // Without stream output the emits use no stream number, so a declaration of another
            // stream only warns and compilation goes on.
            if (ins.dstCount > 0 && ins.dst[0].idx[0].offset != 0 && input_.streamOutput == nullptr)
                warn("Dxbc: Multiple streams not supported");
            return;
        case DxbcOpcode::DclInputControlPointCount: {
            const uint32_t n = bitsOf(11, 6);
            // Kept for both stages, before the paths part.
            inputControlPoints_ = n;
            // The hull shader's input control points are the vertex stage's outputs and go into a
            // per-vertex input array. The domain shader instead reads what the hull shader wrote:
            // the patch constants and the control point array, declared below.
            if (type_ == DxbcProgramType::HullShader) return declareVertexInputArray(n);
            declarePatchConstantArray(spv::StorageClassInput);
            declareControlPointArray(spv::StorageClassInput, n);
            return;
        }
        case DxbcOpcode::DclOutputControlPointCount: {
            const uint32_t n = bitsOf(11, 6);
            outputControlPoints_ = n;
            // In the hull shader the patch constants are private variables at this point, while
            // the control points are stage outputs from the start.
            declarePatchConstantArray(spv::StorageClassPrivate);
            declareControlPointArray(spv::StorageClassOutput, n);
            // For a hull shader this mode gives the number of control points in the output patch,
            // and has to equal the outer size of the array declared above.
            return builder_.declareExecutionModeOutputVertices(entryPointId_, n);
        }
        case DxbcOpcode::DclTessDomain:
            switch (bitsOf(11, 2)) {
                case 1:
                    return mode(spv::ExecutionModeIsolines);
                case 2:
                    return mode(spv::ExecutionModeTriangles);
                case 3:
                    return mode(spv::ExecutionModeQuads);
                default:
                    // Two bits hold four codes, of which only 0 ends here.
                    throw dxtr::DxtrError("Dxbc: Invalid tess domain");
            }
        case DxbcOpcode::DclTessPartitioning:
            switch (bitsOf(11, 3)) {
                // SPIR-V has three spacing modes for the four codes, so codes 1 and 2 both become
                // equal spacing.
                case 1:
                case 2:
                    return mode(spv::ExecutionModeSpacingEqual);
                case 3:
                    return mode(spv::ExecutionModeSpacingFractionalOdd);
                case 4:
                    return mode(spv::ExecutionModeSpacingFractionalEven);
                default:
                    throw dxtr::DxtrError("Dxbc: Invalid tess partitioning");
            }
        case DxbcOpcode::DclTessOutputPrimitive:
            switch (bitsOf(11, 3)) {
                case 1:
                    return mode(spv::ExecutionModePointMode);
                // Code 2 is valid but needs no execution mode; code 0 and codes from 5 up throw.
                case 2:
                    return;
                case 3:
                    return mode(spv::ExecutionModeVertexOrderCw);
                case 4:
                    return mode(spv::ExecutionModeVertexOrderCcw);
                default:
                    throw dxtr::DxtrError("Dxbc: Invalid tess output primitive");
            }
        case DxbcOpcode::DclHsMaxTessFactor:
            // 64 is the largest tessellation factor Direct3D 11 allows, so a declaration without a
            // value sets no tighter limit.
            maxTessFactor_ = ins.immCount > 0 ? ins.imm[0].f32() : 64.0f;
            return;
        case DxbcOpcode::DclGsInstanceCount:
            // Kept in a member besides being declared, so the count stays known after this
            // instruction.
            gsInstanceCount_ = immediate(0);
            return builder_.declareExecutionModeInvocations(entryPointId_, gsInstanceCount_);
        default:
            warn(composeText("DxbcCompiler: Unhandled opcode: ", ins.op));
            return;
    }
}

// Starts a phase of the hull shader. phase_ and phaseIndex_ describe the phase until the next such
// instruction, and they decide how the declarations in between are handled.
void DxbcCompiler::handleHullPhase(const DxbcInstruction& ins) {
    switch (ins.op) {
        case DxbcOpcode::HsDecls:
            // Out of order this is only reported; the phase still changes to the declaration
            // phase.
            if (phase_ != DxbcHullPhaseKind::None) warn("DXBC: HsDecls not the first phase in hull shader");
            phase_ = DxbcHullPhaseKind::Decl;
            return;
        case DxbcOpcode::HsControlPointPhase:
            controlPointPhase_ = beginFunction();
            phase_ = DxbcHullPhaseKind::ControlPoint;
            // The control point phase is not kept in a list. Setting the index to 0 drops the
            // number of an earlier fork or join phase.
            phaseIndex_ = 0;
            builder_.debugName(controlPointPhase_, "hs_control_point");
            return;
        case DxbcOpcode::HsForkPhase:
        case DxbcOpcode::HsJoinPhase: {
            const bool fork = ins.op == DxbcOpcode::HsForkPhase;
            std::vector<DxbcHullPhase>& list = fork ? forkPhases_ : joinPhases_;
            DxbcHullPhase phase;
            // The call also fills in the id of the function's parameter, which holds the instance
            // number of a call.
            phase.functionId = beginIndexedFunction(phase.instanceIdParam);
            // The code size is taken right after the function begins. declareSpecialRegister
            // compares it later with the current size to tell whether the instance id variable
            // would still open the first block, so nothing may be emitted in between.
            phase.bodyPos = builder_.functionCodeSize();
            list.push_back(phase);
            phase_ = fork ? DxbcHullPhaseKind::Fork : DxbcHullPhaseKind::Join;
            // The phase has just been appended, so its index is the size less one. A second fork
            // phase gets index 1 and the name hs_fork_1, regardless of how many join phases exist.
            phaseIndex_ = static_cast<uint32_t>(list.size() - 1);
            builder_.debugName(phase.functionId, composeText(fork ? "hs_fork_" : "hs_join_", phaseIndex_));
            return;
        }
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
}

void DxbcCompiler::handleHullPhaseInstances(const DxbcInstruction& ins) {
    // The list follows the current phase, whichever of the two counts the file names.
    std::vector<DxbcHullPhase>& list = phase_ == DxbcHullPhaseKind::Fork ? forkPhases_ : joinPhases_;
    // Any phase other than fork selects the join list. An instance count that comes before the
    // first join phase thus finds an empty list, and even index 0 is refused here.
    if (phaseIndex_ >= list.size()) throw std::out_of_range("invalid vector subscript");
    // Without an immediate the phase runs once.
    const uint32_t count = ins.immCount > 0 ? ins.imm[0].u32() : 1;
    // Each instance is one call in the entry function; a patch has no more than 32 constant registers to
    // give instances, and a count from the file beyond that would only grow the module without bound.
    if (count > kMaxPhaseInstances) throw dxtr::DxtrError("DxbcCompiler: Hull phase instance count above 32");
    list[phaseIndex_].instanceCount = count;
}

// Handles emit, cut and the combined forms. The private copies of outputs go to their real
// variables first, then the vertex is emitted, then the strip is ended.
void DxbcCompiler::handleStreamEmit(const DxbcInstruction& ins) {
    const bool streamForm =
        ins.op == DxbcOpcode::EmitStream || ins.op == DxbcOpcode::CutStream || ins.op == DxbcOpcode::EmitThenCutStream;
    const bool streamed = input_.streamOutput != nullptr;
    uint32_t stream = 0;
    // Only the stream forms have a stream operand, and it counts only with stream output. In other
    // cases the stream stays 0.
    if (streamed && streamForm && ins.dstCount > 0) stream = static_cast<uint32_t>(ins.dst[0].idx[0].offset);
    // An id of 0 is never valid in SPIR-V, so it can tell the builder that no stream is given.
    // Stream 0 itself is passed as the id of a constant and stays distinct from it.
    const uint32_t streamId = streamed ? builder_.u32Const(stream) : 0;
    // A plain cut ends the strip without a vertex, so it copies no outputs.
    if (ins.op != DxbcOpcode::Cut && ins.op != DxbcOpcode::CutStream) {
        // The outputs must be written again for each vertex, since their values are undefined
        // after OpEmitVertex. Built-ins such as the position matter only when the result is
        // rasterized.
        if (rasterized_) writeSystemValueOutputs();
        writeClipCullOutputs(DxbcSystemValue::ClipDistance, clipVar_);
        writeClipCullOutputs(DxbcSystemValue::CullDistance, cullVar_);
        for (const DxbcStreamOutputVariable& so : streamOutputs_) {
            // Each emit serves one stream, so variables of other streams are passed over. The
            // register limit keeps the index within what declareOutput accepts.
            if (so.stream != stream || so.registerId >= 32) continue;
            const DxbcRegisterSlot& slot = outputs_[so.registerId];
            // A register that was never declared has nothing to load, and an array is not a vector
            // that the code below could swizzle.
            if (slot.varId == 0 || slot.arrayLength != 0) continue;
            const uint32_t count = std::max(slot.count, 1u);
            // The source mask may name a component the register does not have, such as z of a
            // two-component output. Such a variable is skipped, because the selection would reach
            // past the loaded vector.
            if (span_of(so.srcMask) > count) continue;
            const DxbcValue whole{slot.type, count, builder_.opLoad(vectorType(slot.type, count), slot.varId)};
            // The target has as many components as its mask has bits: a mask of 0x3 means a
            // two-component variable.
            const uint32_t n = popcount(so.dstMask);
            storeMasked({DxbcValueType::F32, n, so.varId}, swizzleValue(whole, kIdentitySwizzle, so.srcMask),
                        so.dstMask);
        }
        // Emitted after all copies, because the vertex takes the outputs as they are at this
        // moment.
        builder_.opEmitVertex(streamId);
    }
    // Placed after the emit, so that the combined forms end the strip with the new vertex in it.
    if (ins.op != DxbcOpcode::Emit && ins.op != DxbcOpcode::EmitStream) builder_.opEndPrimitive(streamId);
}

// Evaluates a pixel input at another place within the pixel. The interpolation instructions take
// the input variable itself as a pointer, not a loaded value, so this works on the register's slot
// and bypasses the usual source loading.
void DxbcCompiler::handleEval(const DxbcInstruction& ins) {
    builder_.requireCapability(spv::CapabilityInterpolationFunction);
    const uint32_t reg = interface_register(ins.src[0].idx[0].offset);
    const DxbcRegisterSlot& slot = inputs_[reg];
    // A slot without a variable has no pointer to interpolate, and an array is not the scalar or
    // vector these instructions need.
    if (slot.varId == 0 || slot.arrayLength != 0)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", ins.src[0].type));
    const uint32_t count = std::max(slot.count, 1u);
    // The result type has to be exactly the type the variable points to; the swizzle is applied
    // only afterwards.
    const uint32_t type = vectorType(slot.type, count);
    uint32_t result = 0;
    switch (ins.op) {
        case DxbcOpcode::EvalSnapped: {
            const DxbcValue offset = bitcast(loadSource(ins.src[1], 0x3), DxbcValueType::S32);
            const uint32_t ivec2 = vectorType(DxbcValueType::S32, 2);
            const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
            // Offsets are signed 4-bit sixteenths of a pixel.
            const uint32_t bits =
                builder_.opBitFieldSExtract(ivec2, offset.id, builder_.i32Const(0), builder_.i32Const(4));
            // Scaling by 1/16 turns the signed value into pixels. The bits 0x8 mean -8 and give
            // -0.5, 0x7 gives 0.4375, and 0xF means -1 and gives -0.0625. Bits above the lowest
            // four have no effect.
            const uint32_t scaled =
                builder_.opFMul(vec2, builder_.opConvertSToF(vec2, bits), builder_.f32PairConst(0.0625f, 0.0625f));
            result = builder_.opInterpolateAtOffset(type, slot.varId, scaled);
            break;
        }
        case DxbcOpcode::EvalSampleIndex: {
            const DxbcValue sample = bitcast(loadSource(ins.src[1], 0x1), DxbcValueType::S32);
            result = builder_.opInterpolateAtSample(type, slot.varId, sample.id);
            break;
        }
        case DxbcOpcode::EvalCentroid:
            result = builder_.opInterpolateAtCentroid(type, slot.varId);
            break;
        default:
            // Leaves before the store, so the destination register keeps its value.
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    // The source swizzle and the destination mask apply to the interpolated value, as they would
    // to an ordinary read of the input.
    const DxbcValue v = swizzleValue({slot.type, count, result}, ins.src[0].swizzle, ins.dst[0].mask);
    storeDestination(ins.dst[0], v);
}
