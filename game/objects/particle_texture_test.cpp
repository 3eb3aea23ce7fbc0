/*
 * Checks the particle step on a picture with guard bytes around it, then the update and both spawn
 * routines on the object pool. Step tests place one particle by hand and compare single texels, so
 * the constants are chosen to give whole numbers. The later tests read the pool's first record,
 * which relies on the world starting with an empty pool.
 */
#include "objects/particle_texture.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "objects/objective_test_world.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;
using namespace particle_texture;

constexpr uint32_t kGuard = 0x80348000;  // 64 guard bytes, then the picture, then 64 more
constexpr uint32_t kPicture = kGuard + 64;
// Leaves a remainder of 2 when divided by 4, so the update takes its byte-by-byte branch.
constexpr uint32_t kTextureImage = 0x80349002;  // not word-aligned, as the copy allows
constexpr uint32_t kParticle = kParticles;

struct TextureWorld : ObjectiveWorld {
    TextureWorld() {
        set_f(kWidth, 64.0f);
        set_f(kWrapBelow, 64.0f);
        set_f(kNearK1, 2.0f);
        set_f(kNearK2, 4.0f);  // near = b / 2, far = b / 2 as well
        // This fill also covers the picture, so the loop that zeroes the picture has to come after
        // it.
        for (uint32_t i = 0; i < 64 + kPictureBytes + 64; ++i) kiln::write8(rdram, kGuard + i, 0xAA);
        for (uint32_t i = 0; i < kPictureBytes; ++i) kiln::write8(rdram, kPicture + i, 0);
    }
    // The values follow the order of the record's fields, from kColumn at 0x00 to kFade at 0x14.
    // With the default fade of 0 the brightness stays at b, and the centre texel gains exactly b.
    void particle(float x, float y, float dx, float dy, float b, float fade = 0.0f) {
        points(kParticle, {x, y, dx, dy, b, fade});
    }
    uint32_t texel(uint32_t i) const { return kiln::read8(rdram, kPicture + i); }
    void step() { call(class9_particle_step, {kParticle, kPicture}); }
};

TEST(ParticleTexture, AParticlePassingTheRightEdgeWrapsToItsRowsStart) {
    TextureWorld w;
    // Column 63.5 + 1 = 64.5 reaches the width and wraps to 0.5, so the centre is texel 4 * 64 + 0
    // = 256. Both neighbour strengths are 10 / 2 = 5.
    w.particle(63.5f, 4.0f, 1.0f, 0.0f, 10.0f);
    w.step();
    EXPECT_EQ(w.f(kParticle + kColumn), 0.5f);
    EXPECT_EQ(w.texel(4 * 64), 10u) << "column 0 of row 4";
    EXPECT_EQ(w.texel(4 * 64 - 1), 5u) << "i - 1 is the last texel of the row above";
    EXPECT_EQ(w.texel(4 * 64 + 1), 5u);
    EXPECT_EQ(w.texel(3 * 64 - 1), 5u) << "i - 65";

    // At the last column i + 1 falls on the next row's first texel.
    TextureWorld last;
    // Column 63.5 is still below the width, so nothing wraps. The centre is texel 319 and its
    // right neighbour is 320, the start of row 5.
    last.particle(62.5f, 4.0f, 1.0f, 0.0f, 10.0f);
    last.step();
    EXPECT_EQ(last.texel(4 * 64 + 63), 10u);
    EXPECT_EQ(last.texel(5 * 64), 5u);
}

TEST(ParticleTexture, TexelsStopAt255AndWritesOutsideThePictureAreLeftOut) {
    TextureWorld w;
    // The centre would reach 250 + 20 = 270 and its right neighbour 254 + 10 = 264; both must stop
    // at 255.
    kiln::write8(w.rdram, kPicture + 5 * 64 + 10, 250);
    kiln::write8(w.rdram, kPicture + 5 * 64 + 11, 254);
    w.particle(10.0f, 5.0f, 0.0f, 0.0f, 20.0f);
    w.step();
    EXPECT_EQ(w.texel(5 * 64 + 10), 255u);
    EXPECT_EQ(w.texel(5 * 64 + 11), 255u);
    EXPECT_EQ(w.texel(5 * 64 + 9), 10u);

    // Corners of the picture: neighbours up to two rows out would land in the bytes around it.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {63.0f, 31.0f}, {1.0f, 1.0f}}) {
        TextureWorld c;
        c.particle(x, y, 0.0f, 0.0f, 100.0f);
        c.step();
        for (uint32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(kiln::read8(c.rdram, kGuard + i), 0xAAu) << x << "," << y;
            ASSERT_EQ(kiln::read8(c.rdram, kPicture + kPictureBytes + i), 0xAAu) << x << "," << y;
        }
    }
}

