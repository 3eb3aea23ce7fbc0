/*
 * Plants ROM and RDRAM words, runs the debugger routines through a simulated machine, and checks
 * memory or the returned value. The mailbox is only cartridge bytes to the code under test, so a
 * test plays the host by putting words at mailbox addresses first, then calling load, then calling
 * the routine. RDRAM is planted straight into the world's memory and needs no load. A routine's
 * arguments are passed in register order, and call gives back its v0.
 */
#include "debugger/debug_stub.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "debugger/debug_bus.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

// The last mailbox word, kAcknowledge at 0xB1FFFFFC, falls at ROM offset 0x1FFFFFC, so 32 MB is
// the smallest image that holds the whole mailbox.
constexpr uint32_t kRomBytes = 0x2000000;  // cartridge domain 1 up to the mailbox

// A cartridge whose mailbox holds what the test plants, big-endian as the host would write it.
struct DebugWorld : GameWorld {
    DebugWorld() : rom(kRomBytes, 0) {}
    // The ROM contents live outside the world object, so they are emptied here; otherwise the next
    // test would read this one's mailbox.
    ~DebugWorld() { kiln::set_rom_contents({}); }
    void put(uint32_t cart_address, uint32_t word) {
        // Strips the segment bits, then the domain's base: 0xB0001000 becomes 0x10001000, then
        // offset 0x1000. An address outside the 32 MB from 0xB0000000 would index past the vector.
        const uint32_t at = (cart_address & 0x1FFFFFFF) - 0x10000000;
        for (uint32_t i = 0; i < 4; ++i) rom[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
    // Hands over a copy, so a later put stays unseen until load runs again.
    void load() { kiln::set_rom_contents(std::vector<uint8_t>(rom)); }
    std::vector<uint8_t> rom;
};

TEST(DebugBus, OnlyRdramIsWritableAndTheCartridgeReadsTheRom) {
    DebugWorld w;
    w.put(0xB0001000, 0x11223344);
    w.load();
    struct Row {
        const char* name;
        uint32_t address;
        uint32_t expected;
    };
    kiln::write32(w.rdram, 0x80001230, 0xCAFEF00D);
    const Row rows[] = {
        {"cached RDRAM", 0x80001230, 0xCAFEF00D},
        {"uncached RDRAM", 0xA0001230, 0xCAFEF00D},
        {"cartridge domain 1", 0xB0001000, 0x11223344},
        {"past the ROM's end", 0xB1FFFFF0 + 0x10000, 0},
        {"PI status register", 0xA4600010, 0},
        {"past console RDRAM", 0x80800000, 0},
        {"user segment", 0x00001230, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(debug_bus::read32(w.rdram, row.address), row.expected) << row.name;
    debug_bus::write32(w.rdram, 0xA0001230, 0x01020304);
    EXPECT_EQ(w.u32(0x80001230), 0x01020304u);
    debug_bus::write32(w.rdram, 0xB0001000, 0);
    EXPECT_EQ(debug_bus::read32(w.rdram, 0xB0001000), 0x11223344u) << "a cartridge write is lost";
    EXPECT_EQ(debug_bus::read8(w.rdram, 0xB0001001), 0x22u);
}

TEST(DebugStub, StringSizesCountTheTerminator) {
    DebugWorld w;
    kiln::testing::plant_string(w.rdram, 0x80300000, "");
    kiln::testing::plant_string(w.rdram, 0x80300010, "abc");
    EXPECT_EQ(w.call(debug_string_size, {0x80300000}), 1u);
    EXPECT_EQ(w.call(debug_string_size, {0x80300010}), 4u);
}

// Offsets count from the most significant byte: offset 2 of 0x11223344 is 0x33. The last write
// goes through the uncached address 0xA0300003 and must land in the same word as the cached one.
TEST(DebugStub, ByteAccessesTakeTheBigEndianByteOfTheWord) {
    DebugWorld w;
    kiln::write32(w.rdram, 0x80300000, 0x11223344);
    EXPECT_EQ(w.call(debug_io_read_byte, {0x80300002}), 0x33u);
    w.call(debug_store_byte, {0x80300001, 0xAB});
    EXPECT_EQ(w.u32(0x80300000), 0x11AB3344u);
    w.call(debug_io_write_byte, {0xA0300003, 0xCD});
    EXPECT_EQ(w.u32(0x80300000), 0x11AB33CDu);
}

TEST(DebugStub, ATransferSpanningTwoRegionsIsSplitAtTheFirstRegionsEnd) {
    DebugWorld w;
    // Region 0 up to 0x801FFFFF may be written; region 1 may only be read.
    kiln::testing::plant_words(w.rdram, kDebugMemoryMap, {0x801FFFFF, 3, 0x803FFFFF, 1, 0xFFFFFFFF, 0});
    // Twelve bytes from 0x801FFFFA would end at 0x80200005. Region 0 ends at 0x801FFFFF, so A1 to
    // A6 are stored and A7 to AC fall in region 1, whose flags lack the 2 that region 0 has. The
    // start lies inside a word, so 01 02 before it must survive.
    w.put(mailbox::kAddress, 0x801FFFFA);
    w.put(mailbox::kLength, 12);
    w.put(mailbox::kData, 0xA1A2A3A4);
    w.put(mailbox::kData + 4, 0xA5A6A7A8);
    w.put(mailbox::kData + 8, 0xA9AAABAC);
    w.load();
    kiln::write32(w.rdram, 0x801FFFF8, 0x01020304);
    kiln::write32(w.rdram, 0x801FFFFC, 0x05060708);
    kiln::write32(w.rdram, 0x80200000, 0x090A0B0C);
    w.call(debug_memory_transfer, {2});
    EXPECT_EQ(kiln::testing::read_words(w.rdram, 0x801FFFF8, 3),
              (std::vector<uint32_t>{0x0102A1A2, 0xA3A4A5A6, 0x090A0B0C}))
        << "six bytes up to the region's end; the read-only region is skipped";
}

TEST(DebugStub, InitSizesTheRdramRegionsAndInstallsTheVectors) {
    struct Row {
        const char* name;
        uint32_t memory;
        bool sized;
    };
    const Row rows[] = {
        {"8 MB", 0x800000, true},         {"4 MB - 1", 0x3FFFFF, false},         {"32 MB", 0x2000000, true},
        {"past 32 MB", 0x2020000, false}, {"not whole 128 KB", 0x810000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DebugWorld w;
        w.load();
        kiln::write32(w.rdram, 0x80000318, row.memory);
        // Entries are eight bytes, so the checks at +8 and +24 read the highest addresses of
        // entries 1 and 3. With 8 MB they become 0x807FFFFF and 0xA07FFFFF; a refused size leaves
        // the planted 2 and 4.
        kiln::testing::plant_words(w.rdram, kDebugMemoryMap, {1, 0, 2, 0, 3, 0, 4, 0});
        // Five words are swapped at the exception vector. The displaced ones go directly behind
        // the stub's five, at 0x80078CE0 + 20 = 0x80078CF4, so the last one, 0x104, is expected 16
        // bytes further on.
        for (uint32_t i = 0; i < 5; ++i) {
            kiln::write32(w.rdram, 0x80000180 + 4 * i, 0x100 + i);
            kiln::write32(w.rdram, 0x80078CE0 + 4 * i, 0x200 + i);
        }
        w.call(debug_init);
        EXPECT_EQ(w.u32(kDebugMemoryMap + 8), row.sized ? 0x80000000 + row.memory - 1 : 2u);
        EXPECT_EQ(w.u32(kDebugMemoryMap + 24), row.sized ? 0xA0000000 + row.memory - 1 : 4u);
        EXPECT_EQ(w.u32(0x80000180), 0x200u) << "the stub's word";
        EXPECT_EQ(w.u32(0x80078CF4 + 16), 0x104u) << "the displaced vector word";
        EXPECT_EQ(w.u32(kDebugMaskWord), 0xFFFFF7FEu);
        EXPECT_EQ(kiln::read8(w.rdram, kDebugFlagA), 255u);
        EXPECT_EQ(kiln::read8(w.rdram, kDebugFlagB), 1u);
    }
}

TEST(DebugStub, AHostCallReturnsTheAnswerOnceTheRequestReadsZero) {
    DebugWorld w;
    // Only the answer is planted. The request word stays 0 in the zero-filled ROM, which ends the
    // wait on its first read.
    w.put(mailbox::kAnswer, 0x600DF00D);
    w.load();
    EXPECT_EQ(w.call(debug_host_call, {5, 1, 2, 3}), 0x600DF00Du);
    EXPECT_EQ(w.call(debug_int_disable), 0u) << "the status read stands as 0";
}

}  // namespace
}  // namespace game
