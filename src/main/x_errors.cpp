/*
 * Routes both of Xlib's process-wide error callbacks into one shared exit that prints a single
 * line and never returns.
 */
#include "x_errors.hpp"

#include <cstdio>
#include <string>

#include "host_statics.hpp"
#include "platform/platform.hpp"

// Last: Xlib's macros (None, Status, Bool...) would otherwise rename what the headers above declare.
#include <X11/Xlib.h>

namespace hmcf {

namespace {

[[noreturn]] void end_with(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    platform::quick_exit_process(1);
}

// Xlib would carry on after a refused request if this returned; `end_with` does not, so no value
// is needed.
int on_x_error(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    end_with(window_title + ": the window system refused a request (" + text +
             "): its window or display is gone, so the program ends.\n");
}

// Xlib itself calls exit when an I/O error handler returns, so this one must not.
int on_x_io_error(Display*) {
    end_with(window_title + ": the connection to the display was lost, so the program ends.\n");
}

}  // namespace

void install_x_error_handlers() {
    XSetErrorHandler(&on_x_error);
    XSetIOErrorHandler(&on_x_io_error);
}

}  // namespace hmcf
