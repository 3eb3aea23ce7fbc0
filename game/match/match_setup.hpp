// The tank and team records of a level start: the colours and roster ids before the level loads, then
// one tank record per participant (counters, flags, team, start row, first vehicles, the vehicle spawners
// of computer sides, the view camera, the colour) and one team record per team, from the match globals,
// the settings block and, for single-player levels, the mission step record. Main thread, during a level
// start only. Objects the pool has no room for are simply left out; a tank with a view but no vehicle
// gets no camera outside the mode without player input.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "match/match_start.hpp"
#include "world/world_records.hpp"

namespace game {

constexpr uint32_t kTeamColours = 0x80116580;         // four 3-byte colours of the image
constexpr uint32_t kVehicleParamBlocks = 0x80116594;  // nine blocks of six words of the image
constexpr uint32_t kPlayerSwitches = 0x80125AB8;      // per player: flag bit 4

// Team and tank records of the match family.
void match_setup_players(uint8_t* rdram, RegisterContext* ctx);
// Team and tank records of the single-player family.
void single_setup_players(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 68-byte tank set-up record.
void tank_setup(uint8_t* rdram, RegisterContext* ctx);
// Counts each computer tank's vehicle spawners among the objects still waiting for their first update.
void tank_count_class13(uint8_t* rdram, RegisterContext* ctx);
// Tank colours and, in the mission game types, roster ids, before the level is loaded.
void tank_slots_reset(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
