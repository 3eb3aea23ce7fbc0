/*
 * Forks a child that runs a function with both output streams sent to temporary files, then
 * collects how it ended and what it wrote. A StartedChild carries the process id and the two open
 * files from start_in_child to wait_for_child, which reads the files only after the child has
 * ended. run_in_child does both steps in one call.
 */
#include "platform/testing/child_process.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::testing {

namespace {

std::string read_all(std::FILE* file) {
    std::string text;
    // Parent and child share one file offset after the fork, and the child's writes left it at the
    // end.
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

}  // namespace

StartedChild start_in_child(const std::function<void()>& body) {
    // Files, not pipes: a pipe could fill up while the parent waits for the child.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        if (out != nullptr) std::fclose(out);
        if (err != nullptr) std::fclose(err);
        throw std::runtime_error("Failed to create capture files");
    }
    // Whatever is buffered now would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(out);
        std::fclose(err);
        throw std::runtime_error("Failed to start a child process");
    }
    if (pid == 0) {
        // Replacing the descriptors themselves also catches output that bypasses stdio.
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        int status = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "uncaught exception: %s\n", e.what());
            status = 100;
        } catch (...) {
            status = 100;
        }
        // _exit does not flush stdio, so this must come first. A plain exit would flush, but would
        // also run the atexit handlers and static destructors copied from the test process.
        std::fflush(nullptr);
        _exit(status);
    }
    return {pid, out, err};
}

ChildResult wait_for_child(StartedChild& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("Lost the child process");
    }
    ChildResult result;
    result.exited = WIFEXITED(status);
    // For a child killed by a signal exit_code stays -1, and signal holds the number.
    if (result.exited) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_all(child.out);
    result.err = read_all(child.err);
    // read_all has closed both files and the process is reaped, so the caller's handle must not
    // keep the old values.
    child = StartedChild{};
    return result;
}

ChildResult run_in_child(const std::function<void()>& body) {
    StartedChild child = start_in_child(body);
    return wait_for_child(child);
}

bool give_up_root() {
    if (geteuid() != 0) return true;
    constexpr id_t kNobody = 65534;
    // The group first: without root the process could no longer change it.
    return setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() != 0;
}

std::map<std::string, std::string> reported_values(const std::string& out) {
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first "=", so "a=b=c" gives "a" the value "b=c". A name reported twice
        // keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace platform::testing
