// Test helper: runs a function in a forked child and collects how it ended and what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::testing {

struct ChildResult {
    int status = 0;  // as waitpid reports it
    std::string out;
    std::string err;

    bool exited() const { return WIFEXITED(status); }
    int exit_code() const { return WEXITSTATUS(status); }
};

inline std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The child's stdout and stderr go to files (pipes could fill up while the parent waits).
template <typename Body>
ChildResult run_in_child(Body body) {
    char out_name[] = "/tmp/platform_child_out_XXXXXX";
    char err_name[] = "/tmp/platform_child_err_XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        body();
        _exit(0);
    }
    ChildResult result;
    waitpid(child, &result.status, 0);
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    result.out = drain(out_fd);
    result.err = drain(err_fd);
    unlink(out_name);
    unlink(err_name);
    return result;
}

}  // namespace platform::testing
