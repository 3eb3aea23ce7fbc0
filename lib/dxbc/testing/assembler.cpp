/*
 * Builds DXBC shader containers in memory for tests. Operands and instructions are plain
 * descriptions that become 32-bit tokens when encode() runs; Program joins those tokens, the chunk
 * functions turn tokens and signatures into little-endian bytes, and Container lays the chunks out
 * behind a header and an offset table. Some length and count fields can be overridden, so a caller
 * can also produce streams whose stated sizes disagree with their content. Few limits are checked,
 * so a valid result depends on what the caller describes.
 */
#include "dxbc/testing/assembler.hpp"

#include <cstring>
#include <stdexcept>

namespace dxbc_testing {

namespace {

constexpr uint32_t kExtended = 1u << 31;

uint32_t u(DxbcOperandType type) { return static_cast<uint32_t>(type); }
uint32_t u(DxbcOperandIndexRepresentation repr) { return static_cast<uint32_t>(repr); }

// A purely relative index has no immediate word, so encode() drops its offset.
bool has_offset_token(DxbcOperandIndexRepresentation repr) {
    return repr == DxbcOperandIndexRepresentation::Imm32 || repr == DxbcOperandIndexRepresentation::Imm32Relative;
}

bool has_relative(DxbcOperandIndexRepresentation repr) {
    return repr == DxbcOperandIndexRepresentation::Relative || repr == DxbcOperandIndexRepresentation::Imm32Relative;
}

// Appends tokens, setting the chaining bit on every one but the last.
void append_chained(std::vector<uint32_t>& out, const std::vector<uint32_t>& tokens) {
    // Tokens a, b, c come out as a with bit 31, b with bit 31, then c unchanged. The bit is added
    // but never cleared, and an empty list appends nothing.
    for (size_t i = 0; i < tokens.size(); ++i) out.push_back(tokens[i] | (i + 1 < tokens.size() ? kExtended : 0));
}

// Writes the lowest byte first whatever the host's byte order: 0x0050 becomes 50 00 00 00.
void append_u32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Index imm_index(uint32_t offset) { return Index{DxbcOperandIndexRepresentation::Imm32, offset, nullptr}; }

// The operand is copied to the heap, so later changes to the caller's object do not reach the
// index.
Index rel_index(const Operand& relative) {
    return Index{DxbcOperandIndexRepresentation::Relative, 0, std::make_shared<Operand>(relative)};
}

Index imm_rel_index(uint32_t offset, const Operand& relative) {
    return Index{DxbcOperandIndexRepresentation::Imm32Relative, offset, std::make_shared<Operand>(relative)};
}

// Bit 0 stands for x, so 0x3 selects x and y. This, swizzle, select and scalar overwrite the same
// three fields, so the last one called wins.
Operand& Operand::mask(uint32_t componentMask) {
    componentCode = 2;
    selectionMode = 0;
    selection = componentMask & 0xF;
    return *this;
}

Operand& Operand::swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    componentCode = 2;
    selectionMode = 1;
    // Two bits per component, x lowest: 0, 1, 2, 3 packs to 0 + 4 + 32 + 192 = 0xE4.
    selection = (x & 3) | (y & 3) << 2 | (z & 3) << 4 | (w & 3) << 6;
    return *this;
}

Operand& Operand::select(uint32_t component) {
    componentCode = 2;
    selectionMode = 2;
    selection = component & 3;
    return *this;
}

Operand& Operand::scalar() {
    componentCode = 1;
    selectionMode = 0;
    selection = 0;
    return *this;
}

// The value sits from bit 6 upwards above a kind of 1, so modifier(2) gives 0x81. Calling it twice
// adds two tokens instead of replacing the first.
Operand& Operand::modifier(uint32_t value) { return extension(1u | (value & 0xFF) << 6); }

Operand& Operand::extension(uint32_t token) {
    extensions.push_back(token);
    return *this;
}

std::vector<uint32_t> Operand::encode() const {
    // The index count has two bits in the token, and the three representation fields fill the
    // space up to bit 30.
    if (indices.size() > 3) throw std::invalid_argument("dxbc_testing::Operand: more than three indices");
    // With component code 2, swizzle 0xE4, a type value of 0 and one index, this gives 0x00100E46
    // before the index representations are added.
    uint32_t token = (componentCode & 3) | (selectionMode & 3) << 2 | (selection & 0xFF) << 4 | (u(type) & 0xFF) << 12 |
                     static_cast<uint32_t>(indices.size()) << 20;
    // The fields start at bits 22, 25 and 28, which leaves bit 31 free for the extension flag.
    for (size_t i = 0; i < indices.size(); ++i) token |= (u(indices[i].repr) & 7) << (22 + 3 * i);
    if (!extensions.empty()) token |= kExtended;

    std::vector<uint32_t> out{token};
    // The order is fixed by the format: extension tokens, then immediates, then for each index its
    // offset word before its relative operand.
    append_chained(out, extensions);
    out.insert(out.end(), immediates.begin(), immediates.end());
    for (const Index& index : indices) {
        if (has_offset_token(index.repr)) out.push_back(index.offset);
        if (has_relative(index.repr)) {
            // A relative operand is encoded in full, so it can have relative indices of its own.
            // The pointer must be set for these representations, as rel_index and imm_rel_index
            // do.
            const std::vector<uint32_t> relative = index.relative->encode();
            out.insert(out.end(), relative.begin(), relative.end());
        }
    }
    return out;
}

Operand reg(DxbcOperandType type, std::vector<Index> indices) {
    Operand operand;
    operand.type = type;
    operand.indices = std::move(indices);
    return operand;
}

Operand imm32(uint32_t value) {
    Operand operand = reg(DxbcOperandType::Imm32).scalar();
    operand.immediates = {value};
    return operand;
}

// Component code 2 announces four components, which is why four words follow; imm32 announces one.
Operand imm32x4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    Operand operand = reg(DxbcOperandType::Imm32);
    operand.componentCode = 2;
    operand.immediates = {x, y, z, w};
    return operand;
}

