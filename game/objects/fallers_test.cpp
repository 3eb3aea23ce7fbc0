/*
 * Drives the spawn, update and event routines of the toppling and breakable objects against
 * emulated memory, with the cell, sound, model and debris calls replaced by fakes. A shared base
 * world seeds a placement, model records and one level piece; a derived world per class then
 * spawns the object, so each test starts from a freshly placed one. Tests send a contact or blast
 * through the event routine, step updates where the object moves, and check the answer block, the
 * record, the piece and the recorded calls. The fakes mostly return fixed values and write
 * nothing, so state that real callees would leave behind is written by hand.
 */
#include "objects/fallers.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "system/trig.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

using testing::kObjectRecord;

constexpr uint32_t kModels = 0x80500000;
constexpr uint32_t kPieceAt = 0x80405000;
constexpr uint32_t kEntityIndex = 21;
constexpr uint32_t kResult = 0x80410000;
constexpr uint32_t kBlock = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;
constexpr uint32_t kScratch = 0x80430000, kDescriptor = 0x80431000, kSources = 0x80432000;
constexpr uint32_t kPlacement = 0x80433000, kPosition = 0x80434000;

// Base state for both classes. Model sources and placement indices must be in memory before a
// derived constructor spawns its object, because the spawn reads them.
struct FallerWorld : testing::ObjectsWorld {
    FallerWorld() {
        kiln::write32(rdram, kPieceAt + piece::kModel, kModels);
        kiln::write8(rdram, kPieceAt + piece::kViewMask, 0x30);
        kiln::write8(rdram, kPieceAt + piece::kSizeClass, 0x81);
        free = &fake(0x800B22F8, "cell_entity_free");
        sfx = &fake(0x80097FB4, "sfx_play_at");
        // Returning 0 means the way is clear, so a fall meets no obstacle unless a test scripts
        // this fake again.
        line = &fake(0x800B49E0, "cell_segment_query").returns(0);
        kiln::write32(rdram, kScratch + scratch::kBanks, kDescriptor);
        kiln::write32(rdram, kDescriptor + bank::kModels, kSources);
        kiln::write32(rdram, kDescriptor + bank::kModelCount, 20);
        // The returned address encodes the requested index, which lets tests tell models apart by
        // pointer alone: index 4 gives kModels + 64.
        fake(0x800DF758, "bank_model_record").does([](uint8_t*, RegisterContext* ctx) {
            kiln::ret_u32(ctx, kModels + 16 * kiln::arg_u32(ctx, 2));
        });
        fake(0x800DF558, "level_piece_add").records_stack_args(4).returns(kPieceAt);
        place = &fake(0x800B1898, "cell_entity_place").records_stack_args(9).returns(kEntityIndex);
        place_model = &fake(0x800DF89C, "cell_entity_place_model").records_stack_args(4).returns(kEntityIndex);
        // Fills five halfwords from offset 2 with the indices 2 to 6. Tests then recognise index 3
        // as the changed model and index 4 as the fallen or broken one.
        for (uint32_t i = 0; i < 5; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, static_cast<uint16_t>(2 + i));
        points(kPosition, {0.0f, 0.0f, 5.0f});
    }
    // Delivers one event from a sender of the given class. It rewrites the sender's class and the
    // halfword at 0xC of the block, but keeps the rest of the block and the old answer, so a test
    // that expects no answer must reset kAnswer first.
    void send(TranslatedFunction* routine, uint32_t code, uint32_t sender_class, uint16_t direction = 0) {
        kiln::write32(rdram, kSender + obj::kClass, sender_class);
        kiln::write16(rdram, kBlock + 0xC, direction);
        call(routine, {kObjectRecord, kSender, code, kBlock, kAnswer});
    }
    kiln::testing::FakeFunction* free;
    kiln::testing::FakeFunction* sfx;
    kiln::testing::FakeFunction* line;
    kiln::testing::FakeFunction* place;
    kiln::testing::FakeFunction* place_model;
};

// Spawns at (0, 0, 5) with heading 0x1000 in area 3. The model top of 100 has to be written before
// the spawn call, since it becomes the entity's upper bound and the length of the fall.
struct ToppleWorld : FallerWorld {
    ToppleWorld() {
        kiln::write16(rdram, kSources + 16 * 2 + 0xC, 100);  // the standing model's top
        call(class15_spawn, {kPlacement, kScratch, kPosition, 0x1000, 3, 0});
        notify = &fake(0x800A2C6C, "object_collide_notify_2").records_stack_args(2);
        debris = &stand_in("class64_spawn_random").records_stack_args(2);
    }
    uint8_t byte(uint32_t field) const { return kiln::read8(rdram, kObjectRecord + field); }
    uint16_t half(uint32_t field) const { return kiln::read16(rdram, kObjectRecord + field); }
    // Clears the result word first, so the returned value belongs to this update and not to an
    // earlier one.
    uint32_t update() {
        kiln::write32(rdram, kResult, 0);
        call(class15_update, {kObjectRecord, kResult});
        return u32(kResult);
    }
    kiln::testing::FakeFunction* notify;
    kiln::testing::FakeFunction* debris;
};

