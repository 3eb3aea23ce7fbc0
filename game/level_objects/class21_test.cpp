/*
 * Runs the structure's spawn, update, draw and event entry points on an emulated memory image,
 * with the game functions they call replaced by stubs that log their arguments. The fixture writes
 * an invented level and placement into that memory. A test spawns the structure first, since the
 * later calls read the record it fills, then sends events or steps updates and checks memory and
 * the order of logged calls. The random generator and the broadcast run for real, so the seed and
 * the planted objects affect the results. The log is often cleared after the spawn, so that it
 * holds just the step under test.
 */
#include "level_objects/class21.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/broadcast_test_world.hpp"
#include "state/match_state.hpp"
#include "system/random.hpp"

namespace game {
namespace {

using namespace class21;
using namespace level_object;
using Names = std::vector<std::string>;

// The invented level: data record, area entry 1 with its spawn entries and bounds, a placement.
constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kAreas = 0x80401000;
// Not zero, so that code which ignored the index or used a wrong entry size would read empty
// memory. Entry 1 lies at 0x80401000 + 56 = 0x80401038.
constexpr uint32_t kAreaIndex = 1;
constexpr uint32_t kSpawnBase = 0x80402000;
constexpr uint32_t kBoundsBase = 0x80403000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kInstanceAt = 0x80406000;
constexpr uint32_t kAttachedAt = 0x80407000;
constexpr uint32_t kModelTable = 0x80500000;  // record_entry8's invented answer: table + 16 x index
constexpr uint32_t kEntityIndex = 7;
constexpr uint16_t kRubbleIndex = 3;
// Wider than a byte on purpose: the record keeps the low byte, 0x34 = 52, and the later height
// sums use 52.
constexpr uint16_t kTopHeight = 0x0134;
// Added to the structure's height of 52 this gives a top of 152, from which the debris and dust
// heights in the destruction test follow.
constexpr int16_t kEntityBaseHeight = 100;
constexpr uint8_t kAreaByte = 2;
constexpr uint16_t kHeadingValue = 0x4000;
constexpr uint32_t kSeed = 0x12345678;
constexpr float kSinkRateValue = 64.0f;

// Address the stubbed lookup gives for a model index, for example model(3) = 0x80500030. Tests
// compare record fields and call arguments with it.
uint32_t model(uint32_t index) { return kModelTable + 16 * index; }

// A world ready for one structure: memory, stubs and a placement without an attached object. Loops
// over cases build a new one each time, so that hit points, match limit and call log do not carry
// over.
struct Class21World : testing::BroadcastWorld {
    Class21World() {
        // Pool slot 5 is the one the allocator stub hands out. That stub just returns an address,
        // so the serial and class are written here by hand.
        record = kObjPool + kObjRecordSize * 5;
        kiln::write32(rdram, record + obj::kSerial, 1005);
        kiln::write32(rdram, record + obj::kClass, kClass);
        kiln::write32(rdram, kLevel + kLevelAreas, kAreas);
        const uint32_t area_entry = kAreas + kAreaEntrySize * kAreaIndex;
        kiln::write32(rdram, area_entry + kAreaSpawnEntries, kSpawnBase);
        kiln::write32(rdram, area_entry + kAreaBounds, kBoundsBase);
        // The bounds entry is found by the rubble model's index: 0x80403000 + 16 x 3 + 0x0C =
        // 0x8040303C. Changing kRubbleIndex moves this entry along with the model.
        kiln::write16(rdram, kBoundsBase + kBoundsSize * kRubbleIndex + kBoundsTop, kTopHeight);
        kiln::write8(rdram, kPlacement, 21);
        // In placement order: main, intact, collapsed, rubble, debris. The values differ so that
        // two swapped fields would show up in the spawn test.
        const uint16_t models[] = {10, 11, 12, kRubbleIndex, 14};
        // The five u16 indices start at offset 2, so i = 3 lands on offset 8, kPlaceRubble.
        for (uint32_t i = 0; i < 5; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, models[i]);
        kiln::write8(rdram, kPlacement + kPlaceHeightFlag, 1);
        // This is -1 as an s32, the mark for no attached object. Offset 0 could not serve, as it
        // is a valid first spawn entry.
        kiln::write32(rdram, kPlacement + kPlaceAttached, 0xFFFFFFFF);
        kiln::writef32(rdram, kPosition, 1000.0f);
        kiln::writef32(rdram, kPosition + 4, 2000.0f);
        kiln::writef32(rdram, kPosition + 8, 30.0f);
        kiln::write16(rdram, entity_at(kEntityIndex) + kEntityBase, static_cast<uint16_t>(kEntityBaseHeight));
        kiln::write32(rdram, kRandomSeed, kSeed);
        kiln::writef64(rdram, 0x800725B0, 4294967296.0);
        kiln::writef32(rdram, 0x800725B8, 4294967296.0f);
        kiln::writef32(rdram, 0x80076274, 1.5f);   // dust spread
        kiln::writef32(rdram, 0x80076278, 0.25f);  // dust rise
        kiln::writef32(rdram, 0x8007627C, 0.5f);   // dust base
        kiln::writef32(rdram, 0x80076280, kSinkRateValue);
        kiln::writef32(rdram, 0x80076284, 1.0f);
        kiln::writef32(rdram, kFrameStep, 1.0f);
        for (uint32_t o = 0; o < 68; o += 4) kiln::write32(rdram, 0x80076288 + o, 0xA0000000 + o);
        // Bits 0 and 2: the area is seen in two of the four views. Drawing combines this with the
        // instance's own mask.
        kiln::write8(rdram, kAreaViewMasks + kAreaByte, 0x05);

        fake(0x800A18D0, "objpool_alloc").returns(record);
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            // The index arrives in the third argument, and the answer depends on it, so each model
            // field can be traced back to its placement entry.
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2)));
        });
        // Does not fit a byte. The frame count field holds 8 bits, so the animated kind ends up
        // with 6.
        fake(0x800B9C68, "dl_max_vertex_extent_2").returns(0x106);
        // The 130 comes back as the last stack argument of record_table_reset, which proves that
        // the result is passed on.
        fake(0x800DF63C, "path_point_lerp").records_stack_args(2).returns(130);
        fake(0x800DF558, "record_table_reset").records_stack_args(4).returns(kInstanceAt);
        // The upper half is filled with ones because the entity index is a u16 in the record: the
        // spawn must store 7 whatever stands above it.
        fake(0x800DF89C, "cell_entity_move_wrap").records_stack_args(4).returns(0xFFFF0000 | kEntityIndex);
        fake(0x800DEEDC, "record_is_type13");
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        fake(0x800979F4, "sfx_play");
        fake(0x800DA7D0, "class64_spawn_random").records_stack_args(2);
        fake(0x800DA4F0, "class64_spawn_random_2").records_stack_args(2);
        // The log keeps argument words, not what they point to. The point is therefore copied
        // during the call, before the caller can reuse the memory for the next one.
        fake(0x800A5BD8, "effect_spawn").records_stack_args(2).does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t p = kiln::arg_u32(c, 0);
            effect_points.push_back({kiln::readf32(r, p), kiln::readf32(r, p + 4), kiln::readf32(r, p + 8)});
        });
        fake(0x800B3748, "cell_collide_query").returns(0);
        // The footprint's corners: a 200 x 100 box around the position.
        fake(0x800B2BE4, "shape_corners_rotate").does([](uint8_t* r, RegisterContext* c) {
            const uint32_t out = kiln::arg_u32(c, 1);
            // Four x, y pairs, going round the box. Their order fixes which dust point the
            // destruction test finds at each index.
            const float corners[8] = {900, 1950, 900, 2050, 1100, 2050, 1100, 1950};
            for (uint32_t i = 0; i < 8; ++i) kiln::writef32(r, out + 4 * i, corners[i]);
        });
        fake(0x8009E9C8, "point_heading").returns(0x2345);
        fake(0x800AA058, "object_light_dl").returns(0x80480000);
        fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
        fake(0x800AD9A8, "model_build_view_lists").records_stack_args(4);
        fake(0x80079968, "model_build_lists").records_stack_args(6);
        fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
        class13 = &fake(0x800DE930, "class13_spawn").records_stack_args(10).returns(kAttachedAt);
    }

    // Spawns with the given kind and returns the record address or 0. The placement is otherwise
    // left as the test prepared it, so changes to it must come before this call.
    uint32_t spawn(uint8_t kind) {
        kiln::write8(rdram, kPlacement + kPlaceKind, kind);
        // Heading and area carry an extra bit above their width, 0x10000 and 0x100. The later
        // checks expect the plain values, so the spawn has to narrow both. The fifth and sixth
        // values travel on the stack.
        return call(class21_spawn,
                    {kPlacement, kLevel, kPosition, 0x10000 | kHeadingValue, 0x100 | kAreaByte, kAreaIndex});
    }
    // Steps the structure once and returns the word it wrote for its caller: 0 while it goes on, 1
    // when the object is finished. The word is cleared first so that an earlier 1 cannot be taken
    // for a new one.
    uint32_t update() {
        const uint32_t result = 0x80410000;
        kiln::write32(rdram, result, 0);
        call(class21_update, {record, result});
        return u32(result);
    }
    // Sends one event. The parameters here start with the code, while class21_event takes the
    // other object before it. The codes used below are 0 contact, 3 damage, 4 broadcast query and
    // 5 broadcast hit; data points to a block whose layout depends on the code.
    uint32_t event(uint32_t code, uint32_t other, uint32_t data, uint32_t answer) {
        return call(class21_event, {record, other, code, data, answer});
    }
    uint8_t state() const { return kiln::read8(rdram, record + kState); }
    // The cast matters once damage exceeds what is left: -5 is stored as 0xFB and would read as
    // 251 unsigned.
    int8_t hit_points() const { return static_cast<int8_t>(kiln::read8(rdram, record + kHitPoints)); }
    // Names from the log in call order, without the broadcast's answerer, whose calls are checked
    // separately through its own stub.
    Names calls() {
        Names out;
        for (const auto& c : fakes.calls()) {
            if (c.name != "answerer") out.push_back(c.name);
        }
        return out;
    }

    uint32_t record = 0;
    kiln::testing::FakeFunction* class13 = nullptr;
    // Filled by the effect_spawn stub. Clearing the call log does not empty it, so indices count
    // from the creation of the world.
    std::vector<std::array<float, 3>> effect_points;
};

