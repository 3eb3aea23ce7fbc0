// The host's cheat engine as the game's code sees it: a plain query by cheat slot, asked at the
// places where a cheat code would have patched the game, and the pickup replacement asked by the
// game's pickup handling.
#pragma once

#include <cstdint>

namespace game {

using CheatValueQuery = uint32_t (*)(uint32_t slot);

// Installed by the host before the game starts; tests install their own.
void set_cheat_value_query(CheatValueQuery query);

// The value chosen for a cheat slot; 0 (cheat off) until the host has installed its engine.
uint32_t get_cheat_value(uint32_t slot);

using PickupRemapQuery = uint32_t (*)(uint32_t item_type);
void set_pickup_remap_query(PickupRemapQuery query);

// The item type a picked-up item gives; the type itself until the host has installed its engine.
uint32_t remap_pickup_type(uint32_t item_type);

}  // namespace game
