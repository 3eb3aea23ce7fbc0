// The render context: the object through which the runtime's Gfx Thread drives the renderer. It owns
// the renderer application for the game window, maps the runtime's graphics settings onto the
// renderer's user configuration, reports the renderer's set-up result, tells the graphics tab which
// antialiasing levels the device has and which refresh rate the display has, and carries the queue of
// texture-pack switches that the mod menu makes.
//
// Threads: construction, every operation and the destructor on the Gfx Thread; the texture-pack
// switches from any thread (the present thread that handles UI events), through a lock-free queue.
// Failure: a failed renderer set-up leaves the context invalid with the renderer's result; an unknown
// result or API ends the process with status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kiln/config.hpp"
#include "lumo/application.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/renderer_context.hpp"

namespace kilnui::renderer {

// The mods' texture-pack switches as the context keeps them (Gfx Thread only).
struct TexturePackSwitches {
    std::unordered_set<std::string> enabled;
    std::unordered_set<std::string> secondary_disabled;
};
// Applies the queued switches in order; when any was queued, hands the effective packs (enabled and
// not switched off by their mod, in byte order) to the replacement-sources sink.
void apply_texture_pack_actions(TexturePackSwitches& switches);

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
    const TexturePackSwitches& texture_packs() const { return texture_packs_; }

private:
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

// The mod option that switches a mod's HD texture pack; with `report` a malformed one is shown.
bool check_texture_pack_option(const kiln::config::ConfigOption& option, bool report);
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);

// Where the switched texture packs go (the texture cache's replacement sources); empty `sources`
// drops every replacement directory. Until the texture cache exists nothing is registered.
struct ReplacementSource {
    std::string path;
    std::string name;
};
using ReplacementSourcesSink = std::function<void(const std::vector<ReplacementSource>& sources)>;
void set_replacement_sources_sink(ReplacementSourcesSink sink);
// The mod loader's path of an opened mod (empty for an unknown id).
void set_mod_path_lookup(std::function<std::string(const std::string& mod_id)> lookup);
// The program's handler of window-mode switches, run instead of the renderer's own SDL calls.
void set_fullscreen_handler(std::function<void(bool)> handler);

}  // namespace kilnui::renderer
