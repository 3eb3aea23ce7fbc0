/*
 * Encodes signature elements with the assembler's signature_chunk(), parses them back through
 * parse(), and compares fields and look-up results. The tests cover the element layouts chosen by
 * the tag, the component types, and the rules for matching names, streams and registers.
 */
#include "dxbc/signature.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/testing/assembler.hpp"

namespace {

using namespace dxbc_testing;

// The chunk bytes live only until the return. That is enough, because a signature keeps copies of
// its names and fields and no pointer into the data. The tag must have at least four characters
// for the copy.
DxbcSignature parse(const std::string& tag, const std::vector<SignatureElement>& elements) {
    const std::vector<uint8_t> data = signature_chunk(tag, elements);
    DxbcTag dxbcTag;
    std::memcpy(dxbcTag.chars, tag.data(), sizeof dxbcTag.chars);
    return DxbcSignature(DxbcReader(data.data(), data.size()), dxbcTag);
}

TEST(DxbcSignature, ReadsEveryLayoutWithItsFields) {
    // name, index, system value, component type, register, masks (component 0x3, rw 0x1, junk elsewhere), stream
    const SignatureElement element{"TEXCOORD", 2, 1, 2, 7, 0xFFFFF1F3, 1};
    struct Case {
        const char* tag;
        uint32_t stream;  // what the layout keeps of the stream field
    };
    // Layouts without a stream field must report 0 although the element asks for stream 1.
    const Case cases[] = {{"ISGN", 0}, {"OSGN", 0}, {"PCSG", 0}, {"OSG5", 1}, {"ISG1", 1}, {"OSG1", 1}, {"PSG1", 1}};
    for (const Case& c : cases) {
        // The second element starts where the first one ends, so its name and system value come
        // out wrong if the element size of a layout is off by a word.
        const DxbcSignature signature = parse(c.tag, {element, {"SV_Target", 0, 64, 3, 0, 0xF}});
        ASSERT_EQ(signature.elements().size(), 2u) << c.tag;
        const DxbcSignatureElement& e = signature.elements()[0];
        EXPECT_EQ(e.semanticName, "TEXCOORD") << c.tag;
        EXPECT_EQ(e.semanticIndex, 2u) << c.tag;
        EXPECT_EQ(e.systemValue, DxbcSystemValue::Position) << c.tag;
        EXPECT_EQ(e.componentType, DxbcValueType::S32) << c.tag;
        EXPECT_EQ(e.registerId, 7u) << c.tag;
        // Of 0xFFFFF1F3 the lowest four bits give 0x3 and bits 8-11 give 0x1; the set bits around
        // them must not show up.
        EXPECT_EQ(e.componentMask, 0x3) << c.tag;
        EXPECT_EQ(e.rwMask, 0x1) << c.tag;
        EXPECT_EQ(e.streamId, c.stream) << c.tag;
        EXPECT_EQ(signature.elements()[1].semanticName, "SV_Target") << c.tag;
        EXPECT_EQ(signature.elements()[1].systemValue, DxbcSystemValue::Target) << c.tag;
    }
}

TEST(DxbcSignature, MapsComponentTypes) {
    const DxbcSignature signature = parse("ISGN", {{"A", 0, 0, 0}, {"B", 0, 0, 1}, {"C", 0, 0, 2}, {"D", 0, 0, 3}});
    const DxbcValueType expected[] = {DxbcValueType::U32, DxbcValueType::U32, DxbcValueType::S32, DxbcValueType::F32};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(signature.elements()[i].componentType, expected[i]) << i;
}

TEST(DxbcSignature, AnEmptySignatureFindsNothing) {
    const DxbcSignature signature = parse("OSGN", {});
    EXPECT_EQ(signature.registerCount(), 0u);
    EXPECT_EQ(signature.registerMask(0), 0);
    EXPECT_EQ(signature.findByRegister(0), nullptr);
    EXPECT_EQ(signature.findBySemantic("", 0, 0), nullptr);
}

TEST(DxbcSignature, LookupsTakeTheFirstMatchAndMasksCombine) {
    const DxbcSignature signature = parse("OSG5", {
                                                      {"COLOR", 0, 0, 3, 2, 0x3, 0},
                                                      {"COLOR", 1, 0, 3, 2, 0xC, 0},
                                                      {"POSITION", 0, 0, 3, 4, 0xF, 1},
                                                      {"Position", 0, 0, 3, 5, 0xF, 0},
                                                      {"", 0, 0, 3, 6, 0x1, 0},
                                                  });
    // The two COLOR elements share register 2, and 0x3 | 0xC is 0xF.
    EXPECT_EQ(signature.registerMask(2), 0xF);
    EXPECT_EQ(signature.findByRegister(2), &signature.elements()[0]);
    // One more than the highest register, 6; the gaps at registers 0, 1 and 3 do not matter.
    EXPECT_EQ(signature.registerCount(), 7u);

    struct Case {
        const char* name;
        uint32_t index;
        uint32_t stream;
        int expected;  // element index, -1 for none
    };
    // "position" appears twice, and the stream picks the element: stream 0 skips element 2 and
    // finds element 3. "positio" and "positionx" show that neither a prefix nor a longer name
    // matches.
    const Case cases[] = {
        {"color", 1, 0, 1},      {"position", 0, 0, 3}, {"position", 0, 1, 2}, {"positio", 0, 0, -1},
        {"positionx", 0, 0, -1}, {"", 0, 0, 4},         {"COLOR", 2, 0, -1},
    };
    for (const Case& c : cases) {
        const DxbcSignatureElement* found = signature.findBySemantic(c.name, c.index, c.stream);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            // Comparing addresses proves which element was found, where equal contents would not.
            EXPECT_EQ(found, &signature.elements()[static_cast<size_t>(c.expected)]) << c.name;
        }
    }
}

TEST(DxbcSignature, OnlyAsciiLettersFoldInNames) {
    // '[' (0x5B) and '{' (0x7B) differ by the case bit but are not letters.
    const DxbcSignature signature = parse("ISGN", {{"A[", 0, 0, 3, 0}});
    EXPECT_NE(signature.findBySemantic("a[", 0, 0), nullptr);
    // Folding by simply setting bit 0x20 would turn '[' into '{' and wrongly match here.
    EXPECT_EQ(signature.findBySemantic("a{", 0, 0), nullptr);
}

}  // namespace
