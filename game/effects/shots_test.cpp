/*
 * Exercises the shot's spawn, update and draw routines against emulated memory. ShotWorld writes
 * the tuning values, puts fakes in place of the effect spawn and the area test, and returns the
 * address of each new record. A test then alters the record, the tables or the contacts that the
 * segment query will report, runs updates, and checks the result (1 once the shot is over), the
 * record's fields and the calls the fakes logged. The draw tests check which models are queued
 * instead. Tests that loop over cases build a new world for each, so no call log carries over.
 */
#include "effects/shots.hpp"

#include <cmath>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "effects/effect_spawn.hpp"
#include "effects/effects_test_world.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace shot;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kVel = 0x80400010;
constexpr uint32_t kAcc = 0x80400020;
constexpr uint32_t kShooter = 0x80420000;
constexpr uint32_t kTankRecord = 0x80236150;
constexpr uint8_t kAreaByte = 2;
constexpr uint32_t kTrailDescriptor = 0x80401000;
constexpr uint32_t kImpactDescriptor = 0x80401100;

struct ShotWorld : EffectsWorld {
    ShotWorld() {
        // A shot lasts until age 100, and the threshold of 50 for the fixed sweep height of 5 lies
        // above the default start height of 10. Only the test that raises the start to 80 crosses
        // it.
        set_f(kAgeLimit, 100.0f);
        set_f(kHighSweep, 50.0f);
        set_f(kSweepHeight, 5.0f);
        kiln::write32(rdram, kReplyTemplate, impact::kStop);
        for (uint32_t k = 0; k < 3; ++k) {
            kiln::write32(rdram, kImpactKinds + 4 * k, kImpactDescriptor);
            // The interval is a divisor, so it must not be 0 here. The trail kinds are left alone,
            // which lets tests that count effects see the impact's alone.
            kiln::write32(rdram, kTrailIntervals + 4 * k, 1);
        }
        effects = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        inside = &fake(kAreaContainsPoint, "area_contains_point").returns(1);
        // By default the shot starts at height 10 and flies along y at 10 per frame without
        // acceleration. Tests that need other values write them before spawn(), which passes these
        // three addresses.
        points(kP, {0.0f, 0.0f, 10.0f});
        points(kVel, {0.0f, 10.0f});
        points(kAcc, {0.0f, 0.0f});
    }
    uint32_t spawn(uint32_t kind = 2, uint32_t damage = 9) {
        // The head of the free list is read before the call, because the spawn takes that record
        // and the head then moves on.
        const auto at = static_cast<uint32_t>(free_head());
        call(class37_spawn, {kP, kAreaByte, kVel, kAcc, 0x10000, damage, kiln::f32_bits(1.0f), kind, kShooter, 1,
                             kTankRecord, kiln::f32_bits(1.0f)});
        return pool_record(at);
    }
    kiln::testing::FakeFunction* effects;
    kiln::testing::FakeFunction* inside;
};

TEST(Shot, ADamageOf0IsCarriedAs1) {
    for (uint32_t damage : {0u, 1u, 0x1FFu}) {
        ShotWorld w;
        const uint32_t s = w.spawn(2, damage);
        // Damage is held in one byte: 0 is raised to 1, 1 stays, and 0x1FF keeps its low byte
        // 0xFF. Heading 0 belongs to the default velocity along +y.
        EXPECT_EQ(kiln::read8(w.rdram, s + kDamage), damage == 0 ? 1 : damage & 0xFF);
        EXPECT_EQ(kiln::read16(w.rdram, s + kHeading), 0);
        EXPECT_EQ(w.u32(s + kIgnore), kShooter);
        EXPECT_EQ(w.u32(s + kTank), kTankRecord);
    }
}

