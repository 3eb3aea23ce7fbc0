/*
 * Checks the cartridge transfers end to end: a patterned ROM image goes in, do_dma or do_rom_read
 * moves it into test RDRAM, and the bytes, the stderr text and the completion message are
 * compared. The fixture gives each test a fresh RDRAM and a small message queue whose receiving
 * side is the test thread itself. The completion is posted as an external message, so a test sees
 * it only once it performs a queue operation, which receive does. Cases that end the process run
 * in a child.
 */
#include "kiln/cart_dma.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace {

using kiln::testing::byte_pattern;
using kiln::testing::n64;
using kiln::testing::read_bytes;
using kiln::testing::RomImageBuilder;
using kiln::testing::run_in_child;

// The queue record, its message array and the receive slot lie 0x100 bytes apart and well above
// kTarget, so no transfer in these tests overwrites them.
constexpr uint32_t kQueue = 0x80300000u;
constexpr uint32_t kQueueArray = 0x80300100u;
constexpr uint32_t kMessageOut = 0x80300200u;
constexpr uint32_t kTarget = 0x80100000u;
// Laid down before a transfer so that bytes it should leave alone can be checked afterwards.
constexpr uint8_t kSentinel = 0xAA;

class CartDma : public ::testing::Test {
protected:
    void SetUp() override {
        // The image is global state that other tests replace, so each test installs its own 0x2000
        // bytes.
        kiln::set_rom_contents(byte_pattern(0x2000));
        // The test thread stands in for the game thread that delivers the completion messages.
        quasar::mark_game_thread();
        // Four slots are enough for the completions that one test leaves waiting.
        quasar::create_message_queue(rdram_, kQueue, kQueueArray, 4);
        quasar::dequeue_external_messages(rdram_);
    }

    // Writes through write8, as the DMA copy does, so both agree on where each N64 byte address
    // lies in host memory.
    void fill(uint32_t address, size_t size, uint8_t value) {
        for (size_t i = 0; i < size; ++i) kiln::write8(rdram_, address + i, value);
    }

    // The next message of the test queue, or nothing (-1) when none arrived.
    int32_t receive(uint32_t& message) {
        // The last argument, 0, makes the call return at once instead of waiting for a message
        // that may never come.
        const int32_t result = quasar::recv_message(rdram_, kQueue, kMessageOut, 0);
        // Read even when nothing arrived, in which case it is whatever the slot held before; check
        // the result first.
        message = kiln::read32(rdram_, kMessageOut);
        return result;
    }

    kiln::testing::TestRdram rdram_;
};

// Start and length need no alignment on either side, so each case compares the exact bytes and the
// neighbour at both ends.
TEST_F(CartDma, RomReadsFollowTheByteRuleAtOddAddressesAndLengths) {
    struct Case {
        uint32_t rom_offset;
        uint32_t dram;
        uint32_t size;
    };
    const Case cases[] = {
        {3, kTarget + 1, 7},         // the 7 bytes from ROM offset 3 to one byte past a word boundary
        {0, kTarget, 4},             // one aligned word
        {1, kTarget + 2, 1},         // a single byte
        {0x101, kTarget + 3, 0x41},  // crosses many words, odd at both ends
        {5, kTarget, 0},             // nothing
    };
    const std::vector<uint8_t> rom = byte_pattern(0x2000);
    for (const Case& c : cases) {
        SCOPED_TRACE("ROM offset " + std::to_string(c.rom_offset) + ", size " + std::to_string(c.size));
        // Covers kTarget - 8 up to kTarget + 0x58. The longest case starts at kTarget + 3 with
        // 0x41 bytes, so its upper guard byte at kTarget + 0x44 is still inside.
        fill(kTarget - 8, 0x60, kSentinel);
        kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(c.dram), kiln::kPiRomBase + c.rom_offset, c.size, 0);
        const std::vector<uint8_t> expected(rom.begin() + c.rom_offset, rom.begin() + c.rom_offset + c.size);
        EXPECT_EQ(read_bytes(rdram_, c.dram, c.size), expected);
        EXPECT_EQ(kiln::read8(rdram_, c.dram - 1), kSentinel);
        // For the case of size 0 this is the target byte itself, which shows that nothing was
        // written.
        EXPECT_EQ(kiln::read8(rdram_, c.dram + c.size), kSentinel);
        uint32_t message = 1;
        EXPECT_EQ(receive(message), 0) << "every transfer posts its completion";
        EXPECT_EQ(message, 0u);
    }
}

