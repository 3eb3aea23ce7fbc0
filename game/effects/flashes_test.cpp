/*
 * Checks the flash routines by creating effects through effect_spawn, moving the frame counter and
 * comparing what reaches the fakes for lights, tints and sprites. The world starts at frame 100,
 * so an effect's age is the frame minus 100 and t is that age over the descriptor's duration.
 * Expected numbers are worked out by hand from small descriptors written into emulated memory. The
 * last test changes the conversion bounds one routine at a time to prove which word each
 * conversion reads.
 */
#include "effects/flashes.hpp"

#include <gtest/gtest.h>

#include "effects/effect_spawn.hpp"
#include "effects/effects_test_world.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace flash_fx;
using testing::EffectsWorld;
using testing::pool_record;

// Addresses in emulated memory for the position, the descriptor, the two layer lists and the node
// block. They lie far enough apart that no test's data runs into another's, and clear of the
// result word at 0x80410000.
constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kD = 0x80401000;
constexpr uint32_t kKeyed = 0x80402000;
constexpr uint32_t kFade = 0x80403000;
constexpr uint32_t kBlock = 0x80500000;
constexpr uint8_t kAreaByte = 2;

// Fills in the image constants the flash routines read. They have to be set before any update
// runs: with an end time of 0, for instance, t >= end would hold at once and each effect would
// finish on its first update.
struct FlashWorld : EffectsWorld {
    FlashWorld() {
        points(kP, {10.0f, 20.0f, 30.0f});
        kiln::writef64(rdram, kLightEnd, 1.0);
        set_f(kLightFade, 0.5f);
        set_f(kLightOne, 1.0f);
        kiln::writef64(rdram, kEnvEnd, 1.0);
        kiln::writef64(rdram, kTintEnd, 1.0);
        set_f(kTintFade, 0.5f);
        set_f(kTintOne, 1.0f);
        set_f(kTintFactor, 400.0f);
        set_f(kReverseOne, 1.0f);
        set_f(kShrinkOne, 1.0f);
        // The conversions' 2^31 bounds, as the image holds them.
        for (uint32_t a : {kLayerAlphaBound[0], kLayerAlphaBound[1], kFadeTurnBound, kLightBound[0], kLightBound[1],
                           kLightBound[2], kTintBound})
            set_f(a, 2147483648.0f);
        // A bound of 2^31 lies far above any colour or turn used here, so conversions simply
        // truncate until a test lowers a bound.
        for (uint32_t i = 0; i < kEnvBoundCount; ++i) set_f(kEnvBound + 4 * i, 2147483648.0f);
        node_colour = &fake(kNodeColorApply, "node_color_apply");
    }
    // Writes the kind into the descriptor's first word, so the rest of the descriptor can be
    // filled in before or after by other means, but before the spawn if the spawn is to see it.
    // Returning record 0 relies on a fresh pool, whose free list starts there; a second spawn in
    // the same world would not be found this way. The scale is always 2.
    uint32_t spawn(uint32_t kind, uint32_t v = 0) {
        kiln::write32(rdram, kD, kind);
        call(effect_spawn, {kP, 0, kAreaByte, kiln::f32_bits(2.0f), kD, v});
        return pool_record(0);
    }
    kiln::testing::FakeFunction* node_colour;
};

TEST(PointLight, ItShinesAtFullColourUntilItsFadingPointThenFallsWithTime) {
    FlashWorld w;
    auto& light = w.fake(kLightAreaAddPoint, "light_area_add_point").records_stack_args(2);
    // The second word holds four bytes: 0xC8, 0x64, 0x32 and 0x09 are red 200, green 100, blue 50
    // and the last argument 9. The third word is the duration of 8 frames.
    w.descriptor(kD, {3, 0xC8643209, 8});
    const uint32_t r = w.spawn(3);
    struct Row {
        uint32_t frame, red, green, blue;
    };
    // Fading from t = 0.5: the colour times (1 - t) x 2.
    for (const Row& row :
         {Row{100, 200, 100, 50}, Row{104, 200, 100, 50}, Row{106, 100, 50, 25}, Row{107, 50, 25, 12}}) {
        // Frame 104 is t = 0.5, where the fade begins with a factor of 1 and so still shows full
        // colour. Frame 107 is t = 0.875 with a factor of 0.25, and blue 50 x 0.25 = 12.5 is
        // truncated to 12.
        w.set_frame(row.frame);
        EXPECT_EQ(w.run(class54_update, r), 0u);
        const auto c = light.calls().back();
        EXPECT_EQ(c.args, (std::array<uint32_t, 4>{kAreaByte, r + kX, row.red, row.green})) << row.frame;
        EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{row.blue, 9})) << row.frame;
    }
    // At age 8 of 8 the update reports the end and adds no light.
    w.set_frame(108);
    const size_t before = light.call_count();
    EXPECT_EQ(w.run(class54_update, r), 1u);
    EXPECT_EQ(light.call_count(), before);
}

