/*
 * Exercises the missile's spawn, update and event routines in emulated memory, with the pad,
 * camera, laser, effect and area routines replaced by fakes. A test launches a record, arranges
 * the stick, contacts or area answer, runs the update, then reads the record's fields and the
 * calls the fakes recorded. An update result of 1 means the record has ended, 0 that it stays.
 */
#include "effects/missile.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace missile;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kStart = 0x80400000;
// Within this namespace the name hides missile::kPointA, the field offset 0x28, so code here that
// wants the offset must qualify it. The same holds for kPointB.
constexpr uint32_t kPointA = 0x80400010;
constexpr uint32_t kPointB = 0x80400020;
constexpr uint32_t kLauncher = 0x80420000;
constexpr uint32_t kPad = 0x80430000;
constexpr uint32_t kBlock = 0x80500000;
constexpr uint32_t kTank0 = 0x80235F00;
constexpr uint32_t kLaserMask = 0x10;
constexpr uint32_t kLaunchMask = 0x20;
constexpr uint8_t kAreaByte = 1;

// The defaults let a missile fly freely inside its area, so a test changes just the condition it
// examines.
struct MissileWorld : EffectsWorld {
    MissileWorld() {
        points(kStart, {0.0f, 0.0f, 10.0f});
        // The area entry is reached through a pointer: for area 1 it starts at kBlock + 4 + 32,
        // and its word at 0x1C becomes 1000.
        kiln::write32(rdram, 0x80219498, kBlock);
        kiln::write32(rdram, kBlock + 4 + 32 * kAreaByte + 0x1C, 1000);
        // Limits that never bind: the lowest elevation 0, the highest 0xFFFF.
        points(kClimb, {0.0f, -1000.0f, 0.0f, 0.0f});
        points(kDive, {0.0f, 0.0f, 0.0f, 0.0f, 65535.0f});
        set_f(kTopHeight, 1000.0f);
        set_f(kLowHeight, 1.0f);
        points(kTrailScale, {1.0f, 0.5f});
        // The two blast tables hold different numbers, so the value passed to the sound call tells
        // which one the update used.
        points(kHitBlast, {3.0f, 1.5f});
        points(kOutBlast, {4.0f, 2.0f});
        set_f(kPoweredSpeed, 2.0f);
        kiln::write32(rdram, kReplyTemplate, impact::kStop);
        kiln::write8(rdram, kTank0 + 0x0A, 0x02);
        kiln::write8(rdram, kTank0 + 0x0B, 0);
        kiln::write32(rdram, kTank0 + 0x16C, kLaserMask);
        kiln::write32(rdram, kTank0 + 0x170, kLaunchMask);
        // The fake returns the address of the block that stick() fills, so the update sees
        // whatever a test wrote last.
        pad = &fake(0x80098250, "input_read_player_merged").returns(kPad);
        resume = &fake(0x800A8E3C, "tank_camera_resume");
        laser = &fake(kWeaponFire, "weapon_fire").records_stack_args(6);
        effects = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        inside = &fake(kAreaContainsPoint, "area_contains_point").returns(1);
    }
    // Launches at speed 8 along heading 0x4000 with damage 40. The owner goes in through byte 0x0B
    // of the launcher record. A nonzero shots value makes the missile a powered-up one.
    uint32_t launch(uint32_t owner = 0, uint32_t guided = 1, uint32_t shots = 0) {
        kiln::write8(rdram, kLauncher + 0x0B, static_cast<uint8_t>(owner));
        const uint32_t r = call(class11_spawn, {kStart, kAreaByte, kiln::f32_bits(8.0f), 0x4000, kLauncher, 40, guided,
                                                kPointA, kPointB, 0x80440000, shots, 0});
        // The owner's vehicle has to point at its missile, which spawn leaves to the caller here.
        // A failed launch or one without an owner must not touch the vehicle.
        if (r != 0 && owner != kNoOwner) kiln::write32(rdram, kTank0 + 0x90, r);
        return r;
    }
    // The signed stick values are stored as raw bytes, so -1 becomes 0xFF. Each call replaces the
    // pressed and released masks too, and leaving them out clears them.
    void stick(int8_t x, int8_t y, uint32_t pressed = 0, uint32_t released = 0) {
        kiln::write8(rdram, kPad, static_cast<uint8_t>(x));
        kiln::write8(rdram, kPad + 1, static_cast<uint8_t>(y));
        kiln::write32(rdram, kPad + 8, pressed);
        kiln::write32(rdram, kPad + 12, released);
    }
    kiln::testing::FakeFunction* pad;
    kiln::testing::FakeFunction* resume;
    kiln::testing::FakeFunction* laser;
    kiln::testing::FakeFunction* effects;
    kiln::testing::FakeFunction* inside;
};

