/*
 * Runs the laser routines against a simulated game memory in which the sweep's contacts, the
 * targets' answers and the spawners are scripted fakes. LaserWorld sets the tuning values and a
 * standard shot; a test then lists contacts, fires and reads back the trace record, the moved
 * start and the recorded calls. The last two tests step the trace and split records frame by
 * frame.
 */
#include "effects/laser.hpp"

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace laser;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kStart = 0x80400000;
constexpr uint32_t kDir = 0x80400010;
constexpr uint32_t kEffect = 0x80401000;
constexpr uint32_t kShooter = 0x80420000;
constexpr uint8_t kAreaByte = 2;

// The standard shot starts at height 10 and runs level along y with a range of 100, so a trace's
// head and length can be read off directly. The level-beam limit of 1000 keeps the lowering out of
// play unless a test sets it.
struct LaserWorld : EffectsWorld {
    LaserWorld() {
        set_f(kRange, 100.0f);
        set_f(kLevelBeamAbove, 1000.0f);
        set_f(kLevelBeamHeight, 5.0f);
        set_f(kPassEnd, 1.0f);
        // The template's code stands when a target gives no answer, so such a target stops the
        // beam.
        kiln::write32(rdram, kReplyTemplate, impact::kStop);
        // The number is how many arguments to record beyond the four in registers: effect_spawn
        // takes six in all, class39_spawn ten.
        effects = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        splits = &fake(kClass39Spawn, "class39_spawn").records_stack_args(6);
        points(kStart, {0.0f, 0.0f, 10.0f});
        points(kDir, {0.0f, 1.0f, 0.0f});
    }
    // Heading 0x1234 does not match the direction (0, 1, 0) on purpose of the checks: the beam
    // follows the direction, and the heading is only passed on to the target.
    int32_t fire(int32_t energy, uint32_t owner = 1) {
        return static_cast<int32_t>(call(weapon_fire, {kStart, kAreaByte, kDir, 0x1234, owner, kEffect, 30, kShooter, 1,
                                                       static_cast<uint32_t>(energy)}));
    }
    // Record 0 is the trace because weapon_fire allocates it before anything else can take one.
    uint32_t trace() const { return pool_record(0); }
    kiln::testing::FakeFunction* effects;
    kiln::testing::FakeFunction* splits;
};

// Energy is tested before height and the two return different values, -1 and 0; neither may reach
// the pool or the sweep.
TEST(Laser, NoEnergyOrNoHeightTracesNothing) {
    struct Row {
        int32_t energy;
        float z;
        int32_t result;
    };
    for (const Row& row : {Row{0, 10.0f, -1}, Row{-3, 10.0f, -1}, Row{7, 0.0f, 0}, Row{7, -1.0f, 0}}) {
        LaserWorld w;
        w.set_f(kStart + 8, row.z);
        EXPECT_EQ(w.fire(row.energy), row.result);
        EXPECT_TRUE(w.calls_of("objpool_alloc").empty());
        EXPECT_TRUE(w.calls_of("cell_segment_query").empty());
    }
}

TEST(Laser, ABeamThatHitsNothingLeavesATraceOfItsWholeRange) {
    LaserWorld w;
    w.contacts({});
    EXPECT_EQ(w.fire(7), 0);
    EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 100.0f, 10.0f}));
    // The negated zeros compare equal to 0.0f, so only the -1 carries weight here.
    EXPECT_EQ(w.vec(w.trace() + kBack), (std::vector<float>{-0.0f, -1.0f, -0.0f}));
    EXPECT_EQ(w.f(w.trace() + kLength), 100.0f);
    EXPECT_EQ(w.u32(w.trace() + kTimer), 8u);
    EXPECT_EQ(kiln::read8(w.rdram, w.trace() + kOwner), 1);
    EXPECT_EQ(w.effects->call_count(), 0u);
    const auto q = w.calls_of("cell_segment_query")[0];
    EXPECT_EQ(q.args[2], impact::kSweepMask);
    // The sweep passes seven arguments; the ignored object is the sixth, hence the second on the
    // stack.
    EXPECT_EQ(q.stack_args[1], kShooter);
    // The sweep sets a 16-bit flag, which is the upper half of this word.
    EXPECT_EQ(w.u32(0x80397650) >> 16, 1u);
}

TEST(Laser, ABeamGoingDownIsCutAtTheGroundAndMarksItThere) {
    LaserWorld w;
    w.contacts({});
    w.points(kDir, {0.0f, 1.0f, -0.2f});
    w.fire(7);
    // 10 above the ground falling 20 over the range: cut halfway.
    EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 50.0f, 0.0f}));
    ASSERT_EQ(w.effects->call_count(), 1u);
    // The effect is the fifth argument of the spawner, the first on the stack.
    EXPECT_EQ(w.effects->calls()[0].stack_args[0], kEffect);
}

