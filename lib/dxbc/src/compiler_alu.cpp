// The compiler's arithmetic: general ALU, selects, comparisons, derivatives, dot products, division,
// multiplication, sums of differences, shifts, sine and cosine, bit fields, bit scans and conversions.
#include <bit>

#include "compiler_state.hpp"

// Serves the instructions that come down to one SPIR-V operation or a short chain of them. Sources
// are loaded through the destination's mask, so operands arrive lined up with the components to
// write, and one shared tail decorates, saturates and stores the result. An opcode without a case
// warns and returns before that tail, so its destination isn't written.
void DxbcCompiler::handleAlu(const DxbcInstruction& ins) {
    if (ins.dstCount == 0) return;
    const DxbcOperand& dst = ins.dst[0];
    const uint8_t mask = dst.mask;
    uint32_t n = popcount(mask);
    // A 64-bit component takes two mask bits, so mask 0xF counts 4 and becomes 2 doubles. A single
    // bit becomes 0, and the next test leaves before a vector of no components is asked for.
    if (is64(dst.valueType)) n /= 2;
    if (n == 0) return;
    std::array<DxbcValue, 8> src = {};
    for (uint32_t i = 0; i < ins.srcCount && i < src.size(); ++i) src[i] = loadSource(ins.src[i], mask);
    const uint32_t type = vectorType(dst.valueType, n);
    const bool precise = ins.precise || preciseByDefault_;
    DxbcValue result{dst.valueType, n, 0};
    const auto& a = src[0];
    const auto& b = src[1];
    const auto& c = src[2];
    switch (static_cast<uint32_t>(ins.op)) {
        case static_cast<uint32_t>(DxbcOpcode::Add):
        case static_cast<uint32_t>(DxbcOpcode::DAdd):
            result.id = builder_.opFAdd(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Mul):
        case static_cast<uint32_t>(DxbcOpcode::DMul):
            result.id = builder_.opFMul(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Div):
        case 210:
            result.id = builder_.opFDiv(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Mad):
        case 211:
            // Only the instruction's own flag picks the fused form, which rounds once. With
            // preciseByDefault_ alone, multiply and add stay separate and round twice, and the
            // decoration below goes on the add.
            if (ins.precise) {
                result.id = builder_.opFma(type, a.id, b.id, c.id);
            } else {
                result.id = builder_.opFAdd(type, builder_.opFMul(type, a.id, b.id), c.id);
            }
            break;
        case static_cast<uint32_t>(DxbcOpcode::Min):
        case static_cast<uint32_t>(DxbcOpcode::DMin):
            // The N forms return the other operand when one is NaN, as Direct3D's min and max do:
            // NMin(NaN, 2.0) is 2.0. Plain FMin leaves that case undefined.
            result.id = builder_.opNMin(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Max):
        case static_cast<uint32_t>(DxbcOpcode::DMax):
            result.id = builder_.opNMax(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Mov):
        case static_cast<uint32_t>(DxbcOpcode::DMov):
            // The loaded value is taken over whole, so its own value type replaces the one set
            // from the destination above.
            result = a;
            break;
        case static_cast<uint32_t>(DxbcOpcode::Rcp):
            result.id = builder_.opFDiv(type, floatSplat(1.0f, n), a.id);
            break;
        case 212: {
            uint32_t one = builder_.f64Const(1.0);
            if (n > 1) {
                std::vector<uint32_t> parts(n, one);
                one = builder_.compositeConst(type, parts);
            }
            result.id = builder_.opFDiv(type, one, a.id);
            break;
        }
        case static_cast<uint32_t>(DxbcOpcode::Exp):
            result.id = builder_.opExp2(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Log):
            result.id = builder_.opLog2(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Frc):
            result.id = builder_.opFract(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Sqrt):
            result.id = builder_.opSqrt(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Rsq):
            result.id = builder_.opInverseSqrt(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::RoundNe):
            result.id = builder_.opRoundEven(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::RoundNi):
            result.id = builder_.opFloor(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::RoundPi):
            result.id = builder_.opCeil(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::RoundZ):
            result.id = builder_.opTrunc(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::FtoI):
            result.id = builder_.opConvertFToS(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::FtoU):
            result.id = builder_.opConvertFToU(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::ItoF):
            result.id = builder_.opConvertSToF(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::UtoF):
            result.id = builder_.opConvertUToF(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::IAdd):
            result.id = builder_.opIAdd(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::IMad):
        case static_cast<uint32_t>(DxbcOpcode::UMad):
            result.id = builder_.opIAdd(type, builder_.opIMul(type, a.id, b.id), c.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::INeg):
            result.id = builder_.opSNegate(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::IMax):
            result.id = builder_.opSMax(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::IMin):
            result.id = builder_.opSMin(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::UMax):
            result.id = builder_.opUMax(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::UMin):
            result.id = builder_.opUMin(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::And):
            result.id = builder_.opBitwiseAnd(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Or):
            result.id = builder_.opBitwiseOr(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Xor):
            result.id = builder_.opBitwiseXor(type, a.id, b.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::Not):
            result.id = builder_.opNot(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::CountBits):
            result.id = builder_.opBitCount(type, a.id);
            break;
        case static_cast<uint32_t>(DxbcOpcode::BfRev):
            result.id = builder_.opBitReverse(type, a.id);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    // Stops the driver from fusing this operation with a neighbour, such as a multiply with the
    // add that uses it, which would change the rounding. A global-flags declaration with bit 11
    // set turns the default off.
    if (precise) builder_.annotate(result.id, spv::DecorationNoContraction);
    storeDestination(dst, saturate(result, ins.saturate));
}

// Picks between two sources per component. The condition is tested as integer bits against zero,
// so a float -0.0, bits 0x80000000, counts as true. The width k comes from the first destination
// and is used for the second one as well.
void DxbcCompiler::handleSelect(const DxbcInstruction& ins) {
    if (ins.dstCount == 0) return;
    const DxbcOperand& dst = ins.dst[0];
    // The condition has one 32-bit component per selected value, while a double takes two mask
    // bits. Each full pair therefore shrinks to one bit: 0xC becomes 0x2 and 0xF becomes 0x3,
    // while half a pair, such as 0x1, gives nothing.
    uint8_t condMask = dst.mask;
    if (dst.valueType == DxbcValueType::F64) {
        condMask = 0;
        if ((dst.mask & 0x3) == 0x3) condMask |= 1;
        if ((dst.mask & 0xC) == 0xC) condMask |= 2;
    }
    // Nothing written, nothing read: a source read through no component has no value to make.
    const uint32_t k = popcount(condMask);
    if (k == 0) return;
    const DxbcValue cond = bitcast(loadSource(ins.src[0], condMask), DxbcValueType::U32);
    const DxbcValue a = loadSource(ins.src[1], dst.mask);
    const DxbcValue b = loadSource(ins.src[2], dst.mask);
    for (uint32_t i = 0; i < ins.dstCount; ++i) {
        const DxbcOperand& d = ins.dst[i];
        const uint32_t boolType = k > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), k) : builder_.boolTypeId();
        const uint32_t test = builder_.opINotEqual(boolType, cond.id, uintSplat(0, k));
        // On a true condition the swap writes b to its first destination and a to its second; on a
        // false one, a and then b. Both sources are loaded before the loop, so storing the first
        // result can't disturb the second, even where a destination is also a source.
        const bool swap = ins.op == DxbcOpcode::Swapc && i == 0;
        const DxbcValue& x = swap ? b : a;
        const DxbcValue& y = swap ? a : b;
        DxbcValue result{d.valueType, k,
                         builder_.opSelect(vectorType(d.valueType, k), test, bitcast(x, d.valueType).id,
                                           bitcast(y, d.valueType).id)};
        storeDestination(d, saturate(result, ins.saturate));
    }
}

