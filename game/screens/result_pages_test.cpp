// The result pages' set-ups and ways out, and their counting steps and bar.
#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"
#include "screens/result_stats.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using testing::MatchWorld;
using El = testing::ScreenWorld::El;
using Words = std::vector<uint32_t>;
using namespace results;

struct Results : ::testing::Test {
    Results() {
        // The pages hand the password's inputs to the encoding, which the progress codes' tests check.
        w.stand_in("progress_code_encode");
        w.plant_printf_tables();
        kiln::testing::plant_string(w.rdram, 0x800740E0, "%d:%02d");
        kiln::testing::plant_string(w.rdram, 0x800740EC, "%d:%02d:%02d");
        // Conversion bounds of 2^31 and rates of 1 unit per step.
        for (uint32_t at = 0x800740FC; at <= 0x8007412C; at += 4) kiln::writef32(w.rdram, at, 2147483648.0f);
        // These four words overwrite part of what the loop just wrote to thirteen, so they must
        // come second.
        for (uint32_t at : {0x800740FCu, 0x80074104u, 0x80074120u, 0x80074128u}) kiln::writef32(w.rdram, at, 10.0f);
        // At a step of 1 one call advances a counter by its full rate.
        kiln::writef32(w.rdram, ui::kStep, 1.0f);
        screen = w.screen(w.list({{1}}));
    }
    std::string text(uint32_t at) const { return kiln::testing::read_string(w.rdram, at); }
    MatchWorld w;
    uint32_t screen;
};

TEST_F(Results, BarStepsFollowTheLargerValue) {
    struct Case {
        int16_t h;
        uint16_t x, y;
    };
    // The cases sit on both sides of the limits 500, 750 and 1000, where a wrong comparison would
    // show.
    for (const Case c : {Case{500, 25, 20}, Case{501, 25, 13}, Case{750, 25, 13}, Case{751, 12, 20}, Case{1000, 12, 20},
                         Case{1001, 12, 13}}) {
        EXPECT_EQ(w.call(result_bar_steps, {static_cast<uint32_t>(c.h)}), c.y) << c.h;
        EXPECT_EQ(kiln::read16(w.rdram, kStepX), c.x) << c.h;
        EXPECT_EQ(kiln::read16(w.rdram, kStepY), c.y) << c.h;
    }
}

TEST_F(Results, TheWonMissionPageIsPatchedSavedAndSetUp) {
    // The counts leave room for the furthest patch: e + 0xB8 lies in element 11 of 16 and f + 0x80
    // in element 8 of 10.
    const uint32_t e = w.plant_screen(0x80120660, 16);
    const uint32_t f = w.plant_screen(0x80121030, 10);
    // The current step is 4, so the save has to carry 5.
    kiln::write32(w.rdram, 0x803A8310, 4);
    // In order: A from 100 to 300, targets 7 and 9, the first time, the counted time, then
    // reference 400, span 150 and top 600.
    w.call(result_mission_won_1p, {100, 300, 7, 9, 3600, 108000, 400, 150, 600});
    EXPECT_EQ(w.u32(e + 0x98), 0x801201A8u);
    EXPECT_EQ(w.u32(e + 0xB8), 0x8012019Cu);
    EXPECT_EQ(kiln::read16(w.rdram, e + 0xA2), 185);
    EXPECT_EQ(w.u32(e + 0x68), 0x8012012Cu);
    EXPECT_EQ(kiln::read8(w.rdram, e + 0x90), 4);
    EXPECT_EQ(kiln::read16(w.rdram, e + 0x82), 35);
    EXPECT_EQ(kiln::read8(w.rdram, f + 0x70), 4);
    EXPECT_EQ(kiln::read8(w.rdram, f + 0x80), 5);
    EXPECT_EQ(kiln::read8(w.rdram, kSuccess), 1);
    EXPECT_EQ(w.stand_in("progress_code_encode").calls().back().args, (std::array<uint32_t, 4>{5, 300, 0, 600}))
        << "the next step, the score and the bar's top";
    EXPECT_EQ(w.u32(kCountA), 100u);
    EXPECT_EQ(w.u32(kTargetA), 300u);
    EXPECT_EQ(kiln::read16(w.rdram, kTargetB), 7);
    EXPECT_EQ(kiln::read16(w.rdram, kTargetC), 9);
    // 3600 thirtieths of a second are 120 seconds.
    EXPECT_EQ(text(kFirstTime), "2:00");
    EXPECT_EQ(text(kTimeTexts), "1:00:00") << "exactly an hour takes the three-field format";
    EXPECT_EQ(w.u32(kTimeRate), 900u) << "108000 / 120";
    EXPECT_EQ(kiln::read16(w.rdram, kBarTop), 600);
    EXPECT_EQ(kiln::read16(w.rdram, kStepX), 25) << "the steps of the larger of reference and top";
    // Only four characters are compared, since the heading is written without an end.
    EXPECT_EQ(text(0x80120184).substr(0, 4), "Your");
    EXPECT_EQ(w.opened(), (Words{0x80120660, 0x80121030}));
}

