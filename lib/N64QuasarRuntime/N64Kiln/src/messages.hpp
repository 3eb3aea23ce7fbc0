// The recompiler front end's lines for the user: failures on standard error, findings on standard
// output, each one line formatted with "{}" placeholders.
#pragma once

#include <cstdio>

#include <fmt/format.h>

namespace N64Kiln {

bool messages_silenced();

template <typename... Args>
void print_error(fmt::format_string<Args...> format, Args&&... args) {
    if (messages_silenced()) return;
    fmt::print(stderr, format, std::forward<Args>(args)...);
    std::fflush(stderr);
}

template <typename... Args>
void print_info(fmt::format_string<Args...> format, Args&&... args) {
    if (messages_silenced()) return;
    fmt::print(stdout, format, std::forward<Args>(args)...);
    std::fflush(stdout);
}

}  // namespace N64Kiln
