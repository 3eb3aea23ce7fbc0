/*
 * Chooses channels for effects and music, fills their records, and turns the offsets in cartridge
 * records into addresses. An effect goes from snd_sound_start, which finds a free or less
 * important channel, to snd_sound_restart_on, which resets and fills it. A sequence repeats
 * allocation, reset and filling for its master track and each track present, under one handle. A
 * non-zero kStream marks a channel as busy, so it is written last, and before the next allocation.
 * Channels 0 to 3 are searched for master tracks only; other searches begin at 4.
 */
#include "sound/channels.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/os_replacements.hpp"
#include "sound/driver_access.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace sound;

// These five are f32 bit patterns, written to the channel as raw words.
constexpr uint32_t kLastPitchReset = 0x42C7CCCD;    // 99.9: no pitch was sent yet
constexpr uint32_t kBendRangeReset = 0x3D000000;    // 1/32
constexpr uint32_t kRate1Reset = 0x3F800000;        // 1.0
constexpr uint32_t kRate2Reset = 0x3B808081;        // 1/255
constexpr uint32_t kReleaseRateReset = 0x3D888889;  // 1/15

// Zero words stay zero, so absent tables and tracks keep their null pointers.
void relocate(uint8_t* rdram, RegisterContext* ctx, uint32_t words, uint32_t base, uint32_t count) {
    call_at(rdram, ctx, kSndRelocateWords, {words, base, count});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void snd_channel_reset(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint8_t playing = c.u8(ch::kPlaying);
    // Clears a word at a time; the defaults that are not zero follow, so a new channel field
    // starts at 0 unless it is set below.
    for (uint32_t off = 0; off < ch::kSize; off += 4) c.set_u32(off, 0);
    c.set_u8(ch::kLastFxSend, 0xFF);
    c.set_u8(ch::kLastPan, 0xFF);
    // 0x6000 is 120 * 1024 / 5, so the default equals what seqcmd_tempo computes for the byte 120:
    // 409 at 60 ticks per second, 491 at 50. The tick rate must be set before the first reset, as
    // it is the divisor.
    const auto tempo = static_cast<uint16_t>(0x6000 / kiln::reads32(rdram, kTicksPerSecond));
    c.set_u16(ch::kTempo, tempo);
    c.set_u16(ch::kBaseTempo, tempo);
    c.set_u32(ch::kLastPitch, kLastPitchReset);
    c.set_u32(ch::kBendRange, kBendRangeReset);
    c.set_u32(ch::kRate1, kRate1Reset);
    c.set_u32(ch::kRate2, kRate2Reset);
    c.set_u32(ch::kReleaseRate, kReleaseRateReset);
    c.set_u8(ch::kDefaultVelocity, 127);
    c.set_u8(ch::kVolume, 127);
    c.set_u8(ch::kEnvLevel1, 127);
    c.set_u8(ch::kEnvLevel2, 127);
    c.set_u8(ch::kEnvTime2, 255);
    c.set_u8(ch::kPan, 64);
    c.set_u8(ch::kEnvInterval, 1);
    c.set_u8(ch::kEnvTime1, 1);
    c.set_u8(ch::kEnvReleaseTime, 15);
    c.set_u16(ch::kLastVolume, 0xFFFF);
    c.set_u16(ch::kEventLength, 1);
    c.set_u16(ch::kVolumeLaneWait, 1);
    c.set_u16(ch::kBendLaneWait, 1);
    c.set_u32(ch::kLifetime, 0xFFFFFFFF);
    // 128 stands for 1.0 in the three scales; seqcmd_tempo, for one, multiplies and then shifts
    // right by 7.
    c.set_u16(ch::kVolumeScale, 128);
    c.set_u16(ch::kPanScale, 128);
    c.set_u16(ch::kTempoScale, 128);
    // The selected bank is read but not cleared here, so all channels of a sequence get the same
    // one.
    const uint32_t current = kiln::read32(rdram, kCurrentBank);
    c.set_u32(ch::kBank, current != 0 ? current : kiln::read32(rdram, kDefaultBank));
    c.set_u8(ch::kPlaying, playing);
}

// Only effects can be displaced, as music has no effect set. With priorities 5, 7, 5 on channels 4
// to 6, a request of 6 takes channel 4, the first of the lowest, and a request of 5 is refused.
[[gnu::noinline, gnu::noipa]] void snd_sound_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t set = kiln::arg_u32(ctx, 0);
    const uint32_t n = kiln::arg_u32(ctx, 1);
    const uint32_t volume_scale = kiln::arg_u32(ctx, 2);
    const uint32_t pan_scale = kiln::arg_u32(ctx, 3);
    auto priority = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    if (priority == -1) priority = kiln::reads32(rdram, set + fxset::kSounds + 8 * n + 4);
    // One above the request, so that a value left unchanged after the scan means no candidate was
    // found.
    int32_t best = priority + 1;
    uint32_t taken = 0;
    uint32_t victim = 0;
    for (int32_t i = 4; i < channel_count(rdram); ++i) {
        const kiln::RecordView c{rdram, channel_at(rdram, i)};
        if (c.u32(ch::kStream) == 0) {
            taken = c.addr;
            // A free channel wins even if a victim was noted earlier in the scan.
            break;
        }
        const auto p = static_cast<int32_t>(c.u32(ch::kPriority));
        if (c.u32(ch::kEffectSet) != 0 && p < best) {
            best = p;
            victim = c.addr;
        }
    }
    if (taken == 0) {
        // Covers both refusals: best is priority + 1 when nothing was found and equals priority
        // when the lowest effect is just as important.
        if (best >= priority) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        taken = victim;
    }
    // Six arguments: four in registers, two on the stack at +0x10 and +0x14. The handle left in v0
    // by the called routine is the result.
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kSndSoundRestartOn, {taken, set, n, volume_scale, pan_scale, static_cast<uint32_t>(priority)});
}

