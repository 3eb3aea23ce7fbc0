// The builder's one-instruction emitters and the sine-and-cosine sequence.
#include <spirv/unified1/GLSL.std.450.h>

#include "dxbc/spirv_builder.hpp"
#include "dxbc/spirv_raw_access_chains.hpp"

// For instructions whose operands are all known at the call; an empty list is passed on, so the
// word count covers only the operands given here.
uint32_t SpirvBuilder::result(spv::Op op, uint32_t type, std::initializer_list<uint32_t> operands) {
    return resultWithList(op, type, operands, {});
}

// Shared path for core instructions that yield a value. The fixed operands come first and the
// variable tail after them, as SPIR-V lays them out. Nested emitter calls in the arguments have
// run by then, so operands are written, and get their ids, before the instruction that uses them.
uint32_t SpirvBuilder::resultWithList(spv::Op op, uint32_t type, std::initializer_list<uint32_t> fixed,
                                      std::span<const uint32_t> list) {
    const uint32_t id = takeId();
    SpirvWordBuffer& b = sections_[kFunctionCode];
    // The count includes the head word, the type and the result id, hence the 3. An access chain
    // with one base and two indices gives 3 + 1 + 2 = 6.
    b.writeHead(op, static_cast<uint32_t>(3 + fixed.size() + list.size()));
    b.writeWord(type);
    b.writeWord(id);
    b.writeWords(std::span<const uint32_t>(fixed.begin(), fixed.size()));
    b.writeWords(list);
    return id;
}

// The counterpart of result for the GLSL.std.450 set. Each such call is an OpExtInst that names
// the imported set and the instruction number before the real operands.
uint32_t SpirvBuilder::glsl(uint32_t instruction, uint32_t type, std::initializer_list<uint32_t> operands) {
    const uint32_t fixed[] = {glslImport_, instruction};
    const uint32_t id = takeId();
    SpirvWordBuffer& b = sections_[kFunctionCode];
    // Five words precede the operands: head, type, result id, set and instruction number. A clamp
    // with three operands therefore takes 8 words.
    b.writeHead(spv::OpExtInst, static_cast<uint32_t>(5 + operands.size()));
    b.writeWord(type);
    b.writeWord(id);
    b.writeWords(fixed);
    b.writeWords(std::span<const uint32_t>(operands.begin(), operands.size()));
    return id;
}

namespace {

// The optional words of image operands: the mask, then the operands of each set bit from the lowest bit
// up, as SPIR-V orders them (Grad has two ids).
std::vector<uint32_t> image_operand_words(const ImageOperands& o) {
    std::vector<uint32_t> words;
    // An empty mask yields no words at all, not a zero word, so the instruction ends after its
    // required operands.
    if (o.mask == 0) return words;
    words.push_back(o.mask);
    // Only fields whose bit is set are read, so the others may hold anything. For Lod with
    // ConstOffset the result is three words: the mask 0xA, the lod id and the offset id. Keep the
    // tests in bit order when adding one, since a reader of the module matches operands to bits by
    // position alone.
    if (o.mask & spv::ImageOperandsBiasMask) words.push_back(o.bias);
    if (o.mask & spv::ImageOperandsLodMask) words.push_back(o.lod);
    if (o.mask & spv::ImageOperandsGradMask) {
        words.push_back(o.gradX);
        words.push_back(o.gradY);
    }
    if (o.mask & spv::ImageOperandsConstOffsetMask) words.push_back(o.constOffset);
    if (o.mask & spv::ImageOperandsOffsetMask) words.push_back(o.offset);
    if (o.mask & spv::ImageOperandsConstOffsetsMask) words.push_back(o.constOffsets);
    if (o.mask & spv::ImageOperandsSampleMask) words.push_back(o.sample);
    if (o.mask & spv::ImageOperandsMinLodMask) words.push_back(o.minLod);
    if (o.mask & spv::ImageOperandsMakeTexelAvailableMask) words.push_back(o.makeTexelAvailable);
    if (o.mask & spv::ImageOperandsMakeTexelVisibleMask) words.push_back(o.makeTexelVisible);
    return words;
}

// Works like image_operand_words, for loads and stores. The alignment is a literal byte count,
// while the available and visible operands are ids of scopes. Aligned with 4 gives the words 2, 4;
// a bit without an operand, such as Volatile, adds nothing beyond its place in the mask.
std::vector<uint32_t> memory_operand_words(const MemoryAccessOperands& o) {
    std::vector<uint32_t> words;
    if (o.mask == 0) return words;
    words.push_back(o.mask);
    if (o.mask & spv::MemoryAccessAlignedMask) words.push_back(o.alignment);
    if (o.mask & spv::MemoryAccessMakePointerAvailableMask) words.push_back(o.makeAvailable);
    if (o.mask & spv::MemoryAccessMakePointerVisibleMask) words.push_back(o.makeVisible);
    return words;
}

}  // namespace