TEST_F(Results, LostAndTwoPlayerPagesTakeTheirOwnPlaces) {
    const uint32_t e = w.plant_screen(0x80120760, 16);
    // The second list is longer than for one player, as its patches lie 0x30 further on and reach
    // f + 0xB0.
    const uint32_t f = w.plant_screen(0x801211C0, 14);
    // Level 16 selects the last-level values for kind and position.
    kiln::write32(w.rdram, 0x8021949C, 16);
    w.call(result_mission_won_2p, {1, 2, 3, 4, 5, 6, 7, 8, 90, 11999, 0, 0, 50});
    // For two players this offset holds the title, 0x98 + 0x20, where the one-player list has the
    // continue text.
    EXPECT_EQ(w.u32(e + 0xB8), 0x801201A8u);
    EXPECT_EQ(kiln::read8(w.rdram, e + 0xB0), 1) << "the last level";
    EXPECT_EQ(kiln::read16(w.rdram, e + 0xA2), 175);
    EXPECT_EQ(kiln::read8(w.rdram, f + 0xA0), 4);
    EXPECT_EQ(w.u32(kTimeRate), 100u) << "below 12000 the rate is 100";
    EXPECT_EQ(w.u32(kTargetA + 4), 4u);
    EXPECT_EQ(kiln::read16(w.rdram, kTargetB + 2), 6);
    EXPECT_EQ(kiln::read16(w.rdram, kTargetC + 2), 8);
    EXPECT_EQ(w.stand_in("progress_code_encode").calls().back().args[2], 4u) << "player 1's score is the second total";
    // The lost page is set up over the won one, so the checks below also prove that the title, the
    // kind and kSuccess are replaced.
    w.call(result_mission_lost_2p, {1, 2, 3, 4, 5, 6, 7, 8, 90, 11999});
    EXPECT_EQ(w.u32(e + 0xB8), 0x801201BCu);
    EXPECT_EQ(kiln::read8(w.rdram, f + 0xB0), 1);
    EXPECT_EQ(kiln::read8(w.rdram, kSuccess), 0);
}

TEST_F(Results, EachVersusPlayerGetsThePageOfTheirCount) {
    w.players(2);
    // The match's own count is planted beside the menu setting, because the marked lines follow
    // this byte.
    kiln::write8(w.rdram, 0x802194A4, 2);
    const uint32_t heading = w.plant_screen(0x80120940, 6);
    // Elements 2 and 3 get kind 6; the search has to pass elements 0 and 1 to reach player 0's
    // line.
    kiln::write8(w.rdram, heading + 32, 6);
    kiln::write8(w.rdram, heading + 48, 6);
    // Tank records are 592 bytes apart, so this marks tank 1 as the winner.
    kiln::write32(w.rdram, 0x80235F00 + 592 + 0x74, 1);
    const uint32_t page = w.plant_screen(0x80121430, 12);
    w.call(result_page_setup_versus, {0, 1, 2, 3, 4, 5, 6});
    {
        // Seven argument words take 0x1C bytes, hence a frame of 0x20.
        kiln::StackFrame frame(w.ctx, 0x20);
        kiln::call(w.rdram, w.ctx, result_page_setup_versus, {1, 10, 20, 30, 40, 1800, 3600});
    }
    EXPECT_EQ(w.u32(heading + 32 + 8), 0x80120134u) << "player 0 did not win";
    EXPECT_EQ(w.u32(heading + 48 + 8), 0x8012012Cu);
    // The heading appears once, before player 0's page; player 1's call adds only its own page.
    EXPECT_EQ(w.opened(), (Words{0x80120940, 0x80121360, 0x80121430}));
    // Player 1's record at 0x80120528 + 8 holds the address of counter A at 0x803A65E0 + 4.
    EXPECT_EQ(w.u32(0x80120530), 0x803A65E4u);
    EXPECT_EQ(w.u32(page + 0x78), 0x80120530u);
    EXPECT_EQ(w.u32(page + 0xA8), kTimeTexts + 10);
    EXPECT_EQ(kiln::read16(w.rdram, 0x80121430 + 0x14), 1);
    EXPECT_EQ(kiln::read16(w.rdram, kTargetC + 2), 40);
    EXPECT_EQ(text(kTimeTexts + 10), "2:00");
}

