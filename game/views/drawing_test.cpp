/*
 * Checks which items the drawing routines queue, in which order, and how often they copy a prefix.
 * DrawWorld plants a model whose parts can be recognised by their numbers, puts three views at
 * distances that select three different levels, and records the calls to the queue and to the copy
 * routine. items() turns the recorded queue calls back into named fields for comparison. The last
 * test leaves out the queue fake and looks at the entries and groups that the real queue stores.
 */
#include "views/drawing.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "drawqueue/draw_queues.hpp"
#include "system/host_hooks.hpp"
#include "video/video_state.hpp"
#include "views/views.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

// A model with three detail levels of one, two and three parts; part (l, k) has material 0x1000 x
// (l + 1) + k, state + 0x100 and geometry + 0x200 (invented list addresses).
constexpr uint32_t kModel = 0x80340000;
constexpr uint32_t kLevels = 0x80340100;
// Levels are 0x40 bytes apart, room for five 12-byte parts, so a test can add parts to level 0
// without touching level 1.
constexpr uint32_t kParts = 0x80340200;
constexpr uint32_t kRecord = 0x80341000;  // float matrix record
constexpr uint32_t kFixed = 0x80341100;
constexpr uint32_t kLights = 0x80341200;
constexpr uint32_t kPrefix = 0x80341300;
constexpr uint32_t kCopy = 0x80500000;  // what the pool's copy returns

// The kind byte decides how many levels the model may use. The default 3 allows levels 0 to 2,
// which is what the three view distances are meant to select.
struct DrawWorld : testing::ViewWorld {
    explicit DrawWorld(uint8_t kind = 3) {
        views(3);
        kiln::write32(rdram, kModel, kLevels);
        kiln::write8(rdram, kModel + 0xC, kind);
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write32(rdram, kLevels + 8 * l, kParts + 0x40 * l);
            // Level l has l + 1 parts, so the number of items alone already shows which level was
            // chosen.
            kiln::write8(rdram, kLevels + 8 * l + 4, static_cast<uint8_t>(l + 1));
            for (uint32_t k = 0; k <= l; ++k) {
                const uint32_t p = kParts + 0x40 * l + 12 * k;
                const uint32_t material = 0x1000 * (l + 1) + k;
                kiln::write32(rdram, p, material);
                kiln::write32(rdram, p + 4, material + 0x100);
                kiln::write32(rdram, p + 8, material + 0x200);
            }
        }
        // Thresholds of every routine: kind 2 beyond 100^2; kind 3 level 2 beyond 200^2, level 1 beyond 100^2.
        for (uint32_t base : {0x80072EB8u, 0x80072EC8u, 0x80072ED8u, 0x80072EE8u, 0x80072EF8u, 0x80072F54u}) {
            // Each routine has its own three floats in the order kind 2, kind 3 far, kind 3
            // middle. They all get the same values here, so one set of distances suits every
            // routine.
            kiln::writef32(rdram, base, 10000.0f);
            kiln::writef32(rdram, base + 4, 40000.0f);
            kiln::writef32(rdram, base + 8, 10000.0f);
        }
        kiln::writef32(rdram, 0x80072EF4, 65536.0f);
        // Views 0, 1, 2 see the object (at the origin) from 50, 150 and 250 away.
        for (uint32_t i = 0; i < 3; ++i) plant_view(i, 0.0f, 50.0f + 100.0f * i, 0.0f, -1.0f, 1.0f, 0);
        kiln::testing::plant_floats(rdram, kRecord + 0x30, {0.0f, 0.0f, 0.0f});
        queue = &fake(0x8007B1F0, "model_queue_add").records_stack_args(6);
        // Every copy returns the same address. Items therefore show only that a copy was used; the
        // number of copies has to be read from the call count.
        copy = &fake(0x8007B0E4, "vtxpool_alloc_copy").returns(kCopy);
    }
    struct Item {
        uint32_t material, list, state, lights, value, record, fixed, view, table, flag;
        bool operator==(const Item&) const = default;
    };
    // The queue takes ten arguments: four in registers and six on the stack, in the order of the
    // fields of Item.
    std::vector<Item> items() {
        std::vector<Item> out;
        for (const auto& c : queue->calls()) {
            out.push_back({c.args[0], c.args[1], c.args[2], c.args[3], c.stack_args[0], c.stack_args[1],
                           c.stack_args[2], c.stack_args[3], c.stack_args[4], c.stack_args[5]});
        }
        return out;
    }
    // Part k of level l as queued without a prefix.
    static Item part(uint32_t l, uint32_t k, uint32_t view, uint32_t record = kRecord, uint32_t fixed = 0) {
        // The expected value 7 and table 3 are fixed here, so tests that use this helper have to
        // pass the same two.
        const uint32_t m = 0x1000 * (l + 1) + k;
        return {m, m + 0x200, m + 0x100, kLights, 7, record, fixed, view, 3, 0};
    }
    kiln::testing::FakeFunction* queue = nullptr;
    kiln::testing::FakeFunction* copy = nullptr;
};

