// The graphics stages: small assembled programs of each stage compile to modules that spirv-val accepts
// (Vulkan 1.3), with the execution model, modes and built-ins the stage asks for. These modules are only
// validated and read back, never run.
#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler_state.hpp"
#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"
#include "dxbc/testing/assembler.hpp"
#include "dxbc/testing/spirv_tools.hpp"
#include "platform/testing/log_capture.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;
using O = DxbcOpcode;
using P = DxbcProgramType;

// These two go in the fourth field of a signature element, the component type. It decides how an
// input variable is typed: a vertex element with kUint and two components becomes a v2uint
// variable, not a v2float one.
constexpr uint32_t kFloat = 3;
constexpr uint32_t kUint = 1;

// Immediate operands and declaration words are raw 32-bit tokens, so a float has to go in as its
// bit pattern: f(2.0f) is 0x40000000. Passing 2.0f directly would convert it to the integer 2.
uint32_t f(float x) { return std::bit_cast<uint32_t>(x); }
// Shifts a value into the field of the opcode token that starts at bit 11, where declarations keep
// a small choice such as the primitive, tess domain or interpolation mode. bits11(5) is 0x2800.
// The result goes in the last argument of op and can be combined with other control bits.
uint32_t bits11(uint32_t value) { return value << 11; }

Operand temp(uint32_t n) { return reg(T::Temp, {imm_index(n)}); }
Operand in(uint32_t n) { return reg(T::Input, {imm_index(n)}); }
// A geometry shader input takes two indices, the vertex first and the register second. In a
// declaration the first index is the number of vertices instead: in2(3, 1) declares v1 for three
// vertices, while the same call in an instruction would name vertex 3.
Operand in2(uint32_t vertex, uint32_t n) { return reg(T::Input, {imm_index(vertex), imm_index(n)}); }
Operand out(uint32_t n) { return reg(T::Output, {imm_index(n)}); }
Operand xyzw(Operand o) { return o.swizzle(0, 1, 2, 3); }

// One test program before assembly: its stage, its input, output and patch-constant signatures,
// and its instructions in order. The builder functions below return it by value, so a test can
// change its own copy without affecting the others. container() turns it into bytes.
struct Shader {
    P type = P::VertexShader;
    std::vector<SignatureElement> isgn, osgn, psgn;
    std::vector<Instruction> code;
};

// Assembles the instructions into tokens and wraps them with the signatures. The ISGN and OSGN
// chunks are written even when their lists are empty, so a test without an input signature still
// has the chunk, only with no elements in it.
std::vector<uint8_t> container(const Shader& s) {
    Program p;
    for (const Instruction& i : s.code) p.add(i);
    Container c;
    c.chunk("ISGN", signature_chunk("ISGN", s.isgn)).chunk("OSGN", signature_chunk("OSGN", s.osgn));
    // Of the builders here only the hull and domain ones fill psgn. For the other stages the chunk
    // is left out altogether rather than written empty.
    if (!s.psgn.empty()) c.chunk("PCSG", signature_chunk("PCSG", s.psgn));
    return c.chunk("SHEX", code_chunk(s.type, p.tokens())).build();
}

// Runs the whole path from the program to SPIR-V words without validating them, and lets
// exceptions through: checked() adds the validation, compile_error() turns the expected exceptions
// into text. The reader is given a bare pointer, so the byte vector is kept in a local that lives
// until the words have been returned.
std::vector<uint32_t> compile(const Shader& s, const DxbcCompileInput& input = {}) {
    const std::vector<uint8_t> bytes = container(s);
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    return module.compile(input, "stage").words();
}

// Returns the message of a failed compile, or "" when it succeeds, so one comparison covers both
// outcomes. An out_of_range gets a prefix that tells it from the compiler's own DxtrError. Other
// exception types are not caught here and fail the test that called.
std::string compile_error(const Shader& s, const DxbcCompileInput& input = {}) {
    try {
        compile(s, input);
    } catch (const dxtr::DxtrError& e) {
        return e.message();
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    }
    return "";
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". Names that begin with the searched text count as well, which is why the tests
// search for text with enough context around it.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Compiles, validates, and checks that every line is in the disassembly.
std::string checked(const Shader& s, const std::vector<std::string>& lines, const DxbcCompileInput& input = {}) {
    const std::vector<uint32_t> words = compile(s, input);
    // EXPECT rather than ASSERT: the fatal form needs a function that returns void, and going on
    // means that the disassembly of an invalid module is still searched and shown.
    EXPECT_EQ(validate_spirv(words), "");
    const std::string text = disassemble_spirv(words);
    // Each entry is looked for as a substring, so it may be a whole instruction or only a piece of
    // one, such as two neighbouring operands. Order between entries is not checked. On a miss the
    // full disassembly is printed with the entry.
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    return text;
}

// A vertex shader: position in, vertex id, position, a texture coordinate, two clip and one cull distance out.
Shader vertex_shader() {
    Shader s;
    s.type = P::VertexShader;
    // The fields are semantic name, semantic index, system value, component type, register and
    // component mask. The system value has to agree with the number on the matching declaration:
    // SV_VertexID carries 6 here and in its DclInputSgv below.
    s.isgn = {{"POSITION", 0, 0, kFloat, 0, 0xF}, {"SV_VertexID", 0, 6, kUint, 1, 0x1}};
    // The masks decide the sizes of the built-in arrays. SV_ClipDistance has two components in o2
    // (0xC is zw) and one in o3 (0x1 is x), so the clip array has 2 + 1 = 3 floats; the cull array
    // has one.
    s.osgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF},
              {"TEXCOORD", 0, 0, kFloat, 1, 0x3},
              {"SV_ClipDistance", 0, 2, kFloat, 2, 0xC},
              {"SV_ClipDistance", 1, 2, kFloat, 3, 0x1},
              {"SV_CullDistance", 0, 3, kFloat, 4, 0x1}};
    // Other tests insert into this list by position. The two input declarations come first, so
    // begin() + 2 is the place right after them; moving them would change what those tests build.
    s.code = {
        op(O::DclInput, {in(0).mask(0xF)}),
        op(O::DclInputSgv, {in(1).mask(0x1)}, {6}),
        op(O::DclOutputSiv, {out(0).mask(0xF)}, {1}),
        op(O::DclOutput, {out(1).mask(0x3)}),
        op(O::DclOutputSiv, {out(2).mask(0xC)}, {2}),
        op(O::DclOutputSiv, {out(3).mask(0x1)}, {2}),
        op(O::DclOutputSiv, {out(4).mask(0x1)}, {3}),
        op(O::Mov, {out(0).mask(0xF), xyzw(in(0))}),
        op(O::UtoF, {out(1).mask(0x3), in(1).swizzle(0, 0, 0, 0)}),
        op(O::Mov, {out(2).mask(0xC), in(0).swizzle(0, 0, 0, 1)}),
        op(O::Mov, {out(3).mask(0x1), in(0).select(2)}),
        op(O::Mov, {out(4).mask(0x1), in(0).select(3)}),
        op(O::Ret),
    };
    return s;
}

