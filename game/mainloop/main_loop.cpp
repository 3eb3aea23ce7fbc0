/*
 * Drives the game frame by frame: an endless loop applies mode requests and hands the frame to the
 * front end or to play. Two mode records, top and sub, each hold a requested mode, a current mode
 * and a frame count, and code that wants a change writes only the request. A play frame prepares
 * the mode, moves the objects, judges the match and then draws the views, the interface and the
 * overlays. The intro and the results screens run as small state machines inside that frame, with
 * their progress kept in game memory.
 */
#include "mainloop/main_loop.hpp"

#include <array>

#include "boot/boot.hpp"
#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

constexpr uint32_t kTopFrontEnd = 0;
constexpr uint32_t kTopPlay = 1;
constexpr uint32_t kSubPlaying = 3;
constexpr uint32_t kSubMatchOver = 4;
constexpr uint32_t kSubPaused = 5;
constexpr uint32_t kSubResults = 6;
constexpr uint32_t kSubIntro = 7;
constexpr uint32_t kSceneMode = 10;
constexpr uint32_t kCampaignMode = 1;
// Used twice in a row: the match-over mode runs until its count reaches 60, and then the results
// mode dims the views for another 60 frames before the pages open.
constexpr uint32_t kResultsDelay = 60;
constexpr uint32_t kCheatKeepObjectsMoving = 6;
constexpr uint32_t kSoundGroupAll = 10;
constexpr uint32_t kMusicWon = 22;
constexpr uint32_t kMusicLost = 9;
constexpr uint32_t kSoundConfirm = 0x2D;
constexpr uint32_t kConfirmButtons = 0x9000;  // A or Start
constexpr uint32_t kAlphaResults = 0x80;

// Edges in pixels on a 320 x 240 screen. The table below is indexed by view count minus one and
// then by view; entries past the view count are zero and must not be drawn.
struct Rect {
    uint32_t left, top, right, bottom;
};
// View rectangles by view count 1-4.
constexpr std::array<std::array<Rect, 4>, 4> kViewRects = {{
    {{{0, 0, 320, 240}}},
    {{{0, 0, 320, 120}, {0, 120, 320, 240}}},
    {{{0, 0, 320, 120}, {0, 120, 160, 240}, {160, 120, 320, 240}}},
    {{{0, 0, 160, 120}, {160, 0, 320, 120}, {0, 120, 160, 240}, {160, 120, 320, 240}}},
}};

uint32_t mode_word(const uint8_t* rdram, uint32_t state, uint32_t field) { return kiln::read32(rdram, state + field); }
// Only records the wish. The current mode stays as it is until the main loop's next pass, so code
// later in the same frame still sees the old one.
void request(uint8_t* rdram, uint32_t state, uint32_t value) { kiln::write32(rdram, state + mode::kRequested, value); }

// A new mode starts with a frame count of 0, which is what play_frame tests to do its one-time
// setup. Requesting the mode that is already current does not restart it; the count simply goes
// on.
void apply_request(uint8_t* rdram, uint32_t state) {
    const uint32_t requested = mode_word(rdram, state, mode::kRequested);
    const uint32_t current = mode_word(rdram, state, mode::kCurrent);
    if (requested == current) {
        kiln::write32(rdram, state + mode::kFrames, mode_word(rdram, state, mode::kFrames) + 1);
    } else {
        kiln::write32(rdram, state + mode::kPrevious, current);
        kiln::write32(rdram, state + mode::kCurrent, requested);
        kiln::write32(rdram, state + mode::kFrames, 0);
    }
}

// An overlay is four bytes, red, green, blue and alpha. Alpha 0 means the view has none, so
// view_overlays_draw skips it.
void set_overlay(uint8_t* rdram, uint32_t view, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const uint32_t at = kViewOverlays + 4 * view;
    kiln::write8(rdram, at + 0, red);
    kiln::write8(rdram, at + 1, green);
    kiln::write8(rdram, at + 2, blue);
    kiln::write8(rdram, at + 3, alpha);
}
// Clears the alphas only and leaves the colours, which is enough to switch all four overlays off.
void clear_overlay_alphas(uint8_t* rdram) {
    for (uint32_t v = 4; v-- > 0;) kiln::write8(rdram, kViewOverlays + 4 * v + 3, 0);
}

