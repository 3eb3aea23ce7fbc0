// The DXBC compiler: the analysis pass and the translation of one program's instructions into one SPIR-V
// module. The container's compile step drives both; nothing else uses them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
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
    // Takes whatever has a stream operator, so composeText("label ", 3) gives "label 3". A uint8_t
    // would come out as a character and has to be cast to a wider integer first.
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

// What the program does with one UAV register, gathered over all its instructions. The flags only
// go from false to true, and an access of 0 means that no recorded instruction reads or writes the
// UAV.
struct DxbcUavUsage {
    bool typedLoad = false;
    bool atomic = false;
    bool sparseFeedback = false;
    uint32_t access = 0;  // VK_ACCESS_SHADER_READ_BIT 0x20, VK_ACCESS_SHADER_WRITE_BIT 0x40
};

inline constexpr uint32_t kAccessRead = 0x20;
inline constexpr uint32_t kAccessWrite = 0x40;

// The register tables of the translator end here; larger register numbers in a file are refused.
inline constexpr uint32_t kMaxTempRegisters = 4096;

// Filled by DxbcAnalysisPass and then read by the compiler through a const pointer. The array
// lengths are the limits that processInstruction() tests before it indexes, with 64 and 128
// written out there as numbers, so a change of length has to be made in both places.
struct DxbcAnalysisResult {
    std::array<DxbcUavUsage, 64> uavs = {};
    // Set for a resource register when a buffer read from it has a second destination.
    std::array<bool, 128> resourceSparseFeedback = {};
    // For each indexable temp register, the union of the component masks of all writes to it. Zero
    // means that no instruction writes it.
    std::array<uint8_t, kMaxTempRegisters> indexableTempMasks = {};
    // These four count scalar components, not signature elements, and are set by the pass's
    // constructor before any instruction is seen.
    uint32_t inputClipCount = 0;
    uint32_t inputCullCount = 0;
    uint32_t outputClipCount = 0;
    uint32_t outputCullCount = 0;
    // Registers numbered past the limits of the pass leave no bit here.
    DxbcDeclaredRegisters declared;
};

// Construct it with the result to fill, then hand it the program's instructions one by one. There
// is no closing step: the result is complete after the last call.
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
    // Points at the caller's object, which must outlive the pass and must not move while it runs.
    DxbcAnalysisResult* result_;
};

// A SPIR-V result id along with the type and component count needed to use it, since the id alone
// tells neither. Copying one emits no code. An id of 0 is never valid in SPIR-V and so marks an
// empty value.
struct DxbcValue {
    DxbcValueType type = DxbcValueType::F32;
    uint32_t count = 0;
    uint32_t id = 0;
};

// Has the same fields as DxbcValue, but the id is that of a pointer, and type and count describe
// what it points at. Being a separate type, it can't be passed by mistake where a loaded value is
// expected.
struct DxbcValuePointer {
    DxbcValueType type = DxbcValueType::F32;
    uint32_t count = 0;
    uint32_t id = 0;
};

// Decides how sizes and addresses are counted. For shared memory, Raw counts bytes and Structured
// counts elements of stride bytes.
enum class DxbcResourceKind : uint32_t { Typed = 0, Raw = 1, Structured = 2 };

// OpTypeImage takes its dimension, arrayed, multisampled and sampled operands as literal numbers,
// which is why these are integers and not flags. Its sampled operand has more than two values: 1
// goes with a sampler, 2 is a storage image.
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

// One block of thread-group memory. For Raw, elementCount is a size in bytes, so 256 is 64 words;
// for Structured it counts elements, so 10 with a stride of 24 is 60 words. While varId is 0 the
// slot has no variable, and zeroWorkgroupMemory() skips it.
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

// Holds the fields that texture, UAV and shared memory slots have in common, so that code working
// on a buffer operand needs no separate path for each of the three tables.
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

enum class DxbcFlowBlockKind { If, Loop, Switch };

// One struct serves all three kinds, and kind tells which group of fields counts. The ids of the
// other groups stay 0, which no SPIR-V instruction may use, so they must not be emitted.
struct DxbcFlowBlock {
    DxbcFlowBlockKind kind = DxbcFlowBlockKind::If;
    // If
    uint32_t condition = 0;
    uint32_t ifLabel = 0;
    uint32_t elseLabel = 0;
    uint32_t endLabel = 0;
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

// Runs in three steps: the constructor sets up the module and its stage, translateInstruction()
// takes the instructions in program order, and finish() closes the stage and returns the words.
// The analysis has to be complete before construction, because the stage is begun in the
// constructor. Most failures are thrown as DxtrError, after which the half-built module is of no
// use.
class DxbcCompiler {
public:
    DxbcCompiler(const std::string& fileName, const DxbcCompileInput& input, DxbcProgramType type,
                 std::shared_ptr<const DxbcSignature> isgn, std::shared_ptr<const DxbcSignature> osgn,
                 std::shared_ptr<const DxbcSignature> psgn, const DxbcAnalysisResult& analysis);

