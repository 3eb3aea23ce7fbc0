/*
 * Runs the routines on emulated memory, with fakes at the guest addresses they call. The fixture
 * lays out a placement, a position and a model instance, and each test spawns an object, drives it
 * through an event, a destroy or a draw, and then checks memory and the call log. The log keeps
 * call order, so tests clear it after the spawn when they care about the first call or the full
 * sequence. Random draws are fixed, which makes sounds and effect points exact.
 */
#include "level_objects/class22.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/broadcast_test_world.hpp"
#include "level_objects/class21.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace class22;
using Names = std::vector<std::string>;

constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kInstanceAt = 0x80406000;
constexpr uint32_t kModelTable = 0x80500000;
constexpr uint32_t kEntityIndex = 9;
constexpr uint8_t kAreaByte = 3;
constexpr uint16_t kHeadingValue = 0x1800;
constexpr uint32_t kData = 0x80411000;
constexpr uint32_t kAnswer = 0x80412000;

// The address the faked model lookup returns for an index, 16 bytes apart, so a stored pointer
// shows which placement field it came from: model(12) is 0x805000C0.
uint32_t model(uint32_t index) { return kModelTable + 16 * index; }
uint32_t pool(uint32_t i) { return kObjPool + kObjRecordSize * i; }

// The fakes are logged under the names given here, which differ from the constants used in the
// routines. The tests compare these strings, so a renamed fake has to be renamed in the expected
// lists too.
struct Class22World : testing::BroadcastWorld {
    Class22World() {
        // Written at offsets 2, 4 and 6, which are the main, debris and broken models.
        const uint16_t models[] = {10, 11, 12};
        for (uint32_t i = 0; i < 3; ++i) kiln::write16(rdram, kPlacement + 2 + 2 * i, models[i]);
        kiln::write16(rdram, kPlacement + kPlaceDamaged, 13);
        kiln::writef32(rdram, kPosition, 500.0f);
        kiln::writef32(rdram, kPosition + 4, 600.0f);
        kiln::writef32(rdram, kPosition + 8, 20.0f);
        // The middle of this rectangle is (500, 600), the same as the spawn position, so a
        // half-range draw lands there.
        kiln::write16(rdram, kInstanceAt + kInstanceMinX, 400);
        kiln::write16(rdram, kInstanceAt + kInstanceMinY, 560);
        kiln::write16(rdram, kInstanceAt + kInstanceMaxX, 600);
        kiln::write16(rdram, kInstanceAt + kInstanceMaxY, 640);
        // The three floats destroy reads for effect heights: the blast range, then the dust base
        // and the dust rise.
        kiln::writef32(rdram, 0x800764F0, 30.0f);
        kiln::writef32(rdram, 0x800764F4, 5.0f);
        kiln::writef32(rdram, 0x800764F8, 8.0f);
        next_record = pool(5);
        // Writes the class into the record as well as returning it, because contact and chain
        // handling read the class from there.
        fake(0x800A18D0, "objpool_alloc").does([this](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, next_record + obj::kSerial, 1005);
            kiln::write32(r, next_record + obj::kClass, kiln::arg_u32(c, 0));
            kiln::ret_u32(c, next_record);
        });
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2)));
        });
        // Its result is used as the texture count of kind 4. The default 0 makes the spawn fall
        // back to one frame.
        extent = &fake(0x800B9C68, "dl_max_vertex_extent_2").returns(0);
        // Stands at the address of the size class call; its 2 turns up again as the last argument
        // of the model instance call.
        fake(0x800DF63C, "path_point_lerp").records_stack_args(2).returns(2);
        fake(0x800DF558, "record_table_reset").records_stack_args(4).returns(kInstanceAt);
        fake(0x800DF89C, "cell_entity_move_wrap").records_stack_args(4).returns(kEntityIndex);
        fake(0x800B22F8, "cell_entity_free");
        query = &fake(0x800B3748, "cell_collide_query").returns(0);
        fake(0x8009E9C8, "point_heading").returns(0x4321);
        // An odd draw, which selects the second dust sound, 40.
        fake(0x8009D914, "random_u32").returns(1);
        // Returns half of the requested range, so a point falls in the middle of its limits.
        fake(0x8009D8A0, "random_float").does([](uint8_t*, RegisterContext* c) { kiln::ret_f32(c, c->f12.fl * 0.5f); });
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        fake(0x800DA4F0, "class64_spawn_random_2").records_stack_args(2);
        // The point lies in the stack frame of destroy, so its floats are copied during the call;
        // the address alone would be of no use later.
        fake(0x800A5BD8, "effect_spawn").records_stack_args(2).does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t p = kiln::arg_u32(c, 0);
            points.push_back({kiln::readf32(r, p), kiln::readf32(r, p + 4), kiln::readf32(r, p + 8)});
        });
        fake(0x800A60E0, "effect_spawn_by_kind").records_stack_args(1).does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t p = kiln::arg_u32(c, 0);
            points.push_back({kiln::readf32(r, p), kiln::readf32(r, p + 4), kiln::readf32(r, p + 8)});
        });
        fake(0x800A2E30, "class0_spawn");
        freed = &fake(0x800A1BE0, "objpool_free");
    }

    // Sets the two placement bytes that vary between tests and remembers the record for event().
    // The last argument, 1, is the area entry index.
    uint32_t spawn(uint8_t kind, uint8_t blast = 0) {
        kiln::write8(rdram, kPlacement + kPlaceKind, kind);
        kiln::write8(rdram, kPlacement + kPlaceBlast, blast);
        record = call(class22_spawn, {kPlacement, kLevel, kPosition, kHeadingValue, kAreaByte, 1});
        return record;
    }
    // The answer is filled with 0xAA first, so a test can tell an event that wrote nothing from
    // one that answered.
    void event(uint32_t code, uint32_t other = 0) {
        kiln::write32(rdram, kAnswer, 0xAA);
        call(class22_event, {record, other, code, kData, kAnswer});
    }
    // Lists the freed records in the order they were freed.
    std::vector<uint32_t> freed_records() const {
        std::vector<uint32_t> out;
        for (const auto& c : freed->calls()) out.push_back(c.args[0]);
        return out;
    }
    Names calls() const {
        Names out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }

    uint32_t record = 0;
    uint32_t next_record = 0;
    kiln::testing::FakeFunction* extent = nullptr;
    kiln::testing::FakeFunction* query = nullptr;
    kiln::testing::FakeFunction* freed = nullptr;
    std::vector<std::array<float, 3>> points;
};

