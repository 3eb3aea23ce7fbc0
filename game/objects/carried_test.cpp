/*
 * Runs the class 7 routines against planted game memory and checks the words they leave there,
 * along with the calls they make to faked routines. An object is created at a base or from a
 * placement; contacts, deliveries, drops and updates then push it through its states while the
 * tests read its record, the base lists and the team counts. CarryWorld supplies bases, offsets
 * and scales, so expected positions can be worked out by hand. Order matters within a test,
 * because lists and frame counter carry over from call to call.
 */
#include "objects/carried.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/bases.hpp"
#include "objects/objective_test_world.hpp"
#include "state/match_state.hpp"
#include "system/random.hpp"
#include "system/trig.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;
using namespace carried;

constexpr uint32_t kBaseA = 0x80341000;  // tank 0's base, team 0
constexpr uint32_t kBaseB = 0x80341100;  // tank 1's base, team 1
constexpr uint32_t kModel = 0x80342000;
constexpr float kSpacing = 40.0f;

// Base A at (100, 200) belongs to tank 0, base B at (-500, -600) to tank 1, far enough apart that
// a coordinate alone tells where an object went. Game type 1 is the default here; tests of other
// rules overwrite it.
struct CarryWorld : ObjectiveWorld {
    CarryWorld() {
        kiln::write32(rdram, kGameType, 1);
        plant_base(kBaseA, 0, 100.0f, 200.0f);
        plant_base(kBaseB, 1, -500.0f, -600.0f);
        // The five places around a base: (10, 0), (20, 0) .. (50, 0).
        for (uint32_t i = 0; i < 5; ++i) {
            // An entry is a dx, dy pair of 8 bytes, so place i of base A lies at x = 100 + 10 * (i
            // + 1): 110 for the first, 150 for the fifth.
            set_f(kSlotOffsets + 8 * i, 10.0f * static_cast<float>(i + 1));
            set_f(kSlotOffsets + 8 * i + 4, 0.0f);
        }
        set_f(kDropSpacing, kSpacing);
        for (uint32_t a : {kCarriedScale, kCircleScale, kDrawScale}) set_f(a, 1.0f);
        set_f(kCircleRadius, 100.0f);
    }
    void plant_base(uint32_t b, uint8_t owner, float x, float y) {
        kiln::write32(rdram, b + base::kList, 0);
        set_f(b + base::kX, x);
        set_f(b + base::kY, y);
        set_f(b + base::kZ, 5.0f);
        kiln::write8(rdram, b + base::kArea, 2);
        kiln::write8(rdram, b + base::kOwner, owner);
    }
    // The new object is found through the base's list word, which creation overwrites. A caller
    // that makes several at one base must keep the returned addresses, since the earlier objects
    // can no longer be reached from the base.
    uint32_t at_base(uint32_t b) {
        call(class7_spawn_at_base, {b, kModel, kBaseObject});
        return u32(b + base::kList);
    }
    uint32_t held(uint32_t team) const { return kiln::read16(rdram, team_at(team) + team::kScoreB); }
    // Contact is event code 0, and its sender is the vehicle's pool record, not the vehicle
    // record; the same value is later expected in kHolder.
    uint32_t touch(uint32_t object, uint32_t v) { return call(class7_event, {object, pool_of(v), 0, 0, 0}); }
};

