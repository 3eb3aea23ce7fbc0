// What the engine needs from the system: time, the mouse cursor, the clipboard and a log.
#pragma once

#include <string>

namespace uiengine {

class SystemInterface {
public:
    virtual ~SystemInterface() = default;
    // Seconds since some fixed start; drives caret blinking and smooth scrolling.
    virtual double elapsed_time() = 0;
    virtual void set_mouse_cursor(const std::string& /*cursor_name*/) {}
    virtual void set_clipboard_text(const std::string& /*text*/) {}
    virtual void get_clipboard_text(std::string& text) { text.clear(); }
    enum class LogType { Error, Warning, Info };
    virtual void log_message(LogType /*type*/, const std::string& /*message*/) {}
};

}  // namespace uiengine