// Checks the filled record and the sequence of calls for each kind. Kinds 1 and 2 raise the match
// limit from 4 to 5, and kind 3 is the one that gets a frame count.
TEST(Class21, SpawnSetsUpTheStructure) {
    struct Case {
        uint8_t kind;
        uint32_t limit_after;
        uint8_t frames;
    };
    for (const Case& c : {Case{0, 4, 0}, Case{1, 5, 0}, Case{2, 5, 0}, Case{3, 4, 6}}) {
        Class21World w;
        kiln::write32(w.rdram, kMatchLimit, 4);
        // The animated kind measures the display list behind three words.
        kiln::write32(w.rdram, model(10), 0x80420000);
        // The pointers are followed from the main model: model(10) to 0x80420000, to 0x80420010,
        // to 0x80430000. That last address is what the measuring call must receive.
        kiln::write32(w.rdram, 0x80420000, 0x80420010);
        kiln::write32(w.rdram, 0x80420010, 0x80430000);
        ASSERT_EQ(w.spawn(c.kind), w.record);
        const uint32_t r = w.record;
        EXPECT_EQ(w.u32(kMatchLimit), c.limit_after) << int(c.kind);
        EXPECT_EQ(kiln::read8(w.rdram, r + kFrames), c.frames);
        EXPECT_EQ(w.u32(r + kIntact), model(11));
        EXPECT_EQ(w.u32(r + kCollapsed), model(12));
        EXPECT_EQ(w.u32(r + kRubble), model(kRubbleIndex));
        EXPECT_EQ(w.u32(r + kDebris), model(14));
        EXPECT_EQ(kiln::readf32(w.rdram, r + kX), 1000.0f);
        EXPECT_EQ(kiln::readf32(w.rdram, r + kZ), 30.0f);
        EXPECT_EQ(kiln::read16(w.rdram, r + kHeading), kHeadingValue);
        EXPECT_EQ(kiln::read8(w.rdram, r + class21::kArea), kAreaByte);
        EXPECT_EQ(w.hit_points(), 15);
        EXPECT_EQ(w.state(), kStanding);
        EXPECT_EQ(kiln::read8(w.rdram, r + kKind), c.kind);
        EXPECT_EQ(w.u32(r + kInstance), kInstanceAt);
        EXPECT_EQ(kiln::read16(w.rdram, r + kEntity), kEntityIndex);
        EXPECT_EQ(kiln::read8(w.rdram, r + kHeightByte), 0x34);
        EXPECT_EQ(w.u32(r + kAttached), 0u);
        // One lookup for each of the five models. The animated kind measures its list after them
        // and before the instance is set up, which puts that call at index 6.
        Names expected = {"objpool_alloc", "record_entry8", "record_entry8",
                          "record_entry8", "record_entry8", "record_entry8"};
        if (c.kind == kAnimated) expected.push_back("dl_max_vertex_extent_2");
        for (const char* n : {"path_point_lerp", "record_table_reset", "cell_entity_move_wrap"}) expected.push_back(n);
        EXPECT_EQ(w.calls(), expected);
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[0].args[0], kClass);
        EXPECT_EQ(calls[0].args[1], kSpawnSize);
        if (c.kind == kAnimated) {
            EXPECT_EQ(calls[6].args[0], 0x80430000u);
        }
        // Counted from the end, because the animated kind has one more call in front.
        const auto& lerp = calls[calls.size() - 3];
        EXPECT_EQ(lerp.args[2], 10u);
        EXPECT_EQ(lerp.args[3], 1u);
        EXPECT_EQ(lerp.stack_args, (std::vector<uint32_t>{kiln::f32_bits(30.0f), kAreaByte}));
        const auto& reset = calls[calls.size() - 2];
        EXPECT_EQ(reset.args[1], model(10));
        EXPECT_EQ(reset.args[3], kHeadingValue);
        EXPECT_EQ(reset.stack_args, (std::vector<uint32_t>{kAreaByte, 2, 0xF0, 130}));
        const auto& entity = calls.back();
        EXPECT_EQ(entity.stack_args, (std::vector<uint32_t>{kAreaIndex, 10, 2, w.record}));
    }
}

