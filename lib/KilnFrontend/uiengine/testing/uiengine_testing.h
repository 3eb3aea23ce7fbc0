// Test helpers: a render interface that records every call, a system interface with a clock the test
// steps, and a CPU rasteriser that turns a recording into a picture.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "uiengine/render_interface.h"
#include "uiengine/system_interface.h"

namespace uiengine::testing {

struct DrawCall {
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    TextureHandle texture = 0;
    Vector2f translation;
    bool scissor_enabled = false;
    int scissor[4] = {0, 0, 0, 0};
    bool has_transform = false;
    Matrix4f transform;
};

struct RecordedTexture {
    Vector2i size;
    std::vector<uint8_t> rgba;
    std::string source;
};

class RecordingRenderInterface : public RenderInterface {
public:
    void render_geometry(const Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                         TextureHandle texture, Vector2f translation) override;
    void enable_scissor_region(bool enable) override;
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) override;
    bool generate_texture(TextureHandle& handle, const uint8_t* rgba, Vector2i dimensions) override;
    void release_texture(TextureHandle handle) override;
    void set_transform(const Matrix4f* transform) override;

    // Images that load_texture knows: a name and a solid colour of a size.
    void add_image(const std::string& name, Vector2i size, Colourb colour);

    std::vector<DrawCall> calls;
    std::map<TextureHandle, RecordedTexture> textures;
    std::vector<std::vector<int>> scissor_history;  // every set_scissor_region call
    int released = 0;

private:
    bool scissor_enabled_ = false;
    int scissor_[4] = {0, 0, 0, 0};
    bool has_transform_ = false;
    Matrix4f transform_;
    TextureHandle next_ = 1;
    std::map<std::string, RecordedTexture> images_;
};

class TestSystemInterface : public SystemInterface {
public:
    double elapsed_time() override { return time; }
    void set_mouse_cursor(const std::string& name) override { cursor = name; }
    void set_clipboard_text(const std::string& text) override { clipboard = text; }
    void get_clipboard_text(std::string& text) override { text = clipboard; }
    void log_message(LogType, const std::string& message) override { log.push_back(message); }

    double time = 0.0;
    std::string cursor;
    std::string clipboard;
    std::vector<std::string> log;
};

// Draws the recorded calls into an RGBA picture of the given size over a background colour.
std::vector<uint8_t> rasterise(const RecordingRenderInterface& recording, int width, int height, Colourb background);
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// Paths of the packaged test font.
std::string test_font_path(const char* file = "DejaVuSans.ttf");

}  // namespace uiengine::testing
