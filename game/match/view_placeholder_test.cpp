/*
 * Drives the class 3 routines against an emulated memory in which the allocator, the choice
 * object's spawn and both follow calls are replaced by fakes. The allocator fake hands out one
 * fixed address, so the tests read the record's fields there by raw offset, which also pins the
 * layout. Timing is checked by counting updates until the result word turns 1, and the hand-over
 * by the arguments the fakes recorded.
 */
#include "match/view_placeholder.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "match/tank_views.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using kiln::testing::FakeFunction;

constexpr uint32_t kRecord = 0x80340000;
constexpr uint32_t kResult = 0x80340100;
constexpr uint32_t kMatrix = 0x80340200;
constexpr uint32_t kChoice = 0x80341000;

struct PlaceholderWorld : testing::GameWorld {
    PlaceholderWorld() {
        alloc = &fake(0x800A18D0, "objpool_alloc").returns(kRecord);
        choice = &stand_in("class6_spawn");
        choice->returns(kChoice);
        follow_object = &fake(kTankFollowObject, "tank_follow_object");
        // A result of 0 counts as success, since the update accepts anything not negative; a test
        // that needs waiting replaces it.
        follow_vehicle = &fake(kTankFollowVehicle, "tank_follow_vehicle").returns(0);
    }
    // The position goes in the float registers, so the first two integer arguments are only
    // fillers that keep heading and area in a2 and a3.
    uint32_t spawn(float x, float y, uint32_t heading, uint32_t area, uint32_t state, uint32_t tank) {
        ctx->f12.fl = x;
        ctx->f14.fl = y;
        return call(class3_spawn, {0, 0, heading, area, state, tank});
    }
    // Updates until the result word is set, at most `limit`; the number of updates run.
    uint32_t update_until_done(uint32_t limit) {
        for (uint32_t n = 1; n <= limit; ++n) {
            // The update never writes 0, so the word is cleared before each call to keep an old 1
            // from ending the loop early.
            kiln::write32(rdram, kResult, 0);
            call(class3_update, {kRecord, kResult});
            if (u32(kResult) == 1) return n;
        }
        // No update is numbered 0, so this value means the limit was reached without a hand-over.
        return 0;
    }
    FakeFunction* alloc;
    FakeFunction* choice;
    FakeFunction* follow_object;
    FakeFunction* follow_vehicle;
};

TEST(ViewPlaceholder, SpawnKeepsWhereTheVehicleStood) {
    PlaceholderWorld w;
    EXPECT_EQ(w.spawn(12.5f, -4.0f, 0x4000, 6, 2, 3), kRecord);
    EXPECT_EQ(w.alloc->calls()[0].args[0], 3u);
    EXPECT_EQ(w.alloc->calls()[0].args[1], 36u);
    EXPECT_EQ(kiln::read8(w.rdram, kRecord + 0x0A), 2u);
    EXPECT_EQ(kiln::read16(w.rdram, kRecord + 0x0C), 0x4000u);
    EXPECT_EQ(kiln::readf32(w.rdram, kRecord + 0x10), 12.5f);
    EXPECT_EQ(kiln::readf32(w.rdram, kRecord + 0x14), -4.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kRecord + 0x18), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, kRecord + 0x19), 6u);

    PlaceholderWorld odd;
    // A value unlike the heading passed below shows whether spawn touched the field; 3 is the
    // lowest state that skips it.
    kiln::write16(odd.rdram, kRecord + 0x0C, 0x1111);
    odd.spawn(1.0f, 1.0f, 0x4000, 6, 3, 3);
    EXPECT_EQ(kiln::read8(odd.rdram, kRecord + 0x0A), 3u);
    EXPECT_EQ(kiln::read16(odd.rdram, kRecord + 0x0C), 0x1111u) << "a state of 3 or more sets nothing else";

    PlaceholderWorld full;
    full.alloc->returns(0);
    EXPECT_EQ(full.spawn(1.0f, 1.0f, 0, 0, 1, 0), 0u);
}

TEST(ViewPlaceholder, HandsTheViewToANewChoiceObjectAtThe46thUpdate) {
    PlaceholderWorld w;
    w.spawn(0.0f, 0.0f, 0, 0, 1, 2);
    // The limit of 60 leaves room beyond 46, so a late hand-over shows its own number instead of
    // 0.
    EXPECT_EQ(w.update_until_done(60), 46u);
    ASSERT_EQ(w.choice->call_count(), 1u);
    EXPECT_EQ(w.choice->calls()[0].args[0], tank_at(2));
    ASSERT_EQ(w.follow_object->call_count(), 1u);
    EXPECT_EQ(w.follow_object->calls()[0].args[0], tank_at(2));
    EXPECT_EQ(w.follow_object->calls()[0].args[1], kChoice);
}

TEST(ViewPlaceholder, WaitsPast46UntilTheTankHasAVehicleAgain) {
    PlaceholderWorld w;
    w.spawn(0.0f, 0.0f, 0, 0, 2, 1);
    // Updates 46 and 47 get -1 and leave the result word at 0; update 48 gets 0 and finishes,
    // hence three calls in all.
    w.follow_vehicle->returns_sequence({static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), 0});
    EXPECT_EQ(w.update_until_done(60), 48u);
    EXPECT_EQ(w.follow_vehicle->call_count(), 3u);
    EXPECT_EQ(w.follow_vehicle->calls()[0].args[0], tank_at(1));
    EXPECT_EQ(w.choice->call_count(), 0u);
}

TEST(ViewPlaceholder, AnswersTheMatrixRequestWithItsGroundPosition) {
    PlaceholderWorld w;
    w.spawn(30.0f, -8.0f, 0x4000, 9, 1, 0);
    // Seventeen words cover the sixteen of the matrix and the one at 0x40 that takes the area
    // byte, so a skipped write stays visible as all ones.
    for (uint32_t k = 0; k < 17; ++k) kiln::write32(w.rdram, kMatrix + 4 * k, 0xFFFFFFFF);
    w.call(class3_event, {kRecord, 0, 2, 0, kMatrix});
    EXPECT_EQ(w.u32(kMatrix), 0xFFFFFFFFu) << "other events are ignored";
    w.call(class3_event, {kRecord, 0, 1, 0, kMatrix});
    // Row 3: x, height 0, y.
    EXPECT_EQ(kiln::readf32(w.rdram, kMatrix + 0x30), 30.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, kMatrix + 0x34), 0.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, kMatrix + 0x38), -8.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kMatrix + 0x40), 9u);
}

}  // namespace
}  // namespace game