// Picks the sparse opcode when the operands ask for it; the operand layout is the same for both.
// The caller must pass a matching type: the sparse forms return a struct of a residency code and
// the texel, not the bare texel.
uint32_t SpirvBuilder::image(spv::Op op, spv::Op sparseOp, uint32_t type, std::initializer_list<uint32_t> fixed,
                             const ImageOperands& operands) {
    return resultWithList(operands.sparse ? sparseOp : op, type, fixed, image_operand_words(operands));
}

// One operand.
uint32_t SpirvBuilder::opSNegate(uint32_t t, uint32_t a) { return result(spv::OpSNegate, t, {a}); }
uint32_t SpirvBuilder::opFNegate(uint32_t t, uint32_t a) { return result(spv::OpFNegate, t, {a}); }
uint32_t SpirvBuilder::opNot(uint32_t t, uint32_t a) { return result(spv::OpNot, t, {a}); }
uint32_t SpirvBuilder::opLogicalNot(uint32_t t, uint32_t a) { return result(spv::OpLogicalNot, t, {a}); }
// Keeps the bits and changes only the type, unlike the conversions below. The sine and cosine code
// relies on this to read a float's sign bit as an integer's.
uint32_t SpirvBuilder::opBitcast(uint32_t t, uint32_t a) { return result(spv::OpBitcast, t, {a}); }
// Rounds toward zero. A value that does not fit the target has an undefined result in SPIR-V, and
// no clamp is added here, so a caller that needs saturation must clamp first. The same holds for
// opConvertFToU.
uint32_t SpirvBuilder::opConvertFToS(uint32_t t, uint32_t a) { return result(spv::OpConvertFToS, t, {a}); }
uint32_t SpirvBuilder::opConvertFToU(uint32_t t, uint32_t a) { return result(spv::OpConvertFToU, t, {a}); }
uint32_t SpirvBuilder::opConvertSToF(uint32_t t, uint32_t a) { return result(spv::OpConvertSToF, t, {a}); }
uint32_t SpirvBuilder::opConvertUToF(uint32_t t, uint32_t a) { return result(spv::OpConvertUToF, t, {a}); }
uint32_t SpirvBuilder::opFConvert(uint32_t t, uint32_t a) { return result(spv::OpFConvert, t, {a}); }
uint32_t SpirvBuilder::opBitCount(uint32_t t, uint32_t a) { return result(spv::OpBitCount, t, {a}); }
uint32_t SpirvBuilder::opBitReverse(uint32_t t, uint32_t a) { return result(spv::OpBitReverse, t, {a}); }
uint32_t SpirvBuilder::opIsInf(uint32_t t, uint32_t a) { return result(spv::OpIsInf, t, {a}); }
// Leaves the choice between coarse and fine derivatives to the implementation. The Coarse and Fine
// variants below fix it, and they need the DerivativeControl capability, which these emitters do
// not request.
uint32_t SpirvBuilder::opDPdx(uint32_t t, uint32_t a) { return result(spv::OpDPdx, t, {a}); }
uint32_t SpirvBuilder::opDPdy(uint32_t t, uint32_t a) { return result(spv::OpDPdy, t, {a}); }
uint32_t SpirvBuilder::opDPdxCoarse(uint32_t t, uint32_t a) { return result(spv::OpDPdxCoarse, t, {a}); }
uint32_t SpirvBuilder::opDPdyCoarse(uint32_t t, uint32_t a) { return result(spv::OpDPdyCoarse, t, {a}); }
uint32_t SpirvBuilder::opDPdxFine(uint32_t t, uint32_t a) { return result(spv::OpDPdxFine, t, {a}); }
uint32_t SpirvBuilder::opDPdyFine(uint32_t t, uint32_t a) { return result(spv::OpDPdyFine, t, {a}); }