std::vector<uint32_t> Instruction::encode() const {
    // The opcode token holds the total length, so a placeholder keeps its place until the rest is
    // written.
    std::vector<uint32_t> out{0};
    append_chained(out, extendedOpcodes);
    for (const Operand& operand : operands) {
        const std::vector<uint32_t> tokens = operand.encode();
        out.insert(out.end(), tokens.begin(), tokens.end());
    }
    out.insert(out.end(), immediates.begin(), immediates.end());
    out.insert(out.end(), padding, 0u);
    // The length counts the opcode token and the padding too. A caller's own length skips the 127
    // check and is cut to seven bits, so 130 would be stored as 2.
    const uint32_t written = length.value_or(static_cast<uint32_t>(out.size()));
    if (!length && written > 127) throw std::invalid_argument("dxbc_testing::Instruction: longer than 127 tokens");
    // Opcode in bits 0 to 10, controls in 11 to 23, length in 24 to 30. Control bits outside their
    // range are dropped.
    out[0] = (static_cast<uint32_t>(op) & 0x7FF) | (controls & 0x00FFF800) | (written & 0x7F) << 24 |
             (extendedOpcodes.empty() ? 0 : kExtended);
    return out;
}

// Offsets are four-bit two's complement, so the range is -8 to 7. For (-1, 1, 0) the offset bits
// are 0xF << 9 | 1 << 13 = 0x3E00.
uint32_t sample_controls(int32_t u, int32_t v, int32_t w) {
    return static_cast<uint32_t>(DxbcExtOpcode::SampleControls) | (static_cast<uint32_t>(u) & 0xF) << 9 |
           (static_cast<uint32_t>(v) & 0xF) << 13 | (static_cast<uint32_t>(w) & 0xF) << 17;
}

