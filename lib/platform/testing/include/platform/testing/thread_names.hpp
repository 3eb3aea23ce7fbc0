// What a thread name looks like once the system has stored it (shortened where it must be).
#pragma once

#include <string>
#include <thread>

#include "platform/platform.hpp"

namespace platform::testing {

inline std::string stored_thread_name(const std::string& name) {
    std::string seen;
    std::thread([&] {
        platform::set_current_thread_name(name);
        seen = platform::get_current_thread_name();
    }).join();
    return seen;
}

}  // namespace platform::testing
