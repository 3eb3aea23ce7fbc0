// The compiler's register and operand access: pointers to every register file (the interface's inputs and
// outputs among them), loads of sources with their swizzles and modifiers, masked stores of destinations with
// saturation, and the value helpers they share.
#include <bit>
#include <span>

#include "compiler_state.hpp"

// Turns an operand into a typed pointer: element type, component count and SPIR-V id. A variable
// id of 0 means the register was not declared, so such a case breaks out of the switch to the
// throw at the end. Several branches emit index loads and access chains into the current block, so
// the returned id may only be used where that block dominates; loadRegister and storeDestination
// call this after opening their guarded block for that reason.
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
        // The three depth operand types share one variable and differ only in the operand that
        // names them.
        case DxbcOperandType::OutputDepthLe:
            if (depthVar_ != 0) return {DxbcValueType::F32, 1, depthVar_};
            break;
        case DxbcOperandType::OutputCoverageMask:
        case DxbcOperandType::InputCoverageMask: {
            const bool out = op.type == DxbcOperandType::OutputCoverageMask;
            const uint32_t var = out ? coverageOutVar_ : coverageInVar_;
            if (var == 0) break;
            // The sample mask is an array in SPIR-V, so the scalar has to be reached through an
            // access chain to element 0 and not through the variable itself.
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
            // The list follows the phase being compiled, not the operand type: outside a fork
            // phase the join list is searched with phaseIndex_.
            std::vector<DxbcHullPhase>& list = phase_ == DxbcHullPhaseKind::Fork ? forkPhases_ : joinPhases_;
            // The id is a variable of the phase's function; a subroutine cannot reach it.
            if (phaseIndex_ < list.size() && list[phaseIndex_].instanceIdVar != 0 &&
                list[phaseIndex_].functionId == currentFunction_)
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

// Temporaries are declared on first use, whether that use is a read or a write. They are Private
// variables of four floats, visible to the module's functions, and integer or double values pass
// through them by bitcast in loadSource and storeMasked.
DxbcValuePointer DxbcCompiler::tempPointer(const DxbcOperand& op) {
    const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
    // Growing fills the gap with 0, which marks a register without a variable. A first use of r5
    // in an empty list makes six entries, of which only entry 5 gets an id.
    if (temps_.size() < index + 1) temps_.resize(index + 1, 0);
    if (temps_[index] == 0) {
        temps_[index] = builder_.declareVariable(pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate),
                                                 spv::StorageClassPrivate);
        builder_.debugName(temps_[index], composeText("r", index));
    }
    return {DxbcValueType::F32, 4, temps_[index]};
}

// Gives a pointer to one element of the array, with no test of a relative index here: loadRegister
// and storeDestination wrap the call or the same access chain in a comparison with slot.length.
DxbcValuePointer DxbcCompiler::indexableTempPointer(const DxbcOperand& op) {
    const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
    if (index >= indexableTemps_.size() || indexableTemps_[index].varId == 0) out_of_range();
    const DxbcIndexableTempSlot& slot = indexableTemps_[index];
    const uint32_t count = std::max(slot.components, 1u);
    const DxbcValue element = indexValue(op.idx[1]);
    const uint32_t indices[] = {element.id};
    // A slot of length 0 is addressed as a plain variable, so no access chain is made into it.
    if (slot.length == 0) return {DxbcValueType::F32, count, slot.varId};
    return {
        DxbcValueType::F32, count,
        builder_.opAccessChain(pointerType(DxbcValueType::F32, count, spv::StorageClassPrivate), slot.varId, indices)};
}

