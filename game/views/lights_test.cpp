/*
 * Runs the light routines on a test game memory and reads back the commands they write there.
 * LightWorld plants the image constants, a level block and an empty pool, and its helpers set
 * lights by calling the routines themselves. The append to the main list is a fake, so its
 * recorded calls show the global list. A test that expects a list asks for it after
 * light_area_lists_build, because the base list and the ambient light come from that build.
 */
#include "views/lights.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "drawqueue/draw_queues.hpp"
#include "testing/game_world.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

constexpr uint32_t kBlock = 0x80300000;
// One vector serves both point and light_dl; that works because light_area_add_point copies the
// position it is given.
constexpr uint32_t kPosition = 0x80330000;
// With these constants att = 1 / (0.001 x falloff x (r^2 - 1) + 1) once r^2 exceeds 1, so a light
// is taken while that product stays below about 9.
constexpr float kOffset = 1.0f;
constexpr float kScale = 100.0f;
constexpr float kUnit = 0.001f;
constexpr double kTakenAbove = 0.1;

struct LightWorld : testing::GameWorld {
    explicit LightWorld(uint8_t areas = 2) {
        kiln::write32(rdram, kNodeTable, kBlock);
        kiln::write8(rdram, kBlock + level_block::kAreaCount, areas);
        kiln::writef32(rdram, 0x80072D80, kOffset);
        kiln::writef32(rdram, 0x80072D84, 2147483648.0f);
        kiln::writef32(rdram, 0x80072D88, kScale);
        kiln::writef32(rdram, 0x80072D8C, kUnit);
        kiln::writef64(rdram, 0x80072D90, kTakenAbove);
        // exhaust_pool moves this same counter, so a test can set how many 8-byte entries are
        // left.
        kiln::write16(rdram, kVertexPoolUsed, 0);
        kiln::write8(rdram, kVertexPoolBank, 0);
        append = &fake(0x8007ACF8, "dl_append_call_main");
    }
    void point(uint8_t area, float x, float y, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t falloff) {
        kiln::testing::plant_floats(rdram, kPosition, {x, y, h});
        call(light_area_add_point, {area, kPosition, r, g, b, falloff});
    }
    // All twelve colour and direction values are passed for any d; the routine stores the records
    // below d.
    void globals(uint32_t d) { call(light_set_directional, {d, 10, 20, 30, 1, 2, 3, 40, 50, 60, 4, 5, 6}); }
    uint32_t light_dl(uint8_t area, float x, float y, float h) {
        kiln::testing::plant_floats(rdram, kPosition, {x, y, h});
        return call(object_light_dl, {area, kPosition});
    }
    uint8_t byte(uint32_t a) { return kiln::read8(rdram, a); }
    void exhaust_pool(uint32_t leave) {
        kiln::write16(rdram, kVertexPoolUsed, static_cast<uint16_t>(kVertexPoolUnits - leave));
    }
    kiln::testing::FakeFunction* append = nullptr;
};

TEST(Lights, AreaListsLoadTheAmbientLightAfterTheGlobalOnes) {
    LightWorld w;
    w.globals(2);
    w.call(light_area_set_ambient, {1, 7, 8, 9});
    w.call(light_area_lists_build);
    const uint32_t e = light_area_at(1);
    const uint32_t list = w.u32(e + light_area::kBaseList);
    const uint32_t ambient = w.u32(e + light_area::kAmbientLight);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(w.u32(list), 0xDB020000u);
    EXPECT_EQ(w.u32(list + 4), 48u);
    EXPECT_EQ(w.u32(list + 8), 0xDC08000Au | (12u << 8)) << "slot 3";
    EXPECT_EQ(w.u32(list + 12), ambient);
    EXPECT_EQ(w.u32(list + 16), 0xDF000000u);
    EXPECT_EQ(std::vector<uint8_t>({w.byte(ambient), w.byte(ambient + 1), w.byte(ambient + 2), w.byte(ambient + 4),
                                    w.byte(ambient + 5), w.byte(ambient + 6)}),
              std::vector<uint8_t>({7, 8, 9, 7, 8, 9}));
    // The global list: two Lights in slots 1 and 2, called from the main list.
    ASSERT_EQ(w.append->call_count(), 1u);
    const uint32_t global = w.append->calls()[0].args[0];
    // The slot goes in as 3 x slot + 3: 6 for slot 1 and 9 for slot 2.
    EXPECT_EQ(w.u32(global), 0xDC08000Au | (6u << 8));
    const uint32_t light1 = w.u32(global + 4);
    EXPECT_EQ(w.u32(global + 8), 0xDC08000Au | (9u << 8));
    EXPECT_EQ(w.u32(global + 16), 0xDF000000u);
    EXPECT_EQ(std::vector<uint8_t>({w.byte(light1), w.byte(light1 + 4), w.byte(light1 + 8), w.byte(light1 + 10)}),
              std::vector<uint8_t>({10, 10, 1, 3}));
}

