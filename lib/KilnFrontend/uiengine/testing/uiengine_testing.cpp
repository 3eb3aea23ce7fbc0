/*
 * Records what the engine draws and can replay it into pixels on the CPU, so tests need no
 * graphics device. Scissor and transform calls only change current state; each render_geometry
 * call stores a snapshot of it, so state has to be set before the geometry it affects. Textures
 * are kept by handle, either generated from bytes or copied from images registered with add_image.
 * rasterise then draws the calls in recorded order and looks textures up as it runs, so those
 * still needed must not have been released.
 */
#include "uiengine_testing.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace uiengine::testing {

void RecordingRenderInterface::render_geometry(const Vertex* vertices, int num_vertices, const int* indices,
                                               int num_indices, TextureHandle texture, Vector2f translation) {
    // Vertices and indices are copied, so the caller may reuse its buffers after the call. The
    // scissor rectangle is stored even while disabled; scissor_enabled says whether it counts.
    DrawCall call;
    call.vertices.assign(vertices, vertices + num_vertices);
    call.indices.assign(indices, indices + num_indices);
    call.texture = texture;
    call.translation = translation;
    call.scissor_enabled = scissor_enabled_;
    std::copy(scissor_, scissor_ + 4, call.scissor);
    call.has_transform = has_transform_;
    call.transform = transform_;
    calls.push_back(std::move(call));
}

void RecordingRenderInterface::enable_scissor_region(bool enable) { scissor_enabled_ = enable; }

// Sets the rectangle without enabling it. The history gets an entry for each call, repeats
// included.
void RecordingRenderInterface::set_scissor_region(int x, int y, int width, int height) {
    scissor_[0] = x;
    scissor_[1] = y;
    scissor_[2] = width;
    scissor_[3] = height;
    scissor_history.push_back({x, y, width, height});
}

// Finds only names given to add_image; on failure the outputs are left untouched. Loading one name
// twice gives two handles with separate copies.
bool RecordingRenderInterface::load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) {
    auto it = images_.find(source);
    if (it == images_.end()) return false;
    handle = next_++;
    dimensions = it->second.size;
    textures[handle] = it->second;
    return true;
}

// Expects tightly packed rows of four bytes per pixel.
bool RecordingRenderInterface::generate_texture(TextureHandle& handle, const uint8_t* rgba, Vector2i dimensions) {
    handle = next_++;
    RecordedTexture t;
    t.size = dimensions;
    t.rgba.assign(rgba, rgba + static_cast<size_t>(dimensions.x * dimensions.y * 4));
    textures[handle] = std::move(t);
    return true;
}

// Calls recorded earlier keep the handle, and rasterise will skip them from now on. The counter
// rises even for an unknown handle.
void RecordingRenderInterface::release_texture(TextureHandle handle) {
    textures.erase(handle);
    ++released;
}

// Null means no transform. The matrix is copied, so the pointer isn't kept.
void RecordingRenderInterface::set_transform(const Matrix4f* transform) {
    has_transform_ = transform != nullptr;
    transform_ = transform ? *transform : Matrix4f{};
}

// Makes an image of one solid colour. Reusing a name replaces the image for later loads, while
// textures already loaded keep their copy.
void RecordingRenderInterface::add_image(const std::string& name, Vector2i size, Colourb colour) {
    RecordedTexture t;
    t.size = size;
    t.source = name;
    for (int i = 0; i < size.x * size.y; ++i)
        t.rgba.insert(t.rgba.end(), {colour.red, colour.green, colour.blue, colour.alpha});
    images_[name] = std::move(t);
}

