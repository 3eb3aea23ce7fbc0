// Marker re-projection and sprite quads on a synthetic heads-up display list: captured projections
// re-run through a fake of the game's projection, texture rectangles recorded as sprite_draw_texrect
// draws them and converted into quad blocks in the ring.
#include "sprite_quads.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace hmcf::sprites;

// Invented: the display list the element list draws into, the routine's stack.
constexpr uint32_t kHudList = 0x80320000;
constexpr uint32_t kSp = 0x80250000;

// Plays the game's part: it owns the list pointer in console memory, appends commands through it
// and sets the registers and stack values the hooks read. State is reset before and after each
// test because it outlives the fixture.
class SpriteQuads : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    void SetUp() override {
        sprite_quads_testing::reset();
        ctx->r29 = kiln::sext32(kSp);
        kiln::write32(rdram, kHudListPointer, kHudList);
    }
    void TearDown() override { sprite_quads_testing::reset(); }

    void append(uint32_t w0, uint32_t w1) {
        const uint32_t p = kiln::read32(rdram, kHudListPointer);
        kiln::write32(rdram, p, w0);
        kiln::write32(rdram, p + 4, w1);
        kiln::write32(rdram, kHudListPointer, p + 8);
    }
    // A sprite as sprite_draw_texrect draws it: recorded, then its colour and texture rectangle.
    // Returns where the texture rectangle is.
    uint32_t sprite(int32_t x, int32_t y, uint16_t w, uint16_t h, uint32_t colour) {
        // These are the stack slots record_sprite_rect reads: both scales, then left, right, top
        // and bottom. With left and top at zero, the right and bottom values are the size itself.
        kiln::writef32(rdram, kSp + 0x20, 1.0f);
        kiln::writef32(rdram, kSp + 0x24, 1.0f);
        kiln::write16(rdram, kSp + 0x12, 0);
        kiln::write16(rdram, kSp + 0x1A, w);
        kiln::write16(rdram, kSp + 0x16, 0);
        kiln::write16(rdram, kSp + 0x1E, h);
        ctx->r4 = kiln::sext32(kHudListPointer);
        ctx->r6 = kiln::sext32(static_cast<uint32_t>(x));
        ctx->r7 = kiln::sext32(static_cast<uint32_t>(y));
        // Has to come before the appends: it stores the current list pointer, and the conversion
        // looks for a record at or before the rectangle's address.
        record_sprite_rect(rdram, ctx);
        append(0xFA000000, colour);
        const uint32_t at = kiln::read32(rdram, kHudListPointer);
        const uint32_t x1 = 4 * static_cast<uint32_t>(x + w), y1 = 4 * static_cast<uint32_t>(y + h);
        // Corners are packed in quarter pixels, 12 bits each. For a 16 by 16 sprite at (10, 20)
        // the words are 0xE4068090 and 0x00028050.
        append(0xE4000000 | (x1 << 12) | y1, (4 * static_cast<uint32_t>(x) << 12) | 4 * static_cast<uint32_t>(y));
        append(0xE1000000, 0x00000000);  // s, t = 0
        append(0xF1000000, 0x04000400);  // dsdx = dtdy = 1 texel a pixel (5.10)
        return at;
    }
    // No markers are captured in most tests, so this only notes the list position and arms the
    // conversion.
    void arm() { rerun_position_routine(rdram, ctx); }
    void convert() {
        append(0xE7000000, 0);  // the list goes on after the last sprite
        build_sprite_quads(rdram);
    }
    uint32_t word(uint32_t at) const { return kiln::read32(rdram, at); }
};

