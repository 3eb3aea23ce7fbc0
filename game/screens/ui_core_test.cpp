// The screen system: front-end frame and UI timing, element drawing, the screen table, input and
// focus, and the element scripts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/frontend.hpp"
#include "screens/screen_test_world.hpp"
#include "screens/screens.hpp"
#include "sprites/sprites.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using El = testing::ScreenWorld::El;
using testing::ScreenWorld;
using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

constexpr uint32_t kTopFrames = 0x802195D4;
constexpr uint32_t kSubFrames = 0x802195C4;
// The tests write these game variables straight into emulated memory. A zero in kSubFrames marks
// the first frame of the submode held in kSubCurrent, and a 1 in kTopCurrent selects play, which
// uses smaller list buffers and has no matrix buffers.
constexpr uint32_t kSubCurrent = 0x802195CC;
constexpr uint32_t kTopCurrent = 0x802195DC;
constexpr uint32_t kFrameStep = 0x80219488;

// Filters the recorded calls down to the names in `keep`, in the order they happened and with
// repeats kept. Comparing the result with a list therefore checks both the order and the number of
// the chosen calls, while calls to other fakes may come in between without failing the test.
Names names_of(const ScreenWorld& w, std::initializer_list<const char*> keep) {
    Names out;
    for (const std::string& n : w.fakes.call_names()) {
        for (const char* k : keep) {
            if (n == k) out.push_back(n);
        }
    }
    return out;
}

// ---- Frame and timing ---------------------------------------------------------------------------

TEST(FrontendFrame, TheFirstFrameOfASubmodeRebuildsTheUiStateAndOpensThatSubmodesRoot) {
    struct Case {
        uint32_t submode;
        uint32_t root;
    };
    // TV type 1 and one controller: submodes other than 1, 2 and 8 open the submode-0 tree.
    for (const Case c : {Case{0, 0x8011FC30}, Case{1, 0x8011F804}, Case{3, 0x8011FC30}, Case{7, 0x8011FC30},
                         Case{8, 0x801219E4}, Case{2, 0x801189A8}}) {
        // A fresh world for each case keeps one submode's screens and buffers from leaking into
        // the next.
        ScreenWorld w;
        w.stand_in("light_table_clear");
        kiln::write32(w.rdram, 0x80000300, 1);
        kiln::write32(w.rdram, 0x80114804, 1);
        kiln::write32(w.rdram, kSubCurrent, c.submode);
        kiln::write32(w.rdram, kSubFrames, 0);
        // The exit code and slot 7 start out dirty, so the zero checks below can pass only if the
        // frame really clears them. Slots are 16 bytes apart, with the flags in the first halfword
        // and the screen address at byte 12.
        kiln::write16(w.rdram, ui::kExitCode, 4);
        kiln::write16(w.rdram, ui::kScreenTable + 16 * 7, 0x83);  // a screen of the last submode
        w.call(frontend_frame);
        EXPECT_EQ(w.u32(ui::kScreenTable + 12), c.root) << c.submode;
        EXPECT_EQ(w.slot_flags(0), 0x83) << "opened, then made active by the update pass";
        EXPECT_EQ(w.slot_flags(7), 0) << c.submode;
        EXPECT_EQ(w.s16(ui::kExitCode), 0);
        // The memory is cut up in one run from 0x8023A070: two lists of 60000 bytes, then two
        // matrix buffers of 1920 bytes. 1920 is 30 matrices of 64 bytes, the same thirty that the
        // model test below runs out of.
        EXPECT_EQ(kiln::testing::read_words(w.rdram, ui::kListBuffers, 2), (Words{0x8023A070, 0x8023A070 + 60000}));
        EXPECT_EQ(kiln::testing::read_words(w.rdram, ui::kMatrixBuffers, 2),
                  (Words{0x8023A070 + 120000, 0x8023A070 + 121920}));
        // The order matters here: the renderer must be idle before the heap it may still be
        // reading is started again, and the finished list is handed over last.
        EXPECT_EQ(names_of(w, {"gfx_wait_tasks_idle", "bump_heap_init", "light_table_clear", "controller_wait_read",
                               "controller_request_read", "dl_append_call_second"}),
                  (Names{"gfx_wait_tasks_idle", "bump_heap_init", "light_table_clear", "controller_wait_read",
                         "controller_request_read", "dl_append_call_second"}));
    }
}

TEST(FrontendFrame, LaterFramesOnlyUpdateDrawAndTime) {
    ScreenWorld w;
    w.front_buffers();
    w.call(frontend_frame);
    // A second heap start would hand out memory that the current buffers already occupy, so the
    // count must stay at zero once the submode is running.
    EXPECT_EQ(w.stand_in("bump_heap_init").call_count(), 0u);
    EXPECT_EQ(w.f("dl_append_call_second").call_count(), 1u);
    EXPECT_EQ(w.f("dl_append_call_second").calls()[0].args[0], w.u32(ui::kListBuffers));
}

TEST(FrontendFrame, SubmodeTwoClampsTheModeChoiceAndOpensNothingWhenLoadingFails) {
    // Values 0 to 9 are kept and others become 1. The pairs test both sides of the upper limit (9
    // stays, 10 becomes 1), and 0xFFFFFFFF shows that a value which is -1 when read as signed is
    // caught too.
    for (const auto& [before, after] : {std::pair{10u, 1u}, {9u, 9u}, {0u, 0u}, {0xFFFFFFFFu, 1u}}) {
        ScreenWorld w;
        kiln::write32(w.rdram, 0x80117EB4, before);
        w.stand_in("level_load_graphics").returns(0xFFFFFFFF);
        w.call(frontend_mode2_start);
        EXPECT_EQ(w.u32(0x80117EB4), after) << before;
        EXPECT_EQ(w.slot_flags(0), 0);
        // The first and last of the 264 model entries are checked. 0xFFFFFFFF marks a model as not
        // loaded, so even after a failed load the table holds no stale model addresses.
        EXPECT_EQ(w.u32(kModelTable), 0xFFFFFFFFu);
        EXPECT_EQ(w.u32(kModelTable + 4 * 263), 0xFFFFFFFFu);
    }
}

