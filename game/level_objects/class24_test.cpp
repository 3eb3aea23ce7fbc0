/*
 * Exercises spawn, break, draw and event against a simulated world in which the outside routines
 * are fakes that log their calls. The break routine itself is real, so an event that breaks the
 * object shows up both in memory and in the call log. Tests that compare the whole log clear it
 * after spawning, so that only the calls under test remain.
 */
#include "level_objects/class24.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace class24;
using Names = std::vector<std::string>;

constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kInstanceAt = 0x80406000;
constexpr uint32_t kModelTable = 0x80500000;
// Slot 5 of the object pool; the object on the other side of an event uses slot 9, so the two
// never overlap.
constexpr uint32_t kRecord = kObjPool + kObjRecordSize * 5;
constexpr uint32_t kEntityIndex = 4;
constexpr uint8_t kAreaByte = 2;
constexpr uint16_t kHeadingValue = 0x0800;
constexpr uint32_t kData = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;

// Gives each index its own address, 16 bytes apart, so a mixed-up lookup shows: model(10) is
// 0x805000A0 and model(11) is 0x805000B0.
uint32_t model(uint32_t index) { return kModelTable + 16 * index; }

struct Class24World : testing::GameWorld {
    Class24World() {
        const uint16_t models[] = {10, 11, 12};
        // Main, debris and broken model indices, at placement offsets 2, 4 and 6.
        for (uint32_t i = 0; i < 3; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, models[i]);
        kiln::writef32(rdram, kPosition, 300.0f);
        kiln::writef32(rdram, kPosition + 4, 400.0f);
        kiln::writef32(rdram, kPosition + 8, 0.0f);
        // The chain of three pointers that an animated spawn follows from the main model to its
        // texture list.
        kiln::write32(rdram, model(10), 0x80420000);
        kiln::write32(rdram, 0x80420000, 0x80420010);
        kiln::write32(rdram, 0x80420010, 0x80430000);
        alloc = &fake(0x800A18D0, "objpool_alloc").returns(kRecord);
        // Answers from the third argument, the model index, and ignores level and area.
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2)));
        });
        // This fake supplies the texture count. Its low byte is 7, so the expected frame count
        // also shows that the result is cut to 8 bits.
        fake(0x800B9C68, "dl_max_vertex_extent_2").returns(0x207);
        fake(0x800DF63C, "path_point_lerp").returns(1);
        fake(0x800DF558, "record_table_reset").records_stack_args(4).returns(kInstanceAt);
        // Eight arguments are passed, four of them on the stack, which must be recorded to see the
        // entity flags.
        move = &fake(0x800DF89C, "cell_entity_move_wrap").records_stack_args(4).returns(kEntityIndex);
        fake(0x800B22F8, "cell_entity_free");
        fake(0x800A1BE0, "objpool_free");
        fake(0x8009E9C8, "point_heading").returns(0x5555);
        fake(0x800DA7D0, "class64_spawn_random").records_stack_args(5);
        fake(0x800DA4F0, "class64_spawn_random_2").records_stack_args(2);
    }
    void spawn(uint8_t kind, uint8_t animated = 0) {
        kiln::write8(rdram, kPlacement + kPlaceKind, kind);
        kiln::write8(rdram, kPlacement + kPlaceAnimated, animated);
        // A failed assertion in here leaves this helper but not the test that called it.
        ASSERT_EQ(call(class24_spawn, {kPlacement, kLevel, kPosition, kHeadingValue, kAreaByte, 1}), kRecord);
    }
    void event(uint32_t code, uint32_t other_class = 0) {
        const uint32_t other = kObjPool + kObjRecordSize * 9;
        kiln::write32(rdram, other + obj::kClass, other_class);
        // A marker that is none of the real answers, so 0xAA afterwards means that nothing was
        // written.
        kiln::write32(rdram, kAnswer, 0xAA);
        call(class24_event, {kRecord, other, code, kData, kAnswer});
    }
    bool broken() const { return kiln::read8(rdram, kRecord + kBroken) != 0; }
    Names calls() const {
        Names out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }
    kiln::testing::FakeFunction* alloc;
    kiln::testing::FakeFunction* move;
};

