// Every visual effect starts here: an effect descriptor of the game's data names a kind 1-12, and
// `effect_spawn` creates the effect object of that kind (sequences, stages, flashes, emitters), throws
// a particle burst or debris, or sends a blast notice to the objects around a point. The effect
// classes' own routines (effects/sequences, stages, flashes, particles) call it again for the next
// stage of a chain. Main thread only. A full pool drops the effect silently; a kind outside 1-12 does
// nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/world_records.hpp"

namespace game {

namespace effect {
constexpr uint32_t kKind = 0x00;  // descriptor word: 1..12
constexpr uint32_t kDescriptor = 0x0C;
constexpr uint32_t kStart = 0x10;  // frame counter at creation (timer of a sequence)
constexpr uint32_t kIndexedTable = 0x80114E94;
constexpr uint32_t kIndexedBlast = 3;  // the indexed entry that starts a blast query first
constexpr uint32_t kBlastMask = 0x00E49D0A;
constexpr uint32_t kBlastWord = 0x7F;
constexpr uint32_t kDebrisLowAngle = 0x1556;
constexpr uint32_t kDebrisHighAngle = 0x2000;
// Kind 10's base values: random ranges and the common offset (game image).
constexpr uint32_t kRisingConstants = 0x80072B20;
}  // namespace effect

// a0 position, a1 angle, a2 area, a3 scale (float bits), sp+0x10 descriptor, sp+0x14 V.
void effect_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 angle, a2 area, a3 index k, sp+0x10 V: entry k of the game's effect table at scale 1.
void effect_spawn_indexed(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
