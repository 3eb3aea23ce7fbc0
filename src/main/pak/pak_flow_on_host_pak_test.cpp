// The game's Controller Pak flow run over the host's own pak: the probe, the pak screen's pages and
// their buttons, traced through loading, writing a new save, the file manager, a missing pak and a
// pak without room, with the file checked in the image and on disk. Codes the host's pak never gives
// come from recording fakes over the game's pak routines.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "pak/host_pak_world.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/screens.hpp"
#include "system/printf.hpp"

namespace game {
namespace {

using namespace host_pak_testing;
using Words = std::vector<uint32_t>;

// Addresses in the game's memory, not host pointers. The two page constants are also the values
// that the screen table keeps in its slots, so they can be compared with what opened() returns.
constexpr uint32_t kInput = 0x80216DB0;
constexpr uint32_t kPlayerPaks = 0x80216FB0;
constexpr uint32_t kListPage = 0x8011FA40;
constexpr uint32_t kMessagePage = 0x8011F900;
constexpr uint32_t kMessage = 0x8011F834;
constexpr uint32_t kA = 0x8000, kB = 0x4000, kZ = 0x2000;

// The host pak world plus what the flow needs around it: format tables, text codes, players' paks,
// input and the screens that a load updates. Each test builds its own, so the stack and table
// slots don't carry over within the world.
struct FlowWorld : HostPakWorld {
    FlowWorld() {
        // Lines such as " 1. empty" go through the game's own formatter, which reads its tables
        // from game memory. The flag characters and flag words run in parallel: ' ' pairs with 1,
        // '+' with 2, '-' with 4, '#' with 8 and '0' with 16.
        kiln::testing::plant_string(rdram, fmt::kQualifierChars, "hlL");
        kiln::testing::plant_string(rdram, fmt::kFlagChars, " +-#0");
        kiln::testing::plant_words(rdram, fmt::kFlagWords, {1, 2, 4, 8, 16});
        kiln::testing::plant_bytes(rdram, fmt::kWidthPadding, std::vector<uint8_t>(32, ' '));
        kiln::testing::plant_bytes(rdram, fmt::kZeroPadding, std::vector<uint8_t>(32, '0'));
        kiln::testing::plant_string(rdram, fmt::kDigits, "0123456789abcdef");
        kiln::testing::plant_string(rdram, 0x80074034, "%2d. ");
        kiln::testing::plant_string(rdram, 0x8007403C, "delete %s?");
        // Pak codes 0x1A-0x33 are the letters.
        for (uint8_t c = 0; c < 26; ++c) kiln::write8(rdram, kPakTextTable + 0x1A + c, static_cast<uint8_t>('A' + c));
        kiln::write32(rdram, 0x80114804, 4);
        refresh_players();
        // Setting up a port again repeats the probe, so a changed port_accessory would show up
        // here. The pointer is kept because tests count these calls.
        init_port = &fake(0x80098CC8, "pak_init_port").does([this](uint8_t*, RegisterContext*) { refresh_players(); });
        // The buttons go in the second word of the input block, and the block's address is
        // returned sign-extended, as a 32-bit address sits in a 64-bit register.
        fake(0x8009836C, "input_read_player").does([this](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, kInput + 4, held);
            c->r2 = kiln::sext32(kInput);
        });
        fake(0x800FB244, "snd_set_volume_pair");
        fake(0x80097C1C, "music_set_volume");
        // The control pages and the sound screen that a load updates.
        uint32_t at = 0x80600000;
        // Each page gets 26 records of 16 bytes, 0x1A0 in all, which fits the 0x400 spacing. The
        // first byte is 4 on the odd records 1 to 17 and 1 on the others.
        for (uint32_t p = 0; p < 4; ++p, at += 0x400) {
            for (uint32_t i = 0; i < 26; ++i) kiln::write8(rdram, at + 16 * i, i >= 1 && i <= 18 && i % 2 == 1 ? 4 : 1);
            kiln::write32(rdram, frontend::kControlPages + 0x1C0 * p + 4, at);
        }
        // The loop above leaves `at` just past the fourth page. These 44 records take 0x2C0 bytes,
        // so the shared target at +0x300 doesn't overlap them.
        for (uint32_t i = 0; i < 44; ++i) {
            kiln::write8(rdram, at + 16 * i, 1);
            kiln::write32(rdram, at + 16 * i + 8, at + 0x300);
        }
        kiln::write32(rdram, 0x80119320, at);
        kiln::writef32(rdram, ui::kStep, 1.0f);
    }
    // What the controller probe finds: a pak where the accessory query answers one.
    void refresh_players() {
        // A player's word holds the port number when the query answers 0, and 0xFFFFFFFF
        // otherwise. The constructor has already run this, so a test that changes port_accessory
        // must call it again.
        for (uint32_t p = 0; p < 4; ++p) {
            kiln::write32(rdram, kPlayerPaks + 4 * p, port_accessory[p] == 0 ? p : 0xFFFFFFFF);
        }
    }
    // One frame of the pak screen: its routine runs the machine.
    uint32_t screen_frame() { return call(pak_flow_step, {match_ui::kPakScreen}); }
    // Hands the buttons straight to the page's input routine, with no frame run and no check that
    // the page is open. `held` keeps its value afterwards, so a following frame that reads input
    // still sees the same buttons.
    uint32_t press(uint32_t buttons, uint32_t page) {
        held = buttons;
        return call(pak_page_input, {page});
    }
    // The depth is the index of the top entry, not a count: -1 gives an empty list and 2 gives
    // three entries. The bottom comes first, so in {2, 1, 0} state 0 is on top.
    Words stack() const {
        Words out;
        for (int32_t d = 0; d <= s16(match_ui::kPakDepth); ++d) out.push_back(u32(match_ui::kPakStack + 4 * d));
        return out;
    }
    std::string line(uint32_t k) const { return kiln::testing::read_string(rdram, 0x803A62D0 + 32 * k); }
    uint32_t shown() const { return u32(match_ui::kPakShownState); }
    // Screens held by the table's slots, in slot order.
    Words opened() const {
        Words out;
        for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
            if ((kiln::read16(rdram, ui::kScreenTable + 16 * n) & ui::kInUse) != 0) {
                out.push_back(u32(ui::kScreenTable + 16 * n + 12));
            }
        }
        return out;
    }
    // Clears the whole flag halfword of every slot, in-use bit included, so opened() reports
    // nothing until a later frame opens a page. The pak stack is left as it was.
    void close_pages() {
        for (uint32_t n = 0; n < ui::kSlotCount; ++n) kiln::write16(rdram, ui::kScreenTable + 16 * n, 0);
    }
    // Takes all but `pages` free pages of the pak with another game's file.
    void fill_pak_leaving(uint32_t pages) {
        kiln::StackFrame frame(ctx, 0x30);
        const uint32_t name = 0x80301000;
        // By the text table planted in the constructor, where 0x1A is 'A', these two codes spell
        // "BC".
        kiln::testing::plant_bytes(rdram, name, {0x1B, 0x1C});
        // Despite its name this is the number of pages the filler file takes, so the pak must be
        // empty beforehand. Leaving 0 takes every data page.
        const uint32_t free_pages = hp::kDataPageCount - pages;
        holding = true;  // as the game's own pak calls hold the controller token
        // A failed ASSERT returns from this helper alone, and it needs the helper to return void;
        // the calling test goes on to its next statement.
        ASSERT_EQ(call(get_function(static_cast<int32_t>(kPakAllocateFileAt)),
                       {kPfs, 0x3131, 0x41414141, name, name + 8, free_pages * hp::kPageSize, kFileNumber}),
                  0u);
        holding = false;
    }

