/*
 * Checks the inspector's text functions against exact strings. For the combiner, a helper for each
 * equation packs four chosen codes into a pair of combine words, the formula function unpacks them
 * again, and the text must name every input with its code. The bit positions are written out here
 * a second time, so a mistake on either side shows up as a wrong code.
 */
#include "lumo/inspector/debugger_text.hpp"

#include <string>

#include <gtest/gtest.h>

#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// The set-combine words with one equation's four fields placed; every other bit is set, so that a field
// read from the wrong place shows.
struct Combine {
    // The fields used here end at bit 23 of word 0, so its top eight bits stay clear.
    uint32_t words[2] = {0x00FFFFFF, 0xFFFFFFFF};
    // Clears the field before writing it, since it starts as all ones. Placing 1 at bit 20 with
    // width 4 uses the mask 0x00F00000 and turns 0x00FFFFFF into 0x001FFFFF. The code must fit the
    // width, or it would spill into the neighbouring field.
    void place(int word, uint32_t low, uint32_t width, uint32_t code) {
        const uint32_t mask = ((1u << width) - 1) << low;
        words[word] = (words[word] & ~mask) | (code << low);
    }
};

// Fields of the first colour cycle: A and C in word 0, B and D in word 1, with widths 4, 5, 4 and
// 3.
Combine colorCycle0(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Combine m;
    m.place(0, 20, 4, a);
    m.place(1, 28, 4, b);
    m.place(0, 15, 5, c);
    m.place(1, 15, 3, d);
    return m;
}

// The second colour cycle keeps the same widths and the same split between the words, but at lower
// positions.
Combine colorCycle1(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Combine m;
    m.place(0, 5, 4, a);
    m.place(1, 24, 4, b);
    m.place(0, 0, 5, c);
    m.place(1, 6, 3, d);
    return m;
}

Combine alphaCycle0(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Combine m;
    m.place(0, 12, 3, a);
    m.place(1, 12, 3, b);
    m.place(0, 9, 3, c);
    m.place(1, 9, 3, d);
    return m;
}

// The one equation whose fields all sit in word 1; word 0 keeps its filler, so a read from there
// would give code 7.
Combine alphaCycle1(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Combine m;
    m.place(1, 21, 3, a);
    m.place(1, 3, 3, b);
    m.place(1, 18, 3, c);
    m.place(1, 0, 3, d);
    return m;
}

