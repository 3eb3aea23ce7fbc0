/*
 * Changes music by loading the next piece into the buffer that is not playing, and passes audio
 * frames and finished tasks between threads through two message queues and a one-word mailbox. A
 * play or mute request ends in kWaiting; music_update, called from audio_frame_wait, starts the
 * next buffer once the old sound has ended. A task's address goes out through the mailbox, and
 * audio_timing_update answers on the done queue. music_state_init and audio_frame_init must run
 * before the routines that use their state and queues.
 */
#include "sound/music.hpp"

#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/os_entries.hpp"
#include "quasar/os_replacements.hpp"
#include "sound/api.hpp"
#include "sound/game_sound.hpp"
#include "system/calls.hpp"
#include "system/compiler_rt.hpp"
#include "system/host_hooks.hpp"
#include "video/video_state.hpp"

namespace game {

namespace {

using namespace music;

// MusicState.
constexpr uint32_t kStateWord = 0x00;  // u16
// The low bit selects the buffer. 0xFFFF from music_state_init has the complement bit 0, so the
// first piece is both loaded into and started from kBuffer0.
constexpr uint32_t kIndex = 0x02;      // u16
constexpr uint32_t kHandle = 0x04;
constexpr uint32_t kBuffers = 0x08;
constexpr uint32_t kVolume = 0x10;

constexpr uint16_t kNothing = 0;
constexpr uint16_t kPlaying = 1;
constexpr uint16_t kWaiting = 2;

// The OS task record an audio task is run from.
constexpr uint32_t kTaskSize = 0x40;
constexpr uint32_t kBootUcodeSize = 0xD0;  // the boot code runs up to the graphics code at 0x800F8E80

uint32_t spare_buffer(const kiln::RecordView& m) { return m.u32(kBuffers + 4 * ((~uint32_t{m.u16(kIndex)}) & 1)); }

// The caller must pass an index inside the table, and the piece must fit the 0xA400 bytes that
// separate kBuffer0 from kBuffer1.
void load_piece(uint8_t* rdram, RegisterContext* ctx, uint32_t index, uint32_t destination) {
    const uint32_t entry = kRomTable + 8 * index;
    call_at(rdram, ctx, kRomDmaRead, {kiln::read32(rdram, entry), destination, kiln::read32(rdram, entry + 4)});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void music_state_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView m{rdram, kiln::arg_u32(ctx, 0)};
    m.set_u16(kIndex, 0xFFFF);
    m.set_u32(kBuffers, kBuffer0);
    m.set_u32(kBuffers + 4, kBuffer1);
    m.set_u16(kStateWord, kNothing);
    m.set_u32(kHandle, 0);
    m.set_u32(kVolume, kStartVolume);
    kiln::ret_u32(ctx, kStartVolume);
}

[[gnu::noinline, gnu::noipa]] void music_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t index = kiln::arg_u32(ctx, 0);
    const int32_t fade = kiln::arg_s32(ctx, 1);
    const kiln::RecordView m{rdram, kState};
    switch (m.u16(kStateWord)) {
        case kPlaying:
            // The state changes after the load call has returned, so music_update cannot start
            // this buffer during it. With fade -1 the old sound runs to its own end first.
            load_piece(rdram, ctx, index, spare_buffer(m));
            if (fade != -1) call_at(rdram, ctx, kSndStopSound, {m.u32(kHandle), static_cast<uint32_t>(fade)});
            break;
        case kNothing:
            load_piece(rdram, ctx, index, m.u32(kBuffers));
            break;
        default:
            break;
    }
    m.set_u16(kStateWord, kWaiting);
    kiln::ret_u32(ctx, kWaiting);
}

[[gnu::noinline, gnu::noipa]] void music_set_volume(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t volume = kiln::arg_u32(ctx, 0);
    const kiln::RecordView m{rdram, kState};
    if (volume == 0 && m.u32(kHandle) != 0) {
        // Muting leaves kWaiting with volume 0: music_update then loads kSilencePiece into the
        // spare buffer and starts it once the volume is above 0 again.
        call_at(rdram, ctx, kSndStopSound, {m.u32(kHandle), 5});
        m.set_u16(kStateWord, kWaiting);
    }
    m.set_u32(kVolume, volume);
    call_at(rdram, ctx, kSndSetVolumePair, {2, volume});
}

[[gnu::noinline, gnu::noipa]] void music_update(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kSndPendingClear);
    const kiln::RecordView m{rdram, kState};
    if (m.u16(kStateWord) != kWaiting) return;
    if (m.u32(kHandle) != 0) {
        if (call_at_u32(rdram, ctx, kSndSoundCount, {m.u32(kHandle)}) != 0) return;
        m.set_u32(kHandle, 0);
        if (m.u32(kVolume) == 0) load_piece(rdram, ctx, kSilencePiece, spare_buffer(m));
    }
    if (static_cast<int32_t>(m.u32(kVolume)) > 0) {
        // Same choice as spare_buffer, so the buffer just loaded becomes the current one; the
        // index runs 0xFFFF, 0, 1, 0.
        const uint32_t index = (~uint32_t{m.u16(kIndex)}) & 1;
        m.set_u16(kIndex, static_cast<uint16_t>(index));
        m.set_u32(kHandle, call_at_u32(rdram, ctx, kSndSequencePlay, {m.u32(kBuffers + 4 * index)}));
        m.set_u16(kStateWord, kPlaying);
    }
}

