// Stand-in for the UI framework's render context until the renderer arrives: a Vulkan device and a swap
// chain on the program's window, and a present thread that clears each frame and lets the UI draw it
// through the UI's render hooks, as the renderer's present thread will: the hooks are registered when
// the context is made, the UI starts once the device exists, draws once per presented frame into the
// bound swap-chain framebuffer, and shuts down with the context. Like the renderer, it puts the window in
// the graphics settings' window mode when it starts and whenever that mode changes. It interprets no display list:
// graphics tasks, placeholder frames and screen updates are accepted and change nothing on screen.
//
// Threads: created and driven by the runtime's Gfx Thread.
// Failure: without a Vulkan device or a swap chain the context is not valid and tells why through
// get_setup_result, as the renderer would.
#pragma once

#include <cstdint>
#include <memory>

#include "quasar/renderer_context.hpp"

namespace kilnui::renderer {

// The factory the host hands to the runtime. `presentation_mode` is kept for the renderer.
std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t presentation_mode,
                                                                         bool developer_mode);

}  // namespace kilnui::renderer
