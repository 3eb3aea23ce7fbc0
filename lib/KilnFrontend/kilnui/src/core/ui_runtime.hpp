// The UI runtime: owns the engine and its one context "main", starts and stops it with the renderer, runs
// one UI frame per presented frame and keeps the ordered list of shown UI contexts.
//
// Callers: the renderer through the three hooks (start-up on the Gfx Thread, a frame on the present
// thread, shutdown at teardown); any thread for show/hide and the queries; the host for message_box.
// Threads: the UI mutex (recursive) guards the state record, the shown list and every use of the engine;
// a frame holds it from its input step to the end of its drawing. Opening a context takes it too, so
// other threads change documents only between frames.
// Failures: showing a shown context and hiding a hidden one are reported to the user and tolerated; start-
// up without a registered primary font throws std::runtime_error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <uiengine/context.h>
#include <uiengine/core.h>
#include <uiengine/event.h>
#include <uiengine/render_interface.h>
#include <uiengine/system_interface.h>

#include "core/ui_context.hpp"

namespace kilnui {

// Inline event attribute values name a callback and its argument ("name:argument"). No code registers
// callbacks yet; the instancer keeps one listener per distinct value.
class UiEventListener : public uiengine::EventListener {
public:
    using Callback = std::function<void(const std::string& argument, uiengine::Event& event)>;
    UiEventListener(Callback callback, std::string argument)
        : callback_(std::move(callback)), argument_(std::move(argument)) {}
    void process_event(uiengine::Event& event) override { callback_(argument_, event); }

private:
    Callback callback_;
    std::string argument_;
};

class UiEventListenerInstancer {
public:
    void register_callback(const std::string& name, UiEventListener::Callback callback) {
        callbacks_[name] = std::move(callback);
    }
    // The listener for an attribute value; null when its name has no callback.
    UiEventListener* instance(const std::string& value);

private:
    std::unordered_map<std::string, UiEventListener::Callback> callbacks_;
    std::unordered_map<std::string, std::unique_ptr<UiEventListener>> cache_;
};

struct ShownContext {
    ContextId context;
    uiengine::ElementDocument* document;
};

struct UIState {
    bool mode_changed = false;
    std::vector<ShownContext> shown;
    std::vector<ShownContext> shown_scratch;  // the frame's copy of `shown`, kept for its storage
    bool initialized = false;
    bool mouse_active = false;
    bool controller_active = false;
    bool axis_held[2] = {false, false};
    int32_t last_mouse_x = 0;
    int32_t last_mouse_y = 0;
    // The window changed size (full screen, a restore) and moved under the pointer: the next motion
    // reports where the pointer now is in the window, not a move of the user's.
    bool window_moved_under_pointer = false;
    std::unique_ptr<uiengine::SystemInterface> system_interface;
    uiengine::RenderInterface* render_interface = nullptr;
    std::unique_ptr<uiengine::Core> core;
    uiengine::Context* rml_context = nullptr;
    UiEventListenerInstancer listener_instancer;
};

// What the runtime asks of the menus and of the rest of the program. Empty entries answer as a program
// without those menus: no game started, no launcher, no configuration modal, defaults for the options.
struct MenuHooks {
    std::function<bool()> is_game_started;
    std::function<void()> init_menus;             // builds the launcher, prompt and modals
    std::function<ContextId()> launcher_context;  // null id when there is none
    std::function<void()> launcher_update;        // once per frame while the launcher is shown
    std::function<bool()> background_input_mode;  // option "background_input_mode" of "general"
    std::function<bool()> debug_mode;             // option "debug_mode" of "general"
    std::function<bool()> is_config_modal_shown;
    std::function<void()> open_config_modal;
    std::function<bool()> is_ui_input_blocked;  // player assignment or a binding scan
    // Whether a controller button is bound (slot 0 or 1) to a game input: in player 0's controller
    // profile, or in the profile of the controller `instance` when `player0` is false.
    std::function<bool(int game_input, int button, int32_t instance, bool player0)> is_button_bound;
    std::function<void(const char* hint, const char* value)> set_hint;  // SDL_SetHint by default
};
void set_menu_hooks(MenuHooks hooks);
const MenuHooks& menu_hooks();

std::recursive_mutex& ui_mutex();
// The state record; null outside start-up to shutdown. Read it under the UI mutex.
UIState* ui_state();

// Start-up with the engine's interfaces; `size` is the window size in pixels. The render interface must
// outlive the UI (until shutdown_ui).
void init_ui_engine(uiengine::RenderInterface* render, std::unique_ptr<uiengine::SystemInterface> system,
                    uiengine::Vector2i size);
// One UI frame for a framebuffer of w x h pixels. `start` and `end` wrap the engine's drawing (the render
// interface's frame begin and end); neither runs when nothing is shown.
void run_ui_frame(int w, int h, const std::function<void()>& start, const std::function<void()>& end);
void shutdown_ui();

// Where the keyboard focus goes when a context is shown.
enum class ShowFocus {
    // To the context's autofocus element, unless the mouse is in use (the mouse's user sees no focus).
    UnlessMouseActive,
    // To the context's autofocus element whatever is in use: a prompt opened by a click must still take
    // the next key, which would otherwise act on the page behind it.
    Always,
};
void show_context(ContextId context, ShowFocus focus = ShowFocus::UnlessMouseActive);
void hide_context(ContextId context);
void hide_all_contexts();
bool is_context_shown(ContextId context);
bool is_any_context_capturing_input();
bool is_any_context_taking_focus();

// A new empty document of the engine context "main"; null before start-up.
uiengine::ElementDocument* create_rml_document();
// Shows an error box titled with the program name, then prints "[ERROR] <text>" on standard output.
void message_box(const char* text);
// The runtime's error callback: the same box and nothing printed, since the runtime's reporter has printed
// the text already; where no box can be shown (no display) that printed line is the one the user reads.
void show_error_message(const char* text);

// The one UI clock: quasar's time since start, unless a test steps its own.
double ui_time_seconds();
void set_ui_clock_for_testing(std::function<double()> clock);

}  // namespace kilnui
