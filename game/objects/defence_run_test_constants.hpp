// What the runs over a level with turrets and structures plant before it starts: the fixed turret type
// its placements name, and the values these classes' passes read (visibility ranges, draw distance,
// morph speeds, frame step, area 0 seen by view 0).
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "objects/turret.hpp"

namespace game::testing {

inline void plant_defence_run_constants(uint8_t* rdram, uint32_t turret_type) {
    const uint32_t r = turret::type_at(turret_type);
    kiln::write16(rdram, r + turret::kTurnRate, 0x300);
    kiln::write32(rdram, r + turret::kFireInterval, 10);
    kiln::write32(rdram, r + turret::kDamage, 5);
    kiln::write32(rdram, r + turret::kShotSpeed, 40);
    kiln::write32(rdram, r + turret::kBodyModel, 106);
    kiln::write32(rdram, r + turret::kTopModel, 107);
    kiln::writef32(rdram, r + turret::kHeight, 40.0f);
    kiln::write32(rdram, r + turret::kFootprint, 24);
    kiln::writef32(rdram, r + turret::kMuzzle2, 6.0f);
    kiln::write32(rdram, r + turret::kStartHitPoints, 60);
    kiln::writef32(rdram, 0x80075C78, 1.0f), kiln::writef32(rdram, 0x80075C7C, 1e9f);
    kiln::writef32(rdram, 0x80075C80, 1.0f), kiln::writef32(rdram, 0x80075C84, 1e9f);
    kiln::write32(rdram, 0x8023A060, 3000);  // draw distance
    // Structures morph at 32 a frame.
    kiln::writef32(rdram, 0x800756B8, 32.0f), kiln::writef32(rdram, 0x800756BC, 1.0f);
    kiln::writef32(rdram, 0x800756D0, 32.0f), kiln::writef32(rdram, 0x800756D4, 1.0f);
    kiln::writef32(rdram, 0x80219488, 1.0f);  // frame step
    kiln::write8(rdram, 0x8021957C, 1);       // area 0 is seen by view 0
}

}  // namespace game::testing
