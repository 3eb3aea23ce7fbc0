/*
 * Computes on the CPU what the vertex passes give for one vertex. Both functions take the shared
 * input arrays and a vertex number, and reach matrices, lights, fog and viewports through the
 * per-vertex index arrays. processVertex yields the screen position, texture coordinates and lit
 * or fogged colour; worldVertex yields the world position, its motion since the previous frame and
 * the normal. Points are row vectors, so a product of matrices applies its left factor first, and
 * a frame weight below 1 steps a position back along its velocity.
 */
#include "vertex_reference.hpp"

#include <algorithm>
#include <cmath>

namespace Lumo::reference {

namespace {
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

// Row vector times matrix: p × M.
Vec4 rowTimes(const Vec4& p, const float4x4& m) {
    Vec4 r{};
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) r[j] += p[i] * m.m[i][j];
    }
    return r;
}

// Matrix times column vector: M × v, the direction form.
Vec4 timesColumn(const float4x4& m, const Vec4& v) {
    Vec4 r{};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) r[i] += m.m[i][j] * v[j];
    }
    return r;
}

float4x4 multiply(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector comes back as zero, which keeps NaN out of the dot products that follow.
Vec3 normalized(const Vec3& v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0.0f) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 xyz(const Vec4& v) { return {v[0], v[1], v[2]}; }
}  // namespace

ProcessedVertex processVertex(const VertexInputs& in, uint32_t v, float curFrameWeight) {
    const float4x4& vp = in.viewProj[in.viewProjIndices[v]];
    const float4x4& w = in.world[in.worldIndices[v]];
    const Vec3 n = {static_cast<int8_t>(in.col[4 * v]) / 127.0f, static_cast<int8_t>(in.col[4 * v + 1]) / 127.0f,
                    static_cast<int8_t>(in.col[4 * v + 2]) / 127.0f};
    // Weight 1 leaves the current position; weight 0.25 takes three quarters of the velocity off
    // it.
    const float back = 1.0f - curFrameWeight;
    const Vec4 p = {in.pos[3 * v] - in.vel[3 * v] * back, in.pos[3 * v + 1] - in.vel[3 * v + 1] * back,
                    in.pos[3 * v + 2] - in.vel[3 * v + 2] * back, 1.0f};
    const Vec4 clip = rowTimes(p, multiply(w, vp));
    const float cw = clip[3] == 0.0f ? 0.000001f : clip[3];

    ProcessedVertex out{};
    float alpha = in.col[4 * v + 3] / 255.0f;
    // Fog indices are one-based: 0 means no fog and keeps the vertex's own alpha, while 1 selects
    // fogs[0].
    if (in.fogIndices[v] > 0) {
        const RSPFog& fog = in.fogs[in.fogIndices[v] - 1];
        alpha = std::clamp((std::max(clip[2], 0.0f) / cw * fog.mul + fog.offset) / 255.0f, 0.0f, 1.0f);
    }

    float t[2] = {in.tc[2 * v], in.tc[2 * v + 1]};
    // Bit 0 turns on generated coordinates, bit 1 picks the arccosine form and the rest is the
    // entry number: 7 is entry 1 with arccosine, 5 is entry 1 without.
    const uint32_t lookAtIndex = in.lookAtIndices[v];
    if ((lookAtIndex & 1) == 0) {
        t[0] -= in.tcVel[2 * v] * back;
        t[1] -= in.tcVel[2 * v + 1] * back;
    } else {
        const RSPLookAt& lookAt = in.lookAts[lookAtIndex >> 2];
        // Multiplying the direction by the world matrix as a column lets it be compared with the
        // untransformed normal, since n · (M × d) equals (n × M) · d.
        const Vec3 ax = normalized(xyz(timesColumn(w, {lookAt.x[0], lookAt.x[1], lookAt.x[2], 0})));
        const Vec3 ay = normalized(xyz(timesColumn(w, {lookAt.y[0], lookAt.y[1], lookAt.y[2], 0})));
        // The clamp is needed before acos: n is not normalized, so a normal of (127, 127, 127) has
        // length 1.73 and its dot product can pass 1.
        const float d[2] = {std::clamp(dot(n, ax), -1.0f, 1.0f), std::clamp(dot(n, ay), -1.0f, 1.0f)};
        for (int k = 0; k < 2; k++) {
            // Both forms run from 0 at d = -1 through 512 at d = 0 to 1024 at d = 1; they differ
            // in the curve between.
            const float g = (lookAtIndex & 2) != 0 ? std::acos(-d[k]) * 325.9493103027344f : (d[k] + 1.0f) * 512.0f;
            t[k] = t[k] * (1.0f / 65536.0f) * g;
        }
    }

    Vec3 rgb = {in.col[4 * v] / 255.0f, in.col[4 * v + 1] / 255.0f, in.col[4 * v + 2] / 255.0f};
    const uint32_t count = in.lightCounts[v];
    if (count > 0) {
        const uint32_t first = in.lightIndices[v];
        // The last light of the range is the ambient one. With first 10 and count 3, lights 10 and
        // 11 are looped over and 12 starts the sum; a count of 1 leaves ambient alone.
        const RSPLight& ambient = in.lights[first + count - 1];
        Vec3 sum = {ambient.col[0], ambient.col[1], ambient.col[2]};
        for (uint32_t j = first; j + 1 < first + count; j++) {
            const RSPLight& light = in.lights[j];
            float factor;
            // A kc of 0 marks a directional light, whose posDir is a direction; otherwise posDir
            // is a world position.
            if (light.kc == 0) {
                const Vec3 dir =
                    normalized(xyz(timesColumn(w, {light.posDir[0], light.posDir[1], light.posDir[2], 0})));
                factor = std::max(dot(n, dir), 0.0f);
            } else {
                const Vec3 q = xyz(rowTimes({in.pos[3 * v], in.pos[3 * v + 1], in.pos[3 * v + 2], 1.0f}, w));
                Vec3 delta = {light.posDir[0] - q[0], light.posDir[1] - q[1], light.posDir[2] - q[2]};
                // The z difference counts twice, so a delta of (3, 0, 4) measures sqrt(41), about
                // 6.4.
                const float dist = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + 2.0f * delta[2] * delta[2]);
                if (dist > 0.0f) delta = {delta[0] / dist, delta[1] / dist, delta[2] / dist};
                const float lambert =
                    std::clamp(dot(n, xyz(timesColumn(w, {delta[0], delta[1], delta[2], 0}))) * 4.0f, 0.0f, 1.0f);
                const float reciprocal =
                    1.0f / (0.5f + light.kc / 16.0f + light.kl * dist / 32768.0f + light.kq * dist * dist / 524288.0f);
                // The reciprocal wraps just above 1 instead of saturating: kc 8 with no other
                // terms gives 1 and stays 1, while kc 1 gives 1.778 and becomes about 0.778.
                factor = lambert * std::fmod(reciprocal, 1.0000009536743164f);
            }
            for (int k = 0; k < 3; k++) sum[k] += light.col[k] * factor;
        }
        for (int k = 0; k < 3; k++) rgb[k] = std::min(sum[k], 1.0f);
    }

    const RSPViewport& viewport = in.viewports[in.viewProjIndices[v]];
    // Dividing y by -cw turns it over, as clip space points up and the screen down.
    const float s[3] = {clip[0] / cw, clip[1] / -cw, clip[2] / cw};
    for (int k = 0; k < 3; k++) out.pos[k] = s[k] * viewport.scale[k] + viewport.translate[k];
    out.pos[3] = cw;
    out.tc = {t[0], t[1]};
    out.col = {rgb[0], rgb[1], rgb[2], alpha};
    return out;
}

