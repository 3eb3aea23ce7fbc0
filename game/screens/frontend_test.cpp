// The front-end pages: option cycling and the sound screen, control configuration and control maps,
// tank selection and colour codes, level pages and match settings, the side screen, the password
// keypad with the password check and tank codes, the set-ups and the small element routines.
#include "screens/frontend.hpp"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/screen_test_world.hpp"
#include "screens/screens.hpp"

namespace game {
namespace {

using testing::ScreenWorld;
using El = ScreenWorld::El;
using Words = std::vector<uint32_t>;

// Each test plants words in a fresh emulated memory, calls one or more screen routines with
// register arguments, and checks the memory, the answers and the calls that the fakes recorded.
// The worlds derived from ScreenWorld first plant the tables and element lists that one group of
// routines reads. Tables of cases mostly build a new world for each case, so nothing carries over.
// Where several calls share a world, their order is part of the test, since a later call works on
// what an earlier one left.
constexpr uint32_t kPlayers = 0x80117EB0;  // s8
constexpr uint32_t kMode = 0x80117EB4;
constexpr uint32_t kControllers = 0x80114804;
constexpr uint32_t kTopRequested = 0x802195D8;
constexpr uint32_t kSubRequested = 0x802195C8;
constexpr uint32_t kTopFrames = 0x802195D4;

void set_exit(uint8_t* rdram, int16_t v) { kiln::write16(rdram, ui::kExitCode, static_cast<uint16_t>(v)); }
void set_exit2(uint8_t* rdram, int16_t v) { kiln::write16(rdram, ui::kExitCode2, static_cast<uint16_t>(v)); }

// An element is 16 bytes: its kind in byte 0, its flags in byte 1 and its data word at offset 8.
// Neighbours in a list are therefore 16 apart, and list + 0x30 is element 3.
uint8_t flags_of(const ScreenWorld& w, uint32_t element) { return kiln::read8(w.rdram, element + 1); }
uint32_t data_of(const ScreenWorld& w, uint32_t element) { return w.u32(element + 8); }

// ---- Option cycling and the sound screen --------------------------------------------------------

TEST(FrontendOptions, PlayerCountWrapsByTheControllersAndThreePlayersLeaveModeOne) {
    ScreenWorld w;
    // Five elements are needed because the routine also writes the mode's text into element 3, at
    // list + 0x30. A shorter list would have that write land behind its end.
    const uint32_t list = w.list(std::vector<El>(5, El{1}));
    kiln::write32(w.rdram, kControllers, 2);
    kiln::write8(w.rdram, kPlayers, 2);
    w.call(ui_player_count_next, {0, list});
    EXPECT_EQ(kiln::read8(w.rdram, kPlayers), 1);
    w.call(ui_player_count_prev, {0, list});
    EXPECT_EQ(kiln::read8(w.rdram, kPlayers), 2);
    EXPECT_EQ(w.f("pak_init_port").call_count(), 2u);

    // The count is 2 again at this point. With four controllers the next step makes it 3, which
    // mode 1 does not allow, so the mode moves to 2 and element 3 gets the text of mode 2.
    kiln::write32(w.rdram, kControllers, 4);
    kiln::write32(w.rdram, kMode, 1);
    w.call(ui_player_count_next, {0, list});
    EXPECT_EQ(w.u32(kMode), 2u);
    EXPECT_EQ(data_of(w, list + 0x30), 0x801185A8u);
}

TEST(FrontendOptions, ModeChoiceSkipsModeOneWithThreeOrMorePlayers) {
    struct Case {
        int8_t players;
        uint32_t from;
        bool next;
        uint32_t to;
    };
    // The modes run from 1 to 8 as a ring. With four players mode 1 drops out of it, so going back
    // from 2 lands on 8 and going on from 8 lands on 2. With two players the same steps pass
    // through 1.
    for (const Case c :
         {Case{4, 2, false, 8}, Case{4, 8, true, 2}, Case{2, 1, false, 8}, Case{2, 8, true, 1}, Case{1, 3, true, 4}}) {
        ScreenWorld w;
        const uint32_t list = w.list({{1}, {4}});
        kiln::write8(w.rdram, kPlayers, static_cast<uint8_t>(c.players));
        kiln::write32(w.rdram, kMode, c.from);
        w.call(c.next ? ui_mode_choice_next : ui_mode_choice_prev, {0, list});
        EXPECT_EQ(w.u32(kMode), c.to) << int{c.players} << " " << c.from;
        EXPECT_EQ(data_of(w, list + 16), c.to == 8   ? 0x801185DCu
                                         : c.to == 2 ? 0x801185A8u
                                         : c.to == 1 ? 0x80118590u
                                                     : 0x801185B4u);
    }
}

TEST(FrontendOptions, TheSoundScreenMovesTheVolumesWithinZeroTo91AndItsSlider) {
    struct Case {
        bool music;
        uint8_t volume;
        int8_t stick;
        uint8_t after;
    };
    // Stick 80 would carry 90 past the top and is held at 91, and stick -80 would carry 2 below
    // zero and is held at 0. The third case stays inside the range and shows the plain step, from
    // 40 to 42.
    for (const Case c : {Case{true, 90, 80, 91}, Case{false, 2, -80, 0}, Case{true, 40, 40, 42}}) {
        ScreenWorld w;
        const uint32_t part = w.words({0, 0, 0, 0});
        const uint32_t masks = w.words({0, 0, 0, 0, 0, 0x0200, 0x0100});
        // Element 2 carries flag 0x80, the focus, and its data word decides which of the two
        // volumes the stick moves. Elements 3 to 5 are the slider: the image with its part record,
        // then the two marks.
        const uint32_t s = w.screen(w.list({{4, 0, 0, 0, 0x80118E44},
                                            {4, 0, 0, 0, 0x80118E44},
                                            {4, 0x90, 0, 0, c.music ? 0x80118E78u : 0x80118E6Cu},
                                            {16, 0, 0, 0, part},
                                            {1},
                                            {1}}),
                                    masks);
        kiln::write8(w.rdram, c.music ? 0x80117ED1 : 0x80117ED0, c.volume);
        kiln::writef32(w.rdram, 0x8011DC5C, 0.5f);
        kiln::writef32(w.rdram, 0x80073684, 4.0f);
        w.stick_x = c.stick;
        EXPECT_EQ(w.call(ui_sound_screen_frame, {s}), 0u);
        const uint32_t list = w.u32(s + 4);
        // The first two elements went in as kind 4, and the frame turns both into kind 1.
        EXPECT_EQ(kiln::read8(w.rdram, list), 1);
        EXPECT_EQ(kiln::read8(w.rdram, list + 16), 1);
        EXPECT_EQ(kiln::read8(w.rdram, c.music ? 0x80117ED1 : 0x80117ED0), c.after);
        const auto& volume_call = w.f(c.music ? "music_set_volume" : "snd_set_volume_pair").calls();
        ASSERT_EQ(volume_call.size(), 1u);
        // The volume is scaled by 360 for the sound call, so the top value 91 gives 32760, which
        // still fits a signed 16-bit number. The music call takes it as its first argument, the
        // effects call as its second.
        EXPECT_EQ(volume_call[0].args[c.music ? 0 : 1], c.after * 360u);
        // Slider and marks are offsets from the same volume: at 91 the part's limit is 102 and the
        // marks stand at 119 and 123.
        EXPECT_EQ(kiln::read16(w.rdram, part + 8), c.after + 11);
        EXPECT_EQ(w.s16(list + 0x40 + 2), c.after + 28);
        EXPECT_EQ(kiln::read8(w.rdram, list + 0x40), 18);
        EXPECT_EQ(w.s16(list + 0x50 + 2), c.after + 32);
        EXPECT_EQ(w.f("sfx_play").call_count(), c.music ? 0u : 1u) << "the effects slider clicks";
    }
}

TEST(FrontendOptions, ASliderWithoutItsImagePartRecordMovesItsMarksAndWritesNoLimit) {
    // The set-up after play places the sliders at fixed places of the sound screen's list; a list that
    // has some other element there (no record, data 0) gets its marks moved and nothing else.
    for (const uint32_t data : {0u, 0xFFFFFFF8u}) {
        // The second data value is not zero, yet adding the limit's offset of 8 to it wraps round
        // to address 0. A check for zero alone would therefore let the write through.
        ScreenWorld w;
        const uint32_t list = w.list({{1, 0, 0, 0, data}, {1}, {1}});
        w.call(ui_slider_place, {list, 40});
        EXPECT_EQ(w.s16(list + 0x10 + 2), 40 + 28);
        EXPECT_EQ(w.s16(list + 0x20 + 2), 40 + 32);
        EXPECT_EQ(data_of(w, list), data);
    }
}

TEST(FrontendOptions, TheConfirmSoundPlaysOnceUntilTheMenuIsLeft) {
    // Both sound routines share one latch, so the second call is silent although it is a different
    // routine. Leaving through func_800C08E0 releases the latch, and the next call is heard again.
    ScreenWorld w;
    const uint32_t s = w.screen(w.list({{1}}));
    w.call(ui_set_exit_4_sound, {s});
    w.call(ui_set_exit_4_sound_b, {s});
    EXPECT_EQ(w.f("sfx_play").call_count(), 1u);
    EXPECT_EQ(w.s16(ui::kExitCode), 4);
    // Exit code 4 still stands from the calls above. In mode 6 it requests submode 7 of top mode
    // 1, whereas in mode 3 the same code opens the side screen.
    kiln::write32(w.rdram, kMode, 6);
    EXPECT_EQ(w.call(func_800C08E0, {s}), 1u);
    EXPECT_EQ(w.u32(0x80117F44), 17u);
    EXPECT_EQ(w.u32(kTopRequested), 1u);
    EXPECT_EQ(w.u32(kSubRequested), 7u);
    w.call(ui_set_exit_4_sound, {s});
    EXPECT_EQ(w.f("sfx_play").call_count(), 2u);
}

TEST(FrontendOptions, LeavingTheMenuFollowsTheExitCode) {
    ScreenWorld w;
    const uint32_t s = w.screen(w.list({{1}}));
    // The screen has to be open in slot 0 first, because exit code 4 later hides it and puts the
    // side screen into slot 1.
    w.call(ui_screen_open, {s, 0, 1});
    set_exit(w.rdram, 3);
    w.call(func_800C08E0, {s});
    ASSERT_EQ(w.f("pak_request").call_count(), 1u);
    EXPECT_EQ(w.f("pak_request").calls()[0].args, (std::array<uint32_t, 4>{5, 0, 2, 0}));
    set_exit(w.rdram, 5);
    w.call(func_800C08E0, {s});
    EXPECT_EQ(kiln::read8(w.rdram, 0x80121CE0), 2);
    EXPECT_EQ(w.f("sequence_request").calls()[0].args[1], 0xB058FAD1u);
    set_exit(w.rdram, 4);
    kiln::write32(w.rdram, kMode, 3);
    w.call(func_800C08E0, {s});
    // A screen table entry is 16 bytes with the screen's address at offset 12, so this is the
    // screen in slot 1.
    EXPECT_EQ(w.u32(ui::kScreenTable + 16 + 12), 0x8011D9CCu) << "the side screen";
    EXPECT_EQ(w.slot_flags(0), 0xC0) << "hidden under it";
}

TEST(FrontendOptions, ChoicesAndTogglesCycleAndShowTheirTexts) {
    ScreenWorld w;
    const uint32_t list = w.list({{1}, {4}});
    struct Case {
        uint32_t from;
        bool next;
        uint32_t to, text;
    };
    // The choice runs round 1, 2, 3. Anything past the top goes to 1, as 7 does, but the lower end
    // is not checked going up: -1 steps to 0, is kept, and shows a text that belongs to neither 1
    // nor 3.
    for (const Case c : {Case{1, false, 3, 0x80118ED4}, Case{3, true, 1, 0x80118EC4}, Case{7, true, 1, 0x80118EC4},
                         Case{0xFFFFFFFF, true, 0, 0x80118ECC}, Case{2, true, 3, 0x80118ED4}}) {
        kiln::write32(w.rdram, 0x80117EB8, c.from);
        w.call(c.next ? ui_choice3_next : ui_choice3_prev, {0, list});
        EXPECT_EQ(w.u32(0x80117EB8), c.to) << c.from;
        EXPECT_EQ(data_of(w, list + 16), c.text);
    }
    // This is no plain zero test: 1 switches off, while 7, also nonzero, becomes 1.
    for (const auto& [before, after, text] :
         {std::tuple{1u, 0u, 0x80118EE0u}, {0u, 1u, 0x80118EDCu}, {7u, 1u, 0x80118EDCu}}) {
        kiln::write32(w.rdram, 0x80117EC8, before);
        w.call(ui_toggle_80117EC8, {0, list});
        EXPECT_EQ(w.u32(0x80117EC8), after);
        EXPECT_EQ(data_of(w, list + 16), text);
    }
}

TEST(FrontendOptions, RectangleStepsSetTheirAlphaAndTheCountStepRunsToItsLimit) {
    // The fade adds the rate at 0x800732A0 times the step, up to the limit at 0x800732A4. Alpha is
    // the last byte of the rectangle's second word, hence rect + 7.
    ScreenWorld w;
    kiln::writef32(w.rdram, 0x800732A0, 100.0f);
    kiln::writef32(w.rdram, 0x800732A4, 255.0f);
    const uint32_t rect = w.words({0x00100010, 0x10203000});
    const uint32_t el = w.list({{3, 0, 0, 0, rect}});
    kiln::writef32(w.rdram, ui::kStep, 1.0f);
    EXPECT_EQ(w.call(ui_step_rect_fade, {0, el}), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, rect + 7), 100);
    w.call(ui_step_rect_fade, {0, el});
    EXPECT_EQ(kiln::read8(w.rdram, rect + 7), 200);
    // The sum would be 300 here, so 255 is written instead. The answer is still 0, and the step
    // reports its end one call later, when the opaque alpha has had its frame.
    w.call(ui_step_rect_fade, {0, el});
    EXPECT_EQ(kiln::read8(w.rdram, rect + 7), 255) << "past the limit: opaque";
    EXPECT_EQ(w.call(ui_step_rect_fade, {0, el}), 1u);
    kiln::write16(w.rdram, ui::kExitCode, 3);
    EXPECT_EQ(w.call(ui_step_rect_clear, {0, el}), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, rect + 7), 0);
    EXPECT_EQ(w.s16(ui::kExitCode), 0);

