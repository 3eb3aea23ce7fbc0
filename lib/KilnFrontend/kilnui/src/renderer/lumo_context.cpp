/*
 * Drives the Lumo renderer for the game runtime: it sets the application up, translates graphics
 * settings for it, feeds it display lists and keeps its texture replacements in step with the
 * enabled mods. Pack changes arrive through a queue from mod callbacks and menu requests, and are
 * applied just before a display list is processed. If setup fails, the application is dropped and
 * the object stays usable as a holder of the result, which is why the later calls check app_ for
 * null. Highest MSAA level and fullscreen handler are shared by the whole process.
 */
#include "renderer/lumo_context.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <variant>

#include <concurrentqueue/concurrentqueue.h>

#include "config/graphics_tab.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/rdram.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "menus/texture_pack_option.hpp"
#include "platform/log.hpp"
#include "quasar/events.hpp"
#include "renderer/ui_hooks.hpp"

namespace kilnui::renderer {

namespace {

using Lumo::UserConfiguration;

// The first two actions follow whether the mod itself is enabled; the secondary pair follows the
// pack option inside the mod. They are kept apart so that switching one never overwrites the
// other.
struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
// Changes neither set, but its presence in the queue still makes apply_texture_pack_actions return
// a list, which forces the packs to be loaded again.
struct TexturePackUpdateAction {
    std::string mod_id;
};
using TexturePackAction =
    std::variant<TexturePackEnableAction, TexturePackDisableAction, TexturePackSecondaryEnableAction,
                 TexturePackSecondaryDisableAction, TexturePackUpdateAction>;

// Allocated once and never freed, so a request made while static objects are being destroyed still
// finds a live queue.
moodycamel::ConcurrentQueue<TexturePackAction>& texture_pack_queue() {
    static auto* queue = new moodycamel::ConcurrentQueue<TexturePackAction>;
    return *queue;
}

// From 0 to 3 as msaa_level_for counts it; 0 until a context has been set up successfully.
std::atomic<int> max_msaa_level{0};

// Guards fullscreen_handler, which may be replaced while a context is being constructed.
std::mutex hooks_mutex;
std::function<void(bool)> fullscreen_handler;

// Zero-initialised storage the renderer is handed for what it never reads.
uint8_t dummy_header[64];
uint8_t dummy_dmem[4096];
uint8_t dummy_imem[4096];
// One word for the interrupt register and eight for the DPC registers, handed out in that order by
// the constructor.
uint32_t dummy_registers[9];

void no_interrupts() {}

constexpr uint32_t kWindowModeFullscreen = 1;

// The pack's database, as the texture cache reads it from the root of the package.
constexpr const char* kTexturePackContentFile = "lumo.json";
constexpr const char* kTexturePackContainer = "lmz";

// Runs under the mod context's lock, so it only queues.
void on_texture_pack_enabled(kiln::mods::ModContext&, const kiln::mods::ModHandle& mod) {
    const std::string& id = mod.manifest.mod_id;
    // The mod menu applies the pack option only when the option is changed; the saved value counts
    // from the start, or a pack switched off would come back at every game start.
    for (const kiln::config::ConfigOption& option : mod.config.get_config_schema().options) {
        // Passes false for report, so a malformed option brings up no message box while the mod
        // context is locked.
        if (!kilnui::is_hd_texture_pack_option(option, false)) continue;
        const std::optional<bool> on = kilnui::texture_pack_switch(option, mod.config.get_option_value(option.id));
        // A value of the wrong kind gives nullopt, which equals neither true nor false, so nothing
        // is queued and the earlier switch stands.
        if (on == true) secondary_enable_texture_pack(id);
        if (on == false) secondary_disable_texture_pack(id);
        break;
    }
    // Queued after the saved switch: should the queue be drained between the two, a pack that is
    // switched off is already marked so and is not loaded for a moment.
    texture_pack_queue().enqueue(TexturePackEnableAction{id});
}

void on_texture_pack_disabled(kiln::mods::ModContext&, const kiln::mods::ModHandle& mod) {
    texture_pack_queue().enqueue(TexturePackDisableAction{mod.manifest.mod_id});
}

}  // namespace

// Used both for the first setup and for later changes. It leaves the graphics API and developer
// mode alone; those are set in the constructor.
void map_graphics_config(const quasar::renderer::GraphicsConfig& config, UserConfiguration& user) {
    // A factor of 0 would give a resolution of zero, so the smallest is 1.
    const uint32_t d = std::max<uint32_t>(config.ds_option, 1);
    switch (config.res_option) {
        case 0:
            user.resolution = UserConfiguration::Resolution::Manual;
            user.resolutionMultiplier = d;
            user.downsampleMultiplier = static_cast<int32_t>(d);
            break;
        case 1:
            user.resolution = UserConfiguration::Resolution::Manual;
            // The downsampling factor multiplies the rendering size and is then divided out again:
            // with a factor of 4 this renders at 8 times and reduces by 4, for a result of 2
            // times.
            user.resolutionMultiplier = 2.0 * d;
            user.downsampleMultiplier = static_cast<int32_t>(d);
            break;
        // The size follows the window here, so the chosen downsampling factor is ignored.
        default:
            user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
            user.downsampleMultiplier = 1;
            break;
    }
    switch (config.hr_option) {
        case 1:
            user.extAspectRatio = UserConfiguration::AspectRatio::Manual;
            user.extAspectTarget = 16.0 / 9.0;
            break;
        case 2:
            user.extAspectRatio = UserConfiguration::AspectRatio::Expand;
            break;
        default:
            user.extAspectRatio = UserConfiguration::AspectRatio::Original;
            break;
    }
    // These three casts rely on the options having the same numeric values as the renderer's
    // enums; reordering either side changes the meaning without a compile error.
    user.aspectRatio = static_cast<UserConfiguration::AspectRatio>(config.ar_option);
    user.antialiasing = static_cast<UserConfiguration::Antialiasing>(config.msaa_option);
    user.refreshRate = static_cast<UserConfiguration::RefreshRate>(config.rr_option);
    user.refreshRateTarget = static_cast<int32_t>(config.rr_manual_value);
    static constexpr UserConfiguration::InternalColorFormat kFormats[] = {
        UserConfiguration::InternalColorFormat::Automatic, UserConfiguration::InternalColorFormat::High,
        UserConfiguration::InternalColorFormat::Standard};
    // The order of the settings differs from the enum's, hence the table. Values from 3 up would
    // run past its end and are all mapped to the enum's value 3.
    user.internalColorFormat =
        config.hpfb_option < 3 ? kFormats[config.hpfb_option] : static_cast<UserConfiguration::InternalColorFormat>(3);
    user.displayBuffering = UserConfiguration::DisplayBuffering::Triple;
}

// Colour and depth must both support a sample count for it to be of use, so the masks are combined
// first. Each level also needs the ones below it: masks 15 and 7 leave 7, which has bits 2 and 4
// but not 8 and gives level 2, while a mask with 8 but without 4 stops at level 1.
int msaa_level_for(bool sample_locations, uint32_t color_counts, uint32_t depth_counts) {
    if (!sample_locations) return 0;
    const uint32_t both = color_counts & depth_counts;
    if ((both & 2) == 0) return 0;
    if ((both & 4) == 0) return 1;
    if ((both & 8) != 0) return 3;
    return 2;
}

float resolution_scale_for(const UserConfiguration& user, uint32_t output_height) {
    if (user.resolution == UserConfiguration::Resolution::Manual) return static_cast<float>(user.resolutionMultiplier);
    if (user.resolution == UserConfiguration::Resolution::WindowIntegerScale && output_height != 0) {
        // Rounds up to whole multiples of 240 lines: 720 gives 959 / 240 = 3, and 1080 gives 1319
        // / 240 = 5. A height of 0, when no swap chain size is known, falls through to 1.
        return static_cast<float>(std::max<uint32_t>(1, (output_height + 239) / 240));
    }
    return 1.0f;
}

int get_max_msaa_level() { return max_msaa_level.load(); }

namespace renderer_testing {
void set_max_msaa_level(int level) { max_msaa_level.store(level); }
}  // namespace renderer_testing

// The settings have to be in place before setup runs, and everything that asks the device has to
// come after it. Callers learn of a failed setup from setup_result_, not from an exception.
LumoContext::LumoContext(uint8_t* rdram, quasar::renderer::WindowHandle window, int32_t presentation_mode,
                         bool developer_mode) {
    kilnui::set_ui_callbacks();

    Lumo::ApplicationCore core;
    core.window = static_cast<SDL_Window*>(window.window);
    core.header = dummy_header;
    core.rdram = rdram;
    core.rdramSize = kiln::kRdramCommittedSize;
    core.dmem = dummy_dmem;
    core.imem = dummy_imem;
    core.miInterruptRegister = &dummy_registers[0];
    for (int i = 0; i < 8; i++) core.dpcRegisters[i] = &dummy_registers[1 + i];
    const quasar::ViRegisters* vi = quasar::get_vi_regs();
    // Unlike the dummy registers, these point into the runtime's own VI registers, so the renderer
    // sees their current values. The const is cast away only because the core's fields are
    // pointers to mutable words.
    uint32_t* vi_words = vi != nullptr ? const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(vi)) : nullptr;
    for (int i = 0; i < 14; i++) core.viRegisters[i] = vi_words != nullptr ? vi_words + i : nullptr;
    core.checkInterrupts = &no_interrupts;
    Lumo::ApplicationPaths paths;
    paths.appId = "lumo";
    paths.detectDataPath = true;
    paths.useConfigurationFile = false;
    app_ = std::make_unique<Lumo::Application>(core, paths);
    {
        // The handler is copied into the application here and nowhere else, so one installed later
        // reaches only contexts created afterwards.
        std::lock_guard lock(hooks_mutex);
        if (fullscreen_handler) app_->setFullScreenHandler(fullscreen_handler);
    }