TEST(Shot, ItFliesWithItsOldVelocityAndEndsAtItsAgeLimitOrOutsideItsArea) {
    ShotWorld w;
    w.contacts({});
    w.points(kAcc, {1.0f, 0.0f});
    const uint32_t s = w.spawn();
    EXPECT_EQ(w.run(class37_update, s), 0u);
    // The step uses the velocity from before this frame's acceleration: x stays 0 although the x
    // velocity has already become 1 afterwards.
    EXPECT_EQ(w.vec(s + kX), (std::vector<float>{0.0f, 10.0f, 10.0f}));
    EXPECT_EQ(w.f(s + kVelocity), 1.0f);
    EXPECT_EQ(w.f(s + kAge), 1.0f);
    w.inside->returns(0);
    EXPECT_EQ(w.run(class37_update, s), 1u);
    // Age 100 has reached the limit of 100. The unchanged query count shows that such a shot ends
    // without another sweep.
    w.set_f(s + kAge, 100.0f);
    const size_t queries = w.calls_of("cell_segment_query").size();
    EXPECT_EQ(w.run(class37_update, s), 1u);
    EXPECT_EQ(w.calls_of("cell_segment_query").size(), queries);
}

TEST(Shot, AShotHighUpSweepsAtTheFixedHeight) {
    ShotWorld w;
    auto& query = w.contacts({});
    w.set_f(kP + 8, 80.0f);
    const uint32_t s = w.spawn();
    w.run(class37_update, s);
    // The first two arguments are the addresses of the segment's ends, and their third float is
    // the height. Only the sweep is lowered to 5; the record itself stays at 80.
    const auto c = query.calls()[0];
    EXPECT_EQ(w.f(c.args[0] + 8), 5.0f);
    EXPECT_EQ(w.f(c.args[1] + 8), 5.0f);
    EXPECT_EQ(w.f(s + kX + 8), 80.0f);
    EXPECT_EQ(c.stack_args[1], kShooter);
}

TEST(Shot, TheImpactSoundDependsOnWhatWasHit) {
    struct Row {
        const char* name;
        uint32_t kind;
        uint32_t cls;  // 99: level geometry
        uint32_t sound;
    };
    const Row rows[] = {{"geometry", 2, 99, 42},
                        {"vehicle", 2, 4, 32},
                        {"class 14", 2, 14, 0},
                        {"class 22", 2, 22, 0},
                        {"other", 2, 10, 10}};
    for (const Row& row : rows) {
        ShotWorld w;
        // Owner 0 means that the contact has no object, so there is no class to read.
        uint32_t owner = 0;
        if (row.cls != 99) {
            owner = w.receiver(5);
            kiln::write32(w.rdram, owner + obj::kClass, row.cls);
        }
        // The contact's own height of 99 differs from the shot's 10, so the check on the effect's
        // position can tell which of the two was used.
        w.contacts({{owner, 1.0f, 5.0f, 99.0f}});
        const uint32_t s = w.spawn(row.kind);
        EXPECT_EQ(w.run(class37_update, s), 1u) << row.name;
        EXPECT_EQ(w.sfx->call_count(), row.sound == 0 ? 0u : 1u) << row.name;
        if (row.sound != 0) {
            EXPECT_EQ(w.sfx->calls()[0].args[0], row.sound) << row.name;
            EXPECT_EQ(w.sfx->calls()[0].args[2], kiln::f32_bits(0.0f)) << row.name;  // before the step
        }
        ASSERT_EQ(w.effects->call_count(), 1u) << row.name;
        const auto e = w.effects->calls()[0];
        EXPECT_EQ(e.stack_args[0], kImpactDescriptor);
        // The point of contact at the shot's height.
        EXPECT_EQ(w.f(e.args[0] + 8), 10.0f) << row.name;
    }
    ShotWorld w;
    w.contacts({{0, 1.0f, 5.0f, 10.0f}});
    w.run(class37_update, w.spawn(1));
    // Kind 1 takes its sound from the range 25 to 28, so the test accepts all four instead of one
    // fixed number.
    const uint32_t sound = w.sfx->calls()[0].args[0];
    EXPECT_GE(sound, 25u);
    EXPECT_LE(sound, 28u);
}