TEST(DxbcStages, VertexShaderWritesPositionClipCullAndPointSize) {
    // Vulkan's VertexIndex includes the base vertex and SV_VertexID does not, so the module has to
    // subtract BaseVertex. That accounts for the DrawParameters capability, the second built-in
    // and the OpISub among the expected lines. The point size is a constant 1 that the program
    // itself never writes.
    const std::string text =
        checked(vertex_shader(),
                {"OpEntryPoint Vertex %main \"main\"", "OpCapability ClipDistance", "OpCapability CullDistance",
                 "OpCapability DrawParameters", "OpDecorate %vs_vertex_index BuiltIn VertexIndex",
                 "OpDecorate %vs_base_vertex BuiltIn BaseVertex", "OpDecorate %out_position BuiltIn Position",
                 "OpDecorate %clip_distances BuiltIn ClipDistance", "OpDecorate %cull_distances BuiltIn CullDistance",
                 "OpDecorate %point_size BuiltIn PointSize", "OpDecorate %v0 Location 0", "OpDecorate %o1 Location 1",
                 "%clip_distances = OpVariable %_ptr_Output__arr_float_uint_3 Output",
                 "%cull_distances = OpVariable %_ptr_Output__arr_float_uint_1 Output", "OpStore %point_size %float_1",
                 "OpISub %uint"});
    // The percent sign keeps %main from matching inside %vs_main. If vs_main were missing, find
    // would return npos, the largest value, and the comparison would fail.
    EXPECT_LT(text.find("%vs_main = OpFunction"), text.find("%main = OpFunction"));
    // o2.zw and o3.x fill the clip array's elements 0, 1 and 2 in that order.
    for (const char* element : {"%clip_distances %uint_0", "%clip_distances %uint_1", "%clip_distances %uint_2"})
        EXPECT_NE(text.find(element), std::string::npos) << element;

    // The bare name is searched, so with the option off the variable, its decoration and its store
    // must all be gone, and the module must still validate without them.
    DxbcCompileInput noPointSize;
    noPointSize.options.exportPointSize = false;
    EXPECT_EQ(checked(vertex_shader(), {}, noPointSize).find("point_size"), std::string::npos);
}

TEST(DxbcStages, VertexIdReadTwiceMakesItsBuiltInsOnce) {
    Shader s = vertex_shader();
    // A second vertex id in its own register v2, declared right after the first. Both registers
    // read the same pair of built-in variables, which may appear only once in the module, while
    // each register does its own subtraction: one of each decoration, two OpISub.
    s.isgn.push_back({"SV_VertexID", 1, 6, kUint, 2, 0x1});
    s.code.insert(s.code.begin() + 2, op(O::DclInputSgv, {in(2).mask(0x1)}, {6}));
    const std::string text = checked(s, {});
    EXPECT_EQ(count_of(text, "OpDecorate %vs_vertex_index BuiltIn"), 1u);
    EXPECT_EQ(count_of(text, "OpDecorate %vs_base_vertex BuiltIn"), 1u);
    EXPECT_EQ(count_of(text, "OpISub"), 2u);
}

TEST(DxbcStages, SystemValueRegistersPastTheSignatureStayInsideTheInputArray) {
    // No input signature: the array would hold one register, and v3 would be written past its end.
    Shader s;
    s.type = P::VertexShader;
    s.osgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF}};
    // Register 3 is known only from its declaration. The input array therefore needs 3 + 1 = 4
    // elements, which is the length in the array type's name that the test looks for.
    s.code = {op(O::DclInputSgv, {in(3).mask(0x1)}, {6}), op(O::DclOutputSiv, {out(0).mask(0xF)}, {1}),
              op(O::UtoF, {out(0).mask(0xF), in(3).swizzle(0, 0, 0, 0)}), op(O::Ret)};
    checked(s, {"%_arr_v4float_uint_4 = OpTypeArray"});
}

TEST(DxbcStages, VertexInputsAreTypedFromTheirSignatureElement) {
    Shader s = vertex_shader();
    s.isgn.push_back({"BLENDINDICES", 0, 0, kUint, 5, 0x3});
    // Declares x and y of v5 separately. The variable takes its width from the signature mask 0x3,
    // so it is a v2uint although each declaration names one component, and the second declaration
    // must not add another variable. The registers hold floats, hence the bitcast of the loaded
    // value.
    s.code.insert(s.code.begin(), {op(O::DclInput, {in(5).mask(0x1)}), op(O::DclInput, {in(5).mask(0x2)})});
    const std::string text =
        checked(s, {"%v5 = OpVariable %_ptr_Input_v2uint Input", "OpDecorate %v5 Location 5", "OpBitcast %v2float"});
    EXPECT_EQ(count_of(text, "%v5 = OpVariable"), 1u);
}

Shader pixel_shader() {
    Shader s;
    s.type = P::PixelShader;
    // In these input masks bits 0 to 3 are the components the element has, and bits 8 to 11 those
    // the shader reads: 0x3 | 0x300 is xy with both read. The two SV_ClipDistance elements add up
    // to 2 + 1 = 3 floats, like the outputs of the vertex shader above.
    s.isgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF | 0xF00},
              {"TEXCOORD", 0, 0, kFloat, 1, 0x3 | 0x300},
              {"SV_ClipDistance", 0, 2, kFloat, 2, 0x3 | 0x300},
              {"SV_ClipDistance", 1, 2, kFloat, 3, 0x1 | 0x100},
              {"SV_IsFrontFace", 0, 9, kUint, 4, 0x1 | 0x100}};
    s.osgn = {{"SV_Target", 0, 64, kFloat, 0, 0xF}};
    // The program uses each of its inputs, so none of them is declared without being read: the
    // front-face flag decides the discard, v1 and v2 make the colour, v0.zw fills the rest of it
    // and v3.x becomes the depth. The Ret comes last, and tests add code at end() - 1 to stay
    // ahead of it.
    s.code = {
        op(O::DclInputPsSiv, {in(0).mask(0xF)}, {1}, bits11(4)),
        op(O::DclInputPs, {in(1).mask(0x3)}, {}, bits11(4)),
        op(O::DclInputPsSiv, {in(2).mask(0x3)}, {2}, bits11(2)),
        op(O::DclInputPsSiv, {in(3).mask(0x1)}, {2}, bits11(2)),
        op(O::DclInputPsSgv, {in(4).mask(0x1)}, {9}, bits11(1)),
        op(O::DclOutput, {out(0).mask(0xF)}),
        op(O::DclOutput, {reg(T::OutputDepth).scalar()}),
        op(O::Discard, {in(4).select(0)}, {}, 1u << 18),
        op(O::Add, {out(0).mask(0x3), in(1).swizzle(0, 1, 0, 0), in(2).swizzle(0, 1, 0, 0)}),
        op(O::Mov, {out(0).mask(0xC), in(0).swizzle(0, 0, 2, 3)}),
        op(O::Mov, {reg(T::OutputDepth).scalar(), in(3).select(0)}),
        op(O::Ret),
    };
    return s;
}

TEST(DxbcStages, PixelShaderReadsItsSystemValuesAndClampsDepth) {
    DxbcCompileInput input;
    input.options.clampDepthOutput = true;
    input.options.forceSampleRateShading = true;
    // Two built-ins need converting. FragCoord.w in Vulkan is the reciprocal of the w that the
    // shader expects, so it is divided into 1. FrontFacing is a boolean, and the OpSelect turns it
    // into an integer for the register. NoPerspective on v1 comes from the mode 4 in its
    // declaration.
    const std::string text = checked(
        pixel_shader(),
        {"OpEntryPoint Fragment %main \"main\"", "OpExecutionMode %main OriginUpperLeft",
         "OpExecutionMode %main DepthReplacing", "OpCapability DerivativeControl", "OpCapability SampleRateShading",
         "OpDecorate %ps_frag_coord BuiltIn FragCoord", "OpDecorate %ps_is_front_face BuiltIn FrontFacing",
         "OpDecorate %oDepth BuiltIn FragDepth", "OpDecorate %clip_distances BuiltIn ClipDistance",
         "%clip_distances = OpVariable %_ptr_Input__arr_float_uint_3 Input", "OpDecorate %v1 Sample",
         "OpDecorate %v1 NoPerspective", "OpDecorate %o0 Index 0", "OpDemoteToHelperInvocation",
         "OpFDiv %float %float_1", "NClamp", "OpSelect %uint"},
        input);
    // Registers 2 and 3 gather clip_distances[0], [1] and [2].
    for (const char* element : {"%clip_distances %uint_0", "%clip_distances %uint_1", "%clip_distances %uint_2"})
        EXPECT_NE(text.find(element), std::string::npos) << element;
    // Without the option the depth is written as the shader left it.
    EXPECT_EQ(count_of(checked(pixel_shader(), {}), "NClamp"), 0u);
}

