/*
 * Joins the renderer's three hooks to the UI runtime through one process-wide render interface.
 * init_ui gives it the device and then starts the engine on it, draw_ui passes its start and end
 * to the runtime for one UI frame, and shutdown_ui_hooks takes engine and interface down in the
 * opposite order. Images are queued and released under the UI mutex.
 */
#include "renderer/ui_hooks.hpp"

#include <lumo/presentation/render_hooks.hpp>

#include "core/ui_runtime.hpp"
#include "renderer/sdl_system_interface.hpp"

namespace kilnui {
namespace {
SDL_Window* g_window = nullptr;
uint32_t g_sample_count = 0;
int g_test_width = 1280, g_test_height = 720;

// Built at first use, so no device is needed until init_ui.
RmlRenderInterface_Lumo& holder() {
    static RmlRenderInterface_Lumo h;
    return h;
}
}  // namespace

void set_ui_window(SDL_Window* window) { g_window = window; }
void set_ui_sample_count_for_testing(uint32_t sample_count) { g_sample_count = sample_count; }
void set_ui_size_for_testing(int width, int height) {
    g_test_width = width;
    g_test_height = height;
}
RmlRenderInterface_Lumo& ui_render_interface() { return holder(); }

void set_ui_callbacks() {
    Lumo::RenderHooks hooks;
    hooks.initHook = &init_ui;
    hooks.drawHook = &draw_ui;
    hooks.deinitHook = &shutdown_ui_hooks;
    Lumo::setRenderHooks(hooks);
}

void init_ui(tessera::RenderInterface* render_interface, tessera::RenderDevice* device) {
    auto system = std::make_unique<SystemInterface_SDL>();
    holder().init(render_interface, device, g_sample_count);
    int width = g_test_width, height = g_test_height;
    // With a window, its size in pixels replaces the test size.
    if (g_window) SDL_GetWindowSizeInPixels(g_window, &width, &height);
    init_ui_engine(holder().get_rml_interface(), std::move(system), {width, height});
}

void draw_ui(tessera::RenderCommandList* list, tessera::RenderFramebuffer* framebuffer) {
    const auto width = static_cast<int>(framebuffer->getWidth());
    const auto height = static_cast<int>(framebuffer->getHeight());
    run_ui_frame(
        width, height, [&] { holder().start(list, width, height); }, [&] { holder().end(list, framebuffer); });
}

void shutdown_ui_hooks() {
    // The engine was given this render interface, so it is shut down before the interface is
    // reset.
    shutdown_ui();
    std::lock_guard lock(ui_mutex());
    holder().reset();
}

namespace {
// Under the UI mutex.
ui_hooks_testing::ImageObserver g_image_observer;
}  // namespace

void queue_image_from_bytes(const std::string& src, std::vector<char> bytes) {
    std::lock_guard lock(ui_mutex());
    if (g_image_observer) g_image_observer(src, true);
    // Without a renderer the bytes are dropped, not kept for a later init_ui; the observer has
    // seen the call by then.
    if (holder().impl()) holder().queue_image_from_bytes(src, std::move(bytes));
}

bool release_image(const std::string& src) {
    std::lock_guard lock(ui_mutex());
    if (g_image_observer) g_image_observer(src, false);
    return holder().impl() && holder().release_image(src);
}

void ui_hooks_testing::set_image_observer(ImageObserver observer) {
    std::lock_guard lock(ui_mutex());
    g_image_observer = std::move(observer);
}

}  // namespace kilnui
