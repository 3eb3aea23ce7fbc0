// Ribbon display lists: a fixed cross-section placed once per matrix of a ring buffer, consecutive
// placements joined by triangle pairs, the colour running from a start to an end colour and each
// segment's opacity growing in equal steps towards the newest placement. The player vehicles' trails
// and class 43 draw with it. One reservation from the frame's vertex pool per call; a pool without
// room or a ribbon that no view sees draws nothing. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace ribbon {
// Cross-section record.
constexpr uint32_t kPointCount = 0x00;  // s32 P
constexpr uint32_t kEdgeCount = 0x04;   // s32 E
constexpr uint32_t kPoints = 0x08;      // P x 3 floats
constexpr uint32_t kEdges = 0x0C;       // E x 2 bytes
constexpr uint32_t kMaxRings = 16;
constexpr uint32_t kRingMatrixSize = 64;
constexpr uint32_t kVertexSize = 16;
// Game image data: the empty bounding rectangle and the submission's matrix record.
constexpr uint32_t kEmptyRect = 0x80077180;
constexpr uint32_t kSubmitMatrix = 0x80077188;
constexpr uint32_t kSetupKey = 0x010003C0;
constexpr uint32_t kLayer = 1;
}  // namespace ribbon

// a0 cross-section, a1 N rings, a2 ring buffer of 64-byte matrices, a3 start colour; sp+0x10 end
// colour, sp+0x14 index of ring 0, sp+0x18 matrices in the buffer, sp+0x1C area byte.
void ribbon_dl_build(uint8_t* rdram, RegisterContext* ctx);
// a0 cross-section, a1 matrix, a2 first output vertex, a3 colour, sp+0x10 rectangle to widen.
void ribbon_ring_vertices(uint8_t* rdram, RegisterContext* ctx);
// a0 record whose word +0 is the vertex count, a1 output, a2 input vertices, a3 offset (3 floats);
// sp+0x10 colour, sp+0x14 rectangle.
void ribbon_ring_vertices_offset(uint8_t* rdram, RegisterContext* ctx);
// a0 from, a1 to, a2 output colour, a3 step, sp+0x10 step count.
void color_lerp4(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
