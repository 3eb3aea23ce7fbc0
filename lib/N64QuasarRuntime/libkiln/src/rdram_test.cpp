/*
 * Pins down how console memory is laid out in the host's buffer and how the accessors hide that
 * layout. Words are kept in host byte order, so narrower accesses must land at adjusted offsets to
 * look big-endian to the game. The tests write at one width and read at another, so a wrong offset
 * cannot cancel itself out.
 */
#include "kiln/rdram.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "kiln/testing/rdram.hpp"

namespace {

using kiln::testing::TestRdram;

// Bypasses the accessors to show the raw host word; memcpy avoids alignment and aliasing trouble.
uint32_t host_word(const uint8_t* rdram, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, rdram + offset, 4);
    return v;
}

// A byte's host offset is its address xor 3 and a halfword's is xor 2: the byte 0xAA at 0x300 sits
// at host offset 0x303, and 0xDD at 0x303 sits at 0x300.
TEST(Rdram, ByteAndHalfwordLieAtTheirXorOffsetsInsideTheHostWord) {
    TestRdram rdram;
    kiln::write32(rdram, 0x80000300, 0xAABBCCDD);
    EXPECT_EQ(host_word(rdram, 0x300), 0xAABBCCDDu);

    struct Case {
        uint32_t addr;
        uint8_t byte;
    };
    for (const Case& c :
         {Case{0x80000300, 0xAA}, Case{0x80000301, 0xBB}, Case{0x80000302, 0xCC}, Case{0x80000303, 0xDD}}) {
        EXPECT_EQ(kiln::read8(rdram, c.addr), c.byte) << std::hex << c.addr;
    }
    // 0x80000303 is the lowest byte of the host word; 0x80000302 its low half.
    EXPECT_EQ(rdram.get()[0x300], 0xDD);
    EXPECT_EQ(kiln::read16(rdram, 0x80000302), 0xCCDD);
    EXPECT_EQ(kiln::read16(rdram, 0x80000300), 0xAABB);
    // The signed reads must widen with the sign: 0xAABB is -21829, and 0xDD below is -35.
    EXPECT_EQ(kiln::reads16(rdram, 0x80000300), static_cast<int16_t>(0xAABB));
    EXPECT_EQ(kiln::reads8(rdram, 0x80000303), static_cast<int8_t>(0xDD));
}

TEST(Rdram, NarrowWritesBuildTheBigEndianWord) {
    TestRdram rdram;
    kiln::write8(rdram, 0x80000400, 0x12);
    kiln::write8(rdram, 0x80000401, 0x34);
    kiln::write16(rdram, 0x80000402, 0x5678);
    EXPECT_EQ(kiln::read32(rdram, 0x80000400), 0x12345678u);
}

TEST(Rdram, SixtyFourBitValuesAreTwoWordsHighFirst) {
    TestRdram rdram;
    kiln::write64(rdram, 0x80000308, 0x1122334455667788ull);
    EXPECT_EQ(kiln::read32(rdram, 0x80000308), 0x11223344u);
    EXPECT_EQ(kiln::read32(rdram, 0x8000030C), 0x55667788u);
    EXPECT_EQ(kiln::read8(rdram, 0x80000308), 0x11);
    EXPECT_EQ(kiln::read64(rdram, 0x80000308), 0x1122334455667788ull);

    kiln::writef64(rdram, 0x80000310, 1.0);  // 0x3FF00000'00000000
    EXPECT_EQ(kiln::read32(rdram, 0x80000310), 0x3FF00000u);
    EXPECT_EQ(kiln::read32(rdram, 0x80000314), 0u);
    EXPECT_EQ(kiln::readf64(rdram, 0x80000310), 1.0);
}

TEST(Rdram, SignExtendedRegisterAddressesReachTheSameMemory) {
    TestRdram rdram;
    kiln::write32(rdram, 0xFFFFFFFF80110000ull, 0xCAFEF00D);
    EXPECT_EQ(kiln::read32(rdram, 0x80110000), 0xCAFEF00Du);
    EXPECT_EQ(kiln::read8(rdram, 0xFFFFFFFF80110003ull), 0x0D);
}

TEST(Rdram, BlobCopiesKeepByteOrderAtUnalignedAddresses) {
    TestRdram rdram;
    const char text[] = "Harrowmark";
    // The size counts the terminating zero, 11 bytes in all, which EXPECT_STREQ needs when the
    // text is copied back.
    kiln::copy_to_rdram(rdram, 0x80000501, text, sizeof(text));
    EXPECT_EQ(kiln::read8(rdram, 0x80000501), 'H');
    EXPECT_EQ(kiln::read32(rdram, 0x80000504), 0x726F776Du);  // "rowm"
    char back[sizeof(text)];
    kiln::copy_from_rdram(rdram, 0x80000501, back, sizeof(back));
    EXPECT_STREQ(back, text);
}

TEST(Rdram, FloatsTravelAsTheirBitPatterns) {
    TestRdram rdram;
    kiln::writef32(rdram, 0x80000600, -2.5f);
    EXPECT_EQ(kiln::read32(rdram, 0x80000600), 0xC0200000u);
    EXPECT_EQ(kiln::readf32(rdram, 0x80000600), -2.5f);
}

// The end is exclusive, so a range may finish exactly on it: 0x807FFFF8 plus 8 is 0x80800000 and
// fits, while one byte further does not. 0xFFFFFFFC plus 4 wraps to 0 in 32 bits, so comparing a
// plain sum with the end would wrongly accept it.
TEST(Rdram, RangesInsideTheWindowAreThoseThatEndByItsEnd) {
    struct Case {
        uint32_t addr;
        uint32_t bytes;
        uint32_t end;
        bool inside;
    };
    constexpr uint32_t kWhole = kiln::kKseg0Base + kiln::kRdramCommittedSize;
    for (const Case& c : {
             Case{0x80000000, 4, kWhole, true},
             Case{kWhole - 4, 4, kWhole, true},
             Case{kWhole - 3, 4, kWhole, false},
             Case{kWhole, 0, kWhole, true},
             Case{kWhole, 1, kWhole, false},
             Case{0x00000000, 1, kWhole, false},  // a null pointer wraps round below KSEG0
             Case{0x7FFFFFFF, 1, kWhole, false},
             Case{0xFFFFFFFC, 4, kWhole, false},
             Case{0x807FFFF8, 8, 0x80800000, true},
             Case{0x807FFFF9, 8, 0x80800000, false},
         }) {
        EXPECT_EQ(kiln::in_rdram(c.addr, c.bytes, c.end), c.inside) << std::hex << c.addr << " + " << c.bytes;
    }
    static_assert(kiln::in_rdram(0x80001000, 16));
}

}  // namespace