TEST(Class22, SpawnByKind) {
    struct Case {
        uint8_t kind;
        uint32_t cls, flags;
        uint8_t sturdy;
        uint32_t extent;
        uint8_t frames;
    };
    // Kind 4 appears twice to cover the cut to a byte: 0x109 gives 9 frames, and 0x100 gives 0,
    // which becomes 1. The other kinds have one frame whatever the faked count is.
    for (const Case& c : {Case{0, 22, 0x8000, 0, 9, 1}, Case{1, 22, 0x8000, 1, 9, 1}, Case{2, 22, 2, 0, 9, 1},
                          Case{3, 22, 2, 0, 9, 1}, Case{4, 32, 0x8000, 0, 0x109, 9}, Case{4, 32, 0x8000, 0, 0x100, 1},
                          Case{6, 22, 2, 1, 9, 1}, Case{7, 22, 0x8000, 0, 9, 1}}) {
        Class22World w;
        // Three links from the main model to the texture list, followed only for kind 4.
        kiln::write32(w.rdram, model(10), 0x80420000);
        kiln::write32(w.rdram, 0x80420000, 0x80420010);
        kiln::write32(w.rdram, 0x80420010, 0x80430000);
        w.extent->returns(c.extent);
        ASSERT_EQ(w.spawn(c.kind, 2), pool(5));
        const uint32_t r = w.record;
        const auto calls = w.fakes.calls();
        // Allocation is the first call of the spawn, so its arguments are at the front of the log.
        EXPECT_EQ(calls[0].args[0], c.cls) << int(c.kind);
        EXPECT_EQ(calls[0].args[1], kSpawnSize);
        EXPECT_EQ(w.u32(r + kDebris), model(11));
        EXPECT_EQ(w.u32(r + kBroken), model(12));
        EXPECT_EQ(w.u32(r + kDamaged), model(13));
        EXPECT_EQ(w.u32(r + kInstance), kInstanceAt);
        EXPECT_EQ(kiln::read16(w.rdram, r + kEntity), kEntityIndex);
        EXPECT_EQ(kiln::read16(w.rdram, r + kHeading), kHeadingValue);
        EXPECT_EQ(kiln::read8(w.rdram, r + kArea), kAreaByte);
        EXPECT_EQ(kiln::read8(w.rdram, r + kSturdy), c.sturdy) << int(c.kind);
        EXPECT_EQ(kiln::read8(w.rdram, r + kBlast), 2);
        EXPECT_EQ(kiln::read8(w.rdram, r + kKind), c.kind);
        EXPECT_EQ(kiln::readf32(w.rdram, r + kY), 600.0f);
        EXPECT_EQ(w.u32(r + kHitPoints), 150u);
        EXPECT_EQ(kiln::read8(w.rdram, r + kFrames), c.frames) << int(c.kind);
        for (const auto& call : calls) {
            if (call.name == "cell_entity_move_wrap") {
                // Area entry index, main model index, flags and the record itself, in the order
                // the cell entity call takes them.
                EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{1, 10, c.flags, r})) << int(c.kind);
            }
            if (call.name == "record_table_reset") {
                EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{kAreaByte, 0, 0xF0, 2}));
            }
            if (call.name == "path_point_lerp") {
                EXPECT_EQ(call.args[3], 0u);
            }
        }
    }
}

