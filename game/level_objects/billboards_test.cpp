/*
 * Runs the emitter and billboard routines against simulated console memory, with fakes standing in
 * at fixed addresses for the game functions they call. BillboardWorld sets the frame counter, a
 * position and scripted replies; DrawWorld adds a model, a billboard and the fakes that drawing
 * needs. Each test plants record fields, calls one routine and then checks memory, the returned
 * word or the recorded calls. Many expected values depend on the order in which a routine uses the
 * scripted replies, so adding, dropping or reordering a call can break a test even when the
 * visible effect looks the same.
 */
#include "level_objects/billboards.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/object_pool.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace billboard;
using Names = std::vector<std::string>;

constexpr uint32_t kPosition = 0x80405000;
// Two different pool slots, so a write meant for the billboard cannot pass for one to the emitter
// that spawned it.
constexpr uint32_t kEmitter = kObjPool + kObjRecordSize * 3;
constexpr uint32_t kBillboard = kObjPool + kObjRecordSize * 4;
constexpr uint32_t kList = 0x80420000;
constexpr uint32_t kCopy = 0x80430000;
constexpr uint32_t kModel = 0x80440000;
constexpr uint32_t kResult = 0x80410000;

// The fakes' replies are defaults: a test replaces them through the stored pointers, or by calling
// fake() again with the same address, before it runs the routine.
struct BillboardWorld : testing::GameWorld {
    BillboardWorld() {
        kiln::writef32(rdram, kPosition, 10.0f);
        kiln::writef32(rdram, kPosition + 4, 20.0f);
        kiln::writef32(rdram, kPosition + 8, 5.0f);
        kiln::write32(rdram, kFrameCounter, 100);
        // With a range of 1.0 the emitter rates in these tests read directly as probabilities per
        // draw.
        kiln::writef32(rdram, kRateScale, 1.0f);
        // The order matters: a group spawn allocates the emitter first and its first billboard
        // second.
        alloc = &fake(0x800A18D0, "objpool_alloc").returns_sequence({kEmitter, kBillboard});
        // Eight draws for one billboard, used as dx, dy, dx, dy and so on through the four pairs.
        random = &fake(0x8009D914, "random_u32").returns_sequence({0, 99, 57, 19, 150, 5, 1234, 10});
        floats = &fake(0x8009D8A0, "random_float").returns_f32(0.5f);
    }
    // An update routine reports through the word its second argument points to, 1 meaning the
    // object is finished. The word is cleared first, so a 1 left by an earlier update cannot be
    // read as this one's answer.
    uint32_t update(TranslatedFunction* fn, uint32_t record) {
        kiln::write32(rdram, kResult, 0);
        call(fn, {record, kResult});
        return u32(kResult);
    }
    // The names of the faked calls in the order they were made. Comparing the whole list checks
    // both the sequence and that no other fake was reached.
    Names calls() const {
        Names out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }
    kiln::testing::FakeFunction* alloc;
    kiln::testing::FakeFunction* random;
    kiln::testing::FakeFunction* floats;
};

TEST(Billboards, GroupCreatesTheEmitterAndTheFirstBillboard) {
    BillboardWorld w;
    // The area argument is wider than a byte on purpose: 0x107 must be stored as 7. The duration
    // becomes an absolute last frame, 100 + 30 = 130, while the billboard's stamp is the current
    // frame, 100.
    w.call(class47_spawn_group, {kPosition, 0x107, kiln::f32_bits(0.25f), 30});
    EXPECT_EQ(w.alloc->calls()[0].args[0], kEmitterClass);
    EXPECT_EQ(w.alloc->calls()[0].args[1], kEmitterSize);
    EXPECT_EQ(w.alloc->calls()[1].args[0], kClass);
    EXPECT_EQ(w.alloc->calls()[1].args[1], kSize);
    EXPECT_EQ(kiln::readf32(w.rdram, kEmitter + kY), 20.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kEmitter + kArea), 7);
    EXPECT_EQ(w.u32(kEmitter + kStamp), 130u);
    EXPECT_EQ(kiln::readf32(w.rdram, kEmitter + kRate), 0.25f);
    EXPECT_EQ(kiln::readf32(w.rdram, kBillboard + kZ), 5.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kBillboard + kArea), 7);
    EXPECT_EQ(w.u32(kBillboard + kStamp), 100u);
    // Each dx is a draw modulo 100 less 50, each dy a draw modulo 20 less 10. The first pair comes
    // from 0 and 99: 0 - 50 = -50 and 99 % 20 - 10 = 9. The seventh draw, 1234, gives 34 - 50 =
    // -16.
    const int8_t expected[8] = {-50, 9, 7, 9, 0, -5, -16, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<int8_t>(kiln::read8(w.rdram, kBillboard + kOffsets + i)), expected[i]) << i;
    }
    EXPECT_EQ(w.random->call_count(), 8u);
}

