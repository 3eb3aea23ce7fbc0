/*
 * Opens a folder for the user, either by calling an installed handler or by starting a program
 * with the folder as its argument. One mutex guards the handler and the program name, and both are
 * copied out under it, so neither the handler nor the spawn runs with the lock held. Both spawning
 * paths reap their child through wait_for, one on the caller's thread and the other on a detached
 * one.
 */
#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "platform/log.hpp"
#include "platform/open_folder_testing.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace platform {
namespace {

std::mutex handler_mutex;
OpenFolderHandler handler;
std::string program = "xdg-open";

// The child's id, or 0 when it could not be started (logged).
pid_t spawn_for(const std::filesystem::path& folder) {
    std::string name;
    {
        std::lock_guard lock(handler_mutex);
        name = program;
    }
    std::string path = folder.string();
    // The array reaches the program as it stands, with no shell in between, so "/home/user/My
    // Mods/x" stays one argument.
    char* argv[] = {name.data(), path.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, name.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
    if (spawned != 0) {
        log::warn(log::Channel::Platform, "open folder: cannot start {}: {}", name, std::strerror(spawned));
        return 0;
    }
    return child;
}

int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void open_folder_testing::set_program(std::string name) {
    std::lock_guard lock(handler_mutex);
    program = std::move(name);
}

int open_folder_testing::run_and_wait(const std::filesystem::path& folder) {
    const pid_t child = spawn_for(folder);
    // -1 covers a child that never started as well as one killed by a signal.
    return child == 0 ? -1 : wait_for(child);
}

void open_in_file_browser(const std::filesystem::path& folder) {
    OpenFolderHandler current;
    {
        std::lock_guard lock(handler_mutex);
        current = handler;
    }
    if (current) {
        current(folder);
        return;
    }
    const pid_t child = spawn_for(folder);
    // xdg-open may stay until the browser it started ends; the caller (a UI click) must not wait for it.
    if (child != 0) std::thread([child] { (void)wait_for(child); }).detach();
}

void set_open_folder_handler(OpenFolderHandler new_handler) {
    std::lock_guard lock(handler_mutex);
    handler = std::move(new_handler);
}

}  // namespace platform
