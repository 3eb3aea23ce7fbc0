/*
 * Drives the flame stream's routines in an emulated memory image, with the engine calls around
 * them replaced by recording fakes, and checks the words they leave behind. FlameWorld sets up an
 * owner, a nozzle and a direction; its helpers work on the fixed record that spawning returns, so
 * a test spawns before it feeds, updates or counts. Most checks follow the chain from the newest
 * puff to older ones, or count what is left on the free list. Random outcomes are pinned by
 * comparing the seed with the number of draws expected, while the optional effect or mark is
 * checked if it came.
 */
#include "level_objects/flame.hpp"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace flame;
using testing::kObjectRecord;
using Names = std::vector<std::string>;

// Inputs sit at fixed addresses in the emulated image. The owner takes two linked blocks: the data
// record's first word points to the pool record, and the pool record's first word is the serial
// that the stream remembers.
constexpr uint32_t kNozzleAt = 0x80400000;
constexpr uint32_t kDirectionAt = 0x80400010;
constexpr uint32_t kOwnerData = 0x80401000;
constexpr uint32_t kOwnerPool = kObjPool + kObjRecordSize * 15;
constexpr uint32_t kTarget = kObjPool + kObjRecordSize * 16;
constexpr uint32_t kTargetEvent = 0x80600000;
constexpr uint32_t kResult = 0x80402000;
constexpr uint8_t kAreaByte = 5;

uint32_t node(uint32_t i) { return kNodeArea + kNodeSize * i; }

// The cell query answers 0 unless a test overrides it, so puffs meet nothing by default.
struct FlameWorld : testing::ObjectsWorld {
    FlameWorld() {
        points(kNozzleAt, {10.0f, 20.0f, 30.0f});
        points(kDirectionAt, {1.0f, 0.0f});
        kiln::write32(rdram, kOwnerData, kOwnerPool);
        kiln::write32(rdram, kOwnerPool, 4321);  // serial
        kiln::write32(rdram, kOwnerPool + 0x0C, kOwnerData);
        // The fraction is deliberate: a start size of 3.7 must come out as 3.0 in the first puff,
        // which shows the truncation.
        set_f(kStartSize, 3.7f);
        rom = &fake(0x8009ED00, "rom_dma_read");
        effect = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        clear = &fake(0x800967F0, "object_clear_velocity");
        query = &fake(0x800B49E0, "cell_segment_query").records_stack_args(3).returns(0);
        marks = &fake(0x800F38C0, "class63_spawn");
        // With every class's event entry zeroed, a test that wants an object to react has to
        // install a routine itself, as the wall test does for class 40.
        for (uint32_t c = 0; c < kObjClasses; ++c)
            kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent, 0);
    }
    // The area argument carries extra bits, 0x305 rather than 5, so that a check for 5 also shows
    // that just the low byte is kept. Speed is passed as 0.
    uint32_t spawn(uint32_t tank = 2) {
        return call(class35_spawn, {kNozzleAt, 0x300 | kAreaByte, 0, 0x1234, kDirectionAt, kiln::f32_bits(0.0f),
                                    kOwnerData, 0x55, tank});
    }
    // Heading 0x2000 and pitch 0x0100 differ from the 0x1234 and 0 of the spawn, so a puff's
    // angles tell which of the two aims it took.
    void feed() {
        call(record_init_from, {kObjectRecord, kNozzleAt, 0x2000, 0x0100, kDirectionAt, kiln::f32_bits(0.0f)});
    }
    uint32_t update() {
        // Cleared first, so a non-zero word afterwards was written by this update and not left
        // over from an earlier one.
        kiln::write32(rdram, kResult, 0);
        call(class35_update, {kObjectRecord, kResult});
        return u32(kResult);
    }
    uint32_t count() const { return kiln::read8(rdram, kObjectRecord + kCount); }
    // The bound makes a list that loops back on itself end the walk at 201, a count no sound pool
    // can give, instead of hanging the test.
    uint32_t free_nodes() const {
        uint32_t n = 0;
        for (uint32_t at = u32(kPool); at != 0 && n <= kNodes; at = u32(at + kNext)) ++n;
        return n;
    }
    // Ordered from newest to oldest, because kNext leads towards older puffs.
    std::vector<uint32_t> lives() const {
        std::vector<uint32_t> out;
        for (uint32_t at = u32(kObjectRecord + kNewest); at != 0; at = u32(at + kNext))
            out.push_back(kiln::read8(rdram, at + kLife));
        return out;
    }
    kiln::testing::FakeFunction* rom;
    kiln::testing::FakeFunction* effect;
    kiln::testing::FakeFunction* clear;
    kiln::testing::FakeFunction* query;
    kiln::testing::FakeFunction* marks;
};

