// Which texels a colour-combiner setting reads: the inputs of the combiner equation (a - b) × c + d
// decoded into one numbering for colour and alpha. Pure functions, any thread.
#pragma once

#include <cstdint>

namespace Lumo {

// `combine0` holds the bits of the set-combine command's first word, `combine1` those of its second.
uint32_t decodeColorInput(uint32_t combine0, uint32_t combine1, uint32_t slot, bool secondCycle);
uint32_t decodeAlphaInput(uint32_t combine0, uint32_t combine1, uint32_t slot, bool secondCycle);
// `otherMode` has the low other-mode word in its low half. With `exact` false a one-cycle combiner
// is judged by its second cycle's selectors the way the hardware reads them.
bool combinerUsesTexel(uint32_t combine0, uint32_t combine1, uint64_t otherMode, uint32_t texel, bool exact);

}  // namespace Lumo
