/*
 * Drives the class-12 structure routines against memory planted in rdram and checks the words they
 * leave there and the calls they make. StructureWorld builds one intact structure with its seven
 * models, its level piece, its entity and an optional base, and puts fakes that log their
 * arguments in place of outside routines. The tests send events, step updates and draw, then
 * compare state, hit points, piece, entity and call logs. One test lets the real list building and
 * queue flush run, to look at the blended vertices themselves. The last two cover the sorting of a
 * model's subparts and the spawn from a placement.
 */
#include "objects/structure.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "drawqueue/draw_queues.hpp"
#include "kiln/testing/plant.hpp"
#include "level_objects/objects_test_world.hpp"
#include "models/blend.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "testing/world_builders.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

using namespace structure;
using testing::kObjectRecord;
using Words = std::vector<uint32_t>;

constexpr uint32_t kModels = 0x80500000;  // model record k of the test at kModels + 16 k
constexpr uint32_t kPieceAt = 0x80405000;
constexpr uint32_t kEntityIndex = 21;
constexpr uint32_t kBaseIndex = 10;
constexpr uint32_t kBaseRecord = kObjPool + kObjRecordSize * kBaseIndex;
constexpr uint32_t kResult = 0x80410000;
constexpr uint32_t kBlock = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 9;
// The two tops differ, so the entity's kZMax tells which stage set it last: 60 after the first
// morph, 12 for the wreck.
constexpr uint32_t kDamagedTopValue = 60;
constexpr uint32_t kWreckTopValue = 12;

// Each test, and each row of a table test, makes its own world, so planted memory and call logs
// don't carry over from one case to the next.
struct StructureWorld : testing::ObjectsWorld {
    explicit StructureWorld(bool with_base = false) {
        // Blends of 64 a frame for the first morph and 128 for the second.
        set_f(0x800756B8, 64.0f), set_f(0x800756BC, 1.0f);
        // The blend is kept in a byte. Steps of 64 go past 255 at the fourth addition (64, 128,
        // 192, 256), steps of 128 at the second. The numbers of updates the tests expect rest on
        // these two steps.
        set_f(0x800756D0, 128.0f), set_f(0x800756D4, 1.0f);
        set_f(0x800756A4, 1.0f), set_f(0x800756A8, 2.0f);  // the burn roll always succeeds
        // Model k lies at kModels + 16 k, so an address in a call log names its model: 0 and 1 are
        // the first morph, 2 and 3 the second, 4 the wreck, 5 and 6 the debris. The piece starts
        // with model 9, outside that range, so a change of its model shows.
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(rdram, kObjectRecord + kModelA + 4 * i, kModels + 16 * i);
        kiln::write32(rdram, kObjectRecord + kPiece, kPieceAt);
        kiln::write32(rdram, kPieceAt + piece::kModel, kModels + 16 * 9);
        // The view bits are the high four: 0x30 >> 4 = 3, and with the area's mask of 3, planted
        // below, that gives the 0x3 expected of the draw.
        kiln::write8(rdram, kPieceAt + piece::kViewMask, 0x30);
        // Bit 7 is set so that its clearing can be seen: 0x81 has to read 0x01 once the structure
        // is damaged.
        kiln::write8(rdram, kPieceAt + piece::kSizeClass, 0x81);
        kiln::write8(rdram, kObjectRecord + kArea, 3);
        kiln::write8(rdram, kObjectRecord + kHitPoints, static_cast<uint8_t>(kStartHitPoints));
        kiln::write8(rdram, kObjectRecord + kDamagedTop, kDamagedTopValue);
        kiln::write8(rdram, kObjectRecord + kWreckTop, kWreckTopValue);
        kiln::write16(rdram, kObjectRecord + kEntity, kEntityIndex);
        kiln::write32(rdram, entity_at(kEntityIndex) + entity::kKind, 2);
        kiln::write32(rdram, entity_at(kEntityIndex) + entity::kOwner, kObjectRecord);
        // 0xFFFF, which is -1 as a signed half, means no base. The base record is filled in either
        // way, and this index alone decides whether the structure finds it.
        kiln::write16(rdram, kObjectRecord + kBase, with_base ? kBaseIndex : 0xFFFF);
        kiln::write8(rdram, level_object_views(3), 0x3);
        testing::plant_team(rdram, 0);
        testing::plant_tank(rdram, 1, 0);
        for (uint32_t i = 0; i < 3; ++i)
            kiln::write8(rdram, tank_at(1) + tank::kColour + i, static_cast<uint8_t>(0xA0 + i));
        points(kBaseRecord + 0x10, {300.0f, -400.0f});
        kiln::write8(rdram, kBaseRecord + 0x1C, 3);
        kiln::write8(rdram, kBaseRecord + 0x1D, 1);
        fake(0x800B3748, "cell_collide_query").returns(0);
        fake(0x800B2BE4, "shape_corners_rotate");
        sfx = &fake(0x80097FB4, "sfx_play_at");
        blend = &fake(0x80079968, "model_build_lists").records_stack_args(6);
        flash = &fake(0x800ADCA0, "model_draw_views_prefix_first").records_stack_args(5);
        ramp = &fake(0x800EC72C, "ramp_value");
        stand_in("object_light_dl").returns(0x80700000);
        // The debris, dust, alerts and drawing are checked where the structure hands them over.
        stand_ins_over({"post_message_with_sfx", "radar_add_blip", "class64_spawn_random", "class64_spawn_random_2",
                        "class64_spawn_random_3", "effect_spawn", "views_visible_mask", "object_draw_in_views",
                        "model_build_view_lists", "base_deliver_check", "tank_score_add", "team_score_add"});
    }
    static uint32_t level_object_views(uint32_t area) { return 0x8021957C + area; }
    uint8_t state() const { return kiln::read8(rdram, kObjectRecord + kState); }
    // The result word is cleared first, so the value returned is what this one update wrote: 0
    // while the record stays, 1 when it can go.
    uint32_t update() {
        kiln::write32(rdram, kResult, 0);
        call(class12_update, {kObjectRecord, kResult});
        return u32(kResult);
    }
    // The sender's class goes into its record, not into the argument list. The answer is cleared
    // so that a 1 read afterwards comes from this event.
    void event(uint32_t code, uint32_t sender_class = 0) {
        kiln::write32(rdram, kSender + obj::kClass, sender_class);
        kiln::write32(rdram, kAnswer, 0);
        call(class12_event, {kObjectRecord, kSender, code, kBlock, kAnswer});
    }
    // A shot is event 0 from a sender of class 11, with the damage at +0x10 of the block. The
    // tests run an update before they look for the new state.
    void shot(uint32_t damage) {
        kiln::write32(rdram, kBlock + 0x10, damage);
        event(0, 11);
    }
    kiln::testing::FakeFunction* sfx;
    kiln::testing::FakeFunction* blend;
    kiln::testing::FakeFunction* flash;
    kiln::testing::FakeFunction* ramp;
};