// The attached offset is relative to the area's spawn entries, so 0x40 means 0x80402040. The
// fields of that entry have distinct values, to show which argument of class13_spawn each one
// reaches.
TEST(Class21, SpawnCreatesTheAttachedObject) {
    Class21World w;
    const uint32_t spawn = kSpawnBase + 0x40;
    kiln::write32(w.rdram, kPlacement + kPlaceAttached, 0x40);
    kiln::write8(w.rdram, spawn + 1, 0x11);
    kiln::write8(w.rdram, spawn + 2, 0x22);
    // An index into the slot table: the byte found there, 0x77, is passed on in place of the 4.
    kiln::write8(w.rdram, spawn + 3, 4);
    kiln::write16(w.rdram, spawn + 4, 0x1234);
    kiln::write16(w.rdram, spawn + 6, 0x5678);
    kiln::write32(w.rdram, spawn + 8, 0xCAFE0001);
    kiln::write16(w.rdram, spawn + 0xC, 20);
    kiln::write8(w.rdram, spawn + 0xE, 0x33);
    kiln::write8(w.rdram, kSlotTable + 4, 0x77);
    w.spawn(0);
    EXPECT_EQ(w.u32(w.record + kAttached), kAttachedAt);
    ASSERT_EQ(w.class13->call_count(), 1u);
    const auto c = w.class13->calls()[0];
    EXPECT_EQ(c.args, (std::array<uint32_t, 4>{kPosition, kHeadingValue, kAreaByte, 0x77}));
    EXPECT_EQ(c.stack_args,
              (std::vector<uint32_t>{0x1234, 0x5678, 0xCAFE0001, 0x11, 0x22, spawn, model(20), w.record, 0x33, 1}));
}

