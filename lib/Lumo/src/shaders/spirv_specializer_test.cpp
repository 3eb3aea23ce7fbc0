/*
 * Checks the specialiser from the outside: SPIR-V text is assembled into words, `parse` analyses
 * them, `specialize` writes a patched module, and the words of that module are taken apart again.
 * A successful `parse` comes before `specialize`, and one parsed object can then serve several
 * calls with different constants. Instructions in the output are looked up by result id. Those ids
 * are read from the OpName instructions of the input, because specialising leaves ids unchanged
 * while optimising strips the names. Both calls report through their return value and stderr, so
 * small wrappers capture the two together.
 */
#include "lumo/shaders/spirv_specializer.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>
#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

namespace Lumo {
namespace {

using ::testing::HasSubstr;

// The assembler, validator and disassembler share this environment, so a module is judged by the
// rules it was assembled for.
constexpr spv_target_env kEnv = SPV_ENV_VULKAN_1_2;

// Numeric ids such as %247 keep their number, so a test can pick the ids it needs.
std::vector<uint32_t> assemble(const std::string& text) {
    spvtools::SpirvTools tools(kEnv);
    std::string messages;
    // The consumer only collects text; it reaches the test log if the expectation below fails.
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* msg) {
        messages += "line " + std::to_string(position.line) + ": " + msg + "\n";
    });
    std::vector<uint32_t> words;
    // This has to be EXPECT rather than ASSERT, because the fatal form returns without a value and
    // does not compile in a function that returns one.
    EXPECT_TRUE(tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) << messages;
    return words;
}

// Returns an empty string for a valid module and the validator's messages otherwise, so a test can
// compare with "" and see the reason when it fails.
std::string validate(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(kEnv);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* msg) {
        messages += std::string(msg) + "\n";
    });
    spvtools::ValidatorOptions options;
    options.SetScalarBlockLayout(true);
    // The "invalid" fallback covers a failure that came without a message; an empty string there
    // would read as success.
    return tools.Validate(words.data(), words.size(), options) ? "" : messages.empty() ? "invalid" : messages;
}

std::string disassemble(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(kEnv);
    std::string text;
    tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER);
    return text;
}

// Copies whole words only: the division drops one to three trailing bytes, so 4 * n + 3 bytes give
// n words.
std::vector<uint32_t> to_words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// One instruction of a module. Since the first word is kept, indices in `words` match the operand
// numbering of the format: for OpConstant, 1 is the result type, 2 the result id and 3 the first
// value word.
struct Instr {
    uint32_t opcode;
    std::vector<uint32_t> words;  // all of them, the first included
};

// Cuts a module into instructions by following the word counts. It reports no error: at a
// malformed count it stops and returns what it has, so tests that depend on the whole output also
// validate it.
std::vector<Instr> split(const std::vector<uint32_t>& words) {
    std::vector<Instr> out;
    // The first five words are the module header: magic, version, generator, id bound and schema.
    for (size_t pos = 5; pos < words.size();) {
        // The high half of an instruction's first word is its length in words, that word included.
        // A length of 0 would keep `pos` in place for ever, hence the check that follows.
        const uint32_t n = words[pos] >> 16;
        if (n == 0 || pos + n > words.size()) break;
        out.push_back(
            {words[pos] & 0xFFFF, std::vector<uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(pos),
                                                        words.begin() + static_cast<std::ptrdiff_t>(pos + n))});
        pos += n;
    }
    return out;
}

// The ids the module's OpName instructions name.
std::map<std::string, uint32_t> names(const std::vector<uint32_t>& words) {
    std::map<std::string, uint32_t> out;
    for (const Instr& in : split(words)) {
        if (in.opcode != 5) continue;
        // Word 1 is the named id and the zero-terminated string starts at word 2. Reading it as
        // plain chars relies on a little-endian host. If two ids had the same name, the later one
        // would replace the earlier.
        out[reinterpret_cast<const char*>(in.words.data() + 2)] = in.words[1];
    }
    return out;
}

// Tests pass raw opcode numbers here: 5 is OpName, 246 OpLoopMerge, 247 OpSelectionMerge and 250
// OpBranchConditional.
size_t count_opcode(const std::vector<uint32_t>& words, uint32_t opcode) {
    const auto all = split(words);
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const Instr& in) { return in.opcode == opcode; }));
}