// The constants live in one of two places: a Private array of unsigned integers when icbVarId_ is
// set, otherwise the uniform buffer in slot 14, read as floats. Callers must take the type from
// the returned pointer and not assume it.
DxbcValuePointer DxbcCompiler::immediateConstantPointer(const DxbcOperand& op) {
    const DxbcValue index = indexValue(op.idx[0]);
    const uint32_t n = icbComponents_;
    if (icbVarId_ != 0) {
        const uint32_t u32 = valueTypeId(DxbcValueType::U32);
        const uint32_t asUnsigned = index.type == DxbcValueType::U32 ? index.id : builder_.opBitcast(u32, index.id);
        // The unsigned minimum also catches negative indices. With icbRows_ at 8, an index of 20
        // becomes 8, and -1 is read as 0xFFFFFFFF and becomes 8 too. The array therefore needs an
        // element at position icbRows_, one more than the rows counted.
        const uint32_t clamped = builder_.opUMin(u32, asUnsigned, builder_.u32Const(icbRows_));
        const uint32_t indices[] = {clamped};
        return {
            DxbcValueType::U32, n,
            builder_.opAccessChain(pointerType(DxbcValueType::U32, n, spv::StorageClassPrivate), icbVarId_, indices)};
    }
    if (constantBuffers_[14].varId == 0) throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer not defined");
    // The first index picks member 0 of the uniform block, the array itself; the second picks the
    // row.
    const uint32_t indices[] = {builder_.i32Const(0), index.id};
    return {DxbcValueType::F32, n,
            builder_.opAccessChain(pointerType(DxbcValueType::F32, n, spv::StorageClassUniform),
                                   constantBuffers_[14].varId, indices)};
}

// Produces a scalar index: a signed constant for a fixed index, or the loaded register plus the
// fixed offset for a relative one. Loading the register goes back through loadSource, so an index
// may itself come from an indexed register. The result's type varies, and callers that do
// arithmetic or comparisons on it have to check it.
DxbcValue DxbcCompiler::indexValue(const DxbcOperandIndex& index) {
    if (index.relReg == nullptr) return {DxbcValueType::S32, 1, builder_.i32Const(index.offset)};
    DxbcValue v = loadSource(*index.relReg, 0x1);
    if (index.offset != 0) {
        // The constant takes the signedness of the loaded index so that the addition has matching
        // operand types.
        const uint32_t offset = v.type == DxbcValueType::U32 ? builder_.u32Const(static_cast<uint32_t>(index.offset))
                                                             : builder_.i32Const(index.offset);
        v.id = builder_.opIAdd(vectorType(v), v.id, offset);
    }
    return v;
}

