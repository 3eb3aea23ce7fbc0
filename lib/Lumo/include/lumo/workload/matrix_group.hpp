// The interpolation settings that tag a transform: a group id that stays the same for one object
// across frames and per-component switches. The RSP keeps stacks of them and the workload records
// one per transform change. A plain record.
#pragma once

#include <cstdint>

namespace Lumo {

// The RSP exposes this record as RSP::MatrixGroup; it lives here so the workload's records do not
// depend on the interpreter.
struct MatrixGroup {
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    uint32_t id = kNoId;
    uint8_t interpolate = 1;
    // For the transform components 1 turns interpolation on, 0 off and 2 leaves it to the interpolator.
    uint8_t position = 2;
    uint8_t rotation = 2;
    uint8_t scale = 2;
    uint8_t skew = 2;
    uint8_t perspective = 2;
    uint8_t vertices = 0;
    uint8_t texcoords = 0;
    uint8_t tile = 2;
    uint8_t lookAt = 2;
    uint8_t order = 1;
    uint8_t aspect = 0;
    uint8_t edit = 0;

    bool operator==(const MatrixGroup&) const = default;
};

using TransformGroup = MatrixGroup;

}  // namespace Lumo
