/*
 * Keeps one process-wide set of hooks behind a mutex: setting replaces the whole set, getting
 * returns a copy.
 */
#include "lumo/presentation/render_hooks.hpp"

#include <mutex>

namespace Lumo {

namespace {
std::mutex hooksMutex;
RenderHooks registeredHooks;
}  // namespace

void setRenderHooks(const RenderHooks& hooks) {
    std::lock_guard lock(hooksMutex);
    registeredHooks = hooks;
}

RenderHooks getRenderHooks() {
    std::lock_guard lock(hooksMutex);
    return registeredHooks;
}

}  // namespace Lumo
