// The compiler's state, its stage set-up and finish, register and operand access, and the declarations.
#include "compiler.hpp"

#include <bit>
#include <cmath>
#include <span>
#include <stdexcept>

#include "platform/log.hpp"

namespace {

// How deep the module's structured constructs nest: every merge instruction opens a construct that its
// merge block closes, and a block's merge block follows all of the construct's blocks.
size_t structured_nesting(const SpirvWordBuffer& module) {
    std::vector<uint32_t> open;
    size_t deepest = 0;
    for (size_t pos = module.walkBegin(); !module.walkDone(pos); pos = module.walkNext(pos)) {
        switch (module.opAt(pos)) {
            case spv::OpFunction:
                open.clear();
                break;
            case spv::OpSelectionMerge:
            case spv::OpLoopMerge:
                open.push_back(module.word(pos + 1));
                deepest = std::max(deepest, open.size());
                break;
            case spv::OpLabel:
                while (!open.empty() && open.back() == module.word(pos + 1)) open.pop_back();
                break;
            default:
                break;
        }
    }
    return deepest;
}

// A register number read from the file, refused beyond the end of its table.
uint32_t register_index(int32_t offset, uint32_t limit) {
    const auto index = static_cast<uint32_t>(offset);
    if (index >= limit) out_of_range();
    return index;
}

// Shared memory a thread group may hold; larger declarations are refused rather than handed to a device.
constexpr uint64_t kMaxSharedMemoryBytes = 32768;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Analysis pass

DxbcAnalysisPass::DxbcAnalysisPass(const DxbcCompileInput&, DxbcProgramType, std::shared_ptr<const DxbcSignature> isgn,
                                   std::shared_ptr<const DxbcSignature> osgn, std::shared_ptr<const DxbcSignature> psgn,
                                   DxbcAnalysisResult& result)
    : isgn_(std::move(isgn)), osgn_(std::move(osgn)), psgn_(std::move(psgn)), result_(&result) {
    const auto count = [](const std::shared_ptr<const DxbcSignature>& sig, DxbcSystemValue sv) {
        uint32_t n = 0;
        if (!sig) return n;
        for (const DxbcSignatureElement& e : sig->elements())
            if (e.systemValue == sv) n += popcount(e.componentMask);
        return n;
    };
    result.inputClipCount = count(isgn_, DxbcSystemValue::ClipDistance);
    result.inputCullCount = count(isgn_, DxbcSystemValue::CullDistance);
    result.outputClipCount = count(osgn_, DxbcSystemValue::ClipDistance);
    result.outputCullCount = count(osgn_, DxbcSystemValue::CullDistance);
}

void DxbcAnalysisPass::processInstruction(const DxbcInstruction& ins) {
    DxbcAnalysisResult& r = *result_;
    const auto uav = [&](const DxbcOperand& op) -> DxbcUavUsage* {
        if (op.type != DxbcOperandType::UnorderedAccessView) return nullptr;
        const auto index = static_cast<uint32_t>(op.idx[0].offset);
        return index < 64 ? &r.uavs[index] : nullptr;
    };
    switch (ins.opClass) {
        case DxbcOpcodeClass::Decl: {
            if (ins.dstCount == 0) break;
            const auto n = static_cast<uint32_t>(ins.dst[0].idx[0].offset);
            switch (ins.op) {
                case DxbcOpcode::DclResource:
                case DxbcOpcode::DclResourceRaw:
                case DxbcOpcode::DclResourceStructured:
                    if (n < 128) r.declared.resources.set(n);
                    break;
                case DxbcOpcode::DclConstantBuffer:
                    if (n < 16) r.declared.constantBuffers.set(n);
                    break;
                case DxbcOpcode::DclSampler:
                    if (n < 16) r.declared.samplers.set(n);
                    break;
                case DxbcOpcode::DclUavTyped:
                case DxbcOpcode::DclUavRaw:
                case DxbcOpcode::DclUavStructured:
                    if (n < 64) r.declared.uavs.set(n);
                    break;
                default:
                    break;
            }
            break;
        }
        case DxbcOpcodeClass::AtomicOp:
            if (ins.dstCount > 0) {
                if (DxbcUavUsage* u = uav(ins.dst[ins.dstCount - 1])) {
                    u->atomic = true;
                    u->access |= kAccessRead | kAccessWrite;
                }
            }
            break;
        case DxbcOpcodeClass::BufferRead: {
            const uint32_t resourceIndex =
                ins.op == DxbcOpcode::LdStructured || ins.op == static_cast<DxbcOpcode>(227) ? 2 : 1;
            if (resourceIndex >= ins.srcCount) break;
            const DxbcOperand& res = ins.src[resourceIndex];
            if (DxbcUavUsage* u = uav(res)) {
                u->access |= kAccessRead;
                if (ins.dstCount == 2) u->sparseFeedback = true;
            } else if (res.type == DxbcOperandType::Resource && ins.dstCount == 2) {
                const auto index = static_cast<uint32_t>(res.idx[0].offset);
                if (index < 128) r.resourceSparseFeedback[index] = true;
            }
            break;
        }
        case DxbcOpcodeClass::BufferWrite:
            if (ins.dstCount > 0)
                if (DxbcUavUsage* u = uav(ins.dst[0])) u->access |= kAccessWrite;
            break;
        case DxbcOpcodeClass::UavTypedRead:
            if (ins.srcCount > 1)
                if (DxbcUavUsage* u = uav(ins.src[1])) {
                    u->typedLoad = true;
                    u->access |= kAccessRead;
                }
            break;
        case DxbcOpcodeClass::UavTypedWrite:
            if (ins.dstCount > 0)
                if (DxbcUavUsage* u = uav(ins.dst[0])) u->access |= kAccessWrite;
            break;
        default:
            break;
    }
    for (uint32_t i = 0; i < ins.dstCount; ++i) {
        const DxbcOperand& d = ins.dst[i];
        if (d.type != DxbcOperandType::IndexableTemp) continue;
        const auto index = static_cast<uint32_t>(d.idx[0].offset);
        // Registers past the table are refused by their declaration; they leave no trace here.
        if (index < kMaxTempRegisters) r.indexableTempMasks[index] |= d.mask;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Construction, stages, finish

DxbcCompiler::DxbcCompiler(const std::string& fileName, const DxbcCompileInput& input, DxbcProgramType type,
                           std::shared_ptr<const DxbcSignature> isgn, std::shared_ptr<const DxbcSignature> osgn,
                           std::shared_ptr<const DxbcSignature> psgn, const DxbcAnalysisResult& analysis)
    : input_(input),
      type_(type),
      isgn_(std::move(isgn)),
      osgn_(std::move(osgn)),
      psgn_(std::move(psgn)),
      analysis_(&analysis) {
    entryPointId_ = builder_.takeId();
    const uint32_t file = builder_.debugString(fileName);
    builder_.debugSource(spv::SourceLanguageUnknown, 0, file, nullptr);
    builder_.requireCapability(spv::CapabilityVulkanMemoryModel);
    builder_.declareMemoryModel(spv::AddressingModelLogical, spv::MemoryModelVulkan);
    beginStage();
}

void DxbcCompiler::warn(const std::string& text) {
    platform::log::write(platform::log::Channel::Translator, platform::log::Level::Debug, text);
}

void DxbcCompiler::beginStage() {
    if (static_cast<uint32_t>(type_) > 5) throw dxtr::DxtrError("Invalid shader stage");
    builder_.requireCapability(spv::CapabilityShader);
    builder_.requireCapability(spv::CapabilityImageQuery);
    switch (type_) {
        case DxbcProgramType::PixelShader:
            return beginPixelStage();
        case DxbcProgramType::VertexShader:
            return beginVertexStage();
        case DxbcProgramType::GeometryShader:
            return beginGeometryStage();
        case DxbcProgramType::HullShader:
            return beginHullStage();
        case DxbcProgramType::DomainShader:
            return beginDomainStage();
        case DxbcProgramType::ComputeShader:
            break;
    }
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "cs_main");
    openFunction(stageFunctionId_);
}

void DxbcCompiler::closeFunction() {
    if (!functionOpen_) return;
    builder_.opReturn();
    builder_.writeFunctionEnd();
    functionOpen_ = false;
}

void DxbcCompiler::openFunction(uint32_t id) {
    closeFunction();
    const uint32_t voidType = builder_.voidTypeId();
    builder_.writeFunctionStart(voidType, id, builder_.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    functionOpen_ = true;
    currentFunction_ = id;
    builder_.opLabel(builder_.takeId());
}

uint32_t DxbcCompiler::beginFunction() {
    const uint32_t id = builder_.takeId();
    openFunction(id);
    return id;
}

uint32_t DxbcCompiler::threadIndexInGroupVar() {
    if (threadIndexInGroupVar_ == 0)
        threadIndexInGroupVar_ = declareBuiltIn(valueTypeId(DxbcValueType::U32), spv::StorageClassInput,
                                                spv::BuiltInLocalInvocationIndex, "vThreadIndexInGroup");
    return threadIndexInGroupVar_;
}

void DxbcCompiler::zeroWorkgroupMemory() {
    // Products in 64 bits: a file's thread-group size must not wrap into a small count.
    const uint64_t threads = uint64_t{threadGroup_[0]} * threadGroup_[1] * threadGroup_[2];
    if (threads == 0) return;  // no thread group: nothing can run the stores
    bool any = false;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t ptr = builder_.pointerTypeId(u32, spv::StorageClassWorkgroup);
    const uint32_t zero = builder_.u32Const(0);
    const MemoryAccessOperands nonPrivate{spv::MemoryAccessNonPrivatePointerMask, 0, 0, 0};
    for (const DxbcSharedMemorySlot& slot : sharedMemory_) {
        if (slot.varId == 0) continue;
        any = true;
        const uint32_t index = builder_.opLoad(u32, threadIndexInGroupVar());
        const uint64_t words =
            slot.kind == DxbcResourceKind::Raw ? slot.elementCount / 4 : uint64_t{slot.elementCount} * slot.stride / 4;
        const uint64_t full = words / threads;
        const uint64_t rest = words % threads;
        const auto store = [&](uint64_t offset) {
            const uint32_t element = builder_.opIAdd(u32, index, builder_.u32Const(static_cast<uint32_t>(offset)));
            const uint32_t indices[] = {element};
            builder_.opStore(builder_.opAccessChain(ptr, slot.varId, indices), zero, nonPrivate);
        };
        for (uint64_t k = 0; k < full; ++k) store(k * threads);
        if (rest != 0) {
            const uint32_t cond =
                builder_.opULessThan(builder_.boolTypeId(), index, builder_.u32Const(static_cast<uint32_t>(rest)));
            const uint32_t body = builder_.takeId();
            const uint32_t end = builder_.takeId();
            builder_.opSelectionMerge(end, spv::SelectionControlMaskNone);
            builder_.opBranchConditional(cond, body, end);
            builder_.opLabel(body);
            store(full * threads);
            builder_.opBranch(end);
            builder_.opLabel(end);
        }
    }
    if (any)
        builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup), builder_.u32Const(spv::ScopeWorkgroup),
                                  builder_.u32Const(0x6108));
}

void DxbcCompiler::applyFloatControls() {
    const uint32_t bits = input_.options.floatControls;
    if (bits == 0) return;
    const uint32_t w32[] = {32};
    const uint32_t w64[] = {64};
    if (bits & 1) {
        builder_.requireCapability(spv::CapabilityDenormFlushToZero);
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDenormFlushToZero, w32);
    }
    if (bits & 4) {
        builder_.requireCapability(spv::CapabilitySignedZeroInfNanPreserve);
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeSignedZeroInfNanPreserve, w32);
    }
    if (builder_.capabilityPresent(spv::CapabilityFloat64)) {
        if (bits & 2) {
            builder_.requireCapability(spv::CapabilityDenormPreserve);
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDenormPreserve, w64);
        }
        if (bits & 8) {
            builder_.requireCapability(spv::CapabilitySignedZeroInfNanPreserve);
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeSignedZeroInfNanPreserve, w64);
        }
    }
}

