/*
 * Runs the pop-up target's spawn, update, event and draw routines against simulated game memory,
 * with the routines they call replaced by fakes. A fixture lays out the level tables, the
 * placement, the speeds and the fakes' answers; the tests then spawn a target in a fresh world and
 * drive it by setting the frame number or sending hits. Results are read back from the object
 * record, the map instance, the call logs and the random seed. Spawning has to come first, because
 * the other routines work on the record it fills.
 */
#include "level_objects/popup.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/class21.hpp"
#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace popup;
using testing::kObjectRecord;
using Names = std::vector<std::string>;

constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kAreas = 0x80401000;
constexpr uint32_t kShapes = 0x80402000;
constexpr uint32_t kPlacement = 0x80403000;
constexpr uint32_t kPosition = 0x80404000;
constexpr uint32_t kInstanceAt = 0x80405000;
constexpr uint32_t kHit = 0x80406000;
constexpr uint32_t kAnswer = 0x80407000;
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;
constexpr uint32_t kEntityIndex = 21;
constexpr uint32_t kStart = 5000;

// The pointers to fakes are kept so that a test can change an answer or count calls. A changed
// answer for placing or for the game type has to be set before spawn(), which is where it is used.
struct PopupWorld : testing::ObjectsWorld {
    PopupWorld() {
        kiln::write32(rdram, kLevel + level_object::kLevelAreas, kAreas);
        // spawn() passes area entry index 1, so the shape table hangs off the second 56-byte
        // entry.
        kiln::write32(rdram, kAreas + 56 * 1 + level_object::kAreaBounds, kShapes);
        // Three model numbers: 10 turns up as model A, 11 is placed on the map and gives the shape
        // height, 12 is the wreck. Distinct values expose a swap.
        for (uint32_t i = 0; i < 3; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, static_cast<uint16_t>(10 + i));
        kiln::write16(rdram, kShapes + 16 * 11 + 0xC, 20);  // shape height 20
        points(kPosition, {50.0f, 60.0f, 0.0f});
        set_f(kSinkSpeed, 35.0f);
        set_f(kRiseSpeed, 35.0f);
        set_f(kWreckSinkSpeed, 100.0f);
        set_frame(kStart);
        fake(0x800DF758, "bank_model_record").does([](uint8_t*, RegisterContext* c) {
            // The returned address encodes the model number, so a test can tell which model was
            // looked up: 12 gives 0x805000C0.
            kiln::ret_u32(c, 0x80500000 + 16 * kiln::arg_u32(c, 2));
        });
        place = &fake(0x800DF89C, "cell_entity_place_model").records_stack_args(4).returns(kEntityIndex);
        fake(0x800DF558, "level_piece_add").records_stack_args(4).returns(kInstanceAt);
        game_type = &fake(0x8009D144, "game_type_in_7_14").returns(0);
        gun = &fake(0x800E2AEC, "class16_spawn").records_stack_args(3).returns(0x80600000);
        fake(0x800B129C, "cell_entity_query");
        fake(0x800B22F8, "cell_entity_free");
        fake(0x800E4F00, "class16_kill_mounted");
        score = &fake(0x800A9A98, "tank_score_add");
    }
    void spawn() { call(class27_spawn, {kPlacement, kLevel, kPosition, 0x2000, 3, 1}); }
    // Clears the result word first, so that a 1 comes from this update. It turns 1 once the
    // destroyed target has sunk far enough.
    uint32_t update() {
        kiln::write32(rdram, 0x80410000, 0);
        call(class27_update, {kObjectRecord, 0x80410000});
        return u32(0x80410000);
    }
    uint32_t state() const { return u32(kObjectRecord + kState); }
    // The answer word is cleared for each hit, so a 1 afterwards belongs to this shot and not to
    // an earlier one.
    void shot(uint32_t sender_class, int32_t damage, uint32_t player) {
        kiln::write32(rdram, kSender + obj::kClass, sender_class);
        kiln::write32(rdram, kHit + 0x10, static_cast<uint32_t>(damage));
        kiln::write32(rdram, kHit + 0x14, player);
        kiln::write32(rdram, kAnswer, 0);
        call(class27_event, {kObjectRecord, kSender, 0, kHit, kAnswer});
    }
    kiln::testing::FakeFunction* place;
    kiln::testing::FakeFunction* game_type;
    kiln::testing::FakeFunction* gun;
    kiln::testing::FakeFunction* score;
};