// The tilt starts at 1 and grows by 0x800 an update: seven updates give 1 + 0x3800 = 0x3801, still
// below kFlat (0x3FFF), and the eighth gives 0x4001, which ends the fall.
TEST(Topple, APushWithNothingInTheWayLaysItFlatInEightUpdatesAndHitsTheLandingPoint) {
    ToppleWorld w;
    using namespace topple;
    EXPECT_EQ(w.place->calls()[0].stack_args,
              (std::vector<uint32_t>{static_cast<uint32_t>(-10), 10, static_cast<uint32_t>(-10), 10, 0, 100, 0x1000,
                                     0x800, 3}));
    w.send(class15_event, 0, 4, 0x4000);
    EXPECT_EQ(w.u32(kAnswer), 11u);
    EXPECT_EQ(w.byte(kState), kFalling);
    EXPECT_EQ(w.half(kTilt), 1u);
    ASSERT_EQ(w.debris->call_count(), 2u) << "standing: two bursts of debris";
    EXPECT_EQ(w.debris->calls()[1].args[2], 0x3000u);
    EXPECT_EQ(w.debris->calls()[0].stack_args[1], 8u);
    // The cell entity is released when the fall begins, not when it ends. The record keeps the
    // stale index, so the count is checked again after landing to catch a second release.
    ASSERT_EQ(w.free->call_count(), 1u);
    EXPECT_EQ(w.half(kEntity), kEntityIndex) << "the index stays";
    for (int u = 1; u <= 7; ++u) EXPECT_EQ(w.update(), 0u) << u;
    EXPECT_EQ(w.half(kTilt), 0x3801u);
    EXPECT_EQ(w.update(), 1u) << "0x4001 is flat";
    ASSERT_EQ(w.notify->call_count(), 1u);
    const auto hit = w.notify->calls()[0];
    EXPECT_EQ(hit.args[0], 3u);
    EXPECT_EQ(hit.args[2], 100u);
    EXPECT_EQ(hit.args[3], 1u);
    EXPECT_EQ(hit.stack_args, (std::vector<uint32_t>{127, 0x100}));
    // Direction 0x4000 points along +x, so a height of 100 from the base at (0, 0) lands at (100,
    // 0). The z stays at the base's 5.
    EXPECT_NEAR(w.f(hit.args[1]), 100.0f, 0.5f) << "the top lands a height away along the fall";
    EXPECT_NEAR(w.f(hit.args[1] + 4), 0.0f, 0.5f);
    EXPECT_EQ(w.f(hit.args[1] + 8), 5.0f);
    EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels + 16 * 4) << "the fallen model";
    EXPECT_EQ(kiln::read8(w.rdram, kPieceAt + piece::kKind), 0u);
    EXPECT_EQ(w.free->call_count(), 1u) << "the kept index is never freed again";
    EXPECT_EQ(w.sfx->call_count(), 1u);
}