// Loads a whole register before any swizzle. A fixed index, or a relative one in no declared
// range, becomes a plain load; a relative index into an indexable temporary or a declared range
// becomes a bounds test with two branches joined by a phi.
DxbcValue DxbcCompiler::loadRegister(const DxbcOperand& op) {
    const DxbcIndexRange* range = nullptr;
    const DxbcOperandIndex* last = nullptr;
    // The last index is the one that selects the element: idx[1] for a two-dimensional operand
    // such as x0[r1.x + 2], idx[0] for a one-dimensional one.
    if (op.indexDim > 0 && op.indexDim <= 3 && op.idx[op.indexDim - 1].relReg != nullptr) {
        last = &op.idx[op.indexDim - 1];
        const auto offset = static_cast<uint32_t>(last->offset);
        // The fixed part of the index decides which range applies. With a range starting at 4 and
        // holding 3 registers, an offset of 5 matches because 5 - 4 is below 3. Testing offset >=
        // r.first first keeps the unsigned subtraction from wrapping. If ranges overlap, the last
        // match wins.
        for (const DxbcIndexRange& r : indexRanges_)
            if (r.type == op.type && offset >= r.first && offset - r.first < r.count) range = &r;
    }
    if (last == nullptr || (op.type != DxbcOperandType::IndexableTemp && range == nullptr)) {
        const DxbcValuePointer p = operandPointer(op);
        DxbcValue v{p.type, p.count, builder_.opLoad(vectorType(p.type, p.count), p.id)};
        // Constants trimmed to fewer than four components are padded with zeros, since a swizzle
        // may still name the dropped ones and swizzleValue throws on a component the value does
        // not have.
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
        // The slot is checked here as well as in indexableTempPointer because its length is read
        // before that method runs.
        const uint32_t index = register_index(op.idx[0].offset, kMaxTempRegisters);
        if (index >= indexableTemps_.size() || indexableTemps_[index].varId == 0) out_of_range();
        bound = builder_.u32Const(indexableTemps_[index].length);
    } else {
        const uint32_t first = i.type == DxbcValueType::U32 ? builder_.u32Const(range->first)
                                                            : builder_.i32Const(static_cast<int32_t>(range->first));
        // Subtracting the range's start lets one unsigned comparison cover both ends. For a range
        // of 3 registers from 4, index 6 gives 2 and passes, while index 2 wraps to 0xFFFFFFFE and
        // fails.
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
    // The pointer and load must be emitted after the label, inside the branch taken when the test
    // passes; emitted earlier, the access would run for out-of-range indices too. The index is
    // computed again here as part of the operand.
    const DxbcValuePointer p = operandPointer(op);
    const uint32_t loaded = builder_.opLoad(vectorType(p.type, p.count), p.id);
    builder_.opBranch(merge);
    builder_.opLabel(out);
    const DxbcValue zero = zeroValue(p.type, p.count);
    builder_.opBranch(merge);
    builder_.opLabel(merge);
    // Each value is paired with the block that produced it, and both have the type and count of p,
    // as the phi requires.
    const SpirvPhiLabel incoming[] = {{loaded, in}, {zero.id, out}};
    return {p.type, p.count, builder_.opPhi(vectorType(p.type, p.count), incoming)};
}

// Reads only the components that the swizzle and mask ask for, each through its own access chain,
// instead of loading the row and shuffling it. The result is already swizzled and packed, so
// loadSource returns it directly; that is why the type change and modifiers are applied here too.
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
        // A swizzle holds two bits per destination component, lowest first. With 0x50 (xxyy) and a
        // full mask, the loop visits components 0, 0, 1, 1 and the cache in loaded cuts that to
        // two loads. An id of 0 means not loaded yet.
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
    // The cast comes before the modifiers because absolute value and negation depend on the type:
    // the sign of a double sits in just one of its two 32-bit halves. Four floats become two
    // doubles here, and an odd count throws in bitcast.
    if (op.valueType != DxbcValueType::F32) v = bitcast(v, op.valueType);
    // Absolute value goes first so that both modifiers together give -|x|; the other order would
    // lose the negation.
    if (op.modifiers.abs()) v = absoluteValue(v);
    if (op.modifiers.neg()) v = negateValue(v);
    return v;
}

// Writes the masked components and keeps the others. The value is packed: its first component goes
// to the lowest bit set in the mask, not to the component with the same number. The type is
// matched first, so the counts compared below are in units of the variable's type.
void DxbcCompiler::storeMasked(const DxbcValuePointer& ptr, DxbcValue value, uint8_t mask) {
    if (value.type != ptr.type) value = bitcast(value, ptr.type);
    // A value of fewer components than the mask names (a double conversion into four floats) writes the
    // first of them, as many as it has.
    if (value.count > 1 && popcount(mask) > value.count) {
        uint8_t kept = 0;
        // Keeps the lowest set bits. Two components written through xyzw (0b1111) leave the mask
        // at 0b0011, so z and w of the register stay as they were.
        for (uint32_t bit = 0, taken = 0; bit < 4 && taken < value.count; ++bit)
            if (mask & (1u << bit)) {
                kept |= static_cast<uint8_t>(1u << bit);
                ++taken;
            }
        mask = kept;
    }
    const uint32_t n = popcount(mask);
    // A scalar is repeated for each component in the mask, since mergeMasked would insert it in
    // one place only.
    if (value.count == 1 && n > 1) {
        std::vector<uint32_t> parts(n, value.id);
        value = {value.type, n, builder_.opCompositeConstruct(vectorType(value.type, n), parts)};
    }
    if (ptr.count == n) {
        // A double cut into its halves can be wider than the mask (a conversion into the one component of
        // o0.x): the variable keeps the halves that fit, as a wider register keeps them.
        if (value.count > n) value = swizzleValue(value, kIdentitySwizzle, static_cast<uint8_t>((1u << n) - 1));
        builder_.opStore(ptr.id, value.id);
        return;
    }
    // A partial write reads the variable, replaces the masked components and stores the whole
    // vector back.
    const DxbcValue current{ptr.type, ptr.count, builder_.opLoad(vectorType(ptr.type, ptr.count), ptr.id)};
    builder_.opStore(ptr.id, mergeMasked(current, value, mask).id);
}

