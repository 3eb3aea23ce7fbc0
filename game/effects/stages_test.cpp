/*
 * Tests the three timed stages with records made by the real effect_spawn, so the fields an update
 * or draw reads are the ones the game would set. StageWorld keeps one descriptor at kD, which a
 * test fills before spawning; moving the frame counter then sets the record's age. Updates are
 * judged by the result word and the record, draws by the arguments that reached the fakes. Chains
 * lead from kD to kNext and on to kOther.
 */
#include "effects/stages.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "effects/effect_spawn.hpp"
#include "effects/effects_test_world.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace stage;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kV = 0x80400010;
constexpr uint32_t kD = 0x80401000;
constexpr uint32_t kNext = 0x80401100;
constexpr uint32_t kOther = 0x80401200;
constexpr uint8_t kAreaByte = 2;

struct StageWorld : EffectsWorld {
    StageWorld() {
        points(kP, {10.0f, 20.0f, 30.0f});
        points(kV, {1.0f, 2.0f, 4.0f});
        // Kind 3 is none of the three kinds tested here, so a chain that reaches kOther has to
        // spawn it and cannot continue in place.
        kiln::write32(rdram, kOther, 3);
        for (const uint32_t* bounds : {kSpriteColourBound, kRisingColourBound, kModelColourBound}) {
            // A bound of 2^31 lies above every colour byte, so colours convert unchanged unless a
            // test lowers it.
            for (uint32_t i = 0; i < 2; ++i) set_f(bounds[i], 2147483648.0f);  // as the image holds them
        }
    }
    // The meaning of v depends on the kind: for 2 the address of a facing direction or 0, for 10
    // the address of base width, base height and rise speed, for 5 the blast flag. The kind word
    // at kD is overwritten here, and the scale is 2.
    uint32_t spawn(uint32_t kind, uint32_t v = 0) {
        kiln::write32(rdram, kD, kind);
        const auto at = static_cast<uint32_t>(free_head());
        call(effect_spawn, {kP, 0x40, kAreaByte, kiln::f32_bits(2.0f), kD, v});
        return pool_record(at);
    }
    // This replaces the routine at the address the stages call. spawn() above calls the C++
    // function directly, so the fake does not count it.
    kiln::testing::FakeFunction& spawns() { return fake(0x800A5BD8, "effect_spawn").records_stack_args(2); }
};

TEST(SpriteStage, AChainOfItsOwnKindContinuesInPlaceWithTheTurnFoldedIn) {
    StageWorld w;
    auto& spawned = w.spawns();
    // Duration 4 at spin 100 per frame, then a second sprite stage.
    kiln::write32(w.rdram, kD + 0x24, 4);
    kiln::write16(w.rdram, kD + 0x28, 100);
    kiln::write32(w.rdram, kD + 0x30, kNext);
    w.descriptor(kNext, {2});
    kiln::write32(w.rdram, kNext + 0x24, 2);
    kiln::write32(w.rdram, kNext + 0x30, kOther);
    const uint32_t r = w.spawn(2);
    // The starting spin is read back, so the test does not depend on the value the spawn chose.
    const uint16_t spin = kiln::read16(w.rdram, r + kSpin);
    // The world starts at frame 100: at 103 the age is 3 and the stage stays, at 104 it reaches
    // the duration of 4.
    w.set_frame(103);
    EXPECT_EQ(w.run(class53_update, r), 0u);
    EXPECT_EQ(w.u32(r + 0x0C), kD);
    w.set_frame(104);
    EXPECT_EQ(w.run(class53_update, r), 0u);
    EXPECT_EQ(w.u32(r + 0x0C), kNext);
    EXPECT_EQ(w.u32(r + 0x10), 104u);
    // Four frames at 100 add 400; the cast lets the expected value wrap as the 16-bit field does.
    EXPECT_EQ(kiln::read16(w.rdram, r + kSpin), static_cast<uint16_t>(spin + 400));
    // The next stage is of another kind: it is started and this record ends.
    w.set_frame(106);
    EXPECT_EQ(w.run(class53_update, r), 1u);
    ASSERT_EQ(spawned.call_count(), 1u);
    // The record was spawned at scale 2, yet the next effect is started at 1. Its angle and area
    // are passed on.
    EXPECT_EQ(spawned.calls()[0].args, (std::array<uint32_t, 4>{r + kX, 0x40, kAreaByte, kiln::f32_bits(1.0f)}));
    EXPECT_EQ(spawned.calls()[0].stack_args, (std::vector<uint32_t>{kOther, 0}));
}