// The instruction defining `id`, or an empty record.
Instr definition(const std::vector<uint32_t>& words, uint32_t id) {
    for (const Instr& in : split(words)) {
        bool has_result = false;
        bool has_type = false;
        spv::HasResultAndType(static_cast<spv::Op>(in.opcode), &has_result, &has_type);
        // The result id comes after the result type if there is one: word 2 for OpConstant, word 1
        // for OpLabel.
        const size_t at = has_type ? 2 : 1;
        if (has_result && in.words.size() > at && in.words[at] == id) return in;
    }
    // Opcode 0 is OpNop, which has no result id, so a found instruction cannot be mistaken for
    // this empty record. Tests read opcode 0 as "the id is no longer defined".
    return {0, {}};
}

struct Result {
    bool ok;
    std::string errors;
};

// The size goes in as bytes, not words. The capture has to be fetched after every call, because
// GoogleTest allows only one stderr capture at a time.
Result parse(SpirvSpecializer& s, const std::vector<uint32_t>& words) {
    ::testing::internal::CaptureStderr();
    const bool ok = s.parse(words.data(), words.size() * 4);
    return {ok, ::testing::internal::GetCapturedStderr()};
}

Result specialize(const SpirvSpecializer& s, const std::vector<SpecConstant>& constants, std::vector<uint8_t>& out,
                  bool optimize) {
    ::testing::internal::CaptureStderr();
    const bool ok = s.specialize(constants.data(), static_cast<uint32_t>(constants.size()), out, optimize);
    return {ok, ::testing::internal::GetCapturedStderr()};
}

// Start of the test modules. It refers to %main and %out before they exist, so a module built on
// it has to define both. It ends in the debug names, so further OpName lines can follow directly,
// then the decorations, then the types, which is the order SPIR-V asks for.
const char* const kPreamble = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpSource GLSL 450
OpName %main "main"
)";

// Types shared by the modules, plus the output variable. Decorations have to come before this
// block, which is why each text places its OpDecorate lines ahead of it.
const char* const kTypes = R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%float = OpTypeFloat 32
%ptr_out = OpTypePointer Output %float
%out = OpVariable %ptr_out Output
)";

// A selection on bit field 1..2 of SpecId 0 being 3, whose merge block also has a third
// predecessor; the merge's phi feeds a second selection on whether the value exceeds 5.
std::string selection_module() {
    // Both specialisation constants steer control flow. %other below 1 jumps straight to %skip;
    // otherwise the field taken from %mode picks %then or %else. The chosen value passes through
    // two phis, %iphi and %phi, so the last selection folds only if constants are carried through
    // phis whose other predecessors have gone.
    return std::string(kPreamble) + R"(
OpName %then "then"
OpName %else "else"
OpName %merge "merge"
OpName %skip "skip"
OpName %phi "phi"
OpName %mode "mode"
OpName %big "big"
OpName %small "small"
OpName %end "end"
OpName %fcmp "fcmp"
OpDecorate %out Location 0
OpDecorate %mode SpecId 0
OpDecorate %other SpecId 1
)" + kTypes +
           R"(
%mode = OpSpecConstant %uint 0
%other = OpSpecConstant %uint 7
%uint_1 = OpConstant %uint 1
%uint_3 = OpConstant %uint 3
%uint_5 = OpConstant %uint 5
%uint_9 = OpConstant %uint 9
%f1 = OpConstant %float 1
%f2 = OpConstant %float 2
%main = OpFunction %void None %fn
%entry = OpLabel
%bits = OpShiftRightLogical %uint %mode %uint_1
%field = OpBitwiseAnd %uint %bits %uint_3
%cond = OpIEqual %bool %field %uint_3
%early = OpULessThan %bool %other %uint_1
OpSelectionMerge %merge None
OpBranchConditional %early %skip %test
%test = OpLabel
OpSelectionMerge %inner None
OpBranchConditional %cond %then %else
%then = OpLabel
%a = OpIAdd %uint %mode %uint_1
OpBranch %inner
%else = OpLabel
OpBranch %inner
%inner = OpLabel
%iphi = OpPhi %uint %a %then %uint_9 %else
OpBranch %merge
%skip = OpLabel
OpBranch %merge
%merge = OpLabel
%phi = OpPhi %uint %iphi %inner %uint_1 %skip
%gt = OpUGreaterThan %bool %phi %uint_5
OpSelectionMerge %end None
OpBranchConditional %gt %big %small
%big = OpLabel
OpStore %out %f1
OpBranch %end
%small = OpLabel
%fcmp = OpFOrdLessThan %bool %f1 %f2
%fsel = OpSelect %float %fcmp %f1 %f2
OpStore %out %fsel
OpBranch %end
%end = OpLabel
%pf = OpConvertUToF %float %phi
OpStore %out %pf
OpReturn
OpFunctionEnd
)";
}

