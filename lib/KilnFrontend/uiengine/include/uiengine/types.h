// Small value types shared by the whole engine: vectors, rectangles, colours, matrices, vertices.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace uiengine {

// The largest magnitude of a number in a property value and of a resolved length in pixels. Style
// sheets come from mods as well; bounding what they can say keeps layout arithmetic finite.
constexpr float kMaxMagnitude = 1.0e7f;

// A length or position bounded to the range above; not-a-number becomes 0.
inline float bounded(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -kMaxMagnitude, kMaxMagnitude);
}

// Converts to int, saturating at the ends of int's range; not-a-number becomes 0.
inline int saturate_int(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = -2147483648.0, hi = 2147483647.0;
    return static_cast<int>(std::clamp(v, lo, hi));
}

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;
    constexpr Vector2f() = default;
    constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2f operator+(Vector2f o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2f operator-(Vector2f o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2f operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2f&) const = default;
};

struct Vector2i {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const Vector2i&) const = default;
};

struct Rectf {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool contains(Vector2f p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool empty() const { return width <= 0.0f || height <= 0.0f; }
    Rectf intersect(const Rectf& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
    }
    bool operator==(const Rectf&) const = default;
};

// Straight (not premultiplied) 8-bit RGBA.
struct Colourb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    constexpr bool operator==(const Colourb&) const = default;
    Colourb with_opacity(float opacity) const {
        Colourb c = *this;
        c.alpha = static_cast<uint8_t>(std::clamp(std::lround(alpha * opacity), 0L, 255L));
        return c;
    }
    Colourb multiply(Colourb o) const {
        return {static_cast<uint8_t>(red * o.red / 255), static_cast<uint8_t>(green * o.green / 255),
                static_cast<uint8_t>(blue * o.blue / 255), static_cast<uint8_t>(alpha * o.alpha / 255)};
    }
};

// 4x4 matrix stored column after column; it maps column vectors (M * v).
struct Matrix4f {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4f identity() { return {}; }
    static Matrix4f translate(float x, float y) {
        Matrix4f r;
        r.m[12] = x;
        r.m[13] = y;
        return r;
    }
    static Matrix4f scale(float x, float y) {
        Matrix4f r;
        r.m[0] = x;
        r.m[5] = y;
        return r;
    }
    static Matrix4f rotate(float degrees) {
        float a = degrees * 3.14159265358979f / 180.0f;
        float c = std::cos(a), s = std::sin(a);
        Matrix4f r;
        r.m[0] = c;
        r.m[1] = s;
        r.m[4] = -s;
        r.m[5] = c;
        return r;
    }
    float at(int row, int col) const { return m[col * 4 + row]; }
    float& at(int row, int col) { return m[col * 4 + row]; }
    Matrix4f operator*(const Matrix4f& o) const {
        Matrix4f r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
                r.at(row, col) = s;
            }
        return r;
    }
    Vector2f transform_point(Vector2f p) const {
        float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 3);
        float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 3);
        float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 3);
        if (w != 0.0f && w != 1.0f) return {x / w, y / w};
        return {x, y};
    }
    bool is_identity() const { return m == Matrix4f{}.m; }
    // Inverse of the 2D affine part (the only kind of transform the engine builds). Returns false for a
    // singular matrix (a scale of zero), which then hides the element from the pointer.
    bool inverse_2d(Matrix4f& out) const {
        float a = at(0, 0), b = at(0, 1), c = at(1, 0), d = at(1, 1), tx = at(0, 3), ty = at(1, 3);
        float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) return false;
        float inv = 1.0f / det;
        out = Matrix4f{};
        out.at(0, 0) = d * inv;
        out.at(0, 1) = -b * inv;
        out.at(1, 0) = -c * inv;
        out.at(1, 1) = a * inv;
        out.at(0, 3) = -(out.at(0, 0) * tx + out.at(0, 1) * ty);
        out.at(1, 3) = -(out.at(1, 0) * tx + out.at(1, 1) * ty);
        return true;
    }
};

// One vertex as the render interface receives it: 20 bytes, position, colour, texture coordinate.
struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the render interface's vertex layout is 20 bytes");

// 0 means "no texture" (untextured geometry is drawn with its vertex colours).
using TextureHandle = uint64_t;

}  // namespace uiengine
