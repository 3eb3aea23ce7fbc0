// The word buffer, the builder's module-level declarations and the assembly of the finished module.
#include "dxbc/spirv_builder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace {

// The first word of a SPIR-V module. walkBegin() also uses it to tell a finished module from a
// bare run of instructions.
constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;

}  // namespace

// ---- SpirvWordBuffer ----

void SpirvWordBuffer::writeWord(uint32_t word) {
    // Almost every write appends; only a structured header goes into the middle.
    if (insertPos_ == words_.size()) {
        words_.push_back(word);
        ++insertPos_;
        return;
    }
    // Inserting in the middle shifts the words behind it, and writeWords() moves the insert
    // position past the new word.
    writeWords({&word, 1});
}

// Inserts at insertPos_ and moves it behind the new words, so that consecutive writes stay in
// order wherever the position is. `words` must not point into this buffer, because the insertion
// can move its storage.
void SpirvWordBuffer::writeWords(std::span<const uint32_t> words) {
    if (insertPos_ == words_.size()) {
        words_.insert(words_.end(), words.begin(), words.end());
    } else {
        words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(insertPos_), words.begin(), words.end());
    }
    insertPos_ += words.size();
}

// The opcode goes into the low 16 bits and the word count, which includes this head word, into the
// high 16. OpUnreachable (255) with a count of 1 becomes 0x000100FF. A count above 65535 does not
// fit.
void SpirvWordBuffer::writeHead(spv::Op op, uint32_t wordCount) {
    writeWord(static_cast<uint32_t>(op) | wordCount << 16);
}

void SpirvWordBuffer::writeText(std::string_view text) {
    // The words start as zero, so the bytes behind the text serve as its NUL and its padding to a
    // whole word.
    std::vector<uint32_t> words(textWords(text), 0);
    std::memcpy(words.data(), text.data(), text.size());  // little-endian: the first byte is the lowest
    writeWords(words);
}

// The two zeros are the generator and the schema. `bound` must be greater than any id in the
// module.
void SpirvWordBuffer::writeHeader(uint32_t version, uint32_t bound) {
    const uint32_t header[kHeaderWords] = {kMagic, version, 0, bound, 0};
    writeWords(header);
}

// Copies to the end of the buffer wherever the insert position is, then advances that position by
// the same number of words. The two agree when the position was at the end, as it is in
// assemble().
void SpirvWordBuffer::appendAll(const SpirvWordBuffer& other) {
    words_.insert(words_.end(), other.words_.begin(), other.words_.end());
    insertPos_ += other.words_.size();
}

// Cuts off everything from `from` on and hands it to the caller. The insert position moves to the
// new end, even if it was in the middle, so the next write appends.
std::vector<uint32_t> SpirvWordBuffer::takeTail(size_t from) {
    from = std::min(from, words_.size());
    std::vector<uint32_t> tail(words_.begin() + static_cast<std::ptrdiff_t>(from), words_.end());
    words_.resize(from);
    insertPos_ = words_.size();
    return tail;
}

void SpirvWordBuffer::appendRange(const SpirvWordBuffer& other, size_t begin, size_t end) {
    end = std::min(end, other.words_.size());
    // An empty range is normal: it occurs when two deferred headers belong at the same position.
    if (begin >= end) return;
    words_.insert(words_.end(), other.words_.begin() + static_cast<std::ptrdiff_t>(begin),
                  other.words_.begin() + static_cast<std::ptrdiff_t>(end));
    insertPos_ += end - begin;
}

// Copies the one instruction whose head is at `pos`, which must lie within `other`. The count is
// limited to the words that are there, in case the head claims more.
void SpirvWordBuffer::appendOne(const SpirvWordBuffer& other, size_t pos) {
    const size_t count =
        std::min<size_t>(other.wordCountAt(pos), other.words_.size() - std::min(pos, other.words_.size()));
    words_.insert(words_.end(), other.words_.begin() + static_cast<std::ptrdiff_t>(pos),
                  other.words_.begin() + static_cast<std::ptrdiff_t>(pos + count));
    insertPos_ += count;
}

// Sections hold bare instructions and are walked from word 0; a finished module is walked from
// behind its header.
size_t SpirvWordBuffer::walkBegin() const {
    return words_.size() >= kHeaderWords && words_[0] == kMagic ? kHeaderWords : 0;
}

size_t SpirvWordBuffer::walkNext(size_t pos) const {
    const uint32_t count = wordCountAt(pos);
    // A zero count would never move on; it can only come from a corrupted buffer, so the walk ends there.
    return count == 0 ? words_.size() : pos + count;
}