TEST(DxbcStages, PixelInputRegisterTypesAndSpecialOperands) {
    Shader s = pixel_shader();
    // Register 5 carries only a position and a sample index: a scalar. Register 6 is read as xy and
    // declared twice.
    s.isgn.push_back({"SV_Position", 1, 1, kFloat, 5, 0xF | 0xF00});
    // Shares register 5 with the position above. Both elements are system values and leave no
    // ordinary component to size the variable by, so v5 comes out as a plain float.
    s.isgn.push_back({"SV_SampleIndex", 0, 10, kUint, 5, 0x1 | 0x100});
    s.isgn.push_back({"COLOR", 0, 0, kFloat, 6, 0x3 | 0x300});
    // Set on the declaration of the typed view, this bit asks for ordered access between
    // overlapping fragments. The module must then declare the pixel interlock mode and have both
    // the begin and the end instruction of the interlock.
    constexpr uint32_t kRasterizerOrdered = 1u << 17;
    // Operand types 41 and 42 are given as numbers through a cast. The expected lines show what
    // they become: 42 is the inner coverage input, filled from FullyCoveredEXT, and 41 the stencil
    // reference output.
    s.code.insert(
        s.code.begin(),
        {op(O::DclInputPs, {in(5).mask(0x1)}, {}, bits11(2)), op(O::DclInputPs, {in(6).mask(0x1)}, {}, bits11(2)),
         op(O::DclInputPs, {in(6).mask(0x2)}, {}, bits11(2)), op(O::DclInput, {reg(static_cast<T>(42)).scalar()}),
         op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)})}, {0x5555}, bits11(3) | kRasterizerOrdered)});
    // This goes in at the front again, so these declarations end up before the ones inserted just
    // above. All of them still precede the first instruction that uses them.
    s.code.insert(
        s.code.begin(),
        {op(O::DclInput, {reg(T::InputCoverageMask).scalar()}), op(O::DclOutput, {reg(T::OutputCoverageMask).scalar()}),
         op(O::DclInput, {reg(T::InputPrimitiveId).scalar()}), op(O::DclOutput, {reg(static_cast<T>(41)).scalar()})});
    // end() - 1 is the place before the final Ret. The coverage mask and primitive id inputs are
    // used here and both new outputs are written, so the declared registers are really exercised.
    s.code.insert(s.code.end() - 1,
                  {op(O::And, {reg(T::OutputCoverageMask).scalar(), reg(T::InputCoverageMask).scalar(),
                               reg(T::InputPrimitiveId).scalar()}),
                   op(O::Mov, {reg(static_cast<T>(41)).scalar(), imm32(3)})});
    s.code.insert(s.code.end() - 1, op(O::StoreUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)}).mask(0xF),
                                                          imm32x4(0, 0, 0, 0), reg(static_cast<T>(42)).select(0)}));
    const std::string text = checked(
        s, {"%v5 = OpVariable %_ptr_Input_float Input", "%v6 = OpVariable %_ptr_Input_v2float Input",
            "OpCapability FragmentFullyCoveredEXT", "OpStore %vInnerCoverage", "BuiltIn FullyCoveredEXT",
            "OpExecutionMode %main PixelInterlockOrderedEXT", "OpBeginInvocationInterlockEXT",
            "OpEndInvocationInterlockEXT", "OpDecorate %vCoverage BuiltIn SampleMask", "OpDecorate %vCoverage Flat",
            "OpDecorate %oMask BuiltIn SampleMask", "OpDecorate %vPrim Flat",
            "OpDecorate %oStencilRef BuiltIn FragStencilRefEXT", "OpExecutionMode %main StencilRefReplacingEXT"});
    EXPECT_EQ(count_of(text, "%v6 = OpVariable"), 1u);

    // A system-value declaration of a register only maps it; a later plain one declares its variable.
    EXPECT_EQ(text.find("%v0 = OpVariable"), std::string::npos);
    // Finds the system-value declaration of v0. The opcode is tested first because operands[0]
    // must not be read on an instruction without operands, such as Ret.
    const auto mapped = std::find_if(s.code.begin(), s.code.end(), [](const Instruction& i) {
        return i.op == O::DclInputPsSiv && i.operands[0].indices[0].offset == 0;
    });
    // A fatal check, because mapped + 1 below would point past the end of the vector if nothing
    // had been found.
    ASSERT_NE(mapped, s.code.end());
    // The plain declaration goes right after the system-value one, as the case depends on that
    // order. Its mask is xy, but v0 has only the position in the signature, so the variable is
    // expected to be a single float. The mapping to FragCoord must survive next to it.
    s.code.insert(mapped + 1, op(O::DclInputPs, {in(0).mask(0x3)}, {}, bits11(2)));
    checked(s, {"%v0 = OpVariable %_ptr_Input_float Input", "OpDecorate %ps_frag_coord BuiltIn FragCoord"});
}

TEST(DxbcStages, PixelAttributeEvaluation) {
    Shader s = pixel_shader();
    // The snapped offsets are signed four-bit numbers in sixteenths of a pixel, so 8 means -8 and
    // 15 means -1. The sign extension shows as OpBitFieldSExtract. The other two instructions
    // evaluate one component at sample 2 and two swapped components at the centroid.
    s.code.insert(s.code.end() - 1,
                  {
                      op(O::EvalSnapped, {temp(0).mask(0x3), in(1).swizzle(0, 1, 0, 0), imm32x4(8, 15, 0, 0)}),
                      op(O::EvalSampleIndex, {temp(1).mask(0x1), in(1).select(1), imm32(2)}),
                      op(O::EvalCentroid, {temp(2).mask(0x3), in(1).swizzle(1, 0, 0, 0)}),
                  });
    checked(s, {"OpCapability InterpolationFunction", "OpBitFieldSExtract", "InterpolateAtOffset %v1",
                "InterpolateAtSample %v1", "InterpolateAtCentroid %v1"});
}

// Builds a triangle geometry shader that copies its three vertices to a strip and runs as two
// instances. It has the instance id and the primitive id read once, so that both built-ins are in
// use.
Shader geometry_shader() {
    Shader s;
    s.type = P::GeometryShader;
    s.isgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF}, {"TEXCOORD", 0, 0, kFloat, 1, 0x3}};
    s.osgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF},
              {"TEXCOORD", 0, 0, kFloat, 1, 0x3},
              {"SV_ClipDistance", 0, 2, kFloat, 2, 0x1}};
    // Tests depend on positions in this list. The stream declaration is at index 1, so begin() + 2
    // follows it. The register inputs are declared at indices 4 and 5, and the copying code starts
    // at index 13.
    s.code = {
        op(O::DclGsInputPrimitive, {}, {}, bits11(3)),
        op(O::DclStream, {reg(T::Stream, {imm_index(0)})}),
        op(O::DclGsOutputPrimitiveTopology, {}, {}, bits11(5)),
        op(O::DclMaxOutputVertexCount, {}, {3}),
        op(O::DclInputSiv, {in2(3, 0).mask(0xF)}, {1}),
        op(O::DclInput, {in2(3, 1).mask(0x3)}),
        op(O::DclOutputSiv, {out(0).mask(0xF)}, {1}),
        op(O::DclOutput, {out(1).mask(0x3)}),
        op(O::DclOutputSiv, {out(2).mask(0x1)}, {2}),
        op(O::DclGsInstanceCount, {}, {2}),
        op(O::DclInput, {reg(T::InputGsInstanceId).scalar()}),
        op(O::DclInput, {reg(T::InputPrimitiveId).scalar()}),
        op(O::IAdd, {temp(0).mask(0x1), reg(T::InputGsInstanceId).scalar(), reg(T::InputPrimitiveId).scalar()}),
    };
    // All three outputs are written again for each vertex, since their contents are undefined
    // after an Emit. The clip distance in o2.x simply takes the z of the incoming position.
    for (uint32_t v = 0; v < 3; ++v) {
        s.code.push_back(op(O::Mov, {out(0).mask(0xF), xyzw(in2(v, 0))}));
        s.code.push_back(op(O::Mov, {out(1).mask(0x3), in2(v, 1).swizzle(0, 1, 0, 0)}));
        s.code.push_back(op(O::Mov, {out(2).mask(0x1), in2(v, 0).select(2)}));
        s.code.push_back(op(O::Emit));
    }
    // One Cut after three Emits closes the strip. Cut and Ret are the last two instructions: end()
    // - 2 inserts before the Cut, end() - 1 between the two.
    s.code.push_back(op(O::Cut));
    s.code.push_back(op(O::Ret));
    return s;
}

