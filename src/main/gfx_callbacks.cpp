#include "gfx_callbacks.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include "config/config_registry.hpp"
#include "crash_handler.hpp"
#include "host_statics.hpp"
#include "input_ui_services.hpp"
#include "kiln/game_start.hpp"
#include "kiln/rom_store.hpp"
#include "kilninput/events.hpp"
#include "menus/assign_players_modal.hpp"
#include "menus/launcher.hpp"
#include "menus/texture_pack_option.hpp"
#include "platform/log.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/services.hpp"
#include "quasar/threads.hpp"
#include "renderer/lumo_context.hpp"
#include "renderer/ui_hooks.hpp"
#include "rsp/n_aspMain.hpp"
#include "settings_hooks.hpp"
#include "widgets/prompt.hpp"
#include "window_icon.hpp"
#include "x_errors.hpp"

namespace hmcf {

namespace {

std::atomic<SDL_Window*> window{nullptr};
// The window mode the render context asked for, and (main thread only) the one the window has.
std::atomic<bool> fullscreen_wanted{false};
bool fullscreen_applied = false;

// Expand is value 1 of the graphics tab's aspect-ratio option.
constexpr uint32_t kAspectExpand = 1;
// The presentation mode the renderer is built with (early presentation).
constexpr int32_t kPresentationMode = 2;

void set_icon(SDL_Window* target) {
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::span<const uint8_t> png = window_icon_png();
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(target, surface);
        SDL_FreeSurface(surface);
    }
    stbi_image_free(pixels);
}

}  // namespace

void exit_error(const char* fmt, const char* arg) {
    char text[1024];
    // The format is one of this file's own, with exactly one string argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), fmt, arg);
#pragma GCC diagnostic pop
    // The reporter prints the text and shows it: printing it here too would tell the user twice.
    quasar::report_error(text);
    quasar::quick_exit("src/main/gfx_callbacks.cpp", __LINE__, "exit_error", 1);
}

void* create_gfx() {
    SDL_SetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        exit_error("Failed to initialize SDL2: %s", SDL_GetError());
    }
    // After SDL's start-up, which installs handlers of its own; SDL still sets its short-lived ones
    // around the calls it expects to fail and puts these back afterwards.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) install_x_error_handlers();
    return nullptr;
}

kiln::WindowHandle create_window(void*) {
    // The swap chain's surface is made through SDL, which accepts only windows made for Vulkan.
    SDL_Window* created = SDL_CreateWindow(window_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280,
                                           720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    if (created == nullptr) exit_error("Failed to create window: %s", SDL_GetError());
    window.store(created);
    // The UI reads the window's size in pixels when it starts and shows its cursors in it.
    kilnui::set_ui_window(created);
    set_icon(created);
    return kiln::WindowHandle{created, static_cast<uint32_t>(gettid())};
}

void update_gfx(void*) {
    kilninput::handle_events();
    const bool fullscreen = fullscreen_wanted.load();
    if (fullscreen != fullscreen_applied) {
        if (SDL_SetWindowFullscreen(window.load(), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            platform::log::warn(platform::log::Channel::Render, "switching the window mode failed: {}", SDL_GetError());
        }
        // Tried once per request: a failure is not retried every millisecond.
        fullscreen_applied = fullscreen;
    }
    int width = 0;
    int height = 0;
    const uint32_t aspect = quasar::renderer::get_graphics_config().ar_option;
    if (aspect == kAspectExpand) SDL_GetWindowSize(window.load(), &width, &height);
    set_widescreen_factor(widescreen_factor(aspect, width, height));
}

float widescreen_factor(uint32_t aspect_ratio_option, int width, int height) {
    if (aspect_ratio_option != kAspectExpand || width <= 0 || height <= 0) return 1.0f;
    return std::max(1.0f, static_cast<float>(width) / static_cast<float>(height) / 1.3333334f);
}

std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram, kiln::WindowHandle handle,
                                                                         bool developer_mode) {
    // The first moment the host sees the game's memory: from here a crash report names N64 addresses.
    set_rdram_base(rdram);
    // The runtime has checked the stored ROMs before the Gfx Thread exists, so the launcher that the UI
    // builds at its start-up reads whether the game's ROM is in place.
    kilnui::set_menu_hooks(program_menu_hooks());
    // SDL's window calls belong to the thread that pumps events: the renderer hands its window-mode
    // switches to the main loop.
    kilnui::renderer::set_fullscreen_handler(&request_fullscreen);
    return kilnui::renderer::create_render_context(rdram, handle, kPresentationMode, developer_mode);
}

kilnui::MenuHooks program_menu_hooks() {
    kilnui::MenuHooks hooks;
    hooks.is_game_started = &kiln::is_game_started;
    if (const InputUiServices* services = installed_input_ui_services()) {
        hooks.background_input_mode = [services] { return services->background_input_mode(); };
        hooks.debug_mode = [services] { return services->debug_mode(); };
    }
    // The launcher's and the settings modal's contexts, once the UI's start-up (Gfx Thread) has built
    // them; read by every frame on the present thread.
    auto launcher = std::make_shared<std::atomic<uint32_t>>(kilnui::ContextId::null().slot_id);
    auto modal = std::make_shared<std::atomic<uint32_t>>(kilnui::ContextId::null().slot_id);
    hooks.init_menus = [launcher, modal] {
        kilnui::init_launcher_menu();
        launcher->store(kilnui::get_launcher_context().slot_id);
        // The shared prompt comes after the launcher; the quit prompt needs it.
        kilnui::init_prompts();
        kilnui::config::init_modal();
        modal->store(kilnui::config::get_modal_context().slot_id);
        kilnui::init_assign_players_modal();
    };
    hooks.launcher_context = [launcher] { return kilnui::ContextId{launcher->load()}; };
    hooks.is_config_modal_shown = [modal] {
        const kilnui::ContextId context{modal->load()};
        return context != kilnui::ContextId::null() && kilnui::is_context_shown(context);
    };
    hooks.open_config_modal = [] { kilnui::config::open_modal(); };
    return hooks;
}

kiln::RspUcodeFunction* get_rsp_microcode(const OSTask& task) {
    if (task.type() == OSTask::kTypeAudio) return &rsp::n_aspMain;
    std::fprintf(stderr, "No RSP microcode registered for task type %u.\n", task.type());
    return nullptr;
}

std::string get_game_thread_name(const OSThread& thread) { return "Game " + std::to_string(thread.id()); }

SDL_Window* main_window() { return window.load(); }

void request_fullscreen(bool fullscreen) { fullscreen_wanted.store(fullscreen); }

void install_texture_packs() {
    kilnui::renderer::register_texture_pack_type();
    kilnui::set_texture_pack_handler([](const std::string& mod_id, bool enabled) {
        if (enabled) {
            kilnui::renderer::secondary_enable_texture_pack(mod_id);
        } else {
            kilnui::renderer::secondary_disable_texture_pack(mod_id);
        }
    });
}

}  // namespace hmcf
