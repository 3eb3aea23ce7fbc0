// What a frame's draws and sampled tiles become when the frame is submitted: how much of each tile
// the draws really sample (and whether a GPU tile copy or TMEM fast path covers it), the render-flags
// word the raster shaders branch on, the blender analysis that picks an exact or approximated
// blending path, and the per-draw records the GPU reads.
//
// Called by the State at the full sync on the Gfx Thread; the analysis is a pure function usable
// anywhere. Problems are reported as warnings of the workload in developer mode only; nothing fails.
#pragma once

#include <cstdint>

#include "lumo/shaders/shader_description.hpp"

namespace Lumo {

class Workload;

struct BlenderCycle {
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};

struct BlenderAnalysis {
    BlenderCycle cycles[2];
    uint32_t cyclesUsed = 0;
    uint32_t cyclesComputed = 0;
    bool simpleEmulation = false;
    // 0 exact or impossible, 1 and 2 the two approximated two-cycle forms.
    uint32_t approximation = 0;
};

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);

// Render-flag bits of the shader description.
namespace DrawFlag {
enum : uint32_t {
    Rectangle = 1u << 0,
    NoNearClip = 1u << 1,
    Culling = 1u << 2,
    SmoothShading = 1u << 3,
    BilinearOnly = 1u << 4,
    BlenderApproximationShift = 5,
    DynamicTiles = 1u << 7,
    TMEMOverflow = 1u << 8,
    Tile0CmsShift = 9,
    Tile0CmtShift = 11,
    Tile1CmsShift = 13,
    Tile1CmtShift = 15,
    UsesTexel0 = 1u << 17,
    UsesTexel1 = 1u << 18,
    Tile0SamplerShift = 19,
    Tile1SamplerShift = 23,
    Upscale2D = 1u << 27,
    ScaledLOD = 1u << 28,
    UsesHDR = 1u << 29,
    MSAALog2Shift = 30,
};
}

enum class Upscale2D : uint32_t { None = 0, ScaledOnly = 1, All = 2 };

struct FinalizationSettings {
    bool developerMode = false;
    bool threePointFiltering = true;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool scaleLOD = false;
    bool usesHDR = false;
    uint32_t msaaLog2 = 0;
};

void finalizeTiles(Workload& workload, bool developerMode);
void finalizeDrawCalls(Workload& workload, const FinalizationSettings& settings, RasterShaderSubmitter* shaders);

}  // namespace Lumo
