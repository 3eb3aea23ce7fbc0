/*
 * Checks the byte layout of the vector helpers by reading raw words back after a write, so a
 * mistake shared by reader and writer cannot cancel out.
 */
#include "system/vec.hpp"

#include <gtest/gtest.h>

#include "kiln/testing/testing.hpp"

namespace game {
namespace {

// The components lie at +0, +4 and +8 as big-endian floats; the word after a vector is not touched.
TEST(Vec, VectorsReadAndWriteTheirComponentsInOrder) {
    kiln::testing::TestRdram rdram;
    constexpr uint32_t kAt = 0x80300000;
    // Guard word: a two-float write that ran on into a third component would overwrite it.
    kiln::write32(rdram, kAt + 8, 0xDEADBEEF);
    write_vec2(rdram, kAt, {1.5f, -2.0f});
    EXPECT_EQ(kiln::read32(rdram, kAt), 0x3FC00000u);      // 1.5
    EXPECT_EQ(kiln::read32(rdram, kAt + 4), 0xC0000000u);  // -2.0
    EXPECT_EQ(kiln::read32(rdram, kAt + 8), 0xDEADBEEFu);
    const Vec2 v2 = read_vec2(rdram, kAt);
    EXPECT_EQ(v2.x, 1.5f);
    EXPECT_EQ(v2.y, -2.0f);

    // The three-float write covers the old guard at +8, so the guard moves to +12.
    kiln::write32(rdram, kAt + 12, 0xDEADBEEF);
    write_vec3(rdram, kAt, {0.25f, 4.0f, -8.5f});
    EXPECT_EQ(kiln::read32(rdram, kAt + 8), 0xC1080000u);  // -8.5
    EXPECT_EQ(kiln::read32(rdram, kAt + 12), 0xDEADBEEFu);
    const Vec3 v3 = read_vec3(rdram, kAt);
    EXPECT_EQ(v3.x, 0.25f);
    EXPECT_EQ(v3.y, 4.0f);
    EXPECT_EQ(v3.z, -8.5f);
}

}  // namespace
}  // namespace game