// A switch on SpecId 2 with cases 1, 2 and 3 and a default block of its own, so each outcome
// leaves a different label behind. No instruction uses %int_0; it gives the module an ordinary
// integer constant, which `parse` asks for when there is a switch.
std::string switch_module() {
    return std::string(kPreamble) + R"(
OpName %c1 "c1"
OpName %c2 "c2"
OpName %c3 "c3"
OpName %def "def"
OpDecorate %out Location 0
OpDecorate %sel SpecId 2
)" + kTypes +
           R"(
%sel = OpSpecConstant %int 0
%int_0 = OpConstant %int 0
%f1 = OpConstant %float 1
%f2 = OpConstant %float 2
%f3 = OpConstant %float 3
%main = OpFunction %void None %fn
%entry = OpLabel
OpSelectionMerge %end None
OpSwitch %sel %def 1 %c1 2 %c2 3 %c3
%c1 = OpLabel
OpStore %out %f1
OpBranch %end
%c2 = OpLabel
OpStore %out %f2
OpBranch %end
%c3 = OpLabel
OpStore %out %f3
OpBranch %end
%def = OpLabel
OpBranch %end
%end = OpLabel
OpReturn
OpFunctionEnd
)";
}

// Later tests validate the specialised output. Checking the inputs here means that a failure there
// points to the specialiser and not to the fixture.
TEST(SpirvSpecializer, FixturesAreValidModules) {
    EXPECT_EQ(validate(assemble(selection_module())), "");
    EXPECT_EQ(validate(assemble(switch_module())), "");
}

TEST(SpirvSpecializer, HeaderAndMalformedInstructionsAreRejectedWithAMessage) {
    const std::vector<uint32_t> base = assemble(switch_module());
    const size_t first = 5;  // OpCapability Shader, two words
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        const char* message;
    };
    // Applies one change to a fresh copy of the valid module, so each case has a single defect and
    // `base` stays intact for the next.
    auto with = [&](auto change) {
        std::vector<uint32_t> w = base;
        change(w);
        return w;
    };
    // The edits work on raw words. Setting the first instruction to 17 keeps the opcode of
    // OpCapability but leaves a length of 0. The last word is a one-word OpFunctionEnd, which the
    // patch claims is nine words long. Dropping the last three words removes OpFunctionEnd,
    // OpReturn and the id of the final OpLabel, so that label says two words where one is left.
    // OpTypeInt needs four words and gets two.
    const Case cases[] = {
        {"sixteen bytes", std::vector<uint32_t>(base.begin(), base.begin() + 4), "Not enough words in SPIR-V.\n"},
        {"magic", with([](auto& w) { w[0] = 0x03022307; }), "Invalid SPIR-V Magic Number on header.\n"},
        {"version 1.6.1", with([](auto& w) { w[1] = 0x10601; }),
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        {"word count 0", with([&](auto& w) { w[first] = 17; }),
         "SPIR-V Parsing error. Instruction at word 5 has a word count of 0.\n"},
        {"past the end", with([](auto& w) { w.back() = (9u << 16) | 56; }), "OpFunctionEnd at word"},
        {"truncated module", std::vector<uint32_t>(base.begin(), base.end() - 3), "runs past the end of the module"},
        {"fixed operands missing", with([&](auto& w) { w[first] = (2u << 16) | 21; }),
         "SPIR-V Parsing error. OpTypeInt at word 5 has fewer words than its operands.\n"},
        {"huge id bound", with([](auto& w) { w[3] = 0xFFFFFFFF; }), "Id bound 4294967295 is above the limit"},
        {"result id over the bound", with([](auto& w) { w[3] = 4; }), "SPIR-V Parsing error. Invalid Result ID: "},
        {"unknown opcode", with([&](auto& w) { w[first] = (2u << 16) | 0x7FFF; }), "Unknown is not supported yet.\n"},
    };
    for (const Case& c : cases) {
        // A new object per case keeps the outcome independent of the modules rejected before it.
        SpirvSpecializer s;
        const Result r = parse(s, c.words);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_THAT(r.errors, HasSubstr(c.message)) << c.name;
    }
    // The counterpart of the 1.6.1 case: 0x10600 is the highest version word accepted, so the
    // limit itself is inclusive.
    std::vector<uint32_t> v16 = base;
    v16[1] = 0x10600;
    SpirvSpecializer s;
    EXPECT_TRUE(parse(s, v16).ok) << "version 1.6";
}

