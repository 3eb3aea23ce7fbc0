// The graphics stages: their set-up and finish, the input register variables and arrays they declare, the
// copies of stage inputs, system values and their outputs, clip and cull distances, point size, depth clamp and
// the geometry shader's stream-output variables.
#include <algorithm>
#include <bit>
#include <stdexcept>

#include "compiler_state.hpp"

namespace {

// With an empty mask std::countr_zero would return 32, so zero maps to component 0 instead. A mask
// of 0b0100 gives 2, and 0b1010 gives 1.
uint32_t lowest_component(uint8_t mask) {
    return mask == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(mask)));
}

}  // namespace

spv::ExecutionModel DxbcProgramInfo::executionModel() const {
    switch (type) {
        case DxbcProgramType::PixelShader:
            return spv::ExecutionModelFragment;
        case DxbcProgramType::VertexShader:
            return spv::ExecutionModelVertex;
        case DxbcProgramType::GeometryShader:
            return spv::ExecutionModelGeometry;
        case DxbcProgramType::HullShader:
            return spv::ExecutionModelTessellationControl;
        case DxbcProgramType::DomainShader:
            return spv::ExecutionModelTessellationEvaluation;
        case DxbcProgramType::ComputeShader:
            return spv::ExecutionModelGLCompute;
    }
    // The switch has no default, so a type outside the six listed cases falls out of it and ends
    // here instead of yielding an arbitrary model.
    throw dxtr::DxtrError("DxbcProgramInfo::executionModel: Unsupported program type");
}

// ---------------------------------------------------------------------------------------------------------
// Stage set-up and finish

void DxbcCompiler::beginVertexStage() {
    builder_.requireCapability(spv::CapabilityClipDistance);
    builder_.requireCapability(spv::CapabilityCullDistance);
    // The base vertex and base instance built-ins that readVertexSystemValue subtracts need this
    // capability.
    builder_.requireCapability(spv::CapabilityDrawParameters);
    // Zero asks for the flat layout, one vec4 per register with no vertex dimension. It has to
    // match the vertex argument of -1 that copyStageInputs passes to shaderInPointer.
    declareVertexInputArray(0);
    clipVar_ = declareClipCullArray(analysis_->outputClipCount, DxbcSystemValue::ClipDistance, spv::StorageClassOutput);
    cullVar_ = declareClipCullArray(analysis_->outputCullCount, DxbcSystemValue::CullDistance, spv::StorageClassOutput);
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "vs_main");
    openFunction(stageFunctionId_);
}

void DxbcCompiler::beginPixelStage() {
    builder_.requireCapability(spv::CapabilityDerivativeControl);
    builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeOriginUpperLeft);
    declareVertexInputArray(0);
    // In this stage the distances are inputs written by the stage before, so the arrays are sized
    // from the input counts. finishPixelStage unpacks them into the register array before the body
    // runs.
    clipVar_ = declareClipCullArray(analysis_->inputClipCount, DxbcSystemValue::ClipDistance, spv::StorageClassInput);
    cullVar_ = declareClipCullArray(analysis_->inputCullCount, DxbcSystemValue::CullDistance, spv::StorageClassInput);
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "ps_main");
    openFunction(stageFunctionId_);
}

// Unlike the vertex and pixel set-up, this one does not declare the input register array.
// copyVertexArrayInputs does nothing until shaderInVar_ has been set.
void DxbcCompiler::beginGeometryStage() {
    builder_.requireCapability(spv::CapabilityGeometry);
    builder_.requireCapability(spv::CapabilityClipDistance);
    builder_.requireCapability(spv::CapabilityCullDistance);
    if (input_.streamOutput != nullptr) {
        builder_.requireCapability(spv::CapabilityGeometryStreams);
        builder_.requireCapability(spv::CapabilityTransformFeedback);
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeXfb);
        // A negative stream number means that no stream goes to the rasterizer. Without a
        // stream-output layout rasterized_ keeps the value it had.
        rasterized_ = input_.streamOutput->rasterizedStream >= 0;
    }
    clipVar_ = declareClipCullArray(analysis_->outputClipCount, DxbcSystemValue::ClipDistance, spv::StorageClassOutput);
    cullVar_ = declareClipCullArray(analysis_->outputCullCount, DxbcSystemValue::CullDistance, spv::StorageClassOutput);
    if (input_.streamOutput != nullptr) declareStreamOutputs();
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "gs_main");
    openFunction(stageFunctionId_);
}

void DxbcCompiler::beginDomainStage() {
    builder_.requireCapability(spv::CapabilityTessellation);
    builder_.requireCapability(spv::CapabilityClipDistance);
    builder_.requireCapability(spv::CapabilityCullDistance);
    declareTessLevels(spv::StorageClassInput);
    clipVar_ = declareClipCullArray(analysis_->outputClipCount, DxbcSystemValue::ClipDistance, spv::StorageClassOutput);
    cullVar_ = declareClipCullArray(analysis_->outputCullCount, DxbcSystemValue::CullDistance, spv::StorageClassOutput);
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "ds_main");
    openFunction(stageFunctionId_);
}

void DxbcCompiler::beginHullStage() {
    builder_.requireCapability(spv::CapabilityTessellation);
    builder_.requireCapability(spv::CapabilityClipDistance);
    builder_.requireCapability(spv::CapabilityCullDistance);
    // Both buildHullPassthrough and finishHullStage load this variable: the first to pick the
    // control point to copy, the second to find the patch's first invocation. It must therefore
    // exist before either runs.
    controlPointIdVar_ = declareBuiltIn(valueTypeId(DxbcValueType::U32), spv::StorageClassInput,
                                        spv::BuiltInInvocationId, "vOutputControlPointId");
    declareTessLevels(spv::StorageClassOutput);
    // No function yet: each phase marker opens its own.
}

