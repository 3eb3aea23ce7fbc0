/*
 * Runs the object pool's routines against a simulated game memory and checks their lists, return
 * values and calls to class routines. PoolWorld registers the classes over faked resets, and the
 * tests then allocate, run passes and free. A new record waits on the new-record list until
 * objpool_run_all merges it into its class list, so objpool_find_new_of_class sees it before a
 * pass and class_list only after one. Tests that need class lists or recycling therefore run a
 * pass first, even with no class enabled.
 */
#include "objects/object_pool.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Records = std::vector<uint32_t>;

// The order matters: one test compares the logged reset calls with this array element by element.
constexpr uint32_t kResets[] = {0x8008AD80, 0x800D88F0, 0x800F5270, 0x800F756C, 0x800EC778};

uint32_t record(uint32_t index) { return kObjPool + kObjRecordSize * index; }

// A registered framework; the class routines the tests use are recorded stand-ins.
struct PoolWorld : GameWorld {
    // The resets are faked before registration because registration calls them; clearing the log
    // afterwards leaves a test only its own calls.
    PoolWorld() {
        for (uint32_t reset : kResets) fake(reset, "class_reset");
        call(objclass_register_all);
        fakes.clear_log();
    }
    uint32_t alloc(uint32_t c) { return call(objpool_alloc, {c, 16}); }
    Records class_list(uint32_t c) {
        Records out;
        // A zero record starts at the head of class c, and a record continues after itself. The
        // 2000 cap exceeds the 1024 records, so a list that loops ends in a wrong size instead of
        // a hang.
        for (uint32_t r = call(objpool_list_first, {0, c}); r != 0 && out.size() < 2000;
             r = call(objpool_list_first, {r, 0})) {
            out.push_back(r);
        }
        return out;
    }
    int16_t free_head() const { return s16(kObjPoolFreeHead); }
    // The enable bytes form one row of kObjClasses per phase, so a class can take part in phase 1
    // and not in phase 0.
    void enable(uint32_t phase, uint32_t c) { kiln::write8(rdram, kObjPhaseEnable + phase * kObjClasses + c, 1); }
    // Update routine of class 0 (0x800A2E5C) answering from a script.
    kiln::testing::FakeFunction& update0() { return fake(0x800A2E5C, "update0"); }
};

TEST(ObjectPool, RegistrationStartsSerialsAt1000InIndexOrder) {
    PoolWorld w;
    const uint32_t first = w.alloc(5);
    const uint32_t second = w.alloc(5);
    EXPECT_EQ(first, 0x80224EF0u);
    EXPECT_EQ(second, 0x80224F34u);
    EXPECT_EQ(w.u32(first), 1000u);
    EXPECT_EQ(w.u32(second), 1001u);
    EXPECT_EQ(w.call(objpool_find_new_of_class, {0, 5}), second) << "new records are pushed at the front";
    EXPECT_EQ(w.call(objpool_find_new_of_class, {second, 5}), first);
    EXPECT_EQ(w.call(objpool_find_new_of_class, {first, 5}), 0u);
    // Class entries are 12 bytes with the draw routine in the third word, so class 4's is at 48 +
    // 8 = 56.
    EXPECT_EQ(w.u32(camera::kObjClassTable + 12 * 4 + 8), 0x80094744u) << "class 4's draw routine";
}

TEST(ObjectPool, RegistrationRunsTheClassResetsInOrder) {
    // A bare GameWorld, since PoolWorld would already have registered the classes and cleared the
    // log this test reads.
    GameWorld w;
    for (uint32_t reset : kResets) w.fake(reset, "reset_" + std::to_string(reset));
    w.call(objclass_register_all);
    std::vector<uint32_t> order = w.fakes.call_addresses();
    EXPECT_EQ(order, (std::vector<uint32_t>(std::begin(kResets), std::end(kResets))));
}