// Custom data has its length in a full second word, not in the opcode token, so it may exceed 127.
// Both header words count: a payload of 64 gives 66.
std::vector<uint32_t> custom_data(DxbcCustomDataClass dataClass, const std::vector<uint32_t>& payload,
                                  std::optional<uint32_t> length) {
    std::vector<uint32_t> out{static_cast<uint32_t>(DxbcOpcode::CustomData) | static_cast<uint32_t>(dataClass) << 11,
                              length.value_or(static_cast<uint32_t>(payload.size() + 2))};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Program& Program::add(const Instruction& instruction) { return raw(instruction.encode()); }

// Takes tokens as they are, so a block with its own length word can stand beside encoded
// instructions.
Program& Program::raw(const std::vector<uint32_t>& tokens) {
    tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
    return *this;
}

std::vector<uint8_t> code_chunk(DxbcProgramType type, const std::vector<uint32_t>& tokens,
                                std::optional<uint32_t> length) {
    std::vector<uint8_t> out;
    append_u32(out, static_cast<uint32_t>(type) << 16 | 0x0050);  // version 5.0
    // Measured in tokens, including the version word and this one: 10 tokens give 12.
    append_u32(out, length.value_or(static_cast<uint32_t>(tokens.size() + 2)));
    for (uint32_t token : tokens) append_u32(out, token);
    return out;
}

std::vector<uint8_t> signature_chunk(const std::string& tag, const std::vector<SignatureElement>& elements) {
    const bool hasStream = tag == "OSG5" || tag == "ISG1" || tag == "OSG1" || tag == "PSG1";
    const bool hasTrailer = tag == "ISG1" || tag == "OSG1" || tag == "PSG1";
    const size_t elementSize = 24 + (hasStream ? 4 : 0) + (hasTrailer ? 4 : 0);

    std::vector<uint8_t> names;
    // Name offsets count from the start of the chunk's data. Two 24-byte elements put the names at
    // 8 + 48 = 56; if the first name is "AB" with its terminator, the second starts at 59.
    size_t namesStart = 8 + elements.size() * elementSize;
    std::vector<uint8_t> out;
    append_u32(out, static_cast<uint32_t>(elements.size()));
    append_u32(out, 8);
    for (const SignatureElement& e : elements) {
        if (hasStream) append_u32(out, e.stream);
        append_u32(out, static_cast<uint32_t>(namesStart + names.size()));
        append_u32(out, e.semanticIndex);
        append_u32(out, e.systemValue);
        append_u32(out, e.componentType);
        append_u32(out, e.registerId);
        append_u32(out, e.masks);
        if (hasTrailer) append_u32(out, 0);
        names.insert(names.end(), e.name.begin(), e.name.end());
        names.push_back(0);
    }
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

// Chunks keep the order of the calls, and a repeated tag adds a second chunk. The tag's size
// matters because build() writes it without padding.
Container& Container::chunk(const std::string& tag, const std::vector<uint8_t>& data) {
    if (tag.size() != 4) throw std::invalid_argument("dxbc_testing::Container: a tag has four characters");
    chunks_.push_back({tag, data});
    return *this;
}

// Changes the stated count alone; the offset table and the chunks still follow what was added.
Container& Container::chunkCount(uint32_t count) {
    count_ = count;
    return *this;
}

std::vector<uint8_t> Container::build() const {
    std::vector<uint8_t> out{'D', 'X', 'B', 'C'};
    out.insert(out.end(), 16, 0);  // checksum
    append_u32(out, 1);
    append_u32(out, 0);  // total size, filled in below
    append_u32(out, count_.value_or(static_cast<uint32_t>(chunks_.size())));
    // The header above takes 32 bytes, and the table one word per chunk. With kChunkTableOffset at
    // 32, chunks of 10 and 20 bytes get the offsets 40 and 58, because each has 8 bytes of tag and
    // size before its data.
    size_t offset = kChunkTableOffset + 4 * chunks_.size();
    for (const Chunk& c : chunks_) {
        append_u32(out, static_cast<uint32_t>(offset));
        offset += 8 + c.data.size();
    }
    for (const Chunk& c : chunks_) {
        out.insert(out.end(), c.tag.begin(), c.tag.end());
        append_u32(out, static_cast<uint32_t>(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    // The size field follows the 4-byte magic, the 16-byte checksum and the word 1, hence offset
    // 24.
    put_u32(out, 24, static_cast<uint32_t>(out.size()));
    return out;
}

// Throws std::out_of_range past the end; bytes before the failing one have then already been
// changed.
void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    // Widening before the shift keeps a high top byte out of the sign bit of int.
    for (int i = 0; i < 4; ++i) value |= uint32_t{bytes.at(offset + i)} << (8 * i);
    return value;
}

// Extended opcodes, padding and a length override are not parameters; callers set them on the
// returned instruction.
Instruction op(DxbcOpcode opcode, std::vector<Operand> operands, std::vector<uint32_t> immediates, uint32_t controls) {
    Instruction i;
    i.op = opcode;
    i.operands = std::move(operands);
    i.immediates = std::move(immediates);
    i.controls = controls;
    return i;
}

}  // namespace dxbc_testing