    const quasar::renderer::GraphicsConfig config = quasar::renderer::get_graphics_config();
    map_graphics_config(config, app_->userConfig);
    app_->userConfig.developerMode = developer_mode;
    app_->enhancementConfig.forceBranch = true;
    app_->enhancementConfig.scaleLOD = 1;
    app_->enhancementConfig.presentationMode = static_cast<Lumo::PresentationMode>(presentation_mode);
    // Options 1 to 3 are one above the enum's values; 0 and anything out of range let the renderer
    // choose.
    app_->userConfig.graphicsAPI = config.api_option >= 1 && config.api_option <= 3
                                       ? static_cast<UserConfiguration::GraphicsAPI>(config.api_option - 1)
                                       : UserConfiguration::GraphicsAPI::Automatic;

    const auto result = static_cast<uint32_t>(app_->setup(window.thread_id));
    // Results 0 to 4 are passed on to the runtime by number. A higher one has no counterpart
    // there, so the process ends instead of reporting something misleading.
    if (result >= 5) {
        std::fputs("Unhandled `Lumo::Application::SetupResult` ?\n", stderr);
        std::exit(1);
    }
    setup_result_ = result;
    const auto api = static_cast<uint32_t>(app_->chosenGraphicsAPI);
    if (api >= 4) {
        std::fputs("Unhandled `Lumo::UserConfiguration::GraphicsAPI` ?\n", stderr);
        std::exit(1);
    }
    // Indexed by the renderer's API value; the check above keeps the index within the four
    // entries.
    static constexpr uint32_t kApis[] = {quasar::renderer::api_d3d12, quasar::renderer::api_vulkan,
                                         quasar::renderer::api_metal, quasar::renderer::api_auto};
    chosen_api_ = kApis[api];
    // The chosen API has been read by now, since it is gone with the application. From here on a
    // null app_ marks the failed setup.
    if (result != quasar::renderer::setup_success) {
        app_.reset();
        return;
    }

