// The Controller Pak flow: one state machine with a stack of states that ensures, writes, loads or
// manages the game's save file, first as a probe without screens and then, when the user is needed,
// through the pak screen's file list and message pages.
#include "screens/match_screens.hpp"
// Its part of that header: pak_flow_step, pak_refresh_table, pak_list_fill and 6 more.

#include <algorithm>
#include <string_view>

#include "controller/pak_saves.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

// pak_request drops a kWrite request while kLevelIndex holds this value, so nothing is probed or
// written then.
constexpr uint32_t kNoSaveLevel = 16;

// Fields of the pak screen that its pages show.
constexpr uint32_t kLineSizes = 0x8011F820;  // u16 per line
constexpr uint32_t kFreePages = 0x8011F828;  // u16
constexpr uint32_t kFirstLabel = 0x8011F82C;
constexpr uint32_t kSecondLabel = 0x8011F830;
constexpr uint32_t kMessage = 0x8011F834;
constexpr uint32_t kHeading = 0x8011F83C;
constexpr uint32_t kConfirm = 0x8011F844;
constexpr uint32_t kExtra = 0x8011F84C;
constexpr uint32_t kLineKinds = 0x8011F9EC;  // byte per line, 16 apart
constexpr uint32_t kLineTexts = 0x803A62D0;  // 32 bytes per line
constexpr uint32_t kFormatted = 0x803A6160;
constexpr uint32_t kLineFormat = 0x80074034;
constexpr uint32_t kDeleteFormat = 0x8007403C;
constexpr uint32_t kTextOk = 0x8011F3D8;
constexpr uint32_t kLines = 4;
constexpr uint32_t kLastFile = kPakDirectoryEntries - 1;
constexpr uint32_t kStepLimit = 64;  // states run by one call; the stack's pushes and pops never need more

constexpr uint32_t kButtonsConfirm = 0x9000;  // A or START
constexpr uint32_t kButtonZ = 0x2000;
// Result of kPakCreateSaveFile that page_input answers with the file list instead of an error
// page, so that the user can delete a file.
constexpr int32_t kDirectoryFull = 8;
// Serves twice: find_file returns -1 as "no such index", and kLoad stores it as the result code
// that selects the matching text on the result page.
constexpr int32_t kNoFile = -1;

// The states kept on the stack at kPakStack. A state that needs an answer puts up its page and
// pushes kWait above itself; kWait does nothing, so the flow rests there until page_input pops or
// replaces it. kLoaded, kRepaired and kReplaced rest on top themselves, without a kWait.
enum State : uint32_t {
    kWait = 0,
    kEnsure = 1,
    kWrite = 2,
    kList = 3,
    kDeleteCheck = 4,
    kLoad = 5,
    kResultPage = 6,
    kLoaded = 7,
    kRepaired = 8,
    kReplaced = 9,
    kConfirmWrite = 10,
};

// The index of the top entry, not a count: 0 means only the request is left, and a negative value
// means the flow is over. It is read signed, so a stored 0xFFFF comes back as -1.
int32_t depth(const uint8_t* rdram) { return kiln::reads16(rdram, kPakDepth); }
void set_depth(uint8_t* rdram, int32_t d) { kiln::write16(rdram, kPakDepth, static_cast<uint16_t>(d)); }
// An index outside the stack reads as kWait, so a finished flow runs no state and reads no word
// outside the stack.
uint32_t top(const uint8_t* rdram) {
    const int32_t d = depth(rdram);
    return d >= 0 && d <= static_cast<int32_t>(kPakStackDepthMax)
               ? kiln::read32(rdram, kPakStack + 4 * static_cast<uint32_t>(d))
               : kWait;
}
// Entry 0 is the state pak_request put there. It survives the result page, which cuts the stack
// back to it, but a replace at depth 0 overwrites it: after a load straight from the request it
// reads kLoaded.
uint32_t request(const uint8_t* rdram) { return kiln::read32(rdram, kPakStack); }
int32_t result(const uint8_t* rdram) { return kiln::reads16(rdram, kPakResult); }
void set_result(uint8_t* rdram, int32_t r) { kiln::write16(rdram, kPakResult, static_cast<uint16_t>(r)); }
uint32_t port(const uint8_t* rdram) { return kiln::read16(rdram, kPakPort); }
bool table_valid(const uint8_t* rdram) { return kiln::read16(rdram, kPakTableValid) != 0; }
void set_table_valid(uint8_t* rdram, bool v) { kiln::write16(rdram, kPakTableValid, v ? 1 : 0); }
bool probing(const uint8_t* rdram) { return kiln::read8(rdram, kPakProbe) != 0; }
uint32_t entry(uint32_t i) { return kPakTable + kPakFileStateSize * i; }

