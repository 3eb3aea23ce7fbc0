// The UI's three hooks into the renderer: start-up when the device exists (Gfx Thread), one UI frame per
// presented frame drawn over the game picture (present thread), and shutdown when the renderer ends.
//
// Callers: the render context registers them through set_ui_callbacks before the renderer starts; the
// host gives the UI its window first. Failures: start-up throws std::runtime_error without a registered
// primary font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL_video.h>

#include "renderer/ui_render_interface.hpp"

namespace kilnui {

// The window the host made; the UI reads its size in pixels at start-up and shows cursors in it.
void set_ui_window(SDL_Window* window);
// Registers init_ui, draw_ui and shutdown_ui as the renderer's UI hooks.
void set_ui_callbacks();

void init_ui(tessera::RenderInterface* render_interface, tessera::RenderDevice* device);
void draw_ui(tessera::RenderCommandList* list, tessera::RenderFramebuffer* framebuffer);
void shutdown_ui_hooks();

// Tests: the sample count the next start-up uses (0: ask the device) and the size used without a window.
void set_ui_sample_count_for_testing(uint32_t sample_count);
void set_ui_size_for_testing(int width, int height);
RmlRenderInterface_Lumo& ui_render_interface();

// Hands an encoded image to the render interface under a name documents can use as a source.
void queue_image_from_bytes(const std::string& src, std::vector<char> bytes);
// Lets go of the image queued under `src` and the textures made from it (destroyed on the present thread
// at its next frame); true when a texture was held. Any thread; takes the UI mutex.
bool release_image(const std::string& src);

namespace ui_hooks_testing {
// Sees every queue_image_from_bytes (`queued` true) and release_image call, also without a renderer.
using ImageObserver = std::function<void(const std::string& src, bool queued)>;
void set_image_observer(ImageObserver observer);
}  // namespace ui_hooks_testing

}  // namespace kilnui