WorldVertex worldVertex(const VertexInputs& in, const std::vector<float4x4>& invTWorld,
                        const std::vector<float4x4>& prevWorld, uint32_t v, float prevFrameWeight,
                        float curFrameWeight) {
    const uint32_t w = in.worldIndices[v];
    const auto placed = [&](float weight) {
        const float back = 1.0f - weight;
        return Vec4{in.pos[3 * v] - in.vel[3 * v] * back, in.pos[3 * v + 1] - in.vel[3 * v + 1] * back,
                    in.pos[3 * v + 2] - in.vel[3 * v + 2] * back, 1.0f};
    };
    WorldVertex out{};
    out.pos = rowTimes(placed(curFrameWeight), in.world[w]);
    const Vec4 previous = rowTimes(placed(prevFrameWeight), prevWorld[w]);
    // Each end uses its own weight and its own world matrix, so the difference holds the motion of
    // both vertex and object.
    for (int k = 0; k < 4; k++) out.vel[k] = out.pos[k] - previous[k];
    // The bytes need no division by 127 here because the transformed normal is scaled to length 1
    // anyway.
    const Vec3 n = {float(static_cast<int8_t>(in.col[4 * v])), float(static_cast<int8_t>(in.col[4 * v + 1])),
                    float(static_cast<int8_t>(in.col[4 * v + 2]))};
    out.norm = {0, 0, 0, 1};
    if (n[0] != 0 || n[1] != 0 || n[2] != 0) {
        // The 0 in the fourth place keeps the matrix's last row, its translation, out of the
        // normal.
        const Vec3 t = normalized(xyz(rowTimes({n[0], n[1], n[2], 0.0f}, invTWorld[w])));
        out.norm = {t[0], t[1], t[2], 1.0f};
    }
    return out;
}

}  // namespace Lumo::reference
