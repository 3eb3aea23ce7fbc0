// CPU reference of the vertex-processing passes, in float, for tests that compare the GPU within
// the tolerances of positions (1e-5, relative) and colours (1/1024).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumo/common/math_types.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo::reference {

// The inputs of one processing pass, laid out as the renderer uploads them.
struct VertexInputs {
    std::vector<float> pos, vel, tc, tcVel;
    std::vector<uint8_t> col;  // 4 per vertex; the same bytes read signed are the normal
    std::vector<uint16_t> viewProjIndices, worldIndices, fogIndices, lightIndices, lookAtIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<RSPViewport> viewports;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<float4x4> viewProj, world;

    uint32_t vertexCount() const { return static_cast<uint32_t>(worldIndices.size()); }
};

struct ProcessedVertex {
    std::array<float, 4> pos;
    std::array<float, 2> tc;
    std::array<float, 4> col;
};

ProcessedVertex processVertex(const VertexInputs& in, uint32_t v, float curFrameWeight);

struct WorldVertex {
    std::array<float, 4> pos, norm, vel;
};

WorldVertex worldVertex(const VertexInputs& in, const std::vector<float4x4>& invTWorld,
                        const std::vector<float4x4>& prevWorld, uint32_t v, float prevFrameWeight,
                        float curFrameWeight);

}  // namespace Lumo::reference
