// The small routines that the front end's screen records name: exit codes, option cycling with its
// texts, rectangle fades, the sound screen's sliders, sub-screen openers and time texts.
#include "screens/frontend.hpp"
// Its part of that header: ui_step_rect_opaque, ui_step_rect_clear, ui_get_exit_code and 43 more.

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/level_tables.hpp"
#include "match/progress_code.hpp"
#include "screens/calls.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

// The routines here are reached with a screen or element address in a0 and the element acted on in
// a1, and they change the game's memory through small records such as elements and steps. Most
// handlers leave an exit code or rewrite a setting together with the text shown for it, then
// report in v0. func_800C08E0 later turns the exit code into the next screen, a pak request, a
// sequence or a match start. Texts and sliders are found by position, as neighbours of the element
// given, so the order of elements in a screen's list matters. Arguments needed after a call into
// game code are read first, because such a call may overwrite the registers.
constexpr uint32_t kControllerCountByte = 0x80114807;
// Counts down only while the effects slider moves; it spaces out the ticks.
constexpr uint32_t kClickTimer = 0x8011DC5C;  // f32
// The rates and limits from here on are addresses: the values are read from the image at run time,
// so their size is not visible in this code.
constexpr uint32_t kFadeRate = 0x800732A0;    // f32 constants of the image
constexpr uint32_t kFadeLimit = 0x800732A4;
constexpr uint32_t kCountLimit = 0x800732AC;
constexpr uint32_t kCountIncrement = 0x800732B0;
constexpr uint32_t kEffectsButtonRate = 0x80073680;
constexpr uint32_t kClickInterval = 0x80073684;
constexpr uint32_t kMusicButtonRate = 0x80073688;
constexpr uint32_t kHiddenOnSoundScreen = 0x80118E44;
constexpr uint32_t kMusicSlider = 0x80118E78;
constexpr uint32_t kEffectsSlider = 0x80118E6C;
// With the scale of 360 the loudest setting gives 91 * 360 = 32760, which still fits a signed
// 16-bit value.
constexpr uint32_t kVolumeMax = 91;
constexpr uint32_t kVolumeScale = 360;
constexpr uint32_t kTextChoice2 = 0x801185A8;
// Written 0 when the locked screen is opened and 1 by ui_unlock_8011FE9C; ui_leave_8011FE9C
// refuses to leave that screen while it is 0.
constexpr uint32_t kUnlockFlag = 0x803A6570;  // u16
constexpr uint32_t kLockedScreen = 0x8011FE9C;
constexpr uint32_t kTimeFormatHours = 0x800740EC;
constexpr uint32_t kTimeFormat = 0x800740E0;
constexpr uint32_t kTimeTextMax = 9;

// Choice 1 has no case of its own: it takes the default text, as would a value outside 1 to 8.
uint32_t mode_text(uint32_t choice) {
    switch (choice) {
        case 2:
            return 0x801185A8;
        case 3:
            return 0x8011859C;
        case 4:
            return 0x801185B4;
        case 5:
            return 0x801185BC;
        case 6:
            return 0x801185C4;
        case 7:
            return 0x801185D0;
        case 8:
            return 0x801185DC;
        default:
            return 0x80118590;
    }
}

// Choice 2 is the default here, so a value outside 1 to 3 also shows its text.
uint32_t choice3_text(uint32_t choice) {
    switch (choice) {
        case 1:
            return 0x80118EC4;
        case 3:
            return 0x80118ED4;
        default:
            return 0x80118ECC;
    }
}

// Steps through the list by position without looking for the end marker, so the caller must know
// that the neighbour exists.
UiElement next_of(uint8_t* rdram, uint32_t element, int32_t n = 1) { return element_at(rdram, element).at(n); }

// The alpha byte of the rectangle a step's element names; 0 when the element names none in memory
// (a data word the console would fault on, and the host must not write through).
uint32_t rect_alpha_at(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t at = element_at(rdram, a(ctx, 1)).data() + 7;
    return kiln::in_rdram(at, 1) ? at : 0;
}

// Both exit codes are cleared even when there is no rectangle to write, and the step reports 1, so
// a bad data word cannot hold up the behaviour.
void rect_alpha(uint8_t* rdram, RegisterContext* ctx, uint8_t alpha) {
    if (const uint32_t at = rect_alpha_at(rdram, ctx); at != 0) kiln::write8(rdram, at, alpha);
    set_exit_code(rdram, 0);
    set_exit_code2(rdram, 0);
    ret(ctx, 1);
}

