// The game's 2- and 3-float vectors in RDRAM (the Vec2f and Vec3f of the geometry routines) as host
// values, for code that computes on them in C++ rather than through those routines. Plain values; any
// thread that owns the record.
#pragma once

#include <cstdint>

#include "kiln/rdram.hpp"

namespace game {

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};

inline Vec2 read_vec2(const uint8_t* rdram, uint32_t a) {
    return {kiln::readf32(rdram, a), kiln::readf32(rdram, a + 4)};
}
inline void write_vec2(uint8_t* rdram, uint32_t a, Vec2 v) {
    kiln::writef32(rdram, a, v.x);
    kiln::writef32(rdram, a + 4, v.y);
}
inline Vec3 read_vec3(const uint8_t* rdram, uint32_t a) {
    return {kiln::readf32(rdram, a), kiln::readf32(rdram, a + 4), kiln::readf32(rdram, a + 8)};
}
inline void write_vec3(uint8_t* rdram, uint32_t a, Vec3 v) {
    kiln::writef32(rdram, a, v.x);
    kiln::writef32(rdram, a + 4, v.y);
    kiln::writef32(rdram, a + 8, v.z);
}

}  // namespace game