bool in_7_to_14(uint8_t* rdram, RegisterContext* ctx) { return call_at_u32(rdram, ctx, kGameTypeIn714) != 0; }
int32_t tank0_outcome(const uint8_t* rdram) { return kiln::reads32(rdram, tank_at(0) + tank::kOutcome); }

// Tank 0's outcome picks the tune, and anything other than a win counts as lost. Game types for
// which in_7_to_14 is false keep the music they have. Callers stop all sounds first, so the stop
// does not take the new music with it.
void end_music(uint8_t* rdram, RegisterContext* ctx) {
    if (in_7_to_14(rdram, ctx))
        call_at(rdram, ctx, kMusicPlay, {tank0_outcome(rdram) == kWon ? kMusicWon : kMusicLost, 0});
}

// Returns the pressed bits themselves, not 0 or 1, so callers compare with zero.
uint32_t pressed_confirm(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {0});
    return kiln::read32(rdram, input + 8) & kConfirmButtons;
}

// Moves the intro on and restarts the interface clock. Callers pass sound as false when a page
// timed out and true when a button closed it.
void confirm(uint8_t* rdram, RegisterContext* ctx, uint16_t next_state, bool sound) {
    kiln::write16(rdram, kIntroState, next_state);
    call_at(rdram, ctx, kUiClockStart);
    if (sound) call_at(rdram, ctx, kSfxPlay, {kSoundConfirm});
}

// Advances the intro by at most one state per call. State 1 opens the first page and 2 waits on
// it; 3 checks for the banner and 4 waits on it; 5 opens the info text and 6 waits; 7 asks for the
// playing mode and returns to 0. States with nothing to show jump ahead: 1 to 3, 3 to 5 and 5 to
// 7. State 0 does nothing.
void intro_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t state = kiln::read16(rdram, kIntroState);
    const uint32_t level = kiln::read32(rdram, kLevelIndex);
    switch (state) {
        case 1: {
            const uint32_t record = call_at_u32(rdram, ctx, kTextTableD, {level});
            if (record == 0) {
                kiln::write16(rdram, kIntroState, 3);
                break;
            }
            // call_at passes plain words, so the float goes in as its bit pattern.
            call_at(rdram, ctx, kMatchNoticeOpen, {record, kiln::f32_bits(300.0f)});
            kiln::writef32(rdram, kIntroTimer, kiln::readf32(rdram, kIntroPageTime));
            kiln::write16(rdram, kIntroState, 2);
            break;
        }
        case 2:
        // Both timed pages share this code, and adding 1 gives the right successor for each: 2
        // leads to 3 and 6 to 7. The time-out is tested first, so a press in the very frame the
        // time runs out makes no sound.
        case 6: {
            const float left = kiln::readf32(rdram, kIntroTimer) - kiln::readf32(rdram, ui::kStep);
            kiln::writef32(rdram, kIntroTimer, left);
            if (left < 0.0f) {
                confirm(rdram, ctx, static_cast<uint16_t>(state + 1), false);
            } else if (pressed_confirm(rdram, ctx) != 0) {
                confirm(rdram, ctx, static_cast<uint16_t>(state + 1), true);
            }
            break;
        }
        case 3:
            if (call_at_u32(rdram, ctx, kRumbleCheckLost) == 0) {
                call_at(rdram, ctx, kMatchBannerOpen);
                kiln::write16(rdram, kIntroState, 4);
            } else {
                kiln::write16(rdram, kIntroState, 5);
            }
            break;
        // Unlike the timed pages, this one has no timer and stays until A or Start is pressed.
        case 4:
            if (pressed_confirm(rdram, ctx) != 0) {
                call_at(rdram, ctx, kRumblePresenceRefresh);
                confirm(rdram, ctx, 5, true);
            }
            break;
        case 5: {
            const uint32_t first = call_at_u32(rdram, ctx, kTextTableA, {level});
            const uint32_t second = in_7_to_14(rdram, ctx)
                                        ? call_at_u32(rdram, ctx, kTextTableB, {level})
                                        : call_at_u32(rdram, ctx, kTextTableC, {kiln::read32(rdram, kGameModeSetting)});
            // One text is enough to open the page, and the other is then passed as 0. Only when
            // both are missing is the page skipped.
            if (first != 0 || second != 0) {
                call_at(rdram, ctx, kMatchInfoOpen, {first, second, kiln::f32_bits(145.0f), 0});
                kiln::writef32(rdram, kIntroTimer, kiln::readf32(rdram, kIntroTextTime));
                kiln::write16(rdram, kIntroState, 6);
            } else {
                kiln::write16(rdram, kIntroState, 7);
            }
            break;
        }
        case 7:
            // The request takes effect on the main loop's next pass, where the playing mode's
            // first frame opens the HUD screens.
            request(rdram, kSubModeState, kSubPlaying);
            kiln::write16(rdram, kIntroState, 0);
            break;
        default:
            break;
    }
}