TEST(Missile, ALaunchSetsItsLifeFlagsAndSpeedByWhetherItIsPoweredUp) {
    MissileWorld w;
    const uint32_t plain = w.launch(0, 0, 0);
    EXPECT_EQ(w.s16(plain + kLife), 1000);
    EXPECT_EQ(kiln::read8(w.rdram, plain + kFlags), kFlying);
    EXPECT_EQ(w.f(plain + kSpeed), 8.0f);
    EXPECT_EQ(kiln::read16(w.rdram, plain + kElevation), 0x4000);
    const uint32_t powered = w.launch(0, 1, 3);
    EXPECT_EQ(w.s16(powered + kLife), 10000);
    EXPECT_EQ(kiln::read8(w.rdram, powered + kFlags), kFlying | kGuided | kPowered);
    // The powered speed value divides the launch speed: 8 / 2 = 4.
    EXPECT_EQ(w.f(powered + kSpeed), 4.0f);
    EXPECT_EQ(kiln::read8(w.rdram, powered + kShots), 3);
}

// Both passes end the missile; the cheat just keeps the counter from dropping, so life stays 1
// instead of reaching 0.
TEST(Missile, ALifeOf1EndsItAtOnceCheatOrNotAndGivesTheCameraBack) {
    for (bool forever : {false, true}) {
        MissileWorld w;
        const uint32_t r = w.launch();
        kiln::write16(w.rdram, r + kLife, 1);
        // Built inside the loop body, so a cheat set in one pass is gone before the next.
        std::optional<testing::ScopedCheat> cheat;
        if (forever) cheat.emplace(kCheatForever);
        EXPECT_EQ(w.run(class11_update, r), 1u);
        ASSERT_EQ(w.resume->call_count(), 1u);
        EXPECT_EQ(w.resume->calls()[0].args[0], kTank0);
        EXPECT_EQ(w.s16(r + kLife), forever ? 1 : 0);
    }
}

TEST(Missile, TheStickTurnsBanksAndPitchesItWhileGuided) {
    MissileWorld w;
    w.contacts({});
    const uint32_t r = w.launch();
    w.stick(10, 4);
    EXPECT_EQ(w.run(class11_update, r), 0u);
    // A stick x of 10 takes 100 off the heading and sets the bank to -100; a y of 4 adds 20 to the
    // elevation.
    EXPECT_EQ(kiln::read16(w.rdram, r + kHeading), 0x4000 - 100);
    EXPECT_EQ(w.s16(r + kBank), -100);
    EXPECT_EQ(kiln::read16(w.rdram, r + kElevation), 0x4000 + 20);
    EXPECT_EQ(w.effects->calls()[0].stack_args[0], kTrailEffect);
}

TEST(Missile, ReleasingTheLaunchButtonEndsGuidanceBeforeAnySteering) {
    MissileWorld w;
    w.contacts({});
    const uint32_t r = w.launch();
    // A large deflection comes in the same frame as the release, so an unchanged heading shows
    // that guidance was dropped first.
    w.stick(100, 100, 0, kLaunchMask);
    EXPECT_EQ(w.run(class11_update, r), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, r + kFlags) & kGuided, 0);
    EXPECT_EQ(kiln::read16(w.rdram, r + kHeading), 0x4000);
    EXPECT_EQ(w.s16(r + kBank), 0);
    EXPECT_EQ(w.resume->call_count(), 1u);
    // It flies on unguided: level along heading 0x4000 at speed 8.
    EXPECT_NEAR(w.f(r + kX), 8.0f, 1e-4f);
    // The pad count stays at 1 after a second update: an unguided missile no longer reads the pad.
    w.run(class11_update, r);
    EXPECT_EQ(w.pad->call_count(), 1u);
}

TEST(Missile, WithoutAnOwnerItFliesUnguidedAndHandsNoCameraBack) {
    MissileWorld w;
    w.contacts({});
    // Guidance is requested here, yet without an owner the pad is never read, so neither the stick
    // nor the laser button has an effect.
    const uint32_t r = w.launch(kNoOwner);
    ASSERT_NE(r, 0u);
    w.stick(10, 10, kLaserMask, 0);
    EXPECT_EQ(w.run(class11_update, r), 0u);
    EXPECT_EQ(w.pad->call_count(), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, r + kHeading), 0x4000);
    kiln::write16(w.rdram, r + kLife, 1);
    EXPECT_EQ(w.run(class11_update, r), 1u);
    EXPECT_EQ(w.resume->call_count(), 0u);
    EXPECT_EQ(w.laser->call_count(), 0u);
}

