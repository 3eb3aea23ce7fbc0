/*
 * Checks how a vehicle's weapons behave by running the game's own routines on emulated memory and
 * then reading that memory and the log of faked calls. One group of tests goes through
 * WeaponWorld::fire into the weapon dispatch; another calls player_action_update with the dispatch
 * faked, which isolates ammunition, selection and refire timing. DispatchWorld builds on
 * WeaponWorld and fakes the creators, so a test can see which one was reached and with what
 * arguments. A test or table row builds its own world, while the cheat slot is a global that
 * CheatOn sets and resets. Setup has to finish by clearing the call log, or its own calls would be
 * counted.
 */
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "level_objects/flame.hpp"
#include "match/tank_views.hpp"
#include "objects/object_pool.hpp"
#include "system/host_cheats.hpp"
#include "vehicles/vehicle_world.hpp"
#include "views/cameras.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

// The query receives nothing but a slot number, so the chosen slot has to live outside it. A value
// of 0 would still make one_cheat answer 1 for slot 0; removing the query is what ends the cheat.
uint32_t cheat_slot_on = 0;
uint32_t one_cheat(uint32_t slot) { return slot == cheat_slot_on ? 1 : 0; }

// Turns one cheat slot on for a test's lifetime.
struct CheatOn {
    // The slot is stored before the query is installed, and the destructor undoes the two in
    // reverse, so the installed query does not see a half-set state. Use one CheatOn at a time: a
    // second would overwrite the slot, and the first to be destroyed would switch both off.
    explicit CheatOn(uint32_t slot) {
        cheat_slot_on = slot;
        set_cheat_value_query(one_cheat);
    }
    ~CheatOn() {
        set_cheat_value_query(nullptr);
        cheat_slot_on = 0;
    }
};

// A pad-driven vehicle of tank 0 (damage factor 1.0) whose type has a main gun of base damage 40.
struct WeaponWorld : VehicleWorld {
    WeaponWorld() {
        fake(kSfxPlay, "sfx_play");
        fake(kSfxPlayAt, "sfx_play_at");
        // A constant random value makes the results of firing repeatable, so tests can compare
        // exact numbers.
        fake(kRandomFloat, "random_float").returns_f32(0.0f);
        const kiln::RecordView type{rdram, vehicle_type_at(testing::kTestType)};
        type.set_u32(vtype::kDamage, 40);
        type.set_u32(vtype::kGunSound, static_cast<uint32_t>(-1));
        type.set_f32(vtype::kMuzzle, 10.0f);
        kiln::writef32(rdram, 0x80071A0C, 2147483648.0f);
        kiln::writef32(rdram, 0x80071AB8, 2147483648.0f);
        kiln::writef32(rdram, 0x80071970, 1.0f);
        v = spawn_vehicle(0, 0, vflag::kPad);
        // With heading 0 the vehicle faces +y and its side lies along x, so barrel offsets show up
        // in x and an angle built from heading plus turret equals the turret's alone.
        vehicle(v).set_u16(veh::kHeading, 0);
        shots = &stand_in("class37_spawn").records_stack_args(8);
        // This comes last so that calls made while spawning the vehicle do not enter the counts a
        // test checks.
        fakes.clear_log();
    }
    // Runs the real dispatch for this vehicle. The tests pass mode 3 for a charged shot; modes 1
    // and 2 set one of its two bits alone.
    void fire(uint32_t weapon, uint32_t mode = 0) { call(func_8008C5D8, {v, weapon, mode}); }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    // Points at the fake that stands for shell creation, with eight stack words recorded per call.
    // Tests on DispatchWorld look the creator up in its map instead.
    kiln::testing::FakeFunction* shots = nullptr;
};