// The stack holds 11 entries; a push at the top one is dropped.
void push(uint8_t* rdram, uint32_t s) {
    const int32_t d = depth(rdram);
    if (d > static_cast<int32_t>(kPakStackDepthMax) - 1) return;
    set_depth(rdram, d + 1);
    kiln::write32(rdram, kPakStack + 4 * static_cast<uint32_t>(d + 1), s);
}
void pop(uint8_t* rdram, int32_t n = 1) { set_depth(rdram, depth(rdram) - n); }
// Also works on the bottom entry: depth 0 drops to -1, and the push brings it back to 0 and writes
// entry 0.
void replace(uint8_t* rdram, uint32_t s) {
    pop(rdram);
    push(rdram, s);
}

// A row counts as empty only when game code, company code and size are all 0, the three fields
// that pak_refresh_table clears before it reads the pak.
bool in_use(const uint8_t* rdram, uint32_t i) {
    return kiln::read32(rdram, entry(i) + pak_state::kGameCode) != 0 ||
           kiln::read16(rdram, entry(i) + pak_state::kCompanyCode) != 0 ||
           kiln::read32(rdram, entry(i) + pak_state::kSize) != 0;
}

// The game's file in the table, refreshing it first when it may have changed; -1 when none.
int32_t find_file(uint8_t* rdram, RegisterContext* ctx) {
    if (!table_valid(rdram) && call_at_u32(rdram, ctx, kPakRefreshTable) != 0) return -1;
    const uint32_t company = kiln::read16(rdram, kPakCompanyCode), game_code = kiln::read32(rdram, kPakGameCode);
    for (uint32_t i = 0; i < kPakDirectoryEntries; ++i) {
        if (kiln::read16(rdram, entry(i) + pak_state::kCompanyCode) == company &&
            kiln::read32(rdram, entry(i) + pak_state::kGameCode) == game_code) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void write_text(uint8_t* rdram, uint32_t at, std::string_view text) {
    for (char c : text) kiln::write8(rdram, at++, static_cast<uint8_t>(c));
    kiln::write8(rdram, at, 0);
}

// Puts up the page of a state and parks the flow on kWait above it. When the page could not be
// filled, its error code becomes the result and kResultPage goes on top instead. page_input relies
// on this shape: popping 2 removes the kWait and the state that asked.
void show_page(uint8_t* rdram, RegisterContext* ctx, uint32_t state, uint32_t parent) {
    const auto v = static_cast<int32_t>(call_at_u32(rdram, ctx, kFunc800CC574, {state, 0, parent}));
    set_result(rdram, v);
    push(rdram, v != 0 ? kResultPage : kWait);
}

// Next lets the loop in pak_flow_step go on; HandOver ends a probe that needs the user (step
// returns 1); EndProbe ends one that has its answer (step returns 0) without emptying the stack.
enum class Run { Next, HandOver, EndProbe };

// Runs the top state once. While probing, states return HandOver before they would open a page,
// leaving the stack as it is so that the later run with screens picks up from the same place.
Run run_state(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t parent) {
    const bool probe = probing(rdram);
    switch (s) {
        // Finished once the game's file exists. Popping returns to the state that needed the file,
        // or ends the flow when kEnsure was the request itself.
        case kEnsure: {
            if (find_file(rdram, ctx) >= 0) {
                if (probe) return Run::EndProbe;
                pop(rdram);
            } else {
                if (probe) return Run::HandOver;
                show_page(rdram, ctx, kEnsure, parent);
            }
            return Run::Next;
        }
        case kWrite: {
            const int32_t i = find_file(rdram, ctx);
            if (i < 0) {
                if (probe) return Run::HandOver;
                // kWrite stays below, so it runs again as soon as kEnsure has found or created the
                // file and popped itself.
                push(rdram, kEnsure);
            } else if (kiln::read16(rdram, kPakConsent) != 0) {
                const auto r = static_cast<int32_t>(
                    call_at_u32(rdram, ctx, kPakWriteSave, {port(rdram), static_cast<uint32_t>(i), kSaveBuffer}));
                set_result(rdram, r);
                if (r == 0) {
                    pop(rdram);
                } else {
                    push(rdram, kResultPage);
                }
            } else {
                if (probe) return Run::HandOver;
                // Consent is stored before the answer is known. That holds because confirming pops
                // back to kWrite, which then writes at once, while cancelling sets the depth to -1
                // and ends the flow; pak_request clears the consent for the next one.
                kiln::write16(rdram, kPakConsent, 1);
                push(rdram, kConfirmWrite);
            }
            return Run::Next;
        }
        case kList:
            if (probe) return Run::HandOver;
            show_page(rdram, ctx, kList, parent);
            return Run::Next;
        case kDeleteCheck: {
            if (!table_valid(rdram) && call_at_u32(rdram, ctx, kPakRefreshTable) != 0) {
                // Takes off the result state the refresh pushed: this state runs again next time.
                pop(rdram);
                return Run::Next;
            }
            // The mask keeps the selection within 16 rows. A row that is empty has nothing to
            // delete, so the state pops and the file list below comes back.
            if (in_use(rdram, kiln::read16(rdram, kPakSelected) & 0xF)) {
                show_page(rdram, ctx, kDeleteCheck, parent);
            } else {
                pop(rdram);
            }
            return Run::Next;
        }
        case kLoad: {
            const int32_t i = find_file(rdram, ctx);
            if (i < 0) {
                set_result(rdram, kNoFile);
                push(rdram, kResultPage);
                return Run::Next;
            }
            const auto r = static_cast<int32_t>(
                call_at_u32(rdram, ctx, kPakReadSave, {port(rdram), static_cast<uint32_t>(i), kSaveBuffer}));
            set_result(rdram, r);
            if (r == 0) {
                // The buffer is applied only after a read that returned 0. kLoaded then takes this
                // state's place, so the file is not loaded a second time.
                call_at(rdram, ctx, kSaveApply);
                replace(rdram, kLoaded);
            } else {
                push(rdram, kResultPage);
            }
            return Run::Next;
        }
        // Result 0 means there is nothing to report. Otherwise the stack is cut to the request
        // plus a kWait: [kWrite, kEnsure, kResultPage, kResultPage] becomes [kWrite, kWait]. That
        // discards duplicates pushed by failed refreshes and means that closing the page starts
        // the request over from its first state.
        case kResultPage:
            if (result(rdram) == 0) return Run::Next;
            if (probe) return Run::HandOver;
            set_depth(rdram, 1);
            kiln::write32(rdram, kPakStack + 4, kWait);
            call_at(rdram, ctx, kFunc800CC574, {kResultPage, static_cast<uint32_t>(result(rdram)), parent});
            return Run::Next;
        case kLoaded:
        case kRepaired:
        case kReplaced:
            // A load that succeeds during the probe still hands over, since the user is to see the
            // page that reports it.
            if (s == kLoaded && probe) return Run::HandOver;
            set_result(rdram, static_cast<int32_t>(call_at_u32(rdram, ctx, kFunc800CC574, {s, 0, parent})));
            return Run::Next;
        case kConfirmWrite:
            show_page(rdram, ctx, kConfirmWrite, parent);
            return Run::Next;
        default:
            return Run::Next;
    }
}

}  // namespace

// Runs states until one leaves the same state on top, which means it waits for input or has
// nothing to do. Returns 1 only when a probe needs the user, otherwise 0. A negative depth, found
// on entry or after a state, sets the exit code to 1: this is how an emptied stack or a cancel in
// page_input ends the flow.
[[gnu::noinline, gnu::noipa]] void pak_flow_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = a(ctx, 0);
    ret(ctx, 0);
    if (depth(rdram) < 0) {
        set_exit_code(rdram, 1);
        return ret(ctx, 0);
    }
    const uint32_t found = call_at_u32(rdram, ctx, kPakFirstPresent);
    kiln::write16(rdram, kPakPort, static_cast<uint16_t>(found));
    // 0 stands for no pak. Result 1 selects the no-pak text, and the page is pushed over whatever
    // state was on top.
    if (found == 0) {
        set_result(rdram, 1);
        push(rdram, kResultPage);
    }
    for (uint32_t k = 0; k < kStepLimit; ++k) {
        const uint32_t s = top(rdram);
        const Run run = run_state(rdram, ctx, s, parent);
        if (run == Run::HandOver) return ret(ctx, 1);
        if (run == Run::EndProbe) return ret(ctx, 0);
        if (depth(rdram) < 0) {
            set_exit_code(rdram, 1);
            return ret(ctx, 0);
        }
        // Compares the state, not the depth. With kWrite and consent given, a good write pops to
        // depth -1 and leaves above; when kEnsure pops to kWrite, the top differs and kWrite runs
        // in the same call.
        if (top(rdram) == s) return ret(ctx, 0);
    }
    ret(ctx, 0);
}

