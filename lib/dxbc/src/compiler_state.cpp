// The compiler's shared ground, which every part of it builds on: its warnings and stage check, the functions
// it opens and closes in the module, the built-in variables, and the SPIR-V types and constants the parts ask
// for.
#include "compiler_state.hpp"

#include "platform/log.hpp"

// Messages go out at Debug level, so they show up only where the log lets that level through.
// Nothing is thrown and compilation carries on; conditions that must stop it throw DxtrError
// instead.
void DxbcCompiler::warn(const std::string& text) {
    platform::log::write(platform::log::Channel::Translator, platform::log::Level::Debug, text);
}

// Does nothing when no function is open, so it can be called repeatedly. The return it emits
// terminates the current block, so that block must not already have a terminator of its own.
void DxbcCompiler::closeFunction() {
    if (!functionOpen_) return;
    builder_.opReturn();
    builder_.writeFunctionEnd();
    functionOpen_ = false;
}

// Takes the id from the caller, so a function can be referred to before its body is written.
// SPIR-V functions cannot nest, which is why any open one is ended first.
void DxbcCompiler::openFunction(uint32_t id) {
    closeFunction();
    const uint32_t voidType = builder_.voidTypeId();
    builder_.writeFunctionStart(voidType, id, builder_.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    functionOpen_ = true;
    currentFunction_ = id;
    // A SPIR-V function body must start with a label, so code can be emitted as soon as this
    // returns.
    builder_.opLabel(builder_.takeId());
}

uint32_t DxbcCompiler::beginFunction() {
    const uint32_t id = builder_.takeId();
    openFunction(id);
    return id;
}

// Passes for exactly one stage and throws for every other.
void DxbcCompiler::requireStage(const DxbcInstruction& ins, DxbcProgramType stage) const {
    // Such an instruction elsewhere has no SPIR-V form a Vulkan device accepts.
    if (type_ != stage)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Instruction not in this shader stage: ", ins.op));
}

uint32_t DxbcCompiler::declareBuiltIn(uint32_t typeId, spv::StorageClass storage, spv::BuiltIn builtIn,
                                      const char* name) {
    // The pointer type and the variable must name the same storage class, so both come from the
    // one argument.
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(typeId, storage), storage);
    builder_.debugName(var, name);
    builder_.annotate(var, spv::DecorationBuiltIn, builtIn);
    return var;
}

uint32_t DxbcCompiler::threadIndexInGroupVar() {
    // Zero is never a valid SPIR-V id, so it marks the variable as not yet declared. The first
    // request declares it and later ones share that id.
    if (threadIndexInGroupVar_ == 0)
        threadIndexInGroupVar_ = declareBuiltIn(valueTypeId(DxbcValueType::U32), spv::StorageClassInput,
                                                spv::BuiltInLocalInvocationIndex, "vThreadIndexInGroup");
    return threadIndexInGroupVar_;
}

// ---------------------------------------------------------------------------------------------------------
// Types and constants

uint32_t DxbcCompiler::valueTypeId(DxbcValueType type) {
    const auto t = static_cast<uint32_t>(type);
    // Slot 0 of each row holds the scalar type. A value beyond the table skips the lookup, matches
    // no case below and reaches the throw before the table is written.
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
            // 64-bit types need a capability in the module. It is requested only when such a type
            // is first built, so shaders without them do not demand the feature from the device.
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
        // Counts 0 and 1 both mean the scalar and share slot 0, while counts 2 to 4 use the slot
        // of their own number. SPIR-V has no one-component vector, so a count of 1 must yield the
        // scalar type.
        uint32_t& cached = typeIds_[t][count <= 1 ? 0 : count];
        if (cached == 0) {
            const uint32_t scalar = valueTypeId(type);
            cached = count > 1 ? builder_.vectorTypeId(scalar, count) : scalar;
        }
        return cached;
    }
    // Larger counts have no slot and go to the builder on each call.
    const uint32_t scalar = valueTypeId(type);
    return count > 1 ? builder_.vectorTypeId(scalar, count) : scalar;
}

uint32_t DxbcCompiler::pointerType(DxbcValueType type, uint32_t count, spv::StorageClass storage) {
    return builder_.pointerTypeId(vectorType(type, count), storage);
}

// Covers only the 32-bit types; 64-bit types and Bool throw. A count of 0 or 1 gives a plain
// scalar, and a larger one repeats the same constant id for each component.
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

// Packs the components chosen by the mask, in x to w order, without gaps: values 7, 8, 9, 10 with
// mask 0b0101 give a two-component vector (7, 9). At least one of the low four bits must be set;
// higher bits are ignored.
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
    // A single selected component is returned as the scalar constant itself, since a composite
    // needs a vector type of two or more components.
    if (ids.size() == 1) return {DxbcValueType::F32, 1, ids[0]};
    const auto n = static_cast<uint32_t>(ids.size());
    return {DxbcValueType::F32, n, builder_.compositeConst(vectorType(DxbcValueType::F32, n), ids)};
}

// Returns the bare constant id rather than a DxbcValue, so the caller has to keep track of the
// type and count.
uint32_t DxbcCompiler::floatSplat(float value, uint32_t count) {
    const uint32_t scalar = builder_.f32Const(value);
    if (count <= 1) return scalar;
    std::vector<uint32_t> parts(count, scalar);
    return builder_.compositeConst(vectorType(DxbcValueType::F32, count), parts);
}