TEST(FrontendFrame, SubmodeTwoKeepsTheLoadedBytesOpensTheRootAndPlacesTheSliders) {
    ScreenWorld w;
    const uint32_t slider_part = w.alloc(16);
    // Elements are 16 bytes, so the byte offsets used here are list indexes: 0x1B0 is element 27
    // and 0x1F0 is element 31. The elements right after them, at 0x1C0 and 0x200, are the ones
    // whose x the sliders move. Four spare elements keep those offsets inside the list.
    std::vector<El> sound(0x200 / 16 + 4, El{1});
    // Both sliders share one part on purpose. The second placement overwrites the first, so the
    // single value read back from the part also tells which slider was placed last.
    sound[0x1B0 / 16] = El{16, 0, 0, 0, slider_part};
    sound[0x1F0 / 16] = El{16, 0, 0, 0, slider_part};
    kiln::write32(w.rdram, 0x8011931C + 4, w.list(sound));
    kiln::write8(w.rdram, 0x80117ED0, 40);
    kiln::write8(w.rdram, 0x80117ED1, 70);
    kiln::write16(w.rdram, 0x8011DC5A, 1);
    w.stand_in("level_load_graphics").returns(0x1000);
    w.call(frontend_mode2_start);
    // The loader's return value is a byte count. The heap cursor moves from 0x8023A070 by exactly
    // that count, so that later allocations land behind the loaded graphics. 0xFFFFFFFF is the
    // failure value, as in the test above.
    EXPECT_EQ(w.u32(0x8023A068), 0x8023A070u + 0x1000) << "the loaded bytes stay taken";
    EXPECT_EQ(w.u32(ui::kScreenTable + 12), 0x801189A8u);
    EXPECT_EQ(kiln::read16(w.rdram, slider_part + 8), 81) << "the music slider placed last";
    const uint32_t list = w.u32(0x8011931C + 4);
    EXPECT_EQ(w.s16(list + 0x1C0 + 2), 40 + 28);
    EXPECT_EQ(w.s16(list + 0x200 + 2), 70 + 28);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DC5A), 0);
    const auto load = w.stand_in("level_load_graphics").calls()[0];
    EXPECT_EQ(load.args, (std::array<uint32_t, 4>{0x8023A070, 0x15D5D8, 0x803DA800, 0x25800}));
}

TEST(UiStep, TheFrontEndFollowsTheOsClockAndTheHostMayRoundIt) {
    ScreenWorld w;
    w.front_buffers();
    kiln::writef32(w.rdram, 0x80073290, 60.0f);
    kiln::writef32(w.rdram, 0x80073294, 2000000.0f);
    kiln::testing::plant_words(w.rdram, ui::kClockHigh, {0, 1000});
    w.clock = 51000;  // 50 ms at a million counts a second
    w.call(frontend_frame);
    // The step is the elapsed count times 60 / 2000000: 51000 - 1000 = 50000 counts give 1.5. The
    // new clock is then stored as the base for the next frame.
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, ui::kStep), 1.5f);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, ui::kClockHigh, 2), (Words{0, 51000}));

    // The hook finds the computed step in f0, and whatever it leaves there is what gets stored.
    // Doubling it makes the hook's effect visible in the next result.
    testing::ScopedHostHook hook(HostHook::RoundFrameStep,
                                 [](uint8_t*, RegisterContext* c) { c->f0.fl = c->f0.fl * 2.0f; });
    // The clock moves on by exactly 2^32 counts, so the low word stays at 51000 and only the high
    // word changes. A difference taken on the low words alone would give a step of 0.
    w.clock = 51000 + (uint64_t{1} << 32);  // borrow across the words
    w.call(frontend_frame);
    // 4294.967296 million counts times 30 per million, doubled by the hook, is about 257698.
    // Floats of that size lie 1/64 apart, hence a tolerance of 0.05 and not an exact comparison.
    EXPECT_NEAR(kiln::readf32(w.rdram, ui::kStep), 2.0 * 4294.967296 * 30.0, 0.05);
}

TEST(UiStep, PlayFollowsRealTimeOnlyInSubmodesFiveToSeven) {
    // Submodes 4 and 8 sit just outside the real-time range, and 0xFFFFFFFF guards against a
    // signed comparison that would let -1 through.
    for (const uint32_t sub : {0u, 3u, 4u, 5u, 6u, 7u, 8u, 0xFFFFFFFFu}) {
        ScreenWorld w;
        w.front_buffers();
        kiln::write32(w.rdram, kTopCurrent, 1);
        kiln::write32(w.rdram, kSubCurrent, sub);
        kiln::writef32(w.rdram, kFrameStep, 1.25f);
        kiln::writef32(w.rdram, 0x80073298, 60.0f);
        kiln::writef32(w.rdram, 0x8007329C, 1000000.0f);
        w.clock = 100000;
        w.call(ui_play_frame);
        // In real time the step is 100000 x 60 / 1000000 = 6. In the other submodes the game's own
        // frame step of 1.25 is copied, and the stored clock must stay untouched at 0.
        const bool real = sub >= 5 && sub <= 7;
        EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, ui::kStep), real ? 6.0f : 1.25f) << sub;
        EXPECT_EQ(w.u32(ui::kClockLow), real ? 100000u : 0u) << sub;
    }
}

TEST(UiTimerInit, FreesEverySlotAndTakesThePlayBuffers) {
    ScreenWorld w;
    // All twenty slots begin as active screens, so a slot that the reset skips shows up as 0x83.
    for (uint32_t n = 0; n < 20; ++n) kiln::write16(w.rdram, ui::kScreenTable + 16 * n, 0x83);
    kiln::write16(w.rdram, ui::kParity, 1);
    kiln::write16(w.rdram, ui::kExitCode2, 2);
    w.clock = 77;
    w.call(ui_timer_init);
    for (uint32_t n = 0; n < 20; ++n) EXPECT_EQ(w.slot_flags(n), 0);
    EXPECT_EQ(kiln::read16(w.rdram, ui::kParity), 0);
    EXPECT_EQ(w.s16(ui::kExitCode2), 0);
    EXPECT_EQ(w.u32(ui::kClockLow), 77u);
    // Play takes two lists of 24240 bytes, against 60000 in the front end. The second list starts
    // where the first ends, so writing past the first would damage the list of the other frame.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, ui::kListBuffers, 2), (Words{0x8023A070, 0x8023A070 + 24240}));
    EXPECT_EQ(w.f("match_ui_reset").call_count(), 1u);
}

// ---- Drawing ------------------------------------------------------------------------------------

constexpr uint32_t kPrologue[] = {0xDE000000, 0x01000138};

