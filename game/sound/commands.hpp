// The sound driver's stream commands: one translated routine per command, reached only through the
// game's 128-word command table (which byte selects which routine is data of the game image). Contract
// of every handler: a0 the SndChannel, a1 the address of its first argument byte; v0 the address of the
// next event, or 0 to end the stream. Handlers trust their streams; the two faults of the game's own
// code (loops nested deeper than four, a key map on a channel without a sequence) are left harmless.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// snd_random: a0 range; v0 a signed value of magnitude at most range / 2. The others are handlers.
void seqcmd_envelope_select(uint8_t* rdram, RegisterContext* ctx);
void snd_random(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_end(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_instrument(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_glide(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_glide_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_envelope(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_tempo(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_release_gap(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_gate(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_vibrato(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_vibrato_inverted(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_vibrato_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_note_length(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_next_length(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_transpose(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_transpose_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_detune(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_legato_on(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_legato_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_tie_on(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_tie_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_loop_start(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_loop_end(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_trill(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_trill_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_velocity_bytes_on(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_velocity_bytes_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_velocity(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_pan(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_skip2(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_key_map(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_key_map_off(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_skip1(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_jump(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_fx_send(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_random_transpose(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_random_volume(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_random_pan(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_volume(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_sub_sound(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_bend_range(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_pan_sweep(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_fx_preset(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_marker(uint8_t* rdram, RegisterContext* ctx);
void seqcmd_note_length_off(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
