/*
 * Each update throws the two inner points of an arc to new places, and each draw builds the curve
 * afresh from the four stored points. The draw copies them to a list on its own stack, has
 * arc_subdivide refine that list in place four times, and draws a model at each point. The passes
 * must run in order 0 to 3, because each takes its input count from its own entry of a shared
 * table; the fifth entry gives the number drawn.
 */
#include "objects/jitter_arc.hpp"

#include <array>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "system/vec.hpp"

namespace game {

namespace {

using namespace objective;
using namespace jitter_arc;

constexpr uint32_t kPointSize = 12;
constexpr uint32_t kMaxPassInput = (kMaxPoints + 1) / 2;  // 49 points refine to 97

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 operator/(Vec3 a, float k) { return {a.x / k, a.y / k, a.z / k}; }

float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A neighbour of length 0 would divide the bend by zero; it bends nothing instead.
float ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

uint32_t pass_count(const uint8_t* rdram, uint32_t k) {
    const auto n = static_cast<int32_t>(kiln::read32(rdram, kPointCounts + 4 * k));
    // Cast to unsigned, a negative count would become huge and be cut to the maximum instead of
    // counting as no points.
    if (n < 0) return 0;
    return static_cast<uint32_t>(n);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class18_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arc = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const Vec3 a = read_vec3(rdram, arc + kEndA);
    const Vec3 b = read_vec3(rdram, arc + kEndB);
    // With a divisor of 2, ends at 0 and 100 give 50. Both inner points scatter around this one
    // spot.
    const Vec3 m = a + (b - a) / kiln::readf32(rdram, kDivisor);
    const float range = kiln::readf32(rdram, kRange);
    const float offset = kiln::readf32(rdram, kOffset);
    for (uint32_t inner : {kInner1, kInner2}) {
        kiln::writef32(rdram, arc + inner, m.x + random_float(rdram, ctx, range) - offset);
        // The height is drawn between x and y, and that order decides which random number each
        // gets. Nothing is subtracted here, so with a positive offset the height never falls below
        // the line.
        kiln::writef32(rdram, arc + inner + 8, m.z + random_float(rdram, ctx, offset));
        kiln::writef32(rdram, arc + inner + 4, m.y + random_float(rdram, ctx, range) - offset);
    }
}

[[gnu::noinline, gnu::noipa]] void arc_subdivide(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t k = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20 + kMaxPassInput * kPointSize);
    const uint32_t copy = frame.base() + 0x20;
    uint32_t n = pass_count(rdram, k & 3);
    if (n > kMaxPassInput) n = kMaxPassInput;
    // The end rules read three points.
    if (n < 3) return;
    // Results go back into the same list at twice the old index, over points still needed, so the
    // pass works from a copy.
    call_at(rdram, ctx, kLibBlockCopy, {list, copy, n * kPointSize});
    std::array<Vec3, kMaxPassInput> l{};
    std::array<float, kMaxPassInput> s{};
    for (uint32_t i = 0; i < n; ++i) l[i] = read_vec3(rdram, copy + kPointSize * i);
    for (uint32_t i = 0; i + 1 < n; ++i) s[i] = length(l[i + 1] - l[i]);
    const float c1 = kiln::readf32(rdram, kInnerC1);
    const float c2 = kiln::readf32(rdram, kInnerC2);
    const float c3 = kiln::readf32(rdram, kEndC3);
    const float c4 = kiln::readf32(rdram, kEndC4);
    // Each inner segment is extended from both sides and the two guesses are combined. With four
    // points this runs once, for i = 1, and fills slot 3.
    for (uint32_t i = 1; i + 2 < n; ++i) {
        const float t1 = ratio(s[i], s[i - 1]) / c1;
        const float t3 = ratio(s[i], s[i + 1]) / c1;
        write_vec3(rdram, list + kPointSize * (2 * i + 1),
                   ((l[i] + (l[i] - l[i - 1]) * t1) + (l[i + 1] + (l[i + 1] - l[i + 2]) * t3)) / c2);
    }
    // The first segment has no neighbour before it, so its rule leans on the end point instead.
    // With c3 = 3, c4 = 2 and points at 0, 1, 2 it gives (1/3 + 1 - 1/3) / 2 = 0.5.
    write_vec3(rdram, list + kPointSize,
               ((l[0] * 2.0f + l[1]) / c3 + l[1] + (l[1] - l[2]) * (ratio(s[0], s[1]) / c3)) / c4);
    // The same rule mirrored for the last segment; with four points it fills slot 5.
    write_vec3(
        rdram, list + kPointSize * (2 * (n - 2) + 1),
        ((l[n - 1] * 2.0f + l[n - 2]) / c3 + l[n - 2] + (l[n - 2] - l[n - 3]) * (ratio(s[n - 2], s[n - 3]) / c3)) / c4);
    // The old points return unchanged to the even slots, so four points end up in 0, 2, 4 and 6.
    for (uint32_t i = 0; i < n; ++i) write_vec3(rdram, list + kPointSize * 2 * i, l[i]);
}

[[gnu::noinline, gnu::noipa]] void class18_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arc = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20 + kMatrixRecordSize + 4 + kMaxPoints * kPointSize);
    const uint32_t matrix = frame.base() + 0x20;
    const uint32_t list = matrix + kMatrixRecordSize + 4;
    const uint32_t area = kiln::read8(rdram, arc + kArea);
    const uint32_t mask = visible_mask(rdram, ctx, kiln::readf32(rdram, arc + kEndA),
                                       kiln::readf32(rdram, arc + kEndA + 4), 300.0f, area);
    if (mask == 0) return;
    // The two ends and the two inner points lie back to back in the record, so one copy of 48
    // bytes brings them over in curve order.
    copy_words(rdram, arc + kEndA, list, 4 * kPointSize);
    for (uint32_t k = 0; k < 4; ++k) call_at(rdram, ctx, kArcSubdivide, {list, k});
    const uint32_t lights = call_at_u32(rdram, ctx, kLightEntryWord, {area});
    uint32_t count = pass_count(rdram, 4);
    if (count > kMaxPoints) count = kMaxPoints;
    const uint32_t model = model_entry(rdram, kModel);
    const uint32_t scale = kiln::read32(rdram, kModelScale);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = list + kPointSize * i;
        // The matrix is reset for each point, so one model's placement and scale do not carry into
        // the next.
        copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {matrix, kiln::read32(rdram, p), kiln::read32(rdram, p + 8), kiln::read32(rdram, p + 4), 0});
        call_at(rdram, ctx, kMtx4Scale, {matrix, scale, scale, scale});
        call_at(rdram, ctx, kObjectDrawInViews, {model, lights, matrix, 0, 0, 0, mask});
    }
}

}  // namespace game
