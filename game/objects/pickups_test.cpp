/*
 * Drives the pickup item routines through a simulated memory image and checks the records, replies
 * and calls they leave behind. Each case builds its own world, in which placing and freeing
 * entities are recorded fakes, so items are found through the recorded placing calls. Events and
 * updates are then sent by hand, with the frame counter set directly in place of running frames.
 * The order inside a case matters, because call counts and the item's state carry on from one step
 * to the next.
 */
#include "objects/pickups.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "objects/objective_test_world.hpp"
#include "objects/vehicle_wreck.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;
using namespace pickup;

constexpr uint32_t kPosition = 0x8034D000;
constexpr uint32_t kReply = 0x8034D100;
constexpr uint32_t kResult = 0x8034D200;
constexpr uint32_t kWeights = vehicle_wreck::kWeights;
constexpr uint32_t kTotal = vehicle_wreck::kWeightTotal;

// Starts with items allowed, z offsets that differ between a first placing and a return, and all
// weights 0, so a test that wants random items has to call weights first.
struct ItemWorld : ObjectiveWorld {
    ItemWorld() {
        kiln::write32(rdram, kItemsSetting, 1);
        points(kPosition, {40.0f, 60.0f, 8.0f});
        set_f(kBottom, -2.0f);
        set_f(kTop, 30.0f);
        set_f(kBackBottom, 0.0f);
        set_f(kBackTop, 20.0f);
        weights({});
    }
    // Weights of types 0..19 (the rest 0) and their total.
    void weights(std::vector<uint8_t> w) {
        uint32_t total = 0;
        for (uint32_t t = 0; t < 20; ++t) {
            const uint8_t v = t < w.size() ? w[t] : 0;
            kiln::write8(rdram, kWeights + t, v);
            total += v;
        }
        kiln::write32(rdram, kTotal, total);
    }
    // The answer is only 0 or -1, not the record; the record's address comes from last.
    uint32_t spawn(uint32_t type, int32_t life = 0, uint32_t excluded = 0, uint32_t back = 0) {
        return call(class8_spawn, {kPosition, 1, type, static_cast<uint32_t>(life), excluded, back});
    }
    // The placing call gets the item as its first argument. Needs at least one successful spawn,
    // and names the newest item placed.
    uint32_t last() const { return place->calls().back().args[0]; }
    // The filler 0xEEEE is neither reply code, so an event that wrote no answer would show up. The
    // sender is the pool record of v, as class8_event expects.
    uint32_t reply_to(uint32_t item, uint32_t v) {
        kiln::write32(rdram, kReply, 0xEEEE);
        call(class8_event, {item, pool_of(v), 0, 0, kReply});
        return u32(kReply);
    }
    // Cleared first because class8_update writes the word only when the item is finished.
    uint32_t update(uint32_t item) {
        kiln::write32(rdram, kResult, 0);
        call(class8_update, {item, kResult});
        return u32(kResult);
    }
};

// Thirty draws against a ration of two: once both fives are gone the total is 3 and each further
// draw must give type 3.
TEST(PickupItems, RandomItemsFollowTheWeightsAndRationType5) {
    ItemWorld w;
    w.weights({0, 0, 0, 3, 0, 2});
    uint32_t fives = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(w.spawn(kRandomRequest), 0u);
        const uint32_t type = w.u32(w.last() + kType);
        ASSERT_TRUE(type == 3 || type == 5) << type;
        EXPECT_EQ(w.u8(w.last() + kRandomType), 1u);
        if (type == 5) ++fives;
        // Checked after each spawn, so weight and total are seen to fall together and only on a
        // five.
        ASSERT_EQ(w.u8(kWeights + 5), 2u - fives);
        ASSERT_EQ(w.u32(kTotal), 3u + 2u - fives);
    }
    EXPECT_EQ(fives, 2u) << "drawn until its weight ran out, then never";
}

TEST(PickupItems, NoItemForATypeAbove20OrARandomOneWhileTheWeightsAreEmptyOrAMatchWithoutItems) {
    ItemWorld w;
    EXPECT_EQ(w.spawn(21), 0xFFFFFFFFu);
    EXPECT_EQ(w.spawn(kRandomRequest), 0xFFFFFFFFu) << "weights add up to 0";
    EXPECT_EQ(w.place->call_count(), 0u);
    EXPECT_EQ(kiln::reads16(w.rdram, kObjRunHead), -1) << "no record taken";
    // The weights are still empty here: a fixed type does not need them, and 19 is the highest
    // one.
    EXPECT_EQ(w.spawn(19), 0u);
    kiln::write32(w.rdram, kItemsSetting, 0);
    EXPECT_EQ(w.spawn(4), 0xFFFFFFFFu) << "outside the missions the setting must allow items";
    kiln::write32(w.rdram, kGameType, 9);
    EXPECT_EQ(w.spawn(4), 0u);
}

TEST(PickupItems, InGameType6AForbiddenTypeIsDrawnAgainFrom1To19) {
    ItemWorld w;
    kiln::write32(w.rdram, kGameType, 6);
    // Type 2, asked for below, is not allowed, so the answer must come from the redraw and can
    // only be 7 or 11.
    for (uint32_t t = 0; t < 20; ++t) kiln::write8(w.rdram, kAllowedInType6 + t, t == 7 || t == 11 ? 1 : 0);
    for (int i = 0; i < 5; ++i) {
        w.spawn(2);
        const uint32_t type = w.u32(w.last() + kType);
        EXPECT_TRUE(type == 7 || type == 11) << type;
    }
}