TEST(PopUp, SpawnFillsTheRecordAndCarriesAGunOnlyInGameTypes7To14) {
    for (uint32_t in_range : {0u, 1u}) {
        PopupWorld w;
        w.game_type->returns(in_range);
        w.spawn();
        EXPECT_EQ(w.u32(kObjectRecord + kModelA), 0x80500000u + 16 * 10);
        EXPECT_EQ(w.u32(kObjectRecord + kWreck), 0x80500000u + 16 * 12);
        EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 60u);
        EXPECT_EQ(w.state(), kUp);
        EXPECT_EQ(w.s16(kObjectRecord + kShapeHeight), 20);
        // A timer this far in the past makes the first wait already over at the first update.
        EXPECT_EQ(w.u32(kObjectRecord + kTimer), static_cast<uint32_t>(-1000));
        EXPECT_EQ(w.place->calls()[0].stack_args, (std::vector<uint32_t>{1, 11, 2, kObjectRecord}));
        EXPECT_EQ(w.u32(kObjectRecord + popup::kInstance), kInstanceAt);
        EXPECT_EQ(w.u32(kObjectRecord + kCarried), in_range != 0 ? 0x80600000u : 0u);
        EXPECT_EQ(w.gun->call_count(), in_range);
    }
}

TEST(PopUp, ItCyclesUpSinkingHiddenRisingAndUpAgain) {
    PopupWorld w;
    w.spawn();
    std::vector<uint32_t> states;
    // A wait lasts at most 180 frames and a move only a few, so the five states checked below are
    // reached in about 370 frames. With fewer than five entries, begin() + 5 would run past the
    // end.
    for (int frame = 0; frame < 700; ++frame) {
        w.set_frame(kStart + static_cast<uint32_t>(frame));
        w.update();
        if (states.empty() || states.back() != w.state()) states.push_back(w.state());
    }
    // 3 -> 0 on the first update (timer -1000); sinking 35 a frame passes -50 - 20 on its third step.
    EXPECT_EQ((std::vector<uint32_t>(states.begin(), states.begin() + 5)),
              (std::vector<uint32_t>{kSinking, kHidden, kRising, kUp, kSinking}));
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews) & 0xF0, 0xF0);
    // One draw for each wait that starts: every entry into the hidden and the up state.
    const auto waits =
        std::count(states.begin(), states.end(), kHidden) + std::count(states.begin(), states.end(), kUp);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(static_cast<int>(waits)));
}

TEST(PopUp, RisingStopsAboveZeroWithoutClamping) {
    PopupWorld w;
    w.spawn();
    // Starts the rise directly instead of running the cycle. Steps of 35 give -35, 0 and 35; the
    // second lands on exactly 0 and still counts as rising, so the switch needs an offset above 0.
    kiln::write32(w.rdram, kObjectRecord + kState, kRising);
    w.set_f(kObjectRecord + kOffset, -70.0f);
    w.update();
    w.update();
    EXPECT_EQ(w.state(), kRising);
    w.update();
    EXPECT_EQ(w.state(), kUp);
    EXPECT_EQ(w.f(kObjectRecord + kOffset), 35.0f);
    EXPECT_EQ(w.s16(entity_at(kEntityIndex) + level_object::kEntityBase), 35);
}

