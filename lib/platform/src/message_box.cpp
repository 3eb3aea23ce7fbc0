#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/platform.hpp"

namespace platform {
namespace {

std::mutex handler_mutex;
MessageBoxHandler handler;

Uint32 sdl_flags(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::error:
            return SDL_MESSAGEBOX_ERROR;
        case MessageBoxKind::warning:
            return SDL_MESSAGEBOX_WARNING;
        case MessageBoxKind::information:
            return SDL_MESSAGEBOX_INFORMATION;
    }
    return SDL_MESSAGEBOX_ERROR;
}

// Whether a window system is there to show a box on. SDL's Wayland box runs zenity whatever the
// session, and reads zenity's failure to open a display as a button pressed: where zenity is installed
// and no display is, the box would count as shown while the user saw nothing.
bool display_available() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

}  // namespace

bool try_show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text) {
    MessageBoxHandler current;
    {
        std::lock_guard lock(handler_mutex);
        current = handler;
    }
    // Called outside the lock so a handler may itself show a box or replace the handler.
    if (current) {
        current(kind, title, text);
        return true;
    }
    if (!display_available()) return false;
    return SDL_ShowSimpleMessageBox(sdl_flags(kind), title.c_str(), text.c_str(), nullptr) == 0;
}

void show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text) {
    // Without a display SDL cannot show anything; the text must still reach the user somewhere.
    if (!try_show_message_box(kind, title, text)) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
    }
}

void set_message_box_handler(MessageBoxHandler new_handler) {
    std::lock_guard lock(handler_mutex);
    handler = std::move(new_handler);
}

}  // namespace platform