// Combines a packed source with the destination's unmasked components and returns a new value,
// without touching memory. A scalar source fills one component only, so a scalar meant for several
// has to be repeated beforehand, as storeMasked does.
DxbcValue DxbcCompiler::mergeMasked(const DxbcValue& dst, const DxbcValue& src, uint8_t mask) {
    // An empty mask must leave early: countr_zero of 0 is 32, which is no component index.
    if (mask == 0) return dst;
    if (dst.count == 1) return (mask & 1) ? src : dst;
    if (src.count == 1) {
        const uint32_t at[] = {static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(mask)))};
        return {dst.type, dst.count, builder_.opCompositeInsert(vectorType(dst), src.id, dst.id, at)};
    }
    std::array<uint32_t, 4> selectors = {};
    uint32_t next = 0;
    // In a shuffle, selectors below dst.count pick from the destination and higher ones from the
    // source. For four components and a mask of yw (0b1010) the selectors are 0, 4, 2, 5: x and z
    // stay, while y and w take the source's first and second components.
    for (uint32_t k = 0; k < dst.count && k < 4; ++k) selectors[k] = (mask & (1u << k)) ? dst.count + next++ : k;
    return {dst.type, dst.count,
            builder_.opVectorShuffle(vectorType(dst), dst.id, src.id,
                                     std::span(selectors.data(), std::min(dst.count, 4u)))};
}

// Picks the float or signed instruction by type. Unsigned values come back unchanged after a
// warning, so compilation goes on.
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

// Reinterprets the bits without converting the number, and adjusts the component count when the
// width changes: one double becomes two floats, four floats become two doubles, and three floats
// throw.
DxbcValue DxbcCompiler::bitcast(DxbcValue v, DxbcValueType type) {
    if (v.type == type) return v;
    uint32_t count = v.count;
    if (is64(v.type) && !is64(type)) count *= 2;
    // Doubles and 64-bit integers are made of pairs of 32-bit components; an odd count (a double written
    // through a mask of three) leaves a half over that no 64-bit value can hold.
    if (!is64(v.type) && is64(type)) count = count % 2 == 0 ? count / 2 : 0;
    if (count == 0) throw dxtr::DxtrError("DxbcCompiler: Invalid component count for a 64-bit value");
    return {type, count, builder_.opBitcast(vectorType(type, count), v.id)};
}

// A scalar is returned as it is for whatever component is asked, because a composite extract needs
// a composite operand.
DxbcValue DxbcCompiler::extract(const DxbcValue& v, uint32_t component) {
    if (v.count == 1) return v;
    const uint32_t at[] = {component};
    return {v.type, 1, builder_.opCompositeExtract(valueTypeId(v.type), v.id, at)};
}

// Builds a vector from scalar ids of the given type. A single id is passed through as a scalar,
// since SPIR-V has no one-component vectors; the list must not be empty.
DxbcValue DxbcCompiler::compose(DxbcValueType type, const std::vector<uint32_t>& ids) {
    const auto n = static_cast<uint32_t>(ids.size());
    if (n == 1) return {type, 1, ids[0]};
    return {type, n, builder_.opCompositeConstruct(vectorType(type, n), ids)};
}

// Selects components and packs them in mask order. With swizzle 0x1B (wzyx) and mask 0b0101 the
// result has two components, w and y of the source. A scalar ignores the swizzle and is repeated
// to fill the mask.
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
    // No instruction is emitted when the selection is the whole vector in its own order. The
    // counts must match as well: taking xy of a four-component value is in order but still has to
    // shorten it.
    bool identity = count == v.count;
    for (uint32_t i = 0; identity && i < count; ++i) identity = indices[i] == i;
    if (identity) return v;
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= v.count) throw dxtr::DxtrError("DxbcCompiler: Swizzle selects a missing component");
    // An empty mask selects nothing, and the value is handed back whole.
    if (count == 0) return v;
    if (count == 1) return extract(v, indices[0]);
    return {v.type, n, builder_.opVectorShuffle(vectorType(v.type, n), v.id, v.id, std::span(indices.data(), count))};
}