TEST(ScreenDraw, AnEmptyListAppendsOnlyThePrologueAndAGatedScreenNothing) {
    ScreenWorld w;
    w.front_buffers();
    std::vector<std::string> hooks;
    // The hook lambdas capture nothing, so they reach this test's vector through a static pointer.
    // It is set again on each run because the vector itself is a local.
    static std::vector<std::string>* seen = nullptr;
    seen = &hooks;
    testing::ScopedHostHook scan(HostHook::ScanHudList, [](uint8_t*, RegisterContext*) { seen->push_back("scan"); });
    testing::ScopedHostHook align(HostHook::AlignHudElement,
                                  [](uint8_t*, RegisterContext*) { seen->push_back("align"); });
    testing::ScopedHostHook reset(HostHook::ResetHudAlignment,
                                  [](uint8_t*, RegisterContext*) { seen->push_back("reset"); });
    const uint32_t s = w.screen(w.list({}));
    EXPECT_EQ(w.draw(s), (Words{kPrologue[0], kPrologue[1]}));
    // With no elements there is nothing to align, yet the alignment reset still runs so that a
    // host setting cannot carry over to the next screen.
    EXPECT_EQ(hooks, (std::vector<std::string>{"scan", "reset"}));

    // The first word of a screen points to its gate. With this gate the screen stops before its
    // prologue, so neither a command nor the alignment reset appears, although the scan hook has
    // already run.
    const uint32_t gate = w.words({0x00010000});
    kiln::write32(w.rdram, s, gate);
    hooks.clear();
    EXPECT_EQ(w.draw(s), Words{});
    EXPECT_EQ(hooks, (std::vector<std::string>{"scan"}));
}

TEST(ScreenDraw, ColourClassesAreEmittedOncePerRunAndAgainAfterARectangle) {
    ScreenWorld w;
    w.front_buffers();
    const uint32_t rect = w.words({0x00140008, 0x01020304});
    // The flag byte picks the colour class: 0x10 gives 0x100000FF, 0x90 gives 0x200000FF and 0x03
    // gives 0x500000FF. The second 0x10 element emits nothing because its colour is already set.
    // The rectangle sets a colour of its own, so the next 0x10 element has to send its class
    // again.
    const uint32_t s =
        w.screen(w.list({{1, 0x10}, {1, 0x10}, {3, 0x10, 0, 0, rect}, {1, 0x10}, {1, 0x90}, {30, 0x03}}));
    EXPECT_EQ(w.draw(s), (Words{kPrologue[0], kPrologue[1], 0xFA000000, 0x100000FF, testing::kSetupMark | 3, 0,
                                0xFA000000, 0x01020304, 0xF6050020, 0, 0xFA000000, 0x100000FF, 0xFA000000, 0x200000FF,
                                0xFA000000, 0x500000FF}));
}

TEST(ScreenDraw, RectanglesClipAtTheScreenEdgesAndAlphaZeroDrawsNothing) {
    ScreenWorld w;
    w.front_buffers();
    // The size is packed as width and height: 0x0014 by 0x000A is 20 by 10. Placed at (-5, -3) the
    // rectangle ends at (15, 7), and its top left corner, which would be negative, is clamped to
    // 0. The fill command takes coordinates in quarter pixels, hence the shifts by 14 and 2.
    const uint32_t rect = w.words({0x0014000A, 0x102030FF});
    // The last byte of the colour is the alpha. At zero the element adds neither a colour nor a
    // fill command.
    const uint32_t clear = w.words({0x0014000A, 0x10203000});
    const uint32_t s = w.screen(w.list({{3, 0, -5, -3, rect}, {3, 0, 0, 0, clear}}), 0, 0, 0, 0);
    EXPECT_EQ(w.draw(s), (Words{kPrologue[0], kPrologue[1], testing::kSetupMark | 3, 0, 0xFA000000, 0x102030FF,
                                0xF6000000 | (15 << 14) | (7 << 2), 0}));
}

TEST(ScreenDraw, TextStylesNumbersAndUnknownKindsDrawAsTheirRecordsSay) {
    ScreenWorld w;
    w.front_buffers();
    kiln::writef32(w.rdram, 0x8007319C, 1.0f);
    // The font number 0xFFFD is -3 as a signed halfword, which selects slot 2 with fixed pitch.
    // The two floats are the scales that the number below must be drawn with.
    const uint32_t style = w.words({0xFFFD0000, kiln::f32_bits(2.0f), kiln::f32_bits(0.5f)});
    // The value is a single byte, 0xF0, at the start of a big-endian word. It reaches the draw
    // call as 0xFFFFFFF0, which shows that it is sign-extended from eight bits.
    const uint32_t value = w.words({0xF0000000});
    const uint32_t number = w.words({value, 0x80420000});
    const uint32_t text = w.words({0x41420000});
    const uint32_t s =
        w.screen(w.list({{2, 0, 0, 0, style}, {8, 0, 7, 9, number}, {4, 0, 1, 2, text}, {24}, {255}}), 0, 0, 100, 50);
    // Kinds 24 and 255 leave no words behind, so an unknown kind is skipped without ending the
    // list or upsetting its neighbours.
    EXPECT_EQ(w.draw(s), (Words{kPrologue[0], kPrologue[1], testing::kSetupMark | 2, 0, testing::kHexMark | 0xFFFFF0, 0,
                                testing::kTextMark | (text & 0xFFFFFF), 0}));
    EXPECT_EQ(kiln::read16(w.rdram, ui::kFont), 2);
    EXPECT_EQ(kiln::read16(w.rdram, fonts::kFixedWidth), 0) << "cleared when the screen is done";
    const auto hex = w.f("number_draw_hex").calls()[0];
    // Element positions are relative to the screen's origin of (100, 50): the number at (7, 9) is
    // drawn at (107, 59), and the text at x 1 is drawn at 101.
    EXPECT_EQ(hex.args, (std::array<uint32_t, 4>{ui::kListCursor, 0xFFFFFFF0, 2, 107}));
    EXPECT_EQ(hex.stack_args, (Words{59, kiln::f32_bits(2.0f), kiln::f32_bits(0.5f), 2}));
    EXPECT_EQ(w.f("text_draw").calls()[0].args[3], 101u);
}

TEST(ScreenDraw, ATextStyleAnswersItsSlotOrOneForAFixedPitchFont) {
    struct Row {
        int16_t font;
        uint16_t slot, fixed;
        uint32_t answer;
    };
    // A font of 0 or more names its slot directly. A negative one means fixed pitch in slot -font
    // - 1, so -1 selects slot 0 and -3 selects slot 2. The negative form is needed because 0 is
    // already a valid slot.
    for (const Row& row : {Row{3, 3, 0, 3}, Row{0, 0, 0, 0}, Row{-3, 2, 1, 1}, Row{-1, 0, 1, 1}}) {
        ScreenWorld w;
        const uint32_t style =
            w.words({static_cast<uint32_t>(static_cast<uint16_t>(row.font)) << 16, kiln::f32_bits(2.0f), 0});
        EXPECT_EQ(w.call(ui_set_text_style, {style}), row.answer) << row.font;
        EXPECT_EQ(kiln::read16(w.rdram, ui::kFont), row.slot) << row.font;
        EXPECT_EQ(kiln::read16(w.rdram, fonts::kFixedWidth), row.fixed) << row.font;
    }
}