TEST(EnvironmentFlash, ItStartsAtTheFlashValuesEndsAtTheLevelsAndNeverTurnsTheLights) {
    FlashWorld w;
    kiln::write32(w.rdram, kNodeTable, kBlock);
    // Flash and level values differ in every byte, so a byte that is copied cannot be mistaken for
    // one that is blended: byte 3 has 103 in the level and 194 in the flash.
    for (uint32_t i = 0; i < kEnvRecordSize; ++i) {
        kiln::write8(w.rdram, kBlock + kEnvBlock + i, static_cast<uint8_t>(100 + i));
        kiln::write8(w.rdram, kD + 0x4 + i, static_cast<uint8_t>(200 - 2 * i));
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // For area 2 the ambient colour lies at block + 4 + 64 + 0x18, which is block + 0x5C. The
        // level's values are 0, 10 and 20, the flash's are 250.
        kiln::write8(w.rdram, kBlock + 4 + 32 * kAreaByte + kAreaColour + i, static_cast<uint8_t>(10 * i));
        kiln::write8(w.rdram, kD + 0x19 + i, 250);
    }
    kiln::write32(w.rdram, kD + 0x1C, 4);
    std::vector<std::vector<uint32_t>> applied;
    w.fake(kEnvRecordApply, "env_record_apply").does([&](uint8_t* rd, RegisterContext* c) {
        std::vector<uint32_t> bytes;
        for (uint32_t i = 0; i < kEnvRecordSize; ++i) bytes.push_back(kiln::read8(rd, kiln::arg_u32(c, 0) + i));
        applied.push_back(bytes);
    });
    auto& ambient = w.fake(kLightAreaSetAmbient, "light_area_set_ambient");
    const uint32_t r = w.spawn(6);
    EXPECT_EQ(kiln::read8(w.rdram, r + kEnvArea), kAreaByte);
    // With a duration of 4 these frames are t = 0, the pure flash, and t = 0.5, halfway back to
    // the level.
    for (uint32_t frame : {100u, 102u}) {
        w.set_frame(frame);
        EXPECT_EQ(w.run(class45_update, r), 0u);
    }
    ASSERT_EQ(applied.size(), 2u);
    for (uint32_t i = 0; i < kEnvRecordSize; ++i) {
        const bool direction = (i >= 3 && i <= 5) || (i >= 9 && i <= 11);
        const int32_t level = 100 + static_cast<int32_t>(i);
        const int32_t flash = 200 - 2 * static_cast<int32_t>(i);
        EXPECT_EQ(applied[0][i], static_cast<uint32_t>(direction ? level : flash)) << i;
        // Halfway: flash + (level - flash) x 0.5, truncated.
        const auto half = static_cast<uint32_t>(static_cast<float>(flash) + static_cast<float>(level - flash) * 0.5f);
        EXPECT_EQ(applied[1][i], direction ? static_cast<uint32_t>(level) : half) << i;
    }
    EXPECT_EQ(ambient.calls()[0].args, (std::array<uint32_t, 4>{kAreaByte, 250, 250, 250}));
    // Halfway between 250 and the level's 0, 10 and 20.
    EXPECT_EQ(ambient.calls()[1].args, (std::array<uint32_t, 4>{kAreaByte, 125, 130, 135}));
    // On the last update the node's colours are applied once and the record fake is not called
    // again, so its count stays at 2.
    w.set_frame(104);
    EXPECT_EQ(w.run(class45_update, r), 1u);
    EXPECT_EQ(w.node_colour->call_count(), 1u);
    EXPECT_EQ(applied.size(), 2u);
}

