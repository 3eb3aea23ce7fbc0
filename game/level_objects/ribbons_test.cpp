/*
 * Checks the ribbon builder's output word by word, and the colour blend and offset ring routines
 * on their own. A fixture writes a small cross-section, 16 matrices and two colours into simulated
 * memory and fakes the vertex pool, the view test and the draw queue. The fake pool gives a known
 * address, so a test can work out where each command and vertex must lie and read it there. Those
 * positions come from the builder's command count repeated here, so a change to its layout has to
 * be made in both places.
 */
#include "level_objects/ribbons.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace ribbon;
using Words = std::vector<uint32_t>;

constexpr uint32_t kSection = 0x80400000;
constexpr uint32_t kPointsAt = 0x80400100;
constexpr uint32_t kEdgesAt = 0x80400200;
constexpr uint32_t kRing = 0x80410000;  // 16 matrices
constexpr uint32_t kStart = 0x80420000;
constexpr uint32_t kEnd = 0x80420004;
constexpr uint32_t kList = 0x80500000;
constexpr uint32_t kViewCountAt = 0x802194A5;

// A cross-section of P points along the first axis and E edges (i, i+1); ring k's matrix moves it by
// 10 k along the ground axis (the matrix space holds it third).
struct RibbonWorld : testing::ObjectsWorld {
    // Edges run from point i to i + 1, so e has to stay below p.
    explicit RibbonWorld(uint32_t p = 2, uint32_t e = 1) : point_count(p), edge_count(e) {
        kiln::write32(rdram, kSection + kPointCount, p);
        kiln::write32(rdram, kSection + kEdgeCount, e);
        kiln::write32(rdram, kSection + kPoints, kPointsAt);
        kiln::write32(rdram, kSection + kEdges, kEdgesAt);
        // The fractions .75 and .5 show that coordinates are cut off and not rounded.
        for (uint32_t i = 0; i < p; ++i) this->points_at(i, {static_cast<float>(i) + 0.75f, 0.0f, 5.5f});
        for (uint32_t i = 0; i < e; ++i) {
            kiln::write8(rdram, kEdgesAt + 2 * i, static_cast<uint8_t>(i));
            kiln::write8(rdram, kEdgesAt + 2 * i + 1, static_cast<uint8_t>(i + 1));
        }
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t m = kRing + kRingMatrixSize * k;
            for (uint32_t i = 0; i < 4; ++i) set_f(m + 20 * i, 1.0f);
            set_f(m + 0x38, 10.0f * static_cast<float>(k));  // the ground axis of the matrix space
        }
        // An empty rectangle has minimums of 32767 and maximums of -32768, so the first vertex
        // moves all four bounds.
        kiln::write16(rdram, kEmptyRect + 0, 0x7FFF);
        kiln::write16(rdram, kEmptyRect + 2, 0x7FFF);
        kiln::write16(rdram, kEmptyRect + 4, 0x8000);
        kiln::write16(rdram, kEmptyRect + 6, 0x8000);
        // Two views, and the mask below has both bits set, so a ribbon that is drawn is queued
        // twice.
        kiln::write8(rdram, kViewCountAt, 2);
        pool = &fake(0x8007B190, "vtxpool_alloc").returns(kList);
        mask = &fake(0x800ACFE0, "views_visible_mask_b").returns(3);
        // The queue call has ten arguments: four in registers and six on the stack.
        queue = &fake(0x8007B1F0, "draw_queue_add").records_stack_args(6);
        // Red falls while green and opacity rise, so colour steps of both signs are covered.
        colour(kStart, {200, 10, 0, 0});
        colour(kEnd, {100, 250, 0, 255});
    }
    void points_at(uint32_t i, std::initializer_list<float> v) { points(kPointsAt + 12 * i, v); }
    void colour(uint32_t at, std::initializer_list<uint8_t> c) {
        uint32_t o = 0;
        for (uint8_t b : c) kiln::write8(rdram, at + o++, b);
    }
    void build(int32_t n, uint32_t first = 0, uint32_t count = 16) {
        call(ribbon_dl_build, {kSection, static_cast<uint32_t>(n), kRing, kStart, kEnd, first, count, 7});
    }
    // With one edge and 8 rings this is 3 x 7 + 8 + 1 = 30.
    uint32_t commands(uint32_t n) const { return (2 * edge_count + 1) * (n - 1) + n + 1; }
    // Vertices follow straight after the commands, ring by ring, 16 bytes each.
    uint32_t vertex(uint32_t n, uint32_t ring, uint32_t i) const {
        return kList + 8 * commands(n) + 16 * (ring * point_count + i);
    }
    // Each command gives two words, so command c starts at index 2c.
    Words list(uint32_t n) const {
        Words out;
        for (uint32_t i = 0; i < 2 * commands(n); ++i) out.push_back(u32(kList + 4 * i));
        return out;
    }
    uint32_t point_count, edge_count;
    kiln::testing::FakeFunction* pool;
    kiln::testing::FakeFunction* mask;
    kiln::testing::FakeFunction* queue;
};

