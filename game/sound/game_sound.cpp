/*
 * Starts, stops and tracks the game's sounds by calling the sound driver at fixed addresses, with
 * arguments and results in the register context and lasting state in emulated memory. Each start
 * goes through prepare_start, a driver call and finish_start, which puts a nonzero handle on the
 * pending list. snd_count_playing looks at that list before it asks the driver, and
 * looping_sfx_update relies on the answer to decide whether a vehicle's sound must be started
 * again. audio_init brings up the heap and the driver first, then loads and installs the banks,
 * and sets the volumes and the empty list last.
 */
#include "sound/game_sound.hpp"

#include <bit>

#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/cart_entries.hpp"
#include "kiln/gamecode.hpp"
#include "sound/api.hpp"
#include "sound/driver.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "synth/heap.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/random.hpp"

namespace game {

namespace {

using namespace game_sound;

// SndConfig as the game's start-up fills it.
constexpr uint32_t kConfigSize = 0x44;
// These sixteen words fill the first 0x40 bytes of the block; audio_init writes the seventeenth,
// at +0x40, itself. Words 4 and 5 are the driver's memory and its size, the same pair that goes to
// the heap set-up.
constexpr uint32_t kConfigWords[16] = {0,     42,   0, 20, kDriverMemory, kDriverMemorySize, 0, 0, 0, 64, 256,
                                       22050, 4096, 2, 58, 2048};
constexpr uint32_t kSfxMaster = 20525;

// Vehicle record fields.
namespace vehicle {
constexpr uint32_t kSpeed = 0x30;
constexpr uint32_t kTopSpeed = 0x34;
constexpr uint32_t kType = 0x98;
constexpr uint32_t kFlags = 0x1E0;
// This and the next two fields keep the handles of the sounds the vehicle has started; 0 means
// there is none.
constexpr uint32_t kEngine = 0x280;
constexpr uint32_t kHighSpeed = 0x284;
constexpr uint32_t kEvent = 0x288;
// Value of the frame counter from which the age of the event is counted.
constexpr uint32_t kEventStamp = 0x28C;
}  // namespace vehicle

constexpr uint32_t kEventSound = 71;
constexpr uint32_t kEngineSound = 36;
constexpr uint32_t kType4EngineSound = 49;
constexpr uint32_t kHighSpeedSound = 38;

// The view loudness g = K / (S d^2 + K) of one view, evaluated as the game does.
float loudness(const uint8_t* rdram, uint32_t view, float x, float y, uint32_t falloff, uint32_t factor) {
    // falloff and factor are addresses of doubles, since the two callers use different pairs. The
    // distance is squared in single precision and only the quotient is taken in double; widening
    // earlier could change the last bits. With K = S = 1 a view at the object gives 1 and one at
    // distance 2 gives 1 / 5 = 0.2.
    const float dx = x - kiln::readf32(rdram, view);
    const float dy = y - kiln::readf32(rdram, view + 4);
    const float d2 = dx * dx + dy * dy;
    const double k = kiln::readf64(rdram, falloff);
    return static_cast<float>(k / (kiln::readf64(rdram, factor) * static_cast<double>(d2) + k));
}

// The first two steps of every start: the effects bank and the game's set for this start only.
void prepare_start(uint8_t* rdram, RegisterContext* ctx) {
    // Both calls have to precede the driver's start call, which is told neither the bank nor the
    // effect set.
    call_at(rdram, ctx, kSndSelectBank, {kSfxBank});
    call_at(rdram, ctx, kSndSetEffectSetOnce, {kEffectSet});
}

uint32_t finish_start(uint8_t* rdram, RegisterContext* ctx, uint32_t handle) {
    // A failed start, handle 0, is not listed. The answer of the pending list is ignored: when it
    // is full the sound plays all the same, and only the driver's count knows of it. That call
    // also overwrites the result register, so the callers set the handle as their result
    // afterwards.
    if (handle != 0) call_at(rdram, ctx, kSndPendingAdd, {handle});
    return handle;
}

uint32_t play_ex(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint32_t volume, uint32_t fx, uint32_t restart,
                 uint32_t priority) {
    // The fifth argument travels on the stack at +0x10, so the call needs a frame of its own to
    // hold it.
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, kSndSoundPlayEx, {id, volume, fx, restart, priority});
}

uint32_t load(uint8_t* rdram, RegisterContext* ctx, uint32_t index, uint32_t destination) {
    // The length asked for is the entry's own size, the second word of its 8 bytes, so the length
    // check in audio_rom_load lets it through.
    const uint32_t size = kiln::read32(rdram, music::kRomTable + 8 * index + 4);
    return call_at_u32(rdram, ctx, kAudioRomLoad, {index, destination, size});
}

}  // namespace

