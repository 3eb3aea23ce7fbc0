// A render interface that draws nothing and hands out texture handles: the UI's benchmarks measure the
// frame's own work (updates, layout, geometry) without any GPU. It counts the draws it was given.
#pragma once

#include <cstdint>
#include <string>
#include <uiengine_testing.h>

namespace kilnui::testing {

class DiscardingRenderInterface : public uiengine::RenderInterface {
public:
    void render_geometry(const uiengine::Vertex*, int, const int*, int, uiengine::TextureHandle,
                         uiengine::Vector2f) override {
        ++draws;
    }
    void enable_scissor_region(bool) override {}
    void set_scissor_region(int, int, int, int) override {}
    bool load_texture(uiengine::TextureHandle& handle, uiengine::Vector2i& size, const std::string&) override {
        handle = next++;
        size = {1, 1};
        return true;
    }
    bool generate_texture(uiengine::TextureHandle& handle, const uint8_t*, uiengine::Vector2i) override {
        handle = next++;
        return true;
    }
    void release_texture(uiengine::TextureHandle) override {}
    void set_transform(const uiengine::Matrix4f*) override {}

    uint64_t draws = 0;
    uiengine::TextureHandle next = 2;  // 0 and 1 are the interface's own
};

}  // namespace kilnui::testing
