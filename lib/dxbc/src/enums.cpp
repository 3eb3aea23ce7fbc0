/*
 * Turns the DXBC enums into text for output streams. Each public operator<< hands its value to the
 * print template, which asks the name_of overload for that enum and writes the qualified name, or
 * the number if name_of gives null. There is no shared state, and nothing is allocated for the
 * names, which are string literals. A further enum needs a name_of overload above print and an
 * operator below it.
 */
#include "dxbc/enums.hpp"

#include <cstdint>
#include <ostream>

namespace {

// Maps an opcode to its qualified name, or to null if no label matches. The returned literal lives
// as long as the program, so callers neither copy nor free it. The compiler checks the labels but
// not the strings: after renaming an enumerator its string has to be changed by hand, and a label
// pasted with its neighbour's string would compile and print the wrong name.
const char* name_of(DxbcOpcode value) {
    // The switch has no default label, which lets compilers that check enum switches warn about an
    // enumerator without a case. A default would silence that warning and new opcodes would
    // quietly print as numbers.
    switch (value) {
        // Add has the value 0 in DXBC, so a zeroed opcode prints as a real instruction and cannot
        // be told from one by its text.
        case DxbcOpcode::Add:
            return "DxbcOpcode::Add";
        case DxbcOpcode::And:
            return "DxbcOpcode::And";
        case DxbcOpcode::Break:
            return "DxbcOpcode::Break";
        case DxbcOpcode::Breakc:
            return "DxbcOpcode::Breakc";
        case DxbcOpcode::Call:
            return "DxbcOpcode::Call";
        case DxbcOpcode::Callc:
            return "DxbcOpcode::Callc";
        case DxbcOpcode::Case:
            return "DxbcOpcode::Case";
        case DxbcOpcode::Continue:
            return "DxbcOpcode::Continue";
        case DxbcOpcode::Continuec:
            return "DxbcOpcode::Continuec";
        case DxbcOpcode::Cut:
            return "DxbcOpcode::Cut";
        case DxbcOpcode::Default:
            return "DxbcOpcode::Default";
        case DxbcOpcode::DerivRtx:
            return "DxbcOpcode::DerivRtx";
        case DxbcOpcode::DerivRty:
            return "DxbcOpcode::DerivRty";
        case DxbcOpcode::Discard:
            return "DxbcOpcode::Discard";
        case DxbcOpcode::Div:
            return "DxbcOpcode::Div";
        case DxbcOpcode::Dp2:
            return "DxbcOpcode::Dp2";
        case DxbcOpcode::Dp3:
            return "DxbcOpcode::Dp3";
        case DxbcOpcode::Dp4:
            return "DxbcOpcode::Dp4";
        case DxbcOpcode::Else:
            return "DxbcOpcode::Else";
        case DxbcOpcode::Emit:
            return "DxbcOpcode::Emit";
        case DxbcOpcode::EmitThenCut:
            return "DxbcOpcode::EmitThenCut";
        case DxbcOpcode::EndIf:
            return "DxbcOpcode::EndIf";
        case DxbcOpcode::EndLoop:
            return "DxbcOpcode::EndLoop";
        case DxbcOpcode::EndSwitch:
            return "DxbcOpcode::EndSwitch";
        case DxbcOpcode::Eq:
            return "DxbcOpcode::Eq";
        case DxbcOpcode::Exp:
            return "DxbcOpcode::Exp";
        case DxbcOpcode::Frc:
            return "DxbcOpcode::Frc";
        case DxbcOpcode::FtoI:
            return "DxbcOpcode::FtoI";
        case DxbcOpcode::FtoU:
            return "DxbcOpcode::FtoU";
        case DxbcOpcode::Ge:
            return "DxbcOpcode::Ge";
        case DxbcOpcode::IAdd:
            return "DxbcOpcode::IAdd";
        case DxbcOpcode::If:
            return "DxbcOpcode::If";
        case DxbcOpcode::IEq:
            return "DxbcOpcode::IEq";
        case DxbcOpcode::IGe:
            return "DxbcOpcode::IGe";
        case DxbcOpcode::ILt:
            return "DxbcOpcode::ILt";
        case DxbcOpcode::IMad:
            return "DxbcOpcode::IMad";
        case DxbcOpcode::IMax:
            return "DxbcOpcode::IMax";
        case DxbcOpcode::IMin:
            return "DxbcOpcode::IMin";
        case DxbcOpcode::IMul:
            return "DxbcOpcode::IMul";
        case DxbcOpcode::INe:
            return "DxbcOpcode::INe";
        case DxbcOpcode::INeg:
            return "DxbcOpcode::INeg";
        case DxbcOpcode::IShl:
            return "DxbcOpcode::IShl";
        case DxbcOpcode::IShr:
            return "DxbcOpcode::IShr";
        case DxbcOpcode::ItoF:
            return "DxbcOpcode::ItoF";
        case DxbcOpcode::Label:
            return "DxbcOpcode::Label";
        case DxbcOpcode::Ld:
            return "DxbcOpcode::Ld";
        case DxbcOpcode::LdMs:
            return "DxbcOpcode::LdMs";
        case DxbcOpcode::Log:
            return "DxbcOpcode::Log";
        case DxbcOpcode::Loop:
            return "DxbcOpcode::Loop";
        case DxbcOpcode::Lt:
            return "DxbcOpcode::Lt";
        case DxbcOpcode::Mad:
            return "DxbcOpcode::Mad";
        // Min comes before Max here, while the integer pair above has IMax first. The labels
        // follow the numeric order of the opcodes, which makes a gap easy to spot; the order has
        // no influence on the result.
        case DxbcOpcode::Min:
            return "DxbcOpcode::Min";
        case DxbcOpcode::Max:
            return "DxbcOpcode::Max";
        // This is opcode 0x35, the one that introduces an embedded data block instead of an
        // operation. It sits directly before Mov, 0x36, because of its number and not because the
        // two are related.
        case DxbcOpcode::CustomData:
            return "DxbcOpcode::CustomData";
        case DxbcOpcode::Mov:
            return "DxbcOpcode::Mov";
        case DxbcOpcode::Movc:
            return "DxbcOpcode::Movc";
        case DxbcOpcode::Mul:
            return "DxbcOpcode::Mul";
        case DxbcOpcode::Ne:
            return "DxbcOpcode::Ne";
        case DxbcOpcode::Nop:
            return "DxbcOpcode::Nop";
        case DxbcOpcode::Not:
            return "DxbcOpcode::Not";
        case DxbcOpcode::Or:
            return "DxbcOpcode::Or";
        case DxbcOpcode::ResInfo:
            return "DxbcOpcode::ResInfo";
        // The labels run without a gap from Mov to here: eight steps on from 0x36 is 0x3E, the
        // opcode in the ret token 0x0100003E that the decoder test writes by hand.
        case DxbcOpcode::Ret:
            return "DxbcOpcode::Ret";
        case DxbcOpcode::Retc:
            return "DxbcOpcode::Retc";
        case DxbcOpcode::RoundNe:
            return "DxbcOpcode::RoundNe";
        case DxbcOpcode::RoundNi:
            return "DxbcOpcode::RoundNi";
        case DxbcOpcode::RoundPi:
            return "DxbcOpcode::RoundPi";
        case DxbcOpcode::RoundZ:
            return "DxbcOpcode::RoundZ";
        case DxbcOpcode::Rsq:
            return "DxbcOpcode::Rsq";
        case DxbcOpcode::Sample:
            return "DxbcOpcode::Sample";
        case DxbcOpcode::SampleC:
            return "DxbcOpcode::SampleC";
        case DxbcOpcode::SampleClz:
            return "DxbcOpcode::SampleClz";
        case DxbcOpcode::SampleL:
            return "DxbcOpcode::SampleL";
        case DxbcOpcode::SampleD:
            return "DxbcOpcode::SampleD";
        case DxbcOpcode::SampleB:
            return "DxbcOpcode::SampleB";
        case DxbcOpcode::Sqrt:
            return "DxbcOpcode::Sqrt";
        case DxbcOpcode::Switch:
            return "DxbcOpcode::Switch";
        // Opcode 77 in the decoder's layout test, where it has two destinations and one source.
        case DxbcOpcode::SinCos:
            return "DxbcOpcode::SinCos";
        case DxbcOpcode::UDiv:
            return "DxbcOpcode::UDiv";
        case DxbcOpcode::ULt:
            return "DxbcOpcode::ULt";
        case DxbcOpcode::UGe:
            return "DxbcOpcode::UGe";
        case DxbcOpcode::UMul:
            return "DxbcOpcode::UMul";
        case DxbcOpcode::UMad:
            return "DxbcOpcode::UMad";
        case DxbcOpcode::UMax:
            return "DxbcOpcode::UMax";
        case DxbcOpcode::UMin:
            return "DxbcOpcode::UMin";
        case DxbcOpcode::UShr:
            return "DxbcOpcode::UShr";
        case DxbcOpcode::UtoF:
            return "DxbcOpcode::UtoF";
        case DxbcOpcode::Xor:
            return "DxbcOpcode::Xor";
        case DxbcOpcode::DclResource:
            return "DxbcOpcode::DclResource";
        case DxbcOpcode::DclConstantBuffer:
            return "DxbcOpcode::DclConstantBuffer";
        case DxbcOpcode::DclSampler:
            return "DxbcOpcode::DclSampler";
        case DxbcOpcode::DclIndexRange:
            return "DxbcOpcode::DclIndexRange";
        case DxbcOpcode::DclGsOutputPrimitiveTopology:
            return "DxbcOpcode::DclGsOutputPrimitiveTopology";
        case DxbcOpcode::DclGsInputPrimitive:
            return "DxbcOpcode::DclGsInputPrimitive";
        case DxbcOpcode::DclMaxOutputVertexCount:
            return "DxbcOpcode::DclMaxOutputVertexCount";
        case DxbcOpcode::DclInput:
            return "DxbcOpcode::DclInput";
        case DxbcOpcode::DclInputSgv:
            return "DxbcOpcode::DclInputSgv";
        case DxbcOpcode::DclInputSiv:
            return "DxbcOpcode::DclInputSiv";
        case DxbcOpcode::DclInputPs:
            return "DxbcOpcode::DclInputPs";
        case DxbcOpcode::DclInputPsSgv:
            return "DxbcOpcode::DclInputPsSgv";
        case DxbcOpcode::DclInputPsSiv:
            return "DxbcOpcode::DclInputPsSiv";
        case DxbcOpcode::DclOutput:
            return "DxbcOpcode::DclOutput";
        case DxbcOpcode::DclOutputSgv:
            return "DxbcOpcode::DclOutputSgv";
        case DxbcOpcode::DclOutputSiv:
            return "DxbcOpcode::DclOutputSiv";
        case DxbcOpcode::DclTemps:
            return "DxbcOpcode::DclTemps";
        case DxbcOpcode::DclIndexableTemp:
            return "DxbcOpcode::DclIndexableTemp";
        case DxbcOpcode::DclGlobalFlags:
            return "DxbcOpcode::DclGlobalFlags";
        // Reserved opcodes have names as well, so one of these in a stream prints as Reserved0 or
        // Reserved1 and not as a bare number.
        case DxbcOpcode::Reserved0:
            return "DxbcOpcode::Reserved0";
        case DxbcOpcode::Lod:
            return "DxbcOpcode::Lod";
        case DxbcOpcode::Gather4:
            return "DxbcOpcode::Gather4";
        case DxbcOpcode::SamplePos:
            return "DxbcOpcode::SamplePos";
        case DxbcOpcode::SampleInfo:
            return "DxbcOpcode::SampleInfo";
        case DxbcOpcode::Reserved1:
            return "DxbcOpcode::Reserved1";
        case DxbcOpcode::HsDecls:
            return "DxbcOpcode::HsDecls";
        case DxbcOpcode::HsControlPointPhase:
            return "DxbcOpcode::HsControlPointPhase";
        case DxbcOpcode::HsForkPhase:
            return "DxbcOpcode::HsForkPhase";
        case DxbcOpcode::HsJoinPhase:
            return "DxbcOpcode::HsJoinPhase";
        case DxbcOpcode::EmitStream:
            return "DxbcOpcode::EmitStream";
        case DxbcOpcode::CutStream:
            return "DxbcOpcode::CutStream";
        case DxbcOpcode::EmitThenCutStream:
            return "DxbcOpcode::EmitThenCutStream";
        case DxbcOpcode::InterfaceCall:
            return "DxbcOpcode::InterfaceCall";
        case DxbcOpcode::BufInfo:
            return "DxbcOpcode::BufInfo";
        case DxbcOpcode::DerivRtxCoarse:
            return "DxbcOpcode::DerivRtxCoarse";
        case DxbcOpcode::DerivRtxFine:
            return "DxbcOpcode::DerivRtxFine";
        case DxbcOpcode::DerivRtyCoarse:
            return "DxbcOpcode::DerivRtyCoarse";
        case DxbcOpcode::DerivRtyFine:
            return "DxbcOpcode::DerivRtyFine";
        case DxbcOpcode::Gather4C:
            return "DxbcOpcode::Gather4C";
        case DxbcOpcode::Gather4Po:
            return "DxbcOpcode::Gather4Po";
        case DxbcOpcode::Gather4PoC:
            return "DxbcOpcode::Gather4PoC";
        case DxbcOpcode::Rcp:
            return "DxbcOpcode::Rcp";
        case DxbcOpcode::F32toF16:
            return "DxbcOpcode::F32toF16";
        case DxbcOpcode::F16toF32:
            return "DxbcOpcode::F16toF32";
        case DxbcOpcode::UAddc:
            return "DxbcOpcode::UAddc";
        case DxbcOpcode::USubb:
            return "DxbcOpcode::USubb";
        case DxbcOpcode::CountBits:
            return "DxbcOpcode::CountBits";
        case DxbcOpcode::FirstBitHi:
            return "DxbcOpcode::FirstBitHi";
        case DxbcOpcode::FirstBitLo:
            return "DxbcOpcode::FirstBitLo";
        case DxbcOpcode::FirstBitShi:
            return "DxbcOpcode::FirstBitShi";
        case DxbcOpcode::UBfe:
            return "DxbcOpcode::UBfe";
        case DxbcOpcode::IBfe:
            return "DxbcOpcode::IBfe";
        case DxbcOpcode::Bfi:
            return "DxbcOpcode::Bfi";
        case DxbcOpcode::BfRev:
            return "DxbcOpcode::BfRev";
        case DxbcOpcode::Swapc:
            return "DxbcOpcode::Swapc";
        case DxbcOpcode::DclStream:
            return "DxbcOpcode::DclStream";
        case DxbcOpcode::DclFunctionBody:
            return "DxbcOpcode::DclFunctionBody";
        case DxbcOpcode::DclFunctionTable:
            return "DxbcOpcode::DclFunctionTable";
        case DxbcOpcode::DclInterface:
            return "DxbcOpcode::DclInterface";
        case DxbcOpcode::DclInputControlPointCount:
            return "DxbcOpcode::DclInputControlPointCount";
        case DxbcOpcode::DclOutputControlPointCount:
            return "DxbcOpcode::DclOutputControlPointCount";
        case DxbcOpcode::DclTessDomain:
            return "DxbcOpcode::DclTessDomain";
        case DxbcOpcode::DclTessPartitioning:
            return "DxbcOpcode::DclTessPartitioning";
        case DxbcOpcode::DclTessOutputPrimitive:
            return "DxbcOpcode::DclTessOutputPrimitive";
        // Opcode 152, whose single immediate the layout test expects to be F32, unlike the U32
        // immediates of the shared memory declaration 160.
        case DxbcOpcode::DclHsMaxTessFactor:
            return "DxbcOpcode::DclHsMaxTessFactor";
        case DxbcOpcode::DclHsForkPhaseInstanceCount:
            return "DxbcOpcode::DclHsForkPhaseInstanceCount";
        case DxbcOpcode::DclHsJoinPhaseInstanceCount:
            return "DxbcOpcode::DclHsJoinPhaseInstanceCount";
        // The sizes that follow this opcode in a stream are bare words without operand tokens;
        // none of them is shown here, as just the opcode itself is turned into text.
        case DxbcOpcode::DclThreadGroup:
            return "DxbcOpcode::DclThreadGroup";
        case DxbcOpcode::DclUavTyped:
            return "DxbcOpcode::DclUavTyped";
        case DxbcOpcode::DclUavRaw:
            return "DxbcOpcode::DclUavRaw";
        case DxbcOpcode::DclUavStructured:
            return "DxbcOpcode::DclUavStructured";
        case DxbcOpcode::DclThreadGroupSharedMemoryRaw:
            return "DxbcOpcode::DclThreadGroupSharedMemoryRaw";
        case DxbcOpcode::DclThreadGroupSharedMemoryStructured:
            return "DxbcOpcode::DclThreadGroupSharedMemoryStructured";
        case DxbcOpcode::DclResourceRaw:
            return "DxbcOpcode::DclResourceRaw";
        case DxbcOpcode::DclResourceStructured:
            return "DxbcOpcode::DclResourceStructured";
        case DxbcOpcode::LdUavTyped:
            return "DxbcOpcode::LdUavTyped";
        case DxbcOpcode::StoreUavTyped:
            return "DxbcOpcode::StoreUavTyped";
        case DxbcOpcode::LdRaw:
            return "DxbcOpcode::LdRaw";
        case DxbcOpcode::StoreRaw:
            return "DxbcOpcode::StoreRaw";
        case DxbcOpcode::LdStructured:
            return "DxbcOpcode::LdStructured";
        case DxbcOpcode::StoreStructured:
            return "DxbcOpcode::StoreStructured";
        case DxbcOpcode::AtomicAnd:
            return "DxbcOpcode::AtomicAnd";
        case DxbcOpcode::AtomicOr:
            return "DxbcOpcode::AtomicOr";
        case DxbcOpcode::AtomicXor:
            return "DxbcOpcode::AtomicXor";
        case DxbcOpcode::AtomicCmpStore:
            return "DxbcOpcode::AtomicCmpStore";
        case DxbcOpcode::AtomicIAdd:
            return "DxbcOpcode::AtomicIAdd";
        case DxbcOpcode::AtomicIMax:
            return "DxbcOpcode::AtomicIMax";
        case DxbcOpcode::AtomicIMin:
            return "DxbcOpcode::AtomicIMin";
        case DxbcOpcode::AtomicUMax:
            return "DxbcOpcode::AtomicUMax";
        case DxbcOpcode::AtomicUMin:
            return "DxbcOpcode::AtomicUMin";
        case DxbcOpcode::ImmAtomicAlloc:
            return "DxbcOpcode::ImmAtomicAlloc";
        case DxbcOpcode::ImmAtomicConsume:
            return "DxbcOpcode::ImmAtomicConsume";
        case DxbcOpcode::ImmAtomicIAdd:
            return "DxbcOpcode::ImmAtomicIAdd";
        case DxbcOpcode::ImmAtomicAnd:
            return "DxbcOpcode::ImmAtomicAnd";
        case DxbcOpcode::ImmAtomicOr:
            return "DxbcOpcode::ImmAtomicOr";
        case DxbcOpcode::ImmAtomicXor:
            return "DxbcOpcode::ImmAtomicXor";
        case DxbcOpcode::ImmAtomicExch:
            return "DxbcOpcode::ImmAtomicExch";
        // Opcode 185. The layout test gives it two destinations and three sources, so its name
        // should not be mixed up with AtomicCmpStore, which has a label of its own further up.
        case DxbcOpcode::ImmAtomicCmpExch:
            return "DxbcOpcode::ImmAtomicCmpExch";
        case DxbcOpcode::ImmAtomicIMax:
            return "DxbcOpcode::ImmAtomicIMax";
        case DxbcOpcode::ImmAtomicIMin:
            return "DxbcOpcode::ImmAtomicIMin";
        case DxbcOpcode::ImmAtomicUMax:
            return "DxbcOpcode::ImmAtomicUMax";
        case DxbcOpcode::ImmAtomicUMin:
            return "DxbcOpcode::ImmAtomicUMin";
        case DxbcOpcode::Sync:
            return "DxbcOpcode::Sync";
        case DxbcOpcode::DAdd:
            return "DxbcOpcode::DAdd";
        case DxbcOpcode::DMax:
            return "DxbcOpcode::DMax";
        case DxbcOpcode::DMin:
            return "DxbcOpcode::DMin";
        case DxbcOpcode::DMul:
            return "DxbcOpcode::DMul";
        case DxbcOpcode::DEq:
            return "DxbcOpcode::DEq";
        case DxbcOpcode::DGe:
            return "DxbcOpcode::DGe";
        case DxbcOpcode::DLt:
            return "DxbcOpcode::DLt";
        case DxbcOpcode::DNe:
            return "DxbcOpcode::DNe";
        case DxbcOpcode::DMov:
            return "DxbcOpcode::DMov";
        case DxbcOpcode::DMovc:
            return "DxbcOpcode::DMovc";
        case DxbcOpcode::DtoF:
            return "DxbcOpcode::DtoF";
        case DxbcOpcode::FtoD:
            return "DxbcOpcode::FtoD";
        case DxbcOpcode::EvalSnapped:
            return "DxbcOpcode::EvalSnapped";
        case DxbcOpcode::EvalSampleIndex:
            return "DxbcOpcode::EvalSampleIndex";
        case DxbcOpcode::EvalCentroid:
            return "DxbcOpcode::EvalCentroid";
        // The highest opcode number with a label. Numbers beyond it that the decoder's layout
        // table knows, such as 216 or 232, therefore print as digits.
        case DxbcOpcode::DclGsInstanceCount:
            return "DxbcOpcode::DclGsInstanceCount";
    }
    // Reached when the value matches no label. That is legal and expected, since opcodes are cast
    // straight from token bits: 300, which the decoder test feeds in, ends up here and prints as
    // 300. Keeping the return after the switch also gives the function a result on every path.
    return nullptr;
}

// Names the kind of an extended opcode token, which is held in its low bits: 0x00001E01, a sample
// control token, has the value 1 there. The kind alone is named, not the payload in the bits above
// it.
const char* name_of(DxbcExtOpcode value) {
    switch (value) {
        case DxbcExtOpcode::Empty:
            return "DxbcExtOpcode::Empty";
        case DxbcExtOpcode::SampleControls:
            return "DxbcExtOpcode::SampleControls";
        // The qualified text matters here: this value says that a token carries a resource
        // dimension, whereas a DxbcResourceDim is that dimension itself. Without the prefix the
        // two would be easy to confuse in a log.
        case DxbcExtOpcode::ResourceDim:
            return "DxbcExtOpcode::ResourceDim";
        case DxbcExtOpcode::ResourceReturnType:
            return "DxbcExtOpcode::ResourceReturnType";
    }
    return nullptr;
}

// Names the register file or operand kind, which an operand token holds from bit 12. The labels
// follow the numbers: 0x00100032 has 0 there and is a Temp, 0x00101EA6 has 1 and is an Input.
const char* name_of(DxbcOperandType value) {
    switch (value) {
        case DxbcOperandType::Temp:
            return "DxbcOperandType::Temp";
        case DxbcOperandType::Input:
            return "DxbcOperandType::Input";
        case DxbcOperandType::Output:
            return "DxbcOperandType::Output";
        case DxbcOperandType::IndexableTemp:
            return "DxbcOperandType::IndexableTemp";
        // Imm32 and Imm64 are also enumerators of DxbcOperandIndexRepresentation. Here they mean
        // that the operand is a literal value; there they say how a register index is stored. The
        // prefix in the string keeps them apart.
        case DxbcOperandType::Imm32:
            return "DxbcOperandType::Imm32";
        case DxbcOperandType::Imm64:
            return "DxbcOperandType::Imm64";
        case DxbcOperandType::Sampler:
            return "DxbcOperandType::Sampler";
        case DxbcOperandType::Resource:
            return "DxbcOperandType::Resource";
        case DxbcOperandType::ConstantBuffer:
            return "DxbcOperandType::ConstantBuffer";
        // Type 9, as in the token 0x00D09E46 of the decoder test. The buffer's contents come from
        // a custom data block, whose class has the separate name DxbcCustomDataClass::ImmConstBuf.
        case DxbcOperandType::ImmediateConstantBuffer:
            return "DxbcOperandType::ImmediateConstantBuffer";
        // Label is an opcode name too, so this is another string that depends on its prefix to be
        // unambiguous.
        case DxbcOperandType::Label:
            return "DxbcOperandType::Label";
        case DxbcOperandType::InputPrimitiveId:
            return "DxbcOperandType::InputPrimitiveId";
        case DxbcOperandType::OutputDepth:
            return "DxbcOperandType::OutputDepth";
        case DxbcOperandType::Null:
            return "DxbcOperandType::Null";
        case DxbcOperandType::Rasterizer:
            return "DxbcOperandType::Rasterizer";
        case DxbcOperandType::OutputCoverageMask:
            return "DxbcOperandType::OutputCoverageMask";
        case DxbcOperandType::Stream:
            return "DxbcOperandType::Stream";
        case DxbcOperandType::FunctionBody:
            return "DxbcOperandType::FunctionBody";
        case DxbcOperandType::FunctionTable:
            return "DxbcOperandType::FunctionTable";
        case DxbcOperandType::Interface:
            return "DxbcOperandType::Interface";
        case DxbcOperandType::FunctionInput:
            return "DxbcOperandType::FunctionInput";
        case DxbcOperandType::FunctionOutput:
            return "DxbcOperandType::FunctionOutput";
        case DxbcOperandType::OutputControlPointId:
            return "DxbcOperandType::OutputControlPointId";
        case DxbcOperandType::InputForkInstanceId:
            return "DxbcOperandType::InputForkInstanceId";
        case DxbcOperandType::InputJoinInstanceId:
            return "DxbcOperandType::InputJoinInstanceId";
        case DxbcOperandType::InputControlPoint:
            return "DxbcOperandType::InputControlPoint";
        case DxbcOperandType::OutputControlPoint:
            return "DxbcOperandType::OutputControlPoint";
        case DxbcOperandType::InputPatchConstant:
            return "DxbcOperandType::InputPatchConstant";
        case DxbcOperandType::InputDomainPoint:
            return "DxbcOperandType::InputDomainPoint";
        case DxbcOperandType::ThisPointer:
            return "DxbcOperandType::ThisPointer";
        case DxbcOperandType::UnorderedAccessView:
            return "DxbcOperandType::UnorderedAccessView";
        case DxbcOperandType::ThreadGroupSharedMemory:
            return "DxbcOperandType::ThreadGroupSharedMemory";
        case DxbcOperandType::InputThreadId:
            return "DxbcOperandType::InputThreadId";
        case DxbcOperandType::InputThreadGroupId:
            return "DxbcOperandType::InputThreadGroupId";
        case DxbcOperandType::InputThreadIdInGroup:
            return "DxbcOperandType::InputThreadIdInGroup";
        case DxbcOperandType::InputCoverageMask:
            return "DxbcOperandType::InputCoverageMask";
        case DxbcOperandType::InputThreadIndexInGroup:
            return "DxbcOperandType::InputThreadIndexInGroup";
        case DxbcOperandType::InputGsInstanceId:
            return "DxbcOperandType::InputGsInstanceId";
        case DxbcOperandType::OutputDepthGe:
            return "DxbcOperandType::OutputDepthGe";
        case DxbcOperandType::OutputDepthLe:
            return "DxbcOperandType::OutputDepthLe";
        case DxbcOperandType::CycleCounter:
            return "DxbcOperandType::CycleCounter";
    }
    return nullptr;
}

// One kind of operand extension has a name. The decoder skips kinds that it doesn't know, so other
// values do occur: the kind 2 used in its test would print as 2.
const char* name_of(DxbcOperandExt value) {
    switch (value) {
        case DxbcOperandExt::OperandModifier:
            return "DxbcOperandExt::OperandModifier";
    }
    return nullptr;
}

// Names how one dimension of a register index is stored. The field in the operand token is three
// bits wide and so can hold 0 to 7; with five names, the values 5, 6 and 7 print as numbers.
const char* name_of(DxbcOperandIndexRepresentation value) {
    switch (value) {
        case DxbcOperandIndexRepresentation::Imm32:
            return "DxbcOperandIndexRepresentation::Imm32";
        case DxbcOperandIndexRepresentation::Imm64:
            return "DxbcOperandIndexRepresentation::Imm64";
        case DxbcOperandIndexRepresentation::Relative:
            return "DxbcOperandIndexRepresentation::Relative";
        // Value 3: an immediate offset comes first, then the operand that supplies the relative
        // part. For icb[r2.y + 5] that is the word 5 followed by the tokens of r2.y.
        case DxbcOperandIndexRepresentation::Imm32Relative:
            return "DxbcOperandIndexRepresentation::Imm32Relative";
        case DxbcOperandIndexRepresentation::Imm64Relative:
            return "DxbcOperandIndexRepresentation::Imm64Relative";
    }
    return nullptr;
}

// Names the shape of a resource. The thirteen labels cover 0 to 12, so 13 is the first value that
// prints as a number.
const char* name_of(DxbcResourceDim value) {
    switch (value) {
        // Unknown is a value that the format defines, not the fallback of this function. Text
        // ending in Unknown means that this value was stored; a value without an enumerator shows
        // up as digits.
        case DxbcResourceDim::Unknown:
            return "DxbcResourceDim::Unknown";
        case DxbcResourceDim::Buffer:
            return "DxbcResourceDim::Buffer";
        case DxbcResourceDim::Texture1D:
            return "DxbcResourceDim::Texture1D";
        case DxbcResourceDim::Texture2D:
            return "DxbcResourceDim::Texture2D";
        case DxbcResourceDim::Texture2DMs:
            return "DxbcResourceDim::Texture2DMs";
        case DxbcResourceDim::Texture3D:
            return "DxbcResourceDim::Texture3D";
        case DxbcResourceDim::TextureCube:
            return "DxbcResourceDim::TextureCube";
        case DxbcResourceDim::Texture1DArr:
            return "DxbcResourceDim::Texture1DArr";
        case DxbcResourceDim::Texture2DArr:
            return "DxbcResourceDim::Texture2DArr";
        case DxbcResourceDim::Texture2DMsArr:
            return "DxbcResourceDim::Texture2DMsArr";
        case DxbcResourceDim::TextureCubeArr:
            return "DxbcResourceDim::TextureCubeArr";
        case DxbcResourceDim::RawBuffer:
            return "DxbcResourceDim::RawBuffer";
        case DxbcResourceDim::StructuredBuffer:
            return "DxbcResourceDim::StructuredBuffer";
    }
    return nullptr;
}

// Names the component type that a resource returns. Numbering starts at 1 with Unorm, so a zeroed
// field has no label and prints as 0, unlike zeroed opcodes or operand types, which print a name.
const char* name_of(DxbcResourceReturnType value) {
    switch (value) {
        case DxbcResourceReturnType::Unorm:
            return "DxbcResourceReturnType::Unorm";
        case DxbcResourceReturnType::Snorm:
            return "DxbcResourceReturnType::Snorm";
        case DxbcResourceReturnType::Sint:
            return "DxbcResourceReturnType::Sint";
        case DxbcResourceReturnType::Uint:
            return "DxbcResourceReturnType::Uint";
        case DxbcResourceReturnType::Float:
            return "DxbcResourceReturnType::Float";
        case DxbcResourceReturnType::Mixed:
            return "DxbcResourceReturnType::Mixed";
        case DxbcResourceReturnType::Double:
            return "DxbcResourceReturnType::Double";
        case DxbcResourceReturnType::Continued:
            return "DxbcResourceReturnType::Continued";
        // Unused has a label like the others, so it prints by name and is distinct from a field
        // that was left at 0.
        case DxbcResourceReturnType::Unused:
            return "DxbcResourceReturnType::Unused";
    }
    return nullptr;
}

// Names the system meaning of a shader input or output. None has a label too, so a register
// without such a meaning prints as DxbcSystemValue::None and not as an empty string or a number.
const char* name_of(DxbcSystemValue value) {
    switch (value) {
        case DxbcSystemValue::None:
            return "DxbcSystemValue::None";
        case DxbcSystemValue::Position:
            return "DxbcSystemValue::Position";
        case DxbcSystemValue::ClipDistance:
            return "DxbcSystemValue::ClipDistance";
        case DxbcSystemValue::CullDistance:
            return "DxbcSystemValue::CullDistance";
        case DxbcSystemValue::RenderTargetId:
            return "DxbcSystemValue::RenderTargetId";
        case DxbcSystemValue::ViewportId:
            return "DxbcSystemValue::ViewportId";
        case DxbcSystemValue::VertexId:
            return "DxbcSystemValue::VertexId";
        case DxbcSystemValue::PrimitiveId:
            return "DxbcSystemValue::PrimitiveId";
        case DxbcSystemValue::InstanceId:
            return "DxbcSystemValue::InstanceId";
        case DxbcSystemValue::IsFrontFace:
            return "DxbcSystemValue::IsFrontFace";
        case DxbcSystemValue::SampleIndex:
            return "DxbcSystemValue::SampleIndex";
        // Tessellation factors have one enumerator per edge or inside factor: six for quads, four
        // for triangles and two for lines. The strings differ by a letter or digit, as in Ueq0 and
        // Veq0, so compare label and string with care when editing them.
        case DxbcSystemValue::FinalQuadUeq0EdgeTessFactor:
            return "DxbcSystemValue::FinalQuadUeq0EdgeTessFactor";
        case DxbcSystemValue::FinalQuadVeq0EdgeTessFactor:
            return "DxbcSystemValue::FinalQuadVeq0EdgeTessFactor";
        case DxbcSystemValue::FinalQuadUeq1EdgeTessFactor:
            return "DxbcSystemValue::FinalQuadUeq1EdgeTessFactor";
        case DxbcSystemValue::FinalQuadVeq1EdgeTessFactor:
            return "DxbcSystemValue::FinalQuadVeq1EdgeTessFactor";
        case DxbcSystemValue::FinalQuadUInsideTessFactor:
            return "DxbcSystemValue::FinalQuadUInsideTessFactor";
        case DxbcSystemValue::FinalQuadVInsideTessFactor:
            return "DxbcSystemValue::FinalQuadVInsideTessFactor";
        case DxbcSystemValue::FinalTriUeq0EdgeTessFactor:
            return "DxbcSystemValue::FinalTriUeq0EdgeTessFactor";
        case DxbcSystemValue::FinalTriVeq0EdgeTessFactor:
            return "DxbcSystemValue::FinalTriVeq0EdgeTessFactor";
        case DxbcSystemValue::FinalTriWeq0EdgeTessFactor:
            return "DxbcSystemValue::FinalTriWeq0EdgeTessFactor";
        case DxbcSystemValue::FinalTriInsideTessFactor:
            return "DxbcSystemValue::FinalTriInsideTessFactor";
        case DxbcSystemValue::FinalLineDetailTessFactor:
            return "DxbcSystemValue::FinalLineDetailTessFactor";
        case DxbcSystemValue::FinalLineDensityTessFactor:
            return "DxbcSystemValue::FinalLineDensityTessFactor";
        case DxbcSystemValue::Target:
            return "DxbcSystemValue::Target";
        case DxbcSystemValue::Depth:
            return "DxbcSystemValue::Depth";
        case DxbcSystemValue::Coverage:
            return "DxbcSystemValue::Coverage";
        // DepthGe and DepthLe are separate values from Depth, and the operand types OutputDepthGe
        // and OutputDepthLe mirror them in the other enum.
        case DxbcSystemValue::DepthGe:
            return "DxbcSystemValue::DepthGe";
        case DxbcSystemValue::DepthLe:
            return "DxbcSystemValue::DepthLe";
    }
    return nullptr;
}

// Names the shader stage of a program. PixelShader is 0 in DXBC, so a stage that was never filled
// in prints as a pixel shader.
const char* name_of(DxbcProgramType value) {
    switch (value) {
        case DxbcProgramType::PixelShader:
            return "DxbcProgramType::PixelShader";
        case DxbcProgramType::VertexShader:
            return "DxbcProgramType::VertexShader";
        case DxbcProgramType::GeometryShader:
            return "DxbcProgramType::GeometryShader";
        case DxbcProgramType::HullShader:
            return "DxbcProgramType::HullShader";
        case DxbcProgramType::DomainShader:
            return "DxbcProgramType::DomainShader";
        case DxbcProgramType::ComputeShader:
            return "DxbcProgramType::ComputeShader";
    }
    return nullptr;
}

// Names the class of an embedded data block. The class fills the 21 bits above bit 11 of the
// block's first token, far more than the four names need, so numbers are a normal result here:
// 0x1FFFFF, which the decoder test uses, prints as 2097151.
const char* name_of(DxbcCustomDataClass value) {
    switch (value) {
        case DxbcCustomDataClass::Comment:
            return "DxbcCustomDataClass::Comment";
        case DxbcCustomDataClass::DebugInfo:
            return "DxbcCustomDataClass::DebugInfo";
        case DxbcCustomDataClass::Opaque:
            return "DxbcCustomDataClass::Opaque";
        // Class 3: the token 0x00001835 is 3<<11 = 0x1800 plus the custom data opcode 0x35.
        case DxbcCustomDataClass::ImmConstBuf:
            return "DxbcCustomDataClass::ImmConstBuf";
    }
    return nullptr;
}
// A named value prints its name; any other value its number, as the file holds it.
template <typename Enum>
std::ostream& print(std::ostream& out, Enum value) {
    // The overload is chosen by the enum's type. The name_of functions must stand above this
    // template: ordinary lookup from here sees just the earlier ones, and argument-dependent
    // lookup does not search an unnamed namespace, so an overload added below would not be found.
    if (const char* name = name_of(value)) return out << name;
    // Decided at compile time from the size of the enum, so each instantiation contains one of the
    // two branches.
    if constexpr (sizeof(Enum) == 2) {
        // Two-byte enums print unsigned. With a signed 16-bit type, 0xFFFF would come out as -1
        // where the stored value is 65535.
        return out << static_cast<uint16_t>(value);
    } else {
        // Other sizes go through a signed 32-bit integer, so a four-byte 0xFFFFFFFF prints as -1.
        // The cast also matters for one-byte enums: streamed as an 8-bit type, the value 65 would
        // appear as the letter A. In both branches the digits follow the stream's own settings, so
        // after std::hex they are hexadecimal.
        return out << static_cast<int32_t>(value);
    }
}

}  // namespace

// These operators are outside the unnamed namespace so that other source files can link to them.
// There is one per enum instead of a public template, which keeps them from competing for enums
// that have no name_of. The stream is returned, so calls can be chained.
std::ostream& operator<<(std::ostream& out, DxbcOpcode value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcExtOpcode value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcOperandType value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcOperandExt value) { return print(out, value); }
// Declared for the enum type itself, since a scoped enum does not convert to an integer implicitly
// and could not be streamed without an operator.
std::ostream& operator<<(std::ostream& out, DxbcOperandIndexRepresentation value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcResourceDim value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcResourceReturnType value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcSystemValue value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcProgramType value) { return print(out, value); }
std::ostream& operator<<(std::ostream& out, DxbcCustomDataClass value) { return print(out, value); }