    app_->setFullScreen(config.wm_option == kWindowModeFullscreen);
    const bool sample_locations = app_->device->getCapabilities().sampleLocations;
    int level = 0;
    // Without programmable sample locations the level is 0 whatever the counts are, so the device
    // is not asked for them.
    if (sample_locations) {
        level = msaa_level_for(true, app_->device->getSampleCountsSupported(tessera::RenderFormat::R8G8B8A8_UNORM),
                               app_->device->getSampleCountsSupported(tessera::RenderFormat::D32_FLOAT));
    }
    max_msaa_level.store(level);
    kilnui::config::update_msaa_availability(sample_locations);
}

LumoContext::~LumoContext() {
    texture_packs_.secondary_disabled.clear();
    texture_packs_.enabled.clear();
    app_.reset();
}

// Returns whether any compared setting differs, even when there is no application to apply it to.
// A new API or developer mode counts as a difference, but the running application keeps the values
// its constructor gave it.
bool LumoContext::update_config(const quasar::renderer::GraphicsConfig& o, const quasar::renderer::GraphicsConfig& n) {
    if (o.developer_mode == n.developer_mode && o.res_option == n.res_option && o.wm_option == n.wm_option &&
        o.hr_option == n.hr_option && o.api_option == n.api_option && o.ar_option == n.ar_option &&
        o.msaa_option == n.msaa_option && o.rr_option == n.rr_option && o.hpfb_option == n.hpfb_option &&
        o.rr_manual_value == n.rr_manual_value && o.ds_option == n.ds_option) {
        return false;
    }
    if (app_ == nullptr) return true;
    // Called only on a change of window mode, so that altering another setting does not ask for
    // the same mode again.
    if (o.wm_option != n.wm_option) app_->setFullScreen(n.wm_option == kWindowModeFullscreen);
    map_graphics_config(n, app_->userConfig);
    // Only these settings ask for new render targets. A changed refresh rate, for example, passes
    // false and keeps the existing ones.
    const bool new_targets = o.res_option != n.res_option || o.ar_option != n.ar_option ||
                             o.msaa_option != n.msaa_option || o.ds_option != n.ds_option;
    app_->updateUserConfig(new_targets);
    if (o.msaa_option != n.msaa_option) app_->updateMultisampling();
    return true;
}