SpirvWordBuffer DxbcCompiler::finish() {
    // Blocks still open at the end would leave their headers without branches: the module is refused
    // rather than handed on invalid.
    if (!blocks_.empty()) throw dxtr::DxtrError("DxbcCompiler: Unclosed control-flow block");
    for (const auto& [label, function] : labelFunctions_)
        if (!definedLabelFunctions_.contains(function))
            throw dxtr::DxtrError(composeText("DxbcCompiler: Call to undefined label ", label));
    checkCallCycles();

    switch (type_) {
        case DxbcProgramType::PixelShader:
            finishPixelStage();
            break;
        case DxbcProgramType::VertexShader:
            finishVertexStage();
            break;
        case DxbcProgramType::GeometryShader:
            finishGeometryStage();
            break;
        case DxbcProgramType::HullShader:
            finishHullStage();
            break;
        case DxbcProgramType::DomainShader:
            finishDomainStage();
            break;
        case DxbcProgramType::ComputeShader:
            if (threadGroup_[0] == 0) throw dxtr::DxtrError("DxbcCompiler: Compute shader without a thread group");
            openFunction(entryPointId_);
            if (input_.options.zeroSharedMemory) zeroWorkgroupMemory();
            builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
            closeFunction();
            break;
        default:
            throw dxtr::DxtrError("Invalid shader stage");
    }
    checkStageDeclarations();
    // The input array's length is final once the stage is finished, whichever stage declared it.
    if (shaderInVar_ != 0) {
        const uint32_t length[] = {vertexInputCount_};
        builder_.patchConstant(vertexInputLength_, length);
    }

    applyFloatControls();
    builder_.declareEntryPoint(entryPointId_, DxbcProgramInfo{type_}.executionModel(), "main");
    builder_.debugName(entryPointId_, "main");
    SpirvWordBuffer module = builder_.assemble();
    // The shader's own constructs are counted as they open; the selections the translator adds inside
    // them (guarded accesses, conditional breaks and calls) are counted here, in the finished module.
    if (structured_nesting(module) > kMaxFlowNesting) throwTooDeep();
    return module;
}

void DxbcCompiler::checkCallCycles() {
    // Depth-first over the call graph; a function met again while on the path is recursion, which
    // SPIR-V forbids.
    enum class Mark { None, Active, Done };
    std::unordered_map<uint32_t, Mark> marks;
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (const auto& [root, unused] : calls_) {
        if (marks[root] != Mark::None) continue;
        stack.push_back({root, 0});
        marks[root] = Mark::Active;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const auto it = calls_.find(node);
            if (it == calls_.end() || next >= it->second.size()) {
                marks[node] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const uint32_t callee = it->second[next++];
            const Mark m = marks[callee];
            if (m == Mark::Active) throw dxtr::DxtrError("DxbcCompiler: Recursive call");
            if (m == Mark::None) {
                marks[callee] = Mark::Active;
                stack.push_back({callee, 0});
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Types and constants

uint32_t DxbcCompiler::valueTypeId(DxbcValueType type) {
    const auto t = static_cast<uint32_t>(type);
    if (t < typeIds_.size() && typeIds_[t][0] != 0) return typeIds_[t][0];
    uint32_t id = 0;
    switch (type) {
        case DxbcValueType::U32:
            id = builder_.intTypeId(32, false);
            break;
        case DxbcValueType::S32:
            id = builder_.intTypeId(32, true);
            break;
        case DxbcValueType::U64:
            builder_.requireCapability(spv::CapabilityInt64);
            id = builder_.intTypeId(64, false);
            break;
        case DxbcValueType::S64:
            builder_.requireCapability(spv::CapabilityInt64);
            id = builder_.intTypeId(64, true);
            break;
        case DxbcValueType::F32:
            id = builder_.floatTypeId(32);
            break;
        case DxbcValueType::F64:
            builder_.requireCapability(spv::CapabilityFloat64);
            id = builder_.floatTypeId(64);
            break;
        case DxbcValueType::Bool:
            id = builder_.boolTypeId();
            break;
    }
    if (id == 0) throw dxtr::DxtrError("DxbcCompiler: Invalid scalar type");
    typeIds_[t][0] = id;
    return id;
}

uint32_t DxbcCompiler::vectorType(DxbcValueType type, uint32_t count) {
    const auto t = static_cast<uint32_t>(type);
    if (t < typeIds_.size() && count <= 4) {
        uint32_t& cached = typeIds_[t][count <= 1 ? 0 : count];
        if (cached == 0) {
            const uint32_t scalar = valueTypeId(type);
            cached = count > 1 ? builder_.vectorTypeId(scalar, count) : scalar;
        }
        return cached;
    }
    const uint32_t scalar = valueTypeId(type);
    return count > 1 ? builder_.vectorTypeId(scalar, count) : scalar;
}

uint32_t DxbcCompiler::pointerType(DxbcValueType type, uint32_t count, spv::StorageClass storage) {
    return builder_.pointerTypeId(vectorType(type, count), storage);
}

DxbcValue DxbcCompiler::zeroValue(DxbcValueType type, uint32_t count) {
    uint32_t scalar = 0;
    switch (type) {
        case DxbcValueType::U32:
            scalar = builder_.u32Const(0);
            break;
        case DxbcValueType::S32:
            scalar = builder_.i32Const(0);
            break;
        case DxbcValueType::F32:
            scalar = builder_.f32Const(0.0f);
            break;
        default:
            throw dxtr::DxtrError("DxbcCompiler: Invalid scalar type");
    }
    if (count <= 1) return {type, 1, scalar};
    std::vector<uint32_t> parts(count, scalar);
    return {type, count, builder_.compositeConst(vectorType(type, count), parts)};
}

DxbcValue DxbcCompiler::uintConstantVector(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint8_t mask) {
    const uint32_t values[] = {x, y, z, w};
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i)) ids.push_back(builder_.u32Const(values[i]));
    if (ids.size() == 1) return {DxbcValueType::U32, 1, ids[0]};
    const auto n = static_cast<uint32_t>(ids.size());
    return {DxbcValueType::U32, n, builder_.compositeConst(vectorType(DxbcValueType::U32, n), ids)};
}

DxbcValue DxbcCompiler::floatConstantVector(float x, float y, float z, float w, uint8_t mask) {
    const float values[] = {x, y, z, w};
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i)) ids.push_back(builder_.f32Const(values[i]));
    if (ids.size() == 1) return {DxbcValueType::F32, 1, ids[0]};
    const auto n = static_cast<uint32_t>(ids.size());
    return {DxbcValueType::F32, n, builder_.compositeConst(vectorType(DxbcValueType::F32, n), ids)};
}

