/*
 * Two creators each check the game type, take a pool record, place a box for it in the cells and
 * fill the record's fields in rdram. Contacts then arrive through class19_event, which passes code
 * 0 on to func_800E9CAC, where the game type picks the rule. The zone record is the state they
 * share: creation sets its flag, and the rule reads that flag and adds to the delivered count.
 */
#include "objects/goal_zone.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/carried.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace goal_zone;

constexpr uint32_t kMissionObjectClass = 28;
constexpr uint32_t kMissionObjectOwner = 0x1B;  // u8 of the class-28 record
constexpr uint32_t kVehicleClass = 4;
constexpr uint32_t kListGuard = kObjRecords;

// Both creators ask this before they allocate, so a type listed here uses up no pool record. Type
// 5, named neither here nor in func_800E9CAC, gets a zone that does nothing when touched.
bool zones_in_game_type(const uint8_t* rdram) {
    switch (game_type(rdram)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 8:
        case 11:
        case 12:
        case 13:
            return false;
        default:
            return true;
    }
}

// The HUD shows the delivered count of the one zone that serves the humans in the delivery missions.
void show_count(uint8_t* rdram, RegisterContext* ctx, uint32_t zone) {
    // The HUD call gets the address of the count, not its value; func_800E9CAC later raises that
    // word in place without calling the HUD again.
    if (game_type(rdram) == 14 && kiln::read8(rdram, zone + kFlag) == 0) {
        call_at(rdram, ctx, kHudSetSharedValue, {zone + kDelivered});
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void func_800E9990(uint8_t* rdram, RegisterContext* ctx) {
    const auto x = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    const auto z = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const auto y = static_cast<int16_t>(kiln::arg_u32(ctx, 2));
    const auto xmin = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    auto stack16 = [&](uint32_t i) { return static_cast<int16_t>(kiln::stack_arg_u32(rdram, ctx, i)); };
    // Stack arguments are read before the frame below is opened, because their offsets count from
    // the stack pointer at entry. The height limits come before the y limits here, while the box
    // takes them after.
    const int16_t xmax = stack16(4), zmin = stack16(5), zmax = stack16(6), ymin = stack16(7), ymax = stack16(8);
    const uint32_t heading = kiln::stack_arg_u32(rdram, ctx, 9) & 0xFFFF;
    const uint32_t cell = kiln::stack_arg_u32(rdram, ctx, 10) & 0xFF;
    const uint32_t flag = kiln::stack_arg_u32(rdram, ctx, 11) & 0xFF;
    kiln::StackFrame frame(ctx, 0x40);
    if (!zones_in_game_type(rdram)) return;
    const uint32_t zone = alloc(rdram, ctx, kClass, kSize);
    if (zone == 0) return;
    kiln::write16(rdram, zone + kEntity,
                  place_entity(rdram, ctx, zone, {x, y, z, xmin, xmax, ymin, ymax, zmin, zmax, heading, kKind, cell}));
    kiln::writef32(rdram, zone + kX, static_cast<float>(x));
    kiln::writef32(rdram, zone + kY, static_cast<float>(y));
    kiln::writef32(rdram, zone + kZ, static_cast<float>(z));
    kiln::write16(rdram, zone + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, zone + kCell, static_cast<uint8_t>(cell));
    kiln::write8(rdram, zone + kFlag, static_cast<uint8_t>(flag));
    // A pool record can still hold an earlier object's data, so the count is cleared before the
    // HUD gets its address.
    kiln::write32(rdram, zone + kDelivered, 0);
    show_count(rdram, ctx, zone);
}

[[gnu::noinline, gnu::noipa]] void func_800E9B50(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t shape = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t cell = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x40);
    if (!zones_in_game_type(rdram)) return;
    const uint32_t zone = alloc(rdram, ctx, kClass, kSize);
    if (zone == 0) return;
    // The half sizes are unsigned bytes, so the box reaches at most 255 units from its centre: 60
    // and 45 give -60 to 60 and -45 to 45.
    const int32_t hx = kiln::read8(rdram, shape + 1);
    const int32_t hy = kiln::read8(rdram, shape + 2);
    // The box gets whole numbers cut toward zero: 12.75 becomes 12 and -3.5 becomes -3. Its height
    // is 0 with limits 0 to 100; the position's third float goes only into the record.
    const Box box{kiln::trunc_w(kiln::readf32(rdram, position)),
                  kiln::trunc_w(kiln::readf32(rdram, position + 4)),
                  0,
                  -hx,
                  hx,
                  -hy,
                  hy,
                  0,
                  100,
                  heading,
                  kKind,
                  cell};
    kiln::write16(rdram, zone + kEntity, place_entity(rdram, ctx, zone, box));
    kiln::write16(rdram, zone + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, zone + kFlag, kiln::read8(rdram, shape + 3));
    // Raw words are copied, so the record keeps the fractions the box lost. This relies on kX, kY
    // and kZ being adjacent.
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, zone + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write8(rdram, zone + kCell, static_cast<uint8_t>(cell));
    // The delivered count keeps what the pool record held, as the game leaves it.
    show_count(rdram, ctx, zone);
}

[[gnu::noinline, gnu::noipa]] void class19_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t zone = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x18);
    if (code == 0) call_at(rdram, ctx, kFunc800E9CAC, {zone, sender});
}