// Pins the complete block for one unclipped sprite, so a change to any command, matrix entry or
// vertex offset shows up here.
TEST_F(SpriteQuads, ASpriteBecomesAQuadBlockWordForWord) {
    arm();
    const uint32_t at = sprite(10, 20, 16, 16, 0x11223380);
    convert();
    const uint32_t d = kQuadRing + kQuadSlotSize;  // the ring starts at slot 1
    EXPECT_EQ(word(at), 0xDE000000u);
    EXPECT_EQ(word(at + 4), d & 0x1FFFFFFF);
    // The rectangle's two argument commands must be blanked as well, not just its first command.
    EXPECT_EQ((std::vector<uint32_t>{word(at + 8), word(at + 12), word(at + 16), word(at + 20)}),
              (std::vector<uint32_t>{0xE0000000, 0, 0xE0000000, 0}));
    const uint32_t expected[] = {
        0xE04C4D64, 0x10000064, 0x64000015, 0,          0xDC080008, d + 208,    0x6400001D, 0,          0xDA380007,
        d + 224,    0x64000029, 0,          0xD9D0F9FA, 0,          0xD7000002, 0xFFFFFFFF, 0x64000019, 0,
        0xE3000C00, 0x00080000, 0xE3001201, 0,          0x6400000C, 0x4D4B0001, 0x00000009, 0,          0xDA380002,
        d + 288,    0x01004008, d + 352,    0x06000204, 0x00000406, 0xD8380002, 0x00000040, 0x6400000D, 0x00000001,
        0x6400001A, 0,          0xD7000000, 0,          0x6400002A, 0,          0x6400001E, 0,          0x64000016,
        0,          0xDF000000, 0,          0xDF000000, 0,          0xDF000000, 0,
    };
    // Covers 52 words, bytes 0 to 207: the 24 commands and the two end commands that fill the gap
    // before the viewport.
    for (uint32_t i = 0; i < std::size(expected); i++) EXPECT_EQ(word(d + 4 * i), expected[i]) << "word " << i;
    const uint16_t viewport[] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kiln::read16(rdram, d + 208 + 2 * i), viewport[i]);
    // Projection: 1/128 is 512/65536; -1/128 is 0xFFFF:0xFE00.
    EXPECT_EQ(kiln::read16(rdram, d + 224 + 32), 512);
    EXPECT_EQ(kiln::read16(rdram, d + 224 + 2 * 5), 0xFFFF);
    EXPECT_EQ(kiln::read16(rdram, d + 224 + 32 + 2 * 5), 0xFE00);
    // Model: x scale 0.2 (13107/65536), translation 0.2 x 40 quarter pixels = 8.0, 0.26666668 x 80 = 21.33.
    EXPECT_EQ(kiln::read16(rdram, d + 288 + 32), 13107);
    EXPECT_EQ(kiln::read16(rdram, d + 288 + 2 * 12), 8);
    // 80 x 0.26666668 is about 21.3333: the integer half is 21, or 0x15, and the fraction below is
    // a third of 65536, or 0x5555.
    EXPECT_EQ(kiln::read16(rdram, d + 288 + 2 * 13), 0x15);
    EXPECT_EQ(kiln::read16(rdram, d + 288 + 32 + 2 * 13), 0x5555);
    // Vertices: 64 quarter pixels a side; s0 = 0 - 0 - 1024 / 64 = -16, s1 = -16 + 1024 x 64 / 128 = 496.
    const int16_t vertices[4][4] = {{0, 0, -16, -16}, {64, 0, 496, -16}, {64, 64, 496, 496}, {0, 64, -16, 496}};
    for (uint32_t v = 0; v < 4; v++) {
        const uint32_t at_v = d + 352 + 16 * v;
        EXPECT_EQ(kiln::reads16(rdram, at_v), vertices[v][0]) << v;
        EXPECT_EQ(kiln::reads16(rdram, at_v + 2), vertices[v][1]) << v;
        EXPECT_EQ(kiln::reads16(rdram, at_v + 8), vertices[v][2]) << v;
        EXPECT_EQ(kiln::reads16(rdram, at_v + 10), vertices[v][3]) << v;
        EXPECT_EQ(word(at_v + 12), 0xFFFFFFFFu) << v;
    }
}

// The list keeps growing through all nine rounds, yet each round converts only its own sprite
// because arming moves the start to the current end. No frame swap happens, so the ninth round
// also runs with a conversion number above 7.
TEST_F(SpriteQuads, TheNinthConversionReusesTheFirstSlot) {
    std::vector<uint32_t> targets;
    for (int n = 0; n < 9; n++) {
        arm();
        const uint32_t at = sprite(10, 20, 16, 16, 0x11223380);
        convert();
        targets.push_back(word(at + 4));
    }
    // Slots are used in the order 1 to 7, then 0, then 1 again; at 0x4000 bytes each, slot 7
    // begins at 0x007FC000.
    EXPECT_EQ(targets[0], 0x007E4000u);
    EXPECT_EQ(targets[6], 0x007FC000u);
    EXPECT_EQ(targets[7], 0x007E0000u);
    EXPECT_EQ(targets[8], 0x007E4000u);
}

// The first command must still be a texture rectangle afterwards, whatever the reason for leaving
// it alone.
TEST_F(SpriteQuads, RectanglesTheyCannotMatchStayTextureRectangles) {
    struct Case {
        const char* name;
        int before;  // sprites 100 pixels wide drawn first
        uint16_t width;
        bool armed;
    };
    // 100 pixels are 400 quarter pixels, over the limit of 256. In the second case the 64 earlier
    // sprites fill the record list, so the last one is compared with the record of a 100-pixel
    // sprite and rejected. In the third nothing is recorded or scanned.
    const Case cases[] = {
        {"100 pixels wide", 0, 100, true},
        {"the 65th rectangle", 64, 16, true},
        {"not armed", 0, 16, false},
    };
    for (const Case& c : cases) {
        sprite_quads_testing::reset();
        kiln::write32(rdram, kHudListPointer, kHudList);
        if (c.armed) arm();
        for (int n = 0; n < c.before; n++) sprite(2 * n, 0, 100, 16, 0x11223380);
        const uint32_t at = sprite(10, 20, c.width, 16, 0x11223380);
        convert();
        EXPECT_EQ(word(at) >> 24, 0xE4u) << c.name;
        EXPECT_LE(sprite_quads_testing::recorded_rects(), 64u) << c.name;
    }
}

