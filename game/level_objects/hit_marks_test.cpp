/*
 * The fixture lays out one vehicle with its data block, fills in the constants that the spawn
 * reads, and fakes the rotation and heading routines, so expected values can be worked out by
 * hand. Its helpers spawn a mark at a chosen height and damage, or run one update and return the
 * result word. The tests cover the values stored at spawn, the two refusals, the ways a mark ends,
 * and the command words the draw passes on. Draw constants are set in the one test that gets as
 * far as drawing.
 */
#include "level_objects/hit_marks.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using namespace hit_mark;
using testing::kObjectRecord;

// Hides the record offset of the same name from hit_mark, so in this file kVehicle is the address
// of a pool record, not a field offset.
constexpr uint32_t kVehicle = kObjPool + kObjRecordSize * 14;
constexpr uint32_t kData = 0x80400000;
constexpr uint32_t kImpact = 0x80401000;
constexpr uint32_t kHeadingOut = 0x80402000;
constexpr uint32_t kResult = 0x80403000;

// Loads the unrounded step into f2, the register class57_update subtracts from the life.
void exact_step(uint8_t* rdram, RegisterContext* ctx) { ctx->f2.fl = kiln::readf32(rdram, 0x80219488); }

struct MarkWorld : testing::ObjectsWorld {
    MarkWorld() {
        kiln::write32(rdram, kVehicle, 900);  // serial
        kiln::write32(rdram, kVehicle + 0x0C, kData);
        points(kData + 0x08, {100.0f, 200.0f, 10.0f});
        kiln::write16(rdram, kData + 0x20, 0);
        kiln::write32(rdram, kData + 0x1DC, 50);
        // Tilt: high from 20 up, none below 5, else (dz - 5) / 15 x 10923.
        points(0x80076E70, {20.0f, 5.0f, 15.0f, 10923.0f});
        set_f(0x80076E84, 3.0f);  // life
        set_f(0x80076E88, 100.0f);
        set_f(0x80076E8C, 100.0f);
        set_f(0x80076E90, 50.0f);
        set_f(0x80076E98, 200.0f);
        set_f(0x80076EA0, 254.0f);
        // Sizes: 8 from damage 50, 2 up to 5, else 2 + 6 x (d - 5) / 45.
        points(0x80076EA8, {8.0f, 2.0f, 45.0f, 6.0f, 2.0f});
        // Copies the two components unchanged, as a rotation by heading 0 would, so the stored
        // local offset equals the world offset.
        fake(0x800B2364, "vec2_rotate_exact").does([](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, kiln::arg_u32(c, 2), kiln::read32(r, kiln::arg_u32(c, 0)));
            kiln::write32(r, kiln::arg_u32(c, 2) + 4, kiln::read32(r, kiln::arg_u32(c, 0) + 4));
        });
        fake(0x8009DDF0, "vector_pitch_angle").returns(0x2000);
    }
    // The impact lies 3 and 4 away from the vehicle at (100, 200) and dz above its height of 10,
    // so dz reaches the tilt calculation unchanged.
    int32_t spawn(float dz, int32_t damage) {
        points(kImpact, {103.0f, 204.0f, 10.0f + dz});
        // The return register is unsigned; the cast lets a full pool be compared with -1.
        return static_cast<int32_t>(
            call(class57_spawn, {kVehicle, kImpact, static_cast<uint32_t>(damage), kHeadingOut}));
    }
    uint32_t update() {
        kiln::write32(rdram, kResult, 0);
        call(class57_update, {kObjectRecord, kResult});
        return u32(kResult);
    }
};

TEST(HitMarks, SizeTiltAndColourFollowTheHit) {
    struct Case {
        float dz;
        int32_t damage;
        uint16_t tilt;
        float size;
    };
    // The cases sit on the edges: dz 20 already takes the high tilt and dz 5 enters the linear
    // part at 0, while damage 5 and 50 take the fixed sizes and 6 and 49 are the first and last
    // interpolated ones. A dz of 12.5 gives 5461.5, which is cut to 5461.
    for (const Case& c : {Case{20.0f, 5, 10923, 2.0f}, Case{4.0f, 50, 0, 8.0f},
                          Case{12.5f, 6, 5461, 2.0f + 6.0f / 45.0f}, Case{5.0f, 49, 0, 2.0f + 6.0f * 44.0f / 45.0f}}) {
        MarkWorld w;
        EXPECT_EQ(w.spawn(c.dz, c.damage), 0);
        EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + kTilt), c.tilt) << c.dz;
        EXPECT_FLOAT_EQ(w.f(kObjectRecord + kSize), c.size) << c.damage;
        EXPECT_EQ(w.f(kObjectRecord + kLocal), 3.0f);
        EXPECT_EQ(w.f(kObjectRecord + kHeight), c.dz);
        EXPECT_EQ(w.u32(kObjectRecord + kSerial), 900u);
        EXPECT_EQ(kiln::read16(w.rdram, kHeadingOut), 0x2000u);
        // Strength 50 of 100: red 0.5 x 100 + 50, green 100, blue 127.
        EXPECT_EQ((std::vector<uint32_t>{kiln::read8(w.rdram, kObjectRecord + kColour),
                                         kiln::read8(w.rdram, kObjectRecord + kColour + 1),
                                         kiln::read8(w.rdram, kObjectRecord + kColour + 2)}),
                  (std::vector<uint32_t>{100, 100, 127}));
    }
}