TEST(ObjectPool, AFullPoolRecyclesOnlyForLowClasses) {
    PoolWorld w;
    // Ten records of class 50, ten of 47 and 1004 of class 2 fill the pool. Class 47 is there so
    // that recycling has to choose between two high classes.
    for (uint32_t i = 0; i < kObjRecords; ++i) w.alloc(i < 10 ? 50 : (i < 20 ? 47 : 2));
    w.call(objpool_run_all, {0});  // merges
    EXPECT_EQ(w.free_head(), -1);
    EXPECT_EQ(w.alloc(50), 0u) << "class 8 and above gets nothing";
    const Records class50 = w.class_list(50);
    ASSERT_EQ(class50.size(), 10u);
    kiln::write32(w.rdram, class50.front() + 0x20, 0x5A5A5A5A);
    const uint32_t got = w.alloc(4);
    EXPECT_EQ(got, class50.front()) << "the newest record of the highest non-empty class from 64 down";
    EXPECT_EQ(w.u32(got + 0x20), 0x5A5A5A5Au) << "class data is not cleared";
    EXPECT_EQ(w.u32(got + obj::kClass), 4u);
    EXPECT_EQ(w.class_list(50).size(), 9u);
    EXPECT_EQ(w.alloc(65), 0u) << "no class 65";
    // The counter holds the next serial: 1024 allocations and one recycling took one each, while
    // the refused requests for classes 50 and 65 took none.
    EXPECT_EQ(w.u32(kObjSerialCounter), 1000u + kObjRecords + 1);
}

TEST(ObjectPool, AFullPoolWithNothingRecyclableFails) {
    PoolWorld w;
    for (uint32_t i = 0; i < kObjRecords; ++i) w.alloc(3);
    w.call(objpool_run_all, {0});
    EXPECT_EQ(w.alloc(0), 0u);
}

TEST(ObjectPool, UpdatesThatFreeEveryRecordLeaveTheOldestAtTheFreeHead) {
    PoolWorld w;
    w.enable(0, 0);
    // A braced list is evaluated left to right, so made[0] is the first record allocated and
    // made[2] the last.
    const Records made = {w.alloc(0), w.alloc(0), w.alloc(0)};
    auto& update = w.update0();
    w.call(objpool_run_all, {0});  // merged, each updated once and kept
    // The update routine answers through the address in its second argument, and 1 asks the pass
    // to free the record.
    update.does([](uint8_t* r, RegisterContext* c) { kiln::write32(r, kiln::arg_u32(c, 1), 1); });
    w.call(objpool_run_all, {0});
    EXPECT_TRUE(w.class_list(0).empty());
    // One merge takes the new-record list from its front, the last one made, so that one becomes the
    // oldest of the class list; freed newest first, it ends at the free list's head.
    EXPECT_EQ(w.call(objpool_take_free), made[2]);
    EXPECT_EQ(w.call(objpool_take_free), made[1]);
    EXPECT_EQ(w.u32(made[2]), 0u) << "serial cleared";
}

TEST(ObjectPool, AnUpdateAnsweringTwoRunsAgainAtOnce) {
    PoolWorld w;
    w.enable(1, 0);
    const uint32_t r = w.alloc(0);
    int calls = 0;
    // Calls one and two answer 2 and the third answers 0, so a single pass makes three calls.
    w.update0().does(
        [&](uint8_t* rd, RegisterContext* c) { kiln::write32(rd, kiln::arg_u32(c, 1), ++calls < 3 ? 2 : 0); });
    w.call(objpool_run_all, {1});
    EXPECT_EQ(calls, 3);
    w.call(objpool_run_all, {0});
    EXPECT_EQ(calls, 3) << "class 0 does not take part in phase 0";
    EXPECT_EQ(w.class_list(0), (Records{r}));
}