// Keeps the low 16 bits and extends their sign: 0xFFFE becomes 0xFFFFFFFE, and a sum of 40000
// comes out as -25536.
uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// Gathers the figures for the results pages and opens the one that fits. Game types for which
// in_7_to_14 is false get a page per player; the others get a single won or lost page for one or
// two players. play_frame calls this once per match end and guards it with kResultsShown.
void show_results(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t param = call_at_u32(rdram, ctx, kLevelParamByIndex, {kiln::read32(rdram, kLevelIndex)});
    const uint32_t frames = kiln::read32(rdram, kFrameCounter);
    const uint32_t players = kiln::read8(rdram, kPlayerCount);
    const uint32_t t0 = tank_at(0), t1 = tank_at(1);
    const uint32_t m0 = kiln::read32(rdram, t0 + tank::kTeam);
    auto w = [&](uint32_t a) { return kiln::read32(rdram, a); };
    // h fills the upper half with zeros and sh extends the sign, so the choice between them
    // decides how a value of 0x8000 or more reaches the page.
    auto h = [&](uint32_t a) { return uint32_t{kiln::read16(rdram, a)}; };
    auto sh = [&](uint32_t a) { return sext16(kiln::read16(rdram, a)); };
    // The longest call below passes 13 words, 52 bytes of argument space, which fits in this 0x50
    // frame.
    kiln::StackFrame frame(ctx, 0x50);
    if (!in_7_to_14(rdram, ctx)) {
        call_at(rdram, ctx, kUiClockStart);
        // Each player's page reads that player's own team record, while the mission pages below
        // use the record of tank 0's team.
        for (uint32_t i = 0; i < players; ++i) {
            const uint32_t t = tank_at(i);
            const uint32_t m = w(t + tank::kTeam);
            call_at(rdram, ctx, kResultPageSetupVersus, {i, w(t + 0x1B4), w(t + 0x1B0), h(m), h(m + 2), param, frames});
        }
        return;
    }
    bool won = false;
    // One winning player is enough for the mission to count as won, and the search stops at the
    // first.
    for (uint32_t i = 0; i < players && !won; ++i) won = kiln::reads32(rdram, tank_at(i) + tank::kOutcome) == kWon;
    // Adds the time left to a tank's score. It runs before the page's arguments are read, so they
    // are taken from the tank after the bonus; with two players both tanks receive it.
    auto post = [&](uint32_t t) {
        const uint32_t left = call_at_u32(rdram, ctx, kTimeLeftHundredths);
        call_at(rdram, ctx, kTankScoreAdd, {t, left});
    };
    if (won && players == 1) {
        post(t0);
        const uint32_t s = call_at_u32(rdram, ctx, kTankVehiclePriceSum, {t0});
        call_at(rdram, ctx, kResultMissionWon1p,
                {w(t0 + 0x1B4), w(t0 + 0x1B0), h(m0), h(m0 + 2), param, frames, sh(m0 + 0x12), sh(m0 + 0x16),
                 sext16(s + w(m0 + 0xC))});
    } else if (won) {
        post(t0);
        post(t1);
        const uint32_t s0 = call_at_u32(rdram, ctx, kTankVehiclePriceSum, {t0});
        const uint32_t s1 = call_at_u32(rdram, ctx, kTankVehiclePriceSum, {t1});
        call_at(
            rdram, ctx, kResultMissionWon2p,
            {w(t0 + 0x1B4), w(t0 + 0x1B0), w(t1 + 0x1B4), w(t1 + 0x1B0), h(t0 + 0x210), h(t1 + 0x210), h(t0 + 0x212),
             h(t1 + 0x212), param, frames, sh(m0 + 0x12), sh(m0 + 0x16), sext16(s0 + s1 + w(m0 + 0xC))});
    } else if (players == 1) {
        call_at(rdram, ctx, kResultMissionLost1p, {w(t0 + 0x1B4), w(t0 + 0x1B0), h(m0), h(m0 + 2), param, frames});
    } else {
        call_at(rdram, ctx, kResultMissionLost2p,
                {w(t0 + 0x1B4), w(t0 + 0x1B0), w(t1 + 0x1B4), w(t1 + 0x1B0), h(t0 + 0x210), h(t1 + 0x210),
                 h(t0 + 0x212), h(t1 + 0x212), param, frames});
    }
}