// ---- SpirvBuilder: ids and module-level declarations ----

static_assert(std::endian::native == std::endian::little);

// The import of the GLSL instruction set takes its id at construction, so code that uses those
// instructions can rely on it without asking for it first.
SpirvBuilder::SpirvBuilder(uint32_t version) : version_(version), glslImport_(takeId()) {
    SpirvWordBuffer& imports = sections_[kImports];
    const std::string_view name = "GLSL.std.450";
    imports.writeHead(spv::OpExtInstImport, 2 + SpirvWordBuffer::textWords(name));
    imports.writeWord(glslImport_);
    imports.writeText(name);
}

void SpirvBuilder::write(Section section, spv::Op op, std::initializer_list<uint32_t> operands) {
    write(section, op, std::span<const uint32_t>(operands.begin(), operands.size()), {});
}

// `fixed` and `list` are written one after the other as a single instruction; the split lets
// callers add a list of variable length without joining it first. The leading 1 in the count is
// the head word itself.
void SpirvBuilder::write(Section section, spv::Op op, std::span<const uint32_t> fixed, std::span<const uint32_t> list) {
    SpirvWordBuffer& buffer = sections_[section];
    buffer.writeHead(op, static_cast<uint32_t>(1 + fixed.size() + list.size()));
    buffer.writeWords(fixed);
    buffer.writeWords(list);
}

bool SpirvBuilder::capabilityPresent(spv::Capability capability) const {
    const SpirvWordBuffer& b = sections_[kCapabilities];
    // The section is its own record of what was required, so no separate set has to be kept in
    // step with it. OpCapability has one operand, at pos + 1.
    for (size_t pos = b.walkBegin(); !b.walkDone(pos); pos = b.walkNext(pos)) {
        if (b.opAt(pos) == spv::OpCapability && b.word(pos + 1) == static_cast<uint32_t>(capability)) return true;
    }
    return false;
}

void SpirvBuilder::requireCapability(spv::Capability capability) {
    if (!capabilityPresent(capability)) write(kCapabilities, spv::OpCapability, {static_cast<uint32_t>(capability)});
}

// Unlike requireCapability(), this does not look for an earlier entry: two calls with the same
// name write two instructions.
void SpirvBuilder::requireExtension(std::string_view name) {
    SpirvWordBuffer& b = sections_[kExtensions];
    b.writeHead(spv::OpExtension, 1 + SpirvWordBuffer::textWords(name));
    b.writeText(name);
}

void SpirvBuilder::declareMemoryModel(spv::AddressingModel addressing, spv::MemoryModel memory) {
    write(kMemoryModel, spv::OpMemoryModel, {static_cast<uint32_t>(addressing), static_cast<uint32_t>(memory)});
}

// Copies interface_ as it is at this moment. Variables declared afterwards would be missing from
// the entry point, so this call has to come after the last declareVariable() that adds to the
// interface.
void SpirvBuilder::declareEntryPoint(uint32_t function, spv::ExecutionModel model, std::string_view name) {
    SpirvWordBuffer& b = sections_[kEntryPoints];
    // The 3 covers the head, the execution model and the function id.
    b.writeHead(spv::OpEntryPoint, static_cast<uint32_t>(3 + SpirvWordBuffer::textWords(name) + interface_.size()));
    b.writeWord(static_cast<uint32_t>(model));
    b.writeWord(function);
    b.writeText(name);
    b.writeWords(interface_);
}

void SpirvBuilder::declareExecutionMode(uint32_t entry, spv::ExecutionMode mode) {
    write(kExecutionModes, spv::OpExecutionMode, {entry, static_cast<uint32_t>(mode)});
}

void SpirvBuilder::declareExecutionMode(uint32_t entry, spv::ExecutionMode mode, std::span<const uint32_t> literals) {
    const uint32_t fixed[] = {entry, static_cast<uint32_t>(mode)};
    write(kExecutionModes, spv::OpExecutionMode, fixed, literals);
}

void SpirvBuilder::declareExecutionModeInvocations(uint32_t entry, uint32_t count) {
    const uint32_t literals[] = {count};
    declareExecutionMode(entry, spv::ExecutionModeInvocations, literals);
}

void SpirvBuilder::declareExecutionModeLocalSize(uint32_t entry, uint32_t x, uint32_t y, uint32_t z) {
    const uint32_t literals[] = {x, y, z};
    declareExecutionMode(entry, spv::ExecutionModeLocalSize, literals);
}

