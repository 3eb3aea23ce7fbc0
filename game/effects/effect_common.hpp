// What the effect classes share: the age and stage time of a record, the colour interpolation the
// console's compiled conversion gives, and the two colour commands that prefix each draw. Internal to
// the effects' files.
#pragma once

#include <cstdint>

#include "effects/effect_spawn.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "timing/frame_timing.hpp"

namespace game::effect {

constexpr uint32_t kSetPrimColour = 0xFA000000;
constexpr uint32_t kSetEnvColour = 0xFB000000;

inline int32_t age_of(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kStart));
}

inline float stage_time(const uint8_t* rdram, uint32_t record, int32_t duration) {
    return static_cast<float>(age_of(rdram, record)) / static_cast<float>(duration);
}

// a + (b - a) x t through the float-to-unsigned conversion whose 2^31 bound the image holds at
// `bound_at`, kept as a byte.
inline uint32_t lerp_byte(const uint8_t* rdram, uint32_t a, uint32_t b, float t, uint32_t bound_at) {
    const float v = static_cast<float>(a) + static_cast<float>(static_cast<int32_t>(b) - static_cast<int32_t>(a)) * t;
    return float_to_unsigned_at(rdram, v, bound_at) & 0xFF;
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The RGBA words at `from` and `to` interpolated byte by byte.
inline uint32_t lerp_colour(const uint8_t* rdram, uint32_t from, uint32_t to, float t, uint32_t bound_at) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        word = word << 8 | lerp_byte(rdram, kiln::read8(rdram, from + i), kiln::read8(rdram, to + i), t, bound_at);
    }
    return word;
}

inline uint32_t rgb_word(const uint8_t* rdram, uint32_t at) {
    return static_cast<uint32_t>(kiln::read8(rdram, at)) << 24 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 1)) << 16 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 2)) << 8;
}

// The set-primitive and set-environment commands at `list` (16 bytes).
inline void colour_commands(uint8_t* rdram, uint32_t list, uint32_t primitive, uint32_t environment) {
    kiln::write32(rdram, list, kSetPrimColour);
    kiln::write32(rdram, list + 4, primitive);
    kiln::write32(rdram, list + 8, kSetEnvColour);
    kiln::write32(rdram, list + 12, environment);
}

inline uint32_t model(const uint8_t* rdram, uint32_t number) { return kiln::read32(rdram, kModelTable + 4 * number); }

}  // namespace game::effect