TEST(ScreenTint, EveryViewIsTintedEachUpdateAndTheEndOnlyRestoresTheColours) {
    FlashWorld w;
    kiln::write8(w.rdram, 0x802194A5, 3);  // the view count
    auto& tint = w.fake(kFunc800998A8, "view_tint_set").records_stack_args(1);
    // The bytes 0x0A, 0x14 and 0x1E are the tint 10, 20, 30, and the effect lasts 8 frames.
    w.descriptor(kD, {7, 0x0A141E00, 8});
    const uint32_t r = w.spawn(7);
    struct Row {
        uint32_t frame, alpha;
    };
    // From t = 0.5 the alpha is (1 - t) x 400: 0.25 x 400 = 100, 0.125 x 400 = 50.
    for (const Row& row : {Row{102, 255}, Row{106, 100}, Row{107, 50}}) {
        w.set_frame(row.frame);
        const size_t before = tint.call_count();
        EXPECT_EQ(w.run(class46_update, r), 0u);
        // One call for each of the three views, so the calls from index before onward belong to
        // this frame, in view order.
        ASSERT_EQ(tint.call_count(), before + 3);
        for (uint32_t v = 0; v < 3; ++v) {
            EXPECT_EQ(tint.calls()[before + v].args, (std::array<uint32_t, 4>{v, 10, 20, 30}));
            EXPECT_EQ(tint.calls()[before + v].stack_args[0], row.alpha) << row.frame;
        }
    }
    const size_t before = tint.call_count();
    w.set_frame(108);
    EXPECT_EQ(w.run(class46_update, r), 1u);
    EXPECT_EQ(tint.call_count(), before);
    EXPECT_EQ(w.node_colour->call_count(), 1u);
}

TEST(LayeredSprites, TheReverseFlagRunsTheLayersFromTheEndAndFadeLayersFollowTheirTimes) {
    FlashWorld w;
    auto& layer = w.fake(kClass51DrawLayer, "class51_draw_layer").records_stack_args(2);
    // Duration 10, radius 5, then the fade list and the keyed list. The spawn's scale of 2 makes
    // the drawn size 10.
    w.descriptor(kD, {4, 10, kiln::f32_bits(5.0f), kFade, kKeyed});
    w.points(kKeyed, {0.0f, 0.5f, 1.0f});
    // A negative start time ends the list after one layer; the fade list below is closed in the
    // same way.
    w.set_f(kKeyed + kKeyedLayerSize, -1.0f);
    // One fade layer: grows to 0.2, full to 0.6, shrinks to 1.0, turning 0x1000 by t = 1.
    w.points(kFade, {0.0f, 0.2f, 0.6f, 1.0f});
    kiln::write16(w.rdram, kFade + 0x10, 0x1000);
    w.set_f(kFade + kFadeLayerSize, -1.0f);
    // The last spawn argument sets the reverse flag.
    const uint32_t r = w.spawn(4, 1);
    w.set_frame(102);  // t = 0.2, reversed 0.8
    w.call(class51_draw, {r});
    ASSERT_EQ(layer.call_count(), 1u);
    EXPECT_EQ(layer.calls()[0].args[1], kiln::f32_bits(0.8f));
    EXPECT_EQ(layer.calls()[0].args[2], kiln::f32_bits(10.0f));  // radius x scale
    // At 0.8 the fade layer has shrunk halfway: 10 x (1 - 0.2 / 0.4).
    const auto drawn = w.textured->calls().back();
    EXPECT_EQ(drawn.args[2], kiln::f32_bits(5.0f));
    // The first four arguments travel in registers, so stack_args[1] is the sixth, the turn. 4096
    // x 0.8 = 3276.8 is truncated to 3276, which is 0xCCC.
    EXPECT_EQ(drawn.stack_args[1], 0xCCCu);  // 0x1000 x 0.8
    // The radius unscaled decides visibility.
    EXPECT_EQ(w.mask->calls().back().args[2], kiln::f32_bits(5.0f));
}

