/*
 * Checks the script decoder by writing hand-made commands into emulated RDRAM, calling
 * script_decode on them, and reading back the returned length and the operand registers it filled.
 * DecodeWorld holds the memory, the register context and the divisors used for scaling. Two tables
 * drive the length and position cases, and the other tests give short commands in line. Operands
 * persist in memory between decodes, so a test either builds a fresh world per case or shares one
 * to see which registers a command leaves alone.
 */
#include "screens/sequence_decode.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace game {
namespace {

using namespace seq;

constexpr uint32_t kScript = 0x80400000;

// Invented divisors, powers of two where the expected values should come out exact.
constexpr float kK1 = 2.0f, kK2 = 4.0f, kK3 = 8.0f, kK4 = 16.0f, kK5 = 32.0f, kK6 = 64.0f;
constexpr float kK7 = 10.0f, kK8 = 100.0f, kK9 = 256.0f, kK10 = 1000.0f, kK11 = 50.0f;

struct DecodeWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    DecodeWorld() {
        // Eleven different values, so that a component scaled by the wrong divisor gives a wrong
        // number instead of passing by chance.
        const std::pair<uint32_t, float> divisors[] = {{kScalePosX, kK1},   {kScalePosY, kK2},     {kScalePosZ, kK3},
                                                       {kScaleVecX, kK4},   {kScaleVecY, kK5},     {kScaleVecZ, kK6},
                                                       {kScaleScalar, kK7}, {kScaleScalar42, kK8}, {kScaleT, kK9},
                                                       {kScalePair, kK10},  {kScalePlane, kK11}};
        for (auto [at, v] : divisors) kiln::writef32(rdram, at, v);
    }
    void plant(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) kiln::write8(rdram, at + static_cast<uint32_t>(i), bytes[i]);
    }
    // Returns the decoder's length, 0 at the end of a script. The context is reset before the call
    // but memory is not, so operand registers keep their values from one decode to the next.
    uint32_t decode(const std::vector<uint8_t>& bytes, uint16_t type = 0, uint32_t at = kScript) {
        plant(at, bytes);
        ctx.reset();
        return kiln::call_u32(rdram, ctx, script_decode, {at, type});
    }
    uint8_t u8(uint32_t a) const { return kiln::read8(rdram, a); }
    uint16_t u16(uint32_t a) const { return kiln::read16(rdram, a); }
    float f32(uint32_t a) const { return kiln::readf32(rdram, a); }
};

struct LengthCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t type;
    uint32_t length;
};