void LumoContext::send_display_list(const OSTask& task) {
    // Packs are exchanged before the list is interpreted, so one list never sees two sets of
    // replacements. In most frames the queue is empty and nullopt skips the reload. The queue is
    // drained even without an application, which keeps it from growing.
    if (auto sources = apply_texture_pack_actions(texture_packs_, &kiln::mods::get_mod_path)) {
        load_texture_packs(*sources);
    }
    if (app_ == nullptr) return;
    app_->state->rsp->reset();
    // The mask keeps the low 26 bits, turning an address such as 0x80123456 into the RDRAM offset
    // 0x123456.
    app_->interpreter->setupMicrocode(task.ucode() & 0x3FFFFFF, task.ucode_data() & 0x3FFFFFF, true);
    app_->processDisplayLists(app_->core.rdram, task.data_ptr() & 0x3FFFFFF, 0, true);
}

// Replaces the whole set of packs, in the order given; an empty list means that none should be in
// force.
void LumoContext::load_texture_packs(const std::vector<ReplacementSource>& sources) {
    if (app_ == nullptr || app_->textureCache == nullptr) return;
    Lumo::GPUTextureCache& cache = *app_->textureCache;
    using platform::log::Channel;
    if (sources.empty()) {
        cache.clearReplacementDirectories();
        platform::log::info(Channel::Render, "texture packs: none in force");
        return;
    }
    std::vector<Lumo::ReplacementDirectory> directories;
    for (const ReplacementSource& source : sources) directories.push_back({source.path, ""});
    // The cache has said why a source failed; the line names what it holds now, which a user
    // compares with the mods switched on.
    const bool loaded = cache.loadReplacementDirectories(directories);
    const std::vector<Lumo::ReplacementDirectory> held = cache.replacementDirectories();
    std::string listed;
    for (size_t i = 0; i < sources.size(); i++) {
        listed += (i == 0 ? "" : ", ") + sources[i].name;
        // The held directories are matched to the sources by position. The size check covers a
        // cache that reports fewer entries than it was given.
        if (loaded && i < held.size()) listed += " (" + held[i].dirOrZipPath.string() + ")";
    }
    if (loaded) {
        platform::log::info(Channel::Render, "texture packs in force: {}", listed);
    } else {
        platform::log::warn(Channel::Render, "texture packs of {} failed to load; none in force", listed);
    }
}

// Bypasses the interpreter: it writes a single fill straight into the RDP state and submits it as
// a frame, so no microcode or display list is needed.
void LumoContext::send_dummy_workload(uint32_t framebuffer) {
    if (app_ == nullptr) return;
    // A placeholder only keeps the screen presented. While the present thread has not yet taken the
    // last request (a slow device), another would make the Gfx Thread wait for it, and the settings
    // and the game's frames queued behind would wait too; the next tick brings another placeholder.
    if (app_->presentQueue->ring().ring.pending()) return;
    Lumo::State& state = *app_->state;
    state.displayListCPUTimer.start();
    state.rdp->setColorImage(0, 2, 320, framebuffer);
    state.rdp->setOtherMode(0x00382C30, 0);
    state.rdp->fillRect(0, 0, 1280, 960);
    state.submitFrame();
    state.displayListCPUTimer.end();
}