TEST(ScreenDraw, ModelsNeedAMatrixSlotOfTheFrontEndAndStopWhenTheThirtyAreTaken) {
    ScreenWorld w;
    w.front_buffers();
    const uint32_t model = w.words({0, 0, 0, 0x00000003});
    // The model is found in two steps: the element's data names record 3, that record (208 bytes
    // each) names entry 5 of the model table, and the table entry holds the address, or 0xFFFFFFFF
    // when the model is not loaded.
    kiln::write32(w.rdram, 0x80122E94 + 208 * 3, 5);
    kiln::write32(w.rdram, kModelTable + 4 * 5, 0xFFFFFFFF);
    const uint32_t one = w.screen(w.list({{21, 0, 0, 0, model}}));
    const Words drawn = w.draw(one);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2], 0xDA380003u) << "an unloaded model emits only its matrix";
    // The renderer takes a physical address, so the top bit of the matrix address is masked off.
    EXPECT_EQ(drawn[3], w.u32(ui::kMatrixBuffers) & 0x7FFFFFFF);

    // One model more than there are matrix slots. The 31st must add no matrix command, because its
    // matrix would land behind the buffer.
    const uint32_t many = w.screen(w.list(std::vector<El>(31, El{21, 0, 0, 0, model})));
    size_t matrices = 0;
    for (uint32_t word : w.draw(many)) matrices += word == 0xDA380003;
    EXPECT_EQ(matrices, 30u);

    kiln::write32(w.rdram, kTopCurrent, 1);
    EXPECT_EQ(w.draw(one), (Words{kPrologue[0], kPrologue[1]})) << "play has no matrix buffers";
}

TEST(ScreenDraw, TheUiListStopsBeforeItsBufferEndsAndStillEndsWithGEndDl) {
    ScreenWorld w;
    w.front_buffers();
    kiln::write32(w.rdram, kTopCurrent, 1);  // play: 24240-byte buffers
    const uint32_t buffer = w.u32(ui::kListBuffers);
    // This word directly behind the play buffer is a tripwire. The larger front-end allocation
    // still covers it, so writing it disturbs nothing else.
    kiln::write32(w.rdram, buffer + ui::kPlayListBytes, 0x5A5A5A5A);
    // These elements append 8 bytes each, so 4000 of them ask for 32000 bytes, well over the 24240
    // available.
    const uint32_t s = w.screen(w.list(std::vector<El>(4000, El{22, 0, 0, 0, 0x80123450})));
    kiln::write16(w.rdram, ui::kScreenTable, 0x81);
    // Byte 4 of a slot is the signed index of its parent. 0xFF is -1, no parent, which makes this
    // a root that the draw pass visits itself.
    kiln::write8(w.rdram, ui::kScreenTable + 4, 0xFF);
    kiln::write32(w.rdram, ui::kScreenTable + 12, s);
    w.call(ui_screens_draw);
    const uint32_t end = w.u32(ui::kListCursor);
    // The cursor rests on the end command, which takes 8 bytes itself, so those are counted
    // against the buffer too. The lower limit that follows catches a guard that gives up far too
    // early.
    EXPECT_LE(end + 8, buffer + ui::kPlayListBytes);
    EXPECT_GT(end, buffer + ui::kPlayListBytes - 2048) << "the list fills its buffer";
    EXPECT_EQ(w.u32(end), 0xDF000000u);
    EXPECT_EQ(w.u32(buffer + ui::kPlayListBytes), 0x5A5A5A5Au);
}

// A play frame's UI list of screens in slots 0, 1, ... drawn by the real pass, with a marked region after
// its buffer (the front-end buffers are larger, so the region is free).
struct FullListWorld : ScreenWorld {
    FullListWorld() {
        front_buffers();
        kiln::write32(rdram, kTopCurrent, 1);  // play: 24240-byte buffers
        buffer = u32(ui::kListBuffers);
        for (uint32_t a = buffer + ui::kPlayListBytes; a < buffer + ui::kPlayListBytes + kMarked; a += 4)
            kiln::write32(rdram, a, 0x5A5A5A5A);
    }
    // Fills the slots by hand, without ui_screen_open, as drawn roots without input, so no script
    // or focus handling runs before the draw. The table has 20 slots and the count is not checked
    // here.
    void draw_frame(std::initializer_list<uint32_t> screens) {
        uint32_t n = 0;
        for (uint32_t s : screens) {
            kiln::write16(rdram, ui::kScreenTable + 16 * n, 0x81);
            kiln::write8(rdram, ui::kScreenTable + 16 * n + 4, 0xFF);
            kiln::write32(rdram, ui::kScreenTable + 16 * n + 12, s);
            ++n;
        }
        call(ui_screens_draw);
    }
    // Counts whole words that no longer hold the mark, in bytes. A stray write of the mark's own
    // value would go unnoticed.
    uint32_t written_past() const {
        uint32_t bytes = 0;
        for (uint32_t a = buffer + ui::kPlayListBytes; a < buffer + ui::kPlayListBytes + kMarked; a += 4)
            bytes += u32(a) != 0x5A5A5A5A ? 4 : 0;
        return bytes;
    }
    // 24240 + 16384 = 40624 bytes, which stays inside the 60000-byte front-end buffer that the
    // list was allocated as.
    static constexpr uint32_t kMarked = 0x4000;
    uint32_t buffer = 0;
};

TEST(ScreenDraw, AnElementIsStartedOnlyWhenAllItsImageFitsInTheList) {
    // The game's own image drawing: an image of 40 strips appends 40 x 80 bytes and its palette set-up.
    FullListWorld w;
    // The real drawing routine takes the place of a fake so that the list grows by the size of an
    // actual image. A guard that assumed a small fixed size per element would let the eighth image
    // start and run over the end.
    w.fake(0x8007C9B8, "sprite_draw_paletted").does(sprite_draw_paletted);
    const uint32_t image = w.alloc(0x20);
    kiln::write16(w.rdram, image + 2, 40);             // width
    kiln::write16(w.rdram, image + 4, 1);              // height
    kiln::write16(w.rdram, image + 6, 1);              // strip width
    kiln::write16(w.rdram, image + 8, 1);              // strip height
    kiln::write32(w.rdram, image + 0x0C, 0x80491000);  // loaded texels
    kiln::write8(w.rdram, image + 1, 2);               // 16-bit texels
    w.draw_frame({w.screen(w.list(std::vector<El>(12, El{10, 0, 0, 0, image})))});
    const uint32_t end = w.u32(ui::kListCursor);
    EXPECT_EQ(w.written_past(), 0u);
    EXPECT_LE(end + 8, w.buffer + ui::kPlayListBytes);
    EXPECT_EQ(w.u32(end), 0xDF000000u);
    // 8 prologue + 8 set-up + 7 x (8 + 40 x 80) = 22472: the eighth image would pass the end.
    EXPECT_EQ(end, w.buffer + 8 + 8 + 7 * (8 + 40 * 80));
}