// Mode 1 is not offered to three or more players. When the player count reaches 3 while mode 1 is
// set, the mode becomes 2 and its text is replaced as well; that text is expected three places
// after the element that cycles the count.
void three_player_rule(uint8_t* rdram, uint32_t element) {
    if (player_count(rdram) >= 3 && kiln::read32(rdram, kGameModeSetting) == 1) {
        kiln::write32(rdram, kGameModeSetting, 2);
        next_of(rdram, element, 3).set_data(kTextChoice2);
    }
}

void set_players(uint8_t* rdram, int32_t players) {
    kiln::write8(rdram, kPlayerCountSetting, static_cast<uint8_t>(players));
}

// Only the value 1 counts as on, so any other value switches to 1. The text to change belongs to
// the element after the one acted on.
void toggle(uint8_t* rdram, RegisterContext* ctx, uint32_t word) {
    const bool was_on = kiln::read32(rdram, word) == 1;
    kiln::write32(rdram, word, was_on ? 0 : 1);
    next_of(rdram, a(ctx, 1)).set_data(was_on ? ui::kTextOff : ui::kTextOn);
    ret(ctx, 0);
}

// The result of 0 goes with the exit code: the handler only records the choice, and another
// routine acts on it.
void exit_with(uint8_t* rdram, RegisterContext* ctx, int16_t code) {
    set_exit_code(rdram, code);
    ret(ctx, 0);
}

// The flag limits the sound to one play, however often the handler runs, until func_800C08E0
// clears it.
void exit_4_with_sound(uint8_t* rdram, RegisterContext* ctx) {
    set_exit_code(rdram, 4);
    if (kiln::read16(rdram, ui::kConfirmSoundFlag) == 0) {
        call_at(rdram, ctx, kSfxPlay, {1});
        kiln::write16(rdram, ui::kConfirmSoundFlag, 1);
    }
    ret(ctx, 0);
}

// Both words belong together: the top request of 1 selects play, and the sub request of 7 goes
// with it. ui_request_frontend_start writes the same pair as 0 and 0.
void request_play(uint8_t* rdram) {
    kiln::write32(rdram, sequence::kTopRequested, 1);
    kiln::write32(rdram, kSubRequested, 7);
}

// Passes the current screen from a0 on to the new one. It sets no result itself, so callers that
// owe a fixed v0 set it afterwards.
void open_and_return(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t mode) {
    open_screen(rdram, ctx, screen, a(ctx, 0), mode);
}

}  // namespace

// The attributes keep every routine a separate function with its full register contract. noipa
// also stops the compiler from folding identical bodies, such as the exit handlers that all set 1,
// into one.
[[gnu::noinline, gnu::noipa]] void ui_step_rect_opaque(uint8_t* rdram, RegisterContext* ctx) {
    rect_alpha(rdram, ctx, 255);
}

[[gnu::noinline, gnu::noipa]] void ui_step_rect_clear(uint8_t* rdram, RegisterContext* ctx) {
    rect_alpha(rdram, ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_get_exit_code(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, kiln::reads16(rdram, ui::kExitCode));
}

[[gnu::noinline, gnu::noipa]] void ui_get_exit_code_b(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, kiln::reads16(rdram, ui::kExitCode2));
}

// Raises the alpha by a time-scaled amount on each call and returns 0 until it is full. The call
// that writes 255 still returns 0; the next one sees 255 and returns 1.
[[gnu::noinline, gnu::noipa]] void ui_step_rect_fade(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t alpha_at = rect_alpha_at(rdram, ctx);
    // Without a rectangle nothing could ever reach 255, so the step reports that it is finished
    // instead of waiting forever.
    if (alpha_at == 0) return ret(ctx, 1);
    const uint8_t alpha = kiln::read8(rdram, alpha_at);
    if (alpha == 255) return ret(ctx, 1);
    const float inc = ui_step(rdram) * kiln::readf32(rdram, kFadeRate);
    // The sum is tested as a float before it is stored, so the byte is set to 255 near the top
    // rather than wrapping round. Below the limit the fraction of the step is dropped: 7.9 adds 7.
    if (static_cast<float>(alpha) + inc > kiln::readf32(rdram, kFadeLimit)) {
        kiln::write8(rdram, alpha_at, 255);
    } else {
        kiln::write8(rdram, alpha_at, static_cast<uint8_t>(alpha + kiln::trunc_w(inc)));
    }
    ret(ctx, 0);
}