void LumoContext::update_screen() {
    if (app_ == nullptr) return;
    const uint32_t rate = get_display_refresh_rate();
    // The settings menu is told only when the rate changes. An unknown rate of 0 is remembered but
    // not passed on, so going from 60 to 0 and back to 60 reports 60 again.
    if (rate != last_refresh_rate_) {
        if (rate != 0) kilnui::config::update_display_refresh_rate(rate);
        last_refresh_rate_ = rate;
    }
    app_->updateScreen();
}

// Ends the application without releasing it; app_ stays set until the destructor resets it.
void LumoContext::shutdown() {
    if (app_ != nullptr) app_->end();
}

uint32_t LumoContext::get_display_refresh_rate() const {
    if (app_ == nullptr || app_->sharedState == nullptr) return 0;
    // The rate is copied while the lock is held, because the shared state can be changed by other
    // threads.
    std::lock_guard lock(app_->sharedState->configMutex);
    return app_->sharedState->displayRefreshRate;
}

float LumoContext::get_resolution_scale() const {
    if (app_ == nullptr) return 1.0f;
    uint32_t height = 0;
    if (app_->sharedState != nullptr) {
        std::lock_guard lock(app_->sharedState->configMutex);
        height = app_->sharedState->swapChainHeight;
    }
    return resolution_scale_for(app_->userConfig, height);
}

// Empties the queue into the two sets, then derives the list of packs to load. nullopt means that
// nothing was queued, while an empty vector means that something changed and no pack is left; the
// caller clears the cache only for the latter.
std::optional<std::vector<ReplacementSource>> apply_texture_pack_actions(TexturePackSwitches& switches,
                                                                         const ModPathLookup& mod_path) {
    TexturePackAction action;
    bool changed = false;
    // Handles all waiting actions in one go, so several switches between two display lists cost a
    // single reload. Enabling a mod and then switching its option off ends with that pack left
    // out.
    while (texture_pack_queue().try_dequeue(action)) {
        changed = true;
        std::visit(
            [&](auto& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, TexturePackEnableAction>) {
                    switches.enabled.insert(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackDisableAction>) {
                    switches.enabled.erase(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackSecondaryEnableAction>) {
                    switches.secondary_disabled.erase(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackSecondaryDisableAction>) {
                    switches.secondary_disabled.insert(a.mod_id);
                }
            },
            action);
    }
    if (!changed) return std::nullopt;
    std::vector<std::string> ids;
    for (const std::string& id : switches.enabled) {
        // A mod without a pack option never enters secondary_disabled, so its pack is on whenever
        // the mod is.
        if (!switches.secondary_disabled.contains(id)) ids.push_back(id);
    }
    // Sorting by id makes the order of the packs independent of how the set iterates and of the
    // order in which mods were enabled.
    std::sort(ids.begin(), ids.end());
    std::vector<ReplacementSource> sources;
    for (const std::string& id : ids) sources.push_back({mod_path(id), id});
    return sources;
}

// The content type has to be registered first, since the container type refers to it by the
// returned id.
bool register_texture_pack_type() {
    const kiln::mods::ModContentTypeId pack = kiln::mods::register_mod_content_type(
        {kTexturePackContentFile, true, &on_texture_pack_enabled, &on_texture_pack_disabled, nullptr});
    return kiln::mods::register_mod_container_type(kTexturePackContainer, {pack}, false);
}

// Only queues the request; it takes effect when the next display list is sent. A later request for
// the same mod from the same thread overrides an earlier one.
void secondary_enable_texture_pack(const std::string& mod_id) {
    texture_pack_queue().enqueue(TexturePackSecondaryEnableAction{mod_id});
}

void secondary_disable_texture_pack(const std::string& mod_id) {
    texture_pack_queue().enqueue(TexturePackSecondaryDisableAction{mod_id});
}

// The lock covers only the exchange of the handler, which a constructor on another thread may be
// copying.
void set_fullscreen_handler(std::function<void(bool)> handler) {
    std::lock_guard lock(hooks_mutex);
    fullscreen_handler = std::move(handler);
}

std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram,
                                                                         quasar::renderer::WindowHandle window,
                                                                         int32_t presentation_mode,
                                                                         bool developer_mode) {
    return std::make_unique<LumoContext>(rdram, window, presentation_mode, developer_mode);
}

}  // namespace kilnui::renderer
