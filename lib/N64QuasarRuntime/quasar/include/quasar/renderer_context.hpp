// The render context: the one object through which the Gfx Thread drives the renderer. The host's
// factory builds it (RendererCallbacks::create_render_context); every operation runs on the Gfx
// Thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quasar/callbacks.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/os_task.hpp"

namespace quasar::renderer {

using WindowHandle = kiln::WindowHandle;

// Outcome of setting the renderer up (get_setup_result).
enum SetupResult : uint32_t {
    setup_success = 0,
    setup_library_load_failed = 1,
    setup_unsupported_graphics_api = 2,
    setup_graphics_api_init_failed = 3,
    setup_no_compatible_device = 4,
};

// Graphics APIs (GraphicsConfig::api_option, get_chosen_api, get_graphics_api_name).
enum GraphicsApi : uint32_t {
    api_auto = 0,
    api_d3d12 = 1,
    api_vulkan = 2,
    api_metal = 3,
};

class RendererContext {
public:
    virtual ~RendererContext() = default;

    // Whether the renderer was set up.
    virtual bool valid() const = 0;
    // A SetupResult; meaningful when the context is not valid.
    virtual uint32_t get_setup_result() const = 0;
    // The GraphicsApi actually in use.
    virtual uint32_t get_chosen_api() const = 0;
    // False when the settings it compares are all equal; otherwise applies new_config and returns true.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    // Interprets the graphics task's display list on the calling thread and records the frame.
    virtual void send_display_list(const OSTask& task) = 0;
    // Presents a placeholder frame for the framebuffer at that N64 address.
    virtual void send_dummy_workload(uint32_t framebuffer) = 0;
    // Presents the VI registers (read through quasar::get_vi_regs).
    virtual void update_screen() = 0;
    // Stops the renderer's threads and the UI's drawing; called once, after the main loop ended.
    virtual void shutdown() = 0;
    // The refresh rate of the window's display in Hz (0 while unknown), and the factor the renderer
    // draws the game at; the Gfx Thread reads both after every screen update.
    virtual uint32_t get_display_refresh_rate() const { return 0; }
    virtual float get_resolution_scale() const { return 1.0f; }
};

// What the render context reported after the last screen update (any thread).
uint32_t get_display_refresh_rate();
float get_resolution_scale();

// Builds the render context through the host's factory. Without a registered factory the error is
// reported and the process ends (status 1).
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, kiln::WindowHandle window, bool developer_mode);

// The host's name for a graphics API when it registered one; otherwise "Auto", "D3D12", "Vulkan",
// "Metal", or "[Unknown graphics API]".
std::string get_graphics_api_name(uint32_t api);

}  // namespace quasar::renderer