    // The limit 2.0 is tested before the 1.5 is added. The count goes 1.5, then 3.0, and the third
    // call finds it past the limit, answers 1 and sets it back to 0 so that the step can run
    // again.
    kiln::writef32(w.rdram, 0x800732AC, 2.0f);
    kiln::writef32(w.rdram, 0x800732B0, 1.5f);
    const uint32_t step = w.step(7, 0x800BFE4C);
    const uint32_t counted = w.list({{1, 0, 0, 0, 0, w.behaviour(step)}});
    EXPECT_EQ(w.call(ui_step_count, {0, counted}), 0u);
    EXPECT_EQ(w.call(ui_step_count, {0, counted}), 0u);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, step + 4), 3.0f);
    EXPECT_EQ(w.call(ui_step_count, {0, counted}), 1u);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, step + 4), 0.0f);
}

// A rectangle step run by an element that names no rectangle (its data word 0, or one that ends past
// memory) has nothing to colour: the opaque and clear steps still clear the exit codes and finish,
// the fade finishes at once, and none of them writes outside memory.
TEST(FrontendOptions, RectangleStepsOnAnElementWithoutARectangleWriteNothing) {
    ScreenWorld w;
    kiln::writef32(w.rdram, 0x800732A0, 100.0f);
    kiln::writef32(w.rdram, 0x800732A4, 255.0f);
    kiln::writef32(w.rdram, ui::kStep, 1.0f);
    for (const uint32_t data : {0u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(data);
        const uint32_t el = w.list({{1, 0, 0, 0, data}});
        kiln::write16(w.rdram, ui::kExitCode, 3);
        kiln::write16(w.rdram, ui::kExitCode2, 1);
        EXPECT_EQ(w.call(ui_step_rect_opaque, {0, el}), 1u);
        EXPECT_EQ(w.s16(ui::kExitCode), 0);
        EXPECT_EQ(w.s16(ui::kExitCode2), 0);
        // The code is set again before the clear step, since the opaque step has just zeroed it
        // and the check below would otherwise prove nothing.
        kiln::write16(w.rdram, ui::kExitCode, 3);
        EXPECT_EQ(w.call(ui_step_rect_clear, {0, el}), 1u);
        EXPECT_EQ(w.s16(ui::kExitCode), 0);
        EXPECT_EQ(w.call(ui_step_rect_fade, {0, el}), 1u);
    }
}

// ---- Control configuration ----------------------------------------------------------------------

constexpr uint32_t kPage0 = 0x8011AB78;

// Plants the button table, the action table, two presets and four pages that the control routines
// look up by label address. Buttons and actions are numbered alike, so a wrong lookup shows as a
// wrong index. A page needs its 26 elements because nine pairs fill elements 2 to 19 and the
// preset's name goes into element 24.
struct ControlWorld : ScreenWorld {
    ControlWorld() {
        for (uint32_t k = 0; k < 9; ++k) {
            button_labels[k] = alloc(8);
            action_labels[k] = k == 0 ? 0x8011A8D4 : alloc(8);  // the first action marks the pairs
        }
        // Button table: nine buttons A, B, Z, Start, L, R, C-up, C-down, C-left.
        const uint32_t masks[] = {0x8000, 0x4000, 0x2000, 0x1000, 0x20, 0x10, 8, 4, 2};
        for (uint32_t k = 0; k < 9; ++k)
            kiln::testing::plant_words(rdram, 0x8011B0D4 + 8 * k, {masks[k], button_labels[k]});
        // A label of 0 ends the button table. The mask 0x77 beside it appears in no expected map,
        // so a lookup that ran onto this row would be noticed.
        kiln::testing::plant_words(rdram, 0x8011B0D4 + 72, {0x77, 0});
        // Action table: action k in slot k, then the terminator with slot 99.
        for (uint32_t k = 0; k < 9; ++k)
            kiln::testing::plant_words(rdram, 0x8011B124 + 8 * k, {action_labels[k], k << 16});
        kiln::testing::plant_words(rdram, 0x8011B124 + 72, {0, 99u << 16});
        // Presets: preset 2 gives action k button k; preset 1 gives action k button 8 - k.
        for (uint32_t k = 0; k < 9; ++k) {
            kiln::testing::plant_words(rdram, 0x8011B1A4 + 8 * k, {action_labels[k], button_labels[k]});
            kiln::testing::plant_words(rdram, 0x8011B234 + 8 * k, {action_labels[k], button_labels[8 - k]});
        }
        kiln::write32(rdram, 0x8011B1A4 + 8 * 8, 0);  // preset 2 leaves its last action empty
        for (uint32_t p = 0; p < 4; ++p) {
            std::vector<El> page(26, El{1});
            // Element 2, where the pairs begin, is the one element of kind 4 on the page.
            page[2] = El{4};
            kiln::write32(rdram, kPage0 + 0x1C0 * p + 4, list(page));
            kiln::write32(rdram, 0x8011DC60 + 4 * p, kPage0 + 0x1C0 * p);
        }
    }
    // A pair is two elements, the action at this address and its button 16 bytes on. Pair 3 starts
    // at 32 + 96 = 128, which is element 8, and its button is element 9.
    uint32_t pair(uint32_t page, uint32_t i) const { return u32(page + 4) + 32 + 32 * i; }
    uint32_t button_labels[9]{}, action_labels[9]{};
};

TEST(ControlConfig, PresetsFillThePagesAndStepInTheirOrders) {
    ControlWorld w;
    w.call(control_config_init);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(w.u32(0x80117F24 + 4 * p), 2u);
        // Offset 0x188 is 24 * 16 + 8, the data word of element 24, where the preset's name is
        // shown.
        EXPECT_EQ(w.u32(w.u32(kPage0 + 0x1C0 * p + 4) + 0x188), 0x8011A97Cu);
    }
    // Preset 2 has no label in its last row. The pair is emptied and loses flag 0x10, which the
    // filled pairs carry.
    EXPECT_EQ(data_of(w, w.pair(kPage0, 8)), 0u);
    EXPECT_EQ(flags_of(w, w.pair(kPage0, 8)) & 0x10, 0);
    EXPECT_EQ(flags_of(w, w.pair(kPage0, 0)) & 0x10, 0x10);
    EXPECT_EQ(data_of(w, w.pair(kPage0, 3) + 16), w.button_labels[3]);

    struct Case {
        uint32_t from;
        bool forward;
        uint32_t to;
    };
    // Forward the presets go 2, 4, 3, 1 and back to 2, and the other way they run that ring in
    // reverse. A number outside 1 to 4 has no place in the ring: forward it becomes 2 and back it
    // becomes 3.
    for (const Case c : {Case{2, true, 4}, Case{4, true, 3}, Case{3, true, 1}, Case{1, true, 2}, Case{0, true, 2},
                         Case{9, true, 2}, Case{2, false, 1}, Case{1, false, 3}, Case{0, false, 3}, Case{3, false, 4},
                         Case{4, false, 2}, Case{9, false, 3}}) {
        kiln::write32(w.rdram, 0x80117F24, c.from);
        w.call(c.forward ? control_preset_step_forward : control_preset_step_back, {kPage0});
        EXPECT_EQ(w.u32(0x80117F24), c.to) << c.from << (c.forward ? " forward" : " back");
    }
    // The arguments are port 0, preset 7 and the page. The number is stored unchecked, but the
    // page still gets a usable filling.
    w.call(control_preset_apply, {0, 7, kPage0});
    EXPECT_EQ(w.u32(0x80117F24), 7u) << "kept as given";
    EXPECT_EQ(w.u32(w.u32(kPage0 + 4) + 0x188), 0x8011A97Cu) << "filled as preset 2";
}