// Rereads the pak's file table and free space. Success marks the table valid; failure pushes
// kResultPage and returns the code but does not store it as the result, which is left to the
// caller.
[[gnu::noinline, gnu::noipa]] void pak_refresh_table(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < kPakDirectoryEntries; ++i) {
        kiln::write32(rdram, entry(i) + pak_state::kSize, 0);
        kiln::write32(rdram, entry(i) + pak_state::kGameCode, 0);
        kiln::write16(rdram, entry(i) + pak_state::kCompanyCode, 0);
    }
    kiln::StackFrame frame(ctx, 0x18);
    // The first 16 bytes of a frame belong to the called function as room for its four register
    // arguments, so the output word starts at 0x10.
    const uint32_t free_word = frame.base() + 0x10;
    int32_t r = call_at_s32(rdram, ctx, kPakReadFileStates, {port(rdram), kPakTable, kPakUsed});
    if (r == 0) r = call_at_s32(rdram, ctx, kPakFreeSpace, {port(rdram), free_word});
    if (r != 0) {
        push(rdram, kResultPage);
        return ret(ctx, static_cast<uint32_t>(r));
    }
    set_table_valid(rdram, true);
    // Bytes to pages of 256: 0x7B00 free bytes give 123 pages.
    kiln::write16(rdram, kFreePages, static_cast<uint16_t>(kiln::reads32(rdram, free_word) >> 8));
    ret(ctx, 0);
}