uint32_t DxbcCompiler::floatSplat(float value, uint32_t count) {
    const uint32_t scalar = builder_.f32Const(value);
    if (count <= 1) return scalar;
    std::vector<uint32_t> parts(count, scalar);
    return builder_.compositeConst(vectorType(DxbcValueType::F32, count), parts);
}

// ---------------------------------------------------------------------------------------------------------
// Registers

DxbcValuePointer DxbcCompiler::operandPointer(const DxbcOperand& op) {
    // The stencil reference output and the inner coverage input have no member in the operand types.
    const auto raw = static_cast<uint32_t>(op.type);
    if (raw == kOperandStencilRef && stencilRefVar_ != 0) return {DxbcValueType::S32, 1, stencilRefVar_};
    if (raw == kOperandInnerCoverage && innerCoverageVar_ != 0) return {DxbcValueType::U32, 1, innerCoverageVar_};
    switch (op.type) {
        case DxbcOperandType::Temp:
            return tempPointer(op);
        case DxbcOperandType::IndexableTemp:
            return indexableTempPointer(op);
        case DxbcOperandType::ImmediateConstantBuffer:
            return immediateConstantPointer(op);
        case DxbcOperandType::InputThreadId:
            if (threadIdVar_ != 0) return {DxbcValueType::U32, 3, threadIdVar_};
            break;
        case DxbcOperandType::InputThreadGroupId:
            if (threadGroupIdVar_ != 0) return {DxbcValueType::U32, 3, threadGroupIdVar_};
            break;
        case DxbcOperandType::InputThreadIdInGroup:
            if (threadIdInGroupVar_ != 0) return {DxbcValueType::U32, 3, threadIdInGroupVar_};
            break;
        case DxbcOperandType::InputThreadIndexInGroup:
            if (threadIndexInGroupVar_ != 0) return {DxbcValueType::U32, 1, threadIndexInGroupVar_};
            break;
        case DxbcOperandType::Input:
        case DxbcOperandType::InputControlPoint:
        case DxbcOperandType::OutputControlPoint:
        case DxbcOperandType::InputPatchConstant:
            return inputPointer(op);
        case DxbcOperandType::Output:
            return outputPointer(op);
        case DxbcOperandType::InputPrimitiveId:
            if (primitiveIdVar_ != 0) return {DxbcValueType::U32, 1, primitiveIdVar_};
            break;
        case DxbcOperandType::OutputDepth:
        case DxbcOperandType::OutputDepthGe:
        case DxbcOperandType::OutputDepthLe:
            if (depthVar_ != 0) return {DxbcValueType::F32, 1, depthVar_};
            break;
        case DxbcOperandType::OutputCoverageMask:
        case DxbcOperandType::InputCoverageMask: {
            const bool out = op.type == DxbcOperandType::OutputCoverageMask;
            const uint32_t var = out ? coverageOutVar_ : coverageInVar_;
            if (var == 0) break;
            const uint32_t indices[] = {builder_.u32Const(0)};
            return {DxbcValueType::U32, 1,
                    builder_.opAccessChain(
                        pointerType(DxbcValueType::U32, 1, out ? spv::StorageClassOutput : spv::StorageClassInput), var,
                        indices)};
        }
        case DxbcOperandType::OutputControlPointId:
            if (controlPointIdVar_ != 0) return {DxbcValueType::U32, 1, controlPointIdVar_};
            break;
        case DxbcOperandType::InputForkInstanceId:
        case DxbcOperandType::InputJoinInstanceId: {
            std::vector<DxbcHullPhase>& list = phase_ == DxbcHullPhaseKind::Fork ? forkPhases_ : joinPhases_;
            if (phaseIndex_ < list.size() && list[phaseIndex_].instanceIdVar != 0)
                return {DxbcValueType::U32, 1, list[phaseIndex_].instanceIdVar};
            break;
        }
        case DxbcOperandType::InputDomainPoint:
            if (domainPointVar_ != 0) return {DxbcValueType::F32, 3, domainPointVar_};
            break;
        case DxbcOperandType::InputGsInstanceId:
            if (gsInstanceIdVar_ != 0) return {DxbcValueType::U32, 1, gsInstanceIdVar_};
            break;
        default:
            break;
    }
    // Undeclared system values and the registers of other stages have no variable.
    throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", op.type));
}

DxbcValuePointer DxbcCompiler::tempPointer(const DxbcOperand& op) {
    const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
    if (temps_.size() < index + 1) temps_.resize(index + 1, 0);
    if (temps_[index] == 0) {
        temps_[index] = builder_.declareVariable(pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate),
                                                 spv::StorageClassPrivate);
        builder_.debugName(temps_[index], composeText("r", index));
    }
    return {DxbcValueType::F32, 4, temps_[index]};
}

DxbcValuePointer DxbcCompiler::indexableTempPointer(const DxbcOperand& op) {
    const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
    if (index >= indexableTemps_.size() || indexableTemps_[index].varId == 0) out_of_range();
    const DxbcIndexableTempSlot& slot = indexableTemps_[index];
    const uint32_t count = std::max(slot.components, 1u);
    const DxbcValue element = indexValue(op.idx[1]);
    const uint32_t indices[] = {element.id};
    if (slot.length == 0) return {DxbcValueType::F32, count, slot.varId};
    return {
        DxbcValueType::F32, count,
        builder_.opAccessChain(pointerType(DxbcValueType::F32, count, spv::StorageClassPrivate), slot.varId, indices)};
}

DxbcValuePointer DxbcCompiler::immediateConstantPointer(const DxbcOperand& op) {
    const DxbcValue index = indexValue(op.idx[0]);
    const uint32_t n = icbComponents_;
    if (icbVarId_ != 0) {
        const uint32_t u32 = valueTypeId(DxbcValueType::U32);
        const uint32_t asUnsigned = index.type == DxbcValueType::U32 ? index.id : builder_.opBitcast(u32, index.id);
        const uint32_t clamped = builder_.opUMin(u32, asUnsigned, builder_.u32Const(icbRows_));
        const uint32_t indices[] = {clamped};
        return {
            DxbcValueType::U32, n,
            builder_.opAccessChain(pointerType(DxbcValueType::U32, n, spv::StorageClassPrivate), icbVarId_, indices)};
    }
    if (constantBuffers_[14].varId == 0) throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer not defined");
    const uint32_t indices[] = {builder_.i32Const(0), index.id};
    return {DxbcValueType::F32, n,
            builder_.opAccessChain(pointerType(DxbcValueType::F32, n, spv::StorageClassUniform),
                                   constantBuffers_[14].varId, indices)};
}

DxbcValue DxbcCompiler::indexValue(const DxbcOperandIndex& index) {
    if (index.relReg == nullptr) return {DxbcValueType::S32, 1, builder_.i32Const(index.offset)};
    DxbcValue v = loadSource(*index.relReg, 0x1);
    if (index.offset != 0) {
        const uint32_t offset = v.type == DxbcValueType::U32 ? builder_.u32Const(static_cast<uint32_t>(index.offset))
                                                             : builder_.i32Const(index.offset);
        v.id = builder_.opIAdd(vectorType(v), v.id, offset);
    }
    return v;
}

