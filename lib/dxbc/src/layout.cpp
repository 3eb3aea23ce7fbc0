// The operand layout of every opcode: how many operands it has, whether each is a destination, a source
// or a bare 32-bit token, and the value type each is read or written as.
#include <array>
#include <initializer_list>

#include "dxbc/decoder.hpp"

namespace {

using C = DxbcOpcodeClass;
using O = DxbcOpcode;

// One row for each opcode number from 0 to 234. Raising this without adding a set() call for the
// new numbers leaves their timesSet at 0 and stops the build.
constexpr uint32_t kRows = 235;

// Each constant pairs a role with a value type, so a row below reads as its operand list in order.
// Only the pairs that the rows use are defined.
constexpr DxbcOperandSlot kDstF32{DxbcOperandRole::Dst, DxbcValueType::F32};
constexpr DxbcOperandSlot kDstU32{DxbcOperandRole::Dst, DxbcValueType::U32};
constexpr DxbcOperandSlot kDstS32{DxbcOperandRole::Dst, DxbcValueType::S32};
constexpr DxbcOperandSlot kDstF64{DxbcOperandRole::Dst, DxbcValueType::F64};
constexpr DxbcOperandSlot kSrcF32{DxbcOperandRole::Src, DxbcValueType::F32};
constexpr DxbcOperandSlot kSrcU32{DxbcOperandRole::Src, DxbcValueType::U32};
constexpr DxbcOperandSlot kSrcS32{DxbcOperandRole::Src, DxbcValueType::S32};
constexpr DxbcOperandSlot kSrcF64{DxbcOperandRole::Src, DxbcValueType::F64};
constexpr DxbcOperandSlot kImmF32{DxbcOperandRole::Imm32, DxbcValueType::F32};
constexpr DxbcOperandSlot kImmU32{DxbcOperandRole::Imm32, DxbcValueType::U32};

// Built entirely at compile time and indexed by opcode number. The counters exist for the check
// after the table; lookups use only the rows.
struct Table {
    std::array<DxbcInstructionLayout, kRows> rows = {};
    // A count rather than a flag, because a second write must be told apart from the first.
    std::array<uint32_t, kRows> timesSet = {};

