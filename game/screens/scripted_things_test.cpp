/*
 * Runs short byte scripts through the interpreters and checks what they leave in emulated memory
 * and which game routines they call. ThingsWorld prepares the memory, puts recording fakes in
 * place of the creators, weapons, effects and list walks, and loads a script into a free slot with
 * start(). Loading already runs the script up to its first wait, so a test can check what was
 * created right after start() and then step the interpreter by hand, one call per frame.
 * BorrowWorld adds placed class-28 and class-31 objects and an empty saved-position table.
 * Whatever a fake is to return or find during creation has to be set before start().
 */
#include "screens/scripted_things.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/object_pool.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace scripted;
using kiln::testing::FakeFunction;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kScripts = 0x80460000;  // one script every 256 bytes
constexpr uint32_t kVehicle = 0x80480000;
constexpr uint32_t kTank = 0x80482000;
// The companion, gun and smoke source are real pool records, numbers 30 to 32; the tests place
// their own objects from record 40 on to stay clear of them.
constexpr uint32_t kCompanion = kObjPool + kObjRecordSize * 30;
constexpr uint32_t kGun = kObjPool + kObjRecordSize * 31;
constexpr uint32_t kSmoke = kObjPool + kObjRecordSize * 32;
constexpr uint32_t kMarkers = 0x803A6FD8;
// An arbitrary handle, different from 0xFFFF, which marks a gun without a footprint.
constexpr uint32_t kFootprint = 77;
constexpr float kFactor = 0.75f;

uint32_t record(uint32_t i) { return kObjPool + kObjRecordSize * i; }

