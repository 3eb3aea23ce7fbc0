/*
 * Checks the DXBC instruction decoder against token streams, some spelled out as raw words and the
 * rest built with the test assembler. A stream goes into a Decoded, which holds the tokens, a
 * slice over them and the decode context; next() decodes one instruction and moves the slice on,
 * so calls must follow stream order. Where encoded words are asserted before decoding, a wrong
 * encoding shows up there and is not blamed on the decoder. Failures of malformed streams go
 * through decode_error, which turns a thrown message into a string. The layout table is queried
 * directly, without a stream.
 */
#include "dxbc/decoder.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/testing/assembler.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;

// Decodes every instruction of a token stream and keeps what the callback extracts from each.
struct Decoded {
    // Member order matters: slice is built from the member tokens, so tokens has to be declared,
    // and therefore initialised, before it. The slice points into that vector's storage, so the
    // vector must not be resized while decoding goes on.
    DxbcDecodeContext context;
    std::vector<uint32_t> tokens;
    DxbcCodeSlice slice;

    explicit Decoded(std::vector<uint32_t> t) : tokens(std::move(t)), slice(tokens) {}
    // The reference leads into context, not to a copy, so it is usable only while this Decoded
    // lives. The tests read what they need from one instruction before they ask for the next.
    const DxbcInstruction& next() {
        context.readInstruction(slice);
        return context.instruction();
    }
};

// Decodes to the end of the stream and gives back the message of the first DxtrError. An empty
// string means that the whole stream decoded; exceptions of other types pass through to the test.
std::string decode_error(std::vector<uint32_t> tokens) {
    Decoded d(std::move(tokens));
    try {
        while (!d.slice.atEnd()) d.next();
    } catch (const dxtr::DxtrError& e) {
        return e.message();
    }
    return "";
}

// Fills in just the opcode and operands. Tests that need control bits, bare immediates, extended
// opcode tokens or padding set those fields on the result before encoding it.
Instruction make(DxbcOpcode op, std::vector<Operand> operands) {
    Instruction i;
    i.op = op;
    i.operands = std::move(operands);
    return i;
}

TEST(DxbcDecoder, MoveWithAMaskedDestinationAndASwizzledSource) {
    // mov r0.xy, v1.zzzw
    const auto tokens = make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0x3),
                                               reg(T::Input, {imm_index(1)}).swizzle(2, 2, 2, 3)})
                            .encode();
    // The opcode token holds the opcode, 0x36, in its low bits and the length in tokens, 5, from
    // bit 24. In 0x00101EA6 the swizzle byte is 0xEA: zzzw packs two bits per component, lowest
    // first, as 2 | 2<<2 | 2<<4 | 3<<6.
    ASSERT_EQ(tokens, (std::vector<uint32_t>{0x05000036, 0x00100032, 0, 0x00101EA6, 1}));

    Decoded d(tokens);
    const DxbcInstruction& ins = d.next();
    EXPECT_EQ(ins.op, DxbcOpcode::Mov);
    EXPECT_EQ(ins.opClass, DxbcOpcodeClass::Alu);
    ASSERT_EQ(ins.dstCount, 1u);
    ASSERT_EQ(ins.srcCount, 1u);
    EXPECT_EQ(ins.immCount, 0u);
    EXPECT_EQ(ins.dst[0].type, T::Temp);
    EXPECT_EQ(ins.dst[0].valueType, DxbcValueType::F32);
    EXPECT_EQ(ins.dst[0].componentCount, 2u);
    EXPECT_EQ(ins.dst[0].indexDim, 1u);
    EXPECT_EQ(ins.dst[0].idx[0].offset, 0);
    EXPECT_EQ(ins.dst[0].mask, 0x3);
    // A destination selected by mask has no swizzle of its own and gets the identity one: 0xE4 is
    // 0 | 1<<2 | 2<<4 | 3<<6, that is xyzw.
    EXPECT_EQ(ins.dst[0].swizzle, 0xE4);
    EXPECT_EQ(ins.src[0].type, T::Input);
    EXPECT_EQ(ins.src[0].idx[0].offset, 1);
    // The reverse holds for a swizzled source, which carries no mask in its token and reports all
    // four components.
    EXPECT_EQ(ins.src[0].mask, 0xF);
    EXPECT_EQ(ins.src[0].swizzle, 0xEA);
    EXPECT_TRUE(d.slice.atEnd());
}