void SpirvBuilder::declareExecutionModeOutputVertices(uint32_t entry, uint32_t count) {
    const uint32_t literals[] = {count};
    declareExecutionMode(entry, spv::ExecutionModeOutputVertices, literals);
}

// The returned id is what debugSource() takes as its `file` operand.
uint32_t SpirvBuilder::debugString(std::string_view text) {
    const uint32_t id = takeId();
    SpirvWordBuffer& b = sections_[kDebug];
    b.writeHead(spv::OpString, 2 + SpirvWordBuffer::textWords(text));
    b.writeWord(id);
    b.writeText(text);
    return id;
}

void SpirvBuilder::debugSource(spv::SourceLanguage language, uint32_t version, uint32_t file, const char* text) {
    SpirvWordBuffer& b = sections_[kDebug];
    // The source text is optional: with a null pointer the operand is left out altogether, and the
    // instruction is four words long.
    const uint32_t textWords = text != nullptr ? SpirvWordBuffer::textWords(text) : 0;
    b.writeHead(spv::OpSource, 4 + textWords);
    b.writeWord(static_cast<uint32_t>(language));
    b.writeWord(version);
    b.writeWord(file);
    if (text != nullptr) b.writeText(text);
}

// The name may be written before it is known whether the id survives; assemble() drops names whose
// instruction it drops.
void SpirvBuilder::debugName(uint32_t id, std::string_view name) {
    SpirvWordBuffer& b = sections_[kDebug];
    b.writeHead(spv::OpName, 2 + SpirvWordBuffer::textWords(name));
    b.writeWord(id);
    b.writeText(name);
}

void SpirvBuilder::debugMemberName(uint32_t structId, uint32_t member, std::string_view name) {
    SpirvWordBuffer& b = sections_[kDebug];
    b.writeHead(spv::OpMemberName, 3 + SpirvWordBuffer::textWords(name));
    b.writeWord(structId);
    b.writeWord(member);
    b.writeText(name);
}

void SpirvBuilder::annotate(uint32_t id, spv::Decoration decoration) {
    write(kAnnotations, spv::OpDecorate, {id, static_cast<uint32_t>(decoration)});
}

void SpirvBuilder::annotate(uint32_t id, spv::Decoration decoration, uint32_t literal) {
    write(kAnnotations, spv::OpDecorate, {id, static_cast<uint32_t>(decoration), literal});
}

// All four decorations land on the same variable. Note the parameter order, offset before stride,
// when passing plain numbers.
void SpirvBuilder::annotateXfb(uint32_t id, uint32_t stream, uint32_t buffer, uint32_t offset, uint32_t stride) {
    annotate(id, spv::DecorationStream, stream);
    annotate(id, spv::DecorationXfbBuffer, buffer);
    annotate(id, spv::DecorationXfbStride, stride);
    annotate(id, spv::DecorationOffset, offset);
}

// The offset belongs to the struct type and not to a variable, so it applies wherever that type id
// is used. Structs with their own layout should come from freshStructTypeId().
void SpirvBuilder::annotateMemberOffset(uint32_t structId, uint32_t member, uint32_t offset) {
    write(kAnnotations, spv::OpMemberDecorate,
          {structId, member, static_cast<uint32_t>(spv::DecorationOffset), offset});
}

// ---- Types ----

uint32_t SpirvBuilder::internType(spv::Op op, std::span<const uint32_t> operands) {
    // The key is the opcode followed by the operands, one word per char32_t; the string just
    // serves as a hashable word list. Constants share this table, and the leading opcode keeps
    // them apart from types.
    std::u32string key(1, static_cast<char32_t>(op));
    for (const uint32_t w : operands) key.push_back(static_cast<char32_t>(w));
    const auto it = interned_.find(key);
    if (it != interned_.end()) return it->second;
    const uint32_t id = freshType(op, operands);
    interned_.emplace(std::move(key), id);
    return id;
}

// Writes a new type without consulting or filling the table. Two calls with equal operands give
// two ids, so decorations on one do not affect the other, and internType() never hands out either
// of them.
uint32_t SpirvBuilder::freshType(spv::Op op, std::span<const uint32_t> operands) {
    const uint32_t id = takeId();
    const uint32_t fixed[] = {id};
    write(kTypesAndConstants, op, fixed, operands);
    return id;
}

uint32_t SpirvBuilder::voidTypeId() { return internType(spv::OpTypeVoid, {}); }
uint32_t SpirvBuilder::boolTypeId() { return internType(spv::OpTypeBool, {}); }

