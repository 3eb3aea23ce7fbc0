// The render context: the object through which the runtime's Gfx Thread drives the renderer. It owns
// the renderer application for the game window, maps the runtime's graphics settings onto the
// renderer's user configuration, reports the renderer's set-up result, tells the graphics tab which
// antialiasing levels the device has and which refresh rate the display has, and carries the queue of
// texture-pack switches (a pack mod enabled or disabled, a mod's own pack option) to the renderer's
// texture cache, which loads the packs in force at the next game frame.
//
// Threads: construction, every operation and the destructor on the Gfx Thread; the texture-pack
// switches from any thread (the present thread that handles UI events), through a lock-free queue.
// Failure: a failed renderer set-up leaves the context invalid with the renderer's result; an unknown
// result or API ends the process with status 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kiln/config.hpp"
#include "lumo/application/application.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/renderer_context.hpp"

namespace kilnui::renderer {

// The mods' texture-pack switches as the context keeps them (Gfx Thread only).
struct TexturePackSwitches {
    std::unordered_set<std::string> enabled;
    std::unordered_set<std::string> secondary_disabled;
};
// One pack the texture cache is to load: the mod's package or folder, named by the mod's id.
struct ReplacementSource {
    std::filesystem::path path;
    std::string name;
};
// The path of an opened mod's package or folder; empty for an id no opened mod has.
using ModPathLookup = std::function<std::filesystem::path(const std::string& mod_id)>;
// Applies the queued switches in order. When none was queued, nullopt; otherwise the effective packs
// (enabled and not switched off by their mod, in byte order of the ids), which may be none.
std::optional<std::vector<ReplacementSource>> apply_texture_pack_actions(TexturePackSwitches& switches,
                                                                         const ModPathLookup& mod_path);

class LumoContext final : public quasar::renderer::RendererContext {
public:
    LumoContext(uint8_t* rdram, quasar::renderer::WindowHandle window, int32_t presentation_mode, bool developer_mode);
    ~LumoContext() override;

    bool valid() const override { return app_ != nullptr; }
    uint32_t get_setup_result() const override { return setup_result_; }
    uint32_t get_chosen_api() const override { return chosen_api_; }
    bool update_config(const quasar::renderer::GraphicsConfig& old_config,
                       const quasar::renderer::GraphicsConfig& new_config) override;
    void send_display_list(const OSTask& task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_refresh_rate() const override;
    float get_resolution_scale() const override;

    Lumo::Application* application() const { return app_.get(); }

private:
    // Hands the effective packs to the texture cache: loads exactly them, or drops every one.
    void load_texture_packs(const std::vector<ReplacementSource>& sources);

    uint32_t setup_result_ = quasar::renderer::setup_success;
    uint32_t chosen_api_ = quasar::renderer::api_auto;
    std::unique_ptr<Lumo::Application> app_;
    TexturePackSwitches texture_packs_;
    uint32_t last_refresh_rate_ = 0;
};

std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t presentation_mode,
                                                                         bool developer_mode);

// The graphics settings as the renderer's user configuration (developer mode and API apart).
void map_graphics_config(const quasar::renderer::GraphicsConfig& config, Lumo::UserConfiguration& user);
// The highest MSAA level a device offers (0 none, 1 2x, 2 4x, 3 8x) from its sample-location support
// and the sample counts of its colour and depth formats.
int msaa_level_for(bool sample_locations, uint32_t color_counts, uint32_t depth_counts);
// The resolution scale of `get_resolution_scale` for a configuration and the output's height.
float resolution_scale_for(const Lumo::UserConfiguration& user, uint32_t output_height);
int get_max_msaa_level();
namespace renderer_testing {
void set_max_msaa_level(int level);  // as a device would report it, for the graphics tab's tests
}  // namespace renderer_testing

// A mod's texture pack is the database "lumo.json" at the root of its package: a content type of
// mods that may be switched while a game runs, and the ".lmz" package that needs no manifest. A
// loaded mod's pack is switched on when the mod is enabled (at the game's start or later from the
// mod menu) and off when it is disabled; the mod's own pack option, read as the mod is enabled,
// may keep it off. Once, on the main thread, before the mods folder is opened; false when the mod
// context refused a registration (it was made already).
bool register_texture_pack_type();
// The mod's own pack option switched on or off (the mod menu, any thread).
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);

// The program's handler of window-mode switches, run instead of the renderer's own SDL calls.
void set_fullscreen_handler(std::function<void(bool)> handler);

}  // namespace kilnui::renderer