[[gnu::noinline, gnu::noipa]] void func_800E9CAC(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t zone = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    if (sender == 0) return;
    const uint32_t cls = kiln::read32(rdram, sender + obj::kClass);
    const uint8_t flag = kiln::read8(rdram, zone + kFlag);
    const int32_t target = static_cast<int32_t>(kiln::read32(rdram, kMatchLimit));
    switch (game_type(rdram)) {
        // The zone's flag plays no part in these two types: the object's owner byte names the tank
        // that wins, and kNoTank means nobody does.
        case 4:
        case 10: {
            if (cls != kMissionObjectClass) return;
            const uint8_t owner = kiln::read8(rdram, sender + kMissionObjectOwner);
            if (owner != kNoTank) kiln::write32(rdram, tank_at(owner) + tank::kOutcome, kWon);
            return;
        }
        case 7:
        case 9: {
            if (cls != kVehicleClass) return;
            const uint32_t v = kiln::read32(rdram, sender + 0x0C);
            // Tank indexes below the player count belong to humans: with one player, index 0 is
            // human and index 1 is not. A human at a zone with its flag set, or a computer at one
            // with flag 0, changes nothing.
            if (kiln::read8(rdram, v + veh::kTankIndex) < kiln::read8(rdram, kPlayerCount)) {
                const uint32_t team = team_of(rdram, kiln::read32(rdram, v + veh::kTank));
                const int32_t score = team == 0 ? 0 : kiln::read16(rdram, team + team::kScoreB);
                if (flag == 0 && score >= target) call_at(rdram, ctx, kPlayerSideWin);
            } else if (flag != 0) {
                call_at(rdram, ctx, kPlayerSideLose);
            }
            return;
        }
        case 14: {
            if (cls != kVehicleClass || flag != 0) return;
            const uint32_t v = kiln::read32(rdram, sender + 0x0C);
            if (kiln::read8(rdram, v + veh::kTankIndex) >= kiln::read8(rdram, kPlayerCount)) return;
            const uint32_t t = kiln::read32(rdram, v + veh::kTank);
            uint32_t guard = 0;
            // Items come off the front until the list is empty: with A, B, C the head becomes B,
            // then C, then 0, and the count rises by 3. The guard ends the walk even if the links
            // form a ring.
            for (uint32_t item = kiln::read32(rdram, v + veh::kCarried); item != 0 && guard < kListGuard;
                 item = kiln::read32(rdram, v + veh::kCarried), ++guard) {
                kiln::write32(rdram, v + veh::kCarried, kiln::read32(rdram, item + carried::kNext));
                kiln::write32(rdram, zone + kDelivered, kiln::read32(rdram, zone + kDelivered) + 1);
                if (t != 0) add_s16(rdram, t + tank::kCarried, -1);
            }
            // The test comes after the whole load, so one contact makes at most one win call. A
            // contact with an empty list is tested too.
            if (static_cast<int32_t>(kiln::read32(rdram, zone + kDelivered)) >= target)
                call_at(rdram, ctx, kPlayerSideWin);
            return;
        }
        default:
            return;
    }
}

}  // namespace game