// Uses the key kind because its spawn would raise the match limit. The allocation has to come
// first and a 0 must end the spawn before any side effect, or the limit would count a structure
// that does not exist.
TEST(Class21, NoRecordFromThePoolCreatesNothing) {
    Class21World w;
    w.fake(0x800A18D0, "objpool_alloc").returns(0);
    kiln::write32(w.rdram, kMatchLimit, 4);
    EXPECT_EQ(w.spawn(1), 0u);
    EXPECT_EQ(w.calls(), Names{"objpool_alloc"});
    EXPECT_EQ(w.u32(kMatchLimit), 4u);
}

// The full destruction of each kind: damage, two flash frames, the collapse and the sinking.
TEST(Class21, DestructionFlashesCollapsesAndSinks) {
    for (uint8_t kind : {0, 1, 2}) {
        Class21World w;
        kiln::write32(w.rdram, kMatchLimit, 4);
        w.spawn(kind);
        // Written directly, so that the first update after the damage has an attached object to
        // let go of and the field must return to 0.
        kiln::write32(w.rdram, w.record + kAttached, kAttachedAt);
        // With each bit set, the collapse must show exactly which one it clears: the flags read
        // 0x7F afterwards.
        kiln::write8(w.rdram, kInstanceAt + kInstanceFlags, 0xFF);
        // A class-33 object waits for the key structure's fall.
        const uint32_t gun = w.plant(9, 33);
        w.fakes.clear_log();
        const uint32_t shot = 0x80411000;
        kiln::write32(w.rdram, shot + 0xC, 20);
        // The event takes 20 from the 15 hit points but leaves the state alone. The next update
        // notices that they have run out and starts the flash.
        w.event(3, 0, shot, 0);
        EXPECT_EQ(w.hit_points(), -5);
        EXPECT_EQ(w.update(), 0u);
        EXPECT_EQ(w.state(), kFlash1);
        EXPECT_EQ(w.calls(), Names{"record_is_type13"});
        EXPECT_EQ(w.u32(w.record + kAttached), 0u);
        w.update();
        EXPECT_EQ(w.state(), kFlash2);
        w.update();
        EXPECT_EQ(w.state(), kCollapsing);
        w.fakes.clear_log();
        EXPECT_EQ(w.update(), 0u);
        EXPECT_EQ(w.state(), kSinking);
        // The order is part of the check, and the indices used further down depend on it: sound 0,
        // corners 1, debris 2, cell query 3, dust 4 to 7, and for the key structure a sound at 8
        // and the blast at 9.
        Names expected = {"sfx_play_at", "shape_corners_rotate", "class64_spawn_random", "cell_collide_query"};
        for (int i = 0; i < 4; ++i) expected.push_back("effect_spawn");
        if (kind == kKeyStructure) {
            expected.push_back("sfx_play");
            expected.push_back("effect_spawn");
        }
        EXPECT_EQ(w.calls(), expected) << int(kind);
        // One draw of random_u32 and four of random_float moved the generator five steps.
        testing::GameWorld fresh;
        // Equal seeds after five steps pin how many numbers were drawn without fixing their
        // values. One draw more or less would shift whatever the game draws next.
        kiln::write32(fresh.rdram, kRandomSeed, kSeed);
        for (int i = 0; i < 5; ++i) fresh.call(random_u32);
        EXPECT_EQ(w.u32(kRandomSeed), fresh.u32(kRandomSeed));
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + kInstanceFlags), 0x7F);
        EXPECT_EQ(kiln::read16(w.rdram, entity_at(kEntityIndex) + kEntityHeight), 0x34);
        std::vector<kiln::testing::FakeCall> calls;
        for (const auto& c : w.fakes.calls()) {
            if (c.name != "answerer") calls.push_back(c);
        }
        const auto& sound = calls[0];
        // The sound depends on the random draw, so either number is accepted.
        EXPECT_TRUE(sound.args[0] == 9 || sound.args[0] == 11);
        EXPECT_EQ(sound.args[1], kiln::f32_bits(1000.0f));
        EXPECT_EQ(sound.stack_args[0], kAreaByte);
        EXPECT_EQ(calls[2].args[2], static_cast<uint32_t>(kEntityBaseHeight + 0x34));  // top height
        EXPECT_EQ(calls[4].stack_args[0], 0x8011551Cu);
        // Dust at the corners pushed out by the spread, raised by half the top plus a random part.
        ASSERT_GE(w.effect_points.size(), 4u);
        // Each corner moves away from the centre by the spread of 1.5: 1000 + 1.5 x (900 - 1000) =
        // 850 and 2000 + 1.5 x (1950 - 2000) = 1925. Index 2 is the opposite corner.
        EXPECT_EQ(w.effect_points[0][0], 850.0f);
        EXPECT_EQ(w.effect_points[0][1], 1925.0f);
        EXPECT_EQ(w.effect_points[2][0], 1150.0f);
        EXPECT_EQ(w.effect_points[2][1], 2075.0f);
        for (uint32_t i = 0; i < 4; ++i) {
            // The top is 100 + 52 = 152. Half of it is 76, and the random part adds less than 152
            // x 0.25 = 38, so dust lies from 76 up to but not including 114.
            EXPECT_GE(w.effect_points[i][2], 76.0f);
            EXPECT_LT(w.effect_points[i][2], 76.0f + 152.0f * 0.25f);
        }
        // The goal kind was raised to 5 by its spawn and has come back to 4 by the end of the
        // collapse. The key kind keeps its 5, and the plain kind did not touch the limit.
        EXPECT_EQ(w.u32(kMatchLimit), kind == kKeyStructure ? 5u : 4u);  // raised at the spawn
        if (kind == kKeyStructure) {
            EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), 99);
            EXPECT_EQ(calls[8].args[0], 21u);
            EXPECT_EQ(calls[9].args[0], w.record + kX);
            EXPECT_EQ(calls[9].stack_args, (std::vector<uint32_t>{0x80115444, 1}));
            const auto answered = w.answerer->calls();  // the broadcast's query, then the notice
            ASSERT_EQ(answered.size(), 2u);
            EXPECT_EQ(answered[1].args, (std::array<uint32_t, 4>{gun, w.record, 2, 0}));
        } else {
            EXPECT_EQ(w.answerer->call_count(), 0u);
        }
        // Sinking: 64 a frame from 0 reaches 256 on the fourth update.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w.update(), 0u);
        EXPECT_EQ(kiln::read8(w.rdram, w.record + kProgress), 192);
        const uint32_t entity = entity_at(kEntityIndex);
        // Turns into 0x41 at the end: bit 0 stays, bit 1 is cleared and bit 6 is set. Starting
        // from 3 shows that the other bits are kept and not overwritten.
        kiln::write32(w.rdram, entity + kEntityFlags, 0x3);
        kiln::write32(w.rdram, entity + kEntityWord4, 0x99);
        // 192 + 64 = 256 ends the sinking. A byte cannot hold 256, so the end has to be recognised
        // before the progress is stored, or it would wrap to 0 and start over.
        EXPECT_EQ(w.update(), 1u);
        EXPECT_EQ(w.u32(kInstanceAt + kInstanceModel), model(kRubbleIndex));
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + kInstanceSunk), 1);
        // The 0x7F left by the collapse is replaced by 1, not combined with it.
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + kInstanceFlags), 1);
        EXPECT_EQ(w.u32(entity + kEntityFlags), 0x41u);
        EXPECT_EQ(w.u32(entity + kEntityWord4), 0u);
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + kInstanceViews) & 0xF0, 0xF0);
    }
}