// segment_start is the index of the colour command's first word; the opacity is the low byte of
// its second word.
uint32_t primitive_alpha(const Words& list, uint32_t segment_start) { return list[segment_start + 1] & 0xFF; }

TEST(Ribbon, EightRingsRampTheSegmentAlphasToTheEndAlpha) {
    RibbonWorld w;
    w.build(8);
    const Words list = w.list(8);
    // First segment: two G_VTX, the colour and 2E = 2 triangles; then a G_VTX, the colour and the copied
    // triangles for each of the six further rings; G_ENDDL last.
    ASSERT_EQ(list.size(), 2u * (5 + 6 * 4 + 1));
    // The two vertex loads take words 0 to 3, so the first colour starts at word 4 and the segment
    // ends after word 9. Each later segment takes 8 words, with its colour at the third.
    std::vector<uint32_t> alphas = {primitive_alpha(list, 4)};
    for (uint32_t k = 2; k < 8; ++k) alphas.push_back(primitive_alpha(list, 10 + 8 * (k - 2) + 2));
    // 255 / 7 = 36, then 2 x 255 / 7 = 72, 3 x 255 / 7 = 109, ...
    EXPECT_EQ(alphas, (std::vector<uint32_t>{36, 72, 109, 145, 182, 218, 255}));
    EXPECT_EQ(list[0], 0x01000000u | 2 << 12 | 4) << "ring 0 into slots 0-1";
    EXPECT_EQ(list[2], 0x01000000u | 2 << 12 | 8) << "ring 1 into slots 2-3";
    EXPECT_EQ(list[6], 0x05000000u | 0 << 17 | 1 << 9 | 4) << "triangle (0, 1, 2)";
    EXPECT_EQ(list[8], 0x05000000u | 2 << 17 | 3 << 9 | 2) << "triangle (2, 3, 1)";
    for (uint32_t k = 2; k < 8; ++k) {
        const uint32_t s = 10 + 8 * (k - 2);
        EXPECT_EQ(list[s], (k % 2 == 0) ? list[0] : list[2]) << "ring " << k << " replaces ring " << k - 2;
        EXPECT_EQ(list[s + 1], w.vertex(8, k, 0));
        // Words 4 and 6 of a later segment open its two copied triangles, which have to equal
        // those of the first segment.
        EXPECT_EQ((Words{list[s + 4], list[s + 6]}), (Words{list[6], list[8]})) << k;
    }
    EXPECT_EQ((Words{list[list.size() - 2], list.back()}), (Words{0xDF000000, 0}));
    // 30 commands of one unit and 16 vertices of two units make 62 units of 8 bytes.
    EXPECT_EQ(w.pool->calls()[0].args[0], w.commands(8) + 2 * 2 * 8);
    ASSERT_EQ(w.queue->call_count(), 2u);
    for (uint32_t v = 0; v < 2; ++v) {
        const auto c = w.queue->calls()[v];
        EXPECT_EQ(c.args, (std::array<uint32_t, 4>{0, kList, kSetupKey, 0}));
        // The fourth stack argument is the view and the fifth the layer.
        EXPECT_EQ(c.stack_args[3], v);
        EXPECT_EQ(c.stack_args[4], 1u);
    }
}

TEST(Ribbon, RingVerticesCarryTheStoredOrderTheColourRampAndWidenTheRectangle) {
    RibbonWorld w;
    w.build(4, 14, 16);  // rings 0..3 use matrices 14, 15, 0, 1
    // Vertex x is the first coordinate, y the height and z the ground coordinate, truncated.
    const uint32_t v = w.vertex(4, 1, 1);
    EXPECT_EQ(w.s16(v + 0), 1) << "1.75";
    EXPECT_EQ(w.s16(v + 2), 5) << "5.5";
    EXPECT_EQ(w.s16(v + 4), 150) << "matrix 15";
    EXPECT_EQ(w.s16(w.vertex(4, 2, 0) + 4), 0) << "matrix 0";
    // Red falls 200 -> 100 over three steps with truncation: 200, 167, 134, 100.
    std::vector<uint32_t> red, alpha;
    for (uint32_t k = 0; k < 4; ++k) {
        red.push_back(kiln::read8(w.rdram, w.vertex(4, k, 0) + 0xC));
        alpha.push_back(kiln::read8(w.rdram, w.vertex(4, k, 0) + 0xF));
    }
    EXPECT_EQ(red, (std::vector<uint32_t>{200, 167, 134, 100}));
    EXPECT_EQ(alpha, (std::vector<uint32_t>{0, 85, 170, 255}));
    // The mask is asked for the corners of x 0..1 and z 0..150 (ground coordinates of matrices 14, 15, 0, 1).
    const uint32_t corners = w.mask->calls()[0].args[0];
    std::vector<float> got;
    for (uint32_t i = 0; i < 8; ++i) got.push_back(w.f(corners + 4 * i));
    EXPECT_EQ(got, (std::vector<float>{0, 0, 1, 0, 1, 150, 0, 150}));
    EXPECT_EQ(w.mask->calls()[0].args[1], 7u);
}