TEST(ViewDrawing, EachViewGetsTheLevelOfItsDistance) {
    DrawWorld w;
    // The value 0x10007 must arrive as 7, because only its low 16 bits are queued.
    w.call(object_draw_in_views, {kModel, kLights, kRecord, 0, 3, 0x10007, 0xFF});
    // 50: level 0; 150: level 1 (two parts); 250: level 2 (three parts). Bits above the count draw nothing.
    using I = DrawWorld::Item;
    EXPECT_EQ(w.items(),
              (std::vector<I>{DrawWorld::part(0, 0, 0), DrawWorld::part(1, 0, 1), DrawWorld::part(1, 1, 1),
                              DrawWorld::part(2, 0, 2), DrawWorld::part(2, 1, 2), DrawWorld::part(2, 2, 2)}));
}

TEST(ViewDrawing, AFixedMatrixGivesThePositionWhenThereIsNoFloatRecord) {
    DrawWorld w;
    // The object at y = 150 through the fixed-point words: view 1 stands on it, view 2 100 away.
    kiln::write32(w.rdram, kFixed + 0x18, 0);
    kiln::write32(w.rdram, kFixed + 0x1C, 150 * 65536);
    // Mask 0x6 leaves out view 0. View 2 is exactly 100 away, and a distance equal to the bound
    // still gives level 0, so both views get the single part of that level.
    w.call(object_draw_in_views, {kModel, kLights, 0, kFixed, 3, 7, 0x6});
    using I = DrawWorld::Item;
    EXPECT_EQ(w.items(), (std::vector<I>{DrawWorld::part(0, 0, 1, 0, kFixed), DrawWorld::part(0, 0, 2, 0, kFixed)}));
}

TEST(ViewDrawing, ThresholdsKeepTheNearerLevelAndOtherKindsUseLevelZero) {
    struct Case {
        const char* name;
        uint8_t kind;
        float distance;
        uint32_t level;
    };
    const Case cases[] = {
        {"kind 3 at the first threshold", 3, 100.0f, 0},
        {"kind 3 past it", 3, 101.0f, 1},
        {"kind 3 at the second", 3, 200.0f, 1},
        {"kind 3 past the second", 3, 201.0f, 2},
        {"kind 2 at its threshold", 2, 100.0f, 0},
        {"kind 2 past it", 2, 5000.0f, 1},
        {"kind 1 far away", 1, 5000.0f, 0},
    };
    // Each case uses a new world and moves view 0 only; mask 1 keeps the other two views out of
    // the result.
    for (const Case& c : cases) {
        DrawWorld w(c.kind);
        w.plant_view(0, 0.0f, c.distance, 0.0f, -1.0f, 1.0f, 0);
        w.call(model_build_view_lists, {kModel, kLights, kRecord, 3, 7, 1, 0, 0});
        ASSERT_FALSE(w.items().empty()) << c.name;
        EXPECT_EQ(w.items()[0].material, 0x1000 * (c.level + 1)) << c.name;
        EXPECT_EQ(w.items().size(), c.level + 1) << c.name;
    }
}

TEST(ViewDrawing, APrefixIsCopiedOncePerPartAndDrawsLevelZeroEverywhere) {
    DrawWorld w;
    // Mask 0x5 selects views 0 and 2. View 2 is 250 away and would get level 2 without a prefix,
    // so finding level 0 in both items shows that the distance is ignored.
    w.call(model_build_view_lists, {kModel, kLights, kRecord, 3, 7, 0x5, kPrefix, 2});
    ASSERT_EQ(w.copy->call_count(), 1u);
    EXPECT_EQ(w.copy->calls()[0].args[0], kPrefix);
    EXPECT_EQ(w.copy->calls()[0].args[1], 2u);
    EXPECT_EQ(w.copy->calls()[0].args[2], 0x1200u);
    using I = DrawWorld::Item;
    EXPECT_EQ(w.items(), (std::vector<I>{{0x1000, kCopy, 0x1100, kLights, 7, kRecord, 0, 0, 3, 1},
                                         {0x1000, kCopy, 0x1100, kLights, 7, kRecord, 0, 2, 3, 1}}));
}