// Leaves a finished scene according to the origin byte: 1 returns to the front end, 0 moves the
// campaign on, and any other value either reloads the scripts, when the result is 1 and repeat is
// set, or goes to the front end with sub mode 2. Only the low 16 bits of the result count.
void end_scene(uint8_t* rdram, RegisterContext* ctx, uint32_t result) {
    call_at(rdram, ctx, kSndStopAllFlags, {kSoundGroupAll});
    const uint8_t exit_mode = kiln::read8(rdram, sequence::kOrigin);
    if (exit_mode == 1) {
        request(rdram, kTopModeState, kTopFrontEnd);
        request(rdram, kSubModeState, 0);
    } else if (exit_mode == 0) {
        call_at(rdram, ctx, kMissionStateUpdate);
        // Start skips every scene step that follows; the skip ends with the campaign, before the step
        // index would read a record past the table.
        if ((result & 0xFFFF) == 3) {
            // One update has already been made above, so this loop goes on from the step after the
            // scene. It stops at the first entry whose first word is 0. The finished test must
            // stay on the left, as it keeps the entry from being looked up at all.
            while (kiln::read32(rdram, kMissionStepState) < kCampaignFinished &&
                   kiln::read32(rdram, call_at_u32(rdram, ctx, kCurrentStepEntry)) != 0) {
                call_at(rdram, ctx, kMissionStateUpdate);
            }
        }
    } else if ((result & 0xFFFF) == 1 && kiln::read8(rdram, sequence::kRepeat) != 0) {
        kiln::write32(rdram, kGameModeSetting, kSceneMode);
        call_at(rdram, ctx, kSequenceLoadScripts);
    } else {
        request(rdram, kTopModeState, kTopFrontEnd);
        request(rdram, kSubModeState, 2);
    }
    // play_frame returns straight after this function, so the black overlay is queued here; its
    // own overlay call is not reached in this frame.
    set_overlay(rdram, 0, 0, 0, 0, 0xFF);
    call_at(rdram, ctx, kViewOverlaysDraw);
}

}  // namespace

// Never returns. Both requests are applied before the frame begins, so the modes stay fixed while
// a frame is built, and a request made during play shows up one pass later with a count of 0. A
// top mode other than the two known ones still begins and ends its frame but runs nothing between.
[[gnu::noinline, gnu::noipa]] void game_main_loop(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kGameInit);
    for (;;) {
        // Called on every pass, since this loop has no exit and would otherwise hold its thread.
        hook_yield_busy_loop(rdram, ctx);
        apply_request(rdram, kTopModeState);
        apply_request(rdram, kSubModeState);
        call_at(rdram, ctx, kGfxFrameBegin);
        const uint32_t top = mode_word(rdram, kTopModeState, mode::kCurrent);
        if (top == kTopFrontEnd) {
            call_at(rdram, ctx, kFrontendFrame);
        } else if (top == kTopPlay) {
            call_at(rdram, ctx, kPlayFrame);
        }
        call_at(rdram, ctx, kGfxFrameEnd);
    }
}