TEST_F(Results, TheWonAndLostLinesCountTheMatchsPlayersNotTheMenuSetting) {
    // The menu's setting says two players; the match that ran had one, so only one line is marked.
    w.players(2);
    // The menu setting still selects the heading for two, 0x80120940, but one line is all that may
    // be written.
    kiln::write8(w.rdram, 0x802194A4, 1);
    const uint32_t heading = w.plant_screen(0x80120940, 6);
    kiln::write8(w.rdram, heading + 32, 6);
    kiln::write8(w.rdram, heading + 48, 6);
    w.call(result_page_setup_versus, {0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(w.u32(heading + 32 + 8), 0x80120134u) << "player 0's line is marked";
    EXPECT_EQ(w.u32(heading + 48 + 8), 0u) << "a second line was marked for a one-player match";
}

TEST_F(Results, TheWaysOutOfAMissionPage) {
    w.players(1);
    w.game_type(9);
    // No screen is planted: the exits read the title from this fixed address and not through a
    // list pointer.
    kiln::write32(w.rdram, 0x8012062C + 8, 0x801201A8);
    auto& update = w.fake(0x8009C31C, "mission_state_update");
    // A nonzero first word makes the Pak request end in 3.
    const uint32_t step = w.words({1});
    w.stand_in("current_step_entry").returns(step);
    w.call(mission_save_prompt);
    EXPECT_EQ(update.call_count(), 1u);
    EXPECT_EQ(w.f("pak_request").calls().back().args, (std::array<uint32_t, 4>{2, 1, 3, 0}));
    // A zero here would turn the request into one with 7, but the last level set next suppresses
    // it altogether.
    kiln::write32(w.rdram, step, 0);
    kiln::write32(w.rdram, 0x8021949C, 16);
    w.call(mission_save_prompt);
    EXPECT_EQ(update.call_count(), 2u);
    EXPECT_EQ(w.f("pak_request").call_count(), 1u) << "no save on the last level";
    kiln::write32(w.rdram, 0x8012062C + 8, 0x801201BC);
    w.call(mission_save_prompt);
    EXPECT_EQ(kiln::read8(w.rdram, 0x802195B9), 1) << "a lost page plays the match again";
    EXPECT_EQ(w.u32(0x802195D4), 0xFFFFFFFFu);
    EXPECT_EQ(w.u32(0x802195C8), 3u);
    // The continue text has not been planted yet, so this call takes the plain exit.
    w.call(mission_result_leave);
    EXPECT_EQ(w.u32(0x802195D8), 0u);
    EXPECT_EQ(w.u32(0x802195C8), 2u);
    kiln::write32(w.rdram, 0x8012064C + 8, 0x8012019C);
    w.call(mission_result_leave);
    EXPECT_EQ(update.call_count(), 3u);
}

TEST_F(Results, CountersArriveWithOneTickEvenFromTheStart) {
    // Start and target are equal, so the first call must already report arrival and play its
    // sound.
    kiln::write32(w.rdram, kCountA, 5);
    kiln::write32(w.rdram, kTargetA, 5);
    EXPECT_EQ(w.call(result_count_a, {screen}), 1u);
    EXPECT_EQ(w.f("sfx_play").calls().back().args[0], 45u);
    EXPECT_EQ(w.call(result_count_a_done, {screen}), 1u);
    kiln::write32(w.rdram, kCountA + 4, 0);
    kiln::write32(w.rdram, kTargetA + 4, 25);
    // The counter needs three calls for 25, and both_done stays 0 in between although player 0 has
    // arrived.
    EXPECT_EQ(w.call(result_count_a_p1, {screen}), 0u);
    EXPECT_EQ(w.call(result_count_a_p1, {screen}), 0u);
    EXPECT_EQ(w.call(result_count_a_both_done, {screen}), 0u);
    EXPECT_EQ(w.call(result_count_a_p1, {screen}), 1u);
    EXPECT_EQ(w.u32(kCountA + 4), 25u) << "clamped at the target";
    EXPECT_EQ(w.call(result_count_a_both_done, {screen}), 1u);
    // One sound for each player's arrival, none for the calls in between.
    EXPECT_EQ(w.f("sfx_play").call_count(), 2u);
}

TEST_F(Results, TheMinimumStepHookKeepsHalfwordCountersMoving) {
    kiln::writef32(w.rdram, ui::kStep, 0.25f);
    kiln::write16(w.rdram, kTargetB, 3);
    EXPECT_EQ(w.call(result_count_b, {screen}), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, kCountB), 0) << "without the host, a quarter step is no step";
    kiln::testing::FakeFunctions hooks;
    // The hook sees the computed step in r3 and raises only a zero to 1, so larger steps pass
    // unchanged.
    auto& minimum = hooks.add_unregistered(0, "ensure_minimum_step").does([](uint8_t*, RegisterContext* c) {
        if (c->r3 == 0) c->r3 = 1;
    });
    testing::ScopedHostHook slot(HostHook::EnsureMinimumStep, minimum.function());
    EXPECT_EQ(w.call(result_count_b, {screen}), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, kCountB), 1);
    // The value goes to 2 here and reaches its target of 3 on the next call.
    w.call(result_count_b, {screen});
    EXPECT_EQ(w.call(result_count_b, {screen}), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, kDoneB), 1);
    kiln::write16(w.rdram, kTargetC + 2, 1);
    EXPECT_EQ(w.call(result_count_c_p1, {screen}), 1u);
    // Only player 1's counter C has arrived; player 0's has not run.
    EXPECT_EQ(w.call(result_count_c_both_done, {screen}), 0u);
}

