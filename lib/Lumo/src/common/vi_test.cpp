/*
 * Checks the decoding of the VI registers and the ring of recent entries against values worked out
 * by hand. The tests start from the picture that ntsc() returns and change only the registers they
 * are about, so a change to that base picture shifts expectations throughout. Tables of named
 * cases cover the pixel types, the odd and even fields and the input that must give an empty size.
 */
#include "lumo/common/vi.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

constexpr uint32_t k16Bit = 2;
constexpr uint32_t k32Bit = 3;
// Bit 6 of status, repeated because vi.cpp keeps its own constant in an unnamed namespace.
constexpr uint32_t kSerrate = 0x40;

// A 320-pixel 16-bit NTSC picture: lines 37 to 511 of the 525-half-line frame at scale 1.
VI ntsc() {
    VI vi;
    vi.status = k16Bit;
    // One line of 320 two-byte pixels (0x280 bytes) past 0x100000, the address fbAddress should
    // give.
    vi.origin = 0x100280;
    vi.width = 320;
    // Start in the upper half, end in the lower, ten bits each: 0x6C = 108 to 0x2EC = 748, a span
    // of 640.
    vi.h_start = 0x006C02EC;
    vi.v_start = 0x002501FF;
    // 0x200 / 1024 is half a source pixel per output pixel, so the span of 640 shows 320 pixels.
    vi.x_scale = 0x200;
    vi.y_scale = 0x400;
    return vi;
}

TEST(VI, VisibilityAndPixelSizeFollowThePixelType) {
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t h_start;
        bool visible;
        uint8_t siz;
    };
    const Case cases[] = {
        {"blank", 0, 0x006C02EC, false, 0},
        {"reserved", 1, 0x006C02EC, true, 0},
        {"16-bit", k16Bit, 0x006C02EC, true, 2},
        {"32-bit", k32Bit, 0x006C02EC, true, 3},
        {"16-bit without a start", k16Bit, 0x000002EC, false, 2},
    };
    for (const Case& c : cases) {
        VI vi = ntsc();
        vi.status = c.status;
        vi.h_start = c.h_start;
        EXPECT_EQ(vi.visible(), c.visible) << c.name;
        EXPECT_EQ(vi.fbSiz(), c.siz) << c.name;
    }
}

// A line is width << (type - 1) bytes: 320 << 1 = 0x280, or 320 << 2 = 0x500. With the origin at
// 0x100, less than one line, the unsigned subtraction would wrap around, so the origin comes back
// as it is.
TEST(VI, FramebufferAddressStepsBackOneLineOrTwoOnTheOddField) {
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t origin;
        uint32_t v_current;
        uint32_t address;
    };
    const Case cases[] = {
        {"16-bit: 320 × 2 bytes back", k16Bit, 0x100280, 0, 0x100000},
        {"odd field of an interlaced picture: two lines", k16Bit | kSerrate, 0x100280, 1, 0xFFD80},
        {"even field: one line", k16Bit | kSerrate, 0x100280, 0, 0x100000},
        {"32-bit: 320 × 4 bytes back", k32Bit, 0x100500, 0, 0x100000},
        {"origin within the first line stays", k16Bit, 0x100, 0, 0x100},
        {"blank type keeps the origin", 0, 0x100280, 0, 0x100280},
    };
    for (const Case& c : cases) {
        VI vi = ntsc();
        vi.status = c.status;
        vi.origin = c.origin;
        vi.v_current = c.v_current;
        EXPECT_EQ(vi.fbAddress(), c.address) << c.name;
    }
}

// Heights come out as multiples of four. Input that describes no picture gives {0, 0}, never a
// width with a zero height.
TEST(VI, FramebufferSize) {
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t width;
        uint32_t v_start;
        uint32_t y_scale;
        VI::Size size;
    };
    const Case cases[] = {
        // 474 lines / 2 = 237; 4 × round(239 / 4) = 240.
        {"NTSC", k16Bit, 320, 0x002501FF, 0x400, {320, 240}},
        // 480 / 2 = 240; (240 + 2) / 4 = 60.5 rounds away from zero to 61.
        {"half rounds up", k16Bit, 320, 0x00200200, 0x400, {320, 244}},
        // 640 / 1.875 = 341 is wider than the 640 / 2 = 320 visible pixels: two fields side by side,
        // so the width halves and the height doubles: 474 / 1 = 474, 4 × round(476 / 4) = 476.
        {"interlaced fields side by side", k16Bit | kSerrate, 640, 0x002501FF, 0x400, {320, 476}},
        // A y step of 0.5 (0x200) shows every line twice: 474 / (2 × 2) = 118.5 → 119, 4 × round(121 / 4) = 120.
        {"double-height lines", k16Bit, 320, 0x002501FF, 0x200, {320, 120}},
        {"no width", k16Bit, 0, 0x002501FF, 0x400, {0, 0}},
        {"equal start and end", k16Bit, 320, 0x01FF01FF, 0x400, {0, 0}},
        {"end before start", k16Bit, 320, 0x01FF0025, 0x400, {0, 0}},
        {"zero y scale", k16Bit, 320, 0x002501FF, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        VI vi = ntsc();
        vi.status = c.status;
        vi.width = c.width;
        vi.v_start = c.v_start;
        vi.y_scale = c.y_scale;
        EXPECT_EQ(vi.fbSize(), c.size) << c.name;
    }
}

TEST(VI, SameScreenIgnoresBitsOutsideTheFields) {
    const VI a = ntsc();
    VI b = a;
    b.origin = 0x200000;
    // Sets only bits above the ten-bit fields here and above the twelve-bit scale fields on the
    // next line; the comparison masks them off, while operator!= still sees them.
    b.h_start |= 0xFC00FC00;
    b.x_scale |= 0xF000F000;
    EXPECT_TRUE(a.sameScreen(b));
    EXPECT_TRUE(a != b);
    b.y_scale += 1;
    EXPECT_FALSE(a.sameScreen(b));
}

TEST(VI, ScaleFactorsOffsetsAndGamma) {
    VI vi = ntsc();
    // 0x200 / 1024 = 0.5, whose inverse is the factor 2; 0x80 / 1024 = 0.125. All are exact in
    // binary, so no tolerance is needed.
    vi.x_scale = 0x00800200;  // scale 0.5, offset 0.125
    vi.status |= 0x8;
    EXPECT_EQ(vi.xScaleFactor(), 2.0f);
    EXPECT_EQ(vi.xOffset(), 0.125f);
    EXPECT_EQ(vi.yScaleFactor(), 1.0f);
    EXPECT_EQ(vi.gamma(), 0.45454544f);
}

TEST(VIHistory, KeepsTheLastThreeAndTheGameRate) {
    VIHistory history;
    EXPECT_EQ(history.gameFrameRate(), 0u);
    // Four pushes into three slots make the index wrap, and current() must still find the newest.
    for (uint32_t w = 1; w <= 4; w++) {
        VI vi = ntsc();
        vi.width = w;
        history.push(vi, w * 10);
    }
    EXPECT_EQ(history.current().vi.width, 4u);
    EXPECT_EQ(history.current().width, 40u);
    history.pushCount(2);
    history.pushCount(3);
    // Only the latest count matters: 60 / 3 = 20, with the 2 before it ignored. A count of 0 gives
    // 0 instead of a division by zero.
    EXPECT_EQ(history.gameFrameRate(), 20u);
    history.pushCount(0);
    EXPECT_EQ(history.gameFrameRate(), 0u);
}

}  // namespace
}  // namespace Lumo