// Turns each test into Direct3D's mask form, 0xFFFFFFFF for true and 0 for false, which works in
// bitwise operations and also as the condition of handleSelect. The float tests are the ordered
// kind, which are false when an operand is NaN.
void DxbcCompiler::handleCompare(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    const uint32_t k = popcount(dst.mask);
    if (k == 0) return;
    const bool isDouble = ins.op == DxbcOpcode::DEq || ins.op == DxbcOpcode::DGe || ins.op == DxbcOpcode::DLt ||
                          ins.op == DxbcOpcode::DNe;
    // A double spans two source components but yields one 32-bit result, so one result reads mask
    // 0x3 and more than one reads 0xF. From here on the width is a.count, not k.
    const uint8_t srcMask = isDouble ? (k == 1 ? 0x3 : 0xF) : dst.mask;
    const DxbcValue a = loadSource(ins.src[0], srcMask);
    const DxbcValue b = loadSource(ins.src[1], srcMask);
    const uint32_t boolType =
        a.count > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), a.count) : builder_.boolTypeId();
    uint32_t test = 0;
    bool invert = false;
    switch (ins.op) {
        case DxbcOpcode::Eq:
        case DxbcOpcode::DEq:
            test = builder_.opFOrdEqual(boolType, a.id, b.id);
            break;
        case DxbcOpcode::Ne:
        case DxbcOpcode::DNe:
            // Not-equal is the ordered equal test with the two select constants swapped. For NaN
            // the test is false and the swap makes that all ones, so NaN != NaN holds; an ordered
            // not-equal would give false.
            test = builder_.opFOrdEqual(boolType, a.id, b.id);
            invert = true;
            break;
        case DxbcOpcode::Lt:
        case DxbcOpcode::DLt:
            test = builder_.opFOrdLessThan(boolType, a.id, b.id);
            break;
        case DxbcOpcode::Ge:
        case DxbcOpcode::DGe:
            test = builder_.opFOrdGreaterThanEqual(boolType, a.id, b.id);
            break;
        case DxbcOpcode::IEq:
            test = builder_.opIEqual(boolType, a.id, b.id);
            break;
        case DxbcOpcode::INe:
            test = builder_.opINotEqual(boolType, a.id, b.id);
            break;
        case DxbcOpcode::ILt:
            test = builder_.opSLessThan(boolType, a.id, b.id);
            break;
        case DxbcOpcode::IGe:
            test = builder_.opSGreaterThanEqual(boolType, a.id, b.id);
            break;
        case DxbcOpcode::ULt:
            test = builder_.opULessThan(boolType, a.id, b.id);
            break;
        case DxbcOpcode::UGe:
            test = builder_.opUGreaterThanEqual(boolType, a.id, b.id);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    const uint32_t n = a.count;
    const uint32_t ones = uintSplat(0xFFFFFFFF, n);
    const uint32_t zeros = uintSplat(0, n);
    const DxbcValue result{
        DxbcValueType::U32, n,
        builder_.opSelect(vectorType(DxbcValueType::U32, n), test, invert ? zeros : ones, invert ? ones : zeros)};
    storeDestination(dst, result);
}