TEST(ScreenDraw, ARoutineThatWritesPastTheListIsTakenBackAndLaterScreensStayGuarded) {
    FullListWorld w;
    constexpr uint32_t kRunaway = 0x80480000;
    // A custom draw of 21000 bytes (as one a mod replaced may write) after 4008 bytes of the screen's own:
    // 25008 passes the 24240 bytes.
    w.fake(kRunaway, "runaway_draw").does([](uint8_t* r, RegisterContext* c) {
        // The first argument is the address of the list cursor, not its value. Moving the cursor
        // without writing any commands is enough to imitate a routine that produced 21000 bytes.
        const uint32_t cell = kiln::arg_u32(c, 0);
        kiln::write32(r, cell, kiln::read32(r, cell) + 21000);
    });
    std::vector<El> first(500, El{22, 0, 0, 0, 0x80123450});
    first.push_back(El{23, 0, 0, 0, kRunaway});
    first.push_back(El{22, 0, 0, 0, 0x80123458});
    w.draw_frame({w.screen(w.list(first)), w.screen(w.list(std::vector<El>(4000, El{22, 0, 0, 0, 0x80123460})))});
    const uint32_t end = w.u32(ui::kListCursor);
    EXPECT_LE(end + 8, w.buffer + ui::kPlayListBytes) << "the second screen stops at the end";
    EXPECT_GT(end, w.buffer + ui::kPlayListBytes - 2048);
    EXPECT_EQ(w.u32(end), 0xDF000000u);
    // Byte 4008 is where the runaway began. Finding a command there shows that the cursor went
    // back to that point, so the space it claimed can be used again and the second screen is able
    // to fill the rest of the buffer.
    EXPECT_EQ(w.u32(w.buffer + 8 + 8 * 500), 0xDE000000u) << "the second screen's prologue follows the first's 500";
}

TEST(ScreenDraw, AScreenWithoutRoomForItsPrologueAppendsNothing) {
    FullListWorld w;
    const uint32_t s = w.screen(w.list({{22, 0, 0, 0, 0x80123450}}));
    // This point is 76 bytes before the buffer's end, so the 8 bytes of the prologue would still
    // fit physically. The cursor must stay where it is all the same, since the guard holds back a
    // reserve behind the last command.
    const uint32_t at = w.buffer + ui::kPlayListBytes - 8 - 64 - 4;  // four bytes short of a command
    kiln::write32(w.rdram, ui::kListCursor, at);
    w.call(func_800BC9F4, {s});
    EXPECT_EQ(w.u32(ui::kListCursor), at);
}

// ---- Screen table -------------------------------------------------------------------------------

struct TableWorld : ScreenWorld {
    uint32_t plain() { return screen(list({{1}})); }
    void open(uint32_t s, uint32_t parent, uint32_t mode) { call(ui_screen_open, {s, parent, mode}); }
    void update() { call(ui_screens_update); }
    // Returns the lowest slot in use that shows the screen, or 99, which is outside the table. The
    // flags are tested as well as the address, so an address left behind in a free slot does not
    // count as open.
    uint32_t slot_of(uint32_t s) const {
        for (uint32_t n = 0; n < 20; ++n) {
            if (u32(ui::kScreenTable + 16 * n + 12) == s && slot_flags(n) != 0) return n;
        }
        return 99;
    }
};

TEST(ScreenTable, AModeOneChildHidesItsParentWhichReappearsWithItsScriptsRestartedWhenItCloses) {
    TableWorld w;
    const uint32_t hold = w.floats({5.0f});
    // A wait step keeps its remaining time at byte 4 and reloads it from the parameter when it
    // begins. This makes a restart visible as a jump back up.
    const uint32_t wait = w.step(0, hold);
    const uint32_t script = w.behaviour(wait);
    const uint32_t parent = w.screen(w.list({{1, 0, 0, 0, 0, script}}));
    const uint32_t child = w.plain();
    w.open(parent, 0, 1);
    w.update();
    // In these tests 0x80 means the slot is in use, 0x01 that it is drawn and 0x02 that it takes
    // input. 0x40 marks a screen that was just opened or brought back and waits for the next
    // update, which turns 0xC1 into 0x83.
    EXPECT_EQ(w.slot_flags(0), 0x83);
    w.open(child, parent, 1);
    EXPECT_EQ(w.slot_flags(0), 0x80);
    EXPECT_EQ(w.slot_flags(1), 0xC1);
    // Stands in for a script that is almost finished. Closing the child must reload the wait to 5
    // and then run one step of 1, giving 4; a wait that merely resumed would read 0.
    kiln::writef32(w.rdram, wait + 4, 1.0f);
    w.call(ui_slot_close, {1});
    EXPECT_EQ(w.slot_flags(0), 0xC1);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, wait + 4), 4.0f) << "restarted and run once";
    w.update();
    EXPECT_EQ(w.slot_flags(0), 0x83);
}

TEST(ScreenTable, AModeThreeChildIsDrawnWithoutInputAndItsParentStaysDrawn) {
    TableWorld w;
    const uint32_t parent = w.plain(), child = w.plain();
    w.open(parent, 0, 1);
    w.update();
    w.open(child, parent, 3);
    w.update();
    EXPECT_EQ(w.slot_flags(0), 0x81);
    EXPECT_EQ(w.slot_flags(1), 0x81);
    // The parent index is 0 here, which is a real slot. Code that tests for a parent must
    // therefore compare with -1 and not with 0.
    EXPECT_EQ(static_cast<int8_t>(kiln::read8(w.rdram, ui::kScreenTable + 16 + 4)), 0);
}

TEST(ScreenTable, ResultThreeFromAGrandchildClosesTheWholeTree) {
    TableWorld w;
    // Step kind 9 makes the script answer 3. The first update only turns the new screens active,
    // and the second runs the step and frees the root and the child along with the grandchild.
    const uint32_t close_tree = w.step(9, 0);
    const uint32_t root = w.plain(), child = w.plain();
    const uint32_t grandchild = w.screen(w.list({{1, 0, 0, 0, 0, w.behaviour(close_tree)}}),
                                         w.words({0, 0, 0, 0, 0, 0, 0}), w.words({0, 0, 0, 0, 0}));
    w.open(root, 0, 1);
    w.open(child, root, 0);
    w.open(grandchild, child, 0);
    w.update();
    EXPECT_EQ(w.slot_flags(2), 0x83);
    w.update();
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(w.slot_flags(n), 0) << n;
}

