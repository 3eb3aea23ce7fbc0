// The sound driver's audio manager: its thread, which builds one audio frame per frame signal and has it
// run as an audio task; the frame sizes that keep the audio interface's queue in a band; the cache that
// brings sample data from the cartridge into RDRAM for the voices; and the driver heap everything of the
// driver comes from. Translated-code routines; creation runs once on the game's start-up thread, the
// rest on the audio manager thread. A failed allocation at creation stops the program naming the
// request; a full DMA cache answers with its oldest buffer (that block of sound is wrong).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "video/video_state.hpp"

namespace game {

namespace audio_manager {
constexpr uint32_t kDmaUsed = 0x803ADA10;
constexpr uint32_t kDmaFree = 0x803ADA14;
constexpr uint32_t kDmaRecords = 0x803ADA18;
constexpr uint32_t kDmaMessages = 0x803ADA1C;
constexpr uint32_t kDmaSlots = 0x803ADA20;
constexpr uint32_t kDmaLength = 0x803ADA24;
constexpr uint32_t kDmaOutstanding = 0x803ADA28;
constexpr uint32_t kDmaQueue = 0x803ADA30;
constexpr uint32_t kCartHandle = 0x803ADA48;
constexpr uint32_t kTaggedHandle = 0x803ADA50;
constexpr uint32_t kScheduler = 0x803ADA60;
constexpr uint32_t kSchedulerClient = 0x803ADA64;
constexpr uint32_t kThread = 0x803ADA70;
constexpr uint32_t kStack = 0x803ADC20;
constexpr uint32_t kOutputs = 0x803ADC24;
constexpr uint32_t kCommandList = 0x803ADC28;
constexpr uint32_t kSynthGlobals = 0x803ADC30;
constexpr uint32_t kNominal = 0x803ADC80;
constexpr uint32_t kShortened = 0x803ADC84;
constexpr uint32_t kLengthened = 0x803ADC88;
constexpr uint32_t kThreshold = 0x803ADC8C;
constexpr uint32_t kHeap = 0x803ADC90;
constexpr uint32_t kFrameCallbacks = 0x8012686C;
constexpr uint32_t kPendingOutput = 0x80126870;
constexpr uint32_t kCorrectionArmed = 0x80126880;
// Parts of the game image an audio task names.
constexpr uint32_t kUcodeText = 0x800FA210;
constexpr uint32_t kUcodeData = 0x801262E0;
constexpr uint32_t kStackSize = 8192;
constexpr int32_t kThreadId = 3;
// Extended device addresses tagged 0xFF map to this offset of their PI handle's domain.
constexpr uint32_t kTaggedOffset = 0x140000;
}  // namespace audio_manager

// a0 SndConfig, a1 ticks per second, a2 effect type: synthesizer, buffers, cache and the thread.
void audio_manager_create(uint8_t* rdram, RegisterContext* ctx);
// The thread's entry; never returns.
void audio_manager_thread(uint8_t* rdram, RegisterContext* ctx);
// a0 video frames per audio frame, a1 output rate, a2 ticks per second, a3 threshold percent;
// v0 = output buffer capacity in stereo sample frames.
void audio_frame_size_init(uint8_t* rdram, RegisterContext* ctx);
// a0 sample frames still queued; v0 = sample frames to build this frame.
void audio_frame_samples(uint8_t* rdram, RegisterContext* ctx);
// a0 buffer count, a1 buffer length; v0 = the address of audio_dma_new.
void audio_dma_init(uint8_t* rdram, RegisterContext* ctx);
// v0 = the address of audio_dma_callback.
void audio_dma_new(uint8_t* rdram, RegisterContext* ctx);
// a0 device address, a1 byte count; v0 = physical address where the bytes can be read.
void audio_dma_callback(uint8_t* rdram, RegisterContext* ctx);
// a0 device address, a1 byte count; v0 = the cache record holding them, 0 when no DMA is needed.
void audio_dma_fetch(uint8_t* rdram, RegisterContext* ctx);
// Collects the frame's DMAs and ages the cache.
void audio_dma_frame_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 base, a1 length: cleared and made the driver heap.
void snd_heap_init(uint8_t* rdram, RegisterContext* ctx);
// a0 bytes; v0 = a block of the driver heap, 0 when it does not fit.
void snd_alloc(uint8_t* rdram, RegisterContext* ctx);
void snd_heap(uint8_t* rdram, RegisterContext* ctx);
void snd_heap_used(uint8_t* rdram, RegisterContext* ctx);
void snd_set_scheduler(uint8_t* rdram, RegisterContext* ctx);
void snd_set_frame_callbacks(uint8_t* rdram, RegisterContext* ctx);

// Frame callbacks over the OS library's scheduler, for a game that runs it; this game installs its
// own. They use the scheduler record that snd_set_scheduler stored (the game's start-up leaves 0).
namespace sc_client {
constexpr uint32_t kSize = 88;
constexpr uint32_t kRetraceQueue = 0x08;
constexpr uint32_t kRetraceSlots = 0x20;
constexpr uint32_t kDoneQueue = 0x30;
constexpr uint32_t kDoneSlots = 0x48;
constexpr uint32_t kQueueLength = 4;
constexpr uint16_t kRetraceMessage = 1;  // the first halfword of the scheduler's retrace message
constexpr uint32_t kAudioTaskType = 2;
}  // namespace sc_client
// Allocates the client record with its two queues and registers it with the scheduler.
void audio_sc_client_init(uint8_t* rdram, RegisterContext* ctx);
// Returns after a retrace message; a second message already waiting is dropped with each one.
void audio_sc_wait_retrace(uint8_t* rdram, RegisterContext* ctx);
// a0 AudioTaskInfo: sends an audio task for its command list and returns when the scheduler is done.
void audio_sc_submit_task(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
