// The match result pages: the mission pages of one and two players with their won and lost
// variants, one page per player after a multiplayer match, and the two ways out of a mission page.
#include "screens/match_screens.hpp"
// Its part of that header: result_bar_steps, result_page_setup_1p, result_page_setup_2p and 7 more.

#include <algorithm>
#include <array>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/frontend.hpp"
#include "screens/match_calls.hpp"
#include "screens/result_stats.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;
using namespace results;

namespace {

// Each set-up writes counters, targets and done bytes into the statistics record and then opens
// screens on it, so the counting steps find their goals ready. The mission functions first patch
// texts and kinds in the page lists, and a won mission also packs a save record, before they call
// the set-up by its address. The versus set-up runs once per player and relies on player 0's call
// for the shared rate and heading. The two ways out read a patched text back from the page to tell
// a won mission from other pages.
constexpr uint32_t kHeadingWord = 0x80120184;
constexpr uint32_t kWonTitle = 0x801201A8;
constexpr uint32_t kLostTitle = 0x801201BC;
constexpr uint32_t kWonContinue = 0x8012019C;
constexpr uint32_t kLostContinue = 0x801201CC;
constexpr uint32_t kWonText = 0x8012012C;
constexpr uint32_t kLostText = 0x80120134;
constexpr uint32_t kLastLevel = 16;

// Both words are addresses of screens, whose list pointer sits at offset 4. A list element takes
// 16 bytes, so the shift of 0x20 moves every patch of the result list two elements on.
struct Pages {
    uint32_t result, second;  // the result screen and the screen opened with it
    uint32_t shift;           // where the two-player list has its patched elements
};
constexpr Pages kOne = {0x80120660, 0x80121030, 0};
constexpr Pages kTwo = {0x80120760, 0x801211C0, 0x20};

// The array type admits only four-letter literals. Four bytes are written and no terminator, so
// whatever follows the word in memory stays as it is.
void write_heading(uint8_t* rdram, const char (&text)[5]) {
    for (uint32_t i = 0; i < 4; ++i) kiln::write8(rdram, kHeadingWord + i, static_cast<uint8_t>(text[i]));
}

// Counters A, B and C and the time counter of player e, from their start and targets, all not done.
void fill_stats(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t a_start, uint32_t a_target,
                uint32_t b_target, uint32_t c_target, uint32_t time_target) {
    // Counter A takes 32 bits per player, B and C take 16, the done flags one byte, hence the
    // strides 4, 2 and 1. Only A has a start value; B, C and the time count from 0.
    kiln::write32(rdram, kCountA + 4 * e, a_start);
    kiln::write32(rdram, kTargetA + 4 * e, a_target);
    kiln::write16(rdram, kCountB + 2 * e, 0);
    kiln::write16(rdram, kTargetB + 2 * e, static_cast<uint16_t>(b_target));
    kiln::write16(rdram, kCountC + 2 * e, 0);
    kiln::write16(rdram, kTargetC + 2 * e, static_cast<uint16_t>(c_target));
    kiln::write8(rdram, kDoneA + e, 0);
    kiln::write8(rdram, kDoneB + e, 0);
    kiln::write8(rdram, kDoneC + e, 0);
    kiln::write32(rdram, kTime + 4 * e, 0);
    kiln::write32(rdram, kTimeTarget + 4 * e, time_target);
    // The slot shows the full target time until the time counter rewrites it. Slots are 10 bytes
    // apart, so a text has room for nine characters and its end.
    call_at(rdram, ctx, kFormatTimeText, {time_target, kTimeTexts + kTimeTextBytes * e});
}

// Long times are cut into about 120 parts: 108000 gives 900. The floor of 100 applies below 12000,
// where 11999 / 120 is 99, and also to a target that is negative when read as signed.
void set_rate(uint8_t* rdram, uint32_t time_target) {
    kiln::write32(rdram, kTimeRate, static_cast<uint32_t>(std::max(100, static_cast<int32_t>(time_target) / 120)));
}

// The values are kept as halfwords, so only their low 16 bits count. The flags are cleared here
// because the time counter sets kBarMayStart again when it arrives on a won page.
void set_bar(uint8_t* rdram, RegisterContext* ctx, uint32_t reference, uint32_t span, uint32_t bar_top) {
    kiln::write16(rdram, kBarReference, static_cast<uint16_t>(reference));
    kiln::write16(rdram, kBarSpan, static_cast<uint16_t>(span));
    kiln::write16(rdram, kBarTop, static_cast<uint16_t>(bar_top));
    kiln::write16(rdram, kBarValue, 0);
    kiln::write8(rdram, kBarMayStart, 0);
    kiln::write8(rdram, kBarFinished, 0);
    kiln::write8(rdram, kCleared, 0);
    const auto r = static_cast<int16_t>(reference), t = static_cast<int16_t>(bar_top);
    // The larger of the two, compared as signed halfwords, picks the icon spacing: a reference of
    // 400 and a top of 600 pass 600, which gives steps of 25 and 13.
    call_at(rdram, ctx, kResultBarSteps, {sx(r < t ? t : r)});
}

// Runs before the set-up opens the screens. It is also where kSuccess gets its value for a
// mission, and the time counter needs that to decide whether the bar may start; the set-ups leave
// it alone.
void patch_pages(uint8_t* rdram, const Pages& pages, bool won) {
    const uint32_t e = kiln::read32(rdram, pages.result + 4);
    const uint32_t f = kiln::read32(rdram, pages.second + 4);
    const uint32_t s = pages.shift;
    kiln::write8(rdram, kSuccess, won ? 1 : 0);
    // Screens of the image without lists are not written through.
    if (e != 0) {
        // The same offset means different things in the two lists: e + 0xB8 is the continue text
        // for one player but the title for two. With a one-player list at 0x8012059C the title
        // word is 0x80120634, the one page_holds reads at 0x8012062C + 8.
        kiln::write32(rdram, e + 0x98 + s, won ? kWonTitle : kLostTitle);
        kiln::write32(rdram, e + 0xB8 + s, won ? kWonContinue : kLostContinue);
        kiln::write16(rdram, e + 0xA2 + s, 185);
        kiln::write16(rdram, e + 0xB2 + s, 200);
        kiln::write32(rdram, e + 0x68 + s, won ? kWonText : kLostText);
        // Only a won page writes these two. Level 16 gets kind 1 and 175, any other level kind 4
        // and 35.
        if (won) {
            const bool last = kiln::read32(rdram, kLevelIndex) == kLastLevel;
            kiln::write8(rdram, e + 0x90 + s, last ? 1 : 4);
            kiln::write16(rdram, e + 0x82 + s, last ? 175 : 35);
        }
    }
    if (f != 0) {
        // The second screen has its own distance: three elements for two players, not the two of
        // pages.shift. Its kinds are written on a lost page too, so the 4 and 5 of an earlier win
        // do not stay.
        const uint32_t t = s == 0 ? 0 : 0x30;
        kiln::write8(rdram, f + 0x70 + t, won ? 4 : 1);
        kiln::write8(rdram, f + 0x80 + t, won ? 5 : 1);
    }
}

// Here n is the position in the whole argument list. The callers take 0 to 3 from the context and
// start at 4 here.
uint32_t stack_word(const uint8_t* rdram, const RegisterContext* ctx, int n) {
    return kiln::stack_arg_u32(rdram, ctx, n);
}

// The page element of the won or lost title, which the ways out of the page read.
bool page_holds(const uint8_t* rdram, uint32_t one_player_word, uint32_t two_player_word, uint32_t value) {
    // The text word lies 8 bytes into an element. Every player count other than 1 reads the
    // two-player list.
    return kiln::read32(rdram, (player_count(rdram) == 1 ? one_player_word : two_player_word) + 8) == value;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void result_bar_steps(uint8_t* rdram, RegisterContext* ctx) {
    // The bar draws one icon per 25 units, so larger values need closer icons. Up to 500 the steps
    // are 25 and 20, up to 750 they are 25 and 13, up to 1000 they are 12 and 20, and above that
    // 12 and 13.
    const int32_t h = static_cast<int16_t>(a(ctx, 0));
    kiln::write16(rdram, kStepX, h <= 750 ? 25 : 12);
    const uint16_t down = h <= 500 || (h >= 751 && h <= 1000) ? 20 : 13;
    kiln::write16(rdram, kStepY, down);
    ret(ctx, down);
}

[[gnu::noinline, gnu::noipa]] void result_page_setup_1p(uint8_t* rdram, RegisterContext* ctx) {
    // All arguments are read before the first call, because the calls pass their own through the
    // same context.
    const uint32_t a_start = a(ctx, 0), a_target = a(ctx, 1), b_target = a(ctx, 2), c_target = a(ctx, 3);
    const uint32_t first = stack_word(rdram, ctx, 4), time_target = stack_word(rdram, ctx, 5);
    const uint32_t reference = stack_word(rdram, ctx, 6), span = stack_word(rdram, ctx, 7);
    const uint32_t bar_top = stack_word(rdram, ctx, 8);
    call_at(rdram, ctx, kUiClockStart);
    call_at(rdram, ctx, kResultSpritesForget);
    fill_stats(rdram, ctx, 0, a_start, a_target, b_target, c_target, time_target);
    // This text is fixed: it has no counter, unlike the time in slot 0.
    call_at(rdram, ctx, kFormatTimeText, {first, kFirstTime});
    set_rate(rdram, time_target);
    set_bar(rdram, ctx, reference, span, bar_top);
    write_heading(rdram, "Your");
    // The screens open last, when the record, the bar and the heading are complete.
    open_screen(rdram, ctx, kOne.result, 0, 1);
    open_screen(rdram, ctx, kOne.second, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void result_page_setup_2p(uint8_t* rdram, RegisterContext* ctx) {
    std::array<uint32_t, 13> v{};
    for (int n = 0; n < 4; ++n) v[static_cast<size_t>(n)] = a(ctx, n);
    for (int n = 4; n < 13; ++n) v[static_cast<size_t>(n)] = stack_word(rdram, ctx, n);
    call_at(rdram, ctx, kUiClockStart);
    call_at(rdram, ctx, kResultSpritesForget);
    // The arguments alternate between the players: 0 and 1 are start and target of A for player 0,
    // 2 and 3 for player 1, then 4 and 5 are B, 6 and 7 are C. After them come the first time, the
    // counted time and the three bar values.
    fill_stats(rdram, ctx, 0, v[0], v[1], v[4], v[6], v[9]);
    fill_stats(rdram, ctx, 1, v[2], v[3], v[5], v[7], 0);
    // The time counts for player 0 only.
    call_at(rdram, ctx, kFormatTimeText, {v[9], kTimeTexts});
    call_at(rdram, ctx, kFormatTimeText, {v[8], kFirstTime});
    set_rate(rdram, v[9]);
    set_bar(rdram, ctx, v[10], v[11], v[12]);
    write_heading(rdram, "Your");
    open_screen(rdram, ctx, kTwo.result, 0, 1);
    open_screen(rdram, ctx, kTwo.second, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void result_mission_won_1p(uint8_t* rdram, RegisterContext* ctx) {
    std::array<uint32_t, 9> v{};
    for (int n = 0; n < 4; ++n) v[static_cast<size_t>(n)] = a(ctx, n);
    for (int n = 4; n < 9; ++n) v[static_cast<size_t>(n)] = stack_word(rdram, ctx, n);
    // The arguments are already copied to v, so the calls below cannot disturb them.
    patch_pages(rdram, kOne, true);
    // The score is the first total and the bar's top the carried value of the next mission.
    const uint32_t carried = sx(static_cast<int16_t>(v[8]));
    {
        // The inner scope ends this frame before the next one is made, so the two do not stack up.
        kiln::StackFrame frame(ctx, 0x18);
        // The record names the step after the one just won: state 4 is packed as 5. The third
        // value is 0 because there is no second player's score.
        call_at(rdram, ctx, kSavePack, {kiln::read32(rdram, kMissionStepState) + 1, v[1], 0, carried});
    }
    // Nine argument words take 0x24 bytes, which fit in 0x28.
    kiln::StackFrame frame(ctx, 0x28);
    call_at(rdram, ctx, kResultPageSetup1p, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
}

[[gnu::noinline, gnu::noipa]] void result_mission_lost_1p(uint8_t* rdram, RegisterContext* ctx) {
    std::array<uint32_t, 6> v{};
    for (int n = 0; n < 4; ++n) v[static_cast<size_t>(n)] = a(ctx, n);
    for (int n = 4; n < 6; ++n) v[static_cast<size_t>(n)] = stack_word(rdram, ctx, n);
    patch_pages(rdram, kOne, false);
    kiln::StackFrame frame(ctx, 0x28);
    // A lost mission packs no save record, so the buffer keeps its content. The zeros stand for
    // the bar's reference, span and top, and with kSuccess at 0 the time counter does not start
    // the bar.
    call_at(rdram, ctx, kResultPageSetup1p, {v[0], v[1], v[2], v[3], v[4], v[5], 0, 0, 0});
}

[[gnu::noinline, gnu::noipa]] void result_mission_won_2p(uint8_t* rdram, RegisterContext* ctx) {
    std::array<uint32_t, 13> v{};
    for (int n = 0; n < 4; ++n) v[static_cast<size_t>(n)] = a(ctx, n);
    for (int n = 4; n < 13; ++n) v[static_cast<size_t>(n)] = stack_word(rdram, ctx, n);
    patch_pages(rdram, kTwo, true);
    const uint32_t carried = sx(static_cast<int16_t>(v[12]));
    {
        kiln::StackFrame frame(ctx, 0x18);
        // Both players' A targets are packed as the two totals, v[1] for player 0 and v[3] for
        // player 1.
        call_at(rdram, ctx, kSavePack, {kiln::read32(rdram, kMissionStepState) + 1, v[1], v[3], carried});
    }
    // Thirteen argument words take 0x34 bytes, so the frame is larger than for one player.
    kiln::StackFrame frame(ctx, 0x38);
    call_at(rdram, ctx, kResultPageSetup2p,
            {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]});
}

[[gnu::noinline, gnu::noipa]] void result_mission_lost_2p(uint8_t* rdram, RegisterContext* ctx) {
    std::array<uint32_t, 10> v{};
    for (int n = 0; n < 4; ++n) v[static_cast<size_t>(n)] = a(ctx, n);
    for (int n = 4; n < 10; ++n) v[static_cast<size_t>(n)] = stack_word(rdram, ctx, n);
    patch_pages(rdram, kTwo, false);
    kiln::StackFrame frame(ctx, 0x38);
    call_at(rdram, ctx, kResultPageSetup2p, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], 0, 0, 0});
}

[[gnu::noinline, gnu::noipa]] void result_page_setup_versus(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = a(ctx, 0);
    const uint32_t a_start = a(ctx, 1), a_target = a(ctx, 2), b_target = a(ctx, 3);
    const uint32_t c_target = stack_word(rdram, ctx, 4) & 0xFFFF;
    const uint32_t first = stack_word(rdram, ctx, 5), time_target = stack_word(rdram, ctx, 6);
    // The compare is unsigned, so a negative number leaves here as well. Nothing is written for
    // it, which keeps the per-player strides below inside four entries.
    if (p > 3) return;
    const int32_t n = player_count(rdram);
    if (p == 0) {
        call_at(rdram, ctx, kResultSpritesForget);
        // One rate serves all players and comes from player 0's target time, so player 0's call
        // has to come before the counting starts.
        set_rate(rdram, time_target);
        const uint32_t heading = n == 2 ? 0x80120940 : n == 3 ? 0x80120A60 : n == 4 ? 0x80120B90 : 0x80120840;
        // The number of lines to mark comes from this byte, while the heading screen follows
        // player_count. The two can differ, and then only as many lines as this byte says are
        // written.
        const uint32_t tally = kiln::read8(rdram, kPlayerCount);
        const uint32_t list = kiln::read32(rdram, heading + 4);
        if (tally != 0 && list != 0) {
            // Skips ahead to the first element of kind 6. From there the loop takes neighbouring
            // elements in player order without looking at their kinds, and stops at the list's
            // end.
            UiElement e{{rdram, list}};
            while (e.listed() && e.kind() != 6) e = e.at(1);
            for (uint32_t i = 0; i < tally && i < 5 && e.listed(); ++i, e = e.at(1)) {
                e.set_data(kiln::read32(rdram, kTankTable + kTankBytes * i + 0x74) == 1 ? kWonText : kLostText);
            }
        }
        write_heading(rdram, "Game");
        open_screen(rdram, ctx, heading, 0, 1);
    }
    // Some pages serve different players: 0x801216A0 is used by player 1 of three and player 2 of
    // four, 0x80121770 by the last player of three or four. That is why the list words and the
    // player number are set again on each call.
    uint32_t page = 0x80121770;
    if (p == 0) page = n == 1 ? 0x80121290 : n == 2 || n == 3 ? 0x80121360 : 0x80121500;
    if (p == 1) page = n == 2 ? 0x80121430 : n == 3 ? 0x801216A0 : 0x801215D0;
    if (p == 2) page = n == 3 ? 0x80121770 : 0x801216A0;
    fill_stats(rdram, ctx, p, a_start, a_target, b_target, c_target, time_target);
    call_at(rdram, ctx, kFormatTimeText, {first, kFirstTime});
    // Three rows of four 8-byte records, 0x20 apart. For player 1 the first is 0x80120530 and
    // holds the address of that player's counter A.
    const std::array<uint32_t, 3> records = {0x80120528 + 8 * p, 0x80120548 + 8 * p, 0x80120568 + 8 * p};
    kiln::write32(rdram, records[0], kCountA + 4 * p);
    kiln::write32(rdram, records[1], kCountB + 2 * p);
    kiln::write32(rdram, records[2], kCountC + 2 * p);
    // Three elements point at the records, which point at the counters, so the page follows the
    // values as they count. The fourth points straight at the time text.
    if (const uint32_t list = kiln::read32(rdram, page + 4); list != 0) {
        kiln::write32(rdram, list + 0x78, records[0]);
        kiln::write32(rdram, list + 0x88, records[1]);
        kiln::write32(rdram, list + 0x98, records[2]);
        kiln::write32(rdram, list + 0xA8, kTimeTexts + kTimeTextBytes * p);
    }
    screen_at(rdram, page).set_player(static_cast<uint16_t>(p));
    open_screen(rdram, ctx, page, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void mission_save_prompt(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, 0);
    if (game_type_in_7_14(rdram, ctx) && page_holds(rdram, 0x8012062C, 0x8012072C, kWonTitle)) {
        // The mission state is updated before the step entry is looked up, and this happens on the
        // last level too, where no Pak request follows.
        call_at(rdram, ctx, kMissionStateUpdate);
        if (kiln::read32(rdram, kLevelIndex) != kLastLevel) {
            const uint32_t step = call_at_u32(rdram, ctx, kCurrentStepEntry);
            // The first word of the step entry picks the request's last argument: nonzero gives 3,
            // zero gives 7.
            call_at(rdram, ctx, kPakRequest, {2, 1, kiln::read32(rdram, step) != 0 ? 3u : 7u});
        }
        return ret(ctx, 0);
    }
    // Any other page plays the match again from its first frame.
    kiln::write8(rdram, kBootFlagByte, 1);
    kiln::write32(rdram, kFireTick, 0xFFFFFFFF);
    kiln::write32(rdram, kSubRequested, 3);
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void mission_result_leave(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, 0);
    // This exit looks at the continue text, not the title. Both are patched together, so a won
    // mission matches in either function.
    if (game_type_in_7_14(rdram, ctx) && page_holds(rdram, 0x8012064C, 0x8012074C, kWonContinue)) {
        call_at(rdram, ctx, kMissionStateUpdate);
        return ret(ctx, 0);
    }
    // Other pages only leave requests here: top 0 with sub 2, where the replay in
    // mission_save_prompt asks for sub 3.
    kiln::write32(rdram, sequence::kTopRequested, 0);
    kiln::write32(rdram, kSubRequested, 2);
    ret(ctx, 0);
}

}  // namespace game