// The hull stage writes these arrays and the domain stage reads them, so only the storage class
// differs. Their sizes stay at four outer and two inner levels whatever the patch domain, as the
// built-ins require, and the Patch decoration marks them as one value per patch instead of one per
// control point.
void DxbcCompiler::declareTessLevels(spv::StorageClass storage) {
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    tessOuterVar_ = declareBuiltIn(builder_.arrayTypeId(f32, builder_.u32Const(4)), storage, spv::BuiltInTessLevelOuter,
                                   "bTessLevelOuter");
    builder_.annotate(tessOuterVar_, spv::DecorationPatch);
    tessInnerVar_ = declareBuiltIn(builder_.arrayTypeId(f32, builder_.u32Const(2)), storage, spv::BuiltInTessLevelInner,
                                   "bTessLevelInner");
    builder_.annotate(tessInnerVar_, spv::DecorationPatch);
}

// The entry point wraps the stage function: inputs are copied into private registers first, then
// the body runs, and only then are the built-ins filled from the output registers. Writing the
// outputs before the call would export values the body has not yet produced.
void DxbcCompiler::finishVertexStage() {
    openFunction(entryPointId_);
    copyStageInputs();
    builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
    writeSystemValueOutputs();
    writeClipCullOutputs(DxbcSystemValue::ClipDistance, clipVar_);
    writeClipCullOutputs(DxbcSystemValue::CullDistance, cullVar_);
    writePointSize();
    closeFunction();
}

void DxbcCompiler::finishPixelStage() {
    openFunction(entryPointId_);
    copyStageInputs();
    // The distances go in after copyStageInputs, so a plain register copy cannot overwrite them,
    // and before the call, so the body sees them.
    gatherClipCullInputs(DxbcSystemValue::ClipDistance, clipVar_);
    gatherClipCullInputs(DxbcSystemValue::CullDistance, cullVar_);
    const bool interlock = rasterizerOrderedUav_;
    if (interlock) {
        builder_.requireExtension("SPV_EXT_fragment_shader_interlock");
        // This test has to follow copyStageInputs, since reading the sample index there can itself
        // add SampleRateShading. Sample interlock is chosen only when that capability is present
        // and the option asks for it; otherwise the pixel variant is used.
        if (builder_.capabilityPresent(spv::CapabilitySampleRateShading) && input_.options.preferSampleInterlock) {
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeSampleInterlockOrderedEXT);
            builder_.requireCapability(spv::CapabilityFragmentShaderSampleInterlockEXT);
        } else {
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModePixelInterlockOrderedEXT);
            builder_.requireCapability(spv::CapabilityFragmentShaderPixelInterlockEXT);
        }
        // The whole stage function runs between begin and end, so each ordered access in the body
        // falls inside the critical section without the body having to mark it.
        builder_.opBeginInvocationInterlock();
    }
    builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
    if (interlock) builder_.opEndInvocationInterlock();
    writeSystemValueOutputs();
    // The clamp reads back what the body stored in the depth variable, so it has to come after the
    // call.
    if (input_.options.clampDepthOutput) clampDepthOutput();
    closeFunction();
}

void DxbcCompiler::finishGeometryStage() {
    // A count of zero means no instance count was set, and a single invocation is then declared.
    if (gsInstanceCount_ == 0) builder_.declareExecutionModeInvocations(entryPointId_, 1);
    openFunction(entryPointId_);
    copyVertexArrayInputs(primitiveVertexCount(gsInputPrimitive_));
    // No output copies follow the call. A geometry shader's outputs have to be in place at each
    // vertex emit, which happens while the stage function runs, so copying them here would be too
    // late.
    builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
    closeFunction();
}

void DxbcCompiler::finishDomainStage() {
    openFunction(entryPointId_);
    builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
    writeSystemValueOutputs();
    writeClipCullOutputs(DxbcSystemValue::ClipDistance, clipVar_);
    writeClipCullOutputs(DxbcSystemValue::CullDistance, cullVar_);
    closeFunction();
}

void DxbcCompiler::finishHullStage() {
    // A hull shader without a control point phase passes its control points through. The
    // replacement function is built before the entry point opens because SPIR-V functions cannot
    // nest, and before copyVertexArrayInputs because the inputs it declares can raise the register
    // count patched there.
    if (controlPointPhase_ == 0) controlPointPhase_ = buildHullPassthrough();
    openFunction(entryPointId_);
    copyVertexArrayInputs(inputControlPoints_);
    const uint32_t voidType = builder_.voidTypeId();
    builder_.opFunctionCall(voidType, controlPointPhase_, {});
    // Every invocation of the patch waits here, so all control points have been written before the
    // first invocation goes on to the patch constant phases.
    builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup), builder_.u32Const(spv::ScopeWorkgroup),
                              builder_.u32Const(0x7008));

    // The patch constants are computed and written once per patch, by its first invocation.
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t invocation = builder_.opLoad(u32, controlPointIdVar_);
    const uint32_t first = builder_.opULessThan(builder_.boolTypeId(), invocation, builder_.u32Const(1));
    const uint32_t body = builder_.takeId();
    // This one label serves as the merge block, as the target for all invocations other than the
    // first, and as the exit of the body. The member holds it while the block is being built and
    // goes back to zero afterwards.
    firstInvocationEnd_ = builder_.takeId();
    builder_.opSelectionMerge(firstInvocationEnd_, spv::SelectionControlMaskNone);
    builder_.opBranchConditional(first, body, firstInvocationEnd_);
    builder_.opLabel(body);
    // All fork phases are called before any join phase, so joins can use what forks wrote. A phase
    // with an instance count of 3 is called three times, with the constants 0, 1 and 2 as its
    // argument.
    for (const std::vector<DxbcHullPhase>* list : {&forkPhases_, &joinPhases_})
        for (const DxbcHullPhase& phase : *list)
            for (uint32_t i = 0; i < phase.instanceCount; ++i) {
                const uint32_t args[] = {builder_.u32Const(i)};
                builder_.opFunctionCall(voidType, phase.functionId, args);
            }
    // Both this call and copyPatchConstants read the private patch array that the phases fill, so
    // they follow the loop. They stay inside the first-invocation block so that the patch outputs
    // are written once.
    writeSystemValueOutputs();
    copyPatchConstants();
    builder_.opBranch(firstInvocationEnd_);
    builder_.opLabel(firstInvocationEnd_);
    firstInvocationEnd_ = 0;
    closeFunction();
}