namespace {

// Twice the signed area of the triangle a, b, p; the sign tells on which side of the line p lies.
// For (0,0), (4,0), (0,3) it is 12.
float edge(Vector2f a, Vector2f b, Vector2f p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Bilinear lookup giving channels from 0 to 255. Texel centres lie at half positions, hence the
// 0.5: in a texture two wide, u = 0.5 gives x = 0.5, an even mix of both. Coordinates past the
// border repeat the edge texel, which needs a texture of at least one texel.
void sample(const RecordedTexture& t, float u, float v, float out[4]) {
    float x = u * static_cast<float>(t.size.x) - 0.5f, y = v * static_cast<float>(t.size.y) - 0.5f;
    // Floor, not a plain cast: at u = 0, x is -0.5 and must go to -1 for the fraction to stay
    // between 0 and 1.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto px = [&](int xx, int yy, int c) {
        xx = std::clamp(xx, 0, t.size.x - 1);
        yy = std::clamp(yy, 0, t.size.y - 1);
        return static_cast<float>(t.rgba[static_cast<size_t>((yy * t.size.x + xx) * 4 + c)]);
    };
    for (int c = 0; c < 4; ++c) {
        float top = px(x0, y0, c) * (1 - fx) + px(x0 + 1, y0, c) * fx;
        float bottom = px(x0, y0 + 1, c) * (1 - fx) + px(x0 + 1, y0 + 1, c) * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

}  // namespace

// Blending is done in floats and rounded once at the end, so many translucent layers don't pile up
// rounding errors.
std::vector<uint8_t> rasterise(const RecordingRenderInterface& rec, int width, int height, Colourb bg) {
    std::vector<float> img(static_cast<size_t>(width * height * 4));
    for (int i = 0; i < width * height; ++i) {
        img[static_cast<size_t>(i * 4 + 0)] = bg.red;
        img[static_cast<size_t>(i * 4 + 1)] = bg.green;
        img[static_cast<size_t>(i * 4 + 2)] = bg.blue;
        img[static_cast<size_t>(i * 4 + 3)] = bg.alpha;
    }
    for (const DrawCall& call : rec.calls) {
        const RecordedTexture* tex = nullptr;
        if (call.texture != 0) {
            auto it = rec.textures.find(call.texture);
            if (it == rec.textures.end()) continue;
            tex = &it->second;
        }
        // The clip is the image cut down by the scissor. An empty overlap leaves the pixel loops
        // with nothing to do.
        int cx0 = 0, cy0 = 0, cx1 = width, cy1 = height;
        if (call.scissor_enabled) {
            cx0 = std::max(0, call.scissor[0]);
            cy0 = std::max(0, call.scissor[1]);
            cx1 = std::min(width, call.scissor[0] + call.scissor[2]);
            cy1 = std::min(height, call.scissor[1] + call.scissor[3]);
        }
        for (size_t t = 0; t + 2 < call.indices.size(); t += 3) {
            const Vertex* v[3];
            Vector2f p[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = &call.vertices[static_cast<size_t>(call.indices[t + static_cast<size_t>(k)])];
                // Translation comes before the transform. The scissor is not transformed and stays
                // in image pixels.
                p[k] = v[k]->position + call.translation;
                if (call.has_transform) p[k] = call.transform.transform_point(p[k]);
            }
            float area = edge(p[0], p[1], p[2]);
            // Triangles with almost no area are skipped, as the weights below divide by it.
            if (std::fabs(area) < 1e-6f) continue;
            int x0 = std::max(cx0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
            int x1 = std::min(cx1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
            int y0 = std::max(cy0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
            int y1 = std::min(cy1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    Vector2f c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                    // Each weight comes from the edge opposite its vertex, and the three add up to
                    // 1. Dividing by the signed area makes them positive inside for either
                    // winding. For (0,0), (4,0), (0,4) and the centre (0.5, 0.5) they are 0.75,
                    // 0.125 and 0.125.
                    float w0 = edge(p[1], p[2], c) / area, w1 = edge(p[2], p[0], c) / area,
                          w2 = edge(p[0], p[1], c) / area;
                    // A weight of exactly 0 counts as inside, so no gap opens along an edge two
                    // triangles share.
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    float col[4];
                    const Colourb* vc[3] = {&v[0]->colour, &v[1]->colour, &v[2]->colour};
                    col[0] = w0 * vc[0]->red + w1 * vc[1]->red + w2 * vc[2]->red;
                    col[1] = w0 * vc[0]->green + w1 * vc[1]->green + w2 * vc[2]->green;
                    col[2] = w0 * vc[0]->blue + w1 * vc[1]->blue + w2 * vc[2]->blue;
                    col[3] = w0 * vc[0]->alpha + w1 * vc[1]->alpha + w2 * vc[2]->alpha;
                    if (tex) {
                        float u = w0 * v[0]->tex_coord.x + w1 * v[1]->tex_coord.x + w2 * v[2]->tex_coord.x;
                        float vv = w0 * v[0]->tex_coord.y + w1 * v[1]->tex_coord.y + w2 * v[2]->tex_coord.y;
                        float s[4];
                        sample(*tex, u, vv, s);
                        // Texture and vertex colour multiply; both run to 255, so one factor is
                        // divided out.
                        for (int k = 0; k < 4; ++k) col[k] = col[k] * s[k] / 255.0f;
                    }
                    float a = col[3] / 255.0f;
                    float* d = &img[static_cast<size_t>((y * width + x) * 4)];
                    // Straight-alpha blending over what is there: 255 at alpha 51 over 100 gives
                    // 255 * 0.2 + 100 * 0.8 = 131. By the next line an opaque background stays
                    // opaque: 51 + 255 * 0.8 = 255.
                    for (int k = 0; k < 3; ++k) d[k] = col[k] * a + d[k] * (1 - a);
                    d[3] = col[3] + d[3] * (1 - a);
                }
        }
    }
    std::vector<uint8_t> out(img.size());
    for (size_t i = 0; i < img.size(); ++i) out[i] = static_cast<uint8_t>(std::clamp(std::lround(img[i]), 0L, 255L));
    return out;
}

// The buffer must hold width * height * 4 bytes with no row padding, as rasterise returns it.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

std::string test_font_path(const char* file) { return std::string(UIENGINE_TEST_FONT_DIR) + "/" + file; }

}  // namespace uiengine::testing
