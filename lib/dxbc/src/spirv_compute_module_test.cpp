// A compute module built by hand with the builder and its emitters, as the translator builds one: it
// must validate for Vulkan 1.3 and disassemble to the listing pinned below.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/spirv_builder.hpp"
#include "dxbc/testing/spirv_tools.hpp"

namespace {

// Reads buf[x], samples a texture with an explicit lod and a constant offset, stores through a switch
// on x, then returns from both sides of an if, which leaves its merge block reached by nothing.
SpirvWordBuffer build_compute_module() {
    // The version word stands for SPIR-V 1.6, the highest that Vulkan 1.3 accepts. From 1.4 on, an
    // entry point must list every global variable it uses, not just inputs and outputs, which is
    // why the pinned OpEntryPoint line names buf, tex and smp beside gid.
    SpirvBuilder b(0x00010600);
    // Asked for twice on purpose: the listing holds a single OpCapability Shader, so this pins
    // that repeated requests collapse into one.
    b.requireCapability(spv::CapabilityShader);
    b.requireCapability(spv::CapabilityShader);
    b.declareMemoryModel(spv::AddressingModelLogical, spv::MemoryModelGLSL450);

    const uint32_t voidType = b.voidTypeId();
    const uint32_t boolType = b.boolTypeId();
    const uint32_t u32 = b.intTypeId(32, false);
    const uint32_t i32 = b.intTypeId(32, true);
    const uint32_t f32 = b.floatTypeId(32);
    const uint32_t vec4 = b.vectorTypeId(f32, 4);
    const uint32_t uvec3 = b.vectorTypeId(u32, 3);
    const uint32_t ivec2 = b.vectorTypeId(i32, 2);

    // The storage buffer: a Block struct around a runtime array of words.
    const uint32_t words = b.freshRuntimeArrayTypeId(u32);
    // The stride must equal the size of one 32-bit word, 4 bytes, so that buf[x] lies at byte 4 *
    // x. The decoration hangs on the type id, so an array type shared with other code would carry
    // this layout there too.
    b.annotate(words, spv::DecorationArrayStride, 4);
    const uint32_t bufferMembers[] = {words};
    const uint32_t bufferType = b.freshStructTypeId(bufferMembers);
    b.annotate(bufferType, spv::DecorationBlock);
    b.annotateMemberOffset(bufferType, 0, 0);
    const uint32_t buffer =
        b.declareVariable(b.pointerTypeId(bufferType, spv::StorageClassStorageBuffer), spv::StorageClassStorageBuffer);
    b.annotate(buffer, spv::DecorationDescriptorSet, 0);
    b.annotate(buffer, spv::DecorationBinding, 0);
    b.debugName(buffer, "buf");

    // The four numbers after the dimension are depth, arrayed, multisampled and sampled. The last
    // is 1 because this image is read through a sampler; a storage image would need 2.
    const uint32_t imageType = b.imageTypeId(f32, spv::Dim2D, 0, 0, 0, 1, spv::ImageFormatUnknown);
    const uint32_t texture = b.declareVariable(b.pointerTypeId(imageType, spv::StorageClassUniformConstant),
                                               spv::StorageClassUniformConstant);
    b.annotate(texture, spv::DecorationDescriptorSet, 0);
    b.annotate(texture, spv::DecorationBinding, 1);
    b.debugName(texture, "tex");
    const uint32_t samplerType = b.samplerTypeId();
    const uint32_t sampler = b.declareVariable(b.pointerTypeId(samplerType, spv::StorageClassUniformConstant),
                                               spv::StorageClassUniformConstant);
    b.annotate(sampler, spv::DecorationDescriptorSet, 0);
    b.annotate(sampler, spv::DecorationBinding, 2);
    b.debugName(sampler, "smp");

    const uint32_t threadId = b.declareVariable(b.pointerTypeId(uvec3, spv::StorageClassInput), spv::StorageClassInput);
    b.annotate(threadId, spv::DecorationBuiltIn, spv::BuiltInGlobalInvocationId);
    b.debugName(threadId, "gid");

    // The function's id is taken before its type, so main precedes the function type in the
    // numbering. It is also what the entry point and execution mode refer to further down.
    const uint32_t main = b.takeId();
    b.debugName(main, "main");
    b.writeFunctionStart(voidType, main, b.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    // Label ids are taken before any block is written, because the merges and branches name blocks
    // that come later. Declarators are evaluated from left to right, so entry to ifMerge get %24
    // to %31 in that order.
    const uint32_t entry = b.takeId(), case0 = b.takeId(), case1 = b.takeId(), otherwise = b.takeId(),
                   switchMerge = b.takeId(), then = b.takeId(), orElse = b.takeId(), ifMerge = b.takeId();
    b.opLabel(entry);
    const uint32_t xIndex[] = {0};
    // The index in xIndex is a literal component number, so 0 selects the x of the thread id. The
    // access chain below instead takes ids of values, which is why it needs the constant zero.
    const uint32_t x = b.opCompositeExtract(u32, b.opLoad(uvec3, threadId), xIndex);
    // The limit is known only after the code that uses it is written.
    const uint32_t limit = b.patchableConst(u32);
    const uint32_t zero = b.u32Const(0);
    const uint32_t chain[] = {zero, x};
    // The first index steps into member 0 of the Block struct, the runtime array, and the second
    // picks element x of that array.
    const uint32_t element = b.opAccessChain(b.pointerTypeId(u32, spv::StorageClassStorageBuffer), buffer, chain);
    // The alignment is a literal that follows the mask. The later stores in case1 and in the merge
    // block leave it out, so the forms with and without memory operands both get built.
    const MemoryAccessOperands aligned{spv::MemoryAccessAlignedMask, 4};
    const uint32_t value = b.opLoad(u32, element, aligned);

    const uint32_t image = b.opLoad(imageType, texture);
    const uint32_t samplerValue = b.opLoad(samplerType, sampler);
    const uint32_t sampledImage = b.opSampledImage(b.sampledImageTypeId(imageType), image, samplerValue);
    ImageOperands lodOffset;
    // Each bit set here needs its matching field filled in below. The Lod bit is lower than the
    // ConstOffset bit, so the listing shows %float_0 before the offset %46.
    lodOffset.mask = spv::ImageOperandsLodMask | spv::ImageOperandsConstOffsetMask;
    lodOffset.lod = b.f32Const(0.0f);
    const uint32_t offsetX = b.i32Const(1);
    const uint32_t offset[] = {offsetX, b.i32Const(-1)};
    // ConstOffset accepts only a constant instruction, so the pair (1, -1) is built as a constant
    // composite and not with opCompositeConstruct.
    lodOffset.constOffset = b.compositeConst(ivec2, offset);
    // Both components are equal, and the listing shows one %float_0_5 used twice, so this also
    // pins the sharing of equal constants. It is the first use of a two-float vector, whose type
    // therefore gets its id here.
    const uint32_t coordinate = b.f32PairConst(0.5f, 0.5f);
    const uint32_t texel = b.opImageSampleExplicitLod(vec4, sampledImage, coordinate, lodOffset);
    const uint32_t red = b.opConvertFToU(u32, b.opCompositeExtract(f32, texel, xIndex));
    const uint32_t sum = b.opIAdd(u32, value, red);

    // SPIR-V wants the merge instruction directly before the switch, so nothing may be written
    // between these two calls.
    b.opSelectionMerge(switchMerge, spv::SelectionControlMaskNone);
    // For x = 0 the shader stores buf[0] plus the converted red value, for x = 1 it stores the
    // limit, and for other values of x it goes to otherwise, which stores nothing.
    const SpirvSwitchCase cases[] = {{0, case0}, {1, case1}};
    b.opSwitch(x, otherwise, cases);
    b.opLabel(case0);
    b.opStore(element, sum, aligned);
    b.opBranch(switchMerge);
    b.opLabel(case1);
    b.opStore(element, limit);
    b.opBranch(switchMerge);
    b.opLabel(otherwise);
    b.opBranch(switchMerge);

    b.opLabel(switchMerge);
    // This is the second use of the limit, after the store in case1. Both must show the value
    // patched in later, which the listing confirms with %uint_64 in each place.
    const uint32_t inside = b.opULessThan(boolType, x, limit);
    b.opSelectionMerge(ifMerge, spv::SelectionControlMaskNone);
    b.opBranchConditional(inside, then, orElse);
    b.opLabel(then);
    b.opReturn();
    b.opLabel(orElse);
    b.opReturn();
    // Both sides return: nothing reaches the merge block, so what is written in it goes away.
    b.opLabel(ifMerge);
    // In the listing this store and return are replaced by OpUnreachable. The label itself has to
    // stay, because the OpSelectionMerge above still names it.
    b.opStore(element, value);
    b.opReturn();
    b.writeFunctionEnd();

    const uint32_t limitValue[] = {64};
    // The patch must come before assemble, which produces the final words. The constant keeps the
    // place it got when it was created, so %uint_64 is listed ahead of %uint_0.
    b.patchConstant(limit, limitValue);
    // Declared after the function body, yet listed near the top: the builder keeps separate
    // sections, so the order of calls need not follow the module layout that SPIR-V demands.
    b.declareEntryPoint(main, spv::ExecutionModelGLCompute, "main");
    b.declareExecutionModeLocalSize(main, 8, 8, 1);
    return b.assemble();
}

// Complements the listing test: text can match the pinned copy and still break a rule of SPIR-V or
// Vulkan, such as a missing decoration or a badly nested merge.
TEST(SpirvComputeModule, ValidatesForVulkan13) {
    const SpirvWordBuffer module = build_compute_module();
    EXPECT_EQ(dxbc_testing::validate_spirv(module.words()), "");
}

TEST(SpirvComputeModule, DisassemblesToThePinnedListing) {
    // Ids print as numbers where the disassembler has no friendly name, and they follow the order
    // in which the builder hands them out. One extra type, constant or instruction in the middle
    // of the module therefore shifts the later numbers, and those lines must be updated with it.
    const std::string expected = R"(OpCapability Shader
%1 = OpExtInstImport "GLSL.std.450"
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main" %buf %tex %smp %gid
OpExecutionMode %main LocalSize 8 8 1
OpName %buf "buf"
OpName %tex "tex"
OpName %smp "smp"
OpName %gid "gid"
OpName %main "main"
OpDecorate %_runtimearr_uint ArrayStride 4
OpDecorate %_struct_11 Block
OpMemberDecorate %_struct_11 0 Offset 0
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
OpDecorate %tex DescriptorSet 0
OpDecorate %tex Binding 1
OpDecorate %smp DescriptorSet 0
OpDecorate %smp Binding 2
OpDecorate %gid BuiltIn GlobalInvocationId
%void = OpTypeVoid
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%float = OpTypeFloat 32
%v4float = OpTypeVector %float 4
%v3uint = OpTypeVector %uint 3
%v2int = OpTypeVector %int 2
%_runtimearr_uint = OpTypeRuntimeArray %uint
%_struct_11 = OpTypeStruct %_runtimearr_uint
%_ptr_StorageBuffer__struct_11 = OpTypePointer StorageBuffer %_struct_11
%14 = OpTypeImage %float 2D 0 0 0 1 Unknown
%_ptr_UniformConstant_14 = OpTypePointer UniformConstant %14
%17 = OpTypeSampler
%_ptr_UniformConstant_17 = OpTypePointer UniformConstant %17
%_ptr_Input_v3uint = OpTypePointer Input %v3uint
%23 = OpTypeFunction %void
%uint_64 = OpConstant %uint 64
%uint_0 = OpConstant %uint 0
%_ptr_StorageBuffer_uint = OpTypePointer StorageBuffer %uint
%41 = OpTypeSampledImage %14
%float_0 = OpConstant %float 0
%int_1 = OpConstant %int 1
%int_n1 = OpConstant %int -1
%46 = OpConstantComposite %v2int %int_1 %int_n1
%float_0_5 = OpConstant %float 0.5
%v2float = OpTypeVector %float 2
%49 = OpConstantComposite %v2float %float_0_5 %float_0_5
%buf = OpVariable %_ptr_StorageBuffer__struct_11 StorageBuffer
%tex = OpVariable %_ptr_UniformConstant_14 UniformConstant
%smp = OpVariable %_ptr_UniformConstant_17 UniformConstant
%gid = OpVariable %_ptr_Input_v3uint Input
%main = OpFunction %void None %23
%24 = OpLabel
%32 = OpLoad %v3uint %gid
%33 = OpCompositeExtract %uint %32 0
%37 = OpAccessChain %_ptr_StorageBuffer_uint %buf %uint_0 %33
%38 = OpLoad %uint %37 Aligned 4
%39 = OpLoad %14 %tex
%40 = OpLoad %17 %smp
%42 = OpSampledImage %41 %39 %40
%50 = OpImageSampleExplicitLod %v4float %42 %49 Lod|ConstOffset %float_0 %46
%51 = OpCompositeExtract %float %50 0
%52 = OpConvertFToU %uint %51
%53 = OpIAdd %uint %38 %52
OpSelectionMerge %28 None
OpSwitch %33 %27 0 %25 1 %26
%25 = OpLabel
OpStore %37 %53 Aligned 4
OpBranch %28
%26 = OpLabel
OpStore %37 %uint_64
OpBranch %28
%27 = OpLabel
OpBranch %28
%28 = OpLabel
%54 = OpULessThan %bool %33 %uint_64
OpSelectionMerge %31 None
OpBranchConditional %54 %29 %30
%29 = OpLabel
OpReturn
%30 = OpLabel
OpReturn
%31 = OpLabel
OpUnreachable
OpFunctionEnd
)";
    // The temporary module lives until the end of the full expression, so its words stay valid
    // while they are being disassembled.
    EXPECT_EQ(dxbc_testing::disassemble_spirv(build_compute_module().words()), expected);
}

}  // namespace
