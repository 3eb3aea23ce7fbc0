// Workloads for the interpolation's matching and processor tests: the four ring slots, each begun
// with one framebuffer pair (a 320-pixel colour image with depth), and helpers that append cameras,
// matrix groups, world transforms with their vertices, projections and draws the way the
// interpreter records them. Test code only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "lumo/workload_thread/match_set.hpp"

namespace Lumo::testing {

constexpr uint32_t kMatchColorImage = 0x100000;
constexpr uint32_t kMatchDepthImage = 0x200000;

float4x4 translation(float x, float y, float z);

class MatchFrames {
public:
    MatchFrames();

    Workload& operator[](uint32_t slot) { return *workloads_[slot & 3]; }
    // The slot emptied and begun again with its one framebuffer pair.
    Workload& begin(uint32_t slot);

    // Each returns the index of what it appended.
    static uint32_t group(DrawData& data, const MatrixGroup& group);
    static uint32_t camera(DrawData& data, const float4x4& view, const float4x4& projection, uint32_t group = 0);
    // A world transform and its vertices: three position floats and two texcoord floats each.
    static uint32_t world(DrawData& data, const float4x4& matrix, uint32_t group,
                          std::initializer_list<float> positions = {}, std::initializer_list<float> texcoords = {});
    static uint32_t rdpTile(DrawData& data, const RDPTile& tile, uint64_t textureHash = 0);
    // A projection in the last pair of the workload, drawn over `drawn` (quarter pixels).
    static Projection& projection(Workload& workload, ProjectionType type, uint32_t transformsIndex,
                                  const FixedPointRect& drawn = FixedPointRect(0, 0, 1280, 960));
    // A draw into the last projection of the last pair.
    static void draw(Workload& workload, const DrawCall& call);

    WorkloadSlots slots;

private:
    std::array<std::unique_ptr<Workload>, 4> workloads_;
};

}  // namespace Lumo::testing
