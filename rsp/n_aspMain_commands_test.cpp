// Buffer, volume and mixing commands of the audio microcode, on DMEM prepared through RDRAM loads.
#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "rsp/testing/audio_world.hpp"

namespace rsp {
namespace {

using testing::AudioWorld;
using testing::CommandList;
using testing::dmem16;
using testing::dmem8;

constexpr uint32_t kSource = 0x80340000;  // RDRAM the lists load from
constexpr uint32_t kDest = 0x80350000;    // RDRAM the lists save to

// Fills RDRAM at kSource with bytes 1, 2, 3, ... so that copies show where each byte came from.
void plant_counting_bytes(AudioWorld& world, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) kiln::write8(world.rdram, kSource + i, static_cast<uint8_t>(i + 1));
}

TEST(AspMainCommands, ClearAndMoveWorkInWholeBlocksOf16Bytes) {
    struct Case {
        const char* name;
        CommandList list;
        uint32_t first_zero, end_zero;  // DMEM range expected cleared; the rest keeps its counting bytes
    };
    const Case cases[] = {
        {"clear of 0 bytes clears 16", CommandList{}.clear(0x10, 0), 0x500, 0x510},
        {"clear of 17 bytes clears 32", CommandList{}.clear(0x10, 17), 0x500, 0x520},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        plant_counting_bytes(world, 0x60);
        CommandList list;
        list.load(0, 0x60, kSource);
        list.words.insert(list.words.end(), c.list.words.begin(), c.list.words.end());
        ASSERT_TRUE(world.run(list)) << c.name;
        for (uint32_t a = 0x4F0; a < 0x550; ++a) {
            const uint8_t expected = (a >= c.first_zero && a < c.end_zero) ? 0 : static_cast<uint8_t>(a - 0x4F0 + 1);
            ASSERT_EQ(dmem8(a), expected) << c.name << " at " << std::hex << a;
        }
    }
}

TEST(AspMainCommands, MoveCopiesForwardBlockByBlock) {
    struct Case {
        const char* name;
        uint32_t from, to, count;
        // Block b of the 0x60 bytes at 0x4F0 afterwards holds the original block source_block[b].
        int source_block[6];
    };
    const Case cases[] = {
        {"count 0 copies one block", 0x00, 0x40, 0, {0, 1, 2, 3, 0, 5}},
        // Overlapping: block 0 to 1, then the new block 1 to 2, then the new block 2 to 3.
        {"overlapping forward move repeats the first block", 0x00, 0x10, 48, {0, 0, 0, 0, 4, 5}},
        {"count rounded up to a whole block", 0x30, 0x00, 17, {3, 4, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        plant_counting_bytes(world, 0x60);
        ASSERT_TRUE(world.run(CommandList{}.load(0, 0x60, kSource).move(c.from, c.to, c.count))) << c.name;
        for (uint32_t b = 0; b < 6; ++b)
            for (uint32_t i = 0; i < 16; ++i)
                ASSERT_EQ(dmem8(0x4F0 + 16 * b + i), static_cast<uint8_t>(16 * c.source_block[b] + i + 1))
                    << c.name << " block " << b;
    }
}

TEST(AspMainCommands, LoadAndSaveMoveExactlyTheirBytesFromTheAlignedAddress) {
    AudioWorld world;
    plant_counting_bytes(world, 0x20);
    for (uint32_t i = 0; i < 0x20; i += 4) kiln::write32(world.rdram, kDest + i, 0xEEEEEEEE);
    // The load's address has low bits 5: the three bytes come from 5 bytes lower (1, 2, 3). The second
    // load and the first save move nothing at all.
    ASSERT_TRUE(world.run(CommandList{}
                              .load(0x21, 3, kSource + 5)
                              .load(0x40, 0, kSource)
                              .save(0x40, 0, kDest)
                              .save(0x21, 3, kDest + 0x13)));
    EXPECT_EQ(dmem8(0x511), 1);
    EXPECT_EQ(dmem8(0x513), 3);
    EXPECT_EQ(dmem8(0x514), 0);
    EXPECT_EQ(dmem8(0x530), 0);  // from the microcode data, not from the source
    EXPECT_EQ(kiln::read8(world.rdram, kDest + 0x0F), 0xEE);
    EXPECT_EQ(kiln::read8(world.rdram, kDest + 0x10), 1);
    EXPECT_EQ(kiln::read8(world.rdram, kDest + 0x12), 3);
    EXPECT_EQ(kiln::read8(world.rdram, kDest + 0x13), 0xEE);
    EXPECT_EQ(kiln::read32(world.rdram, kDest), 0xEEEEEEEEu);
}

TEST(AspMainCommands, SetVolumeFillsTheFieldsItsFlagsName) {
    constexpr uint32_t kWord = 0x11223344;
    struct Case {
        const char* name;
        CommandList list;
        uint16_t expected[9];  // halfwords at 0xFE0..0xFF0
    };
    // Fields: left target, left rate (2), right target, right rate (2), dry, wet, left start. The task
    // record's data pointer and size share the area; a run starts with 0 in every field but those.
    const Case cases[] = {
        {"flags 0: left target and rate",
         CommandList{}.set_volume(0x00, 0x0AAA, kWord),
         {0x0AAA, 0x1122, 0x3344, 0, 0, 0, 0, 0, 0x8031}},
        {"flag 0 is not examined",
         CommandList{}.set_volume(0x01, 0x0AAA, kWord),
         {0x0AAA, 0x1122, 0x3344, 0, 0, 0, 0, 0, 0x8031}},
        {"flags 4: right target and the whole right rate",
         CommandList{}.set_volume(0x04, 0x0BBB, kWord),
         {0, 0, 0, 0x0BBB, 0x1122, 0x3344, 0, 0, 0x8031}},
        {"flags 6: dry gain high, wet gain low, left start",
         CommandList{}.set_volume(0x06, 0x0CCC, kWord),
         {0, 0, 0, 0, 0, 0, 0x1122, 0x3344, 0x0CCC}},
        // Opcode 14 is pointed at the right-rate entry: it replaces only the fraction.
        {"right-rate entry replaces the fraction only",
         CommandList{}.set_volume(0x04, 0x0BBB, kWord).raw(0x0E000000, 0x5566AA77),
         {0, 0, 0, 0x0BBB, 0x1122, 0xAA77, 0, 0, 0x8031}},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        world.set_handler(14, 0x12B0);
        ASSERT_TRUE(world.run(c.list)) << c.name;
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(dmem16(0xFE0 + 2 * i), c.expected[i]) << c.name << " field " << i;
    }
}

TEST(AspMainCommands, SetLoopStoresTheAddressOverTheTableSlotsOf7And8) {
    AudioWorld world;
    ASSERT_TRUE(world.run(CommandList{}.set_loop(0xFF123456)));
    EXPECT_EQ(dmem16(0x00E), 0x0012);
    EXPECT_EQ(dmem16(0x010), 0x3456);
}

// Mix of one sample value into another with gain g and K = 0x7FFF:
// (2 x out x 32767 + 0x8000 + 2 x in x g) >> 16, saturated.
TEST(AspMainCommands, MixRescalesAddsAndSaturates) {
    struct Case {
        const char* name;
        int16_t out, in, gain, expected;
    };
    const Case cases[] = {
        // (2 x 32767 x 32767 + 32768) >> 16 = 2147385346 >> 16 = 32766.
        {"gain 0 rescales with rounding", 32767, 1000, 0, 32766},
        {"gain 0 keeps small values", 1000, 1000, 0, 1000},
        {"gain 0 rounds -1 to -1", -1, 5000, 0, -1},
        // 1000 x 32767/32768 + 2000 x 16384/32768 = 999.97 + 1000 -> 1999 (floor of 1999.97 + 0.5 = 2000).
        {"half gain adds half", 1000, 2000, 16384, 2000},
        {"positive overflow saturates", 30000, 30000, 0x7FFF, 32767},
        {"negative overflow saturates", -30000, -30000, 0x7FFF, -32768},
        // 2 x -32768 x 32767 + 32768 + 2 x 2^30 = 98304, and 98304 >> 16 = 1: the product 2^31 must not wrap.
        {"the largest product does not wrap", -32768, -32768, -32768, 1},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        // 184 samples of out at offset 0x170 and of in at offset 0x2E0, loaded from RDRAM.
        for (uint32_t j = 0; j < 184; ++j) {
            world.set_sample(kSource + 2 * j, c.out);
            world.set_sample(kSource + 0x170 + 2 * j, c.in);
        }
        ASSERT_TRUE(world.run(CommandList{}
                                  .load(0x170, 0x170, kSource)
                                  .load(0x2E0, 0x170, kSource + 0x170)
                                  .mix(c.gain, 0x2E0, 0x170)
                                  .save(0x170, 0x170, kDest)));
        EXPECT_EQ(world.sample(kDest), c.expected) << c.name;
        EXPECT_EQ(world.sample(kDest + 0x16E), c.expected) << c.name;
    }
}

TEST(AspMainCommands, MixOfOverlappingBuffersLoadsEachBlockBeforeStoringThePrevious) {
    AudioWorld world;
    // Output block b is input block b + 1. With gain 0x7FFF and the old sum scaled by K = 0x7FFF, each
    // output roughly doubles; block b's input is read before block b - 1's result lands there, so every
    // block adds the original value 100: (2 x 100 x 32767 + 32768 + 2 x 100 x 32767) >> 16 = 200.
    for (uint32_t j = 0; j < 200; ++j) world.set_sample(kSource + 2 * j, 100);
    ASSERT_TRUE(world.run(CommandList{}.load(0, 400, kSource).mix(0x7FFF, 0x10, 0x00).save(0, 400, kDest)));
    for (uint32_t j = 0; j < 184; ++j) ASSERT_EQ(world.sample(kDest + 2 * j), 200) << j;
}

TEST(AspMainCommands, InterleaveWritesExactly736BytesOfLeftRightPairs) {
    AudioWorld world;
    for (uint32_t j = 0; j < 184; ++j) {
        world.set_sample(kSource + 2 * j, static_cast<int16_t>(j));
        world.set_sample(kSource + 0x170 + 2 * j, static_cast<int16_t>(-1 - static_cast<int32_t>(j)));
    }
    kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x7D0, 0xBEEF);  // just past the result
    ASSERT_TRUE(world.run(
        CommandList{}.load(0x4E0, 0x170, kSource).load(0x650, 0x170, kSource + 0x170).raw(0x0D123456, 0x789ABCDE)));
    for (uint32_t j = 0; j < 184; ++j) {
        ASSERT_EQ(static_cast<int16_t>(dmem16(0x4F0 + 4 * j)), static_cast<int16_t>(j)) << j;
        ASSERT_EQ(static_cast<int16_t>(dmem16(0x4F2 + 4 * j)), -1 - static_cast<int32_t>(j)) << j;
    }
    EXPECT_EQ(dmem16(0x7D0), 0xBEEF);
}

TEST(AspMainCommands, AddressesWrapWithinDmem) {
    AudioWorld world;
    plant_counting_bytes(world, 0x20);
    // Offset 0xB08 names DMEM 0xFF8; the 32 bytes run on to 0x017.
    ASSERT_TRUE(world.run(CommandList{}.load(0xB08 & 0xFFF, 0x20, kSource)));
    EXPECT_EQ(dmem8(0xFF8), 1);
    EXPECT_EQ(dmem8(0xFFF), 8);
    EXPECT_EQ(dmem8(0x000), 9);
    EXPECT_EQ(dmem8(0x017), 0x20);
}

}  // namespace
}  // namespace rsp