// The id inside the loaded value is replaced while its type and count stay, so one DxbcValue
// carries the operand in and the result out. The plain forms let the device choose between coarse
// and fine differences; the other four fix the choice.
void DxbcCompiler::handleDerivative(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    DxbcValue v = loadSource(ins.src[0], dst.mask);
    const uint32_t type = vectorType(v);
    switch (ins.op) {
        case DxbcOpcode::DerivRtx:
            v.id = builder_.opDPdx(type, v.id);
            break;
        case DxbcOpcode::DerivRty:
            v.id = builder_.opDPdy(type, v.id);
            break;
        case DxbcOpcode::DerivRtxCoarse:
            v.id = builder_.opDPdxCoarse(type, v.id);
            break;
        case DxbcOpcode::DerivRtxFine:
            v.id = builder_.opDPdxFine(type, v.id);
            break;
        case DxbcOpcode::DerivRtyCoarse:
            v.id = builder_.opDPdyCoarse(type, v.id);
            break;
        case DxbcOpcode::DerivRtyFine:
            v.id = builder_.opDPdyFine(type, v.id);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    storeDestination(dst, saturate(v, ins.saturate));
}

void DxbcCompiler::handleDot(const DxbcInstruction& ins) {
    // An opcode other than Dp2 and Dp3 is taken as four components. A count of 3 gives (1 << 3) -
    // 1 = 0x7, so the sources are read from x upwards whatever the destination mask says.
    const uint32_t count = ins.op == DxbcOpcode::Dp2 ? 2 : ins.op == DxbcOpcode::Dp3 ? 3 : 4;
    const auto mask = static_cast<uint8_t>((1u << count) - 1);
    const DxbcValue a = loadSource(ins.src[0], mask);
    const DxbcValue b = loadSource(ins.src[1], mask);
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    uint32_t running = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ai = extract(a, i).id;
        const uint32_t bi = extract(b, i).id;
        // Accumulates from x upwards in fused steps: (1, 2, 3) and (4, 5, 6) give 4, then 2 * 5 +
        // 4 = 14, then 3 * 6 + 14 = 32. The fixed order and the decoration on each step settle
        // where rounding happens, which OpDot would leave to the driver.
        running = i == 0 ? builder_.opFMul(f32, ai, bi) : builder_.opFma(f32, ai, bi, running);
        builder_.annotate(running, spv::DecorationNoContraction);
    }
    storeDestination(ins.dst[0], saturate({DxbcValueType::F32, 1, running}, ins.saturate));
}