// Two operands.
uint32_t SpirvBuilder::opIAdd(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpIAdd, t, {a, b}); }
uint32_t SpirvBuilder::opISub(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpISub, t, {a, b}); }
uint32_t SpirvBuilder::opFAdd(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpFAdd, t, {a, b}); }
uint32_t SpirvBuilder::opIMul(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpIMul, t, {a, b}); }
uint32_t SpirvBuilder::opFMul(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpFMul, t, {a, b}); }
// No test for a zero divisor is emitted, and SPIR-V leaves that result undefined. A caller that
// needs a fixed value for it must select one itself; opUMod is the same.
uint32_t SpirvBuilder::opUDiv(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpUDiv, t, {a, b}); }
uint32_t SpirvBuilder::opUMod(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpUMod, t, {a, b}); }
uint32_t SpirvBuilder::opFDiv(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpFDiv, t, {a, b}); }
uint32_t SpirvBuilder::opBitwiseAnd(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpBitwiseAnd, t, {a, b}); }
uint32_t SpirvBuilder::opBitwiseOr(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpBitwiseOr, t, {a, b}); }
uint32_t SpirvBuilder::opBitwiseXor(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpBitwiseXor, t, {a, b}); }
// The shift count goes through unmasked in all three shifts. For 32-bit values a count of 32 or
// more is undefined, so code that wants only the low five bits to count must mask them first.
uint32_t SpirvBuilder::opShiftLeftLogical(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpShiftLeftLogical, t, {a, b});
}
uint32_t SpirvBuilder::opShiftRightArithmetic(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpShiftRightArithmetic, t, {a, b});
}
uint32_t SpirvBuilder::opShiftRightLogical(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpShiftRightLogical, t, {a, b});
}
uint32_t SpirvBuilder::opIEqual(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpIEqual, t, {a, b}); }
uint32_t SpirvBuilder::opINotEqual(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpINotEqual, t, {a, b}); }
uint32_t SpirvBuilder::opSLessThan(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpSLessThan, t, {a, b}); }
uint32_t SpirvBuilder::opSGreaterThanEqual(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpSGreaterThanEqual, t, {a, b});
}
uint32_t SpirvBuilder::opULessThan(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpULessThan, t, {a, b}); }
uint32_t SpirvBuilder::opULessThanEqual(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpULessThanEqual, t, {a, b});
}
uint32_t SpirvBuilder::opUGreaterThanEqual(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpUGreaterThanEqual, t, {a, b});
}
// The ordered comparisons are false when either side is NaN, so negating one is not the same as
// using the opposite comparison.
uint32_t SpirvBuilder::opFOrdEqual(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpFOrdEqual, t, {a, b}); }
uint32_t SpirvBuilder::opFOrdLessThan(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpFOrdLessThan, t, {a, b});
}
uint32_t SpirvBuilder::opFOrdGreaterThanEqual(uint32_t t, uint32_t a, uint32_t b) {
    return result(spv::OpFOrdGreaterThanEqual, t, {a, b});
}
uint32_t SpirvBuilder::opLogicalAnd(uint32_t t, uint32_t a, uint32_t b) { return result(spv::OpLogicalAnd, t, {a, b}); }

// Both values are already computed when this runs, so it picks a result without skipping any work
// and cannot guard an operation that must not execute.
uint32_t SpirvBuilder::opSelect(uint32_t t, uint32_t condition, uint32_t ifTrue, uint32_t ifFalse) {
    return result(spv::OpSelect, t, {condition, ifTrue, ifFalse});
}
// The field is sign-extended from its top bit. With base 0xF0, offset 4 and count 4 the field is
// 1111, which gives -1 here and 15 from opBitFieldUExtract. The offset plus the count must not
// exceed the width of the value.
uint32_t SpirvBuilder::opBitFieldSExtract(uint32_t t, uint32_t base, uint32_t offset, uint32_t count) {
    return result(spv::OpBitFieldSExtract, t, {base, offset, count});
}
uint32_t SpirvBuilder::opBitFieldUExtract(uint32_t t, uint32_t base, uint32_t offset, uint32_t count) {
    return result(spv::OpBitFieldUExtract, t, {base, offset, count});
}
// Replaces count bits of base, starting at offset, with the low bits of insert. For base 0xFF00,
// insert 0x5, offset 4 and count 4 the result is 0xFF50.
uint32_t SpirvBuilder::opBitFieldInsert(uint32_t t, uint32_t base, uint32_t insert, uint32_t offset, uint32_t count) {
    return result(spv::OpBitFieldInsert, t, {base, insert, offset, count});
}

