/*
 * Keeps the host's two callbacks in atomics, so setters and queries may run on different threads;
 * storing null brings back the default answer.
 */
#include "system/host_cheats.hpp"

#include <atomic>

namespace game {

namespace {
std::atomic<CheatValueQuery> cheat_value_query{nullptr};
std::atomic<PickupRemapQuery> pickup_remap_query{nullptr};
}  // namespace

void set_cheat_value_query(CheatValueQuery query) { cheat_value_query.store(query); }

uint32_t get_cheat_value(uint32_t slot) {
    // One load, so the pointer tested is the one called even if null is stored meanwhile.
    const CheatValueQuery query = cheat_value_query.load();
    return query != nullptr ? query(slot) : 0;
}

void set_pickup_remap_query(PickupRemapQuery query) { pickup_remap_query.store(query); }

uint32_t remap_pickup_type(uint32_t item_type) {
    const PickupRemapQuery query = pickup_remap_query.load();
    return query != nullptr ? query(item_type) : item_type;
}

}  // namespace game