TEST(SpirvSpecializer, UnsupportedOpcodesAreNamed) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Everything in `head` and `body` is supported, so the instruction a case adds between them is
    // the only reason for the rejection.
    const std::string head = std::string(kPreamble) + "OpDecorate %out Location 0\n" + kTypes;
    const std::string body = "%main = OpFunction %void None %fn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
    const Case cases[] = {
        {"a boolean specialisation constant", head + "%t = OpSpecConstantTrue %bool\n" + body,
         "OpSpecConstantTrue is not supported yet.\n"},
        {"line",
         std::string(kPreamble) + "%file = OpString \"a\"\nOpDecorate %out Location 0\n" + kTypes +
             "OpLine %file 1 1\n" + body,
         "OpString is not supported yet.\n"},
        {"array length", head + "%u = OpUndef %uint\n%n = OpSpecConstantOp %uint IAdd %u %u\n" + body,
         "OpSpecConstantOp is not supported yet.\n"},
    };
    // The messages are compared whole, so exactly one opcode may be reported. The "line" module
    // contains both OpString and OpLine, and only OpString, which comes first, is named.
    for (const Case& c : cases) {
        SpirvSpecializer s;
        const Result r = parse(s, assemble(c.text));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.errors, c.message) << c.name;
    }
    // OpLine alone, without OpString: the assembler wants a string id, so patch one in by hand.
    std::vector<uint32_t> w = assemble(head + body);
    // The last word is the one-word OpFunctionEnd, so inserting before it puts the four-word
    // OpLine inside the function. OpLine defines no id, so the id bound in the header can stay as
    // it is.
    w.insert(w.end() - 1, {(4u << 16) | 8, 1, 1, 1});
    SpirvSpecializer s;
    EXPECT_EQ(parse(s, w).errors, "OpLine is not supported yet.\n");
}

TEST(SpirvSpecializer, SwitchNeedsAnIntegerConstantAndTakesTheFirstOfAnyWidth) {
    const std::string head = std::string(kPreamble) + "OpDecorate %out Location 0\n" + kTypes;
    const std::string body = R"(
%main = OpFunction %void None %fn
%entry = OpLabel
OpSelectionMerge %end None
OpSwitch %u %end
%end = OpLabel
OpReturn
OpFunctionEnd
)";
    SpirvSpecializer s;
    // %u is undefined rather than constant, so this module has a switch but no integer constant at
    // all.
    const Result none = parse(s, assemble(head + "%u = OpUndef %uint\n" + body));
    EXPECT_FALSE(none.ok);
    EXPECT_THAT(none.errors, HasSubstr("Unable to find an OpConstantInt to use as replacement for switches."));

    const std::vector<uint32_t> w = assemble(std::string(kPreamble) + "OpCapability Int64\nOpName %wide \"wide\"\n" +
                                             "OpDecorate %out Location 0\n" + kTypes +
                                             "%ulong = OpTypeInt 64 0\n%wide = OpConstant %ulong 5\n"
                                             "%narrow = OpConstant %uint 6\n%u = OpUndef %uint\n" +
                                             body);
    // The same object has just rejected a module; a later `parse` must not be affected by that.
    ASSERT_TRUE(parse(s, w).ok);
    // `switchConstant` is a result id, not an index into `instructions`. The 64-bit constant is
    // declared before the 32-bit one and wins although the selector has 32 bits.
    EXPECT_EQ(s.switchConstant, names(w).at("wide"));
}

// Builds a counting loop. With `carried` set, the phi %i takes %next, which is itself computed
// from %i, so the two values depend on each other. Without it, the phi takes a constant on the
// back edge and the blocks stay the same.
std::string loop_module(bool carried) {
    return std::string(kPreamble) + "OpDecorate %out Location 0\n" + kTypes + R"(
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
%uint_4 = OpConstant %uint 4
%main = OpFunction %void None %fn
%entry = OpLabel
OpBranch %head
%head = OpLabel
%i = OpPhi %uint %uint_0 %entry )" +
           (carried ? "%next" : "%uint_1") + R"( %cont