DxbcValue DxbcCompiler::loadRegister(const DxbcOperand& op) {
    const DxbcIndexRange* range = nullptr;
    const DxbcOperandIndex* last = nullptr;
    if (op.indexDim > 0 && op.indexDim <= 3 && op.idx[op.indexDim - 1].relReg != nullptr) {
        last = &op.idx[op.indexDim - 1];
        const auto offset = static_cast<uint32_t>(last->offset);
        for (const DxbcIndexRange& r : indexRanges_)
            if (r.type == op.type && offset >= r.first && offset - r.first < r.count) range = &r;
    }
    if (last == nullptr || (op.type != DxbcOperandType::IndexableTemp && range == nullptr)) {
        const DxbcValuePointer p = operandPointer(op);
        DxbcValue v{p.type, p.count, builder_.opLoad(vectorType(p.type, p.count), p.id)};
        if (op.type == DxbcOperandType::ImmediateConstantBuffer && v.count < 4) {
            const DxbcValue zero = zeroValue(v.type, 4 - v.count);
            const uint32_t parts[] = {v.id, zero.id};
            v = {v.type, 4, builder_.opCompositeConstruct(vectorType(v.type, 4), parts)};
        }
        return v;
    }
    // A relative read outside its array or range reads zeros, never another register's memory.
    const DxbcValue i = indexValue(*last);
    uint32_t tested = i.id;
    uint32_t bound = 0;
    if (op.type == DxbcOperandType::IndexableTemp) {
        const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
        if (index >= indexableTemps_.size() || indexableTemps_[index].varId == 0) out_of_range();
        bound = builder_.u32Const(indexableTemps_[index].length);
    } else {
        const uint32_t first = i.type == DxbcValueType::U32 ? builder_.u32Const(range->first)
                                                            : builder_.i32Const(static_cast<int32_t>(range->first));
        tested = builder_.opISub(vectorType(i), i.id, first);
        bound = builder_.u32Const(range->count);
    }
    const uint32_t c = builder_.opULessThan(builder_.boolTypeId(), tested, bound);
    const uint32_t in = builder_.takeId();
    const uint32_t out = builder_.takeId();
    const uint32_t merge = builder_.takeId();
    builder_.opSelectionMerge(merge, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(c, in, out);
    builder_.opLabel(in);
    const DxbcValuePointer p = operandPointer(op);
    const uint32_t loaded = builder_.opLoad(vectorType(p.type, p.count), p.id);
    builder_.opBranch(merge);
    builder_.opLabel(out);
    const DxbcValue zero = zeroValue(p.type, p.count);
    builder_.opBranch(merge);
    builder_.opLabel(merge);
    const SpirvPhiLabel incoming[] = {{loaded, in}, {zero.id, out}};
    return {p.type, p.count, builder_.opPhi(vectorType(p.type, p.count), incoming)};
}

DxbcValue DxbcCompiler::loadConstantBufferComponents(const DxbcOperand& op, uint8_t mask) {
    const uint32_t index = register_index(op.idx[0].offset, 16);
    const DxbcConstantBufferSlot& slot = constantBuffers_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Constant buffer not declared: cb", index));
    const DxbcValue element = indexValue(op.idx[1]);
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    const uint32_t chain[] = {builder_.i32Const(0), element.id};
    const uint32_t vec =
        builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassUniform), slot.varId, chain);
    std::array<uint32_t, 4> loaded = {};
    std::array<uint32_t, 4> parts = {};
    uint32_t partCount = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        const uint32_t component = (op.swizzle >> (2 * i)) & 3;
        if (loaded[component] == 0) {
            const uint32_t idx[] = {builder_.u32Const(component)};
            loaded[component] = builder_.opLoad(
                f32, builder_.opAccessChain(builder_.pointerTypeId(f32, spv::StorageClassUniform), vec, idx));
        }
        parts[partCount++] = loaded[component];
    }
    if (partCount == 0) throw dxtr::DxtrError("DxbcCompiler: Empty read mask");
    DxbcValue v = partCount == 1 ? DxbcValue{DxbcValueType::F32, 1, parts[0]}
                                 : DxbcValue{DxbcValueType::F32, partCount,
                                             builder_.opCompositeConstruct(vectorType(DxbcValueType::F32, partCount),
                                                                           std::span(parts.data(), partCount))};
    if (op.valueType != DxbcValueType::F32) v = bitcast(v, op.valueType);
    if (op.modifiers.abs()) v = absoluteValue(v);
    if (op.modifiers.neg()) v = negateValue(v);
    return v;
}

void DxbcCompiler::storeMasked(const DxbcValuePointer& ptr, DxbcValue value, uint8_t mask) {
    if (value.type != ptr.type) value = bitcast(value, ptr.type);
    // A value of fewer components than the mask names (a double conversion into four floats) writes the
    // first of them, as many as it has.
    if (value.count > 1 && popcount(mask) > value.count) {
        uint8_t kept = 0;
        for (uint32_t bit = 0, taken = 0; bit < 4 && taken < value.count; ++bit)
            if (mask & (1u << bit)) {
                kept |= static_cast<uint8_t>(1u << bit);
                ++taken;
            }
        mask = kept;
    }
    const uint32_t n = popcount(mask);
    if (value.count == 1 && n > 1) {
        std::vector<uint32_t> parts(n, value.id);
        value = {value.type, n, builder_.opCompositeConstruct(vectorType(value.type, n), parts)};
    }
    if (ptr.count == n) {
        builder_.opStore(ptr.id, value.id);
        return;
    }
    const DxbcValue current{ptr.type, ptr.count, builder_.opLoad(vectorType(ptr.type, ptr.count), ptr.id)};
    builder_.opStore(ptr.id, mergeMasked(current, value, mask).id);
}

DxbcValue DxbcCompiler::mergeMasked(const DxbcValue& dst, const DxbcValue& src, uint8_t mask) {
    if (mask == 0) return dst;
    if (dst.count == 1) return (mask & 1) ? src : dst;
    if (src.count == 1) {
        const uint32_t at[] = {static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(mask)))};
        return {dst.type, dst.count, builder_.opCompositeInsert(vectorType(dst), src.id, dst.id, at)};
    }
    std::array<uint32_t, 4> selectors = {};
    uint32_t next = 0;
    for (uint32_t k = 0; k < dst.count && k < 4; ++k) selectors[k] = (mask & (1u << k)) ? dst.count + next++ : k;
    return {dst.type, dst.count,
            builder_.opVectorShuffle(vectorType(dst), dst.id, src.id,
                                     std::span(selectors.data(), std::min(dst.count, 4u)))};
}

DxbcValue DxbcCompiler::absoluteValue(DxbcValue v) {
    if (v.type == DxbcValueType::F32 || v.type == DxbcValueType::F64) {
        v.id = builder_.opFAbs(vectorType(v), v.id);
    } else if (v.type == DxbcValueType::S32 || v.type == DxbcValueType::S64) {
        v.id = builder_.opSAbs(vectorType(v), v.id);
    } else {
        warn("DxbcCompiler: Cannot get absolute value for given type");
    }
    return v;
}

DxbcValue DxbcCompiler::negateValue(DxbcValue v) {
    if (v.type == DxbcValueType::F32 || v.type == DxbcValueType::F64) {
        v.id = builder_.opFNegate(vectorType(v), v.id);
    } else if (v.type == DxbcValueType::S32 || v.type == DxbcValueType::S64) {
        v.id = builder_.opSNegate(vectorType(v), v.id);
    } else {
        warn("DxbcCompiler: Cannot negate given type");
    }
    return v;
}

DxbcValue DxbcCompiler::bitcast(DxbcValue v, DxbcValueType type) {
    if (v.type == type) return v;
    uint32_t count = v.count;
    if (is64(v.type) && !is64(type)) count *= 2;
    if (!is64(v.type) && is64(type)) count /= 2;
    if (count == 0) throw dxtr::DxtrError("DxbcCompiler: Invalid component count for a 64-bit value");
    return {type, count, builder_.opBitcast(vectorType(type, count), v.id)};
}

DxbcValue DxbcCompiler::extract(const DxbcValue& v, uint32_t component) {
    if (v.count == 1) return v;
    const uint32_t at[] = {component};
    return {v.type, 1, builder_.opCompositeExtract(valueTypeId(v.type), v.id, at)};
}

DxbcValue DxbcCompiler::compose(DxbcValueType type, const std::vector<uint32_t>& ids) {
    const auto n = static_cast<uint32_t>(ids.size());
    if (n == 1) return {type, 1, ids[0]};
    return {type, n, builder_.opCompositeConstruct(vectorType(type, n), ids)};
}

DxbcValue DxbcCompiler::swizzleValue(DxbcValue v, uint8_t swizzle, uint8_t mask) {
    const uint32_t n = popcount(mask);
    if (v.count == 1) {
        if (n <= 1) return v;
        const std::array<uint32_t, 4> parts = {v.id, v.id, v.id, v.id};
        return {v.type, n, builder_.opCompositeConstruct(vectorType(v.type, n), std::span(parts.data(), n))};
    }
    std::array<uint32_t, 4> indices = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i)) indices[count++] = (swizzle >> (2 * i)) & 3;
    bool identity = count == v.count;
    for (uint32_t i = 0; identity && i < count; ++i) identity = indices[i] == i;
    if (identity) return v;
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= v.count) throw dxtr::DxtrError("DxbcCompiler: Swizzle selects a missing component");
    if (count == 0) return v;
    if (count == 1) return extract(v, indices[0]);
    return {v.type, n, builder_.opVectorShuffle(vectorType(v.type, n), v.id, v.id, std::span(indices.data(), count))};
}

DxbcValue DxbcCompiler::loadSource(const DxbcOperand& op, uint8_t mask) {
    if (op.type == DxbcOperandType::Imm32 || op.type == DxbcOperandType::Imm64) {
        DxbcValue v;
        if (op.componentCount == 2) {
            v = uintConstantVector(op.imm[0], op.imm[1], op.imm[2], op.imm[3], mask);
        } else if (op.componentCount == 1) {
            v = {DxbcValueType::U32, 1, builder_.u32Const(op.imm[0])};
            v = swizzleValue(v, 0, mask);
        } else {
            throw dxtr::DxtrError("DxbcCompiler: Invalid component count for immediate operand");
        }
        if (op.valueType != DxbcValueType::U32) v = bitcast(v, op.valueType);
        return v;
    }
    if (op.type == DxbcOperandType::ConstantBuffer) return loadConstantBufferComponents(op, mask);
    DxbcValue v = swizzleValue(loadRegister(op), op.swizzle, mask);
    if (v.type != op.valueType) v = bitcast(v, op.valueType);
    if (op.modifiers.abs()) v = absoluteValue(v);
    if (op.modifiers.neg()) v = negateValue(v);
    return v;
}

