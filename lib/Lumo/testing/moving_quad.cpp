#include "moving_quad.hpp"

#include <cmath>

#include "interpreter/display_list_fixture.hpp"
#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/match_set.hpp"

namespace Lumo::testing {

// A game frame at time k (0, 1, 2 for three game frames; 1.5 for the moment between the last two):
// a shaded quad that turns and moves right, seen by a camera that pans left. Both transforms are
// tagged for interpolation of their position and rotation.
uint32_t writeMovingQuadFrame(FakeRDRAM& ram, float k, uint32_t base, uint32_t next) {
    const uint32_t kViewport = base + 0x1000, kProjection = base + 0x1100, kModel = base + 0x1200;
    const uint32_t kQuad = base + 0x2000, kTexture = base + 0x3000, kList = base + 0x4000;
    ram.viewport(kViewport, 640, 480, 511, 640, 480, 511);
    float4x4 pan = float4x4::identity();
    pan.m[3][0] = -6.0f * k;
    ram.matrix(kProjection, multiply(pan, sample::screenOrtho()));
    const float angle = 0.2f * k;
    float4x4 model = float4x4::identity();
    model.m[0][0] = std::cos(angle);
    model.m[0][1] = std::sin(angle);
    model.m[1][0] = -std::sin(angle);
    model.m[1][1] = std::cos(angle);
    model.m[3][0] = 120.0f + 16.0f * k;
    model.m[3][1] = 120.0f;
    ram.matrix(kModel, model);
    ram.vertex(kQuad + 0, -50, -40, 0, 0, 0, 0xF0C020FF);
    ram.vertex(kQuad + 16, 50, -40, 0, 0, 0, 0xF0C020FF);
    ram.vertex(kQuad + 32, 50, 40, 0, 0, 0, 0x20A0F0FF);
    ram.vertex(kQuad + 48, -50, 40, 0, 0, 0, 0x20A0F0FF);
    // A textured strip beside it, 40 texels wide (s10.5), over a 16-texel texture of four stripes.
    ram.vertex(kQuad + 64, 60, -20, 0, 0, 0);
    ram.vertex(kQuad + 80, 100, -20, 0, 40 * 32, 0);
    ram.vertex(kQuad + 96, 100, 20, 0, 40 * 32, 40 * 32);
    ram.vertex(kQuad + 112, 60, 20, 0, 0, 40 * 32);
    const uint16_t stripes[4] = {0xF801, 0x07C1, 0x003F, 0xFFFF};
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 16; x++) ram.half(kTexture + (y * 16 + x) * 2, stripes[x / 4]);
    // Interpolate, position 1, rotation 1, scale 1, skew 1, tile 1; order 1 (paired through the draws).
    const uint32_t settings = 1u << 2 | 1u << 3 | 1u << 5 | 1u << 7 | 1u << 9 | 1u << 15 | 1u << 17;
    // The tile scrolls two texels a frame (10.2), wrapping every 16 texels (mask 4).
    const auto uls = uint32_t(std::lround(8.0f * k));
    ListWriter dl(ram, kList);
    dl.colorImage(kMovingQuadColorImage, 320)
        .scissor(0, 0, 320 * 4, 240 * 4)
        .otherMode(3u << 20, 0)
        .fillColor(0x00010001u)
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .magic(1, 0x64)
        .cmd(0x6400000Cu, kAutomaticTransformId)
        .cmd(settings | 2u, 0)
        .viewport(kViewport)
        .matrix(kProjection, 0x04 | 0x02)
        .cmd(0x6400000Cu, kAutomaticTransformId)
        .cmd(settings, 0)
        .matrix(kModel, 0x02)
        .geometryMode(0, 0x4 | 0x200000)
        .otherMode(0, 0)
        // Shade, in both cycles: (0 - 0) x 0 + shade for colour and alpha.
        .cmd(0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 15u << 5 | 31u,
             15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 4u << 15 | 7u << 12 | 4u << 9 | 4u << 6 | 7u << 3 | 4u)
        .vertices(kQuad, 4, 0)
        .triangle(0, 1, 2)
        .triangle(0, 2, 3)
        .textureImage(0, 2, 16, kTexture)
        .tile(7, 0, 2, 4, 0)
        .loadTile(7, 0, 0, 15 * 4, 15 * 4)
        .cmd(0xF5000000u | 2u << 19 | 4u << 9, 4u << 14 | 4u << 4)
        .tileSize(0, uls, 0, uls + 15 * 4, 15 * 4)
        .otherMode(6u << 9, 0)
        // The texel, in both cycles: (0 - 0) x 0 + texel 0 for colour and alpha.
        .cmd(0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 15u << 5 | 31u,
             15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 1u << 15 | 7u << 12 | 1u << 9 | 1u << 6 | 7u << 3 | 1u)
        .cmd(0xD7000002u, 0xFFFFFFFFu)
        .vertices(kQuad + 64, 4, 0)
        .triangle(0, 1, 2)
        .triangle(0, 2, 3)
        .fullSync();
    if (next != 0) {
        dl.branch(next);
    } else {
        dl.end();
    }
    return kList;
}

}  // namespace Lumo::testing