%go = OpULessThan %bool %i %uint_4
OpLoopMerge %exit %cont None
OpBranchConditional %go %body %exit
%body = OpLabel
OpBranch %cont
%cont = OpLabel
%next = OpIAdd %uint %i %uint_1
OpBranch %head
%exit = OpLabel
OpReturn
OpFunctionEnd
)";
}

TEST(SpirvSpecializer, LoopCarriedValuesFormACycleAndAreRejected) {
    SpirvSpecializer s;
    const Result carried = parse(s, assemble(loop_module(true)));
    EXPECT_FALSE(carried.ok);
    EXPECT_EQ(carried.errors,
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
              "(possibly from loop operations).\n");
    // The jump back to the loop header is still there, so a loop as such is accepted; only the
    // value that feeds itself is refused.
    EXPECT_TRUE(parse(s, assemble(loop_module(false))).ok);
}

TEST(SpirvSpecializer, AnalysisRecordsSpecIdsDegreesAndLevels) {
    std::string text = selection_module();
    // A second SpecId 0 on another constant: the later decoration wins.
    text.replace(text.find("OpDecorate %other SpecId 1"), 26, "OpDecorate %other SpecId 0");
    const std::vector<uint32_t> w = assemble(text);
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    // `specIds` is indexed by the SpecId number. With both decorations on 0, one entry is enough.
    ASSERT_EQ(s.specIds.size(), 1u);
    // `constantInstruction` is an index into `instructions`, whose `wordIndex` gives the position
    // in the module; two words further on is the result id. The default value 7 then tells %other
    // from %mode, whose default is 0.
    const uint32_t other_id = w[s.instructions[s.specIds[0].constantInstruction].wordIndex + 2];
    EXPECT_EQ(definition(w, other_id).words.at(3), 7u) << "SpecId 0 names %other";

    // Instructions without incoming edges (capabilities, names, the void type) come first, level 0,
    // in module order; everything else follows.
    std::vector<uint32_t> roots;
    // `inDegree` runs parallel to `instructions`, so one index serves both.
    for (uint32_t i = 0; i < s.instructions.size(); ++i) {
        if (s.inDegree[i] == 0) roots.push_back(i);
    }
    ASSERT_GE(s.order.size(), roots.size());
    EXPECT_EQ(std::vector<uint32_t>(s.order.begin(), s.order.begin() + static_cast<std::ptrdiff_t>(roots.size())),
              roots);
    // An instruction on a cycle could not be placed, so equal sizes mean that the sort reached all
    // of them.
    EXPECT_EQ(s.order.size(), s.instructions.size());

    // %merge's OpLabel is named by two branches and one merge instruction.
    const uint32_t merge = s.results[names(w).at("merge")];
    // `results` maps a result id to the index of its defining instruction. The edges run from the
    // branch to the label it names, so a label is ordered after the instructions that jump to it.
    EXPECT_EQ(s.inDegree[merge], 3u);
}

TEST(SpirvSpecializer, WithoutConstantsOrOptimisationTheModuleIsCopied) {
    const std::vector<uint32_t> w = assemble(selection_module());
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    // The stale bytes show that the output is replaced and not appended to; if they survived,
    // every word would be shifted by three bytes.
    std::vector<uint8_t> out(3, 0xAB);
    ASSERT_TRUE(specialize(s, {}, out, false).ok);
    EXPECT_EQ(to_words(out), w);
}

TEST(SpirvSpecializer, PatchingAloneWritesTheValuesAndDropsTheSpecIds) {
    const std::vector<uint32_t> w = assemble(selection_module());
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    std::vector<uint8_t> out;
    // SpecId 3 is not declared and is ignored.
    ASSERT_TRUE(specialize(s, {{0, {6}}, {3, {1, 2}}}, out, false).ok);
    const std::vector<uint32_t> o = to_words(out);
    // The name is looked up in the input and the definition in the output, which works because ids
    // are not renumbered.
    const Instr mode = definition(o, names(w).at("mode"));
    // OpSpecConstant (50) has become a plain OpConstant (43) of the same length, with the new
    // value in word 3.
    EXPECT_EQ(mode.opcode, 43u);
    EXPECT_EQ(mode.words.at(3), 6u);
    EXPECT_EQ(count_opcode(o, 5), count_opcode(w, 5)) << "names stay";
    EXPECT_EQ(count_opcode(o, 250), 3u) << "nothing folded";
    EXPECT_EQ(disassemble(o).find("SpecId 0"), std::string::npos);
    // No value was given for SpecId 1, so its decoration stays and it can still be specialised
    // later.
    EXPECT_NE(disassemble(o).find("SpecId 1"), std::string::npos);
    EXPECT_EQ(validate(o), "");
}

