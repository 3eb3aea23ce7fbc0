/*
 * Sets up the game's sound system in emulated memory and offers the calls that start, stop, count
 * and adjust sounds. Arguments and results pass through the register context, and shared state
 * such as the default set, the banks and the channel table lives at fixed addresses in rdram.
 * snd_init has to run first, since the other routines walk the channel table it allocates. A start
 * takes its effect set and bank from what was selected before, then clears the bank selection.
 * Running sounds are found again by handle, with a scan over the channels; other requests go as
 * small messages to the sound queue.
 */
#include "sound/api.hpp"

#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/channels.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "sound/manager.hpp"
#include "synth/synth_driver.hpp"
#include "synth/voices.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace sound;

namespace cfg {
// Byte offsets of the words in the configuration record whose address is snd_init's argument; the
// audio manager's creation gets the same record.
constexpr uint32_t kFlags = 0x00;
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kScheduler = 0x08;
constexpr uint32_t kPriority = 0x0C;
constexpr uint32_t kHeapBase = 0x10;
constexpr uint32_t kHeapLength = 0x14;
constexpr uint32_t kBank = 0x18;
constexpr uint32_t kBankBase = 0x1C;
constexpr uint32_t kEffectSet = 0x20;
constexpr uint32_t kQueueCapacity = 0x24;
constexpr uint32_t kTaggedHandle = 0x40;
}  // namespace cfg

// Written to the seed at each snd_init, so the random sequence starts from the same value every
// time.
constexpr uint32_t kRandomStart = 0x12345678;

// Builds an eight-byte message in an emulated stack frame, the kind in byte 0 and the argument in
// the word at 4, and returns the queue call's result. The kinds used here are 0 hold, 1 release
// and 2 preset.
uint32_t post(uint8_t* rdram, RegisterContext* ctx, uint8_t kind, uint32_t argument) {
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t message = frame.base() + 0x18;
    // Clears the three bytes beside the kind, so it has to come before the kind is written.
    kiln::write32(rdram, message, 0);
    kiln::write8(rdram, message, kind);
    kiln::write32(rdram, message + 4, argument);
    return call_at_u32(rdram, ctx, kSndPostMessage, {message});
}

// Starts a fade of `fade` ticks on a running channel; a held one ends at the next tick.
void fade_channel(const kiln::RecordView& c, uint32_t fade) {
    // A lifetime of -1 marks a channel that is not ending, which the callers test first. With a
    // fade of 30 both length and lifetime become 30; with 0 the length is still 1 and the lifetime
    // 0, the same values a held channel gets whatever fade was asked for.
    if ((c.u32(ch::kFlags) & ch::kFlagHeld) == 0) {
        c.set_u32(ch::kFadeLength, fade != 0 ? fade : 1);
        c.set_u32(ch::kLifetime, fade);
    } else {
        c.set_u32(ch::kFadeLength, 1);
        c.set_u32(ch::kLifetime, 0);
        c.set_u32(ch::kFlags, c.u32(ch::kFlags) & ~ch::kFlagHeld);
    }
}

// The effect set of a start: the one-start set, else the default; the bank of the start defaults to the
// set's. 0 when there is none.
uint32_t start_set(uint8_t* rdram) {
    // Reading the one-start set also clears it, so the start after this one falls back to the
    // default set.
    uint32_t set = kiln::read32(rdram, kOnceEffectSet);
    if (set != 0) {
        kiln::write32(rdram, kOnceEffectSet, 0);
    } else {
        set = kiln::read32(rdram, kDefaultEffectSet);
    }
    // A bank chosen through snd_select_bank is nonzero here and wins over the set's own.
    if (set != 0 && kiln::read32(rdram, kCurrentBank) == 0)
        kiln::write32(rdram, kCurrentBank, kiln::read32(rdram, set + fxset::kBank));
    return set;
}

}  // namespace

