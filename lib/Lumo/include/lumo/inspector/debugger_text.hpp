// The texts the renderer's debugger shows for a recorded frame: the labels of framebuffer pairs and
// projections (its frame tree and its picking popup) and the combiner equations of a draw call as
// (A - B) * C + D with each input's name and raw code. Pure functions, any thread; codes and indices
// outside the tables get a name of their own ("C_UNKNOWN", "Unknown"), never a failure.
#pragma once

#include <cstdint>
#include <string>

namespace Lumo {

class Workload;

// "Framebuffers #<index>".
std::string framebufferPairLabel(uint32_t pairIndex);
// The projection's type name, " #" and the projection index; the pair index only selects the pair,
// which must exist, as must the projection.
std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);

// The debugger's one numbering of colour inputs, named by `combinerInputName`.
enum class CombinerInput : uint32_t {
    Combined = 0,
    Texel0 = 1,
    Texel1 = 2,
    Primitive = 3,
    Shade = 4,
    Environment = 5,
    KeyCenter = 6,
    KeyScale = 7,
    CombinedAlpha = 8,
    Texel0Alpha = 9,
    Texel1Alpha = 10,
    PrimitiveAlpha = 11,
    ShadeAlpha = 12,
    EnvAlpha = 13,
    LODFraction = 14,
    PrimLODFrac = 15,
    Noise = 16,
    K4 = 17,
    K5 = 18,
    One = 19,
    Zero = 20,
};

// "C_COMBINED" … "C_ZERO"; "C_UNKNOWN" above 20.
std::string combinerInputName(uint32_t index);
// `combine[0]` holds the combine bits of the set-combine command's first word, `combine[1]` its second
// word; `secondCycle` picks the cycle-1 equation.
std::string colorCombinerFormula(const uint32_t combine[2], bool secondCycle);
std::string alphaCombinerFormula(const uint32_t combine[2], bool secondCycle);

}  // namespace Lumo
