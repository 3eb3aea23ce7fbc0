#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/platform.hpp"

namespace platform {

void quick_exit_process(int status) {
    // _Exit skips static destructors and atexit handlers (other threads may still be using what they
    // would destroy), but buffered output would be lost with them: flush it first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace platform