// Opens a void function with one u32 parameter, the form finishHullStage calls with an instance
// index. Any function still open is closed first. The parameter's id comes back through the
// reference and the function's id as the result, and the first block is already labelled, so the
// caller can emit instructions straight away.
uint32_t DxbcCompiler::beginIndexedFunction(uint32_t& parameter) {
    closeFunction();
    const uint32_t voidType = builder_.voidTypeId();
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t params[] = {u32};
    const uint32_t id = builder_.takeId();
    builder_.writeFunctionStart(voidType, id, builder_.functionTypeId(voidType, params), spv::FunctionControlMaskNone);
    parameter = builder_.writeFunctionParam(u32);
    // This function writes its own header with a parameter, so the record of which function is
    // open is updated by hand. closeFunction and later code depend on it.
    functionOpen_ = true;
    currentFunction_ = id;
    builder_.opLabel(builder_.takeId());
    return id;
}

// Each invocation copies its own control point: for every input register it loads element
// [invocation] of the input variable and stores it at [invocation][register] of the output array.
// It reads the input variables directly, so it does not depend on the private register array being
// filled first.
uint32_t DxbcCompiler::buildHullPassthrough() {
    const uint32_t id = builder_.takeId();
    builder_.debugName(id, "hs_passthrough");
    openFunction(id);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t invocation = builder_.opLoad(u32, controlPointIdVar_);
    if (isgn_ && inputControlPoints_ != 0) {
        for (const DxbcSignatureElement& e : isgn_->elements()) {
            // The per-register tables hold 32 slots, so an element without a usable register
            // number is left out instead of indexing past them.
            if (e.registerId >= 32) continue;
            // None is passed in place of the element's own system value, so each register gets an
            // ordinary location variable. When several elements share a register the first
            // declares it at the width inputRegisterType finds for the whole register, and later
            // ones find it in place.
            declareInput(e.registerId, inputControlPoints_, e.componentMask, DxbcSystemValue::None, 0);
            const DxbcRegisterSlot& slot = inputs_[e.registerId];
            // Without an output array there is nothing to store into, and a variable that is not
            // an array cannot be indexed by invocation. The input is still declared in both cases.
            if (controlPointOutVar_ == 0 || slot.arrayLength == 0) continue;
            const uint32_t count = std::max(slot.count, 1u);
            const uint32_t element[] = {invocation};
            const uint32_t ptr =
                builder_.opAccessChain(pointerType(slot.type, count, spv::StorageClassInput), slot.varId, element);
            const DxbcValue v =
                convertInputToFloat({slot.type, count, builder_.opLoad(vectorType(slot.type, count), ptr)});
            const uint32_t target[] = {invocation, builder_.i32Const(static_cast<int32_t>(e.registerId))};
            const DxbcValuePointer out{
                DxbcValueType::F32, 4,
                builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassOutput), controlPointOutVar_,
                                       target)};
            // The mask covers the components the value really has: a count of 3 gives (1 << 3) - 1
            // = 0b0111, leaving w untouched. The cap at 4 keeps the result within a register's
            // mask.
            storeMasked(out, v, static_cast<uint8_t>((1u << std::min(v.count, 4u)) - 1));
        }
    }
    closeFunction();
    return id;
}

// The phases work on a private copy of the patch constants, which they can read and write freely;
// this moves the result to the real outputs. Only registers whose bit is set in patchConstantMask_
// are copied. With a mask of 0b101 and three registers, 0 and 2 are stored and 1 is skipped.
void DxbcCompiler::copyPatchConstants() {
    const uint32_t out = declarePatchConstantArray(spv::StorageClassOutput);
    if (out == 0 || patchPrivateVar_ == 0) return;
    const uint32_t count = psgn_->registerCount();
    const uint32_t vec4 = vectorType(DxbcValueType::F32, 4);
    // The bound of 32 keeps the shift of the 32-bit mask in range, and count keeps the index
    // inside the declared array.
    for (uint32_t r = 0; r < 32 && r < count; ++r) {
        if (!((patchConstantMask_ >> r) & 1)) continue;
        const uint32_t index[] = {builder_.i32Const(static_cast<int32_t>(r))};
        const uint32_t from = builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate),
                                                     patchPrivateVar_, index);
        const uint32_t to =
            builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassOutput), out, index);
        builder_.opStore(to, builder_.opLoad(vec4, from));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stage inputs

DxbcValue DxbcCompiler::convertInputToFloat(DxbcValue v) {
    if (v.type != DxbcValueType::F32) v = bitcast(v, DxbcValueType::F32);
    // A wide 64-bit register keeps the four components a register holds.
    if (v.count > 4) v = swizzleValue(v, kIdentitySwizzle, 0xF);
    return v;
}

// A negative vertex selects the flat layout, indexed [register]; any other value selects
// [vertex][register]. The choice has to agree with how declareVertexInputArray built the variable,
// since the access chain has one index in the first case and two in the second.
DxbcValuePointer DxbcCompiler::shaderInPointer(int32_t vertex, uint32_t reg) {
    const uint32_t ptr = pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate);
    if (vertex < 0) {
        const uint32_t index[] = {builder_.i32Const(static_cast<int32_t>(reg))};
        return {DxbcValueType::F32, 4, builder_.opAccessChain(ptr, shaderInVar_, index)};
    }
    const uint32_t index[] = {builder_.i32Const(vertex), builder_.i32Const(static_cast<int32_t>(reg))};
    return {DxbcValueType::F32, 4, builder_.opAccessChain(ptr, shaderInVar_, index)};
}