TEST(DxbcDecoder, ComponentSelectionByCodeAndMode) {
    struct Case {
        const char* name;
        uint32_t operandToken;  // a temp r0 with the selection bits under test
        uint8_t mask;
        uint8_t swizzle;
    };
    // Selecting one component gives a one-bit mask and that component's number repeated four
    // times: w is 3, so the mask is 1<<3 = 0x8 and the swizzle 0xFF. The last two rows set the
    // selection bits to 0xFF on purpose, to show that they are ignored when the mode or component
    // count gives them no meaning.
    const Case cases[] = {
        {"select-one w", 0x0010003A, 0x8, 0xFF},     {"select-one y", 0x0010001A, 0x2, 0x55},
        {"one component", 0x00100001, 0x1, 0x00},    {"no component", 0x00100000, 0x0, 0x00},
        {"selection mode 3", 0x00100FFE, 0x0, 0x00}, {"N components", 0x00100FF3, 0x0, 0x00},
    };
    // Ties the assembler's select(3) to the handwritten token of the first row.
    EXPECT_EQ(reg(T::Temp, {imm_index(0)}).select(3).encode()[0], 0x0010003Au);
    for (const Case& c : cases) {
        // Five tokens, as the length in the opcode token says: opcode, destination and its index,
        // then the source under test and its index.
        Decoded d({0x05000036, 0x00100031, 0, c.operandToken, 0});
        const DxbcInstruction& ins = d.next();
        EXPECT_EQ(ins.src[0].mask, c.mask) << c.name;
        EXPECT_EQ(ins.src[0].swizzle, c.swizzle) << c.name;
    }
}

TEST(DxbcDecoder, ExtendedOpcodeTokensCarrySignedSampleOffsets) {
    Instruction sample = make(DxbcOpcode::Sample,
                              {reg(T::Temp, {imm_index(0)}).mask(0xF), reg(T::Temp, {imm_index(1)}).swizzle(0, 1, 0, 0),
                               reg(T::Resource, {imm_index(0)}).swizzle(0, 1, 2, 3), reg(T::Sampler, {imm_index(0)})});
    // The sample controls come second, so the decoder has to walk the chain of extended tokens
    // past one of another kind to find them. 7 and -8 are the two ends of a signed four-bit field.
    sample.extendedOpcodes = {static_cast<uint32_t>(DxbcExtOpcode::ResourceDim) | 3 << 6, sample_controls(-1, 7, -8)};
    const auto tokens = sample.encode();
    // -1 is 0xF in four bits; shifted to bit 9 it gives 0x1E00, and the low 1 is the extended
    // opcode type. Without sign extension the decoder would report 15 here.
    EXPECT_EQ(sample_controls(-1, 0, 0), 0x00001E01u);
    EXPECT_EQ(tokens[0] >> 31, 1u);
    EXPECT_EQ(tokens[1] >> 31, 1u);  // another extended token follows
    EXPECT_EQ(tokens[2], sample_controls(-1, 7, -8));

    Decoded d(tokens);
    const DxbcInstruction& ins = d.next();
    EXPECT_EQ(ins.sampleControlsU, -1);
    EXPECT_EQ(ins.sampleControlsV, 7);
    EXPECT_EQ(ins.sampleControlsW, -8);
    EXPECT_EQ(ins.opClass, DxbcOpcodeClass::Sampling);
    EXPECT_EQ(ins.srcCount, 3u);
    EXPECT_EQ(ins.src[2].type, T::Sampler);
}