TEST(DebuggerText, CombinerEquationsNameEachInputWithItsRawCode) {
    struct Case {
        const char* name;
        Combine combine;
        bool alpha;
        bool secondCycle;
        const char* text;
    };
    // The cases concentrate on codes whose meaning depends on the slot. Code 6, for example, is
    // one in A and D, the key centre in B and the key scale in C, and code 7 is noise, K4 or zero
    // in A, B and D.
    const Case cases[] = {
        {"texel times shade", colorCycle0(1, 15, 4, 7), false, false,
         "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)"},
        {"the codes above 5 of A, B and D", colorCycle0(6, 6, 0, 6), false, false,
         "(C_ONE(6) - C_KEY_CENTER(6)) * C_COMBINED(0) + C_ONE(6)"},
        {"noise and K4", colorCycle0(7, 7, 5, 5), false, false,
         "(C_NOISE(7) - C_K4(7)) * C_ENVIRONMENT(5) + C_ENVIRONMENT(5)"},
        {"A beyond 7 is zero", colorCycle0(8, 3, 2, 1), false, false,
         "(C_ZERO(8) - C_PRIMITIVE(3)) * C_TEXEL1(2) + C_TEXEL0(1)"},
        {"C's alphas and fractions", colorCycle0(0, 0, 6, 0), false, false,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_KEY_SCALE(6) + C_COMBINED(0)"},
        {"C 13 is the LOD fraction", colorCycle0(0, 0, 13, 0), false, false,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_LOD_FRACTION(13) + C_COMBINED(0)"},
        {"C 15 is K5", colorCycle0(0, 0, 15, 0), false, false,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_K5(15) + C_COMBINED(0)"},
        {"C 20 is zero", colorCycle0(0, 0, 20, 0), false, false,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(20) + C_COMBINED(0)"},
        {"colour cycle 1 takes A and C from word 0; C 9 is texel 1 alpha", colorCycle1(1, 2, 9, 3), false, true,
         "(C_TEXEL0(1) - C_TEXEL1(2)) * C_TEXEL1_ALPHA(9) + C_PRIMITIVE(3)"},
        {"alpha zeros and shade", alphaCycle0(7, 7, 7, 4), true, false,
         "(A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_SHADE(4)"},
        {"alpha C has its own 0 and 6", alphaCycle0(6, 0, 0, 6), true, false,
         "(A_ONE(6) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_ONE(6)"},
        {"alpha C 6", alphaCycle0(1, 2, 6, 5), true, false,
         "(A_TEXEL0(1) - A_TEXEL1(2)) * A_PRIM_LOD_FRAC(6) + A_ENVIRONMENT(5)"},
        {"alpha cycle 1 takes every field from word 1", alphaCycle1(3, 4, 1, 2), true, true,
         "(A_PRIMITIVE(3) - A_SHADE(4)) * A_TEXEL0(1) + A_TEXEL1(2)"},
    };
    for (const Case& c : cases) {
        // The decoder is told the cycle separately, so each case must pair its packing helper with
        // the matching secondCycle flag.
        const std::string text = c.alpha ? alphaCombinerFormula(c.combine.words, c.secondCycle)
                                         : colorCombinerFormula(c.combine.words, c.secondCycle);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(DebuggerText, InputNamesFollowTheTableAndEndInUnknown) {
    EXPECT_EQ(combinerInputName(0), "C_COMBINED");
    // Going through the enum ties the name table to the enum's order: an entry added to just one
    // of them moves these names.
    EXPECT_EQ(combinerInputName(static_cast<uint32_t>(CombinerInput::PrimLODFrac)), "C_PRIM_LOD_FRAC");
    EXPECT_EQ(combinerInputName(static_cast<uint32_t>(CombinerInput::K5)), "C_K5");
    // 20 is the last index with a name. 21 is the first past the end, and the largest 32-bit value
    // shows that the check does not wrap.
    EXPECT_EQ(combinerInputName(20), "C_ZERO");
    EXPECT_EQ(combinerInputName(21), "C_UNKNOWN");
    EXPECT_EQ(combinerInputName(0xFFFFFFFF), "C_UNKNOWN");
}

TEST(DebuggerText, PairAndProjectionLabels) {
    Workload workload;
    workload.begin(0);
    workload.addFramebufferPair(0x80000, 0, 2, 320, 0);
    // The reference stays valid because no further pair is added to the vector after this.
    FramebufferPair& pair = workload.fbPairs[0];
    const ProjectionType types[] = {ProjectionType::Perspective, ProjectionType::Orthographic,
                                    ProjectionType::Rectangle,   ProjectionType::Triangle,
                                    ProjectionType::None,        static_cast<ProjectionType>(9)};
    // Projections are appended in this order, so index i has types[i]. The last two have no name
    // of their own and check the fallback, once with an enum value and once with a number outside
    // the named types.
    for (ProjectionType type : types) pair.addProjection(0, type);
    const char* expected[] = {"Perspective #0", "Orthographic #1", "Rectangle #2",
                              "Triangle #3",    "Unknown #4",      "Unknown #5"};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(projectionLabel(workload, 0, i), expected[i]);
    EXPECT_EQ(framebufferPairLabel(0), "Framebuffers #0");
    EXPECT_EQ(framebufferPairLabel(12), "Framebuffers #12");
}

}  // namespace
}  // namespace Lumo
