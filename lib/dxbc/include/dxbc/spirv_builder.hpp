// The SPIR-V module builder of the DXBC translator.
//
// The compiler owns one SpirvBuilder per translated shader and writes the module through it while it walks
// the shader's instructions: module-level declarations (capabilities, entry point, decorations, types,
// constants, variables) go into their own sections, so they may be written in any order, and the emitters
// write function code at the function section's insertion position, which the structured control-flow
// code moves to insert a header instruction into a block already written. Types, constants and
// capabilities are shared: asking twice gives the same id. assemble() joins the sections into the finished
// module and drops function code that nothing reaches: whole blocks that no branch names, and whatever
// follows a block's terminator before the next label. A merge block that nothing reaches stays as its
// label and OpUnreachable, as its header needs it.
//
// The builder checks nothing: ids, opcodes and operands are written as passed. It fails only by running
// out of memory. One builder is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The header's utility code tells which opcodes define a result, for dropping what nothing reaches.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

// A growable array of SPIR-V words with an insertion position; every write inserts at the position and
// moves it past the words written. A new buffer appends.
class SpirvWordBuffer {
public:
    void writeWord(uint32_t word);
    void writeWords(std::span<const uint32_t> words);
    void writeHead(spv::Op op, uint32_t wordCount);
    // A NUL-terminated string operand, four bytes a word, first byte lowest.
    void writeText(std::string_view text);
    static uint32_t textWords(std::string_view text) { return static_cast<uint32_t>((text.size() + 4) / 4); }
    // The five header words of a module: magic, version, generator 0, bound, schema 0.
    void writeHeader(uint32_t version, uint32_t bound);

    // Copies all words of `other` to the end.
    void appendAll(const SpirvWordBuffer& other);
    // Copies the one instruction of `other` that starts at word `pos` to the end.
    void appendOne(const SpirvWordBuffer& other, size_t pos);
    // Copies the words [begin, end) of `other` to the end.
    void appendRange(const SpirvWordBuffer& other, size_t begin, size_t end);
    // Removes the words from `from` to the end and returns them; the insertion position moves to the end.
    std::vector<uint32_t> takeTail(size_t from);
    // Overwrites one word already written.
    void patchWord(size_t index, uint32_t word) {
        if (index < words_.size()) words_[index] = word;
    }

    void reserve(size_t words) { words_.reserve(words); }

    size_t insertPos() const { return insertPos_; }
    void setInsertPos(size_t pos) { insertPos_ = pos; }

    const std::vector<uint32_t>& words() const { return words_; }
    size_t size() const { return words_.size(); }
    // The word at `index`; 0 beyond the end.
    uint32_t word(size_t index) const { return index < words_.size() ? words_[index] : 0; }
    uint32_t* data() { return words_.data(); }

    // Walking the instructions: the first one starts after a module header, if the buffer begins with
    // one; each next one after the current one's word count. A zero word count ends the walk.
    size_t walkBegin() const;
    size_t walkNext(size_t pos) const;
    bool walkDone(size_t pos) const { return pos >= words_.size(); }
    spv::Op opAt(size_t pos) const { return static_cast<spv::Op>(word(pos) & 0xFFFF); }
    uint32_t wordCountAt(size_t pos) const { return word(pos) >> 16; }

private:
    std::vector<uint32_t> words_;
    size_t insertPos_ = 0;
};

// Memory operands of a load or store; a field whose bit is clear in `mask` is ignored.
struct MemoryAccessOperands {
    uint32_t mask = 0;           // spv::MemoryAccessMask bits
    uint32_t alignment = 0;      // Aligned
    uint32_t makeAvailable = 0;  // MakePointerAvailable: scope id
    uint32_t makeVisible = 0;    // MakePointerVisible: scope id
};

// Image operands of the image instructions; a field whose bit is clear in `mask` is ignored. With
// `sparse` the instructions that have a sparse form write it instead, and their result type is the
// residency struct.
struct ImageOperands {
    uint32_t mask = 0;  // spv::ImageOperandsMask bits
    uint32_t bias = 0;
    uint32_t lod = 0;
    uint32_t constOffset = 0;
    uint32_t gradX = 0;
    uint32_t gradY = 0;
    uint32_t offset = 0;
    uint32_t constOffsets = 0;
    uint32_t sample = 0;
    uint32_t minLod = 0;
    uint32_t makeTexelAvailable = 0;
    uint32_t makeTexelVisible = 0;
    bool sparse = false;
};

