// Pair relations of the vehicles (which enemies a vehicle can engage, which allies are close) kept up
// to date a quarter of the pairs per frame, and the type radii that the planner uses as clearances.
#include "objects/ai/ai.hpp"
// Its part of that header: pair_table_init, pair_relations_update and actor_distance_update.

#include <cmath>
#include <cstdlib>

#include "game/routines.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/libm.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::write16;
using kiln::write32;
using kiln::write8;

// These are addresses of floats in game memory. They are read at each use, so a changed value
// takes effect with the next pair.
constexpr uint32_t kWeightNumerator = 0x800718A0;
constexpr uint32_t kWeightDivisor = 0x800718A4;
constexpr uint32_t kAllyLimit = 0x800718A8;
constexpr uint32_t kShortReach = 0x800718AC;
constexpr uint32_t kRaisedReach = 0x800718B0;
constexpr uint32_t kRaisedReachComputerOnly = 0x800718B4;

// Removes the relation in both directions and leaves the bits of other vehicles alone. The slot
// bits are read from the records themselves, so they must be valid even for a slot that is not in
// use.
void clear_bits(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t mask_offset) {
    write32(rdram, a + mask_offset, read32(rdram, a + mask_offset) & ~read32(rdram, b + veh::kSlotBit));
    write32(rdram, b + mask_offset, read32(rdram, b + mask_offset) & ~read32(rdram, a + veh::kSlotBit));
}

// B's bit in A's enemy mask, or out of it when B is excluded.
void mark_enemy(uint8_t* rdram, uint32_t a, uint32_t b) {
    // Works in one direction only. An excluded B leaves A's mask while A may still enter B's, so
    // the caller runs it once for each side of the pair.
    const uint32_t bit = read32(rdram, b + veh::kSlotBit);
    uint32_t mask = read32(rdram, a + av::kEnemies);
    mask = (read32(rdram, b + veh::kFlags) & kExcludedFromEnemies) != 0 ? mask & ~bit : mask | bit;
    write32(rdram, a + av::kEnemies, mask);
}

// Approximates the distance without a square root: the larger axis difference plus a fraction of
// the smaller one. With a numerator of 1 and a divisor of 2, differences of 1800 and 400 give 1800
// + 200 = 2000, where the true distance is about 1844.
float weighted_distance(uint8_t* rdram, uint32_t a, uint32_t b) {
    const float dx = std::fabs(readf32(rdram, a + veh::kX) - readf32(rdram, b + veh::kX));
    const float dy = std::fabs(readf32(rdram, a + veh::kY) - readf32(rdram, b + veh::kY));
    const float major = dx > dy ? dx : dy;
    const float minor = dx > dy ? dy : dx;
    return major + minor * readf32(rdram, kWeightNumerator) / readf32(rdram, kWeightDivisor);
}

// The two states in which pair_relations_update replaces a short reach by a raised one.
bool in_reach_state(uint8_t* rdram, uint32_t v) {
    const uint32_t state = read32(rdram, v + veh::kAiState);
    return state == 7 || state == 8;
}

// Whether the line between the two look-ahead points meets anything but B's object.
bool sight_blocked(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b) {
    // The frame holds the outgoing arguments first and the hit record behind them, so the record
    // is not overwritten by the arguments of the query.
    kiln::StackFrame frame(ctx, kOutgoingArgs + kHitRecordSize);
    const uint32_t hit_record = frame.base() + kOutgoingArgs;
    write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                     {a + veh::kLookX, b + veh::kLookX, kSightKinds, read8(rdram, a + veh::kArea), 0,
                                      read32(rdram, a + veh::kObject), hit_record});
    // The record is looked at only after a hit. A hit on B's own object means that the line
    // arrived, so it does not count as blocked; A's object is handed to the query as the one to
    // leave out.
    return hit != 0 && read32(rdram, hit_record + hit::kObject) != read32(rdram, b + veh::kObject);
}

}  // namespace

// Lists each unordered pair once, as two bytes with the lower slot first. 24 slots give 24 * 23 /
// 2 = 276 pairs, from {0, 1} to {22, 23}.
void pair_table_init(uint8_t* rdram, RegisterContext*) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < kVehicleSlots; ++i) {
        for (uint32_t j = i + 1; j < kVehicleSlots; ++j, ++k) {
            write8(rdram, kPairTable + 2 * k, static_cast<uint8_t>(i));
            write8(rdram, kPairTable + 2 * k + 1, static_cast<uint8_t>(j));
        }
    }
    // The update advances the cursor before using it, so parking it on the last pair makes the
    // first update start at pair 0.
    write16(rdram, kPairCursor, kPairs - 1);
    write32(rdram, kPlayerDrivenMask, 0);
}

