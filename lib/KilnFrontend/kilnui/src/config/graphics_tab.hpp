// The graphics tab of the settings modal: the display settings (resolution, downsampling, aspect ratio,
// window mode, frame rate, anti-aliasing, HUD placement, graphics API, framebuffer precision and a hidden
// developer switch) in a configuration that requires confirmation, the texts that follow the device and
// the display (which MSAA levels exist, the display's refresh rate, what a downsampling choice renders
// at), and the hand-over of the applied values to the runtime as its GraphicsConfig.
//
// Callers: the host creates the tab at start-up (after the general tab, before finalize) and appends
// options of its own; the input layer calls toggle_fullscreen on F11 and Alt+Return; the renderer context
// reports its device and display on the Gfx Thread.
// Threads: creation on the main thread. toggle_fullscreen (main thread) and the device and display reports
// (Gfx Thread) take the UI mutex, since the options page uses the same configuration on the present thread
// under it. The GraphicsConfig reaches the Gfx Thread through the runtime's own queue.
// Failures: every operation before create_graphics_tab throws std::runtime_error "Graphics config has not
// been created yet. Call create_graphics_tab() first."; a stored value of the wrong kind throws
// std::bad_variant_access; a stored "ds_option" that is not a JSON number makes its reader raise the JSON
// library's type error, which the configuration's loader reports before keeping the default.
#pragma once

#include <cstdint>
#include <string>

#include "kiln/config.hpp"

namespace kilnui::config {

kiln::config::Config& create_graphics_tab(const std::string& title);
kiln::config::Config& get_graphics_config();
// Reads the applied values and hands them to the runtime (quasar::renderer::set_graphics_config). The
// configuration's load and save hook.
void apply_graphics_config();
// Flips the window mode the page shows (the pending value), applies that one option at once and hands the
// result to the runtime; other pending changes stay pending and the file is not written. The flip holds
// for the session: a later write of the file keeps the window mode the file held or the page applied.
void toggle_fullscreen();
// Without programmable sample positions the whole MSAA option is disabled with a note saying so; with
// them, the levels the device lacks (the renderer context's `get_max_msaa_level`) are made unavailable.
void update_msaa_availability(bool sample_locations_supported);
// Rewrites the framerate descriptions for a display running at `hz` (never 0).
void update_display_refresh_rate(uint32_t hz);

std::string refresh_rate_description(uint32_t hz);
// The pending value for a pending change (Temporary), the applied value otherwise.
kiln::config::OptionValue get_graphics_option_value(const std::string& id, kiln::config::OptionChangeContext context);
// Sets the note of "ds_option" for the resolution value and the downsampling value the context sees.
void update_downsample_note(uint32_t resolution, kiln::config::OptionChangeContext context);

namespace graphics_tab_testing {
void reset();
}  // namespace graphics_tab_testing

}  // namespace kilnui::config