TEST(DxbcDecoder, OpcodeTokenFlags) {
    Instruction add = make(DxbcOpcode::Add, {reg(T::Temp, {imm_index(0)}).mask(0x1), imm32(0x3F800000), imm32(0)});
    add.controls = 1u << 13 | 1u << 21;  // saturate, precise y
    Decoded d(add.encode());
    const DxbcInstruction& ins = d.next();
    EXPECT_TRUE(ins.saturate);
    EXPECT_TRUE(ins.precise);
    // The decoded controls are the whole opcode token, opcode and length included, and not just
    // the two flag bits set above.
    EXPECT_EQ(ins.controls, add.encode()[0]);
    EXPECT_EQ(ins.src[0].imm[0], 0x3F800000u);
    EXPECT_EQ(ins.src[0].componentCount, 1u);
}

TEST(DxbcDecoder, ModifierTokensAndImmediates) {
    Operand negAbs = reg(T::Temp, {imm_index(3)}).swizzle(0, 1, 2, 3).modifier(3);
    negAbs.extension(0x2);  // an unknown extension after it is skipped
    const auto tokens =
        make(DxbcOpcode::Mad, {reg(T::Temp, {imm_index(0)}).mask(0xF), negAbs, imm32x4(1, 2, 3, 4), imm32(9)}).encode();
    // Low bits 1 mark a modifier token, 3<<6 = 0xC0 holds neg and abs together, and bit 31 is set
    // because the second extension follows.
    ASSERT_EQ(negAbs.encode()[1], 0x800000C1u);

    Decoded d(tokens);
    const DxbcInstruction& ins = d.next();
    EXPECT_TRUE(ins.src[0].modifiers.neg());
    EXPECT_TRUE(ins.src[0].modifiers.abs());
    // The register index comes after both extension tokens, so reading 3 here shows that the
    // unknown one was consumed as well.
    EXPECT_EQ(ins.src[0].idx[0].offset, 3);
    EXPECT_EQ(ins.src[1].type, T::Imm32);
    EXPECT_EQ(ins.src[1].imm, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(ins.src[2].imm[0], 9u);
    // The modifiers of the first source must not carry over to a later operand.
    EXPECT_EQ(ins.src[2].modifiers.bits, 0u);
}

TEST(DxbcDecoder, BareImmediateSlots) {
    Instruction group = make(DxbcOpcode::DclThreadGroup, {});
    // These three values follow the opcode token as plain words with no operand token in front, so
    // they land in imm and not in src.
    group.immediates = {8, 4, 2};
    Decoded d(group.encode());
    const DxbcInstruction& ins = d.next();
    EXPECT_EQ(ins.opClass, DxbcOpcodeClass::Decl);
    ASSERT_EQ(ins.immCount, 3u);
    EXPECT_EQ(ins.imm[0].u32(), 8u);
    EXPECT_EQ(ins.imm[1].u32(), 4u);
    EXPECT_EQ(ins.imm[2].u32(), 2u);
}

TEST(DxbcDecoder, ARepresentation3IndexReadsItsOffsetBeforeTheRelativeOperand) {
    // icb[r2.y + 5]
    const Operand icb =
        reg(T::ImmediateConstantBuffer, {imm_rel_index(5, reg(T::Temp, {imm_index(2)}).select(1))}).swizzle(0, 1, 2, 3);
    const auto encoded = icb.encode();
    // The first word carries index representation 3 from bit 22 and operand type 9 from bit 12.
    // The offset 5 comes next, then the nested operand r2.y with its own index 2; reading them in
    // the other order would take 5 for an operand token.
    ASSERT_EQ(encoded, (std::vector<uint32_t>{0x00D09E46, 5, 0x0010001A, 2}));

    Decoded d(make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0xF), icb}).encode());
    const DxbcInstruction& ins = d.next();
    const DxbcOperand& src = ins.src[0];
    EXPECT_EQ(src.type, T::ImmediateConstantBuffer);
    EXPECT_EQ(src.idx[0].offset, 5);
    ASSERT_NE(src.idx[0].relReg, nullptr);
    EXPECT_EQ(src.idx[0].relReg->type, T::Temp);
    // The index register is typed as a signed integer although the mov around it works on F32
    // values.
    EXPECT_EQ(src.idx[0].relReg->valueType, DxbcValueType::S32);
    EXPECT_EQ(src.idx[0].relReg->idx[0].offset, 2);
    EXPECT_EQ(src.idx[0].relReg->mask, 0x2);
    EXPECT_EQ(src.idx[1].relReg, nullptr);
}

