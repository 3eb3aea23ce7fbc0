// The split screen's layout: each view's screen set-up list, viewport and visibility scale by the
// number of views and the tank's view slot, and its projection matrix, built at set-up and again every
// frame so that the draw distance and the zoom take effect at once. Game functions of the main thread.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 tank record.
void view_layout_setup(uint8_t* rdram, RegisterContext* ctx);
void views_projection_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1-a3 bytes, sp+0x10 byte, sp+0x14 word.
void record_fields_init(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