TEST(Class24, SpawnByAnimationAndKind) {
    struct Case {
        uint8_t kind, animated;
        uint32_t cls, flags;
        uint8_t frames;
    };
    // Plain, wreck-leaving and animated objects. The first two expect 0 frames although the fake
    // would report 7, because the count is taken for animated ones alone.
    for (const Case& c : {Case{0, 0, 24, 0x100000, 0}, Case{3, 0, 24, 0x100002, 0}, Case{0, 1, 25, 0x100000, 7}}) {
        Class24World w;
        w.spawn(c.kind, c.animated);
        EXPECT_EQ(w.alloc->calls()[0].args[0], c.cls);
        EXPECT_EQ(w.alloc->calls()[0].args[1], kSpawnSize);
        // In order: area index, main model index, flags and the record.
        EXPECT_EQ(w.move->calls()[0].stack_args, (std::vector<uint32_t>{1, 10, c.flags, kRecord}));
        EXPECT_EQ(w.u32(kRecord + kDebris), model(11));
        EXPECT_EQ(w.u32(kRecord + kBrokenLook), model(12));
        EXPECT_EQ(w.u32(kRecord + kInstance), kInstanceAt);
        EXPECT_EQ(w.u32(kRecord + kHitPoints), 50u);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + kEntity), kEntityIndex);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + kHeading), kHeadingValue);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kArea), kAreaByte);
        EXPECT_FALSE(w.broken());
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kKind), c.kind);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kFrames), c.frames);
        EXPECT_EQ(kiln::readf32(w.rdram, kRecord + kY), 400.0f);
    }
}

TEST(Class24, ShotsTotallingFiftyLeaveItStanding) {
    Class24World w;
    w.spawn(0);
    kiln::write32(w.rdram, kData + 0x10, 25);
    // Two shots of 25 bring 50 down to exactly 0, which does not break it.
    w.event(0, 11);
    w.event(0, 50);
    EXPECT_EQ(w.u32(kAnswer), 1u);
    EXPECT_EQ(w.u32(kRecord + kHitPoints), 0u);
    EXPECT_FALSE(w.broken());
    w.event(0, 35);  // not a shot these objects take
    EXPECT_EQ(w.u32(kAnswer), 0xAAu);
    w.fakes.clear_log();
    // One more point takes the total to -1, the first value that breaks it.
    kiln::write32(w.rdram, kData + 0x10, 1);
    w.event(0, 37);
    EXPECT_TRUE(w.broken());
    // The order matters: debris reads its position from the record, so the record is freed last.
    EXPECT_EQ(w.calls(), (Names{"class64_spawn_random", "cell_entity_free", "objpool_free"}));
    const auto debris = w.fakes.calls()[0];
    EXPECT_EQ(debris.args, (std::array<uint32_t, 4>{model(11), kRecord + kX, kHeadingValue, kAreaByte}));
    // No heading is given on this path, so all five stack arguments are zero.
    EXPECT_EQ(debris.stack_args, (std::vector<uint32_t>(5, 0)));
    EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), model(12));
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceFlags), 1);
}

