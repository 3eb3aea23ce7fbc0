/*
 * Runs the two updates on records in simulated memory, with the spawner they call replaced by a
 * recording fake. The tests lay out descriptors and step tables, call an update once per simulated
 * frame, and compare its result word and the recorded spawns. Most records are made by calling the
 * real spawner directly, which does not pass through the fake, so the recorded calls are those of
 * the updates alone.
 */
#include "effects/sequences.hpp"

#include <gtest/gtest.h>

#include "effects/effect_spawn.hpp"
#include "effects/effects_test_world.hpp"

namespace game {
namespace {

using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kD = 0x80401000;
constexpr uint32_t kSteps = 0x80402000;
constexpr uint32_t kCounts = 0x80403000;
constexpr uint32_t kA = 0x80404000;
constexpr uint32_t kB = 0x80404100;
constexpr uint32_t kOwnV = 0xFFFFFFFF;
// This is a value for a step's spawn word, unlike sequence::kRepeat, which is a record offset. It
// has the same bits as kOwnV, but that one belongs in the step's last word.
constexpr uint32_t kRepeat = 0xFFFFFFFF;

// One table step in host form; steps() writes it field by field, so host padding does not matter.
// In a repeat step x and y hold the least and greatest time to take off, and v holds the address
// of the count bytes.
struct Step {
    float time, x, y, z;
    uint16_t angle;
    uint32_t spawn, v;
};

struct SequenceWorld : EffectsWorld {
    SequenceWorld() {
        points(kP, {100.0f, 200.0f, 50.0f});
        // The point lies in the updating function's stack frame, so its floats are copied during
        // the call; the address alone would be of no use afterwards. The first four arguments
        // travel in registers, which makes the descriptor stack argument 0 and the last word stack
        // argument 1.
        spawned = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2).does([this](uint8_t*, RegisterContext* c) {
            points_seen.push_back(vec(kiln::arg_u32(c, 0)));
        });
    }
    void steps(std::initializer_list<Step> list) {
        uint32_t at = kSteps;
        for (const Step& s : list) {
            points(at, {s.time, s.x, s.y, s.z});
            kiln::write16(rdram, at + 0x10, s.angle);
            kiln::write32(rdram, at + 0x14, s.spawn);
            kiln::write32(rdram, at + 0x18, s.v);
            at += sequence::kStepSize;
        }
    }
    void counts(uint8_t least, uint8_t bound, uint8_t back) {
        kiln::write8(rdram, kCounts, least);
        kiln::write8(rdram, kCounts + 1, bound);
        kiln::write8(rdram, kCounts + 2, back);
    }
    // A sequence made by the real spawn, at angle 0x4000 and scale 2, with V 0x55.
    uint32_t start() {
        // The second word lands at +4, where the sequence looks for its step table.
        descriptor(kD, {1, kSteps});
        call(effect_spawn, {kP, 0x4000, 4, kiln::f32_bits(2.0f), kD, 0x55});
        return pool_record(0);
    }
    std::vector<uint32_t> descriptors() const {
        std::vector<uint32_t> out;
        for (const auto& c : spawned->calls()) out.push_back(c.stack_args[0]);
        return out;
    }
    kiln::testing::FakeFunction* spawned;
    std::vector<std::vector<float>> points_seen;
};

TEST(Sequence, StepsFireWhenTheTimerReachesThemInTableOrderTurnedAndScaled) {
    SequenceWorld w;
    w.steps({{0.0f, 1.0f, 0.0f, 2.0f, 0x100, kA, kOwnV},
             {1.0f, 0.0f, 0.0f, 0.0f, 0, kB, 7},
             {1.0f, 0, 0, 0, 0, kA, 8},
             {3.0f, 0, 0, 0, 0, 0, 0}});
    // The record is filled by hand so that the timer can start at -0.5, which puts the updates
    // between the step times.
    w.descriptor(kD, {1, kSteps});
    const uint32_t r = pool_record(0);
    kiln::write32(w.rdram, r + obj::kClass, 52);
    kiln::write32(w.rdram, r + 0x0C, kD);
    w.set_f(r + sequence::kTimer, -0.5f);
    kiln::write32(w.rdram, r + sequence::kStep, 0);
    kiln::write32(w.rdram, r + sequence::kV, 0x55);
    w.points(r + sequence::kX, {100.0f, 200.0f, 50.0f});
    kiln::write16(w.rdram, r + sequence::kAngle, 0x4000);
    kiln::write8(w.rdram, r + sequence::kArea, 4);
    kiln::write32(w.rdram, r + sequence::kRepeat, 0);
    w.set_f(r + sequence::kScale, 2.0f);
    EXPECT_EQ(w.run(class52_update, r), 0u);  // timer 0.5
    ASSERT_EQ(w.descriptors(), (std::vector<uint32_t>{kA}));
    // Turned a quarter: (1, 0) becomes (0, 1); scaled by 2.
    EXPECT_EQ(w.points_seen[0], (std::vector<float>{100.0f, 202.0f, 54.0f}));
    const auto first = w.spawned->calls()[0];
    // The step's own 0x100 is added to the record's 0x4000.
    EXPECT_EQ(first.args[1], 0x4100u);
    EXPECT_EQ(first.args[2], 4u);
    EXPECT_EQ(first.args[3], kiln::f32_bits(2.0f));
    EXPECT_EQ(first.stack_args[1], 0x55u);
    EXPECT_EQ(w.run(class52_update, r), 0u);  // timer 1.5: both steps at time 1
    EXPECT_EQ(w.descriptors(), (std::vector<uint32_t>{kA, kB, kA}));
    EXPECT_EQ(w.spawned->calls()[1].stack_args[1], 7u);
    EXPECT_EQ(w.run(class52_update, r), 0u);
    // The third update only reaches 2.5; the fourth reaches 3.5 and passes the end step at 3.
    EXPECT_EQ(w.run(class52_update, r), 1u);
}

TEST(Sequence, ARepeatStepOfCountOneRepeatsItsStepsOnce) {
    SequenceWorld w;
    // Both count bytes are 1, so no random count is drawn, and a distance of 2 from index 2 lands
    // on kB's step.
    w.counts(1, 1, 2);
    w.steps({{0.0f, 0, 0, 0, 0, kA, 0},
             {1.0f, 0, 0, 0, 0, kB, 0},
             {2.0f, 2.0f, 2.0f, 0, 0, kRepeat, kCounts},
             {2.0f, 0, 0, 0, 0, 0, 0}});
    const uint32_t r = w.start();
    std::vector<uint32_t> results;
    for (int i = 0; i < 4; ++i) results.push_back(w.run(class52_update, r));
    // The first update fires kA and kB. The second meets the repeat and takes 2 off the timer, the
    // third fires kB again, and the fourth passes the repeat and ends.
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(w.descriptors(), (std::vector<uint32_t>{kA, kB, kB}));
}

TEST(Sequence, ALeastCountOf0xFFRepeatsForEver) {
    SequenceWorld w;
    w.counts(0xFF, 0xFF, 2);
    w.steps({{1.0f, 0, 0, 0, 0, kA, 0}, {1.0f, 1.0f, 1.0f, 0, 0, kRepeat, kCounts}, {1.0f, 0, 0, 0, 0, 0, 0}});
    const uint32_t r = w.start();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(w.run(class52_update, r), 0u);
    // Each update fires kA once, then the repeat takes 1 off the timer, so kA is not due again
    // until the next update.
    EXPECT_EQ(w.descriptors().size(), 50u);
}

TEST(Sequence, ARepeatReachingBackPastTheFirstStepGoesBackToTheFirst) {
    SequenceWorld w;
    w.counts(1, 1, 9);
    w.steps({{0.0f, 0, 0, 0, 0, kA, 0}, {1.0f, 1.0f, 1.0f, 0, 0, kRepeat, kCounts}, {1.0f, 0, 0, 0, 0, 0, 0}});
    const uint32_t r = w.start();
    // The jump lands on step 0, whose time the lowered timer still meets: it fires again at once.
    EXPECT_EQ(w.run(class52_update, r), 0u);
    EXPECT_EQ(w.u32(r + sequence::kStep), 1u);
    EXPECT_EQ(w.run(class52_update, r), 1u);
    EXPECT_EQ(w.descriptors(), (std::vector<uint32_t>{kA, kA}));
}

TEST(Emitter, ItEmitsByChanceAroundItsPointUntilItsDurationAndDrawsTheChanceEveryTime) {
    // Against a range of 1, chances of 0 and -1 never emit and 2 always does, so the outcome does
    // not hang on the seed.
    for (float chance : {0.0f, -1.0f, 2.0f}) {
        SequenceWorld w;
        w.set_f(emitter::kChanceRange, 1.0f);
        w.set_f(emitter::kSpreadDivisor, 1.0f);
        w.descriptor(kD, {11, 3});
        // The two zero spreads make every emitted point equal the centre, while the draws for them
        // still take place.
        w.points(kD + 0x8, {0.0f, 0.0f, chance});
        kiln::write32(w.rdram, kD + 0x14, kA);
        w.call(effect_spawn, {kP, 0, 4, kiln::f32_bits(1.0f), kD, 0});
        const uint32_t r = pool_record(0);
        std::vector<uint32_t> results;
        for (uint32_t frame = 100; frame <= 103; ++frame) {
            w.set_frame(frame);
            results.push_back(w.run(class56_update, r));
        }
        // With a duration of 3, frames 100 to 102 are ages 0 to 2, and frame 103 ends the emitter.
        EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 1})) << chance;
        const size_t emitted = chance > 0.0f ? 3 : 0;
        EXPECT_EQ(w.descriptors().size(), emitted) << chance;
        // One chance draw per living update, and six spread draws for each emission.
        EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(static_cast<int>(3 + 6 * emitted))) << chance;
        for (const auto& p : w.points_seen) EXPECT_EQ(p, (std::vector<float>{100.0f, 200.0f, 50.0f}));
    }
}

}  // namespace
}  // namespace game
