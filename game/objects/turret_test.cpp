/*
 * Runs the class-16 turret routines, and the class-41 deployment that later turns into a turret,
 * against a simulated memory image, with fakes answering for the routines around them. A world
 * object plants type records, two teams with tanks and empty object lists, and a test then adds
 * vehicles, spawns or hand-writes a turret record and calls one routine at a time. Results are
 * read back from the record's fields, from the result word and from the call logs and captured
 * stack arguments of the fakes. Control therefore passes from test to routine to fake, and the
 * shared state is the memory image plus the frame counter that tests set themselves. Vehicles must
 * exist before they can be tracked, and a log has to be cleared before calls from an earlier step
 * can be left out of a count.
 */
#include "objects/turret.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/host_cheats.hpp"
#include "testing/world_builders.hpp"

namespace game {
namespace {

using namespace turret;
using testing::kObjectRecord;

// Only this type gets a shot count per deployment in the fixture, which is what makes it rise and
// sink; the fixed type is ready to turn and fire as soon as it is spawned.
constexpr uint32_t kPopUp = 2;
constexpr uint32_t kFixedType = 5;
constexpr uint32_t kPosition = 0x80404000;
constexpr uint32_t kResult = 0x80410000;
constexpr uint32_t kBlock = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;
constexpr uint32_t kVehiclePool = kObjPool + kObjRecordSize * 20;
constexpr uint32_t kOtherPool = kObjPool + kObjRecordSize * 21;
constexpr uint32_t kSecondTurret = kObjPool + kObjRecordSize * 7;
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;
constexpr uint32_t kPlacedEntity = 30;
// Starting well past frame zero means the 10-frame retract wait has long run out for a turret that
// has not been lowered yet, so a first rise is not held back.
constexpr uint32_t kStart = 5000;
// The list heads are 16-bit pool indices, one for each class, hence the factor 2 times the class
// number; 0xFFFF marks the end of a list.
constexpr uint32_t kVehicleListHead = kObjClassListHeads + 2 * 4;
constexpr uint32_t kTurretListHead = kObjClassListHeads + 2 * 16;

// World shared by the tests here: the constructor leaves every fake in a neutral state (spot free,
// line of fire empty, random number 0), so a test changes just the answers it is about.
struct TurretWorld : testing::ObjectsWorld {
    TurretWorld() {
        // A pop-up type of two shots a deployment, rising 64 a frame, and a fixed type.
        for (uint32_t t : {kPopUp, kFixedType}) {
            const uint32_t r = type_at(t);
            kiln::write16(rdram, r + kTurnRate, 0x400);
            kiln::write32(rdram, r + kFireInterval, 4);
            kiln::write32(rdram, r + kDamage, 30);
            kiln::write32(rdram, r + kShotSpeed, 20);
            set_f(r + kShotScale, 1.0f);
            kiln::write32(rdram, r + kShotKind, 2);
            kiln::write32(rdram, r + kBodyModel, 100);
            kiln::write32(rdram, r + kTopModel, 101);
            set_f(r + kHeight, 40.0f);
            kiln::write32(rdram, r + kFootprint, 24);
            kiln::write32(rdram, r + kRetractWait, 10);
            kiln::write32(rdram, r + kRaiseSpeed, 64);
            // With heading 0 and the turret at x = 100, this x offset of 5 puts the muzzle at
            // world x 105, or at 95 when the side is mirrored.
            points(r + kMuzzle1, {5.0f, 10.0f, 20.0f});
            // An x of zero in the second muzzle means there is none, so a volley is a single shot
            // unless a test changes this value.
            points(r + kMuzzle2, {0.0f, 0.0f, 0.0f});
            kiln::write32(rdram, r + kStartHitPoints, 100);
            kiln::write32(rdram, r + kKillMessage, 77);
        }
        kiln::write32(rdram, type_at(kPopUp) + kShotsPerDeploy, 2);
        for (uint32_t t = 0; t < 2; ++t) {
            testing::plant_team(rdram, t);
            testing::plant_tank(rdram, t, t);
            // A factor of 1 leaves the type's damage of 30 and shot speed of 20 unscaled, so tests
            // can compare with the plain numbers.
            set_f(tank_at(t) + tank::kStrengthFactor, 1.0f);
            // Gives each tank its own colour bytes: tank 0 has 0x10, 0x11, 0x12 and tank 1 has
            // 0x20, 0x21, 0x22, so a colour seen in a call identifies the owner.
            for (uint32_t i = 0; i < 3; ++i)
                kiln::write8(rdram, tank_at(t) + tank::kColour + i, static_cast<uint8_t>(0x10 * (t + 1) + i));
        }
        kiln::write32(rdram, 0x8023A060, 5000);            // draw distance
        set_f(0x80075C78, 1.0f), set_f(0x80075C7C, 1e9f);  // idle search: factor, start distance
        set_f(0x80075C80, 1.0f), set_f(0x80075C84, 1e9f);  // tracking search
        // Turrets stand at (100, 200), and heading 0 looks along increasing y: a vehicle at (100,
        // 1200) is 1000 straight ahead and one at (100, -800) is 1000 straight behind.
        points(kPosition, {100.0f, 200.0f, 0.0f});
        set_frame(kStart);
        place = &fake(0x800B1898, "cell_entity_place").records_stack_args(9).returns(kPlacedEntity);
        freed = &fake(0x800B22F8, "cell_entity_free");
        fake(0x800B205C, "cell_entity_probe").returns(29);
        touching = &fake(0x800B3748, "cell_collide_query").returns(0);
        fake(0x800B02D4, "area_contains_point").returns(1);
        sfx = &fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        line = &fake(0x800B49E0, "cell_segment_query").records_stack_args(3).returns(0);
        fake(0x80096250, "object_recently_hit").returns(1);
        // Zero lets an idle or tracking turret run its target search and adds nothing to the shot
        // count; tests that need the current target kept return 1 instead.
        random = &fake(0x8009D914, "random_u32").returns(0);
        shots = &stand_in("class37_spawn").records_stack_args(8);
        // Calls that other turret routines make to the damage routine are logged and still carried
        // out by the real code, so hit points change as they would in the game.
        stand_in("class16_hit_damage").does(class16_hit_damage);
        // Both lists have to be ended before any vehicle is added, because adding one copies the
        // present head into the new record's link.
        kiln::write16(rdram, kVehicleListHead, 0xFFFF);
        kiln::write16(rdram, kTurretListHead, 0xFFFF);
    }
    // A vehicle of tank `tank` in area 3 at the given point, first on the class-4 list.
    uint32_t vehicle(uint32_t pool, uint32_t slot, float x, float y, uint32_t tank_index) {
        const uint32_t v = testing::plant_vehicle(rdram, slot, x, y, 3, tank_index, 0xFFFF);
        // The vehicle record and its pool record point at each other: word 0 of the vehicle leads
        // to the pool record, and word 0xC of the pool record leads back. Code that holds one of
        // them can reach the other.
        kiln::write32(rdram, v, pool);
        // The slot number keeps serials distinct, so two vehicles in one world cannot be taken for
        // the same target.
        kiln::write32(rdram, pool + obj::kSerial, 4000 + slot);
        kiln::write32(rdram, pool + 0xC, v);
        kiln::writef32(rdram, v + 0x150, x);
        kiln::writef32(rdram, v + 0x154, y);
        // Pushes onto the front of the list. The old head must be read into the link before the
        // next line overwrites it, or the vehicles added earlier would drop off the list.
        kiln::write16(rdram, pool + obj::kNext, kiln::read16(rdram, kVehicleListHead));
        kiln::write16(rdram, kVehicleListHead, static_cast<uint16_t>((pool - kObjPool) / kObjRecordSize));
        return v;
    }
    // Passes area 3, the same area the vehicles are planted in. The owner is a team number: 0 by
    // default, while 127 makes a turret without an owner.
    uint32_t spawn(uint32_t type, uint32_t heading = 0, uint32_t owner = 0) {
        const uint32_t t = call(class16_spawn, {type, kPosition, heading, 0, 3, owner, 0});
        // Serial and class are filled in by hand, and only for a record that was really made; a
        // failed spawn returns 0, and writing through it would hit unrelated memory.
        if (t != 0) {
            kiln::write32(rdram, t + obj::kSerial, 3000);
            kiln::write32(rdram, t + obj::kClass, kClass);
        }
        return t;
    }
    // Clears the result word before the call, so a 1 read afterwards must come from this update
    // and means that the object asks to be removed.
    uint32_t update(uint32_t record = kObjectRecord) {
        kiln::write32(rdram, kResult, 0);
        call(class16_update, {record, kResult});
        return u32(kResult);
    }
    uint8_t byte(uint32_t field, uint32_t record = kObjectRecord) const { return kiln::read8(rdram, record + field); }
    uint16_t half(uint32_t field, uint32_t record = kObjectRecord) const { return kiln::read16(rdram, record + field); }
    // Puts the turret straight into tracking without a search. The serial is fetched through the
    // vehicle's first word, so the vehicle has to come from `vehicle()`; the copied serial must
    // equal the pool record's for the target to count as the same object.
    void track(uint32_t vehicle_record) {
        kiln::write8(rdram, kObjectRecord + kAim, kTracking);
        kiln::write32(rdram, kObjectRecord + kTarget, vehicle_record);
        kiln::write32(rdram, kObjectRecord + kTargetSerial, u32(u32(vehicle_record) + obj::kSerial));
    }

