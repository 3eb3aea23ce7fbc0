// Geometry of cell-entity footprints: a rectangle around the record's position turned by its heading,
// with a vertical range. The collision queries, the vehicles' movement and the steering use these
// tests. Headings are 16-bit angles; a local point (u, w) lies at world offset (c u + s w, -s u + c w)
// for s, c the sine and cosine of the heading. Main thread only; the records are trusted.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 source (2 floats), a1 angle, a2 destination (distinct from the source).
void vec2_rotate_exact(uint8_t* rdram, RegisterContext* ctx);
// a0 x, a1 y (s16), a2 record index, a3 destination (2 floats): the push out of the box.
void entity_box_push_dir(uint8_t* rdram, RegisterContext* ctx);
// a0 x, a1 y (s16), a2 record index; v0 1 inside (edges included).
void entity_box_contains_point(uint8_t* rdram, RegisterContext* ctx);
// a0 record address, a1 destination (8 floats): the four world corners.
void shape_corners_rotate(uint8_t* rdram, RegisterContext* ctx);
// a0, a1 record addresses; v0 1 when B's corner bounds miss A's box in A's frame.
void entity_box_separated(uint8_t* rdram, RegisterContext* ctx);
// a0, a1 record indices, a2 push direction (2 floats), a3 side code (u16); v0 1 on contact.
void entity_box_contact(uint8_t* rdram, RegisterContext* ctx);
// a0 P, a1 Q (2 floats), a2 record index, a3 entry point, sp+0x10 direction; v0 face code or 0.
void segment_box_entry(uint8_t* rdram, RegisterContext* ctx);
// The same with heights: 3 floats each; codes 5 top and 6 bottom too.
void segment_box_entry_3d(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
