/*
 * Checks the smoke source and its puffs by running one routine at a time on hand-filled records.
 * The pool is a fake that hands out a fixed source address and then a fixed puff address, so a
 * test knows where each record lies. The motion constants are chosen to take the chance out of the
 * jitters, which lets results be compared exactly. Comparing the random seed with the one expected
 * after n draws shows how many draws a routine made.
 */
#include "objects/smoke.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"

namespace game {
namespace {

using namespace smoke;
using kiln::testing::FakeFunction;

constexpr uint32_t kSource = kObjPool + kObjRecordSize * 3;
constexpr uint32_t kPuff = testing::kObjectRecord;
constexpr uint32_t kPosition = 0x80404000;
constexpr uint32_t kResult = 0x80405000;
constexpr float kBirthLife = 64.0f;  // K0

// K4, K10 and K12 are the ranges of the motion jitters and are 0, leaving the offsets 1, 2 and 3.
// Emission and puff size stay random, so tests can only bound those.
struct SmokeWorld : testing::ObjectsWorld {
    SmokeWorld() {
        set_f(kK[0], kBirthLife);
        // The motion's jitters come out exact: R(0) is 0, so each is its offset.
        const float k[15] = {kBirthLife, 8.0f,   2.0f, 3.0f, 0.0f, 1.0f, 4.0f, 0.5f,
                             100.0f,     200.0f, 0.0f, 2.0f, 0.0f, 3.0f, 2.0f};
        for (uint32_t i = 1; i < 15; ++i) set_f(kK[i], k[i]);
        points(kPosition, {10.0f, 20.0f, 30.0f});
        // The order counts: the first allocation gets the source and the second the puff, so a
        // source must be spawned before an update can yield kPuff.
        alloc->returns_sequence({kSource, kPuff});
        kiln::write32(rdram, kSpriteWord, 0x80470000);
    }
    // Area 0x105 has a bit above the low byte, so the tests see that only 5 is stored.
    uint32_t spawn(float emission) { return call(class59_spawn, {kPosition, 0x105, kiln::f32_bits(emission)}); }
    // The word is cleared first because both update routines write it only to ask for removal.
    uint32_t update(TranslatedFunction* fn, uint32_t record) {
        kiln::write32(rdram, kResult, 0);
        call(fn, {record, kResult});
        return u32(kResult);
    }
};

TEST(Smoke, SourceStartsOnAndUnfinished) {
    SmokeWorld w;
    // Leftovers from an earlier user of the record, which the spawn has to clear.
    kiln::write8(w.rdram, kSource + kOff, 7);
    kiln::write8(w.rdram, kSource + kFinished, 7);
    ASSERT_EQ(w.spawn(5.0f), kSource);
    EXPECT_EQ(w.alloc->calls()[0].args[0], kSourceClass);
    EXPECT_EQ(w.alloc->calls()[0].args[1], 36u);
    EXPECT_EQ(w.f(kSource + kX), 10.0f);
    EXPECT_EQ(w.f(kSource + kZ), 30.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kSource + kArea), 5);
    EXPECT_EQ(w.f(kSource + kEmission), 5.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kSource + kOff), 0);
    EXPECT_EQ(kiln::read8(w.rdram, kSource + kFinished), 0);

    // With the pool answering 0, the spawn must answer 0 too.
    SmokeWorld none;
    none.alloc->returns(0);
    EXPECT_EQ(none.spawn(5.0f), 0u);
}

// A puff costs five draws in all: the emission test, then turn, size, grey and direction. The last
// row is both off and finished, and shows that finished wins.
TEST(Smoke, EmissionDrawsOnceAndFourMorePerPuff) {
    struct Row {
        const char* name;
        float emission;
        uint8_t off, finished;
        bool puff;
        int draws;
        uint32_t result;
    };
    for (const Row& r : {
             Row{"never at 0", 0.0f, 0, 0, false, 1, 0},
             Row{"never below 0", -3.0f, 0, 0, false, 1, 0},
             Row{"always at K0", kBirthLife, 0, 0, true, 5, 0},
             Row{"always past K0", 1000.0f, 0, 0, true, 5, 0},
             Row{"paused: no draw", kBirthLife, 1, 0, false, 0, 0},
             Row{"finished: removed, no draw", kBirthLife, 1, 1, false, 0, 1},
         }) {
        SmokeWorld w;
        w.spawn(r.emission);
        kiln::write8(w.rdram, kSource + kOff, r.off);
        kiln::write8(w.rdram, kSource + kFinished, r.finished);
        EXPECT_EQ(w.update(class59_update, kSource), r.result) << r.name;
        // Equal seeds mean an equal number of draws, so a paused or finished source must leave the
        // sequence alone.
        EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(r.draws)) << r.name;
        EXPECT_EQ(w.alloc->call_count(), r.puff ? 2u : 1u) << r.name;
        if (!r.puff) continue;
        EXPECT_EQ(w.alloc->calls()[1].args[0], kPuffClass);
        EXPECT_EQ(w.f(kPuff + kX), 10.0f);
        EXPECT_EQ(w.f(kPuff + kY), 20.0f);
        EXPECT_EQ(w.f(kPuff + kZ), 30.0f);
        EXPECT_EQ(w.f(kPuff + kLife), kBirthLife);
        EXPECT_EQ(kiln::read8(w.rdram, kPuff + kArea), 5);
        EXPECT_LE(kiln::read8(w.rdram, kPuff + kGrey), 31);
        EXPECT_LE(kiln::read8(w.rdram, kPuff + kTurnsUp), 1);
        // The draw lies between 0 and 8, which puts the size from (0 + 2) x 3 = 6 up to, but not
        // at, (8 + 2) x 3 = 30.
        const float size = w.f(kPuff + kSize);  // (R(8) + 2) x 3
        EXPECT_GE(size, 6.0f);
        EXPECT_LT(size, 30.0f);
    }
}