// Finds a loud enough view, turns its loudness into a volume and starts the sound. The coordinates
// and the factor arrive as float bits in integer registers.
[[gnu::noinline, gnu::noipa]] void sfx_play_at(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const float x = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const float y = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const float factor = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    const uint8_t group = static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    const uint32_t n = kiln::read8(rdram, kViewCount);
    float best = 0.0f;
    bool heard = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t view = kViews + kViewSize * i;
        // Only views of the caller's group can raise the maximum. For other views the test below
        // just repeats with the old value.
        if (kiln::read8(rdram, view + 0x25) == group) {
            const float g = loudness(rdram, view, x, y, kFalloff, kDistanceFactor);
            if (g > best) best = g;
        }
        // The first view that lifts the maximum above the threshold ends the search.
        if (static_cast<double>(best) > kiln::readf64(rdram, kAudible)) {
            heard = true;
            break;
        }
    }
    // This comes before prepare_start, so an unheard sound does not set the one-time effect set,
    // which would otherwise be left for a later start.
    if (!heard) {
        kiln::ret_s32(ctx, -1);
        return;
    }
    // The product is truncated and cut to 16 signed bits, then sign-extended for the call: scale
    // 100, loudness 1 and factor 0.5 give 50, while 40000 would turn into -25536.
    const auto volume = static_cast<int16_t>(kiln::trunc_w(kiln::readf32(rdram, kVolumeScale) * (best * factor)));
    prepare_start(rdram, ctx);
    const uint32_t handle =
        play_ex(rdram, ctx, id, static_cast<uint32_t>(static_cast<int32_t>(volume)), 128, 0, 0xFFFFFFFFu);
    kiln::ret_u32(ctx, finish_start(rdram, ctx, handle));
}

[[gnu::noinline, gnu::noipa]] void sfx_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    prepare_start(rdram, ctx);
    // Passes the id alone, so volume, effect send and priority are left to the driver.
    const uint32_t handle = call_at_u32(rdram, ctx, kSndSoundPlay, {id});
    kiln::ret_u32(ctx, finish_start(rdram, ctx, handle));
}

[[gnu::noinline, gnu::noipa]] void sfx_play_bank(uint8_t* rdram, RegisterContext* ctx) {
    // All arguments are copied out first, because the calls in prepare_start reuse the argument
    // registers.
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const uint32_t volume = kiln::arg_u32(ctx, 1);
    const uint32_t fx = kiln::arg_u32(ctx, 2);
    const uint32_t restart = kiln::arg_u32(ctx, 3);
    const uint32_t priority = kiln::stack_arg_u32(rdram, ctx, 4);
    prepare_start(rdram, ctx);
    const uint32_t handle = play_ex(rdram, ctx, id, volume, fx, restart, priority);
    kiln::ret_u32(ctx, finish_start(rdram, ctx, handle));
}

