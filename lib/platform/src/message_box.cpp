#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/message_box_testing.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace platform {
namespace {

std::mutex handler_mutex;
MessageBoxHandler handler;
std::string program = "zenity";

#if defined(_WIN32) || defined(__APPLE__)
Uint32 sdl_flags(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::error:
            return SDL_MESSAGEBOX_ERROR;
        case MessageBoxKind::warning:
            return SDL_MESSAGEBOX_WARNING;
        case MessageBoxKind::information:
            return SDL_MESSAGEBOX_INFORMATION;
    }
    return SDL_MESSAGEBOX_ERROR;
}
#endif

// Whether a window system is there to show a box on: where none is, a box would fail unseen (or, with
// some of SDL's boxes, count as shown while the user saw nothing).
bool display_available() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

#if !defined(_WIN32) && !defined(__APPLE__)
const char* zenity_kind(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::error:
            return "--error";
        case MessageBoxKind::warning:
            return "--warning";
        case MessageBoxKind::information:
            return "--info";
    }
    return "--error";
}

// SDL's X11 box forks the calling process and runs an X client in the child: in a program with threads
// the child can wait forever on a lock another thread held at the fork, and when it ends it runs the
// program's static destructors. A box is a separate program here instead, spawned (no copy of this
// process runs any code) and waited for. setpriv gives it a parent-death signal, so a box never
// outlives the program; without setpriv the box is spawned directly.
bool show_zenity_box(MessageBoxKind kind, const std::string& title, const std::string& text) {
    std::string name;
    {
        std::lock_guard lock(handler_mutex);
        name = program;
    }
    std::vector<std::string> arguments = message_box_testing::zenity_arguments(kind, title, text);
    arguments.insert(arguments.begin(), name);
    const std::vector<std::string> guarded_prefix = {"setpriv", "--pdeathsig", "TERM", "--"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The box's own chatter (toolkit warnings) stays out of the program's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = ENOENT;
    for (const bool guarded : {true, false}) {
        std::vector<std::string> command = arguments;
        if (guarded) command.insert(command.begin(), guarded_prefix.begin(), guarded_prefix.end());
        std::vector<char*> argv;
        for (std::string& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        if (spawned == 0) break;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // 0 is the button, 1 the window closed; anything else (no zenity behind setpriv, no display) is a
    // box that was never seen.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}
#endif

}  // namespace

std::vector<std::string> message_box_testing::zenity_arguments(MessageBoxKind kind, const std::string& title,
                                                               const std::string& text) {
#if !defined(_WIN32) && !defined(__APPLE__)
    // The text is shown as it is: zenity would otherwise read it as markup, and a mod's name with a "<"
    // in it would blank the box.
    return {zenity_kind(kind), "--title=" + title, "--text=" + text, "--no-markup"};
#else
    (void)kind;
    (void)title;
    (void)text;
    return {};
#endif
}

void message_box_testing::set_program(std::string name) {
    std::lock_guard lock(handler_mutex);
    program = std::move(name);
}

bool try_show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text) {
    MessageBoxHandler current;
    {
        std::lock_guard lock(handler_mutex);
        current = handler;
    }
    // Called outside the lock so a handler may itself show a box or replace the handler.
    if (current) {
        current(kind, title, text);
        return true;
    }
    if (!display_available()) return false;
#if defined(_WIN32) || defined(__APPLE__)
    return SDL_ShowSimpleMessageBox(sdl_flags(kind), title.c_str(), text.c_str(), nullptr) == 0;
#else
    return show_zenity_box(kind, title, text);
#endif
}

void show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text) {
    // Without a display SDL cannot show anything; the text must still reach the user somewhere.
    if (!try_show_message_box(kind, title, text)) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
    }
}

void set_message_box_handler(MessageBoxHandler new_handler) {
    std::lock_guard lock(handler_mutex);
    handler = std::move(new_handler);
}

}  // namespace platform
