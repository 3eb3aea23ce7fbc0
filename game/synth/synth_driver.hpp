// The top of the synthesizer: its set-up, its player, and the command list of one output frame.
// Translated-code routines on the audio manager thread; the player's handler and every voice update
// it issues run inside the frame call. Nothing is reported: with no player a frame is empty.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 globals record, a1 SynthConfig: records the globals and builds the synthesizer once.
void lib_synth_init(uint8_t* rdram, RegisterContext* ctx);
// a0 SynthConfig: builds the record named by the driver pointer from the configuration's heap.
void lib_synth_new(uint8_t* rdram, RegisterContext* ctx);
// Detaches the players and clears both library pointers; no memory is given back.
void lib_synth_close(uint8_t* rdram, RegisterContext* ctx);
// Clears the player list.
void lib_synth_delete(uint8_t* rdram, RegisterContext* ctx);
// a0 SynthPlayer: becomes the head of the player list.
void lib_synth_add_player(uint8_t* rdram, RegisterContext* ctx);
// a0 command buffer, a1 address of the s32 command count, a2 output buffer, a3 output samples;
// v0 = the end of the commands written.
void lib_synth_audio_frame(uint8_t* rdram, RegisterContext* ctx);
// a0 block sample time, a1 command pointer; v0 = the command pointer past what was written.
void lib_synth_save_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_synth_main_bus_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_synth_aux_bus_pull(uint8_t* rdram, RegisterContext* ctx);

namespace synth {
// The set-up steps of `lib_synth_new`, which the sound driver's own copy shares; only the routine that
// builds the effect unit of slot 0 differs, given by its address (a0 slot, a1 SynthConfig, a2 heap; v0
// the unit).
void build_synthesizer(uint8_t* rdram, RegisterContext* ctx, uint32_t config, uint32_t alloc_fx);
}  // namespace synth

}  // namespace game