// do_rom_read shares the copy with do_dma but skips the queue, so words stored big-endian in the
// image must read back as the same values and no completion may follow.
TEST_F(CartDma, TheFirstBytesOfTheCodeSectionLandWhereTheGameStartPutsThem) {
    RomImageBuilder builder;
    const uint32_t words[] = {0x27BDFFE8u, 0xAFBF0014u, 0x03E00008u};
    builder.put_code(RomImageBuilder::kCodeVram, words);
    kiln::set_rom_contents(std::vector<uint8_t>(builder.big_endian()));
    kiln::do_rom_read(rdram_, n64(RomImageBuilder::kCodeVram), kiln::kPiRomBase + RomImageBuilder::kCodeRom,
                      RomImageBuilder::kCodeSize);
    EXPECT_EQ(kiln::testing::read_words(rdram_, RomImageBuilder::kCodeVram, 3),
              std::vector<uint32_t>(std::begin(words), std::end(words)));
    uint32_t message = 0;
    EXPECT_EQ(receive(message), -1) << "the game start's read posts no message";
}

// Bytes beyond the image are written as zeros, not left as they were; the sentinel fill makes the
// difference visible.
TEST_F(CartDma, ReadsPastTheRomEndFillZeros) {
    const std::vector<uint8_t> rom = byte_pattern(0x2000);
    fill(kTarget, 0x40, kSentinel);
    testing::internal::CaptureStderr();
    // ROM offset 0x1FF0 plus 0x20 ends at 0x2010, so 0x10 bytes come from the image and 0x10 are
    // zeros.
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), kiln::kPiRomBase + 0x1FF0, 0x20, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<uint8_t> expected(rom.end() - 0x10, rom.end());
    expected.resize(0x20, 0);
    EXPECT_EQ(read_bytes(rdram_, kTarget, 0x20), expected);
    EXPECT_EQ(kiln::read8(rdram_, kTarget + 0x20), kSentinel);
    EXPECT_NE(err.find("past the end of the ROM image"), std::string::npos);

    fill(kTarget, 0x40, kSentinel);
    // Here the whole range starts beyond the image. The copy must test the offset before
    // subtracting it from the image size, or the unsigned difference would wrap to a huge count.
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), 0xFFFFFFF0u, 0x10, 0);
    EXPECT_EQ(read_bytes(rdram_, kTarget, 0x10), std::vector<uint8_t>(0x10, 0)) << "far past the end";
}

// The room left in RDRAM bounds every copy. An address outside the window has room 0, whether it
// lies above it (0xA0000000) or below it (0x1000).
TEST_F(CartDma, TransfersStayInsideTheRdramWindow) {
    // The last four accessible bytes, so any longer transfer from here has to be cut to 4.
    const uint32_t last_word = kiln::kKseg0Base + kiln::kRdramCommittedSize - 4;
    EXPECT_EQ(kiln::rdram_room(n64(last_word)), 4u);
    EXPECT_EQ(kiln::rdram_room(n64(0xA0000000u)), 0u);
    EXPECT_EQ(kiln::rdram_room(0x00001000), 0u);
    testing::internal::CaptureStderr();
    // The reservation past the window has no access: a byte written there would fault.
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(last_word), kiln::kPiRomBase, 0x100, 0);
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(0xA0000000u), kiln::kPiRomBase, 0x100, 0);
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), 0x00001000, kiln::kPiRomBase, 0x100, 0);
    // The largest 32-bit size is cut to the same 4 bytes, and the start of the ROM is written
    // there again.
    kiln::do_rom_read(rdram_, n64(last_word), kiln::kPiRomBase, 0xFFFFFFFFu);
    const std::string err = testing::internal::GetCapturedStderr();
    // The first four bytes of the pattern.
    EXPECT_EQ(read_bytes(rdram_, last_word, 4), std::vector<uint8_t>({3, 10, 17, 24}));
    EXPECT_NE(err.find("past the end of RDRAM"), std::string::npos);
    uint32_t message = 1;
    EXPECT_EQ(receive(message), 0) << "a cut transfer still completes";
}