// A world for the scripts of the level's things: unit position divisors, a frame step of 1, recording
// fakes of every creator and routine the interpreters call, and object lists by class for the searches.
struct ThingsWorld : testing::GameWorld {
    ThingsWorld() {
        kiln::writef32(rdram, 0x80219488, 1.0f);
        // With all divisors at 1, a script's operand byte 10 comes out as 10.0, and the expected
        // values can be read straight from the script.
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, seq::kScalePosX + 4 * i, 1.0f);
        kiln::writef32(rdram, kVehicleFactor, kFactor);
        // A cursor of 0 marks a free slot, and start() looks for the first of these.
        for (uint32_t n = 0; n < sequence::kSlotCount; ++n) {
            script_slot(rdram, n).set_cursor(0);
            script_slot(rdram, n).set_flags(0);
        }
        // The record is copied during the call, because it lies in the caller's stack frame and is
        // gone afterwards. 44 bytes give the 11 words the tests compare.
        spawn = &fake(0x8008AE04, "class4_spawn").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t at = kiln::arg_u32(c, 0);
            spawn_record.clear();
            for (uint32_t o = 0; o < kSpawnRecordSize; o += 4) spawn_record.push_back(kiln::read32(r, at + o));
            // Read at the time of the call, so a test can set spawned to 0 and have the creation
            // fail.
            kiln::ret_u32(c, spawned);
        });
        fire_once = &fake(0x8008C5D8, "func_8008C5D8");
        action = &fake(0x8008E780, "player_action_update");
        destroy = &fake(0x8008B82C, "object_destroy_effects");
        kick = &fake(0x8008B6D0, "vehicle_release");
        companion = &stand_in("spawn_with_cell_entity").records_stack_args(3).returns(kCompanion);
        gun_spawn = &stand_in("class16_spawn").records_stack_args(3).does([this](uint8_t* r, RegisterContext* c) {
            // Keeps the first and third floats of the position while the pointer is still valid.
            gun_spawn_at = {kiln::readf32(r, kiln::arg_u32(c, 1)), kiln::readf32(r, kiln::arg_u32(c, 1) + 8)};
        });
        gun_spawn->returns(kGun);
        gun_damage = &stand_in("class16_hit_damage");
        projectile = &fake(0x800E2F9C, "tank_fire_projectile");
        // Four arguments in registers and nine on the stack, thirteen in all.
        footprint = &fake(0x800B1898, "cell_entity_create_oriented").records_stack_args(9).returns(kFootprint);
        footprint_free = &fake(0x800B22F8, "cell_entity_free");
        radial = &stand_in("radial_event_start").records_stack_args(2).returns(0x55);
        effect = &stand_in("effect_spawn").records_stack_args(2);
        notify2 = &fake(0x800A2C6C, "object_collide_notify_2").records_stack_args(2);
        move_cars = &fake(0x800EE8C0, "class1_move_cars");
        smoke = &fake(0x800F7BA4, "class59_spawn").does([this](uint8_t* r, RegisterContext* c) {
            smoke_at = {kiln::readf32(r, kiln::arg_u32(c, 0)), kiln::readf32(r, kiln::arg_u32(c, 0) + 8)};
            kiln::ret_u32(c, smoke_result);
        });
        // One fake stands for both walks: the class's list comes from listed, and the records
        // created since the last merge from fresh.
        for (uint32_t walk : {0x800A1A28u, 0x800A1A80u}) {
            fake(walk, walk == 0x800A1A28u ? "objpool_list_first" : "objpool_find_new_of_class")
                .does([this, walk](uint8_t*, RegisterContext* c) {
                    // A class no test has filled gets an empty list, and the walk then returns 0
                    // at once.
                    const auto& list = (walk == 0x800A1A28u ? listed : fresh)[kiln::arg_u32(c, 1)];
                    const uint32_t previous = kiln::arg_u32(c, 0);
                    uint32_t next = 0;
                    for (size_t i = 0; i < list.size(); ++i) {
                        // A previous object of 0 asks for the first entry, any other for the one
                        // after it; after the last entry 0 remains. The previous object is found
                        // by its value, so a record may stand only once in a list.
                        if (previous == 0 ? i == 0 : (i > 0 && list[i - 1] == previous)) next = list[i];
                    }
                    kiln::ret_u32(c, next);
                });
        }
        // The vehicle as its creator leaves it: alive, with its tank record and some ammunition.
        kiln::write32(rdram, kVehicle + kVehicleState, 1);
        // The vehicle points to a separate tank record, where the first test looks for the factor.
        kiln::write32(rdram, kVehicle + kVehicleTank, kTank);
        kiln::write32(rdram, kVehicle + kVehicleKind, 2);
        kiln::write8(rdram, kVehicle + kVehicleCreationByte, 6);
        kiln::write16(rdram, kVehicle + kVehicleCompanionValue, 0x99);
        kiln::write16(rdram, kVehicle + kVehicleAmmo, 3);
        // A lifting gun kind: 12 high, 4 to each side, 100 per frame.
        kiln::write8(rdram, kGun + kGunState, kDown);
        // Kind 1 selects the second 96-byte kind record, the one filled below.
        kiln::write8(rdram, kGun + kGunKind, 1);
        kiln::write16(rdram, kGun + kGunFootprint, 0xFFFF);
        kiln::writef32(rdram, kGunKinds + kGunKindSize + 0, 12.0f);
        kiln::write16(rdram, kGunKinds + kGunKindSize + 6, 4);
        kiln::write32(rdram, kGunKinds + kGunKindSize + 0x10, 100);
        // Places the gun at (10, 20, 30).
        for (uint32_t i = 0; i < 3; ++i) kiln::writef32(rdram, kGun + kGunPosition + 4 * i, 10.0f * (i + 1));
    }
    // Starts the script in the first free slot, as the loader does; that slot.
    ScriptSlot start(const Bytes& bytes) {
        // Each script of a world gets its own 256 bytes, so two can run side by side; a longer one
        // would run into the next.
        const uint32_t at = kScripts + 256 * started++;
        for (size_t i = 0; i < bytes.size(); ++i) kiln::write8(rdram, at + static_cast<uint32_t>(i), bytes[i]);
        // Has to be looked up before script_start, which fills the slot and would make the search
        // pass over it.
        uint32_t n = 0;
        while (n < sequence::kSlotCount && script_slot(rdram, n).cursor() != 0) ++n;
        call(script_start, {at});
        return script_slot(rdram, n);
    }
    void set_frame_counter(uint32_t frame) { kiln::write32(rdram, kFrameCounter, frame); }
    // Calls the interpreter for one slot directly, so only that script moves on. The call made
    // inside start() is not counted in n.
    void frames(TranslatedFunction* fn, const ScriptSlot& slot, int n) {
        for (int i = 0; i < n; ++i) call(fn, {slot.addr});
    }

    uint32_t started = 0;
    uint32_t spawned = kVehicle;
    uint32_t smoke_result = kSmoke;
    std::vector<uint32_t> spawn_record;
    std::vector<float> gun_spawn_at;
    std::vector<float> smoke_at;
    // Both are keyed by object class.
    std::map<uint32_t, std::vector<uint32_t>> listed, fresh;
    FakeFunction *spawn, *fire_once, *action, *destroy, *kick, *companion, *gun_spawn, *gun_damage, *projectile,
        *footprint, *footprint_free, *radial, *effect, *notify2, *move_cars, *smoke;
};

// Collects one argument from each recorded call, the second unless told otherwise, so that a
// single comparison checks both the number of calls and their order.
std::vector<uint32_t> firsts(const FakeFunction& f, size_t arg = 1) {
    std::vector<uint32_t> out;
    for (const auto& c : f.calls()) out.push_back(c.args[arg]);
    return out;
}

