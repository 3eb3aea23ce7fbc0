// The vehicle code of object class 4: the table of 24 vehicle records, their creation and release, the
// class routines (update, event, draw) that the object framework calls by address, and the helpers the
// other vehicle and gameplay code shares. Translated-code routines on the game's main thread, one at a
// time, taking no locks. Records are trusted as the game's code trusts them; the few requests that
// cannot be served (no owning tank, no record to recycle, an exhausted object pool) create nothing and
// return 0, and a release walks its owner's list no further than its end.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// ---- Records and creation ------------------------------------------------------------------------
// Clears the vehicle table and its in-use count, then writes each record's slot bit.
void clear_block_801AD128(uint8_t* rdram, RegisterContext* ctx);
// a0 creation request; v0 the new vehicle record, or 0 when none was created.
void class4_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record: unlinked from its tank, freed, control kind 4, without any effect.
void vehicle_release(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 sound: without position for a pad-driven vehicle, else at the vehicle.
void sfx_play_auto(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record: its three kept sounds stopped and cleared.
void object_stop_sound(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record or 0; v0 1 when in use and in play.
void object_flag_test(uint8_t* rdram, RegisterContext* ctx);
// v0 1 when a0 is 2 and a1 is 1; a0 keeps the first comparison.
void is_pair_2_and_1(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 weapon; v0 refire interval in frames.
void weapon_refire_interval(uint8_t* rdram, RegisterContext* ctx);

// ---- Update ---------------------------------------------------------------------------------------
// a0 class-4 pool object, a1 result word (1 frees an object without vehicle).
void class4_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record: one frame of its life apart from drawing and events.
void vehicle_update(uint8_t* rdram, RegisterContext* ctx);

// ---- Movement ---------------------------------------------------------------------------------------
// a0 vehicle, a1 throttle (f32 bits), a2 direction of travel, a3 heading before the frame's turn; v0
// the move's status bits (3 refused, 5 not moved, 0x10 met an obstacle), 9 when the vehicle went away.
void vehicle_move(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the contact pass alone, in the touch-only scene.
void vehicle_touch_objects(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 side button (-1, 0, +1): the type's special control.
void vehicle_type_controls(uint8_t* rdram, RegisterContext* ctx);

// ---- Placement, teleport, re-entry and track scroll ------------------------------------------------------
// a0, a1 query shape, a2 object to ignore or 0; v0 1 when something else is hit.
void cell_spot_blocked(uint8_t* rdram, RegisterContext* ctx);
// a0 type, a1 x, a2 y, a3 heading, stack +0x10 area, +0x14 notify, +0x18 area check, +0x1C object to
// ignore; v0 1 when the spot is free (or, notifying, after the notification).
void vehicle_spot_test(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 2 while running, 0 when done, -1 when no free spot was found.
void vehicle_teleport_step(uint8_t* rdram, RegisterContext* ctx);
void vehicle_reentry_step(uint8_t* rdram, RegisterContext* ctx);
void tread_scroll_update(uint8_t* rdram, RegisterContext* ctx);

// ---- Drawing -----------------------------------------------------------------------------------------
// a0 class-4 pool object: the vehicle, and its second image while it shows one.
void class4_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 position to draw at (3 f32), a2 1 for the second image.
void vehicle_build_dl(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 matrix, a2 view mask: the glow overlays of the two step sequences.
void vehicle_glow_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 matrix (changed in place), a1 width, a2 height, a3 squash parameter (f32 bits).
void vehicle_squash_matrix(uint8_t* rdram, RegisterContext* ctx);
// a0 type, a1 matrix, a2 red, a3 green, stack +0x10 blue, +0x14 view: the model in one flat colour.
void class4_prim_color(uint8_t* rdram, RegisterContext* ctx);

// ---- Damage, contacts and destruction ----------------------------------------------------------------
// a0 pool object, a1 other object, a2 event code, a3 event record, stack +0x10 result byte address.
void class4_event(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 other pool object, a2 hit record, a3 result word address.
void vehicle_contact_event(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 damage, a2 attacker tank or 0, a3 non-zero for destruction mode 1.
void object_hit_notify(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 damage, a2 attacker tank or 0, stack +0x10 impact point, +0x14 angle, +0x18 extra,
// +0x1C 1 to skip shield and armour.
void vehicle_hit_response(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 contact record.
void vehicle_collision_response(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 destroyer's tank index (0x7F none), a2 mode: destruction and release.
void object_destroy_effects(uint8_t* rdram, RegisterContext* ctx);

// a0 vehicle A, a1 vehicle B, a2 impact message, a3 result word (9 unhurt, 10 hurt): a ramming.
void vehicle_damage_apply(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 sender, a2 query (+0: 0 hull, else gun), a3 reply: 4x4 matrix and the area at +0x40.
void part_matrix_build(uint8_t* rdram, RegisterContext* ctx);

// ---- Weapons -------------------------------------------------------------------------------------------
// a0 vehicle, a1 button (0 primary, 1 secondary), a2 newly pressed, a3 fire mode.
void player_action_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 weapon 1-17, a2 fire mode; v0 0.
void func_8008C5D8(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 muzzle offset, a2 extra angle, a3 output position, stack +0x10 output angle (u16).
void weapon_muzzle_point(uint8_t* rdram, RegisterContext* ctx);

// ---- Pickups -------------------------------------------------------------------------------------------
// a0 vehicle, a1 item type 1-19, a2 announce flag (low 16 bits). An index the host's replacement turns
// out of range stops the program with the game's switch error.
void func_8008ECB4(uint8_t* rdram, RegisterContext* ctx);

// ---- Blasts and side changes ------------------------------------------------------------------------------
// a0 vehicle, a1 other object, a2 blast record, a3 result address.
void vehicle_blast_event(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 damage, a2 origin tank index, a3 squared distance, stack +0x10 squared radius.
void vehicle_blast_convert(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 new tank record.
void vehicle_change_side(uint8_t* rdram, RegisterContext* ctx);
// a0 chance %, a1 duration factor, a2 squared distance, a3 squared radius, stack +0x10 result word;
// v0 0 when the roll succeeds (result written), else 1.
void random_scatter(uint8_t* rdram, RegisterContext* ctx);

// ---- Sprite helpers of the game screens ------------------------------------------------------------
// a0 sprite record, a1 elapsed time (f32 bits); v0 1 when the last frame has run out.
void anim_timer_step(uint8_t* rdram, RegisterContext* ctx);
// a0 passed on, a1 sprite record, a2 x, a3 y, stack +0x10 and +0x14 passed on.
void sprite_draw_composite(uint8_t* rdram, RegisterContext* ctx);
void nop_callback(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