// The two cases cover both outcomes: 20 - 14 leaves 6, while 10 cannot cover 14 and ends at 1
// rather than wrapping round in its 16 bits.
TEST(VehicleWeapons, AChargedWeapon3LeavesFourteenFewerOrOne) {
    struct Case {
        uint16_t before;
        uint16_t after;
    };
    for (const Case& c : {Case{10, 1}, Case{20, 6}}) {
        WeaponWorld w;
        // Ammunition is a row of 16-bit counts indexed by weapon number, so weapon n sits at kAmmo
        // + 2 * n and + 6 is weapon 3.
        w.veh().set_u16(veh::kAmmo + 6, c.before);
        w.fire(3, 3);
        EXPECT_EQ(w.veh().u16(veh::kAmmo + 6), c.after) << c.before;
        const auto fired = w.stand_in("weapon_fire").records_stack_args(6).calls();
        ASSERT_EQ(fired.size(), 1u);
    }
}

TEST(VehicleWeapons, AllWeaponTypesChangeMakesMinesFireTheNukeAndWeapon17Nothing) {
    WeaponWorld w;
    CheatOn cheat(1);
    w.fire(6);
    EXPECT_EQ(w.stand_in("launch_with_sound").call_count(), 1u);
    EXPECT_EQ(w.stand_in("class34_spawn").call_count(), 0u);
    // Clearing the log here lets the empty check below cover weapon 17 alone; it then rules out
    // every logged call, sounds included.
    w.fakes.clear_log();
    w.fire(17);
    EXPECT_TRUE(w.fakes.calls().empty());
}

// Both blocks fire the same gun in a fresh world and differ only in cheat slot 2, so the drop from
// 40 to 0 comes from the cheat. Stack word 1 of the shell's creation carries the damage.
TEST(VehicleWeapons, WeakShellsAtFactorOneMakeTheMainGunsDamageZero) {
    {
        WeaponWorld w;
        w.fire(1);
        ASSERT_EQ(w.shots->call_count(), 1u);
        EXPECT_EQ(w.shots->calls()[0].stack_args[1], 40u);
    }
    {
        WeaponWorld w;
        CheatOn cheat(2);
        w.fire(1);
        ASSERT_EQ(w.shots->call_count(), 1u);
        EXPECT_EQ(w.shots->calls()[0].stack_args[1], 0u) << "40 at the threshold 40 keeps only bit 31";
    }
}

TEST(VehicleWeapons, TwinGunsAlternateTheirBarrels) {
    WeaponWorld w;
    // Writes the whole flags word, so the twin flag is the only one set for this type.
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + vtype::kFlags, vtype::kFlagTwin);
    std::vector<float> xs;
    // The first argument is the address of the shell's position, not the position itself. The
    // coordinate is read during the call, because the log would keep just the address and the
    // memory behind it may change by the next shot.
    w.shots->does([&xs](uint8_t* r, RegisterContext* c) { xs.push_back(kiln::readf32(r, kiln::arg_u32(c, 0))); });
    for (int i = 0; i < 3; ++i) w.fire(1);
    ASSERT_EQ(xs.size(), 3u);
    // The barrels lie 10 to either side of x = 100, matching the muzzle value in WeaponWorld. The
    // third shot shows that the alternation returns to the first barrel.
    EXPECT_EQ(xs[0], 110.0f);
    EXPECT_EQ(xs[1], 90.0f);
    EXPECT_EQ(xs[2], 110.0f);
}

TEST(VehicleWeapons, ABoostUsedAgainExtendsItsTimerWithoutASecondSound) {
    WeaponWorld w;
    kiln::write32(w.rdram, kFrameCounter, 100);
    w.fire(10);
    EXPECT_EQ(w.veh().s32(veh::kBoostEnd), 205);
    w.fire(10);
    // The frame counter is still 100, so a restarted timer would give 205 again. 310 is 205 + 105:
    // the second use adds to the old end.
    EXPECT_EQ(w.veh().s32(veh::kBoostEnd), 310);
    int sounds = 0;
    for (const auto& c : w.fakes.calls()) sounds += c.name == "sfx_play";
    EXPECT_EQ(sounds, 1);
}