// Signedness is part of the key, so signed and unsigned integers of one width are different types
// with different ids.
uint32_t SpirvBuilder::intTypeId(uint32_t width, bool isSigned) {
    const uint32_t operands[] = {width, isSigned ? 1u : 0u};
    return internType(spv::OpTypeInt, operands);
}

uint32_t SpirvBuilder::floatTypeId(uint32_t width) {
    const uint32_t operands[] = {width};
    return internType(spv::OpTypeFloat, operands);
}

uint32_t SpirvBuilder::vectorTypeId(uint32_t componentType, uint32_t count) {
    const uint32_t operands[] = {componentType, count};
    return internType(spv::OpTypeVector, operands);
}

// `lengthConstant` is the id of a constant, not the length itself; that constant must already be
// declared, because the section keeps the order of the calls.
uint32_t SpirvBuilder::arrayTypeId(uint32_t elementType, uint32_t lengthConstant) {
    const uint32_t operands[] = {elementType, lengthConstant};
    return internType(spv::OpTypeArray, operands);
}

// For arrays that get decorations of their own, such as a stride; on the shared type from
// arrayTypeId() these would reach every user of it.
uint32_t SpirvBuilder::freshArrayTypeId(uint32_t elementType, uint32_t lengthConstant) {
    const uint32_t operands[] = {elementType, lengthConstant};
    return freshType(spv::OpTypeArray, operands);
}

uint32_t SpirvBuilder::freshRuntimeArrayTypeId(uint32_t elementType) {
    const uint32_t operands[] = {elementType};
    return freshType(spv::OpTypeRuntimeArray, operands);
}

uint32_t SpirvBuilder::functionTypeId(uint32_t resultType, std::span<const uint32_t> parameterTypes) {
    // OpTypeFunction takes the result type first and the parameter types after it, so both form
    // one key: functions with equal signatures share a type.
    std::vector<uint32_t> operands{resultType};
    operands.insert(operands.end(), parameterTypes.begin(), parameterTypes.end());
    return internType(spv::OpTypeFunction, operands);
}

uint32_t SpirvBuilder::structTypeId(std::span<const uint32_t> memberTypes) {
    return internType(spv::OpTypeStruct, memberTypes);
}

uint32_t SpirvBuilder::freshStructTypeId(std::span<const uint32_t> memberTypes) {
    return freshType(spv::OpTypeStruct, memberTypes);
}

uint32_t SpirvBuilder::pointerTypeId(uint32_t pointeeType, spv::StorageClass storageClass) {
    // The instruction wants the storage class before the pointee, the reverse of the parameter
    // order.
    const uint32_t operands[] = {static_cast<uint32_t>(storageClass), pointeeType};
    return internType(spv::OpTypePointer, operands);
}

uint32_t SpirvBuilder::samplerTypeId() { return internType(spv::OpTypeSampler, {}); }

uint32_t SpirvBuilder::imageTypeId(uint32_t sampledType, spv::Dim dim, uint32_t depth, uint32_t arrayed,
                                   uint32_t multisampled, uint32_t sampled, spv::ImageFormat format) {
    // All seven operands are part of the key, so image types that differ just in depth or format
    // get separate ids.
    const uint32_t operands[] = {sampledType, static_cast<uint32_t>(dim),   depth, arrayed, multisampled,
                                 sampled,     static_cast<uint32_t>(format)};
    return internType(spv::OpTypeImage, operands);
}

uint32_t SpirvBuilder::sampledImageTypeId(uint32_t imageType) {
    const uint32_t operands[] = {imageType};
    return internType(spv::OpTypeSampledImage, operands);
}

// ---- Constants ----

uint32_t SpirvBuilder::internConstant(spv::Op op, uint32_t type, std::span<const uint32_t> words) {
    // Shared constants are found by their words, so that a translation's thousands of look-ups stay
    // constant-time; patchable constants never enter the table.
    const bool scalar = op == spv::OpConstant && words.size() == 1;
    if (scalar) {
        // Type id in the high half, value in the low half: value 1 of type 5 has the key
        // 0x0000000500000001. The opcode need not be in the key, since only OpConstant gets here.
        const uint64_t scalarKey = uint64_t{type} << 32 | words[0];
        const auto found = scalarConstants_.find(scalarKey);
        if (found != scalarConstants_.end()) return found->second;
        const uint32_t id = takeId();
        const uint32_t fixed[] = {type, id};
        write(kTypesAndConstants, op, fixed, words);
        scalarConstants_.emplace(scalarKey, id);
        return id;
    }
    // Composites, nulls and 64-bit scalars have no single value word, so they use the general
    // table, keyed by opcode, type and words.
    std::u32string key{static_cast<char32_t>(op), static_cast<char32_t>(type)};
    for (const uint32_t w : words) key.push_back(static_cast<char32_t>(w));
    const auto it = interned_.find(key);
    if (it != interned_.end()) return it->second;
    const uint32_t id = takeId();
    const uint32_t fixed[] = {type, id};
    write(kTypesAndConstants, op, fixed, words);
    interned_.emplace(std::move(key), id);
    return id;
}