// One case of an OpSwitch.
struct SpirvSwitchCase {
    uint32_t literal;
    uint32_t label;
};

// One incoming value of an OpPhi.
struct SpirvPhiLabel {
    uint32_t value;
    uint32_t label;
};

class SpirvBuilder {
public:
    // `version` is the SPIR-V version word (0x00010600 for 1.6). Id 1 is the GLSL.std.450 import.
    explicit SpirvBuilder(uint32_t version);

    uint32_t version() const { return version_; }
    uint32_t glslImportId() const { return glslImport_; }
    uint32_t takeId() { return nextId_++; }
    // The ids of the variables that go on the entry point, in order of declaration.
    const std::vector<uint32_t>& interfaceVariables() const { return interface_; }

    // Capabilities, extensions, memory model, entry point and execution modes.
    bool capabilityPresent(spv::Capability capability) const;
    void requireCapability(spv::Capability capability);
    void requireExtension(std::string_view name);
    void declareMemoryModel(spv::AddressingModel addressing, spv::MemoryModel memory);
    void declareEntryPoint(uint32_t function, spv::ExecutionModel model, std::string_view name);
    void declareExecutionMode(uint32_t entry, spv::ExecutionMode mode);
    void declareExecutionMode(uint32_t entry, spv::ExecutionMode mode, std::span<const uint32_t> literals);
    void declareExecutionModeInvocations(uint32_t entry, uint32_t count);
    void declareExecutionModeLocalSize(uint32_t entry, uint32_t x, uint32_t y, uint32_t z);
    void declareExecutionModeOutputVertices(uint32_t entry, uint32_t count);

    // Debug information.
    uint32_t debugString(std::string_view text);
    // The text operand is written only when `text` is not null.
    void debugSource(spv::SourceLanguage language, uint32_t version, uint32_t file, const char* text);
    void debugName(uint32_t id, std::string_view name);
    void debugMemberName(uint32_t structId, uint32_t member, std::string_view name);

    // Decorations.
    void annotate(uint32_t id, spv::Decoration decoration);
    void annotate(uint32_t id, spv::Decoration decoration, uint32_t literal);
    void annotateXfb(uint32_t id, uint32_t stream, uint32_t buffer, uint32_t offset, uint32_t stride);
    void annotateMemberOffset(uint32_t structId, uint32_t member, uint32_t offset);

    // Types; all but the fresh ones are shared.
    uint32_t internType(spv::Op op, std::span<const uint32_t> operands);
    uint32_t voidTypeId();
    uint32_t boolTypeId();
    uint32_t intTypeId(uint32_t width, bool isSigned);
    uint32_t floatTypeId(uint32_t width);
    uint32_t vectorTypeId(uint32_t componentType, uint32_t count);
    uint32_t arrayTypeId(uint32_t elementType, uint32_t lengthConstant);
    uint32_t freshArrayTypeId(uint32_t elementType, uint32_t lengthConstant);
    uint32_t freshRuntimeArrayTypeId(uint32_t elementType);
    uint32_t functionTypeId(uint32_t resultType, std::span<const uint32_t> parameterTypes);
    uint32_t structTypeId(std::span<const uint32_t> memberTypes);
    uint32_t freshStructTypeId(std::span<const uint32_t> memberTypes);
    uint32_t pointerTypeId(uint32_t pointeeType, spv::StorageClass storageClass);
    uint32_t samplerTypeId();
    uint32_t imageTypeId(uint32_t sampledType, spv::Dim dim, uint32_t depth, uint32_t arrayed, uint32_t multisampled,
                         uint32_t sampled, spv::ImageFormat format);
    uint32_t sampledImageTypeId(uint32_t imageType);

    // Constants; all but the patchable ones are shared.
    uint32_t internConstant(spv::Op op, uint32_t type, std::span<const uint32_t> words);
    uint32_t u32Const(uint32_t value);
    uint32_t i32Const(int32_t value);
    uint32_t f32Const(float value);
    uint32_t f64Const(double value);
    uint32_t f32PairConst(float x, float y);
    // The u32 constant for count 1, else a vector of `count` (2-4) copies of it.
    uint32_t u32SplatConst(uint32_t value, uint32_t count);
    uint32_t compositeConst(uint32_t type, std::span<const uint32_t> constituents);
    uint32_t nullConst(uint32_t type);
    // A constant of value 0 that is never shared, so that patchConstant can give it its value later.
    uint32_t patchableConst(uint32_t type);
    // Overwrites the value words of the constant `id`; nothing happens for an unknown id.
    void patchConstant(uint32_t id, std::span<const uint32_t> words);

