#include "program_entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL2/SDL.h>

#include "audio/hm1_sounds.hpp"
#include "audio/sound_packs.hpp"
#include "audio_output.hpp"
#include "cheat_tabs.hpp"
#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "config/page_tabs.hpp"
#include "core/app_identity.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"
#include "crash_handler.hpp"
#include "game_extensions.hpp"
#include "general_settings.hpp"
#include "gfx_callbacks.hpp"
#include "graphics_settings.hpp"
#include "host_statics.hpp"
#include "input_callbacks.hpp"
#include "input_ui_services.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/pad.hpp"
#include "kilninput/players.hpp"
#include "pak/pak_image.hpp"
#include "platform/platform.hpp"
#include "platform/termination.hpp"
#include "settings_hooks.hpp"
#include "sound_settings.hpp"
#include "system/host_hooks.hpp"

namespace hmcf {

std::string terminate_reason(std::exception_ptr exception) {
    if (exception == nullptr) return "std::terminate() called with no active exception";
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return std::string("uncaught C++ exception: ") + e.what();
    } catch (...) {
        return "uncaught C++ exception of an unrecognized type";
    }
}

void terminate_handler() {
    const std::string reason = terminate_reason(std::current_exception());
    std::fflush(stdout);
    write_crash_report(reason.c_str());
    std::abort();
}

void set_default_bindings() {
    using kilninput::GameInput;
    using kilninput::InputType;
    // The triggers: SDL axis 5 (right) and 4 (left), stored as axis + 1.
    kilninput::set_default_controller_mapping(GameInput::Z, {{+InputType::ControllerAnalog, 6}});
    kilninput::set_default_controller_mapping(GameInput::R, {{+InputType::ControllerAnalog, 5}});
    // Q and the left mouse button, R and the right mouse button.
    kilninput::set_default_keyboard_mapping(GameInput::Z, {{+InputType::Keyboard, 20}, {+InputType::Mouse, 1}});
    kilninput::set_default_keyboard_mapping(GameInput::R, {{+InputType::Keyboard, 21}, {+InputType::Mouse, 3}});
}

void tweak_theme_colors() {
    using kilnui::ThemeColor;
    static constexpr ThemeColor kSwapped[] = {
        ThemeColor::Background1,
        ThemeColor::Background2,
        ThemeColor::Background3,
        ThemeColor::BGOverlay,
        ThemeColor::ModalOverlay,
        ThemeColor::BGShadow2,
        ThemeColor::Primary,
        ThemeColor::PrimaryL,
        ThemeColor::PrimaryD,
        ThemeColor::PrimaryA5,
        ThemeColor::PrimaryA20,
        ThemeColor::PrimaryA30,
        ThemeColor::PrimaryA50,
        ThemeColor::PrimaryA80,
        ThemeColor::Elevated,
        ThemeColor::ElevatedSoft,
        ThemeColor::ElevatedBorder,
        ThemeColor::ElevatedBorderHard,
        ThemeColor::A,
        ThemeColor::AL,
        ThemeColor::AD,
        ThemeColor::AA5,
        ThemeColor::AA20,
        ThemeColor::AA30,
        ThemeColor::AA50,
        ThemeColor::AA80,
    };
    for (ThemeColor entry : kSwapped) {
        kilnui::Color color = kilnui::get_theme_color(entry);
        std::swap(color.g, color.b);
        kilnui::set_theme_color(entry, color);
    }
}

void create_settings_tabs() {
    config::add_general_options(kilnui::config::create_general_tab({true, false, false}, "General"));
    config::add_graphics_options(kilnui::config::create_graphics_tab("Graphics"));
    kilnui::config::create_controls_tab("Controls");
    kiln::config::Config& sound = kilnui::config::create_sound_tab("Sound");
    add_sfx_import_options(sound);
    config::add_sfx_reverb_options(sound);
    config::add_sound_channels_option(sound);
    cheats::add_cheats_tabs();
    kilnui::config::create_mods_tab("Mods");
}