TEST(ScreenTable, OnlyClosingTheFirstLinkedChildReactivatesTheParent) {
    for (const bool first : {true, false}) {
        TableWorld w;
        const uint32_t parent = w.plain(), a = w.plain(), b = w.plain();
        w.open(parent, 0, 1);
        w.update();
        // A mode 0 child takes the input but leaves its parent drawn, so the parent drops from
        // 0x83 to 0x81. It gets its input back when the child in its first link closes; closing
        // the second child leaves it at 0x81.
        w.open(a, parent, 0);
        w.open(b, parent, 0);
        w.call(ui_slot_close, {first ? 1u : 2u});
        EXPECT_EQ(w.slot_flags(0), first ? 0xC1 : 0x81) << first;
    }
}

TEST(ScreenTable, ModeTwoReplacesAnOpenScreenAndIgnoresOneThatIsNotOpen) {
    TableWorld w;
    const uint32_t a = w.plain(), b = w.plain(), c = w.plain();
    w.open(a, 0, 1);
    w.update();
    // In mode 2 the second argument names the screen to be replaced. Screen c is not open, so the
    // call must neither change slot 0 nor fall back to opening b in a free slot.
    w.open(b, c, 2);
    EXPECT_EQ(w.u32(ui::kScreenTable + 12), a);
    EXPECT_EQ(w.slot_flags(1), 0);
    w.open(b, a, 2);
    EXPECT_EQ(w.u32(ui::kScreenTable + 12), b);
    EXPECT_EQ(w.slot_flags(0), 0xC1);
}

TEST(ScreenTable, ATwentyFirstScreenOpensNothingAndLeavesTheUiStateAlone) {
    TableWorld w;
    const uint32_t s = w.plain();
    // The same screen may be open several times: each call takes a slot of its own, so twenty
    // calls fill the table.
    for (int i = 0; i < 20; ++i) w.open(s, 0, 1);
    // Snapshot of the 16 words of UI state from kMatrixCursor on. An open with no free slot must
    // return before it writes anything there.
    const std::vector<uint32_t> state = kiln::testing::read_words(w.rdram, ui::kMatrixCursor, 16);
    w.open(w.plain(), 0, 1);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, ui::kMatrixCursor, 16), state);
    for (uint32_t n = 0; n < 20; ++n) EXPECT_EQ(w.u32(ui::kScreenTable + 16 * n + 12), s);
}

TEST(ScreenTable, AFifthChildHasNoLinkButClosesWithItsParent) {
    TableWorld w;
    const uint32_t parent = w.plain();
    w.open(parent, 0, 1);
    for (int i = 0; i < 5; ++i) w.open(w.plain(), parent, 0);
    // A slot has four child links, so the fifth child, in slot 5, is known only through its own
    // parent index of 0. Freeing the tree therefore has to search the table by parent and not just
    // follow the links.
    EXPECT_EQ(kiln::read8(w.rdram, ui::kScreenTable + 16 * 5 + 4), 0);
    w.call(ui_slot_free_tree, {0});
    for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(w.slot_flags(n), 0) << n;
}

TEST(ScreenTable, AScreenOpenedAsItsOwnChildIsNotLinkedToItself) {
    // Screen data from a mod can name the screen being opened as its parent.
    TableWorld w;
    w.front_buffers();
    // Occupies slot 0 first so that the screen under test lands in slot 1, where a wrong link to
    // itself would read 1 and cannot be mistaken for a zeroed field.
    w.open(w.plain(), 0, 1);
    const uint32_t s = w.plain();
    w.open(s, s, 0);
    ASSERT_EQ(w.slot_of(s), 1u);
    const UiScreenSlot slot = ui_slot(w.rdram, 1);
    EXPECT_EQ(slot.parent(), -1);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(slot.child(k), -1) << k;
    w.call(ui_screens_draw);  // a slot that is its own child would be drawn for ever
    w.call(ui_slot_close, {1});
    EXPECT_EQ(w.slot_flags(1), 0);
    // Slot 0 still shows the flags it got when opened, since no update has run. Closing slot 1
    // found no parent and left it alone.
    EXPECT_EQ(w.slot_flags(0), 0xC1);
}

TEST(ScreenTable, TheDrawPassEndsAnEmptyListAndAlternatesBuffers) {
    TableWorld w;
    w.front_buffers();
    w.call(ui_screens_draw);
    const uint32_t first = w.u32(ui::kListBuffers);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, first, 2), (Words{0xDF000000, 0}));
    w.call(ui_screens_draw);
    const auto calls = w.f("dl_append_call_second").calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], first);
    EXPECT_EQ(calls[1].args[0], w.u32(ui::kListBuffers + 4));
    // The parity flips after each pass, so it is back at 0 after two, and the third list would go
    // into the first buffer again.
    EXPECT_EQ(kiln::read16(w.rdram, ui::kParity), 0);
}

// The result pages and the intro's steps restart the UI clock between two frames of play. The frame
// before may still be on the renderer, reading its UI list and matrices, while the next one is built:
// the next frame must write the other buffers, whichever of the two the last frame took.
TEST(ScreenTable, RestartingTheClockBetweenTwoFramesKeepsTheirListsAndMatricesApart) {
    // Both starting values are needed. If the clock start set the parity to 0, a first frame with
    // parity 0 would have its buffer taken again, while one with parity 1 would still pass by
    // luck. A reset to 1 would show the other way round.
    for (const uint16_t parity : {uint16_t{0}, uint16_t{1}}) {
        TableWorld w;
        w.front_buffers();
        kiln::write16(w.rdram, ui::kParity, parity);
        w.call(ui_screens_draw);
        const uint32_t first_matrices = w.u32(ui::kMatrixCursor);
        w.call(ui_clock_start);
        w.call(ui_screens_draw);
        const auto calls = w.f("dl_append_call_second").calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[0].args[0], calls[1].args[0]) << "first parity " << parity;
        EXPECT_NE(first_matrices, w.u32(ui::kMatrixCursor)) << "first parity " << parity;
    }
}

// ---- Input and focus ----------------------------------------------------------------------------