TEST(Structure, ABaseStructureGoesThroughEveryStateWithBothMorphsToTheKeptWreck) {
    StructureWorld w(true);
    auto& alert = w.stand_in("post_message_with_sfx");
    auto& radar = w.stand_in("radar_add_blip").records_stack_args(2);
    auto& debris = w.stand_in("class64_spawn_random");
    auto& dust = w.stand_in("effect_spawn");
    kiln::write32(w.rdram, kBlock + 0x0C, 20);
    w.event(3);  // a blast of 20: 15 - 20 = -5
    ASSERT_EQ(alert.call_count(), 1u);
    EXPECT_EQ(alert.calls()[0].args[0], tank_at(1));
    EXPECT_EQ(alert.calls()[0].args[1], 9u);
    std::vector<uint8_t> states;
    // Three updates pass through the flashes and the blow, four stay in the morph and one ends it,
    // which makes eight.
    for (int u = 0; u < 8; ++u) {
        EXPECT_EQ(w.update(), 0u);
        states.push_back(w.state());
        // In steps of 64 the blend equals 128 in just one of the morph's updates, so this block
        // runs once and the call count of 1 holds.
        if (w.state() == kFirstMorph && kiln::read8(w.rdram, kObjectRecord + kBlend) == 128) {
            w.call(class12_draw, {kObjectRecord});
            ASSERT_EQ(w.blend->call_count(), 1u);
            const auto c = w.blend->calls()[0];
            EXPECT_EQ(c.args[0], kModels + 16 * 0) << "the model records the words hold";
            EXPECT_EQ(c.args[1], kModels + 16 * 1);
            EXPECT_EQ(c.args[2], 128u);
            EXPECT_EQ(c.stack_args[3], 0x3u) << "the piece's views and the area's";
        }
        if (w.state() == kFlash1) {
            w.call(class12_draw, {kObjectRecord});
            ASSERT_EQ(w.flash->call_count(), 1u);
            // The stack word is a pointer, so the colour is read through it, at +4 of what it
            // points to.
            EXPECT_EQ(w.u32(w.flash->calls()[0].stack_args[2] + 4), 0xFAFA00FFu);
            EXPECT_EQ(w.flash->calls()[0].stack_args[3], 3u);
        }
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{kFlash1, kFlash2, kFirstBlow, kFirstMorph, kFirstMorph, kFirstMorph,
                                            kFirstMorph, kDamaged}));
    EXPECT_EQ(kiln::reads8(w.rdram, kObjectRecord + kHitPoints), kStartHitPoints) << "15 again after the first morph";
    EXPECT_EQ(debris.calls()[0].args[0], kModels + 16 * 5) << "the first debris model";
    EXPECT_EQ(dust.call_count(), 4u);
    EXPECT_EQ(kiln::read16(w.rdram, entity_at(kEntityIndex) + entity::kZMax), kDamagedTopValue);
    EXPECT_EQ(kiln::read8(w.rdram, kPieceAt + piece::kSizeClass), 0x01u);
    w.shot(15);
    EXPECT_EQ(w.u32(kAnswer), 1u);
    // The refilled 15 less the shot's 15 is 0, which is enough to destroy the structure again.
    // Three updates then reach the wreck; with the eight before, they make the 11 radar calls
    // expected below.
    for (int u = 0; u < 3; ++u) w.update(), states.push_back(w.state());
    EXPECT_EQ(states.back(), kKeptWreck);
    EXPECT_EQ(debris.calls()[1].args[0], kModels + 16 * 6) << "the second debris model";
    EXPECT_EQ(dust.call_count(), 8u);
    // A wreck that keeps its record has 0x2000000 set on top of the 0x40 that a wreck without a
    // base gets.
    EXPECT_EQ(kiln::read32(w.rdram, entity_at(kEntityIndex) + entity::kKind), 0x2000040u);
    EXPECT_EQ(kiln::read16(w.rdram, entity_at(kEntityIndex) + entity::kZMax), kWreckTopValue);
    EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels + 16 * 4) << "the wreck";
    EXPECT_EQ(kiln::read8(w.rdram, kPieceAt + piece::kKind), 1u);
    // Every update marks the base on the radar: no class-7 object lies there.
    EXPECT_EQ(radar.call_count(), 11u);
    EXPECT_EQ(radar.calls()[0].args[0], 300u);
    EXPECT_EQ(radar.calls()[0].args[1], static_cast<uint32_t>(-400));
    EXPECT_EQ(radar.calls()[0].stack_args, (std::vector<uint32_t>{1, 2}));
    // The second morph draws C to D, the wreck and the owner's mark in the owner's colour.
    kiln::write8(w.rdram, kObjectRecord + kState, kSecondMorph);
    w.fakes.clear_log();
    w.call(class12_draw, {kObjectRecord});
    const auto morphs = w.calls_of("model_build_lists");
    ASSERT_EQ(morphs.size(), 1u);
    EXPECT_EQ(morphs[0].args[0], kModels + 16 * 2);
    EXPECT_EQ(morphs[0].args[1], kModels + 16 * 3);
    EXPECT_EQ(w.calls_of("object_draw_in_views").at(0).args[0], kModels + 16 * 4);
    ASSERT_EQ(w.calls_of("model_build_view_lists").size(), 1u);
    w.stand_in("model_build_view_lists").records_stack_args(3);
    w.call(class12_draw, {kObjectRecord});
    const uint32_t pair = w.stand_in("model_build_view_lists").calls().back().stack_args[2];
    EXPECT_EQ(w.u32(pair + 4), 0xA0A1A2FFu);
}