TEST(DxbcStages, GeometryShaderEmitsVertices) {
    const std::string text = checked(
        geometry_shader(),
        {"OpEntryPoint Geometry %main \"main\"", "OpCapability Geometry", "OpExecutionMode %main Triangles",
         "OpExecutionMode %main OutputTriangleStrip", "OpExecutionMode %main OutputVertices 3",
         "OpExecutionMode %main Invocations 2", "OpDecorate %vInstanceID BuiltIn InvocationId",
         "OpDecorate %vPrim BuiltIn PrimitiveId", "OpDecorate %in_position BuiltIn Position",
         "OpDecorate %out_position BuiltIn Position", "%in_position = OpVariable %_ptr_Input__arr_v4float_uint_3 Input",
         "OpDecorate %o1 Location 1", "%o0 = OpVariable %_ptr_Private_v4float Private"});
    // The copying loop was unrolled when the program was built, so the three emits are three
    // separate instructions in the module and can be counted.
    EXPECT_EQ(count_of(text, "OpEmitVertex"), 3u);
    EXPECT_EQ(count_of(text, "OpEndPrimitive"), 1u);
    // A register with a system value has no location of its own.
    EXPECT_EQ(text.find("OpDecorate %o0 Location"), std::string::npos);

    // Without an instance count the shader runs once per primitive.
    Shader once = geometry_shader();
    // Taking the declaration out must leave exactly one mention of "Invocations", the default of
    // 1. The InvocationId built-in, which is still there, does not contain that word.
    std::erase_if(once.code, [](const Instruction& i) { return i.op == O::DclGsInstanceCount; });
    EXPECT_EQ(count_of(checked(once, {"OpExecutionMode %main Invocations 1"}), "Invocations"), 1u);
}

TEST(DxbcStages, GeometryStreamOutputNamesAndDecoratesItsVariables) {
    // An entry holds stream, semantic name, semantic index, first component, component count,
    // buffer slot and byte offset. The first entry puts xy of TEXCOORD at offset 0 of slot 0, 8
    // bytes, which fills the stride of 8. The third puts four floats in slot 1, whose stride is
    // 16; its lower-case name must still match SV_Position.
    DxbcStreamOutputLayout layout;
    // Entries 3 and 4 name components the register does not have (none, and z to w plus one), entry 5 a
    // sixth component: all three are left out like the missing semantic.
    layout.entries = {{0, "TEXCOORD", 0, 0, 2, 0, 0},    {0, "MISSING", 0, 0, 4, 0, 8},
                      {0, "sv_position", 0, 0, 4, 1, 0}, {0, "TEXCOORD", 0, 0, 0, 0, 8},
                      {0, "SV_Position", 0, 3, 2, 0, 8}, {0, "SV_Position", 0, 0, 5, 0, 8}};
    layout.strides[0] = 8;
    layout.strides[1] = 16;
    DxbcCompileInput input;
    input.streamOutput = &layout;
    Shader s = geometry_shader();
    // Placed before the final Cut. The program then has both the plain instructions and one that
    // names its stream, and with a layout present the stream forms of both instructions are
    // expected.
    s.code.insert(s.code.end() - 2, op(O::EmitThenCutStream, {reg(T::Stream, {imm_index(0)})}));
    // The number in an xfb name is the index of the layout entry, so the skipped entry 1 leaves a
    // gap between xfb0 and xfb2. Locations are handed out only to the entries that are kept: xfb0
    // gets 0 and xfb2 gets 1.
    const std::string text =
        checked(s,
                {"OpCapability TransformFeedback", "OpCapability GeometryStreams", "OpExecutionMode %main Xfb",
                 "OpDecorate %xfb0 XfbBuffer 0", "OpDecorate %xfb0 XfbStride 8", "OpDecorate %xfb0 Offset 0",
                 "OpDecorate %xfb0 Stream 0", "OpDecorate %xfb0 Location 0", "OpDecorate %xfb0 Component 0",
                 "OpDecorate %xfb2 XfbBuffer 1", "OpDecorate %xfb2 XfbStride 16", "OpDecorate %xfb2 Location 1",
                 "%xfb0 = OpVariable %_ptr_Output_v2float Output", "%xfb2 = OpVariable %_ptr_Output_v4float Output",
                 "OpEmitStreamVertex %uint_0", "OpEndStreamPrimitive %uint_0"},
                input);
    for (const char* name : {"xfb1", "xfb3", "xfb4", "xfb5"}) EXPECT_EQ(text.find(name), std::string::npos) << name;
    {
        // A second stream with a layout is accepted without a word.
        platform::testing::LogCapture log;
        // Starts from a copy, so that the extra stream stays out of the last check, which compiles
        // s again. The same declaration without a layout logs a warning, as the next test shows.
        Shader streams = s;
        streams.code.insert(streams.code.begin() + 2, op(O::DclStream, {reg(T::Stream, {imm_index(1)})}));
        checked(streams, {}, input);
        EXPECT_TRUE(log.messages(platform::log::Channel::Translator).empty());
    }
    // With a layout every output register is private; only the transform-feedback variables have locations.
    EXPECT_NE(text.find("%o1 = OpVariable %_ptr_Private_v2float Private"), std::string::npos);

    // No stream is rasterized: the position is not written at the emits.
    layout.rasterizedStream = -1;
    // The input holds a pointer to the layout, not a copy, so the change just above already
    // applies to this compile.
    EXPECT_EQ(checked(s, {}, input).find("out_position"), std::string::npos);
}

TEST(DxbcStages, GeometryStreamInstructionsWithoutALayout) {
    // The capture has to exist before the compile, or the warning would be missed. The whole list
    // of messages is compared at the end, so a second message would fail the test as well.
    platform::testing::LogCapture log;
    Shader s = geometry_shader();
    s.code.insert(s.code.begin() + 2, op(O::DclStream, {reg(T::Stream, {imm_index(1)})}));
    s.code.insert(s.code.end() - 1, op(O::EmitThenCutStream, {reg(T::Stream, {imm_index(1)})}));
    const std::string text = checked(s, {});
    // The three plain emits and the one that names stream 1 give four, and the Cut and the cutting
    // half of the stream instruction give two. Without a layout the stream number is dropped and
    // the plain instructions are used.
    EXPECT_EQ(count_of(text, "OpEmitVertex"), 4u);
    EXPECT_EQ(count_of(text, "OpEndPrimitive"), 2u);
    EXPECT_EQ(text.find("StreamVertex"), std::string::npos);
    EXPECT_EQ(log.messages(platform::log::Channel::Translator),
              (std::vector<std::string>{"Dxbc: Multiple streams not supported"}));
}

