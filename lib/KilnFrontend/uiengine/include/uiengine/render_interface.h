// What the engine needs from whoever draws its geometry.
#pragma once

#include <string>

#include "uiengine/types.h"

namespace uiengine {

class RenderInterface {
public:
    virtual ~RenderInterface() = default;

    // Draws indexed triangles. Vertex positions are relative to `translation`; texture 0 means
    // untextured (the vertex colours alone). Colours are straight alpha.
    virtual void render_geometry(const Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                                 TextureHandle texture, Vector2f translation) = 0;
    virtual void enable_scissor_region(bool enable) = 0;
    // The scissor is in window pixels and is not affected by the current transform.
    virtual void set_scissor_region(int x, int y, int width, int height) = 0;
    // Loads a texture by name (the "src" of an image). On success sets the handle and the size in
    // pixels; the handle may be 0 for an image that draws as plain vertex colour.
    virtual bool load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) = 0;
    // Makes a texture from RGBA8 pixels, rows top to bottom, straight alpha.
    virtual bool generate_texture(TextureHandle& handle, const uint8_t* rgba, Vector2i dimensions) = 0;
    virtual void release_texture(TextureHandle handle) = 0;
    // Sets the transform applied to the geometry that follows; null means identity.
    virtual void set_transform(const Matrix4f* transform) = 0;
};

}  // namespace uiengine