    // Handles to fakes set up by the constructor, kept so that a test can read their logs or
    // change an answer halfway through.
    kiln::testing::FakeFunction* place;
    kiln::testing::FakeFunction* freed;
    kiln::testing::FakeFunction* touching;
    kiln::testing::FakeFunction* sfx;
    kiln::testing::FakeFunction* line;
    kiln::testing::FakeFunction* random;
    kiln::testing::FakeFunction* shots;
};

TEST(Turret, APopUpTurretRisesFiresItsShotsSinksAndWaitsBeforeRisingAgain) {
    TurretWorld w;
    w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);  // an enemy straight ahead (heading 0)
    ASSERT_EQ(w.spawn(kPopUp), kObjectRecord);
    EXPECT_EQ(w.byte(kDeploy), kRetracted);
    EXPECT_EQ(w.half(kEntity), kNoEntityIndex) << "a retracted turret holds no cell entity";
    EXPECT_EQ(w.place->call_count(), 0u);
    // Holds each deploy state once per change, starting with the state after the spawn, so the
    // whole cycle can be compared as one sequence however many frames each state lasts.
    std::vector<uint8_t> deploys = {w.byte(kDeploy)};
    std::vector<uint32_t> rise_frames;
    uint32_t lowered_at = 0;
    // Twenty frames reach into the second rise but must end before it completes, since a further
    // kRaised would lengthen the sequence compared below.
    for (uint32_t f = 1; f <= 20; ++f) {
        w.set_frame(kStart + f);
        EXPECT_EQ(w.update(), 0u) << f;
        const uint8_t d = w.byte(kDeploy);
        if (d != deploys.back()) {
            deploys.push_back(d);
            if (d == kRising) rise_frames.push_back(f);
            // This is an absolute frame number while the rise frames count from kStart, which is
            // why kStart is added when the two are compared.
            if (d == kLowering) lowered_at = kStart + f;
        }
    }
    // Idle finds the target on frame 1 and rises (lowered long ago); 64 a frame reaches 255 on the
    // fourth step; shots 2 + 0 - 1 = 1: one volley, then down in four frames and a wait of more than
    // 10 frames from the lowering before it rises again.
    EXPECT_EQ(deploys, (std::vector<uint8_t>{kRetracted, kRising, kRaised, kLowering, kRetracted, kRising}));
    ASSERT_EQ(rise_frames.size(), 2u);
    EXPECT_EQ(rise_frames[0], 1u) << "the search that finds the target lets it rise at once";
    EXPECT_EQ(kStart + rise_frames[1], lowered_at + 11) << "waits until more than type +0x34 frames have passed";
    EXPECT_EQ(w.shots->call_count(), 1u) << "one shot per deployment of 1 shot";
    // One entity is placed per rise and one is freed per completed lowering. The second rise is
    // still under way at the end, so two placements stand against a single release.
    ASSERT_EQ(w.place->call_count(), 2u);
    EXPECT_EQ(w.place->calls()[0].stack_args[7], 0x1000u) << "kind bits of a risen turret";
    ASSERT_EQ(w.freed->call_count(), 1u);
    EXPECT_EQ(w.freed->calls()[0].args[0], kPlacedEntity) << "the lowered turret gives its entity back";
    EXPECT_EQ(w.sfx->calls()[0].args[0], 23u) << "the rise is heard";
}

TEST(Turret, TheTraverseLimitHoldsTheTurretAndZeroLetsItTurnRound) {
    struct Case {
        const char* name;
        uint16_t limit;
        uint16_t heading;
    };
    // The target straight behind: both ways are 0x8000, so the turret turns the negative way. Past the
    // limit it is set back by the folded difference, which the angle routine folds as 0xFFFF - h: from
    // 0xDC00 the difference is 0x23FF, so it stops at 0xDFFF.
    for (const Case& c : {Case{"unlimited", 0, 0x8000}, Case{"limit 0x2000", 0x2000, 0xDFFF}}) {
        TurretWorld w;
        // The limit is an angle to either side of the spawn heading. For 0x2000 the ninth step of
        // 0x400 reaches 0xDC00, which is 0x3FF too far by the folded difference 0x23FF, and 0xDC00
        // + 0x3FF gives 0xDFFF.
        kiln::write16(w.rdram, type_at(kFixedType) + kTraverse, c.limit);
        const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, -800.0f, 1);
        w.spawn(kFixedType);
        w.random->returns(1);  // no new search: the target is kept
        w.track(v);
        // Half a turn takes 0x8000 / 0x400 = 32 steps, so 40 updates are enough for the unlimited
        // turret to arrive and fire. The frame counter stands still meanwhile: turning advances
        // with each update call.
        for (int f = 0; f < 40; ++f) w.update();
        EXPECT_EQ(w.half(kHeading), c.heading) << c.name;
        // Held at its limit, the turret still faces far away from the target, so no shot may leave
        // it.
        EXPECT_EQ(w.shots->call_count() > 0, c.limit == 0) << c.name;
    }
}