// Either result can be discarded with a Null operand, and its operation is then not emitted. When
// both are kept they share sources loaded through one mask, so unequal masks drop the whole
// instruction with a warning.
void DxbcCompiler::handleUDiv(const DxbcInstruction& ins) {
    const DxbcOperand& quotient = ins.dst[0];
    const DxbcOperand& remainder = ins.dst[1];
    const bool q = quotient.type != DxbcOperandType::Null;
    const bool r = remainder.type != DxbcOperandType::Null;
    if (!q && !r) return;
    uint8_t mask = q ? quotient.mask : remainder.mask;
    if (q && r && quotient.mask != remainder.mask) {
        warn("DxbcCompiler: Idiv with different destination masks not supported");
        return;
    }
    const DxbcValue a = loadSource(ins.src[0], mask);
    const DxbcValue b = loadSource(ins.src[1], mask);
    const uint32_t k = a.count;
    const uint32_t type = vectorType(DxbcValueType::U32, k);
    const uint32_t boolType = k > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), k) : builder_.boolTypeId();
    // SPIR-V leaves division and modulo by zero undefined, while Direct3D defines both results as
    // 0xFFFFFFFF. The selects below put that in per component: 7 by 2 gives 3 and 1, 7 by 0 gives
    // 0xFFFFFFFF twice.
    const uint32_t nonZero = builder_.opINotEqual(boolType, b.id, uintSplat(0, k));
    if (q) {
        const DxbcValue v{
            DxbcValueType::U32, k,
            builder_.opSelect(type, nonZero, builder_.opUDiv(type, a.id, b.id), uintSplat(0xFFFFFFFF, k))};
        storeDestination(quotient, saturate(v, ins.saturate));
    }
    if (r) {
        const DxbcValue v{
            DxbcValueType::U32, k,
            builder_.opSelect(type, nonZero, builder_.opUMod(type, a.id, b.id), uintSplat(0xFFFFFFFF, k))};
        storeDestination(remainder, saturate(v, ins.saturate));
    }
}

// The first destination asks for the high half of the product. If it's live, the instruction is
// dropped with a warning and the low half isn't written either. The low 32 bits are the same for
// signed and unsigned factors, so one multiply serves both.
void DxbcCompiler::handleWideMultiply(const DxbcInstruction& ins) {
    if (ins.dst[0].type != DxbcOperandType::Null) {
        warn("DxbcCompiler: Extended Imul not yet supported");
        return;
    }
    const DxbcOperand& low = ins.dst[1];
    if (low.type == DxbcOperandType::Null || low.mask == 0) return;
    const DxbcValue a = loadSource(ins.src[0], low.mask);
    const DxbcValue b = loadSource(ins.src[1], low.mask);
    const DxbcValue v{low.valueType, a.count, builder_.opIMul(vectorType(low.valueType, a.count), a.id, b.id)};
    storeDestination(low, saturate(v, ins.saturate));
}