    // Variables: Function ones go into the function code at its insertion position, the others into the
    // global variables. Returns the new id.
    uint32_t declareVariable(uint32_t pointerType, spv::StorageClass storageClass);
    uint32_t declareVariable(uint32_t pointerType, spv::StorageClass storageClass, uint32_t initializer);

    // Functions; `id` is one the caller took with takeId.
    void writeFunctionStart(uint32_t resultType, uint32_t id, uint32_t functionType, spv::FunctionControlMask control);
    uint32_t writeFunctionParam(uint32_t type);
    void writeFunctionEnd();

    // The function code's insertion position, for inserting a header into a block already written.
    size_t functionCodeInsertPos() const { return sections_[kFunctionCode].insertPos(); }
    void setFunctionCodeInsertPos(size_t pos) { sections_[kFunctionCode].setInsertPos(pos); }
    size_t functionCodeSize() const { return sections_[kFunctionCode].size(); }
    // Patches one word of the function code already written (a branch target learnt later).
    void patchFunctionCode(size_t pos, uint32_t word) { sections_[kFunctionCode].patchWord(pos, word); }
    // Moves the function code written since `from` to position `pos`, which must not be after `from`, as
    // if it had been written there: the words go in when the module is assembled, so a header known only
    // at a construct's end costs no move of the code behind it. Positions taken before or after keep
    // meaning the code as written, without the deferred words.
    void deferFunctionCode(size_t from, size_t pos);

    // The finished module; the builder is not changed.
    SpirvWordBuffer assemble() const;

    // --- Instruction emitters: they write into the function code and return the result id, if any. ---

    // One operand.
    uint32_t opSNegate(uint32_t type, uint32_t a);
    uint32_t opFNegate(uint32_t type, uint32_t a);
    uint32_t opNot(uint32_t type, uint32_t a);
    uint32_t opLogicalNot(uint32_t type, uint32_t a);
    uint32_t opBitcast(uint32_t type, uint32_t a);
    uint32_t opConvertFToS(uint32_t type, uint32_t a);
    uint32_t opConvertFToU(uint32_t type, uint32_t a);
    uint32_t opConvertSToF(uint32_t type, uint32_t a);
    uint32_t opConvertUToF(uint32_t type, uint32_t a);
    uint32_t opFConvert(uint32_t type, uint32_t a);
    uint32_t opBitCount(uint32_t type, uint32_t a);
    uint32_t opBitReverse(uint32_t type, uint32_t a);
    uint32_t opIsInf(uint32_t type, uint32_t a);
    uint32_t opDPdx(uint32_t type, uint32_t a);
    uint32_t opDPdy(uint32_t type, uint32_t a);
    uint32_t opDPdxCoarse(uint32_t type, uint32_t a);
    uint32_t opDPdyCoarse(uint32_t type, uint32_t a);
    uint32_t opDPdxFine(uint32_t type, uint32_t a);
    uint32_t opDPdyFine(uint32_t type, uint32_t a);

