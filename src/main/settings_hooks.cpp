/*
 * Keeps the game settings in separate atomics and applies them by changing the registers and
 * console memory handed to the game hooks. The setters store, and a hook loads its value again on
 * every call, so a change takes effect at the hook's next run with no other signal. The reverb,
 * sound-channel and field-of-view hooks first check the record they were given and return without
 * writing when it is not the kind they handle. The fog and draw-distance hooks work on one
 * register alone.
 */
#include "settings_hooks.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"

namespace hmcf {

namespace {

std::atomic<bool> sfx_reverb_enabled{false};
std::atomic<int32_t> sfx_reverb_amount{0};
std::atomic<int32_t> sound_channels{0};
std::atomic<bool> fog_enabled{true};
std::atomic<int32_t> draw_distance{0};
std::atomic<float> widescreen_factor{1.0f};

}  // namespace

void set_sfx_reverb(bool enabled, double amount_percent) {
    sfx_reverb_enabled.store(enabled);
    // The game's own reverb sends top out near 38 above a voice's base; 100 % adds that much.
    const double fraction = std::min(std::max(amount_percent / 100.0, 0.0), 1.0);
    // The clamp keeps the result within 0 to 38: 30 % gives 11.43 and stores 11, while 250 %
    // counts as 100 % and stores 38.
    sfx_reverb_amount.store(static_cast<int32_t>(std::lround(fraction * 38.1)));
}
void set_sound_channels(int32_t channels) { sound_channels.store(channels); }
void set_fog_enabled(bool enabled) { fog_enabled.store(enabled); }
void set_draw_distance(int32_t setting) { draw_distance.store(setting); }
int32_t get_draw_distance() { return draw_distance.load(); }
void set_widescreen_factor(float factor) { widescreen_factor.store(factor); }
float get_widescreen_factor() { return widescreen_factor.load(); }
bool get_sfx_reverb_enabled() { return sfx_reverb_enabled.load(); }
int32_t get_sfx_reverb_amount() { return sfx_reverb_amount.load(); }
int32_t get_sound_channels() { return sound_channels.load(); }
bool get_fog_enabled() { return fog_enabled.load(); }

}  // namespace hmcf

namespace {

constexpr uint32_t kRdramStart = 0x80000000u;
constexpr uint32_t kRdramLast = 0x807FFFFFu;
constexpr uint32_t kCartStart = 0xB0000000u;
// The game's sound-effect samples in the cartridge, and everything past the original image (where sound
// packs and imported effects are placed).
constexpr uint32_t kSfxSamplesFirst = 0xB0593A28u;
constexpr uint32_t kSfxSamplesLast = 0xB061A697u;
constexpr uint32_t kAddedSamplesStart = 0xB0800000u;

constexpr int32_t kGameVoices = 42;
// This is the first address past the 8 MB window above, so the buffer behind rdram must reach at
// least 0xA00000 bytes for the 2 MB heap to fit.
constexpr uint32_t kAudioHeap = 0x80800000u;
constexpr uint32_t kAudioHeapSize = 0x00200000u;

constexpr int32_t kMaxDrawDistance = 45000;

}  // namespace

void hook_sfx_reverb(uint8_t* rdram, RegisterContext* ctx) {
    if (!hmcf::get_sfx_reverb_enabled()) return;
    const auto sound = static_cast<uint32_t>(ctx->r16);
    const uint32_t sample = kiln::read32(rdram, sound + 0x20);
    // A record that is not in the console's memory (a null pointer among them) is not a sample.
    if (sample < kRdramStart || sample > kRdramLast) return;
    const uint32_t cart = kiln::read32(rdram, sample);
    if (cart < kCartStart) return;
    // Both ends of the first range are inclusive and the second has no upper end. A cartridge
    // address between or below them, such as 0xB0400000, gets no added reverb.
    const bool effect = (cart >= kSfxSamplesFirst && cart <= kSfxSamplesLast) || cart >= kAddedSamplesStart;
    if (!effect) return;
    const auto voice = static_cast<uint32_t>(ctx->r4);
    // The send is read as signed and added in 64 bits, so the sum cannot wrap before the clamp:
    // 120 + 19 = 139 is written as 127.
    const int64_t send = int64_t{kiln::reads32(rdram, voice + 0xC)} + hmcf::get_sfx_reverb_amount();
    kiln::write32(rdram, voice + 0xC, static_cast<uint32_t>(std::clamp<int64_t>(send, 0, 127)));
}

void hook_sound_channels(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t channels = hmcf::get_sound_channels();
    // Counts up to the game's own 42, including the initial 0, change nothing; this hook can
    // enlarge the pools but not shrink them.
    if (channels <= kGameVoices) return;
    const auto sp = static_cast<uint32_t>(ctx->r29);
    // This test comes before the heap is cleared. Once a configuration has been enlarged its count
    // is no longer 42, so a second call on it leaves the heap and the pools alone.
    if (kiln::reads32(rdram, sp + 0x14) != kGameVoices) return;
    std::memset(rdram + (kAudioHeap - kRdramStart), 0, kAudioHeapSize);
    kiln::write32(rdram, sp + 0x14, static_cast<uint32_t>(channels));
    kiln::write32(rdram, sp + 0x20, kAudioHeap);
    kiln::write32(rdram, sp + 0x24, kAudioHeapSize);
    for (uint32_t offset : {0x38u, 0x40u, 0x48u}) {
        // Held in 64 bits so that the multiplication by the channel count cannot overflow.
        const uint64_t pool = kiln::read32(rdram, sp + offset);
        // Scaled by channels / 42 and rounded up, so no pool ends smaller than its share.
        const uint64_t scaled = (static_cast<uint64_t>(channels) * pool + (kGameVoices - 1)) / kGameVoices;
        kiln::write32(rdram, sp + offset, static_cast<uint32_t>(scaled));
    }
}

void hook_disable_fog(uint8_t*, RegisterContext* ctx) {
    if (!hmcf::get_fog_enabled()) ctx->r3 = 0;
}

void hook_scale_draw_distance(uint8_t*, RegisterContext* ctx) {
    // Taken as a signed 32-bit number and widened, so six times the distance still fits before it
    // is capped.
    const int64_t distance = static_cast<int32_t>(ctx->r2);
    int64_t scaled = distance;
    // Setting 2 turns 8000 into 48000, capped to 45000. Setting 3 ignores the incoming distance,
    // and an unknown setting keeps it.
    switch (hmcf::get_draw_distance()) {
        case 1:
            scaled = std::min<int64_t>(3 * distance, kMaxDrawDistance);
            break;
        case 2:
            scaled = std::min<int64_t>(6 * distance, kMaxDrawDistance);
            break;
        case 3:
            scaled = kMaxDrawDistance;
            break;
        default:
            break;
    }
    ctx->r2 = kiln::sext32(static_cast<uint32_t>(static_cast<int32_t>(scaled)));
}

void hook_widescreen_fov(uint8_t* rdram, RegisterContext* ctx) {
    const auto object = static_cast<uint32_t>(ctx->r16);
    if (object == 0) return;
    const uint32_t kind = kiln::read32(rdram, object + 0x118);
    if (kind != 0x01000138u && kind != 0x01000150u && kind != 0x01000168u) return;
    // The divisor is at least 1.3, even at factor 1. A factor of 1.3333334 turns 1.3 into 0.75.
    ctx->f0.fl = ctx->f0.fl / (std::max(1.0f, hmcf::get_widescreen_factor()) * 1.3f);
}
