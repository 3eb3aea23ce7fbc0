// What gameplay events give a tank: points (and, in the mission game types, team credits for every
// 10000 of them), the thirteen fixed messages with their sounds, shown to a human player at most once
// every 61 frames each, and kills for the team's counter and the tank's own. Called by the destruction,
// collision and damage code of vehicles and objects and by the class routines, on the main thread.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kMessageTexts = 0x8011666C;   // 13 text pointers of the image
constexpr uint32_t kMessageSounds = 0x801166A0;  // 13 s32 sound numbers of the image
constexpr uint32_t kCreditsText = 0x80072D64;
constexpr uint32_t kOneKillText = 0x80072D00;
constexpr uint32_t kKillsFormat = 0x80072D10;  // one integer argument
constexpr uint32_t kMessageCount = 13;
constexpr uint32_t kKillCounterCheat = 18;  // the team counter stands still while it is on

// a0 tank record, a1 s32 points.
void tank_score_add(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record or 0, a1 message number; a number outside 0..12 posts nothing.
void post_message_with_sfx(uint8_t* rdram, RegisterContext* ctx);
// a0 tank index (0x7F none), a1 s32 kills.
void team_score_add(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