// The order matters: the heap is set up before anything is allocated from it, and the bank and set
// defaults are cleared before the installs that may fill them.
[[gnu::noinline, gnu::noipa]] void snd_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView config{rdram, kiln::arg_u32(ctx, 0)};
    // Four channels more than voices: 16 voices give 20 channels, of which 0 to 3 have no voice of
    // their own.
    const int32_t n = static_cast<int32_t>(config.u32(cfg::kVoices)) + 4;
    kiln::write32(rdram, kChannelCount, static_cast<uint32_t>(n));
    kiln::write32(rdram, audio_manager::kTaggedHandle, config.u32(cfg::kTaggedHandle));
    kiln::write32(rdram, kConfigFlags, config.u32(cfg::kFlags));
    // One tick per video field: 60 a second gives 16666 microseconds by integer division, 50 gives
    // 20000.
    const uint32_t ticks = kiln::read32(rdram, kTvType) != 0 ? 60 : 50;
    kiln::write32(rdram, kTicksPerSecond, ticks);
    kiln::write32(rdram, kMicrosPerTick, 1000000 / ticks);
    call_at(rdram, ctx, kSndHeapInit, {config.u32(cfg::kHeapBase), config.u32(cfg::kHeapLength)});
    call_at(rdram, ctx, kSndSetScheduler, {config.u32(cfg::kScheduler)});
    const auto voices = static_cast<uint32_t>(n - 4);
    kiln::write32(rdram, kVoices, call_at_u32(rdram, ctx, kSndAlloc, {kVoiceSize * voices}));
    const uint32_t channels = call_at_u32(rdram, ctx, kSndAlloc, {ch::kSize * static_cast<uint32_t>(n)});
    kiln::write32(rdram, kChannels, channels);
    kiln::write32(rdram, kFirstVoiceChannel, channels + 4 * ch::kSize);
    call_at(rdram, ctx, kSndQueueInit, {config.u32(cfg::kQueueCapacity)});
    // The install below makes its bank the default only if none is set, so a value left from
    // before would keep the new bank out.
    kiln::write32(rdram, kCurrentBank, 0);
    kiln::write32(rdram, kDefaultBank, 0);
    if (config.u32(cfg::kBank) != 0 && config.u32(cfg::kBankBase) != 0)
        call_at(rdram, ctx, kSndBankInstall, {config.u32(cfg::kBank), config.u32(cfg::kBankBase)});
    // Cleared for the same reason as the banks: the first set installed becomes the default only
    // while this is 0.
    kiln::write32(rdram, kOnceEffectSet, 0);
    kiln::write32(rdram, kDefaultEffectSet, 0);
    if (config.u32(cfg::kEffectSet) != 0) call_at(rdram, ctx, kSndEffectSetInstall, {config.u32(cfg::kEffectSet)});
    kiln::write32(rdram, kMarkerCallback, 0);
    kiln::write32(rdram, kRequestedPreset, 2);
    call_at(rdram, ctx, kAudioManagerCreate, {config.addr, ticks, 2});
    call_at(rdram, ctx, kSndSetVolumePair, {3, 0x7FFF});
    kiln::write32(rdram, kNextHandle, 1);
    kiln::write32(rdram, kRandomSeed, kRandomStart);
    // The player record is filled in completely before the synthesizer gets it: first word 0, then
    // its own address, then the tick routine.
    kiln::write32(rdram, kPlayer + 0x00, 0);
    kiln::write32(rdram, kPlayer + 0x04, kPlayer);
    kiln::write32(rdram, kPlayer + 0x08, kSndPlayerTick);
    call_at(rdram, ctx, kLibSynthAddPlayer, {kPlayer});
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t voice_config = frame.base() + 0x18;
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t c = channel_at(rdram, j);
        kiln::write8(rdram, c + ch::kPlaying, 0);
        call_at(rdram, ctx, kSndChannelReset, {c});
        kiln::write16(rdram, voice_config + 0, static_cast<uint16_t>(config.u32(cfg::kPriority)));
        kiln::write16(rdram, voice_config + 2, 0);
        kiln::write8(rdram, voice_config + 4, 0);
        // Channel 4 takes voice 0, channel 5 voice 1 and so on, matching kFirstVoiceChannel.
        if (j >= 4) call_at(rdram, ctx, kLibSynthAllocVoice, {voice_at(rdram, j - 4), voice_config});
    }
    call_at(rdram, ctx, kSndHeapUsed);
}

// Relocates the bank on each call, but only the first one installed becomes the default; later
// ones need snd_select_bank_2.
[[gnu::noinline, gnu::noipa]] void snd_bank_install(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bank_record = kiln::arg_u32(ctx, 0);
    call_at(rdram, ctx, kSndSampleBankRelocate, {bank_record, kiln::arg_u32(ctx, 1)});
    if (kiln::read32(rdram, kDefaultBank) == 0) kiln::write32(rdram, kDefaultBank, bank_record);
}

// Turns the set's offsets into addresses by adding the set's own address: an offset of 0x40 in a
// set at 0x80200000 becomes 0x80200040.
[[gnu::noinline, gnu::noipa]] void snd_effect_set_install(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView set{rdram, kiln::arg_u32(ctx, 0)};
    // A second pass would add the base address again and ruin every pointer. A set already
    // prepared leaves here before the default is looked at, so installing it again does not make
    // it the default.
    if ((set.u32(fxset::kPrepared) & 1) != 0) return;
    if (kiln::read32(rdram, kDefaultEffectSet) == 0) kiln::write32(rdram, kDefaultEffectSet, set.addr);
    set.set_u32(fxset::kPrepared, 1);
    set.set_u32(fxset::kBank, 0);
    set.set_u32(fxset::kInstruments, set.u32(fxset::kInstruments) + set.addr);
    for (int32_t i = 0; i < static_cast<int32_t>(set.u32(fxset::kCount)); ++i) {
        // Entries are eight bytes apart and only the first word of each is an offset; the other
        // word stays as it is.
        const uint32_t word = fxset::kSounds + 8 * static_cast<uint32_t>(i);
        set.set_u32(word, set.u32(word) + set.addr);
    }
}

