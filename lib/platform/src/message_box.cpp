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
#ifndef _WIN32
    // Without a display there is nothing to show a box on. SDL would still try its zenity fallback,
    // and count zenity's "cannot open display" exit as an answered box, so the text would be lost.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return false;
#endif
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