TEST(LayeredSprites, AKeyedLayerIsDrawnWithinItsTimesBothEndsIncluded) {
    FlashWorld w;
    // Three key times followed by the three sizes at those keys. With a size argument of 4, t =
    // 0.625 lies halfway between sizes 3 and 2, which gives 2.5 x 4 = 10, and halfway between
    // alphas 200 and 100, which gives 150.
    w.points(kKeyed, {0.25f, 0.5f, 0.75f, 1.0f, 3.0f, 2.0f});
    // Alphas 0, 200, 100; environment colour (1, 2, 3), primitive (4, 5, 6).
    for (uint32_t i = 0; i < 9; ++i)
        kiln::write8(w.rdram, kKeyed + 0x18 + i,
                     static_cast<uint8_t>(i == 0   ? 0
                                          : i == 1 ? 200
                                          : i == 2 ? 100
                                                   : i - 2));
    struct Row {
        float t;
        bool drawn;
        float width;
        uint32_t alpha;
    };
    // The outer keys 0.25 and 0.75 are drawn, the first even though its alpha is 0; just outside
    // them nothing is.
    for (const Row& row : {Row{0.2f, false, 0, 0}, Row{0.25f, true, 4.0f, 0}, Row{0.375f, true, 8.0f, 100},
                           Row{0.625f, true, 10.0f, 150}, Row{0.75f, true, 8.0f, 100}, Row{0.8f, false, 0, 0}}) {
        const size_t before = w.textured->call_count();
        w.call(class51_draw_layer, {kKeyed, kiln::f32_bits(row.t), kiln::f32_bits(4.0f), kP, 0, 7});
        ASSERT_EQ(w.textured->call_count(), before + (row.drawn ? 1 : 0)) << row.t;
        if (!row.drawn) continue;
        const auto c = w.textured->calls()[before];
        EXPECT_EQ(c.args[2], kiln::f32_bits(row.width)) << row.t;
        EXPECT_EQ(c.stack_args[4], 7u);
        // The command list lives in the routine's stack frame. It can still be read after the
        // return because nothing has run since that could overwrite that memory.
        const uint32_t list = c.stack_args[5];
        EXPECT_EQ(w.u32(list + 4), 0x04050600u | row.alpha) << row.t;
        EXPECT_EQ(w.u32(list + 12), 0x01020300u);
    }
}

