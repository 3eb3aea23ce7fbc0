// The match module's entries of the game's function table: the outcome rules. ROM sizes run from
// each routine's address to the next known function of the image.
#include <array>

#include "function_table.hpp"
#include "match/outcome.hpp"

namespace game {

namespace {

constexpr std::array kMatchFunctions = {
    FunctionListEntry{0x8009B35C, player_side_lose, 0x6C},  FunctionListEntry{0x8009B3C8, player_side_win, 0x6C},
    FunctionListEntry{0x8009B694, func_8009B694, 0xA04},    FunctionListEntry{0x8009C098, outcome_decide_late, 0x284},
    FunctionListEntry{0x8009D144, game_type_in_7_14, 0x24},
};

}  // namespace

std::span<const FunctionListEntry> match_functions() { return kMatchFunctions; }

}  // namespace game