TEST(ControlConfig, APressedButtonSwapsWithTheActionThatHadIt) {
    ControlWorld w;
    w.call(control_config_init);
    const uint32_t action = w.pair(kPage0, 2);
    // A press that matches no row of the button table leaves the pair as it was.
    w.pressed = 0x0040;  // no button of the table
    w.call(control_button_assign, {kPage0, action});
    EXPECT_EQ(data_of(w, action + 16), w.button_labels[2]);
    w.pressed = 0x2000;  // its own button
    w.call(control_button_assign, {kPage0, action});
    EXPECT_EQ(data_of(w, action + 16), w.button_labels[2]);
    // With two buttons down, the table's order decides: B is row 1 and C-up row 6. Action 2 gives
    // up Z for B, and action 1, which had B, receives Z, so no button serves two actions.
    w.pressed = 0x4000 | 0x0008;  // B comes first in the table
    w.call(control_button_assign, {kPage0, action});
    EXPECT_EQ(data_of(w, action + 16), w.button_labels[1]);
    EXPECT_EQ(data_of(w, w.pair(kPage0, 1) + 16), w.button_labels[2]);
}

TEST(ControlConfig, TheControlMapReadsThePageOrIsFixedInModeSix) {
    ControlWorld w;
    w.call(control_config_init);
    // With its label unknown to the action table, action 4 finds no slot, and word 4 of the map
    // stays 0 instead of taking 0x20, the mask of L.
    kiln::write32(w.rdram, w.pair(kPage0, 4) + 8, 0x80500000);  // a label the action table lacks
    const uint32_t map = w.alloc(17 * 4);
    // The third argument of the call is the port. Port 1's preset number is read from 0x80117F24 +
    // 4 and copied to 0x80117F14 + 4, while the buttons come from the page and not from that
    // preset.
    kiln::write32(w.rdram, 0x80117F24 + 4, 3);
    w.call(control_map_build, {map, kPage0, 1});
    const Words got = kiln::testing::read_words(w.rdram, map, 17);
    // Words 0 to 7 are the masks of the buttons paired with the actions of those slots. From word
    // 8 on the values are fixed and do not depend on the page.
    EXPECT_EQ(got, (Words{0x8000, 0x4000, 0x2000, 0x1000, 0, 0x10, 8, 4, 0x50000000, 0x50000000, 0xA0000000, 0xA0000000,
                          0, 0, 0xA0000000, 0xA0000000, 0}));
    EXPECT_EQ(w.u32(0x80117F14 + 4), 3u);

    // Mode 6 brings its own map and records preset number 4 for the port. Page address 0 is
    // therefore a valid argument here.
    kiln::write32(w.rdram, kMode, 6);
    kiln::write32(w.rdram, w.u32(kPage0 + 4), 0);  // the page is not read at all
    w.call(control_map_build, {map, 0, 2});
    EXPECT_EQ(kiln::testing::read_words(w.rdram, map, 17),
              (Words{0x2000, 0, 0, 0x20, 8, 4, 0, 0, 0x50000000, 0x50000000, 0xA0000000, 0xA0000000, 1, 2, 0xA0000000,
                     0xA0000000, 0}));
    EXPECT_EQ(w.u32(0x80117F14 + 8), 4u);
}

TEST(ControlConfig, AMapOfAPageWithoutItsMarkerTakesOnlyTheFixedWords) {
    ControlWorld w;
    // Two plain elements hold no pairs, so a search for their start must end at the end of the
    // list.
    kiln::write32(w.rdram, kPage0 + 4, w.list({{1}, {1}}));
    const uint32_t map = w.alloc(17 * 4);
    const uint32_t after = map + 17 * 4;
    // The map is 17 words long, and this word right behind it shows whether an eighteenth is
    // written.
    kiln::write32(w.rdram, after, 0x12345678);
    w.call(control_map_build, {map, kPage0, 0});
    EXPECT_EQ(w.u32(map), 0u);
    EXPECT_EQ(w.u32(map + 8 * 4), 0x50000000u);
    EXPECT_EQ(w.u32(after), 0x12345678u);
    w.call(control_config_init);  // nothing to fill on that page
    EXPECT_EQ(w.u32(w.u32(kPage0 + 4) + 8), 0u);
}

