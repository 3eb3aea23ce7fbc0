/*
 * Runs one background thread that clears the window's swap-chain image, lets the UI draw on it and
 * presents it, about every 16 ms. The constructor builds the device, queue, swap chain and
 * synchronisation objects in the order they depend on each other, and starts the thread last, so
 * the thread finds them all in place. From then on the frame objects belong to that thread until
 * shutdown sets stop_ and joins it; only then are they released. A failed interface or device
 * leaves its code in setup_result_ and starts no thread.
 */
#include "render_context.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "config/graphics_tab.hpp"
#include "gfx_callbacks.hpp"
#include "lumo/render_hooks.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "quasar/graphics_config.hpp"
#include "renderer/ui_hooks.hpp"
#include "tessera/render_interface.hpp"

namespace kilnui::renderer {

namespace {

using namespace tessera;
using platform::log::Channel;

// Without a game the screen changes rarely; a frame every 16 ms keeps the window current after
// exposes and resizes without keeping a CPU renderer busy.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// The graphics tab's window mode for full screen.
constexpr uint32_t kFullscreen = 1;

// One command list, one fence and one pair of semaphores are enough because present_frame waits
// for the GPU before it returns, so two frames are never in flight together.
class InterimRenderContext final : public quasar::renderer::RendererContext {
public:
    explicit InterimRenderContext(quasar::renderer::WindowHandle window) {
        // The hooks are in place before the device exists, so the UI starts on it.
        kilnui::set_ui_callbacks();
        render_interface_ = createVulkanInterface();
        if (render_interface_ == nullptr) {
            // Returning here leaves present_thread_ without a thread, so shutdown has nothing to
            // stop and the smart pointers release whatever was already made.
            setup_result_ = quasar::renderer::setup_graphics_api_init_failed;
            return;
        }
        device_ = render_interface_->createDevice("");
        if (device_ == nullptr) {
            setup_result_ = quasar::renderer::setup_no_compatible_device;
            return;
        }
        // The graphics tab offers MSAA only where the device can place its samples.
        kilnui::config::update_msaa_availability(device_->getCapabilities().sampleLocations);
        // The stored window mode takes effect as the renderer starts, as later changes do in update_config.
        hmcf::request_fullscreen(quasar::renderer::get_graphics_config().wm_option == kFullscreen);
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
        hooks_ = Lumo::getRenderHooks();
        // Runs on the constructing thread before the present thread exists, so no drawHook can
        // come ahead of it. Each hook is tested for null before its call, so a missing one is
        // skipped.
        if (hooks_.initHook != nullptr) hooks_.initHook(render_interface_.get(), device_.get());
        present_thread_ = std::thread([this] { present_loop(); });
    }

    ~InterimRenderContext() override { shutdown(); }

    bool valid() const override { return setup_result_ == quasar::renderer::setup_success; }
    uint32_t get_setup_result() const override { return setup_result_; }
    uint32_t get_chosen_api() const override { return quasar::renderer::api_vulkan; }

    // Returns true when at least one of the listed settings differs. The window is touched only
    // for wm_option: a change of msaa_option alone returns true without a full-screen request. A
    // setting left out of the list does not count as a change.
    bool update_config(const quasar::renderer::GraphicsConfig& old_config,
                       const quasar::renderer::GraphicsConfig& new_config) override {
        if (old_config.wm_option != new_config.wm_option) hmcf::request_fullscreen(new_config.wm_option == kFullscreen);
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

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call returns at once. The join can take the rest of the current frame and its
    // sleep, since stop_ is read only at the top of the loop.
    void shutdown() override {
        if (!present_thread_.joinable()) return;
        stop_.store(true);
        present_thread_.join();
        // After the join no drawHook can be running, and the device the UI was given in initHook
        // still exists.
        if (hooks_.deinitHook != nullptr) hooks_.deinitHook();
        // Framebuffers go before the swap chain whose textures they wrap, and everything made by
        // the device goes before the device, with the interface last.
        framebuffers_.clear();
        swap_chain_.reset();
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
            // Taken before the frame is drawn, so drawing time counts towards the interval: a 5 ms
            // frame sleeps about 11 ms. A frame longer than 16 ms does not sleep, and lost time is
            // not made up later.
            const auto next = std::chrono::steady_clock::now() + kFrameInterval;
            present_frame();
            std::this_thread::sleep_until(next);
        }
    }

    // Rebuilds the swap chain when the window asks for it; false while the window has no area.
    bool keep_swap_chain() {
        if (swap_chain_->needsResize()) {
            // The framebuffers refer to the old images, so they are dropped before the resize
            // replaces those. If the resize fails, this frame is skipped and the next one asks
            // again.
            framebuffers_.clear();
            if (!swap_chain_->resize()) return false;
        }
        if (swap_chain_->isEmpty()) return false;
        // True on the first frame and after each resize, when the list is empty; one framebuffer
        // per image is then made, so the index from acquireTexture also picks the framebuffer.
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

    void present_frame() {
        if (!keep_swap_chain()) return;
        uint32_t index = 0;
        if (!swap_chain_->acquireTexture(acquired_.get(), &index)) return;
        RenderTexture* image = swap_chain_->getTexture(index);

        command_list_->begin();
        // The image has to be in the colour-write layout before the clear and the UI's drawing,
        // and back in the present layout before the list ends.
        const RenderTextureBarrier to_write = {image, RenderTextureLayout::COLOR_WRITE};
        command_list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_write, 1);
        command_list_->setFramebuffer(framebuffers_[index].get());
        command_list_->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        if (hooks_.drawHook != nullptr) hooks_.drawHook(command_list_.get(), framebuffers_[index].get());
        const RenderTextureBarrier to_present = {image, RenderTextureLayout::PRESENT};
        command_list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_present, 1);
        command_list_->end();

        const RenderCommandList* lists[] = {command_list_.get()};
        RenderCommandSemaphore* waits[] = {acquired_.get()};
        RenderCommandSemaphore* signals[] = {drawn_.get()};
        // The GPU starts once acquired_ says the image is free and signals drawn_ when the drawing
        // is finished; present waits for drawn_, so a half-drawn image is not shown.
        queue_->executeCommandLists(lists, 1, waits, 1, signals, 1, fence_.get());
        RenderCommandSemaphore* present_waits[] = {drawn_.get()};
        if (!swap_chain_->present(index, present_waits, 1)) {
            platform::log::warn(Channel::Render, "present of swap-chain image {} failed", index);
        }
        // Reached even when present failed, because the list was already submitted: the next frame
        // records into the same command list and must not do so while the GPU still reads it.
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
    std::atomic<bool> stop_{false};
    std::thread present_thread_;
};

}  // namespace

// Hands back a context even when its setup failed, so the caller has to ask valid() before using
// it.
std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* /*rdram*/,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t /*presentation_mode*/,
                                                                         bool /*developer_mode*/) {
    return std::make_unique<InterimRenderContext>(window);
}

}  // namespace kilnui::renderer