// Unlike sfx_play_at this goes through every view and returns the true maximum, using its own
// constants, so the two can give different loudness for the same place.
[[gnu::noinline, gnu::noipa]] void sfx_volume_by_distance(uint8_t* rdram, RegisterContext* ctx) {
    const float x = ctx->f12.fl;
    const float y = ctx->f14.fl;
    const uint8_t group = static_cast<uint8_t>(kiln::arg_u32(ctx, 2));
    float best = 0.0f;
    for (uint32_t i = 0; i < kiln::read8(rdram, kViewCount); ++i) {
        const uint32_t view = kViews + kViewSize * i;
        if (kiln::read8(rdram, view + 0x25) != group) continue;
        const float g = loudness(rdram, view, x, y, kFalloff2, kDistanceFactor2);
        if (g > best) best = g;
    }
    // A loudness equal to the threshold still counts as silent.
    kiln::ret_f32(ctx, static_cast<double>(best) > kiln::readf64(rdram, kAudible2) ? best : 0.0f);
}

[[gnu::noinline, gnu::noipa]] void sfx_play_random_variant(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const float strength = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const uint32_t other = kiln::arg_u32(ctx, 2);
    const float t = kiln::readf32(rdram, kVariantThreshold);
    // Written as a negated comparison, so a strength that is not a number returns here too.
    if (!(strength > t)) return;
    // The factor starts near 0 just above the threshold and reaches 1 at twice its value, with no
    // upper limit: threshold 2 and strength 3 give 0.5.
    const float factor = (strength - t) / t;
    uint32_t sound = 35;
    // Testing for 0 first keeps the read at +4 from using a null record. When that word is 4 the
    // sound stays 35 and no random number is drawn, so the random sequence does not move on.
    if (other == 0 || kiln::read32(rdram, other + 4) != 4) {
        static constexpr uint32_t kVariants[4] = {33, 34, 35, 37};
        // The mask keeps the index within 0 to 3, the bounds of the table.
        sound = kVariants[call_at_u32(rdram, ctx, kRandomU32) & 3];
    }
    // The group byte is the fifth argument and needs the stack. The two coordinates are passed on
    // as raw words, already in the form sfx_play_at expects.
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, kiln::read32(rdram, object + 0x08), kiln::read32(rdram, object + 0x0C),
             std::bit_cast<uint32_t>(factor), kiln::read8(rdram, object + 0x94)});
}

[[gnu::noinline, gnu::noipa]] void snd_stop_handle(uint8_t* rdram, RegisterContext* ctx) {
    // No result is set here, so the caller gets what the driver leaves in the result register.
    call_at(rdram, ctx, kSndStopSound, {kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1)});
}

[[gnu::noinline, gnu::noipa]] void snd_stop_all_flags(uint8_t* rdram, RegisterContext* ctx) {
    // The channel kind goes first and the fade ticks move to the second argument.
    call_at(rdram, ctx, kSndVoicesByFlags, {1, kiln::arg_u32(ctx, 0)});
}

[[gnu::noinline, gnu::noipa]] void snd_stop_all_flags_2(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kSndVoicesByFlags, {2, kiln::arg_u32(ctx, 0)});
}

[[gnu::noinline, gnu::noipa]] void snd_count_playing(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    // The list is searched first because it also covers handles the driver no longer finds on a
    // channel, or does not find there yet. Only the first count slots are read.
    const uint32_t count = kiln::read32(rdram, kPending);
    for (uint32_t i = 0; i < count; ++i) {
        if (kiln::read32(rdram, kPending + 4 + 4 * i) == handle) {
            kiln::ret_u32(ctx, 1);
            return;
        }
    }
    // Not listed, or the list is empty: the driver's count stays in the result register as the
    // answer.
    call_at(rdram, ctx, kSndSoundCount, {handle});
}

[[gnu::noinline, gnu::noipa]] void snd_pending_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t count = kiln::read32(rdram, kPending);
    // Slots 0 to 41 follow the count word, so a count of 42 leaves no room and the list stays as
    // it is. Duplicates are not looked for; each takes a slot.
    if (count > kPendingCapacity - 1) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::write32(rdram, kPending + 4 + 4 * count, kiln::arg_u32(ctx, 0));
    kiln::write32(rdram, kPending, count + 1);
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void snd_pending_clear(uint8_t* rdram, RegisterContext*) {
    // Resetting the count is enough, since old handles beyond it are not read.
    kiln::write32(rdram, kPending, 0);
}