TEST(ControlConfig, PagesOpenSideBySideCentredOnTheScreen) {
    for (const int8_t n : {int8_t{1}, int8_t{4}}) {
        ControlWorld w;
        kiln::write8(w.rdram, kPlayers, static_cast<uint8_t>(n));
        // The words give the port for each place on the screen: place 0 belongs to port 2, place 1
        // to port 0, and so on. Pages are stored by port but laid out by place.
        kiln::testing::plant_words(w.rdram, 0x80219208, {2, 0, 3, 1});
        const uint32_t parent = w.screen(w.list({{1}}));
        w.call(ui_screen_open, {parent, 0, 1});
        EXPECT_EQ(w.call(control_pages_open, {parent}), 1u);
        EXPECT_EQ(kiln::read16(w.rdram, 0x803A5988), static_cast<uint16_t>(n));
        if (n == 1) {
            EXPECT_EQ(w.s16(kPage0 + 2 * 0x1C0 + 0x16), 125);
        } else {
            const uint32_t ports[] = {2, 0, 3, 1};
            // Both player counts fit x = 158 - 33n + 66f for place f of n pages. One page stands
            // at 125, and four start at 158 - 132 = 26 and follow 66 apart.
            const int16_t xs[] = {26, 92, 158, 224};
            for (uint32_t f = 0; f < 4; ++f) {
                EXPECT_EQ(w.s16(kPage0 + 0x1C0 * ports[f] + 0x16), xs[f]);
                // The page keeps its place, not its port, in the halfword at 0x14.
                EXPECT_EQ(kiln::read16(w.rdram, kPage0 + 0x1C0 * ports[f] + 0x14), f);
            }
        }
    }
}

// ---- Tank selection and colour codes ------------------------------------------------------------

constexpr uint32_t kTankPages[] = {0x8011CD88, 0x8011CEF8, 0x8011D068, 0x8011D1C8};

// Plants the 16 table entries, each with a picture address that ends in its own number, so the
// picture shown tells which entry was chosen. The four pages share one set of rating records,
// which is enough because a test shows ratings on one page at a time.
struct TankWorld : ScreenWorld {
    TankWorld() {
        for (uint32_t e = 0; e < 16; ++e)
            kiln::testing::plant_words(rdram, 0x8011D1E4 + 12 * e, {e, 0, 0x80510000 + e});
        const uint32_t stats = alloc(16 * 16);
        for (uint32_t p = 0; p < 4; ++p) {
            std::vector<El> page(18, El{1});
            // Elements 6 to 10 are the five ratings, each with a 16-byte record for its value.
            for (uint32_t k = 0; k < 5; ++k) page[6 + k].data = stats + 16 * k;
            // This data word marks the colour swatch. The colour routine goes by it, and a page
            // without it is left alone.
            page[12].data = 0x80117190;
            kiln::write32(rdram, kTankPages[p] + 4, list(page));
            kiln::write32(rdram, kTankPages[p] + 0xC, 0);
        }
    }
    uint32_t page_element(uint32_t p, uint32_t n) const { return u32(kTankPages[p] + 4) + 16 * n; }
};

TEST(TankSelect, LockedEntriesAreSkippedAndTheListWrapsAtItsLastEntry) {
    struct Case {
        uint8_t from;
        bool next;
        uint8_t customs;
        uint8_t unlock2, unlock3;
        uint8_t to;
    };
    // Without custom tanks the list ends at entry 11, and four of them extend it to 15. Entries 2
    // and 3 have a lock each: with both locked a step from 1 lands on 4, and with the second one
    // open it lands on 3. Going back from 4 skips them in the same way.
    for (const Case c : {Case{11, true, 0, 1, 1, 0}, Case{0, false, 0, 1, 1, 11}, Case{1, true, 0, 0, 0, 4},
                         Case{4, false, 0, 0, 0, 1}, Case{1, true, 0, 0, 1, 3}, Case{15, true, 4, 0, 0, 0},
                         Case{0, false, 4, 0, 0, 15}}) {
        TankWorld w;
        // The routine gets the page alone and works out the port from it, here port 1. The chosen
        // entry is a byte per port, and it is copied to a word per port at 0x80117F34.
        kiln::write8(w.rdram, 0x8011DC70 + 1, c.from);
        kiln::write8(w.rdram, 0x80122380, c.customs);
        kiln::write8(w.rdram, 0x80125AB5, c.unlock2);
        kiln::write8(w.rdram, 0x80125AB6, c.unlock3);
        w.call(c.next ? tank_select_next : tank_select_prev, {kTankPages[1]});
        EXPECT_EQ(kiln::read8(w.rdram, 0x8011DC70 + 1), c.to) << int{c.from};
        EXPECT_EQ(w.u32(0x80117F34 + 4), c.to);
        EXPECT_EQ(data_of(w, w.page_element(1, 16)), 0x80510000u + c.to);
    }
}

TEST(TankSelect, RatingsAndWeaponIconsComeFromTheTankType) {
    TankWorld w;
    // A tank record is 36 bytes. Words 0 to 4 are the ratings, and words 6 and 7 are the two
    // weapon kinds, here 8 and 17.
    kiln::testing::plant_words(w.rdram, 0x80122384 + 36 * 5, {1, 2, 3, 4, 5, 0, 8, 17});
    kiln::write8(w.rdram, 0x8011DC70 + 2, 5);
    w.call(tank_select_show, {kTankPages[2], 2});
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(kiln::read16(w.rdram, data_of(w, w.page_element(2, 6 + k)) + 0xE), k + 1);
    EXPECT_EQ(w.u32(0x8011CBC8 + 8), 0u) << "weapon kind 8 has no icon";
    EXPECT_EQ(w.u32(0x8011CBD8 + 8), 0x8011744Cu);
    // The word at 0xC of the page was planted as 0, so this value can only come from the show
    // routine.
    EXPECT_EQ(w.u32(kTankPages[2] + 0xC), 0x8011C388u);
}

TEST(TankSelect, ComputerPagesHaveNoInputAndPlayerZeroReachesThemWithL) {
    TankWorld w;
    kiln::write8(w.rdram, kPlayers, 1);
    // Kind 2 is a human player, 1 a computer and 0 an empty place. Just port 0 has a controller
    // here, so its page must lend its input to the computer's page.
    kiln::testing::plant_words(w.rdram, kSlotKindSetting, {2, 1, 0, 1});
    const uint32_t parent = w.screen(w.list({{1}}));
    w.call(ui_screen_open, {parent, 0, 1});
    EXPECT_EQ(w.call(tank_select_open, {parent}), 1u);
    // The parent holds slot 0. Flag 0x40, input from the next update on, is set for the player's
    // page in slot 1 and missing from the computer's in slot 2.
    EXPECT_EQ(w.slot_flags(1), 0xC1);
    EXPECT_EQ(w.slot_flags(2), 0x81);
    EXPECT_EQ(kiln::read16(w.rdram, kTankPages[2] + 0x14), 0xFF);
    // The update makes the pending input of page 0 live. Without it flag 0x02 would be clear from
    // the start, and the check for the suspended page would pass without a suspension.
    w.call(ui_screens_update);
    w.pressed = 0x0020;
    w.call(tank_select_confirm, {kTankPages[0]});
    // Focus flag 0x80 passes from the picture on page 0 to the one on page 1, while flag 0x10
    // stays on both.
    EXPECT_EQ(flags_of(w, w.page_element(0, 16)), 0x10);
    EXPECT_EQ(flags_of(w, w.page_element(1, 16)), 0x90);
    EXPECT_EQ(w.slot_flags(1) & 0x02, 0) << "player 0's page suspended";
    EXPECT_EQ(w.slot_flags(2) & 0x40, 0x40) << "the computer's page takes input next";
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC74), 1) << "L makes no choice";
    // A is the button that chooses. It brings the count of choices still due from 1 to 0, and at 0
    // the finish check can set the exit code.
    w.pressed = 0x8000;
    w.call(tank_select_confirm, {kTankPages[1]});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC74), 0);
    EXPECT_EQ(w.call(tank_select_finish_check, {parent}), 1u);
    EXPECT_EQ(w.s16(ui::kExitCode), 1);
}

TEST(TankSelect, SideColoursWriteNothingOnAPageWithoutTheSwatch) {
    TankWorld w;
    kiln::testing::plant_words(w.rdram, kSlotTeamSetting, {1, 6, 9, 4});
    const std::vector<El> shared{{1}, {1, 0, 0, 0, 0x80117190}, {1}, {1}, {1}, {1}, {1}};
    kiln::write32(w.rdram, 0x8011C9A4 + 4, w.list(shared));
    const uint32_t bare = w.list({{1}});
    // The bare list has one element, so this is the flags byte of an element that does not exist,
    // where a write at a fixed offset would land.
    kiln::write32(w.rdram, bare + 16 + 1, 0xEEEEEEEE);  // what lies after its end
    kiln::write32(w.rdram, kTankPages[3] + 4, bare);
    // One colour of three bytes per port. The third triple belongs to port 2 and has to turn up in
    // that port's record, 0x54 * 2 bytes on.
    kiln::testing::plant_bytes(w.rdram, 0x8011C418, {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
    w.call(tank_select_colours);
    const uint32_t s = w.u32(0x8011C9A4 + 4) + 16;
    // Sides 1, 6, 9 and 4 become flags 1, 2, 16 and 4. On the shared page the four ports use the
    // swatch itself and the elements 2, 3 and 5 after it, so the spacing is uneven.
    EXPECT_EQ((Words{flags_of(w, s), flags_of(w, s + 32), flags_of(w, s + 48), flags_of(w, s + 80)}),
              (Words{1, 2, 16, 4}));
    EXPECT_EQ(flags_of(w, w.page_element(1, 12)), 2);
    EXPECT_EQ(kiln::read8(w.rdram, bare + 1), 0);
    EXPECT_EQ(w.u32(bare + 16 + 1), 0xEEEEEEEEu);
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, 0x8011CA78 + 0x54 * 2, 3), (std::vector<uint8_t>{30, 31, 32}));
}