void DxbcCompiler::copyStageInputs() {
    if (shaderInVar_ == 0) return;
    const uint32_t length[] = {vertexInputCount_};
    // The array length was left open when the array was declared, because inputs declared later
    // can raise the register count. By now the body has been translated and the count is final.
    builder_.patchConstant(vertexInputLength_, length);
    for (uint32_t r = 0; r < 32; ++r) {
        const DxbcRegisterSlot& slot = inputs_[r];
        if (slot.varId == 0) continue;
        const uint32_t count = std::max(slot.count, 1u);
        uint32_t ptr = slot.varId;
        // For an input declared as an array only element 0 is copied, as the flat register array
        // has a single place for this register.
        if (slot.arrayLength != 0) {
            const uint32_t first[] = {builder_.i32Const(0)};
            ptr = builder_.opAccessChain(pointerType(slot.type, count, spv::StorageClassInput), slot.varId, first);
        }
        const DxbcValue v = convertInputToFloat({slot.type, count, builder_.opLoad(vectorType(slot.type, count), ptr)});
        storeMasked(shaderInPointer(-1, r), v, static_cast<uint8_t>((1u << std::min(v.count, 4u)) - 1));
    }
    // System values are stored after the plain registers. A plain copy writes every component of
    // its variable, so in the opposite order it could overwrite a system value packed into the
    // same register.
    for (const DxbcSystemValueMapping& m : inputMappings_) {
        DxbcValue v;
        if (type_ == DxbcProgramType::PixelShader) {
            v = readPixelSystemValue(m.systemValue, m.mask);
        } else if (type_ == DxbcProgramType::VertexShader) {
            v = readVertexSystemValue(m.systemValue);
        } else {
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unexpected stage: ", type_));
        }
        storeMasked(shaderInPointer(-1, m.registerId), v, m.mask);
    }
}

// The per-vertex counterpart of copyStageInputs: each register is copied once for each vertex, so
// three vertices and two declared registers give six loads and stores. The length is patched even
// when there are no vertices to copy, because the array type still refers to that constant.
void DxbcCompiler::copyVertexArrayInputs(uint32_t vertices) {
    if (shaderInVar_ == 0) return;
    const uint32_t length[] = {vertexInputCount_};
    builder_.patchConstant(vertexInputLength_, length);
    if (vertices == 0 || vertexInputVertices_ == 0) return;
    // The array has room only for the vertex count it was declared with, so a larger request is
    // cut down to it.
    vertices = std::min(vertices, vertexInputVertices_);
    for (uint32_t r = 0; r < 32; ++r) {
        const DxbcRegisterSlot& slot = inputs_[r];
        if (slot.varId == 0) continue;
        const uint32_t count = std::max(slot.count, 1u);
        for (uint32_t v = 0; v < vertices; ++v) {
            uint32_t ptr = slot.varId;
            if (slot.arrayLength != 0) {
                // Vertices past the variable's own length have nothing to copy.
                if (v >= slot.arrayLength) break;
                const uint32_t element[] = {builder_.i32Const(static_cast<int32_t>(v))};
                ptr =
                    builder_.opAccessChain(pointerType(slot.type, count, spv::StorageClassInput), slot.varId, element);
            }
            const DxbcValue value =
                convertInputToFloat({slot.type, count, builder_.opLoad(vectorType(slot.type, count), ptr)});
            storeMasked(shaderInPointer(static_cast<int32_t>(v), r), value,
                        static_cast<uint8_t>((1u << std::min(value.count, 4u)) - 1));
        }
    }
    for (const DxbcSystemValueMapping& m : inputMappings_) {
        for (uint32_t v = 0; v < vertices; ++v) {
            // Only the geometry stage can supply a per-vertex system value here. A hull shader
            // with such a mapping is rejected instead of running with an unset register.
            if (type_ != DxbcProgramType::GeometryShader)
                throw dxtr::DxtrError(composeText("DxbcCompiler: Unexpected stage: ", type_));
            const DxbcValue value = readGeometrySystemValue(m.systemValue, m.mask, v);
            storeMasked(shaderInPointer(static_cast<int32_t>(v), m.registerId), value, m.mask);
        }
    }
}

// Creates a built-in variable on first use and keeps its id in the caller's member, so repeated
// reads share one variable. A value of zero means not yet declared. Flat is applied in the pixel
// stage alone, where integer inputs cannot be interpolated.
uint32_t DxbcCompiler::systemValueVar(uint32_t& var, uint32_t typeId, spv::StorageClass storage, spv::BuiltIn builtIn,
                                      const char* name, bool flat) {
    if (var == 0) {
        var = declareBuiltIn(typeId, storage, builtIn, name);
        if (flat && type_ == DxbcProgramType::PixelShader) builder_.annotate(var, spv::DecorationFlat);
    }
    return var;
}

DxbcValue DxbcCompiler::readVertexSystemValue(DxbcSystemValue sv) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    // Vulkan's index built-ins include the draw's base value while the D3D ones start at zero, so
    // the base is subtracted. With a base vertex of 100, the vertex Vulkan numbers 102 is reported
    // as 2.
    const auto difference = [&](uint32_t& indexVar, spv::BuiltIn index, const char* indexName, uint32_t& baseVar,
                                spv::BuiltIn base, const char* baseName) {
        const uint32_t i =
            builder_.opLoad(u32, systemValueVar(indexVar, u32, spv::StorageClassInput, index, indexName));
        const uint32_t b = builder_.opLoad(u32, systemValueVar(baseVar, u32, spv::StorageClassInput, base, baseName));
        return DxbcValue{DxbcValueType::U32, 1, builder_.opISub(u32, i, b)};
    };
    switch (sv) {
        case DxbcSystemValue::VertexId:
            return difference(vertexIndexVar_, spv::BuiltInVertexIndex, "vs_vertex_index", baseVertexVar_,
                              spv::BuiltInBaseVertex, "vs_base_vertex");
        case DxbcSystemValue::InstanceId:
            return difference(instanceIndexVar_, spv::BuiltInInstanceIndex, "vs_instance_index", baseInstanceVar_,
                              spv::BuiltInBaseInstance, "vs_base_instance");
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled VS SV input: ", sv));
    }
}

DxbcValue DxbcCompiler::readGeometrySystemValue(DxbcSystemValue sv, uint8_t mask, uint32_t vertex) {
    if (sv != DxbcSystemValue::Position)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled GS SV input: ", sv));
    const uint32_t n = primitiveVertexCount(gsInputPrimitive_);
    const uint32_t vec4 = vectorType(DxbcValueType::F32, 4);
    if (gsPositionInVar_ == 0) {
        // The array length follows the input primitive, so a triangle gives three positions. If
        // the primitive has no vertex count the variable is a single vec4, and it is then loaded
        // without an index.
        const uint32_t type = n != 0 ? builder_.arrayTypeId(vec4, builder_.u32Const(n)) : vec4;
        gsPositionInVar_ = declareBuiltIn(type, spv::StorageClassInput, spv::BuiltInPosition, "in_position");
    }
    uint32_t ptr = gsPositionInVar_;
    if (n != 0) {
        const uint32_t element[] = {builder_.i32Const(static_cast<int32_t>(vertex))};
        ptr = builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassInput), gsPositionInVar_,
                                     element);
    }
    // The result is packed to the components in the mask, the form storeMasked expects: a mask of
    // 0b1100 yields a two-component value holding z and w.
    return swizzleValue({DxbcValueType::F32, 4, builder_.opLoad(vec4, ptr)}, kIdentitySwizzle, mask);
}