TEST(Missile, TheLaserFiresAlsoInTheFrameOfTheExplosionWhileShotsAreLeft) {
    struct Row {
        const char* name;
        uint32_t shots;
        bool cheat;
        size_t fired;
        uint32_t left;
    };
    for (const Row& row :
         {Row{"two shots", 2, false, 1, 1}, Row{"no shots", 0, false, 0, 0}, Row{"unlimited", 2, true, 1, 2}}) {
        MissileWorld w;
        // The contact at x = 5 lies within the first step of 8, so the missile explodes in this
        // update.
        w.contacts({{0, 5.0f, 0.0f, 10.0f}});
        const uint32_t r = w.launch(0, 1, 0);
        // The shots are written after an unpowered launch. That leaves kPowered clear, so the
        // missile still stops at the contact while the laser goes by the count.
        kiln::write8(w.rdram, r + kShots, static_cast<uint8_t>(row.shots));
        std::optional<testing::ScopedCheat> cheat;
        if (row.cheat) cheat.emplace(kCheatLaserShots);
        w.stick(0, 0, kLaserMask, 0);
        // A hit does not end the record at once: it stays with kFlying clear and a life of 45.
        EXPECT_EQ(w.run(class11_update, r), 0u) << row.name;
        EXPECT_EQ(w.s16(r + kLife), kLifeExploded) << row.name;
        EXPECT_EQ(kiln::read8(w.rdram, r + kFlags) & kFlying, 0) << row.name;
        ASSERT_EQ(w.laser->call_count(), row.fired) << row.name;
        EXPECT_EQ(kiln::read8(w.rdram, r + kShots), row.left) << row.name;
        // With no call recorded there is nothing at index 0 to inspect.
        if (row.fired == 0) continue;
        const auto c = w.laser->calls()[0];
        EXPECT_EQ(c.args[0], r + kX);
        EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{0, hidden_gun::kShot, 20, 0, 1, 7})) << row.name;
    }
}

// The outcome depends on the class of the object met and, for class 12, on its state byte at 0x3D:
// state 3 lets the missile through, state 7 stops it.
TEST(Missile, APoweredUpMissileFliesOnThroughTheListedClassesButStopsAtOthers) {
    struct Row {
        const char* name;
        uint32_t cls;
        uint8_t state;
        bool flies_on;
    };
    for (const Row& row : {Row{"class 10", 10, 0, true}, Row{"structure standing", 12, 3, true},
                           Row{"structure down", 12, 7, false}, Row{"vehicle", 4, 0, false}}) {
        MissileWorld w;
        const uint32_t target = w.receiver(5);
        kiln::write32(w.rdram, target + obj::kClass, row.cls);
        kiln::write8(w.rdram, target + 0x3D, row.state);
        // The receiver's class needs an event routine in the class table, because the missile asks
        // the object it met for a reply.
        kiln::write32(w.rdram, camera::kObjClassTable + 12 * row.cls + obj::kEvent, kFunc800D8758);
        w.answer({impact::kVanish});
        w.contacts({{target, 5.0f, 0.0f, 10.0f}, {target, 5.0f, 0.0f, 10.0f}});
        const uint32_t r = w.launch(0, 0, 3);
        for (int i = 0; i < 2; ++i) w.run(class11_update, r);
        EXPECT_EQ((kiln::read8(w.rdram, r + kFlags) & kFlying) != 0, row.flies_on) << row.name;
        // A powered missile moves 4 per update, so x = 0 after two updates shows that a frame with
        // a contact does not advance it, even when it flies on.
        EXPECT_EQ(w.f(r + kX), 0.0f) << row.name;
        // A silent explosion: no sound, no blast effect, only the trail.
        EXPECT_EQ(w.sfx->call_count(), 0u) << row.name;
    }
}

// Unlike a hit, both endings return 1 in the same update, with no exploded phase in between.
TEST(Missile, LeavingItsAreaOrReachingTheGroundEndsItWithABlast) {
    for (bool outside : {true, false}) {
        MissileWorld w;
        w.contacts({});
        w.inside->returns(outside ? 0 : 1);
        const uint32_t r = w.launch(0, 0, 0);
        if (!outside) {
            kiln::write16(w.rdram, r + kElevation, 0x8000);  // straight down from 5: below the ground
            // Height is the third float of the position. A step of 8 straight down from 5 ends at
            // -3.
            w.set_f(r + kX + 8, 5.0f);
        }
        w.set_f(kLowHeight, -100.0f);
        EXPECT_EQ(w.run(class11_update, r), 1u);
        ASSERT_EQ(w.sfx->call_count(), 1u);
        EXPECT_EQ(w.sfx->calls()[0].args[0], kSoundBlast);
        // 4.0 is the first value of kOutBlast; a hit would have given 3.0 from kHitBlast.
        EXPECT_EQ(w.sfx->calls()[0].args[3], kiln::f32_bits(4.0f));
        // The blast is looked for in the last call because trail effects go through the same
        // routine.
        EXPECT_EQ(w.effects->calls().back().stack_args[0], kBlastEffect);
        EXPECT_EQ(w.resume->call_count(), 1u);
    }
}

TEST(Missile, ItAnswersOnlyTheTransformRequest) {
    MissileWorld w;
    const uint32_t r = w.launch();
    const uint32_t transform = 0x80450000;
    // The marker 0xEE differs from the area byte 1, so it shows whether event 0 wrote to the
    // transform.
    kiln::write8(w.rdram, transform + 0x40, 0xEE);
    w.call(class11_event, {r, 0, 0, 0, transform});
    EXPECT_EQ(kiln::read8(w.rdram, transform + 0x40), 0xEE);
    w.call(class11_event, {r, 0, 1, 0, transform});
    EXPECT_EQ(kiln::read8(w.rdram, transform + 0x40), kAreaByte);
    // The translation row holds the position, its height second.
    EXPECT_EQ(w.f(transform + 0x34), 10.0f);
}

}  // namespace
}  // namespace game