// The first part gives each update one blocked probe followed by a clear one, so the object turns
// and keeps falling. The second part blocks every probe, so turning aside does not help and the
// object comes to rest against the obstacle.
TEST(Topple, TheFirstObstacleTurnsTheFallOnceToOneSideAndASecondMakesItLean) {
    using namespace topple;
    {
        ToppleWorld w;
        w.send(class15_event, 0, 4, 0x4000);
        // The first probe of every update hits a push direction of -x: a = -0x4000, and
        // 0x4000 - 0xC000 = 0x8000 is not above 0x8000: side 2, turning by -0x400.
        int probe = 0;
        w.line->returns_sequence({1, 0}).does([&probe](uint8_t* r, RegisterContext* c) {
            // The routine under test passes the contact block's address on its stack, at sp+0x18.
            // The fake fills that block as a real hit would.
            const uint32_t contact = kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x18);
            kiln::writef32(r, contact + contact::kDirection, probe++ == 0 ? -1.0f : 1.0f);
            kiln::writef32(r, contact + contact::kDirection + 4, 0.0f);
        });
        w.update();
        EXPECT_EQ(w.byte(kSide), 2u);
        EXPECT_EQ(w.half(kDirection), 0x3C00u);
        // Each update uses one pair, a hit and then a clear probe. Seven more turns of -0x400 take
        // the direction from 0x3C00 to 0x2000, and the eighth update in all lays the object flat.
        w.line->returns_sequence({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
        for (int u = 0; u < 7; ++u) w.update();
        EXPECT_EQ(w.byte(kSide), 2u) << "chosen once, though later pushes point the other way";
        EXPECT_EQ(w.half(kDirection), 0x2000u);
        EXPECT_EQ(w.u32(kResult), 1u);
    }
    {
        ToppleWorld w;
        w.set_f(0x80075C48, 1.0f);
        w.set_f(0x80075C4C, 2.0f);
        w.send(class15_event, 0, 4, 0x4000);
        w.line->returns(1).does([](uint8_t* r, RegisterContext* c) {
            const uint32_t contact = kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x18);
            kiln::writef32(r, contact + contact::kX, 50.0f);
            kiln::writef32(r, contact + contact::kX + 4, 10.0f);
            kiln::writef32(r, contact + contact::kDirection, 1.0f);
        });
        EXPECT_EQ(w.update(), 0u);
        // |dx| 50 is the major; dy 10 above 0 adds 10 x 1 / 2: sin(tilt) = 55 / 100.
        w.ctx->f12.fl = 0.55f;
        // The expected tilt comes from the same arcsine routine, so the comparison can be exact
        // instead of allowing for rounding in the angle.
        w.call(asin_angle);
        EXPECT_EQ(w.half(kTilt), static_cast<uint16_t>(w.ctx->r2));
        EXPECT_EQ(w.byte(kState), kFalling) << "resting on the obstacle";
        EXPECT_EQ(w.notify->call_count(), 0u);
    }
}

// The model pointer is put back by hand between the two class 35 contacts; a second change would
// overwrite it and show up. The later class 28 contact proves that the changed state can still
// topple.
TEST(Topple, AClass35ContactChangesTheModelOnceWithoutToppling) {
    using namespace topple;
    ToppleWorld w;
    w.send(class15_event, 0, 35);
    EXPECT_EQ(w.byte(kState), kChanged);
    EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels + 16 * 3);
    kiln::write32(w.rdram, kPieceAt + piece::kModel, kModels);
    w.send(class15_event, 0, 35);
    EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels) << "only from the standing state";
    EXPECT_EQ(w.sfx->call_count(), 0u);
    w.send(class15_event, 0, 28, 0x100);
    EXPECT_EQ(w.byte(kState), kFalling);
    ASSERT_EQ(w.debris->call_count(), 1u) << "changed: one burst";
    EXPECT_EQ(w.debris->calls()[0].stack_args[1], 0x40u);
}

TEST(Topple, ABlastPushesItAwayFromTheCentreAndAFallingObjectIsNotFound) {
    using namespace topple;
    ToppleWorld w;
    kiln::write8(w.rdram, kBlock, 3);
    kiln::write32(w.rdram, kBlock + 4, 0);
    w.send(class15_event, 4, 0);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 1u);
    // These floats overwrite the start of the block, including the byte and word the code 4 query
    // used. That is why both are written again before the second query.
    w.points(kBlock, {-100.0f, 0.0f});
    w.send(class15_event, 3, 0);
    EXPECT_EQ(w.half(kDirection), 0x4000u) << "from (-100, 0) towards the base: +x";
    EXPECT_EQ(w.debris->call_count(), 0u) << "a blast leaves no debris";
    kiln::write8(w.rdram, kAnswer, 0);
    kiln::write8(w.rdram, kBlock, 3);
    kiln::write32(w.rdram, kBlock + 4, 0);
    w.send(class15_event, 4, 0);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 0u);
}

// Takes the model top as a parameter because the entity kind and the size class depend on it. The
// top is written before the spawn, while the piece and entity fields follow it.
struct BreakableWorld : FallerWorld {
    explicit BreakableWorld(int16_t top = 50) {
        kiln::write16(rdram, kSources + 16 * 2 + 0xC, static_cast<uint16_t>(top));
        call(class14_spawn, {kPlacement, kScratch, kPosition, 0x2000, 3, 0});
        // The faked piece call fills in no rectangle, so the corners (-10, -20) and (10, 20) are
        // set here. They bound where the dust may appear.
        kiln::write16(rdram, kPieceAt + piece::kRect, static_cast<uint16_t>(-10));
        kiln::write16(rdram, kPieceAt + piece::kRect + 2, static_cast<uint16_t>(-20));
        kiln::write16(rdram, kPieceAt + piece::kRect + 4, 10);
        kiln::write16(rdram, kPieceAt + piece::kRect + 6, 20);
        // The faked placement does not write the entity, so the kind the spawn asked for is copied
        // in. Breaking then has a real starting value to replace.
        kiln::write32(rdram, entity_at(kEntityIndex) + entity::kKind, place_model->calls()[0].stack_args[2]);
        debris = &stand_in("class64_spawn_random_2").records_stack_args(2);
        dust = &stand_in("effect_spawn");
    }
    kiln::testing::FakeFunction* debris;
    kiln::testing::FakeFunction* dust;
};

