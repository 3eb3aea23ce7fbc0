// The frame of the audio microcode: chunked fetch of the command list, dispatch through the data's
// handler table, the end of a task and the fatal path through the runtime's task runner.
#include <string>

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "platform/testing/log_capture.hpp"
#include "rsp/n_aspMain.hpp"
#include "rsp/testing/audio_world.hpp"

namespace rsp {
namespace {

using testing::AudioWorld;
using testing::CommandList;
using testing::kCommandListAddress;

constexpr uint32_t kOut = 0x80320000;  // a save target

const std::array<uint32_t, 32>& regs() { return aspmain_testing::last_registers(); }

TEST(AspMainFrame, ListOfOneCommandRunsItAndEndsWithNothingLeft) {
    AudioWorld world;
    for (uint32_t i = 0; i < 8; ++i) kiln::write8(world.rdram, kOut + i, 0xEE);
    // DMEM 0x4F0 comes from the microcode data as the runner copies it in.
    kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x4F0, 0x1234);
    ASSERT_TRUE(world.run(CommandList{}.save(0, 2, kOut)));
    EXPECT_EQ(kiln::read16(world.rdram, kOut), 0x1234);
    EXPECT_EQ(kiln::read8(world.rdram, kOut + 2), 0xEE);
    EXPECT_EQ(regs()[30], 0u);
    EXPECT_EQ(regs()[27], 0u);
}

TEST(AspMainFrame, ListLongerThanAChunkLoadsTheRestFromTheNextCommandOn) {
    AudioWorld world;
    // 40 no-operations fill the first chunk of 320 bytes; the 41st command comes in a chunk of 8.
    CommandList list;
    for (int i = 0; i < 40; ++i) list.raw(0x00000000, 0x11111111);
    kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x4F0, 0x4321);
    list.save(0, 2, kOut);
    ASSERT_TRUE(world.run(list));
    EXPECT_EQ(kiln::read16(world.rdram, kOut), 0x4321);
    // The second chunk overwrote only the first slot of the command buffer.
    EXPECT_EQ(testing::dmem16(0x2B0), 0x0600);
    EXPECT_EQ(testing::dmem16(0x2B8 + 4), 0x1111);
    EXPECT_EQ(regs()[28], (kCommandListAddress + 328));
    EXPECT_EQ(regs()[29], 0x2B8u);
    EXPECT_EQ(regs()[27], 0u);
    EXPECT_EQ(regs()[30], 0u);
}

TEST(AspMainFrame, EmptyListEndsAtOnce) {
    AudioWorld world;
    // A save command in the command buffer as the microcode data leaves it must not run.
    kiln::write32(world.rdram, testing::kUcodeDataAddress + 0x2B0, 0x06002000);
    kiln::write32(world.rdram, testing::kUcodeDataAddress + 0x2B4, kOut & 0xFFFFFF);
    kiln::write32(world.rdram, kOut, 0xEEEEEEEE);
    EXPECT_TRUE(world.run_sized({}, kCommandListAddress, 0));
    EXPECT_EQ(kiln::read32(world.rdram, kOut), 0xEEEEEEEEu);
}

TEST(AspMainFrame, OpcodesFrom128UseTheTableEntryOfOpcodeMinus128) {
    AudioWorld world;
    constexpr uint32_t kState = 0x80330000;
    for (uint32_t i = 0; i < 32; i += 4) kiln::write32(world.rdram, kState + i, 0xFFFFFFFF);
    // 0x81 is an ADPCM decode: with init and no samples it writes 32 zero bytes of history.
    ASSERT_TRUE(world.run(CommandList{}.raw(0x81000000 | (kState & 0xFFFFFF), 0x10000000)));
    for (uint32_t i = 0; i < 32; i += 4) EXPECT_EQ(kiln::read32(world.rdram, kState + i), 0u) << i;
}

struct Captured {
    bool ok;
    std::string err;
};

Captured run_capturing(AudioWorld& world, const CommandList& list) {
    ::testing::internal::CaptureStderr();
    const bool ok = world.run(list);
    return {ok, ::testing::internal::GetCapturedStderr()};
}

