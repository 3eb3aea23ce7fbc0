/*
 * Runs the frame routines on emulated memory and compares the command words they leave with
 * hand-written lists. FrameWorld performs the real video_init with the OS calls faked, so buffer
 * addresses and the half index come from the game's own set-up. setup_commands supplies the
 * expected set-up list that several tests extend or alter. Host hooks are replaced per test,
 * either to let the wait loop finish or to act on the list as it is being written.
 */
#include "video/frame_lists.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;
using Words = std::vector<uint32_t>;

// Half 0's list addresses as video_init leaves them. They serve both as expected call targets and
// as the base for checking how far a write pointer moved.
constexpr uint32_t kTopLevel0 = 0x80157E80;
constexpr uint32_t kMain0 = 0x801420C0;
constexpr uint32_t kSecond0 = 0x801418C0;

// Video set up as at boot (the static block's read answered by fakes), the scheduler's send recorded.
struct FrameWorld : GameWorld {
    // The fakes must be in place before video_init, which calls into them. The colour is planted
    // after it, so each test starts from the known value 8, 8, 8 and fog alpha 0xFF.
    FrameWorld() {
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        send = &fake(0x8010F6D0, "osSendMesg");
        vi_features = &fake(0x80111AF0, "osViSetSpecialFeatures");
        call(video_init);
        kiln::testing::plant_bytes(rdram, kClearColor, {8, 8, 8, 0xFF});
    }
    // Non-owning pointers to the fakes, kept so tests can inspect the recorded calls.
    kiln::testing::FakeFunction* send;
    kiln::testing::FakeFunction* vi_features;
};

// Enough for tests where no task is pending: the loop in gfx_frame_begin then ends after one turn.
// With a pending task and this hook it would never end.
void no_yield(uint8_t*, RegisterContext*) {}

// The set-up list as the frame set-up writes it with the clear colour (8, 8, 8, 0xFF), framebuffer 0
// drawing, the static block at 0x803B17B0 and half 0.
Words setup_commands(bool clear_depth, uint32_t fog_word = 0x64009D00) {
    // Addresses appear without their top bit, so 0x803B17B0 is listed as 0x003B17B0. 0x00129470 is
    // half 0's buffer set, kVideoState + 0x90.
    Words w = {0xDB060000, 0,          0xDB060004, 0x003B17B0, 0xDB060008, 0x00129470, 0xED000000,
               0x005003C0, 0xE200001C, 0,          0xFE000000, 0x003DA800, 0xE7000000, 0,
               0xE3000A01, 0x00300000, 0xFF10013F, 0x003DA800, 0xF7000000, 0xFFFCFFFC};
    // Only the rectangle depends on the flag. The depth buffer's image and fill colour commands
    // before it are written either way, which makes the list 21 or 20 commands long.
    if (clear_depth) w.insert(w.end(), {0xF64FC3BC, 0});
    w.insert(w.end(), {0xE7000000, 0,          0xFF10013F, 0x00000400, 0xF7000000, 0x08430843, 0xF64FC3BC,
                       0,          0xE7000000, 0,          0xD9FFFFFF, 0x00010000, 0xF8000000, 0x080808FF,
                       0xDB080000, fog_word,   0xE3000A01, 0,          0xDE000000, 0x01000080});
    return w;
}

