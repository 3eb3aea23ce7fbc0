/*
 * Advances the channels against fixed-point clocks and turns their byte streams into notes,
 * envelopes and voice calls. Posted messages wait in a ring in game memory; snd_player_tick
 * empties it, then moves each live channel's clock on and calls snd_track_step while an event is
 * due. The step runs stream commands until it meets a note, stores that note in the channel record
 * and either starts its wave or leaves it pending for the next tick. The tick then applies lanes,
 * lifetime, envelope, pitch and volume, so these see what the step has just written. State lives
 * in game memory rather than in C++ objects, and calls between routines pass through the register
 * context.
 */
#include "sound/driver.hpp"

#include <algorithm>
#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/driver_access.hpp"
#include "sound/manager.hpp"
#include "sound/output.hpp"
#include "synth/fx_presets.hpp"
#include "synth/voice_updates.hpp"
#include "system/calls.hpp"

namespace game {

using namespace sound;

// The first byte of a long value gives its high seven bits and the second its low eight: 0x81 0x2C
// reads as 0x12C, 300. The largest value is 0x7FFF.
uint32_t sound::read_var(const uint8_t* rdram, uint32_t p, uint32_t& value) {
    const uint8_t b = kiln::read8(rdram, p);
    if (b < 0x80) {
        value = b;
        return p + 1;
    }
    value = (uint32_t{b & 0x7Fu} << 8) | kiln::read8(rdram, p + 1);
    return p + 2;
}

// The bytes are, in order, update interval, start level, first time and level, second time and
// level, release time. A rise from 0 to 100 over time 20 stores a first rate of 5 x K, K being the
// double at `scale`; a falling stage gets the opposite sign.
void sound::load_envelope(uint8_t* rdram, uint32_t channel, uint32_t bytes, uint32_t scale, EnvelopeRates form) {
    const kiln::RecordView c{rdram, channel};
    uint8_t e[7];
    for (uint32_t i = 0; i < 7; ++i) e[i] = kiln::read8(rdram, bytes + i);
    // A zero interval becomes 1, because the integer division 1024 / interval below would
    // otherwise divide by zero.
    const uint8_t interval = e[0] != 0 ? e[0] : 1;
    const double k = kiln::readf64(rdram, scale);
    // The two copies of this code in the game round differently: difference x K / duration, or
    // difference x (K / duration).
    auto rate = [&](int32_t difference, uint8_t duration) {
        const double d = static_cast<double>(static_cast<float>(difference));
        return static_cast<float>(form == EnvelopeRates::kScaleFirst ? d * k / duration : d * (k / duration));
    };
    c.set_u8(ch::kEnvInterval, interval);
    c.set_u32(ch::kStepFactor, static_cast<uint32_t>(1024 / interval));
    c.set_u8(ch::kEnvStart, e[1]);
    c.set_u8(ch::kEnvTime1, e[2]);
    c.set_u8(ch::kEnvLevel1, e[3]);
    c.set_f32(ch::kRate1, rate(e[3] - e[1], e[2]));
    c.set_u8(ch::kEnvTime2, e[4]);
    c.set_u8(ch::kEnvLevel2, e[5]);
    c.set_f32(ch::kRate2, rate(e[5] - e[3], e[4]));
    c.set_u8(ch::kEnvReleaseTime, e[6]);
    // The release rate holds no level difference: the level a release starts from is known only
    // when it begins, and snd_track_step records it in kReleaseLevel then.
    c.set_f32(ch::kReleaseRate, static_cast<float>(k / e[6]));
}

// The tick passes channel index - 4, so channel 4 has voice 0 and channel 0 has index -4. Callers
// must test for 0 before handing the result to the synthesizer.
uint32_t sound::voice_or_none(const uint8_t* rdram, int32_t index) { return index < 0 ? 0 : voice_at(rdram, index); }

[[gnu::noinline, gnu::noipa]] void snd_queue_init(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t capacity = std::clamp(kiln::arg_s32(ctx, 0), 64, 1024);
    const uint32_t buffer = call_at_u32(rdram, ctx, kSndAlloc, {static_cast<uint32_t>(capacity) * kMessageSize});
    kiln::write32(rdram, kQueueCapacity, static_cast<uint32_t>(capacity));
    kiln::write32(rdram, kQueueBuffer, buffer);
    // Equal read and write indices mean an empty ring.
    kiln::write32(rdram, kQueueRead, 0);
    kiln::write32(rdram, kQueueWrite, 0);
}

[[gnu::noinline, gnu::noipa]] void snd_post_message(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t message = kiln::arg_u32(ctx, 0);
    const auto write = kiln::reads32(rdram, kQueueWrite);
    // One slot stays unused, since a write index that caught up with the read index would look
    // empty. With capacity 64 and read at 0, a post at write 63 wraps to 0 and is refused, so 63
    // messages fit.
    int32_t next = write + 1;
    if (next >= kiln::reads32(rdram, kQueueCapacity)) next = 0;
    if (next == kiln::reads32(rdram, kQueueRead)) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t slot = kiln::read32(rdram, kQueueBuffer) + kMessageSize * static_cast<uint32_t>(write);
    kiln::write32(rdram, slot, kiln::read32(rdram, message));
    kiln::write32(rdram, slot + 4, kiln::read32(rdram, message + 4));
    // The index moves only after both words are in the slot, because the tick takes whatever lies
    // before it as complete.
    kiln::write32(rdram, kQueueWrite, static_cast<uint32_t>(next));
    kiln::ret_u32(ctx, 1);
}

// The kind is the first byte and the argument the word at +4. Hold and release differ only in the
// or-bits: both clear kFlagHeld through the mask, and hold sets it again. An unknown kind is
// ignored but still leaves the queue.
[[gnu::noinline, gnu::noipa]] void snd_handle_message(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t message = kiln::arg_u32(ctx, 0);
    const uint32_t argument = kiln::read32(rdram, message + 4);
    switch (kiln::read8(rdram, message)) {
        case 0:
            call_at(rdram, ctx, kSndChannelsMaskByHandle, {argument, ~ch::kFlagHeld, ch::kFlagHeld});
            break;
        case 1:
            call_at(rdram, ctx, kSndChannelsMaskByHandle, {argument, ~ch::kFlagHeld, 0});
            break;
        case 2:
            call_at(rdram, ctx, kSndFxSelectPreset, {argument});
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void snd_channels_mask_by_handle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    const uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t bits = kiln::arg_u32(ctx, 2);
    // The scan does not stop at the first match, as several channels may share a handle. A channel
    // whose lifetime ran out has handle 0.
    for (int32_t i = 0; i < channel_count(rdram); ++i) {
        const kiln::RecordView c{rdram, channel_at(rdram, i)};
        if (c.u32(ch::kHandle) == handle) c.set_u32(ch::kFlags, (c.u32(ch::kFlags) & mask) | bits);
    }
}

[[gnu::noinline, gnu::noipa]] void snd_player_tick(uint8_t* rdram, RegisterContext* ctx) {
    while (kiln::read32(rdram, kQueueRead) != kiln::read32(rdram, kQueueWrite)) {
        const auto read = kiln::reads32(rdram, kQueueRead);
        call_at(rdram, ctx, kSndHandleMessage,
                {kiln::read32(rdram, kQueueBuffer) + kMessageSize * static_cast<uint32_t>(read)});
        int32_t next = read + 1;
        if (next == kiln::reads32(rdram, kQueueCapacity)) next = 0;
        // The slot is given back only after its message is handled; advancing earlier would let a
        // new post overwrite it while it is being read.
        kiln::write32(rdram, kQueueRead, static_cast<uint32_t>(next));
    }
    for (int32_t i = 0; i < channel_count(rdram); ++i) {
        const kiln::RecordView c{rdram, channel_at(rdram, i)};
        const int32_t v = i - 4;
        const auto vi = static_cast<uint32_t>(v);
        // A held channel keeps its stream but skips everything below, clock and lifetime included,
        // so on release it resumes at the same point.
        if (c.u32(ch::kStream) == 0 || (c.u32(ch::kFlags) & ch::kFlagHeld) != 0) continue;
        // A wave is still pending here when the last step found the old note sounding and silenced
        // it first.
        if (c.u32(ch::kPendingWave) != 0) call_at(rdram, ctx, kSndVoiceStart, {c.addr, vi});
        // The clock has eight fraction bits and gains the tempo once per tick. At tempo 128 a note
        // of length 24 lasts 24 x 256 / 128 = 48 ticks.
        c.set_u32(ch::kClock, c.u32(ch::kClock) + c.u16(ch::kTempo));
        if (c.u16(ch::kEventLength) != kHoldLength) {
            bool ended = false;
            // The signed difference keeps the comparison right when the 32-bit clock wraps. An
            // event due exactly at the clock waits for the next tick, and several short events can
            // run in one tick.
            while (static_cast<int32_t>(c.u32(ch::kNextEvent) - c.u32(ch::kClock)) < 0) {
                call_at(rdram, ctx, kSndTrackStep, {c.addr, vi});
                if (c.u32(ch::kStream) == 0) {
                    ended = true;
                    break;
                }
            }
            if (ended) continue;
        }
        if (c.u32(ch::kVolumeLane) != 0 && static_cast<int32_t>(c.u32(ch::kVolumeLaneClock) - c.u32(ch::kClock)) < 0)
            call_at(rdram, ctx, kSndLaneVolumeStep, {c.addr});
        if (c.u32(ch::kBendLane) != 0 && static_cast<int32_t>(c.u32(ch::kBendLaneClock) - c.u32(ch::kClock)) < 0)
            call_at(rdram, ctx, kSndLaneBendStep, {c.addr});
        // A lifetime of -1 never counts down. A value of 2 is seen as 2, 1, 0 and the channel ends
        // on the third tick; clearing kStream makes later ticks skip it, and clearing kPlaying
        // skips the updates below.
        const auto lifetime = static_cast<int32_t>(c.u32(ch::kLifetime));
        if (lifetime != -1) {
            c.set_u32(ch::kLifetime, static_cast<uint32_t>(lifetime - 1));
            if (lifetime == 0) {
                for (uint32_t off : {ch::kVolumeLane, ch::kBendLane, ch::kSequence, ch::kEffectSet, ch::kHandle,
                                     ch::kPendingWave, ch::kStream})
                    c.set_u32(off, 0);
                if (c.u8(ch::kPlaying) != 0) {
                    c.set_u8(ch::kPlaying, 0);
                    if (v >= 0) call_at(rdram, ctx, kLibSynthStopVoice, {voice_at(rdram, v)});
                }
            }
        }
        if (c.u8(ch::kPlaying) != 0) {
            if (c.u8(ch::kEnvPhase) != 0) call_at(rdram, ctx, kSndEnvelopeStep, {c.addr});
            if (c.u8(ch::kPanSweepRate) != 0 && static_cast<int32_t>(c.u32(ch::kPanSweepClock) - c.u32(ch::kClock)) < 0)
                call_at(rdram, ctx, kSndPanSweepStep, {c.addr});
            float modulation = c.f32(ch::kDetune);
            if (c.u8(ch::kVibratoRate) != 0) modulation += call_at_f32(rdram, ctx, kSndVibratoValue, {c.addr});
            if (c.u8(ch::kTrillUp) != 0) modulation += call_at_f32(rdram, ctx, kSndTrillValue, {c.addr});
            // While a wave is pending the voice still belongs to the old note, so pitch and volume
            // wait; updating now would apply the new note's values to the old wave. The float
            // travels as its bit pattern in an integer argument.
            if (c.u32(ch::kPendingWave) == 0) {
                call_at(rdram, ctx, kSndUpdatePitch, {c.addr, vi, std::bit_cast<uint32_t>(modulation)});
                call_at(rdram, ctx, kSndUpdateVolume, {c.addr, vi});
            }
        }
        // Elapsed time is in whole length units: clock 0x1480 with a note start of 0x1000 gives 4.
        c.set_u16(ch::kElapsed, static_cast<uint16_t>((c.u32(ch::kClock) - c.u32(ch::kNoteStart)) >> 8));
    }
    kiln::ret_u32(ctx, kiln::read32(rdram, kMicrosPerTick));
}

[[gnu::noinline, gnu::noipa]] void snd_track_step(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const int32_t v = kiln::arg_s32(ctx, 1);
    // Channels 0-3 own no voice: their notes update the channel and touch no voice.
    const uint32_t voice = voice_or_none(rdram, v);
    uint32_t p = c.u32(ch::kStream);
    uint8_t b = 0;
    for (;;) {
        b = kiln::read8(rdram, p);
        if (b < 0x80) break;
        // The low seven bits select the table word, so command 0x85 uses entry 5. Handlers steer
        // the stream by their return value; a change they made to kStream would be overwritten
        // once a note is found.
        const uint32_t handler = kiln::read32(rdram, kCommandTable + 4 * (b & 0x7Fu));
        p = kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(handler)), {c.addr, p + 1});
        if (p == 0) {
            c.set_u32(ch::kStream, 0);
            if (c.u8(ch::kPlaying) != 0) {
                c.set_u8(ch::kPlaying, 0);
                if (voice != 0) {
                    call_at(rdram, ctx, kLibSynthSetVolume, {voice, 0, kiln::read32(rdram, kMicrosPerTick)});
                    call_at(rdram, ctx, kLibSynthStopVoice, {voice});
                }
            }
            return;
        }
    }
    c.set_u32(ch::kStream, p);
    c.set_u32(ch::kGlideStart, c.u32(ch::kGlidePitch));
    uint32_t key = b;
    ++p;
    // The stream order is key, velocity, length. A velocity byte with its top bit set also becomes
    // the default and ends the velocity bytes: 0xE4 plays at 100, and the next note carries none.
    if (c.u8(ch::kVelocityBytes) != 0) {
        const uint8_t velocity = kiln::read8(rdram, p++);
        c.set_u8(ch::kVelocity, velocity);
        if ((velocity & 0x80) != 0) {
            c.set_u8(ch::kVelocity, velocity & 0x7F);
            c.set_u8(ch::kVelocityBytes, 0);
            c.set_u8(ch::kDefaultVelocity, velocity & 0x7F);
        }
    } else {
        c.set_u8(ch::kVelocity, c.u8(ch::kDefaultVelocity));
    }
    // A default length of 0 means that each note brings its own. Otherwise kNextHasLength lets one
    // note override the default and is then cleared.
    uint32_t length = c.u16(ch::kDefaultLength);
    if (length == 0) {
        p = read_var(rdram, p, length);
    } else if (c.u8(ch::kNextHasLength) != 0) {
        c.set_u8(ch::kNextHasLength, 0);
        p = read_var(rdram, p, length);
    }
    c.set_u16(ch::kEventLength, static_cast<uint16_t>(length));
    c.set_u32(ch::kStream, p);
    // The note starts at its scheduled time, not at the clock, so lateness within a tick does not
    // add up. Due at 0x1000 with length 24, it puts the next event at 0x2800 even if the clock
    // already reads 0x1040.
    c.set_u32(ch::kNoteStart, c.u32(ch::kNextEvent));
    c.set_u16(ch::kElapsed, 0);
    c.set_u8(ch::kTrillOffset, 0);
    c.set_u8(ch::kTrillCountdown, c.u8(ch::kTrillDown));
    c.set_u32(ch::kNextEvent, c.u32(ch::kNextEvent) + (length << 8));