TEST(SpriteStage, ItIsDrawnAtItsInterpolatedSizeAndColoursFacingOrNot) {
    StageWorld w;
    auto& facing = w.fake(kModelDrawFacingViews, "model_draw_facing_views").records_stack_args(6);
    w.descriptor(kD, {2, 0x00000000, 0x10203040, 0xFF804020, 0x30201000});
    // Size runs from 1 to 3 and the extra draw value from 10 to 20, so halfway they are 2, doubled
    // to 4 by the scale, and 15.
    w.points(kD + 0x14, {1.0f, 3.0f, 10.0f, 20.0f});
    kiln::write32(w.rdram, kD + 0x24, 4);
    kiln::write32(w.rdram, kD + 0x2C, 5);
    kiln::write32(w.rdram, kModelTable + 20, 0x80600000);
    const uint32_t flat = w.spawn(2);
    const uint32_t facing_r = w.spawn(2, kV);
    w.set_frame(102);  // t = 0.5
    w.call(class53_draw, {flat});
    const auto c = w.textured->calls().back();
    EXPECT_EQ(c.args, (std::array<uint32_t, 4>{0x80600000, flat + kX, kiln::f32_bits(4.0f), kiln::f32_bits(4.0f)}));
    EXPECT_EQ(c.stack_args[0], kiln::f32_bits(15.0f));
    EXPECT_EQ(c.stack_args[7], 0u);
    const uint32_t list = c.stack_args[5];
    // Each byte is interpolated separately and truncated: 0x00 to 0xFF gives 127.5, drawn as 0x7F.
    // The second colour meets at 0x20 in all four bytes.
    EXPECT_EQ(w.u32(list + 4), 0x7F402010u);
    EXPECT_EQ(w.u32(list + 12), 0x20202020u);
    w.call(class53_draw, {facing_r});
    ASSERT_EQ(facing.call_count(), 1u);
    EXPECT_EQ(facing.calls()[0].args,
              (std::array<uint32_t, 4>{0x80600000, facing_r + kX, facing_r + kFacingDir, kiln::f32_bits(4.0f)}));
}

TEST(RisingSprite, ItRisesAtEveryUpdateAlsoTheLastAndAChainKeepsItsBaseValues) {
    StageWorld w;
    auto& spawned = w.spawns();
    // With these constants the record takes the values at kV as they are, which the check of
    // kBaseWidth below confirms.
    w.points(effect::kRisingConstants, {0.0f, 1.0f, 0.0f, 0.0f});
    w.descriptor(kD, {10, 2});
    kiln::write32(w.rdram, kD + 0x2C, kNext);
    w.descriptor(kNext, {10, 1});
    kiln::write32(w.rdram, kNext + 0x2C, kOther);
    const uint32_t r = w.spawn(10, kV);
    w.set_f(testing::kFrameStepAt, 0.5f);
    // Duration 2 is already reached, so this one update both rises and hands over, from height 30
    // to 32.
    w.set_frame(102);
    EXPECT_EQ(w.run(class55_update, r), 0u);
    EXPECT_EQ(w.u32(r + 0x0C), kNext);
    EXPECT_EQ(w.f(r + kX + 8), 32.0f);  // rising speed 4 x 0.5
    EXPECT_EQ(w.vec(r + kBaseWidth), (std::vector<float>{1.0f, 2.0f, 4.0f}));
    w.set_frame(103);
    EXPECT_EQ(w.run(class55_update, r), 1u);
    // The second stage ends at age 1 and still rises by 2, at the speed kept from the first.
    EXPECT_EQ(w.f(r + kX + 8), 34.0f);
    ASSERT_EQ(spawned.call_count(), 1u);
    EXPECT_EQ(spawned.calls()[0].stack_args[0], kOther);
}

