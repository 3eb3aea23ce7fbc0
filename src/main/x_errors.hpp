// What the program does when the X server refuses a request or the connection to it breaks (the window
// destroyed from outside, the display gone): one line on standard error naming it, and the process ends
// at once with status 1, without static destructors, as the end of `main` does.
//
// Xlib's own handlers print and call exit, whose static destructors tear down the UI's tables while the
// program's threads still use them. Installed by the Gfx start-up after SDL's video start-up, on the
// thread that starts it; the handlers run on whichever thread meets the error.
#pragma once

namespace hmcf {

void install_x_error_handlers();

}  // namespace hmcf
