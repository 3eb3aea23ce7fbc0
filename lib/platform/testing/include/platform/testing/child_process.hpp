// Runs code in a child process and captures what it printed on both streams: code that ends the
// process (fatal stops, quick exits), code that must not change the test process (privileges,
// priorities, resource limits), and crash simulations.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace platform::testing {

struct ChildResult {
    bool exited = false;  // ended through exit (false: killed by a signal)
    int exit_code = -1;
    int signal = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// The child ends with status 0 when `body` returns, 100 when it throws; `body` may also end the
// process itself with a status of its own.
ChildResult run_in_child(const std::function<void()>& body);

// A child started and not yet waited for, so that several can run side by side. Start them all from
// one thread: a fork taken while another thread of the test holds a lock (the allocator's, under the
// sanitizers) leaves the child waiting for that lock for ever.
struct StartedChild {
    int pid = -1;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};
StartedChild start_in_child(const std::function<void()>& body);
ChildResult wait_for_child(StartedChild& child);

// The figures a child reported, one "name=value" line each, by name; other lines are passed over.
std::map<std::string, std::string> reported_values(const std::string& out);

// For a child process: root ignores permission bits, so a test of what a denied permission does
// first becomes an ordinary user. True when the process is not root afterwards.
bool give_up_root();

}  // namespace platform::testing