TEST(Shot, ATargetWithoutAnEventRoutineLeavesTheTemplateReply) {
    struct Row {
        uint32_t code;
        uint32_t result;
        size_t effects;
    };
    for (const Row& row : {Row{impact::kVanish, 1, 0}, Row{impact::kPass, 0, 0}, Row{impact::kStopToo, 1, 1}}) {
        ShotWorld w;
        kiln::write32(w.rdram, kReplyTemplate, row.code);
        // A receiver of this class does not write a reply, so the code placed in the template
        // decides the outcome.
        const uint32_t silent = w.receiver(5);
        kiln::write32(w.rdram, silent + obj::kClass, testing::kSilentClass);
        w.contacts({{silent, 0.0f, 5.0f, 10.0f}});
        const uint32_t s = w.spawn();
        EXPECT_EQ(w.run(class37_update, s), row.result) << row.code;
        EXPECT_EQ(w.effects->call_count(), row.effects) << row.code;
        // A pass lets the shot complete its step from y 0 to 10, beyond the contact at y 5.
        if (row.code == impact::kPass) {
            EXPECT_EQ(w.f(s + kX + 4), 10.0f);
        }
    }
}

TEST(Shot, ABounceTurnsTheShotInPlaceAndIgnoresTheObjectItBouncedOff) {
    ShotWorld w;
    w.points(kBounce, {1.0f, 2.0f, 1.0f, 4.0f});
    w.points(kAcc, {3.0f, 3.0f});
    const uint32_t target = w.receiver(5);
    auto& events = w.answer({impact::kDeflect}, 0x4000);
    w.contacts({{target, 0.0f, 5.0f, 10.0f}});
    w.points(kVel, {-4.0f, 10.0f});
    const uint32_t s = w.spawn();
    EXPECT_EQ(w.run(class37_update, s), 0u);
    ASSERT_EQ(events.call_count(), 1u);
    EXPECT_EQ(events.calls()[0].args[1], s);
    // The velocity has taken this frame's acceleration: (-1, 13). The larger speed 13 plus the smaller
    // one's share -(-1) x 1 / 4, along heading 0x4000.
    EXPECT_NEAR(w.f(s + kVelocity), 13.25f, 1e-4f);
    EXPECT_NEAR(w.f(s + kVelocity + 4), 0.0f, 1e-3f);
    EXPECT_EQ(kiln::read16(w.rdram, s + kHeading), 0x4000);
    // The shot stays at its starting point, neither moved to the contact at y 5 nor carried on by
    // a full step.
    EXPECT_EQ(w.vec(s + kX), (std::vector<float>{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(w.f(s + kAccel), 0.0f);
    EXPECT_EQ(w.u32(s + kTank), 0u);
    EXPECT_EQ(w.u32(s + kIgnore), target);
}

TEST(Shot, TheTrailIsSpawnedEveryIntervalAheadOfTheShot) {
    ShotWorld w;
    w.contacts({});
    // The tables hold one word per kind, so offset 8 is the entry of kind 2, which spawn() uses by
    // default.
    kiln::write32(w.rdram, kTrailKinds + 8, kTrailDescriptor);
    kiln::write32(w.rdram, kTrailIntervals + 8, 2);
    std::vector<std::vector<float>> ahead;
    // The sixth argument is an address, so the point is copied during the call, before later
    // updates can reuse that memory.
    w.effects->does([&](uint8_t*, RegisterContext* c) { ahead.push_back(w.vec(kiln::stack_arg_u32(w.rdram, c, 5))); });
    const uint32_t s = w.spawn();
    for (int i = 0; i < 4; ++i) w.run(class37_update, s);
    ASSERT_EQ(w.effects->call_count(), 2u);
    EXPECT_EQ(w.effects->calls()[0].stack_args[0], kTrailDescriptor);
    // The two points lie 20 apart, which is two updates at 10 per frame.
    EXPECT_EQ(ahead[0], (std::vector<float>{0.0f, 30.0f, 10.0f}));
    EXPECT_EQ(ahead[1], (std::vector<float>{0.0f, 50.0f, 10.0f}));
}

// The trail's count is taken modulo the interval with the compiler's check of the divisor: an
// interval of 0 in a damaged image ends in the runtime's break report, as the console's code stops,
// and does not trap the host.
TEST(Shot, ATrailIntervalOf0EndsWithTheBreakReport) {
    ShotWorld w;
    w.contacts({});
    kiln::write32(w.rdram, kTrailKinds + 8, kTrailDescriptor);
    kiln::write32(w.rdram, kTrailIntervals + 8, 0);
    const uint32_t s = w.spawn();
    // The death test runs the block in a child process and matches only its stderr. Pointing
    // stdout at stderr first lets the pattern find a report printed to either.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            w.run(class37_update, s);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x800D5E2C");
}

TEST(Shot, KindZeroIsDrawnAsThreeFadingCopiesAndOtherKindsAsOneModel) {
    ShotWorld w;
    auto& pair = w.fake(kClass37DrawModel, "class37_draw_model").records_stack_args(3);
    kiln::write32(w.rdram, kModels, 199);
    kiln::write32(w.rdram, kModels + 8, 7);
    kiln::write32(w.rdram, kModels + 4, 0xFFFFFFFF);
    w.call(class37_draw, {w.spawn(0)});
    ASSERT_EQ(pair.call_count(), 3u);
    // The first stack argument is the fifth overall, the value class37_draw_model puts into the
    // low byte of its colour; the last copy gets 63.
    EXPECT_EQ(pair.calls()[2].stack_args[0], 63u);
    // Kind 1 has no model (-1), kind 2 model 7.
    w.call(class37_draw, {w.spawn(1)});
    EXPECT_EQ(w.in_views->call_count(), 0u);
    w.call(class37_draw, {w.spawn(2)});
    EXPECT_EQ(w.in_views->call_count(), 1u);
}

TEST(Shot, TheShellModelFollowsTheDetailValueAgainstTheScaledThresholds) {
    struct Row {
        float detail;
        uint32_t model;
    };
    for (const Row& row : {Row{70.0f, 256}, Row{50.0f, 260}, Row{21.0f, 261}, Row{20.0f, 262}}) {
        ShotWorld w;
        // Thresholds 30, 20 and 10 at scale 2.
        w.points(kDetail, {30.0f, 20.0f, 10.0f});
        // Each table entry carries its own index in the address, so the queued pointer tells which
        // model was chosen.
        for (uint32_t m : {199u, 256u, 260u, 261u, 262u}) kiln::write32(w.rdram, kModelTable + 4 * m, 0x80500000 + m);
        w.call(class37_draw_model, {kP, 0x100, 0, kiln::f32_bits(2.0f), 159, 5, kiln::f32_bits(row.detail)});
        ASSERT_EQ(w.lists->call_count(), 2u);
        EXPECT_EQ(w.lists->calls()[0].args[0], 0x80500000u + 199);
        EXPECT_EQ(w.lists->calls()[1].args[0], 0x80500000u + row.model) << row.detail;
        const uint32_t list = w.lists->calls()[1].stack_args[2];
        // The low byte 0x9F is the 159 passed in as the fifth argument.
        EXPECT_EQ(w.u32(list + 4), 0x2E2E2E9Fu);
        EXPECT_EQ(w.lists->calls()[1].stack_args[1], 5u);
    }
}

TEST(Shot, TheShellIsQueuedWithTheFixedPointCopyTheCoreLeftInTheirMatrixRecord) {
    // The console queues core and shell with one matrix record and does not clear its fixed-point copy
    // (+0x40) between them: a draw queue that caches the copy at the first queueing hands the shell the core's.
    ShotWorld w;
    std::vector<uint32_t> cache_seen;
    w.fake(0x800AD9A8, "model_build_view_lists").does([&cache_seen](uint8_t* r, RegisterContext* c) {
        const uint32_t m = kiln::arg_u32(c, 2);
        cache_seen.push_back(kiln::read32(r, m + 0x40));
        kiln::write32(r, m + 0x40, 0x80345000);  // as the queue caches its conversion
    });
    w.call(class37_draw_model, {kP, 0x100, 0, kiln::f32_bits(1.0f), 255, 1, kiln::f32_bits(0.0f)});
    // The second call finds what the first one wrote. A record cleared or rebuilt between the two
    // would give 0 twice.
    EXPECT_EQ(cache_seen, (std::vector<uint32_t>{0, 0x80345000}));
}

}  // namespace
}  // namespace game
