// The view markers: collection through a recording projection with the capture hooks filled, the
// range and fade, the full list, and their drawing with the blink timer.
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using testing::MatchWorld;
using Words = std::vector<uint32_t>;

// Each view's list spans 256 bytes, which is 32 entries of 8 bytes: x and y as signed halfwords at
// 0 and 2, a halfword of colour, kind and blink bits at 4, and the alpha byte at 6. The entry
// counts are single bytes, one per view, from kCounts on.
constexpr uint32_t kLists = 0x803A5990;
constexpr uint32_t kCounts = 0x8011F210;
constexpr uint32_t kTank1 = 0x80235F00 + 592;

struct Markers : ::testing::Test {
    Markers() {
        // Ahead of the view the minor difference counts half, behind it a quarter.
        kiln::testing::plant_floats(w.rdram, 0x80073D80, {1.0f, 2.0f, 1.0f, 4.0f, 100.0f, 200.0f, 10.0f, 20.0f});
        kiln::testing::plant_floats(w.rdram, 0x80073DA8, {5.0f, 6.0f, 7.0f, 8.0f});
        // With view 1's tank at the origin, a candidate's coordinates are also its differences
        // from the view.
        kiln::writef32(w.rdram, kTank1 + 0xA8, 0.0f);
        kiln::writef32(w.rdram, kTank1 + 0xAC, 0.0f);
        kiln::testing::plant_words(w.rdram, 0x80117ED4, {3, 2, 0, 0});
        // The fixed shifts of 100 and 50 make each entry's position computable from the
        // candidate's own. The second screen coordinate goes to out + 8, not out + 4.
        project.does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t p = kiln::arg_u32(c, 0), out = kiln::arg_u32(c, 1);
            projected.push_back({kiln::readf32(r, p), kiln::readf32(r, p + 4), kiln::readf32(r, p + 8)});
            kiln::writef32(r, out, kiln::readf32(r, p) + 100.0f);
            kiln::writef32(r, out + 8, kiln::readf32(r, p + 4) + 50.0f);
            c->r2 = visible ? 1 : 0;
        });
        // Both hooks find their value in register r16 rather than in an argument register: the
        // view for begin, the entry's byte offset for record.
        begin.does([this](uint8_t*, RegisterContext* c) { begin_views.push_back(static_cast<uint32_t>(c->r16)); });
        record.does([this](uint8_t*, RegisterContext* c) { record_offsets.push_back(static_cast<uint32_t>(c->r16)); });
    }
    // A vehicle record at (x, y) in area 1, recently hit.
    uint32_t vehicle(float x, float y, uint8_t owner, uint32_t blink) {
        const uint32_t d = w.alloc(0x300);
        kiln::testing::plant_floats(w.rdram, d + 8, {x, y, 3.0f});
        kiln::write8(w.rdram, d + 0x94, 1);
        kiln::write8(w.rdram, d + 0x95, owner);
        // Zero makes a plain vehicle, held to the range of 100. Non-zero makes a blinking one,
        // which is accepted farther out but dropped when nearer than 10.
        kiln::write32(w.rdram, d + 0xA0, blink);
        kiln::write32(w.rdram, d + 0x1E0, 0x1000);
        const uint32_t r = w.alloc(68);
        // The object record only points to the vehicle's data, so tests that change the area or
        // pass the viewer's own vehicle go through this pointer.
        kiln::write32(w.rdram, r + 0xC, d);
        return r;
    }
    // Unlike a vehicle, this object keeps its position, area and owner in the record itself.
    uint32_t carried(float x, float y, uint8_t area, uint8_t owner) {
        const uint32_t r = w.alloc(68);
        kiln::testing::plant_floats(w.rdram, r + 0x10, {x, y, 1.0f});
        kiln::write8(w.rdram, r + 0x1C, area);
        kiln::write8(w.rdram, r + 0x1D, owner);
        return r;
    }
    uint32_t entry(uint32_t view, uint32_t i) const { return kLists + 256 * view + 8 * i; }

    MatchWorld w;
    // The stand-in answers 0 after its action; the test's projection answers by `visible`.
    kiln::testing::FakeFunction& project = w.fake(0x800ACCB4, "view_project_point");
    // Members are built in declaration order and destroyed in reverse: the fakes need `hooks`
    // first, and the slots need the fakes' functions, so this order must stay.
    kiln::testing::FakeFunctions hooks;
    kiln::testing::FakeFunction& begin = hooks.add_unregistered(0, "capture_begin");
    kiln::testing::FakeFunction& record = hooks.add_unregistered(0, "capture_record");
    testing::ScopedHostHook begin_slot{HostHook::CaptureBegin, begin.function()};
    testing::ScopedHostHook record_slot{HostHook::CaptureRecord, record.function()};
    std::vector<std::vector<float>> projected;
    std::vector<uint32_t> begin_views, record_offsets;
    bool visible = true;
};