// Returns at once, so a real video routine that calls the host's busy-loop yield goes straight on.
void no_yield(uint8_t*, RegisterContext*) {}

TEST(Structure, EachMorphDrawsTheBlendOfItsTwoModelsIntoTheFramesDisplayList) {
    // Model lists, the vertex pool, the draw queue and its flush are the game's own. Faked: the lights,
    // the other draws of the second morph, and the video's cartridge and message waits.
    struct Row {
        const char* name;
        uint8_t state;
        uint32_t from, to;  // model k of the test
    };
    const Row rows[] = {{"first morph", kFirstMorph, 0, 1}, {"second morph", kSecondMorph, 2, 3}};
    constexpr uint32_t kLists = 0x80510000;  // model k's one part: its list at kLists + 0x100 k
    constexpr uint32_t kMaterial = 0x80520000;
    constexpr uint32_t kRecords = 0x80530000, kViewLists = 0x80530200, kPersp = 0x80530300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StructureWorld w;
        testing::ScopedHostHook yield(HostHook::YieldBusyLoop, no_yield);
        w.fake(0x8010CE60, "osPiStartDma");
        w.fake(0x8010D880, "osRecvMesg");
        w.fake(0x800A9F10, "light_area_lists_build");
        // The fixture fakes this address just to log its arguments. Here the fake runs the real
        // routine, because the vertices it blends are what the test looks at.
        w.fake(0x80079968, "model_build_lists").does(model_build_lists);
        w.fake(0x800AA058, "object_light_dl").returns(0x80700000);
        w.fake(0x800AE4D0, "object_draw_in_views");
        w.fake(0x800AD9A8, "model_build_view_lists");
        w.call(video_init);
        w.call(gfx_frame_begin);
        w.call(draw_queues_reset);
        kiln::write8(w.rdram, 0x802194A5, 1);  // one view; the structure's mask is 3
        kiln::testing::plant_words(w.rdram, kViewLists, {0x80531000});
        kiln::testing::plant_words(w.rdram, kRecords + 0x40, {0x80532000});  // the view's cached projection
        for (uint32_t k = 0; k < 4; ++k) {
            // ModelRecord -> its one ModelPart -> one subpart of material, texture and list.
            const uint32_t model = kModels + 16 * k, part = kModels + 0x100 + 32 * k, list = kLists + 0x100 * k;
            kiln::testing::plant_words(w.rdram, model, {part, 0, 0, 0});
            // Words are big-endian, so 1 << 24 puts a 1 into the byte at part + 4, the number of
            // subparts. The one subpart follows directly at part + 8.
            kiln::testing::plant_words(w.rdram, part, {part + 8, 1u << 24});
            kiln::testing::plant_words(w.rdram, part + 8, {kMaterial, 0, list});
            // Two commands of 8 bytes each. The second word of the first points to the vertex at
            // list + 0x18, which lies past those 16 bytes.
            kiln::testing::plant_words(w.rdram, list, {0x01001002, list + 0x18, 0xDF000000, 0});
            // The vertices' x is 0, 100, 200 and 300 for models 0 to 3. Blended at 128, the first
            // morph has to give 0 + (100 x 128 >> 8) = 50 and the second 200 + 50 = 250.
            kiln::write16(w.rdram, list + 0x18, static_cast<uint16_t>(100 * k));
        }
        kiln::write8(w.rdram, kObjectRecord + kState, row.state);
        kiln::write8(w.rdram, kObjectRecord + kBlend, 128);
        w.call(class12_draw, {kObjectRecord});
        // Taken after the draw and before the flush, so the words from start to end are the ones
        // the flush wrote.
        const uint32_t start = w.u32(kVideoState + vs::kMainPointer);
        ASSERT_EQ(w.call(draw_queue_flush, {0, kRecords, kViewLists, kPersp}), 0u);
        const uint32_t end = w.u32(kVideoState + vs::kMainPointer);
        const Words main = kiln::testing::read_words(w.rdram, start, (end - start) / 4);
        // The checks below index the first two words and the last two, so a shorter list has to
        // end the test here.
        ASSERT_GE(main.size(), 4u) << "nothing queued";
        EXPECT_EQ((Words{main[0], main[1]}), (Words{0xDE000000, kMaterial}));
        // The part's own list comes last: a blended copy in the vertex pool.
        const uint32_t copy = main.back();
        EXPECT_EQ(main[main.size() - 2], 0xDE000000u);
        EXPECT_GE(copy, kVertexPool);
        // The copy keeps the first command word of the model's list, and its second word leads to
        // the blended vertex.
        EXPECT_EQ(w.u32(copy), 0x01001002u);
        // Half way from model `from` to model `to`: 100 from + (100 to - 100 from) x 128 >> 8.
        EXPECT_EQ(w.s16(w.u32(copy + 4)), static_cast<int16_t>(100 * row.from + 50 * (row.to - row.from)));
    }
}