TEST(Turret, ASecondMuzzleOfZeroXFiresOneShotAndTheFirstAlternatesSides) {
    struct Case {
        const char* name;
        float second_x;
        uint32_t per_volley;
    };
    // Minus zero has a nonzero bit pattern but compares equal to zero as a float. The case fails
    // if the muzzle check looks at the raw word instead of the number.
    for (const Case& c : {Case{"0.0", 0.0f, 1}, Case{"-0.0", -0.0f, 1}, Case{"5.0", 5.0f, 2}}) {
        TurretWorld w;
        w.set_f(type_at(kFixedType) + kMuzzle2, c.second_x);
        const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
        w.spawn(kFixedType);
        w.track(v);
        // A clear line with 16 frames left on the countdown lets the fire routine shoot without
        // testing the segment, so these volleys depend on the muzzles alone.
        kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 16);
        kiln::write8(w.rdram, kObjectRecord + kLineClear, 1);
        for (int volley = 0; volley < 2; ++volley) w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
        ASSERT_EQ(w.shots->call_count(), 2 * c.per_volley) << c.name;
        EXPECT_EQ(w.line->call_count(), 0u) << "a clear line is trusted for 16 frames";
        // The fixed type starts with a shot count of 0, and the count drops once per volley, not
        // once per shot: the two-muzzle case also ends at 0xFE after two volleys.
        EXPECT_EQ(w.byte(kShotsLeft), 0xFEu) << "0 wraps to 255, then 254";
        // Firing leaves the turret's record address in the vehicle it aims at.
        EXPECT_EQ(w.u32(v + 0xB0), kObjectRecord);
    }
    // The world points of the first muzzle of two volleys: x + 5, then x - 5 (the heading is 0).
    TurretWorld w;
    const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
    w.spawn(kFixedType);
    w.track(v);
    kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 16);
    kiln::write8(w.rdram, kObjectRecord + kLineClear, 1);
    std::vector<float> xs;
    // The log would keep only the address of the shot's position. The floats are read during the
    // call because the memory behind that address can be reused by the next volley.
    w.shots->does([&xs](uint8_t* r, RegisterContext* c) { xs.push_back(kiln::readf32(r, kiln::arg_u32(c, 0))); });
    for (int volley = 0; volley < 2; ++volley) w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    EXPECT_EQ(xs, (std::vector<float>{105.0f, 95.0f}));
}