TEST(Billboards, FullPoolCreatesNothing) {
    BillboardWorld w;
    w.alloc->returns(0);
    w.call(class47_spawn_group, {kPosition, 1, 0, 30});
    // One allocation and nothing after it: when the emitter gets no record, the first billboard is
    // not attempted and no random numbers are used up.
    EXPECT_EQ(w.calls(), Names{"objpool_alloc"});
}

TEST(Billboards, EmitterSpawnsWhileDrawsFallBelowItsRate) {
    struct Case {
        float rate;
        std::vector<float> draws;
        int32_t frame;
        uint32_t spawned, drawn, result;
    };
    // With rate 0.5 the draws 0.1 and 0.2 each spawn a billboard and 0.7 ends the loop, so three
    // draws give two. The comparison is strict: a draw of 0.5 against rate 0.5 spawns nothing.
    // Frame 130 still emits, while 131 is past the stamp and finishes without drawing. Rate 2.5
    // stops after two spawns although its third draw would also pass.
    for (const Case& c :
         {Case{0.5f, {0.1f, 0.2f, 0.7f}, 130, 2, 3, 0}, Case{0.0f, {0.0f}, 120, 0, 1, 0},
          Case{-1.0f, {0.3f}, 100, 0, 1, 0}, Case{0.5f, {0.5f}, 120, 0, 1, 0}, Case{0.9f, {0.1f}, 131, 0, 0, 1},
          // At or above the draw's range the loop is bounded: one emission per whole range.
          Case{1.0f, {0.0f, 0.0f, 0.0f}, 120, 1, 1, 0}, Case{2.5f, {0.0f, 0.0f, 0.0f}, 120, 2, 2, 0}}) {
        BillboardWorld w;
        kiln::write32(w.rdram, kEmitter + kStamp, 130);
        kiln::writef32(w.rdram, kEmitter + kRate, c.rate);
        kiln::write8(w.rdram, kEmitter + kArea, 4);
        kiln::writef32(w.rdram, kEmitter + kX, 77.0f);
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(c.frame));
        std::vector<kiln::testing::FakeResult> results;
        for (float f : c.draws) results.push_back({.f0 = f});
        w.floats->returns_sequence(results);
        // Replaces the default sequence, whose first reply is the emitter's own record; a spawn
        // would otherwise overwrite the emitter being updated.
        w.alloc->returns(kBillboard);
        EXPECT_EQ(w.update(class61_update, kEmitter), c.result) << c.rate;
        EXPECT_EQ(w.alloc->call_count(), c.spawned) << c.rate;
        EXPECT_EQ(w.floats->call_count(), c.drawn) << c.rate;
        for (const auto& call : w.floats->calls()) EXPECT_EQ(call.f12, 1.0f);
        if (c.spawned > 0) {
            EXPECT_EQ(kiln::readf32(w.rdram, kBillboard + kX), 77.0f);
            EXPECT_EQ(kiln::read8(w.rdram, kBillboard + kArea), 4);
        }
    }
}

TEST(Billboards, BillboardLivesSixFrames) {
    BillboardWorld w;
    kiln::write32(w.rdram, kBillboard + kStamp, 100);
    for (int32_t age = 0; age <= 7; ++age) {
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(100 + age));
        // Created at frame 100, the billboard stays through frame 105 and reports its end from 106
        // on.
        EXPECT_EQ(w.update(class47_update, kBillboard), age >= 6 ? 1u : 0u) << age;
    }
}

// The fields after x and y get recognisable values, so the test can tell that jittering leaves
// them as they were.
void plant_vertex(uint8_t* rdram, uint32_t at, int16_t x, int16_t y) {
    kiln::write16(rdram, at, static_cast<uint16_t>(x));
    kiln::write16(rdram, at + 2, static_cast<uint16_t>(y));
    kiln::write16(rdram, at + 4, 0x55);
    for (uint32_t o = 8; o < 16; o += 4) kiln::write32(rdram, at + o, 0x11223344 + o);
}

