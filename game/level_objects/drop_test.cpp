/*
 * Drives the falling drop through spawn, event, update and draw against simulated memory, with
 * fakes in place of some of the functions it calls. Each test builds its own DropWorld and spawns
 * first, because the later calls work on the record at kObjectRecord. From there the record's
 * state decides what happens: a hit starts the delay, updates at chosen frame numbers start and
 * run the fall, and the draw is judged by the arguments the fakes recorded.
 */
#include "level_objects/drop.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace drop;
using testing::kObjectRecord;
using Names = std::vector<std::string>;

constexpr uint32_t kPlacement = 0x80400000;
constexpr uint32_t kPosition = 0x80401000;
constexpr uint32_t kQuery = 0x80402000;
constexpr uint32_t kAnswer = 0x80403000;
constexpr uint8_t kAreaByte = 6;

struct DropWorld : testing::ObjectsWorld {
    DropWorld() {
        kiln::write16(rdram, kPlacement + 2, 9);
        points(kPosition, {10.0f, 20.0f, 30.0f});
        // A range of 0 takes the chance out of the start speed, so the spawn and the whole fall
        // can be checked against exact numbers.
        points(kSpeedRange, {0.0f, -1.0f, 2.0f, 100.0f});  // speed (0 - 1) x 2, start height 100
        set_f(kPull, -10.0f);
        fake(0x800DF758, "bank_model_record").returns(0x80500000);
        set_frame(2000);
    }
    void spawn() { call(class48_spawn, {kPlacement, 0x80410000, kPosition, 0x1000, kAreaByte, 0}); }
    uint32_t state() const { return u32(kObjectRecord + kState); }
    // The answer byte is cleared before each event, so a 1 found afterwards was written by that
    // event. The defaults describe a broadcast that recruits the drop.
    void event(uint32_t code, uint32_t param_c = 0, uint32_t area = kAreaByte) {
        kiln::write8(rdram, kQuery, static_cast<uint8_t>(area));
        kiln::write32(rdram, kQuery + 4, param_c);
        kiln::write8(rdram, kAnswer, 0);
        call(class48_event, {kObjectRecord, 0, code, kQuery, kAnswer});
    }
    void update() { call(class48_update, {kObjectRecord, 0x80420000}); }
};

TEST(Drop, SpawnStartsHighWithRandomSpinsAndWaits) {
    DropWorld w;
    w.spawn();
    EXPECT_EQ(w.f(kObjectRecord + kZ), 100.0f);
    EXPECT_EQ(w.f(kObjectRecord + kSpeed), -2.0f);
    EXPECT_EQ(w.s16(kObjectRecord + kRadius), 30);
    EXPECT_EQ(w.u32(kObjectRecord + kModel), 0x80500000u);
    for (uint32_t spin : {kSpinA, kSpinB}) {
        EXPECT_GE(w.s16(kObjectRecord + spin), 182);
        EXPECT_LE(w.s16(kObjectRecord + spin), 363);
    }
    // The seed must have advanced by exactly three draws, so an added or dropped random call fails
    // here even when the values still fit their ranges.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(3));
}

TEST(Drop, OnlyItsOwnAreasBroadcastsWithParameterCZeroRecruitIt) {
    DropWorld w;
    w.spawn();
    w.event(radial::kEventQuery, 1);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 0u);
    w.event(radial::kEventQuery, 0, kAreaByte + 1);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 0u);
    w.event(radial::kEventQuery);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 1u);
    EXPECT_EQ(w.f(kAnswer + radial::kAnswerY), 20.0f);
}

TEST(Drop, TheFirstHitStartsTheDelayAndTheFallEndsExactlyOnTheGround) {
    DropWorld w;
    w.spawn();
    w.event(radial::kEventHit);
    EXPECT_EQ(w.state(), kTriggered);
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 0u) << "the flag is not set";
    const uint32_t timer = w.u32(kObjectRecord + kTimer);
    // The fall begins at timer + 121, so a timer 0 to 59 frames in the past means a delay of 121
    // down to 62 frames. A timer later than 2000 would wrap the unsigned difference and fail as
    // well.
    EXPECT_LE(2000 - timer, 59u);
    w.event(radial::kEventHit);
    EXPECT_EQ(w.u32(kObjectRecord + kTimer), timer) << "a second hit changes nothing";
    auto& draw = w.fake(0x800AE4D0, "object_draw_in_views");
    w.call(class48_draw, {kObjectRecord});
    EXPECT_EQ(draw.call_count(), 0u) << "not drawn before it falls";
    w.set_frame(timer + 120);
    w.update();
    EXPECT_EQ(w.state(), kTriggered);
    // The update that switches to falling leaves the height alone; the first step, 100 - 12 = 88,
    // comes with the next one.
    w.set_frame(timer + 121);
    w.update();
    EXPECT_EQ(w.state(), kFalling);
    // Speeds -12, -22, -32, -42: heights 88, 66, 34, -8 -> 0.
    for (float h : {88.0f, 66.0f, 34.0f}) {
        w.update();
        EXPECT_EQ(w.f(kObjectRecord + kZ), h);
    }
    w.update();
    EXPECT_EQ(w.state(), kLanded);
    EXPECT_EQ(w.f(kObjectRecord + kZ), 0.0f);
    w.update();
    EXPECT_EQ(w.f(kObjectRecord + kSpeed), -42.0f) << "no longer used";
}

TEST(Drop, ItLandsInItsPlacedOrientation) {
    DropWorld w;
    w.spawn();
    kiln::write32(w.rdram, kObjectRecord + kState, kLanded);
    w.set_f(kObjectRecord + kZ, 0.0f);
    w.fake(0x800AD14C, "views_visible_mask").returns(1);
    auto& angles = w.fake(0x8009F090, "mtx4_from_angles_pos");
    w.fake(0x800AA598, "light_entry_word").returns(0x80600000);
    auto& draw = w.fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
    w.call(class48_draw, {kObjectRecord});
    ASSERT_EQ(angles.call_count(), 1u);
    // Both spins are at least 182 after the spawn, so the zeros show that the landed draw leaves
    // them out.
    EXPECT_EQ(angles.calls()[0].args[1], 0u);
    EXPECT_EQ(angles.calls()[0].args[2], 0x1000u);
    EXPECT_EQ(angles.calls()[0].args[3], 0u);
    EXPECT_EQ(draw.calls()[0].args[1], 0x80600000u);
}

}  // namespace
}  // namespace game