TEST(DxbcDecoder, IndexRepresentationsWithoutTokensLeaveTheIndexAtZero) {
    // cb1[r0.x][imm64-represented index]: the second index reads nothing.
    Operand cb =
        reg(T::ConstantBuffer, {imm_index(1), rel_index(reg(T::Temp, {imm_index(0)}).select(0))}).swizzle(0, 1, 2, 3);
    // The value 77 is there to be noticed: the decoded offset has to stay 0, while the index still
    // counts towards indexDim.
    cb.indices.push_back(Index{DxbcOperandIndexRepresentation::Imm64, 77, nullptr});
    Decoded d(make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0xF), cb}).encode());
    const DxbcOperand& src = d.next().src[0];
    EXPECT_EQ(src.indexDim, 3u);
    EXPECT_EQ(src.idx[0].offset, 1);
    EXPECT_EQ(src.idx[1].offset, 0);
    ASSERT_NE(src.idx[1].relReg, nullptr);
    EXPECT_EQ(src.idx[2].offset, 0);
    EXPECT_EQ(src.idx[2].relReg, nullptr);
}

TEST(DxbcDecoder, CustomDataBlocksPointIntoTheCode) {
    const auto block = custom_data(DxbcCustomDataClass::ImmConstBuf, {10, 11, 12, 13});
    // The data class sits above bit 11, so class 3 gives 3<<11 = 0x1800 next to opcode 0x35. The
    // second token is the block length, and its 6 includes the two header tokens; that leaves the
    // customDataSize of 4.
    ASSERT_EQ(block, (std::vector<uint32_t>{0x00001835, 6, 10, 11, 12, 13}));
    std::vector<uint32_t> tokens = block;
    tokens.push_back(0x0100003E);  // ret
    Decoded d(tokens);
    const DxbcInstruction& ins = d.next();
    EXPECT_EQ(ins.op, DxbcOpcode::CustomData);
    EXPECT_EQ(ins.opClass, DxbcOpcodeClass::CustomDataBlock);
    EXPECT_EQ(ins.customDataClass, DxbcCustomDataClass::ImmConstBuf);
    EXPECT_EQ(ins.customDataSize, 4u);
    // The payload is not copied: the pointer leads into the token vector just after the two header
    // tokens, so it is valid only as long as that vector is.
    EXPECT_EQ(ins.customData, d.tokens.data() + 2);
    EXPECT_EQ(d.next().op, DxbcOpcode::Ret);
    EXPECT_TRUE(d.slice.atEnd());
}

TEST(DxbcDecoder, CustomDataClassesTakeTheTokensHighBits) {
    struct Case {
        uint32_t dataClass;
        std::vector<uint32_t> payload;
    };
    // The 200-word payload makes a block of 202 tokens, more than the seven length bits of an
    // ordinary opcode token can hold, so the separate length token has to be used. 0x1FFFFF fills
    // the 21 bits left above bit 11.
    const Case cases[] = {
        {0, {7}}, {1, {7, 8}}, {2, std::vector<uint32_t>(200, 1)}, {3, {1, 2, 3, 4}}, {0x1FFFFF, {9}}};
    for (const Case& c : cases) {
        Decoded d(custom_data(static_cast<DxbcCustomDataClass>(c.dataClass), c.payload));
        const DxbcInstruction& ins = d.next();
        EXPECT_EQ(static_cast<uint32_t>(ins.customDataClass), c.dataClass);
        EXPECT_EQ(ins.customDataSize, c.payload.size());
        EXPECT_EQ(ins.customData[c.payload.size() - 1], c.payload.back());
        EXPECT_EQ(ins.dstCount + ins.srcCount + ins.immCount, 0u);
        EXPECT_TRUE(d.slice.atEnd());
    }
}