    uint32_t held = 0;
    kiln::testing::FakeFunction* init_port = nullptr;
};

int32_t exit_code(const FlowWorld& w) { return w.s16(ui::kExitCode); }

TEST(PakFlowOnHostPak, WritingANewSaveCreatesItWithConsentAndWritesIt) {
    FlowWorld w;
    // The level that the request looks at. Writing goes ahead at 3, while a later test shows that
    // it does nothing at 16.
    kiln::write32(w.rdram, 0x8021949C, 3);
    w.call(pak_request, {2, 1, 3});
    EXPECT_EQ(w.stack(), (Words{2})) << "the probe hands over at once";
    EXPECT_EQ(w.u32(0x802195D8), 0u);
    EXPECT_EQ(w.u32(0x802195C8), 1u) << "the front end's pak screen takes over";
    EXPECT_EQ(w.screen_frame(), 0u);
    // With no save on the pak, one frame stacks two states on the request: 1, which ensures the
    // file exists, and 0, which shows the page and waits for a button.
    EXPECT_EQ(w.stack(), (Words{2, 1, 0}));
    EXPECT_EQ(w.shown(), 1u);
    EXPECT_EQ(w.opened(), (Words{kListPage}));
    EXPECT_EQ(w.line(0), " 1. empty");
    EXPECT_EQ(kiln::read8(w.rdram, 0x8011F9EC), 8);
    EXPECT_EQ(w.press(kA, kListPage), 1u);
    EXPECT_EQ(w.stack(), (Words{2, 1})) << "created: the ensure state pops next";
    EXPECT_EQ(kiln::read16(w.rdram, match_ui::kPakConsent), 1);
    // One frame is enough to unwind both remaining states: 1 finds the file now present, then 2
    // writes it and leaves the stack empty.
    w.screen_frame();
    EXPECT_EQ(w.s16(match_ui::kPakDepth), -1);
    EXPECT_EQ(exit_code(w), 1);
    // The file is in the image under the game's identity and in the .mpk on disk.
    int32_t file = -1;
    for (uint32_t f = 0; f < 16; ++f) {
        // The entry is found by the game's code rather than by an assumed slot; -1 remains if no
        // entry matches, and the ASSERT below stops the test before it is used as an index.
        if (hp::image_u32(w.image(), w.entry(f)) == kGame) file = static_cast<int32_t>(f);
    }
    ASSERT_GE(file, 0);
    const uint8_t* page = w.page_of(static_cast<uint32_t>(file));
    EXPECT_TRUE(std::equal(page, page + kPakFileSize, w.rdram_bytes(match_ui::kSaveBuffer, kPakFileSize).begin()));
    // File names count ports from one: pak_file_path adds 1, so "pak3" is port index 2.
    const std::vector<uint8_t> on_disk = platform::testing::file_bytes(w.folder / "hmcf_pak3.mpk");
    // The form with both end iterators also compares lengths, so a short or overlong file fails
    // instead of being read past its end.
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), w.image().begin(), w.image().end()));
    w.call(pak_flow_exit);
    EXPECT_EQ(w.u32(0x802195D8), 1u);
    EXPECT_EQ(w.u32(0x802195C8), 3u);
    EXPECT_EQ(w.u32(0x802195CC), 9u);
}