// Runs one frame of a match or scene. The sub mode and its count are read once near the top, so a
// request made along the way does not change which branches run. Setup and the object pass come
// first, then the decisions about the match, then the drawing.
[[gnu::noinline, gnu::noipa]] void play_frame(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x80);
    // A count of 0 marks the first frame after the top mode changed, so the match is started once
    // and before the sub mode is read.
    if (mode_word(rdram, kTopModeState, mode::kFrames) == 0) call_at(rdram, ctx, kMatchStart);
    const uint32_t sub = mode_word(rdram, kSubModeState, mode::kCurrent);
    const uint32_t sub_frames = mode_word(rdram, kSubModeState, mode::kFrames);
    if (sub_frames == 0) {
        if (sub == kSubIntro) {
            // A campaign match begins with the text page of state 1; other modes go straight to
            // the banner check in state 3.
            kiln::write16(rdram, kIntroState, kiln::read32(rdram, kGameModeSetting) == kCampaignMode ? 1 : 3);
        } else if (sub == kSubPlaying) {
            call_at(rdram, ctx, kHudScreensOpen);
        }
    }
    call_at(rdram, ctx, kControllerWaitRead);
    call_at(rdram, ctx, kLightAreaResetPoints);
    call_at(rdram, ctx, kNodeColorApply);
    // Overlays last for a single frame. Whoever wants one to stay has to set it again each frame,
    // after this point and before the overlays are drawn.
    clear_overlay_alphas(rdram);
    // Switches between two buffers of 256 bytes, room for 32 commands each, so that this frame's
    // list is not written over the one from the frame before.
    const uint32_t parity = ~kiln::read32(rdram, kOverlayBufferParity) & 1;
    kiln::write32(rdram, kOverlayBufferParity, parity);
    kiln::write32(rdram, kOverlayListCursor, kOverlayListBuffers + parity * 256);

    const uint32_t tanks = kiln::read8(rdram, kTankCount);
    // Objects stand still on the results screens unless the cheat keeps them moving.
    const bool frozen = sub == kSubResults && get_cheat_value(kCheatKeepObjectsMoving) == 0;
    if (frozen) {
        // nothing moves
    } else if (sub == kSubPaused) {
        // Pause and intro run the object pass with argument 1 and ordinary play with 0. The
        // results screens make no pass at all unless the cheat is on.
        call_at(rdram, ctx, kObjpoolRunAll, {1});
        for (uint32_t i = 0; i < tanks; ++i) {
            call_at(rdram, ctx, kPauseRequestCheck, {i});
            call_at(rdram, ctx, kHudMarkersClear, {i});
        }
    } else if (sub == kSubIntro) {
        call_at(rdram, ctx, kObjpoolRunAll, {1});
        intro_step(rdram, ctx);
    } else {
        // The scene script runs before the objects move. When it reports an end in its low 16
        // bits, the frame stops there, without an object pass or the usual drawing.
        if (kiln::read32(rdram, kGameModeSetting) == kSceneMode) {
            const uint32_t result = call_at_u32(rdram, ctx, kSequenceRunFrame);
            if ((result & 0xFFFF) != 0) {
                end_scene(rdram, ctx, result);
                return;
            }
        }
        call_at(rdram, ctx, kObjpoolRunAll, {0});
        for (uint32_t i = 0; i < tanks; ++i) call_at(rdram, ctx, kPauseRequestCheck, {i});
    }

    if (sub == kSubPlaying) {
        // Result 1 goes to the results at once, with the bonus and the music. Result 2 goes
        // through the match-over mode first, which does its own closing steps after the delay.
        const uint32_t result = call_at_u32(rdram, ctx, kFunc8009B694);
        if (result == 1) {
            call_at(rdram, ctx, kSndStopAllFlags, {kSoundGroupAll});
            request(rdram, kSubModeState, kSubResults);
            call_at(rdram, ctx, kClass28MatchBonus);
            end_music(rdram, ctx);
        } else if (result == 2) {
            request(rdram, kSubModeState, kSubMatchOver);
        }
    } else if (sub == kSubMatchOver) {
        if (sub_frames >= kResultsDelay) {
            request(rdram, kSubModeState, kSubResults);
            call_at(rdram, ctx, kSndStopAllFlags, {kSoundGroupAll});
            // The late decision is called before end_music because the music depends on tank 0's
            // outcome.
            call_at(rdram, ctx, kOutcomeDecideLate);
            end_music(rdram, ctx);
        }
    } else if (sub == kSubResults) {
        // For the first 60 frames all four views are dimmed with half-transparent black, set anew
        // each time because the alphas were cleared above. Resetting kResultsShown here lets the
        // pages open again after every match, and the flag then keeps them from being opened a
        // second time.
        if (sub_frames < kResultsDelay) {
            call_at(rdram, ctx, kRumbleStopAll);
            kiln::write16(rdram, kResultsShown, 0);
            for (uint32_t v = 0; v < 4; ++v) set_overlay(rdram, v, 0, 0, 0, kAlphaResults);
        } else if (kiln::read16(rdram, kResultsShown) == 0) {
            clear_overlay_alphas(rdram);
            show_results(rdram, ctx);
            kiln::write16(rdram, kResultsShown, 1);
        }
    }

    call_at(rdram, ctx, kControllerRequestRead);
    call_at(rdram, ctx, kRenderAllViews);
    call_at(rdram, ctx, kiln::read32(rdram, kGameModeSetting) == kSceneMode ? kOverlayDrawAll : kUiPlayFrame);
    // Comes after the interface, so an overlay's commands are queued behind it.
    call_at(rdram, ctx, kViewOverlaysDraw);
    call_at(rdram, ctx, kFrameTiming);
}

