#include "render_context.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "lumo/present_resources.hpp"
#include "lumo/render_hooks.hpp"
#include "lumo/shader_library.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "tessera/render_interface.hpp"

namespace kilnui::renderer {

namespace {

using namespace tessera;
using platform::log::Channel;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    uint64_t generation = 0;
};

std::mutex picture_mutex;
Picture pending_picture;

// Without a game the picture changes rarely; a frame every 16 ms keeps the window current after
// exposes and resizes without keeping a CPU renderer busy.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// VI registers that show a 32-bit picture of the given size: the output pass sizes and fits the
// picture from the registers as it will for a game's. The VI counts lines in fours, so a height that
// is not a multiple of 4 loses or gains up to two rows of fit.
Lumo::VI vi_showing(uint32_t width, uint32_t height) {
    Lumo::VI vi;
    if (width == 0 || height < 2 || height > 1024) return vi;
    vi.status = 3;
    vi.width = width;
    vi.v_start = height - 1;
    vi.y_scale = 0x800;
    return vi;
}

class InterimRenderContext final : public quasar::renderer::RendererContext {
public:
    explicit InterimRenderContext(quasar::renderer::WindowHandle window) {
        render_interface_ = createVulkanInterface();
        if (render_interface_ == nullptr) {
            setup_result_ = quasar::renderer::setup_graphics_api_init_failed;
            return;
        }
        device_ = render_interface_->createDevice("");
        if (device_ == nullptr) {
            setup_result_ = quasar::renderer::setup_no_compatible_device;
            return;
        }
        queue_ = device_->createCommandQueue(RenderCommandListType::DIRECT);
        RenderSwapChainDesc desc;
        desc.window = static_cast<RenderWindow>(window.window);
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        desc.maxFrameLatency = 1;
        swap_chain_ = queue_->createSwapChain(desc);
        command_list_ = queue_->createCommandList();
        fence_ = device_->createCommandFence();
        acquired_ = device_->createCommandSemaphore();
        drawn_ = device_->createCommandSemaphore();
        library_ = std::make_unique<Lumo::ShaderLibrary>(false, false);
        const Lumo::ShaderLibraryReport report = library_->setupCommonShaders(render_interface_.get(), device_.get());
        for (const std::string& missing : report.missing) {
            platform::log::info(Channel::Render, "shader library: {} not built", missing);
        }
        hooks_ = Lumo::getRenderHooks();
        if (hooks_.initHook != nullptr) hooks_.initHook(render_interface_.get(), device_.get());
        present_thread_ = std::thread([this] { present_loop(); });
    }

    ~InterimRenderContext() override { shutdown(); }

    bool valid() const override { return setup_result_ == quasar::renderer::setup_success; }
    uint32_t get_setup_result() const override { return setup_result_; }
    uint32_t get_chosen_api() const override { return quasar::renderer::api_vulkan; }

    bool update_config(const quasar::renderer::GraphicsConfig& old_config,
                       const quasar::renderer::GraphicsConfig& new_config) override {
        return old_config.developer_mode != new_config.developer_mode ||
               old_config.res_option != new_config.res_option || old_config.wm_option != new_config.wm_option ||
               old_config.hr_option != new_config.hr_option || old_config.api_option != new_config.api_option ||
               old_config.ar_option != new_config.ar_option || old_config.msaa_option != new_config.msaa_option ||
               old_config.rr_option != new_config.rr_option || old_config.hpfb_option != new_config.hpfb_option ||
               old_config.rr_manual_value != new_config.rr_manual_value || old_config.ds_option != new_config.ds_option;
    }

    void send_display_list(const OSTask&) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}

    void shutdown() override {
        if (!present_thread_.joinable()) return;
        stop_.store(true);
        present_thread_.join();
        if (hooks_.deinitHook != nullptr) hooks_.deinitHook();
        resources_.release();
        staging_.reset();
        picture_texture_.reset();
        framebuffers_.clear();
        swap_chain_.reset();
        library_.reset();
        drawn_.reset();
        acquired_.reset();
        fence_.reset();
        command_list_.reset();
        queue_.reset();
        device_.reset();
        render_interface_.reset();
    }

private:
    void present_loop() {
        platform::set_current_thread_name("Lumo Present");
        while (!stop_.load()) {
            const auto next = std::chrono::steady_clock::now() + kFrameInterval;
            present_frame();
            std::this_thread::sleep_until(next);
        }
    }

    // Rebuilds the swap chain when the window asks for it; false while the window has no area.
    bool keep_swap_chain() {
        if (swap_chain_->needsResize()) {
            framebuffers_.clear();
            if (!swap_chain_->resize()) return false;
        }
        if (swap_chain_->isEmpty()) return false;
        if (framebuffers_.size() != swap_chain_->getTextureCount()) {
            framebuffers_.clear();
            for (uint32_t i = 0; i < swap_chain_->getTextureCount(); i++) {
                const RenderTexture* attachments[] = {swap_chain_->getTexture(i)};
                RenderFramebufferDesc desc;
                desc.colorAttachments = attachments;
                desc.colorAttachmentsCount = 1;
                framebuffers_.push_back(device_->createFramebuffer(desc));
            }
        }
        return true;
    }