TEST(Class22, ArmouredKindShowsDamageThenBreaks) {
    Class22World w;
    // Kind 3 starts with 150 hit points, so the two contacts of 40 below leave 110 and then 70.
    // Only the second result is under 75 and changes the model.
    w.spawn(3);
    const uint32_t shot = pool(8);
    kiln::write32(w.rdram, shot + obj::kClass, 11);
    kiln::write32(w.rdram, kData + 0x10, 40);
    w.event(0, shot);
    EXPECT_EQ(w.u32(kAnswer), 1u);
    EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), 0u);  // 110 left: not damaged yet
    w.event(0, shot);
    EXPECT_EQ(w.u32(w.record + kHitPoints), 70u);
    EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), model(13));
    EXPECT_TRUE(w.freed_records().empty());
    kiln::write32(w.rdram, kData + 0xC, 70);  // damage event: the amount at +0xC
    // Passes 0 as the answer address, which is fine here because a damage event writes no answer.
    // The 70 points taken bring the object to exactly 0, and that already breaks it.
    w.call(class22_event, {w.record, 0, 3, kData, 0});
    EXPECT_EQ(w.freed_records(), std::vector<uint32_t>{w.record});
    EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), model(12));
}

// Pairs a kind with the class of the other object. Kind 1 answers class 4 with 10 yet survives,
// kind 6 answers 1, and kind 0 answers 10 and breaks. Class 7 has no case, so the 0xAA stays.
TEST(Class22, ContactsByKindAndClass) {
    struct Case {
        uint8_t kind;
        uint32_t other_class;
        uint32_t answer;
        bool breaks;
    };
    for (const Case& c : {Case{1, 4, 10, false}, Case{6, 4, 1, false}, Case{0, 4, 10, true}, Case{2, 4, 1, false},
                          Case{0, 11, 1, true}, Case{0, 38, 1, true}, Case{1, 50, 1, false}, Case{0, 28, 1, false},
                          Case{0, 66, 1, false}, Case{0, 7, 0xAA, false}}) {
        Class22World w;
        w.spawn(c.kind);
        const uint32_t other = pool(8);
        kiln::write32(w.rdram, other + obj::kClass, c.other_class);
        kiln::write16(w.rdram, kData + 0xC, 0x7777);
        w.event(0, other);
        EXPECT_EQ(w.u32(kAnswer), c.answer) << int(c.kind) << " " << c.other_class;
        EXPECT_EQ(w.freed->call_count(), c.breaks ? 1u : 0u) << int(c.kind) << " " << c.other_class;
    }
}