TEST(RisingSprite, ItNarrowsAndStretchesWithTimeAndTurnsWithTheFrameCounter) {
    StageWorld w;
    w.points(effect::kRisingConstants, {0.0f, 1.0f, 0.0f, 0.0f});
    w.descriptor(kD, {10, 4});
    // The width divisor runs from 1 to 3 and the height factor from 1 to 5.
    w.points(kD + 0x8, {1.0f, 3.0f, 1.0f, 5.0f});
    kiln::write32(w.rdram, kD + 0x28, 6);
    kiln::write32(w.rdram, kModelTable + 24, 0x80600000);
    const uint32_t r = w.spawn(10, kV);
    w.set_frame(102);  // t = 0.5: width 1 / 2, height 2 x 3
    w.call(class55_draw, {r});
    const auto c = w.textured->calls().back();
    EXPECT_EQ(c.args, (std::array<uint32_t, 4>{0x80600000, r + kX, kiln::f32_bits(0.5f), kiln::f32_bits(6.0f)}));
    const auto sign = static_cast<int32_t>(kiln::reads8(w.rdram, r + kRiseSign));
    const uint32_t spin = kiln::read16(w.rdram, r + kRiseSpin);
    // The turn follows the counter's 102, not the age of 2, and all 32 bits of the product are
    // compared.
    EXPECT_EQ(c.stack_args[1], (spin + 102u * 512u) * static_cast<uint32_t>(sign));
    EXPECT_EQ(c.stack_args[7], 1u);
}

TEST(ModelStage, AFlaggedStageDrivesTheBlastRadiusAtEveryUpdateAndEndsItAfterTheNextStage) {
    StageWorld w;
    auto& spawned = w.spawns();
    auto& step = w.fake(kRadialEventStep, "blast_query_step");
    auto& end = w.fake(kRadialEventEnd, "blast_query_end");
    w.points(kD + 0x14, {10.0f, 30.0f});
    kiln::write32(w.rdram, kD + 0x24, 4);
    kiln::write8(w.rdram, kD + 0x2A, 1);
    kiln::write32(w.rdram, kD + 0x34, kNext);
    w.descriptor(kNext, {5});
    const uint32_t r = w.spawn(5, 1);
    // Makes sure the spawn really flagged the record; otherwise no radius step would be called and
    // the loop below would read an empty log.
    ASSERT_EQ(kiln::read8(w.rdram, r + kBlast), 1);
    std::vector<uint32_t> radii;
    // Frame 101 is age 1, in mid-stage; frame 104 is age 4, the update that also spawns and ends.
    for (uint32_t frame : {101u, 104u}) {
        w.set_frame(frame);
        w.run(class23_update, r);
        radii.push_back(step.calls().back().args[0]);
    }
    // (10 + 20 x age / 4) x scale 2.
    EXPECT_EQ(radii, (std::vector<uint32_t>{30, 60}));
    EXPECT_EQ(w.u32(testing::kResultWord), 1u);
    ASSERT_EQ(spawned.call_count(), 1u);
    EXPECT_EQ(spawned.calls()[0].args[3], kiln::f32_bits(2.0f));
    // The flag 1 is handed on because kNext is of kind 5.
    EXPECT_EQ(spawned.calls()[0].stack_args, (std::vector<uint32_t>{kNext, 1}));
    const auto names = w.names();
    // Gives the position of a routine's first call in the log, so the two positions compare their
    // order.
    const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("effect_spawn"), at("blast_query_end"));
    EXPECT_EQ(end.call_count(), 1u);
}