// Addresses below the save region match no device: do_dma prints one line and returns before the
// enqueue, so a game waiting on that queue would get no completion.
TEST_F(CartDma, UnmappedAddressesWarnAndPostNothing) {
    fill(kTarget, 8, kSentinel);
    testing::internal::CaptureStderr();
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), 0x05000000u, 8, 0);
    // One byte below 0x08000000, where the save region begins.
    kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), 0x07FFFFFFu, 8, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] PI DMA read from unknown region, phys address 0x05000000\n"
              "[WARN] PI DMA write to unknown region, phys address 0x07FFFFFF\n");
    EXPECT_EQ(read_bytes(rdram_, kTarget, 8), std::vector<uint8_t>(8, kSentinel));
    uint32_t message = 0;
    EXPECT_EQ(receive(message), -1);
}

// Caught by hand because the text is checked as well as the type. The throw comes before anything
// is copied or posted.
TEST_F(CartDma, RomWritesThrow) {
    try {
        kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), 0x10000000u, 4, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ROM DMA write unimplemented");
    }
    EXPECT_EQ(kiln::get_rom().size(), 0x2000u) << "the image is left alone";
}

// Touching save memory when the game's save type has no SRAM reports an error and exits with
// status 1, for reads and writes alike.
TEST_F(CartDma, SaveMemoryWithoutSramStopsTheProgram) {
    const kiln::testing::ScratchFolder folder("kiln_cart_dma");
    struct Case {
        uint32_t save_type;
        uint32_t direction;
    };
    for (const Case c : {Case{2, 0}, Case{2, 1}, Case{1, 0}, Case{4, 1}, Case{0, 0}}) {
        SCOPED_TRACE("save type " + std::to_string(c.save_type) + ", direction " + std::to_string(c.direction));
        // The exit would take the test program down with it, so the case runs in a child and is
        // judged by its exit code and stderr.
        const auto result = run_in_child([&] {
            kiln::set_app_folder(std::filesystem::path(folder.path()));
            kiln::GameEntry entry{};
            entry.display_name = "DMA test";
            entry.game_id = "dma.test";
            entry.save_type = c.save_type;
            kiln::register_game(entry);
            kiln::set_current_game_id("dma.test");
            // Comes after the game is registered and made current, so that its save type is the
            // one in force when do_dma asks whether SRAM is allowed.
            kiln::init_saves(rdram_);
            kiln::do_dma(rdram_, static_cast<int32_t>(kQueue), n64(kTarget), 0x08000000u, 4, c.direction);
        });
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find("Attempted to use SRAM saving with other save type\n"), std::string::npos);
        EXPECT_NE(result.err.find("Exiting with exit status '1'. Function do_dma"), std::string::npos);
    }
}

// Moving a vector hands over its buffer, so the view must show the address taken before the move.
// The view stays valid only while the image is not replaced.
TEST(RomImage, SetReplacesTheImageAndGetViewsIt) {
    std::vector<uint8_t> rom = {1, 2, 3, 4, 5};
    const uint8_t* data = rom.data();
    kiln::set_rom_contents(std::move(rom));
    const auto view = kiln::get_rom();
    EXPECT_EQ(view.data(), data) << "moved in, not copied";
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()), std::vector<uint8_t>({1, 2, 3, 4, 5}));
}

}  // namespace