void DxbcCompiler::storeDestination(const DxbcOperand& op, DxbcValue value) {
    switch (op.type) {
        case DxbcOperandType::Null:
            return;
        case DxbcOperandType::Temp:
        case DxbcOperandType::IndexableTemp:
        case DxbcOperandType::Output:
        case DxbcOperandType::OutputDepth:
        case DxbcOperandType::OutputDepthGe:
        case DxbcOperandType::OutputDepthLe:
        case DxbcOperandType::OutputCoverageMask:
        case DxbcOperandType::OutputControlPoint:
            break;
        default:
            if (static_cast<uint32_t>(op.type) == kOperandStencilRef) break;
            // Inputs, constants and resources are read-only: their variables cannot be stored to.
            throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid destination operand type: ", op.type));
    }
    if (op.type == DxbcOperandType::IndexableTemp && op.idx[1].relReg != nullptr) {
        const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
        if (index >= indexableTemps_.size() || indexableTemps_[index].varId == 0) out_of_range();
        const DxbcIndexableTempSlot& slot = indexableTemps_[index];
        const DxbcValue element = indexValue(op.idx[1]);
        const uint32_t c = builder_.opULessThan(builder_.boolTypeId(), element.id, builder_.u32Const(slot.length));
        const uint32_t store = builder_.takeId();
        const uint32_t end = builder_.takeId();
        builder_.opSelectionMerge(end, spv::SelectionControlMaskNone);
        builder_.opBranchConditional(c, store, end);
        builder_.opLabel(store);
        const uint32_t count = std::max(slot.components, 1u);
        const uint32_t indices[] = {element.id};
        const uint32_t p = builder_.opAccessChain(pointerType(DxbcValueType::F32, count, spv::StorageClassPrivate),
                                                  slot.varId, indices);
        storeMasked({DxbcValueType::F32, count, p}, value, op.mask);
        builder_.opBranch(end);
        builder_.opLabel(end);
        return;
    }
    const DxbcValuePointer p = operandPointer(op);
    // An indexable temporary narrower than the written mask keeps only its own components.
    uint8_t mask = op.mask;
    if (p.count < 4) mask &= static_cast<uint8_t>((1u << p.count) - 1);
    if (mask != op.mask && value.count > 1) {
        std::vector<uint32_t> keep;
        uint32_t packed = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(op.mask & (1u << i))) continue;
            if (mask & (1u << i)) keep.push_back(extract(value, packed).id);
            ++packed;
        }
        if (keep.empty()) return;
        value = compose(value.type, keep);
    }
    if (mask == 0) return;
    storeMasked(p, value, mask);
}

DxbcValue DxbcCompiler::saturate(DxbcValue v, bool enabled) {
    if (!enabled) return v;
    if (v.type == DxbcValueType::F32) {
        v.id = builder_.opNClamp(vectorType(v), v.id, floatSplat(0.0f, v.count), floatSplat(1.0f, v.count));
    } else if (v.type == DxbcValueType::F64) {
        uint32_t lo = builder_.f64Const(0.0);
        uint32_t hi = builder_.f64Const(1.0);
        if (v.count > 1) {
            const uint32_t t = vectorType(DxbcValueType::F64, v.count);
            std::vector<uint32_t> zeros(v.count, lo), ones(v.count, hi);
            lo = builder_.compositeConst(t, zeros);
            hi = builder_.compositeConst(t, ones);
        }
        v.id = builder_.opNClamp(vectorType(v), v.id, lo, hi);
    }
    return v;
}

// ---------------------------------------------------------------------------------------------------------
// Buffers and images

DxbcTextureSlot& DxbcCompiler::textureSlot(uint32_t index) {
    if (index >= textures_.size()) out_of_range();
    DxbcTextureSlot& slot = textures_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Resource not declared: t", index));
    return slot;
}

DxbcUavSlot& DxbcCompiler::uavSlot(uint32_t index) {
    if (index >= uavs_.size()) out_of_range();
    DxbcUavSlot& slot = uavs_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: UAV not declared: u", index));
    return slot;
}

DxbcSamplerSlot& DxbcCompiler::samplerSlot(uint32_t index) {
    if (index >= samplers_.size()) out_of_range();
    DxbcSamplerSlot& slot = samplers_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Sampler not declared: s", index));
    return slot;
}

uint32_t DxbcCompiler::loadImage(uint32_t typeId, uint32_t varId) { return builder_.opLoad(typeId, varId); }

DxbcBufferDescription DxbcCompiler::describeBuffer(const DxbcOperand& op) {
    DxbcBufferDescription d;
    const auto index = static_cast<uint32_t>(op.idx[0].offset);
    switch (op.type) {
        case DxbcOperandType::ThreadGroupSharedMemory: {
            if (index >= sharedMemory_.size() || sharedMemory_[index].varId == 0) out_of_range();
            const DxbcSharedMemorySlot& s = sharedMemory_[index];
            d.shape = {spv::DimBuffer, 0, 0, 0, 0x7FFFFFFF};
            d.valueType = DxbcValueType::U32;
            d.kind = s.kind;
            d.typeId = builder_.pointerTypeId(valueTypeId(DxbcValueType::U32), spv::StorageClassWorkgroup);
            d.varId = s.varId;
            d.stride = s.stride;
            d.coherence = spv::ScopeInvocation;
            d.sharedMemory = true;
            return d;
        }
        case DxbcOperandType::UnorderedAccessView: {
            const DxbcUavSlot& s = uavSlot(index);
            d.shape = s.shape;
            d.valueType = s.valueType;
            d.kind = s.kind;
            d.typeId = s.imageTypeId;
            d.varId = s.varId;
            d.stride = s.stride;
            d.coherence = s.coherence;
            d.storageBuffer = s.storageBuffer;
            return d;
        }
        case DxbcOperandType::Resource: {
            const DxbcTextureSlot& s = textureSlot(index);
            d.shape = s.shape;
            d.valueType = s.valueType;
            d.kind = s.kind;
            d.typeId = s.imageTypeId;
            d.varId = s.varId;
            d.stride = s.stride;
            d.storageBuffer = s.storageBuffer;
            return d;
        }
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid operand type for buffer: ", op.type));
    }
}

DxbcValuePointer DxbcCompiler::elementPointer(const DxbcOperand& buffer, const DxbcOperand& address) {
    const DxbcBufferDescription info = describeBuffer(buffer);
    const uint32_t s32 = valueTypeId(DxbcValueType::S32);
    uint32_t coordinate = 0;
    switch (info.kind) {
        case DxbcResourceKind::Raw: {
            const DxbcValue a = bitcast(loadSource(address, 0x1), DxbcValueType::S32);
            coordinate = builder_.opShiftRightLogical(s32, a.id, builder_.i32Const(2));
            break;
        }
        case DxbcResourceKind::Structured: {
            const DxbcValue a = bitcast(loadSource(address, 0x3), DxbcValueType::S32);
            const uint32_t structure = extract(a, 0).id;
            const uint32_t offset = a.count > 1 ? extract(a, 1).id : structure;
            coordinate = builder_.opIAdd(
                s32, builder_.opIMul(s32, structure, builder_.i32Const(static_cast<int32_t>(info.stride / 4))),
                builder_.opShiftRightLogical(s32, offset, builder_.i32Const(2)));
            break;
        }
        case DxbcResourceKind::Typed: {
            if (info.sharedMemory) throw dxtr::DxtrError("DxbcCompiler: TGSM cannot be typed");
            coordinate = fitCoordinates(loadSource(address, 0xF), info.shape).id;
            break;
        }
        default:
            throw dxtr::DxtrError("DxbcCompiler: Unhandled resource type");
    }
    const uint32_t valueType = valueTypeId(info.valueType);
    if (info.sharedMemory) {
        const uint32_t idx[] = {coordinate};
        return {info.valueType, 1,
                builder_.opAccessChain(builder_.pointerTypeId(valueType, spv::StorageClassWorkgroup), info.varId, idx)};
    }
    if (info.storageBuffer) {
        const uint32_t idx[] = {builder_.u32Const(0), coordinate};
        return {
            info.valueType, 1,
            builder_.opAccessChain(builder_.pointerTypeId(valueType, spv::StorageClassStorageBuffer), info.varId, idx)};
    }
    return {info.valueType, 1,
            builder_.opImageTexelPointer(builder_.pointerTypeId(valueType, spv::StorageClassImage), info.varId,
                                         coordinate, builder_.u32Const(0))};
}

namespace {

// A cube's size has two components; its coordinates have three.
uint32_t layer_dims(const DxbcImageShape& shape, bool cubeAsThree) {
    const uint32_t n = shape.dim == spv::DimCube && !cubeAsThree ? 2 : coordinate_dims(shape.dim);
    return n + shape.arrayed;
}

}  // namespace

DxbcValue DxbcCompiler::queryImageSize(const DxbcOperand& resource, const DxbcValue& lod) {
    const DxbcBufferDescription info = describeBuffer(resource);
    const uint32_t n = layer_dims(info.shape, false);
    const uint32_t type = vectorType(DxbcValueType::U32, n);
    const uint32_t image = loadImage(info.typeId, info.varId);
    if (info.shape.multisampled || info.shape.sampled != 1 || info.shape.dim == spv::DimBuffer)
        return {DxbcValueType::U32, n, builder_.opImageQuerySize(type, image)};
    return {DxbcValueType::U32, n, builder_.opImageQuerySizeLod(type, image, lod.id)};
}

DxbcValue DxbcCompiler::fitCoordinates(DxbcValue coord, const DxbcImageShape& shape) {
    const uint32_t n = layer_dims(shape, true);
    if (coord.count == n) return coord;
    return swizzleValue(coord, kIdentitySwizzle, static_cast<uint8_t>((1u << n) - 1));
}