TEST(Class21, TheCollapseDebrisTakesNoColour) {
    Class21World w;
    // Replaces the fixture's stub to record five stack words instead of two, so that the colour
    // words are visible.
    auto& debris = w.fake(0x800DA7D0, "class64_spawn_random").records_stack_args(5);
    w.spawn(0);
    const uint32_t shot = 0x80411000;
    kiln::write32(w.rdram, shot + 0xC, 20);
    w.event(3, 0, shot, 0);
    for (int u = 0; u < 3; ++u) w.update();
    ASSERT_EQ(w.state(), kCollapsing);
    // Stale words where the stack arguments go: the debris's colour words must be written, not left.
    for (uint32_t a = kiln::testing::kTestStackPointer - 0x1000; a < kiln::testing::kTestStackPointer; a += 4)
        kiln::write32(w.rdram, a, 0xA5A5A5A5);
    w.update();
    ASSERT_EQ(debris.call_count(), 1u);
    // An argument the collapse failed to write would show up as 0xA5A5A5A5 here.
    EXPECT_EQ(debris.calls()[0].stack_args, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

// Progress grows by 64 times the frame step, so a step of 2 goes 128, 256 and needs two updates
// where a step of 1 needs four. The state is set by hand to skip the flash and the collapse.
TEST(Class21, DoubleFrameStepSinksInHalfTheUpdates) {
    for (float step : {1.0f, 2.0f}) {
        Class21World w;
        w.spawn(0);
        kiln::writef32(w.rdram, kFrameStep, step);
        kiln::write8(w.rdram, w.record + kState, kSinking);
        // Starts at 1 because the update that ends the loop is not counted in the body. The limit
        // of 10 keeps a structure that does not finish from hanging the test.
        int updates = 1;
        while (w.update() == 0 && updates < 10) ++updates;
        EXPECT_EQ(updates, step == 1.0f ? 4 : 2);
    }
}

// Without an entity the collapse step does nothing: no sound, no debris, no change of state. The
// structure then stays in the pool, as the update keeps returning 0.
TEST(Class21, WithoutCellEntityItStaysCollapsing) {
    Class21World w;
    w.spawn(0);
    kiln::write16(w.rdram, w.record + kEntity, kNoEntity);
    kiln::write8(w.rdram, w.record + kState, kCollapsing);
    w.fakes.clear_log();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.state(), kCollapsing);
    EXPECT_TRUE(w.calls().empty());
}

TEST(Class21, AnimatedStructureShowsTheFrameOfTheCounter) {
    Class21World w;
    w.spawn(0);
    // The spawned kind is 0, yet the animation runs: the update goes by the frame count, not by
    // the kind.
    kiln::write8(w.rdram, w.record + kFrames, 6);
    kiln::write8(w.rdram, kInstanceAt + kInstanceViews, 0x30);
    // 47 modulo 6 is 5, which goes into the low four bits. The high four become 0xF whatever mask
    // stood there, so 0x30 turns into 0xF5.
    kiln::write32(w.rdram, kFrameCounter, 47);
    w.update();
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + kInstanceViews), 0xF5);
}