// The first step is 20 pixels from a sprite with no known movement, a squared distance of 400 and
// so under 1025. That stores a movement of 20, which predicts 50 and then 70 exactly. Only the
// changed colour stops the last frame from matching.
TEST_F(SpriteQuads, ASpriteMoving20PixelsAFrameKeepsItsIdUnlessItsColourChanges) {
    struct Frame {
        int32_t x;
        uint32_t colour;
        uint32_t id;
    };
    const Frame frames[] = {{10, 0x11223380, 0x4D4B0001},
                            {30, 0x11223380, 0x4D4B0001},
                            {50, 0x112233FF, 0x4D4B0001},  // the alpha byte is not part of the key
                            {70, 0x44556680, 0x4D4B0002}};
    for (const Frame& f : frames) {
        // Rewinding puts the colour command at the start of the list and the rectangle at byte 8,
        // so the block's address is always found at byte 12.
        kiln::write32(rdram, kHudListPointer, kHudList);
        arm();
        sprite(f.x, 20, 16, 16, f.colour);
        convert();
        // The call holds a physical address; setting the top bit gives back the address form the
        // memory helpers are used with here.
        const uint32_t block = (word(kHudList + 12) & 0x1FFFFFFF) | 0x80000000;
        // The id is the second word of command 11 in the block.
        EXPECT_EQ(word(block + 8 * 11 + 4), f.id) << f.x;
        // Without the swap the previous list would stay empty and every frame would get a new id.
        swap_sprite_match_lists();
    }
}

// Each case captures a marker at (11, 22) and reprojects it, so a result of 11 and 22 means the
// marker was left alone.
TEST_F(SpriteQuads, MarkersAreProjectedAgainUnlessTheGameMovedThem) {
    kiln::testing::FakeFunctions fakes;
    float projected_x = 100.0f;
    uint32_t visible = 1;
    std::vector<uint32_t> positions;
    // Stands in for the game's projection: it records its arguments, writes x at offset 0 and y at
    // offset 8 of the output, and returns the visibility. Capturing by reference lets each case
    // change the outcome.
    fakes.add(kViewProjectPoint, "view_project_point").does([&](uint8_t* mem, RegisterContext* c) {
        const uint32_t a0 = static_cast<uint32_t>(c->r4);
        positions = {kiln::read32(mem, a0), kiln::read32(mem, a0 + 4), kiln::read32(mem, a0 + 8),
                     static_cast<uint32_t>(c->r6), static_cast<uint32_t>(c->r7)};
        kiln::writef32(mem, static_cast<uint32_t>(c->r5), projected_x);
        kiln::writef32(mem, static_cast<uint32_t>(c->r5) + 8, 50.0f);
        c->r2 = visible;
    });
    constexpr uint32_t kRecordAt = 0x80260000;
    constexpr uint32_t k = 8;
    struct Case {
        const char* name;
        float x;
        uint32_t v0;
        bool moved;
        int16_t result_x;
        int16_t result_y;
    };
    // A projection to (100, 50) is stored as (96, 43) after the fixed offsets of 4 and 7. 31000
    // lies beyond the accepted 30000.
    const Case cases[] = {
        {"re-projected", 100.0f, 1, false, 96, 43},
        {"moved by the game", 100.0f, 1, true, 77, 88},
        {"too far", 31000.0f, 1, false, 11, 22},
        {"not visible", 100.0f, 0, false, 11, 22},
    };
    for (const Case& c : cases) {
        projected_x = c.x;
        visible = c.v0;
        kiln::write32(rdram, kRecordAt, 0x11);
        kiln::write32(rdram, kRecordAt + 4, 0x22);
        kiln::write32(rdram, kRecordAt + 8, 0x33);
        ctx->r4 = kiln::sext32(kRecordAt);
        ctx->r6 = 0x44;
        ctx->r16 = k;
        hook_capture_begin(rdram, ctx);
        // Written between the two hooks because the record hook takes the table's current values
        // as the reference for spotting a later move.
        kiln::write16(rdram, kMarkerTable + k, 11);
        kiln::write16(rdram, kMarkerTable + k + 2, 22);
        hook_capture_record(rdram, ctx);
        if (c.moved) {
            kiln::write16(rdram, kMarkerTable + k, 77);
            kiln::write16(rdram, kMarkerTable + k + 2, 88);
        }
        positions.clear();
        // Also empties the captures, so no case sees the marker of the one before it.
        rerun_position_routine(rdram, ctx);
        EXPECT_EQ(kiln::reads16(rdram, kMarkerTable + k), c.result_x) << c.name;
        EXPECT_EQ(kiln::reads16(rdram, kMarkerTable + k + 2), c.result_y) << c.name;
        // For a moved marker the projection is never called and the argument list stays empty.
        // Otherwise the last argument must be k, which the begin hook took from r16.
        if (!c.moved) {
            EXPECT_EQ(positions, (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44, k})) << c.name;
        }
    }
}

}  // namespace