TEST(ScriptedVehicle, CreatedAfterItsTypeCommandWithWhatTheCommandsBeforeItPrepared) {
    ThingsWorld w;
    // The mask 0x55 is followed by one byte for each coordinate and two for the angle. The script
    // continues up to the wait of 3 within start(), so the vehicle is created with everything
    // prepared by then.
    const ScriptSlot slot = w.start({8,  12,                               // type 12: kind 2
                                     3,  0x55, 10, 20, 30, 0x12, 0x34,     // spawn at (10, 20, 30), 0x1234
                                     12, 0x05, 41, 3,  46, 38,   0,    7,  // flags 0x20C5, value 7
                                     10, 0,    10, 2,                      // continuous fire, both weapons
                                     39, 16,   3,                          // companion; effect 3 at the spawn
                                     1,  0,    3,  9,  1,  9,    6,    10, 7, 0});
    ASSERT_EQ(w.spawn->call_count(), 1u);
    // The fourth word packs the angle into its upper half and the tank number into its lowest
    // byte. The kind is the type less 10: type 12 gives 2.
    const std::vector<uint32_t> record = {
        kiln::f32_bits(10.0f), kiln::f32_bits(20.0f), kiln::f32_bits(30.0f), 0x12340001, 2, 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(w.spawn_record, record);  // +0xC angle, +0xE 0, +0xF tank 1; kind; 4
    EXPECT_EQ(slot.thing(), kVehicle);
    EXPECT_EQ(slot.type(), 12);
    EXPECT_EQ(kiln::readf32(w.rdram, kTank + kTankVehicleFactor), kFactor);
    // 5 in bits 0-5, 3 << 6 = 0xC0 from opcode 41 and the toggled 0x2000 add up to 0x20C5.
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleFlags), 0x20C5);
    EXPECT_EQ(w.u32(kVehicle + kVehicleValue38), 7u);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleAmmo), 3) << "ammunition only once the vehicle exists";
    EXPECT_EQ(w.u32(kVehicle + kVehicleSecondary), 0u);
    EXPECT_EQ(slot.flags(), kFirePrimary | kFireSecondary);
    // The companion: kind, position, creation byte, heading, tank record, value, 0; then the kick.
    ASSERT_EQ(w.companion->call_count(), 1u);
    const auto c = w.companion->calls()[0];
    EXPECT_EQ(c.args[0], 2u);
    EXPECT_EQ(c.args[1], kVehicle + kVehiclePosition);
    EXPECT_EQ(c.args[2], 6u);
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{kTank, 0x99, 0}));
    // The companion receives the low byte of the vehicle's flags 0x20C5.
    EXPECT_EQ(kiln::read8(w.rdram, kCompanion + 0x30), 0xC5);
    EXPECT_EQ(firsts(*w.kick, 0), (std::vector<uint32_t>{kVehicle}));
    // The effect ran before the vehicle existed, at the spawn position, with its descriptor.
    ASSERT_EQ(w.effect->call_count(), 1u);
    // Before creation the position can only be the one in the interpreter's own frame.
    EXPECT_NE(w.effect->calls()[0].args[0], kVehicle + kVehiclePosition);
    EXPECT_EQ(w.effect->calls()[0].stack_args, (std::vector<uint32_t>{0x80115868, 0}));
    // Both weapons fire from the first call on, every call, also while the script waits.
    EXPECT_EQ(w.action->call_count(), 2u);
    // The wait of 3 began in start(), so these two calls still wait. Two shots a call make 2 + 2 *
    // 2 = 6, and entries 4 and 5 are the last pair.
    w.frames(script_run_vehicle, slot, 2);
    EXPECT_EQ(w.action->call_count(), 6u);
    EXPECT_EQ(w.action->calls()[4].args[1], 0u);
    EXPECT_EQ(w.action->calls()[4].args[2], 0xFFFFFFFFu);
    EXPECT_EQ(w.action->calls()[5].args[1], 1u);
    w.frames(script_run_vehicle, slot, 1);
    // After the wait: fire once with weapon 2; b = 6 and opcode 10 with b = 7 do nothing.
    EXPECT_EQ(firsts(*w.fire_once), (std::vector<uint32_t>{2}));
    EXPECT_EQ(w.fire_once->calls()[0].args[0], kVehicle);
    EXPECT_EQ(slot.flags(), kFirePrimary | kFireSecondary);
    EXPECT_EQ(firsts(*w.destroy, 0), (std::vector<uint32_t>{kVehicle}));
    EXPECT_EQ(w.destroy->calls()[0].args[2], 0xFFu);
    // The script's final 0 is reached in the same call as the shot, so the slot is already free
    // again.
    EXPECT_EQ(slot.cursor(), 0u);
    EXPECT_EQ(slot.thing(), 0u);
}

TEST(ScriptedVehicle, WithoutAPositionItStartsAtTheOrigin) {
    ThingsWorld w;
    // The wait of 5 keeps the script alive past its first call; the vehicle is created without any
    // opcode 3.
    w.start({8, 10, 1, 0, 5, 0});
    const std::vector<uint32_t> record = {0, 0, 0, 0x00000001, 0, 4, 0, 0, 0, 0, 0};
    // Zero position and angle, tank 1 in the lowest byte of the fourth word, and kind 0 for type
    // 10.
    EXPECT_EQ(w.spawn_record, record);
}

TEST(ScriptedVehicle, ACreatorGivingNothingLeavesTheSlotWithoutAThing) {
    ThingsWorld w;
    // Must be set before start(), which already calls the creator.
    w.spawned = 0;
    const ScriptSlot slot = w.start({8, 11, 39, 10, 0, 1, 0, 1, 9, 0, 3, 0x01, 5, 16, 2, 0});
    EXPECT_EQ(slot.thing(), 0u);
    // The script goes on without a vehicle instead of being dropped.
    EXPECT_NE(slot.cursor(), 0u);
    w.frames(script_run_vehicle, slot, 1);
    // The counts cannot be negative, so a sum of 0 means that none of the three was called.
    EXPECT_EQ(w.fire_once->call_count() + w.action->call_count() + w.companion->call_count(), 0u);
    EXPECT_EQ(w.effect->call_count(), 0u);
    EXPECT_EQ(w.destroy->call_count(), 0u);
    EXPECT_EQ(slot.cursor(), 0u);
}

