// The rules that end a match: once per frame of play, by the rule set of the game type, whether the
// match is over and, when the rules can tell, which tanks won and lost; or, after the match-over
// delay, the outcomes decided from the state of that moment. Outcomes drive the results screens, the
// end music and the campaign. Main thread only; no failure path (a game type above 14 never ends here).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kLateTeamTable = 0x8007250C;  // five bytes of the image: the late decision's start values

// v0 = 0 the match goes on, 1 over with every outcome set, 2 over with outcomes left for later.
void func_8009B694(uint8_t* rdram, RegisterContext* ctx);
// Every tank's outcome becomes 1 or 2.
void outcome_decide_late(uint8_t* rdram, RegisterContext* ctx);
// v0 = 1 when the game type is 7 to 14; a0 = the game type, v1 = 1 when it is below 15 unsigned.
void game_type_in_7_14(uint8_t* rdram, RegisterContext* ctx);
// Every player-side tank loses, or wins.
void player_side_lose(uint8_t* rdram, RegisterContext* ctx);
void player_side_win(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
