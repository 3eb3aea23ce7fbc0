// Interpolation ids of the game's matrices. The renderer draws frames between the game's frames by
// interpolating each matrix it recognises in two frames; these hooks tag the matrices of the game's
// sprite batch and model batch with ids that stay the same from frame to frame, by writing a
// matrix-group command into the display list before the game loads the matrix. Sprites are named by
// the matrix they were built from (or by its owner in the game's stack frames), models by matching
// their positions with the previous frame's. 0xFFFFFFFF means "no id": the renderer does not match it.
//
// Threads: the game's main thread during its draw pass; no lock. Failure: none; a display list with too
// little room, a non-finite position or an owner outside RDRAM only means no id.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace hmcf::interpolation {

constexpr uint32_t kNoId = 0xFFFFFFFF;

struct ModelMatch {
    float x = 0, y = 0, z = 0;
    float dx = 0, dy = 0, dz = 0;
    float size_a = 0, size_b = 0;
    bool matched = false;
    uint16_t angle = 0;
    bool turn_ok = false;
    uint32_t id = 0;
};

// Appends a display-list command at the game's write pointer and advances it.
void append_display_list(uint8_t* rdram, uint32_t w0, uint32_t w1);
uint32_t display_list_pointer(const uint8_t* rdram);

void emit_matrix_group(uint8_t* rdram, uint32_t id, uint32_t push);
ModelMatch compute_model_interpolation_id(uint32_t row, float x, float y, float z, float size_a, float size_b,
                                          uint16_t angle);
// Once a frame: this frame's ids become the previous frame's.
void rotate_interpolation_id_maps();

namespace interpolation_testing {
void reset();
// The id the current frame gave a key, or nothing.
bool current_id(uint32_t key, uint32_t& id);
}  // namespace interpolation_testing

}  // namespace hmcf::interpolation

void hook_begin_object_id_scope(uint8_t* rdram, RegisterContext* ctx);
void hook_end_object_id_scope(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_sprite_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_clear_stack_slot(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_draw_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_pop_matrix_group(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_model_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_clear_model_group_id(uint8_t* rdram, RegisterContext* ctx);
void hook_pop_model_group(uint8_t* rdram, RegisterContext* ctx);
