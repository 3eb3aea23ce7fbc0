// Stand-in for the UI framework's render context until the renderer arrives: a Vulkan device and a swap
// chain on the program's window, and a present thread that shows a still picture fitted to the window
// and then lets the UI draw over it through its render hooks, as the renderer's present thread will.
// It interprets no display list: graphics tasks, placeholder frames and screen updates are accepted
// and change nothing on screen.
//
// Threads: created and driven by the runtime's Gfx Thread; the picture may be set from any thread.
// Failure: without a Vulkan device or a swap chain the context is not valid and tells why through
// get_setup_result, as the renderer would.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quasar/renderer_context.hpp"

namespace kilnui::renderer {

// The factory the host hands to the runtime. `presentation_mode` is kept for the renderer.
std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t presentation_mode,
                                                                         bool developer_mode);

// The still picture the present thread shows until a game draws: RGBA8 rows, top to bottom. It is
// taken by the next frame; an empty picture leaves the window black.
void set_placeholder_picture(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);

}  // namespace kilnui::renderer
