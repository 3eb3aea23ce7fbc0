/*
 * Runs the class 30 and class 31 routines against an emulated memory image in which the game
 * routines they call are replaced by recording fakes. A test builds a world, spawns the object
 * from a small placement record, then calls its draw, event or update routine and checks the
 * record's fields, the arguments the fakes received and the names in the call log. Spawn has to
 * come first, because it fills the record that the later calls read. Clearing the log after
 * spawning keeps the spawn's own calls out of the name comparisons.
 */
#include "level_objects/level_models.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using testing::kObjectRecord;
using Names = std::vector<std::string>;

constexpr uint32_t kPlacement = 0x80400000;
constexpr uint32_t kLevel = 0x80401000;
constexpr uint32_t kPosition = 0x80402000;
// A record nine slots into the object pool, used as the event's sender.
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;

// Shared fixture. The fake pointers are kept so that a test can change a return value between
// calls, such as making an object visible after an unseen draw.
struct ModelsWorld : testing::ObjectsWorld {
    ModelsWorld() {
        // The two halfwords are the model numbers 4 and 5. The model fake returns 0x80500000 + 16
        // * number, so they become 0x80500040 and 0x80500050 and tests can tell the models apart
        // by address.
        kiln::write16(rdram, kPlacement + 2, 4);
        kiln::write16(rdram, kPlacement + 4, 5);
        points(kPosition, {1.0f, 2.0f, 3.0f});
        fake(0x800DF758, "bank_model_record").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, 0x80500000 + 16 * kiln::arg_u32(c, 2));
        });
        place = &fake(0x800DF89C, "cell_entity_place_model").records_stack_args(4).returns(17);
        fake(0x800B22F8, "cell_entity_free");
        fake(0x800A1BE0, "objpool_free");
        shape_mask = &fake(0x800ACF20, "views_visible_mask_shape").returns(0);
        mask = &fake(0x800AD14C, "views_visible_mask").returns(0);
        draw = &fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
        fake(0x800AA058, "object_light_dl").returns(0x80600000);
    }
    void spawn(TranslatedFunction* fn) { call(fn, {kPlacement, kLevel, kPosition, 0x300, 2, 1}); }
    // Rewrites the class word in the sender's record before sending the event, so one world can be
    // touched by several classes in turn. Code 0 is the contact event.
    void touch(uint32_t sender_class, uint32_t code = 0) {
        kiln::write32(rdram, kSender + obj::kClass, sender_class);
        call(class30_event, {kObjectRecord, kSender, code, 0, 0});
    }
    kiln::testing::FakeFunction* place;
    kiln::testing::FakeFunction* shape_mask;
    kiln::testing::FakeFunction* mask;
    kiln::testing::FakeFunction* draw;
};

TEST(Class30, SpawnTakesBothModelsAndAPlainEntity) {
    ModelsWorld w;
    w.spawn(class30_spawn);
    EXPECT_EQ(w.u32(kObjectRecord + class30::kModelA), 0x80500040u);
    EXPECT_EQ(w.u32(kObjectRecord + class30::kModelB), 0x80500050u);
    EXPECT_EQ(w.place->calls()[0].stack_args, (std::vector<uint32_t>{1, 4, 0x100000, kObjectRecord}));
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + class30::kEntity), 17u);
    EXPECT_EQ(w.f(kObjectRecord + class30::kZ), 3.0f);
}