// Sets one view's overlay for callers in game code. The mask keeps the view within the four
// entries, so 5 lands on 1, and alpha is the fifth argument, which comes from the stack.
[[gnu::noinline, gnu::noipa]] void func_800998A8(uint8_t* rdram, RegisterContext* ctx) {
    set_overlay(rdram, kiln::arg_u32(ctx, 0) & 3, static_cast<uint8_t>(kiln::arg_u32(ctx, 1)),
                static_cast<uint8_t>(kiln::arg_u32(ctx, 2)), static_cast<uint8_t>(kiln::arg_u32(ctx, 3)),
                static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 4)));
}

// Builds a list that fills each tinted view's rectangle with its colour, then links it into the
// frame. The list is written at the cursor play_frame set, so play_frame's buffer switch must have
// run earlier in the frame.
[[gnu::noinline, gnu::noipa]] void view_overlays_draw(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    // Reads the cursor from memory each time instead of keeping a local copy, because
    // kDlAppendModeSetup is given the cursor's address and adds to the same list.
    auto append = [&](uint32_t w0, uint32_t w1) {
        const uint32_t at = kiln::read32(rdram, kOverlayListCursor);
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        kiln::write32(rdram, kOverlayListCursor, at + 8);
    };
    append(0xDE000000, 0x01000138);
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    bool any = false;
    // The range test also protects the table: a view count of 0 or above 4 would index outside
    // kViewRects.
    for (uint32_t v = 0; views >= 1 && views <= 4 && v < views; ++v) {
        const uint32_t at = kViewOverlays + 4 * v;
        const uint32_t alpha = kiln::read8(rdram, at + 3);
        if (alpha == 0) continue;
        any = true;
        call_at(rdram, ctx, kDlAppendModeSetup, {kOverlayListCursor, 3});
        // G_SETPRIMCOLOR with the four bytes packed into one word; the black used for the results
        // dimming becomes 0x00000080.
        append(0xFA000000, (uint32_t{kiln::read8(rdram, at)} << 24) | (uint32_t{kiln::read8(rdram, at + 1)} << 16) |
                               (uint32_t{kiln::read8(rdram, at + 2)} << 8) | alpha);
        const Rect& r = kViewRects[views - 1][v];
        // G_FILLRECT takes its corners in quarter pixels, lower right in the first word and upper
        // left in the second. The full screen gives 320 x 4 = 0x500 and 240 x 4 = 0x3C0, so the
        // words are 0xF65003C0 and 0.
        append(0xF6000000 | ((r.right * 4) << 12) | (r.bottom * 4), ((r.left * 4) << 12) | (r.top * 4));
    }
    // Without a visible overlay the list is neither closed nor linked, so the command already
    // written at its start is not reached. The address passed is the start of the buffer, not the
    // cursor.
    if (any) {
        append(0xDF000000, 0);
        call_at(rdram, ctx, kDlAppendCallSecond,
                {kOverlayListBuffers + kiln::read32(rdram, kOverlayBufferParity) * 256});
    }
}