TEST(ViewDrawing, ThePrefixFirstVariantPrefixesOnlyTheFirstParts) {
    DrawWorld w;
    // Level 0 with three parts: the prefix before the first two.
    kiln::write8(w.rdram, kLevels + 4, 3);
    for (uint32_t k = 1; k < 3; ++k) {
        const uint32_t p = kParts + 12 * k;
        kiln::write32(w.rdram, p, 0x1000 + k);
        kiln::write32(w.rdram, p + 4, 0x1100 + k);
        kiln::write32(w.rdram, p + 8, 0x1200 + k);
    }
    // The last argument is the number of parts that take the prefix, and the 2 before it is the
    // prefix length.
    w.call(model_draw_views_prefix_first, {kModel, kLights, kRecord, 3, 7, 0x1, kPrefix, 2, 2});
    EXPECT_EQ(w.copy->call_count(), 2u);
    const auto items = w.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].list, kCopy);
    EXPECT_EQ(items[1].list, kCopy);
    EXPECT_EQ(items[2].list, 0x1202u);
    EXPECT_EQ(items[2].flag, 0u);
}

TEST(ViewDrawing, TheGroupedVariantPreparesEachPartOncePerLevel) {
    DrawWorld w;
    // At 160 the squared distance is 25600, between the two bounds, so view 2 joins view 1 at
    // level 1.
    w.plant_view(2, 0.0f, 160.0f, 0.0f, -1.0f, 1.0f, 0);  // views 1 and 2 both at level 1
    auto& deform = w.fake(0x800F1900, "wave_copy_display_list").returns(0x80600000);
    w.call(object_draw_views_b, {kModel, kLights, kRecord, 3, 7, 0x7, kPrefix, 2, 0, 0});
    EXPECT_EQ(deform.call_count(), 0u) << "no deform parameter";
    EXPECT_EQ(w.copy->call_count(), 1u + 2u) << "one part at level 0, two at level 1";
    const auto items = w.items();
    // Items come level by level, then part by part, then view by view. Views 1 and 2 therefore
    // both receive part 0, material 0x2000, before either receives part 1.
    ASSERT_EQ(items.size(), 1u + 2u * 2u);
    EXPECT_EQ(items[0].view, 0u);
    EXPECT_EQ(items[1].view, 1u);
    EXPECT_EQ(items[2].view, 2u);
    EXPECT_EQ(items[1].material, 0x2000u);
    EXPECT_EQ(items[2].material, 0x2000u);
    // A group override replaces the material and drops the state list; a deform parameter deforms first.
    DrawWorld g;
    auto& deform2 = g.fake(0x800F1900, "wave_copy_display_list").returns(0x80600000);
    g.call(object_draw_views_b, {kModel, kLights, kRecord, 3, 7, 0x1, kPrefix, 2, 0x9999, 5});
    ASSERT_EQ(deform2.call_count(), 1u);
    EXPECT_EQ(deform2.calls()[0].args[0], 0x1200u);
    EXPECT_EQ(deform2.calls()[0].args[1], 5u);
    // The copy must receive the deformed list and not the part's geometry 0x1200, which fixes the
    // order of the two steps.
    EXPECT_EQ(g.copy->calls()[0].args[2], 0x80600000u);
    EXPECT_EQ(g.items()[0].material, 0x9999u);
    EXPECT_EQ(g.items()[0].state, 0u);
}

TEST(ViewDrawing, OnePartGoesToEveryViewOfTheMask) {
    DrawWorld w;
    w.call(part_draw_in_views, {kParts, kLights, kRecord, 3, 7, 0x3});
    EXPECT_EQ(w.items().size(), 2u);
    EXPECT_EQ(w.items()[1].view, 1u);
    EXPECT_EQ(w.items()[1].flag, 0u);
    DrawWorld p;
    p.call(part_draw_in_views_prefixed, {kParts, kLights, kRecord, 3, 7, 0x3, kPrefix, 2});
    EXPECT_EQ(p.copy->call_count(), 1u);
    EXPECT_EQ(p.items()[1].list, kCopy);
    EXPECT_EQ(p.items()[1].flag, 1u);
    DrawWorld none;
    // Neither an empty mask nor a null model may queue anything; both are tried in one world, so a
    // single check covers them.
    none.call(part_draw_in_views, {kParts, kLights, kRecord, 3, 7, 0});
    none.call(object_draw_in_views, {0, kLights, kRecord, 0, 3, 7, 0xFF});
    EXPECT_TRUE(none.items().empty());
}

TEST(ViewDrawing, TexturedItemsGoToTheSecondQueue) {
    DrawWorld w;
    auto& second = w.fake(0x8007B498, "sprite_queue_add").records_stack_args(8);
    constexpr uint32_t kPos = 0x80342000;
    kiln::testing::plant_floats(w.rdram, kPos, {0.0f, 0.0f, 0.0f});
    // After the three floats come value 7, table 4, the third list, mask 0x2, no prefix and flag
    // 1. Only view 1 is selected; at 150 away it uses level 1.
    w.call(object_draw_textured_views, {kModel, kPos, kiln::f32_bits(1.0f), kiln::f32_bits(2.0f), kiln::f32_bits(3.0f),
                                        7, 4, 0x4444, 0x2, 0, 0, 1});
    ASSERT_EQ(second.call_count(), 2u) << "view 1 at level 1: two parts";
    const auto c = second.calls()[0];
    EXPECT_EQ(c.args[0], 0x2000u);
    EXPECT_EQ(c.args[1], 0x2200u);
    EXPECT_EQ(c.args[2], 0x2100u);
    EXPECT_EQ(c.args[3], 0x4444u);
    // The view number comes before the table in this call, so the 1 after the value is the view
    // and the last 1 is the flag.
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{kPos, kiln::f32_bits(1.0f), kiln::f32_bits(2.0f),
                                                   kiln::f32_bits(3.0f), 7, 1, 4, 1}));
}

