/*
 * Implements the UI engine's system services on SDL2 and turns SDL events into calls on an engine
 * context. An event enters through process_sdl_input_event, which reads the modifier keys,
 * translates the key or button code into the engine's numbering and hands back the engine's
 * answer. Button events first bring the engine's pointer to the place of the click. The cursor
 * table is filled once in the constructor and set_mouse_cursor picks from it by name, so SDL's
 * video subsystem has to be running before the interface is made.
 */
#include "renderer/sdl_system_interface.hpp"

#include <platform/log.hpp>

namespace {
// Positions in cursors_ and in the constructor's kKinds; the two lists have to keep one order, or
// a name shows another cursor.
enum CursorIndex { kArrow, kMove, kPointer, kResize, kCross, kText, kUnavailable };
}  // namespace

SystemInterface_SDL::SystemInterface_SDL() {
    constexpr SDL_SystemCursor kKinds[7] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,   SDL_SYSTEM_CURSOR_NO};
    for (int i = 0; i < 7; ++i) cursors_[i] = SDL_CreateSystemCursor(kKinds[i]);
}

SystemInterface_SDL::~SystemInterface_SDL() {
    for (SDL_Cursor* c : cursors_)
        if (c) SDL_FreeCursor(c);
}

// Seconds since the first call, not since construction: the static start is shared by every
// instance. The counters are subtracted as integers before the conversion, so a large counter
// value costs no precision; at a frequency of 10,000,000 a difference of 5,000,000 gives 0.5.
double SystemInterface_SDL::elapsed_time() {
    struct Start {
        Uint64 counter = SDL_GetPerformanceCounter();
        double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    };
    static const Start start;
    return static_cast<double>(SDL_GetPerformanceCounter() - start.counter) / start.frequency;
}

// Names are matched exactly and with their case, apart from the scroll cursors, where the prefix
// is enough: rmlui-scroll-up gives kMove. An unknown name, or one whose cursor is null, leaves the
// present cursor and current_ as they were.
void SystemInterface_SDL::set_mouse_cursor(const std::string& name) {
    int index = -1;
    if (name.empty() || name == "arrow")
        index = kArrow;
    else if (name == "move" || name.starts_with("rmlui-scroll"))
        index = kMove;
    else if (name == "pointer")
        index = kPointer;
    else if (name == "resize")
        index = kResize;
    else if (name == "cross")
        index = kCross;
    else if (name == "text")
        index = kText;
    else if (name == "unavailable")
        index = kUnavailable;
    if (index < 0 || !cursors_[index]) return;
    current_ = cursors_[index];
    SDL_SetCursor(current_);
}

void SystemInterface_SDL::set_clipboard_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// SDL hands over a buffer that the caller must release with SDL_free, so the text is copied out
// first; null becomes an empty string.
void SystemInterface_SDL::get_clipboard_text(std::string& text) {
    char* clip = SDL_GetClipboardText();
    text = clip ? clip : "";
    SDL_free(clip);
}

void SystemInterface_SDL::log_message(LogType type, const std::string& message) {
    using platform::log::Channel;
    // The message goes in as an argument, not as the format string, so braces in it are printed as
    // they are. Types other than Error and Warning are logged as info.
    if (type == LogType::Error)
        platform::log::error(Channel::Ui, "{}", message);
    else if (type == LogType::Warning)
        platform::log::warn(Channel::Ui, "{}", message);
    else
        platform::log::info(Channel::Ui, "{}", message);
}