TEST(PickupItems, AnItemKeptFromATeamIsHiddenFromItsViewsAndLeftToTheOthers) {
    ItemWorld w;
    kiln::write8(w.rdram, game_sound::kViewCount, 2);
    w.spawn(9, 0, team_at(1));
    const uint32_t item = w.last();
    const auto box = w.place->calls().back();
    // The first four arguments travel in registers, so this list starts at the fifth. 0xFFFFFFDD
    // is -35, and 6 and 38 are z 8 with the offsets -2 and 30.
    EXPECT_EQ(box.stack_args, (std::vector<uint32_t>{0xFFFFFFDD, 35, 0xFFFFFFDD, 35, 6, 38, 0, 0x10, 1}));
    const uint32_t theirs = w.vehicle_of(1, 1);
    const uint32_t ours = w.vehicle_of(0, 0);
    // With this word at 1 even the team that may collect is passed over; 0 and 3 are the values
    // that let it through.
    kiln::write32(w.rdram, ours + 0x9C, 1);
    EXPECT_EQ(w.reply_to(item, theirs), kReplyPass);
    EXPECT_EQ(w.reply_to(item, ours), kReplyPass) << "state 1 passes over it";
    kiln::write32(w.rdram, ours + 0x9C, 3);
    EXPECT_EQ(w.reply_to(item, ours), kReplyCollected);
    EXPECT_EQ(w.u32(kReply + 8), 9u);
    EXPECT_EQ(w.reply_to(item, ours), kReplyPass) << "taken once";

    // All four views report the item visible, so the mask that reaches the draw call shows the
    // item's own limit alone.
    auto& visible = w.stand_in("views_visible_mask").returns(0x0F);
    auto& drawn = w.stand_in("object_draw_in_views");
    drawn.records_stack_args(3);
    kiln::write8(w.rdram, item + kTaken, 0);
    w.call(class8_draw, {item});
    ASSERT_EQ(drawn.call_count(), 1u);
    EXPECT_EQ(drawn.calls()[0].stack_args[2], 0x01u) << "view 0 only: view 1 is team 1's";
    EXPECT_EQ(visible.calls()[0].args[2], kiln::f32_bits(30.0f));
}

TEST(PickupItems, ATakenItemIsAwayForAWhileAndComesBackOrIsFreedByTheRules) {
    ItemWorld w;
    w.set_frame(100);
    // Only type 8 has a weight, so the draw at creation and the one on return have a single
    // possible outcome.
    w.weights({0, 0, 0, 0, 0, 0, 0, 0, 1});
    w.spawn(kRandomRequest);
    const uint32_t item = w.last();
    kiln::write8(w.rdram, item + kTaken, 1);
    EXPECT_EQ(w.update(item), 0u);
    EXPECT_EQ(w.u8(item + kTaken), 0u);
    const uint32_t back = w.u32(item + kReturnFrame);
    // The remainder runs from 0 to 3599, which puts the longest wait at 1800 + 3599 = 5399 frames.
    EXPECT_GE(back, 100u + 1800u);
    EXPECT_LE(back, 100u + 5399u);
    EXPECT_EQ(w.freed->call_count(), 1u);
    auto& drawn = w.stand_in("object_draw_in_views");
    w.stand_in("views_visible_mask").returns(0x0F);
    const uint32_t turn = kiln::read16(w.rdram, item + kTurn);
    w.call(class8_draw, {item});
    EXPECT_EQ(drawn.call_count(), 0u) << "away: not drawn";
    EXPECT_EQ(kiln::read16(w.rdram, item + kTurn), (turn + 0x600) & 0xFFFF) << "but it turns in every draw";
    // On the due frame itself the difference is 0, and the update asks for more than 0.
    w.set_frame(back);
    w.update(item);
    EXPECT_EQ(w.u32(item + kReturnFrame), back) << "not past it yet";
    w.set_frame(back + 1);
    w.update(item);
    EXPECT_EQ(w.u32(item + kReturnFrame), 0u);
    EXPECT_EQ(w.place->call_count(), 2u);
    // A return uses the second pair of offsets: 8 + 0 and 8 + 20.
    EXPECT_EQ(w.place->calls()[1].stack_args[4], 8u) << "the z range of a return";
    EXPECT_EQ(w.place->calls()[1].stack_args[5], 28u);

    struct Row {
        const char* name;
        uint32_t type;  // game type
        int32_t life;
        uint32_t back;
        bool taken;
        uint32_t frame;
        uint32_t result;
    };
    // In game type 9 only the comes-back flag keeps a taken item. In type 1 a life of 50 ends it
    // at frame 50 exactly, or as soon as it is taken.
    const std::vector<Row> rows = {
        {"a mission item taken", 9, 0, 0, true, 10, 1},
        {"a mission item that comes back", 9, 0, 1, true, 10, 0},
        {"a limited item taken", 1, 50, 0, true, 10, 1},
        {"a limited item at its end", 1, 50, 0, false, 50, 1},
        {"a limited item before its end", 1, 50, 0, false, 49, 0},
    };
    for (const Row& row : rows) {
        ItemWorld r;
        kiln::write32(r.rdram, kGameType, row.type);
        r.set_frame(0);
        r.spawn(4, row.life, 0, row.back);
        const uint32_t it = r.last();
        kiln::write8(r.rdram, it + kTaken, row.taken ? 1 : 0);
        r.set_frame(row.frame);
        EXPECT_EQ(r.update(it), row.result) << row.name;
        // A taken item loses its entity even when it is to come back, so the free is expected
        // without a finished result too.
        EXPECT_EQ(r.freed->call_count(), row.result == 1 || row.taken ? 1u : 0u) << row.name;
    }
}

}  // namespace
}  // namespace game