// In steps of 128 the first update brings the blend to 128 and returns 0. The second goes past
// 255, ends the morph and returns 1.
TEST(Structure, WithoutABaseTheWreckStaysAsAPieceAndTheRecordGoes) {
    StructureWorld w;
    kiln::write8(w.rdram, kObjectRecord + kState, kSecondMorph);
    EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(kiln::read32(w.rdram, entity_at(kEntityIndex) + entity::kKind), 0x40u);
    EXPECT_EQ(kiln::read32(w.rdram, entity_at(kEntityIndex) + entity::kOwner), 0u) << "nobody owns the wreck's box";
    EXPECT_EQ(w.calls_of("radar_add_blip").size(), 0u);
    EXPECT_EQ(w.calls_of("post_message_with_sfx").size(), 0u);
}

// The structure collapses when roll mod 110 is below the damage. For damage 50, roll 49 collapses
// it, while 50 and 160 (160 - 110 = 50) do not. An intact or flashing structure that misses the
// roll is still destroyed the normal way, through kFirstBlow.
TEST(Structure, AnAreaEffectCollapsesAnIntactStructureWithTheOddsDamageIn110) {
    struct Case {
        const char* name;
        uint8_t state;
        uint32_t damage, roll, option;
        uint8_t after;
        size_t debris;
    };
    const Case cases[] = {
        {"roll 49 < 50", kIntact, 50, 49, 0, kSecondMorph, 2},
        {"roll 50: normal destruction", kIntact, 50, 50, 0, kFirstBlow, 0},
        {"roll 160 is 50 mod 110", kIntact, 50, 160, 0, kFirstBlow, 0},
        {"damage 0 never collapses", kFlash2, 0, 0, 0, kFirstBlow, 0},
        {"damage 110 always", kIntact, 110, 109, 0, kSecondMorph, 2},
        {"option word 10 always", kIntact, 50, 50, 10, kSecondMorph, 2},
        {"morphing: nothing", kFirstMorph, 50, 0, 0, kFirstMorph, 0},
        {"damaged: the second collapse", kDamaged, 50, 99, 0, kSecondMorph, 1},
        {"kept wreck: nothing", kKeptWreck, 50, 0, 0, kKeptWreck, 0},
    };
    // The damaged row collapses although its roll of 99 is above the damage of 50, so in that
    // state the roll does not decide. It also spawns debris once, where an intact structure does
    // so twice.
    for (const Case& c : cases) {
        StructureWorld w;
        auto& debris = w.stand_in("class64_spawn_random_2");
        kiln::write8(w.rdram, kObjectRecord + kState, c.state);
        kiln::write8(w.rdram, kObjectRecord + kFlags, kFlagBurning);
        // The damage of an area effect is what ramp_value returns, so the fake sets it directly.
        w.ramp->returns(c.damage);
        w.fake(0x8009D914, "random_u32").returns(c.roll);
        kiln::write32(w.rdram, kGameModeSetting, c.option);
        w.event(5);
        EXPECT_EQ(w.state(), c.after) << c.name;
        EXPECT_EQ(debris.call_count(), c.debris) << c.name;
        if (c.after == kSecondMorph && c.state != kSecondMorph) {
            // A collapse skips the blending: the blend jumps to 255, the end of the byte, and the
            // burning flag planted above is put out.
            EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kBlend), 255u) << c.name;
            EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kFlags) & kFlagBurning, 0u) << c.name;
        }
    }
}

