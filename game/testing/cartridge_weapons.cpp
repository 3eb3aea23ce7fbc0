// The cartridge's weapons level (cartridge_writer.hpp): level 5's two banks, with a pickup of every
// item the game gives, breakable objects that blow up in a blast, and the constants of the code data
// that the weapons besides the main gun, the laser and the ricochet bullets read: the lobbed shells,
// the guided missile, the flame streams, the lobbed projectiles and their delayed blasts, the
// seeker, the barrage and the blasts that push vehicles; and the vehicle types whose computer sides
// fire them.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "effects/effect_spawn.hpp"
#include "effects/missile.hpp"
#include "effects/stages.hpp"
#include "kiln/rdram.hpp"
#include "level_objects/barrage.hpp"
#include "level_objects/class22.hpp"
#include "level_objects/flame.hpp"
#include "level_objects/lobbed.hpp"
#include "level_objects/seeker.hpp"
#include "level_objects/sparks.hpp"
#include "objects/pickups.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

constexpr float kTwoTo31 = 2147483648.0f;

void put_floats(CartridgeWriter& w, uint32_t at, std::initializer_list<float> values) {
    for (float v : values) {
        kiln::writef32(w.data(), at, v);
        at += 4;
    }
}

// The code data's constants of the weapons that the dispatch reads, by weapon: damage and its
// conversion's bound, speeds, spreads and kicks.
// The lobbed shells (weapon 2): three shots of the main gun's damage at 15 a step, the two side ones
// parting by a tenth of the speed; the kick of a main gun's.
constexpr uint32_t kShellDamage = 0x80071A5C, kShellSpeed = 0x80071A64, kShellSpread = 0x80071A68;
constexpr uint32_t kShellScale = 0x80071A7C, kShellSides = 0x80071A80, kShellKick = 0x80071A8C;
// The guided missile (weapon 4): its speed factor of the vehicle's size, damage, and the size below
// which it is the small one.
constexpr uint32_t kMissileLaunch = 0x80071AA4, kMissileDamage = 0x80071AA8, kMissileSmallBelow = 0x80071AB0;
// The lobbed projectile of weapon 14 and the repair of weapon 11 by vehicle type.
constexpr uint32_t kLobDamage = 0x80071ABC, kRepairFactors = 0x80071AC4;
// The flame jet's pauses: a new burst after more than 2 frame steps, kept while the button is
// held within 4; the side jets' spread.
constexpr uint32_t kFlamePauses = 0x80071AE0;
// The mines laid in a scatter (weapons 6 and 16 charged) and the barrage's height of a blast.
constexpr uint32_t kScatterSteps[2] = {0x80071AD4, 0x80071ADC};
constexpr uint32_t kChargeHeight = 0x80071AEC;
// The computer drivers' ranges of the special weapons that have one (the flame's, the lobbed
// projectile's), for the first slot drawn, for the second slot drawn first, and for the second
// choice.
constexpr uint32_t kSpecialRanges[3] = {0x800717A4, 0x80071844, 0x800717F4};

// The flame's puffs: their speed base, size base, speed offset, step scale and sink per update
// (0x80076E28 on), and their drawing's view radius scale, roll range and offset (0x80076DA0 on),
// roll scale (a double) and quads' unit.
constexpr uint32_t kPuffMotion = 0x80076E28, kPuffDrawing = 0x80076DA0, kPuffRollScale = 0x80076DB0;
constexpr uint32_t kPuffQuadUnit = 0x80076DB8;
// The mount the tank's camera takes when it follows a guided missile its player launches: the eye's
// and the target's offsets in the missile's frame.
constexpr uint32_t kMissileMount = 0x80122360;
// The lobbed projectile's flight (lobbed.cpp's constants, 0x80076720 on) and its delayed blast.
constexpr uint32_t kLobbedConstants = 0x80076720;
// The blast that reaches vehicles (0x80072228 on): the corners' reach of a type's width, the lift's
// cap, the range of the falloff, the spin, the falloff beyond the range, the lift in the air, the
// falloff's slope and base, the push's random share and base.
constexpr uint32_t kBlastConstants = 0x80072228;
// The cloak's drawing (0x800720C0 on): its onset's length, the wave's rise share, rise and fall
// scales, the fade's middle, the wave's speed and length, the fade's end and scale; then the
// reveal's length, end and scale.
constexpr uint32_t kCloakOnset = 0x800720C0;
// The height up to which a breakable object's blast starts above its place.
constexpr uint32_t kBreakableBlastHeight = 0x800764F0;

