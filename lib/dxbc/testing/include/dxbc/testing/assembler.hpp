// A DXBC assembler for tests: writes operand and instruction tokens, custom-data blocks, signature chunks
// in their three layouts, code chunks and whole containers with their header and offset table.
//
// No DXBC compiler exists on this machine, so every container the tests and the fuzzers' seeds use is
// written here. The assembler writes what it is told, including the malformed: lengths, offsets and
// counts can be overridden to build broken files. Checksums are written as zero; nothing checks them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dxbc/enums.hpp"

namespace dxbc_testing {

struct Operand;

// One index of an operand: an immediate offset, a relative register, or both (offset first).
struct Index {
    DxbcOperandIndexRepresentation repr = DxbcOperandIndexRepresentation::Imm32;
    uint32_t offset = 0;
    std::shared_ptr<const Operand> relative;
};

Index imm_index(uint32_t offset);
Index rel_index(const Operand& relative);
Index imm_rel_index(uint32_t offset, const Operand& relative);

// An operand, built fluently: reg(DxbcOperandType::Temp, {imm_index(2)}).mask(0x3).
struct Operand {
    DxbcOperandType type = DxbcOperandType::Temp;
    uint32_t componentCode = 0;  // 0 none, 1 one, 2 four, 3 N
    uint32_t selectionMode = 0;
    uint32_t selection = 0;  // bits 4-11 of the token
    std::vector<Index> indices;
    std::vector<uint32_t> extensions;  // extended operand tokens, the chaining bit set by the encoder
    std::vector<uint32_t> immediates;

    Operand& mask(uint32_t componentMask);
    // Components 0-3 for x, y, z, w of the result.
    Operand& swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
    Operand& select(uint32_t component);
    Operand& scalar();
    Operand& modifier(uint32_t value);  // an OperandModifier extension: 1 negate, 2 absolute, 3 both
    Operand& extension(uint32_t token);

    std::vector<uint32_t> encode() const;
};

Operand reg(DxbcOperandType type, std::vector<Index> indices = {});
Operand imm32(uint32_t value);
Operand imm32x4(uint32_t x, uint32_t y, uint32_t z, uint32_t w);

// One instruction. Its length field is the tokens written unless `length` overrides it; `padding` tokens
// are appended after the operands (and counted).
struct Instruction {
    DxbcOpcode op = DxbcOpcode::Nop;
    std::vector<Operand> operands;          // in layout order
    std::vector<uint32_t> immediates;       // bare tokens after the operands
    std::vector<uint32_t> extendedOpcodes;  // extended opcode tokens, the chaining bit set by the encoder
    uint32_t controls = 0;                  // bits 11-23 of the opcode token, already in place
    uint32_t padding = 0;
    std::optional<uint32_t> length;

    std::vector<uint32_t> encode() const;
};

// An instruction from its parts, in the order the tests write them.
Instruction op(DxbcOpcode opcode, std::vector<Operand> operands = {}, std::vector<uint32_t> immediates = {},
               uint32_t controls = 0);

// A sample-controls extended opcode token with offsets u, v, w in -8..7.
uint32_t sample_controls(int32_t u, int32_t v, int32_t w);

// A custom-data block: class, and length = payload + 2 unless overridden.
std::vector<uint32_t> custom_data(DxbcCustomDataClass dataClass, const std::vector<uint32_t>& payload,
                                  std::optional<uint32_t> length = std::nullopt);

// Appends instructions to a token stream.
class Program {
public:
    Program& add(const Instruction& instruction);
    Program& raw(const std::vector<uint32_t>& tokens);
    const std::vector<uint32_t>& tokens() const { return tokens_; }

private:
    std::vector<uint32_t> tokens_;
};

// The data of a code chunk: version token with the program type, the length (tokens + 2 unless
// overridden), the tokens.
std::vector<uint8_t> code_chunk(DxbcProgramType type, const std::vector<uint32_t>& tokens,
                                std::optional<uint32_t> length = std::nullopt);

struct SignatureElement {
    std::string name;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = 0;
    uint32_t componentType = 3;
    uint32_t registerId = 0;
    uint32_t masks = 0xF;  // component mask in bits 0-3, read-write mask in bits 8-11
    uint32_t stream = 0;
};

// The data of a signature chunk in the layout the tag implies; names follow the elements.
std::vector<uint8_t> signature_chunk(const std::string& tag, const std::vector<SignatureElement>& elements);

// A whole container: header, offset table and chunks in order.
class Container {
public:
    Container& chunk(const std::string& tag, const std::vector<uint8_t>& data);
    // Overrides the chunk count written in the header.
    Container& chunkCount(uint32_t count);
    std::vector<uint8_t> build() const;

private:
    struct Chunk {
        std::string tag;
        std::vector<uint8_t> data;
    };
    std::vector<Chunk> chunks_;
    std::optional<uint32_t> count_;
};

// Offset of the chunk offset table in a built container, and of its entry i.
constexpr size_t kChunkTableOffset = 32;
constexpr size_t chunk_offset_entry(size_t i) { return kChunkTableOffset + 4 * i; }

void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset);

// Whether a generated compute program shares memory within its thread group, as most of frame
// generation's shaders do: a raw TGSM array written, synchronised on and read back.
enum class SharedMemory { Unused, Used };

// A compute program of about `instructions` instructions as a typical image-processing shader: thread
// group and resource declarations, then arithmetic, texture loads and samples, buffer access, nested
// ifs and loops, relative indexing and an immediate constant buffer. The same seed gives the same program.
std::vector<uint32_t> compute_program(uint32_t seed, uint32_t instructions, SharedMemory shared = SharedMemory::Unused);

// A compute container holding compute_program(seed, instructions, shared).
std::vector<uint8_t> compute_container(uint32_t seed, uint32_t instructions,
                                       SharedMemory shared = SharedMemory::Unused);

}  // namespace dxbc_testing