TEST(Class21, ContactsByClass) {
    struct Case {
        uint32_t other_class;
        uint32_t answer;
        int8_t hit_points;
    };
    // Three groups: classes that are answered with 1 and do no harm, classes that are answered
    // with 1 and take 15 - 7 = 8, and class 38, answered with 5. Class 12 stands for a class
    // without a case.
    for (const Case& c : {Case{4, 1, 15}, Case{28, 1, 15}, Case{66, 1, 15}, Case{11, 1, 8}, Case{35, 1, 8},
                          Case{37, 1, 8}, Case{50, 1, 8}, Case{38, 5, 15}, Case{12, 0xAA, 15}}) {
        Class21World w;
        w.spawn(0);
        const uint32_t other = kObjPool + kObjRecordSize * 8;
        kiln::write32(w.rdram, other + obj::kClass, c.other_class);
        const uint32_t data = 0x80411000;
        // Contact damage is read at offset 0x10 of the data, unlike the damage event, which reads
        // it at 0x0C.
        kiln::write32(w.rdram, data + 0x10, 7);
        const uint32_t answer = 0x80412000;
        // A value that no case answers with, so an untouched answer can be told from a written
        // one.
        kiln::write32(w.rdram, answer, 0xAA);
        w.event(0, other, data, answer);
        EXPECT_EQ(w.u32(answer), c.answer) << c.other_class;
        EXPECT_EQ(w.hit_points(), c.hit_points) << c.other_class;
        // The stand-alone copy takes the same case.
        kiln::write32(w.rdram, answer, 0xAA);
        w.call(class21_contact, {w.record, other, data, answer});
        EXPECT_EQ(w.u32(answer), c.answer);
        // No answer address: the case still runs and nothing is written at address 0.
        w.event(0, other, data, 0);
    }
}

