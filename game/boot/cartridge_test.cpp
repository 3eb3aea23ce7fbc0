/*
 * Checks the cartridge read and the pad request builder by their calls and the bytes they leave in
 * RDRAM. The DMA and queue routines are faked, so no transfer happens and the wait returns at
 * once. The tests leave the block clear in place, which lets the message check see its effect.
 */
#include "boot/cartridge.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

using kiln::testing::kTestStackPointer;

TEST(RomDmaRead, AZeroCountMakesNoRequestAndWaitsForNothing) {
    testing::GameWorld w;
    auto& dma = w.fake(0x8010CE60, "osPiStartDma");
    auto& recv = w.fake(0x8010D880, "osRecvMesg");
    w.call(rom_dma_read, {0xB00B7E30, 0x803B17B0, 0});
    EXPECT_EQ(dma.call_count(), 0u);
    EXPECT_EQ(recv.call_count(), 0u);
}

TEST(RomDmaRead, TheWholeCountGoesInOneRequestFromACleanIoMessageAndTheMainQueueIsWaitedOn) {
    testing::GameWorld w;
    // rom_dma_read lowers the stack pointer by 0x50, so its locals can be dirtied here before the
    // call.
    const uint32_t frame = kTestStackPointer - 0x50;
    // Left-overs of an earlier frame where the I/O message and the spare word go.
    for (uint32_t off = 0x20; off < 0x3C; off += 4) kiln::write32(w.rdram, frame + off, 0xDEADBEEF);
    // Starts false, so the test also fails if the DMA fake never runs.
    bool message_clean = false;
    w.fake(0x80105DF0, "invalidate_dcache");
    // The check sits inside the fake because the message must be clean when the request is made;
    // after the return it would say nothing about that moment.
    auto& dma = w.fake(0x8010CE60, "osPiStartDma").records_stack_args(3).does([&](uint8_t* rdram, RegisterContext*) {
        message_clean = true;
        for (uint32_t off = 0x20; off < 0x38; off += 4) message_clean &= kiln::read32(rdram, frame + off) == 0;
        message_clean &= kiln::read32(rdram, frame + 0x38) == 0;
    });
    w.fake(0x8010D880, "osRecvMesg");

    w.call(rom_dma_read, {0xB0123450, 0x80300000, 0x70800});

    EXPECT_EQ(w.fakes.call_names(), (std::vector<std::string>{"invalidate_dcache", "osPiStartDma", "osRecvMesg"}));
    const auto calls = w.fakes.calls();
    EXPECT_EQ(calls[0].args[0], 0x80300000u);
    EXPECT_EQ(calls[0].args[1], 0x70800u);
    ASSERT_EQ(dma.call_count(), 1u);
    // The fourth register argument is the cartridge address; destination, count and queue follow
    // on the stack.
    EXPECT_EQ(calls[1].args, (std::array<uint32_t, 4>{frame + 0x20, 0, 0, 0xB0123450}));
    EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{0x80300000, 0x70800, kMainQueue}));
    EXPECT_TRUE(message_clean);
    EXPECT_EQ(calls[2].args[0], kMainQueue);
    EXPECT_EQ(calls[2].args[1], 0u);
    EXPECT_EQ(calls[2].args[2], 1u) << "the wait blocks";
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), kTestStackPointer) << "the frame is given back";
}

TEST(PadReadRequest, OneRecordPerControllerThenTheEndMarkAndTheStatusWord) {
    testing::GameWorld w;
    // A non-zero fill shows that the unused bytes are cleared and not just left at zero.
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(w.rdram, kPadCommandBlock + 4 * i, 0x55555555);
    kiln::write8(w.rdram, kPadControllerCount, 4);
    w.call(lib_pack_pad_read_request);

    const auto block = kiln::testing::read_bytes(w.rdram, kPadCommandBlock, 0x40);
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8 * c, block.begin() + 8 * c + 8),
                  (std::vector<uint8_t>{0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}))
            << "controller " << c;
    }
    // Four records of 8 bytes end at 0x20, and the bytes from there to the status word at 0x3C
    // stay zero.
    EXPECT_EQ(block[0x20], 0xFE);
    for (uint32_t i = 0x21; i < 0x3C; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    EXPECT_EQ(w.u32(kPadCommandBlock + 0x3C), 1u);
}

}  // namespace
}  // namespace game