TEST(Turret, AShotKeepsOnlyTheLowByteOfTheScaledDamage) {
    TurretWorld w;
    // Tank 0 owns the turret because `spawn` defaults to owner 0, so it is this tank's factor that
    // scales the shot.
    w.set_f(tank_at(0) + tank::kStrengthFactor, 10.0f);
    const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
    w.spawn(kFixedType);
    w.track(v);
    kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 16);
    kiln::write8(w.rdram, kObjectRecord + kLineClear, 1);
    w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    ASSERT_EQ(w.shots->call_count(), 1u);
    // 300 is 0x12C, so the byte that reaches the shot is 0x2C, or 44. The speed is passed as float
    // bits and keeps its full value of 200.
    EXPECT_EQ(w.shots->calls()[0].stack_args[1], 300u & 0xFF) << "30 x 10 = 300";
    EXPECT_EQ(std::bit_cast<float>(w.shots->calls()[0].stack_args[7]), 200.0f) << "speed 20 x 10";
}

TEST(Turret, TheConversionBoundsAreReadFromTheImage) {
    // Bounds other than the image's 2^31 show where each conversion reads its own: a value at or above its
    // bound B converts as (value - B) with bit 31 set.
    TurretWorld w;
    w.set_f(0x80075C6C, 16.0f);
    w.set_f(0x80075C70, 8.0f);
    // A nonzero x brings the second muzzle into play; without it the second conversion, with its
    // own bound, would not run.
    w.set_f(type_at(kFixedType) + kMuzzle2, 5.0f);
    const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
    w.spawn(kFixedType);
    w.track(v);
    kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 16);
    kiln::write8(w.rdram, kObjectRecord + kLineClear, 1);
    w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    ASSERT_EQ(w.shots->call_count(), 2u);
    // 30 is at or above 16, so it converts to 14 with bit 31 set. The low byte drops that bit and
    // leaves 14; the second muzzle gives 30 - 8 = 22 in the same way.
    EXPECT_EQ(w.shots->calls()[0].stack_args[1], 30u - 16) << "damage 30, bound 16";
    EXPECT_EQ(w.shots->calls()[1].stack_args[1], 30u - 8) << "the second muzzle's bound 8";
    // The turn step: rate 0x400 x frame step 1 x factor 1 = 1024, less the bound 1000: 24 a frame.
    TurretWorld t;
    t.set_f(0x80075C88, 1000.0f);
    // The target lies far more than one step away, so the turret takes its full step and the
    // change in heading shows the step size itself.
    const uint32_t target = t.vehicle(kVehiclePool, 0, 1100.0f, 0.0f, 1);  // a quarter turn away
    t.spawn(kFixedType);
    t.random->returns(1);
    t.track(target);
    const uint16_t before = t.half(kHeading);
    t.update();
    // The cast keeps the difference within 16 bits, as headings wrap at 0x10000; bit 31 from the
    // conversion falls away there too.
    EXPECT_EQ(static_cast<uint16_t>(t.half(kHeading) - before), 24u);
}

TEST(Turret, ABlockedLineOfFireStopsFiringUntilItIsTestedAgain) {
    TurretWorld w;
    const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
    // Stands at y = 700, between the turret at 200 and the target at 1200, and is the object the
    // faked segment query reports first.
    w.vehicle(kOtherPool, 1, 100.0f, 700.0f, 1);
    w.spawn(kFixedType);
    w.track(v);
    // The segment meets the vehicle in front of the target.
    w.line->returns(1).does([](uint8_t* r, RegisterContext* c) {
        kiln::write32(r, kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x18), kOtherPool);
    });
    // The countdown is still 0 after the spawn, so this call has to test the line. The blocked
    // result is then remembered for 16 frames together with a cleared line flag.
    w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    EXPECT_EQ(w.shots->call_count(), 0u);
    EXPECT_EQ(w.byte(kLineClear), 0u);
    EXPECT_EQ(w.byte(kLineCountdown), 16u);
    EXPECT_EQ(w.line->calls()[0].stack_args[1], kObjectRecord) << "the turret itself is ignored";
    w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    EXPECT_EQ(w.line->call_count(), 1u) << "blocked less than 16 frames ago: no new test";
    // Zeroing the countdown by hand makes the remembered result expire at once, without running
    // updates that could also turn the turret or change its target.
    kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 0);
    w.line->does([](uint8_t* r, RegisterContext* c) {
        kiln::write32(r, kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x18), kVehiclePool);
    });
    w.call(class16_fire, {kObjectRecord, kPosition, 0, 3});
    EXPECT_EQ(w.byte(kLineClear), 1u) << "the first thing met is the target";
    EXPECT_EQ(w.shots->call_count(), 1u);
}