TEST_F(Results, TheTimeCounterStartsTheBarOnlyOnAWonPage) {
    for (const bool won : {false, true}) {
        // A new world for each pass keeps texts, flags and the sound count of the lost case out of
        // the won one.
        MatchWorld v;
        v.plant_printf_tables();
        kiln::testing::plant_string(v.rdram, 0x800740E0, "%d:%02d");
        kiln::writef32(v.rdram, 0x8007411C, 2147483648.0f);
        kiln::writef32(v.rdram, ui::kStep, 1.0f);
        const uint32_t s = v.screen(v.list({{1}}));
        // The first call counts to 1000, which is 33 whole seconds; the second would give 2000 and
        // stops at 1500, which is 50.
        kiln::write32(v.rdram, kTimeRate, 1000);
        kiln::write32(v.rdram, kTimeTarget, 1500);
        kiln::write8(v.rdram, kSuccess, won ? 1 : 0);
        // The planted 9 shows whether the icon count was reset, which happens only on a won page.
        kiln::write16(v.rdram, kBarIcons, 9);
        EXPECT_EQ(v.call(result_count_time, {s}), 0u);
        EXPECT_EQ(kiln::testing::read_string(v.rdram, kTimeTexts), "0:33");
        EXPECT_EQ(v.call(result_count_time, {s}), 1u);
        EXPECT_EQ(kiln::testing::read_string(v.rdram, kTimeTexts), "0:50");
        EXPECT_EQ(kiln::read8(v.rdram, kBarMayStart), won ? 1 : 0);
        EXPECT_EQ(kiln::read16(v.rdram, kBarIcons), won ? 0 : 9);
        EXPECT_EQ(v.f("sfx_play").call_count(), won ? 1u : 0u);
    }
}

TEST_F(Results, TheBarDropsToTheOldTotalGrowsToTheNewAndDrawsAnIconPer25) {
    // Top 300 less span 100 makes the old total 200. The ten calls below then grow the bar by 10
    // each.
    kiln::write16(w.rdram, kBarTop, 300);
    kiln::write16(w.rdram, kBarSpan, 100);
    EXPECT_EQ(w.call(result_bar_drop), 1u);
    EXPECT_EQ(kiln::read16(w.rdram, kBarValue), 200) << "from 0 straight to the old total";
    for (int i = 0; i < 9; ++i) EXPECT_EQ(w.call(result_bar_grow), 0u);
    EXPECT_EQ(w.call(result_bar_grow), 1u);
    EXPECT_EQ(kiln::read16(w.rdram, kBarValue), 300);

    kiln::write16(w.rdram, kStepX, 25);
    kiln::write16(w.rdram, kStepY, 20);
    const uint32_t element = w.list({{23, 0, 20, 50}});
    struct Case {
        uint16_t value;
        uint32_t icons;
    };
    // Only full 25s count: 24 draws nothing, 49 still one icon, 275 eleven.
    for (const Case c : {Case{24, 0}, Case{25, 1}, Case{49, 1}, Case{275, 11}}) {
        kiln::write16(w.rdram, kBarValue, c.value);
        // The fake counts across all cases, so each one is measured as a difference.
        const size_t before = w.f("sprite_draw_paletted").call_count();
        w.call(result_bar_draw, {w.cursor(), 0, element});
        EXPECT_EQ(w.f("sprite_draw_paletted").call_count() - before, c.icons) << c.value;
        EXPECT_EQ(kiln::read16(w.rdram, kBarIcons), c.icons);
    }
    const auto calls = w.f("sprite_draw_paletted").calls();
    // The second to last of eleven icons is the tenth and ends the first row. The next would stand
    // at 270, so it starts again at x 20 and one step of 20 lower, at 70.
    EXPECT_EQ(calls[calls.size() - 2].args[2], 245u) << "20 + 9 x 25";
    EXPECT_EQ(calls.back().args[2], 20u) << "past 260 a new row";
    EXPECT_EQ(calls.back().args[3], 70u);
    EXPECT_EQ(w.call(ui_step_set_kind_5, {0, element}), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, element), 5);
}

}  // namespace
}  // namespace game