TEST(CarriedObjects, ABaseObjectIsTakenByAnEnemyCarriedAndDeliveredAtItsOwnBase) {
    CarryWorld w;
    const uint32_t object = w.at_base(kBaseA);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(w.u32(object + kHome), kBaseA);
    EXPECT_EQ(w.u32(object + kHolder), kBaseA);
    EXPECT_EQ(w.f(object + kX), 100.0f);
    EXPECT_EQ(w.u8(object + kArea), 2u);
    EXPECT_EQ(w.u8(object + kFirstOwner), 0u);
    ASSERT_EQ(w.place->call_count(), 1u);
    // As signed numbers the first six words are -30, 30, -30, 30, -5 and 55; the closing 2 is the
    // area of base A.
    EXPECT_EQ(w.place->calls()[0].stack_args,
              (std::vector<uint32_t>{0xFFFFFFE2, 30, 0xFFFFFFE2, 30, 0xFFFFFFFB, 55, 0, 0x20000, 2}));
    // The level start credits the placed object to its base's team.
    w.call(bases_credit_placed);
    w.call(placed_class7_count);
    EXPECT_EQ(w.held(0), 1u);
    EXPECT_EQ(w.u32(kMatchLimit), 1u);

    // Tank 0's own vehicle leaves it; tank 1's takes it.
    const uint32_t own = w.vehicle_of(0, 0);
    const uint32_t enemy = w.vehicle_of(1, 1);
    w.touch(object, own);
    EXPECT_EQ(w.u32(object + kState), kAtBase) << "no vehicle takes its own side's base object";
    w.touch(object, enemy);
    EXPECT_EQ(w.u32(object + kState), kCarried);
    EXPECT_EQ(w.u32(kBaseA + base::kList), 0u);
    EXPECT_EQ(w.held(0), 0u);
    EXPECT_EQ(w.u32(enemy + 0xA0), object);
    EXPECT_EQ(w.u32(object + kHolder), w.pool_of(enemy));
    // 0xFFFF marks an object without a footprint. The box it had must be freed, or vehicles would
    // still collide with an object that now rides elsewhere.
    EXPECT_EQ(kiln::read16(w.rdram, object + kEntity), 0xFFFFu);
    EXPECT_EQ(w.freed->calls()[0].args[0], 1u);
    EXPECT_EQ(w.posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{tank_at(1), 5}, {tank_at(0), 6}}));
    EXPECT_EQ(w.u8(tank_at(0) + tank::kFlags) & 0x04, 0x04u) << "the first owner is marked";
    const size_t messages = w.posted().size();
    // The same contact again, now on a carried object. Pushed a second time, its next link would
    // point at itself and a walk of the vehicle's list would not end.
    w.touch(object, enemy);
    EXPECT_EQ(w.u32(object + kNext), 0u) << "a carried object has no footprint: a stray contact makes no loop";
    EXPECT_EQ(w.posted().size(), messages);

    // At the enemy's base nothing happens; at its own base the load goes home there.
    w.call(base_deliver_check, {enemy, kBaseA});
    EXPECT_EQ(w.u32(enemy + 0xA0), object);
    w.messages->returns(0);
    // Ownership of the base decides: base A belongs to another tank and left the load alone, while
    // base B shares the vehicle's owner and takes it. The object's home and current owner change
    // with the delivery.
    w.call(base_deliver_check, {enemy, kBaseB});
    EXPECT_EQ(w.u32(enemy + 0xA0), 0u);
    EXPECT_EQ(w.u32(object + kState), kAtBase);
    EXPECT_EQ(w.u32(kBaseB + base::kList), object);
    EXPECT_EQ(w.u32(object + kHome), kBaseB);
    EXPECT_EQ(w.u8(object + kOwner), 1u);
    EXPECT_EQ(w.u8(object + kFirstOwner), 0u) << "never changed";
    EXPECT_EQ(w.f(object + kX), -500.0f + 10.0f) << "the first place around the base";
    EXPECT_EQ(w.held(1), 1u);
    EXPECT_EQ(w.posted().back(), (std::pair<uint32_t, uint32_t>{tank_at(1), 4}));
    EXPECT_EQ(w.place->call_count(), 2u) << "a carried object gets a new footprint";
}

