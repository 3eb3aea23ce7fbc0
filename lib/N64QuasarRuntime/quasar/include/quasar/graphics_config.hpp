// The graphics settings that the graphics tab builds and the render context applies, and the
// runtime's stored copy of them.
#pragma once

#include <cstdint>

namespace quasar::renderer {

class GraphicsConfig {
public:
    GraphicsConfig() = default;
    GraphicsConfig(const GraphicsConfig&) = default;
    GraphicsConfig& operator=(const GraphicsConfig&) = default;
    virtual ~GraphicsConfig() = default;

    // The u32 options hold the index of the chosen value of the enumeration option of the same id.
    bool developer_mode = false;
    uint32_t res_option = 0;      // resolution
    uint32_t wm_option = 0;       // window mode
    uint32_t hr_option = 0;       // HUD ratio
    uint32_t api_option = 0;      // graphics API
    uint32_t ar_option = 0;       // aspect ratio
    uint32_t msaa_option = 0;     // anti-aliasing
    uint32_t rr_option = 0;       // refresh-rate mode
    uint32_t hpfb_option = 0;     // high-precision framebuffer
    int32_t rr_manual_value = 0;  // manual refresh rate
    uint32_t ds_option = 0;       // downsampling
};

// Stores a copy under the graphics-config mutex, then asks the Gfx Thread to apply it, even when
// nothing changed (the render context decides that).
void set_graphics_config(const GraphicsConfig& config);
// A copy of the stored configuration; every field is 0 until the first set.
GraphicsConfig get_graphics_config();

}  // namespace quasar::renderer

namespace quasar {

// Asks the Gfx Thread to re-read the graphics configuration (defined beside the Gfx Thread). Before the
// Gfx Thread runs, the request waits in its queue and is applied once it does.
void trigger_config_update();

}  // namespace quasar