// Uses the state of the element's current step as a counter. It grows by a fixed increment per
// call, not scaled by ui_step, so the wait is measured in calls.
[[gnu::noinline, gnu::noipa]] void ui_step_count(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement e = element_at(rdram, a(ctx, 1));
    const UiStep t{{rdram, UiBehaviour{{rdram, e.behaviour()}}.current()}};
    if (kiln::readf32(rdram, kCountLimit) > t.state()) {
        t.set_state(t.state() + kiln::readf32(rdram, kCountIncrement));
        return ret(ctx, 0);
    }
    // Resetting the counter lets the same step wait its full length when the behaviour runs again.
    t.set_state(0.0f);
    ret(ctx, 1);
}

// Takes the slider's image element in a0 and the volume in a1; the next two elements move with it.
// A volume of 50 gives a limit of 61 and x positions of 78 and 82. The offsets 11, 28 and 32 must
// match those in ui_sound_screen_frame, or the slider would jump at the first change.
[[gnu::noinline, gnu::noipa]] void ui_slider_place(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement slider = element_at(rdram, a(ctx, 0));
    const uint32_t value = a(ctx, 1);
    // The front end's set-up places the sound screen's sliders by their places in its list; an
    // element there without an image-part record would have the limit written outside memory.
    if (kiln::in_rdram(slider.data() + 8, 2))
        kiln::write16(rdram, slider.data() + 8, static_cast<uint16_t>(value + 11));
    slider.at(1).set_x(static_cast<int16_t>(value + 28));
    slider.at(2).set_x(static_cast<int16_t>(value + 32));
}

[[gnu::noinline, gnu::noipa]] void ui_open_screen_80118124(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x80118124, 0);
}

// Controllers are detected again first, so the wrap uses the current count: with three connected,
// stepping back from 1 gives 0 and then 3, and the three-player rule is applied to that result.
[[gnu::noinline, gnu::noipa]] void ui_player_count_prev(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t element = a(ctx, 1);
    call_at(rdram, ctx, kControllerRedetect);
    int32_t players = player_count(rdram) - 1;
    if (players <= 0) players = static_cast<int8_t>(kiln::read8(rdram, kControllerCountByte));
    set_players(rdram, players);
    three_player_rule(rdram, element);
    ret(ctx, 0);
}

// Stepping past the number of controllers found returns to 1, so unplugging one also brings a
// setting that is too high back into range.
[[gnu::noinline, gnu::noipa]] void ui_player_count_next(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t element = a(ctx, 1);
    call_at(rdram, ctx, kControllerRedetect);
    int32_t players = player_count(rdram) + 1;
    if (players > static_cast<int8_t>(kiln::read8(rdram, kControllerCountByte))) players = 1;
    set_players(rdram, players);
    three_player_rule(rdram, element);
    ret(ctx, 0);
}

// Cycles down through 1 to 8, or 2 to 8 with three or more players. Stepping back from 2 therefore
// gives 1 for two players but 8 for three.
[[gnu::noinline, gnu::noipa]] void ui_mode_choice_prev(uint8_t* rdram, RegisterContext* ctx) {
    auto choice = static_cast<int32_t>(kiln::read32(rdram, kGameModeSetting)) - 1;
    if (player_count(rdram) < 3 ? choice == 0 : choice < 2) choice = 8;
    kiln::write32(rdram, kGameModeSetting, static_cast<uint32_t>(choice));
    next_of(rdram, a(ctx, 1)).set_data(mode_text(static_cast<uint32_t>(choice)));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_mode_choice_next(uint8_t* rdram, RegisterContext* ctx) {
    auto choice = static_cast<int32_t>(kiln::read32(rdram, kGameModeSetting)) + 1;
    // The wrap skips mode 1 for three or more players, the same rule that three_player_rule
    // applies when the count changes.
    if (choice >= 9) choice = player_count(rdram) < 3 ? 1 : 2;
    kiln::write32(rdram, kGameModeSetting, static_cast<uint32_t>(choice));
    next_of(rdram, a(ctx, 1)).set_data(mode_text(static_cast<uint32_t>(choice)));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_set_exit_1(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }
[[gnu::noinline, gnu::noipa]] void ui_set_exit_5(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 5); }
[[gnu::noinline, gnu::noipa]] void ui_set_exit_2(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 2); }
[[gnu::noinline, gnu::noipa]] void ui_set_exit_3(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 3); }

