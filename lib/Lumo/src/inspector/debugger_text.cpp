/*
 * Turns inspector data into text: labels for framebuffer pairs and projections, and the colour
 * combiner's equations in readable form. A formula is made in three steps: the four raw codes are
 * cut out of the two combine words for the wanted cycle, each code is translated to a name by the
 * rules of its slot, and equation joins names and codes. Nothing is stored between calls, so the
 * functions may be called in any order.
 */
#include "lumo/inspector/debugger_text.hpp"

#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Both ends are inclusive: bits 20 to 23 give a width of 4 and the mask 0xF. The width must stay
// below 32, since shifting a 32-bit value by 32 is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t high) { return (word >> low) & ((1u << (high - low + 1)) - 1); }

// The raw codes of one equation, (a - b) * c + d, before their slot gives them a meaning.
struct Codes {
    uint32_t a, b, c, d;
};

// In both cycles A and C come from word 0, B and D from word 1. A and B are 4 bits wide, C is 5
// and D is 3, which sets the range each slot of colorInput has to handle.
Codes colorCodes(const uint32_t combine[2], bool secondCycle) {
    const uint32_t w0 = combine[0], w1 = combine[1];
    if (!secondCycle) return {bits(w0, 20, 23), bits(w1, 28, 31), bits(w0, 15, 19), bits(w1, 15, 17)};
    return {bits(w0, 5, 8), bits(w1, 24, 27), bits(w0, 0, 4), bits(w1, 6, 8)};
}

// All alpha fields are 3 bits wide. The first cycle splits them between the words, but the second
// takes all four from word 1.
Codes alphaCodes(const uint32_t combine[2], bool secondCycle) {
    const uint32_t w0 = combine[0], w1 = combine[1];
    if (!secondCycle) return {bits(w0, 12, 14), bits(w1, 12, 14), bits(w0, 9, 11), bits(w1, 9, 11)};
    return {bits(w1, 21, 23), bits(w1, 3, 5), bits(w1, 18, 20), bits(w1, 0, 2)};
}

using C = CombinerInput;

// The codes above 5 of each slot; 0 to 5 are the same inputs in every slot.
CombinerInput colorInput(char slot, uint32_t code) {
    // The cast relies on the first six CombinerInput values being the shared inputs in code order.
    if (code <= 5) return static_cast<CombinerInput>(code);
    switch (slot) {
        case 'a':
            return code == 6 ? C::One : code == 7 ? C::Noise : C::Zero;
        case 'b':
            return code == 6 ? C::KeyCenter : code == 7 ? C::K4 : C::Zero;
        case 'c': {
            // Indexed by code - 6, so the ten entries cover codes 6 to 15: code 13 reads entry 7,
            // LODFraction. C is 5 bits wide, and its codes 16 to 31 are zero.
            static constexpr CombinerInput kAbove5[] = {
                C::KeyScale,   C::CombinedAlpha, C::Texel0Alpha, C::Texel1Alpha, C::PrimitiveAlpha,
                C::ShadeAlpha, C::EnvAlpha,      C::LODFraction, C::PrimLODFrac, C::K5};
            return code <= 15 ? kAbove5[code - 6] : C::Zero;
        }
        // Slot D has only 3 bits, which leaves 6 for one and 7 for zero.
        default:
            return code == 6 ? C::One : C::Zero;
    }
}

const char* alphaName(char slot, uint32_t code) {
    // Slot C has a table of its own because codes 0 and 6 mean something else there: the two LOD
    // fractions instead of the combined alpha and one.
    static constexpr const char* kABD[] = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                           "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
    static constexpr const char* kC[] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                         "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};
    // The mask keeps the index inside the eight entries, whatever code is passed.
    return (slot == 'c' ? kC : kABD)[code & 7];
}

std::string equation(const Codes& codes, const std::string (&names)[4]) {
    // Appended piece by piece: GCC 12 at -O3 takes the "(" + temporary form for an overlapping copy
    // (-Wrestrict) and fails the build.
    std::string text = "(";
    // Writes one input as its name with the raw code in brackets, for example "C_SHADE(4)".
    const auto input = [&text](const std::string& name, uint32_t code) {
        text += name;
        text += '(';
        text += std::to_string(code);
        text += ')';
    };
    input(names[0], codes.a);
    text += " - ";
    input(names[1], codes.b);
    text += ") * ";
    input(names[2], codes.c);
    text += " + ";
    input(names[3], codes.d);
    return text;
}

}  // namespace

std::string framebufferPairLabel(uint32_t pairIndex) { return "Framebuffers #" + std::to_string(pairIndex); }

// The indices are not checked, so the caller must pass a pair and a projection that exist.
std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    static constexpr const char* kNames[] = {"Unknown", "Perspective", "Orthographic", "Rectangle", "Triangle"};
    // As an unsigned number, a value outside the enum is simply 5 or more and gets the name
    // "Unknown" instead of reading past the table.
    const auto type = static_cast<uint32_t>(workload.fbPairs[pairIndex].projections[projectionIndex].type);
    return std::string(type < 5 ? kNames[type] : kNames[0]) + " #" + std::to_string(projectionIndex);
}

std::string combinerInputName(uint32_t index) {
    // Indexed by the numeric value of CombinerInput, so the order must follow that enum; a new
    // input needs its name in the same position, and the limit of 20 below raised.
    static constexpr const char* kNames[] = {"C_COMBINED",
                                             "C_TEXEL0",
                                             "C_TEXEL1",
                                             "C_PRIMITIVE",
                                             "C_SHADE",
                                             "C_ENVIRONMENT",
                                             "C_KEY_CENTER",
                                             "C_KEY_SCALE",
                                             "C_COMBINED_ALPHA",
                                             "C_TEXEL0_ALPHA",
                                             "C_TEXEL1_ALPHA",
                                             "C_PRIMITIVE_ALPHA",
                                             "C_SHADE_ALPHA",
                                             "C_ENV_ALPHA",
                                             "C_LOD_FRACTION",
                                             "C_PRIM_LOD_FRAC",
                                             "C_NOISE",
                                             "C_K4",
                                             "C_K5",
                                             "C_ONE",
                                             "C_ZERO"};
    return index <= 20 ? kNames[index] : "C_UNKNOWN";
}

// The names come from the decoded input but the printed codes stay raw, so codes that mean the
// same remain distinguishable: A codes 8 and 15 show as C_ZERO(8) and C_ZERO(15).
std::string colorCombinerFormula(const uint32_t combine[2], bool secondCycle) {
    const Codes codes = colorCodes(combine, secondCycle);
    const auto name = [](char slot, uint32_t code) {
        return combinerInputName(static_cast<uint32_t>(colorInput(slot, code)));
    };
    const std::string names[4] = {name('a', codes.a), name('b', codes.b), name('c', codes.c), name('d', codes.d)};
    return equation(codes, names);
}

// Alpha codes go straight to names without passing through CombinerInput, which is why these names
// start with A_ and not C_.
std::string alphaCombinerFormula(const uint32_t combine[2], bool secondCycle) {
    const Codes codes = alphaCodes(combine, secondCycle);
    const std::string names[4] = {alphaName('a', codes.a), alphaName('b', codes.b), alphaName('c', codes.c),
                                  alphaName('d', codes.d)};
    return equation(codes, names);
}

}  // namespace Lumo
