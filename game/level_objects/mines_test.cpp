/*
 * Runs the class 34 routines on planted memory, with recording fakes in place of the engine calls
 * they make. A test builds a MineWorld, lays a mine, moves the frame counter, sends events and
 * then reads the record, the answer block and the call log. The allocation fake hands out the same
 * record each time, so a world holds one laid mine; the reclaim test plants its own list of
 * records instead. Order matters: a mine has to be laid at kStartFrame and then armed before a
 * touch, blast or broadcast has an effect on it.
 */
#include "level_objects/mines.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace mine;
using testing::kObjectRecord;
using Names = std::vector<std::string>;

constexpr uint32_t kPosition = 0x80400000;
// Record 9 of the pool, apart from record 6 that the allocation fake hands out, so giving the
// sender a class does not disturb the mine.
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;
constexpr uint32_t kSenderData = 0x80410000;
constexpr uint32_t kAnswer = 0x80420000;
constexpr uint32_t kQuery = 0x80430000;
constexpr uint32_t kEntityIndex = 33;
constexpr uint32_t kStartFrame = 1000;
constexpr uint8_t kAreaByte = 4;

// World with one sender and a mine position ready. The three fakes kept as pointers are those
// whose answers or recorded arguments the tests reach directly; the others are read through the
// log by name.
struct MineWorld : testing::ObjectsWorld {
    MineWorld() {
        // The fractions are there to show truncation: the cell entity is expected at 120, -40 and
        // 8, while the area test still gets 120.5.
        points(kPosition, {120.5f, -40.25f, 8.0f});
        // Two different half sizes, so the placement test can tell which one was read: a jumping
        // mine is expected to span -16 to 16, the second entry.
        kiln::write16(rdram, kHalfSizes, 12);
        kiln::write16(rdram, kHalfSizes + 2, 16);
        set_frame(kStartFrame);
        inside = &fake(0x800B02D4, "area_contains_point").returns(1);
        place = &fake(0x800B1898, "cell_entity_create_oriented").records_stack_args(9).returns(kEntityIndex);
        fake(0x800B22F8, "cell_entity_free");
        fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        fake(0x800A2C6C, "object_collide_notify_2").records_stack_args(2);
        fire = &fake(0x800DC968, "weapon_fire").records_stack_args(6);
        // The sender's record points to a data block, in which TouchesByKind plants the vehicle
        // type at +0x98.
        kiln::write32(rdram, kSender + 0x0C, kSenderData);
        for (uint32_t set : {kTouchVehicle, kTouchTeamVehicle, kTouchBlast}) points(set, {0.0f, 4.0f, 2.0f});
        set_f(kRiseAccel, -3.0f);
    }
    // Bit 8 is set above the area number, so a test that expects kAreaByte also proves that only
    // the low byte is kept. The last argument, 3, is the owner expected later in the record, the
    // answer, the blast and the shots.
    void lay(uint32_t mode) { call(class34_spawn, {kPosition, 0x100 | kAreaByte, mode, 3}); }
    // Returns the word that the update sets to 1 when the record can be released. It is zeroed
    // first, so the result belongs to this update alone.
    uint32_t update() {
        kiln::write32(rdram, 0x80440000, 0);
        call(class34_update, {kObjectRecord, 0x80440000});
        return u32(0x80440000);
    }
    uint32_t state() const { return u32(kObjectRecord + kState); }
    // One sender plays every kind of toucher, so its class is written before each event. The
    // answer block is not cleared here; a test that looks for a second answer has to zero it
    // first.
    void event(uint32_t code, uint32_t sender_class, uint32_t data = 0) {
        kiln::write32(rdram, kSender + obj::kClass, sender_class);
        call(class34_event, {kObjectRecord, kSender, code, data, kAnswer});
    }
    // Expects a mine laid at kStartFrame: 46 frames is the first age at which it arms. The ASSERT
    // leaves only this helper when it fails, and the calling test runs on.
    void arm() {
        set_frame(kStartFrame + 46);
        update();
        ASSERT_EQ(state(), kArmed);
    }
    kiln::testing::FakeFunction* inside;
    kiln::testing::FakeFunction* place;
    kiln::testing::FakeFunction* fire;
};