DxbcValue DxbcCompiler::sampleCount(const DxbcOperand& op) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    if (op.type == DxbcOperandType::Rasterizer) {
        if (pushConstantVar_ == 0) {
            const uint32_t members[] = {u32};
            const uint32_t st = builder_.freshStructTypeId(members);
            builder_.annotate(st, spv::DecorationBlock);
            builder_.annotateMemberOffset(st, 0, 0);
            builder_.debugName(st, "pc_t");
            builder_.debugMemberName(st, 0, "RasterizerSampleCount");
            pushConstantVar_ = builder_.declareVariable(builder_.pointerTypeId(st, spv::StorageClassPushConstant),
                                                        spv::StorageClassPushConstant);
            builder_.debugName(pushConstantVar_, "pc");
        }
        const uint32_t idx[] = {builder_.u32Const(0)};
        const uint32_t p =
            builder_.opAccessChain(builder_.pointerTypeId(u32, spv::StorageClassPushConstant), pushConstantVar_, idx);
        return {DxbcValueType::U32, 1, builder_.opLoad(u32, p)};
    }
    const DxbcBufferDescription info = describeBuffer(op);
    if (info.sharedMemory || info.storageBuffer)
        throw dxtr::DxtrError("DxbcCompiler: Typed access to a raw or structured resource");
    if (info.shape.multisampled)
        return {DxbcValueType::U32, 1, builder_.opImageQuerySamples(u32, loadImage(info.typeId, info.varId))};
    return {DxbcValueType::U32, 1, builder_.u32Const(1)};
}

uint32_t DxbcCompiler::declareSamplePositions() {
    if (samplePositionsVar_ != 0) return samplePositionsVar_;
    static constexpr float kPositions[32][2] = {{0, 0},
                                                {0, 0},
                                                {0.25f, 0.25f},
                                                {-0.25f, -0.25f},
                                                {-0.125f, -0.375f},
                                                {0.375f, -0.125f},
                                                {-0.375f, 0.125f},
                                                {0.125f, 0.375f},
                                                {0.0625f, -0.1875f},
                                                {-0.0625f, 0.1875f},
                                                {0.3125f, 0.0625f},
                                                {-0.1875f, -0.3125f},
                                                {-0.3125f, 0.3125f},
                                                {-0.4375f, -0.0625f},
                                                {0.1875f, 0.4375f},
                                                {0.4375f, -0.4375f},
                                                {0.0625f, 0.0625f},
                                                {-0.0625f, -0.1875f},
                                                {-0.1875f, 0.125f},
                                                {0.25f, -0.0625f},
                                                {-0.3125f, -0.125f},
                                                {0.125f, 0.3125f},
                                                {0.3125f, 0.1875f},
                                                {0.1875f, -0.3125f},
                                                {-0.125f, 0.375f},
                                                {0, -0.4375f},
                                                {-0.25f, -0.375f},
                                                {-0.375f, 0.25f},
                                                {-0.5f, 0},
                                                {0.4375f, -0.25f},
                                                {0.375f, 0.4375f},
                                                {-0.4375f, -0.5f}};
    const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
    std::vector<uint32_t> entries;
    for (const auto& p : kPositions) entries.push_back(builder_.f32PairConst(p[0], p[1]));
    const uint32_t arrayType = builder_.arrayTypeId(vec2, builder_.u32Const(32));
    const uint32_t init = builder_.compositeConst(arrayType, entries);
    samplePositionsVar_ = builder_.declareVariable(builder_.pointerTypeId(arrayType, spv::StorageClassPrivate),
                                                   spv::StorageClassPrivate, init);
    builder_.debugName(samplePositionsVar_, "g_sample_pos");
    builder_.annotate(samplePositionsVar_, spv::DecorationNonWritable);
    return samplePositionsVar_;
}

void DxbcCompiler::trackUavAccess(uint64_t readMask, uint64_t writeMask) {
    if (!input_.options.automaticUavBarriers || type_ != DxbcProgramType::ComputeShader) return;
    const uint64_t candidates =
        (readMask | writeMask) != 0 ? (pendingReads_ & pendingWrites_) : (pendingReads_ | pendingWrites_);
    bool needed = (pendingReads_ & pendingWrites_) != 0;
    for (uint32_t i = 0; !needed && i < 64; ++i)
        if ((candidates >> i) & 1) {
            const uint32_t access = analysis_->uavs[i].access;
            needed = (access & kAccessRead) && (access & kAccessWrite);
        }
    if (needed && blocks_.empty() && topLevelUniform_) {
        builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup),
                                  builder_.u32Const(globallyCoherentUav_ ? spv::ScopeQueueFamily : spv::ScopeWorkgroup),
                                  builder_.u32Const(0x6948));
        pendingReads_ = 0;
        pendingWrites_ = 0;
    }
    pendingReads_ |= readMask;
    pendingWrites_ |= writeMask;
}

// ---------------------------------------------------------------------------------------------------------
// Declarations

namespace {

uint32_t binding_base(DxbcProgramType type) { return 160 * static_cast<uint32_t>(type); }
uint32_t uav_binding(DxbcProgramType type, uint32_t n) {
    return (type == DxbcProgramType::ComputeShader ? 1088 : 960) + n;
}
uint32_t counter_binding(DxbcProgramType type, uint32_t n) {
    return (type == DxbcProgramType::ComputeShader ? 1152 : 1024) + n;
}

}  // namespace

void DxbcCompiler::bind(uint32_t varId, uint32_t binding) {
    builder_.annotate(varId, spv::DecorationDescriptorSet, 0);
    builder_.annotate(varId, spv::DecorationBinding, binding);
}

uint32_t DxbcCompiler::declareBuiltIn(uint32_t typeId, spv::StorageClass storage, spv::BuiltIn builtIn,
                                      const char* name) {
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(typeId, storage), storage);
    builder_.debugName(var, name);
    builder_.annotate(var, spv::DecorationBuiltIn, builtIn);
    return var;
}

void DxbcCompiler::handleDeclaration(const DxbcInstruction& ins) {
    const auto bitsOf = [&](uint32_t first, uint32_t count) { return (ins.controls >> first) & ((1u << count) - 1); };
    const auto immediate = [&](uint32_t i) { return i < ins.immCount ? ins.imm[i].u32() : 0u; };
    switch (ins.op) {
        case DxbcOpcode::DclResource:
        case DxbcOpcode::DclUavTyped:
            declareTypedResource(ins);
            break;
        case DxbcOpcode::DclConstantBuffer: {
            const DxbcOperand& op = ins.dst[0];
            const uint32_t index = register_index(op.idx[0].offset, 16);
            const uint32_t size = (ins.controls & (1u << 11)) ? 4096 : static_cast<uint32_t>(op.idx[1].offset);
            // Direct3D's constant buffers hold 1 to 4,096 registers; no array type has length 0.
            if (size == 0 || size > 4096)
                throw dxtr::DxtrError(composeText("DxbcCompiler: Constant buffer of ", size, " registers"));
            declareConstantBuffer(index, size, 4, composeText("cb", index));
            break;
        }
        case DxbcOpcode::DclSampler:
            declareSampler(ins);
            break;
        case DxbcOpcode::DclResourceRaw:
        case DxbcOpcode::DclResourceStructured:
        case DxbcOpcode::DclUavRaw:
        case DxbcOpcode::DclUavStructured:
            declareBufferResource(ins);
            break;
        case DxbcOpcode::DclThreadGroupSharedMemoryRaw:
        case DxbcOpcode::DclThreadGroupSharedMemoryStructured:
            requireStage(ins, DxbcProgramType::ComputeShader);
            declareSharedMemory(ins);
            break;
        case DxbcOpcode::DclIndexableTemp:
            declareIndexableTemp(ins);
            break;
        case DxbcOpcode::DclInput:
        case DxbcOpcode::DclInputSgv:
        case DxbcOpcode::DclInputSiv:
        case DxbcOpcode::DclInputPs:
        case DxbcOpcode::DclInputPsSgv:
        case DxbcOpcode::DclInputPsSiv:
        case DxbcOpcode::DclOutput:
        case DxbcOpcode::DclOutputSgv:
        case DxbcOpcode::DclOutputSiv:
            declareSpecialRegister(ins);
            break;
        case DxbcOpcode::DclTemps:
            break;
        case DxbcOpcode::DclIndexRange: {
            const DxbcOperand& op = ins.dst[0];
            const uint32_t last = op.indexDim > 0 && op.indexDim <= 3 ? op.indexDim - 1 : 0;
            indexRanges_.push_back({op.type, static_cast<uint32_t>(op.idx[last].offset), immediate(0)});
            break;
        }
        case DxbcOpcode::DclGlobalFlags:
            if (bitsOf(11, 1)) preciseByDefault_ = false;
            // Early depth tests mean nothing to the other stages, whose models have no such mode.
            if (bitsOf(13, 1) && type_ == DxbcProgramType::PixelShader)
                builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeEarlyFragmentTests);
            break;
        case DxbcOpcode::DclThreadGroup:
            requireStage(ins, DxbcProgramType::ComputeShader);
            // A group needs at least one thread in each dimension, and one size.
            if (threadGroup_[0] != 0) throw dxtr::DxtrError("DxbcCompiler: Thread group declared twice");
            threadGroup_[0] = immediate(0);
            threadGroup_[1] = immediate(1);
            threadGroup_[2] = immediate(2);
            if (threadGroup_[0] == 0 || threadGroup_[1] == 0 || threadGroup_[2] == 0)
                throw dxtr::DxtrError("DxbcCompiler: Thread group of no threads");
            builder_.declareExecutionModeLocalSize(entryPointId_, threadGroup_[0], threadGroup_[1], threadGroup_[2]);
            break;
        default:
            handleStageDeclaration(ins);
            break;
    }
}