TEST(Laser, ABeamPassesThroughATargetAndReportsItsImpact) {
    LaserWorld w;
    const uint32_t target = w.receiver(5);
    auto& events = w.answer({impact::kPass});
    std::vector<uint32_t> record;
    // The record lies in weapon_fire's stack frame, so it is copied while the event is being
    // handled. This handler replaces the scripted answer and must write the reply code itself.
    events.does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t rec = kiln::arg_u32(c, 3);
        record = {kiln::read32(r, rec),        kiln::read32(r, rec + 4),    kiln::read16(r, rec + 0xC),
                  kiln::read32(r, rec + 0x10), kiln::read32(r, rec + 0x14), kiln::read32(r, rec + 0x18),
                  kiln::read32(r, rec + 0x20)};
        kiln::write32(r, kiln::stack_arg_u32(r, c, 4), impact::kPass);
    });
    w.contacts({{target, 0.0f, 40.0f, 10.0f}});
    w.fire(7);
    ASSERT_EQ(events.call_count(), 1u);
    EXPECT_EQ(events.calls()[0].args[0], target);
    EXPECT_EQ(events.calls()[0].args[1], w.trace());
    EXPECT_EQ(events.calls()[0].args[2], 0u);
    // Point x and y, heading, damage, the address of tank 1, tag, and the last word, which is
    // cleared.
    EXPECT_EQ(record, (std::vector<uint32_t>{0, kiln::f32_bits(40.0f), 0x1234, 30, 0x80236150, 1, 0}));
    // The start moved one step beyond the target; the beam went on to its end.
    EXPECT_EQ(w.vec(kStart), (std::vector<float>{0.0f, 41.0f, 10.0f}));
    // The length is measured from the moved start: 100 - 41.
    EXPECT_EQ(w.f(w.trace() + kLength), 59.0f);
    EXPECT_EQ(w.effects->call_count(), 0u);
}

TEST(Laser, APassEndingWithinTheEndDistanceStopsWithoutAnEffect) {
    LaserWorld w;
    const uint32_t target = w.receiver(5);
    w.answer({impact::kPass});
    // The first pass moves the start to 100.5, a squared distance of 0.25 from the end and under
    // the limit of 1, so the second contact must stay unused.
    w.contacts({{target, 0.0f, 99.5f, 10.0f}, {target, 0.0f, 99.9f, 10.0f}});
    w.fire(7);
    EXPECT_EQ(w.calls_of("cell_segment_query").size(), 1u);
    EXPECT_EQ(w.effects->call_count(), 0u);
}

TEST(Laser, ADeflectedBeamStartsAStepBeyondTheTargetIgnoringItAndOneGenerationWeaker) {
    LaserWorld w;
    // The outer call runs the real function directly; only the nested call goes through the
    // address and meets the fake.
    auto& inner = w.fake(kWeaponFire, "weapon_fire").records_stack_args(6);
    const uint32_t target = w.receiver(5);
    w.answer({impact::kDeflect}, 0x4000);
    w.contacts({{target, 0.0f, 40.0f, 10.0f}});
    w.fire(7);
    ASSERT_EQ(inner.call_count(), 1u);
    const auto c = inner.calls()[0];
    EXPECT_EQ(c.args[1], kAreaByte);
    EXPECT_EQ(c.args[3], 0x4000u);
    // No owner, the target as the object to ignore, and energy 7 - 1; the damage of 30 is passed
    // on whole.
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{kNoOwner, kEffect, 30, target, 1, 6}));
    EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 40.0f, 10.0f}));
    // The real recursion: at energy 1 the deflected beam is not traced.
    LaserWorld last;
    const uint32_t t2 = last.receiver(5);
    last.answer({impact::kDeflect}, 0x4000);
    last.contacts({{t2, 0.0f, 40.0f, 10.0f}});
    last.fire(1);
    // The nested call gets energy 0 and returns before it allocates, so the outer trace is the
    // only one.
    EXPECT_EQ(last.calls_of("objpool_alloc").size(), 1u);
}

