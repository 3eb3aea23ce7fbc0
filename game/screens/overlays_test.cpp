#include "screens/overlays.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace overlay;

constexpr uint32_t kScript = 0x80470000;
constexpr uint32_t kFrameStep = 0x80219488;
constexpr float kScale = 0.75f;       // invented initial scale of the image's constants
constexpr float kTimerStart = 0.25f;  // invented initial frame timer

// Overlay scripts started by the real script start and run by the real interpreter, with the font,
// stream and music routines recording.
struct OverlayWorld : testing::GameWorld {
    kiln::testing::FakeFunction& font_load = fake(0x80096810, "font_load");
    kiln::testing::FakeFunction& stream_load = fake(0x8007BCF0, "asset_stream_load");
    kiln::testing::FakeFunction& music = fake(0x80097D14, "music_play");

    OverlayWorld() {
        kiln::writef32(rdram, kFrameStep, 1.0f);
        kiln::writef32(rdram, kInitialScale, kScale);
        kiln::writef32(rdram, kInitialFrameTimer, kTimerStart);
        kiln::write8(rdram, kListHead, kEnd);
    }
    // Plants a script and starts it in the first free slot; returns that slot.
    ScriptSlot start(const std::vector<uint8_t>& bytes, uint32_t at = kScript) {
        for (size_t i = 0; i < bytes.size(); ++i) kiln::write8(rdram, at + static_cast<uint32_t>(i), bytes[i]);
        uint32_t n = 0;
        while (script_slot(rdram, n).cursor() != 0) ++n;
        call(script_start, {at});
        return script_slot(rdram, n);
    }
    void run(const ScriptSlot& slot) { call(script_run_overlay, {slot.addr}); }
    std::vector<uint8_t> draw_order() {
        std::vector<uint8_t> out;
        for (uint8_t i = kiln::read8(rdram, kListHead); i != kEnd && out.size() <= kRecordCount;
             i = overlay_record(rdram, i).next()) {
            out.push_back(i);
        }
        return out;
    }
};

TEST(OverlayScript, TheTypeCommandTakesAFreshVisibleRecordAtTheFrontOfTheList) {
    OverlayWorld w;
    overlay_record(w.rdram, 0).set_flags(kInUse);
    OverlayRecord r = overlay_record(w.rdram, 1);
    r.set_target_colour(0, 0x12);
    r.set_x(99);
    const ScriptSlot slot = w.start({8, 52, 1, 0, 50, 0});
    EXPECT_EQ(slot.type(), 52);
    EXPECT_EQ(slot.thing(), r.addr);
    EXPECT_EQ(r.flags(), kInUse | kVisible);
    EXPECT_EQ(r.font(), 1);
    EXPECT_EQ(r.frame(), 0xFFFF);
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.source(), 0u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(r.colour(c), 0xFF);
    EXPECT_EQ(r.target_colour(0), 0x12) << "the target colour is left as it was";
    EXPECT_EQ(r.scale_x(), kScale);
    EXPECT_EQ(r.scale_y(), kScale);
    EXPECT_EQ(r.slot_index(), 0);
    EXPECT_EQ(r.priority(), 0);
    EXPECT_EQ(w.draw_order(), (std::vector<uint8_t>{1}));
}

TEST(OverlayScript, AGlideCarriesItsFractionsAndSnapsToTheTargetWhenTheTimeRunsOut) {
    OverlayWorld w;
    // Position (0, 0), glide to (10, 0) over 4 frames, wait 20.
    const ScriptSlot slot = w.start({8, 50, 22, 0, 0, 0, 0, 23, 0, 10, 0, 0, 0, 4, 1, 0, 20, 0});
    const OverlayRecord r{{w.rdram, slot.thing()}};
    std::vector<int16_t> xs = {r.x()};
    for (int i = 0; i < 4; ++i) {
        w.run(slot);
        xs.push_back(r.x());
    }
    // 10 x 1/4 = 2.5; 0.5 + 8 x 1/3 = 3.17; 0.17 + 5 x 1/2 = 2.67; then the snap.
    EXPECT_EQ(xs, (std::vector<int16_t>{2, 5, 7, 10, 10}));
    EXPECT_EQ(r.glide_time(), 0.0f);
}

