/*
 * Holds an SDL window that is either handed in or created here, and tracks its full-screen state,
 * refresh rate and position. A listener can see SDL events through a filter chained in front of
 * the one set before. The window and listener must be set up before the filter is installed, or
 * installation does nothing. While the filter is in place the object must stay at its address,
 * because SDL holds a raw pointer to it.
 */
#include "lumo/presentation/application_window.hpp"

#include <cstdio>

#include <SDL2/SDL.h>

namespace Lumo {

ApplicationWindow::~ApplicationWindow() {
    // The filter goes first, since SDL would otherwise keep calling into a destroyed object.
    removeSDLEventFilter();
    if (ownsWindow_ && sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
}

void ApplicationWindow::setupFromHandle(SDL_Window* window, Listener* listener, uint32_t threadId) {
    (void)threadId;
    sdlWindow_ = window;
    listener_ = listener;
}

bool ApplicationWindow::setupWithSDL(const char* title, Listener* listener) {
    sdlWindow_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    ownsWindow_ = sdlWindow_ != nullptr;
    listener_ = listener;
    return sdlWindow_ != nullptr;
}

void ApplicationWindow::setFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    // A handler, when set, replaces the SDL calls; the state below is updated either way, even
    // without a window.
    if (fullScreenHandler_) {
        fullScreenHandler_(fullScreen);
    } else if (sdlWindow_ != nullptr) {
        if (fullScreen) {
            // Read before the switch, so that leaving full screen can maximize the window again.
            wasMaximized_ = (SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_MAXIMIZED) != 0;
            SDL_SetWindowFullscreen(sdlWindow_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(sdlWindow_, 0);
            if (wasMaximized_) SDL_MaximizeWindow(sdlWindow_);
        }
    }
    fullScreen_ = fullScreen;
}

uint32_t ApplicationWindow::refreshRateFromMode(uint32_t hz, bool interlaced) {
    // Interlaced rates count double, and a rate ending in 9 is raised by one: 59 becomes 60, 119
    // becomes 120, and interlaced 30 gives 60.
    uint32_t rate = interlaced ? hz * 2 : hz;
    if (rate % 10 == 9) rate++;
    return rate;
}

void ApplicationWindow::detectRefreshRate() {
    if (sdlWindow_ == nullptr) return;
    const int display = SDL_GetWindowDisplayIndex(sdlWindow_);
    if (display < 0) {
        std::fputs("GetMonitorInfo failed.\n", stderr);
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fputs("EnumDisplaySettings failed.\n", stderr);
        return;
    }
    refreshRate_.store(
        refreshRateFromMode(mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 0, false));
}

bool ApplicationWindow::detectWindowMoved() {
    if (sdlWindow_ == nullptr) return false;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(sdlWindow_, &x, &y);
    const bool moved = x != lastX_ || y != lastY_;
    lastX_ = x;
    lastY_ = y;
    return moved;
}

void ApplicationWindow::installSDLEventFilter() {
    if (listener_ == nullptr || sdlEventFilterInstalled_ || sdlWindow_ == nullptr) return;
    if (!listener_->usesWindowMessageFilter()) return;
    if (SDL_GetEventFilter(&previousFilter_, &previousFilterUserData_) == SDL_FALSE) {
        previousFilter_ = nullptr;
        previousFilterUserData_ = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::eventFilter, this);
    sdlEventFilterInstalled_ = true;
}

void ApplicationWindow::removeSDLEventFilter() {
    if (!sdlEventFilterInstalled_) return;
    // SDL calls filters under the lock this takes, so a call running on the event thread has
    // returned once the filter is replaced.
    SDL_SetEventFilter(previousFilter_, previousFilterUserData_);
    sdlEventFilterInstalled_ = false;
}

int ApplicationWindow::eventFilter(void* userData, SDL_Event* event) {
    auto* window = static_cast<ApplicationWindow*>(userData);
    // Returning 0 makes SDL drop the event, so one that the listener claims does not reach the
    // previous filter.
    if (window->listener_->sdlEventFilter(event)) return 0;
    if (window->previousFilter_ != nullptr) return window->previousFilter_(window->previousFilterUserData_, event);
    return 1;
}

}  // namespace Lumo