// A triangle hull shader without a control-point phase: tess factors in two fork phases.
Shader hull_shader() {
    Shader s;
    s.type = P::HullShader;
    s.isgn = {{"POSITION", 0, 0, kFloat, 0, 0xF}};
    s.osgn = {{"POSITION", 0, 0, kFloat, 0, 0xF}};
    // Three outer factors and one inside factor, each in a register of its own. They fill
    // patch-constant registers 0 to 3, which is why the per-vertex data of the hull and domain
    // shaders starts at location 4.
    s.psgn = {{"SV_TessFactor", 0, 17, kFloat, 0, 0x1},
              {"SV_TessFactor", 1, 18, kFloat, 1, 0x1},
              {"SV_TessFactor", 2, 19, kFloat, 2, 0x1},
              {"SV_InsideTessFactor", 0, 20, kFloat, 3, 0x1}};
    // The first seven entries are HsDecls and the global declarations, so begin() + 7 is the place
    // before the first phase. The second fork phase runs twice and computes its instance id plus
    // 100: 100 and then 101, both above the declared maximum of 64.
    s.code = {
        op(O::HsDecls),
        op(O::DclInputControlPointCount, {}, {}, bits11(3)),
        op(O::DclOutputControlPointCount, {}, {}, bits11(3)),
        op(O::DclTessDomain, {}, {}, bits11(2)),
        op(O::DclTessPartitioning, {}, {}, bits11(2)),
        op(O::DclTessOutputPrimitive, {}, {}, bits11(3)),
        op(O::DclHsMaxTessFactor, {}, {f(64.0f)}),
        op(O::HsForkPhase),
        op(O::DclOutputSiv, {out(0).mask(0x1)}, {17}),
        op(O::DclOutputSiv, {out(1).mask(0x1)}, {18}),
        op(O::DclOutputSiv, {out(2).mask(0x1)}, {19}),
        op(O::Mov, {out(0).mask(0x1), imm32(f(2.0f))}),
        op(O::Mov, {out(1).mask(0x1), imm32(f(3.0f))}),
        op(O::Mov, {out(2).mask(0x1), imm32(f(4.0f))}),
        op(O::Ret),
        op(O::HsForkPhase),
        // A join count inside a fork phase sets the fork's count.
        op(O::DclHsJoinPhaseInstanceCount, {}, {2}),
        op(O::DclInput, {reg(T::InputForkInstanceId).scalar()}),
        op(O::DclOutputSiv, {out(3).mask(0x1)}, {20}),
        op(O::UtoF, {temp(0).mask(0x1), reg(T::InputForkInstanceId).scalar()}),
        op(O::Add, {out(3).mask(0x1), temp(0).select(0), imm32(f(100.0f))}),
        op(O::Ret),
    };
    return s;
}

TEST(DxbcStages, HullShaderPhasesAndTessFactorClamp) {
    // The program has no control-point phase, so a pass-through function must appear in its place.
    // Each fork phase becomes a function that takes its instance number, hence the call of
    // hs_fork_1 with 1 for the second instance.
    const std::string text = checked(
        hull_shader(),
        {"OpEntryPoint TessellationControl %main \"main\"", "OpCapability Tessellation",
         "OpExecutionMode %main OutputVertices 3", "OpExecutionMode %main Triangles",
         "OpExecutionMode %main SpacingEqual", "OpExecutionMode %main VertexOrderCw",
         "OpDecorate %bTessLevelOuter BuiltIn TessLevelOuter", "OpDecorate %bTessLevelOuter Patch",
         "OpDecorate %bTessLevelInner BuiltIn TessLevelInner", "OpDecorate %vOutputControlPointId BuiltIn InvocationId",
         "%hs_passthrough = OpFunction", "%hs_fork_0 = OpFunction", "%hs_fork_1 = OpFunction",
         "OpDecorate %oPatch Patch", "OpDecorate %oVertex Location 4", "%float_0 %float_64",
         "OpControlBarrier %uint_2 %uint_2 %uint_28680", "OpFunctionCall %void %hs_fork_1 %uint_1"});
    // The first fork phase declares no instance count and is called once; the second declares two.
    // The four clamps are one for each factor, three outer and one inside.
    EXPECT_EQ(count_of(text, "OpFunctionCall %void %hs_fork_0"), 1u);
    EXPECT_EQ(count_of(text, "OpFunctionCall %void %hs_fork_1"), 2u);
    EXPECT_EQ(count_of(text, "NClamp"), 4u);
    EXPECT_NE(text.find("%bTessLevelInner %uint_0"), std::string::npos);

    // A smaller limit from the caller replaces the shader's 64.
    const DxbcTessellationLimits limits{16.0f};
    // The limits are passed by pointer and must outlive the compile. Besides the clamp to 16, the
    // test requires that the constant 64 is gone from the module, so the shader's own maximum is
    // no longer used anywhere.
    DxbcCompileInput input;
    input.tessellationLimits = &limits;
    const std::string limited = checked(hull_shader(), {"%float_0 %float_16"}, input);
    EXPECT_EQ(limited.find("%float_64"), std::string::npos);
}

TEST(DxbcStages, HullShaderWithItsOwnControlPointPhase) {
    Shader s = hull_shader();
    // Index 7 is the first fork phase, so the new phase lands between the global declarations and
    // the forks. It copies the input control point picked by its own output id, through a relative
    // index.
    s.code.insert(
        s.code.begin() + 7,
        {
            op(O::HsControlPointPhase),
            op(O::DclInput, {reg(T::InputControlPoint, {imm_index(3), imm_index(0)}).mask(0xF)}),
            op(O::DclInput, {reg(T::OutputControlPointId).scalar()}),
            op(O::DclOutput, {out(0).mask(0xF)}),
            op(O::Mov, {out(0).mask(0xF), xyzw(reg(T::InputControlPoint,
                                                   {rel_index(reg(T::OutputControlPointId).scalar()), imm_index(0)}))}),
            op(O::Ret),
        });
    // A join phase reads an output control point and a patch constant of the fork phases.
    s.code.insert(
        s.code.end(),
        {op(O::HsJoinPhase), op(O::DclInput, {reg(T::InputJoinInstanceId).scalar()}),
         op(O::DclInput, {reg(T::InputPrimitiveId).scalar()}), op(O::DclOutputSiv, {out(3).mask(0x1)}, {20}),
         op(O::Add, {out(3).mask(0x1), reg(T::OutputControlPoint, {imm_index(1), imm_index(0)}).select(0),
                     reg(T::InputPatchConstant, {imm_index(0)}).select(0)}),
         op(O::IAdd, {temp(0).mask(0x1), reg(T::InputJoinInstanceId).scalar(), reg(T::InputPrimitiveId).scalar()}),
         op(O::Ret)});
    // The join phase declares no instance count and is called once, with 0. Now that the program
    // brings its own control-point phase, the generated pass-through must not appear.
    const std::string text =
        checked(s, {"%hs_control_point = OpFunction", "%hs_join_0 = OpFunction",
                    "%vJoinInstanceId = OpVariable %_ptr_Function_uint Function",
                    "OpDecorate %vPrim BuiltIn PrimitiveId", "OpFunctionCall %void %hs_join_0 %uint_0"});
    EXPECT_EQ(text.find("hs_passthrough"), std::string::npos);
}

Shader domain_shader() {
    Shader s;
    s.type = P::DomainShader;
    s.isgn = {{"POSITION", 0, 0, kFloat, 0, 0xF}};
    s.osgn = {{"SV_Position", 0, 1, kFloat, 0, 0xF}, {"SV_RenderTargetArrayIndex", 0, 4, kUint, 1, 0x1}};
    // Taken from the hull shader so that both stages agree on the patch-constant registers, and
    // with them on the locations the interface between the two uses.
    s.psgn = hull_shader().psgn;
    const auto cp = [](uint32_t v) { return xyzw(reg(T::InputControlPoint, {imm_index(v), imm_index(0)})); };
    // Repeats one component of the domain point in all four places, to serve as a weight for a
    // whole control point. The program below computes x * cp(0) + y * cp(1) + z * cp(2), the point
    // inside the triangle, and writes o0 only with the last step.
    const auto domain = [](uint32_t c) { return reg(T::InputDomainPoint).swizzle(c, c, c, c); };
    s.code = {
        op(O::DclTessDomain, {}, {}, bits11(2)),
        op(O::DclInputControlPointCount, {}, {}, bits11(3)),
        op(O::DclInput, {reg(T::InputDomainPoint).mask(0x7)}),
        op(O::DclInput, {reg(T::InputControlPoint, {imm_index(3), imm_index(0)}).mask(0xF)}),
        op(O::DclOutputSiv, {out(0).mask(0xF)}, {1}),
        op(O::DclOutputSiv, {out(1).mask(0x1)}, {4}),
        op(O::Mul, {temp(0).mask(0xF), domain(0), cp(0)}),
        op(O::Mad, {temp(0).mask(0xF), domain(1), cp(1), xyzw(temp(0))}),
        op(O::Mad, {out(0).mask(0xF), domain(2), cp(2), xyzw(temp(0))}),
        op(O::Mov, {out(1).mask(0x1), reg(T::InputPatchConstant, {imm_index(3)}).select(0)}),
        op(O::Ret),
    };
    return s;
}