TEST(ScriptedVehicle, AVehicleGoneInPlayFreesItsSlotAndIsNotDestroyedAgain) {
    ThingsWorld w;
    const ScriptSlot slot = w.start({8, 12, 1, 0, 5, 0});
    // A state of 0 is how the interpreter learns that the vehicle is gone.
    kiln::write32(w.rdram, kVehicle + kVehicleState, 0);
    w.call(script_run_vehicle, {slot.addr});
    EXPECT_EQ(slot.cursor(), 0u);
    EXPECT_EQ(slot.thing(), 0u);
    // The slot is empty by now, so releasing it must find nothing left to destroy.
    w.call(script_release, {slot.addr});
    EXPECT_EQ(w.destroy->call_count(), 0u);
}

TEST(ScriptedVehicle, CommandsOnAnExistingVehicle) {
    ThingsWorld w;
    // The fake creator does not place the vehicle, so this position survives creation and is the
    // base of the later move.
    kiln::writef32(w.rdram, kVehicle + kVehiclePosition, 1.0f);
    kiln::write16(w.rdram, kVehicle + kVehicleHeading, 0x100);
    const ScriptSlot slot =
        w.start({8,  12,   1,  0,    1,  3,    0xD5, 2,    3, 4, 0x40, 0x00, 0x00, 0x22,  // moved, turned, second angle
                 12, 0x3F, 12, 0x02, 41, 0x1F, 41,   0x01,                                // fields replaced
                 46, 46,                                                                  // toggled twice
                 10, 0,    10, 5,    11, 0,    0});
    // Written between the two calls, since creation stores flags of its own. All ones let the test
    // see which bits the commands clear.
    kiln::write16(w.rdram, kVehicle + kVehicleFlags, 0xFFFF);
    w.call(script_run_vehicle, {slot.addr});
    EXPECT_EQ(kiln::readf32(w.rdram, kVehicle + kVehiclePrevious), 1.0f) << "copied before the commands";
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehiclePrevHeading), 0x100);
    // The move is relative: 1 + 2 = 3.
    EXPECT_EQ(kiln::readf32(w.rdram, kVehicle + kVehiclePosition), 3.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, kVehicle + kVehiclePosition + 8), 4.0f);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleHeading), 0x4000);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleSecond), 0x22);
    // Bits 0-5 become 2, which gives 0xFFC2, and bits 6-10 become 1, which gives 0xF842. The last
    // value of each field replaces the one before, and two toggles leave bit 0x2000 set.
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleFlags), 0xF842);  // 0xFFFF: bits 0-5 = 2, 6-10 = 1
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleAmmo), kFullAmmo);
    EXPECT_EQ(w.u32(kVehicle + kVehicleSecondary), 12u);
    // Ammunition is one halfword per weapon counted from 1, so weapon 12 lies at 2 * 11.
    EXPECT_EQ(kiln::read16(w.rdram, kVehicle + kVehicleAmmo + 2 * 11), kFullAmmo);
    EXPECT_EQ(slot.cursor(), 0u);
}

// In this table a descriptor of 0 stands for a number that starts no effect.
TEST(ScriptEffect, EachNumberStartsItsEffect) {
    struct Row {
        uint8_t k;
        uint32_t descriptor;
    };
    for (const Row& r : {Row{0, 0x80115444}, Row{1, 0x801150A4}, Row{2, 0x8011551C}, Row{5, 0x80115834}, Row{6, 0},
                         Row{7, 0x80114EB0}, Row{10, 0x80114EF8}, Row{11, 0}, Row{255, 0}}) {
        // A new world for each row starts the call counts at 0 again.
        ThingsWorld w;
        // script_effect is called here without the help of w.call, so the test has to provide the
        // caller's stack frame itself.
        kiln::StackFrame frame(w.ctx, 0x20);
        script_effect(w.rdram, w.ctx, 0x80470000, r.k);
        ASSERT_EQ(w.effect->call_count(), r.descriptor != 0 ? 1u : 0u) << int(r.k);
        EXPECT_EQ(w.radial->call_count(), r.k == 0 ? 1u : 0u) << int(r.k);
        EXPECT_EQ(w.notify2->call_count(), r.k == 1 ? 1u : 0u) << int(r.k);
        // Without an effect there is no recorded call to look at below.
        if (r.descriptor == 0) continue;
        const auto e = w.effect->calls()[0];
        EXPECT_EQ(e.args[0], 0x80470000u);
        EXPECT_EQ(e.args[3], kiln::f32_bits(1.0f));
        // For effect 0 the last argument is 0x55, the value the fake radial event returned, which
        // shows that the two are linked.
        EXPECT_EQ(e.stack_args, (std::vector<uint32_t>{r.descriptor, r.k == 0 ? 0x55u : 0u})) << int(r.k);
        if (r.k == 0) {
            EXPECT_EQ(w.radial->calls()[0].args[3], 100u);
            EXPECT_EQ(w.radial->calls()[0].stack_args, (std::vector<uint32_t>{2, 0}));
        }
        if (r.k == 1) {
            const auto n = w.notify2->calls()[0];
            EXPECT_EQ(n.args[2], 0xACu);
            EXPECT_EQ(n.args[3], 0x32u);
            EXPECT_EQ(n.stack_args, (std::vector<uint32_t>{0, 0xE49D0A}));
        }
    }
}