// The items of pickups (1 to 19) and the special-weapon ids of the vehicle types whose computer
// sides fire them (the first slot's the more often), which are also the items each vehicle of the
// type starts with: the missile; the flame, with a shield (an id no computer fires) that the hits
// on it mark; and the lobbed projectile and the shells.
constexpr uint32_t kItems = 19;
constexpr uint32_t kSpecialIds[3][2] = {{3, 3}, {15, 13}, {17, 1}};
// The items of the seeker's ammunition and of the shield, and those a vehicle of the seeker's type
// starts with: the seeker's first, which selects it, then the ricochet bullets' (the one type that
// fires those, the first port's, is a player's of this type).
constexpr uint8_t kSeekerItem = 9, kShieldItem = 13;
constexpr uint8_t kSteadyLobItem = 5, kShellsItem = 1, kBulletsItem = 10;
constexpr uint32_t kSeekerTypeItems[2] = {kSeekerItem, kBulletsItem};

void plant_weapon_constants(CartridgeWriter& w) {
    uint8_t* d = w.data();
    constexpr float kDamage = static_cast<float>(kMainGunDamage);
    put_floats(w, kShellDamage, {kDamage, kTwoTo31, 15.0f});
    put_floats(w, kShellSpread, {2.0f, 1.0f, 10.0f, 10.0f, 15.0f});
    put_floats(w, kShellScale, {1.0f, 10.0f, 10.0f, 5.0f});
    put_floats(w, kShellKick, {1.0f, 1.0f, 2.0f});
    put_floats(w, kMissileLaunch, {12.0f, kDamage, kTwoTo31, 0.5f});
    put_floats(w, kLobDamage, {kDamage, kTwoTo31, 1.0f, 1.0f, 1.0f, 20.0f});
    put_floats(w, kFlamePauses, {2.0f, 4.0f, 1365.0f});
    for (uint32_t at : kScatterSteps) kiln::writef32(d, at, 60.0f);
    kiln::writef32(d, kChargeHeight, 40.0f);
    for (uint32_t at : kSpecialRanges) put_floats(w, at, {4000.0f, 4000.0f});
    for (uint32_t weapon : {2u, 4u, 6u, 7u, 8u, 12u, 14u, 15u, 16u}) kiln::write8(d, kRefireBytes + weapon, 30);
    // The flame's jets feed every frame the button is held.
    kiln::write8(d, kRefireBytes + 12, 1);

    // The blast of what the weapons throw: a vehicle's destruction, and a burst of eight sparks thrown
    // at 6 a step between a sixth and a quarter turn above the level, that fly straight for five
    // frames, then tumble and fall until they are below the ground.
    const uint32_t burst = w.constant({9, 8, kiln::f32_bits(6.0f)});
    std::vector<uint32_t> steps;
    for (auto [time, effect] : {std::pair{0.0f, kDestructionEffect}, std::pair{0.0f, burst}, std::pair{1.0f, 0u}}) {
        for (float f : {time, 0.0f, 0.0f, 0.0f}) steps.push_back(kiln::f32_bits(f));
        for (uint32_t word : {0u, effect, 0u}) steps.push_back(word);
    }
    const uint32_t blast = w.constant({1, w.constant(steps)});
    put_floats(w, spark::kConstants, {-0.5f, 1.0f, 0.9f, 0.5f, -0.3f, -0.8f, -20.0f, 1.0f, 0.9f, 0.5f, 2.0f});
    // The missile: climbs and dives that never bind, a top of 1,000 and a floor of 1, trails of the
    // destruction's sequence and the weapons' blast, drawn with the common model.
    put_floats(w, missile::kClimb, {0.0f, -1000.0f, 0.0f, 0.0f});
    put_floats(w, missile::kDive, {0.0f, 0.0f, 0.0f, 0.0f, 65535.0f});
    put_floats(w, missile::kTopHeight, {1000.0f, 1.0f, 1.0f, 0.5f});
    put_floats(w, missile::kHitBlast, {3.0f, 1.5f, 1.0f, 4.0f, 2.0f});
    put_floats(w, missile::kPoweredScale, {1.5f, 0.5f});
    kiln::writef32(d, missile::kPoweredSpeed, 2.0f);
    // The camera that follows a player's missile looks at it from 150 behind and 60 above; with the
    // two offsets alike its eye would stand on its target and its view would have no direction.
    put_floats(w, kMissileMount, {0.0f, -150.0f, 60.0f, 0.0f, 0.0f, 0.0f});
    kiln::write32(d, missile::kReplyTemplate, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        kiln::writef32(d, missile::kDrawTemplate + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        kiln::writef32(d, missile::kLaunchTemplate + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    for (uint32_t at : {missile::kBlastEffect, seeker::kTrailEffect})
        for (uint32_t i = 0; i < 2; ++i) kiln::write32(d, at + 4 * i, kiln::read32(d, blast + 4 * i));

    // The lobbed projectiles, kinds 0 to 2: the common model, 10 a step ahead and 6 up, a box of 25,
    // the ground at the cartridge's, three seconds of flight, ending in the weapons' blast.
    for (uint32_t k = 0; k < 3; ++k) {
        kiln::write32(d, lobbed::kKindModel + 4 * k, 200);
        kiln::writef32(d, lobbed::kKindSpeed + 4 * k, 10.0f);
        kiln::writef32(d, lobbed::kKindLift + 4 * k, 6.0f);
        kiln::write16(d, lobbed::kKindCollide + 2 * k, 25);
        kiln::writef32(d, lobbed::kKindGround + 4 * k, 10.0f);
        kiln::write32(d, lobbed::kKindLifetime + 4 * k, 90);
        kiln::write32(d, lobbed::kKindEffect + 4 * k, blast);
    }
    put_floats(w, kLobbedConstants,
               {900.0f, 100.0f, 1.0f, -0.5f, 0.25f, 0.5f, 2.0f, 1.0f, 0.5f, 5.0f, -1.0f, 4.0f, 0.5f, 3.0f});
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(d, kLobbedConstants + 0x38 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    put_floats(w, kLobbedConstants + 0x7C, {1.0f, 100.0f, 10.0f, 5.0f, 2.0f, 0.5f, 0.5f, 1.0f, 40.0f});

    // A flame's puffs fly some 20 a step along their aim for their 26 updates, sinking 0.2 a step,
    // 10 across and swelling by up to 1.
    put_floats(w, kPuffMotion, {20.0f, 10.0f, 0.0f, 1.0f, 0.2f});
    kiln::writef32(d, flame::kStartSize, 10.0f);
    put_floats(w, kPuffDrawing, {1.0f, 2.0f, 1.0f});
    kiln::writef64(d, kPuffRollScale, 1.0);
    kiln::writef32(d, kPuffQuadUnit, 1.0f);
    // A pickup's box reaches from 20 below its place to 60 above, as it stands and as it comes back.
    put_floats(w, pickup::kBottom, {-20.0f, 60.0f, -20.0f, 60.0f});
    // The barrage's spread about its grid.
    put_floats(w, barrage::kSpread, {40.0f, 2.0f, 20.0f});

    // The blast: a vehicle's corners within the ring are lifted by up to 30 (dropped by up to 20 in
    // the air), pushed away by 2 to 4 at the centre down to a fifth of that at 400 and beyond, spun,
    // and hit by the damage of the falloff's share.
    put_floats(w, kBlastConstants, {1.0f, 30.0f, 400.0f, 0.01f, 20.0f, 0.2f, 0.8f, 1.0f, 2.0f, 2.0f});
    // The indexed effect of a breakable object's blast: a ring that grows from 50 to 500 over 12
    // frames, turning, and carries the blast out as it grows (its byte +0x2A).
    const uint32_t ring = w.constant({5, 0xFFFFFFC0, 0xFF8000C0, 0x80402000, 0x40200000, kiln::f32_bits(50.0f),
                                      kiln::f32_bits(500.0f), kiln::f32_bits(0.2f), kiln::f32_bits(0.1f), 12,
                                      0x0100u << 16 | 0x0100u, 200, stage::kNoSecondModel, 0});
    kiln::write32(d, effect::kIndexedTable + 4 * effect::kIndexedBlast, ring);
    kiln::writef32(d, kBreakableBlastHeight, 20.0f);

    // The cloak: as it starts, for 40 frames, a wave 64 long runs over the vehicle's model, rising to
    // 20 and falling back, while the model fades out from a quarter of the way on; when it ends the
    // vehicle fades back in over 30 frames. (Without them the wave's height is not a number.)
    put_floats(w, kCloakOnset,
               {40.0f, 0.5f, 40.0f, 1.0f, 40.0f, 0.5f, 500.0f, 64.0f, 1.0f, 255.0f, 30.0f, 1.0f, 255.0f});

    // The vehicle types whose sides fire the other weapons.
    for (uint32_t t = 0; t < 3; ++t) {
        kiln::write32(d, kTankTypes + 36 * kWeaponsVehicleTypes[t] + 0x18, kSpecialIds[t][0]);
        kiln::write32(d, kTankTypes + 36 * kWeaponsVehicleTypes[t] + 0x1C, kSpecialIds[t][1]);
    }
    for (uint32_t slot = 0; slot < 2; ++slot)
        kiln::write32(d, kTankTypes + 36 * kWeaponsSeekerType + 0x18 + 4 * slot, kSeekerTypeItems[slot]);
}

}  // namespace

void plant_weapons(CartridgeWriter& w) {
    BankBuilder first;
    first.area_count = 1;
    LevelBank level(first);
    place_level3_layout(first, level, false);
    // Walls about the level, 200 thick and 100 high, that stop the vehicles a hit or a blast throws
    // before they leave the level's cells.
    const uint16_t wall_x = first.model({kPlainSubpart}, -100, -3900, 100, 3900, 0, 100);
    const uint16_t wall_y = first.model({kPlainSubpart}, -3900, -100, 3900, 100, 0, 100);
    for (int16_t at : {-3800, 3800}) {
        level.place(at, 0, with_models(0x01, {wall_x}, 16));
        level.place(0, at, with_models(0x01, {wall_y}, 16));
    }
    // A pickup of every item, each coming back once taken: on a ring about the middle, where the
    // sides' ways cross, and again on the ways out of each corner.
    for (uint32_t item = 1; item <= kItems; ++item) {
        const float turn = 6.2831853f * static_cast<float>(item) / kItems;
        const auto x = static_cast<int16_t>(900.0f * __builtin_sinf(turn));
        const auto y = static_cast<int16_t>(900.0f * __builtin_cosf(turn));
        level.place(x, y, Bytes{0x07, static_cast<uint8_t>(item), 1});
    }
    for (uint32_t item = 1; item <= kItems; ++item) {
        const uint32_t corner = item % 4;
        const auto sx = static_cast<int16_t>(corner % 2 == 0 ? -1 : 1),
                   sy = static_cast<int16_t>(corner / 2 == 0 ? -1 : 1);
        const auto along = static_cast<int16_t>(1500 + 100 * (item / 4));
        level.place(static_cast<int16_t>(sx * along), static_cast<int16_t>(sy * along),
                    Bytes{0x07, static_cast<uint8_t>(item), 1});
    }
    // Ahead of where the first player's vehicle starts (the start table's last row, first column),
    // a close grid of every item again: the player takes what the password does not give (the
    // lobbed projectile, the seeker, the boost), and its ammunition again for the charges the cycle
    // comes back to. The column its vehicle drives down holds three of the seeker's, enough for its
    // charge, and two shields; and between them the items of the steady lobbed projectile, the
    // lobbed shells and the turret kit, which the grid holds in its outer columns, beside the
    // vehicle's way. The kit comes last: the turret it puts down stands in the vehicle's way.
    {
        std::vector<uint8_t> items;
        for (uint32_t item = 1; item <= kItems; ++item)
            if (item != kSeekerItem) items.push_back(static_cast<uint8_t>(item));
        for (size_t i = 0; i < items.size(); ++i) {
            const auto column = static_cast<int>(i % 4);
            const auto x = static_cast<int16_t>(2360 + 70 * (column < 2 ? column : column + 1));
            const auto y = static_cast<int16_t>(2400 - 70 * static_cast<int>(i / 4));
            level.place(x, y, Bytes{0x07, items[i], 1});
        }
        const uint8_t ahead[] = {kSeekerItem, kSeekerItem, kSeekerItem, kShieldItem, kShieldItem};
        for (size_t i = 0; i < std::size(ahead); ++i)
            level.place(2500, static_cast<int16_t>(2400 - 70 * static_cast<int>(i)), Bytes{0x07, ahead[i], 1});
        const uint8_t between[] = {kSteadyLobItem, kShellsItem, kTurretKitItem};
        for (size_t i = 0; i < std::size(between); ++i)
            level.place(2500, static_cast<int16_t>(2365 - 70 * static_cast<int>(i)), Bytes{0x07, between[i], 1});
    }
    // Two mines on the way across the middle.
    for (int16_t x : {-1500, 1500}) level.place(x, 0, Bytes{0x1B, 0});
    // Breakable objects that blow up in a blast that pushes the vehicles about them, between the
    // corners and the middle, and one ahead of the first player's start, in the line of its fire.
    const uint16_t drum = first.model({kPlainSubpart}, -50, -50, 50, 50, 0, 100);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{-1200, -1200},
                        {1200, -1200},
                        {-1200, 1200},
                        {1200, 1200},
                        {-400, 0},
                        {400, 0},
                        {0, -400},
                        {0, 400},
                        {2500, 2000}}) {
        Bytes r(0x14, 0);
        r[0] = 0x0F;
        for (uint32_t at = 2; at <= 0xA; at += 2)
            r[at] = static_cast<uint8_t>(drum >> 8), r[at + 1] = static_cast<uint8_t>(drum);
        r[class22::kPlaceKind] = 0;
        r[class22::kPlaceBlast] = static_cast<uint8_t>(effect::kIndexedBlast);
        level.place(x, y, r);
    }
    BankBuilder second;
    put_level_banks(w.rom(), kWeaponsBankRoms, first, second);
    // What its opening pages show, and its map: level 3's picture.
    w.put_chars(kWeaponsTitle, "ASH FIELD");
    w.put_chars(kWeaponsLongText, "EVERY WEAPON LIES IN THE FIELD.");
    copy_level_map_picture(w.data(), kWeaponsMapPicture);
    plant_weapon_constants(w);
}

}  // namespace game::testing
