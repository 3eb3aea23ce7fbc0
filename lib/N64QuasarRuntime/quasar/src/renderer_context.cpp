/*
 * Holds the host's renderer callbacks and routes context creation and API naming through them. The
 * factory is mandatory, and creating a context without one reports the error and ends the process;
 * the name callback is optional and falls back to built-in names.
 */
#include "quasar/renderer_context.hpp"

#include <atomic>

#include "quasar/services.hpp"

namespace quasar {
namespace {

std::atomic<decltype(RendererCallbacks::create_render_context)> create_render_context_callback{nullptr};
std::atomic<decltype(RendererCallbacks::get_graphics_api_name)> get_graphics_api_name_callback{nullptr};

}  // namespace

void set_renderer_callbacks(const RendererCallbacks& callbacks) {
    // The two stores are separate, so a reader on another thread may briefly see one new callback
    // beside one old one. A null member unregisters its callback.
    create_render_context_callback.store(callbacks.create_render_context, std::memory_order_release);
    get_graphics_api_name_callback.store(callbacks.get_graphics_api_name, std::memory_order_release);
}

}  // namespace quasar

namespace quasar::renderer {

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, kiln::WindowHandle window, bool developer_mode) {
    const auto create = create_render_context_callback.load(std::memory_order_acquire);
    if (!create) {
        report_error("[Error] The mandatory render callback `create_render_context` was not registered");
        // The exit message names this place the way the program has always reported it.
        quick_exit("lib\\N64QuasarRuntime\\quasar\\src\\renderer_context", 17, "create_render_context", 1);
    }
    return create(rdram, window, developer_mode);
}

std::string get_graphics_api_name(uint32_t api) {
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // registration in between.
    if (const auto name = get_graphics_api_name_callback.load(std::memory_order_acquire)) return name(api);
    switch (api) {
        case api_auto:
            return "Auto";
        case api_d3d12:
            return "D3D12";
        case api_vulkan:
            return "Vulkan";
        case api_metal:
            return "Metal";
        default:
            return "[Unknown graphics API]";
    }
}

}  // namespace quasar::renderer
