/*
 * Checks, word for word, the instructions that the emitters of SpirvBuilder write. A test wraps
 * one emitter call in a lambda and hands it to expect_one, which runs it on a fresh builder
 * through emitted and compares opcode and operands with an Expected. The tables vary the arguments
 * where the encoding branches: optional operands, masks that pull in extra words, and a flag that
 * switches the opcode. Ids such as 10 or 11 are never declared, which works because the words are
 * compared and the modules are not validated.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spirv/unified1/GLSL.std.450.h>

#include "dxbc/spirv_builder.hpp"
#include "dxbc/spirv_raw_access_chains.hpp"
#include "dxbc/testing/spirv_tools.hpp"

namespace {

using dxbc_testing::SpirvInstruction;

// The function-code words one emitter call writes, split into instructions.
std::vector<SpirvInstruction> emitted(const std::function<void(SpirvBuilder&)>& emit) {
    SpirvBuilder b(0x00010600);
    // A builder without function code already assembles to some instructions, so they are counted
    // first and skipped below.
    const auto before = dxbc_testing::split_spirv(b.assemble().words()).size();
    emit(b);
    auto all = dxbc_testing::split_spirv(b.assemble().words());
    // Skipping by count means that an emitter which also added a declaration anywhere in the
    // module would make this tail longer than one instruction, and expect_one would report it.
    return std::vector<SpirvInstruction>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

// Emitters return the id they took; the builder's first free id is 2.
constexpr uint32_t kFirstId = 2;

// The operands are the words after the opcode word. For an instruction with a result they start
// with the result type and the result id, so {10, kFirstId, 11, 12} reads as type 10, id 2, then
// the two arguments.
struct Expected {
    spv::Op op;
    std::vector<uint32_t> operands;
};

// Demands exactly one new instruction and compares it whole. The name labels a failure, since the
// table tests all fail from these same lines.
void expect_one(const std::function<void(SpirvBuilder&)>& emit, const Expected& expected, const std::string& name) {
    const auto ins = emitted(emit);
    // Guards the ins[0] reads below. A failed ASSERT leaves only this helper, so the remaining
    // table rows still run.
    ASSERT_EQ(ins.size(), 1u) << name;
    EXPECT_EQ(ins[0].op, expected.op) << name;
    EXPECT_EQ(ins[0].operands, expected.operands) << name;
}

// The arguments in a row are mostly distinct numbers, so two swapped operands show up as a
// mismatch. The extended instructions carry a further word, 1, between the result id and the
// instruction number: it is the id of the GLSL.std.450 import, which is why the first free id is
// 2.
TEST(SpirvEmitters, ResultInstructionsWriteTypeIdAndOperands) {
    uint32_t returned = 0;
    expect_one([&](SpirvBuilder& b) { returned = b.opFAdd(10, 11, 12); }, {spv::OpFAdd, {10, kFirstId, 11, 12}},
               "OpFAdd");
    // The returned id must be the one written into the instruction, or later code would refer to a
    // value that does not exist.
    EXPECT_EQ(returned, kFirstId);
    struct Case {
        const char* name;
        std::function<void(SpirvBuilder&)> emit;
        Expected expected;
    };
    // Some rows pin a choice and not just a layout. A robustness argument of 0 drops the last word
    // of the raw access chain, while the per-component flag appends a 1. Emit and cut with 0 use
    // the opcodes without operands; with 7 they switch to the stream opcodes and pass the 7 along.
    const std::vector<Case> cases = {
        {"OpSNegate", [](SpirvBuilder& b) { b.opSNegate(10, 11); }, {spv::OpSNegate, {10, kFirstId, 11}}},
        {"OpConvertFToU", [](SpirvBuilder& b) { b.opConvertFToU(10, 11); }, {spv::OpConvertFToU, {10, kFirstId, 11}}},
        {"OpDPdyFine", [](SpirvBuilder& b) { b.opDPdyFine(10, 11); }, {spv::OpDPdyFine, {10, kFirstId, 11}}},
        {"OpShiftRightArithmetic",
         [](SpirvBuilder& b) { b.opShiftRightArithmetic(10, 11, 12); },
         {spv::OpShiftRightArithmetic, {10, kFirstId, 11, 12}}},
        {"OpSelect", [](SpirvBuilder& b) { b.opSelect(10, 11, 12, 13); }, {spv::OpSelect, {10, kFirstId, 11, 12, 13}}},
        {"OpBitFieldInsert",
         [](SpirvBuilder& b) { b.opBitFieldInsert(10, 11, 12, 13, 14); },
         {spv::OpBitFieldInsert, {10, kFirstId, 11, 12, 13, 14}}},
        {"FindUMsb",
         [](SpirvBuilder& b) { b.opFindUMsb(10, 11); },
         {spv::OpExtInst, {10, kFirstId, 1, GLSLstd450FindUMsb, 11}}},
        {"NClamp",
         [](SpirvBuilder& b) { b.opNClamp(10, 11, 12, 13); },
         {spv::OpExtInst, {10, kFirstId, 1, GLSLstd450NClamp, 11, 12, 13}}},
        {"InterpolateAtOffset",
         [](SpirvBuilder& b) { b.opInterpolateAtOffset(10, 11, 12); },
         {spv::OpExtInst, {10, kFirstId, 1, GLSLstd450InterpolateAtOffset, 11, 12}}},
        {"OpCompositeExtract",
         [](SpirvBuilder& b) {
             // Extract and insert take their indices as literal words, so {1, 2} means element 1,
             // then element 2 inside it.
             const uint32_t indices[] = {1, 2};
             b.opCompositeExtract(10, 11, indices);
         },
         {spv::OpCompositeExtract, {10, kFirstId, 11, 1, 2}}},
        {"OpCompositeInsert",
         [](SpirvBuilder& b) {
             const uint32_t indices[] = {3};
             b.opCompositeInsert(10, 11, 12, indices);
         },
         {spv::OpCompositeInsert, {10, kFirstId, 11, 12, 3}}},
        {"OpVectorShuffle",
         [](SpirvBuilder& b) {
             // Shuffle components are literals that count through both vectors in turn. With two
             // four-component inputs, 4 is the first component of the second one.
             const uint32_t components[] = {0, 4, 1};
             b.opVectorShuffle(10, 11, 12, components);
         },
         {spv::OpVectorShuffle, {10, kFirstId, 11, 12, 0, 4, 1}}},
        {"OpAccessChain",
         [](SpirvBuilder& b) {
             // Unlike the literal indices of a composite extract, access chain indices are ids of
             // integer values, here 20 and 21.
             const uint32_t indices[] = {20, 21};
             b.opAccessChain(10, 11, indices);
         },
         {spv::OpAccessChain, {10, kFirstId, 11, 20, 21}}},
        {"OpRawAccessChainNV without robustness",
         [](SpirvBuilder& b) { b.opRawAccessChain(10, 11, 12, 13, 14, 0); },
         {kSpvOpRawAccessChainNV, {10, kFirstId, 11, 12, 13, 14}}},
        {"OpRawAccessChainNV per component",
         [](SpirvBuilder& b) { b.opRawAccessChain(10, 11, 12, 13, 14, kSpvRawAccessChainRobustnessPerComponentNV); },
         {kSpvOpRawAccessChainNV, {10, kFirstId, 11, 12, 13, 14, 1}}},
        {"OpArrayLength",
         [](SpirvBuilder& b) { b.opArrayLength(10, 11, 0); },
         {spv::OpArrayLength, {10, kFirstId, 11, 0}}},
        {"OpAtomicCompareExchange",
         [](SpirvBuilder& b) { b.opAtomicCompareExchange(10, 11, 12, 13, 14, 15, 16); },
         {spv::OpAtomicCompareExchange, {10, kFirstId, 11, 12, 13, 14, 15, 16}}},
        {"OpAtomicUMax",
         [](SpirvBuilder& b) { b.opAtomicUMax(10, 11, 12, 13, 14); },
         {spv::OpAtomicUMax, {10, kFirstId, 11, 12, 13, 14}}},
        {"OpControlBarrier",
         [](SpirvBuilder& b) { b.opControlBarrier(11, 12, 13); },
         {spv::OpControlBarrier, {11, 12, 13}}},
        {"OpImageTexelPointer",
         [](SpirvBuilder& b) { b.opImageTexelPointer(10, 11, 12, 13); },
         {spv::OpImageTexelPointer, {10, kFirstId, 11, 12, 13}}},
        {"OpImageQuerySizeLod",
         [](SpirvBuilder& b) { b.opImageQuerySizeLod(10, 11, 12); },
         {spv::OpImageQuerySizeLod, {10, kFirstId, 11, 12}}},
        {"OpFunctionCall",
         [](SpirvBuilder& b) {
             const uint32_t args[] = {20, 21};
             b.opFunctionCall(10, 11, args);
         },
         {spv::OpFunctionCall, {10, kFirstId, 11, 20, 21}}},
        {"OpPhi",
         [](SpirvBuilder& b) {
             // Each pair is a value and the block it comes from, flattened in that order: value 20
             // from block 30, then value 21 from block 31.
             const SpirvPhiLabel in[] = {{20, 30}, {21, 31}};
             b.opPhi(10, in);
         },
         {spv::OpPhi, {10, kFirstId, 20, 30, 21, 31}}},
        {"OpLoopMerge",
         [](SpirvBuilder& b) { b.opLoopMerge(11, 12, spv::LoopControlDontUnrollMask); },
         {spv::OpLoopMerge, {11, 12, spv::LoopControlDontUnrollMask}}},
        {"OpBranchConditional",
         [](SpirvBuilder& b) { b.opBranchConditional(11, 12, 13); },
         {spv::OpBranchConditional, {11, 12, 13}}},
        {"OpSwitch without cases", [](SpirvBuilder& b) { b.opSwitch(11, 12, {}); }, {spv::OpSwitch, {11, 12}}},
        {"OpSwitch with cases",
         [](SpirvBuilder& b) {
             // Each pair is a literal and its target label, written after selector 11 and default
             // label 12. Value 0 jumps to 20, and value 5 jumps to 21.
             const SpirvSwitchCase switchCases[] = {{0, 20}, {5, 21}};
             b.opSwitch(11, 12, switchCases);
         },
         {spv::OpSwitch, {11, 12, 0, 20, 5, 21}}},
        {"stream 0 emit", [](SpirvBuilder& b) { b.opEmitVertex(0); }, {spv::OpEmitVertex, {}}},
        {"stream 7 emit", [](SpirvBuilder& b) { b.opEmitVertex(7); }, {spv::OpEmitStreamVertex, {7}}},
        {"stream 0 cut", [](SpirvBuilder& b) { b.opEndPrimitive(0); }, {spv::OpEndPrimitive, {}}},
        {"stream 7 cut", [](SpirvBuilder& b) { b.opEndPrimitive(7); }, {spv::OpEndStreamPrimitive, {7}}},
        {"OpDemoteToHelperInvocation",
         [](SpirvBuilder& b) { b.opDemoteToHelperInvocation(); },
         {spv::OpDemoteToHelperInvocation, {}}},
        {"OpBeginInvocationInterlockEXT",
         [](SpirvBuilder& b) { b.opBeginInvocationInterlock(); },
         {spv::OpBeginInvocationInterlockEXT, {}}},
    };
    // Each row gets its own builder, so kFirstId is the right result id in all of them.
    for (const Case& c : cases) expect_one(c.emit, c.expected, c.name);
}

// A mask word is followed by the operand words of its set bits, lowest bit first. Bits such as
// nontemporal add no word, and an empty mask writes nothing at all, not even a zero.
TEST(SpirvEmitters, MemoryOperandsFollowTheirMaskBits) {
    struct Case {
        const char* name;
        MemoryAccessOperands operands;
        std::vector<uint32_t> tail;  // the words after the fixed operands
    };
    // The fields are the mask, the alignment, the scope for available and the scope for visible.
    // In the third row 0x2, 0x8, 0x10 and 0x20 combine to 0x3A. The last row fills in all the
    // fields but sets only the visible bit, so 4 and 30 must stay out and just 31 follows the
    // mask.
    const Case cases[] = {
        {"none", {}, {}},
        {"aligned 16", {spv::MemoryAccessAlignedMask, 16}, {spv::MemoryAccessAlignedMask, 16}},
        {"nontemporal alone", {spv::MemoryAccessNontemporalMask}, {spv::MemoryAccessNontemporalMask}},
        {"aligned, available, visible",
         {spv::MemoryAccessAlignedMask | spv::MemoryAccessMakePointerAvailableMask |
              spv::MemoryAccessMakePointerVisibleMask | spv::MemoryAccessNonPrivatePointerMask,
          4, 30, 31},
         {0x3A, 4, 30, 31}},
        {"visible without alignment", {spv::MemoryAccessMakePointerVisibleMask, 4, 30, 31}, {0x10, 31}},
    };
    for (const Case& c : cases) {
        // A load has a result type and id before the pointer. The store below has neither and
        // starts with the pointer, yet both must end in the same tail.
        std::vector<uint32_t> load = {10, kFirstId, 11};
        load.insert(load.end(), c.tail.begin(), c.tail.end());
        expect_one([&](SpirvBuilder& b) { b.opLoad(10, 11, c.operands); }, {spv::OpLoad, load}, c.name);
        std::vector<uint32_t> store = {11, 12};
        store.insert(store.end(), c.tail.begin(), c.tail.end());
        expect_one([&](SpirvBuilder& b) { b.opStore(11, 12, c.operands); }, {spv::OpStore, store}, c.name);
    }
    // With no operands a load is exactly 4 words and a store 3.
    SpirvBuilder b(0x00010600);
    b.opLoad(10, 11);
    b.opStore(11, 12);
    const auto words = b.assemble().words();
    // The store ends the stream with its 3 words and the load sits before it with 4, so the load
    // begins 7 words from the end. A first word holds the word count in its high half and the
    // opcode in its low half.
    EXPECT_EQ(words[words.size() - 7], static_cast<uint32_t>(spv::OpLoad) | 4u << 16);
    EXPECT_EQ(words[words.size() - 3], static_cast<uint32_t>(spv::OpStore) | 3u << 16);
}

// Image operands follow the order of their mask bits, which differs from the order of the
// assignments below: both gradients come before the constant offset.
TEST(SpirvEmitters, ImageOperandsComeInSpirvOrder) {
    ImageOperands all;
    // Sets the ten lowest bits, bias through make-texel-visible. They bring eleven operand words,
    // because the gradient bit takes two.
    all.mask = 0x3FF;
    all.bias = 20;
    all.lod = 21;
    all.constOffset = 22;
    all.gradX = 23;
    all.gradY = 24;
    all.offset = 25;
    all.constOffsets = 26;
    all.sample = 27;
    all.minLod = 28;
    all.makeTexelAvailable = 29;
    all.makeTexelVisible = 30;
    // The copies keep every field filled and change only the mask, so a field written without its
    // bit would appear as an extra word.
    ImageOperands lodOffset = all;
    lodOffset.mask = spv::ImageOperandsLodMask | spv::ImageOperandsConstOffsetMask;
    ImageOperands grad = all;
    grad.mask = spv::ImageOperandsGradMask;
    // The nontemporal bit has no operand, so the mask must pass through with nothing after it.
    ImageOperands unknownBit = all;
    unknownBit.mask = spv::ImageOperandsNontemporalMask;
    struct Case {
        const char* name;
        ImageOperands operands;
        std::vector<uint32_t> tail;
    };
    // Lod (0x2) and constant offset (0x8) give 0xA, followed by 21 and 22. With all ten bits set,
    // 23 and 24 precede 22.
    const Case cases[] = {
        {"none", {}, {}},
        {"lod and const offset", lodOffset, {0xA, 21, 22}},
        {"grad", grad, {0x4, 23, 24}},
        {"every operand", all, {0x3FF, 20, 21, 23, 24, 22, 25, 26, 27, 28, 29, 30}},
        {"a bit without operand words", unknownBit, {spv::ImageOperandsNontemporalMask}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> sample = {10, kFirstId, 11, 12};
        sample.insert(sample.end(), c.tail.begin(), c.tail.end());
        expect_one([&](SpirvBuilder& b) { b.opImageSampleExplicitLod(10, 11, 12, c.operands); },
                   {spv::OpImageSampleExplicitLod, sample}, c.name);
    }
}

// The sparse flag may change the opcode and nothing else: the same operand words are expected from
// both forms.
TEST(SpirvEmitters, SparseFlagSelectsTheSparseTwin) {
    ImageOperands sparse;
    sparse.sparse = true;
    sparse.mask = spv::ImageOperandsLodMask;
    sparse.lod = 20;
    struct Case {
        const char* name;
        std::function<void(SpirvBuilder&, const ImageOperands&)> emit;
        spv::Op plain;
        spv::Op twin;
        // The words between the result id and the image operands: image and coordinate, plus a
        // reference value or component where the call takes one.
        std::vector<uint32_t> fixed;
    };
    const std::vector<Case> cases = {
        {"sample implicit",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageSampleImplicitLod(10, 11, 12, o); },
         spv::OpImageSampleImplicitLod,
         spv::OpImageSparseSampleImplicitLod,
         {11, 12}},
        {"sample explicit",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageSampleExplicitLod(10, 11, 12, o); },
         spv::OpImageSampleExplicitLod,
         spv::OpImageSparseSampleExplicitLod,
         {11, 12}},
        {"sample dref implicit",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageSampleDrefImplicitLod(10, 11, 12, 13, o); },
         spv::OpImageSampleDrefImplicitLod,
         spv::OpImageSparseSampleDrefImplicitLod,
         {11, 12, 13}},
        {"sample dref explicit",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageSampleDrefExplicitLod(10, 11, 12, 13, o); },
         spv::OpImageSampleDrefExplicitLod,
         spv::OpImageSparseSampleDrefExplicitLod,
         {11, 12, 13}},
        {"fetch",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageFetch(10, 11, 12, o); },
         spv::OpImageFetch,
         spv::OpImageSparseFetch,
         {11, 12}},
        {"gather",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageGather(10, 11, 12, 13, o); },
         spv::OpImageGather,
         spv::OpImageSparseGather,
         {11, 12, 13}},
        {"dref gather",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageDrefGather(10, 11, 12, 13, o); },
         spv::OpImageDrefGather,
         spv::OpImageSparseDrefGather,
         {11, 12, 13}},
        {"read",
         [](SpirvBuilder& b, const ImageOperands& o) { b.opImageRead(10, 11, 12, o); },
         spv::OpImageRead,
         spv::OpImageSparseRead,
         {11, 12}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> operands = {10, kFirstId};
        operands.insert(operands.end(), c.fixed.begin(), c.fixed.end());
        operands.insert(operands.end(), {spv::ImageOperandsLodMask, 20});
        // Differs from sparse in the flag alone, so a different opcode can only come from that
        // flag.
        ImageOperands plain = sparse;
        plain.sparse = false;
        expect_one([&](SpirvBuilder& b) { c.emit(b, plain); }, {c.plain, operands}, c.name);
        expect_one([&](SpirvBuilder& b) { c.emit(b, sparse); }, {c.twin, operands}, c.name);
    }
    // A write has no result to carry residency information, so the set flag must leave the opcode
    // alone. There is no type or result id either, and the operands start with the image.
    expect_one([&](SpirvBuilder& b) { b.opImageWrite(11, 12, 13, sparse); },
               {spv::OpImageWrite, {11, 12, 13, spv::ImageOperandsLodMask, 20}}, "write has no twin");
}

}  // namespace