TEST(HitMarks, NoDataRecordNoMarkAndAFullPoolAnswersMinusOne) {
    MarkWorld w;
    // Clearing the data pointer makes the spawn return before it asks the pool, hence no
    // allocation call.
    kiln::write32(w.rdram, kVehicle + 0x0C, 0);
    EXPECT_EQ(w.spawn(0.0f, 10), 0);
    EXPECT_EQ(w.alloc->call_count(), 0u);
    kiln::write32(w.rdram, kVehicle + 0x0C, kData);
    w.alloc->returns(0);
    EXPECT_EQ(w.spawn(0.0f, 10), -1);
}

TEST(HitMarks, TheLifeCountsTheExactStepThroughTheHookAndEndsWithItsVehicle) {
    MarkWorld w;
    w.spawn(0.0f, 10);
    w.set_f(testing::kFrameStepAt, 0.5f);
    {
        // The hook is in force just inside these braces; the update after them runs without it.
        testing::ScopedHostHook hook(HostHook::LoadFrameStep, exact_step);
        EXPECT_EQ(w.update(), 0u);
        EXPECT_EQ(w.f(kObjectRecord + kLife), 2.5f);
    }
    EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.f(kObjectRecord + kLife), 2.5f) << "without the hook the console's rounded step, 0";
    // The life is also 2.5 here, so this checks the equal case.
    w.set_f(testing::kFrameStepAt, 2.5f);
    EXPECT_EQ(w.update(), 1u) << "a life not above the step ends";
    MarkWorld reused;
    reused.spawn(0.0f, 10);
    // A new serial in the same record stands for a vehicle replaced by another object, while its
    // data pointer stays valid.
    kiln::write32(reused.rdram, kVehicle, 901);
    EXPECT_EQ(reused.update(), 1u);
    // The draw has to return at the serial check, before it builds any view list.
    auto& lists = reused.fake(0x800AD9A8, "model_build_view_lists");
    reused.call(class57_draw, {kObjectRecord});
    EXPECT_EQ(lists.call_count(), 0u);
}

TEST(HitMarks, TheDrawCoolsFromHotAndFades) {
    MarkWorld w;
    w.spawn(0.0f, 10);
    w.fake(0x800AD14C, "views_visible_mask").returns(2);
    auto& lists = w.fake(0x800AD9A8, "model_build_view_lists").records_stack_args(4);
    kiln::write32(w.rdram, kModelWord, 0x80500000);
    // Fade below 1 to alpha 90 x life; hot from 2, cooling with spans of 1 to the targets 255, 255, 255.
    w.points(kDrawConstants, {1.0f, 90.0f});
    // The first value is both the hot threshold and red's span, so life 3 is in the hot phase and
    // life 0.5 is outside it.
    w.points(0x80076F50, {1.0f, 2.0f, 255.0f});
    w.points(0x80076F60, {2.0f, 1.0f, 255.0f});
    w.points(0x80076F70, {2.0f, 1.0f, 255.0f});
    w.points(0x80076F80, {2.0f, 1.0f, 200.0f});
    struct Case {
        float life;
        uint32_t glow, colour;
    };
    // Life 3: one span into the hot phase: red 100 + 155 = 255, green 255, blue 255, glow 200, alpha 90.
    // Life 0.5: base colour, no glow, alpha 45.
    for (const Case& c : {Case{3.0f, 0xC8C8C8FF, 0xFFFFFF5A}, Case{0.5f, 0x000000FF, 0x64647F2D}}) {
        // Setting the life directly lets one spawned mark be drawn in both phases without running
        // updates.
        w.set_f(kObjectRecord + kLife, c.life);
        w.call(class57_draw, {kObjectRecord});
        const auto call = lists.calls().back();
        EXPECT_EQ(call.args[0], 0x80500000u);
        EXPECT_EQ(call.stack_args[1], 2u);
        EXPECT_EQ(call.stack_args[3], 4u);
        // This is the address of the command words in the draw's own stack frame, still readable
        // after the call.
        const uint32_t list = call.stack_args[2];
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 8; ++i) words.push_back(w.u32(list + 4 * i));
        EXPECT_EQ(words, (std::vector<uint32_t>{0xFC6164A0, 0xF3FCF2FD, 0xE200001C, 0xC8104A50, 0xFA000000, c.glow,
                                                0xFB000000, c.colour}))
            << c.life;
    }
}

}  // namespace
}  // namespace game