[[gnu::noinline, gnu::noipa]] void looping_sfx_update(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView v{rdram, kiln::arg_u32(ctx, 0)};
    // With the bit clear the routine returns at once and leaves the vehicle's sounds and handles
    // as they are.
    if ((v.u32(vehicle::kFlags) & 2) == 0) return;
    // The unsigned difference stays right when the frame counter wraps round to 0.
    const auto age = static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - v.u32(vehicle::kEventStamp));
    const float r = v.f32(vehicle::kSpeed) / v.f32(vehicle::kTopSpeed);
    // Asks through snd_count_playing, so a sound started earlier in the same audio frame counts as
    // playing and is not started twice.
    auto playing = [&](uint32_t field) {
        const uint32_t h = v.u32(field);
        return h != 0 && call_at_u32(rdram, ctx, kSndCountPlaying, {h}) != 0;
    };
    if (age < 8) {
        // The guard is the stored handle and not whether the sound still plays, so an event sound
        // that has ended early is not started again.
        if (v.u32(vehicle::kEvent) == 0) v.set_u32(vehicle::kEvent, call_at_u32(rdram, ctx, kSfxPlay, {kEventSound}));
        // Up to age 4 the sound keeps its starting volume; ages 5, 6 and 7 set 63, 127 and 191.
        // Multiplying before dividing matters: 255 / 4 first would give 63, 126 and 189.
        if (age >= 5)
            call_at(rdram, ctx, kSndSetVolumeByHandle,
                    {v.u32(vehicle::kEvent), static_cast<uint32_t>((age - 4) * 255 / 4)});
    } else if (v.u32(vehicle::kEvent) != 0) {
        // Stopped without a fade. Clearing the handle makes this happen once and lets the next
        // event start a new sound.
        call_at(rdram, ctx, kSndStopHandle, {v.u32(vehicle::kEvent), 0});
        v.set_u32(vehicle::kEvent, 0);
    }
    const uint32_t type = v.u32(vehicle::kType);
    const uint32_t engine = type == 4 ? kType4EngineSound : kEngineSound;
    // An engine sound that has ended is started again here, which keeps it running from call to
    // call.
    if (!playing(vehicle::kEngine)) v.set_u32(vehicle::kEngine, call_at_u32(rdram, ctx, kSfxPlay, {engine}));
    // The type indexes a table of floats. A ratio of 1.5, an offset of 0.5 and a divisor of 2 give
    // 1.0 times the type's factor. Speed changes all the time, so the pitch is sent on every call.
    const float pitch_factor = kiln::readf32(rdram, kPitchFactors + 4 * type);
    const float pitch =
        (r + kiln::readf32(rdram, kEnginePitchOffset)) / kiln::readf32(rdram, kEnginePitchDivisor) * pitch_factor;
    call_at(rdram, ctx, kSndSetDetuneByHandle, {v.u32(vehicle::kEngine), std::bit_cast<uint32_t>(pitch)});
    call_at(rdram, ctx, kSndSetVolumeByHandle, {v.u32(vehicle::kEngine), 127});
    // Type 4 has no high-speed sound, so its handle field is left alone.
    if (type == 4) return;
    if (static_cast<double>(r) > kiln::readf64(rdram, kHighSpeedThreshold)) {
        if (!playing(vehicle::kHighSpeed))
            v.set_u32(vehicle::kHighSpeed, call_at_u32(rdram, ctx, kSfxPlay, {kHighSpeedSound}));
        // The volume follows the speed ratio: ratio 1.5, offset 1 and factor 100 give 0.5 x 2 x
        // 100 = 100. It is truncated and cut to 16 signed bits as in sfx_play_at.
        const auto volume = static_cast<int16_t>(kiln::trunc_w((r - kiln::readf32(rdram, kHighSpeedOffset)) * 2.0f *
                                                               kiln::readf32(rdram, kHighSpeedFactor)));
        call_at(rdram, ctx, kSndSetVolumeByHandle,
                {v.u32(vehicle::kHighSpeed), static_cast<uint32_t>(static_cast<int32_t>(volume))});
        call_at(rdram, ctx, kSndSetDetuneByHandle, {v.u32(vehicle::kHighSpeed), std::bit_cast<uint32_t>(pitch_factor)});
    } else if (v.u32(vehicle::kHighSpeed) != 0) {
        // Back at or below the threshold the sound stops at once, and the cleared handle keeps the
        // stop from being repeated.
        call_at(rdram, ctx, kSndStopHandle, {v.u32(vehicle::kHighSpeed), 0});
        v.set_u32(vehicle::kHighSpeed, 0);
    }
}