TEST(PakFlowOnHostPak, LoadingShowsItsMessageAndAppliesTheRecord) {
    FlowWorld w;
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    // Three fields of the record get distinct values, so each can be recognised at its own address
    // after the load: 7, 120 and 30.
    kiln::write8(w.rdram, match_ui::kSaveBuffer + 4, 7);
    kiln::write32(w.rdram, match_ui::kSaveBuffer + 16, 120);
    kiln::write8(w.rdram, match_ui::kSaveBuffer + 62, 30);
    ASSERT_EQ(w.call(pak_write_save, {kPort + 1, w.u32(kFileNumber), match_ui::kSaveBuffer}), 0u);
    w.call(pak_request, {5, 0, 2});
    // State 7 takes the place of the request instead of sitting on top of it, which is why a
    // single press and frame empty the stack below.
    EXPECT_EQ(w.stack(), (Words{7})) << "loaded; the message stops the probe";
    EXPECT_EQ(w.u32(0x80125548), 7u);
    EXPECT_EQ(w.u32(0x8012554C), 120u);
    EXPECT_EQ(kiln::read8(w.rdram, 0x80117ED0), 30);
    w.screen_frame();
    EXPECT_EQ(w.opened(), (Words{kMessagePage}));
    EXPECT_EQ(w.u32(kMessage), 0x8011F5BCu);
    EXPECT_EQ(w.u32(0x8011F82C), 0u) << "no B label";
    w.press(kA, kMessagePage);
    w.screen_frame();
    EXPECT_LT(w.s16(match_ui::kPakDepth), 0);
    EXPECT_EQ(exit_code(w), 1);
}

