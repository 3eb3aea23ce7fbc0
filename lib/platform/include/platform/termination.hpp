// A request from outside to end the program: SIGTERM, which a desktop session sends at log-out and
// `kill` sends by default. A desktop program honours it as its own quit (saves written, files closed)
// rather than dying at once; and it must not reach SDL, which turns it into a window's close, so that a
// running game would only ask the user, who may be gone.
//
// install_termination_handler is called once by the host's main before SDL starts (SDL leaves a signal
// alone that already has a handler). The handler only sets a flag; termination_requested reads it from
// any thread, and the runtime's main loop turns it into the program's quit.
#pragma once

namespace platform {

void install_termination_handler();
// True once a termination request has arrived; stays true.
bool termination_requested();

}  // namespace platform