// Angles are 16-bit, so 0x5555 is a third of a turn: 3 * 0x5555 = 0xFFFF. With heading 0x1000 the
// objects ride at 0x1000, 0x6555 and 0xBAAA in list order, the last one taken first.
TEST(CarriedObjects, ThreeCarriedObjectsRideACircle0x5555ApartTheFirstAtTheHeading) {
    CarryWorld w;
    const uint32_t v = w.vehicle_of(1, 1, 1000.0f, 2000.0f);
    std::vector<uint32_t> objects;
    for (uint32_t i = 0; i < 3; ++i) objects.push_back(w.at_base(kBaseA));
    for (uint32_t o : objects) w.touch(o, v);
    ASSERT_EQ(w.u32(v + 0xA0), objects[2]) << "pushed at the front";
    auto& visible = w.stand_in("views_visible_mask").returns(0x0F);
    std::vector<std::pair<float, float>> points;
    auto& drawn = w.fake(0x800AD6A8, "object_draw_textured_views")
                      .records_stack_args(8)
                      .does([&points](uint8_t* r, RegisterContext* c) {
                          const uint32_t p = kiln::arg_u32(c, 1);
                          points.emplace_back(kiln::readf32(r, p), kiln::readf32(r, p + 4));
                      });
    const uint32_t heading = 0x1000;
    w.call(class7_draw_carried, {w.u32(v + 0xA0), v + 0x08, 0, heading, 0x03});
    EXPECT_EQ(visible.calls().back().args[2], kiln::f32_bits(90.0f));
    ASSERT_EQ(drawn.call_count(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        const auto c = drawn.calls()[k];
        // Masked because the sum may pass a full turn. Sine goes to x and cosine to y, so angle 0
        // points along +y.
        const uint32_t a = (0x5555 * k + heading) & 0xFFFF;
        const float ex = 1000.0f + kiln::call_f32(w.rdram, w.ctx, sin_lookup, {a}) * 100.0f;
        const float ey = 2000.0f + kiln::call_f32(w.rdram, w.ctx, cos_lookup, {a}) * 100.0f;
        EXPECT_EQ(c.args[0], kModel);
        EXPECT_EQ(points[k].first, ex) << k;
        EXPECT_EQ(points[k].second, ey) << k;
        EXPECT_EQ(c.stack_args[4], 0x03u) << "the vehicle's views only";
    }
    // One object sits on the vehicle itself, tested with the small radius.
    w.call(class7_draw_carried, {objects[0] /* its next is 0 */, v + 0x08, 0, heading, 0x0F});
    // The third argument is 30 for a lone object, against 90 for the circle above. The position
    // handed on is the vehicle's own address, so no circle offset is added.
    EXPECT_EQ(visible.calls().back().args[2], kiln::f32_bits(30.0f));
    EXPECT_EQ(drawn.calls().back().args[1], v + 0x08);
}

// The vehicle's list runs from the last object taken to the first, so second is laid at 300 and
// first one spacing on, at 300 + 40 = 340. Both take the frame and area of the drop and lose their
// holder.
TEST(CarriedObjects, DroppedObjectsLieSideBySideAndABaseObjectGoesHomeAfter121Frames) {
    CarryWorld w;
    const uint32_t v = w.vehicle_of(1, 1, 300.0f, 400.0f);
    kiln::write8(w.rdram, v + 0x94, 3);
    const uint32_t first = w.at_base(kBaseA);
    const uint32_t second = w.at_base(kBaseA);
    w.touch(first, v);
    w.touch(second, v);
    w.set_frame(1000);
    w.call(class7_drop_all, {v});
    EXPECT_EQ(w.u32(v + 0xA0), 0u);
    EXPECT_EQ(w.f(second + kX), 300.0f) << "the list's first lies where the vehicle stood";
    EXPECT_EQ(w.f(first + kX), 300.0f + kSpacing);
    EXPECT_EQ(w.f(first + kY), 400.0f);
    for (uint32_t o : {first, second}) {
        EXPECT_EQ(w.u32(o + kState), kOnGround);
        EXPECT_EQ(w.u32(o + kDropFrame), 1000u);
        EXPECT_EQ(w.u8(o + kArea), 3u);
        EXPECT_EQ(w.u32(o + kHolder), 0u);
    }
    const uint32_t result = 0x80343000;
    // The return needs more than 120 frames: 1120 - 1000 = 120 leaves the object lying, 1121 -
    // 1000 = 121 sends it home. Both frames run on the same record, so the order of the pairs
    // matters.
    for (const auto& [frame, state] : std::vector<std::pair<uint32_t, uint32_t>>{{1120, kOnGround}, {1121, kAtBase}}) {
        w.set_frame(frame);
        w.call(class7_update, {first, result});
        EXPECT_EQ(w.u32(first + kState), state) << frame;
    }
    EXPECT_EQ(w.u32(kBaseA + base::kList), first);
    EXPECT_EQ(w.moved->call_count(), 1u) << "a lying object moves its footprint home";
    // Base A's list was empty when the object came back, so it got the first place, 100 + 10 =
    // 110.
    EXPECT_EQ(w.f(first + kX), 110.0f);
}

TEST(CarriedObjects, AReturningObjectTakesTheFirstFreePlaceOrKeepsItsPositionWhenAllAreTaken) {
    CarryWorld w;
    std::vector<uint32_t> lying;
    // The five objects are made at base B just for their records. The test then links them by hand
    // into base A's list and gives them the coordinates of its places.
    for (uint32_t i = 0; i < 5; ++i) lying.push_back(w.at_base(kBaseB));  // the head is overwritten each time
    // Three objects on places 0, 1 and 2 of base A's list.
    kiln::write32(w.rdram, kBaseA + base::kList, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t o = lying[i];
        w.set_f(o + kX, 100.0f + 10.0f * static_cast<float>(i + 1));
        w.set_f(o + kY, 200.0f);
        w.set_f(o + kZ, 5.0f);
        kiln::write32(w.rdram, o + kNext, w.u32(kBaseA + base::kList));
        kiln::write32(w.rdram, kBaseA + base::kList, o);
    }
    const uint32_t out = 0x80343100;
    // The -1 values show whether the helper wrote at all. Places 110, 120 and 130 are taken, so
    // 140 must replace the first one, and the area lands in the byte after the three floats.
    w.points(out, {-1.0f, -1.0f, -1.0f});
    w.call(base_free_slot, {kBaseA, out, out + 12});
    EXPECT_EQ(w.f(out), 140.0f) << "place 3";
    EXPECT_EQ(w.u8(out + 12), 2u);
    EXPECT_EQ(w.call(base_list_count, {kBaseA}), 3u);
    for (uint32_t i = 3; i < 5; ++i) {
        const uint32_t o = lying[i];
        w.set_f(o + kX, 100.0f + 10.0f * static_cast<float>(i + 1));
        w.set_f(o + kY, 200.0f);
        w.set_f(o + kZ, 5.0f);
        kiln::write32(w.rdram, o + kNext, w.u32(kBaseA + base::kList));
        kiln::write32(w.rdram, kBaseA + base::kList, o);
    }
    w.points(out, {-1.0f, -1.0f, -1.0f});
    w.call(base_free_slot, {kBaseA, out, out + 12});
    EXPECT_EQ(w.f(out), -1.0f) << "all five taken: not written";
}

TEST(CarriedObjects, ABasesObjectAtCreationReplacesTheListHeadAndANoTankVehicleScoresForNobody) {
    CarryWorld w;
    const uint32_t first = w.at_base(kBaseA);
    const uint32_t second = w.at_base(kBaseA);
    EXPECT_EQ(w.u32(kBaseA + base::kList), second);
    EXPECT_EQ(w.u32(second + kNext), 0u) << "overwritten, not pushed: the first is on no list";
    EXPECT_EQ(w.call(base_list_count, {kBaseA}), 1u);
    (void)first;

    // A collectable touched by a vehicle without a tank (0x7F) is collected, and no team record is read.
    kiln::write32(w.rdram, kGameType, 13);
    const uint32_t position = 0x80343200;
    w.points(position, {0.0f, 0.0f, 0.0f});
    w.fake(0x800DF758, "bank_model_record").returns(kModel);
    w.call(class7_spawn, {0x80343300, kLoadScratch, position, 0, 0, 0});
    const uint32_t c = w.place->calls().back().args[0];
    const uint32_t v = w.vehicle_of(0, 0);
    kiln::write8(w.rdram, v + 0x95, 0x7F);
    // Tank 0x7F is 127, and 127 < 128 makes it count as a human's, so the rule that keeps computer
    // tanks from collecting does not end the test early.
    kiln::write8(w.rdram, kPlayerCount, 0x80);  // every index is a human's here
    // Plants team 1 exactly where an unchecked lookup would find the team of tank 127; such a read
    // would then show as a count for team 1.
    const uint32_t past_table = tank_at(0x7F) + tank::kTeam;
    kiln::write32(w.rdram, past_table, team_at(1));
    w.touch(c, v);
    EXPECT_EQ(w.u32(c + kState), kCollected);
    EXPECT_EQ(w.held(1), 0u) << "tank 0x7F has no record to name a team";
}

TEST(CarriedObjects, ListHelpersLeaveAnObjectThatIsNotOnTheListAndBasesWithoutOwnerAlone) {
    CarryWorld w;
    const uint32_t on_list = w.at_base(kBaseA);
    const uint32_t stranger = w.at_base(kBaseB);
    kiln::write32(w.rdram, stranger + kNext, 0x80344000);
    w.call(base_list_unlink, {kBaseA, stranger});
    EXPECT_EQ(w.u32(kBaseA + base::kList), on_list);
    EXPECT_EQ(w.u32(stranger + kNext), 0x80344000u) << "not on the list: untouched";
    w.call(base_list_unlink, {kBaseA, on_list});
    EXPECT_EQ(w.u32(kBaseA + base::kList), 0u);

    // A base without owner credits nobody and takes no delivery.
    kiln::write8(w.rdram, kBaseB + base::kOwner, 0x7F);
    const uint32_t before = w.u32(tank_at(5) + tank::kTeam);
    EXPECT_EQ(w.call(bases_credit_placed), 0xFFFFFFFFu);
    EXPECT_EQ(w.held(1), 0u);
    EXPECT_EQ(w.u32(tank_at(5) + tank::kTeam), before);
    const uint32_t v = w.vehicle_of(1, 1);
    kiln::write32(w.rdram, v + 0xA0, on_list);
    w.call(base_deliver_check, {v, kBaseB});
    EXPECT_EQ(w.u32(v + 0xA0), on_list);
}

TEST(CarriedObjects, CollectablesInGameType2ScoreTellThePlayerAndPlaceANewOneAtAFreePoint) {
    CarryWorld w;
    kiln::write32(w.rdram, kGameType, 2);
    const uint32_t block = testing::kTestLevelBlock;
    testing::plant_level_block(w.rdram, block, {{-1000, -1000, 1000, 1000}});
    kiln::write16(w.rdram, block + 0x0C, static_cast<uint16_t>(-100));
    kiln::write16(w.rdram, block + 0x0E, static_cast<uint16_t>(-50));
    kiln::write16(w.rdram, block + 0x10, 100);
    kiln::write16(w.rdram, block + 0x12, 50);
    auto& probe = w.fake(0x800B205C, "cell_entity_probe").records_stack_args(9).returns(77);
    // The first query reports a hit and the second none, so the placement has to reject one point
    // and draw again.
    auto& query = w.fake(0x800B3748, "cell_collide_query").records_stack_args(1).returns_sequence({1, 0});
    auto& print = w.fake(0x80110044, "lib_sprintf");
    auto& tell = w.fake(0x800CA620, "player_message_post");
    w.call(class7_spawn_random);
    ASSERT_EQ(probe.call_count(), 2u) << "the first point is taken";
    EXPECT_EQ(query.calls()[1].args[0], 77u);
    EXPECT_EQ(query.calls()[1].args[1], 0x104700Fu);
    EXPECT_EQ(query.calls()[1].stack_args[0], 1u);
    const uint32_t object = w.place->calls().back().args[0];
    EXPECT_EQ(w.u32(object + kMode), kCollectable);
    EXPECT_EQ(w.u32(object + kState), kOnGround);
    // The second point's draws: x from the third draw, y from the fourth.
    kiln::write32(w.rdram, kRandomSeed, w.seed_after(2));
    const uint32_t rx = kiln::call_u32(w.rdram, w.ctx, random_u32);
    const uint32_t ry = kiln::call_u32(w.rdram, w.ctx, random_u32);
    // The subtraction wraps in unsigned arithmetic and the 16-bit cast brings the sign back: a
    // remainder of 30 gives 30 - 100 = -70. x therefore runs from -100 to 99, without the upper
    // edge.
    EXPECT_EQ(w.f(object + kX), static_cast<float>(static_cast<int16_t>(rx % 200 - 100)));
    EXPECT_EQ(w.f(object + kY), static_cast<float>(static_cast<int16_t>(ry % 100 - 50)));

    const uint32_t v = w.vehicle_of(1, 1);
    query.returns(0);
    w.touch(object, v);
    EXPECT_EQ(w.u32(object + kState), kCollected);
    EXPECT_EQ(w.held(1), 1u);
    ASSERT_EQ(print.call_count(), 1u);
    EXPECT_EQ(print.calls()[0].args[1], kFormatOne);
    ASSERT_EQ(tell.call_count(), 1u);
    EXPECT_EQ(tell.calls()[0].args[0], 1u);
    EXPECT_EQ(tell.calls()[0].args[2], 45u);
    const uint32_t next = w.place->calls().back().args[0];
    EXPECT_NE(next, object) << "a new collectable";
    w.touch(next, v);
    // The team's count is now 2, which selects the other format string and is passed along with
    // it.
    EXPECT_EQ(print.calls()[1].args[1], kFormatCount);
    EXPECT_EQ(print.calls()[1].args[2], 2u);
    w.call(class7_update, {object, 0x80343000});
    EXPECT_EQ(w.u32(0x80343000), 1u) << "a collected object is freed by its next update";
}

TEST(CarriedObjects, RandomPlacementGivesUpOnAFullLevelAndOnAnEmptyRectangle) {
    CarryWorld w;
    testing::plant_level_block(w.rdram, testing::kTestLevelBlock, {{-1000, -1000, 1000, 1000}});
    w.fake(0x800B205C, "cell_entity_probe").returns(3);
    // The points are all reported occupied, so the loop runs to its limit: 1000 tries with one
    // query and two draws each, hence the 2000 draws.
    auto& query = w.fake(0x800B3748, "cell_collide_query").returns(1);
    kiln::write16(w.rdram, testing::kTestLevelBlock + 0x0C, 0);
    kiln::write16(w.rdram, testing::kTestLevelBlock + 0x10, 10);
    kiln::write16(w.rdram, testing::kTestLevelBlock + 0x0E, 0);
    kiln::write16(w.rdram, testing::kTestLevelBlock + 0x12, 10);
    w.call(class7_spawn_random);
    EXPECT_EQ(query.call_count(), 1000u);
    EXPECT_EQ(w.place->call_count(), 0u);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2000));

    // Both x edges are now 0. A remainder by a width of 0 is undefined, so the rectangle must be
    // refused before a coordinate is drawn.
    kiln::write16(w.rdram, testing::kTestLevelBlock + 0x10, 0);  // no width
    query.returns(0);
    w.call(class7_spawn_random);
    EXPECT_EQ(query.call_count(), 1000u) << "no draw, no query";
    EXPECT_EQ(w.place->call_count(), 0u);
}