TEST(TankSelect, ViewsSwitchTheElementKindsAndSuspendedPagesResumeFromTheNextFrame) {
    TankWorld w;
    // The two views work by changing element kinds in place. Showing the numbers turns element 3
    // to kind 1 and element 4 to kind 20, and the picture view sets element 3 to 23 and element 4
    // back to 1.
    EXPECT_EQ(w.call(tank_select_view_stats, {kTankPages[0]}), 14u);
    EXPECT_EQ((Words{kiln::read8(w.rdram, w.page_element(0, 3)), kiln::read8(w.rdram, w.page_element(0, 4)),
                     kiln::read8(w.rdram, w.page_element(0, 8)), kiln::read8(w.rdram, w.page_element(0, 13))}),
              (Words{1, 20, 21, 14}));
    EXPECT_EQ(w.call(tank_select_view_picture, {kTankPages[0]}), 1u);
    EXPECT_EQ((Words{kiln::read8(w.rdram, w.page_element(0, 3)), kiln::read8(w.rdram, w.page_element(0, 4))}),
              (Words{23, 1}));
    // A list address of 0 is a valid state of a page. Both views must return from it, with answers
    // that differ from those for a filled page.
    kiln::write32(w.rdram, kTankPages[1] + 4, 0);
    EXPECT_EQ(w.call(tank_select_view_stats, {kTankPages[1]}), 1u);
    EXPECT_EQ(w.call(tank_select_view_picture, {kTankPages[1]}), 23u);

    w.call(ui_screen_open, {kTankPages[0], 0, 1});
    w.call(ui_screens_update);
    // The update before this turned the pending flag 0x40 into the live flag 0x02, giving 0x83.
    // Suspending drops the live flag to 0x81, and resuming sets the pending one alone, 0xC1. Input
    // thus comes back with the next update and not within the frame that resumed it.
    EXPECT_EQ(w.call(ui_screen_suspend, {kTankPages[0]}), 0x81u);
    EXPECT_EQ(w.call(ui_screen_resume, {kTankPages[0]}), 0xC1u);
    w.call(ui_screens_update);
    EXPECT_EQ(w.slot_flags(0), 0x83);
}

TEST(ColourCodes, CodesGiveTankColoursTableEntriesOrBlack) {
    ScreenWorld w;
    kiln::testing::plant_bytes(w.rdram, 0x80122384 + 36 * 7 + 0x14, {7, 70, 170});
    kiln::testing::plant_bytes(w.rdram, 0x80116580,
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    const uint32_t out = w.alloc(4);
    struct Case {
        uint32_t code;
        std::vector<uint8_t> rgb;
    };
    // Code 7 reads the colour from the tank record. Codes 12 to 15 take table entries 0 to 3, but
    // 16 and 17 take entries 6 and 7, so entries 4 and 5 are passed over. From 18 on the colour is
    // black. Only the low six bits count: 64 + 12 gives the same as 12.
    for (const Case& c : {Case{7, {7, 70, 170}}, Case{12, {1, 2, 3}}, Case{15, {10, 11, 12}}, Case{16, {19, 20, 21}},
                          Case{17, {22, 23, 24}}, Case{18, {0, 0, 0}}, Case{64 + 12, {1, 2, 3}}, Case{63, {0, 0, 0}}}) {
        // Filled with ones first, so that black has to be written and cannot be left over from
        // empty memory.
        kiln::write32(w.rdram, out, 0xFFFFFFFF);
        w.call(color_code_rgb, {c.code, out, out + 1, out + 2});
        EXPECT_EQ(kiln::testing::read_bytes(w.rdram, out, 3), c.rgb) << c.code;
    }
    EXPECT_EQ(w.call(color_code_of_flags, {0xFFFF}), 31u);
    EXPECT_EQ(w.call(color_code_of_flags, {0x0A4C}), 9u);
}

// ---- Level pages and match settings -------------------------------------------------------------

TEST(LevelPages, TheIndexIsClampedForThePageAndTheMatchMode) {
    struct Case {
        uint32_t page, mode;
        uint16_t index, clamped;
        uint32_t table;
    };
    // The last index depends on page and mode together: in mode 8 it is 2 on page A and 4 on page
    // B. Page A has a link in entry 3 there, which the cursor can reach but the clamp does not
    // choose. Mode 99 has no table of its own and gets a default one.
    for (const Case c : {Case{0x8011B68C, 8, 5, 2, 0x8011BAE8}, Case{0x8011BCBC, 8, 5, 4, 0x8011C1B8},
                         Case{0x8011BCBC, 2, 12, 11, 0x8011BD78}, Case{0x8011B68C, 99, 3, 3, 0x8011B758},
                         // Neither page: page B's table of 12, so page B's clamp keeps index 11.
                         Case{0x80480000, 2, 11, 11, 0x8011BD78}}) {
        ScreenWorld w;
        kiln::write32(w.rdram, 0x8011DC50, c.page);
        kiln::write32(w.rdram, kMode, c.mode);
        kiln::write16(w.rdram, 0x8011DC54, c.index);
        w.call(level_tables_select);
        EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC54), c.clamped) << c.mode;
        EXPECT_EQ(w.u32(0x803A5984), c.table);
    }
}

TEST(LevelPages, LinksReplaceThePageAndLevelsStartTheMatch) {
    ScreenWorld w;
    kiln::write32(w.rdram, kMode, 8);
    // The step's parameter is the upper halfword, 3. Starting the step turns it into the float 3.0
    // at offset 4 of the step.
    const uint32_t step_param = w.words({0x00030000});
    kiln::testing::plant_words(w.rdram, 0x8011B4CC, {0, 0, step_param, 0});
    const uint32_t b = w.words({0, 0, 0, 0, 0});
    for (uint32_t page : {0x8011B68Cu, 0x8011BCBCu}) {
        kiln::write32(w.rdram, page + 4, w.list({{1, 0x90, 0, 0, 0, b}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}}));
    }
    // Page A in mode 8: entries 0-3, entry 2 a level of kind 4, entry 3 a link of kind 1.
    kiln::testing::plant_words(w.rdram, 0x8011BAE8 + 32, {0x000A0014, 0x80520000, 4, 9});
    kiln::testing::plant_words(w.rdram, 0x8011BAE8 + 48, {0x00300040, 0x80520010, 1, 0});
    kiln::testing::plant_words(w.rdram, 0x8011C1B8 + 16, {0x00050006, 0x80520020, 7, 12});
    const uint32_t parent = w.screen(w.list({{1}}));
    w.call(ui_screen_open, {parent, 0, 1});
    kiln::write32(w.rdram, 0x8011DC50, 0x8011B68C);
    // The index is set before the page opens, since opening shows whichever entry it names. 2 is
    // the highest index that page A's clamp lets through in mode 8.
    kiln::write16(w.rdram, 0x8011DC54, 2);
    EXPECT_EQ(w.call(level_page_open, {parent}), 1u);
    const uint32_t cursor = w.u32(0x8011B68C + 4);
    EXPECT_EQ(w.u32(0x80117F44), 9u);
    EXPECT_EQ(kiln::read8(w.rdram, cursor), 10);
    EXPECT_EQ(data_of(w, cursor + 32), 0x80520000u);
    EXPECT_EQ(data_of(w, cursor + 96), 0x80117094u) << "page A's kind-4 label";
    // Moving on does more than change the index: the cursor element goes from kind 10 to 18, and
    // its behaviour record b is given the planted step, which carries out the move.
    w.call(level_entry_next, {0x8011B68C, cursor});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC56), 1);
    EXPECT_EQ(kiln::read8(w.rdram, cursor), 18);
    EXPECT_EQ(w.u32(b + 4), 0x8011B4CCu);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, 0x8011B4D0), 3.0f);
    w.call(level_entry_next, {0x8011B68C, cursor});
    w.call(level_entry_prev, {0x8011B68C, cursor});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC54), 3) << "the cursor rests on a link";

    // Leaving on a link does not end the level pages. The return routine answers 0, makes page B
    // current and opens it at index 1, whose entry of kind 7 was planted for this.
    w.call(level_page_leave);
    EXPECT_EQ(w.call(level_pages_return, {0x8011B68C}), 0u);
    EXPECT_EQ(w.u32(0x8011DC50), 0x8011BCBCu);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC54), 1);
    EXPECT_EQ(w.u32(ui::kScreenTable + 16 + 12), 0x8011BCBCu) << "page B in page A's slot";
    EXPECT_EQ(data_of(w, w.u32(0x8011BCBC + 4) + 112), 0x80117104u) << "page B's label of other kinds";

    // With the second exit code set, the return routine gives that code back and requests submode
    // 7 of top mode 1 instead of changing pages.
    set_exit2(w.rdram, 3);
    EXPECT_EQ(w.call(level_pages_return, {0x8011BCBC}), 3u);
    EXPECT_EQ(w.u32(kTopRequested), 1u);
    EXPECT_EQ(w.u32(kSubRequested), 7u);
}

