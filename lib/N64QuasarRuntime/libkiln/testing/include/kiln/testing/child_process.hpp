// Runs code that ends the process (the runtime's fatal stops) in a child process and captures what
// it printed on both streams, since death tests only see standard error.
#pragma once

#include <functional>
#include <string>

namespace kiln::testing {

struct ChildResult {
    bool exited = false;   // ended through exit (false: killed by a signal)
    int exit_code = -1;
    int signal = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// The child ends with status 0 when `body` returns, 100 when it throws.
ChildResult run_in_child(const std::function<void()>& body);

}  // namespace kiln::testing