TEST(DxbcDecoder, InstructionsMoveOnByTheirLength) {
    Instruction padded = make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0x1), imm32(1)});
    padded.padding = 3;
    Program p;
    // The raw word is opcode 300 with a length of 1, a number that the layout table doesn't know.
    p.add(padded).raw({300u | 1u << 24}).add(make(DxbcOpcode::Ret, {}));
    Decoded d(p.tokens());
    EXPECT_EQ(d.next().op, DxbcOpcode::Mov);
    // The mov takes 5 tokens, one for the opcode and two for each operand, and the 3 padding words
    // bring its length to 8. The slice must follow that length and not stop where the operands
    // end.
    EXPECT_EQ(d.slice.ptr(), d.tokens.data() + 8);
    const DxbcInstruction& unknown = d.next();
    EXPECT_EQ(static_cast<uint32_t>(unknown.op), 300u);
    // An unknown opcode is no error: it decodes without operands and its length still leads to the
    // next instruction.
    EXPECT_EQ(unknown.opClass, DxbcOpcodeClass::Unknown);
    EXPECT_EQ(unknown.dstCount + unknown.srcCount + unknown.immCount, 0u);
    EXPECT_EQ(d.next().op, DxbcOpcode::Ret);
    EXPECT_TRUE(d.slice.atEnd());
}

