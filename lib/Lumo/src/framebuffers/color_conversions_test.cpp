// Colour and depth conversions, and the JSON form of RDP state, on their worked values.
#include "lumo/framebuffers/color_conversions.hpp"

#include <gtest/gtest.h>

#include "lumo/textures/rdp_json.hpp"

namespace Lumo {
namespace {

TEST(ColorConversions, WorkedValuesHold) {
    EXPECT_EQ(rgba16ToFloat4(0xFFFF), (float4{1, 1, 1, 1}));
    EXPECT_EQ(rgba16ToFloat4(0xFFFE), (float4{1, 1, 1, 0}));
    // A 5-bit red of 16 widens to (16 << 3) | (16 >> 2) = 132.
    EXPECT_EQ(rgba16ToFloat4(uint16_t(16 << 11)).x, 132.0f / 255.0f);
    // 0.5 × 255 = 127.5 rounds down; 2 is clamped.
    EXPECT_EQ(float4ToRgba8({0.5f, 0.0f, 1.0f, 2.0f}), 0x7F00FFFFu);
    EXPECT_EQ(float4ToRgba8({100.75f / 255.0f, -1.0f, 0.0f, 0.0f}), 0x65000000u);  // 100.75 rounds up to 101
    EXPECT_EQ(rgba8ToFloat4(0xFF000080), (float4{1, 0, 0, 128.0f / 255.0f}));
    EXPECT_EQ(decodeDepth16(0), 0.0f);
    EXPECT_EQ(decodeDepth16(0xFFFC), 1.0f);
    // Exponent 1, mantissa 0: the offset 0x20000.
    EXPECT_EQ(decodeDepth16(0x2000), float(0x20000) / 262143.0f);
}

TEST(RDPJson, ATileWritesExactlyItsFifteenMembersAndKeepsOthers) {
    LoadTile tile;
    tile.fmt = 2;
    tile.lrt = 700;
    nlohmann::json json;
    to_json(json, tile);
    EXPECT_EQ(json.size(), 15u);
    EXPECT_EQ(json["lrt"], 700u);
    EXPECT_EQ(json["fmt"], 2u);
    EXPECT_TRUE(json["fmt"].is_number_unsigned());

    nlohmann::json image = {{"extra", true}};
    to_json(image, TextureImage{0x80100000u, 0, 2, 320});
    EXPECT_EQ(image.dump(), R"({"address":2148532224,"extra":true,"fmt":0,"siz":2,"width":320})");
}

}  // namespace
}  // namespace Lumo
