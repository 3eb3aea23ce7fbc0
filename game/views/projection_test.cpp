/*
 * Runs view_project_point on a planted camera, perspective and viewport, and checks when it
 * refuses a point, where an accepted point lands and which memory it changes. The view record
 * decides acceptance on the ground plane while the two matrices and the viewport produce the
 * screen position, so the fixture has to describe the same camera in both. Expected positions come
 * from reference(), which repeats the calculation in double precision from the stored matrices.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "views/views.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

using testing::ViewWorld;

constexpr uint32_t kPoint = 0x80330000;
constexpr uint32_t kOut = 0x80330010;
constexpr uint32_t kViewport = 0x80330100;
constexpr uint8_t kArea = 2;
constexpr double kScreenWidth = 320.0;

using Matrix = std::array<std::array<double, 4>, 4>;

// Rows lie 16 bytes apart and points multiply from the left as row vectors, so row 3 holds the
// translation; read_matrix has to use the same layout.
void plant_matrix(uint8_t* rdram, uint32_t a, const Matrix& m) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) kiln::writef32(rdram, a + 16 * r + 4 * c, static_cast<float>(m[r][c]));
}
Matrix read_matrix(const uint8_t* rdram, uint32_t a) {
    Matrix m{};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) m[r][c] = kiln::readf32(rdram, a + 16 * r + 4 * c);
    return m;
}

// A camera at (100, 200, 50) looking along +y (the matrices take points as (x, height, y)), and a
// perspective with a 60-degree field of view; the viewport is 320 x 240 pixels in quarter pixels.
struct ProjectionWorld : ViewWorld {
    ProjectionWorld() {
        views(1);
        const uint32_t t = tank_at(0);
        Matrix view{};
        // World (x, h, y) to camera space (right, up, -forward): right = x, up = h, forward = y.
        view[0] = {1, 0, 0, 0};
        // Height is the second input and ground y the third, negated. With the translation below,
        // (100, 300) at height 50 becomes (0, 0, -100), and the -1 in the projection turns that
        // into w = 100.
        view[1] = {0, 1, 0, 0};
        view[2] = {0, 0, -1, 0};
        view[3] = {-100, -50, 200, 1};
        const double f = 1.0 / std::tan(M_PI / 6.0), aspect = 4.0 / 3.0, n = 10.0, fa = 5000.0;
        Matrix proj{};
        proj[0] = {f / aspect, 0, 0, 0};
        proj[1] = {0, f, 0, 0};
        proj[2] = {0, 0, (n + fa) / (n - fa), -1};
        proj[3] = {0, 0, 2 * n * fa / (n - fa), 0};
        plant_matrix(rdram, t + view_tank::kViewMatrix, view);
        plant_matrix(rdram, t + view_tank::kProjectionMatrix, proj);
        kiln::write32(rdram, t + view_tank::kViewport, kViewport);
        // Scale and translation in quarter pixels: 640 / 4 = 160 is both half the width and the
        // centre, so x runs from 0 to 320.
        kiln::write16(rdram, kViewport + 0x0, 640);
        kiln::write16(rdram, kViewport + 0x2, 480);
        kiln::write16(rdram, kViewport + 0x8, 640);
        kiln::write16(rdram, kViewport + 0xA, 480);
        // Has to repeat the eye (100, 200) of the view matrix, since the wedge test reads this
        // record and not the matrix.
        plant_view(0, 100.0f, 200.0f, 0.0f, 1.0f, 1.0f, kArea);
    }
    uint32_t project(float x, float y, float h, uint32_t view = 0, uint32_t area = kArea) {
        // The point is stored as x, y, height, whereas reference() feeds the matrices x, height,
        // y.
        kiln::testing::plant_floats(rdram, kPoint, {x, y, h});
        return call(view_project_point, {kPoint, kOut, area, view});
    }
    // The projection worked in double precision from the matrices as stored.
    std::array<double, 3> reference(float x, float y, float h) {
        const Matrix a = read_matrix(rdram, tank_at(0) + view_tank::kViewMatrix);
        const Matrix b = read_matrix(rdram, tank_at(0) + view_tank::kProjectionMatrix);
        const double p[4] = {x, h, y, 1.0};
        double q[4] = {};
        for (int c = 0; c < 4; ++c) {
            double col[4] = {};
            for (int k = 0; k < 4; ++k) col[k] = b[k][c];
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) q[c] += p[r] * a[r][k] * col[k];
        }
        const double sx = q[0] / q[3], depth = q[2] / q[3], sy = q[1] / q[3];
        // Same order as the routine's output: screen x, depth, screen y. The vertical scale is
        // negative because screen y grows downwards.
        return {(sx * 640.0 + 640.0) / 4.0, depth, (sy * -480.0 + 480.0) / 4.0};
    }
};

TEST(ViewProjection, APointAheadLandsOnTheScreenAndAnAbsentViewWritesNothing) {
    ProjectionWorld w;
    ASSERT_EQ(w.project(100.0f, 300.0f, 50.0f), 1u);
    EXPECT_NEAR(w.f(kOut), 160.0f, 1e-3) << "straight ahead is the centre";
    EXPECT_NEAR(w.f(kOut + 8), 120.0f, 1e-3);
    // Overwrites the first result, so that a refused call which still wrote would be noticed.
    kiln::testing::plant_floats(w.rdram, kOut, {-1.0f, -1.0f, -1.0f});
    struct Case {
        const char* name;
        float x, y;
        uint32_t view, area;
    };
    // Behind the camera a is -100 and fails a > 0. On the boundary a and b are both 100, and the
    // test |b| < a is strict.
    const Case cases[] = {
        {"no tank", 100.0f, 300.0f, kNoTank, kArea},
        {"another area", 100.0f, 300.0f, 0, kArea + 1},
        {"behind the camera", 100.0f, 100.0f, 0, kArea},
        {"on the wedge boundary", 200.0f, 300.0f, 0, kArea},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.project(c.x, c.y, 50.0f, c.view, c.area), 0u) << c.name;
        EXPECT_FLOAT_EQ(w.f(kOut), -1.0f) << c.name;
    }
    // Done last, because without a viewport this world refuses every point.
    kiln::write32(w.rdram, tank_at(0) + view_tank::kViewport, 0);
    EXPECT_EQ(w.project(100.0f, 300.0f, 50.0f), 0u) << "no viewport";
    EXPECT_FLOAT_EQ(w.f(kOut), -1.0f);
}

TEST(ViewProjection, AViewThatSeesAllProjectsPointsBehindToo) {
    ProjectionWorld w;
    kiln::write8(w.rdram, view_at(0) + view::kAlwaysVisible, 1);
    // Here w is -100, so the picture is mirrored: a point 30 above the eye lands near y = 182,
    // below the centre at 120. At eye height it would give 120 either way and prove nothing.
    EXPECT_EQ(w.project(100.0f, 100.0f, 80.0f), 1u);
    const auto ref = w.reference(100.0f, 100.0f, 80.0f);
    EXPECT_NEAR(w.f(kOut + 8), ref[2], 1e-3);
}

TEST(ViewProjection, AgreesWithADoublePrecisionReferenceOverRandomPoints) {
    ProjectionWorld w;
    std::mt19937 rng(1234);
    // Sideways ratios up to 0.95 stay inside the 45-degree wedge, so each call must return 1,
    // although the outermost points land off the screen: 0.95 gives x of about 357.
    std::uniform_real_distribution<float> ahead(20.0f, 3000.0f), side(-0.95f, 0.95f), height(-200.0f, 300.0f);
    double worst = 0.0;
    for (int n = 0; n < 10000; ++n) {
        const float d = ahead(rng);
        const float x = 100.0f + side(rng) * d, y = 200.0f + d, h = height(rng);
        ASSERT_EQ(w.project(x, y, h), 1u) << n;
        const auto ref = w.reference(x, y, h);
        worst = std::max({worst, std::fabs(w.f(kOut) - ref[0]), std::fabs(w.f(kOut + 8) - ref[2])});
    }
    // The bound is 0.032 pixels, for the larger of the two screen errors.
    EXPECT_LT(worst, 1e-4 * kScreenWidth);
}

TEST(ViewProjection, ARerunOnACopiedContextTouchesOnlyItsOutputAndStack) {
    ProjectionWorld w;
    kiln::testing::plant_floats(w.rdram, kPoint, {150.0f, 600.0f, 20.0f});
    // The console's 8 MB and the expansion memory, before.
    constexpr uint32_t kSize = 0x800000;
    std::vector<uint8_t> before(kSize);
    std::memcpy(before.data(), w.rdram.get(), kSize);
    RegisterContext copy = *w.ctx.get();
    // f_odd points into the context's own registers. A plain copy would still point into the
    // original, so it is moved to the same offset within the copy.
    copy.f_odd = reinterpret_cast<uint32_t*>(&copy.f0) + (w.ctx->f_odd - reinterpret_cast<uint32_t*>(&w.ctx->f0));
    // Addresses are held sign-extended in the 64-bit registers, as the other pointer arguments
    // below are.
    copy.r29 = kiln::sext32(kiln::testing::kTestStackPointer - 0x400);
    copy.r4 = kiln::sext32(kPoint);
    copy.r5 = kiln::sext32(kOut);
    copy.r6 = kArea;
    copy.r7 = 0;
    // Called directly: the test world's table holds the in-match screens' recording stand-in here.
    view_project_point(w.rdram, &copy);
    ASSERT_EQ(static_cast<uint32_t>(copy.r2), 1u);
    EXPECT_EQ(static_cast<uint32_t>(copy.r29), kiln::testing::kTestStackPointer - 0x400) << "the stack is given back";
    const uint32_t out = kOut - 0x80000000u;
    // The two comparisons leave out just the 12 output bytes. The call also writes a product
    // matrix to its frame, so the test stack has to lie outside these 8 MB.
    EXPECT_EQ(std::memcmp(w.rdram.get(), before.data(), out), 0);
    EXPECT_EQ(std::memcmp(w.rdram.get() + out + 12, before.data() + out + 12, kSize - out - 12), 0);
    const auto ref = w.reference(150.0f, 600.0f, 20.0f);
    EXPECT_NEAR(w.f(kOut), ref[0], 1e-3);
}

}  // namespace
}  // namespace game
