// The UI render interface: draws the UI engine's geometry through the rendering abstraction into the
// frame the renderer presents. One pipeline (indexed, textured, vertex-coloured triangles with straight
// alpha blending); with multisampled targets available the UI is drawn into a target of its own, resolved
// and composited over the frame, otherwise straight into the bound framebuffer.
//
// Callers: the UI runtime (start-up, each frame's start and end, shutdown); the engine's drawing between
// start and end; any thread for queue_image_from_bytes; the UI's code for release_image. Threads: everything
// but the image queue runs under the UI mutex, and textures are destroyed only on the present thread.
// Failures: a device that gives no texture makes generate_texture fail; bytes that are neither a PNG nor a DDS
// file the renderer can show make load_texture fail; a name never queued, or released, draws invisibly.
// Guarantees: no allocation per draw in a steady frame; upload buffers grow by half again when full, and
// a buffer replaced mid-frame lives until the next start, as earlier draws still read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>
#include <tessera/render_helpers.hpp>
#include <tessera/render_interface.hpp>
#include <uiengine/render_interface.h>

namespace kilnui {

struct UploadBuffer {
    std::unique_ptr<tessera::RenderBuffer> buffer;
    uint32_t capacity = 0;
    uint32_t written = 0;
    uint8_t* mapped = nullptr;
    uint32_t usage = 0;
};

struct RmlTextureEntry {
    std::unique_ptr<tessera::RenderTexture> texture;
    std::unique_ptr<tessera::RenderDescriptorSet> set;
    bool in_shader_read = false;
    uint32_t width = 0, height = 0;
    // The name of the queued image it was decoded from; empty for generated textures.
    std::string source;
};

struct ImageFromBytes {
    std::string name;
    std::vector<char> bytes;
};

class LumoUiRenderInterface : public uiengine::RenderInterface {
public:
    static constexpr uint32_t kInitialVertexBytes = 10240;
    static constexpr uint32_t kInitialIndexBytes = 4096;

    // `sample_count` 0 asks the device (8 samples when it has them, else 1); tests force another count.
    LumoUiRenderInterface(tessera::RenderInterface* render_interface, tessera::RenderDevice* device,
                          uint32_t sample_count = 0);
    ~LumoUiRenderInterface() override;

    void start(tessera::RenderCommandList* list, int width, int height);
    void end(tessera::RenderCommandList* list, tessera::RenderFramebuffer* framebuffer);
    void queue_image_from_bytes(const std::string& src, std::vector<char> bytes);
    // Forgets the image queued under `src` and lets go of every texture decoded from it, so the name can be
    // queued afresh; true when a texture was held. A frame recorded earlier may still sample the textures,
    // so they are destroyed at the next start. Call under the UI mutex.
    bool release_image(const std::string& src);

    void render_geometry(const uiengine::Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                         uiengine::TextureHandle texture, uiengine::Vector2f translation) override;
    void enable_scissor_region(bool enable) override { scissor_enabled_ = enable; }
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(uiengine::TextureHandle& handle, uiengine::Vector2i& dimensions,
                      const std::string& source) override;
    bool generate_texture(uiengine::TextureHandle& handle, const uint8_t* rgba, uiengine::Vector2i dimensions) override;
    void release_texture(uiengine::TextureHandle handle) override;
    void set_transform(const uiengine::Matrix4f* transform) override;

    // ---- For tests and benchmarks
    uint32_t sample_count() const { return sample_count_; }
    const tessera::RenderTexture* texture_of(uiengine::TextureHandle handle) const;
    const tessera::RenderTexture* multisample_target() const { return ms_target_.get(); }
    size_t retired_buffer_count() const { return retired_.size(); }
    // Textures let go by release_image that the next start destroys.
    size_t released_texture_count() const { return released_textures_.size(); }
    uint32_t vertex_capacity() const { return vertices_.capacity; }
    // Buffers made since construction (upload, staging and targets), to show a steady frame makes none.
    uint64_t buffers_made() const { return buffers_made_; }
    // Texture uploads whose rows were copied one by one (their pitch differs from their width).
    uint64_t row_by_row_uploads() const { return row_by_row_uploads_; }

private:
    void allocate_upload_buffer(UploadBuffer& buffer, uint32_t size, bool map);
    uint32_t write_upload(UploadBuffer& buffer, const void* data, uint32_t size);
    bool create_texture_from_pixels(uiengine::TextureHandle handle, const uint8_t* rgba, uint32_t width,
                                    uint32_t height);
    // A 2D texture of the DDS file's format and mips; false for a file the renderer's reader refuses.
    bool create_texture_from_dds(uiengine::TextureHandle handle, const uint8_t* bytes, size_t size, uint32_t& width,
                                 uint32_t& height);
    void rebuild_targets(int width, int height);
    void drain_image_queue();
    void update_combined();
    std::unique_ptr<tessera::RenderDescriptorSet> make_texture_set(const tessera::RenderTexture* texture);
    void submit_copy();