TEST(Mines, ALaidMineHasItsEntityAndArmsOnlyAfterMoreThan45Frames) {
    MineWorld w;
    w.lay(kJumping);
    EXPECT_EQ(w.inside->calls()[0].args[2], kAreaByte);
    EXPECT_EQ(w.inside->calls()[0].f12, 120.5f);
    const auto p = w.place->calls()[0];
    // Whole units in two's complement: 0xFFFFFFD8 is -40, cut from -40.25, and 0xFFFFFFF0 is -16,
    // the negative half size.
    EXPECT_EQ(p.args, (std::array<uint32_t, 4>{kObjectRecord, 120, 0xFFFFFFD8, 8}));
    EXPECT_EQ(p.stack_args, (std::vector<uint32_t>{0xFFFFFFF0, 16, 0xFFFFFFF0, 16, 0, 10, 0, 0x100, kAreaByte}));
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + kEntity), kEntityIndex);
    EXPECT_EQ(w.u32(kObjectRecord + kOwner), 3u);
    EXPECT_EQ(w.u32(kObjectRecord + kStamp), kStartFrame);
    // Comparing the generator's state counts the draws: one number more or less in the spawn would
    // shift each later random value of the game.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2)) << "heading and blink phase";
    for (const auto& [frame, armed] : {std::pair{kStartFrame + 45, false}, {kStartFrame + 46, true}}) {
        w.set_frame(frame);
        EXPECT_EQ(w.update(), 0u);
        EXPECT_EQ(w.state() == kArmed, armed) << frame;
    }
}

TEST(Mines, OutsideItsAreaOrWithoutARecordNothingIsLaid) {
    MineWorld w;
    w.inside->returns(0);
    w.lay(kPlain);
    // The area is tested before a record is asked for, so a refused mine takes nothing from the
    // pool.
    EXPECT_EQ(w.alloc->call_count(), 0u);
    w.inside->returns(1);
    w.alloc->returns(0);
    w.lay(kPlain);
    EXPECT_EQ(w.place->call_count(), 0u);
    // The seed is unchanged after both failures, so a mine that was not laid draws no random
    // numbers.
    EXPECT_EQ(w.u32(kRandomSeed), testing::kObjectSeed);
}

TEST(Mines, APlainMineTriggeredByAVehicleBlastsNineFramesLaterAndAnswersEveryTouch) {
    MineWorld w;
    w.lay(kPlain);
    w.event(0, 4);
    EXPECT_EQ(w.state(), kLaid) << "unarmed mines ignore touches";
    EXPECT_EQ(w.u32(kAnswer), 0u);
    w.arm();
    // Laying and arming have already logged calls; without clearing them the exact list of names
    // below could not match.
    w.fakes.clear_log();
    w.event(0, 4);
    EXPECT_EQ(w.state(), kTriggered);
    EXPECT_EQ(w.names(), (Names{"cell_entity_free", "effect_spawn"}));
    EXPECT_EQ(w.calls_of("effect_spawn")[0].stack_args[0], kTriggerEffect);
    EXPECT_EQ(w.s16(kObjectRecord + kEntity), -1);
    // The answer carries 13 in its first word, 20 at +8, the owner 3 at +12 and the mine's x from
    // +0x10. The same 20 is handed to the blast call below.
    EXPECT_EQ((std::vector<uint32_t>{w.u32(kAnswer), w.u32(kAnswer + 8), w.u32(kAnswer + 12), w.u32(kAnswer + 0x10)}),
              (std::vector<uint32_t>{13, 20, 3, kiln::f32_bits(120.5f)}));
    // A second touch four frames later keeps the delay but answers again.
    kiln::write32(w.rdram, kAnswer, 0);
    w.set_frame(kStartFrame + 50);
    w.event(0, 4);
    EXPECT_EQ(w.u32(kObjectRecord + kStamp), kStartFrame + 46);
    EXPECT_EQ(w.u32(kAnswer), 13u);
    // The delay runs from the first touch at frame 1046: 1054 is eight frames on and still quiet,
    // 1055 is the ninth. Counted from the second touch at 1050, the blast would not come before
    // 1059.
    w.set_frame(kStartFrame + 54);
    EXPECT_EQ(w.update(), 0u);
    w.set_frame(kStartFrame + 55);
    EXPECT_EQ(w.update(), 1u);
    const auto blast = w.calls_of("object_collide_notify_2");
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ(blast[0].args, (std::array<uint32_t, 4>{kAreaByte, kObjectRecord + kX, 108, 20}));
    EXPECT_EQ(blast[0].stack_args, (std::vector<uint32_t>{3, kBlastMask}));
}