// Each refusing case differs from the first, answering one in a single field: the key kind, the
// sinking state, another area or a nonzero param C. A collapsing structure still answers.
TEST(Class21, TakesPartInBroadcastsOfItsAreaOnly) {
    struct Case {
        uint8_t kind, state, area;
        uint32_t param_c;
        bool answers;
    };
    for (const Case& c :
         {Case{0, 0, kAreaByte, 0, true}, Case{2, 3, kAreaByte, 0, true}, Case{1, 0, kAreaByte, 0, false},
          Case{0, 4, kAreaByte, 0, false}, Case{0, 0, kAreaByte + 1, 0, false}, Case{0, 0, kAreaByte, 1, false}}) {
        Class21World w;
        w.spawn(c.kind);
        kiln::write8(w.rdram, w.record + kState, c.state);
        const uint32_t query = 0x80411000;
        kiln::write8(w.rdram, query + radial::kQueryArea, c.area);
        kiln::write32(w.rdram, query + radial::kQueryParamC, c.param_c);
        const uint32_t answer = 0x80412000;
        kiln::write32(w.rdram, answer, 0);
        w.event(4, 0, query, answer);
        // The answer is a flag byte followed by the x and y position at offsets 4 and 8.
        EXPECT_EQ(kiln::read8(w.rdram, answer), c.answers ? 1 : 0);
        if (c.answers) {
            EXPECT_EQ(kiln::readf32(w.rdram, answer + 4), 1000.0f);
            EXPECT_EQ(kiln::readf32(w.rdram, answer + 8), 2000.0f);
        }
    }
}

// A broadcast hit goes straight from standing to sinking. It lets go of the attached object and
// throws debris, but has no flash, dust or collapse sound.
TEST(Class21, BroadcastHitSkipsTheCollapse) {
    Class21World w;
    kiln::write32(w.rdram, kMatchLimit, 4);
    w.spawn(kGoalStructure);
    kiln::write32(w.rdram, w.record + kAttached, kAttachedAt);
    w.fakes.clear_log();
    const uint32_t hit = 0x80411000;
    w.event(5, 0, hit, 0x80412000);
    EXPECT_EQ(w.calls(), (Names{"point_heading", "record_is_type13", "class64_spawn_random_2"}));
    const auto calls = w.fakes.calls();
    EXPECT_EQ(calls[0].args[0], hit);
    EXPECT_EQ(calls[0].args[1], w.record + kX);
    EXPECT_EQ(calls[2].args, (std::array<uint32_t, 4>{model(14), w.record + kX, kHeadingValue, kAreaByte}));
    // The heading from the hit point to the structure, as given by the stub, is handed to the
    // debris.
    EXPECT_EQ(calls[2].stack_args, (std::vector<uint32_t>{0x2345, 0}));
    EXPECT_EQ(w.state(), kSinking);
    EXPECT_EQ(kiln::read8(w.rdram, w.record + kProgress), kSkipCollapse);
    w.fakes.clear_log();
    w.event(5, 0, hit, 0x80412000);  // already sinking: only the heading
    // The heading is worked out before the state is looked at, so it is logged even when the hit
    // has no further effect.
    EXPECT_EQ(w.calls(), Names{"point_heading"});
    EXPECT_EQ(w.update(), 1u);          // freed on the next update
    EXPECT_EQ(w.u32(kMatchLimit), 5u);  // the goal counter is not lowered
}