TEST(FlameStream, TheNodePoolIsLinkedOnceAndItsListsKeepTheirOrder) {
    FlameWorld w;
    w.call(class35_pool_init, {kPool});
    EXPECT_EQ(w.u32(kPool), node(0));
    EXPECT_EQ(w.u32(node(0) + kNext), node(1));
    EXPECT_EQ(w.u32(node(199) + kNext), 0u);
    EXPECT_EQ(w.free_nodes(), 200u);
    const uint32_t a = w.call(puff_pool_take, {kPool});
    EXPECT_EQ(a, node(0));
    // The OR is zero just when both links are, so a taken node must come out fully unlinked.
    EXPECT_EQ(w.u32(a + kNext) | w.u32(a + kPrev), 0u);
    // The second call finds the pool marked as built. Linking it again would put node a back on
    // the free list while it is still in use.
    w.call(class35_pool_init, {kPool});
    EXPECT_EQ(w.free_nodes(), 199u) << "built once per run";
    const uint32_t head = 0x80410000;
    const uint32_t b = w.call(puff_pool_take, {kPool}), c = w.call(puff_pool_take, {kPool});
    // The list grows from a to b, a and then to b, c, a. This covers an insert into an empty list,
    // one before the head and one in the middle, with both link directions checked.
    w.call(puff_list_insert, {head, a, 0});
    w.call(puff_list_insert, {head, b, a});
    w.call(puff_list_insert, {head, c, a});  // between b and a
    EXPECT_EQ(w.u32(head), b);
    EXPECT_EQ((std::vector<uint32_t>{w.u32(b + kNext), w.u32(c + kNext), w.u32(a + kNext)}),
              (std::vector<uint32_t>{c, a, 0}));
    EXPECT_EQ((std::vector<uint32_t>{w.u32(a + kPrev), w.u32(c + kPrev), w.u32(b + kPrev)}),
              (std::vector<uint32_t>{c, b, 0}));
    // Removing c has to join b and a, and removing b has to move the head on to a and clear a's
    // link to a newer node.
    w.call(puff_list_remove, {head, c});
    w.call(puff_list_remove, {head, b});
    EXPECT_EQ(w.u32(head), a);
    EXPECT_EQ(w.u32(a + kPrev), 0u);
    w.call(puff_list_push, {kPool, c});
    EXPECT_EQ(w.u32(kPool), c);
    // Three nodes were taken and c alone was returned, so 200 - 3 + 1 = 198. Node b is on neither
    // list by now.
    EXPECT_EQ(w.free_nodes(), 198u);
    w.alloc->returns(0);
    EXPECT_EQ(w.spawn(), 0u);
    EXPECT_EQ(w.rom->call_count(), 0u) << "no record, no reads";
}