// GLSL.std.450.
uint32_t SpirvBuilder::opFAbs(uint32_t t, uint32_t a) { return glsl(GLSLstd450FAbs, t, {a}); }
uint32_t SpirvBuilder::opSAbs(uint32_t t, uint32_t a) { return glsl(GLSLstd450SAbs, t, {a}); }
uint32_t SpirvBuilder::opFloor(uint32_t t, uint32_t a) { return glsl(GLSLstd450Floor, t, {a}); }
uint32_t SpirvBuilder::opCeil(uint32_t t, uint32_t a) { return glsl(GLSLstd450Ceil, t, {a}); }
uint32_t SpirvBuilder::opFract(uint32_t t, uint32_t a) { return glsl(GLSLstd450Fract, t, {a}); }
// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
uint32_t SpirvBuilder::opRoundEven(uint32_t t, uint32_t a) { return glsl(GLSLstd450RoundEven, t, {a}); }
uint32_t SpirvBuilder::opTrunc(uint32_t t, uint32_t a) { return glsl(GLSLstd450Trunc, t, {a}); }
uint32_t SpirvBuilder::opSqrt(uint32_t t, uint32_t a) { return glsl(GLSLstd450Sqrt, t, {a}); }
uint32_t SpirvBuilder::opInverseSqrt(uint32_t t, uint32_t a) { return glsl(GLSLstd450InverseSqrt, t, {a}); }
uint32_t SpirvBuilder::opExp2(uint32_t t, uint32_t a) { return glsl(GLSLstd450Exp2, t, {a}); }
uint32_t SpirvBuilder::opLog2(uint32_t t, uint32_t a) { return glsl(GLSLstd450Log2, t, {a}); }
// The three bit searches number positions from the least significant bit and return -1 when they
// find nothing, as for an input of 0. Code that counts from the top bit must convert the result
// and treat -1 separately.
uint32_t SpirvBuilder::opFindILsb(uint32_t t, uint32_t a) { return glsl(GLSLstd450FindILsb, t, {a}); }
uint32_t SpirvBuilder::opFindUMsb(uint32_t t, uint32_t a) { return glsl(GLSLstd450FindUMsb, t, {a}); }
// For a negative input this finds the highest 0 bit instead of the highest 1 bit, so -1 has no
// match, just as 0 has none.
uint32_t SpirvBuilder::opFindSMsb(uint32_t t, uint32_t a) { return glsl(GLSLstd450FindSMsb, t, {a}); }
uint32_t SpirvBuilder::opPackHalf2x16(uint32_t t, uint32_t a) { return glsl(GLSLstd450PackHalf2x16, t, {a}); }
uint32_t SpirvBuilder::opUnpackHalf2x16(uint32_t t, uint32_t a) { return glsl(GLSLstd450UnpackHalf2x16, t, {a}); }
// The operand of the three interpolation calls is a pointer to the input variable, not a value
// loaded from it.
uint32_t SpirvBuilder::opInterpolateAtCentroid(uint32_t t, uint32_t a) {
    return glsl(GLSLstd450InterpolateAtCentroid, t, {a});
}
// When one operand is NaN the other is returned, which the plain FMin of the same set does not
// promise.
uint32_t SpirvBuilder::opNMin(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450NMin, t, {a, b}); }
uint32_t SpirvBuilder::opNMax(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450NMax, t, {a, b}); }
uint32_t SpirvBuilder::opSMin(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450SMin, t, {a, b}); }
uint32_t SpirvBuilder::opSMax(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450SMax, t, {a, b}); }
uint32_t SpirvBuilder::opUMin(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450UMin, t, {a, b}); }
uint32_t SpirvBuilder::opUMax(uint32_t t, uint32_t a, uint32_t b) { return glsl(GLSLstd450UMax, t, {a, b}); }
uint32_t SpirvBuilder::opInterpolateAtSample(uint32_t t, uint32_t a, uint32_t b) {
    return glsl(GLSLstd450InterpolateAtSample, t, {a, b});
}
uint32_t SpirvBuilder::opInterpolateAtOffset(uint32_t t, uint32_t a, uint32_t b) {
    return glsl(GLSLstd450InterpolateAtOffset, t, {a, b});
}
uint32_t SpirvBuilder::opFma(uint32_t t, uint32_t a, uint32_t b, uint32_t c) {
    return glsl(GLSLstd450Fma, t, {a, b, c});
}
// A NaN in the first operand comes out as the lower bound b, by the same NaN rule as opNMin and
// opNMax.
uint32_t SpirvBuilder::opNClamp(uint32_t t, uint32_t a, uint32_t b, uint32_t c) {
    return glsl(GLSLstd450NClamp, t, {a, b, c});
}

// Composites.
uint32_t SpirvBuilder::opCompositeConstruct(uint32_t t, std::span<const uint32_t> constituents) {
    return resultWithList(spv::OpCompositeConstruct, t, {}, constituents);
}
// The indices are literal numbers written straight into the instruction, so they cannot depend on
// a value computed by the shader.
uint32_t SpirvBuilder::opCompositeExtract(uint32_t t, uint32_t composite, std::span<const uint32_t> indices) {
    return resultWithList(spv::OpCompositeExtract, t, {composite}, indices);
}
// The new part comes before the composite it goes into. The result is a changed copy under a new
// id; the old composite keeps its value.
uint32_t SpirvBuilder::opCompositeInsert(uint32_t t, uint32_t object, uint32_t composite,
                                         std::span<const uint32_t> indices) {
    return resultWithList(spv::OpCompositeInsert, t, {object, composite}, indices);
}
// Component numbers run on across both vectors. With two four-part vectors, 0 to 3 select from the
// first and 4 to 7 from the second, so {0, 5} takes the first one's x and the second one's y.
uint32_t SpirvBuilder::opVectorShuffle(uint32_t t, uint32_t vector1, uint32_t vector2,
                                       std::span<const uint32_t> components) {
    return resultWithList(spv::OpVectorShuffle, t, {vector1, vector2}, components);
}