TEST(ObjectPool, ARecordMadeDuringTheUpdatePassIsDrawnButNotUpdatedThatFrame) {
    PoolWorld w;
    w.enable(0, 0);
    w.enable(0, 1);
    w.alloc(0);
    std::vector<std::string> seen;
    w.update0().does([&](uint8_t* rd, RegisterContext* c) {
        seen.push_back("update0");
        // Only the first update allocates; the new class 1 record is still pending while the pass
        // runs, though class 1 is enabled.
        if (seen.size() == 1) kiln::call(rd, c, objpool_alloc, {1, 56});
    });
    w.fake(0x800EED90, "update1").does([&](uint8_t*, RegisterContext*) { seen.push_back("update1"); });
    w.fake(0x800EF578, "draw1").does([&](uint8_t*, RegisterContext*) { seen.push_back("draw1"); });
    // The hook lambdas capture nothing, so they reach this test's vector through a static pointer.
    static std::vector<std::string>* hooks = nullptr;
    hooks = &seen;
    testing::ScopedHostHook begin(HostHook::BeginObjectIdScope, [](uint8_t*, RegisterContext* c) {
        hooks->push_back("begin " + std::to_string(static_cast<uint32_t>(c->r4) == record(1)));
    });
    testing::ScopedHostHook end(HostHook::EndObjectIdScope,
                                [](uint8_t*, RegisterContext*) { hooks->push_back("end"); });
    w.call(objpool_run_all, {0});
    w.call(objpool_draw_all);
    // "begin 1" shows the scope opened with the second record's address; the class 0 record opens
    // no scope.
    EXPECT_EQ(seen, (std::vector<std::string>{"update0", "begin 1", "draw1", "end"}));
}

TEST(ObjectPool, FreeingUnlinksFromEitherListAndIgnoresADetachedRecord) {
    PoolWorld w;
    const uint32_t a = w.alloc(9), b = w.alloc(9);
    w.call(objpool_free, {a});  // still in the new-record list
    EXPECT_EQ(w.call(objpool_find_new_of_class, {0, 9}), b);
    EXPECT_EQ(w.call(objpool_find_new_of_class, {b, 9}), 0u);
    EXPECT_EQ(w.s16(kObjPoolFreeHead), 0);
    w.call(objpool_run_all, {0});
    w.call(objpool_free, {b});  // from its class list
    EXPECT_TRUE(w.class_list(9).empty());
    // Taking a record straight from the free list leaves it on no list, and the 77 written over
    // its serial would reveal a free that cleared it.
    const uint32_t detached = w.call(objpool_take_free);
    kiln::write32(w.rdram, detached, 77);
    const int16_t head = w.free_head();
    w.call(objpool_free, {detached});
    EXPECT_EQ(w.free_head(), head) << "in no list: unchanged";
    EXPECT_EQ(w.u32(detached), 77u);
    w.call(objpool_release, {detached});
    EXPECT_EQ(w.call(objpool_take_free), detached);
}

