// The sound driver's stream commands: one translated routine per command, reached only through the
// game's 128-word command table (which byte selects which routine is data of the game image). Contract
// of every handler: a0 the SndChannel, a1 the address of its first argument byte; v0 the address of the
// next event, or 0 to end the stream. Handlers trust their streams; the two faults of the game's own
// code (loops nested deeper than four, a key map on a channel without a sequence) are left harmless.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kSeqcmdEnvelopeSelect = 0x800FAE70;
constexpr uint32_t kSndRandom = 0x800FD438;
constexpr uint32_t kSeqcmdEnd = 0x800FDD20;
constexpr uint32_t kSeqcmdInstrument = 0x800FDD40;
constexpr uint32_t kSeqcmdGlide = 0x800FDD70;
constexpr uint32_t kSeqcmdGlideOff = 0x800FDD90;
constexpr uint32_t kSeqcmdEnvelope = 0x800FDD9C;
constexpr uint32_t kSeqcmdTempo = 0x800FDEC4;
constexpr uint32_t kSeqcmdReleaseGap = 0x800FDFA8;
constexpr uint32_t kSeqcmdGate = 0x800FDFBC;
constexpr uint32_t kSeqcmdVibrato = 0x800FDFE0;
constexpr uint32_t kSeqcmdVibratoInverted = 0x800FE050;
constexpr uint32_t kSeqcmdVibratoOff = 0x800FE0C4;
constexpr uint32_t kSeqcmdNoteLength = 0x800FE0D4;
constexpr uint32_t kSeqcmdNextLength = 0x800FE104;
constexpr uint32_t kSeqcmdTranspose = 0x800FE114;
constexpr uint32_t kSeqcmdTransposeOff = 0x800FE124;
constexpr uint32_t kSeqcmdDetune = 0x800FE134;
constexpr uint32_t kSeqcmdLegatoOn = 0x800FE18C;
constexpr uint32_t kSeqcmdLegatoOff = 0x800FE19C;
constexpr uint32_t kSeqcmdTieOn = 0x800FE1A8;
constexpr uint32_t kSeqcmdTieOff = 0x800FE1B8;
constexpr uint32_t kSeqcmdLoopStart = 0x800FE1C4;
constexpr uint32_t kSeqcmdLoopEnd = 0x800FE230;
constexpr uint32_t kSeqcmdTrill = 0x800FE2CC;
constexpr uint32_t kSeqcmdTrillOff = 0x800FE2F4;
constexpr uint32_t kSeqcmdVelocityBytesOn = 0x800FE300;
constexpr uint32_t kSeqcmdVelocityBytesOff = 0x800FE310;
constexpr uint32_t kSeqcmdVelocity = 0x800FE31C;
constexpr uint32_t kSeqcmdPan = 0x800FE330;
constexpr uint32_t kSeqcmdSkip2 = 0x800FE344;
constexpr uint32_t kSeqcmdKeyMap = 0x800FE34C;
constexpr uint32_t kSeqcmdKeyMapOff = 0x800FE394;
constexpr uint32_t kSeqcmdSkip1 = 0x800FE3A0;
constexpr uint32_t kSeqcmdJump = 0x800FE3A8;
constexpr uint32_t kSeqcmdFxSend = 0x800FE418;
constexpr uint32_t kSeqcmdRandomTranspose = 0x800FE428;
constexpr uint32_t kSeqcmdRandomVolume = 0x800FE478;
constexpr uint32_t kSeqcmdRandomPan = 0x800FE4C8;
constexpr uint32_t kSeqcmdVolume = 0x800FE518;
constexpr uint32_t kSeqcmdSubSound = 0x800FE528;
constexpr uint32_t kSeqcmdBendRange = 0x800FE5F8;
constexpr uint32_t kSeqcmdPanSweep = 0x800FE634;
constexpr uint32_t kSeqcmdFxPreset = 0x800FE644;
constexpr uint32_t kSeqcmdMarker = 0x800FE688;
constexpr uint32_t kSeqcmdNoteLengthOff = 0x800FE6F8;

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