TEST(VehicleWeapons, TheLastSecondaryUnitMovesAlongTheCycleOrClearsTheSelection) {
    WeaponWorld w;
    // With the dispatch faked no weapon acts, and the ammunition and selection changes seen here
    // come from player_action_update.
    auto& dispatch = w.fake(kFunc8008C5D8, "func_8008C5D8");
    const kiln::RecordView tank{w.rdram, vehicle_tank_at(0)};
    // The byte at kCycle + n names the weapon that follows weapon n. These three form the ring 2
    // to 3 to 4 and back to 2.
    tank.set_u8(vtank::kCycle + 2, 3);
    tank.set_u8(vtank::kCycle + 3, 4);
    tank.set_u8(vtank::kCycle + 4, 2);
    w.veh().set_u32(veh::kSecondary, 2);
    w.veh().set_u16(veh::kAmmo + 4, 1);
    w.veh().set_u16(veh::kAmmo + 8, 7);
    kiln::write32(w.rdram, kFrameCounter, 1000);
    // After the vehicle, the arguments used here are 1 for the secondary weapon (0 is the main
    // gun) and 1 for a fresh press (0 means still held). Firing the last unit of weapon 2 starts
    // the search through the ring.
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(dispatch.call_count(), 1u);
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 4u) << "weapon 3 is empty, 4 has ammunition";
    w.veh().set_u16(veh::kAmmo + 8, 1);
    // Moving the counter on by 1000 frames keeps the wait between shots from blocking the second
    // press. Weapon 4 then spends its last unit, and the search through 2 and 3 finds no
    // ammunition, so the selection becomes 0.
    kiln::write32(w.rdram, kFrameCounter, 2000);
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 0u);
    // The log still holds calls from the first press, so the last one is taken to see the cleared
    // selection.
    const auto hud = w.stand_in("func_800C924C").calls().back().args;
    EXPECT_EQ(hud[0], 0u) << "the HUD gets a null ammunition address";
    EXPECT_EQ(hud[2], 0u);
}

TEST(VehicleWeapons, AHeldSlowWeaponFiresOnlyOncePerPress) {
    WeaponWorld w;
    auto& dispatch = w.fake(kFunc8008C5D8, "func_8008C5D8");
    kiln::write8(w.rdram, kRefireBytes + 7, 11);
    w.veh().set_u32(veh::kSecondary, 7);
    w.veh().set_u16(veh::kAmmo + 14, 5);
    kiln::write32(w.rdram, kFrameCounter, 1000);
    w.call(player_action_update, {w.v, 1, 1, 0});
    kiln::write32(w.rdram, kFrameCounter, 2000);
    // The button is still held, so nothing fires. Time is not the reason: the next call uses the
    // same frame count, 2000, and fires because its press flag is 1.
    w.call(player_action_update, {w.v, 1, 0, 0});
    EXPECT_EQ(dispatch.call_count(), 1u);
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(dispatch.call_count(), 2u);
}

TEST(VehicleWeapons, TheMainGunKicksTheVehicleBackByItsType) {
    WeaponWorld w;
    w.fake(kFunc8008C5D8, "func_8008C5D8");
    w.veh().set_u16(veh::kSpeedScale, 3);
    w.veh().set_u16(veh::kTurret, 0x100);
    kiln::write32(w.rdram, kFrameCounter, 1000);
    w.call(player_action_update, {w.v, 0, 1, 0});
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 2), testing::kTestGunAmmo - 1);
    const auto kick = w.stand_in("motion_add_heading_impulse").calls();
    ASSERT_EQ(kick.size(), 1u);
    // The impulse travels as a raw 32-bit word, so the float is compared by its bits. The minus
    // sign makes it a push backwards along the angle in the next argument, which is heading 0 plus
    // turret 0x100.
    EXPECT_EQ(kick[0].args[1], kiln::f32_bits(-30.0f)) << "3 x -10";
    EXPECT_EQ(kick[0].args[2], 0x100u);
}