TEST(PakFlowOnHostPak, TheFileManagerListsDeletesAndListsAgain) {
    FlowWorld w;
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    w.call(pak_request, {3, 1, 2});
    w.screen_frame();
    EXPECT_EQ(w.stack(), (Words{3, 0}));
    EXPECT_EQ(w.line(0), " 1. HARROWMARK.A");
    EXPECT_EQ(w.line(1), " 2. empty");
    EXPECT_EQ(w.u32(kMessage), 0x8011F37Cu);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011F820), 1) << "one page";
    w.call(pak_list_down, {kListPage});
    EXPECT_EQ(w.line(0), " 2. empty") << "line 0 shows the selected file";
    w.call(pak_list_up, {kListPage});
    w.press(kA, kListPage);
    // The choice replaces the waiting page with state 4, the question, while the manager's state 3
    // stays underneath.
    EXPECT_EQ(w.stack(), (Words{3, 4}));
    w.close_pages();
    w.screen_frame();
    EXPECT_EQ(w.stack(), (Words{3, 4, 0}));
    EXPECT_EQ(kiln::testing::read_string(w.rdram, 0x803A6160), "delete HARROWMARK.A?");
    w.press(kA, kListPage);
    // Confirming drops the question but keeps state 3, so the next frame builds the list afresh
    // from the pak and file 1 reads as empty.
    EXPECT_EQ(w.stack(), (Words{3}));
    w.close_pages();
    w.screen_frame();
    EXPECT_EQ(w.stack(), (Words{3, 0}));
    EXPECT_EQ(w.line(0), " 1. empty");
    for (uint32_t f = 0; f < 16; ++f) EXPECT_NE(hp::image_u32(w.image(), w.entry(f)), kGame);
}

TEST(PakFlowOnHostPak, TheFileListStopsAtItsFirstAndLastFile) {
    FlowWorld w;
    w.call(pak_request, {3, 1, 2});
    w.screen_frame();
    w.call(pak_list_up, {kListPage});
    EXPECT_EQ(kiln::read16(w.rdram, match_ui::kPakSelected), 0);
    // Twenty moves are more than the fifteen that lead from index 0 to index 15, so this shows
    // that the selection stops there and doesn't wrap. Index 15 is printed as 16.
    for (int i = 0; i < 20; ++i) w.call(pak_list_down, {kListPage});
    EXPECT_EQ(kiln::read16(w.rdram, match_ui::kPakSelected), 15);
    EXPECT_EQ(w.line(0), "16. empty");
    EXPECT_EQ(w.line(1), "");
    EXPECT_EQ(kiln::read8(w.rdram, 0x8011F9EC + 16), 1) << "no page count past the last file";
    w.call(pak_list_down, {kMessagePage});
    w.call(pak_list_up, {kMessagePage});
    EXPECT_EQ(kiln::read16(w.rdram, match_ui::kPakSelected), 15) << "only the list page moves";
}

TEST(PakFlowOnHostPak, WithoutAPakTheMessageAlternatesAndBEndsTheFlow) {
    FlowWorld w;
    // Any answer but 0 counts as no pak, so after the refresh all four players hold 0xFFFFFFFF.
    port_accessory = {2, 2, 2, 2};
    w.refresh_players();
    w.call(pak_request, {5, 0, 2});
    EXPECT_EQ(w.u32(0x802195C8), 1u);
    w.screen_frame();
    EXPECT_EQ(w.u32(kMessage), 0x8011F3FCu);
    EXPECT_EQ(w.stack(), (Words{5, 0}));
    // A asks for another try: the port is set up again, still finds nothing, and the next frame
    // puts the result page back with the alternate text.
    w.press(kA, kMessagePage);
    EXPECT_EQ(w.init_port->call_count(), 1u);
    w.close_pages();
    w.screen_frame();
    EXPECT_EQ(w.u32(kMessage), 0x8011F434u) << "the other text";
    w.close_pages();
    w.press(kA, kMessagePage);
    w.screen_frame();
    EXPECT_EQ(w.u32(kMessage), 0x8011F3FCu);
    w.press(kB, kMessagePage);
    // B clears both entries at once, the page and the request under it; the frame after it sets
    // the exit code.
    EXPECT_EQ(w.s16(match_ui::kPakDepth), -1);
    w.screen_frame();
    EXPECT_EQ(exit_code(w), 1);
}

