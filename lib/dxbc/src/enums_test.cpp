/*
 * Checks that streaming the decoder's enums gives a qualified name for a known value and the bare
 * number for an unknown one. Raw integers are cast to an enum, printed through its stream operator
 * and compared as text, so values without an enumerator can be tested too. One test samples the
 * edges of each enum's named range, and the other walks the whole run of named opcodes.
 */
#include "dxbc/enums.hpp"

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Goes through operator<< rather than a helper of the enum, so the streaming overload itself is
// under test.
template <typename Enum>
std::string printed(Enum value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The 64-bit parameter takes 0xFFFFFFFF without narrowing at the call; the cast then reduces it to
// the enum's own width.
template <typename Enum>
Enum code(int64_t value) {
    return static_cast<Enum>(value);
}

TEST(DxbcEnums, NamedValuesPrintTheirNamesAndOthersTheirNumbers) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Rows come in pairs around a boundary: opcode 206 is the last with a name and 207 prints as a
    // number. DxbcSystemValue has a gap, so 22 and 64 are named while 23 is not. The "-1" row pins
    // that an unnamed opcode prints as a signed 32-bit number.
    const Case cases[] = {
        {printed(code<DxbcOpcode>(0)), "DxbcOpcode::Add"},
        {printed(code<DxbcOpcode>(53)), "DxbcOpcode::CustomData"},
        {printed(code<DxbcOpcode>(206)), "DxbcOpcode::DclGsInstanceCount"},
        {printed(code<DxbcOpcode>(207)), "207"},
        {printed(code<DxbcOpcode>(210)), "210"},
        {printed(code<DxbcOpcode>(234)), "234"},
        {printed(code<DxbcOpcode>(0xFFFFFFFF)), "-1"},
        {printed(code<DxbcExtOpcode>(1)), "DxbcExtOpcode::SampleControls"},
        {printed(code<DxbcExtOpcode>(3)), "DxbcExtOpcode::ResourceReturnType"},
        {printed(code<DxbcExtOpcode>(4)), "4"},
        {printed(code<DxbcOperandType>(0)), "DxbcOperandType::Temp"},
        {printed(code<DxbcOperandType>(40)), "DxbcOperandType::CycleCounter"},
        {printed(code<DxbcOperandType>(41)), "41"},
        {printed(code<DxbcOperandExt>(1)), "DxbcOperandExt::OperandModifier"},
        {printed(code<DxbcOperandExt>(0)), "0"},
        {printed(code<DxbcOperandIndexRepresentation>(3)), "DxbcOperandIndexRepresentation::Imm32Relative"},
        {printed(code<DxbcOperandIndexRepresentation>(5)), "5"},
        {printed(code<DxbcResourceDim>(12)), "DxbcResourceDim::StructuredBuffer"},
        {printed(code<DxbcResourceDim>(13)), "13"},
        {printed(code<DxbcResourceReturnType>(0)), "0"},
        {printed(code<DxbcResourceReturnType>(9)), "DxbcResourceReturnType::Unused"},
        {printed(code<DxbcSystemValue>(1)), "DxbcSystemValue::Position"},
        {printed(code<DxbcSystemValue>(22)), "DxbcSystemValue::FinalLineDensityTessFactor"},
        {printed(code<DxbcSystemValue>(23)), "23"},
        {printed(code<DxbcSystemValue>(64)), "DxbcSystemValue::Target"},
        {printed(code<DxbcSystemValue>(68)), "DxbcSystemValue::DepthLe"},
        {printed(code<DxbcProgramType>(5)), "DxbcProgramType::ComputeShader"},
        {printed(code<DxbcProgramType>(0xFFFF)), "65535"},
        {printed(code<DxbcCustomDataClass>(3)), "DxbcCustomDataClass::ImmConstBuf"},
        {printed(code<DxbcCustomDataClass>(4)), "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(DxbcEnums, EveryOpcodeUpTo206HasItsOwnName) {
    // A doubled or shifted entry in the opcode list would print a neighbour's name.
    std::set<std::string> names;
    // The bound is inclusive, so 0 to 206 gives 207 opcodes, the size expected of the set below.
    for (uint32_t op = 0; op <= 206; ++op) {
        const std::string text = printed(code<DxbcOpcode>(op));
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test; an opcode printed as a bare number fails it.
        EXPECT_EQ(text.rfind("DxbcOpcode::", 0), 0u) << op;
        names.insert(text);
    }
    EXPECT_EQ(names.size(), 207u);
    // Distinct names alone would still pass if two entries were swapped, so these lines tie two
    // names to their numbers.
    EXPECT_EQ(printed(DxbcOpcode::Mov), "DxbcOpcode::Mov");
    EXPECT_EQ(static_cast<uint32_t>(DxbcOpcode::Mov), 54u);
    EXPECT_EQ(static_cast<uint32_t>(DxbcOpcode::Sync), 190u);
}

}  // namespace
