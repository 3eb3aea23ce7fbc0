/*
 * These tests fire a bullet into a fake world, run its update and draw routines, and read the
 * outcome back from the pool records and from the calls the fakes recorded. The bullet's history
 * takes pool record 0 and the bullet itself record 1, so a free list whose head is 0 again shows
 * that the history came back. An update result of 1 means the bullet has ended, 0 that it flies
 * on. Each test scripts the contacts its sweep will report before running the update.
 */
#include "effects/bullet.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace bullet;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kVel = 0x80400010;
constexpr uint32_t kShooter = 0x80420000;
constexpr uint8_t kAreaByte = 2;

// The tuning values are chosen so that results can be compared exactly. The velocity (3, 4, 0)
// gives speed 5, and a wobble of 0 leaves the heading undisturbed.
struct BulletWorld : EffectsWorld {
    explicit BulletWorld(uint32_t free_records = 16) : EffectsWorld(free_records) {
        points(kP, {0.0f, 0.0f, 10.0f});
        points(kVel, {3.0f, 4.0f, 0.0f});
        // The start height of 10 lies below this limit of 50, so sweeps run at the bullet's own
        // height unless a test raises it.
        set_f(kHighSweep, 50.0f);
        set_f(kSweepHeight, 5.0f);
        set_f(kLeaveDivisor, 1.0f);
        set_f(kWobble, 0.0f);
        set_f(kWobbleDivisor, 1.0f);
        // Writes two neighbouring constants at once: 2.0 to kStopScale and 0.5 to kStopFraction,
        // which is the next word.
        points(kStopScale, {2.0f, 0.5f});
        kiln::write32(rdram, kReplyTemplate, impact::kPass);
        effects = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        inside = &fake(kAreaContainsPoint, "area_contains_point").returns(1);
    }
    // Returns record 1 whether or not the spawn succeeded, so the result means something only when
    // two records were free.
    uint32_t fire() {
        call(class38_spawn, {kP, kAreaByte, kVel, 0x1234, 20, 1, kShooter, 0x80236150});
        return pool_record(1);
    }
    kiln::testing::FakeFunction* effects;
    kiln::testing::FakeFunction* inside;
};

TEST(Bullet, ItNeedsTwoFreeRecordsAndKeepsNoneWithoutThem) {
    BulletWorld w(1);
    w.fire();
    EXPECT_EQ(w.free_head(), 0);
    // Record 0 is both the head and the tail of the free list, so the single record was taken and
    // given back, or never left.
    EXPECT_EQ(w.s16(pool_record(0) + obj::kNext), -1);
    BulletWorld two(2);
    const uint32_t r = two.fire();
    EXPECT_EQ(two.u32(r + obj::kClass), kClass);
    EXPECT_EQ(two.u32(r + kHistory), pool_record(0));
    EXPECT_EQ(two.f(r + kSpeed), 5.0f);
}

// Reflection about the normal (1, 0, 0) turns velocity (3, 4) into (-3, 4). The normal (0, 0, 1)
// has no part in the ground plane, so (3, 4) stays, yet the sound, the cleared ignore field and
// the step away from the contact still follow.
TEST(Bullet, ABounceOffAWallTurnsTheCrossingSpeedAroundAndAFloorChangesNothing) {
    struct Row {
        const char* name;
        float nx, ny, nz;
        float vx, vy;
    };
    for (const Row& row :
         {Row{"wall (1, 0, 0)", 1.0f, 0.0f, 0.0f, -3.0f, 4.0f}, Row{"top face", 0.0f, 0.0f, 1.0f, 3.0f, 4.0f}}) {
        BulletWorld w;
        // The object field of 0 marks a wall. The contact height of 99 differs from the bullet's
        // 10, so the last check of the loop would notice if it were copied.
        w.contacts({{0, 1.0f, 1.0f, 99.0f, row.nx, row.ny, row.nz}});
        const uint32_t r = w.fire();
        EXPECT_EQ(w.run(class38_update, r), 0u) << row.name;
        EXPECT_EQ(w.f(r + kVelocity), row.vx) << row.name;
        EXPECT_EQ(w.f(r + kVelocity + 4), row.vy) << row.name;
        // The shot started out ignoring kShooter; after a bounce the field is 0, so its own
        // shooter is no longer exempt.
        EXPECT_EQ(w.u32(r + kIgnore), 0u) << row.name;
        const uint32_t sound = w.sfx->calls()[0].args[0];
        // The bounce sound is one of four consecutive numbers, 0x19 to 0x1C, so only the range is
        // checked.
        EXPECT_GE(sound, kSoundBounce);
        EXPECT_LE(sound, kSoundBounce + 3);
        // It leaves the wall one unit along its new heading; its height stays.
        const float h = 1.0f;
        EXPECT_NEAR(std::hypot(w.f(r + kX) - 1.0f, w.f(r + kX + 4) - 1.0f), h, 1e-3f) << row.name;
        EXPECT_EQ(w.f(r + kX + 8), 10.0f);
    }
}