// Lengths include the opcode byte. In opcodes 3 and 4 the flag byte holds a bit pair per axis with
// that axis's width: 0x39 is 1, 2 and 3 from the low end, so 2 + 1 + 2 + 3 = 8 bytes, and bits 6
// and 7 add two bytes each. In opcode 5 a pair only says present or absent: 0x2E holds 2, 3 and 2,
// yet each component takes two bytes.
TEST(ScriptDecode, EveryOpcodeHasItsLength) {
    const LengthCase cases[] = {
        {"0 ends the script", {0, 7, 7}, 0, 0},
        {"1 wait u16", {1, 0, 5}, 0, 3},
        {"2 one frame", {2}, 0, 1},
        {"3 with F = 0", {3, 0}, 0, 2},
        {"3 with X of 1, Y of 2, Z of 3 bytes", {3, 0x39, 1, 0, 2, 0, 0, 3}, 0, 2 + 1 + 2 + 3},
        {"3 with F = 0xFF", {3, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 0, 2}, 0, 2 + 3 + 3 + 3 + 2 + 2},
        {"4 angle only", {4, 0x40, 0x12, 0x34}, 0, 4},
        {"4 second only", {4, 0x80, 0x12, 0x34}, 0, 4},
        {"5 with F = 0", {5, 0}, 0, 2},
        {"5 with three components", {5, 0x15, 0, 1, 0, 2, 0, 3}, 0, 2 + 6},
        {"5 with pairs 2 and 3 in each slot", {5, 0x2E, 0, 1, 0, 2, 0, 3}, 0, 2 + 6},
        {"6 scalar", {6, 0, 10}, 0, 3},
        {"7 with F = 0", {7, 0}, 0, 2},
        {"7 with bits 0, 2, 4", {7, 0x15, 1, 2, 3}, 0, 5},
        {"7 ignores the odd bits", {7, 0x2A}, 0, 2},
        {"8 byte", {8, 1}, 0, 2},
        {"9 in type 0", {9, 1}, 0, 2},
        {"9 in type 30", {9}, 30, 1},
        {"9 in type 31", {9}, 31, 1},
        {"9 before the type command", {9, 1}, kTypeUnset, 2},
        {"10 in type 29", {10, 1}, 29, 2},
        {"10 in type 30", {10}, 30, 1},
        {"11 in type 32", {11, 1}, 32, 2},
        {"11 in type 31", {11}, 31, 1},
        {"12 byte", {12, 1}, 0, 2},
        {"13 colour", {13, 1, 2, 3}, 0, 4},
        {"14 colour", {14, 1, 2, 3}, 0, 4},
        {"15 colour", {15, 1, 2, 3}, 0, 4},
        {"16 byte", {16, 1}, 0, 2},
        {"17 bare", {17}, 0, 1},
        {"18 bare", {18}, 0, 1},
        {"19 s24", {19, 1, 2, 3}, 0, 4},
        {"20 two s24", {20, 1, 2, 3, 4, 5, 6}, 0, 7},
        {"21 empty text", {21, 0}, 0, 2},
        {"21 text of 3", {21, 'A', 'B', 'C', 0}, 0, 5},
        {"22 two u16", {22, 0, 1, 0, 2}, 0, 5},
        {"23 three u16", {23, 0, 1, 0, 2, 0, 3}, 0, 7},
        {"24 colour, alpha, u16", {24, 1, 2, 3, 4, 0, 5}, 0, 7},
        {"25 four bytes", {25, 1, 2, 3, 4}, 0, 5},
        {"26 byte", {26, 1}, 0, 2},
        {"27 alpha, u16", {27, 1, 0, 2}, 0, 4},
        {"28 byte", {28, 1}, 0, 2},
        {"29 bare", {29}, 0, 1},
        {"30 bare", {30}, 0, 1},
        {"31 byte", {31, 1}, 0, 2},
        {"32 byte", {32, 1}, 0, 2},
        {"33 two u16", {33, 0, 1, 0, 2}, 0, 5},
        {"34 W", {34, 0, 1}, 0, 3},
        {"35 scalar", {35, 0, 1}, 0, 3},
        {"36 bare", {36}, 0, 1},
        {"37 byte", {37, 1}, 0, 2},
        {"38 W", {38, 0, 1}, 0, 3},
        {"39 bare", {39}, 0, 1},
        {"40 two s16", {40, 0, 1, 0, 2}, 0, 5},
        {"41 byte", {41, 1}, 0, 2},
        {"42 scalar", {42, 0, 1}, 0, 3},
        {"43 scalar", {43, 0, 1}, 0, 3},
        {"44 W", {44, 0, 1}, 0, 3},
        {"45 bare", {45}, 0, 1},
        {"46 bare", {46}, 0, 1},
        {"47 byte", {47, 1}, 0, 2},
        {"48 colour", {48, 1, 2, 3}, 0, 4},
        {"49 colour", {49, 1, 2, 3}, 0, 4},
        {"50 bare", {50, 9, 9}, 0, 1},
        {"255 bare", {255, 9, 9}, 0, 1},
    };
    for (const LengthCase& c : cases) {
        DecodeWorld w;
        EXPECT_EQ(w.decode(c.bytes, c.type), c.length) << c.name;
        EXPECT_EQ(w.u8(kOpcode), c.bytes[0]) << c.name;
    }
}