// Adds up absolute differences over the four bytes of each component, skipping bytes where the
// reference is 0. With ref 0x00000A05, src 0x00000703 and acc 10, the low byte adds |5 - 3| = 2,
// the next adds |10 - 7| = 3 and the zero bytes add nothing, which gives 15.
void DxbcCompiler::handleMaskedSad(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    const DxbcValue ref = loadSource(ins.src[0], dst.mask);
    const DxbcValue src = loadSource(ins.src[1], dst.mask);
    DxbcValue acc = loadSource(ins.src[2], dst.mask);
    const uint32_t k = ref.count;
    const uint32_t type = vectorType(DxbcValueType::U32, k);
    const uint32_t boolType = k > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), k) : builder_.boolTypeId();
    for (uint32_t p = 0; p < 32; p += 8) {
        const uint32_t offset = builder_.u32Const(p);
        const uint32_t eight = builder_.u32Const(8);
        const uint32_t r = builder_.opBitFieldUExtract(type, ref.id, offset, eight);
        const uint32_t s = builder_.opBitFieldUExtract(type, src.id, offset, eight);
        // The bytes are zero-extended, so the difference lies between -255 and 255 and the signed
        // absolute value is exact although the type is unsigned.
        const uint32_t sum = builder_.opIAdd(type, acc.id, builder_.opSAbs(type, builder_.opISub(type, r, s)));
        acc.id = builder_.opSelect(type, builder_.opINotEqual(boolType, r, uintSplat(0, k)), sum, acc.id);
    }
    storeDestination(dst, saturate(acc, ins.saturate));
}