// Bounds other than the image's 2^31 show where each conversion reads its own: a value v at or above its
// bound B converts as v - B with bit 31 set.
TEST(EffectFlashes, EachConversionReadsItsOwnBoundFromTheImage) {
    {
        // Each block builds its own world, so lowered bounds do not carry over into the next one.
        FlashWorld w;
        auto& light = w.fake(kLightAreaAddPoint, "light_area_add_point").records_stack_args(2);
        w.descriptor(kD, {3, 0xC8643209, 8});
        const uint32_t r = w.spawn(3);
        w.set_f(kLightBound[0], 16.0f);
        w.set_f(kLightBound[1], 8.0f);
        w.set_f(kLightBound[2], 4.0f);
        w.set_frame(106);  // the colour (100, 50, 25)
        w.run(class54_update, r);
        // Colours are masked to a byte, which drops bit 31 and leaves only the subtraction: 100 -
        // 16 = 84.
        EXPECT_EQ(light.calls().back().args[2], 100u - 16);
        EXPECT_EQ(light.calls().back().args[3], 50u - 8);
        EXPECT_EQ(light.calls().back().stack_args[0], 25u - 4);
    }
    {
        FlashWorld w;
        kiln::write8(w.rdram, 0x802194A5, 1);
        auto& tint = w.fake(kFunc800998A8, "view_tint_set").records_stack_args(1);
        w.descriptor(kD, {7, 0x0A141E00, 8});
        const uint32_t r = w.spawn(7);
        w.set_f(kTintBound, 30.0f);
        w.set_frame(106);  // alpha 100
        w.run(class46_update, r);
        EXPECT_EQ(tint.calls().back().stack_args[0], 100u - 30);
    }
    {
        FlashWorld w;
        kiln::write32(w.rdram, kNodeTable, kBlock);
        // Flash and level values of 100 everywhere, so every interpolated byte is 100 before its conversion.
        for (uint32_t i = 0; i < kEnvRecordSize; ++i) {
            kiln::write8(w.rdram, kBlock + kEnvBlock + i, 100);
            kiln::write8(w.rdram, kD + 0x4 + i, 100);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            kiln::write8(w.rdram, kBlock + 4 + 32 * kAreaByte + kAreaColour + i, 100);
            kiln::write8(w.rdram, kD + 0x19 + i, 100);
        }
        kiln::write32(w.rdram, kD + 0x1C, 4);
        // Bounds 1 to 12 differ from one another, so each result names the word its conversion
        // used: 100 - 1 = 99 for the first, 100 - 12 = 88 for the last.
        for (uint32_t i = 0; i < kEnvBoundCount; ++i) w.set_f(kEnvBound + 4 * i, static_cast<float>(1 + i));
        std::vector<uint32_t> applied;
        w.fake(kEnvRecordApply, "env_record_apply").does([&](uint8_t* rd, RegisterContext* c) {
            for (uint32_t i = 0; i < kEnvRecordSize; ++i) applied.push_back(kiln::read8(rd, kiln::arg_u32(c, 0) + i));
        });
        auto& ambient = w.fake(kLightAreaSetAmbient, "light_area_set_ambient");
        const uint32_t r = w.spawn(6);
        w.set_frame(102);
        w.run(class45_update, r);
        // The colour bytes 0-2, 6-8 and 12-14 of the record take bounds 1 to 9 in turn; the directions
        // are copied; the area's three colours take bounds 10 to 12.
        const std::vector<uint32_t> expected = {99, 98, 97, 100, 100, 100, 96, 95, 94, 100, 100, 100, 93, 92, 91};
        EXPECT_EQ(applied, expected);
        EXPECT_EQ(ambient.calls().back().args, (std::array<uint32_t, 4>{kAreaByte, 90, 89, 88}));
    }
    {
        FlashWorld w;
        w.points(kKeyed, {0.25f, 0.5f, 0.75f, 1.0f, 3.0f, 2.0f});
        kiln::write8(w.rdram, kKeyed + 0x18, 0);
        kiln::write8(w.rdram, kKeyed + 0x19, 200);
        kiln::write8(w.rdram, kKeyed + 0x1A, 100);
        w.set_f(kLayerAlphaBound[0], 50.0f);
        w.set_f(kLayerAlphaBound[1], 40.0f);
        // Before the middle key alpha 100 meets bound 40; after it alpha 150 meets bound 50.
        for (auto [t, alpha] : {std::pair{0.375f, 60u}, std::pair{0.625f, 100u}}) {
            w.call(class51_draw_layer, {kKeyed, kiln::f32_bits(t), kiln::f32_bits(4.0f), kP, 0, 7});
            EXPECT_EQ(w.u32(w.textured->calls().back().stack_args[5] + 4) & 0xFF, alpha) << t;
        }
    }
    {
        FlashWorld w;
        w.descriptor(kD, {4, 10, kiln::f32_bits(5.0f), kFade, kKeyed});
        // An empty keyed list, so class51_draw goes straight to the fade layers and makes no call
        // to class51_draw_layer.
        w.set_f(kKeyed, -1.0f);
        w.points(kFade, {0.0f, 0.2f, 0.6f, 1.0f});
        kiln::write16(w.rdram, kFade + 0x10, 0x1000);
        w.set_f(kFade + kFadeLayerSize, -1.0f);
        w.set_f(kFadeTurnBound, 256.0f);
        const uint32_t r = w.spawn(4, 0);
        w.set_frame(108);  // t = 0.8: the turn 0xCCC
        w.call(class51_draw, {r});
        // The turn is not masked to a byte, so this is the one case where bit 31 itself can be
        // seen: 3276.8 - 256 is truncated to 0xBCC below it.
        EXPECT_EQ(w.textured->calls().back().stack_args[1], 0x80000000u | (0xCCCu - 0x100));
    }
}

}  // namespace
}  // namespace game