TEST(Lights, AnExhaustedPoolKeepsLastFramesListsAndSkipsTheGlobalLights) {
    LightWorld w;
    w.globals(1);
    w.call(light_area_lists_build);
    const uint32_t last = w.u32(light_area_at(1) + light_area::kBaseList);
    w.exhaust_pool(5);  // area 0 takes 4 entries; area 1 finds one
    w.call(light_area_lists_build);
    EXPECT_NE(w.u32(light_area_at(0) + light_area::kBaseList), 0u);
    // Area 1 got its ambient entry but not the three for its list, and neither address is stored
    // until both exist.
    EXPECT_EQ(w.u32(light_area_at(1) + light_area::kBaseList), last);
    // The second build returns before it reaches light_global_dl.
    EXPECT_EQ(w.append->call_count(), 1u) << "only the first frame's";
}

TEST(Lights, AnAreaWithoutPointLightsGivesItsBaseList) {
    LightWorld w;
    w.call(light_area_lists_build);
    const uint32_t base = w.u32(light_area_at(0) + light_area::kBaseList);
    EXPECT_EQ(w.light_dl(0, 0.0f, 0.0f, 0.0f), base);
    EXPECT_EQ(w.call(light_entry_word, {0}), base);
    // A light too weak to be taken changes nothing.
    w.point(0, 10000.0f, 0.0f, 0.0f, 255, 255, 255, 255);
    // r^2 = 100000000 with falloff 255 gives an att of about 0.00000004, far below 0.1, so no
    // light is taken.
    EXPECT_EQ(w.light_dl(0, 0.0f, 0.0f, 0.0f), base);
}