TEST(Class30, OnlyStructuresAndClassTwelveRemoveItAtOnce) {
    for (uint32_t cls : {4u, 11u, 28u}) {
        ModelsWorld w;
        w.spawn(class30_spawn);
        w.fakes.clear_log();
        w.touch(cls);
        EXPECT_EQ(w.names(), Names{}) << cls;
    }
    for (uint32_t cls : {12u, 21u}) {
        ModelsWorld w;
        w.spawn(class30_spawn);
        w.fakes.clear_log();
        w.touch(cls, 3);
        // Code 3 comes from a class that does remove the object, so an empty log proves that the
        // event code is checked as well as the class.
        EXPECT_EQ(w.names(), Names{}) << "only the contact event";
        w.touch(cls);
        EXPECT_EQ(w.names(), (Names{"cell_entity_free", "objpool_free"})) << cls;
    }
    ModelsWorld w;
    // 0xFFFF stands for no entity. The object's record must still be freed, but without a call to
    // free the entity.
    w.place->returns(0xFFFF);
    w.spawn(class30_spawn);
    w.fakes.clear_log();
    w.touch(21);
    EXPECT_EQ(w.names(), (Names{"objpool_free"})) << "no entity to give back";
}

TEST(Class30, ItFlickersBetweenItsModelsAndDrawsNoNumberUnseen) {
    ModelsWorld w;
    w.spawn(class30_spawn);
    w.call(class30_draw, {kObjectRecord});
    EXPECT_EQ(w.draw->call_count(), 0u);
    // An unchanged seed shows that the visibility test comes before the random choice, so an
    // unseen object does not disturb the random sequence.
    EXPECT_EQ(w.u32(kRandomSeed), testing::kObjectSeed);
    w.shape_mask->returns(5);
    bool a = false, b = false;
    for (int i = 0; i < 16; ++i) {
        w.call(class30_draw, {kObjectRecord});
        a = a || w.draw->calls().back().args[0] == 0x80500040u;
        b = b || w.draw->calls().back().args[0] == 0x80500050u;
    }
    EXPECT_TRUE(a && b);
    EXPECT_EQ(w.draw->calls()[0].args[1], 0u) << "no lights";
    EXPECT_EQ(w.draw->calls()[0].stack_args, (std::vector<uint32_t>{1, 0, 5}));
    // One random number per visible draw: sixteen were visible, and the earlier unseen draw must
    // not count.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(16));
}

TEST(Class31, TheTiltStartsLevelAModellessObjectLivesUndrawnAndTheFlagEndsIt) {
    ModelsWorld w;
    // Leaves a stale tilt in the record before spawning, so the zero expected below can only come
    // from the spawn routine writing it.
    kiln::write16(w.rdram, kObjectRecord + class31::kTilt, 0x1234);
    w.spawn(class31_spawn);
    EXPECT_EQ(w.s16(kObjectRecord + class31::kTilt), 0);
    EXPECT_EQ(w.s16(kObjectRecord + class31::kHeading), 0x300);
    w.mask->returns(1);
    auto& tilt = w.fake(0x8009FB68, "mtx4_rotate_z");
    auto& turn = w.fake(0x8009FA04, "mtx4_rotate_y");
    w.call(class31_draw, {kObjectRecord});
    EXPECT_EQ(w.draw->calls()[0].args[1], 0x80600000u);
    EXPECT_EQ(tilt.calls()[0].args[2], 0u);
    EXPECT_EQ(turn.calls()[0].args[2], 0x300u);
    EXPECT_EQ(turn.calls()[0].args[0], tilt.calls()[0].args[1]) << "back from the second matrix";
    kiln::write32(w.rdram, kObjectRecord + class31::kModel, 0);
    // With model 0 the draw must stop before it even asks for visibility, hence a completely empty
    // log.
    w.fakes.clear_log();
    w.call(class31_draw, {kObjectRecord});
    EXPECT_EQ(w.names(), Names{});
    // The result word is zeroed first, so the test can tell an update that leaves it alone from
    // the later one that writes 1 to request removal.
    kiln::write32(w.rdram, 0x80410000, 0);
    w.call(class31_update, {kObjectRecord, 0x80410000});
    EXPECT_EQ(w.u32(0x80410000), 0u);
    kiln::write8(w.rdram, kObjectRecord + class31::kRemove, 1);
    w.call(class31_update, {kObjectRecord, 0x80410000});
    EXPECT_EQ(w.u32(0x80410000), 1u);
}

}  // namespace
}  // namespace game