TEST(Bullet, ABulletWhoseSweepStartsInsideABoxEndsAndReturnsItsHistory) {
    BulletWorld w;
    // The trailing 7 is kStartedInside, which ends the bullet although the contact names no object
    // and would otherwise be a bounce.
    w.contacts({{0, 1.0f, 1.0f, 10.0f, 1.0f, 0.0f, 0.0f, 7}});
    const uint32_t r = w.fire();
    EXPECT_EQ(w.run(class38_update, r), 1u);
    EXPECT_EQ(w.free_head(), 0);
}

// The object's reply code decides: kStop ends the bullet with one effect, kVanish ends it with
// none, and kPass lets it fly on. Both endings play the stop sound and return the history.
TEST(Bullet, ObjectsStopItWithOrWithoutAnEffectOrLetItPass) {
    struct Row {
        uint32_t code, result;
        size_t effects;
    };
    for (const Row& row : {Row{impact::kStop, 1, 1}, Row{impact::kVanish, 1, 0}, Row{impact::kPass, 0, 0}}) {
        BulletWorld w;
        const uint32_t target = w.receiver(5);
        w.answer({row.code});
        w.contacts({{target, 2.0f, 0.0f, 10.0f}});
        const uint32_t r = w.fire();
        EXPECT_EQ(w.run(class38_update, r), row.result) << row.code;
        EXPECT_EQ(w.effects->call_count(), row.effects) << row.code;
        if (row.code != impact::kPass) {
            EXPECT_EQ(w.sfx->calls()[0].args[0], kSoundStop);
            EXPECT_EQ(w.free_head(), 0);
        }
        if (row.effects != 0) {
            // Halfway back from the contact point (2, 0) to the bullet (0, 0).
            EXPECT_EQ(w.effects->calls()[0].stack_args[0], kStopEffect);
            // The fourth argument is the effect's scale as float bits, here the 2.0 stored at
            // kStopScale.
            EXPECT_EQ(w.effects->calls()[0].args[3], kiln::f32_bits(2.0f));
        }
        if (row.code == impact::kPass) {
            // A full step from x = 0 at velocity 3, so the contact at x = 2 did not shorten the
            // move.
            EXPECT_EQ(w.f(r + kX), 3.0f);
        }
    }
}

// Height 80 is above the limit of 50, so both ends of the sweep are lowered to 5 while the stored
// height remains 80.
TEST(Bullet, AHighBulletSweepsAtTheSweepHeightButKeepsItsOwn) {
    BulletWorld w;
    auto& query = w.contacts({});
    w.set_f(kP + 8, 80.0f);
    const uint32_t r = w.fire();
    w.run(class38_update, r);
    EXPECT_EQ(w.f(query.calls()[0].args[0] + 8), 5.0f);
    EXPECT_EQ(w.f(query.calls()[0].args[1] + 8), 5.0f);
    EXPECT_EQ(w.f(r + kX + 8), 80.0f);
}

