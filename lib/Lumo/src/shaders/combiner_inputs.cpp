/*
 * Decodes the input selectors packed in the two combine words into codes that do not depend on the
 * slot's own field layout, and uses them to tell whether a draw reads a texel. Each slot has its
 * own bit position per cycle and its own meaning for the higher values, which the decoders even
 * out. The texel query then looks for codes 1 and 2 in the colour and alpha slots.
 */
#include "lumo/shaders/combiner_inputs.hpp"

namespace Lumo {
namespace {

constexpr uint32_t kAlphaAD[8] = {0, 1, 2, 3, 4, 5, 8, 9};
// The third alpha slot differs from the others at 0 and 6, which give 6 and 7 here but 0 and 8 in
// kAlphaAD.
constexpr uint32_t kAlphaC[8] = {6, 1, 2, 3, 4, 5, 7, 9};

}  // namespace

uint32_t decodeColorInput(uint32_t combine0, uint32_t combine1, uint32_t slot, bool secondCycle) {
    switch (slot) {
        case 0: {
            const uint32_t v = secondCycle ? (combine0 >> 5) & 0xF : (combine0 >> 20) & 0xF;
            if (v <= 5) return v;
            // Code 20 collects the values with no input of their own, in each colour slot.
            return v == 6 ? 19 : v == 7 ? 16 : 20;
        }
        case 1: {
            const uint32_t v = secondCycle ? (combine1 >> 24) & 0xF : (combine1 >> 28) & 0xF;
            if (v <= 6) return v;
            return v == 7 ? 17 : 20;
        }
        case 2: {
            const uint32_t v = secondCycle ? combine0 & 0x1F : (combine0 >> 15) & 0x1F;
            // Indexed by the field minus 6: field 8 gives 9 and field 9 gives 10, which are the
            // texel codes 1 and 2 plus 8.
            static constexpr uint32_t kSixToFifteen[10] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
            if (v <= 5) return v;
            return v <= 15 ? kSixToFifteen[v - 6] : 20;
        }
        default: {
            const uint32_t v = secondCycle ? (combine1 >> 6) & 0x7 : (combine1 >> 15) & 0x7;
            if (v <= 5) return v;
            return v == 6 ? 19 : 20;
        }
    }
}

uint32_t decodeAlphaInput(uint32_t combine0, uint32_t combine1, uint32_t slot, bool secondCycle) {
    switch (slot) {
        case 0:
            return kAlphaAD[secondCycle ? (combine1 >> 21) & 7 : (combine0 >> 12) & 7];
        case 1:
            return kAlphaAD[secondCycle ? (combine1 >> 3) & 7 : (combine1 >> 12) & 7];
        case 2:
            return kAlphaC[secondCycle ? (combine1 >> 18) & 7 : (combine0 >> 9) & 7];
        default:
            return kAlphaAD[secondCycle ? combine1 & 7 : (combine1 >> 9) & 7];
    }
}

// With exact false and cycle type 0, only the second cycle's fields are read, and texel 0 answers
// for both texel codes while texel 1 is reported as unused.
bool combinerUsesTexel(uint32_t combine0, uint32_t combine1, uint64_t otherMode, uint32_t texel, bool exact) {
    const uint32_t cycle = static_cast<uint32_t>(otherMode >> 52) & 3;
    if (cycle == 2) return texel == 0;  // copy
    if (exact || cycle != 0) {
        if (cycle == 3) return false;               // fill
        const bool cycles[2] = {cycle == 1, true};  // two-cycle: both; one-cycle: the second only
        uint32_t examined = 0;
        for (int c = 0; c < 2; c++) {
            if (!cycles[c]) continue;
            const bool second = c == 1;
            // The second cycle of a two-cycle draw sees the texels swapped: texel 0 is code 1 in
            // the first and code 2 in the second. A one-cycle draw reads the same second fields
            // but examines them first, so nothing is swapped.
            const uint32_t code = examined == 0 ? 1 + texel : 2 - texel;
            examined++;
            const uint32_t rawA = second ? (combine0 >> 5) & 0xF : (combine0 >> 20) & 0xF;
            const uint32_t rawB = second ? (combine1 >> 24) & 0xF : (combine1 >> 28) & 0xF;
            const uint32_t rawD = second ? (combine1 >> 6) & 0x7 : (combine1 >> 15) & 0x7;
            const uint32_t c2 = decodeColorInput(combine0, combine1, 2, second);
            // Raw fields suffice for three slots, as decoding leaves 1 and 2 unchanged. The third
            // also has the codes 8 higher.
            if (rawA == code || rawB == code || rawD == code || c2 == code || c2 == code + 8) return true;
            for (uint32_t slot = 0; slot < 4; slot++)
                if (decodeAlphaInput(combine0, combine1, slot, second) == code) return true;
        }
        return false;
    }
    if (texel == 1) return false;
    for (uint32_t slot = 0; slot < 4; slot++) {
        // Clearing bit 3 folds 9 and 10 onto 1 and 2; code 20 lacks that bit and stays as it is.
        const uint32_t color = decodeColorInput(combine0, combine1, slot, true) & ~8u;
        if (color == 1 || color == 2) return true;
        const uint32_t alpha = decodeAlphaInput(combine0, combine1, slot, true);
        if (alpha == 1 || alpha == 2) return true;
    }
    return false;
}

}  // namespace Lumo