void load_settings() {
    kilninput::set_single_player_mode(true);
    create_settings_tabs();
    kilnui::config::finalize();
    install_mouse_stick_capture();
    // The fog setting reaches the game through its frame set-up's hook slot.
    game::set_host_hook(game::HostHook::DisableFog, ::hook_disable_fog);
    if (get_local_multiplayer()) kilninput::set_single_player_mode(false);
}

kiln::StartConfiguration make_start_configuration(int argc, char** argv, const kiln::Version& version) {
    kiln::StartConfiguration config;
    config.argc = argc;
    config.argv = argv;
    config.project_version = version;
    config.window = kiln::WindowHandle{};
    config.rsp.get_rsp_microcode = &get_rsp_microcode;
    config.renderer.create_render_context = &create_render_context;
    config.renderer.get_graphics_api_name = nullptr;
    config.input.poll_input = &kilninput::poll_input;
    config.input.get_input = &get_input_timed;
    config.input.set_rumble = &kilninput::set_rumble;
    config.input.get_connected_device_info = &get_connected_device_info;
    config.audio.queue_samples = &queue_samples;
    config.audio.get_frames_remaining = &get_frames_remaining;
    config.audio.set_frequency = &set_frequency;
    config.gfx.create_gfx = &create_gfx;
    config.gfx.create_window = &create_window;
    config.gfx.update_gfx = &update_gfx;
    config.events.vi_callback = &kilninput::update_rumble;
    config.events.gfx_init_callback = nullptr;
    config.error.show_error_message = &kilnui::show_error_message;
    config.threads.get_game_thread_name = &get_game_thread_name;
    // Timer, SP, SI and DP messages must never be lost; AI, VI and PI ones may be dropped when their
    // queue is full, as the console would.
    config.retry_timer = true;
    config.retry_sp = true;
    config.retry_si = true;
    config.retry_ai = false;
    config.retry_vi = false;
    config.retry_pi = false;
    config.retry_dp = true;
    return config;
}

int run_program(int argc, char** argv, const std::vector<kiln::GameEntry>& games) {
    std::set_terminate(&terminate_handler);
    // Before SDL starts below, which would otherwise take the signal for a window's close.
    platform::install_termination_handler();
    set_default_bindings();

    kiln::Version version{-1, -1, -1, ""};
    if (!kiln::Version::from_string(kProgramVersion, version)) {
        std::fprintf(stderr, "Invalid version string: %s\n", kProgramVersion);
        return 1;
    }

    install_game_extensions();
    setup_code_sections();
    tweak_theme_colors();
    // The file dialogs are separate zenity processes, so there is no dialog library to start here; the
    // one shown as the program quits is ended below.
    kilnui::programconfig::set_program_name(window_title);
    kilnui::programconfig::set_program_id(kProgramId);

    SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (!open_audio_device(audio_sample_rate())) std::fprintf(stderr, "Continuing without sound.\n");

    kilnui::register_primary_font("Exo2.ttf", "Exo 2");
    kiln::set_app_folder(kilnui::get_app_folder_path());
    // On a first start the folder does not exist yet, and the configurations below write their
    // defaults into it before the runtime makes its own subfolders.
    std::error_code folder_error;
    std::filesystem::create_directories(kiln::get_app_folder(), folder_error);
    for (const kiln::GameEntry& entry : games) kiln::register_game(entry);
    register_sound_pack_type();
    install_texture_packs();
    load_settings();
    // Before the runtime starts its event pump and game threads, which ask the UI through it.
    install_input_ui_services();

    {
        const kiln::StartConfiguration config = make_start_configuration(argc, argv, version);
        kiln::start(config);
    }
    // A dialog still open would outlive the program, parented to init.
    platform::end_file_dialogs();
    // A pak image whose save failed still holds the player's change.
    pak::pak_save_pending_images();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace hmcf