DxbcValue DxbcCompiler::readPixelSystemValue(DxbcSystemValue sv, uint8_t mask) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const auto flatInput = [&](uint32_t& var, spv::BuiltIn builtIn, const char* name, spv::Capability capability) {
        // The capability is requested only when the variable is about to be created. The test must
        // come before systemValueVar, which makes var non-zero.
        if (var == 0) builder_.requireCapability(capability);
        return DxbcValue{DxbcValueType::U32, 1,
                         builder_.opLoad(u32, systemValueVar(var, u32, spv::StorageClassInput, builtIn, name, true))};
    };
    switch (sv) {
        case DxbcSystemValue::Position: {
            const uint32_t vec4 = vectorType(DxbcValueType::F32, 4);
            const uint32_t f32 = valueTypeId(DxbcValueType::F32);
            const uint32_t v = builder_.opLoad(vec4, systemValueVar(fragCoordVar_, vec4, spv::StorageClassInput,
                                                                    spv::BuiltInFragCoord, "ps_frag_coord"));
            const uint32_t at[] = {3};
            const uint32_t w = builder_.opCompositeExtract(f32, v, at);
            // FragCoord.w holds 1/w in Vulkan, while a D3D pixel shader expects w itself, so the
            // reciprocal replaces it. A stored 0.25 becomes 4; x, y and z pass through unchanged.
            const uint32_t rw = builder_.opFDiv(f32, builder_.f32Const(1.0f), w);
            return swizzleValue({DxbcValueType::F32, 4, builder_.opCompositeInsert(vec4, rw, v, at)}, kIdentitySwizzle,
                                mask);
        }
        case DxbcSystemValue::RenderTargetId:
            return flatInput(layerInVar_, spv::BuiltInLayer, "v_layer", spv::CapabilityGeometry);
        case DxbcSystemValue::ViewportId:
            return flatInput(viewportInVar_, spv::BuiltInViewportIndex, "v_viewport", spv::CapabilityMultiViewport);
        case DxbcSystemValue::PrimitiveId:
            return flatInput(psPrimitiveIdVar_, spv::BuiltInPrimitiveId, "ps_primitive_id", spv::CapabilityGeometry);
        case DxbcSystemValue::IsFrontFace: {
            const uint32_t b = builder_.opLoad(
                builder_.boolTypeId(), systemValueVar(frontFaceVar_, builder_.boolTypeId(), spv::StorageClassInput,
                                                      spv::BuiltInFrontFacing, "ps_is_front_face"));
            return {DxbcValueType::U32, 1,
                    builder_.opSelect(u32, b, builder_.u32Const(0xFFFFFFFF), builder_.u32Const(0))};
        }
        case DxbcSystemValue::SampleIndex:
            return flatInput(sampleIdVar_, spv::BuiltInSampleId, "ps_sample_id", spv::CapabilitySampleRateShading);
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled PS SV input: ", sv));
    }
}

// ---------------------------------------------------------------------------------------------------------
// System-value outputs, clip and cull distances, point size, depth

void DxbcCompiler::writeVertexSystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value) {
    writeOutputSystemValue(sv, mask, value, false);
}

void DxbcCompiler::writeGeometrySystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value) {
    writeOutputSystemValue(sv, mask, value, true);
}

void DxbcCompiler::writeOutputSystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value, bool geometry) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    // The scalar system values take the component the declaration names.
    const auto component = [&](uint32_t& var, spv::BuiltIn builtIn, const char* name, spv::Capability atCreation) {
        if (var == 0) builder_.requireCapability(atCreation);
        systemValueVar(var, u32, spv::StorageClassOutput, builtIn, name);
        const uint32_t c = lowest_component(mask);
        if (c >= value.count) return;
        builder_.opStore(var, bitcast(extract(value, c), DxbcValueType::U32).id);
    };
    switch (sv) {
        case DxbcSystemValue::Position: {
            const uint32_t vec4 = vectorType(DxbcValueType::F32, 4);
            systemValueVar(positionOutVar_, vec4, spv::StorageClassOutput, spv::BuiltInPosition, "out_position");
            // The swizzle picks the masked components out of the full register and the store puts
            // them back in the same places. Position components outside the mask keep their
            // contents, so declarations that cover different parts can add up.
            storeMasked({DxbcValueType::F32, 4, positionOutVar_}, swizzleValue(value, kIdentitySwizzle, mask), mask);
            return;
        }
        case DxbcSystemValue::RenderTargetId:
            // Writing the layer outside a geometry shader needs a capability of its own, which is
            // why the callers pass the geometry flag. The viewport case works in the same way.
            if (!geometry) builder_.requireCapability(spv::CapabilityShaderLayer);
            return component(layerOutVar_, spv::BuiltInLayer, "o_layer", spv::CapabilityGeometry);
        case DxbcSystemValue::ViewportId:
            if (!geometry) builder_.requireCapability(spv::CapabilityShaderViewportIndex);
            return component(viewportOutVar_, spv::BuiltInViewportIndex, "o_viewport", spv::CapabilityMultiViewport);
        case DxbcSystemValue::PrimitiveId:
            // Only a geometry shader can export a primitive id. For vertex and domain shaders the
            // value is dropped without an error, like the system values in the default case.
            if (geometry)
                component(gsPrimitiveIdOutVar_, spv::BuiltInPrimitiveId, "gs_primitive_id", spv::CapabilityGeometry);
            return;
        default:
            return;
    }
}