// Presses that ui_read_menu_input adds, frame by frame, while the pad holds `held`.
std::vector<int> repeat_frames(ScreenWorld& w, uint32_t held, int8_t stick_x, uint32_t watch, int frames, uint32_t m1,
                               uint32_t m2) {
    std::vector<int> out;
    // The fifth argument travels on the stack in the MIPS calling convention, at offset 0x10, so
    // the caller's frame must reserve room for it.
    kiln::StackFrame frame(w.ctx, 0x18);
    for (int f = 0; f < frames; ++f) {
        // The press is reported on the first read only, as a real pad would do. A watched bit in
        // any later read must then come from the repeat logic, which is why frame 0 is left out of
        // the result.
        w.pressed = f == 0 ? held : 0;
        w.held = held;
        w.stick_x = stick_x;
        const uint32_t r = w.call(ui_read_menu_input, {0, m1, m2, 0xA0000000, 0});
        if (f > 0 && (r & watch) != 0) out.push_back(f);
    }
    return out;
}

TEST(MenuInput, HeldButtonsRepeatAndTheStickAccumulates) {
    {
        ScreenWorld w;
        // The first repeat comes at frame 11 and further ones every 10 frames.
        EXPECT_EQ(repeat_frames(w, 0x0800, 0, 0x0800, 32, 0x0800, 0x0400), (std::vector<int>{11, 21, 31}));
    }
    {
        ScreenWorld w;
        // Holding both directions together cancels out: no repeat appears and the repeat counter
        // stays at 0.
        EXPECT_EQ(repeat_frames(w, 0x0C00, 0, 0x0C00, 40, 0x0800, 0x0400), std::vector<int>{});
        EXPECT_EQ(w.s16(ui::kMenuRepeat + 6), 0);
    }
    {
        ScreenWorld w;
        // The gaps between presses are 8, 9 and 8 frames. They vary because what is left of the
        // stick's travel after a press is carried into the next one; a counter reset to zero would
        // give equal gaps.
        EXPECT_EQ(repeat_frames(w, 0, 60, ui::kStickRight, 35, 0, 0), (std::vector<int>{8, 16, 25, 33}))
            << "frames counted from 0: the 9th, 17th, 26th and 34th reads";
    }
}

struct InputWorld : ScreenWorld {
    InputWorld() {
        masks = words({0x0800, 0x0400, 0x4000, 0x0010, 0x8000, 0x0200, 0x0100});
        // All five handlers are null by default, so a test sees the built-in response to a button
        // unless it writes an address into the table.
        handlers = words({0, 0, 0, 0, 0});
    }
    uint32_t masks, handlers;
};

TEST(ScreenInput, BButtonClosesAScreenWithoutABackHandlerAndAnExitCodeLocksTheButtons) {
    InputWorld w;
    const uint32_t s = w.screen(w.list({{1}}), w.masks, w.handlers);
    w.pressed = 0x4000;
    // Result 1 asks for this one screen to be closed. B supplies it by itself here because the
    // back handler is null.
    EXPECT_EQ(w.call(ui_screen_input, {s}), 1u);
    // The B press set above is still pending. With an exit code present the second call has to
    // answer 0, so a screen that is already on its way out cannot be closed twice or take another
    // choice.
    kiln::write16(w.rdram, ui::kExitCode, 1);
    auto& frame_handler = w.fake(0x80500000, "frame_handler").returns(0);
    kiln::write32(w.rdram, w.handlers, 0x80500000);
    const uint32_t hold = w.floats({5.0f});
    const uint32_t wait = w.step(0, hold);
    const uint32_t s2 = w.screen(w.list({{1, 0, 0, 0, 0, w.behaviour(wait)}}), w.masks, w.handlers);
    kiln::writef32(w.rdram, wait + 4, 3.0f);
    EXPECT_EQ(w.call(ui_screen_input, {s2}), 0u);
    EXPECT_EQ(frame_handler.call_count(), 1u);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, wait + 4), 2.0f) << "the scripts still run";
    EXPECT_EQ(w.f("input_read_player").call_count(), 1u) << "no pad read while locked";
}

TEST(ScreenInput, TheFocusedElementsHandlerTakesItsPressWithATick) {
    InputWorld w;
    // The caller gets back 3, the low half of the handler's answer, so the 1 in the upper half
    // must not leak into the screen's result.
    auto& left = w.fake(0x80500010, "left").returns(0x00010003);
    const uint32_t b = w.behaviour(0, 0, 0x80500010, 0);
    // Bit 0x10 of an element's flags makes it selectable and 0x80 marks the focus. The focus is on
    // the second element, so the handler must be given the list address plus 16.
    const uint32_t s = w.screen(w.list({{1, 0x10}, {1, 0x90, 0, 0, 0, b}}), w.masks, w.handlers);
    w.pressed = 0x0200;
    EXPECT_EQ(w.call(ui_screen_input, {s}), 3u);
    ASSERT_EQ(left.call_count(), 1u);
    EXPECT_EQ(left.calls()[0].args[1], w.u32(s + 4) + 16);
    EXPECT_EQ(w.f("sfx_play").calls()[0].args[0], 45u);
}

TEST(Focus, NextWrapsASingleSelectableStaysAndNoneChangesNothing) {
    ScreenWorld w;
    const uint32_t three = w.screen(w.list({{1, 0x10}, {1, 0}, {1, 0x90}}));
    w.call(ui_focus_next, {three});
    // Flag bytes lie at 1, 17 and 33. Moving on from the last element skips the end of the list,
    // lands on the first and clears the old focus; the plain element in the middle is never a
    // candidate.
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(three + 4) + 1), 0x90);
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(three + 4) + 33), 0x10);
    w.call(ui_focus_prev, {three});
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(three + 4) + 33), 0x90) << "backwards from the first wraps to the last";

    const uint32_t single = w.screen(w.list({{1, 0}, {1, 0x90}}));
    w.call(ui_focus_next, {single});
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(single + 4) + 17), 0x90);

    // The focused element is not selectable, and neither is the other. The search has to stop
    // after one round without finding a target, and it must not clear the existing focus.
    const uint32_t none = w.screen(w.list({{1, 0}, {1, 0x80}}));
    w.call(ui_focus_next, {none});
    w.call(ui_focus_prev, {none});
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(none + 4) + 17), 0x80);
    EXPECT_EQ(kiln::read8(w.rdram, w.u32(none + 4) + 1), 0);
}

// ---- Element scripts ----------------------------------------------------------------------------