TEST(Mines, TouchesByKind) {
    struct Case {
        const char* name;
        uint32_t mode, sender_class, vehicle_type, state, answer;
    };
    for (const Case& c : {Case{"a type-4 vehicle neither triggers nor is answered", kPlain, 4, 4, kArmed, 0},
                          Case{"a team vehicle triggers without an answer", kPlain, 28, 0, kTriggered, 0},
                          Case{"a vehicle launches a jumping mine without an answer", kJumping, 4, 0, kRising, 0},
                          Case{"a team vehicle launches a jumping mine", kJumping, 28, 0, kRising, 0},
                          Case{"a shot does nothing", kPlain, 11, 0, kArmed, 0}}) {
        // Each row needs its own world, because a touch changes the mine's state and a leftover
        // answer would hide a missing one.
        MineWorld w;
        w.lay(c.mode);
        w.arm();
        kiln::write32(w.rdram, kSenderData + 0x98, c.vehicle_type);
        w.event(0, c.sender_class);
        EXPECT_EQ(w.state(), c.state) << c.name;
        EXPECT_EQ(w.u32(kAnswer), c.answer) << c.name;
    }
}

TEST(Mines, AJumpingMineRisesThenFires17ShotsTurning11565Apart) {
    MineWorld w;
    w.lay(kJumping);
    w.arm();
    w.event(3, 0);  // a blast launches it: speed = 2 x (4 + 0)
    ASSERT_EQ(w.state(), kRising);
    EXPECT_EQ(w.f(kObjectRecord + kSpeed), 8.0f);
    EXPECT_EQ(w.calls_of("sfx_play_at")[0].args[0], 52u);
    EXPECT_EQ(w.update(), 0u);  // 8 - 3 = 5 up
    EXPECT_EQ(w.f(kObjectRecord + kZ), 13.0f);
    EXPECT_EQ(w.update(), 0u);  // 2 up
    EXPECT_EQ(w.update(), 0u);  // -1: the top
    EXPECT_EQ(w.state(), kSpraying);
    // 8 + 5 + 2: the update in which the speed falls to -1 ends the rise without taking the mine
    // down again.
    EXPECT_EQ(w.f(kObjectRecord + kZ), 15.0f);
    EXPECT_EQ(w.calls_of("effect_spawn").size(), 3u) << "a trail each rising update";
    const uint16_t first = kiln::read16(w.rdram, kObjectRecord + kHeading);
    uint32_t freed = 0;
    // The results are added up, so a sum of 1 shows that one of the 17 updates asked for the
    // release and the other 16 did not.
    for (int i = 0; i < 17; ++i) freed += w.update();
    EXPECT_EQ(freed, 1u);
    const auto shots = w.fire->calls();
    ASSERT_EQ(shots.size(), 17u);
    for (uint32_t i = 0; i < 17; ++i) {
        // The heading wraps at 16 bits, hence the cast: by shot 6 the turn is 69390, which is 3854
        // past the first heading.
        EXPECT_EQ(shots[i].args[3], static_cast<uint16_t>(first + 11565 * i)) << i;
        EXPECT_EQ(shots[i].stack_args, (std::vector<uint32_t>{3, hidden_gun::kShot, 15, 0, 0, 7})) << i;
        const uint32_t dir = shots[i].args[2];
        EXPECT_LT(kiln::readf32(w.rdram, dir + 8), 0.0f) << "downward " << i;
    }
    EXPECT_EQ(w.calls_of("effect_spawn").back().stack_args[0], kBurstEffect);
    // Laying drew two numbers, the launch one, each shot one.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2 + 1 + 17));
}