    tessera::RenderInterface* interface_;
    tessera::RenderDevice* device_;
    int scissor_[4] = {0, 0, 0, 0};
    int window_width_ = 0, window_height_ = 0;
    uint32_t sample_count_ = 1;
    uiengine::Matrix4f projection_, transform_, combined_;
    std::unordered_map<uiengine::TextureHandle, RmlTextureEntry> textures_;
    uiengine::TextureHandle next_handle_ = 2;
    UploadBuffer vertices_, indices_;
    std::unique_ptr<tessera::RenderSampler> sampler_;
    std::unique_ptr<tessera::RenderShader> vertex_shader_, pixel_shader_;
    tessera::DescriptorSetBuilder sampler_set_;
    tessera::DescriptorSetBuilder texture_set_description_;
    uint32_t texture_descriptor_ = 0;
    std::unique_ptr<tessera::RenderPipelineLayout> layout_;
    std::unique_ptr<tessera::RenderPipeline> pipeline_, ms_pipeline_, composite_pipeline_;
    std::unique_ptr<tessera::RenderTexture> ms_target_, resolve_texture_;
    std::unique_ptr<tessera::RenderFramebuffer> ms_framebuffer_;
    std::unique_ptr<tessera::RenderDescriptorSet> composite_set_;
    std::unique_ptr<tessera::RenderBuffer> fullscreen_triangle_;
    std::unique_ptr<tessera::RenderCommandQueue> copy_queue_;
    std::unique_ptr<tessera::RenderCommandList> copy_list_;
    std::unique_ptr<tessera::RenderCommandFence> copy_fence_;
    std::unique_ptr<tessera::RenderBuffer> staging_;
    uint64_t staging_capacity_ = 0;
    tessera::RenderInputSlot slot_{0, 20, tessera::RenderInputSlotClassification::PER_VERTEX_DATA};
    tessera::RenderCommandList* list_ = nullptr;
    bool scissor_enabled_ = false;
    std::vector<std::unique_ptr<tessera::RenderBuffer>> retired_;
    moodycamel::ConcurrentQueue<ImageFromBytes> image_queue_{1024};
    std::unordered_map<std::string, ImageFromBytes> images_;
    std::unordered_map<std::string, std::vector<uiengine::TextureHandle>> textures_by_source_;
    std::vector<RmlTextureEntry> released_textures_;
    uint64_t buffers_made_ = 0;
    uint64_t row_by_row_uploads_ = 0;
};

class RmlRenderInterface_Lumo {
public:
    void init(tessera::RenderInterface* render_interface, tessera::RenderDevice* device, uint32_t sample_count = 0);
    uiengine::RenderInterface* get_rml_interface() { return impl_.get(); }
    LumoUiRenderInterface* impl() { return impl_.get(); }
    void start(tessera::RenderCommandList* list, int width, int height) { impl_->start(list, width, height); }
    void end(tessera::RenderCommandList* list, tessera::RenderFramebuffer* framebuffer) {
        impl_->end(list, framebuffer);
    }
    void queue_image_from_bytes(const std::string& src, std::vector<char> bytes) {
        impl_->queue_image_from_bytes(src, std::move(bytes));
    }
    bool release_image(const std::string& src) { return impl_->release_image(src); }
    void reset() { impl_.reset(); }

private:
    std::unique_ptr<LumoUiRenderInterface> impl_;
};

}  // namespace kilnui