TEST_F(Markers, CandidatesInRangeAreProjectedCapturedAndFaded) {
    w.players(2);
    const uint32_t own = vehicle(1.0f, 1.0f, 1, 0);
    const uint32_t hit = vehicle(30.0f, 40.0f, 0, 1);
    const uint32_t elsewhere = vehicle(5.0f, 5.0f, 0, 0);
    kiln::write8(w.rdram, kiln::read32(w.rdram, elsewhere + 0xC) + 0x94, 2);
    w.objects[4] = {own, hit, elsewhere};
    // Major 190, no minor difference: d = 190, within 200 but inside the fade band of 20.
    w.objects[20] = {carried(190.0f, 0.0f, 1, 1), carried(10.0f, 0.0f, 2, 1)};
    // Five candidates leave two entries: `own` is passed as the viewer's vehicle, and `elsewhere`
    // and the second carried object lie in area 2.
    w.call(hud_markers_collect, {kiln::read32(w.rdram, own + 0xC), 1, 1});
    EXPECT_EQ(kiln::read8(w.rdram, kCounts + 1), 2);
    // The hit vehicle: y is the major axis (40 > 30), x behind by 30: d = 40 + 30 x 1 / 4 = 47.5.
    EXPECT_EQ(w.s16(entry(1, 0)), 30 + 100 - 4);
    EXPECT_EQ(w.s16(entry(1, 0) + 2), 40 + 50 - 7);
    EXPECT_EQ(kiln::read16(w.rdram, entry(1, 0) + 4), 0x120 | 1) << "player 0's colour, blinking, kind 0x20";
    // At 47.5 the vehicle is far short of 180, where the fade band begins (200 - 20), so it stays
    // opaque.
    EXPECT_EQ(kiln::read8(w.rdram, entry(1, 0) + 6), 255);
    EXPECT_EQ(w.s16(entry(1, 1)), 190 + 100 - 4);
    EXPECT_EQ(kiln::read16(w.rdram, entry(1, 1) + 4), 0x10 | 3) << "player 1's colour (side 2), kind 0x10";
    // Ten units are left before the limit, and 10 >> 1 gives an alpha of 5.
    EXPECT_EQ(kiln::read8(w.rdram, entry(1, 1) + 6), (200 - 190) >> 1);
    // The candidates that were turned down never reached the projection.
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_EQ(projected[0], (std::vector<float>{30.0f, 40.0f, 3.0f + 5.0f})) << "lifted by the class's height";
    EXPECT_EQ(begin_views, (Words{1, 1}));
    EXPECT_EQ(record_offsets, (Words{256, 256 + 8})) << "each entry's offset in the lists";
    const auto calls = project.calls();
    EXPECT_EQ(calls[0].args[2], 1u);
    EXPECT_EQ(calls[0].args[3], 1u);
}

TEST_F(Markers, OutOfRangeOrHiddenCandidatesTakeNoEntry) {
    struct Case {
        const char* name;
        float x, y;
        uint32_t blink;
        bool visible;
        uint8_t count;
    };
    const Case cases[] = {
        {"plain vehicle beyond 100", 101.0f, 0.0f, 0, true, 0},
        {"plain vehicle at 100", 100.0f, 0.0f, 0, true, 1},
        {"blinking vehicle nearer than 10", 5.0f, 0.0f, 1, true, 0},
        {"ahead counts half: 60 + 90 / 2", -60.0f, -90.0f, 1, true, 1},
        {"not projected", 50.0f, 0.0f, 0, false, 0},
    };
    // Each pass replaces the only candidate and collects again. A count of 0 right after a case
    // that gave 1 also shows that collecting starts the list afresh.
    for (const Case& c : cases) {
        visible = c.visible;
        w.objects[4] = {vehicle(c.x, c.y, 0, c.blink)};
        w.call(hud_markers_collect, {0, 1, 1});
        EXPECT_EQ(kiln::read8(w.rdram, kCounts + 1), c.count) << c.name;
    }
}

TEST_F(Markers, AFullListTakesNoMoreAndPauseEmptiesIt) {
    w.objects[20].clear();
    for (int i = 0; i < 40; ++i) w.objects[20].push_back(carried(50.0f, 0.0f, 1, 0));
    // This word directly follows view 1's 32nd entry, so a 33rd entry would overwrite it.
    kiln::write32(w.rdram, entry(2, 0), 0x12345678);
    w.call(hud_markers_collect, {0, 1, 1});
    EXPECT_EQ(kiln::read8(w.rdram, kCounts + 1), 32);
    // Once the list is full, the remaining eight candidates are not even projected.
    EXPECT_EQ(projected.size(), 32u);
    EXPECT_EQ(w.u32(entry(2, 0)), 0x12345678u) << "view 2's list is untouched";
    w.submode(6);
    // The 40 candidates are still in place, so the zero count comes from the submode alone.
    w.call(hud_markers_collect, {0, 1, 1});
    EXPECT_EQ(kiln::read8(w.rdram, kCounts + 1), 0);
    kiln::write8(w.rdram, kCounts + 3, 4);
    w.call(hud_markers_clear, {3});
    EXPECT_EQ(kiln::read8(w.rdram, kCounts + 3), 0);
}

