// The interpolation path runs decompose, blend and compose for every matched transform of every
// presented frame; it must not be slower than the same steps done with glm.
#include "lumo/common/transform_math.hpp"

#include <cstring>

#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace {

// Scale acts first, then rotation, then translation, since glm's column vectors stand to the right
// of the matrix. No skew or perspective goes in, so the recovered skew is near zero and the
// perspective row is (0, 0, 0, 1).
glm::mat4 sampleMatrix(float angle) {
    const glm::mat4 id(1.0f);
    return glm::translate(id, glm::vec3(10.0f, -4.0f, 30.0f)) *
           glm::rotate(id, angle, glm::normalize(glm::vec3(0.2f, 1.0f, -0.3f))) *
           glm::scale(id, glm::vec3(1.5f, 1.5f, 2.0f));
}

void BM_DecomposeBlendCompose(benchmark::State& state) {
    Lumo::float4x4 prev, cur;
    const glm::mat4 a = sampleMatrix(0.3f), b = sampleMatrix(0.5f);
    std::memcpy(prev.m, &a[0][0], sizeof prev.m);
    std::memcpy(cur.m, &b[0][0], sizeof cur.m);
    // The values go in by position, so a member added or moved in DecomposedBlend changes the work
    // measured here.
    const Lumo::DecomposedBlend blend{true, true, true, true, true, true};
    for (auto _ : state) {
        // Makes the compiler treat prev as touched in each iteration, so its decomposition cannot
        // be done once ahead of the loop.
        benchmark::DoNotOptimize(prev);
        const Lumo::DecomposedTransform p(prev), c(cur);
        Lumo::DecomposedTransform mid;
        Lumo::interpolateDecomposed(mid, p, c, 0.5f, blend);
        Lumo::float4x4 out;
        Lumo::composeTransform(out, mid.rotation, mid.scale, mid.skew, mid.translation, mid.perspective);
        // Without a use of the result the compiler could drop the computation.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DecomposeBlendCompose);

// The same work with glm: its decomposition, its spherical blend and a product of its factors.
void BM_GlmDecomposeBlendCompose(benchmark::State& state) {
    glm::mat4 prev = sampleMatrix(0.3f);
    const glm::mat4 cur = sampleMatrix(0.5f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(prev);
        glm::vec3 s0, s1, t0, t1, k0, k1;
        glm::quat q0, q1;
        glm::vec4 p0, p1;
        glm::decompose(prev, s0, q0, t0, k0, p0);
        glm::decompose(cur, s1, q1, t1, k1, p1);
        const glm::vec3 s = glm::mix(s0, s1, 0.5f), t = glm::mix(t0, t1, 0.5f), k = glm::mix(k0, k1, 0.5f);
        const glm::vec4 p = glm::mix(p0, p1, 0.5f);
        const glm::quat q = glm::normalize(glm::slerp(q0, q1, 0.5f));
        glm::mat4 perspective(1.0f);
        // glm indexes the column first, so [i][3] walks the bottom row, the one that produces w.
        perspective[0][3] = p.x;
        perspective[1][3] = p.y;
        perspective[2][3] = p.z;
        perspective[3][3] = p.w;
        glm::mat4 skew(1.0f);
        // glm orders its skew as yz, xz, xy, which puts k.x at column 2, row 1.
        skew[2][1] = k.x;
        skew[2][0] = k.y;
        skew[1][0] = k.z;
        // Read from the right, a point is scaled, skewed, rotated, moved and then given its
        // perspective; another order would not rebuild what decompose took apart.
        const glm::mat4 out = perspective * glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(q) * skew *
                              glm::scale(glm::mat4(1.0f), s);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GlmDecomposeBlendCompose);

}  // namespace