TEST(ScriptedGun, RisesFiresWhileUpLowersAndIsDamagedAtTheEnd) {
    ThingsWorld w;
    kiln::write8(w.rdram, kGun + kGunOwnerByte, 9);
    kiln::write16(w.rdram, kGun + kGunFootprintAngle, 0x300);
    kiln::write16(w.rdram, kGun + kGunHeading, 0x240);                                      // as its creator aimed it
    // Everything before the first wait runs in start(). The next call raises the gun, sets
    // continuous fire and tries one shot, then waits 6; opcode 18 lowers the gun, and the end
    // comes after a wait of 3.
    const ScriptSlot slot = w.start({8,  30, 3, 0x55, 10, 20, 30, 0x00, 0x40, 10, 1, 0, 1,  // the 10 is lost
                                     17, 10, 9, 1,    0,  6,  18, 1,    0,    3,  0});
    ASSERT_EQ(w.gun_spawn->call_count(), 1u);
    const auto made = w.gun_spawn->calls()[0];
    EXPECT_EQ(made.args[0], 0u);  // variant of type 30
    // The angle 0x0040 from the script reaches the creator, but the fake does not store it, so the
    // gun keeps the 0x240 written above.
    EXPECT_EQ(made.args[2], 0x40u);
    EXPECT_EQ(made.stack_args, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(w.gun_spawn_at, (std::vector<float>{10.0f, 30.0f}));
    EXPECT_EQ(slot.thing(), kGun);
    EXPECT_EQ(slot.flags(), 0) << "creation clears the flags the same call set";

    w.call(script_run_popup_gun, {slot.addr});  // raise: footprint entered; continuous fire on; fire once: not up
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunState), kRaising);
    ASSERT_EQ(w.footprint->call_count(), 1u);
    const auto f = w.footprint->calls()[0];
    EXPECT_EQ(f.args[0], kGun);
    EXPECT_EQ(f.args[1], 10u);
    EXPECT_EQ(f.args[2], 20u);
    EXPECT_EQ(f.args[3], 0u);
    // 4 to each side, a height range from the gun's own 30 to 30 + 12 = 42, then the footprint
    // angle and the owner byte set above.
    const std::vector<uint32_t> box = {
        static_cast<uint32_t>(-4), 4, static_cast<uint32_t>(-4), 4, 30, 42, 0x300, 0x1000, 9};
    EXPECT_EQ(f.stack_args, box);
    EXPECT_EQ(kiln::read16(w.rdram, kGun + kGunFootprint), kFootprint);
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunRaised), 100);
    EXPECT_EQ(w.projectile->call_count(), 0u);
    w.call(script_run_popup_gun, {slot.addr});
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunRaised), 200);
    w.call(script_run_popup_gun, {slot.addr});
    // 200 + 100 stops at 255, the most the byte can hold, and reaching it makes the gun count as
    // up.
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunRaised), 255);
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunState), kUp);
    EXPECT_EQ(w.projectile->call_count(), 0u) << "still raising when the fire was checked";
    w.call(script_run_popup_gun, {slot.addr});
    ASSERT_EQ(w.projectile->call_count(), 1u);
    const auto shot = w.projectile->calls()[0];
    EXPECT_EQ(shot.args[0], kGun);
    EXPECT_EQ(shot.args[1], kGun + kGunPosition);
    EXPECT_EQ(shot.args[2], 0x240u);
    EXPECT_EQ(shot.args[3], 9u);
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunShotByte), 100);
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunFiring), 1);
    // Set before the gun starts down, because the frame number is stored at that moment.
    w.set_frame_counter(321);
    w.frames(script_run_popup_gun, slot, 3);  // lowering from the sixth call: 155
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunState), kLowering);
    EXPECT_EQ(w.u32(kGun + kGunLowered), 321u);
    // 255 - 100, so lowering began in the last of these three calls.
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunRaised), 155);
    EXPECT_EQ(w.footprint_free->call_count(), 0u) << "kept while it moves";
    // The number of shots so far is kept, to show that the calls after it add none.
    const size_t shots = w.projectile->call_count();
    w.frames(script_run_popup_gun, slot, 2);  // 55, then down
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunState), kDown);
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunRaised), 0);
    // The footprint is freed only when the gun is fully down: 55 - 100 stops at 0.
    EXPECT_EQ(firsts(*w.footprint_free, 0), (std::vector<uint32_t>{kFootprint}));
    EXPECT_EQ(kiln::read16(w.rdram, kGun + kGunFootprint), 0xFFFF);
    EXPECT_EQ(w.projectile->call_count(), shots) << "no continuous fire unless up";
    // This call ends the wait of 3 that followed the lowering, and the script's end then damages
    // the gun.
    w.frames(script_run_popup_gun, slot, 1);
    ASSERT_EQ(w.gun_damage->call_count(), 1u);
    EXPECT_EQ(w.gun_damage->calls()[0].args[0], kGun);
    EXPECT_EQ(w.gun_damage->calls()[0].args[1], 10000u);
    EXPECT_EQ(slot.cursor(), 0u);
}