TEST(Laser, AnImpactSplitsIntoTwoDelayedShotsOnlyFromEnergy17) {
    for (int32_t energy : {16, 17, 22}) {
        LaserWorld w;
        // Target 0 is a contact without an object; the last three numbers are its direction, from
        // which the split headings are derived.
        w.contacts({{0, 0.0f, 40.0f, 10.0f, 1.0f, 0.0f, 0.0f}});
        w.fire(energy);
        ASSERT_EQ(w.effects->call_count(), 1u);
        EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 40.0f, 10.0f}));
        if (energy < 17) {
            EXPECT_EQ(w.splits->call_count(), 0u);
            continue;
        }
        ASSERT_EQ(w.splits->call_count(), 2u);
        for (const auto& c : w.splits->calls()) {
            // Along the face's push direction (1, 0): heading 0x4000 give or take 4096.
            EXPECT_GE(c.args[2], 0x3000u);
            EXPECT_LT(c.args[2], 0x5000u);
            EXPECT_EQ(c.args[3], 1u);
            EXPECT_EQ(c.stack_args[4], static_cast<uint32_t>(energy - 1));
            EXPECT_GE(c.stack_args[5], 3u);
            EXPECT_LE(c.stack_args[5], 5u);
        }
        // Two draws for each split, heading and delay, make four.
        EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(4));
    }
}

TEST(Laser, ATargetThatKeepsAskingForTheQueryAgainStopsTheBeamAtItsSixteenthAnswer) {
    LaserWorld w;
    const uint32_t target = w.receiver(5);
    auto& events = w.answer({0});
    // Forty contacts are more than the limit needs, so it is the count that ends the beam and not
    // a lack of contacts.
    std::vector<testing::EffectsWorld::Contact> same(40, {target, 0.0f, 40.0f, 10.0f});
    w.contacts(same);
    EXPECT_EQ(w.fire(7), 0);
    EXPECT_EQ(events.call_count(), 16u);
    ASSERT_EQ(w.effects->call_count(), 1u);
    EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 40.0f, 10.0f}));
}

TEST(Laser, ALevelBeamFromHighUpTravelsAtTheBeamHeightAndIsDrawnAtItsOwn) {
    LaserWorld w;
    w.set_f(kLevelBeamAbove, 20.0f);
    w.set_f(kStart + 8, 50.0f);
    auto& query = w.contacts({});
    // With no hit the start is left at the lowered height 5, while the trace's head gets the
    // original 50 back.
    w.fire(7);
    EXPECT_EQ(query.calls()[0].args[0], kStart);
    EXPECT_EQ(w.f(kStart + 8), 5.0f);
    EXPECT_EQ(w.vec(w.trace() + kHead), (std::vector<float>{0.0f, 100.0f, 50.0f}));
}

TEST(BeamTrace, ItShrinksForEightFramesAndFadesOverTheLastThree) {
    LaserWorld w;
    w.contacts({});
    w.fire(7);
    // Ten a frame takes 80 off the 100, so the timer ends the trace and not the length.
    kiln::writef64(w.rdram, kShrink, 10.0);
    auto& beam = w.fake(kBeamDrawViews, "beam_draw_views").records_stack_args(7);
    // A mask of 0 would make the draw return before it builds its list.
    w.fake(kViewsVisibleMaskB, "views_visible_mask_b").returns(1);
    std::vector<uint32_t> alphas;
    std::vector<uint32_t> results;
    for (int frame = 0; frame < 8; ++frame) {
        w.call(class50_draw, {w.trace()});
        // The list is in the draw's stack frame and has to be read before another call can
        // overwrite it; the alpha is its second word.
        alphas.push_back(w.u32(beam.calls().back().stack_args[4] + 4));
        results.push_back(w.run(class50_update, w.trace()));
    }
    EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 255, 255, 255, 255, 204, 153, 102}));
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(w.f(w.trace() + kLength), 20.0f);
    EXPECT_EQ(beam.calls()[0].stack_args[2], kiln::f32_bits(100.0f));
}

TEST(SplitShot, ItFiresItsBeamOnceAfterItsDelay) {
    LaserWorld w;
    auto& fire = w.fake(kWeaponFire, "weapon_fire").records_stack_args(6);
    w.call(class39_spawn, {kStart, kAreaByte, 0x4000, 3, kEffect, 30, kShooter, 1, 16, 4});
    const uint32_t r = pool_record(0);
    // The world's counter stands at 100, plus the delay of 4. At 104 the shot still waits, since
    // the update asks for a later frame.
    EXPECT_EQ(w.u32(r + kSplitFrame), 104u);
    w.set_frame(104);
    EXPECT_EQ(w.run(class39_update, r), 0u);
    w.set_frame(105);
    EXPECT_EQ(w.run(class39_update, r), 1u);
    ASSERT_EQ(fire.call_count(), 1u);
    // The direction is a stack address the test cannot foretell, so that entry is compared with
    // itself.
    EXPECT_EQ(fire.calls()[0].args,
              (std::array<uint32_t, 4>{r + kSplitStart, kAreaByte, fire.calls()[0].args[2], 0x4000}));
    EXPECT_EQ(fire.calls()[0].stack_args, (std::vector<uint32_t>{3, kEffect, 30, kShooter, 1, 16}));
}

}  // namespace
}  // namespace game