TEST(CarriedObjects, InDeliveryMissionsOnlyDrivenVehiclesPickUpAndComputerTanksCollectNothing) {
    CarryWorld w;
    kiln::write32(w.rdram, kGameType, 14);
    auto& model = w.fake(0x800DF758, "bank_model_record").returns(kModel);
    const uint32_t position = 0x80343200;
    w.points(position, {10.0f, 20.0f, 0.0f});
    // Two free objects are needed because the message depends on what still lies around: 8 while
    // another is waiting, 11 for the last.
    w.call(class7_spawn, {0x80343300, kLoadScratch, position, 0, 1, 0});
    w.call(class7_spawn, {0x80343300, kLoadScratch, position, 0, 1, 0});
    ASSERT_EQ(model.call_count(), 2u);
    w.call(objpool_run_all, {0});  // into the class list, where the pick-up looks for the others
    const uint32_t a = w.place->calls()[0].args[0];
    const uint32_t b = w.place->calls()[1].args[0];
    EXPECT_EQ(w.u32(a + kMode), kFreeObject);
    EXPECT_EQ(w.u8(a + kOwner), 0x7Fu);

    const uint32_t v = w.vehicle_of(0, 0);
    kiln::write32(w.rdram, v + 0x1E0, 0x01);
    w.touch(a, v);
    EXPECT_EQ(w.u32(a + kState), kOnGround) << "bit 1 clear: not picked up";
    kiln::write32(w.rdram, v + 0x1E0, 0x03);
    w.touch(a, v);
    EXPECT_EQ(w.u32(a + kState), kCarried);
    EXPECT_EQ(kiln::read16(w.rdram, tank_at(0) + tank::kCarried), 1u);
    EXPECT_EQ(w.posted().back(), (std::pair<uint32_t, uint32_t>{tank_at(0), 8})) << "another still lies";
    EXPECT_EQ(w.u8(tank_at(1) + tank::kFlags) & 0x04, 0x04u) << "no first owner: the computer tanks";
    EXPECT_EQ(w.u8(tank_at(0) + tank::kFlags) & 0x04, 0u);
    w.touch(b, v);
    EXPECT_EQ(w.posted().back(), (std::pair<uint32_t, uint32_t>{tank_at(0), 11})) << "the last one";
    w.call(class7_drop_all, {v});
    EXPECT_EQ(kiln::read16(w.rdram, tank_at(0) + tank::kCarried), 0u);

    // A collectable of a mission: the computer tank 1 (not below the one human) leaves it.
    kiln::write32(w.rdram, kGameType, 13);
    w.call(class7_spawn, {0x80343300, kLoadScratch, position, 0, 1, 0});
    const uint32_t c = w.place->calls().back().args[0];
    EXPECT_EQ(w.u32(c + kMode), kCollectable);
    // In game type 2 the same tank may collect; the refusal belongs to the mission.
    w.touch(c, w.vehicle_of(1, 1));
    EXPECT_EQ(w.u32(c + kState), kOnGround);
    EXPECT_EQ(w.held(1), 0u);
}

}  // namespace
}  // namespace game