[[gnu::noinline, gnu::noipa]] void snd_sound_restart_on(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t set = kiln::arg_u32(ctx, 1);
    const uint32_t n = kiln::arg_u32(ctx, 2);
    const uint32_t volume_scale = kiln::arg_u32(ctx, 3);
    const uint32_t pan_scale = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t priority = kiln::stack_arg_u32(rdram, ctx, 5);
    // Must come before the fields are set, since it wipes them. The arguments were read first
    // because the call reuses their registers.
    call_at(rdram, ctx, kSndChannelReset, {c.addr});
    c.set_u16(ch::kSoundIndex, static_cast<uint16_t>(n));
    c.set_u32(ch::kEffectSet, set);
    c.set_u16(ch::kVolumeScale, static_cast<uint16_t>(volume_scale));
    c.set_u16(ch::kPanScale, static_cast<uint16_t>(pan_scale));
    c.set_u32(ch::kPriority, priority);
    const uint32_t handle = take_handle(rdram);
    c.set_u32(ch::kHandle, handle);
    const uint32_t set_bank = kiln::read32(rdram, set + fxset::kBank);
    // A bank named by the set overrides the one the reset chose; 0 leaves that choice.
    if (set_bank != 0) c.set_u32(ch::kBank, set_bank);
    const uint32_t stream = kiln::read32(rdram, set + fxset::kSounds + 8 * n);
    c.set_u32(ch::kStreamStart, stream);
    c.set_u32(ch::kStream, stream);
    kiln::ret_u32(ctx, handle);
}