TEST(Ribbon, ShortLongUnseenAndUnhousedRibbonsDrawNothing) {
    struct Case {
        const char* name;
        int32_t rings;
        uint32_t pool, mask;
        // Whether the pool is asked: the ring count is checked before the reservation, the views
        // only after it.
        bool reserves;
    };
    // In the last case 0x100 has no bit in the low byte, the only part the builder tests for a
    // view.
    for (const Case& c : {Case{"no ring", 0, kList, 3, false}, Case{"one ring", 1, kList, 3, false},
                          Case{"more than the 16 the ring table holds", 17, kList, 3, false},
                          Case{"a full vertex pool", 4, 0, 3, true}, Case{"no view sees it", 4, kList, 0x100, true}}) {
        RibbonWorld w;
        w.pool->returns(c.pool);
        w.mask->returns(c.mask);
        // A marker in the place of the second command. The vertices of four rings start at 8 x 14
        // = 112 bytes, so they cannot touch it and only a written command could.
        kiln::write32(w.rdram, kList + 8, 0xAAAAAAAA);
        w.build(c.rings);
        EXPECT_EQ(w.pool->call_count(), c.reserves ? 1u : 0u) << c.name;
        EXPECT_EQ(w.queue->call_count(), 0u) << c.name;
        EXPECT_EQ(w.u32(kList + 8), 0xAAAAAAAAu) << c.name << ": no command written";
    }
}

TEST(Ribbon, TwoRingsMakeOneSegmentAndNoEdgesOnlyVerticesAndColours) {
    // Three points without edges need 1 x 1 + 2 + 1 = 4 commands: two loads, one colour and the
    // end. The loads end before slots 3 and 6, which gives low bytes of 6 and 12.
    RibbonWorld w(3, 0);
    w.build(2);
    const Words list = w.list(2);
    ASSERT_EQ(list.size(), 2u * 4);
    EXPECT_EQ(list[0], 0x01000000u | 3 << 12 | 6);
    EXPECT_EQ(list[2], 0x01000000u | 3 << 12 | 12);
    EXPECT_EQ((Words{list[4], list[5]}), (Words{0xFA000000, 0xFFFFFFFF})) << "255 x (255 / 1) / 255";
    EXPECT_EQ(list[6], 0xDF000000u);
}

TEST(Ribbon, ColourStepsDivideTowardZero) {
    RibbonWorld w;
    w.colour(0x80430000, {200, 0, 10, 255});
    w.colour(0x80430004, {100, 90, 10, 0});
    kiln::write32(w.rdram, 0x80430010, 3);
    // Step 1 of 3. Rounding down instead of towards zero would turn -33.3 into -34 and give 166
    // for the first channel.
    w.call(color_lerp4, {0x80430000, 0x80430004, 0x80430008, 1, 3});
    std::vector<uint32_t> got;
    for (uint32_t c = 0; c < 4; ++c) got.push_back(kiln::read8(w.rdram, 0x80430008 + c));
    // -100 / 3 = -33, 90 / 3 = 30, 0, -255 / 3 = -85.
    EXPECT_EQ(got, (std::vector<uint32_t>{167, 30, 10, 170}));
}

TEST(Ribbon, OffsetVerticesAddTheOffsetInStoredOrder) {
    RibbonWorld w;
    const uint32_t in = 0x80440000, out = 0x80440100, rect = 0x80440200, offset = 0x80440300;
    // The vertex count is the first word of the record, here one vertex.
    kiln::write32(w.rdram, 0x80440400, 1);
    kiln::write16(w.rdram, in + 0, static_cast<uint16_t>(-3));
    kiln::write16(w.rdram, in + 2, 4);
    kiln::write16(w.rdram, in + 4, 5);
    w.points(offset, {10.5f, 20.5f, 30.5f});
    kiln::write16(w.rdram, rect + 0, 0x7FFF);
    kiln::write16(w.rdram, rect + 2, 0x7FFF);
    kiln::write16(w.rdram, rect + 4, 0x8000);
    kiln::write16(w.rdram, rect + 6, 0x8000);
    w.call(ribbon_ring_vertices_offset, {0x80440400, out, in, offset, kStart, rect});
    // -3 + 10.5 = 7.5, 4 + 30.5 = 34.5 and 5 + 20.5 = 25.5, each cut to a whole number. The offset
    // holds the height third, the vertex holds it second.
    EXPECT_EQ((std::vector<int16_t>{w.s16(out), w.s16(out + 2), w.s16(out + 4)}), (std::vector<int16_t>{7, 34, 25}));
    // A single vertex has to set the minimum and the maximum on both axes, so the rectangle
    // shrinks to the point (7, 25).
    EXPECT_EQ((std::vector<int16_t>{w.s16(rect), w.s16(rect + 2), w.s16(rect + 4), w.s16(rect + 6)}),
              (std::vector<int16_t>{7, 25, 7, 25}));
}

}  // namespace
}  // namespace game
