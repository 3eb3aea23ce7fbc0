// The UI's three hooks into the renderer: made when the device exists, called for every presented
// frame on the present thread with the swap chain's framebuffer bound, and released when the renderer
// ends. The UI registers them once, before the renderer is set up; each may be null.
// Threads: setRenderHooks on the Gfx Thread before set-up; the hooks are read by the renderer's own
// threads afterwards, so registration and reads never overlap.
#pragma once

namespace tessera {
class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;
}  // namespace tessera

namespace Lumo {

struct RenderHooks {
    void (*initHook)(tessera::RenderInterface* renderInterface, tessera::RenderDevice* device) = nullptr;
    void (*drawHook)(tessera::RenderCommandList* commandList, tessera::RenderFramebuffer* framebuffer) = nullptr;
    void (*deinitHook)() = nullptr;
};

void setRenderHooks(const RenderHooks& hooks);
// A copy of the registered hooks (all null until registered).
RenderHooks getRenderHooks();

}  // namespace Lumo