TEST(PakFlowOnHostPak, OtherRequestsAndAWriteOnTheLastLevelDoNothing) {
    struct Case {
        uint32_t request, level;
    };
    for (const Case c : {Case{0, 3}, Case{4, 3}, Case{6, 3}, Case{2, 16}}) {
        FlowWorld w;
        kiln::write32(w.rdram, 0x8021949C, c.level);
        // 0x77 is a marker that tells an untouched word from one that was written as 0, 1 or 2.
        // The depth of 0xFFFF reads back as -1, an empty stack.
        kiln::write32(w.rdram, 0x802195C8, 0x77);
        kiln::write32(w.rdram, 0x802195D8, 0x77);
        kiln::write16(w.rdram, match_ui::kPakDepth, 0xFFFF);
        w.call(pak_request, {c.request, 1, 2});
        EXPECT_EQ(w.u32(0x802195C8), 0x77u) << c.request;
        EXPECT_EQ(w.u32(0x802195D8), 0x77u) << c.request;
        EXPECT_EQ(w.s16(match_ui::kPakDepth), -1) << c.request;
        EXPECT_TRUE(w.opened().empty());
    }
    FlowWorld w;
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    w.call(pak_request, {1, 0, 2});
    EXPECT_EQ(w.u32(0x802195C8), 2u) << "request 1 with the file present returns without a screen";
    EXPECT_EQ(w.u32(0x802195CC), 9u);
}

TEST(PakFlowOnHostPak, CreatingNeedsOnePageFree) {
    // The two sides of the limit: the save needs a single page, so one free page is enough and
    // none is refused.
    for (const uint32_t pages : {1u, 0u}) {
        SCOPED_TRACE(pages);
        FlowWorld w;
        w.fill_pak_leaving(pages);
        w.call(pak_request, {1, 0, 2});
        w.screen_frame();
        EXPECT_EQ(w.stack(), (Words{1, 0}));
        w.press(kA, kListPage);
        w.close_pages();
        w.screen_frame();
        if (pages == 1) {
            EXPECT_EQ(w.s16(match_ui::kPakDepth), -1) << "created, filled fresh and written";
            // The test never stores this 50, so it shows that the buffer was filled with a new
            // record before writing.
            EXPECT_EQ(w.u32(match_ui::kSaveBuffer + 16), 50u);
            EXPECT_EQ(exit_code(w), 1);
        } else {
            // Without room, state 3 goes on top of the ensure state and brings up a page of its
            // own; request 1 is still waiting below.
            EXPECT_EQ(w.stack(), (Words{1, 3, 0}));
            EXPECT_EQ(w.u32(kMessage), 0x8011F2F0u) << "the list page with its no-room text";
        }
    }
}

TEST(PakFlowOnHostPak, ChecksumFailuresShowTheResultPage) {
    {
        FlowWorld w;
        ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
        const uint32_t file = w.u32(kFileNumber);
        ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, match_ui::kSaveBuffer}), 0u);
        // Flips one bit in the image after the save was written, so the contents no longer agree
        // with the checksum made for them.
        w.page_of(file)[100] ^= 0x10;
        w.call(pak_request, {5, 0, 2});
        w.screen_frame();
        EXPECT_EQ(w.stack(), (Words{5, 0}));
        EXPECT_EQ(w.s16(match_ui::kPakShownResult), kPakChecksumBad);
        EXPECT_EQ(w.u32(kMessage), 0x8011F470u);
    }
    FlowWorld w;
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    const uint32_t file = w.u32(kFileNumber);
    ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, match_ui::kSaveBuffer}), 0u);
    uint8_t* page = w.page_of(file);
    const std::vector<uint8_t> earlier(page, page + kPakFileSize);
    // Puts the old page back after a write, so the check that follows reads an intact but outdated
    // save. That gives the verify failure rather than the bad checksum of the first half.
    w.after_write = [&] { std::copy(earlier.begin(), earlier.end(), page); };
    // The new record must differ from the stored one. If they were equal, the restored page would
    // match what was written and the verification would pass.
    kiln::write32(w.rdram, match_ui::kSaveBuffer + 8, 1234);
    w.call(pak_request, {2, 1, 3});
    w.screen_frame();
    EXPECT_EQ(w.stack(), (Words{2, 10, 0})) << "asks before writing over the save";
    EXPECT_EQ(w.u32(kMessage), 0x8011F650u);
    w.press(kA, kMessagePage);
    w.close_pages();
    w.screen_frame();
    EXPECT_EQ(w.s16(match_ui::kPakShownResult), kPakVerifyFailed);
    EXPECT_EQ(w.u32(kMessage), 0x8011F470u);
}