uint32_t SpirvBuilder::u32Const(uint32_t value) {
    const uint32_t words[] = {value};
    // The type is requested before internConstant() runs, so a type used for the first time is
    // written ahead of its constant, as SPIR-V requires.
    return internConstant(spv::OpConstant, intTypeId(32, false), words);
}

uint32_t SpirvBuilder::i32Const(int32_t value) {
    const uint32_t words[] = {static_cast<uint32_t>(value)};
    return internConstant(spv::OpConstant, intTypeId(32, true), words);
}

uint32_t SpirvBuilder::f32Const(float value) {
    // Constants are matched by their bits and not by float comparison: 0.0 and -0.0 stay separate,
    // and a NaN finds itself again.
    const uint32_t words[] = {std::bit_cast<uint32_t>(value)};
    return internConstant(spv::OpConstant, floatTypeId(32), words);
}

uint32_t SpirvBuilder::f64Const(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // SPIR-V stores the low word first: 1.0, which is 0x3FF0000000000000, becomes 0 and then
    // 0x3FF00000.
    const uint32_t words[] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    return internConstant(spv::OpConstant, floatTypeId(64), words);
}

uint32_t SpirvBuilder::f32PairConst(float x, float y) {
    const uint32_t constituents[] = {f32Const(x), f32Const(y)};
    return compositeConst(vectorTypeId(floatTypeId(32), 2), constituents);
}

// `count` must be 1 to 4. For 1 the scalar itself is returned, because SPIR-V has no vectors of
// one component.
uint32_t SpirvBuilder::u32SplatConst(uint32_t value, uint32_t count) {
    const uint32_t scalar = u32Const(value);
    if (count == 1) return scalar;
    const uint32_t constituents[] = {scalar, scalar, scalar, scalar};
    return compositeConst(vectorTypeId(intTypeId(32, false), count), std::span(constituents).first(count));
}

uint32_t SpirvBuilder::compositeConst(uint32_t type, std::span<const uint32_t> constituents) {
    return internConstant(spv::OpConstantComposite, type, constituents);
}

uint32_t SpirvBuilder::nullConst(uint32_t type) { return internConstant(spv::OpConstantNull, type, {}); }

// Writes a zero constant whose value patchConstant() fills in later. It bypasses the look-up
// tables, so that no other user of a zero shares its id and changes value along with it.
uint32_t SpirvBuilder::patchableConst(uint32_t type) {
    // A 64-bit scalar type takes two value words; everything else one.
    uint32_t valueWords = 1;
    const SpirvWordBuffer& b = sections_[kTypesAndConstants];
    for (size_t pos = b.walkBegin(); !b.walkDone(pos); pos = b.walkNext(pos)) {
        // In a constant, word 1 is the type id, so constants of this type would match as well. The
        // type is declared before them, so the first match is the type's own instruction, and the
        // search stops there.
        if (b.word(pos + 1) != type) continue;
        if ((b.opAt(pos) == spv::OpTypeInt || b.opAt(pos) == spv::OpTypeFloat) && b.word(pos + 2) == 64) valueWords = 2;
        break;
    }
    const uint32_t id = takeId();
    const uint32_t words[] = {type, id, 0, 0};
    write(kTypesAndConstants, spv::OpConstant, std::span(words).first(2 + valueWords), {});
    patchableConstants_.insert(id);
    return id;
}

// Finds the constant by its result id, which follows the type id in word 2, and overwrites its
// value in place; an unknown id changes nothing. Patching a shared constant would change all its
// uses while the tables still listed it under its old value.
void SpirvBuilder::patchConstant(uint32_t id, std::span<const uint32_t> words) {
    SpirvWordBuffer& b = sections_[kTypesAndConstants];
    for (size_t pos = b.walkBegin(); !b.walkDone(pos); pos = b.walkNext(pos)) {
        const spv::Op op = b.opAt(pos);
        if ((op != spv::OpConstant && op != spv::OpConstantComposite) || b.word(pos + 2) != id) continue;
        const size_t count = b.wordCountAt(pos);
        // Only the constant's own value words are written, however many the caller passed.
        for (size_t i = 3; i < count && i - 3 < words.size() && pos + i < b.size(); ++i)
            b.data()[pos + i] = words[i - 3];
        return;
    }
}

