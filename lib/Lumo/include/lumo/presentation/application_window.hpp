// The renderer's thin wrapper around the window it draws into: it adopts the SDL window the program
// made (or makes its own), gives the swap chain its handle, switches between windowed and borderless
// full screen, reads the refresh rate of the display the window is on, notices moves, and offers SDL
// events to a listener (the application) before the program sees them.
//
// Threads: set-up, full screen and the filter's installation on the Gfx Thread; the refresh rate and
// moves also on the present thread (`refreshRate` is atomic); the filter runs on the thread that
// pumps SDL events and only calls the listener.
// Failure: a display or mode SDL cannot tell prints one line ("GetMonitorInfo failed.\n",
// "EnumDisplaySettings failed.\n") and keeps the last rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct SDL_Window;
union SDL_Event;

namespace Lumo {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual bool usesWindowMessageFilter() = 0;
        // True consumes the event.
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        virtual bool windowMessageFilter(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
        virtual ~Listener() = default;
    };

    ApplicationWindow() = default;
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the program's SDL window. The thread id only matters where a message hook exists.
    void setupFromHandle(SDL_Window* window, Listener* listener, uint32_t threadId);
    // Makes a resizable 1280 × 720 window centred on the screen; false when SDL cannot.
    bool setupWithSDL(const char* title, Listener* listener);
    // Where SDL's window calls must come from the thread that pumps events, the program handles the
    // switch itself: the window then only hands it the wanted mode.
    void setFullScreenHandler(std::function<void(bool)> handler) { fullScreenHandler_ = std::move(handler); }
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return fullScreen_; }
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate_.load(); }
    bool detectWindowMoved();
    void installSDLEventFilter();
    // Puts the previous filter back; the listener is not called from here on.
    void removeSDLEventFilter();
    bool sdlEventFilterInstalled() const { return sdlEventFilterInstalled_; }

    SDL_Window* sdlWindow() const { return sdlWindow_; }

    // A display mode's rate as the renderer counts it: doubled when interlaced, and a rate ending in
    // 9 (59, 119, 239) raised by one. 0 stays 0.
    static uint32_t refreshRateFromMode(uint32_t hz, bool interlaced);

private:
    static int eventFilter(void* userData, SDL_Event* event);

    Listener* listener_ = nullptr;
    std::atomic<uint32_t> refreshRate_{0};
    bool fullScreen_ = false;
    bool wasMaximized_ = false;
    int32_t lastX_ = 0x7FFFFFFF;
    int32_t lastY_ = 0x7FFFFFFF;
    SDL_Window* sdlWindow_ = nullptr;
    bool ownsWindow_ = false;
    int (*previousFilter_)(void*, SDL_Event*) = nullptr;
    void* previousFilterUserData_ = nullptr;
    bool sdlEventFilterInstalled_ = false;
    std::function<void(bool)> fullScreenHandler_;
};

}  // namespace Lumo