TEST(Mines, BroadcastsRemoveArmedMinesOfTheirAreaWithParameterCZeroOnly) {
    struct Case {
        const char* name;
        uint32_t param_c, area;
        bool armed;
        uint8_t flag;
    };
    for (const Case& c : {Case{"its area", 0, kAreaByte, true, 1}, Case{"parameter C", 1, kAreaByte, true, 0},
                          Case{"another area", 0, 5, true, 0}, Case{"unarmed", 0, kAreaByte, false, 0}}) {
        // A fresh world per row, so a flag of 0 cannot be a leftover from the row before.
        MineWorld w;
        w.lay(kPlain);
        if (c.armed) w.arm();
        kiln::write8(w.rdram, kQuery + radial::kQueryArea, static_cast<uint8_t>(c.area));
        kiln::write32(w.rdram, kQuery + radial::kQueryParamC, c.param_c);
        w.event(radial::kEventQuery, 0, kQuery);
        EXPECT_EQ(kiln::read8(w.rdram, kAnswer + radial::kAnswerFlag), c.flag) << c.name;
        if (c.flag != 0) {
            EXPECT_EQ(w.f(kAnswer + radial::kAnswerY), -40.25f);
        }
    }
    MineWorld w;
    w.lay(kPlain);
    w.arm();
    w.event(radial::kEventHit, 0);
    EXPECT_EQ(w.state(), kRemoved);
    w.fakes.clear_log();
    EXPECT_EQ(w.update(), 1u);
    // A removed mine goes quietly: its entity is freed, with no effect and no blast.
    EXPECT_EQ(w.names(), (Names{"cell_entity_free"}));
}

TEST(Mines, BurstMinesSprayAtOnce) {
    MineWorld w;
    w.call(class34_spawn_burst, {kPosition, kAreaByte, 5});
    EXPECT_EQ(w.state(), kSpraying);
    EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kShots), 17u);
    EXPECT_EQ(w.s16(kObjectRecord + kEntity), -1);
    EXPECT_EQ(w.place->call_count(), 0u);
    // One update is enough for the first shot, as a burst mine skips the laid and armed states. It
    // has no cell entity either, and its owner is the third spawn argument.
    w.update();
    EXPECT_EQ(w.fire->calls()[0].stack_args[0], 5u);
}

TEST(Mines, ReclaimTakesTheFirstListedMineWithAnEntity) {
    MineWorld w;
    auto& free = w.fake(0x800B22F8, "cell_entity_free");
    // The lists link records by 16-bit number and end at 0xFFFF. A head of 0 would name record 0,
    // so each head is set to the end mark.
    for (uint32_t c = 0; c < kObjClasses; ++c) kiln::write16(w.rdram, kObjClassListHeads + 2 * c, 0xFFFF);
    EXPECT_EQ(w.call(class34_reclaim_cell), 0u) << "no mines";
    // List 7 -> 3 -> 12: mine 7 was triggered (no entity), mine 3 holds entity 40.
    const uint16_t order[] = {7, 3, 12};
    kiln::write16(w.rdram, kObjClassListHeads + 2 * kClass, 7);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t r = kObjPool + kObjRecordSize * order[i];
        kiln::write16(w.rdram, r + obj::kNext, i < 2 ? order[i + 1] : 0xFFFF);
        // The numbers are 40 + i, so mine 3 holds entity 41 and mine 12 holds 42, and the number
        // freed tells which mine was taken.
        kiln::write16(w.rdram, r + kEntity, i == 0 ? 0xFFFF : 40 + i);
        // All three are in the armed state, so only the entity field can make the routine pass
        // over mine 7.
        kiln::write32(w.rdram, r + kState, kArmed);
    }
    EXPECT_EQ(w.call(class34_reclaim_cell), 1u);
    ASSERT_EQ(free.call_count(), 1u);
    EXPECT_EQ(free.calls()[0].args[0], 41u);
    const uint32_t taken = kObjPool + kObjRecordSize * 3;
    EXPECT_EQ(w.s16(taken + kEntity), -1);
    EXPECT_EQ(w.u32(taken + kState), kRemoved);
    w.fakes.clear_log();
    kiln::write32(w.rdram, 0x80440000, 0);
    w.call(class34_update, {taken, 0x80440000});
    EXPECT_TRUE(w.calls_of("cell_entity_free").empty()) << "the removal does not free the handed-over entity again";
    EXPECT_EQ(w.u32(0x80440000), 1u);
}

}  // namespace
}  // namespace game
