// Items given to a vehicle, from a pickup it touched or at its creation: ammunition, repairs, the
// shield, the radar and points for its side, after the host's pickup replacements.
#include "vehicles/vehicles.hpp"
// Its part of that header: func_8008ECB4.

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using kiln::readf32;

// Passed to switch_error alone, to name the place when an index falls outside the table.
constexpr uint32_t kSwitchAt = 0x8008ECF0;
constexpr uint32_t kJumpTable = 0x80071D38;
constexpr uint32_t kItems = 19;

// Message texts of the game image by item index.
constexpr uint32_t kMessages[kItems] = {
    0x80071BAC, 0x80071BC0, 0x80071BD4, 0x80071C20, 0x80071BF0, 0x80071C00, 0x80071CBC,
    0x80071D24, 0x80071CD0, 0x80071CE8, 0x80071D14, 0x80071C10, 0x80071D00, 0x80071C38,
    0x80071C54, 0x80071C6C, 0x80071C80, 0x80071C94, 0x80071CAC,
};

struct Give {
    uint8_t* rdram;
    RegisterContext* ctx;
    Vehicle v;

    // Adds n units to the 16-bit counter of weapon w. A secondary of 0 means none is selected: the
    // weapon given is then selected, and a pad-driven vehicle also passes the address of its
    // counter on. With one already selected the choice stays.
    void weapon(uint32_t w, uint32_t n) const {
        v.set_u16(veh::kAmmo + 2 * w, static_cast<uint16_t>(v.u16(veh::kAmmo + 2 * w) + n));
        if (v.u32(veh::kSecondary) != 0) return;
        v.set_u32(veh::kSecondary, w);
        if (v.has(vflag::kPad)) {
            call_at(rdram, ctx, kFunc800C924C,
                    {v.addr + veh::kAmmo + 2 * w, kiln::read8(rdram, v.tank() + vtank::kIndex), w});
        }
    }
    // Hit points by type factor, then the repair sound; never above the maximum.
    void repair(uint32_t type2, uint32_t type6, uint32_t other, uint32_t scale) const {
        const int32_t type = v.type();
        const float f = readf32(rdram, type == 2 ? type2 : (type == 6 ? type6 : other));
        // With a factor of 50 and a scale of 1, 280 becomes 330; the cap after the sound brings it
        // down to a maximum of 300.
        v.set_s32(veh::kHp, v.s32(veh::kHp) + kiln::trunc_w(f * readf32(rdram, scale)));
        call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 59});
        if (v.s32(veh::kHp) > v.s32(veh::kMaxHp)) v.set_s32(veh::kHp, v.s32(veh::kMaxHp));
    }
    // Takes the share from the type's starting ammunition, not from what is left, in whole units:
    // 100 / 6 gives 16.
    void main_gun_share(int32_t divisor) const {
        const int32_t start = kiln::reads32(rdram, v.type_record() + vtype::kGunAmmo);
        v.set_u16(veh::kAmmo + 2, static_cast<uint16_t>(v.u16(veh::kAmmo + 2) + start / divisor));
    }
};

}  // namespace

void func_8008ECB4(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t item = kiln::arg_u32(ctx, 1);
    const bool announce = (kiln::arg_u32(ctx, 2) & 0xFFFF) != 0;
    // Items count from 1. Item 0 wraps to 0xFFFFFFFF in unsigned arithmetic, so one comparison
    // rejects it together with 20 and above.
    if (item - 1 >= kItems) return;
    // The replacement works on the zero-based index and comes from the host, so the range is
    // tested again before the index picks a case and a message text.
    const uint32_t index = remap_pickup_type(item - 1);
    if (index >= kItems) ::switch_error("func_8008ECB4", kSwitchAt, kJumpTable);
    const Give g{rdram, ctx, v};
    switch (index) {
        case 0:
            g.weapon(2, 5);
            break;
        case 1:
            g.weapon(3, 5);
            break;
        case 2:
            g.weapon(4, 5);
            break;
        case 3:
            g.weapon(16, announce ? 2 : 1);
            break;
        case 4:
            // Without an announcement one draw in ten gives the unit; an announced item gives it
            // without drawing.
            if (announce || call_at_u32(rdram, ctx, kRandomU32) % 10 == 0) g.weapon(7, 1);
            break;
        case 5:
            g.weapon(6, 20);
            break;
        case 6:
            if (v.s32(veh::kHp) == v.s32(veh::kMaxHp)) {
                g.weapon(11, 1);
            } else {
                g.repair(0x80071D84, 0x80071D88, 0x80071D8C, 0x80071D90);
            }
            break;
        case 7:
            // Unlike case 6, this one runs the repair at full health as well, where the cap takes
            // the gain back.
            g.main_gun_share(6);
            g.repair(0x80071D94, 0x80071D98, 0x80071D9C, 0x80071DA0);
            break;
        case 8:
            g.weapon(8, 5);
            break;
        case 9:
            g.weapon(9, 5);
            break;
        case 10:
            g.main_gun_share(3);
            break;
        case 11:
            g.weapon(10, 5);
            break;
        case 12:
            // Set, not added: a second shield starts at 100 again.
            v.set_s32(veh::kShield, 100);
            break;
        case 13:
            g.weapon(15, 20);
            break;
        case 14:
            g.weapon(12, 100);
            break;
        case 15:
            g.weapon(13, 2);
            break;
        case 16:
            g.weapon(14, 5);
            break;
        case 17: {
            const uint32_t team = kiln::read32(rdram, v.tank() + vtank::kTeam);
            for (uint32_t off : {0x0Cu, 0x14u}) kiln::write32(rdram, team + off, kiln::read32(rdram, team + off) + 5);
            break;
        }
        default: {
            // Leaves just the switch, so an announced item still posts its text below.
            if (!v.has(vflag::kPad) && v.kind() != kKindPlayer) break;
            v.set_flags(v.flags() | vflag::kRadar);
            const uint8_t player = kiln::read8(rdram, v.tank() + vtank::kIndex);
            // The flag table is written for players 0 and 1; with a higher index just the flag bit
            // in the vehicle is set.
            if (player < 2) kiln::write16(rdram, kRadarFlags + 2 * player, 1);
            break;
        }
    }
    if (announce && kiln::reads32(rdram, kGameModeSetting) != kTouchOnlyMode) {
        kiln::StackFrame frame(ctx, kOutgoingArgs);
        call_at(rdram, ctx, kPlayerMessagePost, {v.u8(veh::kTankIndex), kMessages[index], 45});
    }
}

}  // namespace game