TEST(ObjectPool, NotificationsReachEveryHitObjectWithAnEventRoutine) {
    PoolWorld w;
    const uint32_t with_event = w.alloc(3), without = w.alloc(0);
    auto& event = w.fake(0x800A702C, "event3").records_stack_args(1);
    // The faked query reports three hits 36 bytes apart: one with an event routine, an empty one
    // and one of class 0, which has none. Just one event may result.
    w.fake(0x800B3748, "cell_collide_query").records_stack_args(1).does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t hits = kiln::arg_u32(c, 2);
        kiln::write32(r, hits, with_event);
        kiln::write32(r, hits + 36, 0);
        kiln::write32(r, hits + 72, without);
        kiln::ret_u32(c, 3);
    });
    auto& create = w.fake(0x800B205C, "cell_entity_create").records_stack_args(9).returns(0x0042);
    kiln::write16(w.rdram, 0x80397650, 9);
    w.call(object_collide_notify, {0x10007});
    ASSERT_EQ(event.call_count(), 1u);
    EXPECT_EQ(event.calls()[0].args, (std::array<uint32_t, 4>{with_event, 0, 2, 0}));
    EXPECT_EQ(kiln::read16(w.rdram, 0x80397650), 0u);

    kiln::testing::plant_floats(w.rdram, 0x80300000, {10.9f, -3.5f, 70000.0f});
    kiln::write32(w.rdram, kiln::testing::kTestStackPointer + 0x10, 0xBEEF);
    kiln::write32(w.rdram, kiln::testing::kTestStackPointer + 0x14, 0x1234);
    w.call(object_collide_notify_2, {0x105, 0x80300000, 20, 0xCAFE});
    const auto made = create.calls().at(0);
    // Coordinates are truncated toward zero and cut to 16 bits: 10.9 gives 10, -3.5 gives -3 and
    // 70000 wraps to 4464.
    EXPECT_EQ(made.args, (std::array<uint32_t, 4>{0, 10, 0xFFFFFFFD, 70000 - 65536}));
    // The radius of 20 becomes -20 and 20 on each axis, and 0x105 arrives as 5.
    EXPECT_EQ(made.stack_args, (std::vector<uint32_t>{0xFFFFFFEC, 20, 0xFFFFFFEC, 20, 0xFFFFFFEC, 20, 0, 0, 5}));
    ASSERT_EQ(event.call_count(), 2u);
    const uint32_t record_at = event.calls()[1].args[3];
    EXPECT_EQ(event.calls()[1].args[2], 3u);
    // The event's record keeps the untruncated position, unlike the entity's coordinates.
    EXPECT_EQ(kiln::readf32(w.rdram, record_at), 10.9f);
    EXPECT_EQ(w.u32(record_at + 12), 0xCAFEu);
    EXPECT_EQ(w.u32(record_at + 16), 0xBEEFu);

    create.returns(0xFFFF);
    w.call(object_collide_notify_2, {0x105, 0x80300000, 20, 0xCAFE});
    EXPECT_EQ(event.call_count(), 2u) << "no entity, no query";
}

TEST(ObjectPool, SmallHelpers) {
    PoolWorld w;
    EXPECT_EQ(w.call(objpool_contains, {0x80224EF0}), 1u);
    // The range is half open: 1024 records of 0x44 bytes from 0x80224EF0 end at 0x80235EF0, which
    // is already outside.
    EXPECT_EQ(w.call(objpool_contains, {0x80235EEF}), 1u);
    EXPECT_EQ(w.call(objpool_contains, {0x80235EF0}), 0u);
    kiln::write8(w.rdram, kObjSignToggleByte, 1);
    // The byte is negated on each call, 1 to 0xFF and back.
    EXPECT_EQ(w.call(obj_sign_toggle), 0xFFu);
    EXPECT_EQ(w.call(obj_sign_toggle), 1u);
    auto& first = w.fake(0x800F2810, "contact34").returns(0);
    auto& second = w.fake(0x800E562C, "contact16").returns(0);
    EXPECT_EQ(w.call(object_pair_notify, {1, 2, 3, 4}), 0u);
    second.returns(7);
    // Any nonzero reply is reduced to 1, here from 7.
    EXPECT_EQ(w.call(object_pair_notify, {1, 2, 3, 4}), 1u);
    EXPECT_EQ(second.calls()[1].args, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    first.returns(1);
    EXPECT_EQ(w.call(object_pair_notify, {1, 2, 3, 4}), 1u);
    EXPECT_EQ(second.call_count(), 2u) << "the second is asked only when the first says 0";
}

// The answer address 0 is "no answer wanted": the reply goes nowhere (a write there would fault in the
// test's RDRAM), and any other address takes the value.
TEST(ObjectPool, AnEventsReplyGoesToTheAnswerWordUnlessThereIsNone) {
    GameWorld w;
    constexpr uint32_t kAnswer = 0x80300000;
    answer_word(w.rdram, 0, 7);
    answer_word(w.rdram, kAnswer, 7);
    EXPECT_EQ(kiln::read32(w.rdram, kAnswer), 7u);
}

}  // namespace
}  // namespace game