// Yields an operand as an instruction sees it: swizzled, packed to the mask, cast to the operand's
// value type, then modified. Immediates and constant buffers have paths of their own; the other
// register types go through loadRegister.
DxbcValue DxbcCompiler::loadSource(const DxbcOperand& op, uint8_t mask) {
    if (op.type == DxbcOperandType::Imm32 || op.type == DxbcOperandType::Imm64) {
        DxbcValue v;
        // componentCount is a code and not the count itself: 2 goes with four immediate words, 1
        // with a single word that is repeated over the mask.
        if (op.componentCount == 2) {
            v = uintConstantVector(op.imm[0], op.imm[1], op.imm[2], op.imm[3], mask);
        } else if (op.componentCount == 1) {
            v = {DxbcValueType::U32, 1, builder_.u32Const(op.imm[0])};
            v = swizzleValue(v, 0, mask);
        } else {
            throw dxtr::DxtrError("DxbcCompiler: Invalid component count for immediate operand");
        }
        // Immediates are built as unsigned words and then cast, so their bits reach the operand's
        // type unchanged; 0x3F800000 becomes 1.0 as a float.
        if (op.valueType != DxbcValueType::U32) v = bitcast(v, op.valueType);
        return v;
    }
    if (op.type == DxbcOperandType::ConstantBuffer) return loadConstantBufferComponents(op, mask);
    DxbcValue v = swizzleValue(loadRegister(op), op.swizzle, mask);
    // The cast follows the swizzle because swizzle and mask count the register's 32-bit
    // components. A double operand with mask xy first picks two floats and then becomes one
    // double.
    if (v.type != op.valueType) v = bitcast(v, op.valueType);
    if (op.modifiers.abs()) v = absoluteValue(v);
    if (op.modifiers.neg()) v = negateValue(v);
    return v;
}

// Stores a result whose components are packed to op.mask. Writable operand types are listed
// explicitly, a Null destination drops the value, and a relative write to an indexable temporary
// is guarded by a bounds test.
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
        // The index is computed before the branch, so its id is usable both in the comparison and
        // inside the guarded block.
        const DxbcValue element = indexValue(op.idx[1]);
        // The unsigned comparison turns a negative index into a very large one, so it fails like
        // an index past the end. A failed test jumps straight to the end and the write is dropped.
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
    // The mask counts 32-bit components: a double is cut into its halves before the register keeps some.
    if (mask != op.mask && is64(value.type) && !is64(p.type)) value = bitcast(value, p.type);
    // The value is packed to the original mask, so trimming the mask means repacking it. For a
    // register of two components and a mask of yzw, the mask shrinks to y and only the value's
    // first component is kept. Scalars need no repacking, as storeMasked repeats them.
    if (mask != op.mask && value.count > 1) {
        std::vector<uint32_t> keep;
        uint32_t packed = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(op.mask & (1u << i))) continue;
            if (mask & (1u << i)) keep.push_back(extract(value, packed).id);
            // Counts each component of the original mask, kept or not, so that packed stays the
            // position within the value.
            ++packed;
        }
        if (keep.empty()) return;
        value = compose(value.type, keep);
    }
    if (mask == 0) return;
    storeMasked(p, value, mask);
}