TEST(DxbcStages, DomainShaderReadsControlPointsAndPatchConstants) {
    // The outer levels are a built-in array of four floats even for a triangle, which uses three
    // of them. Patch data at location 0 and vertex data at 4 match the hull shader's output, where
    // registers 0 to 3 hold the patch constants.
    checked(
        domain_shader(),
        {"OpEntryPoint TessellationEvaluation %main \"main\"", "OpExecutionMode %main Triangles",
         "OpDecorate %vDomain BuiltIn TessCoord", "OpDecorate %bTessLevelOuter BuiltIn TessLevelOuter",
         "%bTessLevelOuter = OpVariable %_ptr_Input__arr_float_uint_4 Input", "OpDecorate %vPatch Patch",
         "OpDecorate %vPatch Location 0", "OpDecorate %vVertex Location 4", "OpDecorate %out_position BuiltIn Position",
         "OpDecorate %o_layer BuiltIn Layer", "OpCapability ShaderLayer", "%ds_main = OpFunction"});
}

TEST(DxbcStages, EveryStageValidatesUnderEveryOptionSet) {
    // This set moves many options at once, to see that they work together in one module. The
    // limits and the layout are passed by pointer, so they are declared in the test body and
    // outlive both loops.
    DxbcCompileInput all;
    all.options.clampDepthOutput = true;
    all.options.invariantPosition = true;
    all.options.forceSampleRateShading = true;
    all.options.preferSampleInterlock = true;
    all.options.exportPointSize = false;
    all.options.polynomialSineCosine = true;
    all.options.floatControls = 0xF;
    const DxbcTessellationLimits limits{8.0f};
    all.tessellationLimits = &limits;
    DxbcStreamOutputLayout layout;
    layout.entries = {{0, "SV_Position", 0, 0, 4, 0, 0}};
    layout.strides[0] = 16;
    DxbcCompileInput streamed;
    streamed.streamOutput = &layout;
    // Five stages with three inputs each give 15 modules. The inputs are not matched to the stage,
    // so a vertex shader also gets tessellation limits and a pixel shader a stream output layout;
    // both must still give a valid module.
    for (const Shader& s : {vertex_shader(), pixel_shader(), geometry_shader(), hull_shader(), domain_shader()})
        for (const DxbcCompileInput& input : {DxbcCompileInput{}, all, streamed}) {
            SCOPED_TRACE(static_cast<int>(s.type));
            const std::vector<uint32_t> words = compile(s, input);
            EXPECT_EQ(validate_spirv(words), "");
        }
    // The loop only validates, so this one compile confirms that the invariant position option
    // reaches the output.
    EXPECT_NE(disassemble_spirv(compile(vertex_shader(), all)).find("OpDecorate %o0 Invariant"), std::string::npos);
}

TEST(DxbcStages, DeclarationsSetTheirExecutionModes) {
    struct Case {
        P type;
        Instruction declaration;
        std::string mode;  // "" when none is added
    };
    const std::vector<Case> cases = {
        {P::GeometryShader, op(O::DclGsInputPrimitive, {}, {}, bits11(7)), "InputTrianglesAdjacency"},
        {P::GeometryShader, op(O::DclGsInputPrimitive, {}, {}, bits11(6)), "InputLinesAdjacency"},
        {P::GeometryShader, op(O::DclGsInputPrimitive, {}, {}, bits11(1)), "InputPoints"},
        {P::GeometryShader, op(O::DclGsOutputPrimitiveTopology, {}, {}, bits11(3)), "OutputLineStrip"},
        {P::GeometryShader, op(O::DclGsInstanceCount, {}, {4}), "Invocations 4"},
        {P::HullShader, op(O::DclTessPartitioning, {}, {}, bits11(1)), "SpacingEqual"},
        {P::HullShader, op(O::DclTessPartitioning, {}, {}, bits11(3)), "SpacingFractionalOdd"},
        {P::HullShader, op(O::DclTessPartitioning, {}, {}, bits11(4)), "SpacingFractionalEven"},
        {P::HullShader, op(O::DclTessOutputPrimitive, {}, {}, bits11(1)), "PointMode"},
        {P::HullShader, op(O::DclTessOutputPrimitive, {}, {}, bits11(4)), "VertexOrderCcw"},
        {P::HullShader, op(O::DclTessOutputPrimitive, {}, {}, bits11(2)), ""},
        {P::HullShader, op(O::DclTessDomain, {}, {}, bits11(1)), "Isolines"},
        {P::HullShader, op(O::DclTessDomain, {}, {}, bits11(3)), "Quads"},
    };
    for (const Case& c : cases) {
        // Starts from a complete program of the stage, because a program with nothing but the
        // declaration under test would fail for the stage declarations it lacks.
        Shader s = c.type == P::GeometryShader ? geometry_shader() : hull_shader();
        // The programs' own declarations of the same kind go, so that each mode is the only one.
        std::erase_if(s.code, [&](const Instruction& i) { return i.op == c.declaration.op; });
        if (c.declaration.op == O::DclGsOutputPrimitiveTopology || c.declaration.op == O::DclGsInstanceCount ||
            c.declaration.op == O::DclTessDomain || c.declaration.op == O::DclTessPartitioning ||
            c.declaration.op == O::DclTessOutputPrimitive)
            s.code.insert(s.code.begin() + (c.type == P::HullShader ? 1 : 0), c.declaration);
        else
            s.code.insert(s.code.begin(), c.declaration);
        // Inputs per vertex follow the primitive.
        if (c.declaration.op == O::DclGsInputPrimitive) {
            // Six vertices for triangles with adjacency, four for lines with adjacency, one for
            // points.
            const uint32_t n = c.mode == "InputTrianglesAdjacency" ? 6 : c.mode == "InputLinesAdjacency" ? 4 : 1;
            for (Instruction& i : s.code)
                for (Operand& o : i.operands)
                    if (o.type == T::Input && o.indices.size() == 2 && &i - s.code.data() < 8)
                        o.indices[0] = imm_index(n);
        }
        const std::vector<uint32_t> words = compile(s);
        const std::string text = disassemble_spirv(words);
        if (c.mode.empty()) {
            // For the case without a mode, none of the modes that this kind of declaration can add
            // may appear.
            for (const char* m : {"PointMode", "VertexOrderCw", "VertexOrderCcw"})
                EXPECT_EQ(text.find(std::string("OpExecutionMode %main ") + m), std::string::npos) << m;
        } else {
            EXPECT_NE(text.find("OpExecutionMode %main " + c.mode), std::string::npos) << c.mode;
        }
        if (c.mode == "InputTrianglesAdjacency") {
            // The type's name reads from the inside out: two registers for each vertex, from the
            // two input elements, and six vertices.
            EXPECT_NE(text.find("%_arr__arr_v4float_uint_2_uint_6"), std::string::npos) << text;
        }
    }
}