[[gnu::noinline, gnu::noipa]] void ui_set_exit_4_sound(uint8_t* rdram, RegisterContext* ctx) {
    exit_4_with_sound(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void ui_set_exit_4_sound_b(uint8_t* rdram, RegisterContext* ctx) {
    exit_4_with_sound(rdram, ctx);
}

// Acts on the exit code that the page's handlers left. Codes without a case, 4 among them, go on
// to the chosen game mode. a0 is saved at the start because the calls below may change it.
[[gnu::noinline, gnu::noipa]] void func_800C08E0(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = a(ctx, 0);
    switch (exit_code(rdram)) {
        case 1:
            open_screen(rdram, ctx, frontend::kSoundScreen, s, 1);
            break;
        case 2:
            // The entry's text, length and mode are emptied before the page opens, so nothing
            // typed earlier is still there.
            kiln::write16(rdram, frontend::kCodeMode, 0);
            kiln::write8(rdram, frontend::kEntryText, 0);
            kiln::write16(rdram, frontend::kEntryLength, 0);
            open_screen(rdram, ctx, 0x8011A3D4, s, 1);
            break;
        case 3:
            call_at(rdram, ctx, kPakRequest, {5, 0, 2});
            break;
        case 5:
            // The origin is written before the request and tells this sequence from the one of
            // ui_play_sequence_first, which writes 1.
            kiln::write8(rdram, sequence::kOrigin, 2);
            call_at(rdram, ctx, kSequenceRequest, {0xB0581C00, 0xB058FAD1});
            break;
        default:
            switch (kiln::read32(rdram, kGameModeSetting)) {
                case 1:
                    // Mode 1 either starts play at once, followed by the objective step, or goes
                    // through the level page, depending on this word.
                    if (kiln::read16(rdram, kStepSearchOn) == 0) {
                        request_play(rdram);
                        call_at(rdram, ctx, kObjectiveStep);
                    } else {
                        call_at(rdram, ctx, kLevelTablesSelect);
                        call_at(rdram, ctx, kLevelPageEnter);
                        // The page address is read only after the two calls, so a page they select
                        // is the one that opens.
                        open_screen(rdram, ctx, kiln::read32(rdram, ui::kLevelPageOnShow), s, 1);
                    }
                    break;
                case 6:
                    // Mode 6 has a fixed level, so it requests play without a level page or the
                    // side screen.
                    kiln::write32(rdram, kLevelSetting, 17);
                    request_play(rdram);
                    break;
                default:
                    open_screen(rdram, ctx, frontend::kSideScreen, s, 1);
                    break;
            }
            break;
    }
    // Cleared on every path, so the next confirmation with exit code 4 can be heard again.
    kiln::write16(rdram, ui::kConfirmSoundFlag, 0);
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void ui_return_done(uint8_t*, RegisterContext* ctx) { ret(ctx, 1); }

[[gnu::noinline, gnu::noipa]] void ui_choice3_text(uint8_t* rdram, RegisterContext* ctx) {
    element_at(rdram, a(ctx, 0)).set_data(choice3_text(kiln::read32(rdram, kDifficultyWord)));
}

// Cycles 3, 2, 1 and back to 3. The word is stored before the text routine is called, since that
// routine reads the choice from memory.
[[gnu::noinline, gnu::noipa]] void ui_choice3_prev(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t choice = kiln::read32(rdram, kDifficultyWord) - 1;
    if (choice == 0) choice = 3;
    kiln::write32(rdram, kDifficultyWord, choice);
    call_at(rdram, ctx, kUiChoice3Text, {next_of(rdram, a(ctx, 1)).addr});
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_choice3_next(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t choice = kiln::read32(rdram, kDifficultyWord) + 1;
    if (choice > 3) choice = 1;
    kiln::write32(rdram, kDifficultyWord, choice);
    call_at(rdram, ctx, kUiChoice3Text, {next_of(rdram, a(ctx, 1)).addr});
    ret(ctx, 0);
}

// Runs once per frame: it hides two marked elements, then lets stick or buttons move the focused
// volume slider. The result is always 0, and it is set again after calls because they may leave
// their own value in v0.
[[gnu::noinline, gnu::noipa]] void ui_sound_screen_frame(uint8_t* rdram, RegisterContext* ctx) {
    const UiScreen s = screen_at(rdram, a(ctx, 0));
    ret(ctx, 0);
    uint32_t hidden = 0;
    // Stops after the second match or at the list's end marker, whichever comes first.
    for (UiElement e{{rdram, s.elements()}}; e.listed() && hidden < 2; e = e.at(1)) {
        if (e.data() == kHiddenOnSoundScreen) {
            e.set_kind(1);
            ++hidden;
        }
    }
    const uint32_t focus = call_at_u32(rdram, ctx, kUiListFindFocus, {s.addr});
    ret(ctx, 0);
    if (focus == 0) return;
    const UiElement f = element_at(rdram, focus);
    const bool music = f.data() == kMusicSlider;
    // Any other focused element has no volume, so the input is not even read.
    if (!music && f.data() != kEffectsSlider) return;
    const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayer, {s.player()});
    ret(ctx, 0);
    const auto stick = static_cast<int8_t>(kiln::read8(rdram, input));
    const uint32_t held = kiln::read32(rdram, input + 4);
    const float step = ui_step(rdram);
    float amount;
    // The stick comes before the buttons and has a dead zone of 10 either way. The shift divides
    // by 16 and rounds down, so 40 gives 2 and -40 gives -3 before scaling by the frame step.
    if (stick >= 11 || stick <= -11) {
        amount = static_cast<float>(stick >> 4) * step;
    } else if ((held & kiln::read32(rdram, s.masks() + 0x18)) != 0) {
        amount = 2.0f * step;
    } else if ((held & kiln::read32(rdram, s.masks() + 0x14)) != 0) {
        amount = step * kiln::readf32(rdram, music ? kMusicButtonRate : kEffectsButtonRate);
    } else {
        return;
    }
    const int32_t d = kiln::trunc_w(amount);
    // A movement that truncates to zero, such as 0.8, ends here and leaves the volume, the tick
    // timer and the picture as they are.
    if ((d & 0xFFFF) == 0) return;
    // Only the effects slider ticks. Adding the interval to the negative timer, instead of
    // restarting it, carries the overshoot forward and keeps the ticks evenly spaced.
    if (!music) {
        float timer = kiln::readf32(rdram, kClickTimer) - step;
        if (timer < 0.0f) {
            call_at(rdram, ctx, kSfxPlay, {ui::kMenuTick});
            timer += kiln::readf32(rdram, kClickInterval);
        }
        kiln::writef32(rdram, kClickTimer, timer);
    }
    const uint32_t volume_at = music ? ui::kMusicVolume : ui::kEffectsVolume;
    // The sum is made in 32 bits and clamped before it becomes a byte: 88 + 6 ends at 91, and 2 -
    // 6 at 0 instead of wrapping to 252.
    const int32_t volume = std::clamp<int32_t>(kiln::read8(rdram, volume_at) + d, 0, kVolumeMax);
    kiln::write8(rdram, volume_at, static_cast<uint8_t>(volume));
    const auto scaled = static_cast<uint32_t>(volume) * kVolumeScale;
    if (music) {
        call_at(rdram, ctx, kMusicSetVolume, {scaled});
    } else {
        call_at(rdram, ctx, kSndSetVolumePair, {1, scaled});
    }
    // The focused element stands one place before the image that ui_slider_place receives, so the
    // same three parts are at 1, 2 and 3 here. A volume of 40 gives 51, 68 and 72.
    kiln::write16(rdram, f.at(1).data() + 8, static_cast<uint16_t>(volume + 11));
    f.at(2).set_x(static_cast<int16_t>(volume + 28));
    f.at(2).set_kind(18);
    f.at(3).set_x(static_cast<int16_t>(volume + 32));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_toggle_80117EC0(uint8_t* rdram, RegisterContext* ctx) {
    toggle(rdram, ctx, ui::kToggleA);
}

[[gnu::noinline, gnu::noipa]] void ui_toggle_80117EC8(uint8_t* rdram, RegisterContext* ctx) {
    toggle(rdram, ctx, ui::kToggleB);
}

// ---- Small actions ------------------------------------------------------------------------------

[[gnu::noinline, gnu::noipa]] void ui_action_open_8AAC(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x80118AAC, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_action_open_A898(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x8011A898, 1);
    // Set after the screen is opened, because the calls made for that may leave another value in
    // v0.
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void ui_action_open_94BC(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x801194BC, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_action_open_B3E0(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x8011B3E0, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_action_exit_a(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }
[[gnu::noinline, gnu::noipa]] void ui_action_exit_b(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }
[[gnu::noinline, gnu::noipa]] void ui_action_exit_c(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }
[[gnu::noinline, gnu::noipa]] void ui_action_exit_d(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }

// Uses the second exit code, so the first one keeps its value.
[[gnu::noinline, gnu::noipa]] void ui_action_exit2(uint8_t* rdram, RegisterContext* ctx) {
    set_exit_code2(rdram, 1);
    ret(ctx, 0);
}

// ---- Element routines ---------------------------------------------------------------------------

[[gnu::noinline, gnu::noipa]] void ui_open_8011FE9C_locked(uint8_t* rdram, RegisterContext* ctx) {
    // The lock is set before the screen opens, so the screen cannot be left until
    // ui_unlock_8011FE9C has run.
    kiln::write16(rdram, kUnlockFlag, 0);
    open_and_return(rdram, ctx, kLockedScreen, 1);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_unlock_8011FE9C(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write16(rdram, kUnlockFlag, 1);
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void ui_leave_8011FE9C(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, 0);
    // The lock concerns this one screen; from any other screen the exit code is set whatever the
    // flag holds. The result is 0 either way.
    if (a(ctx, 0) == kLockedScreen && kiln::read16(rdram, kUnlockFlag) == 0) return;
    set_exit_code(rdram, 1);
}

[[gnu::noinline, gnu::noipa]] void ui_set_exit_1_b(uint8_t* rdram, RegisterContext* ctx) { exit_with(rdram, ctx, 1); }

[[gnu::noinline, gnu::noipa]] void ui_open_8011FFB4(uint8_t* rdram, RegisterContext* ctx) {
    open_and_return(rdram, ctx, 0x8011FFB4, 1);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void pak_request_ensure_file(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kPakRequest, {1, 0, 2});
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_play_sequence_first(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write8(rdram, sequence::kOrigin, 1);
    call_at(rdram, ctx, kSequenceRequest, {0xB0514720, 0xB0529426});
    ret(ctx, 1);
}

// Returns 1 once at least one controller is found, and sets the fire tick to all ones only then.
// With none it returns 0 and leaves the tick alone.
[[gnu::noinline, gnu::noipa]] void controllers_recheck(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kControllerRedetect);
    if (kiln::reads32(rdram, kControllerCount) > 0) {
        kiln::write32(rdram, kFireTick, 0xFFFFFFFF);
        return ret(ctx, 1);
    }
    ret(ctx, 0);
}

// Clears the stored words only and sets no result; v0 stays as it was.
[[gnu::noinline, gnu::noipa]] void result_sprites_forget(uint8_t* rdram, RegisterContext*) {
    for (uint32_t word : {0x801177D8u, 0x801177F4u, 0x80117810u, 0x80116EC4u, 0x80117864u, 0x80117848u, 0x8011782Cu})
        kiln::write32(rdram, word, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_request_frontend_start(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, sequence::kTopRequested, 0);
    kiln::write32(rdram, kSubRequested, 0);
}

// 108000 units make an hour and 1800 a minute. For 112530 that gives 1 hour, 4530 / 1800 = 2
// minutes and 930 / 30 = 31 seconds; leftover thirtieths are dropped. Hours appear only when there
// are any, through a format of their own.
[[gnu::noinline, gnu::noipa]] void format_time_text(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t v = kiln::arg_s32(ctx, 0);
    const uint32_t out = a(ctx, 1);
    const int32_t hours = v / 108000;
    const int32_t minutes = (v % 108000) / 1800;
    const int32_t seconds = (v % 1800) / 30;
    // Formatted on the stack and cut to what the result pages' 10-byte buffers hold: a time of 1000
    // hours or more would overrun them.
    kiln::StackFrame frame(ctx, 0x18 + 0x80);
    // The 0x18 bytes below the text are left for outgoing arguments: the form with hours passes
    // five, one more than a0 to a3 can hold.
    const uint32_t text = frame.base() + 0x18;
    const uint32_t written =
        hours > 0 ? call_at_u32(rdram, ctx, kLibSprintf, {text, kTimeFormatHours, sx(hours), sx(minutes), sx(seconds)})
                  : call_at_u32(rdram, ctx, kLibSprintf, {text, kTimeFormat, sx(minutes), sx(seconds)});
    copy_text_cut(rdram, text, out, kTimeTextMax);
    // The caller is told what the formatting made, as on the console, even when the text was cut.
    ret(ctx, written);
}

}  // namespace game