TEST(ScriptedGun, OnlyLiftingKindsRiseAndAGunWithoutFootprintFreesNone) {
    ThingsWorld w;
    // Kind 0 points to a kind record nobody filled, so it has no lifting height or speed.
    kiln::write8(w.rdram, kGun + kGunKind, 0);
    const ScriptSlot slot = w.start({8, 31, 1, 0, 1, 17, 3, 0x41, 0x05, 0x00, 0x20, 1, 0, 5, 0});
    EXPECT_EQ(w.gun_spawn->calls()[0].args[0], 1u);  // type 31's variant
    w.call(script_run_popup_gun, {slot.addr});
    EXPECT_EQ(kiln::read8(w.rdram, kGun + kGunState), kDown);
    EXPECT_EQ(kiln::read16(w.rdram, kGun + kGunHeading), 0x20) << "opcode 3 on a gun only turns it";
    // The command carried 5 for the first coordinate, yet the gun stays at 10.
    EXPECT_EQ(kiln::readf32(w.rdram, kGun + kGunPosition), 10.0f);
    EXPECT_EQ(w.footprint->call_count(), 0u);

    ThingsWorld v;
    // Starts halfway through a descent. The script just waits, so the movement has to come from
    // the interpreter's own work in each call: 40 - 100 stops at 0 and the gun is down.
    kiln::write8(v.rdram, kGun + kGunState, kLowering);
    kiln::write8(v.rdram, kGun + kGunRaised, 40);
    const ScriptSlot s = v.start({8, 30, 1, 0, 9, 0});
    v.call(script_run_popup_gun, {s.addr});
    EXPECT_EQ(kiln::read8(v.rdram, kGun + kGunState), kDown);
    EXPECT_EQ(v.footprint_free->call_count(), 0u);
}

TEST(ScriptedMarker, TakesAFreeMarkerFromTheOriginAndFreesItAtTheEnd) {
    ThingsWorld w;
    // Stale coordinates make the clearing visible: without it the first one would end at 99 + 1 +
    // 5 = 105.
    for (uint32_t k = 0; k < 4; ++k) kiln::writef32(w.rdram, kMarkers + 16 * k, 99.0f);
    kiln::write16(w.rdram, kMarkers + 0xE, 0x8000);  // marker 0 in use
    const ScriptSlot slot = w.start({8, 40, 3, 0x55, 1, 2, 3, 0x00, 0x10, 16, 2, 3, 0x01, 5, 1, 0, 1, 0});
    // Marker 0 is taken, so the next record is the first free one.
    const uint32_t marker = kMarkers + 16;
    EXPECT_EQ(slot.thing(), marker);
    EXPECT_EQ(kiln::read16(w.rdram, marker + 0xE), 0x8000);
    EXPECT_EQ(kiln::readf32(w.rdram, marker), 6.0f);  // 0 + 1 + 5
    EXPECT_EQ(kiln::readf32(w.rdram, marker + 4), 2.0f);
    EXPECT_EQ(kiln::read16(w.rdram, marker + 0xC), 0x10);
    ASSERT_EQ(w.effect->call_count(), 1u);
    // The effect gets the marker's own address as its position.
    EXPECT_EQ(w.effect->calls()[0].args[0], marker);
    w.call(script_run_marker, {slot.addr});
    // Free again: the in-use bit was the only one set.
    EXPECT_EQ(kiln::read16(w.rdram, marker + 0xE), 0);
    EXPECT_EQ(slot.cursor(), 0u);

    ThingsWorld full;
    // With no free marker the script still runs on, but its move and its effect have nothing to
    // act on.
    for (uint32_t k = 0; k < 4; ++k) kiln::write16(full.rdram, kMarkers + 16 * k + 0xE, 0x8000);
    const ScriptSlot none = full.start({8, 40, 3, 0x01, 5, 16, 2, 1, 0, 5, 0});
    EXPECT_EQ(none.thing(), 0u);
    EXPECT_EQ(full.effect->call_count(), 0u);
}

TEST(ScriptedSmoke, CreatedWithItsPendingSwitchAndParameterThenFinished) {
    ThingsWorld w;
    // The commands up to the wait prepare the source; those after it act on the one created.
    const ScriptSlot slot = w.start({8, 41, 3, 0x15, 5, 6, 7, 42, 0, 50, 30, 1, 0, 1, 3, 0x01, 1, 29, 42, 0, 9, 0});
    ASSERT_EQ(w.smoke->call_count(), 1u);
    EXPECT_EQ(w.smoke_at, (std::vector<float>{5.0f, 7.0f}));
    EXPECT_EQ(w.smoke->calls()[0].args[1], 0u);
    EXPECT_EQ(w.smoke->calls()[0].args[2], kiln::f32_bits(50.0f));
    // Written after the creator returned, from the opcode 30 that came before there was an object.
    EXPECT_EQ(kiln::read8(w.rdram, kSmoke + 0x20), 1);
    EXPECT_EQ(slot.thing(), kSmoke);
    w.call(script_run_class59, {slot.addr});
    EXPECT_EQ(kiln::readf32(w.rdram, kSmoke + 0xC), 1.0f) << "moved from where its creator put it (0)";
    EXPECT_EQ(kiln::read8(w.rdram, kSmoke + 0x20), 0);
    EXPECT_EQ(kiln::readf32(w.rdram, kSmoke + 0x1C), 9.0f);
    // The end marks the source at 0x21 instead of removing it.
    EXPECT_EQ(kiln::read8(w.rdram, kSmoke + 0x21), 1);
    EXPECT_EQ(slot.cursor(), 0u);

    ThingsWorld d;
    // A script without opcode 42 must pass this default on unchanged.
    kiln::writef32(d.rdram, kSmokeDefault, 2.5f);
    d.start({8, 41, 1, 0, 1, 0});
    EXPECT_EQ(d.smoke->calls()[0].args[2], kiln::f32_bits(2.5f));
    EXPECT_EQ(kiln::read8(d.rdram, kSmoke + 0x20), 0);
}