TEST(ParticleTexture, AFadedParticleIsRebornAndACountOf0ClearsTheTexture) {
    TextureWorld w;
    w.set_f(kRebirth.f, 31.0f);
    kiln::write32(w.rdram, kBrightnessBase, 40);
    // A remainder by 1 is 0, so the reborn brightness is exactly the base of 40 whatever the
    // random word is.
    kiln::write32(w.rdram, kBrightnessRange, 1);
    w.set_f(kRebirth.d, 2.0f);
    w.set_f(kRebirth.e, 8.0f);
    // Brightness 1 - 2 = -1 is below 0, which triggers the rebirth on this step.
    w.particle(5.0f, 5.0f, 0.0f, 0.0f, 1.0f, -2.0f);
    w.step();
    EXPECT_EQ(w.f(kParticle + kRow), 31.0f) << "reborn at the rebirth row";
    EXPECT_EQ(w.f(kParticle + kBrightness), 40.0f);
    EXPECT_EQ(w.f(kParticle + kRowSpeed), -2.0f);
    // It fades to 0 over its rise of 8 to 15 rows: -(40 / (h / 2)).
    const float fade = w.f(kParticle + kFade);
    // The bounds are about -5.33 for a rise of 15 rows and -10 for one of 8. The height is random,
    // so only the range can be checked.
    EXPECT_LE(fade, -(40.0f / (15.0f / 2.0f)));
    EXPECT_GE(fade, -(40.0f / (8.0f / 2.0f)));
    for (uint32_t i = 0; i < kPictureBytes; ++i) ASSERT_EQ(w.texel(i), 0u) << "a reborn particle draws nothing";

    const uint32_t object = kObjPool;
    w.call(class9_spawn, {kTextureImage});
    ASSERT_EQ(w.u32(object + kTexture), kTextureImage);
    // With no particles to move, the update still copies its cleared picture, so every 0x77 must
    // turn to 0.
    kiln::write32(w.rdram, kMovedCount, 0);
    for (uint32_t i = 0; i < kPictureBytes; ++i) kiln::write8(w.rdram, kTextureImage + i, 0x77);
    w.call(class9_update, {object});
    for (uint32_t i = 0; i < kPictureBytes; ++i) ASSERT_EQ(kiln::read8(w.rdram, kTextureImage + i), 0u) << i;
    EXPECT_EQ(kiln::read8(w.rdram, kTextureImage + kPictureBytes), 0u) << "the byte after it was cleared before";
}

TEST(ParticleTexture, TheLevelsObjectTakesTheFirstTextureOfTheMaterialList) {
    struct Row {
        const char* name;
        std::vector<uint32_t> list;
        uint32_t texture;  // 0: no object
    };
    // Words come in pairs of command and operand. The first list holds two textures to show that
    // the search stops at the first; the second has one after the end command, which must be
    // ignored.
    const std::vector<Row> rows = {
        {"the first texture command",
         {0xE7000000, 0, 0xFD100000, 0x80500000, 0xFD100000, 0x80600000, 0xDF000000, 0},
         0x80500000},
        {"none before the end", {0xE7000000, 0, 0xDF000000, 0, 0xFD100000, 0x80600000}, 0},
    };
    for (const Row& row : rows) {
        TextureWorld w;
        const uint32_t model = 0x8034A000, part = model + 0x20, subpart = model + 0x40, list = model + 0x80;
        kiln::write32(w.rdram, model, part);
        kiln::write32(w.rdram, part, subpart);
        kiln::write32(w.rdram, subpart, list);
        for (uint32_t i = 0; i < row.list.size(); ++i) kiln::write32(w.rdram, list + 4 * i, row.list[i]);
        w.call(class9_spawn_level, {model});
        if (row.texture == 0) {
            // A run list head of -1 means that no object was allocated.
            EXPECT_EQ(kiln::reads16(w.rdram, kObjRunHead), -1) << row.name;
        } else {
            EXPECT_EQ(w.u32(kObjPool + kTexture), row.texture) << row.name;
            EXPECT_EQ(w.u32(kObjPool + obj::kClass), kClass) << row.name;
        }
    }
}

}  // namespace
}  // namespace game