// The stream's aim and its first puff must agree: both take heading 0x1234 from the spawn
// arguments, without a feed.
TEST(FlameStream, SpawningReadsTheRomBlocksAndStartsWithOnePuffAimedAsGiven) {
    FlameWorld w;
    EXPECT_EQ(w.spawn(), kObjectRecord);
    ASSERT_EQ(w.rom->call_count(), 3u);
    const auto last = w.rom->calls()[2].args;
    EXPECT_EQ((std::vector<uint32_t>{last[0], last[1], last[2]}),
              (std::vector<uint32_t>{0xB0102868, 0x803AAF50, 1024}));
    EXPECT_EQ(w.u32(kObjectRecord + kOwner), kOwnerPool);
    EXPECT_EQ(w.u32(kObjectRecord + kOwnerSerial), 4321u);
    EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kLifetime), 26u);
    EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kTank), 2u);
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + kOwnerFlag), 0x55u);
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + kAimHeading), 0x1234u) << "set from the arguments";
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + kAimPitch), 0u);
    EXPECT_EQ(w.count(), 1u);
    const uint32_t first = w.u32(kObjectRecord + kNewest);
    EXPECT_EQ(first, node(0));
    EXPECT_EQ(w.f(first + kSize), 3.0f) << "the start size as a whole number";
    EXPECT_EQ(kiln::read16(w.rdram, first + kHeading), 0x1234u);
    EXPECT_EQ(kiln::read8(w.rdram, first + kLife), 26u);
    EXPECT_EQ(kiln::read16(w.rdram, kPuffSerial), 1u);
}

TEST(FlameStream, FedPuffsAreOneApartAndTheStreamEndsInThe26thUpdateAfterTheLastFeed) {
    FlameWorld w;
    w.spawn();
    for (int i = 0; i < 10; ++i) {
        w.feed();
        EXPECT_EQ(w.update(), 0u);
    }
    // Ten updates have aged the first puff from 26 to 16, and each feed added one behind it, so
    // the eleven lives run 26, 25 and so on down to 16.
    const std::vector<uint32_t> lives = w.lives();
    ASSERT_EQ(lives.size(), 11u);
    for (size_t i = 1; i < lives.size(); ++i) EXPECT_EQ(lives[i], lives[i - 1] - 1) << i;
    EXPECT_EQ(w.free_nodes(), 200u - 11u);
    // The last puff came with the tenth feed, at life 26; it dies in the 26th update after that one.
    int updates = 0;
    while (w.update() == 0 && updates < 40) ++updates;
    // The loop leaves without counting the update that reported the end, hence the + 1. The limit
    // of 40 stops a stream that does not end.
    EXPECT_EQ(updates + 1, 26);
    EXPECT_EQ(w.count(), 0u);
    EXPECT_EQ(w.free_nodes(), 200u) << "every node back in the pool";
    // The owner still has the serial noted at the spawn, so the end of the stream clears its
    // velocity, once.
    ASSERT_EQ(w.clear->call_count(), 1u);
    EXPECT_EQ(w.clear->calls()[0].args[0], kOwnerPool);
}

TEST(FlameStream, AReusedOwnerKeepsItsWordsAndAnEmptyPoolEmitsNothing) {
    FlameWorld w;
    w.spawn();
    // The stream noted serial 4321. With 9999 in the same pool record the owner counts as another
    // object, and the end of the stream must leave it alone.
    kiln::write32(w.rdram, kOwnerPool, 9999);
    int updates = 0;
    while (w.update() == 0 && updates < 40) ++updates;
    EXPECT_EQ(w.clear->call_count(), 0u);
    FlameWorld empty;
    // The built flag matters here: without it the spawn would link all 200 nodes and the pool
    // would not be empty.
    kiln::write32(empty.rdram, kPool + 4, 1);  // built, and every node taken
    kiln::write32(empty.rdram, kPool, 0);
    empty.spawn();
    EXPECT_EQ(empty.count(), 0u);
    empty.feed();
    EXPECT_EQ(empty.update(), 0u) << "a stream without puffs lives on";
    EXPECT_EQ(empty.count(), 0u);
}