    const uint32_t header = c.u32(ch::kSequence);
    // An instrument entry of 0xFFFF turns the note into a rest. A key map skips this test, since
    // it chooses the instrument itself further down.
    if (header != 0 && c.u32(ch::kKeyMap) == 0 &&
        kiln::read16(rdram, kiln::read32(rdram, header + seq::kInstruments) + 2 * c.u16(ch::kInstrument)) == 0xFFFF)
        key = kHoldKey;
    if (key == kHoldKey) {
        // A rest has already taken its length, so it only starts the release, from the current
        // level. Phases above 3 are left alone, or a second rest would restart the release.
        if (c.u8(ch::kEnvPhase) <= 3) {
            c.set_u8(ch::kEnvPhase, 4);
            c.set_u8(ch::kEnvCountdown, 1);
            c.set_u32(ch::kReleaseClock, c.u32(ch::kClock));
            c.set_u8(ch::kReleaseLevel, c.u8(ch::kEnvLevel));
        }
        return;
    }
    // The key indexes the map, whose entry supplies instrument, envelope, pan and the key really
    // played. This must precede the sample lookup and the pitch sum, which use the replaced
    // values. Pan is halved: 200 becomes 100.
    if (c.u32(ch::kKeyMap) != 0) {
        const uint32_t entry = c.u32(ch::kKeyMap) + kKeyMapEntrySize * key;
        c.set_u16(ch::kInstrument, kiln::read16(rdram, entry));
        c.set_u8(ch::kPan, kiln::read8(rdram, entry + 4) / 2);
        const uint32_t envelopes = kiln::read32(rdram, header + seq::kEnvelopes);
        load_envelope(rdram, c.addr, envelopes + kEnvelopeSize * kiln::read16(rdram, entry + 2), kEnvelopeRateScale,
                      EnvelopeRates::kScaleFirst);
        key = kiln::read8(rdram, entry + 5);
    }
    if (c.u8(ch::kLegato) == 0) {
        call_at(rdram, ctx, kSndNoteEnvelopeStart, {c.addr});
        if (c.u8(ch::kPanSweepRate) != 0) call_at(rdram, ctx, kSndPanSweepRestart, {c.addr});
    }
    const uint32_t instruments = header != 0 ? kiln::read32(rdram, header + seq::kInstruments)
                                             : kiln::read32(rdram, c.u32(ch::kEffectSet) + fxset::kInstruments);
    const uint32_t sample = kiln::read16(rdram, instruments + 2 * c.u16(ch::kInstrument));
    const uint32_t bank_record = c.u32(ch::kBank);
    // A tied note keeps the current wave and changes only the pitch. Otherwise a voice still at
    // nonzero volume is set to 0 and its new wave left for the next tick, while a silent one
    // starts at once.
    if (c.u8(ch::kTie) == 0) {
        c.set_u32(ch::kPendingWave,
                  kiln::read32(rdram, kiln::read32(rdram, bank_record + sound::bank::kWaves) + 4 * sample));
        if (c.u8(ch::kPlaying) != 0 && c.u16(ch::kLastVolume) != 0) {
            if (voice != 0) call_at(rdram, ctx, kLibSynthSetVolume, {voice, 0, kiln::read32(rdram, kMicrosPerTick)});
            c.set_u16(ch::kLastVolume, 0);
        } else {
            call_at(rdram, ctx, kSndVoiceStart, {c.addr, static_cast<uint32_t>(v)});
        }
    }
    const auto transpose =
        static_cast<int8_t>((1 - c.u8(ch::kTransposeOff)) * static_cast<int8_t>(c.u8(ch::kTranspose)));
    const float tuning = kiln::readf32(rdram, kiln::read32(rdram, bank_record + sound::bank::kTunings) + 4 * sample);
    // Key 60 with tuning -0.25 and transpose byte 0xF4, which is -12 as a signed byte, gives
    // 47.75.
    c.set_f32(ch::kNotePitch, static_cast<float>(key) + tuning + static_cast<float>(transpose));
    if (c.u8(ch::kFxSend) != c.u8(ch::kLastFxSend)) {
        c.set_u8(ch::kLastFxSend, c.u8(ch::kFxSend));
        const uint32_t base = c.u8(ch::kFxBase);
        // The send scales the range between the base and 128: base 32 and send 64 give (96 x 64 >>
        // 7) + 32 = 80, and send 0 gives the base. It is recomputed only when the send changes, so
        // a new base alone has no effect here.
        const uint32_t mix = ((((128 - base) * c.u8(ch::kFxSend)) >> 7) + base) & 0xFF;
        if (voice != 0) call_at(rdram, ctx, kLibSynthSetFxMix, {voice, mix});
    }
}

[[gnu::noinline, gnu::noipa]] void snd_set_effect_set_once(uint8_t* rdram, RegisterContext* ctx) {
    // There is one such word for the whole driver, so a later call replaces an earlier one.
    kiln::write32(rdram, kOnceEffectSet, kiln::arg_u32(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void snd_effect_set_set_bank(uint8_t* rdram, RegisterContext* ctx) {
    // Notes take their bank from the channel's own kBank, so this store does not by itself
    // redirect a channel that is already playing.
    kiln::write32(rdram, kiln::arg_u32(ctx, 0) + fxset::kBank, kiln::arg_u32(ctx, 1));
}

[[gnu::noinline, gnu::noipa]] void snd_effect_set_get_bank(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, kiln::arg_u32(ctx, 0) + fxset::kBank));
}

}  // namespace game
