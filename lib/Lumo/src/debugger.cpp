/*
 * Draws nothing: draw clears createMod and openSelection and leaves its other arguments alone, so
 * a pending selection request ends with the call.
 */
#include "lumo/debugger.hpp"

#include "lumo/workload.hpp"

namespace Lumo {

Debugger::Debugger() = default;

void Debugger::draw(const VI& vi, Workload& workload, FramebufferManager& framebuffers, TextureCache& textures,
                    DrawCallKey& newModKey, bool& createMod) {
    (void)vi;
    (void)workload;
    (void)framebuffers;
    (void)textures;
    (void)newModKey;
    createMod = false;
    openSelection = false;
}

}  // namespace Lumo