TEST(SpirvSpecializer, BadConstantsFailWithTheirMessage) {
    const std::vector<uint32_t> w = assemble(selection_module());
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    std::vector<uint8_t> out;
    // SpecId 1 is a 32-bit uint and takes one word; two are passed.
    const Result two = specialize(s, {{1, {1, 2}}}, out, true);
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(two.errors,
              "Optimization error. Value count for specialization constant 1 differs from the expected size.\n");
    // The first entry already turns the constant into an OpConstant, opcode 43, so the second no
    // longer finds an OpSpecConstant to patch.
    const Result twice = specialize(s, {{0, {1}}, {0, {2}}}, out, true);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.errors, "Optimization error. Can't patch opCode 43.\n");
    EXPECT_TRUE(out.empty()) << "a failed call leaves no module behind";
}

TEST(SpirvSpecializer, ConstantSelectionsBecomeBranchesAndDeadBlocksGo) {
    const std::vector<uint32_t> w = assemble(selection_module());
    // The names have to come from the input, because the optimised output contains no OpName.
    const auto n = names(w);
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t other;
        std::vector<const char*> kept;
        std::vector<const char*> gone;
        size_t conditionalBranches;
    };
    // mode 6: (6 >> 1) & 3 = 3 takes "then", phi = 6 + 1 = 7 > 5 takes "big".
    // mode 2: (2 >> 1) & 3 = 1 takes "else", phi = 9 > 5 takes "big".
    // other 0 < 1 takes "skip", phi = 1 takes "small", whose float compare does not fold.
    const Case cases[] = {
        {"then", 6, 7, {"then", "merge", "big"}, {"else", "skip", "small", "fcmp"}, 0},
        {"else", 2, 7, {"else", "merge", "big"}, {"then", "skip", "small"}, 0},
        {"skip", 6, 0, {"skip", "merge", "small", "fcmp"}, {"then", "else", "big"}, 0},
    };
    // All cases run on the one parsed module, so a call may not leave changes in it that the next
    // would see.
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        const Result r = specialize(s, {{0, {c.mode}}, {1, {c.other}}}, out, true);
        ASSERT_TRUE(r.ok) << c.name << r.errors;
        const std::vector<uint32_t> o = to_words(out);
        EXPECT_EQ(validate(o), "") << c.name << "\n" << disassemble(o);
        for (const char* k : c.kept) EXPECT_NE(definition(o, n.at(k)).opcode, 0u) << c.name << " keeps " << k;
        for (const char* g : c.gone) EXPECT_EQ(definition(o, n.at(g)).opcode, 0u) << c.name << " drops " << g;
        EXPECT_EQ(count_opcode(o, 250), c.conditionalBranches) << c.name;
        EXPECT_EQ(count_opcode(o, 247), 0u) << c.name << ": every selection merge went with its branch";
        EXPECT_EQ(count_opcode(o, 5), 0u) << c.name << ": names are stripped";
        const Instr phi = definition(o, n.at("phi"));
        // Five words are the first word, the type, the result id and one value with its
        // predecessor. The phi started with seven, and the pair of the removed predecessor is
        // gone.
        EXPECT_EQ(phi.words.size(), 5u) << c.name << ": the phi keeps the surviving pair";
    }
}