void DxbcCompiler::declareConstantBuffer(uint32_t index, uint32_t size, uint32_t components, const std::string& name) {
    const uint32_t element = vectorType(DxbcValueType::F32, components);
    const uint32_t arrayType = builder_.freshArrayTypeId(element, builder_.u32Const(size));
    builder_.annotate(arrayType, spv::DecorationArrayStride, 4 * components);
    const uint32_t members[] = {arrayType};
    const uint32_t structType = builder_.freshStructTypeId(members);
    builder_.annotate(structType, spv::DecorationBlock);
    builder_.annotateMemberOffset(structType, 0, 0);
    builder_.debugName(structType, composeText(name, "_t"));
    builder_.debugMemberName(structType, 0, "m");
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(structType, spv::StorageClassUniform),
                                                  spv::StorageClassUniform);
    builder_.debugName(var, name);
    bind(var, binding_base(type_) + index);
    constantBuffers_[index] = {var, size};
}

void DxbcCompiler::declareSampler(const DxbcInstruction& ins) {
    const uint32_t index = register_index(ins.dst[0].idx[0].offset, 16);
    const uint32_t type = builder_.samplerTypeId();
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassUniformConstant),
                                                  spv::StorageClassUniformConstant);
    builder_.debugName(var, composeText("s", index));
    bind(var, binding_base(type_) + 16 + index);
    samplers_[index] = {var, type};
}

uint32_t DxbcCompiler::uavCoherence(uint32_t index, uint32_t controls) {
    const uint32_t access = analysis_->uavs[index].access;
    const bool globallyCoherent = (controls >> 16) & 1;
    const bool rasterizerOrdered = (controls >> 17) & 1;
    if (rasterizerOrdered && (access & kAccessWrite)) {
        globallyCoherentUav_ = true;
        rasterizerOrderedUav_ = true;
        return spv::ScopeQueueFamily;
    }
    if (access != (kAccessRead | kAccessWrite)) return 0;
    if (globallyCoherent) {
        globallyCoherentUav_ = true;
        return spv::ScopeQueueFamily;
    }
    return type_ == DxbcProgramType::ComputeShader ? spv::ScopeInvocation : 0;
}

void DxbcCompiler::declareTypedResource(const DxbcInstruction& ins) {
    const DxbcOperand& op = ins.dst[0];
    const bool isUav = ins.op == DxbcOpcode::DclUavTyped;
    const uint32_t index = register_index(op.idx[0].offset, isUav ? 64 : 128);
    if (isUav) {
        if (input_.options.readStorageWithoutFormat)
            builder_.requireCapability(spv::CapabilityStorageImageReadWithoutFormat);
        builder_.requireCapability(spv::CapabilityStorageImageWriteWithoutFormat);
    }
    const uint32_t returnTypes = ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const auto returnType = static_cast<DxbcResourceReturnType>(returnTypes & 0xF);
    DxbcValueType valueType = DxbcValueType::F32;
    switch (returnType) {
        case DxbcResourceReturnType::Sint:
            valueType = DxbcValueType::S32;
            break;
        case DxbcResourceReturnType::Uint:
        case DxbcResourceReturnType::Mixed:
            valueType = DxbcValueType::U32;
            break;
        case DxbcResourceReturnType::Unorm:
        case DxbcResourceReturnType::Snorm:
        case DxbcResourceReturnType::Float:
            valueType = DxbcValueType::F32;
            break;
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid sampled type: ", returnType));
    }
    const auto dim = static_cast<DxbcResourceDim>((ins.controls >> 11) & 0x1F);
    const uint32_t ms = input_.options.singleSampledMultisample ? 0 : 1;
    // Direct3D has no multisampled or cube UAVs, and Vulkan storage images of those kinds need features
    // the shaders never ask for.
    if (isUav && (dim == DxbcResourceDim::Texture2DMs || dim == DxbcResourceDim::Texture2DMsArr ||
                  dim == DxbcResourceDim::TextureCube || dim == DxbcResourceDim::TextureCubeArr))
        throw dxtr::DxtrError(composeText("DxbcCompiler: Unsupported UAV type: ", dim));
    DxbcImageShape shape;
    spv::Capability capability = spv::CapabilityMax;
    switch (dim) {
        case DxbcResourceDim::Buffer:
            shape = {spv::DimBuffer, 0, 0, 0, 0x7FFFFFFF};
            capability = isUav ? spv::CapabilityImageBuffer : spv::CapabilitySampledBuffer;
            break;
        case DxbcResourceDim::Texture1D:
            shape = {spv::Dim1D, 0, 0, 0, 0};
            capability = isUav ? spv::CapabilityImage1D : spv::CapabilitySampled1D;
            break;
        case DxbcResourceDim::Texture2D:
            shape = {spv::Dim2D, 0, 0, 0, 1};
            break;
        case DxbcResourceDim::Texture2DMs:
            shape = {spv::Dim2D, 0, ms, 0, 1};
            break;
        case DxbcResourceDim::Texture3D:
            shape = {spv::Dim3D, 0, 0, 0, 2};
            break;
        case DxbcResourceDim::TextureCube:
            shape = {spv::DimCube, 0, 0, 0, 3};
            break;
        case DxbcResourceDim::Texture1DArr:
            shape = {spv::Dim1D, 1, 0, 0, 4};
            capability = isUav ? spv::CapabilityImage1D : spv::CapabilitySampled1D;
            break;
        case DxbcResourceDim::Texture2DArr:
            shape = {spv::Dim2D, 1, 0, 0, 5};
            break;
        case DxbcResourceDim::Texture2DMsArr:
            shape = {spv::Dim2D, 1, ms, 0, 5};
            break;
        case DxbcResourceDim::TextureCubeArr:
            shape = {spv::DimCube, 1, 0, 0, 6};
            capability = spv::CapabilitySampledCubeArray;
            break;
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unsupported resource type: ", dim));
    }
    if (capability != spv::CapabilityMax) builder_.requireCapability(capability);
    shape.sampled = isUav ? 2 : 1;
    spv::ImageFormat format = spv::ImageFormatUnknown;
    if (isUav) {
        const DxbcUavUsage& usage = analysis_->uavs[index];
        if (usage.atomic || (usage.typedLoad && !input_.options.readStorageWithoutFormat)) {
            format = valueType == DxbcValueType::U32   ? spv::ImageFormatR32ui
                     : valueType == DxbcValueType::S32 ? spv::ImageFormatR32i
                                                       : spv::ImageFormatR32f;
        }
    }
    const uint32_t sampledType = valueTypeId(valueType);
    const uint32_t imageType = builder_.imageTypeId(sampledType, static_cast<spv::Dim>(shape.dim), 0, shape.arrayed,
                                                    shape.multisampled, shape.sampled, format);
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(imageType, spv::StorageClassUniformConstant),
                                                  spv::StorageClassUniformConstant);
    builder_.debugName(var, composeText(isUav ? "u" : "t", index));
    bind(var, isUav ? uav_binding(type_, index) : binding_base(type_) + 32 + index);
    if (!isUav) {
        DxbcTextureSlot& slot = textures_[index];
        slot = {};
        slot.kind = DxbcResourceKind::Typed;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = valueType;
        slot.sampledTypeId = sampledType;
        slot.imageTypeId = imageType;
        slot.colorTypeId = imageType;
        const bool depthCapable = valueType == DxbcValueType::F32 &&
                                  (dim == DxbcResourceDim::Texture1D || dim == DxbcResourceDim::Texture2D ||
                                   dim == DxbcResourceDim::TextureCube || dim == DxbcResourceDim::Texture1DArr ||
                                   dim == DxbcResourceDim::Texture2DArr || dim == DxbcResourceDim::TextureCubeArr);
        if (depthCapable)
            slot.depthTypeId = builder_.imageTypeId(sampledType, static_cast<spv::Dim>(shape.dim), 1, shape.arrayed,
                                                    shape.multisampled, shape.sampled, format);
        return;
    }
    DxbcUavSlot& slot = uavs_[index];
    slot = {};
    slot.kind = DxbcResourceKind::Typed;
    slot.shape = shape;
    slot.varId = var;
    slot.valueType = valueType;
    slot.sampledTypeId = sampledType;
    slot.imageTypeId = imageType;
    slot.coherence = uavCoherence(index, ins.controls);
    const uint32_t access = analysis_->uavs[index].access;
    if (!(access & kAccessWrite)) builder_.annotate(var, spv::DecorationNonWritable);
    if (!(access & kAccessRead)) builder_.annotate(var, spv::DecorationNonReadable);
}