// The dispatch over every creator it reaches, each faked here by name; the muzzle point, the matrix
// routines and the random generator are the game's own.
struct DispatchWorld : WeaponWorld {
    DispatchWorld() {
        // Each fake is also kept under its name, so a table row can pick its creator by string.
        // Eight stack words are recorded because the rows look at arguments beyond the four
        // registers.
        for (const auto& [vram, name] : kCreators) creators[name] = &fake(vram, name).records_stack_args(8);
        fake(0x800B93A4, "surface_height_at").returns_f32(0.0f);
        for (uint32_t camera : {0x800A8B14u, 0x800A6B08u, 0x800A6ABCu}) fake(camera, "camera");
        // Damage values and their conversion bounds (bound 2^31: the value itself).
        for (uint32_t at : {0x80071A5Cu, 0x80071AA8u, 0x80071A98u, 0x80071ABCu, 0x80071A50u})
            kiln::writef32(rdram, at, 25.0f);
        for (uint32_t at : {0x80071A60u, 0x80071AACu, 0x80071A9Cu, 0x80071AC0u, 0x80071A50u + 4})
            kiln::writef32(rdram, at, 2147483648.0f);
        kiln::writef32(rdram, 0x80071ACCu, 2.0f);  // the repair factor of other types
        kiln::writef32(rdram, 0x80071AD0u, 30.0f);
        // Pauses in frame steps: the type-8 gun's and the flamethrower's differ, so each is told apart.
        kiln::writef32(rdram, 0x80071A54, 5.0f);
        // A weapon has a pair of pauses: one before a new burst and one within which a burst
        // continues. With ten frames since the last flame, the type-8 gun is past its 5 and starts
        // a burst, while the flamethrower is still short of its 1000 and does not.
        kiln::writef32(rdram, 0x80071A58, 20.0f);
        kiln::writef32(rdram, 0x80071AE0, 1000.0f);
        kiln::writef32(rdram, 0x80071AE4, 2000.0f);
        kiln::write32(rdram, kFrameCounter, 1000);
        veh().set_s32(veh::kFlameStamp, 990);  // ten frames since the last flame
        veh().set_s32(veh::kReveal, -1);
        // Weapons 0 to 17 all get 50 units, so each row starts with ammunition.
        for (uint32_t w = 0; w < 18; ++w) veh().set_u16(veh::kAmmo + 2 * w, 50);
        fakes.clear_log();
    }
    static constexpr std::pair<uint32_t, const char*> kCreators[] = {
        {0x800D5C80, "class37_spawn"},   {0x800DAAE0, "class38_spawn"},    {0x800DC3A8, "class11_spawn"},
        {0x800DC968, "weapon_fire"},     {0x800E4F3C, "class41_spawn"},    {0x800EC790, "launch_with_sound"},
        {0x800EFC70, "class35_spawn"},   {0x800EFDC8, "record_init_from"}, {0x800F1B30, "class34_spawn"},
        {0x800F28AC, "class40_spawn"},   {0x800F8660, "class44_spawn"},    {kTankCleanup, "tank_cleanup"},
        {kSfxPlayAuto, "sfx_play_auto"},
    };
    // Lookups use at(), which throws on a name missing from kCreators instead of adding a null
    // pointer.
    std::map<std::string, kiln::testing::FakeFunction*> creators;
};