// Follows one frame through begin, one append to each list, and end, then checks the three lists,
// the task record and the message.
TEST(FrameBuild, AFrameSubmitsItsTopLevelListAndAnnouncesItToTheScheduler) {
    FrameWorld w;
    ScopedHostHook yield(HostHook::YieldBusyLoop, no_yield);
    w.call(gfx_frame_begin);
    w.call(dl_append_call_main, {0x80300000});
    w.call(dl_append_call_second, {0x80310000});

    EXPECT_EQ(w.call(gfx_frame_end), 0x80000400u) << "the frame's framebuffer";

    // The calls of the two lists keep the 0x80 prefix, unlike the image addresses in the set-up
    // part.
    Words expected = setup_commands(true);
    expected.insert(expected.end(), {0xDE000000, kMain0, 0xDE000000, kSecond0, 0xE9000000, 0, 0xDF000000, 0});
    ASSERT_EQ(expected.size(), 50u) << "21 set-up commands, 2 calls, full sync and end: 200 bytes";
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kTopLevel0, 50), expected);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kMain0, 4), (Words{0xDE000000, 0x80300000, 0xDF000000, 0}));
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kSecond0, 4), (Words{0xDE000000, 0x80310000, 0xDF000000, 0}));
    EXPECT_EQ(w.u32(kVideoState + 0x30), kTopLevel0) << "data pointer";
    EXPECT_EQ(w.u32(kVideoState + 0x34), 200u) << "data size";
    EXPECT_EQ(w.u32(kVideoState + 0x40), 0x80000400u) << "the task's framebuffer";
    // The record is found at state + half * record size, so for half 0 it is the start of the
    // state itself.
    EXPECT_EQ(w.u32(kVideoState + 0xC4), kVideoState) << "prepared task: half 0's record";
    EXPECT_EQ(w.s16(kVideoState + 0xB0), 0) << "framebuffer 0 drawing";
    ASSERT_EQ(w.send->call_count(), 1u);
    const auto args = w.send->calls()[0].args;
    // Compares just the three arguments passed: queue, message and blocking flag.
    EXPECT_EQ(std::vector<uint32_t>(args.begin(), args.begin() + 3), (Words{0x80222930, 669, 1}));
}

TEST(FrameBuild, TheNextFrameWaitsUntilTheSchedulerTookThePreparedTask) {
    FrameWorld w;
    // Any non-zero value means a task is still waiting; half 0's record is what a real submit
    // would leave.
    kiln::write32(w.rdram, kVideoState + 0xC4, kVideoState);
    // Static because the hook is a plain function pointer and its lambda cannot capture. The reset
    // below matters when the test is repeated in one process.
    static int yields = 0;
    yields = 0;
    ScopedHostHook yield(HostHook::YieldBusyLoop, [](uint8_t* rdram, RegisterContext*) {
        if (++yields == 3) {
            kiln::write32(rdram, kVideoState + 0xC4, 0);
            // The half flips only at the moment the task is taken. Getting half 1's lists below
            // proves that the index is read after the wait, not before it.
            kiln::write16(rdram, kVideoState + 0xC0, 1);
        }
    });
    w.call(gfx_frame_begin);
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(w.u32(kVideoState + 0xC8), 0x8014CFA0u) << "main list of half 1";
    EXPECT_EQ(w.u32(kVideoState + 0xCC), 0x80141CC0u);
    // Half 1's matrices start at 0x801298C0 + 0xC000, exactly where half 0's end, so one matrix
    // too many in half 0 would overwrite this identity.
    EXPECT_EQ(w.u32(kVideoState + 0xD0), 0x801358C0u + 64) << "the identity stays in front";
}

TEST(FrameSetup, ClearColourDepthClearAndFogShapeTheList) {
    struct Case {
        const char* name;
        uint8_t rgb;
        uint8_t clear_depth;
        uint32_t fill_word;
        size_t commands;
    };
    // White keeps all 5 bits per channel: 0xF800 | 0x07C0 | 0x003E | 1 = 0xFFFF, doubled for two
    // pixels.
    const Case cases[] = {
        {"grey 8 with a depth clear", 8, 1, 0x08430843, 21},
        {"white", 255, 1, 0xFFFFFFFF, 21},
        {"no depth clear: 20 commands", 8, 0, 0x08430843, 20},
    };
    for (const Case& c : cases) {
        FrameWorld w;
        // Plants three bytes only, so the fog alpha stays 0xFF from FrameWorld.
        kiln::testing::plant_bytes(w.rdram, kClearColor, {c.rgb, c.rgb, c.rgb});
        kiln::write8(w.rdram, kClearDepthFlag, c.clear_depth);
        // No frame end has claimed a framebuffer here, so the drawing slot is set to framebuffer 0
        // by hand.
        kiln::write16(w.rdram, kVideoState + 0xB0, 0);
        const uint32_t end = w.call(gfx_write_frame_setup, {kVideoState + 0x90, 0x80300000});
        EXPECT_EQ(end, 0x80300000 + 8 * c.commands) << c.name;
        const Words list = kiln::testing::read_words(w.rdram, 0x80300000, 2 * c.commands);
        // Counted from the end, where the layout is the same with or without the depth clear: with
        // 21 commands the fill colour is command 13, counting from 0, so its value is word 27.
        const size_t fill = 2 * (c.commands - 8) + 1;  // second word of the frame's fill colour
        EXPECT_EQ(list[fill - 1], 0xF7000000u) << c.name;
        EXPECT_EQ(list[fill], c.fill_word) << c.name;
        // Word 20 is command 10. With the depth clear that is the rectangle, and the sync moves on
        // to word 22.
        EXPECT_EQ(list[8 * 2 + 2 * 2 + (c.clear_depth ? 2 : 0)], 0xE7000000u) << c.name << ": sync after the clear";
    }
}