// Memory.
uint32_t SpirvBuilder::opAccessChain(uint32_t t, uint32_t base, std::span<const uint32_t> indices) {
    // Unlike the composite calls, the indices are ids. A struct member must be chosen by a
    // constant, while an array element may use a computed id.
    return resultWithList(spv::OpAccessChain, t, {base}, indices);
}
// Addresses memory by stride, index and offset instead of through a typed layout. The operand mask
// is an optional last word, left out when it is zero, so the instruction has 7 words without it
// and 8 with it.
uint32_t SpirvBuilder::opRawAccessChain(uint32_t t, uint32_t base, uint32_t stride, uint32_t index, uint32_t offset,
                                        uint32_t operandsMask) {
    const uint32_t mask[] = {operandsMask};
    return resultWithList(kSpvOpRawAccessChainNV, t, {base, stride, index, offset},
                          operandsMask != 0 ? std::span<const uint32_t>(mask) : std::span<const uint32_t>());
}
// Takes a pointer to the struct and the literal number of its runtime array member. The answer
// counts elements, not bytes: 256 bound bytes with a stride of 4 give 64.
uint32_t SpirvBuilder::opArrayLength(uint32_t t, uint32_t structure, uint32_t member) {
    return result(spv::OpArrayLength, t, {structure, member});
}
uint32_t SpirvBuilder::opLoad(uint32_t t, uint32_t pointer, const MemoryAccessOperands& operands) {
    return resultWithList(spv::OpLoad, t, {pointer}, memory_operand_words(operands));
}
// A store has no result, so it takes no id and bypasses resultWithList. The pointer comes before
// the value, and the memory words, if there are some, come last.
void SpirvBuilder::opStore(uint32_t pointer, uint32_t object, const MemoryAccessOperands& operands) {
    const uint32_t fixed[] = {pointer, object};
    write(kFunctionCode, spv::OpStore, fixed, memory_operand_words(operands));
}
// The image operand is a pointer to the image variable, not a loaded image. The resulting pointer
// serves only atomic instructions, and for an image with one sample the sample operand must be a
// constant 0.
uint32_t SpirvBuilder::opImageTexelPointer(uint32_t t, uint32_t image, uint32_t coordinate, uint32_t sample) {
    return result(spv::OpImageTexelPointer, t, {image, coordinate, sample});
}