TEST(Class24, WreckStaysAndAnswersVehicles) {
    Class24World w;
    w.spawn(2);
    const uint32_t entity = entity_at(kEntityIndex);
    // Bit 0 is set on top of the spawn flags to show that the break leaves unrelated bits alone:
    // 0x100003 becomes 0x201.
    kiln::write32(w.rdram, entity + level_object::kEntityFlags, 0x100003);
    w.event(0, 4);
    EXPECT_EQ(w.u32(kAnswer), 1u);
    w.fakes.clear_log();
    w.event(3);  // damage breaks at once, hit points aside
    EXPECT_EQ(w.calls(), (Names{"point_heading", "class64_spawn_random_2"}));
    // The faked heading comes first, then the zero in the sixth place.
    EXPECT_EQ(w.fakes.calls()[1].stack_args, (std::vector<uint32_t>{0x5555, 0}));
    EXPECT_EQ(w.u32(entity + level_object::kEntityFlags), 0x201u);
    EXPECT_EQ(kiln::read16(w.rdram, entity + level_object::kEntityHeight), 2);
    w.event(0, 4);
    EXPECT_EQ(w.u32(kAnswer), 9u);
    // Broken: no more queries, hits or breaks.
    kiln::write8(w.rdram, kData + radial::kQueryArea, kAreaByte);
    kiln::write32(w.rdram, kData + radial::kQueryParamC, 0);
    kiln::write32(w.rdram, kAnswer, 0);
    // Code 4 is the query. Called directly so the answer starts at 0; area and parameter both
    // match, so the broken state is what keeps it silent.
    w.call(class24_event, {kRecord, 0, 4, kData, kAnswer});
    EXPECT_EQ(w.u32(kAnswer), 0u);
    w.fakes.clear_log();
    // Code 5 is a radial hit. A wreck does not even ask for a heading, and the touch by class 21
    // ends inside the break routine.
    w.event(5);
    w.event(0, 21);
    EXPECT_EQ(w.calls(), Names{});
}

TEST(Class24, BrokenByTouchingStructuresAndBroadcasts) {
    for (uint32_t breaker : {12u, 21u}) {
        Class24World w;
        w.spawn(0);
        w.event(0, breaker);
        EXPECT_TRUE(w.broken());
        EXPECT_EQ(w.u32(kAnswer), 0xAAu);  // no answer
    }
    // A fresh object for the query, since those above are already broken.
    Class24World w;
    w.spawn(0);
    kiln::write8(w.rdram, kData + radial::kQueryArea, kAreaByte);
    kiln::write32(w.rdram, kData + radial::kQueryParamC, 0);
    kiln::write32(w.rdram, kAnswer, 0);
    w.call(class24_event, {kRecord, 0, 4, kData, kAnswer});
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 1);
    // Y sits 8 bytes into the answer and is copied as float bits.
    EXPECT_EQ(kiln::readf32(w.rdram, kAnswer + 8), 400.0f);
    w.event(5);
    EXPECT_TRUE(w.broken());
}

TEST(Class24, WithoutCellEntityTheRecordStays) {
    Class24World w;
    w.spawn(0);
    // Overwrites the index that spawning stored, so the break sees an object without a cell
    // entity.
    kiln::write16(w.rdram, kRecord + kEntity, 0xFFFF);
    kiln::write32(w.rdram, kRecord + kBrokenLook, 0);
    kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0xF1);
    w.fakes.clear_log();
    w.call(class24_break, {kRecord, 0, 0});
    // Neither free is called, although kind 0 would normally bring both.
    EXPECT_EQ(w.calls(), Names{"class64_spawn_random"});
    // With no broken model the whole views byte is cleared, from 0xF1 to 0.
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), 0);
}

TEST(Class24, AnimatedDrawStepsTheFrame) {
    struct Case {
        uint8_t frames;
        uint8_t expected;
    };
    // The counter is 47: 47 % 7 is 5, while 0 frames count as 1 and give frame 0, just like 1
    // frame. The high 6 of 0x6C stays throughout.
    for (const Case& c : {Case{7, 0x65}, Case{0, 0x60}, Case{1, 0x60}}) {
        Class24World w;
        w.spawn(0, 1);
        // Replaces the 7 that spawning stored, to reach the other counts.
        kiln::write8(w.rdram, kRecord + kFrames, c.frames);
        kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0x6C);
        kiln::write32(w.rdram, kFrameCounter, 47);
        w.call(class25_draw, {kRecord});
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), c.expected) << int(c.frames);
    }
}

}  // namespace
}  // namespace game