TEST(OverlayScript, AnAlphaOnlyFadeTakesRedGreenAndBlueTowardsTheHeldTarget) {
    OverlayWorld w;
    // Colour (100, 100, 100, 0) as current and target, then alpha to 200 over 3 frames, wait 9.
    const ScriptSlot slot = w.start({8, 53, 25, 100, 100, 100, 0, 27, 200, 0, 3, 1, 0, 9, 0});
    const OverlayRecord r{{w.rdram, slot.thing()}};
    // Frame 1 ran in the start: alpha 200 x 1/3 = 66.67, so 66 and 0.67 carried.
    EXPECT_EQ(r.colour(3), 66);
    r.set_target_colour(0, 200);  // a red target the record holds from elsewhere
    w.run(slot);
    // Frame 2, f = 1/2: red 100 + 100 x 1/2 = 150; alpha 66 + trunc(0.67 + 134 x 1/2) = 133.
    EXPECT_EQ(r.colour(0), 150);
    EXPECT_EQ(r.colour(1), 100);
    EXPECT_EQ(r.colour(3), 133);
    w.run(slot);
    EXPECT_EQ(r.colour(0), 200);
    EXPECT_EQ(r.colour(3), 200);
    EXPECT_EQ(r.fade_time(), 0.0f);
}

TEST(OverlayScript, TheEndCommandFreesTheSlotWithoutALastAnimation) {
    OverlayWorld w;
    const ScriptSlot slot = w.start({8, 50, 23, 0, 10, 0, 0, 0, 4, 0});
    EXPECT_EQ(slot.cursor(), 0u);
    const OverlayRecord r = overlay_record(w.rdram, 0);
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.glide_time(), 4.0f);
    EXPECT_EQ(r.flags() & kInUse, kInUse) << "the record stays until the next load";
}

TEST(OverlayScript, FrameSteppingStartsAtTheImageTimerAndAdvancesByPeriods) {
    OverlayWorld w;
    // Frame 0, period 2 (S = 20 / K7 with K7 = 10), wait 30.
    kiln::writef32(w.rdram, seq::kScaleScalar, 10.0f);
    const ScriptSlot slot = w.start({8, 51, 34, 0, 0, 35, 0, 20, 1, 0, 30, 0});
    const OverlayRecord r{{w.rdram, slot.thing()}};
    // Start: timer 0.25 - 1 <= 0, so +2 = 1.25 and frame 1.
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.frame_timer(), 1.25f);
    w.run(slot);  // 0.25
    EXPECT_EQ(r.frame(), 1);
    w.run(slot);  // -0.75 + 2 = 1.25
    EXPECT_EQ(r.frame(), 2);
}

TEST(OverlayAnimate, APeriodOfZeroOrLessOrTooSmallToCountStepsOneFramePerCall) {
    // 1e-10 added to the timer's -0.5 leaves it -0.5.
    for (float period : {0.0f, -3.0f, 1e-10f}) {
        OverlayWorld w;
        const OverlayRecord r = overlay_record(w.rdram, 0);
        r.set_frame(5);
        r.set_frame_timer(0.5f);
        r.set_period(period);
        w.call(overlay_animate, {r.addr});
        EXPECT_EQ(r.frame(), 6) << period;
        w.call(overlay_animate, {r.addr});
        EXPECT_EQ(r.frame(), 6) << "a timer that is not positive stops the stepping";
    }
}

TEST(OverlayScript, ASeventeenthOverlayRunsItsScriptWithoutARecord) {
    OverlayWorld w;
    for (uint32_t k = 0; k < kRecordCount; ++k) {
        overlay_record(w.rdram, k).set_flags(kInUse | 0x0100);
        overlay_record(w.rdram, k).set_x(7);
    }
    const ScriptSlot slot = w.start({8, 50, 22, 0, 40, 0, 40, 29, 1, 0, 5, 0});
    EXPECT_EQ(slot.thing(), 0u);
    EXPECT_NE(slot.cursor(), 0u) << "the script goes on";
    for (uint32_t k = 0; k < kRecordCount; ++k) {
        EXPECT_EQ(overlay_record(w.rdram, k).x(), 7);
        EXPECT_EQ(overlay_record(w.rdram, k).flags(), kInUse | 0x0100);
    }
    for (int i = 0; i < 6; ++i) w.run(slot);
    EXPECT_EQ(slot.cursor(), 0u);
}