// Uses kind 1, which contact and damage can't break, to show that a broadcast hit ignores the
// sturdy byte.
TEST(Class22, BroadcastBreaksEveryKind) {
    Class22World w;
    w.spawn(1);
    kiln::write8(w.rdram, kData + radial::kQueryArea, kAreaByte);
    kiln::write32(w.rdram, kData + radial::kQueryParamC, 0);
    kiln::write32(w.rdram, kAnswer, 0);
    // Codes 4 and 5 are the query and the hit of a broadcast. The answer is cleared by hand
    // instead of through event(), because the flag is checked as a single byte.
    w.call(class22_event, {w.record, 0, 4, kData, kAnswer});
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 1);
    EXPECT_EQ(kiln::readf32(w.rdram, kAnswer + 4), 500.0f);
    // A query with a nonzero parameter must leave the answer at 0, even though the area matches.
    kiln::write32(w.rdram, kData + radial::kQueryParamC, 1);
    kiln::write32(w.rdram, kAnswer, 0);
    w.call(class22_event, {w.record, 0, 4, kData, kAnswer});
    EXPECT_EQ(kiln::read8(w.rdram, kAnswer), 0);
    // Leaves only the hit in the log, so the heading lookup can be checked as its first call.
    w.fakes.clear_log();
    w.event(5);
    EXPECT_EQ(w.freed_records(), std::vector<uint32_t>{w.record});
    const auto calls = w.fakes.calls();
    EXPECT_EQ(calls[0].name, "point_heading");
    EXPECT_EQ(calls[0].args[0], kData);
}

// Checks the whole call sequence of a break. Each effect point takes three random draws: x, y and
// height. Dust plays its sound before the two puffs, while a blast plays it after the effect.
TEST(Class22, BreakingPlaysItsBlastOrDust) {
    struct Case {
        uint8_t blast;
        Names calls;
        uint32_t sound;
    };
    const Names dust = {"cell_entity_free", "class64_spawn_random_2", "random_u32",   "sfx_play_at",  "random_float",
                        "random_float",     "random_float",           "effect_spawn", "random_float", "random_float",
                        "random_float",     "effect_spawn",           "objpool_free"};
    const Names blast = {"cell_entity_free", "class64_spawn_random_2", "random_float", "random_float",
                         "random_float",     "effect_spawn_by_kind",   "sfx_play_at",  "objpool_free"};
    Names silent = blast;
    // Index 6 is the sound call; sizes without a sound make the same calls apart from this one.
    silent.erase(silent.begin() + 6);
    for (const Case& c : {Case{0, dust, 40}, Case{1, blast, 8}, Case{2, blast, 10}, Case{3, blast, 9},
                          Case{4, silent, 0}, Case{200, silent, 0}}) {
        Class22World w;
        w.spawn(0, c.blast);
        w.fakes.clear_log();
        // The extra bit above 0xFFFF must be dropped, so the debris call is expected to get
        // 0x2222.
        w.call(class22_destroy, {w.record, 0x10000 | 0x2222});
        EXPECT_EQ(w.calls(), c.calls) << int(c.blast);
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[0].args[0], kEntityIndex);
        EXPECT_EQ(calls[1].args, (std::array<uint32_t, 4>{model(11), w.record + kX, kHeadingValue, kAreaByte}));
        EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{0x2222, 0}));
        for (const auto& call : calls) {
            if (call.name == "sfx_play_at") {
                EXPECT_EQ(call.args[0], c.sound);
                EXPECT_EQ(call.args[1], kiln::f32_bits(500.0f));
                EXPECT_EQ(call.stack_args[0], kAreaByte);
            }
            if (call.name == "effect_spawn_by_kind") {
                EXPECT_EQ(call.args[1], kHeadingValue);
                EXPECT_EQ(call.args[3], c.blast);
            }
            if (call.name == "effect_spawn") {
                EXPECT_EQ(call.stack_args[0], 0x80115834u);
            }
        }
        // Points in the middle of the rectangle (the fake draws half the range).
        ASSERT_FALSE(w.points.empty());
        EXPECT_EQ(w.points[0][0], 500.0f);
        EXPECT_EQ(w.points[0][1], 600.0f);
        // Dust: 5 plus half of 8 is 9. Blast: half of 30 is 15.
        EXPECT_EQ(w.points[0][2], c.blast == 0 ? 9.0f : 15.0f);
        EXPECT_EQ(w.u32(kInstanceAt + level_object::kInstanceModel), model(12));
    }
}

TEST(Class22, UnbrokenLookHidesTheInstance) {
    Class22World w;
    w.spawn(7, 1);
    // The spawn stored model(12) as the broken look, so it is cleared here to reach the branch
    // that hides the instance.
    kiln::write32(w.rdram, w.record + kBroken, 0);
    kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0xF3);
    w.fakes.clear_log();
    w.call(class22_destroy, {w.record, 0});
    EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), 0);
    EXPECT_EQ(w.calls().front(), "class0_spawn");  // kind 7 leaves a class-0 object
}

