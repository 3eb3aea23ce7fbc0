// The DXBC compiler: the analysis pass and the translation of one program's instructions into one SPIR-V
// module. The container's compile step drives both; nothing else uses them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxbc/compile_input.hpp"
#include "dxbc/declared_registers.hpp"
#include "dxbc/decoder.hpp"
#include "dxbc/dxtr_error.hpp"
#include "dxbc/enums.hpp"
#include "dxbc/signature.hpp"
#include "dxbc/spirv_builder.hpp"
#include "dxbc/spirv_raw_access_chains.hpp"

// Every message and debug name of the translator: the arguments written one after another.
template <typename... Args>
std::string composeText(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

struct DxbcUavUsage {
    bool typedLoad = false;
    bool atomic = false;
    bool sparseFeedback = false;
    uint32_t access = 0;  // VK_ACCESS_SHADER_READ_BIT 0x20, VK_ACCESS_SHADER_WRITE_BIT 0x40
};

inline constexpr uint32_t kAccessRead = 0x20;
inline constexpr uint32_t kAccessWrite = 0x40;

// Operand types of the stencil reference output and the inner coverage input.
inline constexpr uint32_t kOperandStencilRef = 41;
inline constexpr uint32_t kOperandInnerCoverage = 42;

// The register tables of the translator end here; larger register numbers in a file are refused.
inline constexpr uint32_t kMaxTempRegisters = 4096;

struct DxbcAnalysisResult {
    std::array<DxbcUavUsage, 64> uavs = {};
    std::array<bool, 128> resourceSparseFeedback = {};
    std::array<uint8_t, kMaxTempRegisters> indexableTempMasks = {};
    uint32_t inputClipCount = 0;
    uint32_t inputCullCount = 0;
    uint32_t outputClipCount = 0;
    uint32_t outputCullCount = 0;
    DxbcDeclaredRegisters declared;
};

class DxbcAnalysisPass {
public:
    DxbcAnalysisPass(const DxbcCompileInput& input, DxbcProgramType type, std::shared_ptr<const DxbcSignature> isgn,
                     std::shared_ptr<const DxbcSignature> osgn, std::shared_ptr<const DxbcSignature> psgn,
                     DxbcAnalysisResult& result);

    void processInstruction(const DxbcInstruction& ins);

private:
    std::shared_ptr<const DxbcSignature> isgn_;
    std::shared_ptr<const DxbcSignature> osgn_;
    std::shared_ptr<const DxbcSignature> psgn_;
    DxbcAnalysisResult* result_;
};

struct DxbcValue {
    DxbcValueType type = DxbcValueType::F32;
    uint32_t count = 0;
    uint32_t id = 0;
};

struct DxbcValuePointer {
    DxbcValueType type = DxbcValueType::F32;
    uint32_t count = 0;
    uint32_t id = 0;
};

enum class DxbcResourceKind : uint32_t { Typed = 0, Raw = 1, Structured = 2 };

struct DxbcImageShape {
    uint32_t dim = 0;
    uint32_t arrayed = 0;
    uint32_t multisampled = 0;
    uint32_t sampled = 0;
    uint32_t viewType = 0x7FFFFFFF;
};

struct DxbcConstantBufferSlot {
    uint32_t varId = 0;
    uint32_t size = 0;
};

struct DxbcSamplerSlot {
    uint32_t varId = 0;
    uint32_t typeId = 0;
};

struct DxbcTextureSlot {
    DxbcResourceKind kind = DxbcResourceKind::Typed;
    DxbcImageShape shape;
    uint32_t varId = 0;
    DxbcValueType valueType = DxbcValueType::U32;
    uint32_t sampledTypeId = 0;
    uint32_t imageTypeId = 0;
    uint32_t colorTypeId = 0;
    uint32_t depthTypeId = 0;
    uint32_t stride = 0;
    bool storageBuffer = false;
};

struct DxbcUavSlot {
    DxbcResourceKind kind = DxbcResourceKind::Typed;
    DxbcImageShape shape;
    uint32_t varId = 0;
    uint32_t counterId = 0;
    DxbcValueType valueType = DxbcValueType::U32;
    uint32_t sampledTypeId = 0;
    uint32_t imageTypeId = 0;
    uint32_t stride = 0;
    uint32_t coherence = 0;
    bool storageBuffer = false;
};

struct DxbcSharedMemorySlot {
    DxbcResourceKind kind = DxbcResourceKind::Raw;
    uint32_t stride = 0;
    uint32_t elementCount = 0;
    uint32_t varId = 0;
};

struct DxbcIndexableTempSlot {
    uint32_t components = 0;
    uint32_t length = 0;
    uint32_t varId = 0;
};

struct DxbcBufferDescription {
    DxbcImageShape shape;
    DxbcValueType valueType = DxbcValueType::U32;
    DxbcResourceKind kind = DxbcResourceKind::Typed;
    uint32_t typeId = 0;
    uint32_t varId = 0;
    uint32_t stride = 0;
    uint32_t coherence = 0;
    bool storageBuffer = false;
    bool sharedMemory = false;
};

// Small helpers shared by the compiler's files.
// A register or table index beyond its table: the same error a checked array access gives.
[[noreturn]] inline void out_of_range() { throw std::out_of_range("invalid array<T, N> subscript"); }
// An input or output register's index, of the 32 a stage's interface has.
inline uint32_t interface_register(int32_t offset) {
    const auto index = static_cast<uint32_t>(offset);
    if (index >= 32) out_of_range();
    return index;
}
// Marks the locations [reg, reg + count) of a new input or output variable in `taken`, those its storage
// class already holds. Two variables on one location make an entry point no driver takes, so a register
// inside another's array, or an array over a register, is refused naming the register. Every register is
// below 32, so any overlap shows within the first 32 locations.
inline void take_locations(uint32_t& taken, spv::StorageClass storage, uint32_t reg, uint32_t count) {
    const uint64_t end = std::min(uint64_t{reg} + count, uint64_t{32});
    const auto bits = static_cast<uint32_t>((uint64_t{1} << end) - (uint64_t{1} << reg));
    const bool input = storage == spv::StorageClassInput;
    if ((taken & bits) != 0)
        throw dxtr::DxtrError(composeText("DxbcCompiler: ", input ? "Input" : "Output",
                                          " location already taken: ", input ? "v" : "o", reg));
    taken |= bits;
}
// Components up to and including the highest one the mask names.
inline uint32_t span_of(uint32_t mask) { return mask == 0 ? 0 : 32 - static_cast<uint32_t>(std::countl_zero(mask)); }
// A register number read from the file, refused beyond the end of its table.
inline uint32_t register_index(int32_t offset, uint32_t limit) {
    const auto index = static_cast<uint32_t>(offset);
    if (index >= limit) out_of_range();
    return index;
}
inline uint32_t popcount(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }
inline bool is64(DxbcValueType type) {
    return type == DxbcValueType::U64 || type == DxbcValueType::S64 || type == DxbcValueType::F64;
}
constexpr uint8_t kIdentitySwizzle = 0xE4;
// Coordinate components of an image of SPIR-V dimension `dim`, without the array layer.
inline uint32_t coordinate_dims(uint32_t dim) {
    switch (dim) {
        case spv::Dim1D:
        case spv::DimBuffer:
            return 1;
        case spv::Dim2D:
            return 2;
        case spv::Dim3D:
        case spv::DimCube:
            return 3;
        default:
            throw dxtr::DxtrError("DxbcCompiler: getTexLayerDim: Unsupported image dimension");
    }
}

enum class DxbcFlowBlockKind { If, Loop, Switch };

struct DxbcFlowBlock {
    DxbcFlowBlockKind kind = DxbcFlowBlockKind::If;
    // If
    uint32_t condition = 0;
    uint32_t ifLabel = 0;
    uint32_t elseLabel = 0;
    uint32_t endLabel = 0;
    // If: where its OpBranchConditional starts; Switch: where its header goes.
    size_t headerPos = 0;
    // Loop
    uint32_t headerLabel = 0;
    uint32_t bodyLabel = 0;
    uint32_t continueLabel = 0;
    uint32_t breakLabel = 0;
    // Switch (breakLabel shared)
    uint32_t selector = 0;
    uint32_t caseLabel = 0;
    uint32_t defaultLabel = 0;
    std::vector<SpirvSwitchCase> cases;
};

struct DxbcIndexRange {
    DxbcOperandType type = DxbcOperandType::Temp;
    uint32_t first = 0;
    uint32_t count = 0;
};

// An interface register's variable: its value type, component count and id (0 until declared).
struct DxbcRegisterSlot {
    DxbcValueType type = DxbcValueType::F32;
    uint32_t count = 0;
    uint32_t varId = 0;
    uint32_t arrayLength = 0;  // vertices of a per-vertex input; 0 for a plain register
};

// A system value read or written through an interface register, in declaration order.
struct DxbcSystemValueMapping {
    uint32_t registerId = 0;
    uint8_t mask = 0;
    DxbcSystemValue systemValue = DxbcSystemValue::None;
};

// A geometry shader's transform-feedback output and the output register it is copied from at each emit.
struct DxbcStreamOutputVariable {
    uint32_t varId = 0;
    uint32_t stream = 0;
    uint32_t registerId = 0;
    uint8_t srcMask = 0;
    uint8_t dstMask = 0;
    uint32_t location = 0;
    uint32_t component = 0;
};

enum class DxbcHullPhaseKind : uint32_t { None = 0, Decl = 1, ControlPoint = 2, Fork = 3, Join = 4 };

struct DxbcHullPhase {
    uint32_t functionId = 0;
    uint32_t instanceCount = 1;
    uint32_t instanceIdVar = 0;
    uint32_t instanceIdParam = 0;
    size_t bodyPos = 0;  // function code position just past the phase function's first label
};

struct DxbcProgramInfo {
    DxbcProgramType type = DxbcProgramType::ComputeShader;

    spv::ExecutionModel executionModel() const;
};

// Vertices per primitive of a geometry shader's input primitive code; patches count their control points.
inline uint32_t primitiveVertexCount(uint32_t primitive) {
    static constexpr uint32_t kCounts[8] = {0, 1, 2, 3, 0, 0, 4, 6};
    return primitive < 8 ? kCounts[primitive] : primitive - 7;
}

// The hull shader's tessellation-factor system values.
inline bool isTessFactor(DxbcSystemValue sv) {
    const auto s = static_cast<uint32_t>(sv);
    return s >= 11 && s <= 22;
}

class DxbcCompiler {
public:
    DxbcCompiler(const std::string& fileName, const DxbcCompileInput& input, DxbcProgramType type,
                 std::shared_ptr<const DxbcSignature> isgn, std::shared_ptr<const DxbcSignature> osgn,
                 std::shared_ptr<const DxbcSignature> psgn, const DxbcAnalysisResult& analysis);

    void translateInstruction(const DxbcInstruction& ins);
    SpirvWordBuffer finish();

    const std::vector<uint32_t>& immediateConstantData() const { return icbData_; }

private:
    // --- types and constants ---
    uint32_t valueTypeId(DxbcValueType type);
    uint32_t vectorType(DxbcValueType type, uint32_t count);
    uint32_t vectorType(const DxbcValue& v) { return vectorType(v.type, v.count); }
    uint32_t pointerType(DxbcValueType type, uint32_t count, spv::StorageClass storage);
    DxbcValue zeroValue(DxbcValueType type, uint32_t count);
    DxbcValue uintConstantVector(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint8_t mask);
    DxbcValue floatConstantVector(float x, float y, float z, float w, uint8_t mask);
    uint32_t uintSplat(uint32_t value, uint32_t count) { return builder_.u32SplatConst(value, count); }
    uint32_t floatSplat(float value, uint32_t count);
    void applyFloatControls();
    void warn(const std::string& text);

    // --- stages ---
    void beginStage();
    uint32_t beginFunction();
    void openFunction(uint32_t id);
    void closeFunction();
    void zeroWorkgroupMemory();
    uint32_t threadIndexInGroupVar();
    void beginVertexStage();
    void beginPixelStage();
    void beginGeometryStage();
    void beginDomainStage();
    void beginHullStage();
    void finishVertexStage();
    void finishPixelStage();
    void finishGeometryStage();
    void finishDomainStage();
    void finishHullStage();
    uint32_t beginIndexedFunction(uint32_t& parameter);
    uint32_t buildHullPassthrough();
    void copyPatchConstants();

    // --- system values, clip and cull distances, stream output ---
    void copyStageInputs();
    void copyVertexArrayInputs(uint32_t vertices);
    DxbcValue convertInputToFloat(DxbcValue v);
    DxbcValuePointer shaderInPointer(int32_t vertex, uint32_t reg);
    uint32_t systemValueVar(uint32_t& var, uint32_t typeId, spv::StorageClass storage, spv::BuiltIn builtIn,
                            const char* name, bool flat = false);
    DxbcValue readVertexSystemValue(DxbcSystemValue sv);
    DxbcValue readGeometrySystemValue(DxbcSystemValue sv, uint8_t mask, uint32_t vertex);
    DxbcValue readPixelSystemValue(DxbcSystemValue sv, uint8_t mask);
    void writeVertexSystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value);
    void writeGeometrySystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value);
    void writeTessFactor(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value);
    void writeOutputSystemValue(DxbcSystemValue sv, uint8_t mask, const DxbcValue& value, bool geometry);
    uint32_t declareClipCullArray(uint32_t count, DxbcSystemValue sv, spv::StorageClass storage);
    void gatherClipCullInputs(DxbcSystemValue sv, uint32_t array);
    void writePointSize();
    void clampDepthOutput();
    void declareStreamOutputs();
    void declareTessLevels(spv::StorageClass storage);

    // --- registers and operands ---
    DxbcValuePointer operandPointer(const DxbcOperand& op);
    DxbcValuePointer tempPointer(const DxbcOperand& op);
    DxbcValuePointer immediateConstantPointer(const DxbcOperand& op);
    DxbcValuePointer indexableTempPointer(const DxbcOperand& op);
    DxbcValue indexValue(const DxbcOperandIndex& index);
    DxbcValue loadRegister(const DxbcOperand& op);
    DxbcValue loadConstantBufferComponents(const DxbcOperand& op, uint8_t mask);
    void storeMasked(const DxbcValuePointer& ptr, DxbcValue value, uint8_t mask);
    DxbcValue mergeMasked(const DxbcValue& dst, const DxbcValue& src, uint8_t mask);
    DxbcValue absoluteValue(DxbcValue v);
    DxbcValue negateValue(DxbcValue v);
    DxbcValue loadSource(const DxbcOperand& op, uint8_t mask);
    void storeDestination(const DxbcOperand& op, DxbcValue value);
    DxbcValue saturate(DxbcValue v, bool enabled);
    DxbcValue swizzleValue(DxbcValue v, uint8_t swizzle, uint8_t mask);
    DxbcValue bitcast(DxbcValue v, DxbcValueType type);
    DxbcValue extract(const DxbcValue& v, uint32_t component);
    DxbcValue compose(DxbcValueType type, const std::vector<uint32_t>& ids);
    DxbcBufferDescription describeBuffer(const DxbcOperand& op);
    DxbcValuePointer elementPointer(const DxbcOperand& buffer, const DxbcOperand& address);
    DxbcValue queryImageSize(const DxbcOperand& resource, const DxbcValue& lod);
    DxbcValue fitCoordinates(DxbcValue coord, const DxbcImageShape& shape);
    DxbcValue sampleCount(const DxbcOperand& op);
    uint32_t declareSamplePositions();
    void trackUavAccess(uint64_t readMask, uint64_t writeMask);
    DxbcTextureSlot& textureSlot(uint32_t index);
    DxbcUavSlot& uavSlot(uint32_t index);
    DxbcSamplerSlot& samplerSlot(uint32_t index);
    uint32_t loadImage(uint32_t typeId, uint32_t varId);

    // --- declarations ---
    void handleDeclaration(const DxbcInstruction& ins);
    void handleCustomData(const DxbcInstruction& ins);
    void declareSpecialRegister(const DxbcInstruction& ins);
    void declareInput(uint32_t reg, uint32_t arrayLength, uint8_t mask, DxbcSystemValue sv, uint32_t interpolation);
    void declareOutput(uint32_t reg, uint32_t arrayLength, uint8_t mask, DxbcSystemValue sv);
    DxbcRegisterSlot inputRegisterType(uint32_t reg) const;
    void declareGsInputPrimitive(const DxbcInstruction& ins);
    void declareVertexInputArray(uint32_t vertices);
    uint32_t declarePatchConstantArray(spv::StorageClass storage);
    uint32_t declareControlPointArray(spv::StorageClass storage, uint32_t vertices);
    void writeSystemValueOutputs();
    void writeClipCullOutputs(DxbcSystemValue sv, uint32_t array);
    void handleStageDeclaration(const DxbcInstruction& ins);
    // Throws when the stage lacks a declaration its entry point cannot do without.
    void checkStageDeclarations() const;
    void handleHullPhase(const DxbcInstruction& ins);
    void handleHullPhaseInstances(const DxbcInstruction& ins);
    void handleStreamEmit(const DxbcInstruction& ins);
    void handleEval(const DxbcInstruction& ins);
    DxbcValuePointer inputPointer(const DxbcOperand& op);
    DxbcValuePointer outputPointer(const DxbcOperand& op);
    uint32_t declareBuiltIn(uint32_t typeId, spv::StorageClass storage, spv::BuiltIn builtIn, const char* name);
    void declareConstantBuffer(uint32_t index, uint32_t size, uint32_t components, const std::string& name);
    void declareSampler(const DxbcInstruction& ins);
    void declareTypedResource(const DxbcInstruction& ins);
    void declareBufferResource(const DxbcInstruction& ins);
    uint32_t declareUavCounter(uint32_t index);
    void declareSharedMemory(const DxbcInstruction& ins);
    void declareIndexableTemp(const DxbcInstruction& ins);
    void declareImmediateConstants(const uint32_t* words, uint32_t count);
    uint32_t uavCoherence(uint32_t index, uint32_t controls);
    void bind(uint32_t varId, uint32_t binding);

    // --- instructions ---
    void handleFlow(const DxbcInstruction& ins);
    uint32_t condition(const DxbcInstruction& ins, const DxbcOperand& op);
    // SPIR-V's universal limit on the nesting of structured control flow; a deeper module is an error.
    static constexpr size_t kMaxFlowNesting = 1023;
    [[noreturn]] static void throwTooDeep();
    void enterConstruct() const;
    // Throws for an instruction that only `stage` has.
    void requireStage(const DxbcInstruction& ins, DxbcProgramType stage) const;
    void flowIf(const DxbcInstruction& ins);
    void flowElse();
    void flowEndIf();
    void flowLoop();
    void flowEndLoop();
    void flowSwitch(const DxbcInstruction& ins);
    void flowCase(const DxbcInstruction& ins);
    void flowDefault();
    void flowEndSwitch();
    void flowBreakContinue(const DxbcInstruction& ins);
    void flowBreakcContinuec(const DxbcInstruction& ins);
    void flowRetc(const DxbcInstruction& ins);
    void flowDiscard(const DxbcInstruction& ins);
    void flowLabel(const DxbcInstruction& ins);
    void flowCall(const DxbcInstruction& ins, bool conditional);
    void flowRet();
    uint32_t labelFunction(uint32_t label);
    void checkCallCycles();

    void handleAlu(const DxbcInstruction& ins);
    void handleSelect(const DxbcInstruction& ins);
    void handleCompare(const DxbcInstruction& ins);
    void handleDerivative(const DxbcInstruction& ins);
    void handleDot(const DxbcInstruction& ins);
    void handleUDiv(const DxbcInstruction& ins);
    void handleWideMultiply(const DxbcInstruction& ins);
    void handleMaskedSad(const DxbcInstruction& ins);
    void handleShift(const DxbcInstruction& ins);
    void handleSinCos(const DxbcInstruction& ins);
    void handleFieldExtract(const DxbcInstruction& ins);
    void handleFieldInsert(const DxbcInstruction& ins);
    void handleFirstBit(const DxbcInstruction& ins);
    void handleHalfConvert(const DxbcInstruction& ins);
    void handleDoubleConvert(const DxbcInstruction& ins);

    void handleBufferSize(const DxbcInstruction& ins);
    void handleBufferRead(const DxbcInstruction& ins);
    void handleBufferWrite(const DxbcInstruction& ins);
    void handleAtomic(const DxbcInstruction& ins);
    void handleCounter(const DxbcInstruction& ins);
    void handleSync(const DxbcInstruction& ins);
    MemoryAccessOperands memoryOperands(const DxbcBufferDescription& info, bool store);
    ImageOperands texelOperands(const DxbcBufferDescription& info, bool store);
    uint32_t rawChainPointer(const DxbcBufferDescription& info, uint32_t elementType, const DxbcValue& byteOffset,
                             uint32_t structIndex, uint32_t first);
    uint32_t rawChainAlignment(const DxbcBufferDescription& info, const DxbcOperand* offsetOperand, uint32_t first);

    void handleTexture(const DxbcInstruction& ins);
    void handleFetch(const DxbcInstruction& ins);
    void handleSampling(const DxbcInstruction& ins);
    void handleGather(const DxbcInstruction& ins);
    void handleLodQuery(const DxbcInstruction& ins);
    void handleResInfo(const DxbcInstruction& ins);
    void handleSampleInfo(const DxbcInstruction& ins);
    void handleSamplePos(const DxbcInstruction& ins);
    void handleUavTypedRead(const DxbcInstruction& ins);
    void handleUavTypedWrite(const DxbcInstruction& ins);
    void handleAccessCheck(const DxbcInstruction& ins);
    // The result type of an image read: the texel, or with `sparse` the residency code and the texel.
    uint32_t texelResultType(uint32_t valueType, bool sparse);
    // Throws unless `info` describes a buffer (or shared memory).
    static void requireBufferShape(const DxbcBufferDescription& info);
    // Throws unless `info` describes a raw or structured buffer (or shared memory), whose words raw and
    // structured loads and stores address.
    static void requireWordBuffer(const DxbcBufferDescription& info);
    // Throws unless a texel instruction's resource is typed.
    static void requireTyped(DxbcResourceKind kind);
    // Throws for sampling, gathering or a level-of-detail query of a multisampled image.
    static void requireFiltered(const DxbcImageShape& shape);
    void storeTexelResult(const DxbcInstruction& ins, uint32_t resultId, uint32_t valueType, DxbcValueType type,
                          uint32_t count, bool sparse, uint8_t swizzle, bool swizzled);
    void addConstOffset(const DxbcInstruction& ins, uint32_t dims, ImageOperands& operands);
    uint32_t sampledImage(uint32_t imageTypeId, const DxbcTextureSlot& tex, const DxbcSamplerSlot& smp);

    // --- state ---
    SpirvBuilder builder_{0x00010600};
    // Type ids by value type and component count (index 0 the scalar), asked for by nearly every
    // instruction; 0 until first asked.
    std::array<std::array<uint32_t, 5>, 7> typeIds_ = {};
    DxbcCompileInput input_;
    DxbcProgramType type_;
    std::shared_ptr<const DxbcSignature> isgn_;
    std::shared_ptr<const DxbcSignature> osgn_;
    std::shared_ptr<const DxbcSignature> psgn_;
    const DxbcAnalysisResult* analysis_;
    uint32_t entryPointId_ = 0;
    uint32_t stageFunctionId_ = 0;
    uint32_t currentFunction_ = 0;
    bool functionOpen_ = false;
    bool topLevelUniform_ = true;
    bool preciseByDefault_ = true;
    DxbcOpcode previousOpcode_ = DxbcOpcode::Nop;
    DxbcOpcode currentOpcode_ = DxbcOpcode::Nop;

    std::vector<uint32_t> temps_;
    std::array<DxbcConstantBufferSlot, 16> constantBuffers_ = {};
    std::array<DxbcSamplerSlot, 16> samplers_ = {};
    std::array<DxbcTextureSlot, 128> textures_ = {};
    std::array<DxbcUavSlot, 64> uavs_ = {};
    std::vector<DxbcSharedMemorySlot> sharedMemory_;
    std::vector<DxbcIndexableTempSlot> indexableTemps_;
    std::vector<DxbcIndexRange> indexRanges_;

    bool icbDeclared_ = false;
    uint32_t icbVarId_ = 0;
    uint32_t icbComponents_ = 0;
    uint32_t icbRows_ = 0;
    std::vector<uint32_t> icbData_;

    bool globallyCoherentUav_ = false;
    bool rasterizerOrderedUav_ = false;
    bool rawAccessChainsEnabled_ = false;
    uint32_t counterStructType_ = 0;
    uint32_t counterPointerType_ = 0;

    uint32_t threadIdVar_ = 0;
    uint32_t threadGroupIdVar_ = 0;
    uint32_t threadIdInGroupVar_ = 0;
    uint32_t threadIndexInGroupVar_ = 0;
    uint32_t samplePositionsVar_ = 0;
    uint32_t pushConstantVar_ = 0;
    uint32_t threadGroup_[3] = {0, 0, 0};
    std::unordered_set<DxbcOpcode> stageDeclarations_;
    uint64_t sharedMemoryBytes_ = 0;

    std::vector<DxbcFlowBlock> blocks_;
    std::unordered_map<uint32_t, uint32_t> labelFunctions_;
    std::unordered_set<uint32_t> definedLabelFunctions_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> calls_;

    uint64_t pendingReads_ = 0;
    uint64_t pendingWrites_ = 0;

    // Interface registers and the stages' built-ins; every variable is made at most once.
    std::array<DxbcRegisterSlot, 32> inputs_ = {};
    std::array<DxbcRegisterSlot, 32> outputs_ = {};
    std::vector<DxbcSystemValueMapping> inputMappings_;
    std::vector<DxbcSystemValueMapping> outputMappings_;
    uint32_t inputRegisterMask_ = 0;
    uint32_t outputRegisterMask_ = 0;
    uint32_t inputLocationMask_ = 0;
    uint32_t outputLocationMask_ = 0;
    uint32_t patchConstantMask_ = 0;
    uint32_t vertexInputCount_ = 1;
    uint32_t vertexInputLength_ = 0;
    uint32_t vertexInputVertices_ = 0;
    uint32_t shaderInVar_ = 0;
    uint32_t primitiveIdVar_ = 0;
    uint32_t depthVar_ = 0;
    uint32_t coverageOutVar_ = 0;
    uint32_t coverageInVar_ = 0;
    uint32_t domainPointVar_ = 0;
    uint32_t gsInstanceIdVar_ = 0;
    uint32_t stencilRefVar_ = 0;
    uint32_t innerCoverageVar_ = 0;
    uint32_t controlPointIdVar_ = 0;
    uint32_t patchInVar_ = 0;
    uint32_t patchPrivateVar_ = 0;
    uint32_t patchOutVar_ = 0;
    uint32_t controlPointInVar_ = 0;
    uint32_t controlPointOutVar_ = 0;
    uint32_t clipVar_ = 0;
    uint32_t cullVar_ = 0;
    uint32_t tessOuterVar_ = 0;
    uint32_t tessInnerVar_ = 0;
    uint32_t vertexIndexVar_ = 0;
    uint32_t baseVertexVar_ = 0;
    uint32_t instanceIndexVar_ = 0;
    uint32_t baseInstanceVar_ = 0;
    uint32_t gsPositionInVar_ = 0;
    uint32_t fragCoordVar_ = 0;
    uint32_t layerInVar_ = 0;
    uint32_t viewportInVar_ = 0;
    uint32_t psPrimitiveIdVar_ = 0;
    uint32_t frontFaceVar_ = 0;
    uint32_t sampleIdVar_ = 0;
    uint32_t positionOutVar_ = 0;
    uint32_t layerOutVar_ = 0;
    uint32_t viewportOutVar_ = 0;
    uint32_t gsPrimitiveIdOutVar_ = 0;
    uint32_t pointSizeVar_ = 0;

    uint32_t gsInputPrimitive_ = 0;
    uint32_t gsInstanceCount_ = 0;
    bool rasterized_ = true;
    std::vector<DxbcStreamOutputVariable> streamOutputs_;
    float maxTessFactor_ = 64.0f;
    uint32_t inputControlPoints_ = 0;
    uint32_t outputControlPoints_ = 0;
    DxbcHullPhaseKind phase_ = DxbcHullPhaseKind::None;
    uint32_t phaseIndex_ = 0;
    uint32_t controlPointPhase_ = 0;
    std::vector<DxbcHullPhase> forkPhases_;
    std::vector<DxbcHullPhase> joinPhases_;
    uint32_t firstInvocationEnd_ = 0;
};