// A global, since the hook has no other way to hand back what it saw in v1, which is r3 in the
// context.
uint32_t fog_v1_seen = 0;
void fog_off(uint8_t*, RegisterContext* ctx) {
    fog_v1_seen = static_cast<uint32_t>(ctx->r3);
    ctx->r3 = 0;
}

TEST(FrameSetup, WithFogOffTheFogWordIsZeroAndTheOtherFogCommandsStay) {
    FrameWorld w;
    kiln::write16(w.rdram, kVideoState + 0xB0, 0);
    ScopedHostHook fog(HostHook::DisableFog, fog_off);
    w.call(gfx_write_frame_setup, {kVideoState + 0x90, 0x80300000});
    EXPECT_EQ(fog_v1_seen, 0x64009D00u);
    // The whole list of 21 commands is compared, so fog off must change one word and neither drop
    // nor move a command.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80300000, 42), setup_commands(true, 0));
}

// The host's widening, as it works: the write position in the caller's slot at s8 + 0x24, the two
// commands before it checked, four commands appended and the position advanced by 32.
void widen(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = static_cast<uint32_t>(ctx->r30) + 0x24;
    const uint32_t at = kiln::read32(rdram, slot);
    // The set-up must write the fill colour and the rectangle directly before calling the hook.
    // With anything in between, this returns without adding a command and the test fails.
    if (kiln::read32(rdram, at - 16) != 0xF7000000 || kiln::read32(rdram, at - 8) != 0xF64FC3BC) return;
    for (uint32_t i = 0; i < 8; ++i) kiln::write32(rdram, at + 4 * i, 0xAAAA0000 + i);
    kiln::write32(rdram, slot, at + 32);
}

TEST(FrameSetup, TheFillRectangleHookAppendsThroughTheFrameSlotAndTheListContinuesAfterIt) {
    FrameWorld w;
    kiln::write16(w.rdram, kVideoState + 0xB0, 0);
    ScopedHostHook hook(HostHook::WidenFillRect, widen);
    // An arbitrary value with bit 31 set, sign-extended as registers hold it, so the final
    // comparison covers the full register.
    const gpr s8 = kiln::sext32(0x8012ABCD);
    w.ctx->r30 = s8;
    const uint32_t end = w.call(gfx_write_frame_setup, {kVideoState + 0x90, 0x80300000});
    EXPECT_EQ(end, 0x80300000u + 8 * 25);
    Words expected = setup_commands(true);
    const Words added = {0xAAAA0000, 0xAAAA0001, 0xAAAA0002, 0xAAAA0003,
                         0xAAAA0004, 0xAAAA0005, 0xAAAA0006, 0xAAAA0007};
    // Word 30 is the place after command 15, the framebuffer's rectangle. The 4 added commands
    // bring the list from 21 to 25.
    expected.insert(expected.begin() + 30, added.begin(), added.end());
    EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80300000, 50), expected);
    EXPECT_EQ(w.ctx->r30, s8) << "s8 is the caller's again";
}

