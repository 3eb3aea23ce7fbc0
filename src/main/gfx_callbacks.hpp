// The host callbacks for everything that is neither audio nor input: SDL and the window, the
// per-millisecond event pump of the main thread, the render context, the RSP microcode of a task type,
// game thread names and the fatal error path of host code.
// Threads: create_gfx, create_window and update_gfx on the main thread inside kiln::start;
// create_render_context on the Gfx Thread; get_rsp_microcode on the SP Task Thread;
// get_game_thread_name on the thread that starts a game thread. The window is written once before any
// reader exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ui_runtime.hpp"
#include "kiln/rsp.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/renderer_context.hpp"

struct SDL_Window;

namespace hmcf {

void* create_gfx();
kiln::WindowHandle create_window(void* gfx_data);
void update_gfx(void* gfx_data);
std::unique_ptr<quasar::renderer::RendererContext> create_render_context(uint8_t* rdram, kiln::WindowHandle window,
                                                                         bool developer_mode);
kiln::RspUcodeFunction* get_rsp_microcode(const OSTask& task);
std::string get_game_thread_name(const OSThread& thread);

// Reports the formatted text (cut to 1023 characters) to the user once, through the runtime's error
// reporter, and ends the process with status 1.
[[noreturn]] void exit_error(const char* fmt, const char* arg);

// What the UI asks of the program: the launcher (shown while nothing else is and no game runs), the
// shared prompt, the settings modal and the player-assignment modal, whether a game runs (the
// menu-toggle input opens the modal only then), and the General tab's background-input and debug
// options (through the installed input services; without them the UI's defaults).
kilnui::MenuHooks program_menu_hooks();

// The window create_window made; null before.
SDL_Window* main_window();

// Asks for the window to be full screen (the desktop's size) or windowed. Any thread (the render context
// asks from the Gfx Thread); the main thread's next update_gfx applies it, since SDL wants window
// calls on the thread that made the window.
void request_fullscreen(bool fullscreen);

// The mods' HD texture packs: their content and package types registered with the mod context, and
// the mod menu's pack option routed to the render context. Once, on the main thread, before the
// runtime opens the mods folder and before the UI starts.
void install_texture_packs();

// How much wider than 4:3 the window is, at least 1; 1 unless the aspect ratio is set to Expand (1).
// A window without area gives 1.
float widescreen_factor(uint32_t aspect_ratio_option, int width, int height);

}  // namespace hmcf