    void translateInstruction(const DxbcInstruction& ins);
    // Meant to be called once, after the last instruction: it emits the closing code of the stage
    // and the entry point into the same builder. It throws if a control-flow block is still open,
    // a called label is undefined, calls recurse or constructs nest too deeply.
    SpirvWordBuffer finish();

    // Gives a reference into the compiler, so the data must be copied if it is needed after the
    // compiler is gone.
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
    // Looks at the capabilities requested so far, which makes it wrong to call before translation
    // has ended.
    void applyFloatControls();
    void warn(const std::string& text);

    // --- stages ---
    void beginStage();
    uint32_t beginFunction();
    // Takes an id reserved earlier, so that other instructions can refer to a function before its
    // body exists.
    void openFunction(uint32_t id);
    void closeFunction();
    // Emits code into the function now open, and may leave a different block current than the one
    // it started in.
    void zeroWorkgroupMemory();
    // Returns the id of a variable, not the index itself; the value has to be loaded through it in
    // the function that uses it.
    uint32_t threadIndexInGroupVar();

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
    // Throws on direct and indirect recursion alike. It needs calls_ to be complete, so finish()
    // runs it after all instructions are translated.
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
    // The direction matters under the Vulkan memory model: a store may make its write available
    // and a load may make memory visible, but neither may carry the other's flag. The same holds
    // for the texel operands below.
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
    void storeTexelResult(const DxbcInstruction& ins, uint32_t resultId, uint32_t valueType, DxbcValueType type,
                          uint32_t count, bool sparse, uint8_t swizzle, bool swizzled);
    void addConstOffset(const DxbcInstruction& ins, uint32_t dims, ImageOperands& operands);
    uint32_t sampledImage(uint32_t imageTypeId, const DxbcTextureSlot& tex, const DxbcSamplerSlot& smp);

    // --- state ---
    SpirvBuilder builder_{0x00010600};
    // Type ids by value type and component count (index 0 the scalar), asked for by nearly every
    // instruction; 0 until first asked.
    std::array<std::array<uint32_t, 5>, 7> typeIds_ = {};
    // A copy, so the caller's input may go away after construction; options such as floatControls
    // are still read from here in finish().
    DxbcCompileInput input_;
    DxbcProgramType type_;
    std::shared_ptr<const DxbcSignature> isgn_;
    std::shared_ptr<const DxbcSignature> osgn_;
    std::shared_ptr<const DxbcSignature> psgn_;
    // Not a copy, unlike the input: the caller's result must outlive the compiler.
    const DxbcAnalysisResult* analysis_;
    // The function that the pipeline starts. Execution modes must name this id and not
    // stageFunctionId_, even where the shader's body lives in the latter.
    uint32_t entryPointId_ = 0;
    // For a compute shader, the function holding the translated body, which the entry function
    // calls.
    uint32_t stageFunctionId_ = 0;
    uint32_t currentFunction_ = 0;
    bool functionOpen_ = false;
    bool topLevelUniform_ = true;
    bool preciseByDefault_ = true;
    DxbcOpcode previousOpcode_ = DxbcOpcode::Nop;
    DxbcOpcode currentOpcode_ = DxbcOpcode::Nop;

    std::vector<uint32_t> temps_;
    // These four tables have the lengths that the analysis pass uses as limits: 16 constant
    // buffers, 16 samplers, 128 resources and 64 UAVs. A register number from the file must be
    // tested against them before it is used as an index.
    std::array<DxbcConstantBufferSlot, 16> constantBuffers_ = {};
    std::array<DxbcSamplerSlot, 16> samplers_ = {};
    std::array<DxbcTextureSlot, 128> textures_ = {};
    std::array<DxbcUavSlot, 64> uavs_ = {};
    // Grows with the program, unlike the fixed tables above, and may hold slots without a
    // variable.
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
    // All zero until a thread group is declared. finish() relies on this to refuse a compute
    // shader that lacks one, and zeroWorkgroupMemory() divides by the product of the three, so it
    // leaves early when that is zero.
    uint32_t threadGroup_[3] = {0, 0, 0};
    uint64_t sharedMemoryBytes_ = 0;

    // The constructs now open, innermost last. It must be empty again when finish() is called.
    std::vector<DxbcFlowBlock> blocks_;
    // From a label's number in the file to the id of its function. An entry may exist before the
    // label's body has been met, as calls can point forward.
    std::unordered_map<uint32_t, uint32_t> labelFunctions_;
    // Holds function ids, not label numbers, so a lookup must go through labelFunctions_ first.
    std::unordered_set<uint32_t> definedLabelFunctions_;
    // The call graph: from a function's id to the ids of the functions it calls. Functions that
    // call nothing may have no entry.
    std::unordered_map<uint32_t, std::vector<uint32_t>> calls_;

    uint64_t pendingReads_ = 0;
    uint64_t pendingWrites_ = 0;
};
