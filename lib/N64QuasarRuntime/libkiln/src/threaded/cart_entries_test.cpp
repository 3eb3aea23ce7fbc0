// The cartridge entries over the cartridge DMA, with the save writer behind save memory.
#include "kiln/cart_entries.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace {

using kiln::sext32;
using kiln::testing::read_bytes;
using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// ---- Cartridge -------------------------------------------------------------------------------------

constexpr uint32_t kQueue = 0x80300000u;
// The I/O message block. As planted below, the queue is at +0x04, the RDRAM address at +0x08, the
// cartridge address at +0x0C and the size at +0x10.
constexpr uint32_t kIoMessage = 0x80300040u;
constexpr uint32_t kTarget = 0x80100000u;

// Calls the entries the way translated game code does: arguments in r4 to r7 and on the emulated
// stack, the result in r2, and completion as a message on kQueue.
class CartEntries : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::set_rom_contents(kiln::testing::byte_pattern(0x3000));
        quasar::mark_game_thread();
        quasar::create_message_queue(rdram_, kQueue, 0x80300100u, 8);
        quasar::dequeue_external_messages(rdram_);
    }

    // The range must lie inside the 0x3000 bytes set in SetUp; nothing here checks it.
    std::vector<uint8_t> rom_bytes(size_t offset, size_t size) const {
        const auto rom = kiln::get_rom();
        return {rom.begin() + static_cast<std::ptrdiff_t>(offset),
                rom.begin() + static_cast<std::ptrdiff_t>(offset + size)};
    }
    // Does not wait: 0 means a message was taken, -1 that the queue was empty.
    int32_t take_message() { return quasar::recv_message(rdram_, kQueue, 0, 0); }

    TestRdram rdram_;
    TestContext ctx_;
};

TEST_F(CartEntries, RomHandleIsRewrittenOnEveryCall) {
    for (int call = 0; call < 2; ++call) {
        // Filling the handle with ones before both calls shows that the second call writes its
        // fields again instead of relying on the first.
        kiln::testing::plant_words(rdram_, kiln::kCartRomHandle, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
        cart_rom_handle_kiln(rdram_, ctx_);
        EXPECT_EQ(ctx_->r2, 0xFFFFFFFF80A00000ull);
        EXPECT_EQ(kiln::read8(rdram_, kiln::kCartRomHandle + 0x04), 0);
        EXPECT_EQ(kiln::read8(rdram_, kiln::kCartRomHandle + 0x09), 0);
        EXPECT_EQ(kiln::read32(rdram_, kiln::kCartRomHandle + 0x0C), 0xB0000000u);
        EXPECT_EQ(kiln::read8(rdram_, kiln::kCartRomHandle + 0x05), 0xFF) << "other fields are the game's";
    }
}

TEST_F(CartEntries, PiStartDmaAlwaysAddressesTheRom) {
    // Four spellings of ROM offset 0x1000, with and without the cartridge and segment bits; all
    // must read the same bytes.
    for (uint32_t address : {0xB0001000u, 0x00001000u, 0x10001000u, 0xA0001000u}) {
        SCOPED_TRACE(::testing::Message() << std::hex << "a3 0x" << address);
        kiln::testing::plant_words(rdram_, kTarget, {0, 0, 0, 0});
        ctx_->r4 = 0x80300040;
        ctx_->r5 = 0;
        ctx_->r6 = 0;
        ctx_->r7 = sext32(address);
        // The fifth argument onwards goes on the stack from +0x10: RDRAM address, size, queue. The
        // target is odd, so the copy cannot count on word alignment.
        kiln::testing::plant_words(rdram_, static_cast<uint32_t>(ctx_->r29) + 0x10, {kTarget + 1, 6, kQueue});
        // A leftover value, so the 0 expected below can only come from the call.
        ctx_->r2 = 0x99;
        osPiStartDma_kiln(rdram_, ctx_);
        EXPECT_EQ(ctx_->r2, 0u);
        EXPECT_EQ(read_bytes(rdram_, kTarget + 1, 6), rom_bytes(0x1000, 6));
        // The six bytes fill +1 to +6, so +7 is the first one past the transfer and must stay
        // zero.
        EXPECT_EQ(kiln::read8(rdram_, kTarget + 7), 0);
        EXPECT_EQ(take_message(), 0);
    }
}

TEST_F(CartEntries, EPiStartDmaCombinesTheHandleAndTheMessage) {
    cart_rom_handle_kiln(rdram_, ctx_);
    const uint32_t handle = static_cast<uint32_t>(ctx_->r2);
    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget + 3, 0x00002001u, 5});
    ctx_->r4 = sext32(handle);
    ctx_->r5 = sext32(kIoMessage);
    ctx_->r6 = 0;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0u);
    EXPECT_EQ(read_bytes(rdram_, kTarget + 3, 5), rom_bytes(0x2001, 5));
    EXPECT_EQ(take_message(), 0);
    // One transfer posts exactly one message.
    EXPECT_EQ(take_message(), -1);
}

TEST_F(CartEntries, EPiStartDmaWithASaveMemoryHandleReachesTheSave) {
    // The process id keeps parallel runs apart, and clearing the folder makes the save start as
    // zeros, which the read below depends on.
    const auto folder = std::filesystem::temp_directory_path() / ("kiln_cart_entries_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    kiln::set_app_folder(std::filesystem::path(folder));
    kiln::GameEntry entry{};
    entry.display_name = "Replacement test";
    entry.game_id = "replacement.test";
    entry.save_type = static_cast<uint32_t>(kiln::SaveType::Sram);
    kiln::register_game(entry);
    kiln::set_current_game_id("replacement.test");
    kiln::init_saves(rdram_);

    constexpr uint32_t sram_handle = 0x80300080u;
    // The base address in the handle picks the device: this one selects save memory, where the
    // handle above held 0xB0000000 for the ROM.
    kiln::write32(rdram_, sram_handle + 0x0C, 0xA8000000u);
    kiln::testing::plant_bytes(rdram_, kTarget, {0x12, 0x34});
    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget, 0x00000010u, 2});
    ctx_->r4 = sext32(sram_handle);
    ctx_->r5 = sext32(kIoMessage);
    // Direction 1 copies from RDRAM to the save, putting 0x12 and 0x34 at offsets 0x10 and 0x11.
    ctx_->r6 = 1;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(take_message(), 0);

    // Reads offsets 0x0F to 0x12, one byte either side of the two written, so a shifted or
    // overlong write would show.
    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget + 0x20, 0x0000000Fu, 4});
    ctx_->r6 = 0;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(read_bytes(rdram_, kTarget + 0x20, 4), std::vector<uint8_t>({0, 0x12, 0x34, 0}));
    // init_saves started the writer thread; it has to finish before its folder is removed.
    kiln::join_save_thread();
    std::filesystem::remove_all(folder);
}

TEST(OsEPiRawStartDma, StopsTheProgramWithAnExplanation) {
    const auto result = kiln::testing::run_in_child([] {
        TestContext ctx;
        osEPiRawStartDma_kiln(nullptr, ctx);
    });
    EXPECT_EQ(result.exit_code, 1);
    // rfind limited to position 0 is a test for the start of the text.
    EXPECT_EQ(result.err.rfind("Stub `osEPiRawStartDma_kiln` function called!\n", 0), 0u);
    EXPECT_NE(result.err.find("The application will close now, bye and good luck!\n"), std::string::npos);
    EXPECT_NE(result.err.find("Exiting with exit status '1'. Function osEPiRawStartDma_kiln"), std::string::npos);
}

}  // namespace