[[gnu::noinline, gnu::noipa]] void audio_init(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibAudioHeapInit, {kGameHeap, kDriverMemory, kDriverMemorySize});
    call_at(rdram, ctx, kSndSetFrameCallbacks, {kFrameCallbacks});
    // The first 16 bytes are the callees' argument area and the block follows; the extra 4 bytes
    // round the frame up to 0x58, a multiple of 8. The frame lasts until the routine returns, so
    // the block is still there when kSndInit reads it.
    kiln::StackFrame frame(ctx, 0x10 + kConfigSize + 4);
    const uint32_t config = frame.base() + 0x10;
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(rdram, config + 4 * i, kConfigWords[i]);
    // The game left this word as the stack held it; the cartridge handle is a defined value for the
    // 0xFF-tagged sample reads it names.
    kiln::write32(rdram, config + 0x40, kiln::kCartRomHandle);
    kiln::call(rdram, ctx, hook_sound_channels);
    call_at(rdram, ctx, kSndInit, {config});
    call_at(rdram, ctx, kAudioLoadSfxBanks);
    call_at(rdram, ctx, kAudioLoadMusicBank);
    call_at(rdram, ctx, kMusicStateInit, {music::kState});
    call_at(rdram, ctx, kSndSetVolumePair, {1, kSfxMaster});
    call_at(rdram, ctx, kMusicSetVolume, {music::kStartVolume});
    kiln::write32(rdram, kPending, 0);
}

[[gnu::noinline, gnu::noipa]] void audio_load_sfx_banks(uint8_t* rdram, RegisterContext* ctx) {
    // The data has to be in memory before the install calls, which get only its address, and both
    // are installed before they are selected.
    load(rdram, ctx, 0, kSfxBank);
    load(rdram, ctx, 1, kEffectSet);
    call_at(rdram, ctx, kSndBankInstall, {kSfxBank, kSfxSampleBase});
    call_at(rdram, ctx, kSndEffectSetInstall, {kEffectSet});
    call_at(rdram, ctx, kSndSelectBank2, {kSfxBank});
    call_at(rdram, ctx, kSndSetCurrent, {kEffectSet});
}

[[gnu::noinline, gnu::noipa]] void audio_load_music_bank(uint8_t* rdram, RegisterContext* ctx) {
    load(rdram, ctx, 3, kMusicBank);
    call_at(rdram, ctx, kSndBankInstall, {kMusicBank, kMusicSampleBase});
    // In audio_init this follows the same call for the effects bank, so the music bank is the one
    // selected last.
    call_at(rdram, ctx, kSndSelectBank2, {kMusicBank});
}

[[gnu::noinline, gnu::noipa]] void audio_rom_load(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t entry = music::kRomTable + 8 * kiln::arg_u32(ctx, 0);
    const uint32_t destination = kiln::arg_u32(ctx, 1);
    const uint32_t length = kiln::arg_u32(ctx, 2);
    // A length above the entry's size is refused before anything is copied; a shorter one reads
    // just the start of the entry.
    if (length > kiln::read32(rdram, entry + 4)) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    call_at(rdram, ctx, kRomDmaRead, {kiln::read32(rdram, entry), destination, length});
    // Set after the transfer, because that call may change the result register.
    kiln::ret_u32(ctx, length);
}

}  // namespace game