TEST(SpirvSpecializer, ConstantSwitchBecomesACaselessSwitchOnTheReplacementConstant) {
    const std::vector<uint32_t> w = assemble(switch_module());
    const auto n = names(w);
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    std::vector<uint8_t> out;
    ASSERT_TRUE(specialize(s, {{2, {2}}}, out, true).ok);
    const std::vector<uint32_t> o = to_words(out);
    EXPECT_EQ(validate(o), "") << disassemble(o);
    const auto all = split(o);
    const auto sw = std::find_if(all.begin(), all.end(), [](const Instr& in) { return in.opcode == 251; });
    ASSERT_NE(sw, all.end());
    // 0x000300FB is a length of 3 and opcode 251: a switch with a selector and a default target
    // but no case pairs. The block chosen by value 2 has become the default, so the selector's
    // value no longer matters.
    EXPECT_EQ(sw->words, (std::vector<uint32_t>{0x000300FB, s.switchConstant, n.at("c2")}));
    for (const char* gone : {"c1", "c3", "def"}) EXPECT_EQ(definition(o, n.at(gone)).opcode, 0u) << gone;

    // No case matches: the default is the target.
    ASSERT_TRUE(specialize(s, {{2, {9}}}, out, true).ok);
    const std::vector<uint32_t> d = to_words(out);
    EXPECT_EQ(validate(d), "") << disassemble(d);
    EXPECT_NE(definition(d, n.at("def")).opcode, 0u);
    EXPECT_EQ(definition(d, n.at("c2")).opcode, 0u);
}

// A loop header's OpLoopMerge whose merge label is id 247 puts the word 247 three words before the
// branch; only a whole OpSelectionMerge there may be taken for the branch's merge.
TEST(SpirvSpecializer, AMergeLabelNumbered247IsNotTakenForASelectionMerge) {
    // OpLoopMerge has four words, so its merge label lies three words before the following branch,
    // where an OpSelectionMerge would begin. The label word is 0x000000F7 and a real
    // OpSelectionMerge starts with 0x000300F7: the low halves agree and only the length tells them
    // apart. Assembling with numeric ids preserved is what gives the label this number.
    const std::string text = std::string(kPreamble) + "OpDecorate %out Location 0\nOpDecorate %k SpecId 0\n" + kTypes +
                             R"(
%k = OpSpecConstant %uint 1
%uint_0 = OpConstant %uint 0
%main = OpFunction %void None %fn
%entry = OpLabel
OpBranch %head
%head = OpLabel
%go = OpINotEqual %bool %k %uint_0
OpLoopMerge %247 %cont None
OpBranchConditional %go %247 %body
%body = OpLabel
OpBranch %cont
%cont = OpLabel
OpBranch %head
%247 = OpLabel
OpReturn
OpFunctionEnd
)";
    const std::vector<uint32_t> w = assemble(text);
    ASSERT_EQ(validate(w), "");
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    std::vector<uint8_t> out;
    // With %k = 1 the condition is true and the loop is left at once, so the branch does fold and
    // the words before it are examined.
    ASSERT_TRUE(specialize(s, {{0, {1}}}, out, true).ok);
    const std::vector<uint32_t> o = to_words(out);
    // Removing three words here would cut into the OpLoopMerge and leave only its first word.
    EXPECT_EQ(count_opcode(o, 246), 1u) << "the loop merge stays whole\n" << disassemble(o);
    EXPECT_EQ(validate(o), "") << disassemble(o);
}

