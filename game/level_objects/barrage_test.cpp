#include "level_objects/barrage.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace barrage;
using testing::kObjectRecord;

constexpr uint32_t kBasePoint = 0x80400000;
constexpr uint32_t kRowStepAt = 0x80400010;
constexpr uint32_t kColumnStepAt = 0x80400020;
constexpr uint8_t kAreaByte = 2;

// Rows 100 apart along the first axis, columns 10 apart along the second, centred on column 2; the
// spread's range is 0 so every point lies on the grid, less the spread's offset of 1.
struct BarrageWorld : testing::ObjectsWorld {
    BarrageWorld() {
        points(kBasePoint, {1000.0f, 2000.0f, 0.0f});
        points(kRowStepAt, {100.0f, 0.0f});
        points(kColumnStepAt, {0.0f, 10.0f});
        set_f(barrage::kSpread, 0.0f);
        set_f(kColumnCentre, 2.0f);
        set_f(kSpreadOffset, 1.0f);
        fake(0x800B93A4, "surface_height_at").returns_f32(7.0f);
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        mines = &fake(0x800F1B30, "class34_spawn");
        impacts = &fake(0x800E4F3C, "class41_spawn").records_stack_args(1);
    }
    void spawn(uint32_t mode) {
        call(class40_spawn, {kBasePoint, kRowStepAt, kColumnStepAt, 0x1234, 0x4000, kAreaByte, mode});
    }
    uint32_t update() {
        kiln::write32(rdram, 0x80410000, 0);
        call(class40_update, {kObjectRecord, 0x80410000});
        return u32(0x80410000);
    }
    kiln::testing::FakeFunction* mines;
    kiln::testing::FakeFunction* impacts;
};

TEST(Barrage, MinesWalkTheGridRowByRowStartingOneRowAheadAndTheLastStepFreesIt) {
    BarrageWorld w;
    w.spawn(0);
    for (int i = 0; i < 44; ++i) EXPECT_EQ(w.update(), 0u) << i;
    EXPECT_EQ(w.update(), 1u) << "freed on the 45th update";
    ASSERT_EQ(w.mines->calls().size(), 45u);
    const auto first = w.mines->calls()[0];
    EXPECT_EQ(first.args[1], kAreaByte);
    EXPECT_EQ(first.args[3], 0x1234u);
    // The point lives on the update's stack: the last one is still there. Row 8 -> nine row steps ahead, column 4 -> two column steps across, less 1.
    const uint32_t p = w.mines->calls()[44].args[0];
    EXPECT_EQ(w.f(p), 1000.0f + 900.0f - 1.0f);
    EXPECT_EQ(w.f(p + 4), 2000.0f + 20.0f - 1.0f);
    EXPECT_EQ(w.f(p + 8), 7.0f);
    EXPECT_EQ(w.calls_of("sfx_play_at")[0].args[0], 19u);
    // Two spreads and the one-in-sixteen draw each step.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(3 * 45));
}

TEST(Barrage, TheFirstPointIsOneRowAhead) {
    BarrageWorld w;
    w.spawn(0);
    w.mines->does([&](uint8_t* r, RegisterContext* c) {
        const uint32_t p = kiln::arg_u32(c, 0);
        EXPECT_EQ(kiln::readf32(r, p), 1100.0f - 1.0f);
        EXPECT_EQ(kiln::readf32(r, p + 4), 2000.0f - 20.0f - 1.0f);
    });
    w.update();
    EXPECT_EQ(w.mines->call_count(), 1u);
}

TEST(Barrage, ModeOneDropsAnImpactAtEveryThirdGridPoint) {
    BarrageWorld w;
    w.spawn(1);
    std::vector<std::pair<uint32_t, uint32_t>> grid;
    for (uint32_t step = 0; step < 45; ++step) {
        const size_t before = w.impacts->calls().size();
        w.update();
        if (w.impacts->calls().size() != before) grid.push_back({step / 5, step % 5});
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {0, 3}, {1, 2}, {2, 1}, {2, 4},
                                                                 {3, 0}, {3, 3}, {4, 2}, {5, 1}, {5, 4},
                                                                 {6, 0}, {6, 3}, {7, 2}, {8, 1}, {8, 4}};
    EXPECT_EQ(grid, expected);
    EXPECT_EQ(w.mines->call_count(), 0u);
    for (const auto& c : w.impacts->calls()) {
        EXPECT_TRUE(c.args[0] == 0 || c.args[0] == 1 || c.args[0] == 2 || c.args[0] == 4) << c.args[0];
        EXPECT_EQ(c.args[2], 0x4000u);
        EXPECT_EQ(c.args[3], kAreaByte);
        EXPECT_EQ(c.stack_args[0], 0x34u) << "the owner word's low byte";
    }
    EXPECT_EQ(w.calls_of("sfx_play_at")[0].args[0], 23u);
    // Two spreads each step and the kind at the 15 impacts only.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2 * 45 + 15));
}

}  // namespace
}  // namespace game