TEST(VehicleWeapons, TheDispatchHandsEachWeaponToItsCreator) {
    struct Row {
        const char* name;
        uint32_t type, weapon, mode;
        const char* creator;
        size_t calls;
        // For example, 7 selects stack word 3 at sp + 0x1C, and 9 selects word 5 at sp + 0x24.
        int arg;  // 0-3 a register, 4 onwards the stack word (sp + 0x10 + 4 (arg - 4)); -1 none
        uint32_t value;
    };
    const uint32_t t = testing::kTestType;
    // The jet angles count a full turn as 0x10000, so 0x4000 is a quarter turn one way and 0xC000
    // a quarter turn the other way.
    const Row rows[] = {
        {"weapon 2 fires three shells of kind 2", t, 2, 0, "class37_spawn", 3, 7, 2},
        {"weapon 2 charged fires one shell a frame", t, 2, 3, "class37_spawn", 1, 5, 25},
        {"weapon 4 launches a guided shot of the tank", t, 4, 0, "class11_spawn", 1, 4, vehicle_tank_at(0)},
        {"weapon 8 teleports the vehicle", t, 8, 0, "tank_cleanup", 1, 1, 0},
        {"weapon 8 charged drops the bomb of tank 0", t, 8, 3, "class44_spawn", 1, 2, 0},
        {"weapon 9 fires three bolts", t, 9, 0, "class38_spawn", 3, 4, 25},
        {"weapon 9 charged fires one", t, 9, 3, "class38_spawn", 1, 4, 25},
        {"weapon 11 repairs with its sound", t, 11, 0, "sfx_play_auto", 1, 1, 0x3B},
        {"weapon 12 waits for its own pause", t, 12, 3, "class35_spawn", 0, -1, 0},
        {"weapon 13 cloaks with its sound", t, 13, 0, "sfx_play_auto", 1, 1, 0x37},
        {"weapon 14 launches its charge", t, 14, 0, "launch_with_sound", 1, 3, 25},
        {"weapon 15 lays a mine of kind 1", t, 15, 0, "class34_spawn", 1, 2, 1},
        {"weapon 16 raises barrier 5", t, 16, 0, "class41_spawn", 1, 0, 5},
        {"weapon 16 charged scatters barriers", t, 16, 3, "class40_spawn", 1, 6, 1},
        {"type 9's gun aims a shot of kind 7", 9, 1, 0, "weapon_fire", 1, 9, 7},
        {"type 10's gun spreads two shells", 10, 1, 0, "class37_spawn", 2, 5, 25},
        {"type 8's gun bursts after its own pause", 8, 1, 0, "class35_spawn", 1, 2, 0},
        {"type 8's gun turns its jet by bit 0", 8, 1, 1, "class35_spawn", 1, 2, 0x4000},
        {"type 8's gun turns its jet by bit 1", 8, 1, 2, "class35_spawn", 1, 2, 0xC000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DispatchWorld w;
        w.veh().set_u32(veh::kType, row.type);
        // WeaponWorld fills in the test type alone, so the row's own type needs its damage written
        // here.
        kiln::write32(w.rdram, vehicle_type_at(row.type) + vtype::kDamage, 25);
        w.fire(row.weapon, row.mode);
        const auto calls = w.creators.at(row.creator)->calls();
        EXPECT_EQ(calls.size(), row.calls);
        // A wrong count is reported and the loop goes on to the next row; skipping here also
        // avoids reading calls[0] when there was no call.
        if (calls.size() != row.calls || row.arg < 0) continue;
        const auto& c = calls[0];
        EXPECT_EQ(row.arg < 4 ? c.args[static_cast<size_t>(row.arg)] : c.stack_args[static_cast<size_t>(row.arg - 4)],
                  row.value);
    }
}

// A guided shot launched while the tank's camera follows the launching vehicle takes the camera:
// the camera follows the shot's record (a record with its class word, which the camera asks for its
// matrix) and hands it the shot's aim point as the attachment word.
TEST(VehicleWeapons, TheTanksCameraFollowsTheGuidedShotItsVehicleLaunches) {
    DispatchWorld w;
    const std::pair<uint32_t, TranslatedFunction*> real[] = {{kTankCameraRelease, tank_camera_release},
                                                             {kCameraMountNow, camera_mount_now},
                                                             {kCameraSetFollowed, camera_set_followed},
                                                             {kCameraSetAttachment, camera_set_attachment}};
    // These camera routines run for real, so the test can read their effect in the camera's
    // memory. The camera's update stays faked and is just counted.
    for (auto [vram, fn] : real) kiln::add_loaded_function(static_cast<int32_t>(vram), fn);
    auto& update = w.fake(kCameraUpdate, "camera_update");
    constexpr uint32_t kShot = 0x80300000;
    kiln::write32(w.rdram, kShot + obj::kClass, 11);
    w.creators.at("class11_spawn")->returns(kShot);
    const uint32_t tank = w.veh().tank();
    kiln::write32(w.rdram, tank + vtank::kFollowed, w.veh().object());
    for (uint32_t mode : {0u, 3u}) {
        SCOPED_TRACE(mode);
        w.fire(4, mode);
        const uint32_t camera = tank + vtank::kCamera;
        EXPECT_EQ(kiln::read32(w.rdram, camera + camera::kFollowed), kShot);
        EXPECT_EQ(kiln::read32(w.rdram, camera + camera::kAttachment), kShot + 0x28);
        // The launch took the camera over, so the tank is set back to following its vehicle, which
        // is the starting condition the charged mode needs too.
        kiln::write32(w.rdram, tank + vtank::kFollowed, w.veh().object());
    }
    EXPECT_GE(update.call_count(), 2u);
}

// The flame stream the flamethrower starts, made by the stream's own creation: it names the firing
// vehicle's pool record and serial (the vehicle record's first word and that record's), so that it
// can tell when the vehicle is gone and clear the vehicle's jets when it ends.
TEST(VehicleWeapons, AFlameStreamNamesThePoolRecordOfTheVehicleThatFiresIt) {
    // The plain WeaponWorld is used because DispatchWorld would fake the stream's creator, which
    // has to run here to fill in the owner fields.
    WeaponWorld w;
    const std::pair<uint32_t, TranslatedFunction*> real[] = {
        {kClass35Spawn, class35_spawn},        {kClass35FirstPuff, class35_first_puff},
        {kClass35PoolInit, class35_pool_init}, {kClass35LoadData, class35_load_data},
        {kPuffPoolTake, puff_pool_take},       {kPuffListInsert, puff_list_insert}};
    for (auto [vram, fn] : real) kiln::add_loaded_function(static_cast<int32_t>(vram), fn);
    w.fake(kRomDmaRead, "rom_dma_read");
    kiln::write32(w.rdram, kFrameCounter, 1000);
    // The last flame was 100 frames ago, well past the pause of 5 set below, so firing starts a
    // new stream.
    w.veh().set_s32(veh::kFlameStamp, 900);
    kiln::writef32(w.rdram, 0x80071AE0, 5.0f);  // a new burst after 5 frame steps
    w.fire(12);
    const uint32_t stream = w.veh().u32(veh::kFlames);
    // A zero here means no stream was made, and the reads below would then use a meaningless
    // address.
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(kiln::read32(w.rdram, stream + flame::kOwner), w.veh().object());
    EXPECT_EQ(kiln::read32(w.rdram, stream + flame::kOwnerSerial),
              kiln::read32(w.rdram, w.veh().object() + obj::kSerial));
}

TEST(VehicleWeapons, AFlameBurstContinuesWithinThePauseOfItsOwnWeapon) {
    struct Row {
        const char* name;
        uint32_t type, weapon;
        float new_burst, continued;  // this weapon's pauses; the other weapon's are 5 and 1000
        size_t renewed;
    };
    // Ten frames have passed in every row. That is under 50, so no new burst starts; it is within
    // 20, so the burst is renewed, but past 8, so the last row does neither.
    const Row rows[] = {
        {"type 8's gun", 8, 1, 50.0f, 20.0f, 1},
        {"the flamethrower", testing::kTestType, 12, 50.0f, 20.0f, 1},
        {"type 8's gun past its pause", 8, 1, 50.0f, 8.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DispatchWorld w;
        const bool gun = row.weapon == 1;
        kiln::writef32(w.rdram, gun ? 0x80071A54 : 0x80071AE0, row.new_burst);
        kiln::writef32(w.rdram, gun ? 0x80071A58 : 0x80071AE4, row.continued);
        // The other weapon gets pauses that would give a different result: 10 is past 5, so
        // reading the wrong pair would start a new burst and fail the test.
        kiln::writef32(w.rdram, gun ? 0x80071AE0 : 0x80071A54, 5.0f);
        kiln::writef32(w.rdram, gun ? 0x80071AE4 : 0x80071A58, 1000.0f);
        w.veh().set_u32(veh::kType, row.type);
        w.veh().set_u32(veh::kFlames, 0x80470000);  // a burst under way, ten frames since its last flame
        w.fire(row.weapon);
        EXPECT_EQ(w.creators.at("class35_spawn")->call_count(), 0u) << "no new burst";
        EXPECT_EQ(w.creators.at("record_init_from")->call_count(), row.renewed);
    }
}

TEST(VehicleWeapons, TheMuzzlePointTurnsTheOffsetWithTheHullAndTurretAndAddsTheExtraAngle) {
    constexpr uint32_t kOffset = 0x80480000, kOut = 0x80480010, kAngle = 0x80480020;
    auto muzzle = [&](std::array<float, 3> offset, uint16_t turret) {
        WeaponWorld w;
        kiln::writef32(w.rdram, 0x80072648, 1.0f);  // the rotation routine's 1.0 of the image
        // The step of 20 bytes is one row of four floats plus one column, which lands on the
        // diagonal of a 4 x 4 matrix.
        for (uint32_t i = 0; i < 4; ++i) kiln::writef32(w.rdram, 0x8007192C + 20 * i, 1.0f);  // identity template
        w.veh().set_u16(veh::kHeading, 0x1000);
        w.veh().set_u16(veh::kTurret, turret);
        w.veh().set_f32(veh::kX, 100.0f);
        w.veh().set_f32(veh::kY, 200.0f);
        w.veh().set_f32(veh::kZ, 5.0f);
        for (uint32_t i = 0; i < 3; ++i) kiln::writef32(w.rdram, kOffset + 4 * i, offset[i]);
        // The extra angle 0x0100 is added to the angle written out, 0x1000 + 0x3000 + 0x0100 =
        // 0x4100, but does not turn the offset.
        w.call(weapon_muzzle_point, {w.v, kOffset, 0x0100, kOut, kAngle});
        struct Out {
            std::array<float, 3> point;
            uint16_t angle;
        };
        // The results are copied out of emulated memory before this call's world is destroyed.
        return Out{{kiln::readf32(w.rdram, kOut), kiln::readf32(w.rdram, kOut + 4), kiln::readf32(w.rdram, kOut + 8)},
                   kiln::read16(w.rdram, kAngle)};
    };
    const auto centre = muzzle({0.0f, 0.0f, 0.0f}, 0x3000);
    EXPECT_EQ(centre.angle, 0x4100u) << "heading + turret + extra";
    // No offset: the vehicle's own point.
    EXPECT_EQ(centre.point, (std::array<float, 3>{100.0f, 200.0f, 5.0f}));
    // An offset of 4 to the side, 3 ahead and 2 up. Heading + turret = 0x4000, a quarter turn, takes the
    // side to -y and ahead to +x (heading h points along (sin h, cos h)). With the turret half a turn round the
    // point lies opposite the vehicle, the height unchanged.
    const auto front = muzzle({4.0f, 3.0f, 2.0f}, 0x3000);
    // The total angle is now 0x1000 + 0xB000 = 0xC000, which puts the point at (97, 204). Added to
    // the front point (103, 196) that gives twice the vehicle's position, 200 and 400. A tolerance
    // is used because the rotation goes through float sines and cosines.
    const auto back = muzzle({4.0f, 3.0f, 2.0f}, 0xB000);
    EXPECT_NEAR(front.point[0], 103.0f, 1e-3f);
    EXPECT_NEAR(front.point[1], 196.0f, 1e-3f);
    EXPECT_NEAR(front.point[2], 7.0f, 1e-3f);
    EXPECT_NEAR(back.point[2], 7.0f, 1e-3f);
    EXPECT_NEAR(front.point[0] + back.point[0], 200.0f, 1e-3f);
    EXPECT_NEAR(front.point[1] + back.point[1], 400.0f, 1e-3f);
}

}  // namespace
}  // namespace game
