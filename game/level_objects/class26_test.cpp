/*
 * Runs the class-26 routines in emulated memory, with fakes for the routines they call that log
 * arguments and return fixed values. The fixture lays out a placement, level data, an area entry,
 * a cell entity and a model table. Every test spawns first, because contact, update and draw work
 * on what spawn stored, and then checks the record, the instance and entity memory, or the logged
 * calls and their order.
 */
#include "level_objects/class26.hpp"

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

using namespace class26;
using Names = std::vector<std::string>;

constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kAreas = 0x80401000;
constexpr uint32_t kBoundsBase = 0x80403000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kInstanceAt = 0x80406000;
constexpr uint32_t kModelTable = 0x80500000;
constexpr uint32_t kRecord = kObjPool + kObjRecordSize * 7;
constexpr uint32_t kEntityIndex = 6;
constexpr uint8_t kAreaByte = 1;
constexpr uint16_t kHeadingValue = 0x2000;
constexpr uint32_t kData = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;
constexpr uint32_t kResult = 0x80413000;

// Model records are 16 bytes apart, so model 10 lies at 0x805000A0 and an address found in the
// object record tells which number was looked up.
uint32_t model(uint32_t index) { return kModelTable + 16 * index; }

struct Class26World : testing::GameWorld {
    Class26World() {
        const uint16_t models[] = {10, 5, 12};
        for (uint32_t i = 0; i < 3; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, models[i]);
        kiln::write32(rdram, kLevel + level_object::kLevelAreas, kAreas);
        // Spawn is given area entry 1, so the pointer goes into the second entry. The bounds set
        // below it are those of the wreck's model 5, at 16 bytes a model.
        kiln::write32(rdram, kAreas + level_object::kAreaEntrySize + level_object::kAreaBounds, kBoundsBase);
        // The upper byte is set to show that just the low byte counts: 0x0237 must give a wreck
        // height of 0x37.
        kiln::write16(rdram, kBoundsBase + 16 * 5 + level_object::kBoundsTop, 0x0237);
        kiln::writef32(rdram, kPosition, 30.0f);
        kiln::writef32(rdram, kPosition + 4, 40.0f);
        kiln::writef32(rdram, kPosition + 8, 2.0f);
        kiln::write32(rdram, model(10), 0x80420000);
        kiln::write32(rdram, 0x80420000, 0x80420010);
        kiln::write32(rdram, 0x80420010, 0x80430000);
        const uint32_t e = entity_at(kEntityIndex);
        kiln::write16(rdram, e + level_object::kEntityBase, 100);
        kiln::write16(rdram, e + level_object::kEntityHeight, 30);
        kiln::write8(rdram, kAreaViewMasks + kAreaByte, 0x3);
        fake(0x800A18D0, "objpool_alloc").returns(kRecord);
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2)));
        });
        extent = &fake(0x800B9C68, "dl_max_vertex_extent_2").returns(2);
        fake(0x800DF558, "record_table_reset").records_stack_args(4).returns(kInstanceAt);
        fake(0x800DF89C, "cell_entity_move_wrap").records_stack_args(4).returns(kEntityIndex);
        random = &fake(0x8009D914, "random_u32").returns(7);
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        // Differs from the placement heading 0x2000, so a test can tell which of the two reached
        // the debris.
        fake(0x8009E9C8, "point_heading").returns(0x6000);
        fake(0x800DA7D0, "class64_spawn_random").records_stack_args(5);
        fake(0x800DA4F0, "class64_spawn_random_2").records_stack_args(2);
        fake(0x800AA058, "object_light_dl").returns(0x80480000);
        fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
        draw = &fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
    }
    void spawn(uint8_t choice) {
        kiln::write8(rdram, kPlacement + kPlaceFrame, choice);
        // Cleared before the call, so that the byte read later holds what this spawn wrote.
        kiln::write8(rdram, kInstanceAt + level_object::kInstanceViews, 0);
        // A failed ASSERT_EQ leaves just this helper; the calling test goes on.
        ASSERT_EQ(call(class26_spawn, {kPlacement, kLevel, kPosition, kHeadingValue, kAreaByte, 1}), kRecord);
    }
    uint32_t contact(uint32_t other_class) {
        const uint32_t other = kObjPool + kObjRecordSize * 9;
        kiln::write32(rdram, other + obj::kClass, other_class);
        // 0xAA marks an answer that the contact left unwritten.
        kiln::write32(rdram, kAnswer, 0xAA);
        call(class26_event, {kRecord, other, 0, kData, kAnswer});
        return u32(kAnswer);
    }
    bool broken() const { return kiln::read8(rdram, kRecord + kBroken) != 0; }
    Names calls() const {
        Names out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }
    kiln::testing::FakeFunction* extent;
    kiln::testing::FakeFunction* random;
    kiln::testing::FakeFunction* draw;
};