TEST(FlameStream, YoungPuffsFollowTheAimThenSpreadOnceAndDeadOnesLeaveAGroundEffect) {
    FlameWorld w;
    w.spawn();
    const uint32_t puff = w.u32(kObjectRecord + kNewest);
    w.feed();
    std::vector<uint32_t> headings;
    for (int i = 0; i < 7; ++i) {
        // Calling the node routine directly ages this one puff without moving the rest of the
        // stream.
        w.call(class35_node_update, {kObjectRecord, puff});
        headings.push_back(kiln::read16(w.rdram, puff + kHeading));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(headings[i], 0x2000u) << i;
    // The signed 16-bit difference keeps the range check right when the heading wraps: 0x2000 -
    // 100 gives -100 and not 65436.
    const int32_t spread = static_cast<int16_t>(headings[5] - 0x2000);
    EXPECT_GE(spread, -2731);
    EXPECT_LE(spread, 2731);
    EXPECT_EQ(headings[6], headings[5]) << "the spread happens once, at age 6";
    // All seven updates together use two random draws, so the five that follow the aim and the one
    // after the spread use none.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2));
    // A life of 1 makes the next update the puff's last.
    kiln::write8(w.rdram, puff + kLife, 1);
    EXPECT_EQ(w.call(class35_node_update, {kObjectRecord, puff}), 1u);
    // Dying costs one more draw whether or not the effect appears, so the seed is checked in both
    // cases and the effect's argument just when there is one.
    const int draws = 3;
    const bool effect = w.effect->call_count() == 1;
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(draws));
    if (effect) {
        EXPECT_EQ(w.effect->calls()[0].stack_args[0], 0x80116484u);
    }
}

TEST(FlameStream, WallsBlockOlderPuffsAndTakeMarksObjectsTakeHitsOfFour) {
    FlameWorld w;
    w.spawn();
    w.feed();
    const uint32_t puff = w.u32(kObjectRecord + kNewest);
    // Life 20 is age 6, old enough for a wall to stop the puff, and it is the value expected in
    // kBlockingLife below.
    kiln::write8(w.rdram, puff + kLife, 20);
    // Both queries report the target; its event routine answers 4, like a wall.
    w.query->returns(1).does([](uint8_t* r, RegisterContext* c) {
        // Stack arguments are numbered from 4, after the four registers, so index 6 is the third
        // one. The fake fills that contact block as a real hit would.
        const uint32_t contact = kiln::stack_arg_u32(r, c, 6);
        kiln::write32(r, contact, kTarget);
        kiln::writef32(r, contact + 8, 7.0f);
        kiln::writef32(r, contact + 0x14, -1.0f);
        kiln::writef32(r, contact + 0x18, 0.0f);
    });
    kiln::write32(w.rdram, kTarget + obj::kClass, 40);
    kiln::write32(w.rdram, camera::kObjClassTable + 12 * 40 + obj::kEvent, kTargetEvent);
    auto& target = w.fake(kTargetEvent, "target_event").records_stack_args(1).does([](uint8_t* r, RegisterContext* c) {
        kiln::write32(r, kiln::stack_arg_u32(r, c, 4), 4);
    });
    w.call(class35_node_collide, {puff});
    const auto q = w.query->calls();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].args[0], kObjectRecord + kNozzle) << "the nozzle while fed";
    EXPECT_EQ(q[0].args[2], 0x64940Bu);
    EXPECT_EQ(q[0].stack_args[1], kOwnerPool);
    EXPECT_EQ(q[1].args[2], 0x800u);
    EXPECT_EQ(q[1].stack_args[0], 50u);
    // Both queries report the same target, so its event routine runs once for each.
    ASSERT_EQ(target.call_count(), 2u);
    const auto hit = target.calls()[0];
    EXPECT_EQ(hit.args[1], kObjectRecord);
    EXPECT_EQ(hit.args[2], 0u);
    // The hit block is read after the collision routine has returned, so these lines see what
    // memory holds then, not a copy made during the event call.
    EXPECT_EQ(w.f(hit.args[3]), 7.0f);
    EXPECT_EQ(w.u32(hit.args[3] + 0x10), 4u);
    EXPECT_EQ(w.u32(hit.args[3] + 0x14), tank_at(2));
    EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kBlockingLife), 20u);
    // The mark comes with one random draw in five.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(1));
    // Area 5 here, from the 0x305 given at the spawn, shows that the upper bits were dropped.
    if (w.marks->call_count() == 1) {
        EXPECT_EQ(w.marks->calls()[0].args[2], kAreaByte);
    }
}