    // Records the copy of a new picture into its texture, on the frame's command list.
    void take_picture() {
        Picture picture;
        {
            std::lock_guard lock(picture_mutex);
            if (pending_picture.generation == picture_generation_) return;
            picture = pending_picture;
        }
        picture_generation_ = picture.generation;
        picture_texture_.reset();
        staging_.reset();
        picture_width_ = picture.width;
        picture_height_ = picture.height;
        if (picture.width == 0 || picture.height == 0) return;
        picture_texture_ = device_->createTexture(
            RenderTextureDesc::Texture2D(picture.width, picture.height, RenderFormat::R8G8B8A8_UNORM, 0));
        RenderBufferDesc desc;
        desc.size = picture.rgba.size();
        desc.heapType = RenderHeapType::UPLOAD;
        staging_ = device_->createBuffer(desc);
        void* mapped = staging_->map();
        if (mapped == nullptr) {
            picture_texture_.reset();
            return;
        }
        std::memcpy(mapped, picture.rgba.data(), picture.rgba.size());
        staging_->unmap();
        const RenderTextureBarrier to_copy = {picture_texture_.get(), RenderTextureLayout::COPY_DEST};
        command_list_->barriers(RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
        command_list_->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(picture_texture_.get()),
            RenderTextureCopyLocation::PlacedFootprint(staging_.get(), RenderFormat::R8G8B8A8_UNORM, picture.width,
                                                       picture.height, 1, picture.width));
    }

    void present_frame() {
        if (!keep_swap_chain()) return;
        uint32_t index = 0;
        if (!swap_chain_->acquireTexture(acquired_.get(), &index)) return;
        RenderTexture* image = swap_chain_->getTexture(index);

        command_list_->begin();
        take_picture();
        const Lumo::VI vi = vi_showing(picture_width_, picture_height_);
        Lumo::PresentPassParams params;
        params.device = device_.get();
        params.commandList = command_list_.get();
        params.inputTexture = picture_texture_.get();
        params.swapChain = swap_chain_.get();
        params.shaderLibrary = library_.get();
        params.inputWidth = picture_width_;
        params.inputHeight = picture_height_;
        params.filteringMode = 1;
        params.vi = &vi;
        if (picture_texture_ != nullptr) {
            const RenderTextureBarrier to_read = {picture_texture_.get(), RenderTextureLayout::SHADER_READ};
            command_list_->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read,
                                    1);
            resources_.recordBloomPasses(params);
        }
        const RenderTextureBarrier to_write = {image, RenderTextureLayout::COLOR_WRITE};
        command_list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_write, 1);
        command_list_->setFramebuffer(framebuffers_[index].get());
        command_list_->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        if (picture_texture_ != nullptr) resources_.recordOutputPass(params);
        if (hooks_.drawHook != nullptr) hooks_.drawHook(command_list_.get(), framebuffers_[index].get());
        const RenderTextureBarrier to_present = {image, RenderTextureLayout::PRESENT};
        command_list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_present, 1);
        command_list_->end();

        const RenderCommandList* lists[] = {command_list_.get()};
        RenderCommandSemaphore* waits[] = {acquired_.get()};
        RenderCommandSemaphore* signals[] = {drawn_.get()};
        queue_->executeCommandLists(lists, 1, waits, 1, signals, 1, fence_.get());
        RenderCommandSemaphore* present_waits[] = {drawn_.get()};
        if (!swap_chain_->present(index, present_waits, 1)) {
            platform::log::warn(Channel::Render, "present of swap-chain image {} failed", index);
        }
        queue_->waitForCommandFence(fence_.get());
    }

    uint32_t setup_result_ = quasar::renderer::setup_success;
    Lumo::RenderHooks hooks_;
    std::unique_ptr<RenderInterface> render_interface_;
    std::unique_ptr<RenderDevice> device_;
    std::unique_ptr<RenderCommandQueue> queue_;
    std::unique_ptr<RenderSwapChain> swap_chain_;
    std::unique_ptr<RenderCommandList> command_list_;
    std::unique_ptr<RenderCommandFence> fence_;
    std::unique_ptr<RenderCommandSemaphore> acquired_;
    std::unique_ptr<RenderCommandSemaphore> drawn_;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers_;
    std::unique_ptr<Lumo::ShaderLibrary> library_;
    Lumo::PresentResources resources_;
    std::unique_ptr<RenderTexture> picture_texture_;
    std::unique_ptr<RenderBuffer> staging_;
    uint32_t picture_width_ = 0;
    uint32_t picture_height_ = 0;
    uint64_t picture_generation_ = 0;
    std::atomic<bool> stop_{false};
    std::thread present_thread_;
};

}  // namespace

std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* /*rdram*/,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t /*presentation_mode*/,
                                                                         bool /*developer_mode*/) {
    return std::make_unique<InterimRenderContext>(window);
}

void set_placeholder_picture(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    if (rgba.size() != size_t{width} * height * 4) {
        width = 0;
        height = 0;
        rgba.clear();
    }
    std::lock_guard lock(picture_mutex);
    pending_picture.width = width;
    pending_picture.height = height;
    pending_picture.rgba = std::move(rgba);
    pending_picture.generation++;
}

}  // namespace kilnui::renderer