TEST(Lights, NearLightsBecomeDirectionalLightsDimmedByDistance) {
    LightWorld w;
    w.globals(1);
    w.call(light_area_lists_build);
    w.point(0, 3.0f, 0.0f, 0.0f, 200, 100, 50, 250);  // r^2 = 9: att = 1 / (0.001 x 250 x 8 + 1) = 1/3
    w.point(0, 5.0f, 5.0f, 5.0f, 90, 90, 90, 0);      // at the object's own position below
    const uint32_t list = w.light_dl(0, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(list, w.u32(light_area_at(0) + light_area::kBaseList));
    EXPECT_EQ(w.u32(list), 0xDB020000u);
    EXPECT_EQ(w.u32(list + 4), 3u * 24u);
    EXPECT_EQ(w.u32(list + 8), 0xDC08000Au | (9u << 8)) << "slot 2";
    const uint32_t l0 = w.u32(list + 12);
    EXPECT_EQ(w.u32(list + 16), 0xDC08000Au | (12u << 8));
    EXPECT_EQ(w.u32(list + 24), 0xDC08000Au | (15u << 8)) << "the ambient light in slot 4";
    EXPECT_EQ(w.u32(list + 28), w.u32(light_area_at(0) + light_area::kAmbientLight));
    EXPECT_EQ(w.u32(list + 32), 0xDF000000u);
    // 200, 100 and 50 times 1/3 are 66.7, 33.3 and 16.7, and the conversion cuts the fraction.
    EXPECT_EQ(std::vector<int>({w.byte(l0), w.byte(l0 + 1), w.byte(l0 + 2), w.byte(l0 + 4)}),
              std::vector<int>({66, 33, 16, 66}));
    // Direction towards the light: U = 100 / (3 + 1) = 25: (75, 0, 0).
    EXPECT_EQ(std::vector<int>({w.byte(l0 + 8), w.byte(l0 + 9), w.byte(l0 + 10)}), std::vector<int>({75, 0, 0}));
    const uint32_t l1 = w.u32(list + 20);
    EXPECT_EQ(w.byte(l1), 90u) << "no falloff: full colour";
    // A light exactly at the object gives no direction.
    const uint32_t at = w.light_dl(0, 5.0f, 5.0f, 5.0f);
    // Seen from here the first point light has r^2 = 4 + 25 + 25 = 54, so att = 1 / (0.25 x 53 +
    // 1) = 0.07 and it is left out. The first Light in this list is therefore the second one
    // added.
    const uint32_t l = w.u32(at + 12);
    EXPECT_EQ(std::vector<int>({w.byte(l + 8), w.byte(l + 9), w.byte(l + 10)}), std::vector<int>({0, 0, 0}));
}

TEST(Lights, AtMostSevenLessTheGlobalLightsLightOneObject) {
    // With no global lights seven of the nine points fit, with two only five; the total stays
    // seven.
    for (uint32_t d : {0u, 2u}) {
        LightWorld w;
        w.globals(d);
        w.call(light_area_lists_build);
        for (int i = 0; i < 9; ++i) w.point(0, 1.0f, 0.0f, 0.0f, 10, 10, 10, 0);
        const uint32_t list = w.light_dl(0, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(w.u32(list + 4), 7u * 24u) << d;
        // One count command, 7 - d lights and the ambient light come before the end: with d = 2 it
        // is at index 7.
        EXPECT_EQ(w.u32(list + 8 * (7 - d + 2)), 0xDF000000u) << d;
    }
}

TEST(Lights, ASeventeenthPointLightIsDroppedAndTheFrameEmptiesThem) {
    LightWorld w;
    for (int i = 0; i < 17; ++i) w.point(1, static_cast<float>(i), 0.0f, 0.0f, 1, 2, 3, 4);
    const uint32_t e = light_area_at(1);
    EXPECT_EQ(w.byte(e + light_area::kCount), 16u);
    // Index 15 still holds the sixteenth light added, at x = 15, so the extra one did not
    // overwrite it.
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, e + light_area::kPoints + 16 * 15), 15.0f);
    w.point(0, 0.0f, 0.0f, 0.0f, 1, 2, 3, 4);
    // The reset reaches both areas because the planted level block says two.
    w.call(light_area_reset_points);
    EXPECT_EQ(w.byte(e + light_area::kCount), 0u);
    EXPECT_EQ(w.byte(light_area_at(0) + light_area::kCount), 0u);
}

TEST(Lights, AnExhaustedPoolGivesAnObjectItsBaseList) {
    LightWorld w;
    w.call(light_area_lists_build);
    w.point(0, 1.0f, 0.0f, 0.0f, 10, 10, 10, 0);
    w.exhaust_pool(3);  // the Light fits, its list of 4 does not
    // The light has no falloff and would be taken, so the base list can only come from the failed
    // allocation.
    EXPECT_EQ(w.light_dl(0, 0.0f, 0.0f, 0.0f), w.u32(light_area_at(0) + light_area::kBaseList));
}

TEST(Lights, TheTableClearsAndTheGlobalLightsFollowTheirCount) {
    LightWorld w;
    w.globals(1);
    EXPECT_EQ(w.byte(kLightTable), 1u);
    EXPECT_EQ(w.byte(kLightTable + 1), 10u);
    // Offset 7 is 1 byte for the count plus 6 for the first record.
    EXPECT_EQ(w.byte(kLightTable + 7), 0u) << "light 2 is written only for a count of 2";
    w.call(light_table_clear);
    for (uint32_t a = kLightTable; a < kLightTable + kLightTableSize; a += 4) ASSERT_EQ(w.u32(a), 0u);
    // The cleared count is 0, so this returns before it allocates or appends.
    w.call(light_global_dl);
    EXPECT_EQ(w.append->call_count(), 0u) << "no global lights, no list";
}

}  // namespace
}  // namespace game
