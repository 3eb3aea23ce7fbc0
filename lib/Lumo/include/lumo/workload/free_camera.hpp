// The debugger's free camera: when it is on, the renderer draws one perspective group of a workload
// through these matrices instead of the game's camera. The debugger owns it on the Gfx Thread; the State
// copies it into every workload it pushes, so the workload thread reads its own copy. A plain value.
#pragma once

#include <cstdint>

#include "lumo/common/math_types.hpp"

namespace Lumo {

struct alignas(16) FreeCamera {
    bool enabled = false;
    // Position in the workload's perspective-group list of the group whose perspective projections it
    // replaces.
    uint32_t group = 0;
    float4x4 viewMatrix = float4x4::identity();  // world to camera
    float4x4 inverseViewMatrix = {};             // camera to world: what dragging with the mouse moves
    float4x4 projectionMatrix = {};              // from the game's estimated projection
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovY = 0.75f;  // vertical field of view, radians

    bool operator==(const FreeCamera&) const = default;
};

}  // namespace Lumo