// Fills the four visible rows from file number a0 on. The first row is thus the selected file,
// since move_selection passes the selection itself. Returns the refresh's error code, with the
// rows untouched, or 0.
[[gnu::noinline, gnu::noipa]] void pak_list_fill(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t first = a(ctx, 0) & 0xFFFF;
    if (!table_valid(rdram)) {
        if (const uint32_t r = call_at_u32(rdram, ctx, kPakRefreshTable); r != 0) return ret(ctx, r);
    }
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t extension = frame.base() + 0x18;
    for (uint32_t k = 0; k < kLines; ++k) {
        const uint32_t i = first + k;
        const uint32_t line = kLineTexts + 32 * k;
        // Rows past the last file are blanked: with a0 at kLastFile, one row shows a file and
        // three are empty. Their kind byte is 1, against 8 for a row with text.
        if (i > kLastFile) {
            kiln::write8(rdram, line, 0);
            kiln::write8(rdram, kLineKinds + 16 * k, 1);
            continue;
        }
        kiln::write8(rdram, kLineKinds + 16 * k, 8);
        call_at(rdram, ctx, kLibSprintf, {line, kLineFormat, i + 1});
        if (in_use(rdram, i)) {
            // A row has a fixed layout in its 32 bytes: number in the first 4, name in the next
            // 16, terminator at 20. A point and 4 characters of extension may follow, so the
            // longest text takes 26 bytes with its terminator.
            call_at(rdram, ctx, kPakNameToText, {line + 4, entry(i) + pak_state::kGameName, 16});
            kiln::write8(rdram, line + 20, 0);
            kiln::write8(rdram, extension, 0);
            call_at(rdram, ctx, kPakNameToText, {extension, entry(i) + pak_state::kExtension, 4});
            if (kiln::read8(rdram, extension) != 0) {
                call_at(rdram, ctx, kStringAppendChar, {line, '.'});
                // The bound of 4 matters because a full extension need not be followed by a zero
                // byte; only its first byte was cleared beforehand.
                for (uint32_t c = 0; c < 4 && kiln::read8(rdram, extension + c) != 0; ++c) {
                    call_at(rdram, ctx, kStringAppendChar, {line, kiln::read8(rdram, extension + c)});
                }
            }
            kiln::write16(rdram, kLineSizes + 2 * k,
                          static_cast<uint16_t>(kiln::read32(rdram, entry(i) + pak_state::kSize) >> 8));
        } else {
            write_text(rdram, line + 4, "empty");
            kiln::write16(rdram, kLineSizes + 2 * k, 0);
        }
    }
    ret(ctx, 0);
}