TEST(Turret, WithCheat20HitsKeepTheHitPointsButTheKillerIsCreditedAndABlastStillWrecks) {
    TurretWorld w;
    auto& score = w.stand_in("tank_score_add");
    w.spawn(kFixedType);
    // The query is installed through a free function and not through the world, so it stays in
    // force until it is replaced. It answers 1 for slot 20 and 0 for other slots.
    set_cheat_value_query([](uint32_t slot) { return slot == 20 ? 1u : 0u; });
    w.call(class16_hit_damage, {kObjectRecord, 10000, 0});
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 100u);
    EXPECT_EQ(score.call_count(), 0u) << "no attacker, no message";
    // Damage of 10000 would be fatal against 100 hit points, so the other team's tank is credited
    // even though the cheat leaves the hit points where they are.
    w.call(class16_hit_damage, {kObjectRecord, 10000, tank_at(1)});
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 100u);
    ASSERT_EQ(score.call_count(), 1u);
    EXPECT_EQ(score.calls()[0].args[1], 77u) << "the type's kill message as points";
    w.call(class16_hit_damage, {kObjectRecord, 10000, tank_at(0)});
    set_cheat_value_query(nullptr);
    EXPECT_EQ(score.call_count(), 1u) << "a kill by the owner's own team posts nothing";
    auto& debris = w.stand_in("class64_spawn_random_3").records_stack_args(5);
    w.points(kBlock, {100.0f, 100.0f});
    // This word of the block is the blast's damage. 100 - 500 leaves -400: hit points are not held
    // at zero, and the check has to read the word as signed.
    kiln::write32(w.rdram, kBlock + 0x0C, 500);
    kiln::write32(w.rdram, kBlock + 0x10, 127);
    w.call(class16_event, {kObjectRecord, kSender, 3, kBlock, kAnswer});
    EXPECT_EQ(static_cast<int32_t>(w.u32(kObjectRecord + kHitPoints)), -400);
    ASSERT_EQ(debris.call_count(), 1u);
    EXPECT_EQ(debris.calls()[0].stack_args[2], 0x10u) << "the owner's red";
    EXPECT_EQ(w.byte(kFlags) & kFlagWrecked, kFlagWrecked);
    // Emptying the log here means the two debris counts below cover just the second event and the
    // removal, not the wreck's own burst.
    w.fakes.clear_log();
    w.call(class16_event, {kObjectRecord, kSender, 3, kBlock, kAnswer});
    EXPECT_EQ(w.calls_of("class64_spawn_random_3").size(), 0u) << "a wrecked turret takes no more events";
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.calls_of("class64_spawn_random").size(), 0u) << "no second debris on removal";
}

TEST(Turret, ASenderWithoutAnAnswerWordIsAnsweredWithoutAWrite) {
    struct Row {
        const char* name;
        uint32_t code, sender_class;
        size_t hits;  // hit-damage calls
    };
    const Row rows[] = {
        {"a vehicle runs into it", 0, 4, 0},
        {"a shell hits it", 0, 11, 1},
        {"an area query finds it", 4, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TurretWorld w;
        w.spawn(kPopUp, 0, 127);
        // Replaces the damage routine with a plain fake, so a hit is counted without changing the
        // turret and a row tests nothing but the way the event is handled.
        auto& hit = w.fake(0x800E4530, "class16_hit_damage");
        kiln::write32(w.rdram, kSender + obj::kClass, row.sender_class);
        // The first byte of the block names the area being searched. It is set to the turret's own
        // area so that the query in the last row is not turned away for being elsewhere.
        kiln::write8(w.rdram, kBlock, kiln::read8(w.rdram, kObjectRecord + kArea));
        w.call(class16_event, {kObjectRecord, kSender, row.code, kBlock, 0});  // N64 address 0: no answer
        EXPECT_EQ(hit.call_count(), row.hits);
    }
}

TEST(Turret, ARetractedTurretIgnoresBlastsAndAnOwnerlessOneTakesPlainDamage) {
    TurretWorld w;
    w.spawn(kPopUp, 0, 127);
    kiln::write32(w.rdram, kBlock + 0x0C, 500);
    // In the code 5 event further down, the word at this offset chooses between area damage (0)
    // and capture (1), so it is reset to 0 before that call.
    kiln::write32(w.rdram, kBlock + 0x10, 1);
    w.call(class16_event, {kObjectRecord, kSender, 3, kBlock, kAnswer});
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 100u) << "raise level 0";
    auto& score = w.stand_in("tank_score_add");
    // A direct hit takes effect even at raise level 0, unlike the blast above: 100 - 30 x 1 = 70.
    // The turret survives, so no score is posted.
    w.call(class16_hit_damage, {kObjectRecord, 30, tank_at(1)});
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 70u) << "no owner: factor 1";
    EXPECT_EQ(score.call_count(), 0u);
    // 500 would be far more than the 70 hit points left. That the ramp is not even asked shows the
    // raise level is checked before any damage is worked out.
    auto& ramp = w.fake(0x800EC72C, "ramp_value").returns(500);
    kiln::write32(w.rdram, kBlock + 0x10, 0);
    w.call(class16_event, {kObjectRecord, kSender, 5, kBlock, kAnswer});
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 70u) << "area damage passes a retracted turret by";
    EXPECT_EQ(ramp.call_count(), 0u);
    w.spawn(kFixedType, 0, 127);
    w.stand_in("views_visible_mask").returns(1);
    auto& lists = w.stand_in("model_build_view_lists").records_stack_args(3);
    w.call(class16_draw, {kObjectRecord});
    // Body and top are drawn by separate calls, and both need a colour. With no owner the three
    // colour bytes are 0 and the alpha is 0xFF, which makes the word 0x000000FF.
    ASSERT_EQ(lists.call_count(), 2u);
    EXPECT_EQ(w.u32(lists.calls()[0].stack_args[2] + 4), 0xFFu) << "no owner: black at full alpha";
}