// Bit 0 selects the effects volume and bit 1 the music volume, so flags of 3 set both; the volume
// is cut to 16 bits.
[[gnu::noinline, gnu::noipa]] void snd_set_volume_pair(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t flags = kiln::arg_u32(ctx, 0);
    const auto volume = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    if ((flags & 1) != 0) kiln::write16(rdram, kSfxVolume, volume);
    if ((flags & 2) != 0) kiln::write16(rdram, kMusicVolume, volume);
}

// Takes a bank only if the top bit of its flags word is set, read here as a negative number.
// Otherwise the selection stays, and the result is always the bank now selected. The choice lasts
// until the next sound start, which resets it to 0.
[[gnu::noinline, gnu::noipa]] void snd_select_bank(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = kiln::arg_u32(ctx, 0);
    if (b != 0 && static_cast<int32_t>(kiln::read32(rdram, b + sound::bank::kFlags)) < 0)
        kiln::write32(rdram, kCurrentBank, b);
    kiln::ret_u32(ctx, kiln::read32(rdram, kCurrentBank));
}

// Same test as snd_select_bank, but it changes the lasting default and returns nothing.
[[gnu::noinline, gnu::noipa]] void snd_select_bank_2(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = kiln::arg_u32(ctx, 0);
    if (b != 0 && static_cast<int32_t>(kiln::read32(rdram, b + sound::bank::kFlags)) < 0)
        kiln::write32(rdram, kDefaultBank, b);
}

[[gnu::noinline, gnu::noipa]] void snd_current_bank_2(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, kDefaultBank));
}

// Stores the address without a test. With 0 there is no default, so starts return handle 0 unless
// a one-start set is given, and the next set newly installed becomes the default.
[[gnu::noinline, gnu::noipa]] void snd_set_current(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kDefaultEffectSet, kiln::arg_u32(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void snd_sound_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const uint32_t set = start_set(rdram);
    uint32_t handle = 0;
    if (set != 0) {
        kiln::StackFrame frame(ctx, 0x18);
        // Volume and fx are both 128, and a priority of -1 leaves the choice to the set's entry.
        handle = call_at_u32(rdram, ctx, kSndSoundStart, {set, id, 128, 128, 0xFFFFFFFFu});
    }
    // Done even when no set was found, so a selected bank never carries over to a later start.
    kiln::write32(rdram, kCurrentBank, 0);
    kiln::ret_u32(ctx, handle);
}

// Like snd_sound_play with the caller's volume, fx and priority. A nonzero restart reuses a
// channel that already has this sound instead of taking a new one.
[[gnu::noinline, gnu::noipa]] void snd_sound_play_ex(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const uint32_t volume = kiln::arg_u32(ctx, 1);
    const uint32_t fx = kiln::arg_u32(ctx, 2);
    const uint32_t restart = kiln::arg_u32(ctx, 3);
    // The fifth argument lies on the caller's stack, so it is read before a frame is opened below.
    const uint32_t priority = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t set = start_set(rdram);
    uint32_t handle = 0;
    if (set != 0) {
        uint32_t same = 0;
        if (restart != 0 && channel_count(rdram) > 4) {
            // Begins after the four channels without voices; the lowest matching channel wins.
            for (int32_t i = 4; i < channel_count(rdram); ++i) {
                const kiln::RecordView c{rdram, channel_at(rdram, i)};
                // The channel keeps the index in 16 bits, hence the mask. The set is compared too,
                // because the same index names another sound in another set.
                if (c.u16(ch::kSoundIndex) == (id & 0xFFFF) && c.u32(ch::kEffectSet) == set) {
                    same = c.addr;
                    break;
                }
            }
        }
        kiln::StackFrame frame(ctx, 0x20);
        if (same != 0) {
            // The restart call gets -1 replaced by the entry's own priority, for id 3 the word at
            // set + 0x34, while the start call below is handed -1 unchanged.
            const uint32_t p =
                static_cast<int32_t>(priority) == -1 ? kiln::read32(rdram, set + 0x1C + 8 * id) : priority;
            handle = call_at_u32(rdram, ctx, kSndSoundRestartOn, {same, set, id, volume, fx, p});
        } else {
            handle = call_at_u32(rdram, ctx, kSndSoundStart, {set, id, volume, fx, priority});
        }
    }
    kiln::write32(rdram, kCurrentBank, 0);
    kiln::ret_u32(ctx, handle);
}

// Posts a release message for the new handle right after the start; the result is the sequence's
// handle, not that of the post.
[[gnu::noinline, gnu::noipa]] void snd_sequence_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = call_at_u32(rdram, ctx, kSndSequenceStart, {kiln::arg_u32(ctx, 0)});
    call_at(rdram, ctx, kSndReleaseHandleMsg, {handle});
    kiln::ret_u32(ctx, handle);
}