void DxbcCompiler::writeTessFactor(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value) {
    struct Target {
        bool outer;
        uint32_t element;
    };
    // Twelve entries serve system values 11 to 22, giving the array and the element each one lands
    // in. Value 15 has index 4 and goes to inner level 0; value 17 has index 6 and goes to outer
    // level 0. Reordering the entries would send factors to the wrong edge.
    static constexpr Target kMap[12] = {{true, 0}, {true, 1}, {true, 2}, {true, 3},  {false, 0}, {false, 1},
                                        {true, 0}, {true, 1}, {true, 2}, {false, 0}, {true, 0},  {true, 1}};
    if (!isTessFactor(sv)) return;
    const Target t = kMap[static_cast<uint32_t>(sv) - 11];
    // The smaller of the shader's own maximum and the supplied limit applies. With 64 and 16, a
    // factor of 20 is written as 16.
    float limit = maxTessFactor_;
    if (input_.tessellationLimits != nullptr && input_.tessellationLimits->maxTessFactor < limit)
        limit = input_.tessellationLimits->maxTessFactor;
    const uint32_t c = lowest_component(mask);
    if (c >= value.count) return;
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    const DxbcValue x = bitcast(extract(value, c), DxbcValueType::F32);
    // NClamp returns the lower bound for NaN, so an undefined factor becomes 0, as a negative one
    // does.
    const uint32_t clamped = builder_.opNClamp(f32, x.id, builder_.f32Const(0.0f), builder_.f32Const(limit));
    const uint32_t index[] = {builder_.u32Const(t.element)};
    builder_.opStore(builder_.opAccessChain(builder_.pointerTypeId(f32, spv::StorageClassOutput),
                                            t.outer ? tessOuterVar_ : tessInnerVar_, index),
                     clamped);
}

// The count is in floats, not registers. Zero yields the id 0, which gatherClipCullInputs and
// writeClipCullOutputs take to mean there is no array, so a shader without distances declares
// nothing.
uint32_t DxbcCompiler::declareClipCullArray(uint32_t count, DxbcSystemValue sv, spv::StorageClass storage) {
    if (count == 0) return 0;
    const bool clip = sv == DxbcSystemValue::ClipDistance;
    const uint32_t type = builder_.arrayTypeId(valueTypeId(DxbcValueType::F32), builder_.u32Const(count));
    return declareBuiltIn(type, storage, clip ? spv::BuiltInClipDistance : spv::BuiltInCullDistance,
                          clip ? "clip_distances" : "cull_distances");
}

// Spreads the tightly packed distance array over the registers the shader reads. The index runs on
// across all matching signature elements: with masks 0b1111 and then 0b0011, the first element
// takes entries 0 to 3 and the second 4 and 5.
void DxbcCompiler::gatherClipCullInputs(DxbcSystemValue sv, uint32_t array) {
    if (array == 0 || !isgn_ || shaderInVar_ == 0) return;
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    const uint32_t ptr = builder_.pointerTypeId(f32, spv::StorageClassInput);
    uint32_t i = 0;
    for (const DxbcSignatureElement& e : isgn_->elements()) {
        if (e.systemValue != sv) continue;
        std::vector<uint32_t> parts;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!((e.componentMask >> c) & 1)) continue;
            const uint32_t index[] = {builder_.u32Const(i++)};
            parts.push_back(builder_.opLoad(f32, builder_.opAccessChain(ptr, array, index)));
        }
        // This test comes after the loads so that the running index has already moved past this
        // element's entries; skipping earlier would shift the later elements. The register check
        // keeps the store inside the input array.
        if (parts.empty() || e.registerId >= vertexInputCount_) continue;
        storeMasked(shaderInPointer(-1, e.registerId), compose(DxbcValueType::F32, parts), e.componentMask & 0xF);
    }
}

// Packs the distance registers into the built-in array in the order gatherClipCullInputs unpacks
// them, by signature element and then by component. A mask of 0b1010 sends y and w to two
// neighbouring entries. Both walks have to stay in step.
void DxbcCompiler::writeClipCullOutputs(DxbcSystemValue sv, uint32_t array) {
    if (array == 0 || !osgn_) return;
    const uint32_t ptr = builder_.pointerTypeId(valueTypeId(DxbcValueType::F32), spv::StorageClassOutput);
    uint32_t i = 0;
    for (const DxbcSignatureElement& e : osgn_->elements()) {
        if (e.systemValue != sv) continue;
        const DxbcRegisterSlot* slot = e.registerId < 32 ? &outputs_[e.registerId] : nullptr;
        DxbcValue v;
        // The value stays empty for a register number out of range, an undeclared register or an
        // array, none of which can be loaded here as one vector.
        if (slot != nullptr && slot->varId != 0 && slot->arrayLength == 0) {
            const uint32_t count = std::max(slot->count, 1u);
            v = {slot->type, count, builder_.opLoad(vectorType(slot->type, count), slot->varId)};
        }
        for (uint32_t c = 0; c < 4; ++c) {
            if (!((e.componentMask >> c) & 1)) continue;
            const uint32_t index[] = {builder_.u32Const(i++)};
            // A component the register lacks keeps its place in the array but is not written.
            if (v.id == 0 || c >= v.count) continue;
            builder_.opStore(builder_.opAccessChain(ptr, array, index), bitcast(extract(v, c), DxbcValueType::F32).id);
        }
    }
}

// D3D points are one pixel wide and their shaders cannot set a size, so the constant 1.0 is
// written when the option asks for it.
void DxbcCompiler::writePointSize() {
    if (!input_.options.exportPointSize) return;
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    systemValueVar(pointSizeVar_, f32, spv::StorageClassOutput, spv::BuiltInPointSize, "point_size");
    builder_.opStore(pointSizeVar_, builder_.f32Const(1.0f));
}

// Does nothing when the shader has no depth output. Otherwise the stored depth is limited to the
// range 0 to 1: 1.5 becomes 1, and NaN becomes 0.
void DxbcCompiler::clampDepthOutput() {
    if (depthVar_ == 0) return;
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    const uint32_t x = builder_.opLoad(f32, depthVar_);
    builder_.opStore(depthVar_, builder_.opNClamp(f32, x, builder_.f32Const(0.0f), builder_.f32Const(1.0f)));
}