// The structure falls when the signed byte is 0 or less. Damage 14 leaves 1 and damage 15 leaves
// 0, the two sides of that limit; the larger values show on which side the wrapped results land.
TEST(Structure, HitPointsAreASignedByteThatWraps) {
    struct Case {
        uint32_t damage;
        uint8_t after;
    };
    // 15 - 200 = -185 wraps to 71; 15 - 143 = -128 stays negative; 15 - 144 wraps to 127.
    for (const Case& c :
         {Case{14, kIntact}, Case{15, kFlash1}, Case{200, kIntact}, Case{143, kFlash1}, Case{144, kIntact}}) {
        StructureWorld w;
        w.shot(c.damage);
        w.update();
        EXPECT_EQ(w.state(), c.after) << c.damage;
    }
}

// The fixture's weights make the burn roll succeed, so the size flag alone decides here whether
// the fire starts.
TEST(Structure, OnlyStructuresOfTheSmallOrLargeBoxBurnAfterTheFirstBlow) {
    for (uint8_t size : {uint8_t{0}, kFlagSmall, kFlagLarge}) {
        StructureWorld w;
        kiln::write8(w.rdram, kObjectRecord + kFlags, size);
        kiln::write8(w.rdram, kObjectRecord + kState, kFirstBlow);
        w.update();
        const bool burning = (kiln::read8(w.rdram, kObjectRecord + kFlags) & kFlagBurning) != 0;
        EXPECT_EQ(burning, size != 0) << int{size};
        w.fakes.clear_log();
        w.call(class12_draw, {kObjectRecord});
        const auto draws = w.calls_of("object_draw_in_views");
        ASSERT_EQ(draws.size(), size != 0 ? 1u : 0u) << "state 4 draws the morph and the fire only";
        if (size != 0) {
            EXPECT_EQ(draws[0].args[0], 0u) << "ModelTable holds no fire models in the test";
        }
    }
}

