/*
 * Checks the small value types of a workload without a renderer: rectangle steps, attribute names
 * and masks, warning texts, and the hashes and makers of shader and framebuffer records. The tests
 * build their values in place and share no state.
 */
#include "lumo/workload/draw_call.hpp"

#include <gtest/gtest.h>

#include "lumo/shaders/shader_description.hpp"
#include "lumo/workload/framebuffer_operation.hpp"

namespace Lumo {
namespace {

TEST(DrawCall, RectIsUnscaledOnlyAtOneTexelPerPixelOnBothAxes) {
    struct Case {
        const char* name;
        // The steps are unsigned here so that a mirrored one can be written as its bit pattern:
        // 0xFC00 casts to -1024.
        uint16_t dsdx;
        uint16_t dtdy;
        bool expected;
    };
    const Case cases[] = {
        {"mirrored s, forward t", 0xFC00, 1024, true},
        {"forward s, no t step", 1024, 0, false},
        {"both forward", 1024, 1024, true},
        {"half a texel per pixel", 512, 1024, false},
    };
    for (const Case& c : cases) {
        DrawCall draw;
        draw.rectDsdx = static_cast<int16_t>(c.dsdx);
        draw.rectDtdy = static_cast<int16_t>(c.dtdy);
        EXPECT_EQ(draw.isRectUnscaled(), c.expected) << c.name;
    }
}

TEST(DrawAttributes, NamesOnlyTheInspectorsBits) {
    // Bits 3 and 22 have no case in the switch and fall through to its default.
    EXPECT_STREQ(drawAttributeName(3), "Unknown");
    EXPECT_STREQ(drawAttributeName(26), "Extended");
    EXPECT_STREQ(drawAttributeName(22), "Unknown");
    EXPECT_STREQ(drawAttributeName(18), "Lights");
    const DrawAttributes attributes = DrawAttributes::fromMask(1u << 18);
    EXPECT_TRUE(attributes.isSet(DrawAttribute::Lights));
    // An index past 31 has to read as unset.
    EXPECT_FALSE(attributes.isSet(40));
    EXPECT_TRUE(attributes.any());
}

TEST(Warning, FormatsItsMessagePrintfStyle) {
    const Warning warning("Texture tile #%u: %s", 7u, "clamp");
    EXPECT_EQ(warning.message, "Texture tile #7: clamp");
    // The text formats to length 0, so the constructor skips the resize and message keeps its
    // initial empty state.
    const Warning empty("%s", "");
    EXPECT_TRUE(empty.message.empty());
}

TEST(ShaderDescription, HashIsXXH3OfTheTwentyBytes) {
    // Reference value from `xxhsum -H3` over the little-endian words 1, 2, 3, 4, 5.
    const ShaderDescription description{1, 2, 3, 4, 5};
    EXPECT_EQ(description.hash(), 0xf2f19a6764b86d62ull);
}

TEST(FramebufferTile, EqualTilesHashAlikeAndAnyFieldChangesTheHash) {
    FramebufferTile a;
    a.address = 0x100000;
    a.siz = 2;
    a.right = 32;
    a.bottom = 8;
    FramebufferTile b = a;
    EXPECT_EQ(a.hash(), b.hash());
    // b now differs from a in this field alone, so unequal hashes show that the field takes part
    // in the hash.
    b.ditherIndex = 1;
    EXPECT_NE(a.hash(), b.hash());
    EXPECT_FALSE(a.isEmpty());
    EXPECT_TRUE(FramebufferTile{}.isEmpty());
}

TEST(FramebufferOperation, MakersFillTheirKind) {
    FramebufferTile tile;
    tile.address = 0x2000;
    const FramebufferOperation copy = FramebufferOperation::makeCreateTileCopy(9, tile);
    EXPECT_EQ(copy.type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.address, 0x2000u);
    EXPECT_EQ(copy.createTileCopy.tileId, 9u);
    const int32_t shift[2] = {1, 0};
    // The two entries differ, so the check of texelMask[0] below would catch a maker that swaps
    // them.
    const uint32_t mask[2] = {0xFFFFFFFEu, 0xFFFFFFFFu};
    const FramebufferOperation convert =
        FramebufferOperation::makeReinterpretTile(1, 2, 0, 3, 1, 2, 1, 1, shift, mask, 0xABCD, 2);
    EXPECT_EQ(convert.reinterpretTile.dstSiz, 1);
    EXPECT_EQ(convert.reinterpretTile.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(convert.reinterpretTile.tlutType, 2);
    EXPECT_STREQ(framebufferOperationTypeName(convert.type), "ReinterpretTile");
}

}  // namespace
}  // namespace Lumo