// One world serves all 206 opcodes, so a stray write by one of them to a marked register still
// shows at the end.
TEST(ScriptDecode, OpcodesFromFiftyUpTakeOneByteAndTouchOnlyTheOpcode) {
    DecodeWorld w;
    kiln::write8(w.rdram, kByte, 0x5A);
    kiln::write16(w.rdram, kWait, 0x1234);
    kiln::writef32(w.rdram, kX, 7.5f);
    // The counter is wider than a byte because a uint8_t never exceeds 255 and the loop would not
    // end.
    for (uint32_t op = 50; op <= 255; ++op) {
        EXPECT_EQ(w.decode({static_cast<uint8_t>(op), 1, 2, 3}), 1u) << op;
        EXPECT_EQ(w.u8(kOpcode), op);
    }
    EXPECT_EQ(w.u8(kByte), 0x5A);
    EXPECT_EQ(w.u16(kWait), 0x1234);
    EXPECT_EQ(w.f32(kX), 7.5f);
}

// Registers expected after one position command. A second of 0x9999 with second_present 0 means
// the earlier value survives while its flag is cleared.
struct PositionCase {
    const char* name;
    std::vector<uint8_t> bytes;
    float x, y, z;
    uint16_t angle;
    uint8_t angle_present;
    uint16_t second;
    uint8_t second_present;
};

// Each axis is sign-extended from its own width, then divided. With F = 0x08 only Y is present,
// two bytes wide: 0xFF00 is -256, and -256 / 4 gives -64.
TEST(ScriptDecode, FlaggedPositionSignExtendsEachFieldAndScales) {
    const PositionCase cases[] = {
        // 0xFFFFFF = -1; 0x800000 = -8388608; 0x7FFFFF = 8388607.
        {"F = 0xFF",
         {3, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x12, 0x34, 0xAB, 0xCD},
         -1.0f / kK1,
         -8388608.0f / kK2,
         8388607.0f / kK3,
         0x1234,
         1,
         0xABCD,
         1},
        // One byte each: 0x80 = -128, 0x7F = 127, 0x01 = 1.
        {"one byte each", {4, 0x15, 0x80, 0x7F, 0x01}, -128.0f / kK1, 127.0f / kK2, 1.0f / kK3, 0, 0, 0x9999, 0},
        // Two bytes: 0xFF00 = -256.
        {"Y of two bytes", {3, 0x08, 0xFF, 0x00}, 0.0f, -256.0f / kK2, 0.0f, 0, 0, 0x9999, 0},
        {"F = 0 clears the position and the angle", {3, 0x00}, 0.0f, 0.0f, 0.0f, 0, 0, 0x9999, 0},
    };
    for (const PositionCase& c : cases) {
        DecodeWorld w;
        // Stale values go in first, so a zero found afterwards was written by the decoder. An
        // absent axis or angle must be zeroed, but an absent second field keeps its value.
        kiln::writef32(w.rdram, kX, 11.0f);
        kiln::writef32(w.rdram, kY, 12.0f);
        kiln::writef32(w.rdram, kZ, 13.0f);
        kiln::write16(w.rdram, kAngle, 0x7777);
        kiln::write8(w.rdram, kAnglePresent, 1);
        kiln::write16(w.rdram, kSecond, 0x9999);
        kiln::write8(w.rdram, kSecondPresent, 1);
        w.decode(c.bytes);
        EXPECT_FLOAT_EQ(w.f32(kX), c.x) << c.name;
        EXPECT_FLOAT_EQ(w.f32(kY), c.y) << c.name;
        EXPECT_FLOAT_EQ(w.f32(kZ), c.z) << c.name;
        EXPECT_EQ(w.u16(kAngle), c.angle) << c.name;
        EXPECT_EQ(w.u8(kAnglePresent), c.angle_present) << c.name;
        EXPECT_EQ(w.u16(kSecond), c.second) << c.name;
        EXPECT_EQ(w.u8(kSecondPresent), c.second_present) << c.name;
    }
}

// F = 0x01 gives X one byte, here 0, and its divisor is 0 too. Raw bits are compared because a
// float comparison would also accept -0.0.
TEST(ScriptDecode, ZeroPositionFieldStoresZeroWithoutDividing) {
    DecodeWorld w;
    kiln::writef32(w.rdram, kScalePosX, 0.0f);
    w.decode({3, 0x01, 0x00});
    EXPECT_EQ(kiln::read32(w.rdram, kX), 0u);  // +0.0, not the NaN of 0 / 0
}