TEST(ScriptedTrain, TakesTheNearestTrainAndMovesItAlongItsTrack) {
    ThingsWorld w;
    kiln::writef32(w.rdram, kTrainSearchBest, 1e9f);
    const uint32_t a = record(40), b = record(41), c = record(42);
    // The second and third trains stand on the same spot, which creates the tie.
    const float at[3][2] = {{0.0f, 0.0f}, {100.0f, 100.0f}, {100.0f, 100.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        kiln::writef32(w.rdram, record(40 + i) + 0xC, at[i][0]);
        kiln::writef32(w.rdram, record(40 + i) + 0x10, at[i][1]);
        kiln::writef32(w.rdram, record(40 + i) + 0x2C, 50.0f);
    }
    w.listed[1] = {a, b};
    w.fresh[1] = {c};  // as near as b: the earlier one stays
    // Seen from (90, 95), the train at the origin has a squared distance of 17125 and the other
    // two 125 each. Search, reset and move all happen within start().
    const ScriptSlot slot = w.start({8, 32, 20, 0, 0, 90, 0, 0, 95, 19, 0, 0, 25, 0});
    EXPECT_EQ(kiln::readf32(w.rdram, b + 0x2C), 0.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, c + 0x2C), 50.0f);
    ASSERT_EQ(w.move_cars->call_count(), 1u);
    EXPECT_EQ(w.move_cars->calls()[0].args[0], b);
    // The reset comes before the move: 0 + 25, not the old 50 + 25.
    EXPECT_EQ(w.move_cars->calls()[0].args[1], kiln::f32_bits(25.0f));
    EXPECT_EQ(slot.cursor(), 0u);

    // Both lists are empty here, so the move is skipped.
    ThingsWorld none;
    kiln::writef32(none.rdram, kTrainSearchBest, 1e9f);
    none.start({8, 32, 20, 0, 0, 90, 0, 0, 95, 19, 0, 0, 25, 0});
    EXPECT_EQ(none.move_cars->call_count(), 0u);
}

// Places two class-28 objects, one near and one far, and a single class-31 object. The record
// numbers declared at the end are initialised before the constructor's body runs, so it can
// already use them.
struct BorrowWorld : ThingsWorld {
    BorrowWorld() {
        kiln::writef32(rdram, kClass28SearchBest, 1e9f);
        kiln::writef32(rdram, kClass31SearchBest, 1e9f);
        kiln::write8(rdram, sequence::kSavedPositionCount, 0);
        // The fractions are there to show that saving drops them.
        place(near28, 28, 0xC, 100.7f, 200.2f, 9.0f);
        place(record(51), 28, 0xC, 500.0f, 500.0f, 0.0f);
        place(near31, 31, 0x10, -30.5f, 40.0f, 1.0f);
        // A colour word with its upper bits in use, so that a full replacement can be told from a
        // change of the low six bits.
        kiln::write32(rdram, near28 + 0x40, 0x12345680);
    }
    // Writes the three floats at the class's own offset and adds the record to the list the search
    // walks.
    void place(uint32_t r, uint32_t c, uint32_t position, float x, float y, float z) {
        kiln::writef32(rdram, r + position, x);
        kiln::writef32(rdram, r + position + 4, y);
        kiln::writef32(rdram, r + position + 8, z);
        listed[c].push_back(r);
    }
    uint32_t near28 = record(50);
    uint32_t near31 = record(52);
};

TEST(ScriptedBorrow, Class28IsTakenMovedAndPutBackWithoutItsFraction) {
    BorrowWorld w;
    const ScriptSlot slot =
        w.start({8, 33, 3, 0x6A, 0, 90, 0, 190, 0, 5, 0x11, 0x11, 12, 0x07, 1, 0, 1, 3, 0x01, 10, 0});
    // From (90, 190) the near object's squared distance is about 219, the far one's 264,200.
    EXPECT_EQ(slot.thing(), w.near28);
    EXPECT_EQ(slot.index(), 0);
    EXPECT_EQ(kiln::read8(w.rdram, sequence::kSavedPositionCount), 1);
    EXPECT_EQ(w.s16(sequence::kSavedPositions), 100);
    EXPECT_EQ(w.s16(sequence::kSavedPositions + 2), 200);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0xC), 90.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0x14), 5.0f);
    EXPECT_EQ(kiln::read16(w.rdram, w.near28 + 0x18), 0x1111);
    // Nothing of the old 0x12345680 remains, because taking the object replaces the whole word.
    EXPECT_EQ(w.u32(w.near28 + 0x40), 7u);
    w.call(script_run_class28, {slot.addr});
    EXPECT_EQ(slot.cursor(), 0u);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0xC), 100.0f);
    // The object stood at 190 before this call, so 200 can only come from the saved entry.
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0x10), 200.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0x14), 5.0f) << "the height is not restored";
}