// The piece starts with size class 0x81, so reading 0x01 afterwards shows that breaking clears the
// high bit and keeps the low one.
TEST(Breakable, AVehicleBreaksItAndIsAnswered10ThenEveryLaterContactGets9) {
    using namespace breakable;
    BreakableWorld w;
    w.send(class14_event, 0, 4, 0x1234);
    EXPECT_EQ(w.u32(kAnswer), 10u);
    ASSERT_EQ(w.debris->call_count(), 1u);
    EXPECT_EQ(w.debris->calls()[0].stack_args[0], 0x1234u) << "debris flies the way of the hit";
    EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels + 16 * 4) << "the broken model";
    EXPECT_EQ(kiln::read8(w.rdram, kPieceAt + piece::kSizeClass), 0x01u);
    EXPECT_EQ(w.u32(entity_at(kEntityIndex) + entity::kKind), 0x200u) << "passable now";
    EXPECT_EQ(kiln::read16(w.rdram, entity_at(kEntityIndex) + entity::kZMax), 2u);
    ASSERT_EQ(w.dust->call_count(), 2u);
    for (const auto& d : w.dust->calls()) {
        const float x = w.f(d.args[0]), y = w.f(d.args[0] + 4);
        EXPECT_TRUE(x >= -10.0f && x <= 10.0f && y >= -20.0f && y <= 20.0f) << x << ", " << y;
    }
    for (int again = 0; again < 2; ++again) {
        w.send(class14_event, 0, 4, 0x1234);
        EXPECT_EQ(w.u32(kAnswer), 9u);
    }
    EXPECT_EQ(w.debris->call_count(), 1u) << "it breaks once";
    EXPECT_EQ(w.sfx->call_count(), 1u);
}

TEST(Breakable, ShotsBreakItOnceAndABrokenObjectLeavesTheShotsAnswerAlone) {
    struct Case {
        uint32_t sender_class;
        uint32_t intact, broken;
    };
    // A marker unlike the replies expected here, so an answer that was never written can be told
    // from one that was.
    constexpr uint32_t kUntouched = 0x55;
    const Case cases[] = {{11, 1, kUntouched}, {37, 1, kUntouched}, {38, 1, kUntouched},        {50, 1, kUntouched},
                          {28, 1, kUntouched}, {66, 1, 1},          {7, kUntouched, kUntouched}};
    for (const Case& c : cases) {
        BreakableWorld w;
        kiln::write32(w.rdram, kAnswer, kUntouched);
        w.send(class14_event, 0, c.sender_class);
        EXPECT_EQ(w.u32(kAnswer), c.intact) << c.sender_class;
        // Sets the flag directly, so the second half of each row runs on a broken object whether
        // or not the first contact broke it. Class 66 still gets 1 then, and class 7 gets no
        // answer in either state.
        kiln::write8(w.rdram, kObjectRecord + breakable::kBroken, 1);
        kiln::write32(w.rdram, kAnswer, kUntouched);
        w.send(class14_event, 0, c.sender_class);
        EXPECT_EQ(w.u32(kAnswer), c.broken) << c.sender_class;
    }
}

TEST(Breakable, AModelTopOfExactly36GetsTheLowKindUntilItBreaks) {
    struct Case {
        int16_t top;
        uint32_t kind, size_class;
    };
    // The rows sit on both sides of two limits: a top of 36 gives kind 0x800000 and 37 gives
    // 0x400, while 80 keeps size class 1 and 81 gets 0x81. Once broken, all four end with kind
    // 0x200.
    for (const Case& c : {Case{36, 0x800000, 1}, Case{37, 0x400, 1}, Case{80, 0x400, 1}, Case{81, 0x400, 0x81}}) {
        BreakableWorld w(c.top);
        EXPECT_EQ(w.place_model->calls()[0].stack_args[2], c.kind) << c.top;
        EXPECT_EQ(w.calls_of("level_piece_add")[0].stack_args[3], c.size_class) << c.top;
        w.send(class14_event, 0, 4);
        EXPECT_EQ(w.u32(entity_at(kEntityIndex) + entity::kKind), 0x200u) << c.top;
    }
}

}  // namespace
}  // namespace game