TEST(FlameStream, PuffsAreDrawnTowardsTheirOlderNeighbourInTheirAgesColours) {
    FlameWorld w;
    w.spawn();
    kiln::write8(w.rdram, 0x802194A5, 1);
    w.fake(0x800AD14C, "views_visible_mask").returns(1);
    auto& quad = w.fake(0x8009FFB8, "mtx4_look_at").records_stack_args(3).returns(1);
    std::vector<std::vector<uint32_t>> states;
    w.fake(0x8007B0E4, "vtxpool_alloc_copy").returns(0x80500000).does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t from = kiln::arg_u32(c, 0);
        // The state words are copied during the call, because the caller may reuse their source
        // block for the next puff.
        states.push_back({kiln::read32(r, from), kiln::read32(r, from + 4), kiln::read32(r, from + 8),
                          kiln::read32(r, from + 12), kiln::arg_u32(c, 2)});
    });
    kiln::write32(w.rdram, 0x801257D8, 0x80520000);
    kiln::write32(w.rdram, 0x801257E0, 0x80530000);
    w.fake(0x8007B1F0, "draw_queue_add").records_stack_args(6);
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(w.rdram, 0x80125968 + 4 * i, 0x80510000 + 0x100 * i);
    w.call(class35_draw, {kObjectRecord});
    // A puff is drawn towards its older neighbour, so a lone puff has nothing to face. The draw
    // counter advances all the same.
    EXPECT_EQ(quad.call_count(), 0u) << "a single puff is not drawn";
    EXPECT_EQ(w.u32(kDrawCounter), 1u);
    for (int i = 0; i < 3; ++i) {
        w.feed();
        w.update();
    }
    // Lives from the newest: 26, 25, 24, 23 (the oldest is not drawn). Set them to 26, 6, 24, 1.
    std::vector<uint32_t> puffs;
    for (uint32_t at = w.u32(kObjectRecord + kNewest); at != 0; at = w.u32(at + kNext)) puffs.push_back(at);
    ASSERT_EQ(puffs.size(), 4u);
    const uint8_t lives[4] = {26, 6, 24, 1};
    for (uint32_t i = 0; i < 4; ++i) kiln::write8(w.rdram, puffs[i] + kLife, lives[i]);
    // Drops the calls logged by the first draw and the updates, so the counts below belong to the
    // second draw alone.
    w.fakes.clear_log();
    w.call(class35_draw, {kObjectRecord});
    const auto queued = w.calls_of("draw_queue_add");
    ASSERT_EQ(queued.size(), 4u) << "26 once, 6 twice, 24 once";
    // Entry 0 is life 26, entries 1 and 2 are life 6, and entry 3 is life 24. The puff of life 1
    // is the oldest and serves just as the end point for the one before it.
    EXPECT_EQ(queued[0].args[0], 0x80510000u);
    EXPECT_EQ(queued[1].args[0], 0x80510200u);
    EXPECT_EQ(queued[3].args[0], 0x80510000u);
    EXPECT_EQ(queued[0].args[2], 0x80125978u);
    // The second stack argument is compared with itself, which leaves its value open while the
    // other five are fixed.
    EXPECT_EQ(queued[0].stack_args, (std::vector<uint32_t>{0, queued[0].stack_args[1], 0, 0, 1, 1}));
    const auto copies = w.calls_of("vtxpool_alloc_copy");
    EXPECT_EQ(copies[0].args[1], 2u);
    EXPECT_EQ(w.calls_of("mtx4_look_at")[0].args[0], tank_at(0) + 0xA8);
    EXPECT_EQ(w.calls_of("mtx4_look_at")[0].args[2], puffs[1] + kPosition);
    EXPECT_EQ(w.u32(kDrawCounter), 2u);
    // The colours of lives 26, 6 (twice) and 24, each state list ending in the second draw's branch.
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0], (std::vector<uint32_t>{0xFA000000, 0x0666FF01, 0xFB000000, 0xC5DEFF04, 0x80530000}));
    EXPECT_EQ(states[1], (std::vector<uint32_t>{0xFA000000, 0x0C000001, 0xFB000000, 0x12081C01, 0x80530000}));
    EXPECT_EQ(states[2], states[1]);
    EXPECT_EQ(states[3], (std::vector<uint32_t>{0xFA000000, 0x8F428F01, 0xFB000000, 0xE1D48004, 0x80530000}));
}

}  // namespace
}  // namespace game