TEST(PakFlowOnHostPak, ZOnCodesFiveAndTenRechecksThePak) {
    struct Case {
        const char* name;
        int32_t code;
        std::optional<int32_t> recheck;  // none: the host's own check, which fails with -1
        uint32_t next_message;
        int32_t shown;
    };
    // A recheck of 0 or 10 has a message of its own and shows result 0. Another code, such as 3,
    // replaces the page's code, while the host's -1 leaves the 5 or 10 that was there.
    const Case cases[] = {
        {"the host's check keeps the page's code", 5, std::nullopt, 0x8011F4D8, 5},
        {"code 10 and the host's check", 10, std::nullopt, 0x8011F4D8, 10},
        {"repaired", 5, 0, 0x8011F5F4, 0},
        {"replaced", 10, 10, 0x8011F61C, 0},
        {"another failure shows its code", 5, 3, 0x8011F470, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld w;
        ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
        w.fake(0x80099464, "pak_read_save").returns(static_cast<uint32_t>(c.code));
        // This tests whether a code is given, not its value, so the "repaired" case with code 0
        // installs the fake too.
        if (c.recheck) w.fake(0x800996C4, "pak_recheck_id").returns(static_cast<uint32_t>(*c.recheck));
        w.call(pak_request, {5, 0, 2});
        w.screen_frame();
        EXPECT_EQ(w.u32(kMessage), 0x8011F4D8u);
        EXPECT_EQ(w.u32(0x8011F84C), 0x8011F4F8u);
        EXPECT_EQ(w.u32(0x8011F830), 0x80116E80u) << "the Z label";
        EXPECT_EQ(w.press(kZ, kMessagePage), 1u);
        w.close_pages();
        w.screen_frame();
        EXPECT_EQ(w.u32(kMessage), c.next_message);
        EXPECT_EQ(w.s16(match_ui::kPakShownResult), c.shown);
        // An empty optional is not equal to 0, so one port setup is expected in the "repaired"
        // case and none in the other four.
        EXPECT_EQ(w.init_port->call_count(), c.recheck == 0 ? 1u : 0u);
    }
    FlowWorld w;
    w.call(pak_request, {5, 0, 2});
    w.screen_frame();
    EXPECT_EQ(w.press(kZ, kMessagePage), 0u) << "Z does nothing on the no-file page";
}

TEST(PakFlowOnHostPak, TheStackNeverPassesElevenEntries) {
    FlowWorld w;
    port_accessory = {2, 2, 2, 2};
    w.refresh_players();
    // Depth 10 is the eleventh and last entry. Reporting the missing pak would need index 11,
    // whose word starts 44 bytes into the stack; the marker planted there shows whether it was
    // overwritten.
    kiln::write16(w.rdram, match_ui::kPakDepth, 10);
    for (uint32_t d = 0; d <= 10; ++d) kiln::write32(w.rdram, match_ui::kPakStack + 4 * d, 0);
    const uint32_t after = match_ui::kPakStack + 44;
    kiln::write32(w.rdram, after, 0x12345678);
    w.screen_frame();
    EXPECT_EQ(w.s16(match_ui::kPakDepth), 10) << "the no-pak result is not pushed past the top";
    EXPECT_EQ(w.u32(after), 0x12345678u);
}

}  // namespace
}  // namespace game