TEST(Bullet, ItsTrailHasASegmentPerHistoryEntryEachNarrowerThanTheNext) {
    BulletWorld w;
    w.contacts({});
    // This constant is a double, unlike its neighbours, hence the separate write.
    kiln::writef64(w.rdram, kNarrowing, 0.5);
    w.set_f(kNewestWidth, 8.0f);
    auto& segment = w.fake(kClass38TrailSegment, "class38_trail_segment").records_stack_args(1);
    const uint32_t r = w.fire();
    // Before the first update the history is empty, so a draw makes no segments.
    w.call(class38_draw, {r});
    EXPECT_EQ(segment.call_count(), 0u);
    // Each update adds one history entry, so three give three segments, with widths 8, 4 and 2 as
    // the factor 0.5 is applied once per step back in time.
    for (int i = 0; i < 3; ++i) w.run(class38_update, r);
    w.call(class38_draw, {r});
    ASSERT_EQ(segment.call_count(), 3u);
    std::vector<uint32_t> widths;
    for (const auto& c : segment.calls()) widths.push_back(c.args[3]);
    EXPECT_EQ(widths, (std::vector<uint32_t>{kiln::f32_bits(8.0f), kiln::f32_bits(4.0f), kiln::f32_bits(2.0f)}));
    // The newest segment joins the bullet to its last history entry.
    EXPECT_EQ(segment.calls()[0].args[0], r + kX);
    // An entry is two floats, 8 bytes, so the third and newest lies at offset 16 and the oldest at
    // 0.
    EXPECT_EQ(segment.calls()[0].args[1], pool_record(0) + 16);
    EXPECT_EQ(segment.calls()[2].args[1], pool_record(0));
}

TEST(Bullet, ATrailSegmentStretchesTheModelAlongItsPointsAtJitteredHeights) {
    BulletWorld w;
    auto& rect = w.fake(0x800AD088, "views_visible_mask_rect").records_stack_args(1).returns(3);
    // Length estimate: the larger difference plus 0 x the smaller one.
    w.points(kLengthFactors, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f});
    kiln::write32(w.rdram, kSegmentModelWord, 0x80480000);
    w.points(0x80490000, {0.0f, 0.0f});
    w.points(0x80490010, {10.0f, 0.0f});
    w.call(class38_trail_segment, {0x80490000, 0x80490010, kiln::f32_bits(5.0f), kiln::f32_bits(2.0f), kAreaByte});
    // The points differ by 10 in x and 0 in y, so the estimate is 10 + 0 x 0 = 10.
    EXPECT_EQ(rect.calls()[0].f12, 10.0f);
    EXPECT_EQ(rect.calls()[0].args[2], kiln::f32_bits(0.0f));
    ASSERT_EQ(w.in_views->call_count(), 1u);
    const auto c = w.in_views->calls()[0];
    EXPECT_EQ(c.args[0], 0x80480000u);
    // The last stack argument is the view mask 3 that the faked rectangle test returned.
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{1, 0, 3}));
    const uint32_t f = c.args[2];
    // Heights: (100000 mod 30) - 15 = -5 at P0, (100010 mod 30) - 15 = 5 at P1.
    EXPECT_EQ(w.f(f + 0x08), 2.0f);
    EXPECT_EQ(w.f(f + 0x14), 2.0f);
    // The height of 5 plus the offsets gives 0 at P0 and 10 at P1, so the segment rises by 10 over
    // an x difference of 10.
    EXPECT_EQ(w.f(f + 0x20), 10.0f);
    EXPECT_EQ(w.f(f + 0x24), 10.0f);
    EXPECT_EQ(w.f(f + 0x28), 0.0f);
    EXPECT_EQ(w.f(f + 0x34), 0.0f);
}

TEST(Bullet, ItEndsWhenOlderThan240Frames) {
    BulletWorld w;
    w.contacts({});
    const uint32_t r = w.fire();
    // The world's frame counter starts at 100, so 340 is age 240, still alive, and 341 is age 241,
    // the first that ends it.
    w.set_frame(340);
    EXPECT_EQ(w.run(class38_update, r), 0u);
    w.set_frame(341);
    EXPECT_EQ(w.run(class38_update, r), 1u);
    EXPECT_EQ(w.free_head(), 0);
}

}  // namespace
}  // namespace game
