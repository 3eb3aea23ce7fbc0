#include "quasar/graphics_config.hpp"

#include <mutex>

namespace quasar::renderer {
namespace {

std::mutex graphics_config_mutex;
GraphicsConfig stored_config;

}  // namespace

void set_graphics_config(const GraphicsConfig& config) {
    {
        std::lock_guard lock(graphics_config_mutex);
        stored_config = config;
    }
    // Always, even for an identical configuration: the render context decides whether anything changed.
    trigger_config_update();
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(graphics_config_mutex);
    return stored_config;
}

}  // namespace quasar::renderer