// Bit 0 of kinds picks channels that have an effect set, bit 1 those without one, so 3 fades both.
[[gnu::noinline, gnu::noipa]] void snd_voices_by_flags(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kinds = kiln::arg_u32(ctx, 0);
    const uint32_t fade = kiln::arg_u32(ctx, 1);
    for (int32_t i = 0; i < channel_count(rdram); ++i) {
        const kiln::RecordView c{rdram, channel_at(rdram, i)};
        // Skips channels without a stream and those already ending, so a fade under way is not
        // started afresh.
        if (c.u32(ch::kStream) == 0 || static_cast<int32_t>(c.u32(ch::kLifetime)) != -1) continue;
        const uint32_t kind = c.u32(ch::kEffectSet) != 0 ? 1 : 2;
        if ((kinds & kind) != 0) fade_channel(c, fade);
    }
}

// Fades every channel with this handle, as one handle may cover several, and returns how many it
// changed. Handle 0 matches nothing; snd_init starts the handles at 1.
[[gnu::noinline, gnu::noipa]] void snd_stop_sound(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    const uint32_t fade = kiln::arg_u32(ctx, 1);
    uint32_t changed = 0;
    if (handle != 0) {
        for (int32_t i = 0; i < channel_count(rdram); ++i) {
            const kiln::RecordView c{rdram, channel_at(rdram, i)};
            if (c.u32(ch::kHandle) != handle || static_cast<int32_t>(c.u32(ch::kLifetime)) != -1) continue;
            fade_channel(c, fade);
            ++changed;
        }
    }
    kiln::ret_u32(ctx, changed);
}

// Counts channels that are fading out as well, since the lifetime is not looked at.
[[gnu::noinline, gnu::noipa]] void snd_sound_count(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    uint32_t count = 0;
    if (handle != 0) {
        for (int32_t i = 0; i < channel_count(rdram); ++i)
            if (kiln::read32(rdram, channel_at(rdram, i) + ch::kHandle) == handle) ++count;
    }
    kiln::ret_u32(ctx, count);
}

// Applies to fading channels too; the result is the number of channels with the handle, 0 if none
// has it.
[[gnu::noinline, gnu::noipa]] void snd_set_volume_by_handle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    const auto volume = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    uint32_t count = 0;
    if (handle != 0) {
        for (int32_t i = 0; i < channel_count(rdram); ++i) {
            const kiln::RecordView c{rdram, channel_at(rdram, i)};
            if (c.u32(ch::kHandle) != handle) continue;
            c.set_u16(ch::kVolumeScale, volume);
            ++count;
        }
    }
    kiln::ret_u32(ctx, count);
}

[[gnu::noinline, gnu::noipa]] void snd_set_detune_by_handle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    // The offset arrives as the bits of a float in an integer argument, so it is reinterpreted,
    // not converted.
    const float offset = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    uint32_t count = 0;
    if (handle != 0) {
        for (int32_t i = 0; i < channel_count(rdram); ++i) {
            const kiln::RecordView c{rdram, channel_at(rdram, i)};
            if (c.u32(ch::kHandle) != handle) continue;
            // Adds to kLastDetune, which is not written here, so repeated calls do not pile up:
            // from 2.0, an offset of 1.0 given twice leaves 3.0 while kLastDetune stays the same.
            c.set_f32(ch::kDetune, c.f32(ch::kLastDetune) + offset);
            ++count;
        }
    }
    kiln::ret_u32(ctx, count);
}

[[gnu::noinline, gnu::noipa]] void snd_hold_handle_msg(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, post(rdram, ctx, 0, kiln::arg_u32(ctx, 0)));
}

[[gnu::noinline, gnu::noipa]] void snd_release_handle_msg(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, post(rdram, ctx, 1, kiln::arg_u32(ctx, 0)));
}

[[gnu::noinline, gnu::noipa]] void snd_fx_preset_msg(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t preset = kiln::arg_u32(ctx, 0);
    // Recorded before the message is posted, so whoever handles the message finds the new preset
    // already stored.
    kiln::write32(rdram, kRequestedPreset, preset);
    kiln::ret_u32(ctx, post(rdram, ctx, 2, preset));
}

[[gnu::noinline, gnu::noipa]] void snd_get_word4(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, kiln::arg_u32(ctx, 0) + 4));
}

}  // namespace game