TEST(Structure, ThePartitionMovesSubpartsWithThePlainPairToTheBack) {
    StructureWorld w;
    constexpr uint32_t kModel = 0x80420000, kPart = 0x80420100, kSubparts = 0x80420200, kLists = 0x80420400;
    // The routine compares against two words it reads from these addresses, so the test has to
    // plant the pair before it calls.
    kiln::write32(w.rdram, 0x80123B98, 0xE7000000);
    kiln::write32(w.rdram, 0x80123B9C, 0x00000001);
    kiln::write32(w.rdram, kModel, kPart);
    kiln::write32(w.rdram, kPart, kSubparts);
    kiln::write8(w.rdram, kPart + 4, 3);
    // Subparts 0 and 2 flash; 1 carries the pair after another command.
    const std::vector<std::vector<uint32_t>> lists = {
        {0xD9000000, 0, 0xDF000000, 0}, {0xD9000000, 0, 0xE7000000, 1, 0xDF000000, 0}, {0xDF000000, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t list = kLists + 0x40 * i;
        for (uint32_t k = 0; k < lists[i].size(); ++k) kiln::write32(w.rdram, list + 4 * k, lists[i][k]);
        // The material word serves as a tag, 0x100 + i, by which the order can be read back
        // afterwards.
        kiln::write32(w.rdram, kSubparts + 12 * i, 0x100 + i);
        kiln::write32(w.rdram, kSubparts + 12 * i + 4, list);
    }
    // The result is the number of subparts left in front. Subpart 1 changes places with subpart 2,
    // so 0, 1, 2 becomes 0, 2, 1 and the result is 2.
    EXPECT_EQ(w.call(model_subparts_partition, {kModel}), 2u);
    EXPECT_EQ(w.u32(kSubparts), 0x100u);
    EXPECT_EQ(w.u32(kSubparts + 12), 0x102u) << "the last one moved into the gap";
    EXPECT_EQ(w.u32(kSubparts + 24), 0x101u);
}

// The footprint picks the flag, 288 by 288 small and 576 by 288 large, but the height has to fit
// as well: 300 gets no flag although its footprint is the small one.
TEST(Structure, SpawnReadsTheBoxSizeAndAPlacementMayStartItDamaged) {
    struct Case {
        const char* name;
        int16_t x1, y1, z1;
        uint8_t damaged;
        uint8_t flags, state;
    };
    const Case cases[] = {
        {"small, height 315", 288, 288, 315, 0, kFlagSmall, kIntact},
        {"large, height 210", 576, 288, 210, 0, kFlagLarge, kIntact},
        {"other height", 288, 288, 300, 0, 0, kIntact},
        {"started damaged", 288, 288, 210, 1, kFlagSmall, kDamaged},
    };
    constexpr uint32_t kScratch = 0x80430000, kDescriptor = 0x80431000, kSources = 0x80432000;
    constexpr uint32_t kPlacement = 0x80433000, kPosition = 0x80434000;
    for (const Case& c : cases) {
        StructureWorld w;
        // The spawn below passes bank 1. With the table starting one descriptor size lower, entry
        // 1 falls on kDescriptor.
        kiln::write32(w.rdram, kScratch + scratch::kBanks, kDescriptor - bank::kSize);
        kiln::write32(w.rdram, kDescriptor + bank::kModels, kSources);
        kiln::write32(w.rdram, kDescriptor + bank::kModelCount, 20);
        // Placement models: intact 2, A..E 3..7, debris 8 and 9.
        for (uint32_t i = 0; i < 8; ++i) kiln::write16(w.rdram, kPlacement + 2 + 2 * i, static_cast<uint16_t>(2 + i));
        kiln::write8(w.rdram, kPlacement + 0x13, c.damaged);
        kiln::write16(w.rdram, kSources + 16 * 2 + 0xA, static_cast<uint16_t>(c.x1));
        kiln::write16(w.rdram, kSources + 16 * 2 + 0xE, static_cast<uint16_t>(c.y1));
        // The upper corner is stored in the order x, z, y, at 0xA, 0xC and 0xE, so the height lies
        // between the other two.
        kiln::write16(w.rdram, kSources + 16 * 2 + 0xC, static_cast<uint16_t>(c.z1));
        kiln::write16(w.rdram, kSources + 16 * 4 + 0xC, 0x150);  // B's top: its low byte is kept
        kiln::write16(w.rdram, kSources + 16 * 7 + 0xC, 30);     // E's top
        // Turns the model index, the third argument, into kModels + 16 x index, so that each
        // stored model can be traced to its placement word: E has index 7.
        w.fake(0x800DF758, "bank_model_record").does([](uint8_t*, RegisterContext* ctx) {
            kiln::ret_u32(ctx, kModels + 16 * kiln::arg_u32(ctx, 2));
        });
        auto& piece_add = w.fake(0x800DF558, "level_piece_add").records_stack_args(4).returns(kPieceAt);
        w.fake(0x800DF63C, "piece_size_class").returns(0x82);
        auto& place = w.fake(0x800DF89C, "cell_entity_place_model").records_stack_args(4).returns(kEntityIndex);
        w.points(kPosition, {10.0f, 20.0f, 30.0f});
        EXPECT_EQ(w.call(class12_spawn, {kPlacement, kScratch, kPosition, 0x4000, 3, 1}), kObjectRecord) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kFlags), c.flags) << c.name;
        EXPECT_EQ(w.state(), c.state) << c.name;
        EXPECT_EQ(piece_add.calls()[0].stack_args, (std::vector<uint32_t>{3, 2, 0xF0, 0x82})) << c.name;
        EXPECT_EQ(place.calls()[0].stack_args, (std::vector<uint32_t>{1, 2, 2, kObjectRecord})) << c.name;
        EXPECT_EQ(w.u32(kObjectRecord + kModelE), kModels + 16 * 7) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kDamagedTop), 0x50u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, kObjectRecord + kWreckTop), 30u) << c.name;
        EXPECT_EQ(kiln::reads16(w.rdram, kObjectRecord + kBase), -1) << c.name;
        EXPECT_EQ(kiln::reads8(w.rdram, kObjectRecord + kHitPoints), kStartHitPoints) << c.name;
        if (c.damaged != 0) {
            // A structure that starts damaged shows model B, index 4, at once. Its entity gets the
            // stored byte 0x50 = 80 as its top, not the full 0x150 = 336.
            EXPECT_EQ(w.u32(kPieceAt + piece::kModel), kModels + 16 * 4) << c.name;
            EXPECT_EQ(kiln::read16(w.rdram, entity_at(kEntityIndex) + entity::kZMax), 0x50u) << c.name;
            // The faked level_piece_add writes nothing into the piece, so this byte is still the
            // fixture's 0x81, here with bit 7 cleared.
            EXPECT_EQ(kiln::read8(w.rdram, kPieceAt + piece::kSizeClass), 0x01u) << c.name;
        }
    }
}

}  // namespace
}  // namespace game