// Unlike a position, a vector leaves absent components at their old values, so whoever reads X, Y
// or Z must look at the presence bytes to know which ones are new.
TEST(ScriptDecode, VectorKeepsAbsentComponentsAndClearsTheirPresence) {
    DecodeWorld w;
    kiln::writef32(w.rdram, kX, 1.5f);
    kiln::writef32(w.rdram, kY, 2.5f);
    kiln::writef32(w.rdram, kZ, 3.5f);
    for (uint32_t p : {kP1, kP2, kP3}) kiln::write8(w.rdram, p, 1);
    EXPECT_EQ(w.decode({5, 0x00}), 2u);
    EXPECT_EQ(w.f32(kX), 1.5f);
    EXPECT_EQ(w.f32(kY), 2.5f);
    EXPECT_EQ(w.f32(kZ), 3.5f);
    EXPECT_EQ(w.u8(kP1) | w.u8(kP2) | w.u8(kP3), 0);

    // Only Y (bit pair 2-3 = 2): 0xFFE0 = -32.
    EXPECT_EQ(w.decode({5, 0x08, 0xFF, 0xE0}), 4u);
    EXPECT_EQ(w.f32(kX), 1.5f);
    EXPECT_FLOAT_EQ(w.f32(kY), -32.0f / kK5);
    EXPECT_EQ(w.f32(kZ), 3.5f);
    EXPECT_EQ(w.u8(kP1), 0);
    EXPECT_EQ(w.u8(kP2), 1);
    EXPECT_EQ(w.u8(kP3), 0);
}

// 0x11 sets bits 0 and 4, so the two data bytes go to the first and third slots. The middle one
// must become 0 instead of keeping the stale 0x77.
TEST(ScriptDecode, ByteTripleZeroesAbsentComponents) {
    DecodeWorld w;
    for (uint32_t v : {kV1, kV2, kV3}) kiln::write8(w.rdram, v, 0x77);
    EXPECT_EQ(w.decode({7, 0x11, 0xA1, 0xA3}), 4u);
    EXPECT_EQ(w.u8(kV1), 0xA1);
    EXPECT_EQ(w.u8(kV2), 0);
    EXPECT_EQ(w.u8(kV3), 0xA3);
    EXPECT_EQ(w.u8(kP1), 1);
    EXPECT_EQ(w.u8(kP2), 0);
    EXPECT_EQ(w.u8(kP3), 1);
}

// In types 30 and 31 the opcode takes no operand, so the register must hold neither the following
// 0x44 nor the stale 0x99. Types 29 and 32 check both edges of that range.
TEST(ScriptDecode, ByteOperandOfNineIsZeroInPopupGunScripts) {
    struct Case {
        uint16_t type;
        uint8_t expected;
    };
    for (Case c : {Case{30, 0}, Case{31, 0}, Case{29, 0x44}, Case{32, 0x44}, Case{kTypeUnset, 0x44}}) {
        DecodeWorld w;
        kiln::write8(w.rdram, kByte, 0x99);
        w.decode({9, 0x44}, c.type);
        EXPECT_EQ(w.u8(kByte), c.expected) << c.type;
    }
}

// The decoder records where the text starts instead of copying it, so the script must stay in
// memory for as long as the text is used.
TEST(ScriptDecode, TextRecordsTheAddressAfterTheOpcode) {
    DecodeWorld w;
    EXPECT_EQ(w.decode({21, 0}), 2u);
    EXPECT_EQ(kiln::read32(w.rdram, kText), kScript + 1);
    EXPECT_EQ(w.decode({21, 'G', 'O', 0}, 0, kScript + 0x40), 4u);
    EXPECT_EQ(kiln::read32(w.rdram, kText), kScript + 0x41);
}