void DxbcCompiler::handleShift(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    const DxbcValue value = loadSource(ins.src[0], dst.mask);
    DxbcValue count = loadSource(ins.src[1], dst.mask);
    // SPIR-V leaves a shift by 32 or more undefined, while Direct3D uses the low five bits of the
    // count: 33 from a register becomes 1.
    if (ins.src[1].type != DxbcOperandType::Imm32)
        count.id = builder_.opBitwiseAnd(vectorType(count), count.id, uintSplat(31, count.count));
    // The shift needs as many counts as values, so a lone count is repeated for each component.
    if (count.count == 1 && value.count > 1) {
        std::vector<uint32_t> parts(value.count, count.id);
        count = {count.type, value.count, builder_.opCompositeConstruct(vectorType(count.type, value.count), parts)};
    }
    const uint32_t type = vectorType(dst.valueType, value.count);
    uint32_t id = 0;
    switch (ins.op) {
        case DxbcOpcode::IShl:
            id = builder_.opShiftLeftLogical(type, value.id, count.id);
            break;
        case DxbcOpcode::IShr:
            id = builder_.opShiftRightArithmetic(type, value.id, count.id);
            break;
        case DxbcOpcode::UShr:
            id = builder_.opShiftRightLogical(type, value.id, count.id);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    storeDestination(dst, saturate({dst.valueType, value.count, id}, ins.saturate));
}

// Each component wanted by either destination costs one sineCosine call, whose pair holds the sine
// first and the cosine second. The masks may differ: with sine mask 0x1 and cosine mask 0x3, x
// fills both lists and y only the cosines.
void DxbcCompiler::handleSinCos(const DxbcInstruction& ins) {
    const DxbcOperand& sinDst = ins.dst[0];
    const DxbcOperand& cosDst = ins.dst[1];
    const bool hasSin = sinDst.type != DxbcOperandType::Null;
    const bool hasCos = cosDst.type != DxbcOperandType::Null;
    // All four components are loaded so that c in the loop is also the index into the source. A
    // narrower mask would pack the components and break that.
    const DxbcValue source = loadSource(ins.src[0], 0xF);
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    std::vector<uint32_t> sines;
    std::vector<uint32_t> cosines;
    for (uint32_t c = 0; c < 4; ++c) {
        const bool wantSin = hasSin && (sinDst.mask & (1u << c));
        const bool wantCos = hasCos && (cosDst.mask & (1u << c));
        if (!wantSin && !wantCos) continue;
        const uint32_t x = extract(source, c).id;
        const uint32_t pair = builder_.sineCosine(x, !input_.options.polynomialSineCosine);
        const uint32_t i0[] = {0};
        const uint32_t i1[] = {1};
        if (wantSin) sines.push_back(builder_.opCompositeExtract(f32, pair, i0));
        if (wantCos) cosines.push_back(builder_.opCompositeExtract(f32, pair, i1));
    }
    if (!sines.empty()) storeDestination(sinDst, compose(DxbcValueType::F32, sines));
    if (!cosines.empty()) storeDestination(cosDst, compose(DxbcValueType::F32, cosines));
}

// The sources come as width, offset, value, while the builder takes value, offset, width. The
// signed form copies the field's top bit upwards: width 4 at offset 4 of 0xF0 gives 0xF unsigned
// and 0xFFFFFFFF signed.
void DxbcCompiler::handleFieldExtract(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    DxbcValue width = loadSource(ins.src[0], dst.mask);
    DxbcValue offset = loadSource(ins.src[1], dst.mask);
    // A register's width or offset counts by its low five bits, so 36 acts as 4 and 32 as 0. A
    // field of width 0 extracts as 0.
    if (ins.src[0].type != DxbcOperandType::Imm32)
        width.id = builder_.opBitwiseAnd(vectorType(width), width.id, uintSplat(31, width.count));
    if (ins.src[1].type != DxbcOperandType::Imm32)
        offset.id = builder_.opBitwiseAnd(vectorType(offset), offset.id, uintSplat(31, offset.count));
    const DxbcValue value = loadSource(ins.src[2], dst.mask);
    const uint32_t scalar = valueTypeId(value.type);
    std::vector<uint32_t> parts;
    // SPIR-V takes one scalar offset and count for a whole vector, but here each component may
    // have its own, so the vector is split, extracted piece by piece and composed again.
    for (uint32_t i = 0; i < value.count; ++i) {
        const uint32_t v = extract(value, i).id;
        const uint32_t o = extract(offset, i).id;
        const uint32_t w = extract(width, i).id;
        parts.push_back(ins.op == DxbcOpcode::IBfe ? builder_.opBitFieldSExtract(scalar, v, o, w)
                                                   : builder_.opBitFieldUExtract(scalar, v, o, w));
    }
    storeDestination(dst, compose(value.type, parts));
}

// Replaces width bits of base, from offset upwards, with the low bits of insert: 0x5 with width 4
// and offset 8 turns 0xFFFFFFFF into 0xFFFFF5FF. A width of 0, which a register value of 32 also
// becomes, leaves base unchanged.
void DxbcCompiler::handleFieldInsert(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    DxbcValue width = loadSource(ins.src[0], dst.mask);
    DxbcValue offset = loadSource(ins.src[1], dst.mask);
    if (ins.src[0].type != DxbcOperandType::Imm32)
        width.id = builder_.opBitwiseAnd(vectorType(width), width.id, uintSplat(31, width.count));
    if (ins.src[1].type != DxbcOperandType::Imm32)
        offset.id = builder_.opBitwiseAnd(vectorType(offset), offset.id, uintSplat(31, offset.count));
    const DxbcValue insert = loadSource(ins.src[2], dst.mask);
    const DxbcValue base = loadSource(ins.src[3], dst.mask);
    const uint32_t scalar = valueTypeId(base.type);
    std::vector<uint32_t> parts;
    for (uint32_t i = 0; i < base.count; ++i)
        parts.push_back(builder_.opBitFieldInsert(scalar, extract(base, i).id, extract(insert, i).id,
                                                  extract(offset, i).id, extract(width, i).id));
    storeDestination(dst, compose(base.type, parts));
}

// The low scan counts from bit 0 in SPIR-V and Direct3D alike, so its result is used as it comes.
// For the high scans SPIR-V numbers the found bit from the bottom and Direct3D from the top, so
// those are turned round.
void DxbcCompiler::handleFirstBit(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    const DxbcValue v = loadSource(ins.src[0], dst.mask);
    const uint32_t k = v.count;
    const uint32_t type = vectorType(DxbcValueType::U32, k);
    uint32_t id = 0;
    if (ins.op == DxbcOpcode::FirstBitLo) {
        id = builder_.opFindILsb(type, v.id);
    } else {
        const uint32_t r =
            ins.op == DxbcOpcode::FirstBitHi ? builder_.opFindUMsb(type, v.id) : builder_.opFindSMsb(type, v.id);
        const uint32_t boolType = k > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), k) : builder_.boolTypeId();
        const uint32_t none = uintSplat(0xFFFFFFFF, k);
        // 0x00010000 has its top bit at 16, which gives 31 - 16 = 15. When no bit is found r is
        // 0xFFFFFFFF, and the subtraction would make that 32, so the select passes it through
        // instead.
        id = builder_.opSelect(type, builder_.opINotEqual(boolType, r, none),
                               builder_.opISub(type, uintSplat(31, k), r), none);
    }
    storeDestination(dst, {DxbcValueType::U32, k, id});
}