TEST(OverlayScript, TheTypeCommandPreloadsTheFontsAndImagesTheScriptNames) {
    OverlayWorld w;
    constexpr uint32_t kImage1 = 0x80480000;
    kiln::write32(w.rdram, kImageDescriptors + 4, kImage1);
    kiln::write32(w.rdram, kImage1 + kDescriptorStream, 1);
    const uint32_t font2 = kFontDescriptors + 2 * kFontDescriptorSize;
    kiln::write32(w.rdram, font2 + kDescriptorStream, 1);
    const uint32_t font3 = kFontDescriptors + 3 * kFontDescriptorSize;
    kiln::write32(w.rdram, font3 + kDescriptorLoaded, 1);  // loaded already
    // Font 2, image 1, font 3, font 0, font 9 (no such font); a wait keeps the script going.
    const ScriptSlot slot = w.start({8, 52, 1, 0, 3, 28, 2, 31, 1, 28, 3, 28, 0, 28, 9, 0});
    EXPECT_EQ(slot.cursor(), kScript + 5) << "the preload leaves the cursor to the loop, which stops after the wait";
    ASSERT_EQ(w.stream_load.call_count(), 2u);
    EXPECT_EQ(w.stream_load.calls()[0].args[0], font2) << "the stream comes before font 2's load";
    EXPECT_EQ(w.stream_load.calls()[1].args[0], kImage1);
    ASSERT_EQ(w.font_load.call_count(), 2u);
    const auto a = w.font_load.calls()[0].args;
    EXPECT_EQ(a, (std::array<uint32_t, 4>{0xB0472DA0, 0xB0472F8C, font2, 2}));
    const auto b = w.font_load.calls()[1].args;
    EXPECT_EQ(b, (std::array<uint32_t, 4>{0xB04729C0, 0xB0472BAC, kFontDescriptors, 0}));
}

TEST(OverlayScript, AnImageWhoseDescriptorIsNotInRdramLoadsNothing) {
    OverlayWorld w;
    // Image 7's table word is 0 and image 8's points past the window, as numbers past the game's table
    // may give.
    kiln::write32(w.rdram, kImageDescriptors + 4 * 8, 0xA0000000);
    const ScriptSlot slot = w.start({8, 52, 31, 7, 31, 8, 1, 0, 3, 0});
    EXPECT_EQ(w.stream_load.call_count(), 0u);
    EXPECT_EQ(OverlayRecord({w.rdram, slot.thing()}).source(), 0xA0000000u);
}

TEST(OverlaySetPriority, KeepsTheListAscendingWithNewcomersBeforeEqualPriorities) {
    OverlayWorld w;
    const auto set = [&](uint32_t k, uint32_t q) {
        w.call(overlay_set_priority, {overlay_record(w.rdram, k).addr, q});
    };
    set(0, 5);
    set(1, 2);
    set(2, 5);
    set(3, 0);
    EXPECT_EQ(w.draw_order(), (std::vector<uint8_t>{3, 1, 2, 0}));
    set(0, 5);  // re-prioritised at the same value: in front of record 2 now
    EXPECT_EQ(w.draw_order(), (std::vector<uint8_t>{3, 1, 0, 2}));
    set(3, 9);  // the head moves to the end
    EXPECT_EQ(w.draw_order(), (std::vector<uint8_t>{1, 0, 2, 3}));
}

TEST(OverlayScript, MusicFadesInOnlyTheFirstTime) {
    OverlayWorld w;
    kiln::write8(w.rdram, sequence::kMusicStarted, 0);
    w.start({8, 50, 47, 4, 47, 6, 1, 0, 5, 0});
    ASSERT_EQ(w.music.call_count(), 2u);
    EXPECT_EQ(w.music.calls()[0].args[0], 4u);
    EXPECT_EQ(w.music.calls()[0].args[1], 1u);
    EXPECT_EQ(w.music.calls()[1].args[0], 6u);
    EXPECT_EQ(w.music.calls()[1].args[1], 20u);
}

}  // namespace
}  // namespace game