// ---- Variables and functions ----

uint32_t SpirvBuilder::declareVariable(uint32_t pointerType, spv::StorageClass storageClass) {
    return declareVariable(pointerType, storageClass, nullptr);
}

// `initializer` is the id of a constant. Its address goes to the common overload, where null means
// that there is no initializer.
uint32_t SpirvBuilder::declareVariable(uint32_t pointerType, spv::StorageClass storageClass, uint32_t initializer) {
    return declareVariable(pointerType, storageClass, &initializer);
}

uint32_t SpirvBuilder::declareVariable(uint32_t pointerType, spv::StorageClass storageClass,
                                       const uint32_t* initializer) {
    const uint32_t id = takeId();
    // Before SPIR-V 1.4 (version word 0x00010400) an entry point lists just its input and output
    // variables; from 1.4 on it lists all global variables it uses.
    const bool onInterface = version_ < 0x00010400
                                 ? storageClass == spv::StorageClassInput || storageClass == spv::StorageClassOutput
                                 : storageClass != spv::StorageClassFunction;
    if (onInterface) interface_.push_back(id);
    // A function-local variable goes to the current insert position of the function code. SPIR-V
    // wants such variables at the start of the function's first block, so they have to be declared
    // there.
    const Section section = storageClass == spv::StorageClassFunction ? kFunctionCode : kGlobalVariables;
    const uint32_t fixed[] = {pointerType, id, static_cast<uint32_t>(storageClass)};
    write(section, spv::OpVariable, fixed,
          initializer != nullptr ? std::span(initializer, 1) : std::span<const uint32_t>());
    return id;
}

void SpirvBuilder::writeFunctionStart(uint32_t resultType, uint32_t id, uint32_t functionType,
                                      spv::FunctionControlMask control) {
    write(kFunctionCode, spv::OpFunction, {resultType, id, static_cast<uint32_t>(control), functionType});
}

// Parameters are written where the function code stands now, so these calls belong between
// writeFunctionStart() and the first label, in the order of the function type.
uint32_t SpirvBuilder::writeFunctionParam(uint32_t type) {
    const uint32_t id = takeId();
    write(kFunctionCode, spv::OpFunctionParameter, {type, id});
    return id;
}

void SpirvBuilder::writeFunctionEnd() { write(kFunctionCode, spv::OpFunctionEnd, {}); }

// ---- Assembly ----

