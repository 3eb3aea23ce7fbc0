/*
 * Checks the SPIR-V words that SpirvBuilder assembles, from the bare header up to whole functions.
 * Each test fills a fresh builder, assembles it, and compares either the raw words or the
 * instructions they split into. The first tests look at which ids are shared and which stay
 * distinct; later ones look at section order and operand layout. The liveness tests share a
 * fixture that writes small control-flow graphs and checks which blocks survive assembly. Expected
 * ids depend on the order of the builder calls, so moving a call can change the numbers.
 */
#include "dxbc/spirv_builder.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/testing/spirv_tools.hpp"

namespace {

using dxbc_testing::split_spirv;
using dxbc_testing::SpirvInstruction;

// The version word keeps the major number in bits 16 to 23 and the minor in bits 8 to 15, so this
// is 1.6 and 0x00010300 further down is 1.3.
constexpr uint32_t kVersion16 = 0x00010600;

// Assembles the module as it stands, so a test must finish building before it calls this. The
// header is not among the instructions, and the operands include the result type and result id
// where an opcode has them.
std::vector<SpirvInstruction> assembled(const SpirvBuilder& b) { return split_spirv(b.assemble().words()); }

size_t count_op(const std::vector<SpirvInstruction>& ins, spv::Op op) {
    return static_cast<size_t>(std::count_if(ins.begin(), ins.end(), [&](const auto& i) { return i.op == op; }));
}

std::vector<spv::Op> ops_of(const std::vector<SpirvInstruction>& ins) {
    std::vector<spv::Op> out;
    for (const auto& i : ins) out.push_back(i.op);
    return out;
}

TEST(SpirvBuilder, AnEmptyModuleIsItsHeaderAndTheGlslImport) {
    SpirvBuilder b(kVersion16);
    // "GLSL.std.450" is 12 bytes: three words of text and a whole zero word for its NUL.
    const std::vector<uint32_t> expected = {0x07230203, kVersion16, 0,          2,          0, 6u << 16 | 11,
                                            1,          0x4C534C47, 0x6474732E, 0x3035342E, 0};
    // The five header words are magic, version, generator, id bound and schema. The bound is 2
    // because the import took id 1. The next word packs the instruction's length, 6 words, into
    // its high half and opcode 11, OpExtInstImport, into its low half.
    EXPECT_EQ(b.assemble().words(), expected);
    EXPECT_EQ(b.glslImportId(), 1u);
    // The terminating NUL always needs room, so the count is length / 4 + 1: four characters give
    // 2, three give 1, and an empty string still takes 1.
    EXPECT_EQ(SpirvWordBuffer::textWords("abcd"), 2u);
    EXPECT_EQ(SpirvWordBuffer::textWords("abc"), 1u);
    EXPECT_EQ(SpirvWordBuffer::textWords(""), 1u);
}

TEST(SpirvBuilder, TypesAreSharedByOpcodeAndOperands) {
    SpirvBuilder b(kVersion16);
    const uint32_t u32 = b.intTypeId(32, false);
    EXPECT_EQ(b.intTypeId(32, false), u32);
    const uint32_t i32 = b.intTypeId(32, true);
    // Signedness is an operand of OpTypeInt, so it has to be part of what decides whether two
    // types are the same.
    EXPECT_NE(i32, u32);
    EXPECT_EQ(b.voidTypeId(), b.voidTypeId());
    const uint32_t v4 = b.vectorTypeId(u32, 4);
    EXPECT_EQ(b.vectorTypeId(u32, 4), v4);
    EXPECT_NE(b.vectorTypeId(i32, 4), v4);
    const uint32_t members[] = {u32, v4};
    const uint32_t s = b.structTypeId(members);
    EXPECT_EQ(b.structTypeId(members), s);
    // A fresh type gets its own id even when an equal one exists. Decorations such as member
    // offsets attach to the id, so two layouts of the same members cannot share one.
    EXPECT_NE(b.freshStructTypeId(members), s);
    // An array type takes its length as the id of a constant, not as a literal number.
    const uint32_t length = b.u32Const(4);
    EXPECT_EQ(b.arrayTypeId(u32, length), b.arrayTypeId(u32, length));
    EXPECT_NE(b.freshArrayTypeId(u32, length), b.arrayTypeId(u32, length));
    EXPECT_NE(b.freshRuntimeArrayTypeId(u32), b.freshRuntimeArrayTypeId(u32));
    const uint32_t ptr = b.pointerTypeId(u32, spv::StorageClassPrivate);
    EXPECT_EQ(b.pointerTypeId(u32, spv::StorageClassPrivate), ptr);
    EXPECT_NE(b.pointerTypeId(u32, spv::StorageClassWorkgroup), ptr);

    const auto ins = assembled(b);
    const size_t ints = count_op(ins, spv::OpTypeInt);
    // One unsigned and one signed type: the length constant above reused the existing 32-bit
    // unsigned type instead of adding a third.
    EXPECT_EQ(ints, 2u);
    // OpTypePointer: storage class, then pointee.
    const auto pointer =
        std::find_if(ins.begin(), ins.end(), [&](const auto& i) { return i.op == spv::OpTypePointer; });
    // Stops the test here if nothing was found, since the next line dereferences the iterator.
    ASSERT_NE(pointer, ins.end());
    EXPECT_EQ(pointer->operands, (std::vector<uint32_t>{ptr, spv::StorageClassPrivate, u32}));
}

TEST(SpirvBuilder, ConstantsAreSharedButPatchableOnesNever) {
    SpirvBuilder b(kVersion16);
    const uint32_t five = b.u32Const(5);
    EXPECT_EQ(b.u32Const(5), five);
    // The bits are the same as those of the unsigned 5, so the type must be part of the comparison
    // too.
    EXPECT_NE(b.i32Const(5), five);
    const uint32_t u32 = b.intTypeId(32, false);
    const uint32_t p1 = b.patchableConst(u32);
    const uint32_t p2 = b.patchableConst(u32);
    // Each patchable constant needs its own id; if two shared one, patching the first would change
    // the second as well.
    EXPECT_NE(p1, p2);
    // Requested after the patchable ones, which also hold an unsigned 0 at this point. Handing out
    // one of their ids would turn this zero into 77 once p2 is patched.
    const uint32_t zero = b.u32Const(0);
    EXPECT_NE(zero, p1);
    EXPECT_NE(zero, p2);
    // A splat of one component is the scalar constant itself, not a composite.
    EXPECT_EQ(b.u32SplatConst(5, 1), five);
    const uint32_t splat = b.u32SplatConst(5, 3);
    EXPECT_EQ(b.u32SplatConst(5, 3), splat);
    EXPECT_EQ(b.f32PairConst(1.0f, 2.0f), b.f32PairConst(1.0f, 2.0f));
    EXPECT_EQ(b.nullConst(u32), b.nullConst(u32));
    // The two zeros compare equal as floats but differ in the sign bit, 0x00000000 against
    // 0x80000000, so sharing has to go by bits.
    EXPECT_NE(b.f32Const(0.0f), b.f32Const(-0.0f));

    b.patchConstant(p2, std::vector<uint32_t>{77});
    const uint32_t f64 = b.f64Const(1.0);  // 0x3FF0000000000000, low half first
    const uint32_t p64 = b.patchableConst(b.floatTypeId(64));

    const auto ins = assembled(b);
    // Constants carry their type in operand 0 and their id in operand 1. The opcode filter matters
    // because operand 1 of another instruction could hold the same number. The result is
    // dereferenced at once, so the id must belong to a constant in the module.
    auto find = [&](uint32_t id) {
        return *std::find_if(ins.begin(), ins.end(), [&](const auto& i) {
            return (i.op == spv::OpConstant || i.op == spv::OpConstantComposite) && i.operands.size() >= 2 &&
                   i.operands[1] == id;
        });
    };
    EXPECT_EQ(find(p1).operands, (std::vector<uint32_t>{u32, p1, 0}));
    EXPECT_EQ(find(p2).operands, (std::vector<uint32_t>{u32, p2, 77}));
    EXPECT_EQ(find(f64).operands, (std::vector<uint32_t>{b.floatTypeId(64), f64, 0, 0x3FF00000}));
    // Type, id and two literal words: the placeholder already has the full 64-bit width, so a
    // later patch need not change its length.
    EXPECT_EQ(find(p64).operands.size(), 4u);
    // A composite lists the ids of its components, hence the id of the scalar 5 three times and
    // not the value.
    EXPECT_EQ(find(splat).operands, (std::vector<uint32_t>{b.vectorTypeId(u32, 3), splat, five, five, five}));
}

TEST(SpirvBuilder, PatchingAnUnknownIdChangesNothing) {
    SpirvBuilder b(kVersion16);
    b.u32Const(3);
    const auto before = b.assemble().words();
    b.patchConstant(999, std::vector<uint32_t>{1, 2, 3});
    // The unsigned type already exists because u32Const made it, so asking for it here adds
    // nothing that could upset the comparison.
    b.patchConstant(b.intTypeId(32, false), std::vector<uint32_t>{1});  // a type, not a constant
    EXPECT_EQ(b.assemble().words(), before);
}

TEST(SpirvBuilder, CapabilitiesOnceExtensionsEveryTime) {
    SpirvBuilder b(kVersion16);
    EXPECT_FALSE(b.capabilityPresent(spv::CapabilityShader));
    b.requireCapability(spv::CapabilityShader);
    b.requireCapability(spv::CapabilityShader);
    // A different capability, which brings the expected count to 2 although three requests were
    // made.
    b.requireCapability(spv::CapabilityImageQuery);
    EXPECT_TRUE(b.capabilityPresent(spv::CapabilityShader));
    b.requireExtension("SPV_KHR_x");
    b.requireExtension("SPV_KHR_x");
    const auto ins = assembled(b);
    EXPECT_EQ(count_op(ins, spv::OpCapability), 2u);
    EXPECT_EQ(count_op(ins, spv::OpExtension), 2u);
}

TEST(SpirvBuilder, TheEntryPointListsVariablesByVersionAndStorageClass) {
    struct Case {
        uint32_t version;
        spv::StorageClass storage;
        bool listed;
    };
    // From SPIR-V 1.4 on, an entry point lists the module-scope variables it uses whatever their
    // storage class; before that, only Input and Output ones. Function-storage variables are local
    // and stay out in either case.
    const Case cases[] = {
        {kVersion16, spv::StorageClassPrivate, true},       {kVersion16, spv::StorageClassWorkgroup, true},
        {kVersion16, spv::StorageClassInput, true},         {kVersion16, spv::StorageClassFunction, false},
        {0x00010300, spv::StorageClassPrivate, false},      {0x00010300, spv::StorageClassOutput, true},
        {0x00010400, spv::StorageClassStorageBuffer, true},
    };
    for (const Case& c : cases) {
        SpirvBuilder b(c.version);
        const uint32_t var = b.declareVariable(b.pointerTypeId(b.floatTypeId(32), c.storage), c.storage);
        EXPECT_EQ(b.interfaceVariables().size(), c.listed ? 1u : 0u) << c.version << " " << c.storage;
        b.declareEntryPoint(42, spv::ExecutionModelGLCompute, "main");
        const auto ins = assembled(b);
        const auto entry =
            std::find_if(ins.begin(), ins.end(), [](const auto& i) { return i.op == spv::OpEntryPoint; });
        ASSERT_NE(entry, ins.end());
        // model, function, "main" in two words, then the interface.
        std::vector<uint32_t> expected = {spv::ExecutionModelGLCompute, 42, 0x6E69616D, 0};
        // The variable's id is the only difference between the two outcomes. The name before it
        // takes a second word because "main" fills the first and leaves no room for the NUL.
        if (c.listed) expected.push_back(var);
        EXPECT_EQ(entry->operands, expected);
        const auto variable =
            std::find_if(ins.begin(), ins.end(), [](const auto& i) { return i.op == spv::OpVariable; });
        ASSERT_NE(variable, ins.end());
        EXPECT_EQ(variable->operands[1], var);
    }
}

TEST(SpirvBuilder, SectionsComeOutInModuleOrder) {
    SpirvBuilder b(kVersion16);
    // Written back to front.
    const uint32_t fn = b.takeId();
    const uint32_t voidType = b.voidTypeId();
    // The function's type is created while the arguments are evaluated, yet it must still land in
    // the type section ahead of the function.
    b.writeFunctionStart(voidType, fn, b.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    b.opLabel(b.takeId());
    b.opReturn();
    b.writeFunctionEnd();
    const uint32_t var =
        b.declareVariable(b.pointerTypeId(b.floatTypeId(32), spv::StorageClassPrivate), spv::StorageClassPrivate);
    b.annotate(var, spv::DecorationRelaxedPrecision);
    b.debugName(var, "v");
    b.declareExecutionModeLocalSize(fn, 1, 1, 1);
    b.declareEntryPoint(fn, spv::ExecutionModelGLCompute, "main");
    b.declareMemoryModel(spv::AddressingModelLogical, spv::MemoryModelGLSL450);
    b.requireExtension("SPV_KHR_x");
    b.requireCapability(spv::CapabilityShader);
    // The order is the one SPIR-V prescribes for a module. The import appears without being
    // requested, and the global variable sits with the types although it was declared after the
    // function ended.
    const std::vector<spv::Op> expected = {
        spv::OpCapability,    spv::OpExtension,   spv::OpExtInstImport, spv::OpMemoryModel, spv::OpEntryPoint,
        spv::OpExecutionMode, spv::OpName,        spv::OpDecorate,      spv::OpTypeVoid,    spv::OpTypeFunction,
        spv::OpTypeFloat,     spv::OpTypePointer, spv::OpVariable,      spv::OpFunction,    spv::OpLabel,
        spv::OpReturn,        spv::OpFunctionEnd,
    };
    EXPECT_EQ(ops_of(assembled(b)), expected);
}

TEST(SpirvBuilder, DeclarationsWriteTheirOperands) {
    SpirvBuilder b(kVersion16);
    const uint32_t file = b.debugString("a.hlsl");
    // A null source text leaves the operand out, while "x" in the next call adds one word that
    // holds the character and its NUL.
    b.debugSource(spv::SourceLanguageHLSL, 500, file, nullptr);
    b.debugSource(spv::SourceLanguageHLSL, 500, file, "x");
    b.debugMemberName(9, 2, "m");
    // The arguments are stream, buffer, offset and stride, but the stride decoration is written
    // before the offset, as the expected list shows.
    b.annotateXfb(7, 1, 2, 16, 32);
    b.annotateMemberOffset(9, 2, 8);
    const uint32_t literals[] = {3, 4};
    b.declareExecutionMode(5, spv::ExecutionModeLocalSize, literals);
    b.declareExecutionMode(5, spv::ExecutionModeOriginUpperLeft);
    b.declareExecutionModeInvocations(5, 4);
    b.declareExecutionModeOutputVertices(5, 3);
    b.imageTypeId(b.floatTypeId(32), spv::Dim2D, 0, 0, 0, 1, spv::ImageFormatUnknown);
    const auto ins = assembled(b);
    std::vector<std::pair<spv::Op, std::vector<uint32_t>>> got;
    for (const auto& i : ins) {
        // Leaves out the import and the float type, which are there only as a side effect, so the
        // list holds just what the calls above asked for.
        if (i.op != spv::OpExtInstImport && i.op != spv::OpTypeFloat) got.emplace_back(i.op, i.operands);
    }
    const std::vector<std::pair<spv::Op, std::vector<uint32_t>>> expected = {
        {spv::OpExecutionMode, {5, spv::ExecutionModeLocalSize, 3, 4}},
        {spv::OpExecutionMode, {5, spv::ExecutionModeOriginUpperLeft}},
        {spv::OpExecutionMode, {5, spv::ExecutionModeInvocations, 4}},
        {spv::OpExecutionMode, {5, spv::ExecutionModeOutputVertices, 3}},
        {spv::OpString, {file, 0x6C682E61, 0x00006C73}},
        {spv::OpSource, {spv::SourceLanguageHLSL, 500, file}},
        {spv::OpSource, {spv::SourceLanguageHLSL, 500, file, 'x'}},
        {spv::OpMemberName, {9, 2, 'm'}},
        {spv::OpDecorate, {7, spv::DecorationStream, 1}},
        {spv::OpDecorate, {7, spv::DecorationXfbBuffer, 2}},
        {spv::OpDecorate, {7, spv::DecorationXfbStride, 32}},
        {spv::OpDecorate, {7, spv::DecorationOffset, 16}},
        {spv::OpMemberDecorate, {9, 2, spv::DecorationOffset, 8}},
        {spv::OpTypeImage, {got.back().second[0], 3, spv::Dim2D, 0, 0, 0, 1, spv::ImageFormatUnknown}},
    };
    // The image's own id is copied from the output and so is not tested, but its sampled type is:
    // the float type has id 3, after the import with 1 and the string with 2.
    EXPECT_EQ(got, expected);
}

// A function of blocks for the liveness tests: each block's label and what it holds.
class LivenessTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the builder has to stay first; the ids
    // below are all drawn from it.
    SpirvBuilder b{kVersion16};
    uint32_t voidType = b.voidTypeId();
    uint32_t boolType = b.boolTypeId();
    // A null bool is a constant false, yet the tests expect both targets of a branch on it to stay
    // live: liveness follows the edges and does not evaluate conditions.
    uint32_t cond = b.nullConst(boolType);
    uint32_t f32 = b.floatTypeId(32);
    uint32_t one = b.f32Const(1.0f);

    // Opens a function without a label, so each test must write its own entry block next and close
    // with writeFunctionEnd.
    void start() {
        b.writeFunctionStart(voidType, b.takeId(), b.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    }
    // A marker instruction to see whether a block's body survived.
    uint32_t marker() { return b.opFAdd(f32, one, one); }
    // Collects from the first OpFunction to the end of the module, which hides the types and
    // constants the fixture made and includes every function written.
    std::vector<spv::Op> function_ops() {
        std::vector<spv::Op> out;
        bool inFunction = false;
        for (const auto& i : assembled(b)) {
            inFunction = inFunction || i.op == spv::OpFunction;
            if (inFunction) out.push_back(i.op);
        }
        return out;
    }
};

TEST_F(LivenessTest, CodeAfterABranchUpToTheNextLabelIsDropped) {
    start();
    // Ids are taken before any block is written so that a branch can name a label that comes
    // later.
    const uint32_t entry = b.takeId(), next = b.takeId(), orphan = b.takeId();
    b.opLabel(entry);
    b.opBranch(next);
    marker();            // dead: no label opens it
    b.opBranch(orphan);  // dead too, so it reaches nothing
    b.opLabel(next);
    marker();
    b.opReturn();
    // The only branch to this label was itself dropped, so the label goes as well as its return.
    b.opLabel(orphan);
    b.opReturn();
    b.writeFunctionEnd();
    EXPECT_EQ(function_ops(), (std::vector<spv::Op>{spv::OpFunction, spv::OpLabel, spv::OpBranch, spv::OpLabel,
                                                    spv::OpFAdd, spv::OpReturn, spv::OpFunctionEnd}));
}

TEST_F(LivenessTest, AnUnreachedMergeBlockBecomesLabelAndUnreachable) {
    start();
    const uint32_t entry = b.takeId(), yes = b.takeId(), no = b.takeId(), merge = b.takeId(), orphan = b.takeId();
    b.opLabel(entry);
    // Naming a block as the merge does not make it reached, but the instruction refers to its
    // label, so the label must still exist.
    b.opSelectionMerge(merge, spv::SelectionControlMaskNone);
    b.opBranchConditional(cond, yes, no);
    b.opLabel(yes);
    b.opReturn();
    b.opLabel(no);
    b.opReturn();
    b.opLabel(merge);
    marker();
    b.opReturn();
    b.opLabel(orphan);  // neither reached nor a merge: gone with its body
    marker();
    b.opReturn();
    b.writeFunctionEnd();
    EXPECT_EQ(function_ops(),
              (std::vector<spv::Op>{spv::OpFunction, spv::OpLabel, spv::OpSelectionMerge, spv::OpBranchConditional,
                                    spv::OpLabel, spv::OpReturn, spv::OpLabel, spv::OpReturn, spv::OpLabel,
                                    spv::OpUnreachable, spv::OpFunctionEnd}));
    // The dead block stood last in the function; the end marker after it must be written all the
    // same.
    EXPECT_EQ(dxbc_testing::split_spirv(b.assemble().words()).back().op, spv::OpFunctionEnd);
}

TEST_F(LivenessTest, ALoopsContinueBlockStaysWholeAndItsMergeEndsUnreachable) {
    start();
    const uint32_t entry = b.takeId(), header = b.takeId(), body = b.takeId(), cont = b.takeId(), merge = b.takeId();
    b.opLabel(entry);
    b.opBranch(header);
    b.opLabel(header);
    // Names both the merge and the continue block. The body returns, so neither is reached by a
    // branch, but each must remain because this instruction refers to it.
    b.opLoopMerge(merge, cont, spv::LoopControlMaskNone);
    b.opBranch(body);
    b.opLabel(body);
    b.opReturn();  // the loop never continues nor breaks
    b.opLabel(cont);
    marker();
    // The back edge to the header has to survive, since a structured loop needs its continue block
    // to branch back. That is why this block keeps its body while the merge block is cut down to
    // OpUnreachable.
    b.opBranch(header);
    b.opLabel(merge);
    b.opReturn();
    b.writeFunctionEnd();
    EXPECT_EQ(function_ops(),
              (std::vector<spv::Op>{spv::OpFunction, spv::OpLabel, spv::OpBranch, spv::OpLabel, spv::OpLoopMerge,
                                    spv::OpBranch, spv::OpLabel, spv::OpReturn, spv::OpLabel, spv::OpFAdd,
                                    spv::OpBranch, spv::OpLabel, spv::OpUnreachable, spv::OpFunctionEnd}));
}

TEST_F(LivenessTest, SwitchTargetsAndEveryFunctionsFirstBlockAreLive) {
    const uint32_t u32 = b.intTypeId(32, false);
    const uint32_t selector = b.u32Const(1);
    // The second round checks that liveness starts anew after a function end: an entry block has
    // no branch leading to it, so it must count as live by position.
    for (int fn = 0; fn < 2; ++fn) {
        start();
        const uint32_t entry = b.takeId(), def = b.takeId(), c1 = b.takeId(), merge = b.takeId();
        b.opLabel(entry);
        b.opSelectionMerge(merge, spv::SelectionControlMaskNone);
        // Each case pairs a literal value with a target label. The labels c1 and def are reached
        // only through the switch, so missing either list would drop their blocks.
        const SpirvSwitchCase cases[] = {{1, c1}};
        b.opSwitch(selector, def, cases);
        b.opLabel(c1);
        b.opBranch(merge);
        b.opLabel(def);
        b.opBranch(merge);
        b.opLabel(merge);
        b.opReturn();
        b.writeFunctionEnd();
    }
    (void)u32;
    const auto ops = function_ops();
    // Four blocks in each of two functions.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), spv::OpLabel), 8);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), spv::OpUnreachable), 0);
}

TEST_F(LivenessTest, InsertingAtARememberedPositionPutsAHeaderIntoABlock) {
    start();
    const uint32_t entry = b.takeId(), yes = b.takeId(), merge = b.takeId();
    b.opLabel(entry);
    // Remembers the spot between the label and its branch, where a merge instruction has to stand
    // because it must come directly before the branch.
    const size_t header = b.functionCodeInsertPos();
    b.opBranchConditional(cond, yes, merge);
    b.opLabel(yes);
    b.opBranch(merge);
    b.opLabel(merge);
    b.opReturn();
    b.writeFunctionEnd();
    const size_t end = b.functionCodeInsertPos();
    b.setFunctionCodeInsertPos(header);
    b.opSelectionMerge(merge, spv::SelectionControlMaskNone);
    // Moves the insert position back to the end; otherwise later instructions would land in the
    // middle of the entry block.
    b.setFunctionCodeInsertPos(b.functionCodeSize());
    // Positions count words, and OpSelectionMerge takes three: the opcode word, the merge label
    // and the control mask.
    EXPECT_EQ(b.functionCodeSize(), end + 3);
    EXPECT_EQ(function_ops(),
              (std::vector<spv::Op>{spv::OpFunction, spv::OpLabel, spv::OpSelectionMerge, spv::OpBranchConditional,
                                    spv::OpLabel, spv::OpBranch, spv::OpLabel, spv::OpReturn, spv::OpFunctionEnd}));
}

}  // namespace