struct ScriptWorld : ScreenWorld {
    // One element with a script from `first`; returns the element.
    uint32_t element(uint32_t first, uint32_t data = 0) {
        script = behaviour(first);
        s = screen(list({{1, 0, 0, 0, data, script}}));
        return u32(s + 4);
    }
    uint32_t run() { return call(ui_step_run, {s, u32(s + 4)}); }
    // Byte 4 of the script record is the address of the running step, or 0 once the script has
    // ended. ui_screen_restart_scripts sets it from the first step.
    uint32_t current() const { return u32(script + 4); }
    uint32_t s = 0, script = 0;
};

TEST(Scripts, AZeroWaitHoldsAndAHalfWaitFinishesIntoTheNextStepInOneFrame) {
    ScriptWorld w;
    const uint32_t after = w.step(0, w.floats({3.0f}));
    const uint32_t hold = w.step(0, w.floats({0.0f}), after);
    w.element(hold);
    w.call(ui_screen_restart_scripts, {w.s});
    for (int i = 0; i < 5; ++i) w.run();
    EXPECT_EQ(w.current(), hold);

    ScriptWorld v;
    const uint32_t next = v.step(0, v.floats({3.0f}));
    const uint32_t half = v.step(0, v.floats({0.5f}), next);
    v.element(half);
    // The running step and its remaining time are set by hand, because a restart already runs the
    // script once and would use up the half wait before the frame being measured.
    kiln::write32(v.rdram, v.script + 4, half);
    kiln::writef32(v.rdram, half + 4, 0.5f);
    v.run();
    EXPECT_EQ(v.current(), next);
    EXPECT_FLOAT_EQ(kiln::readf32(v.rdram, next + 4), 2.0f) << "begun and run once in the same frame";
}

TEST(Scripts, AMoveArrivesExactlyWhenItsTimeRunsOut) {
    ScriptWorld w;
    // Ten frames to reach x = 100, so the element moves 10 a frame. The restart makes the first
    // move itself, which is why the list starts at 10 and nine more runs reach 100.
    const uint32_t param = w.words({kiln::f32_bits(10.0f), 100u << 16});
    const uint32_t move = w.step(2, param);
    const uint32_t e = w.element(move);
    w.call(ui_screen_restart_scripts, {w.s});
    std::vector<int16_t> xs{w.s16(e + 2)};
    for (int f = 0; f < 9; ++f) {
        w.run();
        xs.push_back(w.s16(e + 2));
    }
    EXPECT_EQ(xs, (std::vector<int16_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(w.current(), 0u);
}

TEST(Scripts, ADropStopsOnTheFloor) {
    ScriptWorld w;
    // The low half of the last word is the floor, 0x0019 = 25. The fall must be cut off at exactly
    // 25 even when a frame's movement would carry it lower.
    const uint32_t param = w.words({kiln::f32_bits(4.0f), kiln::f32_bits(7.0f), 0x0002'0019});
    const uint32_t e = w.element(w.step(5, param));
    w.call(ui_screen_restart_scripts, {w.s});
    // The limit of ten frames turns a drop that does not end into a failed check instead of a
    // hang.
    for (int f = 0; f < 10 && w.current() != 0; ++f) w.run();
    EXPECT_EQ(w.current(), 0u);
    EXPECT_EQ(w.s16(e + 4), 25);
    EXPECT_GT(w.s16(e + 2), 0);
}

TEST(Scripts, AnAnimationStepPlaysItsRepeatsOrLoopsForEver) {
    for (const uint16_t repeats : {uint16_t{2}, uint16_t{0}}) {
        ScriptWorld w;
        kiln::writef64(w.rdram, 0x80073230, 1.0);
        const uint32_t anim = w.words({kiln::f32_bits(1.0f), 0, 0x00050006});
        w.element(w.step(6, w.words({static_cast<uint32_t>(repeats) << 16})), anim);
        // Every second step passes the animation's last frame (5).
        int n = 0;
        w.f("anim_timer_step").does([anim, &n](uint8_t* r, RegisterContext* c) {
            const bool passed = ++n % 2 == 0;
            if (passed) kiln::write16(r, anim + 8, 5);
            c->r2 = passed ? 1 : 0;
        });
        w.call(ui_screen_restart_scripts, {w.s});
        // Starts at 1 because the restart has already run one step. Passes happen on steps 2 and
        // 4, so two repeats end at frame 4. The looping case stops at frame 6, which is again a
        // pass, so reading frame 0 there shows that the animation was rewound.
        int frames = 1;
        while (w.current() != 0 && frames < 6) {
            w.run();
            ++frames;
        }
        if (repeats == 2) {
            EXPECT_EQ(frames, 4) << "passed its last frame twice";
            EXPECT_EQ(kiln::read16(w.rdram, anim + 8), 5) << "stops on its last frame";
        } else {
            EXPECT_NE(w.current(), 0u);
            EXPECT_EQ(kiln::read16(w.rdram, anim + 8), 0);
        }
    }
}

TEST(Scripts, AnEndStepClosesAnInputScreenOneFrameAfterThePreviousStepFinished) {
    InputWorld w;
    const uint32_t end = w.step(8, 0);
    // The wait of 2 runs out during the first update, which still leaves the screen open and
    // active. The end step that follows it acts in the second update.
    const uint32_t wait = w.step(0, w.floats({2.0f}), end);
    const uint32_t root = w.screen(w.list({{1}}));
    const uint32_t s = w.screen(w.list({{1, 0, 0, 0, 0, w.behaviour(wait)}}), w.masks, w.handlers);
    w.call(ui_screen_open, {root, 0, 1});
    w.call(ui_screen_open, {s, root, 0});
    w.call(ui_screens_update);
    EXPECT_EQ(w.slot_flags(1), 0x83) << "the wait ran out this frame";
    w.call(ui_screens_update);
    EXPECT_EQ(w.slot_flags(1), 0);
}

TEST(Scripts, StepsThatFinishAtOnceRunAtMostOnePassOfALoopingScriptAFrame) {
    ScriptWorld w;
    const uint32_t a = w.step(7, 0x80500020);
    const uint32_t b = w.step(7, 0x80500020, a);
    // Closes the loop. Step b could name a as its successor when it was made, but a existed before
    // b, so its next pointer at byte 12 is patched afterwards.
    kiln::write32(w.rdram, a + 12, b);
    auto& done = w.fake(0x80500020, "done").returns(1);
    w.element(a);
    w.call(ui_screen_restart_scripts, {w.s});
    // The handler reports done at once on every call, so a runner that simply carried on to the
    // next step would go round a and b for ever within one frame. Three calls allow for one pass
    // through the two steps plus the one where it stops.
    EXPECT_LE(done.call_count(), 3u);
    const size_t before = done.call_count();
    w.run();
    EXPECT_LE(done.call_count() - before, 3u);
}

}  // namespace
}  // namespace game