namespace {

// Instructions that end a block: whatever follows one before the next label belongs to no block.
bool ends_block(spv::Op op) {
    // Both find_live_blocks() and assemble() rely on this list and must agree on where a block
    // ends, or the edges would not match the code that is kept.
    switch (op) {
        case spv::OpBranch:
        case spv::OpBranchConditional:
        case spv::OpSwitch:
        case spv::OpReturn:
        case spv::OpReturnValue:
        case spv::OpKill:
        case spv::OpTerminateInvocation:
        case spv::OpUnreachable:
            return true;
        default:
            return false;
    }
}

// The two sets can overlap. A block in `merges` alone keeps its label but loses its body; a block
// in neither is dropped whole.
struct LiveBlocks {
    std::unordered_set<uint32_t> reachable;
    std::unordered_set<uint32_t> merges;
};

// Which blocks of the function code some path from a function's entry reaches, and which blocks are named
// as merge targets. 0 stands for the entry of the function being walked.
LiveBlocks find_live_blocks(const SpirvWordBuffer& code) {
    LiveBlocks live;
    // Maps a block's label id to the labels it can continue to, with one entry per successor.
    std::unordered_multimap<uint32_t, uint32_t> edges;
    uint32_t block = 0;
    // Instructions after a block's terminator are dropped by assembly, so their branches reach nothing.
    bool afterTerminator = false;
    for (size_t pos = code.walkBegin(); !code.walkDone(pos); pos = code.walkNext(pos)) {
        const spv::Op op = code.opAt(pos);
        if (op == spv::OpFunction) {
            // Back to 0 for the next function, so that its first label is again linked from the
            // entry.
            block = 0;
            afterTerminator = false;
            continue;
        }
        if (op == spv::OpLabel) {
            // Only the first label after OpFunction sees block 0. All functions add their first
            // block under this one key, so each function is walked, whether or not something calls
            // it.
            if (block == 0) edges.emplace(0, code.word(pos + 1));
            block = code.word(pos + 1);
            afterTerminator = false;
            continue;
        }
        if (afterTerminator) continue;
        // Set before the switch but tested at the top of the loop, so the terminator's own
        // branches are still recorded and only the instructions after it are skipped.
        afterTerminator = ends_block(op);
        switch (op) {
            case spv::OpLoopMerge:
                live.merges.insert(code.word(pos + 1));
                // A loop's continue block stays even when no branch reaches it: the loop header names it.
                edges.emplace(block, code.word(pos + 2));
                break;
            case spv::OpSelectionMerge:
                // No edge is added here: unlike a loop's continue block, the merge block counts as
                // reached only when some branch leads to it.
                live.merges.insert(code.word(pos + 1));
                break;
            case spv::OpBranch:
                edges.emplace(block, code.word(pos + 1));
                break;
            case spv::OpBranchConditional:
                // Word 1 is the condition; words 2 and 3 are the labels for true and false.
                edges.emplace(block, code.word(pos + 2));
                edges.emplace(block, code.word(pos + 3));
                break;
            case spv::OpSwitch: {
                const uint32_t count = code.wordCountAt(pos);
                edges.emplace(block, code.word(pos + 2));
                // Word 1 is the selector and word 2 the default label; from word 3 on follow pairs
                // of a literal and a label. With a count of 7 the case labels are words 4 and 6.
                // This assumes one-word literals, as a 32-bit selector has.
                for (uint32_t i = 4; i < count; i += 2) edges.emplace(block, code.word(pos + i));
                break;
            }
            default:
                break;
        }
    }

    std::deque<uint32_t> queue{0};
    while (!queue.empty()) {
        const uint32_t from = queue.front();
        queue.pop_front();
        const auto [first, last] = edges.equal_range(from);
        for (auto it = first; it != last; ++it) {
            // insert() reports true only for a label seen for the first time, so a block is queued
            // once and loops in the control flow do not keep the walk going.
            if (it->second != 0 && live.reachable.insert(it->second).second) queue.push_back(it->second);
        }
    }
    return live;
}

}  // namespace

namespace {

// The id an instruction defines, or 0.
uint32_t result_id_at(const SpirvWordBuffer& code, size_t pos) {
    bool hasResult = false;
    bool hasResultType = false;
    spv::HasResultAndType(code.opAt(pos), &hasResult, &hasResultType);
    if (!hasResult) return 0;
    // The result id follows the result type where there is one: it is word 2 for OpLoad but word 1
    // for OpLabel.
    return code.word(pos + (hasResultType ? 2 : 1));
}

// The id a debug name or a decoration is about, or 0 for the instructions of those sections that name none.
uint32_t target_id_at(const SpirvWordBuffer& code, size_t pos) {
    switch (code.opAt(pos)) {
        case spv::OpName:
        case spv::OpMemberName:
        case spv::OpDecorate:
        case spv::OpDecorateId:
        case spv::OpDecorateString:
        case spv::OpMemberDecorate:
        case spv::OpMemberDecorateString:
            return code.word(pos + 1);
        // Strings and source records end up here. Their 0 is never in the set of dropped ids, so
        // assemble() keeps them.
        default:
            return 0;
    }
}

}  // namespace

// Takes the words from `from` on out of the function code and notes that they belong in front of
// `pos`. With 120 words, from = 100 and pos = 40, the last 20 words are set aside for position 40.
// The code itself is not shifted, so positions noted earlier stay valid.
void SpirvBuilder::deferFunctionCode(size_t from, size_t pos) {
    std::vector<uint32_t> words = sections_[kFunctionCode].takeTail(from);
    deferredWords_ += words.size();
    // After the cut the code ends at `from`, so a later position is pulled back to that end.
    deferred_.push_back({std::min(pos, from), std::move(words)});
}