    // Gives the same class and operand list to each opcode listed. The index is not checked here,
    // but the table is a constant expression, so an opcode of 235 or more, or a list longer than
    // the operand array, is a compile error rather than a stray write.
    constexpr void set(C opClass, std::initializer_list<DxbcOperandSlot> slots, std::initializer_list<O> opcodes) {
        for (O op : opcodes) {
            const auto row = static_cast<uint32_t>(op);
            rows[row].opClass = opClass;
            rows[row].operandCount = static_cast<uint32_t>(slots.size());
            uint32_t i = 0;
            // Slot order is operand order: for ImmAtomicCmpExch, entries 0 and 1 become
            // destinations, 2 to 4 sources, and operandCount is 5. An empty list writes no entry
            // and leaves the count at 0.
            for (DxbcOperandSlot slot : slots) rows[row].operands[i++] = slot;
            ++timesSet[row];
        }
    }
};

// For the opcodes from 207 to 234, which the table refers to by number instead of by enumerator.
constexpr O n(uint32_t number) { return static_cast<O>(number); }

constexpr Table make_table() {
    Table t;
    // This start value does not count as setting a row, since timesSet stays 0. Opcodes that are
    // meant to be Unknown must therefore still be listed at the end.
    for (auto& row : t.rows) row.opClass = C::Unknown;

    t.set(C::Decl, {},
          {O::DclGsOutputPrimitiveTopology, O::DclGsInputPrimitive, O::DclGlobalFlags, O::DclInputControlPointCount,
           O::DclOutputControlPointCount, O::DclTessDomain, O::DclTessPartitioning, O::DclTessOutputPrimitive});
    t.set(C::Decl, {kDstF32},
          {O::DclConstantBuffer, O::DclSampler, O::DclInput, O::DclInputPs, O::DclOutput, O::DclUavRaw,
           O::DclResourceRaw});
    // The register or resource operand comes first and the extra token follows it, so swapping the
    // two slots would give each the wrong role.
    t.set(C::Decl, {kDstF32, kImmU32},
          {O::DclResource, O::DclIndexRange, O::DclInputSgv, O::DclInputSiv, O::DclInputPsSgv, O::DclInputPsSiv,
           O::DclOutputSgv, O::DclOutputSiv, O::DclUavTyped, O::DclUavStructured, O::DclThreadGroupSharedMemoryRaw,
           O::DclResourceStructured});
    t.set(C::Decl, {kDstF32, kImmU32, kImmU32}, {O::DclThreadGroupSharedMemoryStructured});
    t.set(C::Decl, {kDstU32}, {O::DclStream});
    // The same single-token shape as the next row, but the token's bits are a float here, so the
    // two cannot be merged.
    t.set(C::Decl, {kImmF32}, {O::DclHsMaxTessFactor});
    t.set(C::Decl, {kImmU32}, {O::DclMaxOutputVertexCount, O::DclTemps, O::DclGsInstanceCount});
    t.set(C::Decl, {kImmU32, kImmU32, kImmU32}, {O::DclIndexableTemp, O::DclThreadGroup});
    t.set(C::CustomDataBlock, {}, {O::CustomData});

    t.set(C::Flow, {},
          {O::Break, O::Continue, O::Default, O::Else, O::EndIf, O::EndLoop, O::EndSwitch, O::Loop, O::Ret});
    t.set(C::Flow, {kDstU32}, {O::Label});
    t.set(C::Flow, {kSrcU32}, {O::Breakc, O::Call, O::Case, O::Continuec, O::Discard, O::If, O::Retc, O::Switch});
    t.set(C::Flow, {kSrcU32, kSrcU32}, {O::Callc});

    t.set(C::StreamEmit, {}, {O::Cut, O::Emit, O::EmitThenCut});
    t.set(C::StreamEmit, {kDstU32}, {O::EmitStream, O::CutStream, O::EmitThenCutStream});

    // These atomics return nothing: the one destination is the memory being changed, followed by a
    // signed address and the operand value.
    t.set(C::AtomicOp, {kDstU32, kSrcS32, kSrcU32},
          {O::AtomicAnd, O::AtomicOr, O::AtomicXor, O::AtomicIAdd, O::AtomicUMax, O::AtomicUMin});
    t.set(C::AtomicOp, {kDstU32, kSrcS32, kSrcU32, kSrcU32}, {O::AtomicCmpStore});
    t.set(C::AtomicOp, {kDstS32, kSrcS32, kSrcS32}, {O::AtomicIMax, O::AtomicIMin});
    // The returning forms put a destination for the old value in front of the list of the plain
    // forms, so AtomicIAdd has three operands and ImmAtomicIAdd four. A change to one family
    // usually has to be mirrored in the other.
    t.set(C::AtomicOp, {kDstU32, kDstU32, kSrcS32, kSrcU32},
          {O::ImmAtomicIAdd, O::ImmAtomicAnd, O::ImmAtomicOr, O::ImmAtomicXor, O::ImmAtomicExch, O::ImmAtomicUMax,
           O::ImmAtomicUMin});
    t.set(C::AtomicOp, {kDstU32, kDstU32, kSrcS32, kSrcU32, kSrcU32}, {O::ImmAtomicCmpExch});
    t.set(C::AtomicOp, {kDstS32, kDstS32, kSrcS32, kSrcS32}, {O::ImmAtomicIMax, O::ImmAtomicIMin});
    t.set(C::CounterOp, {kDstU32, kDstU32}, {O::ImmAtomicAlloc, O::ImmAtomicConsume});
    t.set(C::Sync, {}, {O::Sync});

    // Width and offset come first and are read as signed; the value the bits are taken from is the
    // last operand and carries the signedness of the result.
    t.set(C::FieldExtract, {kDstU32, kSrcS32, kSrcS32, kSrcU32}, {O::UBfe});
    t.set(C::FieldExtract, {kDstS32, kSrcS32, kSrcS32, kSrcS32}, {O::IBfe});
    t.set(C::FieldInsert, {kDstU32, kSrcS32, kSrcS32, kSrcU32, kSrcU32}, {O::Bfi});
    t.set(C::FirstBit, {kDstU32, kSrcU32}, {O::FirstBitHi, O::FirstBitLo, O::FirstBitShi});

    t.set(C::BufferSize, {kDstF32, kSrcS32}, {O::BufInfo});
    t.set(C::BufferRead, {kDstU32, kSrcS32, kSrcU32}, {O::LdRaw});
    t.set(C::BufferRead, {kDstU32, kSrcS32, kSrcS32, kSrcU32}, {O::LdStructured});
    // This row and the next are those of LdRaw and LdStructured with a second U32 destination
    // after the first. The numbered Fetch, Gather and UavTypedRead rows extend their named
    // counterparts in the same way, which shifts each source up by one position.
    t.set(C::BufferRead, {kDstU32, kDstU32, kSrcS32, kSrcU32}, {n(226)});
    t.set(C::BufferRead, {kDstU32, kDstU32, kSrcS32, kSrcS32, kSrcU32}, {n(227)});
    t.set(C::BufferWrite, {kDstU32, kSrcS32, kSrcU32}, {O::StoreRaw});
    t.set(C::BufferWrite, {kDstU32, kSrcS32, kSrcS32, kSrcU32}, {O::StoreStructured});

    // The half-precision side is U32 in both directions, because a half travels as bits in an
    // integer register; only the full-precision side is F32.
    t.set(C::HalfConvert, {kDstU32, kSrcF32}, {O::F32toF16});
    t.set(C::HalfConvert, {kDstF32, kSrcU32}, {O::F16toF32});
    t.set(C::DoubleConvert, {kDstF32, kSrcF64}, {O::DtoF});
    t.set(C::DoubleConvert, {kDstF64, kSrcF32}, {O::FtoD});
    t.set(C::DoubleConvert, {kDstS32, kSrcF64}, {n(214)});
    t.set(C::DoubleConvert, {kDstU32, kSrcF64}, {n(215)});
    t.set(C::DoubleConvert, {kDstF64, kSrcS32}, {n(216)});
    t.set(C::DoubleConvert, {kDstF64, kSrcU32}, {n(217)});

    t.set(C::HsPhase, {}, {O::HsDecls, O::HsControlPointPhase, O::HsForkPhase, O::HsJoinPhase});
    t.set(C::HsPhaseInstances, {kImmU32}, {O::DclHsForkPhaseInstanceCount, O::DclHsJoinPhaseInstanceCount});
    t.set(C::Eval, {kDstF32, kSrcF32, kSrcS32}, {O::EvalSnapped, O::EvalSampleIndex});
    t.set(C::Eval, {kDstF32, kSrcF32}, {O::EvalCentroid});
    t.set(C::Nop, {}, {O::Nop});
    t.set(C::AccessCheck, {kDstU32, kSrcU32}, {n(234)});

    // The mip level comes before the resource here, and it is an integer while the resource slot
    // is F32.
    t.set(C::ResourceInfo, {kDstF32, kSrcS32, kSrcF32}, {O::ResInfo});
    t.set(C::LodQuery, {kDstF32, kSrcF32, kSrcF32, kSrcF32}, {O::Lod});
    t.set(C::SampleCountQuery, {kDstU32, kSrcF32}, {O::SampleInfo});
    t.set(C::SamplePosQuery, {kDstF32, kSrcU32, kSrcU32}, {O::SamplePos});
    t.set(C::Fetch, {kDstF32, kSrcS32, kSrcF32}, {O::Ld});
    t.set(C::Fetch, {kDstF32, kSrcS32, kSrcF32, kSrcS32}, {O::LdMs});
    t.set(C::Fetch, {kDstF32, kDstU32, kSrcS32, kSrcF32}, {n(223)});
    t.set(C::Fetch, {kDstF32, kDstU32, kSrcS32, kSrcF32, kSrcS32}, {n(224)});
    t.set(C::Gather, {kDstF32, kSrcF32, kSrcF32, kSrcF32}, {O::Gather4});
    t.set(C::Gather, {kDstF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {O::Gather4C});
    // The offset is an ordinary S32 operand in second place, ahead of the resource, so resource
    // and sampler sit one position later than in Gather4.
    t.set(C::Gather, {kDstF32, kSrcF32, kSrcS32, kSrcF32, kSrcF32}, {O::Gather4Po});
    t.set(C::Gather, {kDstF32, kSrcF32, kSrcS32, kSrcF32, kSrcF32, kSrcF32}, {O::Gather4PoC});
    t.set(C::Gather, {kDstF32, kDstU32, kSrcF32, kSrcF32, kSrcF32}, {n(219)});
    t.set(C::Gather, {kDstF32, kDstU32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {n(220)});
    t.set(C::Gather, {kDstF32, kDstU32, kSrcF32, kSrcS32, kSrcF32, kSrcF32}, {n(221)});
    t.set(C::Gather, {kDstF32, kDstU32, kSrcF32, kSrcS32, kSrcF32, kSrcF32, kSrcF32}, {n(222)});
    // The sources are coordinates, resource and sampler. Resource and sampler take up slots like
    // values do, and have to be counted.
    t.set(C::Sampling, {kDstF32, kSrcF32, kSrcF32, kSrcF32}, {O::Sample});
    t.set(C::Sampling, {kDstF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32},
          {O::SampleC, O::SampleClz, O::SampleL, O::SampleB});
    t.set(C::Sampling, {kDstF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {O::SampleD});
    t.set(C::Sampling, {kDstF32, kDstU32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {n(228), n(229), n(230)});
    t.set(C::Sampling, {kDstF32, kDstU32, kSrcF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {n(231), n(233)});
    // The longest row: two destinations and six sources make 8 operands, exactly the limit checked
    // below, so one more slot would stop the build.
    t.set(C::Sampling, {kDstF32, kDstU32, kSrcF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32, kSrcF32}, {n(232)});
    t.set(C::UavTypedRead, {kDstF32, kSrcS32, kSrcU32}, {O::LdUavTyped});
    t.set(C::UavTypedRead, {kDstF32, kDstU32, kSrcS32, kSrcU32}, {n(225)});
    t.set(C::UavTypedWrite, {kDstU32, kSrcS32, kSrcF32}, {O::StoreUavTyped});

    // Mov without modifiers copies bits, so its F32 type does not prove that the register holds a
    // float.
    t.set(C::Alu, {kDstF32, kSrcF32},
          {O::Exp, O::Frc, O::Log, O::Mov, O::RoundNe, O::RoundNi, O::RoundPi, O::RoundZ, O::Rsq, O::Sqrt, O::Rcp});
    t.set(C::Alu, {kDstF32, kSrcF32, kSrcF32}, {O::Add, O::Div, O::Min, O::Max, O::Mul});
    t.set(C::Alu, {kDstF32, kSrcF32, kSrcF32, kSrcF32}, {O::Mad});
    t.set(C::Alu, {kDstF32, kSrcS32}, {O::ItoF});
    t.set(C::Alu, {kDstF32, kSrcU32}, {O::UtoF});
    t.set(C::Alu, {kDstS32, kSrcF32}, {O::FtoI});
    t.set(C::Alu, {kDstU32, kSrcF32}, {O::FtoU});
    t.set(C::Alu, {kDstS32, kSrcS32}, {O::INeg});
    t.set(C::Alu, {kDstS32, kSrcS32, kSrcS32}, {O::IAdd, O::IMax, O::IMin});
    t.set(C::Alu, {kDstS32, kSrcS32, kSrcS32, kSrcS32}, {O::IMad});
    t.set(C::Alu, {kDstU32, kSrcU32}, {O::Not, O::CountBits, O::BfRev});
    t.set(C::Alu, {kDstU32, kSrcU32, kSrcU32}, {O::And, O::Or, O::UMax, O::UMin, O::Xor});
    t.set(C::Alu, {kDstU32, kSrcU32, kSrcU32, kSrcU32}, {O::UMad});
    t.set(C::Alu, {kDstF64, kSrcF64}, {O::DMov, n(212)});
    t.set(C::Alu, {kDstF64, kSrcF64, kSrcF64}, {O::DAdd, O::DMax, O::DMin, O::DMul, n(210)});
    t.set(C::Alu, {kDstF64, kSrcF64, kSrcF64, kSrcF64}, {n(211)});
    // The condition is read as U32 whatever type is being selected; DMovc likewise pairs a U32
    // condition with F64 values.
    t.set(C::Select, {kDstF32, kSrcU32, kSrcF32, kSrcF32}, {O::Movc});
    t.set(C::Select, {kDstF32, kDstF32, kSrcU32, kSrcF32, kSrcF32}, {O::Swapc});
    t.set(C::Select, {kDstF64, kSrcU32, kSrcF64, kSrcF64}, {O::DMovc});
    t.set(C::Compare, {kDstU32, kSrcF32, kSrcF32}, {O::Eq, O::Ge, O::Lt, O::Ne});
    // Signed compares write S32 where the other compares write U32. The result is a mask, and all
    // bits set is -1 in one reading and 0xFFFFFFFF in the other.
    t.set(C::Compare, {kDstS32, kSrcS32, kSrcS32}, {O::IEq, O::IGe, O::ILt, O::INe});
    t.set(C::Compare, {kDstU32, kSrcU32, kSrcU32}, {O::ULt, O::UGe});
    t.set(C::Compare, {kDstU32, kSrcF64, kSrcF64}, {O::DEq, O::DGe, O::DLt, O::DNe});
    t.set(C::Derivative, {kDstF32, kSrcF32},
          {O::DerivRtx, O::DerivRty, O::DerivRtxCoarse, O::DerivRtxFine, O::DerivRtyCoarse, O::DerivRtyFine});
    t.set(C::DotProduct, {kDstF32, kSrcF32, kSrcF32}, {O::Dp2, O::Dp3, O::Dp4});
    // Two results, quotient first and then remainder. The wide multiplies below also have two, the
    // high half before the low half.
    t.set(C::UintDivide, {kDstU32, kDstU32, kSrcU32, kSrcU32}, {O::UDiv});
    t.set(C::WideMultiply, {kDstS32, kDstS32, kSrcS32, kSrcS32}, {O::IMul});
    t.set(C::WideMultiply, {kDstU32, kDstU32, kSrcU32, kSrcU32}, {O::UMul});
    t.set(C::MaskedSad, {kDstU32, kSrcU32, kSrcU32, kSrcU32}, {n(213)});
    // The shift count is U32 even when the shifted value is signed, so these rows mix types on
    // purpose.
    t.set(C::Shift, {kDstS32, kSrcS32, kSrcU32}, {O::IShl, O::IShr});
    t.set(C::Shift, {kDstU32, kSrcU32, kSrcU32}, {O::UShr});
    t.set(C::SinCos, {kDstF32, kDstF32, kSrcF32}, {O::SinCos});
    // Listed by hand so that their count reaches 1. To give one of them a real layout, move it out
    // of this list; adding a second set() call would raise its count to 2 and fail the check.
    t.set(C::Unknown, {},
          {O::Reserved0, O::Reserved1, O::InterfaceCall, O::UAddc, O::USubb, O::DclFunctionBody, O::DclFunctionTable,
           O::DclInterface, n(207), n(208), n(209), n(218)});
    return t;
}

// Declaring this constexpr forces make_table() to run in the compiler, which lets the assertions
// below inspect the result and leaves nothing to initialise at startup.
constexpr Table kTable = make_table();

// Every opcode of the table has exactly one row: a missing or a doubled opcode would decode with the wrong
// operands.
constexpr bool every_row_set_once() {
    for (uint32_t times : kTable.timesSet) {
        // 0 means that no set() call named the opcode, 2 or more that it was named again and the
        // later call overwrote the earlier row.
        if (times != 1) return false;
    }
    return true;
}
static_assert(every_row_set_once());

// The decode context holds 8 destination, 8 source and 4 immediate slots; no row may need more.
constexpr bool rows_fit_the_context() {
    for (const DxbcInstructionLayout& row : kTable.rows) {
        uint32_t immediates = 0;
        for (uint32_t i = 0; i < row.operandCount; ++i) immediates += row.operands[i].role == DxbcOperandRole::Imm32;
        // Limiting the total to 8 also keeps destinations and sources within 8 each. Immediates
        // have fewer slots and need their own count: DclThreadGroup uses 3 of the 4.
        if (row.operandCount > 8 || immediates > 4) return false;
    }
    return true;
}
static_assert(rows_fit_the_context());

}  // namespace

// The reference points at static storage in either case, so it stays valid for the life of the
// program and callers may keep it.
const DxbcInstructionLayout& dxbcInstructionLayoutRef(DxbcOpcode opcode) {
    // Static, because a reference to it is returned; an ordinary local would be gone by then. It
    // holds the struct's default values.
    static constexpr DxbcInstructionLayout kNone{};
    const auto row = static_cast<uint32_t>(opcode);
    // The cast to unsigned makes one comparison enough: opcode 234 gets the last row, while 235
    // and 0xFFFFFFFF both get kNone instead of reading past the table.
    return row < kRows ? kTable.rows[row] : kNone;
}

// Returns a copy that the caller may change without touching the shared table; the reference form
// avoids copying the operand array.
DxbcInstructionLayout dxbcInstructionLayout(DxbcOpcode opcode) { return dxbcInstructionLayoutRef(opcode); }