// Standing and second flash frame draw the instance's model normally; first flash frame and
// collapse build view lists instead. Sinking draws the rubble plus a blend of the intact and
// collapsed models, and leaves out the blend when the progress is 255.
TEST(Class21, DrawsByStateInTheAreasViews) {
    struct Case {
        uint8_t state, progress;
        Names calls;
    };
    const Names lead = {"object_light_dl", "mtx4_rotation_axis_b"};
    auto with = [&](Names tail) {
        Names n = lead;
        n.insert(n.end(), tail.begin(), tail.end());
        return n;
    };
    for (const Case& c : {Case{0, 0, with({"object_draw_in_views"})}, Case{2, 0, with({"object_draw_in_views"})},
                          Case{1, 0, with({"model_build_view_lists"})}, Case{3, 0, with({"model_build_view_lists"})},
                          Case{4, 10, with({"model_build_lists", "object_draw_in_views"})},
                          Case{4, 255, with({"object_draw_in_views"})}}) {
        Class21World w;
        w.spawn(0);
        kiln::write8(w.rdram, w.record + kState, c.state);
        kiln::write8(w.rdram, w.record + kProgress, c.progress);
        kiln::write8(w.rdram, kInstanceAt + kInstanceViews, 0x70);
        // The stub for record_table_reset does not fill in the instance, so the model to draw is
        // written here.
        kiln::write32(w.rdram, kInstanceAt + kInstanceModel, model(10));
        w.fakes.clear_log();
        w.call(class21_draw, {w.record});
        EXPECT_EQ(w.calls(), c.calls) << int(c.state);
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[0].args[0], kAreaByte);
        // The address of the matrix is up to the draw, so it is taken from the call that builds it
        // and then expected again in the calls that use it.
        const uint32_t matrix = calls[1].args[0];
        EXPECT_EQ(calls[1].args[1], kiln::f32_bits(1000.0f));
        // Height comes second: the axis order passed here is x, z, y.
        EXPECT_EQ(calls[1].args[2], kiln::f32_bits(30.0f));
        EXPECT_EQ(calls[1].args[3], kiln::f32_bits(2000.0f));
        EXPECT_EQ(calls[1].stack_args[0], kHeadingValue);
        const auto& last = calls.back();
        // The instance mask 0x7 and the area mask 0x5 leave views 0 and 2.
        const uint32_t views = 0x7 & 0x5;
        if (last.name == "object_draw_in_views") {
            // While sinking, the rubble comes from the record: the instance still holds the main
            // model until the last update replaces it.
            EXPECT_EQ(last.args[0], c.state == 4 ? model(kRubbleIndex) : model(10));
            EXPECT_EQ(last.args[1], 0x80480000u);
            EXPECT_EQ(last.args[2], matrix);
            EXPECT_EQ(last.stack_args, (std::vector<uint32_t>{0, 0, views}));
        } else {
            EXPECT_EQ(last.args, (std::array<uint32_t, 4>{model(10), 0x80480000u, matrix, 0}));
            EXPECT_EQ(last.stack_args[1], views);
            EXPECT_EQ(last.stack_args[3], 3u);
        }
        if (c.state == 4 && c.progress == 10) {
            const auto& blend = calls[2];
            EXPECT_EQ(blend.args, (std::array<uint32_t, 4>{model(11), model(12), 10, 0x80480000u}));
            EXPECT_EQ(blend.stack_args[0], matrix);
            EXPECT_EQ(blend.stack_args[3], views);
        }
    }
    // A view mask that shares no view with the area's draws nothing.
    Class21World w;
    w.spawn(0);
    // 0xA and the area's 0x5 have no bit in common. The draw must leave before the light lookup,
    // so even the two leading calls are missing.
    kiln::write8(w.rdram, kInstanceAt + kInstanceViews, 0xA0);
    w.fakes.clear_log();
    w.call(class21_draw, {w.record});
    EXPECT_TRUE(w.calls().empty());
}

}  // namespace
}  // namespace game