namespace kilnui {

using namespace uiengine;

// The range checks depend on both enumerations numbering these keys consecutively: SDLK_c is
// SDLK_a + 2 and so gives KI_A + 2. SDL numbers F13 apart from F12 and keypad 0 after keypad 9,
// hence the separate range and the separate case.
KeyIdentifier convert_sdl_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyIdentifier>(KI_A + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyIdentifier>(KI_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyIdentifier>(KI_F1 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F15) return static_cast<KeyIdentifier>(KI_F13 + (key - SDLK_F13));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<KeyIdentifier>(KI_NUMPAD1 + (key - SDLK_KP_1));
    switch (key) {
        case SDLK_KP_0:
            return KI_NUMPAD0;
        case SDLK_SPACE:
            return KI_SPACE;
        case SDLK_BACKSPACE:
            return KI_BACK;
        case SDLK_TAB:
            return KI_TAB;
        case SDLK_RETURN:
            return KI_RETURN;
        case SDLK_ESCAPE:
            return KI_ESCAPE;
        case SDLK_DELETE:
            return KI_DELETE;
        case SDLK_QUOTEDBL:
            return KI_OEM_7;
        case SDLK_PLUS:
            return KI_OEM_PLUS;
        case SDLK_COMMA:
            return KI_OEM_COMMA;
        case SDLK_MINUS:
            return KI_OEM_MINUS;
        case SDLK_PERIOD:
            return KI_OEM_PERIOD;
        case SDLK_SLASH:
            return KI_OEM_2;
        case SDLK_SEMICOLON:
            return KI_OEM_1;
        case SDLK_BACKQUOTE:
            return KI_OEM_3;
        case SDLK_LEFTBRACKET:
            return KI_OEM_4;
        case SDLK_BACKSLASH:
            return KI_OEM_5;
        case SDLK_RIGHTBRACKET:
            return KI_OEM_6;
        case SDLK_HELP:
            return KI_HELP;
        case SDLK_CLEAR:
            return KI_CLEAR;
        case SDLK_LCTRL:
            return KI_LCONTROL;
        case SDLK_RCTRL:
            return KI_RCONTROL;
        case SDLK_LSHIFT:
            return KI_LSHIFT;
        case SDLK_RSHIFT:
            return KI_RSHIFT;
        case SDLK_NUMLOCKCLEAR:
            return KI_NUMLOCK;
        case SDLK_CAPSLOCK:
            return KI_CAPITAL;
        case SDLK_SCROLLLOCK:
            return KI_SCROLL;
        case SDLK_PAUSE:
            return KI_PAUSE;
        case SDLK_INSERT:
            return KI_INSERT;
        case SDLK_HOME:
            return KI_HOME;
        case SDLK_END:
            return KI_END;
        case SDLK_PAGEUP:
            return KI_PRIOR;
        case SDLK_PAGEDOWN:
            return KI_NEXT;
        case SDLK_LEFT:
            return KI_LEFT;
        case SDLK_RIGHT:
            return KI_RIGHT;
        case SDLK_UP:
            return KI_UP;
        case SDLK_DOWN:
            return KI_DOWN;
        case SDLK_KP_DIVIDE:
            return KI_DIVIDE;
        case SDLK_KP_MULTIPLY:
            return KI_MULTIPLY;
        case SDLK_KP_MINUS:
            return KI_SUBTRACT;
        case SDLK_KP_PLUS:
            return KI_ADD;
        case SDLK_KP_ENTER:
            return KI_NUMPADENTER;
        case SDLK_KP_PERIOD:
            return KI_DECIMAL;
        case SDLK_KP_EQUALS:
            return KI_OEM_NEC_EQUAL;
        case SDLK_LALT:
            return KI_LMENU;
        case SDLK_RALT:
            return KI_RMENU;
        case SDLK_LGUI:
            return KI_LMETA;
        case SDLK_RGUI:
            return KI_RMETA;
        default:
            return KI_UNKNOWN;
    }
}

// The engine counts left 0, right 1, middle 2, while SDL counts middle 2 and right 3. Further
// buttons share 3, so the engine cannot tell them apart.
int convert_sdl_mouse_button(int button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_RIGHT:
            return 1;
        default:
            return 3;
    }
}

// Reads SDL's current modifier state rather than the one stored in an event. The masks for Ctrl,
// Shift and Alt cover the left and the right key, so either Ctrl sets KM_CTRL; with Caps Lock on
// as well the result is KM_CTRL | KM_CAPSLOCK.
int get_sdl_key_modifier_state() {
    const SDL_Keymod mod = SDL_GetModState();
    int bits = 0;
    if (mod & KMOD_CTRL) bits |= KM_CTRL;
    if (mod & KMOD_SHIFT) bits |= KM_SHIFT;
    if (mod & KMOD_ALT) bits |= KM_ALT;
    if (mod & KMOD_CAPS) bits |= KM_CAPSLOCK;
    if (mod & KMOD_NUM) bits |= KM_NUMLOCK;
    return bits;
}

namespace {
// The input layer feeds no motion it does not count (a keyboard user's nudge, the pointer of a window
// that was just given the focus), so the engine's pointer may be elsewhere when a button is pressed.
void move_pointer_to_button(uiengine::Context* context, const SDL_MouseButtonEvent& button, int modifiers) {
    const uiengine::Vector2f at{static_cast<float>(button.x), static_cast<float>(button.y)};
    if (context->mouse_position() != at) context->process_mouse_move(button.x, button.y, modifiers);
}
}  // namespace

bool process_sdl_input_event(uiengine::Context* context, SDL_Event& event) {
    const int modifiers = get_sdl_key_modifier_state();
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                context->set_dimensions({event.window.data1, event.window.data2});
            else if (event.window.event == SDL_WINDOWEVENT_LEAVE)
                context->process_mouse_leave();
            return true;
        case SDL_KEYDOWN: {
            bool result = context->process_key_down(convert_sdl_key(event.key.keysym.sym), modifiers);
            // SDL sends no text event for Return, so the newline is fed here. The call stands
            // before && so that it runs even when the key press was consumed; the result is true
            // only if neither was.
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                result = context->process_text_input("\n") && result;
            return result;
        }
        case SDL_KEYUP:
            return context->process_key_up(convert_sdl_key(event.key.keysym.sym), modifiers);
        case SDL_TEXTINPUT:
            return context->process_text_input(event.text.text);
        case SDL_MOUSEMOTION:
            return context->process_mouse_move(event.motion.x, event.motion.y, modifiers);
        case SDL_MOUSEBUTTONDOWN: {
            move_pointer_to_button(context, event.button, modifiers);
            const bool result =
                context->process_mouse_button_down(convert_sdl_mouse_button(event.button.button), modifiers);
            // Capture keeps mouse events coming when the pointer is dragged out of the window, so
            // the release is still seen; the button-up case ends it.
            SDL_CaptureMouse(SDL_TRUE);
            return result;
        }
        case SDL_MOUSEBUTTONUP:
            SDL_CaptureMouse(SDL_FALSE);
            move_pointer_to_button(context, event.button, modifiers);
            return context->process_mouse_button_up(convert_sdl_mouse_button(event.button.button), modifiers);
        case SDL_MOUSEWHEEL:
            // SDL's positive y is a turn away from the user, the engine's is downwards, so 1
            // becomes -1. Horizontal wheel movement is dropped.
            return context->process_mouse_wheel({0.0f, -static_cast<float>(event.wheel.y)}, modifiers);
        default:
            return true;
    }
}

}  // namespace kilnui