// Each usable layout entry gets an output variable of its own, annotated with its stream, buffer,
// offset and stride. The source register and the two masks are recorded with it: one for the
// components to take from the register, the other for where they go in the variable.
void DxbcCompiler::declareStreamOutputs() {
    const DxbcStreamOutputLayout& layout = *input_.streamOutput;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const DxbcStreamOutputEntry& entry = layout.entries[i];
        const DxbcSignatureElement* element =
            osgn_ ? osgn_->findBySemantic(entry.semanticName, entry.semanticIndex, entry.stream) : nullptr;
        if (element == nullptr) continue;
        const uint32_t c = entry.componentCount;
        // An element with no components starts at 4, which pushes any non-empty window past the
        // register's four bits, so the range check below discards it.
        const uint32_t first = element->componentMask == 0 ? 4 : lowest_component(element->componentMask);
        // The start component counts from the element's first component, not from x. Two
        // components of an element with mask 0b1100 give 0b11 << 2 = 0b1100; with a start
        // component of 1 the result is 0b11000 and the entry is skipped. The caps and the 64-bit
        // type keep large layout values from overflowing the shifts.
        const uint64_t srcMask = ((uint64_t{1} << std::min(c, 4u)) - 1) << first << std::min(entry.startComponent, 4u);
        // A window of components outside the register's four is not a value that can be copied.
        if (c == 0 || c > 4 || srcMask > 0xF) continue;
        if (entry.buffer >= 4) out_of_range();
        const uint32_t var = builder_.declareVariable(pointerType(DxbcValueType::F32, c, spv::StorageClassOutput),
                                                      spv::StorageClassOutput);
        // The name uses the layout entry's index while the location below uses the place in
        // streamOutputs_. They part once an entry is skipped: if entry 0 is dropped, xfb1 gets
        // location 0.
        builder_.debugName(var, composeText("xfb", i));
        builder_.annotateXfb(var, entry.stream, entry.buffer, entry.offset, layout.strides[entry.buffer]);
        streamOutputs_.push_back({var, entry.stream, element->registerId, static_cast<uint8_t>(srcMask),
                                  static_cast<uint8_t>((1u << c) - 1), 0, 0});
    }
    for (size_t i = 0; i < streamOutputs_.size(); ++i) {
        DxbcStreamOutputVariable& so = streamOutputs_[i];
        so.location = static_cast<uint32_t>(i);
        so.component = 0;
        builder_.annotate(so.varId, spv::DecorationLocation, so.location);
        builder_.annotate(so.varId, spv::DecorationComponent, so.component);
    }
}

// Works out the type and width of an input register. Vertex inputs keep the signature's component
// type, since attributes have to match the numeric type they are fed from; the other stages use
// floats. A register the signature does not describe falls back to four floats.
DxbcRegisterSlot DxbcCompiler::inputRegisterType(uint32_t reg) const {
    if (type_ == DxbcProgramType::DomainShader) return {DxbcValueType::F32, 4, 0, 0};
    if (type_ == DxbcProgramType::VertexShader) {
        const DxbcSignatureElement* e = isgn_ ? isgn_->findByRegister(reg) : nullptr;
        if (e == nullptr) return {DxbcValueType::F32, 4, 0, 0};
        return {e->componentType, popcount(e->componentMask & 0xF), 0, 0};
    }
    if (!isgn_) return {DxbcValueType::F32, 4, 0, 0};
    bool found = false;
    uint32_t components = 0;
    uint32_t readWrite = 0;
    for (const DxbcSignatureElement& e : isgn_->elements()) {
        if (e.registerId != reg) continue;
        found = true;
        if (type_ == DxbcProgramType::PixelShader) {
            // In a pixel shader these values come from built-ins, so their components do not widen
            // the location variable. The register still counts as found; if it holds nothing else
            // its width may be zero, which callers raise to 1.
            const DxbcSystemValue sv = e.systemValue;
            if (sv == DxbcSystemValue::Position || sv == DxbcSystemValue::PrimitiveId ||
                sv == DxbcSystemValue::IsFrontFace || sv == DxbcSystemValue::SampleIndex ||
                sv == DxbcSystemValue::Coverage)
                continue;
            readWrite |= e.rwMask;
        }
        components |= e.componentMask;
    }
    if (!found) return {DxbcValueType::F32, 4, 0, 0};
    uint32_t mask = components;
    // A pixel input is narrowed to the components in the read mask, but only when that mask lies
    // inside the declared components. If a bit falls outside, the declared components are used
    // instead.
    if (type_ == DxbcProgramType::PixelShader && (readWrite & ~components) == 0) mask = readWrite;
    return {DxbcValueType::F32, span_of(mask & 0xF), 0, 0};
}

// Takes one of two paths: an ordinary input gets a location variable, while a system value is only
// noted in inputMappings_, to be read by the copy functions when the entry point is built. The
// first ordinary declaration of a register wins, together with its interpolation and array length.
void DxbcCompiler::declareInput(uint32_t reg, uint32_t arrayLength, uint8_t mask, DxbcSystemValue sv,
                                uint32_t interpolation) {
    if (reg >= 32) out_of_range();
    if (sv == DxbcSystemValue::None && inputs_[reg].varId == 0) {
        // Geometry and hull shaders read an array of one location per vertex; elsewhere each element
        // takes one of its own.
        const bool perVertex = type_ == DxbcProgramType::GeometryShader || type_ == DxbcProgramType::HullShader;
        take_locations(inputLocationMask_, spv::StorageClassInput, reg, perVertex ? 1 : std::max(arrayLength, 1u));
        DxbcRegisterSlot slot = inputRegisterType(reg);
        uint32_t type = vectorType(slot.type, std::max(slot.count, 1u));
        if (arrayLength != 0) type = builder_.arrayTypeId(type, builder_.u32Const(arrayLength));
        slot.varId =
            builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassInput), spv::StorageClassInput);
        slot.arrayLength = arrayLength;
        builder_.debugName(slot.varId, composeText("v", reg));
        builder_.annotate(slot.varId, spv::DecorationLocation, reg);
        inputs_[reg] = slot;
        inputRegisterMask_ |= 1u << reg;
        // Raising the count is allowed after the register array has been declared, because its
        // length is patched once the inputs are copied.
        vertexInputCount_ = std::max(vertexInputCount_, reg + 1);

        // The modes combine: 5 gets both Centroid and NoPerspective, and 7 both NoPerspective and
        // Sample. Forced sample-rate shading promotes only modes 2 and 4, leaving flat and
        // centroid inputs as declared.
        bool sample = interpolation == 6 || interpolation == 7;
        if (input_.options.forceSampleRateShading && (interpolation == 2 || interpolation == 4)) sample = true;
        if (interpolation == 1) builder_.annotate(slot.varId, spv::DecorationFlat);
        if (interpolation == 3 || interpolation == 5) builder_.annotate(slot.varId, spv::DecorationCentroid);
        if (interpolation == 4 || interpolation == 5 || interpolation == 7)
            builder_.annotate(slot.varId, spv::DecorationNoPerspective);
        if (sample) {
            builder_.annotate(slot.varId, spv::DecorationSample);
            builder_.requireCapability(spv::CapabilitySampleRateShading);
        }
        return;
    }
    // Values below 4 other than Position add no mapping. Clip and cull distances reach a pixel
    // shader's registers through gatherClipCullInputs instead.
    if (sv == DxbcSystemValue::Position || static_cast<uint32_t>(sv) >= 4) {
        inputMappings_.push_back({reg, mask, sv});
        // The register the value is copied into must exist in the stage's input array.
        vertexInputCount_ = std::max(vertexInputCount_, reg + 1);
    }
}