TEST(MatchSettings, ModeSixFixesTheSettingsAndOtherModesCopyThem) {
    // In mode 6 port 1 depends on the player count: a computer, kind 1, against a single player
    // and a human, kind 2, with two. The other ports and the settings are the same either way.
    for (const int8_t players : {int8_t{1}, int8_t{2}}) {
        ScreenWorld w;
        kiln::write32(w.rdram, kMode, 6);
        kiln::write8(w.rdram, kPlayers, static_cast<uint8_t>(players));
        w.call(match_settings_prepare);
        EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80117EE4, 4), (Words{1, 1, 1, 1}));
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kSlotKindSetting, 4), (Words{2, players == 1 ? 1u : 2u, 2, 2}));
        EXPECT_EQ(w.u32(0x80117EBC), 1u);
    }
    ScreenWorld w;
    kiln::write32(w.rdram, kMode, 2);
    // The chosen values and the ones in force are separate words. 0x80117EB8 is copied to
    // 0x80117EBC and 0x80117EC0 to 0x80117EC4, so a 3 and a 1 have to appear where zeros were
    // planted.
    kiln::testing::plant_words(w.rdram, 0x80117EB8, {3, 0, 1, 0, 0});
    kiln::testing::plant_words(w.rdram, 0x80117EF4, {3, 2, 1, 3});
    w.call(match_settings_prepare);
    EXPECT_EQ(w.u32(0x80117EBC), 3u);
    EXPECT_EQ(w.u32(0x80117EC4), 1u);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80117EE4, 4), (Words{3, 2, 1, 3}));
}

// ---- Side screen --------------------------------------------------------------------------------

constexpr uint32_t kPanels[] = {0x8011DAE4, 0x8011DB54, 0x8011DBC4, 0x8011DC34};

// Gives each of the four panels its list and the side screen a list with the swatch mark. In a
// panel, element 3 shows whether the port takes part and element 4 its side.
struct SideWorld : ScreenWorld {
    SideWorld() {
        for (uint32_t panel : kPanels) kiln::write32(rdram, panel + 4, list({{1}, {4}, {1}, {4}, {4}, {1}}));
        kiln::write32(rdram, 0x8011D9CC + 4, list({{1, 0, 0, 0, 0x80117190}, {1}, {1}, {1}, {1}, {1}}));
        parent = screen(list({{1}}));
        // The side screen borrows the tables at 0xC and 0x10 from an ordinary screen, so that it
        // can be opened like one.
        kiln::write32(rdram, 0x8011D9CC + 0xC, masks_of(parent));
        kiln::write32(rdram, 0x8011D9CC + 0x10, u32(parent + 0x10));
    }
    uint32_t masks_of(uint32_t s) const { return u32(s + 0xC); }
    uint32_t side(uint32_t p) const { return u32(kSlotTeamSetting + 4 * p); }
    uint32_t element(uint32_t p, uint32_t n) const { return u32(kPanels[p] + 4) + 16 * n; }
    // Opens the side screen before setting it up, which gives it slot 0 and its panels the slots
    // after it. Player count and mode must be in place first, because the set-up chooses sides and
    // kinds from them.
    void setup(int8_t players, uint32_t mode) {
        kiln::write8(rdram, kPlayers, static_cast<uint8_t>(players));
        kiln::write32(rdram, kMode, mode);
        call(ui_screen_open, {0x8011D9CC, 0, 1});
        call(side_screen_setup, {0x8011D9CC});
    }
    uint32_t parent = 0;
};

TEST(SideScreen, AFirstVisitWithOnePlayerJoinsOneComputerOpponent) {
    SideWorld w;
    w.setup(1, 2);
    // With one player a computer is added at port 1 on another side, 2 against 3, and ports 2 and
    // 3 stay out with side 0 and kind 0.
    EXPECT_EQ((Words{w.side(0), w.side(1), w.side(2), w.side(3)}), (Words{3, 2, 0, 0}));
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kSlotKindSetting, 4), (Words{2, 1, 0, 0}));
    EXPECT_EQ(data_of(w, w.element(1, 3)), 0x80118EDCu);
    EXPECT_EQ(data_of(w, w.element(2, 3)), 0x80118EE0u);
    EXPECT_EQ(w.slot_flags(1), 0xC1);
    EXPECT_EQ(w.slot_flags(2), 0x81);

    // Joining is a toggle and would take port 1 out again. As the only opponent it is refused, and
    // the text for taking part remains.
    w.call(side_panel_join, {kPanels[1], w.element(1, 3)});
    EXPECT_EQ(data_of(w, w.element(1, 3)), 0x80118EDCu) << "the last opponent stays";
}

TEST(SideScreen, TheNextSideSkipsASideThatWouldLeaveNobodyToFight) {
    {
        SideWorld w;
        // Mode 8 has sides 5 and 6 only. Port 1 holds 6, so the step from 5 moves on to 6, finds
        // both on one side and steps again, back to 5.
        w.setup(1, 8);
        EXPECT_EQ((Words{w.side(0), w.side(1)}), (Words{5, 6}));
        w.call(side_panel_next, {kPanels[0], w.element(0, 4)});
        EXPECT_EQ(w.side(0), 5u) << "6 would match port 1: stepped again";
        EXPECT_EQ(data_of(w, w.element(0, 4)), 0x8011DA58u);
    }
    {
        SideWorld w;
        w.setup(2, 2);
        // In mode 2 the sides run from 1 to 4. Port 1 goes from 2 to 3 and back, and the next step
        // down would reach port 0's side 1, so it goes on round the ring to 4.
        kiln::testing::plant_words(w.rdram, kSlotTeamSetting, {1, 2, 0, 0});
        w.call(side_panel_next, {kPanels[1], w.element(1, 4)});
        EXPECT_EQ(w.side(1), 3u);
        w.call(side_panel_prev, {kPanels[1], w.element(1, 4)});
        EXPECT_EQ(w.side(1), 2u);
        w.call(side_panel_prev, {kPanels[1], w.element(1, 4)});
        EXPECT_EQ(w.side(1), 4u) << "1, which port 0 holds: on to 4";
    }
}

TEST(SideScreen, ConfirmingEveryHumanPanelEndsTheScreen) {
    SideWorld w;
    w.setup(1, 2);
    w.call(ui_screens_update);
    // The first frame answers 0 because one human panel is still unconfirmed. The computer's panel
    // is never confirmed in this test and does not hold the screen up.
    EXPECT_EQ(w.call(side_screen_frame, {0x8011D9CC}), 0u);
    w.call(side_panel_confirm, {kPanels[0], w.element(0, 3)});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC80), 0);
    // A confirmed panel gets another table at 0x10, in place of the one it had while it could
    // still be changed.
    EXPECT_EQ(w.u32(kPanels[0] + 0x10), 0x8011D438u);
    EXPECT_EQ(w.call(side_screen_frame, {0x8011D9CC}), 1u);
    EXPECT_EQ(w.s16(ui::kExitCode), 1);
    EXPECT_EQ(w.slot_flags(1), 0) << "the panels closed";
}

// ---- Password keypad, check and tank codes ------------------------------------------------------

struct KeypadWorld : ScreenWorld {
    // The keypad routines recognise a key by the text its data word points to and not by its
    // position. Eleven labels from element 12 on are enough, one for each key with a rule the test
    // looks at, and the other elements are mere targets for the focus.
    KeypadWorld() {
        const char* labels[] = {"B", "C", "N", "Z", "0", "5", "P", "EN", "ER", "EX", "+"};
        std::vector<El> keys(48, El{1, 0x10});
        for (size_t i = 0; i < 11; ++i) {
            const uint32_t text = alloc(4);
            kiln::testing::plant_string(rdram, text, labels[i]);
            keys[12 + i].data = text;
        }
        s = screen(list(keys));
    }
    uint32_t key(uint32_t i) const { return u32(s + 4) + 16 * (12 + i); }
    // Answers the element number and not the key number, so key 0 is 12. With no focus flag set it
    // gives 99, which no case expects.
    uint32_t focus_index() const {
        for (uint32_t n = 0; n < 48; ++n) {
            if ((kiln::read8(rdram, u32(s + 4) + 16 * n + 1) & 0x80) != 0) return n;
        }
        return 99;
    }
    uint32_t s = 0;
};