// Fills the shared text fields and opens the page for state a0, with code a1 and parent screen a2.
// Returns 0, or the error of the list fill, in which case no page opens and the shown state stays
// that of the previous page.
[[gnu::noinline, gnu::noipa]] void func_800CC574(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = a(ctx, 0);
    const uint32_t code = a(ctx, 1);
    const uint32_t parent = a(ctx, 2);
    kiln::write32(rdram, kFirstLabel, kLabelB);
    kiln::write32(rdram, kSecondLabel, 0);
    kiln::write32(rdram, kExtra, 0);
    auto texts = [&](uint32_t message, uint32_t heading, uint32_t confirm) {
        kiln::write32(rdram, kMessage, message);
        kiln::write32(rdram, kHeading, heading);
        kiln::write32(rdram, kConfirm, confirm);
    };
    // Selection and rows are reset together, so that the first row and kPakSelected name the same
    // file. The fill also leaves the table valid for the code after it.
    auto fill_from_start = [&]() {
        kiln::write16(rdram, kPakSelected, 0);
        return call_at_u32(rdram, ctx, kPakListFill, {0});
    };
    switch (state) {
        case kEnsure:
            if (const uint32_t r = fill_from_start(); r != 0) return ret(ctx, r);
            texts(0x8011F51C, 0x8011F2C4, kTextOk);
            open_screen(rdram, ctx, kPakListPage, parent, 0);
            break;
        case kList: {
            if (const uint32_t r = fill_from_start(); r != 0) return ret(ctx, r);
            uint32_t unnamed = 0;
            for (uint32_t i = 0; i < kPakDirectoryEntries; ++i) {
                unnamed += kiln::read8(rdram, entry(i) + pak_state::kGameName) == 0 ? 1 : 0;
            }
            // The "no room" text appears when no page is free, or when the game has no file yet
            // and no row has an empty name for a new one. A game whose file exists needs no new
            // row.
            const bool no_room = kiln::read16(rdram, kFreePages) == 0 || (find_file(rdram, ctx) < 0 && unnamed == 0);
            texts(no_room ? 0x8011F2F0 : 0x8011F37C, 0x8011F2E8, kTextOk);
            open_screen(rdram, ctx, kPakListPage, parent, 0);
            break;
        }
        case kDeleteCheck: {
            kiln::StackFrame frame(ctx, 0x18);
            // The first row holds the selected file; +4 skips its number, so only the name goes
            // into the question.
            call_at(rdram, ctx, kLibSprintf, {kFormatted, kDeleteFormat, kLineTexts + 4});
            texts(kFormatted, 0x8011F2E8, kTextOk);
            open_screen(rdram, ctx, kPakListPage, parent, 0);
            break;
        }
        case kResultPage: {
            uint32_t message = 0x8011F470;
            switch (static_cast<int32_t>(code)) {
                case kPakNoSuchFile:
                case 10:
                    message = 0x8011F4D8;
                    kiln::write32(rdram, kExtra, 0x8011F4F8);
                    kiln::write32(rdram, kSecondLabel, kLabelZ);
                    break;
                case 1: {
                    // The no-pak message alternates between its two texts each time it is shown.
                    const uint8_t turn = kiln::read8(rdram, kPakAlternate);
                    message = turn == 0 ? 0x8011F3FC : 0x8011F434;
                    kiln::write8(rdram, kPakAlternate, turn == 0 ? 1 : 0);
                    break;
                }
                case 2:
                    message = 0x8011F4A0;
                    break;
                case kNoFile:
                    message = 0x8011F55C;
                    break;
                default:
                    break;
            }
            texts(message, 0x8011F2A8, request(rdram) == kEnsure ? 0x8011F3E0 : kTextOk);
            open_screen(rdram, ctx, kPakMessagePage, parent, 0);
            // The pak may be changed or swapped while this page is up, so the next lookup must
            // read it again.
            set_table_valid(rdram, false);
            break;
        }
        case kLoaded:
        case kRepaired:
        case kReplaced: {
            constexpr uint32_t kMessages[] = {0x8011F5BC, 0x8011F5F4, 0x8011F61C};
            constexpr uint32_t kHeadings[] = {0x8011F5DC, 0x8011F644, kTextOk};
            // The three states have consecutive values, so the difference is the index: kReplaced,
            // 9 - 7, takes entry 2. Reordering the enum would break this.
            texts(kMessages[state - kLoaded], kHeadings[state - kLoaded], 0);
            kiln::write32(rdram, kFirstLabel, 0);
            open_screen(rdram, ctx, kPakMessagePage, parent, 0);
            break;
        }
        case kConfirmWrite:
            texts(0x8011F650, 0x8011F644, kTextOk);
            open_screen(rdram, ctx, kPakMessagePage, parent, 0);
            break;
        default:
            break;
    }
    // Recorded last, for page_input: it chooses its action by the page shown, because the top of
    // the stack is usually just kWait by then.
    kiln::write32(rdram, kPakShownState, state);
    kiln::write16(rdram, kPakShownResult, static_cast<uint16_t>(code));
    ret(ctx, 0);
}