// Clamps floats and doubles to the range 0 to 1; other types pass through unchanged.
DxbcValue DxbcCompiler::saturate(DxbcValue v, bool enabled) {
    if (!enabled) return v;
    if (v.type == DxbcValueType::F32) {
        // NClamp is used for its handling of NaN, which gives the lower bound, 0, where the plain
        // FClamp leaves the result undefined.
        v.id = builder_.opNClamp(vectorType(v), v.id, floatSplat(0.0f, v.count), floatSplat(1.0f, v.count));
    } else if (v.type == DxbcValueType::F64) {
        uint32_t lo = builder_.f64Const(0.0);
        uint32_t hi = builder_.f64Const(1.0);
        // The bounds must have the same type as the value, so a vector of doubles needs vector
        // constants.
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

// Chooses variable, storage class and number of indices by operand type and stage, then builds one
// access chain to a vector of four floats. The storage class must be that of the variable's
// declaration, or the pointer type is invalid.
DxbcValuePointer DxbcCompiler::inputPointer(const DxbcOperand& op) {
    const bool hull = type_ == DxbcProgramType::HullShader;
    uint32_t var = 0;
    uint32_t dims = 1;
    spv::StorageClass storage = spv::StorageClassPrivate;
    switch (op.type) {
        case DxbcOperandType::Input:
            var = shaderInVar_;
            // Inputs held per vertex take two indices, the vertex first and then the register;
            // otherwise the register alone.
            dims = vertexInputVertices_ != 0 ? 2 : 1;
            break;
        case DxbcOperandType::InputControlPoint:
            if (hull) {
                var = shaderInVar_;
                dims = vertexInputVertices_ != 0 ? 2 : 1;
            } else {
                var = controlPointInVar_;
                dims = 2;
                storage = spv::StorageClassInput;
            }
            break;
        case DxbcOperandType::OutputControlPoint:
            var = controlPointOutVar_;
            dims = 2;
            storage = spv::StorageClassOutput;
            break;
        case DxbcOperandType::InputPatchConstant:
            // A hull shader reads back patch constants from the Private variable that
            // outputPointer writes outside the control point phase; other stages read theirs from
            // the Input variable.
            var = hull ? patchPrivateVar_ : patchInVar_;
            storage = hull ? spv::StorageClassPrivate : spv::StorageClassInput;
            break;
        default:
            break;
    }
    if (op.indexDim > 2) out_of_range();
    // The operand must have exactly the expected number of indices, as too few or too many would
    // make the chain end at something other than a register.
    if (var == 0 || op.indexDim != dims)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", op.type));
    std::array<uint32_t, 2> indices = {};
    for (uint32_t i = 0; i < dims; ++i) indices[i] = indexValue(op.idx[i]).id;
    return {DxbcValueType::F32, 4,
            builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, storage), var, std::span(indices.data(), dims))};
}

// Outside hull shaders an output has its own variable, with the type and count of its declaration.
// In a hull shader the phase decides: per-vertex outputs in the control point phase, the shared
// patch constants in the others.
DxbcValuePointer DxbcCompiler::outputPointer(const DxbcOperand& op) {
    if (type_ != DxbcProgramType::HullShader) {
        const uint32_t reg = interface_register(op.idx[0].offset);
        const DxbcRegisterSlot& slot = outputs_[reg];
        // A slot declared as an array is refused, because the pointer returned here stands for a
        // single register.
        if (slot.varId == 0 || slot.arrayLength != 0)
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", op.type));
        return {slot.type, std::max(slot.count, 1u), slot.varId};
    }
    const DxbcValue index = indexValue(op.idx[0]);
    if (phase_ == DxbcHullPhaseKind::ControlPoint) {
        if (controlPointOutVar_ == 0)
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", op.type));
        // The first index is the current control point's id, so an invocation writes only its own
        // control point's outputs.
        const uint32_t indices[] = {builder_.opLoad(valueTypeId(DxbcValueType::U32), controlPointIdVar_), index.id};
        return {DxbcValueType::F32, 4,
                builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassOutput), controlPointOutVar_,
                                       indices)};
    }
    if (patchPrivateVar_ == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Unhandled operand type: ", op.type));
    const uint32_t indices[] = {index.id};
    return {DxbcValueType::F32, 4,
            builder_.opAccessChain(pointerType(DxbcValueType::F32, 4, spv::StorageClassPrivate), patchPrivateVar_,
                                   indices)};
}