TEST(Class22, ChainBreaksTouchingPlainObjectsOnly) {
    Class22World w;
    w.spawn(5, 1);
    const uint32_t plain = pool(10), chain = pool(11), animated = pool(12);
    kiln::write32(w.rdram, plain + obj::kClass, 22);
    kiln::write8(w.rdram, plain + kKind, 0);
    kiln::write32(w.rdram, plain + kInstance, kInstanceAt);
    // 0xFFFF marks a record without a cell entity, so breaking this one must not add an entity
    // free.
    kiln::write16(w.rdram, plain + kEntity, 0xFFFF);
    kiln::write32(w.rdram, chain + obj::kClass, 22);
    kiln::write8(w.rdram, chain + kKind, 5);
    kiln::write32(w.rdram, animated + obj::kClass, 32);
    kiln::write8(w.rdram, animated + kKind, 4);
    // Replaces the empty result of the fixture with four hits, 36 bytes apart to match the stride
    // destroy uses. They cover another chain object, a plain one, an empty entry and one of class
    // 32, of which only the plain one may break.
    w.fake(0x800B3748, "cell_collide_query").does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t hits = kiln::arg_u32(c, 2);
        const uint32_t found[] = {chain, plain, 0, animated};
        for (uint32_t i = 0; i < 4; ++i) kiln::write32(r, hits + 36 * i, found[i]);
        kiln::ret_u32(c, 4);
    });
    w.fakes.clear_log();
    w.call(class22_destroy, {w.record, 0x1234});
    // The plain object comes first because the chain loop destroys it before the source frees its
    // own record.
    EXPECT_EQ(w.freed_records(), (std::vector<uint32_t>{plain, w.record}));
    const auto q = w.fakes.calls().at(0);
    EXPECT_EQ(q.name, "cell_collide_query");
    EXPECT_EQ(q.args[0], kEntityIndex);
    EXPECT_EQ(q.args[1], 0x8000u);
    EXPECT_EQ(q.args[3], 2u);
    // The chained object had no cell entity: it freed none.
    size_t frees = 0;
    for (const auto& c : w.fakes.calls()) frees += c.name == "cell_entity_free" ? 1 : 0;
    EXPECT_EQ(frees, 1u);
}

// Kind 5 is the one kind that queries, so with no entity it checks both skipped calls at once. The
// record must still go back to the pool.
TEST(Class22, WithoutCellEntityNothingIsFreedOrQueried) {
    Class22World w;
    w.spawn(5, 1);
    kiln::write16(w.rdram, w.record + kEntity, 0xFFFF);
    w.fakes.clear_log();
    w.call(class22_destroy, {w.record, 0});
    for (const auto& c : w.fakes.calls()) {
        EXPECT_NE(c.name, "cell_entity_free");
        EXPECT_NE(c.name, "cell_collide_query");
    }
    EXPECT_EQ(w.freed_records(), std::vector<uint32_t>{w.record});
}

TEST(Class22, AnimatedDrawStepsTheFrame) {
    struct Case {
        uint8_t frames;
        int32_t counter;
        uint8_t expected;
    };
    // With 0x9A as the old byte the high 9 stays. 47 modulo 6 is 5 and 31 modulo 16 is 15, the
    // largest frame four bits hold. Counts 1 and 0 both give frame 0.
    for (const Case& c : {Case{6, 47, 0x95}, Case{1, 47, 0x90}, Case{0, 47, 0x90}, Case{16, 31, 0x9F}}) {
        Class22World w;
        // A plain object will do, since the draw routine reads only the frame count and the
        // instance, never the kind.
        w.spawn(0);
        kiln::write8(w.rdram, w.record + kFrames, c.frames);
        kiln::write8(w.rdram, kInstanceAt + level_object::kInstanceViews, 0x9A);
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(c.counter));
        w.call(class32_draw, {w.record});
        EXPECT_EQ(kiln::read8(w.rdram, kInstanceAt + level_object::kInstanceViews), c.expected) << int(c.frames);
    }
}

}  // namespace
}  // namespace game