TEST(Keypad, MovesFollowTheKeysLabels) {
    struct Case {
        uint32_t key;
        TranslatedFunction* move;
        uint32_t to;
    };
    // Targets are element numbers. B is element 12 and moves down by 11 to 23, while N at 14 moves
    // by 10 to 24, as the rows are not equally long. Moving left from B wraps to 22, and moving
    // right from 22 comes back to 12. EN has nothing below it and C nothing above, so the focus
    // stays on them.
    for (const Case c :
         {Case{0, keypad_down, 23}, Case{2, keypad_down, 24}, Case{4, keypad_down, 36}, Case{5, keypad_down, 36},
          Case{7, keypad_down, 19}, Case{4, keypad_up, 6}, Case{7, keypad_up, 11}, Case{6, keypad_up, 7},
          Case{1, keypad_up, 13}, Case{0, keypad_left, 22}, Case{6, keypad_left, 27}, Case{8, keypad_left, 21},
          Case{9, keypad_left, 20}, Case{2, keypad_right, 4}, Case{3, keypad_right, 6}, Case{10, keypad_right, 12},
          Case{7, keypad_right, 18}, Case{9, keypad_right, 22}}) {
        KeypadWorld w;
        kiln::write8(w.rdram, w.key(c.key) + 1, 0x90);
        w.call(c.move, {w.s, w.key(c.key)});
        EXPECT_EQ(w.focus_index(), c.to) << "key " << c.key;
    }
}

TEST(Keypad, TypingStopsAtTenCharactersAndWaitsForTheExitCodeButErasingDoesNot) {
    KeypadWorld w;
    w.f("pak_init_port");  // keep the world's fakes
    auto& append = w.fake(0x80097508, "string_append_char");
    auto& drop = w.fake(0x80097530, "string_drop_last_char");
    // The eleventh press finds the length at 10 and appends nothing. The fake does not change the
    // text, so the limit must come from the length counter and not from the text itself.
    for (int i = 0; i < 11; ++i) w.call(keypad_type, {w.s, w.key(0)});
    EXPECT_EQ(append.call_count(), 10u);
    EXPECT_EQ(kiln::read16(w.rdram, frontend::kEntryLength), 10);
    EXPECT_EQ(append.calls()[0].args[1], uint32_t{'B'});
    kiln::write16(w.rdram, frontend::kEntryLength, 3);
    // A length of 3 leaves room to type, so the only thing that can stop this key is the pending
    // exit code.
    kiln::write16(w.rdram, ui::kExitCode, 1);
    w.call(keypad_type, {w.s, w.key(1)});
    EXPECT_EQ(append.call_count(), 10u);
    // Four erases from length 3 drop three characters, and the fourth finds 0 and does nothing.
    // Without that check the counter would go below zero.
    for (int i = 0; i < 4; ++i) w.call(keypad_erase);
    EXPECT_EQ(drop.call_count(), 3u);
    EXPECT_EQ(kiln::read16(w.rdram, frontend::kEntryLength), 0);
}

// Plants 33 code texts of its own, CODE0 to CODE32, behind the table of pointers the password
// check walks. The number in the text is the index in the table, so a test can name a code by its
// index.
struct PasswordWorld : ScreenWorld {
    PasswordWorld() {
        for (uint32_t d = 0; d < 33; ++d) {
            const uint32_t text = alloc(8);
            kiln::testing::plant_string(rdram, text, "CODE" + std::to_string(d));
            kiln::write32(rdram, 0x80121C3C + 4 * d, text);
        }
        entry("");
    }
    void entry(const std::string& text) { kiln::testing::plant_string(rdram, frontend::kEntryText, text); }
    uint32_t check(const std::string& text) {
        entry(text);
        return call(password_check, {frontend::kEntryText, 0});
    }
};

TEST(PasswordCheck, EachCodeSwitchesItsFlagAndAnswers) {
    struct Case {
        uint32_t code;
        uint32_t flag;
        uint32_t answer;
    };
    // Codes are switches: the same text entered twice in one world sets the flag and clears it
    // again. The answer is the same both times, so it does not tell which way the flag went.
    for (const Case c :
         {Case{2, 0x80125AB0, 0x80121B30}, Case{3, 0x80125AB1, 0x80121B40}, Case{5, 0x80121CE1, 0x80121B60},
          Case{22, 0x80121CE2, 0x80121B80}, Case{26, 0x80125AB5, 0x80121BCC}, Case{28, 0x80125AB8, 0x80121BEC},
          Case{32, 0x80125ABC, 0x80121C2C}}) {
        PasswordWorld w;
        const std::string code = "CODE" + std::to_string(c.code);
        EXPECT_EQ(w.check(code), c.answer);
        EXPECT_EQ(kiln::read8(w.rdram, c.flag), 1) << c.code;
        EXPECT_EQ(w.check(code), c.answer);
        EXPECT_EQ(kiln::read8(w.rdram, c.flag), 0) << c.code;
    }
    PasswordWorld w;
    // Code 4 sets both flags that codes 2 and 3 switch singly.
    EXPECT_EQ(w.check("CODE4"), 0x80121B4Cu);
    EXPECT_EQ((Words{kiln::read8(w.rdram, 0x80125AB0), kiln::read8(w.rdram, 0x80125AB1)}), (Words{1, 1}));
    EXPECT_EQ(w.check("CODE0"), 0x80121B14u);
    EXPECT_EQ(kiln::read16(w.rdram, frontend::kCodeMode), 1);
    EXPECT_EQ(w.check("CODE1"), 0x80121B20u);
    EXPECT_EQ(kiln::read16(w.rdram, 0x80117F48), 1);
}

TEST(PasswordCheck, SequenceCodesRequestTheirBlocksAndOtherTextsTryTheProgressDecoder) {
    PasswordWorld w;
    // The sixteen codes from 6 to 21 share one answer and differ in the block they request. The
    // calls are recorded in order, so calls[0] belongs to code 6 and calls[15] to code 21.
    for (uint32_t d = 6; d <= 21; ++d) EXPECT_EQ(w.check("CODE" + std::to_string(d)), 0x80121B70u);
    const auto calls = w.f("sequence_request").calls();
    ASSERT_EQ(calls.size(), 16u);
    EXPECT_EQ((Words{calls[0].args[0], calls[0].args[1]}), (Words{0xB0514720, 0xB0529426}));
    EXPECT_EQ((Words{calls[15].args[0], calls[15].args[1]}), (Words{0xB0581110, 0xB058124A}));
    EXPECT_EQ(kiln::read8(w.rdram, 0x80121CE0), 2);

    auto& decode = w.stand_in("progress_code_decode");
    // The whole text has to match. This one begins like code 12 but has one more letter, so it
    // goes to the decoder, and the decoder's 0 becomes the answer 0.
    EXPECT_EQ(w.check("CODE12X"), 0u);
    ASSERT_EQ(decode.call_count(), 1u);
    EXPECT_EQ(decode.calls()[0].args[0], frontend::kEntryText);
    decode.returns(1);
    EXPECT_EQ(w.check("QWERTY"), 0x80121BA0u);
    EXPECT_EQ(w.check(""), 0u);
    EXPECT_EQ(decode.call_count(), 2u) << "an empty text is not decoded";
}

TEST(PasswordConfirm, TheCustomTankCodeClearsTheEntryAndAWrongTextShowsTheError) {
    PasswordWorld w;
    const uint32_t keys = w.list({{1}, {1}});
    w.entry("CODE0");
    kiln::write16(w.rdram, frontend::kEntryLength, 5);
    // The first code asks for a further text. The answer is kept at 0x8011A258 for display, text
    // and length are emptied together so that typing starts anew, and the exit code stays 0 to
    // keep the keypad open.
    w.call(password_confirm, {0, keys});
    EXPECT_EQ(w.u32(0x8011A258), 0x80121B14u);
    EXPECT_EQ(kiln::read8(w.rdram, frontend::kEntryText), 0);
    EXPECT_EQ(kiln::read16(w.rdram, frontend::kEntryLength), 0);
    EXPECT_EQ(w.s16(ui::kExitCode), 0);

    // CODE0 has switched the code mode on, and it is put back to 0 so that the next text is
    // checked as a password.
    kiln::write16(w.rdram, frontend::kCodeMode, 0);
    w.entry("NOPE");
    w.call(password_confirm, {0, keys});
    EXPECT_EQ(data_of(w, keys + 16), 0x80119C3Cu);
    // A rejected text stays in the entry and can be corrected, unlike an accepted one.
    EXPECT_EQ(kiln::testing::read_string(w.rdram, frontend::kEntryText), "NOPE");
}