// Atomics and barriers.
uint32_t SpirvBuilder::opAtomicExchange(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicExchange, t, {p, scope, sem, v});
}
// In all of the atomics, scope and sem are ids of constants, not raw enum values. The result is
// the value held in memory before the operation, so a caller that wants the new value must compute
// it again from v.
uint32_t SpirvBuilder::opAtomicIAdd(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicIAdd, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicISub(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicISub, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicSMin(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicSMin, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicSMax(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicSMax, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicUMin(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicUMin, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicUMax(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicUMax, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicAnd(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicAnd, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicOr(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicOr, t, {p, scope, sem, v});
}
uint32_t SpirvBuilder::opAtomicXor(uint32_t t, uint32_t p, uint32_t scope, uint32_t sem, uint32_t v) {
    return result(spv::OpAtomicXor, t, {p, scope, sem, v});
}
// The new value comes before the one compared with. If memory holds 5, a comparator of 5 and a
// value of 9 store 9 and return 5; if it holds 6, nothing is stored and 6 is returned. The equal
// and unequal operands are the memory semantics for those two outcomes.
uint32_t SpirvBuilder::opAtomicCompareExchange(uint32_t t, uint32_t p, uint32_t scope, uint32_t equal, uint32_t unequal,
                                               uint32_t value, uint32_t comparator) {
    return result(spv::OpAtomicCompareExchange, t, {p, scope, equal, unequal, value, comparator});
}
// Makes invocations in the execution scope wait for each other and orders memory as the semantics
// say. opMemoryBarrier only orders memory. Both take ids of constants.
void SpirvBuilder::opControlBarrier(uint32_t execution, uint32_t memory, uint32_t semantics) {
    write(kFunctionCode, spv::OpControlBarrier, {execution, memory, semantics});
}
void SpirvBuilder::opMemoryBarrier(uint32_t memory, uint32_t semantics) {
    write(kFunctionCode, spv::OpMemoryBarrier, {memory, semantics});
}

// Images.
uint32_t SpirvBuilder::opSampledImage(uint32_t t, uint32_t image, uint32_t sampler) {
    // SPIR-V requires the combined value to be used in the same block that creates it, so it must
    // be made again after a branch and not kept for later blocks.
    return result(spv::OpSampledImage, t, {image, sampler});
}
// The level comes from derivatives of the coordinate, so this form suits stages that have them,
// such as fragment shaders. Elsewhere the explicit form is needed, and its operands must then
// carry Lod or Grad.
uint32_t SpirvBuilder::opImageSampleImplicitLod(uint32_t t, uint32_t si, uint32_t coord, const ImageOperands& o) {
    return image(spv::OpImageSampleImplicitLod, spv::OpImageSparseSampleImplicitLod, t, {si, coord}, o);
}
uint32_t SpirvBuilder::opImageSampleExplicitLod(uint32_t t, uint32_t si, uint32_t coord, const ImageOperands& o) {
    return image(spv::OpImageSampleExplicitLod, spv::OpImageSparseSampleExplicitLod, t, {si, coord}, o);
}
// The depth reference follows the coordinate as a separate operand, and without the sparse flag
// the result is one scalar rather than a vector.
uint32_t SpirvBuilder::opImageSampleDrefImplicitLod(uint32_t t, uint32_t si, uint32_t coord, uint32_t ref,
                                                    const ImageOperands& o) {
    return image(spv::OpImageSampleDrefImplicitLod, spv::OpImageSparseSampleDrefImplicitLod, t, {si, coord, ref}, o);
}
uint32_t SpirvBuilder::opImageSampleDrefExplicitLod(uint32_t t, uint32_t si, uint32_t coord, uint32_t ref,
                                                    const ImageOperands& o) {
    return image(spv::OpImageSampleDrefExplicitLod, spv::OpImageSparseSampleDrefExplicitLod, t, {si, coord, ref}, o);
}
// Takes the plain image, without a sampler, and integer coordinates. The parameter is called img
// because one named image would hide the member function that is called in the body.
uint32_t SpirvBuilder::opImageFetch(uint32_t t, uint32_t img, uint32_t coord, const ImageOperands& o) {
    return image(spv::OpImageFetch, spv::OpImageSparseFetch, t, {img, coord}, o);
}
// The component is the id of a constant that says which channel to collect from the four texels.
// opImageDrefGather has the depth reference in that position instead.
uint32_t SpirvBuilder::opImageGather(uint32_t t, uint32_t si, uint32_t coord, uint32_t component,
                                     const ImageOperands& o) {
    return image(spv::OpImageGather, spv::OpImageSparseGather, t, {si, coord, component}, o);
}
uint32_t SpirvBuilder::opImageDrefGather(uint32_t t, uint32_t si, uint32_t coord, uint32_t ref,
                                         const ImageOperands& o) {
    return image(spv::OpImageDrefGather, spv::OpImageSparseDrefGather, t, {si, coord, ref}, o);
}
uint32_t SpirvBuilder::opImageRead(uint32_t t, uint32_t img, uint32_t coord, const ImageOperands& o) {
    return image(spv::OpImageRead, spv::OpImageSparseRead, t, {img, coord}, o);
}
void SpirvBuilder::opImageWrite(uint32_t img, uint32_t coord, uint32_t texel, const ImageOperands& o) {
    // There is no sparse write: the flag is ignored.
    const uint32_t fixed[] = {img, coord, texel};
    write(kFunctionCode, spv::OpImageWrite, fixed, image_operand_words(o));
}
// Turns the first member of a sparse result, the residency code, into a boolean.
uint32_t SpirvBuilder::opImageSparseTexelsResident(uint32_t t, uint32_t residentCode) {
    return result(spv::OpImageSparseTexelsResident, t, {residentCode});
}
// For sampled images with mip levels, where the size depends on the level. Storage and
// multisampled images have no level to name and use opImageQuerySize.
uint32_t SpirvBuilder::opImageQuerySizeLod(uint32_t t, uint32_t img, uint32_t lod) {
    return result(spv::OpImageQuerySizeLod, t, {img, lod});
}
uint32_t SpirvBuilder::opImageQuerySize(uint32_t t, uint32_t img) { return result(spv::OpImageQuerySize, t, {img}); }
uint32_t SpirvBuilder::opImageQueryLevels(uint32_t t, uint32_t img) {
    return result(spv::OpImageQueryLevels, t, {img});
}
uint32_t SpirvBuilder::opImageQuerySamples(uint32_t t, uint32_t img) {
    return result(spv::OpImageQuerySamples, t, {img});
}
// Returns two floats: the mip level that would be accessed, and the computed level of detail
// relative to the base level. It needs a sampled image, since the sampler affects the answer.
uint32_t SpirvBuilder::opImageQueryLod(uint32_t t, uint32_t si, uint32_t coord) {
    return result(spv::OpImageQueryLod, t, {si, coord});
}

// Calls and values from blocks.
uint32_t SpirvBuilder::opFunctionCall(uint32_t t, uint32_t function, std::span<const uint32_t> arguments) {
    // A call takes a result id even when the function returns void; t is then the void type and
    // the id goes unused.
    return resultWithList(spv::OpFunctionCall, t, {function}, arguments);
}
// Each entry is written as the value, then the block it arrives from, so two entries give 3 + 4 =
// 7 words. Phis must stand at the start of their block and have one entry for each predecessor.
uint32_t SpirvBuilder::opPhi(uint32_t t, std::span<const SpirvPhiLabel> incoming) {
    std::vector<uint32_t> words;
    for (const SpirvPhiLabel& in : incoming) {
        words.push_back(in.value);
        words.push_back(in.label);
    }
    return resultWithList(spv::OpPhi, t, {}, words);
}

// Structured control flow.
void SpirvBuilder::opLabel(uint32_t label) { write(kFunctionCode, spv::OpLabel, {label}); }
// Must be followed at once by the conditional branch or switch it describes; the merge label is
// where both paths meet again.
void SpirvBuilder::opSelectionMerge(uint32_t merge, spv::SelectionControlMask control) {
    write(kFunctionCode, spv::OpSelectionMerge, {merge, static_cast<uint32_t>(control)});
}
// Belongs in the loop header, directly before its branch. Only control bits without a literal of
// their own fit, because nothing is written after the mask.
void SpirvBuilder::opLoopMerge(uint32_t merge, uint32_t continueTarget, spv::LoopControlMask control) {
    write(kFunctionCode, spv::OpLoopMerge, {merge, continueTarget, static_cast<uint32_t>(control)});
}
void SpirvBuilder::opBranch(uint32_t target) { write(kFunctionCode, spv::OpBranch, {target}); }
void SpirvBuilder::opBranchConditional(uint32_t condition, uint32_t ifTrue, uint32_t ifFalse) {
    write(kFunctionCode, spv::OpBranchConditional, {condition, ifTrue, ifFalse});
}
// Pairs are written literal first, then label, the reverse of the value and label order in opPhi.
// Each literal fills one word, which fits a 32-bit selector. Cases {0, A} and {1, B} become 0, A,
// 1, B; with no cases only the default remains.
void SpirvBuilder::opSwitch(uint32_t selector, uint32_t defaultLabel, std::span<const SpirvSwitchCase> cases) {
    std::vector<uint32_t> words;
    for (const SpirvSwitchCase& c : cases) {
        words.push_back(c.literal);
        words.push_back(c.label);
    }
    const uint32_t fixed[] = {selector, defaultLabel};
    write(kFunctionCode, spv::OpSwitch, fixed, words);
}
// Ends the current block, so the next call must be opLabel or the end of the function.
void SpirvBuilder::opReturn() { write(kFunctionCode, spv::OpReturn, {}); }

// Other instructions without a result.
void SpirvBuilder::opDemoteToHelperInvocation() { write(kFunctionCode, spv::OpDemoteToHelperInvocation, {}); }
void SpirvBuilder::opBeginInvocationInterlock() { write(kFunctionCode, spv::OpBeginInvocationInterlockEXT, {}); }
void SpirvBuilder::opEndInvocationInterlock() { write(kFunctionCode, spv::OpEndInvocationInterlockEXT, {}); }
void SpirvBuilder::opEmitVertex(uint32_t stream) {
    // SPIR-V takes the stream as the id of a constant, and 0 is never a valid id, so it can mark
    // the plain form without an operand. The id of a constant whose value is 0 still selects the
    // stream form. opEndPrimitive follows the same convention.
    if (stream == 0) {
        write(kFunctionCode, spv::OpEmitVertex, {});
    } else {
        write(kFunctionCode, spv::OpEmitStreamVertex, {stream});
    }
}
void SpirvBuilder::opEndPrimitive(uint32_t stream) {
    if (stream == 0) {
        write(kFunctionCode, spv::OpEndPrimitive, {});
    } else {
        write(kFunctionCode, spv::OpEndStreamPrimitive, {stream});
    }
}

// ---- Sine and cosine ----

uint32_t SpirvBuilder::sineCosine(uint32_t x, bool builtIn) {
    // Both ways return one two-part vector, sine first and cosine second, so callers need not know
    // which was used.
    if (!builtIn) return sineCosinePolynomial(x);
    const uint32_t f32 = floatTypeId(32);
    const uint32_t vec2 = vectorTypeId(f32, 2);
    // Emitted in a statement of its own, so that the sine's id comes before the cosine's.
    const uint32_t sine = glsl(GLSLstd450Sin, f32, {x});
    const uint32_t parts[] = {sine, glsl(GLSLstd450Cos, f32, {x})};
    return opCompositeConstruct(vec2, parts);
}

uint32_t SpirvBuilder::sineCosinePolynomial(uint32_t x) {
    const uint32_t f32 = floatTypeId(32);
    const uint32_t vec2 = vectorTypeId(f32, 2);
    const uint32_t u32 = intTypeId(32, false);
    const uint32_t i32 = intTypeId(32, true);
    const uint32_t boolType = boolTypeId();
    // Interns a float constant from its exact bit pattern, so no decimal conversion can alter a
    // coefficient.
    auto f32Bits = [&](uint32_t bits) {
        const uint32_t words[] = {bits};
        return internConstant(spv::OpConstant, f32, words);
    };
    const uint32_t one = f32Const(1.0f);
    const uint32_t zeroU = u32Const(0);

    // Reduce |x| to the octant number n and the position f inside it, measured in units of pi/4. Every
    // step is its own statement so that ids come out in the same order whatever the compiler.
    const uint32_t fourOverPi = f32Bits(0x3FA2F983);
    // The sign is dropped here, which leaves only non-negative octants to handle; it is taken from
    // the bits of x again when the sine's sign is decided.
    const uint32_t a = opFMul(f32, opFAbs(f32, x), fourOverPi);
    // As a is not negative, truncation rounds down, which keeps f at 0 or above and below 1. Only
    // the low three bits of n are tested later, so octant 8 acts like octant 0 without an explicit
    // wrap.
    const uint32_t k = opTrunc(f32, a);
    const uint32_t f = result(spv::OpFSub, f32, {a, k});
    const uint32_t n = opConvertFToU(u32, k);

    // In odd octants the polynomial runs from the other end of the octant.
    const uint32_t bit0 = u32Const(1);
    const uint32_t odd = opINotEqual(boolType, opBitwiseAnd(u32, n, bit0), zeroU);
    const uint32_t mirrored = result(spv::OpFSub, f32, {one, f});
    // For octant 1 with f = 0.25 this gives y = 0.75. Either way y stays between 0 and 1, the
    // range the polynomial has to cover.
    const uint32_t y = opSelect(f32, odd, mirrored, f);

    // sin(y * pi/4) as an odd polynomial. Contracting these steps into other fused forms would change the
    // rounding the coefficients were fitted for, so each keeps its own rounding.
    const uint32_t c1 = f32Bits(0x3F490FDB);
    const uint32_t c3 = f32Bits(0xBDA55DE7);
    const uint32_t c5 = f32Bits(0x3B2335E3);
    const uint32_t c7 = f32Bits(0xB8196966);
    const uint32_t p2 = opFMul(f32, y, y);
    const uint32_t p4 = opFMul(f32, p2, p2);
    const uint32_t p6 = opFMul(f32, p4, p2);
    // The terms build up from the highest power: e is c7*y^6, g adds c5*y^4, h adds c3*y^2 and i
    // adds c1. The last multiplication by y turns the sum into c1*y + c3*y^3 + c5*y^5 + c7*y^7.
    const uint32_t e = opFMul(f32, p6, c7);
    const uint32_t g = opFma(f32, p4, c5, e);
    const uint32_t h = opFma(f32, p2, c3, g);
    const uint32_t i = opFAdd(f32, c1, h);
    const uint32_t s = opFMul(f32, i, y);
    // Decorations live in a section of their own, so they can be attached after the instructions
    // have been written. A step added to this chain needs to join the list.
    for (uint32_t id : {e, g, h, i, s}) annotate(id, spv::DecorationNoContraction);
    const uint32_t s2 = opFMul(f32, s, s);
    // The angle is at most pi/4, so s squared is at most about one half and the root never sees a
    // negative number. The root is not negative either, so signs can be applied separately at the
    // end.
    const uint32_t c = opSqrt(f32, result(spv::OpFSub, f32, {one, s2}));

    // Octants 1, 2, 5 and 6 swap the sine and cosine magnitudes.
    const uint32_t bit1 = u32Const(2);
    // Adding 1 lines the swapped octants up with a single bit: 1, 2, 5 and 6 become 2, 3, 6 and 7,
    // which all have bit 1 set. Octant 3 becomes 4, where that bit is clear, and keeps the order.
    const uint32_t n1 = opIAdd(u32, n, bit0);
    const uint32_t keep = opIEqual(boolType, opBitwiseAnd(u32, n1, bit1), zeroU);
    const uint32_t sinMagnitude = opSelect(f32, keep, s, c);
    const uint32_t cosMagnitude = opSelect(f32, keep, c, s);

    // The sine's sign flips in octants 4-7 and for a negative x (the sign bit, so -0.0 counts); the
    // cosine's in octants 2-5.
    const uint32_t bit2 = u32Const(4);
    const uint32_t upperHalf = opINotEqual(boolType, opBitwiseAnd(u32, n, bit2), zeroU);
    const uint32_t zeroI = i32Const(0);
    // Compares the bits as an integer, because a float test would treat -0.0 as not less than zero
    // and lose the sign of the result.
    const uint32_t negative = opSLessThan(boolType, opBitcast(i32, x), zeroI);
    // On booleans, not-equal is an exclusive or, so two flips cancel. For x = -4 the octant is 5
    // and x is negative, which leaves the sine positive.
    const uint32_t negateSin = result(spv::OpLogicalNotEqual, boolType, {upperHalf, negative});
    // The same trick with 2: octants 2 to 5 become 4 to 7 and have bit 2 set, while 6 and 7 become
    // 8 and 9, where it is clear. The sign of x plays no part, since the cosine is the same for x
    // and -x.
    const uint32_t n2 = opIAdd(u32, n, bit1);
    const uint32_t negateCos = opINotEqual(boolType, opBitwiseAnd(u32, n2, bit2), zeroU);
    const uint32_t negSin = opFNegate(f32, sinMagnitude);
    const uint32_t sine = opSelect(f32, negateSin, negSin, sinMagnitude);
    const uint32_t negCos = opFNegate(f32, cosMagnitude);
    const uint32_t cosine = opSelect(f32, negateCos, negCos, cosMagnitude);

    const uint32_t parts[] = {sine, cosine};
    return opCompositeConstruct(vec2, parts);
}