namespace {

// The page buttons; the result is v0: 1 when the button acted.
uint32_t page_input(uint8_t* rdram, RegisterContext* ctx) {
    const UiScreen page = screen_at(rdram, a(ctx, 0));
    const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayer, {page.player()});
    const uint32_t held = kiln::read32(rdram, input + 4);
    const uint32_t shown = kiln::read32(rdram, kPakShownState);
    // Signed again, so that a stored 0xFFFF compares as -1.
    const auto shown_result = static_cast<int16_t>(kiln::read16(rdram, kPakShownResult));
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t word = frame.base() + 0x10;
    if ((held & kButtonsConfirm) != 0) {
        switch (shown) {
            case kEnsure: {
                int32_t r = call_at_s32(rdram, ctx, kPakFreeSpace, {port(rdram), word});
                set_result(rdram, r);
                if (r != 0) {
                    push(rdram, kResultPage);
                } else if (kiln::reads32(rdram, word) < static_cast<int32_t>(kPakFileSize)) {
                    // Too little space for the file: the list takes the place of kWait, giving
                    // [kEnsure, kList]. Once the user leaves the list, kEnsure is on top and tries
                    // again.
                    replace(rdram, kList);
                } else {
                    r = call_at_s32(rdram, ctx, kPakCreateSaveFile, {port(rdram), word});
                    set_result(rdram, r);
                    set_table_valid(rdram, false);
                    if (r == kDirectoryFull) {
                        replace(rdram, kList);
                    } else if (r != 0) {
                        push(rdram, kResultPage);
                    } else {
                        // Removes the kWait, so kEnsure is on top and will find the new file. When
                        // the request was not a write, the save is packed and kWrite pushed to
                        // fill that file: [kEnsure, kWait] becomes [kEnsure, kWrite].
                        pop(rdram);
                        if (request(rdram) != kWrite) {
                            kiln::StackFrame pack(ctx, 0x18);
                            call_at(rdram, ctx, kSavePack, {0, 0, 0, 50});
                            push(rdram, kWrite);
                        }
                        // Agreeing to create the file counts as agreeing to write it, so kWrite
                        // does not ask again.
                        kiln::write16(rdram, kPakConsent, 1);
                    }
                }
                break;
            }
            case kList:
                replace(rdram, kDeleteCheck);
                break;
            case kDeleteCheck: {
                if (!table_valid(rdram) && call_at_u32(rdram, ctx, kPakRefreshTable) != 0) {
                    // The failed refresh pushed kResultPage, so these two are that state and the
                    // kWait; kDeleteCheck stays and checks again. In the two branches below
                    // nothing was pushed, and the same count removes the kWait and kDeleteCheck,
                    // which returns to kList.
                    pop(rdram, 2);
                    break;
                }
                const uint32_t selected = kiln::read16(rdram, kPakSelected) & 0xF;
                if (!in_use(rdram, selected)) {
                    pop(rdram, 2);
                    break;
                }
                const int32_t r = call_at_s32(rdram, ctx, kPakDeleteSaveFile, {port(rdram), entry(selected)});
                set_result(rdram, r);
                if (r != 0) {
                    push(rdram, kResultPage);
                } else {
                    set_table_valid(rdram, false);
                    pop(rdram, 2);
                }
                break;
            }
            case kResultPage:
                // Controllers are detected again before the request, now back on top, is retried.
                call_at(rdram, ctx, kControllerRedetect);
                pop(rdram);
                break;
            case kLoaded:
            case kConfirmWrite:
                // For kConfirmWrite this removes the page's kWait and the state, leaving kWrite.
                // kLoaded has no kWait: at depth 0 it ends at -2, and any negative depth ends the
                // flow.
                pop(rdram, 2);
                break;
            default:
                pop(rdram);
                break;
        }
        return 1;
    }
    if ((held & kButtonZ) != 0) {
        // Z acts only on the result page, and only for the two codes whose page offers it through
        // the second label; elsewhere it returns 0 as not handled.
        if (shown != kResultPage || (shown_result != kPakNoSuchFile && shown_result != 10)) return 0;
        const int32_t r = call_at_s32(rdram, ctx, kPakRecheckId, {port(rdram)});
        if (r == 10) {
            set_result(rdram, r);
            replace(rdram, kReplaced);
        } else if (r != 0) {
            // The identity check here cannot reach a pak (-1): the page comes back with its own code,
            // not with the "no save file" text of -1.
            set_result(rdram, r == -1 ? shown_result : r);
            replace(rdram, kResultPage);
        } else {
            set_result(rdram, r);
            call_at(rdram, ctx, kControllerRedetect);
            replace(rdram, kRepaired);
        }
        return 1;
    }
    switch (shown) {
        case kList:
        case kDeleteCheck:
            // Steps back one page: from the delete question to the list, or from the list to the
            // state that opened it. When the list was the request itself, the depth becomes -1 and
            // the flow ends.
            pop(rdram, 2);
            break;
        case kRepaired:
        case kReplaced:
        case kWait:
            break;
        default:
            // Cancelling the other pages abandons the whole request, however deep the stack is.
            set_depth(rdram, -1);
            break;
    }
    return 1;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void pak_page_input(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t acted = page_input(rdram, ctx);
    ret(ctx, acted);
}

namespace {

// Moves the selection by one without wrapping at either end and refills the rows from it. It is
// blocked during the delete question, because page_input deletes the file kPakSelected names at
// that moment, which must be the one in the text.
void move_selection(uint8_t* rdram, RegisterContext* ctx, bool down) {
    ret(ctx, 0);
    if (a(ctx, 0) != kPakListPage || kiln::read32(rdram, kPakShownState) == kDeleteCheck) return;
    uint32_t selected = kiln::read16(rdram, kPakSelected);
    if (down && selected <= kLastFile - 1) ++selected;
    if (!down && selected != 0) --selected;
    kiln::write16(rdram, kPakSelected, static_cast<uint16_t>(selected));
    const auto r = static_cast<int32_t>(call_at_u32(rdram, ctx, kPakListFill, {selected}));
    set_result(rdram, r);
    if (r != 0) push(rdram, kResultPage);
    ret(ctx, 0);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void pak_list_up(uint8_t* rdram, RegisterContext* ctx) {
    move_selection(rdram, ctx, false);
}

[[gnu::noinline, gnu::noipa]] void pak_list_down(uint8_t* rdram, RegisterContext* ctx) {
    move_selection(rdram, ctx, true);
}

// Requests the modes that pak_request was given for the end of the flow. An end top mode of 2 is a
// special case: only top mode 1 is requested and the stored submode is ignored.
[[gnu::noinline, gnu::noipa]] void pak_flow_exit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t top_mode = kiln::read32(rdram, kPakEndTopMode);
    if (top_mode == 2) {
        kiln::write32(rdram, sequence::kTopRequested, 1);
        return ret(ctx, 1);
    }
    // The current modes become 2 and 9 so that the next frame is a first frame of the requested ones.
    const uint32_t submode_at_end = kiln::read32(rdram, kPakEndSubmode);
    kiln::write32(rdram, sequence::kTopRequested, top_mode);
    kiln::write32(rdram, kTopCurrent, 2);
    kiln::write32(rdram, kCurrentSubmode, 9);
    kiln::write32(rdram, kSubRequested, submode_at_end);
    ret(ctx, submode_at_end);
}

// Starts a flow for request a0, with a1 and a2 as the top mode and submode to go to at its end.
// The first step runs at once as a probe; if it needs no user, the flow exits without a screen.
[[gnu::noinline, gnu::noipa]] void pak_request(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t req = a(ctx, 0), top_mode = a(ctx, 1), submode_at_end = a(ctx, 2);
    kiln::write8(rdram, kPakAlternate, 0);
    kiln::write16(rdram, kPakConsent, 0);
    // Only these four states may be the bottom of the stack; for others the stack and modes are
    // left alone.
    if (req != kEnsure && req != kWrite && req != kList && req != kLoad) return;
    if (req == kWrite && kiln::read32(rdram, kLevelIndex) == kNoSaveLevel) return;
    kiln::write32(rdram, kPakStack, req);
    set_depth(rdram, 0);
    set_table_valid(rdram, false);
    kiln::write8(rdram, kPakProbe, 1);
    kiln::write32(rdram, kPakEndTopMode, top_mode);
    kiln::write32(rdram, kPakEndSubmode, submode_at_end);
    // The parent can be 0 because no page opens while probing. On a hand-over the probe flag is
    // cleared and the stack kept, so later steps continue the same request with pages.
    if ((call_at_u32(rdram, ctx, kPakFlowStep, {0}) & 0xFFFF) != 0) {
        kiln::write8(rdram, kPakProbe, 0);
        kiln::write32(rdram, sequence::kTopRequested, 0);
        kiln::write32(rdram, kSubRequested, 1);
        return;
    }
    call_at(rdram, ctx, kPakFlowExit);
}

}  // namespace game