TEST(Billboards, JitterCopyMovesMarkerVerticesByTheirPair) {
    BillboardWorld w;
    // G_VTX of 5 vertices, G_ENDDL, then the vertices in the same block.
    kiln::write32(w.rdram, kList, 0x01005050);
    kiln::write32(w.rdram, kList + 4, kList + 0x10);
    // Only exact positive multiples of 144 up to 576 select a pair: 145 and -144 must stay put. No
    // vertex here uses 432, so the third pair goes unused.
    const int16_t ys[5] = {144, 145, 288, 576, -144};
    for (uint32_t v = 0; v < 5; ++v) plant_vertex(w.rdram, kList + 0x10 + 16 * v, 100, ys[v]);
    kiln::write32(w.rdram, kList + 8, 0xDF000000);
    kiln::write32(w.rdram, kList + 12, 0);
    const uint32_t pairs = 0x80450000;
    const int8_t offsets[8] = {-50, -10, 49, 9, 1, 1, -1, 2};
    for (uint32_t i = 0; i < 8; ++i) kiln::write8(w.rdram, pairs + i, static_cast<uint8_t>(offsets[i]));
    w.fake(0x80079570, "dl_max_vertex_extent").returns(0x60);
    auto& pool = w.fake(0x8007B190, "vtxpool_alloc").returns(kCopy);
    ASSERT_EQ(w.call(billboard_jitter_copy, {kList, pairs}), kCopy);
    // The pool counts in units of 8 bytes: the extent 0x60 covers 0x10 bytes of commands and five
    // 16-byte vertices, and 0x60 / 8 = 12.
    EXPECT_EQ(pool.calls()[0].args[0], 12u);
    EXPECT_EQ(w.u32(kCopy), 0x01005050u);
    // The vertex address inside the copied list must point into the copy, or the unmoved vertices
    // would be drawn.
    EXPECT_EQ(w.u32(kCopy + 4), kCopy + 0x10);
    // Offsets are tripled before they are added. The first vertex takes pair 0: x = 100 - 50 * 3 =
    // -50 and y = 144 - 10 * 3 = 114. The one at y 576 takes pair 3: x = 100 - 3 = 97 and y = 576
    // + 6 = 582.
    const std::array<std::array<int16_t, 2>, 5> moved = {{{-50, 114}, {100, 145}, {247, 315}, {97, 582}, {100, -144}}};
    for (uint32_t v = 0; v < 5; ++v) {
        const uint32_t at = kCopy + 0x10 + 16 * v;
        EXPECT_EQ(w.s16(at), moved[v][0]) << v;
        EXPECT_EQ(w.s16(at + 2), moved[v][1]) << v;
        EXPECT_EQ(kiln::read16(w.rdram, at + 4), 0x55);
        EXPECT_EQ(w.u32(at + 8), 0x11223344u + 8);
    }
    EXPECT_EQ(w.u32(kCopy + 8), 0xDF000000u);
    // The original list is untouched.
    EXPECT_EQ(w.s16(kList + 0x10), 100);
}

TEST(Billboards, JitterCopyOfAFullPoolIsZero) {
    BillboardWorld w;
    kiln::write32(w.rdram, kList, 0xDF000000);
    w.fake(0x80079570, "dl_max_vertex_extent").returns(8);
    w.fake(0x8007B190, "vtxpool_alloc").returns(0);
    EXPECT_EQ(w.call(billboard_jitter_copy, {kList, 0}), 0u);
}

struct DrawWorld : BillboardWorld {
    DrawWorld() {
        // The model is reached through three reads, from kModelPointer and then two more words.
        // Its own first two words are handed on to the draw queue, and its third is the display
        // list that gets jittered.
        kiln::write32(rdram, kModelPointer, 0x80446000);
        kiln::write32(rdram, 0x80446000, 0x80446010);
        kiln::write32(rdram, 0x80446010, kModel);
        kiln::write32(rdram, kModel, 0x1111);
        kiln::write32(rdram, kModel + 4, 0x2222);
        kiln::write32(rdram, kModel + 8, kList);
        kiln::write32(rdram, kList, 0xDF000000);
        kiln::write32(rdram, kBillboard + kStamp, 100);
        kiln::writef32(rdram, kBillboard + kX, 10.0f);
        kiln::writef32(rdram, kBillboard + kY, 20.0f);
        kiln::writef32(rdram, kBillboard + kZ, 5.0f);
        kiln::write8(rdram, kBillboard + kArea, 6);
        kiln::write8(rdram, game_sound::kViewCount, 2);
        // Bit 2 lies beyond the two views set above, so only view 0 may produce a draw.
        mask = &fake(0x800AD14C, "views_visible_mask").returns(0b101);
        fake(0x80079570, "dl_max_vertex_extent").returns(8);
        fake(0x8007B190, "vtxpool_alloc").returns(kCopy);
        // Captures the four colour words during the call itself, so that later reuse of the source
        // memory cannot change what the test sees.
        fake(0x8007B0E4, "vtxpool_alloc_copy").returns(0x80470000).does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t at = kiln::arg_u32(c, 0);
            for (uint32_t i = 0; i < 4; ++i) colours.push_back(kiln::read32(r, at + 4 * i));
        });
        fake(0x8009E9C8, "point_heading").returns(0x3000);
        fake(0x8009EEE0, "mtx4_identity");
        fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
        fake(0x8007B1F0, "draw_queue_add").records_stack_args(6);
    }
    kiln::testing::FakeFunction* mask;
    std::vector<uint32_t> colours;
};