// Builds a copy of the function code with the deferred headers in their places and leaves the
// section unchanged. Inserting them all in one pass avoids moving the rest of the code once per
// header.
SpirvWordBuffer SpirvBuilder::splicedFunctionCode() const {
    const SpirvWordBuffer& code = sections_[kFunctionCode];
    SpirvWordBuffer out;
    out.reserve(code.size() + deferredWords_);
    size_t copied = 0;
    // Headers are deferred in the order their constructs end, inner before outer, so of two at one
    // position the later one (the outer construct) goes first.
    std::vector<const DeferredHeader*> order;
    order.reserve(deferred_.size());
    // Walking backwards puts the later header first, and the stable sort below keeps that order
    // among equal positions. An inner and then an outer header deferred at 40 come out as outer,
    // inner.
    for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) order.push_back(&*it);
    std::stable_sort(order.begin(), order.end(),
                     [](const DeferredHeader* a, const DeferredHeader* b) { return a->pos < b->pos; });
    for (const DeferredHeader* d : order) {
        out.appendRange(code, copied, d->pos);
        out.writeWords(d->words);
        // A second header at the same position then copies an empty range and lands directly
        // behind the first.
        copied = d->pos;
    }
    out.appendRange(code, copied, code.size());
    return out;
}

// Works in two passes: the first decides which function instructions stay, the second writes the
// module. They cannot be merged, because names and decorations precede the function code but
// depend on what is dropped from it. The builder's own state is not changed.
SpirvWordBuffer SpirvBuilder::assemble() const {
    SpirvWordBuffer spliced;
    if (!deferred_.empty()) spliced = splicedFunctionCode();
    // Without deferred headers the section is used directly, which spares a copy of the whole
    // function code.
    const SpirvWordBuffer& code = deferred_.empty() ? sections_[kFunctionCode] : spliced;
    const LiveBlocks live = find_live_blocks(code);

    // Which instructions of the function code stay: whole blocks that something reaches, up to their
    // terminators. The ids that dropped instructions define must lose their names and decorations too, or
    // the module would name ids it never defines.
    std::vector<bool> keep;
    std::unordered_set<uint32_t> dropped;
    // Starts true so that OpFunction and the parameters, which come before the first label, are
    // kept.
    bool copying = true;
    for (size_t pos = code.walkBegin(); !code.walkDone(pos); pos = code.walkNext(pos)) {
        // Taken before the switch can clear `copying`, so a terminator is itself kept while what
        // follows it is not.
        bool kept = copying;
        switch (code.opAt(pos)) {
            case spv::OpFunctionEnd:
                kept = true;
                // The function's last block may have been dropped; the start of the next function
                // must be kept all the same.
                copying = true;
                break;
            case spv::OpLabel: {
                const uint32_t label = code.word(pos + 1);
                // A label that is just a merge target is kept, but `copying` turns false, so the
                // block's own instructions go; the last loop gives it a new terminator.
                kept = live.reachable.contains(label) || live.merges.contains(label);
                copying = live.reachable.contains(label);
                break;
            }
            default:
                // A block ends at its terminator; code between it and the next label is never reached.
                if (ends_block(code.opAt(pos))) copying = false;
                break;
        }
        // One entry per instruction, in walk order. The last loop has to walk the same `code` for
        // its index to match.
        keep.push_back(kept);
        if (!kept) {
            const uint32_t id = result_id_at(code, pos);
            if (id != 0) dropped.insert(id);
        }
    }

    SpirvWordBuffer out;
    size_t total = 5;
    for (const SpirvWordBuffer& section : sections_) total += section.size();
    // The extra 64 words leave room for added OpUnreachable instructions; it is a reservation and
    // not a limit.
    out.reserve(total + deferredWords_ + 64);
    // Dropped instructions leave gaps in the numbering, which SPIR-V allows: the bound has to
    // exceed the ids, not count them.
    out.writeHeader(version_, nextId_);
    // Sections are written in the order of their enum values, which therefore has to follow
    // SPIR-V's module layout with the function code last.
    for (size_t s = 0; s < kFunctionCode; ++s) {
        const SpirvWordBuffer& section = sections_[s];
        // Names and decorations are the sections filtered by target id; the rest are copied whole,
        // as they are when nothing was dropped.
        if (dropped.empty() || (s != kDebug && s != kAnnotations)) {
            out.appendAll(section);
            continue;
        }
        for (size_t pos = section.walkBegin(); !section.walkDone(pos); pos = section.walkNext(pos))
            if (!dropped.contains(target_id_at(section, pos))) out.appendOne(section, pos);
    }
    size_t index = 0;
    // The index advances in the loop header, so it also moves on when a dropped instruction is
    // skipped.
    for (size_t pos = code.walkBegin(); !code.walkDone(pos); pos = code.walkNext(pos), ++index) {
        if (!keep[index]) continue;
        out.appendOne(code, pos);
        // A merge block that nothing reaches must still exist for its header; it ends at once.
        if (code.opAt(pos) == spv::OpLabel && !live.reachable.contains(code.word(pos + 1)))
            out.writeHead(spv::OpUnreachable, 1);
    }
    return out;
}