[[gnu::noinline, gnu::noipa]] void snd_sequence_start(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView h{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t tracks = h.u32(seq::kTrackCount);
    if (h.u32(seq::kRelocated) == 0) {
        h.set_u32(seq::kRelocated, 1);
        // The seven header words must become addresses first, because the next loop reads the
        // tables' positions from them.
        relocate(rdram, ctx, h.addr + seq::kTracks, h.addr, 7);
        for (uint32_t table : {seq::kTracks, seq::kVolumeLanes, seq::kBendLanes})
            relocate(rdram, ctx, h.u32(table), h.addr, tracks);
    }
    const uint32_t handle = take_handle(rdram);
    // Asks for a channel only when the previous one already has its stream; otherwise the same
    // free channel could be handed out twice.
    auto fill = [&](int32_t track) {
        const auto index = static_cast<int32_t>(
            call_at_u32(rdram, ctx, kSndChannelAllocMusic, {h.addr, static_cast<uint32_t>(track)}));
        const kiln::RecordView c{rdram, channel_at(rdram, index)};
        call_at(rdram, ctx, kSndChannelReset, {c.addr});
        c.set_u8(ch::kVelocityBytes, 1);
        c.set_u32(ch::kSequence, h.addr);
        return c;
    };
    {
        const kiln::RecordView c = fill(-1);
        c.set_u32(ch::kFlags, c.u32(ch::kFlags) | ch::kFlagHeld | ch::kFlagMaster);
        c.set_u32(ch::kHandle, handle);
        c.set_u32(ch::kStreamStart, h.u32(seq::kMaster));
        c.set_u32(ch::kStream, h.u32(seq::kMaster));
    }
    for (uint32_t t = 0; static_cast<int32_t>(t) < static_cast<int32_t>(tracks); ++t) {
        const uint32_t stream = kiln::read32(rdram, h.u32(seq::kTracks) + 4 * t);
        // An absent track takes no channel.
        if (stream == 0) continue;
        const kiln::RecordView c = fill(static_cast<int32_t>(t));
        c.set_u32(ch::kFlags, c.u32(ch::kFlags) | ch::kFlagHeld);
        const uint32_t volume_lane = kiln::read32(rdram, h.u32(seq::kVolumeLanes) + 4 * t);
        const uint32_t bend_lane = kiln::read32(rdram, h.u32(seq::kBendLanes) + 4 * t);
        c.set_u32(ch::kVolumeLaneStart, volume_lane);
        c.set_u32(ch::kVolumeLane, volume_lane);
        c.set_u32(ch::kBendLaneStart, bend_lane);
        c.set_u32(ch::kBendLane, bend_lane);
        c.set_u32(ch::kHandle, handle);
        c.set_u32(ch::kStreamStart, stream);
        c.set_u32(ch::kStream, stream);
    }
    // Cleared only now, because each reset above reads it; the selection lasts for one start.
    kiln::write32(rdram, kCurrentBank, 0);
    kiln::ret_u32(ctx, handle);
}

// Tries, in order: a free channel, the least important effect, a channel of other music, the
// channel already playing this track, and last a channel computed from the track number. The
// effect's priority is not compared with anything of the music, so music displaces any effect.
[[gnu::noinline, gnu::noipa]] void snd_channel_alloc_music(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t header = kiln::arg_u32(ctx, 0);
    const int32_t track = kiln::arg_s32(ctx, 1);
    const int32_t n = channel_count(rdram);
    auto field = [&](int32_t i, uint32_t off) { return kiln::read32(rdram, channel_at(rdram, i) + off); };
    auto answer = [&](int32_t i) { kiln::ret_s32(ctx, i); };
    if (track == -1) {
        for (int32_t i = 0; i < 4; ++i)
            if (field(i, ch::kStream) == 0) return answer(i);
    }
    for (int32_t i = 4; i < n; ++i)
        if (field(i, ch::kStream) == 0) return answer(i);
    int32_t lowest = -1;
    for (int32_t i = 4; i < n; ++i) {
        if (field(i, ch::kEffectSet) == 0) continue;
        if (lowest < 0 ||
            static_cast<int32_t>(field(i, ch::kPriority)) <= static_cast<int32_t>(field(lowest, ch::kPriority)))
            lowest = i;
    }
    if (lowest >= 0) return answer(lowest);
    for (int32_t i = 4; i < n; ++i)
        if (field(i, ch::kEffectSet) == 0 && field(i, ch::kSequence) != header) return answer(i);
    // The master track's stream (+0x24) stands for its entry; tracks use their table entry.
    const uint32_t own =
        track == -1
            ? kiln::read32(rdram, header + seq::kMaster)
            : kiln::read32(rdram, kiln::read32(rdram, header + seq::kTracks) + 4 * static_cast<uint32_t>(track));
    for (int32_t i = 4; i < n; ++i)
        if (field(i, ch::kSequence) == header && field(i, ch::kStreamStart) == own) return answer(i);
    // With 8 channels, track 2 gives 6 and track 5 gives 5. The master track's -1 gives 3, since
    // the remainder keeps its sign. Needs more than 4 channels.
    answer(4 + track % (n - 4));
}

[[gnu::noinline, gnu::noipa]] void snd_sample_bank_relocate(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView b{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t sample_base = kiln::arg_u32(ctx, 1);
    // The sign bit of the flags marks a bank that is already prepared.
    if (static_cast<int32_t>(b.u32(bank::kFlags)) < 0) return;
    b.set_u32(bank::kFlags, b.u32(bank::kFlags) | 0x80000000u);
    relocate(rdram, ctx, b.addr + bank::kKeys, b.addr, 3);
    const uint32_t count = b.u32(bank::kCount);
    relocate(rdram, ctx, b.u32(bank::kWaves), b.addr, count);
    const double scale = kiln::readf64(rdram, kTuningScale);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(count); ++i) {
        const uint32_t tuning = b.u32(bank::kTunings) + 4 * i;
        // The word's top byte is a signed fine tuning, and the word is then overwritten with the
        // semitone offset as f32. Key 60 with fine 0 gives 12.0; key 48 with -50 and a scale of
        // 100 gives -0.5.
        const auto fine = static_cast<int8_t>(kiln::read8(rdram, tuning));
        const int32_t key = static_cast<int32_t>(kiln::read8(rdram, b.u32(bank::kKeys) + i)) - 48;
        kiln::writef32(rdram, tuning, static_cast<float>(static_cast<double>(fine) / scale + key));
        const kiln::RecordView w{rdram, kiln::read32(rdram, b.u32(bank::kWaves) + 4 * i)};
        // Entries may share a wave, so each wave carries its own mark against a second relocation.
        if (w.u8(wavetable::kRelocated) != 0) continue;
        const uint32_t data = w.u32(wavetable::kBase);
        // Addresses tagged 0xFF are mapped by the DMA cache, not by the bank's base.
        if ((data >> 24) != 0xFF) w.set_u32(wavetable::kBase, data + sample_base);
        w.set_u8(wavetable::kRelocated, 1);
        // Loop and codebook lie in the bank, so they move by its address and not by the sample
        // base.
        if (w.u32(wavetable::kLoop) != 0) w.set_u32(wavetable::kLoop, w.u32(wavetable::kLoop) + b.addr);
        if (w.u8(wavetable::kType) == 0) w.set_u32(wavetable::kBook, w.u32(wavetable::kBook) + b.addr);
    }
    // The records were changed in the CPU's data cache; DMA reads main memory and would see the
    // old words.
    call_at(rdram, ctx, kOsWritebackDCacheAll);
}

// Adding the base twice would spoil the words, so callers keep a mark of what is done. A count of
// 0 or less changes nothing.
[[gnu::noinline, gnu::noipa]] void snd_relocate_words(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t words = kiln::arg_u32(ctx, 0);
    const uint32_t base = kiln::arg_u32(ctx, 1);
    const int32_t count = kiln::arg_s32(ctx, 2);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = words + 4 * static_cast<uint32_t>(i);
        const uint32_t w = kiln::read32(rdram, a);
        if (w != 0) kiln::write32(rdram, a, w + base);
    }
}

}  // namespace game