TEST(Smoke, PuffGrowsTurnsDriftsRisesAndFades) {
    for (const uint8_t up : {0, 1}) {
        SmokeWorld w;
        // A half step shows that each change is scaled by frame time; with a step of 1 a forgotten
        // factor would go unseen.
        w.set_f(testing::kFrameStepAt, 0.5f);
        w.points(kPuff + kX, {10.0f, 20.0f, 30.0f});
        w.set_f(kPuff + kSize, 6.0f);
        w.set_f(kPuff + kLife, 10.0f);
        kiln::write16(w.rdram, kPuff + kTurn, 1000);
        kiln::write8(w.rdram, kPuff + kTurnsUp, up);
        EXPECT_EQ(w.update(class58_update, kPuff), 0u);
        EXPECT_EQ(w.f(kPuff + kLife), 8.0f);                               // 10 - 1 x 4 x 0.5
        EXPECT_EQ(w.f(kPuff + kSize), 6.25f);                              // 6 + 1 x 0.5 x 0.5
        EXPECT_EQ(kiln::read16(w.rdram, kPuff + kTurn), up ? 1050 : 900);  // + 1 x 100 x 0.5, - 1 x 200 x 0.5
        EXPECT_EQ(w.f(kPuff + kX), 11.0f);                                 // + 2 x 0.5
        EXPECT_EQ(w.f(kPuff + kY), 21.0f);
        EXPECT_EQ(w.f(kPuff + kZ), 31.5f);  // rises 3 x 0.5
        // Life, size, turn, x, z and y take one draw each, and a draw with a range of 0 still
        // moves the seed.
        EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(6));
    }
}

TEST(Smoke, PuffIsRemovedWhenItsLifeRunsOutBeforeMoving) {
    SmokeWorld w;
    w.set_f(kPuff + kLife, 2.0f);  // 2 - 4 reaches 0
    w.set_f(kPuff + kSize, 6.0f);
    EXPECT_EQ(w.update(class58_update, kPuff), 1u);
    // The size is untouched, so the routine left right after the life check.
    EXPECT_EQ(w.f(kPuff + kSize), 6.0f);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(1));
}

TEST(Smoke, PuffDrawsItsGreyFadingByLife) {
    SmokeWorld w;
    FakeFunction& mask = w.stand_in("views_visible_mask").returns(0);
    FakeFunction& draw =
        w.fake(0x800AD6A8, "object_draw_textured_views").records_stack_args(8).does([](uint8_t* r, RegisterContext* c) {
            // The list is the tenth argument: four go in registers, and the sixth stack slot lies
            // at 0x10 + 4 x 5. Its words are copied out during the call, while the caller's frame
            // still holds them.
            const uint32_t list = kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x10 + 4 * 5);
            kiln::write32(r, 0x80406000, kiln::read32(r, list + 4));
            kiln::write32(r, 0x80406004, kiln::read32(r, list + 12));
        });
    w.points(kPuff + kX, {10.0f, 20.0f, 30.0f});
    w.set_f(kPuff + kSize, 6.0f);
    w.set_f(kPuff + kLife, 50.7f);
    kiln::write8(w.rdram, kPuff + kArea, 3);
    kiln::write8(w.rdram, kPuff + kGrey, 0x1F);
    kiln::write16(w.rdram, kPuff + kTurn, 0x1234);
    w.call(class58_draw, {kPuff});
    // No view sees the puff, so the visibility test runs and nothing is drawn.
    EXPECT_EQ(draw.call_count(), 0u);
    ASSERT_EQ(mask.call_count(), 1u);
    EXPECT_EQ(mask.calls()[0].f12, 10.0f);
    EXPECT_EQ(mask.calls()[0].f14, 20.0f);
    EXPECT_EQ(mask.calls()[0].args[2], kiln::f32_bits(6.0f));
    EXPECT_EQ(mask.calls()[0].args[3], 3u);

    // Views 0 and 2 see it, and the same mask must reach the draw call.
    mask.returns(5);
    w.call(class58_draw, {kPuff});
    ASSERT_EQ(draw.call_count(), 1u);
    const auto c = draw.calls()[0];
    EXPECT_EQ(c.args[0], 0x80470000u);
    EXPECT_EQ(c.args[1], kPuff + kX);
    EXPECT_EQ(c.args[2], kiln::f32_bits(6.0f));
    EXPECT_EQ(c.args[3], kiln::f32_bits(6.0f));
    EXPECT_EQ(c.stack_args[0], 0u);
    EXPECT_EQ(c.stack_args[1], 0x1234u);
    EXPECT_EQ(c.stack_args[4], 5u);
    EXPECT_EQ(c.stack_args[6], 2u);
    EXPECT_EQ(c.stack_args[7], 0u);
    // 50.7 x 2 is 101.4, cut to 101 in the low byte; the second colour word leaves that byte 0.
    EXPECT_EQ(w.u32(0x80406000), 0x1F1F1F00u | 101u);  // alpha trunc(50.7 x 2)
    EXPECT_EQ(w.u32(0x80406004), 0x1F1F1F00u);
}

}  // namespace
}  // namespace game
