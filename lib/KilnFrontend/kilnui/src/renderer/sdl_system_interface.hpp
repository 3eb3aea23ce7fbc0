// The engine's system services on SDL2 (time, mouse cursors, clipboard) and the translation of SDL events
// into the engine context's input calls.
//
// Callers: the UI runtime creates one interface at start-up and feeds the events of its input step
// through process_sdl_input_event. Threads: the present thread, under the UI mutex; the start time is set
// once, thread-safely. Failures: a cursor SDL could not create is simply not shown.
#pragma once

#include <string>

#include <SDL2/SDL.h>
#include <uiengine/context.h>
#include <uiengine/input.h>
#include <uiengine/system_interface.h>

class SystemInterface_SDL : public uiengine::SystemInterface {
public:
    SystemInterface_SDL();
    ~SystemInterface_SDL() override;
    SystemInterface_SDL(const SystemInterface_SDL&) = delete;
    SystemInterface_SDL& operator=(const SystemInterface_SDL&) = delete;

    double elapsed_time() override;
    void set_mouse_cursor(const std::string& name) override;
    void set_clipboard_text(const std::string& text) override;
    void get_clipboard_text(std::string& text) override;
    void log_message(LogType type, const std::string& message) override;

    // The cursor that set_mouse_cursor chose last; null before any choice.
    SDL_Cursor* current_cursor() const { return current_; }
    SDL_Cursor* cursor_for_testing(int index) const { return cursors_[index]; }

private:
    SDL_Cursor* cursors_[7] = {};  // arrow, move, pointer, resize, cross, text, unavailable
    SDL_Cursor* current_ = nullptr;
};

namespace kilnui {

// True when the engine did not consume the event, and for every kind of event it does not handle.
bool process_sdl_input_event(uiengine::Context* context, SDL_Event& event);
uiengine::KeyIdentifier convert_sdl_key(SDL_Keycode key);
int convert_sdl_mouse_button(int button);
int get_sdl_key_modifier_state();

}  // namespace kilnui