[[gnu::noinline, gnu::noipa]] void audio_frame_init(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsCreateMesgQueue, {kFrameQueue, kFrameSlots, 8});
    // Eight 4-byte slots fill the 32 bytes from kDoneSlots up to kDoneQueue; more would overwrite
    // the queue record.
    call_at(rdram, ctx, kOsCreateMesgQueue, {kDoneQueue, kDoneSlots, 8});
}

[[gnu::noinline, gnu::noipa]] void audio_frame_wait(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t local = frame.base() + 0x18;
    kiln::write32(rdram, local, 0);
    call_at(rdram, ctx, kOsRecvMesg, {kFrameQueue, 0, 1});
    // An empty queue leaves local at 0, and audio_send_frame_msg sends 0 too, so this takes at
    // most one further message without blocking.
    do {
        call_at(rdram, ctx, kOsRecvMesg, {kFrameQueue, local, 0});
    } while (kiln::read32(rdram, local) != 0);
    if (kiln::read32(rdram, kResetPending) == 0) call_at(rdram, ctx, kMusicUpdate);
}

// The task record lives in this stack frame while the mailbox holds its address, so the routine
// must not return before the done message.
[[gnu::noinline, gnu::noipa]] void audio_task_submit(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView info{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18 + kTaskSize);
    const kiln::RecordView task{rdram, frame.base() + 0x18};
    for (uint32_t off = 0; off < kTaskSize; off += 4) task.set_u32(off, 0);
    task.set_u32(0x00, 2);
    task.set_u32(0x08, kBootCode);
    task.set_u32(0x0C, kBootUcodeSize);
    task.set_u32(0x10, info.u32(0x08));
    task.set_u32(0x14, 0x1000);
    task.set_u32(0x18, info.u32(0x0C));
    task.set_u32(0x1C, 0x800);
    task.set_u32(0x30, info.u32(0x00));
    task.set_u32(0x34, info.u32(0x04));
    // audio_timing_update sends the done message before it clears the mailbox, so the word may
    // still be set here; posting at once would let that clear wipe the new address.
    if (kiln::read32(rdram, kResetPending) == 0) {
        while (kiln::read32(rdram, kMailbox) != 0) kiln::call(rdram, ctx, hook_yield_busy_loop);
        kiln::write32(rdram, kMailbox, task.addr);
    }
    call_at(rdram, ctx, kOsRecvMesg, {kDoneQueue, 0, 1});
}

[[gnu::noinline, gnu::noipa]] void audio_send_frame_msg(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kFrameQueue, 0, 1});
    call_at(rdram, ctx, kOsGetTime);
    kiln::write32(rdram, kSentCount, static_cast<uint32_t>(ctx->r2));
    kiln::write32(rdram, kSentCount + 4, static_cast<uint32_t>(ctx->r3));
    kiln::ret_u32(ctx, kiln::read32(rdram, kMailbox));
}

[[gnu::noinline, gnu::noipa]] void audio_timing_update(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kDoneQueue, 0, 1});
    kiln::write32(rdram, kMailbox, 0);
    call_at(rdram, ctx, kOsGetTime);
    const uint64_t now = (uint64_t{static_cast<uint32_t>(ctx->r2)} << 32) | static_cast<uint32_t>(ctx->r3);
    const uint64_t sent = (uint64_t{kiln::read32(rdram, kSentCount)} << 32) | kiln::read32(rdram, kSentCount + 4);
    // Multiplying before dividing keeps fractions of a second: 468750 counts at a rate of 46875000
    // per second give 10000 microseconds since the last frame message.
    const uint64_t scaled = (now - sent) * 1000000u;
    const uint64_t rate = kiln::read64(rdram, kClockRate);
    // (a0, a1) / (a2, a3), high words first.
    call_at(rdram, ctx, kLibU64DivmodA,
            {static_cast<uint32_t>(scaled >> 32), static_cast<uint32_t>(scaled), static_cast<uint32_t>(rate >> 32),
             static_cast<uint32_t>(rate)});
    kiln::write32(rdram, kTaskMicros, static_cast<uint32_t>(ctx->r3));
}

}  // namespace game