TEST(ModelStage, TheHugeBlastCheatMeasuresTheRadiusFromTheClassNumber) {
    StageWorld w;
    auto& step = w.fake(kRadialEventStep, "blast_query_step");
    w.points(kD + 0x14, {0.0f, 4.0f});
    kiln::write32(w.rdram, kD + 0x24, 4);
    kiln::write8(w.rdram, kD + 0x2A, 1);
    const uint32_t r = w.spawn(5, 1);
    testing::ScopedCheat cheat(kCheatHugeBlast);
    // The frame stays at 100, so the real age is 0 and the radius would be 0 if it were measured
    // from the start frame.
    w.ctx->r3 = 23;
    w.run(class23_update, r);
    // (0 + 4 x (100 - 23) / 4) x 2.
    EXPECT_EQ(step.calls().back().args[0], 154u);
}

TEST(ModelStage, ASecondModelIsDrawnUnless263) {
    StageWorld w;
    kiln::write32(w.rdram, kD + 0x24, 4);
    kiln::write32(w.rdram, kD + 0x2C, 1);
    for (uint32_t second : {263u, 2u}) {
        kiln::write32(w.rdram, kD + 0x30, second);
        const uint32_t r = w.spawn(5);
        // Both rounds share one world, so calls are counted from here and not from the log's
        // start.
        const size_t before = w.lists->call_count();
        w.call(class23_draw, {r});
        EXPECT_EQ(w.lists->call_count() - before, second == 263 ? 1u : 2u);
        // The fourth argument tells the two draws apart: 1 for the first model, 5 for the second.
        EXPECT_EQ(w.lists->calls().back().args[3], second == 263 ? 1u : 5u);
    }
}

TEST(EffectStages, EachDrawConvertsItsColoursThroughItsOwnBoundsOfTheImage) {
    // Bounds other than the image's 2^31 show where each conversion reads its own: a byte value v at or
    // above its bound B is drawn as v - B. Primitive colours of 100 and environment colours of 60 meet
    // the bounds 10 and 20.
    struct Row {
        uint32_t kind;
        TranslatedFunction* draw;
        const uint32_t* bounds;
        uint32_t primitive, environment;  // descriptor offsets of the start colours; the ends are 8 on
    };
    for (const Row& row :
         {Row{2, class53_draw, kSpriteColourBound, 0x4, 0x8}, Row{10, class55_draw, kRisingColourBound, 0x18, 0x1C},
          Row{5, class23_draw, kModelColourBound, 0x4, 0x8}}) {
        StageWorld w;
        w.points(effect::kRisingConstants, {0.0f, 1.0f, 0.0f, 0.0f});
        // For the rising sprite these are the width and height factors, whose divisor must not be
        // 0. For the other kinds they overlap colour words, so the colours have to be written
        // afterwards.
        w.points(kD + 0x8, {1.0f, 1.0f, 1.0f, 1.0f});
        // Start and end colours are equal, so t has no effect on the result.
        for (uint32_t off : {row.primitive, row.primitive + 8}) kiln::write32(w.rdram, kD + off, 0x64646464);
        for (uint32_t off : {row.environment, row.environment + 8}) kiln::write32(w.rdram, kD + off, 0x3C3C3C3C);
        kiln::write32(w.rdram, kD + (row.kind == 10 ? 0x4 : 0x24), 4);
        // Keeps the model stage to one model.
        kiln::write32(w.rdram, kD + 0x30, 263);
        w.set_f(row.bounds[0], 10.0f);
        w.set_f(row.bounds[1], 20.0f);
        const uint32_t r = w.spawn(row.kind, row.kind == 10 ? kV : 0);
        w.set_frame(102);
        w.call(row.draw, {r});
        // The list is the third stack argument of the model call but the sixth of the textured
        // one.
        const uint32_t list =
            row.kind == 5 ? w.lists->calls().back().stack_args[2] : w.textured->calls().back().stack_args[5];
        // 100 - 10 is 90, or 0x5A, and 60 - 20 is 40, or 0x28. Exchanged bounds would give 0x50
        // and 0x32.
        EXPECT_EQ(w.u32(list + 4), 0x5A5A5A5Au) << row.kind;
        EXPECT_EQ(w.u32(list + 12), 0x28282828u) << row.kind;
    }
}

}  // namespace
}  // namespace game