TEST(ViewDrawing, ABeamFacesEachEyeAndAnAxisTowardsTheEyeDrawsNothing) {
    DrawWorld w;
    constexpr uint32_t kPos = 0x80342000, kAxis = 0x80342010;
    // Every fifth float is 1, which makes the template an identity matrix. Row 2 is not written by
    // the routine and must come out as 0, 0, 1, 0.
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(w.rdram, 0x80072F04 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    kiln::testing::plant_floats(w.rdram, kPos, {0.0f, 0.0f, 0.0f});
    kiln::testing::plant_floats(w.rdram, kAxis, {1.0f, 0.0f, 0.0f});
    // Eye of view 0 along +y, of view 1 along the axis.
    w.camera(0, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f);
    w.camera(1, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f);
    std::vector<float> rows;
    // The matrix is in the routine's own stack frame, so it has to be read while the queue call is
    // running and not after the routine has returned.
    w.queue->does([&](uint8_t* r, RegisterContext* ctx) {
        const uint32_t m = kiln::read32(r, ctx->r29 + 0x14);
        for (uint32_t i = 0; i < 16; ++i) rows.push_back(kiln::readf32(r, m + 4 * i));
        EXPECT_EQ(kiln::read32(r, m + 0x40), 0u) << "a fresh matrix for the queue";
    });
    w.call(beam_draw_views, {kModel, 0, kPos, kAxis, 3, kiln::f32_bits(2.0f), kiln::f32_bits(10.0f), 7, 0, 0, 0x3});
    // View 0 draws the one part of level 0. View 1 adds nothing, because its eye lies on the
    // beam's axis and the cross product is zero.
    ASSERT_EQ(w.queue->call_count(), 1u);
    // e = (0, 100, 0), c = e x A = (0, 0, -100): row 0 = (0, -1, 0) x 2 in (x, height, y) order.
    EXPECT_EQ(std::vector<float>(rows.begin(), rows.begin() + 12),
              (std::vector<float>{0.0f, -2.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
}

TEST(ViewDrawing, ItemsLandInTheRenderQueueOfEachView) {
    testing::ViewWorld w;
    // The real video_init runs below, so the system calls for DMA and messages are replaced, and
    // the yield hook does nothing.
    w.fake(0x8010CE60, "osPiStartDma");
    w.fake(0x8010D880, "osRecvMesg");
    testing::ScopedHostHook yield(HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {});
    w.call(video_init);
    w.call(draw_queues_reset);
    w.views(2);
    kiln::write32(w.rdram, kModel, kLevels);
    // Kind 1 uses level 0 at any distance, so this test needs no thresholds.
    kiln::write8(w.rdram, kModel + 0xC, 1);
    kiln::write32(w.rdram, kLevels, kParts);
    kiln::write8(w.rdram, kLevels + 4, 1);
    kiln::testing::plant_words(w.rdram, kParts, {0x80350000, 0x80350100, 0x80350200});
    for (uint32_t i = 0; i < 2; ++i) w.plant_view(i, 0.0f, 50.0f, 0.0f, -1.0f, 1.0f, 0);
    w.call(object_draw_in_views, {kModel, kLights, 0, kFixed, 3, 7, 0x3});
    // One part in two views makes two entries. They should differ in their view only, so the loop
    // expects the same fields in both.
    ASSERT_EQ(w.u32(kDrawEntriesUsed), 2u);
    for (uint32_t e = 0; e < 2; ++e) {
        const uint32_t at = kDrawEntryTable + entry::kSize * e;
        EXPECT_EQ(w.u32(at + entry::kList), 0x80350200u) << e;
        EXPECT_EQ(w.u32(at + entry::kTexture), 0x80350100u) << e;
        EXPECT_EQ(w.u32(at + entry::kExtra), kLights) << e;
        EXPECT_EQ(w.u32(at + entry::kMatrix), kFixed) << e;
        EXPECT_EQ(kiln::read16(w.rdram, at + entry::kPalette), 7u) << e;
    }
    // One group for the material, with one item at the head of each view.
    ASSERT_EQ(w.u32(kDrawGroupsUsed), 1u);
}

}  // namespace
}  // namespace game