TEST(Billboards, DrawFacesEachSeeingViewWithFadingAlpha) {
    for (uint32_t age = 0; age < 6; ++age) {
        DrawWorld w;
        kiln::write32(w.rdram, kFrameCounter, 100 + age);
        w.call(class47_draw, {kBillboard});
        EXPECT_EQ(w.calls(), (Names{"views_visible_mask", "dl_max_vertex_extent", "vtxpool_alloc", "vtxpool_alloc_copy",
                                    "point_heading", "mtx4_identity", "mtx4_rotation_axis_b", "draw_queue_add"}));
        // Alpha falls by 51 a frame, from 255 at age 0 to 0 at age 5, the last frame alive. At age
        // 1 it is 204, or 0xCC, which makes the two colour words 0x0000FFCC and 0xCCCCFF00.
        const uint32_t alpha = 255 - 51 * age;
        EXPECT_EQ(w.colours,
                  (std::vector<uint32_t>{0xFA000000, 0xFF00 | alpha, 0xFB000000, alpha << 24 | alpha << 16 | 0xFF00}))
            << age;
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[0].f12, 10.0f);
        EXPECT_EQ(calls[0].f14, 20.0f);
        // Visibility is asked for a point 25 above the stored z, 5 + 25 = 30, whereas the matrix
        // below uses the stored 5.
        EXPECT_EQ(calls[0].args[2], kiln::f32_bits(30.0f));
        EXPECT_EQ(calls[0].args[3], 6u);
        EXPECT_EQ(calls[3].args[1], 2u);
        EXPECT_EQ(calls[3].args[2], kCopy);
        EXPECT_EQ(calls[4].args[0], kTankTable + 0xA8);
        EXPECT_EQ(calls[4].args[1], kBillboard + kX);
        const uint32_t matrix = calls[5].args[0];
        // The position is passed as x, z, y, not in the order the record stores it.
        EXPECT_EQ(calls[6].args, (std::array<uint32_t, 4>{matrix, kiln::f32_bits(10.0f), kiln::f32_bits(5.0f),
                                                          kiln::f32_bits(20.0f)}));
        EXPECT_EQ(calls[6].stack_args[0], 0x3000u);
        EXPECT_EQ(calls[7].args, (std::array<uint32_t, 4>{0x1111, 0x80470000, 0x2222, 0}));
        EXPECT_EQ(calls[7].stack_args, (std::vector<uint32_t>{0, matrix, 0, 0, 1, 1}));
    }
}

// The draw queue takes a matrix record's word +0x40 for the copy it converted already and converts the
// matrix only when the word is 0. Each view's matrix is built anew on the stack: neither a word the
// stack held nor the first view's copy may stand for it.
TEST(Billboards, EachViewsMatrixIsHandedOverToBeConvertedAnew) {
    DrawWorld w;
    w.mask->returns(0b11);  // both views see it
    constexpr uint32_t kStale = 0x802194B4;
    // Fills the stack below the starting pointer, where the routine's frame will lie, with a
    // nonzero word. A matrix record whose word +0x40 is not cleared would then show up as kStale.
    for (uint32_t at = kiln::testing::kTestStackPointer - 0x400; at < kiln::testing::kTestStackPointer; at += 4)
        kiln::write32(w.rdram, at, kStale);
    std::vector<uint32_t> cached;
    // Acts like the real queue: it notes the word, then stores a nonzero address there. The second
    // view reads 0 only if the routine clears the word again. Argument 5 counts the four register
    // arguments, so it is the second one on the stack.
    w.fake(0x8007B1F0, "draw_queue_add").does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t record = kiln::stack_arg_u32(r, c, 5);
        cached.push_back(kiln::read32(r, record + 0x40));
        kiln::write32(r, record + 0x40, 0x80300000 + 0x40 * static_cast<uint32_t>(cached.size()));
    });
    w.call(class47_draw, {kBillboard});
    EXPECT_EQ(cached, (std::vector<uint32_t>{0, 0}));
}

TEST(Billboards, DrawNothingUnseenOrWithoutRoom) {
    DrawWorld unseen;
    unseen.mask->returns(0);
    unseen.call(class47_draw, {kBillboard});
    EXPECT_EQ(unseen.calls(), Names{"views_visible_mask"});
    DrawWorld full;
    // Without room for the jittered copy, drawing ends before any colours, matrix or queue entry
    // are made.
    full.fake(0x8007B190, "vtxpool_alloc").returns(0);
    full.call(class47_draw, {kBillboard});
    EXPECT_EQ(full.calls(), (Names{"views_visible_mask", "dl_max_vertex_extent", "vtxpool_alloc"}));
}

}  // namespace
}  // namespace game