TEST(Turret, CaptureGivesTheTurretToTheTakerOrConfusesItAndSkipsTheTakersOwnTeam) {
    struct Case {
        const char* name;
        uint32_t taker;
        uint32_t gives_in;
        uint8_t owner, aim;
        size_t smoke;
    };
    // The turret belongs to team 0 and starts out tracking. The own-team row must therefore leave
    // owner and aim as they were, while the other two differ only in the random answer.
    const Case cases[] = {
        {"own team", 0, 1, 0, kTracking, 0},
        {"gives in", 1, 1, 1, kIdle, 3},
        {"resists", 1, 0, 0, kConfused, 0},
    };
    for (const Case& c : cases) {
        TurretWorld w;
        const uint32_t v = w.vehicle(kVehiclePool, 0, 100.0f, 1200.0f, 1);
        w.spawn(kPopUp);
        w.track(v);
        auto& group = w.stand_in("class47_spawn_group");
        auto& smoke = w.stand_in("class60_spawn");
        auto& message = w.stand_in("post_message_with_sfx");
        // The fake's return value decides whether the turret gives in, and the 40 it stores
        // through the fifth argument is the number of frames a resisting turret stays confused:
        // 5000 + 40 = 5040.
        w.fake(0x80096294, "random_scatter").returns(c.gives_in).does([](uint8_t* r, RegisterContext* ctx) {
            kiln::write32(r, kiln::read32(r, static_cast<uint32_t>(ctx->r29) + 0x10), 40);
        });
        w.points(kBlock, {100.0f, 300.0f});
        kiln::write32(w.rdram, kBlock + 0x08, 90000);
        kiln::write32(w.rdram, kBlock + 0x0C, c.taker);
        kiln::write32(w.rdram, kBlock + 0x10, 1);
        w.call(class16_event, {kObjectRecord, kSender, 5, kBlock, kAnswer});
        EXPECT_EQ(w.byte(kOwner), c.owner) << c.name;
        EXPECT_EQ(w.byte(kAim), c.aim) << c.name;
        EXPECT_EQ(smoke.call_count(), c.smoke) << c.name;
        // The group effect accompanies any attempt by another team, successful or not, while the
        // three smoke puffs need a successful one.
        EXPECT_EQ(group.call_count(), c.taker == 0 ? 0u : 1u) << c.name << ": no smoke or sound for the own team";
        // Changing sides and being confused both drop the old target, so neither outcome may leave
        // a stale record address behind.
        if (c.taker != 0) {
            EXPECT_EQ(w.u32(kObjectRecord + kTarget), 0u) << c.name;
        }
        if (c.aim == kConfused) {
            EXPECT_EQ(w.u32(kObjectRecord + kConfusedUntil), kStart + 40) << c.name;
        }
        if (c.smoke != 0) {
            EXPECT_EQ(message.calls()[0].args[0], tank_at(1)) << c.name;
        }
    }
}

TEST(Turret, AConfusedPopUpTurretRisesWithoutWaiting) {
    TurretWorld w;
    w.spawn(kPopUp);
    kiln::write8(w.rdram, kObjectRecord + kAim, kConfused);
    kiln::write32(w.rdram, kObjectRecord + kConfusedUntil, kStart + 100);
    // An ordinary turret would have to wait more than 10 frames after this. A rise in the very
    // next update shows that confusion skips the wait.
    kiln::write32(w.rdram, kObjectRecord + kLoweredAt, kStart);  // lowered this very frame
    w.update();
    EXPECT_EQ(w.byte(kDeploy), kRising);
    // One update at 3 x 0x400 gives 0xC00.
    EXPECT_EQ(w.half(kHeading), 0xC00u) << "spinning at three times the turn rate";
}