TEST(PopUp, ShotsOfFourClassesScoreExactlyAtZeroAndAShotWithoutAPlayerScoresNothing) {
    PopupWorld w;
    w.spawn();
    w.shot(4, 10, 0x80235F00);
    EXPECT_EQ(w.u32(kAnswer), 0u) << "a vehicle gets no answer";
    EXPECT_EQ(w.u32(kObjectRecord + kHitPoints), 60u);
    // The first hit leaves 30 points and scores nothing; the second brings them to 0 and scores
    // once.
    w.shot(11, 30, 0x80235F00);
    w.shot(37, 30, 0x80235F00);  // exactly 0
    EXPECT_EQ(w.u32(kAnswer), 1u);
    ASSERT_EQ(w.score->call_count(), 1u);
    EXPECT_EQ(w.score->calls()[0].args[0], 0x80235F00u);
    EXPECT_EQ(w.score->calls()[0].args[1], 2000u);
    w.shot(50, 30, 0x80235F00);
    EXPECT_EQ(w.u32(kAnswer), 1u) << "used up: only the answer";
    EXPECT_EQ(w.score->call_count(), 1u);
    // A new target is needed because the first is used up. Damage of 100 exceeds the 60 hit points
    // and is still answered.
    PopupWorld other;
    other.spawn();
    other.shot(38, 100, 0);
    EXPECT_EQ(other.score->call_count(), 0u) << "no tank record, no points";
    EXPECT_EQ(other.u32(kAnswer), 1u);
}

TEST(PopUp, ADestroyedTargetReleasesItsGunSinksAndGoes) {
    PopupWorld w;
    w.game_type->returns(1);
    w.spawn();
    w.shot(11, 60, 0x80235F00);
    // Drops the calls logged so far, so that the entries checked below come from the updates.
    w.fakes.clear_log();
    // The first update takes the offset to -100, still above the limit of -170, so it releases the
    // gun but keeps the object.
    EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.state(), kDestroyed);
    EXPECT_EQ(w.calls_of("class16_kill_mounted")[0].args[0], 0x80600000u);
    EXPECT_EQ(w.u32(kObjectRecord + kCarried), 0u);
    EXPECT_EQ(w.update(), 1u) << "-200 is below -150 - 20";
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), 0u);
    EXPECT_EQ(w.calls_of("cell_entity_free")[0].args[0], kEntityIndex);
}

TEST(PopUp, WithoutACellEntityNothingIsMovedOrFreed) {
    PopupWorld w;
    w.place->returns(0xFFFF);
    w.spawn();
    kiln::write32(w.rdram, kObjectRecord + kHitPoints, 0);
    // One wreck step of 100 leads to -200, past -170, so a single update reaches the point where
    // an entity would be freed. The game type answer is 0, so there is no gun to release either.
    w.set_f(kObjectRecord + kOffset, -100.0f);
    w.fakes.clear_log();
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.names(), Names{}) << "no entity query, no free";
}

TEST(PopUp, DrawingBobsAndShowsTheWreckOnlyWhenDestroyed) {
    PopupWorld w;
    w.spawn();
    auto& draw = w.fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
    w.fake(0x800AA058, "object_light_dl").returns(0x80700000);
    // The instance keeps its views in the upper four bits, here views 0 and 1. Area 3 allows only
    // view 1, so the common mask is 3 & 2 = 2.
    kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0x30);
    kiln::write8(w.rdram, kAreaViewMasks + 3, 0x2);
    w.set_f(kBobSize, 4.0f);
    w.set_frame(0);
    w.call(class27_draw, {kObjectRecord});
    ASSERT_EQ(draw.call_count(), 2u);
    EXPECT_EQ(draw.calls()[0].stack_args[2], 2u) << "the views both allow";
    EXPECT_EQ(w.f(kObjectRecord + kZ), 0.0f);
    // The target was placed at height 0, so kZ holds the bob alone, about 4 x 0.998 = 3.99 here.
    w.set_frame(12);  // 12 x 1310 = 15720, close to a quarter turn
    w.call(class27_draw, {kObjectRecord});
    EXPECT_GT(w.f(kObjectRecord + kZ), 3.9f);
    kiln::write32(w.rdram, kObjectRecord + kState, kDestroyed);
    w.fakes.clear_log();
    w.call(class27_draw, {kObjectRecord});
    ASSERT_EQ(w.calls_of("object_draw_in_views").size(), 1u);
    EXPECT_EQ(w.calls_of("object_draw_in_views")[0].args[0], 0x80500000u + 16 * 12);
    // 3 & 4 = 0: the routine has to return before it calls anything, the light list included.
    kiln::write8(w.rdram, kAreaViewMasks + 3, 0x4);
    w.fakes.clear_log();
    w.call(class27_draw, {kObjectRecord});
    EXPECT_EQ(w.names(), Names{}) << "no view in common";
}

}  // namespace
}  // namespace game