void DxbcCompiler::declareBufferResource(const DxbcInstruction& ins) {
    const DxbcOperand& op = ins.dst[0];
    const bool isUav = ins.op == DxbcOpcode::DclUavRaw || ins.op == DxbcOpcode::DclUavStructured;
    const bool structured = ins.op == DxbcOpcode::DclUavStructured || ins.op == DxbcOpcode::DclResourceStructured;
    const uint32_t index = register_index(op.idx[0].offset, isUav ? 64 : 128);
    const uint32_t stride = structured && ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const bool sparse = isUav ? analysis_->uavs[index].sparseFeedback : analysis_->resourceSparseFeedback[index];
    const uint64_t alignment = structured ? (stride == 0 ? 0 : (stride & (~stride + 1))) : 16;
    const bool texelBuffer = alignment < input_.options.minStorageBufferAlignment || sparse;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    uint32_t var = 0;
    uint32_t imageType = 0;
    if (texelBuffer) {
        builder_.requireCapability(isUav ? spv::CapabilityImageBuffer : spv::CapabilitySampledBuffer);
        imageType = builder_.imageTypeId(u32, spv::DimBuffer, 0, 0, 0, isUav ? 2 : 1, spv::ImageFormatR32ui);
        var = builder_.declareVariable(builder_.pointerTypeId(imageType, spv::StorageClassUniformConstant),
                                       spv::StorageClassUniformConstant);
    } else {
        const uint32_t words = builder_.freshRuntimeArrayTypeId(u32);
        builder_.annotate(words, spv::DecorationArrayStride, 4);
        const uint32_t members[] = {words};
        const uint32_t structType = builder_.freshStructTypeId(members);
        builder_.annotate(structType, spv::DecorationBlock);
        builder_.annotateMemberOffset(structType, 0, 0);
        builder_.debugName(structType, composeText(isUav ? "u" : "t", index, "_t"));
        builder_.debugMemberName(structType, 0, "m");
        var = builder_.declareVariable(builder_.pointerTypeId(structType, spv::StorageClassStorageBuffer),
                                       spv::StorageClassStorageBuffer);
        imageType = builder_.pointerTypeId(u32, spv::StorageClassStorageBuffer);
    }
    builder_.debugName(var, composeText(isUav ? "u" : "t", index));
    bind(var, isUav ? uav_binding(type_, index) : binding_base(type_) + 32 + index);
    const DxbcImageShape shape{spv::DimBuffer, 0, 0, isUav ? 2u : 1u, 0x7FFFFFFF};
    const DxbcResourceKind kind = structured ? DxbcResourceKind::Structured : DxbcResourceKind::Raw;
    if (isUav) {
        const uint32_t access = analysis_->uavs[index].access;
        if (!(access & kAccessWrite)) builder_.annotate(var, spv::DecorationNonWritable);
        if (!(access & kAccessRead)) builder_.annotate(var, spv::DecorationNonReadable);
        DxbcUavSlot& slot = uavs_[index];
        slot = {};
        slot.kind = kind;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = DxbcValueType::U32;
        slot.sampledTypeId = u32;
        slot.imageTypeId = imageType;
        slot.stride = stride;
        slot.coherence = uavCoherence(index, ins.controls);
        slot.storageBuffer = !texelBuffer;
    } else {
        if (!texelBuffer) builder_.annotate(var, spv::DecorationNonWritable);
        DxbcTextureSlot& slot = textures_[index];
        slot = {};
        slot.kind = kind;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = DxbcValueType::U32;
        slot.sampledTypeId = u32;
        slot.imageTypeId = imageType;
        slot.colorTypeId = imageType;
        slot.stride = stride;
        slot.storageBuffer = !texelBuffer;
    }
    if (input_.options.rawAccessChains && !rawAccessChainsEnabled_) {
        builder_.requireExtension(kSpvNvRawAccessChainsExtension);
        builder_.requireCapability(kSpvCapabilityRawAccessChainsNV);
        rawAccessChainsEnabled_ = true;
    }
}

uint32_t DxbcCompiler::declareUavCounter(uint32_t index) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    if (counterStructType_ == 0) {
        const uint32_t members[] = {u32};
        counterStructType_ = builder_.freshStructTypeId(members);
        builder_.annotate(counterStructType_, spv::DecorationBlock);
        builder_.annotateMemberOffset(counterStructType_, 0, 0);
        builder_.debugName(counterStructType_, "uav_meta");
        builder_.debugMemberName(counterStructType_, 0, "ctr");
        counterPointerType_ = builder_.pointerTypeId(counterStructType_, spv::StorageClassStorageBuffer);
    }
    const uint32_t var = builder_.declareVariable(counterPointerType_, spv::StorageClassStorageBuffer);
    builder_.debugName(var, composeText("u", index, "_meta"));
    bind(var, counter_binding(type_, index));
    return var;
}

void DxbcCompiler::declareSharedMemory(const DxbcInstruction& ins) {
    const uint32_t index = register_index(ins.dst[0].idx[0].offset, kMaxTempRegisters);
    const bool structured = ins.op == DxbcOpcode::DclThreadGroupSharedMemoryStructured;
    const uint32_t stride = structured && ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const uint32_t count =
        structured ? (ins.immCount > 1 ? ins.imm[1].u32() : 0) : (ins.immCount > 0 ? ins.imm[0].u32() : 0);
    const uint64_t bytes = structured ? uint64_t{stride} * count : count;
    // Accesses index shared memory as an array of words, which an empty declaration has no type for.
    if (bytes < 4) throw dxtr::DxtrError("DxbcCompiler: Thread-group shared memory of no words");
    // A group's shared memory is small on every device; a file asking for more is not a shader to run.
    sharedMemoryBytes_ += bytes;
    if (bytes > kMaxSharedMemoryBytes || sharedMemoryBytes_ > kMaxSharedMemoryBytes)
        throw dxtr::DxtrError("DxbcCompiler: Thread-group shared memory above 32 KiB");
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const auto words = static_cast<uint32_t>(bytes / 4);
    const uint32_t type = builder_.arrayTypeId(u32, builder_.u32Const(words));
    const uint32_t var =
        builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassWorkgroup), spv::StorageClassWorkgroup);
    builder_.debugName(var, composeText("g", index));
    if (sharedMemory_.size() < index + 1) sharedMemory_.resize(index + 1);
    sharedMemory_[index] = {structured ? DxbcResourceKind::Structured : DxbcResourceKind::Raw, stride, count, var};
}

void DxbcCompiler::declareIndexableTemp(const DxbcInstruction& ins) {
    const uint32_t index = ins.immCount > 0 ? ins.imm[0].u32() : 0;
    if (index >= kMaxTempRegisters) out_of_range();
    const uint32_t length = ins.immCount > 1 ? ins.imm[1].u32() : 0;
    const uint8_t mask = analysis_->indexableTempMasks[index];
    const uint32_t components = mask == 0 ? 0 : 32 - static_cast<uint32_t>(std::countl_zero(uint32_t{mask}));
    const uint32_t element = vectorType(DxbcValueType::F32, std::max(components, 1u));
    const uint32_t type = length != 0 ? builder_.arrayTypeId(element, builder_.u32Const(length)) : element;
    const uint32_t var =
        builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassPrivate), spv::StorageClassPrivate);
    builder_.debugName(var, composeText("x", index));
    if (indexableTemps_.size() < index + 1) indexableTemps_.resize(index + 1);
    indexableTemps_[index] = {components, length, var};
}

void DxbcCompiler::declareImmediateConstants(const uint32_t* words, uint32_t count) {
    if (icbDeclared_) throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer already declared");
    if (count % 4 != 0)
        throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer size not a multiple of four DWORDs");
    const uint32_t rows = count / 4;
    uint32_t used = 1;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            if (words[4 * r + c] != 0) used = std::max(used, c + 1);
    icbDeclared_ = true;
    if (uint64_t{used} * rows <= 64) {
        const uint32_t elementType = vectorType(DxbcValueType::U32, used);
        std::vector<uint32_t> entries;
        for (uint32_t r = 0; r <= rows; ++r) {
            std::vector<uint32_t> parts;
            for (uint32_t c = 0; c < used; ++c) parts.push_back(builder_.u32Const(r < rows ? words[4 * r + c] : 0));
            entries.push_back(used == 1 ? parts[0] : builder_.compositeConst(elementType, parts));
        }
        const uint32_t arrayType = builder_.arrayTypeId(elementType, builder_.u32Const(rows + 1));
        const uint32_t init = builder_.compositeConst(arrayType, entries);
        icbVarId_ = builder_.declareVariable(builder_.pointerTypeId(arrayType, spv::StorageClassPrivate),
                                             spv::StorageClassPrivate, init);
        builder_.debugName(icbVarId_, "icb");
        builder_.annotate(icbVarId_, spv::DecorationNonWritable);
        icbComponents_ = used;
        icbRows_ = rows;
        return;
    }
    const uint32_t k = (used <= 2 && input_.options.keepImmediateComponents) ? used : 4;
    declareConstantBuffer(14, 4096, k, "icb");
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < k; ++c) icbData_.push_back(words[4 * r + c]);
    icbComponents_ = k;
    icbRows_ = rows;
}

void DxbcCompiler::handleCustomData(const DxbcInstruction& ins) {
    if (ins.customDataClass == DxbcCustomDataClass::ImmConstBuf) {
        declareImmediateConstants(ins.customData, ins.customDataSize);
        return;
    }
    warn(composeText("DxbcCompiler: Unsupported custom data block: ", ins.customDataClass));
}