    // Two operands.
    uint32_t opIAdd(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opISub(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFAdd(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opIMul(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFMul(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opUDiv(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opUMod(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFDiv(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opBitwiseAnd(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opBitwiseOr(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opBitwiseXor(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opShiftLeftLogical(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opShiftRightArithmetic(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opShiftRightLogical(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opIEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opINotEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opSLessThan(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opSGreaterThanEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opULessThan(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opULessThanEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opUGreaterThanEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFOrdEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFOrdLessThan(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFOrdGreaterThanEqual(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opLogicalAnd(uint32_t type, uint32_t a, uint32_t b);

    uint32_t opSelect(uint32_t type, uint32_t condition, uint32_t ifTrue, uint32_t ifFalse);
    uint32_t opBitFieldSExtract(uint32_t type, uint32_t base, uint32_t offset, uint32_t count);
    uint32_t opBitFieldUExtract(uint32_t type, uint32_t base, uint32_t offset, uint32_t count);
    uint32_t opBitFieldInsert(uint32_t type, uint32_t base, uint32_t insert, uint32_t offset, uint32_t count);

    // GLSL.std.450.
    uint32_t opFAbs(uint32_t type, uint32_t a);
    uint32_t opSAbs(uint32_t type, uint32_t a);
    uint32_t opFloor(uint32_t type, uint32_t a);
    uint32_t opCeil(uint32_t type, uint32_t a);
    uint32_t opFract(uint32_t type, uint32_t a);
    uint32_t opRoundEven(uint32_t type, uint32_t a);
    uint32_t opTrunc(uint32_t type, uint32_t a);
    uint32_t opSqrt(uint32_t type, uint32_t a);
    uint32_t opInverseSqrt(uint32_t type, uint32_t a);
    uint32_t opExp2(uint32_t type, uint32_t a);
    uint32_t opLog2(uint32_t type, uint32_t a);
    uint32_t opFindILsb(uint32_t type, uint32_t a);
    uint32_t opFindUMsb(uint32_t type, uint32_t a);
    uint32_t opFindSMsb(uint32_t type, uint32_t a);
    uint32_t opPackHalf2x16(uint32_t type, uint32_t a);
    uint32_t opUnpackHalf2x16(uint32_t type, uint32_t a);
    uint32_t opInterpolateAtCentroid(uint32_t type, uint32_t a);
    uint32_t opNMin(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opNMax(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opSMin(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opSMax(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opUMin(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opUMax(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opInterpolateAtSample(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opInterpolateAtOffset(uint32_t type, uint32_t a, uint32_t b);
    uint32_t opFma(uint32_t type, uint32_t a, uint32_t b, uint32_t c);
    uint32_t opNClamp(uint32_t type, uint32_t a, uint32_t b, uint32_t c);

    // Composites.
    uint32_t opCompositeConstruct(uint32_t type, std::span<const uint32_t> constituents);
    uint32_t opCompositeExtract(uint32_t type, uint32_t composite, std::span<const uint32_t> indices);
    uint32_t opCompositeInsert(uint32_t type, uint32_t object, uint32_t composite, std::span<const uint32_t> indices);
    uint32_t opVectorShuffle(uint32_t type, uint32_t vector1, uint32_t vector2, std::span<const uint32_t> components);

    // Memory.
    uint32_t opAccessChain(uint32_t type, uint32_t base, std::span<const uint32_t> indices);
    // The operands mask (kSpvRawAccessChainRobustness... bits) is written only when it is not 0.
    uint32_t opRawAccessChain(uint32_t type, uint32_t base, uint32_t stride, uint32_t index, uint32_t offset,
                              uint32_t operandsMask);
    uint32_t opArrayLength(uint32_t type, uint32_t structure, uint32_t member);
    uint32_t opLoad(uint32_t type, uint32_t pointer, const MemoryAccessOperands& operands = {});
    void opStore(uint32_t pointer, uint32_t object, const MemoryAccessOperands& operands = {});
    uint32_t opImageTexelPointer(uint32_t type, uint32_t image, uint32_t coordinate, uint32_t sample);

    // Atomics and barriers.
    uint32_t opAtomicExchange(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicIAdd(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicISub(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicSMin(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicSMax(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicUMin(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicUMax(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicAnd(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicOr(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicXor(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t semantics, uint32_t value);
    uint32_t opAtomicCompareExchange(uint32_t type, uint32_t pointer, uint32_t scope, uint32_t equal, uint32_t unequal,
                                     uint32_t value, uint32_t comparator);
    void opControlBarrier(uint32_t execution, uint32_t memory, uint32_t semantics);
    void opMemoryBarrier(uint32_t memory, uint32_t semantics);

    // Images.
    uint32_t opSampledImage(uint32_t type, uint32_t image, uint32_t sampler);
    uint32_t opImageSampleImplicitLod(uint32_t type, uint32_t sampledImage, uint32_t coordinate,
                                      const ImageOperands& operands);
    uint32_t opImageSampleExplicitLod(uint32_t type, uint32_t sampledImage, uint32_t coordinate,
                                      const ImageOperands& operands);
    uint32_t opImageSampleDrefImplicitLod(uint32_t type, uint32_t sampledImage, uint32_t coordinate, uint32_t reference,
                                          const ImageOperands& operands);
    uint32_t opImageSampleDrefExplicitLod(uint32_t type, uint32_t sampledImage, uint32_t coordinate, uint32_t reference,
                                          const ImageOperands& operands);
    uint32_t opImageFetch(uint32_t type, uint32_t image, uint32_t coordinate, const ImageOperands& operands);
    uint32_t opImageGather(uint32_t type, uint32_t sampledImage, uint32_t coordinate, uint32_t component,
                           const ImageOperands& operands);
    uint32_t opImageDrefGather(uint32_t type, uint32_t sampledImage, uint32_t coordinate, uint32_t reference,
                               const ImageOperands& operands);
    uint32_t opImageRead(uint32_t type, uint32_t image, uint32_t coordinate, const ImageOperands& operands);
    void opImageWrite(uint32_t image, uint32_t coordinate, uint32_t texel, const ImageOperands& operands);
    uint32_t opImageSparseTexelsResident(uint32_t type, uint32_t residentCode);
    uint32_t opImageQuerySizeLod(uint32_t type, uint32_t image, uint32_t lod);
    uint32_t opImageQuerySize(uint32_t type, uint32_t image);
    uint32_t opImageQueryLevels(uint32_t type, uint32_t image);
    uint32_t opImageQuerySamples(uint32_t type, uint32_t image);
    uint32_t opImageQueryLod(uint32_t type, uint32_t sampledImage, uint32_t coordinate);

    // Calls and values from blocks.
    uint32_t opFunctionCall(uint32_t type, uint32_t function, std::span<const uint32_t> arguments);
    uint32_t opPhi(uint32_t type, std::span<const SpirvPhiLabel> incoming);

    // Structured control flow.
    void opLabel(uint32_t label);
    void opSelectionMerge(uint32_t merge, spv::SelectionControlMask control);
    void opLoopMerge(uint32_t merge, uint32_t continueTarget, spv::LoopControlMask control);
    void opBranch(uint32_t target);
    void opBranchConditional(uint32_t condition, uint32_t ifTrue, uint32_t ifFalse);
    void opSwitch(uint32_t selector, uint32_t defaultLabel, std::span<const SpirvSwitchCase> cases);
    void opReturn();

    // Other instructions without a result.
    void opDemoteToHelperInvocation();
    void opBeginInvocationInterlock();
    void opEndInvocationInterlock();
    // Stream 0 writes OpEmitVertex / OpEndPrimitive; any other stream id the stream forms.
    void opEmitVertex(uint32_t stream);
    void opEndPrimitive(uint32_t stream);

    // (sin x, cos x) of a 32-bit float as a 2-vector: through GLSL.std.450 Sin and Cos when `builtIn`,
    // otherwise by an octant reduction and an odd polynomial whose terms are kept from contraction.
    uint32_t sineCosine(uint32_t x, bool builtIn);

private:
    enum Section : size_t {
        kCapabilities,
        kExtensions,
        kImports,
        kMemoryModel,
        kEntryPoints,
        kExecutionModes,
        kDebug,
        kAnnotations,
        kTypesAndConstants,
        kGlobalVariables,
        kFunctionCode,
        kSectionCount,
    };

    void write(Section section, spv::Op op, std::initializer_list<uint32_t> operands);
    void write(Section section, spv::Op op, std::span<const uint32_t> fixed, std::span<const uint32_t> list);
    uint32_t result(spv::Op op, uint32_t type, std::initializer_list<uint32_t> operands);
    uint32_t resultWithList(spv::Op op, uint32_t type, std::initializer_list<uint32_t> fixed,
                            std::span<const uint32_t> list);
    uint32_t glsl(uint32_t instruction, uint32_t type, std::initializer_list<uint32_t> operands);
    uint32_t image(spv::Op op, spv::Op sparseOp, uint32_t type, std::initializer_list<uint32_t> fixed,
                   const ImageOperands& operands);
    uint32_t freshType(spv::Op op, std::span<const uint32_t> operands);
    uint32_t declareVariable(uint32_t pointerType, spv::StorageClass storageClass, const uint32_t* initializer);
    uint32_t sineCosinePolynomial(uint32_t x);
    SpirvWordBuffer splicedFunctionCode() const;

    struct DeferredHeader {
        size_t pos;
        std::vector<uint32_t> words;
    };

    uint32_t version_;
    uint32_t nextId_ = 1;
    uint32_t glslImport_;
    SpirvWordBuffer sections_[kSectionCount];
    std::unordered_set<uint32_t> patchableConstants_;
    // Shared types and constants by their opcode and operand words.
    std::unordered_map<std::u32string, uint32_t> interned_;
    // One-word scalar constants by type and value, the translator's most frequent look-up.
    std::unordered_map<uint64_t, uint32_t> scalarConstants_;
    std::vector<uint32_t> interface_;
    std::vector<DeferredHeader> deferred_;
    size_t deferredWords_ = 0;
};
