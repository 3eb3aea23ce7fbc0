// Key-frame blended model parts: an in-between frame of an object stored as two key-frame models is
// drawn from copies of each part's display list and vertices in the frame's vertex pool, every vertex
// interpolated between the key frames with an 8-bit weight, and the copies are queued for every view
// that sees the object. Main thread only. A list that cannot be copied safely (no end within one pool
// bank, a vertex before its list, key frame B's vertices outside their bank) is not copied: the
// caller draws key frame A unchanged, and nothing is written outside the pool.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Bytes of one vertex-pool bank, the most one copy can take.
constexpr uint32_t kVertexPoolBankBytes = 0x10000;

// a0 display list; v0 = the farthest vertex end of its G_VTX commands, in bytes from a0; 0 for none.
void dl_max_vertex_extent(uint8_t* rdram, RegisterContext* ctx);
// a0 list of key frame A, a1 list of key frame B, a2 weight 0-256; v0 = the blended copy, or 0.
void dl_blend_copy(uint8_t* rdram, RegisterContext* ctx);
// a0/a1 words holding models A and B, a2 weight, a3 extra list; sp+0x10 float matrix record, +0x14
// queue, +0x18 palette, +0x1C view mask, +0x20 prefix list, +0x24 prefix command count.
void model_build_lists(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