TEST(Turret, TheOptionWord10StopsTheWholeUpdate) {
    TurretWorld w;
    w.spawn(kFixedType);
    kiln::write8(w.rdram, kObjectRecord + kLineCountdown, 5);
    kiln::write32(w.rdram, kGameModeSetting, 10);
    // The spawn may have used the random routine already, so the log is emptied to count the
    // update's calls alone.
    w.fakes.clear_log();
    w.update();
    // The countdown stays at 5, which shows that the update ends before any of its timers run, not
    // merely before the search.
    EXPECT_EQ(w.byte(kLineCountdown), 5u);
    EXPECT_EQ(w.random->call_count(), 0u);
}

TEST(Turret, AType1TurretSearchesAThirdOfTheRange) {
    // Range 5000^2 = 25e6; the vehicle at 4000 (16e6) is inside it but outside a third of it.
    for (uint32_t type : {1u, kFixedType}) {
        TurretWorld w;
        // The fixture fills in types 2 and 5 only. Type 1 needs starting hit points of its own, or
        // the turret would count as destroyed before it searched.
        kiln::write32(w.rdram, type_at(1) + kStartHitPoints, 100);
        w.vehicle(kVehiclePool, 0, 100.0f, 4200.0f, 1);
        w.spawn(type);
        w.update();
        // A third of 25e6 is about 8.3e6, which 16e6 exceeds, so the type 1 turret stays idle. The
        // fixed type uses the full range and starts tracking the same vehicle.
        EXPECT_EQ(w.byte(kAim), type == 1 ? kIdle : kTracking) << type;
    }
}

TEST(Turret, AReleasedCellEntityIsFreedOnceAndTheTurretGoes) {
    TurretWorld w;
    // Two turrets on the class-16 list: the first (retracted) holds nothing, the second entity 40.
    kiln::write16(w.rdram, kTurretListHead, 6);
    kiln::write16(w.rdram, kObjectRecord + obj::kNext, 7);
    kiln::write16(w.rdram, kSecondTurret + obj::kNext, 0xFFFF);
    kiln::write16(w.rdram, kObjectRecord + kEntity, kNoEntityIndex);
    kiln::write16(w.rdram, kSecondTurret + kEntity, 40);
    // Positive hit points leave the kRemove aim as the reason for the removal checked below.
    kiln::write32(w.rdram, kSecondTurret + kHitPoints, 50);
    EXPECT_EQ(w.call(turret_cell_release), 1u);
    ASSERT_EQ(w.freed->call_count(), 1u);
    EXPECT_EQ(w.freed->calls()[0].args[0], 40u);
    EXPECT_EQ(w.byte(kAim, kSecondTurret), kRemove);
    EXPECT_EQ(w.update(kSecondTurret), 1u);
    EXPECT_EQ(w.freed->call_count(), 1u) << "the removal finds nothing left to free";
    EXPECT_EQ(w.call(turret_cell_release), 0u) << "no turret holds an entity";
}

TEST(Turret, MountedTurretsAreKilledOrRecognisedOnlyOnTheirOwnParent) {
    TurretWorld w;
    constexpr uint32_t kParentRecord = kObjPool + kObjRecordSize * 12;
    kiln::write32(w.rdram, kObjectRecord + obj::kSerial, 3000);
    kiln::write32(w.rdram, kObjectRecord + obj::kClass, kClass);
    kiln::write32(w.rdram, kObjectRecord + kParent, kParentRecord);
    kiln::write32(w.rdram, kObjectRecord + kHitPoints, 50);
    EXPECT_EQ(w.call(record_is_class16_child, {kObjectRecord, kParentRecord}), 1u);
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 50u) << "asking does not kill";
    // The caller's record must match the stored parent. A mismatch returns 0 and leaves the
    // turret's hit points alone.
    EXPECT_EQ(w.call(class16_kill_mounted, {kObjectRecord, kSender}), 0u);
    EXPECT_EQ(w.call(class16_kill_mounted, {kObjectRecord, kParentRecord}), 1u);
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 0u);
    EXPECT_EQ(w.call(class16_kill_mounted, {0, kParentRecord}), 0u) << "an empty attachment slot";
    kiln::write32(w.rdram, kParentRecord + obj::kSerial, 0);
    EXPECT_EQ(w.update(), 1u) << "a freed parent removes the turret";
}

struct DeployWorld : TurretWorld {
    DeployWorld() {
        set_f(0x80075E6C, 5.0f);
        set_f(0x80075E70, 10.0f);
        set_f(0x80075E74, 16.0f);   // fade: 16 frames
        set_f(0x80075E78, 255.0f);  // to alpha 255
        set_f(0x80075E80, 16.0f);   // growth: 16 frames
        set_f(0x80075E84, 1.0f);
        // The three stack arguments kept here are the area, the team and a zero, in the order the
        // turret spawn takes them.
        spawn16 = &stand_in("class16_spawn").records_stack_args(3);
        lists = &stand_in("model_build_view_lists").records_stack_args(4);
        stand_in("views_visible_mask").returns(0x3);
        scale = &fake(0x8009F824, "mtx4_scale");
    }
    kiln::testing::FakeFunction* spawn16;
    kiln::testing::FakeFunction* lists;
    kiln::testing::FakeFunction* scale;
};