TEST(ScriptedBorrow, TheReleasePutsItBackAndTwoBorrowersEachRestoreTheirOwn) {
    BorrowWorld w;
    const ScriptSlot first = w.start({8, 33, 3, 0x2A, 0, 90, 0, 190, 0, 5, 1, 0, 9, 0});
    // The first script has already moved the object to (90, 190). That is still the nearest to
    // (80, 180), so both slots now hold the same object.
    const ScriptSlot second = w.start({8, 33, 3, 0x2A, 0, 80, 0, 180, 0, 5, 12, 0x3F, 1, 0, 5, 0});
    EXPECT_EQ(first.thing(), w.near28);
    EXPECT_EQ(second.thing(), w.near28);
    EXPECT_EQ(second.index(), 1);
    // Entries are 4 bytes, so this is entry 1. It holds where the first script had put the object,
    // not where the object stood originally.
    EXPECT_EQ(w.s16(sequence::kSavedPositions + 4), 90);
    w.call(script_release, {second.addr});
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0xC), 90.0f);
    w.call(script_release, {first.addr});
    // Releasing the first slot last brings back the original place; in the opposite order the
    // object would end at 90.
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0xC), 100.0f) << "the later end wins";
}

TEST(ScriptedBorrow, BorrowingsPastTheTableKeepNoSavedPosition) {
    BorrowWorld w;
    // 16 says the table is full, so the next borrowing finds no entry.
    kiln::write8(w.rdram, sequence::kSavedPositionCount, 16);
    const uint32_t past = sequence::kSavedPositions + 4 * 16;  // the operand register that follows the table
    // A recognisable pattern shows whether anything was written behind the last entry.
    kiln::write32(w.rdram, past, 0xA5A5A5A5);
    const ScriptSlot slot = w.start({8, 33, 3, 0x2A, 0, 90, 0, 190, 0, 5, 1, 0, 9, 0});
    EXPECT_EQ(slot.thing(), w.near28);
    EXPECT_EQ(w.u32(past), 0xA5A5A5A5u);
    EXPECT_EQ(kiln::read8(w.rdram, sequence::kSavedPositionCount), 16);
    w.call(script_release, {slot.addr});
    EXPECT_EQ(kiln::readf32(w.rdram, w.near28 + 0xC), 90.0f) << "nothing to put it back to";
}

TEST(ScriptedBorrow, TheIndexIsWrittenOverWhatAnEarlierScriptOfTheSlotLeft) {
    BorrowWorld w;
    // start() picks the first free slot, so these old flags belong to the slot the script will
    // get; the address check below confirms it.
    script_slot(w.rdram, 0).set_flags(0x0005);
    kiln::write8(w.rdram, sequence::kSavedPositionCount, 2);
    const ScriptSlot slot = w.start({8, 33, 3, 0x2A, 0, 90, 0, 190, 0, 5, 1, 0, 9, 0});
    EXPECT_EQ(slot.addr, script_slot(w.rdram, 0).addr);
    EXPECT_EQ(slot.index(), 2) << "5 | 2 would name entry 7";
}

TEST(ScriptedBorrow, Class31TakesItsSecondAngleFromTheOperandRegister) {
    BorrowWorld w;
    kiln::write16(w.rdram, seq::kSecond, 0x777);  // left by an earlier command
    const ScriptSlot slot =
        w.start({8, 34, 3, 0x55, 0xE2, 40, 2, 0x22, 0x22, 1, 0, 1, 3, 0xC0, 0x33, 0x33, 0x44, 0x44, 0});
    EXPECT_EQ(slot.thing(), w.near31);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near31 + 0x10), -30.0f);
    EXPECT_EQ(kiln::read16(w.rdram, w.near31 + 0x1C), 0x2222);
    EXPECT_EQ(kiln::read16(w.rdram, w.near31 + 0x1E), 0x777);
    // -30.5 loses its fraction towards zero, giving -30 and not -31.
    EXPECT_EQ(w.s16(sequence::kSavedPositions), -30);
    w.call(script_run_class31, {slot.addr});
    EXPECT_EQ(kiln::read16(w.rdram, w.near31 + 0x1C), 0x3333);
    // Now that the object is held and the command brings a second angle, the register's old 0x777
    // no longer matters.
    EXPECT_EQ(kiln::read16(w.rdram, w.near31 + 0x1E), 0x4444);
    EXPECT_EQ(kiln::readf32(w.rdram, w.near31 + 0x10), -30.0f) << "restored at the end";
    EXPECT_EQ(kiln::readf32(w.rdram, w.near31 + 0x14), 40.0f);

    BorrowWorld none;
    // With no objects listed the search fails; the slot stays empty and no entry of the table is
    // used up.
    none.listed.clear();
    const ScriptSlot empty = none.start({8, 34, 3, 0x15, 1, 2, 3, 1, 0, 9, 0});
    EXPECT_EQ(empty.thing(), 0u);
    EXPECT_EQ(kiln::read8(none.rdram, sequence::kSavedPositionCount), 0);
}

}  // namespace
}  // namespace game
