// RDRAM to target and back: byte order, the round trip of whole images, comparing uploads.
#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// The byte of N64 address a sits at rdram[a ^ 3]. Six bytes from address 3 therefore come from
// index 0, then 7, 6, 5, 4 in the second word, then 11 in the third, so both ends of the read fall
// inside a word.
TEST(RDRAMByteOrder, EveryBytePlacedByItsAddress) {
    // RDRAM words are native-endian: the N64 bytes 0x10 0x11 0x12 0x13 of address 0 lie reversed.
    uint8_t rdram[12] = {0x13, 0x12, 0x11, 0x10, 0x17, 0x16, 0x15, 0x14, 0x1B, 0x1A, 0x19, 0x18};
    uint8_t n64[6];
    rdramToN64(rdram, 3, 6, n64);  // starts and ends inside a word
    const uint8_t expected[6] = {0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    EXPECT_EQ(std::memcmp(n64, expected, 6), 0);

    const uint8_t written[2] = {0xA1, 0xA2};
    n64ToRDRAM(written, 2, rdram, 1);  // two bytes: the word's other two stay
    EXPECT_EQ(rdram[3], 0x10);
    EXPECT_EQ(rdram[2], 0xA1);
    EXPECT_EQ(rdram[1], 0xA2);
    EXPECT_EQ(rdram[0], 0x13);
}

class RDRAMSync : public testing::LumoWorkerTest {
protected:
};

// A request for 33 columns is served with 64, and a change still in use is not handed out again,
// so the second request gets the next id. After the reset the first object must come back for 40
// by 20, although only 10 rows were asked of it before.
TEST_F(RDRAMSync, ChangePoolRoundsSizesAndReusesFreeChanges) {
    FramebufferChangePool pool;
    FramebufferChange* first = pool.use(device.get(), false, 33, 10, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 64u);
    FramebufferChange* second = pool.use(device.get(), false, 33, 10, false);
    EXPECT_EQ(second->id, first->id + 1);
    pool.reset();
    EXPECT_EQ(pool.use(device.get(), false, 40, 20, false), first);
}

TEST_F(RDRAMSync, ImagesSurviveRDRAMToTargetToRDRAM) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint32_t width;
        uint32_t height;
    };
    // At two bytes a pixel, 37 by 21 makes 1554 bytes, two past the last whole word, so the final
    // word also holds bytes that are not the image's.
    const Case cases[] = {
        {"RGBA16, odd width, no dither", 2, 37, 21},
        {"RGBA32, odd width", 3, 13, 9},
        {"RGBA16, 320 wide", 2, 320, 8},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        std::vector<uint8_t> rdram(0x40000);
        // All of RDRAM is random, not just the image, so a stray write outside the image shows in
        // the final comparison. The fixed seed makes a failure repeatable.
        for (uint8_t& byte : rdram) byte = static_cast<uint8_t>(random());
        const std::vector<uint8_t> original = rdram;
        FramebufferManager manager;
        const uint32_t address = 0x1000;
        Framebuffer& fb = manager.get(address, c.siz, c.width, c.height);
        fb.fmt = 0;
        fb.ditherCounts[3] = 1;  // written back without dither
        RenderTarget target(address, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
        target.resize(worker.get(), c.width, c.height);
        {
            // The read-back is filled by commands recorded in this scope, so copyReadbackToRAM has
            // to come after it closes.
            RenderWorkerExecution execution(worker.get());
            FramebufferChange* change = manager.changePool.use(device.get(), false, c.width, c.height, false);
            ASSERT_NE(change, nullptr);
            // With true as the sixth argument the count covers the whole image, 777 pixels for 37
            // by 21; the comparing test below passes false.
            EXPECT_EQ(fb.uploadChanges(worker.get(), change, rdram.data(), c.height, 0, true, library.get()),
                      c.width * c.height);
            target.clearColor(worker.get());
            target.copyFromChanges(worker.get(), change, c.width, c.height, 0, library.get());
            fb.copyTargetToReadback(worker.get(), &target, c.width, 0, c.height, 0, 1, library.get());
        }
        // The image's own bytes (by N64 address) are wiped; the read-back must restore them and only them.
        const std::vector<uint8_t> zeros(fb.widthToBytes(c.width) * c.height, 0);
        n64ToRDRAM(zeros.data(), uint32_t(zeros.size()), rdram.data(), address);
        fb.copyReadbackToRAM(rdram.data(), c.width, 0, c.height);
        const auto mismatch = std::mismatch(rdram.begin(), rdram.end(), original.begin());
        // Dereferencing the iterators in the message is valid because the streamed part is
        // evaluated on failure only; on success mismatch.first is the end.
        EXPECT_TRUE(mismatch.first == rdram.end())
            << c.name << ": byte " << std::hex << (mismatch.first - rdram.begin()) << " is " << int(*mismatch.first)
            << ", was " << int(*mismatch.second);
    }
}

