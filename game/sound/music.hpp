// The game's music player (one piece at a time, loaded into the spare of two buffers while the other
// plays, started at the next audio frame) and the game's side of the audio frame hand-shake: the three
// frame callbacks the audio manager thread calls, and the two routines the game scheduler calls per
// audio frame and when the audio task is done. Translated-code routines: music_play and
// music_set_volume on the main thread, music_update and the callbacks on the audio manager thread, the
// last two on the scheduler thread. A second music_play before the next frame is dropped.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "scheduler/game_scheduler.hpp"

namespace game {

namespace music {
constexpr uint32_t kState = 0x801B4540;  // MusicState
constexpr uint32_t kBuffer0 = 0x80202598;
constexpr uint32_t kBuffer1 = 0x8020C998;
constexpr uint32_t kFrameQueue = 0x80216D98;
constexpr uint32_t kFrameSlots = 0x801B45B8;
constexpr uint32_t kDoneQueue = 0x801B4590;
constexpr uint32_t kDoneSlots = 0x801B4570;
constexpr uint32_t kMailbox = 0x801147E8;
constexpr uint32_t kSentCount = 0x801B45B0;  // u64: high word, then low
constexpr uint32_t kTaskMicros = 0x801B45A8;
constexpr uint32_t kResetPending = kGameSchedStackTop;
constexpr uint32_t kRomTable = 0x80114710;  // AudioRomTable: {ROM address, size} per entry
constexpr uint32_t kSilencePiece = 5;
constexpr uint32_t kStartVolume = 12603;
}  // namespace music

// a0 MusicState; v0 12603.
void music_state_init(uint8_t* rdram, RegisterContext* ctx);
// a0 AudioRomTable index, a1 fade ticks of the playing piece (-1 leaves it playing); v0 2.
void music_play(uint8_t* rdram, RegisterContext* ctx);
// a0 volume 0..0x7FFF.
void music_set_volume(uint8_t* rdram, RegisterContext* ctx);
void music_update(uint8_t* rdram, RegisterContext* ctx);
void audio_frame_init(uint8_t* rdram, RegisterContext* ctx);
void audio_frame_wait(uint8_t* rdram, RegisterContext* ctx);
// a0 AudioTaskInfo; returns when the task has run.
void audio_task_submit(uint8_t* rdram, RegisterContext* ctx);
// v0 the task mailbox word.
void audio_send_frame_msg(uint8_t* rdram, RegisterContext* ctx);
void audio_timing_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