TEST(DisplayListAppends, MatricesCallsAndCopies) {
    FrameWorld w;
    ScopedHostHook yield(HostHook::YieldBusyLoop, no_yield);
    w.call(gfx_frame_begin);
    kiln::testing::plant_words(w.rdram, 0x80300000, {0x11111111, 0x22222222, 0x33333333, 0x44444444});
    w.call(dl_append_matrix, {0x80301000, 2});
    // Parameter 0x105 shows that only the low byte counts: 5 with its lowest bit flipped is 4.
    w.call(dl_append_matrix, {0x80301040, 0x105});
    // A count of 0 must leave no trace, so the next copy follows the second matrix directly. Two
    // matrices and two copied commands make the 32 bytes checked below.
    w.call(dl_append_commands, {0, 0x80300000});
    w.call(dl_append_commands, {2, 0x80300000});
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kMain0, 8),
              (Words{0xDA380003, 0x00301000, 0xDA380004, 0x00301040, 0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    EXPECT_EQ(w.u32(kVideoState + 0xC8), kMain0 + 32);
    EXPECT_EQ(w.call(gfx_display_list_pointers), kVideoState + 0xC8);
    EXPECT_EQ(w.call(gfx_current_buffer_set), kVideoState + 0x90);
}

TEST(DisplayListAppends, AProjectionIsConvertedOnceAndNotAtAllIntoAFullBuffer) {
    FrameWorld w;
    ScopedHostHook yield(HostHook::YieldBusyLoop, no_yield);
    w.call(gfx_frame_begin);
    constexpr uint32_t kProjection = 0x80302000;
    // Indices 0, 5, 10 and 15 are the diagonal, giving a matrix that scales by 2.
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(w.rdram, kProjection + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);

    w.call(dl_append_projection, {kProjection, 0x12345678});
    const uint32_t copy = 0x801298C0 + 64;
    EXPECT_EQ(w.u32(kProjection + 0x40), copy);
    // The fixed-point form stores the integer halves first, two to a word: 2 and 0 give
    // 0x00020000.
    EXPECT_EQ(w.u32(copy), 0x00020000u) << "the fixed-point copy";
    // A different normalisation with the same record: the new value is written, while the matrix
    // address stays that of the first copy.
    w.call(dl_append_projection, {kProjection, 0x0000FFFF});
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kMain0, 8), (Words{0xDB0E0000, 0x5678, 0xDA380007, 0x001298C0 + 64,
                                                                    0xDB0E0000, 0xFFFF, 0xDA380007, 0x001298C0 + 64}));
    EXPECT_EQ(w.u32(kVideoState + 0xD0), copy + 64) << "the second append used no matrix space";

    // A full matrix buffer: nothing written at all.
    kiln::write32(w.rdram, kVideoState + 0xD0, 0x801298C0 + 0xC000);
    // Without this reset the record would still have its copy, and the append would succeed
    // despite the full buffer.
    kiln::write32(w.rdram, kProjection + 0x40, 0);
    w.call(dl_append_projection, {kProjection, 1});
    EXPECT_EQ(w.u32(kVideoState + 0xC8), kMain0 + 32);
    EXPECT_EQ(w.u32(kProjection + 0x40), 0u);
}

TEST(DisplayListAppends, ModeSetupCallsTheModesListAndOtherModesOnlyChangeTheFeatures) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t list;  // 0: nothing appended
    };
    // Modes 0 and 5 lie just outside the table on either side.
    const Case cases[] = {{"mode 1", 1, 0x80114558}, {"mode 2", 2, 0x801145B0}, {"mode 3", 3, 0x80114520},
                          {"mode 4", 4, 0x80114610}, {"mode 0", 0, 0},          {"mode 5", 5, 0}};
    for (const Case& c : cases) {
        // A new world per case keeps the recorded call count at 1.
        FrameWorld w;
        constexpr uint32_t kPointer = 0x80303000;
        // The write pointer lies outside the video state, showing that the routine works on
        // whichever pointer it is given.
        kiln::write32(w.rdram, kPointer, 0x80304000);
        w.call(dl_append_mode_setup, {kPointer, c.mode});
        ASSERT_EQ(w.vi_features->call_count(), 1u) << c.name;
        EXPECT_EQ(w.vi_features->calls()[0].args[0], 0x82u) << c.name;
        if (c.list == 0) {
            EXPECT_EQ(w.u32(kPointer), 0x80304000u) << c.name;
        } else {
            EXPECT_EQ(w.u32(kPointer), 0x80304008u) << c.name;
            EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x80304000, 2), (Words{0xDE000000, c.list})) << c.name;
        }
    }
}

TEST(DisplayListAppends, ColourBytesTakeTheLowByteOfEachArgument) {
    FrameWorld w;
    w.call(gfx_set_color_bytes, {0x1FF, 0x280, 0x3});
    // The fourth byte is still the 0xFF planted by FrameWorld, so the routine wrote three bytes
    // and no more.
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kClearColor, 4), (std::vector<uint8_t>{0xFF, 0x80, 0x03, 0xFF}));
}

}  // namespace
}  // namespace game