// Takes the next 69 of the 276 pairs from a cursor kept in game memory, so four calls make one
// full round. A mask bit can therefore lag behind the vehicles' real positions until its pair
// comes up again.
void pair_relations_update(uint8_t* rdram, RegisterContext* ctx) {
    // Once one computer-only pair has been met, every later pair of the call gets the raised reach of
    // computer-only pairs, as the console's code keeps that test in one flag for the whole call.
    bool computer_only = false;
    for (uint32_t n = 0; n < kPairsPerFrame; ++n) {
        uint16_t cursor = static_cast<uint16_t>(read16(rdram, kPairCursor) + 1);
        if (cursor == kPairs) cursor = 0;
        // Stored before any of the early exits below, so a skipped pair still uses up its turn.
        write16(rdram, kPairCursor, cursor);
        const uint32_t a = vehicle_at(read8(rdram, kPairTable + 2 * cursor));
        const uint32_t b = vehicle_at(read8(rdram, kPairTable + 2 * cursor + 1));
        const uint32_t fa = read32(rdram, a + veh::kFlags);
        const uint32_t fb = read32(rdram, b + veh::kFlags);
        const uint32_t team_a = vehicle_team(rdram, a);
        const uint32_t team_b = vehicle_team(rdram, b);
        // A vehicle without tank record belongs to no team: it keeps no relation to anyone.
        if ((fa & vflag::kInUse) == 0 || (fb & vflag::kInUse) == 0 || team_a == 0 || team_b == 0) {
            // Both masks are cleared in both directions, otherwise a bit would outlast its vehicle
            // and pass to the next one in that slot.
            clear_bits(rdram, a, b, av::kEnemies);
            clear_bits(rdram, a, b, av::kAllies);
            continue;
        }
        const bool player_a = (fa & vflag::kPad) != 0;
        const bool player_b = (fb & vflag::kPad) != 0;
        // Leaves the masks of two player-driven vehicles exactly as they are; nothing is cleared
        // here.
        if (player_a && player_b) continue;
        // Comes before the team test, so a pair of allies, even one far apart, sets the flag too.
        if (!player_a && !player_b) computer_only = true;
        const float d = weighted_distance(rdram, a, b);
        const bool same_cell = read8(rdram, a + veh::kArea) == read8(rdram, b + veh::kArea);
        // Allies are judged by distance and area alone, without a line of sight, and their enemy
        // bits are not touched.
        if (team_a == team_b) {
            if (d > readf32(rdram, kAllyLimit) || !same_cell) {
                clear_bits(rdram, a, b, av::kAllies);
            } else {
                write32(rdram, a + av::kAllies, read32(rdram, a + av::kAllies) | read32(rdram, b + veh::kSlotBit));
                write32(rdram, b + av::kAllies, read32(rdram, b + av::kAllies) | read32(rdram, a + veh::kSlotBit));
            }
            continue;
        }
        const float reach_a = readf32(rdram, a + av::kReach);
        const float reach_b = readf32(rdram, b + av::kReach);
        // The longer reach serves both vehicles, so distance never makes one the other's enemy
        // without the reverse.
        float r = reach_a > reach_b ? reach_a : reach_b;
        // A reach below the short limit is replaced, not scaled, and one vehicle in state 7 or 8
        // is enough. With a limit of 500 and a raised reach of 900, a pair whose reaches are both
        // 100 engages up to 900.
        if (r < readf32(rdram, kShortReach) && (in_reach_state(rdram, a) || in_reach_state(rdram, b))) {
            r = readf32(rdram, computer_only ? kRaisedReachComputerOnly : kRaisedReach);
        }
        // A distance equal to the reach still counts as in reach. The sight test stands last, so
        // the cell query runs only for pairs that passed the two cheaper tests.
        if (d > r || !same_cell || sight_blocked(rdram, ctx, a, b)) {
            clear_bits(rdram, a, b, av::kEnemies);
        } else {
            mark_enemy(rdram, a, b);
            mark_enemy(rdram, b, a);
        }
    }
}

// Besides the radii it sets up the pair table again, which moves the cursor back to the start and
// empties the player-driven mask.
void actor_distance_update(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kArcRangeInit);
    call_at(rdram, ctx, kPairTableInit);
    for (uint32_t t = 0; t < atype::kTypes; ++t) {
        const uint32_t type = vehicle_type_at(t);
        int32_t half[4];
        // The extents are signed 16-bit values. Widening them before taking the absolute value
        // keeps even -32768 in range.
        for (uint32_t k = 0; k < 4; ++k)
            half[k] = std::abs(static_cast<int32_t>(kiln::reads16(rdram, type + atype::kHalfExtents + 2 * k)));
        // The larger extent of each axis pair gives the farthest corner, whose distance is the
        // outer radius. Extents of -30, 40, -50, 20 give 40 and 50, and sqrt(1600 + 2500) = 64.03
        // is stored as 64.
        const int32_t a = half[0] > half[1] ? half[0] : half[1];
        const int32_t b = half[2] > half[3] ? half[2] : half[3];
        const auto fa = static_cast<float>(a);
        const auto fb = static_cast<float>(b);
        const float outer = game_sqrtf(rdram, ctx, fa * fa + fb * fb);
        write16(rdram, type + atype::kOuterRadius,
                static_cast<uint16_t>(float_to_unsigned_at(rdram, outer, ai::kUnsignedLimit)));
        // The inner radius is the smallest of all four extents, 20 in the same example, and 0 as
        // soon as one extent is 0.
        int32_t inner = half[0];
        for (int32_t h : half) inner = h < inner ? h : inner;
        write16(rdram, type + atype::kInnerRadius, static_cast<uint16_t>(inner));
    }
}

}  // namespace game::ai