// The first upload gives the framebuffer a red baseline and the second is compared with it. As the
// target is cleared to black, an unchanged pixel drawn by mistake would show red, and a missed
// change would stay black.
TEST_F(RDRAMSync, ComparingUploadDrawsOnlyChangedPixels) {
    const uint32_t width = 19, height = 7, address = 0x2000;
    std::vector<uint8_t> rdram(0x10000);
    // Every pixel pure red (0xF801) in RDRAM byte order.
    for (uint32_t i = 0; i < width * height; i++) {
        const uint8_t bytes[2] = {0xF8, 0x01};
        n64ToRDRAM(bytes, 2, rdram.data(), address + 2 * i);
    }
    FramebufferManager manager;
    Framebuffer& fb = manager.get(address, 2, width, height);
    fb.fmt = 0;
    RenderTarget target(address, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    target.resize(worker.get(), width, height);
    {
        RenderWorkerExecution execution(worker.get());
        FramebufferChange* change = manager.changePool.use(device.get(), false, width, height, false);
        fb.uploadChanges(worker.get(), change, rdram.data(), height, 0, true, library.get());
    }
    // The CPU turns three pixels blue; the target meanwhile holds black everywhere.
    const uint32_t changedPixels[] = {0, 20, 132};
    // With 19 pixels a row, 0 is the first pixel, 20 is row 1 column 1, and 132 = 19 * 7 - 1 is
    // the last.
    for (uint32_t pixel : changedPixels) {
        const uint8_t blue[2] = {0x00, 0x3F};
        n64ToRDRAM(blue, 2, rdram.data(), address + 2 * pixel);
    }
    uint32_t counted = 0;
    {
        RenderWorkerExecution execution(worker.get());
        FramebufferChange* change = manager.changePool.use(device.get(), false, width, height, false);
        counted = fb.uploadChanges(worker.get(), change, rdram.data(), height, 0, false, library.get());
        target.clearColor(worker.get());
        target.copyFromChanges(worker.get(), change, width, height, 0, library.get());
    }
    EXPECT_EQ(counted, 3u);
    const std::vector<uint32_t> texels =
        testing::asVector<uint32_t>(readBackBytes(target.texture.get(), width, height, 4));
    for (uint32_t i = 0; i < width * height; i++) {
        const bool changed = i == 0 || i == 20 || i == 132;
        // Red is the lowest byte of a texel and alpha the highest, so 0xFFFF0000 is opaque blue
        // and 0xFF000000 opaque black.
        EXPECT_EQ(texels[i], changed ? 0xFFFF0000u : 0xFF000000u) << "pixel " << i;
    }
}

// The image takes 320 * 240 * 2 = 153600 bytes, a quarter of which is 38400. The count starts one
// row (640 bytes) short of that, and the call must then queue no operation and list the address as
// discarded.
TEST_F(RDRAMSync, QuarterRewrittenImagesAreDiscardedWithTheLimit) {
    std::vector<uint8_t> rdram(0x100000);
    FramebufferManager manager;
    Framebuffer& fb = manager.get(0x1000, 2, 320, 240);
    fb.fmt = 0;
    fb.ramBytes = 153600;
    fb.uploadedBytes = 38400 - 640;  // one more full row of changes reaches a quarter
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discarded;
    {
        RenderWorkerExecution execution(worker.get());
        manager.uploadRAMChanges(worker.get(), {&fb}, manager.changePool, rdram.data(), rdram.size(), true, operations,
                                 discarded, library.get());
    }
    EXPECT_TRUE(operations.empty());
    EXPECT_EQ(discarded, std::vector<uint32_t>{0x1000});
}

}  // namespace
}  // namespace Lumo