TEST(ScriptDecode, SignedAndUnsignedOperandsScaleAsTheirWidthSays) {
    DecodeWorld w;
    w.decode({19, 0x80, 0x00, 0x00});  // -8388608
    EXPECT_FLOAT_EQ(w.f32(kT), -8388608.0f / kK9);
    w.decode({20, 0xFF, 0xFF, 0xFE, 0x00, 0x03, 0xE8});  // -2, 1000
    EXPECT_FLOAT_EQ(w.f32(kX), -2.0f / kK10);
    EXPECT_FLOAT_EQ(w.f32(kY), 1.0f);
    // Y is marked because opcode 40 fills only X and Z: -100 / 50 = -2 and 100 / 50 = 2.
    kiln::writef32(w.rdram, kY, 9.0f);
    w.decode({40, 0xFF, 0x9C, 0x00, 0x64});  // -100, 100
    EXPECT_FLOAT_EQ(w.f32(kX), -2.0f);
    EXPECT_FLOAT_EQ(w.f32(kZ), 2.0f);
    EXPECT_EQ(w.f32(kY), 9.0f);
    w.decode({6, 0xFF, 0xFF});  // unsigned 65535
    EXPECT_FLOAT_EQ(w.f32(kScalar), 65535.0f / kK7);
    w.decode({42, 0x01, 0xF4});  // 500
    EXPECT_FLOAT_EQ(w.f32(kScalar), 500.0f / kK8);
    // The last operand becomes a float with no divisor and no sign: 0xFFFF is 65535, not -1.
    w.decode({23, 0, 1, 0, 2, 0xFF, 0xFF});
    EXPECT_EQ(w.u16(kU1), 1);
    EXPECT_EQ(w.u16(kU2), 2);
    EXPECT_EQ(w.f32(kDuration), 65535.0f);
    w.decode({24, 10, 20, 30, 40, 0x01, 0x00});
    EXPECT_EQ(w.u8(kRed), 10);
    EXPECT_EQ(w.u8(kGreen), 20);
    EXPECT_EQ(w.u8(kBlue), 30);
    EXPECT_EQ(w.u8(kAlpha), 40);
    EXPECT_EQ(w.f32(kDuration), 256.0f);
    w.decode({27, 99, 0x00, 0x10});
    EXPECT_EQ(w.u8(kAlpha), 99);
    EXPECT_EQ(w.u8(kRed), 10);
    EXPECT_EQ(w.f32(kDuration), 16.0f);
    w.decode({34, 0xBE, 0xEF});
    EXPECT_EQ(w.u16(kW), 0xBEEF);
    w.decode({1, 0x01, 0x2C});
    EXPECT_EQ(w.u16(kWait), 300);
    w.decode({2});
    EXPECT_EQ(w.u16(kWait), 1);
    w.decode({36});
    EXPECT_EQ(w.u8(kByte), 0);
    w.decode({47, 0xC3});
    EXPECT_EQ(w.u8(kByte), 0xC3);
}

// The flag is raised again before each decode, so a clear by one opcode cannot hide a miss by the
// next.
TEST(ScriptDecode, EveryCommandClearsTheAnglePresence) {
    DecodeWorld w;
    for (uint8_t op : {uint8_t{0}, uint8_t{1}, uint8_t{17}, uint8_t{200}}) {
        kiln::write8(w.rdram, kAnglePresent, 1);
        w.decode({op, 0, 0});
        EXPECT_EQ(w.u8(kAnglePresent), 0) << int{op};
    }
}

TEST(ScriptDecode, BytesPastTheRdramWindowReadAsTheEnd) {
    DecodeWorld w;
    // A text whose last byte is the window's last: the byte after it ends the text.
    constexpr uint32_t kLastBytes = kiln::kKseg0Base + kiln::kRdramCommittedSize - 2;
    // The opcode and 'A' fill the last two bytes. The zero read from beyond the window still
    // counts as the text's end, giving 1 + 1 + 1 = 3.
    EXPECT_EQ(w.decode({21, 'A'}, 0, kLastBytes), 3u);
    // A command address outside the window decodes as the end of a script.
    w.ctx.reset();
    // Called directly, since decode() would first plant script bytes at this address.
    EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, script_decode, {0xA0001000u, 0}), 0u);
    EXPECT_EQ(w.u8(kOpcode), 0);
}

}  // namespace
}  // namespace game