TEST(TurretDeployment, ItGrowsFor16FramesFadesFrom17AndBecomesATurretAt33) {
    DeployWorld w;
    // A deployment returns 1 for success, whereas a type 1 request returns the address of the
    // turret made on the spot.
    EXPECT_EQ(w.call(class41_spawn, {kFixedType, kPosition, 0x1234, 3, 1}), 1u);
    ASSERT_EQ(w.place->call_count(), 1u);
    // The box is passed as signed integers, so a bottom of -5 shows up as a large unsigned word in
    // the log.
    EXPECT_EQ(w.place->calls()[0].stack_args[4], static_cast<uint32_t>(-5)) << "bottom 0 - 5";
    EXPECT_EQ(w.place->calls()[0].stack_args[5], 40u) << "top 0 + 40";
    struct Step {
        uint32_t age;
        uint32_t alpha;
        size_t scaled;
    };
    // Chosen around the change at 16. The fade gives (17 - 16) / 16 x 255 = 15.9, cut to 15, and
    // at age 24 half of 255, cut to 127. At age 16 the last scaling by 16 / 16 = 1 still happens;
    // from 17 on the model is drawn unscaled.
    for (const Step& s : {Step{16, 0, 1}, Step{17, 15, 0}, Step{24, 127, 0}}) {
        w.set_frame(kStart + s.age);
        w.fakes.clear_log();
        w.call(class41_draw, {kObjectRecord});
        const auto lists = w.calls_of("model_build_view_lists");
        ASSERT_EQ(lists.size(), 2u) << s.age << ": body and top";
        const uint32_t prefix = lists[0].stack_args[2];
        EXPECT_EQ(w.u32(prefix + 4), 0x40404000u | s.alpha) << s.age;
        EXPECT_EQ(w.u32(prefix + 8), 0xFC167E04u) << s.age;
        EXPECT_EQ(lists[0].stack_args[3], 2u) << s.age;
        EXPECT_EQ(w.calls_of("mtx4_scale").size(), s.scaled) << s.age;
        if (s.scaled != 0) {
            EXPECT_EQ(std::bit_cast<float>(w.scale->calls()[0].args[2]), 1.0f) << "full height";
        }
    }
    // The two updates straddle the end: age 32 keeps the deployment, and 33 is the first age past
    // both 16-frame phases.
    w.set_frame(kStart + 32);
    kiln::write32(w.rdram, kResult, 0);
    w.call(class41_update, {kObjectRecord, kResult});
    EXPECT_EQ(w.u32(kResult), 0u) << "age 32";
    EXPECT_EQ(w.spawn16->call_count(), 0u);
    w.set_frame(kStart + 33);
    w.call(class41_update, {kObjectRecord, kResult});
    EXPECT_EQ(w.u32(kResult), 1u);
    ASSERT_EQ(w.spawn16->call_count(), 1u);
    const auto made = w.spawn16->calls()[0];
    EXPECT_EQ(made.args[0], kFixedType);
    // The turret spawn receives the address of the position inside the deployment's own record, so
    // that record must stay intact until the call returns.
    EXPECT_EQ(made.args[1], kObjectRecord + kDeployX);
    EXPECT_EQ(made.args[2], 0x1234u);
    EXPECT_EQ(made.stack_args, (std::vector<uint32_t>{3, 1, 0}));
    EXPECT_EQ(w.freed->calls()[0].args[0], kPlacedEntity);
}

TEST(TurretDeployment, ATakenSpotMakesNothingType1IsATurretAtOnceAndAFullTableReservesNothing) {
    DeployWorld w;
    // The spot is tested before an object is allocated; a taken one returns 0 and uses no pool
    // record.
    w.touching->returns(1);
    EXPECT_EQ(w.call(class41_spawn, {kFixedType, kPosition, 0, 3, 1}), 0u);
    EXPECT_EQ(w.alloc->call_count(), 0u);
    w.touching->returns(0);
    w.spawn16->returns(0x80600000);
    EXPECT_EQ(w.call(class41_spawn, {1, kPosition, 0x40, 3, 1}), 0x80600000u);
    EXPECT_EQ(w.spawn16->calls()[0].stack_args, (std::vector<uint32_t>{3, 1, 0}));
    // 0xFFFF means that no cell entity could be reserved. The deployment goes ahead anyway and has
    // to remember that there is nothing to free.
    w.place->returns(0xFFFF);
    EXPECT_EQ(w.call(class41_spawn, {kFixedType, kPosition, 0, 3, 1}), 1u);
    w.set_frame(kStart + 40);
    // Makes the final turret spawn fail, to show that the deployment still reports itself finished
    // and does not try again on later frames.
    w.spawn16->returns(0);
    kiln::write32(w.rdram, kResult, 0);
    w.call(class41_update, {kObjectRecord, kResult});
    EXPECT_EQ(w.freed->call_count(), 0u) << "nothing reserved, nothing freed";
    EXPECT_EQ(w.u32(kResult), 1u) << "a turret that cannot be made ends the deployment all the same";
}

}  // namespace
}  // namespace game