TEST(SpirvSpecializer, IntegerFoldingFollowsTheOperationTable) {
    struct Case {
        const char* op;
        const char* type;  // result type
        uint32_t a;
        uint32_t b;
        // When false, the operation must stay in the module, and `expected` plays no part in the
        // check.
        bool folds;
        uint32_t expected;
    };
    // Arithmetic wraps at 32 bits: 0x10000 * 0x10001 is 0x100010000, of which 0x10000 remains.
    // Shift amounts count modulo 32, so 33 shifts by 1 and 32 by 0. The signed and unsigned rows
    // use the same bits to show that the opcode decides the reading: 0xFFFFFFFF is below 0 as -1
    // but not as an unsigned number.
    const Case cases[] = {
        {"OpIAdd", "%uint", 0xFFFFFFFF, 2, true, 1},
        {"OpISub", "%uint", 1, 2, true, 0xFFFFFFFF},
        {"OpIMul", "%uint", 0x10000, 0x10001, true, 0x10000},
        {"OpUDiv", "%uint", 0xFFFFFFFE, 2, true, 0x7FFFFFFF},
        {"OpSDiv", "%uint", 0xFFFFFFFA, 4, true, 0xFFFFFFFF},  // -6 / 4 = -1, truncated
        {"OpUDiv", "%uint", 7, 0, false, 0},
        {"OpSDiv", "%uint", 7, 0, false, 0},
        {"OpSDiv", "%uint", 0x80000000, 0xFFFFFFFF, false, 0},  // INT_MIN / -1 does not fit
        {"OpShiftRightArithmetic", "%uint", 0x80000000, 33, true, 0xC0000000},
        {"OpShiftLeftLogical", "%uint", 3, 32, true, 3},
        {"OpSLessThan", "%bool", 0xFFFFFFFF, 0, true, 1},
        {"OpULessThan", "%bool", 0xFFFFFFFF, 0, true, 0},
        {"OpSGreaterThanEqual", "%bool", 0, 0x80000000, true, 1},
        {"OpBitwiseXor", "%uint", 0xF0F0, 0x0FF0, true, 0xFF00},
    };
    for (const Case& c : cases) {
        // The result is compared with the expected value in a selection; the right block survives
        // only when the value folded to the expected one.
        const bool is_bool = std::string(c.type) == "%bool";
        // OpIEqual takes integers only, so a boolean result is compared with a boolean constant
        // through OpLogicalEqual.
        const std::string compare =
            is_bool ? std::string("%eq = OpLogicalEqual %bool %r ") + (c.expected ? "%true" : "%false") + "\n"
                    : "%eq = OpIEqual %bool %r %want\n";
        // Both operands default to 0, so the expected results depend on the patched values being
        // used for folding.
        const std::string text = std::string(kPreamble) +
                                 "OpName %yes \"yes\"\nOpName %no \"no\"\nOpDecorate %out Location 0\n"
                                 "OpDecorate %a SpecId 0\nOpDecorate %b SpecId 1\n" +
                                 kTypes + "%a = OpSpecConstant %uint 0\n%b = OpSpecConstant %uint 0\n" +
                                 "%want = OpConstant %uint " + std::to_string(c.expected) +
                                 "\n%true = OpConstantTrue %bool\n%false = OpConstantFalse %bool\n"
                                 "%f1 = OpConstant %float 1\n"
                                 "%main = OpFunction %void None %fn\n%entry = OpLabel\n"
                                 "%r = " +
                                 c.op + " " + c.type + " %a %b\n" + compare +
                                 "OpSelectionMerge %end None\nOpBranchConditional %eq %yes %no\n"
                                 "%yes = OpLabel\nOpStore %out %f1\nOpBranch %end\n"
                                 "%no = OpLabel\nOpBranch %end\n%end = OpLabel\nOpReturn\nOpFunctionEnd\n";
        const std::vector<uint32_t> w = assemble(text);
        const auto n = names(w);
        SpirvSpecializer s;
        ASSERT_TRUE(parse(s, w).ok) << c.op;
        std::vector<uint8_t> out;
        ASSERT_TRUE(specialize(s, {{0, {c.a}}, {1, {c.b}}}, out, true).ok) << c.op;
        const std::vector<uint32_t> o = to_words(out);
        EXPECT_EQ(validate(o), "") << c.op << "\n" << disassemble(o);
        const std::string label = std::string(c.op) + " " + std::to_string(c.a) + ", " + std::to_string(c.b);
        if (c.folds) {
            EXPECT_NE(definition(o, n.at("yes")).opcode, 0u) << label;
            EXPECT_EQ(definition(o, n.at("no")).opcode, 0u) << label;
        } else {
            // The module has a single conditional branch. It survives because its condition
            // depends on the unfolded result, and the call still succeeds: an operation that
            // cannot be folded is not an error.
            EXPECT_EQ(count_opcode(o, 250), 1u) << label << ": left for the GPU";
        }
    }
}

TEST(SpirvSpecializer, RepeatedCallsOnOneThreadGiveTheSameBytes) {
    const std::vector<uint32_t> w = assemble(selection_module());
    SpirvSpecializer s;
    ASSERT_TRUE(parse(s, w).ok);
    std::vector<uint8_t> first;
    std::vector<uint8_t> again;
    ASSERT_TRUE(specialize(s, {{0, {6}}, {1, {7}}}, first, true).ok);
    // A second call on the same thread reuses the working state and gives the same bytes.
    ASSERT_TRUE(specialize(s, {{0, {2}}, {1, {7}}}, again, true).ok);
    // The call in between took the other branch with mode 2, so anything it left in the working
    // state would show up here. This call also overwrites `again`, which held that other module.
    ASSERT_TRUE(specialize(s, {{0, {6}}, {1, {7}}}, again, true).ok);
    EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace Lumo