TEST(AspMainFrame, JumpsToNoEntryPrintBothMessagesAndFailTheTask) {
    struct Case {
        const char* name;
        uint32_t opcode;  // opcode given a table entry below, or 0xFF to leave the table alone
        uint16_t entry;
        CommandList list;
        const char* first_line;
    };
    const Case cases[] = {
        {"table entry 0 leads to 0x1000", 14, 0x0000, CommandList{}.raw(0x0E000000, 0x00ABCDEF),
         "Unhandled jump target 0x0000 in microcode n_aspMain, coming from [rsp\\n_aspMain.cpp:85]\n"},
        // Opcodes 7 and 8 read their table slots from the loop address 0x00_12_AB_CD.
        {"opcode 7 through the loop address's high half", 0xFF, 0, CommandList{}.set_loop(0x12ABCD).raw(0x07000000, 0),
         "Unhandled jump target 0x0012 in microcode n_aspMain, coming from [rsp\\n_aspMain.cpp:85]\n"},
        {"opcode 8 through its low half, sign-extended", 0xFF, 0, CommandList{}.set_loop(0x12ABCD).raw(0x08000000, 0),
         "Unhandled jump target 0xFFFFABCD in microcode n_aspMain, coming from [rsp\\n_aspMain.cpp:85]\n"},
        // The chunk continuation after a no-operation command has cleared r5.
        {"chunk continuation reached from the table", 14, 0x1144, CommandList{}.raw(0x00000000, 0).raw(0x0E000000, 0),
         "Unhandled jump target 0x0000 in microcode n_aspMain, coming from [rsp\\n_aspMain.cpp:167]\n"},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        if (c.opcode != 0xFF) world.set_handler(c.opcode, c.entry);
        const Captured got = run_capturing(world, c.list);
        EXPECT_FALSE(got.ok) << c.name;
        EXPECT_EQ(got.err.substr(0, got.err.find('\n') + 1), c.first_line) << c.name;
        EXPECT_NE(got.err.find("Register dump: r0  = 00000000 r1  = "), std::string::npos) << c.name;
        EXPECT_NE(got.err.find("RSP ucode 2 exited unexpectedly. exit_reason: 3\n"), std::string::npos) << c.name;
    }
}

TEST(AspMainFrame, RegisterDumpShowsTheCommandAndListPosition) {
    AudioWorld world;
    world.set_handler(14, 0x0000);
    const Captured got = run_capturing(world, CommandList{}.raw(0x00000000, 0).raw(0x0E00BEEF, 0x00ABCDEF));
    const std::string expected =
        "Register dump: r0  = 00000000 r1  = 00000000 r2  = 00000000 r3  = 0000000F r4  = 00000000 "
        "r5  = 00000000 r6  = 00000000 r7  = 00000000\n"
        "               r8  = 00000000 r9  = 00000000 r10 = 00000000 r11 = 00000000 r12 = 00000000 "
        "r13 = 00000000 r14 = 00000000 r15 = 00000000\n"
        "               r16 = 00000000 r17 = 00000000 r18 = 00000000 r19 = 00000000 r20 = 00000000 "
        "r21 = 00000000 r22 = 00000000 r23 = 00000000\n"
        "               r24 = 00000FA0 r25 = 00ABCDEF r26 = 0E00BEEF r27 = 00000000 r28 = 80310010 "
        "r29 = 000002B8 r30 = 00000008 r31 = 00001144\n";
    EXPECT_NE(got.err.find(expected), std::string::npos) << got.err;
}

TEST(AspMainFrame, CommandsThatNeverUseUpTheirChunkFailTheTaskInsteadOfRunningForEver) {
    struct Entry {
        uint32_t opcode;
        uint16_t entry;
    };
    struct Case {
        const char* name;
        std::vector<Entry> table;
        CommandList list;
        bool ends;
    };
    const Case cases[] = {
        {"restart at the first command", {{14, 0x10B8}}, CommandList{}.raw(0x0E000000, 0), false},
        {"next-command step, then restart",
         {{14, 0x10EC}, {0, 0x1104}},
         CommandList{}.raw(0x0E000000, 0).raw(0, 0),
         false},
        {"chunk return continues at the first chunk", {{14, 0x1144}}, CommandList{}.raw(0x0E000000, 0), false},
        // A no-operation uses up 8 bytes on every pass, so the restarts end with the chunk.
        {"restart after a command that uses its place",
         {{14, 0x10B8}},
         CommandList{}.raw(0, 0).raw(0x0E000000, 0),
         true},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        for (const Entry& e : c.table) world.set_handler(e.opcode, e.entry);
        platform::testing::LogCapture log;
        const Captured got = run_capturing(world, c.list);
        EXPECT_EQ(got.ok, c.ends) << c.name;
        EXPECT_EQ(log.contains("restart the command buffer for ever"), !c.ends) << c.name;
    }
}

}  // namespace
}  // namespace rsp