TEST(TankCodes, CodesDecodeIntoTheCustomSlotsWhichWrapWhileTheCountStopsAtFour) {
    ScreenWorld w;
    // Letters count by their place in this alphabet of 21, so B is 0 and C is 1.
    kiln::testing::plant_string(w.rdram, 0x801225C4, "BCDFGHJKLMNPQRSTVWXYZ");
    for (uint32_t k = 0; k < 15; ++k) kiln::write32(w.rdram, 0x80123AC8 + 4 * k, 100 + k);
    auto& mix = w.fake(0x8009E250, "code_value_mix");
    // L: nibbles 0-4 = 3, 12, 15, 10, 0; bits 20-23 = 14; bits 24-27 = 7; bits 28-31 = 0. H bit 0 clear.
    mix.returns(kiln::testing::FakeResult{0x00000002, 0x07E0AFC3});
    const uint32_t text = w.alloc(8);
    kiln::testing::plant_string(w.rdram, text, "CB*");
    // Five decodes fill custom slots 0 to 3 and then slot 0 again. The count at 0x80122380 stops
    // at 4, while the next slot at 0x80122381 goes round and stands at 1.
    for (int i = 0; i < 5; ++i) w.call(tank_code_decode, {text});
    EXPECT_EQ(mix.calls()[0].args[0], 0u);
    // C, B and the asterisk give (1 * 21 + 0) * 21 + 21 = 462, the low word that goes into the
    // mixing. The high word is still 0.
    EXPECT_EQ(mix.calls()[0].args[1], (1u * 21 + 0) * 21 + 21) << "a character outside the alphabet counts 21";
    EXPECT_EQ(kiln::read8(w.rdram, 0x80122380), 4);
    EXPECT_EQ(kiln::read8(w.rdram, 0x80122381), 1);
    // Ratings above 10 have 11 taken off: 12 becomes 1 and 15 becomes 4, while 3, 10 and 0 stay.
    // The weapons are looked up in the table of 100 + k, so 14 gives 114 and 7 gives 107.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80122534, 8), (Words{3, 1, 4, 10, 0, 0, 114, 107}));

    mix.returns(kiln::testing::FakeResult{0x00000003, 0x07E0AFC3});
    w.call(tank_code_decode, {text});
    // The sixth decode goes into slot 1, 36 bytes after slot 0. Word 7 at 0x1C is the second
    // weapon and would be 107 again if the bit were ignored.
    EXPECT_EQ(w.u32(0x80122534 + 36 + 0x1C), 0u) << "H bit 0 takes the second weapon away";
}

// ---- Set-ups and element routines ---------------------------------------------------------------

TEST(FrontendSetups, SubmodeZeroLoadsFontTwoOnlyWithoutControllers) {
    for (const uint32_t controllers : {0u, 1u}) {
        ScreenWorld w;
        // The TV type must not be 0 here, or the routine would choose its root by that and not
        // look at the controllers.
        kiln::write32(w.rdram, 0x80000300, 1);
        kiln::write32(w.rdram, kControllers, controllers);
        w.call(frontend_submode0_start);
        EXPECT_EQ(w.f("font_load").call_count(), controllers == 0 ? 3u : 2u);
        EXPECT_EQ(w.u32(ui::kScreenTable + 12), controllers == 0 ? 0x8011FB40u : 0x8011FC30u);
    }
}

TEST(FrontendSetups, TheSummaryRatesTheTotalsAndFitsThePlayerCount) {
    struct Case {
        int32_t total;
        uint32_t text;
    };
    // The cases stand on both sides of the bounds, since these are exclusive. The negative total
    // checks that the word is read as signed: as unsigned, -5 would get the top text.
    for (const Case c : {Case{69999, 0x80121810}, Case{70000, 0x80121820}, Case{149999, 0x8012183C},
                         Case{150000, 0x8012184C}, Case{-5, 0x80121810}}) {
        ScreenWorld w;
        kiln::write8(w.rdram, kPlayers, 1);
        kiln::write32(w.rdram, 0x803A8318, static_cast<uint32_t>(c.total));
        // The second total lies exactly on a bound. 90000 is no longer below 90000, so it gets the
        // third text whatever the first total is.
        kiln::write32(w.rdram, 0x803A831C, 90000);
        w.call(frontend_submode8_start);
        EXPECT_EQ(w.u32(0x80121948), c.text) << c.total;
        EXPECT_EQ(w.u32(0x80121988), 0x80121830u);
        EXPECT_EQ(w.u32(0x80121918), 0x8012013Cu);
        // This is the last of the five second-line elements. One player turns it to kind 1, and
        // otherwise it would be 5.
        EXPECT_EQ(kiln::read8(w.rdram, 0x80121980), 1);
        EXPECT_EQ(w.u32(ui::kScreenTable + 12), 0x801219E4u);
    }
}

TEST(ElementRoutines, TimeTextsFitTheResultPagesBuffers) {
    ScreenWorld w;
    // The C library's formatting of the image's two time formats, "%d:%02d:%02d" and "%d:%02d".
    w.fake(0x80110044, "lib_sprintf").records_stack_args(1).does([](uint8_t* r, RegisterContext* c) {
        char text[64];
        const auto v = [&](int n) {
            // The first four arguments come in registers and later ones on the stack. In the
            // format with hours, the seconds are argument 4 and have to be read from there.
            return static_cast<int>(n < 4 ? kiln::arg_u32(c, n) : kiln::stack_arg_u32(r, c, n));
        };
        const int n = kiln::arg_u32(c, 1) == 0x800740EC
                          ? std::snprintf(text, sizeof text, "%d:%02d:%02d", v(2), v(3), v(4))
                          : std::snprintf(text, sizeof text, "%d:%02d", v(2), v(3));
        kiln::testing::plant_string(r, kiln::arg_u32(c, 0), text);
        // Answers the full length, as the C library does, even where the caller goes on to shorten
        // the text.
        c->r2 = n;
    });
    const uint32_t buffer = w.alloc(16);
    struct Counted {
        uint32_t time;
        std::string text;
        uint32_t count;  // what lib_sprintf answered
    };
    // Time counts 30 to the second, so 1800 is a minute and 108000 an hour. 30 * 61 is 61 seconds,
    // or 1:01. A thousand hours and 59 minutes make the ten characters 1000:59:00, of which nine
    // and the terminator fit.
    for (const Counted& c : {Counted{30 * 61, "1:01", 4}, Counted{108000 + 1800 * 2 + 30 * 3, "1:02:03", 7},
                             Counted{108000u * 1000 + 1800 * 59, "1000:59:0", 10}}) {
        // The filling shows how far the routine writes, as an untouched byte still reads 0xAA.
        kiln::testing::plant_bytes(w.rdram, buffer, std::vector<uint8_t>(16, 0xAA));
        EXPECT_EQ(w.call(format_time_text, {c.time, buffer}), c.count) << c.text << ": cut, but counted whole";
        EXPECT_EQ(kiln::testing::read_string(w.rdram, buffer), c.text);
        EXPECT_EQ(kiln::read8(w.rdram, buffer + 10), 0xAA) << "nothing past the tenth byte";
    }
}

TEST(ElementRoutines, TheLockedScreenIsLeftOnlyOnceUnlockedAndARecheckFindsControllers) {
    ScreenWorld w;
    const uint32_t other = w.screen(w.list({{1}}));
    // The lock belongs to screen 0x8011FE9C and not to the leave routine. The same call made with
    // another screen sets the exit code while the lock is on.
    w.call(ui_open_8011FE9C_locked, {other});
    w.call(ui_leave_8011FE9C, {0x8011FE9C});
    EXPECT_EQ(w.s16(ui::kExitCode), 0);
    w.call(ui_leave_8011FE9C, {other});
    EXPECT_EQ(w.s16(ui::kExitCode), 1);
    kiln::write16(w.rdram, ui::kExitCode, 0);
    EXPECT_EQ(w.call(ui_unlock_8011FE9C, {0x8011FE9C}), 1u);
    w.call(ui_leave_8011FE9C, {0x8011FE9C});
    EXPECT_EQ(w.s16(ui::kExitCode), 1);

    EXPECT_EQ(w.call(controllers_recheck), 0u);
    EXPECT_EQ(w.u32(kTopFrames), 1u);
    // The fake changes the controller count during the call, so the recheck must read the count
    // after pak_init_port returns. Finding controllers, it answers 1 and sets the frame count to
    // -1.
    w.f("pak_init_port").does([](uint8_t* r, RegisterContext*) { kiln::write32(r, kControllers, 2); });
    EXPECT_EQ(w.call(controllers_recheck), 1u);
    EXPECT_EQ(w.u32(kTopFrames), 0xFFFFFFFFu);
}

TEST(SmallActions, OpenActionsKeepTheirScreenOpenUnlessTheyHideIt) {
    ScreenWorld w;
    const uint32_t s = w.screen(w.list({{1}}));
    w.call(ui_screen_open, {s, 0, 1});
    // Only the low 16 bits of this answer are compared. The action leaves the screen as it is,
    // while the next one answers 1 and hides it, which clears flag 0x01 and leaves 0xC0.
    EXPECT_EQ(w.call(ui_action_open_8AAC, {s}) & 0xFFFF, 0u);
    EXPECT_EQ(w.call(ui_action_open_A898, {s}), 1u);
    EXPECT_EQ(w.slot_flags(0), 0xC0);
    for (TranslatedFunction* exit : {ui_action_exit_a, ui_action_exit_b, ui_action_exit_c, ui_action_exit_d}) {
        // The code is zeroed before each action, so that each of the four has to set it itself.
        kiln::write16(w.rdram, ui::kExitCode, 0);
        EXPECT_EQ(w.call(exit, {s}), 0u);
        EXPECT_EQ(w.s16(ui::kExitCode), 1);
    }
    w.call(ui_action_exit2, {s});
    EXPECT_EQ(w.s16(ui::kExitCode2), 1);
}

}  // namespace
}  // namespace game