// Collects the frame's drawing into queues and then flushes them in a fixed order. The view
// records handed to the flushes are built twice, first with a combined matrix and then with a
// single one for the last two queues.
[[gnu::noinline, gnu::noipa]] void render_all_views(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x1C8);
    const uint32_t records = frame.base() + 0x18;  // 4 x 68 bytes: matrix and a word at +0x40
    // Behind the four records come four 16-bit values and then four words, one of each per view.
    // Together they end at 0x140, inside the frame.
    const uint32_t halves = records + 4 * 68;
    const uint32_t words = halves + 8;
    // The queues must be emptied before the level and the objects draw into them, and everything
    // has to be queued before the first flush.
    call_at(rdram, ctx, kDrawQueuesReset);
    call_at(rdram, ctx, kViewRecordsBuild);
    call_at(rdram, ctx, kLevelDrawViews);
    call_at(rdram, ctx, kObjpoolDrawAll);
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    if (kiln::read32(rdram, kGameModeSetting) == kSceneMode) {
        // A scene supplies its own view, so only the first record is filled and no tank is read
        // here.
        call_at(rdram, ctx, kSequenceViewMatrix, {records, halves, words});
        kiln::write32(rdram, records + 0x40, 0);
    } else {
        // The second limit matters because there is room for just four records, whatever the view
        // count says.
        for (uint32_t v = 0; v < views && v < 4; ++v) {
            const uint32_t t = tank_at(v);
            const uint32_t rec = records + 68 * v;
            call_at(rdram, ctx, kMtx4Multiply, {t + 0xC0, t + 0x124, rec});
            kiln::write32(rdram, rec + 0x40, 0);
            kiln::write16(rdram, halves + 2 * v, kiln::read16(rdram, t + 0x120));
            kiln::write32(rdram, words + 4 * v, kiln::read32(rdram, t + 0x118));
        }
    }
    // The order of the queues is the order of drawing. A negative result ends the whole function,
    // so later queues are not tried.
    for (uint32_t queue : {4u, 5u, 0u, 2u, 1u}) {
        if (call_at_s32(rdram, ctx, kDrawQueueFlush, {queue, records, words, halves}) < 0) return;
    }
    // Overwrites the records with the matrix at t + 0x124 alone, without the t + 0xC0 factor. It
    // has to wait until the five queues above are flushed, since they take the combined matrix
    // from the same memory.
    for (uint32_t v = 0; v < views && v < 4; ++v) {
        const uint32_t t = tank_at(v);
        const uint32_t rec = records + 68 * v;
        for (uint32_t i = 0; i < 64; i += 4) kiln::write32(rdram, rec + i, kiln::read32(rdram, t + 0x124 + i));
        kiln::write32(rdram, rec + 0x40, 0);
    }
    // Queue 3 comes last and is flushed only if the model queue did not report a failure.
    if (call_at_s32(rdram, ctx, kModelQueueFlush, {0, records, words, halves}) >= 0) {
        call_at(rdram, ctx, kDrawQueueFlush, {3, records, words, halves});
    }
}

}  // namespace game