TEST(DxbcDecoder, ReadsPastTheEndFail) {
    const std::string eos = "DxbcCodeSlice: End of stream";
    auto mov = make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0x1), imm32(1)}).encode();
    auto shortMov = mov;
    // The mask 0x80FFFFFF clears the length in bits 24 to 30 and keeps bit 31, the extended flag.
    // A length of 3 covers the opcode and the destination, so the source token is beyond the
    // instruction although it is still in the vector.
    shortMov[0] = (shortMov[0] & 0x80FFFFFF) | 3u << 24;  // the length leaves the source outside
    auto longMov = mov;
    longMov[0] = (longMov[0] & 0x80FFFFFF) | 9u << 24;
    Instruction extended = make(DxbcOpcode::Ret, {});
    extended.extendedOpcodes = {1};
    auto danglingExtension = extended.encode();
    // The opcode token still announces an extended token, but a length of 1 ends the instruction
    // before it.
    danglingExtension[0] = (danglingExtension[0] & 0x80FFFFFF) | 1u << 24;
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        std::string message;
    };
    // The third argument of custom_data overrides the length written to the block. The last row
    // marks the boundary: a block of 3 tokens, one of them payload, decodes, while a block of 2
    // with no payload fails.
    const std::vector<Case> cases = {
        {"length 0", {0x0000003E}, eos},
        {"length past the end", longMov, eos},
        {"operand past the length", shortMov, eos},
        {"extended opcode past the length", danglingExtension, eos},
        {"custom data without its length", {0x00001835}, eos},
        {"custom data of 2 tokens", custom_data(DxbcCustomDataClass::Comment, {}), eos},
        {"custom data longer than the code", custom_data(DxbcCustomDataClass::Comment, {1, 2}, 5), eos},
        {"custom data of length 0", custom_data(DxbcCustomDataClass::Comment, {1}, 0), eos},
        {"custom data of 3 tokens", custom_data(DxbcCustomDataClass::Comment, {1}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_error(c.tokens), c.message) << c.name;
}

TEST(DxbcDecoder, TheThirteenthRelativeIndexIsOutOfRange) {
    // Twelve nested relative indices fit the pool; a thirteenth does not.
    auto nested = [](int depth) {
        Operand operand = reg(T::Temp, {imm_index(0)}).select(0);
        // Each pass wraps the operand so far as the relative index of a new one, so depth equals
        // the number of relative indices in the instruction.
        for (int i = 0; i < depth; ++i) operand = reg(T::IndexableTemp, {imm_index(0), rel_index(operand)}).select(0);
        return make(DxbcOpcode::Mov, {reg(T::Temp, {imm_index(0)}).mask(0x1), operand}).encode();
    };
    EXPECT_NO_THROW(Decoded(nested(12)).next());
    Decoded d(nested(13));
    // The expected type is std::out_of_range, so the throw is checked directly here and not
    // through decode_error, which looks for DxtrError.
    EXPECT_THROW(d.next(), std::out_of_range);
}

TEST(DxbcDecoder, LayoutRows) {
    struct Case {
        uint32_t op;
        DxbcOpcodeClass opClass;
        std::vector<DxbcOperandRole> roles;
        std::vector<DxbcValueType> types;
    };
    using R = DxbcOperandRole;
    using V = DxbcValueType;
    // Opcodes are given by number. Roles and types run in parallel, one entry per operand slot,
    // and both lists are empty for numbers without a layout.
    const Case cases[] = {
        {185,
         DxbcOpcodeClass::AtomicOp,
         {R::Dst, R::Dst, R::Src, R::Src, R::Src},
         {V::U32, V::U32, V::S32, V::U32, V::U32}},
        {160, DxbcOpcodeClass::Decl, {R::Dst, R::Imm32, R::Imm32}, {V::F32, V::U32, V::U32}},
        {152, DxbcOpcodeClass::Decl, {R::Imm32}, {V::F32}},
        {227,
         DxbcOpcodeClass::BufferRead,
         {R::Dst, R::Dst, R::Src, R::Src, R::Src},
         {V::U32, V::U32, V::S32, V::S32, V::U32}},
        {232,
         DxbcOpcodeClass::Sampling,
         {R::Dst, R::Dst, R::Src, R::Src, R::Src, R::Src, R::Src, R::Src},
         {V::F32, V::U32, V::F32, V::F32, V::F32, V::F32, V::F32, V::F32}},
        {216, DxbcOpcodeClass::DoubleConvert, {R::Dst, R::Src}, {V::F64, V::S32}},
        {77, DxbcOpcodeClass::SinCos, {R::Dst, R::Dst, R::Src}, {V::F32, V::F32, V::F32}},
        {218, DxbcOpcodeClass::Unknown, {}, {}},
        {234, DxbcOpcodeClass::AccessCheck, {R::Dst, R::Src}, {V::U32, V::U32}},
        {235, DxbcOpcodeClass::Unknown, {}, {}},
    };
    for (const Case& c : cases) {
        const DxbcInstructionLayout layout = dxbcInstructionLayout(static_cast<DxbcOpcode>(c.op));
        EXPECT_EQ(layout.opClass, c.opClass) << c.op;
        // This has to be an ASSERT: with a different operand count the loop below would compare
        // slots that the layout does not describe.
        ASSERT_EQ(layout.operandCount, c.roles.size()) << c.op;
        for (size_t i = 0; i < c.roles.size(); ++i) {
            EXPECT_EQ(layout.operands[i].role, c.roles[i]) << c.op << " slot " << i;
            EXPECT_EQ(layout.operands[i].type, c.types[i]) << c.op << " slot " << i;
        }
    }
}

TEST(DxbcDecoder, DecodesWholeSyntheticPrograms) {
    // The fixture's programs use every construct above; decoding must land exactly on the end.
    for (uint32_t seed = 0; seed < 8; ++seed) {
        Decoded d(compute_program(seed, 400));
        uint32_t count = 0;
        DxbcOpcode last = DxbcOpcode::Nop;
        while (!d.slice.atEnd()) {
            last = d.next().op;
            ++count;
        }
        // The generated length is only roughly the 400 asked for, hence the range. A decoder that
        // lost its place could still reach the end, so the count and the final ret are checked
        // too.
        EXPECT_GE(count, 390u) << seed;
        EXPECT_LE(count, 410u) << seed;
        EXPECT_EQ(last, DxbcOpcode::Ret) << seed;
    }
}

}  // namespace
