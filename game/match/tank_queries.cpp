#include "match/tank_queries.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint8_t kHuman = 0x02;
constexpr int32_t kOut = 2;
constexpr int32_t kIn = 0;
constexpr int32_t kCreditsToStayIn = 5;  // the price of the cheapest way back into a mission
constexpr uint32_t kSlots = 4;
constexpr uint32_t kOrderLength = 18;
constexpr uint8_t kMoving = 11;  // the order list's entry that travels

// Vehicle record fields.
constexpr uint32_t kNext = 0x04;
constexpr uint32_t kArea = 0x94;
constexpr uint32_t kType = 0x98;
constexpr uint32_t kSlot = 0x9C;
constexpr uint32_t kVehicleFlags = 0x1E0;
constexpr uint32_t kInUse = 0x01;

bool human(const uint8_t* rdram, uint32_t r) { return (kiln::read8(rdram, r + tank::kFlags) & kHuman) != 0; }
uint8_t slot_count(const uint8_t* rdram, uint32_t r, uint32_t s) {
    return kiln::read8(rdram, r + tank::kSlotCounts + s);
}
uint32_t slot_head(const uint8_t* rdram, uint32_t r, uint32_t s) {
    return kiln::read32(rdram, r + tank::kSlotVehicles + 4 * s);
}

// The vehicle after v in slot order: the rest of v's slot list, then the later slots from their fronts.
// From 0 the walk starts at slot 0. A vehicle not in use has no trustworthy next word, so its slot's
// chain ends there and the walk goes on with the next slot (starting again from slot 0 could loop for
// ever on such a vehicle).
uint32_t successor(const uint8_t* rdram, uint32_t r, uint32_t v) {
    uint32_t s = 0;
    uint32_t c = slot_head(rdram, r, 0);
    if (v != 0) {
        s = kiln::read32(rdram, v + kSlot);
        c = (kiln::read32(rdram, v + kVehicleFlags) & kInUse) != 0 ? kiln::read32(rdram, v + kNext) : 0;
    }
    while (s < kSlots - 1 && c == 0) c = slot_head(rdram, r, ++s);
    return c;
}

int32_t price(const uint8_t* rdram, uint32_t vehicle) {
    return kiln::reads32(
        rdram, kVehicleTypeTable + kVehicleTypeSize * kiln::read32(rdram, vehicle + kType) + kVehicleTypePrice);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void tank_flag_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    if (call_at_u32(rdram, ctx, kGameTypeIn714) != 1) return;
    if (!human(rdram, r)) {
        if (slot_count(rdram, r, 1) == 0 && slot_count(rdram, r, 3) == 0 &&
            kiln::read8(rdram, r + tank::kSpawnerCount) == 0) {
            kiln::write32(rdram, r + tank::kOutcome, static_cast<uint32_t>(kOut));
        }
        return;
    }
    const int32_t credits = kiln::reads32(rdram, kiln::read32(rdram, r + tank::kTeam) + team::kCredits);
    const bool out = slot_count(rdram, r, 0) == 0 && slot_count(rdram, r, 3) == 0 && credits < kCreditsToStayIn;
    kiln::write32(rdram, r + tank::kOutcome, static_cast<uint32_t>(out ? kOut : kIn));
}

[[gnu::noinline, gnu::noipa]] void tank_can_add_unit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint8_t units = slot_count(rdram, r, human(rdram, r) ? 2 : 1);
    kiln::ret_u32(ctx, units < kiln::read8(rdram, r + tank::kUnitLimit) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void tank_vehicle_price_sum(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    uint32_t sum = 0;
    for (uint32_t s : {3u, 0u}) {
        for (uint32_t v = slot_head(rdram, r, s); v != 0; v = kiln::read32(rdram, v + kNext)) {
            sum += static_cast<uint32_t>(price(rdram, v));
        }
    }
    kiln::ret_u32(ctx, sum);
}

[[gnu::noinline, gnu::noipa]] void tank_vehicles_walk(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, successor(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1)));
}

[[gnu::noinline, gnu::noipa]] void tank_vehicles_walk_filtered(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t v = kiln::arg_u32(ctx, 1);
    const uint32_t need = kiln::arg_u32(ctx, 2);
    const uint32_t refuse = kiln::arg_u32(ctx, 3);
    const uint32_t ref = kiln::stack_arg_u32(rdram, ctx, 4);
    for (uint32_t c = successor(rdram, r, v); c != 0; c = successor(rdram, r, c)) {
        const uint32_t flags = kiln::read32(rdram, c + kVehicleFlags);
        if ((flags & refuse) != 0 || (flags & need) != need) continue;
        if (ref != 0 && kiln::read8(rdram, c + kArea) != kiln::read8(rdram, ref + kArea)) continue;
        return kiln::ret_u32(ctx, c);
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void tank_slot_rotate(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t k = kiln::arg_u32(ctx, 1);
    if (k == kMoving) return;
    const uint32_t list = r + tank::kOrderList;
    // Only the 18 entries of the list are searched; without an 11 from index 2 on nothing moves.
    for (uint32_t j = 2; j < kOrderLength; ++j) {
        if (kiln::read8(rdram, list + j) != kMoving) continue;
        kiln::write8(rdram, list + j, kiln::read8(rdram, list + kMoving));
        kiln::write8(rdram, list + kMoving, kiln::read8(rdram, list + k));
        kiln::write8(rdram, list + k, kMoving);
        return;
    }
}

}  // namespace game