// A choice below the frame count is taken as it is, 254 is stored unchanged, and 255 or a choice
// past the end draws at random. A count of 0 becomes 1, so the modulo has no zero divisor: choice
// 5 is then out of range and gives frame 0.
TEST(Class26, SpawnChoosesItsFrame) {
    struct Case {
        uint8_t choice;
        uint32_t frames;
        uint8_t frame;
        bool drew;
    };
    // random_u32 gives 7: 7 mod 2 = 1, 7 mod 1 = 0.
    for (const Case& c : {Case{0, 2, 0, false}, Case{1, 2, 1, false}, Case{3, 2, 1, true}, Case{255, 2, 1, true},
                          Case{254, 2, 254, false}, Case{5, 0, 0, true}}) {
        Class26World w;
        w.extent->returns(c.frames);
        w.spawn(c.choice);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kFrame), c.frame) << int(c.choice);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kFrames), c.frames == 0 ? 1 : c.frames);
        EXPECT_EQ(w.random->call_count(), c.drew ? 1u : 0u) << int(c.choice);
        // The animated marker is not copied to the instance, which holds frame 0 instead.
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), c.frame == 254 ? 0 : c.frame);
        EXPECT_EQ(w.u32(kRecord + kMain), model(10));
        EXPECT_EQ(w.u32(kRecord + kWreck), model(5));
        EXPECT_EQ(w.u32(kRecord + kDebris), model(12));
        EXPECT_EQ(w.u32(kRecord + kWreckHeight), 0x37u);
        EXPECT_FALSE(w.broken());
        EXPECT_EQ(w.s16(entity_at(kEntityIndex) + level_object::kEntityHeight), 150);
    }
}

TEST(Class26, VehiclesCrushItAndTheWreckTakesOver) {
    Class26World w;
    w.spawn(1);
    w.fakes.clear_log();
    EXPECT_EQ(w.contact(4), 10u);
    EXPECT_TRUE(w.broken());
    EXPECT_EQ(w.calls(), (Names{"class64_spawn_random", "random_u32", "sfx_play_at"}));
    const auto calls = w.fakes.calls();
    // The first stack argument is the frame the object was showing, 1 here.
    EXPECT_EQ(calls[0].stack_args, (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(calls[2].args[0], 40u);  // odd draw
    w.fakes.clear_log();
    EXPECT_EQ(w.contact(4), 10u);  // once broken: still 10, nothing else
    EXPECT_TRUE(w.calls().empty());
    const uint32_t e = entity_at(kEntityIndex);
    // Of 0x8003 the update must clear 0x8000, keep the low bits 3 and add 0x40, which gives 0x43.
    kiln::write32(w.rdram, e + level_object::kEntityFlags, 0x8003);
    kiln::write32(w.rdram, e + level_object::kEntityWord4, 9);
    kiln::write32(w.rdram, kResult, 0);
    w.call(class26_update, {kRecord, kResult});
    // The 1 asks the caller to free the record, whose instance and entity now belong to the wreck.
    EXPECT_EQ(w.u32(kResult), 1u);
    EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), model(5));
    EXPECT_EQ(w.s16(e + level_object::kEntityHeight), 0x37);
    EXPECT_EQ(w.u32(e + level_object::kEntityFlags), 0x43u);
    EXPECT_EQ(w.u32(e + level_object::kEntityWord4), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), 0xF0);
}

// Classes 11, 35 and 50 break the object and get the answer 1, class 28 gets 1 without breaking
// it, and 12, 21 and 66 leave both answer and object alone.
TEST(Class26, ContactsByClass) {
    struct Case {
        uint32_t other_class, answer;
        bool breaks;
    };
    for (const Case& c : {Case{11, 1, true}, Case{35, 1, true}, Case{50, 1, true}, Case{28, 1, false},
                          Case{12, 0xAA, false}, Case{21, 0xAA, false}, Case{66, 0xAA, false}}) {
        Class26World w;
        w.spawn(0);
        EXPECT_EQ(w.contact(c.other_class), c.answer) << c.other_class;
        EXPECT_EQ(w.broken(), c.breaks) << c.other_class;
    }
}

TEST(Class26, DamageAndBroadcastBreakWithTheirHeading) {
    for (uint32_t code : {3u, 5u}) {
        Class26World w;
        // An even draw picks sound 4, where the fixture's odd 7 picks 40.
        w.random->returns(2);
        w.spawn(254);
        w.fakes.clear_log();
        w.call(class26_event, {kRecord, 0, code, kData, kAnswer});
        EXPECT_EQ(w.calls(), (Names{"point_heading", "class64_spawn_random_2", "random_u32", "sfx_play_at"}));
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{0x6000, 0}));  // animated: frame 0
        EXPECT_EQ(calls[3].args[0], 4u);
        EXPECT_TRUE(w.broken());
        // Still answers broadcast queries until its update hands over.
        kiln::write8(w.rdram, kData + radial::kQueryArea, kAreaByte);
        // The query names the object's own area and has 0 here; the reply is flag 1 with x at
        // offset 4.
        kiln::write32(w.rdram, kData + radial::kQueryParamC, 0);
        kiln::write32(w.rdram, kAnswer, 0);
        w.call(class26_event, {kRecord, 0, 4, kData, kAnswer});
        EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 1);
        EXPECT_EQ(kiln::readf32(w.rdram, kAnswer + 4), 30.0f);
    }
}

TEST(Class26, DrawsItsFrameInTheAreasViews) {
    Class26World w;
    w.spawn(254);
    // The upper four bits hold the instance's views: 0x60 gives 6, and 6 & 3 with the area's mask
    // leaves 2.
    kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0x60);
    for (uint32_t counter : {40u, 41u}) {
        // With two frames the animated object shows the counter modulo 2: 40 gives 0 and 41 gives
        // 1.
        kiln::write32(w.rdram, kFrameCounter, counter);
        w.call(class26_draw, {kRecord});
    }
    const auto calls = w.draw->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], model(10));
    EXPECT_EQ(calls[0].args[1], 0x80480000u);
    EXPECT_EQ(calls[0].stack_args, (std::vector<uint32_t>{0, 0, 0x2}));
    EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{0, 1, 0x2}));
    // 4 & 3 is 0, so no view is left and the draw count stays at 2.
    kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0x40);
    w.call(class26_draw, {kRecord});
    EXPECT_EQ(w.draw->call_count(), 2u);
}

}  // namespace
}  // namespace game