// Each half sits in the low 16 bits of its own 32-bit component, while SPIR-V packs and unpacks
// pairs. Both directions therefore use the first member of a pair and run once per component.
void DxbcCompiler::handleHalfConvert(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    const DxbcValue v = loadSource(ins.src[0], dst.mask);
    const uint32_t k = v.count;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t f32 = valueTypeId(DxbcValueType::F32);
    std::vector<uint32_t> parts;
    if (ins.op == DxbcOpcode::F32toF16) {
        const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t pair[] = {extract(v, i).id, builder_.f32Const(0.0f)};
            parts.push_back(builder_.opPackHalf2x16(u32, builder_.opCompositeConstruct(vec2, pair)));
        }
        const DxbcValue packed = compose(DxbcValueType::U32, parts);
        const uint32_t type = vectorType(DxbcValueType::U32, k);
        const uint32_t boolType = k > 1 ? builder_.vectorTypeId(builder_.boolTypeId(), k) : builder_.boolTypeId();
        // With the sign bit cleared, 0x7C00 and 0xFC00 both match as infinity. A NaN has mantissa
        // bits set and doesn't.
        const uint32_t infinite = builder_.opIEqual(
            boolType, builder_.opBitwiseAnd(type, packed.id, uintSplat(0x7FFF, k)), uintSplat(0x7C00, k));
        const uint32_t overflow = builder_.opLogicalAnd(
            boolType, infinite, builder_.opLogicalNot(boolType, builder_.opIsInf(boolType, v.id)));
        // A finite input too large for a half ends as the largest finite one: 0x7C00 - 1 = 0x7BFF,
        // which is 65504, and 0xFC00 - 1 = 0xFBFF, which is -65504. An input that was already
        // infinite stays so.
        const uint32_t id =
            builder_.opSelect(type, overflow, builder_.opISub(type, packed.id, uintSplat(1, k)), packed.id);
        storeDestination(dst, {DxbcValueType::U32, k, id});
        return;
    }
    if (ins.op == DxbcOpcode::F16toF32) {
        const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
        const uint32_t i0[] = {0};
        for (uint32_t i = 0; i < k; ++i)
            parts.push_back(builder_.opCompositeExtract(f32, builder_.opUnpackHalf2x16(vec2, extract(v, i).id), i0));
        storeDestination(dst, compose(DxbcValueType::F32, parts));
        return;
    }
    warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
}

// Masks count 32-bit components, so a double on either side takes two bits and the destination's
// mask can't be used for the source. It is narrowed when the result is a double and widened when
// it isn't.
void DxbcCompiler::handleDoubleConvert(const DxbcInstruction& ins) {
    const DxbcOperand& dst = ins.dst[0];
    if (dst.mask == 0) return;
    uint8_t srcMask = 0;
    if (is64(dst.valueType)) {
        // Two doubles written through 0xF need two 32-bit sources, 0x3. Other masks read a single
        // source through 0x1, even when the double goes to the upper pair.
        srcMask = dst.mask == 0xF ? 0x3 : 0x1;
    } else {
        srcMask = popcount(dst.mask) == 1 ? 0x3 : 0xF;
    }
    const DxbcValue v = loadSource(ins.src[0], srcMask);
    const uint32_t type = vectorType(dst.valueType, v.count);
    uint32_t id = 0;
    switch (static_cast<uint32_t>(ins.op)) {
        case static_cast<uint32_t>(DxbcOpcode::DtoF):
        case static_cast<uint32_t>(DxbcOpcode::FtoD):
            id = builder_.opFConvert(type, v.id);
            break;
        case 214:
            id = builder_.opConvertFToS(type, v.id);
            break;
        case 215:
            id = builder_.opConvertFToU(type, v.id);
            break;
        case 216:
            id = builder_.opConvertSToF(type, v.id);
            break;
        case 217:
            id = builder_.opConvertUToF(type, v.id);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    storeDestination(dst, {dst.valueType, v.count, id});
}