TEST_F(Markers, ClassSevenAndNineteenFollowTheirRules) {
    const uint32_t seven = w.alloc(68), gone = w.alloc(68), nineteen = w.alloc(68);
    // Class 7 keeps its position at 0x24, its area at 0x34 and its owner at 0x35, while class 19
    // uses the same position and area offsets as `carried`.
    kiln::testing::plant_floats(w.rdram, seven + 0x24, {20.0f, 0.0f, 0.0f});
    kiln::write8(w.rdram, seven + 0x34, 1);
    kiln::write8(w.rdram, seven + 0x35, 1);
    // With 2 in this word the object gets no marker, although its area matches.
    kiln::write32(w.rdram, gone + 0x10, 2);
    kiln::write8(w.rdram, gone + 0x34, 1);
    kiln::testing::plant_floats(w.rdram, nineteen + 0x10, {30.0f, 0.0f, 0.0f});
    kiln::write8(w.rdram, nineteen + 0x1C, 1);
    w.objects[7] = {seven, gone};
    w.objects[19] = {nineteen};
    w.game_type(2);
    w.call(hud_markers_collect, {0, 0, 1});
    EXPECT_EQ(kiln::read8(w.rdram, kCounts), 1) << "class 19 only in type 14 or a reached type 7";
    EXPECT_EQ(kiln::read16(w.rdram, entry(0, 0) + 4), 0x20 | 3);
    w.game_type(14);
    w.call(hud_markers_collect, {0, 0, 1});
    // The second collection replaces the first: class 7 takes entry 0 again and class 19 follows
    // it.
    EXPECT_EQ(kiln::read8(w.rdram, kCounts), 2);
    EXPECT_EQ(kiln::read16(w.rdram, entry(0, 1) + 4), 0x10 | 1) << "colour source 0";
}

TEST_F(Markers, DrawingPicksTheViewOfTheScreenAndBlinks) {
    w.players(2);
    // In order: the blink timer's floor, its period, and the two scales that reach the sprite call
    // as 1.5 and 2.5.
    kiln::testing::plant_floats(w.rdram, 0x80073D70, {-10.0f, 20.0f, 1.5f, 2.5f});
    // Three bytes per colour, so colour 1 starts at offset 3. Its bytes and the entry's alpha 0x80
    // form the colour word 0x10203080.
    kiln::testing::plant_bytes(w.rdram, 0x8011F21C + 3, {0x10, 0x20, 0x30});
    kiln::write8(w.rdram, kCounts + 1, 2);
    kiln::testing::plant_halfwords(w.rdram, entry(1, 0), {40, 50, 0x0021});
    kiln::write8(w.rdram, entry(1, 0) + 6, 0x80);
    // Bit 0x100 marks this entry as blinking; its colour is the same as the first one's.
    kiln::testing::plant_halfwords(w.rdram, entry(1, 1), {60, 70, 0x0101});
    const uint32_t cell = w.cursor();
    kiln::writef32(w.rdram, 0x8011F214, 5.0f);
    // Each draw takes this step off the timer, so 5 becomes 4.
    kiln::writef32(w.rdram, ui::kStep, 1.0f);
    w.call(hud_markers_draw, {cell, 0x8011E1E4, 0});
    EXPECT_EQ(kiln::readf32(w.rdram, 0x8011F214), 4.0f);
    EXPECT_EQ(w.commands(cell),
              (Words{testing::kSetupMark | 2, 0, 0xFA000000, 0x10203080, testing::kImageMark | 0x1176D0, 0}))
        << "the blinking entry waits while the timer is above 0";
    const auto sprite = w.f("sprite_draw_paletted").calls().back();
    EXPECT_EQ(sprite.args[2], 40u);
    EXPECT_EQ(sprite.stack_args, (Words{0x3FC00000, 0x40200000}));

    // The step brings the timer to -10.5, below the floor of -10, and adding 20 wraps it to 9.5.
    kiln::writef32(w.rdram, 0x8011F214, -9.5f);
    const uint32_t again = w.cursor();
    w.call(hud_markers_draw, {again, 0x8011E1E4, 0});
    EXPECT_EQ(kiln::readf32(w.rdram, 0x8011F214), -10.5f + 20.0f) << "below the floor the period is added";
    EXPECT_EQ(w.commands(again).size(), 6u) << "timer above 0 again: the blinking entry waits";
    kiln::writef32(w.rdram, 0x8011F214, 0.5f);
    const uint32_t third = w.cursor();
    w.call(hud_markers_draw, {third, 0x8011E1E4, 0});
    // The blinking entry adds four words to the six of the first, so the two setup words are
    // issued once for the whole list.
    EXPECT_EQ(w.commands(third).size(), 10u) << "timer at -0.5: both entries";
}

}  // namespace
}  // namespace game