// The first call fixes the layout and later ones change nothing. Zero vertices gives an array of
// registers, any other count an array of such arrays, one for each vertex.
void DxbcCompiler::declareVertexInputArray(uint32_t vertices) {
    if (shaderInVar_ != 0) return;
    const uint32_t signatureCount = isgn_ ? isgn_->registerCount() : 0;
    // The minimum of 1 keeps the array length valid for a shader with no inputs.
    vertexInputCount_ = std::max({vertexInputCount_, signatureCount, 1u});
    // The length is a placeholder constant that copyStageInputs or copyVertexArrayInputs fills in
    // once all inputs are known. Fixing it here would leave no room for registers declared later.
    vertexInputLength_ = builder_.patchableConst(valueTypeId(DxbcValueType::U32));
    uint32_t type = builder_.arrayTypeId(vectorType(DxbcValueType::F32, 4), vertexInputLength_);
    if (vertices != 0) type = builder_.arrayTypeId(type, builder_.u32Const(vertices));
    shaderInVar_ =
        builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassPrivate), spv::StorageClassPrivate);
    builder_.debugName(shaderInVar_, "shader_in");
    vertexInputVertices_ = vertices;
}

// Returns the patch constant array for a storage class, creating it on first request, or 0 when
// the signature has no registers. The input, private and output arrays are kept apart, and any
// class other than input or private selects the output one.
uint32_t DxbcCompiler::declarePatchConstantArray(spv::StorageClass storage) {
    const uint32_t count = psgn_ ? psgn_->registerCount() : 0;
    if (count == 0) return 0;
    uint32_t& var = storage == spv::StorageClassInput     ? patchInVar_
                    : storage == spv::StorageClassPrivate ? patchPrivateVar_
                                                          : patchOutVar_;
    if (var != 0) return var;
    const uint32_t type = builder_.arrayTypeId(vectorType(DxbcValueType::F32, 4), builder_.u32Const(count));
    var = builder_.declareVariable(builder_.pointerTypeId(type, storage), storage);
    builder_.debugName(var, storage == spv::StorageClassInput     ? "vPatch"
                            : storage == spv::StorageClassPrivate ? "rPatch"
                                                                  : "oPatch");
    if (storage != spv::StorageClassPrivate) {
        builder_.annotate(var, spv::DecorationPatch);
        // Starting at location 0 puts register r at location r on both sides, so the hull shader's
        // outputs meet the domain shader's inputs without a table.
        builder_.annotate(var, spv::DecorationLocation, 0);
    }
    return var;
}

// Takes each mapped output from the register the body wrote and passes it on to its built-in. Hull
// shaders read the private patch array and forward only tessellation factors; the other stages
// read their output variables. The full register is passed along with the mask, because the
// writers pick the components themselves.
void DxbcCompiler::writeSystemValueOutputs() {
    if (type_ == DxbcProgramType::PixelShader || type_ == DxbcProgramType::ComputeShader) return;
    const uint32_t vec4 = vectorType(DxbcValueType::F32, 4);
    for (const DxbcSystemValueMapping& m : outputMappings_) {
        if (m.registerId >= 32) continue;
        const auto sv = static_cast<uint32_t>(m.systemValue);
        if (type_ == DxbcProgramType::DomainShader && (sv < 1 || sv > 5)) continue;
        if (type_ == DxbcProgramType::HullShader && !isTessFactor(m.systemValue)) continue;
        DxbcValue v;
        if (type_ == DxbcProgramType::HullShader) {
            // declarePatchConstantArray makes the private array only when psgn_ has registers, so
            // testing the variable first guards the use of psgn_ after it. The register check
            // keeps the load inside the array.
            if (patchPrivateVar_ == 0 || m.registerId >= psgn_->registerCount()) continue;
            const uint32_t index[] = {builder_.i32Const(static_cast<int32_t>(m.registerId))};
            v = {DxbcValueType::F32, 4,
                 builder_.opLoad(vec4,
                                 builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate),
                                                        patchPrivateVar_, index))};
        } else {
            const DxbcRegisterSlot& slot = outputs_[m.registerId];
            // An undeclared register has nothing to load, and an array cannot be loaded as a
            // single vector, so both are passed over.
            if (slot.varId == 0 || slot.arrayLength != 0) continue;
            const uint32_t count = std::max(slot.count, 1u);
            v = {slot.type, count, builder_.opLoad(vectorType(slot.type, count), slot.varId)};
        }
        switch (type_) {
            case DxbcProgramType::VertexShader:
            case DxbcProgramType::DomainShader:
                writeVertexSystemValue(m.systemValue, m.mask, v);
                break;
            case DxbcProgramType::GeometryShader:
                writeGeometrySystemValue(m.systemValue, m.mask, v);
                break;
            case DxbcProgramType::HullShader:
                writeTessFactor(m.systemValue, m.mask, v);
                break;
            default:
                break;
        }
    }
}