TEST(DxbcStages, InvalidDeclarationsAndSystemValuesFailWithTheirMessage) {
    struct Case {
        const char* name;
        P type;
        std::vector<Instruction> code;
        std::string error;
    };
    // Each program holds just enough to reach its error, so some have no Ret and lack declarations
    // their stage needs. That works because a bad instruction is reported before a missing
    // declaration: the unsupported topology case expects its own message although it has no input
    // primitive.
    const std::vector<Case> cases = {
        {"output topology",
         P::GeometryShader,
         {op(O::DclGsOutputPrimitiveTopology, {}, {}, bits11(2))},
         "DxbcCompiler: Unsupported primitive topology"},
        {"input primitive",
         P::GeometryShader,
         {op(O::DclGsInputPrimitive, {}, {}, bits11(4))},
         "DxbcCompiler: Unsupported primitive type"},
        {"tess domain", P::HullShader, {op(O::DclTessDomain, {}, {}, 0)}, "Dxbc: Invalid tess domain"},
        {"tess partitioning",
         P::HullShader,
         {op(O::DclTessPartitioning, {}, {}, bits11(5))},
         "Dxbc: Invalid tess partitioning"},
        {"tess output primitive",
         P::HullShader,
         {op(O::DclTessOutputPrimitive, {}, {}, bits11(0))},
         "Dxbc: Invalid tess output primitive"},
        {"vertex position input",
         P::VertexShader,
         {op(O::DclInputSgv, {in(0).mask(0xF)}, {1}), op(O::Ret)},
         "DxbcCompiler: Unhandled VS SV input: DxbcSystemValue::Position"},
        {"pixel vertex id",
         P::PixelShader,
         {op(O::DclInputPsSgv, {in(0).mask(0x1)}, {6}), op(O::Ret)},
         "DxbcCompiler: Unhandled PS SV input: DxbcSystemValue::VertexId"},
        {"geometry primitive id input",
         P::GeometryShader,
         {op(O::DclGsInputPrimitive, {}, {}, bits11(1)), op(O::DclInputSgv, {in2(1, 0).mask(0x1)}, {7}), op(O::Ret)},
         "DxbcCompiler: Unhandled GS SV input: DxbcSystemValue::PrimitiveId"},
        {"hull system-value input",
         P::HullShader,
         {op(O::DclInputControlPointCount, {}, {}, bits11(1)),
          op(O::DclInputSiv, {reg(T::InputControlPoint, {imm_index(1), imm_index(0)}).mask(0xF)}, {1})},
         "DxbcCompiler: Unexpected stage: DxbcProgramType::HullShader"},
        {"phase count before any phase",
         P::HullShader,
         {op(O::DclHsForkPhaseInstanceCount, {}, {2})},
         "out_of_range: invalid vector subscript"},
        {"phase instance count above 32",
         P::HullShader,
         {op(O::HsForkPhase), op(O::DclHsForkPhaseInstanceCount, {}, {33}), op(O::Ret)},
         "DxbcCompiler: Hull phase instance count above 32"},
        {"evaluated register 32",
         P::PixelShader,
         {op(O::EvalCentroid, {temp(0).mask(0x1), in(32).select(0)}), op(O::Ret)},
         "out_of_range: invalid array<T, N> subscript"},
        {"input register 32",
         P::VertexShader,
         {op(O::DclInput, {in(32).mask(0xF)}), op(O::Ret)},
         "out_of_range: invalid array<T, N> subscript"},
        {"undeclared output",
         P::VertexShader,
         {op(O::Mov, {out(0).mask(0x1), imm32(0)}), op(O::Ret)},
         "DxbcCompiler: Unhandled operand type: DxbcOperandType::Output"},
        {"program type 6", static_cast<P>(6), {op(O::Ret)}, "Invalid shader stage"},
        // Entry points no Vulkan driver takes: a stage without a mode it needs, a mode twice, a mode or a
        // register of another stage.
        {"geometry shader without an output topology",
         P::GeometryShader,
         {op(O::DclGsInputPrimitive, {}, {}, bits11(1)), op(O::DclMaxOutputVertexCount, {}, {3}), op(O::Ret)},
         "DxbcCompiler: Missing stage declaration: DxbcOpcode::DclGsOutputPrimitiveTopology"},
        {"hull shader without an output control point count",
         P::HullShader,
         {op(O::DclTessDomain, {}, {}, bits11(2)), op(O::Ret)},
         "DxbcCompiler: Missing stage declaration: DxbcOpcode::DclOutputControlPointCount"},
        {"tess domain twice",
         P::DomainShader,
         {op(O::DclTessDomain, {}, {}, bits11(2)), op(O::DclTessDomain, {}, {}, bits11(3)), op(O::Ret)},
         "DxbcCompiler: Stage declaration repeated: DxbcOpcode::DclTessDomain"},
        {"partitioning in a domain shader",
         P::DomainShader,
         {op(O::DclTessPartitioning, {}, {}, bits11(1)), op(O::Ret)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::DclTessPartitioning"},
        {"thread group in a pixel shader",
         P::PixelShader,
         {op(O::DclThreadGroup, {}, {8, 8, 1}), op(O::Ret)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::DclThreadGroup"},
        {"emit in a vertex shader",
         P::VertexShader,
         {op(O::Emit), op(O::Ret)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::Emit"},
        {"depth output in a vertex shader",
         P::VertexShader,
         {op(O::DclOutput, {reg(T::OutputDepth).scalar()}), op(O::Ret)},
         "DxbcCompiler: Register not in this shader stage: DxbcOperandType::OutputDepth"},
        {"domain point in a hull shader",
         P::HullShader,
         {op(O::DclInput, {reg(T::InputDomainPoint).mask(0x7)}), op(O::Ret)},
         "DxbcCompiler: Register not in this shader stage: DxbcOperandType::InputDomainPoint"},
        {"pixel input declaration in a vertex shader",
         P::VertexShader,
         {op(O::DclInputPs, {in(0).mask(0xF)}, {}, bits11(1)), op(O::Ret)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::DclInputPs"},
        {"plain input register in a domain shader",
         P::DomainShader,
         {op(O::DclInput, {in(0).mask(0xF)}), op(O::Ret)},
         "DxbcCompiler: Register not in this shader stage: DxbcOperandType::Input"},
        // A subroutine has no phase around it, whichever phase its label follows.
        {"fork instance id read in a subroutine",
         P::HullShader,
         {op(O::DclOutputControlPointCount, {}, {}, bits11(3)), op(O::HsForkPhase),
          op(O::DclInput, {reg(T::InputForkInstanceId).scalar()}), op(O::Ret),
          op(O::Label, {reg(T::Label, {imm_index(1)})}),
          op(O::UtoF, {temp(0).mask(0x1), reg(T::InputForkInstanceId).scalar()}), op(O::Ret)},
         "DxbcCompiler: Unhandled operand type: DxbcOperandType::InputForkInstanceId"},
        {"join instance id declared in a subroutine",
         P::HullShader,
         {op(O::DclOutputControlPointCount, {}, {}, bits11(3)), op(O::HsJoinPhase), op(O::Ret),
          op(O::Label, {reg(T::Label, {imm_index(1)})}), op(O::DclInput, {reg(T::InputJoinInstanceId).scalar()}),
          op(O::UtoF, {temp(0).mask(0x1), reg(T::InputJoinInstanceId).scalar()}), op(O::Ret)},
         "DxbcCompiler: Unhandled operand type: DxbcOperandType::InputJoinInstanceId"},
        // The instance id's variable must open the phase function's first block.
        {"fork instance id declared after code of its phase",
         P::HullShader,
         {op(O::DclOutputControlPointCount, {}, {}, bits11(3)), op(O::HsForkPhase),
          op(O::Mov, {temp(0).mask(0x1), imm32(0)}), op(O::DclInput, {reg(T::InputForkInstanceId).scalar()}),
          op(O::UtoF, {temp(0).mask(0x1), reg(T::InputForkInstanceId).scalar()}), op(O::Ret)},
         "DxbcCompiler: Declaration after code: DxbcOperandType::InputForkInstanceId"},
        {"join instance id declared after a conditional return",
         P::HullShader,
         {op(O::DclOutputControlPointCount, {}, {}, bits11(3)), op(O::HsJoinPhase),
          op(O::Retc, {imm32(0).scalar()}, {}, 1u << 18), op(O::DclInput, {reg(T::InputJoinInstanceId).scalar()}),
          op(O::UtoF, {temp(0).mask(0x1), reg(T::InputJoinInstanceId).scalar()}), op(O::Ret)},
         "DxbcCompiler: Declaration after code: DxbcOperandType::InputJoinInstanceId"},
        {"hull phase inside a loop",
         P::HullShader,
         {op(O::HsControlPointPhase), op(O::Loop), op(O::HsForkPhase), op(O::Ret)},
         "DxbcCompiler: Unclosed control-flow block"},
    };
    for (const Case& c : cases) {
        // A fresh Shader for each case, with empty signatures. Registers are known only from the
        // declarations in the case's own code.
        Shader s;
        s.type = c.type;
        s.code = c.code;
        EXPECT_EQ(compile_error(s), c.error) << c.name;
    }
    // The domain shader's own inputs are its patch constants and control points; an input declared on
    // an output register would take their first location.
    Shader domain = domain_shader();
    // Goes after the two declarations that open the program. The operand is o0, yet the message
    // names Input: what is refused is the attempt to declare an input, not the output register.
    domain.code.insert(domain.code.begin() + 2, op(O::DclInput, {out(0).mask(0xF)}));
    EXPECT_EQ(compile_error(domain), "DxbcCompiler: Register not in this shader stage: DxbcOperandType::Input");
    // A signature names registers 0 to 31, or ~0 for a system value without one (SV_Depth).
    Shader s = pixel_shader();
    // The first element without a register is accepted and stays in the list for the second check.
    // Register 32 is the first one past the range, so it alone must cause the failure.
    s.osgn.push_back({"SV_Depth", 0, 0, kFloat, ~0u, 0x1});
    EXPECT_EQ(compile_error(s), "");
    s.osgn.push_back({"COLOR", 0, 0, kFloat, 32, 0xF});
    EXPECT_EQ(compile_error(s), "out_of_range: DxbcSignature: Invalid register");
}

TEST(DxbcStages, InterfaceVariablesNeverShareALocation) {
    // A register declared with a count is an array of a location per element, except for the per-vertex
    // inputs of geometry and hull shaders; a register inside it would be a second variable on one of them.
    const auto arrayed = [](T type, uint32_t count, uint32_t n) { return reg(type, {imm_index(count), imm_index(n)}); };
    struct Case {
        const char* name;
        P type;
        std::vector<Instruction> declarations;
        std::string error;  // "" for a module that validates
    };
    // An array of count 3 at register 0 takes locations 0, 1 and 2, so o1 collides with it and o3
    // does not. The message names the register of the later declaration: when the array comes
    // second it is o0, the array's start, although the shared location is 2.
    const std::vector<Case> cases = {
        {"geometry output array, then a register inside it",
         P::GeometryShader,
         {op(O::DclOutput, {arrayed(T::Output, 3, 0).mask(0xF)}), op(O::DclOutput, {out(1).mask(0x3)})},
         "DxbcCompiler: Output location already taken: o1"},
        {"geometry output, then an array over it",
         P::GeometryShader,
         {op(O::DclOutput, {out(2).mask(0x3)}), op(O::DclOutput, {arrayed(T::Output, 3, 0).mask(0xF)})},
         "DxbcCompiler: Output location already taken: o0"},
        {"geometry output array, then the register after it",
         P::GeometryShader,
         {op(O::DclOutput, {arrayed(T::Output, 3, 0).mask(0xF)}), op(O::DclOutput, {out(3).mask(0x3)})},
         ""},
        // A geometry output with a system value is private and has no location to take.
        {"geometry system-value output array, then a register inside it",
         P::GeometryShader,
         {op(O::DclOutputSiv, {arrayed(T::Output, 3, 0).mask(0xF)}, {1}), op(O::DclOutput, {out(1).mask(0x3)})},
         ""},
        {"pixel output array, then a register inside it",
         P::PixelShader,
         {op(O::DclOutput, {arrayed(T::Output, 2, 0).mask(0xF)}), op(O::DclOutput, {out(1).mask(0xF)})},
         "DxbcCompiler: Output location already taken: o1"},
        // 1 + 0xFFFFFFFF wraps to 0 in 32 bits.
        {"vertex output array reaching past the last register",
         P::VertexShader,
         {op(O::DclOutput, {arrayed(T::Output, 0xFFFFFFFF, 1).mask(0xF)}), op(O::DclOutput, {out(31).mask(0xF)})},
         "DxbcCompiler: Output location already taken: o31"},
        {"vertex input array, then a register inside it",
         P::VertexShader,
         {op(O::DclInput, {arrayed(T::Input, 3, 0).mask(0xF)}), op(O::DclInput, {in(2).mask(0xF)})},
         "DxbcCompiler: Input location already taken: v2"},
        {"geometry inputs of three vertices each",
         P::GeometryShader,
         {op(O::DclInput, {in2(3, 0).mask(0xF)}), op(O::DclInput, {in2(3, 1).mask(0x3)})},
         ""},
    };
    for (const Case& c : cases) {
        Shader s;
        s.type = c.type;
        // Geometry cases need these three declarations, or the compile would stop at a missing one
        // and never show whether the locations are free. The primitive is a triangle, which fits
        // the three vertices of the input case.
        if (c.type == P::GeometryShader)
            s.code = {op(O::DclGsInputPrimitive, {}, {}, bits11(3)),
                      op(O::DclGsOutputPrimitiveTopology, {}, {}, bits11(5)), op(O::DclMaxOutputVertexCount, {}, {3})};
        s.code.insert(s.code.end(), c.declarations.begin(), c.declarations.end());
        s.code.push_back(op(O::Ret));
        const std::string error = compile_error(s);
        EXPECT_EQ(error, c.error) << c.name;
        // Compiles again for the validation only when the first attempt succeeded. After an
        // unexpected error the second compile would throw out of the test and hide the remaining
        // cases.
        if (c.error.empty() && error.empty()) {
            EXPECT_EQ(validate_spirv(compile(s)), "") << c.name;
        }
    }
}

TEST(DxbcStages, ExecutionModelOfEachProgramType) {
    const std::vector<std::pair<P, spv::ExecutionModel>> models = {
        {P::PixelShader, spv::ExecutionModelFragment},
        {P::VertexShader, spv::ExecutionModelVertex},
        {P::GeometryShader, spv::ExecutionModelGeometry},
        {P::HullShader, spv::ExecutionModelTessellationControl},
        {P::DomainShader, spv::ExecutionModelTessellationEvaluation},
        {P::ComputeShader, spv::ExecutionModelGLCompute}};
    for (const auto& [type, model] : models) EXPECT_EQ(DxbcProgramInfo{type}.executionModel(), model);
    // Caught by hand instead of with a throw assertion, because the message is compared too. If
    // nothing is thrown, the line after the call records the failure.
    try {
        (void)DxbcProgramInfo{static_cast<P>(6)}.executionModel();
        ADD_FAILURE() << "program type 6 has an execution model";
    } catch (const dxtr::DxtrError& e) {
        EXPECT_EQ(e.message(), "DxbcProgramInfo::executionModel: Unsupported program type");
    }
}

TEST(DxbcStages, HullPhaseMarkersOutOfOrderWarn) {
    platform::testing::LogCapture log;
    Shader s = hull_shader();
    // Puts the marker after the last phase. That is only a warning: the module must still compile
    // and validate, and exactly one message is expected.
    s.code.insert(s.code.end(), op(O::HsDecls));
    checked(s, {});
    EXPECT_EQ(log.messages(platform::log::Channel::Translator),
              (std::vector<std::string>{"DXBC: HsDecls not the first phase in hull shader"}));
}

// Doubles written into an output of one component: each double is two of the written components, so
// only the low half of the first fits, whether the write names four components or the one there is.
TEST(DxbcStages, DoublesIntoAnOutputOfOneComponentKeepWhatFits) {
    Shader s;
    s.type = P::VertexShader;
    s.osgn = {{"TEXCOORD", 0, 0, kFloat, 0, 0x1}};
    // The mask 0xF names two doubles, one in xy and one in zw. FtoD makes them from two floats,
    // while DMov copies pairs that are already there. With the mask 0x1 even the first double is
    // named only by its low half.
    const std::vector<std::pair<const char*, Instruction>> writes = {
        {"conversion", op(O::FtoD, {out(0).mask(0xF), temp(0).swizzle(0, 1, 0, 0)})},
        {"move", op(O::DMov, {out(0).mask(0xF), xyzw(temp(0))})},
        {"conversion into x", op(O::FtoD, {out(0).mask(0x1), temp(0).swizzle(0, 0, 0, 0)})},
    };
    for (const auto& [name, write] : writes) {
        // The code is rebuilt for each write, with one temporary for the source. Validation is the
        // whole check: a store with more components than the single float of the output would be
        // rejected by the validator.
        s.code = {op(O::DclOutput, {out(0).mask(0x1)}), op(O::DclTemps, {}, {1}), write, op(O::Ret)};
        EXPECT_EQ(validate_spirv(compile(s)), "") << name;
    }
}

}  // namespace
